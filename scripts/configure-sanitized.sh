#!/usr/bin/env bash
# Configures a build folder for a sanitizer run (scripts/test-sanitizers.sh,
# scripts/test-threads.sh): the tests, no benchmarks, -O1 with line tables only
# (findings keep their file and line, and the build costs about half of what
# full debug information at -O2 does: CI time).
#
#   scripts/configure-sanitized.sh BUILD_DIR "SANITIZE_FLAGS" "LINK_FLAGS" [cmake args...]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$1"
compile_flags="$2"
link_flags="$3"
shift 3
# ccache, where installed, makes a second run cheap; it is not needed.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Ninja where the folder is new, as scripts/build.sh does.
generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$here" -B "$build" "${generator[@]}" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
  "${launcher[@]}" \
  -DSIEVEGATE_BUILD_BENCH=OFF \
  -DCMAKE_CXX_FLAGS="$compile_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$link_flags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$link_flags" \
  "$@" >/dev/null
