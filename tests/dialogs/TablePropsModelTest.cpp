// The Table Properties dialog's rules over small tables without a window: derived values,
// labels and the header-row rule, the width arithmetic, shading, and the border painter's
// neighbours, summaries and border changes.
#include "dialogs/TablePropsModel.h"

#include <gtest/gtest.h>

#include "dialogs/BorderPainter.h"

namespace qv::test {
namespace {

// Checks the arithmetic and the rules of the table model and of the border functions by calling
// them directly on small tables made from lists of edges. The model tests select cells, change a
// value and compare labels, states or edges with numbers worked out by hand. The border tests pass
// rows and a list of cells to ApplyBorders or SummarizeBorders, and the rows themselves carry the
// result from one call to the next. The border clipboard is the one object shared beyond a test,
// and the test that uses it puts it back.
const TTableBorder kTpSingle10 = BorderOf(10, 1, kAutoColor);
const TTableBorder kTpNone = BorderOf(0, kBorderNone, kAutoColor);

// Rows from their left edges and cell right edges; every border a single line 10 wide.
std::vector<TRowFormat> TpRows(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& layout) {
  std::vector<TRowFormat> rows;
  for (const auto& [left, rights] : layout) {
    TRowFormat row;
    row.LeftEdge = left;
    row.PaddingLeft = row.PaddingRight = 108;
    row.CellCount = static_cast<int32_t>(rights.size());
    for (size_t c = 0; c < rights.size(); ++c) {
      row.Cells[c].RightEdge = rights[c];
      for (TTableBorder& b : row.Cells[c].Borders) b = kTpSingle10;
    }
    rows.push_back(row);
  }
  return rows;
}

// The rows go in twice, as working rows and as the document's rows, so a test can change one side
// and leave the other alone. The available width of 9000 is what percentages of the table are
// taken from.
TTablePropsModel TpModel(const std::vector<std::pair<int32_t, std::vector<int32_t>>>& layout) {
  std::vector<TRowFormat> rows = TpRows(layout);
  TTablePropsModel m(rows, rows);
  m.AvailableWidth = 9000;
  return m;
}

// Puts the left edge in front of the right edges, so a row of n cells gives n + 1 numbers and
// neighbouring numbers differ by a cell's width.
std::vector<int32_t> TpEdges(const TRowFormat& row) {
  std::vector<int32_t> e{row.LeftEdge};
  for (int32_t c = 0; c < row.CellCount; ++c) e.push_back(row.Cells[c].RightEdge);
  return e;
}

TEST(TablePropsModel, DerivedValuesColumnsWithinThreeTwipsAndLabels) {
  TTablePropsModel m = TpModel({{100, {1100, 2100, 3100}}, {102, {1103, 2600}}, {100, {1100, 2100, 3100}}});
  EXPECT_EQ(m.TableLeft(), 100);
  EXPECT_EQ(m.TableWidth(), 3000);
  // (100,1100) and (102,1103) are one column; (1100,2100), (1103,2600), (2100,3100) are not.
  EXPECT_EQ(m.Columns().size(), 4u);
  m.SelectCells({{1, 1}});
  // The four columns are ordered by their edges: (100,1100), (1100,2100), (1103,2600),
  // (2100,3100). The second cell of the middle row is therefore column index 2, shown as "Column
  // 3", although it is the second cell in its row.
  EXPECT_EQ(m.SelectedColumns(), std::vector<int32_t>{2});
  EXPECT_EQ(m.ColumnLabel(), "Column 3");
  EXPECT_EQ(m.RowLabel(), "Row 2");
  m.SelectCells({{0, 0}, {1, 0}, {2, 0}});
  EXPECT_EQ(m.RowLabel(), "Rows 1-3");
  EXPECT_EQ(m.ColumnLabel(), "Column 1");
  EXPECT_EQ(m.SelectedColumnCells().size(), 3u);
  // Rows 0 and 2 and columns 0 and 3 are not adjacent, so the labels give a count instead of a
  // range.
  m.SelectCells({{0, 0}, {2, 2}});
  EXPECT_EQ(m.RowLabel(), "2 rows");
  EXPECT_EQ(m.ColumnLabel(), "2 columns");
  m.SelectCells({{0, 0}, {0, 1}});
  EXPECT_EQ(m.ColumnLabel(), "Columns 1-2");
  // Previous and Next wrap.
  m.SelectCells({{0, 0}});
  EXPECT_EQ(m.PreviousRow(), 2);
  EXPECT_EQ(m.NextRow(), 1);
  // Going back from the first column leads to index 3, the last of the table's four columns,
  // although the first row has only three cells.
  EXPECT_EQ(m.PreviousColumn(), 3);
}

TEST(TablePropsModel, HeaderRowNeedsAdjacentRowsFromTheTopOrBelowAHeader) {
  TTablePropsModel m = TpModel({{0, {1000}}, {0, {1000}}, {0, {1000}}, {0, {1000}}});
  struct Case {
    std::vector<TCellRef> cells;
    bool headers;  // rows 1 and 2 are header rows
    bool enabled;
  };
  // A selection may become header rows if it has no gaps and either starts at the top or follows
  // header rows. Row 2 alone is thus refused without headers above and allowed with them, and rows
  // 0 and 2 are refused even then because row 1 is left out.
  const Case cases[] = {{{{2, 0}}, false, false}, {{{2, 0}}, true, true},   {{{0, 0}, {1, 0}}, false, true},
                        {{{0, 0}, {2, 0}}, true, false}, {{{1, 0}}, false, false}, {{{0, 0}}, false, true}};
  for (const Case& c : cases) {
    m.Rows[0].HeaderRow = m.Rows[1].HeaderRow = c.headers ? 1 : 0;
    m.SelectCells(c.cells);
    EXPECT_EQ(m.HeaderRowEnabled(), c.enabled) << m.RowLabel() << " headers " << c.headers;
  }
}

TEST(TablePropsModel, RowStatesGreyRestoresTheDocumentValue) {
  TTablePropsModel m = TpModel({{0, {1000}}, {0, {1000}}});
  // The height is set in both sets of rows, so it counts as the document's own value and not as a
  // change made in the dialog. That value is what grey has to bring back later.
  m.DocRows[0].Height = -400;
  m.Rows[0].Height = -400;
  m.DocRows[1].KeepTogether = m.Rows[1].KeepTogether = 1;
  m.SelectCells({{0, 0}, {1, 0}});
  EXPECT_EQ(m.HeightState(), tsGrey);
  EXPECT_EQ(m.AllowBreakState(), tsGrey);
  // The heights differ between the document's rows, -400 and 0, so 0 as argument gives true, while
  // 2 asks about something the two rows share.
  EXPECT_TRUE(m.DocRowsDiffer(0));
  EXPECT_FALSE(m.DocRowsDiffer(2));
  m.SetHeight(300, true);
  EXPECT_EQ(m.HeightState(), tsTicked);
  // The sign carries the rule: an exact height is negative, so 300 with "exactly" is stored as
  // -300, and taking "exactly" away turns it into 300 without changing the size.
  EXPECT_EQ(m.CommonHeight(), -300);
  m.SetHeightExactly(false);
  EXPECT_EQ(m.Rows[1].Height, 300);
  // Grey gives each row back its own value from the document, -400 and 0, and not one common
  // value.
  m.SetHeightState(tsGrey);
  EXPECT_EQ(m.Rows[0].Height, -400);
  EXPECT_EQ(m.Rows[1].Height, 0);
  // KeepTogether is the opposite of allowing a break, so ticking the box writes 0, and grey
  // returns the 1 the second row had.
  m.SetAllowBreak(tsTicked);
  EXPECT_EQ(m.Rows[1].KeepTogether, 0);
  m.SetAllowBreak(tsGrey);
  EXPECT_EQ(m.Rows[1].KeepTogether, 1);
}

TEST(TablePropsModel, TableWidthScalesAboutTheLeftEdgeAndPercentKeepsTheBorders) {
  TTablePropsModel m = TpModel({{100, {1100, 3100}}, {600, {3100}}});
  // Switching to "Percent" stores the width without moving a border: 3000 of 9000 is
  // 33.33 %, 1666 fiftieths.
  m.SetWidthKind(true);
  EXPECT_EQ(m.Rows[0].PreferredWidth, 1666);
  EXPECT_EQ(m.Rows[1].PreferredWidth, 1666);
  EXPECT_EQ(TpEdges(m.Rows[0]), (std::vector<int32_t>{100, 1100, 3100}));
  // 1666 fiftieths of a percent are 33.32 %, read back as 333 tenths.
  EXPECT_EQ(m.TableWidthTenths(), 333);
  m.SetWidthKind(false);
  EXPECT_EQ(m.Rows[0].PreferredWidth, 0);
  // Twice as wide in twips.
  m.SetTableWidth(6000, false);
  EXPECT_EQ(TpEdges(m.Rows[0]), (std::vector<int32_t>{100, 2100, 6100}));
  EXPECT_EQ(TpEdges(m.Rows[1]), (std::vector<int32_t>{1100, 6100}));
  // 50 % of 9000 (value in tenths): 4500 twips, 2500 fiftieths.
  m.SetTableWidth(500, true);
  EXPECT_EQ(m.TableWidth(), 4500);
  EXPECT_EQ(m.Rows[0].PreferredWidth, 2500);
  // The indent moves every edge.
  m.SetIndent(-200);
  EXPECT_EQ(m.TableLeft(), -200);
  EXPECT_EQ(m.Rows[0].Cells[1].RightEdge, 4300);
}

TEST(TablePropsModel, PercentCellWidthKeepsTheRowWidthDownToMinimumCells) {
  struct Case {
    const char* name;
    std::vector<TCellRef> cells;
    int32_t tenths;
    std::vector<int32_t> edges;
  };
  // A row of four cells, 1000 wide each (table width 4000).
  const Case cases[] = {
      {"grow the first: the second gives", {{0, 0}}, 400, {0, 1600, 2000, 3000, 4000}},
      {"grow the second: the later ones give, then the first", {{0, 1}}, 800, {0, 440, 3640, 3820, 4000}},
      {"shrink the third: the fourth takes it", {{0, 2}}, 100, {0, 1000, 2000, 2400, 4000}},
      {"two cells share the total", {{0, 0}, {0, 3}}, 300, {0, 1200, 2000, 2800, 4000}},
      {"capped where the others keep 180", {{0, 0}}, 1000, {0, 3460, 3640, 3820, 4000}},
  };
  for (const Case& c : cases) {
    TTablePropsModel m = TpModel({{0, {1000, 2000, 3000, 4000}}});
    m.SetCellWidths(c.cells, c.tenths, true);
    EXPECT_EQ(TpEdges(m.Rows[0]), c.edges) << c.name;
  }
  // The unit kind moves the cells to the right with the changed one.
  TTablePropsModel m = TpModel({{0, {1000, 2000, 3000}}});
  // In units the row may grow: the second cell goes from 1000 to 1500 wide, and the third keeps
  // its width and shifts by 500.
  m.SetCellWidths({{0, 1}}, 1500, false);
  EXPECT_EQ(TpEdges(m.Rows[0]), (std::vector<int32_t>{0, 1000, 2500, 3500}));
}

TEST(TablePropsModel, CellMarginsAndShadingHandDown) {
  TTablePropsModel m = TpModel({{0, {1000, 2000}}, {0, {1000, 2000}}});
  m.SelectCells({{0, 0}, {1, 0}});
  EXPECT_EQ(m.SameAsTableState(), tsTicked);
  // Clearing the tick gives the cells margins of their own, starting with the row's 108, so
  // nothing moves until a margin is changed.
  m.SetSameAsTable(false);
  EXPECT_EQ(m.SameAsTableState(), tsClear);
  EXPECT_EQ(m.CommonCellMargin(0), 108);
  m.SelectCells({{1, 0}});
  m.SetCellMargin(1, 50);
  m.SelectCells({{0, 0}, {1, 0}, {1, 1}});
  // Grey, because the added cell (1,1) still follows the table while the two others have their own
  // margins.
  EXPECT_EQ(m.SameAsTableState(), tsGrey);

  m.Rows[0].BackColor = 0x0000FF;
  m.Rows[1].BackColor = 0x00FF00;
  m.Rows[1].Cells[1].BackColor = 0x112233;
  m.SelectCells({{1, 0}});
  // The cell has no colour of its own, so the row's colour counts. With true the question covers
  // the whole table, where the colours differ.
  EXPECT_EQ(m.CommonShading(false), 0x00FF00);
  EXPECT_EQ(m.CommonShading(true), kMixed);
  m.ApplyShading(0xFFFFFF, false);
  // To colour one cell, the row's colour is taken off the row and left to the cells. Only the
  // selected cell gets the new colour.
  EXPECT_EQ(m.Rows[1].BackColor, kAutoColor);
  EXPECT_EQ(m.Rows[1].Cells[0].BackColor, 0xFFFFFF);
  EXPECT_EQ(m.Rows[1].Cells[1].BackColor, 0x112233);  // had its own
  EXPECT_EQ(m.Rows[0].BackColor, 0x0000FF);            // not in the scope
  // A mixed colour means "no choice made", so applying it must leave the rows alone, even for the
  // whole table.
  m.ApplyShading(kMixed, true);
  EXPECT_EQ(m.Rows[0].BackColor, 0x0000FF);
}

TEST(TablePropsModel, MergedCellsAreSelectedWithTheirContinuations) {
  TTablePropsModel m = TpModel({{0, {1000, 2000}}, {0, {1000, 2000}}, {0, {1000, 2000}}});
  // The top cell of a vertical merge carries both marks and its continuations only MergeMember.
  // Selecting the top one must bring in the others, so that a change reaches the whole merged
  // cell.
  m.Rows[0].Cells[0].MergeFirst = m.Rows[0].Cells[0].MergeMember = 1;
  m.Rows[1].Cells[0].MergeMember = 1;
  m.Rows[2].Cells[0].MergeMember = 1;
  m.SelectCells({{0, 0}});
  EXPECT_EQ(m.SelectedCells, (std::vector<TCellRef>{{0, 0}, {1, 0}, {2, 0}}));
  EXPECT_EQ(m.RowLabel(), "Rows 1-3");
}

// ---- Border painter ----

TEST(BorderPainterModel, NeighboursFollowMergedSpansAndTheTolerance) {
  std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000}}, {2, {1002, 2000}}, {0, {2000}}});
  rows[0].Cells[1].MergeFirst = rows[0].Cells[1].MergeMember = 1;
  rows[1].Cells[1].MergeMember = 1;
  const std::vector<TCellRef> all = {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}};
  // The lists hold positions in the given cell list and not row and cell numbers: 0 is (0,0), 2 is
  // (1,0) and 4 is (2,0). The middle row's edges are off by 2, which must still count as touching.
  const std::vector<TCellNeighbors> n = BuildCellNeighbours(rows, all);
  // The merged cell (0,1) spans rows 0 and 1: its left neighbours are (0,0) and (1,0), the
  // last row's cell is below it.
  EXPECT_EQ(n[1].Lists[bsLeft], (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(n[1].Lists[bsBottom], (std::vector<int32_t>{4}));
  EXPECT_TRUE(n[1].Lists[bsTop].empty());
  EXPECT_EQ(n[2].Lists[bsTop], (std::vector<int32_t>{0}));
  EXPECT_EQ(n[2].Lists[bsRight], (std::vector<int32_t>{1}));
  EXPECT_EQ(n[3].Sides, 0);  // a continuation has none
  // The merged cell above is named by its first part, position 1, and not by its continuation,
  // position 3.
  EXPECT_EQ(n[4].Lists[bsTop], (std::vector<int32_t>{1, 2}));
}

TEST(BorderPainterModel, ASingleCellShowsOnlyTwoButtonsAndNoInnerSlots) {
  std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000}}, {0, {1000, 2000}}});
  const TBorderSummary one = SummarizeBorders(rows, {{0, 0}});
  EXPECT_EQ(one.SampleRows, 1);
  EXPECT_EQ(one.SampleColumns, 1);
  // The inner slots are marked as unseen, which is different from "no border": with one cell there
  // is nothing they could describe.
  EXPECT_EQ(one.Slots[4].Style, kSlotUnseen);
  EXPECT_EQ(one.Slots[5].Style, kSlotUnseen);
  EXPECT_TRUE(SameBorder(one.Slots[0], kTpSingle10));
  // An image of 0 means that the button is not shown. Buttons 1 and 2 have none for a single cell,
  // and their pictures otherwise depend on the number of rows and columns.
  EXPECT_EQ(BorderButtonImage(1, 1, 1), 0);
  EXPECT_EQ(BorderButtonImage(2, 1, 1), 0);
  EXPECT_EQ(BorderButtonImage(0, 1, 1), 1000000001);
  EXPECT_EQ(BorderButtonImage(3, 1, 1), 1000000008);
  const TBorderSummary all = SummarizeBorders(rows, {{0, 0}, {0, 1}, {1, 0}, {1, 1}});
  EXPECT_EQ(all.SampleRows, 2);
  EXPECT_EQ(all.SampleColumns, 2);
  EXPECT_EQ(BorderButtonImage(1, 2, 2), 1000000005);
  EXPECT_EQ(BorderButtonImage(2, 1, 2), 1000000013);
}

