/*
 * Turns the document's laid-out pages into rows of pixel rectangles and derives the scrollable
 * extent from them. ArrangePages walks numbered slots: a slot may be a blank lead-in, a real page
 * or a placeholder for a page not laid out yet. Each slot gets a height, joins a row and is
 * placed, and the old extent is read first because unfinished pagination must not shrink it. The
 * scrolling functions then move within that extent, and ResetLayout empties the page list so that
 * the next arrangement starts from placeholders.
 */
#include "document/layout/PageArrange.h"

#include <algorithm>
#include <cstdlib>

#include "document/layout/Caret.h"
#include "document/layout/Measuring.h"
#include "document/layout/Pagination.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// Under dfNoMeasure the window's stored rectangle is used as it stands. Otherwise the controls are
// laid out in the client area and the result is stored, so ScrollVertTo and ScrollHorzTo later
// read the same view.
TRect TakeViewRect(TDoc& doc) {
  IDocWindow* w = doc.Window;
  if (!w) return {};
  if (doc.Flag(dfNoMeasure)) return w->ViewRect();
  const TSize client = w->ClientSize();
  const TRect view = w->LayoutControls({0, 0, client.cx, client.cy});
  w->SetViewRect(view);
  return view;
}

int32_t TopInner(const TBox* b) {
  return b->Rect.Top + b->Margins.Top;
}
int32_t BottomInner(const TBox* b) {
  return b->Rect.Bottom - b->Margins.Bottom;
}

// Moves the pixel rectangles of the page's children up by dy.
void ShiftChildrenUp(TPage* page, int32_t dy) {
  // The shift is relative to the current rectangles, so running it twice on the same ones would
  // move the boxes twice. ArrangePages therefore recomputes them with UpdatePixelRect before each
  // shift.
  for (int32_t i = 0; i < page->ChildCount(); ++i) {
    TRect& r = page->Child(i)->PixelRect;
    r.Top -= dy;
    r.Bottom -= dy;
  }
}

// Header and footer boxes at either end of the page go back to their pools.
void DropHeaderFooterBoxes(TPage* page) {
  // Pass 0 looks at the first child and pass 1 at the last one left, so a page holding a single
  // header box is empty after pass 0 and returns. The page's HeaderBox and FooterBox are cleared
  // before PutBox, or they would point at a pooled box.
  for (int pass = 0; pass < 2; ++pass) {
    if (page->ChildCount() == 0) return;
    const int32_t i = pass == 0 ? 0 : page->ChildCount() - 1;
    TBox* child = page->Child(i);
    if (child->AreaKind != akHeaderFooter) continue;
    if (child == page->HeaderBox) page->HeaderBox = nullptr;
    if (child == page->FooterBox) page->FooterBox = nullptr;
    page->Children.Delete(i);
    PutBox(child);
  }
}

}  // namespace

