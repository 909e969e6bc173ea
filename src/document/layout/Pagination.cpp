/*
 * Breaks the document into pages and keeps the result usable after edits. Paginate drops the pages
 * from a given index on, then makes page after page: it carries over the pending notes, builds
 * header and footer, and calls FillPageStep until no further section area may follow.
 * FillSectionArea fills the columns and finds its place by looking up the last body line that
 * stands in a box, so the links between lines and boxes are themselves the record of progress.
 * Trial layouts are bracketed by PushLayoutState, RestoreLayoutState and DropLayoutState. The
 * remaining functions paginate on demand, rebreak one paragraph in place and find the visible
 * pages.
 */
#include "document/layout/Pagination.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "document/layout/BoxLayout.h"
#include "document/layout/Columns.h"
#include "document/layout/Measuring.h"
#include "document/layout/PageArrange.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Tables.h"
#include "foundation/NumUtils.h"

namespace qv {

namespace {

// While this is null, BuildHeaderFooterBox lays the header or footer out without updating its
// fields first.
TUpdatePageFields gUpdatePageFields = nullptr;

// Set by FillSectionArea when its column loop stopped because the next section must start on
// a page of the other parity: the page stays blank but keeps its header and footer.
bool gStoppedForParity = false;

bool IsPrintLayout(const TDoc& doc) {
  return doc.ViewMode == vmPrintLayout;
}

bool NotesPending(const TPage* page) {
  return !page->PendingFootnotes->IsCaretOnly() || !page->PendingEndnotes->IsCaretOnly();
}

// Covers the story from its first paragraph to the end of its last one. The callers check HasStory
// first, since the range needs a first and a last paragraph.
TDocRange WholeStory(const TDoc& doc, int32_t story) {
  const int32_t first = doc.StoryFirstParagraph(story);
  const int32_t last = doc.StoryLastParagraph(story);
  TDocRange r;
  MakeDocRange(first, 0, last, doc.ParLength(last), r);
  return r;
}

bool HasStory(const TDoc& doc, int32_t story) {
  return doc.StoryCounts[static_cast<size_t>(story)] > 0;
}

// The last body line laid out: the body area of the last page that has one, searched from
// the last page, its last section area and its last column.
TLine* FindContinuationLine(const TDoc& doc) {
  for (int32_t p = LaidOutPages(doc) - 1; p >= 0; --p) {
    const TPage* page = PageAt(doc, p);
    for (int32_t a = page->ChildCount() - 1; a >= 0; --a) {
      const TBox* area = page->Child(a);
      if (!area->Is(bfSectionArea)) continue;
      for (int32_t c = area->ChildCount() - 1; c >= 0; --c) {
        const TBox* column = area->Child(c);
        // A column that holds only notes, or a body area without lines, yields nothing here, and
        // the search goes back to the column, area or page before it.
        for (int32_t k = 0; k < column->ChildCount(); ++k) {
          const TBox* box = column->Child(k);
          if (box->Is(bfArea) && box->AreaKind == akBody)
            if (TLine* line = box->LastLine(AreaBit(akBody))) return line;
        }
      }
    }
  }
  return nullptr;
}

bool LineEndsParagraph(const TLine* line) {
  return line->FirstPos + line->Count >= line->Par->Length();
}

// The section that ends at the line: the line ends its paragraph and the paragraph ends a
// section.
TSection* SectionEndingAt(const TLine* line) {
  if (!line || !LineEndsParagraph(line)) return nullptr;
  return line->Par->SectionBreak();
}

// The paragraph a new page starts at.
int32_t PageStartParagraph(TDoc& doc, const TLine* line, const TPage* previous) {
  if (!line) return 0;
  const int32_t p = line->Par->Index;
  // The next section takes over the page only when no notes are left from the one that ended;
  // otherwise the page still belongs to the old section. The result serves to choose a section and
  // its page setup, so a line that merely ends its paragraph needs no step forward.
  if (SectionEndingAt(line) && !(previous && NotesPending(previous)) && p + 1 <= doc.MainLastParagraph())
    return p + 1;
  return p;
}

// Every cell-end paragraph of the table (continuations of vertical merges excepted) is done.
bool AllTableCellsPlaced(TDoc& doc, const TDocRange& table) {
  for (int32_t q = table.Start.Par; q <= table.End.Par; ++q) {
    // Only the paragraphs that close a cell or a row are tested. Cells stand side by side, so the
    // last line found in one of them says nothing about the text left in its neighbours.
    if (!EndsWithCellMark(doc, q) && !IsRowEndParagraph(doc, q)) continue;
    if (IsMergedContinuationCell(doc, q)) continue;
    if (!IsParagraphDone(doc, q)) return false;
  }
  return true;
}

// Where the body continues after the line: after it, after its whole table when the table is
// done, else at the table's start.
TDocPos BodyStartAfter(TDoc& doc, const TLine* line) {
  if (!line) return DocPosAt(0, 0);
  const int32_t p = line->Par->Index;
  if (IsTableParagraph(doc, p)) {
    TDocRange table;
    GetTableRange(doc, p, table);
    if (!AllTableCellsPlaced(doc, table)) return DocPosAt(table.Start.Par, 0);
    return DocPosAt(table.End.Par + 1, 0);
  }
  // The position returned may lie beyond the main text, when its last paragraph is done;
  // FillSectionArea compares it with the end of the text and treats that as finished.
  if (LineEndsParagraph(line)) return DocPosAt(p + 1, 0);
  return DocPosAt(p, line->FirstPos + line->Count);
}

// A footnote of the section already stands on the page.
bool SectionFootnotesOnPage(TDoc& doc, const TPage* page, const TSection* section) {
  for (const TLine* line : page->CollectLines(AreaBit(akFootnotes)))
    if (line->Par && doc.SectionOfParagraph(line->Par->Index) == section) return true;
  return false;
}

// A section's BreakKind describes the break at its end, so sections joined by continuous breaks
// share the page setup of the first of them. If section 0 ends with a page break and section 1
// with a continuous one, section 2 gets the setup of section 1. A section that is not in the list
// uses its own.
TPageSetup& SetupOf(TDoc& doc, TSection* section) {
  int32_t i = doc.Sections.IndexOf(section);
  while (i > 0 && doc.SectionAt(i - 1)->Format.BreakKind == sbContinuous) --i;
  return i >= 0 ? doc.SectionAt(i)->PageSetup : section->PageSetup;
}

int32_t ColumnCountOf(const TDoc& doc, const TSection* section) {
  if (!IsPrintLayout(doc) || !section) return 1;
  return std::clamp(section->Format.ColumnCount, 1, kMaxColumns);
}

// The bottom of the page's last section area, else of its header box, else its top margin.
int32_t NextAreaTop(const TPage* page) {
  for (int32_t i = page->ChildCount() - 1; i >= 0; --i)
    if (page->Child(i)->Is(bfSectionArea)) return page->Child(i)->Rect.Bottom;
  if (page->HeaderBox) return page->HeaderBox->Rect.Bottom;
  return page->Margins.Top;
}

// Sets the column's horizontal extent and side margins; its height starts at 0 and grows with the
// content. Neighbouring columns touch each other, and the gap between them is split into the right
// margin of one and the left margin of the next: a SpaceAfter of 720 gives 360 to each.
void PlaceColumn(TDoc& doc, TPage* page, TBox* area, TBox* column, TSection* section,
                 int32_t i, int32_t n) {
  const bool print = IsPrintLayout(doc);
  if (!print) {
    int32_t left = 0, width = 0;
    NormalViewTextMetrics(doc, left, width);
    column->Rect = {0, 0, area->Width(), 0};
    column->Margins.Left = column->Margins.Right = left;
    return;
  }
  const TPageSetup& setup = SetupOf(doc, section);
  TPageMargins m;
  PageMarginsForParity(doc, setup, page->PageIndex, m);
  if (n == 1) {
    column->Rect = {0, 0, area->Width(), 0};
    column->Margins.Left = m.LeftTwips;
    column->Margins.Right = m.RightTwips;
    return;
  }
  TColumnRecord rec;
  ComputeSectionColumn(section->Format, setup, i, rec);
  int32_t left = 0;
  if (i == 0) {
    column->Margins.Left = m.LeftTwips;
  } else {
    // The column being placed is already the area's last child, so the one before it is at
    // ChildCount() - 2. The column must therefore be added to the area before this call.
    const TBox* previous = area->Child(area->ChildCount() - 2);
    TColumnRecord before;
    ComputeSectionColumn(section->Format, setup, i - 1, before);
    left = previous->Rect.Right;
    column->Margins.Left = before.SpaceAfter / 2;
  }
  int32_t right;
  // The outer columns take in the page margins, so together the columns span the page's width and
  // not just its text area.
  if (i == n - 1) {
    right = m.LeftTwips + rec.Left + rec.Width + m.RightTwips;
    column->Margins.Right = m.RightTwips;
  } else {
    right = m.LeftTwips + rec.RightBoundary;
    column->Margins.Right = rec.SpaceAfter / 2;
  }
  column->Rect = {left, 0, std::max(left, right), 0};
}

// Where a new page's body goes on: the last body line laid out before it and the paragraph
// the page starts at.
struct TContinuation {
  // The defaults are -2 because ContinuationOf uses -1 for "no line yet": the state of the first
  // page can then never equal an untouched TContinuation.
  const TPar* Par = nullptr;
  int32_t FirstPos = -2;
  int32_t Count = -2;
  int32_t StartPar = -2;
  // The notes carried over: how many ranges, and where the first one goes on.
  int32_t Footnotes = -2, FootnotePar = -2, FootnoteOffset = -2;
  int32_t Endnotes = -2, EndnotePar = -2, EndnoteOffset = -2;
  friend bool operator==(const TContinuation&, const TContinuation&) = default;
  // Leaves the notes out of the comparison, so that Paginate can tell a body that stands still
  // from a page on which nothing at all has changed.
  bool SameBody(const TContinuation& other) const {
    return Par == other.Par && FirstPos == other.FirstPos && Count == other.Count &&
           StartPar == other.StartPar;
  }
  int32_t NotesCarried() const { return std::max(Footnotes, 0) + std::max(Endnotes, 0); }
};

// Without a previous page the note fields stay at -2, which NotesCarried counts as 0. Only the
// number of ranges and the start of the first one are recorded, as notes are used up from the
// front.
TContinuation ContinuationOf(const TLine* line, int32_t startPar, const TPage* previous) {
  TContinuation c{line ? line->Par : nullptr, line ? line->FirstPos : -1, line ? line->Count : -1,
                  startPar};
  if (previous) {
    const TCompoundFragment& foot = *previous->PendingFootnotes;
    const TCompoundFragment& end = *previous->PendingEndnotes;
    c.Footnotes = foot.Count();
    if (foot.Count() > 0) c.FootnotePar = foot.Range(0).Start.Par, c.FootnoteOffset = foot.Range(0).Start.Offset;
    c.Endnotes = end.Count();
    if (end.Count() > 0) c.EndnotePar = end.Range(0).Start.Par, c.EndnoteOffset = end.Range(0).Start.Offset;
  }
  return c;
}

bool PaginationStoppedEarly(const TDoc& doc) {
  // Two pages in a row that hold nothing and are not a parity blank mean that nothing can be
  // placed any more: stop rather than make pages for ever.
  const int32_t n = LaidOutPages(doc);
  if (n < 2) return false;
  for (int32_t i = n - 2; i < n; ++i) {
    const TPage* page = PageAt(doc, i);
    for (int32_t c = 0; c < page->ChildCount(); ++c)
      if (page->Child(c)->AreaKind != akHeaderFooter && !page->Child(c)->IsEmpty()) return false;
    // Paginate clears both pointers on a page that holds nothing but header and footer, unless it
    // is a parity blank. A pointer still set here therefore marks a page that was left blank on
    // purpose.
    if (page->HeaderBox || page->FooterBox) return false;
  }
  return true;
}

}  // namespace

// Returns the hook that was set before, so that a caller can put it back.
TUpdatePageFields SetUpdatePageFieldsHook(TUpdatePageFields hook) {
  TUpdatePageFields previous = gUpdatePageFields;
  gUpdatePageFields = hook;
  return previous;
}

TUpdatePageFields UpdatePageFieldsHook() {
  return gUpdatePageFields;
}

// A paragraph is done when its lines are built, the last of them stands in a box and that line
// reaches the end of the text. An index out of range counts as not done.
bool IsParagraphDone(const TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return false;
  const TPar& p = *doc.Par(par);
  if ((p.Flags & pfLinesBuilt) == 0 || p.LineCount() == 0) return false;
  const TLine* last = LineOf(p, p.LineCount() - 1);
  return last && last->Box && LineEndsParagraph(last);
}

// Placing the last main paragraph is not enough: notes still pending on the last page need further
// pages.
bool PaginationFinished(const TDoc& doc) {
  if (!IsParagraphDone(doc, doc.MainLastParagraph())) return false;
  const int32_t n = LaidOutPages(doc);
  return n == 0 || !NotesPending(PageAt(doc, n - 1));
}

// Walks back from the section to the first one, so a section without a header or footer of this
// variant takes it from the nearest earlier section that has one. Another variant is never used
// instead.
TField* InheritedHeaderFooter(TDoc& doc, TSection* section, int32_t variant) {
  if (variant < 0 || variant >= kHeaderFooterSlots) return nullptr;
  for (int32_t i = doc.Sections.IndexOf(section); i >= 0; --i)
    if (TField* field = doc.SectionAt(i)->HeaderFooter(variant)) return field;
  return nullptr;
}

// Lays the header or footer text out into a box of the page and fixes its position, which decides
// how much height is left for the body. It does nothing when neither the section nor an earlier
// one has this variant.
void BuildHeaderFooterBox(TPage* page, TSection* section, int32_t variant) {
  TDoc& doc = *page->Document;
  TField* field = InheritedHeaderFooter(doc, section, variant);
  if (!field) return;
  const bool header = variant == hfEvenHeader || variant == hfHeader || variant == hfFirstHeader;
  const TPageSetup& setup = SetupOf(doc, section);
  {
    TFlagScope scope(doc);
    scope.On(dfPageFieldUpdate);
    if (gUpdatePageFields) gUpdatePageFields(doc, field, page->PageIndex);
  }
  // The range is read after the field update, because new field results can change the text.
  TDocRange range;  // the header/footer text: its paragraphs whole
  if (!GetFieldParagraphs(doc, *field, range)) return;
  TPageMargins m;
  PageMarginsForParity(doc, setup, page->PageIndex, m);
  TBox* box = GetBox(page, bkBox);
  box->Flags = bfArea;
  box->AreaKind = akHeaderFooter;
  box->Rect = {0, 0, page->Width(), 0};
  box->Margins.Left = m.LeftTwips;
  box->Margins.Right = m.RightTwips;
  // The text may take up to a third of the height between the two distances: a page of 15840 with
  // distances of 720 each allows 4800.
  box->MaxHeight =
      std::max(0, (setup.PageHeight - setup.HeaderDistance - setup.FooterDistance) / 3);
  page->AddChild(box);
  LayoutRangeIntoBox(box, range);
  if (header) {
    // The header fills at least the space down to the top margin. With MarginTop 1440 and
    // HeaderDistance 720 it is 720 high or more; a taller header pushes the body down, since
    // NextAreaTop starts at its bottom edge.
    box->Rect.Bottom = std::max(box->Rect.Bottom, setup.MarginTop - setup.HeaderDistance);
    AlignChildrenTop(box);
    const int32_t h = box->Height();
    box->Rect.Top = setup.HeaderDistance;
    box->Rect.Bottom = box->Rect.Top + h;
    page->HeaderField = field;
    page->HeaderBox = box;
    page->Margins.Top = setup.HeaderDistance;
  } else {
    box->Rect.Bottom = std::max(box->Rect.Bottom, setup.MarginBottom - setup.FooterDistance);
    AlignChildrenBottom(box);
    const int32_t h = box->Height();
    // The footer is anchored at its lower edge, so a taller one grows upwards into the body's
    // room.
    box->Rect.Bottom = setup.PageHeight - setup.FooterDistance;
    box->Rect.Top = box->Rect.Bottom - h;
    page->FooterField = field;
    page->FooterBox = box;
    page->Margins.Bottom = setup.FooterDistance;
  }
  // The measured height becomes the limit, and the children are released: the same paragraphs
  // serve other pages too, which lay them out afresh.
  box->MaxHeight = box->Height();
  box->ReleaseChildren();
}

void BuildPageHeaderFooter(TPage* page, TSection* section) {
  TDoc& doc = *page->Document;
  if (!section) return;
  const TPageSetup& setup = SetupOf(doc, section);
  // The section's first page: its first paragraph has no line placed yet.
  bool firstPage = false;
  if (setup.TitlePage && section->FirstPar >= 0 && section->FirstPar < doc.ParCount()) {
    const TPar& first = *doc.Par(section->FirstPar);
    firstPage = (first.Flags & pfLinesBuilt) == 0 || first.LineCount() == 0 ||
                LineOf(first, 0)->Box == nullptr;
  }
  int32_t header = hfHeader, footer = hfFooter;
  // The first-page variant wins over the even-page one. If it has no text anywhere, the page gets
  // no header or footer, because nothing falls back to the normal variant.
  if (firstPage) {
    header = hfFirstHeader;
    footer = hfFirstFooter;
  } else if (setup.OddEvenHeaders && (page->PageIndex & 1)) {
    // PageIndex counts from 0, so an odd index is an even page: index 1 is the second page.
    header = hfEvenHeader;
    footer = hfEvenFooter;
  }
  BuildHeaderFooterBox(page, section, header);
  BuildHeaderFooterBox(page, section, footer);
}

// Adds the endnotes referred to in the section's lines to the page's pending endnotes. It acts
// only for Position 0, notes at the end of the section.
void CollectSectionEndnotes(TPage* page, TSection* section) {
  TDoc& doc = *page->Document;
  if (!section || section->EndnoteSettings.Position != 0) return;
  const int32_t last = std::min(section->LastPar, doc.MainLastParagraph());
  // A section that keeps its endnotes out passes them on to the next section that takes them;
  // the main text's last section always takes them, so that none are lost.
  if (section->PageSetup.SuppressEndnotes && last < doc.MainLastParagraph()) return;
  // Moves the start back over the sections directly before that suppressed their endnotes. If
  // sections 1 and 2 suppress them and section 3 does not, section 3 collects from the first
  // paragraph of section 1. The guard limits the walk to the number of sections.
  int32_t first = std::max(0, section->FirstPar);
  for (int32_t guard = doc.SectionCount(); first > 0 && guard > 0; --guard) {
    const TSection* before = doc.SectionOfParagraph(first - 1);
    if (!before || before == section || !before->PageSetup.SuppressEndnotes || before->FirstPar >= first) break;
    first = std::max(0, before->FirstPar);
  }
  TCompoundFragment& pending = *page->PendingEndnotes;
  for (int32_t p = first; p <= last; ++p) {
    const TPar& par = *doc.Par(p);
    for (int32_t l = 0; l < par.LineCount(); ++l) {
      const TLine* line = LineOf(par, l);
      if (line->Extras().EndnoteRef) line->CollectNoteRanges(1, pending);
    }
  }
  pending.Normalize();
}

// Places as many of the page's pending notes as the column takes: kind 1 is footnotes, any other
// value endnotes. What does not fit stays pending, and Paginate hands it to the next page. With
// nothing pending it reports lrFinished and adds no notes area.
uint8_t LayoutPendingNotes(TBox* column, uint8_t kind) {
  TPage* page = column->Page;
  TDoc& doc = *column->Document;
  TCompoundFragment& pending = kind == 1 ? *page->PendingFootnotes : *page->PendingEndnotes;
  if (pending.IsCaretOnly()) return lrFinished;
  // The snapshot comes before the notes area is fetched and given room for its separator, so a
  // failed attempt can take both back.
  TLayoutState* state = page->PushLayoutState();
  TBox* box = GetAreaBox(column, kind == 1 ? akFootnotes : akEndnotes);
  uint8_t result = 0;
  if (box->IsEmpty()) {
    const int32_t story = kind == 1 ? stFootnotes : stEndnotes;
    const bool separator =
        IsPrintLayout(doc) || SameDocPos(pending.Range(0).Start, DocPosAt(doc.StoryFirstParagraph(story), 0));
    // The room for the separator is reserved as the area's top margin. If the column cannot grant
    // it in full, no note is tried and the result is lrNothingPlaced.
    if (separator && box->Margins.Top < kNoteSeparatorHeight) {
      int32_t granted = 0;
      const int32_t extra = kNoteSeparatorHeight - box->Margins.Top;
      if (TryGrowBox(column, box, extra, false, granted))
        box->Margins.Top = kNoteSeparatorHeight;
      else
        result = lrNothingPlaced;
    }
  }
  while (result == 0) {
    const uint8_t r = LayoutRangeIntoBox(box, pending.Range(0));
    // The layout moves the start of the range forward past what it has placed, so a range whose
    // start has reached its end is used up.
    const bool emptied = DocRangeIsEmpty(pending.Range(0)) ||
                         CompareDocPos(pending.Range(0).Start, pending.Range(0).End) >= 0;
    // Trace with three ranges that all fit: the first two are deleted in turn and the loop goes
    // on; the third is the only one left, so the fragment is reset and the result is lrFinished.
    if (emptied && pending.Count() > 1) {
      pending.Delete(0);
      if (!(r & (lrNothingPlaced | lrNotFinished))) continue;
    }
    // Together with lrNotFinished the result counts as partial, so the notes already placed stay.
    // Only lrNothingPlaced alone leads to the rollback below.
    if (r & lrNothingPlaced)
      result = (r & lrNotFinished) ? lrNotFinished : lrNothingPlaced;
    else if (r & lrNotFinished)
      result = lrNotFinished;
    else if (emptied || (r & lrFinished)) {
      pending.Reset();
      result = lrFinished;
    }
  }
  if (result == lrNothingPlaced) page->RestoreLayoutState();
  page->DropLayoutState(state);
  return result;
}

// Adds one section area to the page and fills it column by column from where the body stopped. The
// area and its section are handed back through the references. True means that the section ended
// with a continuous break and another area may follow on this page. It does not undo its own work:
// FillPageStep keeps the snapshot for that.
bool FillSectionArea(TPage* page, TBox*& area, int32_t maxHeight, TSection*& section) {
  TDoc& doc = *page->Document;
  const bool print = IsPrintLayout(doc);
  area = GetBox(page, bkBox);
  area->Flags = bfSectionArea;
  area->ContentBottom = 0;
  // Has to be read before the new area joins the page; afterwards the search would find this area
  // instead of the one above it.
  const int32_t top = NextAreaTop(page);
  area->Rect = {0, top, page->Width(), top};
  area->MaxHeight = maxHeight;
  if (page->FooterBox && page->LastChild() == page->FooterBox)
    page->Children.Insert(page->ChildCount() - 1, area);
  else
    page->AddChild(area);

  bool sectionBreakMet = false;
  bool pageBreakMet = false;
  TSection* b = nullptr;
  int32_t n = 1;
  // The real column count is known only once the first pass has found the section, so n starts at
  // 1 and is set inside the loop.
  for (int32_t i = 0; i < n; ++i) {
    // Looked up again for each column, since the column before has placed further lines.
    TLine* line = FindContinuationLine(doc);
    b = SectionEndingAt(line);
    const bool pending = NotesPending(page);
    // The first column decides the section of the whole area: the first section when nothing is
    // laid out yet, the next one when the last line closed a section and no notes wait, else the
    // section of that line.
    if (i == 0) {
      if (!line)
        section = doc.SectionCount() ? doc.SectionAt(0) : nullptr;
      else if (!pending && b && line->Par->Index + 1 <= doc.MainLastParagraph())
        section = doc.SectionOfParagraph(line->Par->Index + 1);
      else
        section = doc.SectionOfParagraph(line->Par->Index);
      n = ColumnCountOf(doc, section);
      if (section) {
        if (!line) {
          page->NextFootnote = section->FootnoteSettings.StartNumber;
          page->NextEndnote = section->EndnoteSettings.StartNumber;
        } else {
          // When the last line stands on another page, the note counters go on from that page's
          // values.
          const TPage* from = line->Box ? line->Box->Page : nullptr;
          if (from && from != page) {
            page->NextFootnote = from->NextFootnote;
            page->NextEndnote = from->NextEndnote;
          }
          if (print) {
            // Numbering 1 restarts when a section has just ended, 2 when the last body line stands
            // on another page; with other values the count runs on. Endnotes have only the restart
            // by section.
            const uint8_t fn = section->FootnoteSettings.Numbering;
            if ((fn == 1 && b) || (fn == 2 && from != page))
              page->NextFootnote = section->FootnoteSettings.StartNumber;
            if (section->EndnoteSettings.Numbering == 1 && b)
              page->NextEndnote = section->EndnoteSettings.StartNumber;
          }
        }
      }
    }
    TBox* column = GetBox(area, bkBox);
    column->Flags = bfColumn;
    column->ColumnIndex = (n == 1 || !print) ? -1 : i;
    area->AddChild(column);
    PlaceColumn(doc, page, area, column, section, i, n);

    // Notes first.
    const bool mainDone = IsParagraphDone(doc, doc.MainLastParagraph());
    uint8_t noteResult = LayoutPendingNotes(column, 1);
    // Endnotes get their turn only when no footnotes wait. In print layout the section or the main
    // text must have ended as well, since more body text would otherwise come after them.
    if (page->PendingFootnotes->IsCaretOnly() && (!print || b || mainDone))
      noteResult = LayoutPendingNotes(column, 2);
    (void)noteResult;
    const bool stillPending = NotesPending(page);

    if (print && !stillPending) {
      // A page or section break met in an earlier column ends the area here, so the column just
      // added stays empty.
      if (i > 0 && (pageBreakMet || sectionBreakMet)) break;
      // The next section starts on an even page (an odd index) or an odd one: a page of the
      // wrong parity stays blank.
      if (b && ((b->Format.BreakKind == sbEvenPage && page->PageIndex % 2 == 0) ||
                (b->Format.BreakKind == sbOddPage && page->PageIndex % 2 == 1))) {
        // Paginate reads this to keep the header and footer of the blank page. For an even-page
        // break at index 4, the fifth page, this page stays blank and the section starts at index
        // 5.
        gStoppedForParity = true;
        break;
      }
    }

    uint8_t r = 0;
    bool bodyLaid = false;  // the main text was laid out in this column
    // When a section has ended and its notes still wait, the body stands back, so that the next
    // section cannot start before those notes are placed.
    if (!b || !stillPending) {
      if (mainDone) {
        r = lrFinished;
      } else {
        bodyLaid = true;
        const int32_t last = doc.MainLastParagraph();
        TDocRange range{BodyStartAfter(doc, line), DocPosAt(last, doc.ParLength(last))};
        if (CompareDocPos(range.Start, range.End) >= 0) {
          r = lrFinished;
        } else {
          // The body has its own snapshot: if none of it fits, the empty body area goes away while
          // the notes placed before it in this column remain.
          TLayoutState* state = page->PushLayoutState();
          TBox* body = GetAreaBox(column, akBody);
          r = LayoutRangeIntoBox(body, range);
          if (r & lrNothingPlaced) page->RestoreLayoutState();
          page->DropLayoutState(state);
        }
      }
      if (r & lrPageEnd) pageBreakMet = true;
      if (r & lrSectionBreak) {
        sectionBreakMet = true;
        // Notes due at the end of the section follow its text in the same column; those that find
        // no room stay pending for the next page.
        if (print && section && section->EndnoteSettings.Position == 0) {
          CollectSectionEndnotes(page, section);
          LayoutPendingNotes(column, 2);
        }
      }
      // The main text ended here: the notes gathered at its end follow.
      if (bodyLaid && (r & lrFinished) && IsParagraphDone(doc, doc.MainLastParagraph()) &&
          !(r & lrNothingPlaced)) {
        TSection* lastSection = doc.SectionCount() ? doc.SectionAt(doc.SectionCount() - 1) : nullptr;
        const bool atDocEnd = lastSection && lastSection->EndnoteSettings.Position == 3;
        // Outside print layout the whole footnote story follows the text. It is only marked as
        // pending here and gets placed on a later page.
        if (!print && HasStory(doc, stFootnotes)) {
          const TDocRange fr = WholeStory(doc, stFootnotes);
          page->PendingFootnotes->SetSingle(fr.Start.Par, fr.Start.Offset, fr.End.Par, fr.End.Offset);
        }
        // Position 3 puts all endnotes at the end of the document. Print layout places them at
        // once in this column; the other views leave them pending like the footnotes.
        if (HasStory(doc, stEndnotes) && (!print || atDocEnd)) {
          const TDocRange er = WholeStory(doc, stEndnotes);
          page->PendingEndnotes->SetSingle(er.Start.Par, er.Start.Offset, er.End.Par, er.End.Offset);
          if (print) LayoutPendingNotes(column, 2);
        } else if (print && lastSection && lastSection->EndnoteSettings.Position == 0) {
          CollectSectionEndnotes(page, lastSection);
          LayoutPendingNotes(column, 2);
        }
      }
    }
    const bool pendingNow = NotesPending(page);
    // A column that could place nothing ends the area. So does finished text when notes are left
    // or the main text was already done before this column, and a page break with notes still
    // pending.
    if (r & lrNothingPlaced) break;
    if ((r & lrFinished) && (pendingNow || mainDone)) break;
    if ((r & lrPageEnd) && pendingNow) break;
  }

  // The last flow box of each column may overhang a little.
  for (int32_t c = 0; c < area->ChildCount(); ++c) {
    TBox* column = area->Child(c);
    TBox* last = column->LastChild();
    if (!last || !last->Is(bfArea)) continue;
    TBox* flow = last->LastChild();
    if (!flow || !flow->Is(bfFlow)) continue;
    int32_t granted = 0;
    // What was granted is kept in ExtraBottom, because FillPageStep has to subtract this overhang
    // when it works out how far the text really reaches.
    TryGrowBox(last, flow, kColumnExtraBottom, true, granted);
    column->ExtraBottom = granted;
  }

  // Another area may follow only if the section has ended, its break is continuous, no notes wait
  // and this area holds something.
  bool ends = (sectionBreakMet || (b && b == section)) && section &&
              section->Format.BreakKind == sbContinuous && !NotesPending(page) && !area->IsEmpty();
  // With footnotes at the bottom of the page (Position 1), an area below this one would leave them
  // standing in the middle, so the page ends here.
  if (ends && print && HasStory(doc, stFootnotes) && section->FootnoteSettings.Position == 1 &&
      SectionFootnotesOnPage(doc, page, section))
    ends = false;
  return ends;
}

// Adds one finished section area to the page: it balances the columns, stretches the boxes and
// puts the notes in their final order. The result is true when another area may follow on the same
// page. An area that stays empty is rolled back and gives false.
bool FillPageStep(TPage* page) {
  TDoc& doc = *page->Document;
  const bool print = IsPrintLayout(doc);
  TLayoutState* state = page->PushLayoutState();
  TBox* area = nullptr;
  TSection* section = nullptr;
  bool ends = FillSectionArea(page, area, kUnlimitedHeight, section);

  // Columns before a continuous break are balanced by a binary search for the smallest height at
  // which the area still ends its section. The unlimited fill gives the upper bound. With h = 1000
  // the first trial is 500; if it fits, the search goes on in 1 to 500, else in 501 to 1000.
  if (print && ends && section && section->Format.ColumnCount > 1) {
    const int32_t h = area->Height();
    page->RestoreLayoutState();
    doc.SetFlag(dfBalancingColumns, true);
    int32_t lo = 1, hi = h;
    while (lo < hi) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (mid <= 0 || mid == hi) break;
      TSection* s = nullptr;
      const bool fits = FillSectionArea(page, area, mid, s);
      // Every trial is undone, so that the next one starts from the same lines and notes; only the
      // fill after the loop is kept.
      page->RestoreLayoutState();
      if (fits)
        hi = mid;
      else
        lo = mid + 1;
    }
    doc.SetFlag(dfBalancingColumns, false);
    ends = FillSectionArea(page, area, hi, section);
  }

