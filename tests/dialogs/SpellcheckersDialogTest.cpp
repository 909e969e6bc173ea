// "Spellcheckers & Dictionaries": the lists and buttons with and without packages, a
// dictionary outside the Spellcheck folder refused, Uninstall asked with the language's name,
// and the dialog's change set: Cancel undoes only its own session.
#include "dialogs/SpellcheckersDialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "foundation/Settings.h"
#include "document/model/Languages.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/SpellcheckerChanges.h"

namespace qv::test {
namespace {

// Every test gets its own Spellcheck folder under a temporary directory. Package files have to be
// written before Manager() is called, because that is where the folder is loaded and the result
// installed as the global manager.
class SpellcheckersDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    mkdir(Folder().c_str(), 0700);
    // Autocorrect settings come from the fixture's own store. The hook captures this, so TearDown
    // frees the autocorrect manager while the fixture is still alive.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return store_; };
  }
  void TearDown() override {
    // An open change set is ended while its manager still exists, so this has to come before
    // FreeSpellcheckGlobals. The check covers a test that stopped before it created a manager.
    if (SpellcheckManagerExists()) EndSpellcheckerChanges(SpellcheckManager());
    FreeSpellcheckGlobals();
    FreeAutocorrectManager();
    DialogFixture::TearDown();
  }
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // Writes a package as an INI text. With user "mine.tlx" the editable section gets Count=1 and
  // Lexicon1=mine.tlx, and a lexicon holding one word is written beside it; without a user the
  // count is 0 and no second file appears.
  void Package(const std::string& name, uint32_t language, const std::string& user = "") {
    std::string text = "[General]\r\nLanguage=" + std::to_string(language) +
                       "\r\n\r\n[Fixed Lexicons]\r\nCount=0\r\n\r\n[Editable Lexicons]\r\nCount=" +
                       (user.empty() ? "0\r\n" : "1\r\nLexicon1=" + user + "\r\n");
    WriteFile(Folder() + name, text);
    if (!user.empty()) WriteFile(Folder() + user, "zebra\r\n");
  }
  // Ownership moves to the global, which ShowSpellcheckersDialog depends on because it takes no
  // arguments. The returned reference holds until TearDown frees the globals.
  TSpellcheckManager& Manager() {
    auto manager = std::make_unique<TSpellcheckManager>(Folder(), std::string());
    manager->LoadPackages();
    SetSpellcheckManager(std::move(manager));
    return SpellcheckManager();
  }
  bool Exists(const std::string& name) { return access((Folder() + name).c_str(), F_OK) == 0; }
  // The dialog the modal loop shows.
  static TSpellcheckEditForm* Shown() { return dynamic_cast<TSpellcheckEditForm*>(Application()->ActiveForm); }

  TSettingsStorage store_;
  TTestDir dir_;
};

TEST_F(SpellcheckersDialog, WithoutPackagesOnlyOkAndCancelWork) {
  auto* form = Keep(new TSpellcheckEditForm(nullptr, Manager()));
  EXPECT_EQ(form->SpellLstBx->Items()->GetCount(), 0);
  // The buttons and list boxes are cast to their common base because a braced list in a range-for
  // must have one element type.
  for (TControl* control : {static_cast<TControl*>(form->UninstallBtn), static_cast<TControl*>(form->AddBtn),
                            static_cast<TControl*>(form->RemoveBtn), static_cast<TControl*>(form->NewBtn),
                            static_cast<TControl*>(form->EditBtn), static_cast<TControl*>(form->UserLstBx),
                            static_cast<TControl*>(form->MainLstBx)})
    EXPECT_FALSE(control->Enabled());
}

