// Command-line switches, the start-up globals made from the command line and the screen,
// and the process-wide character-class tables of 8-bit codes; the fixed tables are in
// ConstTables.h.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ConstTables.h"
#include "foundation/StringLists.h"

namespace qv {

// ---- Command-line switches --------------------------------------------------------------

// Indexes of the switch table; switches above swFullScreen take the next argument as value.
enum : uint8_t {
  swPrint = 0,
  swPrintTo = 1,
  swNoPrintDialog = 2,
  swDontCreateNewDoc = 3,
  swRestored = 4,
  swMaximized = 5,
  swDontLoadSettings = 6,
  swLoadSettingsFromIni = 7,
  swLoadSettingsFromReg = 8,
  swDontSaveSettings = 9,
  swSaveSettingsToIni = 10,
  swSaveSettingsToReg = 11,
  swFullScreen = 12,
  swAssociate = 13,
  swSettingsFileName = 14,
  swShutDown = 15,
  swUninstall = 16,
  swUnknown = 255,
};
inline constexpr int kSwitchCount = 17;

struct TSwitchName {
  const char* LongName;
  const char* ShortName;
};
extern const TSwitchName kSwitchNames[kSwitchCount];

// The switch an argument names: one leading "-" or "/" is removed and the rest compared
// with the long and short names without regard to case; swUnknown when none matches.
uint8_t SwitchIndex(const std::string& argument);
// An argument is a switch when it begins with "-", or with "/" followed by a known switch
// name (an absolute path such as "/home/a.rtf" is a document).
bool IsSwitchArgument(const std::string& argument);
// 1-based position of the first switch argument whose name equals name (without regard to
// case); 0 when there is none.
int SwitchPosition(const std::string& name);
// The switch's long or short name is on the command line.
bool SwitchPresent(uint8_t index);
// The argument after the switch (long name looked for first, then the short one), as a long
// path name; defaultValue when the switch is absent or is the last argument.
std::string SwitchValue(uint8_t index, const std::string& defaultValue);

// ---- Start-up globals -------------------------------------------------------------------

struct TStartupEnvironment {
  std::vector<std::string> Arguments;  // the command line without the program's name
  int32_t ScreenWidth = 1024;          // pixels
  int32_t ScreenPixelsPerInch = 96;
  uint16_t UserDefaultLangId = 0x0409;  // the user's default language
  // Turns a document argument into its long path name; empty: the file helpers'
  // LongPathName (FileUtils.h). Tests install stand-ins.
  std::function<std::string(const std::string&)> LongPathName;
};

// Builds the globals below and the character classes (once, early at start-up).
void InitStartupGlobals(const TStartupEnvironment& environment);

const std::vector<std::string>& CommandLineArguments();
// The document arguments (with "PrintTo", only the document it prints).
const TStringList& StartupFileList();
// Every switch argument as given, each after a space; a switch's value follows as a space
// and the value in double quotes.
const std::string& SwitchString();
// 0 no documents, 1 documents to open, 2 documents to print.
int StartupDocMode();
// Default of the status-bar panel set for the screen's width.
uint32_t StatusBarPanelsDefault();
// Widest path shown in menus and captions, in pixels (300 to 800).
int32_t MaxPathDisplayWidth();

// ---- Character classes ------------------------------------------------------------------

using TCharSet = std::bitset<256>;
using TCharTable = std::array<uint8_t, 256>;  // 1 = member for the class tables

struct TCharClasses {
  // Sets.
  TCharSet WordSeparatorSet;
  TCharSet StructuralBreakSet;
  TCharSet WhiteSpaceSet;
  TCharSet OpeningPunctuationSet;  // sentence starts
  TCharSet QuoteSet;
  TCharSet NonTextSet;
  TCharSet PunctuationSet;
  // Class tables.
  TCharTable WordSeparators;
  TCharTable WordSeparatorsNoSpace;
  TCharTable StructuralBreaks;
  TCharTable LineBreaks;
  TCharTable SentenceEnds;
  TCharTable WhiteSpace;
  TCharTable ACLeftContextCurrency;
  TCharTable ACRightContextPercent;
  TCharTable ACLeftContext;
  TCharTable ACRightContext;
  TCharTable Digits;
  TCharTable PlainTextChars;
  TCharTable FileNameBreakers;
  // Conversion tables.
  TCharTable LowerCase;             // "A"-"Z" to "a"-"z", every other code itself
  TCharTable Letters;               // "a"-"z" for both cases of a letter, else 0
  TCharTable HexValues;             // 0-15 for hexadecimal digits, else 255
  TCharTable SpecialCharDisplay;    // the character that shows a special code, else 0
  TCharTable PlainTextSpecialCode;  // special code of a plain-text character, else 0
};

// The tables; until InitStartupGlobals runs they hold the classes of a non-Spanish user.
const TCharClasses& CharClasses();

// Put the apostrophe-like codes 39, 96, 145 and 146 into both word-separator tables, and
// take them out again; always in pairs around one piece of work.
void ApostrophesBreakWords();
void ApostrophesJoinWords();

// The special code of a UTF-16 character; 255 when it has none.
uint8_t SpecialCharCode(char16_t c);
// Default of a shape property; 0x80000000 when it has none.
int32_t ShapePropertyDefault(int32_t propertyId);

}  // namespace qv
