#include <gtest/gtest.h>

#include <string>

#include "EditStandIns.h"
#include "document/editing/FieldEdit.h"
#include "document/structure/FieldIndex.h"

namespace qv::test {
namespace {

class FieldStepsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    outer_ = AddField(etField, kFieldHyperlink);
    inner_ = AddField(etField, kFieldPage);
    mark_ = AddField(etBookmark, 0);
    // "a" [outer [inner "bc" inner] "d" outer] "e"; "fg" [mark "hi" mark].
    TStreamBuilder p0, p1;
    p0.Run("a").FieldStart(*outer_).FieldStart(*inner_).Run("bc").FieldEnd(*inner_).Run("d");
    p0.FieldEnd(*outer_).Run("e").Mark();
    p1.Run("fg").FieldStart(*mark_).Run("hi").FieldEnd(*mark_).Mark();
    SetParagraphs(*doc_, {p0, p1}, {2, 0, 0, 0});
  }
  TField* AddField(int32_t type, int32_t code) {
    auto* f = new TField(type, code);
    doc_->Fields.Add(f);
    return f;
  }
  TDocRange RangeOf(TField* f) {
    TDocRange r;
    GetFieldRange(*doc_, *f, r);
    return r;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TField* outer_ = nullptr;
  TField* inner_ = nullptr;
  TField* mark_ = nullptr;
};

TEST_F(FieldStepsTest, RemovingMarksAndUndoingKeepsTheirPlaceAmongNeighbours) {
  struct Case {
    int which;  // 0 outer, 1 inner, 2 bookmark
    uint8_t marks;
    int32_t startBefore;
  };
  const Case cases[] = {{0, fmBoth, 0}, {1, fmBoth, 1}, {1, fmStart, 1},
                        {1, fmEnd, 0},  {0, fmEnd, 0},  {2, fmBoth, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.which) + "/" + std::to_string(c.marks));
    SetUp();
    TField* f = c.which == 0 ? outer_ : c.which == 1 ? inner_ : mark_;
    const TDocRange range = RangeOf(f);
    const std::string before = AllStreams(*doc_);
    TInsDelFieldOperation step(*doc_, true, f);
    step.Which = c.marks;
    step.StartParagraph = range.Start.Par;
    step.StartPosition = range.Start.Offset;
    step.EndParagraph = range.End.Par;
    step.EndPosition = range.End.Offset;
    doc_->SetFlag(dfFieldIndexStale, false);
    doc_->ScanFirstParagraph = 1;
    step.Redo();
    EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
    // Only the marks' paragraph is rescanned at the next update.
    EXPECT_EQ(doc_->ScanFirstParagraph, range.Start.Par);
    EXPECT_EQ(doc_->ScanLastParagraph, range.End.Par);
    EXPECT_NE(AllStreams(*doc_), before);
    EXPECT_EQ(doc_->Fields.Contains(f), c.marks != fmBoth);
    if (c.marks & fmStart) {
      EXPECT_EQ(step.StartMarksBefore, c.startBefore);
    }
    if (c.marks == fmBoth) {
      UpdateFieldIndex(*doc_);
      EXPECT_FALSE(doc_->FieldEntries.Contains(f));
    }
    step.Undo();
    EXPECT_EQ(AllStreams(*doc_), before);
    EXPECT_TRUE(doc_->Fields.Contains(f));
    UpdateFieldIndex(*doc_);
    EXPECT_EQ(CompareDocPos(RangeOf(f).Start, range.Start), 0);
    EXPECT_EQ(CompareDocPos(RangeOf(f).End, range.End), 0);
    // Nesting is kept: the inner field still opens inside the outer one.
    EXPECT_EQ(inner_->OuterAtStartField(), outer_);
  }
}

TEST_F(FieldStepsTest, MissingMarkIsRefusedWithoutChanges) {
  const std::string before = AllStreams(*doc_);
  TInsDelFieldOperation step(*doc_, true, inner_);
  step.StartParagraph = 0;
  step.StartPosition = 1;
  step.EndParagraph = 1;  // the end mark is not there
  step.EndPosition = 1;
  EXPECT_THROW(step.Redo(), Exception);
  EXPECT_EQ(AllStreams(*doc_), before);
  TInsDelFieldOperation outside(*doc_, false, inner_);
  outside.StartParagraph = 7;
  EXPECT_THROW(outside.Redo(), Exception);
}

