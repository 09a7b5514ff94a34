#!/usr/bin/env bash
# CPU taken by the open about window: starts the program on a private Xvfb
# display, reads its CPU time (/proc/<pid>/stat, utime + stime) over a quiet
# span with only the main window, opens "About..." from the Help menu, and reads
# it again over the same span with the falling characters running.
#   bench/about_cpu/run.sh [build folder] [seconds, default 20] [screenshot.png]
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
build="${1:-$here/build}"
seconds="${2:-20}"
shot="${3:-}"
program="$build/gui/main/sievegate"
[[ -x "$program" ]] || { echo "no program at $program" >&2; exit 1; }

source "$here/bench/xvfb.sh"
start_xvfb
pid=""
cleanup() {
  [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

# A settings folder of its own, so that the user's settings stay untouched.
config="$(mktemp -d)"
trap 'cleanup; rm -rf "$config"' EXIT
env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" "$program" >/dev/null 2>&1 &
pid=$!

# Waits for a window with this exact name; prints its id.
window_named() {
  for _ in $(seq 100); do
    if id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -1) && [[ -n "$id" ]]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window \"$1\"" >&2
  return 1
}

# utime + stime of a process, in clock ticks.
cpu_ticks() {
  # The fields after the command name (which is in parentheses); utime and
  # stime are fields 14 and 15 of the whole line.
  sed -E 's/^.*\) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'
}

percent() {
  awk -v d="$1" -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "%.2f", 100 * d / hz / s }'
}

# Percent of one core over the span: the program, then the X server (which
# puts the program's drawing on the screen).
measure() {
  local program server
  program=$(cpu_ticks "$pid")
  server=$(cpu_ticks "$xvfb")
  sleep "$seconds"
  echo "$(percent $(($(cpu_ticks "$pid") - program))) $(percent $(($(cpu_ticks "$xvfb") - server)))"
}

main=$(window_named "KESTRAN - Sievegate")
sleep 2 # the start's work (the update check among it) is done
read -r idle idle_server <<<"$(measure)"

# Help menu (the second of the menu bar), then its last item, "&About...".
eval "$(xdotool getwindowgeometry --shell "$main")"
xdotool mousemove $((X + 45)) $((Y + 10)) click 1
sleep 0.5
xdotool key Up Return
about=$(window_named "About Sievegate")
sleep 1
read -r open open_server <<<"$(measure)"

if [[ -n "$shot" ]]; then
  import -window root "$shot"
fi
echo "main window only:  program ${idle} %, X server ${idle_server} % of one core over ${seconds} s"
echo "about window open: program ${open} %, X server ${open_server} % of one core over ${seconds} s"
