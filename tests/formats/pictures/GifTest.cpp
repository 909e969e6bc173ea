// The GIF picture: reading files and frames, decoding (transparency, interlace, damaged LZW
// data), writing (87a, kept LZW data, colour tables) and the LZW codec's round trip.
#include <gtest/gtest.h>

#include <memory>
#include <random>

#include "PictureBuilders.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {
namespace {

using test::TBytes;

// Checks the GIF picture class and its LZW codec against small files assembled in memory. Reader
// tests build bytes with the GIF builders, load them and compare palette indexes, colours or the
// refusal code. Writer tests save a picture, check bytes at computed offsets and usually load the
// result again. The codec test skips the file format and hands scan lines straight to the encoder
// and decoder. Tests share no picture objects, but the registration test changes the global format
// registry and has to put it back.
const std::vector<uint32_t> kFour = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00};  // 0xRRGGBB

// Does not catch a refusal, so a file that fails to load ends the calling test through the
// exception, unless the call is wrapped as in the zero-sided frame test.
std::unique_ptr<TGIFImage> LoadGif(const TBytes& bytes) {
  auto gif = std::make_unique<TGIFImage>();
  gif->LoadFromBytes(bytes.data(), bytes.size());
  return gif;
}

// Turns a refusal into a number that can be compared in a table of cases. 0 means the file loaded;
// an exception of another type is not caught here and fails the test.
int32_t GifRefusal(const TBytes& bytes) {
  TGIFImage gif;
  try {
    gif.LoadFromBytes(bytes.data(), bytes.size());
  } catch (const EPictureAbort& e) {
    return e.Code();
  }
  return 0;
}

// Reads top row first, left to right, so pixel (x, y) is element y * width + x. The indexes come
// from the scan line and not from the palette, which shows decoding errors that equal colours
// would hide.
std::vector<int> IndexesOf(TBitmap& b) {
  std::vector<int> out;
  for (int32_t y = 0; y < b.HeightValue(); ++y)
    for (int32_t x = 0; x < b.WidthValue(); ++x) out.push_back(test::IndexAt(b, x, y));
  return out;
}

// The bytes are copied out because the stream's memory belongs to the local stream and is gone
// after the return.
TBytes SaveGif(TGIFImage& gif) {
  TMemoryStream stream;
  gif.SaveToStream(stream);
  return TBytes(stream.Memory(), stream.Memory() + stream.Size());
}

