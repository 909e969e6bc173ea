// The pages of the Control Board: one case a built page. A page without a case shows an empty
// panel until its control lands.
#include "framework/SimpleControls.h"
#include "panels/ControlBoard.h"
#include "panels/FormatPalPage.h"
#include "panels/SectionPanel.h"
#include "panels/SelPanel.h"
#include "panels/StylePanel.h"

namespace qv {

TBoardPageHooks MakeBoardPage(int32_t page, TControlBoard& board, TPanel& panel) {
  switch (page) {
    case bpSections:
      return MakeSectionsPage(board, panel);
    case bpStyles:
      return MakeStylesPage(board, panel);
    case bpSelection:
      return MakeSelectionPage(board, panel);
    case bpFormatPalette:
      return MakeFormatPalettePage(board, panel);
    default:
      return {};
  }
}

}  // namespace qv
