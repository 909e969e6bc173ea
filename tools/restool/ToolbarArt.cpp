/*
 * Turns a text that lists small pictures, one a line, into one strip of them encoded as a palette
 * PNG, or into the bare list of their ids. CompileToolbarArt is the way in: ParseArt checks the
 * lines and keeps them as records, DrawArt paints a record into its own TArtCell, and the finished
 * cells are copied side by side into a row of palette indices that WritePalettePng packs. Shapes,
 * colours and letters are looked up by name in constant tables. ParseArt uses the same lookups to
 * refuse a line, so what passes it can be drawn. Nothing is kept between calls.
 */
#include "ToolbarArt.h"

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

namespace qv::restool {

namespace {

// ---- Palette ---------------------------------------------------------------------------------

struct TArtColor {
  const char* Name;
  uint8_t R, G, B;
};

// The position of an entry is the pixel value that selects it, and CompileToolbarArt writes the
// palette to the PNG in this order. The constants kWhite to kSky and kRed to kNavy repeat these
// positions by hand, so a new colour goes at the end; inserting one in the middle would recolour
// the shapes that use the constants.
constexpr TArtColor kArtPalette[] = {
    {"white", 255, 255, 255}, {"black", 0, 0, 0},        {"grey", 128, 128, 128},
    {"silver", 192, 192, 192}, {"red", 200, 40, 40},     {"green", 40, 140, 40},
    {"blue", 40, 90, 200},    {"yellow", 235, 190, 30}, {"orange", 225, 115, 30},
    {"purple", 130, 50, 160}, {"teal", 30, 130, 130},   {"navy", 30, 50, 110},
    {"brown", 130, 80, 45},   {"key", 128, 128, 0},     {"sky", 160, 200, 240},
    {"pink", 240, 160, 190},
};
// Positions in kArtPalette, as are kRed, kGreen, kBlue, kYellow and kNavy further down. kKey is
// the background of the glyph strip and kWhite that of the other pictures.
constexpr uint8_t kWhite = 0, kBlack = 1, kGrey = 2, kSilver = 3, kBrown = 12, kKey = 13, kSky = 14;

// Gives the palette position of a colour name, such as 11 for "navy", or -1 when there is none.
// "key" is refused like an unknown name: a picture drawn in it would have the same pixel value as
// the background of a glyph strip and vanish there.
int ArtColorIndex(const std::string& name) {
  for (size_t i = 0; i < std::size(kArtPalette); ++i)
    if (name == kArtPalette[i].Name && i != kKey) return static_cast<int>(i);
  return -1;
}

// ---- The pixel font: 3 x 5 cells, rows top down, "#" set -------------------------------------

struct TArtChar {
  char C;
  const char* Rows;  // 15 characters: five rows of three
};

// A string is cut into five rows of three: '7' is "###", "..#", ".#.", ".#.", ".#.". It must have
// exactly 15 characters, since ArtPixel indexes it without looking at its length. There is no
// entry for a space, and of the lower-case letters there are just 'a' and 'b', so a label using
// others is refused by ParseArt.
constexpr TArtChar kArtFont[] = {
    {'A', ".#.#.#####.##.#"}, {'B', "##.#.###.#.###."}, {'C', ".###..#..#...##"},
    {'D', "##.#.##.##.###."}, {'E', "####..##.#..###"}, {'F', "####..##.#..#.."},
    {'G', ".###..#.##.#.##"}, {'H', "#.##.#####.##.#"}, {'I', "###.#..#..#.###"},
    {'J', "..#..#..##.#.#."}, {'K', "#.##.###.#.##.#"}, {'L', "#..#..#..#..###"},
    {'M', "#.########.##.#"}, {'N', "##.#.##.##.##.#"}, {'O', ".#.#.##.##.#.#."},
    {'P', "##.#.###.#..#.."}, {'Q', ".#.#.##.###..##"}, {'R', "##.#.###.#.##.#"},
    {'S', ".###...#...###."}, {'T', "###.#..#..#..#."}, {'U', "#.##.##.##.####"},
    {'V', "#.##.##.##.#.#."}, {'W', "#.##.########.#"}, {'X', "#.##.#.#.#.##.#"},
    {'Y', "#.##.#.#..#..#."}, {'Z', "###..#.#.#..###"}, {'0', "####.##.##.####"},
    {'1', ".#.##..#..#.###"}, {'2', "##...#.#.#..###"}, {'3', "##...#.#...###."},
    {'4', "#.##.####..#..#"}, {'5', "####..##...###."}, {'6', ".###..####.####"},
    {'7', "###..#.#..#..#."}, {'8', "####.#####.####"}, {'9', "####.####..###."},
    {'+', "....#.###.#...."}, {'-', "......###......"}, {'%', "#.#..#.#.#..#.#"},
    {'?', "##...#.#.....#."}, {'!', ".#..#..#.....#."}, {'.', ".............#."},
    {'/', "..#..#.#.#..#.."}, {'&', ".#.#.#.#.#.#.##"}, {'<', "..#.#.#...#...#"},
    {'>', "#...#...#.#.#.."}, {'=', "...###...###..."}, {'#', "#.#####.#####.#"},
    {'^', ".#.#.#........."}, {'a', "...##..###.####"}, {'b', "#..#..##.#.###."}, {'*', "#.#.#.#.#......"}, {'@', ".#.#.##.##...##"},
};

// The null result for a character without an entry has two uses: ParseArt turns it into an error,
// and TArtCell::Text leaves the character's place blank.
const char* ArtGlyph(char c) {
  for (const TArtChar& ch : kArtFont)
    if (ch.C == c) return ch.Rows;
  return nullptr;
}

// Needs x from 0 to 2 and y from 0 to 4. Column 2 of row 1 is character 1 * 3 + 2 = 5 of the
// string.
bool ArtPixel(const char* rows, int x, int y) {
  return rows[y * 3 + x] == '#';
}

// ---- A cell to draw on -----------------------------------------------------------------------

class TArtCell {
 public:
  // The pixels lie row by row, one byte with a palette index for a pixel, all set to the
  // background at the start. Pixels a shape doesn't touch therefore keep the background of the
  // strip.
  TArtCell(int w, int h, uint8_t background) : w_(w), h_(h), px_(static_cast<size_t>(w * h), background) {}
  int W() const { return w_; }
  int H() const { return h_; }
  // Drops a point outside the cell. The other drawing methods all end here, so a shape may reach
  // past its box or past the cell without writing outside px_, and some pictures count on it.
  void Put(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y * w_ + x)] = c;
  }
  // Corners must come in ascending order: with x1 below x0 or y1 below y0 the loops don't run and
  // nothing is drawn. Shapes in a very small box can get there through their subtractions, and
  // then just lose that part.
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  // Draws a one-pixel outline and leaves the inside alone. A shape with both a filling and an
  // outline calls Fill first, as a later Fill over the same corners would cover the outline.
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int x = x0; x <= x1; ++x) Put(x, y0, c), Put(x, y1, c);
    for (int y = y0; y <= y1; ++y) Put(x0, y, c), Put(x1, y, c);
  }
  // Bresenham's line in whole numbers, for any direction, with both end points drawn; equal ends
  // give one pixel. From (0,0) to (3,1) dx is 3, dy is -1 and err starts at 2, which gives the
  // pixels (0,0), (1,0), (2,1) and (3,1).
  void Line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
      Put(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      // Both tests below must see the error as it was before this step. With e2 taken once, a step
      // can move in x and in y together, which makes the diagonal moves.
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  // A character takes three columns and a blank one, so the next starts 4 * scale further: at
  // scale 2 the "B" of "AB" starts 8 pixels after the "A". A set font pixel becomes a block of
  // scale x scale pixels. Where the font pixel is not set, what was drawn before shows through.
  void Text(const std::string& s, int x, int y, int scale, uint8_t c) {
    for (char ch : s) {
      if (const char* g = ArtGlyph(ch))
        for (int gy = 0; gy < 5; ++gy)
          for (int gx = 0; gx < 3; ++gx)
            if (ArtPixel(g, gx, gy)) Fill(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1, y + gy * scale + scale - 1, c);
      x += 4 * scale;
    }
  }
  // A reference into the cell, valid as long as the cell lives. The pixel (x, y) is at y * W() +
  // x, which is how CompileToolbarArt copies the rows out.
  const std::vector<uint8_t>& Pixels() const { return px_; }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

// The blank column after the last character doesn't count, or centred labels would sit too far
// left. "123" at scale 1 is 4 * 3 - 1 = 11 pixels wide, "AB" at scale 2 is 7 * 2 = 14. Several
// pictures have these widths written in as numbers.
int TextWidth(const std::string& s, int scale) { return s.empty() ? 0 : (4 * static_cast<int>(s.size()) - 1) * scale; }

// ---- Shapes: each drawn into the box (x, y, w, h) in colour c with black outlines -------------

using TShapeFn = void (*)(TArtCell&, int x, int y, int w, int h, uint8_t c);

// The silver fold is painted over the corner of the finished frame, and the slanted line then
// closes the outline again, so the order matters. In a box 20 wide the page runs from x + 3 to x +
// 16 and the fold is 5 pixels; the text lines start below it and stop short of the bottom edge.
void ShapePage(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int x0 = x + w / 6, x1 = x + w - 1 - w / 6, fold = std::max(2, w / 4);
  a.Fill(x0, y, x1, y + h - 1, kWhite);
  a.Frame(x0, y, x1, y + h - 1, kBlack);
  a.Fill(x1 - fold + 1, y, x1, y + fold - 1, kSilver);
  a.Line(x1 - fold, y, x1, y + fold, kBlack);
  for (int ly = y + fold + 1; ly < y + h - 2; ly += 2) a.Line(x0 + 2, ly, x1 - 2, ly, c);
}

void ShapeFolder(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int top = y + h / 4;
  a.Fill(x, top, x + w / 2, top + 1, c);
  a.Fill(x, top + 2, x + w - 1, y + h - 1, c);
  a.Frame(x, top + 2, x + w - 1, y + h - 1, kBlack);
  a.Frame(x, top, x + w / 2, top + 2, kBlack);
}

void ShapeDisk(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y, x + w - 1, y + h - 1, c);
  a.Frame(x, y, x + w - 1, y + h - 1, kBlack);
  a.Fill(x + w / 4, y + 1, x + w - 1 - w / 4, y + h / 3, kWhite);
  a.Fill(x + w / 4, y + h - h / 3, x + w - 1 - w / 4, y + h - 2, kSilver);
}

