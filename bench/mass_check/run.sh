#!/usr/bin/env bash
# A long, mostly dead list checked by sievegate-check next to curl doing the same
# fetches, on loopback: 10 % of the rows go through local squid, danted and
# microsocks to the local nginx and succeed, 45 % go to a peer that accepts and
# never answers, 45 % to a closed port. Default time-outs (3000 ms each).
#
#   bench/mass_check/run.sh [BUILD_DIR]
#
# ROWS (default 40000), PARALLEL (default 4096; "auto" for the automatic value),
# CURL_PARALLEL (default 300, curl 7.88's largest), DROP=1 (10 % of the rows to a
# listener whose backlog is full, taken from the other dead rows), SKIP_CURL=1,
# WINDOW=1 (also the desktop window on the same list, through window_run_bench,
# off screen unless DISPLAY is set), MEMORY=1 (only the memory a probe in flight
# takes: 4096 probes held by the silent peer, plain HTTP and TLS, against one).
# JUDGE=1 (the test URL is a sievegate-judge of this build on loopback, so every
# working row is graded; with BEFORE_BUILD=DIR the sievegate-check of that build
# runs the same list against the same judge first, for the cost of the grading).
# LIVE (default 10): the percentage of working rows; the dead rows are half
# silent, half closed. PEERS (default 1): the silent peer listens on that many
# loopback addresses (127.0.0.1, 127.0.0.2, ...) and the silent rows are spread
# over them, so that tens of thousands of connections at once don't all go to
# one address and port. PARALLEL=max: as many as the open-files limit allows
# (sievegate-check lowers what it is asked for to that and says so).
# danted, which binds each outgoing connection to its external address, has
# 127.0.0.254 to itself; squid and microsocks connect out without binding, so
# the proxies never compete with the checker for 127.0.0.1's ports.
#
# A million rows, before and after in one run:
#   ROWS=1000000 LIVE=2 PEERS=8 PARALLEL=max SKIP_CURL=1 BEFORE_BUILD=DIR bench/mass_check/run.sh
#
# POOL=1: the same run once more, recording every outcome into a new pool
# (--pool), for what the recording costs; the pool's size is printed after it.
# Each dead row then carries credentials of its own (":u<n>:p"), so that it is a
# proxy of its own to the pool, as the rows of a real list are; both runs check
# that same list.
#
# SKIP_CHECK=1: sievegate-check of this build does not run (with WINDOW=1: the
# window alone).
#
# PROFILE=FILE: this build's run goes under `perf record -g -o FILE`.
#
# Prints wall time, maximum resident memory and the rows by outcome for each,
# and whether every row ended as its peer makes it (live: Success, silent:
# "Read timed out.", closed: refused). BEFORE_BUILD with MEMORY=1 measures that
# build's probes too.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
rows="${ROWS:-40000}"
parallel="${PARALLEL:-4096}"
live_percent="${LIVE:-10}"
peer_count="${PEERS:-1}"
curl_parallel="${CURL_PARALLEL:-300}"
up="$build/bench/realservers_up"
hold="$build/bench/mass_check_holdpeer"
check="$build/cli/sievegate-check"
for program in "$up" "$hold" "$check"; do
  [[ -x "$program" ]] || { echo "missing $program: build realservers_up, mass_check_holdpeer, sievegate-check" >&2; exit 2; }
done

work="$(mktemp -d)"
pids=()
cleanup() {
  exec 3>&- 4>&- 2>/dev/null || true # end of input: the helpers stop their servers
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT
[[ -z "${KEEP:-}" ]] || trap - EXIT

# Each helper runs until its standard input closes: a FIFO held open on a
# descriptor of this script keeps it going.
start() { # program, name, descriptor, arguments...
  mkfifo "$work/$2.in"
  "$1" "${@:4}" <"$work/$2.in" >"$work/$2.ports" 2>"$work/$2.log" &
  pids+=($!)
  eval "exec $3>\"$work/$2.in\""
  for _ in $(seq 600); do
    grep -q '^READY$' "$work/$2.ports" 2>/dev/null && return
    sleep 0.1
  done
  echo "$2 did not start" >&2; cat "$work/$2.log" >&2; exit 1
}
start "$up" servers 3 --dante-external 127.0.0.254
peer_addresses=()
for ((i = 1; i <= peer_count; i++)); do peer_addresses+=("127.0.0.$i"); done
start "$hold" peers 4 "${peer_addresses[@]}"
while IFS='=' read -r key value; do
  case "$key" in NGINX_HTTP | SQUID | DANTE | MICROSOCKS | HOLD | HOLD_PEERS | FULL) declare "$key=$value" ;; esac
