/*
 * Checks the conversions between UTF-16, single code pages and UTF-8, along with the mappings
 * between characters, charsets, locale ids and culture names, and a few process and font helpers.
 * Much of the code under test reads process-wide values such as DefaultCodePage and
 * SpecialCharsUseFallback, so tests that change them run in a fixture that puts them back. The
 * splitting function is checked twice: against literal bytes, and against a slow reference built
 * from CodePageOfChar and whole-run conversion. Expected bytes are mostly written as hex escapes,
 * so they don't depend on the encoding of the source.
 */
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport/TempDir.h"
#include "foundation/CodePages.h"
#include "foundation/GdiCache.h"
#include "foundation/SysLocale.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

std::string Hex(std::string_view bytes) {
  std::string out;
  char buf[4];
  for (char c : bytes) {
    // The cast keeps a negative char from being widened with its sign, which would print C8 as
    // FFFFFFC8. Four bytes of buffer hold two digits, the space and the terminator.
    snprintf(buf, sizeof buf, "%02X ", static_cast<uint8_t>(c));
    out += buf;
  }
  // Drops the space after the last byte, so "\xC8" followed by "d" gives "C8 64". Empty input has
  // no space to drop, and pop_back on an empty string is undefined.
  if (!out.empty()) out.pop_back();
  return out;
}

// Restores the process-wide code-page values after a test.
class CodePageState : public ::testing::Test {
 protected:
  void TearDown() override {
    DefaultCodePage = savedCp_;
    DefaultCharset = savedCharset_;
    // This flag is reset to false instead of to a saved value, so a test that needs it on has to
    // set it itself.
    SpecialCharsUseFallback = false;
  }
  // These initialisers run when the fixture object is built, before the test body, so they hold
  // the values from before the test changed anything.
  uint32_t savedCp_ = DefaultCodePage;
  uint8_t savedCharset_ = DefaultCharset;
  TSysLocaleScope sysLocale_;
};

// The value 77 is passed as the fallback, so a result of 77 shows that no page is listed for the
// character, as with U+2013. Neighbours can differ: U+0110 gives 1252 but its small letter U+0111
// gives 1250.
TEST(CodePageOfChar, FollowsTheTableAndTheFallback) {
  const std::pair<char16_t, uint32_t> cases[] = {
      {u'\u010C', 1250}, {u'\u0100', 1257}, {u'\u011E', 1254}, {u'\u20AC', 1252},
      {u'a', 1252},      {u'\u00FF', 1252}, {u'\u0110', 1252}, {u'\u0111', 1250},
      {u'\u0416', 1251}, {u'\u03A9', 1253}, {u'\u05D0', 1255}, {u'\u0628', 1256},
      {u'\u2013', 77},   {u'\u0401', 1251}, {u'\u040D', 77},   {u'\u030C', 1250},
  };
  for (auto [ch, cp] : cases) EXPECT_EQ(CodePageOfChar(ch, 77), cp) << std::hex << int(ch);
}

// With the flag on, these characters return whatever fallback the caller passes, while the
// adjacent U+0095 still belongs to 1252.
TEST_F(CodePageState, SpecialCharsCanUseTheFallback) {
  SpecialCharsUseFallback = true;
  for (char16_t ch : {u'\u0096', u'\u0097', u'\u00A0'}) EXPECT_EQ(CodePageOfChar(ch, 5u), 5u);
  EXPECT_EQ(CodePageOfChar(u'\u0095', 5u), 1252u);
}

// Page 1252 wins only when no other page is present: four "a" and one U+010C still give 1250.
// Among other pages the count decides, and 99, the caller's fallback, comes back when no character
// has a page.
TEST(DominantCodePage, OtherPagesOutweigh1252) {
  const struct {
    std::u16string text;
    uint32_t cp;
  } cases[] = {
      {u"abc", 1252},
      {u"", 99},
      {u"aaaa\u010C", 1250},
      {u"\u0416\u03A9", 1251},  // a tie goes to the lower number
      {u"\u03A9\u03A9\u0416", 1253},
      {u"\u2013", 99},  // no code page counts
      {u"\u2013a", 1252},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DominantCodePage(c.text.data(), static_cast<int32_t>(c.text.size()), 99), c.cp)
        << Hex(WideToUtf8(c.text));
}

