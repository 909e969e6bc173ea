// The main window's bars at work: the Table toolbar follows the caret across idle passes,
// the document tab bar's drags, drop target and edge double click.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "document/model/DocServices.h"
#include "document/structure/Selection.h"
#include "document/structure/FieldIndex.h"
#include "document/model/Lists.h"
#include "document/model/Formats.h"
#include "document/model/Languages.h"
#include "document/model/Proofing.h"
#include "document/editing/Formatting.h"
#include "document/model/Handles.h"
#include "document/structure/TableFixture.h"
#include "foundation/NumUtils.h"
#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "formats/pictures/PNG.h"
#include "framework/Menus.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "framework/ComboBoxes.h"
#include "shell/CommandBarBand.h"
#include "shell/DocTabBar.h"
#include "shell/FloatingToolbar.h"
#include "framework/MessageDialog.h"
#include "shell/MainBars.h"
#include "shell/FormatCommands.h"
#include "shell/InsertCommands.h"
#include "TestSupport/TempDir.h"
#include "document/layout/DocPreviewer.h"
#include "framework/SimpleControls.h"
#include "framework/AdvComboBoxes.h"
#include "shell/CommandBar.h"
#include "proofing/ListGallery.h"
#include "foundation/ICommandManager.h"
#include "shell/CommandManager.h"
#include "shell/CommandBarBandBanner.h"
#include "shell/CommandTable.h"
#include "platform/clipboard/DragDrop.h"
#include "foundation/MessageBoxes.h"
#include "TestSupport/PaintImages.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowSurfaces.h"
#include "shell/MainWindowTestSupport.h"
#include "shell/ToolbarDrops.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"
#include "shell/ViewWindowCommands.h"

