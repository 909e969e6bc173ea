#include <gtest/gtest.h>

#include "PagedLayout.h"

namespace qv::test {
namespace {

// Lines of the fake font are 240 twips high; the footnote separator takes 270.
class NoteLayoutTest : public PagedLayoutTest {
 protected:
  // "one", "two" with a footnote reference, "three"; the note text is paragraph 3.
  void Build() {
    TDocBuilder b;
    b.Par("one");
    b.Note(b.Par().Text("two"), "note").End();
    b.Par("three");
    b.Build(*doc_);
    ref_ = static_cast<TField*>(doc_->Fields.Get(0));
    mark_ = static_cast<TField*>(doc_->Fields.Get(2));
  }
  static TBox* NoteArea(TBox* body) {
    const TBox* column = body->Parent;
    for (int32_t i = 0; i < column->ChildCount(); ++i)
      if (column->Child(i)->AreaKind == akFootnotes) return column->Child(i);
    return nullptr;
  }
  static bool Pending(const TPage& page) { return !page.PendingFootnotes->IsCaretOnly(); }

  TField* ref_ = nullptr;
  TField* mark_ = nullptr;
};

TEST_F(NoteLayoutTest, FootnoteGoesIntoTheColumnsNoteArea) {
  Build();
  TBox* column = NewColumn(5000);
  column->Page->NextFootnote = 5;  // carried over from earlier pages
  TDocRange range = Main();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrFinished);
  // Renumbered on its line, and the note text's number mark follows.
  EXPECT_EQ(ref_->NoteNumber, 5);
  EXPECT_EQ(ref_->NumberText, "5");
  EXPECT_EQ(mark_->NumberText, "5");
  EXPECT_EQ(column->Page->NextFootnote, 6);
  TBox* area = NoteArea(column);
  ASSERT_NE(area, nullptr);
  EXPECT_EQ(area->Margins.Top, 270);
  EXPECT_EQ(area->CountLines(AreaBit(akFootnotes)), 1);
  EXPECT_EQ(area->FirstLine(0)->Par->Index, 3);
  EXPECT_FALSE(Pending(*column->Page));
  EXPECT_EQ(column->Page->SavedStateCount(), 0);
}

TEST_F(NoteLayoutTest, LineMovesWithNotesThatDoNotFitUnlessFirst) {
  Build();
  // Room for both lines but not for the separator and the note.
  TBox* column = NewColumn(720);
  TDocRange range = Main();
  const uint8_t r = LayoutRangeIntoBox(column, range);
  EXPECT_TRUE(r & lrPageEnd);
  EXPECT_EQ(range.Start.Par, 1);  // "two" moves on with its note
  EXPECT_EQ(range.Start.Offset, 0);
  EXPECT_EQ(column->CountLines(AreaBit(akBody)), 1);
  EXPECT_EQ(NoteArea(column), nullptr);
  EXPECT_FALSE(Pending(*column->Page));
  EXPECT_EQ(column->Page->NextFootnote, 1);
  EXPECT_EQ(column->Page->SavedStateCount(), 0);

  // First in its column the line stays and its note waits for the next page.
  TBox* next = NewColumn(500);
  const uint8_t r2 = LayoutRangeIntoBox(next, range);
  EXPECT_TRUE(r2 & lrPageEnd);
  EXPECT_EQ(range.Start.Par, 2);
  EXPECT_EQ(next->CountLines(AreaBit(akBody)), 1);
  EXPECT_TRUE(Pending(*next->Page));
  EXPECT_EQ(next->Page->PendingFootnotes->Range(0).Start.Par, 3);
  EXPECT_EQ(next->Page->SavedStateCount(), 0);
}

TEST_F(NoteLayoutTest, DraftViewsOnlyCountNotes) {
  Build();
  doc_->ViewMode = vmDraft;
  TBox* column = NewColumn(5000);
  column->Page->NextFootnote = 3;
  TDocRange range = Main();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrFinished);
  EXPECT_EQ(NoteArea(column), nullptr);
  EXPECT_EQ(ref_->NumberText, "3");
  EXPECT_EQ(column->Page->NextFootnote, 4);
}

