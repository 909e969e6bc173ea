/*
 * Turns a table selection into sorted lists of cells and rows, then reads and changes the working
 * row formats through those lists. ReadSelection maps document positions to cells and hands them
 * to SelectCells, which drops invalid references, so later methods can index Rows directly. Cells
 * hold absolute right edges, not widths, so widths and columns are computed on each call, and
 * column indexes go stale once an edge changes. Setters write only to Rows; DocRows serves as the
 * source for restoring grey states and for the margins a cell starts from.
 */
#include "dialogs/TablePropsModel.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "document/model/Document.h"
#include "document/structure/Tables.h"
#include "foundation/FormatText.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

// Two extents are one column when both edges lie within the snapping tolerance.
bool TpSameExtent(int32_t l1, int32_t r1, int32_t l2, int32_t r2) {
  return DeltaBeyondSnapTolerance(l1, l2) == 0 && DeltaBeyondSnapTolerance(r1, r2) == 0;
}

// Strict order by paragraph, then offset; equal positions are not before each other, which
// ReadSelection relies on to count touching ranges as overlapping.
bool TpPosBefore(const TDocPos& x, const TDocPos& y) {
  return x.Par < y.Par || (x.Par == y.Par && x.Offset < y.Offset);
}

// "Row %d", "Rows %d-%d" or "%d rows" for 0-based ascending indexes.
std::string TpRangeLabel(const std::vector<int32_t>& indexes, const char* one, const char* run, const char* apart) {
  if (indexes.empty()) return {};
  if (indexes.size() == 1) return FormatText(one, {indexes[0] + 1});
  // Works only for ascending indexes without duplicates: 2, 3, 4 gives 4 - 2 + 1 = 3, the size, so
  // the run form shows 3 and 5; 2, 4 gives 3 against a size of 2 and falls through to the count.
  const bool adjacent = indexes.back() - indexes.front() + 1 == static_cast<int32_t>(indexes.size());
  if (adjacent) return FormatText(run, {indexes.front() + 1, indexes.back() + 1});
  return FormatText(apart, {static_cast<int32_t>(indexes.size())});
}

// Halves round away from zero, so 2.5 becomes 3 and -2.5 becomes -3.
int32_t TpRound(double value) { return static_cast<int32_t>(std::lround(value)); }

}  // namespace

TTablePropsModel::TTablePropsModel(std::vector<TRowFormat> docRows, std::vector<TRowFormat> rows)
    : DocRows(std::move(docRows)), Rows(std::move(rows)) {
  // Starts on the first cell so that the row and cell getters have something to report; if row 0
  // has no cells, SelectCells drops the reference and the selection stays empty.
  if (!Rows.empty()) SelectCells({TCellRef{0, 0}});
}

// ---- Selection ----

void TTablePropsModel::SelectCells(const std::vector<TCellRef>& cells) {
  SelectedCells.clear();
  SelectedRows.clear();
  std::set<std::pair<int32_t, int32_t>> cellsSeen;
  std::set<int32_t> rowsSeen;
  // Ignores references outside Rows and takes each cell and row once, since a continuation may be
  // both given by the caller and found through its group's first cell.
  auto add = [&](const TCellRef& c) {
    if (c.Row < 0 || c.Row >= static_cast<int32_t>(Rows.size()) || c.Cell < 0 || c.Cell >= Rows[c.Row].CellCount) return;
    if (cellsSeen.insert({c.Row, c.Cell}).second) SelectedCells.push_back(c);
    if (rowsSeen.insert(c.Row).second) SelectedRows.push_back(c.Row);
  };
  for (const TCellRef& c : cells) {
    add(c);
    // The bounds are tested again because add drops a bad reference silently, while IsGroupFirst
    // and MergeContinuations index Rows without a check.
    if (c.Row >= 0 && c.Row < static_cast<int32_t>(Rows.size()) && c.Cell >= 0 && c.Cell < Rows[c.Row].CellCount &&
        Rows[c.Row].Cells[c.Cell].IsGroupFirst())
      for (const TCellRef& more : MergeContinuations(c)) add(more);
  }
  // Ascending order is a rule for the rest of the class: the labels, HeaderRowEnabled, PreviousRow
  // and NextRow take front() and back() as the lowest and highest row.
  std::sort(SelectedRows.begin(), SelectedRows.end());
  std::sort(SelectedCells.begin(), SelectedCells.end(),
            [](const TCellRef& a, const TCellRef& b) { return a.Row != b.Row ? a.Row < b.Row : a.Cell < b.Cell; });
}

