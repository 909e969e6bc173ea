// Merging a block of cells, splitting cells into a grid, splitting a table, deleting cells.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <set>

#include "document/content/TableCells.h"
#include "document/content/TableEditDetail.h"
#include "document/content/TableEditing.h"
#include "document/editing/Formatting.h"
#include "document/editing/ParagraphMoveSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"

namespace qv {

using tedit::CellsIn;
using tedit::TRowInfo;

// Carries out structural table edits on the document: joining a block of cells, dividing cells
// into a grid, cutting a table in two, and deleting cells, rows or the whole table. The operations
// take a snapshot of the row records and cell ranges, change records and paragraphs in separate
// steps, and find rows again by their record pointer because paragraph numbers shift on the way.
// The table cache is cleared after a change and before the next lookup. Merging, splitting cells
// and deleting hold back normalisation until the block is consistent again, and finish by setting
// the caret or selection. The dialog values are one shared static object, which cell splitting
// reads for its column and row counts.
TTableDialogValues& TableDialogValues() {
  static TTableDialogValues values;
  return values;
}

namespace {

// ParLength counts the terminator, so a cell of one paragraph with length 1 holds nothing but its
// cell-end mark.
bool CmCellEmpty(const TDoc& doc, const TDocRange& cell) {
  return cell.Start.Par == cell.End.Par && doc.ParLength(cell.Start.Par) == 1;
}

int32_t CmParCount(const TDocRange& cell) { return cell.End.Par - cell.Start.Par + 1; }

// The paragraphs first..last with their marks.
void CmDeletePars(TDoc& doc, int32_t first, int32_t last) {
  // The end offset is the full paragraph length, past the terminator, so the last paragraph goes
  // together with its mark instead of being left behind empty.
  DeleteFragment(doc, nullptr, DocPosAt(first, 0), DocPosAt(last, doc.ParLength(last)), 0);
  ClearTableCache(doc);
}

// The paragraph's terminator becomes the code (nothing when it already is).
void CmSetMark(TDoc& doc, int32_t par, uint8_t code) {
  const int32_t n = doc.ParLength(par);
  // A paragraph without a terminator has nothing to replace, and a mark that already has the code
  // needs no editing step.
  if (n <= 0 || doc.Par(par)->Codes.Data()[n - 1] == code) return;
  ReplaceSpecialCharStep(doc, par, n - 1, code);
  ClearTableCache(doc);
}

// The cell of the row whose right edge matches within tolerance, preferring one that is no
// continuation when asked; -1 when none.
int32_t CmMatchingCell(const TRowFormat& row, int32_t right) {
  // Cells are searched from the left and the first match wins; the merge flags play no part in the
  // choice. Callers identify a column by its right edge because the same column can have different
  // cell indexes in different rows.
  for (int32_t c = 0; c < CellsIn(row); ++c)
    if (CoordsWithinTolerance(row.Cells[static_cast<size_t>(c)].RightEdge, right)) return c;
  return -1;
}

// Deals the source cell's paragraphs out over parts targets: part k (from 0) gets
// max(1, n div parts + (k < n mod parts)) paragraphs, part 0 keeping its share in place.
// target(k) answers the (one empty paragraph) cell of part k >= 1 as it is now; source()
// the split cell as it is now.
template <class Source, class Target>
void CmDealParagraphs(TDoc& doc, int32_t parts, Source source, Target target) {
  // The shares are fixed from the count before anything moves. With 7 paragraphs and 3 parts they
  // are 3, 2 and 2; with 2 paragraphs and 4 parts each share is 1, and the dealing stops once the
  // source is down to its own share.
  const TDocRange initial = source();
  const int32_t n = CmParCount(initial);
  auto share = [&](int32_t k) { return std::max(1, n / parts + (k < n % parts ? 1 : 0)); };
  const int32_t keep = share(0);
  for (int32_t k = 1; k < parts; ++k) {
    // The source is looked up anew each round, since the previous block has left it. What remains
    // behind the kept share is still undealt, so the next block starts right after that share.
    const TDocRange s = source();
    if (CmParCount(s) <= keep) return;  // the remaining parts stay empty
    const int32_t from = s.Start.Par + keep;
    // The end is capped at the source's last paragraph. For a source at 10..16 with shares 3, 2, 2
    // the first block is 13..14 and, the source now being 10..14, the second is 13..14 again.
    const int32_t to = std::min(from + share(k), s.End.Par + 1) - 1;
    // The target is found before the marks change: a cell-end mark set inside the split
    // cell would count as one more cell of its row until the block has moved.
    const TDocRange t = target(k);
    // This also ends the dealing when the target was not found, because the callbacks then return
    // a default range that does not lie behind the source.
    if (t.Start.Par <= s.End.Par) return;  // the parts always lie after the split cell
    // A block reaching the source's end takes the cell-end mark along, so the last kept paragraph
    // must get one. Otherwise the source keeps its own mark and the block's last paragraph gets a
    // new one. Either way both cells end in exactly one cell-end mark.
    if (to == s.End.Par)
      CmSetMark(doc, from - 1, pcCellEnd);
    else
      CmSetMark(doc, to, pcCellEnd);
    // The block comes from before the target, so moving it there leaves the target's paragraph
    // number unchanged: 13..14 moved before 17 ends up at 15..16, and 17 is still the empty
    // paragraph to delete.
    const int32_t empty = t.Start.Par;
    MoveParagraphsStep(doc, from, to, false, empty);
    // The block now stands just before the target's empty paragraph, which goes.
    ClearTableCache(doc);
    CmDeletePars(doc, empty, empty);
  }
}

}  // namespace

// ---- Merging ----

bool MergeCells(TDoc& doc) {
  // The availability check runs before the command; its answer is taken again here, so that
  // a call without a mergeable block changes nothing instead of rebuilding rows from it.
  TMergeCellsState state;
  if (!CanMergeCells(doc, state) || !state.CanMerge) return false;
  // Remembered as a number, not as a cell, because the cells are about to be rebuilt; at the end
  // it serves to find the merged cell for the selection.
  const int32_t firstSelected = doc.Selection->Range(0).Start.Par;
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, firstSelected);
  if (rows.empty() || state.FirstRow < 0 || state.LastRow < state.FirstRow ||
      state.LastRow >= static_cast<int32_t>(rows.size()))
    return false;
  const int32_t tableFirst = rows.front().FirstPar;
  // The rows are rebuilt piece by piece (their records and paragraphs disagree in between):
  // the table is normalised once, at the end.
  auto flags = std::make_unique<TFlagScope>(doc);
  // The scope is held by pointer so that it can be ended by hand before the final normalisation,
  // while an early exit or exception still releases it.
  flags->On(dfNoTableNormalize);
  flags->On(dfTableEditing);
  const size_t r0 = static_cast<size_t>(state.FirstRow);
  const size_t n = static_cast<size_t>(state.LastRow - state.FirstRow + 1);
  const bool vertical = n > 1;
  // The row pointers identify the rows after paragraphs have moved. The images are working copies
  // of the records, written back together once all are computed.
  std::vector<TTableRow*> blockRows;
  std::vector<TRowFormat> images;
  for (size_t k = 0; k < n; ++k) {
    blockRows.push_back(rows[r0 + k].Row);
    images.push_back(rows[r0 + k].Row->Format());
  }
  // Heights are measured before any content moves, because step 2 needs the height the rows have
  // now.
  std::vector<TRowMeasure> measures;
  if (vertical) {
    std::vector<TTableRow*> all;
    for (const TRowInfo& r : rows) all.push_back(r.Row);
    measures = MeasureLaidOutRows(doc, all, tableFirst);
  }
  std::vector<int32_t> firsts(n, 0);
  // Rows are handled from the bottom up: deleting paragraphs in a lower row leaves the paragraph
  // numbers in the snapshot valid for the rows above it.
  for (size_t k = n; k-- > 0;) {
    const size_t b = r0 + k;
    TRowFormat& image = images[k];
    const int32_t count = CellsIn(image);
    if (count == 0) continue;
    // 1.
    int32_t e = count - 1;
    // Finds the last cell of the block in this row by its right edge. The search starts at the
    // last but one, as the row's last cell is the fallback when no edge matches.
    for (int32_t c = count - 2; c >= 0; --c)
      if (CoordsWithinTolerance(image.Cells[static_cast<size_t>(c)].RightEdge, state.Right)) {
        e = c;
        break;
      }
    int32_t f = 0;
    // The first cell of the block is the first one whose right edge lies beyond the block's left
    // edge by more than the snap tolerance, so a cell that merely ends at that edge is left out.
    for (int32_t c = 0; c <= e; ++c)
      if (DeltaBeyondSnapTolerance(image.Cells[static_cast<size_t>(c)].RightEdge, state.Left) > 0) {
        f = c;
        break;
      }
    // Kept per row, since rows with different columns can have the merged cell at different
    // indexes; the later passes address the cell through this.
    firsts[k] = f;
    // 2. An automatic row whose other cells all take part in vertical merges keeps its size.
    if (vertical && image.Height == 0 && b < measures.size() && measures[b].Parts > 0) {
      bool allMerged = true;
      for (int32_t c = 0; c < count; ++c)
        if ((c < f || c > e) && !image.Cells[static_cast<size_t>(c)].MergeMember) allMerged = false;
      // The measured height is stored negated, in place of the 0 that stands for an automatic
      // height.
      if (allMerged) image.Height = -static_cast<int32_t>(std::lround(measures[b].HeightSum));
    }
    // 3.
    const TRowInfo& row = rows[b];
    if (f < e && e < static_cast<int32_t>(row.Cells.size())) {
      int32_t keptRight = -1;
      // Going right to left keeps the snapshot ranges of the cells still to come valid while
      // paragraphs are deleted.
      for (int32_t c = e; c >= f; --c) {
        const TDocRange cell = row.Cells[static_cast<size_t>(c)];
        // Empty cells vanish instead of leaving blank paragraphs. The leftmost one stays if
        // nothing was kept before it, so that the merged cell has at least one paragraph.
        if (CmCellEmpty(doc, cell) && !(c == f && keptRight < 0)) {
          CmDeletePars(doc, cell.Start.Par, cell.End.Par);
          continue;
        }
        // The rightmost kept cell retains its cell-end mark and those to its left get paragraph
        // marks, which joins them. For the cells "A", empty, "B" the middle one is deleted, A's
        // mark becomes a paragraph mark and B's closes the merged cell.
        if (keptRight < 0)
          keptRight = c;
        else
          CmSetMark(doc, cell.End.Par, pcParMark);
      }
      // The merged record is the left cell's with the right edge of the last cell. The right
      // border comes from the last cell in the top row only; lower rows keep the one of their
      // first cell.
      TTableCell merged = image.Cells[static_cast<size_t>(f)];
      merged.RightEdge = image.Cells[static_cast<size_t>(e)].RightEdge;
      if (k == 0) merged.Borders[bsRight] = image.Cells[static_cast<size_t>(e)].Borders[bsRight];
      image.Cells[static_cast<size_t>(f)] = merged;
      // The cells behind the block close the gap. With 5 cells, f = 1 and e = 3, cell 4 moves to
      // index 2, records 3 and 4 are cleared and the count becomes 3.
      for (int32_t c = e + 1; c < count; ++c)
        image.Cells[static_cast<size_t>(f + c - e)] = image.Cells[static_cast<size_t>(c)];
      for (int32_t c = count - (e - f); c < count; ++c) image.Cells[static_cast<size_t>(c)] = TTableCell();
      image.CellCount = count - (e - f);
    }
    // 4.
    image.Cells[static_cast<size_t>(f)].MergeMember = 1;
    // The top row's cell starts the group; in the rows below, a member that is not first is a
    // continuation.
    image.Cells[static_cast<size_t>(f)].MergeFirst = k == 0 ? 1 : 0;
  }
  // The lower edge of the merged cell is that of its last row, so this border is given to the
  // block's cell in all its rows.
  const TTableBorder bottom = images.back().Cells[static_cast<size_t>(firsts.back())].Borders[bsBottom];
  for (size_t k = 0; k < n; ++k) images[k].Cells[static_cast<size_t>(firsts[k])].Borders[bsBottom] = bottom;
  ClearTableCache(doc);
  tedit::ApplyRowImages(doc, blockRows, images, tableFirst);
  // The lower cells' contents move up into the top cell, in row order.
  for (size_t k = 1; vertical && k < n; ++k) {
    // Each round moves paragraphs between rows, so the ranges are read again and both rows are
    // found by pointer.
    ClearTableCache(doc);
    rows = tedit::TableRowInfos(doc, tableFirst);
    const int32_t top = tedit::RowIndexOf(rows, blockRows[0]);
    const int32_t low = tedit::RowIndexOf(rows, blockRows[k]);
    if (top < 0 || low < 0 || static_cast<size_t>(firsts[0]) >= rows[static_cast<size_t>(top)].Cells.size() ||
        static_cast<size_t>(firsts[k]) >= rows[static_cast<size_t>(low)].Cells.size())
      continue;
    const TDocRange t = rows[static_cast<size_t>(top)].Cells[static_cast<size_t>(firsts[0])];
    const TDocRange l = rows[static_cast<size_t>(low)].Cells[static_cast<size_t>(firsts[k])];
    if (CmCellEmpty(doc, l)) continue;
    if (CmCellEmpty(doc, t)) {
      // The two cells exchange their paragraphs.
      MoveParagraphsStep(doc, l.Start.Par, l.End.Par, false, t.Start.Par);
      const int32_t emptyNow = t.Start.Par + CmParCount(l);
      MoveParagraphsStep(doc, emptyNow, emptyNow, false, l.End.Par + 1);
    } else {
      // The top cell's end mark becomes a paragraph mark so that the content appended behind it
      // continues the cell; the cell-end mark arriving with that content closes it.
      CmSetMark(doc, t.End.Par, pcParMark);
      const TPar& lp = *doc.Par(l.Start.Par);
      // A new empty cell paragraph stays in the lower row, which would otherwise have one cell
      // fewer than its record. It goes in front of the content, so the content to move is now one
      // paragraph further down.
      tedit::InsertCellParagraphs(doc, l.Start.Par, 1, CharFormatAtPosition(lp, 0), lp.Format);
      MoveParagraphsStep(doc, l.Start.Par + 1, l.End.Par + 1, false, t.End.Par + 1);
    }
    ClearTableCache(doc);
  }
  ClearTableCache(doc);
  // Records and paragraphs agree again, so the flags are released before the table is normalised.
  flags.reset();
  NormalizeTable(doc, tableFirst);
  TPostActions& post = doc.CurrentPostActions();
  // Deletions and normalisation may have changed what stands at this number, so it is checked
  // before a cell is selected from it.
  if (firstSelected < doc.ParCount() && IsTableParagraph(doc, firstSelected)) {
    TDocRange cell;
    GetCellRange(doc, firstSelected, cell);
    post.Selection->SetSingle(cell.Start.Par, cell.Start.Offset, cell.End.Par, cell.End.Offset);
    post.Caret = cell.Start;
  } else {
    post.Selection->Reset();
  }
  return true;
}

