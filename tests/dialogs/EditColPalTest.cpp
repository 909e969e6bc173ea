// The colour palette: its custom cell, its geometry, the palette editor's list rules and what
// the program palette saves, the pop-up closing on Esc and where it opens.
#include "dialogs/EditColPal.h"

#include <gtest/gtest.h>

#include <tuple>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "foundation/LoadSaveOptions.h"
#include "framework/MessageDialog.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Fixture for the palette tests. A palette is first written to the shared options, and the control
// then takes it from there when Rebuild runs, so a changed palette shows only after the next
// Rebuild.
class ColorPalette : public DialogFixture {
 protected:
  // Callers list the plain colours alone. The automatic colour goes in at index 0, so {0x0000FF,
  // 0x00FF00} is stored as three entries while the grid still shows two cells.
  void SetPalette(std::vector<uint32_t> colors) {
    colors.insert(colors.begin(), kAutomaticColor);
    OptionsHolder().Data().Palette = colors;
  }
  // The control is created with the form as its owner and the form is handed to Keep, so tests use
  // the returned pointer without deleting it.
  TColorPal* MakePal() {
    auto* form = Keep(new TForm(nullptr));
    form->SetBounds(50, 50, 300, 400);
    auto* pal = new TColorPal(form);
    pal->SetParent(form);
    return pal;
  }
};

TEST_F(ColorPalette, AColourNotInThePaletteShowsTheCustomCellUntilItIsAdded) {
  SetPalette({0x0000FF, 0x00FF00});
  TColorPal* pal = MakePal();
  int changes = 0;
  pal->OnPaletteChange = [&](TControl*) { ++changes; };
  // CurrentColor is set before Rebuild because the rebuild decides whether a custom cell is
  // needed.
  pal->CurrentColor = 0x00FF00;
  pal->Rebuild();
  EXPECT_FALSE(pal->HasCustomCell());
  EXPECT_FALSE(pal->AddBtn->Visible());

  pal->CurrentColor = 0x123456;
  pal->Rebuild();
  ASSERT_TRUE(pal->HasCustomCell());
  EXPECT_TRUE(pal->CustomLbl->Visible());
  EXPECT_TRUE(pal->AddBtn->Visible());
  EXPECT_EQ(pal->Colors().back(), 0x123456u);
  // The two listed colours take cells 0 and 1, so the custom cell is number 2.
  const TRect cell = pal->CellRect(2);
  EXPECT_EQ(pal->AddBtn->Left(), cell.Right);  // just right of the cell
  EXPECT_GE(cell.Left, pal->CustomLbl->Left() + pal->CustomLbl->Width());
  // Red is in the lowest byte: 0x123456 gives red 0x56 = 86, green 0x34 = 52 and blue 0x12 = 18.
  EXPECT_EQ(pal->CellHint(2), "RGB(86,52,18)");

  // Adding appends the colour to the end of the stored palette and reports one change. The custom
  // cell goes away without the test calling Rebuild again, since the colour is now listed.
  pal->AddBtnClick(pal->AddBtn);
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(OptionsHolder().Data().Palette, (std::vector<uint32_t>{kAutomaticColor, 0x0000FF, 0x00FF00, 0x123456}));
  EXPECT_FALSE(pal->HasCustomCell());
  EXPECT_FALSE(pal->CustomLbl->Visible());

  // The special values shown as bars need no custom cell; hidden bars do.
  for (auto [value, showSecond, custom] : {std::tuple{kAutomaticColor, false, false},
                                           std::tuple{0xFE000000u, true, false},
                                           std::tuple{0xFE000000u, false, true}}) {
    pal->CurrentColor = value;
    pal->ShowSpecial[1] = showSecond;
    pal->Rebuild();
    EXPECT_EQ(pal->HasCustomCell(), custom) << std::hex << value;
  }
}

