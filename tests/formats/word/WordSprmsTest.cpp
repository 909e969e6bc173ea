/*
 * Builds Word modifier lists byte by byte, runs them through the size, character, paragraph, table
 * and section routines, and compares the property records that come out. A modifier is an opcode
 * followed by its operand, with two opcode bytes in the Word 97 form and one in the Word 6 form;
 * the version in the context tells the readers which to expect. Lists for ApplyWordPapx begin with
 * two more bytes, the style number, while ApplyWordParSprm takes the modifiers alone. Several
 * tests carry one property record through a chain of calls, so their steps depend on their order.
 * An attribute that holds kMixed has no value of its own.
 */
#include "formats/word/WordSprms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "WordDocBuilder.h"
#include "document/model/Document.h"
#include "document/model/TabManager.h"
#include "platform/storage/CompoundFile.h"

namespace qv::test {
namespace {

// The pointer is into the string's own buffer, so the string has to outlive the call that reads
// it; the tests therefore keep their lists in named variables or pass them through a reference
// parameter.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Only the opcode is added here. Where a modifier has a length byte or a count, the caller puts it
// at the front of the operand, which lets a test give a wrong one on purpose.
std::string Sprm97(uint16_t opcode, const std::string& operand) { return U16(opcode) + operand; }
std::string Sprm6(uint8_t opcode, const std::string& operand) { return std::string(1, static_cast<char>(opcode)) + operand; }
std::string B(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// The top three bits of a Word 97 opcode choose the operand length: 0x4A43 >> 13 is 2, a word, so
// the size is 2 + 2 = 4. A tab list with length byte 255 is measured from its counts: two
// deletions of 4 bytes and one addition of 3 give 2 + 1 + 1 + 8 + 1 + 3 = 16. The two-byte count
// of a table definition is one more than the bytes behind it, so a count of 10 gives 2 + 2 + 9 =
// 13, one less than the string holds.
TEST(WordSprmSize, LengthRulesOfBothForms) {
  const struct {
    const char* name;
    std::string bytes;
    TWordVersion version;
    size_t size;
  } cases[] = {
      {"spra 0 toggle", Sprm97(0x0835, B(1)), wvWord97, 3},
      {"spra 2 word", Sprm97(0x4A43, U16(24)), wvWord97, 4},
      {"spra 3 long", Sprm97(0x6870, U32(0)), wvWord97, 6},
      {"spra 7 three bytes", Sprm97(0xF614, B(2) + U16(5000)), wvWord97, 5},
      {"spra 6 variable", Sprm97(0xD609, B(4) + std::string(4, '\0')), wvWord97, 7},
      {"tabs with tolerances", Sprm97(0xC615, B(255) + B(2) + std::string(8, '\0') + B(1) + std::string(3, '\0')),
       wvWord97, 16},
      {"table definition", Sprm97(0xD608, U16(10) + std::string(10, '\0')), wvWord97, 13},
      {"Word 6 table definition", Sprm6(188, U16(10) + std::string(10, '\0')), wvWord6, 12},
      {"Word 6 tabs, cb 255", Sprm6(23, B(255) + B(2) + std::string(8, '\0') + B(1) + std::string(3, '\0')), wvWord6,
       15},
      {"Word 6 tabs, cb 4", Sprm6(23, B(4) + std::string(4, '\0')), wvWord6, 6},
      {"Word 6 length byte", Sprm6(3, B(5) + std::string(5, '\0')), wvWord6, 7},
      {"Word 6 fixed", Sprm6(187, std::string(12, '\0')), wvWord6, 13},
      {"Word 6 no operand", Sprm6(0, ""), wvWord6, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(WordSprmSize(Bytes(c.bytes), c.bytes.size(), c.version), c.size);
  }
  EXPECT_EQ(Word6OperandSize(187), 12);
  EXPECT_EQ(Word6OperandSize(68), 255);
  // A header cut by the end of the list reports more than is there.
  const std::string cut = Sprm97(0xC615, B(255) + B(9));
  // Nine deletions would take 36 bytes, but the string ends at their count. The size has to come
  // out larger than the rest of the list, not clipped to it, because that comparison is how a cut
  // modifier is noticed.
  EXPECT_GT(WordSprmSize(Bytes(cut), cut.size(), wvWord97), cut.size());
  // With one byte available not even the two-byte opcode is whole, and the result must still
  // exceed what is there.
  EXPECT_GT(WordSprmSize(Bytes(cut), 1, wvWord97), 1u);
}

TEST(WordSprms, TogglesAndColours) {
  TWordSprmContext context;
  TWordCharProps props;
  // Bold 129 twice cancels; a toggle over the style's value.
  const std::string twice = Sprm97(0x0835, B(129)) + Sprm97(0x0835, B(129));
  ApplyWordChpx(Bytes(twice), twice.size(), props, context);
  EXPECT_EQ(props[caBold], kMixed);
  const std::string once = Sprm97(0x0835, B(129));
  ApplyWordChpx(Bytes(once), once.size(), props, context);
  EXPECT_EQ(props[caBold], 129);
  // 129 inverts the value of the style, 128 takes it over, and 0 is a plain value that ignores the
  // style.
  EXPECT_EQ(ResolveWordToggle(129, 1), 0);
  EXPECT_EQ(ResolveWordToggle(128, 1), 1);
  EXPECT_EQ(ResolveWordToggle(0, 1), 0);
  // Colours: ico above 16 and highlight above 16 are automatic; scale only within 1..600.
  const std::string list = Sprm97(0x2A42, B(17)) + Sprm97(0x2A0C, B(20)) + Sprm97(0x4852, U16(0)) +
                           Sprm97(0x4852, U16(700)) + Sprm97(0x2A3E, B(5)) + Sprm97(0x4845, U16(0xFFFB));
  ApplyWordChpx(Bytes(list), list.size(), props, context);
  EXPECT_EQ(props[caColor], kAutoColor);
  EXPECT_EQ(props[caHighlight], kAutoColor);
  // Both 0 and 700 are outside the range, so neither may leave a value behind; a clamped result
  // would show up here as 1 or 600.
  EXPECT_EQ(props[caHorzScale], kMixed);
  EXPECT_EQ(props[caUnderline], 1);  // kul 5 is not a kind of the model
  EXPECT_EQ(props[caVertOffset], -2);  // -5 half-points, toward zero
  const std::string scale = Sprm97(0x4852, U16(150)) + Sprm97(0x2A42, B(6));
  ApplyWordChpx(Bytes(scale), scale.size(), props, context);
  EXPECT_EQ(props[caHorzScale], 150);
  // Colours keep red in the lowest byte, so colour index 6, red, becomes 0x0000FF.
  EXPECT_EQ(props[caColor], 0x0000FF);
  // A modifier whose operand runs past the list ends it.
  const std::string cut = Sprm97(0x0836, B(1)) + Sprm97(0x6870, U16(1));
  ApplyWordChpx(Bytes(cut), cut.size(), props, context);
  EXPECT_EQ(props[caItalic], 1);
  // The cut modifier carries two of its four operand bytes and is not applied in part. The red
  // left by the previous list is gone as well, because ApplyWordChpx starts from an empty record
  // and does not add to the old one.
  EXPECT_EQ(props[caColor], kMixed);
}

// The 16-bit form keeps the line width in bits 0 to 2, the type in bits 3 and 4 and the colour
// index from bit 6. A width of 2 gives 2 * 15 = 30, while 6 and 7 stand for dotted and dashed
// lines, which come out 15 wide. The BRC80 form has the width in eighths of a point in its low
// byte, then the style, then the colour index: 8 becomes 8 * 20 / 8 = 20 twips. All bits set means
// nil, which is kept apart from "none" by style 255.
TEST(WordSprms, BorderAndShadingConversions) {
  const struct {
    const char* name;
    TWordBorder got;
    TWordBorder want;
  } cases[] = {
      {"Word 6 dotted", WordBorder16(0x0046), {15, 6, 0x000000}},
      {"Word 6 dashed", WordBorder16(0x0007), {15, 22, kAutoColor}},
      {"Word 6 double, red", WordBorder16(static_cast<uint16_t>(2 | 1 << 3 | 6 << 6)), {30, 1, 0x0000FF}},
      {"Word 6 none", WordBorder16(0), {0, 0, 0}},
      {"Word 6 nil", WordBorder16(0xFFFF), {0, 255, kAutoColor}},
      {"BRC80", WordBorder80(0x00010108), {20, 1, 0x000000}},
      {"BRC80 style above 27", WordBorder80(0x00021E04), {10, 1, 0xFF0000}},
      {"BRC80 nil", WordBorder80(0xFFFFFFFF), {0, 255, kAutoColor}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.got, c.want);
  }
  // In this eight-byte form the colour comes first, as a full value and not an index, followed by
  // width and style; 12 eighths of a point are 30 twips.
  const std::string brc = U32(0x00123456) + B(12) + B(3) + U16(0);
  EXPECT_EQ(WordBorder(Bytes(brc)), (TWordBorder{30, 3, 0x00123456}));
  EXPECT_EQ(WordShd80Color(static_cast<uint16_t>(1 << 10 | 6)), 0x0000FF);  // solid: the foreground
  // The pattern sits in bits 10 and up, the background index in bits 5 to 9 and the foreground
  // index in bits 0 to 4. Pattern 2 is not solid, so the result is the background, index 2, blue.
  EXPECT_EQ(WordShd80Color(static_cast<uint16_t>(2 << 10 | 2 << 5 | 6)), 0xFF0000);
}

TEST(WordSprms, ParagraphModifiers) {
  TWordSprmContext context;
  TWordParProps props;
  // 0xFF38 is -200 as a signed word. Alignment 4 and list level 12 are out of range for this form
  // and both end as 0, not as the raw number.
  const std::string list = U16(0) + Sprm97(0x2461, B(4)) + Sprm97(0x8411, U16(0xFF38)) + Sprm97(0x245B, B(1)) +
                           Sprm97(0x6412, U16(360) + U16(1)) + Sprm97(0x260A, B(12));
  ApplyWordPapx(Bytes(list), list.size(), props, context, false);
  EXPECT_EQ(props.Par[paAlignment], 0);
  EXPECT_EQ(props.Par[paFirstIndent], -200);
  EXPECT_EQ(props.Par[paLeftIndent], 0);  // a first-line indent alone sets the left one
  EXPECT_EQ(props.Par[paSpaceBefore], -20);
  EXPECT_EQ(props.Par[paLineSpacing], 360);
  EXPECT_EQ(props.Par[paMultiple], 1);
  EXPECT_EQ(props.Par[paListLevel], 0);
  // Word 6: alignment is taken as given; sprmPIlfo 0 finds no list.
  context.Version = wvWord6;
  const std::string w6 = std::string(2, '\0') + Sprm6(5, B(3)) + Sprm6(13, B(4));
  ApplyWordPapx(Bytes(w6), w6.size(), props, context, false);
  EXPECT_EQ(props.Par[paAlignment], 3);
  // Word 6 counts list levels from 1 and the model from 0, so 4 is stored as 3.
  EXPECT_EQ(props.Par[paListLevel], 3);
  TDoc doc(true);
  context.Version = wvWord97;
  context.Doc = &doc;
  // The document has no lists and the reference is 0, so paList must stay without a value instead
  // of naming a list that does not exist.
  ApplyWordListReference(0, props, context);
  EXPECT_EQ(props.Par[paList], kMixed);
}

TEST(WordSprms, InTableIsIgnoredWhileTheDocumentRefusesTables) {
  TDoc doc(true);
  TWordSprmContext context;
  context.Doc = &doc;
  TWordParProps props;
  // The same bytes are applied twice and only dfNoTables differs between the calls, so the flag
  // alone decides whether the nesting and dfHasTables are set.
  const std::string list = U16(0) + Sprm97(0x2416, B(1));
  doc.SetFlag(dfNoTables, true);
  ApplyWordPapx(Bytes(list), list.size(), props, context, false);
  EXPECT_EQ(props.Par[paTableNesting], kMixed);
  EXPECT_FALSE(doc.Flag(dfHasTables));
  doc.SetFlag(dfNoTables, false);
  ApplyWordPapx(Bytes(list), list.size(), props, context, false);
  EXPECT_EQ(props.Par[paTableNesting], 1);
  EXPECT_TRUE(doc.Flag(dfHasTables));
}

TEST(WordSprms, TabChanges) {
  TTabTable tabs;
  TWordSprmContext context;
  context.Tabs = &tabs;
  TWordParProps props;
  // Adds at 720 (left, tlc 1), 1440 (list tab: skipped), 2160 (right, tlc 4 -> underline).
  const std::string add = B(10) + B(0) + B(3) + U16(720) + U16(1440) + U16(2160) + B(0 | 1 << 3) + B(6) + B(2 | 4 << 3);
  std::string list = U16(0) + Sprm97(0xC60D, add);
  // The length byte follows two style bytes and two opcode bytes, so it is at index 4. It counts
  // what comes after it: 1 + 1 + 6 + 3 = 11, which replaces the 10 written above.
  list[2 + 2] = static_cast<char>(add.size() - 1);
  ApplyWordPapx(Bytes(list), list.size(), props, context, false);
  const TTabTable* table = TabManager().Table(props.Par[paTabs]);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 2);
  EXPECT_EQ(UnpackTabStop((*table)[0]).Position, 720);
  EXPECT_EQ(UnpackTabStop((*table)[0]).Leader, 1);
  EXPECT_EQ(UnpackTabStop((*table)[1]).Kind, tkRight);
  EXPECT_EQ(UnpackTabStop((*table)[1]).Leader, 3);
  // Deletion with a tolerance over the working table (cb 255 form).
  const std::string del = B(255) + B(1) + U16(700) + U16(30) + B(0);
  const std::string second = U16(0) + Sprm97(0xC615, del);
  // The two style bytes are stepped over because ApplyWordParSprm expects an opcode first. It
  // works on props as the earlier call left them, which is what gives the deletion something to
  // delete.
  ApplyWordParSprm(Bytes(second) + 2, second.size() - 2, props, context, false);
  // The table is looked up again through paTabs, so the checks follow whichever table the
  // paragraph names after the change and not the earlier pointer.
  table = TabManager().Table(props.Par[paTabs]);
  ASSERT_NE(table, nullptr);
  ASSERT_EQ(table->Count(), 1);
  EXPECT_EQ(TabStopPosition((*table)[0]), 2160);
}

TEST(WordSprms, TableGeometry) {
  TWordSprmContext context;
  TWordParProps props;
  TWordRowProps& row = props.Row;
  // Three cells at 0, 1000, 2000, 3000; the second cell's TC has a bottom-aligned, first-of-merge flag.
  std::string def = B(3) + U16(0) + U16(1000) + U16(2000) + U16(3000);
  std::string tc(20, '\0');
  std::string tc2 = U16(static_cast<uint16_t>(1 << 5 | 1 << 6 | 2 << 7)) + std::string(18, '\0');
  def += tc + tc2 + tc;
  // The count is one more than the bytes behind it, here 1 + 8 + 60 + 1 = 70.
  const std::string sprm = Sprm97(0xD608, U16(static_cast<uint16_t>(def.size() + 1)) + def);
  ApplyWordParSprm(Bytes(sprm), sprm.size(), props, context, false);
  ASSERT_EQ(row.CellCount, 3);
  EXPECT_EQ(row.Bounds[3], 3000);
  EXPECT_EQ(row.Cells[1].FirstMerged, 1);
  EXPECT_EQ(row.Cells[1].VertAlign, 2);
  // Each call changes the same row, so every expected value below builds on all the steps before
  // it.
  auto apply = [&](const std::string& s) { ApplyWordParSprm(Bytes(s), s.size(), props, context, false); };
  // Vertical merge value 2 changes nothing; a cell outside the row is not touched.
  apply(Sprm97(0xD62B, B(2) + B(0) + B(2)));
  // The 0 was set by the table definition. Cell 40 below lies past the three cells it defined and
  // so still has kMixed.
  EXPECT_EQ(row.Cells[0].VertMerged, 0);
  apply(Sprm97(0xD62B, B(2) + B(0) + B(1)));
  EXPECT_EQ(row.Cells[0].VertMerged, 1);
  apply(Sprm97(0xD62B, B(2) + B(40) + B(1)));
  EXPECT_EQ(row.Cells[40].VertMerged, kMixed);
  // Insert two cells of 500 before the second, delete the first, set widths.
  apply(Sprm97(0x7621, B(1) + B(2) + U16(500)));
  ASSERT_EQ(row.CellCount, 5);
  EXPECT_EQ((std::vector<int32_t>(row.Bounds.begin(), row.Bounds.begin() + 6)),
            (std::vector<int32_t>{0, 1000, 1500, 2000, 3000, 4000}));
  EXPECT_EQ(row.Cells[3].FirstMerged, 1);
  // The range ends before its second number, so 0 and 1 remove cell 0 alone. The other cells keep
  // their widths of 500, 500, 1000 and 1000 and close up to the left edge at 0.
  apply(Sprm97(0x5622, B(0) + B(1)));
  ASSERT_EQ(row.CellCount, 4);
  EXPECT_EQ((std::vector<int32_t>(row.Bounds.begin(), row.Bounds.begin() + 5)),
            (std::vector<int32_t>{0, 500, 1000, 2000, 3000}));
  // Cells 0 and 1 become 800 wide. The two cells behind them keep their width of 1000 and only
  // shift, which puts the last boundary at 3600.
  apply(Sprm97(0x7623, B(0) + B(2) + U16(800)));
  EXPECT_EQ((std::vector<int32_t>(row.Bounds.begin(), row.Bounds.begin() + 5)),
            (std::vector<int32_t>{0, 800, 1600, 2600, 3600}));
  // The left edge moves every boundary; the gap half moves boundary 0.
  apply(Sprm97(0x9602, U16(100)));
  EXPECT_EQ(row.Bounds[0], -100);
  // The left edge is measured with the gap half taken off: 0 - 100 is already boundary 0, so
  // nothing moves. An edge of 200 then gives 200 - 100 = 100, a shift of 200 for the whole row,
  // and the last boundary goes from 3600 to 3800.
  apply(Sprm97(0x9601, U16(0)));
  EXPECT_EQ(row.Bounds[0], -100);
  apply(Sprm97(0x9601, U16(200)));
  EXPECT_EQ(row.Bounds[0], 100);
  EXPECT_EQ(row.Bounds[4], 3800);
  // A row of 200 cells keeps 63.
  std::string big = B(200) + std::string(2 * 201, '\0');
  apply(Sprm97(0xD608, U16(static_cast<uint16_t>(big.size() + 1)) + big));
  EXPECT_EQ(row.CellCount, kWordMaxCells);
  // The row is full, so inserting ten cells at its end must not push the count past the fixed
  // limit.
  apply(Sprm97(0x7621, B(63) + B(10) + U16(100)));
  EXPECT_EQ(row.CellCount, kWordMaxCells);
}

TEST(WordSprms, SectionModifiersAndDefaults) {
  TWordSprmContext context;
  TWordSectProps props;
  // The column count is limited to kWordSectColumns. Column 70 lies beyond the columns kept, so
  // its width is dropped, while column 1 takes its 2000.
  const std::string list = Sprm97(0x500B, U16(0xFFFF)) + Sprm97(0xF203, B(70) + U16(99)) +
                           Sprm97(0xF203, B(1) + U16(2000)) + Sprm97(0x301D, B(2));
  ApplyWordSepx(Bytes(list), list.size(), props, context);
  EXPECT_EQ(props.Values[wsColumnCount], kWordSectColumns);
  EXPECT_EQ(props.Columns[1].Width, 2000);
  EXPECT_EQ(props.Values[wsOrientation], 2);
  // The list does not name the page width, so this is the default of 12240 twips, 8.5 inches;
  // orientation 2 does not swap it with the height.
  EXPECT_EQ(props.Values[wsPageWidth], 12240);
  EXPECT_EQ(props.Values[wsFootnoteStart], kMixed);
  EXPECT_EQ(props.Values[wsEndnotesHere], 1);
  int32_t x = 0, y = 0;
  // The operand is a length byte and two words, the horizontal scale before the vertical one. The
  // Word 6 form below differs only in its one-byte opcode.
  const std::string scale = Sprm97(0xCE01, B(4) + U16(500) + U16(750));
  ASSERT_TRUE(WordPicScale(Bytes(scale), scale.size(), wvWord97, x, y));
  EXPECT_EQ(x, 500);
  EXPECT_EQ(y, 750);
  const std::string scale6 = Sprm6(120, B(4) + U16(1000) + U16(250));
  ASSERT_TRUE(WordPicScale(Bytes(scale6), scale6.size(), wvWord6, x, y));
  EXPECT_EQ(y, 250);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

// Reopening the unnamed namespace within one source file continues the same namespace, so these
// helpers need names different from Bytes, Sprm97 and B above.
const uint8_t* SprmBytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
std::string Op97(uint16_t opcode, const std::string& operand) { return U16(opcode) + operand; }
std::string Byte8(uint8_t v) { return std::string(1, static_cast<char>(v)); }

// A document style list with "Normal" (size 20) and a bold, centred "Heading" based on it,
// and a reader's character style list with a Hyperlink style (italic) and a style that
// toggles bold.
class WordStyleSprms : public ::testing::Test {
 protected:
  // Normal is added first because the heading refers to it as style 0 through BasedOn. The
  // character styles have source numbers 10 and 11 in a list of two, so they can only be found by
  // SourceNumber and not by position. Filling with kMixed has to come before the single
  // assignments, which it would otherwise wipe out.
  void SetUp() override {
    auto normal = std::make_unique<TStyle>(&parStyles);
    normal->CharDiff.fill(kMixed);
    normal->ParDiff.fill(kMixed);
    normal->CharDiff[caSize] = 20;
    normal->SourceNumber = 0;
    parStyles.Add(std::move(normal));
    auto heading = std::make_unique<TStyle>(&parStyles);
    heading->CharDiff.fill(kMixed);
    heading->ParDiff.fill(kMixed);
    heading->CharDiff[caBold] = 1;
    heading->ParDiff[paAlignment] = 1;
    heading->BasedOn = 0;
    heading->SourceNumber = 1;
    parStyles.Add(std::move(heading));
    auto link = std::make_unique<TStyle>(&charStyles);
    link->CharDiff.fill(kMixed);
    link->CharDiff[caItalic] = 1;
    link->StyleId = 85;
    link->SourceNumber = 10;
    charStyles.Add(std::move(link));
    auto toggle = std::make_unique<TStyle>(&charStyles);
    toggle->CharDiff.fill(kMixed);
    toggle->CharDiff[caBold] = 129;
    toggle->SourceNumber = 11;
    charStyles.Add(std::move(toggle));
    context.ParStyles = &parStyles;
    context.CharStyles = &charStyles;
    context.OpenFields = &openFields;
  }

  TStyleList parStyles;
  TStyleList charStyles;
  TList openFields;
  TWordSprmContext context;
};

TEST_F(WordStyleSprms, CharacterStyles) {
  TWordCharProps props;
  // Without a current paragraph style the character style's own format applies.
  const std::string link = Op97(0x4A30, U16(10));
  ApplyWordChpx(SprmBytes(link), link.size(), props, context);
  EXPECT_EQ(props[caItalic], 1);
  EXPECT_EQ(props[caCharStyle], 10);
  EXPECT_EQ(props[caSize], kMixed);
  // Under a paragraph style the base is the style's resolved format with the character
  // style laid over it.
  context.CurrentParStyle = 1;
  const std::string toggle = Op97(0x4A30, U16(11));
  ApplyWordChpx(SprmBytes(toggle), toggle.size(), props, context);
  // The heading is bold, but the 129 is kept as it is and not worked out yet; ResolveWordToggle
  // needs it later together with the style's value. The size 20 comes from Normal, through the
  // heading that is based on it.
  EXPECT_EQ(props[caBold], 129);
  EXPECT_EQ(ResolveWordToggle(props[caBold], 1), 0);  // bold style: not bold
  EXPECT_EQ(props[caSize], 20);
  // The Hyperlink style inside a table of contents keeps only its number.
  TField toc(etField, 13);
  openFields.Add(&toc);
  ApplyWordChpx(SprmBytes(link), link.size(), props, context);
  EXPECT_EQ(props[caItalic], kMixed);
  EXPECT_EQ(props[caCharStyle], 10);
  // The list holds the address of a local field and belongs to the fixture, which outlives this
  // function, so it is emptied before the field goes away.
  openFields.Clear();
}

// Applying a style inside a paragraph rewrites the attribute tags already in its text. The
// language tag and the characters survive, direct italic and colour disappear, and the bold of the
// style is written in.
TEST_F(WordStyleSprms, ParagraphStyleReplacesTheParagraphsAttributeTags) {
  TPar paragraph;
  AppendTag(paragraph.Text, caItalic, 1);
  AppendTag(paragraph.Text, caLanguage, 1031);
  paragraph.Text.AppendBuffer("ab", 2);
  AppendTag(paragraph.Text, caColor, 255);
  context.CurrentParagraph = &paragraph;
  TWordParProps props;
  const std::string list = U16(0) + Op97(0x4600, U16(1));
  ApplyWordPapx(SprmBytes(list), list.size(), props, context, false);
  EXPECT_EQ(props.Par[paStyle], 1);
  EXPECT_EQ(props.Par[paAlignment], 1);
  std::vector<std::pair<int, uint32_t>> tags;
  std::string text;
  const uint8_t* t = paragraph.Text.Data();
  for (int32_t at = 0; at < paragraph.Text.Count();) {
    // A zero byte opens a tag: the attribute number follows, then the value. The walk must step
    // over the whole tag, because value bytes can be zero too and would be taken for new tags.
    if (t[at] == 0) {
      tags.emplace_back(t[at + 1], TagValue(t + at));
      at += kTagSize;
    } else {
      text.push_back(static_cast<char>(t[at++]));
    }
  }
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(std::count(tags.begin(), tags.end(), std::make_pair(static_cast<int>(caLanguage), 1031u)), 1);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), std::make_pair(static_cast<int>(caBold), 1u)), 1);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), std::make_pair(static_cast<int>(caItalic), 1u)), 0);
  EXPECT_EQ(std::count(tags.begin(), tags.end(), std::make_pair(static_cast<int>(caColor), 255u)), 0);
  // A text run's own list (from the CLX) names the style without applying it.
  context.FromPiece = true;
  const std::string again = U16(0) + Op97(0x4600, U16(0));
  const int32_t before = paragraph.Text.Count();
  ApplyWordPapx(SprmBytes(again), again.size(), props, context, false);
  EXPECT_EQ(props.Par[paStyle], 0);
  EXPECT_EQ(paragraph.Text.Count(), before);
}

