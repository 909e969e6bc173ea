#!/usr/bin/env python3
"""Draws the program's 49 cursors and writes their texts to data/cursors/<Name>.cursor.

The texts are what the build compiles; this script is how they were made. Each cursor is a
32 x 32 picture composed from a few shapes (arrows, carets, tools, hands, marks), black or
outlined in black, and finally given a one-pixel white halo wherever a black pixel meets the
transparent background, so every cursor shows on light and dark screens alike.

    tools/draw_cursors.py [OUTDIR]      (default: data/cursors beside this script's parent)
    tools/draw_cursors.py --show NAME   prints one picture
"""
import math
import os
import sys

SIZE = 32


class Pic:
    def __init__(self):
        self.px = [['.'] * SIZE for _ in range(SIZE)]

    def put(self, x, y, ch):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            self.px[y][x] = ch

    def get(self, x, y):
        return self.px[y][x] if 0 <= x < SIZE and 0 <= y < SIZE else '.'

    def sprite(self, rows, x0, y0, mirror=False):
        """Copies a literal picture; its "." pixels leave what is below."""
        width = max(len(r) for r in rows)
        for y, row in enumerate(rows):
            row = row.ljust(width, '.')
            if mirror:
                row = row[::-1]
            for x, ch in enumerate(row):
                if ch != '.':
                    self.put(x0 + x, y0 + y, ch)

    def fill(self, inside, ch='#'):
        """Sets every pixel whose centre lies inside."""
        for y in range(SIZE):
            for x in range(SIZE):
                if inside(x + 0.5, y + 0.5):
                    self.put(x, y, ch)

    def outlined(self, inside):
        """A white shape with a one-pixel black border (pixels of the shape next to one outside)."""
        m = [[inside(x + 0.5, y + 0.5) for x in range(SIZE)] for y in range(SIZE)]

        def at(x, y):
            return 0 <= x < SIZE and 0 <= y < SIZE and m[y][x]

        for y in range(SIZE):
            for x in range(SIZE):
                if m[y][x]:
                    edge = not (at(x - 1, y) and at(x + 1, y) and at(x, y - 1) and at(x, y + 1))
                    self.put(x, y, '#' if edge else 'o')

    def clear(self, inside):
        self.fill(inside, '.')

    def halo(self):
        """White on every transparent pixel that touches a black one (eight neighbours)."""
        marks = []
        for y in range(SIZE):
            for x in range(SIZE):
                if self.px[y][x] != '.':
                    continue
                if any(self.get(x + dx, y + dy) == '#' for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                    marks.append((x, y))
        for x, y in marks:
            self.px[y][x] = 'o'

    def text(self):
        return [''.join(r) for r in self.px]


# ---- Shapes: predicates on a point ----------------------------------------------------------

def capsule(ax, ay, bx, by, r):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        length2 = dx * dx + dy * dy
        t = 0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) <= r
    return inside


def disk(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) <= r


def rect(x0, y0, x1, y1):
    """Pixels x0..x1, y0..y1 inclusive."""
    return lambda x, y: x0 <= x < x1 + 1 and y0 <= y < y1 + 1


def rounded(x0, y0, x1, y1, cut):
    """A rectangle (inclusive pixels) with its corners cut diagonally by `cut` pixels."""
    def inside(x, y):
        if not (x0 <= x < x1 + 1 and y0 <= y < y1 + 1):
            return False
        dx = min(x - x0, x1 + 1 - x)
        dy = min(y - y0, y1 + 1 - y)
        return dx + dy > cut
    return inside


def union(*shapes):
    return lambda x, y: any(s(x, y) for s in shapes)


# ---- Pixel-exact marks ------------------------------------------------------------------------

def triangle(p, tipx, tipy, direction, k, ch='#'):
    """A solid triangle k + 1 rows deep with its tip pixel at (tipx, tipy), pointing up, down,
    left or right (base 2k + 1 wide), or to a corner "ul", "ur", "dl", "dr" (legs k + 1)."""
    for i in range(k + 1):
        for j in range(-i, i + 1) if len(direction) == 1 else range(0, k + 1 - i):
            if direction == 'u':
                p.put(tipx + j, tipy + i, ch)
            elif direction == 'd':
                p.put(tipx + j, tipy - i, ch)
            elif direction == 'l':
                p.put(tipx + i, tipy + j, ch)
            elif direction == 'r':
                p.put(tipx - i, tipy + j, ch)
            else:
                sx = 1 if direction[1] == 'l' else -1
                sy = 1 if direction[0] == 'u' else -1
                p.put(tipx + sx * j, tipy + sy * i, ch)


