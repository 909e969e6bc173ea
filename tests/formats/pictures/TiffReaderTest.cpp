// Reading TIFF files: directories, strips and tiles, the codings, the pixel conversions, the
// refusals, and files that lie about their sizes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TiffBuilder.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/Tiff.h"
#include "formats/pictures/TiffCodecs.h"
#include "foundation/Canvas.h"
#include "foundation/Streams.h"

namespace qv {
namespace {

using test::TTiffBuilder;

// The image comes from the caller, so one object can take several files in turn, and its state can
// still be inspected after a load that throws.
void LoadTiff(TTiffImage& image, const std::string& file) {
  image.LoadFromBytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
}

// The pixel as 0xRRGGBB.
uint32_t Rgb(TTiffImage& image, int32_t x, int32_t y) {
  // The colour value keeps red in its low byte, so red and blue change places: 0x563412 becomes
  // 0x123456.
  const TColorRef c = image.Canvas().PixelAt(x, y);
  return (c & 0xFF) << 16 | (c & 0xFF00) | (c >> 16 & 0xFF);
}

// Gives the code carried by EPictureAbort, or 0 when the file loads. Any other exception passes
// through and fails the calling test.
int32_t TiffErrorOf(const std::string& file) {
  TTiffImage image;
  try {
    LoadTiff(image, file);
  } catch (const EPictureAbort& e) {
    return e.Code();
  }
  return 0;
}

// Only codes the bytes. For a file with the predictor tag, the caller must pass samples that are
// already differenced.
std::vector<uint8_t> Lzw(const std::vector<uint8_t>& raw) {
  std::vector<uint8_t> out;
  EncodeTiffLzw(raw.data(), raw.size(), out);
  return out;
}

TEST(TiffReader, DirectoriesAndStripLayouts) {
  TTiffImage image;
  {
    SCOPED_TRACE("two directories show the second");
    TTiffBuilder b;
    // The two directories differ in size, colour and content, so the checks below can't pass on
    // the first one: 30 is 0x1E, and only the second picture is 3 wide.
    b.Image(2, 2, 3, 8, 2, std::vector<uint8_t>(12, 200));
    b.NextDirectory();
    b.Image(3, 1, 1, 8, 1, {10, 20, 30});
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(image.WidthValue(), 3);
    EXPECT_EQ(image.HeightValue(), 1);
    EXPECT_EQ(Rgb(image, 2, 0), 0x1E1E1Eu);
  }
  {
    SCOPED_TRACE("big-endian, two SHORT strip offsets inside the entry");
    TTiffBuilder b(true);
    const uint32_t first = b.Data({1, 2, 3});
    const uint32_t second = b.Data({4, 5, 6});
    b.Short(256, 3).Short(257, 2).Short(258, 8).Short(262, 1).Short(278, 1);
    // Two SHORTs fill the four-byte value field exactly. The blocks start at 8 and 11, so the
    // field holds 00 08 00 0B and must be read as two big-endian halves, not as an offset.
    b.Tag(273, 3, {first, second}).Tag(279, 3, {3, 3});
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 0, 0), 0x010101u);
    EXPECT_EQ(Rgb(image, 2, 1), 0x060606u);
  }
  {
    SCOPED_TRACE("no StripByteCounts: each strip runs to the end of the file");
    TTiffBuilder b;
    const uint32_t first = b.Data({7, 8});
    const uint32_t second = b.Data({9, 10});
    // The strips start at 8 and 10. Without byte counts the first one also covers 9, 10 and the
    // directory, and only RowsPerStrip 1 limits it to its own row.
    b.Short(256, 2).Short(257, 2).Short(258, 8).Short(262, 1).Short(278, 1).Tag(273, 4, {first, second});
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 0, 0), 0x070707u);
    EXPECT_EQ(Rgb(image, 1, 0), 0x080808u);  // the first strip's row, though its bytes go on
    EXPECT_EQ(Rgb(image, 1, 1), 0x0A0A0Au);
  }
  {
    SCOPED_TRACE("RowsPerStrip 0 is the whole image");
    TTiffBuilder b;
    b.Image(1, 3, 1, 8, 1, {1, 2, 3}).Long(278, 0);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 0, 2), 0x030303u);
  }
  {
    SCOPED_TRACE("separate planes of RGB");
    TTiffBuilder b;
    const uint32_t r = b.Data({0x11, 0x12}), g = b.Data({0x21, 0x22}), bl = b.Data({0x31, 0x32});
    // Tag 284 with value 2 selects separate planes: one strip for each sample, in the order red,
    // green, blue. Pixel 1 takes the second byte of each strip, 12, 22 and 32.
    b.Short(256, 2).Short(257, 1).Tag(258, 3, {8, 8, 8}).Short(262, 2).Short(277, 3).Short(284, 2);
    b.Tag(273, 4, {r, g, bl}).Tag(279, 4, {2, 2, 2});
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 1, 0), 0x122232u);
  }
}

