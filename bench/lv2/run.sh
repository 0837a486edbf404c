#!/usr/bin/env bash
# The LV2 block benchmark: each build's bundle through the lilv host, for three cases at 64 and 512
# frames, with every build's run of a case right after the others' (interleaved, so a busy machine
# slows them alike). Per case: the time of one run() call over BLOCKS blocks, and callgrind's
# instructions per run() call over CG_BLOCKS blocks.
#   bench/lv2/run.sh [--blocks N] [--cg-blocks N] BUILD_DIR...
# Each BUILD_DIR holds a built LV2 bundle; the host and the sessions come from the first one.
set -euo pipefail

blocks=100000 cg_blocks=20000
while [ $# -gt 0 ]; do
  case $1 in
    --blocks) blocks=$2; shift 2 ;;
    --cg-blocks) cg_blocks=$2; shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--blocks N] [--cg-blocks N] BUILD_DIR..." >&2; exit 2; }

# The plug-in needs no X server here. JUCE opens :0 when DISPLAY is unset, and a test's X server there may
# go away mid-run, so DISPLAY names one that is not there.
export DISPLAY=:4093
host=$1/bench/lv2/orlune-lv2-bench
[ -x "$host" ] || { echo "no $host: build with -DORLUNE_BENCH=ON" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$1/bench/lv2/orlune-lv2-sessions" "$work/sessions"

builds=("$@") bundles=()
for build in "$@"; do
  bundle=$(find "$build" -maxdepth 4 -type d -name '*.lv2' -path '*LV2*' | head -n 1)
  [ -n "$bundle" ] || { echo "no LV2 bundle in $build" >&2; exit 1; }
  bundles+=("$bundle")
done

# case name, session, transport
cases=("stopped, sounds off|midi|stopped" "playing, MIDI only, 8 tracks of 16ths|midi|playing"
  "playing, starter session with sounds|sounds|playing")

printf '%-40s %6s  %-28s %10s %10s %12s\n' case frames build "mean ns" "median ns" "instr/call"
for frames in 64 512; do
  for c in "${cases[@]}"; do
    IFS='|' read -r name session transport <<<"$c"
    for i in "${!bundles[@]}"; do
      timed=$("$host" "${bundles[i]}" "$work/sessions/$session.state" "$frames" "$blocks" "$transport")
      mean=$(sed -E 's/.*mean ([0-9]+) ns.*/\1/' <<<"$timed")
      median=$(sed -E 's/.*median ([0-9]+) ns.*/\1/' <<<"$timed")
      valgrind --tool=callgrind --callgrind-out-file="$work/cg.out" --toggle-collect='*runOnce*' \
        "$host" "${bundles[i]}" "$work/sessions/$session.state" "$frames" "$cg_blocks" "$transport" \
        >/dev/null 2>"$work/cg.log"
      ir=$(sed -nE 's/.*I +refs: +([0-9,]+).*/\1/p' "$work/cg.log" | tr -d ,)
      printf '%-40s %6s  %-28s %10s %10s %12s\n' "$name" "$frames" "$(basename "$(cd "${builds[i]}" && cd .. && pwd)")/$(basename "${builds[i]}")" "$mean" "$median" \
        "$(awk -v ir="$ir" -v n="$cg_blocks" 'BEGIN { printf "%.0f", ir / n }')"
    done
  done
done