// ---- Splitting cells ----

namespace {

// The cell of the row (by pointer) matching the right edge, as it is now.
bool CmFindCell(TDoc& doc, int32_t tableFirst, const TTableRow* row, int32_t right, TDocRange& cell,
                int32_t* index = nullptr) {
  // The row is passed by pointer and the column by right edge, as both outlast the paragraph
  // shifts between steps. On failure the caller's range stays untouched.
  ClearTableCache(doc);
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tableFirst);
  const int32_t r = tedit::RowIndexOf(rows, row);
  if (r < 0) return false;
  const int32_t c = CmMatchingCell(*row, right);
  // The record and the paragraphs can disagree in the middle of an edit, so an index valid in the
  // record may have no cell range yet.
  if (c < 0 || c >= static_cast<int32_t>(rows[static_cast<size_t>(r)].Cells.size())) return false;
  cell = rows[static_cast<size_t>(r)].Cells[static_cast<size_t>(c)];
  if (index) *index = c;
  return true;
}

// A new row after the row (a copy of it): the cell matching the split cell ordinary, the
// others continuations; the row's cells that took part in no merge and do not match become
// the first cells of groups, so that the other columns span the new row.
TTableRow* CmInsertSplitRow(TDoc& doc, int32_t tableFirst, TTableRow* above, int32_t right) {
  ClearTableCache(doc);
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tableFirst);
  const int32_t r = tedit::RowIndexOf(rows, above);
  if (r < 0 || rows[static_cast<size_t>(r)].Cells.empty()) return nullptr;
  const TRowInfo& info = rows[static_cast<size_t>(r)];
  // The new row takes its character and paragraph formats from the first paragraph of the row
  // above, and its row-end format from that row's end paragraph.
  tedit::TCellLook look;
  const TPar& first = *doc.Par(info.FirstPar);
  look.Chars = CharFormatAtPosition(first, 0);
  look.Format = first.Format;
  look.RowEndFormat = doc.Par(info.EndPar)->Format;
  if (!tedit::InsertRowCopy(doc, info, info.EndPar + 1, false, &look)) return nullptr;
  ClearTableCache(doc);
  TTableRow* made = GetRowFormat(doc, info.EndPar + 1);
  // If the paragraph behind the row still resolves to the same record, changing it would alter the
  // row above, so this counts as failure.
  if (!made || made == above) return nullptr;
  TRowFormat image = made->Format();
  TRowFormat upper = above->Format();
  for (int32_t c = 0; c < CellsIn(image); ++c) {
    TTableCell& cell = image.Cells[static_cast<size_t>(c)];
    TTableCell& up = upper.Cells[static_cast<size_t>(c)];
    // Splitting the middle one of three unmerged cells gives a new row with an ordinary middle
    // cell and continuations on both sides, and the outer cells above become group firsts. A cell
    // above that is already in a group stays as it is, and its group simply grows by one row.
    const bool match = CoordsWithinTolerance(cell.RightEdge, right);
    cell.MergeMember = match ? 0 : 1;
    cell.MergeFirst = 0;
    if (!match && !up.MergeMember) up.MergeFirst = up.MergeMember = 1;
  }
  const int32_t endPar = info.EndPar + 1 + CellsIn(image);
  ReplaceRowFormat(doc, made, info.EndPar + 1, image);
  ReplaceRowFormat(doc, above, info.FirstPar, upper);
  (void)endPar;
  ClearTableCache(doc);
  return made;
}

