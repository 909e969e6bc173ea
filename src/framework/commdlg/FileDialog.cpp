// The file open and save dialogs (the explorer form).
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/Forms.h"
#include "framework/StandardControls.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/CommDlgInternal.h"
#include "framework/commdlg/DialogTemplates.h"
#include "framework/commdlg/FolderListBox.h"
#include "framework/commdlg/FolderView.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowMessageBox.h"

namespace qv::commdlg {

namespace {

// Runs the open and save dialogs as a modal form that reads from and answers into the caller's
// OPENFILENAMEA record. RunFileDialog checks the record and loads a template; Run then builds the
// controls, the child window for the hook, the layout and the first folder, in that order. User
// actions change folder_, typeIndex_ or the name box, refresh the list and reach the hook through
// Notify, which sends WM_NOTIFY to the child window. OkPressed resolves the typed names, validates
// them, asks the hook and only then stores the result.
constexpr char kFileDialogChildClass[] = "QvFileDialogChild";
// The standard controls' area at its smallest and as it opens without a remembered size.
constexpr int32_t kFileCoreMinWidth = 420, kFileCoreMinHeight = 260;
constexpr int32_t kFileCoreWidth = 540, kFileCoreHeight = 340;

std::string FileDialogBaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The extension of a name (after its last "." when that is not the first character); "".
std::string FileDialogExtension(const std::string& name) {
  // Working on the base name keeps a dot in a folder from counting: "/a.b/readme" gives "",
  // "x.tar.gz" gives "gz" and ".profile" gives "".
  const std::string base = FileDialogBaseName(name);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos || dot == 0 ? std::string() : base.substr(dot + 1);
}

// Compares without regard to case for A to Z only; other bytes, such as those of UTF-8 letters,
// must match exactly.
bool FileDialogSameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

// The names of the file-name box: several in double quotes, else the whole text less
// trailing spaces.
std::vector<std::string> FileDialogNames(const std::string& text) {
  // Empty names are never added, so callers may read names[0][0] once they know the list is not
  // empty.
  std::vector<std::string> names;
  if (text.find('"') != std::string::npos) {
    size_t i = 0;
    while ((i = text.find('"', i)) != std::string::npos) {
      const size_t end = text.find('"', i + 1);
      // An opening quote without a partner ends the scan and its text is dropped; text between
      // quoted names is passed over too.
      if (end == std::string::npos) break;
      if (end > i + 1) names.push_back(text.substr(i + 1, end - i - 1));
      i = end + 1;
    }
    return names;
  }
  std::string name = text;
  while (!name.empty() && name.back() == ' ') name.pop_back();
  if (!name.empty()) names.push_back(name);
  return names;
}

std::string FileDialogCurrentFolder() {
  const std::string folder = qv::CurrentFolder();
  // The root stands in when the current folder no longer exists, so the dialog has something to
  // list.
  return FolderExists(folder) ? folder : std::string("/");
}

// Returns the size the whole text needs with its terminator, even when less was copied. Ten
// characters into a buffer of 5 store 4 and a null and return 11; a null buffer or size 0 just
// asks for the size.
LRESULT FileDialogCopyText(const std::string& text, WPARAM size, LPARAM buffer) {
  const auto needed = static_cast<LRESULT>(text.size() + 1);
  auto* out = reinterpret_cast<char*>(buffer);
  if (out && size > 0) {
    const size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(out, text.data(), n);
    out[n] = 0;
  }
  return needed;
}

// The form borrows the caller's record for its whole life and owns the template and the child
// window. The controls belong to the form as components, so the pointers to them are never deleted
// here.
class TFileDialogForm : public TForm {
 public:
  TFileDialogForm(OPENFILENAMEA* ofn, bool save, std::unique_ptr<TDialogTemplate> dialogTemplate)
      : TForm(nullptr), ofn_(ofn), save_(save), template_(std::move(dialogTemplate)) {}
  ~TFileDialogForm() override {
    // Run normally destroys the child window itself; this covers a form that goes away before
    // that, since ChildProc is bound to this object.
    if (child_ && win::IsWindow(child_)) win::DestroyWindow(child_);
  }

  bool Run();

  void WndProc(TMessageRecord& message) override;

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    params.WndParent = DialogOwnerWindow(ofn_->hwndOwner);
  }