  if (area->IsEmpty()) {
    page->RestoreLayoutState();
    page->DropLayoutState(state);
    return false;
  }
  // The last area on the page is stretched to the bottom by asking for the full page height and
  // taking what is granted. With white space hidden on screen this is left out until pagination
  // has finished.
  if (print && !ends &&
      !(DocOptions().HideWhiteSpace() && !doc.PrintPreview && !PaginationFinished(doc))) {
    int32_t granted = 0;
    TryGrowBox(page, area, std::max(0, page->Height()), true, granted);
  }
  // The current height is the limit while columns and notes are moved about, so that stretching a
  // column cannot enlarge the area. The limit is lifted again further down.
  area->MaxHeight = area->Height();
  const int32_t areaRoom = area->Height() - area->Margins.Top - area->Margins.Bottom;
  for (int32_t c = 0; c < area->ChildCount(); ++c) {
    TBox* column = area->Child(c);
    int32_t granted = 0;
    if (column->Height() < areaRoom)
      TryGrowBox(area, column, areaRoom - column->Height(), true, granted);
    if (print) {
      TBox* foot = nullptr;
      TBox* end = nullptr;
      // Takes the notes areas out so that they can be added again in their final order. The loop
      // runs backwards because deleting a child shifts those after it.
      for (int32_t k = column->ChildCount() - 1; k >= 0; --k) {
        TBox* child = column->Child(k);
        if (!child->Is(bfArea)) continue;
        if (child->AreaKind == akFootnotes || child->AreaKind == akEndnotes) {
          (child->AreaKind == akFootnotes ? foot : end) = child;
          column->Children.Delete(k);
        }
      }
      // With Position 1 the footnotes come last, at the bottom of the column; otherwise they
      // follow the text directly and the endnotes come after them.
      const bool bottom = section && section->FootnoteSettings.Position == 1;
      if (bottom) {
        if (end) column->AddChild(end);
        if (foot) column->AddChild(foot);
      } else {
        if (foot) column->AddChild(foot);
        if (end) column->AddChild(end);
      }
      if (foot && bottom) {
        const int32_t k = column->Children.IndexOf(foot);
        if (k > 0) {
          TBox* before = column->Child(k - 1);
          // Fill the column so that the footnotes sit at its bottom.
          int32_t content = 0;
          for (int32_t j = 0; j < column->ChildCount(); ++j) content += column->Child(j)->Height();
          const int32_t room = column->Height() - column->Margins.Top - column->Margins.Bottom;
          if (room > content) {
            // The box above the footnotes takes up the free height: with room 10000 and content
            // 7000 it grows by 3000 and the footnotes end at the bottom. MaxHeight is set to the
            // present height meanwhile, so that only this box grows and not the column.
            const int32_t saved = column->MaxHeight;
            column->MaxHeight = column->Height();
            int32_t g = 0;
            TryGrowBox(column, before, room - content, true, g);
            column->MaxHeight = saved;
          }
          AlignChildrenTop(column);
        } else {
          AlignChildrenBottom(column);
        }
      } else {
        AlignChildrenTop(column);
      }
    } else {
      AlignChildrenTop(column);
    }
    for (int32_t k = 0; k < column->ChildCount(); ++k) AlignChildrenTop(column->Child(k));
  }
  area->MaxHeight = kUnlimitedHeight;
  if (section && section->Format.ColumnCount > 1 && section->Format.LineBetween) {
    // The line between columns reaches as far down as the longest column, without its overhang.
    int32_t bottom = 0;
    for (int32_t c = 0; c < area->ChildCount(); ++c) {
      const TBox* column = area->Child(c);
      if (const TBox* last = column->LastChild())
        bottom = std::max(bottom, last->Rect.Bottom - column->ExtraBottom);
    }
    area->ContentBottom = bottom;
  }
  page->DropLayoutState(state);
  return ends;
}