TEST(WordSprmsWord6, NumberingOfOldLists) {
  TDoc doc(true);
  TWordSprmContext context;
  context.Version = wvWord6;
  context.Doc = &doc;
  std::vector<int32_t> fonts = {7, 8};
  context.Fonts = &fonts;
  // ANLD: nfc 4, one character before and after, centred, bold set, red, font 1, 24
  // half-points, start 3; rgchAnld "(" and ")".
  std::string anld(84, '\0');
  anld[0] = 4;
  anld[1] = 1;
  anld[2] = 1;
  // An attribute has one bit saying that it is set and another with its value: 0x10 here is the
  // first for bold, 0x08 in the next byte the second. Italic has neither, so it stays kMixed
  // below.
  anld[3] = static_cast<char>(1 | 0x10);
  anld[4] = 0x08;
  anld[5] = static_cast<char>(6 << 3);
  // The font is an index into the font table of the context, so 1 becomes fonts[1], which is 8.
  PutU16(anld, 6, 1);
  PutU16(anld, 8, 24);
  PutU16(anld, 10, 3);
  anld[20] = '(';
  anld[21] = ')';
  TWordParProps props;
  // The level modifier, 13, comes before the numbering modifier, 12, which uses it to choose the
  // level to fill; 2 means level 1 of the model.
  const std::string list = std::string(2, '\0') + Byte8(13) + Byte8(2) + Byte8(12) + Byte8(84) + anld;
  ApplyWordPapx(SprmBytes(list), list.size(), props, context, false);
  ASSERT_EQ(doc.Lists.Count(), 1);
  const auto* made = doc.Lists.GetAs<TAutoList>(0);
  EXPECT_EQ(props.Par[paList], static_cast<int32_t>(made->Handle()));
  EXPECT_EQ(props.Par[paListLevel], 1);
  EXPECT_FALSE(made->IsSimple());
  const TListLevel& level = made->Levels[1];
  EXPECT_EQ(level.NumberFormat, 4);
  EXPECT_EQ(level.LevelSetting, 1);
  EXPECT_EQ(level.TextBefore, "(");
  EXPECT_EQ(level.TextAfter, ")");
  EXPECT_EQ(level.CharFormat[caBold], 1);
  EXPECT_EQ(level.CharFormat[caItalic], kMixed);
  EXPECT_EQ(level.CharFormat[caColor], 0x0000FF);
  EXPECT_EQ(level.CharFormat[caFont], 8);
  EXPECT_EQ(level.CharFormat[caSize], 24);
  EXPECT_EQ(level.StartValue, 3);
  // A level modifier of 12 makes the next numbering modifier be ignored.
  const std::string ignored = std::string(2, '\0') + Byte8(13) + Byte8(12) + Byte8(12) + Byte8(84) + anld;
  ApplyWordPapx(SprmBytes(ignored), ignored.size(), props, context, false);
  EXPECT_EQ(doc.Lists.Count(), 1);
}

