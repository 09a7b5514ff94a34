#!/usr/bin/env bash
# Builds the fuzz targets with clang 14 and libFuzzer into build-fuzz/ and runs
# each one for a short while (default 60 s; the first argument changes it) from
# its seed corpus in fuzz/corpus/<target>/. Needs `install-deps.sh --fuzz`.
# Inputs the run finds new are kept in build-fuzz/corpus/<target>/, and any
# crash, hang or out-of-memory input in build-fuzz/findings/<target>/; the
# script fails when a target found one.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
build="$here/build-fuzz"
targets=(response socks proxyentry textdecoder settings language judgerequest judgepage)

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S "$here" -B "$build" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 \
  "${launcher[@]}" \
  -DSIEVEGATE_BUILD_FUZZ=ON \
  -DSIEVEGATE_BUILD_GUI=OFF -DSIEVEGATE_BUILD_TESTS=OFF -DSIEVEGATE_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target "${targets[@]/#/fuzz_}"

failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$target for ${seconds} s"
  # -timeout: one input that takes seconds is a hang; -rss_limit_mb: the
  # readers are bounded, so a few hundred MiB is already a fault.
  if ! "$build/fuzz/fuzz_$target" "$corpus" "$here/fuzz/corpus/$target" \
      -max_total_time="$seconds" -timeout=10 -rss_limit_mb=1024 \
      -artifact_prefix="$findings/" -print_final_stats=1 2>"$build/fuzz_$target.log"; then
    failed+=("$target")
    tail -n 30 "$build/fuzz_$target.log"
  fi
  grep -E '^stat::number_of_executed_units|^stat::peak_rss_mb' "$build/fuzz_$target.log" || true
done

if ((${#failed[@]})); then
  echo "findings in: ${failed[*]} (see $build/findings/)" >&2
  exit 1
fi
