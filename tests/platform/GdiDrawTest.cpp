/*
 * Checks the line, shape and fill calls against small pictures. Most tests draw on a white 6 x 5
 * surface and compare Mask(colour), a text with # where a pixel has that colour, a dot elsewhere
 * and a bar between rows. Pens, brushes and modes stay in force in a context, so a test that draws
 * again with other settings switches them first. The last test uses coordinates near the limits of
 * 32-bit integers and checks that the calls return with the expected result.
 */
#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;


class GdiDraw : public ::testing::Test {
 protected:
  void SetUp() override { s_.Fill(kWhite); }
  Surface s_{6, 5};
};

TEST_F(GdiDraw, FillAndFrameExcludeRightAndBottom) {
  const HBRUSH black = HBRUSH(GetStockObject(BLACK_BRUSH));
  const TRect fill{1, 1, 3, 3}, frame{2, 0, 6, 5}, empty{3, 3, 3, 5};
  EXPECT_EQ(FillRect(s_.Dc, &fill, black), 1);
  EXPECT_EQ(s_.Mask(kBlack), "......|.##...|.##...|......|......");
  s_.Fill(kWhite);
  EXPECT_EQ(FrameRect(s_.Dc, &frame, black), 1);
  // The empty rectangle counts as a success but paints nothing; the mask is taken after it, so a
  // stray pixel in column 3 would show inside the frame.
  EXPECT_EQ(FillRect(s_.Dc, &empty, black), 1);
  EXPECT_EQ(s_.Mask(kBlack), "..####|..#..#|..#..#|..#..#|..####");
  EXPECT_EQ(FillRect(s_.Dc, &fill, HBRUSH()), 0);
}

TEST_F(GdiDraw, FocusRectangleDrawnTwiceLeavesThePictureUnchanged) {
  for (int x = 0; x < 6; ++x) SetPixel(s_.Dc, x, 4, RGB(x * 40, 7, 200));
  const std::vector<COLORREF> before = s_.Pixels();
  const TRect r{0, 0, 5, 4};
  // The dots fall on border pixels where x + y is even: row 0 gives columns 0, 2 and 4, row 3
  // gives 1 and 3. Inverting the same pixels again restores them.
  ASSERT_TRUE(DrawFocusRect(s_.Dc, &r));
  EXPECT_EQ(s_.Mask(kBlack), "#.#.#.|......|#...#.|.#.#..|......");
  ASSERT_TRUE(DrawFocusRect(s_.Dc, &r));
  EXPECT_EQ(s_.Pixels(), before);
  const TRect thin{1, 1, 2, 5};  // one pixel wide: each pixel inverted once
  DrawFocusRect(s_.Dc, &thin);
  DrawFocusRect(s_.Dc, &thin);
  EXPECT_EQ(s_.Pixels(), before);
}

TEST_F(GdiDraw, LinesLeaveOutTheirEndPointAndFollowTheCurrentPosition) {
  MoveToEx(s_.Dc, 0, 0, nullptr);
  // Steps through (0, 0), (1, 1), (2, 1) and (3, 2); the end (4, 2) is not painted but becomes the
  // current position.
  ASSERT_TRUE(LineTo(s_.Dc, 4, 2));
  TPoint pos;
  GetCurrentPositionEx(s_.Dc, &pos);
  EXPECT_EQ(pos, (TPoint{4, 2}));
  EXPECT_EQ(s_.Mask(kBlack), "#.....|.##...|...#..|......|......");
  s_.Fill(kWhite);
  const TPoint vertical[] = {{5, 4}, {5, 0}};
  ASSERT_TRUE(Polyline(s_.Dc, vertical, 2));
  EXPECT_EQ(s_.Mask(kBlack), "......|.....#|.....#|.....#|.....#");
}