def hline(p, x0, x1, y, ch='#'):
    for x in range(x0, x1 + 1):
        p.put(x, y, ch)


def vline(p, x, y0, y1, ch='#'):
    for y in range(y0, y1 + 1):
        p.put(x, y, ch)


def box(p, x0, y0, x1, y1, dashed=False):
    """A black frame around a white inside; dashed: every other frame pixel black."""
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            frame = x in (x0, x1) or y in (y0, y1)
            p.put(x, y, ('#' if not dashed or (x + y) % 2 == 0 else 'o') if frame else 'o')


# ---- The building blocks --------------------------------------------------------------------

ARROW = [
    "#",
    "##",
    "###",
    "####",
    "#####",
    "######",
    "#######",
    "########",
    "#########",
    "##########",
    "###########",
    "######",
    "###.###",
    "##..###",
    "#....###",
    ".....###",
    "......###",
    "......###",
    ".......#",
]


def arrow(p, x=1, y=1, mirror=False):
    """The pointer arrow, its tip at (x, y) (mirrored: the tip at its top right)."""
    p.sprite(ARROW, x - (10 if mirror else 0), y, mirror)


def ibeam(p, cx=15, cy=15, slant=False):
    """The text caret pointer, 17 rows centred on (cx, cy); slanted for italic text."""
    def shift(row):  # italic: one pixel right for every four rows up
        return (16 - row) // 4 - 2 if slant else 0
    top, bottom = cy - 8, cy + 8
    for row in range(17):
        y = top + row
        s = shift(row)
        if y in (top, bottom):
            hline(p, cx - 3 + s, cx - 1 + s, y)
            hline(p, cx + 1 + s, cx + 3 + s, y)
        else:
            p.put(cx + s, y, '#')
    # The caret's middle bar.
    hline(p, cx - 1 + shift(8), cx + 1 + shift(8), cy)


BRUSH = [
    "...#....",
    "...##...",
    "...##...",
    "...##...",
    "...##...",
    "..####..",
    ".#oooo#.",
    ".#oooo#.",
    ".######.",
    ".######.",
    ".######.",
    ".#.##.#.",
]

MARKER = [
    ".......##",
    "......#o#",
    ".....#oo#",
    "....#oo#.",
    "...#oo#..",
    "..#oo#...",
    ".####....",
    ".###.....",
    "##.......",
    "#........",
]

FONT_A = [
    "...#...",
    "..###..",
    "..#.#..",
    ".##.##.",
    ".#####.",
    "##...##",
    "##...##",
    ".......",
    "#######",
    "#######",
]

TOOLS = {"FBr": BRUSH, "Hlt": MARKER, "FntClr": FONT_A}


def tool(p, kind, x, y):
    p.sprite(TOOLS[kind], x, y)


def cell_arrow(p, tipx=16, tipy=4):
    """The table cell selector: a short black arrow pointing up to the right."""
    triangle(p, tipx, tipy, "ur", 6)
    p.fill(capsule(tipx - 2.0, tipy + 3.0, tipx - 8.5, tipy + 9.5, 1.3))


def column_arrow(p, tipx=15, tipy=14):
    """The table column selector: a short black arrow pointing down."""
    triangle(p, tipx, tipy, 'd', 4)
    p.fill(rect(tipx - 1, tipy - 10, tipx + 1, tipy - 4))


