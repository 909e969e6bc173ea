// The overused-words analysis: repetitions of a word (or a form or homophone of it) within a
// few words, extended to repeated phrases; overlong sentences; and the document's word and
// phrase frequencies, filtered, grouped by inflected forms and ordered. Each language's word
// groups, pairs to ignore and unwanted words live in a TOverusedWords_LangData.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "document/model/DocPos.h"
#include "document/model/WordLists.h"
#include "foundation/StringLists.h"

namespace qv {

class TDoc;

// The word lists of one language (primary language id).
class TOverusedWords_LangData {
 public:
  explicit TOverusedWords_LangData(uint32_t language);

  uint32_t Language = 0;
  // Groups, one list of forms each: built-in inflected forms and homophones, and the user's.
  std::vector<std::vector<std::string>> InflectedGroups;
  std::vector<std::vector<std::string>> HomophoneGroups;
  std::vector<std::vector<std::string>> CustomInflected;
  std::vector<std::vector<std::string>> CustomHomophones;
  // Pairs "word1,word2" whose repetition is never reported, and the unwanted words and
  // phrases; both sorted, compared ignoring case.
  TStringList IgnorePairs;
  TStringList Unwanted;

  // Rebuilds the look-ups after the groups changed.
  void BuildLookups();
  // The first group of each kind holding the word (ignoring case); empty when none.
  const std::vector<std::string>* InflectedGroupOf(const std::string& word) const;
  const std::vector<std::string>* CustomInflectedGroupOf(const std::string& word) const;
  // Some group of the lookup holding word1 also holds word2.
  bool SameInflectedGroup(const std::string& a, const std::string& b) const;
  bool SameHomophoneGroup(const std::string& a, const std::string& b) const;

 private:
  using TLookup = std::unordered_map<std::string, std::vector<int32_t>>;
  static void Fill(TLookup& lookup, const std::vector<std::vector<std::string>>& groups);
  static bool Same(const TLookup& lookup, const std::string& a, const std::string& b);
  TLookup inflected_, homophones_, customInflected_, customHomophones_;
};

// The data of a language (by its primary id), made on first use; English starts with the
// default ignore pairs.
TOverusedWords_LangData& OverusedWordsData(uint32_t language);
bool OverusedWordsDataLoaded();
void FreeOverusedWordsData();
// The default ignore pairs of a language, one "word,word" per item.
std::vector<std::string> DefaultIgnorePairs(uint32_t language);

// The derived base forms of a word (lower case, the word first). Without a deriver installed
// only the word itself; the word-forms unit installs the affix rules.
using TBaseFormsDeriver = std::function<void(const std::string& word, uint32_t lcid, std::vector<std::string>& out)>;
void SetBaseFormsDeriver(TBaseFormsDeriver deriver);
std::vector<std::string> DeriveBaseForms(const std::string& word, uint32_t lcid);
// 0 all lower case, 1 capitalised, 2 anything else, 3 all capitals.
int32_t WordCaseClass(const std::string& word);
// The two words are forms of one another: through a group of the data, else through their
// derived base forms.
bool AreRelatedWords(const std::string& a, const std::string& b, const TOverusedWords_LangData& data);

bool IsRepetition(const std::string& a, const std::string& b, const TOverusedWords_LangData& data);
bool IsIgnoredPair(const std::string& a, const std::string& b, const TOverusedWords_LangData& data);

enum TOverusedDirection : int32_t { odPrevious = 0, odNext = 1 };

// Selects the next repetition as a selection of two ranges; "No word repetitions." when none
// (not after Esc). True when one was found.
bool FindRepetition(TDoc& doc, TOverusedDirection direction);
// A repetition found by FindRepetition is still selected.
bool RepetitionHighlighted(TDoc& doc);
// Selects the next sentence of at least SentSize words; "No overlong sentences." when none.
bool FindOverlongSentence(TDoc& doc, TOverusedDirection direction);
// The language of the analysis: at the highlighted repetition, else the typing format's.
uint32_t CurrentOverusedLanguage(TDoc& doc);

// One item of the frequency list: a word, a phrase or a group of forms.
struct TFrequencyItem {
  std::string Text;  // members joined by " / " for a group
  std::vector<TWordRecord> Records;
  int32_t Count = 0;
  bool Phrase = false;
  bool Numeral = false;
  bool Unwanted = false;
};

// The frequency list and what the last run remembers.
struct TFrequencyList {
  std::vector<TFrequencyItem> Items;
  int32_t Selected = -1;
  bool Aborted = false;
  // The last run's document, table stamps and options.
  TDoc* Doc = nullptr;
  uint32_t Serial = 0;
  uint32_t RedoSerial = 0;
  uint32_t Options = 0;
};
// Builds (or with keep only re-orders) the list; the selected item's first word stays
// selected. False when nothing was recomputed (the document and options are unchanged).
bool BuildFrequencyList(TDoc& doc, TFrequencyList& list, bool keep);
// Adds the words of the item to the language's unwanted list (or removes them) and updates
// the flags of the list and the document's table; a once-occurring phrase that is no longer
// unwanted leaves both.
void SetItemUnwanted(TDoc& doc, TFrequencyList& list, int32_t item, bool unwanted);

}  // namespace qv
