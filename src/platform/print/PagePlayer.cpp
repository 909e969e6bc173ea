// The page player: recorded drawing-layer records drawn onto a page canvas (PageCanvas.h).
// The mapping and clipping state follows the records on a shadow memory context (the drawing
// layer's own arithmetic); pens, brushes and fonts are the player's own table. Text goes out
// as real text: glyphs of the face's own file bytes, one glyph per character at the recorded
// advances.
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
#include "platform/print/PdfFontFile.h"

namespace qv::print::detail {

namespace gd = qv::gdi::detail;

namespace {

FT_Library PrintFreeType() {
  static FT_Library library = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return library;
}

// Faces are shared by the players of the process and held by pointer, so a TPrintFace keeps its
// address while the map grows. An entry whose Face is null records a failed load, which FaceFor
// does not try again.
std::map<std::string, std::unique_ptr<TPrintFace>>& PrintFaces() {
  static std::map<std::string, std::unique_ptr<TPrintFace>> faces;
  return faces;
}

}  // namespace

// One entry of the player's object table, or a stock object made up by ObjectAt. Type tells which
// fields count: a pen uses Style, Width and Color, a brush Style and Color, a font Log.
struct TPlayerObject {
  enum Kind { None, Pen, Brush, Font } Type = None;
  uint32_t Style = 0;
  int32_t Width = 0;
  uint32_t Color = 0;
  gdi::LOGFONTA Log;
};

struct TSelected {
  // Stock numbers are shifted by 2 so that stock 0 becomes -2 and -1 stays free for "nothing
  // selected"; ObjectAt undoes it with -sel - 2.
  int32_t Pen = -1;  // object index, or -(stock + 2) for stock objects
  int32_t Brush = -1;
  int32_t Font = -1;
};

namespace {

// The face of a font file that the font was opened from: in a collection, the face whose name
// table is the font's own (0 for a single face, or when none matches).
uint32_t FaceIndexInFile(fonts::IFont& font, const std::vector<uint8_t>& bytes) {
  const uint32_t faces = FontFileFaceCount(bytes);
  if (faces <= 1) return 0;
  const uint32_t tag = fonts::MakeTableTag('n', 'a', 'm', 'e');
  // Asks for the size with a null buffer, then for the bytes. The table comes from the font as
  // opened, so comparing it byte for byte with the table of each face in the collection finds the
  // index.
  const uint32_t n = font.FontData(tag, 0, nullptr, 0);
  if (n == 0 || n == fonts::GDI_ERROR) return 0;
  std::vector<uint8_t> own(n);
  if (font.FontData(tag, 0, own.data(), n) != n) return 0;
  for (uint32_t i = 0; i < faces; ++i) {
    const std::span<const uint8_t> name = FontFileTable(bytes, i, "name");
    if (name.size() == n && std::equal(name.begin(), name.end(), own.begin())) return i;
  }
  return 0;
}

void SetPrintColor(IPageCanvas* cv, uint32_t colorRef) {
  cv->SetSourceRgb((colorRef & 0xFF) / 255.0, ((colorRef >> 8) & 0xFF) / 255.0,
                   ((colorRef >> 16) & 0xFF) / 255.0);
}

}  // namespace

// A font of the records resolved once for the job: the drawing layer's font, the face drawn
// from and the glyph of each character (UINT32_MAX until first asked for).
struct TResolvedPrintFont {
  std::shared_ptr<fonts::IFont> Font;
  TPrintFace* Face = nullptr;
  // Tells a failed lookup, which leaves Face null, from one not made yet, so a font without a
  // usable face is not looked up again for every record.
  bool FaceLooked = false;
  // Glyph indexes by UTF-16 code unit value, in blocks of 256 made when a character of the
  // block is first shown (a job resolves one font a face and size: a whole table each would
  // cost 256 KiB a font, most of it never read).
  std::vector<std::unique_ptr<uint32_t[]>> GlyphBlocks;

