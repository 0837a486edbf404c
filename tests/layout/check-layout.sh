#!/usr/bin/env bash
# Source rules a compiler does not check: the formatting, and the direction of dependencies
# (editor -> plugin -> sound -> wavetables; sound/ and wavetables/ use only juce_core,
# juce_audio_basics and juce_dsp; nothing below editor/ includes an editor header).
set -uo pipefail
cd "$1"
status=0

if ! git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror 2>"${TMPDIR:-/tmp}/format.$$"; then
  head -n 20 "${TMPDIR:-/tmp}/format.$$"
  echo "FAIL: files differ from .clang-format"
  status=1
fi
rm -f "${TMPDIR:-/tmp}/format.$$"

bad=$(git grep -n -E '#include [<"](juce_(gui|graphics|events|data_structures|audio_processors|audio_utils|audio_devices|audio_formats|audio_plugin_client)|plugin/|editor/)' -- sound wavetables)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "FAIL: sound/ and wavetables/ may include only juce_core, juce_audio_basics, juce_dsp and each other"
  status=1
fi
bad=$(git grep -n -E '#include "editor/' -- plugin sound wavetables | grep -v 'plugin/SeqProcessor.cpp')
if [ -n "$bad" ]; then
  echo "$bad"
  echo "FAIL: only the processor's createEditor may reach into editor/"
  status=1
fi
bad=$(git grep -n -E '#include "(plugin|editor)/' -- wavetables; git grep -n -E '#include "sound/' -- wavetables)
if [ -n "$bad" ]; then
  echo "$bad"
  echo "FAIL: wavetables/ depends on nothing of the project"
  status=1
fi
bad=$(git grep -n -E '#include "editor/(Root|SeqEditor)\.h"' -- 'editor/Widgets*' 'editor/Theme*' 'editor/Snapshot*' 'editor/HostParam*')
if [ -n "$bad" ]; then
  echo "$bad"
  echo "FAIL: the widget kit, the theme and the snapshot know nothing of the canvas or the editor window"
  status=1
fi
[ "$status" -eq 0 ] && echo "layout and formatting ok"
exit "$status"
