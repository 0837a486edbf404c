#!/usr/bin/env bash
# The standalone app saves its session as the musician works: under Xvfb, a real click on a step, a few
# seconds, then SIGKILL; started again, the app has that edit. Twice over, with a second edit, and no
# temporary settings files pile up (a stale one from an interrupted save is removed at the start).
#   standalone-autosave.sh APP STATE_DIFF_TOOL
set -uo pipefail
app=$1 diff_tool=$2
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
export HOME="$work/home"
config="$HOME/.config"
settings="$config/Orlune Sequencer.settings"
mkdir -p "$config"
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
# shellcheck source=standalone-lib.sh
source "$here/standalone-lib.sh"

# What an interrupted save left before this run.
touch -d '-5 minutes' "$config/Orlune Sequencer_temp1a2b3c.settings"

killed_after_edit() {
  local track=$1 step=$2 expected=$3
  standalone_canvas "$work/shot.png"
  grid_step "$track" "$step"
  sleep 4 # the session is saved a few seconds after a change
  kill -KILL "$app_pid"
  wait "$app_pid" 2>/dev/null
  "$diff_tool" "$settings" >"$work/diff.txt" 2>&1 || fail "no session saved before the kill: $(cat "$work/diff.txt")"
  diff -u <(printf '%b' "$expected") "$work/diff.txt" || fail "the session saved before the kill is not the edited one"
  local left
  left=$(find "$config" -name 'Orlune Sequencer_temp*')
  [ -z "$left" ] || fail "temporary settings files left: $left"
  echo "ok: killed 4 s after editing track $track step $step: the settings hold the edit, no temporary files"
}

standalone_open "$app" 1600x1000x24
killed_after_edit 6 3 'track 6 step 3 on 0 -> 1\n'

standalone_start "$app"
killed_after_edit 2 5 'track 2 step 5 on 0 -> 1\ntrack 6 step 3 on 0 -> 1\n'

standalone_start "$app"
standalone_close
"$diff_tool" "$settings" >"$work/diff.txt" 2>&1
grep -q 'track 2 step 5 on 0 -> 1' "$work/diff.txt" && grep -q 'track 6 step 3 on 0 -> 1' "$work/diff.txt" ||
  fail "restarted and closed, the session lost an edit: $(cat "$work/diff.txt")"
[ "$(find "$config" -name '*.settings' | wc -l)" -eq 1 ] || fail "more than the settings file: $(ls "$config")"
echo "ok: restarted after both kills, the app had both edits and left only its settings file"
