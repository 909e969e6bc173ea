// The PNG picture: chunk handling, sample conversions, Adam7, refusals, damaged data, the
// writer's chunks, palettes and filters, and round trips.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "PictureBuilders.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/PngChunks.h"

namespace qv {
namespace {

using test::TBytes;
using TSamples = std::vector<std::vector<uint32_t>>;

// Tests the PNG reader and writer on files assembled chunk by chunk, so that a single field can be
// wrong while the rest stays valid. Reader tests go through LoadPng when the file must load and
// through RefusalOf when an error code is expected, then compare pixels, palette indexes or row
// bytes. Writer tests go through SavePng and either load the result again or take its chunks apart
// to check header, palette and filter bytes. The last test covers the shared format registry and
// puts it back to its earlier length.
std::unique_ptr<TPNGImage> LoadPng(const TBytes& bytes) {
  auto png = std::make_unique<TPNGImage>();
  png->LoadFromBytes(bytes.data(), bytes.size());
  return png;
}

// Returns the code of the refusal, or 0 when the file loads. Other exception types pass through
// and fail the test. The picture belongs to the caller, who can therefore examine what a refused
// load left in it.
int32_t RefusalOf(const TBytes& bytes, TPNGImage& png) {
  try {
    png.LoadFromBytes(bytes.data(), bytes.size());
  } catch (const EPictureAbort& e) {
    return e.Code();
  }
  return 0;
}

// A 3x2 RGB picture with distinct colours.
const TSamples kRgb = {{255, 0, 0, 0, 255, 0, 0, 0, 255}, {10, 20, 30, 40, 50, 60, 70, 80, 90}};
// The same six colours as 0xBBGGRR: the samples 10, 20, 30 are 0x0A, 0x14, 0x1E and read 0x1E140A.
const std::vector<TColorRef> kRgbColors = {0x0000FF, 0x00FF00, 0xFF0000, 0x1E140A, 0x3C3228, 0x5A5046};

TEST(PngReader, UnknownChunksManyIdatsBadCrcsAndNoIendLoad) {
  const TBytes ihdr = test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 2));
  const TBytes data = test::Deflate(test::PngRows(kRgb, 3, 2, 8, false));
  std::vector<TBytes> split = {ihdr};
  // The zlib stream is cut at every byte, even inside its two-byte header, so the reader has to
  // treat the IDAT chunks as one continuous stream.
  for (uint8_t b : data) split.push_back(test::PngChunk("IDAT", {b}));
  split.push_back(test::PngChunk("IEND", {}));
  const struct {
    const char* name;
    TBytes file;
  } cases[] = {
      {"unknown chunks", test::PngFile({ihdr, test::PngChunk("tEXt", {'a', 0, 'b'}),
                                        test::PngChunk("QxZZ", {1, 2, 3}), test::PngChunk("IDAT", data),
                                        test::PngChunk("zzZZ", {}), test::PngChunk("IEND", {})})},
      {"one IDAT a byte", test::PngFile(split)},
      {"wrong CRCs", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 2), false),
                                    test::PngChunk("IDAT", data, false), test::PngChunk("IEND", {}, false)})},
      {"no IEND", test::PngFile({ihdr, test::PngChunk("IDAT", data)})},
      {"bytes after IEND", test::Join({test::SimplePng(kRgb, 3, 2, 8), {0xFF, 0xFF, 0xFF}})},
  };
  // The files differ only in their chunks, so one set of expected pixels serves them all.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = LoadPng(c.file);
    EXPECT_EQ(png->PixelFormatValue(), pf24bit);
    EXPECT_EQ(test::PixelsOf(*png), kRgbColors);
  }
}

