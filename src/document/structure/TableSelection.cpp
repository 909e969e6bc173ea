/*
 * Answers three questions about the document's selection: which cells it touches, whether it forms
 * a block spanning columns, and whether it amounts to whole columns, rows or the table. With a
 * selection, each answer starts from SplitFragmentByRows, which cuts it into one range per row and
 * drops the row-end paragraphs, and then walks those ranges cell by cell. Merges are read from the
 * row formats here, not from the layout. The document's own selection stays unchanged, because the
 * work is done on pool fragments whose scope holder gives them back on each return path.
 */
#include "document/structure/TableSelection.h"

#include <algorithm>

#include "document/structure/Selection.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// A fragment from the pool, given back at the end of the scope unless released.
class TSelFragment {
 public:
  explicit TSelFragment(TCompoundFragment* f) : f_(f) {}
  ~TSelFragment() {
    if (f_) PutFragment(f_);
  }
  // Two holders of one fragment would put it back into the pool twice, so copying is forbidden.
  TSelFragment(const TSelFragment&) = delete;
  TSelFragment& operator=(const TSelFragment&) = delete;
  TCompoundFragment& operator*() const { return *f_; }
  TCompoundFragment* operator->() const { return f_; }
  // The caller takes over the duty of giving the fragment back. The holder is empty afterwards and
  // must not be dereferenced.
  TCompoundFragment* Release() {
    TCompoundFragment* f = f_;
    f_ = nullptr;
    return f;
  }

 private:
  TCompoundFragment* f_;
};

TDocRange CellRangeOf(const TDoc& doc, int32_t par) {
  TDocRange cell;
  GetCellRange(doc, par, cell);
  return cell;
}

TDocRange RowRangeOf(const TDoc& doc, int32_t par) {
  TDocRange row;
  GetRowRange(doc, par, row);
  return row;
}

// The cell ranges of the row holding the paragraph, without the row-end paragraph.
std::vector<TDocRange> RowCellRanges(const TDoc& doc, int32_t par) {
  std::vector<TDocRange> cells;
  const TDocRange row = RowRangeOf(doc, par);
  // A row-end paragraph is a cell range of its own, so the walk meets it as the last step and
  // stops. With cells at paragraphs 10-11 and 12 and the row end at 13, p takes 10, 12 and 13, and
  // two ranges result.
  for (int32_t p = row.Start.Par; p <= row.End.Par && p < doc.ParCount();) {
    const TDocRange cell = CellRangeOf(doc, p);
    if (IsRowEndParagraph(doc, cell.Start.Par)) break;
    cells.push_back(cell);
    p = cell.End.Par + 1;
  }
  return cells;
}

bool IsContinuationAt(const TDoc& doc, int32_t par) {
  const TTableRow* row = GetRowFormat(doc, par);
  // For the row-end paragraph the index equals the cell count, so the bound test below answers
  // false instead of reading past the cells.
  const int32_t i = GetCellIndex(doc, par);
  return row && i >= 0 && i < row->CellCount && row->Cells[static_cast<size_t>(i)].IsContinuation();
}

bool IsGroupFirstAt(const TDoc& doc, int32_t par) {
  const TTableRow* row = GetRowFormat(doc, par);
  const int32_t i = GetCellIndex(doc, par);
  return row && i >= 0 && i < row->CellCount && row->Cells[static_cast<size_t>(i)].IsGroupFirst();
}

// The range holds nothing but whole rows' cells: from a row's first paragraph to the end of
// its last cell.
bool IsWholeRow(const TDoc& doc, const TDocRange& r) {
  const TDocRange row = RowRangeOf(doc, r.Start.Par);
  if (r.Start.Par != row.Start.Par || r.Start.Offset != 0) return false;
  // The row range ends with the row-end paragraph, so one back is the last cell. Outside a table
  // the range is a single paragraph, last falls before its start, and the answer is false.
  const int32_t last = row.End.Par - 1;  // the last cell's last paragraph
  return last >= row.Start.Par && r.End.Par == last && r.End.Offset == doc.ParLength(last);
}

int32_t TableRowCount(TDoc& doc, int32_t par) {
  std::vector<TTableRow*> rows;
  TDocRange table;
  GetTableRows(doc, par, rows, table);
  return static_cast<int32_t>(rows.size());
}

// The row's cells hold exactly one cell.
bool RowHasSingleCell(const TDoc& doc, int32_t par) {
  const TTableRow* row = GetRowFormat(doc, par);
  return row && row->CellCount == 1;
}

}  // namespace

