/*
 * Compares text, maps its case and classifies words, either in one process-wide locale or unit by
 * unit without a locale. The current locale is a single global: a push saves the old value on a
 * stack and a pop brings it back, so the two must be paired. The case tests rest on the
 * single-character mappings, so their answers change with the locale just as the locale
 * comparisons do. Upper-casing for a language takes its locale as an argument instead and asks an
 * installed query whether French capitals lose their accents.
 */
#include "foundation/CompareText.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "platform/locale/Collation.h"

namespace qv {
namespace {

uint32_t gCompareLocale = kUserDefaultLocale;
// Holds the locales that pushes have replaced, not the current one. As a local static it is built
// on first use, whatever the order in which globals are initialised.
std::vector<uint32_t>& LocaleStack() {
  static std::vector<uint32_t> stack;
  return stack;
}

std::function<bool()>& FrenchQuery() {
  static std::function<bool()> query;
  return query;
}

// Primary language ids, compared with the low ten bits of a locale id (locale & 0x3FF), so
// regional variants of the language match too.
constexpr uint32_t kLangLatin = 0x76;
constexpr uint32_t kFrenchLanguage = 12;
constexpr uint32_t kStringSort = SORT_STRINGSORT;
constexpr uint32_t kStringSortNoCase = SORT_STRINGSORT | NORM_IGNORECASE;

// CompareString answers 1, 2 or 3 for less, equal and greater, and 0 on failure; subtracting 2
// gives -1, 0, 1 and -2.
int Result(int cstr) {
  return cstr - 2;
}

int LocaleCompareA(uint32_t flags, const char* a, int na, const char* b, int nb) {
  return Result(CompareStringA(gCompareLocale, flags, a, na, b, nb));
}
int LocaleCompareW(uint32_t flags, const char16_t* a, int na, const char16_t* b, int nb) {
  return Result(CompareStringW(gCompareLocale, flags, a, na, b, nb));
}

// Capped before the cast: a larger size could turn negative, and -1 tells the Windows calls to
// look for a terminator instead.
int Length(std::string_view s) {
  return static_cast<int>(std::min<size_t>(s.size(), INT32_MAX));
}

// Changes a to z alone and ignores the locale: 'a' (97) becomes 'A' (65), while an accented letter
// stays as it is.
char FoldBasic(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Units are compared unsigned, so byte 0xE9 (233) sorts after 'z' (122) even where char is signed.
// Folding narrows each unit to char, so fold may be true for 8-bit text alone.
template <typename Char>
int CompareUnits(const Char* a, const Char* b, int n, bool fold) {
  using U = std::make_unsigned_t<Char>;
  for (int i = 0; i < n; ++i) {
    U ca = static_cast<U>(a[i]), cb = static_cast<U>(b[i]);
    if (fold) {
      ca = static_cast<U>(FoldBasic(static_cast<char>(ca)));
      cb = static_cast<U>(FoldBasic(static_cast<char>(cb)));
    }
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
    // Both units are zero here, so both texts end together; without this test the loop would run
    // past the terminators.
    if (ca == 0) return 0;
  }
  return 0;
}

char MapChar(uint32_t locale, uint32_t flags, char c) {
  char out = c;
  return LCMapStringA(locale, flags, &c, 1, &out, 1) == 1 ? out : c;
}
char16_t MapWideChar(uint32_t locale, uint32_t flags, char16_t c) {
  char16_t out = c;
  return LCMapStringW(locale, flags, &c, 1, &out, 1) == 1 ? out : c;
}
std::string MapString(uint32_t locale, uint32_t flags, std::string_view s) {
  std::string out(s);
  // LCMapStringA rejects a source length of 0, so empty text skips the call.
  if (!s.empty()) LCMapStringA(locale, flags, s.data(), Length(s), out.data(), Length(s));
  return out;
}
std::u16string MapWideString(uint32_t locale, uint32_t flags, std::u16string_view s) {
  std::u16string out(s);
  const int n = static_cast<int>(std::min<size_t>(s.size(), INT32_MAX));
  if (!s.empty()) LCMapStringW(locale, flags, s.data(), n, out.data(), n);
  return out;
}

template <typename Char>
bool IsAllLower(std::basic_string_view<Char> s) {
  return std::none_of(s.begin(), s.end(), [](Char c) { return IsCasedChar(c) && !IsLowerChar(c); });
}
template <typename Char>
bool IsAllUpper(std::basic_string_view<Char> s) {
  return std::none_of(s.begin(), s.end(), [](Char c) { return IsCasedChar(c) && !IsUpperChar(c); });
}
template <typename Char>
bool IsCapitalized(std::basic_string_view<Char> s) {
  // The first test guards s[0]. A single capital such as "A" passes, because the empty rest counts
  // as all lower case.
  return !s.empty() && IsUpperChar(s[0]) && IsAllLower(s.substr(1));
}

template <typename Char>
bool IsWordSeparator(Char c) {
  return c == Char(' ') || c == Char('\'') || c == Char('-');
}

// Calls `test` on each word of the text; true as soon as one passes. Empty words test false.
template <typename Char, typename Test>
bool AnyWord(std::basic_string_view<Char> s, Test test) {
  size_t start = 0;
  // The loop runs one step past the last character so that the final word is tested too: "l'Avion"
  // gives "l" and then "Avion".
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || IsWordSeparator(s[i])) {
      if (i > start && test(s.substr(start, i - start))) return true;
      start = i + 1;
    }
  }
  return false;
}

// The accented capitals in byte order and their plain forms.
constexpr std::array<uint8_t, 15> kAccented = {0xC0, 0xC1, 0xC2, 0xC8, 0xC9, 0xCA, 0xCC, 0xCD,
                                               0xCE, 0xD2, 0xD3, 0xD4, 0xD9, 0xDA, 0xDB};
constexpr std::array<char, 15> kPlain = {'A', 'A', 'A', 'E', 'E', 'E', 'I', 'I',
                                         'I', 'O', 'O', 'O', 'U', 'U', 'U'};

// The plain capital of a unit, or the unit itself.
unsigned StripAccent(unsigned u) {
  if (u > 0xFF) return u;
  // The search needs kAccented in ascending order. 0xC9 is found at index 4 and gives 'E'; 0xC7
  // lands on 0xC8, which differs, and comes back unchanged.
  auto it = std::lower_bound(kAccented.begin(), kAccented.end(), u);
  if (it == kAccented.end() || *it != u) return u;
  return static_cast<unsigned char>(kPlain[it - kAccented.begin()]);
}

}  // namespace

