/*
 * Exercises TBitmap and the free DIB and palette routines around it: image sharing, format
 * changes, resizing, row access, transparency masks and BMP streams. MakeBitmap24 builds a picture
 * from a function of x and y, Assign lets a second bitmap share it, and after one side changes
 * PixelOf reads both to show that the other kept its pixels. The stream tests assemble raw file
 * bytes, load them with LoadBytes and compare pixels or the bytes SaveBytes returns. Tests share
 * no state, and GDI objects a test creates itself are deleted at its end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "foundation/PictureTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv {
namespace {

using gdi::RGB;
using gfx_test::BmpHeader;
using gfx_test::LoadBytes;
using gfx_test::MakeBitmap24;
using gfx_test::PixelOf;
using gfx_test::SaveBytes;
using gfx_test::TBmpBytes;

constexpr TColorRef kRed = RGB(255, 0, 0);
constexpr TColorRef kBlue = RGB(0, 0, 255);
constexpr TColorRef kWhite = RGB(255, 255, 255);

// Reads four bytes, lowest first. Each byte is widened to uint32_t before its shift, because a
// byte promoted to int and shifted by 24 could reach the sign bit. There is no range check, so at
// + 3 must lie inside the vector.
uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 |
         uint32_t{b[at + 3]} << 24;
}

TEST(Bitmap, CopiesShareTheImageUntilOneSideDraws) {
  auto first = MakeBitmap24(4, 3, [](int32_t, int32_t) { return kRed; });
  TBitmap second;
  second.Assign(first.get());
  EXPECT_EQ(&first->Image(), &second.Image());
  EXPECT_EQ(first->Image().RefCount, 2);

  int changes = 0;
  // Installed after Assign, so the counter sees only what the drawing below reports. The check
  // asks for at least one notification and leaves the exact number open.
  second.OnChange = [&](TGraphic&) { ++changes; };
  second.Canvas().Brush().ApplyColor(kBlue);
  second.Canvas().FillRectangle({0, 0, 4, 3});
  // FillRectangle has given second an image of its own, which is why the reference count of the
  // first one falls from 2 back to 1.
  EXPECT_NE(&first->Image(), &second.Image());
  EXPECT_EQ(PixelOf(*first, 1, 1), kRed);
  EXPECT_EQ(PixelOf(second, 1, 1), kBlue);
  EXPECT_EQ(first->Image().RefCount, 1);
  EXPECT_GE(changes, 1);

  // Writing through a row address makes a shared image private as well.
  TBitmap third;
  third.Assign(first.get());
  // The first byte of a 24-bit row is the blue of pixel 0. Red has blue 0, so a write that reached
  // the shared image would show up as a blue of 0x11 in first.
  third.ScanLine(0)[0] = 0x11;
  EXPECT_EQ(PixelOf(*first, 0, 0), kRed);
}

TEST(Bitmap, PixelFormatsConvert) {
  // With x and y up to 7 the largest product is 210, so no channel overflows its byte.
  auto b = MakeBitmap24(8, 8, [](int32_t x, int32_t y) { return RGB(x * 30, y * 30, 128); });
  EXPECT_EQ(b->PixelFormatValue(), pf24bit);
  EXPECT_EQ(b->HandleTypeValue(), kBitmapHandleDib);

  TBitmap eight;
  eight.Assign(b.get());
  eight.ApplyPixelFormat(pf8bit);
  EXPECT_EQ(eight.PixelFormatValue(), pf8bit);
  EXPECT_EQ(eight.Image().Dib.dsBmih.biBitCount, 8);
  const gdi::HPALETTE halftone = gdi::CreateHalftonePalette(gdi::GetScreenDC());
  // Compares the entries, not the handles: the bitmap's palette and the one made here are separate
  // objects, and only the latter is deleted by the test.
  EXPECT_EQ(PaletteEntriesOf(eight.Palette()), PaletteEntriesOf(halftone));
  gdi::DeleteObject(halftone);

  TBitmap sixteen;
  sixteen.Assign(b.get());
  sixteen.ApplyPixelFormat(pf16bit);
  EXPECT_EQ(sixteen.PixelFormatValue(), pf16bit);
  // This reference points into the current image, so the masks are checked before the next format
  // change.
  const auto& masks = sixteen.Image().Dib.dsBitfields;
  EXPECT_EQ(masks[0], 0xF800u);
  EXPECT_EQ(masks[1], 0x07E0u);
  EXPECT_EQ(masks[2], 0x001Fu);
  // Five bits keep 128 >> 3 = 16, and widening repeats the top bits: 16 * 8 + (16 >> 2) = 132.
  EXPECT_EQ(PixelOf(sixteen, 0, 0), RGB(0, 0, 132));  // 5-6-5 rounding of (0, 0, 128)

  sixteen.ApplyPixelFormat(pf15bit);
  EXPECT_EQ(sixteen.PixelFormatValue(), pf15bit);
  sixteen.ApplyHandleType(kBitmapHandleDevice);
  EXPECT_EQ(sixteen.PixelFormatValue(), pfDevice);
  sixteen.ApplyHandleType(kBitmapHandleDib);
  EXPECT_EQ(sixteen.HandleTypeValue(), kBitmapHandleDib);
  const TColorRef was = PixelOf(*b, 7, 7), now = PixelOf(sixteen, 7, 7);
  // The shifts pick red, green and blue in turn. Five bits per channel lose the low three: 210
  // becomes 26 and widens to 214, off by 4, so a difference of 8 or more would mean real damage.
  for (int shift : {0, 8, 16})
    EXPECT_LT(std::abs(int((was >> shift) & 0xFF) - int((now >> shift) & 0xFF)), 8) << shift;
  // The original kept its own pixels through all of it.
  EXPECT_EQ(b->PixelFormatValue(), pf24bit);
}

TEST(Bitmap, ApplySizeKeepsThePictureAtTheTopLeft) {
  auto b = MakeBitmap24(2, 2, [](int32_t, int32_t) { return kRed; });
  // Has to come before ApplySize, which paints the added area with the brush of the existing
  // canvas. Pixels (2, 0) and (0, 2) below lie just outside the old 2x2 area, one to the right and
  // one beneath.
  b->Canvas().Brush().ApplyColor(kBlue);
  b->ApplySize(4, 3);
  EXPECT_EQ(b->WidthValue(), 4);
  EXPECT_EQ(b->HeightValue(), 3);
  EXPECT_EQ(b->PixelFormatValue(), pf24bit);
  EXPECT_EQ(PixelOf(*b, 1, 1), kRed);
  EXPECT_EQ(PixelOf(*b, 2, 0), kBlue);
  EXPECT_EQ(PixelOf(*b, 0, 2), kBlue);
  // Without a canvas the new area is white.
  auto plain = MakeBitmap24(1, 1, [](int32_t, int32_t) { return kRed; });
  // A fresh bitmap on which Canvas() has not been called, so ApplySize has no brush to take a
  // colour from.
  TBitmap copy;
  copy.Assign(plain.get());
  copy.ApplySize(2, 1);
  EXPECT_EQ(PixelOf(copy, 1, 0), kWhite);
}

TEST(Bitmap, ScanLineOfRowZeroIsTheLastRowInMemoryOfABottomUpDib) {
  auto b = MakeBitmap24(3, 4, [](int32_t, int32_t y) { return RGB(0, 0, y * 10); });
  const gdi::DIBSECTION& d = b->Image().Dib;
  // A positive height marks a bottom-up DIB. The address arithmetic below holds only for that
  // layout, hence the assertion that stops the test.
  ASSERT_GT(d.dsBmih.biHeight, 0);
  auto* bits = static_cast<uint8_t*>(d.dsBm.bmBits);
  // Row y of the four starts at bits + (3 - y) * bmWidthBytes: row 0 is three strides in, row 3 is
  // at the start, and row 4 does not exist and gives null.
  EXPECT_EQ(b->ScanLine(0), bits + 3 * d.dsBm.bmWidthBytes);
  EXPECT_EQ(b->ScanLine(3), bits);
  EXPECT_EQ(b->ScanLine(4), nullptr);
  const auto rows = b->CollectScanLines();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[2], b->ScanLine(2));
  // The collected rows are indexed from the top of the picture. Row 1 was filled with blue 1 * 10,
  // and blue is the first byte of a pixel.
  EXPECT_EQ(rows[1][0], 10);
}

TEST(Bitmap, TransparentColourAndMask) {
  auto b = MakeBitmap24(3, 2, [](int32_t x, int32_t y) { return y == 1 && x == 0 ? kBlue : kRed; });
  EXPECT_EQ(b->TransparentColor(), kTransparentAuto);
  // The single blue pixel is the bottom-left one, so getting blue here shows that the automatic
  // colour comes from that corner. The result carries 0x02 in its high byte; an empty bitmap gives
  // white with the same mark.
  EXPECT_EQ(b->TransparentColorValue(), 0x02000000u | kBlue);
  TBitmap empty;
  EXPECT_EQ(empty.TransparentColorValue(), 0x02FFFFFFu);

  b->ApplyTransparentColor(kRed);
  EXPECT_EQ(b->TransparentColorValue(), 0x02000000u | kRed);
  const gdi::HBITMAP mask = b->MaskHandle();
  gdi::BITMAP info;
  ASSERT_TRUE(gdi::GetObject(mask, sizeof(info), &info));
  EXPECT_EQ(info.bmBitsPixel, 1);
  // GetPixel needs a device context, so the mask is selected into a memory one. The old object
  // goes back before the context is deleted, and the mask itself is not deleted because it came
  // from the bitmap.
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, mask);
  EXPECT_EQ(gdi::GetPixel(dc, 1, 0), kWhite);     // red: transparent
  EXPECT_EQ(gdi::GetPixel(dc, 0, 1), RGB(0, 0, 0));  // blue
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);

  // Drawn transparently onto a green canvas, the red parts let the green through.
  TBitmap target;
  target.ApplyPixelFormat(pf24bit);
  // Set before ApplySize so that the new 3x2 area is filled with green.
  target.Canvas().Brush().ApplyColor(RGB(0, 255, 0));
  target.ApplySize(3, 2);
  b->ApplyTransparent(true);
  target.Canvas().DrawGraphic(0, 0, b.get());
  EXPECT_EQ(PixelOf(target, 1, 0), RGB(0, 255, 0));
  EXPECT_EQ(PixelOf(target, 0, 1), kBlue);
}

TEST(Bitmap, MasksMonochromeAndAdoptedHandles) {
  auto b = MakeBitmap24(2, 2, [](int32_t x, int32_t y) { return x == y ? kRed : kBlue; });
  TBitmap mask;
  mask.Assign(b.get());
  mask.MakeMask(kRed);
  EXPECT_TRUE(mask.MonochromeValue());
  EXPECT_EQ(mask.PixelFormatValue(), pfDevice);
  EXPECT_EQ(PixelOf(mask, 0, 0), kWhite);
  EXPECT_EQ(PixelOf(mask, 1, 0), 0u);
  // The bottom-left pixel was blue and is therefore black in the mask, yet the transparent colour
  // is white: here it is not read from the corner.
  EXPECT_EQ(mask.TransparentColorValue(), 0x02FFFFFFu);
  EXPECT_EQ(PixelOf(*b, 0, 0), kRed);  // the shared original kept its pixels

  TBitmap mono;
  mono.Assign(b.get());
  mono.ApplyMonochromeFlag(true);
  EXPECT_TRUE(mono.MonochromeValue());
  mono.ApplyMonochromeFlag(false);
  EXPECT_FALSE(mono.MonochromeValue());
  EXPECT_EQ(mono.WidthValue(), 2);

  // ApplyHandles copies: the caller's handle stays its own.
  const gdi::HBITMAP handle = b->HandleValue();
  TBitmap copy;
  // The handle still belongs to b. The differing handle proves the copy, and the object type check
  // proves that the source is still a live bitmap.
  copy.ApplyHandles(handle, gdi::HPALETTE());
  EXPECT_NE(copy.CurrentHandle(), handle);
  EXPECT_EQ(PixelOf(copy, 1, 0), kBlue);
  EXPECT_EQ(gdi::GetObjectType(handle), gdi::OBJ_BITMAP);
}

TEST(Bitmap, DormantKeepsTheDibAndDrawsTheSame) {
  auto b = MakeBitmap24(2, 2, [](int32_t x, int32_t) { return x ? kRed : kBlue; });
  b->ApplyHandleType(kBitmapHandleDevice);
  EXPECT_EQ(b->PixelFormatValue(), pfDevice);
  b->Dormant();
  // Checked before the pixel reads, since those may bring a handle back. The picture itself must
  // survive without one.
  EXPECT_FALSE(b->CurrentHandle());
  EXPECT_FALSE(b->IsEmpty());
  EXPECT_EQ(PixelOf(*b, 1, 0), kRed);
  EXPECT_EQ(PixelOf(*b, 0, 1), kBlue);
}

TEST(Bitmap, BmpRoundTripsByteForByte) {
  // 4-bit with 3 of 16 colour-table entries: offsets count the entries written.
  TBmpBytes f = BmpHeader(3, 2, 4, 0, 3);
  // Written lowest byte first, 0xFF0000 becomes the bytes 00 00 FF 00, which a colour table reads
  // as blue, green, red and a spare: red.
  for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u}) f.U32(c);
  // Three pixels of 4 bits take 12 bits, so 2 bytes, padded to 4. Two rows make 8 bytes.
  f.Raw({0x01, 0x20, 0, 0, 0x21, 0x10, 0, 0});
  // Fix the file header's size and offset as a writer would.
  const uint32_t total = static_cast<uint32_t>(f.Bytes.size());
  std::memcpy(&f.Bytes[2], &total, 4);
  // File header, info header and three table entries of 4 bytes each: 66. With the 8 pixel bytes
  // the whole file has 74.
  const uint32_t offset = 14 + 40 + 12;
  std::memcpy(&f.Bytes[10], &offset, 4);
  // The image size field, 8 with its lowest byte first.
  std::memcpy(&f.Bytes[34], "\x08\0\0\0", 4);

  TBitmap b;
  LoadBytes(b, f.Bytes);
  EXPECT_EQ(b.PixelFormatValue(), pf4bit);
  // Bottom row first: 0x01 0x20 holds the indexes 0, 1, 2 (black, red, green).
  EXPECT_EQ(PixelOf(b, 0, 1), RGB(0, 0, 0));
  EXPECT_EQ(PixelOf(b, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(b, 2, 1), RGB(0, 255, 0));
  EXPECT_EQ(PixelOf(b, 0, 0), RGB(0, 255, 0));
  const std::vector<uint8_t> saved = SaveBytes(b);
  EXPECT_EQ(saved, f.Bytes);
  EXPECT_EQ(U32At(saved, 10), offset);

  // Stored form data: a 32-bit length, then the same file.
  TMemoryStream stored;
  b.WriteBmpStream(stored, true);
  // Writing leaves the position at the end, so reading has to start by going back.
  stored.Seek(0, soFromBeginning);
  TBitmap again;
  again.ReadStoredData(stored);
  EXPECT_EQ(SaveBytes(again), f.Bytes);
}

// Random pictures of every DIB format written, read back and written again give the same
// bytes and the same pixels. QV_RANDOM_SEED and QV_RANDOM_PICTURES change the run.
TEST(Bitmap, RandomPicturesRoundTrip) {
  const char* seedText = std::getenv("QV_RANDOM_SEED");
  const char* countText = std::getenv("QV_RANDOM_PICTURES");
  uint32_t seed = seedText ? static_cast<uint32_t>(std::strtoul(seedText, nullptr, 10)) : 7;
  // Text that is no number turns into 0, and the loop then runs for no pictures.
  const int count = countText ? std::atoi(countText) : 60;
  const auto next = [&seed] {
    // A linear congruential step that wraps at 32 bits. The lowest bits of such a generator repeat
    // after short periods, so the low eight are dropped.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int i = 0; i < count; ++i) {
    const auto format = static_cast<TPixelFormat>(1 + next() % 7);
    const int32_t width = 1 + static_cast<int32_t>(next() % 37);
    const int32_t height = 1 + static_cast<int32_t>(next() % 23);
    TBitmap b;
    b.ApplyPixelFormat(format);
    b.ApplySize(width, height);
    const int bits = b.Image().Dib.dsBmih.biBitCount;
    // Rounds up to whole bytes: 5 pixels of 4 bits are 20 bits, so 3 bytes. The spare 4 bits also
    // get random values and must survive the round trip; padding after these bytes is not touched.
    const size_t rowBytes = static_cast<size_t>((width * bits + 7) / 8);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = b.ScanLine(y);
      for (size_t k = 0; k < rowBytes; ++k) row[k] = static_cast<uint8_t>(next());
    }
    const std::vector<uint8_t> first = SaveBytes(b);
    TBitmap read;
    LoadBytes(read, first);
    ASSERT_EQ(read.PixelFormatValue(), format) << "picture " << i;
    ASSERT_EQ(SaveBytes(read), first) << "picture " << i << ", format " << format << ", "
                                      << width << "x" << height;
    for (int32_t y = 0; y < height; y += 5)
      for (int32_t x = 0; x < width; x += 3)
        ASSERT_EQ(PixelOf(read, x, y), PixelOf(b, x, y)) << "picture " << i << " at " << x;
  }
}

TEST(Bitmap, CoreHeaderReadsLikeItsInfoHeaderEquivalent) {
  TBmpBytes core;
  for (char c : std::string("BM")) core.U8(static_cast<uint8_t>(c));
  core.U32(0);
  core.U32(0);
  core.U32(0);
  // The header size 12 is what marks a core header. Its width, height, planes and bit count follow
  // as 16-bit values, and the pixel offset before it stays 0.
  core.U32(12);
  core.U16(2);
  core.U16(2);
  core.U16(1);
  core.U16(1);
  for (uint32_t c : {0x102030u, 0xA0B0C0u}) {
    // Core colour tables hold three bytes per entry, blue first and without a spare byte: 0x102030
    // is written as 30 20 10.
    core.U8(c);
    core.U8(c >> 8);
    core.U8(c >> 16);
  }
  // One bit per pixel, highest bit first, bottom row first. 0x40 gives indexes 0, 1 and 0x80 gives
  // 1, 0, so the top-left pixel has the second colour.
  core.Raw({0x40, 0, 0, 0, 0x80, 0, 0, 0});
  TBmpBytes info = BmpHeader(2, 2, 1);
  info.U32(0x102030);
  info.U32(0xA0B0C0);
  info.Raw({0x40, 0, 0, 0, 0x80, 0, 0, 0});
  TBitmap a, b;
  LoadBytes(a, core.Bytes);
  LoadBytes(b, info.Bytes);
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 2; ++x) EXPECT_EQ(PixelOf(a, x, y), PixelOf(b, x, y)) << x << "," << y;
  EXPECT_EQ(PixelOf(a, 0, 0), RGB(0xA0, 0xB0, 0xC0));
  EXPECT_EQ(PixelOf(a, 1, 0), RGB(0x10, 0x20, 0x30));
  // Saved alike but for the resolution fields, which a core header lacks.
  std::vector<uint8_t> sa = SaveBytes(a), sb = SaveBytes(b);
  ASSERT_EQ(sa.size(), sb.size());
  // Bytes 38 to 45 are the horizontal and vertical resolution; the end of the range is exclusive.
  std::fill(sb.begin() + 38, sb.begin() + 46, 0);
  EXPECT_EQ(sa, sb);
}

TEST(Bitmap, MalformedBmpAbortsAndKeepsThePicture) {
  const auto valid = [] {
    TBmpBytes b = BmpHeader(1, 1, 24);
    b.Raw({1, 2, 3, 0});
    return b;
  };
  struct TCase {
    const char* Name;
    std::function<void(TBmpBytes&)> Damage;
  };
  // Each case damages one aspect of a valid 1x1 file by its byte offset. Setting byte 15 to 0x10
  // makes the header size 40 + 4096, and setting bytes 20 and 24 to 1 makes both sides 65537.
  const TCase cases[] = {
      {"not BM", [](TBmpBytes& b) { b.Bytes[0] = 'X'; }},
      {"header size 20", [](TBmpBytes& b) { b.Bytes[14] = 20; }},
      {"header past the end", [](TBmpBytes& b) { b.Bytes[15] = 0x10; }},
      {"two planes", [](TBmpBytes& b) { b.Bytes[26] = 2; }},
      {"bit count 0", [](TBmpBytes& b) { b.Bytes[28] = 0; }},
      {"bit count 7", [](TBmpBytes& b) { b.Bytes[28] = 7; }},
      {"JPEG compression", [](TBmpBytes& b) { b.Bytes[30] = 4; }},
      {"RLE8 with 24 bits", [](TBmpBytes& b) { b.Bytes[30] = 1; }},
      {"bit fields with 24 bits", [](TBmpBytes& b) { b.Bytes[30] = 3; }},
      {"257 colours", [](TBmpBytes& b) { b.Bytes[46] = 1, b.Bytes[47] = 1; }},
      {"zero width", [](TBmpBytes& b) { b.Bytes[18] = 0; }},
      {"negative width", [](TBmpBytes& b) { b.Bytes[21] = 0x80; }},
      {"zero height", [](TBmpBytes& b) { b.Bytes[22] = 0; }},
      {"huge picture", [](TBmpBytes& b) { b.Bytes[20] = 1, b.Bytes[24] = 1; }},
      {"short", [](TBmpBytes& b) { b.Bytes.resize(30); }},
  };
  for (const TCase& c : cases) {
    TBmpBytes bytes = valid();
    c.Damage(bytes);
    // The target is 2x1 and red while the file is 1x1, so a load that replaced anything before
    // failing would show in the width or the pixel.
    auto b = MakeBitmap24(2, 1, [](int32_t, int32_t) { return kRed; });
    EXPECT_THROW(LoadBytes(*b, bytes.Bytes), EAbort) << c.Name;
    EXPECT_EQ(b->WidthValue(), 2) << c.Name;
    EXPECT_EQ(PixelOf(*b, 1, 0), kRed) << c.Name;
  }
  // An empty stream gives an empty bitmap.
  auto b = MakeBitmap24(2, 1, [](int32_t, int32_t) { return kRed; });
  LoadBytes(*b, {});
  EXPECT_TRUE(b->IsEmpty());
}

TEST(Bitmap, ShortPixelDataAndOversizedImageSizeStayInsideThePicture) {
  // Claims 1000 bytes of pixels for a 2x2 picture but brings 4.
  TBmpBytes b = BmpHeader(2, 2, 24, 0, 0, 1000);
  // A row of two 24-bit pixels takes 6 bytes, padded to 8. The first three bytes make a blue
  // pixel, the fourth is the blue of its neighbour, and the top row would only begin at byte 8, so
  // it stays black.
  b.Raw({0xFF, 0, 0, 0xFF});
  TBitmap bitmap;
  LoadBytes(bitmap, b.Bytes);
  EXPECT_EQ(PixelOf(bitmap, 0, 1), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(bitmap, 1, 1), RGB(0, 0, 255));  // its blue arrived, the rest is zero
  EXPECT_EQ(PixelOf(bitmap, 0, 0), 0u);
}

TEST(Bitmap, RunLengthPicturesDecode) {
  // RLE8 2x2: bottom row two pixels of index 1, end of line, top row index 0 and 1, end.
  TBmpBytes b = BmpHeader(2, 2, 8, 1, 2, 10);
  b.U32(0x0000FF);  // blue
  b.U32(0xFF0000);  // red
  // Pairs of count and index: (2,1) fills the bottom row, (0,0) ends the line, (1,0) and (1,1)
  // fill the top row, (0,1) ends the picture. That is the 10 bytes the header declares.
  b.Raw({2, 1, 0, 0, 1, 0, 1, 1, 0, 1});
  TBitmap bitmap;
  LoadBytes(bitmap, b.Bytes);
  EXPECT_EQ(PixelOf(bitmap, 0, 1), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(bitmap, 1, 1), RGB(255, 0, 0));
  EXPECT_EQ(PixelOf(bitmap, 0, 0), RGB(0, 0, 255));
  EXPECT_EQ(PixelOf(bitmap, 1, 0), RGB(255, 0, 0));
  // A top-down run-length picture is refused.
  TBmpBytes topDown = BmpHeader(2, -2, 8, 1, 2, 10);
  topDown.U32(0);
  topDown.U32(0);
  topDown.Raw({2, 1, 0, 0, 1, 0, 1, 1, 0, 1});
  EXPECT_THROW(LoadBytes(bitmap, topDown.Bytes), EAbort);
}

TEST(Bitmap, FreeRoutines) {
  struct TRow {
    int32_t Pixels, Bits, Bytes;
  };
  // Bits are rounded up to a multiple of 32 and then turned into bytes: 33 pixels of 1 bit need 64
  // bits, so 8 bytes, and 3 pixels of 24 bits need 96, so 12.
  for (const TRow& r : {TRow{1, 1, 4}, TRow{33, 1, 8}, TRow{3, 24, 12}, TRow{5, 4, 4}, TRow{0, 8, 0}})
    EXPECT_EQ(BytesPerScanLine(r.Pixels, r.Bits, 32), r.Bytes) << r.Pixels << "x" << r.Bits;
  EXPECT_EQ(BitsPerPixelToColors(1), 2);
  EXPECT_EQ(BitsPerPixelToColors(8), 256);
  EXPECT_EQ(BitsPerPixelToColors(24), 0);

  uint8_t quads[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  // Swaps the first and third byte of each entry in place and clears the fourth: 1, 2, 3, 4
  // becomes 3, 2, 1, 0.
  RGBQuadsToPaletteEntries(quads, 2);
  EXPECT_EQ(std::vector<uint8_t>(quads, quads + 8), (std::vector<uint8_t>{3, 2, 1, 0, 7, 6, 5, 0}));

  gdi::DIBSECTION d;
  d.dsBmih.biBitCount = 16;
  d.dsBmih.biCompression = gdi::BI_BITFIELDS;
  FixDibBitfields(d);
  EXPECT_EQ(d.dsBitfields[1], 0x07E0u);
  d.dsBmih.biBitCount = 32;
  // The structure is reused from the 16-bit step, so the red mask is zeroed to show that the
  // 32-bit call fills it in.
  d.dsBitfields[0] = 0;
  FixDibBitfields(d);
  EXPECT_EQ(d.dsBitfields[0], 0xFF0000u);

  const auto system = SystemPaletteEntries();
  ASSERT_EQ(system.size(), 16u);
  EXPECT_EQ(system[7], (gdi::PALETTEENTRY{0x80, 0x80, 0x80, 0}));
  EXPECT_EQ(system[8], (gdi::PALETTEENTRY{0xC0, 0xC0, 0xC0, 0}));
  DeletePaletteHandle(SystemPalette());  // never deleted
  EXPECT_EQ(PaletteEntriesOf(SystemPalette()).size(), 16u);
  EXPECT_FALSE(CopyPaletteHandle(gdi::HPALETTE()));

  auto b = MakeBitmap24(2, 1, [](int32_t x, int32_t) { return x ? kRed : kBlue; });
  // With kColorNone no pixel counts as transparent, so the mask is black for the blue and the red
  // pixel alike.
  const gdi::HBITMAP none = CreateMonoMask(b->HandleValue(), gdi::HPALETTE(), kColorNone);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, none);
  EXPECT_EQ(gdi::GetPixel(dc, 0, 0), 0u);
  EXPECT_EQ(gdi::GetPixel(dc, 1, 0), 0u);
  // The mask belongs to the test. It has to leave the context before it can be deleted.
  gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  gdi::DeleteObject(none);
}

}  // namespace
}  // namespace qv
