// The document's undo history: recording, commit, undo and redo with the grouping of typed
// text, the markers of saved states, and the post-actions of an edit.
#include <algorithm>
#include <cstdlib>

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/HeaderFooter.h"
#include "document/editing/Operations.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// The document owns the operations but the list holds plain pointers: removing an entry does not
// free it, so the functions below delete the operation themselves. The index must be within the
// list.
TOperation* OperationAt(const TDoc& doc, int32_t i) {
  return doc.UndoHistory.GetAs<TOperation>(i);
}

// Both typed, in one paragraph, carets after them at most one apart.
bool SameTypingRun(const TOperation& x, const TOperation& y) {
  // Carets at 5 and 6 belong to one run; carets at 5 and 12 do not, as the user typed elsewhere in
  // between. The difference is taken in 64 bits so that it cannot overflow.
  return EditOptions().GroupUndo() && x.GroupKind == y.GroupKind &&
         x.CaretAfter.Par == y.CaretAfter.Par &&
         std::abs(static_cast<int64_t>(x.CaretAfter.Offset) - y.CaretAfter.Offset) < 2;
}

void RefreshNow() {
  if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
}

void MarkInterface() {
  if (IEditShell* shell = EditShell()) shell->MarkInterfaceForRefresh();
}

// A row's end is recognised by the paragraph's last code; a paragraph without codes is not one.
bool IsRowEnd(const TDoc& doc, int32_t p) {
  const TPar* par = doc.Par(p);
  return par->Length() > 0 && par->Codes.Data()[par->Length() - 1] == pcRowEnd;
}

bool InTable(const TDoc& doc, int32_t p) {
  const int32_t nesting = doc.Par(p)->Format[paTableNesting];
  return nesting > 0;
}

}  // namespace

// ---- Recording ----

void TDoc::BeginOperation(TOperation* operation) {
  // Operations nest, and the top of the stack receives the steps. A null operation may be pushed
  // as well: while it is on top, steps are discarded and post-actions go to the scratch set.
  OperationStack.Add(operation);
  CurrentOperation = operation;
}

// Takes ownership of the step: it goes to the current operation or is deleted at once, so callers
// must not use it after an unrecorded edit.
void TDoc::AddSubOperation(TSubOperation* step) {
  if (!step) return;
  if (CurrentOperation) {
    CurrentOperation->Add(step);
  } else {
    delete step;
  }
}

void TDoc::EndOperation() {
  if (OperationStack.Count() == 0) return;
  // The operation is taken off the stack but not freed, and the enclosing one becomes current
  // again. An end without a beginning does nothing.
  OperationStack.Delete(OperationStack.Count() - 1);
  CurrentOperation = OperationStack.Count() > 0
                         ? OperationStack.GetAs<TOperation>(OperationStack.Count() - 1)
                         : nullptr;
}

TPostActions& TDoc::CurrentPostActions() {
  // The scratch set is for edits under a null operation, so their caret and page notes do not
  // reach the set that ApplyPostActions carries out.
  if (OperationStack.Count() == 0 || CurrentOperation) return PostActions;
  return ScratchPostActions;
}

void TDoc::CommitOperation(TOperation* operation) {
  // Takes ownership. An empty operation is deleted here, before the document is marked as modified
  // and before the redoable operations are lost.
  if (!operation) return;
  if (operation->IsEmpty()) {
    delete operation;
    return;
  }
  SetModified(true);
  // The state after the edit is stored with the operation: SameTypingRun compares the carets, and
  // ScrollAfter decides whether a later undo or redo may scroll.
  operation->SelectionAfter->Assign(*Selection);
  operation->CaretAfter = Caret;
  operation->ScrollAfter = Flag(dfKeepView) ? 0 : 1;
  // A marker beyond UndoIndex names a state that can no longer be reached once the redoable
  // operations go. With UndoIndex 2, a save marked at 5 is forgotten; otherwise a new operation 5
  // would pass for the saved state.
  for (int32_t* marker : {&SavedUndoIndex, &SafeCopyUndoIndex, &BackupUndoIndex})
    if (*marker != kMixed && *marker > UndoIndex) *marker = kMixed;
  // The redoable operations must go before the new one is added, so that it lands at UndoIndex +
  // 1. With six operations and UndoIndex 2, entries 5, 4 and 3 are deleted and the new one becomes
  // 3.
  while (UndoHistory.Count() > UndoIndex + 1) {
    const int32_t last = UndoHistory.Count() - 1;
    TOperation* gone = OperationAt(*this, last);
    UndoHistory.Delete(last);
    delete gone;
  }
  UndoHistory.Add(operation);
  ++UndoIndex;
  SetFlag(dfChangedSinceSafeCopy, true);
  SetFlag(dfUntouched, false);
  MarkInterface();
}

