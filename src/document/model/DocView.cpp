// The document's view state and its conversions between twips and pixels. Twips to pixels
// round half up for positive values and truncate toward zero for negative ones; pixels to
// twips round to the nearest like MulDiv.
#include <algorithm>

#include "document/model/DocObject.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// num / den with truncating division; the quotient goes up by 1 when the remainder is at
// least half the divisor (den > 0).
int32_t RoundedDiv(int64_t num, int64_t den) {
  int64_t q = num / den;
  if ((num % den) * 2 >= den) ++q;
  return static_cast<int32_t>(std::clamp<int64_t>(q, INT32_MIN, INT32_MAX));
}

// num / den rounded to the nearest, halves away from zero (as MulDiv); -1 for den 0.
int32_t NearestDiv(int64_t num, int64_t den) {
  if (den == 0) return -1;
  const bool negative = (num < 0) != (den < 0) && num != 0;
  const uint64_t n = num < 0 ? 0 - static_cast<uint64_t>(num) : static_cast<uint64_t>(num);
  const uint64_t d = den < 0 ? 0 - static_cast<uint64_t>(den) : static_cast<uint64_t>(den);
  const uint64_t q = (n + d / 2) / d;
  if (q > static_cast<uint64_t>(INT32_MAX)) return -1;
  return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

int32_t ScreenDeviceDpi() {
  const int32_t dpi = gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::LOGPIXELSX);
  return dpi > 0 ? dpi : 96;
}

int32_t ClampZoom(int32_t zoom) {
  return std::clamp(zoom, kMinZoom, kMaxZoom);
}

}  // namespace

// ---- Conversions ----

int32_t TDoc::TwipsToPixelsX(int32_t v) const {
  return RoundedDiv(int64_t{v} * ZoomedDpiX, 1440);
}

int32_t TDoc::TwipsToPixelsY(int32_t v) const {
  return RoundedDiv(int64_t{v} * ZoomedDpiY, 1440);
}

int32_t TDoc::TwipsToPixels(int32_t v) const {
  return RoundedDiv(int64_t{v} * ScreenDpi, 1440);
}

int32_t TDoc::ScaledTwipsToPixelsX(int32_t v, int32_t percent) const {
  return RoundedDiv(int64_t{v} * ZoomedDpiX * percent, 144000);
}

int32_t TDoc::ScaledTwipsToPixelsY(int32_t v, int32_t percent) const {
  return RoundedDiv(int64_t{v} * ZoomedDpiY * percent, 144000);
}

int32_t TDoc::ScaledTwipsToPixels(int32_t v, int32_t percent) const {
  return RoundedDiv(int64_t{v} * ScreenDpi * percent, 144000);
}

int32_t TDoc::PixelsToTwips(int32_t v) const {
  return NearestDiv(int64_t{v} * 1440, ScreenDpi);
}

int32_t TDoc::ZoomedPixelsToTwips(int32_t v) const {
  return NearestDiv(int64_t{v} * 1440, ZoomedDpiX);
}

int32_t TDoc::DialogPixelsToTwips(int32_t v) const {
  return NearestDiv(int64_t{v} * ScreenDeviceDpi() * 1440, int64_t{ScreenDpi} * 96);
}

int32_t TDoc::ApplyZoomPercent(int32_t v) const {
  return Zoom == 100 ? v : RoundedDiv(int64_t{v} * Zoom, 100);
}

int32_t TDoc::ApplyLayoutZoomPercent(int32_t v) const {
  return LayoutZoom == 100 ? v : RoundedDiv(int64_t{v} * LayoutZoom, 100);
}

int32_t TDoc::FontHeight(int32_t halfPoints) const {
  return -RoundedDiv(int64_t{halfPoints} * ScreenDpi, 144);
}

int32_t TDoc::ZoomedFontHeight(int32_t halfPoints) const {
  return std::min(-RoundedDiv(int64_t{halfPoints} * ZoomedDpiX, 144), -3);
}

// ---- Zoom ----

