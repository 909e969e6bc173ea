#include <gtest/gtest.h>

#include <stdexcept>

#include "EditStandIns.h"

namespace qv::test {
namespace {

// Registers test workers for some kinds and restores the previous ones afterwards.
class ActionEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    doc_ = std::make_unique<TDoc>(false);
    SetParagraphs(*doc_, {TextPar("one"), TextPar("two"), TextPar("three")}, {3, 0, 0, 0});
    stand_.Shell.Held.insert(doc_.get());
  }
  // The document goes first, while the test's workers are still registered. The loop then puts
  // back what each kind had before the test.
  void TearDown() override {
    doc_.reset();
    for (auto& [kind, worker] : saved_) SetActionWorker(kind, worker);
  }
  void Register(uint8_t kind, TActionWorker worker) {
    TActionWorker previous = SetActionWorker(kind, std::move(worker));
    // Keeps the worker found at a kind's first registration. Without the check, registering a kind
    // twice would save the test's own first worker and TearDown would restore that one.
    if (!saved_.count(kind)) saved_[kind] = std::move(previous);
  }
  // A worker that sets each paragraph given to a text.
  static TActionWorker Setter(std::vector<std::pair<int32_t, std::string>> edits) {
    // The edits are captured by copy because the worker runs long after Setter has returned and
    // its parameter is gone.
    return {[edits](TActionCall& call) {
      for (const auto& [par, text] : edits) SetTextRecorded(call.Doc, par, text);
      return true;
    }};
  }
  // Two entries per paragraph, text then codes, so the three paragraphs give six and a changed
  // paragraph count also shows as a difference. Caret, selection and flags are not included; tests
  // that care about them check them separately.
  std::vector<std::vector<uint8_t>> Snapshot() {
    std::vector<std::vector<uint8_t>> bytes;
    for (int32_t p = 0; p < doc_->ParCount(); ++p) {
      bytes.push_back(Bytes(doc_->Par(p)->Text));
      bytes.push_back(Bytes(doc_->Par(p)->Codes));
    }
    return bytes;
  }

  TEditStandIns stand_;
  std::unique_ptr<TDoc> doc_;
  std::map<uint8_t, TActionWorker> saved_;
};

TEST_F(ActionEntryTest, CommitsOneOperationWithTheKindsCaption) {
  Register(19, Setter({{0, "joined"}}));
  doc_->PerformAction(19, TActionArgs());
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  const TOperation* op = doc_->UndoHistory.GetAs<TOperation>(0);
  EXPECT_EQ(24, op->CaptionIndex);  // "join paragraphs"
  EXPECT_TRUE(doc_->Flag(dfCommitted));
  EXPECT_FALSE(doc_->Flag(dfUntouched));
  EXPECT_TRUE(doc_->Modified);
  EXPECT_EQ(0, SensitiveNesting());
  for (int32_t f : {efPerformingAction, efPaintRequested, efPaintDeferred})
    EXPECT_FALSE(doc_->Flag(f)) << f;
  // The worker's caret landed and was recorded as the state after.
  EXPECT_EQ(6, doc_->Caret.Offset);
  // "joined" has 6 characters, so offset 6 is the end of the new text.
  EXPECT_EQ(6, op->CaretAfter.Offset);
}

TEST_F(ActionEntryTest, CaptionsChosenFromArguments) {
  struct Case {
    uint8_t kind;
    uint8_t byte;
    uint8_t caption;
  };
  const Case cases[] = {
      {7, 1, 9},   {7, 0, 5},   {8, 6, 58},  {8, 7, 58}, {8, 2, 5},
      {24, 0, 28}, {24, 6, 34}, {24, 9, 28}, {33, 0, 0}, {81, 0, 65},
  };
  for (const Case& c : cases) {
    TCompoundFragment* fragment = nullptr;
    TDocRange range{};
    uint8_t byte = c.byte;
    TActionArgs args;
    // Arguments are found by position, so the order fragment, range, byte matters. Kind 24 shows
    // the byte deciding: 6 gives caption 34, while 0 and 9 both give 28.
    args.Add(&fragment).Add(&range).Add(&byte);
    EXPECT_EQ(c.caption, ActionCaption(c.kind, args)) << int(c.kind) << " " << int(c.byte);
  }
  EXPECT_EQ(0, ActionCaption(82, TActionArgs()));
}

