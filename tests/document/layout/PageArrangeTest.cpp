// Page arrangement in a windowed document: a view of 1000 x 800 pixels at 100 % (15 twips a
// pixel).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LayoutFixture.h"
#include "document/layout/DocLayout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"

namespace qv::test {
namespace {

class PageArrangeTest : public LayoutTest {
 protected:
  PageArrangeTest() {
    previousLayout_ = SetDocLayout(&DocumentLayout());
    win_ = std::make_unique<TDoc>(false);
  }
  ~PageArrangeTest() override {
    ReleasePages(*win_);
    win_.reset();
    SetDocLayout(previousLayout_);
    FreeBoxPools();
  }
  TNullDocWindow& Window() { return standIns_.Shell.Window; }

  // Pages of the twips sizes made by hand (empty), pagination complete unless told.
  void MakePages(const std::vector<TSize>& sizes, bool complete = true) {
    int32_t widest = 0;
    for (const TSize& s : sizes) widest = std::max(widest, s.cx);
    win_->SectionAt(0)->PageSetup.PageWidth = widest;
    win_->SectionAt(0)->PageSetup.PageHeight = 9000;
    win_->UpdateSectionPixelMetrics();
    for (const TSize& s : sizes) {
      TPage* page = GetPage(*win_);
      page->PageIndex = win_->Pages.Count();
      page->Rect = {0, 0, s.cx, s.cy};
      win_->Pages.Add(page);
    }
    win_->SetFlag(dfPaginated, complete);
  }
  TRect PageRect(int32_t i) {
    TRect r;
    GetPageRect(*win_, i, r);
    return r;
  }
  // A document of one-line paragraphs on pages of five lines, paginated.
  void Paginated(int32_t paragraphs, int32_t lastPage = kUnlimitedHeight) {
    TDocBuilder b;
    for (int32_t i = 0; i < paragraphs; ++i) b.Par("x");
    b.Build(*win_);
    TPageSetup& s = win_->SectionAt(0)->PageSetup;
    s.PageHeight = 2 * 1440 + 5 * 240;
    win_->UpdateSectionPixelMetrics();
    Paginate(*win_, 0, lastPage);
  }

