// The DOCX reader's properties, tab stops, numbering and styles.
#include <gtest/gtest.h>

#include "DocxTestSupport.h"
#include "document/model/TabManager.h"
#include "formats/rtf/PostLoad.h"

namespace qv {
namespace {

using test::DocxMainPart;
using test::DocxNumberingPart;
using test::DocxStylesPart;
using test::MakeDocx;
using test::TDocxPart;
using test::TDocxUnit;

// Most tests here hand a fragment of markup to one method of the reader through a TDocxUnit and
// look at the format it fills. Only the last test runs a whole load, with the steps that follow
// the reading.
class DocxPropertiesTest : public test::DocxReadFixture {
 protected:
  // kMixed in an attribute means that nothing set it. Starting with it everywhere lets a test tell
  // a value the reader wrote from one it left alone, which a zeroed format could not.
  static TCharFormat UnsetChars() {
    TCharFormat format;
    format.fill(kMixed);
    return format;
  }
  static TParFormat UnsetPars() {
    TParFormat format;
    format.fill(kMixed);
    return format;
  }
  // The stops of an interned tab table as (position, kind).
  static std::vector<std::pair<int32_t, int32_t>> Stops(int32_t index) {
    std::vector<std::pair<int32_t, int32_t>> out;
    // Formats hold tab stops as an index into the shared tab manager. An index without a table,
    // such as that of a format with no stops, gives an empty list here.
    if (const TTabTable* table = TabManager().Table(index))
      for (int32_t i = 0; i < table->Count(); ++i)
        out.emplace_back(TabStopPosition((*table)[i]), TabStopKind((*table)[i]));
    return out;
  }
};

// Each row is read into a fresh format and one attribute is compared. An expected kMixed therefore
// means that the reader must leave the attribute unset, not that it stores some default.
TEST_F(DocxPropertiesTest, RunProperties) {
  struct TCase {
    const char* xml;
    int32_t attr;
    int32_t expected;
    // Says whether the fragment is read as a style's run properties. There <w:b/> gives 129
    // instead of 1, that is 1 with 128 added, a toggle still to be resolved; an explicit off
    // remains 0.
    bool inStyle = false;
  };
  // Rows in pairs mark the limits. Sizes 1 and 2001 and scales 0 and 601 are ignored, while a
  // scale that is no number becomes 100. Colours turn from RRGGBB into red-lowest order, so 123456
  // becomes 0x563412, and a colour that cannot be parsed becomes automatic. A raised position is
  // halved toward zero: 7 gives 3 and -7 gives -3, where rounding down would give -4. The x:b row
  // shows that the namespace prefix counts.
  const TCase cases[] = {
      {"<w:b/>", caBold, 1},
      {"<w:b w:val=\"false\"/>", caBold, 0},
      {"<w:b w:val=\"0\"/>", caBold, 0},
      {"<w:b w:val=\"on\"/>", caBold, 1},
      {"<w:b/>", caBold, 129, true},
      {"<w:i w:val=\"0\"/>", caItalic, 0, true},
      {"<w:sz w:val=\"1\"/>", caSize, kMixed},
      {"<w:sz w:val=\"2001\"/>", caSize, kMixed},
      {"<w:sz w:val=\"24\"/>", caSize, 24},
      {"<w:w w:val=\"0\"/>", caHorzScale, kMixed},
      {"<w:w w:val=\"601\"/>", caHorzScale, kMixed},
      {"<w:w w:val=\"x\"/>", caHorzScale, 100},
      {"<w:u w:val=\"squiggle\"/>", caUnderline, kMixed},
      {"<w:u w:val=\"double\" w:color=\"FF0000\"/>", caUnderline, 3},
      {"<w:u w:val=\"double\" w:color=\"FF0000\"/>", caUnderlineColor, 0x0000FF},
      {"<w:color w:val=\"auto\"/>", caColor, kAutoColor},
      {"<w:color w:val=\"123456\"/>", caColor, 0x563412},
      {"<w:color w:val=\"zz0000\"/>", caColor, kAutoColor},
      {"<w:highlight w:val=\"none\"/>", caHighlight, kAutoColor},
      {"<w:highlight w:val=\"yellow\"/>", caHighlight, 0x00FFFF},
      {"<w:highlight w:val=\"purple\"/>", caHighlight, kAutoColor},
      {"<w:shd w:val=\"clear\" w:fill=\"0000FF\"/>", caHighlight, 0xFF0000},
      {"<w:shd w:val=\"solid\" w:color=\"FF0000\" w:fill=\"0000FF\"/>", caHighlight, 0x0000FF},
      {"<w:shd w:val=\"clear\"/>", caHighlight, kMixed},
      {"<!-- qvr:hilite=255 -->", caHighlight, 255},
      {"<!-- qvr:hilite=x -->", caHighlight, kAutoColor},
      {"<w:position w:val=\"7\"/>", caVertOffset, 3},
      {"<w:position w:val=\"-7\"/>", caVertOffset, -3},
      {"<w:lang w:val=\"de-DE\"/>", caLanguage, 0x0407},
      {"<w:lang w:val=\"xx\"/>", caLanguage, kMixed},
      {"<w:noProof/>", caLanguage, 1024},
      {"<w:noProof/>", caLanguage, kMixed, true},
      {"<w:vertAlign w:val=\"superscript\"/>", caScript, 1},
      {"<w:vertAlign w:val=\"baseline\"/>", caScript, 0},
      {"<w:kern w:val=\"28\"/>", caKerning, 28},
      {"<w:spacing w:val=\"-20\"/>", caSpacing, -20},
      {"<w:imprint/>", caEngrave, 1},
      {"<w:rStyle w:val=\"Missing\"/>", caCharStyle, -1},
      {"<x:b/>", caBold, kMixed},
  };
  // One reader without any parts serves all rows, so a style or list that a row names cannot be
  // found.
  TDocxUnit unit(std::vector<TDocxPart>{});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.xml);
    TCharFormat format = UnsetChars();
    // Set for every row, since the reader is shared and would otherwise keep the value of the row
    // before.
    unit.reader->StyleRunProps = c.inStyle;
    unit.reader->ReadRunProperties(format, unit.Xml(std::string("<w:rPr>") + c.xml + "</w:rPr>"));
    EXPECT_EQ(format[static_cast<size_t>(c.attr)], c.expected);
  }
}

