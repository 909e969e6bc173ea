// "Table Of Contents": the options the controls show and keep, the templates offered and what
// their TOC styles' tab stops choose, and the preview generated into a temporary document (the
// document layer for real over the fake font).
#include "dialogs/TocDialog.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "DialogsDocFixture.h"
#include "document/content/Toc.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/BuiltInStyles.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/TextInput.h"
#include "document/layout/LinePaint.h"
#include "document/model/ColorManager.h"
#include "foundation/ServiceBitmap.h"
#include "document/model/DocStandIns.h"
#include "document/model/Styles.h"
#include "document/model/TabManager.h"
#include "framework/ComboBoxes.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::test {
namespace {

class TTocTemplateShell : public TFakeShell {
 public:
  TDoc* LoadTemplate(const std::string& name) override {
    const auto it = Templates.find(name);
    return it == Templates.end() ? nullptr : it->second;
  }
  TDoc* ActiveDocument() override { return nullptr; }
  std::string TemplateNameForFormat(int32_t) override { return "Normal.rtf"; }
  std::map<std::string, TDoc*> Templates;
};

class TocDialogTest : public DialogsDocTest {
 protected:
  TocDialogTest() {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    previousView_ = SetMessageBoxView(&boxes_);
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    savedToc_ = Options().Internal.TOC;
    // Glyphs drawn as patterns, so that the goldens show the text.
    fake_.System().DefaultSpec.PatternedGlyphs = true;
    fake_.System().DefaultSpec.ReferenceHeight = 128;
    fake_.System().Rescan();
    fonts_->Refresh();
    surface_.CreateSurface();
    previousSurface_ = SetPaintSurface(&surface_);
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousShell_ = SetDocShell(&shell_);
    ColorManager().UseSchemePalette();
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) workers_[kind] = SetActionWorker(kind, {});
    RegisterFieldWorkers();
    RegisterPageWorkers();
    RegisterFormattingWorkers();
    RegisterTextInputWorkers();
    RegisterTocWorkers();
    SetTocDialogHooks({[this] { return files_; }, [] { return std::string("/tpl/"); }});
    // Normal (the default template) and two more, each with the built-in styles.
    for (const char* name : {"Normal.rtf", "Report.rtf", "Letters.rtf", "Bare.rtf"}) {
      templates_.push_back(std::make_unique<TDoc>(false));
      TDoc& t = *templates_.back();
      t.InitNewDocument();
      t.FileName = std::string("/tpl/") + name;
      stand_.Shell.Held.insert(&t);
      shell_.Templates[name] = &t;
      if (std::string(name) != "Normal.rtf") files_.push_back(t.FileName);
    }
    // The TOC styles, but "Bare" has no "TOC 1"; "Letters" has tab stops with two leaders.
    for (size_t i = 0; i < 3; ++i) TocStyles(*templates_[i]);
    Tabs(*templates_[2], {1, 1, 2});
  }
  ~TocDialogTest() override {
    forms_.clear();
    for (auto& t : templates_) StyleManagerDocStyles().FreeStyleList(*t);
    templates_.clear();
    SetTocDialogHooks({});
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) SetActionWorker(kind, workers_[kind]);
    SetDocShell(previousShell_);
    SetDocStyles(previousStyles_);
    FreeStyleManager();
    gdi::SetTextRenderer(previousRenderer_);
    SetPaintSurface(previousSurface_);
    ColorManager().ApplyScheme();
    TabManager().ResetCache();
    Options().Internal.TOC = savedToc_;
    SetDialogFontHeight(fontHeight_);
    SetMessageBoxView(previousView_);
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
  }
  static void TocStyles(TDoc& t) {
    for (int32_t level = 0; level < 9; ++level) ImportBuiltInStyle(t, siToc1 + level);
  }
  // Right tab stops with these leaders on "TOC 1", "TOC 2", ... of the template.
  static void Tabs(TDoc& t, const std::vector<int32_t>& leaders) {
    for (size_t i = 0; i < leaders.size(); ++i) {
      TTabTable table;
      table.Add(PackTabStop(4000, tkRight, leaders[i]));
      t.Styles->Item(t.Styles->FindById(siToc1 + static_cast<int32_t>(i)))->ParDiff[paTabs] = TabManager().Intern(table);
    }
  }
  TTOCForm& Open() {
    forms_.push_back(std::make_unique<TTOCForm>(nullptr));
    return *forms_.back();
  }

  win::test::TFakeTextScope text_;
  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TDialogBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  int32_t fontHeight_ = 0;
  TGenerateTOC_Options savedToc_;
  std::array<TActionWorker, kActionKindCount> workers_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  TServiceBitmap surface_;
  TServiceBitmap* previousSurface_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocShell* previousShell_ = nullptr;
  TTocTemplateShell shell_;
  std::vector<std::unique_ptr<TDoc>> templates_;
  std::vector<std::string> files_;
  std::vector<std::unique_ptr<TTOCForm>> forms_;
};

