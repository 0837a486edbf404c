"""Compares a host's recording with the render tool's output of the same passage.

    compare-audio.py HOST.wav REFERENCE.wav OFFSET

OFFSET is the reference sample where the host's recording starts. A host that follows the
plug-in's transport gives the same loudness envelope at lag zero; a plug-in that ignored the
host's position, or played nothing, gives no correlation. Prints the figures; exits 1 when the
envelopes do not match."""
import math
import struct
import sys

HOP = 64  # envelope frames of 64 samples: 1.3 ms at 48 kHz


def load(path):
    """The mono sum of a 16-bit, 24-bit or 32-bit float WAV."""
    data = open(path, 'rb').read()
    pos, fmt, frames = 12, None, b''
    while pos + 8 <= len(data):
        tag, size = data[pos:pos + 4], struct.unpack('<I', data[pos + 4:pos + 8])[0]
        body = data[pos + 8:pos + 8 + size]
        if tag == b'fmt ':
            code, channels, _, _, _, bits = struct.unpack('<HHIIHH', body[:16])
            if code == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the sub-format's code
                code = struct.unpack('<H', body[24:26])[0]
            fmt = (code, channels, bits)
        elif tag == b'data':
            frames = body
        pos += 8 + size + (size & 1)
    code, channels, bits = fmt
    if code == 3:
        values = struct.unpack('<%df' % (len(frames) // 4), frames)
    elif bits == 24:
        values = [int.from_bytes(frames[i:i + 3], 'little', signed=True) / 8388608.0
                  for i in range(0, len(frames) - 2, 3)]
    else:
        values = [v / 32768.0 for v in struct.unpack('<%dh' % (len(frames) // 2), frames)]
    return [sum(values[i:i + channels]) / channels for i in range(0, len(values) - channels + 1, channels)]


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


host = load(sys.argv[1])
offset = int(sys.argv[3])
reference = load(sys.argv[2])[offset:offset + len(host)]
n = min(len(host), len(reference))
eh, er = envelope(host[:n]), envelope(reference[:n])
at_zero = correlation(eh, er, 0)
best = max(range(-32, 33), key=lambda lag: correlation(eh, er, lag))
peak_host, peak_reference = max(map(abs, host[:n])), max(map(abs, reference[:n]))
print(f"{n} samples from reference sample {offset}: envelope correlation {at_zero:.4f} at lag 0, "
      f"best at lag {best * HOP} samples; peak {peak_host:.3f} (reference {peak_reference:.3f})")
ok = at_zero > 0.95 and abs(best) <= 1 and peak_reference > 0.01 and 0.8 < peak_host / peak_reference < 1.25
sys.exit(0 if ok else 1)
