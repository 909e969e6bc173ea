/*
 * Lays a range of the document into a box and reports how far it got. LayoutRangeIntoBox hands
 * table rows to LayoutTableIntoBox and puts other paragraphs into a flow child box, where
 * LayoutParagraphsIntoBox places line after line. Along the way range.Start moves past what was
 * placed, and the result bits tell finished, unfinished, nothing placed or a break. Lines that
 * must not be separated are taken back through states saved on the page and marks on a mark stack,
 * so newer states have to go before older ones.
 */
#include "document/layout/BoxLayout.h"

#include <algorithm>
#include <vector>

#include "document/layout/LayoutMarks.h"
#include "document/layout/Measuring.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// Heights of a hostile document can lie near the 32-bit limit (spacing of a million twips and
// more): their sums saturate instead of wrapping round.
int32_t BoxHeightSum(int64_t a, int64_t b) {
  // The operands are 64-bit, so the addition cannot overflow before the clamp; callers widen a
  // value before negating it for the same reason.
  return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

bool IsDraft(const TDoc& doc) {
  return doc.ViewMode != vmPrintLayout;
}

bool Balancing(const TDoc& doc) {
  return doc.Flag(dfBalancingColumns);
}

bool RangeFinished(const TDocRange& r) {
  return CompareDocPos(r.Start, r.End) >= 0;
}

bool StoryFirst(const TDoc& doc, int32_t p) {
  return doc.StoryFirstParagraph(doc.StoryOfParagraph(p)) == p;
}

bool StoryLast(const TDoc& doc, int32_t p) {
  return doc.StoryLastParagraph(doc.StoryOfParagraph(p)) == p;
}

// The paragraph starts its cell: the previous one ends a cell or row, or is outside the
// table.
bool StartsCell(const TDoc& doc, int32_t p) {
  if (!IsTableParagraph(doc, p)) return false;
  if (p == 0 || !IsTableParagraph(doc, p - 1)) return true;
  return EndsWithCellMark(doc, p - 1) || IsRowEndParagraph(doc, p - 1);
}

bool EndsCell(const TDoc& doc, int32_t p) {
  return IsTableParagraph(doc, p) && (EndsWithCellMark(doc, p) || IsRowEndParagraph(doc, p));
}

int32_t StyleOf(const TDoc& doc, int32_t p) {
  return doc.Par(p)->Format[paStyle];
}

// The column's last line so far belongs to a table paragraph.
bool PreviousLineInTable(TBox* box) {
  TBox* column = box->FindColumnOrFlowBox();
  const TLine* line = (column ? column : box)->LastLine(0xFFFFFFFFu);
  return line && line->Par && IsTableParagraph(*box->Document, line->Par->Index);
}

// Every body line of the page lies in the range.
bool PageHoldsOnlyRange(const TBox* box, const TDocRange& range) {
  if (!box->Page) return true;
  for (const TLine* line : box->Page->CollectLines(AreaBit(akBody))) {
    const TDocPos pos = DocPosAt(line->Par->Index, line->FirstPos);
    if (!DocPosInRangeInclusive(pos, range)) return false;
  }
  return true;
}

// The paragraph's last line ends with a page or column break; a break is always followed by
// the paragraph mark, which then stands alone on the last line, so the line before it counts.
bool EndsWithPageOrColumnBreak(const TPar& par) {
  const int32_t n = par.LineCount();
  if (n == 0) return false;
  const TLine* last = LineOf(par, n - 1);
  if (last->EndsWithPageOrColumnBreak()) return true;
  return last->Count == 1 && n > 1 && LineOf(par, n - 2)->EndsWithPageOrColumnBreak();
}

int32_t AutoValue(int32_t v) {
  return v == kAutoSpacing ? kAutoSpacingTwips : v;
}

// The space-after of the paragraph of the box's last line.
int32_t LastLineSpaceAfter(const TBox* box) {
  for (int32_t i = box->LineCount() - 1; i >= 0; --i)
    if (const TLine* line = box->Line(i)) return line->Par->LayoutValues[lvSpaceAfter];
  return 0;
}

bool HasLine(const TBox* box) {
  for (int32_t i = 0; i < box->LineCount(); ++i)
    if (box->Line(i)) return true;
  return false;
}

// Works out the space before and after paragraph p with its neighbours taken into account. Between
// ordinary paragraphs the gap collapses to the larger value: with 200 after the previous one and
// 240 before this one, before becomes 40. The previous paragraph's LayoutValues are read here, so
// they must be set first.
void EffectiveSpacing(TBox* box, int32_t p, bool atTop, int32_t& before, int32_t& after) {
  TDoc& doc = *box->Document;
  const TPar& par = *doc.Par(p);
  const bool inTable = IsTableParagraph(doc, p);
  const bool first = StoryFirst(doc, p);
  const bool last = StoryLast(doc, p);
  const bool startsCell = StartsCell(doc, p);
  const bool endsCell = EndsCell(doc, p);
  const bool sameStyleRule = par.Format[paNoSpaceSameStyle] != 0;
  const bool boxHasLines = HasLine(box);

  // Space before.
  int32_t sb = par.Format[paSpaceBefore];
  // The automatic value is a marker and not a size, so it has to get past this test.
  if (sb <= 0 && sb != kAutoSpacing) {
    sb = 0;
  } else if (!inTable && PreviousLineInTable(box)) {
    sb = AutoValue(sb);
  } else {
    if (sameStyleRule && !first && !startsCell && p > 0 && StyleOf(doc, p - 1) == StyleOf(doc, p))
      sb = 0;
    else if (sb == kAutoSpacing)
      sb = boxHasLines && !ParagraphsShareList(doc, p - 1, p) ? kAutoSpacingTwips : 0;
    if (!IsDraft(doc)) {
      if (boxHasLines) {
        // In print layout the deduction comes from the last line in this box, so space left behind
        // in an earlier box does not shorten the first paragraph here.
        sb = std::max(0, sb - LastLineSpaceAfter(box));
      } else if (atTop && box->AreaKind == akBody && !first && !inTable &&
                 par.Format[paPageBreakBefore] == 0) {
        const TPar& prev = *doc.Par(p - 1);
        // At the top of a body box the space before disappears when the text merely flowed over,
        // but stays when the previous paragraph ended with an explicit page or column break.
        if (!EndsWithPageOrColumnBreak(prev)) sb = 0;
      }
    } else if (!first && !startsCell) {
      sb = std::max(0, sb - doc.Par(p - 1)->LayoutValues[lvSpaceAfter]);
    }
  }

  // Space after.
  int32_t sa = par.Format[paSpaceAfter];
  if (sa <= 0 && sa != kAutoSpacing) {
    sa = 0;
  } else if (!inTable && !last && p + 1 < doc.ParCount() && IsTableParagraph(doc, p + 1)) {
    sa = AutoValue(sa);
  } else if (sameStyleRule && !last && !endsCell && p + 1 < doc.ParCount() &&
             StyleOf(doc, p + 1) == StyleOf(doc, p)) {
    sa = 0;
  } else if (sa == kAutoSpacing) {
    const bool lastOfCell = endsCell && par.Format[paTableNesting] == 1;
    // Automatic space after is dropped at the end of the story, at the end of an outermost cell
    // and between items of one list.
    sa = last || lastOfCell || ParagraphsShareList(doc, p, p + 1) ? 0 : kAutoSpacingTwips;
  }
  before = sb;
  after = sa;
}

// The first line of the paragraph that starts at the offset (the line holding it otherwise).
int32_t LineStartingAt(const TPar& par, int32_t offset) {
  for (int32_t i = 0; i < par.LineCount(); ++i)
    if (LineOf(par, i)->FirstPos == offset) return i;
  return std::max(0, LineAtOffset(par, offset, 0, false));
}

// Restores the given saved state (dropping newer ones) and drops it.
void RestoreAndDrop(TPage* page, TLayoutState*& state) {
  if (!page || !state) return;
  // Restoring works on the newest state, so the states above the wanted one go first. Clearing the
  // pointer at the end turns a later Drop of it into a no-op.
  while (!page->SavedStates.empty() && page->SavedStates.back().get() != state)
    page->DropTopLayoutState();
  page->RestoreLayoutState();
  page->DropLayoutState(state);
  state = nullptr;
}

// Discards the saved state and thereby accepts what was placed since it was pushed.
void Drop(TPage* page, TLayoutState*& state) {
  if (page && state) page->DropLayoutState(state);
  state = nullptr;
}

bool HasNotes(const TDoc& doc) {
  return doc.StoryCounts[stFootnotes] > 0 || doc.StoryCounts[stEndnotes] > 0;
}

bool PendingIsEmpty(const TCompoundFragment& f) {
  return f.Count() == 0 || f.IsCaretOnly();
}

// Space kept above the first footnote of a column for the separator line.
constexpr int32_t kFootnoteSeparatorTwips = 270;

// Lays the page's pending footnote ranges into the column's footnote area, first to last,
// while they finish. False when nothing could be placed.
bool PlaceFootnotes(TBox* box, TPage& page) {
  TBox* area = GetAreaBox(box, akFootnotes);
  if (!area) return false;
  // The first note in a column widens the area's top margin to 270 twips: a margin of 100 asks for
  // 170 more. Without that room no note is placed.
  if (area->IsEmpty() && area->Margins.Top < kFootnoteSeparatorTwips) {
    // The separator's room is granted only by unforced growth.
    int32_t granted = 0;
    const int32_t extra = kFootnoteSeparatorTwips - area->Margins.Top;
    if (!TryGrowBox(area->Parent, area, extra, false, granted)) return false;
    area->Margins.Top = kFootnoteSeparatorTwips;
  }
  bool placed = false;
  TCompoundFragment& pending = *page.PendingFootnotes;
  while (!PendingIsEmpty(pending)) {
    TDocRange r = pending.Range(0);
    if (!DocRangeIsEmpty(r)) {
      const uint8_t result = LayoutRangeIntoBox(area, r);
      if (!(result & lrNothingPlaced)) placed = true;
      if (!RangeFinished(r)) {
        // The part that did not fit stays first in the list, starting where the layout stopped, so
        // that a later call goes on from there.
        pending.Range(0).Start = r.Start;
        break;
      }
    }
    if (pending.Count() == 1)
      pending.Reset();
    else
      pending.Delete(0);
  }
  return placed;
}

bool FitsAfterGrowing(TBox* box, int32_t needed, bool force) {
  const int32_t room = box->Height() - box->Margins.Top - box->Margins.Bottom;
  if (needed <= room) return true;
  int32_t granted = 0;
  return TryGrowBox(box->Parent, box, needed - room, force, granted);
}

}  // namespace

