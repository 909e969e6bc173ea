// The backup dialogs: every way they delete backups takes only backup-stamped files (never a
// document or a file behind a link), excess removal keeps the newest per document, the count
// and sub-folder questions, a drive root refused as backup folder, and a changed folder kept
// by the former Cancel button.
#include "dialogs/BackupDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "DialogsTestSupport.h"
#include "TestSupport/TempDir.h"
#include "foundation/ProgramFolders.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/EditControls.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

// Checks the backup code against a real folder tree in a temporary directory. SetUp points the
// BackupFolder option at that tree and MakeTree fills it with eight stamped backups and with
// things that must outlive every deletion. The tests then call the free functions, the
// TBackupFilesModel behind the dialog, or the forms themselves, and look at the disk afterwards.
// Questions are answered from boxes_.Answers, which has to be filled before the call that asks,
// and boxes_.Texts keeps what was shown. Modal dialogs are driven by steps queued with
// backend_->Script before the dialog is executed.
class BackupDialogs : public DialogFixture {
 protected:
  // The trailing slash on backup_ matters: the helpers and tests append relative names to it
  // directly, and the expected paths of ListBackupFiles are built the same way.
  void SetUp() override {
    DialogFixture::SetUp();
    savedFolder_ = OptionsHolder().Data().BackupFolder;
    backup_ = dir_.Path("Backup") + "/";
    OptionsHolder().Data().BackupFolder = backup_;
    MakeTree();
  }
  // Backups of three documents (one in a sub-folder), documents beside them, an empty
  // sub-folder, and links to a folder and a file outside.
  void MakeTree() {
    // The old tree has to go first, because creating a symlink throws when its name is already
    // taken, and this method runs again between the cases of one test. remove_all deletes a link
    // itself and does not follow it, so the outside folder is cleared separately.
    fs::remove_all(backup_);
    fs::remove_all(dir_.Path("Outside"));
    // Five reports, two letters and one set of minutes make the eight backups the tests count. The
    // stamps run from year to minute, so the order of the names within a document is also their
    // order in time. notes.txt and Sub/plain.rtf carry no stamp and are the documents to be
    // spared.
    for (const char* name : {"Report 24-01-01 1200.rtf", "Report 24-01-02 1200.rtf", "Report 24-01-03 1200.rtf",
                             "Report 24-01-04 1200.rtf", "Report 24-01-05 1200.rtf", "Letter 24-02-01 0900.doc",
                             "Letter 24-02-02 0900.doc", "notes.txt", "Sub/Minutes 24-03-01 1000.rtf", "Sub/plain.rtf"})
      Put(backup_ + name);
    // Two nested levels without a file, so a deletion that clears empty folders has to work from
    // the inside out before Empty itself can go.
    fs::create_directories(backup_ + "Empty/Deeper");
    // Behind links: a folder and a file outside, which nothing may touch.
    Put(dir_.Path("Outside/Report 24-09-09 0909.rtf"));
    Put(dir_.Path("victim.rtf"));
    // Both links sit where a careless deletion would find them. Linked leads to a folder holding a
    // properly stamped name, and the file link has a stamped name of its own, so the name alone
    // would qualify either as a backup.
    fs::create_directory_symlink(dir_.Path("Outside"), backup_ + "Linked");
    fs::create_symlink(dir_.Path("victim.rtf"), backup_ + "Report 24-09-10 0910.rtf");
  }
  // Puts back the folder browser and the BackupFolder option, which outlive the fixture object, so
  // that later tests do not inherit a path into a deleted temporary directory.
  void TearDown() override {
    SetFolderBrowser(previousBrowser_);
    OptionsHolder().Data().BackupFolder = savedFolder_;
    DialogFixture::TearDown();
  }
  // Creates the parent folders as needed, which is how Sub and Outside come into being. An
  // existing file is written anew, so victim.rtf is fresh for each tree.
  static void Put(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    test::WriteFile(path, "x");
  }
  // symlink_status looks at the entry itself and not at its target. A link therefore counts as
  // present even if the file it leads to is gone, and a removed link counts as absent even if its
  // target still exists.
  bool Has(const std::string& relative) const { return fs::exists(fs::symlink_status(backup_ + relative)); }
  // What no deletion may take.
  void ExpectOthersKept(const std::string& how) const {
    for (const char* name : {"notes.txt", "Sub/plain.rtf", "Linked", "Report 24-09-10 0910.rtf"})
      EXPECT_TRUE(Has(name)) << how << ": " << name;
    // The targets are checked apart from the links, since Has would still find a link whose target
    // had been deleted.
    EXPECT_TRUE(fs::exists(dir_.Path("Outside/Report 24-09-09 0909.rtf"))) << how;
    EXPECT_TRUE(fs::exists(dir_.Path("victim.rtf"))) << how;
    EXPECT_TRUE(fs::is_directory(backup_)) << how;
  }
  // Finds the first open form of type F, or null when there is none, so callers assert on the
  // result. The list entry is cast to TForm first because dynamic_cast needs a pointer to a class
  // with virtual functions to start from.
  template <class F>
  F* BackupForm() {
    TList& forms = app_->Forms();
    for (int32_t i = 0; i < forms.Count(); ++i)
      if (auto* f = dynamic_cast<F*>(static_cast<TForm*>(forms.Get(i)))) return f;
    return nullptr;
  }