TEST(TiffReader, TilesAreCutAtTheEdges) {
  // 512 x 300 in 256 x 256 tiles: the third tile starts the second tile row.
  TTiffBuilder b;
  std::vector<uint32_t> offsets;
  // Each tile has one flat grey, 50, 100, 150 or 200 (0x32, 0x64, 0x96, 0xC8), so a pixel's colour
  // tells which tile it came from.
  for (uint8_t t = 1; t <= 4; ++t) offsets.push_back(b.Data(std::vector<uint8_t>(256 * 256, t * 50)));
  b.Short(256, 512).Short(257, 300).Short(258, 8).Short(262, 1).Short(322, 256).Short(323, 256);
  b.Tag(324, 4, offsets).Tag(325, 4, std::vector<uint32_t>(4, 256 * 256));
  TTiffImage image;
  LoadTiff(image, b.Bytes());
  EXPECT_EQ(image.WidthValue(), 512);
  EXPECT_EQ(image.HeightValue(), 300);
  // These pixels sit at the tile borders: the last of tile 1, the first of tile 2, the first of
  // tile 3, and one in tile 4 at its own column 255 and row 43. Only 44 rows of the lower tiles
  // are inside the image.
  EXPECT_EQ(Rgb(image, 255, 255), 0x323232u);
  EXPECT_EQ(Rgb(image, 256, 0), 0x646464u);
  EXPECT_EQ(Rgb(image, 0, 256), 0x969696u);
  EXPECT_EQ(Rgb(image, 511, 299), 0xC8C8C8u);
}

