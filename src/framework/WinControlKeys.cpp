// Keyboard routing, focus and tab order of windowed controls.
//
// A key reaches a control twice. First reflected (CN_KEYDOWN ... CN_SYSCHAR, sent by the
// application before translation): the ancestors may take it (CM_CHILDKEY), the parent form
// may take it as a dialog key or character (CM_DIALOGKEY, CM_DIALOGCHAR) unless the control
// asks for it through WM_GETDLGCODE, and a control that forwards its keys hands the rest to
// the hot-key manager. A non-zero result consumes the key there. Then, once dispatched, the
// window handlers let the form preview it (KeyPreview) and fire the key events.
#include <vector>

#include "framework/Forms.h"

namespace qv {

namespace {

// VK_EXECUTE: asks for DLGC_WANTALLKEYS like Enter.
constexpr uint16_t kVkExecute = 0x2B;

uint16_t KeyCode(const TMessageRecord& message) {
  return static_cast<uint16_t>(message.WParam & 0xFFFF);
}

// Writes the (possibly changed) key code back into the low word of wParam.
void SetKeyCode(TMessageRecord& message, uint16_t key) {
  message.WParam = (message.WParam & ~static_cast<WPARAM>(0xFFFF)) | key;
}

// The WM_GETDLGCODE bit that lets a control keep a navigation key for itself; 0 for keys that
// are no navigation keys (and for Escape, which the form always sees).
LRESULT DialogCodeMask(uint16_t key) {
  switch (key) {
    case VK_TAB:
      return win::DLGC_WANTTAB;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      return win::DLGC_WANTARROWS;
    case VK_CANCEL:
    case VK_RETURN:
    case kVkExecute:
      return win::DLGC_WANTALLKEYS;
    default:
      return 0;
  }
}

// A static control (a label) is never given the focus by the keyboard, as in the system's
// dialogs: the arrows pass over it to the next control of the group.
bool IsStaticControl(TWinControl* control) {
  return control->HandleAllocated() && (control->Perform(win::WM_GETDLGCODE) & win::DLGC_STATIC) != 0;
}

// The parent form's answer to a dialog key or character; 0 without a form.
LRESULT AskParentForm(TControl* control, uint32_t msg, WPARAM wParam, LPARAM lParam) {
  TForm* form = FindHostForm(control);
  return form ? form->Perform(msg, wParam, lParam) : 0;
}

// The parent form when it previews the control's keys (KeyPreview); nullptr otherwise and for
// the form itself.
TForm* PreviewingForm(TWinControl* control) {
  TForm* form = FindParentForm(control);
  return form && form != control && form->KeyPreview() ? form : nullptr;
}

// Moves the windowed children of a control just read to the tab places they stored: each
// child whose place exists goes there (a later claim of the same place wins); the others keep
// their insertion places.
void ApplyStoredTabOrders(TWinControl& parent) {
  TList* children = parent.WindowedChildren();
  if (!children) return;
  const int32_t count = children->Count();
  std::vector<TWinControl*> places(static_cast<size_t>(count), nullptr);
  for (int32_t i = 0; i < count; ++i) {
    auto* child = children->GetAs<TWinControl>(i);
    const int32_t stored = child->StoredTabOrder();
    if (stored >= 0 && stored < count) places[static_cast<size_t>(stored)] = child;
  }
  for (int32_t i = 0; i < count; ++i)
    if (TWinControl* child = places[static_cast<size_t>(i)]) child->UpdateTabOrder(i);
}

}  // namespace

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

bool TWinControl::CanFocus() {
  TForm* form = FindHostForm(this);
  if (!form) return false;
  if (form == this) return Visible() && Enabled();
  // The form's own state is not asked: a control of a hidden form may be made its active
  // control before the form shows. A hosted control's chain ends at its host window.
  TWinControl* control = this;
  for (; control != form; control = control->Parent()) {
    if (!control->Visible() || !control->Enabled()) return false;
    if (!control->Parent()) return win::IsWindowEnabled(control->ParentWindow());
  }
  return true;
}

void TWinControl::SetFocus() {
  if (TForm* form = FindHostForm(this)) {
    if (!Focused() && CanFocus()) form->FocusControl(this);
  } else if (parentWindow_) {
    // A control hosted in a window of another kind (no form above it) focuses directly.
    win::SetFocus(GetHandle());
  }
}

bool TWinControl::Focused() const { return handle_ && win::GetFocus() == handle_; }

void TWinControl::RemoveFocus(bool removing) {
  if (TForm* form = FindHostForm(this)) form->DefocusControl(this, removing);
}

void TWinControl::CMEnter(TMessageRecord&) {
  if (OnEnter) OnEnter(this);
}

void TWinControl::CMExit(TMessageRecord&) {
  if (OnExit) OnExit(this);
}

// ---- Tab order ----

int32_t TWinControl::GetTabOrder() const {
  if (!parent_ || !parent_->tabList_) return -1;
  return parent_->tabList_->IndexOf(const_cast<TWinControl*>(this));
}

void TWinControl::SetTabOrder(int32_t value) {
  if (ControlState() & csReadingState) {
    // Kept until the parent has read all its children. Values outside -1 .. 32767 are out of
    // every list's range, so they stay out of it in the 16-bit field too.
    storedTabOrder_ = static_cast<int16_t>(value < 0 ? -1 : (value > 32767 ? 32767 : value));
  } else {
    UpdateTabOrder(value);
  }
}

void TWinControl::UpdateTabOrder(int32_t value) {
  const int32_t current = GetTabOrder();
  if (current < 0) return;
  TList& list = *parent_->tabList_;
  const int32_t last = list.Count() - 1;
  if (value < 0) value = 0;
  if (value > last) value = last;
  if (value != current) {
    list.Delete(current);
    list.Insert(value, this);
  }
}

void TWinControl::GetTabOrderList(TList& list) {
  if (!tabList_) return;
  for (int32_t i = 0; i < tabList_->Count(); ++i) {
    auto* control = tabList_->GetAs<TWinControl>(i);
    list.Add(control);
    control->GetTabOrderList(list);
  }
}

TWinControl* TWinControl::FindNextControl(TWinControl* current, bool forward, bool checkTabStop,
                                          bool checkParent, bool inputOnly) {
  TList list;
  GetTabOrderList(list);
  const int32_t count = list.Count();
  if (count == 0) return nullptr;
  int32_t start = list.IndexOf(current);
  if (start < 0) start = forward ? count - 1 : 0;
  int32_t i = start;
  do {
    i = forward ? (i + 1 == count ? 0 : i + 1) : (i == 0 ? count - 1 : i - 1);
    auto* candidate = list.GetAs<TWinControl>(i);
    if (candidate->CanFocus() && (!checkTabStop || candidate->TabStop()) &&
        (!checkParent || candidate->Parent() == this) &&
        (!inputOnly || candidate->IsInputControl()) && !IsStaticControl(candidate))
      return candidate;
  } while (i != start);
  return nullptr;
}

void TWinControl::SelectNext(TWinControl* current, bool forward, bool checkTabStop) {
  if (TWinControl* next = FindNextControl(current, forward, checkTabStop, !checkTabStop))
    next->SetFocus();
}

void TWinControl::SelectFirst() {
  TForm* form = FindParentForm(this);
  if (!form) return;
  TWinControl* control = FindNextControl(nullptr, true, true, false, true);
  if (!control) control = FindNextControl(nullptr, true, false, false, true);
  if (control) form->SetActiveControl(control);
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
  ApplyStoredTabOrders(*this);
  UpdateControlState();
}

// ---- Reflected keys (before translation and dispatch) ----

void TWinControl::CNKeyDown(TMessageRecord& message) {
  const uint16_t key = KeyCode(message);
  message.Result = 1;
  UpdateUIState(key);
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) return;
  const LRESULT mask = DialogCodeMask(key);
  if (key == VK_ESCAPE ||
      (mask != 0 && Perform(CM_WANTSPECIALKEY, key) == 0 &&
       (Perform(win::WM_GETDLGCODE) & mask) == 0)) {
    if (AskParentForm(this, CM_DIALOGKEY, key, message.LParam) != 0) return;
  }
  message.Result = 0;
  // Enter and Delete belong to the control even when it forwards its keys.
  if (ForwardHotKeys && key != VK_RETURN && key != VK_DELETE) HotKeyManager().CNKeyDown(message);
}