  // Face must be set before the call. A character such as U+20AC uses block 0x20 and slot 0xAC;
  // characters above U+FFFF have no slot and are looked up at each use. Glyph 0, the missing
  // glyph, is remembered like the others.
  uint32_t GlyphOf(char32_t ch) {
    if (ch < 0x10000) {
      if (GlyphBlocks.empty()) GlyphBlocks.resize(0x100);
      std::unique_ptr<uint32_t[]>& block = GlyphBlocks[ch >> 8];
      if (!block) {
        block = std::make_unique<uint32_t[]>(0x100);
        std::fill_n(block.get(), 0x100, UINT32_MAX);
      }
      uint32_t& slot = block[ch & 0xFF];
      if (slot == UINT32_MAX) slot = FT_Get_Char_Index(Face->Face, Font->DrawnChar(ch));
      return slot;
    }
    return FT_Get_Char_Index(Face->Face, Font->DrawnChar(ch));
  }
};

// The playback state behind TPagePlayer. Record updates the shadow context (mapping, clip, current
// position) and the fields here, and sends drawing records on to Draw, which reads both. A drawing
// method decodes its record, calls Open, builds paths in logical units, paints, and calls Close.
struct TPagePlayer::State {
  gdi::HDC Shadow;
  // Fonts by the bytes of their logical font: the records of each page create their fonts
  // again, and each is resolved once a job.
  std::unordered_map<std::string, std::unique_ptr<TResolvedPrintFont>> ResolvedFonts;
  // Buffers of the text records, kept between records.
  std::u16string TextBuffer;
  std::vector<double> Advances;
  std::vector<TCanvasGlyph> Glyphs;
  TCanvasImage Picture;
  std::map<uint32_t, TPlayerObject> Objects;
  // Selections are indexes, not copies: the object is looked up when something is drawn. Deleting
  // a selected object therefore makes later drawing use the defaults of ObjectAt.
  TSelected Sel;
  std::vector<TSelected> Saved;
  uint32_t TextColor = 0;
  uint32_t BkColor = 0xFFFFFF;
  int BkMode = 2;  // OPAQUE
  uint32_t TextAlign = 0;
  int PolyFill = 1;
  int ArcDirection = 2;
  int StretchMode = 1;  // BLACKONWHITE
  // Set for the length of one Play call. While it is null the state records still take effect and
  // the drawing records are skipped.
  IPageCanvas* Cv = nullptr;

  State() {
    Shadow = gdi::CreateCompatibleDC(gdi::HDC());
    // World transforms are accepted only in the advanced graphics mode, and records may set one.
    gdi::SetGraphicsMode(Shadow, gdi::GM_ADVANCED);
  }
  ~State() { gdi::DeleteDC(Shadow); }

  gd::DcState& Dc() { return gd::FindDc(Shadow.Value)->State; }

