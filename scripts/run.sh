#!/usr/bin/env bash
# Starts the program from the build folder given (default: build).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
exec "$build/cli/sievegate-check" "$here/samples/proxies.txt"
