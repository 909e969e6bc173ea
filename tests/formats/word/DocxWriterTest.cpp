// The DOCX writer: documents read from RTF or built here are written as packages, taken
// apart again and compared part by part; property elements are checked on their own.
#include "formats/word/DocxWriter.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "DocxWriterTestSupport.h"
#include "XmlDump.h"
#include "document/model/DocPictures.h"
#include "document/model/StreamBuilder.h"
#include "document/structure/TableFixture.h"
#include "formats/word/DocxWriterState.h"
#include "foundation/ICommandManager.h"
#include "foundation/DateTime.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"

namespace qv::test {
namespace {

// Writes documents as DOCX packages and checks the XML parts inside. Sources come from RTF, or
// from stream and table builders where the exact order of marks matters; WriteDocxBytes gives the
// package and TDocxPackage opens it, so that elements can be looked up or dumped as text.
// DocxPropertiesOutTest goes around the package and calls the writer's property methods on a bare
// XML node. Further tests save through Write to a real file, to check what is left on disk after a
// success and after a failure. Lookups that find nothing give the shared EmptyXmlNode, which the
// tests compare against to show that an element is absent.
class DocxWriterTest : public DocxWriterFixture {};

// ---- Package, properties and settings ----

TEST_F(DocxWriterTest, APlainDocumentGivesTheEightParts) {
  auto doc = Read("{\\rtf1\\ansi{\\fonttbl{\\f0 Times New Roman;}}\\f0 Hello world.\\par}");
  const std::string bytes = WriteDocxBytes(*doc);
  ASSERT_FALSE(bytes.empty());
  TDocxPackage pkg(bytes);
  // The list is compared whole, so a part written without need, such as numbering or footnotes for
  // this plain text, fails the test as well.
  EXPECT_EQ(pkg.Names(), (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels", "docProps/app.xml",
                                                   "docProps/core.xml", "word/_rels/document.xml.rels",
                                                   "word/document.xml", "word/settings.xml", "word/styles.xml"}));
  const std::string document = pkg.Bytes("word/document.xml");
  // The rfind from position 0 can only match at the very start, so this checks that the
  // declaration and the root are the first bytes, with nothing before them.
  EXPECT_EQ(document.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r<w:document", 0), 0u);
  // The document's relationships count from rId0, unlike those of the package root, whose third
  // entry is rId3.
  EXPECT_EQ(DumpXml(*pkg.Xml("word/_rels/document.xml.rels")),
            "Relationships[xmlns=http://schemas.openxmlformats.org/package/2006/relationships]{"
            "Relationship[Id=rId0,Type=http://schemas.openxmlformats.org/officeDocument/2006/relationships/settings,"
            "Target=settings.xml],"
            "Relationship[Id=rId1,Type=http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles,"
            "Target=styles.xml]}");
  TXML* rels = pkg.Xml("_rels/.rels");
  ASSERT_EQ(rels->Count(), 3);
  EXPECT_EQ(AttrOf(rels->Child(0), "Target"), "word/document.xml");
  EXPECT_EQ(AttrOf(rels->Child(2), "Id"), "rId3");
  TXML* types = pkg.Xml("[Content_Types].xml");
  ASSERT_GE(types->Count(), 2);
  EXPECT_EQ(AttrOf(types->Child(0), "Extension"), "rels");
  EXPECT_EQ(AttrOf(types->Child(1), "Extension"), "xml");
  // The nine namespaces in order, then the body with the paragraph and the final section.
  TXML* root = pkg.Xml("word/document.xml");
  EXPECT_EQ(XmlAttrNames().Strings(root->FirstAttr), "xmlns:ve");
  // LastAttr is the position of the last attribute itself, not one past it, so nine attributes
  // give a difference of 8.
  EXPECT_EQ(root->LastAttr - root->FirstAttr, 8);
  EXPECT_EQ(XmlAttrNames().Strings(root->LastAttr), "xmlns:wne");
  EXPECT_EQ(TextOf(root), "Hello world.");
  TXML* body = root->FindChild("w:body");
  ASSERT_GT(body->Count(), 0);
  // The final section's properties have to be the last child of w:body; the schema allows no
  // paragraph behind them.
  EXPECT_EQ(body->Child(body->Count() - 1)->Name, "w:sectPr");
}

TEST_F(DocxWriterTest, CorePropertiesAndCaretItems) {
  struct {
    const char* name;
    double created, revised;
    bool caretOption;
    bool modified, caretItems;
  } cases[] = {
      {"equal dates, no caret", 45000.5, 45000.5, false, false, false},
      {"later revision, caret saved", 45000.5, 45001.25, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = Read("{\\rtf1\\ansi One.\\par Two.\\par}");
    // The options are shared by the program, so the switch is set in both cases, to false as well,
    // and no case depends on the one before.
    Options().LoadSave.SaveCaretPos = c.caretOption;
    doc->Properties.Author = "Ann";
    doc->Properties.CreationTime = c.created;
    doc->Properties.RevisionTime = c.revised;
    doc->Properties.Title = u"A title";
    // The caret is placed in both cases, so the option alone decides whether its items are
    // written.
    doc->Caret.Par = 1;
    doc->Caret.Offset = 2;
    const std::string bytes = WriteDocxBytes(*doc);
    TDocxPackage pkg(bytes);
    TXML* core = pkg.Xml("docProps/core.xml");
    EXPECT_EQ(WideToUtf8(core->FindChild("dc:creator")->Text), "Ann");
    EXPECT_EQ(WideToUtf8(core->FindChild("dcterms:created")->Text), IsoDateTimeText(c.created));
    EXPECT_EQ(AttrOf(core->FindChild("dcterms:created"), "xsi:type"), "dcterms:W3CDTF");
    // The modification date is left out when it equals the creation date (45000.5 twice) and
    // written when it is later (45001.25).
    EXPECT_EQ(core->FindChild("dcterms:modified") != EmptyXmlNode(), c.modified);
    EXPECT_EQ(WideToUtf8(core->FindChild("dc:title")->Text), "A title");
    TXML* app = pkg.Xml("docProps/app.xml");
    EXPECT_EQ(WideToUtf8(app->FindChild("Application")->Text), "Quorvane Word Processor");
    EXPECT_EQ(WideToUtf8(app->FindChild("qvr:appVersion")->Text), "3.2.9.0");
    EXPECT_EQ(app->FindChild("qvr:caretPosPar") != EmptyXmlNode(), c.caretItems);
    if (c.caretItems) {
      EXPECT_EQ(WideToUtf8(app->FindChild("qvr:caretPosChar")->Text), "2");
    }
    // The version is also expected as an XML comment in the raw bytes, besides the element checked
    // above.
    EXPECT_NE(pkg.Bytes("docProps/app.xml").find("<!-- qvr:appVersion=3.2.9.0 -->"), std::string::npos);
  }
}

TEST_F(DocxWriterTest, SettingsPart) {
  auto doc = Read("{\\rtf1\\ansi\\deftab360\\hyphauto1\\hyphcaps0\\hyphhotz300 Text{\\footnote{\\chftn Note.}}\\par}");
  // The page width mode goes out as "bestFit", and the percentage of 125 is still written beside
  // it.
  doc->ZoomMode = zmPageWidth;
  doc->Zoom = 125;
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  TXML* settings = pkg.Xml("word/settings.xml");
  EXPECT_EQ(DumpXml(*settings->FindChild("w:zoom")), "w:zoom[w:val=bestFit,w:percent=125]");
  EXPECT_EQ(AttrOf(settings->FindChild("w:defaultTabStop"), "w:val"), "360");
  EXPECT_NE(settings->FindChild("w:autoHyphenation"), EmptyXmlNode());
  // \hyphcaps0 turns hyphenation of capitals off, which DOCX states the other way round, with an
  // element that forbids it.
  EXPECT_NE(settings->FindChild("w:doNotHyphenateCaps"), EmptyXmlNode());
  EXPECT_EQ(AttrOf(settings->FindChild("w:hyphenationZone"), "w:val"), "300");
  // Ids 0 and 1 are the two separator notes that open the footnotes part; the document's own note
  // is not listed here.
  EXPECT_EQ(DumpXml(*settings->FindChild("w:footnotePr")),
            "w:footnotePr{w:footnote[w:id=0],w:footnote[w:id=1]}");
  // The text has a footnote but no endnote, so the settings must not mention endnotes.
  EXPECT_EQ(settings->FindChild("w:endnotePr"), EmptyXmlNode());
}

// ---- Property elements ----

class DocxPropertiesOutTest : public DocxWriterFixture {
 protected:
  std::string Par(const TParFormat& format) {
    TXML* holder = ParseXml("<x/>");
    std::string out;
    // A null result means that there was nothing to write, and gives an empty string. The dump is
    // made before the holder's tree is freed, since the properties are written under that holder.
    if (TXML* pPr = writer_->WriteParagraphProperties(format, holder)) out = DumpXml(*pPr);
    holder->FreeTree();
    return out;
  }
  std::string Run(const TCharFormat& format) {
    TXML* holder = ParseXml("<x/>");
    writer_->WriteRunProperties(format, holder);
    // The result is picked up from the holder's first child; a holder without children means that
    // no w:rPr was made.
    const std::string out = holder->Count() > 0 ? DumpXml(*holder->Child(0)) : std::string();
    holder->FreeTree();
    return out;
  }
  void SetUp() override {
    DocxWriterFixture::SetUp();
    doc_ = std::make_unique<TDoc>(true);
    // The order matters: the context is built over the document and the options, and the writer
    // over the context.
    context_ = std::make_unique<TWriteContext>(*doc_, options_);
    writer_ = std::make_unique<docxout::TDocxWriter>(*context_, Path("parts"));
  }
  void TearDown() override {
    // Taken down in the reverse order of SetUp: the writer first, then its context, then the
    // document, and the fixture's own clean-up last.
    writer_.reset();
    context_.reset();
    doc_.reset();
    DocxWriterFixture::TearDown();
  }
  std::unique_ptr<TDoc> doc_;
  TDocSavingOptions options_;
  std::unique_ptr<TWriteContext> context_;
  std::unique_ptr<docxout::TDocxWriter> writer_;
};

TEST_F(DocxPropertiesOutTest, ParagraphProperties) {
  // Signs and special values choose the output. A first line indent of -360 becomes w:hanging=360.
  // A line spacing of -300 without the multiple flag is an exact 300, while 360 with the flag is
  // "auto". Space before of -20 stands for automatic spacing and goes out as 280 with the
  // autospacing switch. A level without a list gets w:numId 0.
  struct {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> values;
    const char* expected;
  } cases[] = {
      {"nothing set", {}, ""},
      {"hanging indent", {{paFirstIndent, -360}, {paLeftIndent, 720}},
       "w:pPr{w:ind[w:left=720,w:hanging=360]}"},
      {"automatic space before", {{paSpaceBefore, -20}}, "w:pPr{w:spacing[w:before=280,w:beforeAutospacing=1]}"},
      {"space after and exact line", {{paSpaceAfter, 120}, {paLineSpacing, -300}, {paMultiple, 0}},
       "w:pPr{w:spacing[w:after=120,w:afterAutospacing=0,w:line=300,w:lineRule=exact]}"},
      {"multiple line", {{paLineSpacing, 360}, {paMultiple, 1}}, "w:pPr{w:spacing[w:line=360,w:lineRule=auto]}"},
      {"level without list", {{paListLevel, 2}}, "w:pPr{w:numPr{w:ilvl[w:val=2],w:numId[w:val=0]}}"},
      {"switches in index order", {{paNoSpaceSameStyle, 1}, {paAlignment, 3}, {paKeepNext, 0}, {paOutlineLevel, 1}},
       "w:pPr{w:jc[w:val=both],w:keepNext[w:val=0],w:contextualSpacing,w:outlineLvl[w:val=1]}"},
      {"style 0 is not named", {{paStyle, 0}, {paKeepTogether, 1}}, "w:pPr{w:keepLines}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // All attributes start as mixed, which means unset, and unset ones are not written. That is
    // why a switch set to 0 still goes out as w:val=0: off differs from not given.
    TParFormat f = MixedParFormat();
    for (const auto& [a, v] : c.values) f[static_cast<size_t>(a)] = v;
    EXPECT_EQ(Par(f), c.expected);
  }
}

TEST_F(DocxPropertiesOutTest, RunProperties) {
  // Colours are stored with red in the lowest byte and written red first, so 0x00336699 becomes
  // 996633. The vertical offset is in points but w:position is in half points, so 3 becomes 6.
  // Pure yellow has a name in w:highlight; the other colour tried has none there and falls back to
  // shading. The underline is written last although it comes first in the case's values.
  struct {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> values;
    const char* expected;
  } cases[] = {
      {"nothing set", {}, ""},
      {"yellow highlight", {{caHighlight, 0x00FFFF}}, "w:rPr{w:highlight[w:val=yellow]}"},
      {"other highlight as shading, red first", {{caHighlight, 0x00336699}}, "w:rPr{w:shd[w:fill=996633]}"},
      {"underline last, with colour", {{caUnderline, 3}, {caUnderlineColor, 0x0000FF}, {caBold, 1}, {caSize, 24}},
       "w:rPr{w:sz[w:val=24],w:b,w:u[w:val=double,w:color=FF0000]}"},
      {"switch off, offset in half points", {{caItalic, 0}, {caVertOffset, 3}, {caScript, 1}},
       "w:rPr{w:i[w:val=0],w:vertAlign[w:val=superscript],w:position[w:val=6]}"},
      {"no proofing", {{caLanguage, 1024}}, "w:rPr{w:noProof[w:val=1]}"},
      {"automatic colour", {{caColor, kAutoColor}}, "w:rPr{w:color[w:val=auto]}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting from a fully mixed format limits the output to the attributes named by the case, so
    // the expected text can be compared whole.
    TCharFormat f = MixedCharFormat();
    for (const auto& [a, v] : c.values) f[static_cast<size_t>(a)] = v;
    EXPECT_EQ(Run(f), c.expected);
  }
}

TEST(DocxWriterTexts, ColoursAndPointsIgnoreTheLocale) {
  EXPECT_EQ(DocxColorText(kAutoColor), "auto");
  // The lowest byte 0x12 is red, then 0x34 green and 0x56 blue, so the text reads in the opposite
  // order to the number.
  EXPECT_EQ(DocxColorText(0x00563412), "123456");
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // The name is copied at once because the pointer from setlocale may be overwritten by the next
  // call, which comes right below.
  const std::string saved = previous ? previous : "C";
  // A null result means that the locale is not installed and nothing has changed; the checks then
  // run under the old locale, and the test reports itself as skipped at the end.
  const bool comma = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(DocxPointsText(1.5), "1.5");
  EXPECT_EQ(DocxPointsText(72), "72");
  EXPECT_EQ(DocxPointsText(0.05), "0.05");
  // The locale belongs to the whole process, so it is put back before the skip can leave the
  // function; otherwise later tests would format numbers with a comma.
  std::setlocale(LC_NUMERIC, saved.c_str());
  if (!comma) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

// ---- Styles and numbering ----

TEST_F(DocxWriterTest, StyleIdsAndReductions) {
  auto doc = Read(
      "{\\rtf1\\ansi{\\stylesheet{\\s0 Normal;}{\\s1\\b Strong Base;}{\\s2\\b\\sbasedon1 Heading-1!;}"
      "{\\s3\\i\\sbasedon1\\snext0 Heading 1;}}\\s2 Text\\par}");
  ASSERT_NE(doc->Styles, nullptr);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  TXML* styles = pkg.Xml("word/styles.xml");
  // Styles are found by their written name, because their ids are what is being tested. The
  // built-in "Heading 1" is written in lower case, as "heading 1".
  std::map<std::string, TXML*> byName;
  for (TXML* style : AllXml(styles, "w:style")) byName[AttrOf(style->FindChild("w:name"), "w:val")] = style;
  // The names must be known to exist before they are used: the map's [] would insert a null
  // pointer for a missing one, and the lines below would follow it.
  ASSERT_TRUE(byName.count("heading 1") && byName.count("Heading-1!") && byName.count("Strong Base"));
  // Ids are given from the last style to the first: the later one keeps the letters.
  EXPECT_EQ(AttrOf(byName["heading 1"], "w:styleId"), "Heading1");
  // "Heading 1" and "Heading-1!" both reduce to "Heading1" once only letters and digits are kept.
  // The later style has taken that id, so this one gets a numbered name instead.
  EXPECT_EQ(AttrOf(byName["Heading-1!"], "w:styleId"), "Style0");
  EXPECT_EQ(AttrOf(byName["Normal"], "w:default"), "1");
  // Bold based on bold: no w:b; italic on bold keeps w:i.
  EXPECT_EQ(byName["Heading-1!"]->FindChild("w:rPr")->FindChild("w:b"), EmptyXmlNode());
  // The reference uses the id "StrongBase", not the name "Strong Base" with its space.
  EXPECT_EQ(AttrOf(byName["Heading-1!"]->FindChild("w:basedOn"), "w:val"), "StrongBase");
  EXPECT_NE(byName["heading 1"]->FindChild("w:rPr")->FindChild("w:i"), EmptyXmlNode());
  EXPECT_NE(byName["Strong Base"]->FindChild("w:rPr")->FindChild("w:b"), EmptyXmlNode());
  // docDefaults: 10 points and single line spacing.
  TXML* defaults = styles->FindChild("w:docDefaults");
  // w:sz counts half points, so 20 is 10 points.
  EXPECT_EQ(AttrOf(defaults->FindChild("w:rPrDefault")->FindChild("w:rPr")->FindChild("w:sz"), "w:val"), "20");
  EXPECT_EQ(DumpXml(*defaults->FindChild("w:pPrDefault")), "w:pPrDefault{w:pPr{w:spacing[w:line=240,w:lineRule=auto]}}");
  // The paragraph names its style by id.
  TXML* body = pkg.Xml("word/document.xml")->FindChild("w:body");
  // The text uses \s2, which is "Heading-1!", so the paragraph has to carry the substitute id
  // Style0.
  EXPECT_EQ(AttrOf(body->FindChild("w:p")->FindChild("w:pPr")->FindChild("w:pStyle"), "w:val"), "Style0");
}

TEST_F(DocxWriterTest, NumberingOfAUsedList) {
  auto doc = Read(
      "{\\rtf1\\ansi{\\*\\listtable{\\list\\listtemplateid1\\listsimple{\\listlevel\\levelnfc0\\levelstartat3"
      "{\\leveltext\\'02\\'00.;}{\\levelnumbers\\'01;}\\fi-360\\li720}\\listid7}}"
      "{\\*\\listoverridetable{\\listoverride\\listid7\\listoverridecount0\\ls1}}"
      "\\pard\\ls1\\fi-360\\li720 Item\\par}");
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  ASSERT_TRUE(pkg.Has("word/numbering.xml"));
  TXML* numbering = pkg.Xml("word/numbering.xml");
  TXML* abstract = numbering->FindChild("w:abstractNum");
  ASSERT_NE(abstract, EmptyXmlNode());
  // \listsimple declares a list with one level, which is written as "singleLevel".
  EXPECT_EQ(AttrOf(abstract->FindChild("w:multiLevelType"), "w:val"), "singleLevel");
  TXML* lvl = abstract->FindChild("w:lvl");
  EXPECT_EQ(AttrOf(lvl->FindChild("w:start"), "w:val"), "3");
  EXPECT_EQ(AttrOf(lvl->FindChild("w:numFmt"), "w:val"), "decimal");
  // The RTF text is a placeholder for level 0 followed by a full stop. DOCX counts levels from 1
  // in this pattern, so it becomes "%1.".
  EXPECT_EQ(AttrOf(lvl->FindChild("w:lvlText"), "w:val"), "%1.");
  // The number is read from the part instead of being fixed here; what counts is that w:num, its
  // reference to the abstract list and the paragraph all agree on it.
  const std::string number = AttrOf(abstract, "w:abstractNumId");
  TXML* num = numbering->FindChild("w:num");
  EXPECT_EQ(AttrOf(num, "w:numId"), number);
  EXPECT_EQ(AttrOf(num->FindChild("w:abstractNumId"), "w:val"), number);
  TXML* numPr = pkg.Xml("word/document.xml")->FindChild("w:body")->FindChild("w:p")->FindChild("w:pPr")->FindChild("w:numPr");
  EXPECT_EQ(AttrOf(numPr->FindChild("w:numId"), "w:val"), number);
  bool related = false;
  // Without this relationship a consumer of the package would not find the numbering part, even
  // though the part itself is there.
  for (TXML* rel : AllXml(pkg.Xml("word/_rels/document.xml.rels"), "Relationship"))
    related = related || AttrOf(rel, "Target") == "numbering.xml";
  EXPECT_TRUE(related);
}

// ---- Body ----

TEST_F(DocxWriterTest, FieldsAsComplexFields) {
  auto doc = Read(
      "{\\rtf1\\ansi A {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}} B"
      "{\\field{\\*\\fldinst XE \"word\"}{\\fldrslt }}\\par}");
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  TXML* p = pkg.Xml("word/document.xml")->FindChild("w:body")->FindChild("w:p");
  // Marks, instructions and texts are put into one list in run order, which shows the sequence as
  // well as the presence of each piece. Instructions stand in brackets so that they can't be
  // mistaken for text.
  std::vector<std::string> marks;
  for (TXML* r : AllXml(p, "w:r"))
    for (int32_t i = 0; i < r->Count(); ++i) {
      TXML* c = r->Child(i);
      if (c->Name == "w:fldChar") marks.push_back(AttrOf(c, "w:fldCharType"));
      if (c->Name == "w:instrText") marks.push_back("[" + WideToUtf8(c->Text) + "]");
      if (c->Name == "w:t") marks.push_back(WideToUtf8(c->Text));
    }
  // The PAGE field has a result, so "separate" stands between the instruction and "1". The XE
  // field has none and goes straight from its instruction to "end".
  EXPECT_EQ(marks, (std::vector<std::string>{"A ", "begin", "[ PAGE ]", "separate", "1", "end", " B", "begin",
                                             "[ XE \"word\" ]", "end"}));
  // Text with edge spaces keeps them.
  EXPECT_NE(pkg.Bytes("word/document.xml").find("<w:t xml:space=\"preserve\">A </w:t>"), std::string::npos);
}

TEST_F(DocxWriterTest, AFieldEndBehindTheMarkEndsInTheNextParagraph) {
  auto* field = new TField(etField, 33);
  field->Instruction = u"PAGE";
  TStreamBuilder a;
  // The field's end is put after the paragraph mark but still belongs to the first paragraph's
  // stream. A run can't follow the mark within a w:p, so the writer has to carry the end over.
  a.Run("one").FieldStart(*field).Run("1").Mark().FieldEnd(*field);
  TStreamBuilder b;
  b.Run("two").Mark();
  auto doc = std::make_unique<TDoc>(true);
  // The counts give two paragraphs to the main text and none to the other stories.
  SetParagraphs(*doc, {a, b}, {2, 0, 0, 0});
  doc->Fields.Add(field);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  std::vector<TXML*> pars = AllXml(pkg.Xml("word/document.xml"), "w:p");
  ASSERT_EQ(pars.size(), 2u);
  std::vector<TXML*> first = AllXml(pars[0], "w:fldChar");
  ASSERT_EQ(first.size(), 2u);
  // The first paragraph has "begin" and "separate" but no "end": the field is still open when the
  // paragraph closes.
  EXPECT_EQ(AttrOf(first[1], "w:fldCharType"), "separate");
  std::vector<TXML*> runs = AllXml(pars[1], "w:r");
  ASSERT_GE(runs.size(), 2u);
  // The carried end comes ahead of the text "two", so the field does not swallow the second
  // paragraph's words.
  EXPECT_EQ(AttrOf(runs[0]->FindChild("w:fldChar"), "w:fldCharType"), "end");
  EXPECT_EQ(TextOf(pars[1]), "two");

  // When the paragraph is the range's last, the field ends there.
  const std::string single = WriteDocxBytes(*doc, TDocRange{{0, 0, 0, 0}, {0, doc->ParLength(0), 0, 0}});
  TDocxPackage one(single);
  std::vector<TXML*> only = AllXml(one.Xml("word/document.xml"), "w:p");
  ASSERT_GE(only.size(), 1u);
  // Begin, separate and end are all in the one paragraph: the range has no next paragraph to take
  // the end, and an unclosed field would damage the file.
  EXPECT_EQ(AllXml(only[0], "w:fldChar").size(), 3u);
}

TEST_F(DocxWriterTest, RunsSplitAtAFieldStartAndNoEmptyRunsRemain) {
  auto* mark = new TField(etBookmark, 0);
  mark->Instruction = u"here";
  TStreamBuilder a;
  // Bold is switched on and off again with no text between, right after the bookmark's end. A
  // writer that opened a run at each change would leave an empty one there.
  a.Run("ab").FieldStart(*mark).Run("cd").FieldEnd(*mark).Attr(caBold, 1).Attr(caBold, 0).Run("ef").Mark();
  auto doc = std::make_unique<TDoc>(true);
  SetParagraphs(*doc, {a}, {1, 0, 0, 0});
  doc->Fields.Add(mark);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  TXML* p = pkg.Xml("word/document.xml")->FindChild("w:body")->FindChild("w:p");
  // The paragraph's children are turned into short words in document order; other elements, such
  // as w:pPr, are passed over.
  std::vector<std::string> shape;
  for (int32_t i = 0; i < p->Count(); ++i) {
    TXML* c = p->Child(i);
    if (c->Name == "w:r") shape.push_back("r:" + TextOf(c));
    if (c->Name == "w:bookmarkStart") shape.push_back("start " + AttrOf(c, "w:name") + " " + AttrOf(c, "w:id"));
    if (c->Name == "w:bookmarkEnd") shape.push_back("end " + AttrOf(c, "w:id"));
  }
  // The bookmark splits the text at both of its ends, and start and end share the id 0. No "r:"
  // without text may appear between "end 0" and "r:ef".
  EXPECT_EQ(shape, (std::vector<std::string>{"r:ab", "start here 0", "r:cd", "end 0", "r:ef"}));
}

TEST_F(DocxWriterTest, FootnotesGetTheirPartWithSeparators) {
  auto doc = Read("{\\rtf1\\ansi Text{\\footnote{\\chftn} First note.}, more{\\footnote{\\chftn} Second.}\\par}");
  ASSERT_TRUE(doc->StoryCounts[stFootnotes] > 0);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  ASSERT_TRUE(pkg.Has("word/footnotes.xml"));
  TXML* notes = pkg.Xml("word/footnotes.xml");
  std::vector<TXML*> all = AllXml(notes, "w:footnote");
  // Two separator notes and the two notes of the text.
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(AttrOf(all[0], "w:type"), "separator");
  EXPECT_NE(all[0]->FindChild("w:p")->FindChild("w:r")->FindChild("w:separator"), EmptyXmlNode());
  EXPECT_EQ(AttrOf(all[1], "w:type"), "continuationSeparator");
  // The separators take the first two ids, so the document's own notes begin at 2.
  EXPECT_EQ(AttrOf(all[2], "w:id"), "2");
  EXPECT_EQ(AttrOf(all[3], "w:id"), "3");
  EXPECT_NE(TextOf(all[2]).find("First note."), std::string::npos);
  // The note's text has its own number mark, which corresponds to \chftn inside the RTF footnote.
  EXPECT_FALSE(AllXml(all[2], "w:footnoteRef").empty());
  std::vector<TXML*> refs = AllXml(pkg.Xml("word/document.xml"), "w:footnoteReference");
  ASSERT_EQ(refs.size(), 2u);
  // The reference in the body has to use the id from the footnotes part, counted past the
  // separators, or it would point to a separator.
  EXPECT_EQ(AttrOf(refs[0], "w:id"), "2");
  // The reference's run takes the temporary reference style, which is gone afterwards.
  TXML* run = nullptr;
  // Both references would do here; the loop keeps the last run that holds one.
  for (TXML* r : AllXml(pkg.Xml("word/document.xml"), "w:r"))
    if (r->FindChild("w:footnoteReference") != EmptyXmlNode()) run = r;
  ASSERT_NE(run, nullptr);
  const std::string styleId = AttrOf(run->FindChild("w:rPr")->FindChild("w:rStyle"), "w:val");
  EXPECT_EQ(styleId, "FootnoteReference");
  bool declared = false;
  // The style must be declared in the styles part as a character style, since the run's w:rStyle
  // refers to it by id.
  for (TXML* s : AllXml(pkg.Xml("word/styles.xml"), "w:style"))
    declared = declared || (AttrOf(s, "w:styleId") == styleId && AttrOf(s, "w:type") == "character");
  EXPECT_TRUE(declared);
  // The style is added for the time of the write; the caller's document must not keep it, or
  // saving would change the document.
  for (int32_t i = 0; i < doc->Styles->Count(); ++i) EXPECT_NE((*doc->Styles)[i].Name, "Footnote Reference");
}

TEST_F(DocxWriterTest, ASelectionEndingInsideAParagraph) {
  auto doc = Read("{\\rtf1\\ansi First paragraph.\\par Second paragraph.\\par}");
  // The flag tells the writer that a selection is being saved. It is set around this one write and
  // removed right after it.
  commands.AddFlags(cmfSavingSelection);
  // Offset 6 in the first paragraph skips "First ", and offset 6 in the second stops after
  // "Second". The end lies before the paragraph mark, yet the cut paragraph is still written as a
  // w:p of its own.
  const std::string bytes = WriteDocxBytes(*doc, TDocRange{{0, 6, 0, 0}, {1, 6, 0, 0}});
  commands.RemoveFlags(cmfSavingSelection);
  TDocxPackage pkg(bytes);
  std::vector<TXML*> pars = AllXml(pkg.Xml("word/document.xml"), "w:p");
  ASSERT_EQ(pars.size(), 2u);
  EXPECT_EQ(TextOf(pars[0]), "paragraph.");
  EXPECT_EQ(TextOf(pars[1]), "Second");
  // A selection save writes no section properties.
  EXPECT_TRUE(AllXml(pkg.Xml("word/document.xml"), "w:sectPr").empty());
}

TEST_F(DocxWriterTest, SectionsWithHeadersAndFooters) {
  auto doc = Read(
      "{\\rtf1\\ansi\\paperw11906\\paperh16838\\margl1000\\margr1100\\margt1200\\margb1300"
      "{\\header \\pard Head text\\par}{\\footer \\pard\\par}First.\\sect\\sectd\\endnhere\\sbkodd\\pgnlcrm\\pgnstarts4"
      "\\cols2\\colsx500\\linebetcol{\\footer \\pard\\par}Second.\\par}");
  ASSERT_GE(doc->SectionCount(), 2);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  std::vector<TXML*> sections = AllXml(pkg.Xml("word/document.xml"), "w:sectPr");
  ASSERT_EQ(sections.size(), 2u);
  // The four margins come from the RTF. Header and footer distances are not given there, so the
  // default of 720 twips is expected.
  EXPECT_EQ(DumpXml(*sections[0]->FindChild("w:pgMar")),
            "w:pgMar[w:top=1200,w:right=1100,w:bottom=1300,w:left=1000,w:header=720,w:footer=720]");
  EXPECT_EQ(AttrOf(sections[0]->FindChild("w:pgSz"), "w:w"), "11906");
  // The first section names no break type, so no w:type is written for it.
  EXPECT_EQ(sections[0]->FindChild("w:type"), EmptyXmlNode());
  // The first section's endnotes are suppressed (no endnhere), the second's are not.
  EXPECT_NE(sections[0]->FindChild("w:noEndnote"), EmptyXmlNode());
  EXPECT_EQ(sections[1]->FindChild("w:noEndnote"), EmptyXmlNode());
  // \linebetcol becomes w:sep, \colsx500 the space and \cols2 the number of columns.
  EXPECT_EQ(DumpXml(*sections[1]->FindChild("w:cols")), "w:cols[w:sep=1,w:space=500,w:num=2]");
  EXPECT_EQ(DumpXml(*sections[1]->FindChild("w:pgNumType")), "w:pgNumType[w:fmt=lowerRoman,w:start=4]");
  // Footnote numbering is looked for within the section's own properties.
  EXPECT_NE(sections[1]->FindChild("w:footnotePr")->FindChild("w:numFmt"), EmptyXmlNode());
  // The first section gets its header; its empty footer is left out there and written for the
  // second section.
  std::vector<TXML*> firstRefs = AllXml(sections[0], "w:headerReference");
  ASSERT_EQ(firstRefs.size(), 1u);
  EXPECT_EQ(AttrOf(firstRefs[0], "w:type"), "default");
  // In the first section there is no earlier footer to take over, so a missing reference already
  // shows an empty one.
  EXPECT_TRUE(AllXml(sections[0], "w:footerReference").empty());
  EXPECT_EQ(AllXml(sections[1], "w:footerReference").size(), 1u);
  ASSERT_TRUE(pkg.Has("word/header1.xml"));
  EXPECT_EQ(TextOf(pkg.Xml("word/header1.xml")), "Head text");
  EXPECT_TRUE(pkg.Has("word/footer1.xml"));
}

TEST_F(DocxWriterTest, PicturesAndHorizontalLines) {
  auto* png = new TDocPicture;
  // A PNG signature followed by filler: enough to be stored and compared byte for byte. The
  // picture's kind is set by hand below.
  const std::string pngBytes = "\x89PNG\r\n\x1a\n" + std::string(200, 'p');
  ASSERT_TRUE(png->Image().StoreData("", pngBytes.data(), pngBytes.size()));
  png->Image().Kind = ikPng;
  png->Format.Width = 2880;
  png->Format.Height = 1440;
  // This scale competes with the fit scale set below; when the picture is fitted to the page, the
  // fit scale must win.
  png->Format.ScaleX = 50;
  png->Format.FitToPage = 1;
  png->Format.FitScale = 25;
  // A second picture object with the same bytes but another size, to show that the file is shared
  // while the extents are not.
  auto* again = new TDocPicture;
  ASSERT_TRUE(again->Image().StoreData("", pngBytes.data(), pngBytes.size()));
  again->Image().Kind = ikPng;
  again->Format.Width = 1440;
  again->Format.Height = 1440;
  auto* rule = new TDocPicture;
  rule->Format.SetProperty(spidHorizRule, 1);
  // The rule's height is in twips: 30 twips are 1.5 points, which gives a fraction for the style
  // text below.
  rule->Format.SetProperty(spidHeightHR, 30);
  rule->Format.SetProperty(spidAlignHR, 1);
  TStreamBuilder a;
  a.Picture(*png).Picture(*again).Picture(*rule).Mark();
  auto doc = std::make_unique<TDoc>(true);
  SetParagraphs(*doc, {a}, {1, 0, 0, 0});
  doc->AddObject(png);
  doc->AddObject(again);
  doc->AddObject(rule);
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  const std::string savedLocale = previous ? previous : "C";
  // With a decimal comma in force, careless formatting would give "height:1,5pt". If this locale
  // is not installed the call changes nothing and the test still runs.
  std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  const std::string bytes = WriteDocxBytes(*doc);
  // Put back straight after the write, before an assertion below can leave the test early.
  std::setlocale(LC_NUMERIC, savedLocale.c_str());
  TDocxPackage pkg(bytes);
  // One file and one relationship for the same bytes used twice.
  EXPECT_TRUE(pkg.Has("word/media/image1.png"));
  EXPECT_FALSE(pkg.Has("word/media/image2.png"));
  EXPECT_EQ(pkg.Bytes("word/media/image1.png"), pngBytes);
  int32_t images = 0;
  for (TXML* rel : AllXml(pkg.Xml("word/_rels/document.xml.rels"), "Relationship"))
    if (AttrOf(rel, "Target") == "media/image1.png") ++images;
  EXPECT_EQ(images, 1);
  bool pngType = false;
  for (TXML* d : AllXml(pkg.Xml("[Content_Types].xml"), "Default"))
    pngType = pngType || (AttrOf(d, "Extension") == "png" && AttrOf(d, "ContentType") == "image/png");
  EXPECT_TRUE(pngType);
  TXML* document = pkg.Xml("word/document.xml");
  std::vector<TXML*> inlines = AllXml(document, "wp:inline");
  ASSERT_EQ(inlines.size(), 2u);
  // Zoomed to fit: both extents from the fit scale (2880 x 25 % = 720 twips = 457200 EMU).
  EXPECT_EQ(DumpXml(*inlines[0]->FindChild("wp:extent")), "wp:extent[cx=457200,cy=228600]");
  // The program's own elements go out as XML comments, so other readers pass over them; the test's
  // parser still shows them, marked with IsComment.
  EXPECT_EQ(inlines[0]->FindChild("qvr:zoomToFitPage")->IsComment, 1);
  EXPECT_EQ(inlines[1]->FindChild("qvr:zoomToFitPage"), EmptyXmlNode());
  EXPECT_EQ(AttrOf(inlines[0]->FindChild("wp:docPr"), "id"), "1");
  // Drawing ids count on through the document, even where the image file is the same.
  EXPECT_EQ(AttrOf(inlines[1]->FindChild("wp:docPr"), "id"), "2");
  std::vector<TXML*> blips = AllXml(document, "a:blip");
  ASSERT_EQ(blips.size(), 2u);
  // Both drawings use the one relationship, which fits the single image file found above.
  EXPECT_EQ(AttrOf(blips[0], "r:embed"), AttrOf(blips[1], "r:embed"));
  std::vector<TXML*> rects = AllXml(document, "v:rect");
  ASSERT_EQ(rects.size(), 1u);
  // The same 30 twips as text, with a point as the decimal sign in spite of the locale set during
  // the write.
  EXPECT_EQ(AttrOf(rects[0], "style"), "height:1.5pt");
  EXPECT_EQ(AttrOf(rects[0], "o:hralign"), "center");
  EXPECT_EQ(AttrOf(rects[0], "o:hr"), "t");
}

// ---- Tables ----

class DocxTableTest : public DocxWriterTest {
 protected:
  std::vector<TXML*> Rows(TDocxPackage& pkg) { return AllXml(pkg.Xml("word/document.xml"), "w:tr"); }
};

TEST_F(DocxTableTest, GridIndentsSpansAndBorders) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  // The rows differ in their left edge: this one runs from 100 to 3100 and the next from -200 to
  // 3100. The grid must therefore be made from the edges of both rows.
  TTableRow& first = b.Row(100, {1100, 2100, 3100});
  // A negative height means exactly that height, here 400 twips; a row without a height goes out
  // as 0 with the rule "auto".
  first.Height = -400;
  first.Cells[0].Borders[bsTop].Style = 1;
  first.Cells[0].Borders[bsTop].Width = 10;
  first.Cells[0].Borders[bsTop].Color = 0x0000FF;
  first.Cells[1].PaddingLeft = 55;
  first.Cells[1].RelativeWidth = 1;
  TTableRow& second = b.Row(-200, {100, 3100});
  // Being both a member and the first of a vertical merge is what makes the cell a "restart".
  second.Cells[1].MergeMember = 1;
  second.Cells[1].MergeFirst = 1;
  second.Cells[1].VerticalAlignment = 1;
  second.Cells[1].BackColor = 0x00FF0000;
  b.Text("after");
  b.Build(*doc);
  const std::string bytes = WriteDocxBytes(*doc);
  TDocxPackage pkg(bytes);
  TXML* tbl = pkg.Xml("word/document.xml")->FindChild("w:body")->FindChild("w:tbl");
  ASSERT_NE(tbl, EmptyXmlNode());
  TXML* tblPr = tbl->FindChild("w:tblPr");
  EXPECT_EQ(DumpXml(*tblPr->FindChild("w:tblInd")), "w:tblInd[w:type=dxa,w:w=-200]");
  EXPECT_EQ(AttrOf(tblPr->FindChild("w:tblLayout"), "w:type"), "fixed");
  // The edges of both rows together are -200, 100, 1100, 2100 and 3100, which gives columns of
  // 300, 1000, 1000 and 1000.
  EXPECT_EQ(DumpXml(*tbl->FindChild("w:tblGrid")),
            "w:tblGrid{w:gridCol[w:w=300],w:gridCol[w:w=1000],w:gridCol[w:w=1000],w:gridCol[w:w=1000]}");
  std::vector<TXML*> rows = Rows(pkg);
  ASSERT_EQ(rows.size(), 2u);
  TXML* trPr0 = rows[0]->FindChild("w:trPr");
  // The first row starts at 100, one grid column to the right of the table's left edge at -200.
  EXPECT_EQ(AttrOf(trPr0->FindChild("w:gridBefore"), "w:val"), "1");
  EXPECT_EQ(DumpXml(*trPr0->FindChild("w:wBefore")), "w:wBefore[w:type=dxa,w:w=100]");
  EXPECT_EQ(DumpXml(*trPr0->FindChild("w:trHeight")), "w:trHeight[w:val=400,w:hRule=exact]");
  EXPECT_EQ(DumpXml(*rows[1]->FindChild("w:trPr")->FindChild("w:trHeight")), "w:trHeight[w:val=0,w:hRule=auto]");
  EXPECT_EQ(rows[1]->FindChild("w:trPr")->FindChild("w:gridBefore"), EmptyXmlNode());
  // The second row's margins equal the first's: an empty w:tblCellMar.
  EXPECT_EQ(DumpXml(*rows[1]->FindChild("w:tblPrEx")), "w:tblPrEx{w:tblCellMar}");
  std::vector<TXML*> cells = AllXml(rows[0], "w:tc");
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(TextOf(cells[2]), "r0c2");
  TXML* top = cells[0]->FindChild("w:tcPr")->FindChild("w:tcBorders")->FindChild("w:top");
  // The width of 10 twips is half a point, and w:sz counts eighths of a point, so it becomes 4.
  // The colour 0x0000FF is red, since red is the low byte.
  EXPECT_EQ(DumpXml(*top), "w:top[w:val=single,w:sz=4,w:color=FF0000]");
  TXML* left = cells[0]->FindChild("w:tcPr")->FindChild("w:tcBorders")->FindChild("w:left");
  // A side without a border is written as "nil" instead of being left out, so that it can't be
  // filled in from elsewhere.
  EXPECT_EQ(AttrOf(left, "w:val"), "nil");
  TXML* tcPr1 = cells[1]->FindChild("w:tcPr");
  EXPECT_EQ(DumpXml(*tcPr1->FindChild("w:tcMar")), "w:tcMar{w:left[w:type=dxa,w:w=55]}");
  EXPECT_EQ(tcPr1->FindChild("qvr:tcRelativeWidth")->IsComment, 1);
  ASSERT_EQ(AllXml(rows[1], "w:tc").size(), 2u);
  // This cell runs from -200 to 100, a single grid column, so no span is written.
  EXPECT_EQ(AllXml(rows[1], "w:tc")[0]->FindChild("w:tcPr")->FindChild("w:gridSpan"), EmptyXmlNode());
  TXML* spanning = AllXml(rows[1], "w:tc")[1]->FindChild("w:tcPr");
  // From 100 to 3100 the cell covers the last three grid columns.
  EXPECT_EQ(AttrOf(spanning->FindChild("w:gridSpan"), "w:val"), "3");
  EXPECT_EQ(AttrOf(spanning->FindChild("w:vMerge"), "w:val"), "restart");
  EXPECT_EQ(AttrOf(spanning->FindChild("w:vAlign"), "w:val"), "center");
  EXPECT_EQ(AttrOf(spanning->FindChild("w:shd"), "w:fill"), "0000FF");
  // The paragraph after the table follows it.
  TXML* body = pkg.Xml("word/document.xml")->FindChild("w:body");
  EXPECT_EQ(TextOf(body->Child(1)), "after");
}

TEST_F(DocxTableTest, ATableWhoseFirstRowsLieBeforeTheRange) {
  auto doc = std::make_unique<TDoc>(true);
  TTableBuilder b;
  b.Text("before");
  b.Row(0, {1000, 2000});
  b.Row(0, {1000, 2000});
  b.Text("after");
  b.Build(*doc);
  // From the second row's first cell to the end.
  const int32_t secondRow = 4;
  // Paragraph 0 is "before", 1 and 2 are the cells of the first row and 3 is its row end, so the
  // second row begins at 4.
  const std::string bytes = WriteDocxBytes(*doc, TDocRange{{secondRow, 0, 0, 0}, Whole(*doc).End});
  TDocxPackage pkg(bytes);
  std::vector<TXML*> rows = Rows(pkg);
  ASSERT_EQ(rows.size(), 1u);
  // The builder fills cells with their row and column, so "r1c0r1c1" shows that the row kept is
  // the second one.
  EXPECT_EQ(TextOf(rows[0]), "r1c0r1c1");
  TXML* body = pkg.Xml("word/document.xml")->FindChild("w:body");
  // The table opens the body: nothing of "before" or of the skipped row may be left in front of
  // it.
  EXPECT_EQ(body->Child(0)->Name, "w:tbl");
  EXPECT_EQ(TextOf(body->Child(1)), "after");
}

TEST_F(DocxWriterTest, AHeaderThatHoldsItsOwnSectionBreakIsNotFollowedForever) {
  // A damaged document: the first section's header is the paragraph that ends the section.
  auto doc = std::make_unique<TDoc>(true);
  auto* section = new TSection(doc.get());
  section->SetDefaults();
  doc->Sections.Add(section);
  auto* loop = new TField(etBookmark, 0);
  loop->Instruction = u"loop";
  TStreamBuilder a;
  // The section break stands in the same paragraph as the bookmark, so whoever writes the
  // bookmark's paragraph meets the end of the section again.
  a.FieldStart(*loop).Run("ends").FieldEnd(*loop).SectionBreak(*section);
  SetParagraphs(*doc, {a, TextPar("last")}, {2, 0, 0, 0});
  doc->Fields.Add(loop);
  // The header is given as the handle of the bookmark that marks its text. Here that is the
  // paragraph ending the section, so writing the header leads back to the same section and its
  // header.
  section->HeaderFooters[1] = loop->Handle();
  const std::string bytes = WriteDocxBytes(*doc);
  // Getting here at all is the main check, because endless nesting would never return.
  ASSERT_FALSE(bytes.empty());
  TDocxPackage pkg(bytes);
  EXPECT_NE(TextOf(pkg.Xml("word/document.xml")).find("ends"), std::string::npos);
}

// ---- Failure ----

TEST_F(DocxWriterTest, AFailingArchiveLeavesTheOldFileAndNoTemporaryFolder) {
  TMessageRecorder recorder;
  // Any message about the failed write is answered with Cancel, so the test does not wait for a
  // user and the save is given up.
  recorder.AnswerAlways(mrCancel);
  auto doc = Read("{\\rtf1\\ansi Some text that is long enough to pass the limit.\\par}");
  doc->FileName = Path("kept.docx");
  WriteFile(doc->FileName, "the old file");
  // The temporary folder may already hold other entries, so it is compared with its state before
  // the write and not with an empty list.
  const std::vector<std::string> before = DocxFolderEntries(TempFolder());
  {
    // The fault is active only within this block, so the reads and folder listings below work
    // normally again.
    TWriteFault fault(200);
    TDocSavingOptions o;
    o.Range = Whole(*doc);
    o.Format = fcDocx;
    // A save that is given up returns 2, where a successful one returns 0.
    EXPECT_EQ(Write(*doc, o), 2);
  }
  // The old content must survive whole, which means that the target may not be touched before the
  // archive is complete.
  EXPECT_EQ(ReadFile(doc->FileName), "the old file");
  EXPECT_EQ(DocxFolderEntries(TempFolder()), before);
  // No half-written archive may remain beside the document either.
  EXPECT_EQ(DocxFolderEntries(dir.Path()), (std::vector<std::string>{"kept.docx"}));
}

TEST_F(DocxWriterTest, AWriteToTheFileReplacesItWhole) {
  auto doc = Read("{\\rtf1\\ansi Saved.\\par}");
  doc->FileName = Path("new.docx");
  WriteFile(doc->FileName, "the old file");
  TDocSavingOptions o;
  o.Range = Whole(*doc);
  o.Format = fcDocx;
  ASSERT_EQ(Write(*doc, o), 0);
  // The file is opened as a package, which the old text could not be, so the former content is
  // really gone.
  TDocxPackage pkg(ReadFile(doc->FileName));
  EXPECT_EQ(TextOf(pkg.Xml("word/document.xml")), "Saved.");
  // After a save the document can hold the file open. The handle is closed here and set to -1, so
  // that it is not closed twice and does not keep the file busy while the test folder is cleared.
  if (doc->FileHandle >= 0) {
    CloseFileShared(doc->FileHandle);
    doc->FileHandle = -1;
  }
}

}  // namespace
}  // namespace qv::test