// Only the attributes a row lists are compared. A row names kMixed where the point is that a
// neighbour must stay unset, as the right indent does when only the left is given.
TEST_F(DocxPropertiesTest, ParagraphProperties) {
  struct TCase {
    const char* xml;
    std::vector<std::pair<int32_t, int32_t>> expected;  // attribute, value
  };
  // A hanging indent wins over a first-line one and is stored negative, so 360 and 720 give -720.
  // Line spacing carries its rule in sign and flag: "exact" 300 is -300, "atLeast" is 300, both
  // with paMultiple 0, and no rule means a multiple, with 0 read as 240. Automatic space before is
  // -20 whatever w:before says. List level 12 is cut to 8, and the unknown list and style each
  // become 0.
  const TCase cases[] = {
      {"<w:ind w:firstLine=\"360\" w:hanging=\"720\" w:left=\"1440\"/>",
       {{paFirstIndent, -720}, {paLeftIndent, 1440}, {paRightIndent, kMixed}}},
      {"<w:spacing w:line=\"0\"/>", {{paLineSpacing, 240}, {paMultiple, 1}}},
      {"<w:spacing w:line=\"300\" w:lineRule=\"exact\"/>", {{paLineSpacing, -300}, {paMultiple, 0}}},
      {"<w:spacing w:line=\"300\" w:lineRule=\"atLeast\"/>", {{paLineSpacing, 300}, {paMultiple, 0}}},
      {"<w:spacing w:line=\"360\"/>", {{paLineSpacing, 360}, {paMultiple, 1}}},
      {"<w:spacing w:before=\"120\" w:beforeAutospacing=\"1\" w:after=\"80\"/>",
       {{paSpaceBefore, -20}, {paSpaceAfter, 80}, {paLineSpacing, kMixed}}},
      {"<w:jc w:val=\"both\"/>", {{paAlignment, 3}}},
      {"<w:jc w:val=\"distribute\"/>", {{paAlignment, kMixed}}},
      {"<w:numPr><w:ilvl w:val=\"12\"/><w:numId w:val=\"77\"/></w:numPr>",
       {{paList, 0}, {paListLevel, 8}}},
      {"<w:pStyle w:val=\"Nowhere\"/>", {{paStyle, 0}}},
      {"<w:keepNext/><w:keepLines w:val=\"0\"/><w:widowControl/><w:contextualSpacing/>",
       {{paKeepNext, 1}, {paKeepTogether, 0}, {paWidowControl, 1}, {paNoSpaceSameStyle, 1}}},
      {"<w:outlineLvl w:val=\"2\"/><w:suppressAutoHyphens/><w:pageBreakBefore/>",
       {{paOutlineLevel, 2}, {paNoHyphenate, 1}, {paPageBreakBefore, 1}}},
      {"<w:tabs><w:tab w:val=\"num\" w:pos=\"720\"/><w:tab w:val=\"left\"/></w:tabs>",
       {{paTabs, kMixed}}},
  };
  TDocxUnit unit(std::vector<TDocxPart>{});
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.xml);
    TParFormat format = UnsetPars();
    unit.reader->ReadParagraphProperties(format, unit.Xml(std::string("<w:pPr>") + c.xml + "</w:pPr>"),
                                         true);
    for (const auto& [attr, value] : c.expected) EXPECT_EQ(format[static_cast<size_t>(attr)], value) << attr;
  }
}

