#!/usr/bin/env python3
"""Draws the two-sided printing pictures into data/BITMAP as 24-bit DIBs (bitmap resources
without a file header).

Bases (DPLXMAIN1: a printer with its input tray; DPLXMAIN2: the same with its output tray)
are drawn on a flat grey. Overlays are drawn on magenta, the colour of their bottom-right
pixel, which the program treats as transparent. Run again after editing:
    python3 tools/draw_duplex_art.py
"""
import os
import struct

GREY = (212, 208, 200)
MAGENTA = (255, 0, 255)
BLACK = (0, 0, 0)
WHITE = (255, 255, 255)
DARK = (64, 64, 64)
BLUE = (0, 0, 160)
RED = (192, 0, 0)
GREEN = (0, 128, 0)


class Pic:
    def __init__(self, w, h, bg):
        self.w, self.h = w, h
        self.px = [[bg] * w for _ in range(h)]

    def put(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def fill(self, x0, y0, x1, y1, c):
        for y in range(y0, y1):
            for x in range(x0, x1):
                self.put(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1):
            self.put(x, y0, c)
            self.put(x, y1 - 1, c)
        for y in range(y0, y1):
            self.put(x0, y, c)
            self.put(x1 - 1, y, c)

    def line(self, x0, y0, x1, y1, c):
        n = max(abs(x1 - x0), abs(y1 - y0), 1)
        for i in range(n + 1):
            self.put(x0 + (x1 - x0) * i // n, y0 + (y1 - y0) * i // n, c)

    def sheet(self, x0, y0, x1, y1, printed, c=BLUE):
        self.fill(x0, y0, x1, y1, WHITE)
        self.frame(x0, y0, x1, y1, BLACK)
        if printed:
            for y in range(y0 + 3, y1 - 2, 3):
                self.line(x0 + 3, y, x1 - 4, y, c)

    def arrow_down(self, x, y0, y1, c):
        for d in (-1, 0, 1):
            self.line(x + d, y0, x + d, y1 - 4, c)
        for i in range(5):
            self.line(x - 4 + i, y1 - 5 + i, x + 4 - i, y1 - 5 + i, c)

    def arrow_left(self, x0, x1, y, c):
        for d in (-1, 0, 1):
            self.line(x0 + 4, y + d, x1, y + d, c)
        for i in range(5):
            self.line(x0 + i, y - i, x0 + i, y + i, c)

    def dib(self):
        row = (self.w * 3 + 3) & ~3
        out = bytearray(struct.pack('<IiiHHIIiiII', 40, self.w, self.h, 1, 24, 0, row * self.h,
                                    3780, 3780, 0, 0))
        for y in range(self.h - 1, -1, -1):
            line = bytearray()
            for (r, g, b) in self.px[y]:
                line += bytes((b, g, r))
            out += line + bytes(row - len(line))
        return bytes(out)


def printer(p, output_tray):
    # Input tray at the top left, the body below it, the paper path as a dark slot.
    p.fill(14, 8, 58, 22, WHITE)
    p.frame(14, 8, 58, 22, DARK)
    p.fill(8, 22, 112, 62, (160, 160, 160))
    p.frame(8, 22, 112, 62, BLACK)
    p.fill(20, 30, 100, 34, DARK)
    p.fill(96, 50, 106, 54, GREEN)
    if output_tray:
        p.fill(60, 62, 116, 70, WHITE)
        p.frame(60, 62, 116, 70, DARK)


def main():
    pics = {}
    base1 = Pic(120, 80, GREY)
    printer(base1, False)
    pics['DPLXMAIN1'] = base1
    base2 = Pic(120, 80, GREY)
    printer(base2, True)
    pics['DPLXMAIN2'] = base2

    # DPLX1: the side facing up gets printed; DPLX2: the side facing down.
    d1 = Pic(48, 26, MAGENTA)
    d1.sheet(4, 4, 40, 16, True)
    d1.arrow_down(44, 0, 16, RED)
    pics['DPLX1'] = d1
    d2 = Pic(48, 26, MAGENTA)
    d2.sheet(4, 2, 40, 12, False)
    d2.fill(4, 12, 40, 15, BLUE)
    d2.arrow_down(44, 10, 26, RED)
    pics['DPLX2'] = d2
    # DPLX3 / DPLX4: the printed stack goes back with its blank side up / down.
    d3 = Pic(40, 30, MAGENTA)
    d3.sheet(2, 8, 30, 14, False)
    d3.fill(2, 14, 30, 17, BLUE)
    d3.frame(2, 8, 30, 17, BLACK)
    pics['DPLX3'] = d3
    d4 = Pic(40, 30, MAGENTA)
    d4.fill(2, 8, 30, 11, BLUE)
    d4.sheet(2, 11, 30, 17, False)
    d4.frame(2, 8, 30, 17, BLACK)
    pics['DPLX4'] = d4
    # DPLX5: an arrow into the input tray.
    d5 = Pic(24, 60, MAGENTA)
    d5.arrow_down(12, 0, 30, RED)
    d5.arrow_left(0, 20, 40, RED)
    pics['DPLX5'] = d5
    # DPLX6: printed lines on the delivered sheet; DPLX7: the delivered sheet.
    d6 = Pic(60, 30, MAGENTA)
    for y in (20, 23):
        d6.line(22, y, 54, y, BLUE)
    pics['DPLX6'] = d6
    d7 = Pic(60, 30, MAGENTA)
    d7.sheet(18, 16, 58, 27, False)
    d7.arrow_left(2, 16, 21, RED)
    pics['DPLX7'] = d7

    # BINDING1: a book bound along its left edge; BINDING2: a tablet bound along its top.
    b1 = Pic(120, 80, GREY)
    b1.sheet(20, 10, 58, 70, True)
    b1.sheet(60, 10, 98, 70, True)
    b1.fill(57, 8, 61, 72, DARK)
    pics['BINDING1'] = b1
    b2 = Pic(120, 80, GREY)
    b2.sheet(30, 6, 90, 38, True)
    b2.sheet(30, 42, 90, 74, True)
    b2.fill(28, 38, 92, 42, DARK)
    pics['BINDING2'] = b2

    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'data', 'BITMAP')
    os.makedirs(folder, exist_ok=True)
    for name, pic in pics.items():
        with open(os.path.join(folder, name + '.bmp'), 'wb') as f:
            f.write(pic.dib())


if __name__ == '__main__':
    main()
