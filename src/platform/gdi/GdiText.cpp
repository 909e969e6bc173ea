// Text output and measurement through the installed text renderer.
#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

IGdiTextRenderer*& Renderer() {
  static IGdiTextRenderer* renderer = nullptr;
  return renderer;
}

constexpr uint32_t kMaxTextLength = 1u << 20;

// Code page 1252 at 0x80-0x9F (0 = undefined, kept as the byte value).
constexpr char16_t k1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

const LOGFONTA* FontOf(const Dc& d) {
  const Font* f = FindFont(d.State.Font.Value);
  return f ? &f->Log : nullptr;
}

// rgb under a coverage of alpha (1 to 254) of the text colour, channel by channel, rounded.
inline uint32_t Blend(uint32_t under, uint32_t textRgb, uint32_t alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t dc = (under >> shift) & 0xFF, tc = (textRgb >> shift) & 0xFF;
    out |= ((dc * (255 - alpha) + tc * alpha + 127) / 255) << shift;
  }
  return out;
}

// A span of 32-bit pixels set to one value. The count and value are locals, so the stores do
// not make the compiler read the run again.
inline void FillSpan32(uint8_t* out, size_t count, uint32_t value) {
  // Four pixels a step as two 64-bit stores, then the rest.
  const uint64_t pair = uint64_t{value} << 32 | value;
  size_t k = 0;
  for (; k + 4 <= count; k += 4, out += 16) {
    std::memcpy(out, &pair, 8);
    std::memcpy(out + 8, &pair, 8);
  }
  for (; k < count; ++k, out += 4) std::memcpy(out, &value, 4);
}

// A span of 32-bit 0x00RRGGBB pixels under partial coverage of the text colour.
inline void BlendSpan32(uint8_t* out, const uint8_t* alpha, size_t count, uint32_t textRgb) {
  for (size_t k = 0; k < count; ++k, out += 4) {
    uint32_t v;
    std::memcpy(&v, out, 4);
    v = Blend(v & 0xFFFFFF, textRgb, alpha[k]);
    std::memcpy(out, &v, 4);
  }
}