bool ParagraphsShareList(const TDoc& doc, int32_t a, int32_t b) {
  // The bounds test lets callers pass p - 1 or p + 1 at either end of the document; list 0 means
  // no list.
  if (a < 0 || b < 0 || a >= doc.ParCount() || b >= doc.ParCount()) return false;
  const int32_t list = doc.Par(a)->Format[paList];
  return list != 0 && doc.Par(b)->Format[paList] == list;
}

bool IsPlaced(const TPar& par) {
  if ((par.Flags & pfLinesBuilt) == 0 || par.LineCount() == 0) return false;
  const TLine* last = LineOf(par, par.LineCount() - 1);
  return last && last->Box != nullptr;
}

// Climbs from the box to its column and wants the last child at each step; the column's own place
// among its siblings is not tested.
bool IsLastOnPage(const TBox* box) {
  for (const TBox* b = box; b && b->Parent && !b->Is(bfColumn); b = b->Parent)
    if (b->Parent->LastChild() != b) return false;
  return true;
}

// Table paragraphs take the box's width in each view. Other text uses the page width less its
// margins in vmDraft, the normal view's text metrics in vmDraftWrapped, and the box again in print
// layout.
int32_t AvailableWidth(TBox* box, int32_t par) {
  TDoc& doc = *box->Document;
  if (!IsTableParagraph(doc, par) && doc.ViewMode == vmDraft) {
    if (TSection* section = doc.SectionOfParagraph(par)) {
      const TPageSetup& s = section->PageSetup;
      return s.PageWidth - s.MarginLeft - s.MarginRight;
    }
  }
  if (!IsTableParagraph(doc, par) && doc.ViewMode == vmDraftWrapped) {
    int32_t left = 0, width = 0;
    NormalViewTextMetrics(doc, left, width);
    return width;
  }
  return box->Width() - box->Margins.Left - box->Margins.Right;
}

