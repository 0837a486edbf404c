#!/usr/bin/env bash
# Builds the tests (warnings are errors) in their own folder and runs them through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

# The host chain needs real hosts: JACK, jalv, the LV2 tools, Xvfb and xdotool.
bash scripts/deps.sh jackd2 jalv jack-capture lilv-utils sordi xvfb xauth x11-utils xdotool imagemagick python3

build="$root/build-tests"
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_WERROR=ON -DORLUNE_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"

# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then a short run of each fuzz target.
bash scripts/fuzz.sh
