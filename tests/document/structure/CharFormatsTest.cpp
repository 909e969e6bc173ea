/*
 * Checks the formats reported for a caret position, for a range and for the selection, on small
 * documents built from attribute runs. An attribute holds from its place in the stream onward, and
 * a value that differs within the queried range comes back as kMixed.
 * CurrentFormatsFollowTheSelection works on one document throughout, so its steps depend on their
 * order.
 */
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"

namespace qv {
namespace {

using namespace test;

class CharFormatsTest : public ::testing::Test {
 protected:
  TTableStandIns standIns;
  TFakeFonts fonts;
  TDoc doc{true};
};

TEST_F(CharFormatsTest, FormatInForceAtAPosition) {
  TStreamBuilder b;
  b.Run("a").Attr(caBold, 1).Run("bc").Attr(caBold, 0).Run("d").Mark();
  SetParagraphs(doc, {b}, {1, 0, 0, 0});
  struct Case {
    // A position takes the format of the character before it: offset 1 still gives the plain "a",
    // offset 3 the bold "c". An offset past the end, 99, gives the last format.
    int32_t offset, bold;
  } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 0}, {99, 0}};
  for (const Case& c : cases) {
    TDocPos pos;
    MakeDocPos(0, c.offset, pos);
    EXPECT_EQ(CharFormatAt(doc, pos)[caBold], c.bold) << c.offset;
  }
}

TEST_F(CharFormatsTest, CommonCharacterFormatMarksDifferencesMixed) {
  TStreamBuilder p0, p1, p2;
  p0.Run("a").Attr(caBold, 1).Run("b").Mark();
  p1.Attr(caFont, 10).Run("xy").Mark();
  p2.Attr(caFont, 11).Run("zz").Mark();  // the same face in another character set
  SetParagraphs(doc, {p0, p1, p2}, {3, 0, 0, 0});
  EXPECT_EQ(GetFragmentCharFormat(doc, R(0, 0, 0, 2))[caBold], kMixed);
  EXPECT_EQ(GetFragmentCharFormat(doc, R(0, 1, 0, 2))[caBold], 1);
  EXPECT_EQ(GetFragmentCharFormat(doc, R(0, 0, 0, 1))[caBold], 0);
  const TCharFormat fonts = GetFragmentCharFormat(doc, R(1, 0, 2, 2));
  EXPECT_NE(fonts[caFont], kMixed);
  EXPECT_EQ(fonts[caBold], 0);
  EXPECT_EQ(GetFragmentCharFormat(doc, R(0, 1, 1, 1))[caFont], kMixed);
}

TEST_F(CharFormatsTest, CommonParagraphFormatSkipsRowEnds) {
  TTableBuilder b;
  b.Text("left");
  b.Text("centred");
  b.Row(0, {1440});
  b.Build(doc);
  doc.Par(1)->Format[paAlignment] = 1;
  doc.Par(3)->Format[paAlignment] = 2;  // the row end does not count
  doc.Par(2)->Format[paAlignment] = 1;
  EXPECT_EQ(GetFragmentParFormat(doc, R(0, 0, 1, 3))[paAlignment], kMixed);
  // Paragraphs 1 and 2 agree on 1, so the 2 on row end 3 would show as kMixed if it were counted.
  EXPECT_EQ(GetFragmentParFormat(doc, R(1, 0, 3, 1))[paAlignment], 1);
}

TEST_F(CharFormatsTest, CurrentFormatsFollowTheSelection) {
  TStreamBuilder p;
  p.Attr(caItalic, 1).Run("ab").Attr(caItalic, 0).Run("cd").Mark();
  SetParagraphs(doc, {p}, {1, 0, 0, 0});
  SetSelection(doc, 0, 0, 0, 4, 0);
  EXPECT_EQ(doc.CurrentCharFormat[caItalic], kMixed);
  CollapseSelection(doc, 0);
  MakeDocPos(0, 1, doc.Caret);
  UpdateCurrentFormats(doc);
  EXPECT_EQ(doc.CurrentCharFormat[caItalic], 1);
  doc.SetFlag(dfKeepCharFormat, true);  // a font command made it the typing format
  // No text here has the value 5, so finding it afterwards proves the update left the format
  // alone.
  doc.CurrentCharFormat[caItalic] = 5;
  UpdateCurrentFormats(doc);
  EXPECT_EQ(doc.CurrentCharFormat[caItalic], 5);
}

}  // namespace
}  // namespace qv
