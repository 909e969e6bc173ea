/*
 * Runs a band of toolbars docked at the top, left or right: it works out which bars fit, places
 * them, scrolls those that do not, and opens and closes each bar's overflow pop-up. Two pure
 * functions make the decisions, ComputeBandLayout from lengths and DecidePopup from pointer and
 * clock readings; Layout and CheckPopup gather the inputs and carry out the results. A timer on
 * the band's window drives the pop-up checks and is stopped while nothing needs timing. CreateBars
 * has to run before there is anything to lay out, and FirstShown carries the scroll position from
 * one layout to the next.
 */
#include "shell/CommandBarBand.h"

#include <algorithm>

#include "document/layout/Caret.h"
#include "foundation/NumUtils.h"
#include "foundation/Resample.h"
#include "foundation/UiHelpers.h"
#include "platform/gdi/Gdi.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/MessageDialog.h"
#include "platform/window/Window.h"
#include "shell/CommandBarBandBanner.h"
#include "shell/CommandBarExtHint.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/CommandShell.h"
#include "shell/CustomizeToolbars.h"
#include "shell/ToolbarImages.h"

namespace qv {

namespace {

TCommandBarBand* gBand = nullptr;
constexpr uintptr_t kBandPopupTimer = 1;
constexpr uint32_t kBandGrey = 0x808080;

// Bit i of the set stands for toolbar index i. The range test comes first because shifting a
// 32-bit value by a negative count or by 32 and more is undefined.
bool BandBitSet(uint32_t set, int32_t i) { return i >= 0 && i < 32 && (set >> i) & 1u; }

// Commands whose button opens its drop-down menu when a handler asks for the control.
bool OpensMenuOnRequest(int32_t id) {
  switch (id) {
    case 4040: case 9235: case 15640: case 15940: case 15950: case 16170:
      return true;
    default:
      return false;
  }
}

// Controls are found by Tag, which holds the command id. The search runs from the last child down,
// so of two children with the same id the later one is returned; a null bar gives null.
TControl* FindTaggedChild(TCommandBar* bar, int32_t id) {
  if (!bar) return nullptr;
  for (int32_t k = bar->GetControlCount() - 1; k >= 0; --k) {
    TControl* child = bar->GetControl(k);
    if (child->Tag == id) return child;
  }
  return nullptr;
}

TRect ScreenRectOf(TControl& control) {
  const TPoint origin = control.ClientToScreen({0, 0});
  return {origin.X, origin.Y, origin.X + control.Width(), origin.Y + control.Height()};
}

// Right and bottom are exclusive: a rectangle from 0 to 10 contains 9 but not 10.
bool PointIn(const TRect& r, const TPoint& p) {
  return p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom;
}

}  // namespace

TCommandBarBand* CommandBand() { return gBand; }

void HideAllCommandExtHints() {
  if (TCommandBarExtHintWindow* window = ExtHintWindow(false); window && window->Bar) HideCommandExtHint(*window->Bar);
  // Clearing HoverStart also drops a hover that is still being timed, so that a tooltip does not
  // appear for a control that has since moved or gone.
  if (!gBand) return;
  for (TCommandBar* bar : gBand->Bars)
    if (bar) {
      bar->HintControl = nullptr;
      bar->HoverStart = 0;
    }
}

// ---- Pure arithmetic ----------------------------------------------------------------------------

TBandLayoutResult ComputeBandLayout(const TBandLayoutInput& in) {
  // All lengths run along the band: widths at the top, heights at a side. Neighbouring toolbars
  // share one pixel of border, so each adds its length minus 1 to a total that starts at 1:
  // lengths 100, 80 and 60 give 1 + 99 + 79 + 59 = 238.
  TBandLayoutResult out;
  const bool side = in.Dock != kBandTop;
  const int32_t e = in.Inset;
  int32_t total = 1;
  int32_t count = 0;
  int32_t firstIndex = -1;
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    if (!BandBitSet(in.Shown, i)) continue;
    if (firstIndex < 0) firstIndex = i;
    total += in.Lengths[static_cast<size_t>(i)] - 1;
    ++count;
  }
  int32_t first = in.FirstShown;
  if (firstIndex >= 0 && first < firstIndex) first = firstIndex;
  int32_t a = in.BandLength - 2 * e;
  out.Total = total;
  // A single toolbar never scrolls. If it is longer than the band it is cut instead: length 500
  // with 300 available is placed with length 300.
  out.Scrolling = count > 1 && a < total;
  const auto clamped = [&](int32_t i, int32_t available) {
    return std::min(in.Lengths[static_cast<size_t>(i)], std::max(0, available));
  };
  int32_t p = e;
  // Both scroll buttons take their room from the available length. With a band of 200, no inset
  // and buttons of 24 at the top, the toolbars start at 24 and have 200 - 48 = 152; at a side each
  // button takes one pixel more.
  if (out.Scrolling) {
    const int32_t step = in.ScrollButtonSize + (side ? 1 : 0);
    p = e + step;
    a -= 2 * step;
    // The wanted first toolbar may be one that is not shown, since ScrollBandFirst only steps an
    // index. It is limited to the last index and then moved down to the nearest shown one.
    first = std::min(first, kToolbarCount - 1);
    while (first > 0 && !BandBitSet(in.Shown, first)) --first;
    int32_t h = 1;
    for (int32_t i = first; i < kToolbarCount; ++i)
      if (BandBitSet(in.Shown, i)) h += clamped(i, a) - 1;
    // Pull back: the toolbars from the first shown one on end as close to the far end as
    // the available length allows.
    while (first > 0 && h < a) {
      // Continuing lengths 100, 80 and 60 with 152 available and the third toolbar wanted first: h
      // is 60, the second fits (60 + 79 = 139), the first does not (139 + 99 = 238). So the second
      // becomes first, going back stays enabled, and going forward is disabled because 152 is not
      // less than 139.
      int32_t n = first - 1;
      while (n >= 0 && !BandBitSet(in.Shown, n)) --n;
      if (n < 0) break;
      if (h + clamped(n, a) - 1 > a) break;
      first = n;
      h += clamped(n, a) - 1;
    }
    out.Visible = h;
    out.BackEnabled = firstIndex >= 0 && firstIndex < first;
    out.ForwardEnabled = a < h;
  } else {
    // When everything fits the scroll position is dropped, so a band that becomes narrow again
    // later starts from its first toolbar.
    first = 0;
  }
  out.FirstShown = first;
  out.Start = p;
  out.Available = a;
  const int32_t p0 = p;
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    const size_t s = static_cast<size_t>(i);
    // Filled in for hidden toolbars too, before the loop skips them. At a side it depends on the
    // dock alone; at the top it holds only for the document bar while Help is shown and the band
    // does not scroll.
    out.AtRightEnd[s] = side ? in.Dock == kBandRight
                             : (!out.Scrolling && i == kDocumentBarToolbar && BandBitSet(in.Shown, kHelpToolbar));
    if (!BandBitSet(in.Shown, i) || i < first) continue;
    const int32_t len = clamped(i, a);
    // The first toolbar that does not fit moves p to the far end, so a shorter one after it cannot
    // slip into the gap and appear out of order.
    if (p + len > p0 + a) {
      p = p0 + a;
      continue;
    }
    out.Placed[s] = true;
    out.Position[s] = p;
    out.Length[s] = len;
    p += len - 1;
    if (!side && i == kHelpToolbar && !out.Scrolling) {
      // Help takes the rest of the band so that it and the document bar end at the far end.
      const int32_t extra = std::max(0, a - total);
      out.Length[s] = len + extra;
      out.HelpShift = extra;
      p += extra;
    }
  }
  return out;
}

