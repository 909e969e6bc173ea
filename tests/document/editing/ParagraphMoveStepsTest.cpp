/*
 * Tests the step that moves a block of paragraphs and the step that replaces one special
 * character. A test builds a document, runs the step inside Recorded between BeginOperation and
 * EndOperation, and gets the operation back to undo or redo it. Undo is mostly judged by comparing
 * the streams of the whole document with a copy taken before the step. Refused calls have to throw
 * and leave those streams as they were.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "EditStandIns.h"
#include "document/editing/ParagraphMoveSteps.h"
#include "foundation/Exceptions.h"

namespace qv::test {
namespace {

class ParagraphMoveStepsTest : public ::testing::Test {
 protected:
  // The counts deal out the texts to the stories in order, so they have to add up to the number of
  // texts.
  void Make(const std::vector<std::string>& texts, std::array<int32_t, kStoryCount> counts) {
    doc_ = std::make_unique<TDoc>(false);
    std::vector<TStreamBuilder> pars;
    for (const std::string& t : texts) pars.push_back(TextPar(t));
    SetParagraphs(*doc_, pars, counts);
  }
  std::vector<std::string> Texts() {
    std::vector<std::string> t;
    for (int32_t i = 0; i < doc_->ParCount(); ++i) t.push_back(ParText(*doc_, i));
    return t;
  }
  // Runs the body inside an operation and returns it (the test deletes it).
  template <class F>
  std::unique_ptr<TOperation> Recorded(F body) {
    // The document must not be left pointing at a deleted operation, so EndOperation runs before
    // the delete when the body throws as well. The exception is passed on for EXPECT_THROW to see.
    auto* op = new TOperation(*doc_, 0);
    doc_->BeginOperation(op);
    try {
      body();
    } catch (...) {
      doc_->EndOperation();
      delete op;
      throw;
    }
    doc_->EndOperation();
    return std::unique_ptr<TOperation>(op);
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// The target is a gap counted before the move: moving 1 to 2 to target 4 puts "b" and "c" in front
// of "e", and target 5 is the end of the document.
TEST_F(ParagraphMoveStepsTest, MovesABlockEitherWayAndUndoes) {
  struct Case {
    int32_t first, last, target;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {1, 2, 4, {"a", "d", "b", "c", "e"}},
      {3, 4, 0, {"d", "e", "a", "b", "c"}},
      {0, 0, 5, {"b", "c", "d", "e", "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    Make({"a", "b", "c", "d", "e"}, {5, 0, 0, 0});
    const std::string before = AllStreams(*doc_);
    auto op = Recorded([&] { MoveParagraphsStep(*doc_, c.first, c.last, false, c.target); });
    EXPECT_EQ(c.after, Texts());
    // A paragraph stores its own position, so the move has to renumber those it shifted and not
    // just reorder them.
    for (int32_t i = 0; i < doc_->ParCount(); ++i) EXPECT_EQ(i, doc_->Par(i)->Index);
    op->Undo();
    EXPECT_EQ(before, AllStreams(*doc_));
  }
}

TEST_F(ParagraphMoveStepsTest, MovingIntoAnotherStoryChangesTheStoryCounts) {
  Make({"a", "b", "note"}, {2, 1, 0, 0});
  // Paragraph 1 leaves the first story for the gap behind "note", so the counts go from 2 and 1 to
  // 1 and 2.
  auto op = Recorded([&] { MoveParagraphsStep(*doc_, 1, 1, true, 3); });
  EXPECT_EQ((std::vector<std::string>{"a", "note", "b"}), Texts());
  EXPECT_EQ(1, doc_->StoryCounts[0]);
  EXPECT_EQ(2, doc_->StoryCounts[1]);
  op->Undo();
  EXPECT_EQ((std::vector<std::string>{"a", "b", "note"}), Texts());
  EXPECT_EQ(2, doc_->StoryCounts[0]);
}

// A paragraph that ends a section takes its section along: the list follows the breaks.
TEST_F(ParagraphMoveStepsTest, MovingASectionBreakReordersTheSections) {
  doc_ = std::make_unique<TDoc>(false);
  auto* first = new TSection(doc_.get());
  auto* second = new TSection(doc_.get());
  doc_->Sections.Insert(0, second);
  // Both sections go in at index 0, so the one inserted last stands in front, matching the order
  // of the breaks in the text.
  doc_->Sections.Insert(0, first);
  SetParagraphs(*doc_, {BreakPar("a", *first), TextPar("b"), BreakPar("c", *second), TextPar("d")},
                {4, 0, 0, 0});
  ASSERT_EQ(SectionOrderError(*doc_), "");
  auto op = Recorded([&] { MoveParagraphsStep(*doc_, 0, 0, false, 3); });
  EXPECT_EQ((std::vector<std::string>{"b", "c", "a", "d"}), Texts());
  EXPECT_EQ(SectionOrderError(*doc_), "");
  EXPECT_EQ(doc_->SectionAt(0), second);
  // "b" now comes before the break in "c", which ends the second section. "a" stands behind "c"
  // and still belongs to the section it ends.
  EXPECT_EQ(doc_->SectionOfParagraph(0), second);
  EXPECT_EQ(doc_->SectionOfParagraph(2), first);
  op->Undo();
  EXPECT_EQ(SectionOrderError(*doc_), "");
  EXPECT_EQ(doc_->SectionAt(0), first);
  op->Redo();
  EXPECT_EQ(doc_->SectionAt(0), second);
}

TEST_F(ParagraphMoveStepsTest, RefusedMovesRecordNothing) {
  Make({"a", "b", "c"}, {3, 0, 0, 0});
  const std::string before = AllStreams(*doc_);
  struct Case {
    int32_t first, last, target;
  };
  // In order: a target inside the block, a first index below 0, a last index past the end, a
  // target beyond the end gap 3, and a block whose last comes before its first.
  for (const Case& c : {Case{0, 1, 1}, Case{-1, 0, 2}, Case{1, 3, 0}, Case{0, 0, 4}, Case{2, 1, 0}}) {
    SCOPED_TRACE(c.target);
    EXPECT_THROW(Recorded([&] { MoveParagraphsStep(*doc_, c.first, c.last, false, c.target); }), Exception);
  }
  // In place: nothing to record.
  auto op = Recorded([&] { MoveParagraphsStep(*doc_, 1, 1, false, 2); });
  EXPECT_EQ(before, AllStreams(*doc_));
}

TEST_F(ParagraphMoveStepsTest, ReplacesASpecialCharacterAndRefusesOtherPositions) {
  std::vector<TStreamBuilder> pars(2);
  pars[0].Run("ab");
  pars[0].Special(pcPageBreak);
  pars[0].Mark();
  pars[1].Run("c");
  pars[1].Mark();
  doc_ = std::make_unique<TDoc>(false);
  SetParagraphs(*doc_, pars, {2, 0, 0, 0});
  const std::string before = AllStreams(*doc_);
  auto op = Recorded([&] {
    ReplaceSpecialCharStep(*doc_, 0, 2, pcLineBreak);
    // Position 3 is the paragraph's mark, after "a", "b" and the page break; turning it into a
    // cell end leaves the length as it is.
    ReplaceSpecialCharStep(*doc_, 0, 3, pcCellEnd);
  });
  EXPECT_EQ(pcLineBreak, doc_->Par(0)->Codes.Data()[2]);
  EXPECT_EQ(pcCellEnd, doc_->Par(0)->Codes.Data()[3]);
  // Both replacements were made in one operation, so one undo reverses the pair.
  op->Undo();
  EXPECT_EQ(before, AllStreams(*doc_));
  // A letter, a position past the end, a code without a special-character tag.
  EXPECT_THROW(Recorded([&] { ReplaceSpecialCharStep(*doc_, 0, 0, pcLineBreak); }), Exception);
  EXPECT_THROW(Recorded([&] { ReplaceSpecialCharStep(*doc_, 0, 9, pcLineBreak); }), Exception);
  EXPECT_THROW(Recorded([&] { ReplaceSpecialCharStep(*doc_, 5, 0, pcLineBreak); }), Exception);
  EXPECT_THROW(Recorded([&] { ReplaceSpecialCharStep(*doc_, 0, 2, pcRowEnd); }), Exception);
  EXPECT_EQ(before, AllStreams(*doc_));
}

}  // namespace
}  // namespace qv::test