void ArrangePages(TDoc& doc) {
  if (doc.Flag(dfNoWindow)) return;
  const bool laying = doc.Flag(dfNoMeasure);
  const TRect view = TakeViewRect(doc);
  const int32_t W = view.Right - view.Left;
  const int32_t H = view.Bottom - view.Top;
  TMaxPageSize max;
  doc.GetMaxPageSize(max);
  const int32_t PW = max.WidthZoomed;
  const int32_t PH = max.HeightZoomed;
  const int32_t oldWidth = doc.DocumentWidth;
  const int32_t oldHeight = doc.DocumentHeight;
  const bool draft = doc.ViewMode != vmPrintLayout;
  const bool print = !draft;
  const int32_t count = LaidOutPages(doc);
  const bool complete = doc.Flag(dfPaginated);
  const bool hide = print && DocOptions().HideWhiteSpace() && !doc.PrintPreview;
  const uint64_t pixelKey = PagePixelKey(doc);

  // Pages per row.
  int32_t n;
  // n pages need n * (PW + 10) + 10 pixels. With W = 1000 and PW = 300 that gives 990 / 310 = 3
  // pages, which take 940. A view narrower than one page still gets 1.
  if (draft || (doc.ZoomMode >= zmPageWidth && doc.ZoomMode <= zmWholePage))
    n = 1;
  else if (doc.ZoomMode == zmTwoPages)
    n = 2;
  else
    n = std::max(1, std::min(count, (W - kPageGap) / std::max(1, PW + kPageGap)));
  doc.PagesPerRow = n;
  // In two-page mode slot 0 stays blank, so the first page stands on the right and slot k holds
  // page k - 1.
  const int32_t twoStart = print && doc.ZoomMode == zmTwoPages ? 1 : 0;

  int32_t draftLeft = 0, draftWidth = 0;
  if (draft) NormalViewTextMetrics(doc, draftLeft, draftWidth);
  const int32_t draftExtent = draft ? doc.TwipsToPixelsX(2 * draftLeft + draftWidth) : 0;
  int32_t contentWidth = draft ? std::max(W, draftExtent) : std::max(W, (PW + kPageGap) * n + kPageGap);
  int32_t contentHeight = 0;

  doc.PageRowTops.clear();
  doc.PlaceholderSlots.clear();
  const bool firstInTable = doc.ParCount() > 0 && IsTableParagraph(doc, 0);
  // With unfinished pagination the loop has no real upper bound and ends only at the break in step
  // c.
  const int32_t slots = complete ? count + twoStart : kUnlimitedHeight;
  int32_t rowTop = 0, rowHeight = 0, x = 0;
  for (int32_t k = 0; k < slots; ++k) {
    const int32_t m = k - twoStart;
    const bool real = m >= 0 && m < count;
    // a. The slot's height.
    int32_t h = 0;
    int32_t t = 0;
    TPage* page = nullptr;
    if (m < 0) {
      h = 0;
    } else if (count == 0) {
      h = doc.SectionCount() ? doc.TwipsToPixelsX(doc.SectionAt(0)->PageSetup.PageHeight) : 0;
    } else {
      page = real ? PageAt(doc, m) : PageAt(doc, count - 1);
      // Placeholders copy the height of the last page; an empty last page is a poor model, so the
      // one before it is taken.
      if (!real && count > 1 && page->IsEmpty()) page = PageAt(doc, count - 2);
      if (real) {
        // Pages whose boxes are unchanged since they were last arranged at this key keep
        // their boxes' pixel rectangles; only the page's own is computed again. (The draft
        // views and hidden white space shift the boxes afterwards: those pages are always
        // done whole.)
        const bool keepsBoxes = print && !hide;
        if (keepsBoxes && page->PixelKey == pixelKey) {
          page->PixelRect = {doc.TwipsToPixelsX(page->Rect.Left), doc.TwipsToPixelsY(page->Rect.Top),
                             doc.TwipsToPixelsX(page->Rect.Right), doc.TwipsToPixelsY(page->Rect.Bottom)};
        } else {
          page->UpdatePixelRect();
          page->PixelKey = keepsBoxes ? pixelKey : 0;
        }
      }
      if (draft) {
        if (page->ChildCount() > 0) {
          const TBox* first = page->Child(0);
          const TBox* last = page->LastChild();
          h = BottomInner(last) - TopInner(first);
          t = TopInner(first);
        }
      } else if (!hide) {
        h = page->Height();
      } else if (page->IsEmpty()) {
        // The -2 skips the twips conversion below and leaves rowHeight at 0, so an empty page adds
        // no height of its own to the row.
        h = -2;
      } else {
        DropHeaderFooterBoxes(page);
        if (page->ChildCount() == 0 || page->IsEmpty()) {
          h = -2;
        } else {
          // For content from 1440 to 5000 twips on a page 15840 high, t is 1340 and h is 5100 -
          // 1340 = 3760. The last page of a finished document keeps its white space below the
          // content: 15840 - 1340 = 14500.
          h = std::min(BottomInner(page->LastChild()) + kTrimMarginTwips, page->Height());
          t = std::max(0, TopInner(page->Child(0)) - kTrimMarginTwips);
          h -= t;
          if (complete && real && m == count - 1) h = std::max(h, page->Height() - t);
        }
      }
      if (h > 0) {
        h = doc.TwipsToPixelsX(h);
        if (draft) --h;
      }
      if (real && t > 0) ShiftChildrenUp(page, doc.TwipsToPixelsX(t));
    }
    // b. Rows.
    const int32_t row = k / n;
    if (k % n == 0) {
      if (draft)
        x = doc.ViewMode == vmDraftWrapped || DocOptions().CenteredDraft()
                ? (contentWidth - draftExtent) / 2
                : doc.TwipsToPixelsX(draftLeft);
      else
        x = (contentWidth - n * PW - (n - 1) * kPageGap) / 2;
      const bool first = row == 0;
      if (draft && !first)
        rowTop = rowTop + rowHeight;
      else if (hide)
        rowTop = rowTop + rowHeight + (first ? 5 : 2);
      else
        rowTop = rowTop + rowHeight + kPageGap + (draft && firstInTable ? kPageGap : 0);
      doc.PageRowTops.push_back(rowTop);
      rowHeight = 0;
    }
    rowHeight = std::max(rowHeight, h);
    // c. While pagination is incomplete the slots past the last page stop at the old extent.
    if (!complete && m >= count) {
      // A placeholder row is kept only if it fits in the old extent with its gap. A row top pushed
      // for a rejected row is taken back, so PageRowTops matches the rows that exist. A height of
      // 0 must also stop here, or the loop would run on.
      if (rowTop + rowHeight + kPageGap > oldHeight || h <= 0) {
        if (k % n == 0) doc.PageRowTops.pop_back();
        break;
      }
    }
    // d. Placing.
    if (real) {
      const int32_t pw = page->PixelRect.Right - page->PixelRect.Left;
      int32_t left = x;
      // A page narrower than the widest one is centred by its own width: W = 1000 and pw = 600
      // give left = 190.
      if (print && n == 1 && pw < PW && pw < W - 20) left = (W - 20 - pw) / 2;
      page->PixelRect = {left, rowTop, left + pw, rowTop + h};
    } else if (m >= count) {
      doc.PlaceholderSlots.push_back({x, rowTop, x + PW, rowTop + h});
    }
    // e.
    x += PW + kPageGap;
    contentHeight = rowTop + rowHeight;
  }

  // 7. The extent.
  contentHeight += hide ? 5 : kPageGap;
  contentWidth = std::max(contentWidth, W);
  contentHeight = std::max(contentHeight, H);
  if (!complete) contentHeight = std::max(contentHeight, oldHeight);
  doc.DocumentWidth = contentWidth;
  doc.DocumentHeight = contentHeight;

  // 8. The scroll position and the scroll bars.
  if (!doc.Flag(dfTempPageArrange)) {
    // The extent was raised to at least W by H above, so the upper bounds cannot be negative.
    const TPoint clamped{std::max(0, std::min(doc.ScrollX, contentWidth - W)),
                         std::max(0, std::min(doc.ScrollY, contentHeight - H))};
    if (clamped.X != doc.ScrollX || clamped.Y != doc.ScrollY) {
      TFlagScope scope(doc);
      scope.On(dfNoPaint);
      doc.ScrollTo(clamped);
    }
    if (IDocWindow* w = doc.Window) {
      const bool pageSteps = print && (doc.ZoomMode == zmWholePage || doc.ZoomMode == zmTwoPages);
      w->SetScrollRanges(contentWidth, W * 9 / 10, contentHeight,
                         pageSteps ? PH + kPageGap : H * 9 / 10);
      w->UpdateScrollPageSizes();
    }
  }
  // 9. The caret follows its page.
  if (doc.Flag(dfRulersFollow)) {
    ComputeCaretPoint(doc);
    if (doc.Window && doc.Window->HasFocus()) PlaceCaret(doc);
  }
  // 10.
  if (laying && contentWidth != oldWidth) doc.SetFlag(dfContentWidthChanged, true);
}