TEST(PngReader, SamplesBecomeBitmapPixels) {
  const TBytes plte3 = test::PngChunk("PLTE", {255, 0, 0, 0, 255, 0, 0, 0, 255});
  TBytes plte300;
  // The cast wraps above 255, so entry 256 has red 0 again. The table is 900 bytes long, a whole
  // number of three-byte entries.
  for (int i = 0; i < 300; ++i) plte300.insert(plte300.end(), {static_cast<uint8_t>(i), 7, 9});
  // Three expected values worked out: half-transparent green over white gives red and blue 255 *
  // 127 / 255 = 127, hence 0x7FFF7F. In the Sub case the second pixel's high byte is 0x10 + 0x10 =
  // 0x20, which needs a step of two bytes. The gAMA bytes 0x000186A0 are 100000, meaning 1.0, and
  // 255 * (128 / 255)^(1 / 2.2) is about 186.
  const struct {
    const char* name;
    TBytes file;
    TPixelFormat format;
    std::vector<int> indexes;         // checked when not empty
    std::vector<TColorRef> colors;    // every pixel, rows top-down
  } cases[] = {
      {"2-bit grey: 5v over a repeated 4-grey palette", test::SimplePng({{0, 1, 2, 3}}, 4, 0, 2),
       pf4bit, {0, 5, 10, 15}, {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF}},
      {"16-bit grey: the high bytes", test::SimplePng({{0x12FF, 0xAB01}}, 2, 0, 16), pf8bit,
       {0x12, 0xAB}, {0x121212, 0xABABAB}},
      {"16-bit grey under the Sub filter: two bytes a pixel",
       test::PngFile({test::PngChunk("IHDR", test::PngHeader(2, 1, 16, 0)),
                      test::PngChunk("IDAT", test::Deflate({1, 0x10, 0x80, 0x10, 0x80})),
                      test::PngChunk("IEND", {})}),
       pf8bit, {0x10, 0x20}, {0x101010, 0x202020}},
      {"1-bit grey", test::SimplePng({{1, 0, 1}}, 3, 0, 1), pf1bit, {1, 0, 1},
       {0xFFFFFF, 0, 0xFFFFFF}},
      {"tRNS: transparent and half-transparent entries over white",
       test::SimplePng({{0, 1, 2}}, 3, 3, 8, {plte3, test::PngChunk("tRNS", {0, 128})}), pf8bit,
       {0, 1, 2}, {0xFFFFFF, 0x7FFF7F, 0xFF0000}},
      {"RGBA: alpha 0 white, 255 kept, 128 blended",
       test::SimplePng({{10, 20, 30, 0, 10, 20, 30, 255, 0, 0, 0, 128}}, 3, 6, 8), pf24bit, {},
       {0xFFFFFF, 0x1E140A, 0x7F7F7F}},
      {"grey with alpha keeps its grey", test::SimplePng({{100, 0, 200, 255}}, 2, 4, 8), pf8bit,
       {100, 200}, {0x646464, 0xC8C8C8}},
      {"16-bit RGB: the high bytes", test::SimplePng({{0x1234, 0x5678, 0x9ABC}}, 1, 2, 16), pf24bit,
       {}, {0x9A5612}},
      {"3-entry palette, index 9 is black", test::SimplePng({{0, 9, 2}}, 3, 3, 8, {plte3}), pf8bit,
       {0, 9, 2}, {0x0000FF, 0x000000, 0xFF0000}},
      {"2-bit palette of 5 entries shows v as colour v",
       test::SimplePng({{0, 1, 2, 3}}, 4, 3, 2,
                       {test::PngChunk("PLTE", {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 9, 9, 9})}),
       pf4bit, {0, 5, 10, 15}, {0x010101, 0x020202, 0x030303, 0x040404}},
      {"a PLTE of 300 entries keeps the first 256",
       test::SimplePng({{255, 1}}, 2, 3, 8, {test::PngChunk("PLTE", plte300)}), pf8bit, {255, 1},
       {0x0907FF, 0x090701}},
      {"gAMA of another length is ignored",
       test::SimplePng({{40, 50, 60}}, 1, 2, 8, {test::PngChunk("gAMA", {0, 1, 0})}), pf24bit, {},
       {0x3C3228}},
      {"gAMA 1.0 maps 128 to 186 and keeps 0 and 255",
       test::SimplePng({{128, 0, 255}}, 1, 2, 8, {test::PngChunk("gAMA", {0, 1, 0x86, 0xA0})}),
       pf24bit, {}, {0xFF00BA}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto png = LoadPng(c.file);
    // A wrong format ends the whole test here, because the index checks below only make sense at
    // the expected depth.
    ASSERT_EQ(png->PixelFormatValue(), c.format);
    // The 24-bit cases leave the list empty, having no indexes. Where there are some, the picture
    // is a single row, so y is always 0.
    for (size_t i = 0; i < c.indexes.size(); ++i)
      EXPECT_EQ(test::IndexAt(*png, static_cast<int32_t>(i), 0), c.indexes[i]) << "pixel " << i;
    EXPECT_EQ(test::PixelsOf(*png), c.colors);
  }
}

TEST(PngReader, PalettesHaveTheirDepthsEntryCount) {
  auto grey2 = LoadPng(test::SimplePng({{0, 1, 2, 3}}, 4, 0, 2));
  const std::vector<gdi::RGBQUAD> greys = PaletteEntriesOf(grey2->Palette(), 256);
  ASSERT_EQ(greys.size(), 16u);
  // A 2-bit value v is stored as index 5v, and 5v modulo 4 is v again. Repeating the four greys
  // therefore puts the right one under each index: value 2 is index 10, whose grey is 85 * 2 =
  // 170.
  for (size_t i = 0; i < 16; ++i) EXPECT_EQ(greys[i].rgbRed, 85 * (i % 4)) << i;
  auto grey16 = LoadPng(test::SimplePng({{0, 1}}, 2, 0, 16));
  EXPECT_EQ(PaletteEntriesOf(grey16->Palette(), 256).size(), 256u);
  // One PLTE entry still has to give a full 256-entry palette, so that an index beyond the file's
  // own colours has an entry to land on.
  auto short8 = LoadPng(test::SimplePng({{0}}, 1, 3, 8, {test::PngChunk("PLTE", {1, 2, 3})}));
  EXPECT_EQ(PaletteEntriesOf(short8->Palette(), 256).size(), 256u);
}

// The pixel bytes of every row (the palettes come from the same chunks).
std::vector<TBytes> RowBytesOf(TBitmap& b) {
  const int bits = b.PixelFormatValue() == pf1bit ? 1 : b.PixelFormatValue() == pf4bit ? 4
                   : b.PixelFormatValue() == pf8bit ? 8 : 24;
  std::vector<TBytes> rows;
  for (int32_t y = 0; y < b.HeightValue(); ++y) {
    const uint8_t* line = b.ScanLine(y);
    // Copies only the bytes that hold pixels, leaving out the row's alignment bytes: 9 pixels of 1
    // bit need (9 + 7) / 8 = 2 bytes.
    rows.emplace_back(line, line + (b.WidthValue() * bits + 7) / 8);
    // Nine 1-bit pixels leave one used bit in the last byte, so the mask is 0xFF << 7, cut to
    // 0x80. Without it, leftover bits could make equal pictures compare as different.
    if (bits < 8 && (b.WidthValue() * bits) % 8)  // bits past the last pixel are padding
      rows.back().back() &= static_cast<uint8_t>(0xFF << (8 - (b.WidthValue() * bits) % 8));
  }
  return rows;
}

TEST(PngReader, InterlacedSmallPicturesEqualTheirTwins) {
  const struct {
    int colorType, depth;
  } kinds[] = {{0, 1}, {0, 2}, {0, 4}, {0, 8}, {0, 16}, {2, 8}, {3, 2}, {4, 16}, {6, 8}};
  const TBytes plte = test::PngChunk("PLTE", {0, 0, 0, 90, 0, 0, 0, 90, 0, 0, 0, 90});
  for (const auto& k : kinds)
    for (int32_t w : {1, 2, 3, 4, 9})
      for (int32_t h : {1, 2, 3, 4, 11}) {
        // Of all the pairs only 9 by 11 is skipped. The small sizes matter because Adam7 passes
        // then become empty: pass 2 starts at column 4 and pass 3 at row 4, so neither has pixels
        // in a 4 by 4 picture.
        if (w > 4 && h > 4) continue;  // 1 to 4 wide or 1 to 4 high
        // Samples in a pixel: 24 / 8 = 3 for 8-bit RGB and 32 / 16 = 2 for 16-bit grey with alpha.
        const int per = test::PngPixelBits(k.colorType, k.depth) / k.depth;
        // Palette samples stay below 4, the number of entries in the PLTE above; other types use
        // the full range of their depth, up to 65536 values.
        const uint32_t range = k.colorType == 3 ? 4 : 1u << k.depth;
        TSamples samples(static_cast<size_t>(h));
        // The samples are scattered but the same on every run. The product is unsigned, so its
        // overflow wraps in a defined way, and the remainder keeps each sample within its depth.
        for (int32_t y = 0; y < h; ++y)
          for (int32_t i = 0; i < w * per; ++i)
            samples[static_cast<size_t>(y)].push_back((static_cast<uint32_t>(y * 7 + i * 13 + 5) * 2654435761u >> 7) % range);
        const std::vector<TBytes> extra = k.colorType == 3 ? std::vector<TBytes>{plte} : std::vector<TBytes>{};
        auto plain = LoadPng(test::SimplePng(samples, w, k.colorType, k.depth, extra, false));
        auto laced = LoadPng(test::SimplePng(samples, w, k.colorType, k.depth, extra, true));
        // Both files hold the same samples, so the plain one serves as the reference. Comparing
        // raw row bytes checks the stored indexes too, not just the colours they show.
        ASSERT_EQ(RowBytesOf(*laced), RowBytesOf(*plain))
            << "type " << k.colorType << " depth " << k.depth << " " << w << "x" << h;
      }
}

TEST(PngReader, RefusesWithItsCode) {
  const TBytes data = test::Deflate(test::PngRows(kRgb, 3, 2, 8, false));
  const TBytes ihdr = test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 2));
  const TBytes idat = test::PngChunk("IDAT", data);
  const TBytes iend = test::PngChunk("IEND", {});
  TBytes topBit = test::PngFile({ihdr});
  // The header is appended by hand to declare a length of 0x80000000 with no data behind it.
  topBit.insert(topBit.end(), {0x80, 0, 0, 0, 'I', 'D', 'A', 'T'});
  TBytes pastEnd = test::PngFile({ihdr, idat});
  // The two bytes removed belong to the IDAT's CRC. The chunk's data is complete, yet the chunk as
  // a whole still runs past the end of the file.
  pastEnd.resize(pastEnd.size() - 2);
  TBytes ihdr12 = test::PngHeader(3, 2, 8, 2);
  // An IHDR holds 13 bytes. The shortened one is wrapped in a chunk again below, so its declared
  // length is 12 and the chunk itself is well formed.
  ihdr12.pop_back();
  TBytes filter5 = test::PngRows(kRgb, 3, 2, 8, false);
  // A row is one filter byte plus 3 * 3 sample bytes, so the second row starts at offset 10. PNG
  // filter types run from 0 to 4, which makes 5 the first invalid one.
  filter5[10] = 5;  // the second row's filter byte
  // In the size cases 65536 is an allowed side, so 65537 fails on the side alone while 65536 by
  // 65536 fails on the pixel count: 4294967296, which would wrap to 0 in 32 bits. Some files have
  // no IEND, which is not an error by itself.
  const struct {
    const char* name;
    TBytes file;
    TPngError code;
  } cases[] = {
      {"signature", {137, 'P', 'N', 'G', 13, 10, 26, 0}, TPngError::Signature},
      {"empty", {}, TPngError::Signature},
      {"chunk header cut", test::Join({test::PngFile({ihdr}), {0, 0, 0}}), TPngError::ChunkHeader},
      {"length with the top bit", topBit, TPngError::ChunkLength},
      {"chunk past the end", pastEnd, TPngError::ChunkPastEnd},
      {"no chunks", test::PngFile({}), TPngError::NoHeader},
      {"IDAT first", test::PngFile({idat, ihdr, iend}), TPngError::NoHeader},
      {"no IDAT", test::PngFile({ihdr, iend}), TPngError::NoImageData},
      {"IHDR of 12 bytes", test::PngFile({test::PngChunk("IHDR", ihdr12), idat, iend}), TPngError::HeaderLength},
      {"zero width", test::PngFile({test::PngChunk("IHDR", test::PngHeader(0, 2, 8, 2)), idat}), TPngError::EmptySize},
      {"side above 65536", test::PngFile({test::PngChunk("IHDR", test::PngHeader(65537, 1, 8, 0)), idat}), TPngError::TooLarge},
      {"too many pixels", test::PngFile({test::PngChunk("IHDR", test::PngHeader(65536, 65536, 1, 0)), idat}), TPngError::TooLarge},
      {"colour type 5", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 5)), idat}), TPngError::ColorType},
      {"RGB of depth 4", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 4, 2)), idat}), TPngError::BitDepth},
      {"palette of depth 16", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 16, 3)), idat}), TPngError::BitDepth},
      {"grey of depth 3", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 3, 0)), idat}), TPngError::BitDepth},
      {"interlace 2", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 2, 2)), idat}), TPngError::Interlace},
      {"PLTE of 4 bytes", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 3)),
                                         test::PngChunk("PLTE", {1, 2, 3, 4}), idat}), TPngError::PaletteLength},
      {"palette image without PLTE", test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 8, 3)), idat}),
       TPngError::NoPalette},
      {"gamma 0", test::SimplePng(kRgb, 3, 2, 8, {test::PngChunk("gAMA", {0, 0, 0, 0})}), TPngError::ZeroGamma},
      {"filter 5", test::PngFile({ihdr, test::PngChunk("IDAT", test::Deflate(filter5))}), TPngError::FilterType},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new picture for each case, so nothing left by one refusal can affect the next.
    TPNGImage png;
    EXPECT_EQ(RefusalOf(c.file, png), static_cast<int32_t>(c.code));
  }
}

