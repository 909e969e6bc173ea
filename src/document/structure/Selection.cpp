/*
 * Sets, reshapes, queries and repaints a document's selection, held as a fragment of ranges in the
 * TDoc, with a caret-only fragment meaning that nothing is selected. SetSelection is the main
 * path: it clamps and orders the wanted range, puts it into the fragment alone or with the saved
 * ranges, fits it to table cells and rows, repaints what changed, then updates formats and tells
 * the shell. Adding a range relies on SaveSelectionForAdding having filled the saved selection
 * beforehand. The queries mostly read that fragment and fall back on the caret when it is empty.
 * Ranges run from a start position up to, but not including, an end offset within a paragraph.
 */
#include "document/structure/Selection.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "document/model/Styles.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Tables.h"
#include "foundation/Constant.h"

namespace qv {

namespace {

// Reads without a bounds check, so callers first make sure that the offset lies below the
// paragraph's length.
uint8_t CodeAt(const TDoc& doc, const TDocPos& pos) {
  return doc.Par(pos.Par)->Codes.Data()[pos.Offset];
}

TDocPos ParEnd(const TDoc& doc, int32_t par) {
  TDocPos p;
  MakeDocPos(par, doc.ParLength(par), p);
  return p;
}

TDocPos ParStart(int32_t par) {
  TDocPos p;
  MakeDocPos(par, 0, p);
  return p;
}

// The edited header or footer, else the caret's story.
TDocRange StoryRange(const TDoc& doc) {
  if (doc.IsHeaderFooterEdited()) return GetHeaderFooterRange(doc);
  const int32_t story = doc.StoryOfParagraph(doc.Caret.Par);
  const int32_t last = doc.StoryLastParagraph(story);
  TDocRange r;
  MakeDocRange(doc.StoryFirstParagraph(story), 0, last, doc.ParLength(last), r);
  return r;
}

bool SameTable(TDoc& doc, int32_t a, int32_t b) {
  if (!IsTableParagraph(doc, a) || !IsTableParagraph(doc, b)) return false;
  TDocRange table;
  GetTableRange(doc, a, table);
  return table.Start.Par <= b && b <= table.End.Par;
}

bool CurrentInTable(const TDoc& doc) {
  return doc.CurrentParFormat[paTableNesting] > 0;
}

// Puts the ranges of by in the place of range i, the extra ones directly behind it. Ranges before
// i keep their index, so a caller walking from the last range down can go on unharmed. An empty
// replacement collapses range i instead of deleting it.
void ReplaceRange(TCompoundFragment& f, int32_t i, const TCompoundFragment& by) {
  if (by.IsCaretOnly()) {
    f.Range(i).End = f.Range(i).Start;
    return;
  }
  f.Range(i) = by.Range(0);
  for (int32_t k = 1; k < by.Count(); ++k) f.Insert(i + k, by.Range(k));
}

// The table rule of the join across a paragraph break.
bool TableAllowsJoin(TDoc& doc, const TDocRange& p, const TDocRange& q, int pass) {
  // Pass 0 joins inside tables: pieces of the same cell, or cells of one row when p begins at its
  // cell's start and q stops at its cell's end. A half-covered cell thus stays a range of its own.
  if (pass == 0) {
    if (!IsTableParagraph(doc, p.Start.Par) || !IsTableParagraph(doc, p.End.Par) ||
        !IsTableParagraph(doc, q.Start.Par) || !IsTableParagraph(doc, q.End.Par))
      return false;
    TDocRange cellP, cellQ;
    GetCellRange(doc, p.Start.Par, cellP);
    GetCellRange(doc, q.End.Par, cellQ);
    if (cellP.Start.Par == cellQ.Start.Par) return true;
    TDocRange rowP, rowQ;
    GetRowRange(doc, p.Start.Par, rowP);
    GetRowRange(doc, q.End.Par, rowQ);
    return rowP.Start.Par == rowQ.Start.Par && SameDocPos(p.Start, cellP.Start) &&
           SameDocPos(q.End, cellQ.End);
  }
  // Pass 1 joins rows to each other or to text outside: a side lying in a table must cover its
  // adjoining row whole, from at or before the row's start to exactly its end for p, and the
  // mirror of that for q.
  if (IsTableParagraph(doc, p.End.Par)) {
    TDocRange row;
    GetRowRange(doc, p.End.Par, row);
    if (!SameDocPos(p.End, row.End) || CompareDocPos(p.Start, row.Start) > 0) return false;
  }
  if (IsTableParagraph(doc, q.Start.Par)) {
    TDocRange row;
    GetRowRange(doc, q.Start.Par, row);
    if (!SameDocPos(q.Start, row.Start) || CompareDocPos(q.End, row.End) < 0) return false;
  }
  return true;
}

bool IsWordSeparatorCode(uint8_t code) {
  return code < 32 || CharClasses().WordSeparators[code] != 0;
}

}  // namespace

// ---- Ordering and normalisation ----

void OrderAndClampRange(const TDoc& doc, TDocRange& r) {
  // The clamps need at least one paragraph in the document, since an upper limit of -1 would be
  // invalid.
  const int32_t count = doc.ParCount();
  r.Start.Par = std::clamp(r.Start.Par, 0, count - 1);
  r.End.Par = std::clamp(r.End.Par, 0, count - 1);
  r.Start.Offset = std::clamp(r.Start.Offset, 0, doc.ParLength(r.Start.Par));
  r.End.Offset = std::clamp(r.End.Offset, 0, doc.ParLength(r.End.Par));
  if (CompareDocPos(r.End, r.Start) < 0) std::swap(r.Start, r.End);
  // A start at the end of a paragraph moves to the next one, and an end at offset 0 moves back to
  // the previous one, so that a range does not hang over a paragraph break. With paragraph 3 five
  // characters long, (3,5)..(5,0) becomes (4,0) to the end of paragraph 4. Table paragraphs ending
  // in a cell mark keep their start, as that position belongs to the cell.
  const int32_t s = r.Start.Par;
  if (r.Start.Offset == doc.ParLength(s) && s < count - 1 &&
      !(IsTableParagraph(doc, s) && EndsWithCellMark(doc, s)))
    MakeDocPos(s + 1, 0, r.Start);
  const int32_t e = r.End.Par;
  if (r.End.Offset == 0 && e > 0 && !IsTableParagraph(doc, e)) r.End = ParEnd(doc, e - 1);
  // Moving both ends inward can cross them: (3,5)..(4,0) covers just the break and turns into
  // (4,0)..(3,5), which is collapsed to an empty range at (4,0).
  if (CompareDocPos(r.End, r.Start) < 0) r.End = r.Start;
}

// Brings a fragment into the form in which equal selections have equal ranges. Ranges that stop at
// the end of a cell's closing paragraph first grow to the whole cell, then neighbours separated by
// nothing but a paragraph break are joined. The order matters, because the table rule for joining
// compares against whole cells.
void NormalizeSelectionFragment(TDoc& doc, TCompoundFragment& f) {
  for (int32_t i = 0; i < f.Count(); ++i) {
    TDocRange& r = f.Range(i);
    const int32_t p = r.Start.Par;
    if (r.End.Par == p && r.End.Offset == doc.ParLength(p) && IsTableParagraph(doc, p) &&
        EndsWithCellMark(doc, p)) {
      TDocRange cell;
      GetCellRange(doc, p, cell);
      r.Start = cell.Start;
    }
  }
  f.Normalize();
  const bool tables = doc.TableRows.Count() > 0;
  // Cells are joined into rows in the first pass, so that the second can find whole rows to join
  // with each other or with the text around the table. Without table rows one pass is enough.
  for (int pass = 0; pass < (tables ? 2 : 1); ++pass) {
    // Walking down lets Delete(i) remove the later range without disturbing the pairs still to be
    // checked.
    for (int32_t i = f.Count() - 1; i > 0; --i) {
      const TDocRange p = f.Range(i - 1);
      const TDocRange q = f.Range(i);
      // Candidates must meet exactly at a paragraph break inside one story: (2,0)..end of 2 and
      // (3,0)..(3,4) can become (2,0)..(3,4), but the last paragraph of one story is not joined to
      // the first of the next.
      if (p.End.Offset != doc.ParLength(p.End.Par) || q.Start.Offset != 0 ||
          q.Start.Par != p.End.Par + 1 ||
          doc.StoryOfParagraph(p.End.Par) != doc.StoryOfParagraph(q.Start.Par))
        continue;
      const bool join =
          !tables || (!IsTableParagraph(doc, p.End.Par) && !IsTableParagraph(doc, q.Start.Par)) ||
          TableAllowsJoin(doc, p, q, pass);
      if (!join) continue;
      f.Range(i - 1).End = q.End;
      f.Delete(i);
    }
  }
}

// Works on pooled copies, since normalising rewrites the ranges and both arguments must stay as
// they are.
bool FragmentsEquivalent(TDoc& doc, const TCompoundFragment& a, const TCompoundFragment& b) {
  TPooledFragment ca, cb;
  ca->Assign(a);
  cb->Assign(b);
  NormalizeSelectionFragment(doc, *ca);
  NormalizeSelectionFragment(doc, *cb);
  return ca->Equals(*cb);
}

// Makes a selection that crosses cell boundaries cover whole cells or whole rows. Ranges are
// handled from the last to the first because a block of cells can replace one range by several. A
// selection that is exactly one table is left alone, so it is not broken up into cells.
void AdjustSelectionToTables(TDoc& doc) {
  TCompoundFragment& f = *doc.Selection;
  if (f.IsCaretOnly()) return;
  if (f.Count() == 1 && IsTableParagraph(doc, f.Range(0).Start.Par)) {
    TDocRange table;
    GetTableRange(doc, f.Range(0).Start.Par, table);
    if (DocRangesEqual(table, f.Range(0))) return;
  }
  for (int32_t i = f.Count() - 1; i >= 0; --i) {
    TDocRange r = f.Range(i);
    OrderAndClampRange(doc, r);
    if (IsTableParagraph(doc, r.End.Par)) {
      TDocRange cell;
      GetCellRange(doc, r.End.Par, cell);
      // A range that starts within the cell and reaches its end takes in the cell from its
      // beginning, even if it started in a later paragraph or mid-text.
      if (DocPosInRangeInclusive(r.Start, cell) && SameDocPos(r.End, cell.End))
        r.Start = cell.Start;
    }
    f.Range(i) = r;
    const bool startIn = IsTableParagraph(doc, r.Start.Par);
    const bool endIn = IsTableParagraph(doc, r.End.Par);
    // Ranges within one paragraph, or with both ends outside tables, need no widening; a table
    // lying wholly between two outside ends is already covered in full.
    if (r.Start.Par == r.End.Par || (!startIn && !endIn)) continue;
    if (startIn && endIn && SameTable(doc, r.Start.Par, r.End.Par) &&
        !doc.Flag(dfSelectWholeRows)) {
      TDocRange startCell;
      GetCellRange(doc, r.Start.Par, startCell);
      // Both ends are in the same cell, so this is ordinary text selection over several
      // paragraphs.
      if (CompareDocPos(r.End, startCell.End) <= 0) continue;
      TDocRange table;
      GetTableRange(doc, r.Start.Par, table);
      // Pagination is brought past the end of the range before the cell bounds and row indexes are
      // read below.
      if (IDocLayout* layout = DocLayout())
        layout->EnsureParagraphPaginated(doc, std::min(r.End.Par + 1, doc.ParCount() - 1));
      int32_t l1 = 0, r1 = 0, l2 = 0, r2 = 0;
      GetCellBounds(doc, r.Start.Par, l1, r1);
      GetCellBounds(doc, r.End.Par, l2, r2);
      const TTableRow* rowA = GetRowFormat(doc, r.Start.Par);
      const TTableRow* rowB = GetRowFormat(doc, r.End.Par);
      const int32_t firstRow = rowA ? rowA->RowIndex : 0;
      const int32_t lastRow = rowB ? rowB->RowIndex : firstRow;
      // The block is the rectangle spanned by the two end cells, whichever way the selection runs.
      // From a cell at 100..200 in row 1 to one at 0..100 in row 3, it takes rows 1 to 3 between 0
      // and 200.
      TPooledFragment block(GetColumnCellsFragment(doc, table, std::min(firstRow, lastRow),
                                                   std::min(l1, l2), std::max(r1, r2),
                                                   std::max(firstRow, lastRow)));
      ReplaceRange(f, i, *block);
      continue;
    }
    // Reached when one end is outside the table, the ends are in different tables, or whole rows
    // are asked for: each end in a table moves out to the edge of its row.
    if (startIn) {
      TDocRange row;
      GetRowRange(doc, r.Start.Par, row);
      f.Range(i).Start = row.Start;
    }
    if (endIn) {
      TDocRange row;
      GetRowRange(doc, r.End.Par, row);
      f.Range(i).End = row.End;
    }
  }
  NormalizeSelectionFragment(doc, f);
}

// ---- Setting ----

void SetSelection(TDoc& doc, int32_t startPar, int32_t startOffset, int32_t endPar,
                  int32_t endOffset, uint32_t flags) {
  if (!doc.Flag(dfParagraphPicking)) doc.SetFlag(dfParagraphPick, false);
  TPooledFragment old;
  // The old ranges serve the repainting further down, so the copy has to be taken before the
  // selection is overwritten.
  const bool oldCounts = (flags & (ssNoOldRepaint | ssKeepFormats)) == 0;
  if (oldCounts) old->Assign(*doc.Selection);
  const bool wasCaret = doc.Selection->IsCaretOnly();

  TDocRange r;
  MakeDocRange(startPar, startOffset, endPar, endOffset, r);
  const int32_t count = doc.ParCount();
  r.Start.Par = std::clamp(r.Start.Par, 0, count - 1);
  r.End.Par = std::clamp(r.End.Par, 0, count - 1);
  r.Start.Offset = std::clamp(r.Start.Offset, 0, doc.ParLength(r.Start.Par));
  r.End.Offset = std::clamp(r.End.Offset, 0, doc.ParLength(r.End.Par));
  // The anchor is tested against the range before it is ordered. For a backward selection such as
  // (5,3)..(2,0) no position passes both tests, so the anchor becomes (5,3), the end the caller
  // gave as the start. In a forward range an anchor already inside is kept.
  if (wasCaret || CompareDocPos(doc.Anchor, r.Start) < 0 || CompareDocPos(doc.Anchor, r.End) > 0)
    doc.Anchor = r.Start;
  OrderAndClampRange(doc, r);
  r.Start.Line = INT_MAX;
  r.End.Line = 0;

  // Each call rebuilds the selection from the saved ranges plus the new one, so repeated calls
  // while the new range grows replace it rather than pile up. A plain selection clears the saved
  // ranges, and ssNoOldRepaint overrides ssAdd.
  if ((flags & ssAdd) && !(flags & ssNoOldRepaint)) {
    doc.Selection->Assign(*doc.SavedSelection());
    doc.Selection->Insert(0, r);
  } else {
    doc.Selection->SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
    doc.Selection->Range(0) = r;
    doc.SavedSelection()->Reset();
  }
  doc.Selection->ColumnBlock = 0;
  AdjustSelectionToTables(doc);
  // Clamping and table fitting can leave nothing selected, for instance when just a paragraph
  // break was asked for, so emptiness is tested after them.
  if (doc.Selection->IsCaretOnly()) doc.Selection->Reset();

  if (!doc.Flag(dfNoSelectionRepaint)) {
    const TCompoundFragment& now = *doc.Selection;
    if (old->Count() == 1 && now.Count() == 1) {
      TDocRange previous = old->Range(0);
      // An object that was selected alone and is also inside the new range would drop out of the
      // difference of the two ranges. Collapsing the old range makes the difference include it, so
      // it is painted again.
      if (RangeIsSingleObject(doc, previous) &&
          CompareDocPos(now.Range(0).Start, previous.Start) <= 0 &&
          CompareDocPos(previous.End, now.Range(0).End) <= 0)
        previous.End = previous.Start;
      RepaintSelectionChange(doc, previous);
    } else if (now.IsCaretOnly()) {
      RepaintFragment(doc, *old);
    } else {
      // With several ranges on either side, one span from the earliest start to the latest end is
      // repainted instead of an exact difference. An old caret adds nothing, so the new bounds
      // stand in for it.
      TDocRange a, b, span;
      old->GetBounds(a);
      now.GetBounds(b);
      if (old->IsCaretOnly()) a = b;
      span.Start = CompareDocPos(a.Start, b.Start) <= 0 ? a.Start : b.Start;
      span.End = CompareDocPos(a.End, b.End) >= 0 ? a.End : b.End;
      RepaintRange(doc, span);
    }
  }

  // The remaining state depended on the former selection and is reset, except for find marks while
  // a search itself is selecting and the panel item while dfKeepPanelItems is set.
  if (!doc.Flag(dfFindSelecting)) doc.FindProgressMark1 = doc.FindProgressMark2 = kMixed;
  doc.CaretColumn = kNone;
  doc.OverusedMatchSelected = 0;
  if (!(flags & ssKeepFormats)) UpdateCurrentFormats(doc);
  IDocShell* shell = DocShell();
  if (shell && !(flags & ssNoCommandRefresh)) shell->RefreshMainWindow();
  if (shell) shell->SelectionChanged(doc);
  if (!doc.Flag(dfKeepPanelItems)) doc.PanelCurrentItem = nullptr;
}

void CollapseSelection(TDoc& doc, uint32_t flags) {
  // An empty range at the document's start ends as a reset, caret-only selection. The caret itself
  // is not moved by this, but an anchor outside that range is.
  if (doc.HasSelection()) SetSelection(doc, 0, 0, 0, 0, flags);
}

void SelectAll(TDoc& doc) {
  const TDocRange r = StoryRange(doc);
  SetSelection(doc, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset, 0);
}

// Bypasses SetSelection, so formats, shell and window are updated here; as nearly all of the story
// may change, the whole window is repainted.
void InvertSelection(TDoc& doc) {
  SetSelectionToComplement(doc, *doc.Selection, StoryRange(doc));
  if (doc.Selection->IsCaretOnly()) doc.Selection->Reset();
  UpdateCurrentFormats(doc);
  if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
  if (doc.Window) doc.Window->Repaint();
}

// Replaces f by the parts of range it does not cover, found as gaps between successive ranges; f
// must therefore be in document order and lie inside range. The gaps are gathered before f is
// written, so f may be the selection itself. With paragraphs 0 to 4 and 1 to 2 selected whole, the
// gaps are paragraph 0 and paragraphs 3 to 4. A caret-only f yields the whole range.
void SetSelectionToComplement(TDoc& doc, TCompoundFragment& f, const TDocRange& range) {
  std::vector<TDocRange> gaps;
  TDocPos from = range.Start;
  auto gap = [&](TDocPos s, TDocPos e) {
    // Gap ends leave paragraph breaks in the same manner as in OrderAndClampRange, so a gap made
    // of just a break becomes empty and is dropped below.
    if (s.Offset == doc.ParLength(s.Par) && s.Par < range.End.Par) s = ParStart(s.Par + 1);
    if (e.Offset == 0 && e.Par > range.Start.Par) e = ParEnd(doc, e.Par - 1);
    if (CompareDocPos(e, s) < 0) e = s;
    gaps.push_back(TDocRange{s, e});
  };
  const bool none = f.IsCaretOnly();
  for (int32_t i = 0; !none && i < f.Count(); ++i) {
    gap(from, f.Range(i).Start);
    from = f.Range(i).End;
  }
  gap(from, range.End);
  std::vector<TDocRange> kept;
  for (const TDocRange& g : gaps)
    if (!DocRangeIsEmpty(g)) kept.push_back(g);
  // When f covered everything, one empty gap is kept, so the fragment still has a range and reads
  // as a caret.
  if (kept.empty()) kept.push_back(gaps.front());
  f.SetCount(static_cast<int32_t>(kept.size()));
  for (size_t i = 0; i < kept.size(); ++i) f.Range(static_cast<int32_t>(i)) = kept[i];
  f.ColumnBlock = 0;
}

void KeepAnchorInsideSelection(TDoc& doc) {
  if (!doc.HasSelection()) return;
  const TCompoundFragment& f = *doc.Selection;
  TDocPos& a = doc.Anchor;
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TDocRange& r = f.Range(i);
    if (!DocPosInRangeInclusive(a, r)) continue;
    if (SameDocPos(a, r.Start) || SameDocPos(a, r.End)) return;
    // An anchor strictly inside moves to the nearer end, measured in characters within one
    // paragraph and in paragraphs otherwise. For offsets 2..10 and an anchor at 7, 3 is less than
    // 5, so it goes to the end; a tie goes to the start.
    const bool toEnd = r.Start.Par == r.End.Par
                           ? r.End.Offset - a.Offset < a.Offset - r.Start.Offset
                           : r.End.Par - a.Par < a.Par - r.Start.Par;
    a = toEnd ? r.End : r.Start;
    return;
  }
  a = f.Range(0).Start;
}

