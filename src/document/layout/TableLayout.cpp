#include "document/layout/TableLayout.h"

#include <algorithm>

#include "document/layout/BoxLayout.h"
#include "document/layout/LayoutMarks.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Measuring.h"
#include "document/structure/Tables.h"
#include "foundation/WinHelpers.h"

namespace qv {

namespace {

TTableBox* gTableBeingBuilt = nullptr;

// Makes the table box the one being built for its lifetime.
class TBuildingTable {
 public:
  explicit TBuildingTable(TTableBox* table) : previous_(gTableBeingBuilt) { gTableBeingBuilt = table; }
  ~TBuildingTable() { gTableBeingBuilt = previous_; }
  TBuildingTable(const TBuildingTable&) = delete;
  TBuildingTable& operator=(const TBuildingTable&) = delete;

 private:
  TTableBox* previous_;
};

bool InDraftView(const TDoc& doc) {
  return doc.ViewMode != vmPrintLayout;
}

bool RangeDone(const TDocRange& r) {
  return CompareDocPos(r.Start, r.End) >= 0;
}

int32_t CellCountOf(const TTableRow& row) {
  return std::clamp(row.CellCount, 0, kMaxCells);
}

TTableCell& CellAt(TTableRow& row, int32_t i) {
  return row.Cells[static_cast<size_t>(i)];
}

int32_t OwnBorderWidth(const TTableBorder& b) {
  return b.Style == kBorderNone || b.Width <= 0 ? 0 : b.Width;
}

bool IsMerged(const TCellBox* box) {
  return box->Cell && box->Cell->MergeMember != 0;
}

int32_t CounterOf(const TCellBox* box) {
  return box->Row ? box->Row->RowIndex : 0;
}

// The text width of a section's page setup.
int32_t SectionTextWidth(TDoc& doc, int32_t par) {
  if (TSection* section = doc.SectionOfParagraph(par)) {
    const TPageSetup& s = section->PageSetup;
    return s.PageWidth - s.MarginLeft - s.MarginRight;
  }
  return 0;
}

int32_t WindowTextWidth(TDoc& doc) {
  int32_t left = 0, width = 0;
  NormalViewTextMetrics(doc, left, width);
  return width;
}

// The rows of a table with their paragraph ranges.
struct TTableRows {
  std::vector<TTableRow*> Rows;
  std::vector<TDocRange> Ranges;
  TDocRange Table{};
};

void CollectRows(TDoc& doc, int32_t par, TTableRows& out) {
  GetTableRows(doc, par, out.Rows, out.Table);
  out.Ranges.clear();
  int32_t start = out.Table.Start.Par;
  while (start <= out.Table.End.Par && out.Ranges.size() < out.Rows.size()) {
    TDocRange row;
    GetRowRange(doc, start, row);
    if (row.End.Par < start || row.End.Par > out.Table.End.Par || !IsRowEndParagraph(doc, row.End.Par) ||
        GetRowFormat(doc, row.End.Par) != out.Rows[out.Ranges.size()])
      break;
    out.Ranges.push_back(row);
    start = row.End.Par + 1;
  }
  // A damaged table (a row without its row-end mark) keeps only the rows it can name.
  out.Rows.resize(std::min(out.Rows.size(), out.Ranges.size()));
}

// The index of the row holding the paragraph; -1 when none does.
int32_t RowHolding(const TTableRows& rows, int32_t par) {
  for (size_t i = 0; i < rows.Ranges.size(); ++i)
    if (par >= rows.Ranges[i].Start.Par && par <= rows.Ranges[i].End.Par) return static_cast<int32_t>(i);
  return -1;
}

// The last line in the box's subtree ends its paragraph, and that paragraph ends the cell.
bool HoldsCellEnd(TDoc& doc, const TCellBox* box) {
  const TLine* line = box->LastLine(0);
  if (!line) {
    // Nothing of the cell is left for this part: its end was placed in an earlier part.
    const int32_t end = box->CellRange.End.Par;
    return end >= 0 && end < doc.ParCount() && IsPlaced(*doc.Par(end)) &&
           !box->Is(bfCellFirstPart);
  }
  return line->Par && line->Par->Index == box->CellRange.End.Par &&
         line->FirstPos + line->Count >= line->Par->Length();
}

// The counter of the last row placed in the table box (-1 none), from its boxes: a row of
// continuation cells only is otherwise stood for by boxes of earlier rows.
int32_t LastRowCounter(const TTableBox* table) {
  int32_t last = -1;
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    const TBox* child = table->Child(i);
    if (child->Kind == bkCell) last = std::max(last, static_cast<const TCellBox*>(child)->PartRow);
  }
  return last;
}

// The cell boxes that stand for the table box's last row: its own plain cells and the merged
// boxes of earlier rows that span into it.
std::vector<TCellBox*> LastRowCells(TTableBox* table) {
  std::vector<TCellBox*> out;
  const int32_t last = LastRowCounter(table);
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    if (!table->Child(i)->IsPlainCell()) continue;
    auto* cell = static_cast<TCellBox*>(table->Child(i));
    if (last < 0 || cell->PartRow == last || (IsMerged(cell) && cell->MergeEnd >= last)) out.push_back(cell);
  }
  return out;
}