TEST_F(ActionEntryTest, KindsWithoutWorkerAndBeyondTheTableChangeNothing) {
  const auto before = Snapshot();
  for (uint8_t kind : {uint8_t{5}, uint8_t{82}, uint8_t{200}, uint8_t{255}}) {
    doc_->PerformAction(kind, TActionArgs());
    EXPECT_EQ(0, doc_->UndoHistory.Count());
    EXPECT_FALSE(doc_->Flag(dfCommitted));
  }
  EXPECT_TRUE(stand_.Shell.Messages.empty());  // kind 5 has no worker: no follow-up
  EXPECT_EQ(before, Snapshot());
  EXPECT_EQ(0, SensitiveNesting());
}

TEST_F(ActionEntryTest, EmptyOperationAndWindowlessDocumentCommitNothing) {
  // Succeeds without recording a step, so the operation stays empty and nothing reaches the
  // history.
  Register(19, {[](TActionCall&) { return true; }});
  doc_->CaptionOverride = 48;
  doc_->PerformAction(19, TActionArgs());
  EXPECT_EQ(0, doc_->UndoHistory.Count());
  EXPECT_EQ(48, doc_->CaptionOverride);  // stays pending for the next commit
  Register(20, Setter({{1, "split"}}));
  doc_->PerformAction(20, TActionArgs());
  EXPECT_EQ(48, doc_->UndoHistory.GetAs<TOperation>(0)->CaptionIndex);
  // The commit that used 48 also resets the field, so the override does not carry over to a later
  // one.
  EXPECT_EQ(255, doc_->CaptionOverride);

  TDoc hidden(true);
  SetParagraphs(hidden, {TextPar("x"), TextPar("y")}, {2, 0, 0, 0});
  stand_.Shell.InterfaceMarks = 0;
  // Workers are registered per kind, not per document, so the one set for kind 20 above serves
  // this document too.
  hidden.PerformAction(20, TActionArgs());
  EXPECT_EQ("split", ParText(hidden, 1));  // the change stays
  EXPECT_EQ(0, hidden.UndoHistory.Count());
  EXPECT_FALSE(hidden.Flag(dfCommitted));
  EXPECT_EQ(0, stand_.Shell.InterfaceMarks);  // no spellchecker or main window touched
}

TEST_F(ActionEntryTest, ThrowingWorkerLeavesTheDocumentAsItWas) {
  // Caret and selection start away from the document's beginning, so the caret checks below can
  // tell a restored position from a default one.
  MakeDocPos(1, 2, doc_->Caret);
  doc_->Selection->SetSingle(1, 2, 1, 2);
  const auto before = Snapshot();
  Register(19, {[](TActionCall& call) -> bool {
             SetTextRecorded(call.Doc, 0, "first step");
             SetTextRecorded(call.Doc, 2, "second step");
             // Paragraph 0 is edited twice so that the order of the rollback matters. Undoing the
             // newest step first gives "first step" and then "one"; the opposite order would end
             // at "first step".
             SetTextRecorded(call.Doc, 0, "third step");
             throw std::runtime_error("worker failed");
           }});
  stand_.Model.Shell.Window.Repaints = 0;
  EXPECT_THROW(doc_->PerformAction(19, TActionArgs()), std::runtime_error);
  EXPECT_EQ(before, Snapshot());
  EXPECT_EQ(0, doc_->UndoHistory.Count());
  EXPECT_EQ(1, doc_->Caret.Par);
  EXPECT_EQ(2, doc_->Caret.Offset);
  EXPECT_EQ(0, SensitiveNesting());
  for (int32_t f : {efPerformingAction, efPaintRequested, efPaintDeferred})
    EXPECT_FALSE(doc_->Flag(f)) << f;
  EXPECT_GE(stand_.Model.Shell.Window.Repaints, 1);

  // The next action runs normally.
  Register(20, Setter({{0, "after"}}));
  doc_->PerformAction(20, TActionArgs());
  // One entry, not two: the failed action left nothing in the history.
  EXPECT_EQ(1, doc_->UndoHistory.Count());
}