// Gives only a wish, which ComputeBandLayout then corrects. Backward may land on a hidden toolbar,
// from where the layout walks further down; forward skips hidden ones but stops at the last index,
// shown or not.
int32_t ScrollBandFirst(uint32_t shown, int32_t first, bool forward) {
  if (!forward) return std::max(0, first - 1);
  int32_t next = first + 1;
  while (next < kToolbarCount - 1 && !BandBitSet(shown, next)) ++next;
  return std::min(next, kToolbarCount - 1);
}

// Decides from its input alone and returns the new start times, which the caller must store for
// the next check. A start time of 0 means that nothing is being timed. The order of the tests is
// the priority: an invisible bar, disabled main window or inactive program first, then
// customising, then the pointer.
TPopupDecision DecidePopup(const TPopupCheckInput& in) {
  TPopupDecision d{TPopupAction::None, in.HoverStart, in.LeaveStart};
  if (!in.BarVisible || !in.MainEnabled || !in.AppActive) {
    d.Action = in.Open ? TPopupAction::Hide : TPopupAction::None;
    d.HoverStart = d.LeaveStart = 0;
    return d;
  }
  if (in.Customising) {
    if (in.IsCustomisedBar)
      d.Action = TPopupAction::ShowCustomising;
    else if (in.Open)
      d.Action = TPopupAction::Hide;
    return d;
  }
  if (in.OnBar) {
    d.LeaveStart = 0;
    // The start time is kept when the delay is over but a menu, a mouse capture or a document drag
    // is in the way, so the pop-up opens at the first check after the obstacle goes. A hover first
    // seen at 1000 may open from 1000 + kPopupHoverDelay on.
    if (!in.Open && in.InHoverArea) {
      if (in.HoverStart == 0) {
        d.HoverStart = in.Now;
      } else if (in.Now - in.HoverStart >= kPopupHoverDelay && !in.OtherMenuActive && !in.CaptureHeld &&
                 !in.DocumentDrag) {
        d.Action = TPopupAction::Show;
        d.HoverStart = d.LeaveStart = 0;
      }
    }
    return d;
  }
  if (!in.Open) {
    d.HoverStart = 0;
    return d;
  }
  // A held capture or focus inside the pop-up keeps it open however long the pointer is away. This
  // stands before the test for other menus, which would close it at once without the leave delay.
  if (in.CaptureHeld || in.FocusInPopup) return d;
  if (in.OtherMenuActive) {
    d.Action = TPopupAction::Hide;
  } else if (in.LeaveStart == 0) {
    d.LeaveStart = in.Now;
  } else if (in.Now - in.LeaveStart >= kPopupLeaveDelay) {
    d.Action = TPopupAction::Hide;
  }
  if (d.Action == TPopupAction::Hide) d.HoverStart = d.LeaveStart = 0;
  return d;
}