namespace qv {
namespace {

using namespace test;

class MainBarsWindowTest : public MainWindowFixture {
 protected:
  void SetUp() override {
    MainWindowFixture::SetUp();
    formats_ = FileFormats().Entries().size();
    FileFormats().Register("png", GraphicClassOf<TPNGImage>());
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
    UninstallMainBars();
    FreeMain();
    FreeToolbarManager();
    DoneToolbarUnit();
    FileFormats().Truncate(formats_);
    MainWindowFixture::TearDown();
  }
  TDoc& OpenTable() {
    owned_.push_back(std::make_unique<TDoc>(true));
    TDoc& doc = *owned_.back();
    TTableBuilder b;
    b.Text("before");
    b.Row(0, {1000, 2000});
    b.Text("after");
    b.Build(doc);
    Shell.Docs.push_back(&doc);
    Shell.Active = &doc;
    return doc;
  }
  TTableStandIns tables_;
  std::vector<std::unique_ptr<TDoc>> owned_;
  size_t formats_ = 0;
};

TEST_F(MainBarsWindowTest, TableToolbarFollowsTheCaret) {
  TDoc& doc = OpenTable();
  Main().UpdateUI();
  TCommandBarBand* band = MainBars()->Band();
  ASSERT_NE(band, nullptr);
  EXPECT_TRUE(band->Visible());
  EXPECT_FALSE(band->ShownBars & (1u << 19));
  SetSelection(doc, 1, 0, 1, 0, 0);
  doc.CurrentParFormat[paTableNesting] = 1;
  Main().UpdateUI();
  EXPECT_TRUE(band->ShownBars & (1u << 19));
  EXPECT_EQ(band->FirstShown, band->Scrolling ? band->FirstShown : 0);
  SetSelection(doc, 0, 0, 0, 0, 0);
  doc.CurrentParFormat[paTableNesting] = 0;
  Main().UpdateUI();
  EXPECT_FALSE(band->ShownBars & (1u << 19));
  // The document area gives the band its room.
  EXPECT_LT(Main().GetDocumentAreaSize().cy, Main().GetClientRect().Height());
}

// A picture in the selection shows the Picture toolbar (20), but not while the selection is a
// set of whole paragraphs picked by the paragraph gesture.
TEST_F(MainBarsWindowTest, PictureToolbarIsNotShownForPickedParagraphs) {
  owned_.push_back(std::make_unique<TDoc>(true));
  TDoc& doc = *owned_.back();
  TDocObject picture;
  TStreamBuilder p0;
  p0.Run("a").Picture(picture).Run("b").Mark();
  SetParagraphs(doc, {p0, TextPar("text")}, {2, 0, 0, 0});
  Shell.Docs.push_back(&doc);
  Shell.Active = &doc;
  doc.Selection->SetSingle(0, 0, 1, 2);
  Main().UpdateUI();
  TCommandBarBand* band = MainBars()->Band();
  ASSERT_NE(band, nullptr);
  EXPECT_TRUE(band->ShownBars & (1u << 20));
  doc.SetFlag(dfParagraphPick, true);
  Main().UpdateUI();
  EXPECT_FALSE(band->ShownBars & (1u << 20));
  doc.SetFlag(dfParagraphPick, false);
  Shell.Docs.pop_back();
  Shell.Active = nullptr;
}

// The other context toolbars follow the caret's paragraph list, the header or footer being
// edited, print preview and the notes and fields at the selection.
TEST_F(MainBarsWindowTest, ContextToolbarsFollowListsPreviewAndNotes) {
  TDoc& doc = OpenDoc({"item", "plain"});
  auto* bullets = new TAutoList;
  bullets->Levels[0].NumberFormat = 23;
  doc.Lists.Add(bullets);
  auto* numbers = new TAutoList;
  numbers->Levels[0].NumberFormat = 0;
  doc.Lists.Add(numbers);
  doc.Par(0)->Format[paList] = static_cast<int32_t>(HandleOf(bullets));
  SetSelection(doc, 0, 1, 0, 1, 0);
  TBarSituation s;
  FillCaretSituation(doc, s);
  EXPECT_TRUE(s.BulletList);
  EXPECT_FALSE(s.NumberList);
  doc.Par(0)->Format[paList] = static_cast<int32_t>(HandleOf(numbers));
  s = {};
  FillCaretSituation(doc, s);
  EXPECT_FALSE(s.BulletList);
  EXPECT_TRUE(s.NumberList);
  // The caret's paragraph decides: the second holds no list.
  SetSelection(doc, 1, 0, 1, 0, 0);
  doc.Caret.Par = 1;
  doc.Caret.Offset = 0;
  s = {};
  FillCaretSituation(doc, s);
  EXPECT_FALSE(s.BulletList || s.NumberList || s.HeaderFooter || s.PrintPreview || s.Footnote);
  // At the next refresh: a footnote and an endnote at the selection show toolbar 24, print
  // preview toolbar 26.
  doc.PrintPreview = 1;
  CollectSelectionFields(doc, kAnyField);
  TField note;
  doc.SelFootnotes.Add(&note);
  doc.SelEndnotes.Add(&note);
  Main().UpdateUI();
  const uint32_t shown = MainBars()->Band()->ShownBars;
  EXPECT_TRUE(shown & (1u << 24));
  EXPECT_FALSE(shown & ((1u << 22) | (1u << 23)));
  EXPECT_TRUE(shown & (1u << 26));
  doc.SelFootnotes.Clear();
  doc.SelEndnotes.Clear();
  doc.PrintPreview = 0;
}

TEST_F(MainBarsWindowTest, AutoHidingBandFollowsTheMouse) {
  Options().View.Toolbars = 2;
  OpenDoc();
  Main().Show();
  win::SetActiveWindow(Main().Handle());
  const TPoint origin = Main().ClientToScreen({0, 0});
  win::SetCursorPos(origin.X + 100, origin.Y + 2);
  Main().UpdateUI();
  TCommandBarBand* band = MainBars()->Band();
  ASSERT_TRUE(band->Visible());
  EXPECT_EQ(band->Align(), alNone);
  TRect floating{};
  ASSERT_NE(DocShell(), nullptr);
  EXPECT_TRUE(Main().FloatingBand(floating));
  EXPECT_EQ(floating, band->GetBoundsRect());
  // Within 10 pixels of the band it stays; further away it hides at the next refresh.
  win::SetCursorPos(origin.X + 100, origin.Y + band->Height() + 9);
  Main().UpdateUI();
  EXPECT_TRUE(band->Visible());
  win::SetCursorPos(origin.X + 100, origin.Y + band->Height() + 10);
  Main().UpdateUI();
  EXPECT_FALSE(band->Visible());
  EXPECT_FALSE(Main().FloatingBand(floating));
}

// The band's 50 ms pop-up timer runs only while the pop-ups have something to time: it sleeps
// with the pointer away, the idle pass wakes it when the pointer comes over a toolbar, the
// toolbar's pop-up opens after the hover delay and closes after the leave delay, and the tick
// that finds nothing more to time stops it.
TEST_F(MainBarsWindowTest, PopupTimerRunsWhileThePointerIsOverTheBandOrAPopupIsTimed) {
  static uint32_t ticks = 50000;
  SetTickSource([] { return ticks; });
  struct TRestoreTicks {
    ~TRestoreTicks() { SetTickSource(nullptr); }
  } restoreTicks;
  OpenDoc();
  Main().Show();
  win::SetActiveWindow(Main().Handle());
  Main().UpdateUI();
  TCommandBarBand* band = MainBars()->Band();
  ASSERT_NE(band, nullptr);
  TCommandBar* bar = nullptr;
  for (TCommandBar* b : band->Bars)
    if (!bar && b && b->HasPopup && b->Visible() && b->Width() > 20) bar = b;
  ASSERT_NE(bar, nullptr) << "no shown toolbar with a pop-up";
  const TPoint away = Main().ClientToScreen({500, 600});
  const TPoint over = bar->ClientToScreen({bar->Width() / 2, bar->Height() / 2});
  const auto tick = [&](uint32_t ms) {
    ticks += ms;
    band->Perform(win::WM_TIMER, 1, 0);
  };
  win::SetCursorPos(away.X, away.Y);
  tick(50);
  EXPECT_FALSE(band->PopupTimerRuns());
  Application()->OnIdle();
  EXPECT_FALSE(band->PopupTimerRuns());
  win::SetCursorPos(over.X, over.Y);
  Application()->OnIdle();
  EXPECT_TRUE(band->PopupTimerRuns());
  for (int i = 0; i < 12; ++i) tick(50);
  EXPECT_TRUE(bar->PopupShown);
  win::SetCursorPos(away.X, away.Y);
  tick(50);
  EXPECT_TRUE(band->PopupTimerRuns()) << "the leave delay is timed";
  for (int i = 0; i < 5; ++i) tick(50);
  EXPECT_FALSE(bar->PopupShown);
  EXPECT_FALSE(band->PopupTimerRuns());
}

TEST_F(MainBarsWindowTest, EmbeddedBarFollowsTheDocumentCount) {
  Options().View.DocBarAlign = 0;
  Options().View.DocBarHideForOneDoc = true;
  OpenDoc();
  Main().UpdateUI();
  EXPECT_FALSE(MainBars()->Band()->ShownBars & (1u << kDocumentBarToolbar));
  OpenDoc();
  Main().UpdateUI();
  EXPECT_TRUE(MainBars()->Band()->ShownBars & (1u << kDocumentBarToolbar));
}

// Windows of the tree under root that still wait for a paint.
std::vector<win::HWND> PendingPaints(win::HWND root) {
  std::vector<win::HWND> pending;
  if (win::IsWindowVisible(root) && win::GetUpdateRect(root, nullptr, false)) pending.push_back(root);
  for (win::HWND h = win::GetWindow(root, win::GW_CHILD); h; h = win::GetWindow(h, win::GW_HWNDNEXT)) {
    const std::vector<win::HWND> more = PendingPaints(h);
    pending.insert(pending.end(), more.begin(), more.end());
  }
  return pending;
}

// The bars change at a refresh (a second document shows the embedded document bar and makes
// the band scroll; print preview's toolbar comes and goes): each bar paints at once, the band
// behind them later. After one paint cycle nothing is left invalid and the main window shows
// what a full repaint of every window draws.
TEST_F(MainBarsWindowTest, OnePaintCycleShowsTheBarsAsAFullRepaintDraws) {
  win::test::TFakeTextScope fakeText;
  Options().View.DocBarAlign = 0;
  Options().View.DocBarHideForOneDoc = true;
  Main().Show();
  TDoc& first = OpenDoc();
  const auto settled = [&](const char* step) {
    SCOPED_TRACE(step);
    Main().UpdateUI();
    app_->ProcessMessages();
    EXPECT_TRUE(PendingPaints(Main().Handle()).empty());
    win::TWindowImage shown, repainted;
    ASSERT_TRUE(win::CaptureWindow(Main().Handle(), true, shown));
    win::RedrawWindow(Main().Handle(), nullptr, win::HRGN(),
                      win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_FRAME | win::RDW_ALLCHILDREN);
    app_->ProcessMessages();
    ASSERT_TRUE(win::CaptureWindow(Main().Handle(), true, repainted));
    EXPECT_TRUE(shown == repainted);
  };
  settled("first document");
  OpenDoc();
  settled("second document");
  Shell.Active = &first;
  first.PrintPreview = 1;
  settled("print preview");
  first.PrintPreview = 0;
  settled("print preview closed");
}

TEST_F(MainBarsWindowTest, DropMenusAreFilledWhenTheyOpen) {
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  TSoundRecorder sounds;
  TCommandBarButton opener(nullptr);
  TMenuItem& items = *menus->General->Items();
  menus->General->PopupComponent = &opener;
  opener.Tag = 3620;  // no inserted files yet
  menus->MenuPopup(*menus->General);
  ASSERT_EQ(items.GetCount(), 1);
  EXPECT_EQ(items.GetItem(0)->Caption(), "(No history)");
  EXPECT_FALSE(items.GetItem(0)->Enabled());
  EXPECT_EQ(sounds.Played, (std::vector<int32_t>{400}));
  opener.Tag = 3360;  // no clipboard history: the paste options alone
  menus->MenuPopup(*menus->General);
  ASSERT_EQ(items.GetCount(), 6);
  EXPECT_EQ(items.GetItem(0)->Caption().rfind("Paste As &Environment\t", 0), 0u);  // bound: its hot key follows
  opener.Tag = 4040;
  menus->MenuPopup(*menus->General);
  EXPECT_EQ(items.GetCount(), 6);
  EXPECT_EQ(items.GetItem(0)->Caption().rfind("&Uppercase\t", 0), 0u);
  // The menu buttons of the built bars carry their menus.
  OpenDoc();
  Main().UpdateUI();
  EXPECT_EQ(menus->MenuFor(12440), menus->Language);
}

// The underline menu offers its eighteen kinds with the document's kind checked; the
// language menu the history before "Clear Language History"; the date menu one item per
// picture of the caret's language.
TEST_F(MainBarsWindowTest, UnderlineLanguageAndDateMenus) {
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  TDoc& doc = OpenDoc();
  doc.CurrentCharFormat[caUnderline] = 3;
  TCommandBarButton opener(nullptr);
  opener.Tag = 12160;
  menus->Underline->PopupComponent = &opener;
  menus->MenuPopup(*menus->Underline);
  TMenuItem& underline = *menus->Underline->Items();
  ASSERT_EQ(underline.GetCount(), 18);
  EXPECT_EQ(underline.GetItem(1)->Tag, 2);
  EXPECT_EQ(underline.GetItem(17)->Tag, 43);
  for (int32_t i = 0; i < underline.GetCount(); ++i)
    EXPECT_EQ(underline.GetItem(i)->Checked(), underline.GetItem(i)->Tag == 3) << i;
  // In Format Brush mode the brush's kind is the one checked.
  struct TBrushModeHost : ICommandBarHost {
    bool FormatBrushMode() override { return true; }
  } brushHost;
  ICommandBarHost* previousHost = SetCommandBarHost(&brushHost);
  const TFormatBrush savedBrush = FormatBrush();
  FormatBrush().CharFormat[caUnderline] = 6;
  menus->MenuPopup(*menus->Underline);
  for (int32_t i = 0; i < underline.GetCount(); ++i)
    EXPECT_EQ(underline.GetItem(i)->Checked(), underline.GetItem(i)->Tag == 6) << i;
  FormatBrush() = savedBrush;
  SetCommandBarHost(previousHost);
  // Two languages in the history, newest first; only English has a spellchecker, so only
  // its item carries the spellchecker glyph.
  struct TEnglishOnlyProofing : TNoProofing {
    bool HasSpellchecker(int32_t language) override { return language == 1033; }
  } proofing;
  IProofing* previousProofing = SetProofing(&proofing);
  const std::vector<int32_t> savedHistory = LangManager().History();
  LangManager().ClearHistory();
  LangManager().AddToHistory(1031);
  LangManager().AddToHistory(1033);
  opener.Tag = 12440;
  menus->Language->PopupComponent = &opener;
  menus->MenuPopup(*menus->Language);
  TMenuItem& language = *menus->Language->Items();
  ASSERT_EQ(language.GetCount(), 2 + 2);
  EXPECT_EQ(language.GetItem(0)->Tag, -1033);
  EXPECT_EQ(language.GetItem(0)->GlyphIndex(), 17);
  EXPECT_EQ(language.GetItem(1)->Tag, -1031);
  EXPECT_LT(language.GetItem(1)->GlyphIndex(), 0);
  EXPECT_EQ(language.GetItem(language.GetCount() - 1)->Tag, 12600);
  LangManager().ClearHistory();
  for (auto it = savedHistory.rbegin(); it != savedHistory.rend(); ++it) LangManager().AddToHistory(*it);
  SetProofing(previousProofing);
  opener.Tag = 3540;
  menus->General->PopupComponent = &opener;
  menus->MenuPopup(*menus->General);
  TMenuItem& dates = *menus->General->Items();
  ASSERT_GT(dates.GetCount(), 1);
  int32_t defaults = 0;
  for (int32_t i = 0; i < dates.GetCount(); ++i) {
    EXPECT_GE(dates.GetItem(i)->Tag, kInsertDateTimeFirst);
    EXPECT_FALSE(dates.GetItem(i)->Caption().empty());
    defaults += dates.GetItem(i)->Default() ? 1 : 0;
  }
  EXPECT_EQ(defaults, 1);
}

class TClipLibraryStandIn : public IInsertCommandServices {
 public:
  std::string ClipLibraryFolder() const override { return Folder; }
  std::string SelectedClip() const override { return Selected; }
  void SelectClip(const std::string& path) override {
    Selected = path;
    Chosen.push_back(path);
  }
  std::string Folder, Selected = "previous.rtf";
  std::vector<std::string> Chosen;
};

// The quick-table menu lists the table files of the library's "Tables" folder by name with
// "Edit Quick Tables..." last; the previews are made once until the files change; choosing a
// table inserts it as the clip and puts the chosen clip back.
TEST_F(MainBarsWindowTest, QuickTableMenuListsTheTablesFolder) {
  TTestDir dir;
  TClipLibraryStandIn library;
  library.Folder = dir.Path();
  IInsertCommandServices* previous = SetInsertCommandServices(&library);
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  int32_t renders = 0;
  menus->QuickTables.Render = [&](const std::string&, TPreviewBitmap&) {
    ++renders;
    return false;
  };
  TCommandBarButton opener(nullptr);
  opener.Tag = 15900;
  menus->QuickTable->PopupComponent = &opener;
  TMenuItem& items = *menus->QuickTable->Items();
  menus->MenuPopup(*menus->QuickTable);
  ASSERT_EQ(items.GetCount(), 1);
  EXPECT_EQ(items.GetItem(0)->Caption(), "(Empty)");
  mkdir(dir.Path("Tables").c_str(), 0700);
  WriteFile(dir.Path("Tables/b.rtf"), "{\\rtf1 }");
  WriteFile(dir.Path("Tables/A.docx"), "x");
  WriteFile(dir.Path("Tables/notes.txt"), "x");
  menus->MenuPopup(*menus->QuickTable);
  ASSERT_EQ(items.GetCount(), 3);
  EXPECT_EQ(items.GetItem(0)->Caption(), "A");
  EXPECT_EQ(items.GetItem(1)->Caption(), "b");
  EXPECT_EQ(items.GetItem(2)->Caption(), "Edit Quick Tables...");
  EXPECT_TRUE(items.GetItem(2)->Default());
  EXPECT_EQ(renders, 2);
  ASSERT_EQ(menus->QuickTables.Previews.size(), 2u);
  menus->MenuPopup(*menus->QuickTable);
  EXPECT_EQ(renders, 2);
  items.GetItem(1)->Click();
  EXPECT_EQ(library.Chosen, (std::vector<std::string>{dir.Path("Tables/b.rtf"), "previous.rtf"}));
  SetInsertCommandServices(previous);
}

// A column preset chosen in the columns menu switches to the print layout and gives the
// section at the caret its columns.
TEST_F(MainBarsWindowTest, ColumnsMenuAppliesItsPreset) {
  TDoc& doc = OpenDoc();
  doc.SetViewMode(vmDraft);
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  TCommandBarButton opener(nullptr);
  opener.Tag = 15600;
  menus->Columns->PopupComponent = &opener;
  menus->MenuPopup(*menus->Columns);
  TMenuItem& items = *menus->Columns->Items();
  ASSERT_EQ(items.GetCount(), 8);
  EXPECT_TRUE(items.GetItem(1)->Enabled());
  items.GetItem(1)->Click();  // "3 columns"
  EXPECT_EQ(doc.ViewMode, vmPrintLayout);
  TSectFormat format;
  doc.GetSelectionSectionFormat(format);
  EXPECT_EQ(format.ColumnCount, 3);
  EXPECT_EQ(format.ColumnSpacing, 720);
}

// The owner-drawn items as they show: underline samples (the kind in force on a pressed face,
// one highlighted), column presets as miniature pages and a quick table with its preview.
TEST_F(MainBarsWindowTest, OwnerDrawnDropItemsPaint) {
  win::test::TFakeTextScope fakeText;
  TDoc& doc = OpenDoc();
  doc.CurrentCharFormat[caUnderline] = 1;
  TTestDir dir;
  TClipLibraryStandIn library;
  library.Folder = dir.Path();
  IInsertCommandServices* previous = SetInsertCommandServices(&library);
  mkdir(dir.Path("Tables").c_str(), 0700);
  WriteFile(dir.Path("Tables/Grid.rtf"), "x");
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  menus->QuickTables.Render = [](const std::string&, TPreviewBitmap& bitmap) {
    // A table drawn as a grid of lines.
    const gdi::HBRUSH ink = gdi::CreateSolidBrush(0x804000);
    for (int32_t x = 20; x <= 220; x += 50) {
      const TRect line{x, 30, x + 1, 150};
      gdi::FillRect(bitmap.Context(), &line, ink);
    }
    for (int32_t y = 30; y <= 150; y += 20) {
      const TRect line{20, y, 221, y + 1};
      gdi::FillRect(bitmap.Context(), &line, ink);
    }
    gdi::DeleteObject(ink);
    return true;
  };
  TCommandBarButton opener(nullptr);
  TBitmap sheet;
  sheet.ApplyPixelFormat(pf32bit);
  sheet.ApplySize(520, 150);
  sheet.Canvas().Brush().ApplyColor(0xFFFFFF);
  sheet.Canvas().FillRectangle({0, 0, 520, 150});
  const auto draw = [&](TPopupMenu* menu, int32_t id, int32_t index, const TRect& rect, bool selected) {
    opener.Tag = id;
    menu->PopupComponent = &opener;
    menus->MenuPopup(*menu);
    TMenuItem* item = menu->Items()->GetItem(index);
    ASSERT_TRUE(item->OnAdvancedDrawItem);
    item->OnAdvancedDrawItem(item, sheet.Canvas(), rect, selected);
  };
  draw(menus->Underline, 12160, 0, {0, 0, 100, 18}, false);
  draw(menus->Underline, 12160, 2, {0, 18, 100, 36}, false);
  draw(menus->Underline, 12160, 4, {0, 36, 100, 54}, true);
  draw(menus->Underline, 12160, 8, {0, 54, 100, 72}, false);
  draw(menus->Columns, 15600, 3, {104, 0, 184, 102}, false);
  draw(menus->Columns, 15600, 1, {184, 0, 264, 102}, true);
  draw(menus->QuickTable, 15900, 0, {264, 0, 518, 134}, false);
  SetInsertCommandServices(previous);
  std::vector<uint32_t> pixels(520u * 150u);
  for (int32_t y = 0; y < 150; ++y)
    std::memcpy(&pixels[static_cast<size_t>(y) * 520], sheet.ScanLine(y), 520 * 4);
  test::ExpectMatchesGolden(test::ImageFromPixels(pixels.data(), 520, 520, 150), "golden/shell/toolbar-drop-items");
}

// The built bars' Size box gets its handlers and a preview hint that shows the hot size in
// the current font, growing to fit.
TEST_F(MainBarsWindowTest, SizeBoxPreviewShowsTheHotSize) {
  win::test::TFakeTextScope fakeText;
  TDoc& doc = OpenDoc();
  doc.CurrentCharFormat[caSize] = 24;
  Main().Show();
  Main().UpdateUI();
  TCommandBarComboBox* size = nullptr;
  for (TCommandBar* bar : MainBars()->Band()->Bars)
    for (TCommandBar* b : {bar, bar ? bar->PopupBar : nullptr})
      for (int32_t i = 0; b && i < b->GetControlCount(); ++i)
        if (auto* combo = dynamic_cast<TCommandBarComboBox*>(b->GetControl(i)); combo && combo->Tag == kFontSizeCombo)
          size = combo;
  ASSERT_NE(size, nullptr);
  EXPECT_TRUE(size->OnClick);
  EXPECT_TRUE(size->OnKeyPress);
  TComboBoxHint* hint = nullptr;
  for (int32_t k = 0; k < size->ComponentCount(); ++k)
    if (auto* h = dynamic_cast<TComboBoxHint*>(size->Component(k))) hint = h;
  ASSERT_NE(hint, nullptr);
  size->Items()->Clear();
  size->Items()->Add("10");
  size->Items()->Add("48");
  size->SetItemIndex(1);
  hint->SetBounds(0, 0, 1, 1);
  hint->HandleNeeded();
  DrawComboItemPreview(*hint, kFontSizeCombo);
  EXPECT_GT(hint->Width(), 20);
  EXPECT_GT(hint->Height(), 20);
  const int32_t grown = hint->Width();
  size->SetItemIndex(0);
  DrawComboItemPreview(*hint, kFontSizeCombo);
  EXPECT_EQ(hint->Width(), grown);  // never shrinks while the list is open
}

// An open pop-up carries the banner that names its toolbar; closing it hides the banner, and
// a changed text opens the pop-up again with the new banner.
TEST_F(MainBarsWindowTest, OpenPopupShowsTheToolbarBanner) {
  win::test::TFakeTextScope fakeText;
  TDoc& doc = OpenDoc();
  Main().Show();
  Main().UpdateUI();
  ToolbarManager()->ActiveSettings().Banners = true;
  TCommandBar* hyperlink = MainBars()->Band()->Bars[11];
  ASSERT_NE(hyperlink, nullptr);
  hyperlink->ShowPopup();
  TCommandBarCatHintWindow* banner = Banner(false);
  ASSERT_NE(banner, nullptr);
  EXPECT_TRUE(banner->Visible());
  EXPECT_EQ(banner->Bar, hyperlink);
  EXPECT_EQ(banner->Text, CategoryName(11));
  CollectSelectionFields(doc, kAnyField);
  TField one, two;
  doc.SelHyperlinks.Add(&one);
  doc.SelHyperlinks.Add(&two);
  MainBars()->Band()->RefreshBanner();
  EXPECT_EQ(banner->Text, "Hyperlinks (2)");
  EXPECT_TRUE(hyperlink->PopupShown);
  EXPECT_GE(banner->Width(), banner->MeasureText(banner->Text, 1000).cx + 12);
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(banner->Handle(), false, image));
  test::ExpectMatchesGolden(test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                            "golden/shell/toolbar-banner");
  doc.SelHyperlinks.Clear();
  hyperlink->HidePopup();
  EXPECT_FALSE(banner->Visible());
  EXPECT_EQ(banner->Bar, nullptr);
}

class TDropServicesStandIn : public IToolbarDropServices {
 public:
  bool ShowColorPalette(int32_t id, TCommandBarButton&) override {
    Palettes.push_back(id);
    return true;
  }
  bool FillListGallery(int32_t id, TMenuItem& menu) override {
    FillDropMenu(menu, {{"gallery " + std::to_string(id), -1, false, true, false}});
    return true;
  }
  bool FillFormatBrushMenu(TMenuItem& menu) override {
    FillDropMenu(menu, {{"Heading", 1, false, true, false}});
    return true;
  }
  std::vector<int32_t> Palettes;
};

// The colour buttons' drop-down parts, the list galleries and the Format Brush menu go to the
// installed services; without them the galleries show "none" and the gallery's lists of the
// kind, and the brush menu "(Empty)". Choosing a list runs the gallery's command with that
// list as the kind's choice and the gallery flag, both put back afterwards.
TEST_F(MainBarsWindowTest, PaletteGalleriesAndBrushMenuUseTheirServices) {
  OpenDoc();
  Main().UpdateUI();
  TToolbarDropMenus* menus = ToolbarDropMenus();
  ASSERT_NE(menus, nullptr);
  const TInternalOptions internal = Options().Internal;
  FreeListGallery();
  ASSERT_TRUE(LoadListGallery(true));
  TCommandBarButton opener(nullptr);
  opener.Tag = 9321;
  menus->General->PopupComponent = &opener;
  menus->MenuPopup(*menus->General);
  ASSERT_EQ(menus->General->Items()->GetCount(), 8);  // none and the seven numbered lists
  EXPECT_EQ(menus->General->Items()->GetItem(0)->Caption(), "none");
  EXPECT_EQ(menus->General->Items()->GetItem(0)->Tag, -1);
  EXPECT_EQ(menus->General->Items()->GetItem(3)->Tag, 2);
  class TGalleryChoice : public ICommandBlockHandler {
   public:
    void ExecuteCommand(int32_t id, TCommandManager& manager) override {
      if (id != 9321) return;
      Choice = Options().Internal.DefNumList;
      Flags = manager.Flags();
    }
    int32_t Choice = -2;
    uint32_t Flags = 0;
  } handler;
  ICommandBlockHandler* paragraphs = CommandBlockHandler(9321);
  RegisterCommandBlockHandler(9000, &handler);
  menus->General->Items()->GetItem(3)->Click();
  RegisterCommandBlockHandler(9000, paragraphs);
  const int32_t choice = handler.Choice;
  const uint32_t flags = handler.Flags;
  EXPECT_EQ(choice, 2);
  EXPECT_NE(flags & cmfFromListGallery, 0u);
  EXPECT_EQ(Options().Internal.DefNumList, internal.DefNumList);
  EXPECT_EQ(CommandManager().Flags() & cmfFromListGallery, 0u);
  FreeListGallery();
  Options().Internal = internal;
  TDropServicesStandIn services;
  IToolbarDropServices* previous = SetToolbarDropServices(&services);
  menus->MenuPopup(*menus->General);
  EXPECT_EQ(menus->General->Items()->GetItem(0)->Caption(), "gallery 9321");
  opener.Tag = 702;
  menus->FormatBrush->PopupComponent = &opener;
  menus->MenuPopup(*menus->FormatBrush);
  EXPECT_EQ(menus->FormatBrush->Items()->GetItem(0)->Caption(), "Heading");
  TCommandBarButton* fontColor = nullptr;
  for (TCommandBar* bar : MainBars()->Band()->Bars)
    for (TCommandBar* b : {bar, bar ? bar->PopupBar : nullptr})
      for (int32_t i = 0; b && i < b->GetControlCount(); ++i)
        if (auto* button = dynamic_cast<TCommandBarButton*>(b->GetControl(i));
            button && button->Tag == 705 && button->IsDropDownPart)
          fontColor = button;
  ASSERT_NE(fontColor, nullptr);
  ASSERT_TRUE(fontColor->OnClick);
  fontColor->OnClick(fontColor);
  EXPECT_EQ(services.Palettes, (std::vector<int32_t>{705}));
  SetToolbarDropServices(previous);
}

class TFocusRecorder : public IFormatCommandServices {
 public:
  void FocusDocumentWindow(TDoc& doc) override { Focused.push_back(&doc); }
  std::vector<TDoc*> Focused;
};

// A choice in a toolbar combo box, and Esc in it, give the focus back to the document window.
TEST_F(MainBarsWindowTest, ComboBoxesHandTheFocusBackToTheDocument) {
  TDoc& doc = OpenDoc();
  TFocusRecorder focus;
  IFormatCommandServices* previous = SetFormatCommandServices(&focus);
  TComboBox combo(nullptr);
  char key = 27;
  ToolbarComboKeyPress(combo, kOutlineCombo, key);
  EXPECT_EQ(key, 0);
  ToolbarComboClick(combo, kOutlineCombo);
  EXPECT_EQ(focus.Focused, (std::vector<TDoc*>{&doc, &doc}));
  key = 'a';
  ToolbarComboKeyPress(combo, kOutlineCombo, key);
  EXPECT_EQ(key, 'a');
  EXPECT_EQ(focus.Focused.size(), 2u);
  SetFormatCommandServices(previous);
}

// The view commands reach the main window's bars and its idle work while the bars exist.
TEST_F(MainBarsWindowTest, ViewCommandsReachTheBarsAndTheIdleWork) {
  InstallViewWindowCommands();
  OpenDoc();
  Main().UpdateUI();
  TMainBars& bars = *MainBars();
  TCommandBarBand* band = bars.Band();
  ASSERT_TRUE(band && band->Visible());
  EXPECT_TRUE(ViewCommandServices().CommandBarBandVisible());
  // File extensions on the document bar: the bar is built again at the next refresh.
  bars.DocBarRebuildPending = false;
  CommandManager().ExecuteCommand(6131);
  EXPECT_TRUE(bars.DocBarRebuildPending);
  EXPECT_TRUE(Main().UIRequested());
  Main().UpdateUI();
  EXPECT_FALSE(bars.DocBarRebuildPending);
  // Classic toolbars: every bar is built anew at once, the classic toolbar (7) shown.
  EXPECT_FALSE(band->ShownBars & (1u << 7));
  CommandManager().ExecuteCommand(6079);
  EXPECT_EQ(Options().View.ToolbarStyle, 1);
  EXPECT_TRUE(bars.BarsBuilt());
  EXPECT_TRUE(band->ShownBars & (1u << 7));
  // Special symbols: the clip library's preview is refreshed at the next idle pass.
  Main().ClipLibraryRefreshPending = false;
  CommandManager().ExecuteCommand(6000);
  EXPECT_TRUE(Main().ClipLibraryRefreshPending);
  Main().ClipLibraryRefreshPending = false;
  UninstallMainBars();
  EXPECT_FALSE(ViewCommandServices().CommandBarBandVisible()) << "the stand-ins are back with the bars gone";
  UninstallViewWindowCommands();
}

// View > Toolbars > Position: at a side the band is a column of the side width beside the
// document area, each shown toolbar is built that wide with its side rows (what does not fit
// waits in its pop-up), several toolbars stand in the column, and no button is cut by its
// toolbar's edge; back at the top the toolbars take their top widths again.
TEST_F(MainBarsWindowTest, ToolbarsDockedAtASideAreBuiltForTheSide) {
  InstallViewWindowCommands();
  OpenDoc();
  Main().UpdateUI();
  TCommandBarBand* band = MainBars()->Band();
  ASSERT_TRUE(band && band->Visible());
  TToolbarManager& manager = *ToolbarManager();
  const TToolbarMetrics& m = ToolbarMetrics();
  for (const int32_t command : {6076, 6077, 6075}) {
    SCOPED_TRACE(command);
    CommandManager().ExecuteCommand(command);
    Main().UpdateUI();
    const bool side = command != 6075;
    const int32_t clientWidth = Main().GetClientRect().Width();
    if (side) {
      EXPECT_EQ(band->Width(), manager.SideToolbarWidth());
      EXPECT_EQ(band->Left(), command == 6076 ? 0 : clientWidth - band->Width());
    } else {
      EXPECT_EQ(band->Width(), clientWidth);
      EXPECT_EQ(band->Height(), manager.ActiveSettings().CommandRows * (m.ButtonSize + m.Spacing) + m.Spacing + 2);
    }
    int32_t shown = 0;
    for (int32_t i = 0; i < static_cast<int32_t>(band->Bars.size()); ++i) {
      TCommandBar* bar = band->Bars[static_cast<size_t>(i)];
      if (!bar->Visible()) continue;
      ++shown;
      if (side) {
        EXPECT_EQ(bar->Width(), manager.SideToolbarWidth()) << i;
        EXPECT_EQ(bar->Height(), manager.SideToolbarRows(i) * (m.ButtonSize + m.Spacing) + m.Spacing + 2) << i;
      } else if (i != 27) {
        EXPECT_EQ(bar->Width(), manager.ToolbarWidth(i)) << i;
      }
      for (int32_t k = 0; k < bar->GetControlCount(); ++k) {
        TControl* c = bar->GetControl(k);
        if (!c->Visible()) continue;
        EXPECT_LE(c->Left() + c->Width(), bar->Width()) << "toolbar " << i << ", control " << k;
        EXPECT_LE(c->Top() + c->Height(), bar->Height()) << "toolbar " << i << ", control " << k;
      }
    }
    EXPECT_GT(shown, 2);
  }
  UninstallViewWindowCommands();
}

class DocTabBarTest : public MainBarsWindowTest {
 protected:
  TDocBar& Bar() {
    TDocBar& bar = *MainBars()->DocBar();
    bar.DocumentList = [this]() -> std::vector<TDoc*>& { return Shell.Docs; };
    bar.DocumentPath = [](TDoc&) { return std::string("/tmp/letter.qvd"); };
    bar.RunCommand = [this](int32_t id) { Commands.push_back(id); };
    bar.ActivateDocument = [this](TDoc& doc) { Shell.Active = &doc; };
    bar.DragTimer = [this](bool start) { TimerStarts += start ? 1 : 0; };
    return bar;
  }
  std::vector<int32_t> Commands;
  int32_t TimerStarts = 0;
};

TEST_F(DocTabBarTest, DraggedTabsMoveOrClose) {
  TDoc& a = OpenDoc();
  TDoc& b = OpenDoc();
  TDoc& c = OpenDoc();
  TDocBar& bar = Bar();
  Main().UpdateUI();
  bar.SetBounds(0, 600, 800, 10);
  bar.Rebuild();
  bar.Layout(false);
  ASSERT_EQ(bar.Tabs.size(), 3u);
  EXPECT_EQ(bar.Tabs[1]->Left(), 162);
  // One place right of itself: refused; two places: moved by one.
  TDocBarButton& first = *bar.Tabs[0];
  EXPECT_EQ(bar.DropTab(first, {200, 10}), -1);
  EXPECT_EQ(bar.DropTab(first, {300, 10}), 1);
  EXPECT_EQ(Shell.Docs, (std::vector<TDoc*>{&b, &a, &c}));
  EXPECT_EQ(bar.Tabs[1]->Doc, &a);
  // Released 11 pixels below a bottom bar: the document is activated and closed.
  EXPECT_EQ(bar.DropTab(*bar.Tabs[2], {100, bar.Height() + 11}), -2);
  EXPECT_EQ(Shell.Active, &c);
  EXPECT_EQ(Commands, (std::vector<int32_t>{140}));
}

TEST_F(DocTabBarTest, DragOverTheActiveTabStartsNoTimer) {
  OpenDoc();
  TDoc& active = OpenDoc();
  TDocBar& bar = Bar();
  Main().UpdateUI();
  bar.SetBounds(0, 600, 800, 10);
  bar.Rebuild();
  bar.Layout(false);
  Shell.Active = &active;
  bar.DragOverAt({bar.Tabs[1]->Left() + 5, 10});
  EXPECT_EQ(TimerStarts, 0);
  bar.DragOverAt({bar.Tabs[0]->Left() + 5, 10});
  EXPECT_EQ(TimerStarts, 1);
  bar.DragTimerFired();
  EXPECT_EQ(Shell.Active, Shell.Docs[0]);
}

TEST_F(DocTabBarTest, DoubleClickOnTheInnerEdgeSwitchesTheBarOff) {
  OpenDoc();
  TDocBar& bar = Bar();
  Main().UpdateUI();
  bar.SetBounds(0, 600, 800, 10);
  Main().HandleNeeded();
  bar.HandleNeeded();
  ASSERT_TRUE(bar.HandleAllocated());
  bar.Perform(win::WM_MOUSEMOVE, 0, (1 << 16) | 100);
  bar.Perform(win::WM_LBUTTONDBLCLK, 0, (1 << 16) | 100);
  EXPECT_EQ(Commands, (std::vector<int32_t>{kDocBarCommand}));
}

// A dragged tab shows where it would go: the mark over the bar and the drag cursor; its own
// place, a point beside the bar and a point far off show the no-drop and remove cursors.
TEST_F(DocTabBarTest, DraggingShowsTheInsertionMarkAndCursors) {
  OpenDoc();
  OpenDoc();
  OpenDoc();
  TDocBar& bar = Bar();
  Main().UpdateUI();
  bar.SetBounds(0, 600, 800, 10);
  bar.Rebuild();
  bar.Layout(false);
  TDocBarButton& first = *bar.Tabs[0];
  bar.DragTabTo(first, {200, 10});
  EXPECT_EQ(bar.DragCursorIndex, kDocBarCursorNoDrop);
  EXPECT_TRUE(bar.Mark.empty());
  bar.DragTabTo(first, {300, 10});
  EXPECT_EQ(bar.DragCursorIndex, kDocBarCursorDragText);
  EXPECT_EQ(bar.Mark, DocTabInsertionMark({322, 3}, first.Width(), first.Height(), false, false));
  bar.DragTabTo(first, {100, bar.Height() + 5});
  EXPECT_EQ(bar.DragCursorIndex, kDocBarCursorNoDrop);
  EXPECT_TRUE(bar.Mark.empty());
  bar.DragTabTo(first, {100, bar.Height() + 11});
  EXPECT_EQ(bar.DragCursorIndex, kDocBarCursorRemove);
  bar.DragTabTo(first, {790, 10});
  EXPECT_EQ(bar.Mark, DocTabInsertionMark({482, 3}, first.Width(), first.Height(), false, false));
  bar.EndTabDrag();
  EXPECT_TRUE(bar.Mark.empty());
  EXPECT_EQ(bar.DragCursorIndex, kDocBarCursorDefault);
}

// The bar's window carries a drop target: holding a drag over another tab starts timer 13, and
// a drop is refused, with the hint queued for the next idle pass unless files were dropped.
TEST_F(DocTabBarTest, DropTargetActivatesByHoverAndRefusesDrops) {
  TakeQueuedMessages();
  Options().Edit.DragDrop = true;
  OpenDoc();
  TDoc& active = OpenDoc();
  TDocBar& bar = Bar();
  Main().UpdateUI();
  Main().HandleNeeded();
  bar.HandleNeeded();
  bar.SetBounds(0, 600, 800, 10);
  bar.Rebuild();
  bar.Layout(false);
  Shell.Active = &active;
  clip::IDropTarget* target = clip::RegisteredDropTarget(bar.Handle());
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(static_cast<void*>(target), static_cast<void*>(bar.DropTarget()));
  clip::TFormatEtc text;
  text.Format = clip::CF_TEXT;
  text.Tymed = clip::TYMED_HGLOBAL;
  auto* data = new clip::TMemoryDataObject;
  data->Add(text, clip::TClipData::FromString("words"));
  clip::TDropRef<clip::TMemoryDataObject> hold = clip::TDropRef<clip::TMemoryDataObject>::Adopt(data);
  const TPoint overFirst = bar.ClientToScreen({bar.Tabs[0]->Left() + 5, 10});
  uint32_t effect = clip::DROPEFFECT_COPY | clip::DROPEFFECT_MOVE;
  target->DragEnter(data, 0, overFirst, effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_MOVE);
  EXPECT_EQ(TimerStarts, 1);
  // Beside the tabs nothing would drop.
  effect = clip::DROPEFFECT_COPY;
  target->DragOver(win::MK_CONTROL, bar.ClientToScreen({790, 10}), effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_NONE);
  effect = clip::DROPEFFECT_COPY;
  target->Drop(data, 0, overFirst, effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_NONE);
  std::vector<TQueuedMessage> queued = TakeQueuedMessages();
  ASSERT_EQ(queued.size(), 1u);
  EXPECT_EQ(queued[0].Text, kDocTabDropRefusedText);
  // A file list is refused without the hint.
  clip::TFormatEtc files;
  files.Format = clip::CF_HDROP;
  files.Tymed = clip::TYMED_HGLOBAL;
  auto* fileData = new clip::TMemoryDataObject;
  fileData->Add(files, clip::TClipData::FromBytes(clip::MakeDropFiles({"/tmp/a.rtf"})));
  clip::TDropRef<clip::TMemoryDataObject> holdFiles = clip::TDropRef<clip::TMemoryDataObject>::Adopt(fileData);
  effect = clip::DROPEFFECT_COPY;
  target->Drop(fileData, 0, overFirst, effect);
  EXPECT_EQ(effect, clip::DROPEFFECT_NONE);
  EXPECT_TRUE(TakeQueuedMessages().empty());
  // The window's end revokes the target.
  const win::HWND handle = bar.Handle();
  bar.DestroyHandle();
  EXPECT_EQ(clip::RegisteredDropTarget(handle), nullptr);
  EXPECT_EQ(bar.DropTarget(), nullptr);
}

// Docked at a side the inner edge drags the width within its limits; its double click runs
// "Document Bar" once.
TEST_F(DocTabBarTest, SideEdgeResizesAndItsDoubleClickSwitchesTheBarOff) {
  Options().View.DocBarAlign = 3;
  OpenDoc();
  TDocBar& bar = Bar();
  Main().HandleNeeded();
  Main().UpdateUI();
  bar.HandleNeeded();
  ASSERT_EQ(bar.Align(), alLeft);
  EXPECT_EQ(bar.Edge.EdgeMinWidth, kDocBarMinSideWidth);
  EXPECT_EQ(bar.Edge.EdgeMaxWidth, std::max(kDocBarMinSideWidth, GetMainMonitorWorkArea().Width() / 3));
  EXPECT_TRUE(bar.InEdgeZone(bar.Width() - 1, true));
  EXPECT_FALSE(bar.InEdgeZone(bar.Width() / 2, true));
  const int32_t x = bar.Width() - 1;
  bar.Perform(win::WM_MOUSEMOVE, 0, (20 << 16) | x);
  bar.Perform(win::WM_LBUTTONDBLCLK, 0, (20 << 16) | x);
  EXPECT_EQ(Commands, (std::vector<int32_t>{kDocBarCommand}));
}

// The tabs as they show: file-type icons, the active tab down, a modified document in red and
// the insertion mark of a dragged tab.
TEST_F(DocTabBarTest, PaintsIconsCaptionsAndTheInsertionMark) {
  win::test::TFakeTextScope fakeText;
  TDoc& a = OpenDoc();
  TDoc& b = OpenDoc();
  OpenDoc();
  TDocBar& bar = Bar();
  const char* const paths[] = {"/tmp/letter.rtf", "/tmp/notes.txt", "/tmp/picture.png"};
  bar.DocumentPath = [&](TDoc& doc) {
    for (size_t i = 0; i < Shell.Docs.size(); ++i)
      if (Shell.Docs[i] == &doc) return std::string(paths[i]);
    return std::string();
  };
  bar.DocumentModified = [&](TDoc& doc) { return &doc == &b; };
  Shell.Active = &a;
  Main().SetBounds(0, 0, 420, 300);
  Main().Show();
  Main().UpdateUI();
  bar.Rebuild();
  bar.SetActive(&a, false);
  bar.DragTabTo(*bar.Tabs[0], {bar.Tabs[2]->Left() + 10, 10});
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(bar.Handle(), false, image));
  test::ExpectMatchesGolden(test::ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                            "golden/shell/doc-tab-bar");
  bar.EndTabDrag();
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(MainBarsWindowTest, BrowseToolbarStaysInPlaceAndHidesOnFocusLoss) {
  auto* toolbar = new TFloatingToolbar(&Main(), 0);
  int32_t released = 0;
  toolbar->OnReleaseBrowseButton = [&released] { ++released; };
  toolbar->DocumentActive = [] { return true; };
  toolbar->FixedX = 50;
  toolbar->FixedY = 60;
  toolbar->SetBounds(50, 60, toolbar->Width(), toolbar->Height());
  toolbar->Show();
  ASSERT_TRUE(toolbar->HandleAllocated());
  // Dragging the caption moves nothing.
  win::SetWindowPos(toolbar->Handle(), win::HWND{}, 300, 300, 0, 0, win::SWP_NOSIZE | win::SWP_NOZORDER);
  TRect r{};
  win::GetWindowRect(toolbar->Handle(), r);
  EXPECT_EQ(r.Left, 50);
  EXPECT_EQ(r.Top, 60);
  toolbar->Perform(win::WM_KILLFOCUS, 0, 0);
  EXPECT_FALSE(toolbar->Visible());
  EXPECT_EQ(released, 1);
  EXPECT_GE(toolbar->Bar->GetControlCount(), 13);
}

// At each idle pass the "Full preview" button follows the mouse over a source's item and
// goes away when no source claims the mouse.
TEST_F(MainBarsWindowTest, IdlePassesOfferTheFullPreviewButton) {
  Main().Show();
  TPanel panel(&Main());
  panel.SetParent(&Main());
  panel.SetBounds(10, 60, 200, 100);
  TListPreviewSource source;
  source.Control = &panel;
  int32_t asked = 0;
  source.HitTest = [&](TPoint mouse, TPoint& buttonPos, TListPreviewItem& item, TPoint& origin) {
    ++asked;
    buttonPos = {mouse.X + 5, mouse.Y + 5};
    item.Rect = {0, 0, 50, 40};
    origin = mouse;
    return true;
  };
  AddListPreviewSource(&source);
  const TPoint over = panel.ClientToScreen({20, 20});
  win::SetCursorPos(over.X, over.Y);
  ASSERT_TRUE(Application()->OnIdle);
  Application()->OnIdle();
  TFullListPreviewButtonForm* button = FullListPreviewButton();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(asked, 1);
  EXPECT_TRUE(button->Visible());
  EXPECT_EQ(button->Left(), over.X + 5);
  EXPECT_EQ(button->Source, &source);
  const TPoint outside = panel.ClientToScreen({300, 20});
  win::SetCursorPos(outside.X, outside.Y);
  Application()->OnIdle();
  EXPECT_FALSE(button->Visible());
  RemoveListPreviewSource(&source);
  win::SetCursorPos(over.X, over.Y);
  Application()->OnIdle();
  EXPECT_FALSE(button->Visible());
  EXPECT_EQ(asked, 1);
  // A list on a page that does not show (the Control Board shows another page there) offers no
  // button under the pointer.
  TPanel page(&Main());
  page.SetParent(&Main());
  page.SetBounds(10, 60, 200, 100);
  panel.SetParent(&page);
  panel.SetBounds(0, 0, 200, 100);
  AddListPreviewSource(&source);
  page.SetVisible(false);
  Application()->OnIdle();
  EXPECT_FALSE(button->Visible());
  EXPECT_EQ(asked, 1);
  RemoveListPreviewSource(&source);
  panel.SetParent(&Main());
}

TEST_F(MainBarsWindowTest, FullPreviewIsShiftedIntoTheWorkArea) {
  TListPreviewSource source;
  auto* button = new TFullListPreviewButtonForm(&Main());
  const TRect work = GetMainMonitorWorkArea();
  button->Source = &source;
  button->Origin = {work.Right - 100, work.Top + 10};
  button->Item.Rect = {0, 0, 400, 200};
  button->ShowFullPreview();
  TFullListPreviewForm* preview = FullListPreview();
  ASSERT_NE(preview, nullptr);
  EXPECT_EQ(preview->Left() + preview->Width(), work.Right);
  EXPECT_EQ(preview->Width(), 402);
  delete preview;
  EXPECT_EQ(FullListPreview(), nullptr);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST_F(MainBarsWindowTest, WritingTargetDialogSetsTheTargetFromTheCurrentCount) {
  RegisterPersistentClasses(ControlClasses());
  Options().Internal.WritingTarget = 500;
  Options().Internal.WritingTargetType = 2;
  TDoc& doc = OpenDoc({"one two three", "four five"});
  auto* form = TForm::Create<TTargetForm>(nullptr);
  std::unique_ptr<TTargetForm> owner(form);
  ASSERT_NE(form->Edt, nullptr);
  EXPECT_FALSE(form->ChkBx->Checked());
  EXPECT_FALSE(form->Edt->Enabled());
  EXPECT_EQ(form->CmbBx->GetItemIndex(), 2);  // the last used unit
  form->ChkBx->SetChecked(true);
  form->ChkBxClick(form->ChkBx);
  EXPECT_TRUE(form->Edt->Enabled());
  form->Edt->SetCaption("5");  // below the range: the dialog stays open
  {
    TSuppressMessageBoxes quiet;
    EXPECT_FALSE(form->Apply());
  }
  EXPECT_EQ(doc.WritingTarget, 0);
  form->Edt->SetCaption("1000");
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(doc.WritingTarget, 1000);
  EXPECT_EQ(doc.WritingTargetUnit, 2);
  EXPECT_EQ(doc.WritingTargetRelativeTo, 5);
  EXPECT_EQ(Options().Internal.WritingTarget, 1000);
  // Only the amount changes: the base count stays.
  doc.WritingTargetRelativeTo = 3;
  form->Edt->SetCaption("2000");
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(doc.WritingTargetRelativeTo, 3);
  // Unticked: no target.
  form->ChkBx->SetChecked(false);
  ASSERT_TRUE(form->Apply());
  EXPECT_EQ(doc.WritingTarget, 0);
}

}  // namespace
}  // namespace qv
