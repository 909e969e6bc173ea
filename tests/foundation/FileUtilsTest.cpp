/*
 * Exercises the file helpers on real temporary folders: copying, moving, deleting, listing and
 * measuring trees, moving files to the trash, and reading dates. Alongside them it checks the
 * functions that turn sizes, versions and long paths into text or numbers. The tree tests share a
 * fixture whose links lead to a folder outside the tree, so that following one by mistake shows up
 * as a lost or extra file. Tests that change the locale, the current folder or an environment
 * variable keep the old state and put it back, because these belong to the whole process.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/StringItems.h"
#include "TestSupport/TempDir.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

using test::Items;
using test::ReadFile;
using test::WriteFile;

// Uses lstat so that a link is seen itself: one whose target is gone still counts as existing,
// where stat would report it missing.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

TEST(FileUtils, FileSizeText) {
  TSysLocaleScope restore;
  struct Case {
    int64_t size;
    const char* text;
  };
  // Plain bytes end at 65534. The next value is 65535 / 1024 = 63.999, shown as 64 KB. 1572864 is
  // 1536 * 1024 and so stays in KB, while 16777215, one byte short of 16 MB, takes two decimals
  // and rounds to 16.00.
  for (const Case& c :
       {Case{0, "0 bytes"}, Case{999, "999 bytes"}, Case{65534, "65 534 bytes"},
        Case{65535, "64 KB"}, Case{1048576, "1 MB"}, Case{1572864, "1 536 KB"},
        Case{16777215, "16.00 MB"}, Case{1073741824, "1 024.00 MB"}, Case{5242880, "5 MB"}})
    EXPECT_EQ(FileSizeText(c.size), c.text) << c.size;
  // The decimal sign follows the locale, but the groups are parted by a space whatever the locale
  // says. The last check makes sure the function leaves the locale's own thousands separator
  // unchanged.
  SysLocale().DecimalSeparator = ',';
  EXPECT_EQ(FileSizeText(16777215), "16,00 MB");
  EXPECT_EQ(SysLocale().ThousandsSeparator, ',');  // left as it was
}

TEST(FileUtils, SameTextNoCaseUsesTheComparisonLocale) {
  struct Case {
    std::string a, b;
    bool same;
  };
  const std::vector<Case> cases = {
      {"Report.RTF", "report.rtf", true},
      {"\xC4rger", "\xE4RGER", true},  // the case of letters beyond a-z too
      {"\xC4rger", "Arger", false},    // accents count
      {"ab", "a", false},
      {"", "", true},
  };
  for (const Case& c : cases) EXPECT_EQ(SameTextNoCase(c.a, c.b), c.same) << c.a << " / " << c.b;
}

TEST(FileUtils, VersionTextToNumber) {
  struct Case {
    const char* text;
    int32_t number;
  };
  for (const Case& c : {Case{"3.2.9.0", 30209000}, Case{"3.2", 30200000},
                        Case{"2.99.9.999", 29909999}, Case{"2.99.99.999", 29999999},
                        Case{"x.1", 100000}, Case{"", 0}, Case{"1.2.3.4.5", 10203009}})
    EXPECT_EQ(VersionTextToNumber(c.text), c.number) << c.text;
  // The numbers order versions as their parts do: 3.10 is 31000000, above 30209000, though as text
  // it would sort lower.
  EXPECT_LT(VersionTextToNumber("3.2.9.0"), VersionTextToNumber("3.10"));
}

TEST(FileUtils, ShortDisplayPath) {
  // Ten units for each byte make the limits easy to check: a width of 290 has room for 29
  // characters.
  const TTextWidthFunc tenEach = [](const std::string& s) {
    return static_cast<int32_t>(s.size()) * 10;
  };
  const std::string longPath = "C:\\Users\\alpha\\Documents\\Reports\\2024\\summary.rtf";
  struct Case {
    std::string path;
    int32_t width;
    bool full;
    std::string expected;
  };
  // The long path needs 490 units. At 290 the start and the end that remain take exactly 29
  // characters. In the /home case "letters/" would bring the text to 27 characters, 270 units
  // against 250, so it goes too. A name too wide by itself is cut in the middle and keeps its
  // extension.
  const std::vector<Case> cases = {
      {longPath, 1000, true, longPath},
      {longPath, 290, true, "C:\\Users\\...\\2024\\summary.rtf"},
      {longPath, 1000, false, "summary.rtf"},
      {"/home/user/", 1000, false, "/home/user/"},  // a folder shows whole
      {"/home/user/projects/2024/letters/draft.rtf", 250, true, "/home/.../draft.rtf"},
      {"/docs/abcdefghijklmnopqrstuvwxyz.rtf", 200, false, "abcdefgh...vwxyz.rtf"},
  };
  for (const Case& c : cases) {
    const std::string r = ShortDisplayPath(c.path, tenEach, c.width, c.full);
    EXPECT_EQ(r, c.expected) << c.path << " in " << c.width;
    EXPECT_LE(tenEach(r), c.width) << r;
  }
}

class FileTree : public ::testing::Test {
 protected:
  // src/f1, src/sub/f2, src/sub/deep/f3, src/empty/, src/link -> outside/, src/flink ->
  // outside/keep
  void SetUp() override {
    mkdir(src.c_str(), 0755);
    mkdir((src + "/sub").c_str(), 0755);
    mkdir((src + "/sub/deep").c_str(), 0755);
    mkdir((src + "/empty").c_str(), 0755);
    mkdir(outside.c_str(), 0755);
    WriteFile(src + "/f1", "one");
    WriteFile(src + "/sub/f2", "two");
    WriteFile(src + "/sub/deep/f3", "three");
    WriteFile(outside + "/keep", "keep me");
    ASSERT_EQ(symlink(outside.c_str(), (src + "/link").c_str()), 0);
    ASSERT_EQ(symlink((outside + "/keep").c_str(), (src + "/flink").c_str()), 0);
  }
  // Must stay ahead of src and outside: members are initialised in the order of declaration, and
  // both call dir.Path.
  test::TTestDir dir;
  std::string src = dir.Path("src");
  std::string outside = dir.Path("outside");
};

TEST_F(FileTree, DeleteNeverFollowsLinks) {
  // The slash at the end must not hinder the removal of the folder itself.
  DeleteFolderTree(src + "/");
  EXPECT_FALSE(Exists(src));
  EXPECT_EQ(ReadFile(outside + "/keep"), "keep me");

  ASSERT_EQ(symlink(outside.c_str(), dir.Path("alias").c_str()), 0);
  DeleteFolderTree(dir.Path("alias"));  // the link goes, not what it points at
  EXPECT_FALSE(Exists(dir.Path("alias")));
  EXPECT_EQ(ReadFile(outside + "/keep"), "keep me");
}

TEST_F(FileTree, CopyAndMove) {
  const std::string copy = dir.Path("copy");
  // The two flags are overwrite and move, in that order.
  CopyFolderTree(src, copy, false, false);
  EXPECT_EQ(ReadFile(copy + "/sub/deep/f3"), "three");
  EXPECT_TRUE(FolderExists(copy + "/empty"));
  char target[256] = {};
  // readlink writes no terminating zero. The buffer is zero-filled and one byte is held back, so
  // the text is ended in any case.
  ASSERT_GT(readlink((copy + "/link").c_str(), target, sizeof target - 1), 0);
  EXPECT_EQ(std::string(target), outside);  // a link is copied as a link
  EXPECT_TRUE(SameFileContents(src + "/sub/f2", copy + "/sub/f2"));

  // Without overwrite an existing target file stays; with move the source goes anyway.
  WriteFile(copy + "/f1", "changed");
  CopyFolderTree(src, copy, false, true);
  EXPECT_EQ(ReadFile(copy + "/f1"), "changed");
  EXPECT_FALSE(Exists(src + "/f1"));
  EXPECT_FALSE(Exists(src + "/sub"));
  EXPECT_EQ(ReadFile(outside + "/keep"), "keep me");

  WriteFile(dir.Path("copy2"), "");
  // After this no target exists, so the first copy has to create it. The second one then meets
  // existing files and must replace f1.
  unlink(dir.Path("copy2").c_str());
  CopyFolderTree(copy, dir.Path("copy2"), true, false);
  WriteFile(copy + "/f1", "newer");
  CopyFolderTree(copy, dir.Path("copy2"), true, false);
  EXPECT_EQ(ReadFile(dir.Path("copy2/f1")), "newer");
}

TEST_F(FileTree, CopyIntoItselfStops) {
  // The target appears inside the folder being read. The copy has to leave it out, or it would go
  // on copying its own output.
  CopyFolderTree(src, src + "/inner", false, false);
  EXPECT_EQ(ReadFile(src + "/inner/sub/f2"), "two");
  EXPECT_FALSE(Exists(src + "/inner/inner"));
}

TEST_F(FileTree, ListFindAndEmptyFolders) {
  TStringList list;
  ListFolderTree(src, list);
  auto pos = [&](const std::string& p) { return list.IndexOf(p); };
  // Three folders, three files and the two links. The root is not listed, nor is the file behind
  // the link. A folder comes before its contents, as the next checks show.
  EXPECT_EQ(list.GetCount(), 8);
  EXPECT_LT(pos(src + "/sub"), pos(src + "/sub/deep"));
  EXPECT_LT(pos(src + "/sub/deep"), pos(src + "/sub/deep/f3"));

  WriteFile(src + "/a.rtf", "");
  WriteFile(src + "/sub/b.rtf", "");
  WriteFile(src + "/sub/deep/c.RTF", "");
  TStringList found;
  found.Add("kept");  // the list is added to
  FindFilesInto(src, "*.rtf", found, false);
  // Subfolders are searched before a folder's own files, so the deepest match comes first. The
  // extension is matched without case.
  EXPECT_EQ(Items(found), (std::vector<std::string>{"kept", src + "/sub/deep/c.RTF",
                                                    src + "/sub/b.rtf", src + "/a.rtf"}));
  found.Clear();
  // With the last argument true, folders that hold nothing are reported as well, marked by a slash
  // at the end.
  FindFilesInto(src, "*.rtf", found, true);
  EXPECT_EQ(found.Get(0), src + "/empty/");

  EXPECT_FALSE(FolderIsEmpty(src + "/sub"));
  mkdir(dir.Path("holder").c_str(), 0755);
  mkdir(dir.Path("holder/inner").c_str(), 0755);
  EXPECT_FALSE(FolderIsEmpty(dir.Path("holder")));  // holds an empty subfolder
  EXPECT_TRUE(FolderIsEmpty(dir.Path("holder/inner")));
  RemoveEmptySubfolders(src);
  EXPECT_FALSE(Exists(src + "/empty"));
  EXPECT_TRUE(Exists(src + "/sub"));
  EXPECT_FALSE(FolderExists(src + "/f1"));
  EXPECT_TRUE(FolderExists(src + "/sub"));
}

TEST_F(FileTree, SizesOnDisk) {
  const uint32_t cluster = ClusterSizeOf(src);
  EXPECT_GT(cluster, 0u);
  EXPECT_EQ(FileSizeOf(src + "/f1"), 3);
  EXPECT_EQ(FileSizeOf(src + "/missing"), -1);
  // A folder has no file size and gives the same -1 as a missing file.
  EXPECT_EQ(FileSizeOf(src), -1);
  EXPECT_EQ(FileSizeOnDisk(src + "/f1"), cluster);
  // f1, f2, f3; links are not counted.
  EXPECT_EQ(FolderSizeOnDisk(src), 3 * static_cast<int64_t>(cluster));
  EXPECT_EQ(FileSizeTextOf(src + "/f1"), "3 bytes");
}

TEST(FileUtils, FolderHelpers) {
  test::TKeepCurrentFolder keep;
  test::TTestDir dir;
  // Creates the missing parents too; none of a, b and c exists yet.
  ForceFolders(dir.Path("a/b/c/"));
  EXPECT_TRUE(FolderExists(dir.Path("a/b/c")));
  std::string p = "/x";
  AddTrailingBackslash(p);
  EXPECT_EQ(p, "/x/");
  p = "C:\\x";
  AddTrailingBackslash(p);
  EXPECT_EQ(p, "C:\\x\\");
  p = "";
  // An empty path has to stay empty, since a lone separator would turn it into the root.
  AddTrailingBackslash(p);
  EXPECT_EQ(p, "");
  TStringList parts;
  parts.Add("old");
  // Unlike the file search, this replaces what the list held. It also drops the empty part after
  // the final separator.
  PathPartsList("Spell\\English\\", parts);
  EXPECT_EQ(Items(parts), (std::vector<std::string>{"Spell", "English"}));

  PushCurrentFolder();
  const std::string before = CurrentFolder();
  ASSERT_EQ(chdir(dir.Path("a/b").c_str()), 0);
  // The system reports the current folder with links resolved, so the expected path is resolved
  // the same way in case the temporary folder lies behind a link.
  EXPECT_EQ(CurrentFolder(), LongPathName(dir.Path("a/b")) + "/");
  PopCurrentFolder();
  EXPECT_EQ(CurrentFolder(), before);
  PopCurrentFolder();  // empty stack: nothing
  EXPECT_EQ(CurrentFolder(), before);

  ASSERT_EQ(symlink(dir.Path("a/b").c_str(), dir.Path("l").c_str()), 0);
  EXPECT_EQ(LongPathName(dir.Path("l/c")), LongPathName(dir.Path("a/b/c")));
  EXPECT_EQ(LongPathName(dir.Path("missing")), dir.Path("missing"));
  EXPECT_EQ(RemoveFileExt("/a.b/c.rtf"), "/a.b/c");
}

TEST(FileUtils, FilesTextsAndGuids) {
  test::TTestDir dir;
  // The length is given because the text holds a zero byte, where a plain literal would end after
  // one character.
  EXPECT_TRUE(WriteTextFile(dir.Path("t.txt"), std::string("a\0b", 3)));
  EXPECT_EQ(ReadFile(dir.Path("t.txt")), std::string("a\0b", 3));
  WriteFile(dir.Path("u.txt"), std::string("a\0c", 3));
  // The files differ after the zero byte, so a comparison that stopped there would call them
  // equal.
  EXPECT_FALSE(SameFileContents(dir.Path("t.txt"), dir.Path("u.txt")));
  EXPECT_FALSE(SameFileContents(dir.Path("t.txt"), dir.Path("missing")));

  TFileHandle h = CreateFileShared(dir.Path("t.txt"), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  char c;
  ASSERT_EQ(read(h, &c, 1), 1);
  EXPECT_TRUE(RewindFile(h));
  // Without the rewind this read would deliver the second byte, a zero, and not 'a'.
  ASSERT_EQ(read(h, &c, 1), 1);
  EXPECT_EQ(c, 'a');
  CloseFileShared(h);
  EXPECT_FALSE(RewindFile(-1));

  const std::string g1 = NewGuidText(), g2 = NewGuidText();
  ASSERT_EQ(g1.size(), 36u);
  // A GUID is written in groups of 8, 4, 4, 4 and 12 digits, and the first digit of the third
  // group is the version, 4 for random ones.
  for (size_t i : {8u, 13u, 18u, 23u}) EXPECT_EQ(g1[i], '-');
  EXPECT_EQ(g1[14], '4');
  EXPECT_NE(g1, g2);
}

TEST(FileUtils, FileDates) {
  test::TTestDir dir;
  const std::string f = dir.Path("dated");
  WriteFile(f, "x");
  struct tm t {};
  t.tm_year = 2020 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 2;
  t.tm_hour = 3;
  t.tm_min = 4;
  t.tm_sec = 5;
  // Lets mktime find out whether summer time applies, so the file gets 03:04:05 local time in any
  // zone.
  t.tm_isdst = -1;
  const time_t when = mktime(&t);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, f.c_str(), times, 0), 0);
  // 2 January 2020 is day 43832; seconds go in steps of two.
  EXPECT_NEAR(FileWriteDateTime(f), 43832 + (3 * 3600 + 4 * 60 + 4) / 86400.0, 1e-9);

  const double now = FileDateTime(dir.Path("missing"), 1);
  const time_t n = time(nullptr);
  struct tm lt {};
  localtime_r(&n, &lt);
  // A missing file yields the current time. Only the fraction of the day is compared, with five
  // seconds allowed between the two clock readings.
  EXPECT_NEAR(now - std::floor(now), (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) / 86400.0,
              5 / 86400.0);
  EXPECT_GT(FileCreationDateTime(f), 40000.0);

  EXPECT_EQ(DateTimeToSeconds(0.0), 693594LL * 86400);
  // Half a day adds 43200 seconds to the whole days.
  EXPECT_EQ(DateTimeToSeconds(1.5), 693595LL * 86400 + 43200);
}

TEST(FileUtils, RecycleBinIsTheUserTrash) {
  test::TTestDir dir;
  const char* old = std::getenv("QV_HOME");
  // Copied at once, because the pointer from getenv may no longer hold the old value after setenv.
  const std::string saved = old ? old : "";
  setenv("QV_HOME", dir.Path("home").c_str(), 1);
  mkdir(dir.Path("work").c_str(), 0755);
  WriteFile(dir.Path("work/a b.txt"), "first");
  EXPECT_TRUE(DeleteToRecycleBin(dir.Path("work/a b.txt")));
  WriteFile(dir.Path("work/a b.txt"), "second");
  // The name is taken in the trash by now, so this file must get a suffix and leave the first one
  // as it was.
  EXPECT_TRUE(DeleteToRecycleBin(dir.Path("work/a b.txt")));
  mkdir(dir.Path("work/folder").c_str(), 0755);
  EXPECT_TRUE(DeleteToRecycleBin(dir.Path("work/folder")));
  EXPECT_FALSE(DeleteToRecycleBin(dir.Path("work/missing")));

  const std::string trash = dir.Path("home/.local/share/Trash/");
  EXPECT_FALSE(Exists(dir.Path("work/a b.txt")));
  EXPECT_EQ(ReadFile(trash + "files/a b.txt"), "first");
  EXPECT_EQ(ReadFile(trash + "files/a b.txt.2"), "second");
  EXPECT_TRUE(FolderExists(trash + "files/folder"));
  const std::string info = ReadFile(trash + "info/a b.txt.trashinfo");
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u);
  // The record keeps the original path percent-encoded, with the space as %20, while the file in
  // the trash keeps its plain name.
  EXPECT_NE(info.find("/work/a%20b.txt\n"), std::string::npos);
  EXPECT_NE(info.find("\nDeletionDate="), std::string::npos);
  // Tests the pointer and not the text, so a variable that was set but empty is set again and one
  // that was absent is removed.
  if (old)
    setenv("QV_HOME", saved.c_str(), 1);
  else
    unsetenv("QV_HOME");
}

}  // namespace
}  // namespace qv