// Drops the pages from first on and makes new ones until the text is done or page index last
// exists: first 0 and last 3 make at most pages 0 to 3. Pages before first are kept. PageCount is
// updated only when the run reaches an end and not when it stops at last.
void Paginate(TDoc& doc, int32_t first, int32_t last) {
  TSensitiveOperation sensitive(doc);
  // An edited header or footer keeps its layout; the pages lay its text out for themselves.
  std::unique_ptr<TParLayoutRecord[]> saved;
  const uint32_t edited = doc.EditedHeaderFooter;
  const int32_t editedFirst = doc.EditedFirstPar;
  const int32_t editedLast = doc.EditedLastPar;
  const bool keepEdited = edited && !doc.Flag(dfRepaginateAll) && editedFirst >= 0 &&
                          editedLast < doc.ParCount() && editedFirst <= editedLast;
  if (keepEdited) {
    saved = std::make_unique<TParLayoutRecord[]>(static_cast<size_t>(editedLast - editedFirst + 1));
    for (int32_t p = editedFirst; p <= editedLast; ++p)
      doc.Par(p)->SaveLayout(saved[static_cast<size_t>(p - editedFirst)]);
    doc.EditedHeaderFooter = 0;
  }

  const int32_t count = LaidOutPages(doc);
  first = std::clamp(first, 0, count);
  // The pages are given back before the list is shortened. Their lines then no longer count as
  // placed, and the search for the last body line ends on the pages that are kept.
  for (int32_t i = count - 1; i >= first; --i) PutBox(PageAt(doc, i));
  // A table or notes continued onto the new pages may change the page before them.
  if (first > 0) PageAt(doc, first - 1)->PixelKey = 0;
  doc.Pages.SetCount(first);
  doc.SetFlag(dfPaginated, false);
  doc.SetFlag(dfPaginationStarted, false);
  bool completed = false;
  TContinuation lastContinuation;
  int32_t repeatedStarts = 0;
  int32_t notesWhenBodyStopped = 0;
  // The states of the pages since the body last moved on: one seen again is a cycle.
  std::vector<TContinuation> statesWhileStanding;

  try {
    while (true) {
      if (PaginationFinished(doc)) {
        doc.SetFlag(dfPaginated, true);
        doc.SetFlag(dfPaginationIncomplete, false);
        completed = true;
        break;
      }
      if (LaidOutPages(doc) > last) break;
      // The document is marked as paginated although text is left over; without that, loops such
      // as the one in EnsureParagraphPaginated would keep asking for more pages.
      if (PaginationStoppedEarly(doc)) {
        // Nothing could be placed on two pages: the text that is left cannot be laid out.
        doc.SetFlag(dfPaginated, true);
        completed = true;
        break;
      }
      const int32_t index = LaidOutPages(doc);
      TPage* previous = index > 0 ? PageAt(doc, index - 1) : nullptr;
      TPage* page = GetPage(doc);
      page->PageIndex = index;
      if (previous) {
        // The new page gets its own copy of the waiting notes and uses that up; the fragments of
        // the previous page stay as they are and can serve again when pagination restarts here.
        page->PendingFootnotes->Assign(*previous->PendingFootnotes);
        page->PendingEndnotes->Assign(*previous->PendingEndnotes);
      }
      doc.Pages.Add(page);
      const TLine* line = FindContinuationLine(doc);
      const int32_t startPar = PageStartParagraph(doc, line, previous);
      // Pages whose body goes on from the same line as the page before, with the same notes
      // carried over, make no progress (a table row that a page break inside a cell starts
      // again on every page, notes that never find room): after two such pages, stop rather
      // than make pages for ever. Neither do pages whose body stands still while the notes
      // carried over grow (such a row collects its note references again on every page) or
      // come back to a state they had before (notes alternating between two places).
      const TContinuation here = ContinuationOf(line, startPar, previous);
      const bool bodyStands = previous && here.SameBody(lastContinuation);
      bool seenWhileStanding = false;
      if (!bodyStands) {
        notesWhenBodyStopped = here.NotesCarried();
        statesWhileStanding.assign(1, here);
      } else {
        // Trace for notes that alternate between states A and B of equal size while the body
        // stands: A starts the list, B is added, the next A is found in it and counts 1, the next
        // B counts 2 and ends the run.
        seenWhileStanding = std::find(statesWhileStanding.begin(), statesWhileStanding.end(),
                                      here) != statesWhileStanding.end();
        if (!seenWhileStanding) statesWhileStanding.push_back(here);
      }
      if (previous && (here == lastContinuation || seenWhileStanding ||
                       (bodyStands && here.NotesCarried() > notesWhenBodyStopped))) {
        if (++repeatedStarts >= 2) {
          // The page just made is removed from the list before it is given back, so doc.Pages
          // holds no page that has been returned.
          doc.Pages.SetCount(index);
          PutBox(page);
          doc.SetFlag(dfPaginated, true);
          completed = true;
          break;
        }
      } else {
        repeatedStarts = 0;
      }
      lastContinuation = here;
      TSection* section = doc.SectionOfParagraph(startPar);
      page->Section = section;
      uint32_t tick = 0;
      const bool print = IsPrintLayout(doc);
      if (print) {
        const TPageSetup& setup = doc.PageSetupSectionOf(startPar)->PageSetup;
        page->Rect = {0, 0, setup.PageWidth, setup.PageHeight};
        page->Margins.Top = setup.MarginTop;
        page->Margins.Bottom = setup.MarginBottom;
        if (!doc.Flag(dfNoHeaderFooters)) BuildPageHeaderFooter(page, section);
      } else {
        int32_t left = 0, width = 0;
        NormalViewTextMetrics(doc, left, width);
        // Outside print layout a page is a slice of running text, as wide as the text and its two
        // side margins and DraftPageHeight high.
        page->Rect = {0, 0, 2 * left + width, doc.DraftPageHeight};
        tick = CurrentTickCount();
      }
      gStoppedForParity = false;
      // Each round adds one section area; a page holds several when continuous breaks follow one
      // another.
      while (FillPageStep(page)) {
      }
      // A slice that took longer than the time budget makes the following ones shorter by one
      // step, but never shorter than a single step.
      if (!print && doc.DraftPageHeight > kDraftSliceStep &&
          CurrentTickCount() - tick > kDraftSliceBudgetMs)
        doc.DraftPageHeight = std::max(kDraftSliceStep, doc.DraftPageHeight - kDraftSliceStep);
      // A page that holds only its header and footer gives them back, unless it is the blank
      // page before a section that starts on the other parity.
      bool onlyHeaderFooter = page->ChildCount() > 0 && page->ChildCount() <= 2;
      for (int32_t c = 0; c < page->ChildCount() && onlyHeaderFooter; ++c)
        if (page->Child(c)->AreaKind != akHeaderFooter) onlyHeaderFooter = false;
      if (onlyHeaderFooter && !gStoppedForParity) {
        page->ReleaseChildren();
        // The pointers must go along with the boxes: PaginationStoppedEarly takes a page that has
        // one of them for an intended blank.
        page->HeaderField = page->FooterField = nullptr;
        page->HeaderBox = page->FooterBox = nullptr;
      }
    }
  } catch (...) {
    // On failure the edited header or footer gets its own layout and its marker back before the
    // exception travels on.
    if (keepEdited) {
      for (int32_t p = editedFirst; p <= editedLast && p < doc.ParCount(); ++p)
        doc.Par(p)->RestoreLayout(saved[static_cast<size_t>(p - editedFirst)]);
      doc.EditedHeaderFooter = edited;
    }
    throw;
  }

  if (keepEdited) {
    for (int32_t p = editedFirst; p <= editedLast; ++p)
      doc.Par(p)->RestoreLayout(saved[static_cast<size_t>(p - editedFirst)]);
    doc.EditedHeaderFooter = edited;
    // The restored text's marks: a partial scan of its paragraphs unless a full rebuild waits.
    if (!doc.Flag(dfFieldIndexStale)) {
      doc.ScanFirstParagraph = editedFirst;
      doc.ScanLastParagraph = editedLast;
      doc.SetFlag(dfFieldIndexStale, true);
    } else if (doc.ScanFirstParagraph != kMixed) {
      // A partial scan that is already waiting is widened to cover both ranges: 10 to 12 and 40 to
      // 42 become 10 to 42.
      doc.ScanFirstParagraph = std::min(doc.ScanFirstParagraph, editedFirst);
      if (doc.ScanLastParagraph != kNone)
        doc.ScanLastParagraph = std::max(doc.ScanLastParagraph, editedLast);
    }
    UpdateFieldIndex(doc);
  }

  if (doc.Flag(dfRulersFollow))
    if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
  ArrangePages(doc);
  if (completed) {
    const int32_t pages = LaidOutPages(doc);
    // The flag tells that the document has grown; a run that ends with the same number of pages or
    // fewer leaves it alone.
    if (pages > doc.PageCount) doc.SetFlag(dfNewPagesMade, true);
    doc.PageCount = std::max(1, pages);
  }
}

