// The word as the lexicon of its language spells it.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

class TDoc;

// Empty for no word; the word as the lexicon of the language's spellchecker spells it when
// it differs only in letter case; the word unchanged when no spellchecker is found.
void WordInLexiconCase(TDoc& doc, const std::u16string& word, int32_t language,
                       std::u16string& out);

}  // namespace qv
