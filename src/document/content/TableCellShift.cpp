// Inserting cells: shifting the selected cells right (new cells left of them) or down (the
// contents of each selected cell's column, from that cell down, move one row lower per
// pass, into rows appended at the table's end).
//
// Shifting down keeps a mark per cell in the working images' first scratch word: 0 none,
// 1 selected, 2 empty, 3 used in the current pass, 4 refused. The rows' own scratch words
// are given back before the images are applied.
#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "document/content/TableEditDetail.h"
#include "document/content/TableEditing.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextSteps.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"

namespace qv {

using tedit::CellsIn;
using tedit::TRowInfo;

namespace {

enum TShiftMark : uint32_t { smNone = 0, smSelected = 1, smEmpty = 2, smUsed = 3, smRefused = 4 };

// The selection (or the caret's cell) as one range per cell, without continuation cells and
// row ends.
std::vector<TDocRange> SelectedCells(TDoc& doc) {
  std::vector<TDocRange> cells;
  TCompoundFragment* f = tedit::SelectionByCells(doc);
  for (int32_t i = 0; i < f->Count(); ++i) {
    const TDocRange r = f->Range(i);
    if (DocRangeIsEmpty(r) || IsRowEndParagraph(doc, r.Start.Par) || IsMergedContinuationCell(doc, r.Start.Par))
      continue;
    cells.push_back(r);
  }
  PutFragment(f);
  return cells;
}

bool ShiftCellsRight(TDoc& doc) {
  const int32_t tablePar = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tablePar);
  if (rows.empty()) return false;
  // The selected ranges grouped by row.
  std::map<int32_t, std::vector<TDocRange>> groups;
  for (const TDocRange& cell : SelectedCells(doc)) {
    const int32_t r = tedit::RowIndexOf(rows, cell.Start.Par);
    if (r >= 0) groups[r].push_back(cell);
  }
  if (groups.empty()) return false;
  std::vector<TCompoundFragment*> fragments;
  struct TPutAll {
    std::vector<TCompoundFragment*>& list;
    ~TPutAll() {
      for (TCompoundFragment* f : list) PutFragment(f);
    }
  } put{fragments};
  for (const auto& [r, cells] : groups) {
    TCompoundFragment* f = GetFragment();
    fragments.push_back(f);
    f->SetCount(static_cast<int32_t>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) f->Range(static_cast<int32_t>(i)) = cells[i];
  }
  for (TCompoundFragment* f : fragments)
    if (!InsertColumns(doc, true, f, true)) {
      tedit::ShowCellLimit();
      return false;
    }
  {
    TFlagScope flags(doc);
    flags.On(dfNoTableNormalize);
    // From the last row up, so that the paragraphs of the rows above keep their indexes.
    for (size_t i = fragments.size(); i-- > 0;) InsertColumns(doc, true, fragments[i], false);
  }
  NormalizeTable(doc, rows.front().FirstPar);
  return true;
}

// The working state of shifting down: the rows in order and their images with the marks.
struct TShiftState {
  explicit TShiftState(TDoc& doc) : Doc(doc) {}
  TDoc& Doc;
  int32_t TableFirst = 0;
  std::vector<TRowInfo> Rows;
  std::vector<TRowFormat> Images;

