#!/usr/bin/env bash
# Plays the render tool's EXPORT MIDI file of the starter session through a General MIDI synth
# (timidity with the freepats instruments) and checks that the WAV it renders is not silent.
# Usage: export-play.sh ORLUNE_RENDER WORK_DIR
set -euo pipefail
render=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
rm -f "$work/export.mid" "$work/export.wav"

"$render" --export-midi "$work/export.mid"
/usr/bin/python3 "$here/midi_dump.py" "$work/export.mid" >"$work/export.txt"
timidity -c /etc/timidity/freepats.cfg -Ow -o "$work/export.wav" "$work/export.mid" >"$work/timidity.log" 2>&1
peak=$(/usr/bin/python3 "$here/../host/wavfile.py" "$work/export.wav")
echo "timidity's rendering of the exported file peaks at $peak"
/usr/bin/python3 -c "import sys; sys.exit(0 if 0.001 < float('$peak') <= 1.0 else 1)"
