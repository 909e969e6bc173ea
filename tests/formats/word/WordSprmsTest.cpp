#include "formats/word/WordSprms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "WordDocBuilder.h"
#include "document/model/Document.h"
#include "document/model/TabManager.h"

namespace qv::test {
namespace {

const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

std::string Sprm97(uint16_t opcode, const std::string& operand) { return U16(opcode) + operand; }
std::string Sprm6(uint8_t opcode, const std::string& operand) { return std::string(1, static_cast<char>(opcode)) + operand; }
std::string B(uint8_t v) { return std::string(1, static_cast<char>(v)); }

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
  EXPECT_GT(WordSprmSize(Bytes(cut), cut.size(), wvWord97), cut.size());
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
  EXPECT_EQ(ResolveWordToggle(129, 1), 0);
  EXPECT_EQ(ResolveWordToggle(128, 1), 1);
  EXPECT_EQ(ResolveWordToggle(0, 1), 0);
  // Colours: ico above 16 and highlight above 16 are automatic; scale only within 1..600.
  const std::string list = Sprm97(0x2A42, B(17)) + Sprm97(0x2A0C, B(20)) + Sprm97(0x4852, U16(0)) +
                           Sprm97(0x4852, U16(700)) + Sprm97(0x2A3E, B(5)) + Sprm97(0x4845, U16(0xFFFB));
  ApplyWordChpx(Bytes(list), list.size(), props, context);
  EXPECT_EQ(props[caColor], kAutoColor);
  EXPECT_EQ(props[caHighlight], kAutoColor);
  EXPECT_EQ(props[caHorzScale], kMixed);
  EXPECT_EQ(props[caUnderline], 1);  // kul 5 is not a kind of the model
  EXPECT_EQ(props[caVertOffset], -2);  // -5 half-points, toward zero
  const std::string scale = Sprm97(0x4852, U16(150)) + Sprm97(0x2A42, B(6));
  ApplyWordChpx(Bytes(scale), scale.size(), props, context);
  EXPECT_EQ(props[caHorzScale], 150);
  EXPECT_EQ(props[caColor], 0x0000FF);
  // A modifier whose operand runs past the list ends it.
  const std::string cut = Sprm97(0x0836, B(1)) + Sprm97(0x6870, U16(1));
  ApplyWordChpx(Bytes(cut), cut.size(), props, context);
  EXPECT_EQ(props[caItalic], 1);
  EXPECT_EQ(props[caColor], kMixed);
}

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
  const std::string brc = U32(0x00123456) + B(12) + B(3) + U16(0);
  EXPECT_EQ(WordBorder(Bytes(brc)), (TWordBorder{30, 3, 0x00123456}));
  EXPECT_EQ(WordShd80Color(static_cast<uint16_t>(1 << 10 | 6)), 0x0000FF);  // solid: the foreground
  EXPECT_EQ(WordShd80Color(static_cast<uint16_t>(2 << 10 | 2 << 5 | 6)), 0xFF0000);
}

TEST(WordSprms, ParagraphModifiers) {
  TWordSprmContext context;
  TWordParProps props;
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
  EXPECT_EQ(props.Par[paListLevel], 3);
  TDoc doc(true);
  context.Version = wvWord97;
  context.Doc = &doc;
  ApplyWordListReference(0, props, context);
  EXPECT_EQ(props.Par[paList], kMixed);
}

TEST(WordSprms, InTableIsIgnoredWhileTheDocumentRefusesTables) {
  TDoc doc(true);
  TWordSprmContext context;
  context.Doc = &doc;
  TWordParProps props;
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
  ApplyWordParSprm(Bytes(second) + 2, second.size() - 2, props, context, false);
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
  const std::string sprm = Sprm97(0xD608, U16(static_cast<uint16_t>(def.size() + 1)) + def);
  ApplyWordParSprm(Bytes(sprm), sprm.size(), props, context, false);
  ASSERT_EQ(row.CellCount, 3);
  EXPECT_EQ(row.Bounds[3], 3000);
  EXPECT_EQ(row.Cells[1].FirstMerged, 1);
  EXPECT_EQ(row.Cells[1].VertAlign, 2);
  auto apply = [&](const std::string& s) { ApplyWordParSprm(Bytes(s), s.size(), props, context, false); };
  // Vertical merge value 2 changes nothing; a cell outside the row is not touched.
  apply(Sprm97(0xD62B, B(2) + B(0) + B(2)));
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
  apply(Sprm97(0x5622, B(0) + B(1)));
  ASSERT_EQ(row.CellCount, 4);
  EXPECT_EQ((std::vector<int32_t>(row.Bounds.begin(), row.Bounds.begin() + 5)),
            (std::vector<int32_t>{0, 500, 1000, 2000, 3000}));
  apply(Sprm97(0x7623, B(0) + B(2) + U16(800)));
  EXPECT_EQ((std::vector<int32_t>(row.Bounds.begin(), row.Bounds.begin() + 5)),
            (std::vector<int32_t>{0, 800, 1600, 2600, 3600}));
  // The left edge moves every boundary; the gap half moves boundary 0.
  apply(Sprm97(0x9602, U16(100)));
  EXPECT_EQ(row.Bounds[0], -100);
  apply(Sprm97(0x9601, U16(0)));
  EXPECT_EQ(row.Bounds[0], -100);
  apply(Sprm97(0x9601, U16(200)));
  EXPECT_EQ(row.Bounds[0], 100);
  EXPECT_EQ(row.Bounds[4], 3800);
  // A row of 200 cells keeps 63.
  std::string big = B(200) + std::string(2 * 201, '\0');
  apply(Sprm97(0xD608, U16(static_cast<uint16_t>(big.size() + 1)) + big));
  EXPECT_EQ(row.CellCount, kWordMaxCells);
  apply(Sprm97(0x7621, B(63) + B(10) + U16(100)));
  EXPECT_EQ(row.CellCount, kWordMaxCells);
}

TEST(WordSprms, SectionModifiersAndDefaults) {
  TWordSprmContext context;
  TWordSectProps props;
  const std::string list = Sprm97(0x500B, U16(0xFFFF)) + Sprm97(0xF203, B(70) + U16(99)) +
                           Sprm97(0xF203, B(1) + U16(2000)) + Sprm97(0x301D, B(2));
  ApplyWordSepx(Bytes(list), list.size(), props, context);
  EXPECT_EQ(props.Values[wsColumnCount], kWordSectColumns);
  EXPECT_EQ(props.Columns[1].Width, 2000);
  EXPECT_EQ(props.Values[wsOrientation], 2);
  EXPECT_EQ(props.Values[wsPageWidth], 12240);
  EXPECT_EQ(props.Values[wsFootnoteStart], kMixed);
  EXPECT_EQ(props.Values[wsEndnotesHere], 1);
  int32_t x = 0, y = 0;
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
