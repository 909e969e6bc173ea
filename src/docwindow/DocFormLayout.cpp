// The document window's layout: which rulers, bars and the navigation panel show, where they
// go, the view rectangle left for the pages, the conversions between window and document
// points, the scroll bars' ranges and positions, and the window's size changes.
#include <algorithm>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "framework/Forms.h"
#include "document/layout/Caret.h"
#include "document/layout/Measuring.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ScreenScaled.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"
#include "platform/window/NonClient.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

// The smallest document window, scaled to the screen at start-up.
int32_t gDocLayoutMinWidth = kMinDocWindowWidth;
int32_t gDocLayoutMinHeight = kMinDocWindowHeight;
// Declared after the two variables they are built from, because objects in one source file are
// initialised in the order of their declaration. WMWindowPosChanging reads the plain variables as
// its lower limits.
const TScreenScaled gDocLayoutMinWidthScaled(gDocLayoutMinWidth);
const TScreenScaled gDocLayoutMinHeightScaled(gDocLayoutMinHeight);

// FS_GUI bits: rulers, and scroll bars with the navigation panel, shown in full screen.
constexpr uint8_t kFullScreenRulers = 4;
constexpr uint8_t kFullScreenBars = 8;

// The view flags of the document's mode: print preview has its own record.
const TViewFlags& ViewFlagsOf(const TDoc* doc) {
  // Without a document the normal view's flags apply, so callers may pass null.
  TOptionsHolderData& data = OptionsHolder().Data();
  return doc && doc->PrintPreview ? data.Preview.Flags : data.NormalViewFlags;
}

// Accepts null and leaves a control alone that already has the wanted state, so repeated layouts
// cause no needless show or hide.
void ShowControl(TControl* control, bool visible) {
  if (control && control->Visible() != visible) control->SetVisible(visible);
}

// Negative sizes become zero: in a client area 10 wide, a bar meant to leave 17 free would get -7
// and is placed with width 0.
void PlaceControl(TControl* control, int32_t left, int32_t top, int32_t width, int32_t height) {
  if (control) control->SetBounds(left, top, std::max(0, width), std::max(0, height));
}

// Sets a scroll bar's range or position without its change reaching the document.
class TWindowScrollScope {
 public:
  // The earlier state is remembered rather than assumed off, so a scope opened inside another does
  // not end the outer one early.
  explicit TWindowScrollScope(TDocForm& form)
      : form_(form), was_(form.HasState(dfsWindowScrolling)) {
    form_.SetState(dfsWindowScrolling, true);
  }
  ~TWindowScrollScope() { form_.SetState(dfsWindowScrolling, was_); }
  TWindowScrollScope(const TWindowScrollScope&) = delete;
  TWindowScrollScope& operator=(const TWindowScrollScope&) = delete;

 private:
  TDocForm& form_;
  bool was_;
};

}  // namespace

