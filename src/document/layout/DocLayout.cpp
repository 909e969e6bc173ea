#include "document/layout/DocLayout.h"

#include "document/layout/Caret.h"
#include "document/layout/Columns.h"
#include "document/layout/EditView.h"
#include "document/layout/Measuring.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/TableLayout.h"
#include "document/layout/WindowPaint.h"
#include "document/structure/FieldIndex.h"

namespace qv {

namespace {

// The page of the line holding the position; -1 when it is not placed.
int32_t PageOfPosition(const TDoc& doc, int32_t par, int32_t offset, int32_t* lineIndex) {
  if (par < 0 || par >= doc.ParCount()) return -1;
  const TPar& p = *doc.Par(par);
  if ((p.Flags & pfLinesBuilt) == 0 || p.LineCount() == 0) return -1;
  const int32_t l = LineAtOffset(p, offset, 0, false);
  if (l < 0) return -1;
  const TLine* line = LineOf(p, l);
  if (!line->Box || !line->Box->Page) return -1;
  if (lineIndex) *lineIndex = l;
  return line->Box->Page->PageIndex;
}

int32_t FirstLinePage(const TDoc& doc, int32_t par) {
  const TPar& p = *doc.Par(par);
  if ((p.Flags & pfLinesBuilt) == 0 || p.LineCount() == 0) return -1;
  const TLine* line = LineOf(p, 0);
  return line->Box && line->Box->Page ? line->Box->Page->PageIndex : -1;
}

}  // namespace

TDocumentLayout& DocumentLayout() {
  static TDocumentLayout layout;
  return layout;
}

void TDocumentLayout::ResetLayout(TDoc& doc) {
  qv::ResetLayout(doc);
}

void TDocumentLayout::MoveCaretTo(TDoc& doc, const TDocPos& pos) {
  qv::MoveCaretTo(doc, pos.Par, pos.Offset, 0, pos.Line);
}

void TDocumentLayout::DropLinesAndPages(TDoc& doc) {
  ClearAllLines(doc);
  ReleasePages(doc);
  doc.SetFlag(dfPaginated, false);
}

void TDocumentLayout::ArrangePages(TDoc& doc) {
  qv::ArrangePages(doc);
}

void TDocumentLayout::PaginateToEnd(TDoc& doc) {
  PaginateAll(doc);
}

void TDocumentLayout::LocateCaret(TDoc& doc) {
  qv::LocatePosition(doc, doc.Caret, false);
  ComputeCaretPoint(doc);
}

int32_t TDocumentLayout::NearestPage(TDoc& doc) {
  return PageNearestWindow(doc);
}

int32_t TDocumentLayout::FirstVisiblePage(TDoc& doc) {
  return LaidOutPages(doc) ? qv::FirstVisiblePage(doc) : -1;
}

TPoint TDocumentLayout::PagePosition(TDoc& doc, int32_t page) {
  TRect r;
  GetPageRect(doc, page, r);
  return {r.Left, r.Top};
}

bool TDocumentLayout::CaretPageLeft(TDoc& doc, int32_t& left, int32_t& leftMargin) {
  const int32_t page = PageOfPosition(doc, doc.Caret.Par, doc.Caret.Offset, nullptr);
  if (page < 0) return false;
  const TPage* p = PageAt(doc, page);
  left = p->PixelRect.Left;
  TSection* section = p->Section ? p->Section : doc.SectionOfPage(page);
  if (!section) return false;
  TPageMargins m;
  PageMarginsForParity(doc, doc.PageSetupSectionOf(section->FirstPar)->PageSetup, page, m);
  leftMargin = m.LeftPixels;
  return true;
}

void TDocumentLayout::FitSectionColumns(TDoc& doc) {
  qv::FitSectionColumns(doc);
}

int32_t TDocumentLayout::LaidOutPageCount(TDoc& doc) {
  return LaidOutPages(doc);
}

int32_t TDocumentLayout::SectionIndexOfPage(TDoc& doc, int32_t page) {
  if (page < 0 || page >= LaidOutPages(doc)) return -1;
  const TPage* p = PageAt(doc, page);
  return p->Section ? doc.Sections.IndexOf(p->Section) : -1;
}

void TDocumentLayout::WidenSectionPageRanges(TDoc& doc, TSection* only) {
  for (int32_t i = 0; i < LaidOutPages(doc); ++i) {
    const TPage* page = PageAt(doc, i);
    const TLine* first = page->FirstLine(AreaBit(akBody));
    const TLine* last = page->LastLine(AreaBit(akBody));
    int32_t a = -1, b = -1;
    if (first && last) {
      a = doc.Sections.IndexOf(doc.SectionOfParagraph(first->Par->Index));
      b = doc.Sections.IndexOf(doc.SectionOfParagraph(last->Par->Index));
    } else if (page->Section) {
      a = b = doc.Sections.IndexOf(page->Section);
    }
    for (int32_t s = a; s >= 0 && s <= b; ++s) {
      TSection* section = doc.SectionAt(s);
      if (only && section != only) continue;
      if (section->FirstPage == kNone || section->FirstPage > i) section->FirstPage = i;
      if (section->LastPage == kMixed || section->LastPage < i) section->LastPage = i;
    }
  }
}

void TDocumentLayout::EnsureParagraphPaginated(TDoc& doc, int32_t par) {
  qv::EnsureParagraphPaginated(doc, par);
}

bool TDocumentLayout::PlacedCellInfo(TDoc& doc, int32_t par, bool& continuation, int32_t& mergeTop) {
  return qv::PlacedCellInfo(doc, par, continuation, mergeTop);
}

bool TDocumentLayout::RebreakParagraph(TDoc& doc, int32_t par) {
  qv::RebreakParagraph(doc, par);
  return true;
}

int32_t TDocumentLayout::ParagraphPage(TDoc& doc, int32_t par) {
  if (par < 0 || par >= doc.ParCount()) return -1;
  const int32_t page = FirstLinePage(doc, par);
  if (page >= 0) return page;
  // Edit steps drop a paragraph's lines before they note the repagination: its page is then
  // that of the nearest laid-out paragraph before it in its story.
  const TPar& p = *doc.Par(par);
  if (p.LineCount() > 0) return -1;
  const int32_t first = doc.StoryFirstParagraph(doc.StoryOfParagraph(par));
  for (int32_t q = par - 1; q >= first; --q) {
    const TPar& before = *doc.Par(q);
    if ((before.Flags & pfLinesBuilt) == 0 || before.LineCount() == 0) continue;
    const TLine* line = LineOf(before, before.LineCount() - 1);
    return line->Box && line->Box->Page ? line->Box->Page->PageIndex : -1;
  }
  return -1;
}

int32_t TDocumentLayout::HeaderFooterPage(TDoc& doc, int32_t par) {
  for (int32_t i = 0; i < LaidOutPages(doc); ++i) {
    const TPage* page = PageAt(doc, i);
    for (const TField* field : {page->HeaderField, page->FooterField}) {
      if (!field) continue;
      TDocRange r;
      GetFieldRange(doc, *field, r);
      if (par >= r.Start.Par && par <= r.End.Par) return i;
    }
  }
  return -1;
}

bool TDocumentLayout::PageCarriesOver(TDoc& doc, int32_t page) {
  if (page < 0 || page >= LaidOutPages(doc)) return false;
  const TPage* p = PageAt(doc, page);
  return !p->PendingFootnotes->IsCaretOnly() || !p->PendingEndnotes->IsCaretOnly();
}

int32_t TDocumentLayout::LastVisiblePage(TDoc& doc) {
  return LaidOutPages(doc) ? qv::LastVisiblePage(doc) : -1;
}

void TDocumentLayout::PaginatePages(TDoc& doc, int32_t first, int32_t last) {
  Paginate(doc, first, last);
}

void TDocumentLayout::LocatePosition(TDoc& doc, TDocPos& pos) {
  qv::LocatePosition(doc, pos, false);
}

void TDocumentLayout::ScrollToCaret(TDoc& doc, int32_t mode) {
  ComputeCaretPoint(doc);
  qv::ScrollToCaret(doc, mode);
}

bool TDocumentLayout::RangeOnVisiblePage(TDoc& doc, const TDocRange& range) {
  return qv::RangeOnVisiblePage(doc, range);
}

TRect TDocumentLayout::CaretRect(TDoc& doc) {
  // Callers move the caret and ask for its rectangle there.
  ComputeCaretPoint(doc);
  return qv::CaretRect(doc);
}

void TDocumentLayout::RepaintRange(TDoc& doc, const TDocRange& range) {
  InvalidateRange(doc, range);
}

bool TDocumentLayout::RectInUpdateRegion(TDoc& doc, const TRect& rect) {
  return qv::RectInUpdateRegion(doc, rect);
}

void TDocumentLayout::ClipToServiceArea(TDoc& doc, const TRect& rect) {
  qv::ClipToServiceArea(doc, rect);
}

void TDocumentLayout::AddToRepaintRegion(TDoc& doc, const TRect& rect) {
  qv::AddToRepaintRegion(doc, rect);
}

}  // namespace qv