// Painted from back to front: the paper at the top, the body over its lowest row, then the printed
// sheet, whose frame starts one row higher than its filling so that it shares the body's bottom
// outline.
void ShapePrinter(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x + w / 4, y, x + w - 1 - w / 4, y + h / 3, kWhite);
  a.Frame(x + w / 4, y, x + w - 1 - w / 4, y + h / 3, kBlack);
  a.Fill(x, y + h / 3, x + w - 1, y + h - 1 - h / 4, c);
  a.Frame(x, y + h / 3, x + w - 1, y + h - 1 - h / 4, kBlack);
  a.Fill(x + w / 4, y + h - h / 4, x + w - 1 - w / 4, y + h - 1, kWhite);
  a.Frame(x + w / 4, y + h - h / 4 - 1, x + w - 1 - w / 4, y + h - 1, kBlack);
}

// An arrow pointing right, turned by quarter turns.
void ShapeArrowTurned(TArtCell& a, int x, int y, int w, int h, uint8_t c, int turn) {
  const int n = std::min(w, h);
  // The arrow is worked out pointing right in an n x n square centred in the box, and this maps a
  // point (u, v) of it to the turned place. The conditions read u and v, not the changed px and
  // py. With n = 20 the tip (19, 10) goes to (9, 19) at the bottom for turn 1 and to (10, 0) at
  // the top for turn 3.
  const auto put = [&](int u, int v) {
    int px = u, py = v;
    if (turn == 1) px = n - 1 - v, py = u;         // down
    if (turn == 2) px = n - 1 - u, py = n - 1 - v;  // left
    if (turn == 3) px = v, py = n - 1 - u;          // up
    a.Put(x + (w - n) / 2 + px, y + (h - n) / 2 + py, c);
  };
  // With n = 20 mid is 10 and shaft is 3, so the shaft covers rows 7 to 13. The lower limit of 1
  // keeps it three pixels thick in a small box, where n / 6 would be 0.
  const int mid = n / 2, shaft = std::max(1, n / 6);
  for (int u = 0; u < n / 2; ++u)
    for (int v = mid - shaft; v <= mid + shaft; ++v) put(u, v);
  // The head is a triangle in the second half of the square. For n = 20 it starts at column 10
  // reaching 9 pixels to both sides of the middle and loses one on both sides with a column, down
  // to the single pixel of the tip.
  for (int u = n / 2; u < n; ++u) {
    const int half = n - 1 - u;
    for (int v = mid - half; v <= mid + half; ++v) put(u, v);
  }
}
void ShapeArrowR(TArtCell& a, int x, int y, int w, int h, uint8_t c) { ShapeArrowTurned(a, x, y, w, h, c, 0); }
void ShapeArrowD(TArtCell& a, int x, int y, int w, int h, uint8_t c) { ShapeArrowTurned(a, x, y, w, h, c, 1); }
void ShapeArrowL(TArtCell& a, int x, int y, int w, int h, uint8_t c) { ShapeArrowTurned(a, x, y, w, h, c, 2); }
void ShapeArrowU(TArtCell& a, int x, int y, int w, int h, uint8_t c) { ShapeArrowTurned(a, x, y, w, h, c, 3); }

void ShapeTable(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y, x + w - 1, y + h - 1, kWhite);
  a.Fill(x, y, x + w - 1, y + h / 4, c);
  // Four lines make three columns. Multiplying before dividing by 3 puts the last line exactly on
  // the right edge: for w = 20 the lines are at 0, 6, 12 and 19, whereas 3 * (19 / 3) would stop
  // at 18. The rows below work the same way.
  for (int i = 0; i <= 3; ++i) a.Line(x + i * (w - 1) / 3, y, x + i * (w - 1) / 3, y + h - 1, kBlack);
  for (int i = 0; i <= 3; ++i) a.Line(x, y + i * (h - 1) / 3, x + w - 1, y + i * (h - 1) / 3, kBlack);
}

// The step is at least 3, so the two-pixel bullets of neighbouring rows never touch even in a low
// box. The loop ends when a bullet's second row would no longer fit.
void ShapeList(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int i = 0, ly = y + 1; ly + 1 < y + h; ly += std::max(3, h / 3), ++i) {
    a.Fill(x + 1, ly, x + 2, ly + 1, c);
    a.Line(x + 5, ly, x + w - 1, ly, kBlack);
  }
}

void ShapeBrush(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x + w / 3, y, x + w - 1 - w / 3, y + h / 2, c);
  a.Frame(x + w / 3, y, x + w - 1 - w / 3, y + h / 2, kBlack);
  a.Fill(x + w / 2 - 1, y + h / 2 + 1, x + w / 2, y + h - 1, kBrown);
}

void ShapeGlass(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  // The lens has a third of the box as its radius. Squared distances are compared, so no root is
  // needed: with r = 6 a distance squared of 25 to 36 gives the black rim and less gives the
  // sky-coloured glass. The handle is two lines one pixel apart, to be two pixels thick.
  const int r = std::min(w, h) / 3, cx = x + r + 1, cy = y + r + 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      if (d <= r * r) a.Put(cx + dx, cy + dy, d >= (r - 1) * (r - 1) ? kBlack : kSky);
    }
  a.Line(cx + r, cy + r, x + w - 1, y + h - 1, c);
  a.Line(cx + r - 1, cy + r, x + w - 2, y + h - 1, c);
}

void ShapeCross(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int n = std::min(w, h), x0 = x + (w - n) / 2, y0 = y + (h - n) / 2;
  // Draws both diagonals of the centred square at once, with a second pixel to the right of each
  // for thickness. The test on i keeps that second pixel inside the square at the last step.
  for (int i = 0; i < n; ++i) {
    a.Put(x0 + i, y0 + i, c), a.Put(x0 + i, y0 + n - 1 - i, c);
    if (i + 1 < n) a.Put(x0 + i + 1, y0 + i, c), a.Put(x0 + i + 1, y0 + n - 1 - i, c);
  }
}

void ShapeCheck(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + h / 2, x + w / 3, y + h - 1, c);
  a.Line(x + 1, y + h / 2, x + w / 3 + 1, y + h - 1, c);
  a.Line(x + w / 3, y + h - 1, x + w - 1, y, c);
  a.Line(x + w / 3 + 1, y + h - 1, x + w - 1, y + 1, c);
}

void ShapeBox(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y, x + w - 1, y + h - 1, c);
  a.Frame(x, y, x + w - 1, y + h - 1, kBlack);
}

// The inside is not filled, so the cell's background, or a part drawn earlier in a composed shape,
// stays visible.
void ShapeFrame(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Frame(x, y, x + w - 1, y + h - 1, kGrey);
  a.Frame(x + 1, y + 1, x + w - 2, y + h - 2, c);
}

void ShapeWindow(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y, x + w - 1, y + h - 1, kWhite);
  a.Fill(x, y, x + w - 1, y + 2, c);
  a.Frame(x, y, x + w - 1, y + h - 1, kBlack);
}

void ShapeGear(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  // The body is a disc of radius r - 2, and along the two axes and the two diagonals points are
  // set out to r, which gives eight teeth. The hub is the 3 x 3 block with d up to 2; it is put
  // after the body colour because it lies on the same points.
  const int n = std::min(w, h), cx = x + w / 2, cy = y + h / 2, r = n / 2 - 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      const bool tooth = (dx == 0 || dy == 0 || dx == dy || dx == -dy);
      if (d <= (r - 2) * (r - 2) || (tooth && d <= r * r)) a.Put(cx + dx, cy + dy, c);
      if (d <= 2) a.Put(cx + dx, cy + dy, kWhite);
    }
}

// ---- Pictograms: one per command family, drawn over the whole box -----------------------------

constexpr uint8_t kRed = 4, kGreen = 5, kBlue = 6, kYellow = 7, kNavy = 11;

// Text lines: rows from y0 every step pixels, n of them, from x0 to x1 (the last one shorter).
void TextRows(TArtCell& a, int x0, int y0, int x1, int n, int step, uint8_t c) {
  // From x0 = 2 to x1 = 17 the last row ends at 2 + 15 * 2 / 3 = 12, like the end of a paragraph.
  // A count of 0 or less draws nothing, so callers may derive n from a small height; a count of 1
  // gives the short row.
  for (int i = 0; i < n; ++i) a.Line(x0, y0 + i * step, i + 1 == n ? x0 + (x1 - x0) * 2 / 3 : x1, y0 + i * step, c);
}

// The rim is the points between radius r - 1 and r. With r = 3 these are squared distances from 4
// to 9, which leaves a 3 x 3 block of the fill colour. Passing one colour for both gives a solid
// disc.
void Disc(TArtCell& a, int cx, int cy, int r, uint8_t fill, uint8_t edge) {
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      if (d <= r * r) a.Put(cx + dx, cy + dy, d >= (r - 1) * (r - 1) ? edge : fill);
    }
}

