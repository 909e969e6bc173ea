// Writing TIFF files: the layout of the file, and its pixels read back by the reader.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "PictureBuilders.h"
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
      // A TColorRef keeps red in its lowest byte, so 0x0000FF comes out as 255, 0, 0. The bits
      // above the third byte are dropped.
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
      // Unsigned arithmetic wraps modulo 2^32, so one seed gives the same noise on each run.
      s = s * 1103515245u + 12345u;
      // The upper half of the state picks one of `levels` steps spread over 0 to 255: 2 levels
      // give 0 and 255, 3 give 0, 127 and 254. `levels` must be at least 2, because 1 would divide
      // by zero.
      row[x] = static_cast<uint8_t>((s >> 16) % static_cast<uint32_t>(levels) * (255 / (levels - 1)));
    }
  }
  return image;
}

// The directory of a written file (little-endian, one directory): tags in file order.
struct TWrittenTiff {
  uint32_t DirectoryOffset = 0;
  // Starts non-zero, so that the 0 a test expects can only have come from the file.
  uint32_t NextDirectory = 1;
  std::vector<uint16_t> TagOrder;
  std::map<uint16_t, uint32_t> Value;  // a single SHORT is its first two bytes
};

// Builds a little-endian number from its last byte down to its first: the bytes 02 01 give 0x0102,
// which is 258. A position past the end of the file throws from at() instead of yielding a stray
// value.
uint32_t WrittenGet(const std::string& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(f.at(at + static_cast<size_t>(i)));
  return v;
}

TWrittenTiff WrittenLayout(const std::string& f) {
  TWrittenTiff t;
  // The length is passed because the literal holds a zero byte, at which a plain C string would
  // end.
  EXPECT_EQ(f.substr(0, 4), std::string("II\x2a\0", 4));
  t.DirectoryOffset = WrittenGet(f, 4, 4);
  const uint32_t count = WrittenGet(f, t.DirectoryOffset, 2);
  for (uint32_t i = 0; i < count; ++i) {
    // Entries follow the two-byte count and take 12 bytes each: tag 2, type 2, count 4, value 4.
    // With the directory at 1000 the third entry starts at 1026.
    const size_t at = t.DirectoryOffset + 2 + i * 12;
    const uint16_t tag = static_cast<uint16_t>(WrittenGet(f, at, 2));
    // Type 3 is SHORT. Other entries are read as four bytes, which are the value itself or, when
    // it does not fit there, its offset in the file.
    const bool oneShort = WrittenGet(f, at + 2, 2) == 3 && WrittenGet(f, at + 4, 4) == 1;
    t.TagOrder.push_back(tag);
    t.Value[tag] = WrittenGet(f, at + 8, oneShort ? 2 : 4);
  }
  t.NextDirectory = WrittenGet(f, t.DirectoryOffset + 2 + count * 12, 4);
  return t;
}

// The file read back by the reader: its pixels as red, green, blue bytes.
std::vector<uint8_t> ReadBack(const std::string& file, int32_t& width, int32_t& height) {
  TTiffImage again;
  again.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  width = again.WidthValue();
  height = again.HeightValue();
  EXPECT_EQ(again.PixelFormatValue(), pf24bit);
  return RgbOf(again);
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
    int32_t w = 0, h = 0;
    EXPECT_TRUE(ReadBack(file, w, h) == pixels) << c.name;
    EXPECT_EQ(w, c.w) << c.name;
    EXPECT_EQ(h, c.h) << c.name;
    const TWrittenTiff t = WrittenLayout(file);
    EXPECT_EQ(t.NextDirectory, 0u) << c.name;
    // TIFF requires ascending tags, so the order is compared as well as the set.
    EXPECT_EQ(t.TagOrder, (std::vector<uint16_t>{256, 257, 258, 259, 262, 273, 277, 278, 279, 282, 283,
                                                 286, 287, 296, 317}))
        << c.name;
    EXPECT_EQ(t.Value.at(259), 5u);
    EXPECT_EQ(t.Value.at(262), 2u);
    EXPECT_EQ(t.Value.at(277), 3u);
    // The strip has as many rows as the image, so there is a single strip, and tags 273 and 279
    // hold its offset and length directly instead of pointing to arrays.
    EXPECT_EQ(t.Value.at(278), uint32_t(c.h));
    EXPECT_EQ(t.Value.at(296), 2u);
    EXPECT_EQ(t.Value.at(317), 2u);
    // Three SHORTs need six bytes and do not fit in the entry, so its value is an offset. The
    // first and the third sample are checked.
    EXPECT_EQ(WrittenGet(file, t.Value.at(258), 2), 8u);
    EXPECT_EQ(WrittenGet(file, t.Value.at(258) + 4, 2), 8u);
    EXPECT_EQ(WrittenGet(file, t.Value.at(282), 4), 96u);  // the headless screen
    // A RATIONAL is a numerator followed four bytes later by its denominator.
    EXPECT_EQ(WrittenGet(file, t.Value.at(283) + 4, 4), 1u);
    EXPECT_EQ(WrittenGet(file, t.Value.at(287), 4), 0u);
    EXPECT_EQ(WrittenGet(file, t.Value.at(287) + 4, 4), 10000u);
    // The directory offset is even; an odd strip length puts a zero byte before it.
    EXPECT_EQ(t.DirectoryOffset % 2, 0u) << c.name;
    // The 32 bytes between strip and directory equal four RATIONALs of 8 bytes, as many as tags
    // 282, 283, 286 and 287 need. If they end at 101, the directory starts at 102 and byte 101 is
    // the zero.
    const uint32_t dataEnd = t.Value.at(273) + t.Value.at(279) + 32;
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
    // Taken before saving, because saving turns the image itself into a 24-bit one, as the last
    // check shows.
    const std::vector<uint8_t> pixels = RgbOf(image);
    int32_t w = 0, h = 0;
    const std::vector<uint8_t> rgb = ReadBack(TiffBytesOf(image), w, h);
    EXPECT_TRUE(rgb == pixels) << format;
    // The pixel at x 2, y 1 is the top left corner of the black rectangle: (9 + 2) * 3 is byte 33.
    EXPECT_EQ(rgb[(1 * 9 + 2) * 3], 0) << format;
    EXPECT_EQ(rgb[0], 255) << format;
    EXPECT_EQ(image.PixelFormatValue(), pf24bit) << format;
  }
}

TEST(TiffWriter, FileStartsWhereTheStreamIs) {
  auto image = NoiseImage(5, 3, 1, 256);
  TMemoryStream stream;
  stream.WriteExact("prefix", 6);
  image->SaveToStream(stream);
  const std::string all(reinterpret_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.Size()));
  TResourceStream in(all.data(), static_cast<int32_t>(all.size()));
  in.MoveToPosition(6);
  TTiffImage again;
  again.LoadFromStream(in);
  EXPECT_TRUE(RgbOf(again) == RgbOf(*image));
}

}  // namespace
}  // namespace qv