TEST(GifReader, FramesDecodeIntoPaletteBitmaps) {
  // At minimum code size 2 the codes are 3 bits wide, 4 is the clear code and 5 the end code,
  // which leaves 0 to 3 for the four colours.
  const TBytes lzw = test::GifLzwPlain({0, 1, 2, 3, 3, 2}, 2);
  const struct {
    const char* name;
    TBytes file;
    int32_t width, height;
    // Indexes in display order, while the LZW data of an interlaced case is in file order. For 10
    // rows the file order is 0, 8, 4, 2, 6, 1, 3, 5, 7, 9; each pixel is written as its row modulo
    // 4, so correct placement gives 0, 1, 2, 3, 0, 1 and so on. An empty list selects the weaker
    // check in the loop below.
    std::vector<int> indexes;
    // These have red in the low byte, the reverse of the 0xRRGGBB used to build tables, so the
    // table entry 0xFF0000 is expected as 0x0000FF.
    std::vector<TColorRef> colors;  // checked when not empty
  } cases[] = {
      {"lower-case signature, odd version", test::Join({test::GifHeader(3, 2, kFour, "gif99z"),
                                                        test::GifFrame(0, 0, 3, 2, 0, lzw), {';'}}),
       3, 2, {0, 1, 2, 3, 3, 2}, {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF}},
      {"zero size takes the screen's", test::Join({test::GifHeader(2, 3, kFour),
                                                   test::GifFrame(0, 0, 0, 0, 0, lzw), {';'}}),
       2, 3, {0, 1, 2, 3, 3, 2}, {}},
      {"transparent index 3 shows white",
       test::Join({test::GifHeader(3, 2, kFour), test::GifGraphicControl(true, 3),
                   test::GifFrame(0, 0, 3, 2, 0, lzw), {';'}}),
       3, 2, {0, 1, 2, 3, 3, 2}, {0x000000, 0xFFFFFF, 0x0000FF, 0xFFFFFF, 0xFFFFFF, 0x0000FF}},
      {"a transparent index beyond the table changes nothing",
       test::Join({test::GifHeader(3, 2, kFour), test::GifGraphicControl(true, 9),
                   test::GifFrame(0, 0, 3, 2, 0, lzw), {';'}}),
       3, 2, {0, 1, 2, 3, 3, 2}, {0x000000, 0xFFFFFF, 0x0000FF, 0x00FF00, 0x00FF00, 0x0000FF}},
      {"a local table wins over the global one; unused entries are grey",
       test::Join({test::GifHeader(3, 2, kFour),
                   test::GifFrame(0, 0, 3, 2, 0x80, test::GifLzwPlain({0, 1, 1, 0, 0, 1}, 2), {0x102030, 0x405060}),
                   {';'}}),
       3, 2, {0, 1, 1, 0, 0, 1}, {0x302010, 0x605040, 0x605040, 0x302010, 0x302010, 0x605040}},
      {"interlaced rows come in GIF's order",
       test::Join({test::GifHeader(1, 10, kFour),
                   test::GifFrame(0, 0, 1, 10, 0x40, test::GifLzwPlain({0, 8 % 4, 4 % 4, 2, 6 % 4, 1, 3, 5 % 4, 7 % 4, 9 % 4}, 2)),
                   {';'}}),
       1, 10, {0, 1, 2, 3, 0, 1, 2, 3, 0, 1}, {}},
      {"three interlaced rows", test::Join({test::GifHeader(1, 3, kFour),
                                            test::GifFrame(0, 0, 1, 3, 0x40, test::GifLzwPlain({1, 3, 2}, 2)), {';'}}),
       1, 3, {1, 2, 3}, {}},
      {"data ending early leaves index 0", test::Join({test::GifHeader(3, 2, kFour),
                                                       test::GifFrame(0, 0, 3, 2, 0, test::GifLzwPlain({3, 2}, 2)), {';'}}),
       3, 2, {3, 2, 0, 0, 0, 0}, {}},
      {"minimum code size 1: at most one pixel",
       test::Join({test::GifHeader(3, 2, kFour), test::GifFrame(0, 0, 3, 2, 0, [] {
                     // With minimum code size 1 the clear code is 2 and the end code 3, so the
                     // first pixel value, 3, is itself the end code and the values after it are
                     // not ordinary pixels.
                     TBytes d = test::GifLzwPlain({3, 2, 1}, 1);
                     return d;
                   }()), {';'}}),
       3, 2, {}, {}},
      {"minimum code size 10: at most one pixel",
       test::Join({test::GifHeader(3, 2, kFour), test::GifFrame(0, 0, 3, 2, 0, test::GifLzwPlain({3, 2, 1}, 10)), {';'}}),
       3, 2, {}, {}},
      {"code size 8 over a 2-bit table: pixels are masked",
       test::Join({test::GifHeader(3, 1, kFour), test::GifFrame(0, 0, 3, 1, 0, test::GifLzwPlain({255, 6, 1}, 8)), {';'}}),
       3, 1, {3, 2, 1}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gif = LoadGif(c.file);
    TBitmap& b = gif->GetCurrentBitmap();
    // The size checks are fatal because the comparisons below rely on the expected number of
    // pixels.
    ASSERT_EQ(b.WidthValue(), c.width);
    ASSERT_EQ(b.HeightValue(), c.height);
    const std::vector<int> indexes = IndexesOf(b);
    if (c.indexes.empty()) {  // at most one pixel decoded, the rest index 0
      int nonzero = 0;
      // Starts at 1 because pixel 0 may hold a decoded value or stay 0; both are accepted.
      for (size_t i = 1; i < indexes.size(); ++i) nonzero += indexes[i] != 0;
      EXPECT_EQ(nonzero, 0);
    } else {
      EXPECT_EQ(indexes, c.indexes);
    }
    if (!c.colors.empty()) {
      EXPECT_EQ(test::PixelsOf(b), c.colors);
    }
  }
}

// Interlace passes start at rows 0, 4, 2 and 1, so pictures this low leave some passes without a
// row: at 4 rows the second pass is empty, at 1 row only the first has any. An empty pass must
// neither consume pixels nor end decoding.
TEST(GifReader, PicturesOneToFourRowsHighDecodeCompletely) {
  for (int h = 1; h <= 4; ++h)
    for (bool laced : {false, true}) {
      std::vector<int> pixels;
      // Values run 1, 2, 3 and are never 0, so an index of 0 after loading can only be a pixel
      // that was not decoded. That lets one check serve both row orders.
      for (int i = 0; i < 3 * h; ++i) pixels.push_back(1 + i % 3);
      auto gif = LoadGif(test::Join({test::GifHeader(3, h, kFour),
                                     test::GifFrame(0, 0, 3, h, laced ? 0x40 : 0, test::GifLzwPlain(pixels, 2)), {';'}}));
      for (int v : IndexesOf(gif->GetCurrentBitmap())) EXPECT_NE(v, 0) << h << " rows, interlaced " << laced;
    }
}

TEST(GifReader, TruncatedSubBlockIsDroppedAndDamagedCodesEndDecoding) {
  // 1600 pixels take two 3-bit codes each, and with the end code that makes 1201 bytes: four
  // sub-blocks of 255 and a last one of 181.
  TBytes file = test::Join({test::GifHeader(40, 40, kFour),
                            test::GifFrame(0, 0, 40, 40, 0, test::GifLzwPlain(std::vector<int>(1600, 1), 2))});
  // The cut takes the terminator and 99 data bytes, leaving 82 of the 181 the last sub-block
  // announces. The four whole sub-blocks hold 1020 bytes, or 1360 pixels, so the first pixel is 1
  // and the last stays 0.
  file.resize(file.size() - 100);  // inside the last sub-block, no terminator, no trailer
  auto gif = LoadGif(file);
  const std::vector<int> indexes = IndexesOf(gif->GetCurrentBitmap());
  EXPECT_EQ(indexes[0], 1);
  EXPECT_EQ(indexes.back(), 0);
  // The kept data ends with a sub-block boundary and a terminator.
  const TBytes& data = gif->Frame(0).Item().ImageData;
  EXPECT_EQ(data.back(), 0);
  // The 2 stands for the minimum code size byte in front and the terminator at the end. What
  // remains must be whole sub-blocks of 256 bytes, a length byte and 255 data bytes: here 1026 - 2
  // = 4 * 256.
  EXPECT_EQ((data.size() - 2) % 256, 0u);

  // A code above the next free code ends decoding: clear, pixel 1, then code 7 (next free: 6).
  const TBytes bad = {2, 2, 0x4C, 0x07, 0};  // 3-bit codes 4, 1, 7, 1 packed from the low bit
  auto damaged = LoadGif(test::Join({test::GifHeader(4, 1, kFour), test::GifFrame(0, 0, 4, 1, 0, bad), {';'}}));
  EXPECT_EQ(IndexesOf(damaged->GetCurrentBitmap()), (std::vector<int>{1, 0, 0, 0}));
}

TEST(GifReader, RefusesWithItsCode) {
  const TBytes frame = test::GifFrame(0, 0, 2, 1, 0, test::GifLzwPlain({1, 2}, 2));
  // Kept as a variable because the cut global table case needs two iterators into the same vector.
  const TBytes header = test::GifHeader(2, 1, kFour);
  const struct {
    const char* name;
    TBytes file;
    TGifError code;
  } cases[] = {
      {"signature", test::Join({test::GifHeader(2, 1, kFour, "PNG89a"), frame}), TGifError::Signature},
      {"screen descriptor cut", TBytes{'G', 'I', 'F', '8', '9', 'a', 1, 0}, TGifError::Truncated},
      {"global table cut", TBytes(header.begin(), header.end() - 2), TGifError::Truncated},
      {"image descriptor cut", test::Join({test::GifHeader(2, 1, kFour), {',', 0, 0, 0}}), TGifError::Truncated},
      {"graphic control cut", test::Join({test::GifHeader(2, 1, kFour), {'!', 0xF9, 4, 1}}), TGifError::Truncated},
      {"unknown extension", test::Join({test::GifHeader(2, 1, kFour), {'!', 0x77, 0}, frame}), TGifError::ExtensionLabel},
      {"no colour table at all", test::Join({test::GifHeader(2, 1, {}), frame, {';'}}), TGifError::NoColorTable},
      {"too many pixels", test::Join({test::GifHeader(2, 1, kFour), test::GifFrame(0, 0, 65535, 65535, 0, {2, 0}), {';'}}),
       TGifError::TooLarge},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GifRefusal(c.file), static_cast<int32_t>(c.code));
  }
  // The frame that failed to decode is removed.
  TGIFImage gif;
  // Neither the screen flags nor the frame flags announce a colour table, so the frame's indexes
  // have no colours to refer to.
  const TBytes noTable = test::Join({test::GifHeader(2, 1, {}), frame, {';'}});
  EXPECT_THROW(gif.LoadFromBytes(noTable.data(), noTable.size()), EAbort);
  // The picture object outlives the failed load, so its state can be checked: it must count as
  // empty and not hold a half-read frame.
  EXPECT_EQ(gif.FrameCount(), 0);
  EXPECT_TRUE(gif.IsEmpty());
}

