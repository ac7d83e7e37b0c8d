#!/usr/bin/env bash
# The program in a Wayland session without X: starts weston's headless backend (no GPU needed,
# drawn by pixman), runs the screenshot tour (tools/Screenshots.cpp) there with no DISPLAY, so
# that the program itself picks Wayland, and keeps the compositor's screenshots of the login view
# and the console. Not part of CI.
#
#   scripts/wayland-screenshots.sh [OUTPUT_FOLDER]      (default: BUILD/wayland-screenshots)
#
# Environment: BUILD (build folder, default build). Needs weston and qt6-wayland; installs them
# with apt-get when missing and this runs as root.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
OUTPUT=${1:-$BUILD/wayland-screenshots}

missing=()
command -v weston >/dev/null || missing+=(weston)
[ -e /usr/lib/x86_64-linux-gnu/qt6/plugins/platforms/libqwayland-generic.so ] ||
    dpkg-query -W -f='${Status}' qt6-wayland 2>/dev/null | grep -q "install ok installed" ||
    missing+=(qt6-wayland)
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
    else
        echo "missing: sudo apt-get install ${missing[*]}" >&2
        exit 1
    fi
fi

if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
    cmake -S "$SOURCE" -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" --target vqv-screenshots

RUNTIME=$(mktemp -d)
chmod 700 "$RUNTIME"
SOCKET=vqv-wayland
WESTON_PID=
stop() {
    if [ -n "$WESTON_PID" ]; then
        kill "$WESTON_PID" 2>/dev/null || true
        wait "$WESTON_PID" 2>/dev/null || true
    fi
    rm -rf "$RUNTIME"
}
trap stop EXIT

# --debug lets weston-screenshooter ask the compositor for its picture.
XDG_RUNTIME_DIR=$RUNTIME weston --backend=headless-backend.so --use-pixman --width=1280 \
    --height=900 --socket=$SOCKET --no-config --idle-time=0 --debug \
    --log="$RUNTIME/weston.log" &
WESTON_PID=$!
for _ in $(seq 100); do
    [ -S "$RUNTIME/$SOCKET" ] && break
    sleep 0.1
done
if ! [ -S "$RUNTIME/$SOCKET" ]; then
    echo "weston did not start:" >&2
    cat "$RUNTIME/weston.log" >&2
    exit 1
fi

rm -rf "$OUTPUT"
mkdir -p "$OUTPUT"
echo "== Wayland (weston, headless): $OUTPUT"
# No DISPLAY and no QT_QPA_PLATFORM: the program finds the Wayland display by itself.
status=0
env -u DISPLAY -u QT_QPA_PLATFORM XDG_RUNTIME_DIR="$RUNTIME" WAYLAND_DISPLAY=$SOCKET \
    QT_QUICK_BACKEND=software "$BUILD/tools/vqv-screenshots" "$BUILD/src/bin" "$OUTPUT" ||
    status=$?
for shot in 01-login 02-console-chat; do
    if [ -s "$OUTPUT/$shot.png" ]; then
        echo "PASS: $shot.png"
    else
        echo "FAIL: no $shot.png" >&2
        status=1
    fi
done
exit $status
