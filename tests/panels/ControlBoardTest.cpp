// The Control Board in the main window on the headless backend: showing and hiding it, its
// room beside the document area, its page buttons, switching and disabling pages, and the
// navigation and clip pages it hosts with the commands that reach them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TestSupport/TempDir.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Par.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/GeneralOptions.h"
#include "foundation/Graphic.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "panels/BoardNavPages.h"
#include "panels/BookmarkPanel.h"
#include "panels/ClipLibPanel.h"
#include "panels/ClipLibrary.h"
#include "panels/DocMap.h"
#include "panels/IndexPanel.h"
#include "panels/PanelLists.h"
#include "panels/HyperBox.h"
#include "panels/RevealPanel.h"
#include "shell/CommandShell.h"
#include "shell/EditFileCommands.h"
#include "shell/FormatCommands.h"
#include "shell/InsertCommands.h"
#include "shell/MainForm.h"
#include "generated/CommandIds.h"
#include "formats/pictures/PNG.h"
#include "framework/Menus.h"
#include "framework/ScrollBar95.h"
#include "framework/SimpleControls.h"
#include "panels/ControlBoard.h"
#include "platform/window/DrawTestSupport.h"
#include "shell/CommandBar.h"
#include "shell/MainBars.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"
#include "shell/ViewWindowCommands.h"

namespace qv::test {
namespace {

// Records the commands of one block.
class TBlockRecorder : public ICommandBlockHandler {
 public:
  // Takes note of the id and runs nothing, so a test can check that a command was sent without its
  // effects.
  void ExecuteCommand(int32_t id, TCommandManager&) override { Ids.push_back(id); }
  std::vector<int32_t> Ids;
};

// Starts each test with the board switched on, at the left, at its minimum width, on page 0 and
// with every page enabled. Commands of block 100 go to a recorder instead of their real handler.
class ControlBoardTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    CreateToolbarManager();
    SetToolbarImageSize(true, 1);
    Options().View.ControlBoard = true;
    Options().View.ControlBoardAlign = 3;
    // This is the width beyond the minimum, not the whole width, so 0 means the narrowest board.
    Options().View.ControlBoardWidthEx = 0;
    Options().View.ControlBoardTab = 0;
    // One bit for each page, counted from bit 0; a set bit disables the page.
    Options().View.DisabledControlBoardTabs = 0;
    Options().View.DocBar = false;
    Options().View.FS_GUI = 0;
    InstallControlBoard();
    InstallViewWindowCommands();
    Main().SetBounds(0, 0, 1000, 700);
    InstallMainBars(Main());
    // The current handler has to be read before it is replaced, or TearDown would have nothing to
    // put back.
    previousBlock_ = CommandBlockHandler(100);
    RegisterCommandBlockHandler(100, &block_);
  }
  // Runs roughly backwards through SetUp. The recorder is a member of the fixture, so it is
  // unregistered first, and the main window goes before the board and the toolbar manager it works
  // with.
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
  // For use once the board exists. Checks that may run before that ask ControlBoard() directly and
  // allow for null.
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
      // A new row starts when a button's top differs from that of the current row's first button.
      // This needs the bar's controls to be in reading order. The inner rows are never empty,
      // because each new one gets its button on the next line.
      if (rows.empty() || rows.back().front()->Top() != b->Top()) rows.emplace_back();
      rows.back().push_back(b);
    }
    return rows;
  }

  win::test::TFakeTextScope text_;
  TBlockRecorder block_;
  ICommandBlockHandler* previousBlock_ = nullptr;
};

// The plan has two steps: how many buttons fit in a row and how many rows that takes, then the
// buttons shared out evenly over those rows. Ten buttons in 158 give (158 - 4) / 22 = 7 in a row
// and so two rows, which are then balanced to five each instead of seven and three.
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
    // The bar is as wide as a balanced row, not as the room given: 22 * 5 + 4 = 114 for ten
    // buttons in 158. With no buttons only the 4 remain.
    EXPECT_EQ(plan.BarWidth, 22 * c.Balanced + 4);
  }
}

