// The page player: recorded drawing-layer records drawn onto cairo. The mapping and clipping
// state follows the records on a shadow memory context (the drawing layer's own arithmetic);
// pens, brushes and fonts are the player's own table. Text goes out as real text: the face's
// own file bytes through cairo-ft, one glyph per character at the recorded advances.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>

#include "platform/fonts/Fonts.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"
#include "platform/print/PrintInternal.h"

namespace qv::print::detail {

namespace gd = qv::gdi::detail;

// A face loaded from a font's own file bytes, kept for the process (named outside the file's
// own namespace: the job's resolved fonts below hold it).
struct TPrintFace {
  std::vector<uint8_t> Bytes;
  FT_Face Face = nullptr;
  cairo_font_face_t* Cairo = nullptr;
};

namespace {

FT_Library PrintFreeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

std::map<std::string, std::unique_ptr<TPrintFace>>& PrintFaces() {
  static std::map<std::string, std::unique_ptr<TPrintFace>> faces;
  return faces;
}

}  // namespace

struct TPlayerObject {
  enum Kind { None, Pen, Brush, Font } Type = None;
  uint32_t Style = 0;
  int32_t Width = 0;
  uint32_t Color = 0;
  gdi::LOGFONTA Log;
};

struct TSelected {
  int32_t Pen = -1;  // object index, or -(stock + 2) for stock objects
  int32_t Brush = -1;
  int32_t Font = -1;
};

namespace {

void SetPrintColor(cairo_t* cr, uint32_t colorRef) {
  cairo_set_source_rgb(cr, (colorRef & 0xFF) / 255.0, ((colorRef >> 8) & 0xFF) / 255.0,
                       ((colorRef >> 16) & 0xFF) / 255.0);
}

void AppendPrintUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

// A font of the records resolved once for the job: the drawing layer's font, the face drawn
// from and the glyph of each character (UINT32_MAX until first asked for).
struct TResolvedPrintFont {
  std::shared_ptr<fonts::IFont> Font;
  TPrintFace* Face = nullptr;
  bool FaceLooked = false;
  std::vector<uint32_t> Glyphs;  // by UTF-16 code unit value

  uint32_t GlyphOf(char32_t ch) {
    if (ch < 0x10000) {
      if (Glyphs.empty()) Glyphs.assign(0x10000, UINT32_MAX);
      uint32_t& slot = Glyphs[ch];
      if (slot == UINT32_MAX) slot = FT_Get_Char_Index(Face->Face, Font->DrawnChar(ch));
      return slot;
    }
    return FT_Get_Char_Index(Face->Face, Font->DrawnChar(ch));
  }
};

struct TPagePlayer::State {
  gdi::HDC Shadow;
  // Fonts by the bytes of their logical font: the records of each page create their fonts
  // again, and each is resolved once a job.
  std::unordered_map<std::string, std::unique_ptr<TResolvedPrintFont>> ResolvedFonts;
  // Buffers of the text records, kept between records.
  std::u16string TextBuffer;
  std::vector<double> Advances;
  std::vector<cairo_glyph_t> Glyphs;
  std::vector<cairo_text_cluster_t> Clusters;
  std::string Utf8;
  std::map<uint32_t, TPlayerObject> Objects;
  TSelected Sel;
  std::vector<TSelected> Saved;
  uint32_t TextColor = 0;
  uint32_t BkColor = 0xFFFFFF;
  int BkMode = 2;  // OPAQUE
  uint32_t TextAlign = 0;
  int PolyFill = 1;
  int ArcDirection = 2;
  int StretchMode = 1;  // BLACKONWHITE
  cairo_t* Cr = nullptr;

  State() {
    Shadow = gdi::CreateCompatibleDC(gdi::HDC());
    gdi::SetGraphicsMode(Shadow, gdi::GM_ADVANCED);
  }
  ~State() { gdi::DeleteDC(Shadow); }

  gd::DcState& Dc() { return gd::FindDc(Shadow.Value)->State; }

  TPlayerObject ObjectAt(int32_t sel, TPlayerObject::Kind kind) const {
    TPlayerObject o;
    if (sel >= 0) {
      auto it = Objects.find(static_cast<uint32_t>(sel));
      if (it != Objects.end() && it->second.Type == kind) return it->second;
    }
    const int stock = sel <= -2 ? -sel - 2 : -1;
    o.Type = kind;
    if (kind == TPlayerObject::Pen) {
      o.Style = stock == gdi::NULL_PEN ? gdi::PS_NULL : gdi::PS_SOLID;
      o.Color = stock == gdi::WHITE_PEN ? 0xFFFFFF : 0;
    } else if (kind == TPlayerObject::Brush) {
      o.Style = stock == gdi::NULL_BRUSH ? gdi::BS_NULL : gdi::BS_SOLID;
      static const uint32_t grey[] = {0xFFFFFF, 0xC0C0C0, 0x808080, 0x404040, 0};
      o.Color = stock >= 0 && stock <= 4 ? grey[stock] : 0xFFFFFF;
    } else {
      o.Log = gdi::LOGFONTA{};
      std::strcpy(o.Log.lfFaceName, "Arial");
    }
    return o;
  }

