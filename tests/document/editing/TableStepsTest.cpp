#include <gtest/gtest.h>

#include <memory>

#include "EditStandIns.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TableSteps.h"
#include "document/structure/TableFixture.h"

namespace qv::test {
namespace {

class TableStepsTest : public ::testing::Test {
 protected:
  void SetUp() override { doc_ = std::make_unique<TDoc>(false); }
  // Three rows of two cells over 0 | 1440 | 2880: a vertical merge runs down the first
  // column from row 0 into row 1, another down the second column from row 1 into row 2, so
  // that every cell of row 1 is a group member. Row 2's middle edge is 1441.
  void BuildMerged(int32_t middleHeight) {
    TTableBuilder b;
    b.Text("before");
    TTableRow& r0 = b.Row(0, {1440, 2880});
    TTableRow& r1 = b.Row(0, {1440, 2880}, {{""}, {"x"}});
    TTableRow& r2 = b.Row(0, {1441, 2880}, {{"y"}, {""}});
    b.Text("after");
    r0.Cells[0].MergeFirst = r0.Cells[0].MergeMember = 1;
    r1.Cells[0].MergeMember = 1;
    r1.Cells[1].MergeFirst = r1.Cells[1].MergeMember = 1;
    r2.Cells[1].MergeMember = 1;
    r1.Height = middleHeight;
    rows_ = {&r0, &r1, &r2};
    b.Build(*doc_);
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::vector<TTableRow*> rows_;
};

TEST_F(TableStepsTest, NormalizingGivesAMergedRowAHeight) {
  struct Case {
    int32_t height;
    int32_t expected;
  };
  for (const Case c : {Case{0, 360}, Case{-500, -500}, Case{200, 200}}) {
    SCOPED_TRACE(c.height);
    SetUp();
    BuildMerged(c.height);
    TOperation op(*doc_, 62);
    doc_->BeginOperation(&op);
    EXPECT_FALSE(NormalizeTable(*doc_, 3));
    doc_->EndOperation();
    EXPECT_EQ(0, rows_[0]->Height);
    EXPECT_EQ(c.expected, rows_[1]->Height);
    EXPECT_EQ(0, rows_[2]->Height);
    // The edges snap to the table's grid; the merges stay.
    EXPECT_EQ(1440, rows_[2]->Cells[0].RightEdge);
    EXPECT_TRUE(rows_[1]->Cells[0].IsContinuation());
    EXPECT_TRUE(rows_[1]->Cells[1].IsGroupFirst());
    for (int32_t i = op.Count() - 1; i >= 0; --i) op.Step(i)->Undo();
    EXPECT_EQ(c.height, rows_[1]->Height);
    EXPECT_EQ(1441, rows_[2]->Cells[0].RightEdge);
  }
}

TEST_F(TableStepsTest, NormalizingMendsMergeFlags) {
  TTableBuilder b;
  TTableRow& r0 = b.Row(0, {1440, 2880});
  TTableRow& r1 = b.Row(0, {1440, 2880}, {{"text"}, {""}});
  r0.Cells[1].MergeFirst = r0.Cells[1].MergeMember = 1;  // a lone first cell
  r0.HeaderRow = 0;
  r1.HeaderRow = 1;
  r1.Cells[0].MergeMember = 1;  // a continuation that holds text
  b.Build(*doc_);
  NormalizeTable(*doc_, 0);
  EXPECT_EQ(0, r0.Cells[1].MergeMember);
  EXPECT_EQ(0, r0.Cells[1].MergeFirst);
  EXPECT_EQ(0, r1.Cells[0].MergeMember);  // became a group's first, then lone
  EXPECT_EQ(0, r1.HeaderRow);
  // While the structural workers hold the flag, nothing happens.
  r1.HeaderRow = 1;
  doc_->PushFlagOn(dfNoTableNormalize);
  EXPECT_FALSE(NormalizeTable(*doc_, 0));
  doc_->PopFlag();
  EXPECT_EQ(1, r1.HeaderRow);
}

TEST_F(TableStepsTest, FormatRowsRecordsTheDifferencesAndPlacesTheTarget) {
  BuildMerged(0);
  TFormatRowsRequest request;
  request.Rows = {rows_[0]};
  request.Formats = {rows_[0]->Format()};
  request.Paragraph = 1;
  // Images equal to the rows record nothing.
  TOperation none(*doc_, 62);
  doc_->BeginOperation(&none);
  FormatRows(*doc_, request);
  doc_->EndOperation();
  EXPECT_TRUE(none.IsEmpty());
  // Row 2's off-grid edge snaps; row 0 gets a cell alignment and keep-together.
  request.Rows.push_back(rows_[2]);
  request.Formats.push_back(rows_[2]->Format());
  request.Formats[0].Cells[1].VerticalAlignment = 2;
  request.Formats[0].KeepTogether = 1;
  request.PointBefore = {100, 200};
  request.PointAfter = {300, 400};
  request.TargetPos.Par = 1;
  TOperation op(*doc_, 62);
  doc_->BeginOperation(&op);
  FormatRows(*doc_, request);
  doc_->EndOperation();
  ASSERT_EQ(1, op.Count());
  TSubOperation* step = op.Step(0);
  EXPECT_EQ(2, rows_[0]->Cells[1].VerticalAlignment);
  EXPECT_EQ(1, rows_[0]->KeepTogether);
  EXPECT_EQ(1440, rows_[2]->Cells[0].RightEdge);
  EXPECT_EQ(300, doc_->CurrentPostActions().TargetX);
  step->Undo();
  EXPECT_EQ(0, rows_[0]->Cells[1].VerticalAlignment);
  EXPECT_EQ(0, rows_[0]->KeepTogether);
  EXPECT_EQ(1441, rows_[2]->Cells[0].RightEdge);
  EXPECT_EQ(100, doc_->CurrentPostActions().TargetX);
  EXPECT_EQ(200, doc_->CurrentPostActions().TargetY);
  EXPECT_EQ(1, doc_->CurrentPostActions().TargetPar);
  step->Redo();
  EXPECT_EQ(2, rows_[0]->Cells[1].VerticalAlignment);
  EXPECT_EQ(1440, rows_[2]->Cells[0].RightEdge);
}

TEST_F(TableStepsTest, FormatRowsRefusesAMismatchedRequest) {
  BuildMerged(0);
  TFormatRowsRequest request;
  request.Rows = {rows_[0]};
  EXPECT_THROW(FormatRows(*doc_, request), Exception);
}

}  // namespace
}  // namespace qv::test
