// The main window's toolbars being customised: the advanced tooltip of a toolbar button, the
// drags that edit a toolbar, the rows of a side toolbar and the Customize Toolbars dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "TestSupport/MessageRecorder.h"
#include "TestSupport/PaintImages.h"
#include "document/model/FontManager.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "foundation/NumUtils.h"
#include "foundation/WinHelpers.h"
#include "foundation/Options.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/RichViewer.h"
#include "framework/StandardControls.h"
#include "generated/CommandIds.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/CommandBar.h"
#include "shell/CommandBarBand.h"
#include "shell/CommandBarExtHint.h"
#include "shell/CommandManager.h"
#include "shell/CustomizeToolbars.h"
#include "shell/EditFileCommands.h"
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

// The personalisation's highlight of the band stands around the whole band, over its
// toolbars (windows of their own), not only on what the toolbars leave of the band uncovered.
TEST_F(CustomizeBarsWindowTest, TheHighlightFrameStandsAroundTheToolbars) {
  ShowMain();
  app_->ProcessMessages();
  TCommandBarBand& band = Band();
  TCommandBar* first = band.Bars[0];
  ASSERT_TRUE(first->Visible());
  const TPoint origin = first->ClientToScreen({0, 0}), bandOrigin = band.ClientToScreen({0, 0});
  const TPoint inBand{origin.X - bandOrigin.X + first->Width() / 2, 0};  // the band's top edge over the bar
  ASSERT_LT(inBand.X, band.Width());
  PersonalizeHighlight() = kHighlightBand;
  win::RedrawWindow(band.Handle(), nullptr, gdi::HRGN(), win::RDW_INVALIDATE | win::RDW_ALLCHILDREN | win::RDW_ERASE);
  app_->ProcessMessages();
  win::TWindowImage image;
  const bool captured = win::CaptureWindow(band.Handle(), true, image);
  PersonalizeHighlight() = 0;
  ASSERT_TRUE(captured);
  if (origin.Y - bandOrigin.Y <= 0) {
    EXPECT_EQ(image.At(inBand.X, inBand.Y), 0xFF0000u);  // red (0x00RRGGBB) on the bar's top row
  }
  EXPECT_EQ(image.At(0, image.Height / 2), 0xFF0000u);  // the band's left edge, beside or over a bar
}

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

// ---- The Customize Toolbars dialog ------------------------------------------------------------

class CustomizeDialogTest : public CustomizeBarsWindowTest {
 protected:
  void SetUp() override {
    CustomizeBarsWindowTest::SetUp();
    InstallEditFileCommands();
  }
  void TearDown() override {
    if (TCustomizeToolbarsForm* form = CustomizeToolbarsForm()) {
      form->Close();
      app_->ProcessMessages();
    }
    UninstallEditFileCommands();
    CustomizeBarsWindowTest::TearDown();
  }
  // Opens the dialog as Tools > Customize > Toolbars... does.
  TCustomizeToolbarsForm& Open() {
    ShowMain();
    Main().CreateMenus();
    TMenuItem* item = FindMenuItemByTag(Main().MainMenu(), cmd::CustomizeToolbars);
    EXPECT_NE(item, nullptr);
    if (item) M().MenuItemClick(item);
    app_->ProcessMessages();
    TCustomizeToolbarsForm* form = CustomizeToolbarsForm();
    EXPECT_NE(form, nullptr);
    return *form;
  }
  int32_t LineOf(TCustomizeToolbarsForm& form, int32_t toolbar) {
    for (int32_t k = 0; k < form.EnabledListBox->Items()->GetCount(); ++k)
      if (form.EnabledListBox->Items()->Get(k) == ToolbarListName(toolbar)) return k;
    return -1;
  }
  void Press(TCustomizeToolbarsForm& form, uint8_t kind) {
    form.DlgButtonClick(form.DlgButtons()->Button(kind));
    app_->ProcessMessages();
  }
};

