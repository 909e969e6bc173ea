// The application's hints: which control asks for one, the thread timer that shows it after
// HintPause (HintShortPause when moving on from a shown hint) and hides it after
// HintHidePause, the CM_HINTSHOW request, and placing the hint window.
#include <string>

#include "foundation/CodePages.h"
#include "framework/Forms.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

// Runs the hint cycle as a small state machine on TApp: mouse messages pick hintControl_, a single
// timer waits, and its expiry either asks the control and shows the window or hides it.
// hintTimerMode_ tells the expiry which of the two is due. hintActive_ outlives a change of
// control, so moving between controls with hints shortens the wait. CancelHint resets that state,
// while HideHint only takes the window off the screen.
constexpr uint8_t kHintShowMode = 0, kHintHideMode = 1;

void HintTimerProc(win::HWND, win::UINT, uintptr_t, uint32_t) {
  if (TApp* app = Application()) app->HintTimerExpired();
}

// The client point of a mouse message: signed low and high words.
TPoint MousePoint(LPARAM lParam) {
  // The narrowing to int16_t restores the sign: a low word of 0xFFF6 becomes -10, a point left of
  // the client area.
  return TPoint{static_cast<int16_t>(static_cast<uint16_t>(lParam & 0xFFFF)),
                static_cast<int16_t>(static_cast<uint16_t>((lParam >> 16) & 0xFFFF))};
}

TRect MovedTo(const TRect& r, int32_t left, int32_t top) {
  return TRect{left, top, left + r.Width(), top + r.Height()};
}

}  // namespace

void TApp::HintMouseMessage(TControl* control, const TMessageRecord& message) {
  if (!control) return;
  const TPoint screen = control->ClientToScreen(MousePoint(message.LParam));
  TControl* under = ControlAtPoint(screen, true);
  if (!under || (under->Hint().empty() && hintControl_ && under != hintControl_)) {
    CancelHint();
    return;
  }
  // Moves within the same control leave the running timer alone, so they don't prolong the wait.
  if (under == hintControl_) return;
  const int32_t pause = hintActive_ ? HintShortPause : HintPause;
  // CancelHint clears hintActive_, so it is saved and put back; a further move before the timer
  // fires then still gets the short pause.
  const bool wasActive = hintActive_;
  CancelHint();
  hintActive_ = wasActive;
  hintControl_ = under;
  StartHintTimer(pause, kHintShowMode);
}

void TApp::StartHintTimer(int32_t milliseconds, uint8_t mode) {
  StopHintTimer();
  // With no window, the system picks the timer's id and returns it; that id is what StopHintTimer
  // needs.
  hintTimer_ = win::SetTimer(win::HWND(), 0, static_cast<win::UINT>(milliseconds > 0 ? milliseconds : 0),
                             &HintTimerProc);
  hintTimerMode_ = mode;
}

void TApp::StopHintTimer() {
  if (!hintTimer_) return;
  win::KillTimer(win::HWND(), hintTimer_);
  hintTimer_ = 0;
}

void TApp::HintTimerExpired() {
  // System timers repeat, so stopping here makes each one fire once. The mode survives the stop
  // and is read next.
  StopHintTimer();
  if (hintTimerMode_ == kHintHideMode) {
    // hintControl_ stays set, so HintMouseMessage doesn't bring the hint back while the pointer
    // remains on that control.
    HideHint();
    return;
  }
  const TPoint pointer = GetCursorPoint();
  if (hintControl_ && mainForm_ && hintControl_ == static_cast<TControl*>(mainForm_)) {
    const TPoint client = mainForm_->ScreenToClient(pointer);
    const TRect area = mainForm_->GetClientRect();
    if (client.X >= area.Left && client.X < area.Right && client.Y >= area.Top &&
        client.Y < area.Bottom) {
      CancelHint();  // the main form's own hint never shows over its client area
      return;
    }
  }
  ActivateHint(pointer);
}

