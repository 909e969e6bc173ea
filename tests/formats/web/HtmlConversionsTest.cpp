// The web page's shared tables and conversions: colour names, entities, CSS lengths,
// escaping, URL encoding, link-target safety and borders.
#include <gtest/gtest.h>

#include "document/model/TableRow.h"
#include "formats/web/HTML.h"
#include "foundation/SysLocale.h"

namespace qv {
namespace {

// The low byte holds red and bits 16-23 hold blue, so 0x123456 is red 56, green 34, blue 12 and
// comes out as #563412. A colour found in the name table gives its name, and the rest fall back to
// the hexadecimal form.
TEST(HtmlTables, ColorNamesFollowTheWindowsByteOrder) {
  const struct {
    int32_t Color;
    const char* Name;
  } cases[] = {
      {0x0000FF, "red"},
      {0xFF0000, "blue"},
      {0x000000, "black"},
      {0xFFFFFF, "white"},
      {0x123456, "#563412"},
      {0x3C2B1A, "#1a2b3c"},
      // Bits 24-31 never match a name and are left out of the hexadecimal form.
      {static_cast<int32_t>(0xFF000000u), "#000000"},
      {static_cast<int32_t>(0x010000FFu), "#ff0000"},
  };
  // std::hex makes a failure show the colour in the notation of the table above.
  for (const auto& c : cases) EXPECT_EQ(HtmlColorName(c.Color), c.Name) << std::hex << c.Color;
}

// A null result means the character has no entity and the caller must write it in another way.
// 0x0085 counts as the code page 1252 ellipsis, not as a Unicode control character.
TEST(HtmlTables, ReservedCharactersStopAtTheFirstGreaterRow) {
  EXPECT_STREQ(HtmlReservedEntity(u'\x00A0'), "&nbsp;");
  EXPECT_STREQ(HtmlReservedEntity(u'&'), "&amp;");
  EXPECT_STREQ(HtmlReservedEntity(u'\x0085'), "&hellip;");
  EXPECT_STREQ(HtmlReservedEntity(u'\x201E'), "&bdquo;");
  EXPECT_EQ(HtmlReservedEntity(u'\x00A9'), nullptr);
  EXPECT_EQ(HtmlReservedEntity(u'a'), nullptr);
  // The largest code unit has no greater row to stop at, so the search must also end with the
  // table.
  EXPECT_EQ(HtmlReservedEntity(u'\xFFFF'), nullptr);
}

// A twip is a twentieth of a point: 283 / 20 = 14.15 rounds to 14.2, and 1 / 20 = 0.05 rounds up
// to 0.1 instead of vanishing. A zero tenth is dropped, so 1440 gives 72pt.
TEST(HtmlConversions, TwipsBecomePointsInTenthsWithAFullStop) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = '.';
  const struct {
    int32_t Twips;
    const char* Css;
  } cases[] = {{1440, "72pt"}, {283, "14.2pt"}, {-360, "-18pt"}, {0, "0pt"}, {1, "0.1pt"}, {210, "10.5pt"}};
  for (const auto& c : cases) EXPECT_EQ(TwipsToCssPt(c.Twips), c.Css) << c.Twips;
}

// A run of n blanks becomes n-1 non-breaking ones and a plain one, since a browser would fold
// plain blanks into one; the plain blank still lets the line wrap.
TEST(HtmlConversions, EscapingKeepsTheLastBlankOfARunAndWritesValidUtf8) {
  const struct {
    std::u16string Text;
    std::string Html;
  } cases[] = {
      {u"a  b", "a&nbsp; b"},
      {u"a   b", "a&nbsp;&nbsp; b"},
      {u"x < y & \"z\"", "x &lt; y &amp; &quot;z&quot;"},
      {u"\x00A9 2024", "\xC2\xA9 2024"},
      {u"\x00A0\x2019", "&nbsp;&rsquo;"},
      {u"\x0084\x0093", "&bdquo;&ldquo;"},
      {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},          // a pair: one 4-byte sequence
      {u"a\xD800z\xDC00", "a\xEF\xBF\xBDz\xEF\xBF\xBD"},  // lone halves: U+FFFD
  };
  for (const auto& c : cases) EXPECT_EQ(HtmlEscapeToUtf8(c.Text), c.Html);
  EXPECT_EQ(HtmlAttributeEscape("a\"b<c>&d"), "a&quot;b&lt;c&gt;&amp;d");
}

// A file path is raw text, so its percent sign is encoded and its backslashes turn into slashes.
// An address may already be encoded, so its percent sign stays; otherwise %20 would become %2520.
TEST(HtmlConversions, UrlsKeepOnlyBytesAUrlCanHold) {
  EXPECT_EQ(PathToUrl("pics\\my pic%1#2?.png", ukFilePath), "pics/my%20pic%251%232%3F.png");
  EXPECT_EQ(PathToUrl("a\"b<c>d`e^f{g|h}", ukFilePath), "a%22b%3Cc%3Ed%60e%5Ef%7Bg%7Ch%7D");
  EXPECT_EQ(PathToUrl("http://x.org/a%20b?q=1#top", ukAddress), "http://x.org/a%20b?q=1#top");
  EXPECT_EQ(PathToUrl("http://x.org/\"><script>", ukAddress), "http://x.org/%22%3E%3Cscript%3E");
  EXPECT_EQ(PathToUrl("#a b%\"\x01", ukFragment), "#a%20b%25%22%01");
  EXPECT_EQ(PathToUrl("Img000001.png", ukFilePath), "Img000001.png");
}

// A colon makes a scheme only where one can stand: after a question mark it is query text, and
// after a single letter it marks a drive. Case does not matter, and an encoded blank in front does
// not hide the scheme.
TEST(HtmlConversions, OnlyWebMailAnchorAndPathTargetsAreSafe) {
  const struct {
    const char* Href;
    bool Safe;
  } cases[] = {
      {"http://x.org/", true},      {"HTTPS://x.org/", true},  {"mailto:a@b.org", true},
      {"#anchor", true},            {"../docs/a.rtf", true},   {"a.htm?x:y", true},
      {"C:/docs/a.rtf", true},      {"javascript:alert(1)", false},
      {"JavaScript:alert(1)", false}, {"data:text/html,x", false},
      {"vbscript:msgbox", false},   {"file:///etc/passwd", false},
      {"%20javascript:alert(1)", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsSafeLinkTarget(c.Href), c.Safe) << c.Href;
}

// A width of 20 twips is 1pt, and the automatic colour is written as black. The border object is
// changed step by step, so the red set for style 3 is still there for style 26, whose output
// leaves the colour out.
TEST(HtmlConversions, BordersByKind) {
  TSysLocaleScope locale;
  SysLocale().DecimalSeparator = '.';
  TTableBorder b;
  b.Width = 20;
  b.Style = 1;
  b.Color = kAutoColor;
  EXPECT_EQ(BorderToCss(b, "border"), "border:1pt solid black;");
  b.Style = 3;
  b.Color = 0x0000FF;
  EXPECT_EQ(BorderToCss(b, "border-left"), "border-left:1pt double red;");
  b.Style = 15;
  EXPECT_EQ(BorderToCss(b, "border"), "border:1pt dashed red;");
  b.Style = 26;
  EXPECT_EQ(BorderToCss(b, "border"), "border:1pt outset;");
  b.Style = 0;
  EXPECT_EQ(BorderToCss(b, "border"), "border:1pt  red;");
  b.Style = kBorderNone;
  EXPECT_EQ(BorderToCss(b, "border-top"), "border-top:none;");
}

}  // namespace
}  // namespace qv
