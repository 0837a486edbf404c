#!/usr/bin/env bash
# The pattern views end to end: the standalone app under Xvfb, real pointer events from xdotool on a
# track-list cell, a grid cell and a lane bar, quit from the window's close button, and the session it
# saved compared field by field with the starter session: exactly those edits, nothing else.
#   standalone-edits.sh APP STATE_DIFF_TOOL
set -uo pipefail

app=$1 diff_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
mkdir -p "$HOME"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  exit 1
}

Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

"$app" >"$work/app.log" 2>&1 &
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

import -window root "$work/shot.png" || fail "no screenshot"
read -r cx cy _ < <(/usr/bin/python3 "$here/../../host/find-canvas.py" "$work/shot.png") || fail "no canvas on the screen"
echo "canvas at $cx, $cy"

# Canvas coordinates: the track list at (10, 82), the grid at (334, 82) with 58.5-pixel columns at
# 16 steps, the lane editor at (334, 594), 110 pixels high.
click() {
  xdotool mousemove $((cx + $1)) $((cy + $2)) click 1
  sleep 0.3
}
click $((10 + 207)) $((82 + 30 * 5 + 15))      # DIR of track 6: Forward -> Reverse
click $((10 + 271)) $((82 + 30 * 9 + 15))      # M of track 10: muted through its host parameter
click $((334 + 117 + 29)) $((82 + 30 * 5 + 15)) # grid: track 6, step 3 on (and track 6 selected)
click $((334 + 409 + 29)) $((594 + 55))         # lane: track 6, step 8, VELOCITY to the middle, 64

eval "$(xdotool getwindowgeometry --shell "$win")"
xdotool mousemove $((X + WIDTH - 12)) $((Y + 12)) click 1
for _ in $(seq 50); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "the app did not close from its close button"
wait "$app_pid" || fail "the app exited with $?"

settings="$XDG_CONFIG_HOME/Orlune Sequencer.settings"
[ -s "$settings" ] || fail "the app saved no settings file"
"$diff_tool" "$settings" >"$work/diff.txt" || fail "the saved state does not load"
cat >"$work/expected.txt" <<'END'
track 6 step 3 on 0 -> 1
track 6 step 8 vel 100 -> 64
track 6 dir 0 -> 1
param mute10 0 -> 1
END
if ! diff -u "$work/expected.txt" "$work/diff.txt"; then
  fail "the saved session differs from the starter session by other than the four edits"
fi
echo "standalone: the saved session holds exactly the four edits"