// ---- TExtCommandBarForm -------------------------------------------------------------------------

const TMessageTable& TExtCommandBarForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_MOUSEACTIVATE, TExtCommandBarForm, WMMouseActivate),
      QV_MESSAGE(win::WM_ACTIVATE, TExtCommandBarForm, WMActivate),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

// The bar owns the form and the form owns the inner bar, which is how PopupFormOf finds its way
// back. The owner's settings are copied once, here, so they have to be set on the bar before its
// form is made; a later change does not reach the pop-up by itself.
TExtCommandBarForm::TExtCommandBarForm(TCommandBar* owner) : TForm(owner) {
  SetBorderStyle(bsNone);
  ShowWithoutActivation = true;
  InnerBar = new TCommandBar(this);
  InnerBar->IsPopupBar = true;
  InnerBar->OwnerBar = owner;
  if (owner) {
    InnerBar->Customisable = owner->Customisable;
    InnerBar->Tag = owner->Tag;
    InnerBar->OnClick = owner->OnClick;
    SetPopupMenu(owner->PopupMenu());
  }
  InnerBar->SetParent(this);
  InnerBar->SetBounds(0, 0, 0, 0);
}

void TExtCommandBarForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // A tool window gets no taskbar button and does not appear in the Alt+Tab list.
  params.ExStyle |= win::WS_EX_TOOLWINDOW;
}

// A click in the pop-up is still delivered to its buttons, but does not activate the form and so
// leaves the main window active.
void TExtCommandBarForm::WMMouseActivate(TMessageRecord& message) { message.Result = win::MA_NOACTIVATE; }

void TExtCommandBarForm::WMActivate(TMessageRecord& message) {
  if ((message.WParam & 0xFFFF) != win::WA_INACTIVE) {
    // The pop-up never keeps the activation: the owner bar takes the focus.
    auto* owner = dynamic_cast<TCommandBar*>(Owner());
    if (owner && owner->HandleAllocated()) win::SetFocus(owner->Handle());
    message.Result = 0;
    return;
  }
  Inherited(ClassMessages(), message);
}

TExtCommandBarForm* PopupFormOf(TCommandBar& bar) {
  return bar.PopupBar ? dynamic_cast<TExtCommandBarForm*>(bar.PopupBar->Owner()) : nullptr;
}

// ---- The pop-up of a bar ------------------------------------------------------------------------