void TTablePropsModel::ReadSelection(TDoc& doc) {
  // The start of the first range decides which table is read; the other ranges are only compared
  // with that table's cells.
  const int32_t anchor = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  // Outside a table the method returns early, and the earlier selection and both flags stay as
  // they were.
  if (anchor < 0 || anchor >= doc.ParCount() || !IsTableParagraph(doc, anchor)) return;
  std::vector<TDocRange> ranges;
  if (doc.HasSelection())
    for (int32_t r = 0; r < doc.Selection->Count(); ++r) {
      TDocRange range = doc.Selection->Range(r);
      // A range that ends at the start of a paragraph ends with the paragraph before.
      if (range.End.Offset == 0 && range.End.Par > range.Start.Par)
        range.End = DocPosAt(range.End.Par - 1, doc.ParLength(range.End.Par - 1));
      ranges.push_back(range);
    }
  else
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
  // The document's rows are paired with Rows by index, so the loop stops at the shorter of the two
  // lists.
  const std::vector<TRowInfo> infos = TableRowInfos(doc, anchor);
  std::vector<TCellRef> cells;
  // Begins false for a bare caret, so a caret in a one-cell row does not count as a whole-row
  // selection.
  bool wholeRows = doc.HasSelection();
  for (size_t r = 0; r < infos.size() && r < Rows.size(); ++r) {
    int32_t met = 0;
    for (int32_t c = 0; c < infos[r].CellCount(); ++c) {
      const TDocRange& cell = infos[r].Cells[static_cast<size_t>(c)];
      // Both ends are inclusive, so an empty caret range at a cell's very start or end still meets
      // that cell. The break keeps a cell from being added twice when several ranges touch it.
      for (const TDocRange& range : ranges)
        if (!TpPosBefore(cell.End, range.Start) && !TpPosBefore(range.End, cell.Start)) {
          cells.push_back(TCellRef{static_cast<int32_t>(r), c});
          ++met;
          break;
        }
    }
    // Rows that no range touches do not matter; one row met in part, say 2 of 3 cells, is enough
    // to rule out whole rows.
    if (met > 0 && met < infos[r].CellCount()) wholeRows = false;
  }
  if (cells.empty()) return;
  SelectCells(cells);
  // Whole cells: every range starts at a cell's start and ends at a cell's or a row's end.
  bool wholeCells = doc.HasSelection();
  for (const TDocRange& range : ranges) {
    bool startsCell = false, endsCell = false;
    for (const TRowInfo& info : infos) {
      // Only the paragraph is compared for a row's end, so any offset in that paragraph will do.
      endsCell = endsCell || range.End.Par == info.EndPar;
      for (const TDocRange& cell : info.Cells) {
        startsCell = startsCell || (cell.Start.Par == range.Start.Par && cell.Start.Offset == range.Start.Offset);
        endsCell = endsCell || (cell.End.Par == range.End.Par && cell.End.Offset == range.End.Offset);
      }
    }
    // A single range that starts or ends inside a cell's text clears both flags below.
    wholeCells = wholeCells && startsCell && endsCell;
  }
  // At most one of the two flags is set. SelectCells does not touch them, so they keep describing
  // the last selection read here.
  WholeRowsSelected = wholeCells && wholeRows;
  CellBlockSelected = wholeCells && !wholeRows;
}

int32_t TTablePropsModel::AvailableWidthOf(TDoc& doc) {
  TPageSetup setup{};
  doc.GetCaretPageSetup(setup);
  // On a letter page, 12240 less two margins of 1440 gives 9360 twips.
  const int32_t width = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  return width > 0 ? width : 9360;  // a damaged page: the letter page's text width
}

// ---- Derived values ----

int32_t TTablePropsModel::TableLeft() const {
  int32_t left = 0;
  // Marks that a row has been seen; without it, a table whose rows all start right of 0 would
  // report a left edge of 0.
  bool any = false;
  for (const TRowFormat& row : Rows) {
    if (!any || row.LeftEdge < left) left = row.LeftEdge;
    any = true;
  }
  return left;
}