// Goes on after the pages already laid out, which stay as they are.
void PaginateAll(TDoc& doc) {
  if (!doc.Flag(dfPaginated)) Paginate(doc, LaidOutPages(doc), kUnlimitedHeight);
}

// Makes just enough pages for the paragraph to be placed. The batches double from 4 up to 256
// pages, so a near paragraph costs little and a distant one needs few calls. Header and footer
// paragraphs are left out, as they are laid out anew for each page.
void EnsureParagraphPaginated(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return;
  const int32_t story = doc.StoryOfParagraph(par);
  if (story == stHeadersFooters) return;
  int32_t batch = 4;
  while (!doc.Flag(dfPaginated) && !IsParagraphDone(doc, par)) {
    const int32_t from = LaidOutPages(doc);
    Paginate(doc, from, from + batch - 1);
    // A batch that added no page would add none the next time either, so the loop ends.
    if (LaidOutPages(doc) == from && !doc.Flag(dfPaginated)) break;
    batch = std::min(batch * 2, 256);
  }
  if (IsTableParagraph(doc, par)) AssignTableRowIndexes(doc, par);
}

// Breaks an edited paragraph into lines again and, if the new lines have the same number and
// heights, puts them into the old boxes so that only a repaint is needed. In every other case the
// lines are dropped and repagination is noted from this paragraph.
void RebreakParagraph(TDoc& doc, int32_t index) {
  if (index < 0 || index >= doc.ParCount()) return;
  TPar& par = *doc.Par(index);
  TPostActions& post = doc.CurrentPostActions();
  // The page is noted first, since it is found through the lines that are still placed.
  const auto drop = [&] {
    doc.NoteRepaginationFrom(index);
    par.RebuildLines(false, 0);
  };
  if (post.FirstPage != kMixed || !IsPlaced(par)) {
    drop();
    return;
  }
  const int32_t n = par.LineCount();
  bool sameWidth = n > 0;
  const int32_t width0 = n > 0 ? LineOf(par, 0)->AvailableWidth : 0;
  // RebuildLines gets a single width for the whole paragraph, so lines of differing width cannot
  // be rebuilt in place.
  for (int32_t i = 0; i < n && sameWidth; ++i) {
    const TLine* line = LineOf(par, i);
    if (line->AvailableWidth != width0 || !line->Box) sameWidth = false;
  }
  if (RunHasPageColumnOrSectionBreak(par.Codes.Data(), par.Codes.Count()) || !sameWidth ||
      par.ContainsNoteMark() || !DocRangeIsEmpty(post.RepaintRange)) {
    drop();
    return;
  }
  // Where an old line stood, copied by value because RebuildLines replaces the lines themselves.
  struct TPlacement {
    TBox* Box;
    int32_t BoxIndex;
    int32_t Top;
    int32_t Height;
    bool Fitted;
  };
  std::vector<TPlacement> old;
  old.reserve(static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    const TLine* line = LineOf(par, i);
    old.push_back({line->Box, line->BoxIndex, line->Top, line->Height,
                   (line->Flags & lfFittedObject) != 0});
  }
  TBox* firstBox = old[0].Box;
  // The page to repaginate from is found while the lines are still placed; it is kept only
  // when the lines change.
  doc.NoteRepaginationFrom(index);
  const int32_t notedPage = post.FirstPage;
  post.FirstPage = kMixed;
  par.Index = index;
  par.RebuildLines(true, AvailableWidth(firstBox, index));
  bool same = par.LineCount() == n;
  for (int32_t i = 0; same && i < n; ++i) {
    const TLine* line = LineOf(par, i);
    // Heights are compared line by line, because the boxes keep their size and every following Top
    // depends on them. A line with a fitted object, before or after, rules the short way out.
    if (line->Height != old[static_cast<size_t>(i)].Height || old[static_cast<size_t>(i)].Fitted ||
        (line->Flags & lfFittedObject))
      same = false;
  }
  if (!same) {
    // The boxes keep nil slots until the repagination rebuilds them.
    post.FirstPage = notedPage;
    post.RepaintRange = TDocRange{};
    par.RebuildLines(false, 0);
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    TLine* line = LineOf(par, i);
    const TPlacement& p = old[static_cast<size_t>(i)];
    line->Box = p.Box;
    line->BoxIndex = p.BoxIndex;
    line->Top = p.Top;
    // Both directions are joined again: the line knows its box and slot, and the box's slot holds
    // the new line instead of the old one.
    p.Box->Lines.Put(p.BoxIndex, line);
  }
  MakeDocRange(index, 0, index, par.Length(), post.RepaintRange);
  // The edit may have changed the length of the cell's text, so the range stored with its box is
  // worked out anew.
  if (TCellBox* cell = firstBox->EnclosingCell()) GetCellRange(doc, index, cell->CellRange);
}

