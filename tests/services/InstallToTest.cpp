// Install-to without windows: the mount list and sysfs readers, the drives by kind, the
// destination rule, the copy list, the copy job with its questions, the install log and the
// per-user shortcuts and uninstall entry.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Registry.h"
#include "services/InstallTo.h"

namespace qv::test {
namespace {

// Follows an installation from its inputs to what it leaves on disk, with prepared text and
// temporary folders in place of the machine's own. Mount lines become entries, entries become
// drives, and a typed destination is fitted to one of these. Paths then become a copy list of
// parallel sources and targets, which a thread works through while this thread answers its
// questions by way of the job's state. The drive source, the QV_HOME variable and the registry are
// shared by the process, so tests that replace them put them back.
std::vector<TMountEntry> MountsOf(const std::string& text) {
  return ParseMountList(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

// A file that cannot be opened reads as empty text, so a comparison with expected content also
// covers its existence.
std::string InstallReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void InstallWriteFile(const std::string& path, const std::string& text) {
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // the caller goes on.
  std::ofstream(path, std::ios::binary) << text;
}

TEST(InstallMountList, LinesAreReadWithTheirEscapesAndBadLinesSkipped) {
  // Five of these lines are usable. The one with too few fields, the relative mount point and the
  // blank ones are skipped without ending the reading. In "my\040stick" the octal 040 is 4 * 8 =
  // 32, a space. A carriage return before the line end does no harm, and the last line needs no
  // line end at all.
  const std::vector<TMountEntry> entries = MountsOf(
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sdb1 /media/my\\040stick vfat rw 0 0\r\n"
      "proc /proc proc rw 0 0\n"
      "short line\n"
      "/dev/sdc1 relative ext4 rw 0 0\n"
      "/dev/sdd1 /media/odd\\0\\1x\\999 ext4 rw 0 0\n"
      "\n\t \n"
      "server:/share /mnt/net nfs4 rw 0 0");
  ASSERT_EQ(entries.size(), 5u);
  EXPECT_EQ(entries[0].MountPoint, "/");
  EXPECT_EQ(entries[1].MountPoint, "/media/my stick");
  EXPECT_EQ(entries[1].FsType, "vfat");
  EXPECT_EQ(entries[2].Device, "proc");
  EXPECT_EQ(entries[3].MountPoint, "/media/odd\\0\\1x\\999");  // no complete escape: kept as is
  EXPECT_EQ(entries[4].FsType, "nfs4");
  // A zero byte written as an escape makes the line unusable.
  EXPECT_TRUE(MountsOf("/dev/sda1 /media/a\\000b ext4 rw 0 0\n").empty());
  EXPECT_TRUE(ParseMountList(nullptr, 10).empty());
}

TEST(InstallMountList, SysfsFlagsAreZeroOneOrNeither) {
  const struct {
    const char* Bytes;
    // The size is given separately because one case is a single zero byte, which a length taken
    // from the string would miss. Only one digit, 0 or 1, with at most one line feed after it is
    // accepted; the rest gives -1.
    size_t Size;
    int32_t Flag;
  } cases[] = {{"1", 1, 1}, {"0\n", 2, 0}, {"1\n", 2, 1}, {"", 0, -1}, {"2", 1, -1},
               {"1 ", 2, -1}, {"10", 2, -1}, {"1\n\n", 3, -1}, {"\0", 1, -1}};
  for (const auto& c : cases)
    EXPECT_EQ(ParseSysfsFlag(reinterpret_cast<const uint8_t*>(c.Bytes), c.Size), c.Flag) << c.Bytes;
}

// A drive source of the test's own: the mount list and each root's kind.
class InstallDrives : public ::testing::Test {
 protected:
  // The real source is copied before its hooks are replaced. The new ones capture this fixture, so
  // the destructor has to restore the copy before the members they read are gone.
  InstallDrives() : saved_(InstallDriveSource()) {
    InstallDriveSource().Mounts = [this] { return MountsOf(Mounts); };
    InstallDriveSource().DriveType = [this](const std::string& root) {
      return root == CdRom ? DRIVE_CDROM : DRIVE_FIXED;
    };
    InstallDriveSource().Removable = [this](const std::string& root) {
      return std::find(RemovableRoots.begin(), RemovableRoots.end(), root) != RemovableRoots.end();
    };
  }
  ~InstallDrives() override { InstallDriveSource() = saved_; }
  // Takes the display text, not the root; for a network share this includes the share's name in
  // brackets.
  static std::vector<std::string> RootsOf(const std::vector<TInstallDrive>& drives) {
    std::vector<std::string> roots;
    for (const TInstallDrive& d : drives) roots.push_back(d.Text);
    return roots;
  }

  std::string Mounts =
      "/dev/sda2 / ext4 rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"
      "/dev/sda3 /home ext4 rw 0 0\n"  // mounted twice
      "/dev/sdb1 /media/stick vfat rw 0 0\n"
      "/dev/sr0 /media/cdrom iso9660 ro 0 0\n"
      "/dev/sdc1 /media/disc ext4 ro 0 0\n"
      "/dev/loop3 /snap/core/1 squashfs ro 0 0\n"
      "tmpfs /run tmpfs rw 0 0\n"
      "//Server/Share /mnt/Office cifs rw 0 0\n";
  // This mount is ext4, so only its drive type can keep it out of the list. /media/cdrom is the
  // reverse: the hook calls it fixed, and its iso9660 file system excludes it.
  std::string CdRom = "/media/disc";
  std::vector<std::string> RemovableRoots{"/media/stick"};

 private:
  TDriveSource saved_;
};

TEST_F(InstallDrives, KindsFilterTheListAndCdRomsAndPseudoFileSystemsAreLeftOut) {
  // /home is mounted twice but listed once, and the squashfs and tmpfs mounts are dropped. The
  // share is shown in lower case.
  EXPECT_EQ(RootsOf(ListInstallDrives(dkfAll)),
            (std::vector<std::string>{"/", "/home", "/media/stick", "/mnt/Office [//server/share]"}));
  // A network share counts as fixed, since it is not among the removable roots.
  EXPECT_EQ(RootsOf(ListInstallDrives(dkfFixed)),
            (std::vector<std::string>{"/", "/home", "/mnt/Office [//server/share]"}));
  EXPECT_EQ(RootsOf(ListInstallDrives(dkfRemovable)), (std::vector<std::string>{"/media/stick"}));
  // A machine without a removable drive gives an empty list; a plugged-in drive changes the
  // list's signature.
  const std::string before = DriveListSignature(ListInstallDrives(dkfRemovable));
  RemovableRoots.clear();
  EXPECT_TRUE(ListInstallDrives(dkfRemovable).empty());
  // The signature of an empty list differs from that of one drive, so comparing signatures is
  // enough to notice a drive that was unplugged.
  EXPECT_NE(DriveListSignature(ListInstallDrives(dkfRemovable)), before);
  const std::vector<TInstallDrive> all = ListInstallDrives(dkfAll);
  // The path lies below both / and /home, and the deeper mount wins.
  EXPECT_EQ(all[static_cast<size_t>(DriveIndexOfPath(all, "/home/ann/x"))].Root, "/home");
  // /homework starts with the same letters as /home but is not inside it, so the match has to end
  // at a slash.
  EXPECT_EQ(all[static_cast<size_t>(DriveIndexOfPath(all, "/homework"))].Root, "/");
}

TEST_F(InstallDrives, TheDestinationRule) {
  // The hook parses Mounts on each call, so the extra line must be added before the drives are
  // listed. The entry in RemovableRoots makes the new drive removable.
  Mounts += "/dev/sdd1 /media/e vfat rw 0 0\n";
  RemovableRoots.push_back("/media/e");
  const std::vector<TInstallDrive> drives = ListInstallDrives(dkfAll);
  const std::string programs = "/home/ann/.local/opt/";
  // ToPC says which kind of drive is wanted. When the typed path lies on the wrong kind, its mount
  // point is exchanged for the selected root and the rest is kept: /home/ann/Q with /media/e
  // selected loses /home and becomes /media/e/ann/Q. A bare mount point, an empty text or the
  // programs folder itself gets the program's folder name appended; a deeper folder is taken as
  // typed, with doubled and trailing slashes removed.
  const struct {
    const char* Text;
    const char* Selected;
    bool ToPC;
    const char* Result;
  } cases[] = {
      {"/media/e", "/media/e", false, "/media/e/Quorvane"},  // a bare mount point
      {"  /media/e/  ", "/media/stick", false, "/media/e/Quorvane"},
      {"", "/media/stick", false, "/media/stick/Quorvane"},
      {"Apps//Mine/", "/media/stick", false, "/media/stick/Apps/Mine"},  // no drive part: the selected one
      {"/home/ann/.local/opt", "/home", true, "/home/ann/.local/opt/Quorvane"},  // the programs folder
      {"/home/ann/.local/opt/Q", "/home", true, "/home/ann/.local/opt/Q"},
      {"/media/stick/Work/Q", "/home", true, "/home/Work/Q"},  // removable while installing to the PC
      {"/home/ann/Q", "/media/e", false, "/media/e/ann/Q"},    // fixed while installing to a removable drive
      {"/srv/Q", "/media/e", false, "/media/e/srv/Q"},
      {"/", "/home", true, "/Quorvane"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NormalizeInstallDestination(c.Text, c.Selected, c.ToPC, drives, programs), c.Result) << c.Text;
}

class InstallFiles : public ::testing::Test {
 protected:
  std::string P(const std::string& rel) const { return dir_.Path(rel); }
  // Creates the missing parent folders first. A failed assertion leaves only this helper, not the
  // test that called it.
  void Make(const std::string& rel, const std::string& text = "x") {
    const std::string path = P(rel);
    const std::string command = "mkdir -p '" + path.substr(0, path.find_last_of('/')) + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
    InstallWriteFile(path, text);
  }
  // Writes each entry as "source > target" without the temporary folder's name. An entry with an
  // empty source stands for a folder to create, so it begins with " > ".
  static std::vector<std::string> PairsOf(const TInstallCopyList& list, const std::string& base) {
    std::vector<std::string> pairs;
    for (size_t i = 0; i < list.Sources.size(); ++i) {
      std::string s = list.Sources[i], t = list.Targets[i];
      if (s.rfind(base, 0) == 0) s = s.substr(base.size());
      if (t.rfind(base, 0) == 0) t = t.substr(base.size());
      pairs.push_back(s + " > " + t);
    }
    return pairs;
  }
  TTestDir dir_;
};

TEST_F(InstallFiles, CopyListsOfBothDirectionsNeverFollowLinks) {
  Make("stick/qv/quorvane");
  Make("stick/qv/Hyphenation.dat");
  Make("stick/qv/License.txt");
  Make("stick/qv/Quorvane.ini");
  Make("stick/qv/old.TMP");
  Make("stick/qv/Default Table.rtf");
  Make("stick/qv/Templates/Normal.rtf");
  Make("outside/secret");
  // One link leads to a folder and one to a file, both outside the tree. Following either would
  // copy files that do not belong to the installation.
  ASSERT_EQ(symlink(P("outside").c_str(), P("stick/qv/Linked").c_str()), 0);
  ASSERT_EQ(symlink(P("outside/secret").c_str(), P("stick/qv/Templates/secret.rtf").c_str()), 0);
  const std::string base = P("") + "/";
  TInstallPaths toPC{P("stick/qv/quorvane"), P("docs") + "/", P("home/opt/Quorvane"), ""};
  // Towards the PC, documents come first and the program's files last. The license, the settings
  // file and the .TMP file are left out, as are both links. Each folder entry stands before the
  // files inside it, because copying does not create folders.
  EXPECT_EQ(PairsOf(BuildInstallCopyList(true, toPC), base),
            (std::vector<std::string>{"stick/qv/Default Table.rtf > docs/Default Table.rtf", " > docs/Templates/",
                                      "stick/qv/Templates/Normal.rtf > docs/Templates/Normal.rtf",
                                      "stick/qv/quorvane > home/opt/Quorvane/quorvane",
                                      "stick/qv/Hyphenation.dat > home/opt/Quorvane/Hyphenation.dat"}));
  Make("docs/Backup/a.rtf");
  ASSERT_EQ(symlink(P("outside").c_str(), P("docs/Elsewhere").c_str()), 0);
  TInstallPaths toStick{P("home/qv/quorvane"), P("docs") + "/", P("stick/Quorvane/"), P("settings.ini")};
  // Nothing in home/qv exists here, yet its files are listed: the list names program files without
  // looking for them, and the job skips a missing source. The settings file changes its name on
  // the way, from settings.ini to Quorvane.ini.
  EXPECT_EQ(PairsOf(BuildInstallCopyList(false, toStick), base),
            (std::vector<std::string>{"home/qv/quorvane > stick/Quorvane/quorvane",
                                      "home/qv/Hyphenation.dat > stick/Quorvane/Hyphenation.dat",
                                      "home/qv/License.txt > stick/Quorvane/License.txt", " > stick/Quorvane/Backup/",
                                      "docs/Backup/a.rtf > stick/Quorvane/Backup/a.rtf",
                                      "settings.ini > stick/Quorvane/Quorvane.ini"}));
}

TEST_F(InstallFiles, FileCopiesRefuseALinkedSourceAndReplaceALinkedTarget) {
  Make("src/a.txt", "new");
  Make("victim.txt", "keep");
  ASSERT_EQ(symlink(P("src/a.txt").c_str(), P("src/link.txt").c_str()), 0);
  ASSERT_EQ(std::system(("mkdir -p '" + P("dst") + "'").c_str()), 0);
  // The target's name is already taken by a link to another file. Writing through it would
  // overwrite victim.txt, so the copy has to replace the link itself.
  ASSERT_EQ(symlink(P("victim.txt").c_str(), P("dst/a.txt").c_str()), 0);
  EXPECT_FALSE(CopyInstallFile(P("src/link.txt"), P("dst/b.txt")));
  // A folder is refused as well; only regular files are copied.
  EXPECT_FALSE(CopyInstallFile(P("src"), P("dst/c.txt")));
  EXPECT_TRUE(CopyInstallFile(P("src/a.txt"), P("dst/a.txt")));
  EXPECT_EQ(InstallReadFile(P("dst/a.txt")), "new");
  EXPECT_EQ(InstallReadFile(P("victim.txt")), "keep");
  struct stat st {};
  // lstat looks at the name itself. stat would follow a remaining link and report a regular file
  // either way.
  ASSERT_EQ(lstat(P("dst/a.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  // The copy does not create the target's folder; the list's folder entries do that.
  EXPECT_FALSE(CopyInstallFile(P("src/a.txt"), P("missing/a.txt")));
  // A refused source leaves no empty target behind.
  EXPECT_EQ(access(P("dst/b.txt").c_str(), F_OK), -1);
}

// Serves the job's questions on this thread as the dialog's timer does, with the answers in
// order; the questions asked are kept.
std::vector<std::string> ServeInstallJob(TInstallCopyJob& job, std::vector<int32_t> answers) {
  std::vector<std::string> asked;
  // The caller sets the job's state before this, since the thread may begin at once and the loop
  // below takes insDone or insFailed for the end.
  TInstallThread* thread = TThread::NewThread<TInstallThread>(job);
  for (;;) {
    const uint8_t state = job.Status.State.load();
    if (state == insDone || state == insFailed) break;
    if (state == insAsking) {
      asked.push_back(job.Status.Text);
      // The answer is stored before the state changes to insAnswered, because the worker reads it
      // as soon as it sees that state. With no prepared answer left, Abort ends the job.
      job.Status.Answer = answers.empty() ? mrAbort : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      job.Status.State = insAnswered;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The thread works on the caller's job by reference, so it must have ended before the job is
  // read or destroyed.
  thread->WaitFor();
  thread->Free();
  return asked;
}

TEST_F(InstallFiles, CopyErrorsAskAbortRetryOrIgnore) {
  Make("src/1");
  Make("src/2");
  Make("src/3");
  struct TRun {
    std::vector<int32_t> Answers;
    uint8_t State;
    std::vector<std::string> Written;
    int32_t Count;
  };
  // The count covers each entry dealt with, whether copied, ignored or skipped: the folder, three
  // files and the missing source make 5. Abort at the second file leaves it at 2.
  const TRun runs[] = {
      {{mrRetry}, insDone, {"out/1", "out/2", "out/3"}, 5},  // the second try of 2 works
      {{mrIgnore, mrIgnore}, insDone, {"out/1", "out/3"}, 5},
      {{mrAbort}, insFailed, {"out/1"}, 2},  // the folder and the first file
  };
  for (const TRun& run : runs) {
    SCOPED_TRACE(run.Answers[0]);
    TInstallCopyJob job;
    // An empty source with a trailing slash creates the folder. Its parent out comes into being
    // with it, and the file copies that follow need that.
    job.List.Add("", P("out/sub") + "/");
    for (const char* name : {"1", "2", "3"}) job.List.Add(P(std::string("src/") + name), P(std::string("out/") + name));
    job.List.Add(P("src/none"), P("out/none"));  // a missing source is skipped
    // With one failure the retry succeeds. The other runs keep a failure in reserve, so only the
    // answer decides how they go on.
    int32_t failures = run.Answers[0] == mrRetry ? 1 : 2;
    job.Copy = [&](const std::string& source, const std::string& target) {
      if (source.back() == '2' && failures > 0) {
        --failures;
        return false;
      }
      return CopyInstallFile(source, target);
    };
    job.Status.State = insCopying;
    const std::vector<std::string> asked = ServeInstallJob(job, run.Answers);
    EXPECT_EQ(job.Status.State.load(), run.State);
    ASSERT_FALSE(asked.empty());
    // The question names the target file, not the source.
    EXPECT_EQ(asked[0], "Error writing file \"" + P("out/2") + "\".");
    std::vector<std::string> written;
    for (const std::string& file : job.WrittenFiles()) written.push_back(file.substr(P("").size() + 1));
    // The list of written files leaves out created folders and ignored files, so it holds only
    // what the job really wrote.
    EXPECT_EQ(written, run.Written);
    EXPECT_EQ(job.Count.load(), run.Count);
    EXPECT_EQ(job.Status.Buttons, MsgButtonBit(mbAbort) | MsgButtonBit(mbRetry) | MsgButtonBit(mbIgnore));
    // Removes this run's output so the next one does not start with files already in place.
    std::system(("rm -rf '" + P("out") + "'").c_str());
  }
}

// The dialog pauses the job while it asks whether to abort: a copy error meanwhile waits for
// the pause to end instead of ending the job, and a job paused at its last entry still ends.
TEST_F(InstallFiles, APauseHoldsTheQuestionsAndTheEnd) {
  Make("src/1");
  TInstallCopyJob job;
  job.List.Add(P("src/1"), P("out/1"));
  // The first copy fails, so the job has a question to ask, but it may not show it before the
  // pause is over.
  int32_t failures = 1;
  job.Copy = [&](const std::string& source, const std::string& target) {
    return failures-- > 0 ? false : CopyInstallFile(source, target);
  };
  // The job starts paused. If it ignored this, the state would have moved on to the question
  // within the 60 ms below.
  job.Status.State = insPaused;
  TInstallThread* thread = TThread::NewThread<TInstallThread>(job);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(job.Status.State.load(), insPaused);
  job.Status.State = insCopying;  // No: copying goes on
  // Waits at most 5000 rounds of a millisecond or more, so a job that stops responding fails the
  // assertion instead of hanging the test.
  for (int32_t i = 0; i < 5000 && job.Status.State.load() != insAsking; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_EQ(job.Status.State.load(), insAsking);
  job.Status.State = insPaused;  // the dialog shows the question
  job.Status.Answer = mrRetry;
  // The answer is already in place when the state leaves the pause. The worker must pick it up
  // although its own insAsking has been overwritten in between.
  job.Status.State = insAnswered;
  for (int32_t i = 0; i < 5000 && job.Status.State.load() != insDone; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(job.Status.State.load(), insDone);
  thread->WaitFor();
  thread->Free();
  EXPECT_EQ(job.WrittenFiles(), (std::vector<std::string>{P("out/1")}));
}

TEST(InstallLog, LinesStayAndEachFileIsListedOnce) {
  const std::string existing = "Made Dir: /x\r\nFile Copy: /a/one\r\nsomething else\n";
  // Carriage returns are dropped and unknown lines are kept in their place. /a/one is already
  // listed, so only /a/two is appended.
  const std::string once = MergeInstallLog(existing, {"/a/one", "/a/two"});
  EXPECT_EQ(once, "Made Dir: /x\nFile Copy: /a/one\nsomething else\nFile Copy: /a/two\n");
  // Merging the same files in another order changes nothing, so the log does not grow with each
  // installation.
  EXPECT_EQ(MergeInstallLog(once, {"/a/two", "/a/one"}), once);  // installing twice
  // An existing log one byte over the limit is discarded and a new one is begun.
  EXPECT_EQ(MergeInstallLog(std::string(kMaxInstallLogBytes + 1, 'x'), {"/a"}), "File Copy: /a\n");
}

TEST_F(InstallFiles, ShortcutsAndTheUninstallEntryAreTheUsersOwn) {
  const char* home = std::getenv("QV_HOME");
  // The value is copied because setenv may invalidate the pointer. The optional keeps an unset
  // variable apart from an empty one, which are restored differently.
  const std::optional<std::string> savedHome = home ? std::optional<std::string>(home) : std::nullopt;
  setenv("QV_HOME", P("home").c_str(), 1);
  {
    // The registry lives in the inner block, so it is gone before QV_HOME is put back.
    TPrivateRegistry registry(P("registry"));
    const std::vector<std::string> written = WriteInstallShortcuts(P("home/opt/Q/quorvane"), P("home/opt/Q"));
    // Both files lie below QV_HOME: one for the applications menu, one for the desktop.
    EXPECT_EQ(written, (std::vector<std::string>{P("home/.local/share/applications/quorvane.desktop"),
                                                 P("home/Desktop/quorvane.desktop")}));
    const std::string text = InstallReadFile(written[0]);
    EXPECT_NE(text.find("Exec=\"" + P("home/opt/Q/quorvane") + "\" %F\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Path=" + P("home/opt/Q") + "\n"), std::string::npos);
    // Inside the quoted command, quotes and dollar signs get a backslash, as the desktop entry
    // format requires. The line feed in the folder is removed, so "/d\ne" becomes /de; kept, it
    // would start a new line and could add a key of its own.
    EXPECT_EQ(InstallShortcutText("/a \"b\"$c", "/d\ne").find("Exec=\"/a \\\"b\\\"\\$c\" %F\nPath=/de\n") !=
                  std::string::npos,
              true);
    WriteInstallUninstallEntry("/opt/Q/quorvane");
    TRegistry reg;
    reg.ApplyRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kUninstallKey));
    // The program's path is quoted, so a path with spaces stays one argument in front of the
    // switch.
    EXPECT_EQ(reg.ReadString("UninstallString"), "\"/opt/Q/quorvane\" -ui");
    EXPECT_EQ(reg.ReadString("DisplayName"), "Quorvane Word Processor");
  }
  if (savedHome)
    setenv("QV_HOME", savedHome->c_str(), 1);
  else
    unsetenv("QV_HOME");
}

}  // namespace
}  // namespace qv::test
