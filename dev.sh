#!/usr/bin/env bash
# Sets up the machine, builds, and starts the program or runs the tests.
#   ./dev.sh run [switches]   install packages, build, start VantrelQV
#   ./dev.sh test             install packages, build, run every test
#   ./dev.sh build            install packages, build
#   ./dev.sh setup            install packages
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  build-essential cmake ninja-build pkg-config lld clang-format
  qt6-base-dev qt6-base-dev-tools qt6-multimedia-dev qt6-declarative-dev qt6-image-formats-plugins
  qml6-module-qtquick qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtquick-controls qml6-module-qtquick-templates
  qcoro-qt6-dev libssl-dev libzip-dev zlib1g-dev libxcb1-dev libxcb-keysyms1-dev
  zip unzip openssl
  dbus xdg-utils file
)

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

build() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build
}

case "${1:-}" in
  run)
    install_packages; build; shift
    exec build/src/VantrelQV "$@"
    ;;
  test)
    install_packages; build
    cd build
    # Most tests wait on sockets and the clock: two per core keep the cores busy.
    QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j "$(( 2 * $(nproc) ))" --timeout 600
    ;;
  build)
    install_packages; build
    ;;
  setup)
    install_packages
    ;;
  *)
    sed -n '2,7p' "$0"; exit 2
    ;;
esac