void TApp::ActivateHint(TPoint screen) {
  hintActive_ = false;
  THintInfo info;
  // The pointer may have moved since the timer started, so the control is looked up again. The
  // main form skips that test.
  const bool allowed =
      hintControl_ && IsActiveWindowOfThread() &&
      (hintControl_ == static_cast<TControl*>(mainForm_) ||
       hintControl_ == ControlAtPoint(screen, true)) &&
      !win::GetCapture();
  if (allowed) {
    info.HintControl = hintControl_;
    info.HintWindowClass = &THintWindow::StaticClass();
    // Three fifths of the cursor's height below the pointer: a height of 32 gives 19 pixels.
    info.HintPos = TPoint{screen.X, screen.Y + win::GetSystemMetrics(win::SM_CYCURSOR) * 3 / 5};
    info.HintMaxWidth = MainScreenRect().Width() * 4 / 10;
    info.CursorPos = hintControl_->ScreenToClient(screen);
    info.HideTimeout = HintHidePause;
    info.HintStr = AnsiToWideInCodePage(hintControl_->Hint(), 0);
    const LRESULT answer = hintControl_->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info));
    hintActive_ = answer == 0;
    if (answer == 0 && !info.HintStr.empty()) {
      ShowHintOf(info);
      return;
    }
  }
  // A positive ReshowTimeout keeps hintControl_ and asks it again later.
  if (info.ReshowTimeout > 0)
    StartHintTimer(info.ReshowTimeout, kHintShowMode);
  else
    CancelHint();
}

void TApp::ShowHintOf(THintInfo& info) {
  const TClassInfo* wanted = info.HintWindowClass ? info.HintWindowClass : &THintWindow::StaticClass();
  if (!hintWindow_ || &hintWindow_->ClassType() != wanted) {
    THintWindow* replacement = nullptr;
    if (wanted->Create && wanted->InheritsFrom(THintWindow::StaticClass()))
      replacement = dynamic_cast<THintWindow*>(wanted->Create(nullptr));
    if (replacement) {
      // The old window goes only once its replacement exists.
      delete hintWindow_;
      hintWindow_ = replacement;
    }
  }
  TRect r = hintWindow_->CalcHintRect(info.HintMaxWidth, info.HintStr);
  TControl* control = info.HintControl ? info.HintControl : hintControl_;
  if (info.HintKeepPosition) {
    // The handler placed it.
  } else if (info.HintPlaceRight && control) {
    const TPoint origin = control->GetClientOrigin();
    r = MovedTo(r, origin.X + control->Width() + 5, origin.Y);
    const TRect screen = MainScreenRect();
    // On a screen 1920 wide from 0, a control at 1800, 60 wide, puts a 100 wide hint at 1865 to
    // 1965; that passes 1918, so it moves to 1695, left of the control.
    if (r.Right > screen.Left + screen.Width() - 2) r = MovedTo(r, origin.X - 5 - r.Width(), origin.Y);
  } else if (info.HintPlaceAbove && control) {
    const TPoint origin = control->GetClientOrigin();
    r = MovedTo(r, info.HintPos.X, origin.Y - r.Height() - 5);
  } else {
    r = MovedTo(r, info.HintPos.X, info.HintPos.Y);
  }
  // A nonzero Tag equal to HintData means this hint is already up, so a repeated request doesn't
  // activate it again. HideHint zeroes Tag to force the next activation.
  if (hintWindow_->Tag == 0 || hintWindow_->Tag != info.HintData) {
    hintWindow_->SetColor(clInfoBk);
    hintWindow_->Tag = info.HintData;
    hintWindow_->ActivateHint(r, info.HintStr);
  }
  if (info.ReshowTimeout > 0)
    StartHintTimer(info.ReshowTimeout, kHintShowMode);
  else
    StartHintTimer(info.HideTimeout, kHintHideMode);
}

void TApp::HideHint() {
  if (!hintWindow_) return;
  if (hintWindow_->HandleAllocated() && win::IsWindowVisible(hintWindow_->Handle()))
    win::ShowWindow(hintWindow_->Handle(), win::SW_HIDE);
  hintWindow_->Tag = 0;
}

void TApp::CancelHint() {
  if (!hintControl_) return;
  HideHint();
  hintControl_ = nullptr;
  hintActive_ = false;
  StopHintTimer();
}

}  // namespace qv
