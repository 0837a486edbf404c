#!/usr/bin/env bash
# The standalone app's saved session under Xvfb, each step with a HOME of its own:
#   standalone-sessions.sh settings APP STATE_DIFF_TOOL BAD_STATES_FOLDER
#       started on each settings file it cannot read (every corrupt state text of the folder as the
#       saved session, and corrupt settings files), the app starts with the starter session, keeps the
#       file beside the settings under a name that says so, and says so in its help line; a valid saved
#       session still loads
#   standalone-sessions.sh autosave APP STATE_DIFF_TOOL
#       a real click on a step, a few seconds, then SIGKILL: started again, the app has that edit; twice
#       over, and no temporary settings files pile up (a stale one of an interrupted save is removed)
set -uo pipefail
step=$1 app=$2 diff_tool=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME="$work/home"
config="$HOME/.config"
settings="$config/Orlune Sequencer.settings"
kept="$config/Orlune Sequencer (unreadable).settings"
mkdir -p "$config"
pids=()
failures=0
fail() {
  echo "FAIL: $*"
  exit 1
}
# shellcheck source=standalone-lib.sh
source "$here/standalone-lib.sh"
trap standalone_cleanup EXIT

# The session the app saved, against the starter session: empty means the starter.
saved_diff() {
  "$diff_tool" "$settings" 2>&1
}

settings_with() {
  mkdir -p "$config"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
    "$(cat "$1")" >"$settings"
}

# The help line (canvas 10, 740, 1260 x 18) on a screenshot.
help_line() {
  standalone_canvas "$work/shot.png"
  convert "$work/shot.png" -crop "1260x18+$((cx + 10))+$((cy + 740))" +repage "$1"
}

# start [HELP.png]: the app on the settings as they are, closed from its button.
start() {
  standalone_start "$app"
  [ -z "${1:-}" ] || help_line "$1"
  standalone_close
}

check_started_afresh() {
  local name=$1 original=$2 why=""
  if [ ! -f "$kept" ]; then
    why="no $(basename "$kept")"
  elif ! cmp -s "$original" "$kept"; then
    why="the kept file is not the unreadable one"
  fi
  local diff
  diff=$(saved_diff)
  [ -z "$diff" ] || why="$why${why:+; }the app did not start with the starter session: $(echo "$diff" | head -2 | tr '\n' ' ')"
  if [ -n "$why" ]; then
    echo "FAIL: $name: $why"
    failures=$((failures + 1))
  else
    echo "ok: $name: the app started with the starter session and kept the file"
  fi
}

says_so() {
  local differing
  differing=$(compare -metric AE "$work/help-normal.png" "$work/help.png" null: 2>&1)
  if ! [ "${differing%% *}" -gt 200 ] 2>/dev/null; then
    echo "FAIL: $1: the help line reads as on a normal start ($differing pixels differ)"
    failures=$((failures + 1))
  fi
}

settings_step() {
  local states=$1
  standalone_xvfb 1600x1000x24
  rm -rf "$config"
  start "$work/help-normal.png" # a first start without settings: the help line as it normally reads

  for text in "$states"/*.txt; do
    local name help=""
    name=$(basename "$text" .txt)
    [ "$name" = valid ] && continue
    rm -rf "$config"
    settings_with "$text"
    cp "$settings" "$work/original"
    case "$name" in *"size -1" | *"size 4294967295" | *"size 3000000000") help="$work/help.png" ;; esac
    start "$help"
    check_started_afresh "saved session '$name'" "$work/original"
    [ -z "$help" ] || says_so "$name"
  done

  # Settings files the framework's own reader could not take: moved aside whole.
  printf 'PROP\377\377\377\177' >"$work/binary"
  { printf '<PROPERTIES>'; for _ in $(seq 30000); do printf '<a>'; done; } >"$work/nested"
  head -c 5000000 /dev/zero | tr '\0' ' ' >"$work/huge"
  printf 'not a settings file at all' >"$work/text"
  for bad in binary nested huge text; do
    rm -rf "$config"
    mkdir -p "$config"
    cp "$work/$bad" "$settings"
    start "$([ $bad = nested ] && echo "$work/help.png")"
    check_started_afresh "settings file '$bad'" "$work/$bad"
    [ $bad != nested ] || says_so "settings file '$bad'"
  done

  # A valid saved session loads, and nothing is kept aside.
  rm -rf "$config"
  settings_with "$states/valid.txt"
  start
  [ ! -e "$kept" ] || fail "a valid session was kept aside"
  saved_diff | grep -q "param tempo 124 -> 97" || fail "the valid session did not load: $(saved_diff | head -3)"
  echo "ok: a valid saved session loads"
}

killed_after_edit() {
  local track=$1 step=$2 expected=$3
  standalone_canvas "$work/shot.png"
  grid_step "$track" "$step"
  sleep 4 # the session is saved a few seconds after a change
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null
  saved_diff >"$work/diff.txt" || fail "no session saved before the kill: $(cat "$work/diff.txt")"
  diff -u <(printf '%b' "$expected") "$work/diff.txt" || fail "the session saved before the kill is not the edited one"
  local left
  left=$(find "$config" -name 'Orlune Sequencer_temp*')
  [ -z "$left" ] || fail "temporary settings files left: $left"
  echo "ok: killed 4 s after editing track $track step $step: the settings hold the edit, no temporary files"
}

autosave_step() {
  touch -d '-5 minutes' "$config/Orlune Sequencer_temp1a2b3c.settings" # left by an interrupted save
  standalone_open "$app" 1600x1000x24
  killed_after_edit 6 3 'track 6 step 3 on 0 -> 1\n'
  standalone_start "$app"
  killed_after_edit 2 5 'track 2 step 5 on 0 -> 1\ntrack 6 step 3 on 0 -> 1\n'

  standalone_start "$app"
  standalone_close
  saved_diff >"$work/diff.txt"
  grep -q 'track 2 step 5 on 0 -> 1' "$work/diff.txt" && grep -q 'track 6 step 3 on 0 -> 1' "$work/diff.txt" ||
    fail "restarted and closed, the session lost an edit: $(cat "$work/diff.txt")"
  [ "$(find "$config" -name '*.settings' | wc -l)" -eq 1 ] || fail "more than the settings file: $(ls "$config")"
  echo "ok: restarted after both kills, the app had both edits and left only its settings file"
}

case "$step" in
  settings) settings_step "$4" ;;
  autosave) autosave_step ;;
  *) fail "unknown step $step" ;;
esac
echo "$failures failures"
[ "$failures" -eq 0 ]
