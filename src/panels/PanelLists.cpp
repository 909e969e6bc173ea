#include "panels/PanelLists.h"

#include <algorithm>
#include <exception>
#include <unordered_map>

#include "document/editing/DocPasses.h"
#include "document/editing/Operations.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "platform/window/Window.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "foundation/CompareText.h"
#include "foundation/CodePages.h"

namespace qv {

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareWidePCharLocaleCountNoCase(text.c_str(), prefix.c_str(), static_cast<int>(prefix.size())) == 0;
}

std::u16string TypeAheadPrefix(const std::u16string& prefix, char16_t c, int32_t count,
                               const std::function<bool(int32_t index, const std::u16string& prefix)>& startsWith,
                               int32_t& found) {
  const auto search = [&](const std::u16string& text) {
    for (int32_t i = 0; i < count; ++i)
      if (startsWith(i, text)) return i;
    return -1;
  };
  std::u16string typed = prefix + c;
  found = search(typed);
  if (found < 0) {
    typed = std::u16string(1, c);
    found = search(typed);
  }
  return typed;
}

int32_t HighlightAfterDeletion(const std::vector<bool>& selected, int32_t highlighted) {
  const int32_t count = static_cast<int32_t>(selected.size());
  for (int32_t i = std::max(highlighted + 1, 0); i < count; ++i)
    if (!selected[static_cast<size_t>(i)]) return i;
  for (int32_t i = std::min(highlighted, count) - 1; i >= 0; --i)
    if (!selected[static_cast<size_t>(i)]) return i;
  return -1;
}

bool PagePreviewAllowed(const TDoc* doc, TWinControl& page) {
  TApp* app = Application();
  return doc && Options().View.ControlBoardPreviews && !win::GetCapture() && (!app || app->Active()) &&
         page.Enabled() && !doc->IsHeaderFooterEdited();
}

TDocRange WidenEmptyRange(const TDoc& doc, TDocRange range, const std::function<bool(const TDocPos&)>& atLineStart) {
  if (range.Start.Par != range.End.Par || range.Start.Offset != range.End.Offset) return range;
  if (range.Start.Offset > 0 && !atLineStart(range.Start)) --range.Start.Offset;
  if (range.End.Par >= 0 && range.End.Par < doc.ParCount() && range.End.Offset < doc.ParLength(range.End.Par) - 1)
    ++range.End.Offset;
  return range;
}

void PreviewPageRange(TDoc& doc, const TDocRange& range) {
  if (doc.HasSelection() && doc.Selection->Count() == 1) {
    const TDocRange& s = doc.Selection->Range(0);
    if (s.Start.Par == range.Start.Par && s.Start.Offset == range.Start.Offset && s.End.Par == range.End.Par &&
        s.End.Offset == range.End.Offset)
      return;
  }
  BeginFragmentPreview(doc, range, false);
}

namespace {
std::unordered_map<const TDoc*, TPagePlaces>& Places() {
  static std::unordered_map<const TDoc*, TPagePlaces> places;
  return places;
}
}  // namespace

// Runs work as one undoable operation of the caption; an empty one is dropped. True when it
// was recorded. A failure takes the steps back and passes on.
bool RunPageOperation(TDoc& doc, uint8_t caption, const std::function<void()>& work) {
  std::exception_ptr failure;
  bool committed = false;
  {
    TSensitiveOperation sensitive(doc);
    auto* operation = new TOperation(doc, caption);
    doc.BeginOperation(operation);
    const int32_t depth = doc.OperationStack.Count();
    try {
      work();
      doc.EndOperation();
      TPostActions& post = doc.CurrentPostActions();
      post.Caret = doc.Caret;
      post.Selection->Assign(*doc.Selection);
      doc.ApplyPostActions();
    } catch (...) {
      while (doc.OperationStack.Count() >= depth) doc.EndOperation();
      for (int32_t i = operation->Count() - 1; i >= 0; --i) operation->Step(i)->Undo();
      doc.Selection->Assign(*operation->SelectionBefore);
      doc.Caret = operation->CaretBefore;
      delete operation;
      failure = std::current_exception();
    }
    if (!failure) {
      if (operation->IsEmpty() || doc.Flag(dfNoWindow)) {
        delete operation;
      } else {
        doc.CommitOperation(operation);
        committed = true;
      }
    }
  }
  if (failure) std::rethrow_exception(failure);
  return committed;
}

TPagePlaces& PagePlacesOf(TDoc& doc) { return Places()[&doc]; }
void ForgetPagePlaces(TDoc& doc) { Places().erase(&doc); }

}  // namespace qv
