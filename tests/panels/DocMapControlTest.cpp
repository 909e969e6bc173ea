// The document map as a control: the refresh shows the headings with the caret's current, a
// sideways drag changes the dragged heading's level in one undo step (never with one shown
// level), and a press without a drag is a click that moves the caret.
#include <gtest/gtest.h>

#include <memory>

#include "document/editing/EditStandIns.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/ScrollBar95.h"
#include "panels/DocMap.h"
#include "panels/PanelHints.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"

namespace qv::test {
namespace {

class DocMapControlTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    options_ = Options();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    SetParagraphs(*doc_, {TextPar("Alpha"), TextPar("body"), TextPar("Beta"), TextPar("more")}, {4, 0, 0, 0});
    doc_->Par(0)->Format[paOutlineLevel] = 0;
    doc_->Par(2)->Format[paOutlineLevel] = 0;
    doc_->SetFlag(dfMapStale, true);
    map_ = new TDocMap(nullptr);
    map_->SetBounds(0, 0, 300, 300);
    map_->SetParent(Form());
    map_->HandleNeeded();
    controls_.push_back(map_);
  }
  void TearDown() override {
    ForgetDocMapItems(*doc_);
    AppFixture::TearDown();
    doc_.reset();
    Options() = options_;
  }
  void Mouse(uint32_t msg, int32_t x, int32_t y, uintptr_t keys) {
    map_->Perform(msg, keys, static_cast<intptr_t>((y << 16) | (x & 0xFFFF)));
  }
  // The middle of an item's text row.
  TPoint At(int32_t item) {
    const TDocMapItem& it = (*map_->Items())[item];
    return {map_->TextLeft(it) + 5, it.Bounds.Top + map_->RowHeight() / 2};
  }
  win::test::TFakeTextScope text_;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TDocMap* map_ = nullptr;
  TOptions options_;
};

TEST_F(DocMapControlTest, ASidewaysDragChangesTheLevelInOneStepUnlessOneLevelIsShown) {
  Options().View.DocMap_Lvls = 8;
  doc_->Caret = TDocPos{3, 0, 0, 0};
  map_->RefreshHeadingsPage(doc_.get());
  ASSERT_EQ(map_->DocMapItemCount(), 2);
  EXPECT_EQ(map_->Items()->CurrentIndex, 1);
  const TPoint beta = At(1);
  const int32_t steps = doc_->UndoHistory.Count();
  Mouse(win::WM_LBUTTONDOWN, beta.X, beta.Y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, beta.X + 25, beta.Y + 1, win::MK_LBUTTON);
  EXPECT_EQ(map_->DragKind(), 1);
  Mouse(win::WM_LBUTTONUP, beta.X + 25, beta.Y + 1, 0);
  EXPECT_EQ(doc_->Par(2)->Format[paOutlineLevel], 1);
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);

  // One shown level: no sideways drag; the release is a click that moves the caret.
  Options().View.DocMap_Lvls = 0;
  doc_->Caret = TDocPos{3, 0, 0, 0};
  map_->RefreshHeadingsPage(doc_.get());
  map_->Rebuild(0);
  const TPoint alpha = At(0);
  Mouse(win::WM_LBUTTONDOWN, alpha.X, alpha.Y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, alpha.X + 25, alpha.Y, win::MK_LBUTTON);
  EXPECT_EQ(map_->DragKind(), 0);
  Mouse(win::WM_LBUTTONUP, alpha.X + 25, alpha.Y, 0);
  EXPECT_EQ(doc_->Par(0)->Format[paOutlineLevel], 0);
  EXPECT_EQ(doc_->UndoHistory.Count(), steps + 1);
}