// ---- The comparison locale ---------------------------------------------------------

uint32_t CompareLocale() {
  return gCompareLocale;
}

void PushCompareLocale(uint32_t locale) {
  LocaleStack().push_back(gCompareLocale);
  // 0x0476 has the low bits 0x76 and becomes 0x0409; the neutral French id 0x000C is raised to
  // 0x0400 by the max below.
  uint32_t current = (locale & 0x3FF) == kLangLatin ? LCID_ENGLISH_US : locale;
  gCompareLocale = std::max(current, kUserDefaultLocale);
}

void PopCompareLocale() {
  auto& stack = LocaleStack();
  if (stack.empty()) return;
  gCompareLocale = stack.back();
  stack.pop_back();
}

size_t CompareLocaleDepth() {
  return LocaleStack().size();
}

void InitCompareLocale() {
  LocaleStack().clear();
  LocaleStack().reserve(16);
  gCompareLocale = kUserDefaultLocale;
}

// ---- Locale comparisons ----------------------------------------------------------------

int CompareTextWordSort(std::string_view a, std::string_view b) {
  return LocaleCompareA(NORM_IGNORECASE, a.data(), Length(a), b.data(), Length(b));
}
int CompareStrLocale(std::string_view a, std::string_view b) {
  return LocaleCompareA(kStringSort, a.data(), Length(a), b.data(), Length(b));
}
int CompareStrLocaleNoCase(std::string_view a, std::string_view b) {
  return LocaleCompareA(kStringSortNoCase, a.data(), Length(a), b.data(), Length(b));
}
std::string LocaleNoCaseKey(std::string_view s) {
  // The flags have to match those of CompareStrLocaleNoCase, or equal keys would no longer mean
  // equal texts.
  return CollationKeyA(gCompareLocale, kStringSortNoCase, s.data(), Length(s));
}
std::string PCharLocaleSortKey(const char* s, bool noCase) {
  return CollationKeyA(gCompareLocale, noCase ? kStringSortNoCase : kStringSort, s, -1);
}
int ComparePCharLocale(const char* a, const char* b) {
  return LocaleCompareA(kStringSort, a, -1, b, -1);
}
int ComparePCharLocaleNoCase(const char* a, const char* b) {
  return LocaleCompareA(kStringSortNoCase, a, -1, b, -1);
}
// At most n characters of each, ending at its terminator: a prefix longer than the other
// string never reads past that string's end.
static int CountedLength(const char* s, int n) { return n < 0 ? -1 : static_cast<int>(strnlen(s, static_cast<size_t>(n))); }
int ComparePCharLocaleCount(const char* a, const char* b, int n) {
  // With n = 3, "ab" is compared at length 2 and "abcdef" at length 3, so "ab" comes out less. A
  // negative n compares up to both terminators.
  return LocaleCompareA(kStringSort, a, CountedLength(a, n), b, CountedLength(b, n));
}
int ComparePCharLocaleCountNoCase(const char* a, const char* b, int n) {
  return LocaleCompareA(kStringSortNoCase, a, CountedLength(a, n), b, CountedLength(b, n));
}
int CompareWidePCharLocale(const char16_t* a, const char16_t* b) {
  return LocaleCompareW(kStringSort, a, -1, b, -1);
}
int CompareWidePCharLocaleNoCase(const char16_t* a, const char16_t* b) {
  return LocaleCompareW(kStringSortNoCase, a, -1, b, -1);
}
int CompareWidePCharLocaleCount(const char16_t* a, const char16_t* b, int n) {
  // Here n goes on unchanged for both texts, with no look for terminators, so both must hold at
  // least n units; -1 means up to the terminators.
  return LocaleCompareW(kStringSort, a, n, b, n);
}
int CompareWidePCharLocaleCountNoCase(const char16_t* a, const char16_t* b, int n) {
  return LocaleCompareW(kStringSortNoCase, a, n, b, n);
}