TEST(PngReader, HeaderRefusalsLeaveTheBitmapAsItWas) {
  auto png = LoadPng(test::SimplePng(kRgb, 3, 2, 8));
  const TBytes bad = test::PngFile({test::PngChunk("IHDR", test::PngHeader(3, 2, 4, 2)),
                                    test::PngChunk("IDAT", {})});
  // The header must be judged before the bitmap is touched: RGB with depth 4 is refused and the 3
  // by 2 picture loaded first keeps its size and pixels.
  EXPECT_EQ(RefusalOf(bad, *png), static_cast<int32_t>(TPngError::BitDepth));
  EXPECT_EQ(test::PixelsOf(*png), kRgbColors);
}

TEST(PngReader, DataEndingEarlyLeavesZeroRowsAndDamagedDataKeepsTheRowsReached) {
  // Eight rows of eight RGB pixels, all samples 200. With the filter byte a row is 25 bytes, and
  // the raw data is 200.
  TSamples rows(8, std::vector<uint32_t>(8 * 3, 200));
  const TBytes raw = test::PngRows(rows, 8, 2, 8, false);
  const TBytes ihdr = test::PngChunk("IHDR", test::PngHeader(8, 8, 8, 2));
  // Stored (level 0) zlib data cut after three rows: no error, just the end of the data.
  uLongf size = compressBound(raw.size());
  TBytes stored(size);
  // The size argument goes in as the buffer's capacity and comes back as the number of bytes
  // written. Level 0 stores the data uncompressed, so rows can be found by counting bytes.
  compress2(stored.data(), &size, raw.data(), raw.size(), 0);
  // Two bytes of zlib header, five of stored-block header, then three rows of 25: 82 bytes. The
  // cut falls exactly between rows 2 and 3.
  stored.resize(2 + 5 + 3 * 25);
  auto cut = LoadPng(test::PngFile({ihdr, test::PngChunk("IDAT", stored)}));
  ASSERT_EQ(cut->HeightValue(), 8);
  // Row 2 is the last complete row and shows 200, which is 0xC8; from row 3 on the pixels must be
  // zero.
  EXPECT_EQ(cut->Canvas().PixelAt(0, 2) & 0xFFFFFF, 0xC8C8C8u);
  EXPECT_EQ(cut->Canvas().PixelAt(0, 3) & 0xFFFFFF, 0u);
  EXPECT_EQ(cut->Canvas().PixelAt(7, 7) & 0xFFFFFF, 0u);

  // A stored block whose length check is wrong after three rows: a zlib data error.
  compress2(stored.data(), &(size = compressBound(raw.size())), raw.data(), raw.size(), 0);
  stored.resize(size);
  TBytes damaged = stored;
  damaged[2] = 0;          // a stored block header ...
  // Bytes 3 and 4 hold the block's length, low byte first, and bytes 5 and 6 its complement. For
  // 200 bytes the low ones are 0xC8 and 0x37, so copying one over the other breaks the match.
  damaged[5] = damaged[3]; // ... whose length and its complement no longer match
  // This picture starts out empty, so the 8 by 8 size checked below can only come from the damaged
  // file. Unlike a header refusal, a data error comes after the bitmap has been sized.
  TPNGImage png;
  EXPECT_EQ(RefusalOf(test::PngFile({ihdr, test::PngChunk("IDAT", damaged)}), png),
            static_cast<int32_t>(TPngError::ZlibData));
  EXPECT_EQ(png.WidthValue(), 8);  // the picture reached stays
  EXPECT_EQ(png.HeightValue(), 8);
}

