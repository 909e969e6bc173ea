/*
 * Tests the workers that step spacing, indents and list levels and that apply, update and delete
 * styles. SetUp builds a document with three styles; a test then lays down paragraphs, writes
 * values straight into their formats through F, and runs one worker inside Recorded. Recorded
 * wraps the worker in an operation, returns the number of steps and keeps the operation in op_, so
 * that UndoAll can reverse it. Two tests go through PerformAction instead; they need
 * TPageWorkersScope alive during the call, and their steps land in the document's own undo
 * history.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EditStandIns.h"
#include "PageWorkersScope.h"
#include "document/editing/PageStyles.h"
#include "document/editing/SectionSteps.h"
#include "document/model/Styles.h"

namespace qv::test {
namespace {

// A windowed document with a style list: 0 "Normal", 1 "Quote" (italic, size 28, space
// before 120), 2 "Note" based on "Quote" (colour red).
class PageStylesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
    doc_->Styles = new TStyleList(doc_.get());
    // Tests name styles by literal index, so the order of these calls fixes 0, 1 and 2. A style
    // that a test adds itself starts at 3.
    AddStyle("Normal", -1);
    TStyle& quote = AddStyle("Quote", 0);
    quote.CharDiff[caItalic] = 1;
    quote.CharDiff[caSize] = 28;
    quote.ParDiff[paSpaceBefore] = 120;
    TStyle& note = AddStyle("Note", 1);
    note.CharDiff[caColor] = 0x0000FF;
  }
  // The list is deleted by hand and the pointer cleared before the document goes, so that the
  // document never holds a dangling pointer. The tests that swap the list undo the swap before
  // they end, so the list found here is the one from SetUp.
  void TearDown() override {
    delete doc_->Styles;
    doc_->Styles = nullptr;
    doc_.reset();
  }
  // The unique_ptr is moved into the list, so the result has to be fetched from the list again.
  // Callers fill in the differences through that reference after the style has been added.
  TStyle& AddStyle(const std::string& name, int32_t basedOn) {
    auto style = std::make_unique<TStyle>(doc_->Styles);
    style->Name = style->DisplayName = name;
    style->BasedOn = basedOn;
    const int32_t i = doc_->Styles->Add(std::move(style));
    return (*doc_->Styles)[i];
  }
  TParFormat& F(int32_t p) { return doc_->Par(p)->Format; }
  // Runs the worker inside one operation and returns how many steps it recorded.
  template <class Worker>
  int32_t Recorded(Worker worker) {
    // Assigning op_ destroys the operation of an earlier call, so UndoAll reaches the steps of the
    // latest run and no others.
    op_ = std::make_unique<TOperation>(*doc_, 0);
    doc_->BeginOperation(op_.get());
    worker();
    doc_->EndOperation();
    return op_->Count();
  }
  // Goes from the last step to the first, because a step was recorded on the state that the steps
  // before it had left.
  void UndoAll() {
    for (int32_t i = op_->Count() - 1; i >= 0; --i) op_->Step(i)->Undo();
  }
  // Reaches from offset 0 to the full length of the last paragraph, so its mark is inside the
  // range too.
  TDocRange Pars(int32_t first, int32_t last) {
    TDocRange r;
    MakeDocRange(first, 0, last, doc_->Par(last)->Length(), r);
    return r;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::unique_ptr<TOperation> op_;
};

// Kinds 2 and 3 change the space before, 4 and 5 the space after; odd kinds add 60 and even ones
// take 60 away. Results stay within 0 and 6336: 30 goes down to 0, and 6300 + 60 = 6360 is cut to
// 6336. The value -20 is outside this arithmetic: it goes up to 340 and down to 0.
TEST_F(PageStylesTest, SpacingStepsInSixtiesFromAndToAuto) {
  struct Case {
    uint8_t kind;
    int32_t value;
    int32_t expected;
  };
  const Case cases[] = {
      {3, -20, 340}, {2, -20, 0}, {3, 100, 160},   {2, 100, 40},    {2, 30, 0},
      {5, -20, 340}, {4, 60, 0},  {5, 6300, 6336}, {3, 6336, 6336}, {5, 0, 60},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.value));
    // Paragraphs are laid down afresh for each case, so no step carries over into the next one.
    SetParagraphs(*doc_, {TextPar("a"), TextPar("b")}, {2, 0, 0, 0});
    const int32_t attr = c.kind <= 3 ? paSpaceBefore : paSpaceAfter;
    F(0)[attr] = c.value;
    F(1)[attr] = 200;  // another group
    const TDocRange range = Pars(0, 1);
    Recorded([&] { StepParagraphFormat(*doc_, nullptr, &range, c.kind, 0); });
    EXPECT_EQ(c.expected, F(0)[attr]);
    // Paragraph 1 moves from its own 200 to 260 or 140 in the same call, which shows that a
    // paragraph is stepped from its own value and not from that of the first one.
    EXPECT_EQ(c.kind % 2 ? 260 : 140, F(1)[attr]);
  }
}

// Kind 0 moves the left indent alone, between the negated first-line indent (or 0) and 8640: 720 -
// 1440 stops at 720 when the first line is at -720. Kind 1 moves the left indent and takes the
// same amount off the first line, so their sum holds: 0 and 720 become 720 and 0, where the left
// indent could give up 720 of the 1440 asked for.
TEST_F(PageStylesTest, IndentStepsKeepTheFirstLineOnThePage) {
  struct Case {
    uint8_t kind;
    int32_t first, left, step;
    int32_t expectedFirst, expectedLeft;
  };
  const Case cases[] = {
      {0, -720, 720, -1440, -720, 720},  // stops at the negated first line
      {0, 0, 720, -1440, 0, 0},         {0, 0, 720, 20000, 0, 8640},     {0, 360, 0, 720, 360, 720},
      {1, 0, 720, -1440, 720, 0},       {1, -360, 720, 360, -720, 1080},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.kind) + " " + std::to_string(c.step));
    SetParagraphs(*doc_, {TextPar("a")}, {1, 0, 0, 0});
    F(0)[paFirstIndent] = c.first;
    F(0)[paLeftIndent] = c.left;
    const TDocRange range = Pars(0, 0);
    Recorded([&] { StepParagraphFormat(*doc_, nullptr, &range, c.kind, c.step); });
    EXPECT_EQ(c.expectedFirst, F(0)[paFirstIndent]);
    EXPECT_EQ(c.expectedLeft, F(0)[paLeftIndent]);
  }
}

TEST_F(PageStylesTest, ListLevelStepsFollowTheStylesOfTheList) {
  auto* list = new TAutoList();
  list->Simple = 0;
  doc_->Lists.Add(list);
  const auto handle = static_cast<int32_t>(list->Handle());
  // The two styles get indexes 3 and 4 and tie levels 0 and 1 of the list to a style. That is why
  // kind 7 is expected to change the paragraph style from 3 to 4 along with the level.
  TStyle& level0 = AddStyle("List A", 0);
  level0.ParDiff[paList] = handle;
  level0.ParDiff[paListLevel] = 0;
  TStyle& level1 = AddStyle("List B", 0);
  level1.ParDiff[paList] = handle;
  level1.ParDiff[paListLevel] = 1;
  SetParagraphs(*doc_, {TextPar("a"), TextPar("b")}, {2, 0, 0, 0});
  for (int32_t p = 0; p < 2; ++p) {
    F(p)[paStyle] = 3;
    F(p)[paList] = handle;
    F(p)[paListLevel] = 0;
  }
  const TDocRange range = Pars(0, 1);
  Recorded([&] { StepParagraphFormat(*doc_, nullptr, &range, 7, 0); });
  EXPECT_EQ(4, F(0)[paStyle]);
  EXPECT_EQ(1, F(1)[paListLevel]);
  // Level 0 has no level to go out to.
  for (int32_t p = 0; p < 2; ++p) {
    // Only the style and the level are put back; paList stays as the first step left it.
    F(p)[paStyle] = 0;
    F(p)[paListLevel] = 0;
  }
  EXPECT_EQ(0, Recorded([&] { StepParagraphFormat(*doc_, nullptr, &range, 6, 0); }));
  EXPECT_EQ(0, F(0)[paListLevel]);
}

TEST_F(PageStylesTest, ApplyingAStyleKeepsDirectFormattingAndHyperlinks) {
  auto* link = new TField(etField, kFieldHyperlink);
  doc_->Fields.Add(link);
  // The positions used below come from this stream: "one " fills 0 to 3, "bold" 4 to 7, a space 8,
  // the field start 9, and "link" 10 to 13.
  TStreamBuilder b;
  b.Run("one ").Attr(caBold, 1).Run("bold").Attr(caBold, 0).Run(" ");
  b.FieldStart(*link).Attr(caColor, 0xFF0000).Attr(caUnderline, 1).Run("link");
  b.Attr(caColor, kAutoColor).Attr(caUnderline, 0).FieldEnd(*link).Run(" end").Mark();
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  doc_->SetFlag(dfFieldIndexStale, true);
  const TDocRange range = Pars(0, 0);
  Recorded([&] { ApplyStyle(*doc_, nullptr, &range, 2, true); });
  TPar& par = *doc_->Par(0);
  par.Normalize();
  EXPECT_EQ(2, F(0)[paStyle]);
  // "Note" sets no spacing itself; the 120 comes from "Quote" through BasedOn, as do the italic
  // and the size 28.
  EXPECT_EQ(120, F(0)[paSpaceBefore]);
  EXPECT_EQ(1, CharFormatAtPosition(par, 5)[caBold]);  // "bold"
  EXPECT_EQ(1, CharFormatAtPosition(par, 5)[caItalic]);
  EXPECT_EQ(0, CharFormatAtPosition(par, 1)[caBold]);  // "one"
  // "one" had no colour of its own and takes the style's, whereas "link" below keeps the colour
  // and underline set on it directly.
  EXPECT_EQ(0x0000FF, CharFormatAtPosition(par, 1)[caColor]);
  EXPECT_EQ(0xFF0000, CharFormatAtPosition(par, 10)[caColor]);  // "link"
  EXPECT_EQ(1, CharFormatAtPosition(par, 10)[caUnderline]);
  EXPECT_EQ(28, CharFormatAtPosition(par, 10)[caSize]);
  // Without the formats only the style index changes.
  Recorded([&] { ApplyStyle(*doc_, nullptr, &range, 0, false); });
  EXPECT_EQ(0, F(0)[paStyle]);
  EXPECT_EQ(120, F(0)[paSpaceBefore]);
}

TEST_F(PageStylesTest, UpdatingAStyleFromAMixedSelectionIsRefused) {
  SetParagraphs(*doc_, {TextPar("a")}, {1, 0, 0, 0});
  doc_->CurrentParFormat = DefaultParFormat();
  doc_->CurrentParFormat[paStyle] = kMixed;
  // With -1 the style to update is taken from CurrentParFormat, and a mixed value there names no
  // single style.
  EXPECT_EQ(0, Recorded([&] { UpdateStyleFromSelection(*doc_, -1); }));
  ASSERT_EQ(1u, stand_.Shell.Messages.size());
  EXPECT_EQ(
      "The \"update style\" operation can only be applied to a selection of paragraphs of the "
      "same style.",
      stand_.Shell.Messages[0]);
}

TEST_F(PageStylesTest, UpdatingAStyleThatEqualsTheSelectionRecordsNothing) {
  SetParagraphs(*doc_, {TextPar("a")}, {1, 0, 0, 0});
  // Fills the current formats with exactly what style 1 resolves to, so the update finds no
  // difference to record.
  ResolveStyleFormats((*doc_->Styles)[1], &doc_->CurrentCharFormat, &doc_->CurrentParFormat, 0);
  doc_->CurrentParFormat[paStyle] = 1;
  EXPECT_EQ(0, Recorded([&] { UpdateStyleFromSelection(*doc_, -1); }));
  EXPECT_TRUE(stand_.Shell.Messages.empty());
}

TEST_F(PageStylesTest, UpdatingAStyleFromTheSelectionRedefinesItAndItsDescendants) {
  SetParagraphs(*doc_, {TextPar("a"), TextPar("b")}, {2, 0, 0, 0});
  F(0)[paStyle] = 1;
  F(1)[paStyle] = 2;
  TStyleList* before = doc_->Styles;
  ResolveStyleFormats((*doc_->Styles)[1], &doc_->CurrentCharFormat, &doc_->CurrentParFormat, 0);
  doc_->CurrentParFormat[paStyle] = 1;
  doc_->CurrentParFormat[paSpaceBefore] = 240;
  doc_->CurrentCharFormat[caBold] = 1;
  // A single step covers the new style list and the reformatting of both paragraphs, so one undo
  // reverses them together.
  EXPECT_EQ(1, Recorded([&] { UpdateStyleFromSelection(*doc_, -1); }));
  // The update puts another list object in place instead of editing the old one, and undo brings
  // back the very same old object.
  EXPECT_NE(before, doc_->Styles);
  EXPECT_EQ(240, (*doc_->Styles)[1].ParDiff[paSpaceBefore]);
  EXPECT_EQ(1, (*doc_->Styles)[1].CharDiff[caBold]);
  EXPECT_EQ(1, (*doc_->Styles)[1].CharDiff[caItalic]);
  // Both paragraphs took the change of the style.
  EXPECT_EQ(240, F(0)[paSpaceBefore]);
  EXPECT_EQ(240, F(1)[paSpaceBefore]);
  EXPECT_EQ(1, CharFormatAtPosition(*doc_->Par(1), 0)[caBold]);
  UndoAll();
  EXPECT_EQ(before, doc_->Styles);
  EXPECT_EQ(120, (*doc_->Styles)[1].ParDiff[paSpaceBefore]);
  // Only the style index was set on paragraph 1, not the spacing of "Quote", so the check asks no
  // more than that 240 is gone.
  EXPECT_NE(240, F(1)[paSpaceBefore]);
  op_->Step(0)->Redo();
  EXPECT_EQ(240, (*doc_->Styles)[1].ParDiff[paSpaceBefore]);
  EXPECT_EQ(240, F(1)[paSpaceBefore]);
  UndoAll();
}

TEST_F(PageStylesTest, DeletingAStyleReappliesItsReplacement) {
  SetParagraphs(*doc_, {TextPar("a"), TextPar("b"), TextPar("c")}, {3, 0, 0, 0});
  F(0)[paStyle] = 2;
  F(1)[paStyle] = 0;
  F(2)[paStyle] = 2;
  auto* info = new TFormatStyleListInfo();
  info->NewStyles = std::make_unique<TStyleList>(doc_.get());
  info->NewStyles->Assign(*doc_->Styles);
  // Deleted holds the index in the old list, and NewStyles is a copy of that list with the same
  // entry removed; the two must agree.
  info->NewStyles->Delete(2);
  info->Deleted.push_back(2);
  TStyleList* before = doc_->Styles;
  TActionArgs args;
  args.Add(info);
  TPageWorkersScope workers;
  doc_->PerformAction(10, args);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(8, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  EXPECT_EQ(2, doc_->Styles->Count());
  // "Note" goes to its parent "Quote".
  EXPECT_EQ(1, F(0)[paStyle]);
  EXPECT_EQ(0, F(1)[paStyle]);
  EXPECT_EQ(1, F(2)[paStyle]);
  EXPECT_EQ(120, F(2)[paSpaceBefore]);
  doc_->Undo(true);
  EXPECT_EQ(before, doc_->Styles);
  EXPECT_EQ(2, F(0)[paStyle]);
  EXPECT_EQ(2, F(2)[paStyle]);
}

}  // namespace
}  // namespace qv::test

namespace qv::test {
namespace {

TEST_F(PageStylesTest, ParagraphStepsRunAsActionsOnTheSelection) {
  TPageWorkersScope workers;
  SetParagraphs(*doc_, {TextPar("a"), TextPar("b"), TextPar("c")}, {3, 0, 0, 0});
  for (int32_t p = 0; p < 3; ++p) F(p)[paSpaceBefore] = -20;
  // The selection ends inside paragraph 1, so the third paragraph has to keep its -20.
  doc_->Selection->SetSingle(0, 0, 1, 1);
  uint8_t kind = 3;
  int32_t step = 0;
  // The fragment given as the fragment itself, then as a reference to it.
  TActionArgs direct;
  // The fragment comes first and nil takes the place of the range, the reverse of the direct calls
  // above. Kind and step are passed by address, so the variables must outlive the call.
  direct.Add(doc_->Selection).AddNil().Add(&kind).Add(&step);
  doc_->PerformAction(8, direct);
  EXPECT_EQ(340, F(0)[paSpaceBefore]);
  EXPECT_EQ(340, F(1)[paSpaceBefore]);
  EXPECT_EQ(-20, F(2)[paSpaceBefore]);
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(5, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  TCompoundFragment* fragment = doc_->Selection;
  TActionArgs reference;
  reference.Add(&fragment).AddNil().Add(&kind).Add(&step);
  doc_->PerformAction(8, reference);
  // The second action starts from the result of the first: 340 + 60 = 400. Two undos are therefore
  // needed to get back to -20.
  EXPECT_EQ(400, F(1)[paSpaceBefore]);
  doc_->Undo(true);
  doc_->Undo(true);
  EXPECT_EQ(-20, F(0)[paSpaceBefore]);
  EXPECT_EQ(-20, F(1)[paSpaceBefore]);
}

}  // namespace
}  // namespace qv::test
