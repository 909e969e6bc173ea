// The Format Palette page: how items are drawn (size limits, symbol fonts, the red frames of
// the brush's item and the blue one of the highlighted item), the list and its buttons.
#include "panels/FormatPalPage.h"

#include <gtest/gtest.h>

#include "TestSupport/PaintImages.h"
#include "TestSupport/PrivateRegistry.h"
#include "TestSupport/TempDir.h"
#include "document/editing/Formatting.h"
#include "document/model/DocPictures.h"
#include "document/model/FontManager.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/Bitmap.h"
#include "foundation/Options.h"
#include "framework/AppTestSupport.h"
#include "framework/DialogForms.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class FormatPalPageTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    options_ = Options();
    previousIo_ = SetDocumentIO(&FormatsDocumentIO());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    brush_ = FormatBrush();
    SetPaletteHighlightedItem(0);
  }
  void TearDown() override {
    AppFixture::TearDown();
    SetPaletteHighlightedItem(0);
    bool changed = false;
    bool repaint = false;
    TakeFormatPaletteMarks(changed, repaint);
    FormatBrush() = brush_;
    FreeFormatPalette();
    SetDocStyles(previousStyles_);
    SetDocumentIO(previousIo_);
    FreeStyleManager();
    Options() = options_;
  }
  win::test::TFakeTextScope text_;
  TTestDir dir_;
  TPrivateRegistry registry_{dir_.Path("registry")};
  IDocumentIO* previousIo_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  TFormatBrush brush_;
  TOptions options_;
};

TEST_F(FormatPalPageTest, ItemsDrawWithinFourToFourteenPointsAndInTheDefaultFontForSymbols) {
  TFormatPalette& palette = FormatPalette();
  TCharFormat big;
  big[caSize] = 144;
  const int32_t item = palette.AddItem(&big);
  EXPECT_EQ(PaletteItemDrawFormat(item + 1)[caSize], 28);
  EXPECT_EQ(PaletteItemDrawFormat(11)[caSize], 16) << "Font Size 8pt";
  EXPECT_EQ(PaletteItemDrawFormat(1)[caSize], 22) << "No formatting: 11 points";
  EXPECT_EQ(PaletteItemDrawFormat(2)[caBold], 1);
  // A symbol font is drawn in the default font.
  TFontManager* previous = FontManager();
  {
    TFontManager fonts;
    SetFontManager(&fonts);
    TCharFormat symbols;
    symbols[caFont] = fonts.RegisterFont("Wingdings", kMixed, false);
    const int32_t wingdings = palette.AddItem(&symbols);
    EXPECT_EQ(fonts.FontDisplayName(symbols[caFont]), "Wingdings");
    EXPECT_EQ(PaletteItemDrawFormat(wingdings + 1)[caFont], DefaultCharFormat()[caFont]);
    SetFontManager(previous);
  }
}

TEST_F(FormatPalPageTest, TheBrushesItemHasThreeRedFramesAndTheHighlightedOneABlueFrame) {
  FormatPalette();
  TBitmap bitmap;
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(120, 28);
  const TRect rect{0, 0, 120, 28};
  DrawPaletteItem(bitmap.Canvas(), 5, rect, 3, true, true, false);  // Bold Red, current
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(bitmap.Canvas().PixelAt(i, 14), 0x0000FFu) << i;
  DrawPaletteItem(bitmap.Canvas(), 5, rect, 3, true, false, true);
  EXPECT_EQ(bitmap.Canvas().PixelAt(3, 14), 0xFF0000u);
  DrawPaletteItem(bitmap.Canvas(), 5, rect, 3, true, false, false);
  EXPECT_EQ(bitmap.Canvas().PixelAt(3, 14), 0xFFFFFFu);
  EXPECT_EQ(bitmap.Canvas().PixelAt(1, 14), 0xC0C0C0u);
  // The item equal to the brush, as the palette's, is the current one.
  FormatBrush().CharFormat = FormatPalette().Item(4)->CharDiff;
  FormatBrush().ParFormat = FormatPalette().Item(4)->ParDiff;
  FormatBrush().Description = "Bold Red";
  EXPECT_TRUE(PaletteItemIsCurrent(5));
}

