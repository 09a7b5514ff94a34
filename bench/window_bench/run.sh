#!/usr/bin/env bash
# Runs window_bench on a private Xvfb display and stops the display afterwards.
#   bench/window_bench/run.sh [build folder]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
bench="$build/bench/window_bench/window_bench"

source "$here/bench/xvfb.sh"
start_xvfb
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT

env -u QT_QPA_PLATFORM "$bench"
