#!/usr/bin/env bash
# The sanitizer configuration (clang, ASan + UBSan, libFuzzer instrumentation): the whole unit-test
# suite, then each fuzz target from its seeds.
#   scripts/fuzz.sh         about 20 s per target, as the test command runs it
#   scripts/fuzz.sh long    the long run: a million inputs each for the state reader, the block
#                           stream, the track clipboard and the MIDI file import, spread over the
#                           cores, and a thousand eight-bar sessions of raw project bytes with the
#                           built-in sounds on
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
mode=${1:-short}

bash scripts/deps.sh clang-14 libclang-rt-14-dev

build="$root/build-fuzz"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORLUNE_SANITIZE=ON -DORLUNE_WERROR=ON \
  -DORLUNE_FUZZ=ON >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" --target orlune-tests orlune-editor-tests orlune-host StateFuzz BlockFuzz \
  ProjectFuzz ClipFuzz MidiFuzz make-seeds

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
mkdir -p "$build/test-home"
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$build/tests/orlune-tests" --gtest_brief=1
echo "== editor tests under AddressSanitizer and UndefinedBehaviorSanitizer, on a private X server"
HOME="$build/test-home" bash scripts/with-display.sh "$build/tests/orlune-editor-tests" --gtest_brief=1

# Both bundles through JUCE's hosting, 1000 instances made and destroyed among the checks; LeakSanitizer
# reports anything an instance left behind when the program ends.
echo "== host checks under AddressSanitizer and LeakSanitizer"
artefacts="$build/OrluneSequencer_artefacts/RelWithDebInfo"
mkdir -p "$build/test-home"
for bundle in "VST3/Orlune Sequencer.vst3" "LV2/Orlune Sequencer.lv2"; do
  format=$(echo "${bundle%%/*}" | tr '[:upper:]' '[:lower:]')
  log="$build/host-$format.log"
  if ! HOME="$build/test-home" LSAN_OPTIONS="suppressions=$root/tools/lsan-host.supp" \
    bash scripts/with-display.sh "$build/tools/orlune-host" "--$format" "$artefacts/$bundle" >"$log" 2>&1; then
    cat "$log"
    exit 1
  fi
  echo "$format: $(grep -E "checks (passed|failed)" "$log")"
done

corpus="$build/corpus"
rm -rf "$corpus"
"$build/fuzz/make-seeds" "$corpus" >/dev/null
cp -r fuzz/regressions/. "$corpus/" 2>/dev/null || true
for target in StateFuzz BlockFuzz ProjectFuzz ClipFuzz MidiFuzz; do
  dir=$corpus/$(echo "${target%Fuzz}" | tr '[:upper:]' '[:lower:]')
  if [ "$mode" = long ]; then
    jobs=$(($(nproc) > 2 ? $(nproc) - 1 : 1))
    total=1000000
    [ "$target" = ProjectFuzz ] && total=1000
    limit=(-jobs="$jobs" -workers="$jobs" -runs=$((total / jobs + 1)))
  else
    limit=(-max_total_time=20)
  fi
  echo "== $target"
  log="$build/$target.log"
  status=0
  (cd "$build" && "$build/fuzz/$target" "${limit[@]}" -rss_limit_mb=4096 -print_final_stats=1 "$dir") >"$log" 2>&1 ||
    status=$?
  grep -E "^(stat::number_of_executed_units|Done)|ERROR|SUMMARY|runtime error" "$log" || true
  if [ "$status" -ne 0 ]; then
    echo "$target failed; the input that did it is in $build (crash-*), the log in $log"
    exit 1
  fi
done
