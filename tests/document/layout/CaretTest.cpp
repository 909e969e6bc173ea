// The caret and positions: its shape, the system caret, break marks, scrolling to it,
// locating positions with on-demand pagination and whether a range shows in the window.
#include <gtest/gtest.h>

#include "WindowFixture.h"
#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "document/layout/EditView.h"
#include "document/model/CaretBitmap.h"
#include "document/structure/Selection.h"

namespace qv::test {
namespace {

class CaretTest : public WindowTest {};

TEST_F(CaretTest, UprightCaretIsTwoPixelsWideFromSixteenPixelsOfHeight) {
  Build({"x"});
  bool saw15 = false;
  bool saw16 = false;
  for (int32_t halfPoints = 16; halfPoints <= 30; ++halfPoints) {
    win_->CurrentCharFormat = win_->DefaultCharFormat;
    win_->CurrentCharFormat[caSize] = halfPoints;
    UpdateCaretShape(*win_);
    SCOPED_TRACE(win_->CaretHeight);
    EXPECT_EQ(win_->CaretHeight, win_->CaretFontAscent + win_->CaretFontDescent);
    EXPECT_EQ(win_->CaretWidth, win_->CaretHeight < 16 ? 1 : 2);
    EXPECT_EQ(win_->CaretShiftX, 1);
    saw15 = saw15 || win_->CaretHeight == 15;
    saw16 = saw16 || win_->CaretHeight == 16;
  }
  EXPECT_TRUE(saw15);
  EXPECT_TRUE(saw16);
}

TEST_F(CaretTest, ItalicCaretLeansOnePixelEveryFourPixelsUp) {
  Build({"x"});
  win_->CurrentCharFormat = win_->DefaultCharFormat;
  win_->CurrentCharFormat[caSize] = 24;  // 16 pixels: ascent 12, descent 4
  win_->CurrentCharFormat[caItalic] = 1;
  UpdateCaretShape(*win_);
  ASSERT_EQ(win_->CaretHeight, 16);
  EXPECT_EQ(win_->CaretWidth, 4 + 1);       // n = ceil(16 / 4)
  EXPECT_EQ(win_->CaretShiftX, 1 + 1);      // ceil(descent 4 / 4) + 1
  TCaretBitmap* bitmap = CaretBitmap();
  ASSERT_TRUE(bitmap && bitmap->Context());
  ASSERT_EQ(bitmap->Width(), 5);
  const gdi::HGDIOBJ old = gdi::SelectObject(bitmap->Context(), bitmap->Bitmap());
  std::string rows;
  for (int32_t y = 0; y < 16; y += 2) {
    for (int32_t x = 0; x < 5; ++x) rows += gdi::GetPixel(bitmap->Context(), x, y) == 0xFFFFFF ? '#' : '.';
    rows += '/';
  }
  gdi::SelectObject(bitmap->Context(), old);
  // Two pixels wide (16 high), one step right every four pixels up.
  EXPECT_EQ(rows, "...##/...##/..##./..##./.##../.##../##.../##.../");
}

TEST_F(CaretTest, SystemCaretIsMadeOnlyWithTheFocus) {
  Build({"some words"});
  SetCaretPosition(*win_, {0, 3, 0, 0}, 0);
  EXPECT_TRUE(window_.Calls.empty());
  window_.Focus = true;
  SetCaretPosition(*win_, {0, 5, 0, 0}, 0);
  const TRect view = window_.ViewRect();
  const std::string at = "pos " + std::to_string(view.Left + win_->CaretPoint.X - win_->ScrollX) + "," +
                         std::to_string(view.Top + win_->CaretPoint.Y - win_->ScrollY);
  EXPECT_EQ(window_.Calls, (std::vector<std::string>{"hide", "destroy", "create solid 2x16", at, "show"}));
  // The caret stands at boundary 5 of the line, one pixel left of it, its top at the line's
  // top text row (ascent 12 above the baseline).
  const TRect line = LineRect(0);
  const int32_t x5 = line.Left + win_->ApplyZoomPercent(LineOf(*win_->Par(0), 0)->CharX(5) - LineOf(*win_->Par(0), 0)->CharX(0));
  EXPECT_EQ(win_->CaretPoint.X - win_->ScrollX, x5 - 1);
  EXPECT_EQ(CaretRect(*win_), (TRect{win_->CaretPoint.X - 14, win_->CaretPoint.Y - 2,
                                     win_->CaretPoint.X + 2 + 14, win_->CaretPoint.Y + 16 + 2}));
}

// A current format kept from an edit (the text's own behind an inserted symbol) survives the
// caret shown again where it is; a caret put elsewhere takes the format there and the keep
// ends.
TEST_F(CaretTest, AKeptFormatHoldsUntilTheCaretGoesElsewhere) {
  Build({"abcdef"});
  SetCaretPosition(*win_, {0, 3, 0, 0}, 0);
  TCharFormat kept = win_->CurrentCharFormat;
  kept[caBold] = 1;
  win_->CurrentCharFormat = kept;
  win_->SetFlag(dfKeepCharFormat, true);
  SetCaretPosition(*win_, {0, 3, 0, 0}, 0);
  EXPECT_EQ(win_->CurrentCharFormat[caBold], 1);
  EXPECT_TRUE(win_->Flag(dfKeepCharFormat));
  SetCaretPosition(*win_, {0, 5, 0, 0}, 0);
  EXPECT_EQ(win_->CurrentCharFormat[caBold], 0);
  EXPECT_FALSE(win_->Flag(dfKeepCharFormat));
}

TEST_F(CaretTest, ClickAfterAPageBreakAtALineEndPutsTheCaretBeforeTheMark) {
  TDocBuilder b;
  b.Par().Text("abc").PageBreak().Text("def").End();
  b.Build(*win_);
  PaginateAll(*win_);
  ArrangePages(*win_);
  ASSERT_EQ(LineOf(*win_->Par(0), 0)->Count, 4);  // "abc" and the break
  // The click found line 0 at its end (offset 4).
  SetCaretPosition(*win_, {0, 4, 0, 0}, 0);
  EXPECT_EQ(win_->Caret.Offset, 3);
  EXPECT_EQ(win_->Caret.Line, 0);
  SetCaretPosition(*win_, {0, 4, 0, 0}, scNoBackOff);
  EXPECT_EQ(win_->Caret.Offset, 4);
  // On the next line's start the caret stays.
  SetCaretPosition(*win_, {0, 4, 1, 1}, 0);
  EXPECT_EQ(win_->Caret.Offset, 4);
}

// The caret rectangle (1000, 998 .. 1018 high, 24 with the padding) in a document 5000 high;
// the view is 300 high.
class ScrollToCaretTest : public CaretTest {
 protected:
  ScrollToCaretTest() {
    win_->DocumentWidth = kViewW;
    win_->DocumentHeight = 5000;
    win_->CaretPoint = {100, 1000};
    win_->CaretWidth = 1;
    win_->CaretHeight = 16;
  }
  int32_t ScrolledFrom(int32_t scrollY, int32_t mode) {
    win_->ScrollY = scrollY;
    ScrollToCaret(*win_, mode);
    return win_->ScrollY;
  }
};

TEST_F(ScrollToCaretTest, ModesOneAndTwoKeepTheCaretHighInTheView) {
  const int32_t bottom = 1000 + 16 + 2 + 4;  // caret rectangle bottom + padding
  EXPECT_EQ(ScrolledFrom(0, 0), bottom - kViewH);
  EXPECT_EQ(ScrolledFrom(0, 1), bottom - kViewH / 2);
  // Mode 2: 5 % of the view (15) or the rectangle's height (24), whichever is more.
  EXPECT_EQ(ScrolledFrom(0, 2), bottom - 24);
  // In view but low: mode 1 still moves it up to half the view, mode 0 leaves it; already
  // in the upper half it stays.
  EXPECT_EQ(ScrolledFrom(800, 0), 800);
  EXPECT_EQ(ScrolledFrom(800, 1), bottom - kViewH / 2);
  EXPECT_EQ(ScrolledFrom(900, 1), 900);
  // While flag 38 is set nothing scrolls.
  win_->SetFlag(dfKeepView, true);
  EXPECT_EQ(ScrolledFrom(0, 1), 0);
}

TEST_F(ScrollToCaretTest, ACaretAboveTheViewComesToItsTopInEveryMode) {
  for (int32_t mode = 0; mode <= 7; ++mode) {
    SCOPED_TRACE(mode);
    const int32_t y = ScrolledFrom(3000, mode);
    const TRect r = CaretRect(*win_);
    EXPECT_LE(y, r.Top);
    EXPECT_GE(y + kViewH, r.Bottom);
    EXPECT_LT(y, 3000);
  }
  EXPECT_EQ(ScrolledFrom(3000, 0), 1000 - 2);
}

// Pagination asked for by LocatePosition, recorded.
class TLocateRecordingLayout : public TDocumentLayout {
 public:
  void PaginatePages(TDoc& doc, int32_t first, int32_t last) override {
    Calls.push_back(std::to_string(first) + "-" + std::to_string(last));
    TDocumentLayout::PaginatePages(doc, first, last);
  }
  std::vector<std::string> Calls;
};

class LocateTest : public CaretTest {
 protected:
  LocateTest() { SetDocLayout(&recording_); }
  ~LocateTest() override { SetDocLayout(&DocumentLayout()); }
  // Pages of five one-line paragraphs, nothing paginated yet.
  void Unpaginated(int32_t paragraphs, std::vector<TField*> headers = {}) {
    std::vector<TStreamBuilder> pars;
    for (int32_t i = 0; i < paragraphs; ++i) pars.push_back(TextPar("p" + std::to_string(i)));
    for (TField* f : headers) {
      TStreamBuilder b;
      b.FieldStart(*f).Run("hf").FieldEnd(*f).Mark();
      pars.push_back(b);
    }
    SetParagraphs(*win_, pars, {paragraphs, 0, 0, static_cast<int32_t>(headers.size())});
    win_->SetFlag(dfFieldIndexStale, true);
    win_->ScanFirstParagraph = kMixed;
    TPageSetup& s = win_->SectionAt(0)->PageSetup;
    s.MarginTop = s.MarginBottom = 300;
    s.PageHeight = 600 + 5 * 240;
    win_->UpdateSectionPixelMetrics();
    ReleasePages(*win_);
    win_->SetFlag(dfPaginated, false);
  }
  TLocateRecordingLayout recording_;
};

TEST_F(LocateTest, AFarPositionPaginatesInDoublingSteps) {
  Unpaginated(60);
  TDocPos pos{37, 1, 0, 0};
  LocatePosition(*win_, pos, false);
  EXPECT_EQ(recording_.Calls, (std::vector<std::string>{"0-1", "2-4", "5-9"}));
  EXPECT_EQ(pos.Page, 7);
  EXPECT_EQ(pos.Line, 0);
  EXPECT_FALSE(win_->Flag(dfPaginated));
  // Already placed: no pagination.
  recording_.Calls.clear();
  LocatePosition(*win_, pos, false);
  EXPECT_TRUE(recording_.Calls.empty());
}

TEST_F(LocateTest, AHeaderParagraphOfACompletelyPaginatedDocumentEnds) {
  TField header(etHeaderFooterText);
  Unpaginated(12, {&header});
  win_->SectionAt(0)->HeaderFooters[hfHeader] = header.Handle();
  PaginateAll(*win_);
  ASSERT_TRUE(win_->Flag(dfPaginated));
  const int32_t pages = LaidOutPages(*win_);
  recording_.Calls.clear();
  TDocPos pos{12, 0, 0, 0};
  LocatePosition(*win_, pos, false);
  // One round that made no page, then the last main paragraph's page.
  EXPECT_EQ(recording_.Calls.size(), 1u);
  EXPECT_EQ(LaidOutPages(*win_), pages);
  EXPECT_EQ(pos.Page, pages - 1);
}

TEST_F(CaretTest, ARangeIsVisibleOnlyWhenItsTrimmedCentreMeetsTheView) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < 20; ++i) texts.push_back("line" + std::to_string(i));
  Build(texts);
  const int32_t par = 16;
  const TRect r = LineRect(par);  // window pixels at scroll 0
  ASSERT_EQ(r.Bottom - r.Top, 16);
  ASSERT_GT(r.Top, kViewH);
  const TDocRange range{{par, 0, 0, 0}, {par, 4, 0, 0}};
  struct TCase {
    int32_t ViewBottomBelowTop;  // the view's bottom edge, pixels below the line's top
    bool Visible;
  };
  // The centre starts 16 div 5 = 3 pixels below the line's top.
  for (const TCase& c : {TCase{3, false}, TCase{4, true}, TCase{16, true}}) {
    SCOPED_TRACE(c.ViewBottomBelowTop);
    win_->ScrollY = r.Top + c.ViewBottomBelowTop - kViewH;
    EXPECT_EQ(RangeOnVisiblePage(*win_, range), c.Visible);
  }
  win_->ScrollY = 0;
  EXPECT_FALSE(RangeOnVisiblePage(*win_, range));
}

