# Sourced by the benchmarks that need a display of their own. start_xvfb [WxH]
# starts Xvfb (a screen of 1280x1024 unless given) on a free display number,
# waits until it takes connections, exports DISPLAY and sets xvfb to its process
# id; the caller stops it.
start_xvfb() {
  local n display="" size="${1:-1280x1024}"
  for n in $(seq 90 140); do
    if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then
      display=$n
      break
    fi
  done
  [[ -n "$display" ]] || { echo "no free display number" >&2; return 1; }
  Xvfb ":$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do
    [[ -e /tmp/.X11-unix/X$display ]] && break
    sleep 0.1
  done
  export DISPLAY=":$display"
}
