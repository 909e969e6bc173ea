/*
 * Checks how the gdi layer stores, converts and validates bitmaps. Pixels are written through a
 * device context and read back from the raw bytes, or the other way round, which ties the colour
 * calls to the memory layout: row padding, row order, channel masks and palettes. Other tests feed
 * in headers and run-length data that must be refused. Bitmaps that are selected into a context
 * are deselected before they are deleted.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "TestSupport/ChildProcess.h"
#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

TEST(GdiBitmap, EachDepthRoundTripsAPixelAndPadsRowsToFourBytes) {
  struct Case {
    int Bits;
    // Five pixels at 24 bits take 15 bytes, padded to 16; at 16 bits they take 10, padded to 12.
    int32_t Stride;   // for a width of 5
    COLORREF Colour;  // representable exactly at this depth
    // One stride plus the bytes left of x = 1: at 24 bits 16 + 3 = 19. Below 8 bits, pixels 0 and
    // 1 share the first byte of the row.
    size_t Offset;    // byte of pixel (1, 1) in a top-down 5-wide image
    std::vector<RGBQUAD> Table;
  };
  // RGBQUAD lists blue, green, red. The grey entries are filler that puts the wanted colour at
  // index 5 of the 4-bit table.
  const RGBQUAD black{0, 0, 0, 0}, grey{9, 9, 9, 0};
  const Case cases[] = {
      {1, 4, RGB(255, 255, 255), 4, {black, RGBQUAD{255, 255, 255, 0}}},
      {4, 4, RGB(128, 0, 128), 4, {black, grey, grey, grey, grey, RGBQUAD{128, 0, 128, 0}}},
      {8, 8, RGB(255, 0, 0), 9, {black, RGBQUAD{0, 0, 255, 0}}},
      {16, 12, RGB(255, 0, 255), 14, {}},
      {24, 16, RGB(1, 2, 3), 19, {}},
      {32, 20, RGB(4, 5, 6), 24, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Bits);
    Surface s(5, 3, c.Bits, true, c.Table);
    ASSERT_TRUE(s.Bitmap);
    DIBSECTION ds;
    ASSERT_EQ(GetObject(s.Bitmap, sizeof(ds), &ds), static_cast<int>(sizeof(ds)));
    EXPECT_EQ(ds.dsBm.bmWidthBytes, c.Stride);
    EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<uint32_t>(c.Stride * 3));
    EXPECT_EQ(ds.dsBm.bmBits, s.Bits);
    // Taken before the write, so the loop below can find stray changes in other rows.
    std::vector<uint8_t> before(s.Bits, s.Bits + c.Stride * 3);
    // SetPixel returns the colour really stored, which equals the request because the colour is
    // exact at this depth.
    EXPECT_EQ(SetPixel(s.Dc, 1, 1, c.Colour), c.Colour);
    EXPECT_EQ(s.At(1, 1), c.Colour);
    EXPECT_EQ(s.At(0, 1), RGB(0, 0, 0));
    // Only the bytes of row 1 changed, and among them the pixel's byte.
    for (int i = 0; i < c.Stride * 3; ++i)
      if (s.Bits[i] != before[static_cast<size_t>(i)]) {
        EXPECT_GE(i, c.Stride);
        EXPECT_LT(i, 2 * c.Stride);
      }
    EXPECT_NE(s.Bits[c.Offset], 0) << "byte " << c.Offset;
  }
}

TEST(GdiBitmap, BottomUpDibStoresTheLastRowFirst) {
  Surface s(2, 3, 24, /*topDown=*/false);
  // A row is 6 bytes padded to 8, so in a top-down image this pixel would start at byte 16 and not
  // at byte 0.
  SetPixel(s.Dc, 0, 2, RGB(10, 20, 30));
  EXPECT_EQ(s.Bits[0], 30);  // blue, green, red
  EXPECT_EQ(s.Bits[1], 20);
  EXPECT_EQ(s.Bits[2], 10);
}

