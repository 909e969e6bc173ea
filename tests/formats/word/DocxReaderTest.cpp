// The DOCX reader's package level: entry names, finding entries, the failure behaviour, the
// settings, theme fonts and properties, and the shared value tables.
#include <gtest/gtest.h>

#include "DocxTestSupport.h"
#include "TestSupport/MessageRecorder.h"
#include "formats/word/Docx.h"
#include "foundation/DateTime.h"

namespace qv {
namespace {

using test::DocxMainPart;
using test::DocxRels;
using test::DocxSettingsPart;
using test::DocxStylesPart;
using test::MakeDocx;
using test::TDocxPart;
using test::TDocxUnit;
using test::TZipEntrySpec;
using test::TZipSpec;

// Each name is read relative to its folder: backslashes count as slashes, a leading slash drops
// the folder, and "." and ".." are folded away. "./a/./b/../c.xml" in "word" runs word/a,
// word/a/b, back to word/a and ends as word/a/c.xml. Refused are names that climb above the
// package root, name a drive or a server, or leave nothing once folded, such as "" or ".".
TEST(DocxPartNames, ResolveInsideThePackageOnly) {
  struct TCase {
    const char* folder;
    const char* name;
    const char* expected;  // nullptr: refused
  };
  const TCase cases[] = {
      {"word", "styles.xml", "word/styles.xml"},
      {"word", "media\\image1.png", "word/media/image1.png"},
      {"word", "./a/./b/../c.xml", "word/a/c.xml"},
      {"word", "../customXml/item1.xml", "customXml/item1.xml"},
      {"word", "/word/footer1.xml", "word/footer1.xml"},
      {"", "/[Content_Types].xml", "[Content_Types].xml"},
      {"word", "../../etc/passwd", nullptr},
      {"", "..", nullptr},
      {"", "/../x.xml", nullptr},
      {"word", "C:\\Windows\\win.ini", nullptr},
      {"word", "//server/share/x.xml", nullptr},
      {"word", "\\\\server\\share\\x.xml", nullptr},
      {"word", "", nullptr},
      {"", ".", nullptr},
  };
  for (const TCase& c : cases) {
    std::string out;
    const bool ok = ResolveDocxPartName(c.folder, c.name, out);
    EXPECT_EQ(ok, c.expected != nullptr) << c.folder << " + " << c.name;
    // The text is compared only when a name was expected and one was given, so a nullptr never
    // reaches the string comparison.
    if (c.expected && ok) {
      EXPECT_EQ(out, c.expected) << c.name;
    }
  }
  std::string out;
  // The length is given because a view made from the bare literal would stop at the zero byte and
  // hold only "a", which is an acceptable name.
  EXPECT_FALSE(ResolveDocxPartName("word", std::string_view("a\0b", 3), out));
}

TEST(DocxPackage, PartsByTypeAndByRelationship) {
  TDocxUnit unit(std::vector<TDocxPart>{
      DocxMainPart(),
      DocxRels("word/document.xml",
               "<Relationship Id=\"rId1\" Target=\"styles.xml\"/>"
               "<Relationship Id=\"rId2\" Target=\"../../outside.xml\"/>"
               "<Relationship Id=\"rId3\" Target=\"http://x.org/a.xml\" TargetMode=\"External\"/>"
               "<Relationship Id=\"rId4\" Target=\"/word/styles.xml\"/>"
               "<Relationship Id=\"rId5\" Target=\"missing.xml\"/>"),
      DocxStylesPart("<w:style w:styleId=\"A\"/>"),
      {"outside.xml", "", "<x><y/></x>"},
  });
  TDocxReader& reader = *unit.reader;
  TXML* main = reader.LoadPart("wordprocessingml.document.main+xml", true);
  // A part that can't be loaded comes back as the shared empty node and not as nullptr, so failure
  // is told by comparing pointers with EmptyXmlNode().
  ASSERT_NE(main, EmptyXmlNode());
  EXPECT_EQ(main->FileName, "word/document.xml");
  ASSERT_NE(main->Rels, nullptr);
  // LoadRelPart takes only an id and looks it up among the relationships of CurrentPart, so this
  // must be set before the calls below.
  reader.CurrentPart = main;
  const TXML* styles = reader.LoadRelPart("rId1", false);
  EXPECT_EQ(styles->FileName, "word/styles.xml");
  EXPECT_EQ(styles->Count(), 1);
  // From word/ the first ".." reaches the package root and the second goes above it. The package
  // does hold an "outside.xml" at its root, so a resolver that merely dropped the surplus ".."
  // would find it and fail here.
  EXPECT_EQ(reader.LoadRelPart("rId2", false), EmptyXmlNode());  // climbs out of word/
  EXPECT_EQ(reader.LoadRelPart("rId3", false), EmptyXmlNode());  // external
  EXPECT_EQ(reader.LoadRelPart("rId4", false)->FileName, "word/styles.xml");
  // rId5 is a known id whose target isn't in the package, while rId9 below is no id at all. Both
  // end in the same empty node, so a caller can't tell them apart.
  EXPECT_EQ(reader.LoadRelPart("rId5", false), EmptyXmlNode());
  EXPECT_EQ(reader.LoadRelPart("rId9", false), EmptyXmlNode());
  EXPECT_EQ(reader.LoadPart("wordprocessingml.numbering+xml", false), EmptyXmlNode());
  const std::string_view other = "text/";
  // The styles part is in the package and its type ending matches, yet it isn't found: the third
  // argument gives the start that the content type must have as well.
  EXPECT_EQ(reader.LoadPart("wordprocessingml.styles+xml", false, &other), EmptyXmlNode());
}

// TEST_F takes its suite name from a class, so this empty one gives the tests that load whole
// documents their own suite on top of the shared fixture.
class DocxLoadTest : public test::DocxReadFixture {};

TEST_F(DocxLoadTest, MainPartByDocumentTemplateOrFallback) {
  const std::string settings = "<w:defaultTabStop w:val=\"567\"/>";
  struct TCase {
    const char* name;
    std::vector<TDocxPart> parts;
  };
  const TCase cases[] = {
      {"template only",
       {DocxMainPart("<w:p/>", "wordprocessingml.template.main+xml"), DocxSettingsPart(settings)}},
      // No Override for the main entry: the usual entry, with its relationships.
      {"fallback",
       {DocxMainPart("<w:p/>", ""),
        DocxRels("word/document.xml", "<Relationship Id=\"rId1\" Target=\"settings.xml\"/>"),
        DocxSettingsPart(settings)}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = ReadDocx(MakeDocx(c.parts));
    // 567 can only come from the settings part, since a document whose tab stop can't be read ends
    // with 720, as the settings test below shows. It therefore proves that the settings were
    // reached by way of the main entry.
    EXPECT_EQ(doc->DefaultTabWidth, 567);
  }
  // The fallback's relationships are those of "word/document.xml".
  TDocxUnit unit(std::vector<TDocxPart>{
      DocxMainPart("<w:p/>", ""),
      DocxRels("word/document.xml", "<Relationship Id=\"rId1\" Target=\"settings.xml\"/>"),
      DocxSettingsPart(settings)});
  // Loading the entry by its name passes by the content types, which say nothing of it here. Its
  // relationships must still be attached, or rId1 couldn't lead to the settings.
  TXML* main = unit.reader->LoadPackageEntry("word/document.xml", true, true);
  ASSERT_NE(main->Rels, nullptr);
  unit.reader->CurrentPart = main;
  EXPECT_EQ(unit.reader->LoadRelPart("rId1", false)->FileName, "word/settings.xml");
}

TEST_F(DocxLoadTest, FailuresWithAndWithoutTheMessage) {
  // Silent failures: no content types, no main entry, a main entry without content.
  {
    // The recorder lives until the end of the block, so the one check there covers the loads from
    // memory as well as the load from a file.
    test::TMessageRecorder recorder;
    TZipSpec noTypes;
    TZipEntrySpec lone;
    lone.Name = "word/document.xml";
    lone.Data = "<w:document><w:body/></w:document>";
    noTypes.Entries.push_back(lone);
    // The order matters: the entry at index 2, a main part without a body, is written to a file
    // further down.
    const std::string cases[] = {
        test::BuildZip(noTypes),
        MakeDocx({DocxSettingsPart("")}),
        MakeDocx({{"word/document.xml", "wordprocessingml.document.main+xml", "<w:document/>"}}),
        "not a zip at all",
    };
    for (const std::string& bytes : cases) {
      TDoc doc(true);
      EXPECT_FALSE(LoadDocxFromMemory(doc, bytes));
    }
    // From a file as well: the reader says nothing of its own.
    const std::string path = Path("empty.docx");
    test::WriteFile(path, cases[2]);
    TDoc doc(true);
    EXPECT_FALSE(test::LoadPath(doc, path, kFormatDetect));
    EXPECT_TRUE(recorder.Calls.empty());
  }
  // A damaged main entry raises while it is read: one message, false.
  {
    TZipSpec shape;
    TZipEntrySpec types;
    types.Name = "[Content_Types].xml";
    types.Data = "<Types><Override PartName=\"/word/document.xml\" ContentType=\"" +
                 test::DocxFullType("wordprocessingml.document.main+xml") + "\"/></Types>";
    shape.Entries.push_back(types);
    TZipEntrySpec damaged;
    damaged.Name = "word/document.xml";
    damaged.Data = DocxMainPart().Xml;
    // The entry keeps its right name and content type, and only its bytes are spoilt. The reader
    // thus finds it and fails while reading the content, unlike the cases above, which fail
    // without raising.
    damaged.Raw = std::string(40, '\xFF');
    shape.Entries.push_back(damaged);
    const std::string path = Path("damaged.docx");
    test::WriteFile(path, test::BuildZip(shape));
    test::TMessageRecorder recorder;
    // The answer has to be in place before the load, because the message is shown in the course of
    // it.
    recorder.Answer(mrOk);
    TDoc doc(true);
    TDocOpeningOptions out;
    EXPECT_FALSE(test::LoadPath(doc, path, kFormatDetect, &out));
    // The format is reported even though the load fails, so detection has finished before the
    // damaged content is met.
    EXPECT_EQ(out.Format, fcDocx);
    // This stops the test when no message came, as the next line reads the first one.
    ASSERT_EQ(recorder.Calls.size(), 1u);
    EXPECT_EQ(recorder.Calls[0].Text, "Error opening document \"" + path + "\".");
    // From memory the same failure is silent.
    TDoc quiet(true);
    EXPECT_FALSE(LoadDocxFromMemory(quiet, test::ReadFile(path)));
    // The count is still the one from the file load, as the same recorder also watched the load
    // from memory.
    EXPECT_EQ(recorder.Calls.size(), 1u);
  }
  // This comes after both blocks, so it checks that failed loads, whether silent or with a
  // message, leave no temporary files behind.
  EXPECT_EQ(test::TempLeftovers(), std::vector<std::string>{});
}

TEST_F(DocxLoadTest, SettingsAreReadAndClamped) {
  // Each case brings its own check, since the settings land in different fields of the document
  // and a case looks only at those it sets.
  struct TCase {
    const char* xml;
    std::function<void(const TDoc&)> check;
  };
  // Numbers out of range are moved to the nearest bound and not dropped: a tab stop of 10 becomes
  // 15 and one of 40000 becomes 31680, which is 22 inches in twips. Text that is no number gives
  // the default instead, so "x" ends as 720.
  const TCase cases[] = {
      {"<w:defaultTabStop w:val=\"10\"/>", [](const TDoc& d) { EXPECT_EQ(d.DefaultTabWidth, 15); }},
      {"<w:defaultTabStop w:val=\"40000\"/>",
       [](const TDoc& d) { EXPECT_EQ(d.DefaultTabWidth, 31680); }},
      {"<w:defaultTabStop w:val=\"x\"/>", [](const TDoc& d) { EXPECT_EQ(d.DefaultTabWidth, 720); }},
      {"<w:zoom w:val=\"fullPage\" w:percent=\"75\"/>",
       [](const TDoc& d) {
         EXPECT_EQ(d.ZoomMode, zmWholePage);
         EXPECT_EQ(d.Zoom, 75);
       }},
      {"<w:zoom w:val=\"bestFit\" w:percent=\"9999\"/>",
       [](const TDoc& d) {
         EXPECT_EQ(d.ZoomMode, zmPageWidth);
         EXPECT_EQ(d.Zoom, 500);
       }},
      {"<w:zoom w:percent=\"x\"/>",
       [](const TDoc& d) {
         // Without a w:val the mode is a plain percentage, and a percentage that can't be read
         // counts as 100.
         EXPECT_EQ(d.ZoomMode, zmPercent);
         EXPECT_EQ(d.Zoom, 100);
       }},
      {"<w:hyphenationZone w:val=\"99999\"/>",
       [](const TDoc& d) { EXPECT_EQ(d.HyphenationZone, 31680); }},
      {"<w:hyphenationZone w:val=\"-5\"/>", [](const TDoc& d) { EXPECT_EQ(d.HyphenationZone, 0); }},
      {"<w:autoHyphenation/><w:doNotHyphenateCaps/>",
       [](const TDoc& d) {
         EXPECT_EQ(d.AutoHyphenate, 1);
         // The element forbids what the field allows, so its presence gives 0. As with
         // autoHyphenation, an element without a w:val counts as switched on.
         EXPECT_EQ(d.HyphenateCaps, 0);
       }},
      {"<w:autoHyphenation w:val=\"false\"/>", [](const TDoc& d) { EXPECT_EQ(d.AutoHyphenate, 0); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.xml);
    auto doc = ReadDocx(MakeDocx({DocxMainPart(), DocxSettingsPart(c.xml)}));
    c.check(*doc);
  }
}

TEST(DocxSettings, NoteSettingsAndSectionFlags) {
  TDocxUnit unit(std::vector<TDocxPart>{DocxSettingsPart(
      "<w:evenAndOddHeaders/><w:mirrorMargins w:val=\"1\"/>"
      "<w:footnotePr><w:numFmt w:val=\"lowerRoman\"/><w:numRestart w:val=\"eachPage\"/>"
      "<w:numStart w:val=\"99999\"/><w:pos w:val=\"beneathText\"/></w:footnotePr>"
      "<w:endnotePr><w:numFmt w:val=\"chicago\"/><w:numStart w:val=\"0\"/>"
      "<w:pos w:val=\"elsewhere\"/></w:endnotePr>")});
  // One call fills two places: the note settings stay in the reader, while the flags for headers
  // and margins go to the page setup of the document's first section.
  unit.reader->ReadSettings();
  const TNoteSettings& foot = unit.reader->FootnoteSettings;
  EXPECT_EQ(foot.NumberFormat, 2);
  EXPECT_EQ(foot.Numbering, 2);
  // 99999 is cut to the largest start number, and the endnotes' 0 is raised to 1 below, so a start
  // number stays within 1 and kMaxNoteStartNumber.
  EXPECT_EQ(foot.StartNumber, kMaxNoteStartNumber);
  EXPECT_EQ(foot.Position, 2);
  const TNoteSettings& end = unit.reader->EndnoteSettings;
  EXPECT_EQ(end.NumberFormat, 9);
  EXPECT_EQ(end.StartNumber, 1);
  EXPECT_EQ(end.Position, unit.doc.SectionAt(0)->EndnoteSettings.Position);  // unknown: kept
  EXPECT_EQ(unit.doc.SectionAt(0)->PageSetup.OddEvenHeaders, 1);
  EXPECT_EQ(unit.doc.SectionAt(0)->PageSetup.MirrorMargins, 1);
}

TEST_F(DocxLoadTest, ThemeFontsServeThemeRunFonts) {
  const TDocxPart theme = {
      "word/theme/theme1.xml", "theme+xml",
      "<a:theme><a:themeElements><a:fontScheme><a:majorFont><a:latin typeface=\"Times New Roman\"/>"
      "</a:majorFont><a:minorFont><a:latin typeface=\"Arial\"/></a:minorFont></a:fontScheme>"
      "</a:themeElements></a:theme>"};
  TDocxUnit unit(std::vector<TDocxPart>{theme});
  // This call reads the theme as well and fills MinorFont and MajorFont. It must come before
  // ReadRunProperties, which turns "minorHAnsi" into a font name by way of MinorFont.
  unit.reader->ReadSettings();
  EXPECT_EQ(unit.reader->MinorFont, "Arial");
  EXPECT_EQ(unit.reader->MajorFont, "Times New Roman");
  TCharFormat format;
  // With every attribute set to kMixed first, a font found in the format afterwards must have come
  // from the run properties.
  format.fill(kMixed);
  unit.reader->ReadRunProperties(format, unit.Xml("<w:rPr><w:rFonts w:asciiTheme=\"minorHAnsi\"/></w:rPr>"));
  // The format holds a font's number and not its name. The test gets the expected number by
  // registering the name again, which relies on one name giving one number.
  EXPECT_EQ(format[caFont], FontManager()->RegisterFont("Arial", kMixed, false));
  // The first East Asian font is remembered and serves an East Asian hint.
  unit.reader->ReadRunProperties(
      format, unit.Xml("<w:rPr><w:rFonts w:ascii=\"Arial\" w:eastAsia=\"Times New Roman\"/></w:rPr>"));
  unit.reader->ReadRunProperties(
      format, unit.Xml("<w:rPr><w:rFonts w:eastAsia=\"Symbol\" w:hint=\"eastAsia\"/></w:rPr>"));
  // The third read names Symbol as its East Asian font, but Times New Roman came first and stays.
  // The hint then picks the remembered font, so Symbol doesn't reach the format either.
  EXPECT_EQ(unit.reader->EastAsiaFont, "Times New Roman");
  EXPECT_EQ(format[caFont], FontManager()->RegisterFont("Times New Roman", kMixed, false));
}

TEST_F(DocxLoadTest, CoreAndExtendedProperties) {
  const TDocxPart core = {
      "docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml",
      "<cp:coreProperties><dc:title>Report</dc:title><dc:creator>Ann</dc:creator>"
      "<cp:lastModifiedBy>Bob</cp:lastModifiedBy><dc:subject>S</dc:subject>"
      "<cp:keywords>k1 k2</cp:keywords><dc:description>About</dc:description>"
      "<dcterms:created>2021-03-04T05:06:07Z</dcterms:created>"
      "<cp:lastPrinted>last tuesday</cp:lastPrinted></cp:coreProperties>"};
  const TDocxPart extended = {
      "docProps/app.xml", "extended-properties+xml",
      "<Properties><Application>Other</Application><!-- qvr:appVersion=3.2.9.0 -->"
      "<!-- qvr:caretPosPar=12 --><!-- qvr:caretPosChar=x --><!-- qvr:wrtTargType=2 -->"
      "<!-- qvr:wrtTarg=5000 --><!-- qvr:wrtTargRelTo=17 --><!-- qvr:tblSelType=x --></Properties>"};
  TDocxUnit unit(std::vector<TDocxPart>{core, extended});
  // These starting values tell "left alone" from "reset". The print date that is no date must
  // leave 1234.5 standing, while the caret item with the value "x" must replace the 9 with 0.
  unit.doc.Properties.PrintTime = 1234.5;
  unit.context.CaretOffset = 9;
  unit.reader->ReadProperties();
  const TDocProps& props = unit.doc.Properties;
  EXPECT_EQ(props.Title, u"Report");
  EXPECT_EQ(props.Author, "Ann");
  EXPECT_EQ(props.LastAuthor, "Bob");
  EXPECT_EQ(props.Subject, u"S");
  EXPECT_EQ(props.Keywords, u"k1 k2");
  EXPECT_EQ(props.Comments, u"About");
  TDateTime created = 0;
  // The expected time comes from the same ISO parser, so this test shows that the text reaches the
  // right field and leaves the parser's own arithmetic unproved.
  ASSERT_TRUE(ParseIsoDateTime("2021-03-04T05:06:07Z", created));
  EXPECT_EQ(props.CreationTime, created);
  EXPECT_EQ(props.PrintTime, 1234.5);  // not a date: unchanged
  // The caret, writing target and selection items stand inside XML comments, so the reader has to
  // look at comment nodes and can't skip them as other readers of the format may.
  EXPECT_EQ(unit.context.CaretParagraph, 12);
  EXPECT_EQ(unit.context.CaretOffset, 0);
  EXPECT_EQ(unit.doc.WritingTargetUnit, 2);
  EXPECT_EQ(unit.doc.WritingTarget, 5000);
  EXPECT_EQ(unit.doc.WritingTargetRelativeTo, 17);
  // An unreadable number has no single fallback: here it ends as -1, while for the caret offset it
  // ends as 0.
  EXPECT_EQ(unit.doc.TableSelectionKind, -1);
}

TEST(DocxValueTables, RowsOrderAndLookups) {
  EXPECT_EQ(DocxBorderTypes().size(), 27u);
  EXPECT_EQ(DocxUnderlineTypes().size(), 18u);
  EXPECT_EQ(DocxHighlightColors().size(), 17u);
  EXPECT_EQ(FindDocxValue(DocxBorderTypes(), "nil")->Value, 255);
  EXPECT_EQ(FindDocxValue(DocxBorderTypes(), "none")->Value, 255);
  // Two names share the value 255, so the way back from value to name depends on the order of the
  // rows. Swapping them would change the name found here.
  EXPECT_EQ(FindDocxName(DocxBorderTypes(), 255), "nil");
  EXPECT_EQ(FindDocxValue(DocxBorderTypes(), "thinThickThinMediumGap")->Value, 16);
  // Names are matched with their case, and a name that isn't in the table gives nullptr, which a
  // caller must test before reading Value.
  EXPECT_EQ(FindDocxValue(DocxBorderTypes(), "Single"), nullptr);
  EXPECT_EQ(FindDocxValue(DocxUnderlineTypes(), "dashLongHeavy")->Value, 55);
  EXPECT_EQ(FindDocxName(DocxUnderlineTypes(), 0), "none");
  // Colours keep red in the lowest byte: dark yellow, 808000 when written as red, green, blue, is
  // 0x008080 here.
  EXPECT_EQ(FindDocxValue(DocxHighlightColors(), "darkYellow")->Value, 0x008080);
  EXPECT_EQ(FindDocxName(DocxHighlightColors(), 0x123456), "");
  EXPECT_EQ(FindDocxTableCondition("wholeTable"), dtcWholeTable);
  // Zero is a real condition, so a failed lookup must be told by -1, as in the next line, and not
  // by testing for zero.
  EXPECT_EQ(FindDocxTableCondition("band1Horz"), 0);
  EXPECT_EQ(FindDocxTableCondition("firstrow"), -1);
  // Position i of a cnfStyle string stands for entry i of this list. The order is that of the
  // string and not of the enum values: band1Horz has the value 0 but sits at position 6.
  const int32_t cnf[] = {dtcFirstRow, dtcLastRow,   dtcFirstCol,  dtcLastCol, dtcBand1Vert, dtcBand2Vert,
                         dtcBand1Horz, dtcBand2Horz, dtcNeCell, dtcNwCell,  dtcSeCell,    dtcSwCell};
  for (int32_t i = 0; i < kDocxCnfStyleLength; ++i) EXPECT_EQ(DocxCnfStyleConditions()[i], cnf[i]);
}

TEST_F(DocxLoadTest, ExtensionItemsActOnlyInTheirElements) {
  auto doc = ReadDocx(MakeDocx(
      {DocxMainPart(),
       DocxStylesPart("<w:docDefaults><!-- qvr:defLang=1031 --></w:docDefaults>"
                      "<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                      "<!-- qvr:hotKey=1089 --></w:style>"
                      "<w:style w:type=\"paragraph\" w:styleId=\"Other\"><w:name w:val=\"Other\"/>"
                      "<w:pPr><!-- qvr:hotKey=1090 --></w:pPr><w:rPr><!-- qvr:hotKey=1091 --></w:rPr>"
                      "</w:style>")}));
  EXPECT_EQ(doc->DefaultLanguage, 1031);
  const TStyleList& styles = *doc->Styles;
  // FindByName gives a negative number for an unknown style, and the result is used as an index
  // below.
  ASSERT_GE(styles.FindByName("Other"), 0);
  EXPECT_EQ(styles[styles.FindByName("Normal")].HotKey, 1089u);
  EXPECT_EQ(styles[styles.FindByName("Other")].HotKey, 0u);
  // The items inside w:pPr and w:rPr must have no effect on any style, so the whole list is
  // searched for their keys and not just "Other".
  EXPECT_EQ(styles.FindByHotKey(1090), -1);
  EXPECT_EQ(styles.FindByHotKey(1091), -1);
}

}  // namespace
}  // namespace qv
