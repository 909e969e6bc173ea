/*
 * Checks the document dispatcher and its helper functions: reading project text, resolving entry
 * paths, folder history, templates, safe copies, reload values, and opening, reverting and
 * starting up. The plain cases call free functions with literal input. The fixture cases run a
 * real dispatcher against files in a temporary folder, with messages answered by a recorder and
 * windows replaced by a factory that returns null. Much of the state is global (options, active
 * document, document reader, mount resolver, start-up arguments), so whatever a test installs has
 * to be put back before the next one runs.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/TempDir.h"
#include "document/model/Document.h"
#include "document/model/DocFlags.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Constant.h"
#include "shell/DocDispatcher.h"
#include "shell/FileDialogs.h"

namespace qv {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that line ends come back exactly as written. A file that cannot be opened
// gives an empty string too, so comparing with an empty text does not show by itself that the file
// exists.
std::string ReadAllOfDispatcherFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// CR, LF and CR LF all end a line, blank lines give no entry, and a leading star marks the active
// entry and is cut from its path. A tab or a NUL byte refuses the whole text, while bytes above
// 0x7F pass through unchanged, even where they are not valid UTF-8.
TEST(ProjectText, ByteRuleLinesAndStars) {
  struct TCase {
    // A std::string and not a char pointer, because the NUL case needs its explicit length of 4;
    // built from a plain literal it would end at "/a" and pass as valid.
    std::string Text;
    bool Valid;
    std::vector<std::string> Paths;
    // Index of the starred entry, or -1 for none: no loop index equals -1, so every entry is then
    // expected to be inactive.
    int ActiveIndex;
  } cases[] = {
      {"/a.rtf\r\n*/b.rtf\r\nc.txt", true, {"/a.rtf", "/b.rtf", "c.txt"}, 1},
      {"/a.rtf\r/b.rtf\n\n*/c.rtf", true, {"/a.rtf", "/b.rtf", "/c.rtf"}, 2},
      {"", true, {}, -1},
      {"/a.rtf\t/b.rtf", false, {}, -1},
      {std::string("/a\0b", 4), false, {}, -1},
      {"\xE9t\xE9.rtf", true, {"\xE9t\xE9.rtf"}, -1},
  };
  for (const TCase& c : cases) {
    std::vector<TProjectEntry> entries;
    ASSERT_EQ(ParseProjectText(c.Text, entries), c.Valid) << c.Text;
    // Must stop the test on a mismatch, as the loop below indexes c.Paths by the size of entries.
    ASSERT_EQ(entries.size(), c.Paths.size()) << c.Text;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].Path, c.Paths[i]);
      EXPECT_EQ(entries[i].Active, static_cast<int>(i) == c.ActiveIndex);
    }
  }
}

TEST(ProjectText, LinesPastTheHundredthAreIgnoredAndTextIsJoinedByCrLf) {
  std::string text;
  // Writes /d0.rtf to /d149.rtf. The first hundred, /d0 to /d99, are kept, and the surplus is
  // dropped without making the text invalid.
  for (int i = 0; i < 150; ++i) text += "/d" + std::to_string(i) + ".rtf\n";
  std::vector<TProjectEntry> entries;
  ASSERT_TRUE(ParseProjectText(text, entries));
  ASSERT_EQ(entries.size(), 100u);
  EXPECT_EQ(entries.back().Path, "/d99.rtf");
  // CR LF stands between entries and not after the last one.
  EXPECT_EQ(BuildProjectText({{"/a.rtf", false}, {"/b.rtf", true}}), "/a.rtf\r\n*/b.rtf");
}

