#include <gtest/gtest.h>

#include <cmath>

#include "foundation/Bitmap.h"
#include "foundation/PictureTestSupport.h"
#include "foundation/Resample.h"

namespace qv {
namespace {

using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;

TEST(Resample, FilterWeights) {
  EXPECT_FLOAT_EQ(ResampleFilterWeight(0.0f), 8.0f / 9.0f);
  // Formed in single precision: 1/18 within the rounding of the products.
  EXPECT_NEAR(ResampleFilterWeight(1.0f), 1.0f / 18.0f, 2e-7);
  EXPECT_EQ(ResampleFilterWeight(-1.0f), ResampleFilterWeight(1.0f));
  EXPECT_EQ(ResampleFilterWeight(2.0f), 0.0f);
  EXPECT_EQ(ResampleFilterWeight(-7.5f), 0.0f);
  EXPECT_NEAR(ResampleFilterWeight(1.5f), -0.0347222f, 1e-6);
  EXPECT_EQ(CeilToInt(-1.5), -1);
  EXPECT_EQ(FloorToInt(-1.5), -2);
}

TEST(Resample, ResizedCopyOfTheSameSizeSharesTheImage) {
  auto b = MakeBitmap24(5, 4, [](int32_t, int32_t) { return 0x336699u; });
  auto copy = b->ResizedCopy(5, 4, true);
  EXPECT_EQ(&copy->Image(), &b->Image());
}

TEST(Resample, SizesAndColours) {
  struct TCase {
    int32_t Sw, Sh, Dw, Dh;
    bool Sharpen;
    TColorRef Colour;
  };
  // A plain picture stays plain: 1x1 grown, shrunk to one pixel, white with sharpening.
  for (const TCase& c : {TCase{1, 1, 16, 16, false, 0x204080}, TCase{100, 100, 1, 1, false, 0x204080},
                         TCase{7, 5, 30, 2, true, 0xFFFFFF}, TCase{30, 20, 9, 13, true, 0xFFFFFF},
                         TCase{50, 1, 3, 1, false, 0x102030}}) {
    auto b = MakeBitmap24(c.Sw, c.Sh, [&](int32_t, int32_t) { return c.Colour; });
    auto r = b->ResizedCopy(c.Dw, c.Dh, c.Sharpen);
    ASSERT_EQ(r->WidthValue(), c.Dw);
    ASSERT_EQ(r->HeightValue(), c.Dh);
    EXPECT_EQ(r->PixelFormatValue(), pf24bit);
    for (int32_t y = 0; y < c.Dh; ++y)
      for (int32_t x = 0; x < c.Dw; ++x) {
        const TColorRef p = PixelOf(*r, x, y);
        if (c.Colour == 0xFFFFFF) {
          ASSERT_EQ(p, 0xFFFFFFu) << c.Sw << "->" << c.Dw << " at " << x << "," << y;
        } else {
          // Unnormalised weights: within a few steps of the source colour.
          for (int s : {0, 8, 16})
            ASSERT_NEAR(int((p >> s) & 255), int((c.Colour >> s) & 255), 12)
                << c.Sw << "->" << c.Dw << " at " << x << "," << y;
        }
      }
  }
}

TEST(Resample, CheckerboardCornerMixesItsNeighbours) {
  // Enlarging 4x4 to 7x7 (scale 2): destination (0, 0) sits on source (0, 0) with weights
  // 8/9 there and 1/18 at the neighbours on each side (mirrored on the left).
  auto b = MakeBitmap24(4, 4, [](int32_t x, int32_t y) { return (x + y) % 2 ? 0u : 0xFFFFFFu; });
  auto r = b->ResizedCopy(7, 7, false);
  // Horizontal pass: 255 * 8/9 = 226.67 → 227. Vertical: 227 * 8/9 + 2 * (1/18) * 28 → 205.
  const int32_t horizontal = static_cast<int32_t>(std::nearbyint(255.0f * (8.0f / 9.0f)));
  const int32_t neighbour = static_cast<int32_t>(std::nearbyint(2.0f * 255.0f / 18.0f));
  const int32_t expected = static_cast<int32_t>(
      std::nearbyint(horizontal * (8.0f / 9.0f) + 2.0f * neighbour / 18.0f));
  EXPECT_NEAR(int(PixelOf(*r, 0, 0) & 255), expected, 1);
  // About 0.89 of the corner's own value plus 0.11 of its neighbours'.
  EXPECT_NEAR((PixelOf(*r, 0, 0) & 255) / 255.0, 0.89 * 0.89 + 0.11 * 0.11, 0.02);
}

TEST(Resample, SharpeningLeavesUniformAreasAndSnapsNearWhite) {
  auto b = MakeBitmap24(8, 8, [](int32_t x, int32_t) { return x < 4 ? 0x505050u : 0xFCFCFCu; });
  auto d = b->ResizedCopy(8, 9, true);
  EXPECT_EQ(PixelOf(*d, 0, 4), 0x505050u);
  EXPECT_EQ(PixelOf(*d, 7, 4), 0xFFFFFFu);
  // The edge is steepened: the dark side next to it gets darker.
  EXPECT_LT(PixelOf(*d, 3, 4) & 255, 0x50u);
}

TEST(Resample, StretchIntoFillsTheWholeDestination) {
  auto b = MakeBitmap24(4, 4, [](int32_t, int32_t) { return 0x00FF00u; });
  auto d = MakeBitmap24(2, 3, [](int32_t, int32_t) { return 0u; });
  b->StretchInto(*d);
  EXPECT_EQ(PixelOf(*d, 1, 2), 0x00FF00u);
}

}  // namespace
}  // namespace qv
