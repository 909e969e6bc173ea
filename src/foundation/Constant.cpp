/*
 * Turns the command line and screen data into start-up settings, and builds the 256-entry tables
 * that classify 8-bit characters. Both live in function-local statics, reached through Globals()
 * and MutableCharClasses(), and the public functions read or change that single state.
 * InitStartupGlobals stores the arguments before anything else because the switch lookups read
 * them from there, not from a parameter. It also replaces the character tables as a whole, so
 * separator changes made before it runs are lost.
 */
#include "foundation/Constant.h"
#include "foundation/WordSeparatorEdit.h"

#include <initializer_list>
#include <utility>

#include "foundation/FileUtils.h"
#include "foundation/WinHelpers.h"

namespace qv {

// The row number is the switch's index, so the order must match the sw constants in the header.
// Names are stored without their "-" or "/".
const TSwitchName kSwitchNames[kSwitchCount] = {
    {"Print", "p"},
    {"PrintTo", "pt"},
    {"NoPrintDialog", "npd"},
    {"DontCreateNewDoc", "n"},
    {"Restored", "r"},
    {"Maximized", "m"},
    {"DontLoadSettings", "dls"},
    {"LoadSettingsFromIni", "lsi"},
    {"LoadSettingsFromReg", "lsr"},
    {"DontSaveSettings", "dss"},
    {"SaveSettingsToIni", "ssi"},
    {"SaveSettingsToReg", "ssr"},
    {"FullScreen", "fs"},
    {"Associate", "assoc"},
    {"SettingsFileName", "sfn"},
    {"ShutDown", "sd"},
    {"Uninstall", "ui"},
};

namespace {

// The initial values serve callers that run before InitStartupGlobals; 512 is half the default
// screen width of 1024.
struct TStartupGlobals {
  std::vector<std::string> Arguments;
  TStringList FileList;
  std::string Switches;
  int DocMode = 0;
  uint32_t StatusBarPanels = 0x7C075;
  int32_t MaxPathWidth = 512;
  std::function<std::string(const std::string&)> LongPathName;
};

// Built on the first call, so it does not depend on the order in which other static objects are
// initialised.
TStartupGlobals& Globals() {
  static TStartupGlobals globals;
  return globals;
}

// Folds only A-Z, so accented bytes must match exactly. The loop stops at the end of the shorter
// text, and the final test then demands that both have ended: "p" against "pt" stops at position 1
// and fails.
bool SameText(const std::string& a, const char* b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Looks at the first character only, so "/home/a.rtf" passes here although IsSwitchArgument
// rejects it.
bool BeginsLikeSwitch(const std::string& argument) {
  return !argument.empty() && (argument[0] == '-' || argument[0] == '/');
}

std::string LongPath(const std::string& path) {
  const auto& convert = Globals().LongPathName;
  return convert ? convert(path) : LongPathName(path);
}

using TRanges = std::initializer_list<std::pair<int, int>>;

// Both ends of a range belong to it, and ranges may overlap. Codes must lie within 0-255, since
// bitset::set throws for a position outside the set.
TCharSet MakeSet(TRanges ranges) {
  TCharSet set;
  for (auto [lo, hi] : ranges)
    for (int c = lo; c <= hi; ++c) set.set(static_cast<size_t>(c));
  return set;
}

TCharTable TableOf(const TCharSet& set) {
  TCharTable table{};
  for (size_t c = 0; c < 256; ++c) table[c] = set.test(c) ? 1 : 0;
  return table;
}

// The arrays of k start uninitialised, so a table added to TCharClasses must also be filled here.
// Spanish differs only in codes 161 and 191, which become word separators and join the currency
// variant of the left context.
TCharClasses BuildCharClasses(bool spanish) {
  TCharClasses k;
  // Codes 39, 96, 145 and 146 are left out, so apostrophes join words until ApostrophesBreakWords
  // is called.
  k.WordSeparatorSet = MakeSet({{2, 15},
                                {17, 17},
                                {19, 21},
                                {32, 37},
                                {40, 47},
                                {58, 64},
                                {91, 95},
                                {123, 126},
                                {128, 128},
                                {130, 130},
                                {132, 133},
                                {147, 148},
                                {153, 153},
                                {169, 169},
                                {171, 171},
                                {174, 174},
                                {187, 187}});
  k.StructuralBreakSet = MakeSet({{2, 8}});
  k.WhiteSpaceSet = MakeSet({{2, 9}, {12, 12}, {19, 21}, {32, 32}});
  k.OpeningPunctuationSet = MakeSet({{161, 161}, {191, 191}});
  k.QuoteSet =
      MakeSet({{34, 34}, {39, 39}, {96, 96}, {132, 132}, {145, 148}, {171, 171}, {187, 187}});
  k.NonTextSet = MakeSet({{2, 5}, {10, 11}, {16, 17}});
  k.PunctuationSet = MakeSet({{33, 46},
                              {58, 64},
                              {91, 91},
                              {93, 94},
                              {96, 96},
                              {123, 125},
                              {132, 132},
                              {145, 148},
                              {171, 171},
                              {187, 187}});
  // AutoCorrect's left context; the variant with currency adds "$", the euro sign and "«".
  const TCharSet leftContext = MakeSet({{2, 9},
                                        {12, 13},
                                        {19, 21},
                                        {32, 32},
                                        {35, 35},
                                        {40, 40},
                                        {42, 43},
                                        {45, 45},
                                        {47, 47},
                                        {61, 61},
                                        {64, 64},
                                        {91, 91},
                                        {94, 95},
                                        {123, 123},
                                        {126, 126},
                                        {132, 132},
                                        {147, 147}});
  TCharSet leftCurrency = leftContext | MakeSet({{36, 36}, {128, 128}, {171, 171}});
  // This must come before the TableOf calls below: a table is a copy, and a later change to its
  // set would not reach it.
  if (spanish) {
    for (size_t c : {161u, 191u}) {
      k.WordSeparatorSet.set(c);
      leftCurrency.set(c);
    }
  }
  k.WordSeparators = TableOf(k.WordSeparatorSet);
  k.StructuralBreaks = TableOf(k.StructuralBreakSet);
  // Codes 12 and 13, which SpecialCharCode gives for the no-break space (160) and the no-break
  // hyphen (0x2011), are left out, so no line breaks at them.
  k.LineBreaks = TableOf(MakeSet({{9, 9}, {14, 16}, {19, 21}, {32, 32}, {45, 45}}));
  k.SentenceEnds = TableOf(MakeSet({{33, 33}, {46, 46}, {63, 63}}));
  k.WhiteSpace = TableOf(k.WhiteSpaceSet);
  k.ACLeftContextCurrency = TableOf(leftCurrency);
  k.ACRightContextPercent = TableOf(MakeSet({{2, 9},
                                             {12, 13},
                                             {17, 17},
                                             {19, 21},
                                             {32, 33},
                                             {37, 37},
                                             {41, 47},
                                             {58, 59},
                                             {63, 64},
                                             {93, 95},
                                             {125, 126},
                                             {130, 130},
                                             {148, 148},
                                             {187, 187}}));
  k.ACLeftContext = TableOf(leftContext);
  k.ACRightContext = TableOf(MakeSet({{2, 9},
                                      {12, 13},
                                      {17, 17},
                                      {19, 21},
                                      {32, 32},
                                      {41, 47},
                                      {59, 59},
                                      {61, 61},
                                      {64, 64},
                                      {93, 95},
                                      {125, 126},
                                      {130, 130},
                                      {148, 148}}));
  k.Digits = TableOf(MakeSet({{48, 57}}));
  // Starts from every code and takes out the backslash, the braces, the control codes below 32,
  // and 150, 151 and 160, which have special codes in PlainTextSpecialCode.
  TCharSet plain = MakeSet({{0, 255}});
  for (size_t c : {92u, 123u, 125u, 150u, 151u, 160u}) plain.reset(c);
  for (size_t c = 0; c < 32; ++c) plain.reset(c);
  k.PlainTextChars = TableOf(plain);
  k.FileNameBreakers = TableOf(MakeSet({{34, 34},
                                        {42, 42},
                                        {47, 47},
                                        {58, 58},
                                        {60, 60},
                                        {62, 63},
                                        {91, 93},
                                        {123, 125},
                                        {132, 132},
                                        {147, 148},
                                        {171, 171},
                                        {187, 187}}));
  // The same separators without the space.
  k.WordSeparatorsNoSpace = k.WordSeparators;
  k.WordSeparatorsNoSpace[32] = 0;

  // Letters uses 0 for "no letter", so "Q" and "q" both give 113 while an accented letter gives 0.
  // HexValues needs 255 for "no digit" because 0 is a real digit value; "B" gives 66 - 65 + 10 =
  // 11.
  for (int c = 0; c < 256; ++c) {
    k.LowerCase[c] = static_cast<uint8_t>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    k.Letters[c] = static_cast<uint8_t>((c >= 'A' && c <= 'Z')   ? c - 'A' + 'a'
                                        : (c >= 'a' && c <= 'z') ? c
                                                                 : 0);
    k.HexValues[c] = static_cast<uint8_t>((c >= '0' && c <= '9')   ? c - '0'
                                          : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                          : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                                   : 255);
  }
  // Cleared first because only a few entries are set, and 0 means that a code has no display
  // character. The index is a special code and the value a Windows-1252 character: code 15 shows
  // as 150, the en dash.
  k.SpecialCharDisplay = {};
  k.SpecialCharDisplay[2] = 182;
  k.SpecialCharDisplay[4] = 164;
  k.SpecialCharDisplay[5] = 164;
  k.SpecialCharDisplay[12] = 176;
  k.SpecialCharDisplay[13] = 150;
  k.SpecialCharDisplay[15] = 150;
  k.SpecialCharDisplay[14] = 151;
  k.SpecialCharDisplay[16] = 45;
  // Here the index is a text character and the value a special code, two separate numberings:
  // character 15 becomes code 6, while code 15 comes from character 150.
  k.PlainTextSpecialCode = {};
  for (auto [from, to] : {std::pair{9, 9},
                          {11, 7},
                          {12, 8},
                          {15, 6},
                          {16, 13},
                          {31, 16},
                          {150, 15},
                          {151, 14},
                          {160, 12}})
    k.PlainTextSpecialCode[from] = static_cast<uint8_t>(to);
  return k;
}

// The one instance behind CharClasses(). It is changed or assigned in place, so references handed
// out earlier stay valid and see the new contents.
TCharClasses& MutableCharClasses() {
  static TCharClasses classes = BuildCharClasses(false);
  return classes;
}

// Changes the two lookup tables only; WordSeparatorSet keeps its contents, so set and table differ
// while apostrophes break words.
void SetApostrophes(uint8_t value) {
  TCharClasses& k = MutableCharClasses();
  for (int c : {39, 96, 145, 146}) {
    k.WordSeparators[c] = value;
    k.WordSeparatorsNoSpace[c] = value;
  }
}

}  // namespace

// A name without a prefix is accepted too. "/PT" becomes "PT", fails against "p" in row 0 because
// the lengths differ, and matches "pt" in row 1, giving swPrintTo.
uint8_t SwitchIndex(const std::string& argument) {
  std::string name = BeginsLikeSwitch(argument) ? argument.substr(1) : argument;
  for (int i = 0; i < kSwitchCount; ++i)
    if (SameText(name, kSwitchNames[i].LongName) || SameText(name, kSwitchNames[i].ShortName))
      return static_cast<uint8_t>(i);
  return swUnknown;
}

// A lone "-" or an unknown "-x" counts as a switch as well, so InitStartupGlobals puts it in the
// switch string and not in the file list.
bool IsSwitchArgument(const std::string& argument) {
  if (argument.empty()) return false;
  if (argument[0] == '-') return true;
  return argument[0] == '/' && SwitchIndex(argument) != swUnknown;
}

// Counting from 1 leaves 0 free for "not found": with "a.rtf" and "-p", looking for "p" gives 2.
// The substr(1) is valid because IsSwitchArgument has already ruled out empty arguments.
int SwitchPosition(const std::string& name) {
  const auto& args = Globals().Arguments;
  for (size_t i = 0; i < args.size(); ++i)
    if (IsSwitchArgument(args[i]) && SameText(args[i].substr(1), name.c_str()))
      return static_cast<int>(i + 1);
  return 0;
}

// The range check keeps swUnknown (255) from indexing past the name table, so a result of
// SwitchIndex can be passed on directly.
bool SwitchPresent(uint8_t index) {
  if (index >= kSwitchCount) return false;
  return SwitchPosition(kSwitchNames[index].LongName) != 0 ||
         SwitchPosition(kSwitchNames[index].ShortName) != 0;
}

// With "-sfn" and "my.ini" the position is 1 and args[1] is "my.ini". The value goes through
// LongPath whichever switch it belongs to, but defaultValue is returned unconverted.
std::string SwitchValue(uint8_t index, const std::string& defaultValue) {
  if (index >= kSwitchCount) return defaultValue;
  int position = SwitchPosition(kSwitchNames[index].LongName);
  if (position == 0) position = SwitchPosition(kSwitchNames[index].ShortName);
  const auto& args = Globals().Arguments;
  // position is 1-based, so args[position] is the argument after the switch.
  if (position == 0 || static_cast<size_t>(position) >= args.size()) return defaultValue;
  return LongPath(args[static_cast<size_t>(position)]);
}

// The lists are cleared first, so a second call does not add to the results of the first.
// Arguments and LongPathName must be stored before the document scan, because SwitchPresent and
// LongPath read them from the globals.
void InitStartupGlobals(const TStartupEnvironment& environment) {
  TStartupGlobals& g = Globals();
  g.FileList.Clear();
  g.Switches.clear();
  g.Arguments = environment.Arguments;
  g.LongPathName = environment.LongPathName;

  // Status-bar panels for the screen's width at 96 pixels per inch.
  int32_t ppi = environment.ScreenPixelsPerInch > 0 ? environment.ScreenPixelsPerInch : 96;
  // Scaling makes the thresholds independent of the display's density: 1920 pixels at 144 per inch
  // count as 1280, which passes 1200 but not 1400.
  int32_t width = MulDiv(environment.ScreenWidth, 96, ppi);
  // Set afresh before the additions, so a repeated call does not add them twice. The added values
  // share no bits with what is already there, so each addition only switches bits on: 0x7C075
  // becomes 0x7C27F, then 0x7DA7F.
  g.StatusBarPanels = 0x7C075;
  if (width >= 1200) g.StatusBarPanels += 0x20A;
  if (width >= 1400) g.StatusBarPanels += 0x1800;

  // Uses real pixels, not the scaled width: 1920 gives 960, cut to 800, and 500 gives 250, raised
  // to 300.
  int32_t half = environment.ScreenWidth / 2;
  g.MaxPathWidth = half < 300 ? 300 : half > 800 ? 800 : half;

  // Documents and switches.
  const auto& args = g.Arguments;
  bool printTo = SwitchPresent(swPrintTo);
  // The document is taken from the second argument, so the switch is expected first: "/pt",
  // "a.rtf" and a further argument list only "a.rtf". The switch string stays empty in this mode.
  if (printTo) {
    if (args.size() > 1 && !args[1].empty()) g.FileList.Add(args[1]);
  } else {
    for (size_t i = 0; i < args.size(); ++i) {
      if (IsSwitchArgument(args[i])) {
        g.Switches += ' ';
        g.Switches += args[i];
        uint8_t index = SwitchIndex(args[i]);
        // Skipping the value keeps it from being listed as a document: "-sfn", "my.ini", "a.rtf"
        // give the switch string ` -sfn "my.ini"` and the one document "a.rtf". The upper bound
        // excludes swUnknown, so an unknown switch takes no value.
        if (index >= swAssociate && index <= swUninstall && i + 1 < args.size()) {
          ++i;
          g.Switches += " \"";
          g.Switches += args[i];
          g.Switches += '"';
        }
      } else {
        g.FileList.Add(LongPath(args[i]));
      }
    }
  }
  // Without documents the mode is 0 even when a print switch is present.
  if (g.FileList.GetCount() == 0)
    g.DocMode = 0;
  else
    g.DocMode = printTo || SwitchPresent(swPrint) ? 2 : 1;

  // Primary language 10 is Spanish.
  MutableCharClasses() = BuildCharClasses((environment.UserDefaultLangId & 0x3FF) == 10);
}

// This and the reference-returning functions below expose the live state, so a later
// InitStartupGlobals changes what a kept reference shows.
const std::vector<std::string>& CommandLineArguments() {
  return Globals().Arguments;
}
const TStringList& StartupFileList() {
  return Globals().FileList;
}
const std::string& SwitchString() {
  return Globals().Switches;
}
int StartupDocMode() {
  return Globals().DocMode;
}
uint32_t StatusBarPanelsDefault() {
  return Globals().StatusBarPanels;
}
int32_t MaxPathDisplayWidth() {
  return Globals().MaxPathWidth;
}

const TCharClasses& CharClasses() {
  return MutableCharClasses();
}

void ApostrophesBreakWords() {
  SetApostrophes(1);
}
// Writes 0 and restores nothing, so pairs must not be nested: an inner call would end the outer
// one's effect too.
void ApostrophesJoinWords() {
  SetApostrophes(0);
}
// Returns the old value so that the caller can restore it with a second call. The space is changed
// in WordSeparators only, because WordSeparatorsNoSpace must keep 0 for it.
uint8_t SetWordSeparator(uint8_t c, uint8_t value) {
  TCharClasses& k = MutableCharClasses();
  const uint8_t previous = k.WordSeparators[c];
  k.WordSeparators[c] = value;
  k.WordSeparatorsNoSpace[c] = c == ' ' ? k.WordSeparatorsNoSpace[c] : value;
  return previous;
}

// Takes the dashes both as Windows-1252 codes and as Unicode characters, so 150 and 0x2013 both
// give 15. The result for "none" is 255, outside the codes returned here.
uint8_t SpecialCharCode(char16_t c) {
  switch (c) {
    case 9:
      return 9;
    case 150:
    case 0x2013:
      return 15;
    case 151:
    case 0x2014:
      return 14;
    case 160:
      return 12;
    case 173:
    case 0x2011:
      return 13;
    case 0x2002:
      return 19;
    case 0x2003:
      return 20;
    case 0x2005:
      return 21;
    default:
      return 255;
  }
}

// The "no default" result is the smallest 32-bit integer, which keeps it apart from the real
// default 0 of property 916.
int32_t ShapePropertyDefault(int32_t propertyId) {
  switch (propertyId) {
    case 120:
      return 1;
    case 385:
      return 16777215;
    case 916:
      return 0;
    default:
      return static_cast<int32_t>(0x80000000u);
  }
}

}  // namespace qv
