// Window painting: backgrounds, page frames, the selection tint, the re-entry guard and the
// selection-change copy, in a headless window of 420 x 300 pixels over pages of 200 x 160.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "document/structure/Selection.h"

namespace qv::test {
namespace {

// ---- The tint ----

// A small surface of known pixels (the shared surface's size, only a corner used).
class TintTest : public ::testing::Test {
 protected:
  TintTest() { surface_.CreateSurface(); }
  uint32_t& At(int32_t x, int32_t y) { return surface_.Bits[static_cast<size_t>(y) * surface_.Width + x]; }
  TServiceBitmap surface_;
};

TEST_F(TintTest, ChannelsFollowTheLightOrDarkRule) {
  struct TCase {
    TColorRef Selection;  // COLORREF
    uint32_t Pixel;       // surface value
    uint32_t Expected;
  };
  const TCase cases[] = {
      // Light selection colour (R 0x99, G 0xC9, B 0xEF): white takes it exactly, black becomes
      // max(0, s - 170) per channel, grey 0x80 loses (255 - 128) x 2 div 3 = 84.
      {0xEFC999, 0xFFFFFF, 0x99C9EF},
      {0xEFC999, 0x000000, 0x0000 | (0xC9 - 170) << 8 | (0xEF - 170)},
      {0xEFC999, 0x808080, (0x99 - 84) << 16 | (0xC9 - 84) << 8 | (0xEF - 84)},
      // Dark selection colour (navy): white takes it, black becomes min(255, s + 255).
      {0x800000, 0xFFFFFF, 0x000080},
      {0x800000, 0x000000, 0xFFFFFF},
      {0x800000, 0x40C0FF, (255 - 0x40) << 16 | (255 - 0xC0) << 8 | 0x80},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.Selection << " " << c.Pixel);
    At(0, 0) = c.Pixel | 0xAB000000u;
    TintSelectionRect(surface_, {0, 0, 1, 1}, SelectionTint(c.Selection, false, 0, 0));
    EXPECT_EQ(At(0, 0) & 0xFFFFFF, c.Expected);
    EXPECT_EQ(At(0, 0) >> 24, 0xABu);  // the fourth byte is left alone
  }
  // (R + G + B) div 3 < 128 decides: 127 is dark, 128 light.
  EXPECT_TRUE(SelectionTint(0x7F7F7F, false, 0, 0).Dark);
  EXPECT_FALSE(SelectionTint(0x808080, false, 0, 0).Dark);
}

TEST_F(TintTest, RunsOfEqualPixelsAndTheSurfaceEdge) {
  // A run of equal pixels, a different one, the run again: each tinted on its own value.
  const uint32_t row[] = {0xFFFFFF, 0xFFFFFF, 0x000000, 0xFFFFFF};
  for (int x = 0; x < 4; ++x) At(x, 0) = row[x];
  TintSelectionRect(surface_, {0, 0, 4, 1}, SelectionTint(0xFFFFFF, false, 0, 0));
  EXPECT_EQ(At(0, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(At(1, 0) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(At(2, 0) & 0xFFFFFF, 0x555555u);  // 255 - 170
  EXPECT_EQ(At(3, 0) & 0xFFFFFF, 0xFFFFFFu);
  // A rectangle reaching past the surface is clipped to it.
  const int32_t w = surface_.Width;
  const int32_t h = surface_.Height;
  At(w - 1, h - 1) = 0;
  TintSelectionRect(surface_, {w - 1, h - 1, w + 50, h + 50}, SelectionTint(0xFFFFFF, false, 0, 0));
  TintSelectionRect(surface_, {-50, -50, -10, -10}, SelectionTint(0xFFFFFF, false, 0, 0));
  EXPECT_EQ(At(w - 1, h - 1) & 0xFFFFFF, 0x555555u);
}

TEST_F(TintTest, LockedRangesAreHatchedInALighterColourFixedToTheDocument) {
  const TTint tint = SelectionTint(0xF06040, true, 0, 0);
  // Each channel max(208, c + (255 - c) div 3).
  EXPECT_EQ(tint.Color, static_cast<TColorRef>(208 | 208 << 8 | (0xF0 + (255 - 0xF0) / 3) << 16));
  auto hatch = [&](int32_t scrollY) {
    for (int32_t y = 0; y < 6; ++y)
      for (int32_t x = 0; x < 6; ++x) At(x, y) = 0xFFFFFF;
    TintSelectionRect(surface_, {0, 0, 6, 6}, SelectionTint(0x806040, true, 0, scrollY));
    std::string s;
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < 6; ++x) s += (At(x, y) & 0xFFFFFF) == 0xFFFFFF ? '.' : '#';
      s += '\n';
    }
    return s;
  };
  const std::string top = hatch(0);
  EXPECT_EQ(top, "##....\n#....#\n....##\n...##.\n..##..\n.##...\n");
  // Scrolled down by one pixel, the hatching moves up with the document: row y now shows
  // what row y + 1 showed.
  const std::string scrolled = hatch(1);
  EXPECT_EQ(scrolled.substr(0, 5 * 7), top.substr(7, 5 * 7));
}

// ---- Painting the window ----

// The shell's painting calls, recorded; a nested paint can be started from inside a paint.
class TPaintShell : public TFakeShell {
 public:
  bool Painting() const override { return PaintingFlag; }
  void SetPainting(bool on) override { PaintingFlag = on; }
  bool RenderingPreview() const override { return Preview; }
  void ApplyDocColorScheme(TDoc& doc) override {
    ++Schemes;
    if (Nested && !PaintingNested) {
      PaintingNested = true;
      Nested->UpdateRegion = gdi::CreateRectRgn(10, 20, 30, 40);
      Paint(*Nested, gdi::HDC(), nullptr);
      NestedLeftRegion = static_cast<bool>(Nested->UpdateRegion);
    }
    (void)doc;
  }
  bool PaintingFlag = false;
  bool Preview = false;
  int32_t Schemes = 0;
  TDoc* Nested = nullptr;
  bool PaintingNested = false;
  bool NestedLeftRegion = true;
};

class WindowPaintTest : public WindowTest {
 protected:
  WindowPaintTest() { previousShell_ = SetDocShell(&shell_); }
  ~WindowPaintTest() override { SetDocShell(previousShell_); }

  uint32_t Palette(int entry) { return Rgb(ColorManager().ActivePalette().Color(entry)); }

  TPaintShell shell_;
  IDocShell* previousShell_ = nullptr;
};

TEST_F(WindowPaintTest, PageLayoutViewFramesEachPageOnTheInterpageSpace) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < 18; ++i) texts.push_back("para" + std::to_string(i));
  Build(texts);
  ASSERT_GE(LaidOutPages(*win_), 3);
  Paint(*win_, gdi::HDC(), nullptr);
  const TRect p0 = PageAt(*win_, 0)->PixelRect;
  const TRect p1 = PageAt(*win_, 1)->PixelRect;
  ASSERT_EQ(p0.Right - p0.Left, 200);
  // Inside the page: its background; one pixel around it: the border; beyond: interpage.
  EXPECT_EQ(window_.Pixel(p0.Left + 2, p0.Top + 2), Palette(cePageBackground));
  EXPECT_EQ(window_.Pixel(p0.Left - 1, p0.Top + 50), Palette(cePageBorder));
  EXPECT_EQ(window_.Pixel(p0.Right, p0.Top + 50), Palette(cePageBorder));
  EXPECT_EQ(window_.Pixel(p0.Left + 50, p0.Bottom), Palette(cePageBorder));
  EXPECT_EQ(window_.Pixel(p0.Left - 3, p0.Top + 50), Palette(ceInterpageSpace));
  EXPECT_EQ(window_.Pixel(p0.Left + 50, (p0.Bottom + p1.Top) / 2), Palette(ceInterpageSpace));
  EXPECT_EQ(window_.Pixel(2, 2), Palette(ceInterpageSpace));
  // One window context taken and given back; the paint leaves no region behind.
  EXPECT_EQ(window_.DcTaken, 1);
  EXPECT_EQ(window_.DcReleased, 1);
  EXPECT_FALSE(win_->UpdateRegion);
  EXPECT_EQ(win_->Highlight, nullptr);
  EXPECT_TRUE(win_->Flag(dfPainted));
  EXPECT_FALSE(shell_.PaintingFlag);
  ExpectMatchesGolden(window_.Image(), "layout/window-page-layout");
}