void MoveCaretToSelectionStart(TDoc& doc) {
  doc.Anchor = doc.Selection->Range(0).Start;
  doc.Caret = doc.Anchor;
  if (IDocLayout* layout = DocLayout()) layout->MoveCaretTo(doc, doc.Caret);
}

// Copies the selection for later ssAdd calls and cuts its ranges at cell boundaries. Each range is
// walked from its end backwards, and every cut shortens it. With text in paragraph 1,
// one-paragraph cells in 2 and 3 and text in 4, selecting all of them gives four pieces.
void SaveSelectionForAdding(TDoc& doc) {
  TCompoundFragment& saved = *doc.SavedSelection();
  saved.Assign(*doc.Selection);
  std::vector<TDocRange> added;
  for (int32_t i = saved.Count() - 1; i >= 0; --i) {
    TDocRange r = saved.Range(i);
    for (int32_t p = r.End.Par; p > r.Start.Par;) {
      if (!IsTableParagraph(doc, p)) {
        --p;
        continue;
      }
      TDocRange cell;
      GetCellRange(doc, p, cell);
      const int32_t c = CompareDocPos(cell.Start, r.Start);
      // The cell is cut out when it begins after the range does, or begins with it but ends
      // earlier. Otherwise the range begins inside this cell or is the cell, and nothing needs
      // splitting off.
      if (c > 0 || (c == 0 && CompareDocPos(cell.End, r.End) < 0)) {
        if (CompareDocPos(cell.End, r.End) < 0) {
          added.push_back(TDocRange{ParStart(cell.End.Par + 1), r.End});
          r.End = cell.End;
        }
        added.push_back(TDocRange{cell.Start, r.End});
        // What is left ends before the cell; when the cell begins in the range's first paragraph,
        // the remainder collapses at the cell's start.
        r.End = cell.Start.Par > r.Start.Par ? ParEnd(doc, cell.Start.Par - 1) : cell.Start;
      }
      p = cell.Start.Par - 1;
    }
    saved.Range(i) = r;
  }
  for (const TDocRange& r : added) saved.Insert(saved.Count(), r);
  saved.Normalize();
}