TEST_F(TocDialogTest, TheTocStylesTabStopsChooseAlignmentAndLeader) {
  const struct {
    std::vector<int32_t> leaders;  // on TOC 1, TOC 2, ...
    bool right;
    int8_t leader;
  } cases[] = {
      {{}, false, 3},                            // no stops: the leader stays
      {{1, 1, 1, 1, 1, 1, 1, 1, 1}, true, 1},    // every style has one
      {{2, 2}, false, 2},                        // TOC 3 to 9 have none
      {{1, 2, 1, 1, 1, 1, 1, 1, 1}, true, kTocLeaderFromParagraph},
  };
  for (const auto& c : cases) {
    TDoc t(false);
    t.InitNewDocument();
    TocStyles(t);
    Tabs(t, c.leaders);
    bool right = !c.right;
    int8_t leader = 3;
    TocStylesTabs(*t.Styles, right, leader);
    EXPECT_EQ(right, c.right) << c.leaders.size();
    EXPECT_EQ(leader, c.leader) << c.leaders.size();
    StyleManagerDocStyles().FreeStyleList(t);
  }
}

TEST_F(TocDialogTest, TheControlsFollowTheOptionsAndOkKeepsThem) {
  Options().Internal.TOC = TGenerateTOC_Options{};
  Options().Internal.TOC.Template = "Gone.rtf";  // not among the templates: cleared
  TTOCForm& form = Open();
  EXPECT_EQ(form.TocOptions.Template, "");
  // The templates with a "TOC 1" style, sorted, after "This document".
  EXPECT_EQ(form.Templates, (std::vector<std::string>{"Letters.rtf", "Report.rtf"}));
  EXPECT_EQ(form.FormatCmbBx->Items()->Get(0), "This document");
  EXPECT_EQ(form.FormatCmbBx->GetItemIndex(), 0);
  EXPECT_FALSE(form.TitleEdt->Enabled());
  EXPECT_TRUE(form.RightAlignChkBx->Enabled());
  EXPECT_FALSE(form.LeaderCmbBx->Enabled());  // numbers not right aligned
  form.RightAlignChkBx->SetChecked(true);
  form.ControlChange(form.RightAlignChkBx);
  EXPECT_TRUE(form.LeaderCmbBx->Enabled());
  form.PageNumChkBx->SetChecked(false);
  form.ControlChange(form.PageNumChkBx);
  EXPECT_FALSE(form.RightAlignChkBx->Enabled());
  EXPECT_FALSE(form.LeaderCmbBx->Enabled());
  form.ShowTitleChkBx->SetChecked(true);
  form.ControlChange(form.ShowTitleChkBx);
  EXPECT_TRUE(form.TitleEdt->Enabled());
  form.TitleEdt->SetTextW(u"Contents");
  form.ControlChange(form.TitleEdt);
  // A template whose styles disagree leaves no leader chosen.
  form.FormatCmbBx->SetItemIndex(1);
  form.FormatCmbBxChange(form.FormatCmbBx);
  EXPECT_EQ(form.TocOptions.Template, "Letters.rtf");
  EXPECT_FALSE(form.TocOptions.RightAlign);  // TOC 4 to 9 have no stop
  EXPECT_EQ(form.TocOptions.TabLeader, kTocLeaderFromParagraph);
  EXPECT_EQ(form.LeaderCmbBx->GetItemIndex(), -1);
  // A depth out of range keeps the dialog open; a valid one is kept.
  form.LevelUpDnEdt->SetCaption("12");
  EXPECT_FALSE(form.CanClose());
  EXPECT_EQ(Options().Internal.TOC.Template, "Gone.rtf");
  form.LevelUpDnEdt->SetCaption("5");
  ASSERT_TRUE(form.CanClose());
  const TGenerateTOC_Options& kept = Options().Internal.TOC;
  EXPECT_EQ(kept.Levels, 5);
  EXPECT_FALSE(kept.PageNumbers);
  EXPECT_TRUE(kept.ShowTitle);
  EXPECT_EQ(kept.Title, u"Contents");
  EXPECT_EQ(kept.Template, "Letters.rtf");
  // "This document" clears the source again.
  form.FormatCmbBx->SetItemIndex(0);
  form.FormatCmbBxChange(form.FormatCmbBx);
  EXPECT_EQ(form.TocOptions.Template, "");
}

