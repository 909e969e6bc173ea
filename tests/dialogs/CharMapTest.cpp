// The character grid: the characters of a font without a Unicode map, rows and the scroll
// bar, keys at the ends, a subset wider than the view, the nearest cell under a click, and
// its picture.
#include "dialogs/CharMap.h"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "framework/EditControls.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Drives a character grid by direct calls and by injected mouse input, with this class as the
// owner the grid reports to. It stores the current grid, the codes shown and the subsets offered,
// so tests can read back what the grid told its owner. MakeGrid in the fixture builds a grid for a
// font or for a given list of codes, and the tests work with positions in that list. A row has 16
// cells and the view five rows, from which the expected rows and top rows follow.
class TGridOwner : public ICharMapOwner {
 public:
  TCharMap* Current = nullptr;
  std::vector<uint32_t> Shown;
  std::vector<std::pair<std::string, uint32_t>> SubsetItems;
  TCharMap* CurrentGrid() override { return Current; }
  void SetCurrentGrid(TCharMap* grid) override { Current = grid; }
  void ShowCode(uint32_t code) override { Shown.push_back(code); }
  // The edit field counts as holding the last code shown, and as unset before the first one.
  int32_t EditCode() override { return Shown.empty() ? kCharMapUnset : static_cast<int32_t>(Shown.back()); }
  void ClearSubsets() override { SubsetItems.clear(); }
  void AddSubset(const std::string& name, uint32_t block) override { SubsetItems.emplace_back(name, block); }
  // Null unless a test supplies a preview form. The form belongs to the test's form, and the owner
  // only lends it to the grid.
  TSymbolLargePreviewForm* Preview = nullptr;
  int32_t DblClicks = 0;
  TSymbolLargePreviewForm* LargePreview() override { return Preview; }
  void GridDblClick(TCharMap*) override { ++DblClicks; }
};

class CharMapGrid : public DialogFixture {
 protected:
  // Without an argument the font decides which characters are offered, while a list limits the
  // grid to exactly those codes. The owner is set before RecreateFonts, because by the time this
  // method returns the subsets and the first selected code have been reported to it. Each call
  // makes a new form and points form_ at it.
  TCharMap* MakeGrid(std::vector<uint32_t> allowed = {}) {
    form_ = Form({100, 100, 700, 400});
    auto* grid = new TCharMap(form_);
    grid->MapOwner = &owner_;
    grid->SetParent(form_);
    // Only the position is given here, and the size is left to SetGridBounds.
    grid->SetBounds(10, 10, 0, 0);
    grid->SetGridBounds();
    grid->FontName = "Quorvane Test Symbols";
    if (!allowed.empty()) {
      grid->HasAllowedChars = true;
      grid->AllowedChars = std::move(allowed);
    }
    grid->RecreateFonts();
    Drain();
    return grid;
  }
  // Consecutive codes: Range(65, 17) gives 65 to 81.
  static std::vector<uint32_t> Range(uint32_t first, uint32_t count) {
    std::vector<uint32_t> codes(count);
    std::iota(codes.begin(), codes.end(), first);
    return codes;
  }
  void Key(TCharMap* grid, uint16_t key) {
    uint16_t k = key;
    grid->KeyDown(k, {});
  }
  // Moves the focus from the grid to another control of the form.
  void FocusElsewhere() {
    if (!other_) {
      other_ = new TEdit(form_);
      other_->SetParent(form_);
      other_->SetBounds(10, 300, 80, 21);
    }
    other_->SetFocus();
    Drain();
  }
  TTestForm* form_ = nullptr;
  TEdit* other_ = nullptr;
  TGridOwner owner_;
};

TEST_F(CharMapGrid, AFontWithoutAUnicodeMapOffersTheLatinCharactersWithoutTheGaps) {
  TCharMap* grid = MakeGrid();
  EXPECT_FALSE(grid->HasCharMap);
  // 32 to 127 are 96 codes, and 161 to 255 without the soft hyphen 173 are 94 more. The 190 codes
  // fill 11 rows and part of a twelfth, which gives the row count checked below and, with five
  // rows visible, a working scroll bar.
  std::vector<uint32_t> expected = Range(32, 96);
  for (uint32_t c = 161; c <= 255; ++c)
    if (c != 173) expected.push_back(c);
  EXPECT_EQ(grid->Codes, expected);
  ASSERT_EQ(owner_.SubsetItems.size(), 2u);
  EXPECT_EQ(owner_.SubsetItems[0], (std::pair<std::string, uint32_t>{"Basic Latin", 0}));
  EXPECT_EQ(owner_.SubsetItems[1], (std::pair<std::string, uint32_t>{"Latin-1", 1}));
  EXPECT_EQ(grid->SelectedCode, 32u) << "the first character is selected";
  EXPECT_EQ(owner_.EditCode(), 32);
  EXPECT_EQ(grid->RowCount, 12);
  EXPECT_TRUE(grid->ScrollBar->Enabled());
}

