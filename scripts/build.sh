#!/usr/bin/env bash
# Configures and builds into the folder given (default: build).
#
#   scripts/build.sh [--programs | --bench] [BUILD_DIR]
#
# Without an option: the programs and every test. --programs: the programs only
# (sievegate, sievegate-check, sievegate-judge, sievegate-pool, sievegate-gateway),
# which is all that scripts/run.sh needs, and needs none of the test packages.
# --bench: the programs, the tests and the benchmarks (bench/).
# The options only switch folders of the build on or off; the programs' own
# objects are the same either way, so moving between them rebuilds nothing.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
tests=ON
bench=OFF
case "${1:-}" in
--programs)
  tests=OFF
  shift
  ;;
--bench)
  bench=ON
  shift
  ;;
esac
build="${1:-$here/build}"
# Ninja keeps both cores busy across targets (make waits for a target's libraries
# before compiling any of its sources). A folder configured earlier keeps the
# generator it has, which CMake can't change in place.
generator=()
if [[ ! -f "$build/CMakeCache.txt" ]] && command -v ninja >/dev/null 2>&1; then
  generator=(-G Ninja)
fi
cmake -S "$here" -B "$build" "${generator[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSIEVEGATE_BUILD_TESTS="$tests" -DSIEVEGATE_BUILD_BENCH="$bench" >/dev/null
cmake --build "$build" -j"$(nproc)"