TEST(TiffReader, PixelConversions) {
  // All reds come first, then greens, then blues, four of each for 2-bit pixels. The high byte of
  // each 16-bit value counts: index 2 takes 0x1200, 0x3400 and 0x5600 and gives 0x123456. The data
  // byte 0x1B is 00 01 10 11, so it uses the four indexes in turn.
  const std::vector<uint32_t> map4 = {0x0000, 0xFF00, 0x1200, 0x8000,   // red
                                      0x0000, 0x0000, 0x3400, 0x8000,   // green
                                      0x0000, 0x0000, 0x5600, 0xFF00};  // blue
  // Some rows worked out: the little-endian word 0x7C1F has red 31, green 0 and blue 31, and each
  // times 8 gives 0xF800F8. Ink values are subtracted from 255, so CMYK 0, 255, 51, 0 gives FF 00
  // CC. The grey word 0x0ABC becomes 0x0A when shifted by 8, 0xAB when shifted by 4, and 255 - 10
  // = 0xF5 when white is zero.
  const struct {
    const char* name;
    bool big;
    uint32_t samples, bits, photometric;
    std::vector<uint8_t> data;
    uint32_t width;
    std::vector<uint32_t> expected;  // 0xRRGGBB of each pixel of the first row
    // An empty text or map means the tag is left out of the file, which is how the palette case
    // without a ColorMap is made.
    std::string software = "";
    std::vector<uint32_t> colorMap = {};
  } cases[] = {
      {"RGB 8", false, 3, 8, 2, {1, 2, 3, 4, 5, 6}, 2, {0x010203, 0x040506}},
      {"RGBA 8 drops alpha", false, 4, 8, 2, {1, 2, 3, 99, 4, 5, 6, 99}, 2, {0x010203, 0x040506}},
      {"RGB 16 little-endian", false, 3, 16, 2, {0x00, 0x12, 0xFF, 0x34, 0x00, 0x56}, 1, {0x123456}},
      {"RGB 16 big-endian", true, 3, 16, 2, {0x12, 0x00, 0x34, 0xFF, 0x56, 0x00}, 1, {0x123456}},
      {"5-5-5 word", false, 1, 16, 2, {0x1F, 0x7C}, 1, {0xF800F8}},
      {"grey 8, white is zero", false, 1, 8, 0, {0, 255, 0x40}, 3, {0xFFFFFF, 0x000000, 0xBFBFBF}},
      {"grey 4 times 16", false, 1, 4, 1, {0x1F, 0x80}, 3, {0x101010, 0xF0F0F0, 0x808080}},
      {"2-bit palette, 5 pixels in two bytes", false, 1, 2, 3, {0x1B, 0x00}, 5,
       {0x000000, 0xFF0000, 0x123456, 0x8080FF, 0x000000}, "", map4},
      {"1-bit palette through its map", false, 1, 1, 3, {0x40}, 3, {0x000000, 0xFF0000, 0x000000}, "",
       {0x0000, 0xFF00, 0, 0, 0, 0}},
      {"palette without a ColorMap is black", false, 1, 8, 3, {5}, 1, {0x000000}},
      {"CMYK", false, 4, 8, 5, {0, 255, 51, 0, 0, 0, 0, 128}, 2, {0xFF00CC, 0x7F7F7F}},
      {"CIELab", false, 3, 8, 8, {255, 0, 0, 0, 0, 0, 128, 100, 200}, 3, {0xFEFFFF, 0x000204, 0xC400BF}},
      {"16-bit grey shifted by 8", false, 1, 16, 1, {0xBC, 0x0A}, 1, {0x0A0A0A}},
      {"16-bit grey white is zero", false, 1, 16, 0, {0xBC, 0x0A}, 1, {0xF5F5F5}},
      {"Look@Molli shifts by 4", false, 1, 16, 1, {0xBC, 0x0A}, 1, {0xABABAB}, "Look@Molli v1.1 beta"},
      {"a short Software text is compared safely", false, 1, 16, 1, {0xBC, 0x0A}, 1, {0x0A0A0A}, "Look"},
      {"2-bit grey stays unconverted", false, 1, 2, 1, {0xFF}, 2, {0, 0}},
      {"3-bit RGB stays unconverted", false, 3, 3, 2, {0xFF, 0xFF}, 2, {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTiffBuilder b(c.big);
    b.Image(c.width, 1, c.samples, c.bits, c.photometric, c.data);
    if (!c.software.empty()) b.Text(305, c.software);
    if (!c.colorMap.empty()) b.Tag(320, 3, c.colorMap);
    TTiffImage image;
    LoadTiff(image, b.Bytes());
    // Holds for the unconverted cases too: they still get a 24-bit picture, whose pixels stay
    // black.
    EXPECT_EQ(image.PixelFormatValue(), pf24bit);
    for (uint32_t x = 0; x < c.width; ++x) EXPECT_EQ(Rgb(image, int32_t(x), 0), c.expected[x]) << "pixel " << x;
  }
}

TEST(TiffReader, OneBitImages) {
  // Row 0: 1010 0000 as stored; P 0 (and P 2 with compression 1 to 4) has 0 white.
  const struct {
    const char* name;
    int photometric;  // -1: no tag
    uint32_t compression;
    std::vector<uint8_t> data;
    uint32_t expected;  // first pixel
  } cases[] = {
      {"black is zero", 1, 1, {0x80}, 0xFFFFFF},
      {"white is zero", 0, 1, {0x80}, 0x000000},
      {"no photometric tag counts as white is zero", -1, 1, {0x80}, 0x000000},
      {"PackBits, white is zero", 0, 32773, {0x00, 0x80}, 0x000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TTiffBuilder b;
    const uint32_t at = b.Data(c.data);
    // Neither bits per sample nor samples per pixel is written, so these files also depend on the
    // reader taking one bit and one sample when the tags are absent.
    b.Short(256, 3).Short(257, 1).Short(259, c.compression).Long(273, at).Long(279, uint32_t(c.data.size()));
    if (c.photometric >= 0) b.Short(262, uint32_t(c.photometric));
    TTiffImage image;
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(image.PixelFormatValue(), pf1bit);
    EXPECT_EQ(Rgb(image, 0, 0), c.expected);
    // The stored bits begin 1, 0, so the second pixel must be the opposite of the first. In the
    // PackBits case the byte 0x00 announces one literal byte, the 0x80 after it.
    EXPECT_EQ(Rgb(image, 1, 0), c.expected ^ 0xFFFFFF);
  }
  // Without a photometric tag, CCITT-coded rows are black on white. Each file: an all-white
  // row and a row with black at pixels 2 to 5 (their order given by blackRow).
  const struct {
    const char* name;
    uint32_t compression;
    std::vector<uint8_t> data;
    int32_t blackRow;
  } ccitt[] = {
      // V0; horizontal (white 2, black 4), V0.
      {"Group 4", 4, {0x97, 0x70}, 1},
      // White 2, black 4, white 2, byte-aligned; white 8.
      {"modified Huffman", 2, {0x76, 0xE0, 0x98}, 0},
      // End-of-line codes, then the same runs without alignment.
      {"Group 3, one-dimensional", 3, {0x00, 0x17, 0x6E, 0x00, 0x33}, 0},
  };
  for (const auto& c : ccitt) {
    SCOPED_TRACE(c.name);
    TTiffBuilder b;
    const uint32_t at = b.Data(c.data);
    // One strip holds both rows, as no RowsPerStrip is given. The photometric tag is left out on
    // purpose, since its absence is what is tested.
    b.Short(256, 8).Short(257, 2).Short(259, c.compression).Long(273, at).Long(279, uint32_t(c.data.size()));
    TTiffImage image;
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(image.PixelFormatValue(), pf1bit);
    for (int32_t x = 0; x < 8; ++x) {
      // The all-white row is checked along with the other, so swapped rows or inverted colours
      // would fail.
      EXPECT_EQ(Rgb(image, x, 1 - c.blackRow), 0xFFFFFFu) << x;
      EXPECT_EQ(Rgb(image, x, c.blackRow), x >= 2 && x < 6 ? 0u : 0xFFFFFFu) << x;
    }
  }
}

TEST(TiffReader, LzwAndPredictor) {
  TTiffImage image;
  {
    SCOPED_TRACE("8-bit grey with differencing");
    TTiffBuilder b;
    // The first row restores to 10, 11, 12, 13, and 13 is 0x0D. The second starts again from its
    // own 200, not from the end of the row above.
    b.Image(4, 2, 1, 8, 1, Lzw({10, 1, 1, 1, 200, 5, 250, 0}), 5).Short(317, 2);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 3, 0), 0x0D0D0Du);
    EXPECT_EQ(Rgb(image, 3, 1), 0xC7C7C7u);  // 200 + 5 + 250 + 0, modulo 256
  }
  {
    SCOPED_TRACE("16-bit RGB with differencing, big-endian");
    TTiffBuilder b(true);
    // The first pixel is 0x1000, 0x2000, 0x3000. Adding the differences 0x0100, 0x0100 and 0xFFFF
    // (minus one) gives 0x1100, 0x2100 and 0x2FFF, whose high bytes are 11 21 2F.
    b.Image(2, 1, 3, 16, 2, Lzw({0x10, 0, 0x20, 0, 0x30, 0, 0x01, 0x00, 0x01, 0x00, 0xFF, 0xFF}), 5).Short(317, 2);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 1, 0), 0x11212Fu);
  }
  {
    SCOPED_TRACE("16-bit grey LZW stays unconverted");
    TTiffBuilder b;
    // Both pixels are stored as full white, so a result of 0 shows that they were not converted.
    // Uncompressed 16-bit grey is converted, as PixelConversions checks.
    b.Image(2, 1, 1, 16, 1, Lzw({0xFF, 0xFF, 0xFF, 0xFF}), 5);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 1, 0), 0u);
  }
  {
    SCOPED_TRACE("a string longer than the row goes on in the next row");
    // 1 x 4 pixels; the codes give "A", "AA" (the next free code), "A", "B": rows A, A, A, A.
    TTiffBuilder b;
    // The strings join to A, AA, A, B, five bytes for four one-pixel rows. The second A of code
    // 258 must be carried over to row 2; if it were dropped, row 3 would get the B.
    b.Image(1, 4, 1, 8, 1, test::PackTiffCodes({{256, 9}, {65, 9}, {258, 9}, {65, 9}, {66, 9}, {257, 9}}), 5);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 0, 2), 0x414141u);
    EXPECT_EQ(Rgb(image, 0, 3), 0x414141u);
  }
}

