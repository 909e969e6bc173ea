// Packages in the shapes that two common producers write (tests/fixtures/docx, made by
// make_fixtures.py there): the styles, based-on links, fonts and list formats that their
// styles.xml and numbering.xml declare arrive in the document.
#include <gtest/gtest.h>

#include "DocxTestSupport.h"

namespace qv {
namespace {

// The tests load a whole package and look styles up by name and lists by number, so they do not
// depend on the order in which the reader stores them.
class DocxFixturesTest : public test::DocxReadFixture {
 protected:
  std::unique_ptr<TDoc> ReadFixture(const std::string& name) {
    return ReadDocx(test::ReadFile(std::string(QV_FIXTURES) + "/docx/" + name));
  }
  // Formats hold a font as an index, not a name. Registering the name with the same arguments
  // gives the index to compare with.
  static int32_t Font(const char* name) { return FontManager()->RegisterFont(name, kMixed, false); }
  // The name of the style's parent; "-" for none.
  static std::string Parent(const TStyleList& styles, const char* name) {
    const int32_t index = styles.FindByName(name);
    // A style that is absent gives "missing" and not "-", so it cannot pass for a style without a
    // parent.
    if (index < 0) return "missing";
    const int32_t base = styles[index].BasedOn;
    return base < 0 ? "-" : styles[base].Name;
  }
  // Finds the list by its ListId, the w:numId of numbering.xml. The search runs from the end, so
  // the last list with the number wins, and it gives null when none has it.
  static const TAutoList* ListNumbered(const TDoc& doc, int32_t number) {
    for (int32_t i = doc.Lists.Count() - 1; i >= 0; --i)
      if (doc.Lists.GetAs<TAutoList>(i)->ListId == number) return doc.Lists.GetAs<TAutoList>(i);
    return nullptr;
  }
};

TEST_F(DocxFixturesTest, OfficeSuiteShape) {
  auto doc = ReadFixture("suite-styles.docx");
  const TStyleList& styles = *doc->Styles;
  // Each pair is a style and its direct parent only. Heading 1 names Heading, which in turn names
  // Normal, so a reader that flattened the chain would fail here.
  const std::pair<const char*, const char*> parents[] = {
      {"Normal", "-"},       {"Heading", "Normal"}, {"Body Text", "Normal"}, {"List", "Body Text"},
      {"Caption", "Normal"}, {"Index", "Normal"},   {"Heading 1", "Heading"}};
  for (const auto& [name, parent] : parents) EXPECT_EQ(Parent(styles, name), parent) << name;
  EXPECT_EQ(styles.FindByName("Bullets"), -1);  // character styles stay with the reader
  const TStyle& heading = styles[styles.FindByName("Heading")];
  // NextStyle holds an index into the style list, hence the comparison with a lookup by name.
  EXPECT_EQ(heading.NextStyle, styles.FindByName("Body Text"));
  EXPECT_EQ(heading.CharDiff[caFont], Font("Liberation Sans"));
  // Sizes are in half-points, so 28 is 14 points.
  EXPECT_EQ(heading.CharDiff[caSize], 28);
  EXPECT_EQ(styles[styles.FindByName("Normal")].CharDiff[caFont], Font("Liberation Serif"));
  EXPECT_EQ(styles[styles.FindByName("Caption")].CharDiff[caItalic], 1);
  const TStyle& body = styles[styles.FindByName("Body Text")];
  // With paMultiple at 1 the spacing counts in 240ths of a line: 276 / 240 is 1.15 lines.
  EXPECT_EQ(body.ParDiff[paLineSpacing], 276);
  EXPECT_EQ(body.ParDiff[paMultiple], 1);
  EXPECT_EQ(doc->DefaultTabWidth, 709);
  // Lists: bullets in nine levels, and the outline list the heading names.
  ASSERT_EQ(doc->Lists.Count(), 2);
  const TAutoList& bullets = *ListNumbered(*doc, 1);
  // 23 is the number format for bullets; DocxPropertiesTest gets the same value from w:numFmt
  // "bullet".
  EXPECT_EQ(bullets.Levels[0].NumberFormat, 23);
  EXPECT_EQ(bullets.Levels[0].Text, u"\u25cf");
  EXPECT_EQ(bullets.Levels[1].Text, u"\u25e6");
  EXPECT_EQ(bullets.Levels[0].CharFormat[caFont], Font("OpenSymbol"));
  // Levels count from 0, so this is the fourth. Its text starts at 2880 twips and the negative
  // first indent hangs the bullet 360 to the left, at 2520.
  EXPECT_EQ(bullets.Levels[3].ParFormat[paLeftIndent], 2880);
  EXPECT_EQ(bullets.Levels[3].ParFormat[paFirstIndent], -360);
  const TAutoList& outline = *ListNumbered(*doc, 2);
  EXPECT_EQ(outline.Levels[2].NumberFormat, 0);
  // A level number stands in the text as the character with that value, counted from 0, so this is
  // "%1.%2.%3." in numbering.xml. The length 6 must be given: the text begins with a null
  // character, at which a plain literal would end.
  EXPECT_EQ(outline.Levels[2].Text, std::u16string(u"\0.\1.\2.", 6));
  // A style refers to its list by handle, not by the number in the file.
  EXPECT_EQ(styles[styles.FindByName("Heading 1")].ParDiff[paList], static_cast<int32_t>(HandleOf(&outline)));
}

TEST_F(DocxFixturesTest, ConverterShape) {
  auto doc = ReadFixture("converter-styles.docx");
  const TStyleList& styles = *doc->Styles;
  const std::pair<const char*, const char*> parents[] = {
      {"Normal", "-"},           {"Body Text", "Normal"}, {"First Paragraph", "Body Text"},
      {"Compact", "Body Text"},  {"Title", "Normal"},     {"heading 1", "Normal"},
      {"heading 2", "Normal"},   {"Source Code", "Normal"}};
  for (const auto& [name, parent] : parents) EXPECT_EQ(Parent(styles, name), parent) << name;
  // Styles that are not paragraph styles stay out of the document's list, as with Bullets above.
  EXPECT_EQ(styles.FindByName("Table"), -1);
  EXPECT_EQ(styles.FindByName("Verbatim Char"), -1);
  const TStyle& heading = styles[styles.FindByName("heading 1")];
  EXPECT_EQ(heading.CharDiff[caFont], Font("Calibri"));  // the theme's major font
  EXPECT_EQ(heading.CharDiff[caBold], 1);
  // Colours keep red in the lowest byte, so this is 4F8 1BD in the file's order of red, green and
  // blue: red 4F, green 81, blue BD.
  EXPECT_EQ(heading.CharDiff[caColor], 0xBD814F);
  EXPECT_EQ(heading.NextStyle, styles.FindByName("Body Text"));
  // Outline levels count from 0, so 0 is the topmost and differs from a level left unset.
  EXPECT_EQ(heading.ParDiff[paOutlineLevel], 0);
  EXPECT_EQ(styles[styles.FindByName("Title")].ParDiff[paAlignment], 1);
  EXPECT_EQ(styles[styles.FindByName("Compact")].ParDiff[paSpaceBefore], 36);
  EXPECT_EQ(doc->Properties.Title, u"Converted");
  EXPECT_EQ(doc->Zoom, 90);
  ASSERT_EQ(doc->Lists.Count(), 2);
  const TAutoList& bullets = *ListNumbered(*doc, 1000);
  EXPECT_EQ(bullets.Levels[0].NumberFormat, 23);
  EXPECT_EQ(bullets.Levels[0].Text, u"\u2022");
  EXPECT_EQ(bullets.Levels[1].Text, u"\u2013");
  const TAutoList& numbers = *ListNumbered(*doc, 1001);
  EXPECT_EQ(numbers.Levels[1].NumberFormat, 4);
  EXPECT_EQ(numbers.Levels[2].NumberFormat, 2);
  // The second level shows its own number only: character 1 for the level, then the dot.
  EXPECT_EQ(numbers.Levels[1].Text, std::u16string(u"\1.", 2));
  EXPECT_EQ(numbers.Levels[1].ParFormat[paLeftIndent], 960);
  EXPECT_EQ(numbers.Levels[1].ParFormat[paTabs], kMixed);  // the "num" stop is skipped
}

}  // namespace
}  // namespace qv
