/*
 * Checks that opening files follows the Windows sharing rules, both between handles of one process
 * and between processes. A table of access and share pairs drives two tests that hold a first
 * handle open while a second open is tried, once directly and once in a forked child that reports
 * through its exit status. Each handle must be closed before the next row, because an open one
 * restricts later opens of the same file.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

#include "TestSupport/TempDir.h"
#include "platform/files/FileShare.h"

namespace qv {
namespace {

constexpr uint32_t R = GENERIC_READ;
constexpr uint32_t W = GENERIC_WRITE;
constexpr uint32_t RW = GENERIC_READ | GENERIC_WRITE;
constexpr uint32_t SN = 0;
constexpr uint32_t SR = FILE_SHARE_READ;
constexpr uint32_t SW = FILE_SHARE_WRITE;
constexpr uint32_t SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;

struct ShareCase {
  uint32_t firstAccess, firstShare, secondAccess, secondShare;
  bool secondOpens;
};

// The Windows share matrix: the second open succeeds only when its access is shared by the
// first and the first's access is shared by the second.
const std::vector<ShareCase> kShareCases = {
    {R, SR, R, SR, true},     {R, SR, RW, SR, false},  {R, SR, R, SRW, true},
    {RW, SR, R, SRW, true},   {RW, SR, R, SR, false},  {RW, SR, RW, SR, false},
    {RW, SR, RW, SRW, false}, {RW, SN, R, SRW, false}, {R, SN, R, SRW, false},
    {W, SRW, R, SRW, true},   {W, SR, W, SRW, false},  {R, SW, W, SR, true},
    {R, SW, R, SRW, false},   {R, SRW, W, SR, true},   {RW, SRW, RW, SRW, true},
    {W, SW, W, SW, true},     {W, SW, R, SRW, false},
};

// Closes what it opened, so a probe leaves no claim on the file; false means the open was refused.
bool OpenAndClose(const std::string& path, uint32_t access, uint32_t share) {
  TFileHandle h = CreateFileShared(path, access, share, OPEN_EXISTING);
  if (h == kInvalidFileHandle) return false;
  CloseFileShared(h);
  return true;
}

class FileShare : public ::testing::Test {
 protected:
  void SetUp() override { test::WriteFile(file, "content"); }
  test::TTestDir dir;
  // Must stay below dir, because members are initialised in order of declaration and the path
  // comes from dir.
  std::string file = dir.Path("shared.txt");
};

TEST_F(FileShare, MatrixWithinOneProcess) {
  for (size_t i = 0; i < kShareCases.size(); ++i) {
    // Both directions count. With a first open of RW sharing reads and a second of R sharing
    // reads, the second's access is allowed, but it does not share the first's writing, so it is
    // refused.
    const ShareCase& c = kShareCases[i];
    TFileHandle first = CreateFileShared(file, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, kInvalidFileHandle) << i;
    TFileHandle second = CreateFileShared(file, c.secondAccess, c.secondShare, OPEN_EXISTING);
    EXPECT_EQ(second != kInvalidFileHandle, c.secondOpens) << "case " << i;
    if (second == kInvalidFileHandle) {
      EXPECT_EQ(LastFileError(), ERROR_SHARING_VIOLATION) << i;
    }
    // In refused rows this passes kInvalidFileHandle, which the function has to tolerate. The
    // exclusive open below then succeeds only if no claim is left.
    CloseFileShared(second);
    CloseFileShared(first);
    // Closing gives everything back.
    EXPECT_TRUE(OpenAndClose(file, RW, SN)) << i;
  }
}

TEST_F(FileShare, MatrixAcrossProcesses) {
  for (size_t i = 0; i < kShareCases.size(); ++i) {
    const ShareCase& c = kShareCases[i];
    TFileHandle first = CreateFileShared(file, c.firstAccess, c.firstShare, OPEN_EXISTING);
    ASSERT_NE(first, kInvalidFileHandle) << i;
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    // The child leaves through _exit, so it runs no destructors and cannot remove the parent's
    // temporary directory.
    if (pid == 0) _exit(OpenAndClose(file, c.secondAccess, c.secondShare) ? 0 : 1);
    int status = 0;
    // Waiting before the close keeps the first handle open for the child's whole attempt.
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << i;
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.secondOpens) << "case " << i;
    CloseFileShared(first);
  }
}

TEST_F(FileShare, RefusedCreateLeavesTheFileAlone) {
  TFileHandle holder = CreateFileShared(file, R, SR, OPEN_EXISTING);
  ASSERT_NE(holder, kInvalidFileHandle);
  // CREATE_ALWAYS empties an existing file, so the sharing check must come before the truncation;
  // the content read next proves it.
  EXPECT_EQ(CreateFileShared(file, RW, SN, CREATE_ALWAYS), kInvalidFileHandle);
  EXPECT_EQ(test::ReadFile(file), "content");
  CloseFileShared(holder);
  TFileHandle h = CreateFileShared(file, RW, SN, CREATE_ALWAYS);
  ASSERT_NE(h, kInvalidFileHandle);
  CloseFileShared(h);
  EXPECT_EQ(test::ReadFile(file), "");
}

TEST_F(FileShare, DispositionsAndErrors) {
  EXPECT_EQ(CreateFileShared(dir.Path("missing"), R, SRW, OPEN_EXISTING), kInvalidFileHandle);
  EXPECT_EQ(LastFileError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateFileShared(file, RW, SN, CREATE_NEW), kInvalidFileHandle);
  EXPECT_EQ(LastFileError(), ERROR_FILE_EXISTS);
  // A directory cannot be opened as a file, even though it exists.
  EXPECT_EQ(CreateFileShared(dir.Path(), R, SRW, OPEN_EXISTING), kInvalidFileHandle);
  TFileHandle h = CreateFileShared(dir.Path("new"), RW, SN, OPEN_ALWAYS);
  EXPECT_NE(h, kInvalidFileHandle);
  CloseFileShared(h);
}

// A reader that shares everything does not make a file in use, but a handle with write access
// sharing only reads does. A missing file also counts as in use, so true does not prove that
// another handle exists.
TEST_F(FileShare, FileInUse) {
  EXPECT_FALSE(IsFileInUse(file));
  TFileHandle reader = CreateFileShared(file, R, SRW, OPEN_EXISTING);  // a list being loaded
  EXPECT_FALSE(IsFileInUse(file));
  CloseFileShared(reader);
  TFileHandle document = CreateFileShared(file, RW, SR, OPEN_EXISTING);  // an open document
  EXPECT_TRUE(IsFileInUse(file));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  // Exit status 0 means the child, too, saw the file in use.
  if (pid == 0) _exit(IsFileInUse(file) ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  CloseFileShared(document);
  EXPECT_FALSE(IsFileInUse(file));
  EXPECT_TRUE(IsFileInUse(dir.Path("missing")));
}

}  // namespace
}  // namespace qv
