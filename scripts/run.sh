#!/usr/bin/env bash
# Builds Orlune Sequencer in Release, installs the VST3 and LV2 bundles and the render tool for this
# user and starts the standalone app; when no X display answers it renders the starter session
# offline instead. JOBS sets the build's parallel jobs (default: all cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

bash scripts/deps.sh x11-utils

build="$root/build-release"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DORLUNE_TESTS=OFF >/dev/null
cmake --build "$build" --parallel "${JOBS:-$(nproc)}" \
  --target OrluneSequencer_VST3 OrluneSequencer_LV2 OrluneSequencer_Standalone orlune-render

artefacts="$build/OrluneSequencer_artefacts/Release"
mkdir -p "$HOME/.vst3" "$HOME/.lv2" "$HOME/.local/bin"
rm -rf "$HOME/.vst3/Orlune Sequencer.vst3" "$HOME/.lv2/Orlune Sequencer.lv2"
cp -r "$artefacts/VST3/Orlune Sequencer.vst3" "$HOME/.vst3/"
cp -r "$artefacts/LV2/Orlune Sequencer.lv2" "$HOME/.lv2/"
cp "$build/tools/orlune-render" "$HOME/.local/bin/"
echo "Installed: $HOME/.vst3/Orlune Sequencer.vst3"
echo "Installed: $HOME/.lv2/Orlune Sequencer.lv2"
echo "Installed: $HOME/.local/bin/orlune-render"

# The standalone app draws through X11 (XWayland under Wayland): start it only when the X display
# answers, since JUCE crashes on one it cannot open.
if [ -n "${DISPLAY:-}" ] && timeout 10 xdpyinfo >/dev/null 2>&1; then
  echo "Starting the standalone app."
  exec "$artefacts/Standalone/Orlune Sequencer"
fi

if [ -n "${DISPLAY:-}" ]; then
  echo "The display $DISPLAY does not answer: rendering the starter session offline instead."
elif [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "Only a Wayland display and no X display (the app needs X11 or XWayland): rendering the starter session offline instead."
else
  echo "No display found: rendering the starter session offline instead."
fi
out="$root/out"
mkdir -p "$out"
"$build/tools/orlune-render" --bars 8 --midi "$out/starter.mid" --wav "$out/starter.wav"
