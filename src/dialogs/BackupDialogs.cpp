/*
 * Lists, thins out, deletes and relocates backup files, and runs the dialogs that ask for it.
 * ListBackupFiles is the common source: the counting, grouping and deleting routines work from its
 * sorted list, and each file goes through DeleteBackupFile, followed by a sweep of emptied
 * sub-folders. TBackupFilesForm sends choices to its model, which asks the user where files would
 * be lost, and then redraws its controls from the model, so a refused change springs back. Files
 * and folders change at once, while the other settings reach the caller's record only when the
 * dialog ends with mrOk.
 */
#include "dialogs/BackupDialogs.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <system_error>

#include "dialogs/OptionsCompanions.h"
#include "formats/rtf/SaveCommands.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "framework/NumberEdits.h"
#include "framework/RangeControls.h"
#include "framework/StandardControls.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

// Regular files below the folder, links neither taken nor entered.
void CollectBackupFiles(const fs::path& folder, std::vector<std::string>& out, int32_t depth) {
  // Bounds the recursion: the start folder is depth 0, so folders nested more than 64 levels down
  // are left out.
  if (depth > 64) return;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const fs::file_status status = it->symlink_status(ec);
    // An entry whose status can't be read is passed over and the walk goes on; the next increment
    // resets the error code.
    if (ec) continue;
    if (fs::is_directory(status))
      CollectBackupFiles(it->path(), out, depth + 1);
    else if (fs::is_regular_file(status) && HasBackupTimeStamp(it->path().string()))
      out.push_back(it->path().string());
  }
}

// Removes the empty folders below this one, deepest first, and returns whether this folder is now
// empty itself. The folder passed in is not removed here; the caller one level up does that, so
// the top folder stays. Any error or too great a depth returns false, which keeps the folder.
bool RemoveEmptyBelow(const fs::path& folder, int32_t depth) {
  if (depth > 64) return false;
  std::error_code ec;
  bool empty = true;
  // Sub-folders are gathered first and removed after the loop, so that the directory isn't changed
  // while it is being iterated.
  std::vector<fs::path> subfolders;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return false;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return false;
    // The status is that of the entry itself, so a link to a folder counts as content and keeps
    // its parent, as does an entry whose status can't be read.
    if (fs::is_directory(it->symlink_status(ec)))
      subfolders.push_back(it->path());
    else
      empty = false;
  }
  for (const fs::path& sub : subfolders) {
    // A folder that denies access iterates as if it had no entries, yet fs::remove refuses a
    // directory that isn't empty, so its content survives and the parent is then reported as not
    // empty.
    if (RemoveEmptyBelow(sub, depth + 1) && fs::remove(sub, ec)) continue;
    empty = false;
  }
  return empty;
}

// Deletes one file if it still qualifies. A failure is not reported, so a loop over many files
// carries on with the rest.
void DeleteBackupFile(const std::string& path) {
  // The name was checked when listed; the entry is checked again just before it goes.
  std::error_code ec;
  if (fs::is_regular_file(fs::symlink_status(path, ec)) && HasBackupTimeStamp(path)) fs::remove(path, ec);
}

}  // namespace

