// Passes over the whole document: the editing-time clock, the dominant language, the words
// and phrases behind the overused-words analysis, the runs of similarly formatted text, the
// search origin, and the temporary preview of a fragment.
//
// Word frequencies. Each paragraph of the main text and the notes keeps its words and
// phrases (TPar::Words, cached with pfWordListValid); the document joins them into one table
// of groups (TDoc::WordTable), built again only after an edit (the undo-history serials
// differ from the ones stored with the table). Phrases are runs of 2 to 32 words inside one
// sentence; a phrase met once is not kept, nor one whose occurrences all lie inside a longer
// repeated entry.
#pragma once

#include <cstdint>
#include <string>

#include "document/model/Document.h"

namespace qv {

// ---- Editing time ----
// Adds the time since the last tick (below 30001 ms), else one second, to EditingTime.
void TickEditingTime(TDoc& doc);
// Stores the editing time (seconds, rounded), the counter and today's day number in the
// dispatcher's record of the document's file.
void StoreEditingTime(TDoc& doc);

// The language at the start of most paragraphs of the main text and the notes (the one met
// first from the start on equal counts); 0 for a document without paragraphs there.
int32_t DominantLanguage(TDoc& doc);

// ---- Word frequencies ----
inline constexpr int32_t kMaxPhraseWords = 32;
// The progress text of the analysis.
extern const char* const kWordFrequenciesProgress;

// A word separator, or an apostrophe-like character when the language at the offset makes
// apostrophes separate words.
bool IsWordDelimiterAt(TDoc& doc, int32_t par, char16_t c, int32_t offset);
// The second half of that test: c (UTF-16) is apostrophe-like in the language of the
// character at the offset, and that language makes apostrophes separate words (French,
// Italian). Reads the paragraph's stream up to the offset: ask it only of characters that
// are not letters or digits.
bool ApostropheSeparatesWordsAt(TDoc& doc, int32_t par, char16_t c, int32_t offset);
// Fills the paragraph's word list unless it is valid.
void BuildWordList(TDoc& doc, int32_t par);
// Builds the word table unless it is current. False when the user cancelled (the table is
// then freed); true otherwise.
bool ComputeWordFrequencies(TDoc& doc);
// Frees the word table.
void FreeWordTable(TDoc& doc);

// ---- Similar formatting ----
// Collection indexes of TDoc::RevealedFormatting.
enum TRevealedKind : int32_t {
  rkCharacter = 0,
  rkParagraph = 1,
  rkSpecial = 2,
};
// Keys of the collections: an attribute (or a special character's code) and its value. The
// left indent and the line spacing are matched together with a partner (the first-line
// indent, the multiple flag), kept in bits 32 to 47.
inline int64_t RevealedKey(int32_t attribute, int32_t value, int32_t partner = 0) {
  return (static_cast<int64_t>(attribute) << 48) |
         (static_cast<int64_t>(static_cast<uint16_t>(partner)) << 32) | static_cast<uint32_t>(value);
}
// Kinds of special characters in collection 2 beside the position codes: a horizontal rule.
inline constexpr int32_t kRevealedRule = 256;

// Collects the runs of the fragment's formatting into the three collections (nothing when
// the fragment equals the one collected last); styleDifferences reduces paragraph formats
// to their differences from the paragraph's style.
void CollectSimilarFormatting(TDoc& doc, const TCompoundFragment& fragment,
                              bool styleDifferences = false);
// The runs of the collection under the key; nullptr when there are none.
const TCompoundFragment* RevealedRuns(const TDoc& doc, int32_t kind, int64_t key);
// Selects the text formatted like the selection (by font, by paragraph). False when nothing
// was found (the message says so and the selection stays).
bool SelectSimilarFormatting(TDoc& doc, bool byFont, bool byParagraph);

// ---- Search origin ----
void ResetFindOrigin(TDoc& doc);
void SetFindOriginFromCaret(TDoc& doc);

// ---- Fragment preview ----
void BeginFragmentPreview(TDoc& doc, const TCompoundFragment& fragment, bool toggle);
void BeginFragmentPreview(TDoc& doc, const TDocRange& range, bool toggle);
// The caller's timer step.
void FragmentPreviewStep(TDoc& doc);
void CancelFragmentPreview(TDoc& doc);
void AcceptFragmentPreview(TDoc& doc, bool caretToStart);

}  // namespace qv
