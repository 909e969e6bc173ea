// The pages of the Control Board: one case a built page. A page without a case shows an empty
// panel until its control lands.
#include "framework/SimpleControls.h"
#include "panels/BoardNavPages.h"
#include "panels/RevealPanel.h"
#include "panels/ControlBoard.h"
#include "panels/ListManager.h"
#include "panels/FormatPalPage.h"
#include "panels/SectionPanel.h"
#include "panels/SelPanel.h"
#include "panels/StylePanel.h"

namespace qv {

TBoardPageHooks MakeBoardPage(int32_t page, TControlBoard& board, TPanel& panel) {
  switch (page) {
    case bpHeadings: return MakeHeadingsPage(board, panel);
    case bpBookmarks: return MakeBookmarksPage(board, panel);
    case bpIndex: return MakeIndexPage(board, panel);
    case bpReveal: return MakeRevealPage(board, panel);
    case bpClipLibrary: return MakeClipLibraryPage(board, panel);
    case bpSections:
      return MakeSectionsPage(board, panel);
    case bpStyles:
      return MakeStylesPage(board, panel);
    case bpSelection:
      return MakeSelectionPage(board, panel);
    case bpLists:
      return MakeListsPage(board, panel);
    case bpFormatPalette:
      return MakeFormatPalettePage(board, panel);
    default:
      return {};
  }
}

}  // namespace qv
