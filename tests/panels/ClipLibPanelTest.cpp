// The Clip Library page on the headless window system: its layout rules, the tree and the
// list of a folder, the current clip, the keys and clicks that run clip commands, the drag of
// a clip, the preview of pictures, and the drag source's answers.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <ctime>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "ButtonGlyphs.h"
#include "TestSupport/TempDir.h"
#include "document/editing/Clipboard.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"
#include "document/model/ColorManager.h"
#include "document/model/DocStandIns.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "foundation/ProgramFolders.h"
#include "foundation/UiHelpers.h"
#include "framework/AppTestSupport.h"
#include "framework/Forms.h"
#include "generated/CommandIds.h"
#include "panels/ClipDragSource.h"
#include "panels/ClipLibPanel.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/DrawTestSupport.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandBar.h"
#include "shell/EnlargedPreview.h"
#include "shell/ToolbarImages.h"

namespace qv::test {
namespace {

// Lengths at the design size of the dialog font.
class TDesignFont {
 public:
  TDesignFont() : saved_(DialogFontHeight()) { SetDialogFontHeight(13); }
  ~TDesignFont() { SetDialogFontHeight(saved_); }

 private:
  int32_t saved_;
};

TEST(ClipPageRulesTest, LayoutHidesThePreviewWhereItHasNoRoomOrNoUse) {
  TDesignFont font;
  TClipPageState s;
  s.Width = 204;
  s.Height = 600;
  s.FolderHasClips = true;
  TClipPageLayout l = LayoutClipPage(s);
  EXPECT_EQ(l.Tree, (TRect{2, 17, 202, 17 + 156}));
  EXPECT_TRUE(l.PreviewShown);
  EXPECT_EQ(l.PreviewPanel.Height(), 117);
  EXPECT_EQ(l.List.Top, l.Tree.Bottom + 3 + 17);
  EXPECT_EQ(l.List.Bottom + 3, l.PreviewPanel.Top);
  EXPECT_EQ(l.PreviewPanel.Bottom, 600 - 2 - 2);  // 5 taken from the room, 3 of them above the panel
  EXPECT_EQ(l.ClipsLabel.Bottom, l.List.Top);
  s.PreviewOption = false;
  EXPECT_EQ(LayoutClipPage(s).PreviewPanel.Height(), 21);
  s.PreviewOption = true;
  // The room below the tree: 190 shows it, 189 does not.
  auto roomFor = [](int32_t h) { return h - 17 - 3 - 17 - 2 - h * 26 / 100; };
  int32_t h = 250;
  while (roomFor(h) < 190) ++h;
  s.Height = h;
  EXPECT_TRUE(LayoutClipPage(s).PreviewShown);
  s.Height = h - 1;
  EXPECT_FALSE(LayoutClipPage(s).PreviewShown);
  s.Height = 600;
  s.FolderHasClips = false;
  EXPECT_FALSE(LayoutClipPage(s).PreviewShown);
  s.FolderHasClips = true;
  s.SymbolsFolder = true;
  s.Thumbnails = true;
  l = LayoutClipPage(s);
  EXPECT_FALSE(l.PreviewShown);
  EXPECT_EQ(l.ColumnWidth, 35);
  EXPECT_EQ(l.Columns, 6);  // 200 / 35 rounded
  s.SymbolsFolder = false;
  EXPECT_TRUE(LayoutClipPage(s).PreviewShown);
  EXPECT_EQ(LayoutClipPage(s).Columns, 4);
}

TEST(ClipPageRulesTest, PicturesFitTheAreaAndNamesAreShortened) {
  EXPECT_EQ(FitPreviewPicture(1000, 500, 202, 102), (TSize{200, 100}));
  EXPECT_EQ(FitPreviewPicture(100, 50, 202, 102), (TSize{100, 50}));
  EXPECT_EQ(FitPreviewPicture(5000, 1, 202, 102), (TSize{200, 2}));
  auto width = [](const std::string& s) { return static_cast<int32_t>(s.size()) * 5; };
  EXPECT_EQ(ShortenedClipName("Short", 100, width), "Short");
  EXPECT_EQ(ShortenedClipName("A very long clip name", 50, width), "A very ...");
  EXPECT_LE(width(ShortenedClipName("A very long clip name", 50, width)), 50);
}

TEST(ClipDragSourceTest, OnlyThePrivateFormatIsOffered) {
  auto data = clip::TDropRef<clip::IDataObject>::Adopt(new TClipLib_OLEDragDrop_IDataObject(0xC123));
  EXPECT_EQ(data->QueryGetData(ClipLibraryFormatEtc(0xC123)), clip::S_OK);
  EXPECT_EQ(data->QueryGetData(ClipLibraryFormatEtc(clip::CF_TEXT)), clip::DV_E_FORMATETC);
  clip::TClipData medium;
  EXPECT_EQ(data->GetData(ClipLibraryFormatEtc(0xC123), medium), clip::S_OK);
  EXPECT_EQ(medium.Kind, clip::TClipData::ckBytes);
  EXPECT_TRUE(medium.Bytes.empty());
  EXPECT_EQ(data->GetData(ClipLibraryFormatEtc(clip::CF_TEXT), medium), clip::DV_E_FORMATETC);
  EXPECT_EQ(data->EnumFormats().size(), 1u);
  clip::TDropRef<clip::IEnumFormatEtc> e;
  EXPECT_EQ(data->EnumFormatEtc(clip::DATADIR_SET, e), clip::E_NOTIMPL);
  EXPECT_FALSE(e);
  ASSERT_EQ(data->EnumFormatEtc(clip::DATADIR_GET, e), clip::S_OK);
  clip::TFormatEtc f[2];
  uint32_t fetched = 9;
  EXPECT_EQ(e->Next(2, f, &fetched), clip::S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(f[0].Format, 0xC123u);
  EXPECT_EQ(f[0].Index, -1);
  EXPECT_EQ(e->Next(1, f, &fetched), clip::S_FALSE);
  EXPECT_EQ(fetched, 0u);
  EXPECT_EQ(e->Reset(), clip::S_OK);
  EXPECT_EQ(e->Next(1, f, nullptr), clip::S_OK);
  void* advise = &fetched;
  EXPECT_EQ(data->EnumDAdvise(advise), clip::OLE_E_ADVISENOTSUPPORTED);
  EXPECT_EQ(advise, nullptr);
  TClipLib_OLEDragDrop_IDropSource source;
  EXPECT_EQ(source.QueryContinueDrag(true, win::MK_LBUTTON), clip::DRAGDROP_S_CANCEL);
  EXPECT_EQ(source.QueryContinueDrag(false, 0), clip::DRAGDROP_S_DROP);
  EXPECT_EQ(source.QueryContinueDrag(false, win::MK_LBUTTON), clip::S_OK);
  EXPECT_EQ(source.GiveFeedback(clip::DROPEFFECT_COPY), clip::DRAGDROP_S_USEDEFAULTCURSORS);
  EXPECT_EQ(ClipFolderGlyph(nullptr, false), 0);
}

class TRecordedCommands : public ICommandManager {
 public:
  void ExecuteCommand(int32_t command) override { Run.push_back(command); }
  std::vector<int32_t> Run;
};

class ClipLibPanelTest : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    form_ = Form({0, 0, 400, 700});
    Drain();
    const char* home = std::getenv("QV_HOME");
    savedHome_ = home ? std::optional<std::string>(home) : std::nullopt;
    setenv("QV_HOME", dir_.Path("home").c_str(), 1);
    ForceFolders(dir_.Path("bin"));
    InitProgramFolders(dir_.Path("bin/quorvane"), false);
    savedOptions_ = Options();
    Options().ClipLib.Thumbnails = true;
    Options().ClipLib.Preview = true;
    Options().ClipLib.RecentClip.clear();
    FreeClipLibrary();
    lib_ = ClipLibraryFolderPath();
    Picture("Images/wide.bmp", 1000, 500);
    Picture("Images/small.bmp", 10, 10);
    Clip("Misc/Arrow.rtf", "{\\rtf1 x}");
    Clip("Misc/A clip whose name is far too long to be shown whole in the list.rtf", "{\\rtf1 x}");
    Clip("Misc/broken.png", "not a picture");
    ForceFolders(lib_ + "/Empty");
    ForceFolders(lib_ + "/Tables");
    previousCommands_ = SetCommandManager(&commands_);
    previousCache_ = SetInlinePreviewCache(&cache_);
  }
  void TearDown() override {
    delete panel_;
    SetInlinePreviewCache(previousCache_);
    SetCommandManager(previousCommands_);
    FreeClipLibrary();
    Options() = savedOptions_;
    if (savedHome_)
      setenv("QV_HOME", savedHome_->c_str(), 1);
    else
      unsetenv("QV_HOME");
    InitProgramFolders();
    AppFixture::TearDown();
  }
  void Clip(const std::string& rel, const std::string& bytes) {
    const std::string path = lib_ + "/" + rel;
    ForceFolders(ExtractFilePathPart(path));
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
  }
  void Picture(const std::string& rel, int32_t w, int32_t h) {
    ForceFolders(ExtractFilePathPart(lib_ + "/" + rel));
    TBitmap b;
    b.ApplyPixelFormat(pf24bit);
    b.ApplySize(w, h);
    b.Canvas().Brush().ApplyColor(0x0000FF);
    b.Canvas().FillRectangle(TRect{0, 0, w, h});
    b.SaveToFile(lib_ + "/" + rel);
  }
  TClipLibPanel& Page(int32_t height = 600) {
    panel_ = new TClipLibPanel(nullptr);
    panel_->SetParent(form_);
    panel_->SetBounds(0, 0, 204, height);
    panel_->RefreshLibrary();
    panel_->ShownOnce = true;
    panel_->ArrangeControls(204, height);
    return *panel_;
  }
  std::vector<std::string> Nodes() {
    std::vector<std::string> texts;
    for (TTreeNode* n = panel_->FolderTree->Items()->GetFirstNode(); n; n = n->GetNext()) texts.push_back(n->Text());
    return texts;
  }
  std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int32_t i = 0; i < panel_->ClipList->Items()->GetCount(); ++i) items.push_back(panel_->ClipList->Items()->Get(i));
    return items;
  }

  TTestDir dir_;
  std::string lib_;
  TTestForm* form_ = nullptr;
  TClipLibPanel* panel_ = nullptr;
  TRecordedCommands commands_;
  ICommandManager* previousCommands_ = nullptr;
  TInlinePreviewCache cache_;
  TInlinePreviewCache* previousCache_ = nullptr;
  TOptions savedOptions_;
  std::optional<std::string> savedHome_;
  TDesignFont font_;
};

