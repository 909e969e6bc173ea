// The OpenDocument reader through the loader's flat entry: packages are built from entries
// in memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocxTestSupport.h"
#include "document/model/FieldInstructions.h"
#include "document/structure/CharFormats.h"
#include "formats/word/OdtReader.h"
#include "foundation/FormatText.h"
#include "foundation/WinHelpers.h"
#include "TestSupport/TestPng.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include <sys/stat.h>

namespace qv {
namespace {

constexpr const char* kOdfNs =
    " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
    " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
    " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
    " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
    " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
    " xmlns:xlink=\"http://www.w3.org/1999/xlink\""
    " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\"";

// A package of content (the text body and automatic styles) and styles.xml's inner part.
std::string MakeOdt(const std::string& body, const std::string& styles = "",
                    const std::string& contentStyles = "",
                    const std::vector<test::TZipEntrySpec>& extra = {}) {
  test::TZipSpec shape;
  test::TZipEntrySpec entry;
  entry.Name = "mimetype";
  entry.Data = "application/vnd.oasis.opendocument.text";
  entry.Deflate = false;
  shape.Entries.push_back(entry);
  entry.Deflate = true;
  entry.Name = "content.xml";
  entry.Data = std::string("<office:document-content") + kOdfNs + "><office:automatic-styles>" +
               contentStyles + "</office:automatic-styles><office:body><office:text>" + body +
               "</office:text></office:body></office:document-content>";
  shape.Entries.push_back(entry);
  entry.Name = "styles.xml";
  entry.Data = std::string("<office:document-styles") + kOdfNs + ">" + styles + "</office:document-styles>";
  shape.Entries.push_back(entry);
  for (const test::TZipEntrySpec& e : extra) shape.Entries.push_back(e);
  return test::BuildZip(shape);
}

// The text of the paragraphs of the main text.
std::vector<std::string> MainText(const TDoc& doc) {
  std::vector<std::string> all = test::Dump(doc);
  all.resize(static_cast<size_t>(doc.StoryCounts[stMain]));
  return all;
}

std::vector<TField*> FieldsOfType(const TDoc& doc, int32_t type) {
  std::vector<TField*> out;
  for (int32_t i = 0; i < doc.Fields.Count(); ++i)
    if (doc.Fields.GetAs<TField>(i)->EntryType == type) out.push_back(doc.Fields.GetAs<TField>(i));
  return out;
}

class OdtReaderTest : public test::DocxReadFixture {
 protected:
  std::unique_ptr<TDoc> ReadOdt(const std::string& package, bool expected = true) {
    auto doc = std::make_unique<TDoc>(true);
    EXPECT_EQ(LoadOdtFromMemory(*doc, package), expected);
    return doc;
  }
};

TEST(OdtValues, LengthsColoursAndNumberFormats) {
  const struct {
    const char16_t* Text;
    int32_t Twips;
  } kLengths[] = {{u"10mm", 567}, {u"1cm", 567},  {u"12pt", 240}, {u"1in", 1440}, {u"2pc", 480},
                  {u"96px", 1440}, {u"50%", 50},  {u"7", 7},      {u"-1cm", -567}, {u"abc", 0},
                  {u"1e99999cm", 1}, {u"99999999999999in", 1 << 30}};
  for (const auto& c : kLengths) EXPECT_EQ(OdfLengthToTwips(c.Text), c.Twips) << std::u16string(c.Text).size();
  EXPECT_EQ(ParseOdfColor(u"#FF0000"), 0x0000FF);
  EXPECT_EQ(ParseOdfColor(u"#0000ff"), 0xFF0000);
  EXPECT_EQ(ParseOdfColor(u"#12345"), kAutoColor);
  EXPECT_EQ(ParseOdfColor(u"red"), kAutoColor);
  EXPECT_EQ(OdfNumFormat(u"i"), 3);
  EXPECT_EQ(OdfNumFormat(u"A"), 2);
  EXPECT_EQ(OdfNumFormat(u"1"), 0);
}

TEST_F(OdtReaderTest, BlanksTabsAndLineBreaks) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>a<text:s text:c=\"3\"/>b<text:s text:c=\"-2\"/>c<text:s/>d<text:tab/>e<text:line-break/>f</text:p>"
      "<text:p>g<text:s text:c=\"999999999\"/></text:p>"));
  const std::vector<std::string> text = MainText(*doc);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text[0], "a   bc d<tab>e<line>f|");
  // The count of blanks is capped.
  EXPECT_EQ(text[1].size(), 1u + 65535u + (text[1].back() == '|' ? 1u : 0u));
}

