#include <gtest/gtest.h>

#include "EditStandIns.h"

namespace qv::test {
namespace {

// A step that only counts its calls and moves the caret somewhere else.
class TCountingStep : public TSubOperation {
 public:
  // Keeps a reference, so the counter must exist for as long as the step can be undone.
  TCountingStep(TDoc& doc, int32_t& undos) : TSubOperation(doc), undos_(undos) {}
  void Undo() override {
    ++undos_;
    // Leaves the caret at offset 3, so a test that finds another value knows the operation
    // restored it after its steps ran.
    MakeDocPos(0, 3, Doc->Caret);
  }

 private:
  int32_t& undos_;
};

class OperationsTest : public ::testing::Test {
 protected:
  TDoc& NewDoc() {
    // Held through pointers, so references handed out earlier stay valid when the vector grows.
    docs_.push_back(std::make_unique<TDoc>(false));
    SetParagraphs(*docs_.back(), {TextPar("hello world")}, {1, 0, 0, 0});
    return *docs_.back();
  }
  // Records one operation that sets paragraph 0 to text, committed as the entry would.
  TOperation* Record(TDoc& doc, std::string_view text, uint8_t caption = 15) {
    auto* op = new TOperation(doc, caption);
    doc.BeginOperation(op);
    SetTextRecorded(doc, 0, text);
    doc.EndOperation();
    doc.ApplyPostActions();
    // From here the history owns the operation; the returned pointer is good only until that
    // history drops it.
    doc.CommitOperation(op);
    return op;
  }