// Draws one glyph's coverage in the text colour, a clipped row span at a time: solid coverage
// takes the text colour, partial coverage blends it over the surface (16 bits and more; below,
// coverage of at least half is solid and the rest leaves the pixel). The clip rectangles do not
// overlap, so taking them one by one paints what taking the rows one by one would.
void DrawGlyph(Target& t, const TGlyphBitmap& g, int64_t penX, int64_t baseline, uint32_t textRgb,
               uint32_t textNative) {
  if (g.Width <= 0 || g.Height <= 0 ||
      g.Coverage.size() < static_cast<size_t>(g.Width) * static_cast<size_t>(g.Height))
    return;
  const bool blend = t.Surface->BitCount >= 16;
  const bool plainRgb = t.Format->Bits() == 33;  // native values are 0x00RRGGBB
  const int64_t glyphLeft = penX + g.Left, glyphTop = baseline - g.Top;
  for (const TRect& c : t.Clip) {
    const int64_t x0 = std::max<int64_t>(glyphLeft, c.Left);
    const int64_t x1 = std::min<int64_t>(glyphLeft + g.Width, c.Right);
    const int64_t y0 = std::max<int64_t>(glyphTop, c.Top);
    const int64_t y1 = std::min<int64_t>(glyphTop + g.Height, c.Bottom);
    if (x0 >= x1 || y0 >= y1) continue;
    const int32_t n = static_cast<int32_t>(x1 - x0), px = static_cast<int32_t>(x0);
    const uint8_t* a = g.Coverage.data() + static_cast<size_t>(y0 - glyphTop) * g.Width +
                       static_cast<size_t>(x0 - glyphLeft);
    if (plainRgb && !g.Runs.empty()) {
      // 32-bit rows in place, run by run: full runs are filled, partial ones blended.
      const bool wholeRows = x0 == glyphLeft && x1 == glyphLeft + g.Width;
      for (int64_t y = y0; y < y1; ++y) {
        const size_t row = static_cast<size_t>(y - glyphTop);
        uint8_t* line = t.Surface->Row(static_cast<int32_t>(y));
        const uint8_t* cover = g.Coverage.data() + row * static_cast<size_t>(g.Width);
        if (wholeRows) {
          // The clip holds the glyph's width: no run needs cutting.
          uint8_t* at = line + static_cast<size_t>(glyphLeft) * 4;
          for (uint32_t r = g.RowRuns[row], end = g.RowRuns[row + 1]; r < end; ++r) {
            const TCoverageRun& run = g.Runs[r];
            const size_t x = run.X, length = run.Length;
            if (run.Solid) FillSpan32(at + x * 4, length, textNative);
            else BlendSpan32(at + x * 4, cover + x, length, textRgb);
          }
          continue;
        }
        for (uint32_t r = g.RowRuns[row], end = g.RowRuns[row + 1]; r < end; ++r) {
          const TCoverageRun& run = g.Runs[r];
          const int64_t from = std::max<int64_t>(glyphLeft + run.X, x0);
          const int64_t to = std::min<int64_t>(glyphLeft + run.X + run.Length, x1);
          if (from >= to) continue;
          uint8_t* out = line + static_cast<size_t>(from) * 4;
          const size_t count = static_cast<size_t>(to - from);
          if (run.Solid) FillSpan32(out, count, textNative);
          else BlendSpan32(out, cover + (from - glyphLeft), count, textRgb);
        }
      }
      continue;
    }
    if (plainRgb) {
      // 32-bit rows are read and written in place.
      for (int64_t y = y0; y < y1; ++y, a += g.Width) {
        uint8_t* out = t.Surface->Row(static_cast<int32_t>(y)) + static_cast<size_t>(px) * 4;
        for (int32_t k = 0; k < n; ++k, out += 4) {
          const uint32_t alpha = a[k];
          if (alpha == 0) continue;
          uint32_t v = textNative;
          if (alpha < 255) {
            std::memcpy(&v, out, 4);
            v = Blend(v & 0xFFFFFF, textRgb, alpha);
          }
          std::memcpy(out, &v, 4);
        }
      }
      continue;
    }
    for (int64_t y = y0; y < y1; ++y, a += g.Width) {
      const int32_t py = static_cast<int32_t>(y);
      if (t.Db.size() < static_cast<size_t>(n)) t.Db.resize(static_cast<size_t>(n));
      uint32_t* d = t.Db.data();
      ReadRow(*t.Surface, py, px, n, d);
      for (int32_t k = 0; k < n; ++k) {
        const uint32_t alpha = a[k];
        if (alpha == 0) continue;
        if (alpha >= 255 || !blend) {
          if (alpha >= 128 || blend) d[k] = textNative;
          continue;
        }
        d[k] = t.Format->FromRgb(Blend(t.Format->ToRgb(d[k]), textRgb, alpha));
      }
      WriteRow(*t.Surface, py, px, n, d);
    }
  }
}

// Four 32-bit pixels, and for each 4-bit group of a mask the lanes its bits select.
typedef uint32_t TTextPixels4 __attribute__((vector_size(16)));
constexpr TTextPixels4 MaskLanesOf(unsigned bits) {
  return TTextPixels4{bits & 1 ? ~0u : 0u, bits & 2 ? ~0u : 0u, bits & 4 ? ~0u : 0u, bits & 8 ? ~0u : 0u};
}
constexpr TTextPixels4 kTextMaskLanes[16] = {
    MaskLanesOf(0),  MaskLanesOf(1),  MaskLanesOf(2),  MaskLanesOf(3),  MaskLanesOf(4),  MaskLanesOf(5),
    MaskLanesOf(6),  MaskLanesOf(7),  MaskLanesOf(8),  MaskLanesOf(9),  MaskLanesOf(10), MaskLanesOf(11),
    MaskLanesOf(12), MaskLanesOf(13), MaskLanesOf(14), MaskLanesOf(15)};

