// Owner-drawn menu items: their measured sizes, where the caption and the hot-key text land,
// the hidden accelerators of menu-bar items, and an open pop-up menu against its golden.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "framework/AppTestSupport.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ResourcePictures.h"
#include "foundation/UiHelpers.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/WindowBackend.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

int32_t SystemMenuHeight() {
  win::NONCLIENTMETRICSA metrics;
  metrics.cbSize = win::kNonClientMetricsSizeA;
  win::SystemParametersInfoA(win::SPI_GETNONCLIENTMETRICS, metrics.cbSize, &metrics, 0);
  return metrics.iMenuHeight;
}

// Square cells of 16 pixels: cell 0 blue with a yellow centre, cell 1 green.
class TTestStrip {
 public:
  TTestStrip() {
    bitmap_.ApplyPixelFormat(pf24bit);
    bitmap_.ApplySize(32, 16);
    TCanvas& c = bitmap_.Canvas();
    c.Brush().ApplyColor(0xC00000);
    c.FillRectangle({0, 0, 16, 16});
    c.Brush().ApplyColor(0x00FFFF);
    c.FillRectangle({5, 5, 11, 11});
    c.Brush().ApplyColor(0x00A000);
    c.FillRectangle({16, 0, 32, 16});
    SetToolbarImageStrip(&bitmap_, 16);
  }
  ~TTestStrip() { SetToolbarImageStrip(nullptr, 0); }
  TTestStrip(const TTestStrip&) = delete;
  TTestStrip& operator=(const TTestStrip&) = delete;

 private:
  TBitmap bitmap_;
};

// The shown pop-up menu windows.
std::vector<win::HWND> MenuWindows() {
  std::vector<win::HWND> out;
  win::EnumThreadWindows(
      [](win::HWND wnd, LPARAM p) {
        char name[16] = {};
        win::GetClassNameA(wnd, name, sizeof name);
        if (std::string(name) == win::kMenuClassName && win::IsWindowVisible(wnd))
          reinterpret_cast<std::vector<win::HWND>*>(p)->push_back(wnd);
        return true;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// A small-glyph strip of one 16 x 16 glyph: a red square on the strip's transparent colour.
class TTestGlyphs {
 public:
  TTestGlyphs() {
    bitmap_.ApplyPixelFormat(pf24bit);
    bitmap_.ApplySize(16, 16);
    TCanvas& c = bitmap_.Canvas();
    c.Brush().ApplyColor(kGlyphStripTransparent);
    c.FillRectangle({0, 0, 16, 16});
    c.Brush().ApplyColor(0x0000C0);
    c.FillRectangle({3, 3, 13, 13});
    previous_ = SetSharedGlyphs(&bitmap_);
  }
  ~TTestGlyphs() { SetSharedGlyphs(previous_); }
  TTestGlyphs(const TTestGlyphs&) = delete;
  TTestGlyphs& operator=(const TTestGlyphs&) = delete;

 private:
  TBitmap bitmap_;
  TBitmap* previous_ = nullptr;
};

class MenuDrawTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    dialogFontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);  // measures unscaled
    cues_ = win::KeyboardCuesShown();
    win::SetKeyboardCuesShown(false);
    menuHeight_ = SystemMenuHeight();
  }
  void TearDown() override {
    win::SetKeyboardCuesShown(cues_);
    SetDialogFontHeight(dialogFontHeight_);
    AppFixture::TearDown();
  }

  std::unique_ptr<TMenuItem> Item(const char* caption) {
    auto item = std::make_unique<TMenuItem>(nullptr);
    item->SetCaption(caption);
    return item;
  }
  // A bitmap of the size filled with a colour no item draws.
  static std::unique_ptr<TBitmap> Sheet(int32_t width, int32_t height) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->ApplyPixelFormat(pf24bit);
    bitmap->ApplySize(width, height);
    bitmap->Canvas().Brush().ApplyColor(0xFF00FF);
    bitmap->Canvas().FillRectangle({0, 0, width, height});
    return bitmap;
  }
  // The columns holding the colour, as [first, last].
  static std::pair<int32_t, int32_t> ColumnsOf(TBitmap& bitmap, TColorRef color) {
    std::pair<int32_t, int32_t> span{bitmap.WidthValue(), -1};
    for (int32_t y = 0; y < bitmap.HeightValue(); ++y)
      for (int32_t x = 0; x < bitmap.WidthValue(); ++x)
        if (bitmap.Canvas().PixelAt(x, y) == color) {
          span.first = std::min(span.first, x);
          span.second = std::max(span.second, x);
        }
    return span;
  }
  static int32_t CountOf(TBitmap& bitmap, TColorRef color) {
    int32_t n = 0;
    for (int32_t y = 0; y < bitmap.HeightValue(); ++y)
      for (int32_t x = 0; x < bitmap.WidthValue(); ++x) n += bitmap.Canvas().PixelAt(x, y) == color;
    return n;
  }

  win::test::TFakeTextScope text_;  // every character 6 pixels wide, lines 12 high
  int32_t dialogFontHeight_ = 0;
  bool cues_ = false;
  int32_t menuHeight_ = 0;
};