  TEditStandIns stand_;
  std::vector<std::unique_ptr<TDoc>> docs_;
};

TEST_F(OperationsTest, StepIsItsOwnInverse) {
  TDoc& doc = NewDoc();
  TSetTextStep step(doc, 0, "new");
  step.Redo();
  EXPECT_EQ("new", ParText(doc, 0));
  step.Undo();
  EXPECT_EQ("hello world", ParText(doc, 0));
  // The step exchanges its stored text with the paragraph's, so "new" and "hello world" can change
  // places any number of times.
  step.Redo();
  EXPECT_EQ("new", ParText(doc, 0));
}

TEST_F(OperationsTest, UndoRestoresSelectionAndCaretBefore) {
  TDoc& doc = NewDoc();
  // Set before BeginOperation, since this is the state the operation keeps as its selection
  // before.
  doc.Selection->SetSingle(0, 2, 0, 5);
  MakeDocPos(0, 5, doc.Caret);
  int32_t undos = 0;
  auto* op = new TOperation(doc, 20);
  doc.BeginOperation(op);
  doc.AddSubOperation(new TCountingStep(doc, undos));
  doc.EndOperation();
  // Moves the selection away, so the check after Undo cannot pass by accident.
  doc.Selection->SetSingle(0, 0, 0, 0);
  doc.CommitOperation(op);
  doc.Undo(true);
  EXPECT_EQ(1, undos);
  EXPECT_EQ(5, doc.Caret.Offset);
  EXPECT_TRUE(doc.Selection->Equals(*op->SelectionBefore));
  EXPECT_EQ(2, doc.Selection->Range(0).Start.Offset);
}

TEST_F(OperationsTest, ProgressFromFiftySteps) {
  // Tests both sides of the limit: 49 steps show no progress, 50 do.
  for (int32_t steps : {49, 50}) {
    SCOPED_TRACE(steps);
    TDoc& doc = NewDoc();
    stand_.Shell.Progress.clear();
    stand_.Shell.ProgressSteps = 0;
    int32_t undos = 0;
    auto* op = new TOperation(doc, 13);
    doc.BeginOperation(op);
    for (int32_t i = 0; i < steps; ++i) doc.AddSubOperation(new TCountingStep(doc, undos));
    doc.EndOperation();
    doc.CommitOperation(op);
    doc.Undo(true);
    EXPECT_EQ(steps, undos);
    if (steps < 50) {
      EXPECT_TRUE(stand_.Shell.Progress.empty());
    } else {
      EXPECT_EQ(std::vector<std::string>{"Undoing paste ... /50"}, stand_.Shell.Progress);
      EXPECT_EQ(50, stand_.Shell.ProgressSteps);
      // The progress display has to be closed again when the undo ends.
      EXPECT_FALSE(stand_.Shell.Showing);
      doc.Redo();
      EXPECT_EQ("Redoing paste ... /50", stand_.Shell.Progress.back());
    }
  }
}

TEST_F(OperationsTest, ProgressNotStartedWhileAnotherIsShown) {
  TDoc& doc = NewDoc();
  int32_t undos = 0;
  auto* op = new TOperation(doc, 13);
  doc.BeginOperation(op);
  // With 60 steps progress would normally appear, so its absence is due to the one already
  // showing.
  for (int32_t i = 0; i < 60; ++i) doc.AddSubOperation(new TCountingStep(doc, undos));
  doc.EndOperation();
  doc.CommitOperation(op);
  stand_.Shell.Showing = true;
  doc.Undo(true);
  EXPECT_TRUE(stand_.Shell.Progress.empty());
  // Undo must not close a display that it did not open.
  EXPECT_TRUE(stand_.Shell.Showing);
}

TEST_F(OperationsTest, LinkedOperationsUndoAndRedoTogether) {
  TDoc& source = NewDoc();
  TDoc& target = NewDoc();
  TOperation* deletion = Record(source, "hello");
  TOperation* drop = Record(target, "hello world world");
  TOperation::Link(*deletion, *drop);
  // Linking replaces the caption index 15 that Record gave with 21, "Drag & Drop".
  EXPECT_EQ(21, drop->CaptionIndex);

  target.Undo(true);
  EXPECT_EQ("hello world", ParText(target, 0));
  EXPECT_EQ("hello world", ParText(source, 0));
  EXPECT_EQ(std::vector<TDoc*>{&source}, stand_.Shell.Activated);
  // The flag is down again once the partner is done. Left set, it would affect later undos in this
  // document.
  EXPECT_FALSE(source.Flag(efFollowingLink));

  source.Redo();
  EXPECT_EQ("hello", ParText(source, 0));
  EXPECT_EQ("hello world world", ParText(target, 0));
  EXPECT_EQ(&target, stand_.Shell.Activated.back());

  // Undo in the source document takes the target too.
  source.Undo(true);
  EXPECT_EQ("hello world", ParText(target, 0));
}

TEST_F(OperationsTest, LinkedPartnerNotAtItsUndoIndexIsLeftAlone) {
  TDoc& source = NewDoc();
  TDoc& target = NewDoc();
  TOperation* deletion = Record(source, "hello");
  TOperation* drop = Record(target, "dropped");
  TOperation::Link(*deletion, *drop);
  // Puts a newer operation on top, so the drop is no longer the next to undo in its document.
  // Undoing it out of order would overwrite "typed later".
  Record(target, "typed later");
  source.Undo(true);
  EXPECT_EQ("hello world", ParText(source, 0));
  EXPECT_EQ("typed later", ParText(target, 0));
}

TEST_F(OperationsTest, FreeingOneOfALinkedPairUnlinksTheOther) {
  TDoc& source = NewDoc();
  TDoc& target = NewDoc();
  TOperation* deletion = Record(source, "hello");
  TOperation* drop = Record(target, "dropped");
  TOperation::Link(*deletion, *drop);
  // Frees the deletion, so the drop's link has to be cleared or the Undo below would follow a
  // dangling pointer.
  source.DropUndoHistory();
  EXPECT_EQ(nullptr, drop->LinkedOperation);
  target.Undo(true);
  EXPECT_EQ("hello world", ParText(target, 0));
  // The source document itself frees its history without touching the freed partner.
  docs_.clear();
}

TEST_F(OperationsTest, DocumentFreesItsHistory) {
  TDoc& doc = NewDoc();
  Record(doc, "a");
  Record(doc, "b");
  // Leaves "a" on the undo side and "b" on the redo side, so both parts have something to free.
  doc.Undo(true);
  ASSERT_NE(nullptr, FreeUndoHistoryHook());
  // The history and its redo tail go with the document (the sanitizer build checks).
  docs_.clear();
  EXPECT_TRUE(docs_.empty());
}

TEST(OperationCaptions, SixtySevenVerbatim) {
  EXPECT_STREQ("operation", OperationCaption(0));
  EXPECT_STREQ("Drag & Drop", OperationCaption(21));
  EXPECT_STREQ("Find/Replace", OperationCaption(23));
  EXPECT_STREQ("change case (heading)", OperationCaption(33));
  EXPECT_STREQ("Table Of Contents", OperationCaption(46));
  EXPECT_STREQ("lock/unlock selection", OperationCaption(65));
  EXPECT_STREQ("horizontal line", OperationCaption(kCaptionCount - 1));
  EXPECT_EQ(67, kCaptionCount);
  // The last valid index is 66; one past it falls back to the general caption of index 0.
  EXPECT_STREQ("operation", OperationCaption(67));
}

}  // namespace
}  // namespace qv::test
