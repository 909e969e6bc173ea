// The shared pieces of the table edits, the merge test, Tab between cells, even row heights
// and column widths, cell alignment, and the registration of the workers.
#include "document/content/TableEditing.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "document/content/TableEditDetail.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/SectionSteps.h"
#include "document/editing/TableSteps.h"
#include "document/editing/TextInput.h"
#include "document/editing/TextSteps.h"
#include "document/layout/Boxes.h"
#include "document/structure/Selection.h"
#include "document/structure/TableSelection.h"
#include "document/structure/Tables.h"
#include "foundation/MessageBoxes.h"
#include "foundation/WinHelpers.h"

namespace qv::tedit {

// Both ends count, so the row-end paragraph belongs to its row. A row index of 0 or more together
// with -1 from CellIndexOf therefore means the paragraph is a row end.
int32_t RowIndexOf(const std::vector<TRowInfo>& rows, int32_t par) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i].FirstPar <= par && par <= rows[i].EndPar) return static_cast<int32_t>(i);
  return -1;
}

// Matches by record identity, not by contents. A null row gives -1 even if an entry holds a null
// record.
int32_t RowIndexOf(const std::vector<TRowInfo>& rows, const TTableRow* row) {
  for (size_t i = 0; i < rows.size(); ++i)
    if (row && rows[i].Row == row) return static_cast<int32_t>(i);
  return -1;
}

// The index counts cells found as paragraphs, which may be more than the row record holds. Callers
// that go on to index Row->Cells check it against CellsIn first.
int32_t CellIndexOf(const TRowInfo& row, int32_t par) {
  for (size_t c = 0; c < row.Cells.size(); ++c)
    if (row.Cells[c].Start.Par <= par && par <= row.Cells[c].End.Par) return static_cast<int32_t>(c);
  return -1;
}

// The clamp keeps every loop and index based on this count inside the record's cell array, for
// example -5 reads as 0.
int32_t CellsIn(const TRowFormat& row) { return std::clamp(row.CellCount, 0, kMaxCells); }

namespace {

// Writes a tag only for attributes that differ from the default format, with the attribute's index
// as the tag. A format equal to the default adds nothing, so the reader must start from the
// defaults.
void AppendCharFormatTags(TMemory& content, const TCharFormat& format) {
  const TCharFormat& base = DefaultCharFormat();
  for (int32_t a = 0; a < kCharAttrCount; ++a)
    if (format[static_cast<size_t>(a)] != base[static_cast<size_t>(a)])
      AppendTag(content, static_cast<uint8_t>(a), static_cast<uint32_t>(format[static_cast<size_t>(a)]));
}

// Ends one encoded paragraph: the separator byte, then the paragraph format record. It must follow
// the paragraph's own tags, as the callers below do.
void AppendSeparator(TMemory& content, const TParFormat& format) {
  const uint8_t separator = 29;
  content.AppendBuffer(&separator, 1);
  AppendParFormatRecord(content, format);
}

// Where paragraphs go before the paragraph: its position, refused past the story's end.
bool InsertionPoint(TDoc& doc, int32_t beforePar, int32_t storyPar, TDocPos& pos) {
  // There must be a paragraph to insert before, so an index equal to ParCount is refused: with 10
  // paragraphs, 9 is the last one accepted.
  if (beforePar < 0 || beforePar >= doc.ParCount()) return false;
  // When the table closes its story, the next paragraph already belongs to another story. Without
  // this check the new row would land there, apart from its table.
  if (doc.StoryOfParagraph(beforePar) != doc.StoryOfParagraph(storyPar)) return false;
  MakeDocPos(beforePar, 0, pos);
  return true;
}

}  // namespace

// The end offset is the full length of the last paragraph, so its mark is inside the range.
// ArriveInCell, by contrast, stops one short of the mark.
TDocRange DocRangeOf(int32_t first, int32_t last, const TDoc& doc) {
  TDocRange r;
  MakeDocRange(first, 0, last, doc.ParLength(last), r);
  return r;
}

