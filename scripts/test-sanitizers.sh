#!/usr/bin/env bash
# Builds the tests with AddressSanitizer and UndefinedBehaviorSanitizer into a
# folder of their own (default: build-sanitizers) and runs all of them through
# scripts/test.sh, in the same loopback-only namespace as the ordinary run.
# Any finding fails the test that made it: undefined behaviour aborts at once
# (-fno-sanitize-recover) instead of printing a line and going on.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build-sanitizers}"

bash "$here/scripts/configure-sanitized.sh" "$build" \
  "-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined" \
  "-fsanitize=address,undefined"

# The same options for the build (the test lists are read by running the test
# programs) and for the run; the child processes inherit them.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$here/scripts/lsan-suppressions.txt:print_suppressions=0"

cmake --build "$build" -j"$(nproc)"
# The window driven through X (label x) is left out: on a real X display Qt's
# keyboard set-up in libxkbcommon-x11 calls strndup on a buffer that is bounded
# but not terminated, which strict_string_checks reports as an overflow inside
# that library. Every other window test runs on the offscreen platform here.
bash "$here/scripts/test.sh" "$build" -LE '^x$'
