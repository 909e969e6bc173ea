/*
 * Lists the sub-folders of the favourites folder, asks for one of them, and passes documents to
 * the caller's hooks with that choice. AddDocumentsToFavorites drives the adding: it collects the
 * folders, shows TAddToFavFrm when there is a choice to make, then calls hooks.Add for each
 * document. The organizing form reaches the same path through AddClick and also clears out
 * shortcuts whose target is missing. The forms get at the favourites through TFavouritesHooks,
 * whose members may be empty, so each is tested before use. The last chosen sub-folder lives in
 * the options and is the row selected next time.
 */
#include "dialogs/FavoritesDialogs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ShellLinks.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"

namespace qv {

namespace fs = std::filesystem;

namespace {
void CollectFavoriteFolders(const fs::path& folder, const std::string& relative, std::vector<std::string>& out,
                            int32_t depth) {
  // The top call has depth 0, so names of up to 33 parts are listed and a deeper tree ends the
  // recursion quietly.
  if (depth > 32) return;
  std::vector<std::string> names;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    // symlink_status looks at the entry itself, so a link to a directory is not listed, and a link
    // back to a parent cannot cause a loop.
    if (fs::is_directory(it->symlink_status(ec))) names.push_back(it->path().filename().string());
  }
  // Directory iteration has no defined order; sorting each level makes the result repeatable.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    // With relative "Work" and name "2024" this gives "Work/2024"; at the top level there is no
    // leading slash.
    const std::string path = relative.empty() ? name : relative + "/" + name;
    out.push_back(path);
    CollectFavoriteFolders(folder / name, path, out, depth + 1);
  }
}

// The folder may end in a separator, which is cut before the name part is taken. A path made only
// of separators keeps one character.
std::string FavoriteFolderOwnName(const std::string& folder) {
  std::string trimmed = folder;
  while (trimmed.size() > 1 && (trimmed.back() == '/' || trimmed.back() == '\\')) trimmed.pop_back();
  return ExtractFileNamePart(trimmed);
}
}  // namespace

std::vector<std::string> ListFavoriteFolders(const std::string& favouritesFolder) {
  // The leading "" stands for the folder itself, so the result is never empty, and a size above 1
  // means that there are sub-folders.
  std::vector<std::string> folders{""};
  if (!favouritesFolder.empty()) CollectFavoriteFolders(favouritesFolder, "", folders, 0);
  return folders;
}

std::vector<std::string> FavoriteFolderRows(const std::string& favouritesFolder,
                                            const std::vector<std::string>& folders) {
  std::vector<std::string> rows;
  for (const std::string& folder : folders) {
    if (folder.empty()) {
      rows.push_back(FavoriteFolderOwnName(favouritesFolder));
      continue;
    }
    // "Work/2024" has one slash and so two parts: ten blanks, then "2024". Rows keep the order of
    // the folders, which lets Chosen use the row index directly.
    const size_t parts = static_cast<size_t>(std::count(folder.begin(), folder.end(), '/')) + 1;
    const size_t slash = folder.rfind('/');
    rows.push_back(std::string(5 * parts, ' ') + (slash == std::string::npos ? folder : folder.substr(slash + 1)));
  }
  return rows;
}

TAddToFavFrm::TAddToFavFrm(TComponent* owner, const std::string& favouritesFolder,
                           const std::vector<std::string>& folders, const std::string& lastUsed)
    : TStdDlgForm(owner), folders_(folders) {
  SetCaption("Add to Favorites");
  SetClientSize(300, 260);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  FolderLstBx = PlaceControl<TListBox>(this, this, 8, 24, 284, 190);
  PlaceLabel(this, this, 8, 6, "Choose a &folder:", FolderLstBx);
  for (const std::string& row : FavoriteFolderRows(favouritesFolder, folders_)) FolderLstBx->Items()->Add(row);
  // A remembered folder that is no longer in the list falls back to row 0.
  const auto at = std::find(folders_.begin(), folders_.end(), lastUsed);
  FolderLstBx->SetItemIndex(at == folders_.end() ? 0 : static_cast<int32_t>(at - folders_.begin()));
  FolderLstBx->OnDblClick = [this](TControl*) {
    if (FolderLstBx->GetItemIndex() >= 0) DlgButtons()->Button(dbOK)->Click();
  };
  SetActiveControl(FolderLstBx);
}

// No selection gives the same "" as the favourites folder itself.
std::string TAddToFavFrm::Chosen() const {
  const int32_t index = FolderLstBx->GetItemIndex();
  return index >= 0 && index < static_cast<int32_t>(folders_.size()) ? folders_[static_cast<size_t>(index)]
                                                                     : std::string();
}

bool ExecuteAddToFavoritesDialog(const std::string& favouritesFolder, const std::vector<std::string>& folders,
                                 std::string& lastUsed) {
  TAddToFavFrm form(nullptr, favouritesFolder, folders, lastUsed);
  if (form.ShowModal() != mrOk) return false;
  // Written only after OK, so a cancelled dialog leaves the caller's remembered folder as it was.
  lastUsed = form.Chosen();
  return true;
}