// Measures from the leftmost row's edge to the furthest right edge, so rows of different indent
// count together: rows spanning 0 to 5000 and 100 to 5200 give 5200. Rows without cells add
// nothing, and an empty table gives 0.
int32_t TTablePropsModel::TableWidth() const {
  const int32_t left = TableLeft();
  int32_t width = 0;
  for (const TRowFormat& row : Rows)
    if (row.CellCount > 0) width = std::max(width, row.Cells[row.CellCount - 1].RightEdge - left);
  return width;
}

int32_t TTablePropsModel::CellWidth(int32_t row, int32_t cell) const {
  return Rows[row].Cells[cell].RightEdge - Rows[row].CellLeft(cell);
}

// Gathers the distinct cell extents, so columns may overlap: a row of 0-1000 and 1000-2000 above a
// row of 0-2000 gives three columns, sorted 0-1000, 0-2000, 1000-2000.
std::vector<TTableColumn> TTablePropsModel::Columns() const {
  std::vector<TTableColumn> columns;
  for (const TRowFormat& row : Rows)
    for (int32_t c = 0; c < row.CellCount; ++c) {
      const int32_t left = row.CellLeft(c), right = row.Cells[c].RightEdge;
      // The first extent found stands for its column; later cells are compared with it and do not
      // shift its edges.
      const bool known = std::any_of(columns.begin(), columns.end(), [&](const TTableColumn& col) {
        return TpSameExtent(col.Left, col.Right, left, right);
      });
      if (!known) columns.push_back(TTableColumn{left, right});
    }
  std::sort(columns.begin(), columns.end(), [](const TTableColumn& a, const TTableColumn& b) {
    return a.Left != b.Left ? a.Left < b.Left : a.Right < b.Right;
  });
  return columns;
}

std::vector<int32_t> TTablePropsModel::ColumnIndexesOf(const std::vector<TCellRef>& cells) const {
  const std::vector<TTableColumn> columns = Columns();
  std::vector<int32_t> indexes;
  // Going through the columns on the outside yields ascending indexes, and the break yields each
  // once, which is what TpRangeLabel needs.
  for (size_t i = 0; i < columns.size(); ++i)
    for (const TCellRef& c : cells)
      if (TpSameExtent(columns[i].Left, columns[i].Right, Rows[c.Row].CellLeft(c.Cell), Rows[c.Row].Cells[c.Cell].RightEdge)) {
        indexes.push_back(static_cast<int32_t>(i));
        break;
      }
  return indexes;
}

std::vector<int32_t> TTablePropsModel::SelectedColumns() const {
  std::vector<int32_t> indexes = ColumnIndexesOf(SelectedCells);
  // Keeps the result non-empty, so callers may use front() and back(); the 0 is returned even when
  // the table has no columns, so they must check the column count before indexing.
  if (indexes.empty()) indexes.push_back(0);
  return indexes;
}

std::vector<TCellRef> TTablePropsModel::SelectedColumnCells() const {
  const std::vector<TTableColumn> columns = Columns();
  std::vector<TCellRef> cells;
  // Must come before the loop, where the fallback index 0 would otherwise read past an empty list.
  if (columns.empty()) return cells;
  for (int32_t index : SelectedColumns()) {
    const TTableColumn& col = columns[static_cast<size_t>(index)];
    // The result is grouped by column and, within a column, runs down the rows.
    for (int32_t r = 0; r < static_cast<int32_t>(Rows.size()); ++r)
      for (int32_t c = 0; c < Rows[r].CellCount; ++c)
        if (!Rows[r].Cells[c].IsContinuation() &&
            TpSameExtent(col.Left, col.Right, Rows[r].CellLeft(c), Rows[r].Cells[c].RightEdge))
          cells.push_back(TCellRef{r, c});
  }
  return cells;
}

