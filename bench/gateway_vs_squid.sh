#!/usr/bin/env bash
# sievegate-gateway next to squid as a round-robin forwarder over the same HTTP
# upstreams (tinyproxy instances) in front of nginx with a small page, all on
# loopback:
#   1. each upstream alone, then both forwarders with `ab -X` (keep-alive off
#      and on), requests per second;
#   2. the latency each adds over a client using one upstream directly
#      (`ab -c 1`, mean time per request);
#   3. TUNNELS CONNECT tunnels held open at once through the gateway (over
#      microsocks upstreams): the gateway's memory per tunnel and the time to
#      open them all;
#   4. half of the upstreams dead (refused ports and silent peers): the share
#      of client requests that fail, the gateway's with --max-tries 3 and
#      squid's with connect-fail-limit=2;
#   5. rotation fairness: each upstream's share of FAIR requests.
# ab itself takes a core while it runs; on two cores the figures are of the
# forwarder and its upstreams together.
#
#   bench/gateway_vs_squid.sh [BUILD_DIR]
#
# Environment: REQUESTS (default 20000), CONCURRENCY (default 64), UPSTREAMS
# (default 4), TUNNELS (default 10000), FAIR (default 10000); PARTS, the parts
# to run (default "rate latency fair dead tunnels"); SQUID=0 leaves squid out.
# With silent peers among its parents squid waits out its read_timeout for each
# request that meets one, so the "dead" part takes minutes with squid.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
requests="${REQUESTS:-20000}"
concurrency="${CONCURRENCY:-64}"
upstreams="${UPSTREAMS:-4}"
tunnels="${TUNNELS:-10000}"
fair="${FAIR:-10000}"
parts=" ${PARTS:-rate latency fair dead tunnels} "
with_squid="${SQUID:-1}"
part() { [[ $parts == *" $1 "* ]]; }
gateway="$build/cli/sievegate-gateway"
[[ -x "$gateway" ]] || { echo "missing $gateway: build the target sievegate-gateway" >&2; exit 2; }
for program in nginx squid tinyproxy microsocks ab curl python3; do
  command -v "$program" >/dev/null || [[ -x "/usr/sbin/$program" ]] ||
    { echo "$program is not installed" >&2; exit 2; }
done
nginx="$(command -v nginx || echo /usr/sbin/nginx)"
squid="$(command -v squid || echo /usr/sbin/squid)"
ulimit -n 65536 2>/dev/null || ulimit -n "$(ulimit -Hn)"

work="$(mktemp -d)"
chmod 755 "$work"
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
wait_port() { # port, pid
  for _ in $(seq 200); do
    python3 -c "import socket; socket.create_connection(('127.0.0.1',$1),1)" 2>/dev/null && return 0
    kill -0 "$2" 2>/dev/null || return 1
    sleep 0.05
  done
  return 1
}
rss_kb() { awk '/^VmRSS/ {print $2}' "/proc/$1/status"; }
# ab's requests per second, failed requests and non-2xx answers, mean ms per request.
ab_run() { # label, ab args...
  local label=$1
  shift
  ab -q "$@" >"$work/ab.txt" 2>&1 || true
  local rps failed non2xx mean
  rps=$(awk '/^Requests per second/ {print $4}' "$work/ab.txt")
  failed=$(awk '/^Failed requests/ {print $3}' "$work/ab.txt")
  non2xx=$(awk '/^Non-2xx responses/ {print $3}' "$work/ab.txt")
  mean=$(awk '/^Time per request/ && /\(mean\)$/ {print $4}' "$work/ab.txt")
  printf '  %-44s %9s req/s  %6s ms/req  failed %s, non-2xx %s\n' "$label" "${rps:-?}" \
    "${mean:-?}" "${failed:-?}" "${non2xx:-0}"
}

# The origin: one worker, a small page.
origin_port="$(free_port)"
mkdir -p "$work/www"
printf 'sievegate bench page\n' >"$work/www/index.html"
cat >"$work/nginx.conf" <<CONF
daemon off;
worker_processes 1;
pid $work/nginx.pid;
error_log $work/nginx.err;
worker_rlimit_nofile 65536;
events { worker_connections 30000; }
http {
  access_log off;
  client_body_temp_path $work; proxy_temp_path $work; fastcgi_temp_path $work;
  uwsgi_temp_path $work; scgi_temp_path $work;
  keepalive_requests 1000000;
  server { listen 127.0.0.1:$origin_port; root $work/www; }
}
CONF
"$nginx" -c "$work/nginx.conf" -p "$work" &
pids+=($!)
wait_port "$origin_port" "$!" || { cat "$work/nginx.err" >&2; exit 1; }
page="http://127.0.0.1:$origin_port/index.html"

