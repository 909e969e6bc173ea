/*
 * Turns charset-marked pattern text and hyphenated word lists into the bytes of a hyphenation
 * module. Patterns are converted to the target code page and lower-cased; a language's patterns
 * and words are packed into a block, and the deflated blocks follow the signature, with the
 * directory and its size at the end. LoadBlock and THyphManager::Open read this layout, so a
 * change here needs one there.
 */
#include "proofing/HyphBuild.h"

#include <zlib.h>

#include <algorithm>
#include <map>

#include "foundation/CodePages.h"
#include "foundation/CompareText.h"

namespace qv {
namespace {

void PutHyphU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

bool HyphKeywordLine(std::string_view line) {
  return line.size() >= 2 && line[0] >= 'A' && line[0] <= 'Z' && line[1] >= 'A' && line[1] <= 'Z';
}

}  // namespace

bool ReadHyphDicPatterns(std::string_view text, uint32_t codePage, std::vector<std::string>& patterns,
                         std::string& error) {
  patterns.clear();
  size_t start = 0;
  bool first = true;
  uint32_t sourcePage = 0;  // 0: UTF-8
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (first) {
      first = false;
      if (line == "UTF-8") {
        sourcePage = 0;
      } else if (line.rfind("ISO8859-", 0) == 0 && line.size() > 8) {
        // The Windows code page number: "ISO8859-2" gives 28590 + 2 = 28592.
        sourcePage = 28590 + static_cast<uint32_t>(std::atoi(std::string(line.substr(8)).c_str()));
      } else {
        error = "unknown charset \"" + std::string(line) + "\"";
        return false;
      }
      continue;
    }
    if (line.empty() || line[0] == '%') continue;
    // Tested before the keyword check, which would skip this line like any other keyword and let
    // the second level's patterns in.
    if (line == "NEXTLEVEL") break;
    if (HyphKeywordLine(line)) continue;
    const size_t comment = line.find('%');
    if (comment != std::string_view::npos) line = line.substr(0, comment);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty()) continue;
    // Patterns with replacement parts ("/") are not plain digit patterns.
    if (line.find('/') != std::string_view::npos) continue;
    std::u16string wide;
    if (sourcePage == 0) {
      wide = Utf8ToWide(line);
    } else if (sourcePage == 28591) {
      for (char c : line) wide.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    } else {
      wide = AnsiToWideInCodePage(line, sourcePage);
    }
    std::string bytes = WideToAnsiInCodePage(wide, codePage);
    // Converting back shows whether the code page can hold the pattern: a character lost on the
    // way makes the two differ.
    if (AnsiToWideInCodePage(bytes, codePage) != wide || bytes.find(' ') != std::string::npos) continue;
    patterns.push_back(LowerCaseLocale(bytes));
  }
  return true;
}

// Bit k of a mask means a break after k letters: "hy-phen" gives the word "hyphen" and the mask 1
// << 2 = 4.
std::string BuildHyphBlock(const std::vector<std::string>& patterns, const std::vector<std::string>& hyphenatedWords) {
  std::string patternText;
  for (const std::string& p : patterns) patternText += p + "\r\n";
  std::map<std::string, uint32_t> words;
  for (const std::string& h : hyphenatedWords) {
    std::string word;
    uint32_t mask = 0;
    for (char c : h) {
      if (c == '-') {
        // A hyphen before the first letter is no break, and the 32-bit mask has no bit past 31.
        if (!word.empty() && word.size() < 32) mask |= uint32_t{1} << word.size();
        continue;
      }
      word.push_back(c);
    }
    // The map sorts the words, so neighbours share long beginnings for the compression below; of
    // two equal words the first keeps its mask.
    if (!word.empty()) words.emplace(LowerCaseLocale(word), mask);
  }
  std::string wordText;
  std::string masks;
  std::string previous;
  for (const auto& [word, mask] : words) {
    size_t common = 0;
    while (common < word.size() && common < previous.size() && word[common] == previous[common]) ++common;
    // Count characters stay below "Z"; a word that itself starts below "Z" needs one.
    common = std::min<size_t>(common, 'Z' - '0' - 1);
    // After "hyphen", "hyphenate" shares 6 letters and becomes "6ate". With nothing shared a word
    // is written whole, unless its first byte would be read as a count; then "0" goes before it.
    if (common > 0 || static_cast<uint8_t>(word[0]) < 'Z')
      wordText += static_cast<char>('0' + common) + word.substr(common);
    else
      wordText += word;
    wordText += "\r\n";
    // The same steps as HyphMaskWidth: the masks carry no lengths, so another width here would
    // shift the ones after it.
    size_t width = word.size() <= 8 ? 1 : word.size() <= 16 ? 2 : word.size() <= 24 ? 3 : 4;
    for (size_t b = 0; b < width; ++b) masks.push_back(static_cast<char>((mask >> (8 * b)) & 0xFF));
    previous = word;
  }
  std::string block;
  PutHyphU32(block, static_cast<uint32_t>(patternText.size()));
  block += patternText;
  PutHyphU32(block, static_cast<uint32_t>(wordText.size()));
  block += wordText;
  PutHyphU32(block, static_cast<uint32_t>(words.size()));
  return block + masks;
}

std::string BuildHyphModule(const std::vector<THyphLanguageSource>& languages) {
  std::string out;
  PutHyphU32(out, 0xAA07C3D2);
  std::string directory;
  for (const THyphLanguageSource& lang : languages) {
    const std::string block = BuildHyphBlock(lang.Patterns, lang.HyphenatedWords);
    uLongf size = compressBound(block.size());
    std::string packed(size, '\0');
    compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(block.data()), block.size(),
              Z_BEST_COMPRESSION);
    packed.resize(size);
    PutHyphU32(directory, static_cast<uint32_t>(lang.Language));
    // Counted from the start of the file: out already holds the 4 signature bytes, so the first
    // block has offset 4.
    PutHyphU32(directory, static_cast<uint32_t>(out.size()));
    PutHyphU32(directory, static_cast<uint32_t>(packed.size()));
    out += packed;
  }
  out += directory;
  PutHyphU32(out, static_cast<uint32_t>(directory.size()));
  return out;
}

}  // namespace qv