 private:
  bool Flag(uint32_t flag) const { return (ofn_->Flags & flag) != 0; }
  std::string Title() const { return ofn_->lpstrTitle ? ofn_->lpstrTitle : (save_ ? "Save As" : "Open"); }
  void BuildControls();
  void CreateChildDialog();
  void Layout();
  void ChooseInitialFolder();
  // Lists the folder; notify: CDN_FOLDERCHANGE follows.
  void Navigate(const std::string& folder, bool notify);
  void RefreshView();
  std::string CurrentPatterns() const;
  LRESULT Notify(win::UINT code);
  void SelectionChanged();
  void TypeChanged();
  void OkPressed();
  // The checks before closing; false keeps the dialog open.
  bool Validate(const std::vector<std::string>& paths);
  bool Ask(const std::string& text, win::UINT type, int refuse);
  // Writes the result into the caller's record; false when the buffer is too small.
  bool StoreResult(const std::vector<std::string>& names, const std::vector<std::string>& paths);
  std::string CurrentPath();
  static LRESULT ChildProc(void* object, win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam);

  // Not owned: it must outlive the form, and both Notify and StoreResult write to it.
  OPENFILENAMEA* ofn_;
  bool save_;
  std::unique_ptr<TDialogTemplate> template_;
  win::HWND child_;
  // Pixels the dialog needs to the right of and below the standard controls' area. The template
  // sets both, and CDM_RESERVEBOTTOM can raise the lower one.
  int32_t extraRight_ = 0, extraBottom_ = 0;
  std::string folder_;
  // A wildcard typed into the name box. While it is set it wins over the chosen file type; a new
  // folder or type clears it.
  std::string patternOverride_;
  std::vector<TFilterPair> filters_;
  // Counts from 0, while nFilterIndex in the record counts from 1, hence the -1 on reading and +1
  // on writing.
  int32_t typeIndex_ = 0;
  bool closingWithError_ = false;