// In print layout a table row is decided as a whole: a header row, or one keeping paragraph in any
// cell, keeps the row with the next. A plain paragraph with a page, column or section break inside
// does not keep.
bool KeepsWithNext(TDoc& doc, int32_t p) {
  if (p < 0 || p >= doc.ParCount()) return false;
  const TPar& par = *doc.Par(p);
  if (IsTableParagraph(doc, p)) {
    if (IsDraft(doc)) {
      const TTableBox* table = TableBoxBeingBuilt();
      return table && table->Is(bfTableStart);
    }
    TDocRange row;
    GetRowRange(doc, p, row);
    const TTableRow* format = GetRowFormat(doc, p);
    if (format && format->HeaderRow) return true;
    for (int32_t q = row.Start.Par; q <= row.End.Par; ++q)
      if (doc.Par(q)->Format[paKeepNext]) return true;
    return false;
  }
  return par.Format[paKeepNext] != 0 &&
         !RunHasPageColumnOrSectionBreak(par.Codes.Data(), par.Codes.Count());
}

// Places lines of the one paragraph at range.Start, which moves on to the first position not
// placed. The order of steps matters: spacing and note numbers can cause lines to be rebuilt, so
// both are settled before lines are measured against the room.
uint8_t LayoutParagraphsIntoBox(TBox* box, TDocRange& range) {
  TDoc& doc = *box->Document;
  TPage* page = box->Page;
  const TDocPos entry = range.Start;
  bool atTop = box->IsAtTop();
  const int32_t p = range.Start.Par;
  TPar& par = *doc.Par(p);
  par.Index = p;
  const int32_t w = AvailableWidth(box, p);
  const bool print = !IsDraft(doc);
  const bool inTable = IsTableParagraph(doc, p);
  const bool balancing = Balancing(doc);
  // Note texts hold no note references of their own; one that a damaged file put there is not
  // followed (its notes would be collected into the very list being laid out).
  const int32_t story = doc.StoryOfParagraph(p);
  const bool inNotes = story == stFootnotes || story == stEndnotes;

  // Page break before.
  if (par.Format[paPageBreakBefore] && box->AreaKind == akBody && print && page &&
      page->FirstLine(AreaBit(akBody))) {
    TDocRange row{};
    if (inTable) GetRowRange(doc, p, row);
    // The break is taken only when the page already has body text, or the paragraph would move on
    // from each new page again. A cell still without lines stays when the page holds nothing but
    // its own row.
    if (!(inTable && !HasLine(box) && PageHoldsOnlyRange(box, row))) return lrPageEnd;
  }

  // Effective spacing (only at the paragraph's start) and the lines.
  bool rebuild = (par.Flags & pfLinesBuilt) == 0 || par.LineCount() == 0;
  // A part continued in another box keeps the spacing found at the paragraph's start.
  if (range.Start.Offset == 0) {
    int32_t before = 0, after = 0;
    EffectiveSpacing(box, p, atTop, before, after);
    if (before != par.LayoutValues[lvSpaceBefore] || after != par.LayoutValues[lvSpaceAfter]) {
      par.LayoutValues[lvSpaceBefore] = before;
      par.LayoutValues[lvSpaceAfter] = after;
      rebuild = true;
    }
  }
  if (rebuild) par.RebuildLines(true, w);
  if (par.LabelPar) par.LabelPar->Index = p;

  int32_t first = LineStartingAt(par, range.Start.Offset);
  {
    int32_t rightIndent = par.Format[paRightIndent];
    if (rightIndent < 0 && !print) rightIndent = 0;
    const int32_t units = LineLayout().LayoutWidthPixels(par, w - rightIndent);
    // Note numbers: texts follow their references; references take the page's numbers.
    bool renumbered = false;
    // Note positions come from the field index: an edit may have left it stale.
    if (HasNotes(doc)) UpdateFieldIndex(doc);
    if (box->AreaKind == akFootnotes || box->AreaKind == akEndnotes) {
      renumbered = SyncNoteNumberMarks(par);
    } else if (page && HasNotes(doc)) {
      // Local copies go into the renumbering, so the page's own counters advance only when a line
      // with a reference is placed.
      int32_t footnote = page->NextFootnote, endnote = page->NextEndnote;
      renumbered = RenumberNoteReferences(par, first, footnote, endnote);
    }
    // A new number can have another width, so the lines are built again from the first one to be
    // placed.
    if (renumbered) BuildLines(par, first, units);
    for (int32_t i = first; i < par.LineCount() && !renumbered; ++i) {
      const TLine* line = LineOf(par, i);
      if (line->AvailableWidth != units || (line->Flags & lfFittedObject)) {
        BuildLines(par, i, units);
        break;
      }
    }
    // Rebuilding may have moved the line breaks, so the index is looked up again.
    first = LineStartingAt(par, range.Start.Offset);
  }

  int32_t last = par.LineCount() - 1;
  if (range.End.Par == p) {
    for (int32_t i = first; i < par.LineCount(); ++i) {
      const TLine* line = LineOf(par, i);
      if (line->FirstPos + line->Count >= range.End.Offset) {
        last = i;
        break;
      }
    }
  }

  const bool multiLine = par.LineCount() > 1;
  const bool keepTogether = par.Format[paKeepTogether] != 0;
  const bool widowControl = par.Format[paWidowControl] != 0;
  const bool noteArea = box->AreaKind <= akEndnotes;
  TLayoutState* keepState = nullptr;
  TLayoutState* widowState = nullptr;
  uint8_t breaks = 0;
  bool didNotFit = false;
  int32_t placed = 0;
  bool lastPlaced = false;

  for (int32_t i = first; i <= last; ++i) {
    TLine* line = LineOf(par, i);
    if (print && HasLine(box) && (line->Flags & lfFittedObject) && !inTable &&
        box->AreaKind == akBody) {
      TBox* column = box->FindColumnBox();
      if (!column || column->ColumnIndex == -1) {
        breaks |= lrPageEnd;
        break;
      }
    }
    if (noteArea && multiLine && page) {
      // Saved before the first line, to take the whole paragraph back if needed. At the top of a
      // box no state is saved, so the lines stay and the layout moves forward.
      if (i == 0 && !atTop && (keepTogether || widowControl) && !keepState)
        keepState = page->PushLayoutState();
      if (widowControl && !keepTogether && i == par.LineCount() - 2 && placed > 1 &&
          last == par.LineCount() - 1 && !widowState)
        widowState = page->PushLayoutState();
    }

    // A line with a footnote reference can be taken back with its notes.
    const TField* footnoteRef = line->Extras().FootnoteRef;
    TLayoutState* noteState = print && page && footnoteRef ? page->PushLayoutState() : nullptr;

    // Fit.
    const int32_t lineTwips = doc.PixelsToTwips(line->Height);
    const int32_t room = box->Height() - box->Margins.Top - box->Margins.Bottom;
    const int32_t needed = BoxHeightSum(lineTwips, box->UsedHeight);
    if (needed > room) {
      const bool loneBreak = line->IsLoneBreak();
      // A line at the top of the box may force growth, as it could otherwise be refused in box
      // after box; while columns are balanced nothing is forced.
      const bool force = (atTop || loneBreak) && !balancing;
      int32_t granted = 0;
      if (!TryGrowBox(box->Parent, box, BoxHeightSum(needed, -int64_t{room}), force, granted)) {
        const TBox* parent = box->Parent;
        const bool parentGrows = parent && parent->Kind == bkCell &&
                                 (parent->Is(bfRowEnd) || parent->Is(bfMergeContinuation));
        // Header and footer lines, lines under a row-end or merge-continuation cell, and lone
        // breaks outside balancing are placed even when the box cannot grow.
        if (box->AreaKind != akHeaderFooter && !parentGrows && (!loneBreak || balancing)) {
          const int32_t spaceAfter = par.LayoutValues[lvSpaceAfter];
          // The paragraph's last line may hang over by its space after: with room 1000, needed
          // 1100 and 120 after, the remaining 980 fits. This is limited to body text outside
          // tables in the last box of its column.
          const bool exception =
              i == par.LineCount() - 1 && box->AreaKind == akBody && spaceAfter > 0 && !inTable &&
              IsLastOnPage(box) && !balancing &&
              FitsAfterGrowing(box, BoxHeightSum(needed, -int64_t{spaceAfter}), false);
          if (!exception) {
            Drop(page, noteState);
            didNotFit = true;
            break;
          }
        }
      }
    }

    // Place the line.
    line->Box = box;
    line->BoxIndex = box->Lines.Count();
    line->Top = box->UsedHeight;
    box->Lines.Add(line);
    box->UsedHeight = BoxHeightSum(box->UsedHeight, lineTwips);
    ++placed;
    lastPlaced = i == par.LineCount() - 1;

    bool notesPending = false;
    if (footnoteRef && page && !inNotes) {
      if (print) {
        // The notes go into the column's footnote area; when nothing of them fits, the line
        // moves on with them, or at the top of the box stays while they wait for the next page.
        line->CollectNoteRanges(0, *page->PendingFootnotes);
        // This state is newer than noteState and already includes the placed line, so restoring it
        // takes back only the attempt at the notes. Restoring noteState removes the line as well.
        TLayoutState* topState = atTop ? page->PushLayoutState() : nullptr;
        if (!PlaceFootnotes(box, *page)) {
          if (topState) {
            RestoreAndDrop(page, topState);
            Drop(page, noteState);
          } else {
            RestoreAndDrop(page, noteState);
            // The line is out of the box again and range.Start has not moved past it, so the next
            // page begins with it.
            --placed;
            lastPlaced = false;
            breaks |= lrPageEnd;
            break;
          }
          notesPending = true;
        } else {
          if (footnoteRef->Automatic) page->NextFootnote = footnoteRef->NoteNumber + 1;
          notesPending = !PendingIsEmpty(*page->PendingFootnotes);
          Drop(page, topState);
          Drop(page, noteState);
        }
      } else if (footnoteRef->Automatic) {
        page->NextFootnote = footnoteRef->NoteNumber + 1;
      }
    }
    Drop(page, noteState);
    // A custom mark has no number: the running number goes on from the last automatic one.
    const TField* endnoteRef = line->Extras().EndnoteRef;
    if (endnoteRef && endnoteRef->Automatic && page) page->NextEndnote = endnoteRef->NoteNumber + 1;

    atTop = false;
    const int32_t end = line->FirstPos + line->Count;
    // At the paragraph's end the position becomes the start of the next one while the range goes
    // on; otherwise it is held at the range's end so that it cannot pass it.
    if (end >= par.Length() && range.End.Par > p)
      range.Start = DocPosAt(p + 1, 0);
    else
      range.Start = DocPosAt(p, std::min(end, range.End.Par == p ? range.End.Offset : end));
    if (notesPending) breaks |= lrPageEnd;
    const uint8_t c = line->Count > 0 ? line->CodeAt(line->Count - 1) : 0;
    // A section break is reported in each view, page and column breaks only in print layout.
    if (c == pcSectionBreak) breaks |= lrSectionBreak;
    if (print && c == pcColumnBreak) breaks |= lrColumnBreak;
    if (print && (c == pcPageBreak || (c == pcParMark && line->IsBreakBeforeMark() &&
                                        line->CodeAt(line->Count - 2) == pcPageBreak)))
      breaks |= lrPageEnd;
    if (print && (line->Flags & lfFittedObject) && box->AreaKind == akBody && !inTable)
      breaks |= lrPageEnd;
    if (breaks) break;
  }

  if (didNotFit) {
    if (widowState && !lastPlaced) {
      const int32_t restart = par.LineCount() - 2;
      RestoreAndDrop(page, widowState);
      range.Start = DocPosAt(p, LineOf(par, restart)->FirstPos);
      placed = 0;
      // The count of lines that stay is worked out anew because the keep-together test below
      // depends on it.
      for (int32_t i = first; i < restart; ++i) ++placed;
    }
    // All lines are taken back when fewer than two would stay behind or the paragraph must not be
    // split. With five lines and room for one, placed is 1 and the whole paragraph moves on.
    if (keepState && (placed < 2 || (keepTogether && !lastPlaced))) {
      RestoreAndDrop(page, keepState);
      range.Start = DocPosAt(p, 0);
    }
  }
  // The keep-together state lies below the widow state on the page's stack.
  Drop(page, widowState);
  Drop(page, keepState);

  uint8_t result;
  // Taking lines back can return range.Start to where it was on entry, so this also covers a
  // paragraph that was placed and then withdrawn.
  if (SameDocPos(range.Start, entry))
    result = lrNothingPlaced;
  else if (RangeFinished(range))
    result = lrFinished;
  else
    result = lrNotFinished;
  return static_cast<uint8_t>(result | breaks);
}

