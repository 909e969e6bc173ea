/*
 * Checks the phrases DescribeFormat builds from a character record and a paragraph record. Each
 * test starts with both records unset, assigns a few attributes and compares the joined text
 * exactly, so the order of phrases counts as much as their wording. The flags add defaults,
 * negatives, colour numbers or no-break spaces. Fonts, tab tables, lists and the measurement unit
 * live outside the records, so tests that need them set them up first, and the shared unit and
 * font manager are put back afterwards.
 */
#include <gtest/gtest.h>

#include "document/model/FontManager.h"
#include "document/model/FormatWords.h"
#include "document/model/Lists.h"
#include "document/model/TabManager.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "platform/fonts/FakeFonts.h"

namespace qv {
namespace {

constexpr uint8_t kOutlineFace = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;

// Measurements in inches for exact texts; every format starts all unset.
class DescribeFormatTest : public ::testing::Test {
 protected:
  // The unit is read before the body overwrites the shared option, so the destructor can hand
  // later tests the value they would have had.
  DescribeFormatTest() : unit_(Options().General.Measurements) {
    Options().General.Measurements = muInches;
  }
  ~DescribeFormatTest() override { Options().General.Measurements = unit_; }

  // Reads the records as they stand at the call, so one test can change an attribute and describe
  // again.
  std::string Describe(uint32_t flags = 0) { return DescribeFormat(c, p, ", ", flags); }

  TCharFormat c = MixedCharFormat();
  TParFormat p = MixedParFormat();

