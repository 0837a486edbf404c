#!/usr/bin/env bash
# The render tool's command line, case by case: exit status, a one-line error on standard error, and
# what it leaves on disk.
#   render-cli.sh ORLUNE_RENDER
set -uo pipefail
render=$1
here=$(cd "$(dirname "$0")" && pwd)
fixtures=$(cd "$(dirname "$0")/../data/compat" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir empty
: >empty.mid
head -c 17000000 /dev/zero >huge.state
failures=0

# shellcheck source=expect-lib.sh
source "$here/expect-lib.sh"

# States are read only up to the largest size a host's project holding one could have.
expect 2 'larger than any state file' --state /dev/zero --info
expect 2 'larger than any state file' --state /dev/urandom --info
expect 2 'larger than any state file' --state huge.state --info
expect 2 'cannot read empty' --state empty --info

# Folders are never outputs, and a folder given as one stays as it was.
for option in --midi --wav --save-state; do
  expect 2 'cannot write empty: it is a folder' "$option" empty
done
[ -d empty ] && [ -z "$(ls -A empty)" ] || { echo "FAIL: the folder given as an output changed"; failures=$((failures + 1)); }
expect 2 'its folder does not exist' --wav no-such-folder/out.wav
# Nor is anything that is not a file deleted or replaced to make room for one.
mkfifo pipe
for option in --midi --wav --save-state; do
  expect 2 'cannot write pipe' "$option" pipe
done
[ -p pipe ] || { echo "FAIL: the named pipe given as an output was replaced"; failures=$((failures + 1)); }

# Nothing to write is an error; a render says what it wrote, over whatever the file held before.
expect 2 'nothing to write' --bars 2
head -c 100000 /dev/urandom >two.mid
expect 0 '^Rendered 2 bars at 124 bpm and 48000 Hz \(3.87 s, [0-9]+ notes\): MIDI .*/two.mid$' --bars 2 --midi two.mid
[ "$(head -c 4 two.mid)" = MThd ] && [ "$(wc -c <two.mid)" -lt 2000 ] ||
  { echo "FAIL: two.mid is not just the new MIDI file"; failures=$((failures + 1)); }

# Bars and block sizes are whole numbers.
for bars in 1.5 1e2 -3 0 1001 ""; do
  expect 2 '--bars must be a whole number from 1 to 1000' --bars "$bars" --midi x.mid
done
expect 2 '--block must be a whole number from 1 to 8192' --block 64.5 --midi x.mid
[ ! -e x.mid ] || { echo "FAIL: a refused render wrote x.mid"; failures=$((failures + 1)); }

# The session as names: instruments by name, the custom scale as notes from the root.
expect 0 '^track 1: note 36 channel 1 .* sound Kick Analog steps on 4$' --info
expect 0 '^track 16 mix: pan C, output Main$' --info
expect 0 '^custom scale \(from the root up\) = C D E F G A B$' --info
expect 0 '^track 14 sound: Pluck, DAMPING 50% PICK 50% BEND 50%, tune 0 st, decay 100%, level 100%$' --info

# A MIDI file's bars as the session's pattern: the file EXPORT MIDI writes comes back as its 3-bar loop.
"$render" --export-midi groove.mid || { echo "FAIL: --export-midi groove.mid"; failures=$((failures + 1)); }
expect 0 '^Imported groove.mid: 3 bars, 8 tracks at 124 bpm$' --import-midi groove.mid --save-state groove.state
expect 0 '^track 8: note 50 channel 1 length 48 speed 1/16 .* sound Tom Analog steps on 20$' --state groove.state --info
expect 0 'KEY tracks in' --import-midi groove.mid --melodic-as-key --info
# A file that holds no pattern is refused with the reason, and nothing is written.
echo "not a groove" >notes.txt
expect 2 '^orlune-render: cannot import notes.txt: it is not a MIDI file$' --import-midi notes.txt --save-state refused.state
[ ! -e refused.state ] || { echo "FAIL: a refused import wrote a state"; failures=$((failures + 1)); }
expect 2 'cannot import empty.mid: the file is empty' --import-midi empty.mid --info
expect 2 'larger than any MIDI file' --import-midi /dev/zero --info
expect 2 'melodic-as-key goes with --import-midi' --melodic-as-key --info

# A song from the command line: a chain of stored scenes, its length the render's, kept by --save-state.
gunzip -c "$fixtures/scenes.state.gz" >scenes.state
expect 0 '^chain = none$' --info
expect 0 '^conditions in the current pattern = none$' --info
expect 0 '^chain = on: 1x2 3x1! \(3 bars, staying on the last\)$' --state scenes.state --chain "1x2 3x1!" --info
expect 0 '^Rendered 3 bars at ' --state scenes.state --chain " 1x2  3x1 " --midi song.mid
expect 0 '^Rendered 5 bars at ' --state scenes.state --chain "1x2 3x1" --bars 5 --midi song.mid
expect 0 '^Rendered 1000 bars at ' --state scenes.state --chain "1x64 2x64 3x64 4x64 5x64 6x64 7x64 8x64 1x64 2x64 3x64 4x64 5x64 6x64 7x64 8x64" --midi long.mid
expect 0 'the first 1000' --state scenes.state --chain "1x64 2x64 3x64 4x64 5x64 6x64 7x64 8x64 1x64 2x64 3x64 4x64 5x64 6x64 7x64 8x64" --midi long.mid
"$render" --state scenes.state --chain "2x4 1x1" --save-state song.state >/dev/null ||
  { echo "FAIL: --chain with --save-state"; failures=$((failures + 1)); }
expect 0 '^chain = on: 2x4 1x1 \(5 bars, looping\)$' --state song.state --info
expect 2 '^orlune-render: --chain: "9x2" is not a scene \(1 to 8\) x bars \(1 to 64\), such as 2x4$' --state scenes.state --chain "1x1 9x2" --info
expect 2 '^orlune-render: --chain plays scene 1, which this session has not stored$' --chain "1x2" --info
expect 2 '^orlune-render: --chain needs entries' --chain
# FILL over bars counted from 1, both included.
expect 0 '^Rendered 4 bars' --fill 2-3 --bars 4 --midi fill.mid
for fill in 3-2 0-2 2 -2 2- a-b 1-9999999; do
  expect 2 '^orlune-render: --fill needs bars FIRST-LAST, counted from 1, such as 5-8$' --fill "$fill" --info
done
# Stems: a folder (made when missing, in a folder that exists), a file per playing track.
expect 2 'two.mid is a file: give a folder for the stems' --stems two.mid
expect 2 'cannot write stems into no-such-folder/stems: its parent folder does not exist' --stems no-such-folder/stems
expect 0 '^Stems: 6 files in .*/stems$' --bars 1 --stems stems
[ "$(ls stems | tr '\n' ,)" = "01 Kick Analog.wav,03 Clap Analog.wav,04 Hat Analog.wav,05 VA Hat.wav,07 Rim Analog.wav,09 Bass Analog.wav," ] ||
  { echo "FAIL: the stems are not one per playing track: $(ls stems | tr '\n' ' ')"; failures=$((failures + 1)); }

# The factory sessions by number, and a session written as text (its bad line named).
expect 0 '^track 1: note 36 channel 10 .* sound Kick Analog steps on 4$' --factory 1 --info
expect 2 '^orlune-render: --factory must be a whole number from 1 to [0-9]+$' --factory 999 --info
printf 'name Draft\ntrack Kick Analog note 36\nsteps x.x.\n' >draft.txt
expect 0 '^track 1: note 36 channel 1 length 4 .* steps on 2$' --session-text draft.txt --info
printf 'name Draft\ntrack Kik Analog\n' >typo.txt
expect 2 '^orlune-render: typo.txt, line 2: no instrument is named "Kik Analog"$' --session-text typo.txt --info
expect 2 'give one of --state, --session-text and --factory' --factory 1 --session-text draft.txt --info

echo "$failures failures"
[ "$failures" -eq 0 ]
