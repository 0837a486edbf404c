#!/usr/bin/env bash
# Songs and variation end to end: the standalone app under Xvfb, real X events from xdotool on the
# CONDITION lane (a click and its menu answered with the keys, a double-click and a typed condition) and
# on the chain strip (+, the CHAIN switch, an entry dragged up for its bars), then the session the app
# saved read back: exactly those conditions and that chain.
#   standalone-songs.sh APP STATE_DIFF_TOOL
set -uo pipefail

app=$1 diff_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../../host/standalone-lib.sh
source "$here/../../host/standalone-lib.sh"
standalone_setup
settings="$XDG_CONFIG_HOME/Orlune Sequencer.settings"

at() { standalone_at "$@"; }
click() { standalone_click "$@"; }
keys() { standalone_keys "$@"; }

# Canvas: the grid at (334, 152) with rows of 28 and 16 columns of 58.5, the lane tabs at y 602 (the
# seventh at x 886), the lane editor at (334, 628), 110 high; scene 1 at (70, 52); the chain strip at
# (10, 106): CHAIN at 0-50, the first entry at 64-98, + from 292.
standalone_open "$app" 1600x1000x24
standalone_canvas "$work/shot.png"
click $((334 + 117 + 29)) $((152 + 14))  # track 1, step 3 on (and track 1 selected)
click $((886 + 44)) $((602 + 11))        # the CONDITION lane
click $((334 + 117 + 29)) $((628 + 55))  # step 3: its menu opens once no second click comes
sleep 0.6
keys Down Down Down Down Down Down Down Down Down Return # always, seven groups of A:B, then FILL
at $((334 + 175 + 29)) $((628 + 55))     # step 4: a double-click opens the field
xdotool click --repeat 2 --delay 60 1
sleep 0.3
keys ctrl+a
xdotool type --delay 60 "3:4"
keys Return

click $((70 + 30)) $((52 + 12))          # store scene 1, the scene in view
click $((10 + 306)) $((106 + 11))        # + : scene 1 for 4 bars
click $((10 + 25)) $((106 + 11))         # CHAIN on
at $((10 + 81)) $((106 + 11))            # the entry dragged up by 30 pixels: 5 bars more
xdotool mousedown 1
for dy in 4 10 16 22 30; do
  at $((10 + 81)) $((106 + 11 - dy))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.3
standalone_close

[ -s "$settings" ] || fail "the app saved no settings file"
"$diff_tool" "$settings" >"$work/diff.txt" || fail "the saved state does not load"
for line in 'track 1 step 3 on 0 -> 1' 'track 1 step 3 cond 0 -> 36' 'track 1 step 4 cond 0 -> 8' \
  'scene -1 -> 0' 'chain "" -> "1x9"' 'chain on 0 -> 1'; do
  grep -qxF "$line" "$work/diff.txt" || { sed 's/^/  | /' "$work/diff.txt" | grep -v 'project byte' | head -20; fail "no '$line'"; }
done
[ "$(grep -c 'cond' "$work/diff.txt")" -eq 2 ] || fail "other conditions changed"
echo "standalone: the CONDITION lane's menu and typed condition, and the chain strip, saved exactly that"