TEST_F(DocMapControlTest, AClickGoesToTheHeadingAndTheEmptyMapCopiesItsText) {
  doc_->Caret = TDocPos{3, 0, 0, 0};
  map_->RefreshHeadingsPage(doc_.get());
  const TPoint alpha = At(0);
  // The finger over a heading's text, the arrow beside it.
  Mouse(win::WM_MOUSEMOVE, alpha.X, alpha.Y, 0);
  EXPECT_EQ(map_->Cursor(), kDocMapFingerCursor);
  Mouse(win::WM_MOUSEMOVE, 1, alpha.Y, 0);
  EXPECT_EQ(map_->Cursor(), 0);
  Mouse(win::WM_LBUTTONDOWN, alpha.X, alpha.Y, win::MK_LBUTTON);
  Mouse(win::WM_LBUTTONUP, alpha.X, alpha.Y, 0);
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(map_->Items()->CurrentIndex, 0);
  EXPECT_EQ(DocMapOutlineText(*map_->Items(), map_->Rows()), u"Alpha\r\nBeta");
}

TEST_F(DocMapControlTest, TheBarsShowWhenTheRowsOrTheirWidthDoNotFit) {
  Options().View.DocMap_Lvls = 8;
  map_->RefreshHeadingsPage(doc_.get());
  EXPECT_FALSE(map_->VertBar()->Visible());
  EXPECT_FALSE(map_->HorzBar()->Visible());
  std::vector<TStreamBuilder> pars;
  for (int i = 0; i < 60; ++i) pars.push_back(TextPar("A heading long enough to need the horizontal bar " + std::to_string(i)));
  SetParagraphs(*doc_, pars, {60, 0, 0, 0});
  for (int32_t p = 0; p < 60; ++p) doc_->Par(p)->Format[paOutlineLevel] = p % 3;
  doc_->SetFlag(dfMapStale, true);
  doc_->Caret = TDocPos{59, 0, 0, 0};
  map_->SetBounds(0, 0, 120, 300);
  map_->RefreshHeadingsPage(doc_.get());
  ASSERT_TRUE(map_->VertBar()->Visible());
  EXPECT_TRUE(map_->HorzBar()->Visible());
  EXPECT_EQ(map_->VertBar()->Max(), 59);
  EXPECT_EQ(map_->HorzBar()->Max(), map_->ContentWidth());
  // The last heading (the caret's) shows: the bar follows the top row; scrolling moves it.
  EXPECT_EQ(map_->VertBar()->Position(), map_->Items()->TopIndex);
  EXPECT_GT(map_->Items()->TopIndex, 0);
  map_->VertBar()->SetPosition(0);
  EXPECT_EQ(map_->Items()->TopIndex, 0);
  // A new size lays the bars out again, at the next refresh without an active document.
  map_->SetBounds(0, 0, 1200, 1190);
  EXPECT_TRUE(map_->RebuildPending());
  map_->RefreshHeadingsPage(doc_.get());
  EXPECT_FALSE(map_->RebuildPending());
  EXPECT_FALSE(map_->VertBar()->Visible());
  EXPECT_FALSE(map_->HorzBar()->Visible());
}

