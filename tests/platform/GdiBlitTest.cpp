/*
 * Checks raster transfers between small in-memory surfaces by comparing the resulting pixels with
 * values worked out by hand or by a reference formula. A test paints its source and target, makes
 * a transfer and reads the target back, row by row from the top. The first tests cover ternary
 * operations, one-bit bitmaps, masks, overlap and sources outside their bitmap; the stretch tests
 * share a grey source painted by their fixture. Stretch mode, text colour and background colour
 * are state of a context, so they are set before the transfer that uses them.
 */
#include <gtest/gtest.h>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"

namespace qv::gdi {
namespace {

using gdi_test::Surface;

// The truth-table value of a ternary operation for one bit of pattern, source and destination.
uint32_t Reference(uint8_t rop, uint32_t p, uint32_t s, uint32_t d) {
  // The three input bits form an index into the operation byte, pattern weighing 4, source 2 and
  // destination 1. In 0xCC the bits 2, 3, 6 and 7 are set, exactly the indices where the source
  // bit is 1, so the result is the source.
  uint32_t r = 0;
  for (int b = 0; b < 24; ++b) {
    const int index = static_cast<int>(((p >> b) & 1) * 4 + ((s >> b) & 1) * 2 + ((d >> b) & 1));
    r |= static_cast<uint32_t>((rop >> index) & 1) << b;
  }
  return r;
}

// Runs all 256 operations over four columns. In column 0 each bit position spells its own index:
// bit 5 is 1 in 0xF0, 0 in 0xCC and 1 in 0xAA, giving 4 + 0 + 1 = 5, so bit 5 of the result is bit
// 5 of the operation.
TEST(GdiBlit, EveryTernaryOperationFollowsItsTruthTable) {
  // Pattern 0xF0, source 0xCC and destination 0xAA in every channel make the result the
  // operation's own index; the other columns mix values.
  const COLORREF patterns[] = {0xF0F0F0, 0x123456, 0xFFFFFF, 0x000000};
  const COLORREF sources[] = {0xCCCCCC, 0xA5C3E1, 0x0F0F0F, 0xFFFFFF};
  const COLORREF dests[] = {0xAAAAAA, 0x5A3C1E, 0xFFFFFF, 0x000000};
  Surface dst(4, 1), src(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(src.Dc, x, 0, sources[x]);
  for (int rop = 0; rop < 256; ++rop) {
    for (int x = 0; x < 4; ++x) {
      SetPixel(dst.Dc, x, 0, dests[x]);
      // One pixel at a time so that each has its own pattern colour.
      const HBRUSH brush = CreateSolidBrush(patterns[x]);
      const HGDIOBJ old = SelectObject(dst.Dc, brush);
      ASSERT_TRUE(BitBlt(dst.Dc, x, 0, 1, 1, src.Dc, x, 0, static_cast<uint32_t>(rop) << 16));
      SelectObject(dst.Dc, old);
      DeleteObject(brush);
      EXPECT_EQ(dst.At(x, 0),
                Reference(static_cast<uint8_t>(rop), patterns[x], sources[x], dests[x]))
          << "rop " << rop << " column " << x;
    }
    EXPECT_EQ(dst.At(0, 0), RGB(rop, rop, rop));
  }
}

TEST(GdiBlit, PatBltRefusesOperationsThatNeedASource) {
  Surface dst(2, 2);
  EXPECT_FALSE(PatBlt(dst.Dc, 0, 0, 2, 2, SRCCOPY));
  EXPECT_TRUE(PatBlt(dst.Dc, 0, 0, 2, 2, BLACKNESS));
  EXPECT_TRUE(PatBlt(dst.Dc, 1, 1, -1, -1, DSTINVERT));  // negative extents are normalised
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{0xFFFFFF, 0, 0, 0}));
}

TEST(GdiBlit, MonochromeSourceTakesTheTargetsTextAndBackgroundColours) {
  const uint8_t bits[] = {0xA0, 0, 0x50, 0};  // rows 1010 and 0101, word-aligned
  const HBITMAP mono = CreateBitmap(4, 2, 1, 1, bits);
  const HDC monoDc = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(monoDc, mono);
  Surface dst(4, 2);
  // The colours come from the target context: 0 bits take its text colour and 1 bits its
  // background colour. The leftmost pixel is the highest bit, so 0xA0 gives blue, red, blue, red.
  SetTextColor(dst.Dc, RGB(255, 0, 0));
  SetBkColor(dst.Dc, RGB(0, 0, 255));
  ASSERT_TRUE(BitBlt(dst.Dc, 0, 0, 4, 2, monoDc, 0, 0, SRCCOPY));
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{blue, red, blue, red, red, blue, red, blue}));
  SelectObject(monoDc, old);
  DeleteDC(monoDc);
  DeleteObject(mono);
}