// Expects a valid cell, since it indexes Rows at once. A merge is followed by extent rather than
// cell index, because rows may divide differently.
std::vector<TCellRef> TTablePropsModel::MergeContinuations(const TCellRef& first) const {
  std::vector<TCellRef> result;
  const int32_t left = Rows[first.Row].CellLeft(first.Cell), right = Rows[first.Row].Cells[first.Cell].RightEdge;
  for (int32_t r = first.Row + 1; r < static_cast<int32_t>(Rows.size()); ++r) {
    int32_t found = -1;
    for (int32_t c = 0; c < Rows[r].CellCount && found < 0; ++c)
      if (TpSameExtent(left, right, Rows[r].CellLeft(c), Rows[r].Cells[c].RightEdge) && Rows[r].Cells[c].IsContinuation())
        found = c;
    // The first row without a matching continuation ends the group, so a later merge in the same
    // column is not picked up.
    if (found < 0) break;
    result.push_back(TCellRef{r, found});
  }
  return result;
}

std::string TTablePropsModel::RowLabel() const { return TpRangeLabel(SelectedRows, "Row %d", "Rows %d-%d", "%d rows"); }

std::string TTablePropsModel::ColumnLabel() const {
  return TpRangeLabel(SelectedColumns(), "Column %d", "Columns %d-%d", "%d columns");
}

bool TTablePropsModel::HeaderRowEnabled() const {
  if (SelectedRows.empty()) return false;
  const int32_t first = SelectedRows.front();
  const bool adjacent = SelectedRows.back() - first + 1 == static_cast<int32_t>(SelectedRows.size());
  // The test for row 0 comes first and keeps Rows[first - 1] within range.
  return adjacent && (first == 0 || Rows[first - 1].HeaderRow != 0);
}

// ---- Table page ----

int32_t TTablePropsModel::TableWidthTenths() const {
  if (AvailableWidth <= 0) return 0;
  // A table of 4680 twips in 9360 available gives 500, that is 50.0 percent.
  return MulDiv(TableWidth(), 1000, AvailableWidth);
}

void TTablePropsModel::SetWidthKind(bool percent) {
  // A table filling half the available width gives 5000 / 2 = 2500. Only this field changes and
  // the edges stay; a value of 0 is what PercentWidth reads as the unit kind.
  const int32_t value = percent && AvailableWidth > 0 ? MulDiv(TableWidth(), 10000, AvailableWidth) / 2 : 0;
  for (TRowFormat& row : Rows) row.PreferredWidth = value;
}

void TTablePropsModel::SetTableWidth(int32_t value, bool percent) {
  // Both are taken before the loops, since changing the edges would change what they return.
  const int32_t left = TableLeft(), old = TableWidth();
  double factor = 0;
  if (percent) {
    // With 4680 of 9360 twips, current is 5000; asking for 750 (75.0 percent) gives a factor of
    // 7500 / 5000 = 1.5 and a stored preferred width of 3750. A zero width cannot be scaled, so
    // the method leaves before changing anything.
    const int32_t current = AvailableWidth > 0 ? MulDiv(old, 10000, AvailableWidth) : 0;  // hundredths
    if (current <= 0) return;
    factor = static_cast<double>(value) * 10 / current;
    for (TRowFormat& row : Rows) row.PreferredWidth = value * 10 / 2;
  } else {
    if (old <= 0) return;
    factor = static_cast<double>(value) / old;
    for (TRowFormat& row : Rows) row.PreferredWidth = 0;
  }
  // Each edge is scaled from its own distance to the table's left edge, so rounding does not build
  // up across a row and edges that were equal in two rows stay equal.
  for (TRowFormat& row : Rows) {
    row.LeftEdge = left + TpRound((row.LeftEdge - left) * factor);
    for (int32_t c = 0; c < row.CellCount; ++c) row.Cells[c].RightEdge = left + TpRound((row.Cells[c].RightEdge - left) * factor);
  }
}

void TTablePropsModel::SetAlignment(int32_t alignment) {
  for (TRowFormat& row : Rows) row.RowAlignment = alignment;
}

// Left edge and cell edges must move by the same amount; otherwise the first cell's width would
// change.
void TTablePropsModel::MoveEdges(int32_t delta) {
  for (TRowFormat& row : Rows) {
    row.LeftEdge += delta;
    for (int32_t c = 0; c < row.CellCount; ++c) row.Cells[c].RightEdge += delta;
  }
}

void TTablePropsModel::SetIndent(int32_t indent) { MoveEdges(indent - TableLeft()); }

