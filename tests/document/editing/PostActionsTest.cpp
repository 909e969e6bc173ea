#include <gtest/gtest.h>

#include "EditStandIns.h"
#include "document/structure/TableFixture.h"

namespace qv::test {
namespace {

class PostActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<TStreamBuilder> pars;
    for (int32_t i = 0; i < 10; ++i) pars.push_back(TextPar("par"));
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, pars, {8, 0, 0, 2});
  }
  void TearDown() override { SetActionWorker(1, previous_); }
  // One recorded edit of the paragraph through the entry.
  void Edit(int32_t par) {
    previous_ = SetActionWorker(1, {[par](TActionCall& call) {
                                  SetTextRecorded(call.Doc, par, "edited");
                                  return true;
                                }});
    doc_->PerformAction(1, TActionArgs());
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker previous_;
};

TEST_F(PostActionsTest, RepaginatesFromAPageBeforeToFivePastTheLastShown) {
  struct Case {
    int32_t page;
    std::set<int32_t> carrying;
    std::pair<int32_t, int32_t> expected;
  };
  const Case cases[] = {
      {40, {}, {39, 44}},       {3, {}, {2, 18}},
      {40, {38, 37}, {37, 42}},  // pages 37 and 38 carry material over: start at 37
      {0, {}, {0, 18}},         {1, {}, {0, 18}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    stand_.Layout.Pages = {{4, c.page}};
    stand_.Layout.CarryingPages = c.carrying;
    stand_.Layout.LastVisible = 13;
    stand_.Layout.Paginations.clear();
    Edit(4);
    EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{c.expected}), stand_.Layout.Paginations);
    EXPECT_EQ(kMixed, doc_->PostActions.FirstPage);
  }
}

TEST_F(PostActionsTest, UndoRepaginatesToo) {
  stand_.Layout.Pages = {{2, 7}};
  stand_.Layout.LastVisible = 7;
  Edit(2);
  stand_.Layout.Paginations.clear();
  doc_->Undo(true);
  EXPECT_EQ((std::vector<std::pair<int32_t, int32_t>>{{6, 12}}), stand_.Layout.Paginations);
  EXPECT_EQ("par", ParText(*doc_, 2));
}

TEST_F(PostActionsTest, EarliestTouchedPageWins) {
  stand_.Layout.Pages = {{1, 4}, {6, 9}};
  auto* op = new TOperation(*doc_, 0);
  doc_->BeginOperation(op);
  doc_->NoteRepaginationFrom(6);
  doc_->NoteRepaginationFrom(1);
  doc_->NoteRepaginationFrom(6);
  doc_->EndOperation();
  EXPECT_EQ(3, doc_->PostActions.FirstPage);
  EXPECT_TRUE(doc_->Flag(efChangedWhileRecording));
  EXPECT_FALSE(doc_->Flag(efHeaderFooterChanged));
  delete op;
}

TEST_F(PostActionsTest, KeepWithNextAndTableRowsMoveTheStart) {
  // Paragraph 3 keeps with 4: an edit of 4 starts at 3's page.
  doc_->Par(3)->Format[paKeepNext] = 1;
  stand_.Layout.Pages = {{3, 10}, {4, 11}};
  doc_->NoteRepaginationFrom(4);
  EXPECT_EQ(9, doc_->PostActions.FirstPage);
  doc_->PostActions.Reset();

  // A table row of paragraphs 5 and 6 (6 ends the row): its last paragraph's page counts.
  std::vector<TStreamBuilder> pars;
  for (int32_t i = 0; i < 8; ++i) pars.push_back(TextPar("par"));
  TStreamBuilder row;
  row.Run("cell").Special(pcRowEnd);
  pars[6] = row;
  SetParagraphs(*doc_, pars, {8, 0, 0, 0});
  doc_->Par(5)->Format[paTableNesting] = 1;
  doc_->Par(6)->Format[paTableNesting] = 1;
  stand_.Layout.Pages = {{5, 20}, {6, 21}};
  doc_->NoteRepaginationFrom(5);
  EXPECT_EQ(20, doc_->PostActions.FirstPage);
  doc_->PostActions.Reset();
  // The row's end not laid out yet: its first paragraph counts.
  stand_.Layout.Pages = {{5, 20}};
  doc_->NoteRepaginationFrom(6);
  EXPECT_EQ(19, doc_->PostActions.FirstPage);
}

TEST_F(PostActionsTest, NotesSuspendedAndNothingLaidOut) {
  doc_->SetFlag(efRepaginationSuspended, true);
  stand_.Layout.Pages = {{2, 5}};
  doc_->NoteRepaginationFrom(2);
  EXPECT_EQ(kMixed, doc_->PostActions.FirstPage);
  doc_->SetFlag(efRepaginationSuspended, false);
  doc_->NoteRepaginationFrom(3);  // not laid out
  EXPECT_EQ(kMixed, doc_->PostActions.FirstPage);
  doc_->NoteRepaginationFrom(-1);
  doc_->NoteRepaginationFrom(1000);
  EXPECT_EQ(kMixed, doc_->PostActions.FirstPage);
}

