// Forms: the modal loop and closing (the close query, the close action, freeing later).
#include <algorithm>

#include "foundation/WinHelpers.h"
#include "framework/Forms.h"

namespace qv {

namespace {

// A dialog that was never given a place of its own (no position set: still at the screen's
// origin where it was made) opens centred over the window it is modal to, else over the main
// form, kept on the main window's screen.
void PlaceOverOwner(TForm& form, win::HWND owner) {
  if (form.Position() != poDesigned || form.FormStyle() == fsMDIChild || form.Parent() || form.Left() != 0 ||
      form.Top() != 0)
    return;
  TApp* app = Application();
  if (!owner || !win::IsWindowVisible(owner) || win::IsIconic(owner)) {
    owner = win::HWND();
    if (TForm* main = app ? app->MainForm() : nullptr; main && main != &form && main->HandleAllocated())
      owner = main->Handle();
  }
  const TRect screen = MainScreenRect();
  TRect around = screen;
  if (owner && win::IsWindowVisible(owner) && !win::IsIconic(owner)) win::GetWindowRect(owner, around);
  const int32_t left = around.Left + (around.Width() - form.Width()) / 2;
  const int32_t top = around.Top + (around.Height() - form.Height()) / 2;
  form.SetBounds(std::max(screen.Left, std::min(left, screen.Right - form.Width())),
                 std::max(screen.Top, std::min(top, screen.Bottom - form.Height())), form.Width(), form.Height());
}

}  // namespace

TModalResult TForm::ShowModal() {
  TApp* app = Application();
  const bool snap = GetSnapToDefaultButton();
  CancelDrag();
  if (const win::HWND capture = win::GetCapture()) win::SendMessageA(capture, win::WM_CANCELMODE, 0, 0);
  win::ReleaseCapture();

  formState_ |= fsModal;
  win::HWND activeWindow = win::GetActiveWindow();
  const uint32_t focusChanges = FocusChangeCount();
  if (app) {
    app->ModalStack().Insert(0, app->ActiveForm);
    app->ActiveForm = this;
  }
  // The form is still hidden, so it stays enabled.
  TDisabledWindows* disabled = DisableThreadWindows(win::HWND());
  // Whatever ends the loop, also an exception: the windows come back, the active form and
  // window of before return, and the modal bit goes.
  struct TRestore {
    TForm* Form;
    TApp* App;
    TDisabledWindows* Disabled;
    win::HWND& ActiveWindow;
    uint32_t FocusChanges;
    ~TRestore() {
      EnableThreadWindows(Disabled);
      if (App) {
        TList& stack = App->ModalStack();
        App->ActiveForm = nullptr;
        if (stack.Count() > 0) {
          App->ActiveForm = stack.GetAs<TForm>(0);
          stack.Delete(0);
        }
      }
      if (ActiveWindow) win::SetActiveWindow(ActiveWindow);
      SetFocusChangeCount(FocusChanges);
      Form->formState_ &= static_cast<uint8_t>(~fsModal);
    }
  } restore{this, app, disabled, activeWindow, focusChanges};
  struct THide {
    TForm* Form;
    ~THide() { Form->SetVisible(false); }
  } hide{this};

  if (!Visible()) PlaceOverOwner(*this, activeWindow);
  Show();
  win::SendMessageA(GetHandle(), CM_ACTIVATE, 0, 0);
  modalResult_ = mrNone;
  if (snap) SnapCursorToDefaultButton();
  do {
    if (!app) {
      modalResult_ = mrCancel;
      break;
    }
    app->HandleMessage();
    if (app->Terminated())
      modalResult_ = mrCancel;
    else if (modalResult_ != mrNone)
      CloseModal();
  } while (modalResult_ == mrNone);
  win::SendMessageA(Handle(), CM_DEACTIVATE, 0, 0);
  if (win::GetActiveWindow() != Handle()) activeWindow = win::HWND();
  return modalResult_;
}

bool TForm::CloseQuery() {
  if (formStyle_ == fsMDIForm) {
    for (int32_t i = 0; i < GetMDIChildCount(); ++i)
      if (TForm* child = GetMDIChild(i); child && !child->CloseQuery()) return false;
  }
  bool canClose = true;
  if (OnCloseQuery) OnCloseQuery(this, canClose);
  return canClose;
}

void TForm::Close() {
  if (formState_ & fsModal) {
    // The loop then asks again through CloseModal.
    if (CloseQuery()) modalResult_ = mrCancel;
    return;
  }
  if (!CloseQuery()) return;
  TCloseAction action = caHide;
  if (formStyle_ == fsMDIChild) action = (borderIcons_ & biMinimize) ? caMinimize : caNone;
  if (OnClose) OnClose(this, action);
  if (action == caNone) return;
  if (TApp* app = Application(); app && app->MainForm() == this) {
    win::PostQuitMessage(0);
    return;
  }
  switch (action) {
    case caHide: SetVisible(false); break;
    case caMinimize: SetWindowState(wsMinimized); break;
    case caFree: Release(); break;
    default: break;
  }
}

void TForm::CloseModal() {
  try {
    TCloseAction action = caNone;
    if (CloseQuery()) {
      action = caHide;
      if (OnClose) OnClose(this, action);
    }
    switch (action) {
      case caNone: modalResult_ = mrNone; break;
      case caFree: Release(); break;
      default: break;  // hidden or minimised: the loop ends
    }
  } catch (...) {
    modalResult_ = mrNone;
    if (TApp* app = Application()) app->HandleException(this);
  }
}

void TForm::Release() { win::PostMessageA(GetHandle(), CM_RELEASE, 0, 0); }

void TForm::CMRelease(TMessageRecord&) { delete this; }

void TForm::WMClose(TMessageRecord&) { Close(); }

void TForm::WMQueryEndSession(TMessageRecord& message) { message.Result = CloseQuery() ? 1 : 0; }

}  // namespace qv