done < <(cat "$work/servers.ports" "$work/peers.ports")

# The closed port: bound once by nothing, on loopback. Port 1 is never served here.
closed=1
url="http://127.0.0.1:$NGINX_HTTP/"
if [[ "${JUDGE:-}" == 1 ]]; then
  judge_port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
  "$build/cli/sievegate-judge" --listen "127.0.0.1:$judge_port" --max-connections 65536 \
    2>"$work/judge.log" &
  judge_pid=$!
  pids+=("$judge_pid")
  trap 'kill "$judge_pid" 2>/dev/null || true; cleanup' EXIT
  for _ in $(seq 100); do
    (exec 5<>"/dev/tcp/127.0.0.1/$judge_port") 2>/dev/null && break
    sleep 0.1
  done
  url="http://127.0.0.1:$judge_port/"
fi
# One line per row, with the scheme, so that each line is exactly one row.
live=$((rows * live_percent / 100))
full=0
[[ "${DROP:-}" == 1 ]] && full=$((rows / 10))
dead=$(((rows - live - full) / 2))
closedRows=$((rows - live - full - dead))
awk -v live="$live" -v dead="$dead" -v full="$full" -v closed_rows="$closedRows" \
  -v squid="$SQUID" -v dante="$DANTE" -v microsocks="$MICROSOCKS" -v peers="$HOLD_PEERS" \
  -v full_port="$FULL" -v closed="$closed" -v distinct="${POOL:-0}" 'BEGIN {
  split("http://127.0.0.1:" squid " socks5://127.0.0.1:" dante " socks5://127.0.0.1:" microsocks, proxies, " ")
  n = split(peers, silent, " ")
  for (i = 0; i < live; i++) print proxies[i % 3 + 1]
  for (i = 0; i < dead; i++) print "http://" silent[i % n + 1] (distinct == 1 ? ":u" i ":p" : "")
  for (i = 0; i < full; i++) print "http://127.0.0.1:" full_port
  for (i = 0; i < closed_rows; i++) print "socks5://127.0.0.1:" closed (distinct == 1 ? ":c" i ":p" : "")
}' | shuf --random-source=<(yes) >"$work/list.txt"

# The same fetches for curl: a connect limit of 3 s and, in place of a read
# time-out, a limit of 3 s for the whole fetch, which is what a silent peer costs
# a probe (curl 7.88's low-speed limit, speed-time, left fetches through live
# proxies hanging for minutes in parallel mode).
# "next" starts the next URL's own options (and must not follow the last one).
[[ "${SKIP_CURL:-}" == 1 ]] || awk -v url="$url" '{
  split($0, p, "://")
  if (NR > 1) print "next"
  printf "url = \"%s\"\nproxy = \"%s\"\nconnect-timeout = 3\nmax-time = 3\noutput = \"/dev/null\"\nwrite-out = \"%%{http_code} %%{exitcode}\\n\"\n", url, (p[1] == "http" ? "http" : "socks5") "://" p[2]
}' "$work/list.txt" >"$work/curl.config"