// Sets the 32-bit pixels line[x] whose bit x of the mask row is set, for x in [from, to), to
// value. A word of the mask with every bit set is a plain fill; a word of mixed bits inside
// the range is merged four pixels at a time without a branch on its bits (short runs of
// glyph patterns would make any per-run branch a guess); the range's partial end words go
// bit by bit.
void FillMaskRow(uint8_t* line, const uint64_t* bits, size_t from, size_t to, uint32_t value) {
  const TTextPixels4 value4 = {value, value, value, value};
  for (size_t w = from / 64; w * 64 < to; ++w) {
    const size_t first = w * 64;
    uint64_t v = bits[w];
    if (first < from) v &= ~uint64_t{0} << (from - first);
    if (to - first < 64) v &= (uint64_t{1} << (to - first)) - 1;
    if (!v) continue;
    uint8_t* out = line + first * 4;
    if (v == ~uint64_t{0}) {
      FillSpan32(out, 64, value);
    } else if (first >= from && to - first >= 64) {
      for (int k = 0; k < 16; ++k, out += 16, v >>= 4) {
        const TTextPixels4 m = kTextMaskLanes[v & 15];
        TTextPixels4 p;
        std::memcpy(&p, out, 16);
        p = (p & ~m) | (value4 & m);
        std::memcpy(out, &p, 16);
      }
    } else {
      for (; v; v &= v - 1) std::memcpy(out + std::countr_zero(v) * 4, &value, 4);
    }
  }
}

// Scratch rows of the union of a run's glyph masks, kept between runs.
std::vector<uint64_t>& SolidUnionBuffer() {
  static thread_local std::vector<uint64_t> buffer;
  return buffer;
}

