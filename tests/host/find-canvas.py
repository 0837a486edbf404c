"""Finds the editor's canvas on a screenshot by the colours the design fixes.

usage: find-canvas.py SHOT.png
Prints the canvas origin "X Y" (the logo bar's top-left corner is at 12, 12 on the canvas) and checks the
canvas background right of the grid; exits 1 when either is missing.
"""
import subprocess
import sys

ORANGE = (0xFF, 0x6A, 0x1A)
BACKGROUNDS = {(0xE6, 0xE8, 0xEC): "light", (0x15, 0x17, 0x1A): "dark"}


def read_ppm(path):
    data = subprocess.run(["convert", path, "ppm:-"], check=True, capture_output=True).stdout
    fields, pos = [], 0
    while len(fields) < 4:  # magic, width, height, maximum value
        while data[pos:pos + 1].isspace():
            pos += 1
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[pos + 1:]


def main():
    width, height, pixels = read_ppm(sys.argv[1])

    def at(x, y):
        i = 3 * (y * width + x)
        return tuple(pixels[i:i + 3])

    for y in range(height - 34):
        for x in range(width - 5):
            # The logo bar: a 5 x 34 orange bar, the first one found from the top left.
            # Five pixels wide (no orange three to the left or five to the right), so an orange button
            # (SYNC, SOUNDS) is not taken for it.
            if (at(x, y) == ORANGE and at(x + 2, y + 2) == ORANGE and at(x + 2, y + 30) == ORANGE
                    and at(x - 3, y + 6) != ORANGE
                    and all(at(x + 5, y + d) != ORANGE for d in (6, 28))):
                ox, oy = x - 12, y - 12
                # Right of the grid, where the canvas keeps its background.
                look = BACKGROUNDS.get(at(ox + 1274, oy + 300)) if ox + 1274 < width else None
                if look is None:
                    print("logo bar found but no canvas background beside it", file=sys.stderr)
                    return 1
                print(ox, oy, look)
                return 0
    print("no logo bar on the screenshot", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
