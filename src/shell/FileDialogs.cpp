/*
 * Builds the folder-history row, the preview pane and the filter strings of the open and save
 * dialogs, and the small form that edits the folder history. RunDialog prepares the state and
 * hands control to the system dialog, whose callbacks then drive the rest: DoShow places the
 * controls and fills the folder box, and the selection, folder and type callbacks keep pane and
 * box in step. Picking an entry in the box either changes the history or types a folder into the
 * dialog's own file-name box. The history is shared by pointer, so edits and chosen folders land
 * in the caller's list. Filter rows are counted from 1 and formats from 0, and the functions at
 * the end translate between the two.
 */
#include "shell/FileDialogs.h"

#include <algorithm>

#include "foundation/Canvas.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/GdiCache.h"
#include "foundation/LocaleInfo.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/SimpleControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UiHelpers.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowMetrics.h"
#include "shell/FilePreview.h"
#include "shell/MainForm.h"

namespace qv {

const char* const kEditHistoryEntry = "Edit History List...";
const char* const kRemoveObsoleteEntry = "Remove Obsolete";
const char* const kRemoveAllEntry = "Remove All";

namespace {

// A function-local static is built on first use, so a hook can be installed even while other
// static objects are still being constructed.
TFolderHistoryEditor& FolderHistoryEditorSlot() {
  static TFolderHistoryEditor editor;
  return editor;
}

TFolderHistoryFormRunner& FolderHistoryRunnerSlot() {
  static TFolderHistoryFormRunner runner;
  return runner;
}

constexpr int32_t kFolderBoxRows = 16;
constexpr int32_t kFolderHistoryHelp = 37400;
constexpr size_t kSavedFileNameMax = 260;

// The rectangle of a control of the running dialog in the coordinates of the window that holds
// the dialog's own controls; false without it.
bool FolderRowItemRect(int id, win::HWND target, TRect& rect) {
  const win::HWND item = ForegroundDialogItem(id);
  if (!item || !DialogItemRect(item, rect)) return false;
  TPoint corners[2] = {{rect.Left, rect.Top}, {rect.Right, rect.Bottom}};
  win::MapWindowPoints(win::GetForegroundWindow(), target, corners, 2);
  rect = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  return true;
}

// The height of one line of the control's font.
int32_t FolderRowLineHeight(TControl& control) {
  TCanvas canvas;
  canvas.AssignFont(&control.Font());
  // The canvas only borrows the screen context: the empty handle attached afterwards detaches it
  // before the canvas is destroyed.
  canvas.AttachHandle(ScreenContext());
  const int32_t height = canvas.LineHeight();
  canvas.AttachHandle(gdi::HDC());
  return height;
}

// Text beyond 260 characters is cut, the extra byte being for the terminator; the zeroed buffer
// gives an empty string when the call fails.
std::string FolderRowWindowText(win::HWND window) {
  char text[kSavedFileNameMax + 1] = {};
  win::GetWindowTextA(window, text, static_cast<int>(sizeof(text)));
  return text;
}

}  // namespace

win::HWND ForegroundDialogItem(int id) {
  const win::HWND foreground = win::GetForegroundWindow();
  return foreground ? commdlg::DialogItem(foreground, id) : win::HWND();
}

// Takes the window's screen rectangle and maps it into the client coordinates of the foreground
// window, which is taken to be the running dialog. On failure rect is left untouched.
bool DialogItemRect(win::HWND window, TRect& rect) {
  const win::HWND foreground = win::GetForegroundWindow();
  TRect screen;
  if (!window || !foreground || !win::GetWindowRect(window, screen)) return false;
  TPoint corners[2] = {{screen.Left, screen.Top}, {screen.Right, screen.Bottom}};
  win::MapWindowPoints(win::HWND(), foreground, corners, 2);
  rect = {corners[0].X, corners[0].Y, corners[1].X, corners[1].Y};
  return true;
}

// The wide template starts at exactly 1024 pixels: 1023 still gives OPENDOC. Without a preview the
// width plays no part.
std::string ExDialogTemplateName(bool withPreview, int32_t screenWidth) {
  if (!withPreview) return "OPENDOC_NOPREVIEW";
  return screenWidth >= 1024 ? "OPENDOC_HIRES" : "OPENDOC";
}

// Lays the entries out in the order FolderBoxActionOf decodes from the end, so the two must change
// together. Two folders give six entries: 0 and 1 the folders, 2 the separator, 3 Remove Obsolete,
// 4 Remove All, 5 the edit entry. An empty history gives the edit entry alone. Without a shorten
// function the names go in whole.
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

// Counts back from the end because the number of folders varies. With count 6, index 5 edits, 4
// removes all, 3 removes obsolete ones, 2 is the separator and does nothing, and 0 and 1 open
// folders. The edit test comes first since that entry is there even when the history is empty.
TFolderBoxAction FolderBoxActionOf(int32_t index, int32_t count, bool historyEmpty) {
  if (index == count - 1) return fbEditHistory;
  if (historyEmpty || index < 0) return fbNothing;
  if (index == count - 2) return fbRemoveAll;
  if (index == count - 3) return fbRemoveObsolete;
  if (index == count - 4) return fbNothing;
  return fbOpenFolder;
}

// Works on a sorted copy, so the history stays as it was until StoreInto. Add relies on the
// sorting for its binary search. The selection is -1 exactly when there are no folders.
TFolderHistoryEdit::TFolderHistoryEdit(const TFileList& history) : Locked(history.Locked()) {
  for (int32_t i = 0; i < history.Names().GetCount(); ++i) folders_.push_back(history.Names().Get(i));
  std::sort(folders_.begin(), folders_.end());
  selected_ = folders_.empty() ? -1 : 0;
}

void TFolderHistoryEdit::Add(std::string folder) {
  if (folder.empty()) return;
  // The closing slash makes equal folders compare equal: adding "C:/a" when "C:/a/" is listed
  // selects the existing entry instead of inserting a second one. A closing backslash is kept as
  // it is.
  if (folder.back() != '/' && folder.back() != '\\') folder += '/';
  auto it = std::lower_bound(folders_.begin(), folders_.end(), folder);
  if (it == folders_.end() || *it != folder) it = folders_.insert(it, folder);
  selected_ = static_cast<int32_t>(it - folders_.begin());
}

// The selection stays at the same position, which then holds the next folder. Removing index 2 of
// three leaves two, so it drops to 1; removing the last remaining folder gives -1.
void TFolderHistoryEdit::RemoveSelected() {
  if (selected_ < 0 || selected_ >= static_cast<int32_t>(folders_.size())) return;
  folders_.erase(folders_.begin() + selected_);
  if (selected_ >= static_cast<int32_t>(folders_.size())) selected_ = static_cast<int32_t>(folders_.size()) - 1;
}

// Replaces the whole list, in sorted order rather than the order it had before. The lock is lifted
// for the refill and set to the edited value only once the names are in.
void TFolderHistoryEdit::StoreInto(TFileList& history) const {
  history.SetLocked(false);
  history.Names().Clear();
  for (const std::string& folder : folders_) history.Names().Add(folder);
  history.SetLocked(Locked);
}

// Hands back the previous hook so that a caller can put it back afterwards; an empty function
// restores the built-in form.
TFolderHistoryEditor SetFolderHistoryEditor(TFolderHistoryEditor editor) {
  TFolderHistoryEditor previous = std::move(FolderHistoryEditorSlot());
  FolderHistoryEditorSlot() = std::move(editor);
  return previous;
}

TFolderHistoryFormRunner SetFolderHistoryFormRunner(TFolderHistoryFormRunner runner) {
  TFolderHistoryFormRunner previous = std::move(FolderHistoryRunnerSlot());
  FolderHistoryRunnerSlot() = std::move(runner);
  return previous;
}

// Returns true only when the edit was accepted; otherwise the copy is dropped and the history
// keeps its contents. The editor hook replaces the form altogether, while the runner hook gets the
// real form and replaces only its modal loop.
bool ExecuteFolderHistoryEditor(TFileList& history) {
  TFolderHistoryEdit edit(history);
  if (FolderHistoryEditorSlot()) {
    if (!FolderHistoryEditorSlot()(edit)) return false;
  } else {
    // The form keeps a reference to edit, so edit is declared first and outlives it.
    auto form = std::make_unique<TEdtFldrHistoryLstFrm>(nullptr, edit);
    const int32_t result = FolderHistoryRunnerSlot() ? FolderHistoryRunnerSlot()(*form) : form->ShowModal();
    if (result != mrOk) return false;
  }
  edit.StoreInto(history);
  return true;
}

// ---- The folder history editor ----

TEdtFldrHistoryLstFrm::TEdtFldrHistoryLstFrm(TComponent* owner, TFolderHistoryEdit& edit)
    : TStdDlgForm(owner), edit_(edit) {
  SetCaption("Edit Folder History List");
  SetHelpContext(kFolderHistoryHelp);
  // The widths add up with margins of 8: the list ends at 8 + 376 = 384, the buttons start at 392
  // and end at 480, which leaves 8 up to 488.
  SetClientWidthProp(488);
  SetClientHeightProp(239);
  list_ = new TListBox(this);
  list_->SetParent(this);
  // The list ends above the button row at the dialog's bottom right.
  list_->SetBounds(8, 8, 376, 193);
  list_->OnClick = [this](TControl*) { edit_.Select(list_->GetItemIndex()); };
  add_ = new TButton(this);
  add_->SetParent(this);
  add_->SetCaption("&Add...");
  add_->SetBounds(392, 8, 88, 25);
  add_->OnClick = [this](TControl*) { AddClick(); };
  remove_ = new TButton(this);
  remove_->SetParent(this);
  remove_->SetCaption("&Remove");
  remove_->SetBounds(392, 40, 88, 25);
  remove_->OnClick = [this](TControl*) { RemoveClick(); };
  locked_ = new TCheckBox(this);
  locked_->SetParent(this);
  locked_->SetCaption("&Locked");
  locked_->SetBounds(392, 76, 88, 21);
  locked_->SetChecked(edit_.Locked);
  DlgButtons()->RebuildButtons();
  // Fill touches both the list and the Remove button, so it can run only after both exist.
  Fill();
  SetActiveControl(list_);
}

// Rebuilds the list from the edit object, which holds the true state. Clearing the items loses the
// selection, so it is set again from there.
void TEdtFldrHistoryLstFrm::Fill() {
  list_->Items()->Clear();
  for (const std::string& folder : edit_.Folders()) list_->Items()->Add(folder);
  list_->SetItemIndex(edit_.Selected());
  remove_->SetEnabled(edit_.RemoveEnabled());
}

void TEdtFldrHistoryLstFrm::AddClick() {
  // The browser starts at the current folder, and the same variable receives the choice.
  std::string folder = CurrentFolder();
  if (!BrowseForFolder("Choose a folder to add to the history list:", folder)) return;
  edit_.Add(folder);
  Fill();
}

void TEdtFldrHistoryLstFrm::RemoveClick() {
  // Takes the index from the list itself, so the removal acts on what is highlighted even if the
  // click handler has not passed it on.
  edit_.Select(list_->GetItemIndex());
  edit_.RemoveSelected();
  Fill();
}

void TEdtFldrHistoryLstFrm::DlgButtonClick(TControl* sender) {
  TStdDlgForm::DlgButtonClick(sender);
  // Copied whichever button was pressed; after a cancel it does no harm, because
  // ExecuteFolderHistoryEditor then discards the edit object.
  edit_.Locked = locked_->Checked();
}

// Only creates the controls. They get their parents in PlaceControls, since the dialog window they
// sit in does not exist until the dialog runs.
template <class Base>
TExDialog<Base>::TExDialog(TComponent* owner) : Base(owner) {
  this->WithPreview = true;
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

template <class Base>
TExDialog<Base>::~TExDialog() = default;

// Runs one open or save session. An initial folder set by the caller counts for this run only,
// because it is emptied at the end and the next run derives its own from the file name or the
// current folder. ReadOnlyOffered works both ways when opening: going in it asks for the box,
// coming out it tells whether the box was ticked. A save leaves it alone.
template <class Base>
bool TExDialog<Base>::RunDialog(bool save) {
  // 1. The initial folder.
  if (this->InitialDir().empty()) {
    const std::string folder = ExtractFilePathPart(Base::GetFileName());
    this->SetInitialDir(folder.empty() ? CurrentFolder() : folder);
  }
  // 2.
  this->SetTemplate(ExDialogTemplateName(this->WithPreview, ScreenWidth()));
  // Drops a name left over from an earlier run, which DoFolderChange would otherwise write into
  // the new dialog.
  fileNameSaved_ = false;
  savedFileName_.clear();
  saving_ = save;
  // Points the pane at the option itself, chosen by TemplateChooser, so that flag has to be set
  // before the dialog runs.
  preview_->PreviewMode = TemplateChooser ? &qv::Options().Internal.TemplateDlgPreview : &qv::Options().Internal.OpenDlgPreview;
  // 3.
  const bool offered = ReadOnlyOffered;
  const bool ok = save ? Base::DoExecute(reinterpret_cast<TDialogFunction>(&commdlg::GetSaveFileNameA))
                       : Base::DoExecute(reinterpret_cast<TDialogFunction>(&commdlg::GetOpenFileNameA));
  // 4.
  if (!save) ReadOnlyOffered = offered && readOnly_->Checked();
  // 5.
  if (ok) AddFoldersToHistory();
  // 6.
  this->SetInitialDir("");
  // Done after a cancel as well, so neither the preview nor a pending skip name carries over to
  // the next run.
  preview_->Release();
  SkipPreviewName.clear();
  return ok;
}


// With several files chosen, the folder of each is added in list order; the single file name is
// used only when the list is missing or empty.
template <class Base>
void TExDialog<Base>::AddFoldersToHistory() {
  if (!FolderHistory) return;
  const int32_t keep = qv::Options().General.DocsToKeep;
  TStringList* files = this->Files();
  if (files && files->GetCount() > 0) {
    for (int32_t i = 0; i < files->GetCount(); ++i) FolderHistory->AddRecent(ExtractFilePathPart(files->Get(i)), keep);
  } else if (!Base::GetFileName().empty()) {
    FolderHistory->AddRecent(ExtractFilePathPart(Base::GetFileName()), keep);
  }
}

template <class Base>
void TExDialog<Base>::FillFolderBox() {
  // Stands in when no history is attached, so the box then offers just the edit entry.
  static const TFileList empty(1);
  // Folders shortened to the box's width less its scroll bar and 13 pixels; the separator as
  // wide as the box.
  std::function<std::string(const std::string&)> shorten;
  // Used while the box has no window or width to measure against; the names are then left
  // unshortened too.
  int32_t separator = 40;
  if (box_->HandleAllocated() && box_->Width() > 0) {
    TCanvas& canvas = box_->Canvas();
    canvas.Font().Assign(&box_->Font());
    const auto width = [&canvas](const std::string& text) { return canvas.MeasureTextWidth(text); };
    const int32_t room = box_->Width() - win::GetSystemMetrics(win::SM_CXVSCROLL) - 13;
    shorten = [width, room](const std::string& folder) { return ShortDisplayPath(folder, width, room, true); };
    // A box 300 pixels wide with a 4-pixel dash gets 75 dashes. The inner max keeps a measured
    // width of 0 from dividing by zero.
    separator = std::max(1, box_->Width() / std::max(1, width("-")));
  }
  // boxItems_ is kept because FolderBoxClick needs its count to tell folders from commands. The
  // texts may be shortened, so a folder is looked up in the history by index, never by its text
  // here.
  boxItems_ = FolderBoxEntries(FolderHistory ? *FolderHistory : empty, shorten, separator);
  box_->Items()->Clear();
  for (const std::string& item : boxItems_) box_->Items()->Add(item);
}

// Each command that changes the history refills the box, since the indexes of all later entries
// move with it. The separator just clears the selection.
template <class Base>
void TExDialog<Base>::FolderBoxClick(int32_t index) {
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
      const win::HWND edit = FileNameEdit();
      if (!edit) return;
      // Only the first pick saves the user's text. A second pick before DoFolderChange has run
      // would find the path typed here, not the name to be restored.
      if (!fileNameSaved_) {
        savedFileName_ = FolderRowWindowText(edit);
        fileNameSaved_ = true;
      }
      // The folder's path typed into the file-name box and confirmed with Enter: the dialog
      // opens that folder.
      std::string folder = FolderHistory->Names().Get(index);
      const std::string full = FullPathOf(folder);
      // Falls back to the stored text when no full path comes back.
      win::SetWindowTextA(edit, (full.empty() ? folder : full).c_str());
      win::SetFocus(edit);
      // Posted rather than sent, so the dialog handles Enter after this click handler has
      // returned. The low word is a repeat count of 1 and 1C the scan code of Enter; the key-up
      // message also sets bits 30 and 31, as Windows does for a released key.
      win::PostMessageA(edit, win::WM_KEYDOWN, VK_RETURN, 0x001C0001);
      win::PostMessageA(edit, win::WM_KEYUP, VK_RETURN, static_cast<LPARAM>(0xC01C0001));
      return;
    }
  }
}