// Splits the row's cell matching the right edge into C cells side by side. False when the
// row would pass the cell limit.
bool CmSplitHorizontally(TDoc& doc, int32_t tableFirst, TTableRow* row, int32_t right, int32_t columns) {
  TDocRange cell;
  int32_t c = -1;
  if (!CmFindCell(doc, tableFirst, row, right, cell, &c)) return false;
  TRowFormat image = row->Format();
  const int32_t count = CellsIn(image);
  // The limit is tested before anything is changed, so a refused row keeps its single cell.
  if (count + columns - 1 > kMaxCells) return false;
  const int32_t left = image.CellLeft(c);
  const int32_t edge = image.Cells[static_cast<size_t>(c)].RightEdge;
  // The division drops the remainder, and edges are counted back from the right, so the first part
  // absorbs it. A cell from 0 to 1000 in 3 parts has d = 333 and edges 334, 667 and 1000; the
  // outer right edge stays exact.
  const int32_t d = static_cast<int32_t>((int64_t{edge} - left) / columns);
  // Copying starts at the last cell, so that no record is overwritten before it has been moved.
  for (int32_t k = count - 1; k > c; --k)
    image.Cells[static_cast<size_t>(k + columns - 1)] = image.Cells[static_cast<size_t>(k)];
  const TTableCell record = image.Cells[static_cast<size_t>(c)];
  for (int32_t j = 0; j < columns; ++j) {
    TTableCell part = record;
    part.RightEdge = static_cast<int32_t>(int64_t{edge} - int64_t{columns - 1 - j} * d);
    part.Scratch1 = part.Scratch2 = 0;
    image.Cells[static_cast<size_t>(c + j)] = part;
  }
  image.CellCount = count + columns - 1;
  const TPar& first = *doc.Par(cell.Start.Par);
  // One empty cell paragraph is added for each further part, keeping the number of cell marks
  // equal to the number of records about to be written.
  tedit::InsertCellParagraphs(doc, cell.End.Par + 1, columns - 1, CharFormatAtPosition(first, 0), first.Format);
  ClearTableCache(doc);
  {
    const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tableFirst);
    const int32_t r = tedit::RowIndexOf(rows, row);
    if (r >= 0) ReplaceRowFormat(doc, row, rows[static_cast<size_t>(r)].FirstPar, image);
  }
  ClearTableCache(doc);
  // After the split the source is the first part, which is found by its new edge; the old right
  // edge now belongs to the last part.
  const int32_t firstRight = image.Cells[static_cast<size_t>(c)].RightEdge;
  CmDealParagraphs(
      doc, columns,
      [&]() {
        TDocRange s{};
        CmFindCell(doc, tableFirst, row, firstRight, s);
        return s;
      },
      [&](int32_t k) {
        TDocRange t{};
        CmFindCell(doc, tableFirst, row, image.Cells[static_cast<size_t>(c + k)].RightEdge, t);
        return t;
      });
  return true;
}