TEST_F(DocxPropertiesTest, TabStopsAndClearStops) {
  TDocxUnit unit(std::vector<TDocxPart>{});
  TParFormat style = UnsetPars();
  // The last argument is false for this style's properties and true in the tests that read a
  // paragraph's.
  unit.reader->ReadParagraphProperties(
      style,
      unit.Xml("<w:pPr><w:tabs><w:tab w:val=\"right\" w:pos=\"4000\" w:leader=\"dot\"/>"
               "<w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:val=\"decimal\" w:pos=\"2000\"/>"
               "</w:tabs></w:pPr>"),
      false);
  // The stops come out ordered by position, although the markup gives 4000 first.
  EXPECT_EQ(Stops(style[paTabs]), (std::vector<std::pair<int32_t, int32_t>>{
                                      {720, tkLeft}, {2000, tkDecimal}, {4000, tkRight}}));
  // Index 2 is the stop at 4000 because of that order; its dot leader is stored as 1.
  EXPECT_EQ(UnpackTabStop((*TabManager().Table(style[paTabs]))[2]).Leader, 1);
  // A paragraph whose only stop clears 720: the style's stop there is suppressed, the others
  // are inherited, and once clear stops go the paragraph holds the other two.
  TParFormat par = UnsetPars();
  // ReadTabs takes the w:tabs element itself, not the w:pPr around it.
  unit.reader->ReadTabs(par, unit.Xml("<w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/></w:tabs>"));
  // The paragraph's entry wins where both have a stop at one position, so the clear stop takes the
  // place of the style's stop at 720.
  MergeParFormatWithTabs(par, style);
  EXPECT_EQ(Stops(par[paTabs]), (std::vector<std::pair<int32_t, int32_t>>{
                                    {720, kClearTabKind}, {2000, tkDecimal}, {4000, tkRight}}));
  // This has to come after the merge. Dropped earlier, the clear stop would no longer be there to
  // hold back the style's stop at 720, which would then be inherited.
  RemoveClearTabs(par);
  EXPECT_EQ(Stops(par[paTabs]),
            (std::vector<std::pair<int32_t, int32_t>>{{2000, tkDecimal}, {4000, tkRight}}));
  // Against a style whose only stop is at 720 nothing is left: no tab table.
  TParFormat single = UnsetPars();
  unit.reader->ReadTabs(single, unit.Xml("<w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/></w:tabs>"));
  TParFormat cleared = UnsetPars();
  unit.reader->ReadTabs(cleared, unit.Xml("<w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/></w:tabs>"));
  MergeParFormatWithTabs(cleared, single);
  RemoveClearTabs(cleared);
  // -1 says that there are no stops, while kMixed says that nothing was set and a source may still
  // fill it in. Mixing them up would bring the cleared stop back at the next merge.
  EXPECT_EQ(cleared[paTabs], -1);
  // Unset values take the source's.
  TParFormat target = UnsetPars();
  TParFormat source = UnsetPars();
  source[paLeftIndent] = 360;
  MergeParFormatWithTabs(target, source);
  EXPECT_EQ(target[paLeftIndent], 360);
  // Neither side has stops, so the attribute stays unset and does not become -1.
  EXPECT_EQ(target[paTabs], kMixed);
}

