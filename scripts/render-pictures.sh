#!/usr/bin/env bash
# Draws the README's pictures into docs/: the main window after a run over two
# lists against real proxies and sievegate-judge on loopback (main-window.png),
# and that run's summary window (run-summary.png), on a 1280x900 Xvfb screen.
#
#   scripts/render-pictures.sh [BUILD_DIR] [OUT_DIR]
#
# BUILD_DIR (default build) is configured with the tests when it is not yet a
# build folder or was configured without them (as build.sh does without an
# option); only render_pictures and what it needs are built there. Fails
# when the program fails or a picture is blank (fewer than 16 colours); pixels
# that differ from the last pictures fail nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
out="${2:-$here/docs}"
if [[ ! -f "$build/CMakeCache.txt" ]]; then
  generator=()
  command -v ninja >/dev/null 2>&1 && generator=(-G Ninja)
  cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSIEVEGATE_BUILD_TESTS=ON -DSIEVEGATE_BUILD_BENCH=OFF >/dev/null
elif grep -q '^SIEVEGATE_BUILD_TESTS:BOOL=OFF' "$build/CMakeCache.txt"; then
  cmake -S "$here" -B "$build" -DSIEVEGATE_BUILD_TESTS=ON >/dev/null
fi
cmake --build "$build" --target render_pictures >/dev/null

source "$here/bench/xvfb.sh"
start_xvfb 1280x900
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT

# The update check goes to a closed loopback port, never the internet.
env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb SIEVEGATE_VENDOR_HOST=127.0.0.1:9 \
  "$build/tests/gui/pictures/render_pictures" "$out"

status=0
for picture in main-window.png run-summary.png; do
  colours=$(identify -format '%k' "$out/$picture" 2>/dev/null || echo 0)
  if ((colours < 16)); then
    echo "render-pictures: $out/$picture is blank ($colours colours)" >&2
    status=1
  fi
done
exit "$status"
