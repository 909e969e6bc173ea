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
#include "framework/DialogForms.h"
#include "foundation/Settings.h"

namespace qv {

class TButton;
class TCheckBox;
class TComboBox;
class TFilePreviewPanel;
class TLabel;
class TListBox;
class TPanel;

// The control with that id in the foreground window (the running file dialog); 0 when none.
win::HWND ForegroundDialogItem(int id);
// The window's rectangle in the foreground window's client coordinates; false when either
// window is missing.
bool DialogItemRect(win::HWND window, TRect& rect);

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

// The "Edit Folder History List" dialog over an edit: a sorted list box, "&Add..." (the
// folder browser), "&Remove", "&Locked", OK and Cancel.
class TEdtFldrHistoryLstFrm : public TStdDlgForm {
 public:
  TEdtFldrHistoryLstFrm(TComponent* owner, TFolderHistoryEdit& edit);
  TListBox* FolderList() const { return list_; }
  TButton* AddButton() const { return add_; }
  TButton* RemoveButton() const { return remove_; }
  TCheckBox* LockedBox() const { return locked_; }
  void AddClick();
  void RemoveClick();
  void DlgButtonClick(TControl* sender) override;

 private:
  void Fill();
  TFolderHistoryEdit& edit_;
  TListBox* list_ = nullptr;
  TButton* add_ = nullptr;
  TButton* remove_ = nullptr;
  TCheckBox* locked_ = nullptr;
};

// "Edit Folder History List": true on OK with the list changed. The dialog above runs unless
// a stand-in is installed (tests; an empty function restores the dialog).
using TFolderHistoryEditor = std::function<bool(TFolderHistoryEdit& edit)>;
TFolderHistoryEditor SetFolderHistoryEditor(TFolderHistoryEditor editor);
bool ExecuteFolderHistoryEditor(TFileList& history);
// How the dialog runs (tests answer it without a modal loop); the default shows it modally.
using TFolderHistoryFormRunner = std::function<int32_t(TEdtFldrHistoryLstFrm& form)>;
TFolderHistoryFormRunner SetFolderHistoryFormRunner(TFolderHistoryFormRunner runner);

// The extended file dialog over an open or a save dialog (Base: TOpenDialog or TSaveDialog):
// the folder row, the read-only box and the preview pane. TExOpenDialog and TExSaveDialog
// below are the two kinds; both run the same steps.
template <class Base>
class TExDialog : public Base {
 public:
  explicit TExDialog(TComponent* owner);
  ~TExDialog() override;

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
  // The folder row and its controls (placed once the dialog shows).
  TPanel* FolderRow() const { return row_; }
  TComboBox* FolderBox() const { return box_; }
  TCheckBox* ReadOnlyBox() const { return readOnly_; }
  TLabel* FolderLabel() const { return label_; }
  // The format code the pane loads documents with: a save dialog's chosen filter row's
  // format, an open dialog's filter index less 1.
  int32_t PreviewFormat();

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
  // Lays out the pane and the folder row against the standard controls (first: the first
  // call after the dialog was made).
  void PlaceControls(bool first);
  void PreviewCurrentFile();
  // The running dialog's file-name box (0 when the dialog is not running).
  win::HWND FileNameEdit() const;
  TFilePreviewPanel* preview_ = nullptr;
  bool saving_ = false;
  TPanel* row_ = nullptr;
  TLabel* label_ = nullptr;
  TComboBox* box_ = nullptr;
  TCheckBox* readOnly_ = nullptr;
  bool reservingRoom_ = false;
  bool fileNameSaved_ = false;
  std::string savedFileName_;
  std::vector<std::string> boxItems_;
};

extern template class TExDialog<TOpenDialog>;
extern template class TExDialog<TSaveDialog>;

class TExOpenDialog : public TExDialog<TOpenDialog> {
 public:
  explicit TExOpenDialog(TComponent* owner) : TExDialog<TOpenDialog>(owner) {}
  bool Execute() override { return RunDialog(false); }
};

class TExSaveDialog : public TExDialog<TSaveDialog> {
 public:
  explicit TExSaveDialog(TComponent* owner) : TExDialog<TSaveDialog>(owner) {}
  bool Execute() override { return RunDialog(true); }
};

// The picture dialogs: open and save, with the picture mode of the preview pane.
class TOpenPictureDialog : public TExOpenDialog {
 public:
  explicit TOpenPictureDialog(TComponent* owner) : TExOpenDialog(owner) { PictureDialog = true; }
};
class TSavePictureDialog : public TExSaveDialog {
 public:
  explicit TSavePictureDialog(TComponent* owner) : TExSaveDialog(owner) { PictureDialog = true; }
};

// The folder history of an extended dialog (open or save); nothing for a plain one.
void SetDialogFolderHistory(TOpenDialog* dialog, TFileList* history);
// An extended dialog's template-chooser mode (open or save); nothing for a plain one.
void SetDialogTemplateChooser(TOpenDialog* dialog, bool on);

// The Open Document dialog's filter: the seven formats' rows in code order, then "All Document
// Types" and "All Files (*.*)". Opening with row r asks for format code r - 1, so the last two
// rows detect the format as every other open does.
std::string OpenDocumentFilter();
inline constexpr int32_t kOpenAllDocumentsRow = 8;
inline constexpr int32_t kOpenFilterRows = 9;
// The Save As dialog's filter: the rows of the formats that can be saved, in code order.
std::string SaveDocumentFilter();
// The main window's document dialogs get their filters: the Open Document dialog (on the row
// remembered in the options, "All Document Types" when that is out of range) and the Save As
// dialog.
void SetDocumentDialogFilters(TOpenDialog* openDialog, TOpenDialog* saveDialog);
// The Open Document dialog's row is remembered for the next run.
void RememberOpenDocumentRow(const TOpenDialog& openDialog);

// The formats' save request run on the main window's Save As dialog.
bool ExecuteFormatSaveDialog(IFormatDialogs::TSaveDialog& request);

}  // namespace qv
