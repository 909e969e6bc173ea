// Text output and measurement through the installed text renderer.
#include <algorithm>
#include <climits>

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

// Draws one glyph's coverage in the text colour.
void DrawGlyph(Target& t, const TGlyphBitmap& g, int64_t penX, int64_t baseline, uint32_t textRgb) {
  if (g.Width <= 0 || g.Height <= 0 ||
      g.Coverage.size() < static_cast<size_t>(g.Width) * static_cast<size_t>(g.Height))
    return;
  const uint32_t textNative = t.Format->FromRgb(textRgb);
  const bool blend = t.Surface->BitCount >= 16;
  for (int32_t row = 0; row < g.Height; ++row) {
    const int64_t y = baseline - g.Top + row;
    for (const TRect& c : t.Clip) {
      if (y < c.Top || y >= c.Bottom) continue;
      const int64_t x0 = std::max<int64_t>(penX + g.Left, c.Left);
      const int64_t x1 = std::min<int64_t>(penX + g.Left + g.Width, c.Right);
      for (int64_t x = x0; x < x1; ++x) {
        const uint32_t a =
            g.Coverage[static_cast<size_t>(row) * g.Width + static_cast<size_t>(x - penX - g.Left)];
        if (a == 0) continue;
        const int32_t px = static_cast<int32_t>(x), py = static_cast<int32_t>(y);
        if (a >= 255 || !blend) {
          if (a >= 128 || blend) WritePixel(*t.Surface, px, py, textNative);
          continue;
        }
        const uint32_t d = t.Format->ToRgb(ReadPixel(*t.Surface, px, py));
        uint32_t out = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
          const uint32_t dc = (d >> shift) & 0xFF, tc = (textRgb >> shift) & 0xFF;
          out |= ((dc * (255 - a) + tc * a + 127) / 255) << shift;
        }
        WritePixel(*t.Surface, px, py, t.Format->FromRgb(out));
      }
    }
  }
}

}  // namespace

std::u16string IGdiTextRenderer::DecodeAnsi(const LOGFONTA&, std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (unsigned char c : bytes) {
    const char16_t mapped = (c >= 0x80 && c < 0xA0) ? k1252[c - 0x80] : 0;
    out.push_back(mapped ? mapped : static_cast<char16_t>(c));
  }
  return out;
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
  TEXTMETRICA tm;
  if (!renderer->GetTextMetrics(*font, tm)) return false;
  const std::u16string_view view(text, count);
  std::vector<int32_t> advances(count, 0);
  if (dx)
    std::copy_n(dx, count, advances.begin());
  else
    renderer->GetAdvances(*font, view, advances.data());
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
  int64_t penX = left;
  TGlyphBitmap glyph;
  for (uint32_t i = 0; i < count; ++i) {
    char32_t ch = text[i];
    const int64_t here = penX;
    penX += advances[i];
    if (ch >= 0xD800 && ch < 0xDC00 && i + 1 < count && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000) {
      ch = 0x10000 + ((ch - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
      penX += advances[i];
    }
    glyph = TGlyphBitmap();
    if (renderer->RenderGlyph(*font, ch, glyph)) DrawGlyph(t, glyph, here, baseline, textRgb);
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
