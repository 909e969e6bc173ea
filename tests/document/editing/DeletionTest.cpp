#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "document/editing/Deletion.h"
#include "document/editing/SmartSpacing.h"
#include "document/editing/TextInput.h"
#include "document/model/FieldInstructions.h"
#include "document/model/TimeLimitedChild.h"
#include "document/structure/TableFixture.h"

namespace qv::test {
namespace {

class DeletionTest : public ::testing::Test {
 protected:
  // SetActionWorker hands back the worker it replaces, so putting an empty one in slot 16 first
  // saves the earlier worker. RegisterDeletionWorkers must come after that, or the saved worker
  // would be the one under test.
  DeletionTest() {
    saved_ = SetActionWorker(16, TActionWorker{});
    RegisterDeletionWorkers();
    NewDoc();
  }
  // The document goes while the deletion worker is still in place; the earlier worker then
  // returns, so other tests in the same process find slot 16 as it was.
  ~DeletionTest() override {
    doc_.reset();
    SetActionWorker(16, saved_);
  }
  // The set of held documents is keyed by raw pointer, so the old entry has to be cleared when the
  // document is replaced. Loops call this to get an empty undo history and fresh fields and
  // sections for each case.
  void NewDoc() {
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.clear();
    stand_.Shell.Held.insert(doc_.get());
  }
  // The counts say how many of the paragraphs belong to each story, in order: {2, 1, 0, 0} puts
  // paragraphs 0 and 1 in the first story and paragraph 2 in the second. All zeros, the default,
  // puts every paragraph in the first story.
  void Set(const std::vector<TStreamBuilder>& pars, std::array<int32_t, kStoryCount> counts = {}) {
    if (counts == std::array<int32_t, kStoryCount>{})
      counts = {static_cast<int32_t>(pars.size()), 0, 0, 0};
    SetParagraphs(*doc_, pars, counts);
    // The paragraphs are written straight into the document, so the field index is marked stale
    // here rather than left describing earlier contents.
    doc_->SetFlag(dfFieldIndexStale, true);
    doc_->ScanFirstParagraph = kMixed;
  }
  // Action kind 16, as the delete commands run it.
  void Delete(int32_t sp, int32_t so, int32_t ep, int32_t eo, uint16_t flags = 0,
              const TCompoundFragment* fragment = nullptr) {
    // The arguments are passed by address, so these locals have to live until PerformAction
    // returns.
    TDocPos start{sp, so, 0, 0};
    TDocPos end{ep, eo, 0, 0};
    TActionArgs args;
    // The fragment's slot is filled even when there is none; without the nil, start, end and flags
    // would each move up one place.
    if (fragment)
      args.Add(fragment);
    else
      args.AddNil();
    args.Add(&start).Add(&end).Add(&flags);
    doc_->PerformAction(16, args);
  }
  std::string Text(int32_t p) { return ParText(*doc_, p); }
  // Reads the code of the paragraph's closing mark, which tells a normal paragraph from a cell end
  // or a row end. The paragraph must hold at least one character, as the index is its length minus
  // one.
  uint8_t LastCode(int32_t p) {
    const TPar* par = doc_->Par(p);
    return par->Codes.Data()[par->Length() - 1];
  }