void SwapSelectionBuffers(TDoc& doc) {
  std::swap(doc.Selection, doc.SelectionFragments[1]);
  std::swap(doc.Highlight, doc.SecondHighlight);
  // Toggles with each swap, so two swaps restore both the buffers and this mark.
  doc.SelectionBuffersSwapped ^= 1;
}

// ---- Queries ----

bool InSelection(const TDoc& doc, const TDocPos& pos) {
  return DocPosInFragment(pos, *doc.Selection);
}

bool HasSingleSelection(const TDoc& doc) {
  return doc.Selection->Count() == 1 && !DocRangeIsEmpty(doc.Selection->Range(0));
}

// Tests a normalised copy: pieces that meet at a paragraph break, such as neighbouring whole cells
// of a row, count as one range while the selection itself stays unchanged.
bool SelectionIsOneRange(TDoc& doc) {
  TPooledFragment copy;
  copy->Assign(*doc.Selection);
  NormalizeSelectionFragment(doc, *copy);
  return copy->Count() == 1;
}

bool SelectionWithinOneTable(TDoc& doc) {
  if (!CurrentInTable(doc)) return false;
  if (!doc.HasSelection()) return true;
  return SameTable(doc, doc.Selection->Range(0).Start.Par, doc.Selection->Last().End.Par);
}