bool InsertRowCopy(TDoc& doc, const TRowInfo& templ, int32_t beforePar, bool clearMerges,
                   const TCellLook* look) {
  TDocPos pos;
  if (!templ.Row || templ.Cells.empty() || !InsertionPoint(doc, beforePar, templ.EndPar, pos))
    return false;
  // The new row gets its own record, copied from the template's, so later changes to one row do
  // not reach the other. The unique_ptr frees it if building the content throws.
  auto row = std::make_unique<TTableRow>(templ.Row->Format());
  // The count comes from the cells found in the text, not from the template record, so that it
  // equals the number of cell marks written below.
  row->CellCount = std::min<int32_t>(static_cast<int32_t>(templ.Cells.size()), kMaxCells);
  // Goes over the whole cell array, not just the first CellCount entries, so no merge flag or
  // scratch value of the template stays behind in an unused entry.
  for (TTableCell& cell : row->Cells) {
    if (clearMerges) cell.MergeFirst = cell.MergeMember = 0;
    cell.Scratch1 = cell.Scratch2 = 0;
  }
  TMemory content;
  for (int32_t c = 0; c < row->CellCount; ++c) {
    const int32_t first = templ.Cells[static_cast<size_t>(c)].Start.Par;
    // Without a look, each cell takes the character format at the start of its template cell's
    // first paragraph. The template's text is not copied, only its formats.
    AppendCharFormatTags(content, look ? look->Chars : CharFormatAtPosition(*doc.Par(first), 0));
    AppendTag(content, tcCellEnd, 0);
    AppendSeparator(content, look ? look->Format : doc.Par(first)->Format);
  }
  const TPar& end = *doc.Par(templ.EndPar);
  // The row end's character format comes from the template even when a look is given. The look
  // replaces only its paragraph format.
  AppendCharFormatTags(content, CharFormatAtPosition(end, 0));
  // The row-end tag carries the handle of the new record, which ties the inserted paragraphs to
  // it. The record must therefore exist before the content is encoded.
  AppendTag(content, tcRowEnd, row->Handle());
  AppendSeparator(content, look ? look->RowEndFormat : end.Format);
  // From here the document may take over the record, so the unique_ptr must let go first, or it
  // would free a record already in use. Whether TableRows contains it decides who deletes it, on
  // the failing path as on the normal one.
  TTableRow* made = row.release();
  try {
    // One paragraph for each cell and one for the row end: a row of 3 cells inserts 4 paragraphs.
    InsertEncodedText(doc, content, pos, made->CellCount + 1,
                      static_cast<uint8_t>(doc.StoryOfParagraph(beforePar)), ifKeepFormats);
  } catch (...) {
    if (!doc.TableRows.Contains(made)) delete made;
    throw;
  }
  if (!doc.TableRows.Contains(made)) delete made;  // the insertion did not take it
  // The insertion shifts paragraph numbers and adds a row, so table data cached before it no
  // longer fits.
  ClearTableCache(doc);
  return true;
}

// Unlike InsertRowCopy, this does not check the position, so beforePar must be an existing
// paragraph. It writes only cell marks and edits no row record, so the caller has to bring the
// cell count and edges into line.
void InsertCellParagraphs(TDoc& doc, int32_t beforePar, int32_t n, const TCharFormat& chars,
                          const TParFormat& format) {
  if (n <= 0) return;
  TMemory content;
  for (int32_t i = 0; i < n; ++i) {
    AppendCharFormatTags(content, chars);
    AppendTag(content, tcCellEnd, 0);
    AppendSeparator(content, format);
  }
  InsertEncodedText(doc, content, DocPosAt(beforePar, 0), n,
                    static_cast<uint8_t>(doc.StoryOfParagraph(beforePar)), ifKeepFormats);
  ClearTableCache(doc);
}

// Rows and images pair by index and must have the same length. FormatRows is called directly, not
// through action 63, because the callers here already run as workers of their own actions.
void ApplyRowImages(TDoc& doc, const std::vector<TTableRow*>& rows,
                    const std::vector<TRowFormat>& images, int32_t firstPar) {
  TFormatRowsRequest request;
  request.Rows = rows;
  request.Formats = images;
  request.Paragraph = firstPar;
  FormatRows(doc, request);
}

// Sets the post-actions of the current operation, not the document's caret itself. ArriveInCell
// asks for these only while an operation is open, and the same holds for callers here.
void PlaceCaret(TDoc& doc, int32_t par, int32_t offset) {
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Reset();
  MakeDocPos(par, offset, post.Caret);
}

void ShowCellLimit() { ShowInformation(kTooManyColumnsText); }

}  // namespace qv::tedit

