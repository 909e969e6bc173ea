/*
 * Checks the program's settings: the key tables, the rules for stored values, the packed
 * per-document values, and the holder that moves everything between TOptions and a store. A test
 * usually loads an ini text with LoadIni, looks at options or holder->Data(), and saves again with
 * WriteIni to see what is written. The fixture points home folder, registry and temporary files
 * into a test directory and sets a screen and day of its own, so defaults are the same on any
 * machine. Which store is read is chosen once per holder, so tests call MakeHolder after changing
 * switches.
 */
#include <gtest/gtest.h>

#include "TestSupport/StringItems.h"
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/Constant.h"
#include "foundation/DateTime.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "platform/clipboard/SystemClipboard.h"
#include "TestSupport/TempDir.h"

namespace qv {
namespace {

// Joins several lambdas into one object that std::visit can call; the using line makes all their
// call operators visible side by side.
template <class... Ts>
struct TOverloaded : Ts... {
  using Ts::operator()...;
};
// Lets the template arguments be deduced from the lambdas in the braces, which C++17 does not do
// by itself for such an aggregate.
template <class... Ts>
TOverloaded(Ts...) -> TOverloaded<Ts...>;

// A row's field as a number (integers and booleans) or a text (strings, wide strings as
// ASCII).
struct TFieldValue {
  // Tells which of the two values counts; the other keeps its initial value.
  bool IsText = false;
  int64_t Number = 0;
  std::string Text;
};

// A row names its field by a function that returns a reference to it, and the function's type
// tells the field's type. The visit calls the one the variant holds, so one loop can compare rows
// of every type. A row without a field leaves the number at 0.
TFieldValue FieldValue(TOptionsIO& io, const TOptionKey& key) {
  TFieldValue v;
  std::visit(TOverloaded{
                 [](std::monostate) {},
                 [&](bool& (*f)(TOptionsIO&)) { v.Number = f(io); },
                 [&](uint8_t& (*f)(TOptionsIO&)) { v.Number = f(io); },
                 [&](int8_t& (*f)(TOptionsIO&)) { v.Number = f(io); },
                 [&](uint16_t& (*f)(TOptionsIO&)) { v.Number = f(io); },
                 [&](int32_t& (*f)(TOptionsIO&)) { v.Number = f(io); },
                 [&](std::string& (*f)(TOptionsIO&)) {
                   v.IsText = true;
                   v.Text = f(io);
                 },
                 [&](std::u16string& (*f)(TOptionsIO&)) {
                   v.IsText = true;
                   // Drops the upper byte of each unit, so the result is right for ASCII text
                   // only.
                   for (char16_t c : f(io)) v.Text += static_cast<char>(c);
                 },
             },
             key.Field);
  return v;
}

// The number as the row's field keeps it.
int64_t AsFieldType(const TOptionKey& key, int64_t n) {
  // Expected numbers go through the same narrowing as the field: 300 in an unsigned byte becomes
  // 44, and -1 becomes 255. Booleans and 32-bit fields need none.
  if (std::holds_alternative<uint8_t& (*)(TOptionsIO&)>(key.Field)) return static_cast<uint8_t>(n);
  if (std::holds_alternative<int8_t& (*)(TOptionsIO&)>(key.Field)) return static_cast<int8_t>(n);
  if (std::holds_alternative<uint16_t& (*)(TOptionsIO&)>(key.Field))
    return static_cast<uint16_t>(n);
  return n;
}

bool IsBoolRow(const TOptionKey& key) {
  return std::holds_alternative<bool& (*)(TOptionsIO&)>(key.Field);
}
bool IsTextRow(const TOptionKey& key) {
  return std::holds_alternative<std::string& (*)(TOptionsIO&)>(key.Field) ||
         std::holds_alternative<std::u16string& (*)(TOptionsIO&)>(key.Field);
}
// Rows that have a field and no custom handling. Only for these can the default and the range in
// the table be checked by a general loop; the others have tests of their own.
bool IsPlainRow(const TOptionKey& key) {
  return !key.Custom && !std::holds_alternative<std::monostate>(key.Field);
}

// Binary reading keeps the line ends as they were written. A missing file gives an empty text,
// which some tests use to show that nothing was saved.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Section heads of an ini text, in order.
std::vector<std::string> Heads(const std::string& text) {
  std::vector<std::string> heads;
  std::istringstream in(text);
  std::string line;
  const std::string prefix = std::string("[") + kSettingsKeyPrefix;
  while (std::getline(in, line)) {
    // The files end lines with CR LF while getline cuts at LF only; a leftover CR would take the
    // place of the closing bracket.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Heads under another key prefix are passed over, and those that count lose the prefix and
    // both brackets.
    if (line.rfind(prefix, 0) == 0)
      heads.push_back(line.substr(prefix.size(), line.size() - prefix.size() - 1));
  }
  return heads;
}

class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old values must be noted before the calls below replace them.
    Save("QV_HOME");
    Save("QV_REGISTRY_DIR");
    Save("TMPDIR");
    setenv("QV_HOME", dir.Path("home").c_str(), 1);
    setenv("QV_REGISTRY_DIR", dir.Path("registry").c_str(), 1);
    // The folder has to exist before TMPDIR points to it.
    mkdir(dir.Path("tmp").c_str(), 0700);
    setenv("TMPDIR", dir.Path("tmp").c_str(), 1);
    mkdir(dir.Path("bin").c_str(), 0700);
    InitProgramFolders(dir.Path("bin/quorvane"), false);
    RegUnloadAll();
    // Switches are global to the process, so those of an earlier test are cleared before the
    // holder is made.
    CommandLine({});
    MakeHolder();
  }
  void TearDown() override {
    // The holder goes first, while the folders and variables it was made with are still in force.
    holder.reset();
    RegUnloadAll();
    CommandLine({});
    for (auto& [name, value] : saved_) {
      // A variable that was not set before is removed, which is not the same as setting it to an
      // empty text.
      if (value.second)
        setenv(name.c_str(), value.first.c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    // The folders were worked out for the test's program path, so they are worked out again once
    // the variables are back.
    InitProgramFolders();
  }
  void Save(const char* name) {
    const char* v = std::getenv(name);
    // The flag keeps an unset variable apart from an empty one, as both have an empty value here.
    saved_.push_back({name, {v ? v : "", v != nullptr}});
  }
  // Replaces the program's switches. A holder looks at them when it first chooses its read store
  // and when it saves, so the time of the call matters.
  static void CommandLine(std::vector<std::string> arguments) {
    TStartupEnvironment env;
    env.Arguments = std::move(arguments);
    InitStartupGlobals(env);
  }
  // Starts over as a new run of the program would: default options, no store chosen, no lists
  // loaded. Callbacks set through Program() on the earlier holder are gone too.
  void MakeHolder() {
    options = TOptions();
    holder = std::make_unique<TOptionsHolder>(options);
    TOptionsEnvironment& env = holder->Environment();
    // Defaults depend on these values: the main window on the screen size, the user name on
    // UserName, the day of the last update check on Today. Tests of other screens change them
    // before loading.
    env.ScreenWidth = 1920;
    env.ScreenHeight = 1080;
    env.PixelsPerInch = 96;
    env.MetricLocale = true;
    env.UserName = "tester";
    env.RichTextClipboardFormat = 0xC0A5;
    env.Today = 740000;
  }
  TOptionsIO Io(TSettingsStorage& store) { return TOptionsIO{store, options, *holder, false}; }
  // Loads an ini text given as section -> lines "name=value".
  void LoadIni(const std::map<std::string, std::vector<std::string>>& sections) {
    std::string text;
    for (const auto& [section, lines] : sections) {
      text += std::string("[") + kSettingsKeyPrefix + section + "]\r\n";
      for (const auto& line : lines) text += line + "\r\n";
      text += "\r\n";
    }
    const std::string path = dir.Path("in.ini");
    // The unnamed stream is closed at the end of the statement, before the ini is opened.
    std::ofstream(path, std::ios::binary) << text;
    TIniFile ini(path, TIniFile::kRead);
    holder->LoadAllFrom(ini);
  }
  // Saves to a file in the test directory and returns its text. The file stays, so a test can open
  // "out.ini" afterwards to read the settings back.
  std::string WriteIni(const std::string& name = "out.ini") {
    const std::string path = dir.Path(name);
    holder->SaveToIniFile(options, path);
    return ReadText(path);
  }

  // Declared first and so destroyed last, after everything that may use files in it.
  test::TTestDir dir;
  TOptions options;
  // Built over options and therefore declared after it: members are destroyed in reverse order, so
  // the holder never outlives what it refers to.
  std::unique_ptr<TOptionsHolder> holder;
  std::vector<std::pair<std::string, std::pair<std::string, bool>>> saved_;
};

// ---- Key tables ---------------------------------------------------------------------------

TEST_F(OptionsTest, EmptyStoreGivesEveryKeysDefault) {
  // With nothing stored, each plain row must end up with the default its table gives; rows with
  // rules are checked one by one below the loop.
  TSettingsStorage empty;
  holder->LoadAllFrom(empty);
  int checked = 0;
  for (const TOptionSection& section : OptionSections()) {
    for (const TOptionKey& key : section.Keys) {
      if (!IsPlainRow(key)) continue;
      SCOPED_TRACE(std::string(section.Name) + "\\" + key.Name);
      TOptionsIO io = Io(empty);
      const TFieldValue v = FieldValue(io, key);
      if (v.IsText)
        EXPECT_EQ(v.Text, KeyTextDefault(io, key));
      else
        EXPECT_EQ(v.Number, AsFieldType(key, KeyDefault(io, key)));
      ++checked;
    }
  }
  // Without this bound the test would also pass if the loop found no rows.
  EXPECT_GT(checked, 200);
  // Defaults of keys with rules of their own.
  const std::string docs = ProgramFolder(4);
  EXPECT_EQ(options.Internal.InitDir, docs + "Documents/");
  EXPECT_EQ(options.Internal.InsSymbol.Font, "Symbol");
  EXPECT_EQ(options.Internal.NoteKind, 1);
  EXPECT_EQ(options.Internal.PasteSpec_Fmt, 0xC0A5);
  EXPECT_EQ(options.Internal.LastChkForUpd, 740000);
  EXPECT_FALSE(options.Internal.LstGal_Modified);
  EXPECT_EQ(options.Internal.SaveSelAs_DefDocFmt, "RTF");
  EXPECT_EQ(options.Internal.TOC,
            (TGenerateTOC_Options{true, true, 1, 3, true, u"Table Of Contents", ""}));
  EXPECT_EQ(options.Internal.Envelopes.Width, 9360);
  // Position and size follow from the 1920 x 1080 screen of the fixture.
  EXPECT_EQ(options.Internal.MainWnd, (TMainWindowOptions{2, 320, 180, 1280, 720}));
  EXPECT_EQ(holder->Data().OptionalMessages, std::vector<uint8_t>(53, 0));
  EXPECT_EQ(holder->Data().FontSizes, DefaultFontSizes());
  EXPECT_EQ(holder->Data().FontHistory,
            (std::vector<std::string>{"Arial", "Times New Roman", "Verdana"}));
  EXPECT_EQ(options.General.Measurements, 0);
  EXPECT_EQ(options.General.UsrName, "tester");
  EXPECT_EQ(options.General.DefDocTemplates.Template_TXT, "Plain.rtf");
  EXPECT_EQ(options.View.Toolbars, 1);
  EXPECT_EQ(options.View.DocBarAlign, 0);  // a wide screen and no settings of version 3
  EXPECT_EQ(options.View.DocBarWidth, 170);
  EXPECT_EQ(options.View.SBarPanels3, 0x7DA7F);
  EXPECT_EQ(holder->Data().BackupFolder, docs + "Backup");
  EXPECT_EQ(options.LoadSave.DocFolder, docs + "Documents/");
  EXPECT_EQ(options.LoadSave.kindlegen_cmdline, "\"%1\"");
  EXPECT_EQ(options.Print.BookletSize, kIntMax);
  EXPECT_EQ(options.Spellcheck.Flags2, 0x01F0);
  EXPECT_EQ(holder->Data().Palette.size(), 73u);
  EXPECT_EQ(holder->Data().Palette[0], kAutomaticColor);
  EXPECT_EQ(holder->Data().AutocorrectFileExts.size(), 55u);  // the listed ones
  EXPECT_EQ(options.OverusedWords.Left, kIntMin);
  EXPECT_EQ(options.Internal.XESort, 1);
}

// A fresh user's Paste Special offers rich text first: the system's environment names the
// format registered for "Rich Text Format", which is the remembered format's default.
TEST_F(OptionsTest, PasteSpecialFormatDefaultsToTheRegisteredRichTextFormat) {
  const uint32_t rtf = clip::RegisterClipboardFormat("Rich Text Format");
  ASSERT_NE(rtf, 0u);
  // Registering the same name again returns the same number, so the environment must arrive at the
  // value obtained above.
  EXPECT_EQ(SystemOptionsEnvironment().RichTextClipboardFormat, static_cast<int32_t>(rtf));
  TOptions fresh;
  // This holder keeps the system's own environment, unlike the fixture's, whose clipboard format
  // is a fixed number.
  TOptionsHolder systemHolder(fresh);
  TSettingsStorage empty;
  systemHolder.LoadAllFrom(empty);
  EXPECT_EQ(fresh.Internal.PasteSpec_Fmt, static_cast<int32_t>(rtf));
}

TEST_F(OptionsTest, EveryIntegerKeyIsClampedToItsRange) {
  for (bool high : {false, true}) {
    SCOPED_TRACE(high ? "above the range" : "below the range");
    std::map<std::string, std::vector<std::string>> ini;
    for (const TOptionSection& section : OptionSections())
      for (const TOptionKey& key : section.Keys) {
        if (!IsPlainRow(key) || IsBoolRow(key) || IsTextRow(key)) continue;
        // A range that reaches the end of 32 bits has no value beyond it on that side, so the row
        // is skipped. The checking loop below must use the same conditions as this one.
        if (high ? key.Max == kIntMax : key.Min == kIntMin) continue;
        // Computed in 64 bits so that going one past a limit cannot overflow.
        const int64_t out = high ? int64_t{key.Max} + 1 : int64_t{key.Min} - 1;
        ini[section.Name].push_back(std::string(key.Name) + "=" + std::to_string(out));
      }
    // A new holder keeps the values of the first pass from standing in for the second.
    MakeHolder();
    LoadIni(ini);
    // FieldValue takes the field from the options and reads nothing from the store, so an empty
    // one will do.
    TSettingsStorage empty;
    int checked = 0;
    for (const TOptionSection& section : OptionSections())
      for (const TOptionKey& key : section.Keys) {
        if (!IsPlainRow(key) || IsBoolRow(key) || IsTextRow(key)) continue;
        if (high ? key.Max == kIntMax : key.Min == kIntMin) continue;
        SCOPED_TRACE(std::string(section.Name) + "\\" + key.Name);
        TOptionsIO io = Io(empty);
        // The nearer limit must come back, in the form the field's type can hold.
        EXPECT_EQ(FieldValue(io, key).Number, AsFieldType(key, high ? key.Max : key.Min));
        ++checked;
      }
    EXPECT_GT(checked, 50);
  }
}

TEST_F(OptionsTest, EveryBooleanAndTextKeyReadsWhatIsStored) {
  std::map<std::string, std::vector<std::string>> ini;
  for (const TOptionSection& section : OptionSections())
    for (const TOptionKey& key : section.Keys) {
      if (!IsPlainRow(key)) continue;
      // The opposite of the default is stored, so a key that is never read cannot pass by chance.
      if (IsBoolRow(key))
        ini[section.Name].push_back(std::string(key.Name) + (key.Default ? "=0" : "=1"));
      if (IsTextRow(key)) ini[section.Name].push_back(std::string(key.Name) + "=zz");
    }
  LoadIni(ini);
  TSettingsStorage empty;
  for (const TOptionSection& section : OptionSections())
    for (const TOptionKey& key : section.Keys) {
      if (!IsPlainRow(key) || !(IsBoolRow(key) || IsTextRow(key))) continue;
      SCOPED_TRACE(std::string(section.Name) + "\\" + key.Name);
      TOptionsIO io = Io(empty);
      const TFieldValue v = FieldValue(io, key);
      if (v.IsText)
        EXPECT_EQ(v.Text, "zz");
      else
        EXPECT_EQ(v.Number, key.Default ? 0 : 1);
    }
}

// ---- Keys with rules of their own -----------------------------------------------------------

TEST_F(OptionsTest, DefaultFormatNamesReadInAnyCase) {
  // Format names are matched in any case, and the one kept as text comes back in capitals.
  LoadIni({{"DefDocTemplates", {"DefDocFmt=docx"}}, {"Internal", {"SaveSelAs_DefDocFmt=Txt"}}});
  EXPECT_EQ(options.General.DefDocTemplates.DefDocFmt, dfDOCX);
  EXPECT_EQ(options.Internal.SaveSelAs_DefDocFmt, "TXT");
  // A name that cannot serve here turns into RTF instead of keeping the earlier value, DOCX or
  // TXT.
  LoadIni({{"DefDocTemplates", {"DefDocFmt=wri"}}, {"Internal", {"SaveSelAs_DefDocFmt=dot"}}});
  EXPECT_EQ(options.General.DefDocTemplates.DefDocFmt, dfRTF);  // cannot be saved
  EXPECT_EQ(options.Internal.SaveSelAs_DefDocFmt, "RTF");
}

TEST_F(OptionsTest, StoredValuesWithRules) {
  // Each entry is out of range, damaged or subject to a rule of its own. Some values are changed
  // at loading, and the end of the test checks that what is written back follows the same rules.
  LoadIni({{"Internal",
            {"SavePictDlgFilter=9", "InsTableRows=0", "NoteKind=1", "OptMsgs=0102",
             "LastRunVer=20000000", "LstGal_Modified=0", "LastBulPic=/x.png",
             "SaveSelAs_DefDocFmt=odt"}},
           {"General",
            {"NewDoc_Index=7", "NewDocsContNum=0",
             "FontSizes=01000000180000001800000"
             "0a00f000014000000"}},
           {"View",
            {"DefZoom=5", "ControlBoardTab=7", "DisabledControlBoardTabs=1023", "FS_GUI=300",
             "Toolbars=0"}},
           {"Print", {"BookletSize=30"}},
           {"Spellcheck", {"Flags2=0"}},
           {"LoadSave", {"kindlegen_cmdline="}},
           {"ColorScheme", {"ColPal=?", "ColDlg_CustCols=" + std::string(127, 'a')}},
           {"ColorScheme\\UsrSchemes2",
            {"Count=3", "Name0=Dusk", "Data0=d0", "Name1=", "Data1=d1", "Name2=Dawn", "Data2=d2"}},
           {"Internal\\FindReplace",
            {"StringsToFindW=31", "Find_A=41004200", "Find_B=4300", "StringsToReplaceW=1",
             "Replace_A=zz"}}});
  EXPECT_EQ(options.Internal.SavePictDlgFilter, 7);
  EXPECT_EQ(options.Internal.InsTableRows, 1);
  // The file holds one less than the option, so 1 is read as 2 and written as 1 again.
  EXPECT_EQ(options.Internal.NoteKind, 2);
  // Two hexadecimal digits per message: "0102" answers the first two, and the rest of the 53 stay
  // 0.
  std::vector<uint8_t> answers(53, 0);
  answers[0] = 1;
  answers[1] = 2;
  EXPECT_EQ(holder->Data().OptionalMessages, answers);
  EXPECT_TRUE(options.Internal.LstGal_Modified);  // settings of a version before 3
  EXPECT_EQ(options.Internal.LastBulPic, "");
  EXPECT_EQ(options.Internal.SaveSelAs_DefDocFmt, "RTF");
  EXPECT_EQ(options.NewDoc.Index, 1);
  EXPECT_EQ(options.Internal.SavePict_Index, 1);
  // 1, 24, 24, 4000 (0xfa0), 20: the sizes in range, sorted, once each.
  EXPECT_EQ(holder->Data().FontSizes, (std::vector<int32_t>{20, 24}));
  EXPECT_EQ(options.View.DefZoom, 0);
  // The file stores the page and the option holds its position; page 7 stands at position 2.
  EXPECT_EQ(options.View.ControlBoardTab, 2);
  // 1023 disables all ten pages. One must remain, so the lowest bit is cleared.
  EXPECT_EQ(options.View.DisabledControlBoardTabs, 0x3FE);
  // The field is a single byte, which keeps 44 of the 300.
  EXPECT_EQ(options.View.FS_GUI, 300 & 0xFF);
  EXPECT_EQ(options.View.Toolbars, 0);  // read: the screen is taller than 767 pixels
  EXPECT_EQ(options.Print.BookletSize, 28);
  EXPECT_EQ(options.Spellcheck.Flags2, 32);
  EXPECT_FALSE(options.Edit.PowerType);
  EXPECT_TRUE(options.Edit.PowerType_AutoDisabled);
  EXPECT_EQ(options.LoadSave.kindlegen_cmdline, "\"%1\"");
  // "?" is not a usable palette and leaves the automatic colour alone. It is not the default of 73
  // colours either, and it is written back as "?".
  EXPECT_EQ(holder->Data().Palette, std::vector<uint32_t>{kAutomaticColor});
  // Sixteen colours need 128 digits. With 127 the whole value is dropped and the colour counts as
  // unset.
  EXPECT_EQ(holder->Data().CustomColors[0], 0xFFFFFFFFu);
  // The second scheme has no name and is dropped, and the third moves up.
  EXPECT_EQ(holder->Data().UserSchemes,
            (std::vector<TNamedColorScheme>{{"Dusk", "d0"}, {"Dawn", "d2"}}));
  // The stored count of 31 is cut to 30.
  ASSERT_EQ(options.Internal.FindReplace.FindHistory.size(), 30u);
  EXPECT_EQ(options.Internal.FindReplace.FindHistory[0], u"AB");
  EXPECT_EQ(options.Internal.FindReplace.FindHistory[1], u"C");
  // Settings of a version that kept histories as hexadecimal units: such entries are decoded,
  // any other entry is text.
  EXPECT_EQ(options.Internal.FindReplace.ReplaceHistory, std::vector<std::u16string>{u"zz"});

  const std::string text = WriteIni();
  // Each line is searched for with the line ends on both sides, so the tail of a longer name
  // cannot match. "FontSizes" shows 20 and 24 as 14 and 18 in hexadecimal, four bytes each, lowest
  // first.
  for (const char* line :
       {"NoteKind=1", "ControlBoardTab=7", "DisabledControlBoardTabs=1022", "ColPal=?",
        "Find_A=AB", "HistoriesAsText=1", "FontSizes=1400000018000000", "MouseMode=0"})
    EXPECT_NE(text.find(std::string("\r\n") + line + "\r\n"), std::string::npos) << line;
  // 53 messages take 106 digits: the four stored ones and 102 zeros.
  EXPECT_NE(text.find("OptMsgs=0102" + std::string(102, '0')), std::string::npos);
}

// The histories are written as text; text that looks hexadecimal stays text once the
// settings say so, and stored histories of the older hexadecimal form are read on.
TEST_F(OptionsTest, FindHistoriesAreTextAndOldHexadecimalOnesAreRead) {
  // "CAFE" and "2024" also read as hexadecimal units, so they would come back as other characters
  // if the marker were ignored.
  options.Internal.FindReplace.FindHistory = {u"CAFE", u"t\u00e9a\u20AC", u" two  words "};
  options.Internal.FindReplace.ReplaceHistory = {u"2024"};
  const std::string text = WriteIni();
  // The file holds UTF-8. The literal is split before the "a" because "\xA9a" would be read as one
  // longer escape.
  for (const std::string line : {"Find_A=CAFE", "Find_B=t\xC3\xA9" "a\xE2\x82\xAC", "Find_C= two  words ", "Replace_A=2024"})
    EXPECT_NE(text.find("\r\n" + line + "\r\n"), std::string::npos) << line;
  // A copy is needed because MakeHolder resets options.
  const TFindReplaceOptions written = options.Internal.FindReplace;
  TIniFile ini(dir.Path("out.ini"), TIniFile::kRead);
  MakeHolder();
  holder->LoadAllFrom(ini);
  EXPECT_EQ(options.Internal.FindReplace.FindHistory, written.FindHistory);
  EXPECT_EQ(options.Internal.FindReplace.ReplaceHistory, written.ReplaceHistory);

  // This text lacks the marker for plain histories, so entries that decode are decoded: "4100" is
  // an A, while "plain" is no hexadecimal and stays as it is.
  LoadIni({{"Internal\\FindReplace",
            {"StringsToFindW=3", "Find_A=" + EncodeHistoryText(u"t\u00e9a"), "Find_B=plain", "Find_C=4100",
             "StringsToReplaceW=1", "Replace_A=" + EncodeHistoryText(u"CAFE")}}});
  EXPECT_EQ(options.Internal.FindReplace.FindHistory, (std::vector<std::u16string>{u"t\u00e9a", u"plain", u"A"}));
  EXPECT_EQ(options.Internal.FindReplace.ReplaceHistory, std::vector<std::u16string>{u"CAFE"});
}

TEST_F(OptionsTest, NormalizedNumbers) {
  struct Case {
    // Sizes come down to a multiple of four (30 gives 28) and stay between 4 and 64, so 3 rises to
    // 4 and 100 drops to 64. The largest integer, which is also the default, passes unchanged.
    int32_t stored, booklet;
  } cases[] = {{30, 28}, {100, 64}, {3, 4}, {64, 64}, {65, 64}, {kIntMax, kIntMax}, {4, 4}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeBookletSize(c.stored), c.booklet) << c.stored;

  // Negative values down to -4 are kept and lower ones become -4. 5 turns into 0 while 10 is kept,
  // and 600 is cut to 500.
  for (auto [stored, zoom] :
       std::vector<std::pair<int, int>>{{5, 0}, {-4, -4}, {600, 500}, {-9, -4}, {10, 10}}) {
    MakeHolder();
    LoadIni({{"View", {"DefZoom=" + std::to_string(stored)}}});
    EXPECT_EQ(options.View.DefZoom, zoom) << stored;
  }
}

TEST_F(OptionsTest, ControlBoardPagesAndPositions) {
  // Pages and positions number the same ten pages in two orders; going there and back for each
  // position shows that no two share a page.
  for (uint8_t position = 0; position < 10; ++position)
    EXPECT_EQ(ControlBoardPageToPosition(ControlBoardPositionToPage(position)), position);
  EXPECT_EQ(ControlBoardPageToPosition(7), 2);
  EXPECT_EQ(ControlBoardPositionToPage(6), 9);
  // Sets of pages are bit masks, so converting one moves each bit: page 7 becomes bit 2.
  EXPECT_EQ(ControlBoardPagesToPositions(1u << 7), 1u << 2);
  EXPECT_EQ(ControlBoardPositionsToPages(ControlBoardPagesToPositions(0x2A5)), 0x2A5);
  // All ten bits set would disable every page. Bit 0 is cleared then; a mask that already leaves a
  // page enabled is not changed.
  uint16_t all = 0x3FF;
  KeepOneControlBoardPage(all);
  EXPECT_EQ(all, 0x3FE);
  uint16_t some = 0x3FE;
  KeepOneControlBoardPage(some);
  EXPECT_EQ(some, 0x3FE);
}

TEST_F(OptionsTest, ScreenDependentKeys) {
  // The rows stand on both sides of the limits: screens 600 and 768 pixels high, and versions
  // 30001999 and 30002000. The status bar panels are not stored, so their defaults differ by
  // screen width.
  struct Case {
    int32_t width, height, lastRunVer;
    const char* stored;
    uint8_t toolbars, docBarAlign;
    int32_t panels;
  } cases[] = {
      {1024, 600, 0, "1", 2, 1, 0x7C075},          // short screen: hidden automatically
      {1024, 768, 0, "1", 1, 1, 0x7C075},          // 768 high: read
      {1280, 600, 30000000, "1", 1, 1, 0x7C27F},   // version 3 settings: read
      {1920, 1080, 30001999, "1", 1, 0, 0x7DA7F},  // wide screen, older settings: embedded
      {1920, 1080, 30002000, "1", 1, 1, 0x7DA7F},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    MakeHolder();
    // The screen has to be set before loading, since the rules look at it while they read the
    // keys.
    holder->Environment().ScreenWidth = c.width;
    holder->Environment().ScreenHeight = c.height;
    LoadIni(
        {{"Internal", {"LastRunVer=" + std::to_string(c.lastRunVer)}},
         {"View", {std::string("Toolbars=") + c.stored, std::string("DocBarAlign=") + c.stored}}});
    EXPECT_EQ(options.View.Toolbars, c.toolbars);
    EXPECT_EQ(options.View.DocBarAlign, c.docBarAlign);
    EXPECT_EQ(options.View.SBarPanels3, c.panels);
  }
}

TEST_F(OptionsTest, MainWindowIsKeptPerScreenSize) {
  std::vector<TMainWindowOptions> placed;
  // Stands in for the real window and records each place it is given; one load must call it
  // exactly once.
  holder->Program().PlaceMainWindow = [&](const TMainWindowOptions& w) { placed.push_back(w); };
  LoadIni(
      {{"Internal\\MainWnd",
        {"State=1", "x_1920x1080=10", "y_1920x1080=20", "cx_1920x1080=100", "cy_1920x1080=1000"}}});
  // State 1 is read as 0, and a width of 100 is raised to the smallest allowed, 370.
  EXPECT_EQ(options.Internal.MainWnd, (TMainWindowOptions{0, 10, 20, 370, 1000}));
  EXPECT_EQ(placed.size(), 1u);

  const std::string text = WriteIni();
  EXPECT_NE(text.find("\r\nx_1920x1080=10\r\n"), std::string::npos);
  // Another screen: the defaults until a place is saved for it.
  MakeHolder();
  holder->Environment().ScreenWidth = 1280;
  holder->Environment().ScreenHeight = 1024;
  TIniFile ini(dir.Path("out.ini"), TIniFile::kRead);
  // The file has a place for 1920 x 1080 only, so its keys are not found under the new suffix.
  holder->LoadAllFrom(ini);
  // The state is shared by all screens and comes from the file. The place is computed with whole
  // numbers rounded down: 1280 / 6 gives 213, 1024 / 6 gives 170, and two thirds give 853 and 682.
  EXPECT_EQ(options.Internal.MainWnd, (TMainWindowOptions{0, 213, 170, 853, 682}));
  EXPECT_EQ(ScreenSizeSuffix(1920, 1080), "_1920x1080");
}

// The settings are input: a stored place that cannot be used gives the default place (a sixth
// of the screen in from its corner, two thirds of its size) and keeps the stored state.
TEST_F(OptionsTest, AnUnusableMainWindowPlaceGivesTheDefault) {
  const TMainWindowOptions fallback{0, 320, 180, 1280, 720};
  // A window that is merely too small is enlarged, while other faults discard the whole place. A
  // thin strip on the screen is not enough: at x 1900 or y 1070 some pixels would still show, yet
  // the default is used. The last row tries the ends of the 32-bit range.
  struct TCase {
    const char* What;
    int32_t X, Y, Cx, Cy;
    TMainWindowOptions Expected;
  } cases[] = {
      {"usable", 100, 50, 800, 600, {0, 100, 50, 800, 600}},
      {"smaller than the minimum", 100, 50, 200, 100, {0, 100, 50, 370, 370}},
      {"zero-sized", 100, 50, 0, 0, fallback},
      {"inside out", 900, 700, -800, -600, fallback},
      {"wider than the screen", 0, 0, 4000, 700, fallback},
      {"taller than the screen", 0, 0, 800, 1081, fallback},
      {"left of the screen", -2000, 100, 800, 600, fallback},
      {"right of the screen", 1900, 100, 800, 600, fallback},
      {"below the screen", 100, 1070, 800, 600, fallback},
      {"caption above the screen", 100, -300, 800, 600, fallback},
      {"far out", -2147483647, -2147483647, 2147483647, 2147483647, fallback},
  };
  for (const TCase& c : cases) {
    LoadIni({{"Internal\\MainWnd",
              {"State=0", "x_1920x1080=" + std::to_string(c.X), "y_1920x1080=" + std::to_string(c.Y),
               "cx_1920x1080=" + std::to_string(c.Cx), "cy_1920x1080=" + std::to_string(c.Cy)}}});
    EXPECT_EQ(options.Internal.MainWnd, c.Expected) << c.What;
  }
}

TEST_F(OptionsTest, SwitchesChooseTheWindowState) {
  // A switch on the command line wins over the stored state, in both directions, and may begin
  // with a hyphen or a slash.
  CommandLine({"-m"});
  LoadIni({{"Internal\\MainWnd", {"State=0"}}});
  EXPECT_EQ(options.Internal.MainWnd.State, 2);
  CommandLine({"/Restored"});
  LoadIni({{"Internal\\MainWnd", {"State=2"}}});
  EXPECT_EQ(options.Internal.MainWnd.State, 0);
}

TEST_F(OptionsTest, HexForms) {
  // Each UTF-16 unit takes four digits with the low byte first, so U+20AC is written AC20.
  EXPECT_EQ(EncodeHistoryText(u"A\u20AC"), "4100AC20");
  EXPECT_EQ(DecodeHistoryText("4100AC20"), u"A\u20AC");
  EXPECT_EQ(DecodeHistoryText("4100zz00410"), u"A");  // stops at a bad group
  EXPECT_EQ(DecodeOptionalMessages("").size(), 53u);
  // The list never has fewer than 53 answers but may have more: 120 digits keep all 60.
  EXPECT_EQ(DecodeOptionalMessages(std::string(120, 'f')).size(), 60u);
  EXPECT_EQ(DecodeOptionalMessages("zz01")[1], 1);  // a bad pair gives 0, the rest decodes
  EXPECT_EQ(DecodeFontSizes("1400000"), DefaultFontSizes());  // no whole group
  // The three digits after the first whole group of eight are ignored.
  EXPECT_EQ(DecodeFontSizes("14000000180"), std::vector<int32_t>{20});
  // The default list is written as an empty value, so it is not fixed in the file.
  EXPECT_EQ(EncodeFontSizes(DefaultFontSizes()), "");
  const std::string custom =
      EncodeCustomColors({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFFFFFF});
  // Sixteen colours at eight digits each.
  EXPECT_EQ(custom.size(), 128u);
  EXPECT_EQ(DecodeCustomColors(custom)[15], 0xFFFFFFu);
  // The palette is the automatic colour followed by the stored one. With seven digits there is no
  // whole colour and the default of 73 is used.
  EXPECT_EQ(DecodePalette("0000ff00").size(), 2u);
  EXPECT_EQ(DecodePalette("0000ff0").size(), 73u);
  EXPECT_EQ(EncodePalette(DecodePalette("")), "");
  EXPECT_EQ(EncodePalette(DecodePalette("0000ff00")), "0000ff00");
  EXPECT_EQ(SplitBars("a||b"), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(JoinBars({"a", "b"}), "a||b");
}

// The hash key of encrypted documents: 32 hex digits, written only when not the default.
TEST_F(OptionsTest, CodHashKeyIsWrittenOnlyWhenItDiffers) {
  EXPECT_EQ(options.LoadSave.CodHashKey, kDefaultCodHashKey);
  EXPECT_EQ(std::string(kDefaultCodHashKey.begin(), kDefaultCodHashKey.end()), "Quorvane COD key");
  EXPECT_EQ(WriteIni().find("CodHashKey"), std::string::npos);
  const std::string custom = "000102030405060708090a0b0c0d0eff";
  struct TCase {
    std::string stored;
    bool taken;
  };
  // Either case of digit is accepted. One digit more or less, a character that is not hexadecimal,
  // or an empty value is refused.
  for (const TCase& c : {TCase{custom, true}, TCase{"000102030405060708090A0B0C0D0EFF", true},
                         TCase{custom + "0", false}, TCase{custom.substr(1), false},
                         TCase{"zz0102030405060708090a0b0c0d0eff", false}, TCase{"", false}}) {
    LoadIni({{"LoadSave", {"CodHashKey=" + c.stored}}});
    // The same holder is used for every case, so a refused value must also bring the default back
    // after a key taken earlier.
    EXPECT_EQ(options.LoadSave.CodHashKey != kDefaultCodHashKey, c.taken) << c.stored;
  }
  LoadIni({{"LoadSave", {"CodHashKey=" + custom}}});
  EXPECT_EQ(options.LoadSave.CodHashKey[15], 0xFF);
  EXPECT_NE(WriteIni().find("\r\nCodHashKey=" + custom + "\r\n"), std::string::npos);
}

// ---- Per-document binary values ------------------------------------------------------------

TEST_F(OptionsTest, FileNamesArePrefixPacked) {
  const std::string first = "/home/user/docs/a.rtf";  // 16 characters shared with the next
  const std::string second = "/home/user/docs/b.rtf";
  // The leading byte is the number of shared characters plus 13: 16 give 29. It stays below 32,
  // under the printable characters a full name starts with.
  EXPECT_EQ(PackFileName(second, first), std::string(1, char(29)) + "b.rtf");
  const std::string deep1 = "/home/user/documents/projects/one.rtf";
  // 18 is the most that can be packed, since 18 + 13 is 31. The other twelve shared characters are
  // written out again.
  const std::string deep2 = "/home/user/documents/projects/two.rtf";  // 30 shared: 18 kept
  const std::string packed = PackFileName(deep2, deep1);
  EXPECT_EQ(packed, std::string(1, char(31)) + deep2.substr(18));
  // Unpacking needs the same previous name that was used for packing, so a list has to be decoded
  // from its start and in order.
  EXPECT_EQ(UnpackFileName(packed, deep1), deep2);
  EXPECT_EQ(PackFileName("/x", "/y"), "/x");  // one shared character is not packed
  // The byte asks for 18 characters and the previous name has two, so only those are taken.
  EXPECT_EQ(UnpackFileName(std::string(1, char(31)) + "z", "ab"), "abz");  // short previous

  std::vector<TWritingDataEntry> entries = {{first, {}}, {second, {}}};
  entries[1].Record = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  // Names and their 12-byte records survive together, including the second name, which is packed
  // against the first.
  EXPECT_EQ(DecodeWritingData(EncodeWritingData(entries)), entries);
  std::vector<TEbookMetaEntry> meta = {{first, {1, 2}}, {second, {}}};
  EXPECT_EQ(DecodeEbookMeta(EncodeEbookMeta(meta)), meta);
}

TEST_F(OptionsTest, DamagedBinaryValuesGiveWhatFits) {
  std::vector<TWritingDataEntry> entries = {{"/a/one", {}}, {"/a/two", {}}};
  std::vector<uint8_t> block = EncodeWritingData(entries);
  // Cuts the block at every possible length. The last entry can then never be whole, so at most
  // the first may come back.
  for (size_t cut = 0; cut < block.size(); ++cut) {
    const std::vector<uint8_t> part(block.begin(), block.begin() + static_cast<ptrdiff_t>(cut));
    EXPECT_LE(DecodeWritingData(part).size(), 1u);
  }
  // A record size larger than the block, a huge metadata length.
  EXPECT_TRUE(DecodeWritingData({0xFF, 0xFF, 1, 'a', 0}).empty());
  EXPECT_TRUE(DecodeEbookMeta({1, 'a', 0xFF, 0xFF, 0xFF, 0xFF, 1}).empty());
  // A short record is zero-filled.
  const auto shortRecord = DecodeWritingData({4, 0, 1, 'a', 9, 0, 0, 0});
  // The block reads: record size 4 in two bytes, name length 1, the name, then four bytes with day
  // 9. The rest of the record is not in the data.
  ASSERT_EQ(shortRecord.size(), 1u);
  EXPECT_EQ(WritingDataDay(shortRecord[0]), 9);

  std::vector<uint8_t> out;
  EXPECT_FALSE(InflateBytes({1, 2, 3}, out));
  // 100000 equal bytes pack into very little, so a limit on the packed size alone would say
  // nothing about the memory needed.
  const std::vector<uint8_t> packed = DeflateBytes(std::vector<uint8_t>(100000, 7));
  EXPECT_FALSE(InflateBytes(packed, out, 99999));  // over the limit
  // A refused inflation leaves no partial output behind.
  EXPECT_TRUE(out.empty());
  EXPECT_TRUE(InflateBytes(packed, out, 100000));
  EXPECT_EQ(out.size(), 100000u);
  // Half of the packed data has no end mark and is refused, even though its beginning could be
  // unpacked.
  const std::vector<uint8_t> truncated(packed.begin(),
                                       packed.begin() + static_cast<ptrdiff_t>(packed.size() / 2));
  EXPECT_FALSE(InflateBytes(truncated, out));

  // The first value is hexadecimal but does not inflate, the second is not hexadecimal at all.
  // Both load as empty lists without raising.
  LoadIni({{"WritingData", {"Count=1", "0=789c0000"}}, {"EbookMeta", {"Count=1", "0=zz"}}});
  EXPECT_TRUE(holder->Data().WritingData.empty());
  EXPECT_TRUE(holder->Data().EbookMeta.empty());
}

TEST_F(OptionsTest, StaleEntriesAreDroppedAtSaving) {
  // Writes the day into the first four bytes of the record, lowest byte first.
  auto entry = [](const std::string& name, int32_t day) {
    TWritingDataEntry e{name, {}};
    for (int i = 0; i < 4; ++i)
      e.Record[static_cast<size_t>(i)] = static_cast<uint8_t>(day >> (8 * i));
    return e;
  };
  // Decides by the name alone, so the test needs no files; the next function counts names under
  // "/local" as lying on a drive that is present.
  auto exists = [](const std::string& name) { return name.find("gone") == std::string::npos; };
  auto onDrive = [](const std::string& name) { return name.rfind("/local", 0) == 0; };
  // The first two entries stand on either side of the age limit: 180 days are kept, 181 are not.
  std::vector<TWritingDataEntry> entries = {entry("/local/a", 1000 - 180),
                                            entry("/local/b", 1000 - 181),
                                            entry("/local/gone", 1000), entry("/stick/gone", 1000)};
  std::vector<TWritingDataEntry> kept = entries;
  // With false, a missing file is forgotten only if its drive is there: "/stick/gone" may come
  // back with its drive, "/local/gone" will not.
  DropStaleWritingData(kept, 1000, false, exists, onDrive);
  EXPECT_EQ(kept, (std::vector<TWritingDataEntry>{entries[0], entries[3]}));
  kept = entries;
  // With true, every missing file is dropped, wherever it was.
  DropStaleWritingData(kept, 1000, true, exists, onDrive);
  EXPECT_EQ(kept, std::vector<TWritingDataEntry>{entries[0]});

  std::vector<TEbookMetaEntry> meta = {{"/local/gone", {}}, {"/stick/gone", {}}, {"/local/x", {}}};
  DropStaleEbookMeta(meta, false, exists, onDrive);
  EXPECT_EQ(meta.size(), 2u);
}

TEST_F(OptionsTest, BinaryValuesRoundTripThroughTheStore) {
  const std::string docs = ProgramFolder(4);
  const std::string file = docs + "letter.rtf";
  // The file must really exist, because saving drops entries whose files are gone.
  std::ofstream(file) << "x";
  TWritingDataEntry e{file, {}};
  // Ten days old and so well inside the limit of 180.
  const int32_t day = holder->Environment().Today - 10;
  std::memcpy(e.Record.data(), &day, 4);
  // The second entry names a file that was never made and must be absent after the round trip.
  holder->Data().WritingData = {e, {docs + "missing.rtf", {}}};
  holder->Data().EbookMeta = {{file, {1, 2, 3}}};
  const std::string text = WriteIni();
  MakeHolder();
  TIniFile ini(dir.Path("out.ini"), TIniFile::kRead);
  holder->LoadAllFrom(ini);
  EXPECT_EQ(holder->Data().WritingData, std::vector<TWritingDataEntry>{e});
  EXPECT_EQ(holder->Data().EbookMeta, (std::vector<TEbookMetaEntry>{{file, {1, 2, 3}}}));
}

TEST_F(OptionsTest, OverusedWordsLanguageData) {
  // The members are the language, the current lists and the default lists. A record is written
  // only if the lists differ from the defaults.
  TOverusedLangData changed{0x0409, {{{"very", "really"}, {}, {"a"}, {}}}, {}};
  TOverusedLangData asDefault{0x0407, {{{"sehr"}, {}, {}, {}}}, {{{"sehr"}, {}, {}, {}}}};
  TOverusedLangData untouched{0x040C, {}, {}};
  // Lists emptied by the user while a default is not empty: a record with four empty lists.
  TOverusedLangData emptied{0x0809, {}, {}};
  emptied.Defaults[kOverusedIgnorePairsList] = DefaultOverusedIgnorePairs(0x0809);
  const std::vector<uint8_t> block = BuildLangCustomData({changed, asDefault, untouched, emptied});
  std::vector<TOverusedLangData> parsed;
  ASSERT_TRUE(ParseLangCustomData(block, parsed));
  // The language whose lists equal its defaults and the one with nothing in either leave no
  // record.
  ASSERT_EQ(parsed.size(), 2u);
  EXPECT_EQ(parsed[0].LangId, 0x0409u);
  EXPECT_EQ(parsed[0].Lists, changed.Lists);
  EXPECT_EQ(parsed[1].LangId, 0x0809u);
  EXPECT_EQ(parsed[1].Lists, emptied.Lists);
  // Parsing sets the defaults, so records parsed and built again are kept, the emptied one too.
  EXPECT_EQ(parsed[1].Defaults, emptied.Defaults);
  // Building from the parsed records gives the same bytes, so loading and saving does not alter
  // the block.
  EXPECT_EQ(BuildLangCustomData(parsed), block);
  EXPECT_TRUE(BuildLangCustomData({asDefault, untouched}).empty());
  // A list length beyond the block.
  EXPECT_FALSE(ParseLangCustomData(DeflateBytes({9, 4, 0, 0, 0xFF, 0xFF, 0, 0}), parsed));
  EXPECT_FALSE(ParseLangCustomData({1, 2}, parsed));

  // A parsed block is built from the records, and a fresh read gives the emptied list back
  // as empty.
  holder->Data().OverusedLanguages = {emptied};
  // The flag decides what is saved: set, the block is built from the records; clear, the bytes as
  // loaded are written.
  holder->Data().LangCustomDataParsed = true;
  WriteIni();
  MakeHolder();
  {
    // The block ends the ini's life before WriteIni below replaces the same file.
    TIniFile ini(dir.Path("out.ini"), TIniFile::kRead);
    holder->LoadAllFrom(ini);
  }
  // Loading only stores the block. It is parsed here, as a later user of the data would have to
  // do.
  ASSERT_TRUE(ParseLangCustomData(holder->Data().LangCustomData, parsed));
  ASSERT_EQ(parsed.size(), 1u);
  EXPECT_EQ(parsed[0].LangId, 0x0809u);
  EXPECT_TRUE(parsed[0].Lists[kOverusedIgnorePairsList].empty());

  // Unparsed data goes back unchanged, under "OverusedWords\".
  holder->Data().LangCustomDataParsed = false;
  holder->Data().LangCustomData = {0xDE, 0xAD};
  const std::string text = WriteIni();
  EXPECT_NE(
      text.find("[\\Software\\Quorvane Word Processor\\OverusedWords\\LangCustomData]\r\n0=dead"),
      std::string::npos);
}

// ---- Holder --------------------------------------------------------------------------------

TEST_F(OptionsTest, DlsAndSsiWriteEverySectionInOrder) {
  // The first switch keeps stored settings from being loaded, the second sends the saving to an
  // ini file. Together they write pure defaults.
  CommandLine({"-dls", "/ssi"});
  MakeHolder();
  holder->LoadAll();
  // The read store is not an ini file, so the values that follow come from defaults.
  EXPECT_EQ(dynamic_cast<TIniFile*>(&holder->ReadStorage()), nullptr);
  EXPECT_EQ(options.Internal.SavePictDlgFilter, 1);
  holder->SaveAll();
  const std::string text = ReadText(ProgramFolder(4) + "Quorvane.ini");
  // The list is the order of the saving steps. A new section has to be entered here at the place
  // where the holder writes it.
  const std::vector<std::string> expected = {"Internal",
                                             "Internal\\TOC",
                                             "Internal\\Envelopes",
                                             "Internal\\Envelopes\\AddrFont",
                                             "Internal\\MainWnd",
                                             "Internal\\FindReplace",
                                             "NewDocParams",
                                             "Preview",
                                             "General",
                                             "DefDocTemplates",
                                             "RecentDocs",
                                             "OpenDoc_Files",
                                             "SaveDocAs_Files",
                                             "InsertDoc_Files",
                                             "InsertPicture_Folders",
                                             "InsertPicture_Files",
                                             "View",
                                             "Edit",
                                             "LoadSave",
                                             "Print",
                                             "PageNum",
                                             "FontHistory",
                                             "FavSymbols",
                                             "ColorScheme",
                                             "ColorScheme\\UsrSchemes2",
                                             "Spellcheck",
                                             "Autocorrect",
                                             "SaveAsWeb",
                                             "ClipLib",
                                             "DateTime",
                                             "OverusedWords",
                                             "OverusedWords\\LangCustomData",
                                             "WritingData",
                                             "EbookMeta"};
  EXPECT_EQ(Heads(text), expected);
  EXPECT_NE(text.find("LastRunVer=30209000"), std::string::npos);
  // Saving counts the run, so even a first start leaves 1.
  EXPECT_NE(text.find("RunCount=1"), std::string::npos);
  EXPECT_EQ(holder->StateFlags(), 0);
}

TEST_F(OptionsTest, IniRegistryIniRoundTrip) {
  // Options away from their defaults, written to an ini file.
  TSettingsStorage defaults;
  // Loading from an empty store gives each key its default first; the changes below are then the
  // only differences.
  holder->LoadAllFrom(defaults);
  options.Internal.SavePictDlgFilter = 4;
  options.Internal.INDEX_Instr = u"INDEX \\c \"2\" \u00e9";
  options.Internal.FindReplace.FindHistory = {u"one", u"t\u00e9o"};
  options.Internal.Envelopes.AddrFont = "Arial;12";
  options.General.DocsToKeep = 4;
  options.View.ControlBoardTab = 6;
  options.Edit.HLinkColor = 0x123456;
  options.Print.BookletSize = 16;
  options.Spellcheck.Flags2 = 0x01F0;
  options.LoadSave.DocFolder = ProgramFolder(4) + "Documents/";
  holder->Data().FontHistory = {"Calibri", "Cambria"};
  holder->Data().Palette = {kAutomaticColor, 0x00FF00};
  holder->Data().UserSchemes = {{"Night", "0102"}};
  test::SetItems(holder->Data().RecentLists[0].Names(), {"/tmp/a.rtf"});
  holder->Data().DateTime.ForLanguage(1033).LastUsed = 3;
  holder->Data().DateTime.ForLanguage(1033).Changed = true;
  TOptionsHolder& first = *holder;
  first.SaveToIniFile(options, dir.Path("first.ini"));

  MakeHolder();
  TIniFile ini(dir.Path("first.ini"), TIniFile::kRead);
  holder->LoadAllFrom(ini);
  // Kept as a copy, because the next MakeHolder resets options and the values are needed for both
  // later comparisons.
  const TOptions fromIni = options;
  const std::vector<std::string> fonts = holder->Data().FontHistory;
  holder->SaveToRegistry(options);

  MakeHolder();
  TRegistryEx registry;
  holder->LoadAllFrom(registry);
  TOptions fromRegistry = options;
  // Each saving raises the run count by one. It is checked and set back so that the whole
  // structures can be compared.
  EXPECT_EQ(fromRegistry.Internal.RunCount, fromIni.Internal.RunCount + 1);
  fromRegistry.Internal.RunCount = fromIni.Internal.RunCount;
  EXPECT_EQ(fromRegistry, fromIni);
  EXPECT_EQ(holder->Data().FontHistory, fonts);
  EXPECT_EQ(holder->Data().Palette, (std::vector<uint32_t>{kAutomaticColor, 0x00FF00}));
  EXPECT_EQ(holder->Data().UserSchemes, (std::vector<TNamedColorScheme>{{"Night", "0102"}}));
  EXPECT_EQ(test::Items(holder->Data().RecentLists[0].Names()), std::vector<std::string>{"/tmp/a.rtf"});

  options.Internal.RunCount = fromIni.Internal.RunCount - 1;  // so that both write the same count
  holder->SaveToIniFile(options, dir.Path("second.ini"));
  // Comparing whole files also covers lists and values that live in the holder's data and not in
  // TOptions.
  EXPECT_EQ(ReadText(dir.Path("second.ini")), ReadText(dir.Path("first.ini")));
  EXPECT_EQ(fromIni.Internal.FindReplace.FindHistory,
            (std::vector<std::u16string>{u"one", u"t\u00e9o"}));
  EXPECT_EQ(fromIni.View.ControlBoardTab, 6);
}

TEST_F(OptionsTest, ReadStoreChoice) {
  std::vector<std::string> errors;
  // A missing file named on the command line: defaults and a message.
  CommandLine({"-lsi", "-sfn", dir.Path("none.ini")});
  MakeHolder();
  // Must be set before the read store is asked for, because the missing file is reported while the
  // store is being chosen.
  holder->Program().ShowError = [&](const std::string& m) { errors.push_back(m); };
  TSettingsStorage& store = holder->ReadStorage();
  EXPECT_EQ(errors, std::vector<std::string>{"Cannot open file \"" + dir.Path("none.ini") + "\"."});
  // The switches now ask for the registry, but the store was already chosen and the same object
  // must be returned.
  CommandLine({"-lsr"});
  EXPECT_EQ(&holder->ReadStorage(), &store);  // chosen once
  EXPECT_EQ(store.KeyPrefix(), kSettingsKeyPrefix);

  // A bare name lies in the documents data folder.
  EXPECT_EQ(ResolveSettingsFileName("my.ini"), ProgramFolder(4) + "my.ini");
  EXPECT_EQ(ResolveSettingsFileName("/etc/my.ini"), "/etc/my.ini");
  // An empty file is enough: it exists, so it is opened as an ini instead of being reported.
  std::ofstream(ProgramFolder(4) + "my.ini") << "";
  CommandLine({"-lsi", "-sfn", "my.ini"});
  MakeHolder();
  EXPECT_NE(dynamic_cast<TIniFile*>(&holder->ReadStorage()), nullptr);
  // With no switches and normal mode the registry is read.
  CommandLine({});
  MakeHolder();
  EXPECT_NE(dynamic_cast<TRegistryEx*>(&holder->ReadStorage()), nullptr);
}

TEST_F(OptionsTest, PortableModeReadsTheRegistryWithoutIniAndWritesAnIni) {
  // The second argument turns portable mode on, in which settings lie in an ini file beside the
  // user's documents.
  InitProgramFolders(dir.Path("bin/quorvane"), true);
  MakeHolder();
  const std::string ini = ProgramFolder(4) + "Quorvane.ini";
  // No ini file exists yet, so the registry is read for this first run.
  EXPECT_NE(dynamic_cast<TRegistryEx*>(&holder->ReadStorage()), nullptr);
  holder->SaveAll();
  EXPECT_FALSE(ReadText(ini).empty());
  // A new holder is needed, as the old one keeps the registry it chose; this one finds the ini
  // just written.
  MakeHolder();
  EXPECT_NE(dynamic_cast<TIniFile*>(&holder->ReadStorage()), nullptr);

  // "dss": nothing is written.
  ::remove(ini.c_str());
  // The switch is read at saving, so the present holder obeys it. The file was removed first, so
  // an empty text means that none was written.
  CommandLine({"-dss"});
  holder->SaveAll();
  EXPECT_TRUE(ReadText(ini).empty());
}

// A writer that puts one section under a prefix of its own, which makes its place in the file easy
// to find.
struct TRecordingWriter : ISettingsWriter {
  explicit TRecordingWriter(std::string section) : Section(std::move(section)) {}
  void Save(TSettingsStorage& store) override {
    store.SetKeyPrefix("\\Elsewhere\\");  // the holder restores the prefix
    store.OpenSection(Section);
    store.WriteInteger("Saved", 1);
  }
  std::string Section;
};

TEST_F(OptionsTest, RegisteredWritersWriteAtTheirPlaces) {
  // Registered by reference, so they have to exist for as long as the holder may save.
  TRecordingWriter toolbars("Toolbars"), hotKeys("HotKeys"), rules("AutocorrectRules"),
      sounds("Sounds");
  holder->RegisterWriter(TSettingsWriterPoint::AfterInternal, toolbars);
  holder->RegisterWriter(TSettingsWriterPoint::AfterPageNum, hotKeys);
  holder->RegisterWriter(TSettingsWriterPoint::AfterAutocorrect, rules);
  holder->RegisterWriter(TSettingsWriterPoint::AfterBinaryValues, sounds);
  std::string text = WriteIni();
  // Takes text by reference, so it also searches the later text. The closing bracket keeps
  // "Internal" from matching "Internal\\TOC".
  auto at = [&](const std::string& head) { return text.find(head + "]"); };
  EXPECT_LT(at("Internal"), at("\\Elsewhere\\Toolbars"));
  EXPECT_LT(at("\\Elsewhere\\Toolbars"), at("Internal\\TOC"));
  // This point comes after the fonts and favourite symbols as well, just before the colour scheme.
  EXPECT_LT(at("FavSymbols"), at("\\Elsewhere\\HotKeys"));
  EXPECT_LT(at("\\Elsewhere\\HotKeys"), at("Processor\\ColorScheme"));
  EXPECT_LT(at("Processor\\Autocorrect"), at("\\Elsewhere\\AutocorrectRules"));
  EXPECT_LT(at("EbookMeta"), at("\\Elsewhere\\Sounds"));
  holder->UnregisterWriter(sounds);
  text = WriteIni();
  EXPECT_EQ(at("\\Elsewhere\\Sounds"), std::string::npos);
}

TEST_F(OptionsTest, ListGalleryIsWrittenFromItsDocumentOrCopied) {
  holder->Program().GetListGalleryRtf = [](std::string& rtf) {
    // In RTF a backslash before a line end means a new paragraph. It is written as "\\par "
    // instead, since a line end would break the value in the ini.
    rtf = "{\\rtf1 a\\\r\nb}";
    return true;
  };
  std::string text = WriteIni();
  EXPECT_NE(text.find("[\\Software\\Quorvane Word Processor\\ListGallery]\r\n0={\\rtf1 a\\par "),
            std::string::npos);

  // No gallery document: an ini file gets the read store's value unchanged.
  const std::string source = dir.Path("source.ini");
  std::ofstream(source)
      << "[\\Software\\Quorvane Word Processor\\ListGallery]\r\nCount=1\r\n0=kept\r\n";
  // The file is named through the switches because the copy is taken from the read store, which
  // LoadAll then chooses.
  CommandLine({"-lsi", "-sfn", source});
  MakeHolder();
  holder->LoadAll();
  text = WriteIni();
  // The value is copied as it is, without conversion, and the count follows it.
  EXPECT_NE(text.find("ListGallery]\r\n0=kept\r\nCount=1"), std::string::npos);
}

TEST_F(OptionsTest, ApplyToProgramCutsListsAndHistories) {
  std::vector<std::string> calls;
  TOptionsProgram& p = holder->Program();
  p.LoadColorPalette = [&](const std::string&) { calls.push_back("palette"); };
  p.SetClipboardHistory = [&](bool keep, int32_t n) {
    calls.push_back("clipboard " + std::to_string(keep) + " " + std::to_string(n));
  };
  p.ReloadLexicons = [&] { calls.push_back("lexicons"); };
  // Keeping no documents empties the recent lists when the options are applied.
  options.General.DocsToKeep = 0;
  test::SetItems(holder->Data().RecentLists[0].Names(), {"/a", "/b"});
  options.Internal.FindReplace.FindHistory = {u"x"};
  holder->ApplyToProgram();
  EXPECT_EQ(holder->Data().RecentLists[0].Names().GetCount(), 0);
  EXPECT_TRUE(options.Internal.FindReplace.FindHistory.empty());
  // Besides the arguments this fixes the order: palette, clipboard history, lexicons.
  EXPECT_EQ(calls, (std::vector<std::string>{"palette", "clipboard 0 0", "lexicons"}));

  std::vector<int32_t> commands;
  // The program reports mouse mode 3. Asking for 5 runs command 705, and asking for 3 runs nothing
  // because it is already set.
  p.MouseMode = [] { return 3; };
  p.ExecuteCommand = [&](int32_t c) { commands.push_back(c); };
  holder->ApplyViewFlags(TViewFlags{true, false, 3, true, 5});
  holder->ApplyViewFlags(TViewFlags{true, false, 3, true, 3});
  EXPECT_EQ(commands, std::vector<int32_t>{705});
  options.View.ToolbarStyle = 1;
  options.View.ToolbarAlign = 2;
  EXPECT_EQ(EffectiveToolbarAlign(options), 0);
}

TEST_F(OptionsTest, SecretsAndCommandLinesAreKeptAsTheyAre) {
  options.LoadSave.ReuseEncPass = 3;
  options.LoadSave.kindlegen_cmdline = "\"%1\" -c2; rm -rf ~";
  const std::string text = WriteIni();
  // The value is written back as it was set.
  EXPECT_NE(text.find("\r\nReuseEncPass=3\r\n"), std::string::npos);
  // Quotes, the percent sign and the semicolon go into the file literally. The semicolon must not
  // start a comment, or the rest of the line would be lost.
  EXPECT_NE(text.find("\r\nkindlegen_cmdline=\"%1\" -c2; rm -rf ~\r\n"), std::string::npos);
}

TEST(DayNumber, CountsYearsMonthsAndDays) {
  // A year counts 365 and a month 31 days, whatever their real length. 31 December 2024 thus adds
  // 12 * 31 + 31 = 403 to its year, and 1 January 2025 adds 365 + 32 = 397 to the same year, which
  // makes the difference of -6 below.
  EXPECT_EQ(DayNumber(MakeDate(2024, 3, 15)), 2024 * 365 + 3 * 31 + 15);
  EXPECT_LT(DayNumber(MakeDate(2024, 2, 29)), DayNumber(MakeDate(2024, 3, 1)));
  // Coarse: the last days of a year count more than the first days of the next.
  EXPECT_EQ(DayNumber(MakeDate(2025, 1, 1)) - DayNumber(MakeDate(2024, 12, 31)), -6);
  // The fraction of a date is the time of day and has no effect.
  EXPECT_EQ(DayNumber(MakeDate(2024, 3, 15) + 0.75), DayNumber(MakeDate(2024, 3, 15)));
  // NaN has no whole number to convert to, so it is given day 0.
  EXPECT_EQ(DayNumber(std::numeric_limits<double>::quiet_NaN()), 0);
}

}  // namespace
}  // namespace qv