void Sheet(TArtCell& a, int x0, int y0, int x1, int y1) {
  a.Fill(x0, y0, x1, y1, kWhite);
  a.Frame(x0, y0, x1, y1, kBlack);
}

// The row count (h - 5) / 2 keeps the text inside the sheet: for h = 20 it is 7 rows, from y + 3
// to y + 15. The other page pictures derive their counts from h in the same way, less whatever
// their coloured band needs.
void PicColumns(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x, y, x + w - 1, y + h - 1);
  const int mid = x + w / 2;
  TextRows(a, x + 2, y + 3, mid - 2, (h - 5) / 2, 2, c);
  TextRows(a, mid + 1, y + 3, x + w - 3, (h - 5) / 2, 2, c);
}

// The rows are h / 3 apart. For h = 20 the digits start at y + 1, y + 7 and y + 13, and being five
// pixels high they have one blank row between them. The point after a digit sits on the digit's
// lowest row.
void PicNumbered(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const char* digits[] = {"1", "2", "3"};
  for (int i = 0; i < 3; ++i) {
    const int top = y + 1 + i * (h / 3);
    a.Text(digits[i], x, top, 1, c);
    a.Put(x + 4, top + 4, c);
    a.Line(x + 7, top + 2, x + w - 1, top + 2, kBlack);
  }
}

void PicBulleted(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int i = 0; i < 3; ++i) {
    const int top = y + 2 + i * (h / 3);
    a.Fill(x + 1, top, x + 3, top + 2, c);
    a.Line(x + 7, top + 1, x + w - 1, top + 1, kBlack);
  }
}

// The rows are at fixed offsets down to y + 16 whatever the height h; what falls outside the cell
// is dropped by Put.
void PicHyphen(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + 4, x + w - 1, y + 4, kBlack);
  a.Line(x, y + 8, x + w - 7, y + 8, kBlack);
  a.Fill(x + w - 5, y + 7, x + w - 1, y + 9, c);  // the hyphen ending the line
  a.Line(x, y + 12, x + w - 1, y + 12, kBlack);
  a.Line(x, y + 16, x + w / 2, y + 16, kBlack);
  (void)h;
}

void PicHeader(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 2, y, x + w - 3, y + h - 1);
  a.Fill(x + 3, y + 1, x + w - 4, y + 4, c);
  TextRows(a, x + 5, y + 7, x + w - 6, (h - 8) / 2, 2, kGrey);
}

// The band takes the four rows above the bottom outline, and the row count is kept clear of it:
// for h = 20 five grey rows end at y + 11 and the band starts at y + 15.
void PicFooter(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 2, y, x + w - 3, y + h - 1);
  TextRows(a, x + 5, y + 3, x + w - 6, (h - 9) / 2, 2, kGrey);
  a.Fill(x + 3, y + h - 5, x + w - 4, y + h - 2, c);
}

void PicPageNumber(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 2, y, x + w - 3, y + h - 1);
  TextRows(a, x + 5, y + 3, x + w - 6, (h - 10) / 2, 2, kGrey);
  a.Text("1", x + w / 2 - 1, y + h - 7, 1, c);
}

void PicFootnote(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 2, y, x + w - 3, y + h - 1);
  a.Line(x + 5, y + 4, x + w - 9, y + 4, kGrey);
  a.Text("1", x + w - 8, y + 2, 1, c);
  TextRows(a, x + 5, y + 7, x + w - 6, 3, 2, kGrey);
  a.Line(x + 5, y + h - 6, x + w / 2, y + h - 6, kBlack);
  a.Put(x + 5, y + h - 4, c);
  a.Line(x + 7, y + h - 4, x + w - 6, y + h - 4, kGrey);
}

void PicClock(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int r = std::min(w, h) / 2 - 1, cx = x + w / 2, cy = y + h / 2;
  Disc(a, cx, cy, r, kWhite, kBlack);
  a.Line(cx, cy, cx, cy - r + 3, c);
  a.Line(cx, cy, cx + r - 4, cy, c);
}

void PicCalendar(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 1, y + 2, x + w - 2, y + h - 1);
  a.Fill(x + 1, y + 2, x + w - 2, y + 6, c);
  // The coloured band has just covered the top and part of the sides of the sheet's outline, so
  // the frame is drawn once more over it.
  a.Frame(x + 1, y + 2, x + w - 2, y + h - 1, kBlack);
  for (int ry = y + 9; ry < y + h - 2; ry += 3)
    for (int rx = x + 4; rx < x + w - 3; rx += 3) a.Put(rx, ry, kBlack);
  a.Fill(x + 4, y, x + 5, y + 3, kBlack);
  a.Fill(x + w - 6, y, x + w - 5, y + 3, kBlack);
}

// A ring left open at the bottom, with two feet beside the opening, which reads as a capital
// omega. For a 20 x 20 box r is 7: points with a squared distance from 25 to 49 are set, except
// those more than 3 below the centre and less than 3 to its side.
void PicSymbol(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int cx = x + w / 2, cy = y + h / 2 - 1, r = std::min(w, h) / 2 - 3;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      if (d <= r * r && d >= (r - 2) * (r - 2) && !(dy > r / 2 && dx > -r / 2 && dx < r / 2)) a.Put(cx + dx, cy + dy, c);
    }
  a.Fill(cx - r, cy + r, cx - r / 2, cy + r + 1, c);  // the feet
  a.Fill(cx + r / 2, cy + r, cx + r, cy + r + 1, c);
}

void PicHLine(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x + 1, y + 2, x + w - 2, 2, 3, kGrey);
  a.Fill(x, y + h / 2 - 1, x + w - 1, y + h / 2 + 1, c);
  TextRows(a, x + 1, y + h / 2 + 5, x + w - 2, 2, 3, kGrey);
}

// Two curly brackets around a grey bar. The loop draws one bracket twice, with dir pointing
// inwards from the outermost column x0: the tip at the middle row is on x0 itself and the rest one
// or two columns further in, so the second pass gives the mirror image.
void PicField(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int t = y + 2, b = y + h - 3, m = y + h / 2;
  for (int side = 0; side < 2; ++side) {
    const int x0 = side ? x + w - 3 : x + 2, dir = side ? -1 : 1;
    a.Line(x0 + dir * 2, t, x0 + dir, t, c);
    a.Line(x0 + dir, t, x0 + dir, m - 1, c);
    a.Put(x0, m, c);
    a.Line(x0 + dir, m + 1, x0 + dir, b, c);
    a.Line(x0 + dir, b, x0 + dir * 2, b, c);
  }
  a.Fill(x + w / 2 - 4, m - 1, x + w / 2 + 3, m, kGrey);
}

void PicSectionBreak(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x + 1, y + 1, x + w - 2, 2, 3, kGrey);
  for (int px = x; px < x + w; px += 3) a.Fill(px, y + h / 2 - 1, px + 1, y + h / 2 - 1, c), a.Fill(px, y + h / 2 + 1, px + 1, y + h / 2 + 1, c);
  TextRows(a, x + 1, y + h / 2 + 5, x + w - 2, 2, 3, kGrey);
}

// Two rings as overlapping frames, the second a third of the size further right and three rows
// lower. A second frame one pixel inside makes the lines two pixels thick.
void PicLink(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int s = std::min(w, h);
  for (int k = 0; k < 2; ++k) {
    const int x0 = x + k * (s / 3) + 1, y0 = y + s / 2 - 3 - k * 0;
    a.Frame(x0, y0 + (k ? 1 : -2), x0 + s / 2, y0 + (k ? 7 : 4), c);
    a.Frame(x0 + 1, y0 + (k ? 2 : -1), x0 + s / 2 - 1, y0 + (k ? 6 : 3), c);
  }
  (void)h;
}

void PicCard(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x, y + 2, x + w - 1, y + h - 3);
  Disc(a, x + 5, y + h / 2 - 2, 3, c, c);
  a.Fill(x + 2, y + h / 2 + 2, x + 8, y + h - 5, c);
  TextRows(a, x + 11, y + 6, x + w - 3, 3, 3, kBlack);
}

// The 11 is the width of "123" at scale 1, as TextWidth gives it. The frame starts 2 to the left
// of the text and ends 12 to the right of its start, which leaves one blank column on both sides;
// a longer text would need both numbers changed.
void PicCount(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x + 1, y + 1, x + w - 2, 3, 3, kGrey);
  a.Text("123", x + (w - 11) / 2, y + h - 8, 1, c);
  a.Frame(x + (w - 11) / 2 - 2, y + h - 10, x + (w - 11) / 2 + 12, y + h - 2, c);
}

void PicCompletion(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + 3, x + w / 2, y + 3, kBlack);
  a.Line(x + w / 2 + 1, y, x + w / 2 + 1, y + 5, kBlack);  // the caret
  Sheet(a, x + 3, y + 7, x + w - 1, y + h - 1);
  a.Fill(x + 4, y + 8, x + w - 2, y + 11, c);
  a.Line(x + 5, y + 14, x + w - 4, y + 14, kGrey);
  a.Line(x + 5, y + 17, x + w - 6, y + 17, kGrey);
}

void PicBook(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int mid = x + w / 2;
  a.Fill(x, y + 2, x + w - 1, y + h - 2, c);
  Sheet(a, x + 1, y + 3, mid - 1, y + h - 4);
  Sheet(a, mid + 1, y + 3, x + w - 2, y + h - 4);
  TextRows(a, x + 3, y + 6, mid - 3, 4, 2, kGrey);
  TextRows(a, mid + 3, y + 6, x + w - 4, 4, 2, kGrey);
}

void PicRepeat(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int row = 0; row < 3; ++row) {
    const int ly = y + 3 + row * (h / 3);
    a.Line(x, ly, x + w - 1, ly, kGrey);
    if (row != 1) a.Fill(x + 4 + row * 2, ly - 2, x + 10 + row * 2, ly + 1, c);
  }
}

