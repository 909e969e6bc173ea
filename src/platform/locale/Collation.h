// Locale services of the platform layer: locale ids, locale-aware string comparison,
// case mapping and character classes, with the calling conventions and constant values
// of the Windows functions they replace. Failures are reported through return values.
//
// Collation runs on ICU, one collator per locale id and option set, created on first
// use and kept for the life of the process (the cache is safe for several threads).
//
// Comparison rules:
// - String sort (SORT_STRINGSORT): punctuation and symbols, hyphen and apostrophe among
//   them, are ordinary characters that sort before digits and letters.
// - Word sort (no SORT_STRINGSORT): hyphen (U+002D) and apostrophe (U+0027) count less
//   than any other difference. The texts are compared without them first; only when
//   that finds them equal do the removed characters decide: a text with fewer of them
//   sorts first; with as many, the first one that stands earlier in its text sorts
//   later (so "coop" < "co-op", "bills" < "bill's", "cant" < "can't").
// - NORM_IGNORECASE ignores case (ICU secondary strength: width and kana differences
//   are ignored with it); NORM_IGNORENONSPACE ignores accents (primary strength, case
//   still counts unless ignored too); NORM_IGNORESYMBOLS ignores spaces, punctuation
//   and symbols (ICU "shifted" handling up to the symbol group).
//
// 8-bit text is taken in the system code page (Windows-1252 in this layer for now).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/locale/Locales.h"

namespace qv {


inline constexpr uint32_t NORM_IGNORECASE = 0x00000001;
inline constexpr uint32_t NORM_IGNORENONSPACE = 0x00000002;
inline constexpr uint32_t NORM_IGNORESYMBOLS = 0x00000004;
inline constexpr uint32_t SORT_STRINGSORT = 0x00001000;

inline constexpr int CSTR_LESS_THAN = 1;
inline constexpr int CSTR_EQUAL = 2;
inline constexpr int CSTR_GREATER_THAN = 3;

inline constexpr uint32_t LCMAP_LOWERCASE = 0x00000100;
inline constexpr uint32_t LCMAP_UPPERCASE = 0x00000200;

inline constexpr uint32_t MAP_FOLDCZONE = 0x00000010;
inline constexpr uint32_t MAP_PRECOMPOSED = 0x00000020;
inline constexpr uint32_t MAP_COMPOSITE = 0x00000040;
inline constexpr uint32_t MAP_FOLDDIGITS = 0x00000080;

inline constexpr uint32_t CT_CTYPE1 = 0x0001;
inline constexpr uint16_t C1_UPPER = 0x0001;
inline constexpr uint16_t C1_LOWER = 0x0002;
inline constexpr uint16_t C1_DIGIT = 0x0004;
inline constexpr uint16_t C1_SPACE = 0x0008;
inline constexpr uint16_t C1_PUNCT = 0x0010;
inline constexpr uint16_t C1_CNTRL = 0x0020;
inline constexpr uint16_t C1_BLANK = 0x0040;
inline constexpr uint16_t C1_XDIGIT = 0x0080;
inline constexpr uint16_t C1_ALPHA = 0x0100;
inline constexpr uint16_t C1_DEFINED = 0x0200;

// ---- Locale ids --------------------------------------------------------------------

// True when the locale id names a locale that this layer can compare and map in.
// The special ids (0, 0x7F, 0x400, 0x800) are valid.
bool IsValidLocale(LCID locale);

// ---- Comparison --------------------------------------------------------------------

// Compares two texts in a locale. A length of -1 reads up to a zero terminator; other
// negative lengths, a null text with a non-zero length, an unknown flag or an invalid
// locale make the call fail. Result: CSTR_LESS_THAN, CSTR_EQUAL, CSTR_GREATER_THAN, or
// 0 on failure.
int CompareStringW(LCID locale, uint32_t flags, const char16_t* text1, int length1,
                   const char16_t* text2, int length2);
int CompareStringA(LCID locale, uint32_t flags, const char* text1, int length1, const char* text2,
                   int length2);

// The collation key of a text: with the same locale and flags, two texts compare equal
// (CompareStringW) exactly when their keys are equal, so that equal texts can be found by
// hashing instead of comparing with each. Only for the comparisons that compare in one pass
// (SORT_STRINGSORT or NORM_IGNORESYMBOLS among the flags); word sort, a bad flag or length and
// an invalid locale give an empty key.
std::string CollationKeyW(LCID locale, uint32_t flags, const char16_t* text, int length);
std::string CollationKeyA(LCID locale, uint32_t flags, const char* text, int length);

// ---- Case mapping ------------------------------------------------------------------

// Maps `length` units (-1: up to and including the zero terminator) to lower
// (LCMAP_LOWERCASE) or upper case (LCMAP_UPPERCASE) in a locale; every unit maps to one
// unit (Turkish and Azeri map the dotted and dotless i as their languages do). With
// capacity 0 the needed size is returned and nothing is written. Result: the number of
// units written, 0 on failure (bad flags, invalid locale, too small a destination).
// Source and destination may be the same buffer.
int LCMapStringW(LCID locale, uint32_t flags, const char16_t* source, int length,
                 char16_t* destination, int capacity);
// The same for 8-bit text; a character whose mapping the code page cannot hold keeps
// its own code.
int LCMapStringA(LCID locale, uint32_t flags, const char* source, int length, char* destination,
                 int capacity);

// ---- Folding -----------------------------------------------------------------------

// Maps `length` units (-1: up to and including the zero terminator): MAP_COMPOSITE splits
// every precomposed character into its base character and combining marks (Unicode canonical
// decomposition, so "\u00C9" becomes "E" and U+0301), MAP_PRECOMPOSED joins such sequences
// again (canonical composition). With capacity 0 the needed size is returned and nothing is
// written. Result: the number of units written, 0 on failure (no flag or both, any other
// flag, a negative length other than -1, a null text, too small a destination).
int FoldStringW(uint32_t flags, const char16_t* source, int length, char16_t* destination,
                int capacity);

// ---- Character classes -------------------------------------------------------------

// Fills one C1_ mask per unit (info type CT_CTYPE1 only); false on failure.
bool GetStringTypeW(uint32_t infoType, const char16_t* source, int length, uint16_t* types);
bool GetStringTypeA(uint32_t infoType, const char* source, int length, uint16_t* types);
uint16_t CharType1W(char16_t ch);
uint16_t CharType1A(char ch);

bool IsCharAlphaW(char16_t ch);
bool IsCharAlphaNumericW(char16_t ch);
bool IsCharUpperW(char16_t ch);
bool IsCharLowerW(char16_t ch);
bool IsCharAlphaA(char ch);
bool IsCharAlphaNumericA(char ch);
bool IsCharUpperA(char ch);
bool IsCharLowerA(char ch);

}  // namespace qv