  TTestDir dir_;
  std::string backup_;
  std::string savedFolder_;
  // Installs an empty browser while the fixture is being constructed and keeps the former one for
  // TearDown. A test that wants a folder chosen sets its own browser.
  TFolderBrowser previousBrowser_ = SetFolderBrowser({});
};

TEST_F(BackupDialogs, TheFolderListsBackupsAndTheirDocumentsOnly) {
  // The list descends into Sub but not into Linked, and the paths come back sorted: Letter in the
  // top folder is first and the minutes in Sub are last.
  const std::vector<std::string> files = ListBackupFiles(backup_);
  ASSERT_EQ(files.size(), 8u);  // no link, no document, nothing behind the folder link
  EXPECT_EQ(files.front(), backup_ + "Letter 24-02-01 0900.doc");
  EXPECT_EQ(files.back(), backup_ + "Sub/Minutes 24-03-01 1000.rtf");
  // A document's name is the backup's name without the stamp but with its extension, so "Letter
  // 24-02-01 0900.doc" and "Letter 24-02-02 0900.doc" together give one "Letter.doc". The folder
  // is dropped too, as Minutes.rtf shows.
  EXPECT_EQ(BackupDocumentNames(backup_), (std::vector<std::string>{"Letter.doc", "Minutes.rtf", "Report.rtf"}));
  // A folder that does not exist gives an empty list and no error.
  EXPECT_TRUE(ListBackupFiles(dir_.Path("missing")).empty());
}