// ---- Byte-wise comparisons -------------------------------------------------------------

int ComparePChar(const char* a, const char* b) {
  // INT32_MAX stands for no limit: a difference or the common terminator ends the loop.
  return CompareUnits(a, b, INT32_MAX, false);
}
int CompareWidePChar(const char16_t* a, const char16_t* b) {
  return CompareUnits(a, b, INT32_MAX, false);
}
int ComparePCharNoCase(const char* a, const char* b) {
  return CompareUnits(a, b, INT32_MAX, true);
}
int ComparePCharMax(const char* a, const char* b, int n) {
  return CompareUnits(a, b, n, false);
}
int CompareWidePCharMax(const char16_t* a, const char16_t* b, int n) {
  return CompareUnits(a, b, n, false);
}
int ComparePCharMaxNoCase(const char* a, const char* b, int n) {
  return CompareUnits(a, b, n, true);
}

// A zero byte does not end the comparison, since the lengths come from the views. "abc" against
// "ABCDE" agrees on three bytes and returns 3 - 5 = -2.
int CompareTextFolded(std::string_view a, std::string_view b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<uint8_t>(FoldBasic(a[i]));
    const auto cb = static_cast<uint8_t>(FoldBasic(b[i]));
    if (ca != cb) return static_cast<int>(ca) - static_cast<int>(cb);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -static_cast<int>(std::min<size_t>(b.size() - a.size(), INT32_MAX))
                             : static_cast<int>(std::min<size_t>(a.size() - b.size(), INT32_MAX));
}

bool SameBytes(const void* a, const void* b, size_t length) {
  // A length of 0 counts as equal without calling memcmp, so the pointers may then be null.
  return length == 0 || std::memcmp(a, b, length) == 0;
}

std::string UpperCaseBasic(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldBasic(c);
  return out;
}

