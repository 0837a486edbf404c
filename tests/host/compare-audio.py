"""Compares a host's recording with the render tool's output of the same passage.

    compare-audio.py HOST.wav REFERENCE.wav OFFSET

OFFSET is the reference sample where the host's recording starts. A host that follows the
plug-in's transport gives the same loudness envelope at lag zero; a plug-in that ignored the
host's position, or played nothing, gives no correlation. Prints the figures; exits 1 when the
envelopes do not match."""
import math
import sys

from wavfile import mono

HOP = 64  # envelope frames of 64 samples: 1.3 ms at 48 kHz


def envelope(x):
    return [math.sqrt(sum(v * v for v in x[i:i + HOP]) / HOP) for i in range(0, len(x) - HOP + 1, HOP)]


def correlation(a, b, lag):
    a = a[max(0, lag):len(a) + min(0, lag)]
    b = b[max(0, -lag):len(b) + min(0, -lag)]
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((p - ma) * (q - mb) for p, q in zip(a, b))
    den = math.sqrt(sum((p - ma) ** 2 for p in a) * sum((q - mb) ** 2 for q in b))
    return num / den if den > 0 else 0.0


host = mono(sys.argv[1])
offset = int(sys.argv[3])
reference = mono(sys.argv[2])[offset:offset + len(host)]
n = min(len(host), len(reference))
eh, er = envelope(host[:n]), envelope(reference[:n])
at_zero = correlation(eh, er, 0)
best = max(range(-32, 33), key=lambda lag: correlation(eh, er, lag))
peak_host, peak_reference = max(map(abs, host[:n])), max(map(abs, reference[:n]))
print(f"{n} samples from reference sample {offset}: envelope correlation {at_zero:.4f} at lag 0, "
      f"best at lag {best * HOP} samples; peak {peak_host:.3f} (reference {peak_reference:.3f})")
ok = at_zero > 0.95 and abs(best) <= 1 and peak_reference > 0.01 and 0.8 < peak_host / peak_reference < 1.25
sys.exit(0 if ok else 1)
