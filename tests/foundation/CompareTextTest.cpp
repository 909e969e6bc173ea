/*
 * Checks string comparison, case mapping, case tests and accent stripping, in a locale-aware and a
 * byte-wise family. The locale-aware functions work under the current comparison locale, which is
 * kept as a stack: a push saves the old value and a pop or the end of a scope brings it back.
 * Their comparisons give -1, 0 or 1, and -2 on failure, while the byte-wise ones give the
 * difference of the first unequal units. UpperCaseForLanguage stands apart, taking its locale as
 * an argument and consulting a process-wide setting.
 */
#include <gtest/gtest.h>

#include <memory>

#include <string>

#include "foundation/CompareText.h"

namespace qv {
namespace {

// Comparing or mapping under kInvalid fails, which is how the failure paths are reached.
constexpr uint32_t kFrench = 0x040C, kTurkish = 0x041F, kInvalid = 0x1234;

// Ids 0x0476 and 0x0876 share the primary language 0x76 in their low ten bits, and both become
// 1033. An id with no sublanguage, such as 9 or 0, becomes 1024; 0x0407 is kept as it is.
TEST(CompareLocaleTest, PushMapsLatinAndBareLanguagesAndPopRestores) {
  const uint32_t start = CompareLocale();
  const size_t depth = CompareLocaleDepth();
  struct Case {
    uint32_t pushed, current;
  } cases[] = {{0x0476, 1033}, {9, 1024}, {0x0407, 0x0407}, {0, 1024}, {0x0876, 1033}};
  for (const auto& c : cases) {
    // The first push puts a known value under the tested one, so the first pop can be told apart
    // from a return to the starting locale.
    PushCompareLocale(0x0407);
    PushCompareLocale(c.pushed);
    EXPECT_EQ(CompareLocale(), c.current) << std::hex << c.pushed;
    PopCompareLocale();
    EXPECT_EQ(CompareLocale(), 0x0407u);
    PopCompareLocale();
    EXPECT_EQ(CompareLocale(), start);
  }
  // This holds only if nothing was saved when the test began, so other tests must balance their
  // pushes and pops.
  PopCompareLocale();  // nothing saved: no change
  EXPECT_EQ(CompareLocale(), start);
  EXPECT_EQ(CompareLocaleDepth(), depth);
  {
    TCompareLocaleScope scope(kTurkish);
    EXPECT_EQ(CompareLocale(), kTurkish);
  }
  EXPECT_EQ(CompareLocale(), start);
}

TEST(LocaleCompareTest, CaseAndExtent) {
  EXPECT_EQ(ComparePCharLocaleNoCase("Hello", "hELLO"), 0);
  EXPECT_NE(ComparePCharLocale("Hello", "hELLO"), 0);
  EXPECT_EQ(ComparePCharLocale("abc", "abd"), -1);
  EXPECT_EQ(ComparePCharLocale("abd", "abc"), 1);
  // The std::string form goes by length and compares past the zero. The explicit 3 is needed,
  // since building from the bare literal would stop at that zero.
  EXPECT_EQ(CompareStrLocale(std::string("a\0b", 3), std::string("a\0c", 3)), -1);
  EXPECT_EQ(ComparePCharLocale("a\0b", "a\0c"), 0);                // up to the zeros
  EXPECT_EQ(CompareStrLocaleNoCase("\xC9T\xC9", "\xE9t\xE9"), 0);  // ÉTÉ / été
  EXPECT_EQ(ComparePCharLocaleCount("abcX", "abcY", 3), 0);
  // A count of 4 takes in the last letters, and X sorts before Y; a count of 3 would make the
  // strings equal.
  EXPECT_EQ(ComparePCharLocaleCountNoCase("ABcX", "abcY", 4), -1);
  {
    // A count beyond a string's end stops at its terminator (the buffer holds nothing more).
    std::unique_ptr<char[]> shortWord(new char[3]{'a', 'b', '\0'});
    // The array is exactly as long as the word and its terminator, so reading on towards the count
    // of 6 would leave the allocation.
    EXPECT_EQ(ComparePCharLocaleCount(shortWord.get(), "abcdef", 6), -1);
    EXPECT_EQ(ComparePCharLocaleCountNoCase("AB", shortWord.get(), 6), 0);
  }
  EXPECT_EQ(CompareWidePCharLocaleNoCase(u"\u0416", u"\u0436"), 0);  // Ж / ж
  EXPECT_EQ(CompareWidePCharLocale(u"\u0416", u"\u0436"), 1);
  EXPECT_EQ(CompareWidePCharLocaleCountNoCase(u"ab", u"AC", 1), 0);
  // The hyphen only breaks the tie between otherwise equal words, placing "Co-op" after "coop".
  // Comparing it by value with the second "o" would give 1, since 2D is below 6F.
  EXPECT_EQ(CompareTextWordSort("coop", "Co-op"), -1);
  EXPECT_EQ(CompareTextWordSort("CO-OP", "co-op"), 0);
}

// The result is -2 even for equal strings, and for "b" against "a". A caller testing for less than
// zero takes a failure as less, so one that must detect it has to compare with -2.
TEST(LocaleCompareTest, FailedComparisonReadsAsLess) {
  TCompareLocaleScope scope(kInvalid);
  EXPECT_EQ(ComparePCharLocale("a", "a"), -2);
  EXPECT_EQ(CompareWidePCharLocaleNoCase(u"b", u"a"), -2);
  EXPECT_EQ(ComparePCharLocaleCount("a", "a", -1), -2);
}

// German sorts U+00E4 with "a", before "z"; Swedish places it after "z". The inner block ends the
// German scope before the Swedish one begins.
TEST(LocaleCompareTest, FollowsTheComparisonLocale) {
  {
    TCompareLocaleScope scope(0x0407);
    EXPECT_EQ(CompareWidePCharLocale(u"\u00E4", u"z"), -1);
  }
  TCompareLocaleScope scope(0x041D);
  EXPECT_EQ(CompareWidePCharLocale(u"\u00E4", u"z"), 1);
}

TEST(BytewiseCompareTest, Differences) {
  EXPECT_EQ(ComparePChar("abc", "abc"), 0);
  // The shorter string supplies its terminator, so the result is 0 - 99. CompareTextFolded differs
  // here and returns the difference in length.
  EXPECT_EQ(ComparePChar("ab", "abc"), -'c');        // the terminator takes part
  // As unsigned bytes this is 233 - 97 = 136; with signed chars the result would be negative.
  EXPECT_EQ(ComparePChar("\xE9", "a"), 0xE9 - 'a');  // unsigned bytes
  EXPECT_EQ(CompareWidePChar(u"\u0100", u"a"), 0x100 - 'a');
  // The bracket directly follows "Z" in ASCII, so it catches a folding range that is one too wide.
  EXPECT_EQ(ComparePCharNoCase("abc[", "ABC["), 0);
  EXPECT_EQ(ComparePCharNoCase("\xE9", "\xC9"), 0xE9 - 0xC9);  // only a-z fold
  EXPECT_EQ(ComparePCharMax("abcX", "abcY", 3), 0);
  EXPECT_EQ(ComparePCharMax("ab", "ab", 10), 0);  // stops at the terminator
  EXPECT_EQ(ComparePCharMax("a", "b", 0), 0);
  EXPECT_EQ(CompareWidePCharMax(u"ab", u"ac", 2), 'b' - 'c');
  EXPECT_EQ(ComparePCharMaxNoCase("aBx", "Aby", 2), 0);
}

TEST(BytewiseCompareTest, CompareTextFolded) {
  EXPECT_EQ(CompareTextFolded("abc", "ABC"), 0);
  EXPECT_NE(CompareTextFolded("\xE9", "\xC9"), 0);  // é and É differ
  // When one text is the start of the other, the result is the difference in length, 2 - 4 = -2.
  EXPECT_EQ(CompareTextFolded("ab", "abcd"), -2);
  EXPECT_EQ(CompareTextFolded("abcd", "AB"), 2);
  EXPECT_EQ(CompareTextFolded("b", "A"), 1);
  EXPECT_EQ(CompareTextFolded(std::string("a\0b", 3), std::string("a\0c", 3)), 'b' - 'c');
  EXPECT_TRUE(SameBytes("abc", "abd", 2));
  EXPECT_FALSE(SameBytes("abc", "abd", 3));
  EXPECT_EQ(UpperCaseBasic("az\xE9[`"), "AZ\xE9[`");
  EXPECT_EQ(LowerCaseBasic("AZ\xC9@"), "az\xC9@");
}

TEST(LocaleCaseTest, Mapping) {
  // The mapping is byte for byte, so DF stays as it is instead of growing to "SS". FF becomes 9F,
  // showing that a capital needn't lie a fixed distance from its small letter.
  EXPECT_EQ(UpperCaseLocale("stra\xDF"
                            "e \xE9\xFF"),
            "STRA\xDF"
            "E \xC9\x9F");
  EXPECT_EQ(LowerCaseLocale("\xC0"
                            "BC"),
            "\xE0"
            "bc");
  EXPECT_EQ(UpperCaseLocaleWide(u"\u0436a"), u"\u0416A");
  EXPECT_EQ(LowerCaseLocaleWide(u"\u0416A"), u"\u0436a");
  EXPECT_EQ(UpperCharLocale('q'), 'Q');
  EXPECT_EQ(LowerWideCharLocale(u'\u00C9'), u'\u00E9');
  {
    // Turkish pairs "i" with the dotted capital U+0130. The check after this block shows the usual
    // "I" again once the scope has ended.
    TCompareLocaleScope scope(kTurkish);
    EXPECT_EQ(UpperWideCharLocale(u'i'), u'\u0130');
  }
  EXPECT_EQ(UpperWideCharLocale(u'i'), u'I');
  TCompareLocaleScope scope(kInvalid);  // a failing mapping leaves the text as it is
  EXPECT_EQ(UpperCaseLocale("abc"), "abc");
}

TEST(LocaleCaseTest, CharacterTests) {
  EXPECT_TRUE(IsLowerChar('a'));
  EXPECT_FALSE(IsLowerChar('A'));
  EXPECT_TRUE(IsUpperChar('\xC9'));
  EXPECT_FALSE(IsCasedChar('1'));
  EXPECT_FALSE(IsCasedChar('\xDF'));  // ß has no one-character capital
  EXPECT_TRUE(IsUpperChar(u'\u0416'));
  EXPECT_EQ(MatchCaseOfChar('A', 'b'), 'B');
  // The first argument supplies the case and the second the letter. A model without case, such as
  // a digit, gives the small letter.
  EXPECT_EQ(MatchCaseOfChar('1', 'B'), 'b');
}

// Characters without case are ignored, so the empty text counts as both all lower and all upper. A
// single capital is both all upper and capitalized. The word tests take "well-Known" as one word,
// which makes it mixed; the results of the text tests fit judging "well" and "Known" separately.
TEST(LocaleCaseTest, WordTests) {
  struct Case {
    const char* text;
    bool allLower, allUpper, capWord, capText, mixedWord, mixedText;
  } cases[] = {
      {"", true, true, false, false, false, false},
      {"abc1-", true, false, false, false, false, false},
      {"ABC1", false, true, false, false, false, false},
      {"Hello", false, false, true, true, false, false},
      {"iPhone", false, false, false, false, true, true},
      {"McLean", false, false, false, false, true, true},
      {"well-Known", false, false, false, true, true, false},  // the whole text counts
      {"it's", true, false, false, false, false, false},
      {"big McLean", false, false, false, false, true, true},
      {"A", false, true, true, true, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(IsAllLowerCase(c.text), c.allLower) << c.text;
    EXPECT_EQ(IsAllUpperCase(c.text), c.allUpper) << c.text;
    EXPECT_EQ(IsCapitalizedWord(c.text), c.capWord) << c.text;
    EXPECT_EQ(IsCapitalizedText(c.text), c.capText) << c.text;
    EXPECT_EQ(HasMixedCaseWord(c.text), c.mixedWord) << c.text;
    EXPECT_EQ(HasMixedCaseText(c.text), c.mixedText) << c.text;
  }
  EXPECT_TRUE(IsCapitalizedText(u"na\u00EFve \u00C9t\u00E9"));
  // A capitalized word may have no capital after its first letter, so one in full capitals fails.
  EXPECT_FALSE(IsCapitalizedWord(u"\u00C9T\u00C9"));
  EXPECT_TRUE(IsAllUpperCase(u"\u0416\u0416"));
  EXPECT_FALSE(IsAllLowerCase(u"\u0436\u0416"));
}

TEST(AccentTest, StripsOnlyTheTableCapitals) {
  EXPECT_EQ(StripAccentsAnsi("\xC0\xC1\xC2\xC8\xC9\xCA\xCC\xCD\xCE\xD2\xD3\xD4\xD9\xDA\xDB"),
            "AAAEEEIIIOOOUUU");
  EXPECT_EQ(StripAccentsAnsi("\xC7\xCB\xCF\xDC\xE9"
                             "a"),
            "\xC7\xCB\xCF\xDC\xE9"
            "a");
  // U+01C9 shares its low byte with U+00C9 but must stay, so the whole unit has to be looked up
  // and not just its low byte.
  EXPECT_EQ(StripAccentsWide(u"\u00C9\u00CB\u0100\u01C9"), u"E\u00CB\u0100\u01C9");
}

class FrenchCapitalsTest : public ::testing::Test {
 protected:
  // The query is process-wide, so it is removed after each test to keep the setting from reaching
  // others.
  void TearDown() override { SetFrenchCapitalsWithoutAccentsQuery(nullptr); }
  void SetSetting(bool on) {
    // The value is captured by copy because the query is called after SetSetting has returned,
    // when its parameter no longer exists.
    SetFrenchCapitalsWithoutAccentsQuery([on] { return on; });
  }
};

TEST_F(FrenchCapitalsTest, UpperCaseForLanguage) {
  SetSetting(true);
  EXPECT_EQ(UpperCaseForLanguage("\xE9"
                                 "cole",
                                 kFrench),
            "ECOLE");
  EXPECT_EQ(UpperCaseForLanguage("\xE9", 0x0C0C), "E");  // any French locale
  EXPECT_EQ(UpperCaseForLanguage("\xE9", 0x0407), "\xC9");
  EXPECT_EQ(UpperCaseForLanguage("\xEB", kFrench), "\xCB");  // Ë keeps its mark
  // Both texts are capitalized under the given locale and then compared, so an accented and a
  // plain spelling match while the setting is on. With it off, C9 and "E" differ.
  EXPECT_TRUE(SameUpperCaseForLanguage(kFrench,
                                       "\xE9"
                                       "cole",
                                       "ECOLE"));
  SetSetting(false);
  EXPECT_EQ(UpperCaseForLanguage("\xE9", kFrench), "\xC9");
  EXPECT_FALSE(SameUpperCaseForLanguage(kFrench,
                                        "\xE9"
                                        "cole",
                                        "ECOLE"));
  EXPECT_TRUE(SameUpperCaseForLanguage(kFrench,
                                       "\xE9"
                                       "cole",
                                       "\xC9"
                                       "COLE"));
  EXPECT_FALSE(SameUpperCaseForLanguage(kFrench, "ab", "abc"));
  // The given locale counts, not the comparison locale.
  TCompareLocaleScope scope(kFrench);
  // The French scope is there to be ignored: had it been used, "i" would become "I". The Turkish
  // capital can't be written in the code page, so the letter stays small.
  EXPECT_EQ(UpperCaseForLanguage("i", kTurkish), "i");  // İ is not in the code page
  EXPECT_EQ(UpperCaseForLanguage("i", 0x0409), "I");
}

}  // namespace
}  // namespace qv
