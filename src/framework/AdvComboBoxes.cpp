// The advanced combo box and its preview hint.
#include "framework/AdvComboBoxes.h"

#include "document/model/ColorManager.h"
#include "foundation/EventSounds.h"
#include "framework/Forms.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/ComboBoxClass.h"

namespace qv {

// ---- TAdvComboBox ----

const TClassInfo& TAdvComboBox::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TAdvComboBox, TComboBoxW>("TAdvComboBox");
  return info;
}

const TMessageTable& TAdvComboBox::ClassMessages() {
  static const TMessageEntry entries[] = {
      QV_MESSAGE(CN_COMMAND, TAdvComboBox, CNCommand),
  };
  static const TMessageTable table = MessageTableOf<TComboBoxW>(entries);
  return table;
}

TAdvComboBox::TAdvComboBox(TComponent* owner) : TComboBoxW(owner) {}

void TAdvComboBox::DropDown() {
  PlayEventSound(kDropDownSoundEvent);
  TComboBoxW::DropDown();
}

void TAdvComboBox::CNCommand(TMessageRecord& message) {
  switch ((message.WParam >> 16) & 0xFFFF) {
    case win::CBN_SELCHANGE:
      // A cancel can be followed by one selection change. That one is swallowed and the flag
      // cleared, so the next real choice gets through.
      if (cancelPending_) {
        cancelPending_ = false;
        return;
      }
      // Leaving here skips the inherited handler, which is what would act on the change.
      if (GetDroppedDown()) return;
      break;
    case win::CBN_DROPDOWN:
      // A cancel that brought no selection change leaves the flag set; without this it would
      // swallow the first choice from the newly opened list.
      cancelPending_ = false;
      break;
    case win::CBN_CLOSEUP:
      if (OnCloseUp) OnCloseUp(this);
      break;
    case win::CBN_SELENDCANCEL:
      // The combo box's own restoring of a keyed selection is left out: the text stays.
      cancelPending_ = true;
      return;
    default: break;
  }
  Inherited(ClassMessages(), message);
}

void TAdvComboBox::ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous) {
  switch (message.Msg) {
    // The flag is tested but not cleared here, so text settings are dropped until a selection
    // change or a reopened list resets it.
    case win::WM_SETTEXT:
      // The system putting the cancelled item's text into the edit.
      if (cancelPending_ && Style() == csDropDown) return;
      break;
    case win::WM_KEYDOWN:
    case win::WM_SYSKEYDOWN: {
      const auto key = static_cast<uint16_t>(message.WParam & 0xFFFF);
      // With the list open the keys go on to the inherited handling. With it closed the key is
      // consumed, so opening the list does not also move the selection.
      if ((key == VK_UP || key == VK_DOWN) && !GetDroppedDown()) {
        SetDroppedDown(true);
        return;
      }
      break;
    }
    default: break;
  }
  TComboBoxW::ChildWndProc(message, child, previous);
}

// ---- TComboBoxHint ----

const TClassInfo& TComboBoxHint::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TComboBoxHint, THintWindow>("TComboBoxHint");
  return info;
}

TComboBoxHint::TComboBoxHint(TAdvComboBox* comboBox, TNotifyEvent paint, int32_t width, int32_t height)
    : THintWindow(comboBox), comboBox_(comboBox), hintWidth_(width), hintHeight_(height) {
  OnPaintHint = std::move(paint);
  // Both handlers capture this hint and replace whatever the combo box had, so the destructor has
  // to take them off.
  comboBox_->OnDropDown = [this](TControl* sender) { ShowForItem(sender); };
  comboBox_->OnCloseUp = [this](TControl* sender) { HideHint(sender); };
}

TComboBoxHint::~TComboBoxHint() {
  if (holdsIdle_) {
    // Given back even when empty, since the application would otherwise go on calling a destroyed
    // hint.
    if (TApp* app = Application()) app->OnIdle = std::move(savedIdle_);
    holdsIdle_ = false;
  }
  // A combo box that outlives its hint must not call into it.
  if (!(comboBox_->ComponentState() & csDestroying)) {
    comboBox_->OnDropDown = nullptr;
    comboBox_->OnCloseUp = nullptr;
  }
}

void TComboBoxHint::ShowForItem(TControl*) {
  SetColor(ColorManager().ActivePalette().Color(cePageBackground));
  SetWidth(hintWidth_);
  SetHeight(hintHeight_);
  const TPoint origin = comboBox_->GetClientOrigin();
  int32_t left = origin.X + comboBox_->DropDownWidth();
  const TRect screen = MainScreenRect();
  // On a screen from 0 to 1280, a 150 wide combo box at 900 with a 200 wide list puts a 300 wide
  // hint at 1100. It would end at 1400 and the combo box's middle, 975, is past 640, so the hint
  // moves to 600.
  if (left + Width() > screen.Left + screen.Width() &&
      origin.X + comboBox_->Width() / 2 > screen.Left + screen.Width() / 2)
    left = origin.X - Width();
  SetLeft(left);
  if (const win::HWND window = GetHandle())
    win::SetWindowPos(window, win::HWND_TOPMOST, Left(), origin.Y + comboBox_->Height(), 0, 0,
                      win::SWP_SHOWWINDOW | win::SWP_NOACTIVATE | win::SWP_NOSIZE);
  // Taking the handler twice would save the hint's own handler as the previous one, and IdleCheck
  // would then call itself without end.
  if (TApp* app = Application(); app && !holdsIdle_) {
    savedIdle_ = std::move(app->OnIdle);
    app->OnIdle = [this] { IdleCheck(); };
    holdsIdle_ = true;
  }
}

void TComboBoxHint::IdleCheck() {
  const int32_t index = comboBox_->GetItemIndex();
  if (index != lastIndex_) {
    lastIndex_ = index;
    Paint();
  }
  if (savedIdle_) savedIdle_();
}

void TComboBoxHint::HideHint(TControl*) {
  if (holdsIdle_) {
    if (TApp* app = Application()) app->OnIdle = std::move(savedIdle_);
    // A moved-from std::function has no defined content, so it is emptied explicitly.
    savedIdle_ = nullptr;
    holdsIdle_ = false;
  }
  // Asking for the handle only when it exists avoids creating a window just to hide it.
  if (HandleAllocated()) win::ShowWindow(Handle(), win::SW_HIDE);
}

void TComboBoxHint::Paint() {
  if (OnPaintHint)
    OnPaintHint(this);
  else
    THintWindow::Paint();
}

std::span<const TClassInfo* const> AdvComboBoxClasses() {
  // The hint class is not listed; its constructor takes a combo box, a paint handler and sizes,
  // not just an owner.
  static const TClassInfo* const classes[] = {&TAdvComboBox::StaticClass()};
  return classes;
}

}  // namespace qv