  // The logical-to-device matrix of the current state, after the surface's base.
  void ApplyMapping(const cairo_matrix_t& base) {
    const gdi::XFORM x = gd::StateTransform(Dc());
    cairo_matrix_t m;
    cairo_matrix_init(&m, x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy);
    cairo_matrix_t full;
    cairo_matrix_multiply(&full, &m, &base);
    cairo_set_matrix(Cr, &full);
  }

  // Opens a drawing: clip (device rectangles) and the mapping; Close restores.
  void Open() {
    cairo_save(Cr);
    cairo_matrix_t base;
    cairo_get_matrix(Cr, &base);
    const gd::DcState& s = Dc();
    if (s.HasClip) {
      cairo_new_path(Cr);
      for (const TRect& r : s.Clip)
        cairo_rectangle(Cr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      cairo_clip(Cr);
    }
    ApplyMapping(base);
  }
  void Close() { cairo_restore(Cr); }

  // Fill with the selected brush (false for a null brush).
  bool SetBrush() {
    const TPlayerObject b = ObjectAt(Sel.Brush, TPlayerObject::Brush);
    if (b.Style == gdi::BS_NULL) return false;
    SetPrintColor(Cr, b.Color);
    return true;
  }
  bool SetPen() {
    const TPlayerObject p = ObjectAt(Sel.Pen, TPlayerObject::Pen);
    const uint32_t style = p.Style & 0xF;
    if (style == gdi::PS_NULL) return false;
    SetPrintColor(Cr, p.Color);
    double width = p.Width;
    if (width <= 1) {
      // A cosmetic pen: one printer pixel whatever the mapping.
      double dx = 72.0 / kPrinterDpi, dy = 0;
      cairo_device_to_user_distance(Cr, &dx, &dy);
      width = std::max(std::hypot(dx, dy), 1e-6);
    }
    cairo_set_line_width(Cr, width);
    const double u = std::max(width, 1.0);
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                        dashDotDot[] = {9, 3, 3, 3, 3, 3};
    auto setDash = [&](const double* d, int n) {
      double scaled[6];
      for (int i = 0; i < n; ++i) scaled[i] = d[i] * u;
      cairo_set_dash(Cr, scaled, n, 0);
    };
    if (style == gdi::PS_DASH) setDash(dash, 2);
    else if (style == gdi::PS_DOT) setDash(dot, 2);
    else if (style == gdi::PS_DASHDOT) setDash(dashDot, 4);
    else if (style == gdi::PS_DASHDOTDOT) setDash(dashDotDot, 6);
    return true;
  }
  void FillAndStroke(bool fill, bool stroke) {
    cairo_set_fill_rule(Cr, PolyFill == 1 ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    if (fill && SetBrush()) cairo_fill_preserve(Cr);
    if (stroke && SetPen()) cairo_stroke_preserve(Cr);
    cairo_new_path(Cr);
  }

  void Points(const uint8_t* p, uint32_t size, uint32_t count, uint32_t at, bool small,
              std::vector<TPoint>& out) {
    out.clear();
    const uint32_t each = small ? 4 : 8;
    if (at > size || count > (size - at) / each) return;
    out.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
      const uint8_t* q = p + at + i * each;
      out.push_back(small ? TPoint{gd::GetI16(q), gd::GetI16(q + 2)}
                          : TPoint{gd::GetI32(q), gd::GetI32(q + 4)});
    }
  }

  void PolyShape(uint32_t type, const uint8_t* p, uint32_t size) {
    const bool small = type >= gd::EMR_POLYBEZIER16;
    const uint32_t base = small ? type - (gd::EMR_POLYBEZIER16 - gd::EMR_POLYBEZIER) : type;
    std::vector<std::vector<TPoint>> groups;
    std::vector<TPoint> pts;
    if (base == gd::EMR_POLYPOLYGON || base == gd::EMR_POLYPOLYLINE) {
      if (size < 32) return;
      const uint32_t n = gd::Get32(p + 24), total = gd::Get32(p + 28);
      if (n > (size - 32) / 4) return;
      Points(p, size, total, 32 + n * 4, small, pts);
      if (pts.size() != total) return;
      size_t at = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = gd::Get32(p + 32 + i * 4);
        if (c > pts.size() - at) return;
        groups.emplace_back(pts.begin() + at, pts.begin() + at + c);
        at += c;
      }
    } else {
      if (size < 28) return;
      Points(p, size, gd::Get32(p + 24), 28, small, pts);
      groups.push_back(pts);
    }
    Open();
    cairo_new_path(Cr);
    const bool closed = base == gd::EMR_POLYGON || base == gd::EMR_POLYPOLYGON;
    const bool bezier = base == gd::EMR_POLYBEZIER || base == gd::EMR_POLYBEZIERTO;
    const bool fromCurrent = base == gd::EMR_POLYLINETO || base == gd::EMR_POLYBEZIERTO;
    const double o = closed ? 0.0 : 0.5;
    for (const auto& g : groups) {
      if (g.empty()) continue;
      size_t i = 0;
      if (fromCurrent) {
        const TPoint c = Dc().Position;
        cairo_move_to(Cr, c.X + o, c.Y + o);
      } else {
        cairo_move_to(Cr, g[0].X + o, g[0].Y + o);
        i = 1;
      }
      if (bezier) {
        for (; i + 2 < g.size() + 0 && i + 2 <= g.size() - 1 + 0; i += 3)
          cairo_curve_to(Cr, g[i].X + o, g[i].Y + o, g[i + 1].X + o, g[i + 1].Y + o,
                         g[i + 2].X + o, g[i + 2].Y + o);
      } else {
        for (; i < g.size(); ++i) cairo_line_to(Cr, g[i].X + o, g[i].Y + o);
      }
      if (closed) cairo_close_path(Cr);
    }
    FillAndStroke(closed, true);
    Close();
    if (fromCurrent && !groups.empty() && !groups.back().empty())
      gdi::MoveToEx(Shadow, groups.back().back().X, groups.back().back().Y, nullptr);
  }

