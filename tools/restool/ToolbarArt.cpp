#include "ToolbarArt.h"

#include <zlib.h>

#include <algorithm>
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

constexpr TArtColor kArtPalette[] = {
    {"white", 255, 255, 255}, {"black", 0, 0, 0},        {"grey", 128, 128, 128},
    {"silver", 192, 192, 192}, {"red", 200, 40, 40},     {"green", 40, 140, 40},
    {"blue", 40, 90, 200},    {"yellow", 235, 190, 30}, {"orange", 225, 115, 30},
    {"purple", 130, 50, 160}, {"teal", 30, 130, 130},   {"navy", 30, 50, 110},
    {"brown", 130, 80, 45},   {"key", 128, 128, 0},     {"sky", 160, 200, 240},
    {"pink", 240, 160, 190},
};
constexpr uint8_t kWhite = 0, kBlack = 1, kGrey = 2, kSilver = 3, kBrown = 12, kKey = 13, kSky = 14;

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
    {'^', ".#.#.#........."}, {'*', "#.#.#.#.#......"}, {'@', ".#.#.##.##...##"},
};

const char* ArtGlyph(char c) {
  for (const TArtChar& ch : kArtFont)
    if (ch.C == c) return ch.Rows;
  return nullptr;
}

bool ArtPixel(const char* rows, int x, int y) {
  return rows[y * 3 + x] == '#';
}

// ---- A cell to draw on -----------------------------------------------------------------------

class TArtCell {
 public:
  TArtCell(int w, int h, uint8_t background) : w_(w), h_(h), px_(static_cast<size_t>(w * h), background) {}
  int W() const { return w_; }
  int H() const { return h_; }
  void Put(int x, int y, uint8_t c) {
    if (x >= 0 && y >= 0 && x < w_ && y < h_) px_[static_cast<size_t>(y * w_ + x)] = c;
  }
  void Fill(int x0, int y0, int x1, int y1, uint8_t c) {  // inclusive corners
    for (int y = y0; y <= y1; ++y)
      for (int x = x0; x <= x1; ++x) Put(x, y, c);
  }
  void Frame(int x0, int y0, int x1, int y1, uint8_t c) {
    for (int x = x0; x <= x1; ++x) Put(x, y0, c), Put(x, y1, c);
    for (int y = y0; y <= y1; ++y) Put(x0, y, c), Put(x1, y, c);
  }
  void Line(int x0, int y0, int x1, int y1, uint8_t c) {
    const int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
    int err = dx + dy;
    while (true) {
      Put(x0, y0, c);
      if (x0 == x1 && y0 == y1) break;
      const int e2 = 2 * err;
      if (e2 >= dy) err += dy, x0 += sx;
      if (e2 <= dx) err += dx, y0 += sy;
    }
  }
  void Text(const std::string& s, int x, int y, int scale, uint8_t c) {
    for (char ch : s) {
      if (const char* g = ArtGlyph(ch))
        for (int gy = 0; gy < 5; ++gy)
          for (int gx = 0; gx < 3; ++gx)
            if (ArtPixel(g, gx, gy)) Fill(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1, y + gy * scale + scale - 1, c);
      x += 4 * scale;
    }
  }
  const std::vector<uint8_t>& Pixels() const { return px_; }

 private:
  int w_, h_;
  std::vector<uint8_t> px_;
};

int TextWidth(const std::string& s, int scale) { return s.empty() ? 0 : (4 * static_cast<int>(s.size()) - 1) * scale; }

// ---- Shapes: each drawn into the box (x, y, w, h) in colour c with black outlines -------------

using TShapeFn = void (*)(TArtCell&, int x, int y, int w, int h, uint8_t c);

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
  const auto put = [&](int u, int v) {
    int px = u, py = v;
    if (turn == 1) px = n - 1 - v, py = u;         // down
    if (turn == 2) px = n - 1 - u, py = n - 1 - v;  // left
    if (turn == 3) px = v, py = n - 1 - u;          // up
    a.Put(x + (w - n) / 2 + px, y + (h - n) / 2 + py, c);
  };
  const int mid = n / 2, shaft = std::max(1, n / 6);
  for (int u = 0; u < n / 2; ++u)
    for (int v = mid - shaft; v <= mid + shaft; ++v) put(u, v);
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
  for (int i = 0; i <= 3; ++i) a.Line(x + i * (w - 1) / 3, y, x + i * (w - 1) / 3, y + h - 1, kBlack);
  for (int i = 0; i <= 3; ++i) a.Line(x, y + i * (h - 1) / 3, x + w - 1, y + i * (h - 1) / 3, kBlack);
}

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
  const int n = std::min(w, h), cx = x + w / 2, cy = y + h / 2, r = n / 2 - 1;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx) {
      const int d = dx * dx + dy * dy;
      const bool tooth = (dx == 0 || dy == 0 || dx == dy || dx == -dy);
      if (d <= (r - 2) * (r - 2) || (tooth && d <= r * r)) a.Put(cx + dx, cy + dy, c);
      if (d <= 2) a.Put(cx + dx, cy + dy, kWhite);
    }
}

void ShapeNone(TArtCell&, int, int, int, int, uint8_t) {}

struct TArtShape {
  const char* Name;
  TShapeFn Draw;
};