namespace {

bool ParagraphHasHeadingStyle(const TDoc& doc, int32_t index) {
  if (!doc.Styles || index < 0 || index >= doc.ParCount()) return false;
  const TStyle* style = doc.Styles->Item(doc.Par(index)->Format[paStyle]);
  return style && style->IsHeading();
}

}  // namespace

bool FragmentHasHeadings(TDoc& doc, const TCompoundFragment& f) {
  // A caret-only fragment is judged by the document's caret, not by any position in the fragment.
  if (f.IsCaretOnly()) return ParagraphHasHeadingStyle(doc, doc.Caret.Par);
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TDocRange r = f.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p)
      if (ParagraphHasHeadingStyle(doc, p)) return true;
  }
  return false;
}

bool SelectionHasHeadings(TDoc& doc) {
  return FragmentHasHeadings(doc, *doc.Selection);
}

bool FragmentIsCellBlock(TDoc& doc, const TCompoundFragment& f) {
  if (f.IsCaretOnly()) return false;
  if (!SameTable(doc, f.Range(0).Start.Par, f.Last().End.Par)) return false;
  for (int32_t i = 0; i < f.Count(); ++i) {
    TDocRange cell;
    GetCellRange(doc, f.Range(i).Start.Par, cell);
    // Each range has to reach at least the end of the cell it begins in; where in that cell it
    // begins is not tested.
    if (CompareDocPos(f.Range(i).End, cell.End) < 0) return false;
  }
  return true;
}

