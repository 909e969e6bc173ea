// The button family over the "BUTTON" class (TButtonControl, TButton, TCheckBox,
// TRadioButton), the hot-key edit rule and the unit's class list. The group box, the scroll bar
// and the label live in StandardControlsOther.cpp.
#include "framework/StandardControls.h"

#include <string_view>

#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/StdControls.h"

namespace qv {

namespace {

// BM_SETCHECK takes the same numbers as the State value: 0 unchecked, 1 checked, 2 grayed, which
// is the order of these names.
constexpr const char* kStdCheckBoxStateNames[] = {"cbUnchecked", "cbChecked", "cbGrayed"};

// Folds ASCII letters alone, so the result does not depend on the locale; any other character
// comes back unchanged.
char FoldClassNameLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The length test comes first because the loop indexes b with a's length.
bool SameClassNameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldClassNameLetter(a[i]) != FoldClassNameLetter(b[i])) return false;
  return true;
}

// The notification code of a reflected WM_COMMAND.
uint32_t ButtonNotifyCode(const TMessageRecord& message) {
  // The high word of wParam holds the code and the low word the control id, so 0x00050001 gives 5.
  return static_cast<uint32_t>((message.WParam >> 16) & 0xFFFF);
}

// The character of CM_DIALOGCHAR.
char ButtonDialogChar(const TMessageRecord& message) {
  return static_cast<char>(message.WParam & 0xFF);
}

// Sets a flag for the lifetime of the guard.
class TButtonFlagGuard {
 public:
  explicit TButtonFlagGuard(bool& flag) : flag_(flag) { flag_ = true; }
  // Runs on early returns too. It writes false rather than the flag's earlier value.
  ~TButtonFlagGuard() { flag_ = false; }
  TButtonFlagGuard(const TButtonFlagGuard&) = delete;
  TButtonFlagGuard& operator=(const TButtonFlagGuard&) = delete;

 private:
  bool& flag_;
};

}  // namespace

// ---- The hot-key edit rule ----

bool ClassIsOrDescendsFrom(const TClassInfo& cls, std::string_view name) {
  // Starts at the class itself and follows Parent until it is null. Going by name means the class
  // looked for need not be known to this unit; a class without a name is passed over.
  for (const TClassInfo* c = &cls; c; c = c->Parent)
    if (c->Name && SameClassNameFolded(c->Name, name)) return true;
  return false;
}

// The buttons ask this before they act on Enter, Escape or a mnemonic, so that a focused hot-key
// edit can take those keys as input. The owner is tried as the form first, then the form found
// through the parents; with no control, form or active control the answer is false.
bool HotKeyEditActive(TControl* control) {
  if (!control) return false;
  TForm* form = dynamic_cast<TForm*>(control->Owner());
  if (!form) form = FindParentForm(control);
  TWinControl* active = form ? form->ActiveControl() : nullptr;
  return active && ClassIsOrDescendsFrom(active->ClassType(), "THotKey");
}

// ---- Published tables ----

const TClassInfo& TButtonControl::StaticClass() {
  // The three button classes all publish their caption, font and tab place.
  static const TPropInfo props[] = {
      Prop<&TButtonControl::CaptionProp, &TButtonControl::SetCaptionProp>("Caption"),
      Prop<&TButtonControl::FontProp, &TButtonControl::SetFontProp>("Font"),
      Prop<&TWinControl::GetTabOrder, &TWinControl::SetTabOrder>("TabOrder"),
  };
  static const TClassInfo info =
      ClassInfoOf<TButtonControl, TWinControl>("TButtonControl", props);
  return info;
}

const TClassInfo& TButton::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TButton::Cancel, &TButton::SetCancel>("Cancel"),
      Prop<&TButton::Default, &TButton::SetDefault>("Default"),
      Prop<&TButton::ModalResult, &TButton::SetModalResult>("ModalResult"),
  };
  static const TClassInfo info = ClassInfoOf<TButton, TButtonControl>("TButton", props);
  return info;
}

const TClassInfo& TCheckBox::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TCheckBox::AllowGrayed, &TCheckBox::SetAllowGrayed>("AllowGrayed"),
      Prop<&TCheckBox::Checked, &TCheckBox::SetChecked>("Checked"),
      Prop<&TCheckBox::State, &TCheckBox::SetState>("State", kStdCheckBoxStateNames),
  };
  static const TClassInfo info = ClassInfoOf<TCheckBox, TButtonControl>("TCheckBox", props);
  return info;
}

