#!/usr/bin/env bash
# Builds Orlune Sequencer in Release, installs the VST3 and LV2 bundles for this
# user and starts the standalone app; without a display it renders the starter
# session offline instead.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh

build="$root/build-release"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "$(nproc)" \
  --target OrluneSequencer_VST3 OrluneSequencer_LV2 OrluneSequencer_Standalone orlune-render

artefacts="$build/OrluneSequencer_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/Orlune Sequencer.vst3" "$HOME/.lv2/Orlune Sequencer.lv2"
cp -r "$artefacts/VST3/Orlune Sequencer.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Orlune Sequencer.lv2" "$HOME/.lv2/"
echo "Installed: $HOME/.vst3/Orlune Sequencer.vst3"
echo "Installed: $HOME/.lv2/Orlune Sequencer.lv2"

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Starting the standalone app."
  exec "$artefacts/Standalone/Orlune Sequencer"
fi

echo "No display found: rendering the starter session offline instead."
out="$root/out"
mkdir -p "$out"
"$build/tools/orlune-render" --bars 8 --midi "$out/starter.mid" --wav "$out/starter.wav"
echo "MIDI written to $out/starter.mid"
echo "Audio written to $out/starter.wav"