// The ids come back in the order of the buttons on the page's bottom bar, without the closing
// zero.
TEST(ControlBoardPlanTest, CommandRowsEndAtTheirFirstZero) {
  EXPECT_EQ(BoardPageCommandRow(bpSections), (std::vector<int32_t>{15670, 15664, 15662, 15663, 15661}));
  EXPECT_EQ(BoardPageCommandRow(bpBookmarks).front(), 4537);
  EXPECT_EQ(BoardPageCommandRow(bpIndex).front(), 5301);
  EXPECT_EQ(BoardPageCommandRow(bpReveal).size(), 4u);
  // Numbers just outside the range at either end give an empty row, so a caller needs no range
  // check of its own.
  EXPECT_TRUE(BoardPageCommandRow(-1).empty());
  EXPECT_TRUE(BoardPageCommandRow(kBoardPageCount).empty());
}

TEST_F(ControlBoardTest, ShowCommandShowsTheBoardAndNarrowsTheDocumentArea) {
  OpenDoc();
  Options().View.ControlBoard = false;
  Main().UpdateUI();
  // Measured with the board off, as the reference for both later widths.
  const int32_t full = Main().GetDocumentAreaSize().cx;
  // Either state is right here: the board may not have been made yet, or it exists and is hidden.
  EXPECT_TRUE(ControlBoard() == nullptr || !ControlBoard()->Visible());

  M().ExecuteCommand(cmd::ControlBoard);
  Main().UpdateUI();
  ASSERT_NE(ControlBoard(), nullptr);
  EXPECT_TRUE(Board().Visible());
  // The extra width is 0 in this fixture, which leaves the minimum.
  EXPECT_EQ(Board().Width(), ControlBoardMinWidth());
  EXPECT_EQ(Board().Align(), alLeft);
  EXPECT_EQ(Main().GetDocumentAreaSize().cx, full - Board().Width());

  // On the right with command 6506; hidden again by 6500.
  M().ExecuteCommand(cmd::ControlBoardRight);
  Main().UpdateUI();
  EXPECT_EQ(Board().Align(), alRight);
  // The same command that showed the board now hides it, even though the board has since moved to
  // the right.
  M().ExecuteCommand(cmd::ControlBoard);
  Main().UpdateUI();
  EXPECT_FALSE(Board().Visible());
  EXPECT_EQ(Main().GetDocumentAreaSize().cx, full);
}

// The first check uses the real window without a document. The table then tests the rule alone
// through ControlBoardShown, so no window has to go into full screen.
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
    // These two stay true in each row, so only full screen, its flags and the disabled pages
    // decide the result. Bit 0x10 keeps the board in full screen; 0x3FF disables all ten pages,
    // while 0x3FE leaves page 0 and with it the board.
    in.On = in.HasDocument = true;
    in.FullScreen = c.FullScreen;
    in.FsGui = c.FsGui;
    in.DisabledPages = c.Disabled;
    // The cast makes the flags print as a number, since a uint8_t would be written as a character.
    EXPECT_EQ(ControlBoardShown(in), c.Shown) << c.FullScreen << " " << int(c.FsGui) << " " << c.Disabled;
  }
}

TEST_F(ControlBoardTest, NinePagesMakeCentredRowsOfFiveAndFour) {
  OpenDoc();
  // Takes one page of ten away. Nine buttons still need two rows at the minimum width, and
  // balancing makes them five and four.
  Options().View.DisabledControlBoardTabs = 1u << bpClipLibrary;
  Main().UpdateUI();
  const auto rows = ButtonRows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].size(), 5u);
  EXPECT_EQ(rows[1].size(), 4u);
  const int32_t barWidth = Board().PageButtons->Width();
  for (const auto& row : rows) {
    const int32_t left = row.front()->Left(), right = row.back()->Left() + row.back()->Width();
    // The margins on both sides may differ by one pixel, because an odd remainder cannot be
    // halved.
    EXPECT_LE(std::abs(left - (barWidth - right)), 1) << "row centred";
  }
  // The disabled page leaves no gap and no button behind: the last button belongs to the Format
  // Palette.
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
  // Eight buttons are left, still more than the seven that fit in one row.
  EXPECT_EQ(ButtonRows().size(), 2u);
  // Enabling shows the page again.
  M().ExecuteCommand(6470 + bpSections);
  // Enabling a page also selects it, so the board leaves Bookmarks.
  EXPECT_EQ(Options().View.ControlBoardTab, bpSections);
  EXPECT_TRUE(Board().PagePanel(bpSections)->Visible());
  // All ten disabled (only set directly: the commands keep one) hides the board.
  Options().View.DisabledControlBoardTabs = 0x3FF;
  Main().UpdateUI();
  EXPECT_FALSE(Board().Visible());
}

