// The main window's open and save dialogs, extended by a row with the folder history of that
// kind of dialog ("&Folders:"), an optional read-only box and room for a preview pane; the
// small editor of a folder history.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "formats/rtf/FormatServices.h"
#include "framework/CommonDialogs.h"
#include "foundation/Settings.h"

namespace qv {

class TCheckBox;
class TComboBox;
class TFilePreviewPanel;
class TLabel;
class TPanel;

// The child template of a dialog: "OPENDOC_NOPREVIEW" without preview, else "OPENDOC_HIRES"
// on a screen at least 1024 pixels wide, else "OPENDOC".
std::string ExDialogTemplateName(bool withPreview, int32_t screenWidth);

// The folder box's fixed entries.
extern const char* const kEditHistoryEntry;
extern const char* const kRemoveObsoleteEntry;
extern const char* const kRemoveAllEntry;

// The folder box's entries: the history's folders (each passed through shorten), then, when
// there are any, a separator of "-" (separatorLength of them), "Remove Obsolete" and "Remove
// All"; always last "Edit History List...".
std::vector<std::string> FolderBoxEntries(const TFileList& history,
                                          const std::function<std::string(const std::string&)>& shorten,
                                          int32_t separatorLength);

// What a click on the folder box's entry index (of count entries) does.
enum TFolderBoxAction : uint8_t {
  fbOpenFolder = 0,
  fbNothing = 1,  // the separator
  fbRemoveObsolete = 2,
  fbRemoveAll = 3,
  fbEditHistory = 4,
};
TFolderBoxAction FolderBoxActionOf(int32_t index, int32_t count, bool historyEmpty);

// The folder-history editor's work on a list: the folders sorted, added (a trailing "/"
// given), removed, and stored back with the locked flag on OK.
class TFolderHistoryEdit {
 public:
  explicit TFolderHistoryEdit(const TFileList& history);
  const std::vector<std::string>& Folders() const { return folders_; }
  int32_t Selected() const { return selected_; }
  bool Locked = false;
  bool RemoveEnabled() const { return !folders_.empty(); }
  void Add(std::string folder);
  void RemoveSelected();
  void Select(int32_t index) { selected_ = index; }
  void StoreInto(TFileList& history) const;

 private:
  std::vector<std::string> folders_;
  int32_t selected_ = -1;
};

// "Edit Folder History List": true on OK with the list changed. The dialog itself is
// installed by the program (tests install a stand-in); without one nothing changes.
using TFolderHistoryEditor = std::function<bool(TFolderHistoryEdit& edit)>;
TFolderHistoryEditor SetFolderHistoryEditor(TFolderHistoryEditor editor);
bool ExecuteFolderHistoryEditor(TFileList& history);

class TExOpenDialog : public TOpenDialog {
 public:
  explicit TExOpenDialog(TComponent* owner);
  ~TExOpenDialog() override;

  // The folder history of this kind of dialog (given by the dispatcher).
  TFileList* FolderHistory = nullptr;
  // Set before running to offer the read-only box; afterwards whether it was ticked.
  bool ReadOnlyOffered = false;
  // The file that the first selection change does not preview.
  std::string SkipPreviewName;
  // A picture dialog (the preview pane shows pictures).
  bool PictureDialog = false;
  // The dialog chooses a template: the pane shows the template chooser's preview mode
  // ("TemplateDlgPreview") instead of the open dialogs' ("OpenDlgPreview").
  bool TemplateChooser = false;
  // The preview pane (shown when WithPreview is set).
  TFilePreviewPanel* PreviewPane() const { return preview_; }
  // The format code the pane loads documents with: a save dialog's chosen filter row's
  // format, an open dialog's filter index less 1.
  int32_t PreviewFormat();

  bool Execute() override;
  void AddFoldersToHistory();
  // The folder box's click on an entry.
  void FolderBoxClick(int32_t index);
  // Fills the folder box from the history.
  void FillFolderBox();
  const std::vector<std::string>& FolderBoxItems() const { return boxItems_; }

  void DoShow() override;
  void DoSelectionChange() override;
  void DoFolderChange() override;
  void DoTypeChange() override;

 protected:
  bool RunDialog(bool save);

 private:
  void PlaceControls();
  void PreviewCurrentFile();
  TFilePreviewPanel* preview_ = nullptr;
  bool saving_ = false;
  TPanel* row_ = nullptr;
  TLabel* label_ = nullptr;
  TComboBox* box_ = nullptr;
  TCheckBox* readOnly_ = nullptr;
  bool fileNameSaved_ = false;
  std::string savedFileName_;
  std::vector<std::string> boxItems_;
};

class TExSaveDialog : public TExOpenDialog {
 public:
  explicit TExSaveDialog(TComponent* owner) : TExOpenDialog(owner) {}
  bool Execute() override { return RunDialog(true); }
};

// The picture dialogs: open and save, with the picture mode of the preview pane.
class TOpenPictureDialog : public TExOpenDialog {
 public:
  explicit TOpenPictureDialog(TComponent* owner) : TExOpenDialog(owner) { PictureDialog = true; }
};
class TSavePictureDialog : public TExOpenDialog {
 public:
  explicit TSavePictureDialog(TComponent* owner) : TExOpenDialog(owner) { PictureDialog = true; }
  bool Execute() override { return RunDialog(true); }
};

// The formats' save request run on the main window's Save As dialog.
bool ExecuteFormatSaveDialog(IFormatDialogs::TSaveDialog& request);

}  // namespace qv