// Open rows list every format in order, so row 1 is format 0. Save rows leave out formats that
// cannot be saved, so there the row has to be looked up.
template <class Base>
int32_t TExDialog<Base>::PreviewFormat() {
  return saving_ ? FormatOfSaveFilterIndex(this->GetFilterIndex()) : this->GetFilterIndex() - 1;
}

// Does nothing until PlaceControls has finished once, because before that the pane has no window
// to draw in.
template <class Base>
void TExDialog<Base>::PreviewCurrentFile() {
  if (this->WithPreview && this->ControlsPlaced) preview_->ShowFile(Base::GetFileName());
}

// The handle is that of the template's child dialog; the file-name box belongs to its parent, the
// dialog proper. The foreground window is tried when the parent has no such control.
template <class Base>
win::HWND TExDialog<Base>::FileNameEdit() const {
  if (!this->Handle()) return win::HWND();
  const win::HWND explorer = win::GetParent(this->Handle());
  const win::HWND edit = explorer ? commdlg::DialogItem(explorer, commdlg::kIdFileNameEdit) : win::HWND();
  return edit ? edit : ForegroundDialogItem(commdlg::kIdFileNameEdit);
}

// Runs once with first set, to attach the controls to the dialog, and again on later calls only to
// move them. Coordinates inside the row are relative to area.Left, where the row begins.
template <class Base>
void TExDialog<Base>::PlaceControls(bool first) {
  const win::HWND dialog = this->Handle();
  if (!dialog) return;
  // The standard controls sit over the placeholder; the dialog moves and stretches it with
  // every size change, so the pane and the row follow its edges on every call.
  TRect area = this->GetStaticRect();
  TRect client;
  win::GetClientRect(dialog, client);
  // The read-only box needs two lines of its caption in its font, which may be more than the
  // 28 pixels designed for; and the 14 dialog units the template leaves under the placeholder
  // may hold less than the row's controls in the program's font: the dialog is asked for the
  // room (once it has it, nothing changes).
  const int32_t readOnlyHeight = std::max(ScaleForDpi(28), 2 * FolderRowLineHeight(*readOnly_) + 2);
  // With a line height of 16 the read-only box needs 2 * 16 + 2 = 34 pixels if that exceeds the
  // scaled 28. Without that box only the folder box counts.
  const int32_t rowNeed = std::max(box_->Height(), ReadOnlyOffered ? readOnlyHeight : 0);
  // The request resizes the dialog, which can call DoShow again before SendMessageA returns; the
  // flag makes that inner call leave at once. Both rectangles are read again afterwards because
  // the resize has made them stale.
  if (client.Bottom - area.Bottom < rowNeed && !reservingRoom_) {
    reservingRoom_ = true;
    win::SendMessageA(win::GetParent(dialog), commdlg::CDM_RESERVEBOTTOM,
                      static_cast<WPARAM>(rowNeed), 0);
    reservingRoom_ = false;
    area = this->GetStaticRect();
    win::GetClientRect(dialog, client);
  }
  TRect edit{}, ok{}, nameLabel{};
  const bool haveEdit = FolderRowItemRect(commdlg::kIdFileNameEdit, dialog, edit);
  const bool haveOk = FolderRowItemRect(commdlg::kIdOk, dialog, ok);
  const bool haveLabel = FolderRowItemRect(commdlg::kIdFileNameLabel, dialog, nameLabel);
  // The folder row under the placeholder.
  if (first) {
    row_->SetBevelOuter(bvNone);
    row_->SetParentWindow(dialog);
    label_->SetParent(row_);
    box_->SetParent(row_);
    readOnly_->SetParent(row_);
  }
  // With area.Left 4 and an OK button from 340 to 415, the row is 410 wide at first and 416 later.
  // The read-only box below starts at 336 in the row, so it is cut to 74 and then 80 pixels where
  // the button's 75 plus 10 would run past the row's end.
  const int32_t rowWidth = haveOk ? (first ? ok.Right - 1 : ok.Right + 5) - area.Left : area.Width();
  // As high as the room under the placeholder, which the dialog has made enough for the row.
  row_->SetBounds(area.Left, area.Bottom, std::max(1, rowWidth), std::max(1, client.Bottom - area.Bottom));
  // The folder box under the file-name box, the label under the file-name label.
  if (haveEdit) {
    box_->SetBounds(edit.Left - area.Left, 0, std::max(1, edit.Width()), box_->Height());
  } else if (first) {
    box_->SetBounds(0, 0, std::max(1, area.Width() / 2), box_->Height());
  }
  label_->SetCaption("&Folders:");
  label_->SetAutoSize(true);
  // Without the file-name label the caption starts at the row's left edge. Its top centres it on
  // the box: heights of 21 and 13 give 4.
  label_->SetLeft(haveLabel ? nameLabel.Left - area.Left : 0);
  label_->SetTop(box_->Top() + (box_->Height() - label_->Height()) / 2);
  // The read-only box beside the folder box, under the OK button.
  if (first) {
    if (ReadOnlyOffered) readOnly_->SetCaption("Open as\rread-only");
    // Cleared only on the first placing, so a tick made by the user survives later size changes.
    readOnly_->SetChecked(false);
    readOnly_->SetVisible(ReadOnlyOffered);
  }
  // It ends with the row (the preview pane begins just right of the OK button).
  if (haveOk)
    readOnly_->SetBounds(ok.Left - area.Left, box_->Top(),
                         std::max(1, std::min(ok.Width() + ScaleForDpi(10), row_->Width() - (ok.Left - area.Left))),
                         readOnlyHeight);
  // The preview pane right of the placeholder, from 4 pixels under the top.
  if (this->WithPreview) {
    const int32_t left = area.Right;
    const int32_t width = std::max(1, client.Right - left);
    if (first) {
      preview_->PictureMode = PictureDialog;
      preview_->SetParentWindow(dialog);
      preview_->Place({left, client.Top + 4, left + width, std::max(client.Top + 5, client.Bottom)});
    } else if (preview_->Initialised()) {
      // Down to the bottom of the folder box's line.
      const int32_t editHeight = haveEdit ? edit.Height() : box_->Height();
      // Puts the pane's bottom 3 pixels above the end of the folder line: with the row at 300, an
      // edit height of 20 and the pane at 4, the height is 313 and the bottom 317.
      const int32_t height = std::max(1, row_->Top() + editHeight - preview_->Top() - 3);
      preview_->SetBounds(left, preview_->Top(), width, height);
      preview_->LayOut();
      PreviewCurrentFile();
    }
  }
  // Set last, as it lets PreviewCurrentFile work and makes DoShow pass false for first from now
  // on.
  this->ControlsPlaced = true;
}

