// Page miniatures drawn into a memory canvas and compared by pixels and with goldens.
#include <gtest/gtest.h>

#include "TestSupport/PaintImages.h"
#include "document/layout/PageMiniature.h"
#include "document/model/ColorManager.h"
#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "platform/gdi/Gdi.h"

namespace qv::test {
namespace {

constexpr int32_t kW = 200;
constexpr int32_t kH = 150;
constexpr TColorRef kCanvas = 0x00FFFF;  // yellow: the canvas brush

class PageMiniatureTest : public ::testing::Test {
 protected:
  PageMiniatureTest() : savedOptions_(Options()) {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = kW;
    info.bmiHeader.biHeight = -kH;
    info.bmiHeader.biBitCount = 32;
    dc_ = gdi::CreateCompatibleDC(gdi::GetScreenDC());
    bitmap_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &bits_);
    old_ = gdi::SelectObject(dc_, bitmap_);
    canvas_.AttachHandle(dc_);
    canvas_.Brush().ApplyColor(kCanvas);
    InitPageSetup(setup_);
    setup_.MarginLeft = 2880;
    setup_.MarginRight = 720;
    setup_.MarginTop = 1440;
    setup_.MarginBottom = 1440;
  }
  ~PageMiniatureTest() override {
    canvas_.AttachHandle(gdi::HDC{});
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
    Options() = savedOptions_;
  }

  TRgbImage Paint(const TSectFormat* columns, const TPageNumberPlace* number, uint8_t scope, uint8_t flags) {
    PaintPageMiniature(canvas_, {0, 0, kW, kH}, setup_, columns, number, scope, flags);
    gdi::GdiFlush();
    return ImageFromPixels(static_cast<const uint32_t*>(bits_), kW, kW, kH);
  }
  static TColorRef Color(int element) { return TColorScheme{}.GetColor(element) & 0xFFFFFF; }
  static std::vector<int32_t> Row(const TRgbImage& image, int32_t y, TColorRef color) {
    std::vector<int32_t> xs;
    for (int32_t x = 0; x < image.Width; ++x)
      if (image.At(x, y) == color) xs.push_back(x);
    return xs;
  }
  static int32_t Count(const TRgbImage& image, TColorRef color) {
    int32_t n = 0;
    for (int32_t y = 0; y < image.Height; ++y) n += static_cast<int32_t>(Row(image, y, color).size());
    return n;
  }

