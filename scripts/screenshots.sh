#!/usr/bin/env bash
# Screenshots of every view, to look at as a person would: the login view, the three consoles,
# the five option panels, the address book, the expanded window, the lock view and a message
# dialog of each kind, at 100% and at 150% scale. The program runs with its real windows on an
# X server of its own (Xvfb); a tour (tools/Screenshots.cpp) logs in to a profile it makes and
# grabs each view from the screen.
#
#   scripts/screenshots.sh [OUTPUT_FOLDER]      (default: BUILD/screenshots)
#
# Environment: BUILD (build folder, default build), SCALES (default "1 1.5"), DISPLAY_NUMBER
# (default 97). Installs xvfb with apt-get when it is missing and this runs as root.
set -euo pipefail

SOURCE=$(cd "$(dirname "$0")/.." && pwd)
BUILD=${BUILD:-$SOURCE/build}
OUTPUT=${1:-$BUILD/screenshots}
SCALES=${SCALES:-"1 1.5"}
DISPLAY_NUMBER=${DISPLAY_NUMBER:-97}

if ! command -v Xvfb >/dev/null; then
    if [ "$(id -u)" = 0 ]; then
        apt-get install -y xvfb
    else
        echo "Xvfb is missing: sudo apt-get install xvfb" >&2
        exit 1
    fi
fi

if [ ! -f "$BUILD/build.ninja" ] && [ ! -f "$BUILD/Makefile" ]; then
    cmake -S "$SOURCE" -B "$BUILD" -G Ninja
fi
cmake --build "$BUILD" --target vqv-screenshots

TOUR="$BUILD/tools/vqv-screenshots"
BIN="$BUILD/src/bin"
XVFB_PID=

stop_server() {
    if [ -n "$XVFB_PID" ]; then
        kill "$XVFB_PID" 2>/dev/null || true
        wait "$XVFB_PID" 2>/dev/null || true
        XVFB_PID=
    fi
}
trap stop_server EXIT

status=0
for scale in $SCALES; do
    percent=$(awk -v s="$scale" 'BEGIN { printf "%d", s * 100 + 0.5 }')
    folder="$OUTPUT/$percent"
    rm -rf "$folder"
    mkdir -p "$folder"
    Xvfb ":$DISPLAY_NUMBER" -screen 0 1920x1200x24 -nolisten tcp &
    XVFB_PID=$!
    for _ in $(seq 50); do
        [ -e "/tmp/.X11-unix/X$DISPLAY_NUMBER" ] && break
        sleep 0.1
    done
    echo "== $percent%: $folder"
    if ! DISPLAY=":$DISPLAY_NUMBER" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" \
        QT_QUICK_BACKEND=software "$TOUR" "$BIN" "$folder"; then
        echo "the tour at $percent% did not finish" >&2
        status=1
    fi
    stop_server
done
echo "Screenshots are in $OUTPUT"
exit $status