TEST(TiffReader, LzwStreams) {
  // For a stream that should fail, only the result is compared, not the bytes decoded before the
  // failure. In the case without an end code the three codes take 27 bits of four bytes, and the 5
  // bits left are too few for another code.
  const struct {
    const char* name;
    std::vector<std::pair<int, int>> codes;
    bool ok;
    std::string bytes;
  } cases[] = {
      {"next free code is previous plus its first byte", {{256, 9}, {'a', 9}, {258, 9}, {257, 9}}, true, "aaa"},
      {"a code past the next free code fails", {{256, 9}, {'a', 9}, {259, 9}}, false, ""},
      {"first code after a clear must be a byte", {{256, 9}, {300, 9}}, false, ""},
      {"no end code: the data just stops", {{256, 9}, {'x', 9}, {'y', 9}}, true, "xy"},
  };
  for (const auto& c : cases) {
    const std::vector<uint8_t> data = test::PackTiffCodes(c.codes);
    std::vector<uint8_t> out;
    EXPECT_EQ(tiff_codecs::DecodeTiffLzwAll(data.data(), data.size(), out), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(std::string(out.begin(), out.end()), c.bytes) << c.name;
    }
  }
  // Codes widen to 10 bits once the table holds 511 entries: 253 entries added after 258.
  std::vector<std::pair<int, int>> codes = {{256, 9}};
  // The first code after the clear adds no entry, so 254 codes add 253, numbers 258 to 510. The
  // modulo keeps each code a plain byte value.
  for (int i = 0; i < 254; ++i) codes.push_back({i % 200, 9});
  // This is the first 10-bit code. Its value, 232, is above the 0 to 199 used before, so the check
  // of the last byte fails if the width changes too early or too late.
  codes.push_back({1000 % 256, 10});
  codes.push_back({257, 10});
  const std::vector<uint8_t> data = test::PackTiffCodes(codes);
  std::vector<uint8_t> out;
  ASSERT_TRUE(tiff_codecs::DecodeTiffLzwAll(data.data(), data.size(), out));
  ASSERT_EQ(out.size(), 255u);
  EXPECT_EQ(out.back(), 1000 % 256);
}