// A number rounded to the nearest integer, halves to even.
int64_t CmRoundEven(double x) { return static_cast<int64_t>(std::nearbyint(x)); }

// A row touched by a split, with the cell's outer edges from before it. The parts divide only the
// space between, so these edges still delimit them when the selection is rebuilt.
struct TCmSplitDone {
  TTableRow* Row;
  int32_t Left;
  int32_t Right;
};

// Splits one cell into rowsWanted by columns parts. Rows already spanned by a merged cell are
// reused first, new ones are inserted only for the shortfall, and the columns are then divided in
// each row of the group. The entry for the cell's own row comes first in done.
void CmSplitCell(TDoc& doc, int32_t tableFirst, int32_t cellPar, int32_t columns, int32_t rowsWanted,
                 std::vector<TCmSplitDone>& done) {
  ClearTableCache(doc);
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tableFirst);
  const int32_t ri = tedit::RowIndexOf(rows, cellPar);
  if (ri < 0) return;
  const int32_t ci = tedit::CellIndexOf(rows[static_cast<size_t>(ri)], cellPar);
  TTableRow* row = rows[static_cast<size_t>(ri)].Row;
  if (ci < 0 || ci >= CellsIn(*row)) return;
  const int32_t right = row->Cells[static_cast<size_t>(ci)].RightEdge;
  const int32_t left = row->CellLeft(ci);
  // The number of continuation cells below the cell, so it spans u + 1 rows; 0 for an unmerged
  // cell.
  const int32_t u = static_cast<int32_t>(GetMergeContinuationCells(doc, cellPar).size());
  const int32_t R = rowsWanted;
  std::vector<TTableRow*> group;  // the rows of the merged group, the split cell's first
  for (int32_t k = 0; k <= u && ri + k < static_cast<int32_t>(rows.size()); ++k)
    group.push_back(rows[static_cast<size_t>(ri + k)].Row);
  // 1. Vertically.
  if (R > 1) {
    if (u < R - 1) {
      // The shortfall is spread over the existing rows, the upper ones taking the remainder. For 5
      // parts over 2 rows 3 are needed: 2 go in after the first row and 1 after the second.
      const int32_t missing = R - 1 - u;
      std::vector<TTableRow*> all;
      for (int32_t g = 0; g <= u && g < static_cast<int32_t>(group.size()); ++g) {
        all.push_back(group[static_cast<size_t>(g)]);
        const int32_t add = missing / (u + 1) + (g < missing % (u + 1) ? 1 : 0);
        std::vector<TTableRow*> added;
        TTableRow* after = group[static_cast<size_t>(g)];
        for (int32_t j = 0; j < add; ++j) {
          TTableRow* made = CmInsertSplitRow(doc, tableFirst, after, right);
          if (!made) break;
          added.push_back(made);
          after = made;
        }
        all.insert(all.end(), added.begin(), added.end());
      }
      group = all;
    }
    // Parts per existing row, below 1 when the cell spans more rows than parts are wanted.
    const double w = static_cast<double>(R) / (u + 1);
    std::vector<TTableRow*> parts;
    int32_t k = 1;
    const int32_t last = std::max(R - 1, u);
    for (int32_t i = 1; i <= last && i < static_cast<int32_t>(group.size()); ++i) {
      // With no more rows than parts, each row below the first starts a part of its own.
      bool starts = u <= R - 1;
      if (!starts) {
        const int64_t a = CmRoundEven(i * w);
        const int64_t b = CmRoundEven((i + 1) * w);
        // Row i starts part k when i * w rounds to k, unless the next row rounds no higher and
        // comes closer. For 3 parts over 4 rows w = 0.75: row 1 gives 1 and starts; row 2 gives 2
        // from 1.5, but row 3 reaches 2 from 2.25, which is nearer, so row 3 starts instead.
        starts = k <= R - 1 && a == k &&
                 !(a >= b && std::fabs(static_cast<double>(a) - i * w) >= std::fabs(static_cast<double>(b) - (i + 1) * w));
      }
      if (!starts) continue;
      ++k;
      TTableRow* p = group[static_cast<size_t>(i)];
      const int32_t c = CmMatchingCell(*p, right);
      if (c < 0) continue;
      TRowFormat image = p->Format();
      // Marking the cell as first ends the part above; the continuations under it now belong to
      // this part.
      image.Cells[static_cast<size_t>(c)].MergeFirst = image.Cells[static_cast<size_t>(c)].MergeMember = 1;
      ClearTableCache(doc);
      rows = tedit::TableRowInfos(doc, tableFirst);
      const int32_t pr = tedit::RowIndexOf(rows, p);
      if (pr >= 0) ReplaceRowFormat(doc, p, rows[static_cast<size_t>(pr)].FirstPar, image);
      parts.push_back(p);
    }
    CmDealParagraphs(
        doc, R,
        [&]() {
          TDocRange s{};
          CmFindCell(doc, tableFirst, row, right, s);
          return s;
        },
        [&](int32_t part) {
          TDocRange t{};
          // If a row could not be made there are fewer parts than asked for. The default range
          // returned then stops the dealing, and the remaining content stays where it is.
          if (static_cast<size_t>(part - 1) < parts.size())
            CmFindCell(doc, tableFirst, parts[static_cast<size_t>(part - 1)], right, t);
          return t;
        });
  }
  // 2. Horizontally, every row of the group (parts and the continuations under them) alike.
  if (columns >= 2)
    for (TTableRow* g : group) CmSplitHorizontally(doc, tableFirst, g, right, columns);
  // 3.
  for (TTableRow* g : group)
    if (g == row || CmMatchingCell(*g, right) >= 0) done.push_back({g, left, right});
}

}  // namespace