TEST_F(DocxPropertiesTest, NumberingDefinitions) {
  // Two abstract definitions and four numbers: 5 uses the first as it is, 6 overrides its first
  // level, 7 uses the single-level one, and 8 points to a definition that is not there.
  TDocxUnit unit(std::vector<TDocxPart>{DocxNumberingPart(
      "<w:abstractNum w:abstractNumId=\"0\"><w:multiLevelType w:val=\"hybridMultilevel\"/>"
      "<w:lvl w:ilvl=\"0\"><w:start w:val=\"3\"/><w:numFmt w:val=\"upperRoman\"/>"
      "<w:lvlText w:val=\"%1.%2.\"/><w:lvlJc w:val=\"right\"/><w:suff w:val=\"space\"/>"
      "<w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr><w:rPr><w:b/></w:rPr></w:lvl>"
      "<w:lvl w:ilvl=\"1\"><w:numFmt w:val=\"lowerLetter\"/><w:lvlText w:val=\"%1.%2.%3%\"/>"
      "<w:isLgl/><w:lvlRestart w:val=\"0\"/></w:lvl>"
      "<w:lvl w:ilvl=\"40\"><w:numFmt w:val=\"bullet\"/><w:lvlText w:val=\"%9\"/></w:lvl>"
      "</w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"1\"><w:multiLevelType w:val=\"singleLevel\"/>"
      "<w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"madeUp\"/></w:lvl></w:abstractNum>"
      "<w:num w:numId=\"5\"><w:abstractNumId w:val=\"0\"/></w:num>"
      "<w:num w:numId=\"6\"><w:abstractNumId w:val=\"0\"/><w:lvlOverride w:ilvl=\"0\">"
      "<w:startOverride w:val=\"9\"/><w:lvl w:ilvl=\"0\"><w:start w:val=\"7\"/></w:lvl>"
      "</w:lvlOverride></w:num>"
      "<w:num w:numId=\"7\"><w:abstractNumId w:val=\"1\"/></w:num>"
      "<w:num w:numId=\"8\"><w:abstractNumId w:val=\"42\"/></w:num>")});
  unit.reader->ReadNumbering();
  EXPECT_TRUE(unit.context.ListsMerged);
  // One list for each w:num, not for each abstract definition: 5 and 6 share definition 0 but get
  // lists of their own, so the override in 6 does not reach 5.
  ASSERT_EQ(unit.doc.Lists.Count(), 4);
  const TAutoList& five = *unit.reader->FindListByNumber(5);
  EXPECT_EQ(five.Simple, 0);
  const TListLevel& top = five.Levels[0];
  EXPECT_EQ(top.StartValue, 3);
  EXPECT_EQ(top.NumberFormat, 1);
  EXPECT_EQ(top.Text, std::u16string(u"\0.\0.", 4));  // the level-1 number clamped to level 0
  EXPECT_EQ(top.LevelSetting, 2);
  EXPECT_EQ(top.Follow, lfSpace);
  EXPECT_EQ(top.ParFormat[paLeftIndent], 720);
  EXPECT_EQ(top.ParFormat[paFirstIndent], -360);
  EXPECT_EQ(top.CharFormat[caBold], 1);
  const TListLevel& second = five.Levels[1];
  // On level 1 both %2 and %3 give character 1, since a level cannot show a number deeper than its
  // own. The last percent sign has no digit after it and stays as text, which makes six
  // characters.
  EXPECT_EQ(second.Text, std::u16string(u"\0.\1.\1%", 6));
  EXPECT_EQ(second.LevelOption2, 1);  // legal numbering
  EXPECT_EQ(second.LevelOption1, 1);  // no restart
  EXPECT_EQ(five.Levels[8].NumberFormat, 23);  // level 40 lands on 8
  // The escape is octal, so \10 is the character 8: %9 counted from 0, which level 8 may show
  // without being cut.
  EXPECT_EQ(five.Levels[8].Text, std::u16string(1, u'\10'));
  // An override replaces the level's properties; the start override is not read.
  EXPECT_EQ(unit.reader->FindListByNumber(6)->Levels[0].StartValue, 7);
  // The override gives only a start value, and the upper Roman format of the definition stays.
  // Replacement thus goes property by property and does not reset the level.
  EXPECT_EQ(unit.reader->FindListByNumber(6)->Levels[0].NumberFormat, 1);
  const TAutoList& seven = *unit.reader->FindListByNumber(7);
  EXPECT_EQ(seven.Simple, 1);
  EXPECT_EQ(seven.Levels[0].NumberFormat, 0);  // unknown format: left
  // A missing abstract definition gives the default levels.
  const TAutoList& eight = *unit.reader->FindListByNumber(8);
  const TAutoList defaults;
  EXPECT_TRUE(ListDefinitionsEqual(eight, defaults, 0));
  // Number 1 exists only as an abstract definition, and the lookup goes by w:numId alone.
  EXPECT_EQ(unit.reader->FindListByNumber(1), nullptr);
  // A paragraph in a list takes the level's format where its own is unset.
  TParFormat format;
  format.fill(kMixed);
  unit.reader->ReadParagraphProperties(
      format,
      unit.Xml("<w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"5\"/></w:numPr>"
               "<w:ind w:left=\"100\"/></w:pPr>"),
      true);
  // The paragraph holds the handle of the list found, not the 5 of the markup. Its own left indent
  // of 100 stands against the level's 720, while the first indent, which it does not give, comes
  // from the level as -360.
  EXPECT_EQ(format[paList], static_cast<int32_t>(HandleOf(&five)));
  EXPECT_EQ(format[paLeftIndent], 100);
  EXPECT_EQ(format[paFirstIndent], -360);
}

