// Text comparison and case in the process-wide comparison locale.
//
// Every comparison or case change of user-visible text goes through the comparison
// locale, a stack: code that works in a document's or a lexicon's language pushes its
// locale id, does its work and pops it. Beside the locale comparisons there are fixed
// byte-wise comparisons for places that need a stable order, case tests that classify
// words, and upper case without accents for French.
//
// The locale comparisons return -1 (less), 0 (equal) or 1 (greater); a comparison that
// fails (for example in an invalid locale) returns -2, which callers take as less.
// Only the user-interface thread pushes and pops; other threads compare in whatever
// locale is current.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// ---- The comparison locale ---------------------------------------------------------

inline constexpr uint32_t kUserDefaultLocale = 0x0400;

// The current comparison locale (initially 0x0400, the user default).
uint32_t CompareLocale();
// Saves the current locale and makes `locale` current: Latin (primary language 0x76)
// becomes 1033, and any id below 1024 becomes 1024 (the user default).
void PushCompareLocale(uint32_t locale);
// Restores the locale saved by the last push (nothing when none is saved).
void PopCompareLocale();
// Number of saved locales (for checks in tests).
size_t CompareLocaleDepth();
// Start-up: an empty stack and the user default as the current locale.
void InitCompareLocale();

// Pushes a locale for the length of a scope; a locale of 0 pushes nothing.
class TCompareLocaleScope {
 public:
  explicit TCompareLocaleScope(uint32_t locale) : pushed_(locale != 0) {
    if (pushed_) PushCompareLocale(locale);
  }
  ~TCompareLocaleScope() {
    if (pushed_) PopCompareLocale();
  }
  TCompareLocaleScope(const TCompareLocaleScope&) = delete;
  TCompareLocaleScope& operator=(const TCompareLocaleScope&) = delete;

 private:
  bool pushed_;
};

// ---- Locale comparisons (8-bit text in the system code page, and UTF-16) ---------------

// Word sort, case ignored: hyphens and apostrophes count less than other differences.
int CompareTextWordSort(std::string_view a, std::string_view b);
// String sort over the whole strings (embedded zeros included).
int CompareStrLocale(std::string_view a, std::string_view b);
int CompareStrLocaleNoCase(std::string_view a, std::string_view b);
// The key of CompareStrLocaleNoCase in the current comparison locale and code page: two texts
// compare equal exactly when their keys are equal. Empty when the locale cannot compare.
std::string LocaleNoCaseKey(std::string_view s);
// The sort key of ComparePCharLocale (noCase: of ComparePCharLocaleNoCase) in the current
// comparison locale: two texts compare as their keys do byte by byte, so a sort can compare
// keys made once instead of comparing the texts each time. Empty when the locale cannot
// compare.
std::string PCharLocaleSortKey(const char* s, bool noCase);
// String sort up to the zero terminators.
int ComparePCharLocale(const char* a, const char* b);
int ComparePCharLocaleNoCase(const char* a, const char* b);
// String sort over exactly n characters of each; the caller keeps n within both texts.
int ComparePCharLocaleCount(const char* a, const char* b, int n);
int ComparePCharLocaleCountNoCase(const char* a, const char* b, int n);
int CompareWidePCharLocale(const char16_t* a, const char16_t* b);
int CompareWidePCharLocaleNoCase(const char16_t* a, const char16_t* b);
int CompareWidePCharLocaleCount(const char16_t* a, const char16_t* b, int n);
int CompareWidePCharLocaleCountNoCase(const char16_t* a, const char16_t* b, int n);

// ---- Byte-wise comparisons (no locale) -----------------------------------------------

// Difference of the first differing units as unsigned values (the terminator takes
// part); 0 when equal.
int ComparePChar(const char* a, const char* b);
int CompareWidePChar(const char16_t* a, const char16_t* b);
// As ComparePChar with a-z folded to A-Z.
int ComparePCharNoCase(const char* a, const char* b);
// The same over at most n characters, stopping at a terminator; 0 when n <= 0.
int ComparePCharMax(const char* a, const char* b, int n);
int CompareWidePCharMax(const char16_t* a, const char16_t* b, int n);
int ComparePCharMaxNoCase(const char* a, const char* b, int n);
// First differing byte after folding a-z to A-Z decides; a prefix gives the difference
// of the lengths.
int CompareTextFolded(std::string_view a, std::string_view b);
bool SameBytes(const void* a, const void* b, size_t length);
// Copies with only a-z (A-Z) changed.
std::string UpperCaseBasic(std::string_view s);
std::string LowerCaseBasic(std::string_view s);

// ---- Case in the comparison locale -----------------------------------------------------

char LowerCharLocale(char c);
char UpperCharLocale(char c);
char16_t LowerWideCharLocale(char16_t c);
char16_t UpperWideCharLocale(char16_t c);
// Whole strings; the result has the same length.
std::string LowerCaseLocale(std::string_view s);
std::string UpperCaseLocale(std::string_view s);
std::u16string LowerCaseLocaleWide(std::u16string_view s);
std::u16string UpperCaseLocaleWide(std::u16string_view s);

// The character changes under upper-case (IsLowerChar) or lower-case (IsUpperChar)
// mapping; IsCasedChar: either.
bool IsLowerChar(char c);
bool IsLowerChar(char16_t c);
bool IsUpperChar(char c);
bool IsUpperChar(char16_t c);
bool IsCasedChar(char c);
bool IsCasedChar(char16_t c);
// No character is cased and not lower (upper) case; digits, signs and "" pass.
bool IsAllLowerCase(std::string_view s);
bool IsAllLowerCase(std::u16string_view s);
bool IsAllUpperCase(std::string_view s);
bool IsAllUpperCase(std::u16string_view s);
// Not empty, the first character upper case, the rest all lower case.
bool IsCapitalizedWord(std::string_view s);
bool IsCapitalizedWord(std::u16string_view s);
// Any word (cut at space, apostrophe and hyphen) is a capitalised word.
bool IsCapitalizedText(std::string_view s);
bool IsCapitalizedText(std::u16string_view s);
// At least one upper- and one lower-case character, and the first character is lower
// case, or upper case with more capitals following ("iPhone", "McLean").
bool HasMixedCaseWord(std::string_view s);
// Any word (cut as above) has mixed case.
bool HasMixedCaseText(std::string_view s);
// The character in upper case when the model character is upper case, else lower case.
char MatchCaseOfChar(char model, char c);

// ---- Accents and language-specific upper case ------------------------------------------

// Replaces each of the capitals ÀÁÂÈÉÊÌÍÎÒÓÔÙÚÛ by its plain capital; nothing else changes.
std::string StripAccentsAnsi(std::string_view s);
std::u16string StripAccentsWide(std::u16string_view s);
// Upper case in the given locale (not the comparison locale); French (primary language
// 12) loses the accents of the capitals above when the French AutoCorrect setting
// "capitals without accents" is on.
std::string UpperCaseForLanguage(std::string_view s, uint32_t locale);
// False when the lengths differ; else both upper-cased by UpperCaseForLanguage and
// compared byte for byte.
bool SameUpperCaseForLanguage(uint32_t locale, std::string_view a, std::string_view b);

// The proofing layer installs the query of the French setting "capitals carry no
// accents" (an empty function means off).
void SetFrenchCapitalsWithoutAccentsQuery(std::function<bool()> query);

}  // namespace qv