# HTTP upstreams: tinyproxy instances.
http_ports=()
for i in $(seq "$upstreams"); do
  port="$(free_port)"
  cat >"$work/tinyproxy-$i.conf" <<CONF
Port $port
Listen 127.0.0.1
Timeout 60
MaxClients 2000
LogLevel Critical
CONF
  tinyproxy -d -c "$work/tinyproxy-$i.conf" >"$work/tinyproxy-$i.log" 2>&1 &
  pids+=($!)
  wait_port "$port" "$!" || { cat "$work/tinyproxy-$i.log" >&2; exit 1; }
  http_ports+=("$port")
done

# Dead upstreams: ports where nothing listens, and peers that take connections
# into their backlog and never answer.
refused_ports=("$(free_port)" "$(free_port)")
silent_ports=()
for i in 1 2; do
  port="$(free_port)"
  python3 -c "
import socket, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('127.0.0.1', $port)); s.listen(4096)
time.sleep(100000)" &
  pids+=($!)
  wait_port "$port" "$!"
  silent_ports+=("$port")
done

start_squid() { # name, peer ports...
  local name=$1
  shift
  local port peers=""
  port="$(free_port)"
  for peer in "$@"; do
    peers+="cache_peer 127.0.0.1 parent $peer 0 no-query no-digest round-robin connect-fail-limit=2 name=p$peer"$'\n'
  done
  cat >"$work/$name.conf" <<CONF
http_port 127.0.0.1:$port
acl localnet src 127.0.0.0/8
http_access allow localnet
http_access deny all
$peers
never_direct allow all
cache deny all
cache_mem 0
cache_dir null /tmp
pid_filename $work/$name.pid
cache_log $work/$name-cache.log
access_log none
coredump_dir $work
max_filedescriptors 65536
shutdown_lifetime 0 seconds
forward_timeout 5 seconds
connect_timeout 1 seconds
read_timeout 5 seconds
CONF
  "$squid" -N -f "$work/$name.conf" >"$work/$name.log" 2>&1 &
  pids+=($!)
  wait_port "$port" "$!" || { cat "$work/$name-cache.log" >&2; exit 1; }
  echo "$port"
}
start_gateway() { # list file, more options...
  local list=$1
  shift
  local port status
  port="$(free_port)"
  status="$(free_port)"
  "$gateway" --list "$list" --listen "127.0.0.1:$port" --status "127.0.0.1:$status" \
    --max-connections 60000 "$@" 2>>"$work/gateway.log" &
  pids+=($!)
  wait_port "$port" "$!" || { cat "$work/gateway.log" >&2; exit 1; }
  echo "$port $status $!"
}

: >"$work/live.txt"
for port in "${http_ports[@]}"; do echo "http://127.0.0.1:$port" >>"$work/live.txt"; done

read -r gw_port gw_status gw_pid < <(start_gateway "$work/live.txt")
squid_port=
[[ $with_squid == 1 ]] && squid_port="$(start_squid squid-live "${http_ports[@]}")"
forwarders=(gateway)
[[ $with_squid == 1 ]] && forwarders+=(squid)

if part rate; then
echo "== requests per second: $requests requests, -c $concurrency, $upstreams tinyproxy upstreams"
for port in "${http_ports[@]}"; do
  ab_run "upstream :$port alone (keep-alive off)" -n "$requests" -c "$concurrency" -X "127.0.0.1:$port" "$page"
done
for round in 1 2; do
  for who in "${forwarders[@]}"; do
    port=$gw_port
    [[ $who == squid ]] && port=$squid_port
    ab_run "$who, keep-alive off (round $round)" -n "$requests" -c "$concurrency" -X "127.0.0.1:$port" "$page"
    ab_run "$who, keep-alive on (round $round)" -k -n "$requests" -c "$concurrency" -X "127.0.0.1:$port" "$page"
  done
done
fi

if part latency; then
echo "== latency added: ab -c 1, 2000 requests, mean per request"
ab_run "direct through one upstream" -n 2000 -c 1 -X "127.0.0.1:${http_ports[0]}" "$page"
ab_run "through the gateway" -n 2000 -c 1 -X "127.0.0.1:$gw_port" "$page"
[[ $with_squid == 1 ]] && ab_run "through squid" -n 2000 -c 1 -X "127.0.0.1:$squid_port" "$page"
fi

