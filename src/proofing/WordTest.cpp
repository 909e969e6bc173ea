/*
 * Decides whether a word is spelt correctly and gathers suggestions, first for the word alone and
 * then as part of a phrase. CheckWord normalizes the word, applies the user's ignore options and a
 * cache of accepted words, then calls FindWord. FindWord consults Change All entries, negative
 * entries and the lexicons, the last through LookupWordVariants and LookupInLexicons. These
 * methods talk through members such as SuggestionList, SuggestionMode, Collecting and
 * ReplacePairHit, which FindWord sets up on each call. CheckWordInContext feeds phrases built from
 * neighbouring words to FindWord, and LexiconCase uses CheckWord to learn a word's usual capitals.
 */
#include "proofing/WordTest.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "document/editing/ActionEntry.h"
#include "document/model/Document.h"
#include "document/structure/CharFormats.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/Constant.h"
#include "foundation/WordSeparatorEdit.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

namespace qv {
namespace {

constexpr uint32_t kWtFrenchUnaccentedCapitals = 0x04;
// CheckWord passes this code to FindWord in place of a French language when the flag above is set.
// LookupWordVariants tests for exactly this value before it tries accented capitals.
constexpr uint32_t kWtAccentFreeFrench = 3084;

// At most one of these can match a given word, so their order does not matter. Dutch uses the "'s"
// entry alone.
const char* const kWtEndings[] = {"'", "'d", "'ll", "'re", "'s", "'ve"};

// The low ten bits of a language identifier hold the primary language, so 1033 and 2057 both give
// 9 and count as English.
uint32_t WtPrimary(uint32_t lcid) { return lcid & 0x3FF; }
bool WtEnglish(uint32_t lcid) { return WtPrimary(lcid) == 9; }
bool WtDutch(uint32_t lcid) { return WtPrimary(lcid) == 19; }
bool WtFrench(uint32_t lcid) { return WtPrimary(lcid) == 12; }

bool WtEndsWithNoCase(const std::string& word, std::string_view ending) {
  if (word.size() < ending.size()) return false;
  return UpperCaseLocale(std::string_view(word).substr(word.size() - ending.size())) == UpperCaseLocale(ending);
}

bool WtHasLower(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return IsLowerChar(c); });
}
bool WtHasCased(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return IsCasedChar(c); });
}
// Every cased character is a capital and there is one.
bool WtAllCapitals(const std::string& s) { return WtHasCased(s) && IsAllUpperCase(s); }

// Ligatures are expanded in UTF-16 and converted back. A word without any is returned as it came,
// which spares it the round trip through the code page.
std::string WtExpandLigatures(const std::string& word, uint32_t lcid, bool& changed) {
  const uint32_t page = WordCodePage(lcid);
  std::u16string wide = AnsiToWideInCodePage(word, page);
  changed = ExpandLigatures(wide);
  return changed ? WideToAnsiInCodePage(wide, page) : word;
}

// Word-list entries equal to the word without case (the list compares without case).
template <class Fn>
void WtForEachListForm(const TSpellcheckLexicon& lexicon, const std::string& word, Fn fn) {
  // The callback gets the index of each matching entry and returns true to stop. Entries that
  // differ in case alone lie side by side, so one hit is enough to find them all.
  const TStringList& words = lexicon.Words;
  int32_t index = 0;
  if (!words.Find(word, index)) {
    index = words.IndexOf(word);
    if (index < 0) return;
  }
  // The neighbours must be compared under the list's own locale, or the run of equal entries could
  // end too early or too late.
  TCompareLocaleScope scope(words.CompareLocale);
  // The hit may be in the middle of the run, so step back to its first entry before going forward.
  int32_t first = index;
  while (first > 0 && CompareStrLocaleNoCase(words.Strings(first - 1), word) == 0) --first;
  for (int32_t i = first; i < words.GetCount() && CompareStrLocaleNoCase(words.Strings(i), word) == 0; ++i)
    if (fn(i)) return;
}

// Fixed-table entries equal to the word without case, inside the word's first-byte range.
template <class Fn>
void WtForEachTableForm(const TSpellcheckLexicon& lexicon, const std::string& word, Fn fn) {
  if (lexicon.Kind != TSpellcheckLexicon::kFixedTable || word.empty()) return;
  // FirstIndex and LastIndex give the inclusive range of entries for this first byte. The binary
  // search stays inside it, and kNoLexiconWord means there is nothing to search.
  const auto b = static_cast<uint8_t>(word[0]);
  int32_t lo = lexicon.FirstIndex[b];
  int32_t hi = lexicon.LastIndex[b];
  if (lo == kNoLexiconWord || hi == kNoLexiconWord) return;
  TCompareLocaleScope scope(lexicon.Lcid);
  // The search moves lo and hi, so the original bounds are kept for the walk over equal entries
  // below.
  const int32_t first = lo;
  const int32_t last = hi;
  int32_t found = -1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int c = CompareStrLocaleNoCase(lexicon.Word(static_cast<uint32_t>(mid)), word);
    if (c == 0) {
      found = mid;
      break;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  if (found < 0) return;
  // Binary search may land on any of several equal entries. Going back to the first lets the
  // callback see every case form.
  int32_t i = found;
  while (i > first && CompareStrLocaleNoCase(lexicon.Word(static_cast<uint32_t>(i - 1)), word) == 0) --i;
  for (; i <= last && CompareStrLocaleNoCase(lexicon.Word(static_cast<uint32_t>(i)), word) == 0; ++i)
    if (fn(static_cast<uint32_t>(i))) return;
}

// The entry of a fixed table carries a correction list (possibly empty).
bool WtTableEntryHasCorrections(const TSpellcheckLexicon& lexicon, uint32_t index) {
  // An entry's length is the distance to the next index, hence the need for index + 1. A
  // three-letter word with its terminator takes 4 bytes; if the entry is 8 bytes long, the rest is
  // its correction list.
  if (!lexicon.HasCorrections || index + 1 >= lexicon.WordIndex.size()) return false;
  const size_t length = lexicon.WordIndex[index + 1] - lexicon.WordIndex[index];
  return length > lexicon.Word(index).size() + 1;
}

// Under Hunspell, a fixed table with no index holds no words itself. LookupInLexicons takes it as
// the place in the order where the engine is asked.
bool WtIsHunspellPlaceholder(const TSpellchecker& checker, const TSpellcheckLexicon& lexicon) {
  return checker.IsHunspell() && lexicon.Kind == TSpellcheckLexicon::kFixedTable && lexicon.WordIndex.empty();
}

// The first letter in upper case.
std::string WtCapitalized(std::string s) {
  if (!s.empty()) s[0] = UpperCharLocale(s[0]);
  return s;
}

}  // namespace