void SetZoomMode(TDoc& doc, uint8_t mode) {
  mode = std::min<uint8_t>(mode, zmTwoPages);
  const bool changed = mode != doc.ZoomMode;
  doc.ZoomMode = mode;
  const int32_t zoom = doc.ComputeFitZoom();
  // A new mode counts even at an equal zoom, because ArrangePages chooses the pages per row from
  // the mode.
  if (zoom != doc.Zoom || changed) doc.SetZoom(zoom);
}

void ScrollVertTo(TDoc& doc, int32_t y) {
  const int32_t y0 = doc.ScrollY;
  IDocWindow* w = doc.Window;
  const TRect view = w ? w->ViewRect() : TRect{};
  const int32_t H = view.Bottom - view.Top;
  // For a view 600 high the limit is 510 pixels. The subtraction is done in 64 bits so that
  // distant positions cannot overflow. Without a window H is 0, so the position is just stored.
  // The value is not clamped here.
  if (std::abs(int64_t{y} - y0) >= int64_t{H} * 17 / 20) {
    doc.ScrollY = y;
    if (w) w->Repaint();
    return;
  }
  if (w) w->ScrollBy(0, y - y0);
  doc.ScrollY = y;
  if (w) {
    if (!doc.Flag(dfNoPaint)) w->UpdateRulers();
    w->UpdateWindow();
  }
}

void ScrollHorzTo(TDoc& doc, int32_t x) {
  const int32_t x0 = doc.ScrollX;
  IDocWindow* w = doc.Window;
  const TRect view = w ? w->ViewRect() : TRect{};
  const int32_t W = view.Right - view.Left;
  if (std::abs(int64_t{x} - x0) >= int64_t{W} * 17 / 20) {
    doc.ScrollX = x;
    if (w) w->Repaint();
    return;
  }
  if (w) w->ScrollBy(x - x0, 0);
  doc.ScrollX = x;
  if (w) {
    if (!doc.Flag(dfNoPaint) && w->HorizontalRulerVisible()) w->RefreshHorizontalRuler();
    w->UpdateWindow();
  }
}

void ReleasePages(TDoc& doc) {
  // The boxes are returned while the list still holds them; clearing first would lose the
  // pointers.
  for (int32_t i = LaidOutPages(doc) - 1; i >= 0; --i) PutBox(PageAt(doc, i));
  doc.Pages.Clear();
}

void ResetLayout(TDoc& doc) {
  doc.UpdateSectionPixelMetrics();
  doc.UpdatePageMaxima();
  ReleasePages(doc);
  // With the flag off and no pages left, ArrangePages fills the old extent with placeholders of
  // the first section's page height.
  doc.SetFlag(dfPaginated, false);
}

}  // namespace qv
