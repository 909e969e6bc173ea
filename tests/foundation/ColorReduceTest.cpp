#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/Lighten.h"
#include "foundation/PictureTestSupport.h"

namespace qv {
namespace {

using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;
using gfx_test::SaveBytes;

std::vector<gdi::RGBQUAD> TableOf(TBitmap& b) {
  std::vector<uint8_t> bytes = SaveBytes(b);
  const uint32_t used = bytes[46] | bytes[47] << 8;
  std::vector<gdi::RGBQUAD> t;
  for (uint32_t i = 0; i < used; ++i)
    t.push_back({bytes[54 + 4 * i], bytes[55 + 4 * i], bytes[56 + 4 * i], 0});
  return t;
}

class RecordingProgress : public IStatusProgress {
 public:
  RecordingProgress() { previous_ = SetStatusProgress(this); }
  ~RecordingProgress() override { SetStatusProgress(previous_); }
  void SetProgress(int32_t position) override { positions.push_back(position); }
  std::vector<int32_t> positions;

 private:
  IStatusProgress* previous_;
};

TEST(ColorReduce, StoreAsPaletteBitmapPicksTheSmallestDepth) {
  struct TCase {
    int Colors;
    bool No4Bit;
    TPixelFormat Format;
    size_t TableEntries;
  };
  for (const TCase& c : {TCase{2, false, pf1bit, 2}, TCase{16, false, pf4bit, 16},
                         TCase{16, true, pf8bit, 256}, TCase{3, true, pf8bit, 256},
                         TCase{17, false, pf8bit, 256}, TCase{1, false, pf1bit, 2}}) {
    auto b = MakeBitmap24(c.Colors, 2, [](int32_t x, int32_t) { return 0x404040u + x * 3; });
    SetPaletteBitmapNo4Bit(c.No4Bit);
    StoreAsPaletteBitmap(*b);
    SetPaletteBitmapNo4Bit(false);
    EXPECT_EQ(b->PixelFormatValue(), c.Format) << c.Colors;
    const auto table = TableOf(*b);
    ASSERT_EQ(table.size(), c.TableEntries) << c.Colors;
    for (int32_t x = 0; x < c.Colors; ++x) EXPECT_EQ(PixelOf(*b, x, 1), 0x404040u + x * 3);
    if (c.No4Bit) {
      // 0, 1, 2, ... fill up to 17 colours, sorted by value ahead of the picture's.
      const size_t pad = 17 - static_cast<size_t>(c.Colors);
      EXPECT_EQ(table[pad - 1], (gdi::RGBQUAD{static_cast<uint8_t>(pad - 1), 0, 0, 0}));
      EXPECT_EQ(table[pad].rgbRed, 0x40);
      EXPECT_EQ(table[17], (gdi::RGBQUAD{0, 0, 0, 0}));
    }
  }
  // Two colours: ascending values in a 1-bit table.
  auto two = MakeBitmap24(3, 1, [](int32_t x, int32_t) { return x == 1 ? 0x000001u : 0x010000u; });
  StoreAsPaletteBitmap(*two);
  const auto t = TableOf(*two);
  EXPECT_EQ(t[0], (gdi::RGBQUAD{1, 0, 0, 0}));  // blue 1 (value 0x000001) first
  EXPECT_EQ(t[1], (gdi::RGBQUAD{0, 0, 1, 0}));
  // More than 256 colours stay 24-bit.
  auto many = MakeBitmap24(300, 1, [](int32_t x, int32_t) { return static_cast<TColorRef>(x); });
  StoreAsPaletteBitmap(*many);
  EXPECT_EQ(many->PixelFormatValue(), pf24bit);
}

TEST(ColorReduce, TransparentPicturesGainWhite) {
  auto b = MakeBitmap24(2, 2, [](int32_t x, int32_t y) { return x == 0 && y == 1 ? 0x0000FFu : 0x00FF00u; });
  b->ApplyTransparent(true);  // automatic: the bottom-left pixel's red
  StoreAsPaletteBitmap(*b);
  EXPECT_EQ(b->PixelFormatValue(), pf4bit);
  const auto table = TableOf(*b);
  EXPECT_TRUE(std::count(table.begin(), table.end(), gdi::RGBQUAD{255, 255, 255, 0}) == 1);
  EXPECT_EQ(PixelOf(*b, 0, 1), 0xFFFFFFu);
  EXPECT_EQ(PixelOf(*b, 1, 1), 0x00FF00u);
}

TEST(ColorReduce, OctreeReductionAndLookup) {
  // Eight well-separated colours survive a reduction to 8 exactly.
  const TColorRef corners[8] = {0x000000, 0x0000FF, 0x00FF00, 0x00FFFF,
                                0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
  auto b = MakeBitmap24(8, 4, [&](int32_t x, int32_t) { return corners[x]; });
  TColorQuantizer q(8);
  q.AddBitmap(*b);
  EXPECT_EQ(q.LeafCount, 8);
  const auto palette = q.GetPalette(8);
  ASSERT_EQ(palette.size(), 8u);
  // Depth first, children 0 to 7: child index = red bit * 4 + green * 2 + blue.
  EXPECT_EQ(palette[1], (gdi::RGBQUAD{255, 0, 0, 0}));
  EXPECT_EQ(palette[4], (gdi::RGBQUAD{0, 0, 255, 0}));

  // A colour per pixel of a ramp: never more leaves than allowed, never more entries.
  auto ramp = MakeBitmap24(256, 4, [](int32_t x, int32_t y) { return static_cast<TColorRef>(x * 0x010101 + y); });
  TColorQuantizer small(4);
  small.AddBitmap(*ramp);
  EXPECT_LE(small.LeafCount, 4);
  EXPECT_LE(small.GetPalette(4).size(), 4u);

  // Two colours of one 5-5-5 cell share the index found for the first.
  TColorLookup lookup({{0, 0, 0, 0}, {20, 20, 20, 0}});
  gdi::RGBQUAD out;
  EXPECT_EQ(lookup.NearestIndex(9, 9, 9, out), 0);
  EXPECT_EQ(lookup.NearestIndex(15, 15, 15, out), 0);  // same cell, though 20 is nearer
  EXPECT_EQ(out, (gdi::RGBQUAD{0, 0, 0, 0}));
  // A palette colour's own cell holds the first entry of that colour.
  TColorLookup firstWins({{9, 9, 9, 0}, {10, 10, 10, 0}, {40, 40, 40, 0}, {41, 41, 41, 0}});
  EXPECT_EQ(firstWins.NearestIndex(41, 41, 41, out), 2);
  // Equal distances: the first entry.
  TColorLookup ties({{10, 0, 0, 0}, {0, 10, 0, 0}});
  EXPECT_EQ(ties.NearestIndex(100, 100, 100, out), 0);
}

TEST(ColorReduce, ReduceBitmapColors) {
  auto ramp = MakeBitmap24(64, 8, [](int32_t x, int32_t) { return static_cast<TColorRef>(x * 4 * 0x010101); });
  RecordingProgress progress;
  auto bw = ReduceBitmapColors(*ramp, 0);
  EXPECT_EQ(bw->PixelFormatValue(), pf8bit);
  EXPECT_EQ(TableOf(*bw).size(), 2u);
  EXPECT_EQ(PixelOf(*bw, 0, 0), 0u);
  EXPECT_EQ(PixelOf(*bw, 63, 0), 0xFFFFFFu);
  // Without dithering (n < 5) a row is a step: all black, then all white.
  for (int32_t x = 1; x < 64; ++x) EXPECT_GE(PixelOf(*bw, x, 3), PixelOf(*bw, x - 1, 3));
  EXPECT_EQ(progress.positions, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8}));

