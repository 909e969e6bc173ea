// The Headings, Bookmarks, Index and Clip Library pages inside the Control Board: each page's
// control in its panel, its refresh, what it answers of the commands' questions, and the
// insert and view commands' calls that reach it.
#include "panels/BoardNavPages.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Handles.h"
#include "document/structure/FieldIndex.h"
#include "foundation/UiHelpers.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "panels/BookmarkPanel.h"
#include "panels/ClipLibPanel.h"
#include "panels/DocMap.h"
#include "panels/IndexPanel.h"
#include "panels/PanelLists.h"
#include "shell/CommandShell.h"
#include "shell/FormatCommands.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

std::function<int32_t(TDoc*, std::u16string&)>& IndexEntryEditHook() {
  static std::function<int32_t(TDoc*, std::u16string&)> hook;
  return hook;
}

// The folder the Clip Library page opens on at its first showing ("" its usual one).
std::string& PendingClipFolder() {
  static std::string folder;
  return folder;
}

template <class T>
T* BoardPageControl(int32_t page) {
  TControlBoard* board = ControlBoard();
  return board ? dynamic_cast<T*>(board->Page(page).Control) : nullptr;
}

void FocusDocumentOf(TDoc& doc) { FormatCommandServices().FocusDocumentWindow(doc); }

// The page control fills its panel.
template <class T>
T* MakeInPanel(TControlBoard& board, TPanel& panel) {
  auto* control = new T(&board);
  control->SetParent(&panel);
  control->SetBounds(0, 0, panel.Width(), panel.Height());
  return control;
}

class THeadingsPanels final : public ICommandPanels {
 public:
  explicit THeadingsPanels(TDocMap& map) : map_(map) {}
  bool DocMapShown() const override { return map_.DocMapShown(); }
  int32_t DocMapItemCount() const override { return map_.DocMapItemCount(); }
  bool DocMapCanShiftLevels(int32_t delta) const override { return map_.CanShiftLevels(delta); }

 private:
  TDocMap& map_;
};

class TBookmarksPanels final : public ICommandPanels {
 public:
  explicit TBookmarksPanels(TBookmarkPanel& list) : list_(list) {}
  int32_t SelectedBookmarkCount() const override { return list_.SelectedBookmarkCount(); }

 private:
  TBookmarkPanel& list_;
};

class TIndexPanels final : public ICommandPanels {
 public:
  explicit TIndexPanels(TIndexPanel& list) : list_(list) {}
  int32_t SelectedIndexEntryCount() const override { return list_.SelectedIndexEntryCount(); }

 private:
  TIndexPanel& list_;
};

class TClipPagePanels final : public ICommandPanels {
 public:
  explicit TClipPagePanels(TClipLibPanel& page) : page_(page) {}
  bool ClipLibraryPageShown() const override {
    const TControlBoard* board = ControlBoard();
    return board && board->Visible() && board->CurrentPage() == bpClipLibrary && page_.Visible();
  }
  bool ClipFolderHasItems() const override { return page_.ClipFolderHasItems(); }
  std::string SelectedClipFile() const override { return page_.SelectedClipFile(); }

 private:
  TClipLibPanel& page_;
};

}  // namespace

TDocMap* BoardDocMap() { return BoardPageControl<TDocMap>(bpHeadings); }
TBookmarkPanel* BoardBookmarkPanel() { return BoardPageControl<TBookmarkPanel>(bpBookmarks); }
TIndexPanel* BoardIndexPanel() { return BoardPageControl<TIndexPanel>(bpIndex); }

TBoardPageHooks MakeHeadingsPage(TControlBoard& board, TPanel& panel) {
  auto* map = MakeInPanel<TDocMap>(board, panel);
  if (TMainForm* form = GetMainForm()) map->SetPopupMenu(form->ResourcePopupMenu("DOCMAP"));
  auto panels = std::make_shared<THeadingsPanels>(*map);
  TBoardPageHooks hooks;
  hooks.Control = map;
  hooks.WheelTarget = map->VertBar();
  hooks.Refresh = [map, panels](TDoc* doc) { map->RefreshHeadingsPage(doc); };
  // A hidden board keeps no list: the next showing collects the headings again.
  hooks.BoardHidden = [map] { map->ForgetItems(); };
  hooks.Panels = panels.get();
  return hooks;
}

TBoardPageHooks MakeBookmarksPage(TControlBoard& board, TPanel& panel) {
  auto* list = MakeInPanel<TBookmarkPanel>(board, panel);
  list->FocusDocument = &FocusDocumentOf;
  list->FocusControlBoard = [&board] {
    if (board.CanFocus()) board.SetFocus();
  };
  auto panels = std::make_shared<TBookmarksPanels>(*list);
  TBoardPageHooks hooks;
  hooks.Control = list;
  hooks.WheelTarget = list;
  hooks.Refresh = [list, panels](TDoc* doc) { list->RefreshBookmarksPage(doc); };
  hooks.Panels = panels.get();
  return hooks;
}

