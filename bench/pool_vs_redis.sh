#!/usr/bin/env bash
# The pool with a million proxies next to Redis holding the same records as
# hashes, as the Redis-based pools of other checkers keep them:
# - pool_bench: records a second for the pool's one writer, bytes a proxy, a
#   read of every record and of the due ones;
# - sievegate-pool list --working-only --format list over the whole pool;
# - sievegate-pool check --due where 1 % are due: the time from its start to its
#   first probe (the due proxies point at a listener of this script's);
# - redis-server (no persistence) on a loopback port: the memory a proxy takes
#   and the time to record a million outcomes with redis-cli --pipe.
#
#   bench/pool_vs_redis.sh [BUILD_DIR]     (PROXIES, default 1000000)
#
# Needs redis-server and python3 (scripts/install-deps.sh --bench).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
proxies="${PROXIES:-1000000}"
for program in "$build/bench/pool_bench" "$build/pool/sievegate-pool" redis-server redis-cli python3; do
  command -v "$program" >/dev/null || { echo "missing $program (build with scripts/build.sh --bench)" >&2; exit 2; }
done
work="$(mktemp -d)"
redis_pid=
cleanup() {
  [[ -z "$redis_pid" ]] || kill "$redis_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}

due_port=$(free_port)
echo "== pool (SQLite) with $proxies proxies"
"$build/bench/pool_bench" "$work/pool.db" "$proxies" "$due_port"

/usr/bin/time -f '%e s, max RSS %M KB' -o "$work/list.time" \
  "$build/pool/sievegate-pool" list "$work/pool.db" --working-only --format list >"$work/list.txt"
echo "sievegate-pool list --working-only --format list: $(cat "$work/list.time"), $(wc -l <"$work/list.txt") lines"

python3 - "$build/pool/sievegate-pool" "$work/pool.db" "$due_port" <<'PY'
import socket, subprocess, sys, time
program, pool, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
listener = socket.socket()
listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", port))
listener.listen(4096)
start = time.monotonic()
check = subprocess.Popen([program, "check", pool, "--due", "-j", "1000",
                          "--connect-timeout", "1000", "--read-timeout", "1000",
                          "--test-url", "http://127.0.0.1:9/"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
connection, _ = listener.accept()
first = time.monotonic() - start
check.kill()
check.wait()
print(f"sievegate-pool check --due (1 % due): first probe {first:.3f} s after the start")
PY

echo "== redis-server, the same records as hashes"
redis_port=$(free_port)
redis-server --port "$redis_port" --bind 127.0.0.1 --save '' --appendonly no \
  --daemonize no --logfile "$work/redis.log" &
redis_pid=$!
for _ in $(seq 100); do redis-cli -p "$redis_port" ping >/dev/null 2>&1 && break; sleep 0.05; done
before=$(redis-cli -p "$redis_port" info memory | sed -n 's/^used_memory:\([0-9]*\).*/\1/p')
# One HSET a proxy with the fields the pool keeps, in Redis's protocol for --pipe.
python3 - "$proxies" >"$work/redis.resp" <<'PY'
import sys
n = int(sys.argv[1])
out = sys.stdout
errors = ["Socket Error # 10061 Connection refused.", "Read timed out.", "Connect timed out."]
def command(*words):
    parts = [f"*{len(words)}\r\n"]
    for w in words:
        w = str(w)
        parts.append(f"${len(w.encode())}\r\n{w}\r\n")
    return "".join(parts)
for i in range(n):
    works = i % 50 == 1
    key = f"proxy:{'socks5' if i % 4 == 0 else 'http'}://{10 + i // 16777216 % 200}.{i // 65536 % 256}.{i // 256 % 256}.{i % 256}:{1080 + i % 7000}"
    fields = ["first_seen", 1766052000, "last_checked", 1766052000, "checks", 2,
              "successes", 2 if works else 0, "failures_in_row", 0 if works else 2,
              "recent", "++" if works else "--", "next_due", 1766053800,
              "last_error", "" if works else errors[i % 3]]
    if works:
        fields += ["last_working", 1766052000, "latency_us", 150000 + i % 100000,
                   "smoothed_latency_us", 150000 + i % 100000,
                   "exit_address", f"203.0.{i // 256 % 256}.{i % 256}", "anonymity", "elite",
                   "country", "DE"]
    out.write(command("HSET", key, *fields))
PY
start=$(date +%s.%N)
redis-cli -p "$redis_port" --pipe <"$work/redis.resp" >"$work/pipe.log"
end=$(date +%s.%N)
after=$(redis-cli -p "$redis_port" info memory | sed -n 's/^used_memory:\([0-9]*\).*/\1/p')
awk -v s="$start" -v e="$end" -v n="$proxies" -v b="$before" -v a="$after" 'BEGIN {
  printf "redis-cli --pipe: %d outcomes in %.2f s, %.0f a second\n", n, e - s, n / (e - s)
  printf "redis used_memory: %.1f MB, %.0f bytes a proxy\n", (a - b) / 1048576, (a - b) / n }'
tail -1 "$work/pipe.log"