void PicLongLine(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + 3, x + w / 2, y + 3, kGrey);
  a.Fill(x, y + h / 2 - 1, x + w - 1, y + h / 2 + 1, c);
  a.Line(x, y + h - 4, x + w / 3, y + h - 4, kGrey);
}

void PicEnvelope(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int t = y + 3, b = y + h - 4;
  a.Fill(x, t, x + w - 1, b, kWhite);
  a.Frame(x, t, x + w - 1, b, kBlack);
  a.Line(x, t, x + w / 2, t + (b - t) / 2 + 1, c);
  a.Line(x + w - 1, t, x + w / 2, t + (b - t) / 2 + 1, c);
}

void PicStar(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  static const char* rows[] = {"....#....", "....#....", "...###...", "#########", ".#######.", "..#####..",
                               "..##.##..", ".##...##.", ".#.....#."};
  // The 9 x 9 pattern is enlarged by a whole factor so its pixels stay square, and the rest is
  // split to centre it. A box of 20 gives a factor of 2 and an offset of 1; the 10 x 10 box
  // PicWand passes gives a factor of 1.
  const int s = std::max(1, std::min(w, h) / 9);
  const int x0 = x + (w - 9 * s) / 2, y0 = y + (h - 9 * s) / 2;
  for (int r = 0; r < 9; ++r)
    for (int col = 0; col < 9; ++col)
      if (rows[r][col] == '#') a.Fill(x0 + col * s, y0 + r * s, x0 + col * s + s - 1, y0 + r * s + s - 1, c);
}

void PicClipboard(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x + 1, y + 2, x + w - 2, y + h - 1, c);
  a.Frame(x + 1, y + 2, x + w - 2, y + h - 1, kBlack);
  Sheet(a, x + 4, y + 5, x + w - 5, y + h - 3);
  TextRows(a, x + 6, y + 8, x + w - 7, 4, 2, kGrey);
  // The clip comes last because it lies over the top edge of the board.
  a.Fill(x + w / 2 - 3, y, x + w / 2 + 2, y + 3, kSilver);
  a.Frame(x + w / 2 - 3, y, x + w / 2 + 2, y + 3, kBlack);
}

void PicJoin(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x, y + 1, x + w - 6, 2, 3, kBlack);
  TextRows(a, x, y + h - 5, x + w - 6, 2, 3, kBlack);
  a.Line(x + w - 3, y + 2, x + w - 3, y + h - 3, c);
  a.Line(x + w - 6, y + h / 2 - 3, x + w - 3, y + h / 2, c);
  a.Line(x + w - 6, y + h / 2 + 3, x + w - 3, y + h / 2, c);
}

void PicSplit(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x, y + 1, x + w - 1, 2, 3, kBlack);
  for (int px = x; px < x + w; px += 2) a.Put(px, y + h / 2, c);
  TextRows(a, x, y + h - 5, x + w - 1, 2, 3, kBlack);
}

// Draws the two letters and a vertical arrow; down swaps the letters and moves the arrow's tip to
// the bottom. back is the way from the tip to the ends of its two barbs: three rows up for a tip
// at the bottom, three rows down for one at the top.
void PicSort(TArtCell& a, int x, int y, int w, int h, uint8_t c, bool down) {
  a.Text(down ? "Z" : "A", x + 1, y + 1, 1, kBlack);
  a.Text(down ? "A" : "Z", x + 1, y + h - 6, 1, kBlack);
  const int ax = x + w - 5;
  a.Line(ax, y + 1, ax, y + h - 2, c);
  const int tip = down ? y + h - 2 : y + 1, back = down ? -3 : 3;
  a.Line(ax - 3, tip + back, ax, tip, c);
  a.Line(ax + 3, tip + back, ax, tip, c);
}
void PicSortUp(TArtCell& a, int x, int y, int w, int h, uint8_t c) { PicSort(a, x, y, w, h, c, false); }
void PicSortDown(TArtCell& a, int x, int y, int w, int h, uint8_t c) { PicSort(a, x, y, w, h, c, true); }

void PicShadow(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("A", x + w / 2 - 3, y + 3, 3, kSilver);
  a.Text("A", x + w / 2 - 5, y + 1, 3, c);
  (void)h;
}

// A horizontal line with a two-stroke head at both ends. d is how far the barbs start from the
// end: with inward false they start two pixels inside the line and run out to its ends, so the
// heads point away from each other.
void ArrowHeads(TArtCell& a, int x0, int x1, int yy, uint8_t c, bool inward) {
  a.Line(x0, yy, x1, yy, c);
  const int l = inward ? x0 + 0 : x0, r = x1;
  const int d = inward ? -2 : 2;
  a.Line(l + d, yy - 2, l, yy, c), a.Line(l + d, yy + 2, l, yy, c);
  a.Line(r - d, yy - 2, r, yy, c), a.Line(r - d, yy + 2, r, yy, c);
}

void PicScale(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("A", x + w / 2 - 4, y, 3, kBlack);
  ArrowHeads(a, x + 1, x + w - 2, y + h - 2, c, false);
}
void PicExpand(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("A", x + 1, y + 1, 2, kBlack);
  a.Text("A", x + w - 7, y + 1, 2, kBlack);
  ArrowHeads(a, x + 1, x + w - 2, y + h - 3, c, false);
}
void PicCompress(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("AA", x + w / 2 - 7, y + 1, 2, kBlack);
  a.Line(x, y + h - 3, x + w / 2 - 2, y + h - 3, c), a.Line(x + w / 2 - 4, y + h - 5, x + w / 2 - 2, y + h - 3, c),
      a.Line(x + w / 2 - 4, y + h - 1, x + w / 2 - 2, y + h - 3, c);
  a.Line(x + w / 2 + 1, y + h - 3, x + w - 1, y + h - 3, c), a.Line(x + w / 2 + 3, y + h - 5, x + w / 2 + 1, y + h - 3, c),
      a.Line(x + w / 2 + 3, y + h - 1, x + w / 2 + 1, y + h - 3, c);
}

void PicGlobe(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int r = std::min(w, h) / 2 - 1, cx = x + w / 2, cy = y + h / 2;
  Disc(a, cx, cy, r, kSky, c);
  a.Line(cx - r, cy, cx + r, cy, c);
  a.Line(cx, cy - r, cx, cy + r, c);
  for (int dy = -r; dy <= r; ++dy) {
    // The half width of an ellipse at row dy, which stands for the curved meridians. With r = 9 it
    // is 4 at the equator and 0 at the poles, where both curves meet the straight vertical line.
    const int half = static_cast<int>(0.45 * std::sqrt(static_cast<double>(r * r - dy * dy)));
    a.Put(cx - half, cy + dy, c), a.Put(cx + half, cy + dy, c);
  }
}

// The frame is drawn last, over the outer row of the three-row title strip, so two rows of the
// colour stay visible.
void Win(TArtCell& a, int x0, int y0, int x1, int y1, uint8_t c) {
  a.Fill(x0, y0, x1, y1, kWhite);
  a.Fill(x0, y0, x1, y0 + 2, c);
  a.Frame(x0, y0, x1, y1, kBlack);
}

void PicMinimize(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y, x + w - 5, y + h - 8, c);
  a.Fill(x + 1, y + h - 3, x + 6, y + h - 1, c);
  a.Fill(x + 8, y + h - 3, x + 13, y + h - 1, c);
  a.Frame(x, y + h - 4, x + w - 1, y + h - 1, kBlack);
}

void PicSideBySide(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y + 2, x + w / 2 - 1, y + h - 3, c);
  Win(a, x + w / 2 + 1, y + 2, x + w - 1, y + h - 3, c);
}

void PicSyncScroll(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y + 1, x + w / 2 - 3, y + h - 2, kGrey);
  Win(a, x + w / 2 + 2, y + 1, x + w - 1, y + h - 2, kGrey);
  const int cx = x + w / 2 - 1;
  a.Line(cx, y + 2, cx, y + h - 3, c), a.Line(cx + 1, y + 2, cx + 1, y + h - 3, c);
  a.Line(cx - 2, y + h - 5, cx, y + h - 3, c), a.Line(cx + 3, y + h - 5, cx + 1, y + h - 3, c);
  a.Line(cx - 2, y + 4, cx, y + 2, c), a.Line(cx + 3, y + 4, cx + 1, y + 2, c);
}

// The roof is a triangle that gains one pixel on both sides with a row, so its height follows from
// the width, w / 2, and the walls start on its lowest row. The roof is red whatever colour the
// line names; c colours the door.
void PicHome(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int cx = x + w / 2;
  for (int i = 0; i <= w / 2; ++i) a.Line(cx - i, y + i, cx + i, y + i, kRed);
  a.Fill(x + 3, y + w / 2, x + w - 4, y + h - 1, kWhite);
  a.Frame(x + 3, y + w / 2, x + w - 4, y + h - 1, kBlack);
  a.Fill(cx - 1, y + h - 6, cx + 2, y + h - 1, c);
}

void PicPalette(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) / 2 - 1;
  Disc(a, cx, cy, r, kSilver, kBlack);
  a.Fill(cx - 5, cy - 5, cx - 3, cy - 3, kRed);
  a.Fill(cx + 2, cy - 6, cx + 4, cy - 4, kYellow);
  a.Fill(cx + 4, cy, cx + 6, cy + 2, kBlue);
  a.Fill(cx - 6, cy + 1, cx - 4, cy + 3, kGreen);
  a.Fill(cx - 1, cy + 3, cx + 1, cy + 5, c);
}

