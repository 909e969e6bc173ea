// Building hyphenation modules: pattern files of the hyph_xx_YY.dic kind (a charset line,
// then digit patterns, "%" comments, keyword lines, a second level after "NEXTLEVEL")
// become language blocks in the language's 8-bit code page, with exception words given as
// hyphenated words. Used by the build's module converter and by tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

struct THyphLanguageSource {
  int32_t Language = 0;                      // primary language id
  std::vector<std::string> Patterns;         // 8-bit, in file order
  std::vector<std::string> HyphenatedWords;  // 8-bit, "-" at each allowed break
};

// The digit patterns of the first level of a pattern file, converted from its charset
// (UTF-8 or ISO8859-n) into the code page; a pattern the code page cannot write is
// dropped. False with an error text when the charset is not known.
bool ReadHyphDicPatterns(std::string_view text, uint32_t codePage, std::vector<std::string>& patterns,
                         std::string& error);
// The inflated form of a language block: patterns, prefix-compressed lower-case exception
// words (sorted, duplicates dropped) and their masks.
std::string BuildHyphBlock(const std::vector<std::string>& patterns, const std::vector<std::string>& hyphenatedWords);
// The module bytes: the signature, one zlib block per source, the directory and its size.
std::string BuildHyphModule(const std::vector<THyphLanguageSource>& languages);

}  // namespace qv