TEST(GdiBitmap, SixteenBitMasksAndPaletteDepthsMapColours) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 1;
  // A negative height makes the image top-down.
  info.bmiHeader.biHeight = -1;
  info.bmiHeader.biBitCount = 16;
  info.bmiHeader.biCompression = BI_BITFIELDS;
  // Five bits of red, six of green and five of blue. Full red therefore fills just the top five
  // bits, 0xF800.
  SetDibMask(info, 0, 0xF800);
  SetDibMask(info, 1, 0x07E0);
  SetDibMask(info, 2, 0x001F);
  void* bits = nullptr;
  const HBITMAP bmp = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  ASSERT_TRUE(bmp);
  const HDC dc = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(dc, bmp);
  SetPixel(dc, 0, 0, RGB(255, 0, 0));
  uint16_t word;
  std::memcpy(&word, bits, 2);
  EXPECT_EQ(word, 0xF800);
  // A colour between palette entries takes the nearest.
  Surface pal(1, 1, 8, true, {RGBQUAD{0, 0, 0, 0}, RGBQUAD{0, 0, 200, 0}});
  // The request is 10 away from the red entry in red and in green, but 190 away from black in red.
  // The return value is the palette colour, not the colour asked for.
  EXPECT_EQ(SetPixel(pal.Dc, 0, 0, RGB(190, 10, 0)), RGB(200, 0, 0));
  EXPECT_EQ(pal.Bits[0], 1);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

// Small stores come from the heap and large ones from mapped pages: both start cleared, and a
// copy within one large surface (read from a snapshot of it) moves the right pixels.
TEST(GdiBitmap, SmallAndLargeStoresStartClearedAndCopyWithinThemselves) {
  for (const int32_t side : {7, 600}) {
    SCOPED_TRACE(side);
    Surface s(side, side);
    ASSERT_TRUE(s.Bitmap);
    const size_t bytes = static_cast<size_t>(side) * side * 4;
    EXPECT_EQ(std::count(s.Bits, s.Bits + bytes, 0), static_cast<std::ptrdiff_t>(bytes));
    SetPixel(s.Dc, 1, 1, RGB(10, 20, 30));
    // Source and target overlap, shifted by one pixel each way. Copying in place from the top left
    // would carry the pixel on to (3, 3), so black there shows that the source was read unchanged.
    ASSERT_TRUE(BitBlt(s.Dc, 2, 2, side - 2, side - 2, s.Dc, 1, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(s.Dc, 2, 2), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(s.Dc, 1, 1), RGB(10, 20, 30));
    EXPECT_EQ(GetPixel(s.Dc, 3, 3), RGB(0, 0, 0));
  }
}

TEST(GdiBitmap, CreateDibSectionRejectsBadHeaders) {
  // Starts from a valid 4 x 4 header at 24 bits and lets the caller spoil it, so a refusal can be
  // put down to that change.
  auto make = [](auto change) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 4;
    info.bmiHeader.biHeight = 4;
    info.bmiHeader.biBitCount = 24;
    change(info.bmiHeader);
    // Starts out non-null, so the check below also proves that a failed call resets the pointer to
    // null.
    void* bits = reinterpret_cast<void*>(1);
    const HBITMAP b = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
    const bool ok = static_cast<bool>(b);
    if (ok) DeleteObject(b);
    EXPECT_EQ(ok, bits != nullptr);
    return ok;
  };
  EXPECT_TRUE(make([](BITMAPINFOHEADER&) {}));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biBitCount = 7; }));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biPlanes = 2; }));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biWidth = 0; }));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biHeight = 0; }));
  // The pixels alone would need 3 * 2^40 bytes, far beyond 32-bit size arithmetic.
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biWidth = h.biHeight = 1 << 20; }));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biCompression = BI_RLE8; }));
  EXPECT_FALSE(make([](BITMAPINFOHEADER& h) { h.biCompression = BI_BITFIELDS; }));  // 24 bits
  EXPECT_EQ(CreateDIBSection(HDC(), nullptr, DIB_RGB_COLORS, nullptr), HBITMAP());
}

