#!/usr/bin/env bash
# A plug-in without an open editor needs no display: the LV2 bundle in a plain lilv host, and the VST3
# bundle through JUCE's hosting, with DISPLAY unset and with DISPLAY naming an X server that is killed
# while they run. Nothing ends, and no X connection is even tried (strace's record of connect calls).
#   headless.sh LILV_HOST LV2_BUNDLE ORLUNE_HOST VST3_BUNDLE
set -uo pipefail
lilv_host=$1 lv2=$2 orlune_host=$3 vst3=$4
work=$(mktemp -d)
export HOME="$work/home"
mkdir -p "$HOME"
xvfb=""
trap '[ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT
failures=0

# run NAME COMMAND...: the command under strace; it must end with status 0 and open no X connection.
run() {
  local name=$1
  shift
  strace -f -qq -e trace=connect -o "$work/$name.strace" "$@" >"$work/$name.log" 2>&1
  local status=$?
  local x
  x=$(grep -E 'connect\(.*(X11-unix|htons\(60[0-9][0-9]\))' "$work/$name.strace" | head -1)
  if [ "$status" -ne 0 ] || [ -n "$x" ]; then
    echo "FAIL: $name: exit status $status${x:+, an X connection: $x}"
    tail -n 5 "$work/$name.log" | sed 's/^/  | /'
    failures=$((failures + 1))
  else
    echo "ok: $name: $(grep -cE '^ok' "$work/$name.log") checks passed, no X connection tried"
  fi
}

run "lilv, DISPLAY unset" env -u DISPLAY "$lilv_host" "$lv2" --seconds 1
run "JUCE's VST3 hosting, DISPLAY unset" env -u DISPLAY "$orlune_host" --vst3 "$vst3" --headless

# A server that answers when the plug-ins start and is killed while they run.
Xvfb -displayfd 5 -screen 0 640x480x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "FAIL: Xvfb did not start"; exit 1; }
export DISPLAY=":$(head -n 1 "$work/display")"
(sleep 1 && kill "$xvfb") &
killer=$!
run "lilv, its X server killed meanwhile" "$lilv_host" "$lv2" --seconds 3
wait "$killer"
xvfb=""
run "JUCE's VST3 hosting, DISPLAY naming a server that is gone" "$orlune_host" --vst3 "$vst3" --headless

echo "$failures failures"
[ "$failures" -eq 0 ]
