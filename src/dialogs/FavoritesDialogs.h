// The favourites dialogs: Add to Favorites (the sub-folder that receives a new favourite) and
// Organize Favorites (command 1270: the folder, adding documents, removing shortcuts whose
// documents are gone). Favourites are shortcut files in the favourites folder and its
// sub-folders; the command manager lists them in the Favorites menu and command 200600 writes
// one.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/DialogForms.h"

namespace qv {

class TButton;
class TEdit;
class TListBox;

inline constexpr int32_t kOrganizeFavoritesHelpContext = 2700;

// What the dialogs need from the shell; src/app fills it.
struct TFavouritesHooks {
  // The favourites folder with a trailing "/".
  std::function<std::string()> Folder;
  // Command 200600 for one document and a sub-folder relative to the favourites folder.
  std::function<void(const std::string& file, const std::string& subfolder)> Add;
  // The main window's open-document dialog, titled for adding; false when cancelled.
  std::function<bool(std::vector<std::string>& files)> ChooseDocuments;
  // The command manager's list of favourite shortcut files.
  std::function<std::vector<std::string>()> Favourites;
  // The command manager is told that the favourites changed and the interface refreshed.
  std::function<void()> FavouritesChanged;
  // The folder opened on the desktop.
  std::function<void(const std::string& folder)> OpenFolder;
};

// "" for the favourites folder itself, then every sub-folder's path relative to it (no
// trailing separator), each folder followed by its own sub-folders; links are not entered.
std::vector<std::string> ListFavoriteFolders(const std::string& favouritesFolder);
// The rows the choice shows: the folder's own name first, then each sub-folder's last part
// indented by five blanks per part of its path.
std::vector<std::string> FavoriteFolderRows(const std::string& favouritesFolder,
                                            const std::vector<std::string>& folders);

class TAddToFavFrm : public TStdDlgForm {
 public:
  TAddToFavFrm(TComponent* owner, const std::string& favouritesFolder, const std::vector<std::string>& folders,
               const std::string& lastUsed);
  TListBox* FolderLstBx = nullptr;
  std::string Chosen() const;

 private:
  std::vector<std::string> folders_;
};
// True on OK; lastUsed becomes the chosen sub-folder.
bool ExecuteAddToFavoritesDialog(const std::string& favouritesFolder, const std::vector<std::string>& folders,
                                 std::string& lastUsed);

// Adds the documents through hooks.Add into the sub-folder chosen (asked only when the folder
// has sub-folders; the choice is kept in "LastFavSubfolder"); false when the choice was
// cancelled.
bool AddDocumentsToFavorites(const std::vector<std::string>& files, const TFavouritesHooks& hooks);

// The shortcut is obsolete: it names no target (a damaged file) or its target file is gone.
bool FavoriteIsObsolete(const std::string& shortcut);
// Deletes the obsolete shortcuts, from the last; how many went.
int32_t RemoveObsoleteFavorites(const std::vector<std::string>& shortcuts);

class TOrgFavForm : public TFormEx {
 public:
  TOrgFavForm(TComponent* owner, TFavouritesHooks hooks);
  TEdit* FolderEdt = nullptr;
  TButton* ViewBtn = nullptr;
  TButton* AddBtn = nullptr;
  TButton* RemoveBtn = nullptr;
  TButton* CloseBtn = nullptr;

  void ViewClick();
  void AddClick();
  void RemoveObsoleteClick();

 private:
  TFavouritesHooks hooks_;
};
void ExecuteOrganizeFavoritesDialog(const TFavouritesHooks& hooks);

}  // namespace qv