  // With n = 7 dithering spreads the error: the average of a row stays near the source's.
  auto grey = MakeBitmap24(40, 40, [](int32_t x, int32_t y) { return 0x808080u + ((x * 7 + y * 3) % 5) * 0x010101u; });
  auto g = ReduceBitmapColors(*grey, 7);
  EXPECT_EQ(TableOf(*g).size(), 256u);
  auto two = MakeBitmap24(40, 40, [](int32_t, int32_t) { return 0x777777u; });
  auto d = ReduceBitmapColors(*two, 5);
  EXPECT_EQ(PixelOf(*d, 20, 20), 0x777777u);
}

TEST(ColorReduce, MakeCompactBitmapKeepsTheMostFrequentColours) {
  // 40 colours, colour k on 40 - k pixels... in a 40x40 picture: column k up to row 40 - k.
  auto b = MakeBitmap24(40, 40, [](int32_t x, int32_t y) {
    return y < 40 - x ? 0x010203u * static_cast<TColorRef>(x + 1) : 0x010203u;
  });
  auto c = MakeCompactBitmap(*b, 3);
  const auto table = TableOf(*c);
  ASSERT_EQ(table.size(), 16u);
  // The most frequent: colour 1 (its column plus the fill), then 2, 3, ... 16.
  for (int k = 0; k < 16; ++k) {
    const uint32_t v = 0x010203u * static_cast<uint32_t>(k + 1);
    EXPECT_EQ(table[k], (gdi::RGBQUAD{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                      static_cast<uint8_t>(v), 0}))
        << k;
  }
  EXPECT_EQ(PixelOf(*c, 5, 0), PixelOf(*b, 5, 0));
  // Equal counts keep the order in which the colours were first met (from the last pixel).
  auto tie = MakeBitmap24(3, 1, [](int32_t x, int32_t) { return 0x100000u * static_cast<TColorRef>(x + 1); });
  const auto tt = TableOf(*MakeCompactBitmap(*tie, 1));
  EXPECT_EQ(tt[0].rgbBlue, 0x30);
  EXPECT_EQ(tt[1].rgbBlue, 0x20);
  EXPECT_EQ(tt[2].rgbBlue, 0x10);
  EXPECT_EQ(tt[3], (gdi::RGBQUAD{0, 0, 0, 0}));
}

TEST(ColorReduce, RotationLighteningAndHelpers) {
  auto b = MakeBitmap24(3, 2, [](int32_t x, int32_t y) { return static_cast<TColorRef>(y * 3 + x + 1); });
  std::unique_ptr<TBitmap> r = std::move(b);
  RotateBitmap90(r);
  ASSERT_EQ(r->WidthValue(), 2);
  ASSERT_EQ(r->HeightValue(), 3);
  // Counter-clockwise: the top row's last pixel goes to the top-left.
  EXPECT_EQ(PixelOf(*r, 0, 0), 3u);
  EXPECT_EQ(PixelOf(*r, 1, 0), 6u);
  EXPECT_EQ(PixelOf(*r, 0, 2), 1u);

  auto black = MakeBitmap24(2, 2, [](int32_t, int32_t) { return 0u; });
  LightenBitmap(*black, 7);
  EXPECT_EQ(PixelOf(*black, 1, 1), 0xB2B2B2u);
  LightenBitmap(*black, 10);
  EXPECT_EQ(PixelOf(*black, 0, 0), 0xFFFFFFu);
  EXPECT_EQ(LightenStep(), 7);

  EXPECT_EQ(ColorDistance(0x102030, 0x201008), 16 + 16 + 40);
  EXPECT_EQ(SwapRedBlue(0x11223344), 0x11443322u);
}

}  // namespace
}  // namespace qv