bool SelectionCoversNoCell(TDoc& doc) {
  if (!CurrentInTable(doc) || !doc.HasSelection()) return false;
  TPooledFragment split(SplitFragmentByRows(doc, *doc.Selection));
  return split->IsCaretOnly();
}

bool IsAtRowEndOrPartialCells(TDoc& doc) {
  if (!CurrentInTable(doc)) return false;
  if (doc.HasSelection()) return SelectionCoversNoCell(doc);
  return IsRowEndParagraph(doc, doc.Caret.Par);
}

bool RangeIsSingleObject(const TDoc& doc, const TDocRange& r) {
  if (r.Start.Par != r.End.Par || r.End.Offset != r.Start.Offset + 1) return false;
  // The bounds are tested before the code is read, because a range held over from before an edit
  // may reach past the text.
  if (r.Start.Offset < 0 || r.End.Offset > doc.ParLength(r.Start.Par)) return false;
  const uint8_t c = CodeAt(doc, r.Start);
  return c == pcPicture || c == pcObject;
}

bool IsObjectSelected(const TDoc& doc) {
  return HasSingleSelection(doc) && RangeIsSingleObject(doc, doc.Selection->Range(0));
}

TDocObject* ObjectAt(const TDoc& doc, const TDocPos& pos) {
  if (pos.Offset < 0 || pos.Offset >= doc.ParLength(pos.Par)) return nullptr;
  const uint8_t c = CodeAt(doc, pos);
  if (c != pcPicture && c != pcObject) return nullptr;
  const TPar& par = *doc.Par(pos.Par);
  // Codes are indexed by character, while the encoded text holds tags of several bytes, so the
  // offset is converted before the object's handle is read from its tag. A tag cut off by the end
  // of the text gives nullptr.
  const int32_t at = par.StreamOffset(pos.Offset);
  if (at + kTagSize > par.Text.Count()) return nullptr;
  return HandleTo<TDocObject>(TagValue(par.Text.Data() + at));
}