void TWinControl::CNSysKeyDown(TMessageRecord& message) {
  const uint16_t key = KeyCode(message);
  message.Result = 1;
  UpdateUIState(key);
  if (Perform(CM_CHILDKEY, key, reinterpret_cast<LPARAM>(this)) != 0) return;
  if (AskParentForm(this, CM_DIALOGKEY, key, message.LParam) != 0) return;
  message.Result = 0;
  if (ForwardHotKeys) HotKeyManager().WMSysKeyDown(message);
}

void TWinControl::CNChar(TMessageRecord& message) {
  message.Result = 1;
  if ((Perform(win::WM_GETDLGCODE) & win::DLGC_WANTCHARS) == 0 &&
      AskParentForm(this, CM_DIALOGCHAR, KeyCode(message), message.LParam) != 0)
    return;
  message.Result = 0;
}

void TWinControl::CNSysChar(TMessageRecord& message) {
  const uint16_t ch = KeyCode(message);
  if (ch != VK_SPACE) message.Result = AskParentForm(this, CM_DIALOGCHAR, ch, message.LParam);
  if (ForwardHotKeys && message.Result == 0) HotKeyManager().WMSysChar(message);
}

void TWinControl::CNKeyUp(TMessageRecord& message) {
  const uint16_t key = KeyCode(message);
  switch (key) {
    case VK_CANCEL:
    case VK_TAB:
    case VK_RETURN:
    case VK_ESCAPE:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
    case kVkExecute:
      message.Result = Perform(CM_WANTSPECIALKEY, key);
      break;
    default:
      break;
  }
}