TEST_F(ActionEntryTest, ThrowingWorkerKeepsItsUnrecordedSteps) {
  Register(19, {[](TActionCall& call) -> bool {
             SetTextRecorded(call.Doc, 0, "recorded");
             call.Doc.BeginOperation(nullptr);  // left open by the failure
             // Made after the inner BeginOperation, so this step is not among those the rollback
             // reverses: paragraph 0 returns to "one" while paragraph 1 keeps its new text.
             SetTextRecorded(call.Doc, 1, "unrecorded");
             throw std::runtime_error("worker failed");
           }});
  EXPECT_THROW(doc_->PerformAction(19, TActionArgs()), std::runtime_error);
  EXPECT_EQ("one", ParText(*doc_, 0));
  EXPECT_EQ("unrecorded", ParText(*doc_, 1));
  EXPECT_EQ(0, doc_->OperationStack.Count());
  EXPECT_EQ(nullptr, doc_->CurrentOperation);
}

// A step whose undo fails.
class TBrokenStep : public TSubOperation {
 public:
  using TSubOperation::TSubOperation;
  void Undo() override { throw std::runtime_error("cannot undo"); }
  void Redo() override {}
};

TEST_F(ActionEntryTest, FailedRollbackLeavesTheSensitiveOperationOpen) {
  Register(19, {[](TActionCall& call) -> bool {
             call.Doc.AddSubOperation(new TBrokenStep(call.Doc));
             throw std::runtime_error("worker failed");
           }});
  EXPECT_THROW(doc_->PerformAction(19, TActionArgs()), std::runtime_error);
  EXPECT_EQ(1, SensitiveNesting());
  EXPECT_EQ(doc_.get(), SensitiveDocument());
  EXPECT_EQ(0, doc_->OperationStack.Count());
  // The nesting count and the document pointer outlive this test. Left as they are, they would
  // break the zero-nesting checks elsewhere and point to a destroyed document.
  ResetSensitiveOperation();
}

TEST_F(ActionEntryTest, WrongArgumentsRaiseAndRollBack) {
  // Edits before reading argument 1, so there is a step to roll back. The first call below has no
  // argument 1; the second has one of the wrong type.
  Register(13, {[](TActionCall& call) {
             SetTextRecorded(call.Doc, 0, "partial");
             (void)call.Args.Get<std::string>(1);
             return true;
           }});
  int32_t number = 5;
  const auto before = Snapshot();
  EXPECT_THROW(doc_->PerformAction(13, TActionArgs(number)), EActionArgument);
  EXPECT_THROW(doc_->PerformAction(13, TActionArgs(number, number)), EActionArgument);
  EXPECT_EQ(before, Snapshot());
  TActionArgs nil;
  nil.AddNil();
  // Find answers a nil argument and an index past the end with nullptr, where Get raises.
  EXPECT_EQ(nullptr, nil.Find<int32_t>(0));
  EXPECT_EQ(nullptr, nil.Find<int32_t>(4));
  // High is the last index, not the count, so a single argument gives 0.
  EXPECT_EQ(0, nil.High());
}

TEST_F(ActionEntryTest, FollowUpIsJoinedAndUndoneWithTheAction) {
  stand_.Options.Group = false;
  Register(65, Setter({{0, "cells split"}}));
  Register(68, Setter({{1, "rows even"}}));
  doc_->PerformAction(65, TActionArgs());
  // Performing kind 65 also runs kind 68, which commits its own operation. The join makes one Undo
  // or Redo call cover both, and it is made here with Group off.
  ASSERT_EQ(2, doc_->UndoHistory.Count());
  const TOperation* nested = doc_->UndoHistory.GetAs<TOperation>(1);
  EXPECT_EQ(1, nested->JoinedToPrevious);
  EXPECT_EQ(62, nested->CaptionIndex);
  EXPECT_TRUE(doc_->Flag(dfCommitted));
  doc_->Undo(true);
  EXPECT_EQ("one", ParText(*doc_, 0));
  EXPECT_EQ("two", ParText(*doc_, 1));
  doc_->Redo();
  EXPECT_EQ("cells split", ParText(*doc_, 0));
  EXPECT_EQ("rows even", ParText(*doc_, 1));
}