TEST(GdiBlit, ColourIntoMonochromeMarksTheSourceBackgroundColour) {
  Surface src(3, 1);
  SetPixel(src.Dc, 0, 0, RGB(10, 20, 30));
  SetPixel(src.Dc, 1, 0, RGB(255, 255, 255));
  SetPixel(src.Dc, 2, 0, RGB(10, 20, 31));
  // Here the source context decides: a pixel equal to its background colour becomes 1, shown as
  // white, and others become 0. The third pixel is one step of blue away, so a near match does not
  // count.
  SetBkColor(src.Dc, RGB(10, 20, 30));
  const HDC monoDc = CreateCompatibleDC(HDC());
  const HBITMAP mono = CreateCompatibleBitmap(monoDc, 3, 1);  // a fresh memory context is 1-bit
  BITMAP info;
  ASSERT_EQ(GetObject(mono, sizeof(info), &info), static_cast<int>(sizeof(info)));
  EXPECT_EQ(info.bmBitsPixel, 1);
  const HGDIOBJ old = SelectObject(monoDc, mono);
  ASSERT_TRUE(BitBlt(monoDc, 0, 0, 3, 1, src.Dc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(GetPixel(monoDc, 1, 0), 0u);
  EXPECT_EQ(GetPixel(monoDc, 2, 0), 0u);
  SelectObject(monoDc, old);
  DeleteObject(mono);
  DeleteDC(monoDc);
}

TEST(GdiBlit, ColourIntoMonochromeComparesInTheSourcesOwnFormat) {
  // A background colour that a 16-bit or palette source cannot hold exactly still marks the
  // pixels painted with it.
  for (const uint16_t bitCount : {uint16_t{16}, uint16_t{8}, uint16_t{32}}) {
    SCOPED_TRACE(bitCount);
    BITMAPINFO bi{};
    bi.bmiHeader.biWidth = 2;
    bi.bmiHeader.biHeight = 1;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = bitCount;
    bi.bmiHeader.biClrUsed = bitCount == 8 ? 2 : 0;
    bi.bmiColors[0] = RGBQUAD{96, 96, 96, 0};
    bi.bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    void* bits = nullptr;
    const HBITMAP dib = CreateDIBSection(HDC(), &bi, DIB_RGB_COLORS, &bits, 0, 0);
    ASSERT_TRUE(dib);
    const HDC srcDc = CreateCompatibleDC(HDC());
    const HGDIOBJ oldSrc = SelectObject(srcDc, dib);
    // Five bits a channel cannot hold 100, and the palette's nearest entry is grey 96, so SetPixel
    // stores another value. The background must go through the same conversion, or the pixel
    // painted with it would not match. The 32-bit pass holds 100 exactly.
    const COLORREF background = RGB(100, 100, 100);
    SetPixel(srcDc, 0, 0, background);
    SetPixel(srcDc, 1, 0, RGB(255, 255, 255));
    SetBkColor(srcDc, background);
    const HDC monoDc = CreateCompatibleDC(HDC());
    const HBITMAP mono = CreateCompatibleBitmap(monoDc, 2, 1);
    const HGDIOBJ oldMono = SelectObject(monoDc, mono);
    ASSERT_TRUE(BitBlt(monoDc, 0, 0, 2, 1, srcDc, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(monoDc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(monoDc, 1, 0), 0u);
    SelectObject(monoDc, oldMono);
    SelectObject(srcDc, oldSrc);
    DeleteObject(mono);
    DeleteObject(dib);
    DeleteDC(monoDc);
    DeleteDC(srcDc);
  }
}

TEST(GdiBlit, MaskBltKeepsTheDestinationWhereTheMaskIsSet) {
  Surface dst(4, 1), src(4, 1);
  dst.Fill(RGB(1, 1, 1));
  src.Fill(RGB(9, 9, 9));
  const uint8_t bits[] = {0x60, 0};  // 0110
  const HBITMAP mask = CreateBitmap(4, 1, 1, 1, bits);
  // The top byte 0xCC applies where the mask bit is 0 and the next byte 0xAA where it is 1. 0xCC
  // copies the source and 0xAA keeps the destination, so mask 0110 gives copied, kept, kept,
  // copied.
  ASSERT_TRUE(MaskBlt(dst.Dc, 0, 0, 4, 1, src.Dc, 0, 0, mask, 0, 0, 0xCCAA0029));
  const COLORREF a = RGB(1, 1, 1), b = RGB(9, 9, 9);
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{b, a, a, b}));
  // The mask must cover the area.
  EXPECT_FALSE(MaskBlt(dst.Dc, 0, 0, 4, 1, src.Dc, 0, 0, mask, 1, 0, 0xCCAA0029));
  DeleteObject(mask);
}

TEST(GdiBlit, TransparentMaskPathOfAndThenXor) {
  // The stretch path of a transparent copy: mask AND, then the erased source XOR.
  Surface dst(2, 1), src(2, 1), mask(2, 1);
  dst.Fill(RGB(50, 60, 70));
  SetPixel(src.Dc, 0, 0, RGB(0, 0, 0));  // transparent pixel erased to black
  SetPixel(src.Dc, 1, 0, RGB(200, 100, 0));
  SetPixel(mask.Dc, 0, 0, RGB(255, 255, 255));
  SetPixel(mask.Dc, 1, 0, RGB(0, 0, 0));
  // AND with white keeps pixel 0 and AND with black clears pixel 1. The XOR must come second: it
  // leaves pixel 0 alone, its source being black, and writes (200, 100, 0) into the cleared pixel.
  ASSERT_TRUE(BitBlt(dst.Dc, 0, 0, 2, 1, mask.Dc, 0, 0, SRCAND));
  ASSERT_TRUE(BitBlt(dst.Dc, 0, 0, 2, 1, src.Dc, 0, 0, SRCINVERT));
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{RGB(50, 60, 70), RGB(200, 100, 0)}));
}