// The ends are exclusive offsets. For "ab", U+010C, "d" the runs end at 2, 3 and 4, and since each
// unit yields one byte the same offsets index both the text and the output.
TEST_F(CodePageState, SplitByCodePageWritesRunsAtTheirOffsets) {
  DefaultCodePage = 1252;
  const std::u16string text = u"ab\u010Cd";
  std::string out(text.size(), '\0');
  // The vectors start with a stale entry to show that the call replaces their contents instead of
  // appending.
  std::vector<int32_t> ends = {7};
  std::vector<uint32_t> pages = {7};
  SplitByCodePage(text.data(), out.data(), 4, ends, pages);
  EXPECT_EQ(ends, (std::vector<int32_t>{2, 3, 4}));
  EXPECT_EQ(pages, (std::vector<uint32_t>{1252, 1250, 1252}));
  // The literal is split because a hex escape takes in every hex digit that follows, and "d" is
  // one.
  EXPECT_EQ(out,
            "ab\xC8"
            "d");

  // A run of characters no table lists is written in the default code page.
  const std::u16string dashes = u"\u2013\u2014\u0416";
  out.assign(3, '\0');
  SplitByCodePage(dashes.data(), out.data(), 3, ends, pages);
  EXPECT_EQ(ends, (std::vector<int32_t>{2, 3}));
  // The run is reported as kNoCodePage although its bytes came from page 1252, so a reader of the
  // pages has to map that marker to the default page itself.
  EXPECT_EQ(pages, (std::vector<uint32_t>{kNoCodePage, 1251}));
  EXPECT_EQ(out, "\x96\x97\xC6");

  // The default code page may be double-byte: one byte per unit still.
  DefaultCodePage = 932;
  const std::u16string kana = u"\u3042\uFF71";
  out.assign(2, '\0');
  SplitByCodePage(kana.data(), out.data(), 2, ends, pages);
  // U+3042 needs two bytes in 932 and would shift later offsets, so it becomes "?". The half-width
  // U+FF71 has a one-byte form, B1, and is kept.
  EXPECT_EQ(out, "?\xB1");

  // A length of zero must still clear the results of the previous call.
  SplitByCodePage(text.data(), out.data(), 0, ends, pages);
  EXPECT_TRUE(ends.empty());
  EXPECT_TRUE(pages.empty());
}

// Runs and bytes equal a split made unit by unit with CodePageOfChar and whole-run
// conversion, over every unit below 0x300 and some beyond, with the special characters'
// fallback on and off.
TEST_F(CodePageState, SplitByCodePageAgreesWithUnitByUnitSplit) {
  DefaultCodePage = 1252;
  std::u16string text;
  for (char16_t u = 1; u < 0x300; ++u) text += u;
  text += u"\u2013\u2019\u20ACx\u0416\u0416y\u4E00\u00A0\u0096z";
  const bool saved = SpecialCharsUseFallback;
  for (const bool fallback : {false, true}) {
    SCOPED_TRACE(fallback);
    SpecialCharsUseFallback = fallback;
    const auto n = static_cast<int32_t>(text.size());
    std::string out(text.size(), '\0');
    std::vector<int32_t> ends;
    std::vector<uint32_t> pages;
    SplitByCodePage(text.data(), out.data(), n, ends, pages);
    std::vector<int32_t> wantEnds;
    std::vector<uint32_t> wantPages;
    std::string want;
    int32_t start = 0;
    // The loop runs to n inclusive so that the last run is closed too; the i < n test keeps that
    // final pass from reading a unit past the end. With ends at 2, 3 and 4, i = 1 continues and i
    // = 4 closes the last run.
    for (int32_t i = 1; i <= n; ++i) {
      const uint32_t cp = CodePageOfChar(text[static_cast<size_t>(start)], kNoCodePage);
      if (i < n && CodePageOfChar(text[static_cast<size_t>(i)], kNoCodePage) == cp) continue;
      const std::u16string run = text.substr(static_cast<size_t>(start), static_cast<size_t>(i - start));
      const uint32_t page = cp == kNoCodePage ? DefaultCodePage : cp;
      std::string bytes = WideToAnsiInCodePage(run, page);
      // A run whose byte count differs from its unit count can't be placed at its offsets. It is
      // converted again unit by unit, with "?" for a unit that doesn't give exactly one byte.
      if (bytes.size() != run.size()) {
        bytes.clear();
        for (const char16_t unit : run) {
          const std::string one = WideToAnsiInCodePage(std::u16string(1, unit), page);
          bytes += one.size() == 1 ? one[0] : '?';
        }
      }
      want += bytes;
      wantEnds.push_back(i);
      wantPages.push_back(cp);
      start = i;
    }
    EXPECT_EQ(ends, wantEnds);
    EXPECT_EQ(pages, wantPages);
    // Comparing as hex makes a mismatch readable, since the bytes include control characters.
    EXPECT_EQ(Hex(out), Hex(want));
  }
  SpecialCharsUseFallback = saved;
}