void RefreshIndexEntries(TIndexPanel& page, TDoc* doc) { page.RefreshIndexPage(doc); }

TBoardPageHooks MakeIndexPage(TControlBoard& board, TPanel& panel) {
  auto* list = MakeInPanel<TIndexPanel>(board, panel);
  list->FocusDocument = &FocusDocumentOf;
  list->FocusControlBoard = [&board] {
    if (board.CanFocus()) board.SetFocus();
  };
  list->EditEntryDialog = [list](std::u16string& instruction) {
    const auto& hook = IndexEntryEditHook();
    return hook ? hook(list->Doc, instruction) : 0;
  };
  auto panels = std::make_shared<TIndexPanels>(*list);
  TBoardPageHooks hooks;
  hooks.Control = list;
  hooks.WheelTarget = list;
  hooks.Refresh = [list, panels](TDoc* doc) { RefreshIndexEntries(*list, doc); };
  hooks.Panels = panels.get();
  return hooks;
}

TBoardPageHooks MakeClipLibraryPage(TControlBoard& board, TPanel& panel) {
  auto* page = MakeInPanel<TClipLibPanel>(board, panel);
  // A folder asked for before the page existed is the one its tree opens on.
  page->ShownFolderPath = std::exchange(PendingClipFolder(), std::string());
  auto panels = std::make_shared<TClipPagePanels>(*page);
  TBoardPageHooks hooks;
  hooks.Control = page;
  hooks.WheelTarget = page->ClipList;
  hooks.Refresh = [page, panels](TDoc*) {
    page->RefreshLibrary();
    page->SelectClip();
  };
  hooks.Panels = panels.get();
  return hooks;
}

void BookmarkPageCommand(int32_t id) {
  TBookmarkPanel* list = BoardBookmarkPanel();
  if (!list) return;
  switch (id) {
    case 4530: list->GoToSelected(); break;
    case 4532: list->RenameSelected(); break;
    case 4533: list->DeleteSelected(); break;
    case 4536: list->LinkSelectionToBookmark(); break;
    default: break;
  }
}

void IndexPageCommand(int32_t id) {
  TIndexPanel* list = BoardIndexPanel();
  if (!list) return;
  switch (id) {
    case 5305: list->EditSelectedEntry(); break;
    case 5310: list->DeleteSelectedEntries(); break;
    case 5320: list->GoToSelectedEntry(); break;
    default: break;
  }
}

void HighlightBoardBookmark(const std::string& name) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  const int32_t index = doc->BookmarkNames.IndexOf(name);
  if (index < 0) return;
  doc->CurrentBookmark = static_cast<TField*>(doc->BookmarkNames.GetObject(index))->Handle();
  // Complemented: the page scrolls the highlight into view at its next refresh.
  TPagePlaces& places = PagePlacesOf(*doc);
  if (places.BookmarkTop >= 0) places.BookmarkTop = ~places.BookmarkTop;
  CommandShell().InvalidateUI();
}

void HighlightBoardIndexEntry(const std::u16string& instruction) {
  TDoc* doc = CommandShell().ActiveDoc();
  if (!doc) return;
  UpdateFieldIndex(*doc);
  BuildIndexEntryList(*doc);
  // The entry just inserted: the last one with that instruction.
  for (int32_t i = doc->IndexEntries.Count(); i-- > 0;) {
    auto* field = static_cast<TField*>(doc->IndexEntries.Get(i));
    if (field->Instruction == instruction) {
      PagePlacesOf(*doc).IndexEntry = field;
      break;
    }
  }
  if (TIndexPanel* list = BoardIndexPanel(); list && list->Doc == doc) list->FillEntries(doc);
  CommandShell().InvalidateUI();
}

void SetIndexEntryEditHook(std::function<int32_t(TDoc* doc, std::u16string& instruction)> hook) {
  IndexEntryEditHook() = std::move(hook);
}

void ShowClipLibraryPageFolder(const std::string& folder) {
  TClipLibPanel* page = ClipLibPanel();
  if (!page) PendingClipFolder() = folder.empty() || folder.back() == '/' ? folder : folder + "/";
  ShowBoardPage(bpClipLibrary);
  if (page) page->ShowFolder(folder);
}

void FocusClipLibraryList() {
  TClipLibPanel* page = ClipLibPanel();
  if (page && page->ClipList->CanFocus()) page->ClipList->SetFocus();
}

}  // namespace qv
