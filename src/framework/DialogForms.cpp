// The dialog base forms, the button row and the class list of the unit.
#include "framework/DialogForms.h"

#include <algorithm>

#include "foundation/ICommandManager.h"
#include "foundation/LocaleInfo.h"
#include "foundation/MenuData.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ServiceSlot.h"
#include "foundation/UiHelpers.h"
#include "document/model/ColorManager.h"
#include "formats/rtf/Encrypt.h"
#include "framework/WorkArea.h"
#include "platform/gdi/Gdi.h"

namespace qv {

QV_SERVICE_SLOT(IHelpManager*, HelpManager)

namespace {

// The static is made on the first call, so the hook can be set before anything else here has run.
// Until then it holds an empty function, which tests false; callers test it before calling.
TPlaceFormAtBottom& PlaceFormAtBottomHook() {
  static TPlaceFormAtBottom place;
  return place;
}

// The form's direct children as the page search sees them.
class TDialogChildControls : public IFormControls {
 public:
  explicit TDialogChildControls(TWinControl& form) : form_(form) {}
  int32_t ControlCount() const override { return form_.GetControlCount(); }
  int32_t ActivePageOfControl(int32_t index) const override {
    auto* pages = dynamic_cast<IActivePageControl*>(form_.GetControl(index));
    // A child that is not a page control answers -1, which no real page index can be.
    return pages ? pages->ActivePageIndex() : -1;
  }

 private:
  TWinControl& form_;
};

}  // namespace

void SetPlaceFormAtBottom(TPlaceFormAtBottom place) { PlaceFormAtBottomHook() = std::move(place); }

void PlaceFormAtBottom(TForm* form, uint8_t rows) {
  if (PlaceFormAtBottomHook()) PlaceFormAtBottomHook()(form, rows);
}

// ---- Published tables ----

const TClassInfo& TFormEx::StaticClass() {
  // The property writes through SetHelpContext, so a value set by way of this table also gets the
  // caption's help button.
  static const TPropInfo props[] = {
      Prop<&TFormEx::HelpContext, &TFormEx::SetHelpContext>("HelpContext"),
  };
  static const TClassInfo info = ClassInfoOf<TFormEx, TForm>("TFormEx", props);
  return info;
}

const TClassInfo& TStdDlgForm::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TStdDlgForm, TFormEx>("TStdDlgForm");
  return info;
}

const TClassInfo& TShadowedForm::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TShadowedForm, TForm>("TShadowedForm");
  return info;
}

const TClassInfo& TPopupStayOnTopForm::StaticClass() {
  static const TClassInfo info =
      ClassInfoOf<TPopupStayOnTopForm, TShadowedForm>("TPopupStayOnTopForm");
  return info;
}

const TClassInfo& TCommandForm::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TCommandForm, TForm>("TCommandForm");
  return info;
}

const TClassInfo& TFloatingNonModalForm::StaticClass() {
  static const TClassInfo info =
      ClassInfoOf<TFloatingNonModalForm, TFormEx>("TFloatingNonModalForm");
  return info;
}

const TClassInfo& TNonFlickListBox::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TNonFlickListBox, TListBox>("TNonFlickListBox");
  return info;
}

const TClassInfo& TDlgButtons::StaticClass() {
  static const TPropInfo props[] = {
      Prop<&TDlgButtons::ButtonIndexes, &TDlgButtons::SetButtonIndexes>("ButtonIndexes"),
      Prop<&TDlgButtons::OnClick>("OnClick"),
  };
  static const TClassInfo info = ClassInfoOf<TDlgButtons, TComponent>("TDlgButtons", props);
  return info;
}

// The span points into a static array, so it stays valid after the call.
std::span<const TClassInfo* const> DialogFormClasses() {
  static const TClassInfo* const classes[] = {&TDlgButtons::StaticClass(),
                                              &TNonFlickListBox::StaticClass()};
  return classes;
}

// ---- Message tables ----

const TMessageTable& TFormEx::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_HELP, TFormEx, WMHelp),
      QV_MESSAGE(win::WM_SYSCOMMAND, TFormEx, WMSysCommand),
      QV_MESSAGE(CM_SHOWINGCHANGED, TFormEx, CMShowingChanged),
  };
  static const TMessageTable table = MessageTableOf<TForm>(entries);
  return table;
}

const TMessageTable& TNonFlickListBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ERASEBKGND, TNonFlickListBox, WMEraseBkgnd),
  };
  static const TMessageTable table = MessageTableOf<TListBox>(entries);
  return table;
}