// ---- Writing ----

TBytes SavePng(TBitmap& bitmap) {
  TPNGImage png;
  png.Assign(&bitmap);
  TMemoryStream stream;
  png.SaveToStream(stream);
  // The bytes are copied out because the stream's memory ends with this function.
  return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

std::unique_ptr<TBitmap> PaletteBitmap(int32_t w, int32_t h, int bits) {
  std::vector<gdi::RGBQUAD> colors;
  // RGBQUAD lists blue, green, red. Green, 255 - i, differs for every entry, so no two indexes
  // share a colour and a mixed-up index shows as a wrong colour.
  for (int i = 0; i < (1 << bits); ++i)
    colors.push_back({static_cast<uint8_t>(i * 3), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 7), 0});
  auto b = NewDibBitmap(w, h, bits, colors);
  for (int32_t y = 0; y < h; ++y) {
    uint8_t* line = b->ScanLine(y);
    // Fills whole bytes, whatever the depth. At 13 pixels of 1 or 4 bits this also sets bits past
    // the last pixel, which is why the round trip compares pixels and not bytes.
    for (int32_t i = 0; i < (w * bits + 7) / 8; ++i) line[i] = static_cast<uint8_t>(y * 31 + i * 17);
  }
  return b;
}

TEST(PngWriter, RoundTripsArePixelExact) {
  for (int bits : {1, 4, 8, 24}) {
    SCOPED_TRACE(bits);
    std::unique_ptr<TBitmap> source;
    if (bits == 24) {
      source = NewDibBitmap(13, 7, 24, {});
      for (int32_t y = 0; y < 7; ++y)
        for (int32_t i = 0; i < 39; ++i) source->ScanLine(y)[i] = static_cast<uint8_t>(y * 40 + i * i);
    } else {
      source = PaletteBitmap(13, 7, bits);
    }
    const TBytes file = SavePng(*source);
    auto back = LoadPng(file);
    EXPECT_EQ(back->PixelFormatValue(), source->PixelFormatValue());
    EXPECT_EQ(test::PixelsOf(*back), test::PixelsOf(*source));
    // 24-bit pictures have no palette. For the others the indexes must match as well as the
    // colours, so a writer that reordered the palette would fail.
    if (bits > 8) continue;
    for (int32_t y = 0; y < 7; ++y)
      for (int32_t x = 0; x < 13; ++x) ASSERT_EQ(test::IndexAt(*back, x, y), test::IndexAt(*source, x, y));
  }
}