TEST_F(OdtReaderTest, BookmarkEndAtParagraphStartEndsThePreviousParagraph) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>one<text:bookmark-start text:name=\"m\"/>x</text:p><text:p><text:bookmark-end text:name=\"m\"/>two</text:p>"));
  const std::vector<TField*> marks = FieldsOfType(*doc, etBookmark);
  ASSERT_EQ(marks.size(), 1u);
  const TPar& first = *doc->Par(0);
  bool endInFirst = false;
  for (int32_t at = 0; at + kTagSize <= first.Text.Count(); ++at)
    if (first.Text.Data()[at] == 0 && first.Text.Data()[at + 1] == tcFieldEnd &&
        TagValue(first.Text.Data() + at) == marks[0]->Handle() && first.Text.Data()[at + 7] == 1)
      endInFirst = true;
  EXPECT_TRUE(endInFirst);
}

TEST_F(OdtReaderTest, TextBoxParagraphsFollowTheirParagraph) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>outer<draw:frame><draw:text-box><text:p>in1</text:p><text:p>in2</text:p></draw:text-box></draw:frame>"
      "</text:p><text:p>after</text:p>"));
  const std::vector<std::string> text = MainText(*doc);
  ASSERT_GE(text.size(), 4u);
  EXPECT_EQ(text[0], "outer|");
  EXPECT_EQ(text[1], "in1|");
  EXPECT_EQ(text[2], "in2|");
  EXPECT_EQ(text[3].substr(0, 5), "after");
}

constexpr const char* kMasterStyles =
    "<office:automatic-styles>"
    "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"10in\""
    " fo:page-height=\"12in\" fo:margin-left=\"1in\" fo:margin-right=\"1in\" fo:margin-top=\"1cm\""
    " fo:margin-bottom=\"1cm\"><style:columns fo:column-count=\"1000000000\"/></style:page-layout-properties>"
    "<style:header-style><style:header-footer-properties fo:min-height=\"0.5cm\" fo:margin-bottom=\"0.2cm\"/>"
    "</style:header-style></style:page-layout></office:automatic-styles>"
    "<office:master-styles><style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\">"
    "<style:header><text:p>Head</text:p></style:header></style:master-page></office:master-styles>";

TEST_F(OdtReaderTest, FirstParagraphTakesTheStandardMasterPage) {
  auto doc = ReadOdt(MakeOdt("<text:p>body</text:p>", kMasterStyles));
  ASSERT_GE(doc->SectionCount(), 1);
  const TSection& section = *doc->SectionAt(0);
  EXPECT_EQ(section.PageSetup.PageWidth, 14400);
  EXPECT_EQ(section.PageSetup.PageHeight, 17280);
  // The header's room: the larger of min-height and margin, added to the top margin.
  EXPECT_EQ(section.PageSetup.HeaderDistance, 567);
  EXPECT_EQ(section.PageSetup.MarginTop, 567 + 283);
  EXPECT_NE(section.HeaderFooters[1], 0u);
  EXPECT_EQ(section.PageSetup.OddEvenHeaders, 0);
  // A column count beyond the model's limit is clamped.
  EXPECT_EQ(section.Format.ColumnCount, kMaxColumns);
  const std::vector<std::string> all = test::Dump(*doc);
  EXPECT_NE(std::find(all.begin(), all.end(), "Head|"), all.end());
  EXPECT_EQ(MainText(*doc)[0].substr(0, 4), "body");
}