// Goes by the paragraph in which each range starts; 255 stands for ranges in different stories.
int32_t SelectionStory(const TDoc& doc) {
  if (!doc.HasSelection()) return doc.StoryOfParagraph(doc.Caret.Par);
  const int32_t story = doc.StoryOfParagraph(doc.Selection->Range(0).Start.Par);
  for (int32_t i = 1; i < doc.Selection->Count(); ++i)
    if (doc.StoryOfParagraph(doc.Selection->Range(i).Start.Par) != story) return 255;
  return story;
}

bool SelectionInNotes(const TDoc& doc) {
  auto isNote = [&doc](int32_t par) {
    const int32_t s = doc.StoryOfParagraph(par);
    return s == stFootnotes || s == stEndnotes;
  };
  if (!doc.HasSelection()) return isNote(doc.Caret.Par);
  for (int32_t i = 0; i < doc.Selection->Count(); ++i)
    if (isNote(doc.Selection->Range(i).Start.Par)) return true;
  return false;
}

// Tells whether the range cuts through a table row. Staying inside one cell, short of its end, is
// no crossing, and neither are whole rows. The first cell of a two-cell row selected whole is one,
// because its end lies before the row's end.
bool RangeCrossesTable(const TDoc& doc, const TDocRange& r) {
  const bool startIn = IsTableParagraph(doc, r.Start.Par);
  const bool endIn = IsTableParagraph(doc, r.End.Par);
  if (startIn && endIn) {
    TDocRange cell;
    GetCellRange(doc, r.Start.Par, cell);
    if (r.End.Par <= cell.End.Par && CompareDocPos(r.End, cell.End) < 0) return false;
  }
  TDocRange row;
  if (startIn) {
    GetRowRange(doc, r.Start.Par, row);
    if (CompareDocPos(r.Start, row.Start) > 0) return true;
  }
  if (endIn) {
    GetRowRange(doc, r.End.Par, row);
    if (CompareDocPos(r.End, row.End) < 0) return true;
  }
  return false;
}

