/*
 * Compares the code page conversions with glibc's iconv, byte by byte for single-byte pages and
 * pair by pair for the East Asian ones. Where iconv rejects a byte, the expected unit comes from a
 * fixture, so both sources together cover the single bytes. Further tests hold fixed examples for
 * what a comparison cannot settle: sizes and failures of the Win32-shaped calls, UTF-8 with broken
 * input, the symbol page, and the pairs of charset and code page. The source of the ANSI code page
 * is shared by the whole process, so the test that changes it sets it back.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/locale/CodePageConversion.h"

namespace qv {
namespace {

// glibc's iconv as an independent oracle. Decodes bytes into UTF-16 units; nullopt-like
// false when iconv rejects them. incomplete reports bytes that only start a character.
class Iconv {
 public:
  // iconv_open reports an unknown name with the value -1, not null, so a caller asks ok() before
  // decoding. The target names its byte order, which keeps iconv from writing a byte order mark.
  explicit Iconv(const std::string& name) : cd_(iconv_open("UTF-16LE", name.c_str())) {}
  ~Iconv() {
    if (ok()) iconv_close(cd_);
  }
  bool ok() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

  bool Decode(const std::string& bytes, std::u16string& out, bool* incomplete = nullptr) {
    // One descriptor serves many calls, so the state a rejected or unfinished input left behind is
    // reset first.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    // iconv wants a pointer to writable input and moves it along, so it works on a copy.
    std::string in = bytes;
    // Room for 16 units, ample for the one or two bytes that the tests pass in.
    char buf[32];
    char* ip = in.data();
    size_t il = in.size();
    char* op = buf;
    size_t ol = sizeof buf;
    if (incomplete) *incomplete = false;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) {
      // EINVAL means the input stopped inside a character, whereas bytes that can never be valid
      // give EILSEQ. That difference is how lead bytes are recognised.
      if (incomplete) *incomplete = errno == EINVAL;
      return false;
    }
    // Code pages with combining marks hold the last character back until flushed.
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return false;
    out.clear();
    // Two bytes make a unit, low byte first: AC 20 becomes 0x20AC. They go through uint8_t because
    // a negative char would set the upper bits too.
    for (char* p = buf; p + 1 < op; p += 2)
      out.push_back(
          static_cast<char16_t>(static_cast<uint8_t>(p[0]) | (static_cast<uint8_t>(p[1]) << 8)));
    return true;
  }

 private:
  iconv_t cd_;
};

// code page -> byte -> unit, from the fixture of bytes that iconv rejects.
std::map<uint32_t, std::map<int, char16_t>> LoadUndefinedBytes() {
  std::map<uint32_t, std::map<int, char16_t>> result;
  // A file that cannot be opened gives an empty map and no error here; the single-byte test
  // asserts that the map is not empty.
  std::ifstream file(std::string(QV_FIXTURES) + "/codepages/undefined-bytes.txt");
  std::string line;
  while (std::getline(file, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream in(line);
    uint32_t cp;
    // An int, because reading into a uint8_t would take one character instead of a number. The
    // code page is decimal in the file, the byte and the unit are hexadecimal.
    int byte;
    unsigned unit;
    in >> std::dec >> cp >> std::hex >> byte >> unit;
    result[cp][byte] = static_cast<char16_t>(unit);
  }
  return result;
}

// Takes ints so that values such as 0x81 can be listed without a narrowing error where char is
// signed.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

std::u16string Decode(uint32_t cp, const std::string& bytes) {
  return MultiByteToWide(cp, bytes);
}

TEST(CodePages, SingleBytePagesMatchIconvAndIcuForUndefinedBytes) {
  const auto undefined = LoadUndefinedBytes();
  ASSERT_FALSE(undefined.empty());
  for (uint32_t cp :
       {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u, 437u, 850u}) {
    SCOPED_TRACE(cp);
    Iconv oracle("CP" + std::to_string(cp));
    ASSERT_TRUE(oracle.ok());
    const auto rows = undefined.find(cp);
    size_t rejected = 0;
    for (int b = 0; b < 256; ++b) {
      const std::string in(1, static_cast<char>(b));
      const std::u16string ours = Decode(cp, in);
      // Even an undefined byte must give exactly one unit, which makes the later look at ours[0]
      // valid.
      ASSERT_EQ(ours.size(), 1u) << b;
      std::u16string expected;
      if (oracle.Decode(in, expected)) {
        ASSERT_EQ(expected.size(), 1u) << b;
        EXPECT_EQ(ours[0], expected[0]) << "byte " << b;
        // The way back is checked only for bytes that iconv knows; for the others the fixture
        // fixes just the decoding.
        EXPECT_EQ(WideToMultiByte(cp, ours), in) << "byte " << b;
      } else {
        ++rejected;
        // A page without rows in the fixture must have no rejected byte, and the assertion keeps
        // the end iterator from being followed.
        ASSERT_NE(rows, undefined.end()) << "byte " << b;
        const auto row = rows->second.find(b);
        ASSERT_NE(row, rows->second.end()) << "byte " << b << " missing from the fixture";
        EXPECT_EQ(ours[0], row->second) << "byte " << b;
      }
    }
    // Each rejected byte was found in the fixture above, so equal counts mean that the fixture has
    // no surplus rows either.
    EXPECT_EQ(rejected, rows == undefined.end() ? 0 : rows->second.size());
  }
}

TEST(CodePages, WindowsKeepsC1BytesThatIsoPagesLeaveOut) {
  EXPECT_EQ(Decode(1252, "\x81"), u"\u0081");
  EXPECT_EQ(Decode(1252, "\x80"), u"\u20AC");
  EXPECT_EQ(Decode(437, "\x1A\x7F\xE6"), u"\u001A\u007F\u00B5");
  // The control bytes 1A, 1C and 7F stay themselves on page 932 too, also directly before or after
  // a pair such as 82 A0, which is U+3042.
  EXPECT_EQ(Decode(932, "\x1A\x1C\x7F\x82\xA0\x1A"), u"\u001A\u001C\u007F\u3042\u001A");
  EXPECT_EQ(WideToMultiByte(932, u"\u001A\u001C\u007F"), "\x1A\x1C\x7F");
  EXPECT_EQ(Decode(10000, "\x80\xA5"), u"\u00C4\u2022");
}

TEST(CodePages, DoubleBytePagesMatchIconv) {
  const auto undefined = LoadUndefinedBytes();
  for (uint32_t cp : {932u, 936u, 949u, 950u}) {
    SCOPED_TRACE(cp);
    Iconv oracle("CP" + std::to_string(cp));
    ASSERT_TRUE(oracle.ok());
    // Single bytes: every byte that iconv sees as the start of a character is a lead
    // byte (the Windows ranges also hold user-defined areas that iconv rejects).
    for (int b = 0; b < 256; ++b) {
      const std::string in(1, static_cast<char>(b));
      std::u16string expected;
      bool incomplete = false;
      const bool decoded = oracle.Decode(in, expected, &incomplete);
      const bool lead = IsDBCSLeadByteEx(cp, static_cast<uint8_t>(b));
      // Checked in one direction only: a byte that iconv finds unfinished must be a lead byte, but
      // a lead byte may be one that iconv rejects.
      if (incomplete) {
        EXPECT_TRUE(lead) << "byte " << b;
      }
      // A lead byte alone is no character; it is covered by the pairs below.
      if (lead) continue;
      const std::u16string ours = Decode(cp, in);
      ASSERT_EQ(ours.size(), 1u) << b;
      if (decoded) {
        EXPECT_EQ(ours, expected) << "byte " << b;
      } else {
        // at() throws when the fixture lacks the byte, so a gap fails the test instead of
        // comparing with zero.
        EXPECT_EQ(ours[0], undefined.at(cp).at(b)) << "byte " << b;
      }
    }
    // Every pair that iconv decodes.
    int checked = 0;
    for (int lead = 0x81; lead <= 0xFE; ++lead) {
      if (!IsDBCSLeadByteEx(cp, static_cast<uint8_t>(lead))) continue;
      for (int trail = 0x40; trail <= 0xFE; ++trail) {
        const std::string in = Bytes({lead, trail});
        std::u16string expected;
        if (!oracle.Decode(in, expected)) continue;
        const std::u16string ours = Decode(cp, in);
        ASSERT_EQ(ours, expected) << std::hex << lead << " " << trail;
        // The texts are compared, not the bytes: some pages hold a character at two places, and
        // encoding can choose only one of them.
        ASSERT_EQ(Decode(cp, WideToMultiByte(cp, ours)), ours) << std::hex << lead << " " << trail;
        ++checked;
      }
    }
    // Guards against a loop that skipped nearly everything, for example if no lead byte were
    // recognised, and so passed without comparing.
    EXPECT_GT(checked, 9000);
  }
  const struct {
    uint32_t cp;
    std::string bytes;
    std::u16string text;
  } known[] = {
      {932, "\x82\xA0", u"\u3042"}, {932, "\xB1", u"\uFF71"},     {936, "\xD6\xD0", u"\u4E2D"},
      {936, "\x80", u"\u20AC"},     {949, "\xB0\xA1", u"\uAC00"}, {950, "\xA4\xA4", u"\u4E2D"},
  };
  // These rows do not rest on iconv and demand the exact bytes on the way back. They include
  // single bytes on double-byte pages, such as B1 on 932 and 80 on 936.
  for (const auto& k : known) {
    EXPECT_EQ(Decode(k.cp, k.bytes), k.text) << k.cp;
    EXPECT_EQ(WideToMultiByte(k.cp, k.text), k.bytes) << k.cp;
  }
}

TEST(CodePages, CodePageInfo) {
  TCpInfo info;
  ASSERT_TRUE(GetCPInfo(932, info));
  EXPECT_EQ(info.MaxCharSize, 2u);
  EXPECT_EQ(info.DefaultChar[0], '?');
  const std::vector<std::pair<uint8_t, uint8_t>> ranges932 = {{0x81, 0x9F}, {0xE0, 0xFC}};
  EXPECT_EQ(LeadByteRanges(932), ranges932);
  const std::vector<std::pair<uint8_t, uint8_t>> ranges81FE = {{0x81, 0xFE}};
  for (uint32_t cp : {936u, 949u, 950u}) EXPECT_EQ(LeadByteRanges(cp), ranges81FE) << cp;
  EXPECT_TRUE(LeadByteRanges(1252).empty());
  ASSERT_TRUE(GetCPInfo(1252, info));
  EXPECT_EQ(info.MaxCharSize, 1u);
  // The lead byte list ends with a zero, so a zero at the front means that the page has none.
  EXPECT_EQ(info.LeadByte[0], 0);
  // 1200 is UTF-16, which is not a multi-byte page.
  EXPECT_FALSE(GetCPInfo(1200, info));
  for (uint32_t cp : {437u, 850u, 874u, 932u, 936u, 949u, 950u, 1250u, 1258u, 10000u, 65001u})
    EXPECT_TRUE(IsValidCodePage(cp)) << cp;
  // 1249 and 1259 lie just outside the run from 1250 to 1258. The values 0 and 1 stand for the
  // current ANSI and OEM pages and are not pages themselves.
  for (uint32_t cp : {0u, 1u, 1249u, 1259u, 20127u, 65000u})
    EXPECT_FALSE(IsValidCodePage(cp)) << cp;
}

TEST(CodePages, AnsiCodePageFollowsItsSource) {
  EXPECT_EQ(GetACP(), 1252u);
  SetAnsiCodePageSource([] { return 1251u; });
  EXPECT_EQ(Decode(CP_ACP, "\xC0"), u"\u0410");
  SetAnsiCodePageSource([] { return 4242u; });  // not a code page: 1252 stands in
  EXPECT_EQ(GetACP(), 1252u);
  // Null brings back the default of 1252. Later tests in the same process would otherwise decode
  // with the source set here.
  SetAnsiCodePageSource(nullptr);
  EXPECT_EQ(Decode(CP_ACP, "\xC0"), u"\u00C0");
  EXPECT_EQ(Decode(CP_OEMCP, "\x81"), u"\u00FC");
}

TEST(CodePages, Win32ShapedCallsReportSizesAndFailures) {
  char16_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, nullptr, 0), 3);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -1, nullptr, 0), 4);  // with the terminator
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 2), 0);      // too small
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", 3, wide, 8), 3);
  EXPECT_EQ(std::u16string(wide, 3), u"abc");
  EXPECT_EQ(MultiByteToWideChar(4242, 0, "abc", 3, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(1252, 0, nullptr, 3, wide, 8), 0);
  // Of the negative lengths only -1 has a meaning, text up to its zero; -2 is an error.
  EXPECT_EQ(MultiByteToWideChar(1252, 0, "abc", -2, wide, 8), 0);
  // Undefined bytes and malformed UTF-8 fail only when asked to.
  EXPECT_EQ(MultiByteToWideChar(1253, MB_ERR_INVALID_CHARS, "a\xD2", 2, wide, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(1253, 0, "a\xD2", 2, wide, 8), 2);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, wide, 8), 0);
  // EF BF BD is the proper encoding of U+FFFD. The strict mode must therefore judge the input, as
  // a replacement character in the output does not prove a fault.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, wide, 8), 1);
  EXPECT_EQ(MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, "\x82", 1, wide, 8), 0);

  char bytes[8];
  bool used = false;
  // U+010C is missing from 1252, so "?" is written and the flag is set. Page 1250 has it as C8,
  // and that call must also turn the flag, still true from here, back to false.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"a\u010Cb", 3, bytes, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(bytes, 3), "a?b");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(1250, 0, u"a\u010Cb", 3, bytes, 8, nullptr, &used), 3);
  EXPECT_EQ(std::string(bytes, 3),
            "a\xC8"
            "b");
  EXPECT_FALSE(used);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u0416", 1, bytes, 8, "*", &used), 1);
  EXPECT_EQ(bytes[0], '*');
  // A length of -1 counts the terminator: one byte for the euro sign and one for the zero.
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"\u20AC", -1, nullptr, 0, nullptr, nullptr), 2);
  EXPECT_EQ(WideCharToMultiByte(1252, 0, u"abc", 3, bytes, 2, nullptr, nullptr), 0);
  // A character outside the basic plane: one default character per unit.
  EXPECT_EQ(WideToMultiByte(1252, u"\U0001F600"), "??");
  EXPECT_EQ(WideToMultiByte(932, u"\u3042\U0001F600"), "\x82\xA0??");
  // Double-byte pages without best fit still write what the table holds.
  EXPECT_EQ(WideCharToMultiByte(932, WC_NO_BEST_FIT_CHARS, u"\u3042", 1, bytes, 8, nullptr, &used),
            2);
}

TEST(CodePages, Utf8IsStandardAndReadsBothSurrogateForms) {
  EXPECT_EQ(EncodeUtf8(u"\u00E9\u20AC\U0001F600"), "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The literal is split because the "a" after \xD83D would be read as a further hex digit.
  EXPECT_EQ(EncodeUtf8(u"\xD83D"
                       u"a"),
            "\xEF\xBF\xBD"
            "a");  // lone half
  EXPECT_EQ(DecodeUtf8("\xF0\x9F\x98\x80"
                       "A"),
            u"\U0001F600A");
  // ED A0 BD and ED B8 80 are the halves D83D and DE00, each encoded by itself; together they are
  // read as the one character U+1F600.
  EXPECT_EQ(DecodeUtf8("\xED\xA0\xBD\xED\xB8\x80"), u"\U0001F600");
  // A lone half written as three bytes gives one replacement character, not three, and the "A"
  // after it survives.
  EXPECT_EQ(DecodeUtf8("\xED\xA0\xBD"
                       "A"),
            u"\uFFFDA");
  // C3 expects a following byte, but the "A" is no such byte and is kept. The stray 80, C0 and AF
  // then give one replacement each.
  EXPECT_EQ(DecodeUtf8("\xC3"
                       "A\x80\xC0\xAF"),
            u"\uFFFDA\uFFFD\uFFFD\uFFFD");
  EXPECT_EQ(DecodeUtf8("\xE2\x82"), u"\uFFFD");
  EXPECT_EQ(WideToMultiByte(CP_UTF8, u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(CodePages, SymbolPageMapsToPrivateUse) {
  // Bytes 41 and FF move up by F000 to F041 and F0FF, while the tab stays as it is. On the way
  // back only F041 finds its byte; a plain U+0041 is not on this page and becomes "?".
  EXPECT_EQ(Decode(CP_SYMBOL, "\x09\x41\xFF"), u"\u0009\uF041\uF0FF");
  EXPECT_EQ(WideToMultiByte(CP_SYMBOL, u"\uF041\u0041"), "\x41?");
}

TEST(CodePages, CharsetsAndCodePages) {
  const std::pair<uint32_t, uint32_t> rows[] = {
      {0, 1252},   {2, CP_SYMBOL}, {77, 10000}, {128, 932},  {129, 949},  {134, 936},
      {136, 950},  {161, 1253},    {162, 1254}, {163, 1258}, {177, 1255}, {178, 1256},
      {186, 1257}, {204, 1251},    {222, 874},  {238, 1250}, {255, 437},
  };
  // Each row is tested both ways, so within this table a charset and its code page belong to each
  // other alone.
  for (auto [charset, cp] : rows) {
    uint32_t gotCp = 0;
    EXPECT_TRUE(CharsetToCodePageInfo(charset, gotCp)) << charset;
    EXPECT_EQ(gotCp, cp) << charset;
    // 99 is no charset in the table, so a call that returned true without writing would be
    // noticed.
    uint8_t gotCharset = 99;
    EXPECT_TRUE(CodePageToCharsetInfo(cp, gotCharset)) << cp;
    EXPECT_EQ(gotCharset, charset) << cp;
  }
  uint32_t cp;
  uint8_t charset;
  // DEFAULT_CHARSET names no fixed page. In the other direction 850 and UTF-8 are valid code pages
  // that no charset stands for; the OEM charset 255 goes with 437.
  EXPECT_FALSE(CharsetToCodePageInfo(DEFAULT_CHARSET, cp));
  EXPECT_FALSE(CodePageToCharsetInfo(850, charset));
  EXPECT_FALSE(CodePageToCharsetInfo(CP_UTF8, charset));
}

}  // namespace
}  // namespace qv