namespace qv {

using tedit::TRowInfo;

std::string MergeReasonText(int32_t reason) {
  switch (reason) {
    case mrOnlyRowEnds:
      return "the selected fragment in the active document contains only \"end of row\" characters";
    case mrSingleCell:
      return "the current selection doesn't contain multiple cells";
    case mrNotMergeable:
      return "selected cells cannot be merged";
    default:
      return {};
  }
}

// ---- The merge test ----

bool CanMergeCells(TDoc& doc, TMergeCellsState& state) {
  // Starts from a clean state, so nothing of an earlier test survives. Reason is preset before
  // each group of checks and stays set on success, so it has meaning only when the result is
  // false.
  state = TMergeCellsState{};
  // 1.
  state.Reason = mrSingleCell;
  if (!doc.HasSelection() || !SelectionWithinOneTable(doc)) return false;
  // 2.
  TPooledFragment held(SplitFragmentByRows(doc, *doc.Selection));
  TCompoundFragment* split = held.get();
  // Splitting by rows leaves only a caret when the selection holds nothing but row-end marks, and
  // that gets a reason of its own.
  if (split->IsCaretOnly()) {
    state.Reason = mrOnlyRowEnds;
    return false;
  }
  TDocRange firstCell;
  GetCellRange(doc, split->Range(0).Start.Par, firstCell);
  // The selection counts as one cell as long as no range starts before the first cell or ends
  // after it. Selecting several paragraphs inside one cell is thus not enough to merge.
  bool oneCell = true;
  for (int32_t i = 0; i < split->Count(); ++i)
    if (split->Range(i).Start.Par < firstCell.Start.Par || split->Range(i).End.Par > firstCell.End.Par)
      oneCell = false;
  if (oneCell) return false;
  // 3.
  state.CanMerge = 1;
  state.Reason = mrNotMergeable;
  const int32_t tablePar = split->Range(0).Start.Par;
  TDocRange table;
  GetTableRange(doc, tablePar, table);
  if (IDocLayout* layout = DocLayout()) layout->EnsureParagraphPaginated(doc, table.End.Par);
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, tablePar);
  std::vector<std::vector<std::pair<int32_t, int32_t>>> spans;  // per row index from the first
  int32_t firstRow = -1;
  int32_t lastRow = -1;
  // Records a cell's horizontal span in a row and refuses gaps. After row 2 alone, row 3 is
  // accepted and row 4 refused. If a merged cell has already carried lastRow to 4, rows 2 to 5 are
  // all accepted. A row above the first is refused.
  auto add = [&](int32_t rowIndex, int32_t left, int32_t right) {
    if (firstRow < 0) firstRow = rowIndex;
    if (rowIndex < firstRow || (lastRow >= 0 && rowIndex > lastRow + 1)) return false;
    const size_t at = static_cast<size_t>(rowIndex - firstRow);
    if (spans.size() <= at) spans.resize(at + 1);
    spans[at].emplace_back(left, right);
    lastRow = std::max(lastRow, rowIndex);
    return true;
  };
  for (int32_t i = 0; i < split->Count() && state.CanMerge; ++i) {
    const TDocRange r = split->Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par && state.CanMerge;) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      // Steps to the next cell before the checks below, since their continue would otherwise
      // repeat the same cell forever.
      p = cell.End.Par + 1;
      const int32_t ri = tedit::RowIndexOf(rows, cell.Start.Par);
      if (ri < 0) continue;
      const TRowInfo& row = rows[static_cast<size_t>(ri)];
      const int32_t c = tedit::CellIndexOf(row, cell.Start.Par);
      // Row-end paragraphs give -1 and are passed over, as are cells beyond what the record holds.
      if (c < 0 || c >= tedit::CellsIn(*row.Row)) continue;
      const TTableCell& record = row.Row->Cells[static_cast<size_t>(c)];
      // Continuation cells are left out because the group's first cell adds their rows below. A
      // selection made up only of continuation cells leaves no spans and is refused.
      if (record.IsContinuation()) continue;
      const int32_t left = row.Row->CellLeft(c);
      if (!add(ri, left, record.RightEdge)) state.CanMerge = 0;
      // A vertically merged cell fills the same span in each row it covers. With two continuation
      // cells, a group starting in row 1 also adds its span to rows 2 and 3, so those rows show no
      // hole there.
      if (record.IsGroupFirst()) {
        const int32_t below =
            static_cast<int32_t>(GetMergeContinuationCells(doc, cell.Start.Par).size());
        for (int32_t k = 1; k <= below && state.CanMerge; ++k)
          if (!add(ri + k, left, record.RightEdge)) state.CanMerge = 0;
      }
    }
  }
  // 4.
  if (spans.empty()) state.CanMerge = 0;
  int32_t left = 0, right = 0;
  // The spans must form a full rectangle. Each row's spans must join exactly, and its outer edges
  // must equal the first row's. Rows (0,1000)(1000,2500) and (0,2500) pass with Left 0 and Right
  // 2500; a second row of (0,2000) fails. Edges are compared without tolerance.
  for (size_t k = 0; k < spans.size() && state.CanMerge; ++k) {
    auto& row = spans[k];
    if (row.empty()) {
      state.CanMerge = 0;
      break;
    }
    // A row can receive the span of a merged cell from above before its own cells, for example
    // (1000,2500) ahead of (0,1000). Neighbours can be compared only after sorting by left edge.
    std::stable_sort(row.begin(), row.end());
    for (size_t j = 1; j < row.size(); ++j)
      if (row[j].first != row[j - 1].second) state.CanMerge = 0;
    if (k == 0) {
      left = row.front().first;
      right = row.back().second;
    } else if (row.front().first != left || row.back().second != right) {
      state.CanMerge = 0;
    }
  }
  if (!state.CanMerge) return false;
  state.Left = left;
  state.Right = right;
  state.FirstRow = firstRow;
  state.LastRow = lastRow;
  return true;
}