// Opens a chain at a paragraph that keeps with the next and finds its last link. If 4 and 5 keep
// and 6 does not, LastPar is 5, and LayoutRangeIntoBox closes the chain once some of 6 is placed.
// The mark allows a return to the chain's start.
void StartKeepChain(TBox* box, const TDocRange& range, TKeepChain& chain, TMarkStack& marks,
                    uint8_t result) {
  TDoc& doc = *box->Document;
  const TDocPos& at = range.Start;
  const int32_t p = at.Par;
  if (chain.Open || at.Offset != 0 || box->AreaKind > akEndnotes || !KeepsWithNext(doc, p)) return;
  chain.Open = true;
  chain.AtTop = box->IsAtTop();
  chain.Start = at;
  chain.LastPar = p;
  if (IsTableParagraph(doc, p)) {
    TDocRange row;
    GetRowRange(doc, p, row);
    chain.LastPar = row.End.Par;
  }
  while (chain.LastPar + 1 <= range.End.Par && chain.LastPar + 1 < doc.ParCount() &&
         KeepsWithNext(doc, chain.LastPar + 1)) {
    int32_t next = chain.LastPar + 1;
    if (IsTableParagraph(doc, next)) {
      TDocRange row;
      GetRowRange(doc, next, row);
      next = row.End.Par;
    }
    chain.LastPar = next;
  }
  marks.Push(mkKeepChain, result);
}

