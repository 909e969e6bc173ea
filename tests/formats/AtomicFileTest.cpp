#include "formats/AtomicFile.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestSupport/TempDir.h"

namespace qv::test {
namespace {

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
    TWriteLimit limit(4000);
    TAtomicFile file;
    ASSERT_TRUE(file.Begin(target));
    EXPECT_EQ(FolderEntries(dir.Path()).size(), 2u);
    EXPECT_FALSE(file.Write(big.data(), big.size()));
    EXPECT_EQ(file.Size(), 4000u);  // the bytes before the fault reached the disk
    // Never committed: the destructor removes the temporary file.
  }
  EXPECT_EQ(ReadFile(target), "old content");
  EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"doc.txt"});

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
  ASSERT_TRUE(file.Commit(&kept));
  EXPECT_FALSE(file.IsOpen());
  ASSERT_NE(kept, kInvalidFileHandle);
  struct stat onDisk {}, held {};
  ASSERT_EQ(::stat(target.c_str(), &onDisk), 0);
  EXPECT_EQ(onDisk.st_mode & 07777, 0640u);
  // The kept handle is the new file, holding the loader's share locks: a second writer is
  // refused, a reader is not.
  ASSERT_EQ(::fstat(kept, &held), 0);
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
  ASSERT_TRUE(SaveBytesAtomically(dir.Path("outer"), "new", 3));
  struct stat st {};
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
  const std::string old(100000, 'o');
  WriteFile(target, old);
  int opened[2], replaced[2];
  ASSERT_EQ(::pipe(opened), 0);
  ASSERT_EQ(::pipe(replaced), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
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
  EXPECT_FALSE(file.Begin(dir.Path("no/such/folder/doc.txt")));
  EXPECT_FALSE(file.Begin(""));
  ASSERT_TRUE(file.Begin(dir.Path("doc.bin")));
  ASSERT_TRUE(file.Write("abcdef", 6));
  ASSERT_TRUE(file.WriteAt(2, "XY", 2));
  ASSERT_TRUE(file.Write("gh", 2));  // appends behind the sequential end
  ASSERT_TRUE(file.Commit());
  EXPECT_EQ(ReadFile(dir.Path("doc.bin")), "abXYefgh");
}

}  // namespace
}  // namespace qv::test