// ---- Tab between cells ----

namespace {

// Selects the cell's contents without its mark (a bare caret in an empty cell): in the
// post-actions when an operation is open (they apply when a row was appended), and in the
// document itself (a move that changes nothing leaves an empty operation, which applies
// no post-actions).
void ArriveInCell(TDoc& doc, const TDocRange& cell) {
  // Leaves out the cell mark, which is the last character. In a one-paragraph cell, length 6
  // selects offsets 0 to 5, and length 1 gives 0, which counts as empty.
  const int32_t endOffset = std::max(0, doc.ParLength(cell.End.Par) - 1);
  const bool empty = cell.Start.Par == cell.End.Par && endOffset == 0;
  if (doc.CurrentOperation) {
    TPostActions& post = doc.CurrentPostActions();
    if (empty)
      post.Selection->Reset();
    else
      post.Selection->SetSingle(cell.Start.Par, 0, cell.End.Par, endOffset);
    // The caret goes to the end of the selected contents, or to the start of an empty cell.
    MakeDocPos(empty ? cell.Start.Par : cell.End.Par, empty ? 0 : endOffset, post.Caret);
  }
  {
    if (empty)
      SetSelection(doc, 0, 0, 0, 0, 0);
    else
      SetSelection(doc, cell.Start.Par, 0, cell.End.Par, endOffset, 0);
    MakeDocPos(empty ? cell.Start.Par : cell.End.Par, empty ? 0 : endOffset, doc.Caret);
    if (IDocLayout* layout = DocLayout()) {
      layout->MoveCaretTo(doc, doc.Caret);
      layout->ScrollToCaret(doc, 4);
    }
    if (doc.Window) doc.Window->Repaint();
  }
}

// A cell the record does not hold reads as an ordinary cell, so a move stops in it.
bool CellIsContinuation(const TRowInfo& row, int32_t c) {
  return c >= 0 && c < tedit::CellsIn(*row.Row) && row.Row->Cells[static_cast<size_t>(c)].IsContinuation();
}

// Moves one cell forward (step 1) or back (-1) from the paragraph; appends a row at the
// table's end when moving forward from its last cell.
bool MoveBetweenCells(TDoc& doc, int32_t par, int32_t step) {
  if (par < 0 || par >= doc.ParCount() || !IsTableParagraph(doc, par)) return false;
  // The remembered jump into a merged group: go on from the cell it stands for.
  int32_t from = par;
  if (doc.CellNavigationPar != kMixed && doc.CellNavigationFrom != kMixed &&
      doc.CellNavigationFrom >= 0 && doc.CellNavigationFrom < doc.ParCount()) {
    TDocRange cell;
    GetCellRange(doc, par, cell);
    // The remembered jump counts only while the caret is still in the cell it led to and its
    // origin is still in a table. Otherwise the move starts from the given paragraph.
    if (cell.Start.Par == doc.CellNavigationPar && IsTableParagraph(doc, doc.CellNavigationFrom))
      from = doc.CellNavigationFrom;
  }
  // Each move uses up the memory, and only a new jump into a group sets it again. A stale pair
  // could send a later move off from the wrong cell.
  doc.CellNavigationPar = kMixed;
  doc.CellNavigationFrom = kMixed;
  std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, from);
  int32_t r = tedit::RowIndexOf(rows, from);
  if (r < 0) return false;
  int32_t c = tedit::CellIndexOf(rows[static_cast<size_t>(r)], from);
  // A row end counts as one past the last cell, so a step back reaches the last cell and a step
  // forward leaves the row.
  if (c < 0) c = static_cast<int32_t>(rows[static_cast<size_t>(r)].Cells.size());  // row end
  TDocRange start;
  GetCellRange(doc, from, start);
  // Each pass moves one cell in the same direction, and both ends of the table return, so skipping
  // merged cells cannot loop forever.
  for (;;) {
    c += step;
    if (step > 0 && c >= static_cast<int32_t>(rows[static_cast<size_t>(r)].Cells.size())) {
      if (r + 1 >= static_cast<int32_t>(rows.size())) {
        // The table's last cell: a new row after the table.
        const TRowInfo& last = rows[static_cast<size_t>(r)];
        // The new row takes its look from the cell the caret is in. If that cell is not in the
        // last row, as after a jump to a group's top cell, or the paragraph is the row end, the
        // last cell of the row serves instead.
        const int32_t cellPar = tedit::CellIndexOf(last, par) >= 0 ? par : last.Cells.empty() ? par : last.Cells.back().Start.Par;
        TDocRange current;
        GetCellRange(doc, cellPar, current);
        tedit::TCellLook look;
        look.Chars = CharFormatAtPosition(*doc.Par(current.Start.Par), 0);
        look.Format = doc.Par(current.Start.Par)->Format;
        look.RowEndFormat = DefaultParFormat();
        // The row end gets default paragraph formatting, but must keep the table nesting of the
        // old row end so that the new row belongs to the same table level.
        look.RowEndFormat[paTableNesting] = doc.Par(last.EndPar)->Format[paTableNesting];
        if (!doc.CurrentOperation) return false;  // an appended row needs the action
        // Merge flags are cleared so that the new row does not continue the vertical groups of the
        // row above. The call fails when the story has no paragraph after the table.
        if (!tedit::InsertRowCopy(doc, last, last.EndPar + 1, true, &look)) return false;
        TDocRange cell;
        // The row went in before this paragraph number, so the number now belongs to the new row's
        // first cell.
        GetCellRange(doc, last.EndPar + 1, cell);
        ArriveInCell(doc, cell);
        return true;
      }
      ++r;
      c = 0;
    } else if (step < 0 && c < 0) {
      // There is no wrapping and no new row at the front: moving back from the first cell fails
      // and leaves the caret where it is.
      if (r == 0) return false;  // the table's first cell
      --r;
      c = static_cast<int32_t>(rows[static_cast<size_t>(r)].Cells.size()) - 1;
      if (c < 0) return false;
    }
    const TRowInfo& row = rows[static_cast<size_t>(r)];
    if (c < 0 || c >= static_cast<int32_t>(row.Cells.size())) return false;
    const TDocRange target = row.Cells[static_cast<size_t>(c)];
    if (!CellIsContinuation(row, c)) {
      ArriveInCell(doc, target);
      return true;
    }
    // A continuation cell: its group's top cell, remembered, unless that is where the move
    // started (then the search goes on past it).
    const int32_t top = GetMergeTopParagraph(doc, target.Start.Par);
    TDocRange topCell;
    GetCellRange(doc, top, topCell);
    if (topCell.Start.Par == start.Start.Par || !IsTableParagraph(doc, top)) continue;
    ArriveInCell(doc, topCell);
    // Suppose column 1 is merged over rows 0 and 1. Tab from row 1, column 0 lands in the top cell
    // in row 0. The next Tab must go on to row 1, column 2, not row 0, column 2, so the
    // continuation cell is kept as the place to go on from.
    doc.CellNavigationPar = topCell.Start.Par;
    doc.CellNavigationFrom = target.Start.Par;
    return true;
  }
}

}  // namespace

