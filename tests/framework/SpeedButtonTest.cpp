// Speed buttons: the layout arithmetic, grouping, pressing and tracking, the arrow glyph, the
// shared glyph lists and the classic look (golden). The fake font makes every character
// 6 pixels wide and lines 12 high.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "foundation/Bitmap.h"
#include "framework/SpeedButtons.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test::speed_button_test {

using ::qv::TSpeedButton;

// Both colours are 0xBBGGRR, so the first is pure red and the second pure green.
constexpr TColorRef kSbRed = 0x0000FF, kSbKey = 0x00FF00;

// An 8 x 8 red square on the key colour (the bottom-left pixel, so transparent).
void SquareGlyph(TBitmap& glyph) {
  // The second fill covers only x and y from 2 to 5, a 4 x 4 block, so a border two pixels wide
  // keeps the key colour, including (0, 7) at the bottom left.
  glyph.ApplyPixelFormat(pf24bit);
  glyph.ApplySize(8, 8);
  glyph.Canvas().Brush().ApplyColor(kSbKey);
  glyph.Canvas().FillRectangle({0, 0, 8, 8});
  glyph.Canvas().Brush().ApplyColor(kSbRed);
  glyph.Canvas().FillRectangle({2, 2, 6, 6});
  // Comes after the last drawing step, so whoever listens to the bitmap hears of the finished
  // picture. The sharing test expects a button to have let go of its glyph list by the time this
  // function returns.
  glyph.Changed();
}

// Packs x into the low word and y into the high word, as mouse messages carry them. The 16-bit
// casts keep a negative x out of y's half: (-3, 5) becomes 0x0005FFFD.
LPARAM Point(int32_t x, int32_t y) {
  return static_cast<LPARAM>(static_cast<uint16_t>(x) | (static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16));
}

class SpeedButtons : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form({100, 100, 400, 300});
    Drain();
  }
  void TearDown() override {
    // Canvas device contexts are given back before the base fixture takes its own things down.
    TControlCanvas::ReleaseAllCanvasDCs();
    AppFixture::TearDown();
  }
  // The button has no owner and belongs to its parent, the form by default; a test may also delete
  // it itself.
  TSpeedButton* Button(TRect bounds, TWinControl* parent = nullptr) {
    auto* button = new TSpeedButton(nullptr);
    button->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    button->SetParent(parent ? parent : form_);
    return button;
  }
  // Perform hands the message straight to the button, so the coordinates are relative to the
  // button's own corner and not to the form's.
  void Press(TSpeedButton* b, int32_t x, int32_t y) { b->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, Point(x, y)); }
  void Move(TSpeedButton* b, int32_t x, int32_t y) { b->Perform(win::WM_MOUSEMOVE, win::MK_LBUTTON, Point(x, y)); }
  void Release(TSpeedButton* b, int32_t x, int32_t y) { b->Perform(win::WM_LBUTTONUP, 0, Point(x, y)); }
  win::TWindowImage Paint() {
    // RDW_UPDATENOW makes the windows paint before the call returns, so the capture never shows a
    // stale picture. Tests also rely on this to have glyph images built.
    win::RedrawWindow(form_->Handle(), nullptr, gdi::HRGN(),
                      win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN | win::RDW_UPDATENOW);
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(form_->Handle(), true, image));
    return image;
  }

  win::test::TFakeTextScope text_;
  TTestForm* form_ = nullptr;
};