TEST_F(OdtReaderTest, TocOutlineLinksGetHeadingBookmarks) {
  auto doc = ReadOdt(MakeOdt(
      "<text:table-of-content><text:table-of-content-source text:outline-level=\"2\"/><text:index-body>"
      "<text:p><text:a xlink:href=\"#__RefHeading__1|outline\">First</text:a></text:p>"
      "<text:p><text:a xlink:href=\"#__RefHeading__2|outline\">Second</text:a></text:p>"
      "</text:index-body></text:table-of-content>"
      "<text:h text:outline-level=\"3\">Deep</text:h><text:h text:outline-level=\"1\">A</text:h>"
      "<text:p>body</text:p><text:h text:outline-level=\"2\">B</text:h>"));
  std::vector<std::string> names;
  for (TField* mark : FieldsOfType(*doc, etBookmark)) names.push_back(WideToSystemText(mark->Instruction));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"h1", "h2"}));
  std::vector<std::u16string> targets;
  for (TField* link : FieldsOfType(*doc, etField)) {
    if (link->FieldCode != kFieldHyperlink) continue;
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
    targets.push_back(bookmark);
  }
  EXPECT_EQ(targets, (std::vector<std::u16string>{u"h1", u"h2"}));
  const std::vector<TField*> tocs = [&] {
    std::vector<TField*> out;
    for (TField* f : FieldsOfType(*doc, etField))
      if (f->FieldCode == kFieldToc) out.push_back(f);
    return out;
  }();
  ASSERT_EQ(tocs.size(), 1u);
  EXPECT_EQ(tocs[0]->Instruction, u"TOC \\h \\o \"1-9\"");
}

TEST_F(OdtReaderTest, StylesResolveRelativeSizesLanguagesAndListLevels) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p text:style-name=\"Big\">big</text:p><text:p text:style-name=\"Raw\">raw</text:p>"
      "<text:list text:style-name=\"L1\"><text:list-item><text:p>item</text:p></text:list-item></text:list>",
      "<office:styles>"
      "<style:style style:name=\"Base\" style:family=\"paragraph\"><style:text-properties fo:font-size=\"12pt\"/></style:style>"
      "<style:style style:name=\"Big\" style:family=\"paragraph\" style:parent-style-name=\"Base\">"
      "<style:text-properties fo:font-size=\"120%\"/></style:style>"
      "<style:style style:name=\"Raw\" style:family=\"paragraph\">"
      "<style:text-properties fo:language=\"zxx\" fo:country=\"US\"/></style:style>"
      "<style:style style:name=\"Loop1\" style:family=\"paragraph\" style:parent-style-name=\"Loop2\"/>"
      "<style:style style:name=\"Loop2\" style:family=\"paragraph\" style:parent-style-name=\"Loop1\"/>"
      "<text:list-style style:name=\"L1\"><text:list-level-style-number text:level=\"1\" style:num-format=\"\"/>"
      "<text:list-level-style-number text:level=\"2\" style:num-format=\"i\" text:display-levels=\"2\""
      " style:num-suffix=\")\"/></text:list-style>"
      "</office:styles>"));
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 0)[caSize], 29);
  EXPECT_EQ(CharFormatAtOffset(*doc, 1, 0)[caLanguage], 0x400);
  const TPar& item = *doc->Par(2);
  TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(item.Format[paList]));
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->Levels[0].NumberFormat, 255);
  EXPECT_EQ(list->Levels[1].NumberFormat, 2);
  EXPECT_EQ(list->Levels[1].Text, std::u16string(u"\x0000.\x0001)", 4));
  // Based-on chains end inside the list.
  const TStyleList& styles = *doc->Styles;
  for (int32_t s = 0; s < styles.Count(); ++s) {
    int32_t steps = 0;
    for (int32_t c = styles[s].BasedOn; c >= 0; c = styles[c].BasedOn) ASSERT_LE(++steps, styles.Count());
  }
}

