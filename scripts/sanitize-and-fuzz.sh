#!/usr/bin/env bash
# Builds under AddressSanitizer and UBSan (GCC: clang 14 cannot emit debug information for
# coroutines) and runs every test there, then builds the libFuzzer targets with clang and runs each
# for a while (FUZZ_SECONDS, default 60), growing its corpus in
# a scratch folder. New crashes are left in build-fuzz/crashes/. FUZZ_TARGETS (names separated by
# blanks, as in fuzz/CMakeLists.txt) fuzzes only those.
#   scripts/sanitize-and-fuzz.sh [asan|fuzz|all]
set -euo pipefail
cd "$(dirname "$0")/.."
what=${1:-all}
seconds=${FUZZ_SECONDS:-60}
only=" ${FUZZ_TARGETS:-} "

./dev.sh build >/dev/null
need=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if [ ${#need[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${need[@]}"
fi

if [ "$what" = asan ] || [ "$what" = all ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug \
        -DVQV_SANITIZE=ON >/dev/null
  cmake --build build-asan
  # The sanitizers slow everything down: the tests' wait ceilings get room to match.
  (cd build-asan && QT_QPA_PLATFORM=offscreen VQV_WAIT_SCALE="${VQV_WAIT_SCALE:-4}" \
     ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1 \
     LSAN_OPTIONS=suppressions="$PWD/../scripts/lsan.supp" \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     ctest --output-on-failure -j "$(nproc)" --timeout 900)
fi

if [ "$what" = fuzz ] || [ "$what" = all ]; then
  # clang 14 cannot place the function check's data in front of a split coroutine ("Cannot
  # represent a difference across sections"), so that one check is left out.
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Release \
        -DVQV_FUZZ=ON -DVQV_TESTS=OFF \
        -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize=function -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
  # The parsers live in the core library; only it and the fuzz targets are built here.
  cmake --build build-fuzz --target $(sed -n 's/^vqv_add_fuzzer(\([a-z_]*\).*/fuzz_\1/p' fuzz/CMakeLists.txt)
  mkdir -p build-fuzz/crashes
  for bin in build-fuzz/fuzz/fuzz_*; do
    name=${bin##*/fuzz_}
    if [ "$only" != "  " ] && [[ "$only" != *" $name "* ]]; then
      continue
    fi
    work=build-fuzz/corpus/$name
    mkdir -p "$work"
    cp -n fuzz/corpus/"$name"/* "$work"/ 2>/dev/null || true
    echo "== fuzzing $name for ${seconds}s"
    QT_QPA_PLATFORM=offscreen "$bin" -max_total_time="$seconds" -max_len=8192 \
      -artifact_prefix=build-fuzz/crashes/"$name"- "$work" 2>&1 | tail -n 3
  done
fi