TEST_F(BackupDialogs, EveryDeletionPathKeepsWhatIsNoBackup) {
  // Each row runs one way of deleting and names what must be gone and what must still be there.
  // Empty folders go along with the backups, while Sub stays after "delete all" because plain.rtf
  // is still in it. An empty Kept list leaves only the common check in ExpectOthersKept.
  const struct {
    const char* How;
    std::function<void()> Run;
    std::vector<std::string> Gone, Kept;
  } cases[] = {
      {"delete all", [this] { DeleteAllBackups(backup_); },
       {"Report 24-01-05 1200.rtf", "Letter 24-02-01 0900.doc", "Sub/Minutes 24-03-01 1000.rtf", "Empty"}, {"Sub"}},
      {"delete one document's", [this] { DeleteBackupsOf(backup_, {"Report.rtf"}); },
       {"Report 24-01-01 1200.rtf", "Report 24-01-05 1200.rtf", "Empty"},
       {"Letter 24-02-01 0900.doc", "Sub/Minutes 24-03-01 1000.rtf"}},
      {"excess down to one", [this] { RemoveExcessBackups(backup_, 1); },
       {"Report 24-01-04 1200.rtf", "Letter 24-02-01 0900.doc"},
       {"Report 24-01-05 1200.rtf", "Letter 24-02-02 0900.doc", "Sub/Minutes 24-03-01 1000.rtf"}},
      {"count down to one with sub-folders",
       [this] {
         // Backup_MaxFiles is an index into the count choices, not a count: 0 stands for one
         // backup. With separate folders on, going down to one asks the question about removing
         // all backups, and Yes deletes even the newest report, unlike plain excess removal.
         TLoadSaveOptions record;
         record.Backup_MaxFiles = 5;
         record.Backup_SepFolders = true;
         TBackupFilesModel model(record, backup_);
         boxes_.Answers = {mrYes};
         EXPECT_TRUE(model.ChangeMaxFiles(0));
         EXPECT_EQ(boxes_.Texts.back(), kToggleRemovesAllQuestion);
       },
       {"Report 24-01-05 1200.rtf", "Sub/Minutes 24-03-01 1000.rtf"}, {}},
      {"toggling sub-folders",
       [this] {
         // Switching separate folders on also removes every backup once confirmed, here starting
         // from a record with the option off. The new setting must be in the model's record
         // afterwards.
         TLoadSaveOptions record;
         record.Backup_MaxFiles = 5;
         TBackupFilesModel model(record, backup_);
         boxes_.Answers = {mrYes};
         EXPECT_TRUE(model.SetSeparateFolders(true));
         EXPECT_TRUE(model.Record.Backup_SepFolders);
       },
       {"Report 24-01-05 1200.rtf", "Letter 24-02-02 0900.doc"}, {}},
      {"Delete Backup Files, all checked",
       [this] {
         auto* form = Keep(new TDelBackupFilesForm(nullptr, backup_));
         // DeleteClick is called directly on a form that is not running modally, so the success
         // shows only in ModalResult.
         form->SelectAll();
         form->DeleteClick();
         EXPECT_EQ(form->ModalResult(), mrOk);
       },
       {"Report 24-01-05 1200.rtf", "Sub/Minutes 24-03-01 1000.rtf"}, {}},
      {"Delete Backup Files, one checked",
       [this] {
         auto* form = Keep(new TDelBackupFilesForm(nullptr, backup_));
         // The assertion guards the index used below. When it fails it leaves only this lambda,
         // and the checks of the loop still run.
         ASSERT_EQ(form->DocLstBx->Items()->GetCount(), 3);
         form->DocLstBx->SetState(0, cbChecked);  // Letter.doc
         form->DeleteClick();
       },
       {"Letter 24-02-01 0900.doc", "Letter 24-02-02 0900.doc"}, {"Report 24-01-01 1200.rtf"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.How);
    c.Run();
    ExpectOthersKept(c.How);
    for (const std::string& name : c.Gone) EXPECT_FALSE(Has(name)) << name;
    for (const std::string& name : c.Kept) EXPECT_TRUE(Has(name)) << name;
    MakeTree();  // the next case starts from the whole tree again
  }
}

TEST_F(BackupDialogs, LoweringTheCountAsksAndKeepsTheNewestOfEachDocument) {
  TLoadSaveOptions record;
  // Index 5 stands for ten backups per document, more than the five reports, so nothing is in
  // excess at the start.
  record.Backup_MaxFiles = 5;  // 10
  TBackupFilesModel model(record, backup_);
  // No: the count stays and nothing goes.
  boxes_.Answers = {mrNo};
  // Index 2 means three backups, which makes two of the five reports too many. That is what
  // triggers the question, and No has to leave both the record and the disk as they were.
  EXPECT_FALSE(model.ChangeMaxFiles(2));
  EXPECT_EQ(model.Record.Backup_MaxFiles, 5);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kRemoveExcessQuestion});
  EXPECT_EQ(ListBackupFiles(backup_).size(), 8u);
  // Yes: down to 3 keeps the three newest reports.
  boxes_.Answers = {mrYes};
  EXPECT_TRUE(model.ChangeMaxFiles(2));
  EXPECT_EQ(model.Record.Backup_MaxFiles, 2);
  for (const char* name : {"Report 24-01-01 1200.rtf", "Report 24-01-02 1200.rtf"}) EXPECT_FALSE(Has(name)) << name;
  for (const char* name : {"Report 24-01-03 1200.rtf", "Report 24-01-04 1200.rtf", "Report 24-01-05 1200.rtf",
                           "Letter 24-02-01 0900.doc"})
    EXPECT_TRUE(Has(name)) << name;
  // Removing the excess also clears the empty folder tree, although no backup was in it.
  EXPECT_FALSE(Has("Empty"));
  ExpectOthersKept("excess");
  // A larger limit is taken without a question.
  EXPECT_TRUE(model.ChangeMaxFiles(9));
  // Still the two questions from the changes to index 2, so raising the limit to index 9 asked
  // nothing.
  EXPECT_EQ(boxes_.Texts.size(), 2u);
  // The sub-folder box follows the count.
  EXPECT_TRUE(model.SeparateFoldersEnabled());
  boxes_.Answers = {mrYes};
  // Index 0 keeps a single backup per document, and the sub-folder option is then no longer on
  // offer.
  EXPECT_TRUE(model.ChangeMaxFiles(0));
  EXPECT_FALSE(model.SeparateFoldersEnabled());
}

