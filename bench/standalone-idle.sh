#!/usr/bin/env bash
# The standalone app's whole-process CPU with its editor open and idle, over ten seconds on a private
# X server, as a share of one core.   usage: bench/standalone-idle.sh APP [seconds]
set -euo pipefail
app=$1 seconds=${2:-10}
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
cpu() { awk '{print $14 + $15}' "/proc/$1/stat"; } # user + system, in clock ticks
measure() {
  HOME="$home" "$app" >/dev/null 2>&1 &
  pid=$!
  sleep "${SETTLE:-3}" # opened and settled: the tables built, the first paints done
  before=$(cpu "$pid")
  sleep "$seconds"
  after=$(cpu "$pid")
  awk -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" -v s="$seconds" \
    'BEGIN { printf "standalone idle, editor open: %.2f %% of one core over %d s\n", 100 * t / hz / s, s }'
  kill "$pid"
}
export -f cpu measure
export app seconds home
bash "$(dirname "$0")/../scripts/with-display.sh" bash -c measure