TEST_F(FieldStepsTest, InsertFieldMarksMakesTheOutermostEntryAndUndoes) {
  auto* f = new TField(etBookmark, 0);
  InsertFieldMarks(*doc_, f, 0, 1, 0, 3);  // unrecorded: the step is freed, the marks stay
  EXPECT_TRUE(doc_->Fields.Contains(f));
  UpdateFieldIndex(*doc_);
  EXPECT_EQ(RangeOf(f).Start.Offset, 1);
  EXPECT_EQ(RangeOf(f).End.Offset, 3);
  EXPECT_EQ(outer_->OuterAtStartField(), f);  // slot 0: in front of the marks there
}

TEST_F(FieldStepsTest, RemoveFieldTakesBothMarksAndTheEntryAndUndoes) {
  const std::string before = AllStreams(*doc_);
  // Recorded: the entry leaves the list, the text stays, undo brings both marks back.
  auto* op = new TOperation(*doc_, 0);
  doc_->BeginOperation(op);
  RemoveField(*doc_, outer_);
  doc_->EndOperation();
  EXPECT_FALSE(doc_->Fields.Contains(outer_));
  EXPECT_EQ(doc_->Par(0)->Length(), 6);  // "abcde" and the mark
  op->Undo();
  EXPECT_EQ(AllStreams(*doc_), before);
  EXPECT_TRUE(doc_->Fields.Contains(outer_));
  delete op;
  // Unrecorded: the entry is gone for good; an entry not in the document is ignored.
  RemoveField(*doc_, mark_);
  EXPECT_FALSE(doc_->Fields.Contains(mark_));
  UpdateFieldIndex(*doc_);
  EXPECT_EQ(doc_->SortedBookmarkNames.GetCount(), 0);
  TField stray(etBookmark);
  RemoveField(*doc_, &stray);
}

TEST_F(FieldStepsTest, InstructionAndCodeStepsExchange) {
  outer_->Instruction = u"HYPERLINK a";
  TChangeFieldPropsOperation props(*doc_);
  props.Field = outer_;
  props.Code = kFieldPage;
  props.Instruction = u"PAGE";
  props.Redo();
  EXPECT_EQ(outer_->FieldCode, kFieldPage);
  EXPECT_EQ(outer_->Instruction, u"PAGE");
  props.Undo();
  EXPECT_EQ(outer_->FieldCode, kFieldHyperlink);
  EXPECT_EQ(outer_->Instruction, u"HYPERLINK a");
  TEditFieldOperation edit(*doc_);
  edit.Field = outer_;
  edit.Instruction = u"HYPERLINK b";
  doc_->SetFlag(dfFieldIndexStale, false);
  edit.Redo();
  EXPECT_EQ(outer_->Instruction, u"HYPERLINK b");
  EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
  edit.Undo();
  EXPECT_EQ(outer_->Instruction, u"HYPERLINK a");
}

// A replacement of text inside one paragraph "abcdef" with a bookmark, bracketed as the
// workers do it, recorded in one operation.
class FieldBracketTest : public FieldStepsTest {
 protected:
  void Build(int32_t from, int32_t to) {
    doc_ = std::make_unique<TDoc>(false);
    mark_ = AddField(etBookmark, 0);
    TStreamBuilder b;
    const std::string text = "abcdef";
    for (int32_t i = 0; i <= 6; ++i) {
      if (i == from) b.FieldStart(*mark_);
      if (i == to) b.FieldEnd(*mark_);
      if (i < 6) b.Run(text.substr(static_cast<size_t>(i), 1));
    }
    b.Mark();
    SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
    doc_->SetFlag(dfFieldIndexStale, true);
  }
  // Replaces start..end of paragraph 0 by the text.
  TOperation* Replace(int32_t start, int32_t end, const std::string& text) {
    auto* op = new TOperation(*doc_, 0);
    doc_->BeginOperation(op);
    TDocPos s, e;
    MakeDocPos(0, start, s);
    MakeDocPos(0, end, e);
    BeginFieldEdit(*doc_, s, e, 0);
    if (end > start) {
      auto* del = new TInsDelOperation(*doc_, true);
      del->StartOffset = start;
      del->EndOffset = end;
      del->Redo();
      doc_->AddSubOperation(del);
    }
    TDocPos b = s;
    if (!text.empty()) {
      auto* ins = new TInsDelOperation(*doc_, false);
      ins->StartOffset = start;
      ins->Content.AppendBuffer(text.data(), static_cast<int32_t>(text.size()));
      ins->Redo();
      doc_->AddSubOperation(ins);
      MakeDocPos(0, ins->EndOffset, b);
    }
    EndFieldEdit(*doc_, s, b);
    doc_->EndOperation();
    return op;
  }
};