// The menu's command opens the stay-on-top dialog without a modal loop; meanwhile the program
// counts as customising and the main window is maximised; Cancel ends both.
TEST_F(CustomizeDialogTest, ToolsMenuOpensTheDialogAndCancelEndsIt) {
  TCustomizeToolbarsForm& form = Open();
  EXPECT_TRUE(form.Visible());
  EXPECT_EQ(form.FormStyle(), fsStayOnTop);
  EXPECT_EQ(form.GetClientRect().Width(), 620);
  EXPECT_EQ(form.GetClientRect().Height(), 497);
  EXPECT_TRUE(MainWindowParts().CustomizingToolbars());
  EXPECT_TRUE(ToolbarsBeingCustomised());
  EXPECT_EQ(Main().WindowState(), wsMaximized);
  // The first ticked line (File) is selected and customised; the palette offers File's
  // missing commands.
  EXPECT_EQ(CustomisedToolbar(), 0);
  ASSERT_NE(form.Palette, nullptr);
  EXPECT_TRUE(form.Palette->Visible());
  EXPECT_GT(form.Palette->GetControlCount(), 2);
  EXPECT_FALSE(form.CatCmbBx->Visible());
  EXPECT_FALSE(M().IsCommandEnabled(cmd::SaveDocument));
  // 646 brings the open dialog back instead of a second one.
  FileCommandServices().ExecuteToolsDialog(cmd::CustomizeToolbarsFromDocBar);
  EXPECT_EQ(CustomizeToolbarsForm(), &form);
  // Esc in the dialog is its Cancel.
  win::SetActiveWindow(form.Handle());
  app_->ProcessMessages();
  backend_->PressKey(VK_ESCAPE);
  app_->ProcessMessages();
  EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
  EXPECT_FALSE(MainWindowParts().CustomizingToolbars());
  EXPECT_FALSE(ToolbarsBeingCustomised());
  EXPECT_EQ(Main().WindowState(), wsNormal);
}

// Changes through the controls are live; Cancel gives the settings back, OK keeps them.
TEST_F(CustomizeDialogTest, CancelRestoresAndOkKeepsTheChanges) {
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    TToolbarSettings before;
    before.Assign(ToolbarManager()->ActiveSettings());
    TCustomizeToolbarsForm& form = Open();
    EXPECT_FALSE(form.DefBtn->Enabled());
    form.BtnSizeCmbBx->SetItemIndex(2);
    form.ControlChange(form.BtnSizeCmbBx);
    form.ExtHintsChkBx->SetChecked(false);
    EXPECT_TRUE(form.DefBtn->Enabled());
    EXPECT_EQ(ToolbarManager()->ActiveSettings().ButtonSize, 2);
    EXPECT_FALSE(ToolbarManager()->ActiveSettings().AdvancedTooltips);
    Press(form, ok ? dbOK : dbCancel);
    EXPECT_EQ(ToolbarManager()->ActiveSettings().SameAs(before), !ok);
    ToolbarManager()->ActiveSettings().Assign(before);
  }
}

// Clicking a toolbar in the band selects its line at the next idle pass; a context toolbar
// that is not offered selects nothing.
TEST_F(CustomizeDialogTest, ClickingAToolbarSelectsItsLine) {
  TCustomizeToolbarsForm& form = Open();
  TCommandBar* insert = Band().Bars[4];
  ASSERT_TRUE(insert->OnClick);
  insert->OnClick(insert);
  Main().IdleHandler();
  EXPECT_EQ(CustomisedToolbar(), 4);
  EXPECT_EQ(form.EnabledListBox->GetItemIndex(), LineOf(form, 4));
  EXPECT_EQ(ClickedToolbar(), -1);
  TCommandBar* table = Band().Bars[19];
  table->OnClick(table);
  Main().IdleHandler();
  EXPECT_EQ(CustomisedToolbar(), 4);
  // A custom toolbar shows the category list; the chosen category decides the palette.
  TCommandBar* custom = Band().Bars[7];
  ToolbarManager()->ActiveSettings().HiddenToolbars.clear();
  form.Refresh();
  custom->OnClick(custom);
  Main().IdleHandler();
  EXPECT_EQ(CustomisedToolbar(), 7);
  EXPECT_TRUE(form.CatCmbBx->Visible());
}

