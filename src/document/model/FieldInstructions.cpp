/*
 * Parses and builds Word field instructions, the text that holds a field's keyword, arguments and
 * backslash switches. Most parsers reset their outputs, let SplitFieldInstruction drop the keyword
 * and unquote the arguments, then walk the list, taking a switch's value by stepping the index
 * past it. The builders go the other way and escape free text such as targets and titles, so that
 * splitting gives it back. The symbol, date-picture and switch-test functions scan the raw text
 * instead, because they need positions, quotes or escapes that splitting removes. Nothing is kept
 * between calls.
 */
#include "document/model/FieldInstructions.h"

#include <algorithm>

#include "foundation/CodePages.h"
#include "foundation/DateTime.h"
#include "foundation/SysLocale.h"

namespace qv {

namespace {

// Lies outside the range of a UTF-16 unit, so it cannot collide with a character of the text. This
// is why the splitter works on int32_t values rather than on char16_t.
constexpr int32_t kSeparator = -1;

// The whole argument must match, with case. A switch with a digit attached, such as \r3, is
// therefore not found here and is tested by its length and characters.
bool IsSwitch(const std::u16string& arg, const char16_t* name) {
  return arg == name;
}

std::u16string TrimBlanks(const std::u16string& s) {
  size_t a = 0;
  size_t b = s.size();
  while (a < b && s[a] == u' ') ++a;
  while (b > a && s[b - 1] == u' ') --b;
  return s.substr(a, b - a);
}

bool IsDigit(char16_t c) {
  return c >= u'0' && c <= u'9';
}

// Decimal digits from the start; fallback when there are none. Large values are capped.
int32_t LeadingNumber(const std::u16string& s, int32_t fallback) {
  // Only a leading digit counts: "12abc" gives 12, while "abc" and "-5" give the fallback.
  if (s.empty() || !IsDigit(s[0])) return fallback;
  int64_t value = 0;
  for (char16_t c : s) {
    if (!IsDigit(c)) break;
    // Capping at every step keeps the value at or below INT32_MAX, so the next multiplication by
    // ten cannot overflow int64_t however long the digit run is.
    value = std::min<int64_t>(value * 10 + (c - u'0'), INT32_MAX);
  }
  return static_cast<int32_t>(value);
}

// Adds the outer quotes only. Text that may itself hold quotes or backslashes goes through
// EscapeFieldArgument first.
std::u16string Quoted(const std::u16string& s) {
  return u"\"" + s + u"\"";
}

}  // namespace

std::u16string SystemToWide(const std::string& text) {
  return AnsiToWideInCodePage(text, SysLocale().CodePage);
}

// Characters that the system code page cannot represent do not survive this step, so text that
// must keep them has to stay in UTF-16.
std::string WideToSystem(const std::u16string& text) {
  return WideToAnsiInCodePage(text, SysLocale().CodePage);
}

// For example, TOC \o "1-3"\h gives the three arguments \o, 1-3 and \h: the blank inside quotes
// would stay, and the missing blank after the closing quote is made up by an inserted separator.
std::vector<std::u16string> SplitFieldInstruction(const std::u16string& instruction) {
  // 1. Backwards: separators for blanks outside quotes and after closing quotes.
  std::vector<int32_t> chars(instruction.begin(), instruction.end());
  bool inside = false;
  // Seen from the end, the first unescaped quote is a closing one. Inserting behind position i
  // moves only characters already visited, so the downward index stays valid.
  for (size_t i = chars.size(); i-- > 0;) {
    const int32_t c = chars[i];
    if (c == u'"' && !(i > 0 && chars[i - 1] == u'\\')) {
      // Skipped when a separator already follows or the text ends here, which avoids needless
      // empty pieces.
      if (!inside && i + 1 < chars.size() && chars[i + 1] != kSeparator)
        chars.insert(chars.begin() + static_cast<std::ptrdiff_t>(i) + 1, kSeparator);
      inside = !inside;
    } else if (c == u' ' && !inside) {
      chars[i] = kSeparator;
    }
  }
  // 2. Doubled backslashes become one; split at the separators.
  std::vector<std::u16string> pieces(1);
  for (size_t i = 0; i < chars.size(); ++i) {
    // Two separators in a row, from repeated blanks, yield an empty piece that step 3 drops.
    if (chars[i] == kSeparator) {
      pieces.emplace_back();
      continue;
    }
    pieces.back().push_back(static_cast<char16_t>(chars[i]));
    if (chars[i] == u'\\' && i + 1 < chars.size() && chars[i + 1] == u'\\') ++i;
  }
  // 3. One leading and one trailing quote off; empty pieces go; escaped quotes unescaped.
  std::vector<std::u16string> args;
  for (std::u16string& piece : pieces) {
    if (!piece.empty() && piece.front() == u'"') piece.erase(0, 1);
    if (!piece.empty() && piece.back() == u'"') piece.pop_back();
    // An empty quoted argument ("") disappears here as well, so callers see no empty arguments and
    // may read a[0] or v.back() without a check. A switch whose value was empty looks like a
    // switch without a value.
    if (piece.empty()) continue;
    std::u16string out;
    for (size_t i = 0; i < piece.size(); ++i) {
      // Only the backslash is left out; the quote behind it is copied on the next turn, so the
      // result cannot become empty.
      if (piece[i] == u'\\' && i + 1 < piece.size() && piece[i + 1] == u'"') continue;
      out.push_back(piece[i]);
    }
    args.push_back(std::move(out));
  }
  // 4. The keyword goes.
  if (!args.empty()) args.erase(args.begin());
  return args;
}

// Works as the inverse of the unescaping in SplitFieldInstruction: a"b becomes a\"b and C:\x
// becomes C:\\x. The caller still has to add the outer quotes, since blanks are not escaped.
std::u16string EscapeFieldArgument(const std::u16string& text) {
  std::u16string out;
  out.reserve(text.size());
  for (char16_t c : text) {
    if (c == u'"' || c == u'\\') out.push_back(u'\\');
    out.push_back(c);
  }
  return out;
}

void ParseHyperlinkInstruction(const std::u16string& instruction, std::u16string& target,
                               std::u16string& bookmark, std::u16string& screenTip) {
  target.clear();
  bookmark.clear();
  screenTip.clear();
  // Only the first argument that is neither a handled switch nor its value becomes the target;
  // later ones are ignored.
  bool haveTarget = false;
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < args.size(); ++i) {
    if (IsSwitch(args[i], u"\\l") || IsSwitch(args[i], u"\\o")) {
      // Index 1 exists because the argument has just matched a two-character switch.
      std::u16string& out = args[i][1] == u'l' ? bookmark : screenTip;
      // A switch at the very end has no value and leaves its output empty, as cleared above.
      if (i + 1 < args.size()) out = args[++i];
    } else if (!haveTarget) {
      target = args[i];
      haveTarget = true;
    }
  }
}