TEST_F(GdiDraw, XorPenTwiceRestoresAndDottedPenSkipsGaps) {
  const std::vector<COLORREF> before = s_.Pixels();
  SetROP2(s_.Dc, R2_XORPEN);
  const HPEN white = CreatePen(PS_SOLID, 1, kWhite);
  const HGDIOBJ old = SelectObject(s_.Dc, white);
  // White XOR white is black, and the second pass turns black back into white. The line is drawn
  // to x 6 because the end pixel is left out.
  for (int i = 0; i < 2; ++i) {
    MoveToEx(s_.Dc, 0, 1, nullptr);
    LineTo(s_.Dc, 6, 1);
    if (i == 0) {
      EXPECT_EQ(s_.Mask(kBlack), "......|######|......|......|......");
    }
  }
  EXPECT_EQ(s_.Pixels(), before);
  SetROP2(s_.Dc, R2_COPYPEN);
  SelectObject(s_.Dc, old);
  DeleteObject(white);

  Surface wide(12, 1);
  wide.Fill(kWhite);
  const HPEN dot = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(wide.Dc, dot);
  SetBkMode(wide.Dc, TRANSPARENT);
  MoveToEx(wide.Dc, 0, 0, nullptr);
  LineTo(wide.Dc, 12, 0);
  EXPECT_EQ(wide.Mask(kBlack), "###...###...");
  // With an opaque background the gaps take the background colour.
  SetBkMode(wide.Dc, OPAQUE);
  SetBkColor(wide.Dc, RGB(0, 0, 255));
  MoveToEx(wide.Dc, 0, 0, nullptr);
  LineTo(wide.Dc, 12, 0);
  EXPECT_EQ(wide.Mask(RGB(0, 0, 255)), "...###...###");
  SelectObject(wide.Dc, GetStockObject(BLACK_PEN));
  DeleteObject(dot);
}

TEST_F(GdiDraw, WidePenPaintsEachPixelOnce) {
  // Inverting makes double painting visible: the two segments overlap around (4, 1), and a pixel
  // painted once for each would turn white again. The pen of width 3 covers rows 0 to 2 for the
  // first segment and columns 3 to 5 for the second.
  SetROP2(s_.Dc, R2_NOT);
  const HPEN pen = CreatePen(PS_SOLID, 3, kBlack);
  const HGDIOBJ old = SelectObject(s_.Dc, pen);
  const TPoint corner[] = {{1, 1}, {4, 1}, {4, 4}};
  ASSERT_TRUE(Polyline(s_.Dc, corner, 3));
  EXPECT_EQ(s_.Mask(kBlack), "######|######|######|...###|...###");
  SelectObject(s_.Dc, old);
  DeleteObject(pen);
}

TEST_F(GdiDraw, RectangleFillsInsideItsPenFrame) {
  const HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const HGDIOBJ oldBrush = SelectObject(s_.Dc, red);
  ASSERT_TRUE(Rectangle(s_.Dc, 0, 0, 4, 4));
  EXPECT_EQ(s_.Mask(kBlack), "####..|#..#..|#..#..|####..|......");
  EXPECT_EQ(s_.Mask(RGB(255, 0, 0)), "......|.##...|.##...|......|......");
  // Without a pen the filled area is one pixel smaller on the right and at the bottom.
  s_.Fill(kWhite);
  const HGDIOBJ oldPen = SelectObject(s_.Dc, GetStockObject(NULL_PEN));
  ASSERT_TRUE(Rectangle(s_.Dc, 0, 0, 4, 4));
  EXPECT_EQ(s_.Mask(RGB(255, 0, 0)), "###...|###...|###...|......|......");
  SelectObject(s_.Dc, oldPen);
  SelectObject(s_.Dc, oldBrush);
  DeleteObject(red);
}

