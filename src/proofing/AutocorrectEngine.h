// The AutoCorrect rule engine: the numbered rule kinds that repair what was just typed at one
// document position, in the language of the text there, and the run state they share (the
// kind and pair choices of a whole-document run and the report of the last change, which the
// confirmation pop-up shows).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "document/model/Document.h"
#include "document/model/TextOptions.h"
#include "proofing/Autocorrect.h"

namespace qv {

// The rule kinds, in the order in which they run.
enum TAutocorrectKind : uint8_t {
  akReplaceText = 0,
  akTwoInitialCaps = 1,
  akCapsLock = 2,
  akSentenceCapital = 3,
  akQuotes = 4,
  akSpareBlanks = 5,
  akMissingSpaces = 6,
  akNonBreakingSpace = 7,
  akOrdinal = 8,
  akFraction = 9,
  akHyperlink = 10,
  akAutoList = 11,
  akLangFlag0 = 12,
  akLangFlag1 = 13,
  akLangFlag2 = 14,
  akTextTable = 15,
  akHorizontalLine = 16,
};
inline constexpr int32_t kAutocorrectKindCount = 17;

// Flags of a run.
enum : uint32_t {
  acfRecordForConfirmation = 1,  // each change becomes the operation's selection
  acfTyping = 2,                 // the call comes from the typed-key path
};

// The "Autocorrect" settings switch of a kind ("" for the kinds that the language's data
// switches alone).
const char* AutocorrectKindSwitch(int32_t kind);

// What the last change did, for the confirmation pop-up.
struct TAutocorrectReport {
  int32_t PairIndex = -1;  // kind 0's last match
  std::u16string PairText;
  std::u16string RawReplacement;
  std::u16string Replacement;
  std::u16string Matched;
  int32_t MatchStart = 0;
  int32_t MatchEnd = 0;
  int32_t BlankStart = 0;  // kind 5
  int32_t BlankEnd = 0;
  uint8_t SpaceBefore = 0;  // kind 6
  uint8_t SpaceAfter = 0;
  int32_t SuperscriptStart = -1;
  int32_t SuperscriptEnd = 0;
  char16_t TypedQuote = 0;  // kind 4
  char16_t NewQuote = 0;
  std::string LastWord;  // 8-bit
  bool TableMade = false;  // kind 15
  // Where the position stood after the last run of one kind at a position (action kind 27).
  TDocPos PositionAfter{};
};

// The process-wide run state: one AutoCorrect run at a time.
struct TAutocorrectRunState {
  // 0 ask, 1 accept without asking, 2 skip.
  std::array<uint8_t, kAutocorrectKindCount> KindChoices{};
  TAutocorrectReport Report;
  // A range or document run changed the document (cleared when one starts).
  bool Changed = false;
};
TAutocorrectRunState& AutocorrectRunState();

// ---- Helpers over texts ----

// Both texts in upper case in the language's locale (French with its capitals-without-accents
// flag: a letter of b whose counterpart in a is a capital loses its accent), compared over
// the length of a; 0 when equal.
int UpperEqualForLanguage(std::u16string_view a, std::u16string_view b,
                          const TAutocorrectLangOptions& data);
// Typed text a fits the list word b: same length, and equal, or equal in upper case and b has
// no capital, or b is capitalised and a is capitalised or all capitals.
bool CaseCompatible(std::u16string_view a, std::u16string_view b, const TAutocorrectLangOptions& data);
// The list holds the text in a compatible case.
bool IsInWordList(const TStringList& list, std::u16string_view text, const TAutocorrectLangOptions& data);
// Some item at least as long as the text ends with a piece that is compatible with it.
bool IsTailOfListWord(const TStringList& list, std::u16string_view text,
                      const TAutocorrectLangOptions& data);

// A pair found before a position. Start and End index the searched text.
struct TPairMatch {
  int32_t PairIndex = -1;
  int32_t Start = 0;
  int32_t End = 0;
  std::u16string Text;            // the pair's text
  std::u16string RawReplacement;  // as stored, marks included
  std::u16string Replacement;     // case adapted, marks resolved
  std::u16string Matched;         // the candidate that matched
  int32_t SuperscriptStart = -1;  // in Replacement; -1 none
  int32_t SuperscriptEnd = 0;
  bool Found() const { return PairIndex >= 0; }
};

// The longest pair whose text ends the text (or ends it but for one typed separator).
// fractionLength > 0: a fraction of that length ends the text, and only a pair text of that
// length is taken.
TPairMatch FindReplacePair(const TAutocorrectLangOptions& data, std::u16string_view text,
                           int32_t fractionLength = 0);

// The spellchecker of the language accepts the word (8-bit). The spelling layer installs
// the test; without one no word is known, and the exception lists alone decide.
bool IsKnownWord(const std::string& word, int32_t language);
std::function<bool(const std::string&, int32_t)> SetKnownWordTest(
    std::function<bool(const std::string&, int32_t)> test);

// A fraction "digits/digits" ending at the position or one typed character before it.
struct TFractionRun {
  bool Found = false;
  int32_t NumeratorStart = 0;
  int32_t SlashOffset = 0;
  int32_t DenominatorEnd = 0;
};
TFractionRun FindFraction(const TDoc& doc, const TDocPos& pos);

// The straight quote at the position closes (else it opens), by the text before it.
bool QuoteIsClosing(TDoc& doc, const TDocPos& at, const TAutocorrectLangOptions& data);

// Forces TreatURLsAsWords on for the length of a scope and forwards the other text options.
class TUrlsAsWordsScope : public ITextOptions {
 public:
  TUrlsAsWordsScope() : previous_(&TextOptions()) { installed_ = SetTextOptions(this); }
  ~TUrlsAsWordsScope() override { SetTextOptions(installed_); }
  TUrlsAsWordsScope(const TUrlsAsWordsScope&) = delete;
  TUrlsAsWordsScope& operator=(const TUrlsAsWordsScope&) = delete;

  bool TreatUrlsAsWords() const override { return true; }
  bool DiscreteVerticalScroll() const override { return previous_->DiscreteVerticalScroll(); }
  int32_t XESort() const override { return previous_->XESort(); }
  bool IsKnownFileExtension(const std::string& extension) const override {
    return previous_->IsKnownFileExtension(extension);
  }
  bool IsAbbreviation(uint32_t language, const std::string& word) const override {
    return previous_->IsAbbreviation(language, word);
  }

 private:
  const ITextOptions* previous_;
  const ITextOptions* installed_ = nullptr;
};

// ---- The engine ----

// Runs the kinds of the set (bit n = kind n) in increasing order at the position, whose
// offset moves with every change before it. Every change is an edit of the open action.
void Autocorrect(TDoc& doc, TDocPos& pos, uint32_t kinds, uint32_t flags, int32_t language);

// A change over start..end: with the record flag the open operation's caret after it moves to
// the change's end; the typing format follows the text at start.
void RecordAutocorrectChange(TDoc& doc, const TDocPos& start, const TDocPos& end, uint32_t flags);
// With the record flag the change start..end becomes the selection that the edit leaves, so
// that it shows while the confirmation asks about it.
void RecordAutocorrectSelection(TDoc& doc, const TDocPos& start, const TDocPos& end, uint32_t flags);

}  // namespace qv