// A level drag keeps the pointer on the press's line between the outermost level and the
// deepest shown one, and hints the level the headings would take; the release frees the
// pointer. A right press cancels the drag: nothing changes and the release is no click.
TEST_F(DocMapControlTest, ALevelDragHoldsThePointerToItsBandAndHintsTheLevel) {
  Options().View.DocMap_Lvls = 3;
  doc_->Par(2)->Format[paOutlineLevel] = 1;
  doc_->SetFlag(dfMapStale, true);
  doc_->Caret = TDocPos{3, 0, 0, 0};
  map_->RefreshHeadingsPage(doc_.get());
  ASSERT_EQ(map_->DocMapItemCount(), 2);
  const TPoint beta = At(1);
  const TPoint press = map_->ClientToScreen(beta);
  Mouse(win::WM_LBUTTONDOWN, beta.X, beta.Y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, beta.X + 25, beta.Y + 1, win::MK_LBUTTON);
  ASSERT_EQ(map_->DragKind(), 1);
  EXPECT_TRUE(map_->CursorConfined());
  TRect band;
  ASSERT_TRUE(win::GetClipCursor(band));
  // Level 1 of 0 .. 3: one indent to the left, two to the right.
  EXPECT_EQ(band, (TRect{press.X - kDocMapIndent, press.Y, press.X + 2 * kDocMapIndent + 1, press.Y + 1}));
  ASSERT_NE(map_->LevelHint(), nullptr);
  EXPECT_TRUE(win::IsWindowVisible(map_->LevelHint()->Handle()));
  EXPECT_EQ(map_->LevelHint()->WideText(), u"Level 3");
  TRect hint;
  win::GetWindowRect(map_->LevelHint()->Handle(), hint);
  const TPoint below = map_->ClientToScreen({(2 + 1) * kDocMapIndent + kDocMapLeftMargin - 11,
                                             (*map_->Items())[1].Bounds.Bottom});
  EXPECT_EQ(hint.Left, below.X);
  EXPECT_EQ(hint.Top, below.Y);
  Mouse(win::WM_MOUSEMOVE, beta.X - 20, beta.Y, win::MK_LBUTTON);
  EXPECT_EQ(map_->LevelHint()->WideText(), u"Level 1");
  Mouse(win::WM_LBUTTONUP, beta.X - 20, beta.Y, 0);
  EXPECT_EQ(doc_->Par(2)->Format[paOutlineLevel], 0);
  EXPECT_FALSE(map_->CursorConfined());
  ASSERT_TRUE(win::GetClipCursor(band));
  EXPECT_EQ(band, (TRect{0, 0, win::GetSystemMetrics(win::SM_CXSCREEN), win::GetSystemMetrics(win::SM_CYSCREEN)}));
  EXPECT_FALSE(win::IsWindowVisible(map_->LevelHint()->Handle()));

  // Cancelled by a right press.
  const int32_t steps = doc_->UndoHistory.Count();
  Mouse(win::WM_LBUTTONDOWN, beta.X, beta.Y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, beta.X + 25, beta.Y, win::MK_LBUTTON);
  ASSERT_TRUE(map_->CursorConfined());
  Mouse(win::WM_RBUTTONDOWN, beta.X + 25, beta.Y, win::MK_LBUTTON | win::MK_RBUTTON);
  EXPECT_FALSE(map_->CursorConfined());
  EXPECT_EQ(map_->DragKind(), 0);
  EXPECT_FALSE(win::IsWindowVisible(map_->LevelHint()->Handle()));
  doc_->Caret = TDocPos{3, 0, 0, 0};
  Mouse(win::WM_LBUTTONUP, beta.X + 25, beta.Y, 0);
  EXPECT_EQ(doc_->UndoHistory.Count(), steps);
  EXPECT_EQ(doc_->Par(2)->Format[paOutlineLevel], 0);
  EXPECT_EQ(doc_->Caret.Par, 3);
}

// A move drag beyond the rows, with rows out of sight, scrolls them a row every 200 ms toward
// the pointer; back among the rows it stops.
TEST_F(DocMapControlTest, AMoveDragBeyondTheRowsScrollsThemOnTimer7) {
  std::vector<TStreamBuilder> pars;
  for (int i = 0; i < 40; ++i) pars.push_back(TextPar("H" + std::to_string(i)));
  SetParagraphs(*doc_, pars, {40, 0, 0, 0});
  for (int32_t p = 0; p < 40; ++p) doc_->Par(p)->Format[paOutlineLevel] = 0;
  doc_->SetFlag(dfMapStale, true);
  doc_->Caret = TDocPos{0, 0, 0, 0};
  map_->SetBounds(0, 0, 200, 150);
  map_->RefreshHeadingsPage(doc_.get());
  ASSERT_EQ(map_->Items()->TopIndex, 0);
  const TPoint h1 = At(1);
  const int32_t steps = doc_->UndoHistory.Count();
  Mouse(win::WM_LBUTTONDOWN, h1.X, h1.Y, win::MK_LBUTTON);
  Mouse(win::WM_MOUSEMOVE, h1.X, h1.Y + 6, win::MK_LBUTTON);
  ASSERT_EQ(map_->DragKind(), 2);
  EXPECT_FALSE(map_->AutoScrolling());
  Mouse(win::WM_MOUSEMOVE, h1.X, map_->GetClientHeight() - 1, win::MK_LBUTTON);
  EXPECT_TRUE(map_->AutoScrolling());
  Pass(199);
  EXPECT_EQ(map_->Items()->TopIndex, 0);
  Pass(1);
  EXPECT_EQ(map_->Items()->TopIndex, 1);
  Pass(200);
  EXPECT_EQ(map_->Items()->TopIndex, 2);
  EXPECT_EQ(map_->VertBar()->Position(), 2);
  // Back among the rows: the scrolling stops and the drop row follows the pointer.
  Mouse(win::WM_MOUSEMOVE, h1.X, h1.Y, win::MK_LBUTTON);
  EXPECT_FALSE(map_->AutoScrolling());
  Pass(400);
  EXPECT_EQ(map_->Items()->TopIndex, 2);
  EXPECT_EQ(map_->DropRow(), 4);  // the second row shown, whose middle is nearer the third's top
  // Above the rows: back up, and a cancelled drag moves nothing.
  Mouse(win::WM_MOUSEMOVE, h1.X, 1, win::MK_LBUTTON);
  Pass(200);
  EXPECT_EQ(map_->Items()->TopIndex, 1);
  Mouse(win::WM_RBUTTONDOWN, h1.X, 1, win::MK_LBUTTON | win::MK_RBUTTON);
  EXPECT_FALSE(map_->AutoScrolling());
  Mouse(win::WM_LBUTTONUP, h1.X, 1, 0);
  EXPECT_EQ(doc_->UndoHistory.Count(), steps);
}

