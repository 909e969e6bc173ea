// The main window's toolbars being customised: the advanced tooltip of a toolbar button, the
// drags that edit a toolbar, the rows of a side toolbar and the Customize Toolbars dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "TestSupport/PaintImages.h"
#include "document/model/FontManager.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "framework/RichViewer.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"
#include "platform/window/WindowPaint.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarExtHint.h"
#include "shell/CommandManager.h"
#include "shell/HotKeyManager.h"
#include "shell/MainBars.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarCustomizing.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace qv {
namespace {

using namespace test;

uint32_t gCustomizeTicks = 50000;

class CustomizeBarsWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    SetTickSource([] { return gCustomizeTicks; });
    CreateToolbarManager();
    SetToolbarImageSize(true, 1);
    Options().View.Toolbars = 1;
    Options().View.ToolbarStyle = 0;
    Options().View.ToolbarAlign = 0;
    Options().View.DocBar = true;
    Options().View.DocBarAlign = 2;
    Options().View.DocBarRows = 1;
    Main().SetBounds(0, 0, 1000, 700);
    InstallMainBars(Main());
  }
  void TearDown() override {
    SetToolbarCustomisation(false, -1);
    SetClickedToolbar(-1);
    ToolbarRebuildPending() = ToolbarResizeSetupPending() = false;
    UninstallMainBars();
    FreeMain();
    FreeToolbarManager();
    DoneToolbarUnit();
    SetTickSource(nullptr);
    MainWindowFixture::TearDown();
  }
  TCommandBarBand& Band() { return *MainBars()->Band(); }
  void ShowMain() {
    OpenDoc();
    Main().Show();
    win::SetActiveWindow(Main().Handle());
    Main().UpdateUI();
    app_->ProcessMessages();
  }
  TCommandBarButton* ButtonOf(TCommandBar& bar, int32_t id) {
    for (int32_t k = 0; k < bar.GetControlCount(); ++k)
      if (auto* b = dynamic_cast<TCommandBarButton*>(bar.GetControl(k)); b && b->Tag == id && !b->IsDropDownPart)
        return b;
    return nullptr;
  }
  void PointAt(TControl& control) {
    const TPoint p = control.ClientToScreen({control.Width() / 2, control.Height() / 2});
    win::SetCursorPos(p.X, p.Y);
    control.Perform(CM_MOUSEENTER);
  }
  void Tick(uint32_t ms) {
    gCustomizeTicks += ms;
    Band().CheckPopups();
  }
};

// The tooltip of Save shows on the first tick after more than 3000 ms of rest, as narrow as its
// lines allow, with the help context for F1; leaving the button hides it and drops the context.
TEST_F(CustomizeBarsWindowTest, AdvancedTooltipAfterTheHoverDelay) {
  // The tooltip's text in the fake face: every character 6 pixels wide, lines 12 high.
  fonts::TFakeFontScope fonts;
  gdi::IGdiTextRenderer* previousRenderer = gdi::SetTextRenderer(&fonts::FontRenderer());
  fonts::TFakeFontSpec face;
  face.Advance = 6;
  face.Ascent = 9;
  face.Descent = 3;
  face.PatternedGlyphs = true;
  fonts.System().DefaultSpec = face;
  fonts.System().SetFamilies({{"Arial", 0, fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE}});
  gdi::ResetSysColors();
  TFontManager fontManager;
  TFontManager* previousManager = FontManager();
  SetFontManager(&fontManager);
  struct TRestoreFonts {
    TFontManager* Manager;
    gdi::IGdiTextRenderer* Renderer;
    ~TRestoreFonts() {
      FreeExtHintWindow();
      SetFontManager(Manager);
      gdi::SetTextRenderer(Renderer);
    }
  } restoreFonts{previousManager, previousRenderer};
  ShowMain();
  TCommandBar* bar = Band().Bars[0];
  ASSERT_TRUE(bar->AdvancedHints);
  TCommandBarButton* save = ButtonOf(*bar, 180);
  ASSERT_NE(save, nullptr);
  PointAt(*save);
  EXPECT_EQ(bar->HintCommand, 180);
  Tick(3000);
  EXPECT_FALSE(IsCommandExtHintShowing(*bar));
  Tick(1);
  ASSERT_TRUE(IsCommandExtHintShowing(*bar));
  TCommandBarExtHintWindow* window = ExtHintWindow(false);
  int32_t context = 0;
  const std::string text = M().GetCommandHint(180, context);
  EXPECT_EQ(HotKeys().HelpContext(), static_cast<uint32_t>(context));
  EXPECT_EQ(window->Viewer->Text(), text);
  const int32_t width = window->Viewer->Width();
  EXPECT_EQ(width % kExtHintStep, 0);
  EXPECT_GE(width, ExtHintLeastWidth());
  EXPECT_LE(width, ExtHintStartWidth());
  EXPECT_EQ(window->Viewer->Height(), 2 * kExtHintMargin + window->Viewer->LineCount() * window->Viewer->LineHeight());
  // Below the toolbar, right of it.
  TRect shown{};
  win::GetWindowRect(window->Handle(), shown);
  const TPoint barOrigin = bar->ClientToScreen({0, 0});
  EXPECT_EQ(shown.Top, barOrigin.Y + bar->Height() + 3);
  app_->ProcessMessages();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(window->Handle(), false, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/shell/advanced-tooltip");
  // Still over the button: it stays; away from it: hidden, no help context.
  Tick(50);
  EXPECT_TRUE(IsCommandExtHintShowing(*bar));
  win::SetCursorPos(500, 600);
  Tick(50);
  EXPECT_FALSE(IsCommandExtHintShowing(*bar));
  EXPECT_EQ(HotKeys().HelpContext(), 0u);
  // Switched off: no timing at all.
  bar->AdvancedHints = false;
  PointAt(*save);
  Tick(4000);
  EXPECT_FALSE(IsCommandExtHintShowing(*bar));
}

TEST_F(CustomizeBarsWindowTest, HideAllCommandExtHintsHidesTheShownTooltip) {
  ShowMain();
  TCommandBar* bar = Band().Bars[0];
  TCommandBarButton* save = ButtonOf(*bar, 180);
  ASSERT_NE(save, nullptr);
  PointAt(*save);
  Tick(3001);
  ASSERT_TRUE(IsCommandExtHintShowing(*bar));
  HideAllCommandExtHints();
  EXPECT_FALSE(IsCommandExtHintShowing(*bar));
  EXPECT_EQ(HotKeys().HelpContext(), 0u);
  EXPECT_EQ(bar->HoverStart, 0u);
}

}  // namespace
}  // namespace qv