TEST_F(CharMapGrid, SeventeenCharactersMakeTwoRowsAndNeedNoScrollBar) {
  TCharMap* grid = MakeGrid(Range(65, 17));
  // Rounded up to whole rows: (17 + 15) / 16 is 2. RowCount is nevertheless 5, as the grid fills
  // its view with empty rows.
  EXPECT_EQ((grid->CodeCount() + 15) / 16, 2);
  EXPECT_EQ(grid->RowCount, 5) << "never fewer rows than are visible";
  EXPECT_FALSE(grid->ScrollBar->Enabled());
  // Characters outside every block are the last subset, "Specials".
  TCharMap* other = MakeGrid({65, 0x07C0, 66});
  (void)other;
  // Exactly two entries also shows that the owner's list was cleared for the new grid. The first
  // grid had already added Basic Latin, so otherwise there would be three.
  ASSERT_EQ(owner_.SubsetItems.size(), 2u);
  EXPECT_EQ(owner_.SubsetItems[1], (std::pair<std::string, uint32_t>{"Specials", kSpecialsSubset}));
}

TEST_F(CharMapGrid, KeysAtTheEndsOfTheGridChangeNothing) {
  // 12 full rows hold 192 characters and the thirteenth the other 8. The last top row is 13 - 5 =
  // 8.
  TCharMap* grid = MakeGrid(Range(32, 200));  // 13 rows, the last with 8 characters
  struct TCase {
    const char* Name;
    int32_t StartIndex;
    uint16_t Key;
    int32_t ExpectedIndex;
    int32_t ExpectedTop;
  };
  // The cases share one grid, so each begins with the top row its predecessor left, and their
  // order counts: index 150 in row 9 is on the last page because the case before it ended at top
  // row 8. Down from 180 adds 16, while from 186 it would reach 202 and stops at the last index,
  // 199. Page Down moves four rows, one less than the view, and selects the first cell of the new
  // top row, so 3 becomes 64.
  const TCase cases[] = {
      {"Up in the first row", 5, VK_UP, 5, 0},
      {"Right on the last character", 199, VK_RIGHT, 199, 8},
      {"Page Down on the last page", 150, VK_NEXT, 150, 8},
      {"Left on the first character", 0, VK_LEFT, 0, 0},
      {"Down from the row above the last", 180, VK_DOWN, 196, 8},
      {"Down to the short last row", 186, VK_DOWN, 199, 8},
      {"Page Down from the top", 3, VK_NEXT, 64, 4},
      {"Page Up from the top", 20, VK_PRIOR, 0, 0},
      {"End", 3, VK_END, 199, 8},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    grid->SelectChar(grid->Codes[static_cast<size_t>(c.StartIndex)], "", kCharMapUnset, false);
    Key(grid, c.Key);
    EXPECT_EQ(grid->SelectedIndex, c.ExpectedIndex);
    EXPECT_EQ(grid->TopRow, c.ExpectedTop);
  }
}

TEST_F(CharMapGrid, ASubsetWiderThanTheViewShowsItsFirstCharacterAndTheRowsThatFit) {
  TCharMap* grid = MakeGrid();
  int32_t first = 0, last = 0;
  // The range is given as positions in Codes, both ends included. The first 96 positions belong to
  // Basic Latin, so Latin-1 runs from 96 to 96 + 94 - 1 = 189.
  grid->SubsetRange(1, first, last);  // Latin-1: 161..255 without 173
  EXPECT_EQ(first, 96);
  EXPECT_EQ(last, 189);
  // The third argument is the last position that should be visible along with the selected one.
  // Rows 96 / 16 = 6 to 189 / 16 = 11 are six rows, one more than the view holds, so the first
  // character takes precedence and its row goes to the top.
  grid->SelectChar(grid->Codes[static_cast<size_t>(first)], "", last, false);
  EXPECT_EQ(grid->SelectedCode, 161u);
  EXPECT_EQ(grid->TopRow, 6) << "the first character's row at the top, four more rows of the subset below";
  EXPECT_EQ(grid->ScrollBar->Position(), 6);
  // A short subset is brought into view as a whole.
  grid->SelectChar(grid->Codes[0], "", 20, false);
  EXPECT_EQ(grid->TopRow, 0);
}

