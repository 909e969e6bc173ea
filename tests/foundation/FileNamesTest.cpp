/*
 * Checks the functions that take file names apart, join and compare them, and search folders by
 * pattern. Most tests run a table of paths through the functions and compare strings, so those
 * cases touch no disk. The path style decides much of the outcome: a name with a leading slash
 * follows POSIX rules, while a drive or a backslash brings in Windows rules. The search tests
 * build a small folder and walk it with a record that carries the state from one call to the next.
 * Some tests change state shared by the process, namely the locale settings and the current
 * folder.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <set>

#include "TestSupport/CurrentFolder.h"
#include "TestSupport/TempDir.h"
#include "foundation/FileUtils.h"
#include "foundation/FileNames.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

TEST(FileNames, PathParts) {
  struct Case {
    const char* what;
    std::function<std::string(const std::string&)> f;
    std::string path, expected;
  };
  const auto folder = ExtractFileFolder;
  const auto drive = ExtractDrivePart;
  const auto pathPart = ExtractFilePathPart;
  const auto name = ExtractFileNamePart;
  const auto ext = ExtractFileExtPart;
  const auto noDrive = ExtractFolderWithoutDrive;
  // The leading slash settles the style before any colon or backslash is looked at, so "/mnt/c:/x"
  // has no drive and "/x/a:b" keeps its colon in the name. Roots keep their separator ("C:\\",
  // "/"), since without it the folder would mean something else.
  const std::vector<Case> cases = {
      {"folder", folder, "C:\\a\\b.txt", "C:\\a"},
      {"folder", folder, "C:\\b.txt", "C:\\"},
      {"folder", folder, "\\\\srv\\share\\b.txt", "\\\\srv\\share"},
      {"folder", folder, "/home/u/b.txt", "/home/u"},
      {"folder", folder, "/b.txt", "/"},
      {"folder", folder, "b.txt", ""},
      {"folder", folder, "C:b.txt", "C:"},
      {"drive", drive, "\\\\srv\\share\\dir\\x", "\\\\srv\\share"},
      {"drive", drive, "\\\\srv", "\\\\srv"},
      {"drive", drive, "\\\\srv\\share", "\\\\srv\\share"},
      {"drive", drive, "a\\b", ""},
      {"drive", drive, "d:\\x", "d:"},
      {"drive", drive, "/mnt/c:/x", ""},
      {"path", pathPart, "C:\\a\\b.txt", "C:\\a\\"},
      {"path", pathPart, "C:x", "C:"},
      {"path", pathPart, "dir/a:b", "dir/"},
      {"path", pathPart, "noseparator", ""},
      {"name", name, "C:\\a\\b.txt", "b.txt"},
      {"name", name, "/x/y/", ""},
      {"name", name, "/x/a:b", "a:b"},
      {"ext", ext, "C:\\a.b\\c", ""},
      {"ext", ext, "/a/b.tar.gz", ".gz"},
      {"ext", ext, "x.", "."},
      {"nodrive", noDrive, "C:\\a\\b\\x.rtf", "\\a\\b\\"},
      {"nodrive", noDrive, "\\\\srv\\share\\d\\x", "\\d\\"},
      {"nodrive", noDrive, "/home/x", "/home/"},
      // In an absolute Linux path a backslash is part of a name.
      {"name", name, "/home/u/report\\2024.rtf", "report\\2024.rtf"},
      {"folder", folder, "/home/u/report\\2024.rtf", "/home/u"},
      {"path", pathPart, "/a\\b/c\\d", "/a\\b/"},
      {"ext", ext, "/home/u/v1.2\\notes", ".2\\notes"},
      {"ext", ext, "/home/u/a.b\\c.rtf", ".rtf"},
      // Windows-form paths: a drive, a leading backslash, or a backslash in a relative path.
      {"name", name, "C:/x\\y.rtf", "y.rtf"},
      {"name", name, "\\x\\y.rtf", "y.rtf"},
      {"name", name, "docs\\report.rtf", "report.rtf"},
      {"name", name, "..\\images/pic.png", "pic.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.f(c.path), c.expected) << c.what << " of " << c.path;
}

TEST(FileNames, ReplaceExtensions) {
  EXPECT_EQ(ReplaceFileExt("C:\\a.b\\c", ".txt"), "C:\\a.b\\c.txt");  // the dot is a folder's
  EXPECT_EQ(ReplaceFileExt("/a/c.rtf", ".txt"), "/a/c.txt");
  EXPECT_EQ(ReplaceFileExt("/a/c.rtf", ""), "/a/c");
  // An empty path is no error: the new extension comes back alone.
  EXPECT_EQ(ReplaceFileExt("", ".x"), ".x");
}

TEST(FileNames, TrailBytesAreNeverSeparators) {
  TSysLocaleScope restore;
  // 0x95 lies in the first range, so the byte after it belongs to the same character. Without
  // these ranges the 0x5C would count as a separator in the checks below.
  SysLocale().SetLeadByteRanges({{0x81, 0x9F}, {0xE0, 0xFC}});
  // 0x95 0x5C is one character whose trail byte has the code of the backslash.
  const std::string dbcs = "\x95\x5C";
  EXPECT_EQ(ExtractFileNamePart("C:\\dir\\" + dbcs + ".txt"), dbcs + ".txt");
  EXPECT_EQ(ExtractFileFolder("C:\\" + dbcs + "\\a.txt"), "C:\\" + dbcs);
  EXPECT_EQ(SplitPathAtBackslashes("a\\" + dbcs + "\\"), (std::vector<std::string>{"a", dbcs, ""}));
  // Positions count from 0: x is at 0, the real backslash at 1, and the two-byte character fills 2
  // and 3. A plain byte search would answer 3.
  EXPECT_EQ(LastDelimiterPos("\\", "x\\" + dbcs), 1);
  const std::string s = "ab" + dbcs;
  // The string has four bytes but three characters, and the last one starts at offset 2, not 3.
  EXPECT_EQ(LastCharPointer(s), s.data() + 2);
  EXPECT_EQ(LastCharPointer(""), nullptr);
}

TEST(FileNames, SplitAndFullPath) {
  // The leading slash yields an empty first part, which tells an absolute path from a relative one
  // after splitting.
  EXPECT_EQ(SplitPathAtBackslashes("/home/u/a\\b"), (std::vector<std::string>{"", "home", "u", "a\\b"}));
  EXPECT_FALSE(IsWindowsStylePath("/home/u/report\\2024.rtf"));
  EXPECT_TRUE(IsWindowsStylePath("report\\2024.rtf"));
  // In a relative path with a backslash both separators split, and the one at the end leaves an
  // empty last part. That is why the number of folder names is the size less one.
  const auto parts = SplitPathAtBackslashes("a\\b/");
  EXPECT_EQ(parts, (std::vector<std::string>{"a", "b", ""}));
  EXPECT_EQ(parts.size() - 1, 2u);  // two folder names
  EXPECT_EQ(FullPathOf("/a/b/../c/./d"), "/a/c/d");
  EXPECT_EQ(FullPathOf("/a/b/"), "/a/b/");
  // Going up from the root stays at the root.
  EXPECT_EQ(FullPathOf("/.."), "/");
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(FullPathOf("x/../y"), std::string(cwd) + "/y");
  EXPECT_EQ(FullPathOf(""), "");
  // A name of 5001 bytes gives an empty result rather than a shortened path that would name
  // another file.
  EXPECT_EQ(FullPathOf("/" + std::string(5000, 'a')), "");
  // A Windows path is returned as it stands, without the current folder put before it.
  EXPECT_EQ(FullPathOf("C:\\a\\b"), "C:\\a\\b");
}

// Relative names against a given folder, and against the start folder once the current folder
// has been removed (a file dialog made a folder current that then went away).
TEST(FileNames, RelativeNamesOutliveARemovedCurrentFolder) {
  // A relative name needs an absolute base: with "" or "rel" the result is empty. An absolute
  // name, in either style, ignores the base, and an empty name stays empty.
  struct Case {
    std::string base, name, expected;
  } cases[] = {
      {"/base", "x/../y.rtf", "/base/y.rtf"}, {"/base/", "y.rtf", "/base/y.rtf"},
      {"/base", "/abs/y.rtf", "/abs/y.rtf"},  {"", "/abs/y.rtf", "/abs/y.rtf"},
      {"", "y.rtf", ""},                      {"rel", "y.rtf", ""},
      {"/base", "C:\\y.rtf", "C:\\y.rtf"}, {"/base", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FullPathFrom(c.base, c.name), c.expected) << c.base << " + " << c.name;

  test::TKeepCurrentFolder keep;
  const std::string start = StartFolder();
  ASSERT_FALSE(start.empty());
  // A start folder of "/" already ends in the separator, so it is dropped here to keep the
  // expected texts from beginning with two slashes.
  const std::string prefix = start == "/" ? "" : start;
  test::TTestDir dir;
  ASSERT_EQ(mkdir(dir.Path("gone").c_str(), 0700), 0);
  ASSERT_EQ(chdir(dir.Path("gone").c_str()), 0);
  ASSERT_EQ(rmdir(dir.Path("gone").c_str()), 0);
  char cwd[4096];
  // Confirms that the system can no longer name the current folder. Otherwise the checks below
  // would pass without using the start folder.
  ASSERT_EQ(getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(FullPathOf("x/../y.rtf"), prefix + "/y.rtf");
  EXPECT_EQ(FullPathOf("/abs/y.rtf"), "/abs/y.rtf");
  EXPECT_EQ(CurrentFolder(), prefix + "/");
  RecordStartFolder();  // only the first record counts
  EXPECT_EQ(StartFolder(), start);
}

TEST(FileNames, RelativePaths) {
  struct Case {
    std::string base, file, expected;
  };
  // The part of the base after its last separator is dropped first. For "C:\\a\\b\\x.rtf" the base
  // folder is a\b, it shares a with the target a\c, and so one step up is needed. With no common
  // drive the file's whole path is returned.
  const std::vector<Case> cases = {
      {"C:\\a\\b\\x.rtf", "C:\\a\\c\\y.png", "..\\c\\y.png"},
      {"C:\\a\\b\\x.rtf", "D:\\a\\c\\y.png", "D:\\a\\c\\y.png"},
      {"C:\\A\\B\\x.rtf", "c:\\a\\b\\pics\\y.png", "pics\\y.png"},  // case ignored here
      {"C:\\a\\", "C:\\a\\y.png", "y.png"},
      {"C:\\a\\b\\c\\x.rtf", "C:\\y.png", "..\\..\\..\\y.png"},
      {"/home/u/doc.rtf", "/home/u/pics/a.png", "pics/a.png"},
      {"/home/u/docs/doc.rtf", "/home/u/pics/a.png", "../pics/a.png"},
      {"/Home/u/doc.rtf", "/home/u/a.png", "../../home/u/a.png"},  // exact on POSIX paths
      {"\\\\srv\\share\\d\\x.rtf", "\\\\SRV\\share\\e\\y.png", "..\\e\\y.png"},
      // Folder names compare without case in the comparison locale, beyond a-z too.
      {"C:\\\xC4rger\\x.rtf", "C:\\\xE4rger\\y.png", "y.png"},
      {"C:\\\xC4rger\\x.rtf", "C:\\arger\\y.png", "..\\arger\\y.png"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(RelativePathOf(c.base, c.file), c.expected) << c.base << " -> " << c.file;
}

class FileSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    // Five bytes in each file give the size checked later. The names differ in one respect at a
    // time: a longer extension, upper case, a leading dot, a second dot.
    for (const char* n : {"x.rtf", "x.rtfx", "Y.RTF", ".hidden.rtf", "notes.txt", "a.b.rtf"})
      test::WriteFile(dir.Path(n), "12345");
    // A folder whose name fits *.rtf shows that attributes are tested as well as the pattern.
    mkdir(dir.Path("sub.rtf").c_str(), 0755);
  }
  // Gathers names in a set because a folder is listed in no fixed order. The search is ended even
  // when the start finds nothing, and the allowed attributes add kinds of entry to the plain
  // files.
  std::set<std::string> Find(const std::string& pattern, uint32_t allowed) {
    std::set<std::string> names;
    TFileSearchRec rec;
    for (int rc = StartFileSearch(dir.Path(pattern), allowed, rec); rc == 0;
         rc = ContinueFileSearch(rec)) {
      names.insert(rec.Name);
      EXPECT_NE(rec.Name, ".");
      EXPECT_NE(rec.Name, "..");
    }
    EndFileSearch(rec);
    return names;
  }
  test::TTestDir dir;
};

TEST_F(FileSearch, ExactExtensionsAndAttributes) {
  using S = std::set<std::string>;
  EXPECT_EQ(Find("*.rtf", 0), (S{"x.rtf", "Y.RTF", "a.b.rtf"}));
  EXPECT_EQ(Find("*.rtf", faHidden), (S{"x.rtf", "Y.RTF", "a.b.rtf", ".hidden.rtf"}));
  EXPECT_EQ(Find("*.rtf", faDirectory), (S{"x.rtf", "Y.RTF", "a.b.rtf", "sub.rtf"}));
  EXPECT_EQ(Find("*", 0), (S{"x.rtf", "x.rtfx", "Y.RTF", "notes.txt", "a.b.rtf"}));
  EXPECT_EQ(Find("*.*", 0), Find("*", 0));
  EXPECT_EQ(Find("*.rtf*", 0), (S{"x.rtf", "x.rtfx", "Y.RTF", "a.b.rtf"}));
  EXPECT_EQ(Find("x.*", 0), (S{"x.rtf", "x.rtfx"}));
  EXPECT_EQ(Find("y.rtf", 0), S{});         // names compare exactly
  EXPECT_EQ(Find("Y.rtf", 0), S{"Y.RTF"});  // extensions without case
  // The question mark stands for one character, so a.b.rtf has too long a stem and x.rtfx too long
  // an extension.
  EXPECT_EQ(Find("?.rt?", 0), (S{"x.rtf", "Y.RTF"}));
}

TEST_F(FileSearch, RecordAndErrors) {
  TFileSearchRec rec;
  ASSERT_EQ(StartFileSearch(dir.Path("notes.txt"), 0, rec), 0);
  EXPECT_EQ(rec.Name, "notes.txt");
  EXPECT_EQ(rec.Size, 5u);
  EXPECT_EQ(rec.ExtensionFilter, ".TXT");
  // The mask holds the kinds that were not allowed. With 0 allowed, all four are excluded.
  EXPECT_EQ(rec.ExcludeMask, faHidden | faSysFile | faVolumeID | faDirectory);
  EXPECT_EQ(ContinueFileSearch(rec), static_cast<int>(18));  // no more files
  EndFileSearch(rec);
  EXPECT_EQ(StartFileSearch(dir.Path("missing/*"), 0, rec), 3);  // path not found
  // The folder exists but nothing in it fits, which gives a different code from a missing folder.
  EXPECT_EQ(StartFileSearch(dir.Path("*.doc"), 0, rec), 18);
  EXPECT_TRUE(FileExistsPlain(dir.Path("x.rtf")));
  EXPECT_FALSE(FileExistsPlain(dir.Path("sub.rtf")));
  EXPECT_FALSE(FileExistsPlain(dir.Path("none")));
}

}  // namespace
}  // namespace qv
