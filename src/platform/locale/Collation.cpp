/*
 * Compares, case-maps and classifies text in the manner of the Win32 locale functions, with ICU
 * doing the language work. A locale id is resolved from its default aliases, turned into an ICU
 * name and, with the comparison flags, used to find a cached collator. The 8-bit functions widen
 * their text through the system code page and then share the UTF-16 code. Several results are
 * remembered per thread (the byte table, the last collator, the last locale check) to keep
 * repeated calls cheap. Failures come back as 0, false or an empty key.
 */
#include "platform/locale/Collation.h"

#include "platform/locale/CodePageConversion.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/uloc.h>
#include <unicode/utf16.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace qv {
namespace {

// ---- 8-bit text ----------------------------------------------------------------------
// 8-bit text is in the system code page. Single characters go through a byte table made
// once per code page; whole texts of a double-byte code page go through the converter.

struct TAnsiTable {
  // Zero marks a table not yet filled: GetACP never returns 0, so the first use on each thread
  // builds it.
  uint32_t codePage = 0;
  bool doubleByte = false;
  std::array<char16_t, 256> wide{};
};

// Each thread has its own table, so no lock is needed. The page is compared on every call, and a
// change of the system code page rebuilds the table. The reference is valid on the calling thread
// only, and its contents change with such a rebuild.
const TAnsiTable& AnsiTable() {
  thread_local TAnsiTable table;
  const uint32_t cp = GetACP();
  if (table.codePage != cp) {
    for (int b = 0; b < 256; ++b) {
      const char c = static_cast<char>(b);
      char16_t w = 0;
      // A lead byte alone converts to nothing: keep its value, as a C1 control would.
      table.wide[b] = MultiByteToWideChar(cp, 0, &c, 1, &w, 1) == 1 ? w : static_cast<char16_t>(b);
    }
    TCpInfo info;
    // True for UTF-8 too, whose longest character is four bytes, so such texts go through the
    // converter as a whole.
    table.doubleByte = GetCPInfo(cp, info) && info.MaxCharSize > 1;
    table.codePage = cp;
  }
  return table;
}

char16_t AnsiToWideChar(char c) { return AnsiTable().wide[static_cast<uint8_t>(c)]; }

// The byte for a UTF-16 unit, or -1 when the code page cannot hold it in one byte.
int WideToAnsiChar(char16_t u) {
  // Two bytes are enough to recognise a character that does not fit in one: a longer result fails
  // the call with 0, and 2 is refused below.
  char out[2];
  bool usedDefault = false;
  const int n =
      WideCharToMultiByte(GetACP(), WC_NO_BEST_FIT_CHARS, &u, 1, out, 2, nullptr, &usedDefault);
  // usedDefault separates a real question mark from one that stands for an unconvertible
  // character.
  if (n != 1 || usedDefault) return -1;
  return static_cast<uint8_t>(out[0]);
}

// A UTF-16 copy of 8-bit text, on the stack when short. A double-byte text may come out
// shorter than its bytes: length() tells.
class TWideCopy {
 public:
  // length must already be resolved, not -1. The data lives inside this object, so pointers from
  // data() end with it.
  TWideCopy(const char* text, int length) {
    const TAnsiTable& table = AnsiTable();
    if (table.doubleByte) {
      large_ = MultiByteToWide(CP_ACP, std::string_view(text, static_cast<size_t>(length)));
      data_ = large_.data();
      length_ = static_cast<int>(large_.size());
      return;
    }
    char16_t* out = small_.data();
    // Up to 128 characters use the array inside the object; longer texts go to the heap.
    if (static_cast<size_t>(length) > small_.size()) {
      large_.resize(length);
      out = large_.data();
    }
    for (int i = 0; i < length; ++i) out[i] = table.wide[static_cast<uint8_t>(text[i])];
    data_ = out;
    length_ = length;
  }
  const char16_t* data() const { return data_; }
  int length() const { return length_; }