// The table box of the same table in the nearest earlier part: the current page's earlier
// boxes first, then the pages from the last one; the current box excluded.
TTableBox* FindPreviousTablePart(TTableBox* current) {
  TDoc& doc = *current->Document;
  TTableBox* found = nullptr;
  const auto search = [&](TBox* box, const auto& self) -> void {
    if (box == current) return;
    if (box->Kind == bkTable && static_cast<TTableBox*>(box)->FirstPar == current->FirstPar)
      found = static_cast<TTableBox*>(box);
    for (int32_t i = 0; i < box->ChildCount(); ++i) self(box->Child(i), self);
  };
  if (current->Page) search(current->Page, search);
  for (int32_t i = doc.Pages.Count() - 1; i >= 0 && !found; --i) {
    auto* page = static_cast<TPage*>(doc.Pages.Get(i));
    if (page && page != current->Page) search(page, search);
  }
  return found;
}

// The preceding row's cells from the table's part on an earlier page: its plain cell boxes
// whose bottom is that of its last plain cell box.
TTableBox* CollectPreviousRowCells(TTableBox* table, std::vector<TCellBox*>& out) {
  out.clear();
  TDoc& doc = *table->Document;
  if (table->AreaKind == akHeaderFooter) return nullptr;
  if (!IsPlaced(*doc.Par(table->FirstPar))) return nullptr;
  TTableBox* previous = FindPreviousTablePart(table);
  if (!previous) return nullptr;
  int32_t bottom = 0;
  bool any = false;
  for (int32_t i = 0; i < previous->ChildCount(); ++i)
    if (previous->Child(i)->IsPlainCell()) {
      bottom = previous->Child(i)->Rect.Bottom;
      any = true;
    }
  if (!any) return nullptr;
  // Only the boxes that stand for the earlier piece's last row: rows of no height share a bottom.
  for (TCellBox* cell : LastRowCells(previous))
    if (cell->Rect.Bottom == bottom) out.push_back(cell);
  return previous;
}

// One bottom for the boxes: the largest; then their content is aligned.
int32_t SetCommonBottom(std::vector<TCellBox*>& boxes) {
  int32_t bottom = 0;
  for (const TCellBox* b : boxes) bottom = std::max(bottom, b->Rect.Bottom);
  for (TCellBox* b : boxes) {
    b->Rect.Bottom = bottom;
    AlignCellContent(b);
  }
  return bottom;
}

// The last row's cells get one bottom when they belong to this table box.
void EqualizeRowCells(TTableBox* table, std::vector<TCellBox*>& cells, int32_t rowPart) {
  if (cells.empty() || cells.front()->Parent != table) return;
  std::vector<TCellBox*> own;
  for (TCellBox* c : cells)
    if (c->Parent == table) own.push_back(c);
  const int32_t bottom = SetCommonBottom(own);
  if (table->Is(bfTableStart) && table->HeaderRows > 0 && rowPart == table->HeaderRows)
    table->HeaderHeight = bottom;
}

// Lays a range into a cell box with flag 5 on, so that the box grows as needed.
void LayoutGrowing(TBox* box, TDocRange range) {
  TFlagScope flags(*box->Document);
  flags.On(dfRowGrows);
  LayoutRangeIntoBox(box, range);
}

struct TRowState {
  TTableBox* Table;
  TTableRow* Row;
  TDocRange RowRange;
  int32_t Top;  // the row's top in the table box
};

// A continuation part for the cell holding the paragraph: nothing when the paragraph is
// already placed.
void NewCellBox(const TRowState& row, int32_t par, int32_t cellIndex) {
  TDoc& doc = *row.Table->Document;
  if (IsPlaced(*doc.Par(par))) return;
  auto* box = static_cast<TCellBox*>(GetBox(row.Table, bkCell));
  box->Flags = bfCell | bfArea | bfMergeContinuation;
  box->AreaKind = row.Table->AreaKind;
  box->MaxHeight = 0;
  box->CellIndex = cellIndex;
  GetCellRange(doc, par, box->CellRange);
  box->Row = row.Row;
  box->RowRange = row.RowRange;
  box->PartRow = row.Row->RowIndex;
  box->Cell = cellIndex < CellCountOf(*row.Row) ? &CellAt(*row.Row, cellIndex) : nullptr;
  const int32_t left = row.Table->Margins.Left + row.Row->CellLeft(cellIndex);
  const int32_t right = box->Cell ? row.Table->Margins.Left + box->Cell->RightEdge : left;
  box->Rect = {left, row.Top, std::max(left, right), row.Top};
  row.Table->AddChild(box);
  LayoutGrowing(box, box->CellRange);
}