void TDoc::UpdateSectionPixelMetrics() {
  for (int32_t i = 0; i < SectionCount(); ++i) {
    TPageSetup& ps = SectionAt(i)->PageSetup;
    ps.WidthPixels = TwipsToPixels(ps.PageWidth);
    ps.HeightPixels = TwipsToPixels(ps.PageHeight);
    ps.MarginLeftPixels = TwipsToPixels(ps.MarginLeft);
    ps.MarginRightPixels = TwipsToPixels(ps.MarginRight);
    ps.MarginTopPixels = TwipsToPixels(ps.MarginTop);
    ps.MarginBottomPixels = TwipsToPixels(ps.MarginBottom);
    ps.WidthZoomed = TwipsToPixelsY(ps.PageWidth);
    ps.HeightZoomed = TwipsToPixelsX(ps.PageHeight);
    ps.MarginLeftLayout = ApplyLayoutZoomPercent(ps.MarginLeftPixels);
    ps.MarginRightLayout = ApplyLayoutZoomPercent(ps.MarginRightPixels);
    ps.MarginTopZoomed = ApplyZoomPercent(ps.MarginTopPixels);
    ps.MarginBottomZoomed = ApplyZoomPercent(ps.MarginBottomPixels);
    ps.TextHeightPixels = ps.HeightPixels - ps.MarginTopPixels - ps.MarginBottomPixels;
    ps.TextWidth = ps.PageWidth - ps.MarginLeft - ps.MarginRight;
  }
  UpdatePageMaxima();
}

TSize TDoc::FitArea() const {
  // With flag 14 page arrangement takes the view rectangle given to the window (a preview's
  // bitmap) instead of the client area: the fit follows it while it is not empty.
  if (Flag(dfNoMeasure)) {
    const TRect view = Window->ViewRect();
    if (view.Right > view.Left && view.Bottom > view.Top)
      return {view.Right - view.Left, view.Bottom - view.Top};
  }
  return Window->ClientSize();
}

int32_t TDoc::ComputeFitZoom() {
  if (!Window) return Zoom;
  int32_t zoom = Zoom;
  if (ViewMode == vmPrintLayout) {
    if ((ZoomMode == zmWholePage || ZoomMode == zmTwoPages) && !Flag(dfNoMeasure))
      Window->RemeasureClientArea();
    const TSize client = FitArea();
    const int32_t w = client.cx;
    const int32_t h = client.cy;
    const int32_t pw = MaxPageSize.WidthPixels;
    const int32_t ph = MaxPageSize.HeightPixels;
    const int32_t tw = TwipsToPixels(MaxPageSize.TextWidth);
    // Lowers the zoom so that a page of height ph fits into h - 20.
    auto fitHeight = [&](int32_t z) {
      if (ph > 0 && RoundedDiv(int64_t{ph} * z, 100) > h - 20) z = (h - 20) * 100 / ph;
      return z;
    };
    switch (ZoomMode) {
      case zmPageWidth:
        if (pw > 0) zoom = (w - 20) * 100 / pw;
        break;
      case zmTextWidth:
        if (tw > 0) zoom = NearestDiv(int64_t{w - 40} * 100, tw);
        break;
      case zmWholePage:
        if (pw > 0) zoom = fitHeight((w - 20) * 100 / pw);
        SetFlag(dfScrollToPageTop, true);
        break;
      case zmTwoPages:
        if (pw > 0) zoom = fitHeight((w - 33) * 100 / (2 * pw));
        SetFlag(dfScrollToPageTop, true);
        break;
      default:
        break;
    }
  } else if (ZoomMode == zmTextWidth) {
    const int32_t w = FitArea().cx;
    const int32_t m = ScaleForDpiHook()(Window->DraftLeftAreaWidth() + 48);
    const int32_t tw = TwipsToPixels(MaxPageSize.TextWidth);
    if (tw > 0) zoom = NearestDiv(int64_t{w - m} * 100, tw);
  }
  return ClampZoom(zoom);
}

void TDoc::SetZoom(int32_t percent) {
  SetZoomAt(percent, nullptr);
}