void ClearAllLines(TDoc& doc) {
  for (int32_t p = 0; p < doc.ParCount(); ++p) doc.Par(p)->RebuildLines(false, 0);
}

// Meant for teardown: the lines go first, each paragraph guarded by itself, then the pages are
// deleted and the list is cleared so that it keeps no dangling pointers.
void ClearAllLinesSafe(TDoc& doc) {
  for (int32_t p = doc.ParCount() - 1; p >= 0; --p) {
    try {
      doc.Par(p)->RebuildLines(false, 0);
    } catch (...) {
      // Teardown goes on whatever one paragraph does.
    }
  }
  for (int32_t i = LaidOutPages(doc) - 1; i >= 0; --i) delete PageAt(doc, i);
  doc.Pages.Clear();
}

// ---- Visible pages ----

namespace {

int32_t ViewHeight(const TDoc& doc) {
  return doc.Window ? doc.Window->ViewRect().Bottom - doc.Window->ViewRect().Top : 0;
}

// In this view the first page stands alone in its row, so all later page numbers are shifted by
// one against rows times pages per row.
bool TwoPageStart(const TDoc& doc) {
  return doc.ViewMode == vmPrintLayout && doc.ZoomMode == zmTwoPages;
}

// The last row whose top is at or above y (0 when none).
int32_t RowAt(const TDoc& doc, int32_t y) {
  const std::vector<int32_t>& tops = doc.PageRowTops;
  int32_t lo = 0, hi = static_cast<int32_t>(tops.size()) - 1, row = 0;
  // Binary search that keeps the best row so far: with tops 0, 1000, 2000 and y = 1500, row 1 is
  // taken, row 2 is rejected and the result is 1.
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (tops[static_cast<size_t>(mid)] <= y) {
      row = mid;
      lo = mid + 1;
    } else {
      hi = mid - 1;
    }
  }
  return row;
}

}  // namespace