 private:
  std::array<char16_t, 128> small_;
  std::u16string large_;
  const char16_t* data_ = nullptr;
  int length_ = 0;
};

// ---- Locale ids --------------------------------------------------------------------
bool IsUserDefaultAlias(LCID locale) {
  return locale == LOCALE_NEUTRAL || locale == LOCALE_USER_DEFAULT ||
         locale == LOCALE_SYSTEM_DEFAULT;
}

// The result is what the caches are keyed by, so a change of the user default takes effect on the
// next call.
LCID ResolveLocale(LCID locale) {
  return IsUserDefaultAlias(locale) ? GetUserDefaultLCID() : locale;
}

// The ICU name of a resolved locale id; empty when it has none.
std::string IcuLocaleName(LCID locale) {
  if (locale == LOCALE_INVARIANT) return "root";
  char buffer[ULOC_FULLNAME_CAPACITY];
  // The full id is tried first, then only its low 16 bits, which drops a sort order ICU does not
  // know: 10407 is retried as 0407. An id without upper bits is tried once.
  for (LCID id : {locale, locale & 0xFFFF}) {
    UErrorCode status = U_ZERO_ERROR;
    int32_t n = uloc_getLocaleForLCID(id, buffer, sizeof buffer, &status);
    // "root" counts as no name here, because it would make an unknown locale look supported; only
    // LOCALE_INVARIANT may use it.
    if (U_SUCCESS(status) && n > 0 && n < static_cast<int32_t>(sizeof buffer) &&
        std::strcmp(buffer, "root") != 0)
      return std::string(buffer, n);
    if (id == (locale & 0xFFFF)) break;
  }
  return {};
}

// ---- Collators ---------------------------------------------------------------------
constexpr uint32_t kCollatorFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS;

// Translates the flags into collator strength: no flags compare accents and case (tertiary),
// NORM_IGNORECASE stops at accents (secondary), and NORM_IGNORENONSPACE compares base letters only
// (primary).
std::unique_ptr<icu::Collator> MakeCollator(LCID locale, uint32_t flags) {
  std::string name = IcuLocaleName(locale);
  if (name.empty()) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(icu::Locale(name.c_str()), status));
  if (U_FAILURE(status) || !collator) return nullptr;
  UColAttributeValue strength = UCOL_TERTIARY;
  if (flags & NORM_IGNORENONSPACE) {
    strength = UCOL_PRIMARY;
    // Primary strength drops case along with accents, so case is brought back as a level of its
    // own when only accents are to be ignored.
    if (!(flags & NORM_IGNORECASE)) collator->setAttribute(UCOL_CASE_LEVEL, UCOL_ON, status);
  } else if (flags & NORM_IGNORECASE) {
    strength = UCOL_SECONDARY;
  }
  collator->setAttribute(UCOL_STRENGTH, strength, status);
  collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, status);
  if (flags & NORM_IGNORESYMBOLS) {
    // Shifted handling makes spaces, punctuation and symbols drop out at the strengths used here.
    // Without the next line symbols would still count.
    collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_SHIFTED, status);
    collator->setMaxVariable(UCOL_REORDER_CODE_SYMBOL, status);
  }
  // ICU setters do nothing once status holds an error, so this one check covers all of them.
  if (U_FAILURE(status)) return nullptr;
  return collator;
}

// The collator for a resolved locale and comparison flags; null when the locale has
// none. Collators live until the process ends.
const icu::Collator* CollatorFor(LCID locale, uint32_t flags) {
  // SORT_STRINGSORT is left out of the key because word sort is done around the collator, not in
  // it; both orders share one object.
  const uint64_t key = (static_cast<uint64_t>(locale) << 32) | (flags & kCollatorFlags);
  // No key can equal this start value, since the flag half is masked, so the first call on a
  // thread always goes to the map.
  thread_local uint64_t lastKey = ~uint64_t{0};
  thread_local const icu::Collator* lastCollator = nullptr;
  if (key == lastKey) return lastCollator;

  static std::mutex mutex;
  static std::unordered_map<uint64_t, std::unique_ptr<icu::Collator>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(key);
  // A null collator is stored as well, so a locale without one is not tried again. The map owns
  // the objects through pointers, which stay valid when the map grows.
  if (it == cache.end()) it = cache.emplace(key, MakeCollator(locale, flags)).first;
  lastKey = key;
  lastCollator = it->second.get();
  return lastCollator;
}

bool IsWordSortSpecial(char16_t u) {
  return u == u'-' || u == u'\'';
}

int CollatorResult(UCollationResult r) {
  return r == UCOL_LESS ? CSTR_LESS_THAN : r == UCOL_EQUAL ? CSTR_EQUAL : CSTR_GREATER_THAN;
}

