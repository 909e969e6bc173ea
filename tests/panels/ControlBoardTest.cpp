// The Control Board in the main window on the headless backend: showing and hiding it, its
// room beside the document area, its page buttons, and switching and disabling pages.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "foundation/GeneralOptions.h"
#include "generated/CommandIds.h"
#include "framework/SimpleControls.h"
#include "panels/ControlBoard.h"
#include "platform/window/DrawTestSupport.h"
#include "shell/CommandBar.h"
#include "shell/MainBars.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {
namespace {

// Records the commands of one block.
class TBlockRecorder : public ICommandBlockHandler {
 public:
  void ExecuteCommand(int32_t id, TCommandManager&) override { Ids.push_back(id); }
  std::vector<int32_t> Ids;
};

class ControlBoardTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CreateToolbarManager();
    SetToolbarImageSize(true, 1);
    Options().View.ControlBoard = true;
    Options().View.ControlBoardAlign = 3;
    Options().View.ControlBoardWidthEx = 0;
    Options().View.ControlBoardTab = 0;
    Options().View.DisabledControlBoardTabs = 0;
    Options().View.DocBar = false;
    Options().View.FS_GUI = 0;
    InstallControlBoard();
    InstallViewWindowCommands();
    Main().SetBounds(0, 0, 1000, 700);
    InstallMainBars(Main());
    previousBlock_ = CommandBlockHandler(100);
    RegisterCommandBlockHandler(100, &block_);
  }
  void TearDown() override {
    RegisterCommandBlockHandler(100, previousBlock_);
    UninstallMainBars();
    FreeMain();
    UninstallViewWindowCommands();
    UninstallControlBoard();
    FreeToolbarManager();
    DoneToolbarUnit();
    MainWindowFixture::TearDown();
  }
  TControlBoard& Board() {
    EXPECT_NE(ControlBoard(), nullptr);
    return *ControlBoard();
  }
  // The page buttons by row (top to bottom), each row's ids.
  std::vector<std::vector<TControl*>> ButtonRows() {
    std::vector<std::vector<TControl*>> rows;
    TCommandBar& bar = *Board().PageButtons;
    for (int32_t i = 0; i < bar.GetControlCount(); ++i) {
      TControl* b = bar.GetControl(i);
      if (rows.empty() || rows.back().front()->Top() != b->Top()) rows.emplace_back();
      rows.back().push_back(b);
    }
    return rows;
  }

  win::test::TFakeTextScope text_;
  TBlockRecorder block_;
  ICommandBlockHandler* previousBlock_ = nullptr;
};

TEST(ControlBoardPlanTest, PageButtonsFormBalancedRows) {
  struct TCase {
    int32_t Count, Width, PerRow, Rows, Balanced;
  };
  // Buttons 20 wide with 2 of spacing: a row of n needs 22 n + 4.
  const TCase cases[] = {
      {10, 22 * 7 + 4, 7, 2, 5},  // ten pages at the minimum width: five and five
      {9, 22 * 5 + 4, 5, 2, 5},   // nine with room for five: five and four
      {9, 22 * 9 + 4, 9, 1, 9},
      {3, 22 * 7 + 4, 7, 1, 3},
      {1, 10, 1, 1, 1},  // narrower than one button: still one a row
      {0, 22 * 7 + 4, 7, 0, 0},
  };
  for (const TCase& c : cases) {
    const TPageButtonPlan plan = PlanPageButtons(c.Count, c.Width, 20, 2);
    EXPECT_EQ(plan.PerRow, c.PerRow) << c.Count << " in " << c.Width;
    EXPECT_EQ(plan.Rows, c.Rows) << c.Count << " in " << c.Width;
    EXPECT_EQ(plan.PerRowBalanced, c.Balanced) << c.Count << " in " << c.Width;
    EXPECT_EQ(plan.BarWidth, 22 * c.Balanced + 4);
  }
}

TEST(ControlBoardPlanTest, CommandRowsEndAtTheirFirstZero) {
  EXPECT_EQ(BoardPageCommandRow(bpSections), (std::vector<int32_t>{15670, 15664, 15662, 15663, 15661}));
  EXPECT_EQ(BoardPageCommandRow(bpBookmarks).front(), 4537);
  EXPECT_EQ(BoardPageCommandRow(bpIndex).front(), 5301);
  EXPECT_EQ(BoardPageCommandRow(bpReveal).size(), 4u);
  EXPECT_TRUE(BoardPageCommandRow(-1).empty());
  EXPECT_TRUE(BoardPageCommandRow(kBoardPageCount).empty());
}

TEST_F(ControlBoardTest, ShowCommandShowsTheBoardAndNarrowsTheDocumentArea) {
  OpenDoc();
  Options().View.ControlBoard = false;
  Main().UpdateUI();
  const int32_t full = Main().GetDocumentAreaSize().cx;
  EXPECT_TRUE(ControlBoard() == nullptr || !ControlBoard()->Visible());

  M().ExecuteCommand(cmd::ControlBoard);
  Main().UpdateUI();
  ASSERT_NE(ControlBoard(), nullptr);
  EXPECT_TRUE(Board().Visible());
  EXPECT_EQ(Board().Width(), ControlBoardMinWidth());
  EXPECT_EQ(Board().Align(), alLeft);
  EXPECT_EQ(Main().GetDocumentAreaSize().cx, full - Board().Width());

  // On the right with command 6506; hidden again by 6500.
  M().ExecuteCommand(cmd::ControlBoardRight);
  Main().UpdateUI();
  EXPECT_EQ(Board().Align(), alRight);
  M().ExecuteCommand(cmd::ControlBoard);
  Main().UpdateUI();
  EXPECT_FALSE(Board().Visible());
  EXPECT_EQ(Main().GetDocumentAreaSize().cx, full);
}

