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
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"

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
}

}  // namespace
}  // namespace qv::test
