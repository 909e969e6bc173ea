// Numbers in words (German, English, Spanish, French; English for every other language),
// ordinals, ordinal suffixes, Roman numerals and letter numbering. Texts are in the
// system code page (Windows-1252 letters for the accented words).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

// Primary language ids (the low 10 bits of a language id).
inline constexpr int kLangGerman = 7;
inline constexpr int kLangEnglish = 9;
inline constexpr int kLangSpanish = 10;
inline constexpr int kLangFrench = 12;

// The words in lower case; a number beyond the language's words (German and Spanish above
// 99999, French above 999999) is written in decimal digits; a negative number gives "".
std::string GermanNumberWords(int32_t number);
std::string EnglishNumberWords(int32_t number);
std::string SpanishNumberWords(int32_t number);
std::string FrenchNumberWords(int32_t number);

// The number in words, first character in upper case ("" below zero). The language is a
// primary language id (a full language id is reduced to its low 10 bits).
std::string CardinalWordsText(int32_t number, int language);
// The ordinal in words, first character in upper case ("" below zero). Beyond the range
// of the language's words it is OrdinalSuffixText.
std::string OrdinalWordsText(int32_t number, int language);
// The number in decimal followed by the language's ordinal suffix ("1st", "2.", "1er").
std::string OrdinalSuffixText(int32_t number, int language);

// Letter and Roman numbers grow with the number; a number from a file could ask for a text
// of millions of characters. The repeated letter, and the run of "M", stop at this length (as
// the repeated symbols of list marks do): every number up to 6,630 in letters and 255,999 in
// Roman numerals keeps its full form.
inline constexpr int32_t kMaxNumberRepeat = 255;

// Upper-case Roman numeral; "" for 0 and below; one "M" per thousand (4000 is "MMMM"), at most
// kMaxNumberRepeat of them.
std::string RomanNumeralText(int32_t number);
// The value of an upper-case Roman numeral read pairwise from the left (no order is
// enforced: "IIX" is 10); fallback when a character is no Roman digit or the value passes
// the 32-bit range; 0 for "".
int32_t ParseRomanNumeral(const std::string& text, int32_t fallback);
// A, B, ... Z, AA, BB, ... ZZ, AAA ...; "" for 0 and below; the letter at most
// kMaxNumberRepeat times.
std::string LetterNumberText(int32_t number);

}  // namespace qv