TEST_F(CodePageState, WideToAnsiAutoReportsTheCodePage) {
  // The default differs from the expected 1250, so the first result must come from the text. One
  // U+010C outweighs the two plain letters, as in DominantCodePage.
  DefaultCodePage = 1251;
  const std::u16string text = u"\u010Caj";
  std::string out(3, '\0');
  uint32_t cp = 0;
  WideToAnsiAuto(text.data(), out.data(), 3, cp);
  EXPECT_EQ(cp, 1250u);
  EXPECT_EQ(out,
            "\xC8"
            "aj");
  WideToAnsiAuto(text.data(), out.data(), 0, cp);
  EXPECT_EQ(cp, 1251u);  // the empty text: the default code page
}

TEST(CodePageConversions, InACodePage) {
  EXPECT_EQ(WideToAnsiInCodePage(u"\u010Cesk\u00FD", 1250),
            "\xC8"
            "esk\xFD");
  // One unit may become two bytes here, unlike in SplitByCodePage, so callers can't assume equal
  // lengths.
  EXPECT_EQ(WideToAnsiInCodePage(u"\u3042", 932), "\x82\xA0");
  EXPECT_EQ(WideToAnsiInCodePage(u"\u0416", 1252), "?");
  EXPECT_EQ(AnsiToWideInCodePage("\xC8"
                                 "esk\xFD",
                                 1250),
            u"\u010Cesk\u00FD");
  EXPECT_EQ(AnsiToWideInCodePage("\x82\xA0", 932), u"\u3042");
}

