// Push buttons, check boxes, radio buttons, group boxes, scroll bars and labels.
//
// TButton, TCheckBox and TRadioButton wrap the window system's "BUTTON" class through their
// common base TButtonControl; TScrollBar wraps "SCROLLBAR" and TLabel "STATIC" (with SS_NOTIFY,
// so a label gets its own mouse messages; it is a windowed control without a tab stop of its
// own). TGroupBox is a custom control with a class of its own that draws its frame and caption
// and lays its children out inside the frame.
//
// The system controls only notify: a click reaches the control as CN_COMMAND (BN_CLICKED) and
// the control decides what it means (a push button clicks, a check box toggles its State, a
// radio button checks itself and unchecks the radio buttons beside it). A press on an unfocused
// button first gives it the focus; when the form refuses the focus the press is dropped, and
// the notification the focusing itself causes is ignored (ClicksDisabled).
//
// The default button: every push button follows CM_FOCUSCHANGED. While a push button has the
// focus it alone is drawn as the default one; while another control has it, the button marked
// Default is. Enter clicks the button drawn as default, Esc the Cancel button (CM_DIALOGKEY),
// and a typed accelerator ("&x" in the caption, CM_DIALOGCHAR) clicks a button, toggles a check
// box, focuses a radio button or the label's FocusControl. None of these keys is taken while the
// form's active control is a hot-key edit (HotKeyEditActive), where the keys are being typed
// as a hot key.
//
// Only the classic look is built: the theme services report no themes on this platform, so
// the controls keep the colours of the framework's default colour handling and the group box
// draws its etched frame itself.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/MessageBoxes.h"
#include "framework/Controls.h"
#include "framework/Forms.h"

namespace qv {

// ---- The hot-key edit rule ------------------------------------------------------------------

// The class is, or descends from, a class of that name (A to Z folded).
bool ClassIsOrDescendsFrom(const TClassInfo& cls, std::string_view name);
// The active control of the control's owner form (the owner when it is a form, else the form
// above the control) is a hot-key edit: a control of class "THotKey" or one derived from it.
bool HotKeyEditActive(TControl* control);

// ---- TButtonControl -------------------------------------------------------------------------

// The base of the controls over the "BUTTON" class.
class TButtonControl : public TWinControl {
  QV_PUBLISHED(TButtonControl)

 public:
  explicit TButtonControl(TComponent* owner);

  // True while a press on the unfocused button is giving it the focus.
  bool ClicksDisabled() const { return clicksDisabled_; }
  void WndProc(TMessageRecord& message) override;

  // The published caption and font (forwarding to the control's text and font).
  std::string CaptionProp() const { return const_cast<TButtonControl*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);

 private:
  bool clicksDisabled_ = false;
  TFontProperties fontProperties_{Font()};
};

// ---- TButton --------------------------------------------------------------------------------

class TButton : public TButtonControl {
  QV_PUBLISHED(TButton)
  QV_MESSAGES(TButton)

 public:
  explicit TButton(TComponent* owner);

  bool Default() const { return default_; }
  // Stores the value; with a window and a parent form, every button of the form redraws its
  // default look for the form's active control.
  void SetDefault(bool value);
  bool Cancel() const { return cancel_; }
  void SetCancel(bool value) { cancel_ = value; }
  bool DrawnAsDefault() const { return drawnAsDefault_; }
  int32_t ModalResult() const { return modalResult_; }
  void SetModalResult(int32_t value) { modalResult_ = value; }
  // True while Enter or Esc is being handled, so a click handler can tell them from a mouse
  // click.
  bool DialogKeyClick() const { return dialogKeyClick_; }

  // The parent form's ModalResult becomes the button's (0 included), then OnClick.
  void Click() override;
  // Switches the window's type between default and plain push button (redrawn) when it differs.
  virtual void SetButtonStyle(bool drawAsDefault);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessageRecord& message);
  void CMFocusChanged(TMessageRecord& message);
  void CMDialogKey(TMessageRecord& message);
  void CMDialogChar(TMessageRecord& message);
  void CMIsDefaultButton(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);

 private:
  bool default_ = false;
  bool cancel_ = false;
  bool drawnAsDefault_ = false;
  int32_t modalResult_ = 0;
  bool dialogKeyClick_ = false;
};

// ---- TCheckBox ------------------------------------------------------------------------------

enum TCheckBoxState : uint8_t { cbUnchecked, cbChecked, cbGrayed };

class TCheckBox : public TButtonControl {
  QV_PUBLISHED(TCheckBox)
  QV_MESSAGES(TCheckBox)

 public:
  explicit TCheckBox(TComponent* owner);

  bool AllowGrayed() const { return allowGrayed_; }
  void SetAllowGrayed(bool value) { allowGrayed_ = value; }
  TCheckBoxState State() const { return state_; }
  // When it differs: stores it, shows it in the window, then Click.
  void SetState(TCheckBoxState value);
  bool Checked() const { return state_ == cbChecked; }
  void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
  // Changed (to the parent), then OnClick.
  void Click() override;
  // A click's step: unchecked to grayed (AllowGrayed) or checked, checked to unchecked,
  // grayed to checked.
  virtual void Toggle();

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessageRecord& message);
  void CMDialogChar(TMessageRecord& message);
  void WMSize(TMessageRecord& message);

 private:
  bool allowGrayed_ = false;
  TCheckBoxState state_ = cbUnchecked;
};

