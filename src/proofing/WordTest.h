// The word test and what surrounds it: the option bits of "Flags2", the apostrophe rules of
// a language, the normalisation of a word for the lexicons, the spell token at a document
// position (which hyphens, apostrophes and periods belong to a word), doubled words and the
// state of the word at the caret. The test itself and the suggestion generator are members
// of TSpellchecker (WordTest.cpp, Suggestions.cpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "document/model/DocPos.h"
#include "foundation/StringLists.h"

namespace qv {

class TDoc;
class TSpellchecker;
class TSpellcheckManager;

// Results of the word test.
inline constexpr uint8_t kWordCorrect = 0;
inline constexpr uint8_t kWordInChangeAll = 1;
inline constexpr uint8_t kWordMisspelt = 2;

// Bits of the spellcheck options word.
inline constexpr uint16_t kSpellIgnoreCapitalized = 0x01;
inline constexpr uint16_t kSpellIgnoreAllCaps = 0x02;
inline constexpr uint16_t kSpellIgnoreNumbers = 0x04;
inline constexpr uint16_t kSpellIgnoreMixedCase = 0x08;
inline constexpr uint16_t kSpellIgnoreAddresses = 0x10;
inline constexpr uint16_t kSpellCaseRule = 0x20;
inline constexpr uint16_t kSpellReportDoubled = 0x40;

// Longest word the suggestion edits reach (its first 63 positions).
inline constexpr int32_t kMaxSuggestionWordLength = 63;
inline constexpr int32_t kMaxSuggestions = 6;

// The options word in force ("Flags2" of the options record).
uint16_t SpellOptionBits();
// Clears bits of the options word for its lifetime; the word is restored on destruction,
// also when an exception passes.
class TSpellOptionBitsScope {
 public:
  explicit TSpellOptionBitsScope(uint16_t clear);
  ~TSpellOptionBitsScope();
  TSpellOptionBitsScope(const TSpellOptionBitsScope&) = delete;
  TSpellOptionBitsScope& operator=(const TSpellOptionBitsScope&) = delete;

 private:
  uint16_t saved_;
};

// The document range a word of the test came from (for the word being typed).
struct TWordRange {
  TDoc* Doc = nullptr;
  TDocRange Range{};
};

// The 8-bit code page of a language's words (1252 when the language names none).
uint32_t WordCodePage(uint32_t lcid);
// 0x27, 0x60, 0x91, 0x92, and 0xB4 where the language's code page maps it to U+00B4.
bool IsApostropheChar(uint8_t c, uint32_t lcid);
// French and Italian: an apostrophe ends a word.
bool IsApostropheWordBreakLanguage(uint32_t lcid);
// CR to "-", apostrophe-like characters to "'"; with cut, English and Dutch words longer
// than 2 lose a final "'" or their first matching ending ("'s", "'ll" ...); English and
// French ligatures spelled out.
void NormalizeWordForLexicon(std::string& word, uint32_t lcid, bool cut);
// The capitalisation rule: the lexicon's form accepts the word's capitalisation.
bool LexiconCaseAccepts(const std::string& word, std::string_view form);
// Typographic double quotes to 0x22, apostrophe-like characters to 0x27.
std::string NormalizeQuotes(std::string_view word, uint32_t lcid);
// The range's text in the language's code page (Turkish, Latvian and Lithuanian through
// UTF-16, others as the document's 8-bit text).
std::string GetWordText(TDoc& doc, const TDocRange& range, uint32_t lcid);

// The range of the word under test, published for the inside-quotes test of the suggestion
// generator while the caret word or a run's word is tested; Doc null when none.
struct TPublishedWord {
  TDoc* Doc = nullptr;
  TDocRange Range{};
};
TPublishedWord& PublishedSpellWord();
class TPublishSpellWordScope {
 public:
  TPublishSpellWordScope(TDoc& doc, const TDocRange& range);
  ~TPublishSpellWordScope();
  TPublishSpellWordScope(const TPublishSpellWordScope&) = delete;
  TPublishSpellWordScope& operator=(const TPublishSpellWordScope&) = delete;

 private:
  TPublishedWord saved_;
};
// The published word stands inside straight double quotes: the nearest quote before it in
// its paragraph (else the nearest from the second character after it) is 0x22.
bool IsInsideQuotes();

// The token at a position: its range, whether it is an address (not tested), its text and
// language. Length 0: no word.
struct TSpellToken {
  TDocPos Pos{};
  int32_t Length = 0;
  bool Address = false;
  std::string Text;
  uint32_t Lcid = 0;
  TDocRange Range() const {
    TDocRange r{Pos, Pos};
    r.End.Offset += Length;
    return r;
  }
};
TSpellToken GetSpellWordAt(TSpellcheckManager& manager, TDoc& doc, const TDocPos& pos);
TSpellToken ExtractSpellToken(TSpellcheckManager& manager, TDoc& doc, const TDocPos& pos, uint32_t lcid);
bool IsHyphenatedTokenWhole(TSpellchecker& checker, TDoc& doc, const TDocRange& range, const std::string& token,
                            uint32_t lcid);
// Single letters separated by periods or hyphens and ending with a period ("e.g.").
bool IsAbbreviationPattern(std::string_view text);
// English "s"/"es" or French "e"/"s" directly between "(" and ")".
bool IsParenthesizedPluralMark(TDoc& doc, const TDocRange& range, std::string_view text, uint32_t lcid);
// The previous word, the blanks and the word when the two are equal without case, in one
// paragraph, only blanks apart, and the previous word is no number.
bool DoubledWordText(TDoc& doc, const TDocRange& previous, const TDocRange& word, std::string& text,
                     const std::string& wordText, const std::string& previousText);

// The word at the caret, as ExamineCaretWord leaves it.
struct TMisspeltWordAtCaretPos {
  TDocRange Range{};
  bool Address = false;
  TSpellchecker* Checker = nullptr;
  std::string Text;
  std::string DoubledText;
  uint32_t Lcid = 0;
  bool Misspelt = false;
  bool Doubled = false;
  bool NoSpellchecker = false;
};
TMisspeltWordAtCaretPos& CaretWordState();
// Examines the word at the document's caret; true when it is reported (misspelt or doubled).
bool ExamineCaretWord(TSpellcheckManager& manager, TDoc& doc);

// The misspelling the editing layer asks for at the caret: while the document looks at the
// word being typed, the token at the caret; otherwise the first token from the caret on in
// its paragraph that the test finds misspelt. Empty when none.
TDocRange FindMisspellingAt(TSpellcheckManager& manager, TDoc& doc, int32_t& language);

}  // namespace qv
