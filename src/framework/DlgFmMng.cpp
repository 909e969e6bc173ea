/*
 * Runs the two-way traffic between a dialog's controls and its record, and guards edits from being
 * overwritten while it does. A change event first has the controls read into the record, then has
 * the record written back with the sender protected. The active flag breaks the loop, since the
 * write-back raises change events of its own, and the protected list tells the dialog's handlers
 * which edits to leave alone.
 */
#include "framework/DlgFmMng.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace qv {

namespace {

// An edit counts as blank by its empty state or by having no text.
bool ShowsNothing(TValidationEdit* edit) { return edit->Empty() || edit->GetCaption().empty(); }

// Clears the active flag for a scope and puts back what it was, also on an exception.
class TInactive {
 public:
  // The old value is kept rather than assumed true, so nested scopes unwind correctly.
  explicit TInactive(bool& flag) : flag_(flag), was_(flag) { flag_ = false; }
  ~TInactive() { flag_ = was_; }
  TInactive(const TInactive&) = delete;
  TInactive& operator=(const TInactive&) = delete;

 private:
  bool& flag_;
  bool was_;
};

}  // namespace

void TDlgFormManager::AddEdit(TValidationEdit* edit) {
  if (edit && std::find(edits_.begin(), edits_.end(), edit) == edits_.end()) edits_.push_back(edit);
}

bool TDlgFormManager::IsProtected(const TControl* edit) const {
  return std::find(protected_.begin(), protected_.end(), edit) != protected_.end();
}

bool TDlgFormManager::CanGetEdit(TValidationEdit* edit) const { return !IsProtected(edit) && !ShowsNothing(edit); }

void TDlgFormManager::ProtectInvalidEdits() {
  protected_.clear();
  if (NoProtection) return;
  for (TValidationEdit* edit : edits_) {
    if (!edit->Visible() || !edit->Enabled() || ShowsNothing(edit)) continue;
    if (!edit->IsValid()) protected_.push_back(edit);
  }
}

void TDlgFormManager::AllowUpdate(TControl* edit) {
  protected_.erase(std::remove(protected_.begin(), protected_.end(), edit), protected_.end());
}

void TDlgFormManager::SetDataToControls() {
  TInactive inactive(active_);
  if (OnSetDataToControls) OnSetDataToControls();
}

void TDlgFormManager::ControlChanged(TControl* sender) {
  if (!active_) return;
  TControl* const outer = current_;
  current_ = sender;
  try {
    if (OnGetDataFromControls) OnGetDataFromControls(sender);
    // Added only after the get handler, whose ProtectInvalidEdits call clears the list and would
    // drop the entry.
    protected_.push_back(sender);
    SetDataToControls();
  } catch (...) {
    Unprotect(sender);
    current_ = outer;
    throw;
  }
  Unprotect(sender);
  current_ = outer;
}

void TDlgFormManager::Unprotect(const TControl* sender) {
  // Searching from the back removes one entry only: A, B, A becomes A, B, so a sender also listed
  // as invalid stays protected.
  const auto last = std::find(protected_.rbegin(), protected_.rend(), sender);
  if (last != protected_.rend()) protected_.erase(std::next(last).base());
}

void TDlgFormManager::ReplaceData() {
  NoProtection = true;
  // With NoProtection set this just empties the list.
  ProtectInvalidEdits();
  SetDataToControls();
  NoProtection = false;
}

bool TDlgFormManager::ValidateAll() {
  for (TValidationEdit* edit : edits_) {
    if (!edit->Visible() || !edit->Enabled() || ShowsNothing(edit) || !edit->UserEdited()) continue;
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
  // The check is off only while the value is set, then put back as it was.
  const bool check = edit->CheckRange;
  edit->CheckRange = false;
  if (edit->Empty()) edit->SetEmpty(false);
  edit->SetValue(value);
  edit->CheckRange = check;
}

int32_t EditValueOrUndefined(TValidationEdit* edit) {
  return ShowsNothing(edit) ? INT32_MIN : edit->Value();
}

}  // namespace qv
