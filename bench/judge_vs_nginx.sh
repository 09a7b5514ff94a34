#!/usr/bin/env bash
# Requests per second of sievegate-judge next to nginx serving a static page of
# the same size, both on loopback with the same number of threads / worker
# processes, measured with `ab -k` (keep-alive). The two take turns twice, the
# order swapped in the second round, so that a change in the machine's load
# falls on both alike. ab itself takes a core while it runs.
#
#   bench/judge_vs_nginx.sh [BUILD_DIR]
#
# Environment: THREADS (default 2), REQUESTS (default 200000), CONCURRENCY
# (default 64).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
threads="${THREADS:-2}"
requests="${REQUESTS:-200000}"
concurrency="${CONCURRENCY:-64}"
judge="$build/cli/sievegate-judge"
[[ -x "$judge" ]] || { echo "missing $judge: build the target sievegate-judge" >&2; exit 2; }
for program in nginx ab curl python3; do
  command -v "$program" >/dev/null || [[ -x "/usr/sbin/$program" ]] ||
    { echo "$program is not installed" >&2; exit 2; }
done
nginx="$(command -v nginx || echo /usr/sbin/nginx)"

work="$(mktemp -d)"
chmod 755 "$work" # nginx's workers run as another user and read the page
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
wait_for() { # port, pid
  for _ in $(seq 100); do
    curl -s -o /dev/null "http://127.0.0.1:$1/" && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

judge_port="$(free_port)"
"$judge" --listen "127.0.0.1:$judge_port" --threads "$threads" 2>"$work/judge.log" &
pids+=($!)
wait_for "$judge_port" "$!" || { cat "$work/judge.log" >&2; exit 1; }

# nginx's page: the judge's own answer to the request ab sends, so that both
# write bodies of the same size.
mkdir -p "$work/www"
curl -s -0 -H 'Connection: Keep-Alive' -H 'User-Agent: ApacheBench/2.3' \
  "http://127.0.0.1:$judge_port/" >"$work/www/index.json"
nginx_port="$(free_port)"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes $threads;
pid $work/nginx.pid;
error_log $work/nginx.log warn;
events { worker_connections 4096; }
http {
  access_log off;
  client_body_temp_path $work/body;
  proxy_temp_path $work/proxy;
  fastcgi_temp_path $work/fastcgi;
  uwsgi_temp_path $work/uwsgi;
  scgi_temp_path $work/scgi;
  keepalive_requests 100000000;
  server_tokens off;
  server {
    listen 127.0.0.1:$nginx_port;
    root $work/www;
    index index.json;
    default_type application/json;
  }
}
CONF
"$nginx" -p "$work" -c "$work/nginx.conf" -e "$work/nginx.log" &
pids+=($!)
wait_for "$nginx_port" "$!" || { cat "$work/nginx.log" >&2; exit 1; }

echo "hardware threads: $(nproc); judge threads = nginx workers = $threads;" \
  "ab -k -n $requests -c $concurrency; page $(stat -c %s "$work/www/index.json") bytes"
declare -A sum=()
run_ab() { # name, port
  local out rate failed
  out="$(ab -k -q -n "$requests" -c "$concurrency" "http://127.0.0.1:$2/" 2>&1)"
  rate="$(awk '/^Requests per second:/ { print $4 }' <<<"$out")"
  failed="$(awk '/^Failed requests:/ { print $3 }' <<<"$out")"
  non2xx="$(awk '/^Non-2xx responses:/ { print $3 }' <<<"$out")"
  [[ -n "$rate" ]] || { echo "$out" >&2; exit 1; }
  printf '%-16s %10s requests/s  (failed %s%s)\n' "$1" "$rate" "${failed:-0}" \
    "${non2xx:+, non-2xx $non2xx}"
  sum[$1]="$(awk -v a="${sum[$1]:-0}" -v b="$rate" 'BEGIN { print a + b }')"
}
for round in 1 2; do
  echo "round $round"
  if ((round % 2)); then
    run_ab sievegate-judge "$judge_port"
    run_ab nginx "$nginx_port"
  else
    run_ab nginx "$nginx_port"
    run_ab sievegate-judge "$judge_port"
  fi
done
echo "mean"
for name in sievegate-judge nginx; do
  awk -v n="$name" -v s="${sum[$name]}" 'BEGIN { printf "%-16s %10.0f requests/s\n", n, s / 2 }'
done