void TCommandBar::ShowPopup() {
  TExtCommandBarForm* form = PopupFormOf(*this);
  // A second call while the pop-up is open does nothing. To place an open pop-up anew, as Layout
  // and RefreshBanner do, HidePopup has to come first.
  if (!HasPopup || PopupShown || !form) return;
  PopupShown = true;
  const bool banners = BannersOn();
  TCommandBarCatHintWindow* banner = banners ? Banner(true) : nullptr;
  // There is one banner for all the bars, so the pop-up that holds it is closed before this bar
  // takes it over. That call also clears banner->Bar, which is why it is set again further down.
  if (banner && banner->Bar && banner->Bar != this) banner->Bar->HidePopup();
  TCommandBar* inner = form->InnerBar;
  inner->AtRightEnd = AtRightEnd;
  TCommandBarBand* band = dynamic_cast<TCommandBarBand*>(Parent());
  const uint8_t dock = band ? band->Dock : kBandTop;
  if (dock == kBandTop) RepaintBottomEdge();
  const int32_t h = inner->Height();
  const std::string bannerText = banner ? BannerText(*this) : std::string();
  int32_t w = dock == kBandTop ? Width() : inner->Width();
  // At a side an empty pop-up has no buttons to take a width from, so it becomes as wide as the
  // banner text plus 50.
  if (dock != kBandTop && h == 0 && banner)
    w = banner->MeasureText(bannerText, GetMainMonitorWorkArea().Width()).cx + 50;
  const TRect r = ScreenRectOf(*this);
  int32_t x = r.Left;
  int32_t y = r.Bottom;
  if (dock == kBandTop) {
    if (Tag == kDocumentBarToolbar && h > 0) --y;
  } else {
    // The pop-up overlaps the bar by one pixel so that their borders coincide: docked left it
    // starts on the bar's last column, docked right it ends on the bar's first.
    x = dock == kBandLeft ? r.Left + Width() - 1 : r.Left + 1 - w;
    const TRect work = GetMainMonitorWorkArea();
    // Moves a tall pop-up up so that it ends above the bottom of the work area, with 30 pixels to
    // spare and 30 more for the banner. With the bottom at 1040, height 300 and banners on, a bar
    // at 800 opens its pop-up at 1040 - 300 - 60 = 680.
    y = std::min(r.Top, work.Bottom - h - 30 - (banners ? 30 : 0));
  }
  if (dock == kBandTop) inner->SetWidth(w);
  form->SetBounds(x, y, w, h);
  form->Show();
  inner->Show();
  if (banner) {
    // The banner names the toolbar under its pop-up (never for the classic toolbar).
    banner->Bar = this;
    banner->Text = bannerText;
    banner->Place({x, y, x + w, y + h});
    TToolbarManager* manager = ToolbarManager();
    const bool classic = manager && manager->ActiveSettings().Style == 1 && Tag == kClassicToolbar;
    if (classic)
      banner->Hide();
    else
      banner->Show();
  }
  PopupHoverStart = PopupLeaveStart = 0;
}

// May be called when no pop-up is open; it then only resets the hint and the timing. The banner is
// released only if it belongs to this bar, so closing one bar does not take the banner from
// another.
void TCommandBar::HidePopup() {
  HoverStart = 0;
  if (PopupShown) {
    if (TCommandBarCatHintWindow* banner = Banner(false); banner && banner->Bar == this) {
      banner->Hide();
      banner->Bar = nullptr;
    }
    if (TExtCommandBarForm* form = PopupFormOf(*this)) form->Hide();
    PopupShown = false;
    auto* band = dynamic_cast<TCommandBarBand*>(Parent());
    if (!band || band->Dock == kBandTop) RepaintBottomEdge();
  }
  HintControl = nullptr;
  PopupHoverStart = PopupLeaveStart = 0;
}

void TCommandBar::CheckPopup() {
  if (!HasPopup) return;
  TPopupCheckInput in;
  in.BarVisible = Visible() && HandleAllocated() && win::IsWindowVisible(Handle());
  TApp* app = Application();
  TForm* main = app ? app->MainForm() : nullptr;
  in.MainEnabled = !main || main->Enabled();
  // GetActiveWindow sees only windows of the calling thread, so it returns null when another
  // program is in front.
  in.AppActive = win::GetActiveWindow() != win::HWND{};
  in.Customising = ToolbarsBeingCustomised();
  in.IsCustomisedBar = Customisable && CustomisedToolbar() == Tag;
  in.Open = PopupShown;
  in.Now = CurrentTickCount();
  in.HoverStart = PopupHoverStart;
  in.LeaveStart = PopupLeaveStart;
  TExtCommandBarForm* form = PopupFormOf(*this);
  // Skipped when DecidePopup will settle the matter without the pointer, so the fields left unset
  // here are not read.
  if (in.BarVisible && in.MainEnabled && in.AppActive && !in.Customising) {
    TPoint pointer{};
    win::GetCursorPos(pointer);
    TRect r = ScreenRectOf(*this);
    // Bars side by side share a border column. Leaving out the right one makes that column belong
    // to the next bar alone, so two bars do not both count as hovered.
    r.Right -= 1;
    const bool ownMenu = [&] {
      if (!IsMenuActive()) return false;
      if (HasFocusWithin(this) || (PopupBar && HasFocusWithin(PopupBar))) return true;
      return false;
    }();
    // An open list of one of this bar's own combo boxes counts as being on the bar, wherever the
    // pointer is. Otherwise the pop-up could close under a list that reaches beyond it.
    in.OnBar = PointIn(r, pointer) || (PopupShown && form && PointIn(ScreenRectOf(*form), pointer)) || ownMenu;
    const int32_t m = ToolbarMetrics().Spacing;
    // Opening needs the pointer well inside the bar, not just on its edge. For a bar from 100 to
    // 300 and a spacing of 2, r.Right is 299 and the hover area runs from 102 up to but not
    // including 296.
    const TRect inner{r.Left + m, r.Top + m, r.Right - m - 1, r.Bottom - m};
    in.InHoverArea = PointIn(inner, pointer);
    in.OtherMenuActive = IsMenuActive() && !ownMenu;
    in.CaptureHeld = win::GetCapture() != win::HWND{};
    in.FocusInPopup = form && HasFocusWithin(form);
    TDoc* doc = CommandShell().ActiveDoc();
    in.DocumentDrag = doc && InMouseDragState(*doc);
  }
  const TPopupDecision d = DecidePopup(in);
  // The times are stored before the action, because ShowPopup and HidePopup set them to 0
  // themselves.
  PopupHoverStart = d.HoverStart;
  PopupLeaveStart = d.LeaveStart;
  switch (d.Action) {
    case TPopupAction::Show:
      ShowPopup();
      break;
    case TPopupAction::ShowCustomising:
      ShowPopup();
      // Customising asks for this at each check, and ShowPopup returns early once the pop-up is
      // open. The direct calls bring the windows back if something else has hidden them.
      if (form) {
        form->Show();
        form->InnerBar->Show();
      }
      break;
    case TPopupAction::Hide:
      HidePopup();
      break;
    case TPopupAction::None:
      break;
  }
}