TEST_F(TocDialogTest, GoldenPreview) {
  TGenerateTOC_Options options;
  options.RightAlign = true;
  options.TabLeader = 1;
  options.Levels = 3;
  options.ShowTitle = true;
  options.Title = u"Contents";
  TPreviewBitmap bitmap;
  bitmap.SetSize(220, 200);
  RenderTocPreview(options, nullptr, bitmap);
  ExpectMatchesGolden(ImageFromPixels(bitmap.Bits(), bitmap.Width(), bitmap.Width(), bitmap.Height()),
                      "golden/dialogs/toc-preview");
}

// The active document lends its styles to the preview: its "TOC 1" to "TOC 9" indented by an
// inch move the deepest entry shown (TOC 3, indented a third of an inch by the built-in style)
// two thirds of an inch (64 pixels) to the right.
TEST_F(TocDialogTest, ThePreviewTakesTheActiveDocumentsStyles) {
  TGenerateTOC_Options options;
  options.Levels = 3;
  const auto rightmostInk = [&options](TDoc* source) {
    TPreviewBitmap bitmap;
    bitmap.SetSize(400, 200);
    RenderTocPreview(options, source, bitmap);
    const uint32_t paper = bitmap.Bits()[static_cast<size_t>(bitmap.Height() - 10) * bitmap.Width() + bitmap.Width() / 2];
    int32_t right = -1;  // left of the page's edge
    for (int32_t y = 10; y < bitmap.Height(); ++y)
      for (int32_t x = 10; x < bitmap.Width() - 20; ++x)
        if (bitmap.Bits()[static_cast<size_t>(y) * bitmap.Width() + x] != paper) right = std::max(right, x);
    return right;
  };
  TDoc active(false);
  active.InitNewDocument();
  stand_.Shell.Held.insert(&active);
  TocStyles(active);
  const int32_t plain = rightmostInk(&active);
  for (int32_t level = 0; level < 9; ++level)
    active.Styles->Item(active.Styles->FindById(siToc1 + level))->ParDiff[paLeftIndent] = 1440;
  const int32_t indented = rightmostInk(&active);
  EXPECT_GT(plain, 10);
  EXPECT_EQ(indented - plain, 64) << "plain " << plain << " indented " << indented;
  EXPECT_EQ(rightmostInk(nullptr), plain);  // without it the template's styles serve
  StyleManagerDocStyles().FreeStyleList(active);
  stand_.Shell.Held.erase(&active);
}

}  // namespace
}  // namespace qv::test
