// Mouse input: routing to windowless children, the mouse events, capture, pop-up menus, the
// wheel, the pointer shape and the controls under screen points.
//
// Two process-wide references: the windowless control that holds the capture through its
// parent's window (CaptureControl), and the control whose WM_LBUTTONUP is being handled
// (ClickGuard, cleared by that control's destructor so that a control freed by its own OnClick
// gets no MouseUp afterwards). Both are cleared when their control goes away.
#include <cstdlib>

#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

TControl*& CaptureControlRef() {
  static TControl* control = nullptr;
  return control;
}

TControl*& ClickGuardRef() {
  static TControl* control = nullptr;
  return control;
}

// How deep WM_MOUSEWHEEL is being passed on from control to wheel target; a chain of targets
// that leads back to itself stops here.
int32_t& WheelForwardDepth() {
  static int32_t depth = 0;
  return depth;
}
constexpr int32_t kMaxWheelForwards = 8;

TPoint PointOfMouseParam(LPARAM lParam) {
  return TPoint{static_cast<int16_t>(lParam & 0xFFFF),
                static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

LPARAM MouseParamOfPoint(TPoint point) {
  return static_cast<LPARAM>((static_cast<uint32_t>(point.X) & 0xFFFF) |
                             ((static_cast<uint32_t>(point.Y) & 0xFFFF) << 16));
}

bool RectHoldsPoint(const TRect& rect, TPoint point) {
  return point.X >= rect.Left && point.X < rect.Right && point.Y >= rect.Top &&
         point.Y < rect.Bottom;
}

// The thread's top-level window that holds the window (the window itself at the top).
win::HWND TopLevelWindowOf(win::HWND window) {
  while (const win::HWND parent = win::GetAncestorParent(window)) window = parent;
  return window;
}

struct TOwnWindowSearch {
  win::HWND Wanted;
  bool Found = false;
};

bool MatchOwnWindow(win::HWND window, LPARAM param) {
  auto* search = reinterpret_cast<TOwnWindowSearch*>(param);
  if (window != search->Wanted) return true;
  search->Found = true;
  return false;
}

}  // namespace

// ---- Mouse events ----

void TControl::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseDown) OnMouseDown(this, button, shift, x, y);
}

void TControl::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseMove) OnMouseMove(this, shift, x, y);
}

void TControl::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (OnMouseUp) OnMouseUp(this, button, shift, x, y);
}

void TControl::DoMouseDown(TMessageRecord& message, TMouseButton button, TShiftState extra) {
  const TPoint p = PointOfMouseParam(message.LParam);
  MouseDown(button, static_cast<TShiftState>(MouseKeysToShiftState(message.WParam) | extra), p.X,
            p.Y);
}

void TControl::DoMouseUp(TMessageRecord& message, TMouseButton button) {
  const TPoint p = PointOfMouseParam(message.LParam);
  MouseUp(button, MouseKeysToShiftState(message.WParam), p.X, p.Y);
}

// ---- Handlers ----

void TControl::WMLButtonDown(TMessageRecord& message) {
  SendCancelMode(this);
  Inherited(ClassMessages(), message);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (controlStyle_ & csClickEvents) controlState_ |= csClicked;
  DoMouseDown(message, mbLeft, 0);
}

void TControl::WMLButtonDblClk(TMessageRecord& message) {
  SendCancelMode(this);
  Inherited(ClassMessages(), message);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(true);
  if (controlStyle_ & csClickEvents) DblClick();
  DoMouseDown(message, mbLeft, ssDouble);
}

void TControl::WMLButtonUp(TMessageRecord& message) {
  TControl* const outer = ClickGuardRef();
  ClickGuardRef() = this;
  Inherited(ClassMessages(), message);
  if (controlStyle_ & csCaptureMouse) SetMouseCapture(false);
  if (controlState_ & csClicked) {
    controlState_ &= static_cast<uint16_t>(~csClicked);
    if (RectHoldsPoint(GetClientRect(), PointOfMouseParam(message.LParam))) Click();
  }
  // Nothing of this control may be touched once Click freed it.
  const bool alive = ClickGuardRef() == this;
  ClickGuardRef() = outer;
  if (alive) DoMouseUp(message, mbLeft);
}

void TControl::WMRButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (auto* form = dynamic_cast<TForm*>(Owner()); form && form->FormStyle() == fsMDIChild)
    form->BringToFront();
  DoMouseDown(message, mbRight, 0);
}

void TControl::WMRButtonDblClk(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  DoMouseDown(message, mbRight, ssDouble);
}

void TControl::WMRButtonUp(TMessageRecord& message) {
  DoMouseUp(message, mbRight);
  if (message.Result != 0) return;
  // A shown menu ends the message: the window's default handling would add the system's
  // context-menu message.
  if (CheckMenuPopup(message.LParam))
    message.Result = 1;
  else
    Inherited(ClassMessages(), message);
}

void TControl::WMMButtonDown(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  DoMouseDown(message, mbMiddle, 0);
}