TEST_F(WindowPaintTest, DraftViewAndPreviewsAreAllPageBackgroundWithoutFrames) {
  Build({"one", "two", "three"});
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    win_->SetViewMode(kind == 0 ? vmDraft : vmPrintLayout);
    shell_.Preview = kind == 1;
    PaginateAll(*win_);
    ArrangePages(*win_);
    window_.Clear(0xFF00FF);
    Paint(*win_, gdi::HDC(), nullptr);
    int32_t other = 0;
    for (int32_t y = 0; y < kViewH; ++y)
      for (int32_t x = 0; x < kViewW; ++x) {
        const uint32_t v = window_.Pixel(x, y);
        if (v == Palette(cePageBorder) || v == Palette(ceInterpageSpace) || v == 0xFF00FF) ++other;
      }
    // Text pixels are neither colour; no border or interpage pixel anywhere.
    EXPECT_EQ(other, 0);
    EXPECT_EQ(window_.Pixel(kViewW - 1, kViewH - 1), Palette(cePageBackground));
    if (kind == 0) ExpectMatchesGolden(window_.Image(), "layout/window-draft");
  }
}

TEST_F(WindowPaintTest, SelectionOverTextIsTintedAndAWholeCellToo) {
  TDocBuilder b;
  b.Par("plain text here");
  b.Row(0, {1200, 2400}, {{"cell"}, {"other"}});
  b.Build(*win_);
  TPageSetup& s = win_->SectionAt(0)->PageSetup;
  s.PageWidth = 3000;
  s.PageHeight = 2400;
  s.MarginLeft = s.MarginRight = s.MarginTop = s.MarginBottom = 300;
  win_->UpdateSectionPixelMetrics();
  win_->UpdatePageMaxima();
  PaginateAll(*win_);
  ArrangePages(*win_);
  // " text " of the first paragraph, and then the whole first cell.
  SetSelection(*win_, 0, 5, 0, 11, 0);
  Paint(*win_, gdi::HDC(), nullptr);
  const TRect text = LineRect(0);
  TLine& first = *LineOf(*win_->Par(0), 0);
  const int32_t x5 = text.Left + win_->ApplyZoomPercent(first.CharX(5) - first.CharX(0));
  const uint32_t selection = Palette(ceSelection);
  // Selected paper (the blank) shows the selection colour exactly.
  EXPECT_EQ(window_.Pixel(x5 + 1, text.Top + 1), selection);
  EXPECT_EQ(window_.Pixel(text.Left - 2, text.Top + 1), Palette(cePageBackground));
  TRgbImage textImage = window_.Image();
  ExpectMatchesGolden(textImage, "layout/window-selection-text");
  SetSelection(*win_, 1, 0, 2, 0, 0);
  window_.Clear(0xFF00FF);
  Paint(*win_, gdi::HDC(), nullptr);
  const TRect cell = LineRect(1);
  // Past the cell's text, inside the cell.
  EXPECT_EQ(window_.Pixel(cell.Right + 5, cell.Top + 1), selection);
  ExpectMatchesGolden(window_.Image(), "layout/window-selection-cell");
}