TEST_F(ClipLibPanelTest, TheTreeShowsTheLibraryAndAnEmptyFolderSaysSo) {
  TClipLibPanel& p = Page();
  EXPECT_EQ(Nodes(), (std::vector<std::string>{"Clip Library", "Empty", "Misc", "Tables", "Images"}));
  EXPECT_EQ(ClipLibPanel(), &p);
  EXPECT_EQ(ClipLibraryView(), &p);
  ASSERT_TRUE(p.ShowFolder(lib_ + "/empty"));
  EXPECT_EQ(p.ShownFolder(), lib_ + "/Empty/");
  EXPECT_EQ(Items(), std::vector<std::string>{"(No clips in this folder)"});
  EXPECT_FALSE(p.ClipList->Enabled());
  EXPECT_FALSE(p.ThumbnailsChkBx->Visible());
  EXPECT_FALSE(p.PreviewPanel->Visible());
  EXPECT_FALSE(p.ClipFolderHasItems());
  EXPECT_EQ(p.SelectedClipFile(), "");
  // 5260's folder.
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Tables"));
  EXPECT_EQ(p.CurrentFolder()->Name, "Tables");
}

TEST_F(ClipLibPanelTest, AFolderOfClipsMakesItsFirstClipCurrent) {
  win::test::TFakeTextScope text;  // text widths that do not depend on the installed fonts
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  EXPECT_EQ(Items().size(), 3u);
  EXPECT_TRUE(p.ClipList->Enabled());
  EXPECT_FALSE(p.ThumbnailMode);
  EXPECT_EQ(p.ClipList->GetItemHeight(), 17);
  EXPECT_TRUE(p.PreviewPanel->Visible());
  EXPECT_EQ(Options().ClipLib.RecentClip, lib_ + "/Misc/" + Items()[0]);
  p.ClipList->SetItemIndex(1);
  p.ListClick();
  EXPECT_EQ(p.SelectedClipFile(), lib_ + "/Misc/" + Items()[1]);
  EXPECT_TRUE(p.ClipFolderHasItems());
  // A long name gets its full name (without extension) as hint; a short one none.
  const TRect first = p.ClipList->GetItemRect(0);
  EXPECT_EQ(p.ListHintAt({first.Left + 5, first.Top + 5}),
            "A clip whose name is far too long to be shown whole in the list")
      << Items()[0] << " at " << first.Left << "," << first.Top << "," << first.Right << "," << first.Bottom
      << " list " << p.ClipList->Width();
  const TRect second = p.ClipList->GetItemRect(1);
  EXPECT_EQ(p.ListHintAt({second.Left + 5, second.Top + 5}), "");
}