  TLabel* lookInLabel_ = nullptr;
  TLabel* folderLabel_ = nullptr;
  TButton* upButton_ = nullptr;
  TFolderListBox* view_ = nullptr;
  TLabel* fileNameLabel_ = nullptr;
  TEdit* fileNameEdit_ = nullptr;
  TLabel* typeLabel_ = nullptr;
  TComboBox* typeCombo_ = nullptr;
  TButton* okButton_ = nullptr;
  TButton* cancelButton_ = nullptr;
  TCheckBox* readOnlyBox_ = nullptr;
};

// The hook sees each message of the child window first. A nonzero answer becomes the message's
// result, which is how a refusal of CDN_FILEOK gets back to OkPressed; zero passes the message to
// the default procedure.
LRESULT TFileDialogForm::ChildProc(void* object, win::HWND window, win::UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* form = static_cast<TFileDialogForm*>(object);
  if (form->Flag(OFN_ENABLEHOOK) && form->ofn_->lpfnHook) {
    const uintptr_t answer = form->ofn_->lpfnHook(window, msg, wParam, lParam);
    if (answer) return static_cast<LRESULT>(answer);
  }
  return win::DefWindowProcA(window, msg, wParam, lParam);
}

// Creates the controls without positions, which Layout gives them later. The control ids let a
// hook find them by number.
void TFileDialogForm::BuildControls() {
  SetCaption(Title());
  SetBorderStyle(Flag(OFN_ENABLESIZING) ? bsSizeable : bsDialog);
  SetBorderIcons(biSystemMenu);
  SetColor(clBtnFace);
  HandleNeeded();

  lookInLabel_ = MakeDialogLabel(this, "Look &in:", 0);
  folderLabel_ = MakeDialogLabel(this, "", kIdFolderLabel);
  upButton_ = MakeDialogButton(this, "Up", kIdUpButton);
  upButton_->OnClick = [this](TControl*) {
    const std::string parent = ParentFolder(folder_);
    // At the root there is no different parent, so the button does nothing there and no folder
    // change is reported.
    if (!parent.empty() && parent != folder_) Navigate(parent, true);
  };

  view_ = new TFolderListBox(this);
  view_->SetParent(this);
  view_->SetMultiSelect(Flag(OFN_ALLOWMULTISELECT));
  view_->OnClick = [this](TControl*) { SelectionChanged(); };
  view_->OnDblClick = [this](TControl*) {
    const TFolderEntry* entry = view_->Entry(view_->GetItemIndex());
    if (!entry) return;
    if (entry->IsFolder) {
      Navigate(JoinPath(folder_, entry->Name), true);
    } else {
      // The double-clicked file replaces whatever the box held, so OkPressed resolves this one
      // name.
      fileNameEdit_->SetCaption(entry->Name);
      OkPressed();
    }
  };
  view_->OnKeyDown = [this](TControl*, uint16_t& key, TShiftState) {
    if (key == VK_BACK) {
      upButton_->Click();
      // Clearing the key marks it as handled, so the list does not also act on it.
      key = 0;
    }
  };

  fileNameLabel_ = MakeDialogLabel(this, "File &name:", kIdFileNameLabel);
  fileNameEdit_ = new TEdit(this);
  fileNameEdit_->SetParent(this);
  SetControlId(fileNameEdit_, kIdFileNameEdit);

  typeLabel_ = MakeDialogLabel(this, save_ ? "Save as &type:" : "Files of &type:", kIdTypeLabel);
  typeCombo_ = new TComboBox(this);
  typeCombo_->SetParent(this);
  typeCombo_->SetStyle(csDropDownList);
  SetControlId(typeCombo_, kIdTypeCombo);
  // Rows of the combo box and elements of filters_ keep the same order, so one index serves for
  // both.
  filters_ = SplitFilterMultiString(ofn_->lpstrFilter);
  for (const TFilterPair& pair : filters_) typeCombo_->Items()->Add(pair.Description);
  const int32_t count = static_cast<int32_t>(filters_.size());
  // With 3 filters, nFilterIndex 0 gives 0, 2 gives 1 and 9 gives 2. Without filters the result is
  // 0, and CurrentPatterns checks the size before it uses it.
  typeIndex_ = std::clamp(static_cast<int32_t>(ofn_->nFilterIndex) - 1, 0, std::max(0, count - 1));
  if (count > 0) typeCombo_->SetItemIndex(typeIndex_);
  // Attached after the first selection, so the opening choice cannot run TypeChanged before a
  // folder is set.
  typeCombo_->OnChange = [this](TControl*) { TypeChanged(); };

  okButton_ = MakeDialogButton(this, save_ ? "&Save" : "&Open", kIdOk);
  okButton_->SetDefault(true);
  okButton_->OnClick = [this](TControl*) { OkPressed(); };
  cancelButton_ = MakeDialogButton(this, "Cancel", kIdCancel);
  cancelButton_->SetCancel(true);
  cancelButton_->SetModalResult(mrCancel);

  readOnlyBox_ = new TCheckBox(this);
  readOnlyBox_->SetParent(this);
  readOnlyBox_->SetCaption("Open as &read-only");
  readOnlyBox_->SetChecked(Flag(OFN_READONLY));
  readOnlyBox_->SetVisible(!Flag(OFN_HIDEREADONLY));
  SetControlId(readOnlyBox_, kIdReadOnly);
  SetActiveControl(fileNameEdit_);
}

// Makes the window that the hook talks to, with the template's controls in it. It is created even
// without a hook or template, since Run treats a missing child window as a failed start.
void TFileDialogForm::CreateChildDialog() {
  win::WNDCLASSA wc;
  wc.lpfnWndProc = &win::DefWindowProcA;
  wc.hbrBackground = 16;  // the button face
  wc.lpszClassName = kFileDialogChildClass;
  win::RegisterClassA(wc);  // fails harmlessly when already registered
  uint32_t style = win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS;
  // The template's own style replaces the default one, but the window must stay a child of the
  // form whatever the template says.
  if (template_) style = static_cast<uint32_t>(template_->Style) | win::WS_CHILD;
  child_ = win::CreateWindowExA(template_ ? static_cast<uint32_t>(template_->ExStyle) : 0, kFileDialogChildClass, "",
                                style, 0, 0, 0, 0, Handle(), 0, 0, nullptr);
  if (!child_) return;
  // The window procedure is replaced only after creation, so the hook does not see the creation
  // messages.
  win::SetWindowLongPtrA(child_, win::GWL_WNDPROC,
                         win::WndProcToLong(win::WNDPROC::Bind(&TFileDialogForm::ChildProc, this)));
  if (template_) {
    CreateTemplateControls(*template_, child_);
    // Starting from the template's full size means a template without a kIdStaticArea item adds no
    // extra room. With CX 310 and an area of 280 units at line height 13, 465 - 420 leaves 45
    // pixels on the right.
    int32_t areaWidth = DialogUnitsToPixelsX(template_->CX), areaHeight = DialogUnitsToPixelsY(template_->CY);
    for (int32_t i = 0; i < template_->ItemCount(); ++i)
      if (const TDialogTemplateItem* item = template_->Item(i); item->Id == kIdStaticArea) {
        areaWidth = DialogUnitsToPixelsX(item->CX);
        areaHeight = DialogUnitsToPixelsY(item->CY);
      }
    extraRight_ = std::max(0, DialogUnitsToPixelsX(template_->CX) - areaWidth);
    extraBottom_ = std::max(0, DialogUnitsToPixelsY(template_->CY) - areaHeight);
  }
  // The child window covers the whole client area, so it goes to the bottom of the stacking order
  // to keep the standard controls above it.
  win::SetWindowPos(child_, win::HWND_BOTTOM, 0, 0, 0, 0, win::SWP_NOMOVE | win::SWP_NOSIZE | win::SWP_NOACTIVATE);
  // The controls a hook places in the child window share the dialog's keyboard.
  AddHostWindow(child_);
}

void TFileDialogForm::Layout() {
  // Size messages can arrive before BuildControls has made the list.
  if (!view_) return;
  const TRect client = GetClientRect();
  // The standard controls get what the extra room leaves, but never less than their minimum; in a
  // smaller client area they run past its edge rather than overlap.
  const int32_t w = std::max(kFileCoreMinWidth, client.Width() - extraRight_);
  const int32_t h = std::max(kFileCoreMinHeight, client.Height() - extraBottom_);
  constexpr int32_t m = 8, labelWidth = 96, buttonWidth = 80;
  lookInLabel_->SetBounds(m, m + 4, 64, 16);
  folderLabel_->SetBounds(m + 68, m + 4, w - 2 * m - 68 - 32, 16);
  upButton_->SetBounds(w - m - 28, m, 28, 24);
  // The rows are measured from the bottom and the list takes the rest: with h = 340 the name row
  // is at 256, the type row at 286, and the list runs from 40 for 208 pixels.
  const int32_t rowName = h - 84, rowType = h - 54;
  view_->SetBounds(m, m + 32, w - 2 * m, rowName - 8 - (m + 32));
  const int32_t editWidth = w - 2 * m - labelWidth - buttonWidth - 8;
  fileNameLabel_->SetBounds(m, rowName + 4, labelWidth - 4, 16);
  fileNameEdit_->SetBounds(m + labelWidth, rowName, editWidth, 22);
  okButton_->SetBounds(w - m - buttonWidth, rowName - 1, buttonWidth, 24);
  typeLabel_->SetBounds(m, rowType + 4, labelWidth - 4, 16);
  typeCombo_->SetBounds(m + labelWidth, rowType, editWidth, 22);
  cancelButton_->SetBounds(w - m - buttonWidth, rowType - 1, buttonWidth, 24);
  readOnlyBox_->SetBounds(m + labelWidth, h - 26, 200, 20);
  if (child_) {
    // The template's area control is given the same rectangle as the standard controls, so a hook
    // can read from it where they lie.
    if (const win::HWND area = DialogItem(child_, kIdStaticArea))
      win::SetWindowPos(area, win::HWND(), 0, 0, w, h, win::SWP_NOZORDER | win::SWP_NOACTIVATE);
    win::SetWindowPos(child_, win::HWND(), 0, 0, std::max(client.Width(), w + extraRight_),
                      std::max(client.Height(), h + extraBottom_), win::SWP_NOZORDER | win::SWP_NOACTIVATE);
  }
}

std::string TFileDialogForm::CurrentPatterns() const {
  if (!patternOverride_.empty()) return patternOverride_;
  if (typeIndex_ < static_cast<int32_t>(filters_.size())) return filters_[static_cast<size_t>(typeIndex_)].Patterns;
  return std::string();
}

void TFileDialogForm::RefreshView() {
  view_->Fill(folder_, CurrentPatterns(), false);
  // The root is shown as it is because its base name would be empty.
  folderLabel_->SetCaption(folder_ == "/" ? folder_ : FileDialogBaseName(folder_));
}

// Sets the folder without checking that it exists; callers pass one they have tested or taken from
// the list. The typed wildcard is cleared before the refresh, so the new folder is listed by the
// chosen file type.
void TFileDialogForm::Navigate(const std::string& folder, bool notify) {
  folder_ = WithoutTrailingSlash(folder);
  patternOverride_.clear();
  RefreshView();
  if (notify) Notify(CDN_FOLDERCHANGE);
}

void TFileDialogForm::ChooseInitialFolder() {
  // The length is bounded by nMaxFile, so a buffer without a terminator is not read past its end.
  std::string initial = ofn_->lpstrFile ? std::string(ofn_->lpstrFile, strnlen(ofn_->lpstrFile, ofn_->nMaxFile)) : "";
  std::string folder;
  const size_t slash = initial.rfind('/');
  // A folder in the given name comes first: with "docs/a.txt" and current folder /home/u the
  // dialog opens /home/u/docs and the box holds "a.txt". If that folder does not exist, the text
  // stays whole and lpstrInitialDir, then the current folder, is tried.
  if (slash != std::string::npos) {
    std::string part = slash == 0 ? "/" : initial.substr(0, slash);
    if (part[0] != '/') part = JoinPath(FileDialogCurrentFolder(), part);
    if (FolderExists(part)) {
      folder = NormalizePath(part);
      initial = initial.substr(slash + 1);
    }
  }
  if (folder.empty() && ofn_->lpstrInitialDir && FolderExists(ofn_->lpstrInitialDir))
    folder = NormalizePath(ofn_->lpstrInitialDir[0] == '/' ? std::string(ofn_->lpstrInitialDir)
                                                          : JoinPath(FileDialogCurrentFolder(), ofn_->lpstrInitialDir));
  if (folder.empty()) folder = FileDialogCurrentFolder();
  fileNameEdit_->SetCaption(initial);
  // No notification here: Run sends CDN_FOLDERCHANGE itself, once the hook has had WM_INITDIALOG.
  Navigate(folder, false);
}

// Returns the hook's answer, or 0 without a child window. The record lives on the stack, which
// works because SendMessageA returns only after the message is handled.
LRESULT TFileDialogForm::Notify(win::UINT code) {
  if (!child_) return 0;
  OFNOTIFYA notify;
  notify.hdr.hwndFrom = Handle();
  notify.hdr.code = code;
  notify.lpOFN = ofn_;
  // Brought up to date before each notification, so the hook reads the current file type from the
  // record.
  ofn_->nFilterIndex = static_cast<uint32_t>(typeIndex_ + 1);
  return win::SendMessageA(child_, win::WM_NOTIFY, 0, reinterpret_cast<LPARAM>(&notify));
}

void TFileDialogForm::SelectionChanged() {
  std::vector<std::string> files;
  // Selected folders are left out; if nothing but folders is selected, the box keeps its text,
  // though the hook is still told.
  for (int32_t i = 0; i < view_->EntryCount(); ++i)
    if (view_->Selected(i) && !view_->Entry(i)->IsFolder) files.push_back(view_->Entry(i)->Name);
  if (files.size() == 1) {
    fileNameEdit_->SetCaption(files[0]);
  } else if (files.size() > 1) {
    std::string text;
    // Two files become "a.txt" "b.txt" with the quotes, the form that FileDialogNames takes apart
    // again.
    for (const std::string& name : files) text += (text.empty() ? "\"" : " \"") + name + "\"";
    fileNameEdit_->SetCaption(text);
  }
  Notify(CDN_SELCHANGE);
}

void TFileDialogForm::TypeChanged() {
  const int32_t index = typeCombo_->GetItemIndex();
  // Choosing the same type again neither refreshes the list nor clears a typed wildcard.
  if (index < 0 || index == typeIndex_) return;
  typeIndex_ = index;
  patternOverride_.clear();
  RefreshView();
  Notify(CDN_TYPECHANGE);
}

// Answers for the first name only and gives the folder when the box is empty. The path is as
// typed, before the default extension and the normalizing that OkPressed applies.
std::string TFileDialogForm::CurrentPath() {
  const std::vector<std::string> names = FileDialogNames(fileNameEdit_->GetCaption());
  if (names.empty()) return folder_;
  return names[0][0] == '/' ? names[0] : JoinPath(folder_, names[0]);
}

// False only when the user's answer equals refuse. Callers with a plain OK box pass 0 and ignore
// the result.
bool TFileDialogForm::Ask(const std::string& text, win::UINT type, int refuse) {
  return win::MessageBoxA(Handle(), text.c_str(), Title().c_str(), type) != refuse;
}

void TFileDialogForm::OkPressed() {
  // Enter on a folder of the view opens it.
  if (view_->Focused()) {
    const TFolderEntry* entry = view_->Entry(view_->GetItemIndex());
    if (entry && entry->IsFolder && view_->Selected(view_->GetItemIndex())) {
      Navigate(JoinPath(folder_, entry->Name), true);
      return;
    }
  }
  std::vector<std::string> names = FileDialogNames(fileNameEdit_->GetCaption());
  if (names.empty()) return;
  if (names.size() > 1 && !Flag(OFN_ALLOWMULTISELECT)) {
    // Without multiple selection, further quoted names are dropped and the first one is used.
    names.resize(1);
  }
  if (names.size() == 1) {
    const std::string& name = names[0];
    if (name.find_first_of("*?") != std::string::npos) {
      // A name such as "*.txt" is a filter and not a file: the list is refreshed and the dialog
      // stays open.
      patternOverride_ = name;
      RefreshView();
      return;
    }
    const std::string path = NormalizePath(name[0] == '/' ? name : JoinPath(folder_, name));
    // A typed folder is entered instead of returned, and the box is emptied so that the next OK
    // does not resolve the same text again.
    if (FolderExists(path)) {
      fileNameEdit_->SetCaption("");
      Navigate(path, true);
      return;
    }
  }
  std::string defExt = ofn_->lpstrDefExt ? ofn_->lpstrDefExt : "";
  if (!defExt.empty() && defExt[0] == '.') defExt.erase(0, 1);
  std::vector<std::string> paths;
  for (std::string& name : names) {
    std::string path = NormalizePath(name[0] == '/' ? name : JoinPath(folder_, name));
    // Opening "notes" with default extension "txt" keeps the name when such a file exists and else
    // tries "notes.txt"; saving appends the extension whenever the name has none.
    if (!defExt.empty() && FileDialogExtension(path).empty() && (save_ || !FileExists(path))) {
      path += "." + defExt;
      name += "." + defExt;
    }
    paths.push_back(path);
  }
  if (!Validate(paths)) return;
  // The hook is asked after the dialog's own checks and before the result is written; a nonzero
  // answer keeps the dialog open. It can fetch the path with CDM_GETFILEPATH.
  if (Notify(CDN_FILEOK)) return;
  if (!StoreResult(names, paths)) {
    // The dialog closes here too, since the user cannot enlarge the caller's buffer; Run then
    // reports failure.
    closingWithError_ = true;
    SetModalResult(mrAbort);
    return;
  }
  if (!Flag(OFN_NOCHANGEDIR) && chdir(folder_.c_str()) != 0) {
    // The current folder stays where it was.
  }
  SetModalResult(mrOk);
}

bool TFileDialogForm::Validate(const std::vector<std::string>& paths) {
  if (Flag(OFN_NOVALIDATE)) return true;
  for (const std::string& path : paths) {
    const std::string name = FileDialogBaseName(path);
    // OFN_FILEMUSTEXIST includes the folder check, so a missing folder gets its own message before
    // the one for a missing file.
    if ((Flag(OFN_PATHMUSTEXIST) || Flag(OFN_FILEMUSTEXIST)) && !FolderExists(ParentFolder(path))) {
      Ask(path + "\nPath does not exist.\nCheck the path and try again.", win::MB_OK | win::MB_ICONWARNING, 0);
      return false;
    }
    const bool exists = FileExists(path);
    if (!save_ && Flag(OFN_FILEMUSTEXIST) && !exists) {
      Ask(name + "\nFile not found.\nCheck the file name and try again.", win::MB_OK | win::MB_ICONWARNING, 0);
      return false;
    }
    if (exists && Flag(OFN_NOREADONLYRETURN) && access(path.c_str(), W_OK) != 0) {
      Ask(name + "\nThis file is set to read-only.\nTry again with a different file name.",
          win::MB_OK | win::MB_ICONWARNING, 0);
      return false;
    }
    // Asked last, so the user is not asked to replace a file that another check would refuse.
    if (save_ && exists && Flag(OFN_OVERWRITEPROMPT) &&
        !Ask(name + " already exists.\nDo you want to replace it?", win::MB_YESNO | win::MB_ICONWARNING, win::IDNO))
      return false;
  }
  return true;
}

// The whole text is built first and compared with nMaxFile, so the buffer gets either the complete
// result or, on failure, at most the needed size.
bool TFileDialogForm::StoreResult(const std::vector<std::string>& names, const std::vector<std::string>& paths) {
  const bool multi = Flag(OFN_ALLOWMULTISELECT);
  std::string out;
  uint16_t offset = 0, extension = 0;
  if (paths.size() == 1) {
    out = paths[0];
    out.push_back('\0');
    const size_t slash = paths[0].rfind('/');
    // For "/home/u/a.txt" the last slash is at 7, so the name starts at 8 and the extension at 13
    // - 3 = 10. Without an extension that field stays 0.
    offset = static_cast<uint16_t>(std::min<size_t>(slash + 1, 0xFFFF));
    const std::string ext = FileDialogExtension(paths[0]);
    if (!ext.empty()) extension = static_cast<uint16_t>(std::min<size_t>(paths[0].size() - ext.size(), 0xFFFF));
  } else {
    // Several files give the folder, then the names, each ended by a null: "/home/u", "a.txt",
    // "b.txt", with the first name at offset 8. A file from another folder keeps its full path.
    out = folder_;
    out.push_back('\0');
    offset = static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF));
    for (size_t i = 0; i < paths.size(); ++i) {
      out += ParentFolder(paths[i]) == folder_ ? FileDialogBaseName(paths[i]) : paths[i];
      out.push_back('\0');
    }
  }
  // Ends the list with an empty string, even when multiple selection was allowed but one file was
  // chosen.
  if (multi) out.push_back('\0');
  if (out.size() > ofn_->nMaxFile) {
    if (ofn_->nMaxFile >= 2) {
      // The needed size goes into the first two bytes, low byte first: 300 is stored as 0x2C,
      // 0x01. It is capped at 0xFFFF.
      const size_t needed = std::min<size_t>(out.size(), 0xFFFF);
      ofn_->lpstrFile[0] = static_cast<char>(needed & 0xFF);
      ofn_->lpstrFile[1] = static_cast<char>((needed >> 8) & 0xFF);
    }
    SetCommDlgError(FNERR_BUFFERTOOSMALL);
    return false;
  }
  std::memcpy(ofn_->lpstrFile, out.data(), out.size());
  ofn_->nFileOffset = offset;
  ofn_->nFileExtension = extension;
  if (ofn_->lpstrFileTitle && ofn_->nMaxFileTitle > 0) {
    const std::string title = FileDialogBaseName(paths[0]);
    const size_t n = std::min<size_t>(title.size(), ofn_->nMaxFileTitle - 1);
    std::memcpy(ofn_->lpstrFileTitle, title.data(), n);
    ofn_->lpstrFileTitle[n] = 0;
  }
  // Both bits are results here, so the values the caller passed in are cleared before they are set
  // anew.
  uint32_t flags = ofn_->Flags & ~(OFN_READONLY | OFN_EXTENSIONDIFFERENT);
  // A hidden box does not count, even if OFN_READONLY came in and checked it.
  if (readOnlyBox_->Visible() && readOnlyBox_->Checked()) flags |= OFN_READONLY;
  if (ofn_->lpstrDefExt && *ofn_->lpstrDefExt) {
    std::string defExt = ofn_->lpstrDefExt;
    if (defExt[0] == '.') defExt.erase(0, 1);
    if (!FileDialogSameText(FileDialogExtension(paths[0]), defExt)) flags |= OFN_EXTENSIONDIFFERENT;
  }
  ofn_->Flags = flags;
  ofn_->nFilterIndex = static_cast<uint32_t>(typeIndex_ + 1);
  (void)names;
  return true;
}

