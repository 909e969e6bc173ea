// Field instructions in Word field-code syntax: splitting into arguments, escaping, and the
// parsing and building of the instructions the program understands; display names of fields.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "document/model/Handles.h"
#include "foundation/InternalOptions.h"

namespace qv {

struct TXEOptions {
  std::u16string Text;            // the entry text
  std::u16string CrossReference;  // "\t"
  std::string PageRangeBookmark;  // "\r", 8-bit
  bool BoldPageNumber = false;
  bool ItalicPageNumber = false;
};

struct TIndexOptions {
  int32_t Columns = 0;  // 0 to 4
  bool RunIn = false;
  bool TabSeparator = false;
  int32_t Leader = 1;
  uint32_t Language = 0;  // the user's language when the instruction names none
  bool HeadingLetters = false;
};

// The arguments of an instruction without its keyword: quoted parts (which may hold blanks
// and escaped quotes) are one argument each, without their quotes.
std::vector<std::u16string> SplitFieldInstruction(const std::u16string& instruction);
// A backslash before every quote and every backslash.
std::u16string EscapeFieldArgument(const std::u16string& text);

void ParseHyperlinkInstruction(const std::u16string& instruction, std::u16string& target,
                               std::u16string& bookmark, std::u16string& screenTip);
// Target and bookmark are 8-bit text in the system code page. A target with "@" but neither
// "//" nor "mailto:" gets "mailto:" in front.
std::u16string BuildHyperlinkInstruction(const std::string& target, const std::string& bookmark,
                                         const std::u16string& screenTip);
// The same for a target and bookmark in UTF-16 (a pasted address keeps every character).
std::u16string BuildHyperlinkInstruction(const std::u16string& target,
                                         const std::u16string& bookmark,
                                         const std::u16string& screenTip);

void ParseTocInstruction(const std::u16string& instruction, TGenerateTOC_Options& options);
std::u16string BuildTocInstruction(const TGenerateTOC_Options& options);

void ParseXEInstruction(const std::u16string& instruction, TXEOptions& options);
void ParseIndexInstruction(const std::u16string& instruction, TIndexOptions& options);

// The character code of a SYMBOL field (63 when there is none) and its font name.
int32_t ParseSymbolInstruction(const std::u16string& instruction, std::u16string& fontName);
std::u16string BuildSymbolInstruction(int32_t code, const std::u16string& fontName);

// The style look-ups a STYLEREF instruction needs (the document's style list answers them).
class IStyleRefLookup {
 public:
  virtual ~IStyleRefLookup() = default;
  // Index of the style with this name, or with this display name; -1 when there is none.
  virtual int32_t IndexOfName(const std::string& name) const = 0;
  virtual int32_t IndexOfDisplayName(const std::string& name) const = 0;
  virtual std::string DisplayName(int32_t index) const = 0;
  // The English built-in style name for a French built-in style name ("" when none).
  virtual std::string TranslateBuiltInName(const std::string& name) const = 0;
};

// Result: search from the bottom ("\l"). styleIndex is -1 when the style is not found; the
// name becomes the style's display name when it is.
bool ParseStyleRefInstruction(const IStyleRefLookup& styles, const std::u16string& instruction,
                              int32_t& styleIndex, bool& numbersOnly, std::string& styleName);

void ParsePageRefInstruction(const std::u16string& instruction, bool& hyperlink,
                             bool& relativePosition, std::u16string& bookmark);
void ParseNoteRefInstruction(const std::u16string& instruction, bool& noteFormatting,
                             bool& hyperlink, std::u16string& bookmark);

// The instruction holds the switch (such as u"\\p") as an argument of its own: not inside a
// quoted text, not as part of a longer word and not as the value of a general switch (\*,
// \@, \#). The keyword does not count.
bool FieldInstructionHasSwitch(std::u16string_view instruction, std::u16string_view name);

// The value after the last date-picture switch that has one, without its quotes and escapes
// (a backslash and any character stand for that character); the value may follow the switch
// directly: \@"yyyy\-MM" gives yyyy-MM. "" when none.
std::u16string ParseDatePicture(const std::u16string& instruction);

// Number styles of fields (see FormatNumberText).
enum TFieldNumberStyle : uint8_t {
  nsArabic = 0,
  nsLowerLetters = 1,
  nsUpperLetters = 2,
  nsLowerRoman = 3,
  nsUpperRoman = 4,
};
// "alphabetic", "ALPHABETIC", "roman", "ROMAN" (searched with case, in this order) give 1 to
// 4; none gives the default, a default of 255 gives 0.
uint8_t NumberFormatFromSwitch(const std::u16string& instruction, uint8_t defaultStyle);

// The display name of the field's code, else the instruction's first word (the whole
// instruction when that is empty).
std::u16string FieldDisplayName(const TField& field);

// 8-bit text in the system code page to UTF-16 and back.
std::u16string SystemToWide(const std::string& text);
std::string WideToSystem(const std::u16string& text);

}  // namespace qv