// Margins of a cell box new in its row.
void SetCellMargins(TCellBox* box) {
  const TTableRow& row = *box->Row;
  const TTableCell* cell = box->Cell;
  const auto pick = [](int32_t own, int32_t rowValue) {
    const int32_t v = own != kMixed ? own : rowValue;
    return v == kMixed ? 0 : v;
  };
  TRect m{pick(cell ? cell->PaddingLeft : kMixed, row.PaddingLeft),
          pick(cell ? cell->PaddingTop : kMixed, row.PaddingTop),
          pick(cell ? cell->PaddingRight : kMixed, row.PaddingRight),
          pick(cell ? cell->PaddingBottom : kMixed, row.PaddingBottom)};
  if (cell) {
    m.Top += cell->Borders[bsTop].ResolvedWidth / 2;
    m.Bottom += cell->Borders[bsBottom].ResolvedWidth / 2;
    m.Left = std::max(m.Left, cell->Borders[bsLeft].OwnWidth / 2);
    m.Right = std::max(m.Right, cell->Borders[bsRight].OwnWidth / 2);
  }
  box->Margins = m;
}

// Where the cell's text goes on in this part: after the preceding part's last line, or when
// that part is empty, after the cell's last placed line.
TDocRange ContinuedCellRange(TDoc& doc, const TCellBox* box, const TCellBox* part) {
  TDocRange range = box->CellRange;
  if (!part) return range;
  const TLine* last = part->LastLine(0);
  for (int32_t q = range.End.Par; !last && q >= range.Start.Par && q < doc.ParCount(); --q) {
    const TPar& par = *doc.Par(q);
    for (int32_t i = par.LineCount() - 1; i >= 0 && !last; --i)
      if (LineOf(par, i)->Box) last = LineOf(par, i);
  }
  if (!last || !last->Par) return range;
  const int32_t p = last->Par->Index;
  const int32_t end = last->FirstPos + last->Count;
  if (end >= last->Par->Length())
    range.Start = DocPosAt(p + 1, 0);
  else
    range.Start = DocPosAt(p, end);
  if (CompareDocPos(range.Start, range.End) > 0) range.Start = range.End;
  return range;
}

// The preceding part of the cell: the box among the preceding cells with the same range.
TCellBox* PrecedingPart(const std::vector<TCellBox*>& preceding, const TCellBox* box) {
  for (TCellBox* p : preceding)
    if (p->Parent != box->Parent && p->CellRange.Start.Par == box->CellRange.Start.Par) return p;
  return nullptr;
}

// The row-end box's rectangle and width once its paragraph is laid out.
void FinishRowEndBox(TCellBox* rowEnd, int32_t maxHeight) {
  TDoc& doc = *rowEnd->Document;
  rowEnd->MaxHeight = maxHeight;
  LayoutGrowing(rowEnd, rowEnd->CellRange);
  const TLine* line = rowEnd->FirstLine(0);
  int32_t units = 0;
  if (line && line->Positions && line->Count >= 0) units = line->Positions[line->Count] - line->Positions[0];
  const int32_t width = LayoutUnitsToTwips(doc, MulDiv(units, 11, 10));
  rowEnd->Rect.Right = rowEnd->Rect.Left + width + rowEnd->Margins.Left + rowEnd->Margins.Right;
  if (TBox* first = rowEnd->ChildCount() ? rowEnd->Child(0) : nullptr) first->Rect.Right = first->Rect.Left + width;
}

}  // namespace

bool TableRowsNamed(TDoc& doc, int32_t par) {
  TTableRows rows;
  CollectRows(doc, par, rows);
  return RowHolding(rows, par) >= 0;
}

TTableBox* TableBoxBeingBuilt() {
  return gTableBeingBuilt;
}

// ---- Borders ----

