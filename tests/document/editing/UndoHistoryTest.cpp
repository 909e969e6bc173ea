#include <gtest/gtest.h>

#include "EditStandIns.h"

namespace qv::test {
namespace {

// Kind 13 with a test worker that appends text to a paragraph; the test marks the committed
// operation as typed, as the document window does after each action.
class UndoHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar(""), TextPar("")}, {2, 0, 0, 0});
    previous_ = SetActionWorker(13, {[](TActionCall& call) {
                                  const auto& par = call.Args.Get<int32_t>(0);
                                  const auto& text = call.Args.Get<std::string>(1);
                                  SetTextRecorded(call.Doc, par, ParText(call.Doc, par) + text);
                                  return true;
                                }});
  }
  void TearDown() override {
    doc_.reset();
    SetActionWorker(13, previous_);
  }

  // Types the characters one by one; a caret move of `jump` positions before each.
  void Type(const std::string& chars, int32_t par = 0) {
    for (char c : chars) {
      std::string text(1, c);
      TActionArgs args(par, text);
      const uint32_t before = doc_->LastOperationSerial();
      doc_->PerformAction(13, args);
      ASSERT_NE(before, doc_->LastOperationSerial());
      TOperation* op = doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex);
      (c == ' ' ? op->TypedSpace : op->TypedChar) = 1;
    }
  }
  std::string Text(int32_t par = 0) { return ParText(*doc_, par); }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  TActionWorker previous_;
};

TEST_F(UndoHistoryTest, TypedWordGroupsWithTheSpaceBeforeIt) {
  Type("ab cd");
  ASSERT_EQ("ab cd", Text());
  doc_->Undo(true);
  EXPECT_EQ("ab", Text());
  doc_->Undo(true);
  EXPECT_EQ("", Text());
  EXPECT_FALSE(doc_->CanUndo());
  doc_->Redo();
  EXPECT_EQ("ab ", Text());
  doc_->Redo();
  EXPECT_EQ("ab cd", Text());
  EXPECT_FALSE(doc_->CanRedo());
}

TEST_F(UndoHistoryTest, GroupingCasesTable) {
  struct Case {
    const char* typed;
    bool group;
    std::vector<std::string> afterEachUndo;
  };
  const Case cases[] = {
      {"ab ", true, {""}},          // a trailing space goes with the word
      {"ab  ", true, {"ab ", ""}},  // only one trailing space
      {"a b", true, {"a", ""}},     // " b" then "a"
      {"ab", false, {"a", ""}},     // grouping off: one step each
      {"ab c", false, {"ab ", "ab", "a", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar(""), TextPar("")}, {2, 0, 0, 0});
    stand_.Options.Group = c.group;
    Type(c.typed);
    for (const std::string& expected : c.afterEachUndo) {
      doc_->Undo(true);
      EXPECT_EQ(expected, Text());
    }
    EXPECT_FALSE(doc_->CanUndo());
  }
}

TEST_F(UndoHistoryTest, TypingInAnotherParagraphOrAfterACaretJumpIsNotGrouped) {
  Type("ab");
  Type("c", 1);
  doc_->Undo(true);
  EXPECT_EQ("", Text(1));
  EXPECT_EQ("ab", Text(0));
  // A character whose caret lands two positions on (a caret move between) stands alone.
  Type("xy", 1);
  doc_->UndoHistory.GetAs<TOperation>(doc_->UndoIndex)->CaretAfter.Offset += 1;
  doc_->Undo(true);
  EXPECT_EQ("x", Text(1));
}

TEST_F(UndoHistoryTest, SingleTypedUndoScrollsInTypedMode) {
  stand_.Options.Group = false;
  Type("ab");
  stand_.View.CaretScrolls.clear();
  doc_->Undo(true);
  EXPECT_EQ(std::vector<int32_t>{csTyped}, stand_.View.CaretScrolls);
  EXPECT_FALSE(doc_->Flag(efTypedUndone));
}

TEST_F(UndoHistoryTest, SavedMarkerDecidesModified) {
  stand_.Options.Group = false;
  // Save, type, undo: back to the saved state.
  Type("a");
  doc_->SavedUndoIndex = doc_->UndoIndex;
  doc_->SetModified(false);
  Type("b");
  EXPECT_TRUE(doc_->Modified);
  doc_->Undo(true);
  EXPECT_FALSE(doc_->Modified);
  // Save, undo, type: the saved state is cut away and never comes back.
  doc_->Redo();
  doc_->SavedUndoIndex = doc_->UndoIndex;
  doc_->SetModified(false);
  doc_->Undo(true);
  EXPECT_TRUE(doc_->Modified);
  Type("c");
  EXPECT_EQ(kMixed, doc_->SavedUndoIndex);
  doc_->UndoAll();
  EXPECT_TRUE(doc_->Modified);
  doc_->RedoAll();
  EXPECT_TRUE(doc_->Modified);
  doc_->Undo(true);
  EXPECT_TRUE(doc_->Modified);
}

