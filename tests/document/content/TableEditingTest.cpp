#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocBuilder.h"
#include "document/content/ContentServices.h"
#include "document/content/TableEditing.h"
#include "TableTexts.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/EditStandIns.h"
#include "document/editing/SectionSteps.h"
#include "document/layout/Boxes.h"
#include "document/structure/TableFixture.h"
#include "document/structure/Tables.h"

namespace qv::test {
namespace {

using EdgeGrid = std::vector<std::vector<int32_t>>;       // per row: left edge, then right edges

class TableEditingTest : public ::testing::Test {
 protected:
  TableEditingTest() {
    RegisterTableWorkers();
    content_ = SetEditContent(&ContentServices());
  }
  ~TableEditingTest() override {
    doc_.reset();
    for (uint8_t kind : {62, 63, 68, 69, 70, 71, 72, 73, 74, 75}) SetActionWorker(kind, TActionWorker());
    SetEditContent(content_);
  }

  // "before", rows of equal cells (width each) from x = 0, "after". With 3 x 3 the
  // paragraphs are: 0 before; row r: cells 1 + 4r .. 3 + 4r ("rXcY"), row end 4 + 4r.
  void Build(int32_t rows, int32_t cells, int32_t width = 1440) {
    std::vector<std::vector<int32_t>> table(static_cast<size_t>(rows));
    for (auto& row : table)
      for (int32_t c = 1; c <= cells; ++c) row.push_back(width * c);
    BuildRows(table);
  }
  void BuildRows(const std::vector<std::vector<int32_t>>& rights,
                 const std::vector<int32_t>& lefts = {}) {
    NewDoc();
    TDocBuilder b;
    b.Par("before");
    for (size_t r = 0; r < rights.size(); ++r)
      rows_.push_back(&b.Row(r < lefts.size() ? lefts[r] : 0, rights[r]));
    b.Par("after");
    b.Build(*doc_);
    ClearTableCache(*doc_);
  }
  void NewDoc() {
    doc_ = std::make_unique<TDoc>(false);
    rows_.clear();
    stand_.Shell.Held.clear();
    stand_.Shell.Held.insert(doc_.get());
    stand_.Shell.Messages.clear();
  }
  void Select(const Q& ranges) { SelectRanges(*doc_, ranges); }
  void Caret(int32_t par, int32_t offset = 0) { PlaceCaretOnly(*doc_, par, offset); }
  std::vector<TTableRow*> TableRows() {
    ClearTableCache(*doc_);
    std::vector<TTableRow*> rows;
    TDocRange table;
    GetTableRows(*doc_, 1, rows, table);
    return rows;
  }
  EdgeGrid RowEdges() {
    EdgeGrid e;
    for (const TTableRow* row : TableRows()) {
      std::vector<int32_t> v{row->LeftEdge};
      for (int32_t c = 0; c < row->CellCount; ++c) v.push_back(row->Cells[static_cast<size_t>(c)].RightEdge);
      e.push_back(v);
    }
    return e;
  }
  // The cells' texts row by row (paragraphs of a cell joined by "|").
  CellGrid CellTexts(int32_t from = 1) { return TableCellTexts(*doc_, from); }
  void Act(uint8_t kind) { doc_->PerformAction(kind, TActionArgs()); }
  template <class T>
  void Act(uint8_t kind, T value) {
    doc_->PerformAction(kind, TActionArgs(value));
  }
  Q Selection() { return Ranges(*doc_->Selection); }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::vector<TTableRow*> rows_;  // as built
  IEditContent* content_ = nullptr;
};

// ---- The merge test ----

TEST_F(TableEditingTest, MergeTestAnswersAndReasons) {
  struct Case {
    const char* name;
    Q ranges;
    bool can;
    int32_t reason;
  };
  const Case cases[] = {
      {"two cells side by side", {{1, 0, 2, 5}}, true, mrNotMergeable},
      {"a row end alone", {{4, 0, 4, 1}}, false, mrOnlyRowEnds},
      {"inside one cell", {{5, 1, 5, 3}}, false, mrSingleCell},
      {"an L-shaped block", {{1, 0, 2, 5}, {5, 0, 5, 5}}, false, mrNotMergeable},
      {"a 2 x 2 block", {{1, 0, 2, 5}, {5, 0, 6, 5}}, true, mrNotMergeable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(3, 3);
    Select(c.ranges);
    TMergeCellsState state;
    EXPECT_EQ(c.can, CanMergeCells(*doc_, state));
    EXPECT_EQ(c.can ? 1 : 0, state.CanMerge);
    EXPECT_EQ(c.reason, state.Reason);
  }
  Build(3, 3);
  Select({{1, 0, 2, 5}});
  TMergeCellsState state;
  ASSERT_TRUE(CanMergeCells(*doc_, state));
  EXPECT_EQ(0, state.Left);
  EXPECT_EQ(2880, state.Right);
  EXPECT_EQ(0, state.FirstRow);
  EXPECT_EQ(0, state.LastRow);
  EXPECT_EQ("the selected fragment in the active document contains only \"end of row\" characters",
            MergeReasonText(mrOnlyRowEnds));
  Caret(5);
  EXPECT_FALSE(CanMergeCells(*doc_, state));
  EXPECT_EQ(mrSingleCell, state.Reason);
  // A vertical merge's first cell stands for its rows below: with row 1's free cell the
  // block is whole.
  NewDoc();
  TDocBuilder b;
  b.Par("before");
  MergeCell(b.Row(0, {1440, 2880}), 0, true);
  MergeCell(b.Row(0, {1440, 2880}, {{""}}), 0, false);
  b.Par("after");
  b.Build(*doc_);
  ClearTableCache(*doc_);
  Select({{1, 0, 2, 5}, {5, 0, 5, 5}});
  ASSERT_TRUE(CanMergeCells(*doc_, state));
  EXPECT_EQ(0, state.FirstRow);
  EXPECT_EQ(1, state.LastRow);
  EXPECT_EQ(2880, state.Right);
  Select({{2, 0, 2, 5}, {5, 0, 5, 5}});  // the right column only
  ASSERT_TRUE(CanMergeCells(*doc_, state));
  EXPECT_EQ(1440, state.Left);
}

// ---- Columns ----

TEST_F(TableEditingTest, ColumnLimitOfSixtyThreeCells) {
  for (const int32_t cells : {63, 62}) {
    SCOPED_TRACE(cells);
    Build(1, cells, 100);
    Caret(cells);  // the row's last cell
    Act(74);       // right
    const std::vector<TTableRow*> rows = TableRows();
    if (cells == 63) {
      EXPECT_EQ((std::vector<std::string>{kTooManyColumnsText}), stand_.Shell.Messages);
      EXPECT_EQ(63, rows[0]->CellCount);
      EXPECT_FALSE(doc_->CanUndo());
    } else {
      EXPECT_TRUE(stand_.Shell.Messages.empty());
      EXPECT_EQ(63, rows[0]->CellCount);
      EXPECT_EQ(6300, rows[0]->Cells[62].RightEdge);
    }
  }
  // Testing refuses without a message.
  Build(1, 63, 100);
  Caret(63);
  EXPECT_FALSE(InsertColumns(*doc_, false, nullptr, true));
  EXPECT_TRUE(stand_.Shell.Messages.empty());
  doc_->HitCellPar = 5;
  EXPECT_FALSE(CanAddColumn(*doc_));
  EXPECT_EQ(1u, stand_.Shell.Messages.size());
}

TEST_F(TableEditingTest, TwoColumnsLeftOfTwoSelectedCellsWidenEveryRowAndUndoAsOne) {
  Build(3, 3);
  Select({{2, 0, 3, 5}});  // row 0, cells 1 and 2
  const int32_t pars = doc_->ParCount();
  Act(73);
  EXPECT_EQ((EdgeGrid{{0, 1440, 2880, 4320, 5760, 7200}, {0, 1440, 2880, 4320, 5760, 7200},
                   {0, 1440, 2880, 4320, 5760, 7200}}),
            RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "", "", "r0c1", "r0c2"}, {"r1c0", "", "", "r1c1", "r1c2"},
                   {"r2c0", "", "", "r2c1", "r2c2"}}),
            CellTexts());
  EXPECT_EQ(pars + 6, doc_->ParCount());
  doc_->Undo(true);
  EXPECT_EQ((EdgeGrid{{0, 1440, 2880, 4320}, {0, 1440, 2880, 4320}, {0, 1440, 2880, 4320}}), RowEdges());
  EXPECT_EQ(pars, doc_->ParCount());
}