// ---- Options --------------------------------------------------------------------------------

uint16_t SpellOptionBits() { return Options().Spellcheck.Flags2; }

// The bits in clear are switched off in the shared options until the scope ends. The destructor
// writes back the whole saved value, so any other change made to Flags2 meanwhile is lost.
TSpellOptionBitsScope::TSpellOptionBitsScope(uint16_t clear) : saved_(Options().Spellcheck.Flags2) {
  Options().Spellcheck.Flags2 = static_cast<uint16_t>(saved_ & ~clear);
}
TSpellOptionBitsScope::~TSpellOptionBitsScope() { Options().Spellcheck.Flags2 = saved_; }

// ---- Helpers of a language ------------------------------------------------------------------

uint32_t WordCodePage(uint32_t lcid) {
  // A locale without an ANSI code page reports 0; such languages fall back to 1252.
  const uint32_t page = LocaleAnsiCodePage(lcid);
  return page ? page : 1252;
}

bool IsApostropheChar(uint8_t c, uint32_t lcid) {
  // These four bytes count as apostrophes in every language. 0xB4 depends on the code page: it is
  // the acute accent in 1252 but a letter in 1251, so it is accepted only if it converts to
  // U+00B4.
  if (c == 0x27 || c == 0x60 || c == 0x91 || c == 0x92) return true;
  if (c != 0xB4) return false;
  const std::u16string wide = AnsiToWideInCodePage("\xB4", WordCodePage(lcid));
  return wide.size() == 1 && wide[0] == 0x00B4;
}

// Primary languages 12 and 16 are French and Italian, where an elided article is joined to the
// next word by an apostrophe.
bool IsApostropheWordBreakLanguage(uint32_t lcid) { return WtPrimary(lcid) == 12 || WtPrimary(lcid) == 16; }

// Brings a word to the spelling used for lookups, in place. With cut set, English and Dutch words
// also lose one apostrophe ending: "they'll" becomes "they" and "boys'" becomes "boys". "don't"
// stays whole, as "'t" is not among the endings.
void NormalizeWordForLexicon(std::string& word, uint32_t lcid, bool cut) {
  for (char& c : word) {
    if (c == '\r')
      c = '-';
    else if (IsApostropheChar(static_cast<uint8_t>(c), lcid))
      c = '\'';
  }
  if (cut && (WtEnglish(lcid) || WtDutch(lcid)) && word.size() > 2) {
    if (word.back() == '\'') {
      word.pop_back();
    } else {
      // The endings are compared through upper case, which depends on the locale in force.
      TCompareLocaleScope scope(lcid);
      for (const char* ending : kWtEndings) {
        if (WtDutch(lcid) && std::strcmp(ending, "'s") != 0) continue;
        const size_t n = std::strlen(ending);
        // Requiring n to be smaller than the word leaves at least one character of stem.
        if (n < word.size() && WtEndsWithNoCase(word, ending)) {
          word.resize(word.size() - n);
          break;
        }
      }
    }
  }
  if (WtEnglish(lcid) || WtFrench(lcid)) {
    bool changed = false;
    word = WtExpandLigatures(word, lcid, changed);
  }
}

// Turns typographic double quotes and guillemets into '"' and apostrophe variants into "'".
// LookupInLexicons applies it to AutoCorrect replacements before suggesting them.
std::string NormalizeQuotes(std::string_view word, uint32_t lcid) {
  std::string out(word);
  for (char& c : out) {
    const auto b = static_cast<uint8_t>(c);
    if (b == 132 || b == 147 || b == 148 || b == 171 || b == 187)
      c = '"';
    else if (IsApostropheChar(b, lcid))
      c = '\'';
  }
  return out;
}

std::string GetWordText(TDoc& doc, const TDocRange& range, uint32_t lcid) {
  const uint32_t primary = WtPrimary(lcid);
  // Turkish, Latvian and Lithuanian text is read as UTF-16 and converted to the code page of the
  // language, so that its bytes agree with what the lookups for that language expect.
  if (primary == 31 || primary == 38 || primary == 39)
    return WideToAnsiInCodePage(doc.RangeTextW(range, 0), WordCodePage(lcid));
  return doc.RangeText(range);
}

// ---- The test -------------------------------------------------------------------------------