TEST(BorderPainterModel, MixedSlotHintAndSettingItEverywhere) {
  std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000}}, {0, {1000, 2000}}});
  rows[1].Cells[0].Borders[bsLeft] = BorderOf(30, 1, 0x0000FF);
  const std::vector<TCellRef> all = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  TBorderSummary s = SummarizeBorders(rows, all);
  EXPECT_EQ(s.Slots[0].Style, kMixed);
  EXPECT_EQ(BorderSlotHint(s.Slots[0]), "Mix of different border types");
  EXPECT_EQ(BorderSlotHint(s.Slots[2]), "Width: 1/2 pt\rColor: Auto");
  EXPECT_EQ(BorderSlotHint(kTpNone), "No border");
  TBorderChange set;
  // Each bit of Set stands for one slot, here the left one. Style and colour are not given, so the
  // single line in the automatic colour checked below comes from the defaults of the change.
  set.Set = 1u << 0;
  set.Width = 45;
  ApplyBorders(rows, all, false, set);
  s = SummarizeBorders(rows, all);
  EXPECT_TRUE(SameBorder(s.Slots[0], BorderOf(45, 1, kAutoColor)));
  // Widths count 20 to a point, so 45 is 2 1/4. A width that is no whole number of quarters, such
  // as 7, is written as a decimal.
  EXPECT_EQ(BorderPointsText(45), "2 1/4");
  EXPECT_EQ(BorderPointsText(5), "1/4");
  EXPECT_EQ(BorderPointsText(40), "2");
  EXPECT_EQ(BorderPointsText(7), "0.35");
}