// A heading the map cuts off shows its whole text in a hint laid over it once the pointer rests
// there; one that fits has none. The empty map's text is hinted the same way.
TEST_F(DocMapControlTest, ACutOffHeadingIsHintedWholeOverItself) {
  SetParagraphs(*doc_, {TextPar("Alpha"), TextPar("A heading far too long for the map to show")}, {2, 0, 0, 0});
  doc_->Par(0)->Format[paOutlineLevel] = 0;
  doc_->Par(1)->Format[paOutlineLevel] = 0;
  doc_->SetFlag(dfMapStale, true);
  map_->SetBounds(0, 0, 120, 200);
  map_->RefreshHeadingsPage(doc_.get());
  ASSERT_EQ(map_->DocMapItemCount(), 2);
  const TDocMapItem& item = (*map_->Items())[1];
  ASSERT_GT(item.Bounds.Right, map_->GetClientWidth());
  HoverOver(map_, map_->ClientToScreen(At(1)));
  Pass(500);
  THintWindow* shown = app_->HintWindow();
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->HandleAllocated() && win::IsWindowVisible(shown->Handle()));
  ASSERT_NE(dynamic_cast<TItemHintWindow*>(shown), nullptr);
  EXPECT_EQ(shown->WideText(), item.Text);
  TRect r;
  win::GetWindowRect(shown->Handle(), r);
  const TPoint corner = map_->ClientToScreen({item.Bounds.Left - 1, item.Bounds.Top - 1});
  EXPECT_EQ(r, (TRect{corner.X, corner.Y, corner.X + item.Bounds.Width() + 2, corner.Y + map_->RowHeight() + 2}));
  // A heading that fits: the request is refused.
  const auto request = [&](TPoint at) {
    THintInfo info;
    info.CursorPos = at;
    return map_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)) == 0 ? info.HintStr : std::u16string();
  };
  EXPECT_EQ(request(At(0)), u"");
  // Beside the cut-off text, not over it: none either.
  EXPECT_EQ(request({2, At(1).Y}), u"");
  // No headings in a narrow map: its text.
  TDoc empty(false);
  SetParagraphs(empty, {TextPar("body")}, {1, 0, 0, 0});
  empty.SetFlag(dfMapStale, true);
  map_->SetBounds(0, 0, 60, 200);
  map_->RefreshHeadingsPage(&empty);
  EXPECT_EQ(request({kDocMapLeftMargin + 3, kDocMapTopMargin + 2}), std::u16string(kNoHeadingText));
  map_->ForgetItems();
  ForgetDocMapItems(empty);
}

}  // namespace
}  // namespace qv::test
