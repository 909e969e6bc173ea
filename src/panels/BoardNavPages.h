// The navigation and clip pages as the Control Board hosts them: the Headings map, the
// Bookmarks and Index lists and the Clip Library, each made by its case of MakeBoardPage, and
// the calls of the insert and view commands that reach them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "panels/ControlBoard.h"

namespace qv {

class TBookmarkPanel;
class TClipLibPanel;
class TDocMap;
class TIndexPanel;

TBoardPageHooks MakeHeadingsPage(TControlBoard& board, TPanel& panel);
TBoardPageHooks MakeBookmarksPage(TControlBoard& board, TPanel& panel);
TBoardPageHooks MakeIndexPage(TControlBoard& board, TPanel& panel);
TBoardPageHooks MakeClipLibraryPage(TControlBoard& board, TPanel& panel);

// The pages while the board has made them (nullptr otherwise).
TDocMap* BoardDocMap();
TBookmarkPanel* BoardBookmarkPanel();
TIndexPanel* BoardIndexPanel();

// The Index page's refresh (TIndexPanel::RefreshIndexPage).
void RefreshIndexEntries(TIndexPanel& page, TDoc* doc);

// The insert commands' page rows: 4530 go to, 4532 rename, 4533 delete, 4536 link the
// selection (Bookmarks); 5305 edit, 5310 delete, 5320 go to (Index). Nothing without the page.
void BookmarkPageCommand(int32_t id);
void IndexPageCommand(int32_t id);
// A new bookmark or index entry becomes the one the page highlights (in view).
void HighlightBoardBookmark(const std::string& name);
void HighlightBoardIndexEntry(const std::u16string& instruction);
// The index entry dialog in its modify mode (result 1 on OK), which the program installs; the
// page's Edit is cancelled without it.
void SetIndexEntryEditHook(std::function<int32_t(TDoc* doc, std::u16string& instruction)> hook);
// The Clip Library page shows the folder: the board shows the page (made at its first showing,
// which then opens on the folder).
void ShowClipLibraryPageFolder(const std::string& folder);
// The Clip Library page's list takes the focus (nothing without the page).
void FocusClipLibraryList();

}  // namespace qv