TEST(BorderPainterModel, WholeTableWritesFacingBordersAndACellScopeRespectsOutsideCells) {
  {
    // The middle one of three cells: the edges it shares belong to it alone.
    std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000, 3000}}});
    ApplyBorders(rows, {{0, 1}}, false, BorderButtonChange(0));
    EXPECT_EQ(rows[0].Cells[1].Borders[bsLeft].Style, kBorderNone);
    EXPECT_EQ(rows[0].Cells[0].Borders[bsRight].Style, kBorderNone);
    EXPECT_EQ(rows[0].Cells[2].Borders[bsLeft].Style, kBorderNone);
    EXPECT_EQ(rows[0].Cells[0].Borders[bsLeft].Style, 1);
  }
  {
    std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000, 3000}}});
    ApplyBorders(rows, {{0, 1}}, true, BorderButtonChange(0));  // whole table
    for (int32_t c = 0; c < 3; ++c)
      for (int32_t side = 0; side < 4; ++side) EXPECT_EQ(rows[0].Cells[c].Borders[side].Style, kBorderNone);
  }
  {
    // A wide cell above two: its bottom edge also faces the cell outside the scope, so it
    // takes a new top border of the scope's cell only when that one is weaker than its own
    // and beats none of the facing borders.
    std::vector<TRowFormat> rows = TpRows({{0, {2000}}, {0, {1000, 2000}}});
    TBorderChange top;
    top.Set = 1u << bsTop;
    top.Width = 120;
    ApplyBorders(rows, {{1, 0}}, false, top);
    EXPECT_EQ(rows[1].Cells[0].Borders[bsTop].Width, 120);
    EXPECT_EQ(rows[0].Cells[0].Borders[bsBottom].Width, 10);
    top.Width = 5;
    // 5 is weaker than the wide cell's own 10, so its bottom border follows this time. The cell
    // outside the scope, (1,1), keeps its top border of 10.
    ApplyBorders(rows, {{1, 0}}, false, top);
    EXPECT_EQ(rows[1].Cells[0].Borders[bsTop].Width, 5);
    EXPECT_EQ(rows[0].Cells[0].Borders[bsBottom].Width, 5);
    EXPECT_EQ(rows[1].Cells[1].Borders[bsTop].Width, 10);
  }
  {
    // Both cells below in the scope: the wide cell takes the stronger border too, unless it
    // reaches beyond them.
    for (int32_t left : {0, 500}) {
      // With left 0 the upper cell begins before the two lower ones at 500, so part of its bottom
      // edge faces no selected cell and it keeps 10. With left 500 both lower cells cover it
      // completely and it takes 120.
      std::vector<TRowFormat> rows = TpRows({{left, {2000}}, {500, {1000, 2000}}});
      TBorderChange top;
      top.Set = 1u << bsTop;
      top.Width = 120;
      ApplyBorders(rows, {{1, 0}, {1, 1}}, false, top);
      EXPECT_EQ(rows[0].Cells[0].Borders[bsBottom].Width, left == 500 ? 120 : 10) << left;
    }
  }
  {
    // "Set inside borders" on a two-by-two block removes the outer ones.
    std::vector<TRowFormat> rows = TpRows({{0, {1000, 2000}}, {0, {1000, 2000}}});
    const std::vector<TCellRef> all = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
    ApplyBorders(rows, all, false, BorderButtonChange(1));
    const TBorderSummary s = SummarizeBorders(rows, all);
    for (int32_t slot = 0; slot < 4; ++slot) EXPECT_EQ(s.Slots[slot].Style, kBorderNone) << slot;
    EXPECT_TRUE(SameBorder(s.Slots[4], kTpSingle10));
    EXPECT_TRUE(SameBorder(s.Slots[5], kTpSingle10));
  }
}