// Looks at the end of the list and not at UndoIndex, so an operation that was undone but can still
// be redone counts too. Zero means an empty history.
uint32_t TDoc::LastOperationSerial() const {
  const int32_t n = UndoHistory.Count();
  return n > 0 ? OperationAt(*this, n - 1)->Serial : 0;
}

uint32_t TDoc::RedoOperationSerial() const {
  const int32_t next = UndoIndex + 1;
  return next >= 0 && next < UndoHistory.Count() ? OperationAt(*this, next)->Serial : 0;
}

// ---- Undo and redo ----

namespace {

// The post-actions of the last operation undone or redone; the view stays where it is
// unless that operation asked to scroll.
void ApplyPostActionsAfter(TDoc& doc, const TOperation* last) {
  TFlagScope view(doc);
  // With nothing undone or redone there is no operation to ask, and the view stays as well. The
  // flag scope ends with this function.
  if (!last || !last->ScrollAfter) view.On(dfKeepView);
  doc.ApplyPostActions();
}

}  // namespace

// UndoIndex names the last operation still in effect, -1 when there is none. Operations are undone
// backwards until a typing group or a joined chain ends, and the post-actions then run once for
// them together. Without refresh the caller must see to the post-actions, the modified state and
// the window.
void TDoc::Undo(bool refresh) {
  BeginSensitiveOperation();
  SetFlag(efUndoing, true);
  SetFlag(efUndoingOrRedoing, true);
  int32_t n = 0;
  int32_t s = 0;
  TOperation* last = nullptr;
  while (UndoIndex >= 0) {
    TOperation* x = OperationAt(*this, UndoIndex);
    x->Undo();
    --UndoIndex;
    ++n;
    if (x->TypedSpace) ++s;
    last = x;
    if (UndoIndex < 0) break;
    const TOperation* y = OperationAt(*this, UndoIndex);
    // One undo takes back a word and at most one space. After "ab cd" it removes "d", "c" and the
    // space, and stops at "b" because the space was not the first one undone; after "ab cd " it
    // removes the last space, "d" and "c", and stops at the earlier space.
    const bool typing =
        SameTypingRun(*x, *y) &&
        ((y->TypedChar && x->TypedChar) || (y->TypedChar && x->TypedSpace && n == 1 && s == 1) ||
         (y->TypedSpace && x->TypedChar && s == 0));
    // A joined operation takes the one before it along, whether or not they are typing, so the
    // parts of one command are undone together.
    if (!typing && !x->JoinedToPrevious) break;
  }
  // Must be set before the post-actions run, since they read it to choose how to scroll to the
  // caret; it is cleared right after them.
  if (n == 1 && (last->TypedChar || last->TypedSpace)) SetFlag(efTypedUndone, true);
  if (refresh) ApplyPostActionsAfter(*this, last);
  SetFlag(efUndoing, false);
  SetFlag(efUndoingOrRedoing, false);
  SetFlag(efTypedUndone, false);
  if (refresh) {
    // Coming back to the saved position makes the document unmodified again, and moving past it in
    // either direction makes it modified.
    SetModified(UndoIndex != SavedUndoIndex);
    if (!Flag(efFollowingLink)) RefreshNow();
  }
  SetFlag(dfChangedSinceSafeCopy, UndoIndex != SafeCopyUndoIndex);
  SetFlag(dfUntouched, false);
  NotifyContentChanged();
  EndSensitiveOperation();
}

