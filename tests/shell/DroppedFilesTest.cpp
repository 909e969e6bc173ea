/*
 * Drops files on the main window or into a document, and sends documents out as zip archives or by
 * mail, working on real files in a temporary folder. The base fixture swaps the process-wide state
 * (home folder, options, dispatcher, document IO, paste loader and action workers) for its own and
 * puts it back afterwards. The fixtures derived from it add opening documents from RTF text and
 * then a small script that stands in for the mail program. Tests check the result from outside:
 * the document's text and undo state, the archive as unzip reads it, or the arguments the script
 * wrote down.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "CommandTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Editing.h"
#include "document/content/FieldUpdate.h"
#include "document/editing/Paste.h"
#include "document/model/DocFlags.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/ShellLinks.h"
#include "platform/clipboard/DragDrop.h"
#include "platform/shell/Shell.h"
#include "shell/DocDispatcher.h"
#include "shell/DroppedFiles.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Reads the raw bytes with line ends unchanged. A file that cannot be opened gives an empty
// string, so a search for expected text fails in the test instead of throwing.
std::string DropTestRead(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Joins the paragraphs of the main text with "|", so paragraphs "a" and "b" give "a|b" and an
// unexpected split shows up in a comparison.
std::string MainText(TDoc& doc) {
  std::string text;
  for (int32_t p = 0; p <= doc.MainLastParagraph(); ++p) {
    if (p) text += "|";
    // ParLength counts the paragraph mark too: "start" has length 6, so the range ends at offset 5
    // and leaves the mark out.
    text += doc.RangeText({{p, 0, 0, 0}, {p, doc.ParLength(p) - 1, 0, 0}});
  }
  return text;
}

class FileDropFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("QV_HOME");
    // An unset variable is kept apart from an empty one, so that TearDown can unset it again.
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    // The home folder is set before InitProgramFolders here, and restored before it in TearDown,
    // so each call runs with the home that is to hold from then on.
    setenv("QV_HOME", dir.Path("home").c_str(), 1);
    ForceFolders(dir.Path("bin"));
    InitProgramFolders(dir.Path("bin/quorvane"), false);
    saved_ = Options();
    SetDocDispatcherInstance(&dispatcher);
    // No window is made for a document the dispatcher opens.
    dispatcher.WindowFactory = [](TDoc&) -> IDocWindow* { return nullptr; };
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousLoader_ = SetPasteLoader(&FormatsPasteLoader);
    // Installing an empty worker returns the one it replaces. Clearing all 256 kinds first means
    // that only workers registered by the fixture or a test can run.
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      savedWorkers_[kind] = SetActionWorker(static_cast<uint8_t>(kind), {});
    RegisterEditingWorkers();
  }
  void TearDown() override {
    for (size_t kind = 0; kind < savedWorkers_.size(); ++kind)
      SetActionWorker(static_cast<uint8_t>(kind), savedWorkers_[kind]);
    // Documents are closed while the dispatcher and document IO are still installed. Counting down
    // keeps the remaining indices valid when a closed document leaves the list, and the test
    // before the decrement copes with an empty list.
    for (size_t i = dispatcher.Documents.size(); i-- > 0;) dispatcher.CloseDocument(dispatcher.Documents[i], true);
    SetPasteLoader(previousLoader_);
    SetDocumentIO(previousIo_);
    SetDocDispatcherInstance(nullptr);
    Options() = saved_;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }
  // Creates missing parent folders, so a name such as "docs/site.Url" works without further setup,
  // and returns the full path.
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = dir.Path(name);
    fs::create_directories(fs::path(path).parent_path());
    // Binary mode keeps "\r\n" as given. The stream is a temporary, so the file is closed and
    // complete before the path is returned.
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
  std::vector<std::string> OpenNames() const {
    std::vector<std::string> names;
    for (TDoc* d : dispatcher.Documents) names.push_back(d->FileName);
    return names;
  }

  test::TTestDir dir;
  test::TStandIns stand_;
  TDocDispatcher dispatcher;

 private:
  TOptions saved_;
  std::optional<std::string> savedHome_;
  IDocumentIO* previousIo_ = nullptr;
  TPasteLoader previousLoader_ = nullptr;
  // One slot for each value of the uint8_t kind.
  std::array<TActionWorker, 256> savedWorkers_;
};

// On the main window a shortcut opens its target and an internet shortcut opens as itself;
// in a document an internet shortcut inserts its address as text, and the address file goes.
TEST_F(FileDropFixture, ShortcutsAndInternetShortcutsByMode) {
  const std::string target = File("docs/target.txt", "target text");
  // The upper-case ".LNK" here and the mixed-case ".Url" below check that extensions are
  // recognised whatever their case.
  const std::string link = dir.Path("docs/to target.LNK");
  ASSERT_TRUE(CreateShortcut(link, target, "", "", ""));
  const std::string url = File("docs/site.Url", "[InternetShortcut]\r\nURL=https://example.org/x\r\n");
  const std::string plain = File("docs/plain.txt", "plain words");

  std::vector<std::string> temporaries;
  // The empty name in the middle is skipped: three names go in and two come out, in their order.
  EXPECT_EQ(GetDroppedFileNames(clip::MakeDropFiles({link, "", url}), dmOpenDocuments, &temporaries),
            (std::vector<std::string>{target, url}));
  EXPECT_TRUE(temporaries.empty());
  // Three bytes are no valid drop list, which must give no names rather than a failure.
  EXPECT_TRUE(GetDroppedFileNames({1, 2, 3}, dmOpenDocuments).empty());

  OpenDroppedFiles(dispatcher, clip::MakeDropFiles({link, url}), dmOpenDocuments);
  EXPECT_EQ(OpenNames(), (std::vector<std::string>{target, url}));

  std::unique_ptr<TDoc> doc = test::MakeTextDoc({"x"});
  doc->SetFlag(dfNoWindow, false);
  OpenDroppedFiles(dispatcher, clip::MakeDropFiles({url, plain}), dmInsertFiles, doc.get());
  const std::string text = MainText(*doc);
  EXPECT_NE(text.find("https://example.org/x"), std::string::npos) << text;
  EXPECT_NE(text.find("plain words"), std::string::npos) << text;
  // This word stands only in the shortcut file itself, so its absence shows that the address was
  // inserted and not the file's contents.
  EXPECT_EQ(text.find("InternetShortcut"), std::string::npos) << text;
  for (const auto& entry : fs::directory_iterator(TempFolder()))
    EXPECT_NE(entry.path().extension(), ".URL") << entry.path();
}

// More files than the limit: files open until it is reached, then its message, once.
TEST_F(FileDropFixture, DropStopsAtTheDocumentLimitWithItsMessage) {
  // Fills the list to one below the limit, leaving a single free place. TearDown closes these
  // documents with the others.
  for (int i = 0; i < kMaxOpenDocuments - 1; ++i) dispatcher.Documents.push_back(new TDoc(true));
  const std::string a = File("a.txt", "a"), b = File("b.txt", "b"), c = File("c.txt", "c");
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  OpenDroppedFiles(dispatcher, clip::MakeDropFiles({a, b, c}), dmOpenDocuments);
  EXPECT_EQ(dispatcher.Documents.size(), static_cast<size_t>(kMaxOpenDocuments));
  // File a takes the last place, so b and c are the ones refused, and they share one message.
  EXPECT_EQ(dispatcher.Documents.back()->FileName, a);
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_NE(messages.Calls[0].Text.find("no more than 100 documents"), std::string::npos);
}

// Three files dropped into a document come out again with one Undo; other modes do nothing.
TEST_F(FileDropFixture, ThreeInsertedFilesUndoAsOne) {
  std::unique_ptr<TDoc> doc = test::MakeTextDoc({"start"});
  // Without this the document would keep no undo steps, and the checks on CanUndo below depend on
  // them.
  doc->SetFlag(dfNoWindow, false);
  const std::vector<std::string> files = {File("1.txt", "first"), File("2.txt", "second"), File("3.txt", "third")};
  // Mode 7 is not one of the drop modes, so the document must stay without any undo step.
  OpenDroppedFiles(dispatcher, clip::MakeDropFiles(files), 7, doc.get());
  EXPECT_FALSE(doc->CanUndo());
  OpenDroppedFiles(dispatcher, clip::MakeDropFiles(files), dmInsertFiles, doc.get());
  const std::string inserted = MainText(*doc);
  // Only the presence of each text is checked, not the order or what separates them.
  for (const char* word : {"first", "second", "third", "start"})
    EXPECT_NE(inserted.find(word), std::string::npos) << inserted;
  ASSERT_TRUE(doc->CanUndo());
  doc->Undo(false);
  EXPECT_EQ(MainText(*doc), "start");
  // Nothing left to undo after one step shows that the three insertions were recorded as a single
  // step.
  EXPECT_FALSE(doc->CanUndo());
}

// Links: one hyperlink field per file, showing its name, a space between two; a selection
// collapses to the caret first and keeps its text; one Undo removes them all.
TEST_F(FileDropFixture, LinksToDroppedFilesUndoAsOne) {
  // Links are inserted as fields, which need workers beyond the editing ones from SetUp. TearDown
  // puts back the earlier workers for these kinds as well.
  RegisterFieldWorkers();
  std::unique_ptr<TDoc> doc = test::MakeTextDoc({"start"});
  doc->SetFlag(dfNoWindow, false);
  // The whole word is selected with the caret at its end, so a drop that replaced the selection
  // would lose "start".
  doc->Selection->SetSingle(0, 0, 0, 5);
  doc->Caret = TDocPos{0, 5, 0, 0};
  const std::vector<std::string> files = {File("l/one.txt", "1"), File("l/two.txt", "2")};
  OpenDroppedFiles(dispatcher, clip::MakeDropFiles(files), dmInsertLinks, doc.get());
  const std::string text = MainText(*doc);
  // Searching backwards from position 0 can match only at the very beginning, which makes this a
  // starts-with test; text after the second link is allowed.
  EXPECT_EQ(text.rfind("start" + files[0] + " " + files[1], 0), 0u) << text;
  int32_t links = 0;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    const auto* field = static_cast<const TField*>(doc->Fields.Get(i));
    if (field->Instruction.find(u"HYPERLINK") != std::u16string::npos) ++links;
  }
  EXPECT_EQ(links, 2);
  ASSERT_TRUE(doc->CanUndo());
  doc->Undo(false);
  EXPECT_EQ(MainText(*doc), "start");
  EXPECT_FALSE(doc->CanUndo());
}

class SendDocumentsTest : public FileDropFixture {
 protected:
  // The folder must already exist, as the stream does not create it. The result is the last
  // document in the dispatcher's list, where a newly opened one is added. EXPECT is used because
  // ASSERT needs a function that returns void.
  TDoc& Open(const std::string& path, const std::string& rtf) {
    std::ofstream(path, std::ios::binary) << rtf;
    EXPECT_TRUE(dispatcher.OpenDocument(path, 7, 0));
    return *dispatcher.Documents.back();
  }
};

// The archive holds both documents under their file-name parts and passes the unzip test; the
// unmodified one comes from its own file, the modified one from a copy with its changes, and
// the copy is gone afterwards.
TEST_F(SendDocumentsTest, ZipOfTwoDocumentsPassesTheUnzipTest) {
  if (std::system("command -v unzip >/dev/null 2>&1") != 0) GTEST_SKIP() << "unzip missing";
  fs::create_directories(dir.Path("one"));
  TDoc& saved = Open(dir.Path("one/saved.rtf"), "{\\rtf1 saved text\\par}");
  TDoc& changed = Open(dir.Path("one/changed.rtf"), "{\\rtf1 old text\\par}");
  // The action takes its arguments by address, so both variables must live until PerformAction
  // returns.
  const std::string text = "fresh ";
  const uint16_t none = 0;
  changed.PerformAction(13, TActionArgs().Add(&text).Add(&none));
  changed.Modified = 1;
  std::vector<TSendFile> files;
  ASSERT_TRUE(PrepareFilesForSending({&saved, &changed}, files));
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].Path, saved.FileName);
  EXPECT_FALSE(files[0].TemporaryCopy);
  EXPECT_EQ(files[1].Path, TempFolder() + "changed.rtf");
  EXPECT_TRUE(files[1].TemporaryCopy);
  DeleteTemporaryCopies(files);
  EXPECT_FALSE(fs::exists(files[1].Path));

  const std::string archive = dir.Path("out.zip");
  // The earlier copies are already deleted, so ZipDocuments has to prepare and remove its own.
  ASSERT_TRUE(ZipDocuments({&saved, &changed}, archive));
  EXPECT_EQ(std::system(("unzip -tq '" + archive + "' >/dev/null").c_str()), 0);
  const std::string listing = dir.Path("list.txt");
  ASSERT_EQ(std::system(("unzip -Z1 '" + archive + "' >'" + listing + "'").c_str()), 0);
  // The listing has bare names, one a line, so this also checks the order and that no folder part
  // got into the archive.
  EXPECT_EQ(DropTestRead(listing), "saved.rtf\nchanged.rtf\n");
  const std::string inner = dir.Path("inner.rtf");
  ASSERT_EQ(std::system(("unzip -p '" + archive + "' changed.rtf >'" + inner + "'").c_str()), 0);
  // "fresh" was typed in memory and never saved to the document's own file, so finding it proves
  // that the copy was archived.
  EXPECT_NE(DropTestRead(inner).find("fresh"), std::string::npos);
  EXPECT_FALSE(fs::exists(TempFolder() + "changed.rtf"));
}

// A copy that cannot be written makes no archive, leaves no copy behind, and an older file
// of the archive's name stays as it was.
TEST_F(SendDocumentsTest, FailedCopyMakesNoArchive) {
  TDoc& good = Open(dir.Path("good.rtf"), "{\\rtf1 good\\par}");
  // Being modified, the good document needs a temporary copy, which must also go when the bad one
  // fails.
  good.Modified = 1;
  TDoc& bad = Open(dir.Path("bad.rtf"), "{\\rtf1 bad\\par}");
  bad.Modified = 1;
  bad.FormatCode = -1;  // no writer takes it
  const std::string archive = File("keep.zip", "older");
  test::TMessageRecorder messages;
  messages.AnswerAlways(mrOk);
  EXPECT_FALSE(ZipDocuments({&good, &bad}, archive));
  EXPECT_EQ(DropTestRead(archive), "older");
  for (const auto& entry : fs::directory_iterator(dir.Path("")))
    EXPECT_EQ(entry.path().filename().string().find(".~qv"), std::string::npos) << entry.path();
  EXPECT_FALSE(fs::exists(TempFolder() + "good.rtf"));
  // Here the document can be copied and it is the archive that cannot be created, as its folder
  // does not exist.
  EXPECT_FALSE(ZipDocuments({&good}, dir.Path("no/such/folder/x.zip")));
}

TEST(MailNames, RepeatedNamesGetTheFirstFreeCounter) {
  // Folders are dropped and names are given out in order. The third "name.rtf" finds (1) taken and
  // gets (2). The fourth file's own name, "name (1).rtf", was already given to the second, so it
  // gets a counter of its own. Without an extension the counter goes at the end.
  EXPECT_EQ(MailAttachmentNames({"/a/name.rtf", "/b/name.rtf", "/c/name.rtf", "/d/name (1).rtf", "/e/x"}),
            (std::vector<std::string>{"name.rtf", "name (1).rtf", "name (2).rtf", "name (1) (1).rtf", "x"}));
  EXPECT_EQ(MailAttachmentNames({"/a/x", "/b/x"}), (std::vector<std::string>{"x", "x (1)"}));
}

class MailProgramTest : public SendDocumentsTest {
 protected:
  void SetUp() override {
    SendDocumentsTest::SetUp();
    const char* path = std::getenv("PATH");
    savedPath_ = path ? path : "";
    // The test's bin folder comes first, so the script there is found before an installed
    // xdg-email.
    setenv("PATH", (dir.Path("bin") + ":" + savedPath_).c_str(), 1);
    previousShell_ = shell::SetShell(&spawn_);
  }
  void TearDown() override {
    // The earlier shell goes back before spawn_ is destroyed with the fixture.
    shell::SetShell(previousShell_);
    setenv("PATH", savedPath_.c_str(), 1);
    SendDocumentsTest::TearDown();
  }
  // A mail program on PATH that writes its arguments, one a line, and exits with the status.
  void FakeMailProgram(int status) {
    const std::string program = dir.Path("bin/xdg-email");
    // The quoted "$@" keeps an argument with spaces, such as a path ending in "name (1).rtf", on
    // one line. Each run overwrites args.txt.
    std::ofstream(program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                           << dir.Path("args.txt") << "'\nexit " << status << "\n";
    // The script must be executable to be started from PATH.
    fs::permissions(program, fs::perms::owner_all);
  }
  // Polls every 10 ms for at most 500 rounds, about five seconds, so a program that hangs cannot
  // block the tests for good. Running out of time is not reported here; the caller's checks show
  // it.
  void WaitForMailProgram() {
    for (int i = 0; i < 500 && spawn_.PollResults() > 0; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    spawn_.PollResults();
  }
  std::vector<std::string> Arguments() {
    std::vector<std::string> lines;
    std::ifstream in(dir.Path("args.txt"));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

 private:
  shell::TSpawnShell spawn_;
  shell::IShell* previousShell_ = nullptr;
  std::string savedPath_;
};

// Two documents of one name in two folders are attached as "name.rtf" and "name (1).rtf",
// copies in one new temporary subfolder that stays for the mail program.
TEST_F(MailProgramTest, SameNamesAreNumberedAndAttached) {
  FakeMailProgram(0);
  fs::create_directories(dir.Path("x"));
  fs::create_directories(dir.Path("y"));
  TDoc& first = Open(dir.Path("x/name.rtf"), "{\\rtf1 first\\par}");
  TDoc& second = Open(dir.Path("y/name.rtf"), "{\\rtf1 second\\par}");
  test::TMessageRecorder messages;
  MailDocuments({&first, &second});
  WaitForMailProgram();
  const std::vector<std::string> args = Arguments();
  // Two documents make two pairs of "--attach" and a path.
  ASSERT_EQ(args.size(), 4u);
  EXPECT_EQ(args[0], "--attach");
  EXPECT_EQ(args[2], "--attach");
  EXPECT_EQ(fs::path(args[1]).filename(), "name.rtf");
  EXPECT_EQ(fs::path(args[3]).filename(), "name (1).rtf");
  EXPECT_EQ(fs::path(args[1]).parent_path(), fs::path(args[3]).parent_path());
  // The numbered name must carry the second document's text, so names and contents have not been
  // mixed up.
  EXPECT_NE(DropTestRead(args[3]).find("second"), std::string::npos);
  EXPECT_TRUE(messages.Calls.empty());
}

// A mail program that fails, or none at all, gives the one message when its result arrives.
TEST_F(MailProgramTest, FailingOrMissingMailProgramIsReported) {
  const std::string file = File("plain.txt", "text");
  // The first round has a program that exits with 3, the second has none. The recorder is new in
  // each round, so one message is expected both times.
  for (bool present : {true, false}) {
    if (present) FakeMailProgram(3);
    else fs::remove(dir.Path("bin/xdg-email"));
    test::TMessageRecorder messages;
    messages.AnswerAlways(mrOk);
    // Copied into a string, because the pointer from getenv may not outlive the setenv below.
    const std::string savedPath = std::getenv("PATH");
    // PATH is cut down to the test's own folder, or an installed xdg-email could be found and
    // started.
    if (!present) setenv("PATH", dir.Path("bin").c_str(), 1);
    SendFilesByMail({"/docs/plain.txt"}, {file});
    WaitForMailProgram();
    setenv("PATH", savedPath.c_str(), 1);
    ASSERT_EQ(messages.Calls.size(), 1u) << present;
    EXPECT_EQ(messages.Calls[0].Text, kMailLaunchErrorText);
  }
}

}  // namespace
}  // namespace qv
