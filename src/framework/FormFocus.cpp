// Forms: activation and the focus bookkeeping between a form, its controls and the
// application object (the active control, the chain of entered controls, the global
// focus-change counter), cancel mode, dialog navigation keys, the caption kept active,
// the keyboard menu and the default button.
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/StandardControls.h"

namespace qv {

namespace {

// Sends a focus notice to a control (through its window when it has one); false when another
// focus change happened meanwhile.
bool NotifyFocus(TWinControl* control, uint32_t msg) {
  if (control->HandleAllocated()) return SendFocusNotification(control->Handle(), msg);
  const uint32_t before = FocusChangeCount();
  control->Perform(msg);
  return FocusChangeCount() == before;
}

}  // namespace

// ---- Activation ----

void TForm::WMActivate(TMessageRecord& message) {
  if (formStyle_ != fsMDIForm) {
    SetActive((message.WParam & 0xFFFF) != win::WA_INACTIVE);
    return;
  }
  // An MDI frame keeps no active control of its own: the frame procedure gives the focus
  // back to the window that last had it inside (else to the frame, which passes it on to
  // the active child). Without it a frame activated again after a box has no focus at all.
  Inherited(ClassMessages(), message);
}

void TForm::SetActive(bool value) {
  active_ = value;
  if (!value) return;
  if (!activeControl_) activeControl_ = FindNextControl(nullptr, true, true, false, true);
  SetWindowFocus();
}

void TForm::WMNCActivate(TMessageRecord& message) {
  // A toolbar drop-down keeps its owner's caption active while it shows its form.
  if (KeepCaptionActive()) message.WParam = 1;
  Inherited(ClassMessages(), message);
}

void TForm::CMActivate(TMessageRecord&) { Activate(); }
void TForm::CMDeactivate(TMessageRecord&) { Deactivate(); }

void TForm::Activate() {
  if (OnActivate) OnActivate(this);
}

void TForm::Deactivate() {
  if (OnDeactivate) OnDeactivate(this);
}

// ---- The active control and the window focus ----

void TForm::SetWindowFocus() {
  const win::HWND window = activeControl_ ? activeControl_->GetHandle() : GetHandle();
  if (!window) return;
  win::SetFocus(window);
  if (win::GetFocus() == window) win::SendMessageA(window, CM_WINDOWFOCUSED, 0, 0);
}

void TForm::SetActiveControl(TWinControl* control) {
  if (activeControl_ == control) return;
  activeControl_ = control;
  if (!(ComponentState() & csLoading) && active_) SetWindowFocus();
}

void TForm::FocusControl(TWinControl* control) {
  const bool wasActive = active_;
  SetActiveControl(control);
  if (!wasActive) SetFocus();
}

void TForm::SetFocus() {
  if (!active_ && CanFocus()) SetWindowFocus();
}

bool TForm::SetFocusedControl(TWinControl* control) {
  NoteFocusChange();
  activeControl_ = control == this ? nullptr : control;
  TApp* app = Application();
  if (app) {
    app->FocusedControl = control;
    app->FocusedForm = this;
    app->Forms().Remove(this);
    app->Forms().Insert(0, this);
  }
  if (control->ControlState() & csFocusing) return false;
  control->SetControlState(control->ControlState() | csFocusing);
  struct TFocusingDone {
    TWinControl* Control;
    ~TFocusingDone() {
      Control->SetControlState(Control->ControlState() & static_cast<uint16_t>(~csFocusing));
    }
  } done{control};

  if (app && app->ActiveForm != this) {
    if (TForm* old = app->ActiveForm) {
      app->ActiveForm = nullptr;
      if (!NotifyFocus(old, CM_DEACTIVATE)) return false;
    }
    app->ActiveForm = this;
    if (!NotifyFocus(this, CM_ACTIVATE)) return false;
  }

  if (!enteredControl_) enteredControl_ = this;
  if (enteredControl_ == control) return true;
  if (!ContainsControl(control)) {
    // A control hosted in one of the form's host windows: the form's own controls are left.
    while (enteredControl_ && enteredControl_ != this) {
      TWinControl* left = enteredControl_;
      enteredControl_ = left->Parent();
      if (!NotifyFocus(left, CM_EXIT)) return false;
    }
    Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
    return true;
  }
  while (enteredControl_ && !enteredControl_->ContainsControl(control)) {
    TWinControl* left = enteredControl_;
    enteredControl_ = left->Parent();
    if (!NotifyFocus(left, CM_EXIT)) return false;
  }
  while (enteredControl_ != control) {
    TWinControl* next = control;
    while (next->Parent() != enteredControl_) next = next->Parent();
    enteredControl_ = next;
    if (!NotifyFocus(next, CM_ENTER)) return false;
  }
  Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(control));
  return true;
}

