// The Insert Symbol window's rules that need no window: the special characters, the code
// edit's bases, favourite lines and clip file names.
#include <cstdio>

#include "dialogs/InsertSymbol.h"
#include "generated/CommandIds.h"

namespace qv {

namespace {

// The typing commands follow the paragraph mark's id in the order of their characters; the
// section and paragraph signs are 23 and 24 places on.
constexpr int32_t kInsertSectionSign = cmd::InsertParagraphEndMark + 23;
constexpr int32_t kInsertParagraphSign = cmd::InsertParagraphEndMark + 24;

constexpr std::array<TSpecSymbol, 22> kSpecialSymbols = {{
    {0x97, "Long Dash", cmd::InsertLongDash},
    {0x96, "Short Dash", cmd::InsertShortDash},
    {0x2D, "Nonbreaking Hyphen", cmd::InsertNonbreakingHyphen},
    {0x2D, "Optional Hyphen", cmd::InsertOptionalHyphen},
    {0x20, "Nonbreaking Space", cmd::InsertNonbreakingSpace},
    {0x20, "Em Space", cmd::InsertEmSpace},
    {0x20, "En Space", cmd::InsertEnSpace},
    {0x20, "1/4 Em Space", cmd::InsertQuarterEmSpace},
    {0xA9, "Copyright", cmd::InsertCopyrightSign},
    {0xAE, "Registered", cmd::InsertRegisteredSign},
    {0x99, "Trademark", cmd::InsertTrademarkSign},
    {0xA7, "Section", kInsertSectionSign},
    {0xB6, "Paragraph", kInsertParagraphSign},
    {0x85, "Dots", cmd::InsertEllipsis},
    {0x91, "Left Quote", cmd::InsertLeftQuote},
    {0x92, "Right Quote", cmd::InsertRightQuote},
    {0x93, "Left Double Quote", cmd::InsertLeftDoubleQuote},
    {0x94, "Right Double Quote", cmd::InsertRightDoubleQuote},
    {0xAB, "Left French Quote", cmd::InsertLeftFrenchQuote},
    {0xBB, "Right French Quote", cmd::InsertRightFrenchQuote},
    {0x84, "Left German Quote", cmd::InsertLeftGermanQuote},
    {0x93, "Right German Quote", cmd::InsertRightGermanQuote},
}};

int32_t DigitValue(char c, bool hex) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hex) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

const std::array<TSpecSymbol, 22>& SpecialSymbols() { return kSpecialSymbols; }

int32_t ReadSymbolCode(const std::string& text, bool hex) {
  if (text.empty()) return kInvalidSymbolCode;
  int64_t value = 0;
  const int32_t base = hex ? 16 : 10;
  for (char c : text) {
    const int32_t digit = DigitValue(c, hex);
    if (digit < 0) return kInvalidSymbolCode;
    value = value * base + digit;
    if (value > 0x7FFFFFFF) return kInvalidSymbolCode;
  }
  return static_cast<int32_t>(value);
}

std::string FormatSymbolCode(int32_t code, bool hex) {
  char text[16];
  if (hex)
    std::snprintf(text, sizeof text, "%x", static_cast<uint32_t>(code));
  else
    std::snprintf(text, sizeof text, "%d", code);
  return text;
}

bool ParseFavouriteLine(const std::string& line, std::string& font, int32_t& code) {
  const size_t tab = line.find('\t');
  if (tab == std::string::npos || line.find('\t', tab + 1) != std::string::npos || tab == 0) return false;
  const int32_t value = ReadSymbolCode(line.substr(tab + 1), false);
  if (value < 32 || value > 65535) return false;
  font = line.substr(0, tab);
  code = value;
  return true;
}

std::string FavouriteLine(const std::string& font, int32_t code) { return font + '\t' + std::to_string(code); }

bool FavouritesAreCurrent(bool touchedLast, size_t favouriteCount, uint32_t favouriteCode, int32_t editCode) {
  return touchedLast && favouriteCount > 0 && editCode != kInvalidSymbolCode &&
         static_cast<int32_t>(favouriteCode) == editCode;
}

std::string SymbolClipFileName(const std::string& font, int32_t code, const std::string& extension) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%05d", code);
  return font + " (#" + digits + ")." + extension;
}

std::string SpecialClipFileName(const std::string& name, const std::string& extension) {
  std::string file = name + "." + extension;
  for (char& c : file)
    if (c == '/') c = '_';
  return file;
}

}  // namespace qv