constexpr TArtShape kArtShapes[] = {
    {"page", ShapePage},     {"folder", ShapeFolder}, {"disk", ShapeDisk},     {"printer", ShapePrinter},
    {"right", ShapeArrowR},  {"left", ShapeArrowL},   {"up", ShapeArrowU},     {"down", ShapeArrowD},
    {"table", ShapeTable},   {"list", ShapeList},     {"brush", ShapeBrush},   {"glass", ShapeGlass},
    {"cross", ShapeCross},   {"check", ShapeCheck},   {"box", ShapeBox},       {"frame", ShapeFrame},
    {"window", ShapeWindow}, {"gear", ShapeGear},     {"text", ShapeNone},     {"none", ShapeNone},
};

TShapeFn ArtShape(const std::string& name) {
  for (const TArtShape& s : kArtShapes)
    if (name == s.Name) return s.Draw;
  return nullptr;
}

// Draws one picture: the shape above its label, or the label alone and large ("text"), or the
// shape over the whole cell when there is no label.
void DrawArt(TArtCell& a, const std::string& shape, const std::string& label, uint8_t c) {
  const int w = a.W(), h = a.H();
  const int margin = h >= 20 ? 2 : 1;
  if (shape == "text") {
    int scale = 3;
    while (scale > 1 && (TextWidth(label, scale) > w - 2 * margin || 5 * scale > h - 2 * margin)) --scale;
    a.Text(label, (w - TextWidth(label, scale)) / 2, (h - 5 * scale) / 2, scale, c);
    return;
  }
  TShapeFn draw = ArtShape(shape);
  if (label.empty()) {
    draw(a, margin, margin, w - 2 * margin, h - 2 * margin, c);
    return;
  }
  const int labelTop = h - 5 - margin + 1;
  draw(a, margin + 1, margin - 1, w - 2 * margin - 2, labelTop - margin - 1, c);
  a.Text(label, (w - TextWidth(label, 1)) / 2, labelTop, 1, kBlack);
}

struct TArtLine {
  int64_t Id;
  std::string Shape, Label;
  uint8_t Color;
};

bool ParseArt(const std::string& text, bool glyphs, std::vector<TArtLine>& lines, std::string& error) {
  std::istringstream in(text);
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    const auto fail = [&](const std::string& what) {
      error = "line " + std::to_string(number) + ": " + what;
      return false;
    };
    std::vector<std::string> f;
    std::istringstream fields(line);
    std::string field;
    while (std::getline(fields, field, '\t')) f.push_back(field);
    if (f.size() != 4) return fail("expected ID, SHAPE, LABEL and COLOUR separated by tabs");
    char* end = nullptr;
    const long long id = std::strtoll(f[0].c_str(), &end, 10);
    if (f[0].empty() || *end != 0) return fail("bad id \"" + f[0] + "\"");
    if (!ArtShape(f[1])) return fail("unknown shape \"" + f[1] + "\"");
    std::string label = f[2] == "-" ? std::string() : f[2];
    for (char c : label)
      if (!ArtGlyph(c)) return fail(std::string("no pixel-font character '") + c + "'");
    if (f[1] == "text" && label.empty()) return fail("a text picture needs a label");
    const int color = ArtColorIndex(f[3]);
    if (color < 0) return fail("unknown colour \"" + f[3] + "\"");
    if (glyphs ? id != static_cast<long long>(lines.size())
               : (!lines.empty() && id <= lines.back().Id) || id < 0 || id > INT32_MAX)
      return fail(glyphs ? "glyphs are numbered 0, 1, 2 ... in order" : "ids must increase");
    lines.push_back({id, f[1], label, static_cast<uint8_t>(color)});
  }
  if (lines.empty()) {
    error = "no pictures";
    return false;
  }
  return true;
}

void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  out.insert(out.end(), {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16),
                         static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)});
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  PutBe32(out, static_cast<uint32_t>(crc));
}

}  // namespace

std::vector<uint8_t> WritePalettePng(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& paletteRgb) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  PutBe32(header, static_cast<uint32_t>(width));
  PutBe32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 3, 0, 0, 0});  // 8-bit palette, no interlace
  PutChunk(out, "IHDR", header);
  PutChunk(out, "PLTE", paletteRgb);
  std::vector<uint8_t> raw;
  raw.reserve(static_cast<size_t>((width + 1) * height));
  for (int32_t y = 0; y < height; ++y) {
    raw.push_back(0);  // filter: none
    raw.insert(raw.end(), pixels.begin() + static_cast<ptrdiff_t>(y) * width,
               pixels.begin() + static_cast<ptrdiff_t>(y + 1) * width);
  }
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  PutChunk(out, "IDAT", packed);
  PutChunk(out, "IEND", {});
  return out;
}

bool CompileToolbarArt(const std::string& text, TArtKind kind, std::vector<uint8_t>& out,
                       std::string& error) {
  std::vector<TArtLine> lines;
  if (!ParseArt(text, kind == TArtKind::GlyphStrip, lines, error)) return false;
  out.clear();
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
  for (size_t i = 0; i < lines.size(); ++i) width += glyphs ? (i < 25 ? 16 : 21) : 24;
  std::vector<uint8_t> pixels(static_cast<size_t>(width * height), glyphs ? kKey : kWhite);
  int x = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int w = glyphs ? (i < 25 ? 16 : 21) : 24;
    TArtCell cell(w, height, glyphs ? kKey : kWhite);
    DrawArt(cell, lines[i].Shape, lines[i].Label, lines[i].Color);
    for (int y = 0; y < height; ++y)
      std::copy_n(cell.Pixels().begin() + y * w, w, pixels.begin() + y * width + x);
    x += w;
  }
  std::vector<uint8_t> palette;
  for (const TArtColor& c : kArtPalette) palette.insert(palette.end(), {c.R, c.G, c.B});
  out = WritePalettePng(width, height, pixels, palette);
  return true;
}


}  // namespace qv::restool