uint8_t TSpellchecker::CheckWord(const std::string& input, const TWordRange* range, bool useCache,
                                 TStringList* list, uint32_t lcid) {
  if (input.empty()) return kWordCorrect;
  // The shared scratch list still receives raw suggestions, but the later steps that restore
  // endings, ligatures and apostrophes run only for a caller's own list.
  TStringList* scratch = &SpellcheckGlobals().ScratchSuggestions;
  const bool realList = list && list != scratch;
  std::string word = input;
  char apostrophe = '\'';
  for (char& c : word) {
    if (c == '\r') {
      c = '-';
    } else if (IsApostropheChar(static_cast<uint8_t>(c), lcid)) {
      // Remembers the last apostrophe form typed. Lookups use the plain one, and suggestions get
      // this form back at the end.
      apostrophe = c;
      c = '\'';
    }
  }
  bool ligatures = false;
  if (WtEnglish(lcid) || WtFrench(lcid)) {
    word = WtExpandLigatures(word, lcid, ligatures);
    if (ligatures) manager_.Flags |= kSpellFlagLigaturesExpanded;
  }
  // Accepted words are cached in one list per first byte, keyed by the normalized word and not by
  // the input.
  TStringList& cache = CorrectCaches[static_cast<uint8_t>(word[0])];
  int32_t at = 0;
  if (useCache && cache.Find(word, at)) return kWordCorrect;

  // The option tests below return before the cache is written. A word that passes only because of
  // an option is therefore not remembered as correct once the option is switched off.
  const uint16_t bits = SpellOptionBits();
  if ((bits & kSpellIgnoreCapitalized) && IsUpperChar(word[0])) return kWordCorrect;
  // A word without any letters has no lower-case letter either, so it passes here too.
  if ((bits & kSpellIgnoreAllCaps) && !WtHasLower(word)) return kWordCorrect;
  // Plain numbers, dates and ranges such as "3.14" or "1990-1995" need no lexicon.
  if (std::all_of(word.begin(), word.end(), [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }))
    return kWordCorrect;
  if ((bits & kSpellIgnoreNumbers) && std::any_of(word.begin(), word.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return kWordCorrect;
  if ((bits & kSpellIgnoreMixedCase) && HasMixedCaseText(word)) return kWordCorrect;

  // Regional forms of French collapse to one of two codes here. Only FindWord sees the replaced
  // code; lcid keeps its value for the rest of the method.
  uint32_t code = lcid;
  if (WtFrench(lcid))
    code = (AutocorrectManager().GetLangOptions(12).FlagWord & kWtFrenchUnaccentedCapitals) ? kWtAccentFreeFrench
                                                                                            : 1036;
  uint8_t result = FindWord(word, range, list, code);

  // The whole word has been tried first, so a lexicon entry that contains the apostrophe wins.
  // Only then is the ending taken off and the stem checked.
  if (result == kWordMisspelt && (WtEnglish(lcid) || WtDutch(lcid))) {
    // In English "O'" is not reduced to the letter "O"; it keeps the result FindWord gave.
    const bool exempt = WtEnglish(lcid) && word.back() == '\'' &&
                        UpperCaseLocale(std::string_view(word).substr(0, word.size() - 1)) == "O";
    if (!exempt) {
      TCompareLocaleScope scope(lcid);
      for (const char* ending : kWtEndings) {
        if (WtDutch(lcid) && std::strcmp(ending, "'s") != 0) continue;
        const size_t n = std::strlen(ending);
        if (n >= word.size() || !WtEndsWithNoCase(word, ending)) continue;
        // "John's" splits into the stem "John", typed "'s" and letters "s". For a bare "'" letters
        // is empty, so endingCaps is false.
        const std::string stem = word.substr(0, word.size() - n);
        const std::string typed = word.substr(word.size() - n);  // with its "'"
        const std::string letters = typed.substr(1);
        const bool endingCaps = WtAllCapitals(letters);
        // The recursion can take off further endings: "she'd've" goes to "she'd" and, if that is
        // unknown, to "she". It also fills list with suggestions for the stem. The stem already
        // has plain apostrophes, so the typed form is left for this outer call to restore.
        const uint8_t stemResult = CheckWord(stem, range, useCache, list, lcid);
        result = stemResult;
        // A capital ending on a stem that is not all capitals is an error of case: "John'S" yields
        // the single suggestion "John's", while "JOHN'S" passes. The early return skips the steps
        // below, so the typed apostrophe is put in here.
        if (stemResult == kWordCorrect && n > 1 && !WtAllCapitals(stem) && endingCaps) {
          result = kWordMisspelt;
          if (list) {
            list->Clear();
            list->Add(stem + apostrophe + std::string(ending + 1));
          }
          return result;
        }
        // The suggestions are for the stem alone and need the ending again: "Jhon's" turns "John"
        // into "John's". A capital ending is lowered for each suggestion that is not itself all
        // capitals.
        if (stemResult != kWordCorrect && realList)
          for (int32_t i = 0; i < list->GetCount(); ++i) {
            const std::string& s = list->Strings(i);
            list->Put(i, s + (endingCaps && !WtAllCapitals(s) ? LowerCaseLocale(typed) : typed));
          }
        break;
      }
    }
  }
  // A word accepted through its stem is cached whole, so the next check skips the splitting. The
  // second Find gives the insertion test a fresh view, as the recursion may have added to the
  // caches.
  if (result == kWordCorrect && useCache && !cache.Find(word, at)) cache.Add(word);
  if (result != kWordCorrect && realList) {
    // Lookups ran on expanded ligatures, so suggestions are converted back using the language's
    // AutoCorrect data. For French this is done even if the typed word had none.
    if (WtFrench(lcid) || ligatures) {
      const TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(lcid));
      const uint32_t page = WordCodePage(lcid);
      for (int32_t i = 0; i < list->GetCount(); ++i)
        list->Put(i, WideToAnsiInCodePage(RestoreLigatures(data, AnsiToWideInCodePage(list->Strings(i), page)), page));
    }
    if (apostrophe != '\'')
      for (int32_t i = 0; i < list->GetCount(); ++i) {
        std::string s = list->Strings(i);
        std::replace(s.begin(), s.end(), '\'', apostrophe);
        list->Put(i, s);
      }
  }
  return result;
}

// Sets up the state for one lookup, then tries the sources in order of authority. Change All comes
// first, then negative entries, then the lexicons with the replace pairs last. Suggestions are
// generated only for a misspelt word and a non-null list.
uint8_t TSpellchecker::FindWord(const std::string& word, const TWordRange* range, TStringList* list, uint32_t code) {
  if (list) list->Clear();
  TStringList* const savedList = SuggestionList;
  const bool savedCollect = Collecting;
  const uint32_t savedLanguage = WordLanguage;
  // Puts the caller's state back on every way out, exceptions included. SuggestionMode is always
  // left false. The counters and hit flags below are not restored, so after the call they describe
  // this word.
  struct TRestore {
    TSpellchecker& c;
    TStringList* list;
    bool collect;
    uint32_t language;
    ~TRestore() {
      c.SuggestionList = list;
      c.Collecting = collect;
      c.WordLanguage = language;
      c.SuggestionMode = false;
    }
  } restore{*this, savedList, savedCollect, savedLanguage};
  SuggestionList = list;
  SuggestionMode = false;
  WordLanguage = code;
  SureCount = 0;
  CorrectionCount = 0;
  NegativeHit = false;
  ReplacePairHit = false;
  if (word.empty()) return kWordCorrect;

  int32_t at = 0;
  if (ChangeAllLexicon.Words.Find(word, at)) {
    if (list) {
      // The object slot holds an index into Replacements, not a pointer. It is checked against the
      // range, and a bad index simply gives no suggestion.
      const auto r = static_cast<int32_t>(reinterpret_cast<intptr_t>(ChangeAllLexicon.Words.GetObject(at)));
      if (r >= 0 && r < ChangeAllLexicon.Replacements.GetCount()) list->Add(ChangeAllLexicon.Replacements.Strings(r));
    }
    // This separate result keeps CheckWord from stripping an ending and accepting the stem.
    return kWordInChangeAll;
  }

  uint8_t result = kWordMisspelt;
  for (TSpellcheckLexicon* lexicon : Consulted) {
    if (!lexicon->Editable || lexicon->Kind != TSpellcheckLexicon::kWordList) continue;
    // An entry with a leading hyphen in an editable list forbids the word: "-alright" makes
    // "alright" misspelt even if another lexicon has it. The flag then skips the lexicons as well
    // as the Roman numeral exception.
    if ((word[0] == '-' && lexicon->Words.IndexOf(word) >= 0) || lexicon->Words.IndexOf("-" + word) >= 0) {
      NegativeHit = true;
      break;
    }
  }
  if (!NegativeHit) {
    // The replace pairs of the language's AutoCorrect data, refilled after a change.
    TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(language_));
    // The pair list is a copy, rebuilt when the change counter or the number of pairs differs from
    // the last fill.
    if (PairFillStamp != manager_.ChangeCounter || PairFillCount != data.PairCount()) {
      ReplacePairLexicon.Words.Clear();
      ReplacePairLexicon.Words.CompareLocale = data.ListLocale();
      for (int32_t i = 0; i < data.PairCount(); ++i) {
        const TReplaceTextPair pair = data.GetPair(i);
        // Pairs with a '^' in the replacement are left out. When the raw text begins with the hex
        // marker a caret would not show there, so the decoded replacement is searched instead.
        const bool special = pair.RawReplacement.rfind(kPairHexMarker, 0) == 0
                                 ? pair.Replacement.find(u'^') != std::u16string::npos
                                 : pair.RawReplacement.find('^') != std::string::npos;
        if (pair.Text.empty() || special) continue;
        // The object slot keeps the pair's index in the AutoCorrect data. LookupInLexicons uses it
        // to fetch the replacement, since skipped pairs make list positions differ from pair
        // positions.
        ReplacePairLexicon.Words.AddObject(pair.Text, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
      }
      PairFillStamp = manager_.ChangeCounter;
      PairFillCount = data.PairCount();
    }
    Collecting = false;
    if (collectsWords_ && range && range->Doc) {
      TDoc& doc = *range->Doc;
      const bool encrypted = doc.FormatCode == fcEncrypted && Options().Edit.PowerType_DontCollectEncDoc;
      TDocRange pending{doc.PendingWord, doc.PendingWord};
      pending.End.Offset += doc.PendingWordLength;
      // Words are counted only when the range is exactly the document's pending word and the
      // document flag says it is being checked. Checks of other ranges leave the counts alone.
      Collecting = doc.Flag(efCheckingPendingWord) && !encrypted && doc.PendingWordLength > 0 &&
                   CompareDocPos(range->Range.Start, pending.Start) == 0 &&
                   CompareDocPos(range->Range.End, pending.End) == 0;
    }
    // Put last, so a word found in a real lexicon is accepted before the pairs are reached.
    // Consulted is a member, so the entry has to be popped on the exception path as well.
    Consulted.push_back(&ReplacePairLexicon);
    bool found = false;
    try {
      found = LookupWordVariants(word, code);
    } catch (...) {
      Consulted.pop_back();
      throw;
    }
    Consulted.pop_back();
    Collecting = false;
    // A pair hit outweighs a variant found later: the word stays misspelt so that its replacement
    // can be offered.
    result = found && !ReplacePairHit ? kWordCorrect : kWordMisspelt;
    if (result == kWordMisspelt && !ReplacePairHit) {
      const std::string upper = UpperCaseLocale(word);
      // Roman numerals up to 2500 are correct in either case, as the test runs on the upper-case
      // copy: "xiv" counts as 14.
      if (upper.find_first_not_of("CDILMVX") == std::string::npos && ParseRomanNumeral(upper, 2501) <= 2500)
        result = kWordCorrect;
      if (word == "&") result = kWordCorrect;
    }
  }
  if (result == kWordMisspelt && list) {
    GenerateSuggestions(word, *list, code);
    // The shared scratch list stays in the order in which suggestions were generated; LexiconCase
    // reads its first entry.
    if (list != &SpellcheckGlobals().ScratchSuggestions) RankSuggestions(word, *list, code);
  }
  return result;
}

// Tries the word as typed, then spellings that the language or a name prefix allows. The first
// variant found accepts the word.
bool TSpellchecker::LookupWordVariants(const std::string& word, uint32_t code) {
  if (LookupWord(word)) return true;
  // Swiss German writes "ss" where the lexicon may have "ß", so "Strasse" is also looked up as
  // "Straße". All pairs are replaced together. The scan starts at 1 because no word begins with
  // "ß".
  if (code == 2055 && word.size() > 1) {
    std::string swiss = word.substr(0, 1);
    bool replaced = false;
    for (size_t i = 1; i < word.size(); ++i) {
      if (word[i] == 's' && i + 1 < word.size() && word[i + 1] == 's') {
        swiss.push_back('\xDF');
        ++i;
        replaced = true;
      } else {
        swiss.push_back(word[i]);
      }
    }
    if (replaced && LookupWord(swiss)) return true;
  }
  if (code == kWtAccentFreeFrench && std::any_of(word.begin(), word.end(), [](char c) { return IsUpperChar(c); })) {
    static const char* const kAccents[] = {"\xC0\xC1\xC2", "\xC8\xC9\xCA", "\xCC\xCD\xCE", "\xD2\xD3\xD4",
                                           "\xD9\xDA\xDB"};
    std::vector<std::pair<size_t, const char*>> places;
    // At most the first four capital vowels are varied, which limits the work to 4*4*4*4 - 1 = 255
    // lookups. "ECOLE" has places 0, 2 and 4 and so at most 63 variants.
    for (size_t i = 0; i < word.size() && places.size() < 4; ++i) {
      const char* at = std::strchr("AEIOU", word[i]);
      // strchr also matches the terminator of "AEIOU", so a zero byte must be ruled out or it
      // would index past kAccents.
      if (word[i] != '\0' && at) places.emplace_back(i, kAccents[at - "AEIOU"]);
    }
    std::string variant = word;
    // Depth first from the left: each place keeps its letter or takes one of its accents.
    auto tryFrom = [&](auto& self, size_t k) -> bool {
      for (size_t p = k; p < places.size(); ++p) {
        const char original = variant[places[p].first];
        for (const char* a = places[p].second; *a; ++a) {
          variant[places[p].first] = *a;
          if (LookupWord(variant) || self(self, p + 1)) return true;
        }
        // The plain letter has to return before the next place is tried, or later variants would
        // carry a leftover accent.
        variant[places[p].first] = original;
      }
      return false;
    };
    if (tryFrom(tryFrom, 0)) return true;
  }
  if (word.size() > 4) {
    // Capitals after a name prefix are accepted through the normal form: "McDONALD" is looked up
    // as "McDonald". The remainder needs at least two characters, all its letters capitals.
    for (const char* prefix : {"Mc", "Mac"}) {
      const size_t n = std::strlen(prefix);
      if (word.size() <= n + 1 || word.compare(0, n, prefix) != 0) continue;
      const std::string rest = word.substr(n);
      if (!WtAllCapitals(rest)) continue;
      if (LookupWord(std::string(prefix) + rest[0] + LowerCaseLocale(rest.substr(1)))) return true;
    }
  }
  return false;
}

bool TSpellchecker::LookupWord(const std::string& word) {
  if (manager_.Flags & kSpellFlagWildcards) return LookupWildcard(word);
  return LookupInLexicons(word);
}

// Expects two texts that are equal apart from case. A lower-case form "book" accepts "Book" and
// "BOOK"; a capitalized form "Paris" accepts "PARIS" but not "paris". A word in mixed case has to
// match exactly.
bool LexiconCaseAccepts(const std::string& word, std::string_view form) {
  if (word == form) return true;
  if (HasMixedCaseText(word)) return false;
  if (IsAllLowerCase(form)) return true;
  return IsCapitalizedText(form) && (IsCapitalizedText(word) || IsAllUpperCase(word));
}

// Works in two ways. Normally the first lexicon that accepts the word ends the search. In
// SuggestionMode every lexicon is visited, all case forms are added to SuggestionList, and the
// result says whether anything matched.
bool TSpellchecker::LookupInLexicons(const std::string& word) {
  if (word.empty()) return false;
  const bool caseRule = (SpellOptionBits() & kSpellCaseRule) != 0;
  bool accepted = false;
  for (TSpellcheckLexicon* lexicon : Consulted) {
    if (lexicon->Kind == TSpellcheckLexicon::kWordList) {
      std::string form;
      bool any = false;
      WtForEachListForm(*lexicon, word, [&](int32_t i) {
        const std::string& f = lexicon->Words.Strings(i);
        if (SuggestionMode) {
          if (lexicon != &ReplacePairLexicon && AddSuggestion(f)) ++SureCount;
          any = true;
          return false;
        }
        // Returning false moves on to the next case form, so a list with both "Polish" and
        // "polish" can still accept the word through the second.
        if (caseRule && !LexiconCaseAccepts(word, f)) return false;
        form = f;
        any = true;
        return true;
      });
      if (!any) continue;
      if (SuggestionMode) {
        accepted = true;
        continue;
      }
      if (lexicon == &ReplacePairLexicon) {
        // A pair marks its text as an error, so the lookup fails and FindWord is told why. The
        // replacement becomes a suggestion only when the caller wants a list.
        ReplacePairHit = true;
        if (SuggestionList) {
          const int32_t i = lexicon->Words.IndexOf(form);
          const auto pairIndex = static_cast<int32_t>(reinterpret_cast<intptr_t>(lexicon->Words.GetObject(i)));
          TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(language_));
          if (pairIndex >= 0 && pairIndex < data.PairCount()) {
            std::string replacement =
                NormalizeQuotes(WideToAnsiInCodePage(data.GetPair(pairIndex).Replacement, WordCodePage(language_)),
                                language_);
            // The replacement follows the typed case when that differs from the pair's own: with
            // "teh" to "the", "TEH" gives "THE" and "Teh" gives "The".
            if (word != form) {
              if (WtAllCapitals(word))
                replacement = UpperCaseLocale(replacement);
              else if (IsUpperChar(word[0]))
                replacement = WtCapitalized(replacement);
            }
            if (AddSuggestion(replacement)) ++SureCount;
          }
        }
        return false;
      }
      if (Collecting) CountCollectedWord(form);
      return true;
    }
    if (WtIsHunspellPlaceholder(*this, *lexicon)) {
      // The engine is not asked about words with wildcards.
      if (manager_.Flags & kSpellFlagWildcards) continue;
      if (!EngineSpell(word)) continue;
      if (SuggestionMode) {
        if (AddSuggestion(word)) ++SureCount;
        accepted = true;
        continue;
      }
      if (Collecting) {
        // Counts are gathered under a basic form that the engine accepts. "HOUSE." loses its dot
        // and is counted as "house"; "PARIS" is counted as "Paris" if the engine refuses "paris".
        // Closing dots or hyphens stay if the word is not accepted without them.
        std::string w = word;
        while (w.size() >= 2 && (w.back() == '-' || w.back() == '.')) w.pop_back();
        if (w != word && !EngineSpell(w)) w = word;
        if (IsAllLowerCase(w) || HasMixedCaseText(w)) {
          CountCollectedWord(w);
        } else if (const std::string lower = LowerCaseLocale(w); EngineSpell(lower)) {
          CountCollectedWord(lower);
        } else if (w.size() == 1) {
          CountCollectedWord(w);
        } else if (const std::string cap = WtCapitalized(lower); EngineSpell(cap)) {
          CountCollectedWord(cap);
        } else {
          CountCollectedWord(w);
        }
      }
      return true;
    }
    // A fixed table.
    bool found = false;
    bool rejected = false;
    std::string form;
    WtForEachTableForm(*lexicon, word, [&](uint32_t i) {
      const std::string_view f = lexicon->Word(i);
      // A table entry with a correction list records a known misspelling, so it never accepts the
      // word. Its corrections are counted in CorrectionCount, apart from the matches in SureCount.
      if (WtTableEntryHasCorrections(*lexicon, i)) {
        rejected = true;
        if (SuggestionMode) {
          const std::string_view corrections = lexicon->Corrections(i);
          if (corrections.empty()) {
            if (AddSuggestion("")) ++CorrectionCount;
          } else {
            size_t start = 0;
            // Corrections are separated by zero bytes. For two of three letters each the size is
            // 7: the first pass takes 0 to 3, the second 4 to 7, and start = 8 ends the loop.
            while (start <= corrections.size()) {
              const size_t end = std::min(corrections.find('\0', start), corrections.size());
              if (AddSuggestion(std::string(corrections.substr(start, end - start)))) ++CorrectionCount;
              start = end + 1;
            }
          }
        }
        return false;
      }
      if (SuggestionMode) {
        if (AddSuggestion(std::string(f))) ++SureCount;
        found = true;
        return false;
      }
      if (caseRule && !LexiconCaseAccepts(word, f)) return false;
      form = std::string(f);
      found = true;
      return true;
    });
    (void)rejected;
    if (!found) continue;
    if (SuggestionMode) {
      accepted = true;
      continue;
    }
    if (Collecting) CountCollectedWord(form);
    return true;
  }
  return accepted;
}

