#!/usr/bin/env bash
# Real-time proof: the processor's threads at once (orlune-stress) with processBlock marked
# real-time for RealtimeSanitizer, whose runtime reports and stops at any allocation, free,
# mutex lock, condition wait, sleep or file call on the audio thread. The build (g++) differs
# from the ordinary one only in this project's sources, so the JUCE modules come from ccache.
# Usage: scripts/rtsan.sh [seconds, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-8}

bash scripts/deps.sh libclang-rt-19-dev llvm-14

build="$root/build-rtsan"
export CCACHE_BASEDIR="$root"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_WERROR=ON -DORLUNE_RTSAN=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target orlune-stress
export RTSAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer

# The runtime must be watching, and processBlock must be marked: an allocation in a real-time
# scope, and one inside processBlock (a MIDI buffer with no room), have to be reported.
for probe in --probe --probe-block; do
  if out=$("$build/stress/orlune-stress" $probe 2>&1) || ! grep -q "Real-time violation" <<<"$out"; then
    echo "$out"
    echo "rtsan: $probe was not reported; the runtime is not watching"
    exit 1
  fi
done
echo "rtsan: both probe allocations reported, as they should be"
"$build/stress/orlune-stress" --seconds "$seconds"