// Word sort: compare without hyphens and apostrophes, then let them decide a tie.
int CompareWordSort(const icu::Collator& collator, const char16_t* a, int na, const char16_t* b,
                    int nb) {
  // Text without hyphens or apostrophes takes the direct path and avoids the copies made below.
  const bool anyA = std::any_of(a, a + na, IsWordSortSpecial);
  const bool anyB = std::any_of(b, b + nb, IsWordSortSpecial);
  UErrorCode status = U_ZERO_ERROR;
  if (!anyA && !anyB) {
    UCollationResult r = collator.compare(a, na, b, nb, status);
    return U_FAILURE(status) ? 0 : CollatorResult(r);
  }
  std::vector<char16_t> sa, sb;
  std::vector<std::pair<int, char16_t>> specialsA, specialsB;
  auto split = [](const char16_t* s, int n, std::vector<char16_t>& kept,
                  std::vector<std::pair<int, char16_t>>& specials) {
    kept.reserve(n);
    for (int i = 0; i < n; ++i) {
      // The position recorded is the one in the original text, not in the kept characters.
      if (IsWordSortSpecial(s[i]))
        specials.emplace_back(i, s[i]);
      else
        kept.push_back(s[i]);
    }
  };
  split(a, na, sa, specialsA);
  split(b, nb, sb, specialsB);
  UCollationResult r = collator.compare(sa.data(), static_cast<int32_t>(sa.size()), sb.data(),
                                        static_cast<int32_t>(sb.size()), status);
  if (U_FAILURE(status)) return 0;
  if (r != UCOL_EQUAL) return CollatorResult(r);
  // On a tie the text with fewer marks comes first: "coop" sorts before "co-op".
  if (specialsA.size() != specialsB.size())
    return specialsA.size() < specialsB.size() ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  for (size_t i = 0; i < specialsA.size(); ++i) {
    // The mark that stands later makes its text the smaller one: "coo-p" (position 3) sorts before
    // "co-op" (position 2).
    if (specialsA[i].first != specialsB[i].first)
      return specialsA[i].first > specialsB[i].first ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
    // At the same position the code value decides, so an apostrophe (27) precedes a hyphen (2D).
    if (specialsA[i].second != specialsB[i].second)
      return specialsA[i].second < specialsB[i].second ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
  }
  return CSTR_EQUAL;
}

template <typename Char>
bool CheckLength(const Char* text, int& length) {
  // Replaces -1 by the measured length, without the terminator. Null text is accepted only with
  // length 0, and lengths below -1 are refused.
  if (length == -1) {
    if (!text) return false;
    length = 0;
    while (text[length]) ++length;
    return true;
  }
  return length >= 0 && (text || length == 0);
}

// ---- Case mapping ------------------------------------------------------------------
constexpr uint32_t kLangTurkish = 0x1F;
// These are primary language ids, the low ten bits of a locale id.
constexpr uint32_t kLangAzeri = 0x2C;

UChar32 MapCodePoint(UChar32 c, bool upper, bool turkic) {
  if (turkic) {
    if (upper && c == 'i') return 0x0130;
    if (!upper && c == 'I') return 0x0131;
  }
  return upper ? u_toupper(c) : u_tolower(c);
}

// Checks the flags and locale of a case mapping; false when the call must fail.
bool PrepareMapping(LCID locale, uint32_t flags, bool& upper, bool& turkic) {
  // Exactly one of the two flags must be given; both together, or any extra flag, fail.
  if (flags != LCMAP_LOWERCASE && flags != LCMAP_UPPERCASE) return false;
  const LCID resolved = ResolveLocale(locale);
  // The validity of the last locale is kept per thread, so mapping many short texts does not ask
  // ICU for the name each time.
  thread_local LCID lastLocale = ~LCID{0};
  thread_local bool lastValid = false;
  if (resolved != lastLocale) {
    lastValid = IsValidLocale(resolved);
    lastLocale = resolved;
  }
  if (!lastValid) return false;
  upper = flags == LCMAP_UPPERCASE;
  // Turkish as 041F leaves 1F after the mask, so every regional form of the language matches.
  const uint32_t language = resolved & 0x3FF;
  turkic = language == kLangTurkish || language == kLangAzeri;
  return true;
}

// Builds the class bits from Unicode properties: 'A' gets C1_DEFINED, C1_UPPER, C1_XDIGIT and
// C1_ALPHA. A surrogate half is only C1_DEFINED, and an unassigned character gets 0.
uint16_t ComputeType1(char16_t ch) {
  if (U16_IS_SURROGATE(ch)) return C1_DEFINED;
  const UChar32 c = ch;
  if (!u_isdefined(c)) return 0;
  uint16_t t = C1_DEFINED;
  const int8_t type = u_charType(c);
  if (type == U_UPPERCASE_LETTER) t |= C1_UPPER;
  if (type == U_LOWERCASE_LETTER) t |= C1_LOWER;
  if (type == U_DECIMAL_DIGIT_NUMBER) t |= C1_DIGIT;
  if (u_isspace(c)) t |= C1_SPACE;
  // ICU does not count symbols such as '$' and '+' as punctuation, so their categories are added
  // by hand.
  if (u_ispunct(c) || type == U_MATH_SYMBOL || type == U_CURRENCY_SYMBOL ||
      type == U_MODIFIER_SYMBOL || type == U_OTHER_SYMBOL)
    t |= C1_PUNCT;
  if (type == U_CONTROL_CHAR) t |= C1_CNTRL;
  if (u_isblank(c)) t |= C1_BLANK;
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')) t |= C1_XDIGIT;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) t |= C1_ALPHA;
  return t;
}

}  // namespace