  void Reload() { Rows = tedit::TableRowInfos(Doc, TableFirst); }
  uint32_t& Mark(size_t r, int32_t c) { return Images[r].Cells[static_cast<size_t>(c)].Scratch1; }
  int32_t Count(size_t r) const { return CellsIn(Images[r]); }
};

// Appends an empty cell to the row (paragraph and record, mark 2); false when the row has
// no cells or already the most a row holds.
bool AppendShiftCell(TShiftState& s, size_t r) {
  const int32_t count = s.Count(r);
  const TRowInfo& row = s.Rows[r];
  if (count == 0 || count >= kMaxCells || row.Cells.empty()) return false;
  const TDocRange last = row.Cells.back();
  tedit::InsertCellParagraphs(s.Doc, row.EndPar, 1, CharFormatAtPosition(*s.Doc.Par(last.Start.Par), 0),
                              s.Doc.Par(last.Start.Par)->Format);
  TRowFormat& image = s.Images[r];
  TTableCell cell = image.Cells[static_cast<size_t>(count - 1)];
  cell.RightEdge += image.Cells[static_cast<size_t>(count - 1)].RightEdge - image.CellLeft(count - 1);
  cell.Scratch1 = smEmpty;
  image.Cells[static_cast<size_t>(count)] = cell;
  image.CellCount = count + 1;
  s.Reload();
  return true;
}

// The chain member of the row for the extent [ls, rs]; -1 when the row cannot take one.
int32_t ChainCell(TShiftState& s, size_t r, int32_t ls, int32_t rs) {
  int32_t start = 0;
  for (int32_t c = 0; c < s.Count(r); ++c) {
    const uint32_t m = s.Mark(r, c);
    if (m == smSelected || m == smUsed || m == smRefused) start = c + 1;
  }
  const TRowFormat& image = s.Images[r];
  for (int32_t c = start; c < s.Count(r); ++c) {
    const int32_t x = image.CellLeft(c);
    const int32_t y = image.Cells[static_cast<size_t>(c)].RightEdge;
    const bool overlaps = (DeltaBeyondSnapTolerance(x, ls) > 0 && DeltaBeyondSnapTolerance(x, rs) < 0) ||
                          (DeltaBeyondSnapTolerance(y, ls) > 0 && DeltaBeyondSnapTolerance(y, rs) < 0) ||
                          (DeltaBeyondSnapTolerance(x, ls) <= 0 && DeltaBeyondSnapTolerance(y, rs) >= 0);
    if (CoordsWithinTolerance(x, ls) || CoordsWithinTolerance(y, rs) || overlaps) return c;
  }
  int32_t lastLeft = -1;
  for (int32_t c = start; c < s.Count(r); ++c)
    if (DeltaBeyondSnapTolerance(image.Cells[static_cast<size_t>(c)].RightEdge, ls) < 0) lastLeft = c;
  if (lastLeft >= 0) return lastLeft;
  if (start < s.Count(r)) return start;
  if (!AppendShiftCell(s, r)) return -1;
  return s.Count(r) - 1;
}

// Moves the contents of the upper cell into the lower one, which is empty, and leaves the
// upper one empty: the two blocks of paragraphs change places.
void SwapIntoEmptyCell(TShiftState& s, size_t upperRow, int32_t upper, size_t lowerRow, int32_t lower) {
  TDoc& doc = s.Doc;
  const TDocRange u = s.Rows[upperRow].Cells[static_cast<size_t>(upper)];
  const TDocRange l = s.Rows[lowerRow].Cells[static_cast<size_t>(lower)];
  if (l.Start.Par != l.End.Par || doc.ParLength(l.Start.Par) != 1)
    throw Exception("A cell that should be empty holds text.");
  const int32_t count = u.End.Par - u.Start.Par + 1;
  auto up = std::make_unique<TMoveParsOperation>(doc);
  up->First = l.Start.Par;
  up->Count = 1;
  up->Target = u.Start.Par;
  RecordStep(doc, std::move(up));
  auto down = std::make_unique<TMoveParsOperation>(doc);
  down->First = u.Start.Par + 1;
  down->Count = count;
  down->Target = l.Start.Par + 1;
  RecordStep(doc, std::move(down));
  ClearTableCache(doc);
  s.Reload();
}

bool ShiftCellsDown(TDoc& doc) {
  const int32_t tablePar = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  TShiftState s(doc);
  s.Rows = tedit::TableRowInfos(doc, tablePar);
  if (s.Rows.empty()) return false;
  s.TableFirst = s.Rows.front().FirstPar;
  std::vector<std::pair<TTableRow*, int32_t>> selected;
  std::set<TTableRow*> selectedRows;
  for (const TDocRange& cell : SelectedCells(doc)) {
    const int32_t r = tedit::RowIndexOf(s.Rows, cell.Start.Par);
    if (r < 0) continue;
    const int32_t c = tedit::CellIndexOf(s.Rows[static_cast<size_t>(r)], cell.Start.Par);
    if (c < 0 || c >= CellsIn(*s.Rows[static_cast<size_t>(r)].Row)) continue;
    selected.emplace_back(s.Rows[static_cast<size_t>(r)].Row, c);
    selectedRows.insert(s.Rows[static_cast<size_t>(r)].Row);
  }
  if (selected.empty()) return false;
  const int32_t k = static_cast<int32_t>(selectedRows.size());
  TTableRow* firstSelectedRow = nullptr;
  for (const TRowInfo& row : s.Rows)
    if (selectedRows.count(row.Row)) {
      firstSelectedRow = row.Row;
      break;
    }
  {
    TFlagScope flags(doc);
    flags.On(dfNoTableNormalize);
    // 1. k rows appended.
    const size_t before = s.Rows.size();
    for (int32_t i = 0; i < k; ++i) {
      s.Reload();
      if (!tedit::InsertRowCopy(doc, s.Rows.back(), s.Rows.back().EndPar + 1, true)) return false;
    }
    s.Reload();
    if (s.Rows.size() != before + static_cast<size_t>(k)) return false;
    // 2. The marks.
    std::vector<std::vector<uint32_t>> kept;
    for (const TRowInfo& row : s.Rows) {
      s.Images.push_back(row.Row->Format());
      std::vector<uint32_t> scratch;
      for (int32_t c = 0; c < kMaxCells; ++c) scratch.push_back(row.Row->Cells[static_cast<size_t>(c)].Scratch1);
      kept.push_back(scratch);
    }
    for (size_t r = 0; r < s.Rows.size(); ++r)
      for (int32_t c = 0; c < s.Count(r); ++c) s.Mark(r, c) = r >= before ? smEmpty : smNone;
    for (const auto& [row, c] : selected) {
      const int32_t r = tedit::RowIndexOf(s.Rows, row);
      if (r >= 0 && c < s.Count(static_cast<size_t>(r))) s.Mark(static_cast<size_t>(r), c) = smSelected;
    }
    // 3. k passes.
    for (int32_t pass = 0; pass < k; ++pass) {
      for (size_t r = 0; r < s.Rows.size(); ++r)
        for (int32_t c = 0; c < s.Count(r); ++c)
          if (s.Mark(r, c) == smUsed) s.Mark(r, c) = smNone;
      for (size_t r = s.Rows.size(); r-- > 0;) {
        for (int32_t c = 0; c < s.Count(r); ++c) {
          if (s.Mark(r, c) != smSelected) continue;
          const int32_t ls = s.Images[r].CellLeft(c);
          const int32_t rs = s.Images[r].Cells[static_cast<size_t>(c)].RightEdge;
          std::vector<std::pair<size_t, int32_t>> chain{{r, c}};
          bool refused = false;
          for (size_t below = r + 1; below < s.Rows.size(); ++below) {
            const int32_t m = ChainCell(s, below, ls, rs);
            if (m < 0) {
              refused = true;
              break;
            }
            if (s.Images[below].Cells[static_cast<size_t>(m)].IsContinuation()) continue;
            chain.emplace_back(below, m);
            if (s.Mark(below, m) == smEmpty) break;
          }
          if (refused || chain.size() < 2 || s.Mark(chain.back().first, chain.back().second) != smEmpty) {
            s.Mark(r, c) = smRefused;
            continue;
          }
          // 4. The chain moves from its bottom up.
          for (size_t i = chain.size() - 1; i > 0; --i) {
            const auto [ur, uc] = chain[i - 1];
            const auto [lr, lc] = chain[i];
            TTableCell record = s.Images[ur].Cells[static_cast<size_t>(uc)];
            record.RightEdge = s.Images[lr].Cells[static_cast<size_t>(lc)].RightEdge;
            record.Scratch1 = s.Mark(ur, uc) == smSelected ? smSelected : smUsed;
            s.Images[lr].Cells[static_cast<size_t>(lc)] = record;
            SwapIntoEmptyCell(s, ur, uc, lr, lc);
            s.Mark(ur, uc) = smEmpty;
          }
        }
      }
    }
    // 5. The emptied cells of the k rows from the first selected row are the new selection.
    std::vector<TDocRange> emptied;
    const int32_t first = tedit::RowIndexOf(s.Rows, firstSelectedRow);
    for (int32_t r = std::max(first, 0); first >= 0 && r < first + k && r < static_cast<int32_t>(s.Rows.size()); ++r)
      for (int32_t c = 0; c < s.Count(static_cast<size_t>(r)); ++c)
        if (s.Mark(static_cast<size_t>(r), c) == smEmpty &&
            c < static_cast<int32_t>(s.Rows[static_cast<size_t>(r)].Cells.size()))
          emptied.push_back(s.Rows[static_cast<size_t>(r)].Cells[static_cast<size_t>(c)]);
    std::vector<TTableRow*> rows;
    for (size_t r = 0; r < s.Rows.size(); ++r) {
      for (int32_t c = 0; c < kMaxCells; ++c)
        s.Images[r].Cells[static_cast<size_t>(c)].Scratch1 = kept[r][static_cast<size_t>(c)];
      rows.push_back(s.Rows[r].Row);
    }
    tedit::ApplyRowImages(doc, rows, s.Images, s.TableFirst);
    TPostActions& post = doc.CurrentPostActions();
    if (emptied.empty()) {
      post.Selection->Reset();
    } else {
      post.Selection->SetCount(static_cast<int32_t>(emptied.size()));
      for (size_t i = 0; i < emptied.size(); ++i) post.Selection->Range(static_cast<int32_t>(i)) = emptied[i];
      post.Caret = emptied.front().Start;
    }
  }
  NormalizeTable(doc, s.TableFirst);
  return true;
}

}  // namespace

bool InsertCells(TDoc& doc, bool shiftDown) {
  if (!shiftDown || IsAtRowEndOrPartialCells(doc)) return ShiftCellsRight(doc);
  return ShiftCellsDown(doc);
}

TCompoundFragment* tedit::SelectionByCells(TDoc& doc) {
  TCompoundFragment* f = doc.HasSelection() ? SplitFragmentByRows(doc, *doc.Selection) : GetFragment();
  if (!doc.HasSelection()) {
    TDocRange cell;
    GetCellRange(doc, doc.Caret.Par, cell);
    f->SetSingle(cell.Start.Par, 0, cell.End.Par, cell.End.Offset);
  }
  if (!f->IsCaretOnly()) SplitFragmentByCells(doc, *f);
  return f;
}

}  // namespace qv