bool MoveToNextCell(TDoc& doc, int32_t par) { return MoveBetweenCells(doc, par, 1); }

bool MoveToPreviousCell(TDoc& doc) {
  // With a selection the move starts from its beginning, since the caret may stand at its other
  // end.
  const int32_t par = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  return MoveBetweenCells(doc, par, -1);
}

// ---- Even row heights ----

namespace {

// Walks the box tree and stops at each table box, so tables nested inside another are not
// collected. A table spread over pages gives a box for each part; a later part begins at a later
// paragraph, hence the test against the whole paragraph range.
void CollectTableBoxes(TBox* box, int32_t tableFirst, int32_t tableLast, std::vector<TTableBox*>& out) {
  for (int32_t i = 0; i < box->ChildCount(); ++i) {
    TBox* child = box->Child(i);
    if (!child) continue;
    if (child->Kind == bkTable) {
      auto* table = static_cast<TTableBox*>(child);
      if (table->FirstPar >= tableFirst && table->FirstPar <= tableLast) out.push_back(table);
      continue;
    }
    CollectTableBoxes(child, tableFirst, tableLast, out);
  }
}

}  // namespace

// Matches layout cells to rows by record and adds up one measurement for each table box the row
// appears in. A row split into parts of 300 and 200 gets HeightSum 500 and Parts 2, which
// EvenRowHeight turns into 250.
std::vector<TRowMeasure> MeasureLaidOutRows(TDoc& doc, const std::vector<TTableRow*>& rows,
                                            int32_t tableFirstPar) {
  std::vector<TRowMeasure> measures(rows.size());
  TDocRange table;
  GetTableRange(doc, tableFirstPar, table);
  std::vector<TTableBox*> boxes;
  for (int32_t i = 0; i < doc.Pages.Count(); ++i)
    if (auto* page = static_cast<TPage*>(doc.Pages.Get(i)))
      CollectTableBoxes(page, table.Start.Par, table.End.Par, boxes);
  const bool onePage = boxes.size() == 1;
  for (size_t k = 0; k < boxes.size(); ++k) {
    TTableBox* box = boxes[k];
    for (size_t r = 0; r < rows.size(); ++r) {
      // -1 marks a row with nothing measured in this box, which a true height of 0 must not be
      // mistaken for.
      int32_t tallest = -1, content = -1;
      const TCellBox* groupFirst = nullptr;
      bool any = false;
      for (int32_t i = 0; i < box->ChildCount(); ++i) {
        TBox* child = box->Child(i);
        if (!child || child->Kind != bkCell || child->Is(bfRowEnd)) continue;
        auto* cell = static_cast<TCellBox*>(child);
        if (cell->Row != rows[r]) continue;
        any = true;
        if (cell->Is(bfMergeContinuation)) continue;
        // Cells of merged groups do not set the row's height. Only a group's first cell in column
        // 0 is remembered, as the fallback below.
        if (cell->Cell && cell->Cell->MergeMember) {
          if (!groupFirst && cell->Cell->MergeFirst && cell->CellIndex == 0) groupFirst = cell;
          continue;
        }
        int32_t sum = 0;
        for (int32_t j = 0; j < cell->ChildCount(); ++j)
          if (TBox* b = cell->Child(j)) sum += b->Height();
        tallest = std::max(tallest, cell->Height());
        content = std::max(content, sum);
      }
      // A merged group's first cell still counts when nothing else was measured.
      if (tallest < 0 && groupFirst && onePage && r == 0) {
        int32_t sum = 0;
        for (int32_t j = 0; j < groupFirst->ChildCount(); ++j)
          if (TBox* b = groupFirst->Child(j)) sum += b->Height();
        tallest = groupFirst->Height();
        content = sum;
      }
      // A box without measured cells of this row adds no part, so it does not pull the row's
      // average down.
      if (!any || tallest < 0) continue;
      measures[r].HeightSum += tallest;
      measures[r].ContentSum += content;
      ++measures[r].Parts;
    }
  }
  return measures;
}