// Empties the box first, so it can be laid out repeatedly; the pixel rectangle is updated last,
// after the children have been aligned.
void LayoutHeaderFooterBox(TBox* box, TDocRange& range, bool footer) {
  box->ReleaseChildren();
  box->UsedHeight = 0;
  LayoutRangeIntoBox(box, range);
  if (footer)
    AlignChildrenBottom(box);
  else
    AlignChildrenTop(box);
  box->UpdatePixelRect();
}

namespace {
std::vector<std::vector<TLayoutMark>>& MarkListPool() {
  static auto* pool = new std::vector<std::vector<TLayoutMark>>;
  return *pool;
}
}  // namespace

std::vector<TLayoutMark> TakeMarkList() {
  std::vector<std::vector<TLayoutMark>>& pool = MarkListPool();
  if (pool.empty()) {
    std::vector<TLayoutMark> marks;
    marks.reserve(16);
    return marks;
  }
  std::vector<TLayoutMark> marks = std::move(pool.back());
  pool.pop_back();
  return marks;
}

void GiveMarkList(std::vector<TLayoutMark>&& marks) {
  // Clearing keeps the list's capacity in practice, so the next taker can fill it without
  // allocating.
  marks.clear();
  try {
    MarkListPool().push_back(std::move(marks));
  } catch (...) {
    // No room to keep it (the mark stack's destructor gives it back): it is freed.
  }
}

