// "Index": the INDEX instruction built from the choices, the controls an instruction opens
// with, the "Auto" columns, and the preview generated from the sample (the document layer for
// real over the fake font).
#include "dialogs/IndexDialog.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "DialogsDocFixture.h"
#include "document/content/IndexGen.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/TextInput.h"
#include "document/layout/LinePaint.h"
#include "document/model/ColorManager.h"
#include "foundation/ServiceBitmap.h"
#include "document/model/Languages.h"
#include "document/model/DocStandIns.h"
#include "document/model/Sections.h"
#include "document/model/Styles.h"
#include "formats/rtf/DocumentIO.h"
#include "framework/ComboBoxes.h"
#include "platform/fonts/FontRenderer.h"

namespace qv::test {
namespace {

TEST(IndexInstructionBuilder, ThePartsInTheirOrder) {
  TIndexChoices example;
  example.RightAlign = true;
  example.Leader = 1;
  example.Columns = 2;
  example.Headings = true;
  example.Language = 1033;
  TIndexChoices runIn = example;
  runIn.RunIn = true;
  TIndexChoices inTable = example;
  inTable.ColumnsAllowed = false;
  TIndexChoices automatic = example;
  automatic.Columns = 0;
  automatic.RightAlign = false;
  automatic.Headings = false;
  TIndexChoices underline = automatic;
  underline.RightAlign = true;
  underline.Leader = 3;
  const struct {
    TIndexChoices choices;
    int32_t previewColumns;
    std::u16string code;
  } cases[] = {
      {example, 0, u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y2 \\z \"1033\""},
      {runIn, 0, u"INDEX \\c \"2\" \\h \"A\" \\r \\z \"1033\""},
      {inTable, 3, u"INDEX \\h \"A\" \\e \"\t\" \\y2 \\z \"1033\""},
      {automatic, 0, u"INDEX \\z \"1033\""},
      {automatic, 3, u"INDEX \\c \"3\" \\z \"1033\""},
      {underline, 0, u"INDEX \\e \"\t\" \\y4 \\z \"1033\""},
  };
  for (const auto& c : cases) EXPECT_EQ(WideToSystem(BuildIndexFieldCode(c.choices, c.previewColumns)), WideToSystem(c.code));
}

class IndexDialogTest : public DialogsDocTest {
 protected:
  IndexDialogTest() {
    backend_ = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = new TApp;
    previousApp_ = SetApplication(app_);
    previousView_ = SetMessageBoxView(&boxes_);
    fontHeight_ = DialogFontHeight();
    SetDialogFontHeight(13);
    hadLangs_ = LangManagerExists();
    history_ = LangManager().History();
    LangManager().ClearHistory();
    // Glyphs drawn as patterns, so that the goldens show the text.
    fake_.System().DefaultSpec.PatternedGlyphs = true;
    fake_.System().DefaultSpec.ReferenceHeight = 128;
    fake_.System().Rescan();
    fonts_->Refresh();
    surface_.CreateSurface();
    previousSurface_ = SetPaintSurface(&surface_);
    previousRenderer_ = gdi::SetTextRenderer(&fonts::FontRenderer());
    previousStyles_ = SetDocStyles(&StyleManagerDocStyles());
    previousIO_ = SetDocumentIO(&FormatsDocumentIO());
    ColorManager().UseSchemePalette();
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) workers_[kind] = SetActionWorker(kind, {});
    RegisterFieldWorkers();
    RegisterPageWorkers();
    RegisterFormattingWorkers();
    RegisterTextInputWorkers();
    RegisterIndexWorkers();
  }
  ~IndexDialogTest() override {
    forms_.clear();
    for (uint8_t kind = 0; kind < kActionKindCount; ++kind) SetActionWorker(kind, workers_[kind]);
    SetDocumentIO(previousIO_);
    SetDocStyles(previousStyles_);
    FreeStyleManager();
    gdi::SetTextRenderer(previousRenderer_);
    SetPaintSurface(previousSurface_);
    ColorManager().ApplyScheme();
    LangManager().ClearHistory();
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) LangManager().AddToHistory(*it);
    if (!hadLangs_) FreeLangManager();
    SetDialogFontHeight(fontHeight_);
    SetMessageBoxView(previousView_);
    SetApplication(previousApp_);
    delete app_;
    win::InstallHeadlessBackend();
  }
  TIndexForm& Open(const std::u16string& instruction, bool columns) {
    forms_.push_back(std::make_unique<TIndexForm>(nullptr, instruction, columns));
    return *forms_.back();
  }

  win::test::TFakeTextScope text_;
  win::THeadlessBackend* backend_ = nullptr;
  TApp* app_ = nullptr;
  TApp* previousApp_ = nullptr;
  TDialogBoxes boxes_;
  IMessageBoxView* previousView_ = nullptr;
  int32_t fontHeight_ = 0;
  bool hadLangs_ = false;
  std::vector<int32_t> history_;
  gdi::IGdiTextRenderer* previousRenderer_ = nullptr;
  TServiceBitmap surface_;
  TServiceBitmap* previousSurface_ = nullptr;
  IDocStyles* previousStyles_ = nullptr;
  IDocumentIO* previousIO_ = nullptr;
  std::array<TActionWorker, kActionKindCount> workers_;
  std::vector<std::unique_ptr<TIndexForm>> forms_;
};