TEST_F(OdtReaderTest, NotesGoToTheirStories) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>see<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>note text</text:p></text:note-body></text:note>.</text:p>"
      "<text:p>end<text:note text:note-class=\"endnote\"><text:note-citation text:label=\"*\">*</text:note-citation>"
      "<text:note-body/></text:note></text:p>"));
  EXPECT_EQ(doc->StoryCounts[stFootnotes], 1);
  EXPECT_EQ(doc->StoryCounts[stEndnotes], 1);
  const std::vector<std::string> all = test::Dump(*doc);
  const int32_t main = doc->StoryCounts[stMain];
  EXPECT_EQ(all[static_cast<size_t>(main)], "<c17>note text|");
  EXPECT_EQ(all[static_cast<size_t>(main) + 1], "* |");
  EXPECT_EQ(MainText(*doc)[0], "see<c17>.|");
  ASSERT_EQ(FieldsOfType(*doc, etNoteText).size(), 2u);
  EXPECT_EQ(FieldsOfType(*doc, etNoteText)[1]->IsEndnote, 1);
}

TEST_F(OdtReaderTest, FieldsGetTheirInstructions) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p><text:page-number style:num-format=\"i\">iv</text:page-number>"
      "<text:date style:data-style-name=\"N1\">x</text:date><text:file-name text:display=\"full\"/>"
      "<text:chapter text:outline-level=\"2\"/></text:p>",
      "", "<number:date-style style:name=\"N1\" xmlns:number=\"n\"><number:day number:style=\"long\"/>"
      "<number:text>.</number:text><number:month/><number:text>.</number:text><number:year number:style=\"short\"/>"
      "</number:date-style>"));
  std::vector<std::u16string> instructions;
  for (TField* f : FieldsOfType(*doc, etField)) instructions.push_back(f->Instruction);
  ASSERT_EQ(instructions.size(), 4u);
  EXPECT_EQ(instructions[0], u"PAGE \\* roman");
  EXPECT_EQ(instructions[1], u"DATE \\@ \"dd.MM.yy\"");
  EXPECT_EQ(instructions[2], u"FILENAME \\p");
  EXPECT_EQ(instructions[3], u"STYLEREF \"Heading 2\"");
  EXPECT_EQ(MainText(*doc)[0], "ivx  |");
}

TEST_F(OdtReaderTest, PictureReferencesStayInsideThePackage) {
  test::TZipEntrySpec secret;
  secret.Name = "Pictures/a.png";
  secret.Data = "not a picture";
  auto doc = ReadOdt(MakeOdt(
      "<text:p>x<draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"../../etc/passwd\"/></draw:frame>"
      "<draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"/etc/passwd\"/></draw:frame>"
      "<draw:frame svg:width=\"1in\" svg:height=\"1in\"><draw:image xlink:href=\"Pictures/a.png\"/></draw:frame>y</text:p>",
      "", "", {secret}));
  EXPECT_EQ(MainText(*doc)[0], "xy|");
  EXPECT_EQ(doc->Objects.Count(), 0);
}

TEST_F(OdtReaderTest, NotAPackageFails) {
  auto doc = ReadOdt("plain bytes", false);
  (void)doc;
}

// Text is split into runs of one code page: Latin text is written as bytes, Greek in the
// font's Greek variant (and back), characters without an 8-bit form as UTF-16 tags; the
// soft hyphen and the no-break space become their special codes.
TEST_F(OdtReaderTest, TextIsSplitByCodePageWithFontVariants) {
  const struct {
    const char* name;
    const char* text;  // UTF-8
    std::string dump;
  } cases[] = {
      {"Latin", "caf\xC3\xA9", "caf\xE9|"},
      {"soft hyphen", "a\xC2\xAD" "b", "a<c16>b|"},
      {"no-break space", "a\xC2\xA0" "b", "a<nbsp>b|"},
      {"CJK", "\xE4\xB8\xAD", "<U+4E2D>|"},
      {"Greek", "x\xCE\xB1\xCE\xB2y", "x\xE1\xE2y|"},
  };
  for (const auto& c : cases) {
    auto doc = ReadOdt(MakeOdt(std::string("<text:p>") + c.text + "</text:p>"));
    EXPECT_EQ(MainText(*doc)[0], c.dump) << c.name;
  }
  auto doc = ReadOdt(MakeOdt("<text:p>x\xCE\xB1\xCE\xB2y</text:p>"));
  // The format at an offset is that of the character before it.
  const int32_t plain = CharFormatAtOffset(*doc, 0, 1)[caFont];
  const int32_t greek = CharFormatAtOffset(*doc, 0, 2)[caFont];
  EXPECT_NE(greek, plain);
  EXPECT_EQ(FontIndexInfo().CharSet(greek), 161);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 3)[caFont], greek);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 4)[caFont], plain);
}

