#!/usr/bin/env bash
# The processor's threads at once under ThreadSanitizer, in their own clang build folder:
# audio blocks beside editor writes, state saves and loads, and processors made and destroyed.
# Any report fails the run. Usage: scripts/tsan.sh [seconds, default 8]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
seconds=${1:-8}

bash scripts/deps.sh clang-14 libclang-rt-14-dev

build="$root/build-tsan"
export CCACHE_BASEDIR="$root"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLUNE_TSAN=ON -DORLUNE_WERROR=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target orlune-stress
# JUCE-internal false positives only, each explained in the file.
export TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$root/stress/tsan.supp"
"$build/stress/orlune-stress" --seconds "$seconds"