TEST_F(SpeedButtons, LayoutHalvesTowardZeroAroundTheFourSides) {
  struct TCase {
    bool Glyph;
    TButtonLayout Layout;
    // -1 centres glyph, spacing and caption as one block; other values are the distance from the
    // side the glyph is on. For blGlyphRight in 60 pixels the block is 8 + 4 + 12 = 24 wide, so
    // the margin is (60 - 24 + 1) / 2 = 18 and the glyph starts at 60 - 18 - 8 = 34.
    int32_t Margin;
    TRect Client;
    // Added to glyph and caption on top of the client corner: with client left 3 and offset 1, a
    // glyph at 0 lands at 4 and the text at 12 moves to 16.
    TPoint Offset;
    TPoint GlyphAt;
    int32_t TextLeft, TextTop;
  };
  // Caption "Ab": 12 x 12; glyph 8 x 8; spacing 4.
  const TCase cases[] = {
      {false, blGlyphLeft, -1, {0, 0, 60, 22}, {0, 0}, {24, 11}, 24, 5},    // caption centred
      {false, blGlyphLeft, -1, {0, 0, 10, 22}, {0, 0}, {0, 11}, 0, 5},      // (10-12+1)/2 = 0
      {true, blGlyphLeft, 0, {0, 0, 60, 22}, {0, 0}, {0, 7}, 12, 5},        // touches the left
      {true, blGlyphLeft, 0, {3, 2, 63, 24}, {1, 1}, {4, 10}, 16, 8},       // moved by both
      {true, blGlyphRight, -1, {0, 0, 60, 22}, {0, 0}, {34, 7}, 18, 5},
      {true, blGlyphRight, 2, {0, 0, 60, 22}, {0, 0}, {50, 7}, 34, 5},
      {true, blGlyphTop, -1, {0, 0, 60, 40}, {0, 0}, {26, 8}, 24, 20},
      {true, blGlyphBottom, 0, {0, 0, 60, 40}, {0, 0}, {26, 32}, 24, 16},
  };
  TBitmap surface;
  surface.ApplySize(80, 50);
  for (const TCase& c : cases) {
    TButtonGlyph glyph;
    // Without a picture the glyph counts as 0 x 0 and the spacing is dropped too: the caption
    // starts at (60 - 12 + 1) / 2 = 24.
    if (c.Glyph) SquareGlyph(glyph.Glyph());
    TPoint at;
    TRect text;
    glyph.CalcButtonLayout(surface.Canvas(), c.Client, c.Offset, "Ab", c.Layout, c.Margin, 4, at, text);
    EXPECT_EQ(at, c.GlyphAt) << int(c.Layout) << " margin " << c.Margin;
    EXPECT_EQ(text, (TRect{c.TextLeft, c.TextTop, c.TextLeft + 12, c.TextTop + 12}))
        << int(c.Layout) << " margin " << c.Margin;
  }
}

TEST_F(SpeedButtons, GoingDownReleasesGroupedSiblingsOfTheSameParentOnly) {
  auto* other = new TWinControl(nullptr);
  other->SetBounds(200, 0, 80, 40);
  other->SetParent(form_);
  TSpeedButton* a = Button({0, 0, 23, 22});
  TSpeedButton* b = Button({30, 0, 53, 22});
  TSpeedButton* loose = Button({60, 0, 83, 22});
  loose->Ungrouped = true;
  TSpeedButton* elsewhere = Button({0, 0, 23, 22}, other);
  // The loose button goes down after the first one and must not release it, which the next check
  // confirms.
  for (TSpeedButton* s : {a, loose, elsewhere}) s->SetDown(true);
  EXPECT_EQ(a->State(), bsExclusive);
  b->SetDown(true);
  EXPECT_FALSE(a->Down());
  EXPECT_EQ(a->State(), bsUp);
  EXPECT_TRUE(loose->Down());
  EXPECT_TRUE(elsewhere->Down());
  // An ungrouped button going down releases nobody.
  loose->SetDown(false);
  // It was let up first because it was already down; only a real change from up to down puts the
  // rule to the test.
  loose->SetDown(true);
  EXPECT_TRUE(b->Down());
}