TEST_F(BackupDialogs, DriveRootsAreRefused) {
  // An empty choice is refused like a root. The test directory is refused with a trailing slash
  // and accepted without one, and /proc is refused because it is the root of a mounted file system
  // of its own.
  const struct {
    std::string Path;
    bool Root;
  } cases[] = {{"/", true}, {dir_.Path() + "/", true}, {"", true}, {dir_.Path(), false}, {backup_ + "Sub", false},
               {"/proc", true}};
  for (const auto& c : cases) EXPECT_EQ(IsDriveRootChoice(c.Path), c.Root) << c.Path;
  // The maximum never falls below 1, even for a path whose drive cannot be found, so the space box
  // keeps a usable range.
  EXPECT_GE(BackupDiskSpaceMaximum(backup_), 1);
  EXPECT_GE(BackupDiskSpaceMaximum(dir_.Path("no/such/drive")), 1);
}

TEST_F(BackupDialogs, ANewFolderIsKeptByTheFormerCancelButton) {
  const std::string target = dir_.Path("New");
  std::vector<std::string> offered;
  // Stands in for the system's folder chooser. The folder parameter goes both ways: it arrives
  // with the proposal and leaves with the choice, and true means that something was chosen. The
  // proposal is recorded before the size is tested, so the first call sees size 1 and answers "/".
  SetFolderBrowser([&](const std::string& title, std::string& folder) {
    EXPECT_EQ(title, "Choose a folder for your backups:");
    offered.push_back(folder);
    folder = offered.size() == 1 ? "/" : target;  // a drive root first: refused, and asked again
    return true;
  });
  TLoadSaveOptions record = Options().LoadSave;
  record.Backup_MaxAmount = 1;
  // Both steps are queued before the dialog starts, because ExecuteBackupFilesDialog returns only
  // after it has closed. They run in the order given: this one with the backup form open, the next
  // with the question about the existing files.
  backend_->Script([&] {
    auto* form = BackupForm<TBackupFilesForm>();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->DeleteBtn->Enabled());
    form->Browse();
    EXPECT_TRUE(form->FolderChanged);
    EXPECT_EQ(form->FolderEdt->GetCaption(), target + "/");
    // After the folder has changed the button is still found as dbCancel but reads "Close".
    // Clicking it must not undo the new folder, hence the true result expected from
    // ExecuteBackupFilesDialog below.
    TDlgButton* close = form->DlgButtons()->Button(dbCancel);
    EXPECT_EQ(close->GetCaption(), "Close");
    close->Click();
  });
  backend_->Script([&] {
    auto* ask = BackupForm<TSystemFolderForm>();
    ASSERT_NE(ask, nullptr);
    EXPECT_FALSE(ask->OverwriteChkBx->Enabled());
    // Overwriting is offered only once moving the files has been chosen.
    ask->MoveRdBtn->SetChecked(true);
    EXPECT_TRUE(ask->OverwriteChkBx->Enabled());
    ask->DlgButtons()->Button(dbOK)->Click();
  });
  EXPECT_TRUE(ExecuteBackupFilesDialog(record));
  // Two calls of the browser but one message box: the root was refused and the second choice went
  // through.
  EXPECT_EQ(offered.size(), 2u);
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kDriveRootRefused});
  EXPECT_EQ(OptionsHolder().Data().BackupFolder, target + "/");
  // Moved: the files are in the new folder and the old one is there again, empty of them.
  EXPECT_TRUE(fs::exists(target + "/notes.txt"));
  EXPECT_TRUE(fs::exists(target + "/Report 24-01-05 1200.rtf"));
  EXPECT_TRUE(fs::is_directory(backup_));
  EXPECT_FALSE(fs::exists(backup_ + "notes.txt"));
  // The move must not reach through the folder link and take the outside file along.
  EXPECT_TRUE(fs::exists(dir_.Path("Outside/Report 24-09-09 0909.rtf")));
}