// Works in a fixed order: the rulers and the vertical bar are settled first, because the width
// they leave decides whether the horizontal bar is needed, and bounds come last. It stores the
// view's width and height but not view_, so callers follow it with SetClientViewRect.
TRect TDocForm::LayoutControls(const TRect& client) {
  const int32_t sb = win::GetSystemMetrics(win::SM_CXVSCROLL);
  const int32_t sh = win::GetSystemMetrics(win::SM_CYHSCROLL);
  TDoc* doc = doc_;
  const TViewFlags& flags = ViewFlagsOf(doc);
  const bool customising = ToolbarCustomizing();
  const bool preview = HasState(dfsPreviewSurface);
  const bool fullScreen = DocFormHost().FullScreen();
  const uint8_t fsGui = Options().View.FS_GUI;
  // Customising and the preview surface hide the rulers whatever the options say; FS_GUI counts
  // only in full screen. With FS_GUI at 4, full screen keeps the rulers and loses the bars.
  const bool rulersOff = customising || preview || (fullScreen && !(fsGui & kFullScreenRulers));
  const bool barsOff = customising || preview || (fullScreen && !(fsGui & kFullScreenBars));
  const uint8_t mode = doc ? doc->ViewMode : uint8_t{vmPrintLayout};
  const uint8_t zoomKind = doc ? doc->ZoomMode : uint8_t{zmPercent};

  // 1. to 3. Rulers and the vertical bar.
  const bool horRuler = !rulersOff && flags.Ruler && mode != vmDraftWrapped;
  const bool verRuler = !rulersOff && flags.VerRuler && mode == vmPrintLayout;
  // In ScrollBars, bit 2 asks for the vertical bar and bit 1 for the horizontal one, so 3 asks for
  // both.
  const bool verBar = !barsOff && (flags.ScrollBars & 2) != 0;
  ShowControl(Ruler, horRuler);
  ShowControl(VerRuler, verRuler);
  ShowControl(VerScrlBar95, verBar);
  // 4.
  if (doc && doc->Fields.Count() > 0) UpdateFieldIndex(*doc);
  // 5. The horizontal bar only when the content is wider than the text area.
  const bool fitted = mode == vmPrintLayout && zoomKind >= zmPageWidth && zoomKind <= zmTwoPages;
  bool horBar = false;
  if (!barsOff && (flags.ScrollBars & 1) != 0 && !fitted && doc) {
    ShowControl(HorScrlBar95, false);
    // The vertical ruler and vertical bar already have their final visibility here, so this width
    // is the one the text really gets.
    const TRect view = CalcViewRect(client);
    int32_t content = 0;
    if (mode == vmPrintLayout) {
      TMaxPageSize size;
      doc->GetMaxPageSize(size);
      // The 20 extra pixels are a margin beyond the widest page: a page 800 wide at the current
      // zoom needs a view of at least 820 to do without the bar.
      content = size.WidthZoomed + 20;
    } else {
      int32_t left = 0;
      int32_t textWidth = 0;
      NormalViewTextMetrics(*doc, left, textWidth);
      // Multiplying before dividing keeps the fraction in integer arithmetic: a left of 5 gives 90
      // / 10 = 9, whereas 18 / 10 taken first would give only 5.
      content = doc->TwipsToPixelsX(left * 18 / 10 + textWidth);
    }
    horBar = view.Width() < content;
  }
  ShowControl(HorScrlBar95, horBar);
  // 6.
  ShowControl(NavPanel, verBar);

  // 7. Bounds.
  const int32_t H = horBar ? 1 : 0;
  // H and V are 0 or 1 and serve as factors, so a hidden bar takes no room in the sums below.
  const int32_t V = verBar ? 1 : 0;
  PlaceControl(HorScrlBar95, 0, client.Bottom - sh, client.Right - V * sb, sh);
  // The panel sits under the vertical bar and fills the corner beside the horizontal one. With a
  // client area 600 high, both bars shown and both metrics 17, it starts at 600 - 17 - 51 = 532
  // and is 68 high, and the vertical bar runs from 0 to 532.
  const int32_t panelTop = client.Bottom - H * sh - 3 * sb;
  PlaceControl(NavPanel, client.Right - sb, panelTop, sb, H * sh + 3 * sb);
  TSpeedButton* const buttons[] = {NavPrevBtn, NavObjBtn, NavNextBtn};
  for (int32_t i = 0; i < 3; ++i) PlaceControl(buttons[i], 0, i * sb, sb, sb);
  const int32_t barHeight = verBar ? panelTop : client.Bottom - (horBar ? sb : 0);
  PlaceControl(VerScrlBar95, client.Right - sb, 0, sb, barHeight);
  if (Ruler) PlaceControl(Ruler, 0, 0, client.Right - V * sb, Ruler->Height());
  if (VerRuler) {
    // The vertical ruler starts below the horizontal one only when that is shown, and it ends
    // above the horizontal bar.
    const int32_t top = horRuler && Ruler ? Ruler->Height() : 0;
    PlaceControl(VerRuler, 0, top, VerRuler->Width(), client.Bottom - H * sh - top);
  }
  // Measured again, because the horizontal bar's visibility was decided after the first
  // measurement and changes the height.
  const TRect view = CalcViewRect(client);
  viewWidth_ = view.Width();
  viewHeight_ = view.Height();
  // Reads viewWidth_ and viewHeight_, so it must come after they are set.
  UpdateScrollPageSizes();
  return view;
}