bool SplitCells(TDoc& doc) {
  // The dialog values are clamped, so at least one column and one row result and a huge number
  // cannot run away.
  const int32_t columns = std::clamp(TableDialogValues().SplitColumns, 1, kMaxCells);
  const int32_t rowsWanted = std::clamp(TableDialogValues().SplitRows, 1, 1000);
  const std::vector<int32_t> starts = GetSelectedCellStarts(doc);
  if (starts.empty() || !IsTableParagraph(doc, starts.front())) return false;
  TDocRange table;
  GetTableRange(doc, starts.front(), table);
  const int32_t tableFirst = table.Start.Par;
  std::vector<TCmSplitDone> done;
  {
    TFlagScope flags(doc);
    flags.On(dfNoTableNormalize);
    flags.On(dfTableEditing);
    // Last cell first: a split adds paragraphs and rows behind the cell's start, so the earlier
    // start numbers remain usable.
    for (size_t i = starts.size(); i-- > 0;) {
      const int32_t par = starts[i];
      // Row ends are no cells, and a continuation is split along with the first cell of its group.
      if (par >= doc.ParCount() || !IsTableParagraph(doc, par) || IsRowEndParagraph(doc, par) ||
          IsMergedContinuationCell(doc, par))
        continue;
      // Only the split cell's own row counts in the selection; the rows of a split group
      // below it are split with it.
      std::vector<TCmSplitDone> one;
      CmSplitCell(doc, tableFirst, par, columns, rowsWanted, one);
      if (!one.empty()) done.push_back(one.front());
    }
    ClearTableCache(doc);
  }
  // Normalising may remove the table, as the result tells; there is then nothing left to select.
  const bool deleted = NormalizeTable(doc, tableFirst);
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Reset();
  if (deleted || done.empty()) return true;
  ClearTableCache(doc);
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tableFirst);
  std::vector<TDocRange> ranges;
  for (const TCmSplitDone& d : done) {
    const int32_t r = tedit::RowIndexOf(rows, d.Row);
    if (r < 0) continue;
    const TRowInfo& info = rows[static_cast<size_t>(r)];
    int32_t a = -1, b = -1;
    for (int32_t c = 0; c < CellsIn(*d.Row) && c < static_cast<int32_t>(info.Cells.size()); ++c) {
      // The range runs from the first cell beginning at the old left edge to the last one ending
      // at the old right edge. After a split into 3 columns that covers all three parts.
      if (CoordsWithinTolerance(d.Row->CellLeft(c), d.Left) && a < 0) a = c;
      if (CoordsWithinTolerance(d.Row->Cells[static_cast<size_t>(c)].RightEdge, d.Right)) b = c;
    }
    if (a < 0 || b < a) continue;
    TDocRange range;
    range.Start = info.Cells[static_cast<size_t>(a)].Start;
    range.End = info.Cells[static_cast<size_t>(b)].End;
    ranges.push_back(range);
  }
  // The splits were recorded from the last cell to the first; the selection needs document order,
  // and the caret goes to the first range.
  std::sort(ranges.begin(), ranges.end(),
            [](const TDocRange& x, const TDocRange& y) { return x.Start.Par < y.Start.Par; });
  if (ranges.empty()) return true;
  post.Selection->SetCount(static_cast<int32_t>(ranges.size()));
  for (size_t i = 0; i < ranges.size(); ++i) post.Selection->Range(static_cast<int32_t>(i)) = ranges[i];
  post.Caret = ranges.front().Start;
  return true;
}

