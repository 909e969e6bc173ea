// The bound number edits of the section dialogs (page settings, columns, notes): the form
// keeps its working record, and this binding decides which edits the record may write and
// which edits may be read back.
//
// Filling the controls runs with the binding inactive, so that the edits' change events do
// not feed back into the record. An edit whose text is invalid is protected: refills leave
// its text alone (the user is still typing) and reading skips it, until the form releases it
// (AllowUpdate) or drops every protection. ValidateAll reports the first invalid edit that
// the user can reach.
#pragma once

#include <functional>
#include <vector>

#include "framework/NumberEdits.h"

namespace qv {

class TDialogEditBinding {
 public:
  std::function<void()> OnSetDataToControls;
  std::function<void()> OnGetDataFromControls;

  void AddEdit(TValidationEdit* edit);
  const std::vector<TValidationEdit*>& Edits() const { return edits_; }
  // False while the controls are being filled.
  bool Active() const { return active_; }

  bool CanSetEdit(const TValidationEdit* edit) const { return !IsProtected(edit); }
  // Not protected and not empty.
  bool CanGetEdit(TValidationEdit* edit) const;
  bool IsProtected(const TValidationEdit* edit) const;
  // Every bound edit with a non-empty invalid text becomes protected.
  void ProtectInvalidEdits();
  void AllowUpdate(TValidationEdit* edit);
  void ClearProtected() { protected_.clear(); }

  // Fills the controls from the record (inactive meanwhile).
  void SetDataToControls();
  // While active: reads the controls into the record, then fills them again.
  void ControlChanged();
  // Every bound edit that is shown, enabled and not empty holds a valid number; the first
  // that does not is reported (its own message, focus on it) and false returned.
  bool ValidateAll();

 private:
  std::vector<TValidationEdit*> edits_;
  std::vector<const TValidationEdit*> protected_;
  bool active_ = true;
};

// Sets the edit's value even when it lies outside the edit's range (the range only judges
// what the user types), or empties the edit for a mixed value (INT32_MIN).
void ShowEditValue(TValidationEdit* edit, int32_t value);

}  // namespace qv
