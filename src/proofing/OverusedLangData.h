// The overused-words data of one language: the built-in groups of inflected forms and of
// homophones (text resources "INFLECTEDFORMS_<id>" and "HOMOPHONES_<id>"), a compressed cache
// of the large inflected-forms list, and the user's own groups, ignore pairs and unwanted
// words, which the options holder stores in "LangCustomData". One object per primary
// language, made on first request and kept until FreeOverusedWordsData.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/StringLists.h"

namespace qv {

// One entry of a form look-up: the form, its lower-case key and the index of its group.
struct TFormEntry {
  std::string Key;
  std::string Form;
  int32_t Group = 0;
};
// Sorted by key (byte order); entries of one key keep the order of their groups.
using TFormLookup = std::vector<TFormEntry>;

// The look-up key of a form (lower case in the comparison locale).
std::string FormKey(const std::string& form);
// Sorts entries by key, keeping the order of equal keys.
void SortFormLookup(TFormLookup& lookup);
// Every form of every group, the group's index as object, sorted.
void FillFormLookup(TFormLookup& lookup, const std::vector<std::vector<std::string>>& groups);
// The entries whose key equals the word's.
std::pair<size_t, size_t> FormRange(const TFormLookup& lookup, const std::string& word);

// Splits a comma-separated group; empty items are left out.
std::vector<std::string> SplitGroupLine(const std::string& line);
std::string JoinGroupLine(const std::vector<std::string>& words);

class TOverusedWords_LangData {
 public:
  explicit TOverusedWords_LangData(uint32_t language);
  TOverusedWords_LangData(const TOverusedWords_LangData&) = delete;
  TOverusedWords_LangData& operator=(const TOverusedWords_LangData&) = delete;

  uint32_t Language = 0;  // primary language id
  // Built-in groups, one list of forms each, and their look-ups.
  std::vector<std::vector<std::string>> InflectedGroups;
  TFormLookup InflectedLookup;
  std::vector<std::vector<std::string>> HomophoneGroups;
  TFormLookup HomophoneLookup;
  // The user's groups and their look-ups (BuildCustomLookups).
  std::vector<std::vector<std::string>> CustomInflected;
  std::vector<std::vector<std::string>> CustomHomophones;
  TFormLookup CustomInflectedLookup;
  TFormLookup CustomHomophoneLookup;
  // Pairs "word1,word2" whose repetition is never reported, and the unwanted words and
  // phrases; both sorted. The pairs start from DefaultIgnorePairs.
  TStringList IgnorePairs;
  TStringList Unwanted;
  std::vector<std::string> DefaultIgnorePairs;
  // Forms that the derived base forms never give (sorted, lower case); empty unless a
  // caller fills it.
  std::vector<std::string> ExcludedForms;
  // Decided related-word pairs, "word1/word2" (case-sensitive) to their result.
  mutable std::unordered_map<std::string, bool> RelatedCache;

  // The built-in lists of the language (the inflected forms through the cache file) and the
  // custom look-ups.
  void LoadWordLists();
  // Rebuilds both custom look-ups from the custom groups. A custom inflected group sharing a
  // word with an earlier one is merged into it (its words appended) and removed.
  void BuildCustomLookups();
  // Rebuilds every look-up from the groups, after a caller changed them.
  void BuildLookups();

  // The first group of each kind holding the word (ignoring case); nullptr when none.
  const std::vector<std::string>* InflectedGroupOf(const std::string& word) const;
  const std::vector<std::string>* CustomInflectedGroupOf(const std::string& word) const;
  // Some built-in or custom group holds both words.
  bool SameInflectedGroup(const std::string& a, const std::string& b) const;
  bool SameHomophoneGroup(const std::string& a, const std::string& b) const;
};

// The English default ignore pairs for primary language 9; empty otherwise.
std::vector<std::string> DefaultIgnorePairs(uint32_t language);

// Equal ignoring case in the data's language (string sort).
bool EqualForLanguage(const TOverusedWords_LangData& data, const std::string& a, const std::string& b);
// Some group of the look-up that holds word1 holds word2 as well.
bool SameGroup(const TOverusedWords_LangData& data, const std::string& word1, const std::string& word2,
               const TFormLookup& lookup);
// When the word is in the look-up, appends every word of its first group to out.
void AddGroupWords(const TOverusedWords_LangData& data, const std::string& word, std::vector<std::string>& out,
                   const TFormLookup& lookup, const std::vector<std::vector<std::string>>& groups);

// The data of a language (language & 0x3FF). The first call unpacks the holder's stored
// "LangCustomData" into one object per record; a language without one gets a new object.
TOverusedWords_LangData& GetOverusedWordsData(uint32_t language);
// Some language's data was made.
bool OverusedWordsDataLoaded();
// Frees every object; the next request unpacks the holder's data again.
void FreeOverusedWordsData();
// Copies the user lists of every object into the holder's per-language records, which the
// holder writes at exit. Runs before the holder writes its overused-words block.
void StoreOverusedWordsData();

// ---- The built-in lists and the inflected-forms cache ----

// The cache folder: per user ($XDG_CACHE_HOME, else ~/.cache, + "quorvane/"; the program's
// folder in portable mode). Tests may place it elsewhere (empty: the default).
std::string InflectionCacheFolder();
void SetInflectionCacheFolder(const std::string& folder);

// The inflated cache: reserved (the checksum of the resource it was made from), G groups
// (16-bit length and bytes), W entries (8-bit length, bytes, 32-bit group). Every length
// and index is checked, the entries must come in key order and fill the data exactly;
// false (both outputs empty) otherwise.
bool ParseInflectionCache(const uint8_t* data, size_t size, uint32_t& checksum, std::vector<std::string>& groups,
                          TFormLookup& lookup);
// The inflated form; empty when a form or group is too long to be kept.
std::vector<uint8_t> BuildInflectionCache(uint32_t checksum, const std::vector<std::string>& groups,
                                          const TFormLookup& lookup);
// Most bytes a cache file may have and inflate to.
inline constexpr size_t kMaxInflectionCacheFile = 32u * 1024 * 1024;
inline constexpr size_t kMaxInflectionCacheData = 64u * 1024 * 1024;

// The groups of the resource (comma lists, one group a line), their forms in the look-up.
// With a cache name the cache file of the cache folder is read first and written when it
// was missing, damaged or made from other resource bytes.
std::vector<std::string> LoadInflectionList(TFormLookup& lookup, const std::string& resourceName,
                                            const std::string* cacheName);

}  // namespace qv
