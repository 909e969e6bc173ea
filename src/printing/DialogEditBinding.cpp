/*
 * Passes values between a form's record and its number edits through two callbacks the form sets.
 * A control change is read into the record and the controls are then refilled. A flag cleared
 * during the refill keeps the edits' change events from starting another round.
 */
#include "printing/DialogEditBinding.h"

#include <algorithm>
#include <climits>

namespace qv {

void TDialogEditBinding::AddEdit(TValidationEdit* edit) {
  // The order of adding is the order in which ValidateAll looks for the first invalid edit.
  if (edit && std::find(edits_.begin(), edits_.end(), edit) == edits_.end()) edits_.push_back(edit);
}

bool TDialogEditBinding::IsProtected(const TValidationEdit* edit) const {
  return std::find(protected_.begin(), protected_.end(), edit) != protected_.end();
}

bool TDialogEditBinding::CanGetEdit(TValidationEdit* edit) const {
  return !IsProtected(edit) && !edit->Empty() && !edit->GetCaption().empty();
}

void TDialogEditBinding::ProtectInvalidEdits() {
  for (TValidationEdit* edit : edits_) {
    // Adds protection only: an edit that has become valid again stays protected.
    if (edit->Empty() || edit->GetCaption().empty() || IsProtected(edit)) continue;
    if (!edit->IsValid()) protected_.push_back(edit);
  }
}

void TDialogEditBinding::AllowUpdate(TValidationEdit* edit) {
  protected_.erase(std::remove(protected_.begin(), protected_.end(), edit), protected_.end());
}

void TDialogEditBinding::SetDataToControls() {
  // The earlier value is restored, not simply true, so a refill nested in another one leaves the
  // binding inactive.
  const bool was = active_;
  active_ = false;
  try {
    if (OnSetDataToControls) OnSetDataToControls();
  } catch (...) {
    active_ = was;
    throw;
  }
  active_ = was;
}

void TDialogEditBinding::ControlChanged() {
  if (!active_) return;
  if (OnGetDataFromControls) OnGetDataFromControls();
  SetDataToControls();
}

bool TDialogEditBinding::ValidateAll() {
  for (TValidationEdit* edit : edits_) {
    if (!edit->Visible() || !edit->Enabled()) continue;
    if (edit->Empty() && edit->GetCaption().empty()) continue;
    if (!edit->IsValid()) {
      edit->ReportInvalid();
      return false;
    }
  }
  return true;
}

void ShowEditValue(TValidationEdit* edit, int32_t value) {
  if (value == INT32_MIN) {
    edit->SetEmpty(true);
    return;
  }
  // The range check is off only around SetValue, so an out-of-range value is kept as it is.
  const bool check = edit->CheckRange;
  edit->CheckRange = false;
  if (edit->Empty()) edit->SetEmpty(false);
  edit->SetValue(value);
  edit->CheckRange = check;
}

}  // namespace qv