const TMessageTable& TPopupStayOnTopForm::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_ACTIVATE, TPopupStayOnTopForm, WMActivate),
      QV_MESSAGE(win::WM_CANCELMODE, TPopupStayOnTopForm, WMCancelMode),
  };
  static const TMessageTable table = MessageTableOf<TShadowedForm>(entries);
  return table;
}

// ---- TFormEx ----

TFormEx::TFormEx(TComponent* owner) : TForm(owner) {
  // A form that assigns its own OnCloseQuery later replaces this handler, and must call
  // DoCloseQuery itself to keep the routing through Cancel.
  OnCloseQuery = [this](TControl* sender, bool& canClose) { DoCloseQuery(sender, canClose); };
}

void TFormEx::CreateWnd() {
  TForm::CreateWnd();
  const uint32_t handle = Handle().Value;
  // The handle exists only after the inherited call. Its four bytes go in lowest first: 0x00120A3C
  // gives 3C, 0A, 12, 00.
  for (int shift = 0; shift < 32; shift += 8)
    EncryptionManager().AddEntropy(static_cast<uint8_t>(handle >> shift));
}

void TFormEx::SetHelpContext(int32_t id) {
  helpContext_ = id;
  // Only a non-zero id touches the icons; setting 0 stops the help page but leaves the caption as
  // it is.
  if (id != 0) SetBorderIcons(BorderIcons() | biHelp);
}

void TFormEx::WMHelp(TMessageRecord& message) {
  // The result is set before the early return, so a form without a help context also reports the
  // message as handled.
  message.Result = 1;
  if (helpContext_ == 0) return;
  // The pages of a dialog use consecutive ids: context 100 with active page 2 opens 102.
  const int32_t id = helpContext_ + ActivePageIndexOf(TDialogChildControls(*this));
  if (IHelpManager* help = HelpManager()) help->ShowHelp(id);
}

void TFormEx::WMSysCommand(TMessageRecord& message) {
  // Windows uses the low four bits of this command itself, so they are masked off before
  // comparing. Leaving without the inherited handler skips the system's question-mark pointer mode
  // and opens the help at once.
  if ((message.WParam & 0xFFF0) == win::SC_CONTEXTHELP) {
    Perform(win::WM_HELP, 0, 0);
    return;
  }
  Inherited(ClassMessages(), message);
}

void TFormEx::CMShowingChanged(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  // Focus rectangles and accelerator underlines follow the last input from here on.
  if (WindowsVersion().WinXPOrLater && HandleAllocated())
    win::SendMessageA(Handle(), win::WM_CHANGEUISTATE,
                      static_cast<WPARAM>(MakeLong(win::UIS_INITIALIZE,
                                                   win::UISF_HIDEFOCUS | win::UISF_HIDEACCEL)),
                      0);
}

// This runs for each attempt to close. Any result other than Cancel passes untouched, and canClose
// is only ever lowered to false, when the Cancel handler has put the modal result back to mrNone.
void TFormEx::DoCloseQuery(TControl*, bool& canClose) {
  if (ModalResult() != mrCancel) return;
  // Counting down makes the row added last win. A row without a Cancel button is passed over and
  // the search goes on.
  for (int32_t i = ComponentCount() - 1; i >= 0; --i) {
    auto* row = dynamic_cast<TDlgButtons*>(Component(i));
    TDlgButton* cancel = row ? row->Button(dbCancel) : nullptr;
    if (!cancel) continue;
    // ButtonClick has already noted a real press of Cancel, so its handling has run; clicking
    // again would run it twice.
    if (row->LastPressedKind() == dbCancel) return;
    cancel->Click();
    if (ModalResult() == mrNone) canClose = false;
    return;
  }
}

// ---- The button row ----

TDlgButton::TDlgButton(TDlgButtons* row, uint8_t kind) : TButton(row->Owner()), row_(row), kind_(kind) {
  // The dialog, not the row, owns the button. It gets a parent only when that owner is a windowed
  // control.
  if (auto* dialog = dynamic_cast<TWinControl*>(row->Owner())) SetParent(dialog);
  switch (kind) {
    case dbOK:
      SetCaption(MsgButtonCaption(mbOK));
      SetModalResult(mrOk);
      SetDefault(true);
      break;
    case dbCancel:
      SetCaption(MsgButtonCaption(mbCancel));
      SetModalResult(mrCancel);
      SetCancel(true);
      break;
    // Every kind but OK and Cancel lands here. The button ends a modal dialog with mrOk just as OK
    // does, but Enter does not go to it by default.
    default:
      SetCaption("Apply");
      SetModalResult(mrOk);
      break;
  }
  // The row can be destroyed before its buttons, so the back pointer is tested at each click.
  OnClick = [this](TControl*) {
    if (row_) row_->ButtonClick(this);
  };
}

