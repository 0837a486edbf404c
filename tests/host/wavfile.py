"""Reads the WAV files the host chain records: 16-bit or 24-bit PCM, or 32-bit float.

    wavfile.py FILE    prints the file's peak level (the largest magnitude of any sample)"""
import struct
import sys


def samples(path):
    """The channel count and the interleaved samples as floats."""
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
    return channels, values


def mono(path):
    """The mono sum of the file's channels."""
    channels, values = samples(path)
    return [sum(values[i:i + channels]) / channels for i in range(0, len(values) - channels + 1, channels)]


if __name__ == '__main__':
    print(max(map(abs, samples(sys.argv[1])[1]), default=0.0))