void TDoc::Redo() {
  BeginSensitiveOperation();
  // efUndoing is not set here, and that is what tells a redo from an undo while the steps run.
  SetFlag(efUndoingOrRedoing, true);
  int32_t n = 0;
  int32_t s = 0;
  TOperation* last = nullptr;
  while (UndoIndex + 1 < UndoHistory.Count()) {
    TOperation* x = OperationAt(*this, UndoIndex + 1);
    x->Redo();
    ++UndoIndex;
    ++n;
    if (x->TypedSpace) ++s;
    last = x;
    if (UndoIndex + 1 >= UndoHistory.Count()) break;
    const TOperation* y = OperationAt(*this, UndoIndex + 1);
    // Mirrors the rule of Undo going forward. Redoing "ab cd" first brings back "ab" with its
    // space and then stops, since that space was not the first operation; a run that starts with a
    // space brings back the space and the word after it.
    const bool typing =
        SameTypingRun(*x, *y) &&
        ((x->TypedChar && y->TypedChar) || (x->TypedChar && y->TypedSpace && s == 0) ||
         (x->TypedSpace && y->TypedChar && n == 1 && s == 1));
    // Going forward, the next operation carries the mark that joins it to the one just redone.
    if (!typing && !y->JoinedToPrevious) break;
  }
  if (n == 1 && (last->TypedChar || last->TypedSpace)) SetFlag(efTypedUndone, true);
  ApplyPostActionsAfter(*this, last);
  SetFlag(efUndoingOrRedoing, false);
  SetFlag(efTypedUndone, false);
  SetModified(UndoIndex != SavedUndoIndex);
  if (!Flag(efFollowingLink)) RefreshNow();
  SetFlag(dfChangedSinceSafeCopy, UndoIndex != SafeCopyUndoIndex);
  SetFlag(dfUntouched, false);
  NotifyContentChanged();
  EndSensitiveOperation();
}

// Ignores typing groups and joined marks and runs back to index -1. The post-actions come once at
// the end, so the document is paginated and painted once and not per operation.
void TDoc::UndoAll() {
  BeginSensitiveOperation();
  SetFlag(efUndoing, true);
  SetFlag(efUndoingOrRedoing, true);
  TOperation* last = nullptr;
  while (UndoIndex >= 0) {
    last = OperationAt(*this, UndoIndex);
    last->Undo();
    --UndoIndex;
  }
  ApplyPostActionsAfter(*this, last);
  SetFlag(efUndoing, false);
  SetFlag(efUndoingOrRedoing, false);
  SetModified(UndoIndex != SavedUndoIndex);
  SetFlag(dfChangedSinceSafeCopy, UndoIndex != SafeCopyUndoIndex);
  SetFlag(dfUntouched, false);
  RefreshNow();
  NotifyContentChanged();
  EndSensitiveOperation();
}

void TDoc::RedoAll() {
  BeginSensitiveOperation();
  SetFlag(efUndoingOrRedoing, true);
  TOperation* last = nullptr;
  // UndoIndex moves after each redo, so it names the last operation in effect when the loop ends
  // at the end of the list.
  while (UndoIndex + 1 < UndoHistory.Count()) {
    last = OperationAt(*this, UndoIndex + 1);
    last->Redo();
    ++UndoIndex;
  }
  ApplyPostActionsAfter(*this, last);
  SetFlag(efUndoingOrRedoing, false);
  SetModified(UndoIndex != SavedUndoIndex);
  SetFlag(dfChangedSinceSafeCopy, UndoIndex != SafeCopyUndoIndex);
  SetFlag(dfUntouched, false);
  RefreshNow();
  NotifyContentChanged();
  EndSensitiveOperation();
}

// ---- Dropping history ----