// A click on the line of a toolbar that is switched off selects it without customising it:
// the palette of available commands and its label go, and so do the hints for a customised
// toolbar; the File toolbar's commands are no longer offered.
TEST_F(CustomizeDialogTest, AnUntickedToolbarsLineOffersNoCommands) {
  TCustomizeToolbarsForm& form = Open();
  ASSERT_TRUE(form.Palette->Visible());
  const int32_t line = LineOf(form, 7);
  ASSERT_GE(line, 0);
  ASSERT_FALSE(form.EnabledListBox->Checked(line));
  const TRect item = form.EnabledListBox->GetItemRect(line);
  backend_->Click(form.EnabledListBox->ClientToScreen({item.Left + 40, item.Top + item.Height() / 2}));
  app_->ProcessMessages();
  Main().IdleHandler();
  EXPECT_EQ(form.EnabledListBox->GetItemIndex(), line);
  EXPECT_FALSE(form.EnabledListBox->Checked(line));
  EXPECT_EQ(CustomisedToolbar(), -1);
  EXPECT_FALSE(form.Palette->Visible());
  EXPECT_FALSE(form.CmdLbl->Visible());
  EXPECT_FALSE(form.InfoLbl5->Visible());
  // Nothing of the palette stays on the screen: its place shows the dialog's face alone.
  app_->ProcessMessages();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form.Handle(), true, image));
  std::set<uint32_t> colours;
  const TRect place = form.Palette->GetBoundsRect();
  for (int32_t y = place.Top; y < place.Bottom; ++y)
    for (int32_t x = place.Left; x < place.Right; ++x) colours.insert(image.At(x, y));
  EXPECT_EQ(colours.size(), 1u);
  Press(form, dbCancel);
}

// OK with an impossible number of rows warns and keeps the dialog; "Restore Default" answered
// No changes nothing, not even the button.
TEST_F(CustomizeDialogTest, OkChecksTheRowsAndRestoreDefaultAsks) {
  TMessageRecorder messages;
  TCustomizeToolbarsForm& form = Open();
  form.BrightnessTrackBar->SetPosition(4);
  form.ControlChange(form.BrightnessTrackBar);
  EXPECT_TRUE(form.DefBtn->Enabled());
  messages.Answer(mrNo);
  form.ControlChange(form.DefBtn);
  EXPECT_EQ(ToolbarManager()->ActiveSettings().IconBrightness, 4);
  EXPECT_TRUE(form.DefBtn->Enabled());
  messages.Answer(mrYes);
  form.ControlChange(form.DefBtn);
  EXPECT_NE(ToolbarManager()->ActiveSettings().IconBrightness, 4);
  EXPECT_FALSE(form.DefBtn->Enabled());
  ASSERT_EQ(messages.Calls.size(), 2u);
  EXPECT_EQ(messages.Calls[0].Text, "Do you want to restore the original toolbar settings of Quorvane?");
  form.RowEdt->SetCaption("9");
  messages.Answer(mrOk);
  Press(form, dbOK);
  EXPECT_EQ(CustomizeToolbarsForm(), &form);
  EXPECT_EQ(messages.Calls.size(), 3u);
  form.RowEdt->SetCaption("2");
  Press(form, dbOK);
  EXPECT_EQ(CustomizeToolbarsForm(), nullptr);
  EXPECT_EQ(ToolbarManager()->ActiveSettings().CommandRows, 2);
}

class THelpRecorder : public IHelpManager {
 public:
  THelpRecorder() : previous_(SetHelpManager(this)) {}
  ~THelpRecorder() override { SetHelpManager(previous_); }
  void ShowHelp(int32_t id) override { Shown.push_back(id); }
  std::vector<int32_t> Shown;

 private:
  IHelpManager* previous_;
};

// The palette's commands have advanced tooltips beside the palette, timed with the band; F1
// in the dialog while one shows opens that command's help, not the dialog's.
TEST_F(CustomizeDialogTest, PaletteTooltipAndF1OpenTheCommandsHelp) {
  THelpRecorder help;
  TCustomizeToolbarsForm& form = Open();
  // A palette command whose hint names a help page.
  TControl* command = nullptr;
  int32_t context = 0;
  for (int32_t k = 0; k < form.Palette->GetControlCount() && context == 0; ++k) {
    command = form.Palette->GetControl(k);
    M().GetCommandHint(command->Tag, context);
  }
  ASSERT_NE(context, 0);
  ASSERT_TRUE(form.Palette->AdvancedHints);
  PointAt(*command);
  Tick(3001);
  ASSERT_TRUE(IsCommandExtHintShowing(*form.Palette));
  TRect shown{};
  win::GetWindowRect(ExtHintWindow(false)->Handle(), shown);
  EXPECT_EQ(shown.Top, form.Palette->ClientToScreen({0, 0}).Y);
  uint16_t key = VK_F1;
  form.KeyDown(key, 0);
  EXPECT_EQ(key, 0);
  EXPECT_EQ(help.Shown, (std::vector<int32_t>{context}));
  HideAllCommandExtHints();
  key = VK_F1;
  form.KeyDown(key, 0);
  EXPECT_EQ(help.Shown.size(), 1u);
}