void ResolveTableBorders(TDoc& doc, const std::vector<TTableRow*>& rows, int32_t layoutWidth) {
  (void)doc;
  bool changed = false;
  for (size_t i = 0; i < rows.size(); ++i) {
    TTableRow& row = *rows[i];
    const uint32_t previous = i > 0 ? rows[i - 1]->Handle() : 0;
    const uint32_t next = i + 1 < rows.size() ? rows[i + 1]->Handle() : 0;
    if (row.PreviousRow != previous || row.NextRow != next) {
      row.PreviousRow = previous;
      row.NextRow = next;
      changed = true;
    }
    if (row.LayoutWidth != layoutWidth || row.Changed) changed = true;
  }
  if (!changed) return;
  FillRowCellBorders(rows, layoutWidth, false);

  // Vertical edges: each position's width is the largest met there.
  std::vector<std::pair<int32_t, int32_t>> edges;  // position, width
  const auto note = [&](int32_t position, int32_t width) {
    for (auto& e : edges)
      if (CoordsWithinTolerance(e.first, position)) {
        e.second = std::max(e.second, width);
        return;
      }
    edges.emplace_back(position, width);
  };
  const auto widthAt = [&](int32_t position) {
    for (const auto& e : edges)
      if (CoordsWithinTolerance(e.first, position)) return e.second;
    return 0;
  };
  for (TTableRow* row : rows)
    for (int32_t c = 0; c < CellCountOf(*row); ++c) {
      TTableCell& cell = CellAt(*row, c);
      for (TTableBorder& b : cell.Borders) b.OwnWidth = OwnBorderWidth(b);
      if (cell.IsContinuation()) continue;
      note(row->CellLeft(c), cell.Borders[bsLeft].OwnWidth);
      note(cell.RightEdge, cell.Borders[bsRight].OwnWidth);
    }
  for (TTableRow* row : rows)
    for (int32_t c = 0; c < CellCountOf(*row); ++c) {
      TTableCell& cell = CellAt(*row, c);
      cell.Borders[bsLeft].ResolvedWidth = widthAt(row->CellLeft(c));
      cell.Borders[bsRight].ResolvedWidth = widthAt(cell.RightEdge);
    }

  // Horizontal edges: continuation cells show no top or bottom of their own; the last one of
  // a group shows its first cell's bottom.
  for (size_t r = 0; r < rows.size(); ++r)
    for (int32_t c = 0; c < CellCountOf(*rows[r]); ++c) {
      TTableCell& cell = CellAt(*rows[r], c);
      if (!cell.IsGroupFirst()) continue;
      for (size_t below = r + 1; below < rows.size(); ++below) {
        TTableRow& next = *rows[below];
        int32_t j = -1;
        for (int32_t k = 0; k < CellCountOf(next) && j < 0; ++k)
          if (CoordsWithinTolerance(CellAt(next, k).RightEdge, cell.RightEdge)) j = k;
        if (j < 0 || !CellAt(next, j).IsContinuation()) break;
        TTableCell& continuation = CellAt(next, j);
        continuation.Borders[bsTop].OwnWidth = 0;
        const bool last = [&] {
          if (below + 1 >= rows.size()) return true;
          TTableRow& after = *rows[below + 1];
          for (int32_t k = 0; k < CellCountOf(after); ++k)
            if (CoordsWithinTolerance(CellAt(after, k).RightEdge, cell.RightEdge))
              return !CellAt(after, k).IsContinuation();
          return true;
        }();
        continuation.Borders[bsBottom].OwnWidth = last ? cell.Borders[bsBottom].OwnWidth : 0;
      }
    }
  for (size_t r = 0; r <= rows.size(); ++r) {
    int32_t width = 0;
    if (r > 0)
      for (int32_t c = 0; c < CellCountOf(*rows[r - 1]); ++c)
        width = std::max(width, CellAt(*rows[r - 1], c).Borders[bsBottom].OwnWidth);
    if (r < rows.size())
      for (int32_t c = 0; c < CellCountOf(*rows[r]); ++c)
        width = std::max(width, CellAt(*rows[r], c).Borders[bsTop].OwnWidth);
    if (r > 0)
      for (int32_t c = 0; c < CellCountOf(*rows[r - 1]); ++c)
        CellAt(*rows[r - 1], c).Borders[bsBottom].ResolvedWidth = width;
    if (r < rows.size())
      for (int32_t c = 0; c < CellCountOf(*rows[r]); ++c)
        CellAt(*rows[r], c).Borders[bsTop].ResolvedWidth = width;
  }
}

// ---- Completeness ----

int32_t MaxMergeCounter(const std::vector<TCellBox*>& cells, int32_t floor) {
  int32_t m = floor;
  for (const TCellBox* c : cells) m = std::max(m, CounterOf(c));
  return m;
}

bool CellsComplete(const std::vector<TCellBox*>& cells, bool onlyEndingMerges, int32_t floor) {
  const int32_t m = MaxMergeCounter(cells, floor);
  std::vector<TCellBox*> checked;
  for (TCellBox* c : cells) {
    if (IsMerged(c) && !(onlyEndingMerges && c->MergeEnd <= m)) continue;
    if (!HoldsCellEnd(*c->Document, c)) return false;
    checked.push_back(c);
  }
  for (TCellBox* c : checked) c->Flags |= bfCellComplete;
  return true;
}

// ---- Horizontal placement ----