// ---- Locale ids --------------------------------------------------------------------

bool IsValidLocale(LCID locale) {
  if (IsUserDefaultAlias(locale) || locale == LOCALE_INVARIANT) return true;
  return !IcuLocaleName(locale).empty();
}

// ---- Comparison --------------------------------------------------------------------

int CompareStringW(LCID locale, uint32_t flags, const char16_t* text1, int length1,
                   const char16_t* text2, int length2) {
  // An unknown flag fails the call instead of being ignored.
  if (flags & ~(kCollatorFlags | SORT_STRINGSORT)) return 0;
  if (!CheckLength(text1, length1) || !CheckLength(text2, length2)) return 0;
  const icu::Collator* collator = CollatorFor(ResolveLocale(locale), flags);
  if (!collator) return 0;
  // Word sort is the default. With NORM_IGNORESYMBOLS it is skipped, as hyphens and apostrophes
  // are then ignored by the collator and must not decide a tie.
  if (!(flags & SORT_STRINGSORT) && !(flags & NORM_IGNORESYMBOLS))
    return CompareWordSort(*collator, text1, length1, text2, length2);
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = collator->compare(text1, length1, text2, length2, status);
  return U_FAILURE(status) ? 0 : CollatorResult(r);
}

int CompareStringA(LCID locale, uint32_t flags, const char* text1, int length1, const char* text2,
                   int length2) {
  // Lengths are resolved on the bytes first, because TWideCopy needs real ones and a double-byte
  // text may change length when widened.
  if (!CheckLength(text1, length1) || !CheckLength(text2, length2)) return 0;
  TWideCopy wide1(text1, length1), wide2(text2, length2);
  return CompareStringW(locale, flags, wide1.data(), wide1.length(), wide2.data(), wide2.length());
}

std::string CollationKeyW(LCID locale, uint32_t flags, const char16_t* text, int length) {
  if (flags & ~(kCollatorFlags | SORT_STRINGSORT)) return {};
  // Keys exist only for the cases that CompareStringW hands straight to the collator. The
  // tie-break of word sort is not part of an ICU key, so keys would order such texts differently.
  if (!(flags & (SORT_STRINGSORT | NORM_IGNORESYMBOLS)) || !CheckLength(text, length)) return {};
  const icu::Collator* collator = CollatorFor(ResolveLocale(locale), flags);
  if (!collator) return {};
  // 64 bytes suit short texts; if they are too few, getSortKey reports the full size and the
  // second round fits.
  std::string key(64, '\0');
  for (;;) {
    // The size asked for counts the key's terminating zero byte.
    const int32_t needed = collator->getSortKey(text, length, reinterpret_cast<uint8_t*>(key.data()),
                                                static_cast<int32_t>(key.size()));
    if (needed <= 0) return {};
    if (static_cast<size_t>(needed) <= key.size()) {
      // The terminating zero is dropped, so the key's size is that of its content: 11 bytes
      // reported give a key of 10.
      key.resize(static_cast<size_t>(needed) - 1);
      return key;
    }
    key.resize(static_cast<size_t>(needed));
  }
}

std::string CollationKeyA(LCID locale, uint32_t flags, const char* text, int length) {
  if (!CheckLength(text, length)) return {};
  const TWideCopy wide(text, length);
  return CollationKeyW(locale, flags, wide.data(), wide.length());
}

// ---- Case mapping ------------------------------------------------------------------