TEST(GdiBlit, OverlappingCopyWithinOneBitmap) {
  Surface s(4, 1);
  for (int x = 0; x < 4; ++x) SetPixel(s.Dc, x, 0, RGB(x, 0, 0));
  // Columns 0 to 2 land on columns 1 to 3 of the same bitmap. Copying pixel by pixel from the left
  // would spread column 0 over the row; the expected 0, 0, 1, 2 needs the source as it was before
  // the call.
  ASSERT_TRUE(BitBlt(s.Dc, 1, 0, 3, 1, s.Dc, 0, 0, SRCCOPY));
  EXPECT_EQ(s.Pixels(),
            (std::vector<COLORREF>{RGB(0, 0, 0), RGB(0, 0, 0), RGB(1, 0, 0), RGB(2, 0, 0)}));
}

TEST(GdiBlit, SourceOutsideItsBitmapLeavesTheTargetAlone) {
  Surface dst(3, 1), src(2, 1);
  dst.Fill(RGB(7, 7, 7));
  src.Fill(RGB(1, 2, 3));
  // Target column 0 would read source column -1, so it keeps its colour, while columns 1 and 2
  // read source columns 0 and 1. The call still counts as a success.
  ASSERT_TRUE(BitBlt(dst.Dc, 0, 0, 3, 1, src.Dc, -1, 0, SRCCOPY));
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{RGB(7, 7, 7), RGB(1, 2, 3), RGB(1, 2, 3)}));
}

class GdiStretch : public ::testing::Test {
 protected:
  // A 4x2 source: a row of grey levels 0, 40, 80, 120 over a row of 200, 160, 120, 80.
  void SetUp() override {
    const int levels[2][4] = {{0, 40, 80, 120}, {200, 160, 120, 80}};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t v = static_cast<uint8_t>(levels[y][x]);
        SetPixel(src_.Dc, x, y, RGB(v, v, v));
      }
  }
  static COLORREF Grey(int v) { return RGB(v, v, v); }
  Surface src_{4, 2};
};