void PlaceTableHorizontally(TTableBox* table) {
  TDoc& doc = *table->Document;
  TTableRows rows;
  CollectRows(doc, table->FirstPar, rows);
  const bool draft = InDraftView(doc);
  if (!rows.Rows.empty() && (rows.Rows.front()->RowAlignment != 0 || draft)) {
    int32_t min = INT32_MAX, max = INT32_MIN;
    for (const TTableRow* row : rows.Rows) {
      min = std::min(min, row->LeftEdge);
      const int32_t n = CellCountOf(*row);
      if (n > 0) max = std::max(max, row->Cells[static_cast<size_t>(n - 1)].RightEdge);
    }
    if (max == INT32_MIN) max = min;
    int32_t width;
    if (doc.ViewMode == vmDraft) {
      TPageSetup setup;
      doc.GetCaretPageSetup(setup);
      width = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
    } else if (doc.ViewMode == vmDraftWrapped) {
      width = WindowTextWidth(doc);
    } else {
      width = table->Width() - table->Margins.Left - table->Margins.Right;
    }
    int64_t shift;
    switch (rows.Rows.front()->RowAlignment) {
      case 1: shift = (int64_t{width} + min - max) / 2 - min; break;
      case 2: shift = int64_t{width} - max; break;
      default: shift = std::max<int64_t>(0, -int64_t{min}); break;
    }
    const auto dx = static_cast<int32_t>(std::clamp<int64_t>(shift, -kNoCellBound, kNoCellBound));
    int32_t leftmost = INT32_MAX;
    for (int32_t i = 0; i < table->ChildCount(); ++i) {
      TBox* child = table->Child(i);
      if (child->Is(bfMergeContinuation)) continue;
      child->Rect.Left += dx;
      child->Rect.Right += dx;
      leftmost = std::min(leftmost, child->Rect.Left);
    }
    if (draft && leftmost != INT32_MAX && leftmost < table->Margins.Left) {
      const int32_t more = table->Margins.Left - leftmost;
      for (int32_t i = 0; i < table->ChildCount(); ++i) {
        TBox* child = table->Child(i);
        child->Rect.Left += more;
        child->Rect.Right += more;
      }
    }
  }
  bool any = false;
  TRect bounds{};
  for (int32_t i = 0; i < table->ChildCount(); ++i) {
    const TBox* child = table->Child(i);
    if (!child->IsPlainCell()) continue;
    if (!any) {
      bounds = child->Rect;
      any = true;
    } else {
      bounds.Left = std::min(bounds.Left, child->Rect.Left);
      bounds.Top = std::min(bounds.Top, child->Rect.Top);
      bounds.Right = std::max(bounds.Right, child->Rect.Right);
      bounds.Bottom = std::max(bounds.Bottom, child->Rect.Bottom);
    }
  }
  table->Bounds = bounds;
}

// ---- Answers from the boxes ----

bool PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop) {
  if (par < 0 || par >= doc.ParCount()) return false;
  const TPar& p = *doc.Par(par);
  if (!IsPlaced(p)) return false;
  const TLine* line = LineOf(p, 0);
  TCellBox* cell = line && line->Box ? line->Box->EnclosingCell() : nullptr;
  if (!cell) return false;
  continuation = cell->Is(bfMergeContinuation);
  mergeTop = continuation ? p.LayoutValues[lvMergeTop] : par;
  return true;
}

// ---- The table branch ----

