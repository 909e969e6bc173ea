// Availability of the table commands that look at whole rows: distributing rows evenly and
// repeating rows as header rows.
#include <gtest/gtest.h>

#include "CommandTestSupport.h"
#include "document/editing/EditStandIns.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "generated/CommandIds.h"

namespace qv::test {
namespace {

class TableAvailabilityTest : public CommandFixture {
 protected:
  // "before", rows of two cells, "after". Row k holds paragraphs 1 + 3k (first cell),
  // 2 + 3k (second cell) and 3 + 3k (its end mark).
  TDoc& OpenTable(int32_t rows) {
    owned_.push_back(std::make_unique<TDoc>(true));
    table_ = owned_.back().get();
    TTableBuilder b;
    b.Text("before");
    for (int32_t r = 0; r < rows; ++r) b.Row(0, {1000, 2000});
    b.Text("after");
    b.Build(*table_);
    Shell.Docs.push_back(table_);
    Shell.Active = table_;
    return *table_;
  }
  void SelectRows(int32_t first, int32_t last, uint32_t flags = 0) {
    const int32_t end = 3 + 3 * last;
    if (flags & ssAdd) SaveSelectionForAdding(*table_);
    SetSelection(*table_, 1 + 3 * first, 0, end, table_->ParLength(end), flags);
    table_->CurrentParFormat[paTableNesting] = 1;  // the current formats of the table text
  }
  void PutCaret(int32_t par, int32_t offset) {
    CollapseSelection(*table_, 0);
    table_->Caret = TDocPos{par, offset};
    table_->CurrentParFormat[paTableNesting] = 1;
  }
  TTableStandIns tables_;
  std::vector<std::unique_ptr<TDoc>> owned_;
  TDoc* table_ = nullptr;
};

TEST_F(TableAvailabilityTest, DistributingRowsAtTheCaret) {
  OpenTable(1);
  PutCaret(1, 0);
  ExpectReason(cmd::DistributeRowsEvenly, "the table contains a single row");
  OpenTable(3);
  PutCaret(1, 0);
  ExpectReason(cmd::DistributeRowsEvenly, nullptr);
}

TEST_F(TableAvailabilityTest, DistributingSelectedRows) {
  OpenTable(4);
  SelectRows(0, 1);
  ExpectReason(cmd::DistributeRowsEvenly, nullptr);
  SelectRows(1, 3);
  ExpectReason(cmd::DistributeRowsEvenly, nullptr);
  SelectRows(2, 2);
  ExpectReason(cmd::DistributeRowsEvenly, "only one row selected");
  SelectRows(0, 0);
  SelectRows(2, 2, ssAdd);
  ExpectReason(cmd::DistributeRowsEvenly, "nonadjacent rows selected");
  SelectRows(0, 0);
  SelectRows(1, 1, ssAdd);
  ExpectReason(cmd::DistributeRowsEvenly, nullptr);
}

// Rows given by their cells' right edges; a cell edge marked negative starts a vertical
// merge in that row and continues it in the rows below that have the same edge marked 0.
TEST_F(TableAvailabilityTest, DistributingColumnsLooksAtVerticalMerges) {
  TFakeEditView view;
  IEditView* previous = SetEditView(&view);
  struct Case {
    const char* name;
    std::vector<std::vector<int32_t>> rows;  // per row: right edges
    std::vector<std::vector<int>> merge;     // per row and cell: 1 first, 2 continuation
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"single cells", {{3000}, {3000}}, {{0}, {0}}, "all the table rows have a single cell"},
      {"merge over rows of other cell counts",
       {{1000, 2000}, {1000, 1500, 2000}},
       {{1, 0}, {2, 0, 0}},
       "the table contains vertically merged cells, and the table rows have different number of cells"},
      {"merge over other edges",
       {{1000, 2000}, {1000, 2500}},
       {{1, 0}, {2, 0}},
       "the table contains vertically merged cells, and cell edges are not identical in all rows"},
      {"merge over the same edges", {{1000, 2000}, {1000, 2002}}, {{1, 0}, {2, 0}}, nullptr},
      {"plain grid", {{1000, 2000}, {1000, 2000}}, {{0, 0}, {0, 0}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    owned_.push_back(std::make_unique<TDoc>(true));
    table_ = owned_.back().get();
    TTableBuilder b;
    b.Text("before");
    for (size_t r = 0; r < c.rows.size(); ++r) {
      TTableRow& row = b.Row(0, c.rows[r]);
      for (size_t k = 0; k < c.merge[r].size(); ++k) {
        row.Cells[k].MergeMember = c.merge[r][k] != 0;
        row.Cells[k].MergeFirst = c.merge[r][k] == 1;
      }
    }
    b.Text("after");
    b.Build(*table_);
    Shell.Docs.push_back(table_);
    Shell.Active = table_;
    PutCaret(1, 0);
    ExpectReason(cmd::DistributeColumnsEvenly, c.reason);
  }
  // The plain grid with a selection: only whole cells count, some of a cell's text gives no
  // columns.
  SetSelection(*table_, 1, 0, 1, 2, 0);
  table_->CurrentParFormat[paTableNesting] = 1;
  ExpectReason(cmd::DistributeColumnsEvenly, "selected table columns cannot be distributed evenly");
  SetSelection(*table_, 4, 0, 5, table_->ParLength(5), 0);  // both cells of the second row
  table_->CurrentParFormat[paTableNesting] = 1;
  ExpectReason(cmd::DistributeColumnsEvenly, nullptr);
  SetEditView(previous);
}

TEST_F(TableAvailabilityTest, HeaderRowsStartAtTheTop) {
  TDoc& doc = OpenTable(3);
  const char* const topOnly =
      "only the table's first row or a contiguous sequence of the table's top rows can be repeated as header rows";
  SelectRows(0, 1);
  ExpectReason(cmd::RepeatAsHeaderRow, nullptr);
  SelectRows(1, 1);
  ExpectReason(cmd::RepeatAsHeaderRow, topOnly);
  SelectRows(0, 0);
  SelectRows(2, 2, ssAdd);
  ExpectReason(cmd::RepeatAsHeaderRow, topOnly);
  // Below a header row the next row may join it; a selection holding a header row may
  // always take the command (to turn it off).
  GetRowFormat(doc, 1)->HeaderRow = 1;
  SelectRows(1, 1);
  ExpectReason(cmd::RepeatAsHeaderRow, nullptr);
  SelectRows(0, 2);
  ExpectReason(cmd::RepeatAsHeaderRow, nullptr);
  PutCaret(7, 1);
  ExpectReason(cmd::RepeatAsHeaderRow, topOnly);
}

}  // namespace
}  // namespace qv::test