// Halving both axes averages blocks of four: 0, 40, 200 and 160 give 400 / 4 = 100, and so do 80,
// 120, 120 and 80. With three targets over four sources, the first is (3 * 0 + 40) / 4 = 10 and
// the last (80 + 3 * 120) / 4 = 110.
TEST_F(GdiStretch, HalftoneShrinksByAreaAverage) {
  Surface dst(2, 1);
  SetStretchBltMode(dst.Dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 2, 1, src_.Dc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{Grey(100), Grey(100)}));
  // Three target pixels over four source pixels: weights 3:1, 2:2, 1:3 (in quarters).
  Surface third(3, 1);
  SetStretchBltMode(third.Dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(third.Dc, 0, 0, 3, 1, src_.Dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(third.Pixels(), (std::vector<COLORREF>{Grey(10), Grey(60), Grey(110)}));
}

TEST_F(GdiStretch, HalftoneGrowsWithBlendedSeams) {
  Surface dst(3, 1);
  SetStretchBltMode(dst.Dc, HALFTONE);
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 3, 1, src_.Dc, 0, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{Grey(0), Grey(20), Grey(40)}));
}

TEST_F(GdiStretch, ColorOnColorPicksAndRepeatsPixels) {
  Surface small(2, 1);
  SetStretchBltMode(small.Dc, COLORONCOLOR);
  // The picks match sampling at target pixel centres: 0.5 scales to position 1.0 in the four-pixel
  // row, which is column 1 with grey 40, and 1.5 scales to 3.0, grey 120.
  ASSERT_TRUE(StretchBlt(small.Dc, 0, 0, 2, 1, src_.Dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(small.Pixels(), (std::vector<COLORREF>{Grey(40), Grey(120)}));
  Surface big(8, 2);
  SetStretchBltMode(big.Dc, COLORONCOLOR);
  ASSERT_TRUE(StretchBlt(big.Dc, 0, 0, 8, 2, src_.Dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(big.Pixels(),
            (std::vector<COLORREF>{Grey(0), Grey(0), Grey(40), Grey(40), Grey(80), Grey(80),
                                   Grey(120), Grey(120), Grey(0), Grey(0), Grey(40), Grey(40),
                                   Grey(80), Grey(80), Grey(120), Grey(120)}));
}

TEST_F(GdiStretch, AndAndOrModesMergeShrunkPixels) {
  Surface dst(1, 1);
  SetStretchBltMode(dst.Dc, BLACKONWHITE);
  // The two source pixels are columns 1 and 2, 40 and 80. They share no set bit, so AND gives 0
  // and OR gives 120.
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 1, 1, src_.Dc, 1, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), Grey(40 & 80));
  SetStretchBltMode(dst.Dc, WHITEONBLACK);
  ASSERT_TRUE(StretchBlt(dst.Dc, 0, 0, 1, 1, src_.Dc, 1, 0, 2, 1, SRCCOPY));
  EXPECT_EQ(dst.At(0, 0), Grey(40 | 80));
}

TEST_F(GdiStretch, OppositeSignsMirror) {
  Surface dst(4, 1);
  // With width -4 from column 3 the picture runs leftwards over columns 3, 2, 1 and 0, so the
  // starting column belongs to the area. PatBlt counts differently: from (1, 1) with extents of -1
  // it reaches (0, 0) and not (1, 1).
  ASSERT_TRUE(StretchBlt(dst.Dc, 3, 0, -4, 1, src_.Dc, 0, 0, 4, 1, SRCCOPY));
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{Grey(120), Grey(80), Grey(40), Grey(0)}));
}

TEST(GdiBlit, StretchDIBitsReadsBottomUpRowsWithTheirColourTable) {
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 2;
  info.bmiHeader.biHeight = 2;  // bottom-up
  info.bmiHeader.biBitCount = 1;
  info.bmiColors[0] = RGBQUAD{0, 0, 255, 0};               // red
  info.bmiColors[1] = RGBQUAD{255, 0, 0, 0};               // blue
  const uint8_t bits[8] = {0x40, 0, 0, 0, 0x80, 0, 0, 0};  // bottom row 01, top row 10
  Surface dst(2, 2);
  ASSERT_EQ(StretchDIBits(dst.Dc, 0, 0, 2, 2, 0, 0, 2, 2, bits, &info, DIB_RGB_COLORS, SRCCOPY), 2);
  const COLORREF red = RGB(255, 0, 0), blue = RGB(0, 0, 255);
  EXPECT_EQ(dst.Pixels(), (std::vector<COLORREF>{blue, red, red, blue}));
}

}  // namespace
}  // namespace qv::gdi
