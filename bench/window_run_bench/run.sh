#!/usr/bin/env bash
# Runs window_run_bench next to sievegate-check of the same build.
#   bench/window_run_bench/run.sh [build folder] [rows] [rounds]
# The window is drawn off screen unless QT_QPA_PLATFORM or DISPLAY says otherwise
# (e.g. DISPLAY=:N under Xvfb).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
if [[ -z "${DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
exec "$build/bench/window_run_bench/window_run_bench" "$build/cli/sievegate-check" \
  "${2:-10000}" "${3:-3}"
