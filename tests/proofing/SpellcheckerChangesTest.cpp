// The change set of the spellchecker files: uninstalling keeps a dictionary another package
// lists, rolling back brings the package and its files back, nested sets undo only their own
// changes, and nothing outside the Spellcheck folder is copied, restored or deleted.
#include "proofing/SpellcheckerChanges.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"

namespace qv {
namespace {

using test::ReadFile;
using test::WriteFile;

// Builds a real Spellcheck folder in a temporary directory, loads it through a manager and checks
// what a change set does to the files on disk and to the manager's package list. A test writes its
// files first, calls Manager() to load them, then begins a set, uninstalls or edits packages, and
// ends the set or rolls it back. Languages() and IndexOf() read the current manager, so they need
// Manager() first. Whether a set is open is asked without naming a manager, so that state is
// shared and the destructor has to close it between tests.
class SpellcheckerChanges : public ::testing::Test {
 protected:
  SpellcheckerChanges() {
    mkdir(Folder().c_str(), 0700);
    // The lambda reads a member of this fixture, so the destructor must free the autocorrect
    // manager before emptyStore_ goes.
    AutocorrectManager().ReadStore = [this]() -> TSettingsStorage& { return emptyStore_; };
  }
  ~SpellcheckerChanges() override {
    // A failed ASSERT can leave a set open. It is ended while the manager still exists, because
    // ending takes the manager by reference; otherwise the set would reach into the next test.
    if (manager_) {
      EndSpellcheckerChanges(*manager_);
      manager_.reset();
    }
    FreeAutocorrectManager();
  }
  std::string Folder() const { return dir_.Path("Spellcheck") + "/"; }
  // Entries are numbered from 1 and Count is the list's size: {"shared.tlx", "own.tlx"} gives
  // Count=2, Lexicon1=shared.tlx and Lexicon2=own.tlx. The dictionaries themselves are not created
  // here.
  void WritePackage(const std::string& name, uint32_t language, const std::vector<std::string>& fixed,
                    const std::vector<std::string>& editable = {}) {
    std::string text = "[General]\r\nLanguage=" + std::to_string(language) + "\r\n";
    text += "\r\n[Fixed Lexicons]\r\nCount=" + std::to_string(fixed.size()) + "\r\n";
    for (size_t i = 0; i < fixed.size(); ++i) text += "Lexicon" + std::to_string(i + 1) + "=" + fixed[i] + "\r\n";
    text += "\r\n[Editable Lexicons]\r\nCount=" + std::to_string(editable.size()) + "\r\n";
    for (size_t i = 0; i < editable.size(); ++i)
      text += "Lexicon" + std::to_string(i + 1) + "=" + editable[i] + "\r\n";
    WriteFile(Folder() + name, text);
  }
  // A call replaces the previous manager, so references from an earlier call become invalid.
  TSpellcheckManager& Manager() {
    manager_ = std::make_unique<TSpellcheckManager>(Folder(), std::string());
    manager_->LoadPackages();
    return *manager_;
  }
  std::vector<uint32_t> Languages() {
    std::vector<uint32_t> out;
    for (const auto& p : manager_->Packages) {
      if (!p->IsRead()) p->LoadPackage();
      out.push_back(p->Language());
    }
    return out;
  }
  // Uninstalling takes a position in the list, and positions shift when a package leaves or
  // returns, so the tests look it up right before use. The result is -1 when no package has the
  // language.
  int32_t IndexOf(uint32_t language) {
    for (size_t i = 0; i < manager_->Packages.size(); ++i) {
      TSpellchecker& p = *manager_->Packages[i];
      if (!p.IsRead()) p.LoadPackage();
      if (p.Language() == language) return static_cast<int32_t>(i);
    }
    return -1;
  }
  bool Exists(const std::string& name) { return access((Folder() + name).c_str(), F_OK) == 0; }