// ---- Splitting a table ----

bool SplitTable(TDoc& doc) {
  const int32_t par = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  if (par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return false;
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, par);
  const int32_t ri = tedit::RowIndexOf(rows, par);
  if (ri < 0) return false;
  const int32_t tableFirst = rows.front().FirstPar;
  TTableRow* row = rows[static_cast<size_t>(ri)].Row;
  // 1. The merges that cross the cut end there.
  TRowFormat image = row->Format();
  bool cut = false;
  for (int32_t c = 0; c < CellsIn(image); ++c) {
    TTableCell& cell = image.Cells[static_cast<size_t>(c)];
    // Continuations alone need care: their group's first cell stays in the upper table, so in the
    // lower one they must start a group of their own.
    if (!cell.IsContinuation()) continue;
    for (int32_t up = ri - 1; up >= 0; --up) {
      const TRowFormat& above = *rows[static_cast<size_t>(up)].Row;
      const int32_t m = CmMatchingCell(above, cell.RightEdge);
      if (m >= 0 && above.Cells[static_cast<size_t>(m)].IsGroupFirst()) {
        // The look is copied from the group's first cell, while the right edge stays that of this
        // row so that its columns do not shift.
        TTableCell copy = above.Cells[static_cast<size_t>(m)];
        copy.RightEdge = cell.RightEdge;
        cell = copy;
        break;
      }
    }
    cell.MergeFirst = cell.MergeMember = 1;
    cut = true;
  }
  if (cut) {
    ReplaceRowFormat(doc, row, rows[static_cast<size_t>(ri)].FirstPar, image);
    ClearTableCache(doc);
    NormalizeTable(doc, tableFirst);
    ClearTableCache(doc);
    // Normalising may have changed the rows, so they are read again and the cut row is found by
    // its pointer.
    rows = tedit::TableRowInfos(doc, tableFirst);
  }
  const int32_t r = tedit::RowIndexOf(rows, row);
  if (r < 0) return false;
  // 2.
  const int32_t at = rows[static_cast<size_t>(r)].FirstPar;
  // The inserted paragraph takes the number the row began at, and the row moves down by one.
  InsertPlainText(doc, "\r", DocPosAt(at, 0), 0);
  ClearTableCache(doc);
  TParFormat format = MixedParFormat();
  // Nesting level 0 takes the new paragraph out of the table; this is what separates the rows
  // above from those below.
  format[paTableNesting] = 0;
  TDocRange range;
  MakeDocRange(at, 0, at, doc.ParLength(at), range);
  FormatParagraphs(doc, nullptr, &range, format);
  ClearTableCache(doc);
  // 3.
  tedit::PlaceCaret(doc, at, 0);
  return true;
}

// ---- Deleting ----