int32_t TTablePropsModel::RowMargin(const TRowFormat& row, int32_t side) {
  switch (side) {
    case 0: return row.PaddingLeft;
    case 1: return row.PaddingTop;
    case 2: return row.PaddingRight;
    default: return row.PaddingBottom;
  }
}

void TTablePropsModel::SetDefaultMargin(int32_t side, int32_t value) {
  for (TRowFormat& row : Rows) {
    // The order must match the side numbers used by RowMargin; the clamp keeps the index inside
    // the array.
    int32_t* fields[] = {&row.PaddingLeft, &row.PaddingTop, &row.PaddingRight, &row.PaddingBottom};
    *fields[std::clamp(side, 0, 3)] = value;
  }
}

// ---- Row page ----

TTriState TTablePropsModel::HeightState() const {
  if (SelectedRows.empty()) return tsClear;
  // Heights are compared with their sign, which marks an exact height, so 400 and -400 read as
  // grey.
  const int32_t first = Rows[SelectedRows[0]].Height;
  for (int32_t r : SelectedRows)
    if (Rows[r].Height != first) return tsGrey;
  return first != 0 ? tsTicked : tsClear;
}

// The box is the reverse of the stored flag: ticked means KeepTogether is 0. Flags are compared as
// zero or nonzero, so different nonzero values count as equal.
TTriState TTablePropsModel::AllowBreakState() const {
  if (SelectedRows.empty()) return tsTicked;
  const uint8_t first = Rows[SelectedRows[0]].KeepTogether;
  for (int32_t r : SelectedRows)
    if ((Rows[r].KeepTogether != 0) != (first != 0)) return tsGrey;
  return first ? tsClear : tsTicked;
}

TTriState TTablePropsModel::HeaderState() const {
  if (SelectedRows.empty()) return tsClear;
  const uint8_t first = Rows[SelectedRows[0]].HeaderRow;
  for (int32_t r : SelectedRows)
    if ((Rows[r].HeaderRow != 0) != (first != 0)) return tsGrey;
  return first ? tsTicked : tsClear;
}

int32_t TTablePropsModel::CommonHeight() const {
  return HeightState() == tsGrey || SelectedRows.empty() ? 0 : Rows[SelectedRows[0]].Height;
}

// Looks at DocRows, not the edited Rows, so the answer does not change while the user edits.
// Selected rows beyond the document's are skipped.
bool TTablePropsModel::DocRowsDiffer(int32_t field) const {
  auto value = [field](const TRowFormat& row) {
    return field == 0 ? row.Height : field == 1 ? int32_t{row.KeepTogether != 0} : int32_t{row.HeaderRow != 0};
  };
  bool any = false;
  int32_t first = 0;
  for (int32_t r : SelectedRows) {
    if (r >= static_cast<int32_t>(DocRows.size())) continue;
    if (!any) first = value(DocRows[r]);
    else if (value(DocRows[r]) != first) return true;
    any = true;
  }
  return false;
}

// Grey brings back each row's own document height; the other two states both set 0, and an actual
// height comes from SetHeight.
void TTablePropsModel::SetHeightState(TTriState state) {
  for (int32_t r : SelectedRows)
    Rows[r].Height = state == tsGrey && r < static_cast<int32_t>(DocRows.size()) ? DocRows[r].Height : 0;
}

void TTablePropsModel::SetHeightExactly(bool exactly) {
  // Taking the absolute value first makes repeated calls harmless: -400 stays -400 when exact and
  // becomes 400 otherwise, while 0 stays 0.
  for (int32_t r : SelectedRows) Rows[r].Height = exactly ? -std::abs(Rows[r].Height) : std::abs(Rows[r].Height);
}

void TTablePropsModel::SetHeight(int32_t twips, bool exactly) {
  for (int32_t r : SelectedRows) Rows[r].Height = exactly ? -std::abs(twips) : std::abs(twips);
}

void TTablePropsModel::SetAllowBreak(TTriState state) {
  for (int32_t r : SelectedRows) {
    // Grey restores each row's own document value, so rows that differed differ again; a row with
    // no document counterpart gets 0.
    if (state == tsGrey)
      Rows[r].KeepTogether = r < static_cast<int32_t>(DocRows.size()) ? DocRows[r].KeepTogether : 0;
    else
      Rows[r].KeepTogether = state == tsTicked ? 0 : 1;
  }
}