  IDocLayout* previousLayout_ = nullptr;
  std::unique_ptr<TDoc> win_;
};

TEST_F(PageArrangeTest, PagesSideBySideInRows) {
  MakePages({{6000, 9000}, {6000, 9000}, {6000, 9000}});  // 400 x 600 pixels
  ArrangePages(*win_);
  EXPECT_EQ(win_->PagesPerRow, 2);  // (1000 - 10) div 410
  // The row starts at (content width - 2 x 400 - 10) div 2 = 95.
  EXPECT_EQ(PageRect(0), (TRect{95, 10, 495, 610}));
  EXPECT_EQ(PageRect(1), (TRect{505, 10, 905, 610}));
  EXPECT_EQ(PageRect(2), (TRect{95, 620, 495, 1220}));
  EXPECT_EQ(win_->DocumentWidth, 1000);
  EXPECT_EQ(win_->DocumentHeight, 1230);
  EXPECT_EQ(Window().ScrollRanges, (TRect{1000, 900, 1230, 720}));
  // Visible pages: both rows start inside the window; page 0 lies wholly inside it.
  EXPECT_EQ(FirstVisiblePage(*win_), 0);
  EXPECT_EQ(LastVisiblePage(*win_), 3);
  EXPECT_EQ(PageNearestWindow(*win_), 0);
  win_->ScrollY = 700;
  EXPECT_EQ(FirstVisiblePage(*win_), 2);
  EXPECT_EQ(PageNearestWindow(*win_), 2);
  // A narrow window: one page per row.
  Window().View = {0, 0, 300, 800};
  win_->SetFlag(dfNoMeasure, true);
  ArrangePages(*win_);
  EXPECT_EQ(win_->PagesPerRow, 1);
  EXPECT_EQ(win_->DocumentWidth, 420);
  EXPECT_TRUE(win_->Flag(dfContentWidthChanged));  // changed while the controls are laid out
}

TEST_F(PageArrangeTest, TwoPageZoomPutsTheFirstPageAloneOnTheRight) {
  MakePages({{6000, 9000}, {6000, 9000}, {6000, 9000}});
  win_->ZoomMode = zmTwoPages;
  ArrangePages(*win_);
  EXPECT_EQ(PageRect(0), (TRect{505, 10, 905, 610}));
  EXPECT_EQ(PageRect(1), (TRect{95, 620, 495, 1220}));
  EXPECT_EQ(PageRect(2), (TRect{505, 620, 905, 1220}));
  EXPECT_EQ(Window().ScrollRanges.Bottom, 610);  // vertical step: page height + 10
  win_->ScrollY = 700;
  EXPECT_EQ(FirstVisiblePage(*win_), 1);
  EXPECT_EQ(LastVisiblePage(*win_), 2);
}

TEST_F(PageArrangeTest, NarrowerPageIsCentredInTheViewLess20) {
  MakePages({{6000, 9000}, {3000, 9000}});
  win_->ZoomMode = zmPageWidth;  // one page per row
  ArrangePages(*win_);
  EXPECT_EQ(PageRect(0).Left, 300);                 // at the widest page's place
  EXPECT_EQ(PageRect(1).Left, (1000 - 20 - 200) / 2);
  EXPECT_EQ(PageRect(1).Right - PageRect(1).Left, 200);
}

TEST_F(PageArrangeTest, HiddenWhiteSpaceTrimsPagesAndKeepsTheLastPagesHeight) {
  standIns_.Options.HideWhite = true;
  Paginated(7);  // 5 + 2 lines
  ASSERT_EQ(LaidOutPages(*win_), 2);
  // The text starts at 1440: the page shows from 100 twips above it to 100 below its end.
  const int32_t top = 1440 - 100;
  const int32_t h0 = win_->TwipsToPixelsX(1440 + 5 * 240 + 100 - top);
  EXPECT_EQ(win_->PageRowTops[0], 5);
  EXPECT_EQ(PageRect(0).Bottom - PageRect(0).Top, h0);
  EXPECT_EQ(win_->PageRowTops[1], 5 + h0 + 2);
  // The last page of a complete document keeps its full height below the trimmed top.
  EXPECT_EQ(PageRect(1).Bottom - PageRect(1).Top, win_->TwipsToPixelsX(2 * 1440 + 5 * 240 - top));
  // The children moved up by the trim.
  EXPECT_EQ(PageAt(*win_, 0)->Child(0)->PixelRect.Top,
            win_->TwipsToPixelsY(1440) - win_->TwipsToPixelsX(top));
  EXPECT_EQ(win_->DocumentHeight, std::max(800, PageRect(1).Bottom + 5));
}

TEST_F(PageArrangeTest, IncompletePaginationNeverShrinksTheContentHeight) {
  Paginated(40, 1);  // 2 of 8 pages
  ASSERT_FALSE(win_->Flag(dfPaginated));
  const int32_t height = win_->DocumentHeight;
  win_->DocumentHeight = 5000;
  ArrangePages(*win_);
  EXPECT_EQ(win_->DocumentHeight, 5000);
  // Placeholder slots stand for the pages still to come, up to the old extent.
  ASSERT_FALSE(win_->PlaceholderSlots.empty());
  const TRect slot = PageRect(2);
  EXPECT_EQ(slot.Top, PageRect(1).Bottom + 10);
  EXPECT_LE(PageRect(100).Bottom + 10, 5000);
  PaginateAll(*win_);
  EXPECT_TRUE(win_->Flag(dfPaginated));
  EXPECT_LT(win_->DocumentHeight, 5000);
  EXPECT_GT(win_->DocumentHeight, height);
}

TEST_F(PageArrangeTest, ScrollsMoveThePixelsBelow17Of20AndRepaintFromThere) {
  // The view is 800 high: 680 repaints.
  ScrollVertTo(*win_, 679);
  EXPECT_EQ(win_->ScrollY, 679);
  ASSERT_EQ(Window().Scrolls.size(), 1u);
  EXPECT_EQ(Window().Scrolls[0].Y, 679);
  EXPECT_EQ(Window().WindowUpdates, 1);
  EXPECT_EQ(Window().Repaints, 0);
  ScrollVertTo(*win_, 679 + 680);
  EXPECT_EQ(win_->ScrollY, 1359);
  EXPECT_EQ(Window().Scrolls.size(), 1u);
  EXPECT_EQ(Window().Repaints, 1);
  // Horizontally against the width of 1000: 850.
  ScrollHorzTo(*win_, 849);
  EXPECT_EQ(Window().Scrolls.back().X, 849);
  ScrollHorzTo(*win_, 0);
  EXPECT_EQ(Window().Repaints, 1);
  ScrollHorzTo(*win_, 850);
  EXPECT_EQ(Window().Repaints, 2);
}

// Every box's pixel rectangle and margins below the pages, page by page.
std::vector<std::string> BoxPixels(const TDoc& doc) {
  std::vector<std::string> out;
  const auto walk = [&out](const TBox& box, const auto& self) -> void {
    for (int32_t i = 0; i < box.ChildCount(); ++i) {
      const TBox& child = *box.Child(i);
      const TRect& r = child.PixelRect;
      const TRect& m = child.PixelMargins;
      char line[160];
      std::snprintf(line, sizeof line, "%d: %d %d %d %d / %d %d %d %d", static_cast<int>(out.size()), r.Left, r.Top,
                    r.Right, r.Bottom, m.Left, m.Top, m.Right, m.Bottom);
      out.push_back(line);
      self(child, self);
    }
  };
  for (int32_t p = 0; p < LaidOutPages(doc); ++p) {
    out.push_back("page " + std::to_string(p));
    walk(*PageAt(doc, p), walk);
  }
  return out;
}

TEST_F(PageArrangeTest, PagesKeepTheirBoxPixelsOnlyWhileNothingChangedThem) {
  Paginated(40);
  ASSERT_EQ(LaidOutPages(*win_), 8);
  // The oracle: every page's boxes computed afresh.
  const auto afresh = [this] {
    for (int32_t p = 0; p < LaidOutPages(*win_); ++p) PageAt(*win_, p)->PixelKey = 0;
    ArrangePages(*win_);
    return BoxPixels(*win_);
  };
  const std::vector<std::string> atFirst = BoxPixels(*win_);
  EXPECT_EQ(atFirst, afresh());
  // Another zoom, then the pages from the fourth on laid out again after the text grew.
  win_->SetZoom(150);
  ArrangePages(*win_);
  const std::vector<std::string> zoomed = BoxPixels(*win_);
  EXPECT_NE(zoomed, atFirst);
  EXPECT_EQ(zoomed, afresh());
  TPar& par = *win_->Par(17);
  par.Format[paSpaceBefore] = 480;
  par.RebuildLines(false, 0);
  Paginate(*win_, 3, kUnlimitedHeight);
  EXPECT_EQ(BoxPixels(*win_), afresh());
}

TEST_F(PageArrangeTest, ZoomModeResetAndRelease) {
  SetZoomMode(*win_, zmPageWidth);
  EXPECT_EQ(win_->ZoomMode, zmPageWidth);
  EXPECT_EQ(win_->Zoom, (1000 - 20) * 100 / 816);  // the default page, 12240 twips
  Paginated(12);
  ASSERT_EQ(LaidOutPages(*win_), 3);
  const int32_t pooled = BoxPoolCount(bkPage);
  ResetLayout(*win_);
  EXPECT_EQ(LaidOutPages(*win_), 0);
  EXPECT_EQ(BoxPoolCount(bkPage), pooled + 3);
  EXPECT_FALSE(win_->Flag(dfPaginated));
  // Without a window nothing is arranged.
  doc_->DocumentHeight = 7;
  ArrangePages(*doc_);
  EXPECT_EQ(doc_->DocumentHeight, 7);
}

}  // namespace
}  // namespace qv::test