std::u16string BuildHyperlinkInstruction(const std::string& target, const std::string& bookmark,
                                         const std::u16string& screenTip) {
  return BuildHyperlinkInstruction(SystemToWide(target), SystemToWide(bookmark), screenTip);
}

std::u16string BuildHyperlinkInstruction(const std::u16string& target,
                                         const std::u16string& bookmark,
                                         const std::u16string& screenTip) {
  std::u16string link = target;
  if (link.find(u'@') != std::u16string::npos && link.find(u"//") == std::u16string::npos &&
      link.find(u"mailto:") == std::u16string::npos)
    link = u"mailto:" + link;
  const std::u16string t = EscapeFieldArgument(link);
  std::u16string result = u"HYPERLINK ";
  // With a bookmark, an empty target is left out, giving HYPERLINK \l "name" for a link inside the
  // document. Without one, the quoted target is written even when it is empty, so the instruction
  // keeps its argument.
  if (!bookmark.empty()) {
    if (!t.empty()) result += Quoted(t) + u" ";
    result += u"\\l " + Quoted(EscapeFieldArgument(bookmark));
  } else {
    result += Quoted(t);
  }
  if (!screenTip.empty()) result += u" \\o " + Quoted(EscapeFieldArgument(screenTip));
  return result;
}

// Everything except Template is reset to defaults first, so options that the instruction does not
// mention do not keep their earlier values.
void ParseTocInstruction(const std::u16string& instruction, TGenerateTOC_Options& options) {
  // The format source is no part of the instruction: it keeps the caller's choice.
  std::string formatSource = std::move(options.Template);
  options = TGenerateTOC_Options();
  options.Template = std::move(formatSource);
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (IsSwitch(a, u"\\n")) {
      options.PageNumbers = false;
    } else if (IsSwitch(a, u"\\o")) {
      if (!hasValue) continue;
      const std::u16string& v = args[++i];
      // Only ranges that start at level 1 are taken: "1-3" sets Levels to 3, while "2-4" leaves
      // the default. Reading the first and last characters relies on the splitter dropping empty
      // arguments.
      if (v[0] == u'1' && IsDigit(v.back()))
        options.Levels = std::clamp<int32_t>(v.back() - u'0', 1, 9);
    } else if (IsSwitch(a, u"\\p")) {
      // The value is stepped over so that it is not examined as a switch of its own.
      if (hasValue) ++i;
    } else if (a.size() == 3 && a[0] == u'\\' && a[1] == u'r' && IsDigit(a[2])) {
      options.RightAlign = true;
      // The digit is stored one higher than the leader, so \r0 means -1 and \r3 means 2.
      // BuildTocInstruction adds the one back.
      options.TabLeader = a[2] - u'0' - 1;
    } else if (IsSwitch(a, u"\\e")) {
      if (!hasValue) continue;
      options.ShowTitle = true;
      options.Title = args[++i];
    }
  }
}