// Draws a run of glyphs that cover their pixels fully or not at all (each with a solid mask)
// on a 32-bit 0x00RRGGBB surface: every pixel that any glyph covers inside the clip takes the
// text colour, which is what drawing them one by one paints. Their masks are joined first, so
// a pixel that overlapping glyphs share is written once. False (nothing drawn) when the run
// does not qualify: fewer than two glyphs drawn, a glyph without a mask, or a union inside
// the clip of more than a million words (a 8192 x 8192 area).
bool DrawSolidGlyphUnion(Target& t, const TGlyphBitmap* const* glyphs, const int32_t* advances,
                         uint32_t count, int64_t left, int64_t baseline, uint32_t textNative) {
  if (t.Format->Bits() != 33 || t.Clip.empty()) return false;
  // The glyphs' bounds, and whether each can be joined.
  int64_t gx0 = INT64_MAX, gy0 = INT64_MAX, gx1 = INT64_MIN, gy1 = INT64_MIN;
  uint32_t drawn = 0;
  int64_t pen = left;
  for (uint32_t i = 0; i < count; pen += advances[i], ++i) {
    const TGlyphBitmap* g = glyphs[i];
    if (!g || g->Width <= 0 || g->Height <= 0) continue;
    if (g->MaskWords != (g->Width + 63) / 64 ||
        g->SolidMask.size() != static_cast<size_t>(g->Height) * static_cast<size_t>(g->MaskWords))
      return false;
    ++drawn;
    gx0 = std::min(gx0, pen + g->Left);
    gx1 = std::max(gx1, pen + g->Left + g->Width);
    gy0 = std::min(gy0, baseline - g->Top);
    gy1 = std::max(gy1, baseline - g->Top + g->Height);
  }
  if (drawn < 2) return false;
  // The union's box: the glyphs' bounds within the clip's (which lie within the surface).
  int64_t cx0 = INT64_MAX, cy0 = INT64_MAX, cx1 = INT64_MIN, cy1 = INT64_MIN;
  for (const TRect& c : t.Clip) {
    cx0 = std::min<int64_t>(cx0, c.Left);
    cy0 = std::min<int64_t>(cy0, c.Top);
    cx1 = std::max<int64_t>(cx1, c.Right);
    cy1 = std::max<int64_t>(cy1, c.Bottom);
  }
  const int64_t bx0 = std::max(gx0, cx0), bx1 = std::min(gx1, cx1);
  const int64_t by0 = std::max(gy0, cy0), by1 = std::min(gy1, cy1);
  if (bx0 >= bx1 || by0 >= by1) return true;  // nothing of the run is inside the clip
  const size_t rowWords = static_cast<size_t>((bx1 - bx0 + 63) / 64);
  const size_t rows = static_cast<size_t>(by1 - by0);
  if (rowWords * rows > (size_t{1} << 20)) return false;
  std::vector<uint64_t>& bits = SolidUnionBuffer();
  bits.assign(rowWords * rows, 0);
  pen = left;
  for (uint32_t i = 0; i < count; pen += advances[i], ++i) {
    const TGlyphBitmap* g = glyphs[i];
    if (!g || g->Width <= 0 || g->Height <= 0) continue;
    const int64_t top = baseline - g->Top;
    const int64_t y0 = std::max(top, by0), y1 = std::min(top + g->Height, by1);
    // The glyph's left edge in the union's bits; words wholly outside it are left out.
    const int64_t shift = pen + g->Left - bx0;
    if (y0 >= y1 || shift >= static_cast<int64_t>(rowWords) * 64 || shift + g->Width <= 0) continue;
    // Column by column of mask words: where a word lands is the same on every row.
    const size_t maskStride = static_cast<size_t>(g->MaskWords), rowCount = static_cast<size_t>(y1 - y0);
    for (int32_t w = 0; w < g->MaskWords; ++w) {
      const int64_t at = shift + int64_t{w} * 64;
      if (at <= -64) continue;
      if (at >= static_cast<int64_t>(rowWords) * 64) break;
      const uint64_t* mask = g->SolidMask.data() + static_cast<size_t>(y0 - top) * maskStride + static_cast<size_t>(w);
      uint64_t* out = bits.data() + static_cast<size_t>(y0 - by0) * rowWords;
      if (at < 0) {
        const unsigned sh = static_cast<unsigned>(-at);
        for (size_t k = 0; k < rowCount; ++k) out[k * rowWords] |= mask[k * maskStride] >> sh;
        continue;
      }
      out += static_cast<size_t>(at / 64);
      const unsigned sh = static_cast<unsigned>(at % 64);
      if (sh == 0) {
        for (size_t k = 0; k < rowCount; ++k) out[k * rowWords] |= mask[k * maskStride];
      } else if (static_cast<size_t>(at / 64) + 1 < rowWords) {
        for (size_t k = 0; k < rowCount; ++k) {
          const uint64_t m = mask[k * maskStride];
          out[k * rowWords] |= m << sh;
          out[k * rowWords + 1] |= m >> (64 - sh);
        }
      } else {
        for (size_t k = 0; k < rowCount; ++k) out[k * rowWords] |= mask[k * maskStride] << sh;
      }
    }
  }
  // The union's pixels, clip rectangle by clip rectangle (they do not overlap).
  for (const TRect& c : t.Clip) {
    const int64_t x0 = std::max<int64_t>(bx0, c.Left), x1 = std::min<int64_t>(bx1, c.Right);
    const int64_t y0 = std::max<int64_t>(by0, c.Top), y1 = std::min<int64_t>(by1, c.Bottom);
    if (x0 >= x1 || y0 >= y1) continue;
    for (int64_t y = y0; y < y1; ++y) {
      uint8_t* line = t.Surface->Row(static_cast<int32_t>(y)) + static_cast<size_t>(bx0) * 4;
      FillMaskRow(line, bits.data() + static_cast<size_t>(y - by0) * rowWords, static_cast<size_t>(x0 - bx0),
                  static_cast<size_t>(x1 - bx0), textNative);
    }
  }
  return true;
}

// A font turned by a quarter: 900 runs the text upwards (turned counter-clockwise), 2700
// downwards; 0 for any other escapement (drawn level).
int32_t QuarterTurnOf(const LOGFONTA& font) {
  const int32_t e = ((font.lfEscapement % 3600) + 3600) % 3600;
  return e == 900 || e == 2700 ? e : 0;
}

