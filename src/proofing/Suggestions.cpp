// Suggestions for a misspelt word: the engine's and the lexicons' own first, then a fixed
// series of edits of the word, each kept when the lexicons accept it; then the ranking by
// the user's typing, the case of the word and the length limit.
#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/NumberWords.h"
#include "foundation/Options.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/WordTest.h"

namespace qv {
namespace {

// Marks the open position in a candidate. LookupWildcard looks for its first occurrence and fills
// it with characters that lead to a lexicon entry.
constexpr char kSgWildcard = '\x90';
// Vowel-variant candidates tried for one French word at most (the variants multiply with
// every vowel).
constexpr int32_t kSgMaxVowelCandidates = 4096;

// No entry begins another, so at most one fits the start of a word.
const char* const kSgPrefixGroup[] = {"AB", "DIS", "IL", "IM", "IN", "IR", "NON", "UN"};

// Text is in upper case, as it is compared with the upper-cased word. Space also offers the form
// with a space. HyphenMode 2 always offers a hyphen, 1 does so depending on the language and the
// rest of the word, and 0 leaves it to the rule about meeting vowels.
struct TSgPrefix {
  const char* Text;
  bool Space;
  uint8_t HyphenMode;
};
// The order matters in two ways. The search stops once the word's first letter sorts before the
// entry's, so first letters must ascend; and it takes the first entry that fits, so a longer
// prefix stands before the one it begins with, as COUNTER before CO and PROTO before PRO.
const TSgPrefix kSgPrefixes[] = {
    {"AGRO", false, 1},  {"ALL", true, 2},     {"ANTI", false, 1},    {"AUTO", false, 2},  {"BACK", true, 2},
    {"BIO", false, 1},   {"CON", false, 0},    {"COUNTER", true, 1},  {"CO", false, 2},    {"DE", false, 1},
    {"ECO", false, 2},   {"EX", false, 2},     {"FORE", false, 0},    {"HALF", true, 2},   {"INTER", false, 1},
    {"KILO", false, 0},  {"MICRO", false, 1},  {"MID", false, 1},     {"MINI", false, 1},  {"MONO", false, 1},
    {"MULTI", false, 1}, {"NEO", false, 1},    {"NEURO", false, 1},   {"NON", false, 1},   {"OFF", true, 2},
    {"OUT", true, 2},    {"OVER", true, 1},    {"PRE", false, 1},     {"PROTO", false, 2}, {"PRO", false, 1},
    {"PSEUDO", false, 1}, {"QUARTER", true, 2}, {"QUASI", false, 2},  {"RE", false, 1},    {"SELF", true, 2},
    {"SEMI", false, 1},  {"SUB", false, 1},    {"SUPER", false, 1},   {"TRANS", false, 1}, {"ULTRA", false, 1},
    {"UN", false, 0}};
static_assert(std::size(kSgPrefixes) == 41);

bool SgHasCased(const std::string& s) {
  return std::any_of(s.begin(), s.end(), [](char c) { return IsCasedChar(c); });
}
// At least one cased character is required, so a text of digits does not count as capitals.
bool SgAllCapitals(const std::string& s) { return SgHasCased(s) && IsAllUpperCase(s); }
bool SgAllLower(const std::string& s) { return IsAllLowerCase(s); }
std::string SgCapitalized(std::string s) {
  if (!s.empty()) s[0] = UpperCharLocale(s[0]);
  return s;
}
bool SgStartsUpper(const std::string& s) { return !s.empty() && IsUpperChar(s[0]); }
// The character in the case of the model (cased models only; others leave it).
char SgCaseOf(char model, char c) {
  if (IsUpperChar(model)) return UpperCharLocale(c);
  if (IsLowerChar(model)) return LowerCharLocale(c);
  return c;
}
// strchr also finds the terminating zero of its string, hence the separate test for it.
bool SgIsVowel(char c) { return std::strchr("aeiouAEIOU", c) != nullptr && c != '\0'; }

// The French lower-case vowel forms.
const char* SgFrenchForms(char vowel) {
  // Only lower-case vowels are matched, so the caller lowers the word first; the empty string for
  // other characters tells it to move on.
  switch (vowel) {
    case 'a':
      return "\xE0\xE2";
    case 'e':
      return "\xE8\xE9\xEA\xEB";
    case 'i':
      return "\xEE\xEF";
    case 'o':
      return "\xF4";
    case 'u':
      return "\xF9\xFB\xFC";
    default:
      return "";
  }
}

// Takes an unsigned value because the codes above 127 would be negative in a signed char. Those
// five codes are the quotes that SgQuotesOfStyle returns.
bool SgIsSplitPunctuation(uint8_t c) {
  return c == '!' || c == '"' || c == '(' || c == ')' || c == ',' || c == ':' || c == ';' || c == '?' || c == 132 ||
         c == 147 || c == 148 || c == 171 || c == 187;
}

// The opening and closing double quotes of a quote style (code page 1252).
void SgQuotesOfStyle(uint8_t style, char& open, char& close) {
  switch (style) {
    case 1:
      open = '\xAB';
      close = '\xBB';
      return;
    case 2:
      open = '\x84';
      close = '\x93';
      return;
    case 3:
      open = '\xBB';
      close = '\xAB';
      return;
    default:
      open = '\x93';
      close = '\x94';
      return;
  }
}

}  // namespace

// Runs the numbered steps in order and fills the list through SuggestionList. Candidates are
// checked in two ways: test adds the candidate exactly as built once a look-up accepts it, while
// suggest turns on SuggestionMode, so that the look-ups add the forms of the lexicons themselves.
// The steps also read and change SureCount and CorrectionCount, which RankSuggestions later uses
// to divide the list.
void TSpellchecker::GenerateSuggestions(const std::string& word, TStringList& list, uint32_t code) {
  const bool scratch = &list == &SpellcheckGlobals().ScratchSuggestions;
  // The low ten bits of a language code are the primary language: 1033 and 2057 both give 9,
  // English, so the English steps run for either.
  const uint32_t primary = language_ & 0x3FF;
  const bool english = primary == 9;
  std::string base = word;
  // One final period is taken off for the edits, so "teh." is edited as "teh". The engine and the
  // first look-up still get the word as typed.
  if (!base.empty() && base.back() == '.') base.pop_back();
  // Limits the positions that the edits try, not the candidates: a longer word keeps its full text
  // and is edited only within its first L characters.
  const auto L = static_cast<int32_t>(std::min<size_t>(base.size(), kMaxSuggestionWordLength));
  SuggestionList = &list;

  // Test mode: a candidate found is added as built.
  auto test = [&](const std::string& candidate) {
    if (candidate.empty() || candidate == word) return false;
    if (!LookupWordVariants(candidate, code)) return false;
    AddSuggestion(candidate);
    return true;
  };
  auto testAnyCase = [&](const std::string& candidate) {
    TSpellOptionBitsScope noCaseRule(kSpellCaseRule);
    return test(candidate);
  };
  auto suggest = [&](const std::string& candidate) {
    SuggestionMode = true;
    bool found = false;
    // The mode must be off again even after an exception, or later plain look-ups would add forms
    // to the list.
    try {
      found = LookupWordVariants(candidate, code);
    } catch (...) {
      SuggestionMode = false;
      throw;
    }
    SuggestionMode = false;
    return found;
  };

  // 1. The engine's own.
  if (hunspell_)
    for (const std::string& s : EngineSuggest(word)) AddSuggestion(s);
  // 2-3. The word's correction entries and lexicon forms.
  const int32_t before2 = list.GetCount();
  suggest(word);
  // Forms from index before2 on follow a capital at the start of the word; the scratch list is for
  // raw suggestions and keeps the case of the lexicons.
  if (SgStartsUpper(word) && !scratch)
    for (int32_t i = before2; i < list.GetCount(); ++i)
      if (SgAllLower(list.Strings(i))) list.Put(i, SgCapitalized(list.Strings(i)));
  // 4. French vowel variants.
  if (code == 1036) {
    const int32_t before4 = list.GetCount();
    std::string lower = LowerCaseLocale(word);
    int32_t tried = 0;
    TSpellOptionBitsScope noCaseRule(kSpellCaseRule);
    // Tries every combination of accented vowels by recursion: each call changes one vowel and
    // passes the later positions on, up to seven changed vowels. For "ete", with four forms for
    // each "e", that makes 4 + 4 + 16 = 24 candidates. A word with six such vowels would have
    // 15624, which is where the limit on tried candidates cuts in.
    auto vary = [&](auto& self, size_t from, int32_t replaced) -> void {
      for (size_t p = from; p < lower.size() && tried < kSgMaxVowelCandidates; ++p) {
        const char* forms = SgFrenchForms(lower[p]);
        if (!*forms) continue;
        const char original = lower[p];
        for (const char* f = forms; *f && tried < kSgMaxVowelCandidates; ++f) {
          lower[p] = *f;
          ++tried;
          suggest(lower);
          if (replaced + 1 < 7) self(self, p + 1, replaced + 1);
        }
        // Puts the plain vowel back, so that the next position is varied on its own and not on top
        // of this change.
        lower[p] = original;
      }
    };
    vary(vary, 0, 0);
    // The variants were looked up in lower case, so the case of the typed word is given back here,
    // to the entries from before4 on only.
    for (int32_t i = before4; i < list.GetCount(); ++i) {
      const std::string& s = list.Strings(i);
      if (SgAllCapitals(word))
        list.Put(i, UpperCaseLocale(s));
      else if (SgStartsUpper(word) && SgAllLower(s))
        list.Put(i, SgCapitalized(s));
    }
  }
  // 5. Interchangeable negative prefixes.
  if (english && L > 5) {
    const std::string upper = UpperCaseLocale(base);
    for (const char* prefix : kSgPrefixGroup) {
      const size_t n = std::strlen(prefix);
      // At least four characters must remain after the prefix. "inregular" matches IN with seven
      // left, and among the others tried is "ir" + "regular".
      if (upper.compare(0, n, prefix) != 0 || static_cast<size_t>(L) < n + 4) continue;
      const std::string rest = base.substr(n);
      for (const char* other : kSgPrefixGroup) {
        if (other == prefix) continue;
        std::string p = LowerCaseLocale(other);
        // The first letter follows the first of the word and the rest follow its second:
        // "Inregular" gives "Irregular" and "INREGULAR" gives "IRREGULAR".
        for (size_t k = 0; k < p.size(); ++k) p[k] = SgCaseOf(base[std::min<size_t>(k, 1)], p[k]);
        test(p + rest);
      }
      break;
    }
  }
  // 6. English endings.
  if (english && L > 5) {
    const bool caps = SgAllCapitals(base);
    const std::string upper = UpperCaseLocale(base);
    // Exactly one ending is tried, the more specific first: "basicly" becomes "basically",
    // "statisty" becomes "statistics" and "countrys" becomes "countries".
    if (upper.size() >= 3 && upper.compare(upper.size() - 3, 3, "CLY") == 0) {
      test(base.substr(0, base.size() - 2) + (caps ? "AL" : "al") + base.substr(base.size() - 2));
    } else if (base.back() == 'y' || base.back() == 'Y') {
      test(base.substr(0, base.size() - 1) + (caps ? "ICS" : "ics"));
    } else if (upper.size() >= 2 && upper.compare(upper.size() - 2, 2, "YS") == 0) {
      test(base.substr(0, base.size() - 2) + (caps ? "IES" : "ies"));
    }
  }
  // 7. Transpositions.
  for (int32_t k = 0; k + 1 < L; ++k) {
    std::string c = base;
    // The case stays with the position and not with the letter, so "Hte" gives "The" and not
    // "tHe".
    c[k] = SgCaseOf(base[k], base[k + 1]);
    c[k + 1] = SgCaseOf(base[k + 1], base[k]);
    test(c);
  }
  // 8. Deletions, with the case repair after a dropped apostrophe or hyphen.
  if (L > 2)
    for (int32_t k = 0; k < L; ++k) {
      std::string c = base;
      c.erase(static_cast<size_t>(k), 1);
      if (test(c)) continue;
      const char dropped = base[k];
      // Where the bare deletion fails, the letter after the dropped mark may only have the wrong
      // case. "re-Enter" first gives "reEnter"; the letter before the mark and the second one
      // after it are both lower case, so "reenter" is tried too. In "O'Brien" these two differ and
      // the capital is left alone.
      if (k > 0 && (dropped == '\'' || dropped == '-') && k + 1 < static_cast<int32_t>(base.size()) &&
          IsCasedChar(base[k - 1]) && IsCasedChar(base[k + 1])) {
        const char prev = base[k - 1];
        const bool last = k + 2 >= static_cast<int32_t>(base.size());
        const bool nextOk = !last && IsCasedChar(base[k + 2]) && IsUpperChar(base[k + 2]) == IsUpperChar(prev);
        if (last || nextOk) {
          c[k] = SgCaseOf(prev, c[k]);
          test(c);
        }
      }
    }
  // 9. One wildcard character inserted or replacing one.
  {
    // The flag is set only for the look-ups of this step and is cleared on the exception path as
    // well.
    manager_.Flags |= kSpellFlagWildcards;
    try {
      // Insertion runs to L inclusive, so a character missing at the end is found too: "wrd" has
      // four places, and the one after "w" leads to "word".
      for (int32_t k = 0; k <= L; ++k) {
        std::string c = base;
        c.insert(c.begin() + k, kSgWildcard);
        LookupWildcard(c);
      }
      if (L > 1)
        for (int32_t k = 0; k < L; ++k) {
          std::string c = base;
          c[k] = kSgWildcard;
          LookupWildcard(c);
        }
    } catch (...) {
      manager_.Flags &= ~kSpellFlagWildcards;
      throw;
    }
    manager_.Flags &= ~kSpellFlagWildcards;
  }
  // 10. "f" as "ph".
  for (int32_t k = 0; k < L; ++k)
    if (base[k] == 'f' || base[k] == 'F') {
      std::string c = base;
      // "foto" gives "photo" and "Foto" gives "Photo". "FOTO" gives "PhOTO", a mixed case that is
      // the reason for testAnyCase; RankSuggestions writes it in capitals afterwards.
      c.replace(static_cast<size_t>(k), 1, base[k] == 'F' ? "Ph" : "ph");
      testAnyCase(c);
    }
  // 11. "y" and "ie".
  if (english && L > 3) {
    const std::string lower = LowerCaseLocale(base);
    // The two endings are exchanged in both directions: "cooky" gives "cookie", and "partie" gives
    // "party".
    if (lower.back() == 'y' && lower.size() - 1 > 2)
      testAnyCase(base.substr(0, base.size() - 1) + "ie");
    else if (lower.size() >= 2 && lower.compare(lower.size() - 2, 2, "ie") == 0 && lower.size() - 2 > 1)
      testAnyCase(base.substr(0, base.size() - 2) + "y");
  }
  // 12. Three-letter rotations.
  if (L > 2)
    for (int32_t k = 1; k + 1 < L; ++k) {
      const char a = base[k - 1], b = base[k], c = base[k + 1];
      // Three letters have six orders. The typed one is out and step 7 has tried the two that swap
      // neighbours, which leaves these three.
      const char orders[3][3] = {{c, b, a}, {b, c, a}, {c, a, b}};
      for (const auto& o : orders) {
        std::string s = base;
        s[k - 1] = SgCaseOf(a, o[0]);
        s[k] = SgCaseOf(b, o[1]);
        s[k + 1] = SgCaseOf(c, o[2]);
        test(s);
      }
    }
  // 13. Prefix splits and word splits.
  if (CorrectionCount == 0 && base.find('\'') == std::string::npos && base.find('-') == std::string::npos) {
    // Remembers where a recognised prefix ends, so that the word splits below do not offer the
    // same cut again.
    int32_t prefixAt = -1;
    if (english) {
      const std::string upper = UpperCaseLocale(base);
      for (const TSgPrefix& prefix : kSgPrefixes) {
        if (upper.empty() || static_cast<uint8_t>(upper[0]) < static_cast<uint8_t>(prefix.Text[0])) break;
        const size_t n = std::strlen(prefix.Text);
        if (upper.compare(0, n, prefix.Text) != 0) continue;
        // The rest must have at least three characters.
        if (base.size() > n + 2) {
          std::string rest = base.substr(n);
          TStringList forms;
          TStringList* const saved = SuggestionList;
          // The rest is looked up into a list of its own. The list pointer and both counts are put
          // back afterwards, because those hits are only parts of a word and must not shift the
          // sections of the real list.
          const int32_t savedSure = SureCount, savedCorrections = CorrectionCount;
          SuggestionList = &forms;
          bool found = false;
          {
            TSpellOptionBitsScope noCaseRule(kSpellCaseRule);
            found = suggest(rest) && forms.GetCount() > 0;
          }
          SuggestionList = saved;
          SureCount = savedSure;
          CorrectionCount = savedCorrections;
          if (found) {
            // Takes the form of the lexicon when the typed case is not accepted: "antiamerican"
            // has the rest "american", which becomes "American" and, being capitalised, leads to
            // "anti-American".
            if (!LexiconCaseAccepts(rest, forms.Strings(0))) rest = forms.Strings(0);
            prefixAt = static_cast<int32_t>(n);
            const std::string head = base.substr(0, n);
            const std::string hyphenated = head + "-" + rest;
            bool hyphen = false;
            // For mode 1 a language other than 1033 is enough for the hyphen; under 1033 the rest
            // must be capitalised, or be in capitals with no accepted lower-case form.
            if (prefix.HyphenMode == 2) {
              hyphen = true;
            } else if (prefix.HyphenMode == 1 &&
                       (language_ != 1033 || IsCapitalizedWord(rest) ||
                        (SgAllCapitals(rest) && !LookupWordVariants(LowerCaseLocale(rest), code)))) {
              hyphen = true;
            } else {
              const char last = prefix.Text[n - 1];
              const bool excluded = std::strcmp(prefix.Text, "CO") == 0 || std::strcmp(prefix.Text, "DE") == 0 ||
                                    std::strcmp(prefix.Text, "PRE") == 0 || std::strcmp(prefix.Text, "PRO") == 0 ||
                                    std::strcmp(prefix.Text, "RE") == 0;
              // The hyphen parts two equal vowels, as in "anti-inflammatory". For the excluded
              // prefixes the joined spelling is usual, as in "reenter", so they get none by this
              // rule.
              hyphen = SgIsVowel(rest[0]) && UpperCharLocale(rest[0]) == last && !excluded;
            }
            if (hyphen) AddSuggestion(hyphenated);
            if (prefix.Space) AddSuggestion(head + " " + rest);
          }
        }
        // The first prefix that fits ends the search, even when its rest was not found.
        break;
      }
    }
    // The left part has at least two characters and the right at least one: "ofthe" is cut first
    // after "of", which gives "of the". A right part listed as a derivational suffix is not taken
    // for a word of its own.
    for (int32_t k = 2; k <= L - 1; ++k) {
      if (k == prefixAt) continue;
      const std::string left = base.substr(0, static_cast<size_t>(k));
      const std::string right = base.substr(static_cast<size_t>(k));
      int32_t at = 0;
      if (DerivationalSuffixes.GetCount() > 0 && DerivationalSuffixes.Find(LowerCaseLocale(right), at)) continue;
      if (LookupWordVariants(left, code) && LookupWordVariants(right, code)) AddSuggestion(left + " " + right);
    }
  }
  // 14. A period between two words.
  if (L > 4 && std::count(base.begin(), base.end(), '.') == 1) {
    const size_t dot = base.find('.');
    // Both sides need two characters. "end.the" has its period at index 3 with three characters
    // behind it and becomes "end. The", the second word starting a sentence.
    if (dot >= 2 && base.size() - dot - 1 >= 2) {
      const std::string left = base.substr(0, dot);
      std::string right = base.substr(dot + 1);
      if (LookupWordVariants(left, code) && LookupWordVariants(right, code)) {
        if (SgAllLower(right)) right = SgCapitalized(right);
        AddSuggestion(left + ". " + right);
      }
    }
  }
  // 15. One punctuation character between two words.
  if (L > 2) {
    int32_t count = 0;
    size_t at = 0;
    for (size_t k = 0; k < base.size(); ++k)
      if (SgIsSplitPunctuation(static_cast<uint8_t>(base[k]))) {
        ++count;
        at = k;
      }
    // Exactly one such mark is allowed and it must stand between characters: "yes,but" passes,
    // while a mark at either end or a second one stops the step.
    if (count == 1 && at > 0 && at + 1 < base.size()) {
      const std::string left = base.substr(0, at);
      std::string right = base.substr(at + 1);
      const auto p = static_cast<uint8_t>(base[at]);
      if (LookupWordVariants(left, code) && LookupWordVariants(right, code)) {
        if (p == '"') {
          const TAutocorrectLangOptions& data = AutocorrectManager().GetLangOptions(static_cast<int32_t>(language_));
          // A straight quote between two words may open before the second or close after the
          // first, so both readings are offered in the quote style of the language, unless the
          // text is already inside quotes.
          if (data.AllowQuotes && !IsInsideQuotes()) {
            char open = '"', close = '"';
            SgQuotesOfStyle(data.QuoteStyle(), open, close);
            AddSuggestion(left + " " + open + right);
            AddSuggestion(left + close + " " + right);
          }
        } else if (p == '!' || p == '?') {
          if (SgAllLower(right)) right = SgCapitalized(right);
          AddSuggestion(left + static_cast<char>(p) + " " + right);
        } else if (p == '(' || p == 132 || p == 147 || p == 171) {
          // These marks open something and stay with the word on the right; those left for the
          // last branch, such as a comma or a closing bracket, stay with the word on the left.
          AddSuggestion(left + " " + static_cast<char>(p) + right);
        } else {
          AddSuggestion(left + static_cast<char>(p) + " " + right);
        }
      }
    }
  }
  // 16. A Roman numeral in the wrong case.
  if (!SgAllCapitals(word)) {
    const std::string upper = UpperCaseLocale(word);
    // Looks at the whole typed word, so a final period rules it out. "xiv" has the value 14,
    // within 1 to 2500, and is offered as "XIV".
    if (upper.find_first_not_of("CDILMVX") == std::string::npos) {
      const int32_t value = ParseRomanNumeral(upper, 2501);
      if (value > 0 && value <= 2500) AddSuggestion(upper);
    }
  }
}

// Fills the hole from each consulted lexicon and adds every hit to the suggestions. Word lists are
// asked once for each possible character; the sorted tables are narrowed to the entries that share
// the text before the hole, and those are compared one by one. Without a hole it is an ordinary
// look-up.
bool TSpellchecker::LookupWildcard(const std::string& word) {
  const size_t hole = word.find(kSgWildcard);
  if (hole == std::string::npos) return LookupInLexicons(word);
  bool found = false;
  const std::string prefix = word.substr(0, hole);
  for (TSpellcheckLexicon* lexicon : Consulted) {
    if (lexicon->Kind == TSpellcheckLexicon::kWordList) {
      // Its entries are texts to be replaced, so they must not come up as suggestions.
      if (lexicon == &ReplacePairLexicon) continue;
      // Each letter once (the list compares without case); the lexicon's own character
      // fills the placeholder.
      std::string tried;
      for (int32_t i = 0; i < WordChars.GetCount(); ++i) {
        const char ch = WordChars.Strings(i)[0];
        if (ch == ' ' || tried.find(UpperCharLocale(ch)) != std::string::npos) continue;
        tried.push_back(UpperCharLocale(ch));
        std::string c = word;
        c[hole] = ch;
        const int32_t at = lexicon->Words.IndexOf(c);
        if (at < 0) continue;
        const std::string& form = lexicon->Words.Strings(at);
        // A comparison by locale may hold strings of different length equal; only with equal
        // lengths does the hole point at the same character in the form.
        if (form.size() != c.size()) continue;
        c[hole] = form[hole];
        if ((SpellOptionBits() & kSpellCaseRule) && !LexiconCaseAccepts(c, form)) continue;
        AddSuggestion(c);
        found = true;
      }
      continue;
    }
    if (lexicon->WordIndex.empty() || lexicon->WordCount == 0) continue;  // the engine's placeholder
    // With the hole at the front the first letter is unknown and the whole table is searched;
    // otherwise the index of the first byte narrows it.
    int32_t lo = 0;
    int32_t hi = static_cast<int32_t>(lexicon->WordCount) - 1;
    if (hole > 0) {
      const auto b = static_cast<uint8_t>(word[0]);
      lo = lexicon->FirstIndex[b];
      hi = lexicon->LastIndex[b];
      if (lo == kNoLexiconWord || hi == kNoLexiconWord) continue;
    }
    // Comparisons must use the lexicon's own locale, because the bisection relies on the order in
    // which the table is sorted.
    TCompareLocaleScope scope(lexicon->Lcid);
    // The entries that begin with the candidate's text before the placeholder form one
    // stretch of the sorted table: found by bisection on both ends.
    auto comparePrefix = [&](uint32_t i) {
      const std::string_view w = lexicon->Word(i);
      return CompareStrLocaleNoCase(w.substr(0, std::min(w.size(), prefix.size())), prefix);
    };
    if (!prefix.empty()) {
      // The first bisection finds the start of the stretch and the second the first entry beyond
      // it. With "wind", "word", "work", "wrap" and the prefix "wo" the range 0 to 3 shrinks to 1
      // to 2. If nothing fits, an unrelated entry can remain, which the full comparison below
      // rejects.
      int32_t a = lo, b = hi;
      while (a < b) {
        const int32_t mid = a + (b - a) / 2;
        if (comparePrefix(static_cast<uint32_t>(mid)) < 0)
          a = mid + 1;
        else
          b = mid;
      }
      lo = a;
      a = lo;
      b = hi + 1;
      while (a < b) {
        const int32_t mid = a + (b - a) / 2;
        if (comparePrefix(static_cast<uint32_t>(mid)) <= 0)
          a = mid + 1;
        else
          b = mid;
      }
      hi = a - 1;
    }
    for (int32_t i = lo; i <= hi; ++i) {
      const std::string_view w = lexicon->Word(static_cast<uint32_t>(i));
      if (w.size() != word.size()) continue;
      // The distance between two index entries is the stored length of a word. More than one byte
      // beyond the word means that further data follows it, and in a lexicon with corrections such
      // an entry is not offered.
      const size_t length = lexicon->WordIndex[static_cast<size_t>(i) + 1] - lexicon->WordIndex[static_cast<size_t>(i)];
      if (lexicon->HasCorrections && length > w.size() + 1) continue;
      std::string candidate = word;
      // Only the hole takes the character of the entry; the other letters keep the typed case,
      // which the case rule then judges.
      candidate[hole] = w[hole];
      if (CompareStrLocaleNoCase(candidate, w) != 0) continue;
      if ((SpellOptionBits() & kSpellCaseRule) && !LexiconCaseAccepts(candidate, w)) continue;
      AddSuggestion(candidate);
      found = true;
    }
  }
  return found;
}

// Orders the list in place. It comes in three sections, sure entries, then corrections, then the
// rest, whose sizes are taken from SureCount and CorrectionCount. Sure entries are neither sorted
// nor recased; the other two sections are sorted separately. Recasing, accent variants, duplicates
// and the length limit follow in that order, each working on the result of the one before.
void TSpellchecker::RankSuggestions(const std::string& word, TStringList& list, uint32_t code) {
  // An empty first entry is removed together with its count, or the sections would be off by one.
  if (list.GetCount() > 0 && list.Strings(0).empty()) {
    list.Delete(0);
    if (SureCount > 0)
      --SureCount;
    else if (CorrectionCount > 0)
      --CorrectionCount;
  }
  // The counts are capped by the list, so the sections never reach past its end: 3 sure and 2
  // corrections among 8 entries put the rest at index 5.
  const int32_t S = std::min(SureCount, list.GetCount());
  const int32_t C = std::min(CorrectionCount, list.GetCount() - S);
  const int32_t restStart = S + C;
  const bool wordLower = IsAllLowerCase(word);
  const bool wordCaps = SgAllCapitals(word);
  const std::string wordUpper = UpperCaseLocale(word);
  // Entries with capitals that the word does not call for move to the end. Going backwards keeps
  // moved entries from being visited again, and they end up in reverse order. The last entry is
  // already at the end, so the loop starts one before it.
  for (int32_t i = list.GetCount() - 2; i >= restStart; --i) {
    // A copy, because the entry is deleted before its text is added again.
    const std::string s = list.Strings(i);
    if (UpperCaseLocale(s) == wordUpper) continue;
    if ((IsCapitalizedWord(s) && wordLower) || (SgAllCapitals(s) && !wordCaps)) {
      list.Delete(i);
      list.Add(s);
    }
  }
  if (list.GetCount() > S + 1) {
    // The loader may still be filling the collected lists that the scoring searches.
    WaitForCacheLoad();
    std::vector<intptr_t> scores(static_cast<size_t>(list.GetCount()), 0);
    for (int32_t i = S; i < list.GetCount(); ++i) {
      const std::string& s = list.Strings(i);
      int32_t at = 0;
      intptr_t score = 0;
      // The object of a collected word holds its count as a number and is not a pointer to follow.
      // A word counted 3 times that is also a priority word scores 3 + 5 = 8 and passes one
      // counted 6 times.
      if (CollectedWords.Find(s, at)) score += reinterpret_cast<intptr_t>(CollectedWords.GetObject(at));
      if (CollectedPhrases.Find(s, at)) score += reinterpret_cast<intptr_t>(CollectedPhrases.GetObject(at));
      if (PriorityWords.Find(s, at)) score += 5;
      scores[static_cast<size_t>(i)] = score;
    }
    // A stable exchange sort, higher scores first.
    auto sortRun = [&](int32_t from, int32_t to) {
      for (int32_t i = from + 1; i < to; ++i)
        for (int32_t j = i; j > from && scores[static_cast<size_t>(j)] > scores[static_cast<size_t>(j - 1)]; --j) {
          list.Exchange(j, j - 1);
          std::swap(scores[static_cast<size_t>(j)], scores[static_cast<size_t>(j - 1)]);
        }
    };
    // Two separate runs: a frequent word among the rest never rises above a correction.
    sortRun(restStart, list.GetCount());
    if (C > 1) sortRun(S, S + C);
  }
  // Recasing comes after the scoring, which looks the entries up as they were generated.
  for (int32_t i = S; i < list.GetCount(); ++i) {
    const std::string& s = list.Strings(i);
    if (wordCaps)
      list.Put(i, UpperCaseLocale(s));
    else if (SgStartsUpper(word) && IsAllLowerCase(s))
      list.Put(i, SgCapitalized(s));
  }
  if (code == 3084)
    for (int32_t i = 0; i < list.GetCount(); ++i) {
      // For Canadian French the form without accents is offered directly behind the accented one,
      // unless the list already has it. The extra step of the index passes over the inserted
      // entry.
      const std::string plain = StripAccentsAnsi(list.Strings(i));
      bool present = false;
      for (int32_t k = 0; k < list.GetCount() && !present; ++k) present = list.Strings(k) == plain;
      if (!present) {
        list.Insert(i + 1, plain);
        ++i;
      }
    }
  // Recasing can make entries equal, as "the" and "The" do for a capitalised word. The later one
  // is deleted, so the better place is kept.
  for (int32_t i = list.GetCount() - 1; i > 0; --i)
    for (int32_t k = 0; k < i; ++k)
      if (list.Strings(k) == list.Strings(i)) {
        list.Delete(i);
        break;
      }
  while (list.GetCount() > kMaxSuggestions) list.Delete(list.GetCount() - 1);
  // A word rejected by a "-" entry must not be offered again, neither plain nor with the hyphen
  // that marks the entry.
  if (NegativeHit)
    for (int32_t i = list.GetCount() - 1; i >= 0; --i)
      if (list.Strings(i) == word || list.Strings(i) == "-" + word) list.Delete(i);
}

}  // namespace qv
