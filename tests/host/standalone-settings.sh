#!/usr/bin/env bash
# The standalone app under Xvfb, started on settings files it cannot read: each corrupt saved session
# (corrupt size prefixes, bad base-64, bad XML inside) and each corrupt settings file. Every time the app
# starts, shows the starter session, keeps the unreadable file beside the settings under a name that
# says so, and says so in its help line; a valid saved session still loads.
#   standalone-settings.sh APP STATE_DIFF_TOOL BAD_STATES_FOLDER
set -uo pipefail
app=$1 diff_tool=$2 states=$3
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME="$work/home"
config="$HOME/.config"
settings="$config/Orlune Sequencer.settings"
kept="$config/Orlune Sequencer (unreadable).settings"
pids=()
cleanup() {
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill -TERM "${pids[i]}" 2>/dev/null && wait "${pids[i]}" 2>/dev/null
  done
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  exit 1
}
# shellcheck source=standalone-lib.sh
source "$here/standalone-lib.sh"

settings_with() {
  mkdir -p "$config"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n\n<PROPERTIES>\n  <VALUE name="filterState" val="%s"/>\n</PROPERTIES>\n' \
    "$(cat "$1")" >"$settings"
}

# The help line's band on a screenshot of the canvas.
help_line() {
  import -window root "$work/shot.png" || fail "no screenshot"
  read -r cx cy look < <(/usr/bin/python3 "$here/find-canvas.py" "$work/shot.png") || fail "no canvas on the screenshot"
  convert "$work/shot.png" -crop "1260x20+$((cx + 10))+$((cy + 736))" +repage "$1"
}

# start CASE [HELP.png]: starts the app on the settings as they are and closes it from its button.
start() {
  standalone_start "$app"
  [ -z "${2:-}" ] || help_line "$2"
  standalone_close
}

# The session the app saved when it closed, against the starter session: empty means the starter.
saved_diff() {
  "$diff_tool" "$settings" 2>&1
}

check_case() {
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

Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp -noreset 5>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"

# A first start without settings: the help line as it normally reads.
rm -rf "$config"
start "a first start" "$work/help-normal.png"

for text in "$states"/*.txt; do
  name=$(basename "$text" .txt)
  [ "$name" = valid ] && continue
  rm -rf "$config"
  settings_with "$text"
  cp "$settings" "$work/original"
  case "$name" in *"size -1"* | *"size 4294967295"* | *"size 3000000000"*) help="$work/help.png" ;; *) help="" ;; esac
  start "$name" "$help"
  check_case "saved session '$name'" "$work/original"
  if [ -n "$help" ]; then
    differing=$(compare -metric AE "$work/help-normal.png" "$help" null: 2>&1)
    [ "${differing%% *}" -gt 200 ] 2>/dev/null || {
      echo "FAIL: $name: the help line reads as on a normal start ($differing pixels differ)"
      failures=$((failures + 1))
    }
  fi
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
  start "settings file: $bad" "$([ $bad = nested ] && echo "$work/help.png")"
  check_case "settings file '$bad'" "$work/$bad"
done

# A valid saved session loads, and nothing is kept aside.
rm -rf "$config"
settings_with "$states/valid.txt"
start "a valid session"
[ ! -e "$kept" ] || { echo "FAIL: a valid session was kept aside"; failures=$((failures + 1)); }
saved_diff | grep -q "param tempo 124 -> 97" || { echo "FAIL: the valid session did not load: $(saved_diff | head -3)"; failures=$((failures + 1)); }

echo "$failures failures"
[ "$failures" -eq 0 ]
