// The Tools commands of the options' companions on the program's main road: File Associations
// and Organize Favorites open from the menu (File Associations refused on a removable drive),
// and Add to Favorites writes a shortcut that the Favorites menu then lists.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "MainRoadFixture.h"
#include "TestSupport/MessageRecorder.h"
#include "dialogs/FavoritesDialogs.h"
#include "dialogs/FileAssocDialog.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/ShellLinks.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/Menus.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"

namespace qv::test {
namespace {

// The program's answers to the Tools dialogs and to 1260, as src/app gives them.
class TCompanionRoadServices : public IFileCommandServices {
 public:
  int32_t ExecuteToolsDialog(int32_t command) override {
    Opened.push_back(command);
    if (!OpenDialogs) return 1;
    if (command == cmd::FileAssociations) ExecuteFileAssociationsDialog({"/opt/qv/quorvane", ProgramFolder(4), nullptr});
    if (command == cmd::OrganizeFavorites) ExecuteOrganizeFavoritesDialog(Hooks());
    return 1;
  }
  void AddToFavorites(const std::string& file) override { AddDocumentsToFavorites({file}, Hooks()); }
  static TFavouritesHooks Hooks() {
    TFavouritesHooks hooks;
    hooks.Folder = [] { return CommandShell().FavouritesFolder(); };
    hooks.Add = [](const std::string& file, const std::string& subfolder) {
      CommandManager().ExecuteCommandWithParam(200600, TCommandParam::FromText(file, subfolder));
    };
    return hooks;
  }
  std::vector<int32_t> Opened;
  bool OpenDialogs = true;
};

class CompanionCommandsRoad : public MainRoadFixture {
 protected:
  // The main window with its menus, as the program's run makes it.
  CompanionCommandsRoad() : MainRoadFixture(TMainRoadSetup{}) {
    previous_ = SetFileCommandServices(&services_);
    main_->CreateMenus();
    Settle();
  }
  ~CompanionCommandsRoad() override {
    manager_.SetMainMenu(nullptr);
    SetFileCommandServices(previous_);
  }
  // The main menu's item of a command (or a caption), searched through every sub-menu.
  TMenuItem* FindMenuItem(const std::function<bool(TMenuItem*)>& match, TMenuItem* from = nullptr) {
    if (!from) from = main_->MainMenu()->Items();
    for (int32_t i = 0; i < from->GetCount(); ++i) {
      TMenuItem* item = from->GetItem(i);
      if (match(item)) return item;
      if (TMenuItem* found = FindMenuItem(match, item)) return found;
    }
    return nullptr;
  }
  TMenuItem* CommandItem(int32_t command) {
    return FindMenuItem([command](TMenuItem* item) { return item->Tag == command; });
  }
  // Clicks the command's menu item; the script closes the dialog it opens.
  template <class F>
  void OpenFromMenu(int32_t command, std::function<void(F&)> check) {
    TMenuItem* item = CommandItem(command);
    ASSERT_NE(item, nullptr) << command;
    bool shown = false;
    backend_->Script([&] {
      TList& forms = app_->Forms();
      for (int32_t i = 0; i < forms.Count(); ++i)
        if (auto* form = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) {
          shown = true;
          check(*form);
          form->Close();
          win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
        }
    });
    item->Click();
    Settle();
    EXPECT_TRUE(shown) << command;
    EXPECT_EQ(backend_->ScriptLeft(), 0u);
  }

  TCompanionRoadServices services_;
  IFileCommandServices* previous_ = nullptr;
};

TEST_F(CompanionCommandsRoad, FileAssociationsAndOrganizeFavoritesOpenFromTheMenu) {
  OpenFromMenu<TAssociateForm>(cmd::FileAssociations, [](TAssociateForm& form) {
    EXPECT_EQ(form.GetCaption(), "File Associations");
    EXPECT_EQ(form.ExtCmbBx->Items()->GetCount(), 9);
  });
  OpenFromMenu<TOrgFavForm>(cmd::OrganizeFavorites, [](TOrgFavForm& form) {
    EXPECT_EQ(form.FolderEdt->GetCaption(), ProgramFolder(4) + "Favorites/");
  });
  EXPECT_EQ(services_.Opened, (std::vector<int32_t>{cmd::FileAssociations, cmd::OrganizeFavorites}));
}

TEST_F(CompanionCommandsRoad, FileAssociationsAreRefusedOnARemovableDrive) {
  InitProgramFolders(dir_.Path("bin/quorvane"), true);
  services_.OpenDialogs = false;  // a refusal that failed shows in Opened, not as an open dialog
  TMessageRecorder boxes;
  boxes.Answer(mrOk);
  manager_.ExecuteCommand(cmd::FileAssociations);
  ASSERT_EQ(boxes.Calls.size(), 1u);
  EXPECT_EQ(boxes.Calls[0].Text,
            "The \"File associations\" operation is not possible when Quorvane is used on a removable drive.");
  EXPECT_TRUE(services_.Opened.empty());
  InitProgramFolders(dir_.Path("bin/quorvane"), false);
}

TEST_F(CompanionCommandsRoad, AddToFavoritesWritesAShortcutTheFavoritesMenuLists) {
  const std::string file = dir_.Path("Chapter One.rtf");
  test::WriteFile(file, "{\\rtf1 text\\par}");
  ASSERT_TRUE(GetDocDispatcher()->OpenByName(file));
  Settle();
  manager_.ExecuteCommand(cmd::AddToFavorites);
  Settle();
  const std::string shortcut = ProgramFolder(4) + "Favorites/Chapter One.rtf.lnk";
  ASSERT_TRUE(FileExistsPlain(shortcut)) << shortcut;
  EXPECT_EQ(ShortcutTarget(shortcut), file);
  TMenuItem* listed = FindMenuItem([](TMenuItem* item) { return item->Caption() == "Chapter One.rtf"; });
  ASSERT_NE(listed, nullptr);
  EXPECT_LT(listed->Tag, 1);  // a favourite's entry, which opens the document
}

}  // namespace
}  // namespace qv::test