void TFileDialogForm::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case CDM_GETFILEPATH: message.Result = FileDialogCopyText(CurrentPath(), message.WParam, message.LParam); return;
    case CDM_GETFOLDERPATH: message.Result = FileDialogCopyText(folder_, message.WParam, message.LParam); return;
    case CDM_GETSPEC:
      message.Result = FileDialogCopyText(fileNameEdit_ ? fileNameEdit_->GetCaption() : "", message.WParam, message.LParam);
      return;
    case CDM_RESERVEBOTTOM: {
      // The reserve can only grow: with 20 pixels held and 60 wanted, the client area gets 40
      // more. The new value is stored before the resize, because the size messages that follow
      // compute with it.
      const int32_t wanted = static_cast<int32_t>(std::min<WPARAM>(message.WParam, 4096));
      if (wanted > extraBottom_) {
        const int32_t grow = wanted - extraBottom_;
        extraBottom_ = wanted;
        if (HandleAllocated()) SetClientHeight(GetClientHeight() + grow);
        Layout();
      }
      message.Result = extraBottom_;
      return;
    }
    case win::WM_WINDOWPOSCHANGING:
      // A change without a new size is left alone, since its cx and cy do not count.
      if (auto* pos = reinterpret_cast<win::WINDOWPOS*>(message.LParam); pos && !(pos->flags & win::SWP_NOSIZE)) {
        // The dialog keeps room for its controls.
        TRect window, client;
        if (HandleAllocated() && win::GetWindowRect(Handle(), window) && win::GetClientRect(Handle(), client)) {
          // The limits are for the client area, so the frame's thickness, window size less client
          // size, is added to them.
          pos->cx = std::max(pos->cx, kFileCoreMinWidth + extraRight_ + window.Width() - client.Width());
          pos->cy = std::max(pos->cy, kFileCoreMinHeight + extraBottom_ + window.Height() - client.Height());
        }
      }
      break;
    default: break;
  }
  TForm::WndProc(message);
  // Runs after the base class has handled the message, so that Layout works with the form's new
  // size.
  if (message.Msg == win::WM_SIZE) Layout();
}

