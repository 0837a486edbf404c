"""Loudness envelopes of recordings and their correlation, for comparing a host's recording with a render."""
import math

HOP = 64  # envelope frames of 64 samples: 1.3 ms at 48 kHz


def envelope(x, hop=HOP):
    return [math.sqrt(sum(v * v for v in x[i:i + hop]) / hop) for i in range(0, len(x) - hop + 1, hop)]


def correlation(a, b, lag):
    a = a[max(0, lag):len(a) + min(0, lag)]
    b = b[max(0, -lag):len(b) + min(0, -lag)]
    n = min(len(a), len(b))
    a, b = a[:n], b[:n]
    ma, mb = sum(a) / n, sum(b) / n
    num = sum((p - ma) * (q - mb) for p, q in zip(a, b))
    den = math.sqrt(sum((p - ma) ** 2 for p in a) * sum((q - mb) ** 2 for q in b))
    return num / den if den > 0 else 0.0