std::string LowerCaseBasic(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// ---- Case in the comparison locale -----------------------------------------------------

char LowerCharLocale(char c) {
  return MapChar(gCompareLocale, LCMAP_LOWERCASE, c);
}
char UpperCharLocale(char c) {
  return MapChar(gCompareLocale, LCMAP_UPPERCASE, c);
}
char16_t LowerWideCharLocale(char16_t c) {
  return MapWideChar(gCompareLocale, LCMAP_LOWERCASE, c);
}
char16_t UpperWideCharLocale(char16_t c) {
  return MapWideChar(gCompareLocale, LCMAP_UPPERCASE, c);
}
std::string LowerCaseLocale(std::string_view s) {
  return MapString(gCompareLocale, LCMAP_LOWERCASE, s);
}
std::string UpperCaseLocale(std::string_view s) {
  return MapString(gCompareLocale, LCMAP_UPPERCASE, s);
}
std::u16string LowerCaseLocaleWide(std::u16string_view s) {
  return MapWideString(gCompareLocale, LCMAP_LOWERCASE, s);
}
std::u16string UpperCaseLocaleWide(std::u16string_view s) {
  return MapWideString(gCompareLocale, LCMAP_UPPERCASE, s);
}

bool IsLowerChar(char c) {
  return UpperCharLocale(c) != c;
}
bool IsLowerChar(char16_t c) {
  return UpperWideCharLocale(c) != c;
}
bool IsUpperChar(char c) {
  return LowerCharLocale(c) != c;
}
bool IsUpperChar(char16_t c) {
  return LowerWideCharLocale(c) != c;
}
bool IsCasedChar(char c) {
  return IsLowerChar(c) || IsUpperChar(c);
}
bool IsCasedChar(char16_t c) {
  return IsLowerChar(c) || IsUpperChar(c);
}

bool IsAllLowerCase(std::string_view s) {
  return IsAllLower(s);
}
bool IsAllLowerCase(std::u16string_view s) {
  return IsAllLower(s);
}
bool IsAllUpperCase(std::string_view s) {
  return IsAllUpper(s);
}
bool IsAllUpperCase(std::u16string_view s) {
  return IsAllUpper(s);
}
bool IsCapitalizedWord(std::string_view s) {
  return IsCapitalized(s);
}
bool IsCapitalizedWord(std::u16string_view s) {
  return IsCapitalized(s);
}
bool IsCapitalizedText(std::string_view s) {
  return AnyWord(s, [](std::string_view w) { return IsCapitalized(w); });
}
bool IsCapitalizedText(std::u16string_view s) {
  return AnyWord(s, [](std::u16string_view w) { return IsCapitalized(w); });
}

// "Paris" fails, since its only capital comes first; "PDFs" has three capitals and a small letter
// and passes; "HTML" fails for lack of a small letter.
bool HasMixedCaseWord(std::string_view s) {
  if (s.empty()) return false;
  int upper = 0, lower = 0;
  for (char c : s) {
    if (IsUpperChar(c)) ++upper;
    if (IsLowerChar(c)) ++lower;
  }
  if (upper < 1 || lower < 1) return false;
  return IsLowerChar(s[0]) || (IsUpperChar(s[0]) && upper > 1);
}

bool HasMixedCaseText(std::string_view s) {
  return AnyWord(s, HasMixedCaseWord);
}

char MatchCaseOfChar(char model, char c) {
  // A model without case, such as a digit, counts as not upper case, so c comes back in lower
  // case.
  return IsUpperChar(model) ? UpperCharLocale(c) : LowerCharLocale(c);
}

// ---- Accents and language-specific upper case ------------------------------------------

std::string StripAccentsAnsi(std::string_view s) {
  std::string out(s);
  // The cast to uint8_t comes first, because a signed char 0xC9 would widen to a value above 0xFF
  // and miss the table.
  for (char& c : out) c = static_cast<char>(StripAccent(static_cast<uint8_t>(c)));
  return out;
}

std::u16string StripAccentsWide(std::u16string_view s) {
  std::u16string out(s);
  for (char16_t& c : out) c = static_cast<char16_t>(StripAccent(c));
  return out;
}

// Mapping goes first, because the accent table holds capitals only: é becomes É and then E. The
// query is tested before it is called, since calling an empty std::function throws.
std::string UpperCaseForLanguage(std::string_view s, uint32_t locale) {
  std::string out = MapString(locale, LCMAP_UPPERCASE, s);
  if ((locale & 0x3FF) == kFrenchLanguage && FrenchQuery() && FrenchQuery()())
    out = StripAccentsAnsi(out);
  return out;
}

bool SameUpperCaseForLanguage(uint32_t locale, std::string_view a, std::string_view b) {
  // The mapping keeps the length, so texts of different length cannot match and two conversions
  // are saved.
  if (a.size() != b.size()) return false;
  return UpperCaseForLanguage(a, locale) == UpperCaseForLanguage(b, locale);
}

void SetFrenchCapitalsWithoutAccentsQuery(std::function<bool()> query) {
  FrenchQuery() = std::move(query);
}

}  // namespace qv