TEST(Utf8, WritesStandardUtf8) {
  const struct {
    std::u16string text;
    std::string bytes;
  } cases[] = {
      {u"\u00E9", "\xC3\xA9"},
      {u"\u20AC", "\xE2\x82\xAC"},
      {u"\U0001F600", "\xF0\x9F\x98\x80"},
      {u"a\U0001F600b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {u"\xDE00", "\xEF\xBF\xBD"},  // a lone half
  };
  for (const auto& c : cases) {
    char buffer[32] = {};
    // The last argument is the source length in bytes, hence the doubling, and the result is the
    // number of bytes written. A surrogate pair becomes one four-byte sequence, while a lone half
    // becomes U+FFFD.
    const size_t n = Utf16ToUtf8Buffer(c.text.data(), buffer, c.text.size() * 2);
    EXPECT_EQ(std::string(buffer, n), c.bytes) << Hex(c.bytes);
    EXPECT_EQ(WideToUtf8(c.text), c.bytes);
  }
  char buffer[8] = {};
  // Three bytes hold one complete unit, "a", so one byte is written.
  EXPECT_EQ(Utf16ToUtf8Buffer(u"ab", buffer, 3), 1u);  // an odd byte length: whole units only
}

// Damaged bytes are dropped without a replacement character, and reading resumes at the next
// usable byte: C3 41 loses the C3 and keeps "A". A surrogate pair stored as two three-byte
// sequences, ED A0 BD ED B8 80, is joined into the same units as the four-byte form.
TEST(Utf8, ReadsBothSurrogateFormsAndSkipsDamage) {
  const struct {
    std::string bytes;
    std::u16string text;
  } cases[] = {
      {"\xC3\xA9", u"\u00E9"},
      {"\xF0\x9F\x98\x80\x41", u"\xD83D\xDE00\x0041"},
      {"\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
      {std::string("ab\0cd", 5), u"ab"},  // up to the first zero byte
      {"A\xE2\x82", u"A"},                // cut short by the end
      {"\xC3\x41", u"A"},                 // a lead without its continuation
      {"\x80\x41\xFF\x42", u"AB"},        // stray continuation, F8..FF
      {"\xF8\x88\x80\x80\x80\x41", u"A"},
      {"\xF4\x90\x80\x80\x41", u"A"},  // beyond U+10FFFF
      // Overlong forms are damage, not "/" or a zero that ends the text.
      {"a\xC0\xAF\x62", u"ab"},
      {"a\xC0\x80\x62", u"ab"},
      {"\xE0\x80\xAF\xF0\x80\x80\xAF/", u"/"},
      {"\xC2\x80\xE0\xA0\x80", u"\u0080\u0800"},  // the shortest forms stay
      {"", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8ToWide(c.bytes), c.text) << Hex(c.bytes);
  const std::u16string mixed = u"Gr\u00FC\u00DF \u20AC \u4E2D \U0001F600 \U00010348";
  // The round trip covers characters of one, two, three and four bytes.
  EXPECT_EQ(Utf8ToWide(WideToUtf8(mixed)), mixed);
}

TEST(TranslateBytes, FollowsTheMacRomanTable) {
  // Bytes 80..FF; bytes below 80 map to themselves.
  const char* expected =
      "C4 C5 C7 C9 D1 D6 DC E1 E0 E2 E4 E3 E5 E7 E9 E8 "
      "EA EB ED EC EE EF F1 F3 F2 F4 F6 F5 FA F9 FB FC "
      "A0 B0 A2 A3 A7 A5 B6 DF AE A9 AA B4 A8 AD C6 D8 "
      "B0 B1 B2 B3 A5 B5 B6 B7 B8 B9 BA AA BA BD E6 F8 "
      "BF A1 AC C3 C4 C5 C6 AB BB C9 A0 C0 C3 D5 CE CF "
      "D0 D1 D2 D3 D4 D5 F7 D7 FF D9 DA A4 DC DD DE DF "
      "E0 B7 E2 E3 E4 C2 CA C1 CB C8 CD CE CF CC D3 D4 "
      "F0 D2 DA DB D9 F5 F6 F7 AF F9 FA FB B8 FD FE FF";
  // The filler 0x55 makes a destination byte that was left unwritten differ from its expected
  // value, except at index 0x55 itself.
  std::vector<uint8_t> source(256), dest(256, 0x55);
  for (int i = 0; i < 256; ++i) source[i] = static_cast<uint8_t>(i);
  TranslateBytes(source.data(), dest.data(), 256);
  for (int i = 0; i < 128; ++i) EXPECT_EQ(dest[i], i);
  std::string high(reinterpret_cast<const char*>(dest.data()) + 128, 128);
  EXPECT_EQ(Hex(high), expected);
  uint8_t one = 0xA5;
  // Source and destination may be the same address. The table maps A5 to itself, hence the
  // unchanged value.
  TranslateBytes(&one, &one, 1);  // in place
  EXPECT_EQ(one, 0xA5);
}

TEST_F(CodePageState, CharsetsCodePagesAndLocales) {
  DefaultCodePage = 1250;
  DefaultCharset = EASTEUROPE_CHARSET;
  EXPECT_EQ(CharsetToCodePage(RUSSIAN_CHARSET), 1251u);
  EXPECT_EQ(CharsetToCodePage(SHIFTJIS_CHARSET), 932u);
  // DEFAULT_CHARSET resolves through DefaultCodePage. In the other direction, a page without a
  // charset of its own, such as CP_UTF8, gives DefaultCharset.
  EXPECT_EQ(CharsetToCodePage(DEFAULT_CHARSET), 1250u);
  EXPECT_EQ(CodePageToCharset(1253), GREEK_CHARSET);
  EXPECT_EQ(CodePageToCharset(CP_UTF8), EASTEUROPE_CHARSET);

  EXPECT_EQ(LocaleAnsiCodePage(0x0419), 1251u);
  EXPECT_EQ(LocaleAnsiCodePage(0x0439), 0u);
  EXPECT_EQ(LocaleCharset(0x0419, false), RUSSIAN_CHARSET);
  EXPECT_EQ(LocaleCharset(0x0439, false), DEFAULT_CHARSET);
  // With the second argument true, a locale without an ANSI code page takes the charset of the
  // system's page, here 1253 and so Greek; with false it gives DEFAULT_CHARSET.
  SysLocale().CodePage = 1253;
  EXPECT_EQ(LocaleCharset(0x0439, true), GREEK_CHARSET);

  EXPECT_EQ(LocaleLanguageName(0x0407), "German (Germany)");
  EXPECT_EQ(LocaleLanguageName(0x1234), "");
}

// An unknown or empty region falls back to the language, so "fr-XX" gives 040C, but an unknown
// language gives 0. Matching is case-sensitive. An all-digit name is read as a decimal id, and
// trailing letters or a number too large give 0. In reverse, an id without a name is written in
// decimal: 0x1234 becomes "4660".
TEST(CultureNames, NamesToLocaleIdsAndBack) {
  const std::pair<std::string, uint32_t> cases[] = {
      {"fr-CA", 0x0C0C},
      {"fr-XX", 0x040C},
      {"de", 0x0407},
      {"1033", 1033},
      {"xx", 0},
      {"", 0},
      {"12ab", 0},
      {"de-DE", 0x0407},
      {"es-ES", 0x0C0A},
      {"la", 0x0476},
      {"FR-CA", 0},
      {"ko-KR", 0x0412},
      {"kok-IN", 0x0457},
      {"sr-SP-Cyrl", 0x0C1A},
      {"es-ES-ts", 0x040A},
      {"x-y", 0},
      {"quz-XX", 0},
      {"99999999999", 0},
      {"zh-TW", 0x0404},
      {"fr-", 0x040C},
  };
  for (const auto& [name, lcid] : cases) EXPECT_EQ(CultureNameToLcid(name), lcid) << name;
  EXPECT_EQ(LcidToCultureName(0x0409), "en-US");
  EXPECT_EQ(LcidToCultureName(0x1234), "4660");
  EXPECT_EQ(LcidToCultureName(0x0C0C), "fr-CA");
}

TEST(ProcessHelpers, UserElevationAndRestart) {
  const passwd* entry = getpwuid(geteuid());
  // Stops the test here, because the next check dereferences the entry.
  ASSERT_NE(entry, nullptr);
  EXPECT_EQ(CurrentUserName(), entry->pw_name);
  EXPECT_EQ(IsProcessElevated(), geteuid() == 0);
  EXPECT_FALSE(RestartElevated());
}

TEST(ProcessHelpers, RunPendingProgramStartsAnArgumentList) {
  // The pending program outlives a single call, so it is cleared first to make the "nothing
  // pending" result independent of earlier tests.
  ClearPendingProgram();
  EXPECT_FALSE(RunPendingProgram());
  // A program that can't be started must be reported as false, not just one that was never set.
  SetPendingProgram("/nonexistent/program", {});
  EXPECT_FALSE(RunPendingProgram());

  test::TTestDir dir;
  // A name a shell would act on: it must arrive as one argument.
  const std::filesystem::path target = dir.Path("pending; touch x $(id).txt");
  SetPendingProgram("/usr/bin/touch", {target.string()});
  ASSERT_TRUE(RunPendingProgram());
  // The file may appear after the call has returned, so the test polls for up to 500 times 10 ms,
  // about five seconds.
  for (int i = 0; i < 500 && !std::filesystem::exists(target); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(std::filesystem::exists(target));
  ClearPendingProgram();
}

// The charset comes from the given locale's own code page, not from the system's. Hindi has none
// and gets 1, where falling back to page 1250 would give 238.
TEST(FontCharsetForLocale, TakesTheLocalesCharsetWithoutFallBack) {
  TSysLocaleScope scope;
  SysLocale().CodePage = 1250;  // a fall-back would give the Eastern European set
  TFont font;
  SetFontCharsetForLocale(font, 0x0419);
  EXPECT_EQ(font.CharsetValue(), 204);  // Cyrillic
  SetFontCharsetForLocale(font, 0x0408);
  EXPECT_EQ(font.CharsetValue(), 161);  // Greek
  SetFontCharsetForLocale(font, 0x0439);  // Hindi: no ANSI code page
  EXPECT_EQ(font.CharsetValue(), 1);     // DEFAULT_CHARSET
}

}  // namespace
}  // namespace qv