TEST_F(ClipLibPanelTest, AClipAddedBeforeTheHighlightedOneKeepsTheHighlightOnItsClip) {
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  p.ClipList->SetItemIndex(1);
  p.ListClick();
  const std::string highlighted = Items()[1];
  Clip("Misc/Aaa first.rtf", "{\\rtf1 x}");
  p.RefreshLibrary();  // the rescan finds the clip files changed
  ASSERT_EQ(Items().size(), 4u);
  ASSERT_EQ(p.ClipList->GetItemIndex(), 2) << "the new clip stands before it";
  EXPECT_EQ(Items()[static_cast<size_t>(p.ClipList->GetItemIndex())], highlighted);
}

TEST_F(ClipLibPanelTest, ANewFolderRebuildsTheTreeKeepingTheShownFolderCollapsedAsItWas) {
  ForceFolders(lib_ + "/Misc/Inner");
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  TTreeNode* misc = p.CurrentFolder()->TreeNode;
  ASSERT_NE(misc, nullptr);
  misc->Collapse(false);
  ForceFolders(lib_ + "/Added");
  p.RefreshLibrary();  // folders changed: the tree is built again
  ASSERT_EQ(p.CurrentFolder()->Name, "Misc");
  EXPECT_FALSE(p.CurrentFolder()->TreeNode->GetExpanded()) << "it was collapsed";
  // Expanded, it is expanded again after the next rebuild.
  p.CurrentFolder()->TreeNode->Expand(false);
  ForceFolders(lib_ + "/Added2");
  p.RefreshLibrary();
  EXPECT_TRUE(p.CurrentFolder()->TreeNode->GetExpanded());
}