std::vector<int32_t> GetSelectedCellStarts(TDoc& doc) {
  std::vector<int32_t> starts;
  if (!doc.HasSelection()) {
    starts.push_back(CellRangeOf(doc, doc.Caret.Par).Start.Par);
    return starts;
  }
  TSelFragment split(SplitFragmentByRows(doc, *doc.Selection));
  for (int32_t i = 0; i < split->Count(); ++i) {
    const TDocRange r = split->Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par && p < doc.ParCount();) {
      const TDocRange cell = CellRangeOf(doc, p);
      // Two separate ranges may lie in one cell, so a cell start already listed is skipped.
      if (std::find(starts.begin(), starts.end(), cell.Start.Par) == starts.end())
        starts.push_back(cell.Start.Par);
      p = cell.End.Par + 1;
    }
  }
  return starts;
}

TCompoundFragment* GetSelectedColumnBlock(TDoc& doc, const TDocRange& table) {
  TSelFragment f(SplitFragmentByRows(doc, *doc.Selection));
  // Each refusal resets and hands over the fragment already held, so the caller has one to give
  // back whatever the outcome.
  auto empty = [&f]() {
    f->Reset();
    return f.Release();
  };
  if (!doc.HasSelection() || f->IsCaretOnly()) return empty();
  // 1. Every range is whole cells.
  for (int32_t i = 0; i < f->Count(); ++i) {
    const TDocRange& r = f->Range(i);
    const TDocRange first = CellRangeOf(doc, r.Start.Par);
    const TDocRange last = CellRangeOf(doc, r.End.Par);
    if (!IsTableParagraph(doc, r.Start.Par) || IsRowEndParagraph(doc, last.Start.Par) ||
        !SameDocPos(r.Start, first.Start) || !SameDocPos(r.End, last.End))
      return empty();
  }
  // 2. Ranges separated only by continuation cells join.
  for (int32_t i = 1; i < f->Count(); ++i) {
    TDocRange& r = f->Range(i);
    // Walks left from the range over continuation cells, staying in the row. With one-paragraph
    // cells 10, 11 and 12, where 11 is a continuation and 10 and 12 are selected, q goes from 12
    // to 11. The previous range ends right before it, so this range is stretched back to 10 and
    // Normalize can fold the two.
    int32_t q = r.Start.Par;
    bool crossed = false;
    while (q > 0 && IsTableParagraph(doc, q - 1) && !IsRowEndParagraph(doc, q - 1) &&
           IsContinuationAt(doc, q - 1)) {
      q = CellRangeOf(doc, q - 1).Start.Par;
      crossed = true;
    }
    const TDocRange& prev = f->Range(i - 1);
    if (crossed && q > 0 && prev.End.Par == q - 1 && prev.End.Offset == doc.ParLength(q - 1))
      r.Start = prev.Start;
  }
  f->Normalize();
  // 3. Groups extended down; ranges spanning two or more cells noted.
  bool spans = false;
  bool merged = false;
  // The count is fixed before the loop because the continuation cells found below are appended to
  // the same fragment and must not be scanned in turn.
  const int32_t n = f->Count();
  for (int32_t i = 0; i < n; ++i) {
    const TDocRange r = f->Range(i);
    // Noted before any joining: a range that runs past the end of its first cell covers at least
    // two cells. One such range is enough for the block to count as spanning columns.
    if (CellRangeOf(doc, r.Start.Par).End.Par < r.End.Par) spans = true;
    for (int32_t p = r.Start.Par; p <= r.End.Par;) {
      const TDocRange cell = CellRangeOf(doc, p);
      p = cell.End.Par + 1;
      if (IsContinuationAt(doc, cell.Start.Par)) merged = true;
      if (!IsGroupFirstAt(doc, cell.Start.Par)) continue;
      merged = true;
      const std::vector<int32_t> below = GetMergeContinuationCells(doc, cell.Start.Par);
      // The list below holds one cell index per following row, so rowEnd has to move down one row
      // for each entry. The paragraph after it is the first of the next row, from which the cell
      // is counted.
      int32_t rowEnd = RowRangeOf(doc, cell.Start.Par).End.Par;
      for (const int32_t j : below) {
        if (rowEnd + 1 > table.End.Par) break;
        TDocRange c;
        GetNthCellRange(doc, rowEnd + 1, j, c);
        f->Insert(f->Count(), c);
        rowEnd = RowRangeOf(doc, rowEnd + 1).End.Par;
      }
    }
  }
  // The cells were appended at the end, while the next loop compares only neighbouring ranges and
  // so needs document order.
  f->Normalize();
  // Ranges of neighbouring cells of one row form one range.
  for (int32_t i = f->Count() - 1; i > 0; --i) {
    // Runs from the back so that a deletion leaves the indexes still to be visited in place.
    // Ranges join only when the second starts at the paragraph after the first one's full end and
    // both lie in one row.
    const TDocRange& prev = f->Range(i - 1);
    const TDocRange& r = f->Range(i);
    if (r.Start.Offset == 0 && r.Start.Par == prev.End.Par + 1 &&
        prev.End.Offset == doc.ParLength(prev.End.Par) && !IsRowEndParagraph(doc, prev.End.Par) &&
        RowRangeOf(doc, prev.End.Par).End.Par >= r.Start.Par) {
      f->Range(i - 1).End = r.End;
      f->Delete(i);
    }
  }
  // 4.
  if (!spans) return empty();
  std::vector<int32_t> firstRights;
  int32_t firstLeft = 0;
  for (int32_t i = 0; i < f->Count(); ++i) {
    const TDocRange r = f->Range(i);
    const TDocRange row = RowRangeOf(doc, r.Start.Par);
    if (r.End.Par > row.End.Par) return empty();
    if (i > 0) {
      const TDocRange prevRow = RowRangeOf(doc, f->Range(i - 1).Start.Par);
      // Demands exactly one range in each of a run of consecutive rows. If the first row is
      // paragraphs 10-13, the next range must lie in the row starting at 14; a second range in the
      // first row has row start 10 and is refused.
      if (row.Start.Par != prevRow.End.Par + 1) return empty();
    }
    std::vector<int32_t> rights;
    int32_t left = 0;
    for (int32_t p = r.Start.Par; p <= r.End.Par;) {
      const TDocRange cell = CellRangeOf(doc, p);
      p = cell.End.Par + 1;
      // A continuation cell in the top row means that its group begins above the block, so the
      // block would cut through a merge.
      if (i == 0 && IsContinuationAt(doc, cell.Start.Par)) return empty();
      int32_t x = 0, y = 0;
      GetCellBounds(doc, cell.Start.Par, x, y);
      if (rights.empty()) left = x;
      rights.push_back(y);
    }
    if (i == 0) {
      // The top row's edges are the reference. Later rows are held to them only when a merged cell
      // was met; without merges, rows with differing edges pass.
      firstRights = rights;
      firstLeft = left;
    } else if (merged && (rights != firstRights || left != firstLeft)) {
      return empty();
    }
  }
  return f.Release();
}