TEST(GdiBitmap, GetDIBitsDescribesAndConvertsRows) {
  Surface s(3, 2, 32);
  SetPixel(s.Dc, 0, 0, RGB(255, 255, 255));
  SetPixel(s.Dc, 2, 1, RGB(0, 0, 255));
  BITMAPINFO info{};
  // A bit count of 0 with no buffer asks for a description of the bitmap and copies no rows.
  info.bmiHeader.biBitCount = 0;
  ASSERT_NE(GetDIBits(s.Dc, s.Bitmap, 0, 2, nullptr, &info, DIB_RGB_COLORS), 0);
  EXPECT_EQ(info.bmiHeader.biWidth, 3);
  EXPECT_EQ(info.bmiHeader.biBitCount, 32);
  // Read as a bottom-up 24-bit image: row 0 of the buffer is the bottom row.
  BITMAPINFO req{};
  req.bmiHeader.biWidth = 3;
  req.bmiHeader.biHeight = 2;
  req.bmiHeader.biBitCount = 24;
  uint8_t out[24];
  // A fill value that is not zero shows that the padding bytes are written as well.
  std::memset(out, 0xEE, sizeof(out));
  ASSERT_EQ(GetDIBits(s.Dc, s.Bitmap, 0, 2, out, &req, DIB_RGB_COLORS), 2);
  EXPECT_EQ(out[6], 255);  // bottom row, x = 2: blue byte
  EXPECT_EQ(out[8], 0);
  EXPECT_EQ(out[9], 0);     // rows are 9 bytes of pixels padded to 12
  EXPECT_EQ(out[12], 255);  // top row, x = 0
  // Into a 1-bit request: white maps to index 1 of the black-and-white table.
  BITMAPINFO mono{};
  mono.bmiHeader.biWidth = 3;
  // Negative height again, so the first byte belongs to the top row, whose leftmost pixel is the
  // highest bit: 0x80.
  mono.bmiHeader.biHeight = -2;
  mono.bmiHeader.biBitCount = 1;
  uint8_t monoBits[8] = {};
  ASSERT_EQ(GetDIBits(s.Dc, s.Bitmap, 0, 2, monoBits, &mono, DIB_RGB_COLORS), 2);
  EXPECT_EQ(monoBits[0], 0x80);
  // The call fills in the colour table of the caller's header.
  EXPECT_EQ(mono.bmiColors[1], (RGBQUAD{255, 255, 255, 0}));
}

TEST(GdiBitmap, SetDIBitsAndCreateDIBitmapDecodeRows) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 2;
  info.bmiHeader.biBitCount = 8;
  info.bmiHeader.biClrUsed = 2;
  info.bmiColors[0] = RGBQUAD{0, 0, 0, 0};
  info.bmiColors[1] = RGBQUAD{0, 255, 0, 0};  // green
  // Run-length 8: bottom row "1 1 0 0", end of line, top row absolute "0 1 1 0", end.
  const uint8_t rle[] = {2, 1, 2, 0, 0, 0, 0, 4, 0, 1, 1, 0, 0, 1};
  info.bmiHeader.biCompression = BI_RLE8;
  info.bmiHeader.biSizeImage = sizeof(rle);
  const HDC screen = GetScreenDC();
  const HBITMAP bmp = CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, rle, &info, DIB_RGB_COLORS);
  ASSERT_TRUE(bmp);
  const HDC dc = CreateCompatibleDC(screen);
  const HGDIOBJ old = SelectObject(dc, bmp);
  std::string picture;
  // Reads the top row first, so the picture begins with the row that was decoded last.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) picture += GetPixel(dc, x, y) == RGB(0, 255, 0) ? '#' : '.';
  EXPECT_EQ(picture, ".##.##..");
  // Truncated run-length data is refused.
  info.bmiHeader.biSizeImage = 9;
  EXPECT_FALSE(CreateDIBitmap(screen, &info.bmiHeader, CBM_INIT, rle, &info, DIB_RGB_COLORS));
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(bmp);
}