  void Box(uint32_t type, const uint8_t* p, uint32_t size) {
    if (size < 24) return;
    const double l = gd::GetI32(p + 8), t = gd::GetI32(p + 12);
    const double r = gd::GetI32(p + 16) + 1.0, b = gd::GetI32(p + 20) + 1.0;
    Open();
    cairo_new_path(Cr);
    if (type == gd::EMR_RECTANGLE) {
      cairo_rectangle(Cr, l, t, r - l, b - t);
      if (SetBrush()) cairo_fill(Cr);
      cairo_new_path(Cr);
      cairo_rectangle(Cr, l + 0.5, t + 0.5, r - l - 1, b - t - 1);
      if (SetPen()) cairo_stroke(Cr);
    } else if (type == gd::EMR_ELLIPSE || type == gd::EMR_ROUNDRECT) {
      double rx = (r - l) / 2, ry = (b - t) / 2;
      if (type == gd::EMR_ROUNDRECT && size >= 32) {
        rx = std::min(rx, gd::GetI32(p + 24) / 2.0);
        ry = std::min(ry, gd::GetI32(p + 28) / 2.0);
      }
      if (rx > 0 && ry > 0) {
        // Four quarter arcs around the corners (one ellipse when the radii are half the box).
        const double cx[] = {r - rx, l + rx, l + rx, r - rx}, cy[] = {t + ry, t + ry, b - ry, b - ry};
        const double a0[] = {-M_PI / 2, M_PI, M_PI / 2, 0};
        cairo_new_sub_path(Cr);
        for (int k = 0; k < 4; ++k) {
          cairo_save(Cr);
          cairo_translate(Cr, (k == 0 || k == 3) ? cx[k] : cx[k], cy[k]);
          cairo_scale(Cr, rx, ry);
          cairo_arc_negative(Cr, 0, 0, 1, a0[k] + M_PI / 2 * (k == 0 ? 0 : 0), a0[k] - M_PI / 2);
          cairo_restore(Cr);
        }
        cairo_close_path(Cr);
        FillAndStroke(true, true);
      }
    } else if (size >= 40) {
      // Arc, chord, pie: the ellipse of the box from the start radial to the end radial.
      const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
      if (rx > 0 && ry > 0) {
        const double a1 = std::atan2((gd::GetI32(p + 28) - cy) / ry, (gd::GetI32(p + 24) - cx) / rx);
        const double a2 = std::atan2((gd::GetI32(p + 36) - cy) / ry, (gd::GetI32(p + 32) - cx) / rx);
        cairo_save(Cr);
        cairo_translate(Cr, cx, cy);
        cairo_scale(Cr, rx, ry);
        if (type == gd::EMR_PIE) cairo_move_to(Cr, 0, 0);
        if (ArcDirection == 1) cairo_arc_negative(Cr, 0, 0, 1, a1, a2);
        else cairo_arc_negative(Cr, 0, 0, 1, a1, a2 > a1 ? a2 - 2 * M_PI : a2);
        cairo_restore(Cr);
        const bool closedShape = type == gd::EMR_PIE || type == gd::EMR_CHORD;
        if (closedShape) cairo_close_path(Cr);
        FillAndStroke(closedShape, true);
      }
    }
    Close();
  }

  // Device-coordinate fill of rectangles given in logical units.
  void FillRects(const std::vector<TRect>& rects, bool black, uint32_t color) {
    Open();
    cairo_new_path(Cr);
    for (const TRect& r : rects)
      cairo_rectangle(Cr, r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    if (black) cairo_set_source_rgb(Cr, 0, 0, 0);
    else SetPrintColor(Cr, color);
    cairo_fill(Cr);
    Close();
  }

  std::vector<TRect> RegionRects(const uint8_t* p, uint32_t size, uint32_t at, uint32_t cb) {
    std::vector<TRect> rects;
    if (at > size || cb > size - at || cb < 32) return rects;
    const uint32_t n = gd::Get32(p + at + 8);
    if (n > (cb - 32) / 16) return rects;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* q = p + at + 32 + i * 16;
      rects.push_back(TRect{gd::GetI32(q), gd::GetI32(q + 4), gd::GetI32(q + 8), gd::GetI32(q + 12)});
    }
    return rects;
  }