TEST(TiffReader, Refusals) {
  // Adds the tags that a case doesn't care about, so that the refusal comes from the one thing the
  // case gets wrong.
  const auto plain = [](TTiffBuilder& b) { b.Short(258, 8).Short(262, 1); };
  // Each case is a name, then the file's bytes and the error expected for them.
  std::vector<std::pair<std::string, std::pair<std::string, TTiffError>>> cases;
  cases.push_back({"short", {"II*", TTiffError::Header}});
  cases.push_back({"mark", {std::string("XX\x2a\0\x08\0\0\0", 8), TTiffError::Header}});
  cases.push_back({"directory outside", {std::string("II\x2a\0\xff\0\0\0", 8), TTiffError::NoDirectory}});
  {
    TTiffBuilder c;
    const uint32_t at = c.Data({1, 2, 3});
    c.Short(256, 1).Short(257, 1).Tag(258, 3, {8, 16, 8}).Short(262, 2).Short(277, 3).Long(273, at);
    cases.push_back({"bits differ", {c.Bytes(), TTiffError::BitsPerSample}});
  }
  {
    TTiffBuilder b;
    b.Image(0, 1, 1, 8, 1, {1});
    cases.push_back({"width 0", {b.Bytes(), TTiffError::EmptyImage}});
  }
  {
    TTiffBuilder b;
    b.Short(256, 1).Short(257, 1);
    plain(b);
    cases.push_back({"no strip offsets", {b.Bytes(), TTiffError::NoOffsets}});
  }
  {
    TTiffBuilder b;
    // The tile size tags make this a tiled image, so the offsets that are missing are those of tag
    // 324, not the strip offsets of the case before.
    b.Short(256, 1).Short(257, 1).Short(322, 16).Short(323, 16);
    plain(b);
    cases.push_back({"no tile offsets", {b.Bytes(), TTiffError::NoOffsets}});
  }
  {
    TTiffBuilder b;
    const uint32_t at = b.Data({1});
    b.Short(256, 1).Short(257, 1).Short(322, 16).Short(323, 16).Long(324, at).Short(284, 2);
    plain(b);
    cases.push_back({"planes in tiles", {b.Bytes(), TTiffError::PlanarTiles}});
  }
  {
    TTiffBuilder b;
    const uint32_t at = b.Data({1});
    b.Short(256, 1).Short(257, 1).Short(322, 16).Long(324, at);
    plain(b);
    cases.push_back({"tile length missing", {b.Bytes(), TTiffError::TileSize}});
  }
  {
    TTiffBuilder b;
    const uint32_t at = b.Data({1});
    // The offset is present and valid, so only the size can be refused: 0x7FFFFFFF times 16 is
    // more than 32 bits can hold.
    b.Short(256, 1).Short(257, 1).Long(322, 0x7FFFFFFF).Long(323, 16).Long(324, at);
    plain(b);
    cases.push_back({"giant tile", {b.Bytes(), TTiffError::TileSize}});
  }
  {
    TTiffBuilder b;
    // The single data byte is far too little for the row, but the error expected is the one about
    // size, not about data.
    b.Image(70000, 1, 1, 8, 1, {1});
    cases.push_back({"too wide", {b.Bytes(), TTiffError::TooLarge}});
  }
  for (const auto& [name, c] : cases) EXPECT_EQ(TiffErrorOf(c.first), int32_t(c.second)) << name;

  // An LZW row that fails keeps the rows before it; LoadFromStream raises the silent abort.
  TTiffBuilder b;
  // When 400 is read the next free code is 259, so it can't be decoded. By then 'a' and 'b' have
  // filled rows 0 and 1.
  std::vector<uint8_t> data = test::PackTiffCodes({{256, 9}, {'a', 9}, {'b', 9}, {400, 9}});
  b.Image(1, 3, 1, 8, 1, data, 5);
  const std::string file = b.Bytes();
  EXPECT_EQ(TiffErrorOf(file), int32_t(TTiffError::LzwData));
  TTiffImage image;
  TResourceStream stream(file.data(), static_cast<int32_t>(file.size()));
  // The same file gives EPictureAbort with a code through LoadFromBytes, but EAbort here. The
  // picture must survive the throw: full height, and row 1 still 0x62, the 'b'.
  EXPECT_THROW(image.LoadFromStream(stream), EAbort);
  EXPECT_EQ(image.HeightValue(), 3);
  EXPECT_EQ(Rgb(image, 0, 1), 0x626262u);
}

