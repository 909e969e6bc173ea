/*
 * Finds cells, rows and tables by scanning the paragraph list, using the nesting attribute to tell
 * table paragraphs and the last code of a paragraph to tell where cells and rows end. A row's
 * format hangs on the tag of its row-end mark, so format queries scan forward to that mark and
 * column indexes are counted backward from the paragraph. Whole-table results are kept in two
 * parallel caches on the document, looked up by paragraph index, so ClearTableCache has to follow
 * changes to paragraphs or rows. Merge queries and the functions that cut fragments into rows,
 * cells and columns are built on these scans.
 */
#include "document/structure/Tables.h"

#include <algorithm>

#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "foundation/ServiceSlot.h"

namespace qv {

namespace {

// Lower limit of the backward scans, so that they do not run into a table at the end of the
// preceding story.
int32_t StoryStart(const TDoc& doc, int32_t par) {
  return doc.StoryFirstParagraph(doc.StoryOfParagraph(par));
}

int32_t LastCode(const TPar& par) {
  // An empty paragraph gives -1, which matches no mark code.
  return par.Length() > 0 ? par.Codes.Data()[par.Length() - 1] : -1;
}

// The row of a paragraph that ends with the row-end mark, from its tag.
TTableRow* RowOfRowEnd(const TPar& par) {
  // The caller must have seen a row-end code last, since an empty paragraph has no last position.
  // The tag has to fit in the text and carry the row-end type before its value is taken as a
  // handle.
  const int32_t offset = par.StreamOffset(par.Length() - 1);
  if (offset + kTagSize > par.Text.Count()) return nullptr;
  const uint8_t* tag = par.Text.Data() + offset;
  if (tag[0] != 0 || tag[1] != tcRowEnd) return nullptr;
  // This is the document's own row, not a copy, so writes through the pointer change the document.
  return HandleTo<TTableRow>(TagValue(tag));
}

// The cell whose right edge matches within tolerance; -1 when none.
int32_t CellAtRightEdge(const TTableRow& row, int32_t right) {
  // Cells of a vertical merge are matched by right edge, not by index, because rows can be divided
  // differently. Where tolerance is smaller than the gaps, edge 3000 is cell 0 in a row with edges
  // 3000 and 5000 but cell 1 in a row with edges 1000, 3000 and 5000.
  for (int32_t j = 0; j < row.CellCount; ++j)
    if (CoordsWithinTolerance(row.Cells[static_cast<size_t>(j)].RightEdge, right)) return j;
  return -1;
}

// Layout's view of a placed paragraph's cell, unless flags 112 or 42 forbid it.
bool LaidOutCell(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop) {
  // False means that the layout gave no answer, not that the cell is unmerged; callers then decide
  // from the row format.
  if (doc.Flag(dfNoCellContinuation) || doc.Flag(dfUndoRedoAll)) return false;
  IDocLayout* layout = DocLayout();
  return layout && layout->PlacedCellInfo(doc, par, continuation, mergeTop);
}

const TTableCell* CellOf(const TDoc& doc, int32_t par, int32_t* index = nullptr) {
  const TTableRow* row = GetRowFormat(doc, par);
  const int32_t i = GetCellIndex(doc, par);
  if (index) *index = i;
  // A row-end paragraph has an index equal to the cell count and so yields nullptr, as does a row
  // without format. The pointer refers into the row's cell list and lasts only while that list is
  // unchanged.
  return row && i < row->CellCount ? &row->Cells[static_cast<size_t>(i)] : nullptr;
}

}  // namespace

bool IsTableParagraph(const TDoc& doc, int32_t par) {
  return doc.Par(par)->Format[paTableNesting] > 0;
}

bool EndsWithCellMark(const TDoc& doc, int32_t par) {
  const int32_t c = LastCode(*doc.Par(par));
  return c == pcCellEnd || c == pcRowEnd;
}

bool IsRowEndParagraph(const TDoc& doc, int32_t par) {
  const TPar* p = doc.Par(par);
  return p->Format[paTableNesting] > 0 && p->Length() == 1 && p->Codes.Data()[0] == pcRowEnd;
}

int32_t GetCellIndex(const TDoc& doc, int32_t par) {
  const int32_t first = StoryStart(doc, par);
  int32_t count = 0;
  // Counts the cell ends before the paragraph back to the previous row end; its own mark is not
  // counted. With text at 10, cell ends at 11 and 12 and the row end at 13, paragraph 11 gives 0,
  // 12 gives 1 and 13 gives 2.
  for (int32_t q = par - 1; q >= first && IsTableParagraph(doc, q); --q) {
    const int32_t c = LastCode(*doc.Par(q));
    if (c == pcRowEnd) break;
    if (c == pcCellEnd) ++count;
  }
  return count;
}

void GetCellBounds(const TDoc& doc, int32_t par, int32_t& left, int32_t& right) {
  const TTableRow* row = GetRowFormat(doc, par);
  const int32_t i = GetCellIndex(doc, par);
  if (!row || i >= row->CellCount) {
    left = right = kRowEndBound;
    return;
  }
  left = row->CellLeft(i);
  right = row->Cells[static_cast<size_t>(i)].RightEdge;
}

void GetCellRange(const TDoc& doc, int32_t par, TDocRange& range) {
  const int32_t first = StoryStart(doc, par);
  int32_t start = par;
  // A cell may hold several paragraphs, of which only the last has a mark, so the start moves back
  // until the paragraph before it ends with a cell or row mark. A paragraph outside a table is
  // left as a range of its own.
  if (IsTableParagraph(doc, par))
    while (start > first && IsTableParagraph(doc, start - 1) && !EndsWithCellMark(doc, start - 1))
      --start;
  int32_t end = par;
  const int32_t count = doc.ParCount();
  while (IsTableParagraph(doc, end) && !EndsWithCellMark(doc, end) && end + 1 < count &&
         IsTableParagraph(doc, end + 1))
    ++end;
  MakeDocRange(start, 0, end, doc.Par(end)->Length(), range);
}

void GetNthCellRange(const TDoc& doc, int32_t par, int32_t n, TDocRange& range) {
  GetCellRange(doc, par, range);
  // Row-end paragraphs count as steps too, so n past the last column gives the row end and then
  // cells of the next row. At the end of the document the last range reached is kept.
  for (int32_t k = 0; k < n && range.End.Par + 1 < doc.ParCount(); ++k)
    GetCellRange(doc, range.End.Par + 1, range);
}

TTableRow* GetRowFormat(const TDoc& doc, int32_t par) {
  for (int32_t q = par; q < doc.ParCount() && IsTableParagraph(doc, q); ++q) {
    const TPar& p = *doc.Par(q);
    // The first row-end mark decides even if its tag is damaged; going on would return the format
    // of a different row.
    if (LastCode(p) == pcRowEnd) return RowOfRowEnd(p);
  }
  return nullptr;
}

const char* TableStructureError(const TDoc& doc, int32_t& par) {
  for (int32_t story = 0; story < kStoryCount; ++story) {
    const int32_t first = doc.StoryFirstParagraph(story);
    int32_t last = std::min(doc.StoryLastParagraph(story), doc.ParCount() - 1);
    // A main text whose last paragraph lacks a terminator is checked without that paragraph.
    if (story == stMain && last >= first) {
      const int32_t end = LastCode(*doc.Par(last));
      if (end < 0 || !IsTerminatorCode(static_cast<uint8_t>(end))) --last;
    }
    int32_t cells = 0;        // cells closed since the row began
    bool open = false;        // a cell paragraph without its cell end
    bool inTable = false;
    for (int32_t p = first; p <= last; ++p) {
      par = p;
      const TPar& paragraph = *doc.Par(p);
      const int32_t code = LastCode(paragraph);
      const bool table = IsTableParagraph(doc, p);
      if (code == pcRowEnd && !table) return "a row end outside a table";
      if (code == pcCellEnd && !table) return "a cell end outside a table";
      // Compares with the previous paragraph, so inTable is updated only afterwards. The paragraph
      // reported is the first one after the broken table.
      if (inTable && !table && (open || cells > 0)) return "a table ends inside a row";
      inTable = table;
      if (code == pcRowEnd) {
        if (paragraph.Length() != 1) return "a row end that does not stand alone in its paragraph";
        const TTableRow* row = RowOfRowEnd(paragraph);
        if (!row) return "a row end without its row format";
        if (open) return "a row end that leaves a cell open";
        if (cells == 0) return "a row end without cells";
        // Merged continuation cells have cell ends of their own in the text, so the marks must
        // match the format's cell count one for one.
        if (cells != row->CellCount) return "a row whose cells differ in number from its format";
        cells = 0;
      } else if (code == pcCellEnd) {
        ++cells;
        open = false;
      } else if (table) {
        open = true;
      }
    }
    // The loop may not have run, so par is set here for a fault found at the story's end.
    par = last;
    if (open || cells > 0) return "a story that ends inside a table";
  }
  par = -1;
  return nullptr;
}

void GetRowRange(const TDoc& doc, int32_t par, TDocRange& range) {
  const int32_t first = StoryStart(doc, par);
  int32_t start = par;
  // Same scan as for a cell, but cell ends are passed over and only row ends stop it. The range
  // includes the row-end paragraph: for cells at 10-11 and 12 and the row end at 13, each of these
  // paragraphs gives 10 to 13.
  if (IsTableParagraph(doc, par))
    while (start > first && IsTableParagraph(doc, start - 1) &&
           LastCode(*doc.Par(start - 1)) != pcRowEnd)
      --start;
  int32_t end = par;
  while (IsTableParagraph(doc, end) && LastCode(*doc.Par(end)) != pcRowEnd &&
         end + 1 < doc.ParCount() && IsTableParagraph(doc, end + 1))
    ++end;
  MakeDocRange(start, 0, end, doc.Par(end)->Length(), range);
}

std::vector<TRowInfo> TableRowInfos(TDoc& doc, int32_t par) {
  std::vector<TRowInfo> rows;
  if (par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return rows;
  TDocRange table{};
  GetTableRange(doc, par, table);
  TRowInfo current;
  current.FirstPar = table.Start.Par;
  int32_t cellStart = table.Start.Par;
  for (int32_t p = table.Start.Par; p <= table.End.Par && p < doc.ParCount(); ++p) {
    // Has to be tested before the cell mark, since EndsWithCellMark also accepts a row end and
    // would list the row-end paragraph as a cell.
    if (IsRowEndParagraph(doc, p)) {
      current.Row = GetRowFormat(doc, p);
      current.EndPar = p;
      // A row end without a format drops its row from the list, and the next row still starts
      // cleanly after it.
      if (current.Row) rows.push_back(current);
      current = TRowInfo();
      current.FirstPar = cellStart = p + 1;
    } else if (EndsWithCellMark(doc, p)) {
      current.Cells.push_back(TDocRange{DocPosAt(cellStart, 0), DocPosAt(p, doc.ParLength(p))});
      cellStart = p + 1;
    }
  }
  return rows;
}

void GetTableRange(TDoc& doc, int32_t par, TDocRange& range) {
  std::vector<TTableRow*> rows;
  GetTableRows(doc, par, rows, range);
}

void GetTableRows(TDoc& doc, int32_t par, std::vector<TTableRow*>& rows, TDocRange& range) {
  rows.clear();
  // A hit depends only on the paragraph index lying in a cached range, so an entry left over after
  // paragraphs have moved would answer for the wrong text.
  for (size_t i = doc.TableRangeCache.size(); i-- > 0;) {
    const TDocRange& r = doc.TableRangeCache[i];
    if (r.Start.Par <= par && par <= r.End.Par) {
      range = r;
      rows = doc.TableRowsCache[i];
      return;
    }
  }
  // Outside a table the range is the paragraph itself and the rows stay empty; this answer is not
  // cached.
  if (!IsTableParagraph(doc, par)) {
    MakeDocRange(par, 0, par, doc.Par(par)->Length(), range);
    return;
  }
  const int32_t story = doc.StoryOfParagraph(par);
  int32_t first = par;
  // Stories follow one another in the paragraph list, so two tables can touch there; the story
  // test keeps them apart.
  while (first > 0 && IsTableParagraph(doc, first - 1) && doc.StoryOfParagraph(first - 1) == story)
    --first;
  int32_t last = par;
  while (last + 1 < doc.ParCount() && IsTableParagraph(doc, last + 1) &&
         doc.StoryOfParagraph(last + 1) == story)
    ++last;
  MakeDocRange(first, 0, last, doc.Par(last)->Length(), range);
  for (int32_t q = first; q <= last; ++q) {
    const TPar& p = *doc.Par(q);
    if (LastCode(p) == pcRowEnd)
      if (TTableRow* row = RowOfRowEnd(p)) rows.push_back(row);
  }
  // The two lists share their indexes, so they must grow and be cleared together.
  doc.TableRangeCache.push_back(range);
  doc.TableRowsCache.push_back(rows);
}

void GetTableRowsAtCaret(TDoc& doc, std::vector<TTableRow*>& rows, TDocRange& range) {
  const int32_t par = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  GetTableRows(doc, par, rows, range);
}

void ClearTableCache(TDoc& doc) {
  doc.TableRangeCache.clear();
  doc.TableRowsCache.clear();
}

std::vector<int32_t> GetTableColumnGrid(TDoc& doc, int32_t par, const std::vector<TTableRow*>* rows,
                                        bool merge) {
  // Holds the rows when the caller gives none; it is declared at this level because the pointer
  // refers to it until the function ends.
  std::vector<TTableRow*> own;
  if (!rows) {
    TDocRange range;
    GetTableRows(doc, par, own, range);
    rows = &own;
  }
  std::vector<std::pair<int32_t, int32_t>> grid;  // value, uses
  auto count = [&grid](int32_t v) {
    for (auto& e : grid)
      if (e.first == v) {
        ++e.second;
        return;
      }
    grid.emplace_back(v, 1);
  };
  for (const TTableRow* row : *rows) {
    count(row->LeftEdge);
    for (int32_t j = 0; j < row->CellCount; ++j)
      count(row->Cells[static_cast<size_t>(j)].RightEdge);
  }
  // The merge below compares only neighbours, which needs ascending order.
  std::stable_sort(grid.begin(), grid.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  if (merge) {
    for (int32_t i = static_cast<int32_t>(grid.size()) - 1; i > 0;) {
      const auto later = static_cast<size_t>(i);
      const auto earlier = later - 1;
      if (CoordsWithinTolerance(grid[later].first, grid[earlier].first)) {
        // Of two near positions the less used one goes, and on a tie the later. With 1 use for the
        // earlier and 3 for the later, the earlier is erased.
        grid.erase(grid.begin() + static_cast<std::ptrdiff_t>(
                                      grid[later].second > grid[earlier].second ? earlier : later));
        i -= 2;
      } else {
        --i;
      }
    }
  }
  std::vector<int32_t> values;
  values.reserve(grid.size());
  for (const auto& e : grid) values.push_back(e.first);
  return values;
}

bool IsMergedContinuationCell(TDoc& doc, int32_t par) {
  if (!IsTableParagraph(doc, par)) return false;
  bool continuation = false;
  int32_t top = par;
  // The layout's answer takes precedence over the row format whenever it has one.
  if (LaidOutCell(doc, par, continuation, top)) return continuation;
  const TTableCell* cell = CellOf(doc, par);
  return cell && cell->IsContinuation();
}

int32_t GetMergeTopParagraph(TDoc& doc, int32_t par) {
  if (!IsMergedContinuationCell(doc, par)) return par;
  bool continuation = false;
  int32_t top = par;
  if (LaidOutCell(doc, par, continuation, top)) return top;
  int32_t left = 0, right = 0;
  GetCellBounds(doc, par, left, right);
  TDocRange table, row;
  GetTableRange(doc, par, table);
  GetRowRange(doc, par, row);
  // Climbs row by row, following the cell with the same right edge; q is the row-end paragraph of
  // the row above. The climb ends at the group's first cell, or at a row with no merged cell at
  // that edge.
  for (int32_t q = row.Start.Par - 1; q >= table.Start.Par; q = row.Start.Par - 1) {
    GetRowRange(doc, q, row);
    const TTableRow* format = GetRowFormat(doc, q);
    const int32_t j = format ? CellAtRightEdge(*format, right) : -1;
    if (j < 0 || !format->Cells[static_cast<size_t>(j)].MergeMember) break;
    if (format->Cells[static_cast<size_t>(j)].MergeFirst) {
      TDocRange cell;
      GetNthCellRange(doc, row.Start.Par, j, cell);
      return cell.Start.Par;
    }
  }
  // No first cell was found above, so the start of the table is the answer.
  return table.Start.Par;
}

std::vector<int32_t> GetMergeContinuationCells(TDoc& doc, int32_t par) {
  std::vector<int32_t> cells;
  const TTableCell* cell = CellOf(doc, par);
  if (!cell || !cell->IsGroupFirst()) return cells;
  TDocRange row;
  GetRowRange(doc, par, row);
  // Each step lands on the first paragraph of the next row, and the first row without a
  // continuation cell at this edge ends the group. The index is stored per row because it can
  // differ: edge 3000 may be cell 1 in one row and cell 0 in the next. Callers must walk the rows
  // in step with the list.
  for (int32_t q = row.End.Par + 1; q < doc.ParCount() && IsTableParagraph(doc, q);
       q = row.End.Par + 1) {
    GetRowRange(doc, q, row);
    const TTableRow* format = GetRowFormat(doc, q);
    const int32_t j = format ? CellAtRightEdge(*format, cell->RightEdge) : -1;
    if (j < 0 || !format->Cells[static_cast<size_t>(j)].IsContinuation()) break;
    cells.push_back(j);
  }
  return cells;
}

bool MoveCaretPastRowEnd(TDoc& doc) {
  if (!IsRowEndParagraph(doc, doc.Caret.Par)) return false;
  // The body runs before the test because the caret is known to stand in a row end. Each pass
  // moves one paragraph on, and the last paragraph of the document stops it even if that is a row
  // end.
  do {
    if (doc.Caret.Par + 1 >= doc.ParCount()) break;
    MakeDocPos(doc.Caret.Par + 1, 0, doc.Caret);
    if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
    UpdateCurrentFormats(doc);
  } while (IsMergedContinuationCell(doc, doc.Caret.Par) || IsRowEndParagraph(doc, doc.Caret.Par));
  return false;
}

void AssignTableRowIndexes(TDoc& doc, int32_t par) {
  TDocRange table;
  GetTableRange(doc, par, table);
  int32_t start = table.Start.Par;
  int32_t index = 0;
  for (int32_t q = table.Start.Par; q <= table.End.Par; ++q) {
    const TPar& p = *doc.Par(q);
    if (LastCode(p) != pcRowEnd) continue;
    if (TTableRow* row = RowOfRowEnd(p)) {
      // Written into the document's own row. GetColumnCellsFragment relies on these numbers when
      // it filters by row.
      row->RowIndex = index;
      MakeDocRange(start, 0, q, p.Length(), row->ParRange);
    }
    // Counts row-end marks, so a mark without a format still uses up a number.
    ++index;
    start = q + 1;
  }
}

TCompoundFragment* SplitFragmentByRows(TDoc& doc, const TCompoundFragment& fragment) {
  TCompoundFragment* f = GetFragment();
  f->Assign(fragment);
  NormalizeSelectionFragment(doc, *f);
  // Goes backward because each cut inserts a range at i + 1, which would shift ranges not yet
  // visited.
  for (int32_t i = f->Count() - 1; i >= 0; --i) {
    for (;;) {
      // Fetched anew on each pass, since the insertion below changes the list it refers into.
      TDocRange& r = f->Range(i);
      if (!IsTableParagraph(doc, r.End.Par)) break;
      TDocRange row;
      GetRowRange(doc, r.End.Par, row);
      // The range is peeled from its end, one row per pass, until its start lies in the last row.
      // For rows 10-13 and 14-17, a range from 11 to 16 gives the tail 14 to 16 and is shortened
      // to end at 13; the second loop then pulls that end back to 12, off the row-end paragraph.
      if (CompareDocPos(row.Start, r.Start) <= 0) break;
      TDocRange tail;
      MakeDocRange(row.Start.Par, 0, r.End.Par, r.End.Offset, tail);
      const int32_t before = row.Start.Par - 1;
      MakeDocPos(before, doc.Par(before)->Length(), r.End);
      f->Insert(i + 1, tail);
    }
  }
  for (int32_t i = 0; i < f->Count(); ++i) {
    TDocRange& r = f->Range(i);
    if (DocRangeIsEmpty(r) || !IsRowEndParagraph(doc, r.End.Par)) continue;
    if (r.Start.Par == r.End.Par) {
      // A range holding just the row-end mark is emptied, which is how a selection of marks alone
      // ends up as the single empty range.
      r.End = r.Start;
    } else {
      const int32_t before = r.End.Par - 1;
      MakeDocPos(before, doc.Par(before)->Length(), r.End);
    }
  }
  f->Normalize();
  return f;
}

void SplitFragmentByCells(TDoc& doc, TCompoundFragment& fragment) {
  for (int32_t i = fragment.Count() - 1; i > 0; --i) {
    TDocRange a, b;
    GetCellRange(doc, fragment.Range(i - 1).Start.Par, a);
    GetCellRange(doc, fragment.Range(i).Start.Par, b);
    // Ranges starting in the same cell are joined first; otherwise the widening below would list
    // that cell once for each of them.
    if (a.Start.Par != b.Start.Par) continue;
    TDocRange& prev = fragment.Range(i - 1);
    if (CompareDocPos(fragment.Range(i).End, prev.End) > 0) prev.End = fragment.Range(i).End;
    fragment.Delete(i);
  }
  std::vector<TDocRange> cells;
  for (int32_t i = 0; i < fragment.Count(); ++i) {
    const TDocRange r = fragment.Range(i);
    TDocRange last;
    GetCellRange(doc, r.End.Par, last);
    // GetCellRange looks back to the cell's start, so a range that begins inside a cell takes in
    // all of it. With cells at 10-11 and 12, a range from 11 to 12 becomes those two whole cells.
    for (int32_t p = r.Start.Par; p <= last.End.Par;) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      cells.push_back(cell);
      p = cell.End.Par + 1;
    }
  }
  fragment.SetCount(static_cast<int32_t>(cells.size()));
  for (size_t i = 0; i < cells.size(); ++i) fragment.Range(static_cast<int32_t>(i)) = cells[i];
  if (cells.empty()) fragment.Reset();
}

TCompoundFragment* GetColumnCellsFragment(TDoc& doc, const TDocRange& range, int32_t firstRow,
                                          int32_t left, int32_t right, int32_t lastRow) {
  // Row indexes are assigned when a table is paginated, so pagination has to reach the end of the
  // range before the filter below reads RowIndex.
  if (IDocLayout* layout = DocLayout()) layout->EnsureParagraphPaginated(doc, range.End.Par);
  std::vector<TDocRange> cells;
  for (int32_t p = range.Start.Par; p <= range.End.Par && p < doc.ParCount();) {
    TDocRange cell;
    GetCellRange(doc, p, cell);
    p = cell.End.Par + 1;
    if (!IsTableParagraph(doc, cell.Start.Par)) continue;
    if (firstRow != kMixed) {
      const TTableRow* row = GetRowFormat(doc, cell.Start.Par);
      if (!row || row->RowIndex < firstRow || row->RowIndex > lastRow) continue;
    }
    int32_t x = 0, y = 0;
    GetCellBounds(doc, cell.Start.Par, x, y);
    // A cell belongs when its left edge lies in the band, its right edge does, or it covers the
    // band on both sides. Touching is not enough: for a band of 2000 to 4000 and a tolerance below
    // 1000, a cell from 1000 to 3000 belongs and one from 4000 to 6000 does not. The last case
    // picks row-end paragraphs when the band itself is the row-end bound.
    const bool belongs =
        (DeltaBeyondSnapTolerance(x, left) >= 0 && DeltaBeyondSnapTolerance(x, right) < 0) ||
        (DeltaBeyondSnapTolerance(y, left) > 0 && DeltaBeyondSnapTolerance(y, right) <= 0) ||
        (DeltaBeyondSnapTolerance(x, left) < 0 && DeltaBeyondSnapTolerance(y, right) > 0) ||
        (left == kRowEndBound && x == kRowEndBound);
    if (belongs) cells.push_back(cell);
  }
  // Without matching cells the fresh pool fragment is returned as it is; the caller has to give it
  // back in either case.
  TCompoundFragment* f = GetFragment();
  if (!cells.empty()) {
    f->SetCount(static_cast<int32_t>(cells.size()));
    for (size_t i = 0; i < cells.size(); ++i) f->Range(static_cast<int32_t>(i)) = cells[i];
    f->Normalize();
  }
  return f;
}

QV_SERVICE_SLOT(TDefaultTableFormatLoader, DefaultTableFormatLoader)

std::vector<TRowFormat> LoadDefaultTableFormat(TMemory* cellFormats) {
  // Until a reader is installed the slot is null and the result is empty, the same answer as for a
  // missing file, so callers need a fallback for both.
  if (TDefaultTableFormatLoader loader = DefaultTableFormatLoader()) return loader(cellFormats);
  return {};
}

}  // namespace qv