template <class Base>
void TExDialog<Base>::DoShow() {
  Base::DoShow();
  // The dialog growing for the folder row reports its new size: the placing that asked for
  // the room goes on with it.
  if (!this->Handle() || reservingRoom_) return;
  PlaceControls(!this->ControlsPlaced);
  // Comes after the placing because the shortening and the separator depend on the box's final
  // width.
  FillFolderBox();
}

template <class Base>
void TExDialog<Base>::DoSelectionChange() {
  Base::DoSelectionChange();
  const std::string name = Base::GetFileName();
  // A skip name suppresses the preview for one selection change at most: it is cleared below
  // whether it matched or not.
  if (!SameTextNoCase(name, SkipPreviewName)) PreviewCurrentFile();
  SkipPreviewName.clear();
}

template <class Base>
void TExDialog<Base>::DoFolderChange() {
  Base::DoFolderChange();
  // Puts back what stood in the file-name box before FolderBoxClick typed a folder path into it,
  // once per pick.
  if (fileNameSaved_) {
    if (const win::HWND edit = FileNameEdit()) win::SetWindowTextA(edit, savedFileName_.c_str());
    fileNameSaved_ = false;
  }
  // The box shows the dialog's folder when the history holds it.
  int32_t index = -1;
  if (FolderHistory && this->Handle()) {
    // The zeroed buffer reads as an empty folder if the message fails, and the box then shows no
    // selection.
    char buffer[4096] = {};
    win::SendMessageA(win::GetParent(this->Handle()), commdlg::CDM_GETFOLDERPATH, sizeof(buffer),
                      reinterpret_cast<LPARAM>(buffer));
    std::string folder = buffer;
    if (!folder.empty()) {
      index = FolderHistory->Names().IndexOf(folder);
      // History entries may end in a slash while the dialog's path does not: "C:/docs" is tried
      // first, then "C:/docs/".
      if (index < 0 && folder.back() != '/') index = FolderHistory->Names().IndexOf(folder + "/");
    }
  }
  box_->SetItemIndex(index);
  PreviewCurrentFile();
}