// ---- TCommandBarBand ----------------------------------------------------------------------------

const TMessageTable& TCommandBarBand::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_TIMER, TCommandBarBand, WMTimer),
      QV_MESSAGE(win::WM_ERASEBKGND, TCommandBarBand, WMEraseBkgnd),
  };
  static const TMessageTable table = MessageTableOf<TCustomControl>(entries);
  return table;
}

TCommandBarBand::TCommandBarBand(TComponent* owner) : TCustomControl(owner) {
  gBand = this;
  // The frame stands around the whole band: its toolbars, windows of their own, draw their
  // part of it over themselves.
  OnAfterPaint = [this](TControl* painted, gdi::HDC dc) {
    if (!(PersonalizeHighlight() & kHighlightBand) || !painted) return;
    if (painted == this) {
      DrawHighlightFrame(dc, Width(), Height());
      return;
    }
    // A child paints with its own origin, so the band's frame is shifted by the distance between
    // the two. For a toolbar at 200 in the band the offset is -200, and only the part of the frame
    // that crosses the toolbar lands on it.
    const TPoint band = ClientToScreen({0, 0}), part = painted->ClientToScreen({0, 0});
    DrawHighlightFrame(dc, Width(), Height(), band.X - part.X, band.Y - part.Y);
  };
  for (size_t k = 0; k < ScrollButtons.size(); ++k) {
    auto* button = new TCommandBarButton(this);
    button->Framed = false;
    button->Tag = k == 0 ? kBandScrollBackTag : kBandScrollForwardTag;
    const int32_t size = ScaleByScreenDpi(24);
    button->SetBounds(0, 0, size, size);
    button->ImageIndex = ToolbarImageIndex(button->Tag);
    button->OnClick = [this](TControl* sender) { ScrollClick(sender); };
    button->SetVisible(false);
    button->SetParent(this);
    ScrollButtons[k] = button;
  }
}

TCommandBarBand::~TCommandBarBand() {
  // Cleared only if this band is still the current one, so that destroying an old band after a new
  // one was made leaves CommandBand() valid.
  if (gBand == this) gBand = nullptr;
  if (HandleAllocated()) win::KillTimer(Handle(), kBandPopupTimer);
}

void TCommandBarBand::CreateWindowHandle(const TCreateParams& params) {
  TCustomControl::CreateWindowHandle(params);
  // A timer belongs to its window handle and ends with it, so every new handle needs its own. The
  // flag is set to match, or KeepPopupTimer would compare against the state of the old handle.
  win::SetTimer(Handle(), kBandPopupTimer, kPopupTimerInterval, nullptr);
  popupTimerRuns_ = true;
}

void TCommandBarBand::WMTimer(TMessageRecord& message) {
  if (message.WParam == kBandPopupTimer) {
    CheckPopups();
    KeepPopupTimer();
  } else {
    Inherited(ClassMessages(), message);
  }
}

// Open pop-ups and running times are tested before the band's own visibility, since a pop-up must
// still be closed after the band itself has been hidden.
bool TCommandBarBand::PopupTimingNeeded() {
  if (ToolbarsBeingCustomised() || IsMenuActive()) return true;
  for (TCommandBar* bar : Bars)
    if (bar && (bar->PopupShown || bar->PopupHoverStart != 0 || bar->PopupLeaveStart != 0)) return true;
  if (!Visible() || !HandleAllocated() || !win::IsWindowVisible(Handle())) return false;
  TPoint pointer{};
  win::GetCursorPos(pointer);
  return PointIn(ScreenRectOf(*this), pointer);
}

