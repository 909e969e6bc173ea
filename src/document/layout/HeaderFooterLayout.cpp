// The page look-ups of header/footer editing, the envelope commands and reformatting.
#include <algorithm>
#include <set>

#include "document/layout/BoxLayout.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/WindowPaint.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/structure/FieldIndex.h"

namespace qv {

namespace {

TPage* LaidOutPage(TDoc& doc, int32_t page) {
  return page >= 0 && page < LaidOutPages(doc) ? PageAt(doc, page) : nullptr;
}

void CollectParagraphs(const TBox& box, std::set<int32_t>& out) {
  for (int32_t i = 0; i < box.LineCount(); ++i)
    if (const TLine* line = box.Line(i); line && line->Par) out.insert(line->Par->Index);
  for (int32_t i = 0; i < box.ChildCount(); ++i)
    if (const TBox* child = box.Child(i)) CollectParagraphs(*child, out);
}

}  // namespace

void TPage::RelayoutHeaderFooter(TField* field) {
  if (!Document || !field) return;
  TBox* box = field == HeaderField ? HeaderBox : field == FooterField ? FooterBox : nullptr;
  if (!box) return;
  const bool footer = box == FooterBox;
  TDoc& doc = *Document;
  PixelKey = 0;
  ClearHeaderFooterBox();
  // This page's values of the page-dependent fields (PAGE, NUMPAGES ...).
  if (TUpdatePageFields update = UpdatePageFieldsHook()) {
    TFlagScope scope(doc);
    scope.On(dfPageFieldUpdate);
    update(doc, field, PageIndex);
  }
  TDocRange range;  // the header/footer text: its paragraphs whole
  if (!GetFieldParagraphs(doc, *field, range)) {
    // The lines of an earlier layout of this box go, even when there is nothing to lay in.
    box->ReleaseChildren();
    box->UsedHeight = 0;
    return;
  }
  LayoutHeaderFooterBox(box, range, footer);
}

TField* TDocumentLayout::PageHeaderFooter(TDoc& doc, int32_t page, bool footer) {
  TPage* p = LaidOutPage(doc, page);
  if (!p) return nullptr;
  return footer ? p->FooterField : p->HeaderField;
}

TSection* TDocumentLayout::PageFirstSection(TDoc& doc, int32_t page) {
  TPage* p = LaidOutPage(doc, page);
  return p ? p->FirstSection() : nullptr;
}

bool TDocumentLayout::PageBodyStart(TDoc& doc, int32_t page, TDocPos& pos) {
  TPage* p = LaidOutPage(doc, page);
  const TLine* line = p ? p->FirstLine(AreaBit(akBody)) : nullptr;
  if (!line || !line->Par) return false;
  MakeDocPos(line->Par->Index, line->FirstPos, pos);
  return true;
}

void TDocumentLayout::ClearHeaderFooterBox(TDoc& doc, int32_t page) {
  if (TPage* p = LaidOutPage(doc, page)) p->ClearHeaderFooterBox();
}

void TDocumentLayout::RelayoutHeaderFooter(TDoc& doc, int32_t page, TField* field) {
  TPage* p = LaidOutPage(doc, page);
  if (!p) return;
  p->RelayoutHeaderFooter(field);
  if (doc.Window) doc.Window->Repaint();
}

TRect TDocumentLayout::HeaderFooterBoxRect(TDoc& doc, int32_t page, bool footer) {
  TPage* p = LaidOutPage(doc, page);
  const TBox* box = p ? (footer ? p->FooterBox : p->HeaderBox) : nullptr;
  if (!box) return {};
  TRect pageRect;
  GetPageRect(doc, page, pageRect);
  const TPoint origin = BoxOriginOnPage(box);
  const int32_t width = box->PixelRect.Right - box->PixelRect.Left;
  const int32_t height = box->PixelRect.Bottom - box->PixelRect.Top;
  return {pageRect.Left + origin.X, pageRect.Top + origin.Y, pageRect.Left + origin.X + width,
          pageRect.Top + origin.Y + height};
}

bool TDocumentLayout::ScrollPositionToShow(TDoc& doc, const TRect& rect, TPoint& position) {
  if (!doc.Window) return false;
  const TSize client = doc.Window->ClientSize();
  position = {doc.ScrollX, doc.ScrollY};
  // The least scroll that shows the rectangle (its top wins when it is taller than the view).
  if (rect.Bottom > position.Y + client.cy) position.Y = rect.Bottom - client.cy;
  if (rect.Top < position.Y) position.Y = rect.Top;
  if (rect.Right > position.X + client.cx) position.X = rect.Right - client.cx;
  if (rect.Left < position.X) position.X = rect.Left;
  position = doc.ClampScrollPosition(position);
  return true;
}

std::vector<int32_t> TDocumentLayout::PageParagraphs(TDoc& doc, int32_t page) {
  std::set<int32_t> pars;
  if (TPage* p = LaidOutPage(doc, page)) CollectParagraphs(*p, pars);
  return {pars.begin(), pars.end()};
}

bool TDocumentLayout::CountLines(TDoc& doc, int32_t first, int32_t last, int32_t width,
                                 int32_t& lines, int32_t& firstLineHeight) {
  lines = 0;
  firstLineHeight = 0;
  if (first < 0 || last >= doc.ParCount() || first > last || width <= 0) return false;
  for (int32_t p = first; p <= last; ++p) {
    TPar& par = *doc.Par(p);
    par.RebuildLines(true, width);
    lines += par.LineCount();
    if (p == first && par.LineCount() > 0)
      firstLineHeight = doc.PixelsToTwips(LineOf(par, 0)->Height);
  }
  return lines > 0;
}

void TDocumentLayout::ReformatAll(TDoc& doc) { qv::ReformatAll(doc); }

}  // namespace qv
