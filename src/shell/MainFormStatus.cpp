// The main window's side of the status bar: creating it, its visibility, the refresh of its
// panels, progress and message operations with their nesting, and the lower layers' progress
// calls that reach them.
#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/editing/EditServices.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/structure/FieldIndex.h"
#include "foundation/ColorReduce.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "shell/CommandShell.h"
#include "shell/FloatingToolbar.h"
#include "shell/MainForm.h"
#include "shell/StatusBar.h"
#include "shell/StringListPopup.h"
#include "shell/ToolbarDrops.h"

namespace qv {

namespace {

class TMainStatusProgress : public IStatusProgress {
 public:
  void SetProgress(int32_t position) override {
    if (TMainForm* form = GetMainForm()) form->SetProgress(position);
  }
};
TMainStatusProgress gMainStatusProgress;

// What the status bar's clicks open: the next misspelling, the bookmark list, the Writing
// Target dialog.
class TMainStatusBarHooks : public IStatusBarHooks {
 public:
  void ShowNextMisspelling(TDoc& doc) override {
    if (ISpellHooks* hooks = SpellHooks()) hooks->ShowNextMisspelling(doc);
  }
  // A menu of the document's bookmarks in the panel's sort order; a choice goes there.
  void ShowBookmarkList(TDoc& doc, TPoint screen) override {
    if (!GetMainForm() || doc.IsHeaderFooterEdited()) return;
    UpdateFieldIndex(doc);
    const TStringList& list = Options().Internal.BkmkSort == 0 ? doc.SortedBookmarkNames : doc.BookmarkNames;
    std::vector<std::string> names;
    for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.Strings(i));
    ShowStringListPopup(
        names,
        [names](int32_t index) {
          if (TDoc* active = CommandShell().ActiveDoc()) GoToBookmark(*active, names[size_t(index)], false, nullptr);
        },
        screen);
  }
  // The toolbars' language menu (the language history, then its fixed items), opened by the
  // bar; nothing while the history is empty.
  void ShowLanguageList(TControl& opener, TPoint screen) override {
    TToolbarDropMenus* menus = ToolbarDropMenus();
    if (!menus || !menus->Language || LangManager().History().empty()) return;
    menus->Language->PopupComponent = &opener;
    menus->Language->Popup(screen.X, screen.Y);
  }
  // A target already reached is taken away before the dialog asks for a new one.
  void ClearReachedTarget(TDoc& doc) override {
    if (doc.WritingTarget > 0 && WritingTargetProgress(doc) == INT32_MAX) doc.WritingTarget = 0;
  }
  void ShowWritingTargetDialog(TDoc& doc) override {
    (void)doc;
    std::unique_ptr<TTargetForm> dialog(TForm::Create<TTargetForm>(nullptr));
    dialog->ShowModal();
    CommandShell().InvalidateUI();
  }
};
TMainStatusBarHooks gMainStatusBarHooks;

}  // namespace

void TMainForm::CreateStatusPanels() {
  if (statusPanels_) return;
  statusPanels_ = new TStatusBar(this);
  statusPanels_->SetParent(this);
  statusPanels_->SetVisible(false);
  // No pop-up menu of its own: the bar chooses the menu by the panel clicked (the position
  // panels offer the bookmarks), and a menu property would answer every right click first.
  GetResourcePopupMenu(popups_[2], "STATBAR");
  if (!StatusProgress()) SetStatusProgress(&gMainStatusProgress);
  // Hooks installed before (a test's) stay.
  if (IStatusBarHooks* previous = SetStatusBarHooks(&gMainStatusBarHooks)) SetStatusBarHooks(previous);
}

void TMainForm::ForgetStatusPanels() {
  if (StatusProgress() == &gMainStatusProgress) SetStatusProgress(nullptr);
  if (IStatusBarHooks* previous = SetStatusBarHooks(nullptr); previous != &gMainStatusBarHooks)
    SetStatusBarHooks(previous);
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
