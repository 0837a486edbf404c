"""Compares a host's recording with the render tool's output of the same passage.

    compare-audio.py HOST.wav REFERENCE.wav OFFSET

OFFSET is the reference sample where the host's recording starts. A host that follows the
plug-in's transport gives the same loudness envelope at lag zero; a plug-in that ignored the
host's position, or played nothing, gives no correlation. Prints the figures; exits 1 when the
envelopes do not match."""
import sys

from envelopes import HOP, correlation, envelope
from wavfile import mono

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