TEST_F(ClipLibPanelTest, ImagesShowThumbnailsAndSymbolsHideThePreview) {
  ForceFolders(lib_ + "/Symbols");
  Clip("Symbols/Arial (#00065).rtf", "{\\rtf1 A}");
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Images"));
  EXPECT_TRUE(p.ThumbnailMode);
  EXPECT_TRUE(p.ThumbnailsChkBx->Visible());
  EXPECT_EQ(p.ClipList->GetItemHeight(), 42);
  EXPECT_TRUE(p.PreviewPanel->Visible());
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Symbols"));
  EXPECT_EQ(p.ClipList->GetItemHeight(), 34);
  EXPECT_FALSE(p.PreviewPanel->Visible());
  p.ThumbnailsChkBx->SetChecked(false);
  EXPECT_FALSE(Options().ClipLib.Thumbnails);
  EXPECT_FALSE(p.ThumbnailMode);
  EXPECT_TRUE(p.PreviewPanel->Visible());
}

// A picture clip changed on disk shows its new thumbnail after the rescan, in the list as it
// stands (no other folder chosen in between).
TEST_F(ClipLibPanelTest, AClipChangedOnDiskShowsItsNewThumbnailAfterTheRescan) {
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Images"));
  ASSERT_TRUE(p.ThumbnailMode);
  ASSERT_EQ(Items()[0], "small.bmp");
  const auto shownColour = [&] {
    Drain();
    win::TWindowImage image;
    EXPECT_TRUE(win::CaptureWindow(p.ClipList->Handle(), true, image));
    const TRect cell = p.ClipList->GetItemRect(0);
    const int32_t x = (cell.Left + cell.Right) / 2, y = (cell.Top + cell.Bottom) / 2;
    return image.Pixels.empty() ? 0u : image.Pixels[static_cast<size_t>(y) * image.Width + x] & 0xFFFFFFu;
  };
  EXPECT_EQ(shownColour(), 0xFF0000u);  // red (0x00RRGGBB)
  TBitmap green;
  green.ApplyPixelFormat(pf24bit);
  green.ApplySize(10, 10);
  green.Canvas().Brush().ApplyColor(0x00FF00);
  green.Canvas().FillRectangle(TRect{0, 0, 10, 10});
  green.SaveToFile(lib_ + "/Images/small.bmp");
  const std::string path = lib_ + "/Images/small.bmp";
  const struct timespec later[2] = {{0, UTIME_OMIT}, {std::time(nullptr) + 5, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), later, 0), 0);
  p.RefreshLibrary();  // the rescan finds the clip changed
  EXPECT_EQ(shownColour(), 0x00FF00u);
}