  TOptions savedOptions_;
  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::HGDIOBJ old_;
  void* bits_ = nullptr;
  TCanvas canvas_;
  TPageSetup setup_;
};

// Mirrored margins on 12240 x 15840 twips in 200 x 150 pixels: k = max(24480 div 175,
// 15840 div 130) = 139; pages 88 x 113 at x 9 and 102, y 18.
TEST_F(PageMiniatureTest, MirroredPagesArePairedUnlessColumnsAreShown) {
  setup_.MirrorMargins = 1;
  const TPageNumberPlace inside{1, 3};
  const TRgbImage pair = Paint(nullptr, &inside, 0, mfFrame);
  const TColorRef text = Color(ceAutoText);
  const TColorRef border = Color(cePageBorder);
  ASSERT_NE(text, Color(cePageBackground));
  // Frames one pixel outside both pages; the canvas brush between them.
  EXPECT_EQ(Row(pair, 60, border), (std::vector<int32_t>{8, 97, 101, 190}));
  EXPECT_EQ(pair.At(99, 60), kCanvas);
  // The first page has its margins exchanged: its text starts 720 div 139 = 5 pixels in, the
  // second page's 2880 div 139 = 20.
  const std::vector<int32_t> bars = Row(pair, 28, text);
  ASSERT_FALSE(bars.empty());
  EXPECT_EQ(bars.front(), 14);
  EXPECT_TRUE(std::find(bars.begin(), bars.end(), 122) != bars.end());
  EXPECT_TRUE(std::find(bars.begin(), bars.end(), 121) == bars.end());
  // "Inside": the right margin of the left page (97 - 2880 div 139 - 2 = 75), the left
  // margin of the right page (102 + 20); in the middle of the bottom margin.
  EXPECT_EQ(Row(pair, 125, text), (std::vector<int32_t>{75, 76, 122, 123}));
  ExpectMatchesGolden(pair, "layout/miniature/mirrored-pair");

  TSectFormat columns = DefaultSectFormat();
  columns.ColumnCount = 2;
  columns.LineBetween = 1;
  const TRgbImage single = Paint(&columns, &inside, 0, mfFrame);
  EXPECT_EQ(Row(single, 60, border).size(), 2u);
  ExpectMatchesGolden(single, "layout/miniature/columns-single");
}

TEST_F(PageMiniatureTest, MixedColumnCountLeavesABlankPageWithFrameAndMark) {
  TSectFormat columns = DefaultSectFormat();
  columns.ColumnCount = kMixed;
  const TPageNumberPlace top{0, 1};
  const TRgbImage image = Paint(&columns, &top, 0, mfFrame);
  EXPECT_EQ(Count(image, Color(ceAutoText)), 6);  // the 2 x 3 mark only
  EXPECT_GT(Count(image, Color(cePageBorder)), 0);
}

TEST_F(PageMiniatureTest, ThisPointForwardShowsPlainBarsAboveColumnBars) {
  TSectFormat columns = DefaultSectFormat();
  columns.ColumnCount = 3;
  const TColorRef plain = Color(ceRulerBackground);
  const TColorRef text = Color(ceAutoText);
  ASSERT_NE(plain, Color(cePageBackground));
  const TRgbImage image = Paint(&columns, nullptr, 1, 0);
  // k = max(12240 div 180, 15840 div 130) = 121: the page from y 10, its text from 21,
  // a = 12960 div 121 = 107: plain bars over rows 21 .. 43, columns from row 46.
  EXPECT_FALSE(Row(image, 21, plain).empty());
  EXPECT_TRUE(Row(image, 21, text).empty());
  EXPECT_TRUE(Row(image, 46, plain).empty());
  EXPECT_FALSE(Row(image, 46, text).empty());
  ExpectMatchesGolden(image, "layout/miniature/scope-forward");
}

TEST_F(PageMiniatureTest, EnvelopeWithAndWithoutReturnAddress) {
  setup_.PageWidth = 13680;
  setup_.PageHeight = 5940;
  TEnvelopeOptions& e = Options().Internal.Envelopes;
  e.DA_Left = 4000;
  e.DA_Top = 4500;
  e.RA_Left = 300;
  e.RA_Top = 500;
  e.OmitRetAddr = false;
  const TRgbImage with = Paint(nullptr, nullptr, 0, mfFrame | mfEnvelope);
  ExpectMatchesGolden(with, "layout/miniature/envelope");
  e.OmitRetAddr = true;
  const TRgbImage without = Paint(nullptr, nullptr, 0, mfFrame | mfEnvelope);
  ExpectMatchesGolden(without, "layout/miniature/envelope-no-return");
  EXPECT_GT(Count(with, Color(ceAutoText)), Count(without, Color(ceAutoText)));
}

TEST_F(PageMiniatureTest, TargetLargerThanThePageDrawsAtOneTwipAPixel) {
  setup_.PageWidth = 100;
  setup_.PageHeight = 80;
  setup_.MarginLeft = setup_.MarginRight = setup_.MarginTop = setup_.MarginBottom = 10;
  const TRgbImage image = Paint(nullptr, nullptr, 0, mfFrame);
  // The page is 100 x 80 pixels, centred: x 50, y 35; its frame one pixel outside.
  EXPECT_EQ(Row(image, 60, Color(cePageBorder)), (std::vector<int32_t>{49, 150}));
}

}  // namespace
}  // namespace qv::test