// A button may be freed by its owner or by RebuildButtons; either way the row drops its pointers
// here and never keeps a dangling one.
TDlgButton::~TDlgButton() {
  if (row_) row_->Forget(this);
}

TDlgButtons::TDlgButtons(TComponent* dialog) : TComponent(dialog) {}

TDlgButtons::~TDlgButtons() {
  // The buttons belong to the dialog and live on, so they are cut loose rather than deleted.
  // Together with Forget this lets row and buttons die in either order.
  for (TDlgButton* button : buttons_) button->row_ = nullptr;
}

void TDlgButtons::Forget(TDlgButton* button) {
  buttons_.erase(std::remove(buttons_.begin(), buttons_.end(), button), buttons_.end());
  // Clearing the slot makes Button() answer nullptr for that kind until another button takes it.
  for (TDlgButton*& slot : byKind_)
    if (slot == button) slot = nullptr;
}

void TDlgButtons::ScaleAndBuild() {
  // The measures are scaled in place, so a second call would scale them again. Later rebuilds go
  // through RebuildButtons, which leaves them alone.
  for (int32_t* measure : {&buttonWidth_, &buttonHeight_, &rightMargin_, &bottomMargin_, &gap_})
    *measure = ScaleForDpi(*measure);
  RebuildButtons();
}

// The loop ends only because each deleted button takes itself out of buttons_ through Forget. The
// last pressed kind is kept across a rebuild.
void TDlgButtons::RebuildButtons() {
  while (!buttons_.empty()) delete buttons_.back();  // each forgets itself
  auto* dialog = dynamic_cast<TWinControl*>(Owner());
  if (!dialog) return;
  std::vector<uint8_t> kinds;
  // Order and repeats are kept: "02x1" makes OK, Apply, Cancel from left to right.
  for (char c : buttonIndexes_)
    if (c >= '0' && c <= '2') kinds.push_back(static_cast<uint8_t>(c - '0'));
  for (const uint8_t kind : kinds) {
    auto* button = new TDlgButton(this, kind);
    buttons_.push_back(button);
    // With a repeated kind the later button takes the slot, so Button() finds that one.
    byKind_[button->Kind()] = button;
  }
  PlaceButtons();
}

void TDlgButtons::PlaceButtons() {
  auto* dialog = dynamic_cast<TWinControl*>(Owner());
  if (!dialog) return;
  const int32_t n = static_cast<int32_t>(buttons_.size());
  const int32_t clientWidth = dialog->GetClientWidth();
  const int32_t top = dialog->GetClientHeight() - bottomMargin_ - buttonHeight_;
  for (int32_t i = 0; i < n; ++i) {
    const int32_t after = n - i;
    // Each place is counted back from the right edge. With a client width of 300, two buttons of
    // 74, gap 6 and margin 8, the first is at 300 - 148 - 6 - 8 = 138 and the second at 300 - 74 -
    // 8 = 218, ending at 292.
    const int32_t left = clientWidth - after * buttonWidth_ - (after - 1) * gap_ - rightMargin_;
    TDlgButton* button = buttons_[static_cast<size_t>(i)];
    // TStdDlgForm calls this on every alignment, and moving a button may cause another one.
    // Leaving buttons alone that are already in place lets that come to rest.
    if (button->Left() != left || button->Top() != top || button->Width() != buttonWidth_ ||
        button->Height() != buttonHeight_)
      button->SetBounds(left, top, buttonWidth_, buttonHeight_);
  }
}

void TDlgButtons::ButtonClick(TDlgButton* button) {
  // The kind is noted before the handler runs, so a close query raised from inside it already sees
  // Cancel as pressed.
  lastPressed_ = button->Kind();
  if (OnClick) OnClick(button, button->Kind());
}

void TDlgButtons::Loaded() {
  TComponent::Loaded();
  ScaleAndBuild();
}

// ---- TStdDlgForm ----

TStdDlgForm::TStdDlgForm(TComponent* owner) : TFormEx(owner) {
  // The form owns the row, so it is not deleted here. Building it at once gives a dialog made
  // purely in code its buttons too.
  dlgButtons_ = new TDlgButtons(this);
  dlgButtons_->OnClick = [this](TDlgButton* button, uint8_t) { DlgButtonClick(button); };
  dlgButtons_->ScaleAndBuild();
}

void TStdDlgForm::DlgButtonClick(TControl* sender) {
  // A null sender fails the cast as well and so also ends the dialog with OK.
  if (!dynamic_cast<TDlgButton*>(sender)) SetModalResult(mrOk);
}