void PicBatch(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  // Counts down so that the front sheet, the one at the upper left, is painted last and covers the
  // others.
  for (int k = 2; k >= 0; --k) Sheet(a, x + k * 3, y + k * 2, x + k * 3 + w / 2, y + k * 2 + h - 6);
  a.Line(x + w / 2 + 4, y + h - 3, x + w - 1, y + h - 3, c);
  a.Line(x + w - 3, y + h - 5, x + w - 1, y + h - 3, c), a.Line(x + w - 3, y + h - 1, x + w - 1, y + h - 3, c);
}

void PicExit(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x + 1, y, x + w / 2, y + h - 1, kBrown);
  a.Frame(x + 1, y, x + w / 2, y + h - 1, kBlack);
  a.Put(x + w / 2 - 2, y + h / 2, kYellow);
  const int yy = y + h / 2;
  a.Fill(x + w / 2 - 1, yy - 1, x + w - 2, yy + 1, c);
  for (int i = 0; i < 4; ++i) a.Line(x + w - 5 + i, yy - 4 + i, x + w - 5 + i, yy + 4 - i, c);
}

void PicWand(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x + 1, y + h - 2, x + w - 8, y + 7, kBlack);
  a.Line(x + 2, y + h - 2, x + w - 7, y + 7, kBlack);
  PicStar(a, x + w - 10, y, 10, 10, c);
}

void PicHand(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x + 4, y + h / 2, x + w - 5, y + h - 1, c);
  for (int f = 0; f < 4; ++f) a.Fill(x + 4 + f * 3, y + 2 + (f == 0 || f == 3 ? 2 : 0), x + 5 + f * 3, y + h / 2, c);
  a.Fill(x + 1, y + h / 2 + 2, x + 3, y + h / 2 + 4, c);  // the thumb
}

void PicMarker(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y + h / 2 - 4, x + w - 1, y + h / 2 + 4, c);
  a.Text("ABC", x + 2, y + h / 2 - 2, 1, kBlack);
  a.Line(x, y + 2, x + w - 1, y + 2, kGrey);
  a.Line(x, y + h - 3, x + w - 6, y + h - 3, kGrey);
}

void PicFontColor(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("A", x + w / 2 - 4, y, 3, kBlack);
  a.Fill(x + 1, y + h - 4, x + w - 2, y + h - 1, c);
}

void PicSelect(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + 2, x + w - 1, y + 2, kGrey);
  a.Fill(x, y + 5, x + w - 1, y + h - 6, c);
  for (int ly = y + 7; ly < y + h - 7; ly += 3) a.Line(x + 2, ly, x + w - 3, ly, kWhite);
  a.Line(x, y + h - 3, x + w / 2, y + h - 3, kGrey);
}

void PicMultiSelect(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int k = 0; k < 3; ++k) {
    const int ly = y + 1 + k * (h / 3);
    a.Fill(x + (k % 2) * 6, ly, x + (k % 2) * 6 + w / 2, ly + 3, c);
    a.Line(x, ly + 5, x + w - 1, ly + 5, kGrey);
  }
}

void PicInvert(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int k = 0; k < 4; ++k) {
    const int ly = y + 1 + k * (h / 4);
    if (k % 2 == 0)
      a.Fill(x, ly, x + w - 1, ly + 2, c);
    else
      a.Line(x, ly + 1, x + w - 1, ly + 1, kGrey);
  }
}

// The grey-lined sheet at the back goes first; the coloured copy, six pixels further right and
// down, is painted over it.
void PicDuplicate(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x, y, x + w - 7, y + h - 7);
  TextRows(a, x + 2, y + 3, x + w - 9, 3, 3, kGrey);
  a.Fill(x + 6, y + 6, x + w - 1, y + h - 1, c);
  a.Frame(x + 6, y + 6, x + w - 1, y + h - 1, kBlack);
  TextRows(a, x + 8, y + 9, x + w - 3, 3, 3, kWhite);
}

void PicMargins(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 1, y, x + w - 2, y + h - 1);
  for (int px = x + 4; px <= x + w - 5; px += 2) a.Put(px, y + 3, c), a.Put(px, y + h - 4, c);
  for (int py = y + 3; py <= y + h - 4; py += 2) a.Put(x + 4, py, c), a.Put(x + w - 5, py, c);
}

void PicInsertMode(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Line(x, y + h / 2 + 3, x + w - 1, y + h / 2 + 3, kGrey);
  a.Line(x + 5, y + 3, x + 5, y + h - 4, kBlack);
  a.Line(x + 3, y + 3, x + 7, y + 3, kBlack), a.Line(x + 3, y + h - 4, x + 7, y + h - 4, kBlack);
  a.Fill(x + w - 8, y + 4, x + w - 3, y + h - 5, c);
}

void PicKeyboard(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Fill(x, y + 4, x + w - 1, y + h - 4, kSilver);
  a.Frame(x, y + 4, x + w - 1, y + h - 4, kBlack);
  for (int ry = y + 6; ry < y + h - 7; ry += 3)
    for (int rx = x + 2; rx < x + w - 2; rx += 3) a.Fill(rx, ry, rx + 1, ry + 1, kWhite);
  a.Fill(x + 5, y + h - 7, x + w - 6, y + h - 6, c);
}

void PicHRuler(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int t = y + h / 2 - 4, b = y + h / 2 + 4;
  a.Fill(x, t, x + w - 1, b, kWhite);
  a.Frame(x, t, x + w - 1, b, kBlack);
  // Ticks stand two pixels apart and each third one is long: the offsets 2, 8 and 14 give a
  // remainder of 2 and five pixels, the offsets between them two pixels. PicVRuler uses the same
  // rule turned by a quarter.
  for (int px = x + 2; px < x + w - 1; px += 2) a.Line(px, t + 1, px, t + ((px - x) % 6 == 2 ? 5 : 2), c);
}

void PicVRuler(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int l = x + w / 2 - 4, r = x + w / 2 + 4;
  a.Fill(l, y, r, y + h - 1, kWhite);
  a.Frame(l, y, r, y + h - 1, kBlack);
  for (int py = y + 2; py < y + h - 1; py += 2) a.Line(l + 1, py, l + ((py - y) % 6 == 2 ? 5 : 2), py, c);
}

void PicToolbar(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y + 1, x + w - 1, y + h - 2, kGrey);
  a.Fill(x + 1, y + 4, x + w - 2, y + 8, kSilver);
  for (int bx = x + 2; bx + 3 < x + w - 1; bx += 5) a.Fill(bx, y + 5, bx + 3, y + 7, c);
}

void PicHScroll(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int t = y + h / 2 - 3, b = y + h / 2 + 3;
  a.Fill(x, t, x + w - 1, b, kSilver);
  a.Frame(x, t, x + w - 1, b, kBlack);
  a.Fill(x + w / 3, t + 1, x + w / 3 + 6, b - 1, c);
  for (int i = 0; i < 3; ++i) a.Line(x + 2 + i, y + h / 2 - i, x + 2 + i, y + h / 2 + i, kBlack), a.Line(x + w - 3 - i, y + h / 2 - i, x + w - 3 - i, y + h / 2 + i, kBlack);
}

void PicVScroll(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int l = x + w / 2 - 3, r = x + w / 2 + 3;
  a.Fill(l, y, r, y + h - 1, kSilver);
  a.Frame(l, y, r, y + h - 1, kBlack);
  a.Fill(l + 1, y + h / 3, r - 1, y + h / 3 + 6, c);
  for (int i = 0; i < 3; ++i) a.Line(x + w / 2 - i, y + 2 + i, x + w / 2 + i, y + 2 + i, kBlack), a.Line(x + w / 2 - i, y + h - 3 - i, x + w / 2 + i, y + h - 3 - i, kBlack);
}

void PicStatusBar(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y + 1, x + w - 1, y + h - 2, kGrey);
  a.Fill(x + 1, y + h - 6, x + w - 2, y + h - 3, c);
  a.Line(x + w / 2, y + h - 6, x + w / 2, y + h - 3, kWhite);
}

void PicPanel(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Win(a, x, y + 1, x + w - 1, y + h - 2, kGrey);
  a.Fill(x + 1, y + 4, x + w / 3, y + h - 3, c);
  TextRows(a, x + w / 3 + 3, y + 6, x + w - 3, 4, 3, kGrey);
}

// The two half pages reach two pixels beyond the top and bottom of the box on purpose of the
// layout: in an unlabelled 24-pixel picture the box starts at row 2, so they run from row 0 to row
// 23, the edges of the cell. In smaller cells Put cuts off what goes further.
void PicWhiteSpace(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + 2, y - 2, x + w - 3, y + h / 2 - 3);
  Sheet(a, x + 2, y + h / 2 + 2, x + w - 3, y + h + 1);
  a.Line(x + w / 2 - 4, y + h / 2 - 1, x + w / 2 + 3, y + h / 2 - 1, c);
  a.Line(x + w / 2 - 4, y + h / 2, x + w / 2 + 3, y + h / 2, c);
}

// step is the distance between the text lines, and at most five are drawn. With h = 20 a step of 2
// ends them at y + 9 and a step of 4 at y + 17, while the double arrow beside them keeps its full
// height, so the three spacing pictures differ in how far the text reaches.
void PicSpacing(TArtCell& a, int x, int y, int w, int h, uint8_t c, int step) {
  for (int ly = y + 1, n = 0; ly < y + h - 1 && n < 5; ly += step, ++n) a.Line(x + 7, ly, x + w - 1, ly, kBlack);
  a.Line(x + 2, y + 1, x + 2, y + h - 2, c);
  a.Line(x, y + 3, x + 2, y + 1, c), a.Line(x + 4, y + 3, x + 2, y + 1, c);
  a.Line(x, y + h - 4, x + 2, y + h - 2, c), a.Line(x + 4, y + h - 4, x + 2, y + h - 2, c);
}
void PicSpacing1(TArtCell& a, int x, int y, int w, int h, uint8_t c) { PicSpacing(a, x, y, w, h, c, 2); }
void PicSpacing15(TArtCell& a, int x, int y, int w, int h, uint8_t c) { PicSpacing(a, x, y, w, h, c, 3); }
void PicSpacing2(TArtCell& a, int x, int y, int w, int h, uint8_t c) { PicSpacing(a, x, y, w, h, c, 4); }