// Words shorter than three bytes are not counted. The count itself is stored in the list's object
// slot, where a pointer would normally be.
void TSpellchecker::CountCollectedWord(const std::string& word) {
  if (word.size() < 3) return;
  // The loaded word list must be complete before it is searched or changed.
  WaitForCacheLoad();
  int32_t at = 0;
  // The hit is compared again byte by byte, so a form that differs in case gets its own entry and
  // count.
  if (CollectedWords.Find(word, at) && CollectedWords.Strings(at) == word) {
    const auto n = reinterpret_cast<intptr_t>(CollectedWords.GetObject(at));
    CollectedWords.PutObject(at, reinterpret_cast<void*>(n + 1));
  } else {
    CollectedWords.AddObject(word, reinterpret_cast<void*>(intptr_t{1}));
  }
  changed_ = true;
}

// Returns true only if the text was new. Callers raise their counters on that result, so a
// duplicate or a missing list is not counted. The comparison is exact, which lets forms that
// differ in case stand side by side.
bool TSpellchecker::AddSuggestion(const std::string& text) {
  TStringList* list = SuggestionList;
  if (!list) return false;
  for (int32_t i = 0; i < list->GetCount(); ++i)
    if (list->Strings(i) == text) return false;
  list->Add(text);
  return true;
}

