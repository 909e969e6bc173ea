// Writing TIFF files: the layout of the file and its pixels, read back by an independent reader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureBuilders.h"
#include "TiffCheck.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/Tiff.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

std::string TiffBytesOf(TTiffImage& image) {
  TMemoryStream stream;
  image.SaveToStream(stream);
  return std::string(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
}

// The bitmap's pixels as red, green, blue bytes, top row first.
std::vector<uint8_t> RgbOf(TBitmap& bitmap) {
  std::vector<uint8_t> rgb;
  for (int32_t y = 0; y < bitmap.HeightValue(); ++y)
    for (int32_t x = 0; x < bitmap.WidthValue(); ++x) {
      const TColorRef c = bitmap.Canvas().PixelAt(x, y);
      rgb.insert(rgb.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16)});
    }
  return rgb;
}

// A 24-bit bitmap of noise (seeded), or of a few colours when `levels` is small.
std::unique_ptr<TTiffImage> NoiseImage(int32_t w, int32_t h, uint32_t seed, int levels) {
  auto image = std::make_unique<TTiffImage>();
  image->ApplyPixelFormat(pf24bit);
  image->ApplySize(w, h);
  uint32_t s = seed;
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* row = image->ScanLine(y);
    for (int32_t x = 0; x < w * 3; ++x) {
      s = s * 1103515245u + 12345u;
      row[x] = static_cast<uint8_t>((s >> 16) % static_cast<uint32_t>(levels) * (255 / (levels - 1)));
    }
  }
  return image;
}

TEST(TiffWriter, PixelsSurviveAndTheLayoutIsFixed) {
  const struct {
    const char* name;
    int32_t w, h;
    int levels;
  } cases[] = {
      {"one pixel wide", 1, 7, 256},
      {"odd size, few colours", 37, 23, 3},
      {"noise past several table clears", 300, 200, 256},
      {"long runs", 2000, 40, 2},
      {"two by two", 2, 2, 256},
      {"three by one", 3, 1, 256},
      {"five by five", 5, 5, 4},
  };
  bool padded = false;
  for (const auto& c : cases) {
    auto image = NoiseImage(c.w, c.h, 7, c.levels);
    const std::vector<uint8_t> pixels = RgbOf(*image);
    const std::string file = TiffBytesOf(*image);
    const test::TTiffCheck t = test::ReadTiffCheck(file);
    ASSERT_EQ(t.Error, "") << c.name;
    EXPECT_EQ(t.Width, c.w) << c.name;
    EXPECT_EQ(t.Height, c.h) << c.name;
    EXPECT_TRUE(t.Rgb == pixels) << c.name;
    EXPECT_EQ(t.NextDirectory, 0u) << c.name;
    EXPECT_EQ(t.TagOrder, (std::vector<uint16_t>{256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283,
                                                 286, 287, 296, 317}))
        << c.name;
    EXPECT_EQ(t.Tags.at(259).Value, 5u);
    EXPECT_EQ(t.Tags.at(262).Value, 2u);
    EXPECT_EQ(t.Tags.at(277).Value, 3u);
    EXPECT_EQ(t.Tags.at(278).Value, uint32_t(c.h));
    EXPECT_EQ(t.Tags.at(296).Value, 2u);
    EXPECT_EQ(t.Tags.at(317).Value, 2u);
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(258).Value, 2), 8u);
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(258).Value + 4, 2), 8u);
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(282).Value, 4), 96u);  // the headless screen
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(283).Value + 4, 4), 1u);
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(287).Value, 4), 0u);
    EXPECT_EQ(test::TiffCheckGet(file, t.Tags.at(287).Value + 4, 4), 10000u);
    // The directory offset is even; an odd strip length puts a zero byte before it.
    EXPECT_EQ(t.DirectoryOffset % 2, 0u) << c.name;
    const uint32_t dataEnd = t.Tags.at(273).Value + t.Tags.at(279).Value + 32;
    EXPECT_EQ(t.DirectoryOffset, dataEnd + dataEnd % 2) << c.name;
    if (dataEnd % 2) {
      EXPECT_EQ(file[dataEnd], '\0') << c.name;
    }
    padded |= dataEnd % 2 == 1;
  }
  EXPECT_TRUE(padded) << "no case wrote the pad byte";
}

TEST(TiffWriter, PaletteBitmapsAreWrittenAsRgbAndBecome24Bit) {
  for (const TPixelFormat format : {pf1bit, pf8bit}) {
    TTiffImage image;
    image.ApplyPixelFormat(format);
    image.ApplySize(9, 4);
    image.Canvas().Brush().ApplyColor(0xFFFFFF);
    image.Canvas().FillRectangle({0, 0, 9, 4});
    image.Canvas().Brush().ApplyColor(0x000000);
    image.Canvas().FillRectangle({2, 1, 7, 3});
    const std::vector<uint8_t> pixels = RgbOf(image);
    const test::TTiffCheck t = test::ReadTiffCheck(TiffBytesOf(image));
    ASSERT_EQ(t.Error, "") << format;
    EXPECT_TRUE(t.Rgb == pixels) << format;
    EXPECT_EQ(t.Rgb[(1 * 9 + 2) * 3], 0) << format;
    EXPECT_EQ(t.Rgb[0], 255) << format;
    EXPECT_EQ(image.PixelFormatValue(), pf24bit) << format;
  }
}

TEST(TiffWriter, FileStartsWhereTheStreamIs) {
  auto image = NoiseImage(5, 3, 1, 256);
  TMemoryStream stream;
  stream.WriteExact("prefix", 6);
  image->SaveToStream(stream);
  const std::string all(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  const test::TTiffCheck t = test::ReadTiffCheck(all.substr(6));
  EXPECT_EQ(t.Error, "");
  EXPECT_TRUE(t.Rgb == RgbOf(*image));
}

TEST(TiffWriter, ReadingIsRefusedWithItsCode) {
  auto image = NoiseImage(3, 3, 1, 256);
  const std::string file = TiffBytesOf(*image);
  TTiffImage again;
  try {
    again.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
    FAIL() << "read";
  } catch (const EPictureAbort& e) {
    EXPECT_EQ(e.Code(), int32_t(TTiffError::NotReadable));
  }
  TResourceStream stream(file.data(), static_cast<int32_t>(file.size()));
  EXPECT_THROW(again.LoadFromStream(stream), EAbort);
}

}  // namespace
}  // namespace qv
