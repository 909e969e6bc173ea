// The favourites dialogs: the folder list and its rows, adding without a question when there
// are no sub-folders, a last sub-folder that is gone, removing obsolete shortcuts (a damaged one
// counts) once per opening; and the About box with its framed picture.
#include "dialogs/FavoritesDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "TestSupport/TempDir.h"
#include "dialogs/AboutBox.h"
#include "foundation/Bitmap.h"
#include "foundation/ShellLinks.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/StandardControls.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Works on a Favorites folder inside a temporary folder. The adding hook just records what it is
// given, so no shortcut is created by it.
class FavoritesDialogs : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    // The slash at the end matters: paths below are built by appending a name directly.
    folder_ = dir_.Path("Favorites") + "/";
    fs::create_directories(folder_);
    hooks_.Folder = [this] { return folder_; };
    // Records "subfolder|file"; nothing before the bar means the Favorites folder itself.
    hooks_.Add = [this](const std::string& file, const std::string& subfolder) { added_.push_back(subfolder + "|" + file); };
  }
  // Finds an open form by its type, or returns null. Needed because AddDocumentsToFavorites()
  // creates its dialog itself, so a script has no pointer to it.
  template <class F>
  F* FavForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }
  TTestDir dir_;
  std::string folder_;
  TFavouritesHooks hooks_;
  std::vector<std::string> added_;
};

TEST_F(FavoritesDialogs, TheFolderListGoesDepthFirstAndIndentsItsRows) {
  for (const char* sub : {"Work/Old", "Work/New", "Home", "Work/New/Deep"}) fs::create_directories(folder_ + sub);
  // The link leads to the folder that contains Favorites. Following it would come back to
  // Favorites and to the link again without end.
  fs::create_directory_symlink(dir_.Path(), folder_ + "Loop");  // not entered
  const std::vector<std::string> folders = ListFavoriteFolders(folder_);
  // The empty name stands for the Favorites folder and comes first; each folder is followed by its
  // own sub-folders before its next sibling.
  EXPECT_EQ(folders, (std::vector<std::string>{"", "Home", "Work", "Work/New", "Work/New/Deep", "Work/Old"}));
  // Each row shows the last part of the path, indented by five spaces per level: Work/New/Deep is
  // three levels down and gets fifteen.
  EXPECT_EQ(FavoriteFolderRows(folder_, folders),
            (std::vector<std::string>{"Favorites", "     Home", "     Work", "          New", "               Deep",
                                      "          Old"}));
  // A missing folder still yields the entry for Favorites itself, so the list is never empty here.
  EXPECT_EQ(ListFavoriteFolders(dir_.Path("missing")), std::vector<std::string>{""});
}

TEST_F(FavoritesDialogs, AddingAsksForASubFolderOnlyWhenThereIsOne) {
  Options().Internal.LastFavSubfolder = "Gone";
  // No sub-folders: no question, the folder itself.
  ASSERT_TRUE(AddDocumentsToFavorites({"/docs/a.rtf", "/docs/b.rtf"}, hooks_));
  EXPECT_EQ(added_, (std::vector<std::string>{"|/docs/a.rtf", "|/docs/b.rtf"}));
  EXPECT_EQ(backend_->ScriptLeft(), 0u);

  // Creates two folders, so the dialog's rows are 0 for Favorites, 1 for Work and 2 for Work/New.
  fs::create_directories(folder_ + "Work/New");
  added_.clear();
  // A last sub-folder that was deleted: the first row is selected; the choice is remembered.
  backend_->Script([&] {
    auto* form = FavForm<TAddToFavFrm>();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FolderLstBx->GetItemIndex(), 0);
    form->FolderLstBx->SetItemIndex(2);
    form->DlgButtons()->Button(dbOK)->Click();
    // The empty message does nothing itself; it makes a waiting message loop turn once more and
    // notice that the dialog was closed.
    win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
  });
  ASSERT_TRUE(AddDocumentsToFavorites({"/docs/c.rtf"}, hooks_));
  EXPECT_EQ(added_, std::vector<std::string>{"Work/New|/docs/c.rtf"});
  EXPECT_EQ(Options().Internal.LastFavSubfolder, "Work/New");
  // The next time it is selected; Cancel adds nothing.
  backend_->Script([&] {
    auto* form = FavForm<TAddToFavFrm>();
    ASSERT_NE(form, nullptr);
    // The choice of the previous call was stored in the options and is selected when the dialog
    // opens again.
    EXPECT_EQ(form->Chosen(), "Work/New");
    form->DlgButtons()->Button(dbCancel)->Click();
    win::PostMessageA(form->Handle(), win::WM_NULL, 0, 0);
  });
  EXPECT_FALSE(AddDocumentsToFavorites({"/docs/d.rtf"}, hooks_));
  EXPECT_EQ(added_.size(), 1u);
}

