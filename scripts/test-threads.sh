#!/usr/bin/env bash
# Builds the engine and command-line tests with ThreadSanitizer into a folder of
# their own (default: build-threads) and runs them through scripts/test.sh, in
# the same loopback-only namespace as the ordinary run. A data race or a lock
# order inversion fails the test that made it (halt_on_error, exitcode).
# --gui builds and runs the window tests too (they add a good deal of build time).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
gui=OFF
if [[ "${1:-}" == "--gui" ]]; then
  gui=ON
  shift
fi
build="${1:-$here/build-threads}"

bash "$here/scripts/configure-sanitized.sh" "$build" \
  "-fsanitize=thread -fno-omit-frame-pointer" "-fsanitize=thread" \
  -DSIEVEGATE_BUILD_GUI="$gui"

# The same options for the build (the test lists are read by running the test
# programs) and for the run; the child processes inherit them.
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$here/scripts/tsan-suppressions.txt"

cmake --build "$build" -j"$(nproc)"
# Left out:
# - two tests of the probe's size limits against peers that send without end.
#   They need the probe to read 64 MiB within their read time-outs, which the
#   instrumented build (several times slower) does not; they involve no threads.
# - the second Ctrl-C of sievegate-check. The test sends the second SIGINT as
#   soon as the kernel no longer holds the first, but ThreadSanitizer takes a
#   signal that arrives outside a blocking call from the kernel at once and
#   keeps it in one slot per signal number until the thread reaches its next
#   intercepted call: a second SIGINT in that window overwrites the first, and
#   the program sees one Ctrl-C. (One more SIGINT to a run stuck that way
#   aborts it at once.) The ordinary and AddressSanitizer runs keep the test.
bash "$here/scripts/test.sh" "$build" \
  -E '^(ProbeHostilePeers\.(EndWithTheirMessageInTimeAndBoundedMemory|SharedBudgetCapsLargePages)|CheckCommandTest\.SecondInterruptEndsTheProbesUnderWayAndStillWritesEveryRow)$'