// ---- Words in context -----------------------------------------------------------------------

namespace {

// WtCollectWords steps over these codes inside a word without copying them, so they do not split
// it.
bool WtIsMarkerCode(uint8_t c) {
  return c == 2 || c == 3 || c == 4 || c == 5 || c == 10 || c == 11 || c == 16 || c == 17;
}
bool WtIsBlankLike(uint8_t c) { return c == 12 || c == 19 || c == 20 || c == 21 || c == 32; }

// Makes "-" and CR word characters of the separator table for its lifetime.
class TWtHyphenWordScope {
 public:
  // The separator table is shared, so the previous values are kept and written back by the
  // destructor. With '-' as a word character, "well-known" is collected as one neighbour.
  TWtHyphenWordScope() : hyphen_(SetWordSeparator('-', 0)), cr_(SetWordSeparator('\r', 0)) {}
  ~TWtHyphenWordScope() {
    SetWordSeparator('-', hyphen_);
    SetWordSeparator('\r', cr_);
  }
  TWtHyphenWordScope(const TWtHyphenWordScope&) = delete;
  TWtHyphenWordScope& operator=(const TWtHyphenWordScope&) = delete;

 private:
  uint8_t hyphen_;
  uint8_t cr_;
};

bool WtIsWordChar(uint8_t c) { return c >= 32 && CharClasses().WordSeparators[c] == 0; }

// Up to limit words of the paragraph on one side of [from, to).
std::vector<std::string> WtCollectWords(const TPar& par, int32_t from, bool forwards, int32_t limit,
                                        uint32_t lcid) {
  // The words come nearest first in both directions. Collection stops at the limit, at the
  // paragraph's edge or at a character that is neither blank nor part of a word, so a phrase does
  // not reach across such punctuation.
  std::vector<std::string> words;
  const uint8_t* codes = par.Codes.Data();
  const int32_t length = par.Length();
  int32_t i = from;
  while (static_cast<int32_t>(words.size()) < limit) {
    if (forwards) {
      while (i < length && WtIsBlankLike(codes[i])) ++i;
      std::string w;
      while (i < length && (WtIsMarkerCode(codes[i]) || WtIsWordChar(codes[i]))) {
        if (!WtIsMarkerCode(codes[i])) w.push_back(static_cast<char>(codes[i]));
        ++i;
      }
      if (w.empty()) break;
      NormalizeWordForLexicon(w, lcid, false);
      words.push_back(w);
    } else {
      while (i > 0 && WtIsBlankLike(codes[i - 1])) --i;
      std::string w;
      while (i > 0 && (WtIsMarkerCode(codes[i - 1]) || WtIsWordChar(codes[i - 1]))) {
        // Reading backwards, each character goes in front so that the word comes out in normal
        // order.
        if (!WtIsMarkerCode(codes[i - 1])) w.insert(w.begin(), static_cast<char>(codes[i - 1]));
        --i;
      }
      if (w.empty()) break;
      NormalizeWordForLexicon(w, lcid, false);
      words.push_back(w);
    }
  }
  return words;
}

// Quote marks standing as words of their own are joined to their neighbours without a space when a
// phrase is built.
bool WtIsQuoteWord(const std::string& w) {
  if (w.size() != 1) return false;
  const auto c = static_cast<uint8_t>(w[0]);
  return c == 34 || c == 39 || c == 96 || c == 132 || c == 145 || c == 146 || c == 147 || c == 148 || c == 171 ||
         c == 187;
}

}  // namespace