  // A missing index or an object of another kind does not fail: stock becomes -1 and the result is
  // a solid black pen, a solid white brush or Arial. For stock objects, a brush selection of -6
  // gives stock 4, black.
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
  void ApplyMapping(const TCanvasMatrix& base) {
    // A logical point goes through m first and base second: with m doubling and base scaling by
    // 0.1, 10 becomes 20 device units and then 2 on the canvas.
    const gdi::XFORM x = gd::StateTransform(Dc());
    const TCanvasMatrix m{x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
    Cv->SetMatrix(MultiplyCanvas(m, base));
  }

  // Opens a drawing: clip (device rectangles) and the mapping; Close restores.
  void Open() {
    // The clip rectangles are device units, so they must go in while base is still in force; under
    // the mapping they would be transformed a second time. HasClip with an empty list clips to an
    // empty path, unlike HasClip false, which sets no limit.
    Cv->Save();
    const TCanvasMatrix base = Cv->GetMatrix();
    const gd::DcState& s = Dc();
    if (s.HasClip) {
      Cv->NewPath();
      for (const TRect& r : s.Clip)
        Cv->Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
      Cv->Clip();
    }
    ApplyMapping(base);
  }
  // Must match one Open. It also undoes colour, line width and dash, which is why SetPen sets no
  // dash for a solid pen.
  void Close() { Cv->Restore(); }

  // Fill with the selected brush (false for a null brush).
  bool SetBrush() {
    const TPlayerObject b = ObjectAt(Sel.Brush, TPlayerObject::Brush);
    if (b.Style == gdi::BS_NULL) return false;
    SetPrintColor(Cv, b.Color);
    return true;
  }
  bool SetPen() {
    const TPlayerObject p = ObjectAt(Sel.Pen, TPlayerObject::Pen);
    const uint32_t style = p.Style & 0xF;
    if (style == gdi::PS_NULL) return false;
    SetPrintColor(Cv, p.Color);
    double width = p.Width;
    if (width <= 1) {
      // A cosmetic pen: one printer pixel whatever the mapping.
      double dx = 72.0 / kPrinterDpi, dy = 0;
      // Converting back through the transform cancels the scaling the stroke will get. hypot is
      // needed because a rotation spreads the length over dx and dy, and the floor keeps the width
      // above zero.
      Cv->DeviceToUserDistance(dx, dy);
      width = std::max(std::hypot(dx, dy), 1e-6);
    }
    Cv->SetLineWidth(width);
    // Patterns scale with the pen: a dashed pen 3 wide draws 54 and skips 18.
    const double u = std::max(width, 1.0);
    static const double dash[] = {18, 6}, dot[] = {3, 3}, dashDot[] = {9, 6, 3, 6},
                        dashDotDot[] = {9, 3, 3, 3, 3, 3};
    auto setDash = [&](const double* d, int n) {
      double scaled[6];
      for (int i = 0; i < n; ++i) scaled[i] = d[i] * u;
      Cv->SetDash(scaled, n, 0);
    };
    if (style == gdi::PS_DASH) setDash(dash, 2);
    else if (style == gdi::PS_DOT) setDash(dot, 2);
    else if (style == gdi::PS_DASHDOT) setDash(dashDot, 4);
    else if (style == gdi::PS_DASHDOTDOT) setDash(dashDotDot, 6);
    return true;
  }
  void FillAndStroke(bool fill, bool stroke) {
    // Mode 1 is the alternate (even-odd) rule. The fill comes first so the outline lies over its
    // edge, and both keep the path for the next step, so it is cleared at the end, also when
    // neither brush nor pen paints.
    Cv->SetFillRule(PolyFill == 1);
    if (fill && SetBrush()) Cv->FillPreserve();
    if (stroke && SetPen()) Cv->StrokePreserve();
    Cv->NewPath();
  }

  void Points(const uint8_t* p, uint32_t size, uint32_t count, uint32_t at, bool small,
              std::vector<TPoint>& out) {
    out.clear();
    // Leaves out empty when the points do not fit. Dividing the room left avoids a product that
    // could wrap: with size 60 and at 28, the 32 bytes hold 4 points of 8 bytes or 8 of 4.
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
    // The 16-bit record types run in the same order as the 32-bit ones, so taking off the fixed
    // distance leaves one set of cases: EMR_POLYGON16 (86) becomes EMR_POLYGON (3).
    const uint32_t base = small ? type - (gd::EMR_POLYBEZIER16 - gd::EMR_POLYBEZIER) : type;
    std::vector<std::vector<TPoint>> groups;
    std::vector<TPoint> pts;
    if (base == gd::EMR_POLYPOLYGON || base == gd::EMR_POLYPOLYLINE) {
      if (size < 32) return;
      // Layout: group count at 24, total of points at 28, the count of each group from 32, then
      // the points. The counts must fit the record before they are read, and the groups may not
      // take more points than were read.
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
    Cv->NewPath();
    const bool closed = base == gd::EMR_POLYGON || base == gd::EMR_POLYPOLYGON;
    const bool bezier = base == gd::EMR_POLYBEZIER || base == gd::EMR_POLYBEZIERTO;
    const bool fromCurrent = base == gd::EMR_POLYLINETO || base == gd::EMR_POLYBEZIERTO;
    // Lines are moved half a unit to run through the middle of the pixels; closed shapes keep
    // their corners on the grid.
    const double o = closed ? 0.0 : 0.5;
    for (const auto& g : groups) {
      if (g.empty()) continue;
      size_t i = 0;
      // The ...TO records start at the current position and take g[0] as a target; the others
      // start at g[0] itself, so their first target is index 1.
      if (fromCurrent) {
        const TPoint c = Dc().Position;
        Cv->MoveTo(c.X + o, c.Y + o);
      } else {
        Cv->MoveTo(g[0].X + o, g[0].Y + o);
        i = 1;
      }
      if (bezier) {
        // Takes three points per curve and drops an incomplete rest: 7 points from index 1 make
        // the curves 1-3 and 4-6, while 6 points make just 1-3.
        for (; i + 2 < g.size() + 0 && i + 2 <= g.size() - 1 + 0; i += 3)
          Cv->CurveTo(g[i].X + o, g[i].Y + o, g[i + 1].X + o, g[i + 1].Y + o,
                         g[i + 2].X + o, g[i + 2].Y + o);
      } else {
        for (; i < g.size(); ++i) Cv->LineTo(g[i].X + o, g[i].Y + o);
      }
      if (closed) Cv->ClosePath();
    }
    FillAndStroke(closed, true);
    Close();
    // The next record that draws from the current position continues at the last point.
    if (fromCurrent && !groups.empty() && !groups.back().empty())
      gdi::MoveToEx(Shadow, groups.back().back().X, groups.back().back().Y, nullptr);
  }

  void Box(uint32_t type, const uint8_t* p, uint32_t size) {
    if (size < 24) return;
    const double l = gd::GetI32(p + 8), t = gd::GetI32(p + 12);
    // Right and bottom are inclusive in the record: 10 to 19 is a box 10 wide, ending at 20.
    const double r = gd::GetI32(p + 16) + 1.0, b = gd::GetI32(p + 20) + 1.0;
    Open();
    Cv->NewPath();
    if (type == gd::EMR_RECTANGLE) {
      Cv->Rectangle(l, t, r - l, b - t);
      if (SetBrush()) Cv->Fill();
      Cv->NewPath();
      // The outline runs through the middle of the border pixels: for a box from 10 to 20 it goes
      // from 10.5 to 19.5, so a pen one unit wide stays inside the filled area.
      Cv->Rectangle(l + 0.5, t + 0.5, r - l - 1, b - t - 1);
      if (SetPen()) Cv->Stroke();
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
        Cv->NewSubPath();
        for (int k = 0; k < 4; ++k) {
          Cv->Save();
          Cv->Translate((k == 0 || k == 3) ? cx[k] : cx[k], cy[k]);
          Cv->Scale(rx, ry);
          Cv->ArcNegative(0, 0, 1, a0[k] + M_PI / 2 * (k == 0 ? 0 : 0), a0[k] - M_PI / 2);
          Cv->Restore();
        }
        Cv->ClosePath();
        FillAndStroke(true, true);
      }
    } else if (size >= 40) {
      // Arc, chord, pie: the ellipse of the box from the start radial to the end radial.
      const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
      if (rx > 0 && ry > 0) {
        // Dividing by the radii turns the ellipse into the unit circle that is drawn below: with
        // rx 100 and ry 50, a point 100 right of and 50 below the centre gives atan2(1, 1), 45
        // degrees.
        const double a1 = std::atan2((gd::GetI32(p + 28) - cy) / ry, (gd::GetI32(p + 24) - cx) / rx);
        const double a2 = std::atan2((gd::GetI32(p + 36) - cy) / ry, (gd::GetI32(p + 32) - cx) / rx);
        // The path keeps points already transformed, so the scaling can be undone before the
        // stroke; otherwise the pen would be stretched with the circle.
        Cv->Save();
        Cv->Translate(cx, cy);
        Cv->Scale(rx, ry);
        // Starting at the centre makes the arc join it by a line, and ClosePath later draws the
        // second radial.
        if (type == gd::EMR_PIE) Cv->MoveTo(0, 0);
        if (ArcDirection == 1) Cv->ArcNegative(0, 0, 1, a1, a2);
        else Cv->ArcNegative(0, 0, 1, a1, a2 > a1 ? a2 - 2 * M_PI : a2);
        Cv->Restore();
        const bool closedShape = type == gd::EMR_PIE || type == gd::EMR_CHORD;
        if (closedShape) Cv->ClosePath();
        FillAndStroke(closedShape, true);
      }
    }
    Close();
  }

  // Device-coordinate fill of rectangles given in logical units.
  void FillRects(const std::vector<TRect>& rects, bool black, uint32_t color) {
    Open();
    Cv->NewPath();
    for (const TRect& r : rects)
      Cv->Rectangle(r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top);
    if (black) Cv->SetSourceRgb(0, 0, 0);
    else SetPrintColor(Cv, color);
    Cv->Fill();
    Close();
  }

  std::vector<TRect> RegionRects(const uint8_t* p, uint32_t size, uint32_t at, uint32_t cb) {
    std::vector<TRect> rects;
    // Region data is a 32-byte header, with the number of rectangles at offset 8, followed by 16
    // bytes per rectangle. Data that does not fit gives an empty list.
    if (at > size || cb > size - at || cb < 32) return rects;
    const uint32_t n = gd::Get32(p + at + 8);
    if (n > (cb - 32) / 16) return rects;
    for (uint32_t i = 0; i < n; ++i) {
      const uint8_t* q = p + at + 32 + i * 16;
      rects.push_back(TRect{gd::GetI32(q), gd::GetI32(q + 4), gd::GetI32(q + 8), gd::GetI32(q + 12)});
    }
    return rects;
  }

  // A DIB's source area as an opaque picture in Picture (false when unusable).
  bool Image(const gd::RecordDib& dib, int32_t xSrc, int32_t ySrc, int32_t w, int32_t h) {
    w = std::abs(w);
    h = std::abs(h);
    if (w <= 0 || h <= 0 || w > gd::kMaxSide || h > gd::kMaxSide ||
        int64_t{w} * h > gdi::kMaxPlayBitmapPixels)
      return false;
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    // A negative height asks for rows from the top, the order TCanvasImage wants; at 32 bits a
    // pixel the rows have no padding, so one memcpy takes them.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const gdi::HBITMAP target = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
    if (!target || !bits) return false;
    const gdi::HDC mem = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ old = gdi::SelectObject(mem, target);
    gdi::PatBlt(mem, 0, 0, w, h, gdi::WHITENESS);
    gdi::StretchDIBits(mem, 0, 0, w, h, xSrc, ySrc, w, h, dib.Bits, &dib.Info, gdi::DIB_RGB_COLORS,
                       gdi::SRCCOPY);
    Picture.Width = w;
    Picture.Height = h;
    Picture.HasAlpha = false;
    Picture.Pixels.resize(static_cast<size_t>(w) * h);
    std::memcpy(Picture.Pixels.data(), bits, Picture.Pixels.size() * 4);
    // The bitmap is taken out of the context before it is deleted, and bits belongs to it, so the
    // pixels are copied first.
    gdi::SelectObject(mem, old);
    gdi::DeleteDC(mem);
    gdi::DeleteObject(target);
    return true;
  }

  // Draws Picture (when made) over the device rectangle (x, y, cx, cy) of logical units.
  void PaintImage(bool made, double x, double y, double cx, double cy, int32_t w, int32_t h) {
    if (!made || w <= 0 || h <= 0) return;
    Open();
    Cv->Translate(x, y);
    // The canvas draws the picture over its own pixel size, so the scale turns pixels into the
    // wanted extent: 200 pixels over 50 units give 0.25.
    Cv->Scale(cx / w, cy / h);
    // Halftone stretching smooths the picture; the other modes keep its pixels.
    Cv->PaintImage(Picture, StretchMode == 4);
    Close();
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
      Cv->Rectangle(x, y, cx, cy);
      if (code == 0x00 || code == 0x55) Cv->SetSourceRgb(0, 0, 0);  // black, inverted white
      else if (code == 0xFF) Cv->SetSourceRgb(1, 1, 1);
      else if (!SetBrush()) Cv->SetSourceRgb(1, 1, 1);
      Cv->Fill();
      Close();
      return;
    }
    gd::RecordDib dib;
    if (!gd::ReadRecordDib(p, size, gd::Get32(p + 84), cbBmi, gd::Get32(p + 92), gd::Get32(p + 96),
                           gd::Get32(p + 80), dib))
      return;
    // A plain blit copies at the same size, so the source takes the destination's; a stretch
    // record adds its own source size, which makes it 8 bytes longer. The raster operation plays
    // no part from here on.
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
    // Size is left out of the key since one face serves all sizes; weights fold into two classes,
    // so 600 and 700 share a face and 400 has another.
    const std::string key = font->FaceName() + "|" + std::to_string(log.lfWeight >= 600) + "|" +
                            std::to_string(log.lfItalic != 0) + "|" + std::to_string(log.lfCharSet);
    auto& slot = PrintFaces()[key];
    if (slot) return slot->Face ? slot.get() : nullptr;
    slot = std::make_unique<TPrintFace>();
    const uint32_t n = font->FontData(0, 0, nullptr, 0);
    if (n == 0 || n == fonts::GDI_ERROR || !PrintFreeType()) return nullptr;
    // FreeType reads from this buffer without copying it, so Bytes must stay unchanged for as long
    // as Face is open.
    slot->Bytes.resize(n);
    if (font->FontData(0, 0, slot->Bytes.data(), n) != n) return nullptr;
    slot->Index = FaceIndexInFile(*font, slot->Bytes);
    if (FT_New_Memory_Face(PrintFreeType(), slot->Bytes.data(), static_cast<FT_Long>(n),
                           static_cast<FT_Long>(slot->Index), &slot->Face) != 0) {
      slot->Face = nullptr;
      return nullptr;
    }
    return slot.get();
  }

