/*
 * Checks that drawing recorded into an enhanced metafile plays back as it would draw directly,
 * that metafiles survive conversion to bytes, copying and the Windows format, and that damaged or
 * extreme bytes are refused or played to an end. The round trips run one table of drawing
 * functions: Record makes a metafile, Played renders it on grey, Direct draws on a bitmap, and
 * FirstDifference names the first mismatch. Later tests build the bytes themselves, with Emf or a
 * builder for Windows records. Text goes through a globally installed renderer, which
 * RendererScope swaps for the length of a test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TestSupport/WmfBuilder.h"
#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

constexpr int32_t kW = 48, kH = 40;
constexpr COLORREF kGrey = RGB(128, 128, 128);

// Glyphs are blocks as wide as half the font height and as tall as three quarters of it, so that
// a scaled font shows.
class BlockRenderer : public IGdiTextRenderer {
 public:
  // The sign of lfHeight is ignored and a height of 0 counts as 8, so the other methods have a
  // positive size to work with.
  static int32_t Size(const LOGFONTA& f) { return f.lfHeight ? std::abs(f.lfHeight) : 8; }
  bool GetTextMetrics(const LOGFONTA& f, TEXTMETRICA& tm) override {
    // The descent is what the ascent leaves, so the two add up to the height even when three
    // quarters of it is not whole: height 10 gives 7 and 3.
    tm.tmAscent = Size(f) * 3 / 4;
    tm.tmDescent = Size(f) - tm.tmAscent;
    tm.tmHeight = Size(f);
    return true;
  }
  void GetAdvances(const LOGFONTA& f, std::u16string_view text, int32_t* advances) override {
    for (size_t i = 0; i < text.size(); ++i) advances[i] = Size(f) / 2 + 1;
  }
  bool RenderGlyph(const LOGFONTA& f, char32_t ch, TGlyphBitmap& g) override {
    // A space has an advance but no bitmap, so it reports that there is nothing to draw.
    if (ch == U' ') return false;
    g.Left = 0;
    g.Top = Size(f) * 3 / 4;
    g.Width = Size(f) / 2;
    g.Height = g.Top;
    // An 'x' is covered by half and other characters fully, so text with an 'x' also exercises
    // blending with what lies beneath.
    g.Coverage.assign(static_cast<size_t>(g.Width * g.Height), ch == U'x' ? 128 : 255);
    return true;
  }
};

class RendererScope {
 public:
  // SetTextRenderer returns the renderer it replaces, which the destructor puts back. That has to
  // happen before renderer_ is destroyed, and it does, because a destructor's body runs before the
  // members go.
  RendererScope() : old_(SetTextRenderer(&renderer_)) {}
  ~RendererScope() { SetTextRenderer(old_); }

 private:
  BlockRenderer renderer_;
  IGdiTextRenderer* old_;
};

// The frame (0.01 mm) that records a picture of kW x kH screen pixels.
TRect Frame() {
  // The sizes are in millimetres, so the factor 100 gives the frame's unit. With 1920 pixels over
  // 508 mm, 48 pixels become 48 * 508 * 100 / 1920 = 1270. Multiplying first keeps the integer
  // division from losing the fraction early.
  const HDC screen = GetScreenDC();
  return TRect{0, 0, kW * GetDeviceCaps(screen, HORZSIZE) * 100 / GetDeviceCaps(screen, HORZRES),
               kH * GetDeviceCaps(screen, VERTSIZE) * 100 / GetDeviceCaps(screen, VERTRES)};
}

HENHMETAFILE Record(const std::function<void(HDC)>& draw) {
  const TRect frame = Frame();
  // The description holds two strings with a zero after each, and the literal's own final zero
  // closes the list. The caller has to delete the metafile that is returned.
  const HDC dc = CreateEnhMetaFileA(HDC(), nullptr, &frame, "test\0picture\0");
  EXPECT_TRUE(dc);
  draw(dc);
  return CloseEnhMetaFile(dc);
}

std::vector<COLORREF> Played(HENHMETAFILE m, COLORREF background = kGrey) {
  Surface s(kW, kH);
  s.Fill(background);
  // The right and bottom edges of the play rectangle count as inside, hence the -1: 0 to 47 is the
  // full width of 48, and the picture plays at its own size.
  const TRect all{0, 0, kW - 1, kH - 1};
  EXPECT_TRUE(PlayEnhMetaFile(s.Dc, m, &all));
  return s.Pixels();
}

std::vector<COLORREF> Direct(const std::function<void(HDC)>& draw) {
  Surface s(kW, kH);
  s.Fill(kGrey);
  draw(s.Dc);
  return s.Pixels();
}

// The first differing pixel, or "" when none.
std::string FirstDifference(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  // An index turns into a position by the width kW, so the message is right for pictures of that
  // width: index 100 is pixel (4, 2). The lengths are compared last, since a shorter list may
  // agree as far as it goes.
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i])
      return "pixel (" + std::to_string(i % kW) + ", " + std::to_string(i / kW) + "): " +
             std::to_string(a[i]) + " against " + std::to_string(b[i]);
  return a.size() == b.size() ? "" : "sizes differ";
}

int DifferentPixels(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
  int n = 0;
  // Reads b up to the length of a, so b must be at least as long.
  for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
  return n;
}

// A 12 x 10 source picture of four coloured quarters, and a monochrome 8 x 8 checker.
struct Sources {
  Surface Colour{12, 10};
  Surface Mono{8, 8, 1, true, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}}};
  HDC MonoDc;
  HBITMAP MonoBitmap;
  HGDIOBJ MonoOld;
  Sources() {
    Colour.Fill(RGB(255, 0, 0));
    const HBRUSH blue = CreateSolidBrush(RGB(0, 0, 255)), green = CreateSolidBrush(RGB(0, 160, 0));
    // The whole picture is red first; blue then covers the upper right quarter and green the lower
    // left, so a mirrored or shifted copy is visible.
    const TRect a{6, 0, 12, 5}, b{0, 5, 6, 10};
    FillRect(Colour.Dc, &a, blue);
    FillRect(Colour.Dc, &b, green);
    DeleteObject(blue);
    DeleteObject(green);
    // One-bit rows are padded to 16 bits, so each row is a pattern byte followed by a zero byte.
    const uint8_t checker[16] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
    MonoBitmap = CreateBitmap(8, 8, 1, 1, checker);
    MonoDc = CreateCompatibleDC(HDC());
    MonoOld = SelectObject(MonoDc, MonoBitmap);
  }
  ~Sources() {
    SelectObject(MonoDc, MonoOld);
    DeleteDC(MonoDc);
    DeleteObject(MonoBitmap);
  }
};

// A drawing with a name for failure messages. The test of the Windows format also skips cases by
// this name, so renaming one means changing that test too.
struct Case {
  const char* Name;
  std::function<void(HDC)> Draw;
};

// The table behind both round-trip tests. Some of its functions capture the sources by reference,
// so src must outlive the returned list. Those that leave a created pen, brush or font selected
// end by selecting a stock one, so the context does not finish with a created object.
std::vector<Case> DrawingCases(Sources& src) {
  // Selects first and deletes what came back, so the context does not hold a deleted pen. The
  // first call in a drawing passes a stock pen to DeleteObject, and stock objects outlive such a
  // call.
  const auto pen = [](HDC dc, uint32_t style, int32_t width, COLORREF c) {
    DeleteObject(SelectObject(dc, CreatePen(style, width, c)));
  };
  const auto brush = [](HDC dc, HBRUSH b) { DeleteObject(SelectObject(dc, b)); };
  return {
      {"lines and pens",
       [=](HDC dc) {
         pen(dc, PS_SOLID, 1, RGB(255, 0, 0));
         MoveToEx(dc, 2, 2, nullptr);
         LineTo(dc, 40, 30);
         pen(dc, PS_DASH, 1, RGB(0, 0, 255));
         SetBkMode(dc, TRANSPARENT);
         // Starts at (40, 30), where the previous LineTo ended, so the current position has to
         // survive the recording as well.
         LineTo(dc, 3, 35);
         pen(dc, PS_SOLID, 5, RGB(0, 128, 0));
         const TPoint pts[] = {{5, 5}, {30, 8}, {20, 25}, {44, 36}};
         Polyline(dc, pts, 4);
         SelectObject(dc, GetStockObject(BLACK_PEN));
       }},
      {"polygons, fill modes and hatches",
       [=](HDC dc) {
         brush(dc, CreateHatchBrush(HS_DIAGCROSS, RGB(0, 0, 200)));
         SetBkColor(dc, RGB(255, 255, 0));
         const TPoint star[] = {{24, 2}, {30, 38}, {2, 14}, {46, 14}, {18, 38}};
         Polygon(dc, star, 5);
         SetPolyFillMode(dc, WINDING);
         SetROP2(dc, R2_XORPEN);
         const TPoint tri[] = {{0, 0}, {20, 0}, {0, 20}};
         Polygon(dc, tri, 3);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"poly-polygons, poly-polylines and Bezier curves",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(200, 100, 0)));
         const TPoint pts[] = {{2, 2}, {20, 2}, {20, 20}, {2, 20}, {8, 8}, {14, 8}, {14, 14}, {8, 14}};
         const int32_t counts[] = {4, 4};
         PolyPolygon(dc, pts, counts, 2);
         const TPoint curve[] = {{22, 30}, {30, 0}, {40, 60}, {46, 10}};
         PolyBezier(dc, curve, 4);
         MoveToEx(dc, 2, 38, nullptr);
         const TPoint to[] = {{10, 25}, {20, 45}, {30, 30}};
         PolyBezierTo(dc, to, 3);
         PolylineTo(dc, to, 3);
         const uint32_t lineCounts[] = {2, 2};
         const TPoint lines[] = {{30, 2}, {46, 2}, {30, 6}, {46, 12}};
         PolyPolyline(dc, lines, lineCounts, 2);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"rectangles, ellipses, round rectangles",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(0, 200, 200)));
         Rectangle(dc, 1, 1, 20, 15);
         SelectObject(dc, GetStockObject(NULL_PEN));
         Ellipse(dc, 22, 2, 46, 20);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         SelectObject(dc, GetStockObject(NULL_BRUSH));
         RoundRect(dc, 3, 20, 40, 38, 12, 8);
         Ellipse(dc, 30, 30, 20, 22);  // reversed corners
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"arcs, chords and pies",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(250, 200, 0)));
         Arc(dc, 2, 2, 22, 22, 22, 12, 12, 2);
         Chord(dc, 24, 2, 46, 22, 46, 12, 24, 12);
         SetArcDirection(dc, AD_CLOCKWISE);
         Pie(dc, 2, 18, 30, 38, 30, 28, 16, 18);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"text",
       [=](HDC dc) {
         LOGFONTA f;
         f.lfHeight = -10;
         DeleteObject(SelectObject(dc, CreateFontIndirectA(&f)));
         SetTextColor(dc, RGB(0, 0, 160));
         SetBkColor(dc, RGB(255, 255, 200));
         TextOutA(dc, 1, 1, "Ab x", 4);
         SetBkMode(dc, TRANSPARENT);
         SetTextAlign(dc, TA_RIGHT | TA_BASELINE);
         const int32_t dx[] = {9, 4, 7};
         ExtTextOutW(dc, 46, 25, 0, nullptr, u"abc", 3, dx);
         const TRect box{2, 28, 30, 38};
         SetTextAlign(dc, TA_LEFT | TA_TOP);
         // The text starts at y 27, one row above the box, so ETO_CLIPPED has a row of glyphs to
         // cut, while ETO_OPAQUE fills the whole box with the background colour.
         ExtTextOutW(dc, 4, 27, ETO_OPAQUE | ETO_CLIPPED, &box, u"xyzw", 4, nullptr);
         SelectObject(dc, GetStockObject(SYSTEM_FONT));
       }},
      {"block transfers",
       [&src](HDC dc) {
         BitBlt(dc, 1, 1, 12, 10, src.Colour.Dc, 0, 0, SRCCOPY);
         StretchBlt(dc, 14, 1, 24, 20, src.Colour.Dc, 0, 0, 12, 10, SRCCOPY);
         StretchBlt(dc, 46, 22, -10, 8, src.Colour.Dc, 2, 1, 8, 8, SRCINVERT);
         SetTextColor(dc, RGB(255, 0, 255));
         SetBkColor(dc, RGB(0, 255, 0));
         BitBlt(dc, 2, 24, 8, 8, src.MonoDc, 0, 0, SRCCOPY);
         const HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
         const HGDIOBJ old = SelectObject(dc, b);
         PatBlt(dc, 12, 26, 10, 10, PATINVERT);
         SelectObject(dc, old);
         DeleteObject(b);
       }},
      {"device-independent bits",
       [](HDC dc) {
         BITMAPINFO info{};
         info.bmiHeader.biWidth = 4;
         info.bmiHeader.biHeight = 3;  // bottom-up
         info.bmiHeader.biBitCount = 8;
         info.bmiHeader.biClrUsed = 3;
         info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};
         info.bmiColors[1] = RGBQUAD{0, 255, 0, 0};
         info.bmiColors[2] = RGBQUAD{255, 0, 0, 0};
         const uint8_t bits[12] = {0, 1, 2, 0, 1, 1, 2, 2, 2, 0, 0, 1};
         StretchDIBits(dc, 2, 2, 16, 12, 0, 0, 4, 3, bits, &info, DIB_RGB_COLORS, SRCCOPY);
         SetDIBitsToDevice(dc, 30, 20, 4, 3, 0, 0, 0, 3, bits, &info, DIB_RGB_COLORS);
         // Gives two scans starting with scan 1, so the pointer skips the four bytes of scan 0.
         SetDIBitsToDevice(dc, 30, 30, 4, 3, 0, 0, 1, 2, bits + 4, &info, DIB_RGB_COLORS);
       }},
      {"fills, frames, pixels",
       [=](HDC dc) {
         const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
         const TRect a{2, 2, 20, 12}, b{22, 2, 40, 12}, c{5, 15, 30, 30};
         FillRect(dc, &a, red);
         FrameRect(dc, &b, red);
         InvertRect(dc, &c);
         const HRGN r = CreateRectRgn(30, 20, 44, 36);
         const HRGN hole = CreateRectRgn(34, 24, 38, 28);
         CombineRgn(r, r, hole, RGN_DIFF);
         FillRgn(dc, r, red);
         DeleteObject(r);
         DeleteObject(hole);
         DeleteObject(red);
         SetPixelV(dc, 1, 38, RGB(0, 0, 255));
         SetPixel(dc, 46, 1, RGB(0, 255, 0));
       }},
      {"clipping with saved states",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(0, 100, 255)));
         SaveDC(dc);
         IntersectClipRect(dc, 5, 5, 30, 30);
         ExcludeClipRect(dc, 10, 10, 15, 15);
         Rectangle(dc, 0, 0, 48, 40);
         RestoreDC(dc, -1);
         const HRGN r = CreateRectRgn(32, 2, 46, 38);
         SelectClipRgn(dc, r);
         // The region can go right after it is selected: the offset and the ellipse below work
         // with the clip held by the context, not with this handle.
         DeleteObject(r);
         OffsetClipRgn(dc, -2, 0);
         Ellipse(dc, 20, 0, 48, 40);
         SelectClipRgn(dc, HRGN());
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"mapping modes and origins",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(100, 0, 100)));
         SetMapMode(dc, MM_ANISOTROPIC);
         SetWindowExtEx(dc, 100, 100, nullptr);
         SetViewportExtEx(dc, 200, 100, nullptr);
         SetWindowOrgEx(dc, 10, 0, nullptr);
         SetViewportOrgEx(dc, 0, 4, nullptr);
         // Logical x is shifted by -10 and doubled, and y is moved down by 4: (11, 1) to (20, 12)
         // becomes (2, 5) to (20, 16) in pixels.
         Rectangle(dc, 11, 1, 20, 12);
         pen(dc, PS_SOLID, 2, RGB(0, 0, 0));
         Ellipse(dc, 20, 14, 30, 30);
         MoveToEx(dc, 10, 30, nullptr);
         LineTo(dc, 33, 35);
         SetMapMode(dc, MM_TEXT);
         SetWindowOrgEx(dc, 0, 0, nullptr);
         SetViewportOrgEx(dc, 0, 0, nullptr);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"world transform",
       [=](HDC dc) {
         SetGraphicsMode(dc, GM_ADVANCED);
         XFORM x;
         x.eM11 = 0;
         x.eM12 = 1;
         x.eM21 = -1;
         x.eM22 = 0;
         x.eDx = 40;
         x.eDy = 2;
         // A quarter turn: x becomes 40 - y and y becomes x + 2, so the corner (2, 2) of the
         // rectangle lands on (38, 4).
         SetWorldTransform(dc, &x);
         brush(dc, CreateSolidBrush(RGB(0, 150, 0)));
         Rectangle(dc, 2, 2, 30, 12);
         const TPoint tri[] = {{0, 20}, {20, 20}, {10, 36}};
         Polygon(dc, tri, 3);
         // The transform returns to the identity first, because the context refuses GM_COMPATIBLE
         // while another transform is in force.
         ModifyWorldTransform(dc, nullptr, MWT_IDENTITY);
         SetGraphicsMode(dc, GM_COMPATIBLE);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"paths",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(255, 128, 0)));
         pen(dc, PS_SOLID, 3, RGB(0, 0, 128));
         BeginPath(dc);
         MoveToEx(dc, 4, 4, nullptr);
         LineTo(dc, 30, 6);
         const TPoint to[] = {{40, 20}, {20, 30}, {6, 20}};
         PolyBezierTo(dc, to, 3);
         CloseFigure(dc);
         Rectangle(dc, 30, 24, 44, 36);
         EndPath(dc);
         StrokeAndFillPath(dc);
         BeginPath(dc);
         Ellipse(dc, 2, 26, 20, 38);
         EndPath(dc);
         FillPath(dc);
         SelectObject(dc, GetStockObject(BLACK_PEN));
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"mask transfers",
       [&src, brush](HDC dc) {
         // Source where the checker is set, the target kept elsewhere; then a pattern through
         // the mask's set bits and the source inverted through its clear ones.
         MaskBlt(dc, 3, 4, 8, 8, src.Colour.Dc, 2, 1, src.MonoBitmap, 0, 0, 0xAACC0020);
         brush(dc, CreateSolidBrush(RGB(0, 90, 200)));
         MaskBlt(dc, 20, 10, 8, 6, src.Colour.Dc, 4, 3, src.MonoBitmap, 0, 1, 0x66F00021);
         // Neither 0xF0, the brush, nor 0x55, the inverted target, reads a source, so a null
         // source context is enough.
         MaskBlt(dc, 30, 20, 8, 8, HDC(), 0, 0, src.MonoBitmap, 0, 0, 0x55F00021);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"clip paths",
       [=](HDC dc) {
         brush(dc, CreateSolidBrush(RGB(200, 0, 120)));
         BeginPath(dc);
         const TPoint tri[] = {{2, 2}, {40, 6}, {10, 34}};
         Polygon(dc, tri, 3);
         EndPath(dc);
         SelectClipPath(dc, RGN_COPY);
         BeginPath(dc);
         Ellipse(dc, 8, 6, 24, 22);
         EndPath(dc);
         SelectClipPath(dc, RGN_DIFF);
         PatBlt(dc, 0, 0, kW, kH, PATCOPY);
         SelectClipRgn(dc, HRGN());
         // The ellipse of the next path lies inside its rectangle, so the fill mode decides
         // whether it becomes a hole in the clip. The mode is therefore set before the path is
         // turned into a region.
         SetPolyFillMode(dc, WINDING);
         BeginPath(dc);
         Rectangle(dc, 26, 20, 46, 38);
         Ellipse(dc, 30, 24, 42, 34);
         EndPath(dc);
         SelectClipPath(dc, RGN_COPY);
         brush(dc, CreateSolidBrush(RGB(0, 200, 90)));
         Ellipse(dc, 20, 16, 48, 40);
         SelectClipRgn(dc, HRGN());
         SetPolyFillMode(dc, ALTERNATE);
         SelectObject(dc, GetStockObject(WHITE_BRUSH));
       }},
      {"pattern brushes, brush origin, object reuse",
       [&src](HDC dc) {
         const HBRUSH mono = CreatePatternBrush(src.MonoBitmap);
         SetTextColor(dc, RGB(255, 0, 0));
         SetBkColor(dc, RGB(0, 0, 255));
         const HGDIOBJ old = SelectObject(dc, mono);
         SetBrushOrgEx(dc, 3, 1, nullptr);
         Rectangle(dc, 1, 1, 24, 20);
         SelectObject(dc, old);
         DeleteObject(mono);
         BITMAPINFO info{};
         info.bmiHeader.biWidth = 2;
         info.bmiHeader.biHeight = -2;
         info.bmiHeader.biBitCount = 32;
         void* bits = nullptr;
         const HBITMAP b = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
         const uint32_t px[4] = {0x00FF0000, 0x0000FF00, 0x000000FF, 0x00FFFFFF};
         // The pixels are written into the section before the brush is made from it, because the
         // brush takes its own copy and the bitmap is deleted next.
         std::memcpy(bits, px, sizeof px);
         const HBRUSH colour = CreatePatternBrush(b);
         DeleteObject(b);
         SelectObject(dc, colour);
         Ellipse(dc, 20, 10, 46, 38);
         SelectObject(dc, old);
         DeleteObject(colour);
         const HBRUSH again = CreateSolidBrush(RGB(9, 99, 199));  // takes the freed slot
         SelectObject(dc, again);
         Rectangle(dc, 2, 24, 16, 38);
         SelectObject(dc, old);
         DeleteObject(again);
       }},
  };
}

TEST(GdiMetafile, RecordedDrawingPlaysBackPixelForPixel) {
  RendererScope renderer;
  Sources src;
  for (const Case& c : DrawingCases(src)) {
    const HENHMETAFILE m = Record(c.Draw);
    ASSERT_TRUE(m) << c.Name;
    ENHMETAHEADER h;
    ASSERT_TRUE(GetEnhMetaFileHeader(m, sizeof h, &h));
    // The bounds come out as the full picture for every case, whatever the drawing covers, with
    // right and bottom inclusive: 47 and 39.
    ASSERT_EQ(h.rclBounds, (TRect{0, 0, kW - 1, kH - 1})) << c.Name;
    const std::vector<COLORREF> direct = Direct(c.Draw), played = Played(m);
    EXPECT_EQ(FirstDifference(direct, played), "") << c.Name;
    // Without this check, a case that drew nothing either way would pass.
    EXPECT_NE(DifferentPixels(direct, std::vector<COLORREF>(direct.size(), kGrey)), 0) << c.Name;
    DeleteEnhMetaFile(m);
  }
}

TEST(GdiMetafile, PlayScalesTheFrameIntoTheRectangleAndLeavesTheContextAsItWas) {
  const HENHMETAFILE m = Record([](HDC dc) {
    const HBRUSH b = CreateSolidBrush(RGB(255, 0, 0));
    const TRect r{0, 0, kW / 2, kH / 2};
    FillRect(dc, &r, b);
    DeleteObject(b);
    SetTextColor(dc, RGB(1, 2, 3));
    SaveDC(dc);
    SaveDC(dc);  // left unbalanced on purpose
  });
  Surface s(kW * 2, kH * 2);
  s.Fill(kGrey);
  SetTextColor(s.Dc, RGB(9, 9, 9));
  // The window origin of -4 puts logical 0 at device column 4, so a play that ignored the caller's
  // mapping would also paint logical column -1, which must stay grey.
  SetWindowOrgEx(s.Dc, -4, 0, nullptr);
  const int level = SaveDC(s.Dc);
  const TRect twice{0, 0, kW * 2 - 1, kH * 2 - 1};
  ASSERT_TRUE(PlayEnhMetaFile(s.Dc, m, &twice));
  // SaveDC returns the number of the new level, so level + 1 means that the two saves left open by
  // the recording were undone.
  EXPECT_EQ(SaveDC(s.Dc), level + 1);
  EXPECT_EQ(GetTextColor(s.Dc), RGB(9, 9, 9));
  EXPECT_EQ(GetMapMode(s.Dc), MM_TEXT);
  // The red quarter doubled, at the logical rectangle (GetPixel reads logical coordinates).
  EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(s.At(kW - 1, kH - 1), RGB(255, 0, 0));
  EXPECT_EQ(s.At(kW, kH), kGrey);
  EXPECT_EQ(s.At(-1, 0), kGrey);
  DeleteEnhMetaFile(m);
}

TEST(GdiMetafile, TextScalesWithThePlay) {
  RendererScope renderer;
  const HENHMETAFILE m = Record([](HDC dc) {
    LOGFONTA f;
    f.lfHeight = -8;  // blocks 4 wide and 6 tall
    DeleteObject(SelectObject(dc, CreateFontIndirectA(&f)));
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 0, 0, "a", 1);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
  });
  Surface s(kW * 2, kH * 2);
  s.Fill(kGrey);
  const TRect twice{0, 0, kW * 2 - 1, kH * 2 - 1};
  ASSERT_TRUE(PlayEnhMetaFile(s.Dc, m, &twice));
  // The 4 x 6 block doubles to 8 x 12, so (7, 11) is its last pixel, and column 8 and row 12 are
  // outside.
  EXPECT_EQ(s.At(7, 11), RGB(0, 0, 0));
  EXPECT_EQ(s.At(8, 0), kGrey);
  EXPECT_EQ(s.At(0, 12), kGrey);
  DeleteEnhMetaFile(m);
}

TEST(GdiMetafile, BytesHeaderCopiesAndPalette) {
  const HENHMETAFILE m = Record([](HDC dc) {
    LOGPALETTE lp;
    lp.palNumEntries = 3;
    lp.palPalEntry[0] = PALETTEENTRY{255, 0, 0, 0};
    lp.palPalEntry[1] = PALETTEENTRY{0, 255, 0, 0};
    lp.palPalEntry[2] = PALETTEENTRY{0, 0, 255, 0};
    const HPALETTE p = CreatePalette(&lp);
    const HPALETTE old = SelectPalette(dc, p, false);
    RealizePalette(dc);
    Rectangle(dc, 1, 1, 10, 10);
    SelectPalette(dc, old, false);
    DeleteObject(p);
  });
  ASSERT_TRUE(m);
  // With no buffer the call returns the size needed; a buffer one byte short gets nothing, which
  // shows as 0.
  const uint32_t n = GetEnhMetaFileBits(m, 0, nullptr);
  std::vector<uint8_t> bytes(n);
  ASSERT_EQ(GetEnhMetaFileBits(m, n, bytes.data()), n);
  EXPECT_EQ(GetEnhMetaFileBits(m, n - 1, bytes.data()), 0u);
  ENHMETAHEADER h;
  ASSERT_TRUE(GetEnhMetaFileHeader(m, sizeof h, &h));
  EXPECT_EQ(h.dSignature, 0x464D4520u);
  EXPECT_EQ(h.nBytes, n);
  EXPECT_EQ(h.nPalEntries, 3u);
  EXPECT_GE(h.nHandles, 2u);
  EXPECT_EQ(h.nDescription, 14u);  // "test", "picture", each with its zero, and a final zero
  EXPECT_EQ(h.rclFrame, Frame());
  // Records counted: walk them.
  uint32_t records = 0;
  // Adds up the size field that lies four bytes into each record; its three lower bytes are enough
  // for records under 16 MB. The walk stops once the sizes reach n.
  for (size_t at = 0; at < n; ++records) at += bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16);
  EXPECT_EQ(h.nRecords, records);

  PALETTEENTRY entries[4];
  EXPECT_EQ(GetEnhMetaFilePaletteEntries(m, 0, nullptr), 3u);
  ASSERT_EQ(GetEnhMetaFilePaletteEntries(m, 4, entries), 3u);
  EXPECT_EQ(entries[2], (PALETTEENTRY{0, 0, 255, 0}));

  const HENHMETAFILE back = SetEnhMetaFileBits(n, bytes.data());
  ASSERT_TRUE(back);
  std::vector<uint8_t> again(n);
  ASSERT_EQ(GetEnhMetaFileBits(back, n, again.data()), n);
  EXPECT_EQ(again, bytes);
  const HENHMETAFILE copy = CopyEnhMetaFileA(m, nullptr);
  ASSERT_TRUE(copy);
  EXPECT_TRUE(DeleteEnhMetaFile(m));
  // The handle is no longer valid, so a second delete fails. The copy must not depend on the
  // original, and its bytes still match.
  EXPECT_FALSE(DeleteEnhMetaFile(m));
  EXPECT_EQ(GetEnhMetaFileBits(copy, n, again.data()), n);
  EXPECT_EQ(again, bytes);
  DeleteEnhMetaFile(copy);
  DeleteEnhMetaFile(back);
}

TEST(GdiMetafile, RecordingContextsRefuseBitmapsAndCanBeAbandoned) {
  const TRect frame = Frame();
  const HDC dc = CreateEnhMetaFileA(HDC(), nullptr, &frame, nullptr);
  ASSERT_TRUE(dc);
  const HBITMAP b = CreateBitmap(2, 2, 1, 32, nullptr);
  EXPECT_FALSE(SelectObject(dc, b));  // the recording's own picture stays
  DeleteObject(b);
  const HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  SelectObject(dc, pen);
  Rectangle(dc, 0, 0, 5, 5);
  // Deleting the context drops the recording without making a metafile, so closing it afterwards
  // fails, and the pen it had selected can be deleted.
  EXPECT_TRUE(DeleteDC(dc));
  EXPECT_FALSE(CloseEnhMetaFile(dc));
  EXPECT_TRUE(DeleteObject(pen));  // no longer held
  EXPECT_FALSE(CloseEnhMetaFile(GetScreenDC()));
}

// ---- Outside bytes ----

class Emf {
 public:
  Emf() {
    // Header: bounds, frame, signature, sizes filled by Bytes(), one handle slot, 96 dpi device.
    U32(1);
    U32(88);
    for (int32_t v : {0, 0, kW - 1, kH - 1}) I32(v);
    for (int32_t v : {0, 0, Frame().Right, Frame().Bottom}) I32(v);
    U32(0x464D4520);
    U32(0x10000);
    // First the byte count at offset 48, filled in later, then the record count, which stays 0; a
    // loader that insisted on the record count would refuse these files.
    U32(0);
    U32(0);
    // The handle table has four slots: slot 0 for the metafile itself and 1 to 3 for objects.
    U16(4);
    U16(0);
    for (int i = 0; i < 3; ++i) U32(0);
    for (int32_t v : {1920, 1080, 508, 286}) I32(v);
  }
  // Writes a record: its type, its size in bytes including this eight-byte head, then the values.
  // Returning the builder lets calls be chained.
  Emf& Rec(uint32_t type, std::initializer_list<int32_t> values) {
    U32(type);
    U32(static_cast<uint32_t>(8 + 4 * values.size()));
    for (int32_t v : values) I32(v);
    return *this;
  }
  std::vector<uint8_t> Bytes(bool eof = true) {
    // The end record is 8 + 3 * 4 = 20 bytes long and repeats that size as its last value. It goes
    // into the builder itself, so a second call would append another one.
    if (eof) Rec(14, {0, 0, 20});
    std::vector<uint8_t> b = b_;
    const uint32_t n = static_cast<uint32_t>(b.size());
    // The total size is known only now; it goes to its place at offset 48.
    std::memcpy(b.data() + 48, &n, 4);
    return b;
  }
  void U16(uint16_t v) { b_.insert(b_.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  void U32(uint32_t v) { b_.insert(b_.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}); }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

 private:
  std::vector<uint8_t> b_;
};

TEST(GdiMetafile, DamagedStructureIsRefused) {
  // The sound file is 88 bytes of header, a rectangle record of 24 and an end record of 20. The
  // rectangle's size field is therefore at 88 + 4 = 92, where several of the damages below write.
  const std::vector<uint8_t> good = Emf().Rec(43, {1, 1, 10, 10}).Bytes();
  ASSERT_TRUE(SetEnhMetaFileBits(static_cast<uint32_t>(good.size()), good.data()));
  struct Damage {
    const char* Name;
    std::function<void(std::vector<uint8_t>&)> Apply;
  };
  const auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); };
  // A record size of 0 would keep a loader on the same spot. 0xFFFFFFF0 added to offset 88 in 32
  // bits wraps to 72, so a size has to be compared with the bytes left and not added up first.
  const std::vector<Damage> table = {
      {"cut inside the header", [](auto& b) { b.resize(60); }},
      {"not a header first", [&](auto& b) { put(b, 0, 2); }},
      {"no signature", [&](auto& b) { b[40] = 'X'; }},
      {"header size past the data", [&](auto& b) { put(b, 4, 4000); }},
      {"header size not a multiple of four", [&](auto& b) { put(b, 4, 90); }},
      {"total size past the data", [&](auto& b) { put(b, 48, static_cast<uint32_t>(b.size() + 4)); }},
      {"record of size zero", [&](auto& b) { put(b, 92, 0); }},
      {"record size past the end", [&](auto& b) { put(b, 92, 0xFFFFFFF0u); }},
      {"record size not a multiple of four", [&](auto& b) { put(b, 92, 26); }},
  };
  for (const Damage& d : table) {
    std::vector<uint8_t> b = good;
    d.Apply(b);
    EXPECT_FALSE(SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data())) << d.Name;
  }
  EXPECT_FALSE(SetEnhMetaFileBits(0, nullptr));
}

TEST(GdiMetafile, HostileFieldsAreSkippedAndThePlayIsBounded) {
  // Large enough to overflow sizes: as a count of 8-byte points it needs 0x3FFFFFF80 bytes, which
  // 32 bits cut to 0xFFFFFF80.
  const int32_t big = 0x7FFFFFF0;
  // The files in this table are sound in structure, so loading accepts them. What is wrong are
  // fields inside the records, which the play has to skip or limit.
  std::vector<std::pair<const char*, std::vector<uint8_t>>> table;
  // Type 37 selects an object and type 40 deletes one. Slot 3 lies within the table of four but
  // was never filled.
  table.push_back({"selects objects that do not exist",
                   Emf().Rec(37, {3}).Rec(37, {-1}).Rec(37, {int32_t(0x80000015)}).Rec(40, {big}).Bytes()});
  table.push_back({"creates objects past the table",
                   Emf().Rec(38, {9999, 0, 1, 0, 0}).Rec(39, {-5, 0, 0, 0}).Rec(37, {9999}).Bytes()});
  table.push_back({"claims more points than it holds",
                   Emf().Rec(3, {0, 0, 0, 0, big, 1, 1}).Rec(87, {0, 0, 0, 0, 1000}).Bytes()});
  table.push_back({"poly-polygon counts that do not add up",
                   Emf().Rec(8, {0, 0, 0, 0, 2, 3, 1, 1, 0, 0, 5, 5, 9, 9}).Rec(8, {0, 0, 0, 0, big, 1}).Bytes()});
  table.push_back({"text whose string lies outside the record",
                   Emf().Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, big, 76, 0, 0, 0, 0, 0, 0}).Rec(84, {0, 0, 0, 0, 1, 0, 0, 5, 5, 2, big, 0, 0, 0, 0, 0, 0}).Bytes()});
  table.push_back({"bitmap whose header lies",
                   Emf().Rec(81, {0, 0, 0, 0, 0, 0, 0, 0, 4, 4, 80, 40, 120, 64, 0, int32_t(SRCCOPY), 4, 4,
                                  40, 1 << 20, 1 << 20, 0x200001, 0, 0, 0, 0, 0, 0, 0})
                       .Bytes()});
  table.push_back({"restores states it never saved", Emf().Rec(34, {-1}).Rec(34, {-100}).Rec(34, {5}).Bytes()});
  // Read as 32-bit floats, 0x7F800000 is infinity and 0x7FC00000 is not a number.
  table.push_back({"singular and absurd transforms",
                   Emf().Rec(35, {0, 0, 0, 0, 0, 0}).Rec(36, {0x7F800000, 0, 0, 0x7FC00000, 0, 0, 4})
                       .Rec(17, {8}).Rec(9, {0, 0}).Rec(11, {big, 1}).Rec(43, {0, 0, 10, 10}).Bytes()});
  table.push_back({"huge pen and font",
                   Emf().Rec(38, {1, 0, big, 0, 0}).Rec(37, {1}).Rec(54, {40, 30}).Bytes()});
  table.push_back({"clip region with a lying count",
                   Emf().Rec(75, {48, 5, 32, 1, big, 16, 0, 0, 10, 10, 0, 0, 10, 10}).Bytes()});
  // A handle with the top bit set names a stock object; number 7 is the black pen, which is no
  // brush.
  table.push_back({"region fill with a stock pen as brush",
                   Emf().Rec(71, {0, 0, 5, 5, 48, int32_t(0x80000007), 32, 1, 1, 16, 0, 0, 5, 5, 0, 0, 5, 5}).Bytes()});
  // A big polygon over and over: the work budget ends the play.
  Emf many;
  // Four bounds and the count, then 1000 points that jump between the left and right edge and over
  // some 4000 rows, so that a scan line is crossed by many edges.
  std::vector<int32_t> poly{0, 0, 0, 0, 1000};
  for (int i = 0; i < 1000; ++i) {
    poly.push_back(i % 2 ? 0 : kW);
    poly.push_back(i * 37 % 4000 - 2000);
  }
  many.U32(3);
  many.U32(static_cast<uint32_t>(8 + 4 * poly.size()));
  for (int32_t v : poly) many.I32(v);
  std::vector<uint8_t> bytes = many.Bytes();
  // Without the 88-byte header and the 20-byte end record, one polygon record of 8 + 4 * 2005 =
  // 8028 bytes remains; 3000 copies make about 24 million bytes.
  const size_t record = bytes.size() - 20 - 88;
  std::vector<uint8_t> repeated(bytes.begin(), bytes.begin() + 88);
  for (int i = 0; i < 3000; ++i)
    repeated.insert(repeated.end(), bytes.begin() + 88, bytes.begin() + 88 + static_cast<long>(record));
  repeated.insert(repeated.end(), bytes.end() - 20, bytes.end());
  const uint32_t total = static_cast<uint32_t>(repeated.size());
  std::memcpy(repeated.data() + 48, &total, 4);
  table.push_back({"thousands of large polygons", repeated});

  for (const auto& [name, b] : table) {
    const HENHMETAFILE m = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
    ASSERT_TRUE(m) << name;
    Surface s(kW, kH);
    const int level = SaveDC(s.Dc);
    const TRect all{0, 0, kW - 1, kH - 1};
    EXPECT_TRUE(PlayEnhMetaFile(s.Dc, m, &all)) << name;
    // Whatever the records did, the save level and the selected pen of the caller's context must
    // be as before the play.
    EXPECT_EQ(SaveDC(s.Dc), level + 1) << name;
    EXPECT_EQ(GetCurrentObject(s.Dc, OBJ_PEN), GetStockObject(BLACK_PEN)) << name;
    DeleteEnhMetaFile(m);
  }
}

// ---- Windows metafiles ----

using Wmf = qv::test::TWmfBuilder;

// Windows records store their parameters in reverse, so the window extent reads height, width and
// the rectangle bottom, right, top, left. Deleting slot 0 frees it and the green brush created
// next takes it, so the second selection of slot 0 has to find green.
TEST(GdiMetafile, WindowsMetafileBecomesAnEnhancedOneScaledToThePicture) {
  // A 200 x 100 window drawn into a picture of kW x kH pixels.
  const std::vector<uint8_t> wmf = Wmf()
                                       .Rec(0x020C, {100, 200})          // window extent
                                       .Rec(0x02FC, {0, 255, 0, 0})      // red solid brush: slot 0
                                       .Rec(0x02FA, {5, 0, 0, 0, 0})     // null pen: slot 1
                                       .Rec(0x012D, {0})
                                       .Rec(0x012D, {1})
                                       .Rec(0x041B, {50, 100, 0, 0})     // rectangle: left half, top half
                                       .Rec(0x01F0, {0})
                                       .Rec(0x02FC, {0, -256, 0, 0})     // green: takes the freed slot 0
                                       .Rec(0x012D, {0})
                                       .Rec(0x0324, {3, 100, 50, 200, 50, 200, 100})
                                       .Bytes();
  // The extents give the picture's size in 0.01 mm, the unit of the frame. They scale the 200 x
  // 100 window to 48 x 40 pixels, so the rectangle ends at column 24 and row 20.
  METAFILEPICT pict;
  pict.xExt = Frame().Right;
  pict.yExt = Frame().Bottom;
  const HENHMETAFILE m = SetWinMetaFileBits(static_cast<uint32_t>(wmf.size()), wmf.data(), HDC(), &pict);
  ASSERT_TRUE(m);
  Surface s(kW, kH);
  s.Fill(kGrey);
  const TRect all{0, 0, kW - 1, kH - 1};
  ASSERT_TRUE(PlayEnhMetaFile(s.Dc, m, &all));
  EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(s.At(kW / 2 - 2, kH / 2 - 2), RGB(255, 0, 0));
  EXPECT_EQ(s.At(kW / 2 + 1, kH / 2 - 1), kGrey);
  // In pixels the triangle is (24, 20), (48, 20), (48, 40). Its long side is at y 38.3 where x is
  // 46, so row 37 lies inside; where x is 26 it is at 21.7, so row 37 there stays grey.
  EXPECT_EQ(s.At(kW - 2, kH - 3), RGB(0, 255, 0));  // the lower right triangle
  EXPECT_EQ(s.At(kW / 2 + 2, kH - 3), kGrey);
  DeleteEnhMetaFile(m);

  // Damaged bytes: refused, or played without harm.
  std::vector<std::vector<uint8_t>> damaged{
      {}, std::vector<uint8_t>(wmf.begin(), wmf.begin() + 10)};
  std::vector<uint8_t> badType = wmf;
  badType[0] = 7;
  damaged.push_back(badType);
  std::vector<uint8_t> lyingRecord = wmf;
  // Bytes 18 and 19 are the low word of the first record's size, right after the 18-byte header;
  // 0xFFFF words run past the end.
  lyingRecord[18] = 0xFF;
  lyingRecord[19] = 0xFF;
  damaged.push_back(lyingRecord);
  damaged.push_back(Wmf().Rec(0x0324, {32000, 1, 1}).Rec(0x0538, {5, 1, 2}).Rec(0x0A32, {0, 0, 30000, 6, 1}).Rec(0x0F43, {0, 0xCC, 0, 1, 1, 0, 0, 1, 1, 0, 0}).Rec(0x012D, {-1}).Rec(0x0127, {-3}).Bytes());
  for (const auto& b : damaged) {
    const HENHMETAFILE d = SetWinMetaFileBits(static_cast<uint32_t>(b.size()), b.data(), HDC(), &pict);
    // Either outcome is accepted for these bytes, but a metafile that does load must also play.
    if (d) {
      Surface t(kW, kH);
      EXPECT_TRUE(PlayEnhMetaFile(t.Dc, d, &all));
      DeleteEnhMetaFile(d);
    }
  }
  EXPECT_FALSE(SetWinMetaFileBits(10, badType.data(), HDC(), &pict));
}

TEST(GdiMetafile, EnhancedToWindowsAndBackDrawsTheSame) {
  RendererScope renderer;
  Sources src;
  for (const Case& c : DrawingCases(src)) {
    const std::string name = c.Name;
    // Rotations, paths, clip paths, masks and the brush origin have no Windows form.
    if (name == "world transform" || name == "paths" || name == "clip paths" ||
        name == "mask transfers" || name == "pattern brushes, brush origin, object reuse")
      continue;
    const HENHMETAFILE m = Record(c.Draw);
    const uint32_t n = GetWinMetaFileBits(m, 0, nullptr, MM_ANISOTROPIC, HDC());
    std::vector<uint8_t> wmf(n);
    ASSERT_EQ(GetWinMetaFileBits(m, n, wmf.data(), MM_ANISOTROPIC, HDC()), n) << name;
    // The smallest file is an 18-byte header and a 6-byte end record.
    ASSERT_GE(n, 24u) << name;
    EXPECT_EQ(wmf[0] | (wmf[1] << 8), 1) << name;
    // The file size at offset 6 counts 16-bit words, so it is doubled before it is compared with
    // the bytes.
    EXPECT_EQ((wmf[6] | (wmf[7] << 8) | (wmf[8] << 16)) * 2u, n) << name;
    EXPECT_EQ(wmf[n - 2] | (wmf[n - 1] << 8), 0) << name;  // the end record
    METAFILEPICT pict;
    pict.xExt = Frame().Right;
    pict.yExt = Frame().Bottom;
    const HENHMETAFILE back = SetWinMetaFileBits(n, wmf.data(), HDC(), &pict);
    ASSERT_TRUE(back) << name;
    const std::vector<COLORREF> a = Played(m), b = Played(back);
    EXPECT_EQ(FirstDifference(a, b), "") << name;
    DeleteEnhMetaFile(m);
    DeleteEnhMetaFile(back);
  }
}

TEST(GdiMetafile, ClipPathNeedsAnEndedPath) {
  Surface s(kW, kH);
  EXPECT_EQ(SelectClipPath(s.Dc, RGN_COPY), 0);
  BeginPath(s.Dc);
  Rectangle(s.Dc, 2, 2, 10, 10);
  EXPECT_EQ(SelectClipPath(s.Dc, RGN_COPY), 0);  // still open
  EndPath(s.Dc);
  // An unknown mode must not use up the path, or the next call would fail.
  EXPECT_EQ(SelectClipPath(s.Dc, 9), 0);
  EXPECT_EQ(SelectClipPath(s.Dc, RGN_AND), 1);
  TRect box;
  GetClipBox(s.Dc, &box);
  EXPECT_EQ(box, (TRect{2, 2, 10, 10}));  // the pixels a fill of the path covers
  EXPECT_EQ(SelectClipPath(s.Dc, RGN_AND), 0);  // the path was used up
}

TEST(GdiMetafile, MaskTransferPlayedLargerFollowsTheScale) {
  // Left half of the mask set: the red source shows there, the target stays grey elsewhere.
  const uint8_t half[16] = {0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0, 0xF0, 0};
  const HBITMAP mask = CreateBitmap(8, 8, 1, 1, half);
  Surface red(8, 8);
  red.Fill(RGB(255, 0, 0));
  const HENHMETAFILE m = Record([&](HDC dc) {
    MaskBlt(dc, 4, 4, 8, 8, red.Dc, 0, 0, mask, 0, 0, 0xAACC0020);
  });
  Surface s(kW * 2, kH * 2);
  s.Fill(kGrey);
  const TRect twice{0, 0, kW * 2 - 1, kH * 2 - 1};
  ASSERT_TRUE(PlayEnhMetaFile(s.Dc, m, &twice));
  // The area from 4 to 12 doubles to 8 to 24 on both axes, and the set half of the mask to columns
  // 8 to 15. Column 17 is inside the area but masked out, and column 7 is outside it.
  EXPECT_EQ(s.At(8, 8), RGB(255, 0, 0));
  EXPECT_EQ(s.At(15, 23), RGB(255, 0, 0));
  EXPECT_EQ(s.At(17, 8), kGrey);
  EXPECT_EQ(s.At(23, 23), kGrey);
  EXPECT_EQ(s.At(7, 8), kGrey);
  DeleteEnhMetaFile(m);
  DeleteObject(mask);
}

// A STRETCHDIBITS record of a 4 x 2 run-length DIB (colour table: black, red, blue) drawn 1:1 at
// (1, 1). The record's fields as 32-bit values; data is padded to 4 bytes.
std::vector<uint8_t> RleEmf(bool rle8, const std::vector<uint8_t>& data, int32_t width = 4,
                            int32_t height = 2) {
  std::vector<int32_t> v{0, 0, 0, 0, 1, 1, 0, 0, width, height};
  // The bitmap header follows 8 bytes of record head and 18 values: 8 + 18 * 4 = 80. With three
  // colours it takes 40 + 12 bytes, so the run-length data starts at 132, counted from the start
  // of the record.
  const int32_t cbBmi = 40 + 12, offBmi = 80, offBits = offBmi + cbBmi;
  // Rounds up to a multiple of four, as record sizes must be: 14 bytes of data take 16.
  const int32_t cbBits = static_cast<int32_t>((data.size() + 3) & ~size_t{3});
  for (int32_t x : {offBmi, cbBmi, offBits, cbBits, 0, int32_t(SRCCOPY), width, height}) v.push_back(x);
  for (int32_t x : {40, width, height, 1 | ((rle8 ? 8 : 4) << 16), rle8 ? 1 : 2,
                    static_cast<int32_t>(data.size()), 0, 0, 3, 0})
    v.push_back(x);
  for (int32_t x : {0x000000, 0xFF0000, 0x0000FF}) v.push_back(x);  // RGBQUAD: blue, green, red
  Emf e;
  e.U32(81);
  e.U32(static_cast<uint32_t>(8 + 4 * v.size() + cbBits));
  for (int32_t x : v) e.I32(x);
  for (int32_t i = 0; i < cbBits; i += 2) e.U16(0);  // room for the data, copied in below
  std::vector<uint8_t> b = e.Bytes();
  // Skips the file header, the record head and the values, which is where offBits points. The
  // padding behind the data stays zero.
  std::memcpy(b.data() + 88 + 8 + 4 * v.size(), data.data(), data.size());
  return b;
}

TEST(GdiMetafile, RunLengthBitmapInAWindowsMetafileIsDecoded) {
  // STRETCHDIB of a 4 x 2 RLE8 bitmap (black, red, blue) to (1, 1), one window unit a pixel.
  const std::vector<uint8_t> data{4, 1, 0, 0, 0, 3, 2, 0, 2, 0, 1, 1, 0, 1};
  std::vector<uint8_t> dib;
  const auto put32 = [&dib](uint32_t v) {
    for (int i = 0; i < 4; ++i) dib.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v : {40u, 4u, 2u, 1u | (8u << 16), 1u, static_cast<uint32_t>(data.size()), 0u, 0u,
                     3u, 0u, 0x000000u, 0xFF0000u, 0x0000FFu})
    put32(v);
  dib.insert(dib.end(), data.begin(), data.end());
  std::vector<int16_t> params{0x0020, 0x00CC, 0, 2, 4, 0, 0, 2, 4, 1, 1};
  // Packs the bytes in pairs, low byte first, which needs an even length; here it is 52 + 14 = 66.
  for (size_t i = 0; i < dib.size(); i += 2) params.push_back(static_cast<int16_t>(dib[i] | (dib[i + 1] << 8)));
  const std::vector<uint8_t> wmf = Wmf().Rec(0x020C, {kH, kW}).Words(0x0F43, params).Bytes();
  METAFILEPICT pict;
  pict.xExt = Frame().Right;
  pict.yExt = Frame().Bottom;
  const HENHMETAFILE m = SetWinMetaFileBits(static_cast<uint32_t>(wmf.size()), wmf.data(), HDC(), &pict);
  ASSERT_TRUE(m);
  Surface s(kW, kH);
  s.Fill(kGrey);
  const TRect all{0, 0, kW - 1, kH - 1};
  ASSERT_TRUE(PlayEnhMetaFile(s.Dc, m, &all));
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), black = RGB(0, 0, 0);
  const COLORREF top[] = {blue, black, blue, red};
  for (int32_t x = 0; x < 4; ++x) {
    EXPECT_EQ(s.At(1 + x, 1), top[x]) << x;
    EXPECT_EQ(s.At(1 + x, 2), red) << x;
  }
  EXPECT_EQ(s.At(5, 1), kGrey);
  DeleteEnhMetaFile(m);
}

TEST(GdiMetafile, RunLengthBitmapsInRecordsAreDecodedWithinBounds) {
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255), black = RGB(0, 0, 0);
  struct RleCase {
    const char* Name;
    bool Rle8;
    std::vector<uint8_t> Data;
    // An empty list means that the whole bitmap is refused and the grey stays, even for a row
    // whose runs came before the damage.
    std::vector<COLORREF> Top, Bottom;  // pixels of the drawn rows; empty: nothing drawn
    int32_t Width = 4, Height = 2;
  };
  // The last three entries expect no drawing: a literal of 200 pixels with one byte behind it, a
  // picture of 16384 x 16384 pixels, and a negative height, which run-length data does not allow.
  const RleCase cases[] = {
      // Bottom row: a run of four reds; top row: the literal blue, black, blue, then a red run.
      {"rle8", true, {4, 1, 0, 0, 0, 3, 2, 0, 2, 0, 1, 1, 0, 1}, {blue, black, blue, red}, {red, red, red, red}},
      // Nibbles: a run alternating red and blue, end of line, a delta of one row is not needed.
      {"rle4", false, {4, 0x12, 0, 0, 0, 4, 0x21, 0x12, 0, 1}, {blue, red, red, blue}, {red, blue, red, blue}},
      // A short picture: rows it does not reach stay black (index 0).
      {"ends early", true, {2, 1, 0, 1}, {black, black, black, black}, {red, red, black, black}},
      // Runs past the row's end are dropped; a literal claiming bytes past the data stops it.
      {"overlong runs", true, {255, 2, 255, 2, 255, 2, 0, 0, 0, 200, 1}, {}, {}},
      {"larger than decoding allows", true, {4, 1, 0, 1}, {}, {}, 1 << 14, 1 << 14},
      {"top-down", true, {4, 1, 0, 1}, {}, {}, 4, -2},
  };
  for (const RleCase& c : cases) {
    const std::vector<uint8_t> b = RleEmf(c.Rle8, c.Data, c.Width, c.Height);
    const HENHMETAFILE m = SetEnhMetaFileBits(static_cast<uint32_t>(b.size()), b.data());
    ASSERT_TRUE(m) << c.Name;
    Surface s(kW, kH);
    s.Fill(kGrey);
    const TRect all{0, 0, kW - 1, kH - 1};
    EXPECT_TRUE(PlayEnhMetaFile(s.Dc, m, &all)) << c.Name;
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(s.At(1 + x, 1), c.Top.empty() ? kGrey : c.Top[x]) << c.Name << " top " << x;
      EXPECT_EQ(s.At(1 + x, 2), c.Bottom.empty() ? kGrey : c.Bottom[x]) << c.Name << " bottom " << x;
    }
    DeleteEnhMetaFile(m);
  }
}

}  // namespace
}  // namespace qv::gdi