void PicParaSpacing(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x + 7, y + 1, x + w - 1, 2, 2, kBlack);
  a.Fill(x + 7, y + h / 2 - 2, x + w - 1, y + h / 2 + 1, c);
  TextRows(a, x + 7, y + h - 4, x + w - 1, 2, 2, kBlack);
  a.Line(x + 2, y + 5, x + 2, y + h - 6, c);
  a.Line(x, y + 7, x + 2, y + 5, c), a.Line(x + 4, y + 7, x + 2, y + 5, c);
  a.Line(x, y + h - 8, x + 2, y + h - 6, c), a.Line(x + 4, y + h - 8, x + 2, y + h - 6, c);
}

void PicKeepLines(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  TextRows(a, x + 6, y + 2, x + w - 1, 4, 4, kBlack);
  a.Line(x + 2, y + 1, x + 2, y + h - 2, c);
  a.Line(x + 2, y + 1, x + 4, y + 1, c), a.Line(x + 2, y + h - 2, x + 4, y + h - 2, c);
}

void PicStyle(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("A", x + 1, y + 1, 2, c);
  a.Fill(x + 9, y + 3, x + w - 1, y + 6, c);
  TextRows(a, x + 1, y + 13, x + w - 1, 3, 3, kBlack);
  (void)h;
}

// Letters with an underline of a kind below them.
void Underlined(TArtCell& a, int x, int y, int w, int h, uint8_t c, int kind) {
  // The 7 is half the 14 pixels "AB" takes at scale 2, which centres the letters. They are ten
  // rows high from y, and the underline row is counted from the bottom of the box.
  a.Text("AB", x + w / 2 - 7, y, 2, kBlack);
  const int ly = y + h - 6;
  for (int px = x; px < x + w; ++px) {
    // The patterns count columns from the left edge of the box, not of the cell, so they begin the
    // same way wherever the box lies. In a wave i % 4 gives the row offsets 0, -1, 0, 1; dash dot
    // is three columns set, one blank, one set, one blank.
    const int i = px - x;
    switch (kind) {
      case 0: a.Fill(px, ly, px, ly + 1, c); break;                                        // single (colour)
      case 1: if (i < w / 2 - 1 || i > w / 2 + 1) a.Put(px, ly, c); break;                  // words
      case 2: a.Put(px, ly, c), a.Put(px, ly + 2, c); break;                                 // double
      case 3: if (i % 2 == 0) a.Put(px, ly, c); break;                                       // dotted
      case 4: if (i % 4 < 3) a.Put(px, ly, c); break;                                        // dash
      case 5: if (i % 6 < 3 || i % 6 == 4) a.Put(px, ly, c); break;                          // dash dot
      case 6: a.Put(px, ly + (i % 4 == 1 ? -1 : i % 4 == 3 ? 1 : 0), c); break;              // wave
      case 7: if (i % 8 < 6) a.Put(px, ly, c); break;                                        // long dash
      case 8: a.Put(px, ly + (i % 4 == 1 ? -1 : i % 4 == 3 ? 1 : 0), c), a.Put(px, ly + 3 + (i % 4 == 1 ? -1 : i % 4 == 3 ? 1 : 0), c); break;
      case 9: a.Fill(px, ly + (i % 4 == 1 ? -1 : i % 4 == 3 ? 1 : 0), px, ly + 1 + (i % 4 == 1 ? -1 : i % 4 == 3 ? 1 : 0), c); break;
    }
  }
}
void PicUlColor(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 0); }
void PicUlWord(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 1); }
void PicUlDouble(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 2); }
void PicUlDotted(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 3); }
void PicUlDash(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 4); }
void PicUlDashDot(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 5); }
void PicUlWave(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 6); }
void PicUlLong(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 7); }
void PicUlDoubleWave(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 8); }
void PicUlHeavyWave(TArtCell& a, int x, int y, int w, int h, uint8_t c) { Underlined(a, x, y, w, h, c, 9); }

// The lines come after the letters so that they cross them: the letters fill the rows y + 2 to y +
// 11, and the lines are at y + 5 and y + 8.
void PicStrike2(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  a.Text("AB", x + w / 2 - 7, y + 2, 2, kBlack);
  a.Line(x, y + 5, x + w - 1, y + 5, c);
  a.Line(x, y + 8, x + w - 1, y + 8, c);
  (void)h;
}

void PicIndex(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  for (int k = 0; k < 3; ++k) {
    const int ly = y + 1 + k * (h / 3);
    a.Line(x, ly + 2, x + w / 2 - k * 2, ly + 2, kBlack);
    for (int px = x + w / 2 - k * 2 + 2; px < x + w - 5; px += 2) a.Put(px, ly + 4, kGrey);
    a.Text(k == 0 ? "1" : k == 1 ? "4" : "7", x + w - 3, ly, 1, c);
  }
}

void PicBookmark(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int l = x + w / 2 - 4, r = x + w / 2 + 3;
  a.Fill(l, y, r, y + h - 1, c);
  for (int i = 0; i < 4; ++i) a.Line(x + w / 2 - i, y + h - 1 - i, x + w / 2 - 1 + i, y + h - 1 - i, kWhite);
  a.Frame(l, y, r, y, kBlack);
}

void PicRefresh(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int cx = x + w / 2, cy = y + h / 2, r = std::min(w, h) / 2 - 2;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      // Keeps a ring of about two pixels and leaves out a wedge at the upper right. The loop below
      // puts a triangle there, seven pixels wide at its top row and one at its fourth, as the head
      // of the turning arrow.
      if (d <= r * r && d >= (r - 2) * (r - 2) && !(dx > 0 && dy < 0 && dx > -dy / 2)) a.Put(cx + dx, cy + dy, c);
    }
  for (int i = 0; i < 4; ++i) a.Line(cx + 1 + i, cy - r - 1 + i, cx + 7 - i, cy - r - 1 + i, c);  // the arrow's head
}

void PicPilcrow(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int l = x + w / 2 - 6;
  Disc(a, l + 4, y + 5, 4, c, c);
  a.Fill(l + 4, y + 1, l + 9, y + 2, c);
  a.Fill(l + 5, y + 1, l + 6, y + h - 1, c);
  a.Fill(l + 9, y + 1, l + 10, y + h - 1, c);
}

void PicGoTo(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  Sheet(a, x + w / 2, y, x + w - 1, y + h - 1);
  TextRows(a, x + w / 2 + 2, y + 3, x + w - 3, 4, 3, kGrey);
  a.Fill(x, y + h / 2 - 1, x + w / 2 + 2, y + h / 2 + 1, c);
  for (int i = 0; i < 4; ++i) a.Line(x + w / 2 + i, y + h / 2 - 4 + i, x + w / 2 + i, y + h / 2 + 4 - i, c);
}

void PicHelp(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  const int r = std::min(w, h) / 2 - 1, cx = x + w / 2, cy = y + h / 2;
  Disc(a, cx, cy, r, c, c);
  a.Text("?", cx - 3, cy - 5, 2, kWhite);
}

// Reuses the keyboard picture in a box that is four rows lower and shorter, with grey in place of
// c, so that the coloured help disc in the corner stands out.
void PicHotKeysHelp(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  PicKeyboard(a, x, y + 4, w, h - 4, kGrey);
  Disc(a, x + w - 5, y + 4, 4, c, c);
  a.Text("?", x + w - 6, y + 2, 1, kWhite);
}

// Small marks drawn over another picture's lower right corner.
void MarkPlus(TArtCell& a, int x, int y, int w, int h, uint8_t) {
  // The five marks leave their colour parameter unnamed and use fixed colours, so in
  // "clipboard+plus" the colour of the line goes to the clipboard alone. This one, the cross and
  // the tick first clear a white patch, or their strokes would run into the picture below.
  const int cx = x + w - 4, cy = y + h - 4;
  a.Fill(cx - 4, cy - 4, cx + 4, cy + 4, kWhite);
  a.Fill(cx - 3, cy - 1, cx + 3, cy, kGreen);
  a.Fill(cx - 1, cy - 3, cx, cy + 3, kGreen);
}
void MarkCross(TArtCell& a, int x, int y, int w, int h, uint8_t) {
  const int x0 = x + w - 7, y0 = y + h - 7;
  a.Fill(x0 - 1, y0 - 1, x0 + 6, y0 + 6, kWhite);
  // Each diagonal is put twice, the second time one row lower for thickness. The added (i < 5) is
  // 0 at the last step, which keeps the cross within its 6 x 6 square.
  for (int i = 0; i < 6; ++i) a.Put(x0 + i, y0 + i, kRed), a.Put(x0 + 5 - i, y0 + i, kRed), a.Put(x0 + i, y0 + i + (i < 5), kRed), a.Put(x0 + 5 - i, y0 + i + (i < 5), kRed);
}
void MarkTick(TArtCell& a, int x, int y, int w, int h, uint8_t) {
  const int x0 = x + w - 8, y0 = y + h - 7;
  a.Fill(x0 - 1, y0 - 1, x0 + 7, y0 + 6, kWhite);
  a.Line(x0, y0 + 3, x0 + 2, y0 + 5, kGreen), a.Line(x0 + 2, y0 + 5, x0 + 6, y0, kGreen);
  a.Line(x0, y0 + 2, x0 + 2, y0 + 4, kGreen), a.Line(x0 + 2, y0 + 4, x0 + 6, y0 - 1, kGreen);
}
void MarkDot(TArtCell& a, int x, int y, int w, int h, uint8_t) { Disc(a, x + w - 4, y + h - 4, 3, kRed, kBlack); }
void MarkPen(TArtCell& a, int x, int y, int w, int h, uint8_t) {
  const int x0 = x + w - 9, y0 = y + h - 1;
  // Eight overlapping 2 x 2 blocks climb to the right; the first two, at the lower left, are black
  // for the pen's point.
  for (int i = 0; i < 8; ++i) a.Fill(x0 + i, y0 - i - 1, x0 + i + 1, y0 - i, i < 2 ? kBlack : kYellow);
}

