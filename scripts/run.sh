#!/usr/bin/env bash
# Starts the desktop program from the build folder given (default: build). On a
# machine without a display it checks the sample list with sievegate-check
# instead, so that the command shows the engine at work anyway.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$build/gui/main/sievegate"
fi
echo "No display found: checking samples/proxies.txt with sievegate-check instead." >&2
exec "$build/cli/sievegate-check" --connect-timeout 1000 --read-timeout 1000 \
  "$here/samples/proxies.txt"
