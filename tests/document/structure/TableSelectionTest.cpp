#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "document/DocBuilder.h"
#include "document/structure/TableFixture.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

// A main text of "before", a table and "after". With three rows of three 1440-twip cells the
// paragraphs are: 0 before; row r: cells 1 + 4r, 2 + 4r, 3 + 4r (each "rXcY" + cell mark,
// length 5) and the row end 4 + 4r; 13 after.
class TableViewsTest : public ::testing::Test {
 protected:
  void Build(int32_t rows, int32_t cells) {
    doc_ = std::make_unique<TDoc>(false);
    TDocBuilder b;
    b.Par("before");
    std::vector<int32_t> rights;
    for (int32_t c = 1; c <= cells; ++c) rights.push_back(1440 * c);
    for (int32_t r = 0; r < rows; ++r) b.Row(0, rights);
    b.Par("after");
    b.Build(*doc_);
    ClearTableCache(*doc_);
  }
  // Selects the ranges (start par, start offset, end par, end offset).
  void Select(const Q& ranges) {
    TCompoundFragment& sel = *doc_->Selection;
    sel.SetCount(static_cast<int32_t>(ranges.size()));
    for (size_t i = 0; i < ranges.size(); ++i)
      sel.Range(static_cast<int32_t>(i)) = R(ranges[i][0], ranges[i][1], ranges[i][2], ranges[i][3]);
    MakeDocPos(ranges.back()[2], ranges.back()[3], doc_->Caret);
    doc_->CurrentParFormat = doc_->Par(ranges.front()[0])->Format;
  }
  void Caret(int32_t par) {
    doc_->Selection->Reset();
    MakeDocPos(par, 0, doc_->Caret);
    doc_->CurrentParFormat = doc_->Par(par)->Format;
  }

  TTableStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// A document built again holds only the rows of its new paragraphs; a builder built twice
// into it keeps its own.
TEST_F(TableViewsTest, ARebuiltDocumentHasOnlyItsNewRows) {
  Build(3, 2);
  ASSERT_EQ(doc_->TableRows.Count(), 3);
  TDocBuilder again;
  again.Par("before");
  again.Row(0, {1440});
  again.Build(*doc_);
  again.Build(*doc_);
  ASSERT_EQ(doc_->TableRows.Count(), 1);
  EXPECT_EQ(doc_->TableRows.Get(0), GetRowFormat(*doc_, 2));
}

TEST_F(TableViewsTest, KindOfTheSelection) {
  struct Case {
    const char* name;
    Q ranges;
    uint8_t kind;
  };
  const Case cases[] = {
      {"second column", {{2, 0, 2, 5}, {6, 0, 6, 5}, {10, 0, 10, 5}}, tskColumns},
      {"first two columns", {{1, 0, 2, 5}, {5, 0, 6, 5}, {9, 0, 10, 5}}, tskColumns},
      {"column without its last cell", {{2, 0, 2, 5}, {6, 0, 6, 5}}, tskNone},
      {"two whole rows", {{1, 0, 8, 1}}, tskRows},
      {"two rows without their row ends", {{1, 0, 3, 5}, {5, 0, 7, 5}}, tskRows},
      {"all three rows", {{1, 0, 12, 1}}, tskTable},
      {"a row end alone", {{4, 0, 4, 1}}, tskRows},
      {"every row end", {{4, 0, 4, 1}, {8, 0, 8, 1}, {12, 0, 12, 1}}, tskTable},
      {"inside a cell", {{5, 1, 5, 3}}, tskNone},
      {"reaching past the table", {{11, 0, 13, 2}}, tskNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(3, 3);
    Select(c.ranges);
    EXPECT_EQ(c.kind, GetTableSelectionKind(*doc_));
  }
}

TEST_F(TableViewsTest, KindAtACaretInAOneCellRow) {
  // One row of one cell: the whole table.
  Build(1, 1);
  Caret(1);
  EXPECT_EQ(tskTable, GetTableSelectionKind(*doc_));
  Build(3, 1);
  Caret(3);
  EXPECT_EQ(tskRows, GetTableSelectionKind(*doc_));
  // The only cell of its row selected whole is the row; part of its text is not.
  Select({{3, 0, 3, 5}});
  EXPECT_EQ(tskRows, GetTableSelectionKind(*doc_));
  Select({{3, 1, 3, 2}});
  EXPECT_EQ(tskNone, GetTableSelectionKind(*doc_));
  Build(3, 2);
  Caret(4);
  EXPECT_EQ(tskNone, GetTableSelectionKind(*doc_));
}

TEST_F(TableViewsTest, CellStartsOfASelectionAcrossARowEnd) {
  Build(3, 3);
  // From the middle of row 0's last cell to the middle of row 1's first cell: the row end
  // between them is not a cell of the selection.
  Select({{3, 2, 5, 2}});
  EXPECT_EQ((std::vector<int32_t>{3, 5}), GetSelectedCellStarts(*doc_));
  Caret(6);
  EXPECT_EQ((std::vector<int32_t>{6}), GetSelectedCellStarts(*doc_));
}

TEST_F(TableViewsTest, ColumnBlockOfWholeCells) {
  Build(3, 3);
  TDocRange table;
  GetTableRange(*doc_, 1, table);
  auto block = [&] {
    TCompoundFragment* f = GetSelectedColumnBlock(*doc_, table);
    Q q = Ranges(*f);
    PutFragment(f);
    return q;
  };
  Select({{1, 0, 2, 5}, {5, 0, 6, 5}});
  EXPECT_EQ((Q{{1, 0, 2, 5}, {5, 0, 6, 5}}), block());
  // A range that stops inside a cell, a single column, rows that are not consecutive.
  for (const Q& invalid : {Q{{1, 0, 2, 3}, {5, 0, 6, 5}}, Q{{2, 0, 2, 5}, {6, 0, 6, 5}},
                           Q{{1, 0, 2, 5}, {9, 0, 10, 5}}}) {
    Select(invalid);
    EXPECT_TRUE(block() == (Q{{0, 0, 0, 0}}));
  }
}

TEST_F(TableViewsTest, ColumnBlockReachesDownThroughAMerge) {
  // Row 0's first cell starts a vertical merge that row 1's first cell continues.
  doc_ = std::make_unique<TDoc>(false);
  TDocBuilder b;
  b.Par("before");
  MergeCell(b.Row(0, {1440, 2880}), 0, true);
  MergeCell(b.Row(0, {1440, 2880}, {{""}}), 0, false);
  b.Par("after");
  b.Build(*doc_);
  ClearTableCache(*doc_);
  TDocRange table;
  GetTableRange(*doc_, 1, table);
  // Both cells of row 0 and the free cell of row 1: the continuation joins the block.
  Select({{1, 0, 2, 5}, {5, 0, 5, 5}});
  TCompoundFragment* f = GetSelectedColumnBlock(*doc_, table);
  EXPECT_EQ((Q{{1, 0, 2, 5}, {4, 0, 5, 5}}), Ranges(*f));
  PutFragment(f);
  // Row 0 alone: the merge reaches a row whose boundaries differ from the block's.
  Select({{1, 0, 2, 5}});
  f = GetSelectedColumnBlock(*doc_, table);
  EXPECT_TRUE(f->IsCaretOnly());
  PutFragment(f);
}

}  // namespace
}  // namespace qv::test