TEST_F(GdiDraw, PolygonFillRules) {
  SelectObject(s_.Dc, GetStockObject(NULL_PEN));
  SelectObject(s_.Dc, GetStockObject(BLACK_BRUSH));
  const TPoint triangle[] = {{0, 0}, {4, 0}, {0, 4}};
  // Row 0 has its centres at y 0.5, where the slanted side is at x 3.5, so the centres 0.5, 1.5
  // and 2.5 are inside and the one on the side itself is not.
  ASSERT_TRUE(Polygon(s_.Dc, triangle, 3));
  EXPECT_EQ(s_.Mask(kBlack), "###...|##....|#.....|......|......");  // pixel centres inside
  // A square traced twice: alternate leaves it empty, winding fills it.
  const TPoint twice[] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}, {2, 0}, {2, 2}, {0, 2}};
  Surface a(3, 3), w(3, 3);
  for (Surface* s : {&a, &w}) {
    s->Fill(kWhite);
    SelectObject(s->Dc, GetStockObject(NULL_PEN));
    SelectObject(s->Dc, GetStockObject(BLACK_BRUSH));
  }
  SetPolyFillMode(w.Dc, WINDING);
  // A ray from inside the square crosses two edges that run in the same direction: an even number
  // for alternate, but a winding number of 2 for winding.
  Polygon(a.Dc, twice, 8);
  Polygon(w.Dc, twice, 8);
  EXPECT_EQ(a.Mask(kBlack), "...|...|...");
  EXPECT_EQ(w.Mask(kBlack), "##.|##.|...");
  SelectObject(s_.Dc, GetStockObject(BLACK_PEN));
  SelectObject(s_.Dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(GdiDraw, EllipseIsSymmetricWithinItsBox) {
  Surface e(7, 5);
  e.Fill(kWhite);
  SelectObject(e.Dc, GetStockObject(NULL_PEN));
  SelectObject(e.Dc, GetStockObject(BLACK_BRUSH));
  // Without a pen the ellipse still reaches the last column and row of its box, unlike Rectangle,
  // which loses one of each.
  ASSERT_TRUE(Ellipse(e.Dc, 0, 0, 7, 5));
  EXPECT_EQ(e.Mask(kBlack), ".#####.|#######|#######|#######|.#####.");
  SelectObject(e.Dc, GetStockObject(BLACK_PEN));
  SelectObject(e.Dc, GetStockObject(WHITE_BRUSH));
}

TEST_F(GdiDraw, HatchAndPatternBrushesAlignToTheBrushOrigin) {
  const HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlack);
  SetBkMode(s_.Dc, TRANSPARENT);
  s_.Fill(RGB(0, 0, 255));
  const TRect all{0, 0, 6, 5};
  SetBrushOrgEx(s_.Dc, 1, 1, nullptr);
  FillRect(s_.Dc, &all, hatch);
  EXPECT_EQ(s_.Mask(kBlack), ".#....|######|.#....|.#....|.#....");
  EXPECT_EQ(s_.At(0, 0), RGB(0, 0, 255));  // the gaps of a transparent hatch stay
  DeleteObject(hatch);
  // A monochrome pattern takes the text (0 bits) and background (1 bits) colours.
  const uint8_t bits[] = {0x80, 0, 0x00, 0};  // 2x2: 1 0 / 0 0
  const HBITMAP bmp = CreateBitmap(2, 2, 1, 1, bits);
  const HBRUSH pattern = CreatePatternBrush(bmp);
  DeleteObject(bmp);  // the brush keeps its own copy
  SetBrushOrgEx(s_.Dc, 0, 0, nullptr);
  SetTextColor(s_.Dc, RGB(255, 0, 0));
  SetBkColor(s_.Dc, kWhite);
  FillRect(s_.Dc, &all, pattern);
  EXPECT_EQ(s_.Mask(kWhite), "#.#.#.|......|#.#.#.|......|#.#.#.");
  DeleteObject(pattern);
}

}  // namespace
}  // namespace qv::gdi

namespace qv::gdi {
namespace {

TEST(GdiHostile, HugeCoordinatesAndExtentsEndQuickly) {
  gdi_test::Surface s(8, 8);
  s.Fill(RGB(255, 255, 255));
  const int32_t big = 2000000000;
  MoveToEx(s.Dc, -big, -big, nullptr);
  // From -big to big is 4000000000, more than int32_t holds, so differences need wider arithmetic,
  // and the work has to be limited to the 8 x 8 surface to end quickly.
  EXPECT_TRUE(LineTo(s.Dc, big, big));
  EXPECT_EQ(s.At(3, 3), RGB(0, 0, 0));  // the diagonal crosses the surface
  const TPoint poly[] = {{-big, -big}, {big, -big}, {0, big}};
  EXPECT_TRUE(Polygon(s.Dc, poly, 3));
  EXPECT_TRUE(Rectangle(s.Dc, -big, -big, big, big));
  EXPECT_FALSE(Ellipse(s.Dc, -big, -big, big, big));
  SetViewportOrgEx(s.Dc, big, big, nullptr);
  const TRect r{big, big, big, big};
  EXPECT_EQ(FillRect(s.Dc, &r, HBRUSH(GetStockObject(BLACK_BRUSH))), 1);
  SetViewportOrgEx(s.Dc, 0, 0, nullptr);
  SetStretchBltMode(s.Dc, HALFTONE);
  // Refused because of its source, which would mean averaging 2^48 pixels. The huge target width
  // in the next call is accepted, since just eight columns of it lie on the surface.
  EXPECT_FALSE(StretchBlt(s.Dc, 0, 0, 8, 8, s.Dc, 0, 0, 1 << 24, 1 << 24, SRCCOPY));
  EXPECT_TRUE(StretchBlt(s.Dc, 0, 0, 1 << 24, 8, s.Dc, 0, 0, 8, 8, SRCCOPY));
}

}  // namespace
}  // namespace qv::gdi
