#!/usr/bin/env bash
# The editor's CPU as processes use it, on a private X server, as a share of one core, counted in
# nanoseconds of run time (every thread's /proc/PID/task/*/schedstat; clock ticks under-count an app
# that wakes briefly):
#   idle      an empty JUCE window with a 33 ms timer and the standalone app with its editor open, side
#             by side over the same seconds, five times over (a shared machine's load changes from one
#             second to the next by as much as the two differ, so they are measured at once)
#   drawing   the app with sixteen 64-step tracks, every step on, while the pointer draws in the lane,
#             with a page of 16 steps shown and with all 64
# usage: bench/cpu/editor-cpu.sh APP EMPTY_WINDOW BUSY_SESSION_TOOL [seconds]
set -euo pipefail
app=$1 empty=$2 busy=$3 seconds=${4:-10}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

measure() {
  export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
  run_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ s += $1 } END { printf "%d", s }'; }
  share() { awk -v ns=$(($2 - $1)) -v s="$3" 'BEGIN { printf "%.2f", 100 * ns / 1e9 / s }'; }
  settle=${SETTLE:-6} # opened and settled: the tables built, the first paints done

  idle_round() { # both programs open side by side over the same seconds, once settled: "EMPTY APP" shares
    rm -rf "$HOME" && mkdir -p "$HOME"
    "$empty" >/dev/null 2>&1 &
    local e=$!
    "$app" >/dev/null 2>&1 &
    local p=$!
    sleep "$settle"
    local ea pa eb pb
    ea=$(run_ns $e) pa=$(run_ns $p); sleep "$seconds"; eb=$(run_ns $e) pb=$(run_ns $p)
    kill $e $p; wait $e $p 2>/dev/null || true
    echo "$(share "$ea" "$eb" "$seconds") $(share "$pa" "$pb" "$seconds")"
  }
  ratios=()
  for round in 1 2 3 4 5; do
    read -r base idle < <(idle_round)
    ratio=$(awk -v e="$idle" -v w="$base" 'BEGIN { printf "%.2f", e / w }')
    ratios+=("$ratio")
    echo "idle, round $round: empty window $base %, editor $idle % of one core over $seconds s (${ratio}x)"
  done
  echo "idle: the editor costs $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 3p)x the empty window (median)"

  drawing_share() { # VIEW (0: 16 steps, 2: all 64): the share while the pointer draws in the lane
    rm -rf "$HOME" && mkdir -p "$HOME"
    "$busy" "$XDG_CONFIG_HOME/Orlune Sequencer.settings"
    "$app" >/dev/null 2>&1 &
    pid=$!
    sleep "$settle"
    win=$(xdotool search --onlyvisible --name "Orlune Sequencer" | head -n 1)
    eval "$(xdotool getwindowgeometry --shell "$win")"
    # Canvas positions: the view buttons at (1036 + 44 i, 106), 40 x 22; the lane editor at (334, 628),
    # 936 x 110. The window's content starts a title bar (26 pixels) down.
    xdotool mousemove $((X + 1056 + 44 * $1)) $((Y + 26 + 117)) click 1
    sleep 1
    left=$((X + 340)) right=$((X + 1260)) y=$((Y + 26 + 660))
    xdotool mousemove $left $y mousedown 1
    a=$(run_ns $pid)
    end=$(($(date +%s%N) + seconds * 1000000000))
    x=$left dx=6
    while [ "$(date +%s%N)" -lt $end ]; do
      x=$((x + dx)); [ $x -ge $right ] && dx=-6; [ $x -le $left ] && dx=6
      xdotool mousemove $x $((y + (x % 40))) # a few hundred moves a second, up and down the bars
    done
    b=$(run_ns $pid)
    xdotool mouseup 1
    kill $pid; wait $pid 2>/dev/null || true
    share "$a" "$b" "$seconds"
  }
  echo "drawing in the lane, 16 x 64 steps on, 16 shown: editor $(drawing_share 0) % of one core over $seconds s"
  echo "drawing in the lane, 16 x 64 steps on, all 64 shown: editor $(drawing_share 2) % of one core over $seconds s"
}
export -f measure
export app empty busy seconds work
bash "$(dirname "$0")/../../scripts/with-display.sh" bash -c measure