bool TFileDialogForm::Run() {
  BuildControls();
  // Must come before the first sizing, since the template in it decides extraRight_ and
  // extraBottom_.
  CreateChildDialog();
  if (!child_) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return false;
  }
  // The first size: the standard controls' area plus the template's, in the middle of the
  // screen (a hook may size and place the dialog again).
  SetClientSize(kFileCoreWidth + extraRight_, kFileCoreHeight + extraBottom_);
  const TRect screen = MainScreenRect();
  SetBounds(screen.Left + (screen.Width() - Width()) / 2, screen.Top + (screen.Height() - Height()) / 2, Width(),
            Height());
  Layout();
  ChooseInitialFolder();
  // The hook gets the caller's record as lParam while the controls exist and the first folder is
  // listed. The layout is repeated afterwards because the hook may have changed sizes.
  if (Flag(OFN_ENABLEHOOK) && ofn_->lpfnHook)
    win::SendMessageA(child_, WM_INITDIALOG, 0, reinterpret_cast<LPARAM>(ofn_));
  Layout();
  Notify(CDN_INITDONE);
  Notify(CDN_FOLDERCHANGE);
  const TModalResult result = ShowModal();
  if (child_ && win::IsWindow(child_)) win::DestroyWindow(child_);
  // Cleared so that the destructor does not act on a destroyed window and Notify has no target.
  child_ = win::HWND();
  return result == mrOk && !closingWithError_;
}