TEST_F(ColorPalette, TheGridIsEightCellsWideAndGrowsByRows) {
  struct Case {
    int32_t colors;
    int32_t rows;
  };
  TColorPal* pal = MakePal();
  // The row count is the colour count divided by eight, rounded up: 8 colours fill one row, a
  // ninth opens the second, and 72 make nine full rows. No colours give no rows.
  for (const Case c : {Case{0, 0}, Case{8, 1}, Case{9, 2}, Case{72, 9}}) {
    std::vector<uint32_t> colors;
    for (int32_t i = 0; i < c.colors; ++i) colors.push_back(static_cast<uint32_t>(i) * 0x010203);
    // The same control is used for every case, so this also checks that Rebuild can shrink or grow
    // an existing grid.
    SetPalette(colors);
    pal->Rebuild();
    EXPECT_EQ(pal->Rows(), c.rows) << c.colors;
    // Eight cells of 21 pixels and a margin of 7 on both sides: 168 + 14 = 182, whatever the
    // number of colours.
    EXPECT_EQ(pal->Width(), 21 * 8 + 14) << c.colors;
    // 25 pixels for the bar, 21 for each row and for one row more, then 18. No colours give 25 +
    // 21 + 18 = 64, nine colours 25 + 63 + 18 = 106.
    EXPECT_EQ(pal->Height(), (21 + 4) + 21 * (c.rows + 1) + 18) << c.colors;
  }
  // Nine colours: the ninth starts the second row below the bar.
  SetPalette({1, 2, 3, 4, 5, 6, 7, 8, 9});
  pal->Rebuild();
  // Cell 8 is the first of the second row: left 7, top 7 + 25 + 21 = 53, and 21 pixels each way to
  // 28 and 74.
  EXPECT_EQ(pal->CellRect(8), (TRect{7, 7 + 25 + 21, 7 + 21, 7 + 25 + 42}));
  EXPECT_EQ(pal->CellRect(7).Left, 7 + 7 * 21);
  EXPECT_EQ(pal->MoreBtn->Top() + pal->MoreBtn->Height(), pal->Height() - 7);
  // A click on a cell chooses it.
  int selects = 0;
  pal->OnSelect = [&](TControl*) { ++selects; };
  uint32_t value = 0;
  // The point is (10, 58), 3 pixels right of and 5 below the corner of cell 8, so the lookup
  // yields the ninth colour. ValueAt only finds the value; Choose is what sets it and raises
  // OnSelect.
  ASSERT_TRUE(pal->ValueAt(10, 7 + 25 + 21 + 5, value));
  pal->Choose(value);
  EXPECT_EQ(pal->CurrentColor, 9u);
  EXPECT_EQ(selects, 1);
}

TEST_F(ColorPalette, TheEditorsListRulesAndWhatThePaletteSaves) {
  SetPalette({0x10, 0x20, 0x30});
  auto* form = Keep(new TEditColPalFrm(nullptr));
  // The editor reads the palette when it is created and opens with the first colour selected,
  // which is why it cannot be moved up. The automatic colour is not among the listed ones.
  EXPECT_EQ(form->LstBx->GetItemIndex(), 0);
  EXPECT_FALSE(form->UpBtn->Enabled());
  EXPECT_TRUE(form->DownBtn->Enabled());
  form->LstBx->SetItemIndex(2);
  form->DelBtnClick(form->DelBtn);  // the last: the one before is selected
  EXPECT_EQ(form->ListColors(), (std::vector<uint32_t>{0x10, 0x20}));
  EXPECT_EQ(form->LstBx->GetItemIndex(), 1);
  form->LstBx->SetItemIndex(0);
  form->DelBtnClick(form->DelBtn);  // not the last: the next one moves up
  EXPECT_EQ(form->LstBx->GetItemIndex(), 0);
  form->DelBtnClick(form->DelBtn);
  // With the list empty there is no selection, and the buttons that need one are disabled.
  EXPECT_EQ(form->LstBx->GetItemIndex(), -1);
  EXPECT_FALSE(form->DelBtn->Enabled());
  EXPECT_FALSE(form->EditBtn->Enabled());

  // "&New...": a listed colour is selected, a new one appended.
  uint32_t picked = 0x40;
  // NewBtnClick gets its colour from this callback, and true means that one was chosen. The
  // variable is captured by reference so that each click below can pick another colour.
  form->PickColor = [&](uint32_t& c) { c = picked; return true; };
  form->NewBtnClick(nullptr);
  picked = 0x50;
  form->NewBtnClick(nullptr);
  picked = 0x40;
  // 0x40 is already listed, so the list stays at two entries and the selection goes back from
  // index 1 to index 0.
  form->NewBtnClick(nullptr);
  EXPECT_EQ(form->ListColors(), (std::vector<uint32_t>{0x40, 0x50}));
  EXPECT_EQ(form->LstBx->GetItemIndex(), 0);
  // The selection moves with the colour: 0x40 goes from index 0 to 1 and stays selected.
  form->DownBtnClick(nullptr);
  EXPECT_EQ(form->ListColors(), (std::vector<uint32_t>{0x50, 0x40}));
  EXPECT_EQ(form->LstBx->GetItemIndex(), 1);

  // An emptied palette saves "?" and loads back empty; the defaults save "".
  EXPECT_EQ(EncodePalette({kAutomaticColor}), "?");
  EXPECT_EQ(DecodePalette("?"), std::vector<uint32_t>{kAutomaticColor});
  form->RestoreBtnClick(nullptr);
  ASSERT_EQ(form->ListColors().size(), 72u);
  // Restoring copies the defaults as they are, repeated colour included, although "&New..." would
  // not append a colour already listed.
  EXPECT_EQ(form->ListColors()[18], form->ListColors()[24]);  // the one colour listed twice
  // ListColors leaves out the automatic colour, so it is put in front again to give the full
  // palette that the encoder compares with the defaults.
  std::vector<uint32_t> palette{kAutomaticColor};
  for (uint32_t c : form->ListColors()) palette.push_back(c);
  EXPECT_EQ(EncodePalette(palette), "");
}