// Takes the average row height, but never less than the tallest content. Three measured rows of
// 200, 300 and 400 average 300; if one has content 350 high, the result is 350. A result of 0
// means there is nothing to apply.
int32_t EvenRowHeight(const std::vector<TRowMeasure>& measures) {
  if (measures.empty()) return 0;
  double sum = 0;
  double content = 0;
  bool any = false;
  for (const TRowMeasure& m : measures) {
    if (m.Parts <= 0) continue;
    any = true;
    sum += m.HeightSum / m.Parts;
    content = std::max(content, std::nearbyint(m.ContentSum / m.Parts));
  }
  if (!any) return 0;
  const double average = std::nearbyint(sum / static_cast<double>(measures.size()));
  // The upper bound keeps the conversion to a 32-bit integer in range.
  return static_cast<int32_t>(std::clamp(std::max(average, content), 0.0, 1e9));
}

namespace {

// The rows the selection touches (split by rows, or the selection when it holds only
// row-end marks); without a selection all rows of the caret's table.
std::vector<size_t> TouchedRows(TDoc& doc, const std::vector<TRowInfo>& rows) {
  // A row can be touched by several ranges. The set keeps it once and returns the rows in table
  // order.
  std::set<size_t> touched;
  if (!doc.HasSelection()) {
    for (size_t r = 0; r < rows.size(); ++r) touched.insert(r);
  } else {
    TCompoundFragment* split = SplitFragmentByRows(doc, *doc.Selection);
    // f may refer to the pooled fragment, so it can be given back only after the loop.
    const TCompoundFragment& f = split->IsCaretOnly() ? *doc.Selection : *split;
    for (int32_t i = 0; i < f.Count(); ++i) {
      const int32_t a = tedit::RowIndexOf(rows, f.Range(i).Start.Par);
      const int32_t b = tedit::RowIndexOf(rows, f.Range(i).End.Par);
      if (a < 0 || b < 0) continue;
      for (int32_t r = a; r <= b; ++r) touched.insert(static_cast<size_t>(r));
    }
    PutFragment(split);
  }
  return {touched.begin(), touched.end()};
}

int32_t TablePar(TDoc& doc) {
  return doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
}

}  // namespace

