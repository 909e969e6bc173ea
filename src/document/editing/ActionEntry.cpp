// TDoc::PerformAction: one action, one undoable operation.
#include "document/editing/ActionEntry.h"

#include <array>

#include "document/editing/EditServices.h"
#include "foundation/MessageBoxes.h"

namespace qv {

namespace {

// Caption index of each kind (kinds 7, 8 and 24 choose from their arguments).
constexpr std::array<uint8_t, kActionKindCount> kKindCaptions = {
    1,  5,  9,  9,  10, 4,  6,  5,  5,  7,  7,  27, 15, 15, 13, 13, 20, 15, 13, 24, 25,
    26, 59, 36, 28, 40, 41, 41, 42, 43, 43, 64, 64, 0,  44, 45, 44, 44, 46, 48, 47, 49,
    48, 50, 52, 42, 16, 53, 54, 57, 49, 58, 58, 58, 58, 58, 36, 58, 58, 60, 60, 62, 62,
    62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 62, 41, 62, 62, 63, 64, 65,
};

// The table is built on first use, so a registration that runs during another unit's static
// initialisation still finds it constructed.
std::array<TActionWorker, kActionKindCount>& Workers() {
  static std::array<TActionWorker, kActionKindCount> workers;
  return workers;
}

void ClearEntryFlags(TDoc& doc) {
  doc.SetFlag(efPerformingAction, false);
  doc.SetFlag(efPaintRequested, false);
  doc.SetFlag(efPaintDeferred, false);
}

}  // namespace

TActionWorker SetActionWorker(uint8_t kind, TActionWorker worker) {
  if (kind >= kActionKindCount) return {};
  // The old entry is moved out before the new one goes in, so the caller can hand it back later to
  // restore it.
  TActionWorker previous = std::move(Workers()[kind]);
  Workers()[kind] = std::move(worker);
  return previous;
}

bool HasActionWorker(uint8_t kind) {
  return kind < kActionKindCount && static_cast<bool>(Workers()[kind].Run);
}

// A registered Caption function wins over everything below; the switch and the table serve only
// kinds registered without one.
uint8_t ActionCaption(uint8_t kind, const TActionArgs& args) {
  if (kind >= kActionKindCount) return 0;
  const TActionWorker& worker = Workers()[kind];
  if (worker.Caption) return worker.Caption(args);
  switch (kind) {
    case 7: {
      const uint8_t* flag = args.Find<const uint8_t>(2);
      return flag && *flag ? 9 : 5;
    }
    case 8: {
      const uint8_t* step = args.Find<const uint8_t>(2);
      return step && (*step == 6 || *step == 7) ? 58 : 5;
    }
    case 24: {
      const uint8_t* conversion = args.Find<const uint8_t>(2);
      // Conversion 3 gives 31; a missing argument or a value above 6 falls back to 28, the table's
      // own entry for this kind.
      return static_cast<uint8_t>(28 + (conversion && *conversion <= 6 ? *conversion : 0));
    }
    default:
      return kKindCaptions[kind];
  }
}

// Whether the nested action committed is read from the operation serial, compared before and after
// the call. With an uncommitted outer action the nested operation must stay unjoined, or undo
// would tie it to whatever unrelated operation lies before it in the history.
bool PerformFollowUp(TDoc& doc, bool outerCommitted, uint8_t kind, const TActionArgs& args,
                     uint8_t captionOverride) {
  doc.CaptionOverride = captionOverride;
  const uint32_t before = doc.LastOperationSerial();
  doc.PerformAction(kind, args);
  const bool committed = doc.LastOperationSerial() != before;
  if (outerCommitted && committed)
    doc.UndoHistory.GetAs<TOperation>(doc.UndoHistory.Count() - 1)->JoinedToPrevious = 1;
  // The nested PerformAction cleared dfCommitted at its start, so the flag is set again to cover
  // both actions.
  doc.SetFlag(dfCommitted, outerCommitted || committed);
  return committed;
}

void TDoc::PerformAction(uint8_t kind, const TActionArgs& args) {
  // 1. A sensitive operation; painting deferred while the worker runs.
  BeginSensitiveOperation();
  bool scrollAfter = true;
  SetFlag(efPerformingAction, true);
  SetFlag(efPaintDeferred, true);
  SetFlag(efPaintRequested, false);
  SetFlag(dfCommitted, false);
  SetFlag(efRefreshCaret, false);
  if (!Flag(dfParagraphPicking)) SetFlag(dfParagraphPick, false);
  // An outermost action starts from the document's own caret and selection, so that a
  // worker that places neither leaves them where they are.
  if (OperationStack.Count() == 0) {
    PostActions.Caret = Caret;
    PostActions.Selection->Assign(*Selection);
  }
  // 2. The operation.
  auto* operation = new TOperation(*this, 0);
  BeginOperation(operation);
  // Counted with this operation already open, so closing while the count is at least depth ends
  // the nested operations a failed worker left open and then this one, but no outer one.
  const int32_t depth = OperationStack.Count();
  const bool known = kind < kActionKindCount;
  // A copy, so the running function stays alive even if SetActionWorker replaces the entry
  // meanwhile.
  const TActionWorker worker = known ? Workers()[kind] : TActionWorker{};
  TActionCall call{*this, kind, args, operation, false, false, {}};
  // 3. The kind's row.
  try {
    if (known && worker.Run) {
      operation->CaptionIndex = ActionCaption(kind, args);
      TFlagScope flags(*this);
      if (kind == 15) flags.On(dfClipBankPaste);
      if (kind == 16) flags.On(dfDeleting);
      if (kind == 24) SetFlag(efPaintDeferred, false);
      if (kind == 0 || kind == 5 || kind == 11) scrollAfter = false;
      if (worker.Before) worker.Before(call);
      call.Result = worker.Run(call);
    }
  } catch (...) {
    // 4. A failed worker leaves no trace: what it executed is undone, last first, and the
    // view is put back as it was before the action.
    while (OperationStack.Count() >= depth) EndOperation();
    bool undone = true;
    try {
      for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
    } catch (...) {
      // This failure is swallowed: the rethrow below passes on the worker's own exception, not the
      // one raised by Undo.
      undone = false;
    }
    // Caret and selection are taken out of the operation here because it is deleted before they
    // are applied.
    const TDocPos caretBefore = operation->CaretBefore;
    PostActions.Selection->Assign(*operation->SelectionBefore);
    delete operation;
    // A step that cannot be undone leaves the document to the application's handler.
    if (!undone) throw;
    PostActions.Caret = caretBefore;
    PostActions.RepaintRange = TDocRange{};
    ApplyPostActions();
    EndSensitiveOperation();
    ClearEntryFlags(*this);
    throw;
  }
  EndOperation();
  // 5. Paint requests during the worker make the rulers stale.
  if (Flag(efPaintRequested))
    if (IEditShell* shell = EditShell()) shell->InvalidateRulers(*this);
  // 6. Empty operations and windowless documents record nothing.
  if (operation->IsEmpty() || Flag(dfNoWindow)) {
    // dfCommitted keeps the false it got at the start, which tells a follow-up that there is
    // nothing to join to.
    delete operation;
  } else {
    operation->SnapshotFieldResultsAfter();
    {
      TFlagScope view(*this);
      if (!scrollAfter) view.On(dfKeepView);
      ApplyPostActions();
    }
    if (CaptionOverride != 255) {
      operation->CaptionIndex = CaptionOverride;
      // 255 stands for no override. Resetting it makes the override count for one committed
      // operation only.
      CaptionOverride = 255;
    }
    CommitOperation(operation);
    SetFlag(dfCommitted, true);
    SetFlag(dfUntouched, false);
    call.Committed = true;
    // From here the undo history has the operation, so the hooks after the commit get no pointer
    // to it.
    call.Operation = nullptr;
    if (known && worker.Run) {
      if (kind == 2 || kind == 25) NotifyContentChanged();
      if (worker.AfterCommit) worker.AfterCommit(call);
    }
  }
  // Covers the path above that deleted the operation, so that Always cannot reach a dangling
  // pointer.
  call.Operation = nullptr;
  // 7.
  EndSensitiveOperation();
  // Cleared before the follow-ups, since these may call PerformAction again on the same document.
  ClearEntryFlags(*this);
  // 8. Follow-ups in every case.
  if (known && worker.Run) {
    IEditShell* shell = EditShell();
    IEditView* view = EditView();
    if ((kind == 2 || kind == 3 || kind == 7) && Flag(dfCaretLookChanged)) {
      if (view) view->RebuildCaret(*this);
      if (shell) shell->MarkInterfaceForRefresh();
    }
    if (kind == 5 && !call.Result) {
      if (Window) Window->Repaint();
      ShowInformation("Cannot shrink page count.");
    }
    if ((kind == 14 || kind == 18) && !Flag(dfInnerPaste) && shell) shell->ClearStatusMessage();
    // Kind 68 becomes part of this action's undo step, under caption 62, when both commit.
    if (kind == 65) PerformFollowUp(*this, Flag(dfCommitted), 68, TActionArgs(), 62);
    // Runs for an empty operation too, so the hook has to look at call.Committed; after a worker
    // that threw it is not reached.
    if (worker.Always) worker.Always(call);
  }
  // 9. The caret shown again when asked for.
  if (Flag(efRefreshCaret))
    if (IEditView* view = EditView())
      if (view->CanShowCaret(*this)) view->ShowCaret(*this);
}

// Unlike PerformAction, this sets neither dfCommitted nor the entry flags and uses no registered
// worker. After a failure the steps are undone, but no post actions are applied.
bool RunAsOneOperation(TDoc& doc, uint8_t caption, const std::function<void()>& steps) {
  doc.BeginSensitiveOperation();
  auto* operation = new TOperation(doc, caption);
  doc.BeginOperation(operation);
  const int32_t depth = doc.OperationStack.Count();
  try {
    steps();
  } catch (...) {
    while (doc.OperationStack.Count() >= depth) doc.EndOperation();
    for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
    delete operation;
    doc.EndSensitiveOperation();
    throw;
  }
  doc.EndOperation();
  // Read before the branches, because the operation is deleted in one and handed to the history in
  // the other.
  const bool kept = !operation->IsEmpty();
  if (!kept) {
    delete operation;
  } else {
    doc.ApplyPostActions();
    doc.CommitOperation(operation);
  }
  doc.EndSensitiveOperation();
  return kept;
}

}  // namespace qv