bool RangeIsWholeWords(const TDoc& doc, const TDocRange& r) {
  if (DocRangeIsEmpty(r) || RangeIsSingleObject(doc, r)) return false;
  for (const TDocPos& end : {r.Start, r.End}) {
    const int32_t n = doc.ParLength(end.Par);
    // The edges of a paragraph count as word boundaries, which also keeps the two reads below
    // within the codes.
    if (end.Offset <= 0 || end.Offset >= n) continue;
    const uint8_t* codes = doc.Par(end.Par)->Codes.Data();
    // One separator on either side of the position is enough. If the space is a separator, 3..5 in
    // "ab cd" passes, while 1..5 fails because it starts between two letters.
    if (!IsWordSeparatorCode(codes[end.Offset - 1]) && !IsWordSeparatorCode(codes[end.Offset]))
      return false;
  }
  return true;
}

bool FragmentIsWholeWords(const TDoc& doc, const TCompoundFragment& f) {
  for (int32_t i = 0; i < f.Count(); ++i)
    if (!RangeIsWholeWords(doc, f.Range(i))) return false;
  return true;
}

bool RangeContainsControlCodes(const TDoc& doc, const TDocRange& r) {
  for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
    const int32_t from = p == r.Start.Par ? r.Start.Offset : 0;
    // The end offset is limited to the paragraph's length, so a range reaching too far does not
    // read behind the codes.
    const int32_t to = std::min(p == r.End.Par ? r.End.Offset : doc.ParLength(p), doc.ParLength(p));
    const uint8_t* codes = doc.Par(p)->Codes.Data();
    for (int32_t o = std::max(from, 0); o < to; ++o)
      if (codes[o] < 32) return true;
  }
  return false;
}

bool RangeContainsCellMark(const TDoc& doc, const TDocRange& r) {
  for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
    if (!EndsWithCellMark(doc, p)) continue;
    TDocPos last;
    // The cell mark is the paragraph's last character, so its position is length - 1; a range that
    // stops before it does not contain it.
    MakeDocPos(p, doc.ParLength(p) - 1, last);
    if (DocPosInRange(last, r)) return true;
  }
  return false;
}

// ---- Ranges of stories ----

TDocRange GetWholeDocumentRange(const TDoc& doc) {
  const int32_t last = doc.ParCount() - 1;
  TDocRange r;
  MakeDocRange(0, 0, last, doc.ParLength(last), r);
  return r;
}

TDocRange GetMainTextRange(const TDoc& doc) {
  const int32_t last = doc.MainLastParagraph();
  TDocRange r;
  MakeDocRange(0, 0, last, doc.ParLength(last), r);
  return r;
}

// Gives a zeroed, empty range when no header or footer is being edited or its paragraph numbers do
// not fit the document, so callers need no separate check before using the positions.
TDocRange GetHeaderFooterRange(const TDoc& doc) {
  TDocRange r{};
  if (doc.IsHeaderFooterEdited() && doc.EditedFirstPar >= 0 && doc.EditedLastPar < doc.ParCount() &&
      doc.EditedFirstPar <= doc.EditedLastPar)
    MakeDocRange(doc.EditedFirstPar, 0, doc.EditedLastPar, doc.ParLength(doc.EditedLastPar), r);
  return r;
}