TEST_F(ClipLibPanelTest, ALowPageHasNoPreview) {
  TClipLibPanel& p = Page(300);
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  EXPECT_FALSE(p.PreviewPanel->Visible());
}

TEST_F(ClipLibPanelTest, DeleteAsksThroughItsCommandAndADoubleClickInserts) {
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  uint16_t key = VK_DELETE;
  p.ClipList->OnKeyDown(p.ClipList, key, 0);
  EXPECT_EQ(key, 0);
  key = VK_DOWN;
  p.ClipList->OnKeyDown(p.ClipList, key, 0);
  EXPECT_EQ(key, VK_DOWN);
  p.ClipList->OnDblClick(p.ClipList);
  EXPECT_EQ(commands_.Run, (std::vector<int32_t>{cmd::DeleteClip, cmd::InsertClip}));
}

TEST_F(ClipLibPanelTest, APictureIsReducedIntoThePreviewAndABrokenOneShowsNone) {
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Images"));
  p.PreviewArea->SetBounds(0, 0, 202 + 4, 102 + 4);  // a client area of 202 x 102 inside the frame
  const int32_t cw = p.PreviewArea->GetClientWidth(), ch = p.PreviewArea->GetClientHeight();
  Options().ClipLib.RecentClip = lib_ + "/Images/wide.bmp";
  p.ShowPreview();
  EXPECT_TRUE(p.PreviewValid);
  TBitmap& shown = p.PreviewImage->Picture().Bitmap();
  int32_t left = 1 << 20, right = -1, top = 1 << 20, bottom = -1;
  for (int32_t y = 0; y < shown.HeightValue(); ++y)
    for (int32_t x = 0; x < shown.WidthValue(); ++x)
      if ((shown.Canvas().PixelAt(x, y) & 0xFFFFFF) == 0x0000FF) {
        left = std::min(left, x), right = std::max(right, x + 1);
        top = std::min(top, y), bottom = std::max(bottom, y + 1);
      }
  const TSize fit = FitPreviewPicture(1000, 500, cw, ch);
  EXPECT_EQ(right - left, fit.cx);
  EXPECT_EQ(bottom - top, fit.cy);
  EXPECT_EQ(left, (cw - fit.cx) / 2);
  Options().ClipLib.RecentClip = lib_ + "/Misc/broken.png";
  p.ShowPreview();
  EXPECT_FALSE(p.PreviewValid);
  Options().ClipLib.RecentClip.clear();
  p.ShowPreview();
  EXPECT_FALSE(p.PreviewValid);
}