// Accepts a word if some phrase around it is known to the lexicons. The word alone is not tried
// again, so callers should have checked it first. A list is filled only for the plural marks at
// the end, and the result is then still kWordMisspelt.
uint8_t TSpellchecker::CheckWordInContext(TDoc& doc, const TDocRange& range, uint32_t lcid, TStringList* list,
                                          const std::string& input) {
  if (range.Start.Par < 0 || range.Start.Par >= doc.ParCount()) return kWordMisspelt;
  std::string word = input;
  for (char& c : word) {
    if (c == '\r')
      c = '-';
    else if (IsApostropheChar(static_cast<uint8_t>(c), lcid))
      c = '\'';
  }
  const TPar& par = *doc.Par(range.Start.Par);
  std::vector<std::string> before;
  std::vector<std::string> after;
  {
    // The block ends before the lookups start, so they run with the usual separators.
    TWtHyphenWordScope scope;
    before = WtCollectWords(par, range.Start.Offset, false, phraseLength_, lcid);
    // A range that ends in another paragraph leaves no following words to collect.
    const int32_t end = range.End.Par == range.Start.Par ? range.End.Offset : par.Length();
    after = WtCollectWords(par, end, true, phraseLength_, lcid);
  }
  auto hyphens = [](const std::vector<std::string>& words, size_t count) {
    int32_t n = 0;
    for (size_t k = 0; k < count; ++k) n += static_cast<int32_t>(std::count(words[k].begin(), words[k].end(), '-'));
    return n;
  };
  const uint32_t code = lcid;
  // Each combination of i words before and j words after is tried. With two neighbours on each
  // side that makes 3*3 - 1 = 8 phrases.
  for (size_t i = 0; i <= before.size(); ++i)
    for (size_t j = 0; j <= after.size(); ++j) {
      if (i == 0 && j == 0) continue;
      std::vector<std::string> parts;
      // The preceding words are stored nearest first and have to be turned round into reading
      // order.
      for (size_t k = i; k > 0; --k) parts.push_back(before[k - 1]);
      parts.push_back(word);
      for (size_t k = 0; k < j; ++k) parts.push_back(after[k]);
      std::string text;
      for (size_t k = 0; k < parts.size(); ++k) {
        if (k > 0 && !WtIsQuoteWord(parts[k]) && !WtIsQuoteWord(parts[k - 1])) text.push_back(' ');
        text += parts[k];
      }
      const int32_t a = hyphens(before, i);
      const int32_t b = hyphens(after, j);
      // Hyphenated neighbours are also tried in part. "well-known fact" has one hyphen before the
      // word; x = 1 moves start to 5 and leaves "known fact". In the same way y drops pieces from
      // the right. Only hyphens of the neighbours are counted, so the cuts do not reach into the
      // word itself.
      for (int32_t x = 0; x <= a; ++x)
        for (int32_t y = 0; y <= b; ++y) {
          size_t start = 0;
          for (int32_t n = 0; n < x; ++n) start = text.find('-', start) + 1;
          size_t end = text.size();
          for (int32_t n = 0; n < y; ++n) end = text.rfind('-', end - 1);
          if (end <= start) continue;
          const std::string cut = text.substr(start, end - start);
          // With neither list nor range, this lookup generates no suggestions and collects no
          // words.
          if (FindWord(cut, nullptr, nullptr, code) == kWordCorrect) return kWordCorrect;
          // An English phrase is tried again without its final ending, so "New Year's" can match
          // "New Year".
          if (WtEnglish(lcid) && cut.find('\'') != std::string::npos) {
            std::string normal = cut;
            NormalizeWordForLexicon(normal, lcid, true);
            if (FindWord(normal, nullptr, nullptr, code) == kWordCorrect) return kWordCorrect;
          }
        }
    }
  // English plural marks: "book(s)".
  if (WtEnglish(lcid) && range.Start.Par == range.End.Par) {
    const std::string lower = LowerCaseLocale(word);
    const int32_t s = range.Start.Offset;
    const int32_t e = range.End.Offset;
    const uint8_t* codes = par.Codes.Data();
    // The word checked here is just the "s" or "es" between the brackets. The test s >= 2
    // guarantees a character before the bracket.
    if ((lower == "s" || lower == "es") && s >= 2 && e < par.Length() && codes[s - 1] == '(' && codes[e] == ')') {
      std::string stem;
      // Position k starts at the opening bracket and moves left over the stem, leaving out marker
      // codes.
      int32_t k = s - 1;
      while (k > 0 && (WtIsMarkerCode(codes[k - 1]) || (codes[k - 1] >= 32 && CharClasses().WordSeparators[codes[k - 1]] == 0))) {
        if (!WtIsMarkerCode(codes[k - 1])) stem.insert(stem.begin(), static_cast<char>(codes[k - 1]));
        --k;
      }
      if (!stem.empty()) {
        if (FindWord(stem + word, nullptr, nullptr, code) == kWordCorrect) return kWordCorrect;
        if (list) {
          // If "box(s)" fails as "boxs" but "boxes" is known, "es" is suggested. The list holds
          // the ending alone because the range covers no more than that.
          const std::string other = lower == "es" ? "s" : word == "S" ? "ES" : "es";
          if (FindWord(stem + other, nullptr, nullptr, code) == kWordCorrect) {
            list->Clear();
            list->Add(other);
          }
        }
      }
    }
  }
  return kWordMisspelt;
}