TEST_F(SpellcheckersDialog, ListsPackagesAndTheirDictionariesAndRefusesFilesOutside) {
  Package("en.qvk", 1033, "mine.tlx");
  // With no language name to show, the list falls back to the package's file name without its
  // extension.
  Package("zz.qvk", 0x7F01);
  auto* form = Keep(new TSpellcheckEditForm(nullptr, Manager()));
  ASSERT_EQ(form->SpellLstBx->Items()->GetCount(), 2);
  EXPECT_EQ(form->SpellLstBx->Items()->Get(0), LangManager().LanguageName(1033));
  EXPECT_EQ(form->SpellLstBx->Items()->Get(1), "zz");  // a language without a name
  // The test has selected nothing yet, so this also shows that the constructor selects the first
  // package and lists its dictionaries.
  EXPECT_EQ(form->UserLstBx->Items()->Get(0), "mine.tlx");
  EXPECT_TRUE(form->RemoveBtn->Enabled());
  EXPECT_TRUE(form->EditBtn->Enabled());

  // The refusal has to come before any file is created: one message, a false result and nothing on
  // disk at the outside path.
  EXPECT_FALSE(form->AddDictionaryFile(dir_.Path("outside.tlx"), true));
  ASSERT_EQ(boxes_.Texts.size(), 1u);
  EXPECT_EQ(boxes_.Texts[0], "Spellchecker files should be stored under this folder:\r\r" + Folder());
  EXPECT_EQ(access(dir_.Path("outside.tlx").c_str(), F_OK), -1);
  // The file does not exist beforehand, so a true result here includes creating it in the folder.
  ASSERT_TRUE(form->AddDictionaryFile(Folder() + "My Dictionary 1.tlx", true));
  EXPECT_TRUE(Exists("My Dictionary 1.tlx"));
  EXPECT_EQ(form->UserLstBx->Items()->GetCount(), 2);
  // The added dictionary becomes the selected one, which is what makes the following Remove act on
  // it and bring the count from 2 back to 1.
  EXPECT_EQ(form->UserLstBx->GetItemIndex(), 1);
  form->RemoveBtnClick(form->RemoveBtn);
  EXPECT_EQ(form->UserLstBx->Items()->GetCount(), 1);
  EXPECT_TRUE(Exists("My Dictionary 1.tlx"));  // removed from the package only
}

// Two sessions nest. The first deletes de.qvk and leaves its change set open, the second deletes
// en.qvk and is cancelled, and the final rollback of the outer set restores de.qvk.
TEST_F(SpellcheckersDialog, UninstallAsksAndCancelOfTheSecondSessionUndoesOnlyIt) {
  Package("en.qvk", 1033, "mine.tlx");
  Package("de.qvk", 1031);
  TSpellcheckManager& manager = Manager();
  // The first session (the options editor's) uninstalls German and stays open after OK.
  backend_->Script([&] {
    TSpellcheckEditForm* form = Shown();
    // The script runs inside the modal loop, so a missing dialog must not simply return: whatever
    // form is active is cancelled, otherwise ShowSpellcheckersDialog would keep waiting.
    if (!form) {
      ADD_FAILURE() << "no dialog";
      if (TForm* other = Application()->ActiveForm) other->SetModalResult(mrCancel);
      return;
    }
    // The package is looked up by language, so the test does not depend on the order in which the
    // files were loaded.
    int32_t german = 0;
    while (german < static_cast<int32_t>(manager.Packages.size()) && manager.Packages[german]->Language() != 1031) ++german;
    // The click handler is called by hand after the index is set, so that the form follows the new
    // selection before Uninstall acts on it.
    form->SpellLstBx->SetItemIndex(german);
    form->SpellLstBxClick(form->SpellLstBx);
    // The answer is queued first because the question is asked inside the button handler.
    boxes_.Answers = {mrYes};
    form->UninstallBtnClick(form->UninstallBtn);
    form->SetModalResult(mrOk);
  });
  ShowSpellcheckersDialog();
  EXPECT_TRUE(SpellcheckerChangesOpen());
  ASSERT_FALSE(boxes_.Texts.empty());
  EXPECT_EQ(boxes_.Texts.back(), "Are you sure that you want to remove the " + LangManager().LanguageName(1031) +
                                     " spellchecker from Quorvane completely?");
  EXPECT_FALSE(Exists("de.qvk"));
  // A second session uninstalls English and is cancelled: English comes back, German not.
  backend_->Script([&] {
    TSpellcheckEditForm* form = Shown();
    if (!form) {
      ADD_FAILURE() << "no dialog";
      if (TForm* other = Application()->ActiveForm) other->SetModalResult(mrCancel);
      return;
    }
    boxes_.Answers = {mrYes};
    form->UninstallBtnClick(form->UninstallBtn);  // the first package: English, the one left
    EXPECT_FALSE(Exists("en.qvk"));
    form->SetModalResult(mrCancel);
  });
  ShowSpellcheckersDialog();
  EXPECT_TRUE(Exists("en.qvk"));
  // The dictionary is checked along with the package, since the restored en.qvk refers to it by
  // name.
  EXPECT_TRUE(Exists("mine.tlx"));
  EXPECT_FALSE(Exists("de.qvk"));
  EXPECT_TRUE(SpellcheckerChangesOpen());  // the first session's set, back in place
  // The options editor cancelled: German returns as well.
  RollBackSpellcheckerChanges(manager);
  EXPECT_TRUE(Exists("de.qvk"));
  // The rollback restores the manager's list in memory as well as the files.
  EXPECT_EQ(manager.Packages.size(), 2u);
}

}  // namespace
}  // namespace qv::test
