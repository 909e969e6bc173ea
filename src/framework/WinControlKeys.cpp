// Keyboard routing, focus and tab order of windowed controls.
#include "framework/Forms.h"

namespace qv {

// ---- Focus ----

void TWinControl::SetTabStop(bool value) {
  if (tabStop_ == value) return;
  tabStop_ = value;
  if (handle_) {
    uint32_t style = static_cast<uint32_t>(win::GetWindowLongA(handle_, win::GWL_STYLE));
    style = value ? (style | win::WS_TABSTOP) : (style & ~win::WS_TABSTOP);
    win::SetWindowLongA(handle_, win::GWL_STYLE, static_cast<int32_t>(style));
  }
  Perform(CM_TABSTOPCHANGED);
}

void TWinControl::SetFocus() {
  // The keyboard routing completes this (the form's active control and its checks).
  if (FindParentForm(this) || parentWindow_) win::SetFocus(GetHandle());
}

bool TWinControl::Focused() const { return handle_ && win::GetFocus() == handle_; }

void TWinControl::RemoveFocus(bool removing) {
  if (TForm* form = FindParentForm(this)) form->DefocusControl(this, removing);
}

// ---- Reading ----

void TWinControl::ReadState(TReader& reader) {
  DisableAlign();
  try {
    TControl::ReadState(reader);
  } catch (...) {
    EnableAlign();
    throw;
  }
  EnableAlign();
  // The stored tab orders wait in StoredTabOrder for the keyboard routing to apply.
  UpdateControlState();
}

// Placeholder bodies: replaced by the real ones.
int32_t TWinControl::GetTabOrder() const { return -1; }
void TWinControl::SetTabOrder(int32_t) {}
void TWinControl::UpdateTabOrder(int32_t) {}
void TWinControl::GetTabOrderList(TList&) {}
TWinControl* TWinControl::FindNextControl(TWinControl*, bool, bool, bool, bool) { return nullptr; }
void TWinControl::SelectNext(TWinControl*, bool, bool) {}
void TWinControl::SelectFirst() {}
bool TWinControl::CanFocus() { return false; }
bool TWinControl::DoKeyDown(TMessageRecord&) { return false; }
bool TWinControl::DoKeyUp(TMessageRecord&) { return false; }
bool TWinControl::DoKeyPress(TMessageRecord&) { return false; }
void TWinControl::KeyDown(uint16_t&, TShiftState) {}
void TWinControl::KeyUp(uint16_t&, TShiftState) {}
void TWinControl::KeyPress(char&) {}
void TWinControl::UpdateUIState(uint16_t) {}
void TWinControl::CMEnter(TMessageRecord&) {}
void TWinControl::CMExit(TMessageRecord&) {}
void TWinControl::CNKeyDown(TMessageRecord&) {}
void TWinControl::CNKeyUp(TMessageRecord&) {}
void TWinControl::CNChar(TMessageRecord&) {}
void TWinControl::CNSysKeyDown(TMessageRecord&) {}
void TWinControl::CNSysChar(TMessageRecord&) {}
void TWinControl::WMKeyDown(TMessageRecord& m) { DefaultHandler(m); }
void TWinControl::WMSysKeyDown(TMessageRecord& m) { DefaultHandler(m); }
void TWinControl::WMKeyUp(TMessageRecord& m) { DefaultHandler(m); }
void TWinControl::WMSysKeyUp(TMessageRecord& m) { DefaultHandler(m); }
void TWinControl::WMChar(TMessageRecord& m) { DefaultHandler(m); }
void TWinControl::WMSysCommand(TMessageRecord& m) { DefaultHandler(m); }

}  // namespace qv