TEST(TiffReader, FilesThatLieAboutTheirSizes) {
  TTiffImage image;
  {
    SCOPED_TRACE("directories in a cycle of two");
    TTiffBuilder b;
    b.Image(1, 1, 1, 8, 1, {7});
    std::string file = b.Bytes();
    // The directory's next offset points back to the header's first offset: the chain ends
    // at the directory; make it point at itself and at a second copy instead.
    const uint32_t dir = uint8_t(file[4]) | uint8_t(file[5]) << 8;
    const size_t second = file.size();
    // A plain copy of the directory works at its new place because its values all fit inside their
    // entries, and the strip offset counts from the start of the file.
    file += file.substr(dir, file.size() - dir);
    const auto put = [&](size_t at, uint32_t v) {
      for (int i = 0; i < 4; ++i) file[at + size_t(i)] = char(v >> (8 * i));
    };
    // The next-directory field is the last four bytes of each copy. The first now leads to the
    // second and the second back to the first, so no 0 ends the chain and the reader must stop by
    // itself.
    put(second - 4, uint32_t(second));
    put(file.size() - 4, dir);
    LoadTiff(image, file);
    EXPECT_EQ(Rgb(image, 0, 0), 0x070707u);
  }
  {
    SCOPED_TRACE("strip byte count past the end, offsets past the end");
    TTiffBuilder b;
    const uint32_t at = b.Data({1, 2});
    b.Short(256, 2).Short(257, 3).Short(258, 8).Short(262, 1).Short(278, 1);
    // Each strip is one row. The first has a good offset and a count to be cut at the file's end,
    // the second starts outside the file and leaves its row black, and the third starts one byte
    // into the data, so its first pixel is 2.
    b.Tag(273, 4, {at, 100000, at + 1}).Tag(279, 4, {999999, 2, 999999});
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 1, 0), 0x020202u);
    EXPECT_EQ(Rgb(image, 1, 1), 0u);
    EXPECT_EQ(Rgb(image, 0, 2), 0x020202u);
  }
  {
    SCOPED_TRACE("a tag whose values lie outside the file counts as missing");
    TTiffBuilder b;
    b.Short(256, 1).Short(257, 1).Short(258, 8).Short(262, 1).Tag(273, 4, {8, 8});
    std::string file = b.Bytes();
    // Finds the entry by its tag 273, type LONG and count 2 as stored in little-endian order. The
    // count starts four bytes in.
    const size_t entry = file.find(std::string("\x11\x01\x04\x00\x02\x00\x00\x00", 8));
    ASSERT_NE(entry, std::string::npos);
    // The count becomes 0x0FFFFFFF; at four bytes a value that is about 1 GB, far past the end of
    // this small file.
    file.replace(entry + 4, 4, std::string("\xff\xff\xff\x0f", 4));
    EXPECT_EQ(TiffErrorOf(file), int32_t(TTiffError::NoOffsets));
  }
  {
    SCOPED_TRACE("PackBits runs stop at the row's end");
    TTiffBuilder b;
    // The byte 0x05 announces six literals, of which row 0 keeps 1 and 2. The other four must be
    // skipped, not passed on, so that row 1 begins at 0x81, a run of 128 nines cut to two.
    b.Image(2, 2, 1, 8, 1, {0x05, 1, 2, 3, 4, 5, 6, 0x81, 9}, 32773);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 1, 0), 0x020202u);
    EXPECT_EQ(Rgb(image, 1, 1), 0x090909u);
  }
  {
    SCOPED_TRACE("CCITT garbage ends the strip; the rows before it stay");
    TTiffBuilder b;
    // The first two bytes are the Group 4 rows of OneBitImages, a white one and one with black at
    // pixels 2 to 5. The zero bits after them form no code, so row 2 is never decoded.
    b.Image(8, 3, 1, 1, 0, {0x97, 0x70, 0x00, 0x00}, 4);
    LoadTiff(image, b.Bytes());
    EXPECT_EQ(Rgb(image, 3, 1), 0u);
    EXPECT_EQ(Rgb(image, 6, 1), 0xFFFFFFu);
    EXPECT_EQ(Rgb(image, 6, 2), 0u);  // not reached: the initial pixels
  }
}

}  // namespace
}  // namespace qv