TEST(GifWriter, ReadFilesWriteBack87aWithTheirLzwDataAndNoExtensions) {
  const TBytes lzw = test::GifLzwPlain({0, 1, 2, 3, 3, 2}, 2);
  auto gif = LoadGif(test::Join({test::GifHeader(3, 2, kFour), test::GifGraphicControl(false, 0),
                                 TBytes{'!', 0xFE, 2, 'h', 'i', 0},
                                 test::GifFrame(0, 0, 3, 2, 0x40, lzw), {';'}}));
  // The graphic control and the comment block both stand before the image, and both are attached
  // to the frame that follows them.
  ASSERT_EQ(gif->Frame(0).Extensions().size(), 2u);
  const TBytes out = SaveGif(*gif);
  EXPECT_EQ(std::string(out.begin(), out.begin() + 6), "GIF87a");
  // 6 signature bytes and 7 screen descriptor bytes, then four colours of 3 bytes, put the first
  // block after the table at offset 25.
  const size_t frameAt = 13 + 3 * 4;
  // Fatal, since the lines below index and iterate past this offset.
  ASSERT_GT(out.size(), frameAt + 10);
  EXPECT_EQ(out[frameAt], ',');  // no extension block before the frame
  // The flags follow the comma and four 16-bit values, hence offset 9. The interlace bit has to
  // survive because the LZW data is written back with its rows still in interlaced order.
  EXPECT_EQ(out[frameAt + 9], 0x40);  // interlaced, no local table
  // The data runs from behind the 10-byte descriptor to just before the trailer byte.
  EXPECT_EQ(TBytes(out.begin() + frameAt + 10, out.end() - 1), lzw);
  EXPECT_EQ(out.back(), ';');
}

