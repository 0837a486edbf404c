#!/usr/bin/env bash
# Builds the tests (warnings are errors) in their own folder and runs them through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The host chain needs real hosts: JACK, jalv, the LV2 tools, Xvfb and xdotool, and Ardour; the MIDI
# export tests read files with mido and play one through timidity with the freepats instruments; strace
# watches for X connections a plug-in without an editor must not open.
bash scripts/deps.sh jackd2 jalv jack-capture lilv-utils sordi xvfb xauth x11-utils xdotool imagemagick python3 ardour strace \
  python3-mido timidity freepats

# Paths relative to the checkout in the compiler cache: the real-time build below then reuses the
# JUCE objects of this one.
export CCACHE_BASEDIR="$root"

build="$root/build-tests"
jobs=${JOBS:-$(nproc)}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_WERROR=ON -DORLUNE_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzz target.
bash scripts/fuzz.sh

# The processor's threads at once under ThreadSanitizer, then the audio thread under
# RealtimeSanitizer (no allocation, lock or wait): eight seconds each.
bash scripts/tsan.sh
bash scripts/rtsan.sh