TEST_F(ControlBoardTest, StoredPageNumbersOpenTheirPages) {
  OpenDoc();
  // The stored number of a page is not its position on the board, so the option has to go through
  // ControlBoardPageToPosition before it is used.
  for (const auto& [stored, page] : {std::pair{7, bpIndex}, std::pair{2, bpSections}, std::pair{9, bpReveal}}) {
    Options().View.ControlBoardTab = ControlBoardPageToPosition(static_cast<uint8_t>(stored));  // as loading maps it
    Main().UpdateUI();
    EXPECT_TRUE(Board().PagePanel(page)->Visible()) << stored;
    // Collects the commands of the bottom bar. The arrow part of a drop-down button is a control
    // of its own and is skipped, or it would count as one more command.
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < Board().PageCommands->GetControlCount(); ++i)
      if (auto* b = dynamic_cast<TCommandBarButton*>(Board().PageCommands->GetControl(i)); b && !b->IsDropDownPart)
        ids.push_back(b->Tag);
    EXPECT_EQ(ids, BoardPageCommandRow(page));
    // Leaves the board on a page that is not among the three, so each round really has to change
    // the page.
    Board().ShowPage(bpHeadings);
  }
}

TEST_F(ControlBoardTest, EveryPagesBottomBarButtonShowsAPicture) {
  // The strip read through the real PNG class, for this test only.
  const size_t formats = FileFormats().Entries().size();
  FileFormats().Register("png", GraphicClassOf<TPNGImage>());
  // Undoes the registration when the test ends, also when it ends early. The formats are cut back
  // first and the images set after that, so the strip is made again with the formats the other
  // tests use.
  struct TFormatsBack {
    size_t Count;
    ~TFormatsBack() {
      FileFormats().Truncate(Count);
      SetToolbarImageSize(true, 1);
    }
  } back{formats};
  // Has to follow the registration, so that the strip is loaded with the PNG class already known.
  SetToolbarImageSize(true, 1);
  OpenDoc();
  Main().UpdateUI();
  const int32_t size = ToolbarMetrics().ImageSize;
  // The pixels of an image of the strip that are not its white ground.
  auto inked = [size](int32_t index) {
    // The images lie side by side in the strip, each size pixels wide, so image 3 at size 16
    // starts at x = 48.
    TBitmap& strip = ToolbarImagesAt(index * size, size);
    int32_t n = 0;
    // The mask drops the top byte, so only the colour is compared with white.
    for (int32_t y = 0; y < size; ++y)
      for (int32_t x = index * size; x < (index + 1) * size; ++x) n += (strip.Canvas().PixelAt(x, y) & 0xFFFFFF) != 0xFFFFFF;
    return n;
  };
  for (int32_t page = 0; page < kBoardPageCount; ++page) {
    Board().ShowPage(page);
    int32_t buttons = 0;
    for (int32_t i = 0; i < Board().PageCommands->GetControlCount(); ++i) {
      auto* b = dynamic_cast<TCommandBarButton*>(Board().PageCommands->GetControl(i));
      if (!b || b->IsDropDownPart) continue;
      ++buttons;
      EXPECT_GT(b->ImageIndex, 0) << "page " << page << ", command " << b->Tag;
      // An index of 0 or below means no picture. That has been reported just above, and there is
      // no image of the button's own to count.
      if (b->ImageIndex > 0) {
        EXPECT_GE(inked(b->ImageIndex), 20) << "page " << page << ", command " << b->Tag;
      }
    }
    // Without this count a page with missing buttons, or with none, would pass the checks in the
    // loop.
    EXPECT_EQ(buttons, static_cast<int32_t>(BoardPageCommandRow(page).size())) << page;
  }
  // These two sit outside the pages' command rows, so the loop above does not reach them.
  for (TCommandBarButton* b : {Board().SettingsButton, Board().CloseButton}) EXPECT_GE(inked(b->ImageIndex), 20);
}

