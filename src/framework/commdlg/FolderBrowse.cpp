// The folder browser over the file dialogs' folder view.
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "framework/Forms.h"
#include "framework/StandardControls.h"
#include "framework/commdlg/CommDlg.h"
#include "framework/commdlg/CommDlgInternal.h"
#include "framework/commdlg/FolderListBox.h"
#include "framework/commdlg/FolderView.h"
#include "platform/keyboard/VirtualKeys.h"

namespace qv::commdlg {

namespace {

// Lets the user pick a folder by walking through a list, one level at a time. Run builds the form,
// chooses the first listing and waits for the modal result; the handlers for double-click, the Up
// button and Backspace move by calling Show, which refills the list. The list itself holds the
// current folder, so the form keeps no copy. BrowseFolderDialog wraps this for callers, and
// InstallFolderBrowser hands that function to SetFolderBrowser.
class TFolderBrowseForm : public TForm {
 public:
  explicit TFolderBrowseForm(const std::string& title) : TForm(nullptr), title_(title) {}
  // The chosen folder; empty on Cancel.
  std::string Run(const std::string& folder);

 protected:
  void CreateParams(TCreateParams& params) override {
    TForm::CreateParams(params);
    TApp* app = Application();
    TForm* main = app ? app->MainForm() : nullptr;
    // The main form is the owner only once its window exists; otherwise DialogOwnerWindow gets a
    // null handle and chooses.
    params.WndParent = DialogOwnerWindow(main && main->HandleAllocated() ? main->Handle() : win::HWND());
  }

 private:
  // Lists folder and selects the entry named select (none when empty or absent).
  void Show(const std::string& folder, const std::string& select);

  std::string title_;
  TLabel* folderLabel_ = nullptr;
  TFolderListBox* view_ = nullptr;
};

void TFolderBrowseForm::Show(const std::string& folder, const std::string& select) {
  view_->Fill(folder, "", true);
  // The text after the last slash would be empty for the root, so "/" is shown whole.
  folderLabel_->SetCaption(folder == "/" ? folder : folder.substr(folder.rfind('/') + 1));
  const int32_t index = select.empty() ? -1 : view_->IndexOfName(select);
  view_->SetItemIndex(index);
}

std::string TFolderBrowseForm::Run(const std::string& folder) {
  SetCaption("Browse For Folder");
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetColor(clBtnFace);
  SetClientSize(340, 330);
  HandleNeeded();
  TLabel* titleLabel = MakeDialogLabel(this, title_, 0);
  titleLabel->SetBounds(10, 8, 320, 32);
  folderLabel_ = MakeDialogLabel(this, "", kIdFolderLabel);
  folderLabel_->SetBounds(10, 44, 284, 16);
  TButton* up = MakeDialogButton(this, "Up", kIdUpButton);
  up->SetBounds(302, 40, 28, 24);
  view_ = new TFolderListBox(this);
  view_->SetParent(this);
  view_->SetBounds(10, 68, 320, 212);
  TButton* ok = MakeDialogButton(this, "OK", kIdOk);
  ok->SetBounds(170, 294, 76, 24);
  ok->SetDefault(true);
  ok->SetModalResult(mrOk);
  TButton* cancel = MakeDialogButton(this, "Cancel", kIdCancel);
  cancel->SetBounds(254, 294, 76, 24);
  cancel->SetCancel(true);
  cancel->SetModalResult(mrCancel);

  // Going up selects the folder just left: from /home/u/docs it lists /home/u with "docs" marked.
  // At the root nothing happens.
  auto goUp = [this] {
    const std::string current = view_->Folder();
    const std::string parent = ParentFolder(current);
    if (parent.empty() || parent == current) return;
    const size_t slash = current.rfind('/');
    Show(parent, current.substr(slash + 1));
  };
  up->OnClick = [goUp](TControl*) { goUp(); };
  view_->OnDblClick = [this](TControl*) {
    if (const TFolderEntry* entry = view_->Entry(view_->GetItemIndex()))
      Show(JoinPath(view_->Folder(), entry->Name), "");
  };
  view_->OnKeyDown = [goUp](TControl*, uint16_t& key, TShiftState) {
    if (key == VK_BACK) {
      goUp();
      key = 0;
    }
  };

  const std::string given = WithoutTrailingSlash(folder);
  // An existing absolute folder is shown selected within its parent, so OK at once returns that
  // same folder. The root has no parent to list and is opened itself below.
  if (!given.empty() && given[0] == '/' && FolderExists(given) && given != "/") {
    const std::string normal = NormalizePath(given);
    Show(ParentFolder(normal), normal.substr(normal.rfind('/') + 1));
  } else if (given == "/") {
    Show("/", "");
  } else {
    // An empty, relative or missing folder falls back to the current one, or to the root if that
    // is gone, with nothing selected.
    const std::string current = WithoutTrailingSlash(qv::CurrentFolder());
    Show(FolderExists(current) ? current : std::string("/"), "");
  }
  SetActiveControl(view_);
  const TRect screen = MainScreenRect();
  SetBounds(screen.Left + (screen.Width() - Width()) / 2, screen.Top + (screen.Height() - Height()) / 2, Width(),
            Height());
  if (ShowModal() != mrOk) return std::string();
  // A selected entry wins; without one, the folder being listed is the answer. This is read before
  // the form is destroyed, while the list still exists.
  const TFolderEntry* entry = view_->Entry(view_->GetItemIndex());
  return entry ? JoinPath(view_->Folder(), entry->Name) : view_->Folder();
}

}  // namespace

bool BrowseFolderDialog(const std::string& title, std::string& folder) {
  if (!Application()) return false;
  auto form = std::make_unique<TFolderBrowseForm>(title);
  const std::string chosen = form->Run(folder);
  // On Cancel, or without an application object, the caller's folder is left unchanged, so it can
  // serve as both start and result.
  if (chosen.empty()) return false;
  folder = chosen;
  return true;
}

void InstallFolderBrowser() { SetFolderBrowser(&BrowseFolderDialog); }

}  // namespace qv::commdlg
