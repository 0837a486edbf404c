#!/usr/bin/env bash
# The keys and the wheel end to end: the standalone app under Xvfb without a sound card, real X events
# from xdotool. Tab and Return stay in the editor (Return would open the Options menu if Tab had moved
# the focus there), the cursor keys, a block and Delete edit the grid, the wheel and a typed value change
# LEN and NOTE, a stored scene switches at once with no audio running, and on a small screen the window
# fits. The sessions the app saved are compared field by field with its starter session.
#   standalone-keys.sh APP STATE_DIFF_TOOL
set -uo pipefail

app=$1 diff_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../host/standalone-lib.sh
source "$here/../../host/standalone-lib.sh"
standalone_setup
settings="$XDG_CONFIG_HOME/Orlune Sequencer.settings"

saved_diff() {
  [ -s "$settings" ] || fail "the app saved no settings file"
  "$diff_tool" "$settings" || fail "the saved state does not load"
}

# 1. Keys, wheel and typing. Canvas: grid at (334, 152), rows of 28, 16 columns of 58.5; the track
# list at (10, 152) with NOTE at 88-123 and LEN at 146-169.
standalone_open "$app" 1600x1000x24
standalone_canvas "$work/shot.png"
standalone_click $((334 + 234 + 29)) $((152 + 28 * 9 + 14)) # track 10, step 5 on; the cursor there
standalone_keys Tab Tab Tab                                 # the lane: PITCH, and the keys still the editor's
standalone_keys Return Return                               # step 5 off and on again
standalone_keys Right Return Right Return                   # steps 6 and 7 on
standalone_keys shift+Left Delete                           # steps 6 and 7 cleared
standalone_keys Down Return                                 # track 11, step 6 on
standalone_keys alt+Up alt+Up                               # its PITCH up two
standalone_at $((10 + 158)) $((152 + 28 * 1 + 14))          # LEN of track 2
xdotool click 4 click 4 click 4                  # the wheel: 16 -> 19
sleep 0.3
standalone_at $((10 + 106)) $((152 + 28 * 4 + 14))          # NOTE of track 5
xdotool click --repeat 2 --delay 60 1            # a double-click opens the field
sleep 0.3
standalone_keys ctrl+a
xdotool type --delay 60 "C4"
standalone_keys Return space                                # 72; then the space bar (no audio: a message)
standalone_close
saved_diff >"$work/diff.txt"
cat >"$work/expected.txt" <<'END'
track 2 len 16 -> 19
track 5 note 46 -> 72
track 10 step 5 on 0 -> 1
track 11 step 6 on 0 -> 1
track 11 step 6 pitch 0 -> 2
END
diff -u "$work/expected.txt" "$work/diff.txt" || fail "the keys, the wheel and the typed value did other than expected"
echo "standalone: Tab and Return stayed in the editor; cursor, block, wheel and typing edited exactly that"

# 2. A stored scene switches at once with no audio running.
rm -f "$settings"
standalone_open "$app" 1600x1000x24
standalone_canvas "$work/shot.png"
standalone_click $((70 + 30)) $((52 + 12))                   # scene 1: stores the starter pattern
standalone_click $((334 + 58 + 29)) $((152 + 28 * 6 + 14))   # track 7, step 2 on
standalone_click $((70 + 30)) $((52 + 12))                   # scene 1 again: back to the stored pattern at once
standalone_close
saved_diff >"$work/diff.txt"
grep -v '^project byte' "$work/diff.txt" >"$work/kept.txt"
printf 'scene -1 -> 0\n' | diff -u - "$work/kept.txt" || fail "the scene did not switch at once"
grep -q '^project byte' "$work/diff.txt" || fail "no scene was stored"
echo "standalone: with no audio device a stored scene switches at once"

# 3. A small screen: the window fits.
standalone_open "$app" 1024x600x24
fits() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  [ "$WIDTH" -le 1024 ] && [ "$HEIGHT" -le 600 ] && [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] &&
    [ $((X + WIDTH)) -le 1024 ] && [ $((Y + HEIGHT)) -le 600 ]
}
for _ in $(seq 30); do fits && break; sleep 0.1; done # a loaded machine may place the window late
echo "standalone on 1024 x 600: window at $X, $Y, $WIDTH x $HEIGHT"
fits || fail "the window is larger than the screen"
standalone_close
echo "standalone: the window fits a small screen"