// "Edit properties of highlighted format" on the Format Palette page opens its menu of the
// item's Font, Paragraph, Name and Hot Key.
TEST_F(ControlBoardTest, ThePalettesEditButtonOpensTheItemMenu) {
  OpenDoc();
  Main().UpdateUI();
  Board().ShowPage(bpFormatPalette);
  TCommandBarButton* edit = nullptr;
  for (int32_t i = 0; i < Board().PageCommands->GetControlCount(); ++i) {
    auto* b = dynamic_cast<TCommandBarButton*>(Board().PageCommands->GetControl(i));
    // Found by its command, not its place, so the test does not depend on the order of the row.
    if (b && !b->IsDropDownPart && b->Tag == cmd::EditPropertiesOfHighlightedFormat) {
      edit = b;
    }
  }
  ASSERT_NE(edit, nullptr);
  ASSERT_NE(edit->DropDownMenu, nullptr);
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  // Says which button the menu belongs to, as opening it from the button would. The next call
  // fills the menu directly, without a menu window, and the items are read only after that.
  edit->DropDownMenu->PopupComponent = edit;
  menus->MenuPopup(*edit->DropDownMenu);
  std::vector<int32_t> ids;
  TMenuItem& items = *edit->DropDownMenu->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i) ids.push_back(items.GetItem(i)->Tag);
  EXPECT_EQ(ids, (std::vector<int32_t>{15811, 15812, 15813, 15814}));
}

TEST_F(ControlBoardTest, OnlyTheFormatPaletteKeepsTheFormatPicker) {
  OpenDoc();
  Main().UpdateUI();
  // Turns the format picker on. Moving to the Format Palette sends nothing, while leaving it for
  // Styles sends command 700, which ends up in the recorder.
  Shell.Mode = 6;
  Board().ShowPage(bpFormatPalette);
  EXPECT_TRUE(block_.Ids.empty());
  Board().ShowPage(bpStyles);
  EXPECT_EQ(block_.Ids, std::vector<int32_t>{700});
  // A disabled page is not shown.
  Options().View.DisabledControlBoardTabs = 1u << bpLists;
  // The request is ignored without moving to another page, so Styles stays.
  Board().ShowPage(bpLists);
  EXPECT_TRUE(Board().PagePanel(bpStyles)->Visible());
}

TEST_F(ControlBoardTest, WidthFollowsTheInnerEdgeWithinItsLimits) {
  OpenDoc();
  Main().UpdateUI();
  const int32_t minimum = ControlBoardMinWidth();
  // The option follows the board: what is stored is the width minus the minimum, here 40.
  Board().SetWidth(minimum + 40);
  EXPECT_EQ(Options().View.ControlBoardWidthEx, 40);
  EXPECT_EQ(Board().Edge.EdgeMinWidth, minimum);
  // The screen's width is the first argument. Half of it is minimum + 10, which is less than the
  // minimum + 40 asked for, so the cap decides.
  EXPECT_EQ(ControlBoardWidth(2 * (minimum + 10), 40), minimum + 10);  // at most half the screen
  Board().SetWidth(minimum - 30);
  // A width below the minimum is stored as 0, not as -30.
  EXPECT_EQ(Options().View.ControlBoardWidthEx, 0);
}

// ---- The hosted navigation and clip pages ----

// The insert rows' page calls as the program installs them.
class TBoardPageInsertServices : public IInsertCommandServices {
 public:
  // Each call goes straight to the page's own function, so a command run in a test takes the same
  // way to the page as in the program.
  void BookmarkPanelCommand(int32_t id) override { BookmarkPageCommand(id); }
  void IndexPanelCommand(int32_t id) override { IndexPageCommand(id); }
  void HighlightBookmark(const std::string& name) override { HighlightBoardBookmark(name); }
  void HighlightIndexEntry(const std::u16string& code) override { HighlightBoardIndexEntry(code); }
  void ShowClipLibraryFolder(const std::string& folder) override { ShowClipLibraryPageFolder(folder); }
};