TEST_F(FieldBracketTest, MarksInsideTheReplacedTextMoveToItsEdges) {
  struct Case {
    int32_t from, to;           // the bookmark
    int32_t start, end;         // the replaced range
    const char* text;           // the new text
    int32_t newFrom, newTo;     // the bookmark after; -1: removed
    bool keepSpanning = false;  // flag 85
  };
  const Case cases[] = {
      {1, 4, 3, 5, "XY", 1, 5},       // its end inside: at the end of the new text
      {2, 5, 1, 3, "", 1, 3},         // only its start inside: starts at the deletion point
      {2, 5, 1, 3, "Q", 2, 4},        // ... or behind the new text
      {2, 3, 1, 5, "Z", -1, -1},      // wholly inside: it goes with the text
      {1, 5, 1, 5, "Z", -1, -1},      // spanning exactly the replaced text: it goes too
      {1, 5, 1, 5, "Z", 1, 2, true},  // ... unless flag 85 keeps it around the new text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to) + " replace " +
                 std::to_string(c.start) + ".." + std::to_string(c.end));
    Build(c.from, c.to);
    doc_->SetFlag(dfKeepSpanningField, c.keepSpanning);
    const std::string before = AllStreams(*doc_);
    std::unique_ptr<TOperation> op(Replace(c.start, c.end, c.text));
    EXPECT_EQ(doc_->FieldEditDepth, 0);
    EXPECT_TRUE(doc_->PendingFieldMarks.empty());
    EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
    const std::string after = AllStreams(*doc_);
    if (c.newFrom < 0) {
      EXPECT_FALSE(doc_->Fields.Contains(mark_));
      UpdateFieldIndex(*doc_);
      EXPECT_EQ(doc_->FieldEntries.Count(), 0);
    } else {
      const TDocRange r = RangeOf(mark_);
      EXPECT_EQ(r.Start.Offset, c.newFrom);
      EXPECT_EQ(r.End.Offset, c.newTo);
    }
    op->Undo();
    EXPECT_EQ(AllStreams(*doc_), before);
    EXPECT_TRUE(doc_->Fields.Contains(mark_));
    EXPECT_EQ(RangeOf(mark_).Start.Offset, c.from);
    EXPECT_EQ(RangeOf(mark_).End.Offset, c.to);
    op->Redo();
    EXPECT_EQ(AllStreams(*doc_), after);
    op->Undo();
    EXPECT_EQ(AllStreams(*doc_), before);
  }
}

TEST_F(FieldBracketTest, TextInsertedWhereAFieldStartsGoesInFrontOfIt) {
  Build(1, 3);
  mark_->EntryType = etField;  // a field (a bookmark would need flag 87)
  mark_->FieldCode = kFieldHyperlink;
  TDocPos at;
  MakeDocPos(0, 1, at);
  BeginFieldEdit(*doc_, at, at, 1);
  ASSERT_EQ(doc_->PendingFieldMarks.size(), 1u);
  TInsDelOperation ins(*doc_, false);
  ins.StartOffset = 1;
  ins.Content.AppendBuffer("XY", 2);
  ins.Redo();
  TDocPos end;
  MakeDocPos(0, ins.EndOffset, end);
  EndFieldEdit(*doc_, end, end);
  EXPECT_EQ(doc_->CurrentPostActions().Caret.Offset, 3);  // the caret at the new text's end
  EXPECT_EQ(RangeOf(mark_).Start.Offset, 3);
  EXPECT_EQ(RangeOf(mark_).End.Offset, 5);
  EXPECT_EQ(ParText(*doc_, 0), "aXYbcdef");
}

}  // namespace
}  // namespace qv::test