// The glyph's coverage turned by the quarter (its runs left empty: drawn pixel by pixel).
TGlyphBitmap TurnedGlyph(const TGlyphBitmap& g, int32_t turn) {
  TGlyphBitmap r;
  if (g.Width <= 0 || g.Height <= 0 ||
      g.Coverage.size() < static_cast<size_t>(g.Width) * static_cast<size_t>(g.Height))
    return r;
  r.Width = g.Height;
  r.Height = g.Width;
  r.Coverage.assign(g.Coverage.size(), 0);
  for (int32_t gy = 0; gy < g.Height; ++gy)
    for (int32_t gx = 0; gx < g.Width; ++gx) {
      // Upwards: the glyph's x runs up the device, its y to the right; downwards the reverse.
      const int32_t rx = turn == 900 ? gy : g.Height - 1 - gy;
      const int32_t ry = turn == 900 ? g.Width - 1 - gx : gx;
      r.Coverage[static_cast<size_t>(ry) * r.Width + rx] = g.Coverage[static_cast<size_t>(gy) * g.Width + gx];
    }
  return r;
}

// A rectangle of the text's own frame (u along the baseline, v down from it, both from the
// reference point) in device pixels, for the turn.
TRect TurnedRect(TPoint ref, int32_t turn, int64_t u0, int64_t u1, int64_t v0, int64_t v1) {
  if (turn == 900)
    return TRect{ClampCoord(ref.X + v0), ClampCoord(ref.Y - u1), ClampCoord(ref.X + v1), ClampCoord(ref.Y - u0)};
  return TRect{ClampCoord(ref.X - v1), ClampCoord(ref.Y + u0), ClampCoord(ref.X - v0), ClampCoord(ref.Y + u1)};
}

}  // namespace

size_t BuildCoverageRuns(TGlyphBitmap& glyph) {
  glyph.Runs.clear();
  glyph.RowRuns.clear();
  glyph.SolidMask.clear();
  glyph.MaskWords = 0;
  const int32_t w = glyph.Width, h = glyph.Height;
  if (w <= 0 || h <= 0 || w > UINT16_MAX ||
      glyph.Coverage.size() < static_cast<size_t>(w) * static_cast<size_t>(h))
    return 0;
  glyph.RowRuns.reserve(static_cast<size_t>(h) + 1);
  const uint8_t* a = glyph.Coverage.data();
  for (int32_t y = 0; y < h; ++y, a += w) {
    glyph.RowRuns.push_back(static_cast<uint32_t>(glyph.Runs.size()));
    for (int32_t x = 0; x < w;) {
      if (a[x] == 0) {
        ++x;
        continue;
      }
      const bool solid = a[x] == 255;
      const int32_t from = x;
      while (x < w && a[x] != 0 && (a[x] == 255) == solid) ++x;
      glyph.Runs.push_back(
          {static_cast<uint16_t>(from), static_cast<uint16_t>(x - from), solid});
    }
  }
  glyph.RowRuns.push_back(static_cast<uint32_t>(glyph.Runs.size()));
  glyph.Runs.shrink_to_fit();
  const bool allSolid = std::all_of(glyph.Runs.begin(), glyph.Runs.end(),
                                    [](const TCoverageRun& run) { return run.Solid; });
  if (allSolid) {
    const int32_t words = (w + 63) / 64;
    glyph.MaskWords = words;
    glyph.SolidMask.assign(static_cast<size_t>(h) * static_cast<size_t>(words), 0);
    for (int32_t y = 0; y < h; ++y) {
      uint64_t* row = glyph.SolidMask.data() + static_cast<size_t>(y) * static_cast<size_t>(words);
      for (uint32_t r = glyph.RowRuns[static_cast<size_t>(y)], end = glyph.RowRuns[static_cast<size_t>(y) + 1];
           r < end; ++r)
        for (uint32_t x = glyph.Runs[r].X, x1 = x + glyph.Runs[r].Length; x < x1; ++x)
          row[x / 64] |= uint64_t{1} << (x % 64);
    }
  }
  return glyph.Runs.capacity() * sizeof(TCoverageRun) +
         glyph.RowRuns.capacity() * sizeof(uint32_t) + glyph.SolidMask.capacity() * sizeof(uint64_t);
}

