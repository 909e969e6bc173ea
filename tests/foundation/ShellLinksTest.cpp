/*
 * Checks that shortcut files written by CreateShortcut come back intact. The cases work in a
 * temporary folder, write good or damaged .lnk files there and look at them through
 * ShortcutTarget, the byte parser ReadShellLink or the external lnkinfo tool, whose output RunText
 * collects. The lnkinfo check is skipped where the tool is not installed.
 */
#include "foundation/ShellLinks.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "TestSupport/TempDir.h"

namespace qv {
namespace {

// When popen fails the result is empty, just as for a command that prints nothing; the exit status
// is dropped.
std::string RunText(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

TEST(ShellLinks, WrittenShortcutsReadBack) {
  test::TTestDir dir;
  const std::string link = dir.Path("fav.lnk");
  ASSERT_TRUE(CreateShortcut(link, "/srv/docs/Report 1.rtf", "--view", "My report", "/srv/docs"));
  EXPECT_TRUE(IsShortcutFile(link));
  EXPECT_EQ(ShortcutTarget(link), "/srv/docs/Report 1.rtf");

  const std::string bytes = test::ReadFile(link);
  TShellLink read;
  ASSERT_TRUE(ReadShellLink(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), read));
  EXPECT_EQ(read.LocalPath, "/srv/docs/Report 1.rtf");
  EXPECT_EQ(read.Arguments, "--view");
  EXPECT_EQ(read.Description, "My report");
  EXPECT_EQ(read.WorkingFolder, "/srv/docs");

  // Every cut of the file is refused or read without running past its end.
  for (size_t n = 0; n < bytes.size(); ++n) {
    TShellLink part;
    ReadShellLink(reinterpret_cast<const uint8_t*>(bytes.data()), n, part);
  }
}

TEST(ShellLinks, ArgumentsWithFolderMacroAreTheTarget) {
  test::TTestDir dir;
  const std::string link = dir.Path("doc.lnk");
  ASSERT_TRUE(CreateShortcut(link, "/usr/bin/quorvane", "/abs/x.rtf", "", ""));
  EXPECT_EQ(ShortcutTarget(link), "/usr/bin/quorvane");
  // This write replaces the first file. Arguments with the %% macro make the target come from
  // them, whereas the absolute path above left it at the program.
  ASSERT_TRUE(CreateShortcut(link, "/usr/bin/quorvane", "%%/x.rtf", "", ""));
  EXPECT_NE(ShortcutTarget(link), "/usr/bin/quorvane");
  EXPECT_NE(ShortcutTarget(link).find("x.rtf"), std::string::npos);
}

TEST(ShellLinks, UnreadableFilesGiveThePath) {
  test::TTestDir dir;
  const std::string bad = dir.Path("bad.lnk");
  // The explicit length of 11 (4 + 7) keeps the zero bytes; as a plain C string the text would end
  // after L.
  test::WriteFile(bad, std::string("L\0\0\0garbage", 11));
  EXPECT_EQ(ShortcutTarget(bad), bad);
  EXPECT_EQ(ShortcutTarget(dir.Path("missing.lnk")), dir.Path("missing.lnk"));
  EXPECT_TRUE(IsShortcutFile("A.LnK"));
  EXPECT_FALSE(IsShortcutFile("a.lnk.txt"));
}

TEST(ShellLinks, ForeignReaderSeesTheFields) {
  if (std::system("command -v lnkinfo >/dev/null 2>&1") != 0) GTEST_SKIP() << "lnkinfo missing";
  test::TTestDir dir;
  const std::string link = dir.Path("f.lnk");
  ASSERT_TRUE(CreateShortcut(link, "/srv/docs/r.rtf", "-p 2", "Quarterly", "/srv"));
  const std::string info = RunText("lnkinfo '" + link + "' 2>&1");
  for (const char* expected : {"/srv/docs/r.rtf", "-p 2", "Quarterly", "/srv"})
    EXPECT_NE(info.find(expected), std::string::npos) << expected << "\n" << info;
}

}  // namespace
}  // namespace qv