 private:
  uint8_t unit_;
};

TEST_F(DescribeFormatTest, UnsetFormatsGiveNothingAndADifferenceOnlyItself) {
  EXPECT_EQ(Describe(), "");
  EXPECT_EQ(Describe(dfmNegatives), "");  // negatives need their attribute set
  c[caBold] = 1;
  EXPECT_EQ(Describe(), "bold");
  // A stored 0 is a set value, unlike kMixed, so it is worded even without dfmNegatives.
  c[caBold] = 0;
  c[caItalic] = 1;
  EXPECT_EQ(Describe(), "not bold, italic");
}

TEST_F(DescribeFormatTest, DefaultFontAndSizeWithFlagOne) {
  fonts::TFakeFontScope fake;
  fake.System().SetFamilies({{"Times New Roman", 0, kOutlineFace}, {"Arial", 0, kOutlineFace}, {"Symbol", 2, kOutlineFace}});
  TFontManager manager;
  // The manager is a local object, so the shared pointer must go back to the previous one before
  // the test returns, or it would dangle.
  TFontManager* previous = FontManager();
  SetFontManager(&manager);
  c[caBold] = 1;
  // Font and size are still unset here; the flag makes their defaults appear, ahead of bold.
  EXPECT_EQ(Describe(dfmDefaultFontAndSize), "font: Times New Roman, font size: 12 pt, bold");
  // Flag 8: spaces inside values become no-break spaces, not the separator's.
  EXPECT_EQ(Describe(dfmDefaultFontAndSize | dfmNoBreakSpaces),
            "font: Times\xA0New\xA0Roman, font size: 12\xA0pt, bold");
  c[caFont] = manager.ArialIndex();
  // Sizes are stored in half-points, so 21 reads as 10.5 pt. Set values replace the defaults that
  // the flag would supply.
  c[caSize] = 21;
  EXPECT_EQ(Describe(dfmDefaultFontAndSize), "font: Arial, font size: 10.5 pt, bold");
  SetFontManager(previous);
}

TEST_F(DescribeFormatTest, StrikeAndDoubleStrike) {
  struct Case {
    int32_t strike, dstrike;
    uint32_t flags;
    const char* text;
  };
  // Without flags the two attributes share one phrase: a set double strike hides the "not strike",
  // and two zeros give a single "not strike". A zero strike beside an unset double strike says
  // nothing. With dfmNegatives each set attribute is worded by itself.
  const Case cases[] = {
      {0, 1, 0, "double strike"},
      {0, 0, 0, "not strike"},
      {1, 0, 0, "strike"},
      {0, kMixed, 0, ""},
      {0, kMixed, dfmNegatives, "not strike"},
      {0, 1, dfmNegatives, "not strike, double strike"},
      {0, 0, dfmNegatives, "not strike, not double strike"},
  };
  for (const Case& k : cases) {
    c[caStrike] = k.strike;
    c[caDoubleStrike] = k.dstrike;
    EXPECT_EQ(Describe(k.flags), k.text) << k.strike << "/" << k.dstrike << " flags " << k.flags;
  }
}

TEST_F(DescribeFormatTest, CharacterPhrasesInAttributeOrder) {
  // Units differ by attribute: spacing is in twips (30 / 20 = 1.5 pt), the vertical offset in
  // points with its sign choosing up or down, and kerning 17 is halved to 8 with the remainder
  // dropped. Colours keep red in the low byte, so 0x0000FF is red.
  c[caUnderline] = 1;
  c[caUnderlineColor] = 0x0000FF;
  c[caSmallCaps] = 0;
  c[caColor] = kAutoColor;
  c[caHighlight] = kAutoColor;
  c[caScript] = 1;
  c[caHorzScale] = 150;
  c[caSpacing] = 30;
  c[caVertOffset] = -3;
  c[caKerning] = 17;
  c[caLanguage] = 1033;  // never described
  c[caCharStyle] = 2;    // never described
  EXPECT_EQ(Describe(),
            "single underline, underline color: red, no small caps, font color: auto, "
            "highlight color: (None), superscript, character scale: 150%, "
            "character spacing: 1.5 pt, vertical offset down: 3 pt, kerning: 8 pt and greater");
  c = MixedCharFormat();
  // Neutral values such as scale 100 and spacing 0 still get words of their own, because they are
  // set.
  c[caHighlight] = kAnyHighlight;
  c[caHorzScale] = 100;
  c[caSpacing] = 0;
  c[caVertOffset] = 2;
  c[caKerning] = 0;
  c[caUnderline] = 12345;  // not in the table: nothing
  EXPECT_EQ(Describe(), "highlight color: (Any), no character scaling, normal character spacing, "
                        "vertical offset up: 2 pt, no kerning");
}

TEST_F(DescribeFormatTest, ColourNumbersWithFlagFour) {
  c[caColor] = 0x0000FF;
  c[caHighlight] = 0x00FFFF;
  // The literals are split after \x12 because a hex escape swallows every hex digit behind it;
  // "\x12255" would be read as one character.
  EXPECT_EQ(Describe(dfmColorNumbers),
            "font color: \x12" "255\x12\xA0red, highlight color: \x12" "65535\x12\xA0yellow");
  c[caColor] = kAutoColor;  // automatic has no number
  c[caHighlight] = kMixed;
  EXPECT_EQ(Describe(dfmColorNumbers), "font color: auto");
}

TEST_F(DescribeFormatTest, IndentsAndSpacing) {
  p[paFirstIndent] = -360;
  p[paLeftIndent] = 720;
  // The left indent is the paragraph's leftmost edge: 720 - 360 twips.
  EXPECT_EQ(Describe(), "first line outdent: 0.25\", left indent: 0.25\"");
  // With no outdent the left edge is the full 720 twips, which is 0.5 inch.
  p[paFirstIndent] = 0;
  EXPECT_EQ(Describe(), "no first line indent/outdent, left indent: 0.5\"");
  p = MixedParFormat();
  struct Case {
    int32_t spacing, multiple;
    const char* text;
  };
  // With multiple 1 the spacing counts 240 to a line, so 600 is 2.5 lines. With multiple 0 it is
  // twips and the sign decides: -300 is exactly 15 pt, 300 is at least 15 pt, and 0 counts as
  // exact. An unset multiple leaves the number without a meaning, so nothing is said.
  const Case cases[] = {
      {240, 1, "single line spacing"},   {360, 1, "1.5 lines spacing"},
      {480, 1, "double line spacing"},   {600, 1, "single line spacing multiple: 2.5"},
      {-300, 0, "line spacing exactly: 15 pt"}, {0, 0, "line spacing exactly: 0 pt"},
      {300, 0, "line spacing at least: 15 pt"}, {300, kMixed, ""},
  };
  for (const Case& k : cases) {
    p[paLineSpacing] = k.spacing;
    p[paMultiple] = k.multiple;
    EXPECT_EQ(Describe(), k.text) << k.spacing;
  }
}

TEST_F(DescribeFormatTest, ParagraphPhrasesInAttributeOrder) {
  p[paRightIndent] = 1440;
  p[paAlignment] = 3;
  p[paKeepNext] = 1;
  p[paKeepTogether] = 0;
  p[paPageBreakBefore] = 0;
  p[paWidowControl] = 1;
  p[paNoHyphenate] = 0;
  // Here -20 is worded as Auto, not as a distance, while 120 twips below is an ordinary 6 pt.
  p[paSpaceBefore] = -20;
  p[paSpaceAfter] = 120;
  p[paNoSpaceSameStyle] = 1;
  p[paStyle] = 3;  // never described
  p[paOutlineLevel] = 9;
  EXPECT_EQ(Describe(),
            "right indent: 1\", justified alignment, keep with next paragraph, do not keep "
            "paragraph lines together, no page break before, widow/orphan control, \"do not "
            "hyphenate\" turned off, spacing before: Auto, spacing after: 6 pt, don't add space "
            "between paragraphs of the same style, outline level: body text");
  p = MixedParFormat();
  // Outline levels are stored from 0 and worded from 1; 9 stands for body text.
  p[paOutlineLevel] = 0;
  p[paAlignment] = 1;
  EXPECT_EQ(Describe(), "centered alignment, outline level: 1");
}

TEST_F(DescribeFormatTest, TabStopsOfEveryKind) {
  TTabTable table;
  // Each kind gets its own position, 720 twips further on, so the kinds appear in numeric order
  // from 0.5 to 2.5 inches. A left tab carries no word.
  for (int32_t kind = tkLeft; kind <= tkBar; ++kind) table.Add(PackTabStop(720 * (kind + 1), kind, 0));
  table.Sort();
  // The paragraph record holds only the number Intern returns for the table, not the stops.
  p[paTabs] = TabManager().Intern(table);
  EXPECT_EQ(Describe(), "tab stops: 0.5\", 1\" centered, 1.5\" right, 2\" decimal, 2.5\" bar");
  // Flag 8 reaches the measurement, not the kind's words.
  Options().General.Measurements = muCentimetres;
  EXPECT_EQ(Describe(dfmNoBreakSpaces),
            "tab stops: 1.27\xA0" "cm, 2.54\xA0" "cm centered, 3.81\xA0" "cm right, 5.08\xA0" "cm decimal, "
            "6.35\xA0" "cm bar");
  // -1 means no tab stops, which is a set value: silent by default, worded under dfmNegatives.
  p[paTabs] = -1;
  EXPECT_EQ(Describe(), "");
  EXPECT_EQ(Describe(dfmNegatives), "no tab stops");
}

TEST_F(DescribeFormatTest, ListKinds) {
  TAutoList numbered;  // level 0 numbered (format 0)
  // The record refers to the list by handle, so the list object has to stay alive while Describe
  // runs.
  p[paList] = static_cast<int32_t>(numbered.Handle());
  EXPECT_EQ(Describe(), "simple numbered list");
  TAutoList outline;
  outline.Simple = 0;
  p[paList] = static_cast<int32_t>(outline.Handle());
  // List levels count from 0, so 2 is worded as level 3.
  p[paListLevel] = 2;
  EXPECT_EQ(Describe(), "outline list (level 3)");
  // The level is still 2 here, but without a list it is not described.
  p[paList] = 0;  // no list
  EXPECT_EQ(Describe(), "");
}

}  // namespace
}  // namespace qv
