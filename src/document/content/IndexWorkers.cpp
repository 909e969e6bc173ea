// The action workers of index generation (80) and locked ranges (81), with the entry's work
// around kind 80: the entries are located on their pages before the worker, and after it,
// when the inserted index moved an entry to another page, the index is generated again as a
// follow-up joined to the same undo step (kMaxIndexRounds rounds at most, so that an index
// whose page references keep moving its own entries still ends).
#include <algorithm>
#include <any>
#include <utility>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/IndexGen.h"
#include "document/content/LockedRanges.h"
#include "document/editing/ActionEntry.h"
#include "document/layout/Caret.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/structure/FieldIndex.h"

namespace qv {

namespace {

// The entries by handle with the pages they were located on.
using TLocatedEntries = std::vector<std::pair<uint32_t, int32_t>>;

struct TIndexRoundState {
  TLocatedEntries Entries;
  bool TemporaryLayout = false;
};

// Regenerations started by the rounds now running (the first round is not counted).
int32_t gIndexFollowUps = 0;

TLocatedEntries LocatedEntries(TDoc& doc) {
  LocateIndexEntries(doc);
  TLocatedEntries list;
  for (int32_t i = 0; i < doc.IndexEntries.Count(); ++i)
    if (auto* entry = static_cast<TField*>(doc.IndexEntries.Get(i)))
      list.emplace_back(entry->Handle(), entry->EntryPage);
  std::sort(list.begin(), list.end());
  return list;
}

void BeforeIndex(TActionCall& call) {
  TDoc& doc = call.Doc;
  TIndexRoundState state;
  if (doc.ViewMode != vmPrintLayout) {
    doc.BeginTemporaryPageLayout();
    state.TemporaryLayout = true;
  }
  try {
    state.Entries = LocatedEntries(doc);
  } catch (...) {
    if (state.TemporaryLayout) doc.EndTemporaryPageLayout();
    throw;
  }
  call.State = std::move(state);
}

// A failed worker never reaches the hook after it: the temporary layout ends here.
bool RunIndex(TActionCall& call) {
  try {
    return GenerateIndex(call.Doc, call.Args.Get<const std::u16string>(0));
  } catch (...) {
    if (auto* state = std::any_cast<TIndexRoundState>(&call.State); state && state->TemporaryLayout) {
      state->TemporaryLayout = false;
      call.Doc.EndTemporaryPageLayout();
    }
    throw;
  }
}

void AfterIndex(TActionCall& call) {
  TDoc& doc = call.Doc;
  auto* state = std::any_cast<TIndexRoundState>(&call.State);
  if (!state) return;
  const bool changed = call.Committed && LocatedEntries(doc) != state->Entries;
  if (state->TemporaryLayout) doc.EndTemporaryPageLayout();
  ArrangePages(doc);
  if (doc.Window) doc.Window->Repaint();
  if (!changed || gIndexFollowUps >= kMaxIndexRounds - 1) return;
  // The caret goes to the end of the index's last paragraph, the selection over the index
  // from there, so that the next round finds the index at its insertion point.
  const TDocPos caret = doc.Caret;
  if (caret.Par <= 0) return;
  const int32_t last = caret.Par - 1;
  const TDocPos end = DocPosAt(last, std::max(doc.ParLength(last) - 1, 0));
  PlaceCaret(doc, end);
  doc.Selection->SetSingle(end.Par, end.Offset, caret.Par, caret.Offset);
  ++gIndexFollowUps;
  try {
    PerformFollowUp(doc, true, kGenerateIndexAction, call.Args, 255);
  } catch (...) {
    --gIndexFollowUps;
    throw;
  }
  --gIndexFollowUps;
}

}  // namespace

void RegisterIndexWorkers() {
  TActionWorker index(&RunIndex);
  index.Before = &BeforeIndex;
  index.Always = &AfterIndex;
  SetActionWorker(kGenerateIndexAction, std::move(index));
  SetActionWorker(kLockSelectionAction, TActionWorker([](TActionCall& call) {
    return LockSelection(call.Doc, call.Args.Find<const std::vector<TField*>>(0));
  }));
}

}  // namespace qv