TEST_F(MenuDrawTest, ItemsMeasureTheirBoxTextAndHotKeyText) {
  TTestStrip strip;
  const int32_t h = menuHeight_;
  struct Case {
    const char* Caption;
    bool TopLevel;
    int32_t Image;
    int32_t Glyph;
    int32_t Width;
    int32_t Height;
  };
  // Below the top level: the glyph box 18 (26 with an image), the image area 15, the text
  // and 7; a tab adds 15 between the text and its hot-key text. A bar item without image or glyph: the text only.
  const Case cases[] = {
      {"&Open\tCtrl+O", false, -1, -1, 18 + 15 + 4 * 6 + 6 * 6 + 15 + 7, h + 1},
      {"&Open", false, -1, -1, 18 + 15 + 4 * 6 + 7, h + 1},
      {"&Save", false, 0, -1, 26 + 15 + 4 * 6 + 7, h + 1},
      {"&Save", false, 2, -1, 18 + 15 + 4 * 6 + 7, h + 1},  // no such cell: no image
      {"&File", true, -1, -1, -7 + 4 * 6 + 7, h},
      {"&File", true, -1, 3, 18 + 4 * 6 + 7, h},
      {"&File", true, 1, -1, 26 + 4 * 6 + 7, h},
      {"-", false, -1, -1, -2 + 7, 8 + 1},
      {"", false, -1, -1, 18 + 15 + 6 + 7, h + 1},  // measured as a blank
      {"&", false, -1, -1, 18 + 15 + 6 + 7, h + 1},
  };
  auto sheet = Sheet(8, 8);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.Caption) + (c.TopLevel ? " top" : " below"));
    auto item = Item(c.Caption);
    item->SetImageIndex(c.Image);
    item->SetGlyphIndex(c.Glyph);
    int32_t width = 0, height = 0;
    item->MeasureItem(sheet->Canvas(), width, c.TopLevel, height);
    EXPECT_EQ(width, c.Width);
    EXPECT_EQ(height, c.Height);
  }
  // OnMeasureItem has the last word.
  auto item = Item("&Open");
  item->OnMeasureItem = [](TMenuItem*, TCanvas&, int32_t& height, int32_t& width) {
    height = 30;
    width += 100;
  };
  int32_t width = 0, height = 0;
  item->MeasureItem(sheet->Canvas(), width, false, height);
  EXPECT_EQ(width, 18 + 15 + 4 * 6 + 7 + 100);
  EXPECT_EQ(height, 30);
}

TEST_F(MenuDrawTest, TheHotKeyTextEndsTwentyPixelsFromTheRightEdge) {
  const gdi::COLORREF text = gdi::GetSysColor(gdi::COLOR_MENUTEXT);
  for (const int32_t width : {160, 200}) {
    SCOPED_TRACE(width);
    auto item = Item("&Open\tCtrl+O");
    auto sheet = Sheet(width, menuHeight_ + 1);
    item->DrawItem(sheet->Canvas(), {0, 0, width, menuHeight_ + 1}, false, 0);
    const auto columns = ColumnsOf(*sheet, text);
    // The caption starts right of the glyph box (2 + menu height - 2, widened by 2) + 4; a
    // glyph is one pixel narrower than its advance.
    EXPECT_EQ(columns.first, menuHeight_ + 6);
    EXPECT_EQ(columns.second, width - 20 - 2);
    // Nothing is left of the background colour.
    EXPECT_EQ(CountOf(*sheet, 0xFF00FF), 0);
  }
}