void TControl::WMMButtonDblClk(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  DoMouseDown(message, mbMiddle, ssDouble);
}

void TControl::WMMButtonUp(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  DoMouseUp(message, mbMiddle);
}

void TControl::WMMouseMove(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  const TPoint p = PointOfMouseParam(message.LParam);
  MouseMove(MouseKeysToShiftState(message.WParam), p.X, p.Y);
}

void TControl::WMNCLButtonDown(TMessageRecord& message) {
  SendCancelMode(this);
  Inherited(ClassMessages(), message);
}

void TControl::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  if (!MouseCapture()) return;
  SetMouseCapture(false);
  // The press ends outside every control, so it makes no click.
  if (controlState_ & csLButtonDown)
    Perform(win::WM_LBUTTONUP, 0, MouseParamOfPoint(TPoint{-1, -1}));
}

// ---- The wheel ----

void TControl::WMMouseWheel(TMessageRecord& message) {
  TControl* target = wheelTarget_ ? wheelTarget_ : this;
  TControl* owner = nullptr;
  TWheelScrollBar* bar = nullptr;
  auto* scrolling = dynamic_cast<TScrollingWinControl*>(target);
  if (scrolling) {
    owner = scrolling;
  } else if ((bar = dynamic_cast<TWheelScrollBar*>(target))) {
    owner = target->Parent();
  } else {
    if (wheelTarget_ && wheelTarget_ != this && WheelForwardDepth() < kMaxWheelForwards &&
        IsCursorOverControl(wheelTarget_)) {
      ++WheelForwardDepth();
      struct TLeave {
        ~TLeave() { --WheelForwardDepth(); }
      } leave;
      message.Result = wheelTarget_->Perform(win::WM_MOUSEWHEEL, message.WParam, message.LParam);
    } else {
      Inherited(ClassMessages(), message);
    }
    return;
  }
  if (owner && IsCursorOverControl(owner)) {
    win::UINT setting = 0;
    if (!win::SystemParametersInfoA(win::SPI_GETWHEELSCROLLLINES, 0, &setting, 0)) setting = 0;
    // A negative count (a page per notch) steps nothing here.
    const int32_t lines = static_cast<int32_t>(setting);
    const int32_t delta = static_cast<int16_t>((message.WParam >> 16) & 0xFFFF);
    const int32_t direction = delta > 0 ? -1 : 1;
    // A started notch counts whole: a step of 40 scrolls as far as one of 120.
    for (int32_t remaining = std::abs(delta); remaining > 0; remaining -= win::WHEEL_DELTA) {
      for (int32_t i = 0; i < lines; ++i) {
        if (scrolling) {
          TControlScrollBar* vert = scrolling->VertScrollBar();
          if (!vert) break;
          vert->SetPosition(vert->Position() + vert->Increment() * direction);
        } else {
          bar->WheelStep(direction);
        }
        message.Result = 1;
      }
    }
  }
  if (message.Result == 0) Inherited(ClassMessages(), message);
}

// ---- Capture ----

TControl* CaptureControl() {
  return CaptureControlRef();
}

TControl* ClickGuard() {
  return ClickGuardRef();
}

void ForgetMouseControl(TControl* control) {
  if (!control) return;
  if (ClickGuardRef() == control) ClickGuardRef() = nullptr;
  if (CaptureControlRef() != control) return;
  // The capture is released only while it is still the control's.
  if (GetCaptureControl() == control)
    SetCaptureControl(nullptr);
  else
    CaptureControlRef() = nullptr;
}

TControl* GetCaptureControl() {
  TControl* control = ControlFromWindow(win::GetCapture());
  TControl* windowless = CaptureControlRef();
  if (control && windowless && windowless->Parent() == control) control = windowless;
  return control;
}

void SetCaptureControl(TControl* control) {
  win::ReleaseCapture();
  HotKeyManager().UnregisterEscapeKey();
  CaptureControlRef() = nullptr;
  if (!control) return;
  auto* windowed = dynamic_cast<TWinControl*>(control);
  if (!windowed) {
    // A windowless control captures through its parent's window; without one it cannot.
    if (!control->Parent()) return;
    CaptureControlRef() = control;
    windowed = control->Parent();
  }
  SetCaptureWithEscape(windowed);
}

void SetCaptureWithEscape(TWinControl* control) {
  if (!control) return;
  const win::HWND window = control->GetHandle();
  if (!window) return;
  win::SetCapture(window);
  HotKeyManager().RegisterEscapeKey();
}

void TWinControl::ReleaseCapture() {
  if (!handle_ || win::GetCapture() != handle_) return;
  win::ReleaseCapture();
  HotKeyManager().UnregisterEscapeKey();
}

bool TControl::MouseCapture() {
  return GetCaptureControl() == this;
}

void TControl::SetMouseCapture(bool value) {
  if (MouseCapture() != value) SetCaptureControl(value ? this : nullptr);
  if (!value) HotKeyManager().UnregisterEscapeKey();
}

// ---- Pop-up menus ----