// ---- Lexicon case ---------------------------------------------------------------------------

std::string TSpellchecker::LexiconCase(const std::string& word) {
  if (word.empty()) return word;
  // A change to the manager's data can alter the answers, so the cache is emptied and set up
  // again.
  if (LexiconCaseStamp != manager_.ChangeCounter) {
    LexiconCaseCache.Clear();
    LexiconCaseCache.CaseSensitive = false;
    LexiconCaseCache.CompareLocale = language_;
    LexiconCaseCache.SetSorted(true);
    LexiconCaseStamp = manager_.ChangeCounter;
  }
  // Counts the characters that lower-casing alters, in effect the capitals: "PARIS" gives 5 and
  // "Paris" 1.
  auto lowerLetters = [](const std::string& s) {
    int32_t n = 0;
    const std::string lower = LowerCaseLocale(s);
    for (size_t i = 0; i < s.size(); ++i) n += s[i] != lower[i] ? 1 : 0;
    return n;
  };
  int32_t at = 0;
  if (LexiconCaseCache.Find(word, at)) {
    const std::string cached = LexiconCaseCache.Strings(at);
    if (reinterpret_cast<intptr_t>(LexiconCaseCache.GetObject(at)) == 1) return cached;
    if (cached == word) return word;
    // Between unconfirmed forms the one with fewer capitals is kept; on a tie the new word
    // replaces the cached one.
    if (lowerLetters(cached) < lowerLetters(word)) return cached;
    LexiconCaseCache.Delete(at);
    LexiconCaseCache.AddObject(word, reinterpret_cast<void*>(intptr_t{2}));
    return word;
  }
  const std::string lower = LowerCaseLocale(word);
  TStringList& scratch = SpellcheckGlobals().ScratchSuggestions;
  // The lower-case form is tested first. If that is correct, capitals in the text come only from
  // its position or style.
  const uint8_t result = CheckWord(lower, nullptr, true, &scratch, language_);
  if (result == kWordCorrect) {
    LexiconCaseCache.AddObject(lower, reinterpret_cast<void*>(intptr_t{1}));
    return lower;
  }
  // When "paris" is refused but the first suggestion is "Paris", the two differ in case alone and
  // the suggestion is the lexicon's form. A first suggestion with other letters is no evidence,
  // and the word is cached as typed.
  if (result == kWordMisspelt && scratch.GetCount() > 0 && LowerCaseLocale(scratch.Strings(0)) == lower) {
    const std::string form = scratch.Strings(0);
    LexiconCaseCache.AddObject(form, reinterpret_cast<void*>(intptr_t{1}));
    return form;
  }
  LexiconCaseCache.AddObject(word, reinterpret_cast<void*>(intptr_t{2}));
  return word;
}

}  // namespace qv