namespace {

// The selected cells (the caret's without a selection), one range per cell.
std::vector<TDocRange> CmSelectedCellRanges(TDoc& doc) {
  std::vector<TDocRange> cells;
  TCompoundFragment* f = tedit::SelectionByCells(doc);
  for (int32_t i = 0; i < f->Count(); ++i) {
    const TDocRange r = f->Range(i);
    // A range starting at a row's end mark names no cell.
    if (r.Start.Par < 0 || r.Start.Par >= doc.ParCount() || IsRowEndParagraph(doc, r.Start.Par)) continue;
    TDocRange cell;
    GetCellRange(doc, r.Start.Par, cell);
    cells.push_back(cell);
  }
  PutFragment(f);
  return cells;
}

// The set is ordered, so the ranges come out ascending, and neighbouring rows can be joined by
// comparing each with the last one only.
void CmDeleteRows(TDoc& doc, const std::vector<TRowInfo>& rows, const std::set<int32_t>& which) {
  std::vector<TDocRange> ranges;
  for (const int32_t r : which) {
    const TRowInfo& info = rows[static_cast<size_t>(r)];
    ranges.push_back(tedit::DocRangeOf(info.FirstPar, info.EndPar, doc));
  }
  if (ranges.empty()) return;
  // Consecutive rows are one range.
  std::vector<TDocRange> joined;
  for (const TDocRange& r : ranges) {
    if (!joined.empty() && joined.back().End.Par + 1 == r.Start.Par)
      joined.back().End = r.End;
    else
      joined.push_back(r);
  }
  TCompoundFragment* f = GetFragment();
  f->SetCount(static_cast<int32_t>(joined.size()));
  for (size_t i = 0; i < joined.size(); ++i) f->Range(static_cast<int32_t>(i)) = joined[i];
  // The fragment has to be handed back even when the deletion throws; the exception then goes on
  // to the caller.
  try {
    DeleteFragment(doc, f, joined.front().Start, joined.back().End, 0);
  } catch (...) {
    PutFragment(f);
    throw;
  }
  PutFragment(f);
  ClearTableCache(doc);
}

}  // namespace