def hand(p, curled):
    """The open hand (Easy Hand) or, curled, the closed one (panning with the button held)."""
    fingers = []
    tops = [8, 5, 6, 9] if not curled else [13, 12, 12, 13]
    for i, top in enumerate(tops):
        x = 11 + 5 * i
        fingers.append(capsule(x, top, x, 19, 2))
    palm = rounded(8, 15, 29, 29, 3)
    thumb = capsule(4.5, 14.5, 10, 22, 2) if not curled else capsule(7.5, 19.5, 13, 22, 2)
    p.outlined(union(palm, thumb, *fingers))
    if not curled:
        # The lines between the fingers, down to the palm.
        for i in range(3):
            vline(p, 13 + 5 * i, 15, 17)
    else:
        for i in range(3):
            vline(p, 13 + 5 * i, 14, 17, '#')


def finger(p):
    """The pointing hand over a link: the index finger up, the others curled."""
    index = capsule(11, 3, 11, 19, 2)
    others = [capsule(11 + 5 * i, 13, 11 + 5 * i, 19, 2) for i in range(1, 4)]
    palm = rounded(8, 15, 29, 29, 3)
    thumb = capsule(4.5, 17.5, 10, 23, 2)
    p.outlined(union(palm, thumb, index, *others))
    for i in range(3):
        vline(p, 13 + 5 * i, 14, 17)


def magnifier(p):
    p.fill(capsule(17.5, 17.5, 27.5, 27.5, 2.6))
    p.outlined(disk(11.5, 11.5, 9.0))
    p.fill(lambda x, y: 6.0 <= math.hypot(x - 11.5, y - 11.5) <= 9.0)


def pipette(p):
    """The format picker: a pipette, its point (the hot spot) at the bottom left."""
    p.fill(capsule(2.5, 29.5, 6.5, 25.5, 0.8))
    p.outlined(capsule(6.5, 25.5, 16.5, 15.5, 2.4))
    p.fill(capsule(15.5, 12.5, 19.5, 16.5, 1.0))
    p.fill(capsule(19.5, 12.5, 25.5, 6.5, 3.3))


def wheel(p, vertical, horizontal):
    """Middle-button panning: a dot at (15, 15) with arrows toward the motion; (1, 1) all four."""
    p.fill(disk(15.5, 15.5, 2.6))
    if vertical == 1 and horizontal == 1:
        for d, (x, y) in zip("udlr", [(15, 3), (15, 27), (3, 15), (27, 15)]):
            triangle(p, x, y, d, 5)
        return
    if vertical == 1 or horizontal == 1:
        d = {(0, 1): 'u', (2, 1): 'd', (1, 0): 'l', (1, 2): 'r'}[(vertical, horizontal)]
        x, y = {'u': (15, 2), 'd': (15, 28), 'l': (2, 15), 'r': (28, 15)}[d]
        triangle(p, x, y, d, 7)
        return
    d = ('u' if vertical == 0 else 'd') + ('l' if horizontal == 0 else 'r')
    x = 3 if horizontal == 0 else 27
    y = 3 if vertical == 0 else 27
    triangle(p, x, y, d, 9)


def wheel_origin(p):
    """The resting panning mark drawn at the pan origin: a ring, four small arrows, the dot."""
    p.fill(lambda x, y: 12.2 <= math.hypot(x - 15.5, y - 15.5) <= 13.6)
    p.fill(disk(15.5, 15.5, 1.6))
    for d, (x, y) in zip("udlr", [(15, 5), (15, 25), (5, 15), (25, 15)]):
        triangle(p, x, y, d, 3)


def double_arrow(p, horizontal, cx=15, cy=15, half=13, k=5):
    if horizontal:
        p.fill(rect(cx - half + 2, cy - 1, cx + half - 2, cy + 1))
        triangle(p, cx - half, cy, 'l', k)
        triangle(p, cx + half, cy, 'r', k)
    else:
        p.fill(rect(cx - 1, cy - half + 2, cx + 1, cy + half - 2))
        triangle(p, cx, cy - half, 'u', k)
        triangle(p, cx, cy + half, 'd', k)


def split(p, horizontal_bar):
    """A split bar (two lines) with an arrow out of each side: HSplit a horizontal bar with
    arrows up and down, VSplit a vertical bar with arrows left and right."""
    if horizontal_bar:
        for y in (13, 17):
            hline(p, 5, 25, y)
        p.fill(rect(14, 6, 16, 11))
        p.fill(rect(14, 19, 16, 24))
        triangle(p, 15, 2, 'u', 5)
        triangle(p, 15, 28, 'd', 5)
    else:
        for x in (13, 17):
            vline(p, x, 5, 25)
        p.fill(rect(6, 14, 11, 16))
        p.fill(rect(19, 14, 24, 16))
        triangle(p, 2, 15, 'l', 5)
        triangle(p, 28, 15, 'r', 5)


