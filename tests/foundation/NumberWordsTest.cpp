/*
 * Checks numbers spelled out as cardinals and ordinals in German, English, Spanish and French,
 * ordinal suffixes, Roman numerals and letter numbering. ExpectCardinals and ExpectOrdinals run a
 * table of numbers against one language and name the number that failed. The tables gather
 * irregular words, joins between hundreds and thousands, and the point where a language gives up
 * words for digits. The numeral tests also hold down the length of the text, because the numbers
 * may come from a file.
 */
#include <gtest/gtest.h>

#include <climits>

#include "foundation/NumberWords.h"

namespace qv {
namespace {

// Expected words use one byte per letter, so \xF6 is an o with two dots. A hexadecimal escape runs
// on while hexadecimal digits follow, so a letter from a to f behind it would need a split
// literal.
struct WordCase {
  int32_t number;
  const char* expected;
};

void ExpectCardinals(int language, std::initializer_list<WordCase> cases) {
  for (const WordCase& c : cases)
    EXPECT_EQ(CardinalWordsText(c.number, language), c.expected) << "number " << c.number;
}

void ExpectOrdinals(int language, std::initializer_list<WordCase> cases) {
  for (const WordCase& c : cases)
    EXPECT_EQ(OrdinalWordsText(c.number, language), c.expected) << "number " << c.number;
}

// Words reach 99999, and 100000 comes back in digits. One is "eins" at the end (101) but "ein"
// inside a word (21, 1000), and one hundred is "Hundert" while one thousand is "Eintausend".
TEST(NumberWords, GermanCardinals) {
  ExpectCardinals(kLangGerman, {{0, "Null"},
                                {1, "Eins"},
                                {12, "Zw\xF6lf"},
                                {17, "Siebzehn"},
                                {21, "Einundzwanzig"},
                                {35, "F\xFCnfunddrei\xDFig"},
                                {100, "Hundert"},
                                {101, "Hunderteins"},
                                {1000, "Eintausend"},
                                {1100, "Eintausendhundert"},
                                {2345, "Zweitausenddreihundertf\xFCnfundvierzig"},
                                {21000, "Einundzwanzigtausend"},
                                {99999, "Neunundneunzigtausendneunhundertneunundneunzig"},
                                {100000, "100000"}});
}

// The ending is "te" up to 19 and "ste" from 20, except where the last part has a form of its own,
// as in 103, "Hundertdritte". Beyond the range of words the digits get a full stop.
TEST(NumberWords, GermanOrdinals) {
  ExpectOrdinals(kLangGerman, {{0, "Nullte"},
                               {1, "Erste"},
                               {2, "Zweite"},
                               {3, "Dritte"},
                               {7, "Siebente"},
                               {8, "Achte"},
                               {17, "Siebzehnte"},
                               {20, "Zwanzigste"},
                               {21, "Einundzwanzigste"},
                               {100, "Hundertste"},
                               {103, "Hundertdritte"},
                               {1000, "Eintausendste"},
                               {100000, "100000."}});
}

// English covers every positive 32-bit number, up to INT32_MAX. Tens and units take a hyphen, and
// no "and" follows the hundreds.
TEST(NumberWords, EnglishCardinals) {
  ExpectCardinals(kLangEnglish, {{0, "Zero"},
                                 {13, "Thirteen"},
                                 {21, "Twenty-one"},
                                 {40, "Forty"},
                                 {100, "One hundred"},
                                 {115, "One hundred fifteen"},
                                 {1001, "One thousand one"},
                                 {2000000, "Two million"},
                                 {1000000000, "One billion"},
                                 {INT32_MAX,
                                  "Two billion one hundred forty-seven million four hundred "
                                  "eighty-three thousand six hundred forty-seven"}});
  // Every language without words of its own uses English.
  EXPECT_EQ(CardinalWordsText(44, 16), "Forty-four");
}

// Only the last word turns into an ordinal: 1003 is "One thousand third". Tens change their final
// y, so 40 gives "Fortieth".
TEST(NumberWords, EnglishOrdinals) {
  ExpectOrdinals(kLangEnglish, {{0, "Zeroth"},
                                {1, "First"},
                                {4, "Fourth"},
                                {12, "Twelfth"},
                                {21, "Twenty-first"},
                                {40, "Fortieth"},
                                {90, "Ninetieth"},
                                {100, "One hundredth"},
                                {1003, "One thousand third"}});
  EXPECT_EQ(OrdinalWordsText(3, 16), "Third");
}

// A plain hundred is "Cien" but becomes "Ciento" before a smaller number, and 500, 700 and 900 are
// irregular. Before "mil" the final "uno" is shortened: 31001 has "un mil" for the thousands and
// "uno" for the units. 100000 falls back to digits.
TEST(NumberWords, SpanishCardinals) {
  ExpectCardinals(kLangSpanish, {{0, "Cero"},
                                 {16, "Diecis\xE9is"},
                                 {21, "Veintiuno"},
                                 {31, "Treinta y uno"},
                                 {100, "Cien"},
                                 {101, "Ciento uno"},
                                 {500, "Quinientos"},
                                 {700, "Setecientos"},
                                 {900, "Novecientos"},
                                 {1000, "Mil"},
                                 {1100, "Mil cien"},
                                 {2500, "Dos mil quinientos"},
                                 {21000, "Veinti\xFAn mil"},
                                 {31001, "Treinta y un mil uno"},
                                 {99999, "Noventa y nueve mil novecientos noventa y nueve"},
                                 {100000, "100000"}});
  // The ordinal call answers with the cardinal words here.
  ExpectOrdinals(kLangSpanish, {{21, "Veintiuno"}});
}

// The plural s of "vingts" and "cents" stands only at the very end: 80 and 200 have it, 81, 280
// (for "cent") and 80000 lose it. 200080 shows both rules at once. 70 and 90 are built on 60 and
// 80 with the numbers from 10 up, so 77 is "Soixante-dix-sept". Words end before 1000000.
TEST(NumberWords, FrenchCardinals) {
  ExpectCardinals(kLangFrench, {{0, "Z\xE9ro"},
                                {17, "Dix-sept"},
                                {21, "Vingt et un"},
                                {71, "Soixante et onze"},
                                {77, "Soixante-dix-sept"},
                                {80, "Quatre-vingts"},
                                {81, "Quatre-vingt-un"},
                                {97, "Quatre-vingt-dix-sept"},
                                {180, "Cent quatre-vingts"},
                                {200, "Deux cents"},
                                {280, "Deux cent quatre-vingts"},
                                {1000, "Mille"},
                                {2001, "Deux mille un"},
                                {80000, "Quatre-vingt mille"},
                                {200000, "Deux cent mille"},
                                {200080, "Deux cent mille quatre-vingts"},
                                {1000000, "1000000"}});
}

// The last word takes "i\xE8me" after a change of spelling: 4 loses its e, 5 gains a u, 9 turns f
// into v, and 80 and 200 lose the plural s. One is "Premier" alone but "uni\xE8me" in 21, and zero
// keeps its cardinal.
TEST(NumberWords, FrenchOrdinals) {
  ExpectOrdinals(kLangFrench, {{0, "Z\xE9ro"},
                               {1, "Premier"},
                               {2, "Deuxi\xE8me"},
                               {4, "Quatri\xE8me"},
                               {5, "Cinqui\xE8me"},
                               {9, "Neuvi\xE8me"},
                               {21, "Vingt et uni\xE8me"},
                               {80, "Quatre-vingti\xE8me"},
                               {200, "Deux centi\xE8me"},
                               {1000, "Milli\xE8me"}});
}

// Negative numbers give an empty text, unlike numbers that are too large, which come back in
// digits.
TEST(NumberWords, NegativeNumbersGiveNoWords) {
  for (int language : {kLangGerman, kLangEnglish, kLangSpanish, kLangFrench}) {
    EXPECT_EQ(CardinalWordsText(-1, language), "");
    EXPECT_EQ(OrdinalWordsText(-1, language), "");
  }
}

TEST(NumberWords, OrdinalSuffixes) {
  struct Case {
    int32_t number;
    int language;
    const char* expected;
  };
  // Language 9 covers the English exceptions: 11 takes "th" although 1 takes "st", and 111 to 113
  // follow 11 to 13. Language 29 makes a like exception, with 11 ending in ":e" and 21 in ":a".
  const Case cases[] = {
      {1, 9, "1st"},       {2, 9, "2nd"},     {3, 9, "3rd"},      {4, 9, "4th"},
      {11, 9, "11th"},     {111, 9, "111th"}, {112, 9, "112th"},  {113, 9, "113th"},
      {21, 9, "21st"},     {22, 14, "22nd"},  {1, 12, "1er"},     {2, 12, "2e"},
      {3, 7, "3."},        {3, 20, "3."},     {1, 10, "1\xBA"},   {5, 22, "5\xBA"},
      {4, 19, "4e"},       {11, 29, "11:e"},  {21, 29, "21:a"},   {3, 29, "3:e"},
      {1, 3, "1."},        {2, 3, "2n"},      {14, 3, "14\xE8h"}, {5, 3, "5\xE8"},
      {100, 6, "100ende"}, {1, 6, "1ste"},    {30, 6, "30te"},    {7, 6, "7nde"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OrdinalSuffixText(c.number, c.language), c.expected)
        << c.number << " in language " << c.language;
}

TEST(NumberWords, RomanNumerals) {
  // Zero and negative numbers have no numeral and give an empty text. 4000 shows that M is simply
  // repeated past three.
  const WordCase cases[] = {{0, ""},         {-5, ""},          {1, "I"},
                            {4, "IV"},       {9, "IX"},         {14, "XIV"},
                            {40, "XL"},      {90, "XC"},        {400, "CD"},
                            {944, "CMXLIV"}, {1999, "MCMXCIX"}, {3888, "MMMDCCCLXXXVIII"},
                            {4000, "MMMM"}};
  for (const WordCase& c : cases) EXPECT_EQ(RomanNumeralText(c.number), c.expected) << c.number;
  // A number from a file cannot ask for millions of "M": the run stops at its bound.
  EXPECT_EQ(RomanNumeralText(255999), std::string(255, 'M') + "CMXCIX");
  // Only the run of M is cut, and what is left below 1000 is still written: 2000000000 leaves
  // nothing, INT32_MAX leaves 647, "DCXLVII".
  EXPECT_EQ(RomanNumeralText(2000000000), std::string(255, 'M'));
  EXPECT_EQ(RomanNumeralText(INT32_MAX), std::string(255, 'M') + "DCXLVII");
}

TEST(NumberWords, ParseRomanNumeral) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {{"", 0},     {"IIX", 10},    {"MCMXCIX", 1999}, {"IV", 4},
                        {"VI", 6},   {"MMMM", 4000}, {"XLII", 42},      {"xii", -7},
                        {"XiI", -7}, {"X I", -7},    {"XIA", -7}};
  // The second argument comes back for text that is no numeral, including lower case and blanks;
  // an empty text counts as 0 instead. Loose forms are accepted: "IIX" gives 10, which is 1 - 1 +
  // 10 when each letter is weighed against the next one only.
  for (const Case& c : cases) EXPECT_EQ(ParseRomanNumeral(c.text, -7), c.expected) << c.text;
  // Every value RomanNumeralText writes reads back.
  for (int n = 1; n <= 5000; ++n) ASSERT_EQ(ParseRomanNumeral(RomanNumeralText(n), -1), n);
  // A sum beyond 32 bits is not a number.
  EXPECT_EQ(ParseRomanNumeral(std::string(2200000, 'M'), -1), -1);
}

TEST(NumberWords, LetterNumbering) {
  // The letter comes from (n - 1) % 26 and the number of copies from (n - 1) / 26 + 1: 28 gives B
  // twice, 53 gives A three times.
  const WordCase cases[] = {{0, ""},    {-1, ""},   {1, "A"},   {2, "B"},   {26, "Z"},
                            {27, "AA"}, {28, "BB"}, {52, "ZZ"}, {53, "AAA"}};
  for (const WordCase& c : cases) EXPECT_EQ(LetterNumberText(c.number), c.expected) << c.number;
  // The letter repeats at most 255 times: full forms up to 6,630, bounded beyond.
  EXPECT_EQ(LetterNumberText(6630), std::string(255, 'Z'));
  // 6631 would start the 256th round of the alphabet, so the letter returns to A while the length
  // stays at 255.
  EXPECT_EQ(LetterNumberText(6631), std::string(255, 'A'));
  EXPECT_EQ(LetterNumberText(2000000000).size(), 255u);
}

}  // namespace
}  // namespace qv