TEST_F(DocxPropertiesTest, StylesListsAndLinks) {
  // Of these styles, five belong in the document's list: Normal, heading 1, Body Text, Loop A and
  // Loop B. Body has no w:type and still counts as a paragraph style. The character, table and
  // numbering styles must not take an index, or the BasedOn and NextStyle values checked below
  // would shift.
  const std::string styles =
      "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Arial\"/></w:rPr></w:rPrDefault>"
      "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\"/></w:pPr></w:pPrDefault></w:docDefaults>"
      "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
      "<w:pPr><w:tabs><w:tab w:val=\"left\" w:pos=\"720\"/><w:tab w:val=\"left\" w:pos=\"1440\"/>"
      "</w:tabs></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/>"
      "<w:basedOn w:val=\"Normal\"/><w:next w:val=\"Body\"/><w:rPr><w:b/><w:sz w:val=\"32\"/></w:rPr>"
      "<w:pPr><w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/></w:tabs></w:pPr></w:style>"
      "<w:style w:styleId=\"Body\"><w:name w:val=\"Body Text\"/><w:basedOn w:val=\"Normal\"/>"
      "<w:pPr><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr></w:style>"
      "<w:style w:type=\"character\" w:styleId=\"Strong\"><w:name w:val=\"Strong\"/>"
      "<w:rPr><w:b/></w:rPr></w:style>"
      "<w:style w:type=\"table\" w:styleId=\"Grid\"><w:name w:val=\"Table Grid\"/></w:style>"
      "<w:style w:type=\"numbering\" w:styleId=\"Outline\"><w:name w:val=\"Outline List\"/>"
      "<w:pPr><w:numPr><w:numId w:val=\"3\"/></w:numPr></w:pPr></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"LoopA\"><w:name w:val=\"Loop A\"/>"
      "<w:basedOn w:val=\"LoopB\"/></w:style>"
      "<w:style w:type=\"paragraph\" w:styleId=\"LoopB\"><w:name w:val=\"Loop B\"/>"
      "<w:basedOn w:val=\"LoopA\"/></w:style>";
  // Number 4 reaches its levels by a detour: definition 11 names the style Outline, that style
  // names number 3, and number 3 uses definition 10 with its upper-case letters.
  const std::string numbering =
      "<w:abstractNum w:abstractNumId=\"10\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"upperLetter\"/>"
      "</w:lvl></w:abstractNum>"
      "<w:abstractNum w:abstractNumId=\"11\"><w:numStyleLink w:val=\"Outline\"/></w:abstractNum>"
      "<w:num w:numId=\"3\"><w:abstractNumId w:val=\"10\"/></w:num>"
      "<w:num w:numId=\"4\"><w:abstractNumId w:val=\"11\"/></w:num>";
  TDocxUnit unit(std::vector<TDocxPart>{DocxStylesPart(styles), DocxNumberingPart(numbering)});
  // Numbering comes first so that the styles' references to number 3 find a list. A number without
  // a list is read as 0, as the ParagraphProperties rows show.
  unit.reader->ReadNumbering();
  unit.reader->ReadStyles();
  const TStyleList& list = *unit.doc.Styles;
  ASSERT_EQ(list.Count(), 5);  // paragraph styles only
  EXPECT_EQ(list[0].Name, "Normal");
  EXPECT_EQ(list[1].Name, "heading 1");
  EXPECT_EQ(list[1].BasedOn, 0);
  // Body comes after heading 1 in the markup, so this link can only be settled once the later
  // style is known.
  EXPECT_EQ(list[1].NextStyle, 2);
  // Without a w:next the style is followed by itself.
  EXPECT_EQ(list[0].NextStyle, 0);
  EXPECT_EQ(list[2].DocxStyleId, "Body");
  EXPECT_EQ(list[1].CharDiff[caBold], 1);  // the toggle resolved against the defaults
  EXPECT_EQ(list[1].CharDiff[caSize], 32);
  // The cycle is cut: both chains end.
  EXPECT_TRUE(list[3].BasedOn == -1 || list[4].BasedOn == -1);
  // Tab stops gather along the chain; the clear stop holds 720 out until clear stops go.
  EXPECT_EQ(Stops(list[1].ParDiff[paTabs]),
            (std::vector<std::pair<int32_t, int32_t>>{{720, kClearTabKind}, {1440, tkLeft}}));
  // Strong goes to the reader's own list and keeps its toggle as 129, unlike heading 1, whose bold
  // is already resolved to 1.
  ASSERT_EQ(unit.context.ReaderStyles->Count(), 1);
  EXPECT_EQ((*unit.context.ReaderStyles)[0].CharDiff[caBold], 129);
  ASSERT_EQ(unit.reader->NumberingStyles->Count(), 1);
  EXPECT_EQ(list.FindByName("Table Grid"), -1);
  // The defaults: 10 points unless styles.xml says otherwise, its font and spacing.
  EXPECT_EQ(unit.context.DefaultCharFormat[caSize], 20);
  EXPECT_EQ(unit.context.DefaultCharFormat[caFont], FontManager()->RegisterFont("Arial", kMixed, false));
  EXPECT_EQ(unit.context.DefaultParFormat[paSpaceAfter], 160);
  // The list linked through the numbering style takes that style's list.
  const TAutoList& linked = *unit.reader->FindListByNumber(4);
  // 3 is the format for upper-case letters, so the levels did come from definition 10.
  EXPECT_EQ(linked.Levels[0].NumberFormat, 3);
  EXPECT_EQ(list[2].ParDiff[paList], static_cast<int32_t>(HandleOf(unit.reader->FindListByNumber(3))));
}

