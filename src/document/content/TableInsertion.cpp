// Inserting rows, columns and cells: at a border the window chose, above or below the
// selected rows, left or right of the selected cells, and cells that push their column down.
#include <algorithm>
#include <memory>
#include <set>

#include "document/content/TableEditDetail.h"
#include "document/content/TableEditing.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextSteps.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/WinHelpers.h"

namespace qv {

using tedit::CellsIn;
using tedit::TRowInfo;

namespace {

// Adds rows, columns and cells to a table in two movements: the paragraphs that hold the content
// are inserted into the document, and the row formats that hold the cell edges are edited as
// copies and then applied together. TableRowInfos gives the paragraph indexes of a table as it
// stands, so code that inserts paragraphs either reads it again or works from the last row up.
// Column insertion finds an x position, turns it into a border index for each row, checks the cell
// limit and only then touches the document. Row insertion identifies rows by pointer, because
// their indexes move with every copy.
int32_t CellWidth(const TRowFormat& row, int32_t c) {
  return row.Cells[static_cast<size_t>(c)].RightEdge - row.CellLeft(c);
}

// The border of the row at x: -1 at its left edge, else the cell whose right edge lies at x;
// -2 when there is none.
int32_t BorderAt(const TRowFormat& row, int32_t x) {
  // The left edge answers -1 so that border + 1 is the insertion index in every case: 0 before the
  // first cell, c + 1 behind cell c. Callers must test for -2 before they add 1.
  if (CoordsWithinTolerance(row.LeftEdge, x)) return -1;
  for (int32_t c = 0; c < CellsIn(row); ++c)
    if (CoordsWithinTolerance(row.Cells[static_cast<size_t>(c)].RightEdge, x)) return c;
  return -2;
}

// The cell that x lies inside; -1 when none.
int32_t CellAround(const TRowFormat& row, int32_t x) {
  // Both comparisons are strict, so an x exactly on an edge belongs to no cell. The caller asks
  // BorderAt first, which also takes the positions within tolerance of an edge.
  for (int32_t c = 0; c < CellsIn(row); ++c)
    if (row.CellLeft(c) < x && x < row.Cells[static_cast<size_t>(c)].RightEdge) return c;
  return -1;
}

// Inserts n copies of the template record at index k of the image, each width wide, and
// moves the cells from k on right by n widths.
void InsertCellRecords(TRowFormat& image, int32_t k, int32_t n, const TTableCell& templ, int32_t width) {
  // The caller must have checked that count + n stays within kMaxCells, since the records are
  // written in place. With right edges 1000 and 2000, k = 1, n = 2 and width 500, the old second
  // cell moves to index 3 with right edge 3000, and the new cells end at 1500 and 2000.
  const int32_t count = CellsIn(image);
  // Runs from the last cell down so that each record is read before another one is written over
  // it.
  for (int32_t c = count - 1; c >= k; --c) {
    TTableCell moved = image.Cells[static_cast<size_t>(c)];
    moved.RightEdge += n * width;
    image.Cells[static_cast<size_t>(c + n)] = moved;
  }
  const int32_t base = image.CellLeft(k);
  for (int32_t j = 0; j < n; ++j) {
    // The template may be a reference to cell k of this same image. That works because the shift
    // above writes only from k + n on, and the first copy written to k differs from the template
    // only in the fields set here.
    TTableCell cell = templ;
    cell.RightEdge = base + (j + 1) * width;
    cell.Scratch1 = cell.Scratch2 = 0;
    image.Cells[static_cast<size_t>(k + j)] = cell;
  }
  image.CellCount = count + n;
}

std::vector<TRowInfo> RowsAt(TDoc& doc, int32_t par) { return tedit::TableRowInfos(doc, par); }

// Inserts count copies of the template row before the row (nullptr: after the table).
bool InsertRowCopies(TDoc& doc, TTableRow* templ, TTableRow* before, int32_t tablePar, int32_t count,
                     int32_t& firstNewPar) {
  firstNewPar = -1;
  for (int32_t i = 0; i < count; ++i) {
    // The rows are read again on each pass because the copy just inserted has moved the paragraph
    // indexes. The row pointers stay the identity by which the template and the target are found.
    const std::vector<TRowInfo> rows = RowsAt(doc, tablePar);
    const int32_t t = tedit::RowIndexOf(rows, templ);
    if (t < 0) return false;
    const int32_t b = before ? tedit::RowIndexOf(rows, before) : -1;
    if (before && b < 0) return false;
    // The copies come out in order: the target row moves down with each one, so the next copy
    // lands behind the previous. With a four-paragraph row and the target at paragraph 10, the
    // copies start at 10 and 14, and firstNewPar stays 10.
    const int32_t at = b >= 0 ? rows[static_cast<size_t>(b)].FirstPar : rows.back().EndPar + 1;
    if (!tedit::InsertRowCopy(doc, rows[static_cast<size_t>(t)], at, before == nullptr)) return false;
    if (firstNewPar < 0) firstNewPar = at;
    tablePar = rows.front().FirstPar;
  }
  return true;
}

// Column insertion at the border x of the target's table (kind 2).
bool InsertColumnAtBorder(TDoc& doc, int32_t tablePar, int32_t x) {
  std::vector<TRowInfo> rows = RowsAt(doc, tablePar);
  if (rows.empty()) return false;
  std::vector<TRowFormat> images;
  // All edge changes are made on these copies, so leaving at the cell limit further down changes
  // nothing in the document.
  for (const TRowInfo& r : rows) images.push_back(r.Row->Format());
  // 1. Widths.
  bool shared = false;
  int32_t width = 0;
  std::vector<int32_t> sharedRights;  // right edges of the selected cells of the first row
  int32_t n = 0;
  const uint8_t kind = doc.HasSelection() ? GetTableSelectionKind(doc) : uint8_t{tskNone};
  // Only a selection of whole columns or of the whole table can give up part of its own width to
  // the new column. In other cases the new column takes a full cell width and the rows grow.
  if (kind == tskColumns || kind == tskTable) {
    TPooledFragment cells(SplitFragmentByRows(doc, *doc.Selection));
    SplitFragmentByCells(doc, *cells);
    const int32_t firstRow = tedit::RowIndexOf(rows, cells->Range(0).Start.Par);
    if (firstRow >= 0) {
      const TRowInfo& row0 = rows[static_cast<size_t>(firstRow)];
      const TRowFormat& f0 = *row0.Row;
      int32_t minWidth = 0x7FFFFFFF, lo = -1, hi = -1;
      int64_t total = 0;
      for (int32_t i = 0; i < cells->Count(); ++i) {
        const int32_t c = tedit::CellIndexOf(row0, cells->Range(i).Start.Par);
        // Just the cells of the first selected row are measured. Cells of other rows and positions
        // outside the row's cells are skipped, so n is the number of selected columns in that row.
        if (tedit::RowIndexOf(rows, cells->Range(i).Start.Par) != firstRow || c < 0 || c >= CellsIn(f0))
          continue;
        ++n;
        minWidth = std::min(minWidth, CellWidth(f0, c));
        total += CellWidth(f0, c);
        sharedRights.push_back(f0.Cells[static_cast<size_t>(c)].RightEdge);
        lo = lo < 0 ? c : std::min(lo, c);
        hi = std::max(hi, c);
      }
      const int32_t border = BorderAt(f0, x);
      // Sharing needs the narrowest selected cell to stay wider than 179 after shrinking. Two
      // cells with a minimum of 300 give 2 * 300 / 3 = 200 and pass, while a minimum of 260 gives
      // 173 and does not. The product is taken in 64 bits, and x must lie on a border of this row.
      if (n > 0 && static_cast<int64_t>(n) * minWidth / (n + 1) > 179 && border >= -1) {
        // The cell that ends at the border joins the checked span even when it was not selected,
        // because the new column must fit there in the other rows too.
        if (border >= 0) {
          lo = std::min(lo, border);
          hi = std::max(hi, border);
        }
        bool same = true;
        for (size_t r = 0; r < rows.size() && same; ++r) {
          if (static_cast<int32_t>(r) == firstRow) continue;
          for (int32_t c = lo; c <= hi; ++c) {
            const int32_t right = f0.Cells[static_cast<size_t>(c)].RightEdge;
            // Every other row must have a cell ending at each right edge of the span. A match with
            // the row's left edge gives -1 and also fails, so one row with different borders rules
            // out sharing.
            if (BorderAt(*rows[r].Row, right) < 0) same = false;
          }
        }
        if (same) {
          shared = true;
          // The selected cells give the new one its width. For cells of 900 and 600, n is 2 and
          // the new width is 1500 / 3 = 500. The old cells shrink to 600 and 400 below, and the
          // total stays 1500.
          width = static_cast<int32_t>(std::min<int64_t>(total / (n + 1), 0x7FFFFFFF));
        }
      }
    }
  }
  if (!shared) {
    width = 0x7FFFFFFF;
    for (const TRowInfo& r : rows) {
      // Without sharing, the new cell is as wide as the narrowest cell that ends at the border,
      // taken over the rows that have a border there. At a row's left edge its first cell is
      // measured instead.
      const int32_t border = BorderAt(*r.Row, x);
      if (border == -2 || CellsIn(*r.Row) == 0) continue;
      width = std::min(width, CellWidth(*r.Row, border == -1 ? 0 : border));
    }
    if (width == 0x7FFFFFFF || width <= 0) return false;
  }
  // 2. The row images, and where each row takes a new cell (-1 none).
  std::vector<int32_t> insertAt(rows.size(), -1);
  for (size_t r = 0; r < rows.size(); ++r) {
    TRowFormat& image = images[r];
    const int32_t count = CellsIn(image);
    if (count == 0) continue;
    // A row taking this branch gets no new cell. Its left edge and all its right edges move by the
    // same amount, so the widths of its cells stay as they are.
    if (DeltaBeyondSnapTolerance(image.LeftEdge, x) > 0) {
      image.LeftEdge += width;
      for (int32_t c = 0; c < count; ++c) image.Cells[static_cast<size_t>(c)].RightEdge += width;
      continue;
    }
    const int32_t border = BorderAt(image, x);
    if (border >= -1) {
      if (count >= kMaxCells) {
        tedit::ShowCellLimit();
        return false;
      }
      insertAt[r] = border + 1;
      continue;
    }
    // When x falls inside a cell, that cell widens and those after it move right. With right edges
    // 1000, 3000 and 4000, x at 2000 and width 500, they become 1000, 3500 and 4500.
    const int32_t around = CellAround(image, x);
    if (around >= 0)
      for (int32_t c = around; c < count; ++c) image.Cells[static_cast<size_t>(c)].RightEdge += width;
  }
  for (size_t r = 0; r < rows.size(); ++r) {
    if (insertAt[r] < 0) continue;
    TRowFormat& image = images[r];
    const int32_t count = CellsIn(image);
    if (shared) {
      // The cells matching the selected ones shrink to n / (n + 1), treated from the right.
      std::vector<int32_t> widths(static_cast<size_t>(count));
      // All widths are taken before any edge changes, because a width depends on the edge of the
      // cell before it. The matching against sharedRights also needs the old edges.
      for (int32_t c = 0; c < count; ++c) widths[static_cast<size_t>(c)] = CellWidth(image, c);
      for (int32_t c = count - 1; c >= 0; --c)
        for (const int32_t right : sharedRights)
          if (CoordsWithinTolerance(image.Cells[static_cast<size_t>(c)].RightEdge, right)) {
            widths[static_cast<size_t>(c)] = MulDiv(widths[static_cast<size_t>(c)], n, n + 1);
            break;
          }
      // The edges are rebuilt from the unchanged left edge by adding up the widths, so a cell that
      // shrank pulls the following ones left without a gap.
      int32_t edge = image.LeftEdge;
      for (int32_t c = 0; c < count; ++c) {
        edge += widths[static_cast<size_t>(c)];
        image.Cells[static_cast<size_t>(c)].RightEdge = edge;
      }
    }
    const int32_t k = insertAt[r];
    // The new cell copies the one left of the border, or the first cell when it goes to the front.
    // The paragraph loop below chooses the same source cell, so record and content formats agree.
    const TTableCell templ = image.Cells[static_cast<size_t>(k == 0 ? 0 : k - 1)];
    InsertCellRecords(image, k, 1, templ, width);
  }
  // The cell paragraphs, from the last row up so that the indexes above stay valid.
  int32_t caretPar = -1;
  for (size_t r = rows.size(); r-- > 0;) {
    const int32_t k = insertAt[r];
    if (k < 0) continue;
    const TRowInfo& row = rows[r];
    const TDocRange& from = row.Cells[static_cast<size_t>(k == 0 ? 0 : k - 1)];
    // A new last cell has no following cell to stand before, so its paragraph goes in front of the
    // row-end paragraph.
    const int32_t before = k < static_cast<int32_t>(row.Cells.size()) ? row.Cells[static_cast<size_t>(k)].Start.Par
                                                                       : row.EndPar;
    tedit::InsertCellParagraphs(doc, before, 1, CharFormatAtPosition(*doc.Par(from.Start.Par), 0),
                                doc.Par(from.Start.Par)->Format);
    // The loop runs upwards, so the last value kept belongs to the topmost row that got a cell. No
    // later insertion lies above it, and the index stays valid.
    caretPar = before;
  }
  // 3.
  std::vector<TTableRow*> changed;
  // Every row is passed on, also those that were only moved or widened. changed and images must
  // keep the same order, since they are matched by index.
  for (const TRowInfo& r : rows) changed.push_back(r.Row);
  tedit::ApplyRowImages(doc, changed, images, rows.front().FirstPar);
  if (caretPar >= 0) tedit::PlaceCaret(doc, caretPar, 0);
  return true;
}

}  // namespace

// Kind 2 inserts a column at X, and Kind 1 inserts one copy of the row above the border. Other
// kinds are refused, as is a target paragraph that is out of range or not in a table.
bool InsertAtTableBorder(TDoc& doc) {
  const TTableBorderTarget target = doc.TableBorderTarget;
  if (target.TablePar < 0 || target.TablePar >= doc.ParCount() ||
      !IsTableParagraph(doc, target.TablePar))
    return false;
  if (target.Kind == 2) return InsertColumnAtBorder(doc, target.TablePar, target.X);
  if (target.Kind != 1) return false;
  auto* above = HandleTo<TTableRow>(target.RowAbove);
  auto* below = target.RowBelow ? HandleTo<TTableRow>(target.RowBelow) : nullptr;
  // An empty RowBelow means the border under the last row, and the copy goes behind the table. A
  // RowBelow that is set but does not resolve is refused, so it is not mistaken for the table's
  // end.
  if (!above || (target.RowBelow && !below)) return false;
  int32_t first = -1;
  if (!InsertRowCopies(doc, above, below, target.TablePar, 1, first)) return false;
  tedit::PlaceCaret(doc, first, 0);
  return true;
}

// The result is that of NormalizeTable, so false does not mean that no row was inserted. Each
// group of adjacent selected rows gets as many new rows as it holds.
bool InsertRows(TDoc& doc, bool above) {
  const int32_t tablePar = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  std::vector<TRowInfo> rows = RowsAt(doc, tablePar);
  if (rows.empty()) return false;
  // The rows touched, in groups of consecutive rows.
  std::set<int32_t> touched;
  if (doc.HasSelection()) {
    TPooledFragment cells(SplitFragmentByRows(doc, *doc.Selection));
    if (!cells->IsCaretOnly()) SplitFragmentByCells(doc, *cells);
    for (int32_t i = 0; i < cells->Count(); ++i) {
      const int32_t a = tedit::RowIndexOf(rows, cells->Range(i).Start.Par);
      const int32_t b = tedit::RowIndexOf(rows, cells->Range(i).End.Par);
      for (int32_t r = a; a >= 0 && r <= b; ++r) touched.insert(r);
    }
  } else {
    touched.insert(tedit::RowIndexOf(rows, doc.Caret.Par));
  }
  // RowIndexOf gives -1 for a position outside the rows, and that entry must go before the set is
  // used for indexing.
  touched.erase(-1);
  if (touched.empty()) return false;
  std::vector<std::pair<TTableRow*, TTableRow*>> groups;  // first and last row of each group
  std::vector<int32_t> sizes;
  // The set runs in ascending order, so a row either extends the last group or starts a new one.
  // Touched rows 1, 2 and 4 give the groups 1 to 2 with size 2 and 4 with size 1.
  for (const int32_t r : touched) {
    if (!groups.empty() && tedit::RowIndexOf(rows, groups.back().second) + 1 == r) {
      groups.back().second = rows[static_cast<size_t>(r)].Row;
      ++sizes.back();
    } else {
      groups.emplace_back(rows[static_cast<size_t>(r)].Row, rows[static_cast<size_t>(r)].Row);
      sizes.push_back(1);
    }
  }
  const int32_t tableFirst = rows.front().FirstPar;
  int32_t caret = -1;
  // Groups are handled from the bottom up, so the caret ends in the topmost group handled, where
  // no later insertion shifts it. Nothing is inserted above tableFirst, which therefore stays
  // valid throughout.
  for (size_t g = groups.size(); g-- > 0;) {
    const std::vector<TRowInfo> now = RowsAt(doc, tableFirst);
    int32_t first = -1;
    bool done;
    if (above) {
      done = InsertRowCopies(doc, groups[g].first, groups[g].first, tableFirst, sizes[g], first);
    } else {
      const int32_t last = tedit::RowIndexOf(now, groups[g].second);
      // A group that ends the table has no next row, and the null pointer makes InsertRowCopies
      // append behind the table.
      TTableRow* next = last >= 0 && last + 1 < static_cast<int32_t>(now.size())
                            ? now[static_cast<size_t>(last + 1)].Row
                            : nullptr;
      done = InsertRowCopies(doc, groups[g].second, next, tableFirst, sizes[g], first);
    }
    if (!done) break;
    caret = first;
  }
  if (caret >= 0) tedit::PlaceCaret(doc, caret, 0);
  return NormalizeTable(doc, tableFirst);
}

bool InsertColumns(TDoc& doc, bool left, const TCompoundFragment* fragment, bool test) {
  // 1. The rows and the selected cells.
  TPooledFragment own(GetFragment());
  if (fragment) {
    own->Assign(*fragment);
  } else if (doc.HasSelection()) {
    TPooledFragment split(SplitFragmentByRows(doc, *doc.Selection));
    own->Assign(*split);
  } else {
    own->SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
  }
  const int32_t anchor = own->Range(0).Start.Par;
  if (anchor < 0 || anchor >= doc.ParCount() || !IsTableParagraph(doc, anchor)) return false;
  std::vector<TRowInfo> rows = RowsAt(doc, anchor);
  if (rows.empty()) return false;
  std::vector<size_t> receiving;
  // A given fragment limits the insertion to its own row. Without one, every row of the table is a
  // candidate, and those without a matching border are left out later.
  if (fragment) {
    const int32_t r = tedit::RowIndexOf(rows, anchor);
    if (r < 0) return false;
    receiving.push_back(static_cast<size_t>(r));
  } else {
    for (size_t r = 0; r < rows.size(); ++r) receiving.push_back(r);
  }
  int32_t n = 0;
  int32_t border = 0;
  bool atRowEnd = false;
  const bool caretOnly = own->IsCaretOnly();
  // With the caret at a row end, each row gets one cell at its own end. No common x is looked for,
  // so rows of different lengths all take part.
  if (caretOnly && IsRowEndParagraph(doc, own->Range(0).Start.Par)) {
    atRowEnd = true;
    n = 1;
  } else {
    // A bare caret stands for its cell.
    if (caretOnly) {
      TDocRange cell;
      GetCellRange(doc, anchor, cell);
      own->SetSingle(cell.Start.Par, cell.Start.Offset, cell.End.Par, cell.End.Offset);
    }
    if (!FragmentIsCellBlock(doc, *own)) return false;
    TPooledFragment cells(GetFragment());
    cells->Assign(*own);
    SplitFragmentByCells(doc, *cells);
    const int32_t firstRow = tedit::RowIndexOf(rows, cells->Range(0).Start.Par);
    if (firstRow < 0) return false;
    const TRowInfo& row0 = rows[static_cast<size_t>(firstRow)];
    int32_t lo = -1, hi = -1;
    for (int32_t i = 0; i < cells->Count(); ++i) {
      // The first selected row sets the number of new columns and the border. Selecting three
      // cells in each of two rows inserts three columns, not six.
      if (tedit::RowIndexOf(rows, cells->Range(i).Start.Par) != firstRow) continue;
      const int32_t c = tedit::CellIndexOf(row0, cells->Range(i).Start.Par);
      if (c < 0 || c >= CellsIn(*row0.Row)) continue;
      ++n;
      lo = lo < 0 ? c : std::min(lo, c);
      hi = std::max(hi, c);
    }
    if (n == 0) return false;
    border = left ? row0.Row->CellLeft(lo) : row0.Row->Cells[static_cast<size_t>(hi)].RightEdge;
  }
  // The border of each receiving row: -1 its left edge, else the cell left of it; -2 none.
  std::vector<int32_t> borders(rows.size(), -2);
  for (const size_t r : receiving) {
    const TRowFormat& f = *rows[r].Row;
    borders[r] = atRowEnd ? CellsIn(f) - 1 : BorderAt(f, border);
    // A row without cells would give -1 here, which means the left edge. It is turned into -2 so
    // that the row is skipped.
    if (atRowEnd && borders[r] < 0) borders[r] = -2;
  }
  // 2. The new width.
  int32_t width = 0x7FFFFFFF;
  for (const size_t r : receiving) {
    if (borders[r] == -2) continue;
    const TRowFormat& f = *rows[r].Row;
    // The width comes from the neighbour on the selection's side of the border: the cell after it
    // when inserting to the left, the cell before it otherwise. The narrowest over all rows is
    // used, so the new column is equally wide everywhere.
    const int32_t c = left ? borders[r] + 1 : borders[r];
    if (c >= 0 && c < CellsIn(f)) width = std::min(width, CellWidth(f, c));
  }
  if (width == 0x7FFFFFFF) {
    const TRowFormat& f = *rows[receiving.front()].Row;
    if (CellsIn(f) == 0) return false;
    width = CellWidth(f, CellsIn(f) - 1);
  }
  // 3. The cell limit.
  for (const size_t r : receiving)
    if (borders[r] != -2 && CellsIn(*rows[r].Row) + n > kMaxCells) {
      if (!test) tedit::ShowCellLimit();
      return false;
    }
  // Up to this point nothing has been written, which is what lets the test mode share all the
  // checks with the real insertion.
  if (test) return true;
  // 4. From the last row up.
  std::vector<TTableRow*> changed;
  std::vector<TRowFormat> images;
  // Inserted paragraphs shift the indexes of everything below them. Going upwards keeps the ranges
  // in rows valid for the rows still to come.
  for (size_t r = rows.size(); r-- > 0;) {
    if (borders[r] == -2) continue;
    const TRowInfo& row = rows[r];
    TRowFormat image = row.Row->Format();
    const int32_t count = CellsIn(image);
    const int32_t k = borders[r] + 1;  // the cell that follows the border
    int32_t t = left ? k : k - 1;      // the template cell
    t = std::clamp(t, 0, count - 1);
    if (count == 0 || t >= static_cast<int32_t>(row.Cells.size())) continue;
    const TDocRange& templCell = row.Cells[static_cast<size_t>(t)];
    // The formats come from the template cell's last paragraph and its end position, whereas the
    // insertion at a border takes them from the start of the cell's first paragraph.
    const TPar& last = *doc.Par(templCell.End.Par);
    const int32_t before = k < static_cast<int32_t>(row.Cells.size()) ? row.Cells[static_cast<size_t>(k)].Start.Par
                                                                       : row.EndPar;
    tedit::InsertCellParagraphs(doc, before, n, CharFormatAtPosition(last, last.Length() - 1), last.Format);
    InsertCellRecords(image, k, n, image.Cells[static_cast<size_t>(t)], width);
    changed.push_back(row.Row);
    images.push_back(image);
  }
  if (changed.empty()) return false;
  // 5.
  tedit::ApplyRowImages(doc, changed, images, rows.front().FirstPar);
  // The normalisation result is dropped here, because true from this function means that columns
  // were inserted.
  NormalizeTable(doc, rows.front().FirstPar);
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Reset();
  return true;
}

// A missing hit cell, or one outside a table, is no obstacle and answers true. Otherwise each row
// is checked, not just the one hit, because one full row is enough to refuse.
bool CanAddColumn(TDoc& doc) {
  const int32_t par = doc.HitCellPar;
  if (par == kMixed || par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return true;
  for (const TRowInfo& row : RowsAt(doc, par))
    if (CellsIn(*row.Row) > kMaxCells - 1) {
      tedit::ShowCellLimit();
      return false;
    }
  return true;
}

}  // namespace qv
