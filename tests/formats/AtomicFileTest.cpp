/*
 * Saves files through TAtomicFile and SaveBytesAtomically in a temporary folder per test and
 * checks what is left on disk. A save runs Begin, which creates a replacement beside the target,
 * then Write or WriteAt, then Commit, which puts the new content under the target's name; Abort or
 * the destructor drops the replacement instead. Folder listings show whether a replacement exists
 * at a given moment, and stat results show its mode, owner and link count. The write limit and the
 * umask outlast a single save, so small scope objects restore them. Where two processes must
 * overlap, pipes fix the order of their steps.
 */
#include "foundation/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/TempDir.h"
#include "platform/files/Replacements.h"

namespace qv::test {
namespace {

// Names come in the order readdir gives them, which is not fixed: callers compare a count or a
// single name, or sort first. A folder that can't be opened gives an empty list.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* e = ::readdir(dir)) {
      const std::string name = e->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
  }
  return names;
}

// Injects the write fault for a scope.
class TWriteLimit {
 public:
  // The setter returns the limit it replaces, so nested scopes restore correctly when they end in
  // reverse order.
  explicit TWriteLimit(int64_t bytes) : previous_(SetReplacementWriteLimit(bytes)) {}
  ~TWriteLimit() { SetReplacementWriteLimit(previous_); }

 private:
  int64_t previous_;
};

TEST(AtomicFile, FailureHalfWayLeavesTheOldFileAndNoTemporaryFile) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  WriteFile(target, "old content");
  const std::string big(10000, 'x');
  {
    // The limit is below the 10000 bytes to be written, so the write stops part of the way
    // through. It is declared before the file, so the file is destroyed while the limit still
    // holds.
    TWriteLimit limit(4000);
    TAtomicFile file;
    ASSERT_TRUE(file.Begin(target));
    // Two entries, the target and its replacement: Begin alone already creates the second file, in
    // the same folder.
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
    EXPECT_FALSE(file.Write(big.data(), big.size()));
    EXPECT_EQ(file.Size(), 4000u);  // the bytes before the fault reached the disk
    // Never committed: the destructor removes the temporary file.
  }
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"doc.txt"});

  // The same outcome by the other route: here the write succeeds and Abort discards the
  // replacement. The folder is checked while the object still lives, so the destructor can't be
  // what removed it.
  TAtomicFile file;
  ASSERT_TRUE(file.Begin(target));
  ASSERT_TRUE(file.Write("new", 3));
  file.Abort();
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"doc.txt"});
}

TEST(AtomicFile, CommitKeepsPermissionBitsAndTheHandle) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  TAtomicFile file;
  ASSERT_TRUE(file.Begin(target));
  ASSERT_TRUE(file.Write("new text", 8));
  TFileHandle kept = kInvalidFileHandle;
  // Commit hands the open handle over through the pointer. From here the test owns it and must
  // close it, while the object itself no longer counts as open.
  ASSERT_TRUE(file.Commit(&kept));
  EXPECT_FALSE(file.IsOpen());
  ASSERT_NE(kept, kInvalidFileHandle);
  struct stat onDisk {}, held {};
  ASSERT_EQ(::stat(target.c_str(), &onDisk), 0);
  EXPECT_EQ(onDisk.st_mode & 07777, 0640u);
  // The kept handle is the new file, holding the loader's share locks: a second writer is
  // refused, a reader is not.
  ASSERT_EQ(::fstat(kept, &held), 0);
  // Equal inode numbers show that the handle refers to the file now under the target's name, not
  // to the old one it replaced.
  EXPECT_EQ(held.st_ino, onDisk.st_ino);
  EXPECT_TRUE(IsFileInUse(target));
  const TFileHandle reader = CreateFileShared(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  EXPECT_NE(reader, kInvalidFileHandle);
  CloseFileShared(reader);
  CloseFileShared(kept);
  EXPECT_EQ(ReadFile(target), "new text");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"doc.txt"});
}

