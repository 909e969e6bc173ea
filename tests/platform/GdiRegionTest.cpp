/*
 * Checks region arithmetic and the clipping built on it. Combined regions are compared as lists of
 * rectangles, and clipping is checked by filling a small surface and reading it back as a mask.
 * Rectangles leave out their right and bottom edges. Clip rectangles pass through the context's
 * origin, while the clip they build stays put on the device when the origin moves later.
 */
#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

std::vector<TRect> Rects(HRGN r) {
  std::vector<TRect> out;
  GetRegionRects(r, out);
  return out;
}

TEST(GdiRegion, CombineModesGiveBandedRectangles) {
  // Two overlapping squares: (0,0)-(4,4) and (2,2)-(6,6).
  struct Case {
    int Mode;
    int Type;
    std::vector<TRect> Expected;
  };
  // Rectangles come in bands from top to bottom and from left to right within a band, and the
  // comparison depends on that order. For RGN_OR, rows 0 to 1 hold only the first square (0..4),
  // rows 2 to 3 both (0..6) and rows 4 to 5 only the second (2..6).
  const Case cases[] = {
      {RGN_AND, SIMPLEREGION, {{2, 2, 4, 4}}},
      {RGN_OR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_DIFF, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}}},
      {RGN_XOR, COMPLEXREGION, {{0, 0, 4, 2}, {0, 2, 2, 4}, {4, 2, 6, 4}, {2, 4, 6, 6}}},
      {RGN_COPY, SIMPLEREGION, {{0, 0, 4, 4}}},
  };
  // CombineRgn writes into an existing region, so d is created empty first.
  const HRGN a = CreateRectRgn(0, 0, 4, 4), b = CreateRectRgn(2, 2, 6, 6),
             d = CreateRectRgn(0, 0, 0, 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mode);
    EXPECT_EQ(CombineRgn(d, a, b, c.Mode), c.Type);
    EXPECT_EQ(Rects(d), c.Expected);
  }
  // Result regions that coincide compare equal; a region combined into itself works.
  EXPECT_EQ(CombineRgn(d, a, a, RGN_OR), SIMPLEREGION);
  EXPECT_TRUE(EqualRgn(d, a));
  EXPECT_EQ(CombineRgn(a, a, a, RGN_DIFF), NULLREGION);
  EXPECT_EQ(CombineRgn(d, a, b, 9), ERROR);
  for (HRGN r : {a, b, d}) DeleteObject(r);
}

TEST(GdiRegion, OffsetBoxAndHitTests) {
  const HRGN r = CreateRectRgn(5, 5, 1, 1);  // corners in any order
  TRect box;
  EXPECT_EQ(GetRgnBox(r, &box), SIMPLEREGION);
  EXPECT_EQ(box, (TRect{1, 1, 5, 5}));
  // The box (1,1)-(5,5) becomes (11,0)-(15,4).
  EXPECT_EQ(OffsetRgn(r, 10, -1), SIMPLEREGION);
  EXPECT_TRUE(PtInRegion(r, 11, 0));
  EXPECT_FALSE(PtInRegion(r, 15, 0));  // right edge excluded
  // Overlaps the region in a single pixel, (14,3).
  const TRect probe{14, 3, 20, 9};
  EXPECT_TRUE(RectInRegion(r, &probe));
  // The left edge 11 plus 0x7FFFFFFF doesn't fit in 32 bits, so the move is refused.
  EXPECT_EQ(OffsetRgn(r, 0x7FFFFFFF, 0), ERROR);
  DeleteObject(r);
}

TEST(GdiRegion, FillsAreClippedToTheSelectedRegion) {
  Surface s(6, 4);
  s.Fill(RGB(0, 0, 0));
  const HRGN a = CreateRectRgn(0, 0, 2, 2), b = CreateRectRgn(4, 1, 6, 4);
  CombineRgn(a, a, b, RGN_OR);
  EXPECT_EQ(SelectClipRgn(s.Dc, a), COMPLEXREGION);
  DeleteObject(a);  // the context keeps its own copy
  DeleteObject(b);
  s.Fill(RGB(255, 0, 0));
  EXPECT_EQ(s.Mask(RGB(255, 0, 0)), "##....|##..##|....##|....##");
  TRect box;
  EXPECT_EQ(GetClipBox(s.Dc, &box), COMPLEXREGION);
  // The box encloses both parts, including columns 2 and 3 that no part covers.
  EXPECT_EQ(box, (TRect{0, 0, 6, 4}));
  // Reading outside the clip region fails, which is why Mask shows such pixels as '.'.
  EXPECT_EQ(GetPixel(s.Dc, 3, 0), CLR_INVALID);
}

TEST(GdiRegion, ClipRectanglesWorkInLogicalCoordinatesAndSaveDcRestoresThem) {
  Surface s(6, 3);
  SetWindowOrgEx(s.Dc, 1, 0, nullptr);  // logical x = device x + 1
  const int level = SaveDC(s.Dc);
  EXPECT_EQ(IntersectClipRect(s.Dc, 2, 0, 7, 3), SIMPLEREGION);  // device 1..6
  EXPECT_EQ(ExcludeClipRect(s.Dc, 3, 1, 5, 2), COMPLEXREGION);   // device 2..4 on row 1
  TRect box;
  GetClipBox(s.Dc, &box);
  // The box comes back in logical coordinates, and the hole in the middle doesn't shrink it.
  EXPECT_EQ(box, (TRect{2, 0, 7, 3}));
  s.Fill(RGB(0, 255, 0));  // logical (0,0)-(6,3) = device -1..5
  SetWindowOrgEx(s.Dc, 0, 0, nullptr);  // read the pixels in device coordinates
  EXPECT_EQ(s.Mask(RGB(0, 255, 0)), ".####.|.#..#.|.####.");
  ASSERT_TRUE(RestoreDC(s.Dc, level));
  const HRGN probe = CreateRectRgn(0, 0, 0, 0);
  // 0 means that no clip region is set, as before SaveDC.
  EXPECT_EQ(GetClipRgn(s.Dc, probe), 0);
  DeleteObject(probe);
  GetClipBox(s.Dc, &box);
  // The origin is restored too: device 0..6 reads as logical 1..7.
  EXPECT_EQ(box, (TRect{1, 0, 7, 3}));
  EXPECT_FALSE(RestoreDC(s.Dc, -1));  // nothing saved any more
}

}  // namespace
}  // namespace qv::gdi