TEST_F(FavoritesDialogs, RemoveObsoleteKeepsLiveShortcutsAndRunsOncePerOpening) {
  const std::string live = dir_.Path("live.rtf"), gone = dir_.Path("gone.rtf");
  test::WriteFile(live, "x");
  ASSERT_TRUE(CreateShortcut(folder_ + "live.lnk", live, "", "", ""));
  ASSERT_TRUE(CreateShortcut(folder_ + "gone.lnk", gone, "", "", ""));
  // Its content can't be read as a shortcut, so no target can be found, and it counts as obsolete
  // like the one whose target is missing.
  test::WriteFile(folder_ + "damaged.lnk", "not a shortcut");
  const std::vector<std::string> shortcuts = {folder_ + "damaged.lnk", folder_ + "gone.lnk", folder_ + "live.lnk"};
  EXPECT_TRUE(FavoriteIsObsolete(folder_ + "damaged.lnk"));
  EXPECT_FALSE(FavoriteIsObsolete(folder_ + "live.lnk"));

  int32_t changed = 0;
  // Goes on returning all three names after two of the files were deleted; the list is fixed for
  // the test.
  hooks_.Favourites = [&shortcuts] { return shortcuts; };
  hooks_.FavouritesChanged = [&changed] { ++changed; };
  std::vector<std::string> opened;
  hooks_.OpenFolder = [&opened](const std::string& folder) { opened.push_back(folder); };
  auto* form = Keep(new TOrgFavForm(nullptr, hooks_));
  EXPECT_EQ(form->FolderEdt->GetCaption(), folder_);
  form->RemoveObsoleteClick();
  EXPECT_TRUE(fs::exists(folder_ + "live.lnk"));
  EXPECT_FALSE(fs::exists(folder_ + "gone.lnk"));
  EXPECT_FALSE(fs::exists(folder_ + "damaged.lnk"));
  // Two shortcuts were removed, but the change is reported once for the whole run.
  EXPECT_EQ(changed, 1);
  // The button stays off for this form; a newly built form, as further down, has it enabled again.
  EXPECT_FALSE(form->RemoveBtn->Enabled());
  // View makes the folder when it is missing.
  fs::remove_all(folder_);
  form->ViewClick();
  EXPECT_TRUE(fs::is_directory(folder_));
  EXPECT_EQ(opened, std::vector<std::string>{folder_});
  // Add Documents: the chosen files through the adding above.
  hooks_.ChooseDocuments = [](std::vector<std::string>& files) {
    files = {"/docs/x.rtf"};
    return true;
  };
  auto* again = Keep(new TOrgFavForm(nullptr, hooks_));
  EXPECT_TRUE(again->RemoveBtn->Enabled());
  // ViewClick() made the folder anew and it has no sub-folders, so the file is added without a
  // question and without a script to answer one.
  again->AddClick();
  EXPECT_EQ(added_, std::vector<std::string>{"|/docs/x.rtf"});
}

TEST_F(FavoritesDialogs, TheAboutBoxAsItOpens) {
  const bool cues = win::KeyboardCuesShown();
  win::SetKeyboardCuesShown(false);
  auto* form = Keep(new TAboutForm(nullptr));
  // ASSERT rather than EXPECT, because the next line uses the pointer.
  ASSERT_NE(form->Picture(), nullptr);
  EXPECT_EQ(form->Picture()->WidthValue(), 320);
  EXPECT_EQ(form->GetCaption(), "About Quorvane Word Processor");
  // One button serves both keys: Enter through Default and Escape through Cancel.
  EXPECT_TRUE(form->OkBtn->Default());
  EXPECT_TRUE(form->OkBtn->Cancel());
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/about");
  form->Hide();
  win::SetKeyboardCuesShown(cues);
}

}  // namespace
}  // namespace qv::test
