/*
 * Turns a UTF-8 word list into code page 1252 bytes in which fields are shortened against their
 * predecessors. CompileWordList cuts the text into lines and sends each through decoding,
 * conversion, the control-byte check and then packing. The check has to come before packing,
 * because packing puts its own bytes below 32 into the result. Packing compares unpacked fields,
 * so the previous ones are kept in full form between lines.
 */
#include "WordLists.h"

#include <algorithm>
#include <cstdio>

namespace qv::restool {
namespace {

// Code page 1252's characters 0x80 to 0x9F (0 where the code page has none).
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Decodes the whole string or returns false on a bad lead byte, a bad continuation byte or a
// sequence cut off by the end.
bool DecodeUtf8(const std::string& s, std::u32string& out) {
  out.clear();
  for (size_t i = 0; i < s.size();) {
    const auto b = static_cast<uint8_t>(s[i]);
    int extra = b < 0x80 ? 0 : (b & 0xE0) == 0xC0 ? 1 : (b & 0xF0) == 0xE0 ? 2 : (b & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + static_cast<size_t>(extra) >= s.size()) return false;
    // The shifted mask keeps the payload bits of the lead byte: 0x1F for two-byte sequences, 0x0F
    // for three, 0x07 for four.
    char32_t c = extra == 0 ? b : b & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto t = static_cast<uint8_t>(s[i + static_cast<size_t>(k)]);
      if ((t & 0xC0) != 0x80) return false;
      c = (c << 6) | (t & 0x3F);
    }
    out.push_back(c);
    i += static_cast<size_t>(extra) + 1;
  }
  return true;
}

// The byte of a character in code page 1252; -1 when it has none.
int Cp1252Byte(char32_t c) {
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return static_cast<int>(c);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] != 0 && kCp1252High[i] == c) return 0x80 + i;
  return -1;
}

// The text in code page 1252; false when a character has no byte there.
bool ToCp1252(const std::u32string& text, std::string& out) {
  out.clear();
  for (char32_t c : text) {
    const int b = Cp1252Byte(c);
    if (b < 0) return false;
    out.push_back(static_cast<char>(b));
  }
  return true;
}

// U+03B1 becomes "^_#UB103"; a character from 0x10000 up gives a surrogate pair, so U+1F600 adds
// "3DD800DE".
std::string HexForm(const std::u32string& text) {
  std::u16string units;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      units.push_back(static_cast<char16_t>(c));
    }
  }
  std::string out = "^_#U";
  char buf[8];
  for (char16_t u : units) {
    std::snprintf(buf, sizeof buf, "%02X%02X", u & 0xFF, u >> 8);
    out += buf;
  }
  return out;
}

// "there" after "then" shares three bytes and becomes byte 16 followed by "re". The cap of 18
// keeps the marker at 31 or below, so it cannot be mistaken for a checked text byte.
std::string Pack(const std::string& part, const std::string& previous) {
  size_t k = 0;
  const size_t most = std::min<size_t>({part.size(), previous.size(), 18});
  while (k < most && part[k] == previous[k]) ++k;
  if (k < 2) return part;
  return static_cast<char>(k + 13) + part.substr(k);
}

// The cast to unsigned matters: where char is signed, bytes from 0x80 up would otherwise compare
// as below 32.
bool CheckBytes(const std::string& part, int line, std::string& error) {
  for (char c : part)
    if (static_cast<uint8_t>(c) < 32) {
      error = "line " + std::to_string(line) + ": a control character in a word list";
      return false;
    }
  return true;
}

}  // namespace

// On failure out is left untouched, as it is filled only after the last line has passed.
bool CompileWordList(const std::string& text, TWordListKind kind, std::vector<uint8_t>& out,
                     std::string& error) {
  std::vector<std::string> lines;
  std::string previousText, previousReplacement, previousItem;
  bool firstItem = true;
  size_t start = 0;
  int lineNumber = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    // Counted before empty lines are skipped, so errors give the line of the source text.
    ++lineNumber;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      if (end == text.size()) break;
      continue;
    }
    std::u32string chars;
    if (!DecodeUtf8(line, chars)) {
      error = "line " + std::to_string(lineNumber) + ": malformed UTF-8";
      return false;
    }
    const auto tab = std::find(chars.begin(), chars.end(), U'\t');
    std::string part;
    if (!ToCp1252(std::u32string(chars.begin(), tab), part)) {
      error = "line " + std::to_string(lineNumber) + ": a character outside code page 1252";
      return false;
    }
    if (!CheckBytes(part, lineNumber, error)) return false;
    std::string packed;
    if (kind == TWordListKind::Commas) {
      if (tab != chars.end()) {
        error = "line " + std::to_string(lineNumber) + ": a TAB in a comma list";
        return false;
      }
      size_t from = 0;
      while (true) {
        const size_t comma = part.find(',', from);
        const std::string item = part.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
        packed += firstItem ? item : Pack(item, previousItem);
        firstItem = false;
        // Keeps the unpacked item, also across line ends, for the next comparison.
        previousItem = item;
        if (comma == std::string::npos) break;
        packed += ',';
        from = comma + 1;
      }
    } else {
      const bool first = lines.empty() || kind == TWordListKind::Lines;
      packed = first ? part : Pack(part, previousText);
      previousText = part;
      if (tab != chars.end()) {
        if (kind != TWordListKind::Pairs) {
          error = "line " + std::to_string(lineNumber) + ": a TAB in a word list";
          return false;
        }
        const std::u32string rest(tab + 1, chars.end());
        std::string replacement;
        // One unmappable character turns the whole replacement into hex, not just that character.
        // Consecutive hex forms share at least "^_#U", so they pack too.
        if (!ToCp1252(rest, replacement)) replacement = HexForm(rest);
        if (!CheckBytes(replacement, lineNumber, error)) return false;
        packed += '\t';
        packed += first ? replacement : Pack(replacement, previousReplacement);
        previousReplacement = replacement;
      } else {
        // After a line without a TAB, the next replacement is compared with an empty string and so
        // written in full.
        previousReplacement.clear();
      }
    }
    lines.push_back(std::move(packed));
    if (end == text.size()) break;
  }
  out.clear();
  for (size_t i = 0; i < lines.size(); ++i) {
    // Newlines stand only between lines, with none after the last.
    if (i) out.push_back('\n');
    out.insert(out.end(), lines[i].begin(), lines[i].end());
  }
  return true;
}

}  // namespace qv::restool