bool RunFileDialog(OPENFILENAMEA* ofn, bool save) {
  SetCommDlgError(0);
  // The size is checked before other fields are read, as it shows which record layout the caller
  // filled in. A null record gets the same error.
  if (!ofn || (ofn->lStructSize != kOpenFileNameSize && ofn->lStructSize != 88)) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return false;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0 || !Application()) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return false;
  }
  std::unique_ptr<TDialogTemplate> dialogTemplate;
  // Loaded before the form exists, so a missing name and an unreadable template each give their
  // own error and no window appears.
  if (ofn->Flags & OFN_ENABLETEMPLATE) {
    if (!ofn->lpTemplateName) {
      SetCommDlgError(CDERR_NOTEMPLATE);
      return false;
    }
    dialogTemplate = LoadDialogTemplate(ofn->lpTemplateName);
    if (!dialogTemplate) {
      SetCommDlgError(CDERR_FINDRESFAILURE);
      return false;
    }
  }
  auto form = std::make_unique<TFileDialogForm>(ofn, save, std::move(dialogTemplate));
  return form->Run();
}

}  // namespace

bool GetOpenFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, false); }
bool GetSaveFileNameA(OPENFILENAMEA* ofn) { return RunFileDialog(ofn, true); }

}  // namespace qv::commdlg