TEST(GdiBitmap, RunLengthClaimsBeyondTheCapFailCleanly) {
  // A few bytes claiming 16,384 x 16,384 pixels asked for the whole bitmap (1.5 GB) before
  // decoding and let the allocation failure escape.
  const uint8_t rle[] = {2, 1, 0, 0, 0, 1};
  BITMAPINFO info{};
  info.bmiHeader.biBitCount = 8;
  info.bmiHeader.biCompression = BI_RLE8;
  info.bmiHeader.biSizeImage = sizeof(rle);
  struct Case {
    int32_t width, height;
    bool made;
  };
  // The third case is one row more than 8192 x 8192, and the last shows that an ordinary size
  // still works with the same data.
  for (const Case& c : {Case{16384, 16384, false}, Case{65536, 2048, false},
                        Case{8192, 8193, false}, Case{300, 200, true}}) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    info.bmiHeader.biWidth = c.width;
    info.bmiHeader.biHeight = c.height;
    // Runs in a child process, so a crash or an escaped exception shows up as a failed result here
    // and does not end the whole test run. The exit code tells a refusal (0) from a bitmap made
    // (1).
    const test::TChildResult r = test::RunInChild(
        [&] {
          const HBITMAP bmp = CreateDIBitmap(GetScreenDC(), &info.bmiHeader, CBM_INIT, rle, &info,
                                             DIB_RGB_COLORS);
          if (!bmp) return 0;
          DeleteObject(bmp);
          return 1;
        },
        30, uint64_t{1} << 30);
    ASSERT_TRUE(r.Exited) << r.Describe();
    EXPECT_EQ(r.Code, c.made ? 1 : 0);
  }
}

TEST(GdiBitmap, CompatibleBitmapsFollowTheSelectedFormat) {
  auto bits = [](HBITMAP b) {
    BITMAP info;
    GetObject(b, sizeof(info), &info);
    return info.bmBitsPixel;
  };
  Surface s(2, 2, 8);
  // The surface holds an 8-bit DIB, so the compatible bitmap takes that depth and is itself a DIB
  // section, as the size reported by GetObject shows.
  const HBITMAP fromDib = CreateCompatibleBitmap(s.Dc, 3, 3);
  const HBITMAP fromScreen = CreateCompatibleBitmap(GetScreenDC(), 3, 3);
  EXPECT_EQ(bits(fromDib), 8);
  EXPECT_EQ(GetObject(fromDib, sizeof(DIBSECTION), nullptr), static_cast<int>(sizeof(DIBSECTION)));
  EXPECT_EQ(bits(fromScreen), 32);
  // An empty size gives the stock bitmap, which is shared and so is not deleted below.
  EXPECT_EQ(CreateCompatibleBitmap(GetScreenDC(), 0, 5), HBITMAP(GetStockObject(STOCK_BITMAP)));
  DeleteObject(fromDib);
  DeleteObject(fromScreen);
}

TEST(GdiBitmap, ColourTableOfTheSelectedDib) {
  Surface s(1, 1, 4, true, {RGBQUAD{1, 2, 3, 0}, RGBQUAD{4, 5, 6, 0}});
  RGBQUAD table[16];
  EXPECT_EQ(GetDIBColorTable(s.Dc, 0, 16, table), 2u);  // the entries the DIB was given
  EXPECT_EQ(table[1], (RGBQUAD{4, 5, 6, 0}));
  const RGBQUAD red{0, 0, 255, 0};
  // Replaces entry 1 alone. The pixel written next is looked up in the new table.
  EXPECT_EQ(SetDIBColorTable(s.Dc, 1, 1, &red), 1u);
  // At 4 bits the left pixel is the high half of the byte.
  s.Bits[0] = 0x10;  // pixel 0 = index 1
  EXPECT_EQ(s.At(0, 0), RGB(255, 0, 0));
}

}  // namespace
}  // namespace qv::gdi
