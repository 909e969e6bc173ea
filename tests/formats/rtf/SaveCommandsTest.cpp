// The save commands: backups and their rotation, safe copies, the failure paths that must
// keep the user's file, and the names of saved pictures.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <ctime>
#include <deque>
#include <optional>

#include "TestSupport/MessageRecorder.h"
#include "WriterTestSupport.h"
#include "formats/rtf/Encrypt.h"
#include "formats/rtf/SaveCommands.h"
#include "formats/rtf/SaveSupport.h"
#include "document/model/DocPictures.h"
#include "foundation/Bitmap.h"
#include "foundation/Metafile.h"
#include "generated/CommandIds.h"
#include "platform/gdi/GdiMetafile.h"
#include "foundation/EventSounds.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv::test {
namespace {

// The dialogs answer from a script: a name (with filter row) is OK, nullopt is Cancel.
class TSaveDialogs : public IFormatDialogs {
 public:
  // Registration runs through scope_, so the object answers save dialogs for as long as it lives
  // and needs no explicit install call in a test.
  TSaveDialogs() : scope_(this) {}
  ~TSaveDialogs() override {
    // An answer still queued at the end means that a dialog the test expected did not open, so the
    // test fails here even when its other checks passed.
    if (!names_.empty()) ADD_FAILURE() << names_.size() << " save dialog answer(s) left unused";
  }
  // Answers are used in the order they were queued, and returning the object lets a test chain
  // them. The default filter of -1 keeps the filter row that the dialog proposes.
  TSaveDialogs& Choose(std::optional<std::string> name, int32_t filter = -1) {
    names_.push_back({std::move(name), filter});
    return *this;
  }
  bool ExecuteSaveDialog(TSaveDialog& dialog) override {
    // The copy is taken before the answer is applied, so Offered holds the name and title the code
    // proposed and not what the script chose.
    Offered.push_back(dialog);
    // A dialog without a scripted answer fails the test and then counts as Cancel. Returning here
    // also keeps front() from being called on an empty queue.
    if (names_.empty()) {
      ADD_FAILURE() << "unexpected save dialog: " << dialog.Title;
      return false;
    }
    auto [name, filter] = names_.front();
    names_.pop_front();
    // Cancel leaves the caller's dialog record untouched.
    if (!name) return false;
    dialog.FileName = *name;
    if (filter >= 0) dialog.Filter = filter;
    return true;
  }
  // Accepts with a fixed password. The counter lets a test prove how often the question came up.
  bool AskPasswordForSaving(TSecretBytes& password) override {
    ++PasswordsAsked;
    password = TSecretBytes::FromText("copy-secret");
    return true;
  }
  std::vector<TSaveDialog> Offered;
  int32_t PasswordsAsked = 0;

 private:
  TScopedFormatDialogs scope_;
  std::deque<std::pair<std::optional<std::string>, int32_t>> names_;
};

class TSaveDispatcher : public IDocDispatcher {
 public:
  TSaveDispatcher() : scope_(this) {}
  // Compares names exactly and returns the first match in Open, or null when no open document has
  // the name.
  TDoc* FindOpenDocument(const std::string& name) const override {
    for (TDoc* d : Open)
      if (d->FileName == name) return d;
    return nullptr;
  }
  std::vector<TDoc*> OpenDocuments() const override { return Open; }
  uint32_t LastUserActivityTick() const override { return Activity; }
  std::string ClipLibraryFolder() const override { return ClipLibrary; }
  std::string ClipBankFileName() const override { return Bank ? Bank->FileName : std::string(); }
  TDoc* ClipBank() const override { return Bank; }
  std::string TemplatesFolder() const override { return Templates; }
  // Reports the flag without touching the disk, so a test can play a templates folder that cannot
  // be created.
  bool MakeTemplatesFolderCurrent() override { return CanMakeTemplates; }
  bool IsInTemplatesFolder(const std::string& name) const override {
    // A plain prefix test. While Templates is empty it accepts every name, so tests that depend on
    // the check must set the folder first, with its trailing slash.
    return name.rfind(Templates, 0) == 0;
  }
  std::vector<TDoc*> Open;
  uint32_t Activity = 0;
  std::string ClipLibrary;
  std::string Templates;
  bool CanMakeTemplates = true;
  TDoc* Bank = nullptr;

 private:
  TScopedDocDispatcher scope_;
};

// A clip container holding a fixed text.
class TTextContainer : public IClipContainer {
 public:
  // The text differs from any text the tests select, so finding it in a file proves that the file
  // was written from this container.
  TTextContainer() : doc_(true) { SetParagraphs(doc_, {TextPar("clip text")}, {1, 0, 0, 0}); }
  // Reports success without reading the selection; the content stays the fixed text.
  bool TakeSelection(TDoc&) override { return true; }
  // The container owns the document, so the pointer is valid only as long as the container lives.
  TDoc* Document() override { return &doc_; }

 private:
  TDoc doc_;
};

class TSoundRecorder : public IEventSounds {
 public:
  // Takes the place of the current sound player and remembers it; the destructor puts it back, so
  // recorders must be destroyed in reverse order of creation.
  TSoundRecorder() : previous_(SetEventSounds(this)) {}
  ~TSoundRecorder() override { SetEventSounds(previous_); }
  void Play(int32_t event) override { Played.push_back(event); }
  std::vector<int32_t> Played;