bool TControl::CheckMenuPopup(LPARAM position) {
  for (TControl* control = this; control;) {
    if (TPopupMenu* menu = control->GetPopupMenu()) {
      SendCancelMode(nullptr);
      // The component is the control clicked, also when the menu is an ancestor's.
      menu->PopupComponent = this;
      const TPoint screen = ClientToScreen(PointOfMouseParam(position));
      menu->Popup(screen.X, screen.Y);
      return true;
    }
    control = control->Parent();
    if (control && (control->ControlStyle() & csPopupBoundary)) return false;
  }
  return false;
}

// ---- Routing to windowless children ----

bool TWinControl::IsControlMouseMsg(TMessageRecord& message) {
  const bool wheel = message.Msg == win::WM_MOUSEWHEEL;
  // The wheel's point is on the screen; the others are client points of this window.
  TPoint point = PointOfMouseParam(message.LParam);
  if (wheel) point = ScreenToClient(point);
  TControl* target = nullptr;
  if (handle_ && win::GetCapture() == handle_) {
    TControl* windowless = CaptureControlRef();
    if (windowless && windowless->Parent() == this) target = windowless;
  } else {
    target = ControlAtPos(point, false);
  }
  if (!target) return false;
  const LPARAM lParam =
      wheel ? message.LParam
            : MouseParamOfPoint(TPoint{point.X - target->Left(), point.Y - target->Top()});
  message.Result = target->Perform(message.Msg, message.WParam, lParam);
  return true;
}

// ---- The pointer shape ----

int32_t TWinControl::GetCursorAt(int32_t, int32_t) {
  return 1;
}

void TWinControl::WMSetCursor(TMessageRecord& message) {
  if (handle_ && win::HWND(static_cast<uint32_t>(message.WParam)) == handle_) {
    const int16_t hit = static_cast<int16_t>(message.LParam & 0xFFFF);
    const uint32_t mouseMsg = static_cast<uint32_t>((message.LParam >> 16) & 0xFFFF);
    TApp* app = Application();
    if (hit == win::HTERROR) {
      if (mouseMsg == win::WM_LBUTTONDOWN && app && app->Handle() &&
          win::GetLastActivePopup(app->Handle()) != win::GetForegroundWindow()) {
        app->BringToFront();
        return;
      }
    } else if (hit == win::HTCLIENT) {
      int32_t cursor = Cursor();
      TPoint p = GetCursorPoint();
      win::ScreenToClient(handle_, p);
      if (TControl* child = ControlAtPos(p, false); child && child->Cursor() != 0)
        cursor = child->Cursor();
      if (cursor != 0 && app) {
        win::SetCursor(app->GetCursor(cursor));
        message.Result = 1;
        return;
      }
    }
  }
  Inherited(ClassMessages(), message);
}

void TWinControl::CMCursorChanged(TMessageRecord&) {
  if (win::GetCapture() || !handle_) return;
  if (ControlAtPoint(GetCursorPoint(), false) == this)
    Perform(win::WM_SETCURSOR, static_cast<WPARAM>(handle_.Value), win::HTCLIENT);
}

// ---- Controls under screen points ----

win::HWND OwnWindowAtPoint(TPoint screen) {
  const win::HWND window = win::WindowFromPoint(screen);
  if (!window) return window;
  TOwnWindowSearch search;
  search.Wanted = TopLevelWindowOf(window);
  win::EnumThreadWindows(&MatchOwnWindow, reinterpret_cast<LPARAM>(&search));
  return search.Found ? window : win::HWND();
}

TWinControl* WindowControlAtPoint(TPoint screen) {
  for (win::HWND window = OwnWindowAtPoint(screen); window; window = win::GetAncestorParent(window))
    if (TWinControl* control = WinControlFromWindow(window)) return control;
  // The active MDI child of the main form, when the point lies in its client area.
  TApp* app = Application();
  TForm* main = app ? app->MainForm() : nullptr;
  TForm* child = main ? main->GetActiveMDIChild() : nullptr;
  if (!child || !child->HandleAllocated()) return nullptr;
  TRect client;
  win::GetClientRect(child->Handle(), client);
  TPoint p = screen;
  win::ScreenToClient(child->Handle(), p);
  return RectHoldsPoint(client, p) ? child : nullptr;
}

TControl* ControlAtPoint(TPoint screen, bool allowDisabled) {
  TWinControl* control = WindowControlAtPoint(screen);
  if (!control) return nullptr;
  const TPoint client = control->ScreenToClient(screen);
  if (TControl* child = control->ControlAtPos(client, allowDisabled)) return child;
  // The window system's point search passes over disabled windows: their parent finds them.
  if (allowDisabled)
    if (TList* windowed = control->WindowedChildren())
      for (int32_t i = windowed->Count() - 1; i >= 0; --i) {
        auto* child = windowed->GetAs<TWinControl>(i);
        if (!child->Enabled() && child->Visible() && RectHoldsPoint(child->GetBoundsRect(), client))
          return child;
      }
  return control;
}

}  // namespace qv
