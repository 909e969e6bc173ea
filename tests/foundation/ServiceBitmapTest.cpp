/*
 * Checks the drawing helpers by comparing pixels with small pictures written as text, where '#'
 * marks the colour asked for. The service bitmap is tested directly on its 32-bit pixel array, the
 * others through a device context on a test surface or a DIB section. Most geometry uses half-open
 * rectangles, while the dotted lines include their end point. Cases that share a surface clear it
 * first, since each comparison looks at whole rows.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/ServiceBitmap.h"
#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using gdi::RGB;
using gdi::gdi_test::Surface;

// TColorRef keeps red in its low byte, while the service bitmap's pixels keep it in bits 16 to 23.
// The same red is thus 0x0000FF here and 0x00FF0000 in Row.
constexpr TColorRef kRedColor = RGB(255, 0, 0);
constexpr TColorRef kWhiteColor = RGB(255, 255, 255);

class ServiceBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The size must be set before CreateSurface, which allocates the pixels for the current Width
    // and Height.
    sb_.Width = 24;
    sb_.Height = 4;
    sb_.CreateSurface();
    ASSERT_TRUE(sb_.Bits);
  }
  // Row y as '#' for pixels of the surface value v and '.' for others.
  std::string Row(int32_t y, uint32_t v = 0x00FF0000) const {
    // Rows follow each other without padding, so pixel (x, y) is at y * Width + x.
    std::string s;
    for (int32_t x = 0; x < sb_.Width; ++x) s += sb_.Bits[y * sb_.Width + x] == v ? '#' : '.';
    return s;
  }
  TServiceBitmap sb_;
};

TEST(ServiceBitmap, IsTheScreenSizePlus32) {
  TServiceBitmap sb;
  EXPECT_EQ(sb.Width, 1920 + 32);
  EXPECT_EQ(sb.Height, 1080 + 32);
  // Constructing the bitmap sets up only the size and the context. The surface exists, is selected
  // and has its full area as clip after CreateSurface.
  EXPECT_FALSE(sb.Surface);
  EXPECT_EQ(gdi::GetBkMode(sb.Context), gdi::TRANSPARENT);
  EXPECT_EQ(gdi::GetStretchBltMode(sb.Context), gdi::HALFTONE);
  sb.Width = 10;
  sb.Height = 3;
  sb.CreateSurface();
  EXPECT_EQ(sb.ClipRect, (TRect{0, 0, 10, 3}));
  EXPECT_EQ(gdi::GetCurrentObject(sb.Context, gdi::OBJ_BITMAP), gdi::HGDIOBJ(sb.Surface));
}

TEST_F(ServiceBitmapTest, DottedLinePatterns) {
  struct Case {
    int Kind;
    int32_t OriginX;
    int32_t X1, X2;
    const char* Row;
  };
  // A dot falls where x plus the origin hits the pattern: multiples of 2 for kind 0, of 3 for kind
  // 1, of 5 for kind 2, and remainders 0 and 3 of 8 for kind 3. With origin 5 and kind 3, x = 3
  // gives 8 and x = 6 gives 11, so both are set. X2 itself is drawn.
  const Case cases[] = {
      {3, 0, 0, 20, "#..#....#..#....#..#...."},  {0, 0, 1, 9, "..#.#.#.#..............."},
      {1, 1, 0, 23, "..#..#..#..#..#..#..#..#"},  {2, 0, 3, 23, ".....#....#....#....#..."},
      {7, 0, 20, 99, "....................#.#."},  // unknown kind as 0; cut at the clip
      {3, 5, -10, 6, "...#..#................."},  // pattern origin shifts the dots
      {0, 0, 30, 40, "........................"},  // outside the clip
  };
  for (const Case& c : cases) {
    // Wipes the previous case's dots, which would otherwise show up in this row.
    sb_.FillRectColor(TRect{0, 0, 24, 4}, 0);
    sb_.PatternOriginX = c.OriginX;
    sb_.DottedLineH(c.X1, c.X2, 1, kRedColor, c.Kind);
    EXPECT_EQ(Row(1), c.Row) << "kind " << c.Kind << " from " << c.X1;
    EXPECT_EQ(Row(0), std::string(24, '.'));
  }
}

TEST_F(ServiceBitmapTest, VerticalDotsFollowTheVerticalOriginAndClip) {
  sb_.Width = 2;
  sb_.Height = 20;
  sb_.CreateSurface();
  sb_.ClipRect = TRect{0, 2, 2, 40};  // the clip larger than the surface stays inside it
  sb_.PatternOriginY = 0;
  // The range is cut to rows 2 to 19. The dot due at row 0 is lost to the clip, and the pattern
  // still counts from the origin, not from the first visible row.
  sb_.DottedLineV(1, 0, 100, kRedColor, 3);
  std::string column;
  for (int32_t y = 0; y < 20; ++y) column += sb_.Bits[y * 2 + 1] == 0x00FF0000 ? '#' : '.';
  EXPECT_EQ(column, "...#....#..#....#..#");
}

TEST_F(ServiceBitmapTest, FillsFramesAndPixelsWriteTheSurfaceOrder) {
  sb_.ClipRect = TRect{2, 0, 10, 3};
  // Cut by the clip to columns 2 and 3 of rows 1 and 2. The colour arrives as 0x00332211 and must
  // be stored as 0x00112233.
  sb_.FillRectColor(TRect{0, 1, 4, 9}, RGB(0x11, 0x22, 0x33));
  EXPECT_EQ(Row(1, 0x00112233), "..##....................");
  EXPECT_EQ(Row(2, 0x00112233), "..##....................");
  EXPECT_EQ(Row(3, 0x00112233), "........................");
  sb_.FillRectColor(TRect{12, 0, 20, 4}, kRedColor);  // outside the clip
  sb_.FillRectColor(TRect{5, 2, 3, 3}, kRedColor);    // inverted
  // Row looks for red by default, so the earlier fill counts as dots and only the two rejected red
  // fills could leave a mark.
  EXPECT_EQ(Row(0) + Row(1) + Row(2) + Row(3), std::string(96, '.'));

  sb_.ClipRect = TRect{0, 0, 24, 4};
  // The frame is one pixel thick and lies inside the rectangle: columns 10 to 14, as the right
  // edge is exclusive.
  sb_.FrameRectColor(TRect{10, 0, 15, 4}, kRedColor);
  EXPECT_EQ(Row(0), "..........#####.........");
  EXPECT_EQ(Row(1), "..........#...#.........");
  EXPECT_EQ(Row(3), "..........#####.........");

  // The top byte is not part of the colour; PutPixel has to keep it.
  sb_.Bits[5] = 0xAB000000;
  sb_.PutPixel(5, 0, RGB(1, 2, 3));
  EXPECT_EQ(sb_.Bits[5], 0xAB010203u);
  // Without a check on x, 24 would land on the first pixel of row 1 and -1 before the start of the
  // array.
  sb_.PutPixel(24, 0, kRedColor);  // outside the surface: nothing
  sb_.PutPixel(-1, 0, kRedColor);
  EXPECT_EQ(Row(0), "..........#####.........");
}

TEST(ContrastColor, Cases) {
  struct Case {
    TColorRef Color, Background, Expected;
  };
  // A colour that already stands out, such as black on white, comes back unchanged. One too close
  // to its background is replaced.
  const Case cases[] = {
      {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 0, 0)},
      {RGB(0, 0, 0), RGB(0, 0, 0), RGB(255, 255, 255)},
      {RGB(0, 0, 255), RGB(255, 255, 255), RGB(0, 0, 255)},
      {RGB(0, 0, 0), RGB(40, 40, 40), RGB(255, 255, 255)},  // dark, channel >= 32: kb + d
      {RGB(0, 0, 0), RGB(100, 100, 200), RGB(255, 255, 0)},
      // The carry of the blue channel is taken from green, then red, in the second pass.
      {RGB(255, 205, 0), RGB(200, 200, 100), RGB(150, 0, 255)},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ContrastColor(c.Color, c.Background), c.Expected)
        << std::hex << c.Color << " on " << c.Background;
}

TEST(WavyLine, PointsAlternateAroundTheBaseline) {
  // The points advance by half the wave length, 6 / 2 = 3, and swing one pixel either side of the
  // baseline 10. They run on past the end at 12, so the drawing has to be cut.
  const std::vector<TPoint> expected = {{0, 11},  {3, 9},  {6, 11}, {9, 9},
                                        {12, 11}, {15, 9}, {18, 11}};
  EXPECT_EQ(WavyLinePoints(0, 12, 10, 0, 6, 1, 1), expected);
  // Wide pens: two points per step, moved toward the baseline.
  const std::vector<TPoint> wide = {{-1, 11}, {2, 11}, {2, 9}, {5, 9}, {5, 11}, {8, 11}};
  EXPECT_EQ(WavyLinePoints(1, 2, 10, 0, 6, 3, 4), wide);
  // Half of 1 is 0 in integer division, so the step would stay at zero.
  EXPECT_TRUE(WavyLinePoints(0, 100, 10, 0, 1, 1, 1).empty());  // would never advance
  EXPECT_TRUE(WavyLinePoints(0, 100, 10, 0, 0, 1, 1).empty());
}

TEST(WavyLine, DrawsInItsBandAndRestoresTheClipRegion) {
  Surface s(14, 12);
  s.Fill(kWhiteColor);
  // Narrower than the surface, so that a clip region merely removed after drawing differs from one
  // that was restored.
  const gdi::HRGN clip = gdi::CreateRectRgn(0, 0, 13, 12);
  gdi::SelectClipRgn(s.Dc, clip);
  DrawWavyLine(s.Dc, 0, 12, 5, 0, 6, 1, 1, kRedColor);
  // Cut to the band x < 12 (and rows 1 to 9) around the baseline 5.
  EXPECT_EQ(s.Mask(kRedColor),
            "..............|..............|..............|..............|...#.....#....|"
            ".##.##.##.##..|#.....#.......|..............|..............|..............|"
            "..............|..............");
  const gdi::HRGN after = gdi::CreateRectRgn(0, 0, 0, 0);
  // The answer 1 means that a clip region is set; comparing it with the one selected earlier shows
  // that the narrower drawing band is gone.
  ASSERT_EQ(gdi::GetClipRgn(s.Dc, after), 1);
  EXPECT_TRUE(gdi::EqualRgn(after, clip));
  gdi::DeleteObject(after);
  gdi::DeleteObject(clip);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// A 24-bit DIB section of the page colour with a block of another colour.
struct Page {
  gdi::HBITMAP Bitmap;
  Page(int32_t w, int32_t h, bool topDown, TRect block) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    // A negative height makes the first row in memory the top one, so both row orders can be
    // tested with the same content.
    info.bmiHeader.biHeight = topDown ? -h : h;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    Bitmap = gdi::CreateDIBSection(gdi::HDC(), &info, gdi::DIB_RGB_COLORS, &bits);
    const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, Bitmap);
    FillRectWithColor(dc, TRect{0, 0, w, h}, gdi::RGB(250, 240, 230));
    FillRectWithColor(dc, block, gdi::RGB(0, 0, 0));
    // The bitmap is taken out of the context before the context is deleted, since it must live on
    // until the destructor.
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
  }
  ~Page() { gdi::DeleteObject(Bitmap); }
};

TEST(TrimUniformBorders, KeepsAFivePixelMarginAroundTheContent) {
  for (bool topDown : {true, false}) {
    Page page(120, 100, topDown, TRect{40, 40, 80, 60});
    TRect r;
    ASSERT_TRUE(TrimUniformBorders(page.Bitmap, gdi::RGB(250, 240, 230), r));
    // The block's last column is 79 and its last row 59. Right and bottom are that plus 5, 84 and
    // 64, while left and top are 40 - 5.
    EXPECT_EQ(r, (TRect{35, 35, 120 - 36, 100 - 36})) << topDown;
  }
  // Content off-centre: each side stops on its own.
  Page offset(60, 50, true, TRect{10, 30, 20, 31});
  TRect r;
  ASSERT_TRUE(TrimUniformBorders(offset.Bitmap, gdi::RGB(250, 240, 230), r));
  // The single content row 30 gives 25 above and 35 below; columns 10 to 19 give 5 and 24.
  EXPECT_EQ(r, (TRect{5, 25, 24, 35}));
}

TEST(TrimUniformBorders, ABlankPageEndsInItsLastCornerAndOtherFormatsAreRefused) {
  // The top and left edges move first, up to 5 pixels before the far edges.
  Page blank(40, 30, true, TRect{});
  TRect r;
  ASSERT_TRUE(TrimUniformBorders(blank.Bitmap, gdi::RGB(250, 240, 230), r));
  EXPECT_EQ(r, (TRect{35, 25, 40, 30}));
  Page tiny(3, 2, true, TRect{});
  ASSERT_TRUE(TrimUniformBorders(tiny.Bitmap, gdi::RGB(250, 240, 230), r));
  // A page smaller than the margin is not trimmed at all.
  EXPECT_EQ(r, (TRect{0, 0, 3, 2}));

  gdi::gdi_test::Surface surface32(4, 4);
  // Distinct values show that a refused bitmap leaves the result parameter as it was.
  TRect untouched{1, 2, 3, 4};
  EXPECT_FALSE(TrimUniformBorders(surface32.Bitmap, 0, untouched));
  EXPECT_EQ(untouched, (TRect{1, 2, 3, 4}));
  EXPECT_FALSE(TrimUniformBorders(gdi::HBITMAP(), 0, untouched));
}

TEST(RectHelpers, IntersectInPlaceAndRegions) {
  TRect r{0, 0, 10, 10};
  // The rectangles miss each other horizontally. The answer is false, and Top and Bottom keep
  // their old values.
  EXPECT_FALSE(IntersectRectInPlace(r, TRect{20, 5, 30, 8}));
  EXPECT_EQ(r.Top, 0);
  EXPECT_EQ(r.Bottom, 10);
  r = TRect{0, 0, 10, 10};
  EXPECT_TRUE(IntersectRectInPlace(r, TRect{5, 5, 30, 8}));
  EXPECT_EQ(r, (TRect{5, 5, 10, 8}));
  r = TRect{0, 0, 10, 10};
  EXPECT_FALSE(IntersectRectInPlace(r, TRect{5, 20, 30, 28}));

  const gdi::HRGN region = gdi::CreateRectRgn(0, 0, 0, 0);
  // The region starts empty, gains the full square and loses its upper half, which leaves rows 5
  // to 9.
  AddRectToRegion(TRect{0, 0, 10, 10}, region);
  SubtractRectFromRegion(TRect{0, 0, 10, 5}, region);
  TRect box;
  gdi::GetRgnBox(region, &box);
  EXPECT_EQ(box, (TRect{0, 5, 10, 10}));
  gdi::DeleteObject(region);
  EXPECT_TRUE(PointsEqual(TPoint{1, 2}, TPoint{1, 2}));
  EXPECT_FALSE(PointsEqual(TPoint{1, 2}, TPoint{2, 1}));
}

TEST(DottedPixelLines, EveryFifthPixel) {
  gdi::gdi_test::Surface s(12, 12);
  s.Fill(RGB(255, 255, 255));
  // Every fifth pixel counts from the line's own start, and the end is included: 1, 6 and 11
  // across, 2 and 7 down.
  DrawDottedLineH(s.Dc, 1, 11, 0, RGB(255, 0, 0));
  DrawDottedLineV(s.Dc, 0, 2, 7, RGB(255, 0, 0));
  const std::string m = s.Mask(RGB(255, 0, 0));
  EXPECT_EQ(m.substr(0, 12), ".#....#....#");
  std::string column;
  // Each mask row is 12 characters and a '|', so 13 steps lead to the same column one row down.
  for (int y = 0; y < 12; ++y) column += m[y * 13];
  EXPECT_EQ(column, "..#....#....");
}

class UnderlinePreview : public ::testing::Test {
 protected:
  void SetUp() override {
    s_.Fill(RGB(255, 255, 255));
    canvas_.AttachHandle(s_.Dc);
    // The bars are painted in the brush colour, which is the colour that Rows looks for.
    canvas_.Brush().ApplyColor(RGB(0, 0, 255));
  }
  std::string Rows() { return s_.Mask(RGB(0, 0, 255)); }
  // Declared before canvas_, so the surface outlives the canvas that is attached to its context.
  gdi::gdi_test::Surface s_{24, 5};
  TCanvas canvas_;
};

TEST_F(UnderlinePreview, BarsOfEachKind) {
  struct Case {
    int Kind;
    const char* Rows;
  };
  // The dashed kinds repeat from the left edge and are cut at the right. Kind 9 has a period of
  // 14: 8 set, 2 clear, 2 set, 2 clear. The unknown kind 99 draws nothing.
  const Case cases[] = {
      {1, "........................|........................|########################|"},
      {6, "........................|########################|########################|"},
      {3, "........................|########################|........................|"},
      {4, "........................|........................|##..##..##..##..##..##..|"},
      {20, "........................|........................|##..##..##..##..##..##..|"},
      {9, "........................|........................|########..##..########..|"},
      {10, "........................|........................|########..##..##..######|"},
      {39, "........................|........................|############........####|"},
      {99, "........................|........................|........................|"},
  };
  for (const Case& c : cases) {
    s_.Fill(RGB(255, 255, 255));
    DrawUnderlinePreview(canvas_, TRect{0, 0, 24, 5}, c.Kind, false);
    // Three rows of 24 pixels and a '|' make 75 characters; the last two rows are not compared.
    EXPECT_EQ(Rows().substr(0, 75), c.Rows) << "kind " << c.Kind;
  }
}

}  // namespace
}  // namespace qv