TEST(GifWriter, ColourTablesOfEncodedBitmaps) {
  // A 24-bit picture of 300 colours: a 256-entry global table; of 5 colours: 8 entries, code
  // size 8.
  for (int colours : {300, 5}) {
    SCOPED_TRACE(colours);
    auto b = NewDibBitmap(colours, 2, 24, {});
    for (int32_t x = 0; x < colours; ++x) {
      uint8_t* p = b->ScanLine(0) + 3 * x;
      // Bytes are blue, green, red. Blue takes the low 8 bits of x and green the ninth, so all 300
      // columns differ: column 299 has blue 43 and green 1.
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(x >> 8);
      p[2] = 77;
    }
    TGIFImage gif;
    gif.Assign(b.get());
    const TBytes out = SaveGif(gif);
    // Five colours in row 0 and the black of row 1 make six, which rounds up to a table of 8.
    const int entries = colours == 300 ? 256 : 8;
    // The table size is stored as n for 2^(n+1) entries, in both the colour resolution and the
    // size field: 7 for 256 entries, 2 for 8.
    EXPECT_EQ(out[10], 0x80 | (entries == 256 ? 0x77 : 0x22));
    EXPECT_EQ(out[13 + 3 * entries], ',');
    // Ten bytes after the comma is the first byte of LZW data only if no local table stands
    // between them, so this checks that as well.
    EXPECT_EQ(out[13 + 3 * entries + 10], 8);  // the minimum code size of 8-bit data
    auto back = LoadGif(out);
    TBitmap& shown = back->GetCurrentBitmap();
    if (colours == 5) {
      EXPECT_EQ(test::PixelsOf(shown), test::PixelsOf(*b));
    } else {
      // Row 1's black and the first 255 colours of row 0 fill the table; the rest take the
      // nearest.
      EXPECT_EQ(shown.Canvas().PixelAt(254, 0) & 0xFFFFFF, 0xFE004Du);
      // Column 255 has no entry of its own; column 254 is one step of blue away and is the
      // nearest.
      EXPECT_EQ(shown.Canvas().PixelAt(255, 0) & 0xFFFFFF, 0xFE004Du);
      // Column 299 is blue 43, green 1, red 77. Column 43 differs only by that one step of green,
      // giving 0x2B004D.
      EXPECT_EQ(shown.Canvas().PixelAt(299, 0) & 0xFFFFFF, 0x2B004Du);
    }
  }
}