  // A DIB's source area as a cairo image (nullptr when unusable).
  cairo_surface_t* Image(const gd::RecordDib& dib, int32_t xSrc, int32_t ySrc, int32_t w, int32_t h) {
    w = std::abs(w);
    h = std::abs(h);
    if (w <= 0 || h <= 0 || w > gd::kMaxSide || h > gd::kMaxSide ||
        int64_t{w} * h > gdi::kMaxPlayBitmapPixels)
      return nullptr;
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const gdi::HBITMAP target = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
    if (!target || !bits) return nullptr;
    const gdi::HDC mem = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ old = gdi::SelectObject(mem, target);
    gdi::PatBlt(mem, 0, 0, w, h, gdi::WHITENESS);
    gdi::StretchDIBits(mem, 0, 0, w, h, xSrc, ySrc, w, h, dib.Bits, &dib.Info, gdi::DIB_RGB_COLORS,
                       gdi::SRCCOPY);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(img);
      uint8_t* dst = cairo_image_surface_get_data(img);
      const int stride = cairo_image_surface_get_stride(img);
      for (int32_t y = 0; y < h; ++y)
        std::memcpy(dst + static_cast<size_t>(y) * stride,
                    static_cast<const uint8_t*>(bits) + static_cast<size_t>(y) * w * 4,
                    static_cast<size_t>(w) * 4);
      cairo_surface_mark_dirty(img);
    }
    gdi::SelectObject(mem, old);
    gdi::DeleteDC(mem);
    gdi::DeleteObject(target);
    return img;
  }