// Relies on the controls' current visibility and ruler sizes, so LayoutControls has to run first
// for a new client size. On the preview surface the whole client area is the view.
void TDocForm::CalcViewRect(const TRect& client, TRect& out) const {
  out = client;
  if (!HasState(dfsPreviewSurface)) {
    if (VerRuler && VerRuler->Visible()) out.Left = client.Left + VerRuler->Width();
    if (Ruler && Ruler->Visible()) out.Top = client.Top + Ruler->Height();
    if (VerScrlBar95 && VerScrlBar95->Visible())
      out.Right = client.Right - win::GetSystemMetrics(win::SM_CXVSCROLL);
    if (HorScrlBar95 && HorScrlBar95->Visible())
      out.Bottom = client.Bottom - win::GetSystemMetrics(win::SM_CYHSCROLL);
  }
  // A client area smaller than the controls leaves an empty view, never an inverted one.
  out.Right = std::max(out.Right, out.Left);
  out.Bottom = std::max(out.Bottom, out.Top);
}

TRect TDocForm::CalcViewRect(const TRect& client) const {
  TRect out;
  CalcViewRect(client, out);
  return out;
}

void TDocForm::SetClientViewRect(const TRect& client) {
  SetViewRect(CalcViewRect(client));
}

TPoint TDocForm::ViewOriginInMainWindow() const {
  TPoint origin{view_.Left, view_.Top};
  TApp* app = Application();
  TForm* main = app ? app->MainForm() : nullptr;
  // The origin stays in this window's own coordinates when there is no other main window or when
  // either window has no handle yet.
  if (main && main != this && main->HandleAllocated() && HandleAllocated())
    win::MapWindowPoints(Handle(), main->Handle(), &origin, 1);
  return origin;
}

void TDocForm::SetViewRect(const TRect& view) {
  view_ = view;
  viewWidth_ = view.Width();
  viewHeight_ = view.Height();
}

// The inverse of DocToViewPoint. With ScrollY 500 and the view's top at 30, window Y 100 is
// document Y 570, and 570 maps back to 100. Without a document the scroll offset counts as zero.
TPoint TDocForm::ViewToDocPoint(TPoint window) const {
  const TPoint scroll = doc_ ? TPoint{doc_->ScrollX, doc_->ScrollY} : TPoint{};
  return {window.X + scroll.X - view_.Left, window.Y + scroll.Y - view_.Top};
}

TPoint TDocForm::DocToViewPoint(TPoint document) const {
  const TPoint scroll = doc_ ? TPoint{doc_->ScrollX, doc_->ScrollY} : TPoint{};
  return {document.X - scroll.X + view_.Left, document.Y - scroll.Y + view_.Top};
}

void TDocForm::UpdateScrollPageSizes() {
  // An empty view still gives a page size of 1, never 0.
  if (HorScrlBar95) HorScrlBar95->SetPageSize(std::max(1, viewWidth_));
  if (VerScrlBar95) VerScrlBar95->SetPageSize(std::max(1, viewHeight_));
}

