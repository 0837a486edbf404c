#!/usr/bin/env bash
# The editor's CPU as processes use it, on a private X server, as a share of one core, counted in
# nanoseconds of run time (every thread's /proc/PID/task/*/schedstat; clock ticks under-count an app
# that wakes briefly):
#   idle      an empty JUCE window with a 33 ms timer and the standalone app with its editor open, in
#             turn, three times over (a shared machine's noise is of the order of the difference)
#   drawing   the app with sixteen 64-step tracks, every step on, while the pointer draws in the lane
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

  idle_share() { # PROGRAM: its share of one core over the seconds, once it has settled
    rm -rf "$HOME" && mkdir -p "$HOME"
    "$1" >/dev/null 2>&1 &
    pid=$!
    sleep "$settle"
    a=$(run_ns $pid); sleep "$seconds"; b=$(run_ns $pid)
    kill $pid; wait $pid 2>/dev/null || true
    share "$a" "$b" "$seconds"
  }
  ratios=()
  for round in 1 2 3; do
    base=$(idle_share "$empty")
    idle=$(idle_share "$app")
    ratio=$(awk -v e="$idle" -v w="$base" 'BEGIN { printf "%.2f", e / w }')
    ratios+=("$ratio")
    echo "idle, round $round: empty window $base %, editor $idle % of one core over $seconds s (${ratio}x)"
  done
  echo "idle: the editor costs $(printf '%s\n' "${ratios[@]}" | sort -n | sed -n 2p)x the empty window (median)"

  rm -rf "$HOME" && mkdir -p "$HOME"
  "$busy" "$XDG_CONFIG_HOME/Orlune Sequencer.settings"
  "$app" >/dev/null 2>&1 &
  pid=$!
  sleep "$settle"
  win=$(xdotool search --onlyvisible --name "Orlune Sequencer" | head -n 1)
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The lane editor: canvas (334, 628), 936 x 110; the window's content starts a title bar down.
  left=$((X + 340)) right=$((X + 1260)) y=$((Y + 26 + 660))
  xdotool mousemove $left $y mousedown 1
  a=$(run_ns $pid)
  end=$(($(date +%s%N) + seconds * 1000000000))
  x=$left dx=6
  while [ "$(date +%s%N)" -lt $end ]; do
    x=$((x + dx)); [ $x -ge $right ] && dx=-6; [ $x -le $left ] && dx=6
    xdotool mousemove $x $((y + (x % 40))) # about a hundred moves a second, up and down the bars
  done
  b=$(run_ns $pid)
  xdotool mouseup 1
  kill $pid; wait $pid 2>/dev/null || true
  echo "drawing in the lane, 16 x 64 steps on: editor $(share "$a" "$b" "$seconds") % of one core over $seconds s"
}
export -f measure
export app empty busy seconds work
bash "$(dirname "$0")/../../scripts/with-display.sh" bash -c measure
