/*
 * Checks the settings stores, which share one interface over an ini file, the registry or nothing
 * at all, and the recent-file lists saved through them. An ini store opened for writing collects
 * values and puts out the whole file when closed or freed, so the tests write in an inner scope
 * and read back with a second store. Registry tests unload the registry between writing and
 * reading, which forces the values through its file. A fixture gives each test a private folder
 * for both.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestSupport/ChildProcess.h"
#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/StringItems.h"
#include "TestSupport/TempDir.h"
#include "foundation/Exceptions.h"
#include "foundation/ProgramFolders.h"
#include "foundation/Settings.h"
#include "foundation/Startup.h"

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::Items;
using test::SetItems;

// Section names are appended directly to this text, hence the trailing backslash. Ini heads show
// it in full, while the registry path drops the leading backslash.
const char kPrefix[] = "\\Software\\Quorvane Word Processor\\";

// A private folder that also holds the registry and the program folders of the test.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("QV_HOME", Path("home").c_str(), 1);
    InitProgramFolders(Path("bin/quorvane"), false);
  }
  void TearDown() override {
    ::unsetenv("QV_HOME");
    InitProgramFolders();
  }
  std::string Path(const std::string& name) const { return dir_.Path(name); }
  std::string Ini() const { return Path("Quorvane.ini"); }
  void WriteFile(const std::string& name, const std::string& text) {
    test::WriteFile(Path(name), text);
  }
  std::string ReadFile(const std::string& name) { return test::ReadFile(Path(name)); }

  test::TTestDir dir_;
  // Must follow dir_: members are built in order of declaration, and this one takes its path from
  // the folder.
  test::TPrivateRegistry registry_{dir_.Path("registry")};
};

TEST_F(SettingsTest, IniFileIsWrittenByteExactWhenFreed) {
  {
    // The inner scope matters, as the file is written by the destructor at its end.
    TIniFile ini(Ini(), TIniFile::kWrite);
    ini.SetKeyPrefix(kPrefix);
    ini.OpenSection("Internal");
    ini.WriteInteger("RunCount", 12);
    ini.WriteString("LastRunVer", "3.2.9.0");
    ini.OpenSection("Internal\\TOC");
    ini.WriteBool("On", true);
    ini.WriteBool("Off", false);
    // Written as a subtraction because 2147483648 does not fit an int, so the negated literal
    // would have a wider type.
    ini.WriteInteger("Neg", -2147483647 - 1);
    ini.WriteString("Empty", "");
    ini.WriteString("Spaced ", " x = y ");
    EXPECT_FALSE(fs::exists(Ini()));  // nothing before it is freed
  }
  // Lines end in CR LF, an empty line separates sections, and the last line has no line end.
  // Booleans are stored as 1 and 0, and spaces around the equals sign belong to the name and the
  // value.
  EXPECT_EQ(ReadFile("Quorvane.ini"),
            "[\\Software\\Quorvane Word Processor\\Internal]\r\n"
            "RunCount=12\r\n"
            "LastRunVer=3.2.9.0\r\n"
            "\r\n"
            "[\\Software\\Quorvane Word Processor\\Internal\\TOC]\r\n"
            "On=1\r\n"
            "Off=0\r\n"
            "Neg=-2147483648\r\n"
            "Empty=\r\n"
            "Spaced = x = y ");

  // Read back through the store.
  TIniFile ini(Ini(), TIniFile::kRead);
  ini.SetKeyPrefix(kPrefix);
  EXPECT_TRUE(ini.SectionExists("internal\\toc"));
  EXPECT_FALSE(ini.SectionExists("General"));
  ini.OpenSection("Internal\\TOC");
  EXPECT_EQ(ini.ReadString("Spaced ", "?"), " x = y ");
  // The lower bound is the stored value itself, so no clamping hides a reading error.
  EXPECT_EQ(ini.ReadInteger("Neg", INT32_MIN, 0, 5), INT32_MIN);
  EXPECT_EQ(ini.ReadString("Empty", "?"), "");
  ini.OpenSection("Missing");
  EXPECT_EQ(ini.ReadString("On", "def"), "def");
}

TEST_F(SettingsTest, IniWriteFailureAbortsOnCloseAndIsSilentWhenFreed) {
  TIniFile ini(Path("no-such-folder/Quorvane.ini"), TIniFile::kWrite);
  ini.OpenSection("General");
  // An explicit Close reports the failure, while the destructor has to stay silent. Callers who
  // need to know must close the store themselves.
  EXPECT_THROW(ini.Close(), EAbort);
  // A freed store that cannot write loses its settings without raising.
  EXPECT_NO_THROW({ TIniFile other(Path("no-such-folder/x.ini"), TIniFile::kWrite); });
  // An empty store writes an empty file, replacing the old one.
  WriteFile("old.ini", "[x]\r\na=1");
  { TIniFile empty(Path("old.ini"), TIniFile::kWrite); }
  EXPECT_EQ(ReadFile("old.ini"), "");
}

TEST_F(SettingsTest, IniReadingOfOddLines) {
  // CR, LF and CR LF each end a line here. "a=" is only two characters long and is passed over
  // like "[]", while "ab=" and "=vv" are long enough to count. A semicolon starts no comment, and
  // the value begins after the first equals sign.
  WriteFile("odd.ini",
            "before=1\r\n"
            "[S]\r\n"
            "a=\n"
            "ab=\r"
            "x = 5\r\n"
            "no equals sign\r\n"
            ";c=semi\r\n"
            "k=v=w\r\n"
            "=vv\r\n"
            "[T}\r\n"
            "t=1\r\n"
            "[s]\r\n"
            "Dup=2\r\n"
            "[]\r\n"
            "e=3");
  TIniFile ini(Path("odd.ini"), TIniFile::kRead);
  // "[S]" and "[s]" are one section, so Dup is found along with the earlier names. The line ahead
  // of the first head belongs to neither.
  ini.OpenSection("s");
  struct Case {
    const char* name;
    const char* value;  // "?" = absent
  };
  const Case cases[] = {
      {"a", "?"},
      {"ab", ""},
      {"AB", ""},
      {"x ", " 5"},
      {"x", "?"},
      {";c", "semi"},
      {"k", "v=w"},
      {"", "vv"},
      {"DUP", "2"},
      {"before", "?"},
      {"no equals sign", "?"},
  };
  for (const Case& c : cases) EXPECT_EQ(ini.ReadString(c.name, "?"), c.value) << c.name;
  EXPECT_TRUE(ini.SectionExists("T"));  // the last character of a head is not checked
  ini.OpenSection("T");
  EXPECT_EQ(ini.ReadString("t", "?"), "1");
  EXPECT_FALSE(ini.SectionExists(""));  // "[]" is two characters: passed over
  // A missing file is an empty store.
  TIniFile none(Path("none.ini"), TIniFile::kRead);
  none.OpenSection("S");
  // The default comes back because nothing is stored.
  EXPECT_EQ(none.ReadInteger("x", 0, 9, 4), 4);
}

TEST_F(SettingsTest, OnlyOneIsTrue) {
  WriteFile("b.ini",
            "[S]\r\none=1\r\ntrue=true\r\nyes=yes\r\ntwo=2\r\nzero=0\r\nsp= 1\r\nnone=\r\n"
            "lead=01");
  TIniFile ini(Path("b.ini"), TIniFile::kRead);
  ini.OpenSection("S");
  EXPECT_TRUE(ini.ReadBool("one", false));
  // These names exist, so the default of true must not win: any stored text other than exactly "1"
  // reads as false, even "01" or an empty value.
  for (const char* name : {"true", "yes", "two", "zero", "sp", "none", "lead"})
    EXPECT_FALSE(ini.ReadBool(name, true)) << name;
  EXPECT_TRUE(ini.ReadBool("absent", true));
  EXPECT_FALSE(ini.ReadBool("absent", false));
}

TEST_F(SettingsTest, IniNamesMatchWithoutCaseInTheUsersLocale) {
  // The literal is split before the "e" because it is a hex digit and would otherwise be taken
  // into the \xdf escape. The bytes are a single-byte encoding of accented letters.
  WriteFile("c.ini",
            "[Gr\xf6\xdf"
            "e]\r\n\xc9t\xe9=1\r\n\r\n[Zeta]\r\nz=2\r\n\r\n[alpha]\r\na=3");
  TIniFile ini(Path("c.ini"), TIniFile::kRead);
  EXPECT_TRUE(
      ini.SectionExists("GR\xd6\xdf"
                        "E"));
  // The sections stand in the file out of alphabetical order, and both must still be found.
  EXPECT_TRUE(ini.SectionExists("ZETA"));
  EXPECT_TRUE(ini.SectionExists("Alpha"));
  EXPECT_FALSE(ini.SectionExists("Grosse"));
  ini.OpenSection(
      "gr\xf6\xdf"
      "e");
  EXPECT_EQ(ini.ReadString("\xe9T\xc9", "?"), "1");
  EXPECT_EQ(ini.ReadString("Ete", "?"), "?");  // accents count
}

TEST_F(SettingsTest, IntegersAreClampedOnlyWhenPresent) {
  struct Case {
    const char* stored;  // nullptr = absent
    int32_t minimum, maximum, defaultValue;
    int32_t ini, registry;
  };
  // The last two columns are the results expected from each store, and -1 in the last one leaves
  // the registry out. "50" is cut to the maximum 10 and "-3" raised to 0. "2147483648" overflows
  // and counts as no number, so the default 5 is given, whereas the leading space of " 8" is
  // accepted.
  const Case cases[] = {
      {"50", 0, 10, 5, 10, 10},
      {"-3", 0, 10, 5, 0, 0},
      {"7", 0, 10, 5, 7, 7},
      {nullptr, 0, 10, 99, 99, 99},  // absent: the default, never clamped
      {"99", 0, 10, 99, 99, 10},     // equal to the default: the ini store keeps it
      {"abc", 0, 10, 5, 5, -1},      // not a number (no registry case)
      {"2147483648", 0, 10, 5, 5, -1},
      {" 8", 0, 10, 5, 8, -1},
      {"-2147483648", INT32_MIN, 0, 1, INT32_MIN, INT32_MIN},
  };
  // This head is what the prefix "\P\" and the section "S" make together; the values are named v0,
  // v1 and so on after their case.
  std::string text = "[\\P\\S]";
  for (size_t i = 0; i < std::size(cases); ++i)
    if (cases[i].stored) text += "\r\nv" + std::to_string(i) + "=" + cases[i].stored;
  WriteFile("i.ini", text);
  TIniFile ini(Path("i.ini"), TIniFile::kRead);
  ini.SetKeyPrefix("\\P\\");
  ini.OpenSection("S");
  {
    TRegistryEx reg;
    reg.SetKeyPrefix("\\P\\");
    reg.OpenSection("S");
    for (size_t i = 0; i < std::size(cases); ++i)
      if (cases[i].stored && cases[i].registry != -1)
        reg.WriteInteger("v" + std::to_string(i), std::stoi(cases[i].stored));
  }
  // Drops the loaded registry, so the reads below come from what was saved.
  RegUnloadAll();
  TRegistryEx reg;
  reg.SetKeyPrefix("\\P\\");
  reg.OpenSection("S");
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    std::string name = "v" + std::to_string(i);
    EXPECT_EQ(ini.ReadInteger(name, c.minimum, c.maximum, c.defaultValue), c.ini) << name;
    if (c.registry != -1) {
      EXPECT_EQ(reg.ReadInteger(name, c.minimum, c.maximum, c.defaultValue), c.registry) << name;
    }
  }
}

TEST_F(SettingsTest, LineBreaksInNamesAndValuesAreEscapedAndRestored) {
  // Holds all three bytes that need care in a line-based file: LF, CR and the escape byte itself.
  const std::string value = "/home/u/odd\nname\r.rtf \x1b[0m";
  {
    TIniFile ini(Ini(), TIniFile::kWrite);
    ini.OpenSection("Sec\ntion");
    ini.WriteString("A", value);
    ini.WriteString("B\r\n[Injected]", "x");
  }
  std::string raw = ReadFile("Quorvane.ini");
  // LF becomes escape and "n", CR escape and "r", and the escape byte is doubled. The bracketed
  // part of the second name therefore stays within its line and cannot open a section.
  EXPECT_EQ(raw,
            "[Sec\x1bntion]\r\nA=/home/u/odd\x1bnname\x1br.rtf \x1b\x1b[0m\r\n"
            "B\x1br\x1bn[Injected]=x");
  TIniFile ini(Ini(), TIniFile::kRead);
  EXPECT_FALSE(ini.SectionExists("Injected"));
  ini.OpenSection("Sec\ntion");
  EXPECT_EQ(ini.ReadString("A", "?"), value);
  EXPECT_EQ(ini.ReadString("B\r\n[Injected]", "?"), "x");
  // An escape byte before anything else stays as it is.
  WriteFile("e.ini", "[S]\r\nk=a\x1bqb\x1b");
  TIniFile other(Path("e.ini"), TIniFile::kRead);
  other.OpenSection("S");
  EXPECT_EQ(other.ReadString("k", "?"), "a\x1bqb\x1b");
}

TEST_F(SettingsTest, ZeroBytesInNamesAndValuesAreEscaped) {
  // The explicit length is needed, because a plain literal would end at the zero byte.
  const std::string value("a\0b", 3);
  {
    TIniFile ini(Ini(), TIniFile::kWrite);
    ini.OpenSection("First");
    ini.WriteString(std::string("n\0", 2), value);
    ini.OpenSection("Later");
    ini.WriteString("k", "kept");
  }
  // A raw zero byte must not reach the file; the section after it is read back below to show that
  // nothing was cut off.
  EXPECT_EQ(ReadFile("Quorvane.ini").find('\0'), std::string::npos);
  TIniFile ini(Ini(), TIniFile::kRead);
  ini.OpenSection("First");
  EXPECT_EQ(ini.ReadString(std::string("n\0", 2), "?"), value);
  // The sections after the value are not lost.
  ini.OpenSection("Later");
  EXPECT_EQ(ini.ReadString("k", "?"), "kept");
}

TEST_F(SettingsTest, SavingKeepsTheFileModeAndWritesThroughALink) {
  WriteFile("real.ini", "[S]\r\nk=old");
  // Narrower than usual default permissions, so a file newly created in its place would be
  // noticed.
  fs::permissions(Path("real.ini"), fs::perms::owner_read | fs::perms::owner_write);
  fs::create_symlink("real.ini", Path("link.ini"));
  {
    TIniFile ini(Path("link.ini"), TIniFile::kWrite);
    ini.OpenSection("S");
    ini.WriteString("k", "new");
  }
  EXPECT_TRUE(fs::is_symlink(Path("link.ini")));
  EXPECT_EQ(ReadFile("real.ini"), "[S]\r\nk=new");
  EXPECT_EQ(fs::status(Path("real.ini")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  // A link whose target does not exist yet gets the file at the target.
  fs::create_symlink("sub/fresh.ini", Path("dangling.ini"));
  // Created only after the link, which names its target relative to its own folder. The save needs
  // this folder to exist.
  fs::create_directory(Path("sub"));
  {
    TIniFile ini(Path("dangling.ini"), TIniFile::kWrite);
    ini.OpenSection("S");
  }
  EXPECT_TRUE(fs::is_symlink(Path("dangling.ini")));
  // A section that was opened but never written to still appears as a bare head.
  EXPECT_EQ(ReadFile("sub/fresh.ini"), "[S]");
}

TEST_F(SettingsTest, LargeIniFilesLoadWithoutSlowingDownWithTheirSquare) {
  // Inserting each name into the sorted lists one by one took minutes for this file.
  std::string text;
  constexpr int kSections = 100000, kNames = 1000000;
  // Counting down puts each name ahead of most earlier ones, which is the costly order for a
  // sorted list filled by insertion.
  for (int s = kSections; s-- > 0;) text += "[Section" + std::to_string(s) + "]\r\nName=" + std::to_string(s) + "\r\n";
  text += "[Many]\r\n";
  for (int n = kNames; n-- > 0;) text += "Name" + std::to_string(n) + "=" + std::to_string(n) + "\r\n";
  text += "[section0]\r\nName=again\r\nExtra=1\r\n";  // merges, keeps the first value
  WriteFile("big.ini", text);
  const std::string path = Path("big.ini");
  // Runs in a child with a limit, so a slow load fails this test instead of stalling the whole
  // run.
  const test::TChildResult r = test::RunInChild(
      [&] {
        TIniFile ini(path, TIniFile::kRead);
        ini.OpenSection("many");
        // Each check has its own return code, so a failure tells which lookup went wrong.
        if (ini.ReadString("NAME999999", "") != "999999") return 2;
        ini.OpenSection("Section0");
        if (ini.ReadString("Name", "") != "0" || ini.ReadString("Extra", "") != "1") return 3;
        ini.OpenSection("Section99999");
        if (ini.ReadString("Name", "") != "99999") return 4;
        return ini.SectionExists("Section100000") ? 5 : 0;
      },
      60);
  EXPECT_TRUE(r.Passed()) << r.Describe();
}

TEST_F(SettingsTest, AnUnreadableRegistryFileIsReportedOnceThroughTheMessageRoutine) {
  test::TMessageRecorder recorder;
  recorder.AnswerAlways(mrOk);
  SysUtilsInitialization();
  fs::create_directories(Path("registry"));
  WriteFile("registry/user.reg", "not a settings file");
  // Makes the next access read the damaged file rather than a copy in memory.
  RegUnloadAll();
  TRegistryEx store;
  store.SetKeyPrefix(kPrefix);
  // The first access meets the unreadable file. The operations after it, up to the finalization,
  // must not raise a second message.
  EXPECT_FALSE(store.SectionExists("General"));
  store.OpenSection("General");
  store.WriteInteger("Answer", 42);
  store.OpenSection("Other");
  SysUtilsFinalization();
  ASSERT_EQ(recorder.Calls.size(), 1u);
  EXPECT_EQ(recorder.Calls[0].Kind, mkWarning);
  EXPECT_NE(recorder.Calls[0].Text.find("user.reg.unreadable-1"), std::string::npos);
  // The unreadable content is kept under a new name, so writing fresh settings does not destroy
  // it.
  EXPECT_EQ(ReadFile("registry/user.reg.unreadable-1"), "not a settings file");
}

// Chunk values of a long string as the ini file holds them.
std::vector<size_t> ChunkLengths(TIniFile& ini, int32_t* count) {
  *count = ini.ReadInteger("Count", -1, INT32_MAX, -1);
  // Reads from whichever section is open; the caller must have opened the one of the long string.
  std::vector<size_t> lengths;
  for (int32_t i = 0; i < *count; ++i)
    lengths.push_back(ini.ReadString(std::to_string(i), "").size());
  return lengths;
}

TEST_F(SettingsTest, LongStringsAreCutIntoChunksAwayFromSpaces) {
  struct Case {
    std::string text;
    std::vector<size_t> chunks;
  };
  // A chunk is 512 characters but grows until neither side of the cut is a space. With 511 letters
  // and a space the cut at 512 would follow the space, so it moves to 513. With 512 letters and
  // two spaces it moves past both and one letter, to 515. Text of spaces alone finds no place to
  // cut and stays whole.
  const Case cases[] = {
      {std::string(1100, 'x'), {512, 512, 76}},
      {std::string(511, 'a') + " " + std::string(600, 'b'), {513, 512, 87}},
      {std::string(512, 'a') + "  " + std::string(100, 'b'), {515, 99}},
      {std::string(1024, 'a'), {512, 512}},
      {std::string(600, ' '), {600}},
      {"", {}},
  };
  {
    TIniFile ini(Ini(), TIniFile::kWrite);
    ini.SetKeyPrefix(kPrefix);
    for (size_t i = 0; i < std::size(cases); ++i)
      ini.WriteLongString("Long" + std::to_string(i), cases[i].text);
  }
  TIniFile ini(Ini(), TIniFile::kRead);
  ini.SetKeyPrefix(kPrefix);
  for (size_t i = 0; i < std::size(cases); ++i) {
    std::string name = "Long" + std::to_string(i);
    EXPECT_EQ(ini.ReadLongString(name, "?"), cases[i].text) << name;
    int32_t count;
    // Depends on the ReadLongString above, which leaves the string's own section open.
    EXPECT_EQ(ChunkLengths(ini, &count), cases[i].chunks) << name;
    EXPECT_EQ(count, static_cast<int32_t>(cases[i].chunks.size())) << name;
  }
  EXPECT_EQ(ini.ReadLongString("Absent", "def"), "def");
}

TEST_F(SettingsTest, LongStringsWithOddCountsAndBinaryData) {
  // Without a Count the default is given, but a Count of 0 is a stored empty text. A missing chunk
  // counts as empty, so "Gap" joins to "abcd".
  WriteFile("l.ini",
            "[NoCount]\r\n0=abc\r\n\r\n[Zero]\r\nCount=0\r\n0=abc\r\n\r\n"
            "[Gap]\r\nCount=3\r\n0=ab\r\n2=cd\r\n\r\n[Huge]\r\nCount=2147483647\r\n1=z\r\n\r\n"
            "[Hex]\r\nCount=1\r\n0=0aFf1g\r\n\r\n[Odd]\r\nCount=1\r\n0=abc");
  TIniFile ini(Path("l.ini"), TIniFile::kRead);
  EXPECT_EQ(ini.ReadLongString("NoCount", "def"), "def");
  EXPECT_EQ(ini.ReadLongString("Zero", "def"), "");
  EXPECT_EQ(ini.ReadLongString("Gap", "def"), "abcd");
  EXPECT_EQ(ini.ReadLongString("Huge", "def"), "z");  // bounded, no hang
  // Pairs of digits in either case are read until one is not hexadecimal: "0a" and "Ff" count,
  // "1g" ends the data. A single digit left over, as in "abc", is dropped.
  EXPECT_EQ(ini.ReadBinary("Hex"), std::vector<uint8_t>({0x0a, 0xff}));
  EXPECT_EQ(ini.ReadBinary("Odd"), std::vector<uint8_t>({0xab}));
  EXPECT_TRUE(ini.ReadBinary("Zero").empty());
  EXPECT_TRUE(ini.ReadBinary("Absent").empty());

  std::vector<uint8_t> bytes(300);
  // 300 bytes become 600 hex digits, more than one chunk of 512, so the joining is tested too. The
  // cast wraps the values modulo 256.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7);
  {
    TIniFile out(Ini(), TIniFile::kWrite);
    out.WriteBinary("Blob", bytes.data(), bytes.size());
    out.WriteBinary("None", nullptr, 0);
    out.OpenSection("General");
    out.WriteWideString("Wide", u"Gr\u00fc\u00dfe \u20ac \U0001F600");
  }
  std::string raw = ReadFile("Quorvane.ini");
  // The first bytes are 0, 7, 14, 21 and 28, written in lower-case hex.
  EXPECT_NE(raw.find("0=00070e151c"), std::string::npos);
  EXPECT_NE(raw.find("[None]\r\nCount=0"), std::string::npos);
  TIniFile in(Ini(), TIniFile::kRead);
  EXPECT_EQ(in.ReadBinary("Blob"), bytes);
  EXPECT_TRUE(in.ReadBinary("None").empty());
  in.OpenSection("General");
  EXPECT_EQ(in.ReadWideString("Wide", u"?"), u"Gr\u00fc\u00dfe \u20ac \U0001F600");
  EXPECT_EQ(in.ReadWideString("Absent", u"def"), u"def");
}

TEST_F(SettingsTest, RegistryStoreRoundTripsEveryKindAcrossARestart) {
  std::vector<uint8_t> bytes = {0, 1, 0xfe, 0xff};
  {
    TRegistryEx reg;
    reg.SetKeyPrefix(kPrefix);
    EXPECT_FALSE(reg.SectionExists("General"));
    reg.OpenSection("General");
    reg.WriteBool("Flag", true);
    reg.WriteInteger("Number", -7);
    reg.WriteString("Text", "a\r\nb");
    reg.WriteWideString("Wide", u"\u0416\U0001F600");
    reg.WriteBinary("Blob", bytes.data(), bytes.size());
    reg.WriteLongString("Long", std::string(1100, 'q'));
  }
  // Stands in for a restart: what follows must come from the saved registry file.
  RegUnloadAll();
  TRegistryEx reg;
  reg.SetKeyPrefix(kPrefix);
  EXPECT_TRUE(reg.SectionExists("GENERAL"));
  // Binary data is kept as a section of its own beside "General", not as a value within it.
  EXPECT_TRUE(reg.SectionExists("Blob"));
  reg.OpenSection("general");
  EXPECT_TRUE(reg.ReadBool("flag", false));
  EXPECT_EQ(reg.ReadInteger("NUMBER", -100, 100, 0), -7);
  EXPECT_EQ(reg.ReadString("text", ""), "a\r\nb");
  EXPECT_EQ(reg.ReadWideString("Wide", u""), u"\u0416\U0001F600");
  EXPECT_EQ(reg.ReadString("Absent", "def"), "def");
  EXPECT_FALSE(reg.ReadBool("Absent", false));
  EXPECT_EQ(reg.ReadBinary("Blob"), bytes);
  EXPECT_EQ(reg.ReadLongString("Long", ""), std::string(1100, 'q'));
  // Reading a long string leaves its key current, so code that goes on with "General" has to open
  // that section again.
  EXPECT_EQ(reg.Registry().CurrentPath(), "Software\\Quorvane Word Processor\\Long");
  HKEY key;
  ASSERT_EQ(RegOpenKey(HKEY_CURRENT_USER, "Software\\Quorvane Word Processor\\Long", &key),
            ERROR_SUCCESS);
  std::string data;
  RegQueryValue(key, "Count", nullptr, &data);
  // 1100 characters make three chunks, 512, 512 and 76. The count is stored as a four-byte
  // little-endian integer, and the length is given because of its zero bytes.
  EXPECT_EQ(data, std::string("\x03\0\0\0", 4));
  RegCloseKey(key);
}

TEST_F(SettingsTest, TheBaseStoreHoldsNothing) {
  TSettingsStorage store;
  store.OpenSection("General");
  store.WriteInteger("n", 5);
  EXPECT_FALSE(store.SectionExists("General"));
  // The written 5 is gone, and the default comes back unclamped although it exceeds the maximum of
  // 10.
  EXPECT_EQ(store.ReadInteger("n", 0, 10, 99), 99);
  EXPECT_EQ(store.ReadLongString("L", "def"), "def");
  EXPECT_TRUE(store.ReadBinary("B").empty());
  EXPECT_EQ(store.ReadWideString("W", u"w"), u"w");
}

// Runs on past 'Z' in character order: 26 gives '[', 27 a backslash and 29 '^'.
std::string Letter(int i) {
  return std::string(1, static_cast<char>('A' + i));
}

TEST_F(SettingsTest, RecentListsLoadAndSave) {
  {
    TIniFile out(Path("r.ini"), TIniFile::kWrite);
    out.OpenSection("RecentDocs");
    out.WriteInteger("Count", 40);
    for (int i = 0; i < 40; ++i) out.WriteString(Letter(i), "/d/" + std::to_string(i));
    out.WriteBool("Locked", true);
  }
  // The letter of code 91 must not read as a section head.
  EXPECT_NE(ReadFile("r.ini").find("\r\n\x1b[=/d/26\r\n\\=/d/27\r\n"), std::string::npos);
  // Appended by hand once the store above has written its file, to get a list with an empty entry
  // in the middle.
  std::ofstream(Path("r.ini"), std::ios::binary | std::ios::app)
      << "\r\n\r\n[Folders]\r\nCount=3\r\nA=/x\r\nB=\r\nC=/z\r\nLocked=1";
  TIniFile ini(Path("r.ini"), TIniFile::kRead);
  ini.OpenSection("RecentDocs");
  TFileList docs(0);
  docs.Load(ini);
  // Forty names are stored, but a list holds at most 30.
  ASSERT_EQ(docs.Names().GetCount(), 30);
  EXPECT_EQ(docs.Names().Get(0), "/d/0");
  EXPECT_EQ(docs.Names().Get(26), "/d/26");
  EXPECT_EQ(docs.Names().Get(29), "/d/29");
  EXPECT_TRUE(ini.ReadBool("Locked", false));
  ini.OpenSection("Folders");
  TFileList folders(1);
  folders.Load(ini);
  EXPECT_EQ(Items(folders.Names()), std::vector<std::string>({"/x", "/z"}));  // empty one skipped
  EXPECT_TRUE(folders.Locked());

  // The registry store drops stale letters when a shorter list is saved.
  {
    TRegistryEx reg;
    reg.OpenSection("\\S\\RecentDocs");
    // Saves 30 letters first, so that the shorter save has stale ones to remove, from "C" up to
    // '^' for the thirtieth.
    docs.Save(reg);
    docs.Truncate(2);
    docs.Save(reg);
  }
  RegUnloadAll();
  TRegistryEx reg;
  reg.OpenSection("\\S\\RecentDocs");
  EXPECT_EQ(reg.ReadInteger("Count", 0, 30, 0), 2);
  EXPECT_EQ(reg.ReadString("B", ""), "/d/1");
  EXPECT_FALSE(reg.Registry().ValueExists("C"));
  EXPECT_FALSE(reg.Registry().ValueExists("^"));

  // Folder macros are applied when saving and expanded when loading.
  SetFileListServices({[](const std::string& s) { return s == "%x" ? "/docs/x" : s; },
                       [](const std::string& s) { return s == "/docs/x" ? "%x" : s; },
                       {}});
  // Saves the list into the section "M" of a new ini file, loads it back and gives the text.
  auto saveAndLoad = [&](TFileList& list) {
    {
      TIniFile out(Ini(), TIniFile::kWrite);
      out.OpenSection("M");
      list.Save(out);
    }
    TIniFile in(Ini(), TIniFile::kRead);
    in.OpenSection("M");
    list.Load(in);
    return ReadFile("Quorvane.ini");
  };
  TFileList macro(0);
  SetItems(macro.Names(), {"/docs/x"});
  // The file holds the short form while the list is back to the full path, so both directions were
  // applied.
  EXPECT_EQ(saveAndLoad(macro), "[M]\r\nCount=1\r\nA=%x");
  EXPECT_EQ(Items(macro.Names()), std::vector<std::string>({"/docs/x"}));

  // By default the program's own folder macros apply.
  SetFileListServices({});
  // The folder, its closing separator included, is written as a bare percent sign before the file
  // name. The second name lies outside the program folders and is stored as it is.
  const std::string doc = ProgramFolder(4) + "a.rtf";
  SetItems(macro.Names(), {doc, "/elsewhere/b.rtf"});
  EXPECT_EQ(saveAndLoad(macro), "[M]\r\nCount=2\r\nA=%a.rtf\r\nB=/elsewhere/b.rtf");
  EXPECT_EQ(Items(macro.Names()), std::vector<std::string>({doc, "/elsewhere/b.rtf"}));
}

TEST_F(SettingsTest, AddRecentKeepsTheListLength) {
  struct Case {
    std::vector<std::string> before;
    std::string name;
    int32_t length;
    std::vector<std::string> after;
  };
  // The length limits the list only when a new name is added; moving a present name to the front
  // cuts nothing. A length of 0 clears the list, and names that differ in case are two entries.
  const Case cases[] = {
      {{"a", "b", "c", "d"}, "c", 10, {"c", "a", "b", "d"}},  // third moves to the front
      {{"a", "b", "c"}, "n", 3, {"n", "a", "b"}},
      {{"a", "b", "c", "d"}, "n", 2, {"n", "a"}},
      {{"a", "b", "c", "d"}, "c", 2, {"c", "a", "b", "d"}},  // present: not cut
      {{"a", "b"}, "n", 0, {}},
      {{}, "n", 0, {}},
      {{"a"}, "A", 5, {"A", "a"}},  // file names differ by case
      {{}, "n", 99, {"n"}},
  };
  for (const Case& c : cases) {
    TFileList list(0);
    SetItems(list.Names(), c.before);
    list.AddRecent(c.name, c.length);
    EXPECT_EQ(Items(list.Names()), c.after) << c.name << " " << c.length;
  }
  std::vector<std::string> full;
  for (int i = 0; i < 30; ++i) full.push_back(std::to_string(i));
  TFileList list(0);
  SetItems(list.Names(), full);
  // The requested length of 99 does not lift the limit of 30, so one old name has to go.
  list.AddRecent("new", 99);
  EXPECT_EQ(list.Names().GetCount(), 30);
  EXPECT_EQ(list.Names().Get(0), "new");

  // A locked list ignores both adding and truncating.
  TFileList locked(1);
  SetItems(locked.Names(), {"a", "b"});
  locked.SetLocked(true);
  locked.AddRecent("n", 10);
  locked.Truncate(0);
  EXPECT_EQ(Items(locked.Names()), std::vector<std::string>({"a", "b"}));
}

TEST_F(SettingsTest, RemoveMissingDropsWhatIsGone) {
  WriteFile("here.rtf", "x");
  fs::create_directory(Path("folder"));
  TFileList files(0);
  // The folder exists, but in a list of files it counts as missing; the folder list below drops
  // the plain file likewise.
  SetItems(files.Names(), {Path("here.rtf"), Path("gone.rtf"), Path("folder")});
  files.RemoveMissing();
  EXPECT_EQ(Items(files.Names()), std::vector<std::string>({Path("here.rtf")}));
  // The third service names paths to keep even though they cannot be found, here everything under
  // "/media/".
  SetFileListServices({{}, {}, [](const std::string& s) { return s.rfind("/media/", 0) == 0; }});
  TFileList folders(1);
  SetItems(folders.Names(), {Path("folder"), Path("gone"), "/media/stick/docs", Path("here.rtf")});
  folders.RemoveMissing();
  EXPECT_EQ(Items(folders.Names()),
            std::vector<std::string>({Path("folder"), "/media/stick/docs"}));
  // The services are shared by all lists, so the defaults are put back for later tests.
  SetFileListServices({});
}

}  // namespace
}  // namespace qv