// With "customize context toolbars" the context toolbars are offered and shown in the band
// while customising; ticking one is possible only then.
TEST_F(CustomizeDialogTest, ContextToolbarsShowWhileTheirCustomisingIsOn) {
  TCustomizeToolbarsForm& form = Open();
  EXPECT_EQ(LineOf(form, 19), -1);
  EXPECT_FALSE(Band().ShownBars & (1u << 19));
  form.CustomizeContextChkBx->SetChecked(true);
  Main().UpdateUI();
  EXPECT_GE(LineOf(form, 19), 0);
  EXPECT_TRUE(form.EnabledListBox->Checked(LineOf(form, 19)));
  EXPECT_TRUE(Band().ShownBars & (1u << 19));
  form.CustomizeContextChkBx->SetChecked(false);
  Main().UpdateUI();
  EXPECT_FALSE(Band().ShownBars & (1u << 19));
}

// ---- Dragging on the customised toolbar ----------------------------------------------------------

class CustomizeDragTest : public CustomizeDialogTest {
 protected:
  // Drags the control to a screen point and drops it there (Escape: ends it without a drop).
  void DragTo(TControl& control, TPoint to, bool escape = false) {
    const TPoint from = control.ClientToScreen({control.Width() / 2, control.Height() / 2});
    win::SetCursorPos(from.X, from.Y);
    control.BeginDrag(true);
    win::SetCursorPos(to.X, to.Y);
    DragMoveTo(to);
    if (escape) {
      DragEndedByEscape() = true;
      FinishDrag(false);
      DragEndedByEscape() = false;
    } else {
      FinishDrag(true);
    }
    Main().IdleHandler();
  }
  std::vector<int32_t> ListOf(int32_t toolbar) {
    const std::vector<int32_t>& list = ToolbarManager()->ActiveSettings().CommandListOf(toolbar);
    return {list.begin(), std::find(list.begin(), list.end(), 0)};
  }
  TCommandBarButton* ButtonAtEntry(TCommandBar& bar, int32_t entry) {
    for (int32_t k = 0; k < bar.GetControlCount(); ++k)
      if (auto* b = dynamic_cast<TCommandBarButton*>(bar.GetControl(k)); b && b->ListIndex == entry && !b->IsDropDownPart)
        return b;
    return nullptr;
  }
};

// A palette command dropped on the left half of the toolbar's first button goes first; the
// rebuild at the next idle pass shows it.
TEST_F(CustomizeDragTest, PaletteCommandDroppedOnTheToolbarIsInserted) {
  TCustomizeToolbarsForm& form = Open();
  ASSERT_EQ(CustomisedToolbar(), 0);
  auto* command = dynamic_cast<TCommandBarButton*>(form.Palette->GetControl(0));
  ASSERT_NE(command, nullptr);
  const int32_t id = command->Tag;
  TCommandBar& file = *Band().Bars[0];
  TCommandBarButton* first = ButtonAtEntry(file, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ToolbarDragCursor(*command, false, command->ClientToScreen({1, 1})), kDragRefuseCursor);
  EXPECT_EQ(ToolbarDragCursor(*command, true, first->ClientToScreen({1, 1})), kDragAcceptCursor);
  DragTo(*command, first->ClientToScreen({2, first->Height() / 2}));
  const std::vector<int32_t> list = ListOf(0);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list.front(), id);
  EXPECT_TRUE(ToolbarManager()->ActiveSettings().Modified);
  EXPECT_FALSE(ToolbarRebuildPending());
  EXPECT_EQ(Band().Bars[0]->GetControl(0)->Tag, id);
  // The palette no longer offers it.
  EXPECT_NE(form.Palette->GetControl(0)->Tag, id);
}