// A document with a heading and its body, a bookmark and two index entries.
class BoardHostedPagesTest : public ControlBoardTest {
 protected:
  // Builds on the board's fixture: first the services and the insert commands are connected, then
  // the document is made. Its body reads "a", the bookmark around "b", then an "x" for each index
  // entry.
  void SetUp() override {
    ControlBoardTest::SetUp();
    previousInsert_ = SetInsertCommandServices(&insert_);
    previousEdit_ = CommandBlockHandler(3000);
    RegisterCommandBlockHandler(3000, &EditCommandHandler());  // the insert rows
    Options().View.DocMap_Lvls = 8;
    // The bookmark's name, which the Bookmarks page lists.
    mark_.Instruction = u"place";
    for (const char16_t* code : {u"XE \"apple\"", u"XE \"berry\""}) {
      entries_.push_back(std::make_unique<TField>(etField, kFieldIndexEntry));
      entries_.back()->Instruction = code;
    }
    TDoc& doc = OpenDoc();
    TStreamBuilder heading, sub, body;
    heading.Run("Alpha").Mark();
    sub.Run("Inner").Mark();
    body.Run("a").FieldStart(mark_).Run("b").FieldEnd(mark_);
    for (auto& e : entries_) body.FieldStart(*e).Run("x").FieldEnd(*e);
    body.Mark();
    // The streams refer to fields owned by the fixture, so the fields have to live as long as the
    // document uses them.
    SetParagraphs(doc, {heading, sub, body}, {3, 0, 0, 0});
    doc.Par(0)->Format[paOutlineLevel] = 0;
    // One level below the first paragraph, which makes "Inner" a child of "Alpha" in the map. The
    // body is given no outline level and does not appear there.
    doc.Par(1)->Format[paOutlineLevel] = 1;
    // The paragraphs were put in directly and not by editing, so the heading map and the field
    // index are marked as out of date by hand.
    doc.SetFlag(dfMapStale, true);
    doc.SetFlag(dfFieldIndexStale, true);
    doc_ = &doc;
    Options().Internal.XESort = 1;  // entries in document order
  }
  // What the panels keep for each document is dropped while the document still exists; the base
  // TearDown then frees the main window.
  void TearDown() override {
    ForgetDocMapItems(*doc_);
    ForgetPagePlaces(*doc_);
    ForgetCompareFormatting(*doc_);
    // The hook set by a test captures that test's local variables by reference, so it must not
    // outlast the test.
    SetIndexEntryEditHook({});
    RegisterCommandBlockHandler(3000, previousEdit_);
    SetInsertCommandServices(previousInsert_);
    ControlBoardTest::TearDown();
  }
  TBoardPageInsertServices insert_;
  IInsertCommandServices* previousInsert_ = nullptr;
  ICommandBlockHandler* previousEdit_ = nullptr;
  TField mark_{etBookmark};
  // Held by pointer so that the address of each field stays the same while the vector grows.
  std::vector<std::unique_ptr<TField>> entries_;
  TDoc* doc_ = nullptr;
};

TEST_F(BoardHostedPagesTest, EachPageShowsFromItsButtonWithTheDocumentsItems) {
  Main().UpdateUI();
  for (int32_t page : {bpBookmarks, bpIndex, bpHeadings}) {
    SCOPED_TRACE(page);
    Board().PageButtonClick(kBoardPageCommandBase + page);
    // A page's control may not exist until the page is first shown, so this is checked after the
    // click and before the panels are used.
    ASSERT_NE(Board().Page(page).Control, nullptr);
    EXPECT_TRUE(Board().PagePanel(page)->Visible());
    EXPECT_NE(Board().PagePanel(page)->WheelTarget(), nullptr);
  }
  ASSERT_NE(BoardBookmarkPanel(), nullptr);
  EXPECT_EQ(BoardBookmarkPanel()->Items()->Get(0), "place");
  ASSERT_NE(BoardIndexPanel(), nullptr);
  // Both entries in the order of the document, without the XE and the quotes of their codes.
  EXPECT_EQ(BoardIndexPanel()->Texts, (std::vector<std::u16string>{u"apple", u"berry"}));
  ASSERT_NE(BoardDocMap(), nullptr);
  EXPECT_EQ(Board().PagePanel(bpHeadings)->WheelTarget(), BoardDocMap()->VertBar());
  EXPECT_NE(BoardDocMap()->PopupMenu(), nullptr);  // "DOCMAP"
  // The commands' questions are answered by the pages.
  EXPECT_TRUE(CommandPanels().DocMapShown());
  EXPECT_EQ(CommandPanels().DocMapItemCount(), 2);
  // Nothing was clicked in the lists: each page selects one item by itself when it is filled.
  EXPECT_EQ(CommandPanels().SelectedBookmarkCount(), 1);
  EXPECT_EQ(CommandPanels().SelectedIndexEntryCount(), 1);
  EXPECT_TRUE(M().IsCommandEnabled(6582) || M().IsCommandEnabled(6583));
  // Hiding the board makes the map forget its list.
  M().ExecuteCommand(cmd::ControlBoard);
  Main().UpdateUI();
  EXPECT_FALSE(CommandPanels().DocMapShown());
}

