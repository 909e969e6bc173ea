// AutoCorrect data per language: the replace pairs, the capitalisation and other exceptions,
// the ordinal suffixes, the quote style, the spacing tables and the language flags. Each list
// is the language's built-in list (a "TXT" resource, prefix-packed) changed by the user's
// additions and removals, which alone are kept in the settings. One manager hands the data
// out by language, loading each on first request, and writes every loaded language when the
// options are written.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "document/editing/SmartSpacing.h"
#include "foundation/OptionsHolder.h"
#include "foundation/Settings.h"
#include "foundation/StringLists.h"

namespace qv {

// The marker in front of a replacement kept as hexadecimal UTF-16.
inline constexpr const char* kPairHexMarker = "^_#U";
inline constexpr int32_t kNoPairIndex = static_cast<int32_t>(0x80000000u);
// Bit 12 of the flag word: French ligatures (no dialog changes it).
inline constexpr uint32_t kLigatureFlag = 0x1000;
// The highest language id that the carry-over of a settings file loads.
inline constexpr int32_t kLastAutocorrectLanguage = 146;

struct TReplaceTextPair {
  std::string Text;            // 8-bit, in the language's code page
  std::string RawReplacement;  // as stored, with its marker
  std::u16string Replacement;
};

struct TLangSpecificFlags {
  int32_t Language;
  int32_t FlagCount;
  std::array<const char*, 3> Captions;
};
// French, Spanish, and French for spellchecking; the AutoCorrect look-up uses the first two.
extern const std::array<TLangSpecificFlags, 3> kLangSpecificFlags;

class TAutocorrectLangOptions : public IAutocorrectLangData {
 public:
  // The defaults of the language (language and 0x3FF), nothing loaded.
  explicit TAutocorrectLangOptions(int32_t language);
  // The language loaded from the store (its key prefix is restored afterwards).
  TAutocorrectLangOptions(int32_t language, TSettingsStorage& store);
  TAutocorrectLangOptions(const TAutocorrectLangOptions& source);
  TAutocorrectLangOptions& operator=(const TAutocorrectLangOptions&) = delete;
  void Assign(const TAutocorrectLangOptions& source);

  void Load(TSettingsStorage& store);
  void Save(TSettingsStorage& store) const;

  int32_t PairCount() const { return ReplacePairs.GetCount(); }
  TReplaceTextPair GetPair(int32_t index) const;
  // Index of the pair with the text (case ignored; an exact-case neighbour wins), or -1.
  int32_t FindPair(const std::string& text) const;
  void SetPair(const std::string& text, const std::u16string& replacement);
  void BuildPairIndex();
  // The language id with the user-default sublanguage, the lists' comparison locale.
  uint32_t ListLocale() const { return static_cast<uint32_t>(Language) | 0x400; }
  uint32_t CodePage() const;

  // IAutocorrectLangData (smart spacing): the spacing tables, quote style, two spaces.
  const TCharTable& OpeningChars() const override { return SepL; }
  const TCharTable& ClosingChars() const override { return SepR; }
  uint8_t QuoteStyle() const override { return Quotes; }
  bool TwoSpacesAfterSentence() const override { return TwoSentSpcs; }

  bool OrdinalsSorted = false;
  int32_t Language = 0;
  TStringList CapSentExceptions;
  TStringList OtherExceptions;
  TStringList ReplacePairs;
  std::array<int32_t, 256> FirstIndex{};
  std::array<int32_t, 256> LastIndex{};
  int32_t LongestText = 0;
  TStringList PairChoices;  // objects: 1 accept, 2 skip
  TStringList Ordinals;
  bool OrdinalsStored = false;
  int32_t FlagRecord = -1;
  uint32_t FlagWord = 0x7FFFFFFF;
  bool AllowQuotes = true;
  uint8_t Quotes = 0;
  TCharTable SepL{};
  TCharTable SepR{};
  bool TwoSentSpcs = true;
  bool NonbrSpcs = true;

 private:
  void SetDefaults();
  void SetupLists();
};

// The default spacing tables of a language (French ones unless the user's locale is French
// Canadian; Spanish users get the inverted marks in the other-language opening table).
TCharTable DefaultSepL(int32_t language);
TCharTable DefaultSepR(int32_t language);

bool IsOpeningQuoteChar(const TAutocorrectLangOptions& data, uint8_t c);
bool IsClosingQuoteChar(const TAutocorrectLangOptions& data, uint8_t c);
bool IsOpeningQuoteOrBracket(const TAutocorrectLangOptions& data, uint8_t c);
bool IsClosingQuoteOrBracket(const TAutocorrectLangOptions& data, uint8_t c);

struct TLeadingNumber {
  bool Ok = false;  // both a number and a rest
  std::string Number;
  bool IsRoman = false;
  std::string Rest;
};
TLeadingNumber SplitLeadingNumber(const std::string& text, bool allowRoman);

struct TTextRange {
  int32_t Start = 0;
  int32_t Length = 0;  // 0: none
};
// The ordinal suffix of the word (8-bit) in the language; Length 0 when it is no ordinal.
// Sorts the ordinals once (OrdinalsSorted).
TTextRange FindOrdinalSuffix(TAutocorrectLangOptions& data, const std::string& word);

// Æ, æ, Œ and œ spelled out ("Ae"/"Oe" for a capital first letter before lower case);
// true when something changed.
bool ExpandLigatures(std::u16string& word);
// ae and oe joined into their ligatures (see the data's rules); French only with bit 12.
std::u16string RestoreLigatures(const TAutocorrectLangOptions& data, const std::u16string& text);

// The built-in replace pairs of the language (the default list when it has none of its own),
// unpacked and encoded as the pair list keeps them.
std::vector<std::string> DefaultReplacePairs(int32_t language);

// Resource helpers.
void LoadTxtResourceList(std::vector<std::string>& lines, const std::string& name);
std::string EncodePairLine(const std::string& line, uint32_t codePage);

class TAutocorrectManager : public ISettingsWriter {
 public:
  TAutocorrectManager();
  ~TAutocorrectManager() override;
  TAutocorrectManager(const TAutocorrectManager&) = delete;
  TAutocorrectManager& operator=(const TAutocorrectManager&) = delete;

  TAutocorrectLangOptions& GetLangOptions(int32_t language);
  TAutocorrectLangOptions* FindLoaded(int32_t language) const;
  int32_t LoadedCount() const { return static_cast<int32_t>(langs_.size()); }
  // Start and end of a whole-document run with confirmations: the pop-up-shown flag is
  // cleared, and at the end every language's pair choices are emptied.
  void DisableForms();
  void EnableForms();
  bool PopupShown = false;

  void Save(TSettingsStorage& store) override;

  // Where languages are read from (the options holder's read store by default), and
  // whether a save carries over every stored language first (writing a settings file, or
  // the "ShutDown" switch). Tests replace them.
  std::function<TSettingsStorage&()> ReadStore;
  std::function<bool()> CarryOverStoredLanguages;

 private:
  std::vector<std::unique_ptr<TAutocorrectLangOptions>> langs_;
};

// The one manager, made on first use; FreeAutocorrectManager frees it.
TAutocorrectManager& AutocorrectManager();
void FreeAutocorrectManager();
bool AutocorrectManagerExists();

}  // namespace qv