const TClassInfo& TRadioButton::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TRadioButton::Checked, &TRadioButton::SetChecked>("Checked"),
  };
  static const TClassInfo info =
      ClassInfoOf<TRadioButton, TButtonControl>("TRadioButton", props);
  return info;
}

std::span<const TClassInfo* const> StandardControlClasses() {
  // Static because the returned span only points at the array, which must outlive the call.
  static const TClassInfo* const classes[] = {
      &TButton::StaticClass(),      &TCheckBox::StaticClass(), &TGroupBox::StaticClass(),
      &TLabel::StaticClass(),       &TRadioButton::StaticClass(),
      &TScrollBar::StaticClass(),  // the base of the proportional scroll bar
  };
  return classes;
}

// ---- Message tables ----

const TMessageTable& TButton::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TButton, WMEraseBkgnd),
      QV_MESSAGE(CM_DIALOGKEY, TButton, CMDialogKey),
      QV_MESSAGE(CM_DIALOGCHAR, TButton, CMDialogChar),
      QV_MESSAGE(CM_FOCUSCHANGED, TButton, CMFocusChanged),
      QV_MESSAGE(CM_ISDEFAULTBUTTON, TButton, CMIsDefaultButton),
      QV_MESSAGE(CN_COMMAND, TButton, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TButtonControl>(entries);
  return table;
}

const TMessageTable& TCheckBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_SIZE, TCheckBox, WMSize),
      QV_MESSAGE(CM_DIALOGCHAR, TCheckBox, CMDialogChar),
      QV_MESSAGE(CN_COMMAND, TCheckBox, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TButtonControl>(entries);
  return table;
}

const TMessageTable& TRadioButton::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CM_DIALOGCHAR, TRadioButton, CMDialogChar),
      QV_MESSAGE(CN_COMMAND, TRadioButton, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TButtonControl>(entries);
  return table;
}

// ---- TButtonControl ----

TButtonControl::TButtonControl(TComponent* owner) : TWinControl(owner) {}

// A null argument leaves the button's font as it is.
void TButtonControl::SetFontProp(TFontProperties* font) {
  if (font) Font().Assign(&font->Font());
}

void TButtonControl::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case win::WM_LBUTTONDOWN:
    case win::WM_LBUTTONDBLCLK:
      // A press first focuses the button; the notifications of the focusing itself are
      // ignored, and when the form keeps the focus elsewhere the press is dropped.
      if (HandleAllocated() && !Focused()) {
        {
          // SetFocus sends its messages before it returns, so a CN_COMMAND raised by the focusing
          // arrives while clicksDisabled_ is set and is dropped in the case below. The inner block
          // ends the guard before the press is passed on, so the click that follows from the press
          // itself still counts.
          TButtonFlagGuard disabled(clicksDisabled_);
          win::SetFocus(Handle());
        }
        if (!Focused()) return;
      }
      break;
    case CN_COMMAND:
      if (clicksDisabled_) return;
      break;
    default:
      break;
  }
  TWinControl::WndProc(message);
}

// ---- TButton ----

TButton::TButton(TComponent* owner) : TButtonControl(owner) {
  SetControlStyle(csOpaque | csDoubleClicks);
  SetTabStop(true);
}

void TButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  InheritSystemClass(params, win::kButtonClassName);
  params.Style |= default_ ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
  // A caption with a carriage return needs the multi-line style to show its lines. The caption is
  // examined here, when the window is created.
  if (TextField().find('\r') != std::string::npos) params.Style |= win::BS_MULTILINE;
}

void TButton::CreateWnd() {
  TButtonControl::CreateWnd();
  // The new window got its style from default_ in CreateParams, so the drawn flag must start from
  // the same value, whatever the focus had made of it before.
  drawnAsDefault_ = default_;
}