// The table border buttons: a square of Rows x Cols cells whose set edges are drawn solid in
// the colour, two pixels wide, and whose other edges are dotted grey. Kind: 0 no borders, 1 the
// inner edges, 2 the outer edges, 3 every edge.
template <int Rows, int Cols, int Kind>
void PicBorders(TArtCell& a, int x, int y, int w, int h, uint8_t c) {
  // A square is used even in a wide box, centred in it, so rows and columns of the table keep the
  // same size. x1 and y1 are its last pixels, not one past them.
  const int n = std::min(w, h), x0 = x + (w - n) / 2, y0 = y + (h - n) / 2, x1 = x0 + n - 1, y1 = y0 + n - 1;
  const bool outer = Kind == 2 || Kind == 3, inner = Kind == 1 || Kind == 3;
  a.Fill(x0, y0, x1, y1, kWhite);
  // Dots on one checkerboard from the square's corner: where two dotted edges meet, no dot
  // stands next to another (a line of even length would end on a dot beside the corner's).
  auto dotted = [&](int ax, int ay, int bx, int by) {
    // Takes horizontal and vertical lines alike: the coordinate whose two ends are equal stays put
    // and the other one advances. The parity is counted from the square's corner and not from the
    // line's own start, so crossing lines agree about the shared pixel.
    for (int px = ax, py = ay; px <= bx && py <= by; px += ax == bx ? 0 : 1, py += ay == by ? 0 : 1)
      if ((px - x0 + py - y0) % 2 == 0) a.Put(px, py, kGrey);
  };
  // The first of the two middle pixels. For n = 20 a solid inner line covers offsets 9 and 10 of 0
  // to 19, exactly in the middle, and a dotted one lies on offset 9.
  const int mx = x0 + n / 2 - 1, my = y0 + n / 2 - 1;
  if (Rows > 1) {
    if (inner)
      a.Fill(x0, my, x1, my + 1, c);
    else
      dotted(x0, my, x1, my);
  }
  if (Cols > 1) {
    if (inner)
      a.Fill(mx, y0, mx + 1, y1, c);
    else
      dotted(mx, y0, mx, y1);
  }
  // The outer edges come after the inner ones, so with Kind 2 the solid outline covers the ends of
  // the dotted inner lines.
  if (outer) {
    a.Fill(x0, y0, x1, y0 + 1, c), a.Fill(x0, y1 - 1, x1, y1, c);
    a.Fill(x0, y0, x0 + 1, y1, c), a.Fill(x1 - 1, y0, x1, y1, c);
  } else {
    dotted(x0, y0, x1, y0), dotted(x0, y1, x1, y1), dotted(x0, y0, x0, y1), dotted(x1, y0, x1, y1);
  }
}

// Draws nothing, but gives "text" and "none" an entry in the table. Without one ArtShapes would
// take these names for unknown and ParseArt would refuse the line.
void ShapeNone(TArtCell&, int, int, int, int, uint8_t) {}

struct TArtShape {
  const char* Name;
  TShapeFn Draw;
};

// The names a picture line may use in its shape field. A new picture needs a function of type
// TShapeFn and an entry here. A name must not contain "+", at which ArtShapes splits, and of two
// equal names the first would win. The order has no other meaning.
constexpr TArtShape kArtShapes[] = {
    {"page", ShapePage},     {"folder", ShapeFolder}, {"disk", ShapeDisk},     {"printer", ShapePrinter},
    {"right", ShapeArrowR},  {"left", ShapeArrowL},   {"up", ShapeArrowU},     {"down", ShapeArrowD},
    {"table", ShapeTable},   {"list", ShapeList},     {"brush", ShapeBrush},   {"glass", ShapeGlass},
    {"cross", ShapeCross},   {"check", ShapeCheck},   {"box", ShapeBox},       {"frame", ShapeFrame},
    {"window", ShapeWindow}, {"gear", ShapeGear},     {"text", ShapeNone},     {"none", ShapeNone},
    // pictograms
    {"columns", PicColumns},     {"numbered", PicNumbered},   {"bulleted", PicBulleted},   {"hyphen", PicHyphen},
    {"header", PicHeader},       {"footer", PicFooter},       {"pagenumber", PicPageNumber}, {"footnote", PicFootnote},
    {"clock", PicClock},         {"calendar", PicCalendar},   {"symbol", PicSymbol},       {"hline", PicHLine},
    {"field", PicField},         {"sectionbreak", PicSectionBreak}, {"link", PicLink},     {"card", PicCard},
    {"count", PicCount},         {"completion", PicCompletion}, {"book", PicBook},         {"repeat", PicRepeat},
    {"longline", PicLongLine},   {"envelope", PicEnvelope},   {"star", PicStar},           {"clipboard", PicClipboard},
    {"join", PicJoin},           {"split", PicSplit},         {"sortup", PicSortUp},       {"sortdown", PicSortDown},
    {"shadow", PicShadow},       {"scale", PicScale},         {"expand", PicExpand},       {"compress", PicCompress},
    {"globe", PicGlobe},         {"minimize", PicMinimize},   {"sidebyside", PicSideBySide}, {"syncscroll", PicSyncScroll},
    {"home", PicHome},           {"palette", PicPalette},     {"batch", PicBatch},         {"exit", PicExit},
    {"wand", PicWand},           {"hand", PicHand},           {"marker", PicMarker},       {"fontcolor", PicFontColor},
    {"select", PicSelect},       {"multiselect", PicMultiSelect}, {"invert", PicInvert},   {"duplicate", PicDuplicate},
    {"margins", PicMargins},     {"insertmode", PicInsertMode}, {"keyboard", PicKeyboard}, {"hruler", PicHRuler},
    {"vruler", PicVRuler},       {"toolbar", PicToolbar},     {"hscroll", PicHScroll},     {"vscroll", PicVScroll},
    {"statusbar", PicStatusBar}, {"panel", PicPanel},         {"whitespace", PicWhiteSpace}, {"spacing1", PicSpacing1},
    {"spacing15", PicSpacing15}, {"spacing2", PicSpacing2},   {"paraspacing", PicParaSpacing}, {"keeplines", PicKeepLines},
    {"style", PicStyle},         {"ulcolor", PicUlColor},     {"ulword", PicUlWord},       {"uldouble", PicUlDouble},
    {"uldotted", PicUlDotted},   {"uldash", PicUlDash},       {"uldashdot", PicUlDashDot}, {"ulwave", PicUlWave},
    {"ullong", PicUlLong},       {"uldoublewave", PicUlDoubleWave}, {"ulheavywave", PicUlHeavyWave}, {"strike2", PicStrike2},
    {"index", PicIndex},         {"bookmark", PicBookmark},   {"refresh", PicRefresh},     {"pilcrow", PicPilcrow},
    {"goto", PicGoTo},           {"help", PicHelp},           {"hotkeyshelp", PicHotKeysHelp},
    // marks over another picture ("clipboard+plus")
    {"plus", MarkPlus},          {"xmark", MarkCross},        {"tick", MarkTick},          {"dot", MarkDot},
    {"pen", MarkPen},
    // table border buttons: kind and layout (rows x columns)
    {"bordersnone11", PicBorders<1, 1, 0>},  {"bordersnone21", PicBorders<2, 1, 0>},
    {"bordersnone12", PicBorders<1, 2, 0>},  {"bordersnone22", PicBorders<2, 2, 0>},
    {"bordersinner21", PicBorders<2, 1, 1>}, {"bordersinner12", PicBorders<1, 2, 1>},
    {"bordersinner22", PicBorders<2, 2, 1>}, {"bordersouter21", PicBorders<2, 1, 2>},
    {"bordersouter12", PicBorders<1, 2, 2>}, {"bordersouter22", PicBorders<2, 2, 2>},
    {"bordersall11", PicBorders<1, 1, 3>},   {"bordersall21", PicBorders<2, 1, 3>},
    {"bordersall12", PicBorders<1, 2, 3>},   {"bordersall22", PicBorders<2, 2, 3>},
};

// An exact comparison that minds upper and lower case. Null stands for an unknown name, which
// ArtShapes passes on as an empty list.
TShapeFn ArtShape(const std::string& name) {
  for (const TArtShape& s : kArtShapes)
    if (name == s.Name) return s.Draw;
  return nullptr;
}

// The parts of a composed shape ("clipboard+plus"); empty when one is unknown.
std::vector<TShapeFn> ArtShapes(const std::string& name) {
  std::vector<TShapeFn> parts;
  size_t p = 0;
  // Runs on when p equals the length, so that an empty part is looked up too and found unknown.
  // "page+" therefore fails instead of counting as "page", and an empty name fails as well. For a
  // plain "page" p becomes 5 after the first part and the loop ends.
  while (p <= name.size()) {
    size_t q = name.find('+', p);
    if (q == std::string::npos) q = name.size();
    TShapeFn part = ArtShape(name.substr(p, q - p));
    // One unknown part gives up the whole name: an empty list is the sign of a fault for ParseArt,
    // and a shorter list would hide it.
    if (!part) return {};
    parts.push_back(part);
    p = q + 1;
  }
  return parts;
}

