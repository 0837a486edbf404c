"""Tells which tracks a host's recording of one of the plug-in's outputs carries, from the render tool's stems.

    outputs.py HOST.wav OFFSET STEMS_DIR TRACKS [CHANNEL]

TRACKS are the stems' numbers the recording must carry ("01", or "03,04,05"); the rest of the stems are what
it must not. OFFSET is the stems' sample where the recording starts (negative: minus the recording's sample
where the stems start); CHANNEL the first of the recording's pair of channels to read (default 0). The recording's loudness envelope must
follow the carried stems' sum at lag zero, and clearly better than the sum of all stems (which adds what the
output must not carry) does. Exits 1 otherwise."""
import glob
import os
import sys

from envelopes import correlation, envelope
from wavfile import mono, samples


HOP = 1024  # a loudness envelope of 21 ms frames: a bass's own waveform does not show in it


def stems(folder, numbers):
    return [f for f in sorted(glob.glob(os.path.join(folder, '*.wav'))) if os.path.basename(f)[:2] in numbers]


def mix(files, offset, n):
    total = [0.0] * n
    for f in files:
        for i, v in enumerate(mono(f)[offset:offset + n]):
            total[i] += v
    return total


channel = int(sys.argv[5]) if len(sys.argv) > 5 else 0
channels, values = samples(sys.argv[1])
host = [(values[i] + values[i + 1]) / 2 for i in range(channel, len(values) - 1, channels)]
offset = int(sys.argv[2])
if offset < 0:
    host, offset = host[-offset:], 0
folder, carried = sys.argv[3], sys.argv[4].split(',')
everything = [os.path.basename(f)[:2] for f in glob.glob(os.path.join(folder, '*.wav'))]
rest = [k for k in everything if k not in carried]
n = len(host)
eh = envelope(host, HOP)
ec = envelope(mix(stems(folder, carried), offset, n), HOP)
want = correlation(eh, ec, 0)
best = max(range(-2, 3), key=lambda lag: correlation(eh, ec, lag))
alone = correlation(eh, envelope(mix(stems(folder, everything), offset, n), HOP), 0) if rest else 0.0
peak = max(map(abs, host))
print(f"tracks {','.join(carried)}: envelope correlation {want:.4f} at lag 0, best at lag {best * HOP} samples; "
      f"with tracks {','.join(rest) or 'none'} added {alone:.4f}; peak {peak:.3f}")
sys.exit(0 if want > 0.95 and best == 0 and want > alone + 0.1 and peak > 0.01 else 1)
