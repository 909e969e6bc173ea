#!/usr/bin/env python3
"""Draws the update reminder's logo and writes it as data/JPEG/REMINDERLOGO.jpg.

The JPEG is what the build compiles; this script is how it was made. The picture is 260 x 60,
laid on its side by the dialog that shows it (a column 60 wide and 260 high): the About box's
blue band, a white page with grey lines of text, a circular arrow for the renewal and a row of
lighter dots. It is written as a PPM and compressed with cjpeg (libjpeg-turbo-progs).

    tools/draw_reminder_logo.py [OUT]   (default: data/JPEG/REMINDERLOGO.jpg)
"""
import math
import os
import subprocess
import sys
import tempfile

W, H = 260, 60


def blend(a, b, t):
    return tuple(int(round(x + (y - x) * t)) for x, y in zip(a, b))


def draw():
    left, right = (64, 116, 196), (18, 44, 104)
    px = [[blend(left, right, x / (W - 1)) for x in range(W)] for _ in range(H)]

    def rect(x0, y0, x1, y1, colour):
        for y in range(max(y0, 0), min(y1, H)):
            for x in range(max(x0, 0), min(x1, W)):
                px[y][x] = colour

    # The page with its shadow.
    rect(15, 11, 53, 55, (10, 24, 60))
    rect(12, 8, 50, 52, (250, 250, 246))
    rect(17, 13, 38, 16, (40, 90, 180))
    for i, length in enumerate([28, 24, 28, 18, 28, 22]):
        y = 20 + i * 5
        rect(17, y, 17 + length, y + 2, (150, 150, 150))
    # The circular arrow: three quarters of a ring and its head.
    cx, cy, r = 88, 30, 17
    for y in range(H):
        for x in range(W):
            d = math.hypot(x - cx, y - cy)
            angle = math.degrees(math.atan2(cy - y, x - cx)) % 360
            if r - 3 <= d <= r + 3 and not 60 < angle < 120:
                px[y][x] = (250, 200, 60)
    for t in range(9):
        rect(cx + 6 - t, cy - r - 9 + t, cx + 7 + t, cy - r - 8 + t, (250, 200, 60))
    # A row of lighter dots, like a title underline.
    for x in range(124, 248, 8):
        rect(x, 28, x + 4, 32, (200, 220, 250))
    return px


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "JPEG", "REMINDERLOGO.jpg")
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
