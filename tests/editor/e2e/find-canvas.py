"""Prints the screen position of the editor's canvas: the top-left corner of the orange logo bar
(canvas rectangle 12, 12, 5, 34) found in a PPM screenshot, less 12 pixels each way."""
import sys

ORANGE = (0xFF, 0x6A, 0x1A)


def read_ppm(path):
    data = open(path, "rb").read()
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum, each ended by white space
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos)
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    assert fields[0] == b"P6" and fields[3] == b"255", "a binary 8-bit PPM"
    return int(fields[1]), int(fields[2]), data[pos + 1:]


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def orange(x, y):
        i = 3 * (y * width + x)
        return all(abs(pixels[i + k] - ORANGE[k]) <= 2 for k in range(3))

    # The bar's left column is the leftmost one holding 30 orange pixels in a row.
    for x in range(width):
        for y in range(height - 30):
            if all(orange(x, y + k) for k in range(30)):
                top = y
                while top > 0 and orange(x + 2, top - 1):
                    top -= 1
                print(x - 12, top - 12)
                return 0
    print("no logo bar on the screen", file=sys.stderr)
    return 1


sys.exit(main())
