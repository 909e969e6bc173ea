// The Styles page inside the Control Board: made and filled by the board's refresh, nothing
// refilled while nothing changed, and the lists painted again after changed options.
#include <gtest/gtest.h>

#include <memory>

#include "document/model/Styles.h"
#include "framework/DialogForms.h"
#include "panels/BoardLists.h"
#include "panels/ControlBoard.h"
#include "panels/StylePanel.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/MainBars.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {
namespace {

class StylesPageBoardTest : public MainWindowFixture {
 protected:
  // The options are written before anything is installed, so the board finds the Styles tab chosen
  // and no tab disabled when it comes up.
  void SetUp() override {
    MainWindowFixture::SetUp();
    CreateToolbarManager();
    SetToolbarImageSize(true, 1);
    Options().View.ControlBoard = true;
    Options().View.ControlBoardAlign = 3;
    Options().View.ControlBoardWidthEx = 0;
    Options().View.ControlBoardTab = bpStyles;
    Options().View.DisabledControlBoardTabs = 0;
    Options().View.DocBar = false;
    Options().View.FS_GUI = 0;
    Options().Internal.StyleManViewKind = 1;
    InstallControlBoard();
    InstallViewWindowCommands();
    Main().SetBounds(0, 0, 1000, 700);
    InstallMainBars(Main());
    InstallControlBoardListsRefresh();
  }
  void TearDown() override {
    UninstallControlBoardListsRefresh();
    // doc_ stays null in a test that never calls StyledDoc, and then there is no style list to
    // take back.
    if (doc_) {
      RememberPanelStyle(*doc_, -1);
      // StyledDoc made this list with a plain new, so it is deleted here while the document still
      // exists. The pointer is cleared so that nothing torn down later can follow it to freed
      // memory.
      delete doc_->Styles;
      doc_->Styles = nullptr;
    }
    UninstallMainBars();
    FreeMain();
    UninstallViewWindowCommands();
    UninstallControlBoard();
    FreeToolbarManager();
    DoneToolbarUnit();
    MainWindowFixture::TearDown();
    FreeStyleManager();
  }
  TDoc& StyledDoc() {
    doc_ = &OpenDoc();
    doc_->Styles = new TStyleList(doc_);
    for (const char* name : {"Normal", "Quote"}) {
      auto style = std::make_unique<TStyle>(doc_->Styles);
      style->Name = style->DisplayName = name;
      // Count is read before Add: "Normal" sees 0 and gets -1, no base, while "Quote" sees 1 and
      // gets 0, the index of "Normal".
      style->BasedOn = doc_->Styles->Count() == 0 ? -1 : 0;
      doc_->Styles->Add(std::move(style));
    }
    return *doc_;
  }
  win::test::TFakeTextScope text_;
  TDoc* doc_ = nullptr;
};

TEST_F(StylesPageBoardTest, TheBoardFillsThePageOnceAndChangedOptionsRepaintItsList) {
  TDoc& doc = StyledDoc();
  Main().UpdateUI();
  TStylePanel* page = StylesPage();
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->Shown, &doc);
  EXPECT_EQ(page->StyleList->Items()->GetCount(), 2);
  // The count is taken after the first update, so the test does not depend on how many fills that
  // one needed.
  const int32_t fills = page->RefillCount;
  Main().UpdateUI();
  Main().UpdateUI();
  EXPECT_EQ(page->RefillCount, fills) << "nothing changed, nothing refilled";
  EXPECT_EQ(CommandPanels().SelectedStyleName(), page->SelectedStyleName());
  // Changed options: the visible page's list paints again.
  Main().Show();
  Drain();
  ASSERT_TRUE(page->StyleList->HandleAllocated());
  // Painting now empties the update region. Without this and the check below, a rectangle left
  // from Show could pass for the effect of RefreshCommandBar.
  win::UpdateWindow(page->StyleList->Handle());
  EXPECT_FALSE(win::GetUpdateRect(page->StyleList->Handle(), nullptr, false));
  OptionsHolder().Program().RefreshCommandBar();
  TRect dirty{};
  EXPECT_TRUE(win::GetUpdateRect(page->StyleList->Handle(), &dirty, false));
}

}  // namespace
}  // namespace qv::test