 private:
  IEventSounds* previous_;
};

// Milliseconds, moved on by the test itself, so minutes of waiting take no real time.
uint32_t gFakeTicks = 0;
uint32_t FakeTicks() {
  return gFakeTicks;
}

// Sets a file's last-write time to a local date and time.
void SetLocalWriteTime(const std::string& path, int year, int month, int day, int hour, int minute) {
  std::tm tm{};
  // The tm structure counts years from 1900 and months from 0: 17 May 2024 becomes year 124, month
  // 4, day 17.
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  // A negative value lets mktime find out whether daylight saving time applies on that date. A
  // fixed 0 could shift the time by an hour, and with it the stamp in the backup names.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  utimbuf times{t, t};
  // A failed assertion here leaves only this helper; the calling test goes on with its next line.
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Lists files with paths relative to the folder, such as "Report.rtf/Report 24-05-17 1000.rtf", so
// the expected lists also show which subfolder a backup went to. The folder is taken by value
// because a trailing separator is added to it.
std::vector<std::string> FilesBelow(std::string folder) {
  AddTrailingBackslash(folder);
  TStringList list;
  FindFilesInto(folder, "*", list, false);
  std::vector<std::string> names;
  for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(RelativePathOf(folder, list.Get(i)));
  // Sorting makes the result independent of the order in which the file system returns entries.
  // Because stamps run from year to minute, backups of one file also come out oldest first.
  std::sort(names.begin(), names.end());
  return names;
}

// The dialogs, dispatcher and sound recorder are members, so they are in place before SetUp runs
// and are removed after TearDown. SetUp gives each test the same save options and folders, and
// tests change just the options they are about.
class SaveCommandsTest : public WriterFixture {
 protected:
  void SetUp() override {
    WriterFixture::SetUp();
    TLoadSaveOptions& o = Options().LoadSave;
    o.CreateBackup = true;
    // An index into a list of choices, not a count: in the rotation test index 0 keeps one copy.
    o.Backup_MaxFiles = 5;
    o.Backup_SepFolders = true;
    // Index 0 sets no waiting time that would hold back a copy; the interval test picks index 2,
    // which is 5 minutes.
    o.Backup_MinDiff = 0;
    o.Backup_MaxAmount = 100;
    o.AutoSave = 3;
    o.OfferDocProp = false;
    o.UseDocFolder = true;
    o.DocFolder = Path("docs") + "/";
    o.GetFileNameFromDoc = false;
    ForceFolders(Path("docs"));
    // The test's folder may lie in the system's temporary folder, whose documents are saved
    // through Save As: point that folder elsewhere.
    const char* tmp = std::getenv("TMPDIR");
    // The text is copied because setenv below may invalidate the pointer that getenv returned. The
    // optional keeps "not set" apart from "set to an empty value", which TearDown has to restore
    // differently.
    savedTmp_ = tmp ? std::optional<std::string>(tmp) : std::nullopt;
    ForceFolders(Path("systmp"));
    setenv("TMPDIR", Path("systmp").c_str(), 1);
    savedBackupFolder_ = OptionsHolder().Data().BackupFolder;
    OptionsHolder().Data().BackupFolder = Path("backup") + "/";
    SetLoadProgressShown(true);
  }
  void TearDown() override {
    OptionsHolder().Data().BackupFolder = savedBackupFolder_;
    // Without these two calls the next test would inherit the fake clock and a running safe copy
    // interval, and its first pass would not start a new one.
    SetTickSource(nullptr);
    ResetSafeCopyTimer();
    if (savedTmp_)
      setenv("TMPDIR", savedTmp_->c_str(), 1);
    else
      unsetenv("TMPDIR");
    WriterFixture::TearDown();
  }
  std::string Backups() { return Path("backup") + "/"; }

  // A document with the text, saved once under the name (its file holds "old text").
  std::unique_ptr<TDoc> SavedDoc(const std::string& path, const std::string& text = "new text") {
    // Memory holds the given text while the file holds "old text", so reading the file tells
    // whether a save reached it.
    auto doc = MakeDoc({TextPar(text)});
    doc->FileName = path;
    WriteFile(path, "old text");
    // The file must be written first, since OPEN_EXISTING does not create one. The open handle
    // stands for a document in use: others may read the file but not write to it.
    doc->FileHandle = CreateFileShared(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
    doc->SetModified(true);
    return doc;
  }

  TSaveDialogs dialogs;
  TSaveDispatcher docs;
  TSoundRecorder sounds;

 private:
  std::string savedBackupFolder_;
  std::optional<std::string> savedTmp_;
};

// The stamp is 14 characters: a space, the two-digit date, a space and the time without seconds,
// so 14:32:10 becomes 1432. Because it has a fixed shape, GetBackupSourceName can recognise it and
// cut it out again.
TEST_F(SaveCommandsTest, BackupNamesCarryTheSourceTimeAndComeBack) {
  const TDateTime when = MakeDate(2024, 5, 17) + EncodeTimeValue(14, 32, 10, 0);
  EXPECT_EQ(FormatBackupTimeStamp(when), " 24-05-17 1432");
  EXPECT_EQ(FormatBackupTimeStamp(MakeDate(2003, 1, 2) + EncodeTimeValue(3, 4, 0, 0)), " 03-01-02 0304");
  WriteFile(Path("Letter.rtf"), "x");
  SetLocalWriteTime(Path("Letter.rtf"), 2024, 5, 17, 14, 32);
  // The name comes from the first path and the time from the second. The first path does not exist
  // here, which shows that it is not read for its time.
  EXPECT_EQ(MakeBackupFileName("/else/where/Letter.rtf", Path("Letter.rtf")), "Letter 24-05-17 1432.rtf");
  // The stamp sits before the extension, so "Letter.v2" keeps its inner dot. A one-digit month
  // does not fit the shape, and such a name comes back whole.
  const struct {
    const char* Backup;
    const char* Source;
  } kCases[] = {
      {"/b/Letter 24-05-17 1432.rtf", "Letter.rtf"},
      {"Letter.v2 24-05-17 1432.rtf", "Letter.v2.rtf"},
      {" 24-05-17 1432", ""},
      {"Letter.rtf", "Letter.rtf"},           // no stamp: the name itself
      {"Letter 24-5-17 1432.rtf", "Letter 24-5-17 1432.rtf"},
      {"x.rtf", "x.rtf"},
  };
  for (const auto& c : kCases) EXPECT_EQ(GetBackupSourceName(c.Backup), c.Source) << c.Backup;
}

TEST_F(SaveCommandsTest, KeepCountRotatesOnlyStampedFilesOfTheGroup) {
  const std::string file = Path("Letter.rtf");
  WriteFile(file, "v1");
  auto doc = MakeDoc({TextPar("x")});
  ForceFolders(Backups());
  WriteFile(Backups() + "notes.txt", "mine");  // not a backup: never rotated
  // The two rounds use different hours, 9 + 0 = 9 and 9 + 9 = 18, so the surviving names show
  // which round made them.
  for (int32_t keepIndex : {0, 9}) {
    Options().LoadSave.Backup_MaxFiles = keepIndex;
    // Without separate folders the copies lie directly in the backup folder next to notes.txt,
    // which rotation must leave alone.
    Options().LoadSave.Backup_SepFolders = false;
    for (int minute : {0, 10, 20}) {
      // The stamp is the source's write time, so each new time gives a new backup name. With an
      // unchanged time the three copies would share one name.
      SetLocalWriteTime(file, 2024, 5, 17, 9 + keepIndex, minute);
      ASSERT_TRUE(MakeBackup(*doc, file, file));
    }
  }
  // Index 0 left one copy of its three (the newest); index 9 kept all three of its own.
  EXPECT_EQ(FilesBelow(Backups()),
            (std::vector<std::string>{"Letter 24-05-17 0920.rtf", "Letter 24-05-17 1800.rtf",
                                      "Letter 24-05-17 1810.rtf", "Letter 24-05-17 1820.rtf", "notes.txt"}));
  EXPECT_EQ(ReadFile(Backups() + "Letter 24-05-17 1820.rtf"), "v1");
}

// The two files share a name but lie in different folders, and their backups form one group named
// after the file. The interval is therefore measured across both: the copy of the first file holds
// back that of the second.
TEST_F(SaveCommandsTest, IntervalAndSharedGroupsAcrossFolders) {
  Options().LoadSave.Backup_MinDiff = 2;  // 5 minutes
  ForceFolders(Path("a"));
  ForceFolders(Path("b"));
  const std::string first = Path("a/Report.rtf"), second = Path("b/Report.rtf");
  WriteFile(first, "a");
  WriteFile(second, "b");
  auto doc = MakeDoc({TextPar("x")});
  SetLocalWriteTime(first, 2024, 5, 17, 10, 0);
  ASSERT_TRUE(MakeBackup(*doc, first, first));
  SetLocalWriteTime(second, 2024, 5, 17, 10, 3);  // 3 minutes newer: no copy
  // The result is true although nothing was copied, because it tells the caller that the save may
  // go on, not that a backup exists.
  ASSERT_TRUE(MakeBackup(*doc, second, second));
  EXPECT_EQ(FilesBelow(Backups()), std::vector<std::string>{"Report.rtf/Report 24-05-17 1000.rtf"});
  SetLocalWriteTime(second, 2024, 5, 17, 10, 6);  // 6 minutes newer: copied into the same group
  ASSERT_TRUE(MakeBackup(*doc, second, second));
  EXPECT_EQ(FilesBelow(Backups()), (std::vector<std::string>{"Report.rtf/Report 24-05-17 1000.rtf",
                                                             "Report.rtf/Report 24-05-17 1006.rtf"}));
  EXPECT_EQ(ReadFile(Backups() + "Report.rtf/Report 24-05-17 1006.rtf"), "b");
  // The document remembers the undo position at its last backup, which lets a later pass see
  // whether anything changed since.
  EXPECT_EQ(doc->BackupUndoIndex, doc->UndoIndex);
}

TEST_F(SaveCommandsTest, SizeLimitQuestion) {
  Options().LoadSave.Backup_SepFolders = false;
  // One megabyte is 1048576 bytes. The two old backups take 800000 and fit; a third file of 400000
  // makes 1200000 and goes over the limit, which raises the question.
  Options().LoadSave.Backup_MaxAmount = 1;
  ForceFolders(Backups());
  const std::string big(400000, 'x');
  WriteFile(Backups() + "Old 20-01-01 0000.rtf", big);
  WriteFile(Backups() + "Older 19-01-01 0000.rtf", big);
  SetLocalWriteTime(Backups() + "Old 20-01-01 0000.rtf", 2020, 1, 1, 0, 0);
  SetLocalWriteTime(Backups() + "Older 19-01-01 0000.rtf", 2019, 1, 1, 0, 0);
  const std::string file = Path("Doc.rtf");
  WriteFile(file, big);
  auto doc = MakeDoc({TextPar("x")});
  {  // Cancel: the backup options, no backup, no save.
    // Records commands instead of running them, and restores the previous manager at the end of
    // the block.
    struct TCommands : ICommandManager {
      TCommands() : previous(SetCommandManager(this)) {}
      ~TCommands() override { SetCommandManager(previous); }
      void ExecuteCommand(int32_t command) override { Run.push_back(command); }
      ICommandManager* previous;
      std::vector<int32_t> Run;
    } commands;
    TMessageRecorder messages;
    messages.Answer(mrCancel);
    // False stops the save that asked for the backup, unlike the true returned when a copy is
    // merely not due.
    EXPECT_FALSE(MakeBackup(*doc, file, file));
    EXPECT_EQ(commands.Run, std::vector<int32_t>{cmd::BackupOptions});
    ASSERT_EQ(messages.Calls.size(), 1u);
    EXPECT_EQ(messages.Calls[0].Number, kBackupSizeMessage);
    EXPECT_EQ(messages.Calls[0].Text.rfind("Your backup folder has reached its size limit.", 0), 0u);
  }
  EXPECT_EQ(FilesBelow(Backups()).size(), 2u);
  {  // No: the limit grows by a fifth (at least 1 MB) until it holds folder and source.
    TMessageRecorder messages;
    messages.Answer(mrNo);
    EXPECT_TRUE(MakeBackup(*doc, file, file));
    // A fifth of 1 MB is less than the 1 MB minimum step, so the limit goes from 1 to 2 MB, and 2
    // MB holds the 1200000 bytes.
    EXPECT_EQ(Options().LoadSave.Backup_MaxAmount, 2);
  }
  EXPECT_EQ(FilesBelow(Backups()).size(), 3u);
  {  // Yes: the oldest go first until the source fits.
    // The folder now holds three files of 400000 bytes. Removing the 2019 copy leaves 800000,
    // which still has no room for the new one; removing the 2020 copy as well leaves 400000, and
    // with the new file 800000.
    Options().LoadSave.Backup_MaxAmount = 1;
    const std::string next = Path("Next.rtf");
    WriteFile(next, big);
    SetLocalWriteTime(next, 2024, 1, 1, 0, 0);
    TMessageRecorder messages;
    messages.Answer(mrYes);
    EXPECT_TRUE(MakeBackup(*doc, next, next));
  }
  std::vector<std::string> left = FilesBelow(Backups());
  ASSERT_EQ(left.size(), 2u);
  // The source of this backup kept its real write time, so only the start of the name can be
  // checked.
  EXPECT_EQ(left[0].rfind("Doc ", 0), 0u);
  EXPECT_EQ(left[1], "Next 24-01-01 0000.rtf");
  EXPECT_LE(FolderSizeOnDisk(Backups()), 1048576);
}

// Two failures at different stages give different results: srNotSaved when the save stops before
// the document is written, and srFailed when the writing itself breaks off. In both cases the
// user's file must still hold its old text.
TEST_F(SaveCommandsTest, SaveKeepsTheOldFileWhenTheBackupOrTheWriteFails) {
  const std::string file = Path("Keep.rtf");
  auto doc = SavedDoc(file);
  {  // The backup copy fails: Cancel stops the save.
    // A limit of 0 already stops the backup copy. The limit of 20 further down lets the copy of
    // the 8-byte "old text" through and stops the longer document.
    TWriteFault fault(0);
    TMessageRecorder messages;
    messages.Answer(mrCancel);
    EXPECT_EQ(Save(*doc), srNotSaved);
    ASSERT_EQ(messages.Calls.size(), 1u);
    // The rest of the path holds the file's real write time, so the check ends before the stamp.
    EXPECT_EQ(messages.Calls[0].Text.rfind("Error creating backup file (" + Backups() + "Keep.rtf/Keep ", 0), 0u)
        << messages.Calls[0].Text;
  }
  EXPECT_EQ(ReadFile(file), "old text");
  EXPECT_TRUE(FilesBelow(Backups()).empty());
  {  // The backup is made, the write fails (a full disk): the old file and its backup stay.
    TWriteFault fault(20);
    TMessageRecorder messages;
    messages.Answer(mrCancel);
    EXPECT_EQ(Save(*doc), srFailed);
    ASSERT_EQ(messages.Calls.size(), 1u);
    EXPECT_EQ(messages.Calls[0].Text, "Error writing file \"" + file + "\".");
  }
  EXPECT_EQ(ReadFile(file), "old text");
  ASSERT_EQ(FilesBelow(Backups()).size(), 1u);
  EXPECT_EQ(ReadFile(Backups() + FilesBelow(Backups())[0]), "old text");
  // The document must stay modified after a failed save, or it could be closed without a question
  // and the new text lost.
  EXPECT_TRUE(doc->Modified);
  // Then it succeeds.
  EXPECT_EQ(Save(*doc), srSaved);
  // The same document saves normally afterwards, so the failed attempts left it and its file
  // handle usable.
  EXPECT_NE(ReadFile(file).find("new text"), std::string::npos);
  EXPECT_FALSE(doc->Modified);
}

TEST_F(SaveCommandsTest, TooLongBackupPathStopsTheSave) {
  // The name has 249 characters and can still be created. The 14-character stamp would make it
  // 263, longer than the 255 that common file systems allow for one name.
  const std::string file = Path(std::string(245, 'n') + ".rtf");
  auto doc = SavedDoc(file);
  TMessageRecorder messages;
  // The message only informs: even OK ends in srNotSaved, and the file is not overwritten without
  // a backup.
  messages.Answer(mrOk);
  EXPECT_EQ(Save(*doc), srNotSaved);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text.rfind("Quorvane cannot back up\r\"" + file + "\"\rbecause", 0), 0u);
  EXPECT_EQ(ReadFile(file), "old text");
}

TEST_F(SaveCommandsTest, LockedAndTemporaryFilesGoThroughSaveAs) {
  Options().LoadSave.CreateBackup = false;
  const std::string file = Path("Locked.rtf");
  auto doc = SavedDoc(file);
  // The document must give up its own handle first, so that the other process can take hold of the
  // file.
  CloseFile(*doc);
  doc->SetFlag(dfOpenedFromCopy, true);
  {
    TOtherProcessHoldsFile other(file);
    TMessageRecorder messages;
    messages.Answer(mrOk);
    // Cancel in the Save As dialog that follows the message ends the save without writing.
    dialogs.Choose(std::nullopt);
    EXPECT_EQ(Save(*doc), srNotSaved);
    ASSERT_EQ(messages.Calls.size(), 1u);
    EXPECT_EQ(messages.Calls[0].Text, "File \"" + file + "\" is used by another program.");
    ASSERT_EQ(dialogs.Offered.size(), 1u);
    EXPECT_EQ(dialogs.Offered[0].Title, "Save Document As");
  }
  // A document in the system's temporary folder is offered in the documents folder.
  auto temp = SavedDoc(Path("systmp/Mail.rtf"));
  // SetUp pointed TMPDIR at systmp, so this document counts as temporary and a plain Save opens
  // the dialog. The document then takes the new name, and the temporary file keeps its old
  // content.
  dialogs.Choose(Path("docs/Mail.rtf"));
  EXPECT_EQ(Save(*temp), srSaved);
  EXPECT_EQ(dialogs.Offered.back().FileName, Path("docs") + "/Mail.rtf");
  EXPECT_EQ(temp->FileName, Path("docs/Mail.rtf"));
  EXPECT_EQ(ReadFile(Path("systmp/Mail.rtf")), "old text");
}

TEST_F(SaveCommandsTest, SaveAsRefusesOpenDocumentsAndRestoresOnFailure) {
  Options().LoadSave.CreateBackup = false;
  auto other = SavedDoc(Path("Other.rtf"));
  auto doc = SavedDoc(Path("Mine.rtf"));
  docs.Open = {other.get(), doc.get()};
  TMessageRecorder messages;
  // The answers follow the course of the save: OK to the refusal of the open document's name,
  // after which the dialog comes back, then Cancel to the write error for New.rtf.
  messages.Answer(mrOk).Answer(mrCancel);
  dialogs.Choose(Path("Other.rtf")).Choose(Path("New.rtf"));
  // Set after the documents were created, since SavedDoc writes files itself and would run into
  // the fault.
  TWriteFault fault(10);
  EXPECT_EQ(SaveAs(*doc, doc->FileName, true), srFailed);
  ASSERT_EQ(messages.Calls.size(), 2u);
  EXPECT_EQ(messages.Calls[0].Text.rfind("You cannot overwrite open documents. A document with same name (\"" +
                                             Path("Other.rtf") + "\")", 0), 0u);
  // The document switches to the new name only if the save succeeds. After the failure it has its
  // old name again, and no partial New.rtf remains.
  EXPECT_EQ(doc->FileName, Path("Mine.rtf"));
  EXPECT_FALSE(FileExistsPlain(Path("New.rtf")));
  EXPECT_TRUE(doc->Modified);
}

TEST_F(SaveCommandsTest, SaveCopyAsEncryptedAsksThePasswordOfTheCopyOnly) {
  auto doc = SavedDoc(Path("Plain.rtf"));
  // The document gets a password of its own, so the count below shows that the copy asks for
  // another one and does not silently reuse it.
  doc->Password = EncryptionManager().EncryptText(TSecretBytes::FromText("own").Span());
  dialogs.Choose(Path("Copy.cod"), fcEncrypted);
  EXPECT_EQ(SaveCopyAs(*doc), srSaved);
  EXPECT_EQ(dialogs.PasswordsAsked, 1);
  EXPECT_EQ(dialogs.Offered[0].FileName, Path("docs") + "/Plain.rtf");
  EXPECT_EQ(doc->FormatCode, fcRtf);
  EXPECT_EQ(doc->FileName, Path("Plain.rtf"));
  // The copy was enciphered with the password from the dialog, but the document must keep its own.
  // The two are compared after deciphering.
  EXPECT_TRUE(EncryptionManager().DecryptText(doc->Password.Span()).SameAs(TSecretBytes::FromText("own").Span()));
  const std::string copy = ReadFile(Path("Copy.cod"));
  EXPECT_EQ(copy.find("new text"), std::string::npos);  // enciphered
  EXPECT_FALSE(copy.empty());
  // Saving a copy does not bring the document's own file up to date, so the document stays
  // modified.
  EXPECT_TRUE(doc->Modified);
  EXPECT_EQ(ReadFile(Path("Plain.rtf")), "old text");
}

TEST_F(SaveCommandsTest, SafeCopyLivesInTheTemporaryFolderUntilTheSave) {
  Options().LoadSave.CreateBackup = false;
  const std::string file = Path("Draft.rtf");
  auto doc = SavedDoc(file);
  // AutoSave writes only when this flag is set, and clears it afterwards.
  doc->SetFlag(dfChangedSinceSafeCopy, true);
  AutoSave(*doc);
  const std::string copy = doc->CopyFileName;
  ASSERT_EQ(copy.rfind(TempFolder() + "~Qvn", 0), 0u) << copy;
  EXPECT_EQ(ExtractFileExtPart(copy), ".qvd");
  // The copy is kept open while its document lives. This is how a copy still in use differs from
  // one that a crashed process left behind.
  EXPECT_TRUE(IsFileInUse(copy));
  // The copy records the original path inside itself, because its own name in the temporary folder
  // says nothing about the document.
  EXPECT_NE(ReadFile(copy).find("autosavedorigname " + file), std::string::npos);
  EXPECT_EQ(ReadFile(file), "old text");  // the document's own file is untouched
  EXPECT_EQ(doc->FileName, file);
  EXPECT_FALSE(doc->Flag(dfChangedSinceSafeCopy));
  EXPECT_EQ(sounds.Played, std::vector<int32_t>{kSoundSafeCopy});
  // The sound serves as the witness: a second copy would play it again.
  AutoSave(*doc);  // nothing changed since: not rewritten
  EXPECT_EQ(sounds.Played.size(), 1u);
  EXPECT_EQ(Save(*doc), srSaved);
  EXPECT_FALSE(FileExistsPlain(copy));
  EXPECT_TRUE(doc->CopyFileName.empty());
  // With the copy deleted, the undo position it stood for is reset as well, so no later position
  // can pass for already copied.
  EXPECT_EQ(doc->SafeCopyUndoIndex, kMixed);
}

TEST_F(SaveCommandsTest, SafeCopyOfEncryptedDocumentsAndAfterACrash) {
  const std::string key = "autosavedorigfmt";
  auto withPassword = SavedDoc(Path("Secret.cod"));
  withPassword->FormatCode = fcEncrypted;
  withPassword->Password = EncryptionManager().EncryptText(TSecretBytes::FromText("pw").Span());
  withPassword->SetFlag(dfChangedSinceSafeCopy, true);
  AutoSave(*withPassword);
  // With a password the safe copy must not be readable RTF, or the temporary folder would expose
  // the text. Without a password there is nothing to encipher with, and the copy is plain RTF.
  EXPECT_NE(ReadFile(withPassword->CopyFileName).rfind("{\\rtf", 0), 0u);
  auto without = SavedDoc(Path("Open.cod"));
  without->FormatCode = fcEncrypted;
  without->SetFlag(dfChangedSinceSafeCopy, true);
  AutoSave(*without);
  EXPECT_EQ(ReadFile(without->CopyFileName).rfind("{\\rtf", 0), 0u);

  // A process that dies holding its safe copy leaves it behind, unlocked.
  const pid_t child = fork();
  if (child == 0) {
    auto doc = MakeDoc({TextPar("crashed words")});
    doc->FileName = Path("Lost.docx");
    doc->FormatCode = fcDocx;
    doc->SetModified(true);
    doc->SetFlag(dfChangedSinceSafeCopy, true);
    AutoSave(*doc);
    // _exit skips destructors and exit handlers, so the child neither deletes its copy nor tears
    // down the parent's test. The exit code carries the result, since assertions made in the child
    // would not reach the parent.
    _exit(doc->CopyFileName.empty() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  std::string left;
  // The two documents above are still open and have copies in the same folder, so those are left
  // out to find the child's.
  for (const std::string& f : TempLeftovers())
    if (ExtractFileExtPart(f) == ".qvd" && f != withPassword->CopyFileName && f != without->CopyFileName) left = f;
  ASSERT_FALSE(left.empty());
  EXPECT_FALSE(IsFileInUse(left));
  TDoc restored(true);
  // The flag must be set before loading, so that the file is read as a safe copy and gives its
  // document back the recorded name and format.
  restored.SetFlag(dfRestoredCopy, true);
  ASSERT_TRUE(LoadPath(restored, left, 7));
  EXPECT_EQ(restored.FileName, Path("Lost.docx"));
  EXPECT_EQ(restored.FormatCode, fcDocx);
  EXPECT_EQ(Dump(restored)[0], "crashed words|");
  // The restored document takes over the file it came from as its safe copy, instead of leaving it
  // behind as a stray.
  EXPECT_EQ(restored.CopyFileName, left);
  (void)key;
}

TEST_F(SaveCommandsTest, TimedPassesFollowTheClock) {
  gFakeTicks = 1000;
  SetTickSource(FakeTicks);
  // Gives an interval of 2 minutes: 119 seconds after the first pass is too early, 120 seconds is
  // due.
  Options().LoadSave.AutoSave = 2;
  auto small = SavedDoc(Path("Small.rtf"));
  auto large = SavedDoc(Path("Large.rtf"));
  // Exactly at the size from which a document counts as large. Such documents are copied only when
  // the user has paused: 5 seconds since the last activity is too short, 10 seconds is enough.
  SetParagraphs(*large, std::vector<TStreamBuilder>(kLargeDocParagraphs, TextPar("p")),
                {kLargeDocParagraphs, 0, 0, 0});
  for (TDoc* d : {small.get(), large.get()}) d->SetFlag(dfChangedSinceSafeCopy, true);
  auto bank = SavedDoc(Path("Ravovi Rora.rtf"), "banked");
  bank->SetFlag(dfInternal, true);
  bank->SetFlag(dfChangedSinceSafeCopy, true);
  docs.Bank = bank.get();
  docs.Open = {small.get(), large.get(), bank.get()};
  RunSafeCopyPass();  // starts the clock
  gFakeTicks += 119000;
  RunSafeCopyPass();
  EXPECT_TRUE(small->CopyFileName.empty());
  gFakeTicks += 1000;
  docs.Activity = gFakeTicks - 5000;  // the user typed 5 s ago
  RunSafeCopyPass();
  EXPECT_FALSE(small->CopyFileName.empty());
  EXPECT_TRUE(large->CopyFileName.empty());
  // The clip bank has no safe copy: it is saved to its own file.
  EXPECT_TRUE(bank->CopyFileName.empty());
  EXPECT_NE(ReadFile(bank->FileName).find("banked"), std::string::npos);
  EXPECT_FALSE(bank->Modified);
  // The bank is at the end of the list and has had its save, so the next round deals with the two
  // ordinary documents.
  docs.Open.pop_back();
  gFakeTicks += 120000;
  docs.Activity = gFakeTicks - 10000;
  RunSafeCopyPass();
  EXPECT_FALSE(large->CopyFileName.empty());

  // The backup pass: a modified document whose interval passed gets a backup of its saved
  // file and of its current state.
  large->SetModified(false);
  // Dates count in days, so this puts the last backup a full day back, beyond the interval.
  small->LastBackupTime = CurrentDateTime() - 1.0;
  small->UndoIndex = 3;
  Options().LoadSave.Backup_MaxFiles = 9;
  // Fixes the name of the first backup. The backup of the current state carries a present-day
  // stamp and so sorts after it.
  SetLocalWriteTime(small->FileName, 2024, 5, 17, 8, 0);
  RunBackupPass();
  const std::vector<std::string> made = FilesBelow(Backups());
  // Both files belong to the small document, so the unmodified large one was passed over and the
  // bank's save above made no backup.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0], "Small.rtf/Small 24-05-17 0800.rtf");
  EXPECT_EQ(ReadFile(Backups() + made[0]), "old text");
  EXPECT_NE(ReadFile(Backups() + made[1]).find("new text"), std::string::npos);
  EXPECT_EQ(small->BackupUndoIndex, 3);
  RunBackupPass();  // nothing changed since
  EXPECT_EQ(FilesBelow(Backups()).size(), 2u);
}

TEST_F(SaveCommandsTest, SavedPicturesNumberOnFromTheFirstName) {
  ForceFolders(Path("pics"));
  // Only the signature is PNG and the rest cannot be decoded, so the files can match only if the
  // stored bytes are written as they are.
  const std::string png = "\x89PNG\r\n\x1a\n-not-decoded-";
  auto doc = std::make_unique<TDoc>(true);
  std::vector<TDocObject*> pictures;
  TStreamBuilder par = TextPar("x");
  for (int i = 0; i < 3; ++i) {
    auto* picture = new TDocObject();
    picture->Image().Kind = ikPng;
    ASSERT_TRUE(picture->Image().StoreData("", png.data(), png.size()));
    doc->AddObject(picture);
    par.Object(*picture);
    pictures.push_back(picture);
  }
  SetParagraphs(*doc, {par}, {1, 0, 0, 0});
  // The selection spans the whole paragraph and so takes in all three pictures, while one dialog
  // answer names them all.
  doc->Selection->SetSingle(0, 0, 0, doc->ParLength(0));
  // Digits in the chosen name set both start and width: Photo07 goes on with 08 and 09 despite a
  // kept width of 1. A name without digits goes on with 2, padded to the kept width: Photo2 or
  // Photo02.
  const struct {
    const char* First;
    int32_t Width;  // kept from earlier choices
    std::vector<std::string> Saved;
  } kCases[] = {
      {"Photo07.png", 1, {"Photo07.png", "Photo08.png", "Photo09.png"}},
      {"Photo.png", 1, {"Photo.png", "Photo2.png", "Photo3.png"}},
      {"Photo.png", 2, {"Photo.png", "Photo02.png", "Photo03.png"}},
  };
  for (const auto& c : kCases) {
    DeleteFolderTree(Path("pics"));
    ForceFolders(Path("pics"));
    // The numbering state outlives a single save, so it is reset here; otherwise each case would
    // go on from the numbers of the one before.
    PictureNameState() = TPictureNameState{};
    PictureNameState().Width = c.Width;
    save::DialogState().LastPictureName.clear();
    dialogs.Choose(Path("pics/") + c.First, ptPng);
    SavePictures(*doc);
    EXPECT_EQ(FilesBelow(Path("pics")), c.Saved) << c.First << " " << c.Width;
    EXPECT_EQ(ReadFile(Path("pics/") + c.Saved[2]), png);
  }
  // Without a dialog an existing name is skipped.
  WriteFile(Path("pics/Photo04.png"), "taken");
  // The last case ended at Photo03 with width 2, so the next name is Photo04. That one is taken,
  // and the picture goes to Photo05.
  EXPECT_TRUE(SavePictureAs(*doc, *pictures[0], false));
  EXPECT_EQ(ReadFile(Path("pics/Photo04.png")), "taken");
  EXPECT_EQ(ReadFile(Path("pics/Photo05.png")), png);
  // A metafile picture: EMF as its own bytes, the other types converted or rendered.
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(4, 3);
  gdi::HENHMETAFILE metafile = BitmapToMetafile(bitmap);
  ASSERT_TRUE(metafile);
  // The first call, without a buffer, returns the size needed; the second fills the string. The
  // handle can be deleted afterwards because the string holds its own copy.
  std::string emf(gdi::GetEnhMetaFileBits(metafile, 0, nullptr), '\0');
  gdi::GetEnhMetaFileBits(metafile, static_cast<uint32_t>(emf.size()), reinterpret_cast<uint8_t*>(emf.data()));
  gdi::DeleteEnhMetaFile(metafile);
  auto* drawing = new TDocObject();
  drawing->Image().Kind = ikMetafile;
  drawing->Format.Width = 60;
  drawing->Format.Height = 45;
  ASSERT_TRUE(drawing->Image().StoreData("", emf.data(), emf.size()));
  doc->AddObject(drawing);
  // BMP files begin with "BM" and JPEG files with the bytes FF D8, so the start shows that the
  // drawing was really rendered and not just saved under another extension.
  const struct {
    int32_t Type;
    std::string Start;
  } kTypes[] = {{ptEmf, emf.substr(0, 8)}, {ptBmp, "BM"}, {ptJpeg, "\xFF\xD8"}};
  for (const auto& t : kTypes) {
    const std::string name = Path("pics/drawing.") + PictureTypeExtension(t.Type);
    EXPECT_TRUE(SavePictureToFile(*doc, *drawing, name, t.Type)) << t.Type;
    EXPECT_EQ(ReadFile(name).rfind(t.Start, 0), 0u) << t.Type;
  }
  EXPECT_EQ(ReadFile(Path("pics/drawing.emf")), emf);
  EXPECT_TRUE(SavePictureToFile(*doc, *drawing, Path("pics/drawing.wmf"), ptWmf));
  EXPECT_GT(ReadFile(Path("pics/drawing.wmf")).size(), 18u);
  // A type the picture cannot be written in fails as a failed write does.
  TMessageRecorder messages;
  messages.Answer(mrOk);
  EXPECT_FALSE(SavePictureToFile(*doc, *pictures[0], Path("pics/x.gif"), ptGif));
  EXPECT_FALSE(FileExistsPlain(Path("pics/x.gif")));
}

TEST_F(SaveCommandsTest, SelectionsGoToTheirOwnFiles) {
  auto doc = MakeDoc({TextPar("first words"), TextPar("second")});
  doc->FileName = Path("Whole.rtf");
  // Characters 0 to 5 of the first paragraph are "first", so "words" and "second" must be missing
  // from the file.
  doc->Selection->SetSingle(0, 0, 0, 5);
  ASSERT_TRUE(WriteSelectionToFile(*doc, Path("part.rtf"), fcRtf));
  std::string part = ReadFile(Path("part.rtf"));
  EXPECT_NE(part.find("first"), std::string::npos);
  EXPECT_EQ(part.find("words"), std::string::npos);
  EXPECT_EQ(part.find("second"), std::string::npos);
  EXPECT_EQ(doc->FileName, Path("Whole.rtf"));
  // The write marks the document while it works and must clear the mark again, or the document
  // would stay in that state.
  EXPECT_FALSE(doc->Flag(dfRendering));
  // Two ranges need the clip container: without one the write fails as a failed write does.
  TDocRange second;
  // Covers "sec", the first three characters of the second paragraph.
  MakeDocRange(1, 0, 1, 3, second);
  doc->Selection->Insert(1, second);
  // The previous factory is kept and put back below, because the setting is shared beyond this
  // test.
  TClipContainerFactory previous = SetClipContainerFactory(nullptr);
  {
    TMessageRecorder messages;
    messages.Answer(mrCancel);
    EXPECT_FALSE(WriteSelectionToFile(*doc, Path("two.rtf"), fcRtf));
    EXPECT_FALSE(FileExistsPlain(Path("two.rtf")));
  }
  SetClipContainerFactory([] { return new TTextContainer(); });
  EXPECT_TRUE(WriteSelectionToFile(*doc, Path("two.rtf"), fcRtf));
  SetClipContainerFactory(previous);
  EXPECT_NE(ReadFile(Path("two.rtf")).find("clip text"), std::string::npos);

  // Clips must lie in the clip library; the name comes from the selected text.
  docs.ClipLibrary = Path("clips") + "/";
  doc->Selection->SetSingle(0, 0, 0, 5);
  TMessageRecorder messages;
  messages.Answer(mrOk);
  // The first choice lies outside the clip library, so it is refused with a message and the dialog
  // opens again. The second is accepted, although this test creates neither the clips folder nor
  // Tables.
  dialogs.Choose(Path("Hello.rtf")).Choose(Path("clips/Tables/first.rtf"), fcRtf);
  AddToClipLibrary(*doc);
  ASSERT_EQ(dialogs.Offered.size(), 2u);
  // The proposed name is the selected word "first", not the document's name Whole.rtf.
  EXPECT_EQ(dialogs.Offered[0].FileName, Path("clips") + "/first.rtf");
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text, "Clips must be saved to the \"" + Path("clips") + "/\" folder, or any of its subfolders.");
  EXPECT_NE(ReadFile(Path("clips/Tables/first.rtf")).find("first"), std::string::npos);
  EXPECT_EQ(Options().ClipLib.RecentClip, Path("clips/Tables/first.rtf"));
  // Only the clip plays the sound: the earlier WriteSelectionToFile calls ran with the same
  // recorder and left no entry.
  EXPECT_EQ(sounds.Played, std::vector<int32_t>{kSoundSelectionSaved});
  EXPECT_TRUE(FolderExists(Path("clips/Images")));
}

TEST_F(SaveCommandsTest, TemplatesStayInTheTemplatesFolder) {
  auto doc = SavedDoc(Path("Form.rtf"));
  docs.Templates = Path("tpl") + "/";
  // Without a templates folder the command gives up before the dialog; no answer is queued, so a
  // dialog here would fail the test.
  docs.CanMakeTemplates = false;
  {
    TMessageRecorder messages;
    messages.Answer(mrOk);
    EXPECT_EQ(SaveAsTemplate(*doc), srFailed);
    ASSERT_EQ(messages.Calls.size(), 1u);
    EXPECT_EQ(messages.Calls[0].Text, "Cannot create folder \"" + Path("tpl") + "/\".");
  }
  docs.CanMakeTemplates = true;
  ForceFolders(Path("tpl/letters"));
  TMessageRecorder messages;
  messages.Answer(mrOk);
  // As with clips, the name outside the folder is refused and asked for again, while a subfolder
  // of the templates folder is accepted.
  dialogs.Choose(Path("docs/Form.rtf")).Choose(Path("tpl/letters/Form.rtf"));
  EXPECT_EQ(SaveAsTemplate(*doc), srSaved);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(messages.Calls[0].Text.rfind("Document templates should be stored under this folder", 0), 0u);
  EXPECT_EQ(dialogs.Offered[0].FileName, Path("tpl") + "/Form.rtf");
  EXPECT_NE(ReadFile(Path("tpl/letters/Form.rtf")).find("new text"), std::string::npos);
  // A template is a copy: the document keeps its name and its modified state, and the template
  // does not enter the list of recent files.
  EXPECT_EQ(doc->FileName, Path("Form.rtf"));
  EXPECT_TRUE(doc->Modified);
  EXPECT_TRUE(Recent().empty());
}

TEST_F(SaveCommandsTest, DocumentPropertiesAreOfferedOnce) {
  // Built after the fixture's dialogs, so it answers in their place during this test and adds the
  // properties dialog to the scripted ones.
  struct TPropsDialogs : TSaveDialogs {
    bool ExecuteDocPropertiesDialog(TDoc&) override {
      ++Shown;
      return Result;
    }
    int Shown = 0;
    // False plays a cancelled dialog.
    bool Result = false;
  };
  auto doc = SavedDoc(Path("Props.rtf"));
  TPropsDialogs props;
  // The dialog appears when the option is on, the format is not plain text, and the document
  // either has not been offered it yet or the call forces it.
  const struct {
    bool Option;
    int32_t Format;
    bool NotOffered;
    bool Force;
    bool Shown;
  } kCases[] = {
      {false, fcRtf, true, true, false},
      {true, fcPlainText, true, true, false},
      {true, fcRtf, false, false, false},
      {true, fcRtf, true, false, true},
      {true, fcRtf, false, true, true},
  };
  for (const auto& c : kCases) {
    Options().LoadSave.OfferDocProp = c.Option;
    doc->FormatCode = c.Format;
    doc->SetFlag(dfPropertiesNotOffered, c.NotOffered);
    props.Shown = 0;
    // True means that the caller may go on, which includes the cases where no dialog was shown.
    // The dialog here is cancelled each time, so the result is the opposite of Shown.
    EXPECT_EQ(OfferDocumentProperties(*doc, c.Force), !c.Shown) << c.Format << c.NotOffered << c.Force;
    EXPECT_EQ(props.Shown, c.Shown ? 1 : 0);
    if (c.Shown) {
      // The flag is cleared even after Cancel, so the document is not offered the dialog again
      // unless forced.
      EXPECT_FALSE(doc->Flag(dfPropertiesNotOffered));
    }
  }
  // A cancelled properties dialog stops the save.
  doc->FormatCode = fcRtf;
  // The flag is set again because the last case cleared it. The option is still on from that case,
  // and Save needs both to show the dialog.
  doc->SetFlag(dfPropertiesNotOffered, true);
  EXPECT_EQ(Save(*doc), srNotSaved);
  EXPECT_EQ(ReadFile(Path("Props.rtf")), "old text");
}

TEST_F(SaveCommandsTest, NumberedNames) {
  WriteFile(Path("Clip 1.rtf"), "x");
  WriteFile(Path("Clip 2.rtf"), "x");
  // Names 1 and 2 exist, so the first free number is 3.
  EXPECT_EQ(NumberedFileName(Path("Clip %d.rtf")), Path("Clip 3.rtf"));
  // The percent sign in "100% Clip" is ordinary text and must survive; only %d stands for the
  // number.
  EXPECT_EQ(NumberedFileName(Path("100% Clip %d.rtf")), Path("100% Clip 1.rtf"));
}

}  // namespace
}  // namespace qv::test