TEST_F(CharMapGrid, AClickBelowAPartlyFilledLastRowSelectsTheNearestCharacter) {
  TCharMap* grid = MakeGrid(Range(65, 20));  // row 1 holds four characters
  const int32_t w = grid->CellWidth, h = grid->CellHeight;
  struct TCase {
    TPoint Cell;  // column, row
    int32_t Expected;
  };
  const TCase cases[] = {
      {{2, 2}, 18},   // straight below the third character of the short row
      {{10, 1}, 10},  // beside the short row: the cell above is nearer
      {{9, 3}, 9},    // ties go to the first found, scanning from the top
      {{1, 0}, 1},
  };
  for (const TCase& c : cases) {
    // The middle of the cell, so that rounding at the cell borders cannot change the result.
    const TPoint point{c.Cell.X * w + w / 2, c.Cell.Y * h + h / 2};
    EXPECT_EQ(grid->CellAtPoint(point, true), c.Expected) << c.Cell.X << "," << c.Cell.Y;
  }
  // With false no nearest cell is looked for: a point in the empty part of the view gives no
  // position.
  EXPECT_EQ(grid->CellAtPoint({2 * w + 3, 2 * h + 3}, false), kCharMapUnset);

  // A real press there selects it, takes the capture and the focus, and ends on release.
  const TPoint screen = grid->ClientToScreen({2 * w + w / 2, 2 * h + h / 2});
  // The press goes through the window system and not through a method call, so that capture, focus
  // and the owner's current grid are tested too. Drain has to follow, since the injected input
  // takes effect only when the messages are handled.
  backend_->InjectMouseMove(screen);
  backend_->InjectMouseButton(VK_LBUTTON, true);
  Drain();
  EXPECT_EQ(grid->SelectedCode, 65u + 18);
  EXPECT_TRUE(grid->Pressed);
  EXPECT_TRUE(grid->Enlarged);
  EXPECT_EQ(owner_.Current, grid);
  backend_->InjectMouseButton(VK_LBUTTON, false);
  Drain();
  EXPECT_FALSE(grid->Pressed);
  EXPECT_FALSE(win::GetCapture());
}

TEST_F(CharMapGrid, TheScrollBarAndTheWheelMoveTheTopRowWithinItsRange) {
  TCharMap* grid = MakeGrid();  // 12 rows, 5 visible
  // The last top row is 12 - 5 = 7. The grid limits the value and also writes it back to the
  // scroll bar, so the two cannot drift apart.
  grid->ScrollBar->SetPosition(11);  // beyond the last top row
  EXPECT_EQ(grid->TopRow, 7);
  EXPECT_EQ(grid->ScrollBar->Position(), 7);
  // A step moves four rows here: from 7 to 3, and then only to 0 because the range ends there.
  grid->WheelStep(-1, true);
  EXPECT_EQ(grid->TopRow, 3);
  grid->WheelStep(-1, true);
  EXPECT_EQ(grid->TopRow, 0);
}