bool AddDocumentsToFavorites(const std::vector<std::string>& files, const TFavouritesHooks& hooks) {
  if (files.empty() || !hooks.Folder || !hooks.Add) return false;
  const std::string folder = hooks.Folder();
  std::vector<std::string> folders = ListFavoriteFolders(folder);
  std::string subfolder;
  if (folders.size() > 1) {
    // "" sorts before any other string, so the folder itself stays at row 0, the fallback row of
    // the form.
    std::sort(folders.begin(), folders.end());
    // A reference, so the dialog's choice goes straight into the options.
    std::string& lastUsed = Options().Internal.LastFavSubfolder;
    if (!ExecuteAddToFavoritesDialog(folder, folders, lastUsed)) return false;
    subfolder = lastUsed;
  }
  for (const std::string& file : files) hooks.Add(file, subfolder);
  return true;
}

bool FavoriteIsObsolete(const std::string& shortcut) {
  const std::string target = ShortcutTarget(shortcut);
  // A target equal to the shortcut's own path counts as no target, as does an empty one.
  return target.empty() || target == shortcut || !FileExistsPlain(target);
}

int32_t RemoveObsoleteFavorites(const std::vector<std::string>& shortcuts) {
  int32_t removed = 0;
  for (auto it = shortcuts.rbegin(); it != shortcuts.rend(); ++it) {
    if (!FavoriteIsObsolete(*it)) continue;
    // Only the shortcut file itself goes, never what a link there points to.
    std::error_code ec;
    // The type is read without following links, and a directory in the list is left alone. A file
    // that cannot be read or removed is skipped and not counted.
    const fs::file_status status = fs::symlink_status(*it, ec);
    if (!ec && (fs::is_regular_file(status) || fs::is_symlink(status)) && fs::remove(*it, ec)) ++removed;
  }
  return removed;
}

TOrgFavForm::TOrgFavForm(TComponent* owner, TFavouritesHooks hooks) : TFormEx(owner), hooks_(std::move(hooks)) {
  SetCaption("Organize Favorites");
  SetHelpContext(kOrganizeFavoritesHelpContext);
  SetBorderStyle(bsDialog);
  SetClientSize(420, 200);
  SetPosition(poScreenCenter);
  FolderEdt = PlaceControl<TEdit>(this, this, 8, 24, 314, 21);
  PlaceLabel(this, this, 8, 6, "Favorites &folder:", FolderEdt);
  FolderEdt->SetReadOnly(true);
  FolderEdt->SetColor(clBtnFace);
  const std::string folder = hooks_.Folder ? hooks_.Folder() : std::string();
  FolderEdt->SetCaption(folder);
  FolderEdt->SetHint(folder);
  ViewBtn = PlaceControl<TButton>(this, this, 330, 23, 82, 23, "&View...");
  auto* note = new TLabel(this);
  note->SetAutoSize(false);
  note->SetCaption(
      "Note: the Quorvane Favorites folder does not contain actual documents but only links to your favorite "
      "documents.");
  note->SetBounds(8, 56, 404, 44);
  note->SetParent(this);
  AddBtn = PlaceControl<TButton>(this, this, 8, 110, 130, 23, "&Add Documents...");
  RemoveBtn = PlaceControl<TButton>(this, this, 146, 110, 130, 23, "&Remove Obsolete");
  CloseBtn = PlaceControl<TButton>(this, this, 338, 168, 74, 23, "Close");
  // ExecuteOrganizeFavoritesDialog ignores the result, so mrOk serves here just to end the modal
  // form.
  CloseBtn->SetModalResult(mrOk);
  CloseBtn->SetCancel(true);
  CloseBtn->SetDefault(true);
  ViewBtn->OnClick = [this](TControl*) { ViewClick(); };
  AddBtn->OnClick = [this](TControl*) { AddClick(); };
  RemoveBtn->OnClick = [this](TControl*) { RemoveObsoleteClick(); };
}

void TOrgFavForm::ViewClick() {
  const std::string folder = hooks_.Folder ? hooks_.Folder() : std::string();
  if (folder.empty()) return;
  // Runs before the hook so that the folder can be opened even if it did not exist yet.
  ForceFolders(folder);
  if (hooks_.OpenFolder) hooks_.OpenFolder(folder);
}

void TOrgFavForm::AddClick() {
  std::vector<std::string> files;
  // The order matters: the hook is tested before the call, and a cancelled or empty choice ends
  // here.
  if (!hooks_.ChooseDocuments || !hooks_.ChooseDocuments(files) || files.empty()) return;
  AddDocumentsToFavorites(files, hooks_);
}

void TOrgFavForm::RemoveObsoleteClick() {
  RemoveObsoleteFavorites(hooks_.Favourites ? hooks_.Favourites() : std::vector<std::string>());
  // Called whatever the number removed. The button is then disabled for as long as this form is
  // open.
  if (hooks_.FavouritesChanged) hooks_.FavouritesChanged();
  RemoveBtn->SetEnabled(false);
}

void ExecuteOrganizeFavoritesDialog(const TFavouritesHooks& hooks) {
  TOrgFavForm form(nullptr, hooks);
  form.ShowModal();
}

}  // namespace qv