// ---- TRadioButton ---------------------------------------------------------------------------

class TRadioButton : public TButtonControl {
  QV_PUBLISHED(TRadioButton)
  QV_MESSAGES(TRadioButton)

 public:
  explicit TRadioButton(TComponent* owner);

  bool Checked() const { return checked_; }
  // When it differs: stores it, TabStop follows it, shows it in the window; checking unchecks
  // every other radio button of the same parent, then Changed and Click. Unchecking fires
  // nothing.
  void SetChecked(bool value);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CNCommand(TMessageRecord& message);
  void CMDialogChar(TMessageRecord& message);

 private:
  bool checked_ = false;
};

// ---- TGroupBox ------------------------------------------------------------------------------

class TGroupBox : public TCustomControl {
  QV_PUBLISHED(TGroupBox)
  QV_MESSAGES(TGroupBox)

 public:
  explicit TGroupBox(TComponent* owner);

  // Children are placed below the caption's line and 2 pixels inside the frame.
  void AlignControls(TControl* control, TRect& rect) override;

  std::string CaptionProp() const { return const_cast<TGroupBox*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }

 protected:
  void CreateParams(TCreateParams& params) override;
  void Paint() override;
  void CMTextChanged(TMessageRecord& message);
  void WMSize(TMessageRecord& message);
};

// ---- TScrollBar -----------------------------------------------------------------------------

using TScrollEvent = std::function<void(TControl* sender, int32_t scrollCode, int32_t& position)>;

class TScrollBar : public TWinControl, public TWheelScrollBar {
  QV_PUBLISHED(TScrollBar)
  QV_MESSAGES(TScrollBar)

 public:
  explicit TScrollBar(TComponent* owner);

  TScrollBarKind Kind() const { return kind_; }
  // When it differs: stores it, swaps width and height (unless loading) and makes the window
  // again.
  void SetKind(TScrollBarKind value);
  int32_t Position() const { return position_; }
  int32_t Min() const { return min_; }
  int32_t Max() const { return max_; }
  void SetPosition(int32_t value) { SetParams(value, min_, max_); }
  void SetMin(int32_t value) { SetParams(position_, value, max_); }
  void SetMax(int32_t value) { SetParams(position_, min_, value); }
  // The position is kept to the range (first raised to min, then lowered to max); a changed
  // range or position reaches the window, and a changed position calls Change.
  void SetParams(int32_t position, int32_t min, int32_t max);
  int16_t SmallChange() const { return smallChange_; }
  void SetSmallChange(int16_t value) { smallChange_ = value; }
  int16_t LargeChange() const { return largeChange_; }
  void SetLargeChange(int16_t value) { largeChange_ = value; }

  TNotifyEvent OnChange;
  TScrollEvent OnScroll;

  // Changed (to the parent), then OnChange.
  virtual void Change();
  // OnScroll, which may change the position the scroll goes to.
  virtual void Scroll(int32_t scrollCode, int32_t& position);
  // A wheel step moves the position by SmallChange in the direction.
  void WheelStep(int32_t direction) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  // CN_HSCROLL and CN_VSCROLL: the scroll code's new position, kept to the range, offered to
  // Scroll, then set.
  void DoScroll(TMessageRecord& message);
  void CNCtlColorScrollBar(TMessageRecord& message);
  void WMEraseBkgnd(TMessageRecord& message);

 private:
  TScrollBarKind kind_ = sbHorizontal;
  int32_t position_ = 0;
  int32_t min_ = 0;
  int32_t max_ = 100;
  int16_t smallChange_ = 1;
  int16_t largeChange_ = 1;
};

// ---- TLabel ---------------------------------------------------------------------------------

class TLabel : public TWinControl {
  QV_PUBLISHED(TLabel)
  QV_MESSAGES(TLabel)

 public:
  explicit TLabel(TComponent* owner);

  TAlignment Alignment() const { return alignment_; }
  // When it differs: stores it and makes the window again.
  void SetAlignment(TAlignment value);
  bool AutoSize() const { return autoSize_; }
  void SetAutoSize(bool value);
  TWinControl* FocusControl() const { return focusControl_; }
  // Stores the control and asks to be told when it is freed.
  void SetFocusControl(TWinControl* control);

  // With AutoSize and a caption, and not while the label is being read: sized to the caption
  // without its "&"s in the label's font, plus two border widths on each side.
  void AdjustBounds();
  void Notification(TComponent* component, TNotifyOperation operation) override;
  void Loaded() override;

  std::string CaptionProp() const { return const_cast<TLabel*>(this)->GetCaption(); }
  void SetCaptionProp(std::string value) { SetCaption(value); }
  TFontProperties* FontProp() const { return const_cast<TFontProperties*>(&fontProperties_); }
  void SetFontProp(TFontProperties* font);

 protected:
  void CreateParams(TCreateParams& params) override;
  void CMDialogChar(TMessageRecord& message);
  void CMFontChanged(TMessageRecord& message);
  void CMTextChanged(TMessageRecord& message);

 private:
  TAlignment alignment_ = taLeftJustify;
  bool autoSize_ = true;
  TWinControl* focusControl_ = nullptr;
  TFontProperties fontProperties_{Font()};
};

// The classes of this file that form descriptions name (part of ControlClasses()).
std::span<const TClassInfo* const> StandardControlClasses();

}  // namespace qv
