// Word and phrase occurrences, for the word-frequency analysis of the whole document.
//
// Each paragraph keeps the words and phrases found in it (TParWordList), valid while the
// paragraph's pfWordListValid flag is set. The document joins them into one table of groups
// (TWordTable): every entry of a group has the same text, the first one carries the count,
// and the occurrences of a group follow each other in paragraph and position order.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qv {

// One occurrence of a word or phrase.
struct TWordRecord {
  int32_t Par = 0;    // paragraph index
  int32_t Start = 0;  // offset of the first position
  int32_t End = 0;    // offset just after the last position
  uint8_t Numeric = 0;   // a number, or a word that starts with one
  uint8_t Phrase = 0;    // several words
  uint8_t Excluded = 0;  // on the language's exclusion list
  int32_t Sentence = 0;  // the sentence's number within the paragraph, from 0
};

// A paragraph's words and phrases. Texts and Records are parallel, in the order found (each
// sentence's words, then its phrases); Sorted lists their indexes by text, then start.
struct TParWordList {
  std::vector<std::u16string> Texts;
  std::vector<TWordRecord> Records;
  std::vector<int32_t> Sorted;

  int32_t Count() const { return static_cast<int32_t>(Records.size()); }
  void Clear() {
    Texts.clear();
    Records.clear();
    Sorted.clear();
  }
};

struct TWordTableEntry {
  std::u16string Text;
  TWordRecord Record;
  int32_t Count = 0;  // occurrences of the group, in its first entry; 0 in the others
};

// The document's word and phrase groups.
struct TWordTable {
  std::vector<TWordTableEntry> Entries;
  // The first entry of each group by its text; Reindex rebuilds it after Entries change.
  std::unordered_map<std::u16string, int32_t> Groups;

  void Reindex();
  // The index of the first entry of the group of the text; -1 when there is none.
  int32_t FindGroup(const std::u16string& text) const;
  int32_t GroupCount() const { return static_cast<int32_t>(Groups.size()); }
};

}  // namespace qv