// A button dragged two places further moves by one; onto its own place nothing changes;
// dragged into the document it leaves the toolbar, unless Escape ended the drag.
TEST_F(CustomizeDragTest, MovesAndRemovalByDraggingOff) {
  Open();
  TCommandBar* file = Band().Bars[0];
  const std::vector<int32_t> before = ListOf(0);
  // Three plain buttons in a row: entries k, k + 1 and k + 2.
  int32_t k = 0;
  const auto plain = [&](int32_t entry) {
    TCommandBarButton* b = ButtonAtEntry(*file, entry);
    return b && !b->Partner && b->Tag != kToolbarSeparator ? b : nullptr;
  };
  while (k < 20 && !(plain(k) && plain(k + 1) && plain(k + 2) && plain(k + 1)->Top() == plain(k + 2)->Top())) ++k;
  TCommandBarButton* second = plain(k);
  TCommandBarButton* fourth = plain(k + 2);
  ASSERT_TRUE(second && fourth);
  DragTo(*second, second->ClientToScreen({second->Width() - 2, second->Height() / 2}));
  EXPECT_EQ(ListOf(0), before);
  DragTo(*second, fourth->ClientToScreen({1, fourth->Height() / 2}));
  std::vector<int32_t> moved = before;
  std::swap(moved[static_cast<size_t>(k)], moved[static_cast<size_t>(k) + 1]);
  EXPECT_EQ(ListOf(0), moved);
  const TPoint document = Main().ClientToScreen({400, 500});
  TCommandBarButton* first = ButtonAtEntry(*Band().Bars[0], 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(ToolbarDragCursor(*first, false, document), kDragRemoveCursor);
  DragTo(*first, document, true);
  EXPECT_EQ(ListOf(0), moved);
  first = ButtonAtEntry(*Band().Bars[0], 0);
  DragTo(*first, document);
  EXPECT_EQ(ListOf(0), std::vector<int32_t>(moved.begin() + 1, moved.end()));
}

// A button dragged into its toolbar's own open pop-up moves there: before the pop-up entry it
// was dropped on.
TEST_F(CustomizeDragTest, DraggingIntoTheOwnPopupMovesTheCommand) {
  Open();
  TCommandBar& file = *Band().Bars[0];
  ASSERT_NE(file.PopupBar, nullptr);
  file.ShowPopup();
  app_->ProcessMessages();
  ASSERT_TRUE(file.PopupShown);
  TCommandBarButton* target = nullptr;
  for (int32_t k = 0; k < file.PopupBar->GetControlCount() && !target; ++k)
    if (auto* b = dynamic_cast<TCommandBarButton*>(file.PopupBar->GetControl(k)); b && !b->IsDropDownPart)
      target = b;
  ASSERT_NE(target, nullptr) << "the File toolbar has no overflow entries";
  const int32_t entry = target->ListIndex;
  const std::vector<int32_t> before = ListOf(0);
  TCommandBarButton* first = ButtonAtEntry(file, 0);
  ASSERT_NE(first, nullptr);
  DragTo(*first, target->ClientToScreen({1, target->Height() / 2}));
  std::vector<int32_t> moved = before;
  moved.erase(moved.begin());
  moved.insert(moved.begin() + (entry - 1), before.front());
  EXPECT_EQ(ListOf(0), moved);
}

// Docked at the left, the customised toolbar's bottom border sets its rows: less than half a
// row keeps them, a little more than half a row adds one, up to the top leaves one.
TEST_F(CustomizeDragTest, RowBorderOfASideToolbar) {
  Options().View.ToolbarAlign = 1;
  Open();
  TCommandBar& file = *Band().Bars[0];
  ASSERT_TRUE(Band().DockedAtSide());
  const TToolbarMetrics& m = ToolbarMetrics();
  const int32_t rows = ToolbarManager()->SideToolbarRows(0);
  const int32_t pitch = m.ButtonSize + m.Spacing;
  const auto drag = [&](int32_t by) {
    const int32_t y = file.Height() - 2;
    ASSERT_TRUE(file.InRowBorder(file.Width() / 2, y));
    file.Perform(win::WM_LBUTTONDOWN, 0, PointToLParam({file.Width() / 2, y}));
    file.Perform(win::WM_MOUSEMOVE, 0, PointToLParam({file.Width() / 2, y + by}));
    file.Perform(win::WM_LBUTTONUP, 0, PointToLParam({file.Width() / 2, y + by}));
    Main().IdleHandler();
  };
  drag(pitch / 2 - 2);
  EXPECT_EQ(ToolbarManager()->SideToolbarRows(0), rows);
  drag(pitch / 2 + 2);
  EXPECT_EQ(ToolbarManager()->SideToolbarRows(0), rows + 1);
  drag(-file.Height() - 50);
  EXPECT_EQ(ToolbarManager()->SideToolbarRows(0), 1);
  EXPECT_FALSE(file.ResizingRows);
}

}  // namespace
}  // namespace qv