TEST_F(ControlBoardTest, HiddenWithoutDocumentOrInFullScreenUnlessKept) {
  Main().UpdateUI();
  EXPECT_TRUE(ControlBoard() == nullptr || !ControlBoard()->Visible());  // no document
  const struct {
    bool FullScreen;
    uint8_t FsGui;
    uint16_t Disabled;
    bool Shown;
  } cases[] = {
      {false, 0, 0, true}, {true, 0, 0, false}, {true, 0x10, 0, true}, {false, 0, 0x3FF, false}, {false, 0, 0x3FE, true},
  };
  for (const auto& c : cases) {
    TBoardShowInput in;
    in.On = in.HasDocument = true;
    in.FullScreen = c.FullScreen;
    in.FsGui = c.FsGui;
    in.DisabledPages = c.Disabled;
    EXPECT_EQ(ControlBoardShown(in), c.Shown) << c.FullScreen << " " << int(c.FsGui) << " " << c.Disabled;
  }
}

TEST_F(ControlBoardTest, NinePagesMakeCentredRowsOfFiveAndFour) {
  OpenDoc();
  Options().View.DisabledControlBoardTabs = 1u << bpClipLibrary;
  Main().UpdateUI();
  const auto rows = ButtonRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[1].size(), 4u);
  const int32_t barWidth = Board().PageButtons->Width();
  for (const auto& row : rows) {
    const int32_t left = row.front()->Left(), right = row.back()->Left() + row.back()->Width();
    EXPECT_LE(std::abs(left - (barWidth - right)), 1) << "row centred";
  }
  EXPECT_EQ(rows[1].back()->Tag, kBoardPageCommandBase + bpFormatPalette);
}

TEST_F(ControlBoardTest, DisablingPagesMovesToTheFirstEnabledAndAllHideTheBoard) {
  OpenDoc();
  Options().View.ControlBoardTab = bpSections;
  Main().UpdateUI();
  EXPECT_TRUE(Board().PagePanel(bpSections)->Visible());
  // Disabling the visible page: the first enabled page shows.
  M().ExecuteCommand(6470 + bpHeadings);
  M().ExecuteCommand(6470 + bpSections);
  EXPECT_EQ(Options().View.ControlBoardTab, bpBookmarks);
  EXPECT_TRUE(Board().PagePanel(bpBookmarks)->Visible());
  EXPECT_FALSE(Board().PagePanel(bpSections)->Visible());
  EXPECT_EQ(ButtonRows().size(), 2u);
  // Enabling shows the page again.
  M().ExecuteCommand(6470 + bpSections);
  EXPECT_EQ(Options().View.ControlBoardTab, bpSections);
  EXPECT_TRUE(Board().PagePanel(bpSections)->Visible());
  // All ten disabled (only set directly: the commands keep one) hides the board.
  Options().View.DisabledControlBoardTabs = 0x3FF;
  Main().UpdateUI();
  EXPECT_FALSE(Board().Visible());
}

TEST_F(ControlBoardTest, StoredPageNumbersOpenTheirPages) {
  OpenDoc();
  for (const auto& [stored, page] : {std::pair{7, bpIndex}, std::pair{2, bpSections}, std::pair{9, bpReveal}}) {
    Options().View.ControlBoardTab = ControlBoardPageToPosition(static_cast<uint8_t>(stored));  // as loading maps it
    Main().UpdateUI();
    EXPECT_TRUE(Board().PagePanel(page)->Visible()) << stored;
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < Board().PageCommands->GetControlCount(); ++i)
      if (auto* b = dynamic_cast<TCommandBarButton*>(Board().PageCommands->GetControl(i)); b && !b->IsDropDownPart)
        ids.push_back(b->Tag);
    EXPECT_EQ(ids, BoardPageCommandRow(page));
    Board().ShowPage(bpHeadings);
  }
}

TEST_F(ControlBoardTest, OnlyTheFormatPaletteKeepsTheFormatPicker) {
  OpenDoc();
  Main().UpdateUI();
  Shell.Mode = 6;
  Board().ShowPage(bpFormatPalette);
  EXPECT_TRUE(block_.Ids.empty());
  Board().ShowPage(bpStyles);
  EXPECT_EQ(block_.Ids, std::vector<int32_t>{700});
  // A disabled page is not shown.
  Options().View.DisabledControlBoardTabs = 1u << bpLists;
  Board().ShowPage(bpLists);
  EXPECT_TRUE(Board().PagePanel(bpStyles)->Visible());
}

TEST_F(ControlBoardTest, WidthFollowsTheInnerEdgeWithinItsLimits) {
  OpenDoc();
  Main().UpdateUI();
  const int32_t minimum = ControlBoardMinWidth();
  Board().SetWidth(minimum + 40);
  EXPECT_EQ(Options().View.ControlBoardWidthEx, 40);
  EXPECT_EQ(Board().Edge.EdgeMinWidth, minimum);
  EXPECT_EQ(ControlBoardWidth(2 * (minimum + 10), 40), minimum + 10);  // at most half the screen
  Board().SetWidth(minimum - 30);
  EXPECT_EQ(Options().View.ControlBoardWidthEx, 0);
}

}  // namespace
}  // namespace qv::test