def move_table(p):
    box(p, 3, 3, 27, 27)
    hline(p, 9, 21, 15)
    vline(p, 15, 9, 21)
    for d, (x, y) in zip("udlr", [(15, 6), (15, 24), (6, 15), (24, 15)]):
        triangle(p, x, y, d, 3)


def white_space(p, show):
    """The page gap: two triangles pointing at the page edge (hide) or away from it (show)."""
    hline(p, 6, 24, 15)
    if show:
        triangle(p, 15, 3, 'u', 6)
        triangle(p, 15, 27, 'd', 6)
    else:
        triangle(p, 15, 13, 'd', 6)
        triangle(p, 15, 17, 'u', 6)


# ---- The cursors ----------------------------------------------------------------------------

def make_arrow_with(extra):
    """The arrow with a mark below its right wing."""
    def draw(p):
        arrow(p)
        extra(p)
    return draw


def drag_box(p):
    box(p, 8, 21, 18, 28, dashed=True)


def plus_box(p):
    box(p, 20, 21, 28, 29)
    hline(p, 22, 26, 25)
    vline(p, 24, 23, 27)


def cross(p):
    for i in range(7):
        for w in (0, 1):
            p.put(14 + i + w, 20 + i, '#')
            p.put(20 - i + w, 20 + i, '#')


def bullet(p):
    p.fill(disk(19.5, 24.5, 3.4))


def note(p):
    box(p, 15, 19, 24, 29)
    # A superscript-like "1" on the note.
    vline(p, 20, 21, 27)
    p.put(19, 22, '#')
    hline(p, 18, 22, 27)


CURSORS = []  # (name, hot spot, comment, draw)


def cursor(name, hot, comment):
    def register(draw):
        CURSORS.append((name, hot, comment, draw))
        return draw
    return register


def tool_variants(base, hot, comment, draw, at):
    """The Format Brush, Highlight and Font color variants of a pointer: the tool drawn at `at`."""
    for kind, what in (("FBr", "a format brush"), ("Hlt", "a highlighter"), ("FntClr", "a letter A over a colour bar")):
        def composed(p, kind=kind):
            draw(p)
            tool(p, kind, *at)
        CURSORS.append((kind + base, hot, comment + " with " + what, composed))


cursor("DragText", (1, 1), "an arrow with a small text box: dragging text moves it")(make_arrow_with(drag_box))
cursor("NormCar", (15, 15), "the text caret pointer")(lambda p: ibeam(p))
cursor("ItCar", (15, 15), "the text caret pointer over italic text, slanted")(lambda p: ibeam(p, slant=True))
cursor("SelLine", (29, 1), "the selection-margin arrow, pointing up to the right")(lambda p: arrow(p, 29, 1, mirror=True))
cursor("DupText", (1, 1), "an arrow with a small text box and a plus: dragging text copies it")(
    make_arrow_with(lambda p: (drag_box(p), plus_box(p))))


# The cursor table's order of indexes 8 to 56.
ORDER = [
    "DragText", "NormCar", "ItCar", "SelLine", "DupText", "FBrNormCar", "FBrItCar", "FBrNormArr",
    "FBrSelLine", "Hand", "Fist", "MagnGlass", "Finger", "HltNormCar", "HltItCar", "HltNormArr",
    "HltSelLine", "FntClrNormCar", "FntClrItCar", "FntClrNormArr", "FntClrSelLine", "FmtPick",
    "WhlScl00", "WhlScl01", "WhlScl02", "WhlScl10", "WhlScl11", "WhlScl12", "WhlScl20", "WhlScl21",
    "WhlScl22", "WhlScl11Stat", "DragRmv", "ShiftHor", "SelBul", "Footnote", "HideWhiteSpace",
    "ShowWhiteSpace", "SelectTableCell", "FBrSelCell", "HltSelCell", "FntClrSelCell", "SelectTableCol",
    "FBrSelCol", "HltSelCol", "FntClrSelCol", "HSplit", "VSplit", "MoveTable",
]