std::u16string IGdiTextRenderer::DecodeAnsi(const LOGFONTA&, std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    const char16_t mapped = (c >= 0x80 && c < 0xA0) ? k1252[c - 0x80] : 0;
    out.push_back(mapped ? mapped : static_cast<char16_t>(c));
  }
  return out;
}

bool IGdiTextRenderer::PrepareRun(const LOGFONTA& font, std::u16string_view text,
                                  TEXTMETRICA& metrics, int32_t* advances,
                                  const TGlyphBitmap** glyphs) {
  if (!GetTextMetrics(font, metrics)) return false;
  if (advances) GetAdvances(font, text, advances);
  if (glyphs) {
    runGlyphs_.resize(text.size());
    for (size_t i = 0; i < text.size();) {
      const size_t at = i;
      const char32_t ch = NextChar(text, i);
      for (size_t k = at; k < i; ++k) glyphs[k] = nullptr;
      TGlyphBitmap& glyph = runGlyphs_[at];
      glyph = TGlyphBitmap();
      if (RenderGlyph(font, ch, glyph)) glyphs[at] = &glyph;
    }
  }
  return true;
}

IGdiTextRenderer* SetTextRenderer(IGdiTextRenderer* renderer) {
  IGdiTextRenderer* old = Renderer();
  Renderer() = renderer;
  return old;
}

IGdiTextRenderer* GetTextRenderer() {
  return Renderer();
}

