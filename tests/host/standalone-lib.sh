# The standalone app on a private X server, for the scripts that drive it with real X events.
# Source it after defining `work` (a scratch folder), the array `pids` (killed in reverse by the
# caller's cleanup) and `fail`, or call standalone_setup for all three.
#   standalone_setup             work with a HOME of its own, pids ended in reverse on exit, and fail
#   standalone_open APP SCREEN   Xvfb of that size, the app's window found: sets DISPLAY, app_pid, win
#   standalone_xvfb SCREEN       Xvfb of that size: sets DISPLAY
#   standalone_start APP         the app on the X server in DISPLAY, its window found: sets app_pid, win
#   standalone_canvas SHOT.png   a screenshot, and the canvas found on it: sets cx, cy, look
#   standalone_close             the window's close button; the app must end cleanly (and so save)
#   grid_step TRACK STEP         a click on that step of the grid (16 steps shown), once the canvas is found
#   standalone_cleanup           for the caller's EXIT trap: its processes ended in reverse, `work` removed
#   standalone_at X Y, standalone_click X Y, standalone_keys KEY...
#                                the pointer to, or a click at, canvas coordinates; keys, with a pause after

standalone_lib=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

standalone_setup() {
  work=$(mktemp -d)
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  mkdir -p "$HOME"
  pids=()
  trap standalone_cleanup EXIT
  fail() {
    echo "FAIL: $*"
    exit 1
  }
}

standalone_open() {
  standalone_xvfb "$2"
  standalone_start "$1"
}

standalone_xvfb() {
  # Xvfb picks a free display and writes its number once it accepts clients.
  Xvfb -displayfd 5 -screen 0 "$1" -nolisten tcp -noreset 5>"$work/display" >"$work/xvfb.log" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  [ -s "$work/display" ] || fail "Xvfb did not start"
  export DISPLAY=":$(head -n 1 "$work/display")"
}

standalone_start() {
  "$1" >"$work/app.log" 2>&1 &
  app_pid=$!
  pids+=($app_pid)
  win=""
  for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name "Orlune Sequencer" 2>/dev/null | head -n 1)
    [ -n "$win" ] && break
    sleep 0.1
  done
  [ -n "$win" ] || fail "the standalone window did not open"
  sleep 1
}

standalone_canvas() {
  import -window root "$1" || fail "no screenshot"
  read -r cx cy look < <(/usr/bin/python3 "$standalone_lib/find-canvas.py" "$1") ||
    fail "the editor's canvas is not on the screenshot"
}

standalone_close() {
  # The close button sits at the right end of JUCE's title bar.
  eval "$(xdotool getwindowgeometry --shell "$win")"
  xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
  for _ in $(seq 50); do
    kill -0 "$app_pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -0 "$app_pid" 2>/dev/null && fail "the app did not close from its close button"
  wait "$app_pid"
  local rc=$?
  [ "$rc" -eq 0 ] || fail "the app exited with $rc"
}

# The grid at canvas (334, 152): rows of 28 pixels, 58.5-pixel columns at 16 steps.
grid_step() {
  xdotool mousemove $((cx + 334 + (117 * ($2 - 1)) / 2 + 29)) $((cy + 152 + 28 * ($1 - 1) + 14)) click 1
  sleep 0.3
}

standalone_cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}

standalone_at() { xdotool mousemove $((cx + $1)) $((cy + $2)); }

standalone_click() {
  standalone_at "$1" "$2"
  xdotool click 1
  sleep 0.3
}

standalone_keys() {
  xdotool key --delay 80 "$@"
  sleep 0.3
}
