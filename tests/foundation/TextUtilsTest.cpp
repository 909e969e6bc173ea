/*
 * Checks the text helpers against literal expected results, from zero-terminated buffers through
 * whole-string edits to hex text. Most tests pass short literals and also try an end case such as
 * an empty string, a null pointer or an index past the end. How a byte above 0x7F is read depends
 * on the lead-byte ranges held in the global SysLocale object, so tests that need particular
 * ranges set them first, either in the DoubleByteLocale fixture or in the test itself. In each
 * case a TSysLocaleScope is already alive when the ranges change.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/Exceptions.h"
#include "foundation/SysLocale.h"
#include "foundation/TextUtils.h"

namespace qv {
namespace {

using namespace std::string_literals;

// A double-byte system code page: lead bytes 0x81-0x9F and 0xE0-0xFC.
class DoubleByteLocale : public ::testing::Test {
 protected:
  // The member scope_ is constructed before SetUp runs and destroyed after the test body, so the
  // changed ranges fall wholly within its lifetime.
  void SetUp() override { SysLocale().SetLeadByteRanges({{0x81, 0x9F}, {0xE0, 0xFC}}); }
  TSysLocaleScope scope_;
};

TEST(TextUtils, PCharCopiesTerminateAndReportTheirEnds) {
  char buf[16];
  // The buffer starts without any zero, so the terminator found at buf[3] can only have been
  // written by the copy.
  std::memset(buf, 'x', sizeof buf);
  char* end = PCharCopyEnd(buf, "abc");
  EXPECT_EQ(end, buf + 3);
  EXPECT_EQ(*end, 0);
  EXPECT_EQ(PCharLength(buf), 3u);
  EXPECT_EQ(PCharEnd(buf), buf + 3);

  // The limit counts characters without the terminator: 4 gives "abcd" and a zero in the fifth
  // byte, so the target needs one byte more than the limit.
  EXPECT_STREQ(PCharCopyMax(buf, "abcdef", 4), "abcd");
  EXPECT_STREQ(PCharCopyMax(buf, "ab", 4), "ab");  // stops at the source's zero
  EXPECT_STREQ(PCharCopyMax(buf, "ab", 0), "");

  char big[300];
  // Text from a std::string is cut to 255 characters. With the zero that is 256 bytes, which is
  // what a target must be able to hold.
  PCharCopyFromString(big, std::string(300, 'q'));
  EXPECT_EQ(PCharLength(big), 255u);
  // The explicit length keeps the zero inside the string. The check uses memcmp because a string
  // comparison would stop at that zero and miss the 'b' and the terminator.
  PCharCopyFromString(big, std::string("a\0b", 3));
  EXPECT_EQ(std::memcmp(big, "a\0b\0", 4), 0);
}

TEST(TextUtils, PCharMoveHandlesOverlapBothWays) {
  char a[] = "abcdef";
  // The target starts inside the source. A plain front-to-back byte copy would reread bytes it had
  // just written and give "ababab" in place of "ababcd".
  PCharMove(a + 2, a, 4);
  EXPECT_STREQ(a, "ababcd");
  char b[] = "abcdef";
  PCharMove(b, b + 2, 4);
  EXPECT_STREQ(b, "cdefef");
}

TEST(TextUtils, PCharFindCharAndText) {
  const char* t = "hello";
  EXPECT_EQ(PCharFindChar(t, 'l'), t + 2);
  EXPECT_EQ(PCharFindChar(t, 0), t + 5);  // the zero is found
  EXPECT_EQ(PCharFindChar(t, 'z'), nullptr);
  EXPECT_EQ(PCharFindChar(static_cast<const char*>(nullptr), 'a'), nullptr);

  EXPECT_EQ(PCharFindText(t, ""), nullptr);
  EXPECT_EQ(PCharFindText(t, "hello"), t);
  EXPECT_EQ(PCharFindText(t, "llo"), t + 2);
  EXPECT_EQ(PCharFindText(t, "hello!"), nullptr);  // longer than the text
  EXPECT_EQ(PCharFindText(t, "lo!"), nullptr);
  EXPECT_EQ(PCharFindText(static_cast<const char*>(nullptr), "a"), nullptr);
  EXPECT_EQ(PCharFindText(t, nullptr), nullptr);
}

TEST(TextUtils, PCharAllocStoresTotalSizeInFront) {
  char* p = PCharAlloc(10);
  uint32_t stored;
  // The size lies in the four bytes before the returned pointer and counts itself: 10 + 4 = 14.
  // PCharFree therefore gets the pointer PCharAlloc returned, not one moved along the text.
  std::memcpy(&stored, p - 4, 4);
  EXPECT_EQ(stored, 14u);
  EXPECT_EQ(PCharBufferSize(p), 14u);
  PCharFree(p);

  char* d = PCharDuplicate("abc");
  EXPECT_STREQ(d, "abc");
  EXPECT_EQ(PCharBufferSize(d), 8u);  // 4 bytes with the zero, plus 4
  PCharFree(d);
  EXPECT_EQ(PCharDuplicate(nullptr), nullptr);
  PCharFree(nullptr);
  if constexpr (sizeof(size_t) > 4) {
    // Adding the 4 size bytes gives 2^32, one more than the 32-bit size field can hold. Where
    // size_t has only 32 bits the sum itself would wrap, so the check is compiled for wider types
    // only.
    EXPECT_THROW(PCharAlloc(size_t{UINT32_MAX} - 3), EOutOfMemory);
  }
}

TEST_F(DoubleByteLocale, MultiByteCharTypeFollowsPairsFromTheStart) {
  // 0x81 0x5C is one double-byte character whose trail byte has the backslash code;
  // 0x81 0x81 0x81 is a pair followed by a lone lead byte.
  const std::string s = "a\x81\\b\x81\x81\x81";
  // A byte's value alone does not settle its type: indexes 4, 5 and 6 all hold 0x81 but are lead,
  // trail and lead, because pairs are counted from the start of the text.
  const TMultiByteType expected[] = {mbSingleByte, mbLeadByte,  mbTrailByte, mbSingleByte,
                                     mbLeadByte,   mbTrailByte, mbLeadByte};
  for (size_t i = 0; i < s.size(); ++i) {
    EXPECT_EQ(MultiByteCharType(s.c_str(), i), expected[i]) << i;
    EXPECT_EQ(PCharTypeAt(s.c_str(), i), expected[i]) << i;
    EXPECT_EQ(CharTypeAt(s, i), expected[i]) << i;
  }
  EXPECT_EQ(CharTypeAt(s, s.size()), mbSingleByte);     // past the end
  EXPECT_EQ(MultiByteCharType("ab", 5), mbSingleByte);  // past the zero

  EXPECT_FALSE(IsBackslashAt(s, 2));  // the trail byte is no separator
  EXPECT_TRUE(IsBackslashAt("a\\", 1));
  EXPECT_FALSE(IsBackslashAt("a\\", 2));
  EXPECT_FALSE(IsOneOfAt("\x81:", 1, ":/"));  // ':' as a trail byte
  EXPECT_TRUE(IsOneOfAt("x:", 1, ":/"));
  EXPECT_TRUE(IsOneOfAt("/x", 0, ":/"));
  EXPECT_FALSE(IsOneOfAt("x:", 0, ":/"));
  // Index 2 is the position of the terminating zero, which must not count as one of the characters
  // in the set.
  EXPECT_FALSE(IsOneOfAt("x:", 2, ":/"));
}

TEST(TextUtils, SingleByteCodePageHasNoLeadOrTrailBytes) {
  TSysLocaleScope scope;
  // With no lead-byte ranges, 0x81 stands alone and the backslash after it is a real separator,
  // the opposite of the result under DoubleByteLocale for the same two bytes.
  SysLocale().SetLeadByteRanges({});
  const std::string s = "\x81\\";
  EXPECT_EQ(CharTypeAt(s, 0), mbSingleByte);
  EXPECT_EQ(MultiByteCharType(s.c_str(), 1), mbSingleByte);
  EXPECT_TRUE(IsBackslashAt(s, 1));
  EXPECT_EQ(FindCharMultiByte(s.c_str(), '\\'), s.c_str() + 1);
}

TEST_F(DoubleByteLocale, FindCharMultiBytePassesOverPairs) {
  const char* t = "\x81\\a\\";
  // The first backslash code, at index 1, belongs to the pair begun by 0x81, so the search steps
  // over both bytes and stops at index 3.
  EXPECT_EQ(FindCharMultiByte(t, '\\'), t + 3);
  EXPECT_EQ(FindCharMultiByte(t, '\x81'), nullptr);  // only ever a lead byte here
  EXPECT_EQ(FindCharMultiByte(t, 0), t + 4);
  EXPECT_EQ(FindCharMultiByte("a\x81", 'z'), nullptr);  // lone lead byte before the zero
  EXPECT_EQ(FindCharMultiByte(nullptr, 'a'), nullptr);
}

TEST(TextUtils, SmallEditsInPlace) {
  std::string s = "  ab c  ";
  TrimSpacesInPlace(s);
  EXPECT_EQ(s, "ab c");
  s = "\t a \t";
  TrimSpacesInPlace(s);  // code 32 only
  EXPECT_EQ(s, "\t a \t");
  s = "    ";
  TrimSpacesInPlace(s);
  EXPECT_EQ(s, "");
  std::u16string w = u" x ";
  TrimWideSpacesInPlace(w);
  EXPECT_EQ(w, u"x");

  s = "abc";
  DeleteFirstChar(s);
  DeleteLastChar(s);
  EXPECT_EQ(s, "b");
  EXPECT_EQ(LastChar(s), 'b');
  // The first call empties the string. The next two show that deleting from an empty string, at
  // either end, does nothing.
  DeleteLastChar(s);
  DeleteLastChar(s);
  DeleteFirstChar(s);
  EXPECT_EQ(s, "");
  w = u"xyz";
  DeleteFirstWideChar(w);
  DeleteLastWideChar(w);
  EXPECT_EQ(w, u"y");
  EXPECT_EQ(LastWideChar(u"ab\u20AC"), u'\u20AC');

  EXPECT_EQ(StringTail("abc", 0), "abc");
  EXPECT_EQ(StringTail("abc", 2), "c");
  EXPECT_EQ(StringTail("abc", 3), "");
  // A start beyond the end gives an empty string, where std::string::substr would throw.
  EXPECT_EQ(StringTail("abc", 9), "");
}

TEST(TextUtils, ReplaceAllText) {
  struct Case {
    const char *s, *from, *to, *expected;
  };
  // The replacement's length decides where the search resumes. Shorter text looks again at what it
  // has just joined: "aaaa" goes to "aaa", "aa", "a", and "xaabbz" to "xabz", then "xz". In "aab"
  // the inserted "bbaa" forms a new "ab" with the leading 'a', which stays because the search has
  // moved past it.
  const Case cases[] = {
      {"aaaa", "aa", "a", "a"},         // shorter: created occurrences are replaced too
      {"aaaa", "a", "aa", "aaaaaaaa"},  // not shorter: goes on after the inserted text
      {"aab", "ab", "bbaa", "abbaa"},   // would never end under a restart
      {"xaabbz", "ab", "", "xz"},       // removal joins a new occurrence
      {"abcabc", "bc", "X", "aXaX"},   {"abc", "", "X", "abc"},  // empty searched text
      {"abc", "d", "X", "abc"},        {"", "a", "b", ""},
      {"Abc", "a", "x", "Abc"},  // case-sensitive
      {"abab", "ab", "ab", "abab"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAllText(c.s, c.from, c.to), c.expected) << c.s << " " << c.from;
  }
  EXPECT_EQ(ReplaceAllWideText(u"aaaa", u"aa", u"a"), u"a");
  EXPECT_EQ(ReplaceAllWideText(u"a\u20ACb", u"\u20AC", u"EUR"), u"aEURb");
}

TEST(TextUtils, CharacterReplacementAndAmpersands) {
  EXPECT_EQ(ReplaceChar("a.b.c", '.', '/'), "a/b/c");
  // Both signs of a doubled ampersand go too, so the spaces on either side of it end up next to
  // each other.
  EXPECT_EQ(StripAmpersands("&File && more&"), "File  more");
  EXPECT_EQ(StripAmpersandsWide(u"Sa&ve"), u"Save");
}

TEST_F(DoubleByteLocale, NormalizeLineBreaks) {
  struct Case {
    std::string s, expected;
  };
  // CR LF counts as one break, but LF CR is two separate breaks and becomes two pairs.
  const Case cases[] = {
      {"a\r\nb\r\n", "a\r\nb\r\n"},
      {"a\nb", "a\r\nb"},
      {"a\rb", "a\r\nb"},
      {"\n\r", "\r\n\r\n"},
      {"\r", "\r\n"},
      {"\x81\n", "\x81\n"},  // the LF is a trail byte: left alone
      {"\x81\nx\n", "\x81\nx\r\n"},
      {"x\x81", "x\x81"},  // a lone lead byte at the end
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(NormalizeLineBreaks(c.s), c.expected) << c.s;

  // Nothing to change: the same string comes back, buffer and all.
  std::string big(1000, 'x');
  big += "\r\n";
  // A thousand characters are too many for the string's internal small buffer, so the text lies on
  // the heap and its address can survive the moves. The address has to be taken before big is
  // moved from.
  const char* data = big.data();
  std::string result = NormalizeLineBreaks(std::move(big));
  EXPECT_EQ(result.data(), data);
}

TEST(TextUtils, BarsAndLineBreaks) {
  // Bars are paired from the left: of the last three, the first two become a line break and the
  // third stays, as does the single bar between b and c.
  EXPECT_EQ(BarsToLineBreaks("a||b|c|||"), "a\r\nb|c\r\n|");
  // Only the exact CR LF pair turns into bars; a lone CR or a lone LF is kept.
  EXPECT_EQ(LineBreaksToBars("a\r\nb\rc\n\r\n"), "a||b\rc\n||");
  EXPECT_EQ(BarsToLineBreaks(LineBreaksToBars("one\r\ntwo")), "one\r\ntwo");
}

TEST(TextUtils, BufferSearches) {
  const uint8_t bytes[] = {'a', 'b', 0, 'c', 31};
  EXPECT_EQ(FindByte(bytes, 5, 'c'), 3);
  EXPECT_EQ(FindByte(bytes, 3, 'c'), -1);  // beyond the count
  EXPECT_EQ(FindByte(bytes, 0, 'a'), -1);
  // The zero at index 2 is reported as a control character and does not end the search as it would
  // in zero-terminated text.
  EXPECT_EQ(FirstControlChar(bytes, 5), 2u);
  EXPECT_EQ(FirstControlChar(bytes, 2), 2u);  // none: the count
  EXPECT_EQ(FirstControlChar("abc", 0), 0u);
  const char16_t wide[] = u"x\u20ACy";
  EXPECT_EQ(FindWideChar(wide, 3, u'\u20AC'), 1);
  EXPECT_EQ(FindWideChar(wide, 3, u'z'), -1);
}

TEST(TextUtils, WideHexText) {
  // Each 16-bit unit is written low byte first, so 20AC becomes "AC20" and 'A', which is 0041,
  // becomes "4100".
  EXPECT_EQ(WideToHexText(u"\u20AC"), "AC20");
  EXPECT_EQ(WideToHexText(u"A\uFFFF"), "4100FFFF");
  EXPECT_EQ(WideToHexText(u""), "");
  // The s suffix keeps the text after the embedded zero, and U+1F600 takes two UTF-16 units, so
  // the round trip covers both.
  const std::u16string round = u"Grüße \u20AC\U0001F600\0end"s;
  EXPECT_EQ(HexTextToWide(WideToHexText(round)), round);
  EXPECT_EQ(HexTextToWide("ac20"), u"\u20AC");  // either case
  // Each unit needs four digits: three are refused, and so is a fourth that is not a hex digit.
  EXPECT_THROW(HexTextToWide("AC2"), EConvertError);
  EXPECT_THROW(HexTextToWide("AC2G"), EConvertError);
}

TEST(TextUtils, HexTextToInt) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  // Valid results run from 0 to 7FFFFFFF. HexTextInvalid is the lowest 32-bit integer, so no valid
  // result can be mistaken for it.
  const Case cases[] = {
      {"7FFFFFFF", 2147483647},
      {"7fffffff", 2147483647},
      {"80000000", HexTextInvalid},
      {"100000000", HexTextInvalid},
      {"1g", HexTextInvalid},
      {"g1", HexTextInvalid},
      {"", HexTextInvalid},
      {" 1", HexTextInvalid},
      {"0", 0},
      {"1A", 26},
      {"000000000001", 1},  // leading zeros add nothing
  };
  for (const Case& c : cases) EXPECT_EQ(HexTextToInt(c.text), c.expected) << c.text;
  EXPECT_EQ(HexTextInvalid, static_cast<int32_t>(0x80000000u));
}

}  // namespace
}  // namespace qv