TEST_F(SpeedButtons, PressingTracksThePointerAndClicksOnlyInside) {
  // The button is 40 x 20, so x = 50 and y = 30 are outside while y = 20 is just on the edge.
  TSpeedButton* b = Button({10, 10, 50, 30});
  int clicks = 0;
  b->OnClick = [&](TControl*) { ++clicks; };
  Press(b, 5, 5);
  EXPECT_EQ(b->State(), bsDown);
  Move(b, 50, 5);
  EXPECT_EQ(b->State(), bsUp);
  Move(b, 5, 20);  // the bottom edge still counts as inside
  EXPECT_EQ(b->State(), bsDown);
  Move(b, 5, 30);
  Release(b, 5, 30);
  EXPECT_EQ(clicks, 0);
  EXPECT_FALSE(b->Down());
  EXPECT_EQ(b->State(), bsUp);

  // A release outside without a move in between drops the pressed look too.
  Press(b, 5, 5);
  Release(b, -3, 5);
  EXPECT_EQ(b->State(), bsUp);
  EXPECT_EQ(clicks, 0);

  Press(b, 5, 5);
  Release(b, 5, 5);
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(b->Down());

  // The second round presses a button that is already down: it must click again yet stay down, not
  // toggle up. Two more clicks bring the total to 3.
  b->StaysDown = true;
  for (int i = 0; i < 2; ++i) {
    Press(b, 5, 5);
    Release(b, 5, 5);
    EXPECT_TRUE(b->Down());
    EXPECT_EQ(b->State(), bsExclusive);
  }
  EXPECT_EQ(clicks, 3);

  // A disabled button must not even start tracking, or later moves would change its look.
  b->SetEnabled(false);
  Press(b, 5, 5);
  EXPECT_FALSE(b->Tracking());
}

TEST_F(SpeedButtons, TheArrowGlyphIsASevenPixelTriangleRightOfTheCaption) {
  TSpeedButton* b = Button({0, 0, 40, 22});
  b->MakeArrowGlyph();
  TBitmap& glyph = b->GetGlyph();
  ASSERT_EQ(glyph.WidthValue(), 7);
  ASSERT_EQ(glyph.HeightValue(), 7);
  const TColorRef text = gdi::GetSysColor(gdi::COLOR_BTNTEXT);
  std::string picture;
  for (int32_t y = 0; y < 7; ++y) {
    // The bar goes between rows, so the picture reads as seven rows of seven: three empty, then 7,
    // 5, 3 and 1 pixels wide.
    if (y) picture += '|';
    for (int32_t x = 0; x < 7; ++x) picture += (glyph.Canvas().PixelAt(x, y) & 0xFFFFFF) == text ? '#' : '.';
  }
  EXPECT_EQ(picture, ".......|.......|.......|#######|.#####.|..###..|...#...");
  EXPECT_EQ(b->Layout(), blGlyphRight);
}

TEST_F(SpeedButtons, GlyphImagesAreSharedPerSizeMadeOnPaintAndDroppedWithThePicture) {
  // The cache is shared by the whole program, so counts are compared with this starting value and
  // not with zero.
  const int32_t listsBefore = GlyphCache().Count();
  TSpeedButton* a = Button({0, 0, 23, 22});
  TSpeedButton* b = Button({30, 0, 53, 22});
  SquareGlyph(a->GetGlyph());
  SquareGlyph(b->GetGlyph());
  // -1 means that no image has been made for this state yet.
  EXPECT_EQ(a->ButtonGlyph().ImageIndex(bsUp), -1);
  Paint();
  TButtonGlyph& ga = a->ButtonGlyph();
  TButtonGlyph& gb = b->ButtonGlyph();
  ASSERT_NE(ga.GlyphList(), nullptr);
  EXPECT_EQ(ga.GlyphList(), gb.GlyphList());
  EXPECT_EQ(GlyphCache().Count(), listsBefore + 1);
  EXPECT_NE(ga.ImageIndex(bsUp), gb.ImageIndex(bsUp));
  EXPECT_EQ(ga.CreateButtonGlyph(bsDown), ga.ImageIndex(bsUp));  // down shows the up image
  EXPECT_EQ(ga.ImageIndex(bsDown), -1);

  // A new picture frees the slots; the next image reuses one.
  TGlyphList* list = ga.GlyphList();
  // The list outlives the first button's new picture because the second button still holds a slot
  // in it, so the pointer stays usable below.
  const int32_t slots = list->SlotCount();
  SquareGlyph(a->GetGlyph());
  EXPECT_EQ(ga.GlyphList(), nullptr);
  Paint();
  EXPECT_EQ(list->SlotCount(), slots);
  delete a;
  delete b;
  EXPECT_EQ(GlyphCache().Count(), listsBefore);  // no slot in use: the list left the cache
}

