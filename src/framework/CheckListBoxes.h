// The check list box: a list box with a check box drawn before every item.
//
// The list is always owner-drawn (fixed height unless the style asks for variable heights).
// Each item's row starts with a check area CheckWidth + 2 pixels wide (CheckWidth and
// CheckHeight are the system's menu check-mark size) holding a check box of
// CheckWidth x CheckHeight centred in it; the selection colours, the text and the focus
// rectangle cover only the rest of the row.
//
// States are kept by index beside the items: 0 unchecked, 1 checked, 2 grayed. They do not
// move when items are inserted or deleted (dialogs fill the items first and set the states
// afterwards), an index never set reads 0, and clearing the items keeps them. Any mouse
// button pressed in an item's check area, or Space on the selected item, toggles it (a grayed
// item becomes unchecked) and fires OnClickCheck.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

// States are the check box's values: cbUnchecked (0), cbChecked (1), cbGrayed (2).

class TCheckListBox : public TListBox {
  QV_PUBLISHED(TCheckListBox)
  QV_MESSAGES(TCheckListBox)

 public:
  explicit TCheckListBox(TComponent* owner);

  int32_t CheckWidth() const { return checkWidth_; }
  int32_t CheckHeight() const { return checkHeight_; }

  // The state of item i (0 for an index never set; an index below 0 reads 0 and is ignored
  // by the setters).
  int32_t GetState(int32_t index);
  // Stores it and repaints the item's check area when it differs.
  void SetState(int32_t index, int32_t state);
  bool Checked(int32_t index) { return GetState(index) != cbUnchecked; }
  // Unchecked becomes checked, anything else unchecked; then OnClickCheck.
  void ToggleState(int32_t index);
  // Repaints the check area of an item at once.
  void InvalidateCheck(int32_t index);
  // The number of stored states (the states list grows on demand).
  int32_t StateCount() const { return static_cast<int32_t>(states_.size()); }

  void DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void KeyPress(char& key) override;

  TNotifyEvent OnClickCheck;

 protected:
  void CreateParams(TCreateParams& params) override;
  // The check box of a state drawn centred in the area.
  void DrawCheck(const TRect& area, int32_t state);
  void CNDrawItem(TMessageRecord& message);

 private:
  // Grows the states with unchecked entries until index is inside.
  void ExtendStates(int32_t index);

  int32_t checkWidth_;
  int32_t checkHeight_;
  std::vector<int32_t> states_;
};

// The classes of this file that form descriptions name (joined into ControlClasses()).
std::span<const TClassInfo* const> CheckListBoxClasses();

}  // namespace qv