void TDoc::DropUndoHistory() {
  // Removes the operations in effect and keeps the redoable ones, which move to the front. A
  // marker beyond UndoIndex moves with them: with UndoIndex 4, operations 0 to 4 go and a marker
  // at 6 becomes 1.
  for (int32_t* marker : {&SavedUndoIndex, &SafeCopyUndoIndex, &BackupUndoIndex}) {
    if (*marker == kMixed) continue;
    *marker = *marker > UndoIndex ? *marker - UndoIndex - 1 : kMixed;
  }
  const int32_t done = UndoIndex + 1;
  // The objects are freed while their indexes still hold; the entries are then removed from the
  // back, so the remaining ones keep their places until their turn.
  for (int32_t i = 0; i < done; ++i) delete OperationAt(*this, i);
  for (int32_t i = done - 1; i >= 0; --i) UndoHistory.Delete(i);
  // With -1, the first kept operation is the next one to redo.
  UndoIndex = -1;
  MarkInterface();
}

void TDoc::DropRedoHistory() {
  // The same trimming as in CommitOperation, with nothing added: UndoIndex stays and becomes the
  // last entry.
  for (int32_t* marker : {&SavedUndoIndex, &SafeCopyUndoIndex, &BackupUndoIndex})
    if (*marker != kMixed && *marker > UndoIndex) *marker = kMixed;
  while (UndoHistory.Count() > UndoIndex + 1) {
    const int32_t last = UndoHistory.Count() - 1;
    TOperation* gone = OperationAt(*this, last);
    UndoHistory.Delete(last);
    delete gone;
  }
  MarkInterface();
}

void TDoc::FreeUndoHistory() {
  for (int32_t i = UndoHistory.Count() - 1; i >= 0; --i) delete OperationAt(*this, i);
  UndoHistory.Clear();
  UndoIndex = -1;
  // Stack and current operation are cleared together, so that no later step is added to an
  // operation begun before; such steps are deleted by AddSubOperation.
  OperationStack.Clear();
  CurrentOperation = nullptr;
}

// ---- Post-actions ----

void TDoc::NoteRepaginationFrom(int32_t p) {
  // Turns a changed paragraph into the first page to lay out again and keeps the lowest such page
  // in the post-actions. Nothing is paginated here; ApplyPostActions does it once for the whole
  // edit.
  if (Flag(efRepaginationSuspended) || p < 0 || p >= ParCount()) return;
  TPostActions& post = CurrentPostActions();
  IDocLayout* layout = DocLayout();
  const int32_t story = StoryOfParagraph(p);
  int32_t page = -1;
  if (story == stHeadersFooters) {
    if (layout) page = layout->HeaderFooterPage(*this, p);
  } else {
    // The walk back stays within the story. Paragraphs kept with the next one can change page
    // together with it: if 8 and 9 are kept with the next, a change in 10 starts at 8.
    const int32_t first = StoryFirstParagraph(story);
    const int32_t last = StoryLastParagraph(story);
    while (p > first && Par(p - 1)->Format[paKeepNext] > 0) --p;
    if (InTable(*this, p)) {
      // The row's limits are found from its end marks: back to just after the previous mark or the
      // start of the table, forward to its own mark.
      int32_t rowFirst = p;
      while (rowFirst > first && InTable(*this, rowFirst - 1) && !IsRowEnd(*this, rowFirst - 1))
        --rowFirst;
      int32_t rowLast = p;
      while (rowLast < last && !IsRowEnd(*this, rowLast)) ++rowLast;
      // Take rows of paragraphs 10 to 14 and 15 to 19. A change in 17 starts from 14, the end of
      // the row before; a change in 12 starts from 14 too, its own row's end. If the row's end has
      // no page yet, the row's first paragraph is used.
      if (!layout || layout->ParagraphPage(*this, rowLast) < 0) {
        p = rowFirst;
      } else if (rowFirst > first && InTable(*this, rowFirst - 1)) {
        p = rowFirst - 1;
      } else {
        p = rowLast;
      }
    }
    if (layout) page = layout->ParagraphPage(*this, p);
  }
  if (page >= 0) {
    // Starts one page earlier, because text may now fit on the page before; a change on page 5
    // starts at 4. It then goes back further while the page before carries over, and a page noted
    // earlier is replaced just by a lower one.
    if (page > 0) --page;
    if (post.FirstPage == kMixed || post.FirstPage > page) {
      while (page > 0 && layout->PageCarriesOver(*this, page - 1)) --page;
      post.FirstPage = page;
    }
  }
  // An empty range asks for the whole window to be repainted, as moved text can change more than
  // the edited paragraph.
  post.RepaintRange = TDocRange{};
  if (CurrentOperation) {
    SetFlag(efChangedWhileRecording, true);
    if (story == stHeadersFooters) SetFlag(efHeaderFooterChanged, true);
  }
}