bool DeleteCells(TDoc& doc, int32_t mode) {
  // The test relies on the mode constants being ordered, from dcShiftUp to dcTable.
  if (mode < dcShiftUp || mode > dcTable) return false;
  const int32_t anchor = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  if (anchor < 0 || anchor >= doc.ParCount() || !IsTableParagraph(doc, anchor)) return false;
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, anchor);
  if (rows.empty()) return false;
  const int32_t tableFirst = rows.front().FirstPar;
  const int32_t tableLast = rows.back().EndPar;
  int32_t caretPar = -1;
  {
    TFlagScope flags(doc);
    flags.On(dfNoTableNormalize);
    flags.On(dfTableEditing);
    // With the whole table gone nothing is left to normalise, so this mode returns at once.
    if (mode == dcTable) {
      DeleteFragment(doc, nullptr, DocPosAt(tableFirst, 0), DocPosAt(tableLast, doc.ParLength(tableLast)), 0);
      ClearTableCache(doc);
      doc.CurrentPostActions().Selection->Reset();
      return true;
    }
    if (mode == dcRows) {
      std::set<int32_t> which;
      if (doc.HasSelection()) {
        for (int32_t i = 0; i < doc.Selection->Count(); ++i) {
          const TDocRange s = doc.Selection->Range(i);
          for (int32_t p = s.Start.Par; p <= s.End.Par; ++p) which.insert(tedit::RowIndexOf(rows, p));
        }
      } else {
        which.insert(tedit::RowIndexOf(rows, doc.Caret.Par));
      }
      // Selected paragraphs outside the table have row index -1.
      which.erase(-1);
      CmDeleteRows(doc, rows, which);
    } else {
      std::vector<TDocRange> cells = CmSelectedCellRanges(doc);
      if (mode == dcShiftLeft) {
        // A group's first cell takes its continuations with it.
        std::vector<TDocRange> more;
        for (const TDocRange& cell : cells) {
          const int32_t r = tedit::RowIndexOf(rows, cell.Start.Par);
          // Entry k is the index of the continuation cell in the k-th row below, so the whole
          // group leaves its rows together.
          const std::vector<int32_t> below = GetMergeContinuationCells(doc, cell.Start.Par);
          for (size_t k = 0; r >= 0 && k < below.size(); ++k) {
            const size_t rr = static_cast<size_t>(r) + 1 + k;
            if (rr < rows.size() && below[k] >= 0 && static_cast<size_t>(below[k]) < rows[rr].Cells.size())
              more.push_back(rows[rr].Cells[static_cast<size_t>(below[k])]);
          }
        }
        cells.insert(cells.end(), more.begin(), more.end());
      }
      std::sort(cells.begin(), cells.end(),
                [](const TDocRange& a, const TDocRange& b) { return a.Start.Par < b.Start.Par; });
      // A continuation may have been selected itself as well as added through its group; deleting
      // by index twice would hit its neighbour.
      cells.erase(std::unique(cells.begin(), cells.end(),
                              [](const TDocRange& a, const TDocRange& b) { return a.Start.Par == b.Start.Par; }),
                  cells.end());
      // Per row: the selected cell indexes; a row whose every cell is selected goes whole.
      std::map<int32_t, std::vector<int32_t>> byRow;
      for (const TDocRange& cell : cells) {
        const int32_t r = tedit::RowIndexOf(rows, cell.Start.Par);
        if (r < 0) continue;
        const int32_t c = tedit::CellIndexOf(rows[static_cast<size_t>(r)], cell.Start.Par);
        if (c >= 0) byRow[r].push_back(c);
      }
      // Rows go from the bottom up, so the row indexes and paragraph numbers of the rows still to
      // come are not disturbed.
      for (auto it = byRow.rbegin(); it != byRow.rend(); ++it) {
        const int32_t r = it->first;
        std::vector<int32_t>& list = it->second;
        // A copy is needed, since rows is assigned anew while this row's cells are processed.
        const TRowInfo info = rows[static_cast<size_t>(r)];
        if (list.size() >= info.Cells.size()) {
          CmDeletePars(doc, info.FirstPar, info.EndPar);
          continue;
        }
        // Right to left, so that removing a cell does not shift the indexes still in the list.
        for (size_t k = list.size(); k-- > 0;) {
          const int32_t c = list[k];
          ClearTableCache(doc);
          rows = tedit::TableRowInfos(doc, tableFirst);
          const TRowInfo& now = rows[static_cast<size_t>(r)];
          if (static_cast<size_t>(c) >= now.Cells.size() || c >= CellsIn(*now.Row)) continue;
          const TDocRange cell = now.Cells[static_cast<size_t>(c)];
          if (mode == dcShiftLeft) {
            TRowFormat image = now.Row->Format();
            const int32_t count = CellsIn(image);
            // The cells behind move left by this width. With right edges 100, 250 and 400,
            // removing the second cell (width 150) leaves 100 and 250, so the row gets shorter.
            const int32_t width = image.Cells[static_cast<size_t>(c)].RightEdge - image.CellLeft(c);
            for (int32_t j = c; j + 1 < count; ++j) {
              image.Cells[static_cast<size_t>(j)] = image.Cells[static_cast<size_t>(j + 1)];
              image.Cells[static_cast<size_t>(j)].RightEdge -= width;
            }
            image.Cells[static_cast<size_t>(count - 1)] = TTableCell();
            image.CellCount = count - 1;
            ReplaceRowFormat(doc, now.Row, now.FirstPar, image);
            CmDeletePars(doc, cell.Start.Par, cell.End.Par);
            continue;
          }
          // Shift up: the column from this cell down.
          const int32_t left = now.Row->CellLeft(c);
          const int32_t right = now.Row->Cells[static_cast<size_t>(c)].RightEdge;
          // Each entry pairs a row with the right edge its cell has there. Rows without a cell of
          // these edges, or with a continuation there, are passed over and the cells below them
          // still move up.
          std::vector<std::pair<TTableRow*, int32_t>> column{{now.Row, right}};
          for (size_t below = static_cast<size_t>(r) + 1; below < rows.size(); ++below) {
            const TRowFormat& f = *rows[below].Row;
            for (int32_t m = 0; m < CellsIn(f) && static_cast<size_t>(m) < rows[below].Cells.size(); ++m)
              if (f.CellLeft(m) == left && CoordsWithinTolerance(f.Cells[static_cast<size_t>(m)].RightEdge, right) &&
                  !f.Cells[static_cast<size_t>(m)].IsContinuation()) {
                column.emplace_back(rows[below].Row, f.Cells[static_cast<size_t>(m)].RightEdge);
                break;
              }
          }
          auto cellOf = [&](size_t i, TDocRange& out) {
            return CmFindCell(doc, tableFirst, column[i].first, column[i].second, out);
          };
          if (column.size() == 1) {
            // Only its contents go.
            if (!CmCellEmpty(doc, cell))
              DeleteFragment(doc, nullptr, cell.Start, DocPosAt(cell.End.Par, doc.ParLength(cell.End.Par) - 1), 0);
            ClearTableCache(doc);
            caretPar = cell.Start.Par;
            continue;
          }
          TDocRange bottom;
          if (!cellOf(column.size() - 1, bottom)) continue;
          const TPar& bp = *doc.Par(bottom.Start.Par);
          // The bottom row gives its cell away, and this empty one takes its place. For a column
          // A, B, C the moves leave B, C and the new empty cell.
          tedit::InsertCellParagraphs(doc, bottom.End.Par + 1, 1, CharFormatAtPosition(bp, 0), bp.Format);
          // From the bottom up, each cell is placed behind the one above it. That row briefly has
          // one cell too many, until its own cell moves on in the next round.
          for (size_t i = column.size() - 1; i > 0; --i) {
            TDocRange lower, upper;
            if (!cellOf(i, lower) || !cellOf(i - 1, upper)) break;
            // Cells are found by their marks: a cell's own paragraphs come before what moved
            // in behind them.
            const TDocRange own = lower;
            MoveParagraphsStep(doc, own.Start.Par, own.End.Par, false, upper.End.Par + 1);
            ClearTableCache(doc);
          }
          TDocRange first;
          if (cellOf(0, first)) {
            // The top cell has had the next one placed behind it, so deleting its paragraphs lets
            // that one slide into the same number, where the caret goes.
            CmDeletePars(doc, first.Start.Par, first.End.Par);
            caretPar = first.Start.Par;
          }
        }
      }
    }
  }
  ClearTableCache(doc);
  // If every row went, this number may be past the end or name an ordinary paragraph.
  if (tableFirst < doc.ParCount() && IsTableParagraph(doc, tableFirst)) NormalizeTable(doc, tableFirst);
  // Only shifting up sets a caret paragraph. As cells are processed backwards, the one that
  // remains belongs to the first cell in document order that set it.
  if (caretPar >= 0 && caretPar < doc.ParCount())
    tedit::PlaceCaret(doc, caretPar, 0);
  else
    doc.CurrentPostActions().Selection->Reset();
  return true;
}

}  // namespace qv