TEST(ProjectText, EntriesBesideTheProjectAndMovedToItsMount) {
  // Backslashes become slashes and a relative entry is placed in the project's own folder; an
  // absolute one is left as it is.
  EXPECT_EQ(ProjectEntryPath("sub\\c.txt", "/p/q/x.qvpj"), "/p/q/sub/c.txt");
  EXPECT_EQ(ProjectEntryPath("c.txt", "/p/q/x.qvpj"), "/p/q/c.txt");
  EXPECT_EQ(ProjectEntryPath("/abs/c.txt", "/p/q/x.qvpj"), "/abs/c.txt");
  // Stands in for the real mount lookup. rfind with position 0 is a prefix test, and the mount
  // points returned end in a slash.
  SetProjectMountPointResolver([](const std::string& path) {
    if (path.rfind("/media/new/", 0) == 0) return std::string("/media/new/");
    if (path.rfind("/media/old/", 0) == 0) return std::string("/media/old/");
    return std::string("/");
  });
  EXPECT_EQ(MovedProjectEntry("/media/old/docs/a.rtf", "/media/new/p.qvpj"), "/media/new/docs/a.rtf");
  EXPECT_EQ(MovedProjectEntry("C:\\docs\\a.rtf", "/media/new/p.qvpj"), "/media/new/docs/a.rtf");
  // The resolver outlives this test, so it has to be removed here or later path checks would see
  // the invented mounts.
  SetProjectMountPointResolver(nullptr);
}

TEST(PictureBudget, SixteenthOfMemoryClampedToSigned32) {
  EXPECT_EQ(PictureBudgetFor(uint64_t{1} << 30), int64_t{1} << 26);
  // The clamp comes before the division: 16 GiB is 2^34, cut to 2147483647, and a sixteenth of
  // that is 134217727. Dividing first would give 2^30, which fits in 32 bits and would never be
  // clamped.
  EXPECT_EQ(PictureBudgetFor(uint64_t{16} << 30), int64_t{INT32_MAX} / 16);
  EXPECT_EQ(PictureBudgetFor(0), 0);
}

TEST(StartupNames, SafeCopiesAndAssociationRepair) {
  // The extension is matched without regard to case, but the whole name has to fit: an extra
  // letter at the end or a prefix before the tilde rules it out.
  EXPECT_TRUE(IsSafeCopyName("~Qvn3.qvd"));
  EXPECT_TRUE(IsSafeCopyName("~Qvn3.QVD"));
  EXPECT_FALSE(IsSafeCopyName("~Qvn3.qvdx"));
  EXPECT_FALSE(IsSafeCopyName(".~Qvn3.qvd.~qv12-ab"));
  std::string ext;
  // Repair is wanted when the first name has no extension and a later one has a document
  // extension, which is handed back in its original case. A .pdf, a first name with an extension,
  // or a single name does not qualify.
  EXPECT_TRUE(NeedsAssociationRepair({"/nowhere/Letter", "/nowhere/x.DOCX"}, ext));
  EXPECT_EQ(ext, ".DOCX");
  EXPECT_FALSE(NeedsAssociationRepair({"/nowhere/Letter", "/nowhere/x.pdf"}, ext));
  EXPECT_FALSE(NeedsAssociationRepair({"/nowhere/Letter.a", "/nowhere/x.rtf"}, ext));
  EXPECT_FALSE(NeedsAssociationRepair({"/nowhere/x.rtf"}, ext));
}

TEST(FolderBox, EntriesAndClicks) {
  TFileList history(1);
  // With no folders there is nothing to remove, so the separator and both remove entries are left
  // out and the edit entry moves to index 0.
  EXPECT_EQ(FolderBoxEntries(history, nullptr, 5), std::vector<std::string>{kEditHistoryEntry});
  EXPECT_EQ(FolderBoxActionOf(0, 1, true), fbEditHistory);
  history.Names().Add("/b/");
  history.Names().Add("/a/");
  const std::vector<std::string> expected{"/b/", "/a/", "-----", kRemoveObsoleteEntry, kRemoveAllEntry,
                                          kEditHistoryEntry};
  EXPECT_EQ(FolderBoxEntries(history, nullptr, 5), expected);
  // Actions go by position from the end: of 6 entries the last four are fixed, so 0 and 1 are
  // folders and 2 is the separator, which does nothing.
  const TFolderBoxAction actions[] = {fbOpenFolder, fbOpenFolder, fbNothing, fbRemoveObsolete, fbRemoveAll, fbEditHistory};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(FolderBoxActionOf(i, 6, false), actions[i]) << i;
}