TEST_F(ActionEntryTest, FollowUpAfterAnEmptyActionStandsAlone) {
  // Records nothing, so the follow-up has no operation of this action to join and must not attach
  // itself to an older one.
  Register(65, {[](TActionCall&) { return true; }});
  Register(68, Setter({{1, "rows even"}}));
  doc_->PerformAction(65, TActionArgs());
  ASSERT_EQ(1, doc_->UndoHistory.Count());
  EXPECT_EQ(0, doc_->UndoHistory.GetAs<TOperation>(0)->JoinedToPrevious);
  EXPECT_TRUE(doc_->Flag(dfCommitted));
}

TEST_F(ActionEntryTest, KindFollowUpsInEveryCase) {
  Register(5, {[](TActionCall&) { return false; }});
  doc_->PerformAction(5, TActionArgs());
  EXPECT_EQ(std::vector<std::string>{"Cannot shrink page count."}, stand_.Shell.Messages);

  Register(14, {[](TActionCall&) { return true; }});
  doc_->PerformAction(14, TActionArgs());
  EXPECT_EQ(1, stand_.Shell.StatusClears);
  // With this flag set, the second run of kind 14 adds no status clear and the count stays at 1.
  doc_->SetFlag(dfInnerPaste, true);
  doc_->PerformAction(14, TActionArgs());
  EXPECT_EQ(1, stand_.Shell.StatusClears);
}

TEST_F(ActionEntryTest, FlagsAroundTheWorker) {
  std::vector<bool> seen;
  // The worker writes to a local of this test by reference, so it must not run after the test body
  // ends.
  Register(16, {[&seen](TActionCall& call) {
             seen = {call.Doc.Flag(dfDeleting), call.Doc.Flag(efPaintDeferred),
                     call.Doc.Flag(efPerformingAction)};
             return true;
           }});
  Register(24, {[&seen](TActionCall& call) {
             seen = {call.Doc.Flag(dfDeleting), call.Doc.Flag(efPaintDeferred)};
             return true;
           }});
  doc_->PerformAction(16, TActionArgs());
  EXPECT_EQ((std::vector<bool>{true, true, true}), seen);
  EXPECT_FALSE(doc_->Flag(dfDeleting));
  doc_->PerformAction(24, TActionArgs());
  EXPECT_EQ((std::vector<bool>{false, false}), seen);
}

TEST_F(ActionEntryTest, KindsThatKeepTheView) {
  Register(0, Setter({{0, "page setup"}}));
  Register(1, Setter({{0, "paragraph"}}));
  // Drops scrolls noted during setup, so that the lists below hold what the actions themselves
  // caused.
  stand_.View.CaretScrolls.clear();
  doc_->PerformAction(0, TActionArgs());
  EXPECT_TRUE(stand_.View.CaretScrolls.empty());
  doc_->PerformAction(1, TActionArgs());
  EXPECT_EQ(std::vector<int32_t>{csNormal}, stand_.View.CaretScrolls);
}

TEST_F(ActionEntryTest, PaintRequestDuringTheWorkerRefreshesRulers) {
  Register(1, {[](TActionCall& call) {
             SetTextRecorded(call.Doc, 0, "x");
             call.Doc.SetFlag(efPaintRequested, true);  // what the window does while 120 is set
             return true;
           }});
  doc_->PerformAction(1, TActionArgs());
  EXPECT_EQ(1, stand_.Shell.RulerInvalidations);
}

TEST_F(ActionEntryTest, FormatAndLanguageKindsNotifyAfterCommit) {
  Register(25, Setter({{0, "language"}}));
  // Starts from a value other than the expected 5, so the change must come from the action.
  doc_->SpellCheckState = 1;
  doc_->PerformAction(25, TActionArgs());
  EXPECT_EQ(5, doc_->SpellCheckState);
}

}  // namespace
}  // namespace qv::test
