/*
 * Checks what the program derives from its startup environment: the documents, switches and mode
 * of the command line, defaults that depend on the screen, and the character tables, which depend
 * on the user's language. InitStartupGlobals turns a TStartupEnvironment into process-wide state,
 * and the other functions read that state. A test therefore fills an environment, initialises, and
 * then queries; Start does the first two steps for tests that need no special path handling.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport/StringItems.h"
#include "TestSupport/TempDir.h"
#include "foundation/Constant.h"

namespace qv {
namespace {

using Args = std::vector<std::string>;
using test::Items;

// Arguments are kept as they are, whatever the file system holds.
void Start(Args args, uint16_t lang = 0x0409) {
  TStartupEnvironment env;
  env.Arguments = std::move(args);
  env.UserDefaultLangId = lang;
  env.LongPathName = [](const std::string& p) { return p; };
  // Replaces the results of the previous call, so one test can go through several command lines or
  // languages.
  InitStartupGlobals(env);
}

TEST(Switches, IndexOfAnArgument) {
  struct Case {
    const char* argument;
    int index;
  };
  // One leading "/" or "-" is dropped and the rest is compared without regard to case. "--sfn"
  // leaves "-sfn", which is no switch name, while a bare "sfn" is accepted. A short and a long
  // name can share one index, as "pt" and "PrintTo" do.
  const Case cases[] = {
      {"/SFN", swSettingsFileName},
      {"-sfn", swSettingsFileName},
      {"sfn", swSettingsFileName},
      {"--sfn", swUnknown},
      {"--x", swUnknown},
      {"-PrintTo", swPrintTo},
      {"/pt", swPrintTo},
      {"-UI", swUninstall},
      {"-", swUnknown},
      {"", swUnknown},
      {"/Printer", swUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(SwitchIndex(c.argument), c.index) << c.argument;
}

TEST(Switches, CommandLineSplitsIntoDocumentsSwitchesAndMode) {
  struct Case {
    Args args;
    Args files;
    std::string switches;
    // 0 without documents, 2 when a print switch comes with documents, otherwise 1. "/p" alone
    // therefore gives 0.
    int mode;
  };
  // After "/pt" the next argument is the document; the printer and port that follow are neither
  // documents nor part of the switch string. A switch that takes a value, such as "/sfn", swallows
  // the next argument, which the switch string shows in quotes. "/home/user/a.rtf" starts like a
  // switch but is taken as a document, whereas the unknown "--x" stays among the switches.
  const Case cases[] = {
      {{}, {}, "", 0},
      {{"-Print", "a.rtf", "b.rtf"}, {"a.rtf", "b.rtf"}, " -Print", 2},
      {{"/p"}, {}, " /p", 0},
      {{"/pt", "doc.rtf", "Printer 1", "port"}, {"doc.rtf"}, "", 2},
      {{"/PT", "", "Printer 1"}, {}, "", 0},
      {{"/home/user/a.rtf", "-m"}, {"/home/user/a.rtf"}, " -m", 1},
      {{"/sfn", "/home/u/q.ini", "x.rtf"}, {"x.rtf"}, " /sfn \"/home/u/q.ini\"", 1},
      {{"--x", "a.rtf"}, {"a.rtf"}, " --x", 1},
      {{"a.rtf", "-sfn"}, {"a.rtf"}, " -sfn", 1},  // a value switch as the last argument
      {{"-lsi", "-sfn", "s.ini", "-ssr", "-sd"}, {}, " -lsi -sfn \"s.ini\" -ssr -sd", 0},
      {{"-ui", "-n"}, {}, " -ui \"-n\"", 0},  // a value may itself look like a switch
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    Start(c.args);
    EXPECT_EQ(Items(StartupFileList()), c.files);
    EXPECT_EQ(SwitchString(), c.switches);
    EXPECT_EQ(StartupDocMode(), c.mode);
  }
}

TEST(Switches, PositionsPresenceAndValues) {
  Start({"a.rtf", "/SFN", "/home/u/q.ini", "-Maximized", "-assoc"});
  // Positions count from 1, which leaves 0 to mean that the switch was not given.
  EXPECT_EQ(SwitchPosition("sfn"), 2);
  EXPECT_EQ(SwitchPosition("maximized"), 4);
  EXPECT_EQ(SwitchPosition("home/u/q.ini"), 0);  // a path, not a switch
  EXPECT_TRUE(SwitchPresent(swSettingsFileName));
  EXPECT_TRUE(SwitchPresent(swMaximized));
  EXPECT_FALSE(SwitchPresent(swRestored));
  EXPECT_FALSE(SwitchPresent(swUnknown));
  EXPECT_EQ(SwitchValue(swSettingsFileName, "def"), "/home/u/q.ini");
  EXPECT_EQ(SwitchValue(swAssociate, "def"), "def");  // last argument
  EXPECT_EQ(SwitchValue(swShutDown, "def"), "def");   // absent
  // The long name is looked for first.
  Start({"-ui", "short", "-Uninstall", "long"});
  // "-ui" stands earlier on the command line, yet the value after "-Uninstall" is returned.
  EXPECT_EQ(SwitchValue(swUninstall, ""), "long");
}

TEST(Switches, DocumentsAndValuesBecomeLongPathNames) {
  TStartupEnvironment env;
  env.Arguments = {"short~1.rtf", "-sfn", "set~1.ini"};
  // The prefix makes it visible which arguments went through the conversion.
  env.LongPathName = [](const std::string& p) { return "/long/" + p; };
  InitStartupGlobals(env);
  EXPECT_EQ(Items(StartupFileList()), Args({"/long/short~1.rtf"}));
  // The switch string repeats the value as it was given; SwitchValue returns the converted path.
  EXPECT_EQ(SwitchString(), " -sfn \"set~1.ini\"");
  EXPECT_EQ(SwitchValue(swSettingsFileName, ""), "/long/set~1.ini");
  env.Arguments = {"/pt", "doc~1.rtf", "printer"};
  InitStartupGlobals(env);
  EXPECT_EQ(Items(StartupFileList()), Args({"doc~1.rtf"}));  // taken unchanged
}

TEST(Switches, TheFileHelpersMakeLongPathNamesByDefault) {
  test::TTestDir dir;
  test::WriteFile(dir.Path("real.rtf"), "x");
  ASSERT_EQ(::symlink(dir.Path("real.rtf").c_str(), dir.Path("link.rtf").c_str()), 0);
  TStartupEnvironment env;
  env.Arguments = {dir.Path("link.rtf"), dir.Path("sub/../gone.rtf")};
  InitStartupGlobals(env);
  // A link resolves to its target; a path that cannot be resolved stays as it is.
  const std::string real = std::filesystem::canonical(dir.Path("real.rtf")).string();
  // The expected path is canonical because the temporary folder may itself lie behind a link.
  // "sub/../gone.rtf" keeps its dots since nothing exists there to resolve.
  EXPECT_EQ(Items(StartupFileList()), Args({real, dir.Path("sub/../gone.rtf")}));
}

TEST(StartupGlobals, ScreenDependentDefaults) {
  struct Case {
    int32_t width, ppi;
    uint32_t panels;
    int32_t pathWidth;
  };
  // The panels depend on the width scaled to 96 pixels per inch: 2400 at 192 counts as 1200 and
  // gains 0x20A, but not the 0x1800 that comes by 1400. The path width is half the unscaled width,
  // rounded down and held between 300 and 800: 1199 gives 599, 500 gives 300 and 2400 gives 800.
  const Case cases[] = {
      {1024, 96, 0x7C075, 512},          {1199, 96, 0x7C075, 599},
      {1200, 96, 0x7C075 + 0x20A, 600},  {1400, 96, 0x7C075 + 0x20A + 0x1800, 700},
      {1400, 120, 0x7C075, 700},  // 1120 at 96 pixels per inch
      {2400, 192, 0x7C075 + 0x20A, 800}, {500, 96, 0x7C075, 300},
  };
  for (const Case& c : cases) {
    TStartupEnvironment env;
    env.ScreenWidth = c.width;
    env.ScreenPixelsPerInch = c.ppi;
    InitStartupGlobals(env);
    EXPECT_EQ(StatusBarPanelsDefault(), c.panels) << c.width << " " << c.ppi;
    EXPECT_EQ(MaxPathDisplayWidth(), c.pathWidth) << c.width;
  }
}

TEST(CharClasses, TablesAtTheirEdgesAndTheSpanishAddition) {
  Start({});
  const TCharClasses& k = CharClasses();
  struct Case {
    const TCharTable& table;
    std::vector<int> in, out;
  };
  // Codes are picked on both sides of a range's edges: for Digits, 48 and 57 are in, 47 and 58 are
  // out.
  const Case cases[] = {
      {k.WordSeparators,
       {2, 15, 17, 32, 37, 40, 64, 95, 126, 133, 153, 187},
       {0, 1, 16, 18, 38, 39, 65, 127, 161, 191}},
      {k.WordSeparatorsNoSpace, {2, 33, 187}, {32, 39}},
      {k.StructuralBreaks, {2, 8}, {1, 9}},
      {k.LineBreaks, {9, 14, 16, 19, 21, 32, 45}, {10, 17, 46}},
      {k.SentenceEnds, {33, 46, 63}, {34, 59}},
      {k.WhiteSpace, {2, 9, 12, 21, 32}, {10, 13, 160}},
      {k.ACLeftContextCurrency, {13, 36, 128, 171}, {10, 37, 161}},
      {k.ACRightContextPercent, {17, 33, 37, 58, 187}, {36, 60, 128}},
      {k.ACLeftContext, {13, 35, 147}, {36, 128, 171}},
      {k.ACRightContext, {17, 61, 148}, {33, 37, 58, 187}},
      {k.Digits, {48, 57}, {47, 58}},
      {k.PlainTextChars, {32, 91, 93, 124, 149, 152, 255}, {0, 31, 92, 123, 125, 150, 151, 160}},
      {k.FileNameBreakers, {34, 47, 60, 62, 63, 91, 93, 187}, {46, 61, 94}},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    for (int c : cases[i].in) EXPECT_EQ(cases[i].table[c], 1) << "table " << i << " code " << c;
    for (int c : cases[i].out) EXPECT_EQ(cases[i].table[c], 0) << "table " << i << " code " << c;
  }
  EXPECT_TRUE(k.QuoteSet.test(146) && k.NonTextSet.test(17) && k.PunctuationSet.test(96));
  EXPECT_FALSE(k.PunctuationSet.test(92) || k.NonTextSet.test(12));

  // The low ten bits of the identifier are the primary language: 0x0C0A & 0x3FF is 10. Codes 161
  // and 191 then join some of the tables, but 161 stays out of ACLeftContext.
  Start({}, 0x0C0A);  // Spanish (modern sort): primary language 10
  EXPECT_EQ(CharClasses().WordSeparators[161], 1);
  EXPECT_EQ(CharClasses().WordSeparatorsNoSpace[191], 1);
  EXPECT_EQ(CharClasses().ACLeftContextCurrency[191], 1);
  EXPECT_EQ(CharClasses().ACLeftContext[161], 0);
  EXPECT_TRUE(CharClasses().WordSeparatorSet.test(161));
  Start({}, 0x040C);  // French
  // The Spanish addition does not linger, because initialising again sets the tables anew.
  EXPECT_EQ(CharClasses().WordSeparators[161], 0);
}

TEST(CharClasses, ApostrophesBreakAndJoinWords) {
  Start({});
  // Changes the shared tables in place, so the effect lasts beyond this call until something sets
  // these entries again.
  ApostrophesBreakWords();
  for (int c : {39, 96, 145, 146}) {
    EXPECT_EQ(CharClasses().WordSeparators[c], 1) << c;
    EXPECT_EQ(CharClasses().WordSeparatorsNoSpace[c], 1) << c;
  }
  ApostrophesJoinWords();
  for (int c : {39, 96, 145, 146}) {
    EXPECT_EQ(CharClasses().WordSeparators[c], 0) << c;
    EXPECT_EQ(CharClasses().WordSeparatorsNoSpace[c], 0) << c;
  }
}

TEST(CharClasses, ConversionTables) {
  const TCharClasses& k = CharClasses();
  EXPECT_EQ(k.LowerCase['A'], 'a');
  EXPECT_EQ(k.LowerCase['Z'], 'z');
  EXPECT_EQ(k.LowerCase['@'], '@');
  // Only A to Z are folded; codes above 127 map to themselves.
  EXPECT_EQ(k.LowerCase[0xC0], 0xC0);
  EXPECT_EQ(k.Letters['Q'], 'q');
  EXPECT_EQ(k.Letters['q'], 'q');
  EXPECT_EQ(k.Letters['['], 0);
  EXPECT_EQ(k.HexValues['0'], 0);
  EXPECT_EQ(k.HexValues['f'], 15);
  EXPECT_EQ(k.HexValues['F'], 15);
  // 255 marks a character that is no hex digit, since 0 is the value of '0'.
  EXPECT_EQ(k.HexValues['g'], 255);
  EXPECT_EQ(k.HexValues['/'], 255);
  // Pairs of a code and the character shown for it; 0 means that the code has none.
  const int display[][2] = {{2, 182},  {4, 164},  {5, 164}, {12, 176}, {13, 150},
                            {15, 150}, {14, 151}, {16, 45}, {3, 0},    {32, 0}};
  for (auto [code, shown] : display) EXPECT_EQ(k.SpecialCharDisplay[code], shown) << code;
  const int plain[][2] = {{9, 9},    {11, 7},   {12, 8},   {15, 6}, {16, 13}, {31, 16},
                          {150, 15}, {151, 14}, {160, 12}, {10, 0}, {65, 0}};
  for (auto [code, special] : plain) EXPECT_EQ(k.PlainTextSpecialCode[code], special) << code;
  // Here 255 stands for "not special", where the byte table above uses 0. The byte code 150 and
  // the UTF-16 dash 0x2013 both lead to 15, so either form of the character is recognised.
  const int wide[][2] = {{9, 9},       {150, 15},     {0x2013, 15}, {151, 14},    {0x2014, 14},
                         {160, 12},    {173, 13},     {0x2011, 13}, {0x2002, 19}, {0x2003, 20},
                         {0x2005, 21}, {0x2004, 255}, {65, 255},    {10, 255}};
  for (auto [c, special] : wide) EXPECT_EQ(SpecialCharCode(static_cast<char16_t>(c)), special) << c;
  EXPECT_EQ(ShapePropertyDefault(120), 1);
  EXPECT_EQ(ShapePropertyDefault(385), 0xFFFFFF);
  EXPECT_EQ(ShapePropertyDefault(916), 0);
  EXPECT_EQ(ShapePropertyDefault(121), static_cast<int32_t>(0x80000000u));
}

}  // namespace
}  // namespace qv
