// Reads arbitrary bytes as a fixed spellchecker word table, then as a word list, and looks up
// a few words in what was read. No crash, no hang, memory bounded by the header checks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "proofing/Lexicons.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TSpellcheckLexicon table;
  std::string error;
  if (qv::ReadFixedLexicon(data, size, table, error) == qv::TFixedLexiconRead::Loaded) {
    for (uint32_t i = 0; i < table.WordCount && i < 64; ++i) {
      const std::string word(table.Word(i));
      (void)table.FindFixedWord(word);
      (void)table.Corrections(i);
    }
    (void)table.FindFixedWord("the");
  }
  qv::TSpellcheckLexicon list;
  qv::ReadWordListText(std::string_view(reinterpret_cast<const char*>(data), size), list, 1033);
  (void)qv::WordListText(list);
  return 0;
}