// Sets or kills the timer only when the need has changed. Once stopped, the timer cannot start
// itself again, as WMTimer is no longer reached; that takes a call from elsewhere.
void TCommandBarBand::KeepPopupTimer() {
  if (!HandleAllocated()) return;
  const bool needed = PopupTimingNeeded();
  if (needed == popupTimerRuns_) return;
  if (needed)
    win::SetTimer(Handle(), kBandPopupTimer, kPopupTimerInterval, nullptr);
  else
    win::KillTimer(Handle(), kBandPopupTimer);
  popupTimerRuns_ = needed;
}

// Reports the background as erased, because Paint fills the whole area and a separate erase would
// flicker.
void TCommandBarBand::WMEraseBkgnd(TMessageRecord& message) { message.Result = 1; }

void TCommandBarBand::CreateBars() {
  // The bars are made once, and the index in Bars, the Tag and the bit in ShownBars are the same
  // number. They start hidden; Layout shows those it places.
  if (!Bars.empty()) return;
  Bars.resize(kToolbarCount, nullptr);
  for (int32_t i = 0; i < kToolbarCount; ++i) {
    auto* bar = new TCommandBar(this);
    bar->Tag = i;
    bar->HasPopup = i != kHelpToolbar;
    bar->Accent = i >= 10 && i <= 26;
    bar->Customisable = true;
    // 7 is left, right and top (1 + 2 + 4), without the bottom edge.
    bar->Edges = 7;
    bar->SetVisible(false);
    bar->SetParent(this);
    if (bar->HasPopup) {
      auto* form = new TExtCommandBarForm(bar);
      bar->PopupBar = form->InnerBar;
    }
    Bars[static_cast<size_t>(i)] = bar;
  }
}

// At a side the length is the height the bar has now, so a bar must be built before it can be laid
// out there; at the top the toolbar manager gives the width. An unknown toolbar has length 0.
int32_t TCommandBarBand::ToolbarLength(int32_t index) {
  if (DockedAtSide()) {
    TCommandBar* bar = index >= 0 && index < static_cast<int32_t>(Bars.size()) ? Bars[static_cast<size_t>(index)] : nullptr;
    return bar ? bar->Height() : 0;
  }
  TToolbarManager* manager = ToolbarManager();
  return manager ? manager->ToolbarWidth(index) : 0;
}

