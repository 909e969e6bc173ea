#include "shell/FileDialogs.h"

#include <algorithm>

#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/SimpleControls.h"
#include "framework/StandardControls.h"
#include "shell/FilePreview.h"
#include "shell/MainForm.h"

namespace qv {

const char* const kEditHistoryEntry = "Edit History List...";
const char* const kRemoveObsoleteEntry = "Remove Obsolete";
const char* const kRemoveAllEntry = "Remove All";

namespace {

TFolderHistoryEditor& FolderHistoryEditorSlot() {
  static TFolderHistoryEditor editor;
  return editor;
}

constexpr int32_t kFolderBoxRows = 16;

}  // namespace

std::string ExDialogTemplateName(bool withPreview, int32_t screenWidth) {
  if (!withPreview) return "OPENDOC_NOPREVIEW";
  return screenWidth >= 1024 ? "OPENDOC_HIRES" : "OPENDOC";
}

std::vector<std::string> FolderBoxEntries(const TFileList& history,
                                          const std::function<std::string(const std::string&)>& shorten,
                                          int32_t separatorLength) {
  std::vector<std::string> entries;
  const TStringList& names = history.Names();
  for (int32_t i = 0; i < names.GetCount(); ++i) entries.push_back(shorten ? shorten(names.Get(i)) : names.Get(i));
  if (names.GetCount() > 0) {
    entries.push_back(std::string(static_cast<size_t>(std::max(1, separatorLength)), '-'));
    entries.push_back(kRemoveObsoleteEntry);
    entries.push_back(kRemoveAllEntry);
  }
  entries.push_back(kEditHistoryEntry);
  return entries;
}

TFolderBoxAction FolderBoxActionOf(int32_t index, int32_t count, bool historyEmpty) {
  if (index == count - 1) return fbEditHistory;
  if (historyEmpty || index < 0) return fbNothing;
  if (index == count - 2) return fbRemoveAll;
  if (index == count - 3) return fbRemoveObsolete;
  if (index == count - 4) return fbNothing;
  return fbOpenFolder;
}

TFolderHistoryEdit::TFolderHistoryEdit(const TFileList& history) : Locked(history.Locked()) {
  for (int32_t i = 0; i < history.Names().GetCount(); ++i) folders_.push_back(history.Names().Get(i));
  std::sort(folders_.begin(), folders_.end());
  selected_ = folders_.empty() ? -1 : 0;
}

void TFolderHistoryEdit::Add(std::string folder) {
  if (folder.empty()) return;
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  auto it = std::lower_bound(folders_.begin(), folders_.end(), folder);
  if (it == folders_.end() || *it != folder) it = folders_.insert(it, folder);
  selected_ = static_cast<int32_t>(it - folders_.begin());
}

void TFolderHistoryEdit::RemoveSelected() {
  if (selected_ < 0 || selected_ >= static_cast<int32_t>(folders_.size())) return;
  folders_.erase(folders_.begin() + selected_);
  if (selected_ >= static_cast<int32_t>(folders_.size())) selected_ = static_cast<int32_t>(folders_.size()) - 1;
}

void TFolderHistoryEdit::StoreInto(TFileList& history) const {
  history.SetLocked(false);
  history.Names().Clear();
  for (const std::string& folder : folders_) history.Names().Add(folder);
  history.SetLocked(Locked);
}

TFolderHistoryEditor SetFolderHistoryEditor(TFolderHistoryEditor editor) {
  TFolderHistoryEditor previous = std::move(FolderHistoryEditorSlot());
  FolderHistoryEditorSlot() = std::move(editor);
  return previous;
}

bool ExecuteFolderHistoryEditor(TFileList& history) {
  if (!FolderHistoryEditorSlot()) return false;
  TFolderHistoryEdit edit(history);
  if (!FolderHistoryEditorSlot()(edit)) return false;
  edit.StoreInto(history);
  return true;
}

TExOpenDialog::TExOpenDialog(TComponent* owner) : TOpenDialog(owner) {
  WithPreview = true;
  preview_ = new TFilePreviewPanel(this);
  preview_->PreviewFormatSource = [this] { return PreviewFormat(); };
  row_ = new TPanel(this);
  label_ = new TLabel(this);
  box_ = new TComboBox(this);
  box_->SetStyle(csDropDownList);
  box_->SetDropDownCount(kFolderBoxRows);
  box_->OnClick = [this](TControl*) { FolderBoxClick(box_->GetItemIndex()); };
  readOnly_ = new TCheckBox(this);
}

TExOpenDialog::~TExOpenDialog() = default;

bool TExOpenDialog::RunDialog(bool save) {
  // 1. The initial folder.
  if (InitialDir().empty()) {
    const std::string folder = ExtractFilePathPart(TOpenDialog::GetFileName());
    SetInitialDir(folder.empty() ? CurrentFolder() : folder);
  }
  // 2.
  SetTemplate(ExDialogTemplateName(WithPreview, ScreenWidth()));
  fileNameSaved_ = false;
  savedFileName_.clear();
  saving_ = save;
  preview_->PreviewMode = TemplateChooser ? &qv::Options().Internal.TemplateDlgPreview : &qv::Options().Internal.OpenDlgPreview;
  // 3.
  const bool offered = ReadOnlyOffered;
  const bool ok = save ? TOpenDialog::DoExecute(reinterpret_cast<TDialogFunction>(&commdlg::GetSaveFileNameA))
                       : TOpenDialog::DoExecute(reinterpret_cast<TDialogFunction>(&commdlg::GetOpenFileNameA));
  // 4.
  if (!save) ReadOnlyOffered = offered && readOnly_->Checked();
  // 5.
  if (ok) AddFoldersToHistory();
  // 6.
  SetInitialDir("");
  preview_->ForgetFile();
  SkipPreviewName.clear();
  return ok;
}

bool TExOpenDialog::Execute() { return RunDialog(false); }

void TExOpenDialog::AddFoldersToHistory() {
  if (!FolderHistory) return;
  const int32_t keep = qv::Options().General.DocsToKeep;
  TStringList* files = Files();
  if (files && files->GetCount() > 0) {
    for (int32_t i = 0; i < files->GetCount(); ++i) FolderHistory->AddRecent(ExtractFilePathPart(files->Get(i)), keep);
  } else if (!TOpenDialog::GetFileName().empty()) {
    FolderHistory->AddRecent(ExtractFilePathPart(TOpenDialog::GetFileName()), keep);
  }
}

void TExOpenDialog::FillFolderBox() {
  static const TFileList empty(1);
  boxItems_ = FolderBoxEntries(FolderHistory ? *FolderHistory : empty, nullptr, 40);
  box_->Items()->Clear();
  for (const std::string& item : boxItems_) box_->Items()->Add(item);
}

void TExOpenDialog::FolderBoxClick(int32_t index) {
  const int32_t count = static_cast<int32_t>(boxItems_.size());
  const bool emptyHistory = !FolderHistory || FolderHistory->Names().GetCount() == 0;
  switch (FolderBoxActionOf(index, count, emptyHistory)) {
    case fbEditHistory:
      if (FolderHistory) ExecuteFolderHistoryEditor(*FolderHistory);
      FillFolderBox();
      return;
    case fbRemoveAll:
      if (FolderHistory) FolderHistory->Names().Clear();
      FillFolderBox();
      return;
    case fbRemoveObsolete:
      if (FolderHistory) FolderHistory->RemoveMissing();
      FillFolderBox();
      return;
    case fbNothing:
      box_->SetItemIndex(-1);
      return;
    case fbOpenFolder: {
      if (!fileNameSaved_) {
        savedFileName_ = TOpenDialog::GetFileName();
        if (savedFileName_.size() > 260) savedFileName_.resize(260);
        fileNameSaved_ = true;
      }
      // The dialog opens the folder like a typed path confirmed with Enter.
      SetInitialDir(FolderHistory->Names().Get(index));
      return;
    }
  }
}

int32_t TExOpenDialog::PreviewFormat() {
  return saving_ ? FormatOfSaveFilterIndex(GetFilterIndex()) : GetFilterIndex() - 1;
}

void TExOpenDialog::PreviewCurrentFile() {
  if (WithPreview && ControlsPlaced) preview_->ShowFile(TOpenDialog::GetFileName());
}

void TExOpenDialog::PlaceControls() {
  const TRect area = GetStaticRect();
  if (WithPreview && Handle()) {
    preview_->PictureMode = PictureDialog;
    preview_->SetParentWindow(Handle());
    TRect client;
    win::GetClientRect(Handle(), client);
    preview_->Place({area.Right, client.Top + 4, std::max(area.Right + 1, client.Right), std::max(client.Top + 5, client.Bottom)});
  }
  if (Handle()) {
    row_->SetParentWindow(Handle());
    row_->SetBounds(area.Left, area.Bottom, std::max<int32_t>(area.Width(), 1), 100);
  }
  label_->SetParent(row_);
  label_->SetCaption("&Folders:");
  box_->SetParent(row_);
  readOnly_->SetParent(row_);
  if (ReadOnlyOffered) readOnly_->SetCaption("Open as\rread-only");
  readOnly_->SetChecked(false);
  readOnly_->SetVisible(ReadOnlyOffered);
  ControlsPlaced = true;
}

void TExOpenDialog::DoShow() {
  TOpenDialog::DoShow();
  if (!ControlsPlaced) {
    PlaceControls();
  } else if (WithPreview && preview_->Initialised()) {
    // After a move or resize the pane reaches down to the file-name box's bottom.
    int32_t editHeight = 0;
    if (win::HWND edit = commdlg::DialogItem(Handle(), commdlg::kIdFileNameEdit)) {
      TRect r;
      if (win::GetWindowRect(edit, r)) editHeight = r.Height();
    }
    preview_->SetHeight(std::max(1, row_->Top() + editHeight - preview_->Top() - 3));
    preview_->LayOut();
    preview_->ForgetFile();
    PreviewCurrentFile();
  }
  FillFolderBox();
}

void TExOpenDialog::DoSelectionChange() {
  TOpenDialog::DoSelectionChange();
  const std::string name = TOpenDialog::GetFileName();
  if (!SameTextNoCase(name, SkipPreviewName)) PreviewCurrentFile();
  SkipPreviewName.clear();
}

void TExOpenDialog::DoFolderChange() {
  TOpenDialog::DoFolderChange();
  if (fileNameSaved_) {
    SetFileName(savedFileName_);
    fileNameSaved_ = false;
  }
  int32_t index = -1;
  if (FolderHistory) {
    std::string current = CurrentFolder();
    index = FolderHistory->Names().IndexOf(current);
  }
  box_->SetItemIndex(index);
  PreviewCurrentFile();
}

void TExOpenDialog::DoTypeChange() {
  TOpenDialog::DoTypeChange();
  preview_->ForgetFile();
  PreviewCurrentFile();
}

bool ExecuteFormatSaveDialog(IFormatDialogs::TSaveDialog& request) {
  TMainForm* form = GetMainForm();
  TSaveDialog* dialog = form ? (request.Kind == IFormatDialogs::TSaveDialog::sdPicture ? form->SavePictDlg : form->SaveAsDlg)
                             : nullptr;
  if (!dialog) return false;
  dialog->SetTitle(request.Title);
  dialog->SetFileName(request.FileName);
  dialog->SetInitialDir(request.Folder);
  if (request.Kind != IFormatDialogs::TSaveDialog::sdPicture) {
    const int32_t row = SaveFilterIndexOfFormat(request.Filter);
    if (row > 0) dialog->SetFilterIndex(row);
  } else {
    dialog->SetFilterIndex(request.Filter + 1);
  }
  if (!dialog->Execute()) return false;
  request.FileName = dialog->GetFileName();
  const int32_t index = dialog->GetFilterIndex();
  request.Filter = request.Kind == IFormatDialogs::TSaveDialog::sdPicture ? index - 1 : FormatOfSaveFilterIndex(index);
  return true;
}

}  // namespace qv
