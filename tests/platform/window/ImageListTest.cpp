// Image lists: indexes, masks, background colours and the drawing styles, pixel by pixel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/GdiTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/ImageListHandles.h"

namespace qv::win::test {
namespace {

using gdi::COLORREF;
using gdi::RGB;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kGrey = RGB(128, 128, 128);

COLORREF PatternColor(char c) {
  switch (c) {
    case 'r': return kRed;
    case 'b': return kBlue;
    case 'g': return kGreen;
    default: return RGB(0, 0, 0);
  }
}

// A device bitmap of rows of 'r', 'b', 'g' (anything else black).
gdi::HBITMAP ColorBitmap(const std::vector<std::string>& rows) {
  // The first row sets the width, so there must be at least one row and all must be equally long:
  // the pixels are packed without padding.
  const auto height = static_cast<int32_t>(rows.size());
  const auto width = static_cast<int32_t>(rows[0].size());
  std::vector<uint32_t> bits;
  for (const std::string& row : rows)
    for (char c : row) {
      const COLORREF color = PatternColor(c);
      // COLORREF keeps red in the low byte, a 32-bit bitmap pixel keeps blue there, so the two
      // swap: kRed 0x0000FF becomes 0xFF0000.
      bits.push_back(((color & 0xFF) << 16) | (color & 0xFF00) | ((color >> 16) & 0xFF));
    }
  return gdi::CreateBitmap(width, height, 1, 32, bits.data());
}

// A 1-bit mask: '#' transparent (1), anything else opaque.
gdi::HBITMAP MaskBitmap(const std::vector<std::string>& rows) {
  const auto height = static_cast<int32_t>(rows.size());
  const auto width = static_cast<int32_t>(rows[0].size());
  // CreateBitmap expects each row padded to a 16-bit boundary: a width of 3 gives 2 bytes, a width
  // of 17 gives 4.
  const int32_t stride = ((width + 15) / 16) * 2;
  std::vector<uint8_t> bits(static_cast<size_t>(stride) * height, 0);
  // The leftmost pixel is the highest bit of its byte, so "..#" sets 0x80 >> 2 = 0x20.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x)
      if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
        bits[static_cast<size_t>(y) * stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
  return gdi::CreateBitmap(width, height, 1, 1, bits.data());
}

// The surface's pixels as letters: r, b, g, '.' for grey (the untouched fill), W white,
// K black, '?' anything else.
std::string Letters(const gdi::gdi_test::Surface& s) {
  std::string out;
  for (int32_t y = 0; y < s.Height; ++y) {
    // The bar goes between rows only, so a 3 x 2 surface reads like "r..|...".
    if (y) out += '|';
    for (int32_t x = 0; x < s.Width; ++x) {
      const COLORREF c = s.At(x, y);
      out += c == kRed ? 'r' : c == kBlue ? 'b' : c == kGreen ? 'g' : c == kGrey ? '.'
           : c == RGB(255, 255, 255) ? 'W' : c == 0 ? 'K' : '?';
    }
  }
  return out;
}

// Owns the list and the bitmaps of a test. Bitmaps passed through Keep and the list in list_ are
// released in TearDown, which then compares the number of living lists with the count taken when
// the fixture was built, so a test that leaks a list fails.
class ImageListTest : public ::testing::Test {
 protected:
  void TearDown() override {
    // Adding a bitmap to a list does not hand over its ownership, so the fixture still deletes
    // each one it kept.
    for (gdi::HBITMAP b : bitmaps_) gdi::DeleteObject(b);
    if (list_) ImageList_Destroy(list_);
    EXPECT_EQ(ImageListsAlive(), alive_);
  }
  gdi::HBITMAP Keep(gdi::HBITMAP b) {
    bitmaps_.push_back(b);
    return b;
  }
  // A 3 x 2 list holding one image: red with a transparent top-right pixel, blue below.
  void OneMaskedImage(uint32_t flags = ILC_COLORDDB | ILC_MASK) {
    list_ = ImageList_Create(3, 2, flags, 4, 4);
    ASSERT_TRUE(list_);
    ASSERT_EQ(ImageList_Add(list_, Keep(ColorBitmap({"rrr", "bbb"})), Keep(MaskBitmap({"..#", "..."}))), 0);
  }
  // The image lands at (1, 1) on a 5 x 3 grey surface, which leaves the top row and the outer
  // columns as a border that shows any drawing outside the image. Width and height of 0 mean the
  // full image size.
  std::string DrawOn(uint32_t style, COLORREF background = CLR_DEFAULT) {
    gdi::gdi_test::Surface s(5, 3);
    s.Fill(kGrey);
    EXPECT_TRUE(ImageList_DrawEx(list_, 0, s.Dc, 1, 1, 0, 0, background, CLR_NONE, style));
    return Letters(s);
  }

  HIMAGELIST list_ = 0;
  std::vector<gdi::HBITMAP> bitmaps_;
  int32_t alive_ = ImageListsAlive();
};

TEST_F(ImageListTest, DrawingStylesFollowTheMaskAndTheBackground) {
  OneMaskedImage();
  EXPECT_EQ(ImageList_GetBkColor(list_), CLR_NONE);
  // A list background of CLR_NONE draws through the mask.
  EXPECT_EQ(DrawOn(ILD_NORMAL), ".....|.rr..|.bbb.");
  // A colour given with the call fills the masked pixel, while ILD_TRANSPARENT on the next line
  // leaves that pixel untouched despite the colour.
  EXPECT_EQ(DrawOn(ILD_NORMAL, kGreen), ".....|.rrg.|.bbb.");
  EXPECT_EQ(DrawOn(ILD_TRANSPARENT, kGreen), ".....|.rr..|.bbb.");
  // ILD_MASK paints the mask itself: white where the image is transparent, black where it is
  // opaque.
  EXPECT_EQ(DrawOn(ILD_MASK), ".....|.KKW.|.KKK.");
  EXPECT_EQ(ImageList_SetBkColor(list_, kGreen), CLR_NONE);
  // CLR_DEFAULT, the default argument of DrawOn, now picks up the list's green, and an explicit
  // CLR_NONE overrides it again.
  EXPECT_EQ(DrawOn(ILD_NORMAL), ".....|.rrg.|.bbb.");
  EXPECT_EQ(DrawOn(ILD_NORMAL, CLR_NONE), ".....|.rr..|.bbb.");
  // Part of the image only.
  gdi::gdi_test::Surface s(3, 2);
  s.Fill(kGrey);
  // A width and height of 1 limit the drawing to the top-left pixel.
  EXPECT_TRUE(ImageList_DrawEx(list_, 0, s.Dc, 0, 0, 1, 1, CLR_NONE, CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(Letters(s), "r..|...");
}

TEST_F(ImageListTest, AListWithoutMasksDrawsOpaque) {
  OneMaskedImage(ILC_COLORDDB);
  // The helper still passes a mask, but a list made without ILC_MASK has no place for it, so the
  // top-right pixel stays red.
  EXPECT_EQ(DrawOn(ILD_TRANSPARENT), ".....|.rrr.|.bbb.");
  EXPECT_EQ(DrawOn(ILD_MASK), ".....|.KKK.|.KKK.");
}

TEST_F(ImageListTest, AddMaskedCutsAWideBitmapAndMasksTheColour) {
  list_ = ImageList_Create(2, 1, ILC_COLORDDB | ILC_MASK, 1, 1);
  // Four pixels at an image width of 2 make two images, "rg" and "br", and the call returns the
  // index of the first. Red becomes transparent, so they draw as ".g" and "b.".
  EXPECT_EQ(ImageList_AddMasked(list_, Keep(ColorBitmap({"rgbr"})), kRed), 0);
  EXPECT_EQ(ImageList_GetImageCount(list_), 2);
  gdi::gdi_test::Surface s(2, 1);
  s.Fill(kGrey);
  ImageList_Draw(list_, 0, s.Dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(Letters(s), ".g");
  s.Fill(kGrey);
  ImageList_Draw(list_, 1, s.Dc, 0, 0, ILD_NORMAL);
  EXPECT_EQ(Letters(s), "b.");
}

TEST_F(ImageListTest, IndexesShiftOnRemoveAndReplaceKeepsTheSlot) {
  list_ = ImageList_Create(1, 1, ILC_COLORDDB | ILC_MASK, 4, 4);
  // Without a mask bitmap the images are opaque, so each one draws as its own letter.
  for (const char* c : {"r", "g", "b"}) ImageList_Add(list_, Keep(ColorBitmap({c})), gdi::HBITMAP());
  auto colorAt = [&](int32_t index) {
    gdi::gdi_test::Surface s(1, 1);
    s.Fill(kGrey);
    ImageList_Draw(list_, index, s.Dc, 0, 0, ILD_NORMAL);
    return Letters(s);
  };
  EXPECT_TRUE(ImageList_Remove(list_, 0));
  // With "r" gone from index 0, "g" and "b" each move down by one.
  EXPECT_EQ(colorAt(0) + colorAt(1), "gb");
  EXPECT_TRUE(ImageList_Replace(list_, 1, Keep(ColorBitmap({"r"})), Keep(MaskBitmap({"."}))));
  EXPECT_EQ(colorAt(1), "r");
  EXPECT_TRUE(ImageList_RemoveAll(list_));
  EXPECT_EQ(ImageList_GetImageCount(list_), 0);
}

TEST_F(ImageListTest, NewIconSizeEmptiesTheList) {
  OneMaskedImage();
  EXPECT_TRUE(ImageList_SetIconSize(list_, 4, 4));
  EXPECT_EQ(ImageList_GetImageCount(list_), 0);
  int32_t cx = 0, cy = 0;
  EXPECT_TRUE(ImageList_GetIconSize(list_, &cx, &cy));
  // Checks both sizes at once: 4 * 10 + 4.
  EXPECT_EQ(cx * 10 + cy, 44);
}

TEST_F(ImageListTest, BadHandlesAndIndexesFailAndChangeNothing) {
  OneMaskedImage();
  gdi::gdi_test::Surface s(3, 3);
  s.Fill(kGrey);
  // This bitmap fits the 3 x 2 list, so the failures below come from the index or the handle and
  // not from the bitmap.
  const gdi::HBITMAP red = Keep(ColorBitmap({"rrr", "rrr"}));
  EXPECT_FALSE(ImageList_DrawEx(list_, 1, s.Dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
  EXPECT_FALSE(ImageList_DrawEx(list_, -1, s.Dc, 0, 0, 0, 0, CLR_NONE, CLR_NONE, ILD_NORMAL));
  EXPECT_EQ(Letters(s), "...|...|...");
  EXPECT_FALSE(ImageList_Remove(list_, 1));
  // In the Win32 API an index of -1 removes every image, so -2 stands for a bad negative index
  // here.
  EXPECT_FALSE(ImageList_Remove(list_, -2));
  EXPECT_FALSE(ImageList_Replace(list_, 1, red, gdi::HBITMAP()));
  EXPECT_FALSE(ImageList_SetIconSize(list_, 0, 4));
  EXPECT_EQ(ImageList_Add(list_, gdi::HBITMAP(), gdi::HBITMAP()), -1);
  EXPECT_EQ(ImageList_GetImageCount(list_), 1);
  EXPECT_FALSE(ImageList_Create(0, 16, ILC_MASK, 4, 4));

  // A destroyed list's handle stays dead, even after new lists are made.
  const HIMAGELIST gone = ImageList_Create(2, 2, ILC_MASK, 1, 1);
  ASSERT_TRUE(ImageList_Destroy(gone));
  // Made after the destroy, so a handle value that was simply reused would show up as equal to the
  // old one.
  const HIMAGELIST next = ImageList_Create(2, 2, ILC_MASK, 1, 1);
  EXPECT_NE(next, gone);
  EXPECT_EQ(ImageList_GetImageCount(gone), -1);
  EXPECT_EQ(ImageList_Add(gone, red, gdi::HBITMAP()), -1);
  EXPECT_FALSE(ImageList_Destroy(gone));
  // TearDown destroys only list_, so this list has to go here or the count of living lists would
  // not match.
  ImageList_Destroy(next);
}

}  // namespace
}  // namespace qv::win::test