void TButton::SetDefault(bool value) {
  if (default_ == value) return;
  default_ = value;
  // Without a window there is nothing to restyle: CreateParams reads default_ later. With one, the
  // form is told of a focus change to the control that is already active, and drawnAsDefault_ is
  // worked out again in CMFocusChanged rather than here.
  if (!HandleAllocated()) return;
  if (TForm* form = FindParentForm(this))
    form->Perform(CM_FOCUSCHANGED, 0, reinterpret_cast<LPARAM>(form->ActiveControl()));
}

void TButton::SetButtonStyle(bool drawAsDefault) {
  if (!HandleAllocated()) return;
  const uint32_t type = drawAsDefault ? win::BS_DEFPUSHBUTTON : win::BS_PUSHBUTTON;
  const auto style = static_cast<uint32_t>(win::GetWindowLongA(Handle(), win::GWL_STYLE));
  // Sent only when the type bits differ, which spares a repaint on focus changes that do not alter
  // this button; the last argument asks for the redraw.
  if ((style & win::BS_TYPEMASK) != type) win::SendMessageA(Handle(), win::BM_SETSTYLE, type, 1);
}

void TButton::Click() {
  // The result is set before the inherited Click, so code run from there already finds it on the
  // form and can replace it.
  if (TForm* form = FindParentForm(this)) form->SetModalResult(static_cast<TModalResult>(modalResult_));
  TButtonControl::Click();
}

void TButton::CNCommand(TMessageRecord& message) {
  if (ButtonNotifyCode(message) == win::BN_CLICKED) Click();
}

// Moves the default look with the focus. With OK as the default button, focusing Cancel gives
// Cancel the look and takes it from OK; focusing an edit, or nothing, fails the cast and each
// button falls back to its own default_.
void TButton::CMFocusChanged(TMessageRecord& message) {
  auto* focused = reinterpret_cast<TWinControl*>(message.LParam);
  if (auto* button = dynamic_cast<TButton*>(focused))
    drawnAsDefault_ = button == this;
  else
    drawnAsDefault_ = default_;
  SetButtonStyle(drawnAsDefault_);
  Inherited(ClassMessages(), message);
}