void GetStoriesFragment(const TDoc& doc, TCompoundFragment& f) {
  if (doc.IsHeaderFooterEdited()) {
    const TDocRange r = GetHeaderFooterRange(doc);
    f.SetSingle(r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset);
    return;
  }
  for (int32_t s = stMain; s <= stEndnotes; ++s) {
    if (doc.StoryCounts[static_cast<size_t>(s)] <= 0) continue;
    const int32_t last = doc.StoryLastParagraph(s);
    TDocRange r;
    MakeDocRange(doc.StoryFirstParagraph(s), 0, last, doc.ParLength(last), r);
    // The first story overwrites a caret-only fragment and later ones are appended; ranges the
    // caller already had in f are kept.
    if (f.IsCaretOnly())
      f.Range(0) = r;
    else
      f.Insert(f.Count(), r);
  }
}

// The fragment comes from GetFragment and is handed over to the caller. The ranges are not
// widened: partly selected paragraphs keep their offsets, and a caret gives an empty range at its
// paragraph's start.
TCompoundFragment* GetSelectedParagraphs(const TDoc& doc) {
  TCompoundFragment* f = GetFragment();
  if (doc.HasSelection())
    f->Assign(*doc.Selection);
  else
    f->SetSingle(doc.Caret.Par, 0, doc.Caret.Par, 0);
  return f;
}

int32_t SelectionFirstParagraph(const TDoc& doc) {
  return doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
}

// Counts the selected objects and rules of the wanted kinds, adding them to list and fragment when
// given. Neither is cleared first, so results of several calls can be gathered.
int32_t ObjectsInSelection(const TDoc& doc, std::vector<TDocObject*>* list,
                           TCompoundFragment* fragment, uint32_t flags) {
  int32_t found = 0;
  const TCompoundFragment& sel = *doc.Selection;
  if (sel.IsCaretOnly()) return 0;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TDocRange& r = sel.Range(i);
    for (int32_t p = r.Start.Par; p <= r.End.Par; ++p) {
      TPar& par = *doc.Par(p);
      par.Normalize();
      // The paragraph flags spare a walk through the characters where no wanted kind occurs; the
      // kind of each object is still checked below, as a paragraph can hold both.
      const bool wanted = ((flags & okObjects) && (par.Flags & pfHasObject)) ||
                          ((flags & okRules) && (par.Flags & pfHasRule));
      if (!wanted) continue;
      const int32_t from = p == r.Start.Par ? r.Start.Offset : 0;
      const int32_t to = std::min(p == r.End.Par ? r.End.Offset : par.Length(), par.Length());
      for (int32_t o = from; o < to; ++o) {
        TDocPos pos;
        MakeDocPos(p, o, pos);
        TDocObject* object = ObjectAt(doc, pos);
        if (!object) continue;
        if (!(flags & (object->IsHorizontalRule() ? okRules : okObjects))) continue;
        ++found;
        // Refreshes the object's paragraph number as a side effect, even when the caller just
        // wants the count.
        object->ParIndex = p;
        if (list) list->push_back(object);
        if (fragment) {
          TDocRange one;
          MakeDocRange(p, o, p, o + 1, one);
          if (fragment->IsCaretOnly())
            fragment->Range(0) = one;
          else
            fragment->Insert(fragment->Count(), one);
        }
      }
    }
  }
  return found;
}

// ---- Repainting ----

void RepaintRange(TDoc& doc, const TDocRange& range) {
  TPooledFragment f;
  f->SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
  RepaintFragment(doc, *f);
}

void RepaintFragment(TDoc& doc, const TCompoundFragment& f) {
  if (f.IsCaretOnly()) return;
  // A selected cell mark calls for a repaint of the whole window, after which painting single
  // ranges would be pointless. Without table rows the search through the paragraphs is skipped.
  if (doc.TableRows.Count() > 0) {
    for (int32_t i = 0; i < f.Count(); ++i)
      if (RangeContainsCellMark(doc, f.Range(i))) {
        if (doc.Window) doc.Window->Repaint();
        return;
      }
  }
  IDocLayout* layout = DocLayout();
  if (!layout) return;
  for (int32_t i = 0; i < f.Count(); ++i)
    if (!DocRangeIsEmpty(f.Range(i))) layout->RepaintRange(doc, f.Range(i));
}

// Repaints just what differs between the previous range and the bounds of the current selection.
// Growing from 10..20 to 10..25 in one paragraph repaints 20..25; when both ends moved there can
// be two pieces. It has to run after the selection has been set.
void RepaintSelectionChange(TDoc& doc, const TDocRange& previous) {
  TDocRange bounds;
  doc.Selection->GetBounds(bounds);
  TDocRange first, second;
  const int32_t n = DocRangesXor(first, second, previous, bounds);
  if (n >= 1) RepaintRange(doc, first);
  if (n >= 2) RepaintRange(doc, second);
}

}  // namespace qv
