// The pages of the Control Board: one case a built page. A page without a case shows an empty
// panel until its control lands.
#include "framework/SimpleControls.h"
#include "panels/ControlBoard.h"
#include "panels/ListManager.h"
#include "panels/SectionPanel.h"
#include "panels/SelPanel.h"

namespace qv {

TBoardPageHooks MakeBoardPage(int32_t page, TControlBoard& board, TPanel& panel) {
  switch (page) {
    case bpSections:
      return MakeSectionsPage(board, panel);
    case bpSelection:
      return MakeSelectionPage(board, panel);
    case bpLists:
      return MakeListsPage(board, panel);
    default:
      return {};
  }
}

}  // namespace qv