TEST_F(NoteLayoutTest, ReferencesTakeRunningNumbersFromTheirLine) {
  TDocBuilder b;
  TParBuilder& p = b.Par().Text("a");
  b.Note(p, "first");
  b.Note(p, "end", true);
  p.LineBreak();
  b.Note(p, "second");
  p.End();
  b.Build(*doc_);
  auto field = [&](int32_t i) { return static_cast<TField*>(doc_->Fields.Get(i)); };
  TField* first = field(0);
  TField* endnote = field(3);
  TField* second = field(6);
  BuildLines(P(0), 0, 100000);
  ASSERT_EQ(P(0).LineCount(), 2);

  int32_t footnote = 3, endnoteNumber = 1;
  EXPECT_TRUE(RenumberNoteReferences(P(0), 0, footnote, endnoteNumber));
  EXPECT_EQ(first->NumberText, "3");
  EXPECT_EQ(second->NumberText, "4");
  EXPECT_EQ(endnote->NumberText, "i");  // endnotes count in lower-case roman numerals
  EXPECT_EQ(footnote, 5);
  EXPECT_EQ(endnoteNumber, 2);
  footnote = 3;
  endnoteNumber = 1;
  EXPECT_FALSE(RenumberNoteReferences(P(0), 0, footnote, endnoteNumber));  // nothing changed

  // From the second line only the reference on it counts.
  footnote = 7;
  EXPECT_TRUE(RenumberNoteReferences(P(0), 1, footnote, endnoteNumber));
  EXPECT_EQ(first->NumberText, "3");
  EXPECT_EQ(second->NumberText, "7");

  // The note texts' marks follow their references; a custom mark is left alone.
  EXPECT_TRUE(SyncNoteNumberMarks(P(2)));
  EXPECT_EQ(field(8)->NumberText, "7");
  EXPECT_FALSE(SyncNoteNumberMarks(P(2)));
  first->Automatic = 0;
  first->NumberText = "*";
  EXPECT_FALSE(SyncNoteNumberMarks(P(1)));
}

// A note with a custom mark takes no number: the notes after it go on from the last
// automatic one, whether the custom mark ends its line or stands alone on one.
TEST_F(NoteLayoutTest, CustomMarkLeavesTheRunningNumberAlone) {
  for (const uint8_t view : {vmPrintLayout, vmDraft}) {
    ReleasePages();
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    TParBuilder& a = b.Par().Text("a");
    b.Note(a, "1");
    b.Note(a, "2");
    b.Note(a, "3");
    b.Note(a, "star").End();
    b.Note(b.Par().Text("b"), "4").End();
    b.Note(b.Par().Text("c"), "star").End();
    b.Note(b.Par().Text("d"), "5").End();
    b.Note(b.Par().Text("e"), "i", true);
    b.Note(b.Par().Text("f"), "star", true).End();
    b.Note(b.Par().Text("g"), "ii", true).End();
    b.Build(*doc_);
    doc_->ViewMode = view;
    std::vector<TField*> refs;
    for (int32_t i = 0; i < doc_->Fields.Count(); ++i) {
      auto* field = static_cast<TField*>(doc_->Fields.Get(i));
      if (field->EntryType == etNoteReference) refs.push_back(field);
    }
    ASSERT_EQ(refs.size(), 10u);
    for (size_t custom : {size_t{3}, size_t{5}, size_t{8}}) {
      refs[custom]->Automatic = 0;
      refs[custom]->NumberText = "*";
    }
    TBox* column = NewColumn(20000);
    TDocRange range = Main();
    EXPECT_EQ(LayoutRangeIntoBox(column, range), lrFinished);
    std::vector<std::string> numbers;
    for (TField* ref : refs) numbers.push_back(ref->NumberText);
    EXPECT_EQ(numbers, (std::vector<std::string>{"1", "2", "3", "*", "4", "*", "5", "i", "*", "ii"}))
        << int(view);
    EXPECT_EQ(column->Page->NextFootnote, 6) << int(view);
    EXPECT_EQ(column->Page->NextEndnote, 3) << int(view);
  }
}

}  // namespace
}  // namespace qv::test
