#!/usr/bin/env bash
# Runs window_run_bench next to sievegate-check of the same build.
#   bench/window_run_bench/run.sh [build folder] [rows] [rounds] [--delay-ms N] [--mode M]
#     [--parallel N]
# --delay-ms N: the working peer answers after N ms (0 by default: at once).
# --mode multi|sequential|both (default both).
# --parallel N: ParallelChecks of the window and -j of sievegate-check (0, automatic,
#   by default).
# --list FILE --test-url URL: check this list (one row per line) instead.
# The window is drawn off screen unless QT_QPA_PLATFORM or DISPLAY says otherwise
# (e.g. DISPLAY=:N under Xvfb).
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
shift || true
if [[ -z "${DISPLAY:-}" ]]; then
  export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
fi
rows="10000"
rounds="3"
if [[ $# -gt 0 && "$1" != --* ]]; then rows="$1"; shift; fi
if [[ $# -gt 0 && "$1" != --* ]]; then rounds="$1"; shift; fi
exec "$build/bench/window_run_bench/window_run_bench" "$build/cli/sievegate-check" \
  "$rows" "$rounds" "$@"