std::u16string BuildTocInstruction(const TGenerateTOC_Options& options) {
  // The clamp also guarantees a single digit, which the character arithmetic below depends on.
  const int32_t levels = std::clamp<int32_t>(options.Levels, 1, 9);
  std::u16string result = u"TOC \\h \\o \"1-";
  result.push_back(static_cast<char16_t>(u'0' + levels));
  result += u"\"";
  // Page numbers switched off take precedence: RightAlign and TabLeader are then not written, and
  // so do not come back when the instruction is parsed.
  if (!options.PageNumbers) {
    result += u" \\n";
  } else if (options.RightAlign) {
    result += u" \\r";
    // The parser accepts exactly one digit here, so only leaders from -1 to 8 can be read back.
    result += SystemToWide(std::to_string(options.TabLeader + 1));
  } else {
    result += u" \\p \" \"";
  }
  if (options.ShowTitle) result += u" \\e " + Quoted(EscapeFieldArgument(options.Title));
  return result;
}

// Each call starts from default options, so nothing of an earlier entry remains. Values are taken
// only when an argument follows the switch.
void ParseXEInstruction(const std::u16string& instruction, TXEOptions& options) {
  options = TXEOptions();
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (IsSwitch(a, u"\\t")) {
      if (hasValue) options.CrossReference = args[++i];
    } else if (IsSwitch(a, u"\\r")) {
      if (hasValue) options.PageRangeBookmark = WideToSystem(TrimBlanks(args[++i]));
    } else if (IsSwitch(a, u"\\b")) {
      options.BoldPageNumber = true;
    } else if (IsSwitch(a, u"\\i")) {
      options.ItalicPageNumber = true;
    } else if (IsSwitch(a, u"\\y")) {
      // The value of this switch is not stored, but it must be consumed, or the last branch would
      // take it as the entry text.
      if (hasValue) ++i;
    } else {
      // Each further plain argument replaces the text, so the last one wins.
      options.Text = TrimBlanks(a);
    }
  }
}

void ParseIndexInstruction(const std::u16string& instruction, TIndexOptions& options) {
  options = TIndexOptions();
  bool language = false;
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (IsSwitch(a, u"\\c")) {
      // A value without leading digits counts as 0 and larger numbers are cut to 4, so "7" gives 4
      // columns.
      if (hasValue) options.Columns = std::clamp(LeadingNumber(args[++i], 0), 0, 4);
    } else if (IsSwitch(a, u"\\e")) {
      // True only when the value is exactly one tab character; any other separator clears it.
      if (hasValue) options.TabSeparator = args[++i] == u"\t";
    } else if (IsSwitch(a, u"\\h")) {
      options.HeadingLetters = true;
      // Only the presence of the switch matters; its value is passed over.
      if (hasValue) ++i;
    } else if (IsSwitch(a, u"\\r")) {
      options.RunIn = true;
    } else if (IsSwitch(a, u"\\z")) {
      if (hasValue) {
        options.Language = static_cast<uint32_t>(LeadingNumber(args[++i], 0));
        language = true;
      }
    } else if (a.size() == 3 && a[0] == u'\\' && a[1] == u'y' && IsDigit(a[2])) {
      // Uses the same shift by one as the contents-table leader: \y3 gives 2 and \y0 gives -1.
      options.Leader = a[2] - u'0' - 1;
    }
  }
  // The low 16 bits of a Windows locale id are the language id; the sort order above them is cut
  // off.
  if (!language) options.Language = UserDefaultLocaleId() & 0xFFFF;
}