// Each pass lays out one paragraph or hands over a table, until the range is finished, the box is
// full or a break ends it. Marks are pushed before content that may have to be withdrawn, then
// rolled back or released.
uint8_t LayoutRangeIntoBox(TBox* box, TDocRange& range) {
  TDoc& doc = *box->Document;
  TMarkStack marks(box->Page);
  TKeepChain chain;
  uint8_t result = 0;
  const TDocPos entry = range.Start;

  while (!RangeFinished(range) && range.Start.Par < doc.ParCount()) {
    const int32_t p = range.Start.Par;
    const bool inTable = IsTableParagraph(doc, p);

    if (inTable && box->Kind != bkCell && TableRowsNamed(doc, p)) {
      if (LayoutTableIntoBox(box, range, entry, marks, chain, result)) continue;
      return result;
    }
    if (!inTable) StartKeepChain(box, range, chain, marks, result);

    // The flow box: the last child when it is one, else a new one.
    TBox* flow = box->LastChild();
    if (!flow || !flow->Is(bfFlow)) {
      // Consecutive paragraphs share the last flow box. The mark comes before a new one is added,
      // so that a paragraph of which nothing fits leaves no empty box behind.
      marks.Push(mkParagraphRun, result);
      flow = GetBox(box, bkBox);
      flow->Flags = bfFlow;
      flow->AreaKind = box->AreaKind;
      const int32_t top = box->Margins.Top + [&] {
        int32_t h = 0;
        for (int32_t i = 0; i < box->ChildCount(); ++i) h += box->Child(i)->Height();
        return h;
      }();
      flow->Rect = {0, top, box->Width(), top};
      flow->Margins.Left = box->Margins.Left;
      flow->Margins.Right = box->Margins.Right;
      box->AddChild(flow);
    }

    TDocRange sub = range;
    // LayoutParagraphsIntoBox works on one paragraph, so the range is cut at its end.
    if (range.End.Par != p) sub.End = DocPosAt(p, doc.ParLength(p));
    const uint8_t r = LayoutParagraphsIntoBox(flow, sub);
    result |= r & kBreakResults;

    if (r & lrNothingPlaced) {
      uint8_t flags = 0;
      marks.RollBack(mkParagraphRun, flags);
      if (chain.Open) {
        // A chain that began at the top of the box, or that meets a page end, is left as placed.
        // Otherwise it is withdrawn as a whole, and range.Start and the result go back to what
        // they were when it opened.
        if (chain.AtTop || (r & lrPageEnd)) {
          marks.Release(mkKeepChain);
        } else if (marks.RollBack(mkKeepChain, flags)) {
          range.Start = chain.Start;
          result = flags;
        }
        chain.Open = false;
      }
      // When nothing from this call is left in place, the result must say so, whatever earlier
      // passes reported.
      if (!(result & lrNotFinished) || SameDocPos(range.Start, entry))
        result = static_cast<uint8_t>((result & ~(lrNotFinished | lrFinished)) | lrNothingPlaced);
      return result;
    }
    marks.Release(mkParagraphRun);
    range.Start = sub.Start;
    if (range.End.Par != p && SameDocPos(sub.Start, sub.End)) range.Start = DocPosAt(p + 1, 0);
    // The chain has held once the paragraph after its last link has something placed here.
    if (chain.Open && (RangeFinished(range) || p > chain.LastPar)) {
      marks.Release(mkKeepChain);
      chain.Open = false;
    }

    if (r & lrNotFinished) {
      result |= lrNotFinished;
      if (chain.Open) {
        uint8_t flags = 0;
        // The box is full within the chain, so the part already placed is withdrawn with it,
        // unless the chain began at the top of the box.
        if (!chain.AtTop && marks.RollBack(mkKeepChain, flags)) {
          range.Start = chain.Start;
          if (SameDocPos(range.Start, entry))
            result = static_cast<uint8_t>((flags & ~lrNotFinished) | lrNothingPlaced);
        } else {
          marks.Release(mkKeepChain);
        }
      }
      return result;
    }
    if (RangeFinished(range))
      result = static_cast<uint8_t>((result | lrFinished) & ~lrNotFinished);
    else
      result |= lrNotFinished;
    // A break ends the box even when the range has more to lay out, and an open chain stays as
    // placed.
    if (r & kBreakResults) {
      if (chain.Open) marks.Release(mkKeepChain);
      return result;
    }
  }
  return result;
}

}  // namespace qv