uint8_t GetTableSelectionKind(TDoc& doc) {
  if (!SelectionWithinOneTable(doc)) return tskNone;
  // A caret stands for its row only when that row has a single cell, and for the table when the
  // table has just that row.
  if (!doc.HasSelection()) {
    // 5.
    if (!IsTableParagraph(doc, doc.Caret.Par) || !RowHasSingleCell(doc, doc.Caret.Par) ||
        IsRowEndParagraph(doc, doc.Caret.Par))
      return tskNone;
    return TableRowCount(doc, doc.Caret.Par) == 1 ? tskTable : tskRows;
  }
  // Rows are tested before columns, so a selection of all cells, which also fills all columns, is
  // reported as the whole table.
  const int32_t tablePar = doc.Selection->Range(0).Start.Par;
  const int32_t rowCount = TableRowCount(doc, tablePar);
  // The split drops row-end paragraphs, so nothing is left of a selection made only of their
  // marks. The ranges of the unsplit selection are then compared with the row count.
  TSelFragment split(SplitFragmentByRows(doc, *doc.Selection));
  // 1. Only row-end marks.
  if (split->IsCaretOnly())
    return doc.Selection->Count() == rowCount ? tskTable : tskRows;
  // 2. Whole rows, continuation cells at the ends counted in.
  {
    TSelFragment copy(GetFragment());
    copy->Assign(*doc.Selection);
    bool changed = false;
    for (int32_t i = 0; i < copy->Count(); ++i) {
      TDocRange& r = copy->Range(i);
      if (!IsTableParagraph(doc, r.End.Par) || !SameDocPos(r.End, CellRangeOf(doc, r.End.Par).End))
        continue;
      const std::vector<TDocRange> cells = RowCellRanges(doc, r.Start.Par);
      if (cells.empty() || RowRangeOf(doc, r.End.Par).Start.Par != RowRangeOf(doc, r.Start.Par).Start.Par)
        continue;
      // Cell indexes of the range's two ends. An end in the row-end paragraph matches no cell,
      // stays at -1 and leaves the range as it is.
      int32_t a = -1, b = -1;
      for (size_t c = 0; c < cells.size(); ++c) {
        if (cells[c].Start.Par <= r.Start.Par && r.Start.Par <= cells[c].End.Par) a = static_cast<int32_t>(c);
        if (cells[c].Start.Par <= r.End.Par && r.End.Par <= cells[c].End.Par) b = static_cast<int32_t>(c);
      }
      if (a < 0 || b < 0) continue;
      while (a > 0 && IsContinuationAt(doc, cells[static_cast<size_t>(a - 1)].Start.Par)) --a;
      // Continuation cells next to the range are taken in on both sides. In a row of three whose
      // first cell is a continuation, selecting the second and third moves a from 1 to 0, and the
      // row counts as whole.
      while (b + 1 < static_cast<int32_t>(cells.size()) &&
             IsContinuationAt(doc, cells[static_cast<size_t>(b + 1)].Start.Par))
        ++b;
      const TDocPos start = cells[static_cast<size_t>(a)].Start;
      const TDocPos end = cells[static_cast<size_t>(b)].End;
      if (a < static_cast<int32_t>(cells.size()) && CompareDocPos(start, r.Start) < 0) {
        r.Start = start;
        changed = true;
      }
      if (CompareDocPos(end, r.End) > 0) {
        r.End = end;
        changed = true;
      }
    }
    TSelFragment rows(changed ? SplitFragmentByRows(doc, *copy) : GetFragment());
    // Copied rather than shared, because both holders give their fragment back.
    if (!changed) rows->Assign(*split);
    bool allRows = !rows->IsCaretOnly();
    for (int32_t i = 0; allRows && i < rows->Count(); ++i)
      if (!IsWholeRow(doc, rows->Range(i))) allRows = false;
    // Each range is now one full row, so the range count is the number of selected rows: 3 of 3
    // gives tskTable, 2 of 3 gives tskRows.
    if (allRows) return rows->Count() == rowCount ? tskTable : tskRows;
  }
  // 3. Whole columns.
  {
    TDocRange table;
    GetTableRange(doc, tablePar, table);
    const TDocRange firstRow = RowRangeOf(doc, split->Range(0).Start.Par);
    TSelFragment columns(GetFragment());
    // Emptied so that Count() later tells whether any column cells were added.
    columns->SetCount(0);
    for (int32_t i = 0; i < split->Count(); ++i) {
      const TDocRange& r = split->Range(i);
      // Only the selection's first row supplies the column bounds; the cells of the whole table
      // within those bounds are then what the selection must equal.
      if (r.Start.Par > firstRow.End.Par) break;
      int32_t left = 0, right = 0, x = 0;
      GetCellBounds(doc, r.Start.Par, left, x);
      GetCellBounds(doc, r.End.Par, x, right);
      // kMixed as the first row switches off the row filter, so the last-row argument has no
      // effect.
      TSelFragment cells(GetColumnCellsFragment(doc, table, kMixed, left, right, 0));
      if (!cells->IsCaretOnly()) columns->AppendRanges(*cells);
    }
    // Compared cell by cell: the split selection must be whole cells.
    bool wholeCells = true;
    // SplitFragmentByCells widens ranges to whole cells, so without this test a partly selected
    // cell would compare as a full one.
    for (int32_t i = 0; i < split->Count() && wholeCells; ++i) {
      const TDocRange& r = split->Range(i);
      wholeCells = SameDocPos(r.Start, CellRangeOf(doc, r.Start.Par).Start) &&
                   SameDocPos(r.End, CellRangeOf(doc, r.End.Par).End);
    }
    if (wholeCells && columns->Count() > 0) {
      TSelFragment cells(GetFragment());
      cells->Assign(*split);
      SplitFragmentByCells(doc, *cells);
      cells->Normalize();
      // Both sides are brought to one range per cell and normalised, since Equals would otherwise
      // be comparing differently cut ranges.
      SplitFragmentByCells(doc, *columns);
      columns->Normalize();
      if (columns->Equals(*cells)) return tskColumns;
    }
  }
  // 4. A selection inside the only cell of its row.
  if (FragmentIsCellBlock(doc, *split)) {
    const TDocRange firstCell = CellRangeOf(doc, split->Range(0).Start.Par);
    const TDocRange lastCell = CellRangeOf(doc, split->Last().End.Par);
    if (firstCell.Start.Par == lastCell.Start.Par && RowHasSingleCell(doc, firstCell.Start.Par))
      return tskRows;
  }
  return tskNone;
}

}  // namespace qv