bool DistributeRowsEvenly(TDoc& doc) {
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, TablePar(doc));
  if (rows.empty()) return false;
  const std::vector<size_t> touched = TouchedRows(doc, rows);
  if (touched.empty()) return false;
  std::vector<TTableRow*> chosen;
  for (size_t r : touched) chosen.push_back(rows[r].Row);
  // Heights come from laid-out boxes, so the pages must reach the table's last row before
  // measuring. Rows without boxes would have no measurement.
  if (IDocLayout* layout = DocLayout()) layout->EnsureParagraphPaginated(doc, rows.back().EndPar);
  const int32_t height = EvenRowHeight(MeasureLaidOutRows(doc, chosen, rows.front().FirstPar));
  if (height <= 0) return false;
  std::vector<TRowFormat> images;
  for (TTableRow* row : chosen) {
    TRowFormat image = row->Format();
    // Only the size changes; the sign of the row's height is kept. With an even height of 300, a
    // row at -400 becomes -300 and a row at 250 becomes 300.
    image.Height = row->Height < 0 ? -height : height;
    images.push_back(image);
  }
  tedit::ApplyRowImages(doc, chosen, images, rows.front().FirstPar);
  return true;
}

// ---- Even column widths ----

namespace {

// The cells first..last of the row get equal widths between a and b.
void EvenCells(TRowFormat& image, int32_t first, int32_t last, int32_t a, int32_t b) {
  const int32_t count = last - first + 1;
  if (count <= 0) return;
  for (int32_t j = 0; j < count; ++j) {
    TTableCell& cell = image.Cells[static_cast<size_t>(first + j)];
    // Each edge is computed from a, not from the previous edge, so rounding does not add up, and
    // the last edge is exactly b. Three cells from 0 to 1000 end at 333, 667 and 1000.
    cell.RightEdge = j + 1 == count ? b : a + MulDiv(b - a, j + 1, count);
  }
}

}  // namespace

bool DistributeColumnsEvenly(TDoc& doc) {
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, TablePar(doc));
  if (rows.empty()) return false;
  std::vector<TTableRow*> changed;
  std::vector<TRowFormat> images;
  if (doc.HasSelection()) {
    TDocRange table;
    GetTableRange(doc, rows.front().FirstPar, table);
    TPooledFragment held(GetSelectedColumnBlock(doc, table));
    TCompoundFragment* block = held.get();
    if (block->IsCaretOnly()) return false;  // not a block: nothing changes
    for (int32_t i = 0; i < block->Count(); ++i) {
      const TDocRange& r = block->Range(i);
      const int32_t ri = tedit::RowIndexOf(rows, r.Start.Par);
      if (ri < 0) continue;
      const TRowInfo& row = rows[static_cast<size_t>(ri)];
      const int32_t first = tedit::CellIndexOf(row, r.Start.Par);
      const int32_t last = tedit::CellIndexOf(row, r.End.Par);
      // A range that ends in another row or on a row end gives last = -1 and is skipped, as are
      // cells beyond the record.
      if (first < 0 || last < first || last >= tedit::CellsIn(*row.Row)) continue;
      TRowFormat image = row.Row->Format();
      // The block keeps its left and right edges, so the cells beside it do not move and the row
      // keeps its width.
      EvenCells(image, first, last, image.CellLeft(first), image.Cells[static_cast<size_t>(last)].RightEdge);
      changed.push_back(row.Row);
      images.push_back(image);
    }
  } else {
    // Without a selection each row is evened out over its own width. Rows with different cell
    // counts or edges are not lined up with one another.
    for (const TRowInfo& row : rows) {
      const int32_t n = tedit::CellsIn(*row.Row);
      if (n == 0) continue;
      TRowFormat image = row.Row->Format();
      EvenCells(image, 0, n - 1, image.LeftEdge, image.Cells[static_cast<size_t>(n - 1)].RightEdge);
      changed.push_back(row.Row);
      images.push_back(image);
    }
  }
  if (changed.empty()) return false;
  tedit::ApplyRowImages(doc, changed, images, rows.front().FirstPar);
  // Normalizing follows once the new edges are in place, and its result is the result of the whole
  // edit.
  return NormalizeTable(doc, rows.front().FirstPar);
}