bool LayoutTableIntoBox(TBox* box, TDocRange& range, const TDocPos& entry, TMarkStack& marks,
                        TKeepChain& chain, uint8_t& result) {
  TDoc& doc = *box->Document;
  const bool draft = InDraftView(doc);
  marks.Push(mkTable, result);
  TTableRows rows;
  CollectRows(doc, range.Start.Par, rows);
  const bool atTop = box->IsAtTop();

  auto* table = static_cast<TTableBox*>(GetBox(box, bkTable));
  table->Flags = bfTable;
  table->FirstPar = rows.Table.Start.Par;
  table->AreaKind = box->AreaKind;
  int32_t top = box->Margins.Top;
  for (int32_t i = 0; i < box->ChildCount(); ++i) top += box->Child(i)->Height();
  table->Rect = {0, top, box->Width(), top};
  table->Margins.Left = box->Margins.Left;
  table->Margins.Right = box->Margins.Right;
  box->AddChild(table);
  TBuildingTable building(table);

  const int32_t rowCount = static_cast<int32_t>(rows.Rows.size());
  std::vector<TCellBox*> preceding;
  std::vector<TCellBox*> current;
  TTableBox* earlierPart = nullptr;
  bool rowFailed = false;
  bool complete = false;  // every cell of the last laid row is complete
  int32_t counter = 0;    // row counter of the row being laid
  int32_t part = 0;       // row parts of this table box
  int32_t lastCounter = -1;
  int32_t placed = 0;  // row parts placed in this table box
  bool breakBefore = false;

  for (;; ++part) {
    // The preceding cells and the row to lay.
    if (part > 0) {
      preceding = current;
      if (preceding.empty()) {
        // A row without cells: the next row follows.
        counter = lastCounter + 1;
        while (counter < rowCount &&
               IsPlaced(*doc.Par(rows.Ranges[static_cast<size_t>(counter)].End.Par)))
          ++counter;
      }
    } else {
      earlierPart = CollectPreviousRowCells(table, preceding);
    }
    if (!preceding.empty()) {
      ResolveTableBorders(doc, rows.Rows, rows.Rows.empty() ? 0 : rows.Rows.front()->LayoutWidth);
      // The row the preceding cells stand for.
      const int32_t floor = part > 0 ? lastCounter : (earlierPart ? LastRowCounter(earlierPart) : -1);
      const int32_t m = MaxMergeCounter(preceding, floor);
      if (CellsComplete(preceding, true, floor)) {
        counter = m + 1;
        while (counter < rowCount &&
               IsPlaced(*doc.Par(rows.Ranges[static_cast<size_t>(counter)].End.Par)))
          ++counter;
        std::vector<TCellBox*> ending;
        for (TCellBox* c : preceding)
          if (!IsMerged(c) || c->MergeEnd <= m) ending.push_back(c);
        if (part > 0) {
          const int32_t bottom = SetCommonBottom(ending);
          if (table->Is(bfTableStart) && table->HeaderRows > 0 && part == table->HeaderRows)
            table->HeaderHeight = bottom;
        }
        if (counter >= rowCount) {
          complete = true;
          break;
        }
        range.Start = DocPosAt(rows.Ranges[static_cast<size_t>(counter)].Start.Par, 0);
        StartKeepChain(box, range, chain, marks, result);
      } else {
        // An incomplete cell: its row goes on here.
        counter = std::clamp(m, 0, std::max(0, rowCount - 1));
      }
    } else if (part == 0) {
      table->Flags |= bfTableStart;
      // A range that starts inside the table goes on at the row holding its start.
      counter = std::max(0, RowHolding(rows, range.Start.Par));
      if (counter == 0) {
        range.Start = DocPosAt(rows.Table.Start.Par, 0);
        StartKeepChain(box, range, chain, marks, result);
      }
      const int32_t width = draft ? SectionTextWidth(doc, rows.Table.Start.Par)
                                  : table->Width() - table->Margins.Left - table->Margins.Right;
      ResolveTableBorders(doc, rows.Rows, width);
      if (!draft && counter == 0) {
        for (int32_t r = 0; r < rowCount && rows.Rows[static_cast<size_t>(r)]->HeaderRow; ++r) {
          table->HeaderRows = r + 1;
          table->LastHeaderPar = rows.Ranges[static_cast<size_t>(r)].End.Par;
        }
      }
    }
    if (counter >= rowCount) break;

    TTableRow& row = *rows.Rows[static_cast<size_t>(counter)];
    const TDocRange rowRange = rows.Ranges[static_cast<size_t>(counter)];
    row.RowIndex = counter;
    row.ParRange = rowRange;
    marks.Push(mkTableRow, result);

    // The row's top.
    int32_t rowTop;
    if (part > 0) {
      rowTop = -1;
      for (const TCellBox* c : preceding)
        if (!IsMerged(c) || c->MergeEnd < counter) {
          rowTop = c->Rect.Bottom;
          break;
        }
      if (rowTop < 0)
        for (const TCellBox* c : preceding) rowTop = std::max(rowTop, c->Rect.Bottom);
      // After a row without cells: below everything placed so far.
      if (preceding.empty())
        for (int32_t i = 0; i < table->ChildCount(); ++i)
          if (table->Child(i)->IsPlainCell()) rowTop = std::max(rowTop, table->Child(i)->Rect.Bottom);
    } else if (earlierPart && earlierPart->HeaderRows > 0) {
      table->HeaderRows = earlierPart->HeaderRows;
      table->HeaderHeight = earlierPart->HeaderHeight;
      table->LastHeaderPar = earlierPart->LastHeaderPar;
      rowTop = earlierPart->HeaderHeight;
    } else {
      rowTop = -1;  // half the top border of each cell
    }

    // The cells. Continuation parts stand at the row's top, never above its cells (a cell
    // box with a sibling above it would not count as at the top of its column).
    const int32_t firstTop =
        rowTop >= 0 ? rowTop : (CellCountOf(row) > 0 ? CellAt(row, 0).Borders[bsTop].ResolvedWidth / 2 : 0);
    TRowState state{table, &row, rowRange, firstTop};
    current.clear();
    std::vector<TCellBox*> fresh;  // new in this row: margins and text
    int32_t p = rowRange.Start.Par;
    const int32_t cells = CellCountOf(row);
    for (int32_t c = 0; c < cells && p < rowRange.End.Par; ++c) {
      TDocRange cellRange;
      GetCellRange(doc, p, cellRange);
      const TTableCell& cell = CellAt(row, c);
      TCellBox* mergeBox = nullptr;
      if (cell.IsContinuation()) {
        for (TCellBox* b : preceding)
          if (IsMerged(b) && CoordsWithinTolerance(b->Cell->RightEdge, cell.RightEdge)) {
            mergeBox = b;
            break;
          }
        if (mergeBox)
          for (int32_t q = cellRange.Start.Par; q <= cellRange.End.Par; ++q)
            doc.Par(q)->LayoutValues[lvMergeTop] = mergeBox->CellRange.Start.Par;
      }
      if (mergeBox && mergeBox->Parent == table) {
        NewCellBox(state, cellRange.Start.Par, c);
        current.push_back(mergeBox);
        p = cellRange.End.Par + 1;
        continue;
      }
      auto* cellBox = static_cast<TCellBox*>(GetBox(table, bkCell));
      cellBox->Flags = bfCell | bfArea;
      if (part == 0) cellBox->Flags |= bfFirstRow;
      cellBox->AreaKind = table->AreaKind;
      cellBox->PartRow = counter;
      if (mergeBox) {
        cellBox->CellIndex = mergeBox->CellIndex;
        cellBox->CellRange = mergeBox->CellRange;
        cellBox->Cell = mergeBox->Cell;
        cellBox->MergeEnd = mergeBox->MergeEnd;
        cellBox->Row = mergeBox->Row;
        cellBox->RowRange = mergeBox->RowRange;
      } else {
        cellBox->CellIndex = c;
        cellBox->CellRange = cellRange;
        cellBox->Cell = &CellAt(row, c);
        cellBox->Row = &row;
        cellBox->RowRange = rowRange;
        if (cell.MergeMember) {
          cellBox->MergeEnd = counter;
          if (cell.MergeFirst)
            for (int32_t r = counter + 1; r < rowCount; ++r) {
              TTableRow& below = *rows.Rows[static_cast<size_t>(r)];
              bool continues = false;
              for (int32_t k = 0; k < CellCountOf(below); ++k)
                if (CoordsWithinTolerance(CellAt(below, k).RightEdge, cell.RightEdge))
                  continues = CellAt(below, k).IsContinuation();
              if (!continues) break;
              ++cellBox->MergeEnd;
            }
        }
      }
      const int32_t left = table->Margins.Left + row.CellLeft(c);
      const int32_t right = table->Margins.Left + cell.RightEdge;
      const int32_t cellTop = rowTop >= 0 ? rowTop : cell.Borders[bsTop].ResolvedWidth / 2;
      cellBox->Rect = {left, cellTop, std::max(left, right), cellTop};
      table->AddChild(cellBox);
      current.push_back(cellBox);
      fresh.push_back(cellBox);
      if (mergeBox) NewCellBox(state, cellRange.Start.Par, c);
      p = cellRange.End.Par + 1;
    }

    // The row-end box.
    TCellBox* rowEnd = nullptr;
    const int32_t endPar = rowRange.End.Par;
    if (!IsPlaced(*doc.Par(endPar))) {
      rowEnd = static_cast<TCellBox*>(GetBox(table, bkCell));
      rowEnd->Flags = bfCell | bfArea | bfRowEnd;
      rowEnd->AreaKind = table->AreaKind;
      rowEnd->CellIndex = -1;
      MakeDocRange(endPar, 0, endPar, doc.ParLength(endPar), rowEnd->CellRange);
      rowEnd->Row = &row;
      rowEnd->RowRange = rowRange;
      rowEnd->PartRow = counter;
      const TBox* lastCell = current.empty() ? nullptr : current.back();
      const int32_t left = lastCell ? lastCell->Rect.Right : table->Margins.Left + row.LeftEdge;
      const TTableCell* lastRecord = cells > 0 ? &CellAt(row, cells - 1) : nullptr;
      rowEnd->Margins.Left = (lastRecord ? lastRecord->Borders[bsRight].ResolvedWidth / 2 : 0) + 20;
      int32_t endTop = -1;
      for (const TCellBox* c : current)
        if (!IsMerged(c) || CounterOf(c) == counter) {
          endTop = c->Rect.Top;
          break;
        }
      if (endTop < 0)
        for (const TCellBox* c : current) endTop = std::max(endTop, c->Rect.Top);
      endTop = std::max(0, endTop);
      rowEnd->Rect = {left, endTop, left, endTop};
      table->AddChild(rowEnd);
    }

    for (TCellBox* c : fresh) SetCellMargins(c);

    // The cells' text.
    bool fits = true;
    for (TCellBox* c : fresh) {
      if (c->ChildCount() > 0) continue;
      TCellBox* earlier = PrecedingPart(preceding, c);
      TDocRange text = c->CellRange;
      if (!earlier)
        c->Flags |= bfCellFirstPart;
      else
        text = ContinuedCellRange(doc, c, earlier);
      if (RangeDone(text)) continue;
      const TDocPos start = text.Start;
      const uint8_t r = LayoutRangeIntoBox(c, text);
      // A page break before the cell's first paragraph ends the call before anything moves.
      if ((r & lrNothingPlaced) || ((r & lrPageEnd) && SameDocPos(text.Start, start))) {
        fits = false;
        breakBefore = breakBefore || (r & lrPageEnd) != 0;  // a page break before in the cell
      }
    }
    if (fits && (row.KeepTogether || draft) && !(part == 0 && atTop) &&
        !CellsComplete(current, false, counter)) {
      bool merged = false;
      for (const TCellBox* c : current) merged = merged || IsMerged(c);
      if (!merged) fits = false;
    }
    if (!fits) {
      uint8_t flags = 0;
      marks.RollBack(mkTableRow, flags);
      rowFailed = true;
      range.Start = DocPosAt(rowRange.Start.Par, 0);
      current = preceding;
      break;
    }
    if (rowEnd) {
      int32_t height = 0;
      for (const TCellBox* c : current)
        if (!IsMerged(c) || CounterOf(c) == counter) {
          height = c->Height();
          break;
        }
      FinishRowEndBox(rowEnd, height);
    }
    lastCounter = counter;
    ++placed;
    marks.Release(mkTableRow);
    if (chain.Open && chain.LastPar < rowRange.Start.Par) {
      marks.Release(mkKeepChain);
      chain.Open = false;
    }
    complete = CellsComplete(current, true, counter);
    if (!complete) {
      range.Start = DocPosAt(rowRange.Start.Par, 0);
      break;
    }
    if (counter + 1 >= rowCount) break;
    range.Start = DocPosAt(rows.Ranges[static_cast<size_t>(counter + 1)].Start.Par, 0);
  }

  EqualizeRowCells(table, current, placed);
  if (breakBefore) result |= lrPageEnd;

  if (table->IsEmpty()) {
    uint8_t flags = 0;
    marks.RollBack(mkTable, flags);
    if (!(result & lrNotFinished)) result |= lrNothingPlaced;
    if (chain.Open) {
      if (chain.AtTop) {
        marks.Release(mkKeepChain);
      } else if (marks.RollBack(mkKeepChain, flags)) {
        range.Start = chain.Start;
        result = flags;
        if (SameDocPos(range.Start, entry))
          result = static_cast<uint8_t>((result & ~(lrNotFinished | lrFinished)) | lrNothingPlaced);
      }
      chain.Open = false;
    }
    return false;
  }

  const bool finished = !rowFailed && complete && lastCounter + 1 >= rowCount;
  if (finished) {
    table->Flags |= bfTableEnd;
    range.Start = DocPosAt(rows.Table.End.Par + 1, 0);
    if (rows.Table.End.Par + 1 >= doc.ParCount() || CompareDocPos(range.Start, range.End) >= 0) {
      range.Start = range.End;
      result = static_cast<uint8_t>((result | lrFinished) & ~lrNotFinished);
    } else {
      result |= lrNotFinished;
    }
    PlaceTableHorizontally(table);
    if (chain.Open && chain.LastPar <= rows.Table.End.Par) {
      marks.Release(mkKeepChain);
      chain.Open = false;
    }
    marks.Release(mkTable);
    return !RangeDone(range);
  }

  result |= lrNotFinished;
  bool kept = true;  // the table box is still in the tree
  bool rolledBack = false;
  if (chain.Open) {
    uint8_t flags = 0;
    if (!chain.AtTop && marks.RollBack(mkKeepChain, flags)) {
      rolledBack = true;
      // A chain that started before the table took the box away; one that started inside
      // it may leave it empty, and then it goes too.
      kept = box->Children.IndexOf(table) >= 0;
      if (kept && table->IsEmpty()) {
        box->Children.Remove(table);
        PutBox(table);
        kept = false;
      }
      range.Start = chain.Start;
      result = static_cast<uint8_t>(flags | lrNotFinished);
      if (SameDocPos(range.Start, entry))
        result = static_cast<uint8_t>((result & ~(lrNotFinished | lrFinished)) | lrNothingPlaced);
    } else {
      marks.Release(mkKeepChain);
    }
    chain.Open = false;
  }
  if (kept) {
    // The restore put back the bottoms of the rows it kept: they are made one again.
    if (rolledBack) {
      std::vector<TCellBox*> last = LastRowCells(table);
      EqualizeRowCells(table, last, -1);
    }
    PlaceTableHorizontally(table);
  }
  marks.Release(mkTable);
  return false;
}

}  // namespace qv
