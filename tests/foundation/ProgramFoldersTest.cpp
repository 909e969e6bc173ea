/*
 * Checks where the program keeps its folders, in normal mode under the user's home and in portable
 * mode beside the program, and how temporary files are named, created and cleared away. The
 * folders under test depend on QV_HOME, TMPDIR and the last InitProgramFolders call, so a test
 * that changes mode or mount calls it again before asking for paths. The fixture points both
 * variables into a temporary folder and afterwards restores them, the hook and the export flag.
 * Much of the rest concerns what clean-up must spare: files of running processes, files with other
 * names, and whatever links point to.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "TestSupport/TempDir.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"

namespace qv {
namespace {

using test::ReadFile;
using test::WriteFile;

// lstat looks at the link itself, so a link whose target is gone still counts as existing.
bool PathExists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

mode_t ModeOf(const std::string& path) {
  // Zeroed first, so a path that cannot be examined yields mode 0.
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mode & 07777;
}

// Every folder moves into the test's own folder.
class ProgramFolders : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both old values are saved before either is overwritten, and the variables are set before the
    // folders are initialised from them.
    Save("QV_HOME");
    Save("TMPDIR");
    setenv("QV_HOME", home.c_str(), 1);
    setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
    mkdir(dir.Path("tmp").c_str(), 0700);
    ForceFolders(dir.Path("bin"));
    InitProgramFolders(dir.Path("bin/quorvane"), false);
  }
  // The environment goes back first, so that the closing InitProgramFolders() works from the real
  // values and not from a folder about to be deleted.
  void TearDown() override {
    for (auto& [name, value] : saved_) {
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    SetAnotherInstanceRunningHook(nullptr);
    SetExportingSettingsForInstall(false);
    InitProgramFolders();
  }
  void Save(const char* name) {
    const char* v = std::getenv(name);
    // The flag tells an unset variable from an empty one; the first must be unset again, not set
    // to "". The value is copied because a later setenv may invalidate the pointer.
    saved_.push_back({name, {v ? v : "", v != nullptr}});
  }
  test::TTestDir dir;
  // Must stay declared after dir, since members are initialised in order of declaration.
  std::string home = dir.Path("home");
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

TEST_F(ProgramFolders, NormalModeUsesXdgFolders) {
  EXPECT_FALSE(PortableMode());
  const std::string data = home + "/.local/share/quorvane/";
  const std::string docs = home + "/Documents/Quorvane/";
  const std::string expected[6] = {
      data, data + "Hidden/",    data + "Public/", home + "/.config/quorvane/",
      docs, docs + "Spellcheck/"};
  for (int kind = 0; kind < 6; ++kind) {
    EXPECT_EQ(ProgramFolder(kind), expected[kind]) << kind;
    EXPECT_TRUE(FolderExists(expected[kind])) << kind;
  }
  // One past the last kind gives an empty string, as does an unknown folder number below.
  EXPECT_EQ(ProgramFolder(6), "");
  EXPECT_EQ(TempFolder(), home + "/.local/state/quorvane/temp/");
  EXPECT_EQ(ModeOf(TempFolder()), 0700u);
  // The create flag is combined with the folder number and must not disturb the lookup.
  EXPECT_EQ(SpecialFolderPath(CSIDL_PERSONAL | CSIDL_FLAG_CREATE), home + "/Documents/");
  EXPECT_EQ(SpecialFolderPath(1234), "");
}

TEST_F(ProgramFolders, PortableModeKeepsEverythingBesideTheProgram) {
  const std::string tools = dir.Path("E/Tools/");
  ForceFolders(tools);
  InitProgramFolders(tools + "quorvane", true);
  EXPECT_TRUE(PortableMode());
  EXPECT_EQ(ProgramDirectory(), tools);
  for (int kind : {0, 3, 4}) EXPECT_EQ(ProgramFolder(kind), tools) << kind;
  EXPECT_EQ(ProgramFolder(1), tools + "Hidden/");
  EXPECT_EQ(ProgramFolder(5), tools + "Spellcheck/");
  EXPECT_EQ(TempFolder(), tools + "Temp/");
  // SetUp has already initialised normal mode, so this also shows that initialising alone makes no
  // folder under home.
  EXPECT_FALSE(PathExists(home));  // nothing made in the user's folders
}

TEST_F(ProgramFolders, FolderMacrosRoundTrip) {
  const std::string docs = ProgramFolder(4);
  // "%" stands for folder kind 4 including its final slash, so no slash follows the macro.
  EXPECT_EQ(ApplyFolderMacros(docs + "Templates/Normal.rtf"), "%Templates/Normal.rtf");
  EXPECT_EQ(ExpandFolderMacros("%Templates/Normal.rtf"), docs + "Templates/Normal.rtf");
  EXPECT_EQ(ApplyFolderMacros("/elsewhere/a.rtf"), "/elsewhere/a.rtf");  // not portable
  EXPECT_EQ(ExpandFolderMacros("plain"), "plain");

  // Portable: the stick is mounted at E, later at F.
  const std::string e = dir.Path("E"), f = dir.Path("F");
  ForceFolders(e + "/Tools");
  InitProgramFolders(e + "/Tools/quorvane", true, e);
  // This path lies under both the program's folder and the drive; the folder macro wins over "%%".
  EXPECT_EQ(ApplyFolderMacros(e + "/Tools/Templates/x.rtf"), "%Templates/x.rtf");
  const std::string stored = ApplyFolderMacros(e + "/Letters/a.rtf");
  // The drive was given without a final slash, so the slash stays in the text after "%%".
  EXPECT_EQ(stored, "%%/Letters/a.rtf");
  EXPECT_EQ(ApplyFolderMacros(dir.Path("Elsewhere/a.rtf")), dir.Path("Elsewhere/a.rtf"));
  // While settings are exported, a path elsewhere on the drive stays absolute instead of becoming
  // "%%".
  SetExportingSettingsForInstall(true);
  EXPECT_EQ(ApplyFolderMacros(e + "/Letters/a.rtf"), e + "/Letters/a.rtf");
  SetExportingSettingsForInstall(false);
  InitProgramFolders(f + "/Tools/quorvane", true, f);
  EXPECT_EQ(ExpandFolderMacros(stored), f + "/Letters/a.rtf");
  // "%%" is never the one-character macro.
  EXPECT_EQ(ExpandFolderMacros("%%x"), f + "x");
  EXPECT_EQ(ExpandFolderMacros("%x"), ProgramFolder(4) + "x");
}

TEST_F(ProgramFolders, PortablePathsFollowTheStickToItsNewMount) {
  const std::string stick = dir.Path("F");
  ForceFolders(stick + "/Letters");
  WriteFile(stick + "/Letters/a.rtf", "x");
  const std::string old = "/media/someone/OLDSTICK/Letters/a.rtf";  // where it was mounted
  EXPECT_EQ(PortableDrivePath(old), old);                           // not portable
  InitProgramFolders(stick + "/quorvane", true, stick);
  // The leading folders of the old mount are dropped and the rest, "/Letters/a.rtf", is found
  // under the new one. Where no such file exists there, the old path comes back unchanged.
  EXPECT_EQ(PortableDrivePath(old), stick + "/Letters/a.rtf");
  EXPECT_EQ(PortableDrivePath("/media/someone/OLDSTICK/Letters/none.rtf"),
            "/media/someone/OLDSTICK/Letters/none.rtf");
  EXPECT_EQ(PortableDrivePath(""), "");
}

TEST_F(ProgramFolders, TemporaryNamesNeverRepeat) {
  const std::string a = UniqueTempFileName(".tmp");
  WriteFile(a, "");
  // With the first file gone, the second name cannot differ merely because the first is taken.
  unlink(a.c_str());
  const std::string b = UniqueTempFileName(".tmp");
  EXPECT_NE(a, b);
  // rfind with position 0 tests for a prefix: it can match at the start or not at all.
  EXPECT_EQ(a.rfind(TempFolder() + "~Qvn", 0), 0u);
  EXPECT_TRUE(UniqueTempFileWithExt(1).ends_with(".qvd"));
  EXPECT_EQ(UniqueTempFileNamePlain(".bat").rfind(TempFolder() + "Qvn", 0), 0u);
  EXPECT_FALSE(PathExists(b));  // names only

  // Unlike the calls above, this one makes the file, readable and writable by its owner alone.
  const std::string made = CreateUniqueTempFile(".rtf");
  ASSERT_FALSE(made.empty());
  EXPECT_EQ(ModeOf(made), 0600u);
  EXPECT_NE(made, CreateUniqueTempFile(".rtf"));

  // Subfolders count from 0 in this fresh folder, although file names have already been drawn from
  // it.
  EXPECT_EQ(NewTempSubfolder(), TempFolder() + "~Qvn0");
  EXPECT_EQ(NewTempSubfolder(), TempFolder() + "~Qvn1");
  EXPECT_EQ(ModeOf(TempFolder() + "~Qvn1"), 0700u);
}

TEST_F(ProgramFolders, UnsafeTemporaryFolderIsRefused) {
  const std::string wanted = home + "/.local/state/quorvane/temp";
  struct Case {
    const char* what;
    std::function<bool()> spoil;
  };
  const std::string target = dir.Path("target");
  // The link's target is itself private and owned by the user, so the link is the one thing wrong
  // in that case.
  mkdir(target.c_str(), 0700);
  std::vector<Case> cases = {
      {"wider mode", [&] { return chmod(wanted.c_str(), 0755) == 0; }},
      {"symbolic link",
       [&] { return rmdir(wanted.c_str()) == 0 && symlink(target.c_str(), wanted.c_str()) == 0; }},
  };
  if (geteuid() == 0)  // only root can give a folder away
    cases.push_back(
        {"owned by someone else", [&] { return chown(wanted.c_str(), 12345, 12345) == 0; }});
  for (const Case& c : cases) {
    // Every case starts from a proper 0700 folder; the deletion clears what the previous case
    // left, a link included.
    ForceFolders(home + "/.local/state/quorvane");
    DeleteFolderTree(wanted);
    mkdir(wanted.c_str(), 0700);
    if (!c.spoil()) {
      ADD_FAILURE() << "cannot set up: " << c.what;
      continue;
    }
    // Initialising again makes the program judge the spoilt folder afresh; it must then fall back
    // to a private "quorvane-" folder under TMPDIR.
    InitProgramFolders(dir.Path("bin/quorvane"), false);
    const std::string used = TempFolder();
    EXPECT_NE(used, wanted + "/") << c.what;
    EXPECT_EQ(used.rfind(dir.Path("tmp/quorvane-"), 0), 0u) << c.what;
    EXPECT_TRUE(IsPrivateFolder(used, geteuid())) << c.what;
  }
  EXPECT_FALSE(IsPrivateFolder(dir.Path("missing"), geteuid()));
}

// A safe copy's rewrite killed half-way leaves ".~Qvn<n>.qvd.~qv<pid>-...": start-up removes
// those of processes that are gone and keeps the safe copies themselves.
TEST_F(ProgramFolders, StartUpRemovesStaleReplacementsOfTemporaryFiles) {
  const std::string temp = TempFolder();
  const pid_t child = fork();
  // _exit ends the child without running the test program's exit handlers or flushing its copied
  // buffers. The wait below reaps it, as an unreaped child would still hold its process id.
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  WriteFile(temp + "~Qvn7.qvd", "safe copy");
  WriteFile(temp + ".~Qvn7.qvd.~qv" + dead + "-3-0badf00d", "half");
  WriteFile(temp + ".~Qvn8.tmp.~qv" + dead + "-4-0badf00d", "half");
  // Process 1 is always running, so this replacement counts as in use and stays, even through the
  // removal at exit.
  WriteFile(temp + ".~Qvn9.qvd.~qv1-3-0badf00d", "a running process's");
  // The process is gone, but the name inside does not start with "~Qvn", so the file is not ours
  // to remove.
  WriteFile(temp + ".mine.txt.~qv" + dead + "-3-0badf00d", "not a temporary file's");
  RemoveStaleTempReplacements();
  EXPECT_EQ(ReadFile(temp + "~Qvn7.qvd"), "safe copy");
  EXPECT_FALSE(PathExists(temp + ".~Qvn7.qvd.~qv" + dead + "-3-0badf00d"));
  EXPECT_FALSE(PathExists(temp + ".~Qvn8.tmp.~qv" + dead + "-4-0badf00d"));
  EXPECT_TRUE(PathExists(temp + ".~Qvn9.qvd.~qv1-3-0badf00d"));
  EXPECT_TRUE(PathExists(temp + ".mine.txt.~qv" + dead + "-3-0badf00d"));

  // The removal at exit takes them too, with the "~Qvn" files.
  WriteFile(temp + ".~Qvn7.qvd.~qv" + dead + "-5-0badf00d", "half");
  SetAnotherInstanceRunningHook([] { return false; });
  RemoveLeftoverTempFiles();
  EXPECT_FALSE(PathExists(temp + "~Qvn7.qvd"));
  EXPECT_FALSE(PathExists(temp + ".~Qvn7.qvd.~qv" + dead + "-5-0badf00d"));
  EXPECT_TRUE(PathExists(temp + ".~Qvn9.qvd.~qv1-3-0badf00d"));
}

TEST_F(ProgramFolders, LeftoverRemovalNeverFollowsLinks) {
  const std::string temp = TempFolder();
  const std::string outside = dir.Path("outside");
  mkdir(outside.c_str(), 0755);
  WriteFile(outside + "/precious", "keep");
  WriteFile(temp + "~Qvn1.tmp", "x");
  WriteFile(temp + "mine.txt", "stays");
  mkdir((temp + "~Qvn2").c_str(), 0700);
  WriteFile(temp + "~Qvn2/inside", "x");
  // Links in three places: inside a temporary subfolder, in place of a subfolder, and in place of
  // a file. Removal must take the links and leave "precious" untouched.
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvn2/link").c_str()), 0);
  ASSERT_EQ(symlink(outside.c_str(), (temp + "~Qvn3").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/precious").c_str(), (temp + "~Qvn4.tmp").c_str()), 0);
  WriteFile(temp + "Quorvane Word Processor Setup.exe", "MZ");

  bool asked = false;
  // The answer true stands for a second running instance, whose temporary files would otherwise be
  // deleted under it.
  SetAnotherInstanceRunningHook([&] {
    asked = true;
    return true;
  });
  RemoveLeftoverTempFiles();
  EXPECT_TRUE(asked);
  EXPECT_TRUE(PathExists(temp + "~Qvn1.tmp"));  // another instance runs: nothing goes

  SetAnotherInstanceRunningHook([] { return false; });
  RemoveLeftoverTempFiles();
  // The setup program goes too, although its name lacks the "~Qvn" prefix; "mine.txt" stays.
  for (const char* gone :
       {"~Qvn1.tmp", "~Qvn2", "~Qvn3", "~Qvn4.tmp", "Quorvane Word Processor Setup.exe"})
    EXPECT_FALSE(PathExists(temp + gone)) << gone;
  EXPECT_EQ(ReadFile(temp + "mine.txt"), "stays");
  EXPECT_EQ(ReadFile(outside + "/precious"), "keep");
}

TEST_F(ProgramFolders, Drives) {
  EXPECT_FALSE(IsRemovableDrive("\\\\srv\\share\\x"));
  EXPECT_EQ(DriveTypeOf("\\\\srv\\share\\"), DRIVE_REMOTE);
  EXPECT_EQ(DriveTypeOf(dir.Path("missing")), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(DrivePartOf("C:\\x"), "C:");
  const std::string drive = DrivePartOf(dir.Path("bin/quorvane"));
  EXPECT_EQ(dir.Path().rfind(drive, 0), 0u);  // a mount point above the folder
  // A path that does not exist still gets the drive of the folders above it.
  EXPECT_EQ(DrivePartOf(dir.Path("no/such/file")), drive);
  // SetUp passed no drive, so it is worked out from the program's path.
  EXPECT_EQ(ProgramDrive(), drive);
}

}  // namespace
}  // namespace qv