TEST_F(CaretTest, MouseStatesByTheirMasks) {
  struct TCase {
    uint32_t State;
    bool Ruler;
    bool Drag;
    bool Cancelable;
  };
  const TCase cases[] = {{0, false, false, false},       {0x80, false, true, false},
                         {0x100000, false, true, false}, {0x4, false, true, true},
                         {0x40000, false, true, true},   {0, true, true, true}};
  Build({"x"});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.State);
    window_.State = c.State;
    window_.Dragging = c.Ruler;
    EXPECT_EQ(InMouseDragState(*win_), c.Drag);
    EXPECT_EQ(InCancelableMouseMode(*win_), c.Cancelable);
  }
}

TEST_F(CaretTest, MakeSelectionVisibleBringsAFarSelectionIntoView) {
  std::vector<std::string> texts;
  for (int32_t i = 0; i < 40; ++i) texts.push_back("line" + std::to_string(i));
  Build(texts);
  const TDocRange far{{33, 0, 0, 0}, {33, 4, 0, 0}};
  ASSERT_FALSE(RangeOnVisiblePage(*win_, far));
  SetSelection(*win_, 33, 0, 33, 4, 0);
  MakeSelectionVisible(*win_);
  EXPECT_TRUE(RangeOnVisiblePage(*win_, far));
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(CaretTest, AnEditsPostActionsScrollToTheCaret) {
  RegisterTextInputWorkers();
  IEditView* previousView = SetEditView(&LayoutEditView());
  std::vector<std::string> texts;
  for (int32_t i = 0; i < 40; ++i) texts.push_back("line" + std::to_string(i));
  Build(texts);
  win_->TypingFormat = win_->FormatAfterCaret = win_->DefaultCharFormat;
  CollapseSelection(*win_, 0);
  MakeDocPos(33, 1, win_->Caret);
  ASSERT_EQ(win_->ScrollY, 0);
  std::string text("e");
  uint16_t flags = 0;
  TActionArgs args(text, flags);
  win_->PerformAction(13, args);
  EXPECT_EQ(win_->Caret.Offset, 2);
  EXPECT_GT(win_->ScrollY, 0);
  EXPECT_TRUE(IsCaretVisible(*win_));
  SetEditView(previousView);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A floating toolbar band 40 pixels high over the top of the view.
class TBandShell : public TFakeShell {
 public:
  bool FloatingToolbarBand(TRect& band) override {
    band = {0, 0, 300, 40};
    return true;
  }
};

TEST_F(CaretTest, ScrollingKeepsARectangleClearOfTheFloatingToolbarBand) {
  TBandShell shell;
  IDocShell* previous = SetDocShell(&shell);
  win_->DocumentWidth = kViewW;
  win_->DocumentHeight = 5000;
  win_->ScrollY = 500;
  const TRect r{50, 520, 60, 540};  // 20 below the view's top, under the band
  EXPECT_EQ(ScrollPositionToShow(*win_, r, 0, false).Y, 500);
  EXPECT_EQ(ScrollPositionToShow(*win_, r, 0, true).Y, 480);
  win_->SetFlag(dfMovingCaret, true);  // flag 9: no avoidance
  EXPECT_EQ(ScrollPositionToShow(*win_, r, 0, true).Y, 500);
  SetDocShell(previous);
}

}  // namespace
}  // namespace qv::test
