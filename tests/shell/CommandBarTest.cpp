/*
 * Builds command bars from lists of command ids and checks the result: the placed buttons and
 * combo boxes, their states and hints, and the painted pixels. A scripted host, installed by the
 * fixture, answers what a bar asks about commands and the document, and records the clicks. The
 * usual path is BuildFromCommands, a change to the host's data, UpdateButtons, then a look at the
 * child controls. Picture formats, icon themes and the bar host are program-wide, so the fixture
 * sets them before it creates the bar and clears them up after deleting it. The button painting
 * tests skip the bar and hand a look straight to the pixel painter.
 */
#include "shell/CommandBar.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "foundation/ThemePictures.h"
#include "formats/pictures/PNG.h"
#include "framework/WinControlTestSupport.h"
#include "platform/gdi/Gdi.h"
#include "platform/desktop/IconTheme.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {
namespace {

// Commands with scripted availability and state, and a document of scripted state.
class TFakeBarHost : public ICommandBarHost {
 public:
  // A command is available unless the test has put it into Disabled.
  bool IsCommandEnabled(int32_t id) override { return !Disabled.count(id); }
  // An id missing from States answers 1, not 0. The bar does not copy the answer as it is: the
  // state test expects an answer of 0 to become button State 1, and 2 to stay 2.
  uint8_t GetCommandState(int32_t id) override { return States.count(id) ? States[id] : 1; }
  std::string CommandName(int32_t id, bool withHotKey) override {
    return "Command " + std::to_string(id) + (withHotKey ? " (key)" : "");
  }
  // Keeps the sender's Tag, so a test can see which command was clicked and how many times.
  void MenuItemClick(TComponent* sender) override { Clicks.push_back(sender->Tag); }
  bool DockedAtSide() override { return false; }
  bool StylesChanged() override { return StylesFlag; }
  // Undo has an operation to name and redo has none. UpdateButtons adds the name to the hint of
  // 3840, which then reads "Command 3840 (key) Typing".
  std::string UndoOperationName(bool redo) override { return redo ? "" : "Typing"; }
  bool HasActiveDocument() override { return Document; }
  int32_t ZoomPercent() override { return 100; }
  uint8_t ViewKind() override { return View; }
  std::vector<std::pair<std::string, int32_t>> StyleNames() override { return Styles; }
  std::string CurrentStyleName() override { return "Normal"; }
  // The sizes are in half points: 17 appears in the font size box as "8.5".
  std::vector<int32_t> FontSizes() override { return {16, 17, 20}; }

  std::set<int32_t> Disabled;
  std::map<int32_t, uint8_t> States;
  std::vector<int32_t> Clicks;
  // While this is false, UpdateButtons leaves the Style box's items alone, even when Styles has
  // changed.
  bool StylesFlag = false;
  bool Document = true;
  uint8_t View = 0;
  std::vector<std::pair<std::string, int32_t>> Styles{{"Normal", 0}, {"Heading 1", 1}};
};

class CommandBarTest : public test::WinControlFixture {
 protected:
  // The host, the pictures and the image size must be in place before the bar is created, because
  // the tests build its buttons from them at once.
  void SetUp() override {
    WinControlFixture::SetUp();
    // Remembers how many file formats were registered, so that TearDown can cut the list back and
    // drop the PNG entry added on the next line.
    count_ = FileFormats().Entries().size();
    FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    previous_ = SetCommandBarHost(&barHost_);
    // The program's own pictures, whatever icon theme the machine has.
    desktop::SetIconThemes(std::make_unique<desktop::TIconThemes>(std::vector<std::string>{}));
    ClearThemePictureCache();
    SetToolbarImageSize(true, 1);  // S 24, B 30, M 2, D 11, G 9
    bar_ = new TCommandBar(nullptr);
    bar_->SetBounds(0, 0, 300, 40);
    bar_->SetParentWindow(host_);
  }
  // The bar is deleted first, while the host and the pictures it works with are still installed.
  // The previous host must go back before the fixture ends, since barHost_ is a member and the
  // program-wide pointer would otherwise outlive it. Customisation is switched off here because
  // some tests leave it on.
  void TearDown() override {
    delete bar_;
    SetToolbarCustomisation(false, -1);
    SetCommandBarHost(previous_);
    DoneToolbarUnit();
    desktop::SetIconThemes(nullptr);
    ClearThemePictureCache();
    FileFormats().Truncate(count_);
    WinControlFixture::TearDown();
  }
  // Picks the children of one type in the order the bar lists them. Windowed combo boxes come
  // after the buttons there, so this order is not the order of the command list when both kinds
  // are present.
  template <class T>
  std::vector<T*> Children() {
    std::vector<T*> out;
    for (int32_t i = 0; i < bar_->GetControlCount(); ++i)
      if (auto* c = dynamic_cast<T*>(bar_->GetControl(i))) out.push_back(c);
    return out;
  }
  // Skips the drop-down half of a split button, so an id leads to its main button; that button's
  // Partner leads to the other half. Gives null when the bar has no such button.
  TCommandBarButton* ButtonOf(int32_t id) {
    for (TCommandBarButton* b : Children<TCommandBarButton>())
      if (b->Tag == id && !b->IsDropDownPart) return b;
    return nullptr;
  }

