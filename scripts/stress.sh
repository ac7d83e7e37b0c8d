#!/usr/bin/env bash
# Runs the whole test suite on a busy machine: busy loops (two per core unless
# STRESS_BUSY_PER_CORE says otherwise) run alongside, so that a test that depends on the
# machine's speed shows itself. Stops at the first run that fails and shows its failures.
#   scripts/stress.sh [runs]        the normal build in build/, `runs` times (default 5)
#   scripts/stress.sh --sanitize    once under AddressSanitizer and UBSan (build-asan/), the
#                                   tests' wait ceilings multiplied by VQV_WAIT_SCALE (default 4)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

mode=normal
runs=5
case "${1:-}" in
  --sanitize) mode=sanitize; runs=1 ;;
  '') ;;
  *[!0-9]*) sed -n '2,8p' "$0"; exit 2 ;;
  *) runs=$1 ;;
esac

cores=$(nproc)
busy=$(( ${STRESS_BUSY_PER_CORE:-2} * cores ))
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

if [ "$mode" = sanitize ]; then
  dir=build-asan
  [ -f "$dir/CMakeCache.txt" ] ||
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVQV_SANITIZE=ON "${launcher[@]}" >/dev/null
  export ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1
  export LSAN_OPTIONS=suppressions="$root/scripts/lsan.supp"
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  export VQV_WAIT_SCALE=${VQV_WAIT_SCALE:-4}
else
  dir=build
  [ -f "$dir/CMakeCache.txt" ] ||
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
fi
cmake --build "$dir" >/dev/null

loops=()
stop_loops() {
  for pid in "${loops[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap stop_loops EXIT
for _ in $(seq "$busy"); do
  ( while :; do :; done ) &
  loops+=($!)
done
echo "$mode build ($dir), $runs run(s), $busy busy loops on $cores cores," \
  "wait scale ${VQV_WAIT_SCALE:-1}"

log=$(mktemp -d)
for run in $(seq "$runs"); do
  start=$(date +%s)
  # As many tests at once as ./dev.sh test runs.
  if (cd "$dir" && QT_QPA_PLATFORM=offscreen ctest -j "$(( 2 * cores ))" --timeout 900 \
        --output-on-failure >"$log/run$run.txt" 2>&1); then
    status=passed
  else
    status=FAILED
  fi
  summary=$(grep -E 'tests passed|tests failed' "$log/run$run.txt" | tail -n 1)
  total=$(grep -E 'Total Test time' "$log/run$run.txt" | sed 's/.*= *//')
  echo "run $run: $status: $summary (test time $total, wall $(( $(date +%s) - start )) s)"
  if [ "$status" = FAILED ]; then
    sed -n '/The following tests FAILED/,$p' "$log/run$run.txt"
    echo "full output: $log/run$run.txt"
    exit 1
  fi
done
rm -rf "$log"
echo "all $runs run(s) passed"