TEST(AtomicFile, SymbolicLinksSurviveAndTheirFileIsReplaced) {
  TTestDir dir;
  ASSERT_EQ(::mkdir(dir.Path("real").c_str(), 0700), 0);
  WriteFile(dir.Path("real/doc.txt"), "old");
  // A relative chain: outer -> inner -> real/doc.txt.
  ASSERT_EQ(::symlink("real/doc.txt", dir.Path("inner").c_str()), 0);
  ASSERT_EQ(::symlink("inner", dir.Path("outer").c_str()), 0);
  // The save must follow two links, outer to inner to real/doc.txt. Replacing the name it was
  // given would turn outer into a plain file.
  ASSERT_TRUE(SaveBytesAtomically(dir.Path("outer"), "new", 3));
  struct stat st {};
  // lstat looks at the link itself; stat would follow it and report a regular file even if the
  // link had survived.
  ASSERT_EQ(::lstat(dir.Path("outer").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::lstat(dir.Path("inner").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(ReadFile(dir.Path("real/doc.txt")), "new");
  // The temporary file was made beside the real file, and is gone.
  EXPECT_EQ(FolderEntries(dir.Path("real")), std::vector<std::string>{"doc.txt"});

  // A dangling link gets its file made where it points; a loop is refused.
  ASSERT_EQ(::symlink("real/fresh.txt", dir.Path("dangling").c_str()), 0);
  ASSERT_TRUE(SaveBytesAtomically(dir.Path("dangling"), "fresh", 5));
  EXPECT_EQ(ReadFile(dir.Path("real/fresh.txt")), "fresh");
  ASSERT_EQ(::symlink("loop2", dir.Path("loop1").c_str()), 0);
  ASSERT_EQ(::symlink("loop1", dir.Path("loop2").c_str()), 0);
  TAtomicFile file;
  EXPECT_FALSE(file.Begin(dir.Path("loop1")));
}

TEST(AtomicFile, AnotherProcessHoldingTheOldFileReadsTheOldContent) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  // Far larger than the child's 4096-byte buffer, so the child needs many reads, all made after
  // the replacement.
  const std::string old(100000, 'o');
  WriteFile(target, old);
  // The first pipe tells the parent that the child has the old file open, the second tells the
  // child that the file has been replaced. Without both, the reads could happen before the save
  // and prove nothing.
  int opened[2], replaced[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(replaced), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves only through _exit, so it never runs the parent's test cleanup, such as
  // removing the folder. The alarm ends it if the parent never answers. Its exit codes are 0 for
  // the old content, 1 for other content and 2 for a failed open or handshake.
  if (child == 0) {
    ::alarm(20);
    const TFileHandle h = CreateFileShared(target, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
    char go = 1;
    if (h < 0 || ::write(opened[1], &go, 1) != 1 || ::read(replaced[0], &go, 1) != 1) ::_exit(2);
    std::string content;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(h, buf, sizeof buf)) > 0) content.append(buf, static_cast<size_t>(n));
    ::_exit(content == old ? 0 : 1);
  }
  char signal = 0;
  ASSERT_EQ(::read(opened[0], &signal, 1), 1);
  // EXPECT rather than ASSERT, so that after a failed save the parent still goes on to release the
  // child and wait for it.
  EXPECT_TRUE(SaveBytesAtomically(target, "new", 3));
  ASSERT_EQ(::write(replaced[1], &signal, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(ReadFile(target), "new");
  for (int fd : {opened[0], opened[1], replaced[0], replaced[1]}) ::close(fd);
}

TEST(AtomicFile, PositionedWritesAndAMissingFolder) {
  TTestDir dir;
  TAtomicFile file;
  // The same object is used again after each refused Begin, so a failure must leave it ready for a
  // new start.
  EXPECT_FALSE(file.Begin(dir.Path("no/such/folder/doc.txt")));
  EXPECT_FALSE(file.Begin(""));
  ASSERT_TRUE(file.Begin(dir.Path("doc.bin")));
  ASSERT_TRUE(file.Write("abcdef", 6));
  // A positioned write leaves the sequential end alone: abcdef becomes abXYef, and the next Write
  // starts at offset 6, not at 4.
  ASSERT_TRUE(file.WriteAt(2, "XY", 2));
  ASSERT_TRUE(file.Write("gh", 2));  // appends behind the sequential end
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(dir.Path("doc.bin")), "abXYefgh");
}

// Doesn't follow links. On failure it records a test failure and returns a zeroed struct, so the
// caller's own checks still run.
struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Sets the umask for a scope.
class TUmask {
 public:
  // umask can only be read by setting it, and the call returns the old mask. It applies to the
  // whole process, hence the restore in the destructor.
  explicit TUmask(mode_t mask) : previous_(::umask(mask)) {}
  ~TUmask() { ::umask(previous_); }

 private:
  mode_t previous_;
};

// A process id that runs no more: a child that ended and was reaped.
pid_t DeadProcessId() {
  // The wait matters: an ended child that has not been reaped still occupies its process id and
  // would look alive to a signal probe.
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(AtomicFile, TheReplacementHasTheTargetsModeBeforeAnyByteIsWritten) {
  TTestDir dir;
  const struct {
    mode_t existing;  // 0: no target yet
    mode_t mask;
    // The first is read between Begin and the first Write, the second after Commit. A new file
    // stays at 0600 while it is filled and then gets 0666 less the umask: with 027 that is 0640.
    // The 0444 row shows that a read-only mode doesn't stop writing through the handle already
    // open.
    mode_t whileWritten, committed;
  } cases[] = {
      {0600, 022, 0600, 0600}, {0640, 022, 0640, 0640}, {0444, 022, 0444, 0444},
      {0666, 022, 0666, 0666},  // the umask does not narrow an existing file's mode
      {0, 022, 0600, 0644},     {0, 027, 0600, 0640},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.existing << " umask " << c.mask);
    TUmask mask(c.mask);
    // Each case uses the same name, so the previous case's result is deleted first; otherwise the
    // rows with no target would find one.
    const std::string target = dir.Path("doc.txt");
    ::unlink(target.c_str());
    if (c.existing) {
      WriteFile(target, "old");
      // chmod ignores the umask, so the target gets exactly the mode in the table, whatever
      // WriteFile created.
      ASSERT_EQ(::chmod(target.c_str(), c.existing), 0);
    }
    TAtomicFile file;
    ASSERT_TRUE(file.Begin(target));
    EXPECT_EQ(StatOf(file.TempName()).st_mode & 07777, c.whileWritten);
    EXPECT_EQ(StatOf(file.TempName()).st_size, 0);
    ASSERT_TRUE(file.Write("new", 3));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(StatOf(target).st_mode & 07777, c.committed);
    EXPECT_EQ(ReadFile(target), "new");
  }
}

TEST(AtomicFile, AReplacedFileKeepsItsGroupAndOwner) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  WriteFile(target, "old");
  uid_t owner = ::geteuid();
  gid_t group = ::getegid();
  // Root may give a file to any ids, even ones without an account. Other users can only change the
  // group, and only to one they belong to, so owner then stays their own.
  if (::geteuid() == 0) {
    owner = 4321;
    group = 8765;
  } else {
    // Another group of this user, where there is one.
    std::vector<gid_t> groups(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    if (!groups.empty()) groups.resize(static_cast<size_t>(::getgroups(static_cast<int>(groups.size()), groups.data())));
    for (gid_t g : groups)
      if (g != group) {
        group = g;
        break;
      }
    // With only the default group, a new file would get the right group anyway and the test would
    // show nothing.
    if (group == ::getegid()) GTEST_SKIP() << "no second group to give the file";
  }
  ASSERT_EQ(::chown(target.c_str(), owner, group), 0);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  TAtomicFile file;
  ASSERT_TRUE(file.Begin(target));
  // Taken before the first Write: the ownership must be right before the replacement holds
  // content, not merely after Commit.
  const struct stat temp = StatOf(file.TempName());
  EXPECT_EQ(temp.st_gid, group);
  EXPECT_EQ(temp.st_uid, owner);
  ASSERT_TRUE(file.Write("new", 3));
  ASSERT_TRUE(file.Commit());
  const struct stat done = StatOf(target);
  EXPECT_EQ(done.st_gid, group);
  EXPECT_EQ(done.st_uid, owner);
  EXPECT_EQ(done.st_mode & 07777, 0640u);
}

// The new content arrives as a new file under the saved name, so the link is broken: the other
// name keeps the old file and its content, and the saved one has a link count of 1.
TEST(AtomicFile, AHardLinkedTargetIsReplacedUnderItsOwnName) {
  TTestDir dir;
  WriteFile(dir.Path("doc.txt"), "old");
  ASSERT_EQ(::link(dir.Path("doc.txt").c_str(), dir.Path("other name").c_str()), 0);
  ASSERT_TRUE(SaveBytesAtomically(dir.Path("doc.txt"), "new", 3));
  EXPECT_EQ(ReadFile(dir.Path("doc.txt")), "new");
  EXPECT_EQ(StatOf(dir.Path("doc.txt")).st_nlink, 1u);
  EXPECT_EQ(ReadFile(dir.Path("other name")), "old");
}

// A save killed half-way leaves its replacement; the next save of that file removes it, and
// only the stale replacements of that file.
TEST(AtomicFile, TheNextSaveRemovesWhatAKilledSaveLeft) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  WriteFile(target, "old");
  ASSERT_EQ(::chmod(target.c_str(), 0600), 0);
  // SIGKILL runs no destructors, so the half-written replacement stays behind. The return values 1
  // and 2 mark a child that failed to write or survived the signal; either would show as a normal
  // exit.
  const TChildResult killed = RunInChild(
      [&] {
        TAtomicFile file;
        const std::string half(50000, 'h');
        if (!file.Begin(target) || !file.Write(half.data(), half.size())) return 1;
        ::raise(SIGKILL);
        return 2;
      },
      10);
  ASSERT_FALSE(killed.Exited);
  ASSERT_EQ(killed.Code, SIGKILL);
  std::vector<std::string> left = FolderEntries(dir.Path());
  ASSERT_EQ(left.size(), 2u);
  const std::string leftover = left[0] == "doc.txt" ? left[1] : left[0];
  std::string replaced;
  int64_t pid = 0;
  ASSERT_TRUE(ParseReplacementFileName(leftover, replaced, pid)) << leftover;
  EXPECT_EQ(replaced, "doc.txt");
  EXPECT_EQ(StatOf(dir.Path(leftover)).st_mode & 07777, 0600u);  // never readable by others
  EXPECT_EQ(ReadFile(target), "old");

  // A dead process id makes these names look stale, so each entry below is spared for its own
  // reason and not because its writer is alive.
  const std::string dead = std::to_string(DeadProcessId());
  const std::vector<std::string> kept = {
      ".other.txt.~qv" + dead + "-0-00c0ffee",     // another file's
      ".doc.txt.~qv1-0-00c0ffee",                   // a process that runs
      ".doc.txt.~qv" + dead + "-0-badname",         // not a replacement's name
      ".doc.txt.~qv" + dead + "-1-00c0ffee",        // a link, below
      "doc.txt.~qv" + dead + "-0-00c0ffee",         // no leading dot
  };
  // Index 3 is the entry meant to be a link; keep the two in step when changing the list.
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i == 3)
      ASSERT_EQ(::symlink("doc.txt", dir.Path(kept[i]).c_str()), 0);
    else
      WriteFile(dir.Path(kept[i]), "x");
  }
  std::string foreign;
  if (::geteuid() == 0) {  // another user's stale-looking file is not ours to remove
    // The number 2 keeps this name apart from the entries above, so only its owner sets it apart
    // from a removable leftover.
    foreign = ".doc.txt.~qv" + dead + "-2-00c0ffee";
    WriteFile(dir.Path(foreign), "x");
    ASSERT_EQ(::chown(dir.Path(foreign).c_str(), 4321, 4321), 0);
  }
  ASSERT_TRUE(SaveBytesAtomically(target, "new", 3));
  EXPECT_EQ(ReadFile(target), "new");
  // The killed save's leftover is not in this list, so one comparison proves both that it was
  // removed and that nothing else was.
  std::vector<std::string> expected = kept;
  expected.push_back("doc.txt");
  if (!foreign.empty()) expected.push_back(foreign);
  std::sort(expected.begin(), expected.end());
  std::vector<std::string> now = FolderEntries(dir.Path());
  std::sort(now.begin(), now.end());
  EXPECT_EQ(now, expected);
}