  TFakeBarHost barHost_;
  ICommandBarHost* previous_ = nullptr;
  TCommandBar* bar_ = nullptr;
  size_t count_ = 0;
};

// The positions follow from button size 30 and margin 2. Buttons start at 3 and step by 34 - 2 =
// 32, giving 3, 35, 67 and 99; rows step by 32 too, from 3 to 35. With a limit of 100 the third
// button ends at 97 and fits, while the fourth would end at 129 and wraps. A gap adds one step of
// 32 (35 + 32 = 67), a separator only 15 - 2 = 13 (35 + 13 = 48). With two rows at most, an entry
// that fits in neither is left out.
TEST_F(CommandBarTest, LayoutPlacesEntriesInRows) {
  // Slots: a button 34 wide, a split button 45, a separator 15; each advances by its width - 2.
  const struct {
    const char* What;
    std::vector<int32_t> List;
    int32_t MaxRows, Limit;
    // Row breaks and separators have controls of their own and are counted here; the entries -1,
    // -2 and 0 have none.
    std::vector<std::pair<int32_t, int32_t>> LeftTop;  // of each main control, in order
    int32_t Rows;
  } cases[] = {
      {"wraps at the limit", {6000, 7000, 6500, 7200}, TCommandBar::kUnlimitedRows, 100,
       {{3, 3}, {35, 3}, {67, 3}, {3, 35}}, 2},
      {"a wide first entry is placed", {212100, 6000}, TCommandBar::kUnlimitedRows, 50, {{3, 0}, {3, 35}}, 2},
      {"one row without pop-up", {6000, 7000, 6500, 7200}, 1, 50, {{3, 3}, {35, 3}, {67, 3}, {99, 3}}, 1},
      {"a row break ends the row", {6000, 150101, 7000}, TCommandBar::kUnlimitedRows, 1000,
       {{3, 3}, {35, 3}, {3, 35}}, 2},
      {"-1 leaves a gap, -2 a new row", {6000, -1, 7000, -2, 6500}, TCommandBar::kUnlimitedRows, 1000,
       {{3, 3}, {67, 3}, {3, 35}}, 2},
      {"a separator is narrow", {6000, 150100, 7000}, TCommandBar::kUnlimitedRows, 1000,
       {{3, 3}, {35, 3}, {48, 3}}, 1},
      {"0 ends the list", {6000, 0, 7000}, TCommandBar::kUnlimitedRows, 1000, {{3, 3}}, 1},
      {"rows run out", {6000, 7000, 6500}, 2, 40, {{3, 3}, {3, 35}}, 2},
  };
  for (const auto& c : cases) {
    // The same bar is built again for each case, so this also shows that a build replaces the
    // controls of the one before.
    bar_->BuildFromCommands(c.List, 0, 0, 3, c.MaxRows, c.Limit);
    // Main controls by their entry (windowed combo boxes are listed after the buttons).
    std::map<int32_t, std::pair<int32_t, int32_t>> byEntry;
    // The map is keyed by the entry's place in the command list, which puts buttons and combo
    // boxes back into list order before the comparison.
    for (TCommandBarButton* b : Children<TCommandBarButton>())
      if (!b->IsDropDownPart) byEntry[b->ListIndex] = {b->Left(), b->Top()};
    for (TCommandBarComboBox* combo : Children<TCommandBarComboBox>())
      byEntry[combo->ListIndex] = {combo->Left(), 0};  // centred on its row
    std::vector<std::pair<int32_t, int32_t>> placed;
    for (const auto& [entry, leftTop] : byEntry) placed.push_back(leftTop);
    EXPECT_EQ(placed, c.LeftTop) << c.What;
    EXPECT_EQ(bar_->RowCount, c.Rows) << c.What;
  }
}

TEST_F(CommandBarTest, SplitButtonsAndRowBreaks) {
  // Command 100 makes a split button: a main part 30 wide and a drop-down part 11 wide directly to
  // its right, each pointing to the other through Partner.
  bar_->BuildFromCommands({100, 150101, 3840}, 0, 0, 0, TCommandBar::kUnlimitedRows, 1000);
  TCommandBarButton* main = ButtonOf(100);
  ASSERT_NE(main, nullptr);
  ASSERT_NE(main->Partner, nullptr);
  EXPECT_TRUE(main->HasDropDown);
  EXPECT_TRUE(main->Partner->IsDropDownPart);
  EXPECT_EQ(main->Partner->Partner, main);
  EXPECT_EQ(main->Partner->Left(), main->Left() + 30);
  EXPECT_EQ(main->Partner->Width(), 11);
  EXPECT_EQ(main->Partner->ImageIndex, ToolbarImageIndex(151130));
  EXPECT_EQ(main->Partner->ImageWidth, 9);
  EXPECT_EQ(main->Hint(), "Command 100 (key)");
  // The row break is built but hidden outside customisation; the next entry starts a row.
  TCommandBarButton* rowBreak = ButtonOf(150101);
  ASSERT_NE(rowBreak, nullptr);
  EXPECT_FALSE(rowBreak->Visible());
  // The first row starts at 3 and a row is 32 high, so the entry after the break is at 35.
  EXPECT_EQ(ButtonOf(3840)->Top(), 35);

  // Palette mode: plain buttons, combo boxes as fixed lists with the command's name.
  bar_->BuildFromCommands({100, 209050}, 0, TCommandBar::kPaletteMode, 0, TCommandBar::kUnlimitedRows, 1000);
  ASSERT_EQ(Children<TCommandBarButton>().size(), 1u);
  EXPECT_FALSE(ButtonOf(100)->HasDropDown);
  ASSERT_EQ(Children<TCommandBarComboBox>().size(), 1u);
  TCommandBarComboBox* combo = Children<TCommandBarComboBox>()[0];
  EXPECT_EQ(combo->Style(), csDropDownList);
  EXPECT_EQ(combo->Items()->GetCount(), 1);
  // The single item is the command's name without its key; the host would have added " (key)" had
  // it been asked for.
  EXPECT_EQ(combo->Items()->Get(0), "Command 209050");
}

// The height is 32 for each row plus 3 + 1, so one row gives 36. An empty bar without a row limit
// shrinks to 3, but with a limit of three rows it reserves all of them: 3 * 32 + 4 = 100.
TEST_F(CommandBarTest, HeightFollowsRows) {
  bar_->BuildFromCommands({}, 0, 0, 0, TCommandBar::kUnlimitedRows, 200);
  EXPECT_EQ(bar_->RowCount, 0);
  EXPECT_EQ(bar_->Height(), 3);  // M + 1
  bar_->BuildFromCommands({}, 0, 0, 0, 3, 200);
  EXPECT_EQ(bar_->Height(), 3 * 32 + 3 + 1);
  bar_->BuildFromCommands({6000}, 0, 0, 0, TCommandBar::kUnlimitedRows, 200);
  EXPECT_EQ(bar_->Height(), 32 + 3 + 1);
  EXPECT_EQ(bar_->Width(), 200);
  // The limit normally becomes the bar's width, 200 above. With kKeepSize it serves only for the
  // layout, so 500 does not widen the bar.
  bar_->BuildFromCommands({6000, -2, 7000}, 0, TCommandBar::kKeepSize, 0, TCommandBar::kUnlimitedRows, 500);
  EXPECT_EQ(bar_->Width(), 200);
}

// A single refresh covers each kind of control: plain buttons in several states, a disabled one,
// the undo button with its operation, a split button and a hidden row break.
TEST_F(CommandBarTest, UpdateButtonsTakesStatesFromTheCommands) {
  bar_->BuildFromCommands({6000, 7000, 6500, 3840, 100, 150101}, 0, 0, 0, TCommandBar::kUnlimitedRows, 1000);
  barHost_.States = {{6000, 0}, {6500, 2}, {100, 0}};
  barHost_.Disabled = {7000};
  bar_->UpdateButtons();
  EXPECT_EQ(ButtonOf(6000)->State, 1);
  EXPECT_EQ(ButtonOf(6500)->State, 2);
  EXPECT_EQ(ButtonOf(7000)->State, 0);
  EXPECT_FALSE(ButtonOf(7000)->Enabled());
  EXPECT_EQ(ButtonOf(100)->State, 1);
  EXPECT_EQ(ButtonOf(100)->Partner->State, 0);  // a drop-down part keeps its state
  EXPECT_EQ(ButtonOf(3840)->Hint(), "Command 3840 (key) Typing");
  EXPECT_FALSE(ButtonOf(150101)->Visible());

  // While toolbars are customised the bar shows its commands neutrally: no pressed state, nothing
  // disabled, no undo operation in the hint, and row breaks become visible so that they can be
  // handled.
  SetToolbarCustomisation(true, 0);
  bar_->UpdateButtons();
  EXPECT_EQ(ButtonOf(6000)->State, 0);
  EXPECT_TRUE(ButtonOf(7000)->Enabled());
  EXPECT_EQ(ButtonOf(3840)->Hint(), "Command 3840 (key)");
  EXPECT_TRUE(ButtonOf(150101)->Visible());
}

// The four boxes come back in list order, as they are of one kind: zoom, style, outline level and
// font size. Their fixed items are there after the build; the zoom and style items are checked
// again after each refresh.
TEST_F(CommandBarTest, ComboBoxesFollowTheDocument) {
  bar_->BuildFromCommands({206100, 209050, 209150, 212200}, 0, 0, 3, TCommandBar::kUnlimitedRows, 1000);
  const std::vector<TCommandBarComboBox*> combos = Children<TCommandBarComboBox>();
  ASSERT_EQ(combos.size(), 4u);
  TCommandBarComboBox& zoom = *combos[0];
  TCommandBarComboBox& style = *combos[1];
  EXPECT_EQ(combos[2]->Items()->GetCount(), 10);
  EXPECT_EQ(combos[2]->Items()->Get(0), "Body text");
  EXPECT_EQ(combos[3]->Items()->Get(1), "8.5");
  EXPECT_EQ(style.Items()->Get(0), "Heading 1");  // sorted

  bar_->UpdateButtons();
  EXPECT_EQ(zoom.Items()->GetCount(), 13);  // print layout
  EXPECT_EQ(zoom.Items()->Get(12), "Two Pages");
  // The zoom items depend on the view, so changing the view alone must shorten the list from 13 to
  // 10 at the next refresh.
  barHost_.View = 1;
  bar_->UpdateButtons();
  EXPECT_EQ(zoom.Items()->GetCount(), 10);  // draft: only "Text Width"
  EXPECT_EQ(zoom.Items()->Get(9), "Text Width");

  // The Style box keeps its items while the styles-changed flag is clear.
  barHost_.Styles.emplace_back("Quote", 2);
  bar_->UpdateButtons();
  EXPECT_EQ(style.Items()->GetCount(), 2);
  // With the flag set, the same refresh picks up "Quote", which the host had been offering since
  // before the last one.
  barHost_.StylesFlag = true;
  bar_->UpdateButtons();
  EXPECT_EQ(style.Items()->GetCount(), 3);
  // Without a document the list is emptied. The flag is still set here, so the host's three styles
  // must not be loaded again.
  barHost_.Document = false;
  bar_->UpdateButtons();
  EXPECT_EQ(style.Items()->GetCount(), 0);
}

// The pixels of a button look, white background.
std::vector<uint32_t> PaintLook(const TCommandButtonLook& look) {
  // One 32-bit value per pixel with no padding between rows, so pixel (x, y) is at y * Width + x.
  std::vector<uint32_t> bits(static_cast<size_t>(look.Width * look.Height));
  PaintCommandButtonPixels(look, bits.data(), look.Width);
  return bits;
}

// A square button look with the current metrics. A test then changes only the fields it is about.
TCommandButtonLook LookOf(int32_t id, uint8_t state, TColorRef background) {
  const TToolbarMetrics& m = ToolbarMetrics();
  TCommandButtonLook look;
  look.Width = m.ButtonSize;
  look.Height = m.ButtonSize;
  look.Strip = &ToolbarImages();
  // The strip holds the pictures side by side, so a picture's left edge is its index times the
  // image size: index 3 at size 24 starts at 72.
  look.ImageLeft = ToolbarImageIndex(id) * m.ImageSize;
  look.ImageWidth = m.ImageSize;
  look.ImageHeight = m.ImageSize;
  look.ImageSize = m.ImageSize;
  look.State = state;
  look.IconBrightness = 4;
  look.Colors = ToolbarColorsFor(background);
  return look;
}

TEST_F(CommandBarTest, ColourBarFillsTheSameRectangleWithColourOrPattern) {
  TCommandButtonLook look = LookOf(704, 0, 0xFFFFFF);
  look.ColorBar = true;
  // A colour value has red in its lowest byte, while a painted pixel has red in its highest. The
  // red 0x0000FF set here is therefore expected as 0xFF0000 below.
  look.BarColor = 0x0000FF;
  const std::vector<uint32_t> coloured = PaintLook(look);
  look.BarColor = 0x80000000;
  const std::vector<uint32_t> none = PaintLook(look);
  // S 24, image at 3: the bar spans x 5..24, y 21..24; the grey frame one pixel outside.
  for (int32_t y = 21; y < 25; ++y)
    for (int32_t x = 5; x < 25; ++x) {
      EXPECT_EQ(coloured[static_cast<size_t>(y * 30 + x)], 0xFF0000u) << x << "," << y;
      // The pattern runs diagonally, two tinted pixels and then two white ones. On row 21, x = 5
      // gives 26 % 4 = 2 and is white, while x = 7 gives 28 % 4 = 0 and is tinted.
      EXPECT_EQ(none[static_cast<size_t>(y * 30 + x)], (y + x) % 4 < 2 ? 0xC8DFF7u : 0xFFFFFFu) << x << "," << y;
    }
  EXPECT_EQ(coloured[20 * 30 + 4], 0xE2E2E2u);
  EXPECT_EQ(none[25 * 30 + 25], 0xE2E2E2u);
}

TEST_F(CommandBarTest, DisabledButtonOnBlackBlendsWhiteToBlack) {
  TCommandButtonLook look = LookOf(180, 0, 0x000000);
  look.EnabledLook = false;
  // Without the frame, the pixel at (1, 1) belongs to the picture's background and not to a border
  // line.
  look.Framed = false;
  const std::vector<uint32_t> bits = PaintLook(look);
  EXPECT_EQ(bits[1 * 30 + 1], 0x000000u);  // white corner: fully toward black
  // Red, green and blue must be equal in each pixel, so the disabled picture keeps no colour.
  for (uint32_t p : bits) EXPECT_TRUE((p >> 16 & 0xFF) == (p >> 8 & 0xFF) && (p & 0xFF) == (p >> 8 & 0xFF));
}

// Buttons up, down, mixed, hot, pressed and disabled, on white (top row) and black.
TEST_F(CommandBarTest, ButtonGoldens) {
  const char* names[] = {"small", "normal", "large"};
  for (uint8_t size = 0; size < 3; ++size) {
    SetToolbarImageSize(false, size);
    const int32_t b = ToolbarMetrics().ButtonSize;
    // Each button gets a cell two pixels larger than itself, which leaves a grey line around it.
    // The sheet is seven looks wide and two backgrounds high.
    const int32_t cols = 7, width = cols * (b + 2), height = 2 * (b + 2);
    std::vector<uint32_t> sheet(static_cast<size_t>(width * height), 0x808080);
    for (int32_t row = 0; row < 2; ++row)
      for (int32_t col = 0; col < cols; ++col) {
        // The last column needs a picture with a colour bar, hence 704; the others share 180 so
        // that only the look differs.
        TCommandButtonLook look = LookOf(col == 6 ? 704 : 180, 0, row == 0 ? 0xFFFFFF : 0x000000);
        look.IconBrightness = 1;
        if (col == 1) look.State = 1;
        if (col == 2) look.State = 2;
        if (col == 3) look.Hot = true;
        if (col == 4) look.Hot = look.Captured = true;
        if (col == 5) look.EnabledLook = false;
        if (col == 6) look.ColorBar = true, look.BarColor = 0x00FFFF;
        const std::vector<uint32_t> bits = PaintLook(look);
        // Copies the button into its cell, one pixel in from the cell's top left. With a button
        // size of 30, the second column starts at 32 + 1 = 33.
        for (int32_t y = 0; y < b; ++y)
          for (int32_t x = 0; x < b; ++x)
            sheet[static_cast<size_t>((row * (b + 2) + 1 + y) * width + col * (b + 2) + 1 + x)] =
                bits[static_cast<size_t>(y * b + x)];
      }
    test::ExpectMatchesGolden(test::ImageFromPixels(sheet.data(), width, width, height),
                              std::string("golden/commandbar/buttons-") + names[size]);
  }
}

TEST_F(CommandBarTest, BarPaintsItsEdgesAndAccent) {
  bar_->SetBounds(0, 0, 40, 20);
  bar_->Edges = 1 | 2 | 8;
  // The buffer starts with a colour the bar does not use, so a pixel the painter missed cannot
  // pass for background.
  std::vector<uint32_t> bits(40 * 20, 0x123456);
  // The three edge bits together give grey lines at column 0, column 39 and the bottom row 19,
  // with white inside.
  bar_->PaintBarPixels(bits.data(), 40);
  EXPECT_EQ(bits[5 * 40 + 0], 0x808080u);
  EXPECT_EQ(bits[5 * 40 + 39], 0x808080u);
  EXPECT_EQ(bits[19 * 40 + 10], 0x808080u);
  EXPECT_EQ(bits[5 * 40 + 10], 0xFFFFFFu);
  bar_->Accent = true;
  bar_->PaintBarPixels(bits.data(), 40);
  EXPECT_EQ(bits[0 * 40 + 10], 0xFF8090u);  // the outer accent line
  EXPECT_EQ(bits[3 * 40 + 10], 0xFFF7F8u);  // the inner one
  EXPECT_EQ(bits[4 * 40 + 10], 0xFFFFFFu);
  // The customising look marks the resizable edges in red and blue.
  bar_->Accent = false;
  bar_->Customisable = true;
  bar_->Tag = 2;
  // The toolbar being customised is the one whose number equals the bar's Tag, here 2.
  SetToolbarCustomisation(true, 2);
  bar_->PaintBarPixels(bits.data(), 40);
  EXPECT_EQ(bits[5 * 40 + 1], 0x0000FFu);   // left strip blue
  EXPECT_EQ(bits[5 * 40 + 38], 0xFF0000u);  // right strip red
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

// The bar keeps what fits in its single row and hands the rest to the pop-up bar: of six commands,
// three stay and 7200, 6060 and 6065 move. The build also marks the pop-up as such and links it
// back to its owner.
TEST_F(CommandBarTest, OverflowGoesToThePopupBar) {
  auto* popup = new TCommandBar(nullptr);
  popup->SetBounds(0, 50, 100, 40);
  popup->SetParentWindow(host_);
  bar_->HasPopup = true;
  bar_->PopupBar = popup;
  const std::vector<int32_t> list = {6000, 7000, 6500, 7200, 6060, 6065};
  for (int32_t index : {0, kDocumentBarToolbar}) {
    bar_->BuildFromCommands(list, 0, 0, index, 1, 100);  // three fit in a row of 100
    EXPECT_EQ(bar_->GetControlCount(), 3) << index;
    ASSERT_EQ(popup->GetControlCount(), 3) << index;
    EXPECT_EQ(popup->GetControl(0)->Tag, 7200);
    EXPECT_TRUE(popup->IsPopupBar);
    EXPECT_EQ(popup->OwnerBar, bar_);
    EXPECT_EQ(popup->Edges, 3);  // docked at the top, banners on
    // The whole list fits: the inner bar is emptied, except the Document Bar's.
    bar_->BuildFromCommands({6000}, 0, 0, index, 1, 100);
    EXPECT_EQ(popup->GetControlCount(), index == kDocumentBarToolbar ? 3 : 0) << index;
  }
  // The pop-up has no owner component, so the test deletes it. The bar must let go of it first, or
  // it would hold a dangling pointer until TearDown.
  bar_->PopupBar = nullptr;
  delete popup;
}

TEST_F(CommandBarTest, PressAndReleaseClickTheCommand) {
  bar_->BuildFromCommands({6000, 100}, 0, 0, 0, TCommandBar::kUnlimitedRows, 1000);
  TCommandBarButton* button = ButtonOf(6000);
  // A mouse message carries y in the high word and x in the low word, so this is the point (10,
  // 10), well inside the 30 by 30 button.
  const LPARAM inside = (10 << 16) | 10;
  button->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, inside);
  EXPECT_TRUE(button->Pressed);
  // The click is sent on release, after the press has set Pressed. The host then records the
  // button's Tag.
  button->Perform(win::WM_LBUTTONUP, 0, inside);
  EXPECT_FALSE(button->Pressed);
  EXPECT_EQ(barHost_.Clicks, (std::vector<int32_t>{6000}));
  // A drop-down part has no click of its own.
  TCommandBarButton* part = ButtonOf(100)->Partner;
  part->Perform(win::WM_LBUTTONDOWN, win::MK_LBUTTON, (5 << 16) | 5);
  part->Perform(win::WM_LBUTTONUP, 0, (5 << 16) | 5);
  EXPECT_EQ(barHost_.Clicks, (std::vector<int32_t>{6000}));
  // Entering and leaving set the hover flag.
  button->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_TRUE(button->MouseInside);
  button->Perform(CM_MOUSELEAVE, 0, 0);
  EXPECT_FALSE(button->MouseInside);
}

// Going from 96 to 120 dots per inch multiplies by 1.25: 20 becomes 25 and 36 becomes 45, while 15
// gives 18.75, which is cut to 18 and then made odd. A second scaling must change nothing, or 25
// would grow to 31.
TEST(ToolbarUnit, RegisteredConstantsAreScaledOnce) {
  RestoreScreenScaledConstants();  // whatever ran before: back to the values at 96
  gdi::SetScreenMetrics(1920, 1080, 120);
  // Static: the registry keeps them for a later scaling.
  static int32_t odd = 15, plain = 20;
  RegisterScreenScaledConstant(odd, true);
  RegisterScreenScaledConstant(plain);
  ScaleRegisteredConstants();
  ScaleRegisteredConstants();  // once only
  EXPECT_EQ(odd, 19);          // 18 made odd
  EXPECT_EQ(plain, 25);
  EXPECT_EQ(HintMargin, 5);    // registered by the hint window
  static int32_t late = 36;
  RegisterScreenScaledConstant(late);  // after the scaling: at once
  EXPECT_EQ(late, 45);
  // The screen goes back to 96 and the constants to their unscaled values, so that later tests
  // measure with the usual sizes.
  gdi::SetScreenMetrics(1920, 1080, 96);
  RestoreScreenScaledConstants();
  EXPECT_EQ(HintMargin, 4);
  EXPECT_EQ(odd, 15);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(CommandBarTest, ADroppedToolbarComboMakesTheMenuActive) {
  bar_->BuildFromCommands({6000, 209150}, 0, 0, 3, TCommandBar::kUnlimitedRows, 1000);
  TCommandBarComboBox* combo = Children<TCommandBarComboBox>().at(0);
  EXPECT_FALSE(IsMenuActive());
  // Focus in the combo box counts as focus within the bar too, but it does not make the menu
  // active. Only the dropped list does, and closing it ends that state.
  win::SetFocus(combo->Handle());
  EXPECT_TRUE(HasFocusWithin(combo));
  EXPECT_TRUE(HasFocusWithin(bar_));
  EXPECT_FALSE(IsMenuActive());
  combo->SetDroppedDown(true);
  EXPECT_TRUE(IsMenuActive());
  // While it is active, entering a button does not make it hot.
  ButtonOf(6000)->Perform(CM_MOUSEENTER, 0, 0);
  EXPECT_FALSE(ButtonOf(6000)->MouseInside);
  combo->SetDroppedDown(false);
  EXPECT_FALSE(IsMenuActive());
}

}  // namespace
}  // namespace qv
