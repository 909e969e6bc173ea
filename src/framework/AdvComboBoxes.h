// The advanced combo box and the preview hint that can sit beside its open list.
//
// TAdvComboBox is a UTF-16 combo box that
// - keeps its text when the open list is cancelled (a click outside it, Escape): the
//   selection change and the edit's text setting that follow the cancel are ignored, so
//   neither OnClick nor OnChange fires; a choice takes effect only when the list closes with
//   it (CBN_SELENDOK), and moving through the open list fires nothing;
// - opens its list on Up or Down typed in its edit while the list is closed;
// - plays the sound event 410 when its list drops down and reports the list's closing
//   through OnCloseUp.
//
// TComboBoxHint is a hint window shown while the combo box's list is open, right of the
// list, or left of the combo box when it would leave the screen's right edge and the combo
// box sits in the screen's right half. It takes over the combo box's OnDropDown and
// OnCloseUp, and while shown it holds the application's idle handler (chained to the one it
// replaced, and given back when hidden) to repaint itself whenever the combo box's selected
// item changes.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "framework/Controls.h"
#include "framework/WideControls.h"

namespace qv {

inline constexpr int32_t kDropDownSoundEvent = 410;

class TAdvComboBox : public TComboBoxW {
  QV_PUBLISHED(TAdvComboBox)
  QV_MESSAGES(TAdvComboBox)

 public:
  explicit TAdvComboBox(TComponent* owner);

  // The open list was cancelled: the next selection change and the next text setting of the
  // edit child are ignored.
  bool CancelPending() const { return cancelPending_; }

  // Sound event 410, then the combo box's own drop-down handling.
  void DropDown() override;
  void ChildWndProc(TMessageRecord& message, win::HWND child, const win::WNDPROC& previous) override;

  // The list closed (set in code).
  TNotifyEvent OnCloseUp;

 protected:
  void CNCommand(TMessageRecord& message);

 private:
  bool cancelPending_ = false;
};

class TComboBoxHint : public THintWindow {
  QV_PUBLISHED(TComboBoxHint)

 public:
  // The hint of a combo box, owned by it; paint (may be empty) draws the preview.
  TComboBoxHint(TAdvComboBox* comboBox, TNotifyEvent paint, int32_t width, int32_t height);
  // Gives the idle handler back when the hint is still shown.
  ~TComboBoxHint() override;

  TAdvComboBox* ComboBox() const { return comboBox_; }
  int32_t LastIndex() const { return lastIndex_; }
  int32_t HintWidth() const { return hintWidth_; }
  int32_t HintHeight() const { return hintHeight_; }
  // The hint holds the application's idle handler (between ShowForItem and HideHint).
  bool HoldsIdle() const { return holdsIdle_; }

  // The combo box's OnDropDown: places and shows the hint and takes the idle handler.
  void ShowForItem(TControl* sender);
  // The combo box's OnCloseUp: gives the idle handler back and hides the hint.
  void HideHint(TControl* sender);
  // Each idle turn while shown: repaints when the combo box's item changed, then the saved
  // idle handler.
  void IdleCheck();

  TNotifyEvent OnPaintHint;

 protected:
  void Paint() override;

 private:
  TAdvComboBox* comboBox_;
  std::function<void()> savedIdle_;
  int32_t lastIndex_ = -1;
  int32_t hintWidth_;
  int32_t hintHeight_;
  bool holdsIdle_ = false;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> AdvComboBoxClasses();

}  // namespace qv