void TStdDlgForm::Loaded() {
  TFormEx::Loaded();
  // RebuildButtons and not ScaleAndBuild, since the constructor has scaled the measures already.
  if (dlgButtons_) dlgButtons_->RebuildButtons();
}

void TStdDlgForm::AlignControls(TControl* control, TRect& rect) {
  TFormEx::AlignControls(control, rect);
  if (dlgButtons_) dlgButtons_->PlaceButtons();
}

// ---- TShadowedForm, TPopupStayOnTopForm ----

void TShadowedForm::CreateParams(TCreateParams& params) {
  TForm::CreateParams(params);
  // The drop shadow class style exists from Windows XP on. It is added after the base has filled
  // in the parameters, so the base's own styles are kept.
  if (WindowsVersion().WinXPOrLater)
    params.WindowClass.style |= win::CS_DROPSHADOW | win::CS_SAVEBITS;
}

void TPopupStayOnTopForm::ReleaseOnce() {
  // One dismissal can bring both a cancel mode and a deactivation, and the release must be asked
  // for only once.
  if (released_) return;
  released_ = true;
  Release();
}

void TPopupStayOnTopForm::WMCancelMode(TMessageRecord& message) {
  Inherited(ClassMessages(), message);
  ReleaseOnce();
}

void TPopupStayOnTopForm::WMActivate(TMessageRecord& message) {
  // The low word holds the activation state and the high word the minimized flag, hence the mask.
  // The form is still alive for the inherited call because Release frees it later.
  if ((message.WParam & 0xFFFF) == win::WA_INACTIVE) ReleaseOnce();
  Inherited(ClassMessages(), message);
}

// ---- TCommandForm ----

void TCommandForm::WndProc(TMessageRecord& message) {
  CommandManager().HandleClipboardMessage(message.Msg);
  TForm::WndProc(message);
}

// ---- TFloatingNonModalForm ----

void TFloatingNonModalForm::ShowFloating() {
  if (Visible()) return;
  // Only the first showing places the window; afterwards it stays where the user left it.
  if (ShowingCount == 0) {
    // RememberedLeft alone decides whether a place is remembered; RememberedTop is not looked at
    // for that.
    if (RememberedLeft == kNoRememberedPosition) {
      if (PlaceFormAtBottomHook()) PlaceFormAtBottomHook()(this, PlacementRows);
    } else {
      // One monitor, at the screen's origin: the remembered place kept on it.
      const int32_t left = std::min(std::max(0, RememberedLeft), ScreenWidth() - Width());
      // On a screen 1280 wide, a window 300 wide remembered at 1100 comes to 980, and one
      // remembered at -50 comes to 0.
      const int32_t top = std::min(std::max(0, RememberedTop), ScreenHeight() - Height());
      SetBounds(left, top, Width(), Height());
    }
    KeepInsideWorkArea(*this);
  }
  Show();
  // Counted after Show, so a showing that throws is placed afresh the next time.
  ++ShowingCount;
}


// ---- TNonFlickListBox ----

TColorRef TNonFlickListBox::ResolvedBackgroundColor() const {
  // Resolved at each erase, so a changed system or scheme colour is picked up at the next one.
  if (BackgroundColor == kListSystemWindowColor) return ResolveSysColor(clWindow);
  if (BackgroundColor == kListPageBackgroundColor)
    return ColorManager().ActivePalette().Color(cePageBackground);
  return BackgroundColor;
}

// The inherited handler is not called, as it would erase beneath the items too and bring the
// flicker back. With 10 items, top index 4 and height 16, the items cover 6 * 16 = 96 pixels, so a
// client 150 high is filled from 96 to 150. The product is 64-bit so that a long list cannot
// overflow it before it is cut to the client height.
void TNonFlickListBox::WMEraseBkgnd(TMessageRecord& message) {
  const gdi::HDC dc{static_cast<uint32_t>(message.WParam)};
  const TRect client = GetClientRect();
  // The items from the top one down cover the client width; only what lies below them is
  // erased.
  const int64_t itemsHeight = int64_t(std::max(0, Items()->GetCount() - TopIndex())) *
                              std::max(0, GetItemHeight());
  TRect below = client;
  below.Top = static_cast<int32_t>(std::min<int64_t>(itemsHeight, client.Bottom));
  if (below.Top < below.Bottom) {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(ResolvedBackgroundColor());
    gdi::FillRect(dc, &below, brush);
    gdi::DeleteObject(brush);
  }
  // A non-zero result tells Windows that the background is done.
  message.Result = 1;
}

}  // namespace qv