void TTablePropsModel::SetHeader(TTriState state) {
  for (int32_t r : SelectedRows) {
    if (state == tsGrey)
      Rows[r].HeaderRow = r < static_cast<int32_t>(DocRows.size()) ? DocRows[r].HeaderRow : 0;
    else
      Rows[r].HeaderRow = state == tsTicked ? 1 : 0;
  }
}

int32_t TTablePropsModel::PreviousRow() const {
  const int32_t count = static_cast<int32_t>(Rows.size());
  if (SelectedRows.empty() || count == 0) return 0;
  // With five rows and row 0 selected this wraps to 4.
  return SelectedRows.front() == 0 ? count - 1 : SelectedRows.front() - 1;
}

int32_t TTablePropsModel::NextRow() const {
  const int32_t count = static_cast<int32_t>(Rows.size());
  if (SelectedRows.empty() || count == 0) return 0;
  return SelectedRows.back() + 1 >= count ? 0 : SelectedRows.back() + 1;
}

int32_t TTablePropsModel::PreviousColumn() const {
  const std::vector<int32_t> selected = SelectedColumns();
  const int32_t count = static_cast<int32_t>(Columns().size());
  // The selection is never empty here, even without columns, so the count has to be tested
  // separately.
  if (count == 0) return 0;
  return selected.front() == 0 ? count - 1 : selected.front() - 1;
}

int32_t TTablePropsModel::NextColumn() const {
  const std::vector<int32_t> selected = SelectedColumns();
  const int32_t count = static_cast<int32_t>(Columns().size());
  if (count == 0) return 0;
  return selected.back() + 1 >= count ? 0 : selected.back() + 1;
}

// ---- Column and Cell pages ----

int32_t TTablePropsModel::WidthKindOf(const TTablePropsModel& m, const std::vector<TCellRef>& cells) {
  // -2 means no cell has been counted yet, kept apart from the result -1 for differing kinds; a
  // list of nothing but continuations ends as 0.
  int32_t kind = -2;
  for (const TCellRef& c : cells) {
    if (m.IsContinuation(c)) continue;
    const int32_t k = m.Rows[c.Row].Cells[c.Cell].RelativeWidth != 0 ? 1 : 0;
    if (kind == -2) kind = k;
    else if (kind != k) return -1;
  }
  return kind == -2 ? 0 : kind;
}

int32_t TTablePropsModel::CommonWidth(const std::vector<TCellRef>& cells) const {
  // kMixed also comes back when there is no cell to measure. Widths are compared exactly, so cells
  // of one column whose edges differ by a twip within the snapping tolerance still read as mixed.
  int32_t width = kMixed;
  bool any = false;
  for (const TCellRef& c : cells) {
    if (IsContinuation(c)) continue;
    const int32_t w = CellWidth(c.Row, c.Cell);
    if (!any) width = w;
    else if (w != width) return kMixed;
    any = true;
  }
  return width;
}

int32_t TTablePropsModel::WidthTenths(int32_t twips) const {
  const int32_t table = TableWidth();
  return table > 0 ? MulDiv(twips, 1000, table) : 0;
}

void TTablePropsModel::SetRelativeWidth(const std::vector<TCellRef>& cells, bool percent) {
  // Changes only the kind flag, on continuations too; the edges wait for SetCellWidths.
  for (const TCellRef& c : cells) Rows[c.Row].Cells[c.Cell].RelativeWidth = percent ? 1 : 0;
}