// With keepWidths the bars at the top move but keep their width, and pop-ups that were open stay
// closed; otherwise those are opened again at the new place.
void TCommandBarBand::Layout(bool keepWidths) {
  HideAllCommandExtHints();
  // The toolbars' resize set-up follows the new layout at the dialog's idle step.
  if (ToolbarsBeingCustomised()) ToolbarResizeSetupPending() = true;
  TBandLayoutInput in;
  in.Dock = Dock;
  in.BandLength = DockedAtSide() ? Height() : Width();
  in.Inset = Dock == kBandTop ? Inset : 0;
  in.Shown = ShownBars;
  in.FirstShown = FirstShown;
  in.ScrollButtonSize = DockedAtSide() ? ScrollButtons[0]->Height() : ScrollButtons[0]->Width();
  for (int32_t i = 0; i < kToolbarCount; ++i)
    if (BandBitSet(ShownBars, i)) in.Lengths[static_cast<size_t>(i)] = ToolbarLength(i);
  const TBandLayoutResult r = ComputeBandLayout(in);
  const bool scrollingChanged = r.Scrolling != Scrolling;
  Scrolling = r.Scrolling;
  // The corrected value is stored, so the next scroll step starts from the toolbar that is really
  // first and not from the one asked for.
  FirstShown = r.FirstShown;
  if (Scrolling) {
    const int32_t s = ToolbarMetrics().ImageSize;
    TCommandBarButton* back = ScrollButtons[0];
    TCommandBarButton* forward = ScrollButtons[1];
    if (Dock == kBandTop) {
      back->SetBounds(in.Inset, (Height() - back->Height()) / 2, back->Width(), back->Height());
      forward->SetBounds(Width() - forward->Width() - in.Inset, (Height() - forward->Height()) / 2,
                         forward->Width(), forward->Height());
      back->ImageIndex = ToolbarImageIndex(151120);
      forward->ImageIndex = ToolbarImageIndex(151121);
    } else {
      back->SetBounds((Width() - back->Width()) / 2, in.Inset + 1, back->Width(), back->Height());
      forward->SetBounds((Width() - forward->Width()) / 2, Height() - forward->Height() - in.Inset - 1,
                         forward->Width(), forward->Height());
      back->ImageIndex = ToolbarImageIndex(151122);
      forward->ImageIndex = ToolbarImageIndex(151123);
    }
    back->ImageWidth = back->ImageHeight = forward->ImageWidth = forward->ImageHeight = s;
    // Only the pictures change with the dock. The Tags stay as they were, so ScrollClick can tell
    // the two buttons apart in any position.
    back->SetEnabled(r.BackEnabled);
    forward->SetEnabled(r.ForwardEnabled);
    back->Show();
    forward->Show();
  } else {
    for (TCommandBarButton* b : ScrollButtons) b->Hide();
  }
  bool anyChange = scrollingChanged;
  for (int32_t i = 0; i < kToolbarCount && i < static_cast<int32_t>(Bars.size()); ++i) {
    TCommandBar* bar = Bars[static_cast<size_t>(i)];
    if (!bar) continue;
    const size_t s = static_cast<size_t>(i);
    bar->AtRightEnd = r.AtRightEnd[s];
    const TRect before = bar->GetBoundsRect();
    const bool wasVisible = bar->Visible();
    if (!r.Placed[s]) {
      bar->HidePopup();
      bar->Hide();
      anyChange = anyChange || wasVisible;
      continue;
    }
    // Read before HidePopup clears it. An open pop-up has to be closed and shown again, since its
    // place is worked out only in ShowPopup.
    const bool reopen = bar->PopupShown;
    if (Dock == kBandTop) {
      const int32_t w = keepWidths ? bar->Width() : r.Length[s];
      bar->SetBounds(r.Position[s], 0, w, bar->Height());
    } else {
      bar->SetBounds(0, r.Position[s], bar->Width(), bar->Height());
    }
    bar->Show();
    if (reopen) {
      bar->HidePopup();
      if (!keepWidths) bar->ShowPopup();
    }
    // The place is counted from DesignLeft and not from the present Left, so repeated layouts do
    // not add up: a button designed at 40 stands at 139 with a shift of 99, however often this
    // runs.
    if (Dock == kBandTop && i == kHelpToolbar) {
      // Help's controls follow its stretched width (or return to their design place).
      for (int32_t k = 0; k < bar->GetControlCount(); ++k)
        if (auto* button = dynamic_cast<TCommandBarButton*>(bar->GetControl(k)))
          button->SetLeft(button->DesignLeft + (Scrolling ? 0 : r.HelpShift));
    }
    anyChange = anyChange || !wasVisible || before != bar->GetBoundsRect();
  }
  if (anyChange) Invalidate();
}

void TCommandBarBand::ScrollClick(TControl* sender) {
  const bool forward = sender && sender->Tag == kBandScrollForwardTag;
  FirstShown = ScrollBandFirst(ShownBars, FirstShown, forward);
  Layout(false);
  Invalidate();
}

void TCommandBarBand::UpdateAllBars() {
  // Goes by the ShownBars bit and not by visibility, so bars that are scrolled out of view are
  // refreshed as well. The callback follows once, after the last bar.
  for (int32_t i = 0; i < static_cast<int32_t>(Bars.size()); ++i)
    if (BandBitSet(ShownBars, i) && Bars[static_cast<size_t>(i)]) Bars[static_cast<size_t>(i)]->UpdateButtons();
  if (OnStylesRefreshed) OnStylesRefreshed();
}

void TCommandBarBand::HideAllPopups() {
  for (int32_t i = static_cast<int32_t>(Bars.size()) - 1; i >= 0; --i)
    if (Bars[static_cast<size_t>(i)]) Bars[static_cast<size_t>(i)]->HidePopup();
}

bool TCommandBarBand::IsIdle() {
  if (IsMenuActive()) return false;
  for (TCommandBar* bar : Bars)
    if (bar && (bar->PopupShown || HasFocusWithin(bar))) return false;
  return true;
}

void TCommandBarBand::CheckPopups() {
  for (int32_t i = 0; i < static_cast<int32_t>(Bars.size()); ++i)
    if (TCommandBar* bar = Bars[static_cast<size_t>(i)]) {
      bar->CheckPopup();
      CheckExtHint(*bar);
    }
  // The Customize Toolbars dialog's palette times its tooltips with the band.
  if (TCommandBar* palette = CustomizePaletteBar(); palette && palette->Visible()) CheckExtHint(*palette);
}

