// The row edits of resizing tables by mouse: border modes, the selected-cells scaling, the
// width limit of proportional drags, row heights after a bottom-border drag, moving and
// scaling a whole table.
#include <gtest/gtest.h>

#include <vector>

#include "docwindow/TableResize.h"

namespace qv {
namespace {

TRowFormat ResizeRowOf(int32_t left, const std::vector<int32_t>& rights) {
  TRowFormat r;
  r.LeftEdge = left;
  r.CellCount = static_cast<int32_t>(rights.size());
  for (size_t i = 0; i < rights.size(); ++i) r.Cells[i].RightEdge = rights[i];
  return r;
}

std::vector<int32_t> EdgesOf(const TRowFormat& r) {
  std::vector<int32_t> out{r.LeftEdge};
  for (int32_t i = 0; i < r.CellCount; ++i) out.push_back(r.Cells[static_cast<size_t>(i)].RightEdge);
  return out;
}

TBorderRow BorderRowAt(const TRowFormat& f, int32_t border, std::vector<bool> selected = {}) {
  TBorderRow b;
  b.Format = f;
  b.Selected = std::move(selected);
  EXPECT_TRUE(FindRowIndexes(f, border, b.Left, b.Right));
  return b;
}

TEST(TableResize, FindRowIndexesNamesTheCellsBesideABorder) {
  const TRowFormat r = ResizeRowOf(0, {1000, 2000, 3000});
  int32_t left = 0;
  int32_t right = 0;
  ASSERT_TRUE(FindRowIndexes(r, 2, left, right));  // within the tolerance of the left edge
  EXPECT_EQ(left, -1);
  EXPECT_EQ(right, 0);
  ASSERT_TRUE(FindRowIndexes(r, 2000, left, right));
  EXPECT_EQ(left, 1);
  EXPECT_EQ(right, 2);
  ASSERT_TRUE(FindRowIndexes(r, 3000, left, right));
  EXPECT_EQ(left, 2);
  EXPECT_EQ(right, -1);
  EXPECT_FALSE(FindRowIndexes(r, 1500, left, right));
}

TEST(TableResize, BorderModesMoveTheRowsEdges) {
  const TRowFormat base = ResizeRowOf(0, {1000, 2000, 3000});
  const struct {
    const char* Name;
    int32_t Border;
    uint8_t Mode;
    int32_t Delta;
    std::vector<int32_t> Edges;
  } cases[] = {
      // The first cell's left border moves only the row's left edge.
      {"left edge", 0, brmBorder, 200, {200, 1000, 2000, 3000}},
      {"plain border", 1000, brmBorder, 300, {0, 1300, 2000, 3000}},
      // Shift: the row widens, the cells right of the border keep their widths.
      {"widen", 1000, brmWidenRow, 300, {0, 1300, 2300, 3300}},
      // Ctrl: each side scaled; the right edge of the row stays.
      {"scale sides", 2000, brmScaleSides, 400, {0, 1200, 2400, 3000}},
      {"scale sides back", 1000, brmScaleSides, -500, {0, 500, 1750, 3000}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<TBorderRow> rows{BorderRowAt(base, c.Border)};
    ApplyBorderResize(rows, c.Mode, c.Delta);
    EXPECT_EQ(EdgesOf(rows[0].Format), c.Edges);
  }
}

TEST(TableResize, CtrlScalesOnlyTheSelectedCellsWhenEveryRowSelectsTheSameSpans) {
  // Five cells of 600 twips; the three middle ones selected in both rows, border after cell 1.
  const TRowFormat f = ResizeRowOf(0, {600, 1200, 1800, 2400, 3000});
  const std::vector<bool> middle{false, true, true, true, false};
  std::vector<TBorderRow> rows{BorderRowAt(f, 1200, middle), BorderRowAt(f, 1200, middle)};
  ASSERT_EQ(ScaleModeOfSelection(rows), brmScaleSelected);
  int32_t delta = 300;
  ASSERT_TRUE(CheckBorderResize(rows, {0, 1}, 2, brmScaleSelected, delta));
  ApplyBorderResize(rows, brmScaleSelected, delta);
  // Left side: only cell 1 (selected) grows; right side: cells 2 and 3 shrink, cell 4 stays.
  for (const TBorderRow& r : rows) EXPECT_EQ(EdgesOf(r.Format), (std::vector<int32_t>{0, 600, 1500, 1950, 2400, 3000}));

  // Differing spans: every cell of each side takes part.
  std::vector<TBorderRow> mixed{BorderRowAt(f, 1200, middle), BorderRowAt(f, 1200, {true, true, false, false, false})};
  ASSERT_EQ(ScaleModeOfSelection(mixed), brmScaleSides);
  ApplyBorderResize(mixed, brmScaleSides, 300);
  EXPECT_EQ(EdgesOf(mixed[0].Format), (std::vector<int32_t>{0, 750, 1500, 2000, 2500, 3000}));
}

TEST(TableResize, ProportionalDragsKeepTheNarrowestCellAtTheMinimum) {
  // The right side shrinks: S = 600 + 1200, m = 600: |delta| <= 1800 - 1800 * 180 / 600 = 1260.
  const TRowFormat f = ResizeRowOf(0, {1000, 1600, 2800});
  std::vector<TBorderRow> rows{BorderRowAt(f, 1000)};
  int32_t delta = 5000;
  ASSERT_TRUE(CheckBorderResize(rows, {0}, 1, brmScaleSides, delta));
  EXPECT_EQ(delta, 1260);
  ApplyBorderResize(rows, brmScaleSides, delta);
  EXPECT_EQ(rows[0].Format.Cells[1].RightEdge - rows[0].Format.Cells[0].RightEdge, 180);
  // A cell already below the minimum allows no shrinking at all.
  std::vector<TBorderRow> narrow{BorderRowAt(ResizeRowOf(0, {1000, 1100}), 1000)};
  delta = 50;
  ASSERT_TRUE(CheckBorderResize(narrow, {0}, 1, brmScaleSides, delta));
  EXPECT_EQ(delta, 0);
}

TEST(TableResize, AMergedCellWithRowsOutsideTheDragRefusesShiftAndCtrl) {
  TRowFormat f = ResizeRowOf(0, {1000, 2000});
  f.Cells[1].MergeMember = 1;  // continues the merge of the row above
  std::vector<TBorderRow> rows{BorderRowAt(f, 1000)};
  int32_t delta = 100;
  EXPECT_FALSE(CheckBorderResize(rows, {1}, 2, brmWidenRow, delta));
  EXPECT_TRUE(CheckBorderResize(rows, {1, 0}, 2, brmWidenRow, delta));  // the row above moves too
  EXPECT_TRUE(CheckBorderResize(rows, {1}, 2, brmBorder, delta));
}

TEST(TableResize, BottomBorderKeepsTheHeightKind) {
  const struct {
    int32_t Old;
    int32_t New;
    bool Down;
    int32_t Expected;
  } cases[] = {
      {0, 300, false, 0},       // automatic dragged up stays automatic
      {0, 900, true, 900},      // automatic dragged down: at least
      {-600, 400, false, -400}, // exact stays exact
      {600, 800, true, 800},    // at least stays at least
  };
  for (const auto& c : cases) {
    TRowFormat f = ResizeRowOf(0, {1000});
    f.Height = c.Old;
    EXPECT_EQ(RowHeightAfterDrag(f, c.New, c.Down), c.Expected) << c.Old << " to " << c.New;
  }
  // A row of merge continuations keeps the minimum when made smaller.
  TRowFormat merged = ResizeRowOf(0, {1000});
  merged.Height = 600;
  merged.Cells[0].MergeMember = 1;
  EXPECT_EQ(RowHeightAfterDrag(merged, 50, false), 180);
}

TEST(TableResize, MovingLeftAlignsAndScalingKeepsAlignment) {
  std::vector<TRowFormat> moved{ResizeRowOf(500, {1500, 2500}), ResizeRowOf(600, {1500})};
  for (TRowFormat& r : moved) r.RowAlignment = 1;
  MoveTableRows(moved, 100);
  EXPECT_EQ(EdgesOf(moved[0]), (std::vector<int32_t>{100, 1100, 2100}));
  EXPECT_EQ(EdgesOf(moved[1]), (std::vector<int32_t>{200, 1100}));
  EXPECT_EQ(moved[0].RowAlignment, 0);

  std::vector<TRowFormat> scaled{ResizeRowOf(0, {1000, 2000}), ResizeRowOf(0, {2000})};
  scaled[0].RowAlignment = 1;
  scaled[1].Height = -400;
  ScaleTableRows(scaled, 1.5, 2.0, {300.0, 800.0}, {1, 2}, 10000);
  EXPECT_EQ(EdgesOf(scaled[0]), (std::vector<int32_t>{0, 1500, 3000}));
  EXPECT_EQ(scaled[0].RowAlignment, 1);
  EXPECT_EQ(scaled[0].Height, 600);
  EXPECT_EQ(scaled[1].Height, -800);  // 800 x 2 over two page parts, still exact
}

}  // namespace
}  // namespace qv