  // Declared first, so the folder is destroyed after the members below it.
  test::TTestDir dir_;
  TSettingsStorage emptyStore_;
  std::unique_ptr<TSpellcheckManager> manager_;
};

TEST_F(SpellcheckerChanges, UninstallKeepsADictionaryAnotherPackageListsAndRollBackBringsAllBack) {
  // Both packages list shared.tlx, while own.tlx and mine.tlx belong to the English one alone.
  // Uninstalling 1033 must therefore delete two dictionaries and leave one.
  WriteFile(Folder() + "shared.tlx", "apple\r\n");
  WriteFile(Folder() + "own.tlx", "pear\r\n");
  WriteFile(Folder() + "mine.tlx", "plum\r\n");
  WritePackage("en.qvk", 1033, {"shared.tlx", "own.tlx"}, {"mine.tlx"});
  WritePackage("gb.qvk", 2057, {"shared.tlx"});
  TSpellcheckManager& manager = Manager();
  BeginSpellcheckerChanges(manager);
  ASSERT_TRUE(SpellcheckerChangesOpen());
  ASSERT_TRUE(UninstallSpellchecker(manager, IndexOf(1033)));
  EXPECT_FALSE(Exists("en.qvk"));
  EXPECT_FALSE(Exists("own.tlx"));
  EXPECT_FALSE(Exists("mine.tlx"));
  EXPECT_TRUE(Exists("shared.tlx"));
  EXPECT_EQ(Languages(), std::vector<uint32_t>{2057});

  // The options editor cancelled: the package, its files and its place in the list are back.
  RollBackSpellcheckerChanges(manager);
  EXPECT_FALSE(SpellcheckerChangesOpen());
  EXPECT_EQ(ReadFile(Folder() + "own.tlx"), "pear\r\n");
  EXPECT_EQ(ReadFile(Folder() + "mine.tlx"), "plum\r\n");
  EXPECT_NE(IndexOf(1033), -1);
  EXPECT_NE(IndexOf(2057), -1);
  // Looked up again after the rollback; the count of 1 shows that the returned package lists
  // mine.tlx as before.
  TSpellchecker* en = manager.FindSpellchecker(1033, true);
  ASSERT_NE(en, nullptr);
  EXPECT_EQ(en->EditableLexicons.GetCount(), 1);
}

TEST_F(SpellcheckerChanges, EndingKeepsTheChangesAndNewFilesStayAfterRollBack) {
  WritePackage("en.qvk", 1033, {});
  TSpellcheckManager& manager = Manager();
  BeginSpellcheckerChanges(manager);
  manager.FindSpellchecker(1033, true)->AddLexicon(Folder() + "My Dictionary 1.tlx", kCreateEditableLexicon);
  // Saving changes en.qvk on disk, so the rollback has an earlier version to bring back: the entry
  // goes, though the new dictionary file remains.
  manager.Packages[0]->SavePackage();
  RollBackSpellcheckerChanges(manager);
  EXPECT_TRUE(Exists("My Dictionary 1.tlx"));  // made since: stays
  EXPECT_EQ(manager.FindSpellchecker(1033, true)->EditableLexicons.GetCount(), 0);

  BeginSpellcheckerChanges(manager);
  ASSERT_TRUE(UninstallSpellchecker(manager, 0));
  EndSpellcheckerChanges(manager);
  EXPECT_FALSE(SpellcheckerChangesOpen());
  EXPECT_FALSE(Exists("en.qvk"));
  RollBackSpellcheckerChanges(manager);  // nothing open: nothing happens
  EXPECT_FALSE(Exists("en.qvk"));
}

TEST_F(SpellcheckerChanges, ASetAsideSetIsUndoneOnlyByItsOwnRollBack) {
  WritePackage("en.qvk", 1033, {});
  WritePackage("de.qvk", 1031, {});
  TSpellcheckManager& manager = Manager();
  BeginSpellcheckerChanges(manager);
  ASSERT_TRUE(UninstallSpellchecker(manager, IndexOf(1033)));
  // A second session inside the first: its own set, cancelled.
  TSpellcheckerChangeSet outer = SetAsideSpellcheckerChanges();
  EXPECT_FALSE(SpellcheckerChangesOpen());
  BeginSpellcheckerChanges(manager);
  ASSERT_TRUE(UninstallSpellchecker(manager, IndexOf(1031)));
  RollBackSpellcheckerChanges(manager);
  // The inner set is finished before the outer one is put back; from here a rollback concerns the
  // English package again.
  RestoreSpellcheckerChanges(std::move(outer));
  EXPECT_TRUE(SpellcheckerChangesOpen());
  EXPECT_TRUE(Exists("de.qvk"));
  EXPECT_FALSE(Exists("en.qvk"));  // the first session's change stands
  EXPECT_EQ(Languages(), std::vector<uint32_t>{1031});
  // The first session cancelled too.
  RollBackSpellcheckerChanges(manager);
  EXPECT_TRUE(Exists("en.qvk"));
  EXPECT_EQ(Languages().size(), 2u);
}

TEST_F(SpellcheckerChanges, NothingOutsideTheFolderIsTouched) {
  const std::string outside = dir_.Path("outside.tlx");
  WriteFile(outside, "kept\r\n");
  WriteFile(Folder() + "inside.tlx", "x\r\n");
  // The link's own path lies in the folder but its target does not, so comparing path prefixes
  // would not be enough.
  ASSERT_EQ(symlink(outside.c_str(), (Folder() + "link.tlx").c_str()), 0);
  EXPECT_TRUE(IsInsideSpellcheckFolder(Folder(), Folder() + "inside.tlx"));
  // A file that does not exist yet still counts as inside, whereas an empty folder name, tested
  // last, contains nothing.
  EXPECT_TRUE(IsInsideSpellcheckFolder(Folder(), Folder() + "not yet.tlx"));
  EXPECT_FALSE(IsInsideSpellcheckFolder(Folder(), Folder() + "link.tlx"));
  EXPECT_FALSE(IsInsideSpellcheckFolder(Folder(), Folder() + "../outside.tlx"));
  EXPECT_FALSE(IsInsideSpellcheckFolder(Folder(), outside));
  EXPECT_FALSE(IsInsideSpellcheckFolder("", outside));

  // A package whose user dictionary is a link is uninstalled without touching its target.
  WritePackage("en.qvk", 1033, {}, {"link.tlx"});
  WritePackage("xx.qvk", 1031, {});
  TSpellcheckManager& manager = Manager();
  BeginSpellcheckerChanges(manager);
  EXPECT_FALSE(BackUpSpellcheckerFile(manager, outside));
  // Only two packages are loaded, so index 7 is out of range and must be refused without removing
  // anything.
  EXPECT_FALSE(UninstallSpellchecker(manager, 7));
  ASSERT_TRUE(UninstallSpellchecker(manager, IndexOf(1033)));
  EXPECT_EQ(ReadFile(outside), "kept\r\n");
  RollBackSpellcheckerChanges(manager);
  EXPECT_EQ(ReadFile(outside), "kept\r\n");
  EXPECT_TRUE(Exists("en.qvk"));
}

}  // namespace
}  // namespace qv
