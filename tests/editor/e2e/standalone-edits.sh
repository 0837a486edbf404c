#!/usr/bin/env bash
# The pattern views end to end: the standalone app under Xvfb, real pointer events from xdotool on a
# track-list cell, a grid cell, a lane bar, a track's instrument and the SOUND page, quit from the
# window's close button, and the session it saved compared field by field with the starter session:
# exactly those edits, nothing else.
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

# shellcheck source=../../host/standalone-lib.sh
source "$here/../../host/standalone-lib.sh"
standalone_open "$app" 1600x1000x24
standalone_canvas "$work/shot.png"
echo "canvas at $cx, $cy"

# Canvas coordinates: the track list at (10, 152), the grid at (334, 152) with rows of 28 and
# 58.5-pixel columns at 16 steps, the lane editor at (334, 628), 110 pixels high.
click() {
  xdotool mousemove $((cx + $1)) $((cy + $2)) click 1
  sleep 0.3
}
click $((10 + 219)) $((152 + 28 * 5 + 14))      # DIR of track 6: Forward -> Reverse
click $((10 + 271)) $((152 + 28 * 9 + 14))      # M of track 10: muted through its host parameter
grid_step 6 3                                    # grid: track 6, step 3 on (and track 6 selected)
click $((334 + 409 + 29)) $((628 + 55))          # lane: track 6, step 8, VELOCITY to the middle, 64
# The wheel toward the user, over track 2's instrument (the next snare) and over the SOUND page's DECAY
# of the selected track 6 (one percent shorter).
wheel() {
  xdotool mousemove $((cx + $1)) $((cy + $2)) click 5
  sleep 0.3
}
wheel $((10 + 56)) $((152 + 28 * 1 + 14))
wheel $((266 + 30)) $((665 + 16))

standalone_close

settings="$XDG_CONFIG_HOME/Orlune Sequencer.settings"
[ -s "$settings" ] || fail "the app saved no settings file"
"$diff_tool" "$settings" >"$work/diff.txt" || fail "the saved state does not load"
cat >"$work/expected.txt" <<'END'
track 2 sound 3 -> 4
track 6 step 3 on 0 -> 1
track 6 step 8 vel 100 -> 64
track 6 dir 0 -> 1
param mute10 0 -> 1
param decay6 100 -> 99
END
if ! diff -u "$work/expected.txt" "$work/diff.txt"; then
  fail "the saved session differs from the starter session by other than the six edits"
fi
echo "standalone: the saved session holds exactly the six edits"