TEST_F(IndexDialogTest, TheInstructionSetsTheControlsAndTheControlsRebuildIt) {
  const std::u16string example = u"INDEX \\c \"2\" \\h \"A\" \\e \"\t\" \\y2 \\z \"1033\"";
  TIndexForm& form = Open(example, true);
  EXPECT_TRUE(form.IndentedBtn->Checked());
  EXPECT_TRUE(form.AlignNumChkBx->Checked());
  EXPECT_EQ(form.TabLeaderCmbBx->GetItemIndex(), 2);  // ".........."
  EXPECT_EQ(form.ColUpDnEdt->Value(), 2);
  EXPECT_TRUE(form.HChkBx->Checked());
  EXPECT_EQ(WideToSystem(form.BuildFieldCode(false)), WideToSystem(example));
  // Run-in: no alignment, no leader, and neither in the instruction.
  form.RunInBtn->SetChecked(true);
  form.ControlChange(form.RunInBtn);
  EXPECT_FALSE(form.AlignNumChkBx->Enabled());
  EXPECT_FALSE(form.TabLeaderCmbBx->Enabled());
  EXPECT_EQ(WideToSystem(form.BuildFieldCode(false)), "INDEX \\c \"2\" \\h \"A\" \\r \\z \"1033\"");
  // "auto" in any case is automatic columns, shown as "Auto".
  form.ColUpDnEdt->SetCaption("auto");
  EXPECT_TRUE(form.ColUpDnEdt->IsValid());
  EXPECT_EQ(form.ColUpDnEdt->Value(), 0);
  EXPECT_TRUE(form.CanClose());
  form.ControlChange(form.ColUpDnEdt);
  EXPECT_EQ(form.ColUpDnEdt->GetCaption(), "Auto");
  form.ColUpDnEdt->SetCaption("7");
  EXPECT_FALSE(form.CanClose());

  // With the caret in a table the columns stay automatic and out of the instruction; a
  // language the list lacks is added.
  TIndexForm& table = Open(u"INDEX \\c \"3\" \\z \"12345\"", false);
  EXPECT_FALSE(table.ColUpDnEdt->Enabled());
  EXPECT_EQ(table.ColUpDnEdt->GetCaption(), "Auto");
  EXPECT_TRUE(table.CanClose());
  EXPECT_EQ(WideToSystem(table.BuildFieldCode(false)), "INDEX \\z \"12345\"");
}

TEST_F(IndexDialogTest, GoldenPreview) {
  TIndexChoices choices;
  choices.RightAlign = true;
  choices.Leader = 1;
  choices.Headings = true;
  choices.Language = 1033;
  TPreviewBitmap bitmap;
  bitmap.SetSize(300, 400);
  RenderIndexPreview(BuildIndexFieldCode(choices, 1), bitmap);
  ExpectMatchesGolden(ImageFromPixels(bitmap.Bits(), bitmap.Width(), bitmap.Width(), bitmap.Height()),
                      "golden/dialogs/index-preview");
}

// A shell whose active document the test names.
class TIndexActiveShell : public TFakeShell {
 public:
  TDoc* ActiveDocument() override { return Active; }
  TDoc* Active = nullptr;
};

// The preview's columns take the active document's column gap at the caret: a wider gap moves
// the second column of a two-column index to the right; without an active document the
// sample's own gap serves.
TEST_F(IndexDialogTest, ThePreviewTakesTheActiveDocumentsColumnGap) {
  ASSERT_NE(doc_->SectionOfParagraph(0), nullptr);
  // The shell goes back however the test ends.
  struct TIndexShellScope {
    TIndexActiveShell Shell;
    IDocShell* Previous = SetDocShell(&Shell);
    ~TIndexShellScope() { SetDocShell(Previous); }
  } scope;
  TIndexActiveShell& shell = scope.Shell;
  TIndexChoices choices;
  choices.Columns = 2;
  choices.Language = 1033;
  const std::u16string code = BuildIndexFieldCode(choices);
  // The first ink right of the middle: the second column's left edge.
  const auto secondColumn = [&code] {
    TPreviewBitmap bitmap;
    bitmap.SetSize(300, 400);
    RenderIndexPreview(code, bitmap);
    const int32_t w = bitmap.Width(), h = bitmap.Height();
    const auto at = [&bitmap, w](int32_t x, int32_t y) { return bitmap.Bits()[static_cast<size_t>(y) * w + x]; };
    const uint32_t paper = at(w - 30, h - 10);
    for (int32_t x = w / 2 + 8; x < w - 20; ++x)
      for (int32_t y = 0; y < h; ++y)
        if (at(x, y) != paper) return x;
    return w;
  };
  TSectFormat& format = doc_->SectionOfParagraph(0)->Format;
  const int32_t none = secondColumn();  // no active document
  shell.Active = doc_.get();
  format.ColumnSpacing = 720;
  const int32_t usual = secondColumn();
  format.ColumnSpacing = 2160;
  const int32_t wide = secondColumn();
  EXPECT_EQ(usual, none);  // the sample's gap is the usual half inch
  EXPECT_GT(wide, usual + 20) << usual << " " << wide;
  EXPECT_LT(wide, 300 - 20);
}

}  // namespace
}  // namespace qv::test