bool ExtTextOutW(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                 const char16_t* text, uint32_t count, const int32_t* dx) {
  Dc* d = FindDc(dc.Value);
  if (!d || (count > 0 && !text) || count > kMaxTextLength) return false;
  if (d->Recording) RecordText(dc.Value, x, y, options, rect, text, count, dx);
  if (d->State.Mapped) return MappedTextOut(dc, x, y, options, rect, text, count, dx);
  const LOGFONTA* font = FontOf(*d);
  IGdiTextRenderer* renderer = Renderer();
  Target t;
  const bool drawable = PrepareTarget(dc.Value, t);
  if (drawable && rect && (options & ETO_OPAQUE))
    PaintRect(t, ToDevice(d->State, *rect), MakeSolidPattern(t, ResolveColor(*d, d->State.BkColor)),
              0xF0);
  if (count == 0) return true;
  if (!renderer || !font) return false;
  // One request to the renderer for the run: metrics, advances and glyphs.
  TEXTMETRICA tm;
  const std::u16string_view view(text, count);
  std::vector<int32_t> advances(count, 0);
  if (dx) std::copy_n(dx, count, advances.begin());
  std::vector<const TGlyphBitmap*> glyphs(drawable ? count : 0, nullptr);
  if (!renderer->PrepareRun(*font, view, tm, dx ? nullptr : advances.data(),
                            drawable ? glyphs.data() : nullptr))
    return false;
  int64_t width = 0;
  for (int32_t a : advances) width += a;

  const uint32_t align = d->State.TextAlign;
  TPoint ref{x, y};
  if (align & TA_UPDATECP) ref = d->State.Position;
  int64_t left = ref.X;
  if ((align & TA_CENTER) == TA_CENTER)
    left -= width / 2;
  else if (align & TA_RIGHT)
    left -= width;
  int64_t baseline = ref.Y;
  if ((align & TA_BASELINE) == TA_BASELINE) {
  } else if (align & TA_BOTTOM) {
    baseline -= tm.tmDescent;
  } else {
    baseline += tm.tmAscent;
  }
  if (align & TA_UPDATECP) {
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      d->State.Position.X = ClampCoord(ref.X - width);
    } else {
      d->State.Position.X = ClampCoord(ref.X + width);
    }
  }
  if (!drawable) return true;

  // To device coordinates.
  const TPoint origin = ToDevice(d->State, 0, 0);
  if (const int32_t turn = QuarterTurnOf(*font)) {
    // The text's own frame: u along the baseline, v down from it, from the reference point.
    const TPoint devRef{ClampCoord(int64_t{ref.X} + origin.X), ClampCoord(int64_t{ref.Y} + origin.Y)};
    const int64_t u0 = left - ref.X, v0 = baseline - ref.Y;
    if (d->State.BkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
      PaintRect(t, TurnedRect(devRef, turn, u0, u0 + width, v0 - tm.tmAscent, v0 + tm.tmDescent),
                MakeSolidPattern(t, ResolveColor(*d, d->State.BkColor)), 0xF0);
    if (rect && (options & ETO_CLIPPED)) {
      TRect r = ToDevice(d->State, *rect);
      t.Clip = CombineRects(t.Clip, IsEmpty(r) ? std::vector<TRect>{} : std::vector<TRect>{r}, RGN_AND);
    }
    const uint32_t textRgb = ResolveColor(*d, d->State.TextColor);
    const uint32_t textNative = t.Format->FromRgb(textRgb);
    int64_t pen = u0;
    for (uint32_t i = 0; i < count; ++i) {
      if (const TGlyphBitmap* g = glyphs[i]) {
        const TGlyphBitmap turned = TurnedGlyph(*g, turn);
        // The glyph's box in the text frame, then its device corner.
        const int64_t gu0 = pen + g->Left, gu1 = gu0 + g->Width;
        const int64_t gv0 = v0 - g->Top, gv1 = gv0 + g->Height;
        const TRect box = TurnedRect(devRef, turn, gu0, gu1, gv0, gv1);
        DrawGlyph(t, turned, box.Left, box.Top, textRgb, textNative);
      }
      pen += advances[i];
    }
    const int32_t thickness = std::max(1, (tm.tmAscent + tm.tmDescent) / 20);
    const Pattern bar = MakeSolidPattern(t, textRgb);
    auto drawTurnedBar = [&](int64_t top) {
      PaintRect(t, TurnedRect(devRef, turn, u0, u0 + width, top, top + thickness), bar, 0xF0);
    };
    if (font->lfUnderline) drawTurnedBar(v0 + std::max(1, tm.tmDescent / 2) - thickness / 2);
    if (font->lfStrikeOut) drawTurnedBar(v0 - tm.tmAscent / 3);
    return true;
  }
  left += origin.X;
  baseline += origin.Y;
  if (d->State.BkMode == OPAQUE && !(rect && (options & ETO_OPAQUE)))
    PaintRect(t,
              TRect{ClampCoord(left), ClampCoord(baseline - tm.tmAscent), ClampCoord(left + width),
                    ClampCoord(baseline + tm.tmDescent)},
              MakeSolidPattern(t, ResolveColor(*d, d->State.BkColor)), 0xF0);
  if (rect && (options & ETO_CLIPPED)) {
    TRect r = ToDevice(d->State, *rect);
    t.Clip =
        CombineRects(t.Clip, IsEmpty(r) ? std::vector<TRect>{} : std::vector<TRect>{r}, RGN_AND);
  }
  const uint32_t textRgb = ResolveColor(*d, d->State.TextColor);
  const uint32_t textNative = t.Format->FromRgb(textRgb);
  if (!DrawSolidGlyphUnion(t, glyphs.data(), advances.data(), count, left, baseline, textNative)) {
    int64_t penX = left;
    for (uint32_t i = 0; i < count; ++i) {
      if (glyphs[i]) DrawGlyph(t, *glyphs[i], penX, baseline, textRgb, textNative);
      penX += advances[i];
    }
  }
  // Underline and strike-out: bars of the text's width.
  const int32_t thickness = std::max(1, (tm.tmAscent + tm.tmDescent) / 20);
  const Pattern bar = MakeSolidPattern(t, textRgb);
  auto drawBar = [&](int64_t top) {
    PaintRect(t,
              TRect{ClampCoord(left), ClampCoord(top), ClampCoord(left + width),
                    ClampCoord(top + thickness)},
              bar, 0xF0);
  };
  if (font->lfUnderline) drawBar(baseline + std::max(1, tm.tmDescent / 2) - thickness / 2);
  if (font->lfStrikeOut) drawBar(baseline - tm.tmAscent / 3);
  return true;
}