TEST(FolderBox, HistoryEditorSortsAddsRemovesAndLocks) {
  TFileList history(1);
  for (const char* f : {"/z/", "/m/", "/a/"}) history.Names().Add(f);
  TFolderHistoryEdit edit(history);
  EXPECT_EQ(edit.Folders(), (std::vector<std::string>{"/a/", "/m/", "/z/"}));
  EXPECT_EQ(edit.Selected(), 0);
  // The missing trailing slash is added before the folder is sorted in, so "/n" lands as "/n/"
  // between "/m/" and "/z/" and becomes the selection at index 2.
  edit.Add("/n");
  EXPECT_EQ(edit.Folders()[2], "/n/");
  EXPECT_EQ(edit.Selected(), 2);
  // Already present once the slash is counted, so the list stays at four.
  edit.Add("/n/");
  EXPECT_EQ(edit.Folders().size(), 4u);
  // Removing the last entry, /z/ at index 3, moves the selection back to the new last index, 2,
  // and not past the end.
  edit.Select(3);
  edit.RemoveSelected();
  EXPECT_EQ(edit.Selected(), 2);
  // The lock travels with StoreInto. The locked history then ignores AddRecent, leaving /a/, /m/
  // and /n/.
  edit.Locked = true;
  edit.StoreInto(history);
  EXPECT_TRUE(history.Locked());
  history.AddRecent("/elsewhere/", 10);
  EXPECT_EQ(history.Names().GetCount(), 3);
  EXPECT_EQ(history.Names().Get(0), "/a/");
}

TEST(FileDialogTemplates, ChosenByPreviewAndScreenWidth) {
  EXPECT_EQ(ExDialogTemplateName(false, 1920), "OPENDOC_NOPREVIEW");
  // The wide template begins at exactly 1024 pixels; without a preview the width plays no part.
  EXPECT_EQ(ExDialogTemplateName(true, 1023), "OPENDOC");
  EXPECT_EQ(ExDialogTemplateName(true, 1024), "OPENDOC_HIRES");
}

// Gives each test its own home folder and dispatcher, and restores the environment, the options
// and the program folders afterwards.
class DispatcherFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* home = std::getenv("QV_HOME");
    // Copied before setenv below, which may invalidate the pointer from getenv. An empty optional
    // means the variable was not set, so TearDown removes it instead of setting it to an empty
    // value.
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir.Path("home").c_str(), 1);
    ForceFolders(dir.Path("bin"));
    // Comes after QV_HOME is set, so that the program folders are worked out with the temporary
    // home in place.
    InitProgramFolders(dir.Path("bin/quorvane"), false);
    saved_ = Options();
    SetDocDispatcherInstance(&dispatcher);
  }
  void TearDown() override {
    // Runs from the back because closing takes the document out of the vector. Testing i before
    // decrementing it lets the unsigned index reach 0 and stop without wrapping round.
    for (size_t i = dispatcher.Documents.size(); i-- > 0;) dispatcher.CloseDocument(dispatcher.Documents[i], true);
    // The dispatcher is a member of the fixture, so the global pointer must be cleared before the
    // fixture is destroyed.
    SetDocDispatcherInstance(nullptr);
    Options() = saved_;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
  }
  // Declared before the dispatcher, so it is destroyed after it.
  test::TTestDir dir;
  TDocDispatcher dispatcher;
  TOptions saved_;
  std::optional<std::string> savedHome_;
};

TEST_F(DispatcherFixture, LimitOfOneHundredDocuments) {
  // Filled directly, without files or windows, to one below the limit: 99 documents still leave
  // room for one more.
  for (int i = 0; i < kMaxOpenDocuments - 1; ++i) dispatcher.Documents.push_back(new TDoc(true));
  EXPECT_TRUE(dispatcher.CanOpenMore());
  dispatcher.Documents.push_back(new TDoc(true));
  test::TMessageRecorder messages;
  messages.Answer(mrOk);
  EXPECT_FALSE(dispatcher.CanOpenMore());
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_NE(messages.Calls[0].Text.find("no more than 100 documents"), std::string::npos);
  // CreateDocument checks the limit itself and shows the message again, so a second answer is
  // needed.
  messages.Answer(mrOk);
  EXPECT_FALSE(dispatcher.CreateDocument("", 0, false));
}