TEST_F(TableEditingTest, ColumnAtADoubleClickedBorderSharesTheSelectedWidth) {
  Build(3, 3, 2400);
  Select({{1, 0, 12, 1}});  // the whole table
  doc_->TableBorderTarget = TTableBorderTarget{2, 1, 0, 0, 4800};
  Act(70);
  EXPECT_EQ((EdgeGrid{{0, 1800, 3600, 5400, 7200}, {0, 1800, 3600, 5400, 7200}, {0, 1800, 3600, 5400, 7200}}),
            RowEdges());
  EXPECT_EQ((std::vector<std::string>{"r0c0", "r0c1", "", "r0c2"}), CellTexts()[0]);
  EXPECT_EQ(3, doc_->Caret.Par);  // the new cell of the first row
  EXPECT_EQ(0, doc_->TableBorderTarget.Kind);  // cleared after the action
  doc_->Undo(true);
  EXPECT_EQ((EdgeGrid{{0, 2400, 4800, 7200}, {0, 2400, 4800, 7200}, {0, 2400, 4800, 7200}}), RowEdges());
}

TEST_F(TableEditingTest, ColumnAtABorderWithoutSelectionGrowsTheRows) {
  // Row 1 starts right of the border and moves whole; x falls inside row 2's second cell,
  // which widens; row 0 takes a new cell as wide as its cell left of the border.
  BuildRows({{1000, 2000}, {2000, 3000}, {500, 2000}}, {0, 1200, 0});
  Caret(1);
  doc_->TableBorderTarget = TTableBorderTarget{2, 1, 0, 0, 1000};
  Act(70);
  EXPECT_EQ((EdgeGrid{{0, 1000, 2000, 3000}, {2200, 3000, 4000}, {0, 500, 3000}}), RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "", "r0c1"}, {"r1c0", "r1c1"}, {"r2c0", "r2c1"}}), CellTexts());
}

