// The backup dialogs: Backup Files (command 123 and the options editor's button), Delete Backup
// Files and the system-folder question asked when the backup folder moves.
//
// The backup folder is one the user chose and may hold anything (it may be the documents
// folder itself), so nothing here ever deletes a file that is not a backup: a deletion takes
// only regular files whose names carry a backup time stamp (HasBackupTimeStamp, formats'
// save code), then the sub-folders left empty; the folder itself stays, and a symbolic link is
// never followed (a link is no backup and a linked folder is not entered).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/LoadSaveOptions.h"
#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TCheckBox;
class TCheckListBox;
class TComboBox;
class TEdit;
class TLabel;
class TRadioButton;
class TTrackBar;
class TUpDownEdit;

// ---- The backup folder's files ----

// The backups under the folder and its sub-folders, sorted by path.
std::vector<std::string> ListBackupFiles(const std::string& folder);
// The document names the backups belong to (GetBackupSourceName), sorted, without repeats.
std::vector<std::string> BackupDocumentNames(const std::string& folder);
// Every backup, then the empty sub-folders.
void DeleteAllBackups(const std::string& folder);
// The backups of the named documents, then the empty sub-folders; progress(i) after name i.
void DeleteBackupsOf(const std::string& folder, const std::vector<std::string>& names,
                     const std::function<void(int32_t)>& progress = {});
// All but the last keep backups (by path) of each document, then the empty sub-folders.
void RemoveExcessBackups(const std::string& folder, int32_t keep);
// Removes the folder's sub-folders that are (or become) empty, deepest first; the folder stays.
void RemoveEmptyBackupSubfolders(const std::string& folder);
// 20 percent of the size of the drive holding the folder, in megabytes, at least 1 (the
// program folder's drive when the folder's cannot be measured).
int32_t BackupDiskSpaceMaximum(const std::string& folder);
// A chosen folder that is a drive root: it ends with a separator, or it is a mount point.
bool IsDriveRootChoice(const std::string& path);

// ---- Backup Files ----

inline constexpr int32_t kBackupHelpContext = 31000;
inline constexpr const char* kRemoveExcessQuestion =
    "Quorvane is about to remove excess backup files.\rWould you like to proceed?";
inline constexpr const char* kToggleRemovesAllQuestion =
    "Toggling this option will remove all current backup files.\rWould you like to proceed?";
inline constexpr const char* kDriveRootRefused = "Backups cannot be saved to a drive root. Please select another folder.";
extern const char* const kBackupIntervalNames[17];
extern const char* const kBackupCountNames[10];

// The dialog's rules on a copy of the backup fields and on the live backup folder setting.
class TBackupFilesModel {
 public:
  TBackupFilesModel(const TLoadSaveOptions& record, std::string& folderSetting)
      : Record(record), folder_(folderSetting) {}
  TLoadSaveOptions Record;

  const std::string& Folder() const { return folder_; }
  bool FolderEmpty() const;
  // The separate sub-folders box is enabled (and shown checked) only above the first count.
  bool SeparateFoldersEnabled() const { return Record.Backup_MaxFiles > 0; }
  // Step 4: true when the new count was taken (asking first where it removes backups).
  bool ChangeMaxFiles(int32_t index);
  // Step 5: true when the new state was taken.
  bool SetSeparateFolders(bool on);
  // The chosen folder becomes the backup folder; with action 1 (copy) or 2 (move) the current
  // folder's tree goes there first (a move leaves the old folder empty).
  void ChangeFolder(const std::string& chosen, int32_t action, bool overwrite);

 private:
  std::string& folder_;
};

class TBackupFilesForm : public TStdDlgForm {
 public:
  TBackupFilesForm(TComponent* owner, const TLoadSaveOptions& record, std::string& folderSetting);
  TCheckBox* BackupChkBx = nullptr;
  TComboBox* IntervalCmbBx = nullptr;
  TEdit* FolderEdt = nullptr;
  TButton* BrowseBtn = nullptr;
  TCheckBox* SepFoldersChkBx = nullptr;
  TComboBox* CountCmbBx = nullptr;
  TTrackBar* SpaceTrkBr = nullptr;
  TUpDownEdit* SpaceEdt = nullptr;
  TLabel* SizeLbl = nullptr;
  TButton* ViewBtn = nullptr;
  TButton* DeleteBtn = nullptr;
  TBackupFilesModel Model;
  // Set once the folder changed: the Cancel button reads "Close" and ends with OK.
  bool FolderChanged = false;

  void RefreshControls();
  void RefreshSize();
  // Step 6 with the folder browser (BrowseForFolder).
  void Browse();
  void CountChosen();
  void SepFoldersClicked();
  void DeleteBackupsClick();
  void DlgButtonClick(TControl* sender) override;

 private:
  bool refreshing_ = false;
};

bool ExecuteBackupFilesDialog(TLoadSaveOptions& record);

// ---- Delete Backup Files ----

inline constexpr const char* kNoDocumentsChosen = "Please specify documents whose backup files you want to delete.";

class TDelBackupFilesForm : public TFormEx {
 public:
  TDelBackupFilesForm(TComponent* owner, const std::string& folder);
  TCheckListBox* DocLstBx = nullptr;
  TButton* SelectAllBtn = nullptr;
  TButton* DeleteBtn = nullptr;
  TButton* CancelBtn = nullptr;

  void SelectAll();
  // Deletes the chosen documents' backups and closes with OK; refused with nothing chosen.
  void DeleteClick();

 private:
  std::string folder_;
};
// True when backups were deleted.
bool ExecuteDeleteBackupFilesDialog(const std::string& folder);

// ---- System folders ----

class TSystemFolderForm : public TStdDlgForm {
 public:
  explicit TSystemFolderForm(TComponent* owner);
  TRadioButton* IgnoreRdBtn = nullptr;
  TRadioButton* CopyRdBtn = nullptr;
  TRadioButton* MoveRdBtn = nullptr;
  TCheckBox* OverwriteChkBx = nullptr;
  int32_t Action() const;
  void RefreshOverwrite();
};
// Action 0 ignore, 1 copy, 2 move; true on OK.
bool AskSystemFolderChange(int32_t& action, bool& overwrite);

}  // namespace qv
