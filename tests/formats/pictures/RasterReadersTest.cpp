// The read-only raster classes: PCX, TGA and the Photo CD base image, through their flat
// entries, and one file of each kind through the picture-file loader.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PictureBuilders.h"
#include "TestSupport/TempDir.h"
#include "document/editing/PictureFiles.h"
#include "document/model/Document.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {
namespace {

using test::TBytes;

// ---- PCX ----

TBytes PcxHeader(int version, int bits, int planes, int width, int height, int lineBytes) {
  TBytes h(128, 0);
  h[0] = 10;
  h[1] = static_cast<uint8_t>(version);
  h[2] = 1;
  h[3] = static_cast<uint8_t>(bits);
  h[8] = static_cast<uint8_t>(width - 1);
  h[9] = static_cast<uint8_t>((width - 1) >> 8);
  h[10] = static_cast<uint8_t>(height - 1);
  h[11] = static_cast<uint8_t>((height - 1) >> 8);
  h[65] = static_cast<uint8_t>(planes);
  h[66] = static_cast<uint8_t>(lineBytes);
  h[67] = static_cast<uint8_t>(lineBytes >> 8);
  return h;
}

template <class TImage>
int32_t RefusalCode(const TBytes& file) {
  TImage image;
  try {
    image.LoadFromBytes(file.data(), file.size());
  } catch (const EPictureAbort& e) {
    return e.Code();
  }
  return 0;
}

TEST(PcxReader, RefusedHeaders) {
  const TBytes good = PcxHeader(5, 8, 1, 4, 2, 4);
  auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
    TBytes copy = good;
    std::copy(bytes.begin(), bytes.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
    return copy;
  };
  const struct {
    TBytes file;
    TPcxError code;
  } cases[] = {
      {TBytes(good.begin(), good.begin() + 127), TPcxError::Truncated},
      {patched(0, {9}), TPcxError::Header},
      {patched(1, {3}), TPcxError::Header},
      {patched(1, {4}), TPcxError::Header},
      {patched(65, {2}), TPcxError::Header},
      {patched(4, {5, 0}), TPcxError::Window},                 // Xmin 5 above Xmax 3
      {patched(66, {0, 0}), TPcxError::LineLength},
      {patched(66, {3, 0}), TPcxError::LineLength},            // 4 pixels of 8 bits need 4
      {PcxHeader(5, 0, 1, 100, 1, 1), TPcxError::LineLength},  // 0 bits are read as 1 bit
      {PcxHeader(5, 1, 3, 8, 1, 2), TPcxError::PlaneDepth},   // 3 planes of 1 bit
      {good, TPcxError::NoPalette},                             // 256 colours, no palette
      {PcxHeader(5, 8, 1, 40000, 40000, 40000), TPcxError::TooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalCode<TPCXImage>(c.file), int32_t(c.code));
  // Every refusal is the silent abort, so the loader goes on to the other kinds.
  TPCXImage image;
  EXPECT_THROW(image.LoadFromBytes(good.data(), good.size()), EAbort);
}

TEST(PcxReader, OneBitPlaneIsFourBitColouredByTheFirstTwoHeaderEntries) {
  TBytes file = PcxHeader(0, 1, 1, 10, 2, 2);
  file[16] = 0x11, file[17] = 0x22, file[18] = 0x33;  // entry 0
  file[19] = 0xAA, file[20] = 0xBB, file[21] = 0xCC;  // entry 1
  // Row 0: 1010000001, row 1: 0000000000 then a run of 2 zero bytes.
  file.insert(file.end(), {0xA0, 0x40, 0xC2, 0x00});
  TPCXImage image;
  image.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(image.PixelFormatValue(), pf4bit);
  ASSERT_EQ(image.WidthValue(), 10);
  const TColorRef a = 0x332211, b = 0xCCBBAA;
  const std::vector<TColorRef> row0 = {b, a, b, a, a, a, a, a, a, b};
  std::vector<TColorRef> expected = row0;
  expected.insert(expected.end(), 10, a);
  EXPECT_EQ(test::PixelsOf(image), expected);
}

TEST(PcxReader, FourPlanesOfOneBitComposeTheIndex) {
  TBytes file = PcxHeader(5, 1, 4, 2, 1, 2);
  // Pixel 0 has planes 0 and 2 set (index 5), pixel 1 plane 3 (index 8).
  file.insert(file.end(), {0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x40, 0x00});
  TPCXImage image;
  image.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(image.PixelFormatValue(), pf4bit);
  EXPECT_EQ(test::IndexAt(image, 0, 0), 5);
  EXPECT_EQ(test::IndexAt(image, 1, 0), 8);
}

TEST(PcxReader, EightBitTakesTheTrailingPalette) {
  TBytes file = PcxHeader(5, 8, 1, 2, 1, 2);
  file.insert(file.end(), {0xC1, 0xC1, 3});  // a single-byte run of 0xC1, then 3
  file.push_back(12);                         // the marker (not examined)
  TBytes palette(768, 0);
  palette[0xC1 * 3] = 0x10, palette[0xC1 * 3 + 2] = 0x20;
  palette[3 * 3 + 1] = 0xFF;
  file.insert(file.end(), palette.begin(), palette.end());
  TPCXImage image;
  image.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(image.PixelFormatValue(), pf8bit);
  EXPECT_EQ(test::PixelsOf(image), (std::vector<TColorRef>{0x200010, 0x00FF00}));
}

TEST(PcxReader, OddWidth24BitWithRunsAcrossPlanesAndRows) {
  // 3 pixels, lines of 4 bytes, 3 planes, 2 rows: 24 bytes, coded as runs that straddle the
  // planes and the row break, then data ending early (the last bytes stay 0).
  TBytes file = PcxHeader(5, 8, 3, 3, 2, 4);
  file.insert(file.end(), {0xC6, 0x10,     // red line 0x10 x4, green 0x10 x2
                           0xC4, 0x20,     // green 0x20 x2, blue 0x20 x2
                           0xC5, 0x30,     // blue 0x30 x2, next row's red x3
                           0x40,           // red padding byte
                           0x50, 0x51, 0x52, 0x53,
                           0x60});          // blue: 0x60, then the data ends
  TPCXImage image;
  image.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(image.PixelFormatValue(), pf24bit);
  ASSERT_EQ(image.WidthValue(), 3);
  EXPECT_EQ(test::PixelsOf(image), (std::vector<TColorRef>{0x201010, 0x201010, 0x302010,  //
                                                           0x605030, 0x005130, 0x005230}));
}

// ---- TGA ----

TBytes TgaHeader(int type, int depth, int width, int height, uint8_t descriptor) {
  TBytes h(18, 0);
  h[2] = static_cast<uint8_t>(type);
  h[12] = static_cast<uint8_t>(width);
  h[13] = static_cast<uint8_t>(width >> 8);
  h[14] = static_cast<uint8_t>(height);
  h[15] = static_cast<uint8_t>(height >> 8);
  h[16] = static_cast<uint8_t>(depth);
  h[17] = descriptor;
  return h;
}

TEST(TgaReader, RefusedHeaders) {
  const struct {
    TBytes file;
    TTgaError code;
  } cases[] = {
      {TBytes(17, 0), TTgaError::Truncated},
      {TgaHeader(0, 8, 1, 1, 0), TTgaError::ImageType},
      {TgaHeader(32, 8, 1, 1, 0), TTgaError::ImageType},
      {TgaHeader(2, 15, 1, 1, 0), TTgaError::PixelDepth},
      {TgaHeader(2, 24, 60000, 60000, 0), TTgaError::TooLarge},
  };
  for (const auto& c : cases) EXPECT_EQ(RefusalCode<TTargaImage>(c.file), int32_t(c.code));
}

TEST(TgaReader, UncompressedGreyIsARampWithWhiteAt252) {
  TBytes file = TgaHeader(3, 8, 3, 1, 0x20);
  file[0] = 2;
  file.insert(file.begin() + 18, {'i', 'd'});  // the image ID is skipped
  file.insert(file.end(), {0, 128, 255});
  TTargaImage image;
  image.LoadFromBytes(file.data(), file.size());
  ASSERT_EQ(image.PixelFormatValue(), pf8bit);
  EXPECT_EQ(test::PixelsOf(image), (std::vector<TColorRef>{0x000000, 0x7C7C7C, 0xFCFCFC}));
}

TEST(TgaReader, RowOrderAndMirroring) {
  // 2 x 2 of 24 bits, file rows: (1, 2), (3, 4) as blue values.
  const TBytes pixels = {1, 0, 0, 2, 0, 0, 3, 0, 0, 4, 0, 0};
  const struct {
    uint8_t descriptor;
    int width;
    std::vector<TColorRef> shown;
  } cases[] = {
      {0x00, 2, {0x030000, 0x040000, 0x010000, 0x020000}},  // bottom-up
      {0x20, 2, {0x010000, 0x020000, 0x030000, 0x040000}},  // top-down
      {0x30, 2, {0x020000, 0x010000, 0x040000, 0x030000}},  // top-down mirrored
      {0x30, 1, {0x010000, 0x020000}},                      // one pixel wide: unchanged
  };
  for (const auto& c : cases) {
    TBytes file = TgaHeader(2, 24, c.width, 2, c.descriptor);
    file.insert(file.end(), pixels.begin(), pixels.begin() + c.width * 2 * 3);
    TTargaImage image;
    image.LoadFromBytes(file.data(), file.size());
    EXPECT_EQ(test::PixelsOf(image), c.shown) << int(c.descriptor) << " " << c.width;
  }
}

TEST(TgaReader, PixelDepthsAndRunLengthPackets) {
  const struct {
    const char* name;
    int type, depth, width;
    TBytes data;
    std::vector<TColorRef> shown;
  } cases[] = {
      {"32 bits drop alpha", 2, 32, 2, {1, 2, 3, 0x80, 4, 5, 6, 0xFF}, {0x010203, 0x040506}},
      {"16 bits are 5-5-5", 2, 16, 2, {0x1F, 0x00, 0x00, 0x7C}, {0xF80000, 0x0000F8}},
      // A run of 3 into rows of 2: the third pixel is not carried into the next row; a
      // literal packet of 3 leaves its third pixel unread into the row but read from the file.
      {"runs stay in their row", 10, 24, 2,
       {0x82, 9, 0, 0, 0x02, 1, 0, 0, 2, 0, 0, 7, 7, 7},
       {0x010000, 0x020000, 0x090000, 0x090000}},  // bottom-up: the run's row shows last
  };
  for (const auto& c : cases) {
    TBytes file = TgaHeader(c.type, c.depth, c.width, int(c.shown.size()) / c.width, 0);
    file.insert(file.end(), c.data.begin(), c.data.end());
    TTargaImage image;
    image.LoadFromBytes(file.data(), file.size());
    ASSERT_EQ(image.PixelFormatValue(), pf24bit) << c.name;
    EXPECT_EQ(test::PixelsOf(image), c.shown) << c.name;
  }
}

TEST(TgaReader, ColourMapsOfUnreadEntrySizesAreStillSkipped) {
  const struct {
    int entryBits;
    TBytes map;
    TColorRef first;
  } cases[] = {
      {24, {0xFF, 0x80, 0x00, 0x00, 0x00, 0x10}, 0xFC8000},  // blue, green, red / 4 x 4
      {16, {0x1F, 0x7C, 0x00, 0x00}, 0xF800F8},              // 5-bit red and blue, doubled, x 4
      {32, {1, 2, 3, 4, 5, 6, 7, 8}, 0x000000},              // not read: entries stay black
  };
  for (const auto& c : cases) {
    TBytes file = TgaHeader(1, 8, 2, 1, 0x20);
    file[1] = 1;
    file[5] = 2;  // two entries
    file[7] = static_cast<uint8_t>(c.entryBits);
    file.insert(file.end(), c.map.begin(), c.map.end());
    file.insert(file.end(), {0, 1});
    TTargaImage image;
    image.LoadFromBytes(file.data(), file.size());
    ASSERT_EQ(image.PixelFormatValue(), pf8bit) << c.entryBits;
    EXPECT_EQ(test::IndexAt(image, 0, 0), 0) << c.entryBits;
    EXPECT_EQ(test::IndexAt(image, 1, 0), 1) << c.entryBits;
    EXPECT_EQ(image.Canvas().PixelAt(0, 0) & 0xFFFFFF, c.first) << c.entryBits;
  }
}

// ---- Photo CD ----

TBytes PcdPack(uint8_t orientation, size_t groups, uint8_t y, uint8_t c1, uint8_t c2) {
  TBytes file(196608, 0);
  file[72] = orientation;
  for (size_t g = 0; g < groups; ++g) {
    file.insert(file.end(), 2 * 768, y);
    file.insert(file.end(), 384, c1);
    file.insert(file.end(), 384, c2);
  }
  return file;
}

TEST(PcdReader, OrientationColourAndMissingGroups) {
  // A group is two luma rows and two chroma rows: 2304 bytes.
  // Y 100, C1 200, C2 100: red 91.8, green 148.3, blue 230.3.
  const TColorRef colour = 0xE6945C;
  TPCDImage landscape;
  TBytes pack = PcdPack(0xC8, 2, 100, 200, 100);
  landscape.LoadFromBytes(pack.data(), pack.size());
  ASSERT_EQ(landscape.WidthValue(), 768);
  ASSERT_EQ(landscape.HeightValue(), 512);
  EXPECT_EQ(landscape.PixelFormatValue(), pf24bit);
  EXPECT_EQ(landscape.Canvas().PixelAt(767, 3) & 0xFFFFFF, colour);
  EXPECT_EQ(landscape.Canvas().PixelAt(0, 4) & 0xFFFFFF, 0u);  // group 2 is missing: black

  TPCDImage portrait;
  pack = PcdPack(0, 1, 100, 200, 100);
  pack[196608 + 5] = 0;  // luma row 0, column 5 is 0: blue 2.0360448 x 44 only
  portrait.LoadFromBytes(pack.data(), pack.size());
  ASSERT_EQ(portrait.WidthValue(), 512);
  ASSERT_EQ(portrait.HeightValue(), 768);
  EXPECT_EQ(portrait.Canvas().PixelAt(1, 767) & 0xFFFFFF, colour);
  EXPECT_EQ(portrait.Canvas().PixelAt(0, 767 - 5) & 0xFFFFFF, 0x5A0800u);  // blue 89.6, green 7.5
  EXPECT_EQ(portrait.Canvas().PixelAt(2, 0) & 0xFFFFFF, 0u);

  // Fewer bytes than the first group: refused, so that other files are not shown black.
  pack.resize(196608 + 2303);
  EXPECT_EQ(RefusalCode<TPCDImage>(pack), int32_t(TPcdError::Truncated));
}

// ---- Through the picture-file loader ----

TEST(RasterReaders, EachKindLoadsAsAPngPicture) {
  test::TRealPictureClasses classes;
  test::TTestDir dir;
  TBytes pcx = PcxHeader(5, 8, 3, 1, 1, 2);
  pcx.insert(pcx.end(), {0x10, 0, 0x20, 0, 0x30, 0});
  TBytes tga = TgaHeader(2, 24, 1, 1, 0);
  tga.insert(tga.end(), {0, 0xFF, 0});
  const TBytes pcd = PcdPack(8, 1, 0, 156, 137);
  const struct {
    const char* name;
    const TBytes& bytes;
    int32_t width;
    TColorRef first;
  } cases[] = {
      {"in.pcx", pcx, 1, 0x302010},
      {"in.tga", tga, 1, 0x00FF00},
      {"in.pcd", pcd, 768, 0x000000},
  };
  for (const auto& c : cases) {
    test::WriteFile(dir.Path(c.name), std::string(c.bytes.begin(), c.bytes.end()));
    TDoc doc(true);
    TDocPicture* picture = LoadPictureFile(doc, dir.Path(c.name), kPictureDetect, kPictureQuiet);
    ASSERT_NE(picture, nullptr) << c.name;
    EXPECT_EQ(picture->Image().Kind, ikPng) << c.name;
    TPNGImage png;
    const std::string data = picture->Image().ReadData();
    png.LoadFromBytes(reinterpret_cast<const uint8_t*>(data.data()), data.size());
    EXPECT_EQ(png.WidthValue(), c.width) << c.name;
    EXPECT_EQ(png.Canvas().PixelAt(0, 0) & 0xFFFFFF, c.first) << c.name;
  }
}

TEST(RasterReaders, RegisteredForTheirExtensions) {
  const size_t before = FileFormats().Entries().size();
  RegisterPictureFormats();
  EXPECT_EQ(FileFormats().FindByExtension("pcx"), &GraphicClassOf<TPCXImage>());
  EXPECT_EQ(FileFormats().FindByExtension("tga"), &GraphicClassOf<TTargaImage>());
  EXPECT_EQ(FileFormats().FindByExtension("pcd"), &GraphicClassOf<TPCDImage>());
  FileFormats().Truncate(before);
}

}  // namespace
}  // namespace qv