  // Declared before the document, so it is constructed first and destroyed last, and the document
  // has its surroundings for its whole life.
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker saved_;
};

// A field whose start mark comes twice (damage) once linked the field to itself, and the
// deletion's look-up of the fields around the range never ended.
TEST_F(DeletionTest, DamagedFieldMarksDoNotHoldTheDeletion) {
  TField* field = new TField(etField, kFieldPage);
  doc_->Fields.Add(field);
  TStreamBuilder p0;
  // Field marks take no offset of their own: "abcdef" has offsets 0 to 5. The range 1 to 5 removes
  // "bcde" with both start marks and leaves the end mark behind "f".
  p0.Run("ab").FieldStart(*field).Run("cd").FieldStart(*field).Run("ef").FieldEnd(*field).Mark();
  Set({p0, TextPar("after")});
  EXPECT_EQ(RunInChildWithin(5, [&] { Delete(0, 1, 0, 5); }), "finished");
}

// The range starts inside "before" and ends inside the second cell, so it covers neither whole
// paragraphs nor whole cells. Such a deletion is refused entirely, and it must not leave an empty
// step in the undo history.
TEST_F(DeletionTest, FromTheMiddleOfAParagraphIntoATableNothingChanges) {
  TTableBuilder b;
  b.Text("before").Row(0, {1000, 2000});
  b.Build(*doc_);
  const TDocImage before = Image(*doc_);
  Delete(0, 2, 2, 2);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(doc_->UndoHistory.Count(), 0);
}

// A row takes one paragraph per cell plus one for the row's end, so this document has 1 + 3 + 1 +
// 1 = 6 paragraphs, and the count must not change. A cell's text such as "r0c1" has 4 characters
// and its mark at offset 4, so end offset 5 lies behind the mark.
TEST_F(DeletionTest, WholeCellsAreEmptiedAndTheTableStays) {
  TTableBuilder b;
  b.Text("before").Row(0, {1000, 2000, 3000});
  b.Text("after");
  b.Build(*doc_);
  const TDocImage before = Image(*doc_);
  // The first two cells, from the start of the first to the end of the second.
  Delete(1, 0, 2, 5);
  ASSERT_EQ(doc_->ParCount(), 6);
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(Text(2), "");
  EXPECT_EQ(Text(3), "r0c2");
  EXPECT_EQ(LastCode(1), pcCellEnd);
  EXPECT_EQ(LastCode(2), pcCellEnd);
  EXPECT_EQ(LastCode(4), pcRowEnd);
  // The flag is there for the duration of a deletion; left set, it would affect whatever is done
  // to the document next.
  EXPECT_FALSE(doc_->Flag(dfDeleting));
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

// The first cell holds paragraphs "a" and "b", the second "c". Emptying both brings four
// paragraphs down to three, and the one left of the first cell must carry the cell's end mark, not
// the ordinary mark that closed "a".
TEST_F(DeletionTest, CellsWithSeveralParagraphsEmptyToOneParagraph) {
  TTableBuilder b;
  b.Row(0, {1000, 2000}, {{"a", "b"}, {"c"}});
  b.Build(*doc_);
  const TDocImage before = Image(*doc_);
  Delete(0, 0, 2, 2);
  ASSERT_EQ(doc_->ParCount(), 3);
  EXPECT_EQ(Text(0), "");
  EXPECT_EQ(LastCode(0), pcCellEnd);
  EXPECT_EQ(Text(1), "");
  EXPECT_EQ(LastCode(1), pcCellEnd);
  EXPECT_EQ(LastCode(2), pcRowEnd);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

// This calls DeleteFragment directly, so the action's cell-wise handling does not step in. The
// range takes "c0" and the cell's end mark; the whole request is dropped, and even "c0" stays.
TEST_F(DeletionTest, ACellsEndMarkIsNeverJoinedAway) {
  TTableBuilder b;
  b.Row(0, {1000, 2000});
  b.Build(*doc_);
  const TDocImage before = Image(*doc_);
  // Without cell-wise deletion the range to the cell's end would join the next cell.
  DeleteFragment(*doc_, nullptr, TDocPos{0, 2, 0, 0}, TDocPos{0, 5, 0, 0}, 0);
  EXPECT_EQ(Image(*doc_), before);
}

// The range covers "before" with its mark and stops at the start of the first cell, so no cell is
// touched. Five paragraphs become four and the table now opens the document, with its row end
// moved from index 3 to 2.
TEST_F(DeletionTest, AParagraphBeforeATableGoesWholeAndTheTableIsNormalised) {
  TTableBuilder b;
  b.Text("before").Row(0, {1000, 2000});
  b.Text("after");
  b.Build(*doc_);
  const TDocImage before = Image(*doc_);
  Delete(0, 0, 1, 0);
  ASSERT_EQ(doc_->ParCount(), 4);
  EXPECT_EQ(Text(0), "r0c0");
  EXPECT_TRUE(IsTableParagraph(*doc_, 0));
  EXPECT_EQ(LastCode(2), pcRowEnd);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

// Offset 3 is the mark of "abc" and the range ends behind it, at 4. Taking the mark would join "a"
// with the first cell, so just "bc" goes and the paragraph count stays at 3.
TEST_F(DeletionTest, TheMarkBeforeATableStays) {
  TTableBuilder b;
  b.Text("abc").Row(0, {1000});
  b.Build(*doc_);
  Delete(0, 1, 0, 4);
  EXPECT_EQ(Text(0), "a");
  EXPECT_EQ(LastCode(0), pcParMark);
  EXPECT_EQ(doc_->ParCount(), 3);
  EXPECT_EQ(Text(1), "r0c0");
}

// A story must keep at least one paragraph. "abc" and its mark have length 4; deleting 0 to 4
// leaves length 1, the mark alone, with the caret before it.
TEST_F(DeletionTest, TheStorysLastMarkStays) {
  struct Case {
    const char* name;
    uint16_t flags;
  };
  // With 0x0080 too: the range starts in the story's first paragraph.
  for (const Case& c : {Case{"plain", 0}, Case{"may take last mark", ifMayTakeLastMark}}) {
    SCOPED_TRACE(c.name);
    NewDoc();
    Set({TextPar("abc")});
    Delete(0, 0, 0, 4, c.flags);
    ASSERT_EQ(doc_->ParCount(), 1);
    EXPECT_EQ(doc_->Par(0)->Length(), 1);
    EXPECT_EQ(LastCode(0), pcParMark);
    EXPECT_EQ(doc_->Caret.Offset, 0);
  }
}

TEST_F(DeletionTest, DeleteThenUndoIsByteIdenticalAroundBoldAndItalicEdges) {
  // "ab" plain, "cde" bold, "fg" italic, " h" plain.
  TStreamBuilder b;
  b.Run("ab").Attr(caBold, 1).Run("cde").Attr(caBold, 0).Attr(caItalic, 1).Run("fg");
  b.Attr(caItalic, 0).Run(" h").Mark();
  // The ranges hit the format edges in different ways: exactly the bold run, from inside bold to
  // inside italic, from the start into bold, from bold up to the paragraph's mark, all text but
  // the mark, and exactly the italic run.
  const std::pair<int32_t, int32_t> cases[] = {{2, 5}, {3, 6}, {0, 3}, {4, 9}, {0, 9}, {5, 7}};
  for (const auto& [from, to] : cases) {
    SCOPED_TRACE(std::to_string(from) + ".." + std::to_string(to));
    NewDoc();
    Set({b, TextPar("next")});
    const TDocImage before = Image(*doc_);
    // Taken before the deletion, as the text behind the range must keep its own format once it has
    // moved. For 3 to 6, the italic "g" moves to offset 3, where bold text stood, and must still
    // be italic.
    const TCharFormat after = CharFormatAtPosition(*doc_->Par(0), to);
    Delete(0, from, 0, to);
    EXPECT_EQ(doc_->Par(0)->Length(), 10 - (to - from));
    // Normalised before the format is read back. The undo below must still restore the exact
    // earlier bytes.
    doc_->Par(0)->Normalize();
    EXPECT_EQ(CharFormatAtPosition(*doc_->Par(0), from), after);
    EXPECT_EQ(doc_->Caret.Offset, from);
    doc_->Undo(true);
    EXPECT_EQ(Image(*doc_), before);
    // A second undo after the redo shows that the recorded step survives being replayed and does
    // not depend on the first pass.
    doc_->Redo();
    EXPECT_EQ(doc_->Par(0)->Length(), 10 - (to - from));
    doc_->Undo(true);
    EXPECT_EQ(Image(*doc_), before);
  }
}

// The ranges are 4 to 6 ("ef") and 1 to 2 ("b"). Taken from the back, "abcdefgh" becomes "abcdgh"
// and then "acdgh"; taken from the front, the first cut would shift the text and 4 to 6 would
// remove "fg" instead. The caret ends at the start of the frontmost range.
TEST_F(DeletionTest, AMultipleSelectionIsDeletedLastRangeFirst) {
  Set({TextPar("abcdefgh")});
  TCompoundFragment* fragment = GetFragment();
  fragment->SetSingle(0, 4, 0, 6);
  TDocRange first;
  MakeDocRange(0, 1, 0, 2, first);
  fragment->Insert(1, first);  // out of order: the deletion sorts them
  Delete(0, 0, 0, 0, 0, fragment);
  PutFragment(fragment);
  EXPECT_EQ(Text(0), "acdgh");
  EXPECT_EQ(doc_->Caret.Offset, 1);
  // The whole selection is one undo step that holds a record for each range, so a single undo
  // brings back both.
  ASSERT_EQ(doc_->UndoHistory.Count(), 1);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->Count(), 2);
  EXPECT_EQ(doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex, 20);  // "delete text"
}

// The two fields point to each other by handle, and the note's text is paragraph 2, in the second
// story. Offsets are a 0, b 1, note mark 2, c 3, d 4, so 1 to 4 leaves "ad". The note's paragraph
// itself stays with its mark alone, since its story may not become empty.
TEST_F(DeletionTest, DeletingANoteReferenceDeletesItsNoteTextAndUndoRestoresBoth) {
  auto* ref = new TField(etNoteReference);
  auto* note = new TField(etNoteText);
  ref->NoteText = note->Handle();
  note->RefMark = ref->Handle();
  doc_->Fields.Add(ref);
  doc_->Fields.Add(note);
  TStreamBuilder main;
  main.Run("ab").FieldStart(*ref).Special(pcNoteMark).FieldEnd(*ref).Run("cd").Mark();
  TStreamBuilder text;
  text.FieldStart(*note).Special(pcNoteMark).Run(" note").FieldEnd(*note).Mark();
  Set({main, TextPar("more"), text}, {2, 1, 0, 0});
  const TDocImage before = Image(*doc_);
  Delete(0, 1, 0, 4);
  EXPECT_EQ(Text(0), "ad");
  EXPECT_EQ(doc_->Par(2)->Length(), 1);
  EXPECT_FALSE(doc_->Fields.Contains(ref));
  EXPECT_FALSE(doc_->Fields.Contains(note));
  // Emptying the note must not carry the caret into the second story; it stays where the main text
  // was cut.
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(doc_->Caret.Offset, 1);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_TRUE(doc_->Fields.Contains(ref));
  EXPECT_TRUE(doc_->Fields.Contains(note));
}

// A deletion that runs inside a larger replacement must leave the outer operation's state as it
// found it: the pending mark is neither placed nor dropped, and the flag stays set for the steps
// that follow.
TEST_F(DeletionTest, AnEnclosingReplacementKeepsItsLiftedMarksOverNestedDeletions) {
  auto* ref = new TField(etNoteReference);
  auto* note = new TField(etNoteText);
  auto* mark = new TField(etBookmark);
  ref->NoteText = note->Handle();
  for (TField* f : {ref, note, mark}) doc_->Fields.Add(f);
  TStreamBuilder main;
  main.Run("ab").FieldStart(*ref).Special(pcNoteMark).FieldEnd(*ref).Run("cd").Mark();
  TStreamBuilder text;
  text.FieldStart(*note).Special(pcNoteMark).Run(" note").FieldEnd(*note).Mark();
  Set({main, text}, {1, 1, 0, 0});
  // A replacement has lifted a bookmark's start and does the bookkeeping itself.
  doc_->PendingFieldMarks.push_back(TPendingFieldMark{mark, 0, 0, 1});
  // DeleteFragment is called directly here, so the test sets the flag that the enclosing operation
  // would otherwise provide; it makes the note's text go with its reference.
  doc_->SetFlag(dfDeleteNoteTexts, true);
  DeleteFragment(*doc_, nullptr, TDocPos{0, 1, 0, 0}, TDocPos{0, 4, 0, 0}, 0);
  EXPECT_EQ(Text(0), "ad");
  EXPECT_EQ(doc_->Par(1)->Length(), 1);  // the note text went with its reference
  ASSERT_EQ(doc_->PendingFieldMarks.size(), 1u);
  EXPECT_EQ(doc_->PendingFieldMarks[0].Field, mark);
  EXPECT_TRUE(doc_->Flag(dfDeleteNoteTexts));
  doc_->PendingFieldMarks.clear();
}

// The same range without delPlain would empty the note as well. With it, the reference goes from
// the main text while the note's paragraph keeps its contents.
TEST_F(DeletionTest, APlainDeletionLeavesNoteTextsAlone) {
  auto* ref = new TField(etNoteReference);
  auto* note = new TField(etNoteText);
  ref->NoteText = note->Handle();
  doc_->Fields.Add(ref);
  doc_->Fields.Add(note);
  TStreamBuilder main;
  main.Run("ab").FieldStart(*ref).Special(pcNoteMark).FieldEnd(*ref).Run("cd").Mark();
  TStreamBuilder text;
  text.FieldStart(*note).Special(pcNoteMark).Run(" note").FieldEnd(*note).Mark();
  Set({main, text}, {1, 1, 0, 0});
  Delete(0, 1, 0, 4, delPlain);
  EXPECT_EQ(Text(0), "ad");
  EXPECT_EQ(Text(1), " note");
}

TEST_F(DeletionTest, RangesOutsideTheDocumentAreRefused) {
  Set({TextPar("abc")});
  // Each entry is start paragraph, start offset, end paragraph, end offset, for one paragraph of
  // length 4. In turn: an end beyond the document, a start in no paragraph, an offset behind the
  // mark, an end before its start, a negative paragraph and an end offset that is too large.
  const std::array<int32_t, 4> bad[] = {{0, 0, 2, 0}, {1, 0, 1, 0},  {0, 5, 0, 5},
                                        {0, 3, 0, 1}, {-1, 0, 0, 1}, {0, 0, 0, 9}};
  for (const auto& r : bad) {
    EXPECT_THROW(
        DeleteFragment(*doc_, nullptr, TDocPos{r[0], r[1], 0, 0}, TDocPos{r[2], r[3], 0, 0}, 0),
        Exception);
  }
  EXPECT_EQ(Text(0), "abc");
  // The flags saved on entry must be unwound when the exception leaves, or later edits would run
  // with the wrong ones.
  EXPECT_EQ(doc_->FlagStackDepth, 0);
}

// Offset 2 lies between the bold "b" and "c". Nothing is removed, yet the formats at both ends of
// the range are still recorded, and here both are bold.
TEST_F(DeletionTest, AnEmptyRangeRecordsTheFormatAtItsPlace) {
  TStreamBuilder b;
  b.Run("a").Attr(caBold, 1).Run("bc").Mark();
  Set({b});
  DeleteFragment(*doc_, nullptr, TDocPos{0, 2, 0, 0}, TDocPos{0, 2, 0, 0}, 0);
  EXPECT_EQ(Text(0), "abc");
  EXPECT_EQ(doc_->RangeStartFormat[caBold], 1);
  EXPECT_EQ(doc_->RangeEndFormat[caBold], 1);
}

// An end of (paragraph count, 0) means behind the last mark. The mark that survives is that of
// "three", so its alignment 2 is what the empty paragraph has.
TEST_F(DeletionTest, DeletingTheWholeMainTextLeavesOneEmptyParagraphWithTheLastMark) {
  Set({TextPar("one"), TextPar("two"), TextPar("three")});
  doc_->Par(2)->Format[paAlignment] = 2;
  const TDocImage before = Image(*doc_);
  Delete(0, 0, 3, 0);
  ASSERT_EQ(doc_->ParCount(), 1);
  EXPECT_EQ(doc_->Par(0)->Length(), 1);
  EXPECT_EQ(LastCode(0), pcParMark);
  EXPECT_EQ(doc_->Par(0)->Format[paAlignment], 2);
  EXPECT_EQ(doc_->StoryCounts[stMain], 1);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

// Starting at the head of paragraph 1 leaves "one" to close the story, so with the flag the last
// mark can go too and no empty paragraph stays behind.
TEST_F(DeletionTest, MayTakeLastMarkFromTheStartOfALaterParagraph) {
  Set({TextPar("one"), TextPar("two"), TextPar("three")});
  const TDocImage before = Image(*doc_);
  Delete(1, 0, 3, 0, ifMayTakeLastMark);
  ASSERT_EQ(doc_->ParCount(), 1);
  EXPECT_EQ(Text(0), "one");
  EXPECT_EQ(doc_->StoryCounts[stMain], 1);
  // The caret falls back to the end of the paragraph that is now the last.
  EXPECT_EQ(doc_->Caret.Par, 0);
  EXPECT_EQ(doc_->Caret.Offset, 3);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
}

TEST_F(DeletionTest, DeletingTheWholeStoryResetsTheCaretsParagraph) {
  Set({TextPar("one"), TextPar("two")});
  doc_->Par(1)->Format[paAlignment] = 2;
  doc_->Par(1)->Format[paLeftIndent] = 720;
  // With this flag the remaining paragraph falls back to the default format; in the whole-text
  // test above, which does not set it, the last mark's alignment is kept.
  doc_->SetFlag(dfReplaceWholeStory, true);
  Delete(0, 0, 2, 0);
  doc_->SetFlag(dfReplaceWholeStory, false);
  ASSERT_EQ(doc_->ParCount(), 1);
  EXPECT_EQ(doc_->Par(0)->Format[paAlignment], DefaultParFormat()[paAlignment]);
  EXPECT_EQ(doc_->Par(0)->Format[paLeftIndent], DefaultParFormat()[paLeftIndent]);
  EXPECT_TRUE(doc_->Selection->IsCaretOnly());
}

TEST_F(DeletionTest, MayTakeLastMarkKeepsItAfterATableAndAtASectionsStart) {
  {
    SCOPED_TRACE("after a table");
    TTableBuilder b;
    b.Text("a").Row(0, {1000});
    b.Text("b").Text("c");
    b.Build(*doc_);
    // Paragraphs 0 to 2 are "a", the cell and the row's end. Taking both "b" and "c" whole would
    // leave the table as the last thing in the story, so one empty paragraph stays despite the
    // flag.
    Delete(3, 0, 5, 0, ifMayTakeLastMark);
    ASSERT_EQ(doc_->ParCount(), 4);
    EXPECT_EQ(Text(3), "");
    EXPECT_EQ(LastCode(3), pcParMark);
  }
  {
    SCOPED_TRACE("at the start of a section");
    NewDoc();
    // Clearing the list does not free the sections, so they are deleted one by one first. The new
    // sections are then added in document order.
    for (int32_t i = 0; i < doc_->SectionCount(); ++i) delete doc_->SectionAt(i);
    doc_->Sections.Clear();
    auto* first = new TSection(doc_.get());
    doc_->Sections.Add(first);
    doc_->Sections.Add(new TSection(doc_.get()));
    Set({BreakPar("first", *first), TextPar("b"), TextPar("c")});
    // Paragraph 0 ends with the first section's break, so paragraph 1 opens the second section.
    // Its last mark stays, as otherwise that section would have no paragraph.
    Delete(1, 0, 3, 0, ifMayTakeLastMark);
    ASSERT_EQ(doc_->ParCount(), 2);
    EXPECT_EQ(Text(1), "");
    EXPECT_EQ(doc_->SectionCount(), 2);
  }
}

// Cutting from offset 2 of "alpha" to offset 2 of "beta" gives "al" + "ta". The joined paragraph
// has the first one's indent of 360 and not the second one's alignment of 1.
TEST_F(DeletionTest, JoiningTwoParagraphsKeepsTheFirstOnesFormat) {
  Set({TextPar("alpha"), TextPar("beta"), TextPar("end")});
  doc_->Par(0)->Format[paLeftIndent] = 360;
  doc_->Par(1)->Format[paAlignment] = 1;
  const TDocImage before = Image(*doc_);
  Delete(0, 2, 1, 2);
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(Text(0), "alta");
  EXPECT_EQ(doc_->Par(0)->Format[paLeftIndent], 360);
  EXPECT_EQ(doc_->Par(0)->Format[paAlignment], 0);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  // A range ending behind a paragraph's mark joins it with the next.
  Delete(0, 2, 0, 6);
  ASSERT_EQ(doc_->ParCount(), 2);
  EXPECT_EQ(Text(0), "albeta");
}

// Taking "two" (4 to 7) from "one two three" leaves two blanks side by side, and smart spacing
// removes one. When it is decided per range, a cut through part of a word is left as it is, even
// with ifSmartSpacing set. The tidying belongs to the deletion's own undo step.
TEST_F(DeletionTest, SmartSpacingTidiesTheJunctionOfWholeWords) {
  struct Case {
    const char* name;
    int32_t from, to;
    uint16_t flags;
    const char* after;
  };
  const Case cases[] = {
      {"a word", 4, 7, ifSmartSpacing, "one three"},
      {"without smart spacing", 4, 7, 0, "one  three"},
      {"decided per range: whole words", 4, 7, delSmartSpacingPerRange, "one three"},
      {"decided per range: part of a word", 4, 6, delSmartSpacingPerRange | ifSmartSpacing,
       "one o three"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    NewDoc();
    Set({TextPar("one two three")});
    Delete(0, c.from, 0, c.to, c.flags);
    EXPECT_EQ(Text(0), c.after);
    EXPECT_EQ(doc_->UndoHistory.Count(), 1);
  }
}

// The cut takes the first section's break, so the first section goes and the second stays. Slot 0
// of the second is empty and receives the first's header; slot 2 is filled, so the first's footer
// has no place and its text is emptied. "first" becomes "fi" and "second" becomes "ond", joined as
// "fiond".
TEST_F(DeletionTest, SectionsThatGoLeaveTheirHeadersToTheSectionThatStays) {
  auto* header1 = new TField(etHeaderFooterText);
  auto* footer1 = new TField(etHeaderFooterText);
  auto* footer2 = new TField(etHeaderFooterText);
  for (TField* f : {header1, footer1, footer2}) doc_->Fields.Add(f);
  for (int32_t i = 0; i < doc_->SectionCount(); ++i) delete doc_->SectionAt(i);
  doc_->Sections.Clear();
  auto* first = new TSection(doc_.get());
  auto* second = new TSection(doc_.get());
  doc_->Sections.Add(first);
  doc_->Sections.Add(second);
  first->HeaderFooters[0] = header1->Handle();
  first->HeaderFooters[2] = footer1->Handle();
  second->HeaderFooters[2] = footer2->Handle();
  const auto hf = [](TField& f, const char* text) {
    TStreamBuilder b;
    b.FieldStart(f).Run(text).FieldEnd(f).Mark();
    return b;
  };
  Set({BreakPar("first", *first), TextPar("second"), hf(*header1, "head one"),
       hf(*footer1, "foot one"), hf(*footer2, "foot two")},
      {2, 0, 0, 3});
  const TDocImage before = Image(*doc_);
  Delete(0, 2, 1, 3);
  ASSERT_EQ(doc_->SectionCount(), 1);
  EXPECT_EQ(doc_->SectionAt(0), second);
  EXPECT_EQ(second->HeaderFooters[0], header1->Handle());  // moved into the empty slot
  EXPECT_EQ(second->HeaderFooters[2], footer2->Handle());  // kept its own
  EXPECT_EQ(Text(0), "fiond");
  EXPECT_EQ(Text(1), "head one");
  EXPECT_EQ(Text(2), "");  // the footer of the section that went
  EXPECT_EQ(Text(3), "foot two");
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  // Undo brings back the same section object, so the pointer taken before the deletion is used
  // again here.
  EXPECT_EQ(first->HeaderFooters[0], header1->Handle());
  EXPECT_EQ(second->HeaderFooters[0], 0u);
}

// The section object that stays is the second, but the text left belongs to the first, so the
// second takes over its columns and page width. Undo has to give the second its own values back,
// not just return the first to the list.
TEST_F(DeletionTest, DeletingToTheEndKeepsTheFirstSectionsFormat) {
  for (int32_t i = 0; i < doc_->SectionCount(); ++i) delete doc_->SectionAt(i);
  doc_->Sections.Clear();
  auto* first = new TSection(doc_.get());
  auto* second = new TSection(doc_.get());
  first->Format.ColumnCount = 2;
  first->PageSetup.PageWidth = 10000;
  doc_->Sections.Add(first);
  doc_->Sections.Add(second);
  Set({BreakPar("first", *first), TextPar("second")});
  const TDocImage before = Image(*doc_);
  Delete(0, 2, 2, 0);
  ASSERT_EQ(doc_->SectionCount(), 1);
  EXPECT_EQ(doc_->SectionAt(0), second);
  EXPECT_EQ(Text(0), "fi");
  EXPECT_EQ(second->Format.ColumnCount, 2);
  EXPECT_EQ(second->PageSetup.PageWidth, 10000);
  doc_->Undo(true);
  EXPECT_EQ(Image(*doc_), before);
  EXPECT_EQ(second->Format.ColumnCount, 1);
  EXPECT_NE(second->PageSetup.PageWidth, 10000);
}

// The shown text equals the link's target, so an edit inside it is carried into the instruction.
// The address starts at offset 4 behind "see ", which puts the "b" at 9. Undo must restore the
// instruction character for character.
TEST_F(DeletionTest, AHyperlinkShowingItsAddressFollowsItsText) {
  auto* link = new TField(etField, kFieldHyperlink);
  link->Instruction = BuildHyperlinkInstruction("www.abc.com", "", u"");
  doc_->Fields.Add(link);
  TStreamBuilder b;
  b.Run("see ").FieldStart(*link).Run("www.abc.com").FieldEnd(*link).Run(" now").Mark();
  Set({b});
  const std::u16string before = link->Instruction;
  Delete(0, 9, 0, 10);  // the "b"
  std::u16string target, bookmark, tip;
  ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
  EXPECT_EQ(target, u"www.ac.com");
  EXPECT_EQ(link->FieldCode, kFieldHyperlink);
  doc_->Undo(true);
  EXPECT_EQ(link->Instruction, before);
}

// ---- Smart spacing ----

class TTwoSpacesLangs : public IAutocorrectLangs {
 public:
  // Answers with the same data whatever language is asked for, so a test can switch one setting
  // without knowing the language of the text.
  const IAutocorrectLangData& GetLangOptions(int32_t) override { return Data; }
  TDefaultAutocorrectLangData Data;
};

// Builds on the deletion fixture for its document, but calls the spacing code directly, so the
// junction can be put at any offset without deleting anything.
class SmartSpacingTest : public DeletionTest {
 protected:
  // Tidies the junction at (0, n) of a one-paragraph document.
  TSpacingResult Tidy(const TStreamBuilder& par, int32_t n) {
    NewDoc();
    Set({par});
    TSpacingResult result;
    SmartSpaceAtJunction(*doc_, TDocPos{0, n, 0, 0}, result);
    return result;
  }
  TSpacingResult Tidy(std::string_view text, int32_t n) { return Tidy(TextPar(text), n); }
};

// The removed blanks are counted by their side of the junction. In "word   , x" the blanks are at
// 4 to 6: at junction 4 all three lie after it, at 7 all three before it. In "a  b" at 2 there is
// one on each side, and the one after goes.
TEST_F(SmartSpacingTest, SurplusBlanksGo) {
  struct Case {
    const char* text;
    int32_t at;
    const char* after;
    int32_t removedBefore, removedAfter;
  };
  const Case cases[] = {
      {"word   , x", 4, "word, x", 0, 3},  // nothing before a comma
      {"word   , x", 7, "word, x", 3, 0},
      {"( word", 1, "(word", 0, 1},  // nothing after an opening bracket
      {"a  b", 3, "a b", 1, 0},      // one blank stays between words
      {"a  b", 1, "a b", 0, 1},
      {"a  b", 2, "a b", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
    const TSpacingResult r = Tidy(c.text, c.at);
    EXPECT_EQ(Text(0), c.after);
    EXPECT_EQ(r.RemovedBefore, c.removedBefore);
    EXPECT_EQ(r.RemovedAfter, c.removedAfter);
    EXPECT_EQ(r.SpaceInserted, 0);
  }
}

// A full stop followed directly by a word gets a blank as well, so "end.Next" is split at 4.
// Exactly one space is reported as inserted.
TEST_F(SmartSpacingTest, ASpaceGoesBetweenAWordAndAWordOrAnOpeningCharacter) {
  struct Case {
    const char* text;
    int32_t at;
    const char* after;
  };
  const Case cases[] = {
      {"wordword", 4, "word word"}, {"word(x)", 4, "word (x)"}, {"end.Next", 4, "end. Next"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const TSpacingResult r = Tidy(c.text, c.at);
    EXPECT_EQ(Text(0), c.after);
    EXPECT_EQ(r.SpaceInserted, 1);
  }
}

TEST_F(SmartSpacingTest, TwoSpacesAfterAFullStopFollowTheLanguageSetting) {
  TTwoSpacesLangs langs;
  // The replacement is a local object, so the previous settings must be put back before the test
  // ends.
  IAutocorrectLangs* previous = SetAutocorrectLangs(&langs);
  for (const bool on : {true, false}) {
    SCOPED_TRACE(on);
    langs.Data.TwoSpaces = on;
    // The blanks are at 4 and 5, so the junction is tried in front of both and behind both; the
    // setting must decide alike from either side.
    for (const int32_t at : {4, 6}) {
      Tidy("end.  Next", at);
      EXPECT_EQ(Text(0), on ? "end.  Next" : "end. Next") << at;
    }
  }
  SetAutocorrectLangs(previous);
}

TEST_F(SmartSpacingTest, JunctionsThatStayAsTheyAre) {
  TField field;
  TStreamBuilder marked;
  // Without the field this would be "wordword", which does get a space at 4; the field's start
  // mark at the junction prevents it.
  marked.Run("word").FieldStart(field).Run("word").FieldEnd(field).Mark();
  struct Case {
    const char* name;
    TStreamBuilder par;
    int32_t at;
  };
  const Case cases[] = {
      {"opening bracket then word", TextPar("(word"), 1},
      {"ten, colon", TextPar("10:30"), 2},
      {"colon, thirty", TextPar("10:30"), 3},
      {"before a field start", marked, 4},
      {"word then paragraph end", TextPar("word"), 4},
      {"word then comma", TextPar("word,"), 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TSpacingResult r = Tidy(c.par, c.at);
    doc_->Par(0)->Normalize();
    TPar probe;
    // The expected paragraph is built from the same stream and normalised in the same way.
    // Comparing bytes rather than visible text also shows a lost or moved field mark.
    c.par.Into(probe);
    probe.Normalize();
    EXPECT_EQ(Bytes(doc_->Par(0)->Text), Bytes(probe.Text));
    EXPECT_EQ(r.SpaceInserted + r.RemovedBefore + r.RemovedAfter, 0);
  }
}

// A straight quote has no direction of its own, so its class comes from what stands before it: a
// blank, an opening bracket or the paragraph's start makes it opening, a letter makes it closing.
// The paragraph's end counts as closing.
TEST_F(SmartSpacingTest, StraightQuotesOpenAfterABlankAndCloseAfterALetter) {
  struct Case {
    const char* text;
    int32_t at;
    uint8_t before, after;
  };
  const Case cases[] = {
      {"a \"b", 3, jcOpening, jcWord},   // quote after a blank opens
      {"a\" b", 2, jcClosing, jcBlank},  // quote after a letter closes
      {"a \"b", 2, jcBlank, jcOpening},  // the quote after the junction opens too
      {"(\"b", 2, jcOpening, jcWord},    // after an opening bracket it opens
      {"\"b", 1, jcOpening, jcWord},     // at the paragraph's start it opens
      {"a'", 2, jcClosing, jcClosing},   // a single quote after a letter; then the end
      {"x (y", 2, jcBlank, jcOpening},  {"x) y", 2, jcClosing, jcBlank},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.at));
    NewDoc();
    Set({TextPar(c.text)});
    TJunctionClasses classes;
    ClassifyJunctionChars(*doc_, 0, c.at, classes, nullptr);
    EXPECT_EQ(classes.Before, c.before);
    EXPECT_EQ(classes.After, c.after);
    EXPECT_EQ(classes.AfterIsNeither,
              !classes.AfterIsOpening && !classes.AfterIsClosingOrEnd ? 1 : 0);
  }
  TJunctionClasses classes;
  // The document still holds the last case, one paragraph of four characters and a mark, so
  // paragraph 1 and offset 99 are both out of range. Classifying throws there, while tidying a
  // junction in a paragraph that does not exist returns with all counts at zero.
  EXPECT_THROW(ClassifyJunctionChars(*doc_, 1, 0, classes, nullptr), Exception);
  EXPECT_THROW(ClassifyJunctionChars(*doc_, 0, 99, classes, nullptr), Exception);
  TSpacingResult result;
  SmartSpaceAtJunction(*doc_, TDocPos{5, 0, 0, 0}, result);  // not a paragraph: nothing
  EXPECT_EQ(result.SpaceInserted + result.RemovedBefore + result.RemovedAfter, 0);
}

}  // namespace
}  // namespace qv::test