TEST(PngWriter, WritesOnlyItsFourChunksAndTheRightHeader) {
  TBitmap deep;
  deep.ApplyPixelFormat(pf32bit);
  deep.ApplySize(5, 3);
  const auto rgb = test::PngChunks(SavePng(deep));
  ASSERT_EQ(rgb.size(), 3u);
  EXPECT_EQ(rgb[0].first, "IHDR");
  // IHDR data starts with four bytes each of width and height, which puts the depth at offset 8
  // and the colour type at 9.
  EXPECT_EQ(rgb[0].second[8], 8);  // depth
  EXPECT_EQ(rgb[0].second[9], 2);  // colour type
  EXPECT_EQ(rgb[1].first, "IDAT");
  EXPECT_EQ(rgb[2].first, "IEND");

  // The bitmap that is saved becomes 24-bit itself.
  TPNGImage png;
  png.ApplyPixelFormat(pf32bit);
  png.ApplySize(2, 2);
  TMemoryStream stream;
  png.SaveToStream(stream);
  EXPECT_EQ(png.PixelFormatValue(), pf24bit);

  auto eight = PaletteBitmap(4, 4, 8);
  const auto pal = test::PngChunks(SavePng(*eight));
  ASSERT_EQ(pal.size(), 4u);
  EXPECT_EQ(pal[0].second[9], 3);
  EXPECT_EQ(pal[1].first, "PLTE");
  EXPECT_EQ(pal[1].second.size(), 256u * 3);
  // PLTE stores red, green, blue, the reverse of RGBQUAD, so blue is at offset 2 of the entry.
  // PaletteBitmap gave entry 5 blue 15 and red 35; a writer that forgot to swap them would show 35
  // here.
  EXPECT_EQ(pal[1].second[3 * 5 + 2], 5 * 3);  // entry 5's blue

  TBitmap empty;
  // A bitmap that was never given a size can't be saved, and the refusal is an exception rather
  // than an empty file.
  EXPECT_THROW(SavePng(empty), EAbort);
}