TEST_F(WindowPaintTest, APaintInsideAPaintDrawsNothingAndItsAreaComesBackAfterwards) {
  Build({"one", "two"});
  THeadlessDocWindow other(100, 100);
  TDoc second(false);
  second.Window = &other;
  shell_.Nested = &second;
  Paint(*win_, gdi::HDC(), nullptr);
  EXPECT_FALSE(shell_.NestedLeftRegion);
  EXPECT_EQ(other.DcTaken, 0);
  EXPECT_EQ(other.Pixel(15, 25), 0xFF00FFu);  // untouched
  // Invalidated again once the outer paint had ended, with the nested request's area.
  ASSERT_EQ(other.Invalid.size(), 1u);
  EXPECT_EQ(other.Invalid[0], (TRect{10, 20, 30, 40}));
  // A paint while the dispatcher says another runs: the same.
  shell_.Nested = nullptr;
  shell_.PaintingFlag = true;
  win_->UpdateRegion = gdi::CreateRectRgn(0, 0, 50, 50);
  window_.Clear(0xFF00FF);
  Paint(*win_, gdi::HDC(), nullptr);
  EXPECT_FALSE(win_->UpdateRegion);
  EXPECT_EQ(window_.Pixel(5, 5), 0xFF00FFu);
  second.Window = nullptr;
}