// Identifiers may occur twice, in styles and in lists alike, and the later one must win in both
// lookups.
TEST_F(DocxPropertiesTest, LookupsTakeTheLastMatch) {
  TStyleList styles(nullptr);
  for (const char* id : {"A", "B", "A"}) {
    auto style = std::make_unique<TStyle>(&styles);
    style->DocxStyleId = id;
    styles.Add(std::move(style));
  }
  // "A" stands at 0 and at 2; a search that stopped at the first match would give 0.
  EXPECT_EQ(FindStyleById(styles, "A"), 2);
  EXPECT_EQ(FindStyleById(styles, "B"), 1);
  EXPECT_EQ(FindStyleById(styles, "C"), -1);
  EXPECT_EQ(FindStyleById(styles, ""), -1);
  TDocxUnit unit(std::vector<TDocxPart>{DocxNumberingPart(
      "<w:num w:numId=\"1\"/><w:num w:numId=\"1\"><w:lvlOverride><w:lvl><w:start w:val=\"4\"/>"
      "</w:lvl></w:lvlOverride></w:num>")});
  unit.reader->ReadNumbering();
  // Both definitions of number 1 are kept as lists, and the lookup gives the second, at index 1.
  EXPECT_EQ(unit.reader->FindListByNumber(1), unit.doc.Lists.GetAs<TAutoList>(1));
}