TEST(PngWriter, ChoosesFiltersByRunScore) {
  // Rows of an 8-bit picture: the filter byte of each row in the written data.
  auto b = NewDibBitmap(12, 4, 8, std::vector<gdi::RGBQUAD>(256));
  for (int32_t x = 0; x < 12; ++x) {
    b->ScanLine(0)[x] = 7;                              // one index repeated: None
    b->ScanLine(1)[x] = 7;                              // the same again: Paeth ties None
    // Subtracting the left neighbour turns 0, 10, 20, 30 into 0 followed by eleven tens.
    b->ScanLine(2)[x] = static_cast<uint8_t>(10 * x);   // a ramp: Sub makes it a run
    b->ScanLine(3)[x] = static_cast<uint8_t>(x * x);    // no runs in any filter: None
  }
  const auto chunks = test::PngChunks(SavePng(*b));
  // The palette picture's chunks are IHDR, PLTE, IDAT and IEND, so index 2 is the image data. Each
  // row is one filter byte and 12 indexes, 13 in all, and the filter bytes are at 0, 13, 26 and
  // 39.
  const TBytes raw = test::Inflate(chunks[2].second, 4 * 13);
  ASSERT_EQ(raw.size(), 4u * 13);
  EXPECT_EQ(raw[0], 0);
  EXPECT_EQ(raw[13], 0);
  EXPECT_EQ(raw[26], 1);
  EXPECT_EQ(raw[39], 0);

  // Rows under 5 bytes have no run to score: always None.
  auto narrow = NewDibBitmap(4, 2, 8, std::vector<gdi::RGBQUAD>(256));
  // The same ramp that earns Sub in the wide picture, here only four bytes long. Two rows of 1 + 4
  // bytes make 10, with the second filter byte at 5.
  for (int32_t x = 0; x < 4; ++x) narrow->ScanLine(1)[x] = static_cast<uint8_t>(10 * x);
  const TBytes small = test::Inflate(test::PngChunks(SavePng(*narrow))[2].second, 10);
  EXPECT_EQ(small[0], 0);
  EXPECT_EQ(small[5], 0);
}