TEST_F(WindowPaintTest, ASelectionChangeCopiesOnlyTheRepaintRegion) {
  Build({"first line", "second line", "third line", "fourth", "fifth", "sixth"});
  Paint(*win_, gdi::HDC(), nullptr);
  window_.Clear(0xFF00FF);
  SetSelection(*win_, 0, 0, 0, 5, 0);
  TCompoundFragment change;
  change.SetSingle(0, 0, 0, 5);
  Paint(*win_, gdi::HDC(), &change);
  EXPECT_FALSE(win_->RepaintRegion);
  // The lines near the change came through; the rest of the window was not copied.
  const TRect line = LineRect(0);
  EXPECT_EQ(window_.Pixel(line.Left + 1, line.Top + 1), Palette(ceSelection));
  EXPECT_EQ(window_.Pixel(2, 2), 0xFF00FFu);
  EXPECT_EQ(window_.Pixel(kViewW - 2, kViewH - 2), 0xFF00FFu);
}

TEST_F(WindowPaintTest, FramingDisplayModesWidenTheSelectionAndFrameIt) {
  Build({"framed words"});
  win_->SelectionDisplayMode = 3;
  SetSelection(*win_, 0, 0, 0, 6, 0);
  Paint(*win_, gdi::HDC(), nullptr);
  const TRect line = LineRect(0);
  // The selection reaches 2 pixels beyond the line; its outer 2 pixels are the frame brush.
  const uint32_t frame = Palette(13);
  EXPECT_EQ(window_.Pixel(line.Left - 2, line.Top + 3), frame);
  EXPECT_EQ(window_.Pixel(line.Left - 1, line.Top + 3), frame);
  EXPECT_EQ(window_.Pixel(line.Left + 2, line.Top - 2), frame);
  EXPECT_NE(window_.Pixel(line.Left - 3, line.Top + 3), frame);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

int32_t gHeaderFooterEnds = 0;

TEST_F(WindowPaintTest, ReformatAllEndsMouseModesAndHeaderFooterEditingAndPlacesTheCaret) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < 20; ++i) texts.push_back("para" + std::to_string(i));
  Build(texts);
  const TEndHeaderFooterEdit previous = SetEndHeaderFooterEditHook([](TDoc& doc) {
    ++gHeaderFooterEnds;
    doc.EditedHeaderFooter = 0;
  });
  gHeaderFooterEnds = 0;
  win_->EditedHeaderFooter = 1;
  MakeDocPos(16, 2, win_->Caret);
  window_.Clear(0xFF00FF);
  ReformatAll(*win_);
  SetEndHeaderFooterEditHook(previous);
  EXPECT_EQ(gHeaderFooterEnds, 1);
  ASSERT_FALSE(window_.Calls.empty());
  EXPECT_EQ(window_.Calls[0], "cancel mode");
  // Paginated again as far as the caret, which is located on its page, and redrawn.
  EXPECT_EQ(win_->Caret.Page, 2);
  EXPECT_EQ(LineOf(*win_->Par(16), 0)->Box->Page->PageIndex, 2);
  EXPECT_NE(window_.Pixel(2, 2), 0xFF00FFu);
}

}  // namespace
}  // namespace qv::test