// A span with a named text style: the run takes the style's values and the style as its
// character style, and leaves both behind it.
TEST_F(OdtReaderTest, NamedTextStyleIsTheRunsCharacterStyle) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>a<text:span text:style-name=\"Strong\">b</text:span>c</text:p>",
      "<office:styles><style:style style:name=\"Other\" style:family=\"text\"/>"
      "<style:style style:name=\"Strong\" style:family=\"text\">"
      "<style:text-properties fo:font-weight=\"bold\"/></style:style></office:styles>"));
  EXPECT_EQ(MainText(*doc)[0], "abc|");
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 2)[caBold], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 2)[caCharStyle], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 3)[caBold], 0);
  EXPECT_EQ(CharFormatAtOffset(*doc, 0, 3)[caCharStyle], -1);
}

// The default style's character values reach text that no style or span overrides: plain
// paragraphs, paragraphs of styles that leave them unset, table cells and notes.
TEST_F(OdtReaderTest, DefaultStyleCharacterValuesReachTheText) {
  auto doc = ReadOdt(MakeOdt(
      "<text:p>plain</text:p><text:p text:style-name=\"Body\">styled</text:p>"
      "<table:table><table:table-row><table:table-cell><text:p>cell</text:p></table:table-cell>"
      "</table:table-row></table:table>"
      "<text:p>see<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
      "<text:note-body><text:p>noted</text:p></text:note-body></text:note></text:p>"
      "<text:p text:style-name=\"Sans\">sans</text:p>",
      "<office:font-face-decls><style:font-face style:name=\"Liberation Serif\""
      " svg:font-family=\"'Liberation Serif'\"/><style:font-face style:name=\"DejaVu Sans\""
      " svg:font-family=\"'DejaVu Sans'\"/></office:font-face-decls>"
      "<office:styles><style:default-style style:family=\"paragraph\"><style:text-properties"
      " style:font-name=\"Liberation Serif\" fo:font-size=\"11pt\" fo:color=\"#112233\"/></style:default-style>"
      "<style:style style:name=\"Body\" style:family=\"paragraph\"><style:text-properties fo:font-weight=\"bold\"/>"
      "</style:style><style:style style:name=\"Sans\" style:family=\"paragraph\">"
      "<style:text-properties style:font-name=\"DejaVu Sans\"/></style:style></office:styles>"));
  ASSERT_NE(FontManager(), nullptr);
  const int32_t serif = FontManager()->RegisteredFontIndex("Liberation Serif");
  const int32_t sans = FontManager()->RegisteredFontIndex("DejaVu Sans");
  ASSERT_GE(serif, 0);
  ASSERT_NE(serif, DefaultCharFormat()[caFont]);
  const std::vector<std::string> all = test::Dump(*doc);
  auto parOf = [&](const std::string& start) {
    for (size_t p = 0; p < all.size(); ++p)
      if (all[p].find(start) != std::string::npos) return static_cast<int32_t>(p);
    return -1;
  };
  for (const char* text : {"plain", "styled", "cell", "see", "noted"}) {
    const int32_t p = parOf(text);
    ASSERT_GE(p, 0) << text;
    const int32_t at = static_cast<int32_t>(all[static_cast<size_t>(p)].find(text));
    const TCharFormat f = CharFormatAtOffset(*doc, p, std::string(text) == "noted" ? doc->ParLength(p) - 2 : at);
    EXPECT_EQ(f[caFont], serif) << text;
    EXPECT_EQ(f[caSize], 22) << text;
    EXPECT_EQ(f[caColor], 0x332211) << text;
  }
  EXPECT_EQ(CharFormatAtOffset(*doc, parOf("styled"), 0)[caBold], 1);
  EXPECT_EQ(CharFormatAtOffset(*doc, parOf("sans"), 0)[caFont], sans);
}