template <class Base>
void TExDialog<Base>::DoTypeChange() {
  Base::DoTypeChange();
  // The preview format follows the filter row, so the same file has to be shown afresh even though
  // its name has not changed.
  preview_->ForgetFile();
  PreviewCurrentFile();
}

// The member bodies live in this source file, so other files can link only against the two forms
// instantiated here.
template class TExDialog<TOpenDialog>;
template class TExDialog<TSaveDialog>;

// Stores the pointer, not a copy, so the history must outlive its use by the dialog. A null dialog
// or one of another class is left alone.
void SetDialogFolderHistory(TOpenDialog* dialog, TFileList* history) {
  if (auto* open = dynamic_cast<TExDialog<TOpenDialog>*>(dialog))
    open->FolderHistory = history;
  else if (auto* save = dynamic_cast<TExDialog<TSaveDialog>*>(dialog))
    save->FolderHistory = history;
}

void SetDialogTemplateChooser(TOpenDialog* dialog, bool on) {
  if (auto* open = dynamic_cast<TExDialog<TOpenDialog>*>(dialog))
    open->TemplateChooser = on;
  else if (auto* save = dynamic_cast<TExDialog<TSaveDialog>*>(dialog))
    save->TemplateChooser = on;
}

// Every format gets a row, whether or not it can be saved, which keeps row = format + 1 true for
// PreviewFormat. The two catch-all rows follow the formats.
std::string OpenDocumentFilter() {
  std::string filter;
  for (int32_t format = 0; format < kFormatCount; ++format) filter += std::string(FormatFilterRow(format)) + "|";
  return filter + "All Document Types|*.rtf;*.doc;*.docx;*.dot;*.odt;*.cod;*.wri;*.txt|All Files (*.*)|*.*";
}

