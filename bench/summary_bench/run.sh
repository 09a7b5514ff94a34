#!/usr/bin/env bash
# Runs summary_bench on a private Xvfb display and stops the display afterwards.
#   bench/summary_bench/run.sh [build folder] [rows]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
rows="${2:-1000000}"

source "$here/bench/xvfb.sh"
start_xvfb
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT

env -u QT_QPA_PLATFORM "$build/bench/summary_bench/summary_bench" "$rows"