// A new page style right after a text:section starts a new page: the break at the section's
// end takes the kind, as does the one after a paragraph behind the section.
TEST_F(OdtReaderTest, PageStyleAfterASectionStartsANewPage) {
  const std::string styles =
      "<office:automatic-styles>"
      "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"8.5in\""
      " fo:page-height=\"11in\" style:print-orientation=\"portrait\"/></style:page-layout>"
      "<style:page-layout style:name=\"pm2\"><style:page-layout-properties fo:page-width=\"11in\""
      " fo:page-height=\"8.5in\" style:print-orientation=\"landscape\"/></style:page-layout>"
      "</office:automatic-styles><office:master-styles>"
      "<style:master-page style:name=\"Standard\" style:page-layout-name=\"pm1\"/>"
      "<style:master-page style:name=\"Landscape\" style:page-layout-name=\"pm2\"/></office:master-styles>";
  const std::string content =
      "<style:style style:name=\"P1\" style:family=\"paragraph\" style:master-page-name=\"Landscape\"/>"
      "<style:style style:name=\"S1\" style:family=\"section\"/>";
  const struct {
    const char* Body;
    const char* Landscape;
  } cases[] = {
      {"<text:p>portrait</text:p><text:section text:style-name=\"S1\" text:name=\"s\"><text:p>inside</text:p>"
       "</text:section><text:p text:style-name=\"P1\">wide</text:p>", "wide"},
      {"<text:section text:style-name=\"S1\" text:name=\"s\"><text:p>inside</text:p></text:section>"
       "<text:p>behind</text:p><text:p text:style-name=\"P1\">wide</text:p>", "wide"},
  };
  for (const auto& c : cases) {
    auto doc = ReadOdt(MakeOdt(c.Body, styles, content));
    const std::vector<std::string> text = MainText(*doc);
    int32_t wide = -1;
    for (size_t p = 0; p < text.size(); ++p)
      if (text[p].rfind(c.Landscape, 0) == 0) wide = static_cast<int32_t>(p);
    ASSERT_GT(wide, 0) << c.Body;
    // The section ending just before the landscape text ends with a page break, and the
    // landscape text's section has the landscape page.
    const TSection* ending = doc->Par(wide - 1)->SectionBreak();
    ASSERT_NE(ending, nullptr) << c.Body;
    EXPECT_EQ(ending->Format.BreakKind, sbNewPage) << c.Body;
    const TSection* landscape = doc->SectionAt(doc->SectionCount() - 1);
    EXPECT_EQ(landscape->PageSetup.PageWidth, 15840) << c.Body;
    EXPECT_NE(ending, landscape);
    // Breaks inside the portrait part stay continuous.
    for (int32_t p = 0; p < wide - 1; ++p) {
      if (const TSection* s = doc->Par(p)->SectionBreak()) {
        EXPECT_EQ(s->Format.BreakKind, sbContinuous) << p;
      }
    }
  }
}

// A frame's picture adopts the file it was extracted to and is scaled to the frame.
TEST_F(OdtReaderTest, FramePictureKeepsItsExtractedFile) {
  test::TZipEntrySpec image;
  image.Name = "Pictures/p.png";
  image.Data = test::TTestPng::Solid(96, 48, 0x00FF00);
  auto doc = ReadOdt(MakeOdt(
      "<text:p>x<draw:frame svg:width=\"2in\" svg:height=\"1in\"><draw:image xlink:href=\"Pictures/p.png\"/>"
      "</draw:frame>y</text:p>",
      "", "", {image}));
  ASSERT_EQ(doc->Objects.Count(), 1);
  auto* picture = doc->Objects.GetAs<TDocObject>(0);
  const std::string file = picture->PictureFile();
  ASSERT_FALSE(file.empty());
  struct stat info {};
  EXPECT_EQ(::stat(file.c_str(), &info), 0) << file;
  EXPECT_EQ(picture->Image().ReadData(), image.Data);
  EXPECT_EQ(picture->Format.ScaleX, MulDiv(2880, 100, picture->Format.Width));
}

}  // namespace
}  // namespace qv