// ---- Rows ----

TEST_F(TableEditingTest, RowAtABorderCopiesTheRowAbove) {
  Build(2, 2);
  rows_[0]->Height = -500;
  MergeCell(*rows_[0], 1, true);
  MergeCell(*rows_[1], 1, false);
  const uint32_t above = rows_[0]->Handle();
  doc_->TableBorderTarget = TTableBorderTarget{1, 1, above, rows_[1]->Handle(), 0};
  Caret(1);
  Act(70);
  std::vector<TTableRow*> rows = TableRows();
  ASSERT_EQ(3u, rows.size());
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1"}, {"", ""}, {"r1c0", "r1c1"}}), CellTexts());
  EXPECT_EQ(-500, rows[1]->Height);
  EXPECT_EQ(4, doc_->Caret.Par);  // the new row's first cell
  // At the table's end the copy loses its merge flags.
  doc_->TableBorderTarget = TTableBorderTarget{1, 1, rows[2]->Handle(), 0, 0};
  Act(70);
  rows = TableRows();
  ASSERT_EQ(4u, rows.size());
  EXPECT_EQ(0, rows[3]->Cells[1].MergeMember);
  doc_->Undo(true);
  doc_->Undo(true);
  EXPECT_EQ(2u, TableRows().size());
  // A target naming no row of the table changes nothing.
  doc_->TableBorderTarget = TTableBorderTarget{1, 1, 0, 0, 0};
  Act(70);
  EXPECT_EQ(2u, TableRows().size());
}

