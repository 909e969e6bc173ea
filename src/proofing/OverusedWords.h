// The overused-words analysis: repetitions of a word (or a form or homophone of it) within a
// few words, extended to repeated phrases; overlong sentences; and the document's word and
// phrase frequencies, filtered, grouped by inflected forms and ordered. Each language's word
// groups, pairs to ignore and unwanted words live in a TOverusedWords_LangData.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "document/model/DocPos.h"
#include "document/model/WordLists.h"
#include "foundation/StringLists.h"
#include "proofing/BaseForms.h"
#include "proofing/OverusedLangData.h"

namespace qv {

class TDoc;

// The language's data (GetOverusedWordsData).
TOverusedWords_LangData& OverusedWordsData(uint32_t language);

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