tool_variants("NormCar", (15, 15), "the text caret pointer", lambda p: ibeam(p), (20, 18))
tool_variants("ItCar", (15, 15), "the italic text caret pointer", lambda p: ibeam(p, slant=True), (20, 18))
tool_variants("NormArr", (1, 1), "the arrow", lambda p: arrow(p), (15, 18))
tool_variants("SelLine", (29, 1), "the selection-margin arrow", lambda p: arrow(p, 29, 1, mirror=True), (6, 18))
tool_variants("SelCell", (16, 4), "the table cell selector", cell_arrow, (18, 16))
tool_variants("SelCol", (15, 14), "the table column selector", column_arrow, (19, 16))

cursor("Hand", (16, 16), "an open hand: Easy Hand")(lambda p: hand(p, False))
cursor("Fist", (16, 18), "a closed hand: Easy Hand while dragging the page")(lambda p: hand(p, True))
cursor("MagnGlass", (11, 11), "a magnifying glass: zoom")(magnifier)
cursor("Finger", (11, 1), "a pointing hand: following a link")(finger)
cursor("FmtPick", (2, 29), "a pipette: picking a format from the document")(pipette)
for v in range(3):
    for h in range(3):
        where = {0: "up", 1: "", 2: "down"}[v] + ("-" if v != 1 and h != 1 else "") + {0: "left", 1: "", 2: "right"}[h]
        cursor("WhlScl%d%d" % (v, h), (15, 15),
               "middle-button panning, " + ("no motion (arrows all ways)" if v == 1 and h == 1 else "moving " + where))(
            lambda p, v=v, h=h: wheel(p, v, h))
cursor("WhlScl11Stat", (15, 15), "the mark left at the middle-button panning origin")(wheel_origin)
cursor("DragRmv", (1, 1), "an arrow with a cross: releasing removes the dragged command")(make_arrow_with(cross))
cursor("ShiftHor", (15, 15), "a horizontal double arrow")(lambda p: double_arrow(p, True))
cursor("SelBul", (1, 1), "an arrow with a bullet: selecting a list's bullets")(make_arrow_with(bullet))
cursor("Footnote", (1, 1), "an arrow with a note: on a note reference or a note's mark")(make_arrow_with(note))
cursor("HideWhiteSpace", (15, 15), "two triangles pointing at the page edge: hide the space between pages")(
    lambda p: white_space(p, False))
cursor("ShowWhiteSpace", (15, 15), "two triangles pointing apart: show the space between pages")(
    lambda p: white_space(p, True))
cursor("SelectTableCell", (16, 4), "a short black arrow pointing up to the right: selecting a table cell")(cell_arrow)
cursor("SelectTableCol", (15, 14), "a short black arrow pointing down: selecting a table column")(column_arrow)
cursor("HSplit", (15, 15), "a horizontal split bar with arrows up and down: a row's height")(lambda p: split(p, True))
cursor("VSplit", (15, 15), "a vertical split bar with arrows left and right: a column's width")(lambda p: split(p, False))
cursor("MoveTable", (15, 15), "a four-way arrow in a box: moving a table")(move_table)


def render(draw):
    p = Pic()
    draw(p)
    p.halo()
    return p.text()


def main(argv):
    by_name = {c[0]: c for c in CURSORS}
    assert sorted(by_name) == sorted(ORDER) and len(CURSORS) == 49, sorted(set(ORDER) ^ set(by_name))
    if len(argv) == 3 and argv[1] == "--show":
        print("\n".join(render(by_name[argv[2]][3])))
        return 0
    out = argv[1] if len(argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "cursors")
    os.makedirs(out, exist_ok=True)
    for name in ORDER:
        _, (hx, hy), comment, draw = by_name[name]
        rows = render(draw)
        with open(os.path.join(out, name + ".cursor"), "w", newline="\n") as f:
            f.write("; %s: %s\n" % (name, comment))
            f.write("size %d %d\nhotspot %d %d\n" % (SIZE, SIZE, hx, hy))
            f.write("\n".join(rows) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