void TTablePropsModel::SetCellWidths(const std::vector<TCellRef>& cells, int32_t value, bool percent) {
  // Read once before any row changes, so that every row's percentage is taken of the same table
  // width.
  const int32_t tableWidth = TableWidth();
  for (int32_t r = 0; r < static_cast<int32_t>(Rows.size()); ++r) {
    TRowFormat& row = Rows[r];
    // Marking cells per row drops duplicates and continuations, so count is the true number of
    // cells that share the new width.
    std::vector<bool> affected(static_cast<size_t>(row.CellCount), false);
    int32_t count = 0;
    for (const TCellRef& c : cells)
      if (c.Row == r && c.Cell < row.CellCount && !row.Cells[c.Cell].IsContinuation() && !affected[c.Cell]) {
        affected[c.Cell] = true;
        ++count;
      }
    if (count == 0) continue;
    std::vector<int32_t> widths(static_cast<size_t>(row.CellCount));
    for (int32_t c = 0; c < row.CellCount; ++c) widths[c] = row.Cells[c].RightEdge - row.CellLeft(c);
    // In the unit kind the neighbours keep their widths and the row's length changes: cells of
    // 1000 and 1000 with the first set to 1500 end at 1500 and 2500 from the row's left edge.
    if (!percent) {
      for (int32_t c = 0; c < row.CellCount; ++c)
        if (affected[c]) widths[c] = value;
    } else {
      const int32_t rowWidth = row.CellCount > 0 ? row.Cells[row.CellCount - 1].RightEdge - row.LeftEdge : 0;
      const int32_t others = row.CellCount - count;
      // The share is per cell, hence the factor count. In a 9000-twip table, 500 for one of three
      // 3000-twip cells asks for 4500; the limit is 9000 - 2 * 180 = 8640, so 4500 stands. The
      // next cell then gives up 1500, leaving 4500, 1500, 3000.
      const int64_t wanted = int64_t{tableWidth} * count * value / 1000;
      const int64_t total = std::min<int64_t>(wanted, int64_t{rowWidth} - int64_t{kMinCellWidth} * others);
      // count is at least 1 here, so the division is valid; the lower bound of 0 covers rows whose
      // other cells' minimum widths exceed the row itself.
      const int32_t each = static_cast<int32_t>(std::max<int64_t>(total / count, 0));
      for (int32_t c = 0; c < row.CellCount; ++c) {
        if (!affected[c]) continue;
        // What the cell grows by is taken from the unaffected cells after it, then before
        // it, each keeping 180 twips; what it shrinks by goes to the first of them.
        int32_t delta = each - widths[c];
        widths[c] = each;
        // Nearest cells come first on each side. If every cell is affected the list is empty, and
        // the row's length changes instead.
        std::vector<int32_t> order;
        for (int32_t j = c + 1; j < row.CellCount; ++j)
          if (!affected[j]) order.push_back(j);
        for (int32_t j = c - 1; j >= 0; --j)
          if (!affected[j]) order.push_back(j);
        for (int32_t j : order) {
          if (delta == 0) break;
          // delta is negative here, so subtracting it widens the neighbour.
          if (delta < 0) {
            widths[j] -= delta;
            delta = 0;
          } else {
            // A neighbour of 300 asked for 500 gives 120 and leaves 380 for the next; one already
            // below 180 gives nothing. delta is positive in this branch, which keeps the clamp's
            // bounds in order.
            const int32_t take = std::clamp(widths[j] - kMinCellWidth, 0, delta);
            widths[j] -= take;
            delta -= take;
          }
        }
      }
    }
    // Edges are rebuilt from the row's left edge by adding up the widths, so each change carries
    // over to all cells after it.
    int32_t edge = row.LeftEdge;
    for (int32_t c = 0; c < row.CellCount; ++c) {
      edge += widths[c];
      row.Cells[c].RightEdge = edge;
    }
  }
}

int32_t TTablePropsModel::CommonVerticalAlignment() const {
  // An empty selection also yields -1.
  int32_t value = -1;
  bool any = false;
  for (const TCellRef& c : SelectedCells) {
    const int32_t v = Rows[c.Row].Cells[c.Cell].VerticalAlignment;
    if (!any) value = v;
    else if (v != value) return -1;
    any = true;
  }
  return value;
}

void TTablePropsModel::SetVerticalAlignment(int32_t alignment) {
  for (const TCellRef& c : SelectedCells) Rows[c.Row].Cells[c.Cell].VerticalAlignment = static_cast<uint8_t>(alignment);
}

// Returns a reference so that one mapping serves reading and writing; const methods therefore pass
// a copy of the cell. A stored kMixed means the cell has no margin of its own.
int32_t& TTablePropsModel::CellMargin(TTableCell& cell, int32_t side) {
  switch (side) {
    case 0: return cell.PaddingLeft;
    case 1: return cell.PaddingTop;
    case 2: return cell.PaddingRight;
    default: return cell.PaddingBottom;
  }
}