TEST_F(CharMapGrid, TheLentTickScrollsWhileTheButtonIsHeldOutsideTheGrid) {
  std::function<void()> tick;
  int32_t lends = 0;
  // The hook receives the function the grid wants called regularly, and an empty one when the grid
  // no longer needs it. The test calls that function itself, so no timer is involved. The lambda
  // refers to local variables, which is why the former hook is put back before the test ends.
  const TLendTickHook previous = SetCharMapTickHook([&](std::function<void()> f) {
    tick = std::move(f);
    ++lends;
  });
  TCharMap* grid = MakeGrid();  // 12 rows, 5 visible
  grid->SetFocus();
  ASSERT_TRUE(tick) << "the focused grid borrows the tick";
  const int32_t w = grid->CellWidth, h = grid->CellHeight;
  backend_->InjectMouseMove(grid->ClientToScreen({3 * w + 5, 4 * h + 5}));
  backend_->InjectMouseButton(VK_LBUTTON, true);
  Drain();
  ASSERT_TRUE(grid->Pressed);
  // Row 4, column 3, which is the lowest visible row.
  EXPECT_EQ(grid->SelectedIndex, 4 * 16 + 3);
  // Below the grid each tick selects one row further down and scrolls; above, back up.
  win::SetCursorPos(grid->ClientToScreen({3 * w + 5, grid->Height() + 1}).X,
                    grid->ClientToScreen({3 * w + 5, grid->Height() + 1}).Y);
  tick();
  tick();
  EXPECT_EQ(grid->SelectedIndex, 6 * 16 + 3);
  EXPECT_EQ(grid->TopRow, 2);
  const TPoint above = grid->ClientToScreen({3 * w + 5, -2});
  win::SetCursorPos(above.X, above.Y);
  tick();
  EXPECT_EQ(grid->SelectedIndex, 5 * 16 + 3);
  backend_->InjectMouseButton(VK_LBUTTON, false);
  Drain();
  tick();
  EXPECT_EQ(grid->SelectedIndex, 5 * 16 + 3) << "nothing without the button";
  // Losing the focus gives the tick back.
  FocusElsewhere();
  EXPECT_FALSE(tick);
  // At least one call that lends the tick and one that takes it back.
  EXPECT_GE(lends, 2);
  SetCharMapTickHook(previous);
}

TEST_F(CharMapGrid, TheEnlargedGlyphPassesPressesOnAsClicksOrDoubleClicks) {
  TCharMap* grid = MakeGrid();
  auto* preview = new TSymbolLargePreviewForm(form_);
  owner_.Preview = preview;
  grid->SetFocus();
  // Position 20 is row 1, column 4. The last argument, true, asks for the enlarged glyph.
  grid->SelectChar(grid->Codes[20], "", kCharMapUnset, true);
  Drain();
  ASSERT_TRUE(preview->Visible());
  // The preview is five thirds of a cell wide and begins a third of a cell to the left of and
  // above the cell, so it lies centred over it and overlaps the neighbours on every side.
  EXPECT_EQ(preview->Width(), grid->CellWidth + grid->CellWidth * 2 / 3);
  const TPoint cell = grid->ClientToScreen({4 * grid->CellWidth - grid->CellWidth / 3, grid->CellHeight - grid->CellHeight / 3});
  EXPECT_EQ(preview->Left(), cell.X);
  EXPECT_EQ(preview->Top(), cell.Y);
  // Soon after a press and inside the cell-sized middle: a double-click, which inserts.
  preview->PassPress(preview->Width() / 2, preview->Height() / 2, true);
  EXPECT_EQ(owner_.DblClicks, 1);
  EXPECT_FALSE(grid->Enlarged) << "the double-click shows the character without enlarging it";
  // Otherwise a press on the cell under that point.
  grid->SelectChar(grid->Codes[20], "", kCharMapUnset, true);
  // The point 2, 2 is in the overhanging margin. Under it lies the cell one row up and one column
  // to the left, row 0 and column 3. Although the press comes soon after another, it is not a
  // double-click outside the middle.
  preview->PassPress(2, 2, true);
  EXPECT_EQ(owner_.DblClicks, 1);
  EXPECT_TRUE(grid->Pressed);
  EXPECT_EQ(grid->SelectedIndex, 3) << "the press lands on the cell above and to the left";
  // Cancel mode ends a press without the button being released, so it has to clear Pressed as
  // well.
  grid->Perform(win::WM_CANCELMODE, 0, 0);
  EXPECT_FALSE(grid->Pressed);
  // Losing the focus hides it.
  FocusElsewhere();
  EXPECT_FALSE(preview->Visible());
}

TEST_F(CharMapGrid, GoldenGridWithTheFakeFont) {
  TCharMap* grid = MakeGrid();
  owner_.Current = grid;
  // Here the code itself is passed, 65 for the letter A, and not a position in Codes.
  grid->SelectChar(65, "", kCharMapUnset, false);
  // Without a border, and with a client area that leaves 10 pixels around the grid, the captured
  // picture does not depend on a window frame.
  form_->SetBorderStyle(bsNone);
  form_->SetClientSize(grid->Left() + grid->Width() + 10, grid->Top() + grid->Height() + 10);
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form_->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/char-map");
}

}  // namespace
}  // namespace qv::test