// A document clip through the real loader and layout: its first page, trimmed of the page's
// empty border, shown left-aligned as its text is; a clip that is gone shows "(None)".
TEST_F(ClipLibPanelTest, ADocumentClipIsPaintedAndAnUnreadableOneShowsNone) {
  TStandIns stand;
  IDocLayout* previousLayout = SetDocLayout(&DocumentLayout());
  IParLayout* previousLines = SetParLayout(&LineLayout());
  IDocumentIO* previousIo = SetDocumentIO(&FormatsDocumentIO());
  IDocStyles* previousStyles = SetDocStyles(&StyleManagerDocStyles());
  Clip("Misc/Letter.rtf",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw6000\\paperh4000\\margl600\\margr600"
       "\\margt600\\margb600\\trowd\\clbrdrl\\brdrs\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx1500"
       "\\pard\\intbl\\f0\\fs24 Dear reader\\cell\\row\\pard\\par}");
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  p.PreviewArea->SetBounds(0, 0, 200, 90);
  Options().ClipLib.RecentClip = lib_ + "/Misc/Letter.rtf";
  p.ShowPreview();
  EXPECT_TRUE(p.PreviewValid);
  TBitmap& shown = p.PreviewImage->Picture().Bitmap();
  EXPECT_GE(shown.WidthValue(), p.PreviewArea->GetClientWidth() - 4);
  int32_t left = 1 << 20;
  for (int32_t y = 0; y < shown.HeightValue(); ++y)
    for (int32_t x = 0; x < shown.WidthValue(); ++x)
      if ((shown.Canvas().PixelAt(x, y) & 0xFFFFFF) != (shown.Canvas().PixelAt(0, 0) & 0xFFFFFF)) left = std::min(left, x);
  EXPECT_EQ(left, 5);  // the framed cell's left edge, 5 pixels of the page kept
  Options().ClipLib.RecentClip = lib_ + "/Misc/Vanished.rtf";  // gone since the scan
  p.ShowPreview();
  EXPECT_FALSE(p.PreviewValid);
  SetDocStyles(previousStyles);
  SetDocumentIO(previousIo);
  SetDocLayout(previousLayout);
  SetParLayout(previousLines);
  FreeBoxPools();
}

// The real loader, layouts and styles for the document clips' previews, put back after.
class TClipDocumentPreviews {
 public:
  TClipDocumentPreviews()
      : layout_(SetDocLayout(&DocumentLayout())),
        lines_(SetParLayout(&LineLayout())),
        io_(SetDocumentIO(&FormatsDocumentIO())),
        styles_(SetDocStyles(&StyleManagerDocStyles())) {}
  ~TClipDocumentPreviews() {
    SetDocStyles(styles_);
    SetDocumentIO(io_);
    SetDocLayout(layout_);
    SetParLayout(lines_);
    FreeBoxPools();
  }

 private:
  TStandIns stand_;
  IDocLayout* layout_;
  IParLayout* lines_;
  IDocumentIO* io_;
  IDocStyles* styles_;
};

