// The OpenDocument reader over the checked-in fixtures (tests/fixtures/odt, made by its
// make_fixtures.py): styles, both list position modes, notes, a section with columns, two
// master pages with headers, fields, a table of contents and a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "DocxTestSupport.h"
#include "document/structure/CharFormats.h"
#include "formats/word/OdtReader.h"
#include "foundation/FormatText.h"

namespace qv {
namespace {

class OdtFixturesTest : public test::DocxReadFixture {
 protected:
  std::unique_ptr<TDoc> ReadFixture(const std::string& name) {
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_TRUE(LoadOdtFromMemory(*doc, test::ReadFile(std::string(QV_FIXTURES) + "/odt/" + name)));
    return doc;
  }
  // The main-text paragraph that starts with the text; -1 when none.
  static int32_t FindParagraph(const TDoc& doc, const std::string& start) {
    const std::vector<std::string> text = test::Dump(doc);
    for (int32_t p = 0; p < doc.StoryCounts[stMain]; ++p)
      if (text[static_cast<size_t>(p)].rfind(start, 0) == 0) return p;
    return -1;
  }
};

TEST_F(OdtFixturesTest, RichDocumentLayoutListsAndNotes) {
  auto doc = ReadFixture("rich.odt");
  // Sections: the portrait text, the two-column section, the text behind it, the landscape page.
  ASSERT_EQ(doc->SectionCount(), 4);
  EXPECT_EQ(doc->SectionAt(0)->PageSetup.PageWidth, 11906);
  EXPECT_EQ(doc->SectionAt(1)->Format.ColumnCount, 2);
  EXPECT_EQ(doc->SectionAt(1)->Format.LineBetween, 1);
  EXPECT_EQ(doc->SectionAt(2)->Format.ColumnCount, 1);
  const TSection& landscape = *doc->SectionAt(3);
  EXPECT_EQ(landscape.PageSetup.Landscape, 1);
  EXPECT_EQ(landscape.PageNumberFormat, pnLowerRoman);
  EXPECT_EQ(landscape.PageNumberStart, 1);
  EXPECT_NE(landscape.HeaderFooters[1], doc->SectionAt(0)->HeaderFooters[1]);
  EXPECT_NE(doc->SectionAt(0)->HeaderFooters[1], 0u);
  // Lists: label-width positions add to the paragraph's indent; label-alignment ones give it.
  const TPar& bullet = *doc->Par(FindParagraph(*doc, "Bullet one"));
  const TPar& one = *doc->Par(FindParagraph(*doc, "Number one"));
  const TPar& letter = *doc->Par(FindParagraph(*doc, "Letter a"));
  const TPar& two = *doc->Par(FindParagraph(*doc, "Number two"));
  EXPECT_EQ(bullet.Format[paLeftIndent], 363);
  EXPECT_EQ(one.Format[paLeftIndent], 720);
  EXPECT_EQ(one.Format[paFirstIndent], -363);
  EXPECT_EQ(letter.Format[paListLevel], 1);
  EXPECT_EQ(two.Format[paList], one.Format[paList]);  // continued by xml:id
  EXPECT_NE(bullet.Format[paList], one.Format[paList]);
  TAutoList* numbers = HandleTo<TAutoList>(static_cast<uint32_t>(one.Format[paList]));
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->Levels[1].NumberFormat, 4);
  EXPECT_EQ(numbers->Levels[1].Follow, lfSpace);
  // Notes, headers and meta data.
  EXPECT_EQ(doc->StoryCounts[stFootnotes], 1);
  EXPECT_EQ(doc->StoryCounts[stEndnotes], 1);
  EXPECT_EQ(doc->SectionAt(0)->FootnoteSettings.Position, 1);
  EXPECT_EQ(doc->SectionAt(0)->EndnoteSettings.NumberFormat, 2);
  EXPECT_EQ(doc->Properties.Title, u"Rich fixture");
  EXPECT_EQ(doc->Properties.Keywords, u"odt, fixture");
  EXPECT_EQ(doc->Zoom, 120);
  // Relative sizes: 130 % of 14 pt.
  const int32_t heading = FindParagraph(*doc, "Introduction");
  EXPECT_EQ(CharFormatAtOffset(*doc, heading, 0)[caSize], 36);
  EXPECT_EQ(CharFormatAtOffset(*doc, heading, 0)[caBold], 1);
  // The picture, scaled to its frame (2 cm over 8 pixels).
  ASSERT_EQ(doc->Objects.Count(), 1);
  const auto* picture = doc->Objects.GetAs<TDocObject>(0);
  EXPECT_GT(picture->Format.ScaleX, 100);
}

TEST_F(OdtFixturesTest, RichDocumentFieldsAndLinks) {
  auto doc = ReadFixture("rich.odt");
  std::vector<std::u16string> fields;
  std::vector<std::string> bookmarks;
  for (int32_t i = 0; i < doc->Fields.Count(); ++i) {
    const TField& f = *doc->Fields.GetAs<TField>(i);
    if (f.EntryType == etField) fields.push_back(f.Instruction);
    if (f.EntryType == etBookmark) bookmarks.push_back(WideToSystemText(f.Instruction));
  }
  for (const std::u16string expected :
       {u"TOC \\h \\o \"1-9\"", u"PAGE", u"NUMPAGES", u"DATE \\@ \"dd.MM.yyyy\""})
    EXPECT_NE(std::find(fields.begin(), fields.end(), expected), fields.end()) << WideToSystemText(expected);
  std::sort(bookmarks.begin(), bookmarks.end());
  EXPECT_EQ(bookmarks, (std::vector<std::string>{"h1", "h2"}));
  // Both headings carry a bookmark at their start.
  for (const char* heading : {"Introduction", "Lists and notes"}) {
    const TPar& par = *doc->Par(FindParagraph(*doc, heading));
    ASSERT_GE(par.Text.Count(), kTagSize);
    EXPECT_EQ(par.Text.Data()[1], tcFieldStart) << heading;
  }
}

TEST_F(OdtFixturesTest, PandocDocumentReads) {
  auto doc = ReadFixture("pandoc.odt");
  EXPECT_GE(FindParagraph(*doc, "First heading"), 0) << ::testing::PrintToString(test::Dump(*doc));
  EXPECT_GE(FindParagraph(*doc, "nested number"), 0);
  EXPECT_EQ(doc->StoryCounts[stFootnotes], 1);
}

}  // namespace
}  // namespace qv