void TDoc::SetZoomAt(int32_t percent, const TPoint* anchor) {
  IDocLayout* layout = DocLayout();
  const int32_t oldZoom = Zoom > 0 ? Zoom : 100;
  // 1. What the view shows at 100 %.
  TPoint anchorAt100;
  int32_t notedPage = -1;
  TPoint notedAt100;
  if (!Flag(dfNoWindowUpdate)) {
    if (anchor) {
      anchorAt100.X = static_cast<int32_t>((int64_t{ScrollX} + anchor->X) * 100 / oldZoom);
      anchorAt100.Y = static_cast<int32_t>((int64_t{ScrollY} + anchor->Y) * 100 / oldZoom);
    } else if (layout) {
      notedPage = layout->NearestPage(*this);
      if (notedPage >= 0) {
        const TPoint page = layout->PagePosition(*this, notedPage);
        notedAt100.X = (ScrollX - page.X) * 100 / oldZoom;
        notedAt100.Y = (ScrollY - page.Y) * 100 / oldZoom;
      }
    }
  }
  // 2. The new zoom and resolutions.
  Zoom = ClampZoom(percent);
  if (!Flag(dfPreviewRender) && Window) Zoom = ComputeFitZoom();
  const bool changed = Zoom != oldZoom;
  LayoutZoom = Zoom;
  ScreenDpi = ScreenDeviceDpi();
  ZoomedDpiX = ZoomedDpiY = NearestDiv(int64_t{ScreenDpi} * Zoom, 100);
  UpdateSectionPixelMetrics();
  if (Flag(dfNoWindowUpdate)) return;
  {
    // 3. Lines and pages.
    TFlagScope scope(*this);
    scope.On(dfNoPaint);
    if (layout) {
      if (ViewMode == vmDraftWrapped && changed) {
        SetFlag(dfDraftMetricsValid, false);
        layout->DropLinesAndPages(*this);
        layout->LocateCaret(*this);
      } else {
        layout->ArrangePages(*this);
      }
    }
    // 4. The view.
    if (!Flag(dfKeepScroll)) {
      if (anchor) {
        ScrollTo({anchorAt100.X * Zoom / 100 - anchor->X, anchorAt100.Y * Zoom / 100 - anchor->Y});
      } else if (Flag(dfScrollToPageTop)) {
        SetFlag(dfScrollToPageTop, false);
        const int32_t first = layout ? layout->FirstVisiblePage(*this) : -1;
        if (first >= 0) ScrollTo({ScrollX, layout->PagePosition(*this, first).Y - 10});
      } else if (notedPage >= 0) {
        const TPoint page = layout->PagePosition(*this, notedPage);
        ScrollTo({page.X + notedAt100.X * Zoom / 100, page.Y + notedAt100.Y * Zoom / 100});
      } else if (layout) {
        layout->LocateCaret(*this);
      }
    }
  }
  // 5. Finish (flag 13 is restored).
  if (PrintPreview) DocOptions().SetPrintPreviewZoom(Zoom, ZoomMode);
  if (Window) {
    if (Flag(dfRulersFollow)) Window->UpdateRulers();
    if (!Flag(dfNoZoomRepaint)) Window->Repaint();
  }
}

void TDoc::SetZoomState(const TZoomState& state) {
  Zoom = state.Zoom;
  ZoomMode = state.ZoomMode;
}

void TDoc::SaveZoomStateForPreview() {
  SavedZoomState.Zoom = Zoom;
  SavedZoomState.ZoomMode = ZoomMode;
  DocOptions().PrintPreviewZoom(Zoom, ZoomMode);
}

void TDoc::RestoreZoomState() {
  Zoom = SavedZoomState.Zoom;
  ZoomMode = SavedZoomState.ZoomMode;
}

// ---- View mode and print preview ----

void TDoc::SetViewMode(uint8_t mode) {
  if (mode == ViewMode) return;
  ViewMode = mode;
  DocOptions().SetViewModeOption(mode);
  if (Window) {
    TFlagScope scope(*this);
    scope.On(dfNoPaint);
    scope.On(dfNoMeasure);
    scope.On(dfNoZoomRepaint);
    Window->AdaptToViewMode();
  }
  if (IDocLayout* layout = DocLayout()) layout->DropLinesAndPages(*this);
  if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
}

void TDoc::SetPrintPreview(bool on) {
  if ((PrintPreview != 0) == on) return;
  IDocShell* shell = DocShell();
  IDocLayout* layout = DocLayout();
  if (shell) shell->SetBusy(true);
  {
    TFlagScope scope(*this);
    scope.On(dfNoPaint);
    scope.On(dfNoZoomRepaint);
    const bool hideWhiteSpace = DocOptions().HideWhiteSpace();
    if (on) {
      ViewModeBeforePreview = ViewMode;
      ScrollBeforePreview = {ScrollX, ScrollY};
      PrintPreview = 1;
      SaveZoomStateForPreview();
      SetZoom(Zoom);
      if (ViewMode != vmPrintLayout || hideWhiteSpace) {
        ViewMode = vmPrintLayout;
        if (layout) layout->DropLinesAndPages(*this);
      }
    } else {
      PrintPreview = 0;
      RestoreZoomState();
      SetFlag(dfDraftMetricsValid, false);
      SetZoom(Zoom);
      if (ViewModeBeforePreview != ViewMode || hideWhiteSpace) {
        ViewMode = ViewModeBeforePreview;
        if (layout) layout->DropLinesAndPages(*this);
      }
    }
    if (Window) {
      Window->RemeasureClientArea();
      Window->RemeasureClientArea();
    }
    if (layout) layout->ArrangePages(*this);
    if (on) {
      if (layout) layout->LocateCaret(*this);
    } else {
      ScrollTo(ScrollBeforePreview);
    }
    if (shell) shell->RefreshMainWindow();
  }
  if (shell) shell->SetBusy(false);
  if (Window) Window->Repaint();
}