TEST_F(BackupDialogs, DeleteBackupFilesWantsAChoice) {
  auto* form = Keep(new TDelBackupFilesForm(nullptr, backup_));
  EXPECT_EQ(form->DocLstBx->Items()->Get(2), "Report.rtf");
  // With nothing checked the click shows a message, and mrNone means the dialog stays open for
  // another try.
  form->DeleteClick();
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{kNoDocumentsChosen});
  EXPECT_EQ(form->ModalResult(), mrNone);
  EXPECT_EQ(ListBackupFiles(backup_).size(), 8u);
}

TEST_F(BackupDialogs, TheFormFollowsTheRecordAndNoLeavesTheChoice) {
  TLoadSaveOptions record;
  record.CreateBackup = false;
  // The record holds values outside the ranges of the controls. The form has to bring them into
  // range: 40 becomes the last entry, index 16, and an amount of 0 becomes 1.
  record.Backup_MinDiff = 40;    // damaged: the last interval
  record.Backup_MaxFiles = 5;
  record.Backup_SepFolders = false;
  record.Backup_MaxAmount = 0;   // damaged: the least
  auto* form = Keep(new TBackupFilesForm(nullptr, record, backup_));
  // The interval depends on the backup box, which starts unchecked, while the sub-folder box
  // depends on the count and is enabled regardless.
  EXPECT_FALSE(form->IntervalCmbBx->Enabled());
  EXPECT_EQ(form->IntervalCmbBx->GetItemIndex(), 16);
  EXPECT_EQ(form->SpaceEdt->Value(), 1);
  EXPECT_TRUE(form->SepFoldersChkBx->Enabled());
  EXPECT_NE(form->SizeLbl->GetCaption().find("Disk space currently used by the backups: "), std::string::npos);
  form->BackupChkBx->SetChecked(true);
  EXPECT_TRUE(form->IntervalCmbBx->Enabled());
  // No to the question: the box goes back and nothing is deleted.
  boxes_.Answers = {mrNo};
  // SetChecked runs the box's handler, which asks at once. After No the handler has to reset the
  // box without asking a second time, or the count of two questions at the end would be off.
  form->SepFoldersChkBx->SetChecked(true);
  EXPECT_FALSE(form->SepFoldersChkBx->Checked());
  EXPECT_FALSE(form->Model.Record.Backup_SepFolders);
  EXPECT_EQ(ListBackupFiles(backup_).size(), 8u);
  boxes_.Answers = {mrNo};
  // Setting the index alone is not a user's choice, so CountChosen is called to start the
  // question. No brings the list back to index 5.
  form->CountCmbBx->SetItemIndex(0);
  form->CountChosen();
  EXPECT_EQ(form->CountCmbBx->GetItemIndex(), 5);
  // An empty folder takes every change at once.
  DeleteAllBackups(backup_);
  fs::remove(backup_ + "notes.txt");
  fs::remove_all(backup_ + "Sub");
  fs::remove(backup_ + "Linked");
  fs::remove(backup_ + "Report 24-09-10 0910.rtf");
  // The files went without the form's doing, so it has to be told to look again before its Delete
  // button can follow.
  form->RefreshSize();
  EXPECT_FALSE(form->DeleteBtn->Enabled());
  form->CountCmbBx->SetItemIndex(0);
  form->CountChosen();
  EXPECT_EQ(form->Model.Record.Backup_MaxFiles, 0);
  EXPECT_FALSE(form->SepFoldersChkBx->Enabled());
  // Both questions date from the two refusals above: with no backups left, the change to index 0
  // was made without asking.
  EXPECT_EQ(boxes_.Texts.size(), 2u);
}

}  // namespace
}  // namespace qv::test
