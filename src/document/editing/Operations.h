// Undoable operations and their steps.
//
// Every change a user can undo is one TOperation: the steps it executed, in order, with the
// selection and caret before and after. The recording protocol every worker follows:
// 1. build a step that holds the NEW state and what it needs to find its target;
// 2. call its Redo: a self-inverse step exchanges its state with the document's, so that it
//    now holds the OLD state;
// 3. hand it to TDoc::AddSubOperation, which appends it to the open operation or frees it
//    when nothing is being recorded;
// 4. write where the caret or selection should land into doc.CurrentPostActions().
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "document/model/Document.h"
#include "foundation/List.h"
#include "foundation/StringLists.h"

namespace qv {

// One executed step. A step that owns data frees it in its destructor.
class TSubOperation {
 public:
  explicit TSubOperation(TDoc& doc) : Doc(&doc) {}
  virtual ~TSubOperation() = default;
  TSubOperation(const TSubOperation&) = delete;
  TSubOperation& operator=(const TSubOperation&) = delete;

  // Puts the document back into the state before the step. The base does nothing.
  virtual void Undo() {}
  // Executes the step again. The base calls Undo, so a step whose Undo exchanges its state
  // with the document's is its own inverse.
  virtual void Redo() { Undo(); }

  TDoc* Doc;  // not owned
};

class TOperation {
 public:
  // Takes the next serial, copies the document's selection and caret as the state before.
  TOperation(TDoc& doc, uint8_t captionIndex);
  ~TOperation();
  TOperation(const TOperation&) = delete;
  TOperation& operator=(const TOperation&) = delete;

  bool IsEmpty() const { return SubOperations.Count() == 0; }
  // 50 steps or more.
  bool NeedsProgress() const { return SubOperations.Count() > 49; }
  int32_t Count() const { return SubOperations.Count(); }
  TSubOperation* Step(int32_t i) const { return SubOperations.GetAs<TSubOperation>(i); }
  // Takes ownership of an executed step.
  void Add(TSubOperation* step) { SubOperations.Add(step); }

  // Notes the header or footer being edited after the edit, with the results of its
  // page-dependent fields (FieldResultsAfter).
  void SnapshotFieldResultsAfter();
  // Appends the result text of every page-dependent field of the header or footer being
  // edited, with the field as the item's object (HeaderFooter.cpp).
  void CollectFieldResults(TWideStringList& list);
  // Gives the fields the result texts of the list again and updates the page fields of the
  // header/footer's range with them (nothing for a nil list).
  void RestoreFieldResults(const TWideStringList* list, TField* headerFooter);

  void Undo();
  void Redo();

  // Links two operations of a drag and drop between two documents both ways.
  static void Link(TOperation& source, TOperation& target);

  std::unique_ptr<TWideStringList> FieldResultsBefore;
  std::unique_ptr<TWideStringList> FieldResultsAfter;
  TField* HeaderFooterBefore = nullptr;
  TField* HeaderFooterAfter = nullptr;
  uint32_t Serial = 0;
  uint8_t TypedChar = 0;
  uint8_t TypedSpace = 0;
  uint8_t GroupKind = 0;
  uint8_t JoinedToPrevious = 0;
  TList SubOperations;  // TSubOperation, owned, in execution order
  TDoc* Doc;            // not owned
  uint8_t CaptionIndex;
  TCompoundFragment* SelectionBefore;  // from the fragment pool
  TCompoundFragment* SelectionAfter;
  TDocPos CaretBefore{};
  TDocPos CaretAfter{};
  uint8_t ScrollAfter = 0;
  TOperation* LinkedOperation = nullptr;
  TDoc* ActivateOnUndo = nullptr;
  TDoc* ActivateOnRedo = nullptr;

 private:
  // Runs the steps (undo: last to first) with progress for long operations.
  void RunSteps(bool undo);
};

// Steps 2 and 3 of the recording protocol for a new step, which this takes over: runs its
// Redo and hands it to TDoc::AddSubOperation. A step whose Redo raises is freed and the
// exception passes on.
void RecordStep(TDoc& doc, TSubOperation* step);
template <class T>
void RecordStep(TDoc& doc, std::unique_ptr<T> step) {
  RecordStep(doc, step.release());
}

// The process-wide serial counter: the last serial given (0 before the first operation).
uint32_t OperationSerialCounter();

// The 67 operation captions.
inline constexpr int32_t kCaptionCount = 67;
const char* OperationCaption(int32_t index);

}  // namespace qv
