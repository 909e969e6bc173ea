/*
 * Checks which character format new text takes at the caret, above all right behind a field. Each
 * test builds one paragraph from attributes, runs and fields, sets a caret or selection, and then
 * compares the formats the document keeps: the current one, the typing one and the raw ones before
 * and after the caret. The typing format may take some attributes from outside a field, while the
 * format before the caret keeps the field's own look. A selection and an input font hook are
 * tested as further sources.
 */
#include <gtest/gtest.h>

#include "TableFixture.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"

namespace qv {
namespace {

using namespace test;

class CaretFormatsTest : public ::testing::Test {
 protected:
  TTableStandIns standIns;
  TDoc doc{true};
  // The field goes into the document's list, and the pointer comes back because the stream builder
  // needs the same object for the field's start and its end.
  TField* Add(int32_t type, int32_t code) {
    auto* f = new TField(type, code);
    doc.Fields.Add(f);
    return f;
  }
  void Use(const std::vector<TStreamBuilder>& pars) {
    SetParagraphs(doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    // The paragraphs were replaced under the document, so whatever it had noted about field
    // positions no longer fits and has to be worked out again.
    doc.SetFlag(dfFieldIndexStale, true);
  }
};

// Text before the field: colour 5, underline 0, script 0, font 3, bold 1. Inside the field
// every attribute differs; only the field's own attributes come back from outside.
TEST_F(CaretFormatsTest, TypingAfterAFieldTakesTheOutsideAttributesOfItsKind) {
  struct Case {
    const char* name;
    int32_t type, code;
    // For the hyperlink, colour comes back as 5 instead of 9 and underline as 0 instead of 1,
    // while font 7 and bold 0 stay as they are inside.
    std::vector<int32_t> outside;  // attributes taken from before the field
  } cases[] = {
      {"hyperlink", etField, 88, {caUnderline, caColor}},
      {"note reference", etNoteReference, 0, {caScript}},
      {"SYMBOL field", etField, 57, {caFont}},
      {"PAGE field keeps the inside", etField, 33, {}},
  };
  for (const Case& c : cases) {
    TField* field = Add(c.type, c.code);
    TStreamBuilder b;
    b.Attr(caColor, 5).Attr(caFont, 3).Attr(caBold, 1).Run("ab");
    b.FieldStart(*field).Attr(caColor, 9).Attr(caUnderline, 1).Attr(caScript, 1);
    b.Attr(caFont, 7).Attr(caBold, 0).Run("xy").FieldEnd(*field).Mark();
    Use({b});
    TDocPos caret;
    // The field's start and end take no position: "ab" is at 0 and 1, "xy" at 2 and 3, so 4 is
    // right behind the field.
    MakeDocPos(0, 4, caret);
    // No selection is set and no current format is refreshed beforehand, so the result has to come
    // from the position passed in.
    UpdateTypingFormat(doc, caret, true);
    const TCharFormat& t = doc.TypingFormat;
    const TCharFormat inside{CharFormatAt(doc, caret)};
    for (int32_t a : {caColor, caUnderline, caScript, caFont, caBold}) {
      const bool fromOutside = std::find(c.outside.begin(), c.outside.end(), a) != c.outside.end();
      // Position 2 lies between "b" and the field, and the format read there is that of the text
      // before it.
      const int32_t expected = fromOutside ? CharFormatAt(doc, TDocPos{0, 2})[a] : inside[a];
      EXPECT_EQ(t[a], expected) << c.name << " attribute " << a;
    }
    EXPECT_EQ(doc.FormatBeforeCaret, inside) << c.name;  // without the field rules
  }
}

// With the caret right behind a note reference or a link (no selection), the current format
// that the caret and typing take is the text's own: the reference's superscript and the link's
// underline and colour stay on the field; what the field does not style keeps its value.
TEST_F(CaretFormatsTest, TheCaretBehindAFieldTypesInTheTextsOwnFormat) {
  struct Case {
    const char* name;
    int32_t type, code;
    int32_t attribute, inside;
  } cases[] = {
      {"note reference", etNoteReference, 0, caScript, 1},
      {"hyperlink underline", etField, 88, caUnderline, 1},
      {"hyperlink colour", etField, 88, caColor, 9},
  };
  for (const Case& c : cases) {
    TField* field = Add(c.type, c.code);
    // The text before the field never sets this attribute, so the document's default is what
    // typing should fall back to.
    const int32_t outside = doc.DefaultCharFormat[static_cast<size_t>(c.attribute)];
    TStreamBuilder b;
    b.Attr(caBold, 1).Run("ab").FieldStart(*field).Attr(c.attribute, c.inside).Run("1").FieldEnd(*field);
    // The attribute is set back before the mark, so that only the field's single character carries
    // it.
    b.Attr(c.attribute, outside).Mark();
    Use({b});
    MakeDocPos(0, 3, doc.Caret);
    // An empty range at the caret. The current format is read straight afterwards, so this call
    // has to bring it up to date.
    SetSelection(doc, 0, 3, 0, 3, 0);
    EXPECT_EQ(doc.CurrentCharFormat[c.attribute], outside) << c.name;
    EXPECT_EQ(doc.CurrentCharFormat[caBold], 1) << c.name;
    UpdateTypingFormat(doc, doc.Caret, false);
    EXPECT_EQ(doc.TypingFormat[c.attribute], outside) << c.name;
    EXPECT_EQ(doc.TypingFormat[caBold], 1) << c.name;
    EXPECT_EQ(doc.FormatBeforeCaret[c.attribute], c.inside) << c.name << ": the field's own look";
  }
}

TEST_F(CaretFormatsTest, OutsideFormatComesFromAfterTheFieldAtAParagraphStart) {
  TField* link = Add(etField, 88);
  TStreamBuilder b;
  b.FieldStart(*link).Attr(caUnderline, 1).Run("go").FieldEnd(*link).Attr(caUnderline, 0);
  b.Run("zz").Mark();
  Use({b});
  // "go" fills 0 and 1. With no text before the field, the underline is taken from "zz" behind it.
  EXPECT_EQ(CharFormatAtOffset(doc, 0, 2)[caUnderline], 0);
  doc.SetFlag(dfPlainCharFormat, true);
  // The plain flag turns the field rule off, and the link's own underline shows again.
  EXPECT_EQ(CharFormatAtOffset(doc, 0, 2)[caUnderline], 1);
  doc.SetFlag(dfPlainCharFormat, false);
  EXPECT_EQ(CharFormatAtOffset(doc, 0, 1)[caUnderline], 1);  // inside: no rule
}

TEST_F(CaretFormatsTest, SelectionGivesTheFormatsAroundIt) {
  TStreamBuilder b;
  b.Run("a").Attr(caItalic, 1).Run("bc").Attr(caItalic, 0).Attr(caHighlight, 4).Run("d").Mark();
  Use({b});
  // The selection is "bc": "a" lies before it and "d", highlighted and not italic, right behind
  // it.
  SetSelection(doc, 0, 1, 0, 3, 0);
  UpdateTypingFormat(doc, doc.Caret, false);
  EXPECT_EQ(doc.TypingFormat[caItalic], 1);
  // This is the italic of the selected text, not the plain look of "a" in front of the selection.
  EXPECT_EQ(doc.FormatBeforeCaret[caItalic], 1);
  EXPECT_EQ(doc.FormatAfterCaret[caItalic], 0);
  EXPECT_EQ(doc.FormatAfterCaret[caHighlight], 4);
  // This value is kept apart from the format after the caret, which does hold highlight 4 here.
  EXPECT_EQ(doc.HighlightAfterCaret, kAutoColor);
}

TEST_F(CaretFormatsTest, CaretTypingUsesTheCurrentFormatAndTheInputFont) {
  TStreamBuilder b;
  b.Attr(caBold, 1).Run("ab").Mark();
  Use({b});
  MakeDocPos(0, 1, doc.Caret);
  // The caret was written directly, which refreshes nothing, so the current format must be updated
  // before typing can take bold from it.
  UpdateCurrentFormats(doc);
  TInputFontForText previous =
      SetInputFontForTextHook([](TDoc&, TCharFormat& f) { f[caFont] = 77; });
  UpdateTypingFormat(doc, doc.Caret, false);
  // The hook is shared by the whole program, so the earlier one goes back before the results are
  // checked.
  SetInputFontForTextHook(previous);
  EXPECT_EQ(doc.TypingFormat[caBold], 1);
  // The hook changes only the font of the typing format; bold still comes from the current format.
  EXPECT_EQ(doc.TypingFormat[caFont], 77);
  EXPECT_EQ(doc.FormatBeforeCaret[caBold], 1);
}

}  // namespace
}  // namespace qv