TEST(GifWriter, PaletteBitmapsRoundTripAndASecondFrameGetsALocalTable) {
  std::vector<gdi::RGBQUAD> colors(256);
  // Blue rises while red falls, so no two entries share a colour and a wrongly mapped index shows
  // up as a wrong colour.
  for (int i = 0; i < 256; ++i) colors[static_cast<size_t>(i)] = {static_cast<uint8_t>(i), 9, static_cast<uint8_t>(255 - i), 0};
  auto b = NewDibBitmap(4, 2, 8, colors);
  b->ScanLine(0)[0] = 200;  // indexes 0 and 200 only
  b->ScanLine(1)[3] = 200;
  TGIFImage gif;
  gif.Assign(b.get());
  gif.AddFrame(b.get());
  const TBytes out = SaveGif(gif);
  auto back = LoadGif(out);
  ASSERT_EQ(back->FrameCount(), 2);
  // Equal indexes, not just equal colours, show that the palette is written in its own order and
  // not reduced to the two entries in use.
  EXPECT_EQ(IndexesOf(back->Frame(0).Bitmap()), IndexesOf(*b));
  EXPECT_EQ(test::PixelsOf(back->Frame(0).Bitmap()), test::PixelsOf(*b));
  EXPECT_FALSE(back->Frame(0).LocalTable);
  EXPECT_TRUE(back->Frame(1).LocalTable);  // even with the same colours as the global table
  EXPECT_EQ(test::PixelsOf(back->Frame(1).Bitmap()), test::PixelsOf(*b));
}

