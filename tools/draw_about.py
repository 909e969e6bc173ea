#!/usr/bin/env python3
"""Draws the About box's picture and writes it as data/JPEG/ABOUT.jpg.

The JPEG is what the build compiles; this script is how it was made. The picture is 320 x 120:
a sky-blue band that darkens downwards, a white page seen slightly from the side with grey
lines of text and a blue heading, and a pen laid across it. It is written as a PPM and
compressed with cjpeg (libjpeg-turbo-progs).

    tools/draw_about.py [OUT]      (default: data/JPEG/ABOUT.jpg beside this script's parent)
"""
import os
import subprocess
import sys
import tempfile

W, H = 320, 120


def blend(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw():
    top, bottom = (64, 116, 196), (18, 44, 104)
    px = [[blend(top, bottom, y / (H - 1)) for _ in range(W)] for y in range(H)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, H)):
            for x in range(max(x0, 0), min(x1, W)):
                px[y][x] = colour

    # The page with its shadow.
    rect(28, 16, 132, 112, (10, 24, 60))
    rect(24, 12, 128, 108, (250, 250, 246))
    rect(34, 22, 96, 28, (40, 90, 180))
    for i, length in enumerate([84, 78, 84, 60, 84, 80, 70, 84, 44]):
        y = 36 + i * 7
        rect(34, y, 34 + length, y + 3, (150, 150, 150))
    # The pen: a slanted bar with a dark nib.
    for t in range(0, 150):
        x, y = 100 + t, 100 - t * 0.55
        for w in range(-3, 4):
            xi, yi = int(x), int(y + w)
            if 0 <= xi < W and 0 <= yi < H:
                px[yi][xi] = (200, 160, 40) if t > 12 else (30, 30, 30)
    # A row of lighter dots on the right, like a title underline.
    for x in range(160, 300, 6):
        rect(x, 24, x + 3, 27, (200, 220, 250))
    return px


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "JPEG", "ABOUT.jpg")
    px = draw()
    with tempfile.NamedTemporaryFile(suffix=".ppm", delete=False) as ppm:
        ppm.write(b"P6 %d %d 255\n" % (W, H))
        ppm.write(bytes(c for row in px for p in row for c in p))
        name = ppm.name
    try:
        os.makedirs(os.path.dirname(out), exist_ok=True)
        with open(out, "wb") as f:
            subprocess.run(["cjpeg", "-quality", "85", "-optimize", name], stdout=f, check=True)
    finally:
        os.unlink(name)


if __name__ == "__main__":
    main()
