#include "app/ToolsDialogs.h"

#include <vector>

#include "dialogs/AboutBox.h"
#include "dialogs/BackupDialogs.h"
#include "dialogs/FavoritesDialogs.h"
#include "dialogs/FileAssocDialog.h"
#include "dialogs/OptionsCompanions.h"
#include "foundation/Links.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileAssoc.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/StringLists.h"
#include "framework/CommonDialogs.h"
#include "generated/CommandIds.h"
#include "shell/CommandManager.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/MainForm.h"
#include "shell/ProgramIcons.h"

namespace qv {

namespace {

// The command with a parameter that writes one favourite's shortcut.
constexpr int32_t kAddFavouriteCommand = 200600;

// "&Add Documents...": the main window's open dialog under another title and without a name.
bool ChooseFavouriteDocuments(std::vector<std::string>& files) {
  TMainForm* form = GetMainForm();
  TOpenDialog* dialog = form ? form->OpenDocDlg : nullptr;
  if (!dialog) return false;
  const std::string title = dialog->Title();
  dialog->SetTitle("Add Documents To Favorites");
  dialog->SetFileName("");
  const bool chosen = dialog->Execute();
  dialog->SetTitle(title);
  if (!chosen) return false;
  for (int32_t i = 0; i < dialog->Files()->GetCount(); ++i) files.push_back(dialog->Files()->Strings(i));
  if (files.empty() && !dialog->GetFileName().empty()) files.push_back(dialog->GetFileName());
  return true;
}

TFavouritesHooks ProgramFavouritesHooks() {
  TFavouritesHooks hooks;
  hooks.Folder = [] { return CommandShell().FavouritesFolder(); };
  hooks.Add = [](const std::string& file, const std::string& subfolder) {
    CommandManager().ExecuteCommandWithParam(kAddFavouriteCommand, TCommandParam::FromText(file, subfolder));
  };
  hooks.ChooseDocuments = ChooseFavouriteDocuments;
  hooks.Favourites = [] {
    std::vector<std::string> list;
    if (auto* manager = dynamic_cast<TCommandManager*>(&CommandManager()))
      for (int32_t i = 0; i < manager->Favourites().GetCount(); ++i) list.push_back(manager->Favourites().Strings(i));
    return list;
  };
  hooks.FavouritesChanged = [] {
    CommandManager().AddFlags(cmfFavouritesChanged);
    CommandShell().UpdateUI();
  };
  hooks.OpenFolder = [](const std::string& folder) { ShowFolderInFileManager(folder); };
  return hooks;
}

TAssociationPaths ProgramAssociationPaths() {
  TAssociationPaths paths;
  paths.ProgramPath = ProgramPath();
  paths.DocumentsDataFolder = ProgramFolder(4);
  paths.IconPng = [](int32_t size) { return ProgramIconPng(size); };
  return paths;
}

}  // namespace

void InstallToolsDialogHooks() {
  TOptionsCompanionHooks hooks;
  hooks.ChooseTemplate = [](std::string& name, const std::string& title) { return ChooseTemplateFile(name, title); };
  hooks.ForgetTemplateChoice = [] {
    if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->PreviewedFileName.clear();
  };
  hooks.TemplatesFolder = [] { return TemplatesFolderPath(); };
  hooks.RunCommand = [](int32_t command) { CommandManager().ExecuteCommand(command); };
  hooks.BeginProgress = [](int32_t maximum, const std::string& caption) {
    if (TMainForm* form = GetMainForm()) form->BeginProgress(maximum, caption);
  };
  hooks.SetProgress = [](int32_t position) {
    if (TMainForm* form = GetMainForm()) form->SetProgress(position);
  };
  hooks.EndProgress = [] {
    if (TMainForm* form = GetMainForm()) form->EndProgress(true);
  };
  SetOptionsCompanionHooks(std::move(hooks));
}

bool RunCompanionToolsDialog(int32_t command, int32_t& result) {
  switch (command) {
    case cmd::BackupOptions:
      result = ExecuteBackupOptionsDialog() ? 1 : 0;
      return true;
    case cmd::DocumentFormatsAndTemplates:
      result = ExecuteDocumentFormatsDialog() ? 1 : 0;
      return true;
    case cmd::FileAssociations:
      ExecuteFileAssociationsDialog(ProgramAssociationPaths());
      result = 1;
      return true;
    case cmd::OrganizeFavorites:
      ExecuteOrganizeFavoritesDialog(ProgramFavouritesHooks());
      result = 1;
      return true;
    default:
      return false;
  }
}

void AddFileToFavorites(const std::string& file) { AddDocumentsToFavorites({file}, ProgramFavouritesHooks()); }

}  // namespace qv