// A frame side of 0 takes the screen's on reading; when the screen's side is 0 too, the frame
// stays 0 wide (or high) and must come back so, wherever it stands.
TEST(GifWriter, ZeroSidedFramesReadBackAtTheSizeTheyWereRead) {
  const TBytes lzw = test::GifLzwPlain({0, 1, 2, 3}, 2);
  // The bytes contain zeros, so the file is built from the array's size and not from a string
  // length; one is subtracted for the terminating zero of the literal.
  const char kFound[] =
      "GIF89a\x00\x00\x00\x04\x91\x00\x04\x00\x01\x1e\x00\x00\x00\x00\x00\x00\x00\n\x0b"
      ",\xc1\x00\x00\x0c\x00\x00\x00\x00\x00\x00";
  const struct {
    const char* name;
    TBytes file;
  } cases[] = {
      {"zero-wide screen, frame at left 193", TBytes(kFound, kFound + sizeof kFound - 1)},
      {"far right, high screen", test::Join({test::GifHeader(0, 5000, kFour),
                                              test::GifFrame(60000, 0, 0, 0, 0, lzw), {';'}})},
      {"far down, zero high", test::Join({test::GifHeader(4, 0, kFour),
                                           test::GifFrame(0, 60000, 4, 0, 0, lzw), {';'}})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto gif = LoadGif(c.file);
    const TBytes out = SaveGif(*gif);
    // Declared outside the assertion because the macro encloses its statement in a block, and the
    // picture is needed afterwards.
    std::unique_ptr<TGIFImage> back;
    ASSERT_NO_THROW(back = LoadGif(out));
    // Fatal, because the loop below uses the same frame numbers in both pictures.
    ASSERT_EQ(back->FrameCount(), gif->FrameCount());
    for (int32_t i = 0; i < gif->FrameCount(); ++i) {
      const TGIFFrame& a = gif->Frame(i);
      const TGIFFrame& b = back->Frame(i);
      EXPECT_EQ((std::vector<int32_t>{b.Left, b.Top, b.Item().Width, b.Item().Height}),
                (std::vector<int32_t>{a.Left, a.Top, a.Item().Width, a.Item().Height}))
          << "frame " << i;
    }
    // Saving what was read back must give identical bytes, so a repeated load and save does not
    // drift.
    EXPECT_EQ(SaveGif(*back), out);
  }
}

TEST(GifWriter, TrueColourPixelsThatAreNot24BitAreRefused) {
  TBitmap deep;
  deep.ApplyPixelFormat(pf32bit);
  deep.ApplySize(2, 2);
  TGIFImage gif;
  // Assigning the 32-bit bitmap succeeds; the refusal is expected only when the picture is encoded
  // for saving.
  gif.Assign(&deep);
  try {
    SaveGif(gif);
    // Reached only when saving did not throw; without it the test would pass silently in that
    // case.
    FAIL() << "saved";
  } catch (const EPictureAbort& e) {
    EXPECT_EQ(e.Code(), static_cast<int32_t>(TGifError::NotTrueColor24));
  }
}

TEST(GifLzw, EncodedPixelsDecodeToThemselves) {
  // A fixed seed gives the same pixels on every run, so a failure can be repeated.
  std::mt19937 random(89);
  for (int bits : {1, 4, 8})
    for (int kind = 0; kind < 3; ++kind) {
      SCOPED_TRACE(testing::Message() << bits << " bits, kind " << kind);
      // The odd width leaves unused bits at the end of a row: at 1 bit, 301 pixels fill 38 bytes
      // with 3 bits over, and at 4 bits half a byte is over. The fill loop writes there too, but
      // only real pixels are compared.
      const int32_t w = 301, h = 97;  // enough codes to fill the table and start over
      // The colours all stay zero, because the comparison uses indexes alone.
      std::vector<gdi::RGBQUAD> colors(static_cast<size_t>(1) << bits);
      auto b = NewDibBitmap(w, h, bits, colors);
      // Kind 0 is random bytes, which repeat little; kind 1 is mostly zeros with random bytes
      // between; kind 2 fills a row with its own number, giving long runs. Together they drive the
      // code table with short and long strings.
      for (int32_t y = 0; y < h; ++y)
        for (int32_t i = 0; i < (w * bits + 7) / 8; ++i)
          b->ScanLine(y)[i] = kind == 0 ? static_cast<uint8_t>(random())
                              : kind == 1 ? static_cast<uint8_t>(random() % 3 == 0 ? random() : 0)
                                          : static_cast<uint8_t>(y);
      const TBytes data = EncodeLzw(b->ScanLine(0), b->RowStep(), w, h, bits);
      // GIF has no minimum code size below 2, so 1-bit pixels are stored with 2; the other depths
      // use their own bit count.
      EXPECT_EQ(data[0], bits == 1 ? 2 : bits);
      auto out = NewDibBitmap(w, h, bits, colors);
      TLzwTarget target{out->ScanLine(0), out->RowStep(), w, h, bits, false};
      // The decoder's result is the number of pixels it produced, here 301 * 97 = 29197, so
      // stopping early is noticed even if the missing pixels happened to be 0.
      EXPECT_EQ(DecodeLzw(data.data(), data.size(), bits, target), int64_t{w} * h);
      ASSERT_EQ(IndexesOf(*out), IndexesOf(*b));
    }
}

TEST(GifPicture, CopiesAndRegistration) {
  // The registry is global. Its size is noted first so that the truncation below removes just the
  // entries added here and other tests find it as it was.
  const size_t before = FileFormats().Entries().size();
  RegisterPictureFormats();
  EXPECT_EQ(FileFormats().FindByExtension("gif"), &GraphicClassOf<TGIFImage>());
  FileFormats().Truncate(before);
  auto gif = LoadGif(test::Join({test::GifHeader(3, 2, kFour),
                                 test::GifFrame(0, 0, 3, 2, 0, test::GifLzwPlain({0, 1, 2, 3, 3, 2}, 2)), {';'}}));
  EXPECT_EQ(gif->WidthValue(), 3);
  // Into a bitmap (and a PNG picture): the current frame's pixels.
  TPNGImage png;
  png.Assign(gif.get());
  EXPECT_EQ(test::PixelsOf(png), test::PixelsOf(gif->GetCurrentBitmap()));
  // A copy shares the frames' data.
  TGIFImage copy;
  copy.Assign(gif.get());
  // Compares addresses, not contents: both pictures must refer to the same item object.
  EXPECT_EQ(&copy.Frame(0).Item(), &gif->Frame(0).Item());
  EXPECT_EQ(test::PixelsOf(copy.GetCurrentBitmap()), test::PixelsOf(gif->GetCurrentBitmap()));
  // Stored form data: a length, then the file.
  const TBytes file = SaveGif(*gif);
  TMemoryStream stored;
  const auto length = static_cast<int32_t>(file.size());
  stored.WriteExact(&length, 4);
  stored.WriteExact(file.data(), length);
  // Reading begins at the stream's current position, which is behind the file after the writes.
  stored.MoveToPosition(0);
  TGIFImage fromStored;
  fromStored.ReadStoredData(stored);
  EXPECT_EQ(IndexesOf(fromStored.GetCurrentBitmap()), (std::vector<int>{0, 1, 2, 3, 3, 2}));
  TGIFImage empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.WidthValue(), 0);
}

}  // namespace
}  // namespace qv