  void PaintImage(cairo_surface_t* img, double x, double y, double cx, double cy, int32_t w,
                  int32_t h) {
    if (!img) return;
    if (cairo_surface_status(img) == CAIRO_STATUS_SUCCESS && w > 0 && h > 0) {
      Open();
      cairo_translate(Cr, x, y);
      cairo_scale(Cr, cx / w, cy / h);
      cairo_set_source_surface(Cr, img, 0, 0);
      // Halftone stretching smooths the picture; the other modes keep its pixels.
      cairo_pattern_set_filter(cairo_get_source(Cr),
                               StretchMode == 4 ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
      cairo_rectangle(Cr, 0, 0, w, h);
      cairo_fill(Cr);
      Close();
    }
    cairo_surface_destroy(img);
  }

  void Blit(uint32_t type, const uint8_t* p, uint32_t size) {
    if (size < 100) return;
    const int32_t x = gd::GetI32(p + 24), y = gd::GetI32(p + 28), cx = gd::GetI32(p + 32),
                  cy = gd::GetI32(p + 36);
    const uint32_t rop = gd::Get32(p + 40);
    const uint32_t cbBmi = gd::Get32(p + 88);
    if (cbBmi == 0) {
      // No source: a pattern operation on the white sheet.
      const uint8_t code = static_cast<uint8_t>(rop >> 16);
      if (code == 0xAA) return;  // destination kept
      Open();
      cairo_rectangle(Cr, x, y, cx, cy);
      if (code == 0x00 || code == 0x55) cairo_set_source_rgb(Cr, 0, 0, 0);  // black, inverted white
      else if (code == 0xFF) cairo_set_source_rgb(Cr, 1, 1, 1);
      else if (!SetBrush()) cairo_set_source_rgb(Cr, 1, 1, 1);
      cairo_fill(Cr);
      Close();
      return;
    }
    gd::RecordDib dib;
    if (!gd::ReadRecordDib(p, size, gd::Get32(p + 84), cbBmi, gd::Get32(p + 92), gd::Get32(p + 96),
                           gd::Get32(p + 80), dib))
      return;
    int32_t sw = cx, sh = cy;
    if (type == gd::EMR_STRETCHBLT) {
      if (size < 108) return;
      sw = gd::GetI32(p + 100);
      sh = gd::GetI32(p + 104);
    }
    PaintImage(Image(dib, gd::GetI32(p + 44), gd::GetI32(p + 48), sw, sh), x, y, cx, cy,
               std::abs(sw), std::abs(sh));
  }

  void StretchDib(const uint8_t* p, uint32_t size) {
    if (size < 80) return;
    gd::RecordDib dib;
    if (!gd::ReadRecordDib(p, size, gd::Get32(p + 48), gd::Get32(p + 52), gd::Get32(p + 56),
                           gd::Get32(p + 60), gd::Get32(p + 64), dib))
      return;
    const int32_t sw = gd::GetI32(p + 40), sh = gd::GetI32(p + 44);
    PaintImage(Image(dib, gd::GetI32(p + 32), gd::GetI32(p + 36), sw, sh), gd::GetI32(p + 24),
               gd::GetI32(p + 28), gd::GetI32(p + 72), gd::GetI32(p + 76), std::abs(sw), std::abs(sh));
  }

  void DibToDevice(const uint8_t* p, uint32_t size) {
    if (size < 76) return;
    gd::RecordDib dib;
    if (!gd::ReadRecordDib(p, size, gd::Get32(p + 48), gd::Get32(p + 52), gd::Get32(p + 56),
                           gd::Get32(p + 60), gd::Get32(p + 64), dib))
      return;
    const int32_t w = gd::GetI32(p + 40), h = gd::GetI32(p + 44);
    PaintImage(Image(dib, gd::GetI32(p + 32), gd::GetI32(p + 36), w, h), gd::GetI32(p + 24),
               gd::GetI32(p + 28), w, h, std::abs(w), std::abs(h));
  }

  TPrintFace* FaceFor(const std::shared_ptr<fonts::IFont>& font, const gdi::LOGFONTA& log) {
    const std::string key = font->FaceName() + "|" + std::to_string(log.lfWeight >= 600) + "|" +
                            std::to_string(log.lfItalic != 0) + "|" + std::to_string(log.lfCharSet);
    auto& slot = PrintFaces()[key];
    if (slot) return slot->Face ? slot.get() : nullptr;
    slot = std::make_unique<TPrintFace>();
    const uint32_t n = font->FontData(0, 0, nullptr, 0);
    if (n == 0 || n == fonts::GDI_ERROR || !PrintFreeType()) return nullptr;
    slot->Bytes.resize(n);
    if (font->FontData(0, 0, slot->Bytes.data(), n) != n) return nullptr;
    if (FT_New_Memory_Face(PrintFreeType(), slot->Bytes.data(), static_cast<FT_Long>(n), 0,
                           &slot->Face) != 0) {
      slot->Face = nullptr;
      return nullptr;
    }
    slot->Cairo = cairo_ft_font_face_create_for_ft_face(slot->Face, 0);
    return slot.get();
  }

  TResolvedPrintFont& ResolvedFont(const gdi::LOGFONTA& log) {
    fonts::TFontDesc desc;
    desc.Height = log.lfHeight;
    desc.Width = log.lfWidth;
    desc.Weight = log.lfWeight;
    desc.Italic = log.lfItalic != 0;
    desc.CharSet = log.lfCharSet;
    desc.FaceName = log.lfFaceName;
    std::string key(reinterpret_cast<const char*>(&desc.Height), sizeof desc.Height);
    key.append(reinterpret_cast<const char*>(&desc.Width), sizeof desc.Width);
    key.append(reinterpret_cast<const char*>(&desc.Weight), sizeof desc.Weight);
    key += static_cast<char>(desc.Italic);
    key += static_cast<char>(desc.CharSet);
    key += desc.FaceName;
    auto& slot = ResolvedFonts[key];
    if (!slot) {
      slot = std::make_unique<TResolvedPrintFont>();
      slot->Font = fonts::FontSystem().CreateFont(desc);
    }
    return *slot;
  }

  void Text(const uint8_t* p, uint32_t size) {
    if (size < 76) return;
    int32_t x = gd::GetI32(p + 36), y = gd::GetI32(p + 40);
    const uint32_t count = gd::Get32(p + 44), offString = gd::Get32(p + 48);
    const uint32_t options = gd::Get32(p + 52);
    const TRect rect{gd::GetI32(p + 56), gd::GetI32(p + 60), gd::GetI32(p + 64), gd::GetI32(p + 68)};
    const uint32_t offDx = gd::Get32(p + 72);
    if (count > (1u << 20) || offString > size || count * 2 > size - offString) return;
    if (offDx && (offDx > size || count > (size - offDx) / 4)) return;
    std::u16string& text = TextBuffer;
    text.resize(count);
    for (uint32_t i = 0; i < count; ++i) text[i] = gd::Get16(p + offString + i * 2);
    const TPlayerObject fo = ObjectAt(Sel.Font, TPlayerObject::Font);
    TResolvedPrintFont& resolved = ResolvedFont(fo.Log);
    const std::shared_ptr<fonts::IFont>& font = resolved.Font;

    if (TextAlign & gdi::TA_UPDATECP) {
      x = Dc().Position.X;
      y = Dc().Position.Y;
    }
    std::vector<double>& adv = Advances;
    adv.assign(count, 0.0);
    double total = 0;
    for (uint32_t i = 0; i < count; ++i) {
      adv[i] = offDx ? gd::GetI32(p + offDx + i * 4) : (font ? font->CharAdvance(text[i]) : 0);
      total += adv[i];
    }
    Open();
    if ((options & gdi::ETO_OPAQUE) && rect.Right > rect.Left && rect.Bottom > rect.Top) {
      cairo_rectangle(Cr, rect.Left, rect.Top, rect.Width(), rect.Height());
      SetPrintColor(Cr, BkColor);
      cairo_fill(Cr);
    }
    if ((options & gdi::ETO_CLIPPED) && rect.Right > rect.Left && rect.Bottom > rect.Top) {
      cairo_rectangle(Cr, rect.Left, rect.Top, rect.Width(), rect.Height());
      cairo_clip(Cr);
    }
    if (font && count) {
      const fonts::TFontMetrics& m = font->Metrics();
      const double em = fo.Log.lfHeight < 0 ? -fo.Log.lfHeight : m.Height - m.InternalLeading;
      cairo_translate(Cr, x, y);
      if (fo.Log.lfEscapement) cairo_rotate(Cr, -fo.Log.lfEscapement * M_PI / 1800.0);
      double startX = 0, baseY = 0;
      const uint32_t horizontal = TextAlign & 6, vertical = TextAlign & 24;
      if (horizontal == gdi::TA_CENTER) startX = -total / 2;
      else if (horizontal == gdi::TA_RIGHT) startX = -total;
      if (vertical == gdi::TA_BASELINE) baseY = 0;
      else if (vertical == gdi::TA_BOTTOM) baseY = -m.Descent;
      else baseY = m.Ascent;
      if (BkMode == 2 && !(options & gdi::ETO_OPAQUE)) {
        cairo_rectangle(Cr, startX, baseY - m.Ascent, total, m.Ascent + m.Descent);
        SetPrintColor(Cr, BkColor);
        cairo_fill(Cr);
      }
      if (em > 0 && !resolved.FaceLooked) {
        resolved.Face = FaceFor(font, fo.Log);
        resolved.FaceLooked = true;
      }
      TPrintFace* face = em > 0 ? resolved.Face : nullptr;
      if (face) {
        std::vector<cairo_glyph_t>& glyphs = Glyphs;
        std::vector<cairo_text_cluster_t>& clusters = Clusters;
        std::string& utf8 = Utf8;
        glyphs.clear();
        clusters.clear();
        utf8.clear();
        double pen = startX;
        std::u16string_view view(text);
        for (size_t i = 0; i < view.size();) {
          const size_t first = i;
          const char32_t ch = gdi::NextChar(view, i);
          double a = 0;
          for (size_t k = first; k < i; ++k) a += adv[k];
          const size_t before = utf8.size();
          AppendPrintUtf8(utf8, ch);
          const unsigned long index = resolved.GlyphOf(ch);
          glyphs.push_back(cairo_glyph_t{index, pen, baseY});
          clusters.push_back(cairo_text_cluster_t{static_cast<int>(utf8.size() - before), 1});
          pen += a;
        }
        cairo_set_font_face(Cr, face->Cairo);
        cairo_set_font_size(Cr, em);
        SetPrintColor(Cr, TextColor);
        cairo_show_text_glyphs(Cr, utf8.data(), static_cast<int>(utf8.size()), glyphs.data(),
                               static_cast<int>(glyphs.size()), clusters.data(),
                               static_cast<int>(clusters.size()), cairo_text_cluster_flags_t(0));
      }
      SetPrintColor(Cr, TextColor);
      const double thick = std::max(em / 20.0, 1.0);
      if (fo.Log.lfUnderline) {
        cairo_rectangle(Cr, startX, baseY + em / 10.0, total, thick);
        cairo_fill(Cr);
      }
      if (fo.Log.lfStrikeOut) {
        cairo_rectangle(Cr, startX, baseY - em * 0.28, total, thick);
        cairo_fill(Cr);
      }
    }
    Close();
    if (TextAlign & gdi::TA_UPDATECP)
      gdi::MoveToEx(Shadow, x + static_cast<int32_t>(std::lround(total)), y, nullptr);
  }

  // The clip of the shadow context with a logical rectangle (intersect or exclude).
  void ClipRect(const uint8_t* p, uint32_t size, int mode) {
    if (size < 24) return;
    gd::DcState& s = Dc();
    TRect r = gd::ToDevice(s, TRect{gd::GetI32(p + 8), gd::GetI32(p + 12),
                                              gd::GetI32(p + 16), gd::GetI32(p + 20)});
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    constexpr int32_t kFar = 1 << 29;
    const std::vector<TRect> base =
        s.HasClip ? s.Clip : std::vector<TRect>{TRect{-kFar, -kFar, kFar, kFar}};
    std::vector<TRect> one;
    if (r.Right > r.Left && r.Bottom > r.Top) one.push_back(r);
    s.Clip = gd::CombineRects(base, one, mode);
    s.HasClip = true;
  }

  void Record(uint32_t type, const uint8_t* p, uint32_t size) {
    const bool draw = Cr != nullptr;
    auto i32 = [&](uint32_t at) { return at + 4 <= size ? gd::GetI32(p + at) : 0; };
    switch (type) {
      case gd::EMR_SETWINDOWEXTEX:
        gdi::SetWindowExtEx(Shadow, i32(8), i32(12), nullptr);
        break;
      case gd::EMR_SETWINDOWORGEX:
        gdi::SetWindowOrgEx(Shadow, i32(8), i32(12), nullptr);
        break;
      case gd::EMR_SETVIEWPORTEXTEX:
        gdi::SetViewportExtEx(Shadow, i32(8), i32(12), nullptr);
        break;
      case gd::EMR_SETVIEWPORTORGEX:
        gdi::SetViewportOrgEx(Shadow, i32(8), i32(12), nullptr);
        break;
      case gd::EMR_SCALEVIEWPORTEXTEX:
        gdi::ScaleViewportExtEx(Shadow, i32(8), i32(12), i32(16), i32(20), nullptr);
        break;
      case gd::EMR_SCALEWINDOWEXTEX:
        gdi::ScaleWindowExtEx(Shadow, i32(8), i32(12), i32(16), i32(20), nullptr);
        break;
      case gd::EMR_SETMAPMODE:
        gdi::SetMapMode(Shadow, i32(8));
        break;
      case gd::EMR_SETWORLDTRANSFORM:
      case gd::EMR_MODIFYWORLDTRANSFORM: {
        if (size < 32) break;
        gdi::XFORM x;
        x.eM11 = gd::GetF32(p + 8);
        x.eM12 = gd::GetF32(p + 12);
        x.eM21 = gd::GetF32(p + 16);
        x.eM22 = gd::GetF32(p + 20);
        x.eDx = gd::GetF32(p + 24);
        x.eDy = gd::GetF32(p + 28);
        if (type == gd::EMR_SETWORLDTRANSFORM) gdi::SetWorldTransform(Shadow, &x);
        else if (size >= 36) gdi::ModifyWorldTransform(Shadow, &x, gd::Get32(p + 32));
        break;
      }
      case gd::EMR_SAVEDC:
        gdi::SaveDC(Shadow);
        Saved.push_back(Sel);
        break;
      case gd::EMR_RESTOREDC: {
        const int32_t level = i32(8);
        const int depth = static_cast<int>(Saved.size());
        const int target = level < 0 ? depth + level : level - 1;
        if (target < 0 || target >= depth) break;
        gdi::RestoreDC(Shadow, level);
        Sel = Saved[static_cast<size_t>(target)];
        Saved.resize(static_cast<size_t>(target));
        break;
      }
      case gd::EMR_MOVETOEX:
        gdi::MoveToEx(Shadow, i32(8), i32(12), nullptr);
        break;
      case gd::EMR_SETTEXTCOLOR:
        TextColor = static_cast<uint32_t>(i32(8));
        break;
      case gd::EMR_SETBKCOLOR:
        BkColor = static_cast<uint32_t>(i32(8));
        break;
      case gd::EMR_SETBKMODE:
        BkMode = i32(8);
        break;
      case gd::EMR_SETTEXTALIGN:
        TextAlign = static_cast<uint32_t>(i32(8));
        break;
      case gd::EMR_SETPOLYFILLMODE:
        PolyFill = i32(8);
        break;
      case gd::EMR_SETARCDIRECTION:
        ArcDirection = i32(8);
        break;
      case gd::EMR_SETSTRETCHBLTMODE:
        StretchMode = i32(8);
        break;
      case gd::EMR_CREATEPEN: {
        if (size < 28) break;
        TPlayerObject o;
        o.Type = TPlayerObject::Pen;
        o.Style = gd::Get32(p + 12);
        o.Width = gd::GetI32(p + 16);
        o.Color = gd::Get32(p + 24);
        Objects[gd::Get32(p + 8)] = o;
        break;
      }
      case gd::EMR_CREATEBRUSHINDIRECT: {
        if (size < 24) break;
        TPlayerObject o;
        o.Type = TPlayerObject::Brush;
        o.Style = gd::Get32(p + 12) == gdi::BS_NULL ? gdi::BS_NULL : gdi::BS_SOLID;
        o.Color = gd::Get32(p + 16);
        Objects[gd::Get32(p + 8)] = o;
        break;
      }
      case gd::EMR_CREATEMONOBRUSH:
      case gd::EMR_CREATEDIBPATTERNBRUSHPT: {
        // Pattern brushes print as a middle grey.
        if (size < 12) break;
        TPlayerObject o;
        o.Type = TPlayerObject::Brush;
        o.Color = 0x808080;
        Objects[gd::Get32(p + 8)] = o;
        break;
      }
      case gd::EMR_EXTCREATEFONTINDIRECTW: {
        if (size < 104) break;
        TPlayerObject o;
        o.Type = TPlayerObject::Font;
        o.Log.lfHeight = gd::GetI32(p + 12);
        o.Log.lfWidth = gd::GetI32(p + 16);
        o.Log.lfEscapement = gd::GetI32(p + 20);
        o.Log.lfOrientation = gd::GetI32(p + 24);
        o.Log.lfWeight = gd::GetI32(p + 28);
        o.Log.lfItalic = p[32];
        o.Log.lfUnderline = p[33];
        o.Log.lfStrikeOut = p[34];
        o.Log.lfCharSet = p[35];
        for (int i = 0; i < 31; ++i) {
          const uint16_t c = gd::Get16(p + 40 + i * 2);
          o.Log.lfFaceName[i] = static_cast<char>(c < 256 ? c : '?');
          if (!c) break;
        }
        o.Log.lfFaceName[31] = 0;
        Objects[gd::Get32(p + 8)] = o;
        break;
      }
      case gd::EMR_SELECTOBJECT: {
        const uint32_t index = static_cast<uint32_t>(i32(8));
        TPlayerObject::Kind kind = TPlayerObject::None;
        int32_t sel = -1;
        if (index & gd::kStockFlag) {
          const int stock = static_cast<int>(index & ~gd::kStockFlag);
          sel = -(stock + 2);
          if (stock <= gdi::NULL_BRUSH) kind = TPlayerObject::Brush;
          else if (stock <= gdi::NULL_PEN) kind = TPlayerObject::Pen;
          else if (stock >= gdi::OEM_FIXED_FONT && stock <= gdi::DEFAULT_GUI_FONT &&
                   stock != gdi::DEFAULT_PALETTE)
            kind = TPlayerObject::Font;
        } else if (auto it = Objects.find(index); it != Objects.end()) {
          kind = it->second.Type;
          sel = static_cast<int32_t>(index);
        }
        if (kind == TPlayerObject::Pen) Sel.Pen = sel;
        else if (kind == TPlayerObject::Brush) Sel.Brush = sel;
        else if (kind == TPlayerObject::Font) Sel.Font = sel;
        break;
      }
      case gd::EMR_DELETEOBJECT:
        Objects.erase(static_cast<uint32_t>(i32(8)));
        break;
      case gd::EMR_INTERSECTCLIPRECT:
        ClipRect(p, size, gdi::RGN_AND);
        break;
      case gd::EMR_EXCLUDECLIPRECT:
        ClipRect(p, size, gdi::RGN_DIFF);
        break;
      case gd::EMR_EXTSELECTCLIPRGN: {
        if (size < 16) break;
        const uint32_t cb = gd::Get32(p + 8);
        gd::DcState& s = Dc();
        if (cb == 0) {
          s.HasClip = false;
          s.Clip.clear();
        } else {
          s.Clip = gd::NormalizeRects(RegionRects(p, size, 16, cb));
          s.HasClip = true;
        }
        break;
      }
      case gd::EMR_OFFSETCLIPRGN: {
        gd::DcState& s = Dc();
        if (!s.HasClip) break;
        const TPoint a = gd::ToDevice(s, 0, 0), b = gd::ToDevice(s, i32(8), i32(12));
        for (TRect& r : s.Clip) {
          r.Left += b.X - a.X;
          r.Right += b.X - a.X;
          r.Top += b.Y - a.Y;
          r.Bottom += b.Y - a.Y;
        }
        break;
      }
      default:
        if (draw) Draw(type, p, size);
        break;
    }
  }

  void Draw(uint32_t type, const uint8_t* p, uint32_t size) {
    switch (type) {
      case gd::EMR_POLYGON:
      case gd::EMR_POLYLINE:
      case gd::EMR_POLYBEZIER:
      case gd::EMR_POLYLINETO:
      case gd::EMR_POLYBEZIERTO:
      case gd::EMR_POLYPOLYLINE:
      case gd::EMR_POLYPOLYGON:
      case gd::EMR_POLYGON16:
      case gd::EMR_POLYLINE16:
      case gd::EMR_POLYBEZIER16:
      case gd::EMR_POLYLINETO16:
      case gd::EMR_POLYBEZIERTO16:
      case gd::EMR_POLYPOLYLINE16:
      case gd::EMR_POLYPOLYGON16:
        PolyShape(type, p, size);
        break;
      case gd::EMR_LINETO: {
        if (size < 16) break;
        const TPoint from = Dc().Position;
        const int32_t x = gd::GetI32(p + 8), y = gd::GetI32(p + 12);
        Open();
        cairo_move_to(Cr, from.X + 0.5, from.Y + 0.5);
        cairo_line_to(Cr, x + 0.5, y + 0.5);
        if (SetPen()) cairo_stroke(Cr);
        cairo_new_path(Cr);
        Close();
        gdi::MoveToEx(Shadow, x, y, nullptr);
        break;
      }
      case gd::EMR_RECTANGLE:
      case gd::EMR_ELLIPSE:
      case gd::EMR_ROUNDRECT:
      case gd::EMR_ARC:
      case gd::EMR_CHORD:
      case gd::EMR_PIE:
        Box(type, p, size);
        break;
      case gd::EMR_SETPIXELV:
        if (size >= 20) {
          Open();
          cairo_rectangle(Cr, gd::GetI32(p + 8), gd::GetI32(p + 12), 1, 1);
          SetPrintColor(Cr, gd::Get32(p + 16));
          cairo_fill(Cr);
          Close();
        }
        break;
      case gd::EMR_FILLRGN:
      case gd::EMR_FRAMERGN:
      case gd::EMR_INVERTRGN: {
        if (size < 28) break;
        const uint32_t at = type == gd::EMR_FILLRGN ? 32 : type == gd::EMR_FRAMERGN ? 40 : 28;
        const std::vector<TRect> rects = RegionRects(p, size, at, gd::Get32(p + 24));
        if (type == gd::EMR_INVERTRGN) {
          // Inverting the white sheet gives black.
          FillRects(rects, true, 0);
          break;
        }
        TPlayerObject b;
        const uint32_t index = gd::Get32(p + 28);
        b = ObjectAt((index & gd::kStockFlag) ? -static_cast<int32_t>((index & ~gd::kStockFlag) + 2)
                                              : static_cast<int32_t>(index),
                     TPlayerObject::Brush);
        if (b.Style == gdi::BS_NULL) break;
        if (type == gd::EMR_FILLRGN) {
          FillRects(rects, false, b.Color);
        } else {
          std::vector<TRect> edges;
          for (const TRect& r : rects) {
            edges.push_back({r.Left, r.Top, r.Right, r.Top + 1});
            edges.push_back({r.Left, r.Bottom - 1, r.Right, r.Bottom});
            edges.push_back({r.Left, r.Top, r.Left + 1, r.Bottom});
            edges.push_back({r.Right - 1, r.Top, r.Right, r.Bottom});
          }
          FillRects(edges, false, b.Color);
        }
        break;
      }
      case gd::EMR_BITBLT:
      case gd::EMR_STRETCHBLT:
        Blit(type, p, size);
        break;
      case gd::EMR_STRETCHDIBITS:
        StretchDib(p, size);
        break;
      case gd::EMR_SETDIBITSTODEVICE:
        DibToDevice(p, size);
        break;
      case gd::EMR_EXTTEXTOUTW:
        Text(p, size);
        break;
      default:
        break;  // paths, mask transfers and palettes draw nothing on paper here
    }
  }
};

TPagePlayer::TPagePlayer() : s_(std::make_unique<State>()) {}
TPagePlayer::~TPagePlayer() = default;

void TPagePlayer::Play(cairo_t* cr, const std::vector<uint8_t>& records) {
  s_->Cr = cr;
  size_t at = 0;
  while (at + 8 <= records.size()) {
    const uint32_t type = gd::Get32(records.data() + at);
    const uint32_t size = gd::Get32(records.data() + at + 4);
    if (size < 8 || size > records.size() - at) break;
    s_->Record(type, records.data() + at, size);
    at += size;
  }
  s_->Cr = nullptr;
}

}  // namespace qv::print::detail