// Reads the raw text without splitting. For SYMBOL 183 \f "Symbol" the digits after the first
// blank give 183 and the quoted text after \f gives the font name.
int32_t ParseSymbolInstruction(const std::u16string& instruction, std::u16string& fontName) {
  fontName.clear();
  int32_t code = 63;
  const size_t space = instruction.find(u' ');
  if (space != std::u16string::npos) {
    code = LeadingNumber(instruction.substr(space + 1), 63);
    if (code > 0xFFFF) code = 63;  // no UTF-16 unit
  }
  const size_t f = instruction.find(u"\\f ");
  if (f != std::u16string::npos) {
    const size_t open = f + 3;
    if (open < instruction.size() && instruction[open] == u'"') {
      const size_t close = instruction.find(u'"', open + 1);
      // Without a closing quote, the rest of the instruction is the font name.
      fontName = instruction.substr(
          open + 1, close == std::u16string::npos ? std::u16string::npos : close - open - 1);
    }
  }
  return code;
}

std::u16string BuildSymbolInstruction(int32_t code, const std::u16string& fontName) {
  std::u16string result =
      u"SYMBOL " + SystemToWide(std::to_string(code)) + u" \\f " + Quoted(fontName);
  if (code > 255) result += u" \\u";
  return result;
}

bool ParseStyleRefInstruction(const IStyleRefLookup& styles, const std::u16string& instruction,
                              int32_t& styleIndex, bool& numbersOnly, std::string& styleName) {
  bool fromBottom = false;
  numbersOnly = false;
  styleName.clear();
  bool haveName = false;
  const std::vector<std::u16string> args = SplitFieldInstruction(instruction);
  for (size_t i = 0; i < args.size(); ++i) {
    const std::u16string& a = args[i];
    if (IsSwitch(a, u"\\l")) {
      fromBottom = true;
    } else if (IsSwitch(a, u"\\n")) {
      numbersOnly = true;
    } else if (IsSwitch(a, u"\\*")) {
      if (i + 1 < args.size()) ++i;
    } else if (!haveName && a[0] != u'\\') {
      // A style name may carry aliases after a comma, and only the part before it is looked up:
      // "Heading 1,h1" gives "Heading 1". Without a comma, find returns npos and the whole
      // argument is used.
      styleName = WideToSystem(a.substr(0, a.find(u',')));
      haveName = true;
    }
  }
  // The order matters: an exact name wins over a display name, and the translated built-in name is
  // tried only when both fail. If nothing matches, styleName stays as it was parsed.
  styleIndex = styles.IndexOfName(styleName);
  if (styleIndex < 0) styleIndex = styles.IndexOfDisplayName(styleName);
  if (styleIndex < 0) {
    const std::string english = styles.TranslateBuiltInName(styleName);
    if (!english.empty()) styleIndex = styles.IndexOfName(english);
  }
  if (styleIndex >= 0) styleName = styles.DisplayName(styleIndex);
  return fromBottom;
}

void ParsePageRefInstruction(const std::u16string& instruction, bool& hyperlink,
                             bool& relativePosition, std::u16string& bookmark) {
  hyperlink = false;
  relativePosition = false;
  bookmark.clear();
  bool haveBookmark = false;
  // Switches may stand before or after the bookmark; the first argument that is not one of the two
  // switches is taken as its name.
  for (const std::u16string& a : SplitFieldInstruction(instruction)) {
    if (IsSwitch(a, u"\\h")) {
      hyperlink = true;
    } else if (IsSwitch(a, u"\\p")) {
      relativePosition = true;
    } else if (!haveBookmark) {
      bookmark = a;
      haveBookmark = true;
    }
  }
}

void ParseNoteRefInstruction(const std::u16string& instruction, bool& noteFormatting,
                             bool& hyperlink, std::u16string& bookmark) {
  noteFormatting = false;
  hyperlink = false;
  bookmark.clear();
  bool haveBookmark = false;
  for (const std::u16string& a : SplitFieldInstruction(instruction)) {
    if (IsSwitch(a, u"\\f")) {
      noteFormatting = true;
    } else if (IsSwitch(a, u"\\h")) {
      hyperlink = true;
    } else if (!haveBookmark) {
      bookmark = a;
      haveBookmark = true;
    }
  }
}

// Walks the text word by word without building strings. In PAGEREF x \* \p the last word is the
// value of \*, so asking for \p gives false.
bool FieldInstructionHasSwitch(std::u16string_view instruction, std::u16string_view name) {
  size_t i = 0;
  const size_t n = instruction.size();
  bool keyword = true;
  bool value = false;  // the word is the value of a general switch
  while (i < n) {
    while (i < n && instruction[i] == u' ') ++i;
    if (i >= n) break;
    const size_t start = i;
    const bool quoted = instruction[i] == u'"';
    if (quoted) {
      // To the closing quote; an escaped quote does not close.
      for (++i; i < n && instruction[i] != u'"'; ++i)
        if (instruction[i] == u'\\' && i + 1 < n) ++i;
      if (i < n) ++i;
    } else {
      while (i < n && instruction[i] != u' ') ++i;
    }
    const std::u16string_view word = instruction.substr(start, i - start);
    if (keyword) {
      // The first word is passed over whatever it is, even if it equals the name asked for.
      keyword = false;
    } else if (value) {
      // Exactly one word after a general switch is skipped, quoted or not.
      value = false;
    } else if (!quoted) {
      if (word == name) return true;
      value = word == u"\\*" || word == u"\\@" || word == u"\\#";
    }
  }
  return false;
}