if part fair; then
echo "== rotation fairness: $fair requests, --rotate request"
curl -s "http://127.0.0.1:$gw_status/" >"$work/before.json"
ab -q -n "$fair" -c 8 -X "127.0.0.1:$gw_port" "$page" >/dev/null 2>&1 || true
curl -s "http://127.0.0.1:$gw_status/" >"$work/after.json"
python3 - "$work/before.json" "$work/after.json" <<'PY'
import json, sys
before = {u["upstream"]: u["requests"] for u in json.load(open(sys.argv[1]))["upstreams"]}
after = json.load(open(sys.argv[2]))["upstreams"]
counts = {u["upstream"]: u["requests"] - before.get(u["upstream"], 0) for u in after}
total = sum(counts.values())
worst = 0.0
for name, count in counts.items():
    share = 100.0 * count / total
    worst = max(worst, abs(share - 100.0 / len(counts)))
    print(f"  {name:32} {count:7d} requests, {share:6.2f} %")
print(f"  largest distance from an even share: {worst:.2f} percentage points")
PY
fi
kill "$gw_pid"

if part dead; then
echo "== half of the upstreams dead: $upstreams live, 2 refused ports, 2 silent peers, $requests requests"
cp "$work/live.txt" "$work/half.txt"
for port in "${refused_ports[@]}" "${silent_ports[@]}"; do echo "http://127.0.0.1:$port" >>"$work/half.txt"; done
read -r half_port half_status half_pid < <(start_gateway "$work/half.txt" --max-tries 3 \
  --connect-timeout 1000 --read-timeout 1000)
ab_run "gateway, --max-tries 3" -n "$requests" -c "$concurrency" -X "127.0.0.1:$half_port" "$page"
if [[ $with_squid == 1 ]]; then
  squid_half="$(start_squid squid-half "${http_ports[@]}" "${refused_ports[@]}" "${silent_ports[@]}")"
  ab_run "squid, connect-fail-limit=2" -n "$requests" -c "$concurrency" -X "127.0.0.1:$squid_half" "$page"
fi
kill "$half_pid"
fi

part tunnels || exit 0
echo "== $tunnels CONNECT tunnels held open through the gateway (microsocks upstreams)"
: >"$work/socks.txt"
for i in 1 2 3 4; do
  port="$(free_port)"
  microsocks -i 127.0.0.1 -p "$port" >"$work/microsocks-$i.log" 2>&1 &
  pids+=($!)
  wait_port "$port" "$!"
  echo "socks5://127.0.0.1:$port" >>"$work/socks.txt"
done
read -r tun_port tun_status tun_pid < <(start_gateway "$work/socks.txt" --connect-ports "$origin_port")
sleep 0.5
before_kb="$(rss_kb "$tun_pid")"
python3 - "$tun_port" "$origin_port" "$tunnels" "$tun_pid" "$before_kb" <<'PY'
import asyncio, sys, time
port, origin, count, pid, before = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
request = f"CONNECT 127.0.0.1:{origin} HTTP/1.1\r\nHost: 127.0.0.1:{origin}\r\n\r\n".encode()
held = []
async def one(limit):
    async with limit:
        reader, writer = await asyncio.open_connection("127.0.0.1", port)
        writer.write(request)
        head = await reader.readuntil(b"\r\n\r\n")
        if not head.startswith(b"HTTP/1.1 200"):
            raise RuntimeError(head[:60])
        held.append(writer)
async def main():
    limit = asyncio.Semaphore(512)
    start = time.monotonic()
    results = await asyncio.gather(*(one(limit) for _ in range(count)), return_exceptions=True)
    took = time.monotonic() - start
    failed = sum(1 for r in results if isinstance(r, BaseException))
    await asyncio.sleep(1)
    rss = int(next(l.split()[1] for l in open(f"/proc/{pid}/status") if l.startswith("VmRSS")))
    opened = count - failed
    print(f"  opened {opened} of {count} tunnels in {took:.2f} s ({failed} failed)")
    for reason in sorted({repr(r)[:100] for r in results if isinstance(r, BaseException)})[:3]:
        print(f"    failure: {reason}")
    print(f"  gateway RSS {before} kB before, {rss} kB with them open: "
          f"{(rss - before) * 1024 / max(opened, 1):.0f} bytes per tunnel")
    for w in held:
        w.close()
asyncio.run(main())
PY