// Ticked needs all four sides unset in all selected cells. Left margins of 100 and 200 give grey;
// a left margin of 100 throughout with the other sides unset gives clear.
TTriState TTablePropsModel::SameAsTableState() const {
  bool allUnset = true;
  for (int32_t side = 0; side < 4; ++side) {
    if (CommonCellMargin(side) == kMixed) {
      // Unset everywhere reads as kMixed too: tell it from cells that differ.
      for (const TCellRef& c : SelectedCells) {
        TTableCell cell = Rows[c.Row].Cells[c.Cell];
        if (CellMargin(cell, side) != kMixed) return tsGrey;
      }
    } else {
      allUnset = false;
    }
  }
  return allUnset ? tsTicked : tsClear;
}

int32_t TTablePropsModel::CommonCellMargin(int32_t side) const {
  int32_t value = kMixed;
  bool any = false;
  for (const TCellRef& c : SelectedCells) {
    TTableCell cell = Rows[c.Row].Cells[c.Cell];
    const int32_t v = CellMargin(cell, side);
    if (!any) value = v;
    else if (v != value) return kMixed;
    any = true;
  }
  return value;
}

void TTablePropsModel::SetSameAsTable(bool same) {
  // Unticking fills the cells with the margins of the document's first row, or of the first
  // working row when there are no document rows.
  const TRowFormat* first = DocRows.empty() ? (Rows.empty() ? nullptr : &Rows[0]) : &DocRows[0];
  for (const TCellRef& c : SelectedCells)
    for (int32_t side = 0; side < 4; ++side)
      CellMargin(Rows[c.Row].Cells[c.Cell], side) = same || !first ? kMixed : RowMargin(*first, side);
}

void TTablePropsModel::SetCellMargin(int32_t side, int32_t value) {
  for (const TCellRef& c : SelectedCells) CellMargin(Rows[c.Row].Cells[c.Cell], side) = value;
}

// ---- Shading ----

std::vector<TCellRef> TTablePropsModel::ScopeCells(bool wholeTable) const {
  if (!wholeTable) return SelectedCells;
  std::vector<TCellRef> cells;
  for (int32_t r = 0; r < static_cast<int32_t>(Rows.size()); ++r)
    for (int32_t c = 0; c < Rows[r].CellCount; ++c) cells.push_back(TCellRef{r, c});
  // Unlike SelectedColumnCells, this includes merge continuations, so shading covers the whole
  // merged area.
  return cells;
}

int32_t TTablePropsModel::CommonShading(bool wholeTable) const {
  int32_t value = kMixed;
  bool any = false;
  for (const TCellRef& c : ScopeCells(wholeTable)) {
    int32_t v = Rows[c.Row].Cells[c.Cell].BackColor;
    // An unshaded cell in a shaded row thus compares equal to a cell that carries the same colour
    // itself.
    if (v == kAutoColor) v = Rows[c.Row].BackColor;  // a row's shading shows in its cells
    if (!any) value = v;
    else if (v != value) return kMixed;
    any = true;
  }
  return value;
}

void TTablePropsModel::ApplyShading(int32_t color, bool wholeTable) {
  // kMixed stands for no single choice, so the existing colours are left alone.
  if (color == kMixed) return;
  const std::vector<TCellRef> scope = ScopeCells(wholeTable);
  for (int32_t r = 0; r < static_cast<int32_t>(Rows.size()); ++r) {
    TRowFormat& row = Rows[r];
    const bool holds = std::any_of(scope.begin(), scope.end(), [r](const TCellRef& c) { return c.Row == r; });
    // The row's colour has to be moved into its unshaded cells, including those outside the scope,
    // before it is cleared, or those cells would lose their shading. Clearing it matters when the
    // new colour is kAutoColor: the row's colour would otherwise still show through the cells.
    if (!holds || row.BackColor == kAutoColor) continue;
    for (int32_t c = 0; c < row.CellCount; ++c)
      if (row.Cells[c].BackColor == kAutoColor) row.Cells[c].BackColor = row.BackColor;
    row.BackColor = kAutoColor;
  }
  for (const TCellRef& c : scope) Rows[c.Row].Cells[c.Cell].BackColor = color;
}

}  // namespace qv