std::string SaveDocumentFilter() {
  std::string filter;
  for (int32_t format = 0; format < kFormatCount; ++format) {
    // Skipping shifts the rows: if format 1 cannot be saved but 0 and 2 can, format 2 is row 2.
    // That is why save rows go through FormatOfSaveFilterIndex.
    if (!FormatCanBeSaved(format)) continue;
    if (!filter.empty()) filter += "|";
    filter += FormatFilterRow(format);
  }
  return filter;
}

void SetDocumentDialogFilters(TOpenDialog* openDialog, TOpenDialog* saveDialog) {
  if (openDialog) {
    openDialog->SetFilter(OpenDocumentFilter());
    const int32_t row = qv::Options().Internal.OpenDocDlgFilter;
    // A stored row outside 1 to kOpenFilterRows falls back to the row for all documents.
    openDialog->SetFilterIndex(row >= 1 && row <= kOpenFilterRows ? row : kOpenAllDocumentsRow);
  }
  if (saveDialog) saveDialog->SetFilter(SaveDocumentFilter());
}

// The counterpart of SetDocumentDialogFilters; a row out of range leaves the stored choice as it
// was.
void RememberOpenDocumentRow(const TOpenDialog& openDialog) {
  const int32_t row = openDialog.GetFilterIndex();
  if (row >= 1 && row <= kOpenFilterRows) qv::Options().Internal.OpenDocDlgFilter = row;
}

