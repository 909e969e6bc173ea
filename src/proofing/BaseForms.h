// Word base forms: candidate stems of a word made by stripping prefixes and suffixes with a
// few spelling repairs (English; French knows the suffix "s"), and the related-word test,
// which combines them with the inflected-form groups of the overused-words data. The
// results are stems for comparison, not dictionary words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TOverusedWords_LangData;

// The affixes of one language: prefixes sorted, suffixes sorted by their last letter.
struct TLangAffixes {
  uint32_t Language = 0;  // primary language id
  std::vector<std::string_view> Prefixes;
  std::vector<std::string_view> Suffixes;
};
// The entry of the language (lcid & 0x3FF); nullptr when the language has no rules.
const TLangAffixes* FindLangAffixes(uint32_t lcid);

// Whether DeriveBaseForms strips prefixes (on by default). Word completion switches it off
// while it groups its candidates.
class TPrefixStrippingScope {
 public:
  explicit TPrefixStrippingScope(bool strip);
  ~TPrefixStrippingScope();
  TPrefixStrippingScope(const TPrefixStrippingScope&) = delete;
  TPrefixStrippingScope& operator=(const TPrefixStrippingScope&) = delete;

 private:
  bool saved_;
};
bool PrefixStrippingEnabled();

// Appends the word in lower case and its derived base forms to the list (each once; forms
// already in the list are not added again). Derived forms shorter than 4 characters and those
// listed in the excluded forms (sorted, lower case) are left out.
void DeriveBaseForms(const std::string& word, uint32_t lcid, std::vector<std::string>& list,
                     const std::vector<std::string>* excluded = nullptr);
// The word in lower case, then its derived base forms.
std::vector<std::string> DeriveBaseForms(const std::string& word, uint32_t lcid);

// Adds every form related to the word through the data's groups (the inflected groups,
// whose members are followed recursively, then the custom ones), or, when these give
// nothing, its derived base forms; then the word itself.
void AddRelatedForms(const std::string& word, std::vector<std::string>& list, const TOverusedWords_LangData& data);

// The two words are forms of one another; the result is cached in the language's data.
bool AreRelatedWords(const std::string& word1, const std::string& word2, uint32_t lcid);
bool AreRelatedWords(const std::string& word1, const std::string& word2, const TOverusedWords_LangData& data);

// 0 all lower case, 1 capitalised, 2 anything else, 3 all capitals; in the word's language.
int32_t WordCaseClass(const std::string& word, uint32_t lcid);
int32_t WordCaseClass(const std::string& word);

}  // namespace qv