// Takes the first shown toolbar that has the command, looking in the bar before its pop-up.
// Returns false when the command is disabled or no shown toolbar has it; true means that the
// control was found and acted on.
bool TCommandBarBand::OpenCommandControl(int32_t id) {
  if (!CommandBarHost().IsCommandEnabled(id)) return false;
  if (AutoHiding && !Visible() && OnShowRequest) OnShowRequest();
  for (int32_t i = 0; i < static_cast<int32_t>(Bars.size()); ++i) {
    TCommandBar* bar = Bars[static_cast<size_t>(i)];
    if (!bar || !BandBitSet(ShownBars, i)) continue;
    bool inPopup = false;
    TControl* control = FindTaggedChild(bar, id);
    if (!control && bar->PopupBar) {
      control = FindTaggedChild(bar->PopupBar, id);
      inPopup = control != nullptr;
    }
    if (!control) continue;
    // A shown toolbar can be scrolled out of view. Making it the first one brings it into the band
    // before its control is used.
    if (!bar->Visible()) {
      FirstShown = i;
      Layout(true);
    }
    // The pop-up opens before the control is touched, as a combo box in a hidden window cannot
    // take the focus.
    if (inPopup) {
      bar->ShowPopup();
      bar->PopupBar->Repaint();
    }
    if (auto* combo = dynamic_cast<TCommandBarComboBox*>(control)) {
      combo->Repaint();
      if (combo->CanFocus()) combo->SetFocus();
      combo->SetDroppedDown(true);
    } else if (auto* button = dynamic_cast<TCommandBarButton*>(control);
               button && OpensMenuOnRequest(id) && button->DropDownMenu) {
      // The button-up message comes without a button-down before it, so the pressed state is
      // supplied by hand and taken back afterwards.
      button->Pressed = true;
      button->Perform(win::WM_LBUTTONUP, 0, 0);
      button->Pressed = false;
    } else {
      control->Click();
    }
    return true;
  }
  return false;
}

void TCommandBarBand::Paint() {
  TCanvas& canvas = Canvas();
  const int32_t w = Width();
  const int32_t h = Height();
  canvas.Brush().ApplyColor(ToolbarColors().BackColor);
  canvas.FillRectangle({0, 0, w, h});
  canvas.Brush().ApplyColor(kBandGrey);
  canvas.FillRectangle({0, 0, w, 1});
  // Besides the line along the top, a grey line marks the edge towards the document: the right
  // edge when docked left, the left edge when docked right, and the bottom at the top dock only
  // while the band hides itself.
  if (Dock == kBandTop && AutoHiding)
    canvas.FillRectangle({0, h - 1, w, h});
  else if (Dock == kBandLeft)
    canvas.FillRectangle({w - 1, 0, w, h});
  else if (Dock == kBandRight)
    canvas.FillRectangle({0, 0, 1, h});
}

void TCommandBarBand::RefreshBanner() {
  TCommandBarCatHintWindow* banner = Banner(false);
  if (!BannersOn() || !banner || !banner->Bar || !banner->Visible()) return;
  const std::string text = BannerText(*banner->Bar);
  // An unchanged text ends it here, so that open pop-ups do not flicker for nothing. ShowPopup
  // stores the new text in the banner.
  if (text == banner->Text) return;
  // The pop-ups open again so that pop-up and banner take the new size.
  for (TCommandBar* bar : Bars) {
    if (!bar || !bar->PopupShown) continue;
    bar->HidePopup();
    bar->ShowPopup();
  }
  banner->Invalidate();
}

// One set of bits for the whole program, handed out by reference so that callers can change it; it
// starts at 0, with no highlight.
uint32_t& PersonalizeHighlight() {
  static uint32_t bits = 0;
  return bits;
}

void DrawHighlightFrame(gdi::HDC dc, int32_t width, int32_t height, int32_t left, int32_t top) {
  // Draws nested rings one pixel thick: if ScaleForDpi(3) gives 3, there are four. The loop ends
  // early when the rings meet in the middle, so a width of 5 gets at most three.
  const int32_t frames = ScaleForDpi(3) + 1;
  // A Windows colour value holds red in its lowest byte, so 0x0000FF is red and not blue.
  gdi::HBRUSH red = gdi::CreateSolidBrush(0x0000FF);
  for (int32_t i = 0; i < frames && 2 * i < width && 2 * i < height; ++i) {
    const TRect sides[] = {{i, i, width - i, i + 1},
                           {i, height - i - 1, width - i, height - i},
                           {i, i, i + 1, height - i},
                           {width - i - 1, i, width - i, height - i}};
    for (const TRect& side : sides) {
      const TRect placed{side.Left + left, side.Top + top, side.Right + left, side.Bottom + top};
      gdi::FillRect(dc, &placed, red);
    }
  }
  gdi::DeleteObject(red);
}

}  // namespace qv