// The request carries values both ways: title, name, folder and filter go into the dialog, and the
// chosen name and filter come back. It is changed only when the dialog was accepted; false also
// stands for a missing main form or dialog.
bool ExecuteFormatSaveDialog(IFormatDialogs::TSaveDialog& request) {
  using TRequest = IFormatDialogs::TSaveDialog;
  TMainForm* form = GetMainForm();
  if (!form) return false;
  // Documents and templates are saved from the Save As dialog's format rows; pictures and
  // e-books have dialogs of their own.
  TSaveDialog* dialog = request.Kind == TRequest::sdPicture ? form->SavePictDlg
                        : request.Kind == TRequest::sdEbook ? form->SaveAsEbookDlg
                                                            : form->SaveAsDlg;
  if (!dialog) return false;
  dialog->SetTitle(request.Title);
  dialog->SetFileName(request.FileName);
  dialog->SetInitialDir(request.Folder);
  if (request.Kind == TRequest::sdPicture) {
    // Picture filters count from 0 and dialog rows from 1, so filter 2 is shown as row 3 and
    // turned back into 2 below. For an e-book the filter is neither set nor read back.
    dialog->SetFilterIndex(request.Filter + 1);
  } else if (request.Kind != TRequest::sdEbook) {
    const int32_t row = SaveFilterIndexOfFormat(request.Filter);
    // A format that cannot be saved (or none) offers the first row.
    dialog->SetFilterIndex(row >= 1 && FormatOfSaveFilterIndex(row) == request.Filter ? row : 1);
  }
  if (!dialog->Execute()) return false;
  request.FileName = dialog->GetFileName();
  const int32_t index = dialog->GetFilterIndex();
  if (request.Kind == TRequest::sdPicture)
    request.Filter = index - 1;
  else if (request.Kind != TRequest::sdEbook)
    request.Filter = FormatOfSaveFilterIndex(index);
  return true;
}

}  // namespace qv