int LCMapStringW(LCID locale, uint32_t flags, const char16_t* source, int length,
                 char16_t* destination, int capacity) {
  bool upper = false, turkic = false;
  if (!PrepareMapping(locale, flags, upper, turkic)) return 0;
  if (length == -1) {
    if (!source) return 0;
    length = 0;
    while (source[length]) ++length;
    ++length;  // the terminator is mapped too
  }
  if (length < 0 || (!source && length) || capacity < 0) return 0;
  // The mapping never changes the length, so the size needed is known without mapping anything.
  if (capacity == 0) return length;
  if (capacity < length || !destination) return 0;
  for (int i = 0; i < length; ++i) {
    const char16_t u = source[i];
    // Both halves are read before either is written, so source and destination may be the same
    // buffer.
    if (U16_IS_LEAD(u) && i + 1 < length && U16_IS_TRAIL(source[i + 1])) {
      const char16_t trail = source[i + 1];
      UChar32 mapped = MapCodePoint(U16_GET_SUPPLEMENTARY(u, trail), upper, turkic);
      // A pair must stay a pair to keep the length, so a mapping that left the supplementary range
      // would be dropped and the original kept.
      if (U_IS_SUPPLEMENTARY(mapped)) {
        destination[i] = U16_LEAD(mapped);
        destination[i + 1] = U16_TRAIL(mapped);
      } else {
        destination[i] = u;
        destination[i + 1] = trail;
      }
      ++i;
      continue;
    }
    // A lone surrogate half is copied unchanged.
    UChar32 mapped = U16_IS_SURROGATE(u) ? u : MapCodePoint(u, upper, turkic);
    destination[i] = U_IS_BMP(mapped) ? static_cast<char16_t>(mapped) : u;
  }
  return length;
}

int LCMapStringA(LCID locale, uint32_t flags, const char* source, int length, char* destination,
                 int capacity) {
  bool upper = false, turkic = false;
  if (!PrepareMapping(locale, flags, upper, turkic)) return 0;
  if (length == -1) {
    if (!source) return 0;
    length = static_cast<int>(std::strlen(source)) + 1;
  }
  if (length < 0 || (!source && length) || capacity < 0) return 0;
  if (capacity == 0) return length;
  if (capacity < length || !destination) return 0;
  for (int i = 0; i < length; ++i) {
    const char c = source[i];
    UChar32 mapped = MapCodePoint(AnsiToWideChar(c), upper, turkic);
    int byte = U_IS_BMP(mapped) ? WideToAnsiChar(static_cast<char16_t>(mapped)) : -1;
    // A byte keeps its value when the mapped character is not in the code page. In 1252, FF in
    // upper case is U+0178 and becomes 9F, but B5 maps to U+039C, which the page lacks, and stays
    // B5.
    destination[i] = byte < 0 ? c : static_cast<char>(byte);
  }
  return length;
}

// ---- Character classes -------------------------------------------------------------

uint16_t CharType1W(char16_t ch) {
  // Built once on the first call and shared by all threads; characters from U+0100 upwards are
  // computed each time.
  static const std::array<uint16_t, 256> latin = [] {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = ComputeType1(static_cast<char16_t>(i));
    return table;
  }();
  return ch < 256 ? latin[ch] : ComputeType1(ch);
}

uint16_t CharType1A(char ch) {
  return CharType1W(AnsiToWideChar(ch));
}

// types needs room for one entry per character. With length -1 the terminator gets no entry,
// unlike in LCMapStringW, which maps it.
bool GetStringTypeW(uint32_t infoType, const char16_t* source, int length, uint16_t* types) {
  if (infoType != CT_CTYPE1 || !types || !CheckLength(source, length)) return false;
  for (int i = 0; i < length; ++i) types[i] = CharType1W(source[i]);
  return true;
}

// Gives one entry per byte, each byte being widened on its own.
bool GetStringTypeA(uint32_t infoType, const char* source, int length, uint16_t* types) {
  if (infoType != CT_CTYPE1 || !types || !CheckLength(source, length)) return false;
  for (int i = 0; i < length; ++i) types[i] = CharType1A(source[i]);
  return true;
}

bool IsCharAlphaW(char16_t ch) {
  return CharType1W(ch) & C1_ALPHA;
}
// C1_DIGIT covers the decimal digits of all scripts, not just 0 to 9.
bool IsCharAlphaNumericW(char16_t ch) {
  return CharType1W(ch) & (C1_ALPHA | C1_DIGIT);
}
// Title-case letters have a category of their own, so they are neither upper nor lower here.
bool IsCharUpperW(char16_t ch) {
  return CharType1W(ch) & C1_UPPER;
}
bool IsCharLowerW(char16_t ch) {
  return CharType1W(ch) & C1_LOWER;
}
// The 8-bit forms depend on the current system code page, so the answer for bytes from 80 upwards
// can change with it.
bool IsCharAlphaA(char ch) {
  return IsCharAlphaW(AnsiToWideChar(ch));
}
bool IsCharAlphaNumericA(char ch) {
  return IsCharAlphaNumericW(AnsiToWideChar(ch));
}
bool IsCharUpperA(char ch) {
  return IsCharUpperW(AnsiToWideChar(ch));
}
bool IsCharLowerA(char ch) {
  return IsCharLowerW(AnsiToWideChar(ch));
}

}  // namespace qv