int32_t FirstVisiblePage(const TDoc& doc) {
  if (doc.PageRowTops.empty()) return 0;
  const int32_t n = std::max(1, doc.PagesPerRow);
  // With two pages per row, row 1 starts at 1 * 2 - 1 = 1; in row 0 the shift would give -1, hence
  // the lower bound.
  return std::max(0, RowAt(doc, doc.ScrollY) * n - (TwoPageStart(doc) ? 1 : 0));
}

// Goes down from the row at the scroll position while the next row starts above the lower edge of
// the window. The result may lie beyond the pages laid out, so a caller that needs a real page has
// to limit it, as PageNearestWindow does.
int32_t LastVisiblePage(const TDoc& doc) {
  if (doc.PageRowTops.empty()) return 0;
  const int32_t n = std::max(1, doc.PagesPerRow);
  int32_t row = RowAt(doc, doc.ScrollY);
  const int32_t bottom = doc.ScrollY + ViewHeight(doc);
  while (row + 1 < static_cast<int32_t>(doc.PageRowTops.size()) &&
         doc.PageRowTops[static_cast<size_t>(row + 1)] < bottom)
    ++row;
  int32_t last = (row + 1) * n - 1;
  if (TwoPageStart(doc) && (row + 1) * n >= 2) --last;
  return last;
}

