// The main window's side of the status bar: creating it, its visibility, the refresh of its
// panels, progress and message operations with their nesting, and the lower layers' progress
// calls that reach them.
#include "document/model/Document.h"
#include "foundation/ColorReduce.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "shell/CommandShell.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"

namespace qv {

namespace {

class TMainStatusProgress : public IStatusProgress {
 public:
  void SetProgress(int32_t position) override {
    if (TMainForm* form = GetMainForm()) form->SetProgress(position);
  }
};
TMainStatusProgress gMainStatusProgress;

}  // namespace

void TMainForm::CreateStatusPanels() {
  if (statusPanels_) return;
  statusPanels_ = new TStatusBar(this);
  statusPanels_->SetParent(this);
  statusPanels_->SetVisible(false);
  statusPanels_->SetPopupMenu(GetResourcePopupMenu(popups_[2], "STATBAR"));
  if (!StatusProgress()) SetStatusProgress(&gMainStatusProgress);
}

void TMainForm::ForgetStatusPanels() {
  if (StatusProgress() == &gMainStatusProgress) SetStatusProgress(nullptr);
  statusPanels_ = nullptr;  // freed with the form's components
}

bool TMainForm::StatusBarWanted() const {
  const TViewFlags view = CommandShell().ViewFlags();
  bool wanted = view.StatusBar;
  if (fullScreen_) wanted = wanted && (Options().View.FS_GUI & 0x40) != 0;
  return wanted && !MainWindowParts().CustomizingToolbars();
}

void TMainForm::UpdateStatusBarContent() {
  if (!statusPanels_) return;
  statusPanels_->UpdateContent();
  statusPanels_->SetVisible(StatusBarWanted());
}

// ---- Progress ---------------------------------------------------------------------------------

void TMainForm::BeginProgress(int32_t maximum, const std::string& text) {
  if (!statusPanels_ || !statusPanels_->Visible()) return;
  statusPanels_->SetProgressRange(maximum);
  statusPanels_->SetProgress(0);
  statusPanels_->SetMessage(1, text);
  if (statusPanels_->HandleAllocated()) statusPanels_->Update();
  progressShown_ = true;
}

void TMainForm::StepProgress() {
  if (!statusPanels_ || !statusPanels_->Visible()) return;
  statusPanels_->SetProgress(statusPanels_->ProgressPosition() + 1);
}

void TMainForm::SetProgress(int32_t position) {
  if (!statusPanels_ || !statusPanels_->Visible()) return;
  statusPanels_->SetProgress(position);
}

void TMainForm::EndProgress(bool complete) {
  if (!statusPanels_ || !statusPanels_->Visible()) return;
  if (complete) statusPanels_->SetProgress(statusPanels_->ProgressMaximum());
  statusPanels_->SetMessage(0, {});
  statusPanels_->Invalidate();
  progressShown_ = false;
}

void TMainForm::SaveProgress() {
  progressSaved_ = progressShown_;
  if (!progressShown_ || !statusPanels_) return;
  savedProgressPos_ = statusPanels_->ProgressPosition();
  savedProgressMax_ = statusPanels_->ProgressMaximum();
  savedProgressText_ = statusPanels_->MessageText();
}

void TMainForm::RestoreProgress() {
  if (!progressSaved_ || !statusPanels_) return;
  progressSaved_ = false;
  statusPanels_->SetProgressRange(savedProgressMax_);
  statusPanels_->SetProgress(savedProgressPos_);
  statusPanels_->SetMessage(1, savedProgressText_);
  progressShown_ = true;
  if (statusPanels_->HandleAllocated()) statusPanels_->Update();
}

void TMainForm::ShowStatusMessage(const std::string& text) {
  if (statusPanels_ && statusPanels_->Visible()) statusPanels_->SetMessage(2, text);
}

void TMainForm::ClearStatusMessage() {
  if (statusPanels_ && statusPanels_->Visible()) statusPanels_->SetMessage(0, {});
}

void TMainForm::PushStatusMessage() {
  if (statusNesting_++ == 0 && statusPanels_) {
    savedMessageMode_ = statusPanels_->MessageMode();
    savedMessageText_ = statusPanels_->MessageText();
  }
}

void TMainForm::PopStatusMessage() {
  if (statusNesting_ <= 0) return;
  if (--statusNesting_ == 0 && statusPanels_) statusPanels_->SetMessage(savedMessageMode_, savedMessageText_);
}

}  // namespace qv
