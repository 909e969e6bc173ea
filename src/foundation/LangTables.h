// The two sorted language tables: two-letter language codes with their primary language
// ids, and culture names ("fr-CA") with their locale ids. Both are in increasing byte
// order and searched by halving.
#pragma once

#include <cstdint>
#include <string_view>

namespace qv {

struct TLangStrAndIntCode {
  const char* Code;
  int32_t Id;
};

constexpr int32_t kLanguageTableSize = 71;
constexpr int32_t kCultureTableSize = 175;

extern const TLangStrAndIntCode LanguageTable[kLanguageTableSize];
extern const TLangStrAndIntCode CultureTable[kCultureTableSize];

// The index of the row whose code equals code byte for byte; -1 when none.
int32_t FindLangCode(const TLangStrAndIntCode* table, int32_t count, std::string_view code);

}  // namespace qv