void TButton::CMDialogKey(TMessageRecord& message) {
  TButtonFlagGuard keyClick(dialogKeyClick_);
  const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
  // Enter goes by drawnAsDefault_, not default_, so a focused button takes it ahead of the form's
  // default one. Escape goes by cancel_, wherever the focus is.
  const bool mine = (key == VK_RETURN && drawnAsDefault_) || (key == VK_ESCAPE && cancel_);
  // A key held with a shift-state modifier is not taken. Result 1 reports the key as used;
  // otherwise the message goes on to the inherited handling.
  if (mine && KeyFlagsToShiftState(message.LParam) == 0 && CanFocus() && !HotKeyEditActive(this)) {
    Click();
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

void TButton::CMDialogChar(TMessageRecord& message) {
  if (HasAccelerator(ButtonDialogChar(message), GetCaption()) && CanFocus() &&
      !HotKeyEditActive(this)) {
    // Clicks without moving the focus, unlike the check box and the radio button.
    Click();
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

// Answers from default_, so the reply does not vary with the focus as drawnAsDefault_ does.
void TButton::CMIsDefaultButton(TMessageRecord& message) { message.Result = default_ ? 1 : 0; }

void TButton::WMEraseBkgnd(TMessageRecord& message) {
  // The button class paints its whole face.
  DefaultHandler(message);
}

// ---- TCheckBox ----

TCheckBox::TCheckBox(TComponent* owner) : TButtonControl(owner) {
  SetHeight(17);
  SetTabStop(true);
  SetControlStyle(csDoubleClicks);
}

void TCheckBox::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  InheritSystemClass(params, win::kButtonClassName);
  // BS_3STATE is not an automatic style: the window does not change its own mark on a click.
  // CNCommand calls Toggle, and SetState sends the new mark.
  params.Style |= win::BS_3STATE | win::BS_TOP | win::BS_MULTILINE;
  // Without these class styles a resize no longer repaints the whole window by itself; WMSize
  // invalidates it instead.
  params.WindowClass.style &= ~(win::CS_HREDRAW | win::CS_VREDRAW);
}

void TCheckBox::CreateWnd() {
  TButtonControl::CreateWnd();
  // A new window starts unchecked, so a state set before it existed, or kept from an earlier
  // window, has to be sent again.
  if (HandleAllocated()) win::SendMessageA(Handle(), win::BM_SETCHECK, state_, 0);
}

// Setting the state from code also ends in Click, just as a user's click does. An equal value
// returns early and fires nothing, and state_ and the window are up to date before Click runs.
void TCheckBox::SetState(TCheckBoxState value) {
  if (state_ == value) return;
  state_ = value;
  if (HandleAllocated()) win::SendMessageA(Handle(), win::BM_SETCHECK, state_, 0);
  Click();
}

void TCheckBox::Click() {
  Changed();
  TButtonControl::Click();
}

// With allowGrayed_ the cycle is unchecked, grayed, checked, unchecked; without it, unchecked and
// checked alternate. A grayed box goes to checked in either case.
void TCheckBox::Toggle() {
  switch (state_) {
    case cbUnchecked: SetState(allowGrayed_ ? cbGrayed : cbChecked); break;
    case cbChecked: SetState(cbUnchecked); break;
    case cbGrayed: SetState(cbChecked); break;
  }
}

void TCheckBox::CNCommand(TMessageRecord& message) {
  if (ButtonNotifyCode(message) == win::BN_CLICKED) Toggle();
}

void TCheckBox::CMDialogChar(TMessageRecord& message) {
  if (HasAccelerator(ButtonDialogChar(message), GetCaption()) && CanFocus() &&
      !HotKeyEditActive(this)) {
    SetFocus();
    // Toggles only if the focus really arrived; the character counts as handled either way.
    if (Focused()) Toggle();
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

void TCheckBox::WMSize(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  Invalidate();
}

// ---- TRadioButton ----

TRadioButton::TRadioButton(TComponent* owner) : TButtonControl(owner) {
  SetHeight(17);
  SetControlStyle(csDoubleClicks);
}

void TRadioButton::CreateParams(TCreateParams& params) {
  TButtonControl::CreateParams(params);
  InheritSystemClass(params, win::kButtonClassName);
  // BS_RADIOBUTTON leaves both the mark and the clearing of the siblings to SetChecked.
  params.Style |= win::BS_RADIOBUTTON | win::BS_TOP | win::BS_MULTILINE;
}

void TRadioButton::CreateWnd() {
  TButtonControl::CreateWnd();
  if (HandleAllocated()) win::SendMessageA(Handle(), win::BM_SETCHECK, checked_ ? 1 : 0, 0);
}

void TRadioButton::SetChecked(bool value) {
  if (checked_ == value) return;
  // Stored before anything else runs, so a nested SetChecked(true) on this button returns at once.
  checked_ = value;
  // The tab stop follows the mark, so Tab reaches the chosen button of a group and not the others.
  SetTabStop(value);
  if (HandleAllocated()) win::SendMessageA(Handle(), win::BM_SETCHECK, value ? 1 : 0, 0);
  // Example: A is checked and B is clicked. B takes the mark, then the loop calls
  // A.SetChecked(false), which clears A's mark and tab stop and returns here. B then runs Changed
  // and Click, when A is already clear.
  if (!value) return;
  // Unchecking fires nothing, so the parent's list stays as it is while this runs.
  if (TWinControl* parent = Parent())
    for (int32_t i = 0; i < parent->GetControlCount(); ++i)
      if (auto* sibling = dynamic_cast<TRadioButton*>(parent->GetControl(i)); sibling && sibling != this)
        sibling->SetChecked(false);
  Changed();
  Click();
}

void TRadioButton::CNCommand(TMessageRecord& message) {
  switch (ButtonNotifyCode(message)) {
    // Clicking a button that is already checked does nothing, since SetChecked returns on an equal
    // value.
    case win::BN_CLICKED: SetChecked(true); break;
    case win::BN_DOUBLECLICKED: DblClick(); break;
    default: break;
  }
}

void TRadioButton::CMDialogChar(TMessageRecord& message) {
  if (HasAccelerator(ButtonDialogChar(message), GetCaption()) && CanFocus() &&
      !HotKeyEditActive(this)) {
    // A radio button's mnemonic chooses it, as a click does.
    SetFocus();
    // If the focus was refused the choice stays as it was, yet the character is still reported as
    // handled.
    if (Focused()) SetChecked(true);
    message.Result = 1;
    return;
  }
  Inherited(ClassMessages(), message);
}

}  // namespace qv