bool ExtTextOutA(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                 const char* text, uint32_t count, const int32_t* dx) {
  Dc* d = FindDc(dc.Value);
  if (!d || (count > 0 && !text) || count > kMaxTextLength) return false;
  const LOGFONTA* font = FontOf(*d);
  if (count == 0 || !Renderer() || !font)
    return ExtTextOutW(dc, x, y, options, rect, nullptr, 0, nullptr) && count == 0;
  const std::u16string wide = Renderer()->DecodeAnsi(*font, std::string_view(text, count));
  // Per-byte advances apply to the decoded characters one to one.
  std::vector<int32_t> advances;
  if (dx) advances.assign(dx, dx + count);
  if (dx) advances.resize(wide.size(), 0);
  return ExtTextOutW(dc, x, y, options, rect, wide.data(), static_cast<uint32_t>(wide.size()),
                     dx ? advances.data() : nullptr);
}

bool TextOutA(HDC dc, int32_t x, int32_t y, const char* text, int count) {
  if (count < 0) return false;
  return ExtTextOutA(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

bool TextOutW(HDC dc, int32_t x, int32_t y, const char16_t* text, int count) {
  if (count < 0) return false;
  return ExtTextOutW(dc, x, y, 0, nullptr, text, static_cast<uint32_t>(count), nullptr);
}

bool GetTextExtentPoint32W(HDC dc, const char16_t* text, int count, TSize* size) {
  Dc* d = FindDc(dc.Value);
  if (!d || !size || count < 0 || static_cast<uint32_t>(count) > kMaxTextLength ||
      (count > 0 && !text))
    return false;
  const LOGFONTA* font = FontOf(*d);
  IGdiTextRenderer* renderer = Renderer();
  TEXTMETRICA tm;
  if (!renderer || !font || !renderer->GetTextMetrics(*font, tm)) return false;
  std::vector<int32_t> advances(static_cast<size_t>(count), 0);
  if (count > 0)
    renderer->GetAdvances(*font, std::u16string_view(text, static_cast<size_t>(count)),
                          advances.data());
  int64_t width = 0;
  for (int32_t a : advances) width += a;
  size->cx = static_cast<int32_t>(std::clamp<int64_t>(width, INT32_MIN, INT32_MAX));
  size->cy = tm.tmHeight;
  return true;
}

bool GetTextExtentPoint32A(HDC dc, const char* text, int count, TSize* size) {
  Dc* d = FindDc(dc.Value);
  if (!d || count < 0 || (count > 0 && !text) || !Renderer()) return false;
  const LOGFONTA* font = FontOf(*d);
  if (!font) return false;
  const std::u16string wide =
      Renderer()->DecodeAnsi(*font, std::string_view(text ? text : "", static_cast<size_t>(count)));
  return GetTextExtentPoint32W(dc, wide.data(), static_cast<int>(wide.size()), size);
}

bool GetTextMetricsA(HDC dc, TEXTMETRICA* metrics) {
  Dc* d = FindDc(dc.Value);
  if (!d || !metrics || !Renderer()) return false;
  const LOGFONTA* font = FontOf(*d);
  return font && Renderer()->GetTextMetrics(*font, *metrics);
}

bool GetCharWidth32W(HDC dc, uint32_t first, uint32_t last, int32_t* widths) {
  Dc* d = FindDc(dc.Value);
  if (!d || !widths || last < first || last > 0xFFFF || !Renderer()) return false;
  const LOGFONTA* font = FontOf(*d);
  if (!font) return false;
  for (uint32_t c = first; c <= last; ++c) {
    const char16_t ch = static_cast<char16_t>(c);
    Renderer()->GetAdvances(*font, std::u16string_view(&ch, 1), &widths[c - first]);
  }
  return true;
}

}  // namespace qv::gdi
