/*
 * Tests joining (kind 19), splitting (20), sorting (21) and moving (22) of paragraphs as complete
 * actions. The fixture replaces the workers of all kinds by the editing workers for the length of
 * a test. Run and Move send the action through PerformAction and report whether an operation was
 * committed, while texts, selection, messages and tables are checked on the document afterwards.
 * An image taken before the action is compared with the state after a single undo.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DocImage.h"
#include "EditStandIns.h"
#include "TestSupport/MessageRecorder.h"
#include "document/editing/ParagraphOps.h"
#include "document/editing/TextSteps.h"
#include "document/structure/Selection.h"
#include "document/structure/TableFixture.h"
#include "foundation/Exceptions.h"

namespace qv::test {
namespace {

// A document window whose paragraphs are laid out in lines of a fixed number of positions.
class TFixedLineView : public TFakeEditView {
 public:
  // Rounds the offset down to a multiple of Width. For the 14 letters of "aaaa bbbb cccc" the
  // lines start at 0, 5 and 10; from 10 the next would be 15, which is not below 14, so paragraph
  // -1 reports that no line follows. Taking 1 off the length keeps the mark from counting as a
  // line of its own.
  void LineBounds(TDoc& doc, const TDocPos& pos, TDocPos& lineStart, TDocPos& nextLine) override {
    const int32_t start = pos.Offset / Width * Width;
    MakeDocPos(pos.Par, start, lineStart);
    if (start + Width < doc.ParLength(pos.Par) - 1)
      MakeDocPos(pos.Par, start + Width, nextLine);
    else
      MakeDocPos(-1, 0, nextLine);
  }
  bool IsLaidOut(TDoc&, int32_t par) override { return par != NotLaidOut; }
  int32_t Width = 5;
  // No paragraph has index -1, so all of them count as laid out until a test names one.
  int32_t NotLaidOut = -1;
};

// A paragraph of text in which "|" stands for a line break.
TStreamBuilder LinesPar(const std::string& text) {
  TStreamBuilder b;
  for (char c : text) {
    if (c == '|')
      b.Special(pcLineBreak);
    else
      b.Run(std::string(1, c));
  }
  b.Mark();
  return b;
}

// The paragraph's text with line breaks as "|".
std::string LinesText(const TDoc& doc, int32_t p) {
  std::string s;
  const TPar& par = *doc.Par(p);
  // The last position is left out, so a paragraph reads the same whether it closes with a mark or
  // a cell end, and a row end reads as "".
  for (int32_t i = 0; i + 1 < par.Length(); ++i) {
    const uint8_t c = par.Codes.Data()[i];
    s.push_back(c == pcLineBreak ? '|' : static_cast<char>(c));
  }
  return s;
}

using TParTexts = std::vector<std::string>;

class ParagraphOpsTest : public ::testing::Test {
 protected:
  // Each slot is emptied and its former worker kept before the editing workers are registered, so
  // nothing installed earlier can answer an action in these tests.
  ParagraphOpsTest() {
    for (int32_t k = 0; k < kActionKindCount; ++k)
      saved_[k] = SetActionWorker(static_cast<uint8_t>(k), TActionWorker());
    RegisterEditingWorkers();
    doc_ = std::make_unique<TDoc>(false);
    stand_.Shell.Held.insert(doc_.get());
  }
  ~ParagraphOpsTest() override {
    // The document goes while the editing workers are still installed; only then do the former
    // workers return to their slots.
    doc_.reset();
    for (int32_t k = 0; k < kActionKindCount; ++k)
      SetActionWorker(static_cast<uint8_t>(k), saved_[k]);
  }

  // A first count of -1 puts all the texts into the main story. The caret is placed at paragraph 0
  // too, so a test that needs another selection has to set it after this call.
  void Set(const TParTexts& texts, std::array<int32_t, kStoryCount> counts = {-1, 0, 0, 0}) {
    std::vector<TStreamBuilder> pars;
    for (const std::string& t : texts) pars.push_back(LinesPar(t));
    if (counts[0] < 0) counts[0] = static_cast<int32_t>(texts.size());
    SetParagraphs(*doc_, pars, counts);
    PlaceCaretOnly(*doc_, 0);
  }
  TParTexts All() {
    TParTexts t;
    for (int32_t i = 0; i < doc_->ParCount(); ++i) t.push_back(LinesText(*doc_, i));
    return t;
  }
  void Select(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
    SelectRanges(*doc_, {{sp, so, ep, eo}});
  }
  void SelectAllPars() {
    const int32_t last = doc_->ParCount() - 1;
    Select(0, 0, last, doc_->ParLength(last));
  }
  // Runs a kind on paragraphs first..last; true when it committed an operation.
  bool Run(uint8_t kind, int32_t first, int32_t last, uint8_t descending = 0) {
    // An action that refuses or finds nothing to do leaves the serial unchanged, and that is what
    // the result rests on.
    const uint32_t before = doc_->LastOperationSerial();
    if (kind == 21)
      doc_->PerformAction(kind, TActionArgs(first, last, descending));
    else
      doc_->PerformAction(kind, TActionArgs(first, last));
    return doc_->LastOperationSerial() != before;
  }
  bool Move(int32_t direction) {
    const uint32_t before = doc_->LastOperationSerial();
    // Takes no paragraph range, only -1 for up or 1 for down; what moves depends on the caret or
    // the selection.
    doc_->PerformAction(22, TActionArgs(direction));
    return doc_->LastOperationSerial() != before;
  }
  // One undo gives back the document as it was.
  void ExpectOneUndoRestores(const TDocImage& before) {
    doc_->Undo(true);
    EXPECT_EQ(Image(*doc_), before);
  }

  std::array<TActionWorker, kActionKindCount> saved_;
  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
};

// ---- Joining ----

TEST_F(ParagraphOpsTest, JoinKeepsBlankParagraphsAndDoubleBreaksAsSeparators) {
  struct Case {
    TParTexts Before;
    TParTexts After;
  };
  // A mark or a single break between texts becomes one space. An empty paragraph, a paragraph with
  // only a space and a double break stay: "a", "b|c", " ", "d", "e" gives "a b c", " ", "d e".
  const Case cases[] = {
      {{"word", "word", "", "word"}, {"word word", "", "word"}},
      {{"one|two||three|four"}, {"one two||three four"}},
      {{"a", "b|c", " ", "d", "e"}, {"a b c", " ", "d e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Before.front());
    Set(c.Before);
    SelectAllPars();
    const TDocImage before = Image(*doc_);
    ASSERT_TRUE(Run(19, 0, doc_->ParCount() - 1));
    EXPECT_EQ(All(), c.After);
    EXPECT_TRUE(stand_.Shell.Messages.empty());
    ExpectOneUndoRestores(before);
  }
}

TEST_F(ParagraphOpsTest, JoinMakesTheSelectedLinesAParagraphOfTheirOwn) {
  Set({"l1|l2|l3|l4"});
  // "l2" is at 3 to 4 and "l3" at 6 to 7, so the selection starts and ends inside a line and is
  // widened to whole lines. The breaks at 2 and 8 become paragraph ends, and the one at 5 becomes
  // the space in "l2 l3".
  Select(0, 4, 0, 7);  // from inside "l2" to inside "l3"
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(Run(19, 0, 0));
  EXPECT_EQ(All(), (TParTexts{"l1", "l2 l3", "l4"}));
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{1, 0, 1, doc_->ParLength(1)}}));
  ExpectOneUndoRestores(before);
}

TEST_F(ParagraphOpsTest, JoinOfOneParagraphWithNothingToJoinExplainsAndRecordsNothing) {
  // A single paragraph can be joined when it has line breaks, as in the test before; "alone" has
  // none.
  Set({"alone", "next"});
  EXPECT_FALSE(Run(19, 0, 0));
  ASSERT_EQ(stand_.Shell.Messages.size(), 1u);
  EXPECT_EQ(stand_.Shell.Messages[0],
            "The \"join paragraphs\" operation can only be applied to a multiple selection of "
            "paragraphs.\rMake a selection of paragraphs and try again.");
  EXPECT_EQ(All(), (TParTexts{"alone", "next"}));
}

TEST_F(ParagraphOpsTest, JoinOfManyParagraphsShowsProgress) {
  Set(TParTexts(52, "w"));
  SelectAllPars();
  ASSERT_TRUE(Run(19, 0, 51));
  EXPECT_EQ(stand_.Shell.Progress,
            (std::vector<std::string>{"Performing join paragraphs ... /56"}));
  EXPECT_FALSE(stand_.Shell.Showing);
  ASSERT_EQ(doc_->ParCount(), 1);
  // 52 letters with 51 spaces between them make 103 characters.
  EXPECT_EQ(LinesText(*doc_, 0).size(), 52u * 2 - 1);
}

TEST_F(ParagraphOpsTest, JoinOverATableKeepsItsCellsAndEnds) {
  TTableBuilder t;
  t.Text("a");
  t.Text("b");
  t.Row(0, {1440, 2880});
  t.Text("c");
  t.Build(*doc_);
  SelectAllPars();
  ASSERT_TRUE(Run(19, 0, doc_->ParCount() - 1));
  EXPECT_EQ(ParText(*doc_, 0), "a b");
  // There were six paragraphs: "a", "b", two cells, the row end and "c". Only "a" and "b" become
  // one, since the cells are joined neither with each other nor with the text around them.
  ASSERT_EQ(doc_->ParCount(), 5);
  EXPECT_TRUE(IsRowEndParagraph(*doc_, 3));
  EXPECT_EQ(doc_->Par(1)->Codes.Data()[doc_->ParLength(1) - 1], pcCellEnd);
}

TEST_F(ParagraphOpsTest, ParagraphRangesOutsideTheDocumentAreRefused) {
  Set({"b", "a"});
  const TDocImage before = Image(*doc_);
  for (const uint8_t kind : {19, 20, 21}) {
    SCOPED_TRACE(int(kind));
    // A first after the last, a first below 0, and a last equal to the paragraph count, which is
    // one too many.
    for (const auto& [first, last] : {std::pair{1, 0}, std::pair{-1, 1}, std::pair{0, 2}})
      EXPECT_THROW(Run(kind, first, last), Exception);
    EXPECT_EQ(Image(*doc_), before);
  }
}

// ---- Splitting ----

TEST_F(ParagraphOpsTest, SplitPutsAMarkAtEveryDisplayedLineStart) {
  TFixedLineView view;
  // The view is a local variable, so the previous one is put back at the end of the test.
  IEditView* previous = SetEditView(&view);
  Set({"aaaa bbbb cccc", "short"});
  SelectAllPars();
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(Run(20, 0, 1));
  // The lines start at 0, 5 and 10, so the space before a start stays with the paragraph in front.
  // "short" fills exactly one line and is not split.
  EXPECT_EQ(All(), (TParTexts{"aaaa ", "bbbb ", "cccc", "short"}));
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{0, 0, 3, doc_->ParLength(3)}}));
  ExpectOneUndoRestores(before);

  // One paragraph not laid out: nothing happens and the selection stays.
  view.NotLaidOut = 0;
  Select(0, 1, 0, 3);
  EXPECT_FALSE(Run(20, 0, 0));
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{0, 1, 0, 3}}));
  // Only one line: nothing added, the selection put back.
  view.NotLaidOut = -1;
  Select(1, 0, 1, 2);
  EXPECT_FALSE(Run(20, 1, 1));
  EXPECT_EQ(Ranges(*doc_->Selection), (Q{{1, 0, 1, 2}}));
  SetEditView(previous);
}

// ---- Sorting ----

TEST_F(ParagraphOpsTest, SortOrdersByTextAndKeepsEqualTextsInTheirOrder) {
  // Equal texts told apart by their bold value.
  auto bold = [](const std::string& text, int32_t value) {
    TStreamBuilder b;
    b.Attr(caBold, value).Run(text).Mark();
    return b;
  };
  for (const uint8_t descending : {0, 1}) {
    SCOPED_TRACE(int(descending));
    std::vector<TStreamBuilder> pars = {bold("b", 0), bold("a", 1),  bold("c", 0),
                                        bold("a", 2), bold("b", 3),  bold("a", 3),
                                        bold("a", 4), bold("10", 0), bold("9", 0)};
    SetParagraphs(*doc_, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    PlaceCaretOnly(*doc_, 0);
    const TDocImage before = Image(*doc_);
    {
      TMessageRecorder boxes;
      // The texts repeat, so the sort asks about duplicates; answering no lets the test go on to
      // the order.
      boxes.AnswerAlways(mrNo);
      ASSERT_TRUE(Run(21, 0, 8, descending));
    }
    TParTexts order;
    for (int32_t i = 0; i < doc_->ParCount(); ++i)
      order.push_back(ParText(*doc_, i) + "/" +
                      std::to_string(CharFormatAtPosition(*doc_->Par(i), 0)[caBold]));
    // Texts are compared as characters, so "10" comes before "9". Descending order is not the
    // ascending list reversed: the copies of "a" still run from 1 to 4.
    const TParTexts up = {"10/0", "9/0", "a/1", "a/2", "a/3", "a/4", "b/0", "b/3", "c/0"};
    const TParTexts down = {"c/0", "b/0", "b/3", "a/1", "a/2", "a/3", "a/4", "9/0", "10/0"};
    EXPECT_EQ(order, descending ? down : up);
    ExpectOneUndoRestores(before);
  }
}

TEST_F(ParagraphOpsTest, SortSortsEachCellOnItsOwnAndKeepsTheCells) {
  TTableBuilder t;
  t.Text("top");
  t.Row(0, {1440, 2880}, {{"c", "a", "b"}, {"z", "x", "y"}});
  t.Text("end");
  t.Build(*doc_);
  Select(0, 0, 8, doc_->ParLength(8));
  const TDocImage before = Image(*doc_);
  ASSERT_TRUE(Run(21, 0, 8));
  // "top" stays in front although it sorts after "end", because the table between them keeps them
  // in separate groups.
  EXPECT_EQ(All(), (TParTexts{"top", "a", "b", "c", "x", "y", "z", "", "end"}));
  // The cell ends stay at 3 and 6 while the texts change places: "c" arrives at 3 and takes over
  // the cell end that "b" had. Index 1 is the closing code, since the texts have one letter.
  for (const int32_t p : {3, 6}) EXPECT_EQ(doc_->Par(p)->Codes.Data()[1], pcCellEnd) << p;
  for (const int32_t p : {1, 2, 4, 5}) EXPECT_EQ(doc_->Par(p)->Codes.Data()[1], pcParMark) << p;
  EXPECT_TRUE(IsRowEndParagraph(*doc_, 7));
  ExpectOneUndoRestores(before);
}

TEST_F(ParagraphOpsTest, SortOffersToSelectTheDuplicates) {
  for (const int32_t answer : {mrNo, mrYes}) {
    SCOPED_TRACE(answer);
    Set({"b", "a", "b", "c", "a"});
    SelectAllPars();
    TMessageRecorder boxes;
    boxes.Answer(answer);
    ASSERT_TRUE(Run(21, 0, 4));
    EXPECT_EQ(All(), (TParTexts{"a", "a", "b", "b", "c"}));
    ASSERT_EQ(boxes.Calls.size(), 1u);
    EXPECT_EQ(boxes.Calls[0].Number, 43);
    EXPECT_EQ(boxes.Calls[0].Text,
              "The current selection includes several paragraphs with identical text. Would you "
              "like Quorvane to select all the duplicate items?");
    if (answer == mrYes) {
      // Yes selects every copy but the first of each text, here paragraphs 1 and 3 with their
      // marks. No leaves the sorted range selected.
      EXPECT_EQ(Ranges(*doc_->Selection), (Q{{1, 0, 1, 2}, {3, 0, 3, 2}}));
      EXPECT_EQ(doc_->Caret.Par, 1);
    } else {
      EXPECT_EQ(Ranges(*doc_->Selection), (Q{{0, 0, 4, 2}}));
    }
  }
  // No duplicates: no question.
  Set({"b", "a"});
  TMessageRecorder boxes;
  ASSERT_TRUE(Run(21, 0, 1));
  EXPECT_TRUE(boxes.Calls.empty());
}

// ---- Moving ----

TEST_F(ParagraphOpsTest, MoveTakesTheCaretParagraphOrTheSelectionOnePlace) {
  struct Case {
    int32_t Direction;
    Q Selection;  // empty: the caret at (1, 1)
    TParTexts After;
    Q SelectionAfter;
  };
  // The caret keeps its offset and goes along with its paragraph. A selection is widened to the
  // paragraphs it touches: (0, 1) to (1, 2) moves "aa" and "bb" whole and ends up as (1, 0) to (2,
  // 3), where 3 takes in the mark.
  const Case cases[] = {
      {-1, {}, {"bb", "aa", "cc", "dd"}, {{0, 1, 0, 1}}},
      {1, {}, {"aa", "cc", "bb", "dd"}, {{2, 1, 2, 1}}},
      {1, {{0, 1, 1, 2}}, {"cc", "aa", "bb", "dd"}, {{1, 0, 2, 3}}},
      {-1, {{1, 0, 2, 1}}, {"bb", "cc", "aa", "dd"}, {{0, 0, 1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.After[0] + c.After[1]);
    Set({"aa", "bb", "cc", "dd"});
    if (c.Selection.empty())
      PlaceCaretOnly(*doc_, 1, 1);
    else
      SelectRanges(*doc_, c.Selection);
    const TDocImage before = Image(*doc_);
    ASSERT_TRUE(Move(c.Direction));
    EXPECT_EQ(All(), c.After);
    EXPECT_EQ(Ranges(*doc_->Selection), c.SelectionAfter);
    ExpectOneUndoRestores(before);
  }
}

TEST_F(ParagraphOpsTest, MoveAtTheStoryEndsDoesNothing) {
  Set({"first", "last"});
  PlaceCaretOnly(*doc_, 0);
  EXPECT_FALSE(Move(-1));
  PlaceCaretOnly(*doc_, 1);
  EXPECT_FALSE(Move(1));
  EXPECT_EQ(All(), (TParTexts{"first", "last"}));
  EXPECT_TRUE(stand_.Shell.Messages.empty());
}

TEST_F(ParagraphOpsTest, MoveInsideATableMovesWholeRows) {
  auto build = [this] {
    TTableBuilder t;
    t.Text("top");
    t.Row(0, {1440, 2880});
    t.Row(0, {1440, 2880});
    t.Row(0, {1440, 2880});
    t.Text("end");
    t.Build(*doc_);
  };
  struct Case {
    int32_t CaretPar;
    int32_t Direction;
    TParTexts After;  // "" for row ends
  };
  // A row takes three paragraphs, two cells and a row end, so the rows start at 1, 4 and 7. Carets
  // at 4 and 5 both stand for the second row, and moving the first row up carries it past "top".
  const Case cases[] = {
      {5, -1, {"top", "r1c0", "r1c1", "", "r0c0", "r0c1", "", "r2c0", "r2c1", "", "end"}},
      {4, 1, {"top", "r0c0", "r0c1", "", "r2c0", "r2c1", "", "r1c0", "r1c1", "", "end"}},
      {1, -1, {"r0c0", "r0c1", "", "top", "r1c0", "r1c1", "", "r2c0", "r2c1", "", "end"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.CaretPar);
    build();
    PlaceCaretOnly(*doc_, c.CaretPar, 1);
    const TDocImage before = Image(*doc_);
    ASSERT_TRUE(Move(c.Direction));
    EXPECT_EQ(All(), c.After);
    // Row ends read as "" and cell texts start with "r", so the expected texts also tell which
    // paragraphs must still belong to the table.
    for (int32_t p = 0; p < doc_->ParCount(); ++p)
      EXPECT_EQ(IsTableParagraph(*doc_, p), c.After[static_cast<size_t>(p)].empty() ||
                                                c.After[static_cast<size_t>(p)][0] == 'r')
          << p;
    ExpectOneUndoRestores(before);
  }
  // The last row cannot pass the story's last paragraph.
  build();
  PlaceCaretOnly(*doc_, 7, 0);
  EXPECT_FALSE(Move(1));
}

TEST_F(ParagraphOpsTest, MoveRefusalsShowTheirTextsAndRecordNothing) {
  struct Case {
    int32_t Kind;  // 0 a note, 1 two ranges, 2 two ranges in a table
    std::string Text;
  };
  const Case cases[] = {
      {0, "This operation is not possible on footnotes/endnotes."},
      {1,
       "Currently, a number of non-contiguous fragments are selected in this document. This "
       "operation cannot be applied to such a multiple selection.\r\rPlease, select a single "
       "fragment and try again."},
      {2, "This operation is not possible on tables."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Kind);
    stand_.Shell.Messages.clear();
    if (c.Kind == 0) {
      Set({"a", "b", "note one", "note two"}, {2, 2, 0, 0});
      // "note two" has another note above it, so the refusal comes from the story it is in and not
      // from reaching an end.
      PlaceCaretOnly(*doc_, 3, 0);
    } else if (c.Kind == 1) {
      Set({"a", "b", "c", "d"});
      SelectRanges(*doc_, {{0, 0, 0, 1}, {2, 0, 2, 1}});
    } else {
      TTableBuilder t;
      t.Text("top");
      t.Row(0, {1440});
      t.Row(0, {1440});
      t.Row(0, {1440});
      t.Text("end");
      t.Build(*doc_);
      // The ranges lie in the first and third rows. The selection is non-contiguous as in the case
      // before, yet the message about tables is the one expected.
      SelectRanges(*doc_, {{1, 0, 1, 1}, {5, 0, 5, 1}});
    }
    const TDocImage before = Image(*doc_);
    EXPECT_FALSE(Move(-1));
    EXPECT_EQ(stand_.Shell.Messages, (std::vector<std::string>{c.Text}));
    EXPECT_EQ(Image(*doc_), before);
  }
}

}  // namespace
}  // namespace qv::test