TEST_F(BoardHostedPagesTest, TheRevealPageReportsTheDocumentFromItsButton) {
  // Set before the page is opened, so that its first report is already about the document.
  Options().Internal.RevealForDoc = true;
  Options().Internal.RevealDirect = true;
  Options().Internal.RevealCategories = 0xFF;
  Main().UpdateUI();
  Board().PageButtonClick(kBoardPageCommandBase + bpReveal);
  auto* page = dynamic_cast<TRevealPanel*>(Board().Page(bpReveal).Control);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(Board().PagePanel(bpReveal)->WheelTarget(), page->ReportBox);
  // Searching backwards from position 0 can match only at the start, so this tests the beginning
  // of the text. The literal is split because a hex escape takes in all the hex digits that follow
  // it: in one piece, the "50" would become part of the \x02.
  EXPECT_EQ(page->ReportBox->Text.rfind("\x01\x02" "50\x03\x09", 0), 0u);
  EXPECT_NE(page->ReportBox->Text.find("Paragraph formatting"), std::string::npos);
  // A comparison started (17005): the page asks for the first fragment at the next refresh.
  SetCompareFormattingState(*doc_, 1);
  Main().UpdateUI();
  EXPECT_NE(page->ReportBox->Text.find("Please select the"), std::string::npos);
  // Ends the comparison so that the state does not stay with the document.
  SetCompareFormattingState(*doc_, 0);
}

TEST_F(BoardHostedPagesTest, TheViewAndInsertRowsReachThePages) {
  Main().UpdateUI();
  ASSERT_NE(BoardDocMap(), nullptr);
  // Collapse all (6551) and expand all (6550) of the Headings page.
  M().ExecuteCommand(6551);
  // Only "Alpha" is left, as "Inner" is folded under it.
  EXPECT_EQ(BoardDocMap()->Rows().size(), 1u);
  M().ExecuteCommand(6550);
  EXPECT_EQ(BoardDocMap()->Rows().size(), 2u);
  // 5305 edits the highlighted entry through the index entry dialog's modify mode.
  Board().ShowPage(bpIndex);
  std::u16string asked;
  // Stands in for the dialog: it receives the entry's code, replaces it and returns 1, after which
  // the new code is stored.
  SetIndexEntryEditHook([&](TDoc* doc, std::u16string& code) {
    EXPECT_EQ(doc, doc_);
    asked = code;
    code = u"XE \"apricot\"";
    return 1;
  });
  // Showing the page selects the first entry, so that selection is cleared before the second is
  // chosen. The item index is moved along, so selection and index agree on "berry".
  BoardIndexPanel()->SetSelected(0, false);
  BoardIndexPanel()->SetSelected(1, true);
  BoardIndexPanel()->SetItemIndex(1);
  M().ExecuteCommand(cmd::EditIndexEntry);
  EXPECT_EQ(asked, u"XE \"berry\"");
  // The change goes into the document's field itself; the list catches up at the next refresh.
  EXPECT_EQ(entries_[1]->Instruction, u"XE \"apricot\"");
  Main().UpdateUI();
  EXPECT_EQ(BoardIndexPanel()->Texts, (std::vector<std::u16string>{u"apple", u"apricot"}));
  // A new entry or bookmark is the one the page highlights next.
  HighlightBoardIndexEntry(u"XE \"apple\"");
  // The code is matched to its place in the list, where "apple" comes first.
  EXPECT_EQ(BoardIndexPanel()->GetItemIndex(), 0);
  HighlightBoardBookmark("place");
  EXPECT_EQ(doc_->CurrentBookmark, mark_.Handle());
  EXPECT_LT(PagePlacesOf(*doc_).BookmarkTop, 0);  // scrolled into view at the next refresh
}

TEST_F(BoardHostedPagesTest, AChangedListSelectionAsksTheMainWindowForARefresh) {
  Main().UpdateUI();
  Board().ShowPage(bpIndex);
  IMainWindowParts& parts = MainWindowParts();
  // Uses up any change left over from showing the page. The call reports a change and clears it at
  // the same time, so its result is ignored here and the next one has to be false.
  parts.ControlBoardListSelectionChanged();
  EXPECT_FALSE(parts.ControlBoardListSelectionChanged());
  BoardIndexPanel()->SetSelected(1, true);
  EXPECT_TRUE(parts.ControlBoardListSelectionChanged());
  EXPECT_FALSE(parts.ControlBoardListSelectionChanged());
  // Another page's state is no list selection.
  Board().ShowPage(bpSections);
  EXPECT_FALSE(parts.ControlBoardListSelectionChanged());
}