// ---- Keys at the window (after dispatch) ----

bool TWinControl::DoKeyDown(TMessageRecord& message) {
  if (TForm* form = PreviewingForm(this); form && form->DoKeyDown(message)) return true;
  const TShiftState shift = KeyFlagsToShiftState(message.LParam);
  uint16_t key = KeyCode(message);
  KeyDown(key, shift);
  SetKeyCode(message, key);
  if (key == 0) return true;
  if (key == VK_APPS && shift == 0) CheckMenuPopup(0);
  return false;
}

bool TWinControl::DoKeyUp(TMessageRecord& message) {
  if (TForm* form = PreviewingForm(this); form && form->DoKeyUp(message)) return true;
  uint16_t key = KeyCode(message);
  KeyUp(key, KeyFlagsToShiftState(message.LParam));
  SetKeyCode(message, key);
  return key == 0;
}

bool TWinControl::DoKeyPress(TMessageRecord& message) {
  if (TForm* form = PreviewingForm(this); form && form->DoKeyPress(message)) return true;
  char ch = static_cast<char>(message.WParam & 0xFF);
  KeyPress(ch);
  SetKeyCode(message, static_cast<uint8_t>(ch));
  return ch == 0;
}

void TWinControl::KeyDown(uint16_t& key, TShiftState shift) {
  if (OnKeyDown) OnKeyDown(this, key, shift);
}

void TWinControl::KeyUp(uint16_t& key, TShiftState shift) {
  if (OnKeyUp) OnKeyUp(this, key, shift);
}

void TWinControl::KeyPress(char& key) {
  if (OnKeyPress) OnKeyPress(this, key);
}

void TWinControl::WMKeyDown(TMessageRecord& message) {
  if (!DoKeyDown(message)) Inherited(ClassMessages(), message);
  UpdateUIState(KeyCode(message));
}

void TWinControl::WMSysKeyDown(TMessageRecord& message) {
  if (!DoKeyDown(message)) Inherited(ClassMessages(), message);
  UpdateUIState(KeyCode(message));
}

void TWinControl::WMKeyUp(TMessageRecord& message) {
  if (!DoKeyUp(message)) Inherited(ClassMessages(), message);
}

void TWinControl::WMSysKeyUp(TMessageRecord& message) {
  if (!DoKeyUp(message)) Inherited(ClassMessages(), message);
}

void TWinControl::WMChar(TMessageRecord& message) {
  if (!DoKeyPress(message)) Inherited(ClassMessages(), message);
}

// ---- Keyboard cues and the keyboard menu ----

void TWinControl::UpdateUIState(uint16_t key) {
  TForm* form = FindParentForm(this);
  if (!form) return;
  // The classic look: the cues are shown on every request; the form's window keeps them.
  auto clear = [form](uint32_t cues) {
    form->Perform(win::WM_CHANGEUISTATE, static_cast<WPARAM>(win::UIS_CLEAR | (cues << 16)), 0);
  };
  switch (key) {
    case VK_TAB:
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
      clear(win::UISF_HIDEFOCUS);
      break;
    case VK_MENU:
      clear(win::UISF_HIDEACCEL);
      break;
    default:
      break;
  }
}

void TWinControl::WMSysCommand(TMessageRecord& message) {
  const uint32_t command = static_cast<uint32_t>(message.WParam) & 0xFFF0;
  const uint16_t key = static_cast<uint16_t>(message.LParam & 0xFFFF);
  TApp* app = Application();
  if (command == win::SC_KEYMENU && key != ' ' && key != '-' &&
      !(handle_ && win::IsIconic(handle_)) && !win::GetCapture() &&
      !(app && app->MainForm() == this)) {
    if (AskParentForm(this, CM_APPSYSCOMMAND, 0, reinterpret_cast<LPARAM>(&message)) != 0)
      return;
  }
  Inherited(ClassMessages(), message);
}

}  // namespace qv