void TDoc::ApplyPostActions() {
  IDocLayout* layout = DocLayout();
  IEditView* view = EditView();
  // Carries out the main set, not the scratch one. The order of the steps matters: pagination
  // comes before the caret is located, the caret before scrolling, and scrolling before painting.
  TPostActions& post = PostActions;
  // 1. Lists and table state; painting and measuring held off.
  SetFlag(dfPostActionsRunning, true);
  if (IEditContent* content = EditContent()) {
    if (Flag(dfListsStale)) content->RenumberLists(*this);
    content->ClearTableEditState(*this);
  }
  SetFlag(dfPaginationIncomplete, true);
  SetFlag(dfDraftMetricsValid, false);
  bool scroll = true;
  {
    // These flags hold for the block and get their former values back at its end, before the
    // layout is told of the caret.
    TFlagScope held(*this);
    held.Off(dfRulersFollow);
    held.On(dfNoPaint);
    held.On(dfApplyingPostActions);
    held.On(dfNoMeasure);
    // 2. Repagination from the first touched page to five pages past the last one shown.
    if (post.FirstPage != kMixed && layout) {
      // Pagination runs with the edit's caret in place. The old one is put back afterwards,
      // because step 3 may decide to keep it.
      const TDocPos saved = Caret;
      Caret.Par = post.Caret.Par;
      Caret.Offset = post.Caret.Offset;
      // From first page 3 with page 4 visible, pages 3 to 9 are laid out. The page of an edited
      // header or footer extends the range if it lies further on.
      int32_t lastPage = post.FirstPage;
      lastPage = std::max(lastPage, layout->LastVisiblePage(*this));
      if (IsHeaderFooterEdited()) lastPage = std::max(lastPage, EditedHeaderFooterPage);
      SetFlag(efPostActionPaginating, true);
      layout->PaginatePages(*this, post.FirstPage, lastPage + 5);
      SetFlag(efPostActionPaginating, false);
      Caret = saved;
    }
    UpdateEditedHeaderFooterRange(*this);
    // 3. The caret. A caret in the header/footer story is not taken while no header or
    // footer is edited: the document's caret stays, clamped to its paragraph.
    const bool caretInHeaderFooter = post.Caret.Par >= 0 && post.Caret.Par < ParCount() &&
                                     StoryOfParagraph(post.Caret.Par) == stHeadersFooters;
    // EditedFirstPar and EditedLastPar are compared here, so the range has to be brought up to
    // date just before.
    const bool insideEdited = IsHeaderFooterEdited() && post.Caret.Par >= EditedFirstPar &&
                              post.Caret.Par <= EditedLastPar;
    if (insideEdited) {
      Caret = post.Caret;
    } else if (caretInHeaderFooter) {
      if (IsHeaderFooterEdited()) {
        EndHeaderFooterEditing(*this);
        NotifyContentChanged();
      }
      // The kept caret may itself be out of range after the edit or lie in the header/footer
      // story; both send it to the document's start.
      if (Caret.Par < 0 || Caret.Par >= ParCount()) MakeDocPos(0, 0, Caret);
      if (StoryOfParagraph(Caret.Par) == stHeadersFooters) MakeDocPos(0, 0, Caret);
      const int32_t length = Par(Caret.Par)->Length();
      // The caret may not stand behind the terminator: in a paragraph of length 8, offset 8
      // becomes 7.
      if (Caret.Offset >= length) Caret.Offset = length > 0 ? length - 1 : 0;
      if (Caret.Offset < 0) Caret.Offset = 0;
      // The edit's selection belongs to the refused caret, so an empty one at the kept caret
      // replaces it.
      post.Selection->Reset();
      post.Selection->SetSingle(Caret.Par, Caret.Offset, Caret.Par, Caret.Offset);
    } else {
      if (IsHeaderFooterEdited()) {
        EndHeaderFooterEditing(*this);
        post.Selection->SetSingle(post.Caret.Par, post.Caret.Offset, post.Caret.Par,
                                  post.Caret.Offset);
        NotifyContentChanged();
        post.RepaintRange = TDocRange{};
      }
      Caret = post.Caret;
    }
    // 4. A changed selection repaints everything.
    if (!Selection->Equals(*post.Selection)) post.RepaintRange = TDocRange{};
    // 5. Scrolling: a selection already on a visible page is not scrolled to.
    scroll = !Flag(dfKeepView);
    if (scroll && !post.Selection->IsCaretOnly()) {
      TDocRange bounds;
      post.Selection->GetBounds(bounds);
      scroll = !(view && view->RangeOnVisiblePage(*this, bounds));
      if (scroll && !Flag(dfKeepWorkerCaret)) {
        // Scrolling follows the caret, so it goes to the start of the selection to bring that into
        // view, unless the worker's caret is to be kept.
        Caret.Par = post.Selection->Range(0).Start.Par;
        Caret.Offset = post.Selection->Range(0).Start.Offset;
      }
    }
    // 6. An edited header or footer: after repagination its page is clamped and the page's
    // header or footer chosen by the caret; it is laid out again and keeps the caret.
    if (IsHeaderFooterEdited()) {
      KeepHeaderFooterAfterEdit(*this, post.FirstPage != kMixed);
      NotifyContentChanged();
    }
    // 7. A caret in a cell that continues a vertical merge goes to offset 0 of the merge's
    // first paragraph (typing never lands in a continuation cell). Then locate the caret;
    // the post-actions' selection becomes the document's.
    if (Caret.Par >= 0 && Caret.Par < ParCount() && IsMergedContinuationCell(*this, Caret.Par))
      MakeDocPos(GetMergeTopParagraph(*this, Caret.Par), 0, Caret);
    if (view) view->LocateCaretPosition(*this);
    Selection->Assign(*post.Selection);
    // Without a selected range the anchor must equal the caret, or a later extension would start
    // from an old place.
    if (Selection->IsCaretOnly()) Anchor = Caret;
    if (view) view->RecomputeFormats(*this);
    // 8. The caret's shape and point.
    if (view) view->RebuildCaret(*this);
    // 9. Scrolling.
    const int32_t scrollX = ScrollX;
    const int32_t scrollY = ScrollY;
    // A request for one time: it is cleared before use and goes ahead even when the view was to be
    // kept.
    if (Flag(dfScrollWithMargins)) {
      SetFlag(dfScrollWithMargins, false);
      if (view) view->ScrollToCaret(*this, csWithMargins);
    } else if (scroll) {
      // kMixed means that no target was set, and the view follows the caret.
      if (post.TargetX == kMixed) {
        if (view) view->ScrollToCaret(*this, Flag(efTypedUndone) ? csTyped : csNormal);
      } else {
        if (view)
          view->ScrollToTarget(*this, post.TargetPar, post.TargetOffset, post.TargetX,
                               post.TargetY);
        // The view now stands at the target; with scroll off, MoveCaretTo below runs with
        // dfKeepView set.
        scroll = false;
      }
    }
    // 10. Repainting.
    if (DocRangeIsEmpty(post.RepaintRange) || ScrollX != scrollX || ScrollY != scrollY) {
      if (Window) Window->Repaint();
    } else if (view) {
      view->RepaintRange(*this, post.RepaintRange);
    }
    // 11. Reset, and the held flags restored.
    post.Reset();
  }
  {
    TFlagScope keep(*this);
    if (!scroll) keep.On(dfKeepView);
    if (layout) layout->MoveCaretTo(*this, Caret);
  }
  // 12. Transient state.
  SetFlag(dfKeepCharFormat, false);
  if (view) view->ResetSelectionState(*this);
  MarkInterface();
  SetFlag(dfKeepWorkerCaret, false);
  SetFlag(dfPostActionsRunning, false);
}

}  // namespace qv