// The Clip Library page over a library of the test's own (the program's folders under a
// private home).
class BoardClipPageTest : public ControlBoardTest {
 protected:
  // The board and main window come first, then the private home and the library's files, and the
  // document last. The pages' folder functions therefore find the test's library whenever they are
  // first used.
  void SetUp() override {
    ControlBoardTest::SetUp();
    previousInsert_ = SetInsertCommandServices(&insert_);
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    FreeClipLibrary();
    lib_ = ClipLibraryFolderPath();
    for (const char* rel : {"Tables/Grid.rtf", "Misc/Note.rtf"}) {
      const std::string path = lib_ + "/" + rel;
      ForceFolders(ExtractFilePathPart(path));
      FILE* f = std::fopen(path.c_str(), "w");
      ASSERT_NE(f, nullptr);
      std::fclose(f);
    }
    OpenDoc();
  }
  // The window is freed here already, before the library and the services its page uses. The base
  // TearDown asks for both removals again, so UninstallMainBars and FreeMain must accept a second
  // call.
  void TearDown() override {
    UninstallMainBars();
    FreeMain();
    FreeClipLibrary();
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
    SetInsertCommandServices(previousInsert_);
    ControlBoardTest::TearDown();
  }
  TTestDir dir_;
  std::string lib_;
  std::optional<std::string> savedHome_;
  TBoardPageInsertServices insert_;
  IInsertCommandServices* previousInsert_ = nullptr;
};

// The clip-name pop-up runs 5200 with the chosen clip made current, whichever page shows.
TEST_F(BoardClipPageTest, TheCurrentClipInsertsWithoutTheClipLibraryPage) {
  Main().UpdateUI();
  // The premise of the test: with the page already made, the answers below could come from the
  // page instead of the option.
  ASSERT_FALSE(Board().PageCreated(bpClipLibrary));
  Options().ClipLib.RecentClip.clear();
  EXPECT_FALSE(M().IsCommandEnabled(cmd::InsertClip));
  Options().ClipLib.RecentClip = lib_ + "/Misc/Note.rtf";
  // Without the page, the selected clip is taken from the recent clip in the options.
  EXPECT_EQ(CommandPanels().SelectedClipFile(), lib_ + "/Misc/Note.rtf");
  EXPECT_TRUE(M().IsCommandEnabled(cmd::InsertClip));
  // The page's own commands wait for the page.
  EXPECT_FALSE(CommandPanels().ClipLibraryPageShown());
  EXPECT_FALSE(M().IsCommandEnabled(cmd::DeleteClip));
}

// Quick Tables (5260) shows the page on "Tables", also before the board made the page.
TEST_F(BoardClipPageTest, QuickTablesShowsThePageOnItsFolder) {
  Main().UpdateUI();
  // The page does not exist yet at this point, so the folder asked for has to be kept until the
  // page is made and shown.
  InsertCommandServices().ShowClipLibraryFolder(lib_ + "/Tables");
  Main().UpdateUI();
  ASSERT_NE(ClipLibPanel(), nullptr);
  EXPECT_EQ(Options().View.ControlBoardTab, bpClipLibrary);
  EXPECT_TRUE(CommandPanels().ClipLibraryPageShown());
  EXPECT_TRUE(CommandPanels().ClipFolderHasItems());
  // Nothing was clicked: the folder's only clip is selected as soon as the folder shows.
  EXPECT_EQ(CommandPanels().SelectedClipFile(), lib_ + "/Tables/Grid.rtf");
  EXPECT_EQ(Board().PagePanel(bpClipLibrary)->WheelTarget(), ClipLibPanel()->ClipList);
  EXPECT_TRUE(M().IsCommandEnabled(cmd::DeleteClip));
  // The main window's idle pass finds the tree and has the preview drawn.
  EXPECT_TRUE(MainWindowParts().ClipLibraryHasNodes());
  // Another folder, then "Tables" again with the page made.
  EXPECT_TRUE(ClipLibPanel()->ShowFolder(lib_ + "/Misc"));
  InsertCommandServices().ShowClipLibraryFolder(lib_ + "/Tables");
  // This time the page exists and changes folder at once, without a refresh. The shown path ends
  // in a slash even though the folder was given without one.
  EXPECT_EQ(ClipLibPanel()->ShownFolderPath, lib_ + "/Tables/");
}

}  // namespace
}  // namespace qv::test