TEST_F(PostActionsTest, HeaderFooterParagraphUsesItsPageWhileNoneIsEdited) {
  stand_.Layout.LastVisible = 0;
  Edit(8);                                         // the header/footer story
  EXPECT_TRUE(stand_.Layout.Paginations.empty());  // no page shows it
  // The caret does not go into the header/footer story.
  EXPECT_LT(doc_->Caret.Par, 8);
}

TEST_F(PostActionsTest, CaretAndSelectionLandWhereTheWorkerPutThem) {
  previous_ = SetActionWorker(1, {[](TActionCall& call) {
                                SetTextRecorded(call.Doc, 2, "worded");
                                call.Doc.CurrentPostActions().Selection->SetSingle(2, 1, 2, 4);
                                MakeDocPos(2, 4, call.Doc.CurrentPostActions().Caret);
                                return true;
                              }});
  stand_.View.SelectionVisible = false;
  doc_->PerformAction(1, TActionArgs());
  // The selection lies on no visible page: the caret goes to its start and the view scrolls.
  EXPECT_EQ(1, doc_->Caret.Offset);
  EXPECT_EQ(2, doc_->Selection->Range(0).Start.Par);
  EXPECT_EQ(4, doc_->Selection->Range(0).End.Offset);
  EXPECT_EQ(std::vector<int32_t>{csNormal}, stand_.View.CaretScrolls);
  EXPECT_TRUE(doc_->PostActions.Selection->IsCaretOnly());  // reset after use
}

TEST_F(PostActionsTest, RepaintRangeOrWholeView) {
  previous_ =
      SetActionWorker(1, {[](TActionCall& call) {
                        MakeDocRange(2, 0, 2, 1, call.Doc.CurrentPostActions().RepaintRange);
                        auto* step = new TSetTextStep(call.Doc, 2, "x");
                        step->Redo();
                        call.Doc.AddSubOperation(step);
                        return true;
                      }});
  stand_.Layout.Pages.clear();
  // A step noting repagination after the range asks for the whole view.
  stand_.Model.Shell.Window.Repaints = 0;
  doc_->PerformAction(1, TActionArgs());
  EXPECT_EQ(1, stand_.Model.Shell.Window.Repaints);

  // A range alone repaints only the range.
  previous_ =
      SetActionWorker(1, {[](TActionCall& call) {
                        TSetTextStep* step = new TSetTextStep(call.Doc, 2, "y");
                        call.Doc.PushFlagOn(efRepaginationSuspended);
                        step->Redo();
                        call.Doc.PopFlag();
                        call.Doc.AddSubOperation(step);
                        MakeDocRange(2, 0, 2, 1, call.Doc.CurrentPostActions().RepaintRange);
                        return true;
                      }});
  stand_.Model.Shell.Window.Repaints = 0;
  stand_.View.Repainted.clear();
  doc_->PerformAction(1, TActionArgs());
  EXPECT_EQ(0, stand_.Model.Shell.Window.Repaints);
  ASSERT_EQ(1u, stand_.View.Repainted.size());
  EXPECT_EQ(1, stand_.View.Repainted[0].End.Offset);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// A caret left in a cell that continues a vertical merge goes to offset 0 of the merge's
// first paragraph; elsewhere it stays where the post-actions put it.
TEST(PostActionsCaret, LeavesCellsThatContinueAVerticalMerge) {
  TEditStandIns stand;
  TDoc doc(false);
  TTableBuilder b;
  TTableRow& top = b.Row(0, {1000, 2000}, {{"top", "second"}});
  TTableRow& middle = b.Row(0, {1000, 2000});
  TTableRow& bottom = b.Row(0, {1000, 2000});
  b.Text("after");
  b.Build(doc);
  top.Cells[0].MergeFirst = top.Cells[0].MergeMember = 1;
  middle.Cells[0].MergeMember = 1;
  bottom.Cells[0].MergeMember = 1;
  // Pars: 0 1 (the merge's first cell) | 2 | 3 row end; 4 | 5 | 6; 7 | 8 | 9; 10 "after".
  const struct {
    int32_t par, offset, wantPar, wantOffset;
  } cases[] = {{4, 2, 0, 0}, {7, 0, 0, 0}, {1, 3, 1, 3}, {5, 1, 5, 1}, {10, 2, 10, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.par) + "," + std::to_string(c.offset));
    MakeDocPos(c.par, c.offset, doc.PostActions.Caret);
    doc.ApplyPostActions();
    EXPECT_EQ(doc.Caret.Par, c.wantPar);
    EXPECT_EQ(doc.Caret.Offset, c.wantOffset);
  }
}

}  // namespace
}  // namespace qv::test