int32_t PageNearestWindow(TDoc& doc) {
  const int32_t count = LaidOutPages(doc);
  if (count == 0) return -1;
  const int32_t top = doc.ScrollY;
  const int32_t bottom = top + ViewHeight(doc);
  const int32_t first = std::min(FirstVisiblePage(doc), count - 1);
  const int32_t last = std::min(LastVisiblePage(doc), count - 1);
  int32_t best = first;
  int64_t bestDistance = INT64_MAX;
  for (int32_t i = first; i <= last; ++i) {
    TRect r;
    GetPageRect(doc, i, r);
    // The distance is the sum of the offsets of both edges, in 64 bits so that large coordinates
    // cannot overflow.
    const int64_t d = std::llabs(int64_t{r.Top} - top) + std::llabs(int64_t{r.Bottom} - bottom);
    if (d < bestDistance) {
      // A page that lies wholly inside the window and is nearer than those before it is taken at
      // once.
      if (r.Top >= top && r.Bottom <= bottom) return i;
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void GetPageRect(const TDoc& doc, int32_t page, TRect& out) {
  out = {};
  if (page < 0) return;
  if (page < LaidOutPages(doc)) {
    out = PageAt(doc, page)->PixelRect;
    return;
  }
  if (doc.PlaceholderSlots.empty()) return;
  // Pages not laid out yet use the placeholder slots, and those beyond the last slot share it:
  // with 10 pages laid out and 3 slots, page 15 gets slot 2.
  const size_t i = std::min(static_cast<size_t>(page - LaidOutPages(doc)), doc.PlaceholderSlots.size() - 1);
  out = doc.PlaceholderSlots[i];
}

}  // namespace qv
