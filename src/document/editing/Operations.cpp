/*
 * Records one undoable edit as an object and plays it backwards or forwards. A new operation takes
 * a serial and copies the selection and caret; steps run through RecordStep then reach it by way
 * of the document. Undo and Redo first put back the field texts noted for an edited header or
 * footer, next run the steps, and last leave the selection and caret in the document's
 * post-actions. Two operations linked by a drag between documents undo and redo each other, and
 * dfLinkedUndo on the partner document stops the call from coming back.
 */
#include "document/editing/Operations.h"

#include "document/editing/EditServices.h"

namespace qv {

namespace {

// Shared by the operations of all documents. The constructor increments it before taking the
// value, so the first operation gets 1.
uint32_t gOperationSerial = 0;

// The position is the caption index that callers store, so the order is fixed: Link sets 21 and
// the style worker picks 7 or 8. A new caption needs kCaptionCount raised with it.
constexpr const char* kCaptions[kCaptionCount] = {
    "operation",
    "change page settings",
    "save selection to file",
    "save picture to file",
    "shrink page count",
    "format paragraph",
    "format tabs",
    "apply style",
    "format document styles",
    "font format",
    "format brush",
    "highlight",
    "font color",
    "paste",
    "paste all formatting",
    "text input",
    "insert symbol",
    "insert picture",
    "insert file",
    "insert function",
    "delete text",
    "Drag & Drop",
    "replace text",
    "Find/Replace",
    "join paragraphs",
    "split paragraphs",
    "sort paragraphs",
    "update style",
    "convert between keyboard layouts",
    "upper case",
    "lower case",
    "invert case",
    "change case (sentence)",
    "change case (heading)",
    "change font character set",
    "calculate expression",
    "format picture",
    "apply document template",
    "spellcheck",
    "change language",
    "change default language",
    "AutoCorrect",
    "format sections",
    "format bookmarks",
    "format hyperlinks",
    "deactivate hyperlinks",
    "Table Of Contents",
    "insert field",
    "remove fields",
    "update fields",
    "change section break",
    "Header and Footer",
    "Same as Previous",
    "Page Numbers",
    "Envelope",
    "Add to Clip Library",
    "Insert Clip",
    "Hyphenation",
    "Lists",
    "move paragraphs",
    "footnotes/endnotes",
    "thesaurus",
    "format table",
    "change document properties",
    "index",
    "lock/unlock selection",
    "horizontal line",
};

}  // namespace

uint32_t OperationSerialCounter() {
  return gOperationSerial;
}

const char* OperationCaption(int32_t index) {
  // An index outside the table gives the neutral "operation", so callers can build a message
  // without checking.
  if (index < 0 || index >= kCaptionCount) return kCaptions[0];
  return kCaptions[index];
}

TOperation::TOperation(TDoc& doc, uint8_t captionIndex)
    : Serial(++gOperationSerial),
      Doc(&doc),
      CaptionIndex(captionIndex),
      SelectionBefore(GetFragment()),
      SelectionAfter(GetFragment()) {
  // The document frees its history through the editing layer.
  if (!FreeUndoHistoryHook()) SetFreeUndoHistoryHook([](TDoc& d) { d.FreeUndoHistory(); });
  SelectionBefore->Assign(*doc.Selection);
  CaretBefore = doc.Caret;
  if (doc.IsHeaderFooterEdited()) {
    // Only filled while a header or footer is being edited; otherwise the list and the field stay
    // nil and Redo has no texts to restore.
    HeaderFooterBefore = HandleTo<TField>(doc.EditedHeaderFooter);
    FieldResultsBefore = std::make_unique<TWideStringList>();
    CollectFieldResults(*FieldResultsBefore);
  }
}

TOperation::~TOperation() {
  // The partner may outlive this operation. Clearing its pointer keeps a later undo there from
  // following a freed object.
  if (LinkedOperation && LinkedOperation->LinkedOperation == this)
    LinkedOperation->LinkedOperation = nullptr;
  PutFragment(SelectionBefore);
  PutFragment(SelectionAfter);
  for (int32_t i = 0; i < SubOperations.Count(); ++i) delete Step(i);
  SubOperations.Clear();
}

void TOperation::SnapshotFieldResultsAfter() {
  HeaderFooterAfter =
      Doc->IsHeaderFooterEdited() ? HandleTo<TField>(Doc->EditedHeaderFooter) : nullptr;
  if (!HeaderFooterAfter) return;
  FieldResultsAfter = std::make_unique<TWideStringList>();
  CollectFieldResults(*FieldResultsAfter);
}

void TOperation::RunSteps(bool undo) {
  IEditShell* shell = EditShell();
  const bool progress = NeedsProgress() && shell && !shell->ShowingProgress();
  if (progress)
    shell->BeginProgress(
        std::string(undo ? "Undoing " : "Redoing ") + OperationCaption(CaptionIndex) + " ...",
        Count());
  const int32_t n = Count();
  for (int32_t k = 0; k < n; ++k) {
    // Each step expects the document as its neighbour left it, so undo runs from the end: with
    // three steps the order is 2, 1, 0.
    TSubOperation* step = Step(undo ? n - 1 - k : k);
    // Reset for each step, so that a value left by one does not carry over to the next.
    Doc->CurrentPostActions().TargetX = kMixed;
    if (undo) {
      step->Undo();
    } else {
      step->Redo();
    }
    if (progress) shell->StepProgress();
  }
  if (progress) shell->EndProgress(true);
}

void RecordStep(TDoc& doc, TSubOperation* step) {
  try {
    // The step is handed over only after its Redo succeeded, so a failed step never enters the
    // history.
    step->Redo();
  } catch (...) {
    delete step;
    throw;
  }
  doc.AddSubOperation(step);
}

void TOperation::Undo() {
  TDoc& doc = *Doc;
  {
    const TDocPos caret = doc.Caret;
    // The document is still in the state after the edit, so the texts noted then go back before
    // any step is reversed. The caret is saved around the call and stays put.
    RestoreFieldResults(FieldResultsAfter.get(), HeaderFooterAfter);
    doc.Caret = caret;
  }
  RunSteps(true);
  TPostActions& post = doc.CurrentPostActions();
  // Written after the steps, so these values win over whatever the steps left there.
  post.Selection->Assign(*SelectionBefore);
  post.Caret = CaretBefore;
  // The partner in the other document is undone too, unless it is the one that asked.
  if (LinkedOperation && !doc.Flag(dfLinkedUndo)) {
    TDoc& other = *LinkedOperation->Doc;
    // The partner is undone only while it is the operation its own document would undo next; after
    // a newer edit there it is left alone.
    if (other.UndoIndex >= 0 && other.UndoIndex < other.UndoHistory.Count() &&
        other.UndoHistory.Get(other.UndoIndex) == LinkedOperation) {
      other.SetFlag(dfLinkedUndo, true);
      try {
        other.Undo(true);
      } catch (...) {
        other.SetFlag(dfLinkedUndo, false);
        throw;
      }
      other.SetFlag(dfLinkedUndo, false);
      if (IEditShell* shell = EditShell())
        if (ActivateOnUndo) shell->ActivateAtIdle(ActivateOnUndo);
    }
  }
}

void TOperation::Redo() {
  TDoc& doc = *Doc;
  {
    const TDocPos caret = doc.Caret;
    RestoreFieldResults(FieldResultsBefore.get(), HeaderFooterBefore);
    doc.Caret = caret;
  }
  RunSteps(false);
  TPostActions& post = doc.CurrentPostActions();
  post.Selection->Assign(*SelectionAfter);
  post.Caret = CaretAfter;
  if (LinkedOperation && !doc.Flag(dfLinkedUndo)) {
    TDoc& other = *LinkedOperation->Doc;
    const int32_t next = other.UndoIndex + 1;
    // The mirror of the test in Undo: the partner must be the next operation its document would
    // redo.
    if (next < other.UndoHistory.Count() && other.UndoHistory.Get(next) == LinkedOperation) {
      other.SetFlag(dfLinkedUndo, true);
      try {
        other.Redo();
      } catch (...) {
        other.SetFlag(dfLinkedUndo, false);
        throw;
      }
      other.SetFlag(dfLinkedUndo, false);
      if (IEditShell* shell = EditShell())
        if (ActivateOnRedo) shell->ActivateAtIdle(ActivateOnRedo);
    }
  }
}

void TOperation::Link(TOperation& source, TOperation& target) {
  source.LinkedOperation = &target;
  target.LinkedOperation = &source;
  // Redoing the source brings the target document forward, and undoing the target brings the
  // source document forward.
  source.ActivateOnRedo = target.Doc;
  target.ActivateOnUndo = source.Doc;
  target.CaptionIndex = 21;  // "Drag & Drop"
}

}  // namespace qv
