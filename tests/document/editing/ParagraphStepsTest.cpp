/*
 * Tests the paragraph operations by calling Redo and Undo on the objects themselves, without an
 * action around them. A test sets or passes in what the operation needs, applies it with Redo, and
 * compares streams, paragraph indexes and flags with the state before. The operations keep what
 * they need to go back by changing their own fields as they run, which is why the same object can
 * be undone and redone repeatedly, but only in turn. Bad values have to throw and leave the
 * paragraphs alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EditStandIns.h"

namespace qv::test {
namespace {

std::vector<std::string> Texts(const TDoc& doc) {
  std::vector<std::string> t;
  for (int32_t i = 0; i < doc.ParCount(); ++i) t.push_back(ParText(doc, i));
  return t;
}

class ParagraphStepsTest : public ::testing::Test {
 protected:
  // The counts share out the texts among the stories in order and must add up to the number of
  // texts.
  void Make(const std::vector<std::string>& texts, std::array<int32_t, kStoryCount> counts) {
    doc_ = std::make_unique<TDoc>(false);
    std::vector<TStreamBuilder> pars;
    for (const std::string& t : texts) pars.push_back(TextPar(t));
    SetParagraphs(*doc_, pars, counts);
  }
  void ExpectOwnIndexes() {
    for (int32_t i = 0; i < doc_->ParCount(); ++i) EXPECT_EQ(doc_->Par(i)->Index, i);
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

TEST_F(ParagraphStepsTest, SortUndoRedoGiveTheSameOrdersEveryTime) {
  for (bool descending : {false, true}) {
    SCOPED_TRACE(descending);
    Make({"head", "pear", "apple", "fig", "banana", "cherry", "apple", "fig", "tail"},
         {9, 0, 0, 0});
    const std::string before = AllStreams(*doc_);
    // Cleared first, so that finding the flag set later can only be the work of the sort.
    doc_->SetFlag(dfFieldIndexStale, false);
    // The range 1 to 7 includes both ends, so "head" and "tail" lie just outside and must not
    // move.
    TSortParsOperation sort(*doc_, descending, 1, 7);
    sort.Redo();
    const std::vector<std::string> sorted = Texts(*doc_);
    // Starts at 2 because it looks back at i - 1, and paragraph 0 is not part of the sort.
    for (int32_t i = 2; i <= 7; ++i) {
      if (descending) {
        EXPECT_GE(sorted[i - 1], sorted[i]);
      } else {
        EXPECT_LE(sorted[i - 1], sorted[i]);
      }
    }
    EXPECT_EQ(sorted.front(), "head");
    EXPECT_EQ(sorted.back(), "tail");
    ExpectOwnIndexes();
    EXPECT_TRUE(doc_->Flag(dfFieldIndexStale));
    EXPECT_TRUE(doc_->Flag(dfListsStale));
    const std::string after = AllStreams(*doc_);
    // The paragraph objects themselves must come back in the same order, equal texts too.
    std::vector<TPar*> objects;
    for (int32_t i = 0; i < doc_->ParCount(); ++i) objects.push_back(doc_->Par(i));
    // The second round shows that an undo leaves the operation fit for another redo, not just for
    // the first one.
    for (int round = 0; round < 2; ++round) {
      sort.Undo();
      EXPECT_EQ(AllStreams(*doc_), before);
      ExpectOwnIndexes();
      sort.Redo();
      EXPECT_EQ(AllStreams(*doc_), after);
      for (int32_t i = 0; i < doc_->ParCount(); ++i) EXPECT_EQ(doc_->Par(i), objects[i]);
    }
  }
}

TEST_F(ParagraphStepsTest, SortKeepsCellEndsInPlace) {
  TStreamBuilder cellEnd;
  cellEnd.Run("ant").Tag(tcCellEnd, 0, pcCellEnd);
  doc_ = std::make_unique<TDoc>(false);
  SetParagraphs(*doc_, {TextPar("zed"), TextPar("yak"), cellEnd}, {3, 0, 0, 0});
  TSortParsOperation sort(*doc_, false, 0, 2);
  sort.Redo();
  EXPECT_EQ(Texts(*doc_), (std::vector<std::string>{"ant", "yak", "zed"}));
  // All three texts have three letters, so index 3 is the closing code of each. "zed" now comes
  // last and has the cell end, while "ant", which brought it, ends in a plain mark.
  EXPECT_EQ(doc_->Par(2)->Codes.Data()[3], pcCellEnd);
  EXPECT_EQ(doc_->Par(0)->Codes.Data()[3], pcParMark);
  EXPECT_EQ(doc_->Par(2)->Text.Data()[doc_->Par(2)->Text.Count() - 7], tcCellEnd);
  sort.Undo();
  EXPECT_EQ(Texts(*doc_), (std::vector<std::string>{"zed", "yak", "ant"}));
  EXPECT_EQ(doc_->Par(2)->Codes.Data()[3], pcCellEnd);
}

TEST_F(ParagraphStepsTest, MovingABlockUpAndDownAndBack) {
  struct Case {
    int32_t first, count, target;
    std::vector<std::string> moved;
    int32_t newFirst, newTarget;
  };
  // After Redo, First and Target describe the way back. Moving up they become the old Target and
  // First + Count: 3, 2, 1 gives 1 and 5. Moving down they become Target - Count and the old
  // First: 0, 2, 4 gives 2 and 0. A block already in place keeps its values.
  const std::vector<Case> cases = {
      {3, 2, 1, {"p0", "p3", "p4", "p1", "p2"}, 1, 5},  // up
      {0, 2, 4, {"p2", "p3", "p0", "p1", "p4"}, 2, 0},  // down
      {1, 1, 5, {"p0", "p2", "p3", "p4", "p1"}, 4, 1},  // to the end
      {2, 2, 4, {"p0", "p1", "p2", "p3", "p4"}, 2, 4},  // already there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + "+" + std::to_string(c.count) + "->" +
                 std::to_string(c.target));
    Make({"p0", "p1", "p2", "p3", "p4"}, {5, 0, 0, 0});
    const std::string before = AllStreams(*doc_);
    TMoveParsOperation move(*doc_);
    move.First = c.first;
    move.Count = c.count;
    move.Target = c.target;
    move.Redo();
    EXPECT_EQ(Texts(*doc_), c.moved);
    EXPECT_EQ(move.First, c.newFirst);
    EXPECT_EQ(move.Target, c.newTarget);
    ExpectOwnIndexes();
    EXPECT_TRUE(doc_->Flag(dfSectionIndexStale));
    move.Undo();
    EXPECT_EQ(AllStreams(*doc_), before);
    EXPECT_EQ(move.First, c.first);
    ExpectOwnIndexes();
    move.Redo();
    EXPECT_EQ(Texts(*doc_), c.moved);
  }
}

TEST_F(ParagraphStepsTest, MoveBetweenStoriesAndRefusals) {
  Make({"m0", "m1", "m2", "n0", "n1"}, {3, 2, 0, 0});
  TMoveParsOperation move(*doc_);
  move.First = 0;
  move.Count = 1;
  // Gap 5 is behind "n1", the end of the footnotes. Taking "m0" away shifts the rest down by one,
  // so it ends up at index 4.
  move.Target = 5;
  move.StoryChange = 1;
  move.SourceStory = stMain;
  move.TargetStory = stFootnotes;
  move.Redo();
  EXPECT_EQ(doc_->StoryCounts[stMain], 2);
  EXPECT_EQ(doc_->StoryCounts[stFootnotes], 3);
  EXPECT_EQ(ParText(*doc_, 4), "m0");
  move.Undo();
  EXPECT_EQ(doc_->StoryCounts[stMain], 3);
  EXPECT_EQ(doc_->StoryCounts[stFootnotes], 2);
  EXPECT_EQ(ParText(*doc_, 0), "m0");

  // A target inside the block, a block running past the last paragraph, an empty block, and a
  // target beyond the end.
  for (auto [first, count, target] :
       {std::tuple{1, 3, 2}, std::tuple{4, 2, 0}, std::tuple{0, 0, 3}, std::tuple{0, 1, 9}}) {
    TMoveParsOperation bad(*doc_);
    bad.First = first;
    bad.Count = count;
    bad.Target = target;
    EXPECT_THROW(bad.Redo(), Exception);
  }
  TMoveParsOperation tooMany(*doc_);  // the source story has only two paragraphs
  tooMany.First = 2;
  tooMany.Count = 3;
  tooMany.Target = 0;
  tooMany.StoryChange = 1;
  tooMany.SourceStory = stFootnotes;
  EXPECT_THROW(tooMany.Redo(), Exception);
  // A refused move has to be stopped before it shifts a paragraph or changes a story count.
  EXPECT_EQ(Texts(*doc_), (std::vector<std::string>{"m0", "m1", "m2", "n0", "n1"}));
}

TEST_F(ParagraphStepsTest, FastReplacementsExchangeInPlace) {
  TStreamBuilder b;
  // The positions are "a" 0, "b" 1, the tab 2, "c" 3, "d" 4, the line break 5, "e" 6 and the mark
  // 7.
  b.Run("ab").Special(pcTab).Attr(caBold, 1).Run("cd").Special(pcLineBreak).Run("e").Mark();
  doc_ = std::make_unique<TDoc>(false);
  SetParagraphs(*doc_, {b}, {1, 0, 0, 0});
  const std::string before = Stream(*doc_->Par(0));
  TFastReplaceTextOperation text(*doc_, 0, 1, "XYZ");
  text.Redo();
  // The three letters replace "b", "c" and "d", stepping over the tab and the change to bold
  // between them.
  EXPECT_EQ(ParText(*doc_, 0), "aXYZe");
  // Redo swaps the new letters with the old ones, so Bytes now holds what Undo has to write back.
  // Code works the same way for the special character below.
  EXPECT_EQ(text.Bytes, "bcd");
  text.Undo();
  EXPECT_EQ(Stream(*doc_->Par(0)), before);

  TFastReplaceTextOperation2 special(*doc_, 0, 5, pcPageBreak);
  special.Redo();
  EXPECT_EQ(doc_->Par(0)->Codes.Data()[5], pcPageBreak);
  EXPECT_EQ(special.Code, pcLineBreak);
  special.Undo();
  EXPECT_EQ(Stream(*doc_->Par(0)), before);

  TFastReplaceTextOperation2 notSpecial(*doc_, 0, 0, pcParMark);  // "a" is no tag
  EXPECT_THROW(notSpecial.Redo(), Exception);
  TFastReplaceTextOperation damaged(*doc_, 0, 0, std::string("\x01", 1));
  EXPECT_THROW(damaged.Redo(), Exception);
  EXPECT_EQ(Stream(*doc_->Par(0)), before);
}

TEST_F(ParagraphStepsTest, MarksAtTheLowerParagraphStayThereWhenFieldsCross) {
  // Two note paragraphs; the first starts with a note text's start mark. Moving the second
  // in front of it leaves the mark at the start of the story.
  doc_ = std::make_unique<TDoc>(false);
  auto* note = new TField(etNoteText, 0);
  doc_->Fields.Add(note);
  TStreamBuilder n0, n1;
  n0.FieldStart(*note).Run("one").Mark();
  n1.Run("two").FieldEnd(*note).Mark();
  SetParagraphs(*doc_, {TextPar("main"), n0, n1}, {1, 2, 0, 0});
  const std::string before = AllStreams(*doc_);
  TMoveParsOperation move(*doc_);
  move.First = 2;
  move.Count = 1;
  move.Target = 1;
  // Tells the move that field marks are involved: the start mark is to remain at the front of the
  // story, so it passes from the paragraph "one" to the paragraph "two".
  move.FieldsCross = 1;
  move.Redo();
  EXPECT_EQ(Texts(*doc_), (std::vector<std::string>{"main", "two", "one"}));
  const TPar& first = *doc_->Par(1);
  ASSERT_GE(first.Text.Count(), kTagSize);
  EXPECT_EQ(first.Text.Data()[1], tcFieldStart);  // still opens the story
  // The move may not leave a field edit or an operation open behind it, as nothing here would
  // close it.
  EXPECT_EQ(doc_->FieldEditDepth, 0);
  EXPECT_EQ(doc_->CurrentOperation, nullptr);
  move.Undo();
  // Undo also has to give the start mark back to "one", which comparing the texts alone would not
  // show.
  EXPECT_EQ(AllStreams(*doc_), before);
}

}  // namespace
}  // namespace qv::test