void TForm::DefocusControl(TWinControl* control, bool removing) {
  if (removing && control->ContainsControl(enteredControl_)) enteredControl_ = control->Parent();
  if (control->ContainsControl(activeControl_)) SetActiveControl(nullptr);
}

// ---- Host windows ----

void TForm::AddHostWindow(win::HWND window) {
  if (window && !HostsWindow(window)) hostWindows_.push_back(window);
}

bool TForm::HostsWindow(win::HWND window) const {
  for (const win::HWND host : hostWindows_)
    if (host == window) return true;
  return false;
}

void TForm::GetTabOrderList(TList& list) {
  TWinControl::GetTabOrderList(list);
  for (const win::HWND host : hostWindows_) {
    if (!win::IsWindow(host)) continue;
    for (win::HWND window = win::GetWindow(host, win::GW_CHILD); window;
         window = win::GetWindow(window, win::GW_HWNDNEXT)) {
      TWinControl* control = WinControlFromWindow(window);
      if (!control || control->Parent()) continue;
      list.Add(control);
      control->GetTabOrderList(list);
    }
  }
}

// ---- Cancel mode ----

void TForm::SendCancelMode(TControl* sender) {
  if (active_ && activeControl_)
    activeControl_->Perform(CM_CANCELMODE, 0, reinterpret_cast<LPARAM>(sender));
  if (formStyle_ == fsMDIForm)
    if (TForm* child = GetActiveMDIChild()) child->SendCancelMode(sender);
}

// ---- Keys ----

void TForm::CMDialogKey(TMessageRecord& message) {
  if (win::GetKeyState(VK_MENU) >= 0) {
    switch (message.WParam) {
      case VK_TAB:
        if (win::GetKeyState(VK_CONTROL) < 0) break;  // Ctrl+Tab is no tab move
        SelectNext(activeControl_, win::GetKeyState(VK_SHIFT) >= 0, true);
        message.Result = 1;
        return;
      case VK_LEFT:
      case VK_UP:
      case VK_RIGHT:
      case VK_DOWN:
        // Among the siblings of the active control, tab stop or not.
        if (activeControl_ && activeControl_->Parent()) {
          TWinControl* from = activeControl_;
          from->Parent()->SelectNext(from, message.WParam == VK_RIGHT || message.WParam == VK_DOWN, false);
          // Between the radio buttons of a group the arrows also take the one reached, as a
          // click does.
          if (dynamic_cast<TRadioButton*>(from))
            if (auto* radio = dynamic_cast<TRadioButton*>(activeControl_); radio && radio != from) radio->SetChecked(true);
          message.Result = 1;
        }
        return;
      default:
        break;
    }
  }
  Inherited(ClassMessages(), message);
}

void TForm::CMAppSysCommand(TMessageRecord& message) {
  message.Result = 0;
  if (formStyle_ != fsMDIChild && menu_) return;
  const auto* command = reinterpret_cast<const TMessageRecord*>(message.LParam);
  if (!command) return;
  SendCancelMode(nullptr);
  if (SendToAppWindow(CM_APPSYSCOMMAND, command->WParam, command->LParam) != 0) message.Result = 1;
}

void TForm::WMSysCommand(TMessageRecord& message) {
  TApp* app = Application();
  if ((message.WParam & 0xFFF0) == win::SC_MINIMIZE && app && app->MainForm() == this) {
    app->Minimize();
    return;
  }
  Inherited(ClassMessages(), message);
}

// ---- The default button ----

void TForm::SnapCursorToDefaultButton() {
  // Depth first from the last child to the first; the last one found wins.
  TWinControl* found = nullptr;
  auto search = [&found](auto& self, TWinControl* parent) -> void {
    for (int32_t i = parent->GetControlCount() - 1; i >= 0; --i) {
      auto* child = dynamic_cast<TWinControl*>(parent->GetControl(i));
      if (!child) continue;
      if (child->Perform(CM_ISDEFAULTBUTTON) != 0) found = child;
      self(self, child);
    }
  };
  search(search, this);
  if (!found) return;
  const TPoint centre = found->ClientToScreen(TPoint{found->Width() / 2, found->Height() / 2});
  win::SetCursorPos(centre.X, centre.Y);
}

}  // namespace qv