TEST(WordSprmsTables, BordersShadingPaddingsAndWidth) {
  TWordSprmContext context;
  TWordParProps props;
  TWordRowProps& row = props.Row;
  auto apply = [&](const std::string& s) { ApplyWordParSprm(SprmBytes(s), s.size(), props, context, false); };
  const std::string def = Byte8(2) + U16(0) + U16(100) + U16(200) + std::string(40, '\0');
  apply(Op97(0xD608, U16(static_cast<uint16_t>(def.size() + 1)) + def));
  std::string brcs;
  // The width grows by one per border, so the last one can be told from its neighbours: 13 eighths
  // of a point give 260 >> 3 = 32.
  for (int i = 0; i < 6; ++i) brcs += U32(0x00060008u + static_cast<uint32_t>(i));
  apply(Op97(0xD605, Byte8(24) + brcs));
  EXPECT_EQ(row.TableBorders[5], (TWordBorder{(13 * 20) >> 3, 0, 0x0000FF}));
  // Each cell has ten bytes: foreground, background and pattern. Pattern 1 is solid and gives the
  // foreground, pattern 0 the background.
  apply(Op97(0xD612, Byte8(20) + U32(0x111111) + U32(0x222222) + U16(1) + U32(0x333333) + U32(0x444444) + U16(0)));
  EXPECT_EQ(row.CellShading[0], 0x111111);
  EXPECT_EQ(row.CellShading[1], 0x444444);
  // The range covers cells 1 to 4, but only cell 1 exists in this row. The mask 2 | 8 selects left
  // and right, so the top padding is not touched.
  apply(Op97(0xD632, Byte8(6) + Byte8(1) + Byte8(5) + Byte8(2 | 8) + Byte8(3) + U16(90)));
  EXPECT_EQ(row.Paddings[1][wpLeft], 90);
  EXPECT_EQ(row.Paddings[1][wpRight], 90);
  EXPECT_EQ(row.Paddings[1][wpTop], kMixed);
  EXPECT_EQ(row.Paddings[2][wpLeft], kMixed);  // outside the row's two cells
  // Each cell has four style bytes in the order top, left, bottom, right. Style 40 is not kept and
  // becomes 1, a single line.
  apply(Op97(0xD662, Byte8(8) + Byte8(1) + Byte8(40) + Byte8(3) + Byte8(0) + std::string(4, '\0')));
  EXPECT_EQ(row.Cells[0].Borders[wbLeft].Style, 1);
  EXPECT_EQ(row.Cells[0].Borders[wbBottom].Style, 3);
  // Three colours arrive for a row of two cells, and the third is dropped.
  apply(Op97(0xD61A, Byte8(12) + U32(1) + U32(2) + U32(3)));
  EXPECT_EQ(row.Cells[1].Borders[wbTop].Color, 2);
  EXPECT_EQ(row.Cells[2].Borders[wbTop].Color, kMixed);
  apply(Op97(0xF614, Byte8(2) + U16(5000)));
  EXPECT_EQ(row.PreferredWidth, 5000);
  // With unit 3 the width is not taken over, and the 5000 of the call before must not remain
  // either.
  apply(Op97(0xF614, Byte8(3) + U16(5000)));
  EXPECT_EQ(row.PreferredWidth, 0);
  // A huge list outside the data stream, or without one, changes nothing.
  apply(Op97(0x6645, U32(12)));
  EXPECT_EQ(row.CellCount, 2);
}