if [[ "${MEMORY:-}" == 1 ]]; then
  # Every probe waits out its read time-out on the silent peer, so all of them
  # are in flight at once; the difference to one probe, per probe, is what a
  # probe in flight takes. TLS: the handshake waits, through microsocks, for a
  # server hello that never comes.
  peak() { # program, rows, entry, URL
    yes "$3" | head -n "$2" >"$work/held.txt"
    /usr/bin/time -f '%M' -o "$work/held.time" "$1" -j "$2" --read-timeout 3000 \
      --test-url "$4" -o "$work/held.csv" "$work/held.txt" 2>/dev/null
    tail -1 "$work/held.time"
  }
  programs=("$check")
  [[ -z "${BEFORE_BUILD:-}" ]] || programs=("$BEFORE_BUILD/cli/sievegate-check" "$check")
  for program in "${programs[@]}"; do
    label=""
    [[ "$program" == "$check" ]] || label="before: "
    for kind in http tls; do
      entry="http://127.0.0.1:$HOLD" target="$url"
      [[ $kind == tls ]] && entry="socks5://127.0.0.1:$MICROSOCKS" target="https://127.0.0.1:$HOLD/"
      one=$(peak "$program" 1 "$entry" "$target")
      many=$(peak "$program" 4096 "$entry" "$target")
      outcome="$(cut -d, -f3- "$work/held.csv" | sort | uniq -c | awk '{$1=$1; print}' | paste -sd';')"
      echo "$label$kind: 1 probe $((one / 1024)) MB, 4096 probes $((many / 1024)) MB, $(awk -v a="$one" -v b="$many" 'BEGIN {printf "%.1f", (b - a) / 4096}') KB a probe in flight ($outcome)"
    done
  done
  exit 0
fi

echo "rows: $rows ($live live, $dead silent over ${#peer_addresses[@]} addresses, $full full backlog, $closedRows closed); hardware threads: $(nproc); open files: $(ulimit -n)"
printf '%-34s %9s %8s %12s  %s\n' "" "wall s" "bound s" "max RSS MB" "outcomes"

jobs=(-j "$parallel")
[[ "$parallel" == auto ]] && jobs=(-j 0)
[[ "$parallel" == max ]] && jobs=(-j 100000)
# What each row must end as, by the port its entry names.
expected_of() {
  awk -v squid="$SQUID" -v dante="$DANTE" -v microsocks="$MICROSOCKS" -v peers="$HOLD_PEERS" \
    -v full_port="$FULL" -v closed="$closed" 'BEGIN {
    n = split(peers, silent, " ")
    for (i = 1; i <= n; i++) { split(silent[i], at, ":"); want[at[2]] = "Failed,Read timed out." }
    want[squid] = want[dante] = want[microsocks] = "Success,"
    want[full_port] = "Failed,Connect timed out."
    want[closed] = "Failed,Socket Error # 10061 Connection refused."
  } { split($0, part, ":"); print want[part[3]] }' "$work/list.txt"
}
expected_of >"$work/expected.txt"
run_check() { # program, label, extra options...
  local program="$1" label="$2"
  shift 2
  local profiler=()
  [[ -z "${PROFILE:-}" || "$program" != "$check" ]] || profiler=(perf record -g -q -o "$PROFILE" --)
  /usr/bin/time -f '%e %M %U %S' -o "$work/check.time" "${profiler[@]}" \
    "$program" "${jobs[@]}" --connect-timeout 3000 --read-timeout 3000 --test-url "$url" \
    -o "$work/out.csv" "$@" "$work/list.txt" 2>"$work/check.log"
  read -r wall rss user system < <(tail -1 "$work/check.time")
  # The width the run had: what it was asked for, or what the open-files limit
  # lowered it to.
  local width="${jobs[1]}"
  local lowered
  lowered="$(sed -n 's/.*lowered from [0-9]* to \([0-9]*\).*/\1/p' "$work/check.log" | head -1)"
  [[ -z "$lowered" ]] || width="$lowered"
  ((width <= rows)) || width="$rows"
  # The bound the time-outs set: every silent row holds a probe for 3 s.
  local bound="-"
  ((width > 0)) && bound="$(awk -v d="$dead" -v w="$width" 'BEGIN {b = d * 3 / w; printf "%.1f", b < 3 ? 3 : b}')"
  outcomes="$(cut -d, -f2- "$work/out.csv" | sed 's/\r$//' | sort | uniq -c | sort -rn | awk '{$1=$1; print}' | paste -sd';')"
  local wrong
  wrong="$(cut -d, -f2- "$work/out.csv" | sed 's/\r$//' | paste -d'|' - "$work/expected.txt" |
    awk -F'|' '$1 != $2 {n++} END {print n + 0}')"
  printf '%-34s %9s %8s %12d  %s\n' "$label -j $width" "$wall" "$bound" $((rss / 1024)) "$outcomes"
  if [[ "$wrong" == 0 ]]; then
    echo "  every row as expected ($(wc -l <"$work/expected.txt") rows)"
  else
    echo "  $wrong rows NOT as expected"
  fi
  # On a busy machine the wall time says little; the processor time the run
  # took is its own.
  echo "  processor time: $(awk -v u="$user" -v s="$system" 'BEGIN {printf "%.1f s (user %.1f, system %.1f)", u + s, u, s}')"
}
if [[ -n "${BEFORE_BUILD:-}" ]]; then
  run_check "$BEFORE_BUILD/cli/sievegate-check" "before: sievegate-check"