// ---- Cell alignment ----

void AlignCells(TDoc& doc, int32_t vertical, int32_t horizontal) {
  const std::vector<TRowInfo> rows = tedit::TableRowInfos(doc, TablePar(doc));
  if (rows.empty()) return;
  TFormatRowsRequest request;
  for (const int32_t start : GetSelectedCellStarts(doc)) {
    const int32_t ri = tedit::RowIndexOf(rows, start);
    if (ri < 0) continue;
    const TRowInfo& row = rows[static_cast<size_t>(ri)];
    const int32_t c = tedit::CellIndexOf(row, start);
    if (c < 0 || c >= tedit::CellsIn(*row.Row)) continue;
    // Each row has a single image that collects all its selected cells. With separate images for
    // one row, each would hold only one cell's change.
    auto at = std::find(request.Rows.begin(), request.Rows.end(), row.Row);
    if (at == request.Rows.end()) {
      request.Rows.push_back(row.Row);
      request.Formats.push_back(row.Row->Format());
      at = request.Rows.end() - 1;
    }
    // The reference is taken again on each pass, since adding a row can move the images in memory.
    TRowFormat& image = request.Formats[static_cast<size_t>(at - request.Rows.begin())];
    image.Cells[static_cast<size_t>(c)].VerticalAlignment = static_cast<uint8_t>(std::clamp(vertical, 0, 2));
  }
  if (request.Rows.empty()) return;
  // Vertical alignment is set in the row images, cell by cell. Horizontal alignment travels once
  // in the request, for FormatRows to handle.
  request.Alignment = std::clamp(horizontal, 0, 2);
  request.Paragraph = rows.front().FirstPar;
  // Runs as an action of its own: the worker registered below for 63 passes the request on to
  // FormatRows. The number and the argument type must match on both sides.
  doc.PerformAction(63, TActionArgs(request));
}

// ---- The transient table state ----

void ClearTableEditState(TDoc& doc) {
  // Drops what is remembered by paragraph or place in a table: the cached table data, the border
  // target and the hit cell, where kMixed stands for none.
  ClearTableCache(doc);
  doc.TableBorderTarget = TTableBorderTarget{};
  doc.HitCellPar = kMixed;
}

// ---- Registration ----

void RegisterTableWorkers() {
  SetActionWorker(63, TActionWorker([](TActionCall& call) {
    FormatRows(call.Doc, call.Args.Get<const TFormatRowsRequest>(0));
    return true;
  }));
  SetActionWorker(68, TActionWorker([](TActionCall& call) { return DistributeRowsEvenly(call.Doc); }));
  SetActionWorker(69, TActionWorker([](TActionCall& call) { return DistributeColumnsEvenly(call.Doc); }));
  SetActionWorker(70, TActionWorker([](TActionCall& call) { return InsertAtTableBorder(call.Doc); }));
  SetActionWorker(71, TActionWorker([](TActionCall& call) { return InsertRows(call.Doc, true); }));
  SetActionWorker(72, TActionWorker([](TActionCall& call) { return InsertRows(call.Doc, false); }));
  SetActionWorker(73, TActionWorker([](TActionCall& call) {
    return InsertColumns(call.Doc, true, nullptr, false);
  }));
  SetActionWorker(74, TActionWorker([](TActionCall& call) {
    return InsertColumns(call.Doc, false, nullptr, false);
  }));
  SetActionWorker(75, TActionWorker([](TActionCall& call) {
    // The argument is optional: when it is missing, InsertCells receives false, the same as for a
    // stored 0.
    const uint8_t* down = call.Args.Find<const uint8_t>(0);
    return InsertCells(call.Doc, down && *down != 0);
  }));
  // Tab: the caret shown with margins around it and the window repainted.
  TActionWorker tab = TActionWorker([](TActionCall& call) {
    // A caller may name the paragraph to move from; without one the caret's paragraph is used.
    const int32_t* par = call.Args.Find<const int32_t>(0);
    return MoveToNextCell(call.Doc, par ? *par : call.Doc.Caret.Par);
  });
  tab.Always = [](TActionCall& call) {
    if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(call.Doc, 4);
    if (call.Doc.Window) call.Doc.Window->Repaint();
  };
  SetActionWorker(62, std::move(tab));
}

}  // namespace qv