TEST_F(FormatPalPageTest, TheListHasAnEntryAnItemAndTheButtonsFollowTheHighlight) {
  TTestForm* form = Form({0, 0, 300, 500});
  auto* page = new TFormatPalManager(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 220, 420);
  page->RefreshPalettePage();
  EXPECT_EQ(page->ItemList->Items()->GetCount(), 22);
  EXPECT_EQ(page->ItemList->GetItemIndex(), 0);
  EXPECT_FALSE(page->UpBtn->Enabled());
  EXPECT_TRUE(page->DownBtn->Enabled());
  page->MoveClick(-1);
  EXPECT_EQ(FormatPalette().Item(0)->Name, "No formatting");
  page->MoveClick(1);
  EXPECT_EQ(FormatPalette().Item(1)->Name, "No formatting");
  EXPECT_EQ(page->ItemList->GetItemIndex(), 1);
  EXPECT_TRUE(page->UpBtn->Enabled());
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(page->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/panels/format-palette-page");
}

TEST_F(FormatPalPageTest, TheRefreshReloadsOnlyWhenMarkedAndTheButtonsFollowTheHighlight) {
  TTestForm* form = Form({0, 0, 300, 500});
  auto* page = new TFormatPalManager(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 220, 420);
  page->RefreshPalettePage();
  ASSERT_EQ(page->ItemList->Items()->GetCount(), 22);
  // A change made without the mark is not seen; the mark reloads once and is cleared.
  FormatPalette().AddItem(nullptr);
  Options().Internal.StlPal_ShowDesc = !Options().Internal.StlPal_ShowDesc;
  page->RefreshPalettePage();
  EXPECT_EQ(page->ItemList->Items()->GetCount(), 22);
  EXPECT_NE(page->DescChkBx->Checked(), Options().Internal.StlPal_ShowDesc);
  AddPaletteItem(nullptr);
  page->RefreshPalettePage();
  EXPECT_EQ(page->ItemList->Items()->GetCount(), 24);
  EXPECT_EQ(page->ItemList->GetItemIndex(), 23);
  EXPECT_EQ(page->DescChkBx->Checked(), Options().Internal.StlPal_ShowDesc);
  bool changed = true;
  bool repaint = true;
  TakeFormatPaletteMarks(changed, repaint);
  EXPECT_FALSE(changed);
  EXPECT_FALSE(repaint);
  EXPECT_FALSE(page->DownBtn->Enabled()) << "the last item";
  SetPaletteHighlightedItem(0);
  page->RefreshPalettePage();
  EXPECT_FALSE(page->UpBtn->Enabled());
  EXPECT_TRUE(page->DownBtn->Enabled());
}

TEST_F(FormatPalPageTest, HintsDescribeTheItemWithItsHotKeyOnlyWithDescriptionsOn) {
  TStyleServices services = StyleServices();
  services.DescribeFormat = [](const TCharFormat& chars, const TParFormat&, const std::string&, uint32_t) {
    return std::string(chars[caBold] == 1 ? "bold" : "");
  };
  services.HotKeyText = [](uint32_t key) { return key == 0x3104 ? std::string("Ctrl+1") : std::string(); };
  const TStyleServices previous = SetStyleServices(services);
  TTestForm* form = Form({0, 0, 300, 500});
  auto* page = new TFormatPalManager(form);
  page->SetParent(form);
  page->SetBounds(0, 0, 220, 420);
  page->RefreshPalettePage();
  FormatPalette().Item(4)->HotKey = 0x3104;  // Bold Red
  const TRect bold = page->ItemList->GetItemRect(1);
  const TRect boldRed = page->ItemList->GetItemRect(4);
  const TRect none = page->ItemList->GetItemRect(0);
  Options().Internal.StlPal_ShowDesc = true;
  EXPECT_EQ(page->HintAt(bold.Left + 3, bold.Top + 3), "Bold");
  EXPECT_EQ(page->HintAt(boldRed.Left + 3, boldRed.Top + 3), "Bold (Ctrl+1)");
  EXPECT_EQ(page->HintAt(none.Left + 3, none.Top + 3), "") << "No formatting";
  THintInfo info;
  info.CursorPos = {boldRed.Left + 3, boldRed.Top + 3};
  EXPECT_EQ(page->ItemList->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(info.HintStr, u"Bold (Ctrl+1)");
  EXPECT_EQ(info.HintMaxWidth, page->ItemList->Width() * 3 / 2);
  Options().Internal.StlPal_ShowDesc = false;
  THintInfo off;
  off.CursorPos = info.CursorPos;
  EXPECT_EQ(page->ItemList->Perform(CM_HINTSHOW, 0, reinterpret_cast<LPARAM>(&off)), 1);
  SetStyleServices(previous);
}

TEST_F(FormatPalPageTest, TheBrushMenuListsEveryItemInColumnsOfTwelve) {
  TMenuItem root(nullptr);
  ASSERT_TRUE(FillFormatBrushMenu(root));
  ASSERT_EQ(root.GetCount(), 22);
  for (int32_t i = 0; i < root.GetCount(); ++i)
    EXPECT_EQ(root.GetItem(i)->Break() == mbBreak, i == 11) << i;
  TBitmap bitmap;
  bitmap.ApplySize(10, 10);
  int32_t height = 0, width = 0;
  root.GetItem(0)->OnMeasureItem(root.GetItem(0), bitmap.Canvas(), height, width);
  EXPECT_EQ(height, 28);
  EXPECT_GE(width, 50);
  EXPECT_LE(width, 300);
  // No items: the caller shows its empty menu.
  while (FormatPalette().Count() > 0) FormatPalette().DeleteItem(0);
  TMenuItem empty(nullptr);
  EXPECT_FALSE(FillFormatBrushMenu(empty));
}

}  // namespace
}  // namespace qv::test