void TDocForm::RefreshRulers() {
  if (!doc_) return;
  // The same full-screen test as in LayoutControls, so rulers that full screen leaves out are not
  // refreshed.
  if (DocFormHost().FullScreen() && !(Options().View.FS_GUI & kFullScreenRulers)) return;
  const TViewFlags& flags = ViewFlagsOf(doc_);
  if (flags.Ruler && Ruler && Ruler->Visible()) Ruler->RefreshFromDocument(*doc_);
  if (flags.VerRuler && VerRuler && VerRuler->Visible()) VerRuler->RefreshFromDocument(*doc_);
}

bool TDocForm::HorizontalRulerVisible() const {
  return Ruler && Ruler->Visible();
}

// ---- The rulers ----

void TDocForm::RefreshHorizontalRuler() {
  // Goes by the ruler's visibility alone, without the view flags and full-screen option that
  // RefreshRulers checks.
  if (doc_ && Ruler && Ruler->Visible()) Ruler->RefreshFromDocument(*doc_);
}

int32_t TDocForm::RulerMarkerWidth() const {
  return RulerMetrics().MarkerWidth;
}

void TDocForm::ClearRulerStates() {
  if (Ruler) Ruler->ClearState();
  if (VerRuler) VerRuler->ClearState();
}

// The view rectangle must be in place before the current zoom is applied again, and the caret is
// updated last, once the zoom is settled. With dfRulersFollow off, SyncScrollBars leaves the
// rulers alone meanwhile.
void TDocForm::Relayout() {
  const TRect client = GetClientRect();
  LayoutControls(client);
  SetClientViewRect(client);
  if (doc_) {
    TFlagScope scope(*doc_);
    scope.Off(dfRulersFollow);
    doc_->SetZoom(doc_->Zoom);
  }
  UpdateCaret();
}

// The part of Relayout that touches neither the zoom nor the caret.
void TDocForm::RemeasureClientArea() {
  const TRect client = GetClientRect();
  LayoutControls(client);
  SetClientViewRect(client);
}

void TDocForm::AdaptToViewMode() {
  RemeasureClientArea();
  if (HandleAllocated()) win::InvalidateRect(Handle(), nullptr, false);
}

void TDocForm::SetScrollRanges(int32_t horzMax, int32_t horzStep, int32_t vertMax, int32_t vertStep) {
  TWindowScrollScope scope(*this);
  if (HorScrlBar95) {
    HorScrlBar95->SetMax(std::max(0, horzMax));
    // The step is clamped before the cast because it must fit 16 bits: 40000 would otherwise turn
    // into -25536.
    HorScrlBar95->SetLargeChange(static_cast<int16_t>(std::clamp(horzStep, 1, 0x7FFF)));
  }
  if (VerScrlBar95) {
    VerScrlBar95->SetMax(std::max(0, vertMax));
    VerScrlBar95->SetLargeChange(static_cast<int16_t>(std::clamp(vertStep, 1, 0x7FFF)));
  }
}

// Positions are clamped to each bar's range, so a new range has to be set with SetScrollRanges
// first. The document's own ScrollX and ScrollY stay as they are.
void TDocForm::SyncScrollBars() {
  if (!doc_) return;
  {
    TWindowScrollScope scope(*this);
    if (HorScrlBar95) HorScrlBar95->SetPosition(std::clamp(doc_->ScrollX, HorScrlBar95->Min(), HorScrlBar95->Max()));
    if (VerScrlBar95) VerScrlBar95->SetPosition(std::clamp(doc_->ScrollY, VerScrlBar95->Min(), VerScrlBar95->Max()));
  }
  // Outside the block above, so dfsWindowScrolling is back to its former state before the rulers
  // refresh.
  if (doc_->Flag(dfRulersFollow)) RefreshRulers();
}

// Moves only the pixels; the document's scroll position is not changed here. The offsets are
// negated because going down by 40 shifts the picture up by 40. Passing view_ as both the scrolled
// and the clipping rectangle keeps rulers and bars still, and the uncovered strip is invalidated
// for painting.
void TDocForm::ScrollBy(int32_t dx, int32_t dy) {
  if (!HandleAllocated()) return;
  if (view_.Width() <= 0 || view_.Height() <= 0) return;
  win::ScrollWindowEx(Handle(), -dx, -dy, &view_, &view_, gdi::HRGN(), nullptr, win::SW_INVALIDATE);
}

