#!/usr/bin/env bash
# Builds the tests (warnings are errors) in their own folder and runs them through CTest.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh

build="$root/build-tests"
jobs=$(nproc)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_WERROR=ON -DORLUNE_BENCH=ON >/dev/null
cmake --build "$build" --parallel "$jobs"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
