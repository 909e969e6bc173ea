// The dialog form manager: keeps a dialog's working record and its controls in step while
// the user edits.
//
// The dialog owns the record and two handlers: one reads the controls into the record (its
// argument is the control that changed, or nullptr), one writes the record into the
// controls. The manager decides when they run and which bound number edits they may touch:
// the edit the user is typing in, and an edit holding text that is not (yet) a valid number,
// are never overwritten, and an empty edit stands for an undefined (mixed) value.
//
// The contract the dialogs follow:
// - construction: AddEdit every number edit, then SetDataToControls() once;
// - the set handler writes an edit only when CanSetEdit; other controls always;
// - the get handler starts with ProtectInvalidEdits and reads an edit only when CanGetEdit
//   (an empty edit is the undefined value 0x80000000 where the dialog allows it);
// - every control's change event calls ControlChanged(sender);
// - a control that sets another edit's value calls AllowUpdate on it;
// - OK accepts only when ValidateAll succeeds (edits the user changed are checked);
// - replacing the record wholesale goes through ReplaceData().
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "framework/NumberEdits.h"

namespace qv {

class TDlgFormManager {
 public:
  std::function<void(TControl* sender)> OnGetDataFromControls;
  std::function<void()> OnSetDataToControls;
  // While set, ProtectInvalidEdits protects nothing.
  bool NoProtection = false;

  void AddEdit(TValidationEdit* edit);
  const std::vector<TValidationEdit*>& Edits() const { return edits_; }
  // False while the controls are being filled: their change events are ignored then.
  bool Active() const { return active_; }
  // The control whose change is being processed, nullptr otherwise.
  TControl* CurrentEdit() const { return current_; }

  bool CanSetEdit(const TControl* edit) const { return !IsProtected(edit); }
  // Not protected and not empty: its value may be read.
  bool CanGetEdit(TValidationEdit* edit) const;
  bool IsProtected(const TControl* edit) const;
  // The first step of every get handler: the protected list starts empty and, unless
  // NoProtection is set, takes every bound edit that is visible, enabled, not empty and not
  // valid (hidden or disabled edits are rewritten by the next set).
  void ProtectInvalidEdits();
  // The coming set rewrites the edit even when it was protected.
  void AllowUpdate(TControl* edit);

  // Runs the set handler with the manager inactive.
  void SetDataToControls();
  // The change event of every control: reads the controls into the record, then writes the
  // record into every other control while the sender keeps exactly what the user typed.
  void ControlChanged(TControl* sender);
  // The record was replaced wholesale (a paste, a pattern): every edit is written again.
  void ReplaceData();
  // True when every bound edit that is shown and enabled is empty or valid; otherwise the
  // first invalid one (in the order added) is reported (its tab page brought forward, the
  // focus on it, the range message) and false returned. A hidden or disabled edit the user
  // cannot mend never blocks OK, nor does a value the user did not touch (one read from a
  // document outside the box's range: the record keeps it as it came).
  bool ValidateAll();

 private:
  // Drops the sender's last entry (the one ControlChanged added).
  void Unprotect(const TControl* sender);

  std::vector<TValidationEdit*> edits_;
  std::vector<const TControl*> protected_;
  TControl* current_ = nullptr;
  bool active_ = true;
};

// Sets the edit's value even when it lies outside the edit's range (the range only judges
// what the user types), or empties the edit for the undefined value (0x80000000).
void ShowEditValue(TValidationEdit* edit, int32_t value);

// The undefined value of an edit that may be left empty, else its value.
int32_t EditValueOrUndefined(TValidationEdit* edit);

}  // namespace qv