// ---- Size changes ----

void TDocForm::WMWindowPosChanging(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  auto* pos = reinterpret_cast<win::WINDOWPOS*>(message.LParam);
  if (!pos || !IsReady() || (pos->flags & win::SWP_NOSIZE)) return;
  TDoc& doc = *doc_;
  // Written back into the message's record, so Windows itself uses the enlarged size.
  pos->cx = std::max(pos->cx, gDocLayoutMinWidth);
  pos->cy = std::max(pos->cy, gDocLayoutMinHeight);
  // The client size of the new window size.
  TRect frame{0, 0, 0, 0};
  const uint32_t style = static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_STYLE));
  const uint32_t exStyle = static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_EXSTYLE));
  // Growing an empty rectangle yields the frame alone. If it becomes -8, -31, 8, 8, the frame
  // takes 16 by 39, and a window of 800 by 600 has a client area of 784 by 561.
  win::AdjustWindowRectEx(&frame, style, false, exStyle);
  const TRect client{0, 0, std::max(0, pos->cx - frame.Width()), std::max(0, pos->cy - frame.Height())};
  // Until the window has its new size, the document is told the size it will have.
  struct TPendingClient {
    // References to the form's members, so the destructor switches the pending state off however
    // the method is left.
    bool& On;
    TSize& Size;
    TPendingClient(bool& on, TSize& size, TSize value) : On(on), Size(size) {
      On = true;
      Size = value;
    }
    ~TPendingClient() { On = false; }
  } pending(pendingClient_, pendingClientSize_, TSize{client.Width(), client.Height()});
  TFlagScope scope(doc);
  if (pos->flags & win::SWP_SHOWWINDOW) scope.Off(dfRulersFollow);
  LayoutControls(client);
  SetClientViewRect(client);
  ComputeCaretPoint(doc);
  scope.On(dfNoMeasure);
  if (doc.ViewMode == vmDraftWrapped) {
    // Text wrapped to the window re-wraps for every width.
    scope.On(dfNoPaint);
    // The old metrics, lines and pages all depend on the former width, so they are dropped before
    // the caret's position is located again.
    doc.SetFlag(dfDraftMetricsValid, false);
    ClearAllLines(doc);
    ReleasePages(doc);
    TDocPos caret = doc.Caret;
    LocatePosition(doc, caret, false);
    SetCaretPosition(doc, caret, 0);
    // Matches the two On calls above. It comes before the redraw because RedrawInNewSize tests
    // dfNoPaint.
    doc.PopFlags(2);
    RedrawInNewSize(doc);
  } else {
    doc.SetZoom(doc.Zoom);
    doc.PopFlag();
    RedrawInNewSize(doc);
  }
  DocFormHost().InvalidateUI();
}

void TDocForm::RedrawInNewSize(TDoc& doc) {
  // A window that shows nowhere (being made, or under a hidden or minimised frame) would paint
  // pixels nobody sees: it is painted by WM_PAINT once it shows. Its rulers follow as always.
  bool shown = win::IsWindowVisible(Handle());
  // IsWindowVisible already takes hidden parents into account, but a minimised window still counts
  // as visible, so the whole parent chain is checked for that.
  for (win::HWND w = Handle(); shown && w; w = win::GetAncestorParent(w)) shown = !win::IsIconic(w);
  if (!shown) {
    InvalidateRect(nullptr);
    if (!doc.Flag(dfNoPaint)) RefreshRulers();
    return;
  }
  Redraw(doc);
}

void TDocForm::WMWindowPosChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (IsReady()) DocFormHost().InvalidateUI();
}

}  // namespace qv