namespace {

// The next word of an instruction from i on: up to a blank outside quotes. A backslash and the
// character after it are one escaped character, which neither ends the word nor opens quotes.
std::u16string_view NextInstructionWord(std::u16string_view text, size_t& i) {
  while (i < text.size() && text[i] == u' ') ++i;
  const size_t start = i;
  bool quoted = false;
  while (i < text.size() && (quoted || text[i] != u' ')) {
    if (text[i] == u'\\' && i + 1 < text.size()) {
      i += 2;
      continue;
    }
    if (text[i] == u'"') quoted = !quoted;
    ++i;
  }
  // An empty result means that only blanks or nothing were left, because a word that starts holds
  // at least one character. Callers use this as their end test.
  return text.substr(start, i - start);
}

// A switch's value without its quotes and escapes: an escaped character stands for itself.
std::u16string UnescapedValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (value[i] == u'\\' && i + 1 < value.size()) {
      out.push_back(value[++i]);
    } else if (value[i] != u'"') {
      out.push_back(value[i]);
    }
  }
  return out;
}

}  // namespace

// Each value found replaces the one before, so the last wins. For DATE \@ "dd.MM" the word \@ has
// length 2, the next word is read as its value, and the result is dd.MM.
std::u16string ParseDatePicture(const std::u16string& instruction) {
  std::u16string picture;
  size_t i = 0;
  NextInstructionWord(instruction, i);  // the keyword
  for (;;) {
    const std::u16string_view word = NextInstructionWord(instruction, i);
    if (word.empty()) break;
    if (word.substr(0, 2) != u"\\@") continue;
    if (word.size() > 2) {  // the value written right behind the switch
      picture = UnescapedValue(word.substr(2));
      continue;
    }
    // Reads ahead with a copy of the position, which is committed only once a value has been
    // found.
    size_t next = i;
    const std::u16string_view value = NextInstructionWord(instruction, next);
    if (value.empty()) break;
    picture = UnescapedValue(value);
    i = next;
  }
  return picture;
}

uint8_t NumberFormatFromSwitch(const std::u16string& instruction, uint8_t defaultStyle) {
  static const char16_t* const kWords[] = {u"alphabetic", u"ALPHABETIC", u"roman", u"ROMAN"};
  // The index plus one is the TFieldNumberStyle value, so the order of kWords must follow that
  // enum. The words are searched in the whole instruction, not only behind a switch.
  for (uint8_t i = 0; i < 4; ++i)
    if (instruction.find(kWords[i]) != std::u16string::npos) return static_cast<uint8_t>(i + 1);
  // A default of 255 stands for no preference and becomes nsArabic.
  return defaultStyle == 255 ? 0 : defaultStyle;
}

std::u16string FieldDisplayName(const TField& field) {
  static const struct {
    int32_t code;
    const char16_t* name;
  } kNames[] = {{10, u"Style Reference"},
                {13, u"TOC"},
                {15, u"Document Title"},
                {16, u"Document Subject"},
                {17, u"Document Author"},
                {18, u"Document Keywords"},
                {19, u"Document Comments"},
                {20, u"Last Saved By"},
                {21, u"Creation Date"},
                {22, u"Last Save Date"},
                {23, u"Print Date"},
                {26, u"Page Count"},
                {27, u"Word Count"},
                {28, u"Character Count"},
                {29, u"Document Filename"},
                {31, u"Current Date"},
                {32, u"Current Time"},
                {33, u"Current Page Number"},
                {37, u"Page Reference"},
                {57, u"Symbol"},
                {65, u"Number of Current Section"},
                {66, u"Section Page Count"},
                {69, u"Document File Size"},
                {72, u"Note Reference"},
                {88, u"Hyperlink"},
                {90, u"List Element"}};
  for (const auto& entry : kNames)
    if (entry.code == field.FieldCode) return entry.name;
  // Without a blank, find returns npos and the whole instruction is the first word. An instruction
  // that starts with a blank has an empty first word and is returned whole.
  const size_t space = field.Instruction.find(u' ');
  const std::u16string first = field.Instruction.substr(0, space);
  return first.empty() ? field.Instruction : first;
}

}  // namespace qv