// Checks what a full load leaves in the document, after the steps that the unit tests above call
// one by one or not at all.
TEST_F(DocxPropertiesTest, WholeLoadKeepsStylesAndLists) {
  auto doc = ReadDocx(MakeDocx(
      {DocxMainPart(),
       DocxStylesPart("<w:style w:type=\"paragraph\" w:styleId=\"Normal\"><w:name w:val=\"Normal\"/>"
                      "<w:pPr><w:tabs><w:tab w:val=\"clear\" w:pos=\"720\"/></w:tabs></w:pPr></w:style>"
                      "<w:style w:type=\"paragraph\" w:styleId=\"Quote\"><w:name w:val=\"Quote\"/>"
                      "<w:basedOn w:val=\"Normal\"/><w:rPr><w:i/></w:rPr></w:style>"),
       DocxNumberingPart("<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\">"
                         "<w:numFmt w:val=\"decimal\"/><w:lvlText w:val=\"%1)\"/></w:lvl></w:abstractNum>"
                         "<w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>")}));
  const TStyleList& styles = *doc->Styles;
  const int32_t quote = styles.FindByName("Quote");
  ASSERT_GE(quote, 0);
  EXPECT_EQ(styles[quote].BasedOn, styles.FindByName("Normal"));
  EXPECT_EQ(styles[quote].CharDiff[caItalic], 1);
  // There is no stop at 720 beneath Normal, so its clear stop has nothing to hold back, and
  // dropping it leaves no table.
  EXPECT_EQ(styles[styles.FindByName("Normal")].ParDiff[paTabs], -1);  // clear stops dropped
  ASSERT_EQ(doc->Lists.Count(), 1);
  EXPECT_EQ(doc->Lists.GetAs<TAutoList>(0)->Levels[0].Text, std::u16string(u"\0)", 2));
  // Without styles.xml the built-in styles come in.
  auto plain = ReadDocx(MakeDocx({DocxMainPart()}));
  // Only presence is checked, not the position among the built-in styles.
  EXPECT_GE(plain->Styles->FindByName("Normal"), 0);
}

}  // namespace
}  // namespace qv