TEST_F(ColorPalette, EscClosesThePopupWithoutChangingTheColour) {
  SetPalette({0x0000FF});
  auto* popup = Keep(new TColorPalForm(nullptr));
  int selects = 0;
  popup->Pal->OnSelect = [&](TControl*) { ++selects; };
  popup->Pal->CurrentColor = 0x0000FF;
  popup->Popup(100, 100);
  Drain();
  ASSERT_TRUE(popup->Visible());
  // The popup takes its client width from the palette it holds.
  EXPECT_EQ(popup->GetClientWidth(), popup->Pal->Width());
  uint16_t key = VK_ESCAPE;
  // The key goes straight to the form's handler, so the test does not depend on which window has
  // the focus.
  popup->KeyDown(key, {});
  EXPECT_FALSE(popup->Visible());
  EXPECT_EQ(popup->Pal->CurrentColor, 0x0000FFu);
  EXPECT_EQ(selects, 0);
}

TEST_F(ColorPalette, GoldenDefaultPalette) {
  const auto& defaults = DefaultPaletteColors();
  SetPalette({defaults.begin(), defaults.end()});
  auto* form = Keep(new TForm(nullptr));
  form->SetBorderStyle(bsNone);
  auto* pal = new TColorPal(form);
  pal->SetParent(form);
  pal->CurrentColor = kAutomaticColor;
  pal->Rebuild();
  // The size is known only after Rebuild, so the borderless form is fitted to the palette here,
  // before it is shown and captured.
  form->SetClientSize(pal->Width(), pal->Height());
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/color-palette");
}

TEST_F(ColorPalette, TheComboBoxDropsThePaletteAndReportsTheChoice) {
  auto* form = Keep(new TForm(nullptr));
  auto* combo = new TColorPalComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 120, 22);
  int32_t changes = 0;
  combo->OnChange = [&changes](TControl*) { ++changes; };
  combo->Pal().CurrentColor = kAutomaticColor;
  form->Show();
  Drain();
  combo->DropDown();
  Drain();
  EXPECT_TRUE(combo->PalForm->Visible());
  EXPECT_FALSE(combo->GetDroppedDown());  // the palette instead of the list
  // One choice does three things: it closes the popup, raises the combo box's OnChange once and
  // becomes the box's colour.
  combo->Pal().Choose(0x0000FF);
  EXPECT_FALSE(combo->PalForm->Visible());
  EXPECT_EQ(changes, 1);
  EXPECT_EQ(combo->Color(), 0x0000FFu);
}

