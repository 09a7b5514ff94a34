#!/usr/bin/env bash
# Probes per second and CPU per probe of probeProxy next to curl doing the same
# fetches, through local squid, danted and microsocks to the local nginx, at 1 and
# at 2 x hardware threads. Starts the servers on loopback with realservers_up,
# runs probe_bench once and prints a table.
#
#   bench/probe_vs_curl.sh [BUILD_DIR] [extra probe_bench options...]
#
# With BEFORE_BUILD set to the build folder of another version, that version's
# probe runs against the same servers too and the table gets a "before" column
# beside "probe": the two alternate PROBE_ROUNDS times (default 4), so that a
# change in the machine's load falls on both alike.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
shift || true
up="$build/bench/realservers_up"
bench="$build/bench/probe_bench"
before="${BEFORE_BUILD:+$BEFORE_BUILD/bench/probe_bench}"
rounds="${PROBE_ROUNDS:-4}"
programs=("$up" "$bench")
[[ -z "$before" ]] || programs+=("$before")
for program in "${programs[@]}"; do
  [[ -x "$program" ]] || { echo "missing $program: build the targets realservers_up and probe_bench" >&2; exit 2; }
done

work="$(mktemp -d)"
up_pid=""
cleanup() {
  exec 3>&- 2>/dev/null || true # end of input: realservers_up stops the servers
  [[ -n "$up_pid" ]] && wait "$up_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# realservers_up runs until its standard input closes; a FIFO held open on
# descriptor 3 keeps it going for as long as this script runs.
mkfifo "$work/in"
"$up" <"$work/in" >"$work/ports" 2>"$work/up.log" &
up_pid=$!
exec 3>"$work/in"
for _ in $(seq 600); do
  grep -q '^READY$' "$work/ports" 2>/dev/null && break
  kill -0 "$up_pid" 2>/dev/null || { cat "$work/up.log" >&2; exit 1; }
  sleep 0.1
done
grep -q '^READY$' "$work/ports" || { echo "servers did not start" >&2; exit 1; }
while IFS='=' read -r key value; do
  case "$key" in
  NGINX_HTTP | SQUID | DANTE | MICROSOCKS) export "$key=$value" ;;
  esac
done <"$work/ports"

echo "hardware threads: $(nproc); $(curl --version | head -1 | cut -d' ' -f1-2)" >&2
run_bench() { # program, CSV file, filter, options...
  local program="$1" out="$2" filter="$3"
  shift 3
  "$program" --benchmark_filter="$filter" --benchmark_out="$out" --benchmark_out_format=csv "$@" >&2
}
if [[ -z "$before" ]]; then
  run_bench "$bench" "$work/result.csv" . "$@"
else
  # Odd rounds start with the earlier version, even ones with this build, so
  # that neither always runs second on a machine that warms up or gets busier.
  for round in $(seq "$rounds"); do
    echo "round $round of $rounds" >&2
    if ((round % 2)); then
      run_bench "$before" "$work/before-$round.csv" '^probeBench/' "$@"
      run_bench "$bench" "$work/probe-$round.csv" '^probeBench/' "$@"
    else
      run_bench "$bench" "$work/probe-$round.csv" '^probeBench/' "$@"
      run_bench "$before" "$work/before-$round.csv" '^probeBench/' "$@"
    fi
  done
  run_bench "$bench" "$work/curl.csv" '^curl' "$@"
  # The earlier version's lines count as a benchmark of their own.
  { sed 's/probeBench/probeBeforeBench/' "$work"/before-*.csv
    cat "$work"/probe-*.csv "$work/curl.csv"; } >"$work/result.csv"
fi

# probe_bench's CSV: one line per benchmark, with the counters as the last columns.
# Columns of the table: fetches per second and CPU microseconds per fetch of the
# probe (and of the earlier version's probe), of one curl process per fetch, and
# of curl processes that fetch many URLs each (fresh connection every time).
echo
if [[ -z "$before" ]]; then
  printf '%-29s | %-29s | %-29s\n' "" "fetches per second" "CPU microseconds per fetch"
  printf '%-20s %8s | %9s %9s %9s | %9s %9s %9s\n' proxy parallel probe curl curl-many probe curl curl-many
else
  printf '%-29s | %-39s | %-39s\n' "" "fetches per second" "CPU microseconds per fetch"
  printf '%-20s %8s | %9s %9s %9s %9s | %9s %9s %9s %9s\n' proxy parallel \
    probe before curl curl-many probe before curl curl-many
fi
awk -F',' -v withBefore="${before:+1}" '
  /^name,/ {
    for (i = 1; i <= NF; i++) { h = $i; gsub(/"/, "", h); column[h] = i }
    next
  }
  /^"?(probeBench|probeBeforeBench|curlBench|curlBatchBench)\// {
    name = $1; gsub(/"/, "", name)
    # With --benchmark_repetitions the repetitions are averaged here; the
    # aggregate lines are skipped.
    if (name ~ /_(mean|median|stddev|cv)$/) next
    split(name, part, "/")
    route = part[2]; sub(/route:/, "", route)
    parallel = part[3]; sub(/parallel:/, "", parallel)
    key = route "/" parallel
    keys[key] = 1
    # A run with failed fetches has no figures; the others of its line still count.
    if (column["error_occurred"] && $column["error_occurred"] == "true") {
      failed[part[1], key]++
      next
    }
    runs[part[1], key]++
    rateSum[part[1], key] += $column["fetches_per_s"]
    cpuSum[part[1], key] += $column["cpu_us_per_fetch"]
  }
  function show(sum, bench, key) {
    if (!runs[bench, key]) return failed[bench, key] ? "failed" : "-"
    # "*": the mean of the runs without failures; some runs of this line failed.
    return sprintf("%.0f%s", sum[bench, key] / runs[bench, key], failed[bench, key] ? "*" : "")
  }
  END {
    names[0] = "squid (http)"; names[1] = "danted (socks5)"; names[2] = "microsocks (socks5)"
    for (key in keys) {
      split(key, k, "/")
      if (withBefore)
        printf "%s %06d %-20s %8s | %9s %9s %9s %9s | %9s %9s %9s %9s\n", k[1], k[2],
               names[k[1]], k[2], show(rateSum, "probeBench", key),
               show(rateSum, "probeBeforeBench", key), show(rateSum, "curlBench", key),
               show(rateSum, "curlBatchBench", key), show(cpuSum, "probeBench", key),
               show(cpuSum, "probeBeforeBench", key), show(cpuSum, "curlBench", key),
               show(cpuSum, "curlBatchBench", key)
      else
        printf "%s %06d %-20s %8s | %9s %9s %9s | %9s %9s %9s\n", k[1], k[2], names[k[1]], k[2],
               show(rateSum, "probeBench", key), show(rateSum, "curlBench", key),
               show(rateSum, "curlBatchBench", key), show(cpuSum, "probeBench", key),
               show(cpuSum, "curlBench", key), show(cpuSum, "curlBatchBench", key)
    }
  }' "$work/result.csv" | sort -k1,1n -k2,2n | cut -d' ' -f3-