// Returns the full paths of the time-stamped files in the whole tree, in ascending order, which
// RemoveExcessBackups relies on. An empty name or something other than a folder gives an empty
// list. The start folder may itself be a link, since its status is followed; links below it are
// not.
std::vector<std::string> ListBackupFiles(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  if (folder.empty() || !fs::is_directory(fs::status(folder, ec))) return files;
  CollectBackupFiles(folder, files, 0);
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> BackupDocumentNames(const std::string& folder) {
  std::vector<std::string> names;
  for (const std::string& file : ListBackupFiles(folder)) names.push_back(GetBackupSourceName(file));
  // The list was sorted by path, which need not bring equal document names together, and
  // std::unique only drops neighbouring duplicates.
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  return names;
}

void RemoveEmptyBackupSubfolders(const std::string& folder) {
  std::error_code ec;
  if (!folder.empty() && fs::is_directory(fs::status(folder, ec))) RemoveEmptyBelow(folder, 0);
}

// Files without a backup time stamp are kept, and so are the sub-folders that hold them.
void DeleteAllBackups(const std::string& folder) {
  for (const std::string& file : ListBackupFiles(folder)) DeleteBackupFile(file);
  RemoveEmptyBackupSubfolders(folder);
}

// Deletes the backups of the given documents, names being compared as GetBackupSourceName returns
// them. The folder is listed once, before the first deletion. Progress counts names, not files:
// with 3 names it gets 1, 2 and 3, even for a name without a match.
void DeleteBackupsOf(const std::string& folder, const std::vector<std::string>& names,
                     const std::function<void(int32_t)>& progress) {
  const std::vector<std::string> files = ListBackupFiles(folder);
  for (size_t i = 0; i < names.size(); ++i) {
    for (const std::string& file : files)
      if (GetBackupSourceName(file) == names[i]) DeleteBackupFile(file);
    if (progress) progress(static_cast<int32_t>(i + 1));
  }
  RemoveEmptyBackupSubfolders(folder);
}

void RemoveExcessBackups(const std::string& folder, int32_t keep) {
  std::map<std::string, std::vector<std::string>> groups;
  for (const std::string& file : ListBackupFiles(folder)) groups[GetBackupSourceName(file)].push_back(file);
  // At least one backup of each document stays, even when keep is zero or negative.
  const size_t kept = static_cast<size_t>(std::max(keep, 1));
  // Each group inherits the ascending path order, and deletion starts at the front, so the last
  // paths in that order survive. With 5 files and 3 to keep, indexes 0 and 1 go. Adding kept to i,
  // rather than subtracting it from the size, avoids unsigned wrap-around in a group smaller than
  // kept.
  for (const auto& [name, files] : groups)
    for (size_t i = 0; i + kept < files.size(); ++i) DeleteBackupFile(files[i]);
  RemoveEmptyBackupSubfolders(folder);
}

// A fifth of the drive's capacity in whole megabytes: a drive of 1,000,000 MB gives 200,000. The
// result is at least 1, so that it can serve as the upper end of a range starting at 1.
int32_t BackupDiskSpaceMaximum(const std::string& folder) {
  std::error_code ec;
  fs::space_info space = fs::space(DrivePartOf(folder), ec);
  // When the folder's drive can't be measured, the drive of the program folder stands in for it.
  if (ec || space.capacity == 0) space = fs::space(ProgramDirectory(), ec);
  if (ec) return 1;
  const double megabytes = static_cast<double>(space.capacity) / 1048576.0 * 0.2;
  // The clamp comes before the cast, because converting a double beyond the int32_t range is
  // undefined.
  return static_cast<int32_t>(std::clamp<double>(std::round(megabytes), 1.0, 2147483647.0));
}

// An empty path and any path ending in a separator count as a root, so an ordinary folder has to
// be passed without its trailing separator. A path that isn't an existing folder is not a root.
bool IsDriveRootChoice(const std::string& path) {
  if (path.empty()) return true;
  const char last = path.back();
  if (last == '/' || last == '\\') return true;
  std::error_code ec;
  if (!fs::is_directory(fs::status(path, ec))) return false;
  // A mount point is its own drive.
  return DrivePartOf(path) == path;
}

// ---- Backup Files ----

const char* const kBackupIntervalNames[17] = {"1 minute",   "2 minutes",  "5 minutes", "10 minutes", "15 minutes",
                                              "20 minutes", "30 minutes", "45 minutes", "1 hour",    "2 hours",
                                              "3 hours",    "4 hours",    "5 hours",    "6 hours",   "9 hours",
                                              "12 hours",   "24 hours"};
// The record stores the index into this list, not the number, and the same index selects from
// kBackupKeepCounts, so the two must keep the same order. It must also stay ascending, because
// ChangeMaxFiles takes a lower index as a lower limit.
const char* const kBackupCountNames[10] = {"1", "2", "3", "4", "6", "10", "20", "30", "50", "Max"};

namespace {
bool AskBackupQuestion(const char* text) {
  return ShowMessageBox(text, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) == mrYes;
}
}  // namespace

bool TBackupFilesModel::FolderEmpty() const { return FolderIsEmpty(folder_); }

// Sets the limit by list index and returns false, with the record unchanged, if the user says no.
// Raising the limit, or an empty folder, needs no question. Going from index 5 ("10") to 3 ("4")
// asks first and then trims each document's backups.
bool TBackupFilesModel::ChangeMaxFiles(int32_t index) {
  index = std::clamp(index, 0, 9);
  const int32_t old = Record.Backup_MaxFiles;
  if (index == old) return true;
  if (index > old || FolderEmpty()) {
    Record.Backup_MaxFiles = index;
    return true;
  }
  // The lowest limit combined with separate sub-folders clears out all backups instead of trimming
  // them.
  if (index == 0 && Record.Backup_SepFolders) {
    if (!AskBackupQuestion(kToggleRemovesAllQuestion)) return false;
    Record.Backup_MaxFiles = index;
    DeleteAllBackups(folder_);
    return true;
  }
  if (!AskBackupQuestion(kRemoveExcessQuestion)) return false;
  Record.Backup_MaxFiles = index;
  RemoveExcessBackups(folder_, kBackupKeepCounts[index]);
  return true;
}

// Switching between shared and separate folders discards the existing backups, so a folder with
// content needs a yes. On no, neither files nor record change.
bool TBackupFilesModel::SetSeparateFolders(bool on) {
  if (on == Record.Backup_SepFolders) return true;
  if (!FolderEmpty()) {
    if (!AskBackupQuestion(kToggleRemovesAllQuestion)) return false;
    DeleteAllBackups(folder_);
  }
  Record.Backup_SepFolders = on;
  return true;
}

// Action 1 copies the old folder's files, 2 moves them, and any other value leaves them where they
// are. The stored folder ends in a separator and changes only after the files have been dealt
// with.
void TBackupFilesModel::ChangeFolder(const std::string& chosen, int32_t action, bool overwrite) {
  std::string target = chosen;
  AddTrailingBackslash(target);
  const std::string old = folder_;
  if ((action == 1 || action == 2) && !old.empty() && FolderExists(old)) {
    ForceFolders(target);
    CopyFolderTree(old, target, overwrite, action == 2);
    // Makes sure the old folder still exists after its content has been moved away.
    if (action == 2) ForceFolders(old);
  }
  folder_ = target;
}

TBackupFilesForm::TBackupFilesForm(TComponent* owner, const TLoadSaveOptions& record, std::string& folderSetting)
    : TStdDlgForm(owner), Model(record, folderSetting) {
  SetCaption("Backup Files");
  SetHelpContext(kBackupHelpContext);
  SetClientSize(460, 330);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  BackupChkBx = PlaceControl<TCheckBox>(this, this, 8, 10, 120, 17, "&Back up every");
  IntervalCmbBx = PlaceControl<TComboBox>(this, this, 132, 8, 120, 21);
  IntervalCmbBx->SetStyle(csDropDownList);
  for (const char* name : kBackupIntervalNames) IntervalCmbBx->Items()->Add(name);
  FolderEdt = PlaceControl<TEdit>(this, this, 8, 58, 352, 21);
  PlaceLabel(this, this, 8, 40, "Backup &Folder:", FolderEdt);
  FolderEdt->SetReadOnly(true);
  FolderEdt->SetColor(clBtnFace);
  BrowseBtn = PlaceControl<TButton>(this, this, 368, 57, 84, 23, "Br&owse...");
  CountCmbBx = PlaceControl<TComboBox>(this, this, 300, 90, 70, 21);
  PlaceLabel(this, this, 8, 93, "Maximum &number of backup files for a document:", CountCmbBx);
  CountCmbBx->SetStyle(csDropDownList);
  for (const char* name : kBackupCountNames) CountCmbBx->Items()->Add(name);
  SepFoldersChkBx = PlaceControl<TCheckBox>(this, this, 8, 122, 400, 17, "Each document has a &separate backup sub-folder");
  PlaceLabel(this, this, 8, 152, "Maximum amount of disk space to use for backup files:");
  SpaceTrkBr = PlaceControl<TTrackBar>(this, this, 8, 172, 320, 30);
  SpaceEdt = PlaceControl<TUpDownEdit>(this, this, 340, 176, 112, 21);
  SpaceEdt->SetNrOfDigitsAfterSeparator(0);
  SpaceEdt->SetTailString(" MB");
  // The stored amount may exceed what this drive allows, so both controls get it clamped to
  // 1..maximum. For a maximum of 200,000 the steps are 20,000 for a line and 66,666 for a page;
  // the lower bound of 1 matters on tiny drives, where the divisions give 0.
  const int32_t maximum = BackupDiskSpaceMaximum(Model.Folder());
  SpaceEdt->Min = 1;
  SpaceEdt->Max = maximum;
  SpaceEdt->Increment = 1;
  SpaceTrkBr->SetParams(std::clamp(Model.Record.Backup_MaxAmount, 1, maximum), 1, maximum);
  SpaceTrkBr->SetLineSize(std::max(maximum / 10, 1));
  SpaceTrkBr->SetFrequency(std::max(maximum / 20, 1));
  SpaceTrkBr->SetPageSize(std::max(maximum / 3, 1));
  SpaceEdt->SetValue(std::clamp(Model.Record.Backup_MaxAmount, 1, maximum));
  SizeLbl = PlaceLabel(this, this, 8, 212, "");
  ViewBtn = PlaceControl<TButton>(this, this, 8, 236, 130, 23, "&View Backups...");
  DeleteBtn = PlaceControl<TButton>(this, this, 146, 236, 150, 23, "&Delete Backup Files...");

  BackupChkBx->OnClick = [this](TControl*) {
    if (refreshing_) return;
    Model.Record.CreateBackup = BackupChkBx->Checked();
    RefreshControls();
  };
  IntervalCmbBx->OnChange = [this](TControl*) {
    if (!refreshing_ && IntervalCmbBx->GetItemIndex() >= 0) Model.Record.Backup_MinDiff = IntervalCmbBx->GetItemIndex();
  };
  CountCmbBx->OnChange = [this](TControl*) { CountChosen(); };
  SepFoldersChkBx->OnClick = [this](TControl*) { SepFoldersClicked(); };
  SpaceTrkBr->OnChange = [this](TControl*) {
    if (refreshing_) return;
    Model.Record.Backup_MaxAmount = SpaceTrkBr->Position();
    // The track bar and the edit write to each other; the flag stops the second control's handler
    // from answering back.
    refreshing_ = true;
    SpaceEdt->SetValue(SpaceTrkBr->Position());
    refreshing_ = false;
  };
  SpaceEdt->OnValueChanged = [this](TControl*) {
    if (refreshing_) return;
    Model.Record.Backup_MaxAmount = SpaceEdt->Value();
    refreshing_ = true;
    SpaceTrkBr->SetPosition(SpaceEdt->Value());
    refreshing_ = false;
  };
  BrowseBtn->OnClick = [this](TControl*) { Browse(); };
  ViewBtn->OnClick = [](TControl*) {
    if (OptionsCompanionHooks().RunCommand) OptionsCompanionHooks().RunCommand(122);
  };
  DeleteBtn->OnClick = [this](TControl*) { DeleteBackupsClick(); };
  // The files may have changed while another window was in front, so the size is read again on
  // every activation.
  OnActivate = [this](TControl*) { RefreshSize(); };
  RefreshControls();
  RefreshSize();
}

// Fills the controls from the model. The flag is set meanwhile, so that change events raised by
// the filling aren't taken for user input.
void TBackupFilesForm::RefreshControls() {
  refreshing_ = true;
  const TLoadSaveOptions& r = Model.Record;
  BackupChkBx->SetChecked(r.CreateBackup);
  IntervalCmbBx->SetItemIndex(std::clamp(r.Backup_MinDiff, 0, 16));
  IntervalCmbBx->SetEnabled(r.CreateBackup);
  CountCmbBx->SetItemIndex(std::clamp(r.Backup_MaxFiles, 0, 9));
  SepFoldersChkBx->SetEnabled(Model.SeparateFoldersEnabled());
  // While separate folders are unavailable the box shows unchecked, but the record keeps its own
  // value.
  SepFoldersChkBx->SetChecked(Model.SeparateFoldersEnabled() && r.Backup_SepFolders);
  FolderEdt->SetCaption(Model.Folder());
  FolderEdt->SetHint(Model.Folder());
  // Once the folder has changed there is nothing left to cancel, so the button closes the dialog
  // with mrOk and the other settings are taken over as well.
  if (TDlgButton* cancel = DlgButtons()->Button(dbCancel); cancel && FolderChanged) {
    cancel->SetCaption("Close");
    cancel->SetModalResult(mrOk);
  }
  refreshing_ = false;
}

void TBackupFilesForm::RefreshSize() {
  SizeLbl->SetCaption(FormatText("Disk space currently used by the backups: %s", {FolderSizeTextOf(Model.Folder())}));
  DeleteBtn->SetEnabled(!Model.FolderEmpty());
}

void TBackupFilesForm::Browse() {
  // The browse dialog starts without trailing separators, though a lone "/" is left intact.
  std::string chosen = Model.Folder();
  while (!chosen.empty() && (chosen.back() == '/' || chosen.back() == '\\') && chosen.size() > 1) chosen.pop_back();
  // A drive root is refused with a warning and the browser opens again at that choice; cancelling
  // it or picking the current folder ends without a change.
  for (;;) {
    if (!BrowseForFolder("Choose a folder for your backups:", chosen)) return;
    std::string current = Model.Folder();
    AddTrailingBackslash(current);
    std::string candidate = chosen;
    // The current folder carries a trailing separator and the choice may not: "/data/bak" has to
    // match "/data/bak/".
    if (candidate == current || candidate + "/" == current) return;
    if (!IsDriveRootChoice(chosen)) break;
    ShowWarning(kDriveRootRefused);
  }
  int32_t action = 0;
  bool overwrite = false;
  if (!Model.FolderEmpty() && !AskSystemFolderChange(action, overwrite)) return;
  Model.ChangeFolder(chosen, action, overwrite);
  // Has to be set before RefreshControls, which reads it to turn Cancel into Close.
  FolderChanged = true;
  RefreshControls();
  RefreshSize();
}

void TBackupFilesForm::CountChosen() {
  if (refreshing_) return;
  // The result isn't needed: after a refusal, RefreshControls puts the combo box back to the
  // model's value.
  Model.ChangeMaxFiles(CountCmbBx->GetItemIndex());
  RefreshControls();
  RefreshSize();
}

void TBackupFilesForm::SepFoldersClicked() {
  if (refreshing_) return;
  Model.SetSeparateFolders(SepFoldersChkBx->Checked());
  RefreshControls();
  RefreshSize();
}

void TBackupFilesForm::DeleteBackupsClick() {
  ExecuteDeleteBackupFilesDialog(Model.Folder());
  RefreshSize();
}

void TBackupFilesForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (button && button->Kind() == dbOK && !SpaceEdt->IsValid()) {
    SpaceEdt->ReportInvalid();
    // Clears the modal result so that the dialog stays open on an invalid amount; the inherited
    // handler is skipped for the same reason.
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// Copies the settings into the caller's record on mrOk only. The folder isn't among them, as the
// form received that setting by reference.
bool ExecuteBackupFilesDialog(TLoadSaveOptions& record) {
  TBackupFilesForm form(nullptr, record, OptionsHolder().Data().BackupFolder);
  if (form.ShowModal() != mrOk) return false;
  record.CreateBackup = form.Model.Record.CreateBackup;
  record.Backup_MinDiff = form.Model.Record.Backup_MinDiff;
  record.Backup_MaxFiles = form.Model.Record.Backup_MaxFiles;
  record.Backup_SepFolders = form.Model.Record.Backup_SepFolders;
  // Taken from the edit, because the model's amount stays unclamped until one of the two controls
  // is moved.
  record.Backup_MaxAmount = form.SpaceEdt->Value();
  return true;
}

bool ExecuteBackupOptionsDialog() { return ExecuteBackupFilesDialog(Options().LoadSave); }

// ---- Delete Backup Files ----

TDelBackupFilesForm::TDelBackupFilesForm(TComponent* owner, const std::string& folder)
    : TFormEx(owner), folder_(folder) {
  SetCaption("Delete Backup Files");
  SetBorderStyle(bsDialog);
  SetClientSize(380, 300);
  SetPosition(poScreenCenter);
  DocLstBx = PlaceControl<TCheckListBox>(this, this, 8, 26, 364, 230);
  PlaceLabel(this, this, 8, 8, "&Choose documents whose Backup Files you want to delete:", DocLstBx);
  SelectAllBtn = PlaceControl<TButton>(this, this, 8, 268, 90, 23, "Select &All");
  // Unlike Cancel, this button gets no modal result: DeleteClick sets it once the files have been
  // handled, so a click with nothing chosen leaves the dialog open.
  DeleteBtn = PlaceControl<TButton>(this, this, 202, 268, 82, 23, "Delete");
  DeleteBtn->SetDefault(true);
  CancelBtn = PlaceControl<TButton>(this, this, 290, 268, 82, 23, "Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);
  for (const std::string& name : BackupDocumentNames(folder_)) DocLstBx->Items()->Add(name);
  SelectAllBtn->OnClick = [this](TControl*) { SelectAll(); };
  DeleteBtn->OnClick = [this](TControl*) { DeleteClick(); };
  SetActiveControl(DocLstBx);
}

void TDelBackupFilesForm::SelectAll() {
  for (int32_t i = 0; i < DocLstBx->Items()->GetCount(); ++i) DocLstBx->SetState(i, cbChecked);
}

void TDelBackupFilesForm::DeleteClick() {
  const int32_t count = DocLstBx->Items()->GetCount();
  std::vector<std::string> chosen;
  for (int32_t i = 0; i < count; ++i)
    if (DocLstBx->Checked(i)) chosen.push_back(DocLstBx->Items()->Get(i));
  if (chosen.empty()) {
    ShowInformation(kNoDocumentsChosen);
    return;
  }
  // With every document ticked, the folder is cleared in one go, without progress and without
  // comparing names; this includes backups added since the list was filled.
  if (static_cast<int32_t>(chosen.size()) == count) {
    DeleteAllBackups(folder_);
  } else {
    // Each progress hook is optional and tested before its call; the deletion runs the same
    // without them.
    const TOptionsCompanionHooks& hooks = OptionsCompanionHooks();
    if (hooks.BeginProgress) hooks.BeginProgress(static_cast<int32_t>(chosen.size()), "Deleting Backup Files...");
    DeleteBackupsOf(folder_, chosen, [&hooks](int32_t done) {
      if (hooks.SetProgress) hooks.SetProgress(done);
    });
    if (hooks.EndProgress) hooks.EndProgress();
  }
  SetModalResult(mrOk);
}

bool ExecuteDeleteBackupFilesDialog(const std::string& folder) {
  TDelBackupFilesForm form(nullptr, folder);
  return form.ShowModal() == mrOk;
}

// ---- System folders ----

TSystemFolderForm::TSystemFolderForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Quorvane System Folders");
  SetClientSize(420, 250);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  auto* text = new TLabel(this);
  text->SetAutoSize(false);
  text->SetCaption(
      "You are changing the location of one of the system folders of Quorvane.\r\rFiles present in the current "
      "Quorvane system folder can be either ignored, copied, or moved to the new folder. Please specify which "
      "action should be taken:");
  text->SetBounds(8, 8, 404, 84);
  text->SetParent(this);
  IgnoreRdBtn = PlaceControl<TRadioButton>(this, this, 16, 100, 380, 17, "&Ignore files from the current folder");
  CopyRdBtn = PlaceControl<TRadioButton>(this, this, 16, 124, 380, 17, "&Copy files to the new folder");
  MoveRdBtn = PlaceControl<TRadioButton>(this, this, 16, 148, 380, 17, "&Move files to the new folder");
  for (TRadioButton* radio : {IgnoreRdBtn, CopyRdBtn, MoveRdBtn}) {
    radio->Font().ApplyStyleBits(fsBold);
    radio->OnClick = [this](TControl*) { RefreshOverwrite(); };
  }
  OverwriteChkBx = PlaceControl<TCheckBox>(this, this, 16, 180, 380, 17, "Over&write files in the new folder (if any)");
  IgnoreRdBtn->SetChecked(true);
  RefreshOverwrite();
}

// The codes are the ones TBackupFilesModel::ChangeFolder expects; 0 also covers the case of no
// button being checked.
int32_t TSystemFolderForm::Action() const {
  if (MoveRdBtn->Checked()) return 2;
  if (CopyRdBtn->Checked()) return 1;
  return 0;
}

void TSystemFolderForm::RefreshOverwrite() { OverwriteChkBx->SetEnabled(Action() != 0); }

// Both outputs are written only on OK, so after a cancel they hold what the caller put in. The
// overwrite box may be ticked while disabled, which has no effect because action 0 copies nothing.
bool AskSystemFolderChange(int32_t& action, bool& overwrite) {
  TSystemFolderForm form(nullptr);
  if (form.ShowModal() != mrOk) return false;
  action = form.Action();
  overwrite = form.OverwriteChkBx->Checked();
  return true;
}

}  // namespace qv