// The box holds no items: its field still shows the current colour, a bar of a plain colour,
// a special entry's swatch, or nothing for no colour.
TEST_F(ColorPalette, TheComboBoxFieldShowsTheCurrentColour) {
  auto* form = Keep(new TForm(nullptr));
  form->SetBounds(50, 50, 200, 60);
  auto* combo = new TColorPalComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 120, 22);
  combo->Pal().Specials[0] = TColorPalSpecial{kAutomaticColor, 0x00FF00, "Auto"};
  form->Show();
  Drain();
  // Reads one pixel at half the height, at a fraction of the width: in an image 120 wide, 0.04 is
  // column 4 and 0.3 is column 36. UpdateWindow comes first so that painting still pending after
  // Invalidate is done before the capture.
  auto pixelAt = [&](double across) {
    win::UpdateWindow(form->Handle());
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(combo->Handle(), true, image));
    return image.At(static_cast<int32_t>(image.Width * across), image.Height / 2);
  };
  struct Case {
    const char* name;
    uint32_t color;
    double across;  // where the field is looked at
    uint32_t pixel;  // 0x00RRGGBB
  };
  // Colours have red in the low byte and captured pixels have it in the high one, so 0x0000FF is
  // expected as 0xFF0000. The swatch is looked at close to the left edge, where a special entry
  // draws it.
  const Case cases[] = {
      {"a plain colour fills a bar", 0x0000FF, 0.5, 0xFF0000},
      {"another colour", 0xFF0000, 0.3, 0x0000FF},
      {"the automatic entry shows its swatch", kAutomaticColor, 0.04, 0x00FF00},
      {"no colour shows nothing", kNoColor, 0.5, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    combo->Pal().CurrentColor = c.color;
    combo->Invalidate();
    EXPECT_EQ(pixelAt(c.across), c.pixel) << c.name;
  }
  EXPECT_EQ(combo->Items()->GetCount(), 0);
}

TEST_F(ColorPalette, ThePopupOpensUnderItsControlInsideTheWorkArea) {
  const TRect work{0, 0, 1000, 700};
  const TSize size{176, 250};
  struct Case {
    const char* name;
    TRect control;
    bool themes;
    TPoint at;
  };
  // Third case: 952 + 176 passes the right edge at 1000, so the left becomes 1000 - 176 = 824.
  // Fourth: 622 + 250 passes 700, so the popup ends at the control's top, 600 - 250 = 350. Fifth:
  // above would be 200 - 250 = -50, which is held at 0.
  const Case cases[] = {
      {"under the left edge, 2 further without themes", {100, 100, 220, 122}, false, {102, 122}},
      {"under the left edge with themes", {100, 100, 220, 122}, true, {100, 122}},
      {"moved left to end inside the work area", {950, 100, 1000, 122}, false, {824, 122}},
      {"above when it does not fit below", {100, 600, 220, 622}, false, {102, 350}},
      {"never above the work area's top", {100, 200, 220, 600}, false, {102, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TPoint at = ColorPalPopupPlace(c.control, size, work, c.themes);
    EXPECT_EQ(at.X, c.at.X);
    EXPECT_EQ(at.Y, c.at.Y);
  }
}

TEST_F(ColorPalette, TheComboBoxPaletteOpensUnderItsLeftEdgeOrAboveNearTheBottom) {
  const TRect work = GetMainMonitorWorkArea();
  auto* form = Keep(new TForm(nullptr));
  form->SetBorderStyle(bsNone);
  auto* combo = new TColorPalComboBox(form);
  combo->SetParent(form);
  combo->SetBounds(8, 8, 120, 22);
  combo->Pal().CurrentColor = kAutomaticColor;
  for (const bool nearBottom : {false, true}) {
    SCOPED_TRACE(nearBottom ? "near the bottom" : "with room below");
    // Near the bottom the box ends 8 + 22 = 30 pixels below the form's top, which leaves 10 pixels
    // of the work area, too few for the palette.
    form->SetBounds(work.Left + 40, nearBottom ? work.Bottom - 40 : work.Top + 40, 200, 40);
    form->Show();
    Drain();
    // Taken anew in each round, after the form has moved, as the popup is placed in screen
    // coordinates.
    const TPoint screen = form->ClientToScreen({combo->Left(), combo->Top()});
    combo->DropDown();
    Drain();
    ASSERT_TRUE(combo->PalForm->Visible());
    EXPECT_EQ(combo->PalForm->Left(), screen.X + 2);  // no visual themes here
    if (nearBottom) {
      EXPECT_EQ(combo->PalForm->Top() + combo->PalForm->Height(), screen.Y);
    } else {
      EXPECT_EQ(combo->PalForm->Top(), screen.Y + combo->Height());
    }
    // The palette is closed so that the second round opens it again at the new place.
    combo->PalForm->Hide();
  }
}

}  // namespace
}  // namespace qv::test