// A writer that still runs keeps its replacement while another save of the file goes on.
TEST(AtomicFile, AReplacementOfARunningWriterStays) {
  TTestDir dir;
  const std::string target = dir.Path("doc.txt");
  WriteFile(target, "old");
  // The child reports once its replacement is begun and written, then waits until the parent's
  // save is over before it commits.
  int begun[2], done[2];
  ASSERT_EQ(::pipe(begun), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::alarm(20);
    TAtomicFile file;
    char go = 1;
    if (!file.Begin(target) || !file.Write("child", 5) || ::write(begun[1], &go, 1) != 1 ||
        ::read(done[0], &go, 1) != 1)
      ::_exit(2);
    ::_exit(file.Commit() ? 0 : 3);
  }
  char signal = 0;
  ASSERT_EQ(::read(begun[0], &signal, 1), 1);
  ASSERT_TRUE(SaveBytesAtomically(target, "parent", 6));
  EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);  // the child's replacement is still there
  ASSERT_EQ(::write(done[1], &signal, 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  // The last Commit wins: the child's replacement was begun first but takes the name after the
  // parent's.
  EXPECT_EQ(ReadFile(target), "child");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"doc.txt"});
  for (int fd : {begun[0], begun[1], done[0], done[1]}) ::close(fd);
}

TEST(AtomicFile, ReplacementNames) {
  std::string replaced;
  int64_t pid = 0;
  // The replaced name itself contains the .~qv marker, so a parser that split at the first one
  // would return a.b instead of the whole name.
  const std::string made = ReplacementFileName("a.b.~qv.rtf", 3);
  ASSERT_TRUE(ParseReplacementFileName(made, replaced, pid)) << made;
  EXPECT_EQ(replaced, "a.b.~qv.rtf");
  EXPECT_EQ(pid, ::getpid());
  // In order: seven digits at the end, nine digits, no process id, no middle number, a digit that
  // isn't hexadecimal, an empty file name, no leading dot, and a letter in the process id.
  for (const char* bad : {".x.~qv12-3-0000000", ".x.~qv12-3-000000000", ".x.~qv-3-00000000",
                          ".x.~qv12--00000000", ".x.~qv12-3-0000000G", "..~qv12-3-00000000",
                          "x.~qv12-3-00000000", ".x.~qv12x-3-00000000"})
    EXPECT_FALSE(ParseReplacementFileName(bad, replaced, pid)) << bad;
}

}  // namespace
}  // namespace qv::test