// The page shows the preview option in its box, from the first refresh on and from folder to
// folder, and never takes that for a click that switches the option.
TEST_F(ClipLibPanelTest, ChangingFoldersKeepsThePreviewOption) {
  TClipLibPanel& p = Page();
  EXPECT_TRUE(Options().ClipLib.Preview);
  EXPECT_TRUE(p.PreviewChkBx->Checked());
  for (const bool preview : {true, false})
    for (const char* folder : {"Misc", "Images", "Misc", "Tables"}) {
      SCOPED_TRACE(std::string(folder) + (preview ? " with the preview" : " without"));
      Options().ClipLib.Preview = preview;
      ASSERT_TRUE(p.ShowFolder(lib_ + "/" + folder));
      EXPECT_EQ(Options().ClipLib.Preview, preview);
      EXPECT_EQ(p.PreviewChkBx->Checked(), preview);
    }
  // The user's click does switch it.
  p.PreviewChkBx->SetChecked(true);
  EXPECT_TRUE(Options().ClipLib.Preview);
}

// A clip of the "Tables" folder is laid out to the preview's width, less a scroll bar's, and
// keeps that whole width; the same clip elsewhere shows its first page at 100 %.
TEST_F(ClipLibPanelTest, ATablesClipIsLaidOutToThePreviewsWidth) {
  TClipDocumentPreviews previews;
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw6000\\paperh4000\\margl600\\margr600"
      "\\margt600\\margb600\\trowd\\clbrdrt\\brdrs\\clbrdrb\\brdrs\\cellx1500\\clbrdrt\\brdrs\\clbrdrb\\brdrs"
      "\\cellx3000\\pard\\intbl one\\cell two\\cell\\row\\pard\\par}";
  Clip("Misc/Grid.rtf", rtf);
  Clip("Tables/Grid.rtf", rtf);
  TClipLibPanel& p = Page();
  int32_t width[2] = {0, 0};
  const char* folders[2] = {"Tables", "Misc"};  // the area without the bars a page brings
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(folders[i]);
    ASSERT_TRUE(p.ShowFolder(lib_ + "/" + folders[i]));
    p.PreviewArea->SetBounds(0, 0, 200, 90);
    Options().ClipLib.RecentClip = lib_ + "/" + folders[i] + "/Grid.rtf";
    p.ShowPreview();
    ASSERT_TRUE(p.PreviewValid);
    width[i] = p.PreviewImage->Picture().Bitmap().WidthValue();
  }
  const int32_t room = 200 - 4 - 4, bar = win::GetSystemMetrics(win::SM_CXVSCROLL);
  EXPECT_GE(width[0], room - bar);
  EXPECT_LE(width[0], room);
  EXPECT_GT(width[1], room);  // a page 400 pixels wide
}

// A letter outside "Tables" is painted on its page at 100 %, which stands on the view's own
// background: the preview shows what is on the page trimmed out of it, fitting the area
// without scroll bars, not the page's blank top-left corner.
TEST_F(ClipLibPanelTest, ALetterShowsItsTextNotItsBlankPage) {
  TClipDocumentPreviews previews;
  TPaletteColor& between = ColorManager().ActivePalette()[ceInterpageSpace];
  const TColorRef saved = between.Color();
  between.SetColor(0x808080);
  // A framed cell 100 pixels wide at the left margin of a letter-size page.
  Clip("Misc/Letter.rtf",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\trowd\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10"
       "\\clbrdrb\\brdrs\\brdrw10\\clbrdrr\\brdrs\\brdrw10\\cellx1500\\pard\\intbl\\f0\\fs24 Dear reader\\cell\\row"
       "\\pard\\par}");
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  p.PreviewArea->SetBounds(0, 0, 200, 90);
  Options().ClipLib.RecentClip = lib_ + "/Misc/Letter.rtf";
  p.ShowPreview();
  between.SetColor(saved);
  ASSERT_TRUE(p.PreviewValid);
  TBitmap& shown = p.PreviewImage->Picture().Bitmap();
  EXPECT_LE(shown.WidthValue(), p.PreviewArea->GetClientWidth() - 4);
  EXPECT_LE(shown.HeightValue(), p.PreviewArea->GetClientHeight() - 4);
  int32_t dark = 0;
  for (int32_t y = 0; y < shown.HeightValue(); ++y)
    for (int32_t x = 0; x < shown.WidthValue(); ++x)
      if ((shown.Canvas().PixelAt(x, y) & 0xFF) < 0x60) ++dark;
  EXPECT_GT(dark, 20);  // the cell's frame
}

