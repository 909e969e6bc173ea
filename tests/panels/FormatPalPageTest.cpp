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
#include "framework/Menus.h"
#include "panels/FormatPalManager.h"
#include "panels/FormatPalette.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowPaint.h"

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