void TDoc::BeginTemporaryPageLayout() {
  TempLayoutViewMode = ViewMode;
  TempLayoutScrollX = ScrollX;
  TempLayoutScrollY = ScrollY;
  PushFlagOn(dfNoMeasure);
  PushFlagOn(dfTempPageArrange);
  ViewMode = vmPrintLayout;
  PushFlagOn(dfNoPaint);
  PushFlagOn(dfNoMeasure);
  PushFlagOn(dfNoZoomRepaint);
  PushFlagOff(dfRulersFollow);
  if (IDocLayout* layout = DocLayout()) layout->DropLinesAndPages(*this);
  SetFlag(dfPaginated, false);
  SetFlag(dfTempPageLayout, true);
}

void TDoc::EndTemporaryPageLayout() {
  if (!Flag(dfTempPageLayout)) return;
  IDocLayout* layout = DocLayout();
  ViewMode = TempLayoutViewMode;
  if (layout) layout->DropLinesAndPages(*this);
  SetFlag(dfPaginated, false);
  PopFlags(4);
  if (PostActions.FirstPage == kMixed) {
    ScrollX = TempLayoutScrollX;
    ScrollY = TempLayoutScrollY;
    if (layout) {
      layout->PaginateToEnd(*this);
      layout->LocateCaret(*this);
    }
  }
  PopFlags(2);
  SetFlag(dfTempPageLayout, false);
}

// ---- Scrolling ----

TPoint TDoc::ClampScrollPosition(TPoint point) const {
  if (Flag(dfNoScrollClamp)) return point;
  const TSize client = Window ? Window->ClientSize() : TSize{};
  int32_t left = 0;
  int32_t margin = 0;
  IDocLayout* layout = DocLayout();
  if (ZoomMode == zmTextWidth && ViewMode == vmPrintLayout && layout &&
      layout->CaretPageLeft(const_cast<TDoc&>(*this), left, margin)) {
    point.X = left + margin - 20;
  } else {
    // The upper bound first, so that a document narrower than the window scrolls to 0.
    point.X = std::max(std::min(point.X, DocumentWidth - client.cx), 0);
  }
  point.Y = std::max(std::min(point.Y, DocumentHeight - client.cy), 0);
  return point;
}

void TDoc::ScrollTo(TPoint point) {
  point = ClampScrollPosition(point);
  const bool wheel = Flag(dfWheelScroll);
  SetFlag(dfWheelScroll, false);
  if (point.X == ScrollX && point.Y == ScrollY) return;
  const int32_t dx = point.X - ScrollX;
  const int32_t dy = point.Y - ScrollY;
  ScrollX = point.X;
  ScrollY = point.Y;
  if (Flag(dfNoPaint)) return;
  if (Window) {
    if (dx == 0 || dy == 0)
      Window->ScrollBy(dx, dy);
    else
      Window->Repaint();
  }
  IDocShell* shell = DocShell();
  if (shell) shell->RefreshMainWindow();
  if (Window) {
    Window->SyncScrollBars();
    if (Flag(dfRulersFollow)) Window->UpdateRulers();
  }
  if (!shell) return;
  int32_t distance = 0;
  static bool syncing = false;  // the partner's scroll does not come back here
  TDoc* partner = syncing ? nullptr : shell->SideBySidePartner(*this, distance);
  if (partner && partner != this && (shell->IsActiveDocument(*this) || wheel)) {
    syncing = true;
    try {
      partner->ScrollTo({partner->ScrollX, ScrollY + distance});
    } catch (...) {
      syncing = false;
      throw;
    }
    syncing = false;
  }
}

}  // namespace qv