  // The font last resolved and the logical font it was resolved for: consecutive text
  // records mostly share one.
  TResolvedPrintFont* LastResolved = nullptr;
  gdi::LOGFONTA LastResolvedLog{};

  TResolvedPrintFont& ResolvedFont(const gdi::LOGFONTA& log) {
    // LastResolved points into ResolvedFonts, whose entries are held by pointer and not removed,
    // so it stays good when the map grows. Escapement, underline and strike-out are not compared:
    // Text applies them itself, and turned or underlined text shares the resolved font.
    if (LastResolved && log.lfHeight == LastResolvedLog.lfHeight &&
        log.lfWidth == LastResolvedLog.lfWidth && log.lfWeight == LastResolvedLog.lfWeight &&
        (log.lfItalic != 0) == (LastResolvedLog.lfItalic != 0) &&
        log.lfCharSet == LastResolvedLog.lfCharSet &&
        std::strncmp(log.lfFaceName, LastResolvedLog.lfFaceName, sizeof log.lfFaceName) == 0)
      return *LastResolved;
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
    LastResolved = slot.get();
    LastResolvedLog = log;
    return *slot;
  }

  void Text(const uint8_t* p, uint32_t size) {
    if (size < 76) return;
    int32_t x = gd::GetI32(p + 36), y = gd::GetI32(p + 40);
    const uint32_t count = gd::Get32(p + 44), offString = gd::Get32(p + 48);
    const uint32_t options = gd::Get32(p + 52);
    const TRect rect{gd::GetI32(p + 56), gd::GetI32(p + 60), gd::GetI32(p + 64), gd::GetI32(p + 68)};
    const uint32_t offDx = gd::Get32(p + 72);
    // The limit on count keeps count * 2 far from wrapping. An offDx of zero means that the record
    // brings no advances.
    if (count > (1u << 20) || offString > size || count * 2 > size - offString) return;
    if (offDx && (offDx > size || count > (size - offDx) / 4)) return;
    std::u16string& text = TextBuffer;
    text.resize(count);
    for (uint32_t i = 0; i < count; ++i) text[i] = gd::Get16(p + offString + i * 2);
    const TPlayerObject fo = ObjectAt(Sel.Font, TPlayerObject::Font);
    TResolvedPrintFont& resolved = ResolvedFont(fo.Log);
    const std::shared_ptr<fonts::IFont>& font = resolved.Font;

    // With TA_UPDATECP the record's own point is ignored: text starts at the current position, and
    // the end of this method moves that position on by the total advance.
    if (TextAlign & gdi::TA_UPDATECP) {
      x = Dc().Position.X;
      y = Dc().Position.Y;
    }
    std::vector<double>& adv = Advances;
    adv.assign(count, 0.0);
    double total = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Advances are per UTF-16 unit, from the record if it has them, else from the font; their
      // total must be known before the text can be centred or right-aligned.
      adv[i] = offDx ? gd::GetI32(p + offDx + i * 4) : (font ? font->CharAdvance(text[i]) : 0);
      total += adv[i];
    }
    Open();
    if ((options & gdi::ETO_OPAQUE) && rect.Right > rect.Left && rect.Bottom > rect.Top) {
      Cv->Rectangle(rect.Left, rect.Top, rect.Width(), rect.Height());
      SetPrintColor(Cv, BkColor);
      Cv->Fill();
    }
    if ((options & gdi::ETO_CLIPPED) && rect.Right > rect.Left && rect.Bottom > rect.Top) {
      Cv->Rectangle(rect.Left, rect.Top, rect.Width(), rect.Height());
      Cv->Clip();
    }
    if (font && count) {
      const fonts::TFontMetrics& m = font->Metrics();
      // A negative height is the em size itself; otherwise the em is the cell height less the
      // internal leading. A height of -40 gives 40, and so does a cell of 46 with a leading of 6.
      const double em = fo.Log.lfHeight < 0 ? -fo.Log.lfHeight : m.Height - m.InternalLeading;
      Cv->Translate(x, y);
      // The escapement is in tenths of a degree counterclockwise; as y grows downwards the sign
      // turns: 900 gives -90 degrees, text running up the page. Translating first makes the
      // reference point the centre of the turn.
      if (fo.Log.lfEscapement) Cv->Rotate(-fo.Log.lfEscapement * M_PI / 1800.0);
      double startX = 0, baseY = 0;
      // TA_CENTER includes the bit of TA_RIGHT, and TA_BASELINE that of TA_BOTTOM, so the masked
      // fields are compared whole.
      const uint32_t horizontal = TextAlign & 6, vertical = TextAlign & 24;
      if (horizontal == gdi::TA_CENTER) startX = -total / 2;
      else if (horizontal == gdi::TA_RIGHT) startX = -total;
      if (vertical == gdi::TA_BASELINE) baseY = 0;
      else if (vertical == gdi::TA_BOTTOM) baseY = -m.Descent;
      else baseY = m.Ascent;
      if (BkMode == 2 && !(options & gdi::ETO_OPAQUE)) {
        Cv->Rectangle(startX, baseY - m.Ascent, total, m.Ascent + m.Descent);
        SetPrintColor(Cv, BkColor);
        Cv->Fill();
      }
      if (em > 0 && !resolved.FaceLooked) {
        resolved.Face = FaceFor(font, fo.Log);
        resolved.FaceLooked = true;
      }
      TPrintFace* face = em > 0 ? resolved.Face : nullptr;
      if (face) {
        std::vector<TCanvasGlyph>& glyphs = Glyphs;
        glyphs.clear();
        double pen = startX;
        std::u16string_view view(text);
        // NextChar moves i past one or two units, so a surrogate pair becomes one glyph; the
        // advances of both units are summed: 20 and 0 move the pen by 20.
        for (size_t i = 0; i < view.size();) {
          const size_t first = i;
          const char32_t ch = gdi::NextChar(view, i);
          double a = 0;
          for (size_t k = first; k < i; ++k) a += adv[k];
          glyphs.push_back(TCanvasGlyph{resolved.GlyphOf(ch), pen, baseY, ch});
          pen += a;
        }
        SetPrintColor(Cv, TextColor);
        Cv->ShowGlyphs(*face, em, glyphs.data(), glyphs.size());
      }
      // Set again because without a face the colour could still be the background's. Underline and
      // strike-out are drawn even then.
      SetPrintColor(Cv, TextColor);
      const double thick = std::max(em / 20.0, 1.0);
      if (fo.Log.lfUnderline) {
        Cv->Rectangle(startX, baseY + em / 10.0, total, thick);
        Cv->Fill();
      }
      if (fo.Log.lfStrikeOut) {
        Cv->Rectangle(startX, baseY - em * 0.28, total, thick);
        Cv->Fill();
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
    // Converted at once, so later mapping changes do not move the clip. A mapping that flips an
    // axis swaps the edges, which are put back in order below.
    TRect r = gd::ToDevice(s, TRect{gd::GetI32(p + 8), gd::GetI32(p + 12),
                                              gd::GetI32(p + 16), gd::GetI32(p + 20)});
    if (r.Left > r.Right) std::swap(r.Left, r.Right);
    if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
    // Without a clip the base is a rectangle large enough to count as unlimited, since an
    // exclusion needs an area to cut from. Its sides are 1 << 30 long, which still fits an
    // int32_t.
    constexpr int32_t kFar = 1 << 29;
    const std::vector<TRect> base =
        s.HasClip ? s.Clip : std::vector<TRect>{TRect{-kFar, -kFar, kFar, kFar}};
    std::vector<TRect> one;
    if (r.Right > r.Left && r.Bottom > r.Top) one.push_back(r);
    s.Clip = gd::CombineRects(base, one, mode);
    s.HasClip = true;
  }

  void Record(uint32_t type, const uint8_t* p, uint32_t size) {
    const bool draw = Cv != nullptr;
    // A field beyond the end of a short record reads as 0, so the simple cases need no size check.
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
        // Saved must grow and shrink together with the shadow context's own stack, as
        // EMR_RESTOREDC uses the same level for both.
        Saved.push_back(Sel);
        break;
      case gd::EMR_RESTOREDC: {
        const int32_t level = i32(8);
        const int depth = static_cast<int>(Saved.size());
        // A negative level counts back from the top and a positive one from the bottom: with 3
        // saved, -1 gives index 2 and 1 gives index 0. The state restored and those above it are
        // dropped; level 0 gives -1 and is ignored.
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
        // Brushes other than the null brush print solid, so a hatched one fills with its plain
        // colour.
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
        // The name is narrowed to one byte a character, those above 255 becoming '?'. It stops at
        // the first zero or after 31 characters, which leaves room for the terminator.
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
        // Stock numbers run brushes, then pens, then fonts with the palette among them; the
        // palette or an unknown index leaves kind at None and the selection as it was.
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
        // No region data lifts the clip. Region rectangles are device units already and go in
        // unmapped.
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
        // Subtracting the mapped origin leaves the mapping's shift out: at scale 2 with a shift of
        // 10, 5 units map to 20 and 0 to 10, an offset of 10.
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
        Cv->MoveTo(from.X + 0.5, from.Y + 0.5);
        Cv->LineTo(x + 0.5, y + 0.5);
        if (SetPen()) Cv->Stroke();
        Cv->NewPath();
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
          Cv->Rectangle(gd::GetI32(p + 8), gd::GetI32(p + 12), 1, 1);
          SetPrintColor(Cv, gd::Get32(p + 16));
          Cv->Fill();
          Close();
        }
        break;
      case gd::EMR_FILLRGN:
      case gd::EMR_FRAMERGN:
      case gd::EMR_INVERTRGN: {
        if (size < 28) break;
        // The region data follows the fixed fields: none for an inversion (28), a brush index for
        // a fill (32), brush, width and height for a frame (40).
        const uint32_t at = type == gd::EMR_FILLRGN ? 32 : type == gd::EMR_FRAMERGN ? 40 : 28;
        const std::vector<TRect> rects = RegionRects(p, size, at, gd::Get32(p + 24));
        if (type == gd::EMR_INVERTRGN) {
          // Inverting the white sheet gives black.
          FillRects(rects, true, 0);
          break;
        }
        TPlayerObject b;
        const uint32_t index = gd::Get32(p + 28);
        // A stock index is brought into the form TSelected uses, so stock 4 becomes -6.
        b = ObjectAt((index & gd::kStockFlag) ? -static_cast<int32_t>((index & ~gd::kStockFlag) + 2)
                                              : static_cast<int32_t>(index),
                     TPlayerObject::Brush);
        if (b.Style == gdi::BS_NULL) break;
        if (type == gd::EMR_FILLRGN) {
          FillRects(rects, false, b.Color);
        } else {
          // Four strips one unit thick inside the rectangle: for (0, 0, 10, 5) the bottom one is
          // (0, 4, 10, 5) and the right one (9, 0, 10, 5).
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

// The state outlives a Play call, so objects, selections, mapping, clip and resolved fonts carry
// over to the records played next.
TPagePlayer::TPagePlayer() : s_(std::make_unique<State>()) {}
TPagePlayer::~TPagePlayer() = default;

void TPagePlayer::Play(IPageCanvas* canvas, const std::vector<uint8_t>& records) {
  s_->Cv = canvas;
  size_t at = 0;
  // A record starts with its type and its size, header included. A size under 8 would not move on
  // past the header and one past the end would read outside the buffer, so playing stops there and
  // what was drawn before stays.
  while (at + 8 <= records.size()) {
    const uint32_t type = gd::Get32(records.data() + at);
    const uint32_t size = gd::Get32(records.data() + at + 4);
    if (size < 8 || size > records.size() - at) break;
    s_->Record(type, records.data() + at, size);
    at += size;
  }
  // The canvas belongs to the caller and may be gone after this call.
  s_->Cv = nullptr;
}

}  // namespace qv::print::detail
