// Application tests: a fresh headless window system and application object per test, a
// small form class, and windowed controls that record the messages of the hint and mouse
// tracking.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "foundation/LocaleInfo.h"
#include "framework/Forms.h"
#include "platform/window/WindowMessageBox.h"

namespace qv::test {

// A top-level form owned by the hidden application window, without caption or frame (its
// client area is its window), that counts its closes and records its system commands.
class TTestForm : public TForm {
 public:
  explicit TTestForm(TComponent* owner) : TForm(owner) {}
  void Close() override {
    ++Closes;
    TForm::Close();
  }
  // Stands in for a frame or child without the MDI windows (client: any window).
  void SetStyle(TFormStyle style, win::HWND client = win::HWND()) {
    formStyle_ = style;
    clientHandle_ = client;
  }
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == win::WM_SYSCOMMAND)
      SysCommands.push_back({message.WParam, FocusMessagesAllowed(), win::GetFocus() == Handle()});
    TForm::WndProc(message);
  }
  int Closes = 0;
  struct TSysCommand {
    WPARAM Command = 0;
    bool FocusMessages = false;
    bool Focused = false;
  };
  std::vector<TSysCommand> SysCommands;

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.Style = win::WS_POPUP | win::WS_CLIPCHILDREN;
    if (TApp* app = Application()) params.WndParent = app->Handle();
  }
};

// A windowed control that records the framework messages it receives and answers hint
// requests through HintAnswer (and ReshowTimeout when set).
class TTrackedControl : public TWinControl {
 public:
  explicit TTrackedControl(TComponent* owner) : TWinControl(owner) {}
  void WndProc(TMessageRecord& message) override {
    if (message.Msg == CM_MOUSEENTER || message.Msg == CM_MOUSELEAVE) {
      if (message.LParam == 0) Tracking.push_back(message.Msg);  // its own, not a child's
    } else if (message.Msg == CM_HINTSHOW) {
      ++HintRequests;
      auto* info = reinterpret_cast<THintInfo*>(message.LParam);
      LastInfo = *info;
      if (ReshowTimeout) info->ReshowTimeout = ReshowTimeout;
      if (HintWindowClass) info->HintWindowClass = HintWindowClass;
      info->HintData = HintData;
      message.Result = HintAnswer;
      return;
    }
    TWinControl::WndProc(message);
  }
  std::vector<uint32_t> Tracking;
  int HintRequests = 0;
  LRESULT HintAnswer = 0;
  int32_t ReshowTimeout = 0;
  int32_t HintData = 0;
  const TClassInfo* HintWindowClass = nullptr;
  THintInfo LastInfo;
};

class AppFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previous_ = SetApplication(app_);
  }
  // Handles everything waiting (activation notices of windows made so far).
  void Drain() { app_->ProcessMessages(); }
  void TearDown() override {
    for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) delete *it;
    SetApplication(previous_);
    delete app_;
    win::InstallHeadlessBackend();
  }

  // A visible, active form at the screen rectangle, the main form unless told otherwise.
  TTestForm* Form(TRect bounds = {100, 100, 500, 400}, bool main = true) {
    auto* form = new TTestForm(nullptr);
    controls_.push_back(form);
    form->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    form->Show();
    win::SetForegroundWindow(form->Handle());
    if (main) app_->SetMainForm(form);
    return form;
  }
  TTrackedControl* Tracked(TWinControl* parent, TRect bounds, const char* hint) {
    auto* control = new TTrackedControl(nullptr);
    control->SetHint(hint);
    control->SetParent(parent);
    control->SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
    control->UpdateShowing();
    return control;
  }
  // The pointer moved to a screen point, and the mouse move that the control's window got
  // there handed to the hint tracking.
  void HoverOver(TControl* control, TPoint screen) {
    Drain();  // activation notices would end the hint at once
    win::SetCursorPos(screen.X, screen.Y);
    const TPoint client = control->ScreenToClient(screen);
    TMessageRecord move{win::WM_MOUSEMOVE, 0,
                        static_cast<LPARAM>(static_cast<uint16_t>(client.X) |
                                            (static_cast<uint32_t>(static_cast<uint16_t>(client.Y)) << 16)),
                        0};
    app_->HintMouseMessage(control, move);
  }
  // The virtual clock moved on and whatever became due handled.
  void Pass(uint32_t ms) {
    backend_->Advance(ms);
    app_->ProcessMessages();
  }
  bool HintShown() const {
    THintWindow* hint = app_->HintWindow();
    return hint && hint->HandleAllocated() && win::IsWindowVisible(hint->Handle());
  }

  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previous_ = nullptr;
  std::vector<TWinControl*> controls_;
};

}  // namespace qv::test