TEST(PngFormats, RegisteredAfterTheGraphicsModulesEntries) {
  // The registry outlives the test, so its length is noted here and cut back to below. The checks
  // in between are EXPECTs, which let the test go on to that step even when one fails.
  const size_t before = FileFormats().Entries().size();
  RegisterPictureFormats();
  RegisterPictureFormats();  // a second call adds nothing
  // The entry is stored as "png", so finding it as "PNG" shows that the lookup ignores case.
  EXPECT_EQ(FileFormats().FindByExtension("PNG"), &GraphicClassOf<TPNGImage>());
  int pngs = 0;
  size_t jpg = 0, png = 0;
  const auto& entries = FileFormats().Entries();
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].Extension == "png") {
      ++pngs;
      png = i;
    }
    if (entries[i].Extension == "jpg") jpg = i;
  }
  EXPECT_EQ(pngs, 1);
  EXPECT_GT(png, jpg);
  FileFormats().Truncate(before);
  EXPECT_EQ(ChunkClasses().Count(), 6);
  EXPECT_EQ(ChunkClasses().IndexOfType({'I', 'D', 'A', 'T'}), 3);
  // Chunk types must match case and all, since PNG gives the case of each letter a meaning; an
  // unknown type gives -1.
  EXPECT_EQ(ChunkClasses().IndexOfType({'i', 'D', 'A', 'T'}), -1);
}

}  // namespace
}  // namespace qv