// The preview button shows its glyph and enlarges the clip: a document's first page in a window
// that keeps its size, a picture in a sizeable one; with the preview switched off the clip is
// looked at once to learn whether it can be shown, and the option stays off.
TEST_F(ClipLibPanelTest, ThePreviewButtonShowsItsGlyphAndEnlargesTheClip) {
  TClipDocumentPreviews previews;
  Clip("Misc/Letter.rtf",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\paperw6000\\paperh4000\\pard\\f0\\fs24 Dear reader\\par}");
  SetToolbarImageSize(true, 1);
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  ASSERT_TRUE(p.PreviewBtn->Visible());
  EXPECT_GT(ButtonGlyphPixels(*p.PreviewBtn), p.PreviewBtn->Width() * p.PreviewBtn->Height() / 2);

  const struct {
    const char* clip;
    bool previewOption, sizeable;
  } cases[] = {{"Misc/Letter.rtf", true, false}, {"Misc/Letter.rtf", false, false}, {"Images/small.bmp", true, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.clip) + (c.previewOption ? " shown" : " hidden"));
    Options().ClipLib.Preview = c.previewOption;
    Options().ClipLib.RecentClip = lib_ + "/" + c.clip;
    if (c.previewOption) p.ShowPreview();
    bool shown = false, sizeable = !c.sizeable;
    backend_->Script([&] {
      auto* form = dynamic_cast<TImagePreviewForm*>(WinControlFromWindow(win::GetActiveWindow()));
      shown = form != nullptr;
      if (form) sizeable = form->Sizeable();
      backend_->PressKey(VK_ESCAPE);
    });
    p.EnlargePreview();
    EXPECT_TRUE(shown);
    EXPECT_EQ(sizeable, c.sizeable);
    EXPECT_EQ(Options().ClipLib.Preview, c.previewOption);
  }
  // A clip that cannot be shown opens nothing.
  Options().ClipLib.RecentClip = lib_ + "/Misc/broken.png";
  p.ShowPreview();
  p.EnlargePreview();
  EXPECT_FALSE(p.PreviewValid);
}

TEST_F(ClipLibPanelTest, ADragStartsBeyondFivePixelsAndEscCancelsIt) {
  TClipboardManager manager(0);
  TClipboardManager* previousManager = SetClipboardManager(&manager);
  Options().Edit.DragDrop = true;
  TClipLibPanel& p = Page();
  ASSERT_TRUE(p.ShowFolder(lib_ + "/Misc"));
  p.ClipList->SetFocus();
  EXPECT_EQ(win::GetFocus(), p.ClipList->Handle());
  backend_->InjectMouseButton(VK_LBUTTON, true);
  Drain();
  p.ListMouseDown(mbLeft, ssLeft, 10, 5);
  bool dragged = false;
  // A move within 5 pixels is still a click.
  p.ListMouseMove(ssLeft, 15, 10);
  backend_->Script([&] {
    dragged = true;
    backend_->PressKey(VK_ESCAPE);
  });
  // Should Esc not end it, the button's release does (so that a failure cannot hang).
  backend_->Script([&] { backend_->InjectMouseButton(VK_LBUTTON, false); });
  p.ListMouseMove(ssLeft, 16, 5);
  EXPECT_TRUE(dragged);
  EXPECT_LT(win::GetAsyncKeyState(VK_LBUTTON), 0) << "the drag ended by the release, not by Esc";
  EXPECT_FALSE(win::GetCapture());
  // Only once per press.
  dragged = false;
  p.ListMouseMove(ssLeft, 30, 5);
  EXPECT_FALSE(dragged);
  Drain();  // the release
  backend_->InjectMouseButton(VK_LBUTTON, false);
  Drain();
  SetClipboardManager(previousManager);
}

}  // namespace
}  // namespace qv::test