TEST(BorderPainterModel, PasteSkipsEmptyRecordsAndWritesCopiedOnes) {
  // The clipboard is shared by the whole process, so it is saved here and written back at the end.
  // The checks between are EXPECTs, which do not leave the test early.
  const TBorderClipboard saved = BorderClipboard();
  BorderClipboard() = TBorderClipboard();
  std::vector<TRowFormat> rows = TpRows({{0, {1000}}});
  TBorderChange paste;
  // Turns on all six slots, so it is the records in the clipboard that decide which borders
  // change.
  paste.Set = 0x3F;
  paste.FromClipboard = true;
  ApplyBorders(rows, {{0, 0}}, false, paste);  // nothing copied yet
  EXPECT_TRUE(SameBorder(rows[0].Cells[0].Borders[bsTop], kTpSingle10));
  BorderClipboard().Records[1] = BorderOf(90, 1, 0xFF);
  // A copied "no border" is a real record and removes the bottom border, whereas the left slot,
  // whose record was never filled, leaves its border as it is.
  BorderClipboard().Records[3] = kTpNone;
  ApplyBorders(rows, {{0, 0}}, false, paste);
  EXPECT_TRUE(SameBorder(rows[0].Cells[0].Borders[bsTop], BorderOf(90, 1, 0xFF)));
  EXPECT_EQ(rows[0].Cells[0].Borders[bsBottom].Style, kBorderNone);
  EXPECT_TRUE(SameBorder(rows[0].Cells[0].Borders[bsLeft], kTpSingle10));
  BorderClipboard() = saved;
}

}  // namespace
}  // namespace qv::test
