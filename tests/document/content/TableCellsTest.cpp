/*
 * Tests editing of tables in a document: merging, splitting and deleting cells, inserting tables,
 * and turning text into tables and back. A test builds a small document, puts a caret or a
 * selection in it, performs a numbered action and reads the result back as cell texts, row edges
 * or plain paragraph texts. Many then undo and compare with an image taken before the action.
 * Split sizes and the separator for table-to-text travel through the shared TableDialogValues(),
 * so they must be set before the action runs. Rows are looked up again after an action, because
 * the edit may have added, removed or replaced them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/DocBuilder.h"
#include "document/content/ContentServices.h"
#include "document/content/TableCells.h"
#include "document/content/TableEditing.h"
#include "TableTexts.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocImage.h"
#include "document/editing/EditStandIns.h"
#include "document/structure/TableFixture.h"
#include "document/structure/Tables.h"
#include "foundation/Options.h"

namespace qv::test {
namespace {

using EdgeGrid = std::vector<std::vector<int32_t>>;       // per row: left edge, then right edges
using Cells = std::vector<std::vector<std::string>>;     // one row's cells, paragraph texts each

// The action workers, the edit content and the dialog values live outside the fixture, so the
// constructor installs them and the destructor undoes this. Otherwise one test's settings would
// reach the next in the same process.
class TableCellsTest : public ::testing::Test {
 protected:
  TableCellsTest() {
    RegisterTableWorkers();
    RegisterTableCellWorkers();
    // The call hands back the content that was active before; it is kept in content_ so that the
    // destructor can put it back.
    content_ = SetEditContent(&ContentServices());
    TableDialogValues() = TTableDialogValues{};
  }
  ~TableCellsTest() override {
    // The document goes first, while the workers and the content services it was edited with are
    // still installed.
    doc_.reset();
    for (uint8_t kind : {61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76, 77, 78})
      SetActionWorker(kind, TActionWorker());
    SetEditContent(content_);
    TableDialogValues() = TTableDialogValues{};
  }

  // "before", the rows (right edges, cells' paragraphs), "after".
  void BuildRows(const std::vector<std::vector<int32_t>>& rights, const std::vector<Cells>& cells = {}) {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.clear();
    // The set holds raw document pointers, so the replaced document's pointer is cleared out
    // before the new one is entered.
    stand_.Shell.Held.insert(doc_.get());
    TDocBuilder b;
    b.Par("before");
    rows_.clear();
    // A row without an entry in cells gets an empty list, and the tests then find generated texts
    // such as "r0c1" in it. To get a cell that is really empty, pass {""}, not {}.
    for (size_t r = 0; r < rights.size(); ++r)
      rows_.push_back(&b.Row(0, rights[r], r < cells.size() ? cells[r] : Cells{}));
    b.Par("after");
    b.Build(*doc_);
    ClearTableCache(*doc_);
  }
  // Builds cells of equal width, so three give the right edges 1440, 2880, 4320. A row of n cells
  // takes n + 1 paragraphs, the last being the row end, and paragraph 0 is "before". Cell c of row
  // r is therefore paragraph 1 + r * (n + 1) + c: in Build(2, 3) the cell r1c0 is paragraph 5.
  void Build(int32_t rows, int32_t cells, int32_t width = 1440) {
    std::vector<std::vector<int32_t>> table(static_cast<size_t>(rows));
    for (auto& row : table)
      for (int32_t c = 1; c <= cells; ++c) row.push_back(width * c);
    BuildRows(table);
  }
  // A range reads paragraph, offset, paragraph, offset. The end offset may include the terminator:
  // 5 closes a cell holding the four characters "r0c1".
  void Select(const Q& ranges) { SelectRanges(*doc_, ranges); }
  void Caret(int32_t par, int32_t offset = 0) { PlaceCaretOnly(*doc_, par, offset); }
  // The first table at or after the paragraph.
  std::vector<TTableRow*> TableRows(int32_t from = 1) {
    // Dropping the cache makes the lookup below work on the document as the last edit left it.
    ClearTableCache(*doc_);
    while (from < doc_->ParCount() && !IsTableParagraph(*doc_, from)) ++from;
    std::vector<TTableRow*> rows;
    // No table from here on gives an empty list, so a test that indexes the result relies on the
    // table being there.
    if (from >= doc_->ParCount()) return rows;
    TDocRange table;
    GetTableRows(*doc_, from, rows, table);
    return rows;
  }
  EdgeGrid RowEdges(int32_t from = 1) {
    EdgeGrid e;
    for (const TTableRow* row : TableRows(from)) {
      std::vector<int32_t> v{row->LeftEdge};
      for (int32_t c = 0; c < row->CellCount; ++c) v.push_back(row->Cells[static_cast<size_t>(c)].RightEdge);
      e.push_back(v);
    }
    return e;
  }
  // A cell's paragraphs come joined by "|": "a|b" is one cell with two paragraphs, "" a cell whose
  // single paragraph is empty.
  CellGrid CellTexts(int32_t from = 1) { return TableCellTexts(*doc_, from); }
  // Each paragraph's text ("#" in front of a table paragraph's, tabs as "\t").
  std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) {
      std::string t = IsTableParagraph(*doc_, p) ? "#" : "";
      const TPar& par = *doc_->Par(p);
      for (int32_t i = 0; i < par.Length(); ++i) {
        const uint8_t c = par.Codes.Data()[i];
        // Codes below 32 other than the tab are left out, the terminator among them. A row end
        // thus reads "#", just like an empty cell, and a line break inside a cell does not show at
        // all.
        if (c >= 32) t.push_back(static_cast<char>(c));
        if (c == pcTab) t += "\t";
      }
      v.push_back(t);
    }
    return v;
  }
  // A document of plain paragraphs.
  void Plain(const std::vector<std::string>& texts) {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.clear();
    stand_.Shell.Held.insert(doc_.get());
    TDocBuilder b;
    for (const std::string& t : texts) b.Par(t);
    b.Build(*doc_);
  }
  // Takes rows before columns, the reverse of TextToTable below; both are plain integers, so the
  // compiler does not notice a swap.
  void InsertTableAction(int32_t rows, int32_t columns, uint8_t join = 0) {
    doc_->PerformAction(61, TActionArgs(rows, columns, join));
  }
  void TextToTable(int32_t columns, int32_t rows, int32_t separator) {
    doc_->PerformAction(78, TActionArgs(columns, rows, separator));
  }
  void Act(uint8_t kind) { doc_->PerformAction(kind, TActionArgs()); }
  // T is deduced from the value and decides the type packed into the arguments, which is why
  // callers spell out int32_t for the delete mode.
  template <class T>
  void Act(uint8_t kind, T value) {
    doc_->PerformAction(kind, TActionArgs(value));
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  // Filled by BuildRows in row order, so that a test can set borders or merge flags before the
  // action. The pointers belong to the document of that build; take rows from TableRows() after an
  // edit.
  std::vector<TTableRow*> rows_;
  IEditContent* content_ = nullptr;
};

// ---- Merging ----

TEST_F(TableCellsTest, MergingCellsOfOneRowKeepsTheNonEmptyContentsInOrder) {
  struct Case {
    const char* name;
    Cells cells;
    CellGrid merged;
  };
  // An empty cell adds no paragraph to the merged one, so "a", "", "c" gives "a|c" and not "a||c".
  // When all are empty, one empty paragraph remains, as a cell cannot be without one.
  const Case cases[] = {
      {"middle cell empty", {{"a"}, {""}, {"c"}}, {{"a|c"}}},
      {"all empty", {{""}, {""}, {""}}, {{""}}},
      {"two paragraphs and one", {{"a", "b"}, {"c"}, {""}}, {{"a|b|c"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildRows({{1440, 2880, 4320}}, {c.cells});
    const TDocImage before = Image(*doc_);
    // Counting from the end skips "after" and the row end, whatever number of paragraphs the cells
    // hold. One paragraph per cell makes 6 in all and gives 3; the case with two in the first cell
    // makes 7 and gives 4.
    const int32_t last = doc_->ParCount() - 3;  // the third cell's last paragraph
    Select({{1, 0, last, doc_->ParLength(last)}});
    Act(64);
    EXPECT_EQ(c.merged, CellTexts());
    EXPECT_EQ((EdgeGrid{{0, 4320}}), RowEdges());
    EXPECT_EQ(0, TableRows()[0]->Cells[0].MergeMember);  // a lone group loses its flags
    doc_->Undo(true);
    EXPECT_EQ(before, Image(*doc_));
    EXPECT_EQ((EdgeGrid{{0, 1440, 2880, 4320}}), RowEdges());
  }
}

TEST_F(TableCellsTest, MergingATwoByTwoBlockMovesTheLowerTextUpAndShowsTheBottomBorder) {
  Build(2, 3);  // 0 before; cells 1-3, end 4; cells 5-7, end 8
  TTableBorder thick = DefaultCellBorder();
  thick.Width = 40;
  // Only the lower row has the thick border. The merged cell is drawn from its first row down, so
  // both of its parts must carry the width 40 afterwards.
  rows_[1]->Cells[0].Borders[bsBottom] = thick;
  const TDocImage before = Image(*doc_);
  Select({{1, 0, 2, 5}, {5, 0, 6, 5}});
  Act(64);
  // The lower row keeps its place with one empty cell of the merged width, so both rows still have
  // the same edges.
  EXPECT_EQ((CellGrid{{"r0c0|r0c1|r1c0|r1c1", "r0c2"}, {"", "r1c2"}}), CellTexts());
  EXPECT_EQ((EdgeGrid{{0, 2880, 4320}, {0, 2880, 4320}}), RowEdges());
  const std::vector<TTableRow*> rows = TableRows();
  EXPECT_TRUE(rows[0]->Cells[0].IsGroupFirst());
  EXPECT_TRUE(rows[1]->Cells[0].IsContinuation());
  EXPECT_EQ(40, rows[0]->Cells[0].Borders[bsBottom].Width);
  EXPECT_EQ(40, rows[1]->Cells[0].Borders[bsBottom].Width);
  EXPECT_EQ(1, Ranges(*doc_->Selection).size());
  doc_->Undo(true);
  EXPECT_EQ(before, Image(*doc_));
  EXPECT_EQ((EdgeGrid{{0, 1440, 2880, 4320}, {0, 1440, 2880, 4320}}), RowEdges());
}

TEST_F(TableCellsTest, MergingWithoutAMergeableSelectionChangesNothing) {
  Build(2, 3);
  const TDocImage before = Image(*doc_);
  // The first selection stays inside one cell. The second covers two cells above but one below,
  // which is no rectangle. Neither may leave an undo step behind.
  for (const Q& sel : {Q{{5, 1, 5, 3}}, Q{{1, 0, 2, 5}, {5, 0, 5, 5}}}) {
    Select(sel);
    Act(64);
    EXPECT_EQ(before, Image(*doc_));
    EXPECT_FALSE(doc_->CanUndo());
  }
  Caret(2);
  EXPECT_FALSE(MergeCells(*doc_));
  EXPECT_EQ(before, Image(*doc_));
}

// ---- Splitting ----

TEST_F(TableCellsTest, SplittingACellIntoRowsDealsItsParagraphs) {
  BuildRows({{1440, 2880}}, {{{"a", "b", "c", "d", "e"}, {"x"}}});
  // Action 65 has no arguments and reads both counts from here. The values start as 2 columns and
  // 1 row, so a split into rows alone must set the columns to 1.
  TableDialogValues().SplitColumns = 1;
  TableDialogValues().SplitRows = 2;
  const TDocImage before = Image(*doc_);
  Caret(2);
  Act(65);
  // Five paragraphs over two rows are dealt 3 and 2, the earlier part taking the extra one. The
  // second row's cell under "x" is new and empty.
  EXPECT_EQ((CellGrid{{"a|b|c", "x"}, {"d|e", ""}}), CellTexts());
  const std::vector<TTableRow*> rows = TableRows();
  // Stops the test here if the row is missing, since rows[1] is read next.
  ASSERT_EQ(2u, rows.size());
  // The other column spans both rows.
  EXPECT_TRUE(rows[0]->Cells[1].IsGroupFirst());
  EXPECT_TRUE(rows[1]->Cells[1].IsContinuation());
  EXPECT_FALSE(rows[1]->Cells[0].MergeMember);
  doc_->Undo(true);
  EXPECT_EQ(before, Image(*doc_));
}

TEST_F(TableCellsTest, SplittingAMergedGroupIntoRowsUsesItsRows) {
  struct Case {
    const char* name;
    int32_t groupRows;  // the merged group's rows, from the table's first
    int32_t rows;       // rows asked for
    CellGrid texts;
    std::vector<bool> continuation;  // the first column's cells
  };
  // Splitting three rows in two puts the ideal cut at 1.5, as far from row 1 as from row 2. Row 2
  // wins, so row 1 stays a continuation with no text.
  const Case cases[] = {
      // Three rows into two groups: of two rows at equal distance the later one starts the group.
      {"3 rows into 2", 3, 2, {{"a", "r0c1"}, {"", "r1c1"}, {"b", "r2c1"}}, {false, true, false}},
      // Two rows into three parts: the missing row goes under the group's first row.
      {"2 rows into 3", 2, 3, {{"a", "r0c1"}, {"b", ""}, {"c", "r1c1"}}, {false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<int32_t>> rights(static_cast<size_t>(c.groupRows), {1440, 2880});
    // The cells under the group's first row hold one empty paragraph, as continuation cells do;
    // the second column keeps its generated texts, which show where an added row went in.
    std::vector<Cells> cells(static_cast<size_t>(c.groupRows), Cells{{""}, {}});
    cells[0] = Cells{{"a", "b", "c"}, {}};
    // The text has as many paragraphs as parts are asked for, so each part that starts a group
    // receives exactly one.
    if (c.groupRows == 3) cells[0] = Cells{{"a", "b"}, {}};
    BuildRows(rights, cells);
    // A vertical group is marked by MergeMember in its cell of every row and by MergeFirst in the
    // top one alone.
    for (TTableRow* row : rows_) row->Cells[0].MergeMember = 1;
    rows_[0]->Cells[0].MergeFirst = 1;
    TableDialogValues().SplitColumns = 1;
    TableDialogValues().SplitRows = c.rows;
    const TDocImage before = Image(*doc_);
    Caret(1);
    Act(65);
    EXPECT_EQ(c.texts, CellTexts());
    std::vector<bool> continuation;
    for (const TTableRow* row : TableRows()) continuation.push_back(row->Cells[0].IsContinuation());
    EXPECT_EQ(c.continuation, continuation);
    doc_->Undo(true);
    EXPECT_EQ(before, Image(*doc_));
  }
}

TEST_F(TableCellsTest, SplittingACellIntoColumnsGivesTheFirstPartTheRemainder) {
  struct Case {
    const char* name;
    int32_t right;
    int32_t columns;
    std::vector<int32_t> edges;
    std::vector<std::string> texts;  // the split cell's parts
  };
  // The split cell starts at 1440. A width of 2881 in two gives 1440 with 1 left over, so the
  // first part is 1441 wide and ends at 2881. Paragraphs follow the same rule, three in two parts
  // being 2 and 1, and a part beyond the last paragraph stays empty.
  const Case cases[] = {
      {"2880 into 3", 4320, 3, {0, 1440, 2400, 3360, 4320}, {"a", "b", "c"}},
      {"2881 into 2", 4321, 2, {0, 1440, 2881, 4321}, {"a|b", "c"}},
      {"2880 into 4", 4320, 4, {0, 1440, 2160, 2880, 3600, 4320}, {"a", "b", "c", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildRows({{1440, c.right}}, {{{"x"}, {"a", "b", "c"}}});
    TableDialogValues().SplitColumns = c.columns;
    Caret(2);
    Act(65);
    EXPECT_EQ((EdgeGrid{c.edges}), RowEdges());
    std::vector<std::string> texts = CellTexts()[0];
    // Drops the untouched cell "x", leaving just the parts of the split one.
    texts.erase(texts.begin());
    EXPECT_EQ(c.texts, texts);
  }
}

TEST_F(TableCellsTest, SplittingTwoCellsOfARowSplitsEachOnItsOwn) {
  Build(1, 3);
  Select({{1, 0, 2, 5}});
  Act(65);  // 2 columns, 1 row
  // Each cell of 1440 is halved to 720 instead of the two being joined first and then divided. The
  // selection afterwards has one range for each original cell, covering its text and its new empty
  // half.
  EXPECT_EQ((EdgeGrid{{0, 720, 1440, 2160, 2880, 4320}}), RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "", "r0c1", "", "r0c2"}}), CellTexts());
  EXPECT_EQ((Q{{1, 0, 2, 1}, {3, 0, 4, 1}}), Ranges(*doc_->Selection));
}

TEST_F(TableCellsTest, SplittingATableAtItsFirstRowLeavesAnEmptyParagraphBefore) {
  Build(2, 2);  // 0 before; 1, 2, end 3; 4, 5, end 6; 7 after
  for (const int32_t at : {1, 5}) {
    SCOPED_TRACE(at);
    Build(2, 2);
    const TDocImage before = Image(*doc_);
    Caret(at);
    Act(66);
    if (at == 1) {
      EXPECT_EQ((std::vector<std::string>{"before", "", "#r0c0", "#r0c1", "#", "#r1c0", "#r1c1", "#", "after"}), Texts());
    } else {
      EXPECT_EQ((std::vector<std::string>{"before", "#r0c0", "#r0c1", "#", "", "#r1c0", "#r1c1", "#", "after"}), Texts());
      EXPECT_EQ(1u, TableRows(1).size());
      EXPECT_EQ(1u, TableRows(5).size());
    }
    // The caret belongs in the new empty paragraph: 1 when it stands before the whole table, 4
    // when it lies between the first row, which ends at 3, and the second, which now starts at 5.
    EXPECT_EQ(at == 1 ? 1 : 4, doc_->CurrentPostActions().Caret.Par);
    doc_->Undo(true);
    EXPECT_EQ(before, Image(*doc_));
  }
}

TEST_F(TableCellsTest, SplittingATableBelowAMergeCutsTheGroup) {
  Build(2, 2);
  rows_[0]->Cells[0].MergeFirst = rows_[0]->Cells[0].MergeMember = 1;
  rows_[1]->Cells[0].MergeMember = 1;
  // The continuation cell holds one empty paragraph.
  BuildRows({{1440, 2880}, {1440, 2880}}, {{}, {{""}, {}}});
  rows_[0]->Cells[0].MergeFirst = rows_[0]->Cells[0].MergeMember = 1;
  rows_[1]->Cells[0].MergeMember = 1;
  Caret(5);
  Act(66);
  // The cut leaves one row of the group on either side, and a group of one row must not keep its
  // merge flags.
  for (const TTableRow* row : TableRows(1)) EXPECT_FALSE(row->Cells[0].MergeMember);
  EXPECT_FALSE(TableRows(5)[0]->Cells[0].MergeMember);
}

// ---- Deleting ----

TEST_F(TableCellsTest, DeletingACellWithShiftLeftNarrowsTheRow) {
  Build(2, 3);
  const TDocImage before = Image(*doc_);
  Caret(2);
  Act(67, int32_t{dcShiftLeft});
  // The cell to the right keeps its width of 1440 and moves left, so this row now ends at 2880
  // while the other still ends at 4320.
  EXPECT_EQ((EdgeGrid{{0, 1440, 2880}, {0, 1440, 2880, 4320}}), RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "r0c2"}, {"r1c0", "r1c1", "r1c2"}}), CellTexts());
  doc_->Undo(true);
  EXPECT_EQ(before, Image(*doc_));
}

TEST_F(TableCellsTest, DeletingACellWithShiftUpMovesTheColumnUp) {
  BuildRows({{1440, 2880}, {1440, 2880}, {1440, 2880}}, {{}, {}, {{"p", "q"}, {}}});
  // 0 before; 1, 2, end 3; 4, 5, end 6; 7 p, 8 q, 9, end 10
  const TDocImage before = Image(*doc_);
  Caret(4);
  Act(67, int32_t{dcShiftUp});
  // Removes r1c0 and moves "p|q" up with both paragraphs. The row count stays, so the column's
  // last cell is left empty, and the caret at 4 now stands in "p".
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1"}, {"p|q", "r1c1"}, {"", "r2c1"}}), CellTexts());
  EXPECT_EQ(4, doc_->CurrentPostActions().Caret.Par);
  doc_->Undo(true);
  EXPECT_EQ(before, Image(*doc_));
}

TEST_F(TableCellsTest, DeletingRowsAndTheTable) {
  struct Case {
    const char* name;
    int32_t mode;
    Q selection;  // empty: the caret at paragraph 5
    std::vector<std::string> texts;
  };
  // In a three-row table of two cells, paragraph 5 is r1c1. Row mode widens a partial selection to
  // whole rows: 2 to 5 runs from r0c1 into r1c1 and takes both rows. Shifting left with all cells
  // of a row selected removes the row itself, since no cell would remain.
  const Case cases[] = {
      {"the caret's row", dcRows, {}, {"before", "#r0c0", "#r0c1", "#", "#r2c0", "#r2c1", "#", "after"}},
      {"two selected rows", dcRows, {{2, 0, 5, 2}}, {"before", "#r2c0", "#r2c1", "#", "after"}},
      {"every cell of a row", dcShiftLeft, {{4, 0, 5, 4}}, {"before", "#r0c0", "#r0c1", "#", "#r2c0", "#r2c1", "#", "after"}},
      {"the table", dcTable, {}, {"before", "after"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Build(3, 2);
    const TDocImage before = Image(*doc_);
    if (c.selection.empty())
      Caret(5);
    else
      Select(c.selection);
    Act(67, c.mode);
    EXPECT_EQ(c.texts, Texts());
    doc_->Undo(true);
    EXPECT_EQ(before, Image(*doc_));
  }
}

// ---- Creating tables ----

TEST_F(TableCellsTest, InsertingATableInsideAParagraphSplitsIt) {
  Plain({"abcdef", "end"});
  Caret(0, 3);
  InsertTableAction(2, 3);
  // Two rows of three cells make 2 * (3 + 1) = 8 table paragraphs between the halves of the text.
  EXPECT_EQ((std::vector<std::string>{"abc", "#", "#", "#", "#", "#", "#", "#", "#", "def", "end"}), Texts());
  EXPECT_EQ(1, doc_->CurrentPostActions().Caret.Par);
  // The built-in default row.
  const std::vector<TTableRow*> rows = TableRows();
  ASSERT_EQ(2u, rows.size());
  EXPECT_EQ(5000, rows[0]->PreferredWidth);
  EXPECT_EQ(108, rows[0]->PaddingLeft);
  EXPECT_EQ(108, rows[0]->PaddingRight);
  EXPECT_EQ(3, rows[0]->CellCount);
  // The cell has kMixed in place of a position, so this table has no edges that a test could
  // compare.
  EXPECT_EQ(kMixed, rows[0]->Cells[0].RightEdge);
  EXPECT_EQ(10, rows[0]->Cells[2].Borders[bsBottom].Width);
  EXPECT_EQ(1, rows[0]->Cells[2].Borders[bsBottom].Style);
  doc_->Undo(true);
  EXPECT_EQ((std::vector<std::string>{"abcdef", "end"}), Texts());
}

TEST_F(TableCellsTest, InsertingUnderATableAddsAParagraphUnlessJoining) {
  // Without joining, an empty paragraph keeps the two tables apart; with it, the new row follows
  // the old row end directly and becomes part of that table.
  for (const uint8_t join : {0, 1}) {
    SCOPED_TRACE(join);
    Build(1, 2);  // 0 before; 1, 2, end 3; 4 after
    Caret(4);
    InsertTableAction(1, 2, join);
    if (join)
      EXPECT_EQ((std::vector<std::string>{"before", "#r0c0", "#r0c1", "#", "#", "#", "#", "after"}), Texts());
    else
      EXPECT_EQ((std::vector<std::string>{"before", "#r0c0", "#r0c1", "#", "", "#", "#", "#", "after"}), Texts());
  }
  // At the very end of the story the story keeps an ordinary last paragraph.
  Plain({"x"});
  // Selects all of "x" with its terminator. The text stays, as the table goes in behind the
  // selection and does not replace it.
  Select({{0, 0, 0, 2}});
  InsertTableAction(1, 1);
  EXPECT_EQ((std::vector<std::string>{"x", "#", "#", ""}), Texts());
}

// A default table of three rows (heights 1, 2, 3) of two cells; cell samples are bold with
// font 7 and space after 99 with style 5.
std::vector<TRowFormat> ThreeRowTemplate(TMemory* samples) {
  std::vector<TRowFormat> rows(3);
  for (int32_t r = 0; r < 3; ++r) {
    rows[static_cast<size_t>(r)].Height = r + 1;
    rows[static_cast<size_t>(r)].LeftEdge = 50;
    rows[static_cast<size_t>(r)].CellCount = 2;
    for (int32_t c = 0; c < 2; ++c) {
      TTableCell& cell = rows[static_cast<size_t>(r)].Cells[static_cast<size_t>(c)];
      cell.VerticalAlignment = static_cast<uint8_t>(c + 1);
      // Set on purpose in the template: a new cell must not take over the merge flags, or it would
      // claim a group that does not exist.
      cell.MergeFirst = cell.MergeMember = 1;
      // Without a buffer the caller gets the row and cell formats alone.
      if (!samples) continue;
      TParFormat par = DefaultCellParFormat();
      par[paSpaceAfter] = 99;
      par[paStyle] = 5;
      TCharFormat chars = DefaultCharFormat();
      chars[caBold] = 1;
      chars[caFont] = 7;
      // Scratch1 and Scratch2 hold the byte offsets at which the cell's paragraph and character
      // samples begin, so each must be read before its values are appended, four bytes apiece.
      cell.Scratch1 = static_cast<uint32_t>(samples->Count());
      for (int32_t v : par) samples->AppendBuffer(reinterpret_cast<const uint8_t*>(&v), 4);
      cell.Scratch2 = static_cast<uint32_t>(samples->Count());
      for (int32_t v : chars) samples->AppendBuffer(reinterpret_cast<const uint8_t*>(&v), 4);
    }
  }
  return rows;
}

TEST_F(TableCellsTest, NewRowsAndCellsFollowTheDefaultTable) {
  const TDefaultTableFormatLoader previous = SetDefaultTableFormatLoader(&ThreeRowTemplate);
  Plain({"x", "end"});
  Caret(1);
  InsertTableAction(5, 3);
  // The loader is global and is put back right after the insertion, before any check can end the
  // test early.
  SetDefaultTableFormatLoader(previous);
  std::vector<int32_t> heights;
  for (const TTableRow* row : TableRows()) heights.push_back(row->Height);
  // The first and last rows follow the template's first and last, and its middle row repeats for
  // the rest. With two template columns, the alignments 1 and 2 spread over three cells as 1, 1,
  // 2.
  EXPECT_EQ((std::vector<int32_t>{1, 2, 2, 2, 3}), heights);
  const TTableRow& row = *TableRows()[0];
  EXPECT_EQ(50, row.LeftEdge);
  EXPECT_EQ((std::vector<int>{1, 1, 2}), (std::vector<int>{row.Cells[0].VerticalAlignment, row.Cells[1].VerticalAlignment,
                                                         row.Cells[2].VerticalAlignment}));
  EXPECT_EQ(0, row.Cells[0].MergeMember);
  const TPar& cell = *doc_->Par(1);
  EXPECT_EQ(99, cell.Format[paSpaceAfter]);
  EXPECT_EQ(doc_->Par(0)->Format[paStyle], cell.Format[paStyle]);  // never the style
  const TCharFormat chars = CharFormatAtPosition(cell, 0);
  EXPECT_EQ(1, chars[caBold]);
  EXPECT_NE(7, chars[caFont]);  // never the font
}

TEST_F(TableCellsTest, TextBecomesCellsAtItsSeparators) {
  struct Case {
    const char* name;
    std::vector<std::string> text;  // the selected paragraphs, then "end"
    int32_t columns, rows, separator;
    std::vector<std::string> after;
  };
  // Once the last column is reached, further separators stay as text: "c,d" remains one cell.
  // Missing texts leave empty cells, and paragraph marks fill the table row by row.
  const Case cases[] = {
      {"commas, more than columns", {"a,b,c,d"}, 3, 1, ',', {"#a", "#b", "#c,d", "#", "end"}},
      {"fewer separators than columns", {"a,b"}, 3, 1, ',', {"#a", "#b", "#", "#", "end"}},
      {"paragraph marks", {"a", "b", "c"}, 2, 2, pcParMark, {"#a", "#b", "#", "#c", "#", "#", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> texts = c.text;
    texts.push_back("end");
    Plain(texts);
    const int32_t last = static_cast<int32_t>(c.text.size()) - 1;
    // Ends before the last paragraph's terminator, so "end" stays outside the table.
    Select({{0, 0, last, doc_->ParLength(last) - 1}});
    TextToTable(c.columns, c.rows, c.separator);
    EXPECT_EQ(c.after, Texts());
    doc_->Undo(true);
    EXPECT_EQ(texts, Texts());
  }
  // Two tabs between two words: the second tab goes.
  doc_ = std::make_unique<TDoc>(false);
  stand_.Shell.Held.insert(doc_.get());
  TDocBuilder b;
  b.Par().Text("x").Tab().Tab().Text("y").End();
  b.Par("end");
  b.Build(*doc_);
  Select({{0, 0, 0, 4}});
  TextToTable(2, 1, pcTab);
  EXPECT_EQ((std::vector<std::string>{"#x", "#y", "#", "end"}), Texts());
}

TEST_F(TableCellsTest, BreaksInConvertedTextBecomeLineBreaks) {
  doc_ = std::make_unique<TDoc>(false);
  stand_.Shell.Held.insert(doc_.get());
  TDocBuilder b;
  b.Par().Text("a").PageBreak().Text("b").Char(pcColumnBreak).Text("c,d").End();
  b.Par("end");
  b.Build(*doc_);
  Select({{0, 0, 0, doc_->ParLength(0) - 1}});
  TextToTable(2, 1, ',');
  EXPECT_EQ((std::vector<std::string>{"#abc", "#d", "#", "end"}), Texts());
  // The breaks do not show in Texts(), so the codes are checked directly: the cell is a, break, b,
  // break, c, with the breaks at positions 1 and 3.
  EXPECT_EQ(pcLineBreak, doc_->Par(0)->Codes.Data()[1]);
  EXPECT_EQ(pcLineBreak, doc_->Par(0)->Codes.Data()[3]);
}

TEST_F(TableCellsTest, TextUnderATableTakesItsWidthInEqualCells) {
  doc_ = std::make_unique<TDoc>(false);
  stand_.Shell.Held.insert(doc_.get());
  TDocBuilder b;
  b.Par("before");
  b.Row(0, {2160, 4320, 6480, 8640});  // 1-4, end 5
  b.Par("a,b,c");
  b.Par("end");
  b.Build(*doc_);
  Select({{6, 0, 6, 5}});
  TextToTable(3, 1, ',');
  // The table above spans 0 to 8640, so three equal cells are 2880 wide. Both rows appear in one
  // grid because the new row joined that table.
  EXPECT_EQ((EdgeGrid{{0, 2160, 4320, 6480, 8640}, {0, 2880, 5760, 8640}}), RowEdges());
  EXPECT_EQ((CellGrid{{"r0c0", "r0c1", "r0c2", "r0c3"}, {"a", "b", "c"}}), CellTexts());
}

TEST_F(TableCellsTest, ATableBecomesTabbedTextWithStopsAtTheCellEdges) {
  Build(2, 3);
  TableDialogValues().TableToTextSeparator = pcTab;
  Caret(2);
  doc_->PerformAction(77, TActionArgs());
  EXPECT_EQ((std::vector<std::string>{"before", "r0c0\tr0c1\tr0c2", "r1c0\tr1c1\tr1c2", "after"}), Texts());
  for (const int32_t p : {1, 2}) {
    const TTabTable* tabs = TabManager().Table(doc_->Par(p)->Format[paTabs]);
    ASSERT_NE(nullptr, tabs);
    // One stop for each right edge, though a line of three cells contains just two tabs.
    ASSERT_EQ(3, tabs->Count());
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(1440 * (i + 1), TabStopPosition((*tabs)[i]));
    EXPECT_EQ(0, doc_->Par(p)->Format[paTableNesting]);
  }
}

TEST_F(TableCellsTest, NewRowsAlignWithTheRowAboveOnlyWhenAlike) {
  struct Case {
    const char* name;
    std::vector<int32_t> lower;
    EdgeGrid after;
  };
  // 4190 against 4320 is about 3 % less, so the row is stretched and its inner edge becomes 2160.
  // 3672 is 15 % less and stays. With the same number of cells the edges above are taken over,
  // even though 3000 is some 30 % narrower.
  const Case cases[] = {
      {"3 % narrower", {2095, 4190}, {{0, 1440, 2880, 4320}, {0, 2160, 4320}}},
      {"15 % narrower", {1836, 3672}, {{0, 1440, 2880, 4320}, {0, 1836, 3672}}},
      {"same count", {1000, 2000, 3000}, {{0, 1440, 2880, 4320}, {0, 1440, 2880, 4320}}},
  };
  // The option is process-wide, so its value is saved here and restored at the end; the checks in
  // between do not stop the test.
  const bool option = Options().Autocorrect.CorrectTables;
  Options().Autocorrect.CorrectTables = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BuildRows({{1440, 2880, 4320}, c.lower});
    int32_t par = 5;
    doc_->PerformAction(76, TActionArgs(par));
    EXPECT_EQ(c.after, RowEdges());
  }
  Options().Autocorrect.CorrectTables = false;
  // The row that was aligned in the first case is refused once the option is off.
  BuildRows({{1440, 2880, 4320}, {2095, 4190}});
  EXPECT_FALSE(AlignRowsWithRowAbove(*doc_, 5));
  Options().Autocorrect.CorrectTables = option;
}

}  // namespace
}  // namespace qv::test