// Draws one picture: the shape above its label, or the label alone and large ("text"), or the
// shape over the whole cell when there is no label.
void DrawArt(TArtCell& a, const std::string& shape, const std::string& label, uint8_t c) {
  const int w = a.W(), h = a.H();
  // The 24-pixel toolbar pictures get a margin of 2, the 16-pixel glyphs one of 1.
  const int margin = h >= 20 ? 2 : 1;
  const std::vector<TShapeFn> parts = ArtShapes(shape);
  if (shape == "text" || shape.rfind("text+", 0) == 0) {
    // The largest scale that fits inside the margins is taken. In a 24 x 24 cell "A" gets 3, "AB"
    // would be 21 wide against 20 and gets 2, and "ABC" is still 22 wide at 2 and gets 1. Scale 1
    // is used even when the label is too wide, and the cell cuts off the rest.
    int scale = 3;
    while (scale > 1 && (TextWidth(label, scale) > w - 2 * margin || 5 * scale > h - 2 * margin)) --scale;
    a.Text(label, (w - TextWidth(label, scale)) / 2, (h - 5 * scale) / 2, scale, c);
    // Part 0 is "text" itself, which has nothing to draw, so this starts at 1. The marks come
    // after the label and lie over it.
    for (size_t i = 1; i < parts.size(); ++i) parts[i](a, margin, margin, w - 2 * margin, h - 2 * margin, c);
    return;
  }
  if (label.empty()) {
    // Parts are drawn from left to right in the name, so a mark must follow the picture it belongs
    // to, as in "clipboard+plus".
    for (TShapeFn draw : parts) draw(a, margin, margin, w - 2 * margin, h - 2 * margin, c);
    return;
  }
  // The label has the five rows from here: 18 to 22 in a 24-pixel cell, 11 to 15 in a 16-pixel
  // one. The shape's box then ends at row 15 or row 8, which leaves two rows free between a shape
  // that keeps to its box and the label. The label is black here, whatever the colour of the
  // shape.
  const int labelTop = h - 5 - margin + 1;
  for (TShapeFn draw : parts) draw(a, margin + 1, margin - 1, w - 2 * margin - 2, labelTop - margin - 1, c);
  a.Text(label, (w - TextWidth(label, 1)) / 2, labelTop, 1, kBlack);
}

// One picture line after checking. Shape stays the text of the field, which DrawArt resolves
// again; Label is empty where the line has "-"; Color is a position in kArtPalette.
struct TArtLine {
  int64_t Id;
  std::string Shape, Label;
  uint8_t Color;
};

// Stops at the first fault with its line number in error and returns false; lines may then hold
// the records read so far, and CompileToolbarArt drops them. With glyphs set, the ids must be the
// positions in the strip; otherwise they are ids in ascending order.
bool ParseArt(const std::string& text, bool glyphs, std::vector<TArtLine>& lines, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    // Counted before comments and empty lines are skipped, so that the number in a message is the
    // line's number in the text.
    ++number;
    // std::getline leaves the carriage return of a CR LF line end in place. It would stick to the
    // last field, and "blue" with it would be an unknown colour.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    std::vector<std::string> f;
    // Reading fields this way gives no empty field after a TAB at the end of the line, so a line
    // whose colour is left out has three fields and fails the count below.
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    if (f.size() != 4) return fail("expected ID, SHAPE, LABEL and COLOUR separated by tabs");
    char* end = nullptr;
    const long long id = std::strtoll(f[0].c_str(), &end, 10);
    // The end pointer must stand at the end of the field, or something like "12x" would pass as
    // 12. The test for an empty field is needed besides, since there the pointer also stands at
    // the terminating zero.
    if (f[0].empty() || *end != 0) return fail("bad id \"" + f[0] + "\"");
    // Checked here so that DrawArt, which has no way to report a fault, gets names that resolve to
    // at least one part.
    if (ArtShapes(f[1]).empty()) return fail("unknown shape \"" + f[1] + "\"");
    // "-" means no label, as does an empty field, so a single minus can't be a label although the
    // font has the character; "A-" can.
    std::string label = f[2] == "-" ? std::string() : f[2];
    for (char c : label)
      if (!ArtGlyph(c)) return fail(std::string("no pixel-font character '") + c + "'");
    // DrawArt would otherwise leave the cell blank apart from any marks, as a text picture
    // consists of its label.
    if ((f[1] == "text" || f[1].rfind("text+", 0) == 0) && label.empty()) return fail("a text picture needs a label");
    // A command's picture shows what it does: a plain box or frame with a caption shows
    // nothing but the caption (the control glyphs from 1000000000 on are not commands).
    if (!glyphs && !label.empty() && (f[1] == "box" || f[1] == "frame") && id < 1000000000)
      return fail("a blank " + f[1] + " with a caption: draw a pictogram of the command");
    const int color = ArtColorIndex(f[3]);
    if (color < 0) return fail("unknown colour \"" + f[3] + "\"");
    // A glyph's id must equal the count of records so far, which ties the order in the text to the
    // place in the strip. Other ids may leave gaps but must rise strictly and lie between 0 and
    // INT32_MAX, so the 32-bit ids written later lose nothing and hold no id twice.
    if (glyphs ? id != static_cast<long long>(lines.size())
               : (!lines.empty() && id <= lines.back().Id) || id < 0 || id > INT32_MAX)
      return fail(glyphs ? "glyphs are numbered 0, 1, 2 ... in order" : "ids must increase");
    lines.push_back({id, f[1], label, static_cast<uint8_t>(color)});
  }
  // A text with nothing but comments fails. It would otherwise lead to an image of width 0, which
  // PNG doesn't allow.
  if (lines.empty()) {
    error = "no pictures";
    return false;
  }
  return true;
}

// PNG stores its numbers with the highest byte first, the reverse of the ids CompileToolbarArt
// writes, so the two are not interchangeable.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

// Appends length, type, data and checksum. The length counts the data alone, while the checksum
// covers type and data but not the length, which is why start is taken after the length is
// written. The type must have four characters. For the empty IEND chunk the length is 0 and the
// checksum covers four bytes.
void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

// Needs width * height pixels, row by row, since the rows are copied without a check, and three
// palette bytes for a colour. Every pixel value must be the position of a colour in the palette.
std::vector<uint8_t> WritePalettePng(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& paletteRgb) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, static_cast<uint32_t>(width));
  PutBe32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette, no interlace
  PutChunk(out, "IHDR", header);
  // The palette must stand before the image data in a palette PNG, so the order of these PutChunk
  // calls is fixed.
  PutChunk(out, "PLTE", paletteRgb);
  std::vector<uint8_t> raw;
  // The extra one for a row is its filter byte. A strip 240 wide and 24 high has 241 * 24 = 5784
  // bytes before packing.
  raw.reserve(static_cast<size_t>((width + 1) * height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * width,
               pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width);
  }
  // The bound is zlib's worst case for this input, so the packing can be done in a single call.
  // compress2 then sets size to the bytes really used, and the resize cuts off the rest, which
  // must not go into the chunk.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

// The text is parsed in full before out is touched, so on a fault out keeps its old content. An
// image and a list of ids made from the same text agree in order: the picture of id number i,
// counted from 0, starts at pixel 24 * i of the strip.
bool CompileToolbarArt(const std::string& text, TArtKind kind, std::vector<uint8_t>& out,
                       std::string& error) {
  std::vector<TArtLine> lines;
  if (!ParseArt(text, kind == TArtKind::GlyphStrip, lines, error)) return false;
  out.clear();
  // The ids alone, four bytes each with the lowest first and no count before them, so the reader
  // gets the number from the length. An id of 258 is written as 02 01 00 00.
  if (kind == TArtKind::ToolbarIds) {
    for (const TArtLine& l : lines) {
      const auto v = static_cast<uint32_t>(l.Id);
      out.insert(out.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                             static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)});
    }
    return true;
  }
  const bool glyphs = kind == TArtKind::GlyphStrip;
  const int height = glyphs ? 16 : 24;
  int width = 0;
  // The first 25 glyphs are 16 pixels wide and the later ones 21; the other pictures are all 24. A
  // strip of 27 glyphs is 25 * 16 + 2 * 21 = 442 pixels wide. The same choice is made for w in the
  // loop below and must stay equal to this one, or the cells would not fill the strip exactly.
  for (size_t i = 0; i < lines.size(); ++i) width += glyphs ? (i < 25 ? 16 : 21) : 24;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), glyphs ? kKey : kWhite);
  int x = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int w = glyphs ? (i < 25 ? 16 : 21) : 24;
    // A fresh cell for a picture keeps a shape that reaches too far from painting on its
    // neighbour, as Put cuts it off at the cell's own edge. The background must be the one the
    // strip was filled with.
    TArtCell cell(w, height, glyphs ? kKey : kWhite);
    DrawArt(cell, lines[i].Shape, lines[i].Label, lines[i].Color);
    // Copied row by row because the rows differ in length: w pixels in the cell, width in the
    // strip, with x as the left edge of this picture.
    for (int y = 0; y < height; ++y)
      std::copy_n(cell.Pixels().begin() + y * w, w, pixels.begin() + y * width + x);
    x += w;
  }
  std::vector<uint8_t> palette;
  // All entries go in, in table order and with the key colour among them, because the pixels hold
  // positions in kArtPalette. Leaving one out would shift the colours after it.
  for (const TArtColor& c : kArtPalette) palette.insert(palette.end(), {c.R, c.G, c.B});
  out = WritePalettePng(width, height, pixels, palette);
  return true;
}


}  // namespace qv::restool
