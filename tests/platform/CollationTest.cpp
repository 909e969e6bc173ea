/*
 * Checks locale ids, comparison, case mapping, folding and character classes against fixed
 * expected results. Wide texts are compared through CompareW, or straight through CompareStringW
 * where a test needs a null pointer or a bad length. The environment fixture steers the user
 * default: it sets three variables, calls RefreshUserDefaultLocale, reads the id, and puts the
 * variables back afterwards. Those variables belong to the whole process, so the order of set,
 * refresh and read matters, and so does the restoring.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "platform/locale/Collation.h"

namespace qv {
namespace {

constexpr LCID kGerman = 0x0407, kSwedish = 0x041D, kTurkish = 0x041F, kInvalid = 0x1234;

// Passes the view sizes as explicit counts, so the texts need no terminator and an empty view goes
// in as length 0, not as -1. The result is a CSTR_ value, or 0 when the call fails.
int CompareW(LCID lcid, uint32_t flags, std::u16string_view a, std::u16string_view b) {
  return CompareStringW(lcid, flags, a.data(), static_cast<int>(a.size()), b.data(),
                        static_cast<int>(b.size()));
}

// Encoding and modifier suffixes do not affect the id, and a bare language gets the id of its
// default region, so "de" equals "de_DE". For fr_CA, sublanguage 3 shifted left by ten bits is
// 0x0C00, and with the primary language 0x0C that makes 0x0C0C. Names without a Windows locale
// give 0.
TEST(LocaleIdTest, PosixNamesMapToLocaleIds) {
  struct Case {
    const char* name;
    LCID id;
  } cases[] = {{"de_DE.UTF-8", 0x0407},
               {"fr_CA@euro", 0x0C0C},
               {"en_GB", 0x0809},
               {"sv", 0x041D},
               {"de", 0x0407},
               {"C", 0},
               {"POSIX", 0},
               {"", 0},
               {"xx_YY.UTF-8", 0}};
  for (const auto& c : cases) EXPECT_EQ(LcidFromPosixLocale(c.name), c.id) << c.name;
}

// Sets LC_ALL, LC_COLLATE and LANG for one test and puts them back afterwards.
class EnvironmentLocaleTest : public ::testing::Test {
 protected:
  // Listed in order of precedence; saved_ uses the same indexes.
  static constexpr const char* kVars[] = {"LC_ALL", "LC_COLLATE", "LANG"};
  void SetUp() override {
    // The values are copied because a later setenv or unsetenv may invalidate the pointer getenv
    // returned.
    for (int i = 0; i < 3; ++i)
      if (const char* v = std::getenv(kVars[i])) saved_[i] = v;
  }
  void TearDown() override {
    // A variable that was absent is removed again, while one that was set but empty comes back as
    // empty.
    for (int i = 0; i < 3; ++i) Set(kVars[i], saved_[i] ? saved_[i]->c_str() : nullptr);
    // Without this refresh, later tests in the process could still see the locale this test chose.
    RefreshUserDefaultLocale();
  }
  static void Set(const char* var, const char* value) {
    if (value)
      setenv(var, value, 1);
    else
      unsetenv(var);
  }
  // A null argument removes the variable and "" sets it to empty, two cases the tests tell apart.
  // All three are set before the single refresh, so the returned id reflects the whole
  // combination.
  LCID With(const char* all, const char* collate, const char* lang) {
    Set("LC_ALL", all);
    Set("LC_COLLATE", collate);
    Set("LANG", lang);
    RefreshUserDefaultLocale();
    return GetUserDefaultLCID();
  }
  std::optional<std::string> saved_[3];
};

// An empty LC_ALL is passed over in favour of LC_COLLATE, but "C" counts as set: it ends the
// search and gives 1033 (0x0409, US English) although LANG names French. The same 1033 is the
// fallback for an unknown name and for no variable at all.
TEST_F(EnvironmentLocaleTest, UserDefaultComesFromTheFirstSetVariable) {
  EXPECT_EQ(With("de_DE.UTF-8", "sv_SE", "fr_FR"), 0x0407u);
  EXPECT_EQ(With("", "sv_SE.UTF-8", "fr_FR"), 0x041Du);
  EXPECT_EQ(With(nullptr, nullptr, "fr_FR.UTF-8"), 0x040Cu);
  EXPECT_EQ(With("C", nullptr, "fr_FR"), 1033u);
  EXPECT_EQ(With(nullptr, nullptr, "POSIX"), 1033u);
  EXPECT_EQ(With(nullptr, nullptr, nullptr), 1033u);
  EXPECT_EQ(With("nonsense", nullptr, nullptr), 1033u);
  // The aliases of the user default compare in that locale.
  With("sv_SE.UTF-8", nullptr, nullptr);
  EXPECT_EQ(CompareW(LOCALE_USER_DEFAULT, SORT_STRINGSORT, u"\u00E4", u"z"), CSTR_GREATER_THAN);
  EXPECT_EQ(CompareW(0, SORT_STRINGSORT, u"\u00E4", u"z"), CSTR_GREATER_THAN);
}

// The neutral, invariant, user default and system default ids count as valid, as well as those of
// concrete locales.
TEST(LocaleIdTest, Validity) {
  for (LCID id : {0x0000u, 0x007Fu, 0x0400u, 0x0800u, 0x0409u, 0x0407u, 0x0C0Cu})
    EXPECT_TRUE(IsValidLocale(id)) << std::hex << id;
  EXPECT_FALSE(IsValidLocale(kInvalid));
}

// Under word sort "co-op" is weighed as "coop" first and the hyphen only breaks the tie, so it
// lands just after "coop". Under string sort the hyphen is a symbol below the letters, which puts
// "co-op" before "con".
TEST(CompareStringTest, WordSortWeighsHyphensAndApostrophesLow) {
  // Word sort: coop < co-op, bills < bill's; string sort: the signs sort as symbols.
  const char16_t* wordOrder[] = {u"billet", u"bills", u"bill's", u"cannot", u"cant",
                                 u"can't",  u"con",   u"coop",   u"co-op"};
  const char16_t* stringOrder[] = {u"bill's", u"billet", u"bills", u"can't", u"cannot",
                                   u"cant",   u"co-op",  u"con",   u"coop"};
  // Both arrays must stay the same length, since one index walks them in step. Comparing
  // neighbours is enough to pin the whole order if the comparison is transitive.
  for (size_t i = 0; i + 1 < std::size(wordOrder); ++i) {
    EXPECT_EQ(CompareW(0x0409, 0, wordOrder[i], wordOrder[i + 1]), CSTR_LESS_THAN) << i;
    EXPECT_EQ(CompareW(0x0409, 0, wordOrder[i + 1], wordOrder[i]), CSTR_GREATER_THAN) << i;
    EXPECT_EQ(CompareW(0x0409, SORT_STRINGSORT, stringOrder[i], stringOrder[i + 1]), CSTR_LESS_THAN)
        << i;
  }
  EXPECT_EQ(CompareW(0x0409, NORM_IGNORECASE, u"Co-Op", u"co-op"), CSTR_EQUAL);
}

// Case and accents are separate differences. Ignoring case still leaves é above e, and ignoring
// accents still leaves "Resume" above "resume", because lower case sorts first; only both flags
// together make the accented capitals equal to "resume". NORM_IGNORESYMBOLS also drops the blank,
// so "a-b, c!" is compared as "abc".
TEST(CompareStringTest, Flags) {
  struct Case {
    uint32_t flags;
    std::u16string_view a, b;
    int result;
  } cases[] = {
      {SORT_STRINGSORT, u"abc", u"ABC", CSTR_LESS_THAN},
      {SORT_STRINGSORT | NORM_IGNORECASE, u"abc", u"ABC", CSTR_EQUAL},
      {SORT_STRINGSORT | NORM_IGNORECASE, u"r\u00E9sum\u00E9", u"resume", CSTR_GREATER_THAN},
      {SORT_STRINGSORT | NORM_IGNORENONSPACE, u"r\u00E9sum\u00E9", u"resume", CSTR_EQUAL},
      {SORT_STRINGSORT | NORM_IGNORENONSPACE, u"Resume", u"resume", CSTR_GREATER_THAN},
      {SORT_STRINGSORT | NORM_IGNORENONSPACE | NORM_IGNORECASE, u"R\u00C9SUM\u00C9", u"resume",
       CSTR_EQUAL},
      {NORM_IGNORESYMBOLS, u"a-b, c!", u"abc", CSTR_EQUAL},
      {SORT_STRINGSORT, u"e\u0301", u"\u00E9", CSTR_EQUAL},  // canonically equivalent
      {SORT_STRINGSORT, u"", u"a", CSTR_LESS_THAN},
      {SORT_STRINGSORT, u"ab", u"a", CSTR_GREATER_THAN},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CompareW(0x0409, c.flags, c.a, c.b), c.result) << std::hex << c.flags;
}

// German treats ä as a variant of a, while Swedish has it as a letter of its own after z.
TEST(CompareStringTest, OrderDependsOnTheLocale) {
  EXPECT_EQ(CompareW(kGerman, SORT_STRINGSORT, u"\u00E4", u"z"), CSTR_LESS_THAN);
  EXPECT_EQ(CompareW(kSwedish, SORT_STRINGSORT, u"\u00E4", u"z"), CSTR_GREATER_THAN);
}

// Zero is the failure value and differs from each CSTR_ result, so callers must test for it before
// reading an order. Of the negative lengths, -1 means terminated text and -2 is refused. A null
// pointer fails with length 1 but stands for empty text with length 0.
TEST(CompareStringTest, FailuresReturnZero) {
  const char16_t* a = u"a";
  EXPECT_EQ(CompareStringW(kInvalid, 0, a, 1, a, 1), 0);
  EXPECT_EQ(CompareStringW(0x0409, 0x80000000u, a, 1, a, 1), 0);  // unknown flag
  EXPECT_EQ(CompareStringW(0x0409, 0, a, -2, a, 1), 0);
  EXPECT_EQ(CompareStringW(0x0409, 0, nullptr, 1, a, 1), 0);
  EXPECT_EQ(CompareStringW(0x0409, 0, nullptr, 0, a, 0), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(kInvalid, 0, "a", 1, "a", 1), 0);
}

TEST(CompareStringTest, EightBitTextIsReadInTheSystemCodePage) {
  // 0xE9 is é, 0x80 the euro sign, 0x9F Ÿ in Windows-1252.
  EXPECT_EQ(CompareStringA(0x0409, NORM_IGNORENONSPACE, "\xE9", 1, "e", 1), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(0x0409, NORM_IGNORECASE, "\x9F", 1, "\xFF", 1), CSTR_EQUAL);
  // The count of 3 carries the comparison past the embedded zero to b and c; stopping at the zero
  // would make the texts equal.
  EXPECT_EQ(CompareStringA(0x0409, SORT_STRINGSORT, "a\0b", 3, "a\0c", 3), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringA(0x0409, SORT_STRINGSORT, "ab", -1, "ab", 2), CSTR_EQUAL);
  // The strings differ only in their 300th character, so a conversion that cut long text short
  // would report them equal.
  const std::string longA(300, 'x');
  std::string longB(299, 'x');
  longB.push_back('y');
  EXPECT_EQ(CompareStringA(0x0409, 0, longA.c_str(), -1, longB.c_str(), -1), CSTR_LESS_THAN);
}

// The result is the number of units written. The full capital of ß is "SS", two units, so this
// mapping leaves ß alone to keep three units in and three out.
TEST(LCMapStringTest, MapsUnitForUnitInTheLocale) {
  char16_t out[8] = {};
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, u"i\u00DF\u00E9", 3, out, 8), 3);
  EXPECT_EQ(std::u16string_view(out, 3), u"I\u00DF\u00C9");  // ß keeps its length
  EXPECT_EQ(LCMapStringW(kTurkish, LCMAP_UPPERCASE, u"i", 1, out, 8), 1);
  EXPECT_EQ(out[0], u'\u0130');
  EXPECT_EQ(LCMapStringW(kTurkish, LCMAP_LOWERCASE, u"I\u0130", 2, out, 8), 2);
  EXPECT_EQ(std::u16string_view(out, 2), u"\u0131i");
  // A surrogate pair maps as one character (Deseret capital and small long I).
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_LOWERCASE, u"\U00010400", 2, out, 8), 2);
  EXPECT_EQ(std::u16string_view(out, 2), u"\U00010428");
}

// A character whose mapped form has no byte in the code page keeps its old byte instead of
// becoming a question mark, and the length stays the same.
TEST(LCMapStringTest, EightBitKeepsWhatTheCodePageCannotHold) {
  char out[8] = {};
  // ÿ -> Ÿ (0x9F); µ's capital is not in the code page; Turkish i's capital neither.
  EXPECT_EQ(LCMapStringA(0x0409, LCMAP_UPPERCASE, "a\xFF\xB5", 3, out, 8), 3);
  EXPECT_EQ(std::string(out, 3), "A\x9F\xB5");
  EXPECT_EQ(LCMapStringA(kTurkish, LCMAP_UPPERCASE, "i", 1, out, 8), 1);
  EXPECT_EQ(out[0], 'i');
  // With -1 the terminator is mapped and counted too: two letters plus the zero make 3. It has to
  // be written, because out[2] still holds 0xB5 from the first call.
  EXPECT_EQ(LCMapStringA(0x0409, LCMAP_LOWERCASE, "AB", -1, out, 8), 3);  // with the zero
  EXPECT_EQ(std::string(out), "ab");
}

// A null buffer of size 0 asks for the needed length. A buffer of 2 for three units fails
// outright, with no partial count returned.
TEST(LCMapStringTest, SizesAndFailures) {
  char16_t out[2];
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, u"abc", 3, nullptr, 0), 3);
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, u"abc", 3, out, 2), 0);
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE | LCMAP_LOWERCASE, u"a", 1, out, 2), 0);
  EXPECT_EQ(LCMapStringW(kInvalid, LCMAP_UPPERCASE, u"a", 1, out, 2), 0);
  EXPECT_EQ(LCMapStringW(0x0409, LCMAP_UPPERCASE, nullptr, -1, out, 2), 0);
}

TEST(FoldStringTest, CompositeSplitsBaseAndMarksAndPrecomposedJoinsThem) {
  char16_t out[8] = {};
  // "\u00C9a" decomposes to E, the combining acute, a; with the terminator when asked for.
  ASSERT_EQ(FoldStringW(MAP_COMPOSITE, u"\u00C9a", 2, out, 8), 3);
  EXPECT_EQ(std::u16string(out, 3), u"E\u0301a");
  // The length -1 includes the terminator, so the size asked for is E, the accent and the zero: 3.
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, u"\u00C9", -1, nullptr, 0), 3);
  ASSERT_EQ(FoldStringW(MAP_PRECOMPOSED, u"E\u0301", 2, out, 8), 1);
  EXPECT_EQ(out[0], u'\u00C9');
  // Failures: too small, no flag, both flags, an unknown flag, a bad length, no text.
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, u"\u00C9", 1, out, 1), 0);
  EXPECT_EQ(FoldStringW(0, u"a", 1, out, 8), 0);
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE | MAP_PRECOMPOSED, u"a", 1, out, 8), 0);
  EXPECT_EQ(FoldStringW(MAP_FOLDDIGITS, u"a", 1, out, 8), 0);
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, u"a", -2, out, 8), 0);
  EXPECT_EQ(FoldStringW(MAP_COMPOSITE, nullptr, 1, out, 8), 0);
}

// The comparison is exact, so a surplus class bit fails as surely as a missing one. Tab is blank
// but newline is not, and A is a hex digit while g is not.
TEST(CharTypeTest, Classes) {
  struct Case {
    char16_t ch;
    uint16_t type;
  } cases[] = {
      {u'A', C1_UPPER | C1_ALPHA | C1_XDIGIT | C1_DEFINED},
      {u'g', C1_LOWER | C1_ALPHA | C1_DEFINED},
      {u'5', C1_DIGIT | C1_XDIGIT | C1_DEFINED},
      {u' ', C1_SPACE | C1_BLANK | C1_DEFINED},
      {u'\t', C1_SPACE | C1_BLANK | C1_CNTRL | C1_DEFINED},
      {u'\n', C1_SPACE | C1_CNTRL | C1_DEFINED},
      {u'$', C1_PUNCT | C1_DEFINED},
      {u',', C1_PUNCT | C1_DEFINED},
      {u'\u00E9', C1_LOWER | C1_ALPHA | C1_DEFINED},
      {u'\u05D0', C1_ALPHA | C1_DEFINED},  // Hebrew alef: a letter without case
  };
  // The cast prints the code unit as a number.
  for (const auto& c : cases) EXPECT_EQ(CharType1W(c.ch), c.type) << std::hex << int(c.ch);
  uint16_t types[3];
  ASSERT_TRUE(GetStringTypeA(CT_CTYPE1, "\xC9\x80z", 3, types));  // É € z
  EXPECT_EQ(types[0], C1_UPPER | C1_ALPHA | C1_DEFINED);
  EXPECT_EQ(types[1], C1_PUNCT | C1_DEFINED);
  EXPECT_FALSE(GetStringTypeW(2, u"a", 1, types));
  EXPECT_TRUE(IsCharAlphaNumericA('7'));
  EXPECT_FALSE(IsCharAlphaA('-'));
  // Where char is signed this argument is negative, so it must be read as the byte 0xC0 (À) and
  // not sign-extended.
  EXPECT_TRUE(IsCharUpperA('\xC0'));
  EXPECT_TRUE(IsCharLowerW(u'\u03B1'));
}

}  // namespace
}  // namespace qv