TEST_F(UndoHistoryTest, SafeCopyFlagFollowsItsMarker) {
  stand_.Options.Group = false;
  Type("ab");
  doc_->SafeCopyUndoIndex = doc_->UndoIndex;
  doc_->SetFlag(dfChangedSinceSafeCopy, false);
  doc_->Undo(true);
  EXPECT_TRUE(doc_->Flag(dfChangedSinceSafeCopy));
  doc_->Redo();
  EXPECT_FALSE(doc_->Flag(dfChangedSinceSafeCopy));
  doc_->UndoAll();
  EXPECT_TRUE(doc_->Flag(dfChangedSinceSafeCopy));
  doc_->RedoAll();
  EXPECT_FALSE(doc_->Flag(dfChangedSinceSafeCopy));
  EXPECT_EQ("ab", Text());
}

TEST_F(UndoHistoryTest, DropUndoHistoryShiftsMarkersIntoTheRedoTail) {
  stand_.Options.Group = false;
  Type("abcde");  // operations 0..4
  doc_->Undo(true);
  doc_->Undo(true);  // undo index 2, redo tail 3..4
  doc_->SavedUndoIndex = 4;
  doc_->SafeCopyUndoIndex = 1;
  doc_->BackupUndoIndex = kMixed;
  doc_->DropUndoHistory();
  EXPECT_EQ(-1, doc_->UndoIndex);
  EXPECT_EQ(2, doc_->UndoHistory.Count());
  EXPECT_EQ(1, doc_->SavedUndoIndex);  // 4 - 2 - 1
  EXPECT_EQ(kMixed, doc_->SafeCopyUndoIndex);
  EXPECT_EQ(kMixed, doc_->BackupUndoIndex);
  EXPECT_FALSE(doc_->CanUndo());
  doc_->RedoAll();
  EXPECT_EQ("abcde", Text());
  EXPECT_EQ(doc_->SavedUndoIndex, doc_->UndoIndex);
  EXPECT_FALSE(doc_->Modified);

  doc_->Undo(true);
  doc_->DropRedoHistory();
  EXPECT_EQ(kMixed, doc_->SavedUndoIndex);
  EXPECT_FALSE(doc_->CanRedo());
}

TEST_F(UndoHistoryTest, SerialsIdentifyTheLastCommit) {
  EXPECT_EQ(0u, doc_->LastOperationSerial());
  Type("a");
  const uint32_t first = doc_->LastOperationSerial();
  EXPECT_EQ(OperationSerialCounter(), first);
  Type("b");
  EXPECT_EQ(first + 1, doc_->LastOperationSerial());
  stand_.Options.Group = false;
  doc_->Undo(true);
  // The last in the history, not the one at the undo index.
  EXPECT_EQ(first + 1, doc_->LastOperationSerial());
  EXPECT_EQ(first + 1, doc_->RedoOperationSerial());
}

TEST_F(UndoHistoryTest, UnrecordedSectionFreesStepsAndUsesScratchPostActions) {
  doc_->BeginOperation(nullptr);
  EXPECT_EQ(&doc_->ScratchPostActions, &doc_->CurrentPostActions());
  SetTextRecorded(*doc_, 0, "kept");
  doc_->EndOperation();
  EXPECT_EQ(&doc_->PostActions, &doc_->CurrentPostActions());
  EXPECT_EQ("kept", Text());
  EXPECT_EQ(0, doc_->UndoHistory.Count());
}

TEST_F(UndoHistoryTest, OwnOperationOutsideTheEntry) {
  auto* op = new TOperation(*doc_, 23);
  doc_->BeginOperation(op);
  SetTextRecorded(*doc_, 0, "found");
  doc_->EndOperation();
  doc_->ApplyPostActions();
  doc_->CommitOperation(op);
  EXPECT_EQ(0, doc_->UndoIndex);
  EXPECT_TRUE(doc_->Modified);
  doc_->Undo(true);
  EXPECT_EQ("", Text());
  // An empty operation is freed, not committed.
  auto* empty = new TOperation(*doc_, 0);
  doc_->BeginOperation(empty);
  doc_->EndOperation();
  doc_->CommitOperation(empty);
  EXPECT_EQ(1, doc_->UndoHistory.Count());
}

}  // namespace
}  // namespace qv::test