TEST_F(TableEditingTest, RowsAboveAndBelowGroupsOfSelectedRows) {
  struct Case {
    uint8_t kind;
    CellGrid texts;
  };
  const Case cases[] = {
      {71, {{"", ""}, {"", ""}, {"r0c0", "r0c1"}, {"r1c0", "r1c1"}, {"r2c0", "r2c1"}, {"", ""},
            {"r3c0", "r3c1"}}},
      {72, {{"r0c0", "r0c1"}, {"r1c0", "r1c1"}, {"", ""}, {"", ""}, {"r2c0", "r2c1"},
            {"r3c0", "r3c1"}, {"", ""}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    // Rows 0 and 1 form one group, row 3 another.
    Build(4, 2);
    Select({{1, 0, 5, 2}, {10, 1, 10, 3}});
    Act(c.kind);
    EXPECT_EQ(c.texts, CellTexts());
    doc_->Undo(true);
    EXPECT_EQ(4u, TableRows().size());
  }
}

// ---- Cells ----

TEST_F(TableEditingTest, ShiftingACellDownMovesItsColumnIntoAnAppendedRow) {
  Build(3, 2);
  Select({{1, 0, 1, 5}});  // row 0's first cell
  const uint8_t down = 1;
  Act(75, down);
  EXPECT_EQ((CellGrid{{"", "r0c1"}, {"r0c0", "r1c1"}, {"r1c0", "r2c1"}, {"r2c0", ""}}), CellTexts());
  EXPECT_EQ((Q{{1, 0, 1, 1}}), Selection());  // the emptied cell
  for (const TTableRow* row : TableRows()) EXPECT_EQ(0u, row->Cells[0].Scratch1);
  doc_->Undo(true);
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1"}, {"r1c0", "r1c1"}, {"r2c0", "r2c1"}}), CellTexts());
  EXPECT_EQ(3u, TableRows().size());
}

TEST_F(TableEditingTest, ShiftingTwoRowsOfCellsDownRunsTwoPasses) {
  Build(3, 2);
  Select({{2, 0, 2, 5}, {5, 0, 5, 5}});  // the second cells of rows 0 and 1
  const uint8_t down = 1;
  Act(75, down);
  EXPECT_EQ((CellGrid{{"r0c0", ""}, {"r1c0", ""}, {"r2c0", "r0c1"}, {"", "r1c1"}, {"", "r2c1"}}),
            CellTexts());
}

TEST_F(TableEditingTest, ShiftingCellsRightInsertsLeftOfThemInTheirRowsOnly) {
  Build(2, 2);
  Select({{4, 0, 4, 5}});  // row 1's first cell
  const uint8_t right = 0;
  Act(75, right);
  EXPECT_EQ((EdgeGrid{{0, 1440, 2880}, {0, 1440, 2880, 4320}}), RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1"}, {"", "r1c0", "r1c1"}}), CellTexts());
  // A full row refuses with the message and changes nothing.
  Build(2, 63, 100);
  Caret(65);  // row 1's first cell
  Act(75, right);
  EXPECT_EQ((std::vector<std::string>{kTooManyColumnsText}), stand_.Shell.Messages);
  EXPECT_EQ(63, TableRows()[1]->CellCount);
  EXPECT_FALSE(doc_->CanUndo());
}

// ---- Even heights and widths ----

class RowBoxes {
 public:
  ~RowBoxes() {
    for (int32_t i = 0; i < doc_->Pages.Count(); ++i) PutBox(static_cast<TPage*>(doc_->Pages.Get(i)));
    doc_->Pages.Clear();
    FreeBoxPools();  // pooled boxes would outlive the pools' own storage at exit
  }
  // One page with the table's box; per row one cell box of the height holding one child box
  // of the content height.
  RowBoxes(TDoc& doc, int32_t tableFirstPar, const std::vector<TTableRow*>& rows,
           const std::vector<std::pair<int32_t, int32_t>>& heights)
      : doc_(&doc) {
    TPage* page = GetPage(doc);
    doc.Pages.Add(page);
    auto* table = static_cast<TTableBox*>(GetBox(page, bkTable));
    table->FirstPar = tableFirstPar;
    page->AddChild(table);
    for (size_t r = 0; r < rows.size(); ++r) {
      auto* cell = static_cast<TCellBox*>(GetBox(table, bkCell));
      cell->Flags = bfCell;
      cell->Row = rows[r];
      cell->Cell = &rows[r]->Cells[0];
      cell->CellIndex = 0;
      cell->Rect = {0, 0, 1440, heights[r].first};
      TBox* content = GetBox(cell, bkBox);
      content->Rect = {0, 0, 1440, heights[r].second};
      cell->AddChild(content);
      table->AddChild(cell);
    }
  }

 private:
  TDoc* doc_;
};

TEST_F(TableEditingTest, RowsDistributedEvenly) {
  struct Case {
    int32_t content;
    int32_t exactRow;
    std::vector<int32_t> heights;
  };
  const Case cases[] = {
      {500, -1, {600, 600, 600}},
      {700, -1, {700, 700, 700}},
      {500, 1, {600, -600, 600}},  // an exact row stays exact
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    Build(3, 1);
    if (c.exactRow >= 0) rows_[static_cast<size_t>(c.exactRow)]->Height = -600;
    const std::vector<TTableRow*> rows = TableRows();
    RowBoxes boxes(*doc_, 1, rows, {{300, 200}, {600, c.content}, {900, 300}});
    Caret(1);
    Act(68);
    std::vector<int32_t> heights;
    for (const TTableRow* row : rows) heights.push_back(row->Height);
    EXPECT_EQ(c.heights, heights);
    doc_->Undo(true);
    EXPECT_EQ(0, rows[0]->Height);
  }
  // Halves round to even; a row without laid-out parts still counts.
  EXPECT_EQ(2, EvenRowHeight({{5, 0, 2}}));             // 2.5 -> 2
  EXPECT_EQ(4, EvenRowHeight({{7, 0, 2}}));             // 3.5 -> 4
  EXPECT_EQ(2, EvenRowHeight({{0, 5, 2}}));             // content 2.5 -> 2
  EXPECT_EQ(3, EvenRowHeight({{6, 0, 1}, {0, 0, 0}}));  // 6 / 2 rows
  EXPECT_EQ(0, EvenRowHeight({{0, 0, 0}}));
}

TEST_F(TableEditingTest, ColumnsOfASelectedBlockDistributedEvenly) {
  BuildRows({{1000, 3000, 4000}, {1000, 3000, 4000}});
  Select({{1, 0, 2, 5}, {5, 0, 6, 5}});  // the first two cells of both rows
  Act(69);
  EXPECT_EQ((EdgeGrid{{0, 1500, 3000, 4000}, {0, 1500, 3000, 4000}}), RowEdges());
  doc_->Undo(true);
  EXPECT_EQ((EdgeGrid{{0, 1000, 3000, 4000}, {0, 1000, 3000, 4000}}), RowEdges());
  // A single column is no block: nothing changes, nothing is recorded.
  doc_->Undo(true);
  Select({{1, 0, 1, 5}, {5, 0, 5, 5}});
  Act(69);
  EXPECT_EQ((EdgeGrid{{0, 1000, 3000, 4000}, {0, 1000, 3000, 4000}}), RowEdges());
  EXPECT_FALSE(doc_->CanUndo());
  // Without a selection every row is evened over its width (4000 / 3: 1333, 2667).
  Caret(1);
  Act(69);
  EXPECT_EQ((EdgeGrid{{0, 1333, 2667, 4000}, {0, 1333, 2667, 4000}}), RowEdges());
}

// ---- Tab between cells ----

TEST_F(TableEditingTest, TabSelectsTheNextCellAndAddsARowAtTheEnd) {
  Build(2, 2);
  int32_t par = 2;  // row 0's last cell
  Caret(par);
  Act(62, par);
  EXPECT_EQ((Q{{4, 0, 4, 4}}), Selection());  // row 1's first cell, without its mark
  EXPECT_EQ("scroll to caret 4", stand_.Layout.Requests.back());
  par = 5;  // the table's last cell
  Caret(par);
  Act(62, par);
  ASSERT_EQ(3u, TableRows().size());
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1"}, {"r1c0", "r1c1"}, {"", ""}}), CellTexts());
  EXPECT_TRUE(doc_->Selection->IsCaretOnly());  // an empty cell: a bare caret
  EXPECT_EQ(7, doc_->Caret.Par);
  EXPECT_EQ(0, TableRows()[2]->Cells[0].MergeMember);
  doc_->Undo(true);
  EXPECT_EQ(2u, TableRows().size());
}

TEST_F(TableEditingTest, ShiftTabStopsInTheFirstCell) {
  Build(2, 2);
  Caret(1);
  EXPECT_FALSE(MoveToPreviousCell(*doc_));
  EXPECT_EQ(1, doc_->Caret.Par);
  Caret(4);  // row 1's first cell: back to row 0's last cell
  EXPECT_TRUE(MoveToPreviousCell(*doc_));
  EXPECT_EQ((Q{{2, 0, 2, 4}}), Selection());
}

TEST_F(TableEditingTest, TabIntoAMergedGroupReturnsToItsRow) {
  // Row 0's middle cell starts a vertical merge that row 1's middle cell continues.
  NewDoc();
  TDocBuilder b;
  b.Par("before");
  rows_.push_back(&MergeCell(b.Row(0, {1440, 2880, 4320}), 1, true));
  rows_.push_back(&MergeCell(b.Row(0, {1440, 2880, 4320}, {{"r1c0"}, {""}}), 1, false));
  b.Par("after");
  b.Build(*doc_);
  ClearTableCache(*doc_);
  int32_t par = 5;  // row 1's first cell
  Caret(par);
  Act(62, par);
  EXPECT_EQ((Q{{2, 0, 2, 4}}), Selection());  // the group's top cell
  par = doc_->Caret.Par;
  Act(62, par);
  EXPECT_EQ((Q{{7, 0, 7, 4}}), Selection());  // row 1's last cell
}

// ---- Row formats ----

TEST_F(TableEditingTest, RelativeWidthFollowsARowFormatChange) {
  Build(2, 2, 4500);
  for (TTableRow* row : rows_) {
    row->PreferredWidth = 5000;  // 100 %
    row->LayoutWidth = 9000;
  }
  // The last cell of both rows narrowed by 900 twips.
  TFormatRowsRequest request;
  for (TTableRow* row : rows_) {
    TRowFormat image = row->Format();
    image.Cells[1].RightEdge = 8100;
    request.Rows.push_back(row);
    request.Formats.push_back(image);
  }
  request.Paragraph = 1;
  Caret(1);
  Act(63, request);
  EXPECT_EQ(4500, rows_[0]->PreferredWidth);
  EXPECT_EQ(4500, rows_[1]->PreferredWidth);
  EXPECT_EQ(1, rows_[1]->Changed);
  doc_->Undo(true);
  EXPECT_EQ(5000, rows_[0]->PreferredWidth);
  EXPECT_EQ(9000, rows_[1]->Cells[1].RightEdge);
  doc_->Redo();
  EXPECT_EQ(4500, rows_[1]->PreferredWidth);
}

TEST_F(TableEditingTest, CellAlignmentCommandsFillOneRequest) {
  Build(2, 2);
  Select({{2, 0, 2, 5}, {4, 0, 4, 5}});  // row 0's second cell and row 1's first
  AlignCells(*doc_, 1, 2);
  std::vector<TTableRow*> rows = TableRows();
  EXPECT_EQ(0, rows[0]->Cells[0].VerticalAlignment);
  EXPECT_EQ(1, rows[0]->Cells[1].VerticalAlignment);
  EXPECT_EQ(1, rows[1]->Cells[0].VerticalAlignment);
  EXPECT_EQ(2, doc_->Par(2)->Format[paAlignment]);
  EXPECT_EQ(2, doc_->Par(4)->Format[paAlignment]);
  EXPECT_EQ(0, doc_->Par(1)->Format[paAlignment]);
  doc_->Undo(true);
  EXPECT_EQ(0, TableRows()[0]->Cells[1].VerticalAlignment);
  EXPECT_EQ(0, doc_->Par(2)->Format[paAlignment]);
}

}  // namespace
}  // namespace qv::test