TEST(WordSprmsHugeLists, ReadFromTheDataStreamWithoutNesting) {
  TCompoundWriter writer;
  // At 0: a list that sets alignment 2 and names the list at 0 again; at 40: one past the end.
  std::string data = U16(9) + Op97(0x2403, Byte8(2)) + Op97(0x6645, U32(0)) + U16(0);
  data.resize(40, '\0');
  // The list claims 500 bytes where two are left. The last reference below points even further
  // out, past the whole stream.
  data += U16(500) + "xx";
  writer.CreateStream("Data")->WriteAt(0, data.data(), data.size());
  auto file = TCompoundFile::OpenBytes(writer.CommitToBytes());
  ASSERT_TRUE(file);
  auto stream = file->OpenStream("Data");
  ASSERT_TRUE(stream);
  TWordSprmContext context;
  context.DataStream = stream.get();
  TWordParProps props;
  const std::string huge = U16(0) + Op97(0x6645, U32(0)) + Op97(0x6646, U32(40)) + Op97(0x6646, U32(0xFFFFFFF0u));
  ApplyWordPapx(SprmBytes(huge), huge.size(), props, context, false);
  EXPECT_EQ(props.Par[paAlignment], 2);
  // The flag must be clear again afterwards, or a later huge list read with this context would be
  // taken for a nested one.
  EXPECT_FALSE(context.InHugeList);
}

}  // namespace
}  // namespace qv::test