TEST_F(DispatcherFixture, FindDocumentComparesWholePathsExactly) {
  TDoc* a = new TDoc(true);
  a->FileName = dir.Path("Letter.rtf");
  dispatcher.Documents.push_back(a);
  EXPECT_EQ(dispatcher.FindDocument(dir.Path("Letter.rtf"), false), a);
  EXPECT_EQ(dispatcher.FindDocument(dir.Path("letter.rtf"), false), nullptr);
  // With true the path is normalised first, so "x/.." drops out although no folder x exists;
  // letter case still counts.
  EXPECT_EQ(dispatcher.FindDocument(dir.Path("x/../Letter.rtf"), true), a);
}

TEST_F(DispatcherFixture, MissingTemplatesWrittenExistingOnesKept) {
  const std::string folder = TemplatesFolderPath();
  ForceFolders(folder);
  { std::ofstream(folder + "Plain.rtf") << "mine"; }
  // Fills in what is absent and never overwrites: the user's Plain.rtf keeps its text.
  dispatcher.WriteMissingTemplates();
  EXPECT_EQ(ReadAllOfDispatcherFile(folder + "Plain.rtf"), "mine");
  EXPECT_EQ(ReadAllOfDispatcherFile(folder + "Normal.rtf").size(), 363u);
  EXPECT_EQ(ReadAllOfDispatcherFile(folder + "Ravovi Rora.rtf").size(), 363u);
  EXPECT_TRUE(dispatcher.IsBuiltInTemplatePath(folder + "Normal.rtf"));
  EXPECT_FALSE(dispatcher.IsBuiltInTemplatePath(folder + "normal.rtf"));
  EXPECT_TRUE(dispatcher.IsInTemplatesFolder(folder + "sub/x.rtf"));
  EXPECT_FALSE(dispatcher.IsInTemplatesFolder(dir.Path("x.rtf")));
}

TEST_F(DispatcherFixture, TemplatesListedWithoutOdtAndWithBuiltIns) {
  const std::string folder = TemplatesFolderPath();
  ForceFolders(folder + "sub");
  for (const char* name : {"a.docx", "b.odt", "sub/c.txt"}) std::ofstream(folder + name) << "x";
  TStringList list;
  dispatcher.ListTemplates(list);
  std::vector<std::string> names;
  // Cutting folder.size() characters leaves names relative to the templates folder, which works
  // because that path ends in a slash.
  for (int32_t i = 0; i < list.GetCount(); ++i) names.push_back(list.Get(i).substr(folder.size()));
  // Files in subfolders are listed and the .odt is not. Normal.rtf and Plain.rtf follow at the end
  // although this test never wrote them.
  EXPECT_EQ(names, (std::vector<std::string>{"a.docx", "sub/c.txt", "Normal.rtf", "Plain.rtf"}));
  Options().General.DefDocTemplates.Template_TXT = "";
  EXPECT_EQ(TemplateNameForFormat(6), "Plain.rtf");
  EXPECT_EQ(TemplateNameForFormat(3), "Normal.rtf");
}

