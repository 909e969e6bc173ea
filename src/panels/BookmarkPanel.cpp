#include "panels/BookmarkPanel.h"

#include <algorithm>
#include <vector>

#include "document/content/Bookmarks.h"
#include "document/content/Hyperlinks.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Handles.h"
#include "document/editing/Operations.h"
#include "document/structure/FieldIndex.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "foundation/Canvas.h"
#include "foundation/CompareText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "panels/BookmarkNames.h"
#include "panels/PanelLists.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "shell/CommandShell.h"
#include "shell/HotKeyDialogs.h"
#include "panels/PanelColors.h"
#include "panels/PanelHints.h"
#include "framework/Forms.h"

namespace qv {

namespace {

using namespace panel_colors;

bool Before(const TDocPos& a, const TDocPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

}  // namespace

std::vector<TField*> LinksToBookmark(TDoc& doc, const std::string& name) {
  std::vector<TField*> links;
  UpdateFieldIndex(doc);
  for (int32_t i = 0; i < doc.FieldEntries.Count(); ++i) {
    auto* field = static_cast<TField*>(doc.FieldEntries.Get(i));
    if (field->EntryType != etField || field->FieldCode != kFieldHyperlink) continue;
    std::u16string target, bookmark, tip;
    ParseHyperlinkInstruction(field->Instruction, target, bookmark, tip);
    if (target.empty() && !bookmark.empty() && CompareStrLocaleNoCase(WideToSystem(bookmark), name) == 0)
      links.push_back(field);
  }
  return links;
}

bool RetargetLinks(TDoc& doc, const std::vector<TField*>& links, const std::string& name) {
  return RunPageOperation(doc, 44, [&] {
    for (TField* link : links) {
      std::u16string target, bookmark, tip;
      ParseHyperlinkInstruction(link->Instruction, target, bookmark, tip);
      SetFieldInstruction(doc, link, BuildHyperlinkInstruction(std::string(), name, tip));
    }
  });
}

TBookmarkPanel::TBookmarkPanel(TComponent* owner) : TFieldListPage(owner) {
  SetStyle(lbOwnerDrawFixed);
  SetItemHeight(20);
}

int32_t TBookmarkPanel::RowCount() const { return Items()->GetCount(); }

std::u16string TBookmarkPanel::RowText(int32_t index) const {
  return index >= 0 && index < Items()->GetCount() ? SystemToWide(Items()->Get(index)) : std::u16string();
}

TField* TBookmarkPanel::FieldAt(int32_t index) const {
  if (index < 0 || index >= Items()->GetCount()) return nullptr;
  return static_cast<TField*>(Items()->GetObject(index));
}

int32_t TBookmarkPanel::SelectedBookmarkCount() const {
  if (!Enabled() || !FieldAt(0)) return 0;
  return SelCount();
}

void TBookmarkPanel::RecordPlace() {
  if (!Doc) return;
  if (TField* field = FieldAt(GetItemIndex())) Doc->CurrentBookmark = field->Handle();
  PagePlacesOf(*Doc).BookmarkTop = TopIndex();
}

void TBookmarkPanel::Highlight(int32_t index) {
  for (int32_t i = 0; i < Items()->GetCount(); ++i) SetSelected(i, i == index);
  SetItemIndex(index);
  RecordPlace();
}

void TBookmarkPanel::RefreshBookmarksPage(TDoc* doc) {
  Doc = doc;
  if (doc && doc->Flag(dfNoPainting)) return;
  Ready = false;
  TStrings& items = *Items();
  if (doc) UpdateFieldIndex(*doc);
  const TStringList* source =
      doc ? (Options().Internal.BkmkSort == 0 ? &doc->SortedBookmarkNames : &doc->BookmarkNames) : nullptr;
  const int32_t count = source ? source->GetCount() : 0;
  if (count > 0) {
    bool same = items.GetCount() == count;
    for (int32_t i = 0; same && i < count; ++i) same = items.GetObject(i) == source->GetObject(i) && items.Get(i) == source->Get(i);
    TField* current = HandleTo<TField>(doc->CurrentBookmark);
    const int32_t highlighted = GetItemIndex();
    const int32_t visible = std::max(1, GetClientHeight() / std::max(1, GetItemHeight()));
    const bool inView = highlighted >= TopIndex() && highlighted < TopIndex() + visible;
    if (!(same && current && FieldAt(highlighted) == current && inView)) {
      TPagePlaces& places = PagePlacesOf(*doc);
      bool rescroll = places.BookmarkTop < 0;
      int32_t top = rescroll ? ~places.BookmarkTop : places.BookmarkTop;
      int32_t target = current ? source->IndexOfObject(current) : -1;
      if (target < 0) {
        // The last bookmark (in document order) that starts at or before the caret.
        TField* nearest = nullptr;
        for (int32_t i = 0; i < doc->BookmarkNames.GetCount(); ++i) {
          auto* field = static_cast<TField*>(doc->BookmarkNames.GetObject(i));
          TDocRange range;
          GetFieldRange(*doc, *field, range);
          if (!Before(doc->Caret, range.Start)) nearest = field;
        }
        if (!nearest) nearest = static_cast<TField*>(doc->BookmarkNames.GetObject(0));
        target = std::max(0, source->IndexOfObject(nearest));
        rescroll = true;
      }
      if (rescroll) {
        if (target < top) top = target;
        if (target >= top + visible) top = target - visible + 1;
      }
      top = std::clamp(top, 0, count - 1);
      if (!same || target != highlighted || top != TopIndex()) {
        std::vector<std::string> selectedNames;
        if (same)
          for (int32_t i = 0; i < items.GetCount(); ++i)
            if (Selected(i)) selectedNames.push_back(items.Get(i));
        items.BeginUpdate();
        items.Clear();
        for (int32_t i = 0; i < count; ++i) items.AddObject(source->Get(i), source->GetObject(i));
        items.EndUpdate();
        for (const std::string& name : selectedNames) SetSelected(items.IndexOf(name), true);
        if (!Selected(target)) SetSelected(target, true);
        SetItemIndex(target);
        SetTopIndex(top);
        RecordPlace();
      }
    }
    SetEnabled(true);
    Font().ApplyColor(kWindowText);
  } else {
    const bool wasEnabled = Enabled();
    items.Clear();
    items.Add(kNoBookmarkText);
    if (wasEnabled) {
      if (FocusBoard && FocusControlBoard)
        FocusControlBoard();
      else if (doc && FocusDocument && Focused())
        FocusDocument(*doc);
    }
    SetEnabled(false);
    Font().ApplyColor(kGrayText);
  }
  FocusBoard = false;
  Ready = true;
  SelCountAtRefresh = SelCount();
}

void TBookmarkPanel::GoToSelected() {
  if (!Ready || !Doc) return;
  TField* field = FieldAt(GetItemIndex());
  if (!field) return;
  if (previewing_) {
    CancelFragmentPreview(*Doc);
    previewing_ = false;
  }
  GoToBookmark(*Doc, Items()->Get(GetItemIndex()), false, nullptr);
  if (FocusDocument) FocusDocument(*Doc);
}

void TBookmarkPanel::RenameSelected() {
  if (!Doc) return;
  CommandShell().UpdateUI();
  const int32_t index = GetItemIndex();
  TField* field = FieldAt(index);
  if (!field) return;
  const std::string old = Items()->Get(index);
  std::string name = old;
  TStrings& items = *Items();
  if (!EditString(name, "Rename bookmark", [&items, index](std::string& text) {
        return ValidateRenamedBookmarkName(text, items, index);
      }))
    return;
  name = BookmarkNameWithUnderscores(name);
  if (name == old) return;
  SetFieldInstruction(*Doc, field, SystemToWide(name));
  Doc->CurrentBookmark = field->Handle();
  PagePlacesOf(*Doc).BookmarkTop = ~TopIndex();
  const std::vector<TField*> links = LinksToBookmark(*Doc, old);
  if (!links.empty() &&
      ShowOptionalMessage(kRenamedBookmarkLinksQuestion, mkConfirmation, kRenamedBookmarkLinksMessage) == mrYes)
    RetargetLinks(*Doc, links, name);
  CheckBrokenHyperlinks(*Doc);
  CommandShell().InvalidateUI();
}

void TBookmarkPanel::DeleteSelected() {
  if (!Doc || !FieldAt(0)) return;
  const int32_t count = Items()->GetCount();
  std::vector<bool> selected(static_cast<size_t>(count));
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) {
    selected[static_cast<size_t>(i)] = Selected(i);
    if (Selected(i)) names.push_back(Items()->Get(i));
  }
  const int32_t keep = HighlightAfterDeletion(selected, GetItemIndex());
  TField* kept = keep >= 0 ? FieldAt(keep) : nullptr;
  // One undo step: each deletion after the first joins the one before.
  bool committed = false;
  for (const std::string& name : names) {
    const uint32_t before = Doc->LastOperationSerial();
    RemoveBookmark(*Doc, name);
    const bool now = Doc->LastOperationSerial() != before;
    if (committed && now) Doc->UndoHistory.GetAs<TOperation>(Doc->UndoHistory.Count() - 1)->JoinedToPrevious = 1;
    committed |= now;
  }
  Doc->CurrentBookmark = kept ? kept->Handle() : 0;
  PagePlacesOf(*Doc).BookmarkTop = ~TopIndex();
  CheckBrokenHyperlinks(*Doc);
  CommandShell().InvalidateUI();
}

void TBookmarkPanel::LinkSelectionToBookmark() {
  if (!Doc) return;
  TField* field = FieldAt(GetItemIndex());
  if (!field) return;
  const std::string name = Items()->Get(GetItemIndex());
  // The links in the selection go, then the selection links to the bookmark: one step.
  const uint32_t before = Doc->LastOperationSerial();
  Doc->PerformAction(kDeactivateSelectedHyperlinksAction, TActionArgs());
  const bool first = Doc->LastOperationSerial() != before;
  const uint32_t middle = Doc->LastOperationSerial();
  std::u16string instruction = BuildHyperlinkInstruction(std::string(), name, std::u16string());
  std::u16string display;
  Doc->PerformAction(kEditHyperlinkAction, TActionArgs().Add(&instruction).Add(&display));
  if (first && Doc->LastOperationSerial() != middle)
    Doc->UndoHistory.GetAs<TOperation>(Doc->UndoHistory.Count() - 1)->JoinedToPrevious = 1;
  Doc->CurrentBookmark = field->Handle();
  CommandShell().InvalidateUI();
}

void TBookmarkPanel::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  DrawRowLine(rect, state, RowText(index));
  if (index >= 0 && index < Items()->GetCount() && index == GetItemIndex()) RecordPlace();
}

void TBookmarkPanel::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_DELETE:
      FocusBoard = true;
      DeleteSelected();
      key = 0;
      return;
    default: break;
  }
  TFieldListPage::KeyDown(key, shift);
}

void TBookmarkPanel::DblClick() {
  TFieldListPage::DblClick();
  GoToSelected();
}

}  // namespace qv