fi
[[ "${SKIP_CHECK:-}" == 1 ]] || run_check "$check" "sievegate-check"
if [[ "${POOL:-}" == 1 ]]; then
  run_check "$check" "sievegate-check --pool" --pool "$work/pool.db"
  pool_bytes=$(($(stat -c %s "$work/pool.db") + $(stat -c %s "$work/pool.db-wal" 2>/dev/null || echo 0)))
  echo "  pool: $((pool_bytes / 1024)) KB for $rows rows, $((pool_bytes / rows)) bytes a proxy"
fi
if [[ "${JUDGE:-}" == 1 ]]; then
  # The same run written with every fact: the grades, and the latency of the
  # working rows among thousands of probes in flight against the same rows
  # checked on their own, 64 at a time (what the program's own load adds).
  full_run() { # label, list, -j
    /usr/bin/time -f '%e %M' -o "$work/full.time" \
      "$check" -j "$3" --connect-timeout 3000 --read-timeout 3000 --test-url "$url" \
      --format full -o "$work/full.csv" "$2" 2>/dev/null
    read -r wall rss < <(tail -1 "$work/full.time")
    local summary
    summary="$(tail -n +2 "$work/full.csv" | awk -F, '$5 == "Success" {print $7}' | sort -n | awk '
      {v[NR] = $1} END {printf "latency ms: median %s, p90 %s, max %s", v[int(NR / 2) + 1], v[int(NR * 0.9) + 1], v[NR]}')"
    printf '%-34s %9s %12d  %s; %s\n' "$1" "$wall" $((rss / 1024)) "$summary" \
      "grades: $(tail -n +2 "$work/full.csv" | awk -F, '$5 == "Success" {print $13}' | sort | uniq -c | awk '{$1=$1; print}' | paste -sd';')"
  }
  full_run "--format full -j $parallel" "$work/list.txt" "$parallel"
  dead_ports=(-e ":$closed\$")
  for peer in $HOLD_PEERS; do dead_ports+=(-e ":${peer##*:}\$"); done
  grep -v "${dead_ports[@]}" "$work/list.txt" >"$work/live.txt"
  full_run "--format full, live rows only, -j 64" "$work/live.txt" 64
fi

if [[ "${SKIP_CURL:-}" != 1 ]]; then
  /usr/bin/time -f '%e %M' -o "$work/curl.time" \
    curl --parallel --parallel-max "$curl_parallel" -s -K "$work/curl.config" \
    >"$work/curl.out" 2>/dev/null || true
  read -r wall rss < <(tail -1 "$work/curl.time")
  outcomes="$(awk '{print ($1 == 200 ? "200" : "exit " $2)}' "$work/curl.out" | sort | uniq -c | sort -rn | awk '{$1=$1; print}' | paste -sd';')"
  printf '%-34s %9s %12d  %s\n' "curl --parallel-max $curl_parallel" "$wall" $((rss / 1024)) "$outcomes"
fi

if [[ "${WINDOW:-}" == 1 ]]; then
  echo
  [[ -n "${DISPLAY:-}" ]] || export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
  window_parallel="$parallel"
  [[ "$parallel" == auto ]] && window_parallel=0
  "$build/bench/window_run_bench/window_run_bench" "$check" 0 1 --mode multi \
    --parallel "$window_parallel" --list "$work/list.txt" --test-url "$url" --list-steps
fi