TEST_F(SpeedButtons, ASystemColourChangeRebuildsTheGlyphImages) {
  TSpeedButton* b = Button({0, 0, 23, 22});
  b->SetFlat(true);
  SquareGlyph(b->GetGlyph());
  // The last 2 in each coordinate steps over the key-coloured border to the square's first pixel,
  // giving (10, 9).
  b->SetEnabled(false);
  // The disabled glyph: the square's shape in the shadow colour at the glyph's place
  // ((23 - 2 - 8 + 1) / 2 = 7 across, 6 down inside the one-pixel flat border).
  const TPoint corner{1 + 7 + 2, 1 + 6 + 2};
  // Each call repaints, then swaps red and blue, since captured pixels are 0xRRGGBB and system
  // colours 0xBBGGRR. The first call also builds the image in the old colour, without which the
  // second would prove no rebuild.
  auto pixel = [&] {
    const win::TWindowImage image = Paint();
    const uint32_t p = image.At(corner.X, corner.Y);
    return ((p & 0xFF) << 16) | (p & 0xFF00) | ((p >> 16) & 0xFF);
  };
  EXPECT_EQ(pixel(), gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  const int index = gdi::COLOR_BTNSHADOW;
  const gdi::COLORREF purple = 0x800080;
  gdi::SetSysColors(1, &index, &purple);
  b->Perform(CM_SYSCOLORCHANGE);
  EXPECT_EQ(pixel(), purple);
  // System colours are global to the tests. The checks above are EXPECTs, so this line is reached
  // even when one fails.
  gdi::ResetSysColors();
}

TEST_F(SpeedButtons, TheShellsButtonFaceIsRaisedOrSunken) {
  TBitmap face;
  face.ApplyPixelFormat(pf24bit);
  face.ApplySize(10, 8);
  auto at = [&](int32_t x, int32_t y) { return face.Canvas().PixelAt(x, y) & 0xFFFFFF; };
  // The returned rectangle is one pixel in on each side, although the inner shadow at (8, 6), and
  // (1, 1) when sunken, still lies within it.
  EXPECT_EQ(DrawButtonFace(face.Canvas(), {0, 0, 10, 8}, false), (TRect{1, 1, 9, 7}));
  EXPECT_EQ(at(0, 0), gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(at(9, 7), gdi::GetSysColor(gdi::COLOR_3DDKSHADOW));
  EXPECT_EQ(at(8, 6), gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  EXPECT_EQ(at(4, 4), gdi::GetSysColor(gdi::COLOR_BTNFACE));
  EXPECT_EQ(DrawButtonFace(face.Canvas(), {0, 0, 10, 8}, true), (TRect{1, 1, 9, 7}));
  EXPECT_EQ(at(1, 1), gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  EXPECT_EQ(at(4, 4), gdi::GetSysColor(gdi::COLOR_BTNFACE));
}

TEST_F(SpeedButtons, PlainAndFlatButtonsInTheirFourStatesMatchTheGolden) {
  form_->SetColor(0xFFFFFF);
  for (int flat = 0; flat < 2; ++flat)
    for (int state = 0; state < 4; ++state) {
      const int32_t x = 4 + state * 44, y = 4 + flat * 28;
      TSpeedButton* b = Button({x, y, x + 40, y + 24});
      b->SetFlat(flat != 0);
      b->SetCaption("Go");
      SquareGlyph(b->GetGlyph());
      // Both rows share the form as parent, so a grouped button going down in the flat row would
      // release the one in the plain row.
      b->Ungrouped = true;
      if (state == 1) Press(b, 5, 5);  // held down
      if (state == 2) b->SetDown(true);
      if (state == 3) b->SetEnabled(false);
    }
  const win::TWindowImage image = Paint();
  win::TWindowImage part;
  // The crop holds all eight buttons: the last ends at x = 4 + 3 * 44 + 40 = 176 and y = 4 + 28 +
  // 24 = 56.
  part.Width = 184;
  part.Height = 60;
  for (int32_t y = 0; y < part.Height; ++y)
    for (int32_t x = 0; x < part.Width; ++x) part.Pixels.push_back(image.At(x, y));
  ExpectMatchesGolden(ImageFromPixels(part.Pixels.data(), part.Width, part.Width, part.Height),
                      "golden/speedbutton/states");
}

}  // namespace qv::test::speed_button_test