// A selected bar item keeps the menu colours and is sunken; an unselected one sits a pixel
// higher.
TEST_F(MenuDrawTest, ASelectedBarItemIsSunkenNotHighlighted) {
  const gdi::COLORREF menu = gdi::GetSysColor(gdi::COLOR_MENU);
  const gdi::COLORREF text = gdi::GetSysColor(gdi::COLOR_MENUTEXT);
  auto item = Item("File");
  const int32_t h = menuHeight_;
  auto textTop = [&](TBitmap& sheet) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < 40; ++x)
        if (sheet.Canvas().PixelAt(x, y) == text) return y;
    return -1;
  };
  auto selected = Sheet(40, h);
  item->DrawItem(selected->Canvas(), {0, 0, 40, h}, true, win::ODS_SELECTED);
  EXPECT_EQ(selected->Canvas().PixelAt(0, 0), gdi::GetSysColor(gdi::COLOR_BTNSHADOW));
  EXPECT_EQ(selected->Canvas().PixelAt(39, h - 1), gdi::GetSysColor(gdi::COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(selected->Canvas().PixelAt(2, 2), menu);
  EXPECT_EQ(CountOf(*selected, gdi::GetSysColor(gdi::COLOR_HIGHLIGHT)), 0);
  auto plain = Sheet(40, h);
  item->DrawItem(plain->Canvas(), {0, 0, 40, h}, true, 0);
  EXPECT_EQ(plain->Canvas().PixelAt(0, 0), menu);
  EXPECT_EQ(textTop(*plain), textTop(*selected) - 1);
  // The text starts 4 pixels in: the empty glyph box of a bar item, widened, plus 2.
  EXPECT_EQ(ColumnsOf(*plain, text).first, 4);
}

TEST_F(MenuDrawTest, BarItemsHideTheirAcceleratorsOnlyWhenAskedAndCuesAreOff) {
  const gdi::COLORREF text = gdi::GetSysColor(gdi::COLOR_MENUTEXT);
  TMainMenu bar(nullptr);
  TPopupMenu popup(nullptr);
  auto draw = [&](TMenu& menu, uint32_t state, bool cues) {
    win::SetKeyboardCuesShown(cues);
    auto* item = new TMenuItem(nullptr);
    item->SetCaption("&File");
    menu.Items()->Add(item);
    auto sheet = Sheet(60, menuHeight_);
    item->DrawItem(sheet->Canvas(), {0, 0, 60, menuHeight_}, true, state);
    delete item;
    return CountOf(*sheet, text);
  };
  const int32_t shown = draw(popup, 0, false);
  const int32_t hidden = draw(bar, win::ODS_NOACCEL, false);
  EXPECT_LT(hidden, shown);  // the underline of F is gone
  EXPECT_EQ(draw(bar, 0, false), shown);
  EXPECT_EQ(draw(bar, win::ODS_NOACCEL, true), shown);
  EXPECT_EQ(draw(popup, win::ODS_NOACCEL, false), shown);
}

// The pop-up list window measures and draws every item: the image item highlighted (raised
// box), a checked image item (sunken, dithered box), a checked plain item (our check mark), a
// small glyph on the menu colour, a disabled item (embossed), a disabled checked item (a
// plain mark, no edge), a separator and the default item (bold).
TEST_F(MenuDrawTest, AnOpenOwnerDrawnPopupMatchesTheGolden) {
  TTestStrip strip;
  TTestGlyphs glyphs;
  win::SetKeyboardCuesShown(true);
  Form();
  TPopupMenu menu(nullptr);
  auto add = [&](const char* caption) {
    auto* item = new TMenuItem(nullptr);
    item->SetCaption(caption);
    menu.Items()->Add(item);
    return item;
  };
  add("&Save\tCtrl+S")->SetImageIndex(0);
  TMenuItem* bold = add("&Bold");
  bold->SetImageIndex(1);
  bold->SetChecked(true);
  add("&Ruler")->SetChecked(true);
  add("&Find")->SetGlyphIndex(0);
  add("&Paste\tCtrl+V")->SetEnabled(false);
  TMenuItem* wrap = add("&Wrap");
  wrap->SetChecked(true);
  wrap->SetEnabled(false);
  add("-");
  add("P&roperties")->SetDefault(true);

  win::TWindowImage image;
  backend_->Script([&] { backend_->PressKey(VK_DOWN); });
  backend_->Script([&] {
    const std::vector<win::HWND> shown = MenuWindows();
    ASSERT_EQ(shown.size(), 1u);
    ASSERT_TRUE(win::CaptureWindow(shown[0], false, image));
    backend_->PressKey(VK_ESCAPE);
  });
  menu.Popup(50, 50);
  EXPECT_EQ(backend_->ScriptLeft(), 0u);
  ASSERT_GT(image.Width, 0);
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/menus/owner-drawn-popup");
}

}  // namespace
}  // namespace qv::test