TEST_F(DispatcherFixture, ProjectSaveLeavesAnUnchangedFileAndMakesNoEmptyOne) {
  TDoc* a = new TDoc(true);
  a->FileName = dir.Path("a.rtf");
  std::ofstream(a->FileName) << "{\\rtf1 a}";
  dispatcher.Documents.push_back(a);
  SetActiveDoc(a);
  const std::string project = dir.Path("p.qvpj");
  TDocProject writer;
  ASSERT_TRUE(writer.Save(project));
  // A single active document is a star and its full path, with no line end after it.
  EXPECT_EQ(ReadAllOfDispatcherFile(project), "*" + dir.Path("a.rtf"));
  struct stat before {};
  ASSERT_EQ(::stat(project.c_str(), &before), 0);
  // Putting a new file in place of the old one would give the path another inode, so an equal
  // number shows that the second save left the file there.
  const ino_t inode = before.st_ino;
  ASSERT_TRUE(writer.Save(project));
  struct stat after {};
  ASSERT_EQ(::stat(project.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, inode);  // not replaced
  // Cleared before closing, so that the global does not point at a closed document.
  SetActiveDoc(nullptr);
  dispatcher.CloseDocument(a, true);
  const std::string none = dir.Path("none.qvpj");
  // With no documents open, Save still reports success but creates no file. A project file that
  // already exists is written empty instead, as the last check shows.
  ASSERT_TRUE(writer.Save(none));
  EXPECT_FALSE(FileExistsPlain(none));
  ASSERT_TRUE(writer.Save(project));
  EXPECT_EQ(ReadAllOfDispatcherFile(project), "");
}

TEST_F(DispatcherFixture, ProjectFilesTooLargeOrWithTabsAreRefusedSilently) {
  const std::string tab = dir.Path("tab.qvpj");
  std::ofstream(tab) << "a.rtf\tb.rtf";
  const std::string big = dir.Path("big.qvpj");
  // One byte over the limit, the smallest size that has to be refused.
  std::ofstream(big) << std::string(kMaxProjectFileSize + 1, 'a');
  test::TMessageRecorder messages;
  EXPECT_FALSE(dispatcher.OpenProject(tab));
  EXPECT_FALSE(dispatcher.OpenProject(big));
  EXPECT_EQ(dispatcher.CurrentProject(), nullptr);
  EXPECT_TRUE(messages.Calls.empty());
}

TEST_F(DispatcherFixture, EmptySafeCopiesDeletedOthersOffered) {
  // These files lie in the program's temp folder and not directly in dir, which is why the test
  // deletes the remaining ones itself.
  std::string temp = TempFolder();
  AddTrailingBackslash(temp);
  std::ofstream(temp + "~Qvn1.qvd") << "";
  std::ofstream(temp + "~Qvn2.qvd") << "{\\rtf1 work}";
  std::ofstream(temp + "~Qvn3.txt") << "x";
  // Three outcomes: the empty ~Qvn1.qvd is deleted, ~Qvn2.qvd has content and is offered, and
  // ~Qvn3.txt has another extension and is neither listed nor touched.
  EXPECT_TRUE(dispatcher.FindSafeCopies());
  ASSERT_EQ(dispatcher.SafeCopies->GetCount(), 1);
  EXPECT_EQ(dispatcher.SafeCopies->Get(0), temp + "~Qvn2.qvd");
  EXPECT_FALSE(FileExistsPlain(temp + "~Qvn1.qvd"));
  EXPECT_TRUE(FileExistsPlain(temp + "~Qvn3.txt"));
  fs::remove(temp + "~Qvn2.qvd");
  fs::remove(temp + "~Qvn3.txt");
}

TEST_F(DispatcherFixture, ReloadValuesNameTheProjectOrTheDocuments) {
  TDoc* a = new TDoc(true);
  a->FileName = dir.Path("a.rtf");
  TDoc* untitled = new TDoc(true);
  untitled->FileName = dir.Path("Document1.rtf");
  untitled->SetFlag(dfUntitled, true);
  dispatcher.Documents = {a, untitled};
  SetActiveDoc(a);
  std::string docs, active;
  ReloadValues(dispatcher, docs, active);
  // A semicolon stands before each path, even the first, and the untitled document is left out.
  EXPECT_EQ(docs, ";" + ApplyFolderMacros(a->FileName));
  EXPECT_EQ(active, ApplyFolderMacros(a->FileName));
  auto project = std::make_unique<TDocProject>();
  project->FileName = dir.Path("p.qvpj");
  // Ownership passes to the dispatcher. From here the project's own path replaces the document
  // list, without a leading semicolon.
  dispatcher.SetCurrentProject(std::move(project));
  ReloadValues(dispatcher, docs, active);
  EXPECT_EQ(docs, dir.Path("p.qvpj"));
  SetActiveDoc(nullptr);
}

// An open file that is unchanged is only activated; a changed one asks whether to go back to
// the saved file: No keeps it (and still counts as a recent open), Yes reads it again.
TEST_F(DispatcherFixture, OpeningAnOpenFileActivatesItOrRevertsItOnYes) {
  // The previous reader is kept so that the last line of the test can put it back.
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  dispatcher.WindowFactory = [](TDoc&) -> IDocWindow* { return nullptr; };
  const std::string file = dir.Path("letter.rtf");
  std::ofstream(file) << "{\\rtf1 first\\par}";
  ASSERT_TRUE(dispatcher.OpenDocument(file, 7, 0));
  ASSERT_EQ(dispatcher.Documents.size(), 1u);
  TDoc* doc = dispatcher.Documents[0];
  // Reads the first paragraph alone, up to ParLength(0) - 1, which gives its text without a line
  // end.
  const auto text = [](TDoc& d) { return d.RangeText({{0, 0, 0, 0}, {0, d.ParLength(0) - 1, 0, 0}}); };
  EXPECT_EQ(text(*doc), "first");
  test::TMessageRecorder messages;  // any question fails the unchanged case
  // False here means that nothing was loaded, not that an error occurred.
  EXPECT_FALSE(dispatcher.OpenDocument(file, 7, 0));
  EXPECT_TRUE(messages.Calls.empty());
  ASSERT_EQ(dispatcher.Documents.size(), 1u);

  std::ofstream(file) << "{\\rtf1 second\\par}";
  // Set by hand, since no editing takes place; this is what makes the next open ask its question.
  doc->Modified = true;
  // Emptied so that the count of 1 after answering No can only come from that open.
  dispatcher.List(flRecentDocs).Names().Clear();
  Options().General.DocsToKeep = 9;
  messages.Answer(mrNo);
  EXPECT_FALSE(dispatcher.OpenDocument(file, 7, 0));
  ASSERT_EQ(messages.Calls.size(), 1u);
  EXPECT_EQ(text(*dispatcher.Documents[0]), "first");
  EXPECT_EQ(dispatcher.List(flRecentDocs).Names().GetCount(), 1);
  messages.Answer(mrYes);
  EXPECT_TRUE(dispatcher.OpenDocument(file, 7, 0));
  ASSERT_EQ(dispatcher.Documents.size(), 1u);
  // Goes through Documents[0] and not doc, so the check holds whether reverting refills the object
  // or replaces it.
  EXPECT_EQ(text(*dispatcher.Documents[0]), "second");
  SetDocumentIO(previousIo);
}

// The untouched empty document of start-up goes with the first open; the second open closes
// nothing, and a start-up document that was typed in stays.
TEST_F(DispatcherFixture, TheFirstOpenClosesTheUntouchedStartupDocument) {
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  dispatcher.WindowFactory = [](TDoc&) -> IDocWindow* { return nullptr; };
  Options().General.NewDocAtStartUp = true;
  ASSERT_TRUE(dispatcher.CreateDocument("", 0, false));
  const std::string a = dir.Path("a.rtf"), b = dir.Path("b.rtf");
  std::ofstream(a) << "{\\rtf1 a\\par}";
  std::ofstream(b) << "{\\rtf1 b\\par}";
  ASSERT_TRUE(dispatcher.OpenDocument(a, 7, 0));
  // One and not two: the start-up document was closed as a.rtf came in.
  ASSERT_EQ(dispatcher.Documents.size(), 1u);
  EXPECT_EQ(dispatcher.Documents[0]->FileName, a);
  ASSERT_TRUE(dispatcher.OpenDocument(b, 7, 0));
  EXPECT_EQ(dispatcher.Documents.size(), 2u);
  SetDocumentIO(previousIo);
}

// Projects moved to another mount open their entries from there when all of them exist there;
// otherwise the stored paths are used. A relative entry opens beside the project and keeps its
// star; an empty project closes everything and opens nothing.
TEST_F(DispatcherFixture, ProjectEntriesFollowTheProjectToItsMount) {
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  dispatcher.WindowFactory = [](TDoc&) -> IDocWindow* { return nullptr; };
  const std::string oldRoot = dir.Path("old"), newRoot = dir.Path("new");
  // Captures oldRoot and newRoot by reference, so it must be removed before this test returns.
  SetProjectMountPointResolver([&](const std::string& path) {
    if (path.rfind(newRoot + "/", 0) == 0) return newRoot + "/";
    if (path.rfind(oldRoot + "/", 0) == 0) return oldRoot + "/";
    return std::string("/");
  });
  const auto write = [](const std::string& path, const std::string& bytes) {
    ForceFolders(ExtractFilePathPart(path));
    std::ofstream(path, std::ios::binary) << bytes;
  };
  const auto names = [this] {
    std::vector<std::string> all;
    for (TDoc* doc : dispatcher.Documents) all.push_back(doc->FileName);
    return all;
  };
  write(newRoot + "/docs/a.rtf", "{\\rtf1 a\\par}");
  write(newRoot + "/docs/b.rtf", "{\\rtf1 b\\par}");
  // The stored paths name the old mount, where nothing exists yet; both files are found under the
  // new one, and the star makes b.rtf active.
  write(newRoot + "/moved.qvpj", oldRoot + "/docs/a.rtf\r\n*" + oldRoot + "/docs/b.rtf");
  ASSERT_TRUE(dispatcher.OpenProject(newRoot + "/moved.qvpj"));
  EXPECT_EQ(names(), (std::vector<std::string>{newRoot + "/docs/a.rtf", newRoot + "/docs/b.rtf"}));
  EXPECT_EQ(GetActiveDoc(), dispatcher.Documents[1]);

  // Only one entry exists on the new mount: the stored paths are used (the missing one is
  // reported by the loader).
  fs::remove(newRoot + "/docs/b.rtf");
  // Now a.rtf exists only on the new mount and b.rtf only on the old one.
  write(oldRoot + "/docs/b.rtf", "{\\rtf1 old b\\par}");
  test::TMessageRecorder messages;
  messages.Answer(mrOk);
  write(newRoot + "/partly.qvpj", oldRoot + "/docs/a.rtf\r\n" + oldRoot + "/docs/b.rtf");
  ASSERT_TRUE(dispatcher.OpenProject(newRoot + "/partly.qvpj"));
  EXPECT_EQ(messages.Calls.size(), 1u);
  // The choice of mount is made for the project as a whole: a.rtf is not picked up from the new
  // mount although it is there. The documents of the previous project are closed as well.
  EXPECT_EQ(names(), (std::vector<std::string>{oldRoot + "/docs/b.rtf"}));

  write(newRoot + "/beside.rtf", "{\\rtf1 beside\\par}");
  write(newRoot + "/relative.qvpj", newRoot + "/docs/a.rtf\r\n*beside.rtf");
  ASSERT_TRUE(dispatcher.OpenProject(newRoot + "/relative.qvpj"));
  EXPECT_EQ(names(), (std::vector<std::string>{newRoot + "/docs/a.rtf", newRoot + "/beside.rtf"}));
  EXPECT_EQ(GetActiveDoc(), dispatcher.Documents[1]);

  write(newRoot + "/empty.qvpj", "");
  ASSERT_TRUE(dispatcher.OpenProject(newRoot + "/empty.qvpj"));
  EXPECT_TRUE(dispatcher.Documents.empty());
  SetActiveDoc(nullptr);
  SetProjectMountPointResolver(nullptr);
  SetDocumentIO(previousIo);
}

// Start-ups from the command line: print mode prints each named document through the print
// call and quits without reloading or making an empty document; a relative name opens from the
// folder the program started in, whatever folder is current; "DontCreateNewDoc" with nothing to open leaves no document.
TEST_F(DispatcherFixture, CommandLineStartUps) {
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  dispatcher.WindowFactory = [](TDoc&) -> IDocWindow* { return nullptr; };
  Options().General.NewDocAtStartUp = true;
  const auto start = [](std::vector<std::string> arguments) {
    TStartupEnvironment environment;
    environment.Arguments = std::move(arguments);
    // Returns names unchanged, so the paths compared below are exactly those passed in.
    environment.LongPathName = [](const std::string& name) { return name; };
    InitStartupGlobals(environment);
  };
  const std::string printed = dir.Path("print.rtf"), reloaded = dir.Path("reload.rtf");
  std::ofstream(printed) << "{\\rtf1 print\\par}";
  std::ofstream(reloaded) << "{\\rtf1 reload\\par}";
  std::vector<std::string> prints;
  int quits = 0;
  // Notes the active document at the moment of the call, or "-" if there is none, so the check
  // proves both that printing ran once and that the right document was active.
  dispatcher.PrintActive = [&prints] { prints.push_back(GetActiveDoc() ? GetActiveDoc()->FileName : "-"); };
  // Counts without ending anything, so StartUp returns and the open documents can be inspected.
  dispatcher.Quit = [&quits] { ++quits; };

  start({"-Print", printed});
  // Same form as ReloadValues builds. The single open document afterwards shows that print mode
  // passed it over.
  dispatcher.ReloadList = ";" + reloaded;
  dispatcher.StartUp();
  EXPECT_EQ(prints, std::vector<std::string>{printed});
  EXPECT_EQ(quits, 1);
  ASSERT_EQ(dispatcher.Documents.size(), 1u);
  EXPECT_EQ(dispatcher.Documents[0]->FileName, printed);
  dispatcher.CloseDocument(dispatcher.Documents[0], true);
  SetActiveDoc(nullptr);

  // A name relative to the folder the program started in, while another folder is current and
  // then removed (a file dialog made it current; its folder went away).
  ForceFolders(dir.Path("docs"));
  ForceFolders(dir.Path("gone"));
  const std::string full = dir.Path("docs/rel.rtf");
  std::ofstream(full) << "{\\rtf1 rel\\par}";
  const std::string relative = RelativePathOf(StartFolder() + "/", full);
  // An absolute name would resolve correctly from any folder and the checks below would prove
  // nothing.
  ASSERT_NE(relative[0], '/');
  {
    // Restores the current folder at the end of the block; otherwise the process would be left in
    // a folder that no longer exists.
    test::TKeepCurrentFolder keep;
    ASSERT_EQ(::chdir(dir.Path("docs").c_str()), 0);
    EXPECT_EQ(ResolveCommandLineName(relative), full);
    EXPECT_EQ(ResolveCommandLineName("rel.rtf"), FullPathFrom(StartFolder(), "rel.rtf"));  // not the current one
    ASSERT_EQ(::chdir(dir.Path("gone").c_str()), 0);
    // With the current folder deleted, asking the system for it fails, so the name can only be
    // resolved from the remembered start folder.
    ASSERT_EQ(::rmdir(dir.Path("gone").c_str()), 0);
    EXPECT_EQ(ResolveCommandLineName(relative), full);
    start({relative});
    dispatcher.ReloadList.clear();
    dispatcher.StartUp();
  }
  ASSERT_EQ(dispatcher.Documents.size(), 1u);
  EXPECT_EQ(dispatcher.Documents[0]->FileName, full);
  EXPECT_EQ(dispatcher.DocToActivate, full);
  dispatcher.CloseDocument(dispatcher.Documents[0], true);

  start({"-DontCreateNewDoc"});
  // Still holds rel.rtf from the start-up before, and has to be empty for a start with nothing to
  // open.
  dispatcher.DocToActivate.clear();
  dispatcher.StartUp();
  // NewDocAtStartUp is still on, so the argument alone keeps the empty document away; the start
  // without arguments below makes one.
  EXPECT_TRUE(dispatcher.Documents.empty());
  start({});
  dispatcher.StartUp();
  EXPECT_EQ(dispatcher.Documents.size(), 1u);  // the empty document
  EXPECT_EQ(quits, 1);
  // Replaces the start-up globals with those of an empty environment, so that no arguments carry
  // over into later tests.
  InitStartupGlobals(TStartupEnvironment{});
  SetActiveDoc(nullptr);
  SetDocumentIO(previousIo);
}

}  // namespace
}  // namespace qv
