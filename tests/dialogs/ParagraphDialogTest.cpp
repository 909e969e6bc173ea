// "Paragraph Format": the outdent shown as where the first line starts, automatic spacing,
// the line-spacing kinds, copy and paste, and the values that stay undefined.
#include "dialogs/ParagraphDialog.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/editing/Formatting.h"
#include "foundation/Units.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

class ParagraphDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    Options().General.Measurements = muPoints;
    brush_ = FormatBrush();
    clipFull_ = ParFormatClipboard().Full;
    clipFormat_ = ParFormatClipboard().Format;
    clipText_ = ParFormatClipboard().Text;
    hadRows_ = ParFormatClipboard().RowFormats != nullptr;
    InitPageSetup(setup_);
  }
  void TearDown() override {
    FormatBrush() = brush_;
    ParFormatClipboard().Full = clipFull_;
    ParFormatClipboard().Format = clipFormat_;
    ParFormatClipboard().Text = clipText_;
    if (!hadRows_) ParFormatClipboard().RowFormats.reset();
    DialogFixture::TearDown();
  }
  TParFormatForm* Open(const TParFormat& values, int32_t options = 0) {
    return Keep(new TParFormatForm(nullptr, values, 10000, options, setup_));
  }
  static TParFormat Format(std::initializer_list<std::pair<int32_t, int32_t>> set) {
    TParFormat f = DefaultParFormat();
    for (const auto& [index, value] : set) f[static_cast<size_t>(index)] = value;
    return f;
  }
  TFormatBrush brush_;
  bool clipFull_ = false;
  TParFormat clipFormat_{};
  std::u16string clipText_;
  bool hadRows_ = false;
  TPageSetup setup_{};
};

TEST_F(ParagraphDialog, AnOutdentShowsWhereTheFirstLineStartsAndNoneKeepsIt) {
  auto* form = Open(Format({{paLeftIndent, 1440}, {paFirstIndent, -720}}));
  EXPECT_EQ(form->LIUpDnEdt->GetCaption(), "36 pt");
  EXPECT_EQ(form->FICmbBx->GetItemIndex(), 2);
  EXPECT_EQ(form->FIUpDnEdt->GetCaption(), "36 pt");
  form->FICmbBx->SetItemIndex(0);
  form->FICmbBxChange(form->FICmbBx);
  EXPECT_EQ(form->Values[paLeftIndent], 720);
  EXPECT_EQ(form->Values[paFirstIndent], 0);
  EXPECT_EQ(form->LIUpDnEdt->GetCaption(), "36 pt");
  EXPECT_TRUE(form->FIUpDnEdt->Empty());
  // Outdent again: the default 720 twips, the shown left kept.
  form->FICmbBx->SetItemIndex(2);
  form->FICmbBxChange(form->FICmbBx);
  EXPECT_EQ(form->Values[paFirstIndent], -720);
  EXPECT_EQ(form->Values[paLeftIndent], 1440);
  // Typing a larger outdent moves the stored left, not the shown one.
  form->FIUpDnEdt->SetCaption("72");
  EXPECT_EQ(form->Values[paFirstIndent], -1440);
  EXPECT_EQ(form->Values[paLeftIndent], 2160);
  EXPECT_EQ(form->LIUpDnEdt->GetCaption(), "36 pt");
}

TEST_F(ParagraphDialog, AutoInAnyCaseAndSmallNegativesAreAutomaticSpacing) {
  for (const char* text : {"auto", "AUTO", "aUtO", "-0.5"}) {
    auto* form = Open(Format({{paSpaceBefore, 240}}));
    form->SpaceBeforeUpDnEdt->SetCaption(text);
    EXPECT_EQ(form->Values[paSpaceBefore], kParDlgAutoSpacing) << text;
    EXPECT_TRUE(form->DlgFormManager.ValidateAll()) << text;
  }
  auto* shown = Open(Format({{paSpaceBefore, kParDlgAutoSpacing}, {paSpaceAfter, 120}}));
  EXPECT_EQ(shown->SpaceBeforeUpDnEdt->GetCaption(), "Auto");
  EXPECT_EQ(shown->SpaceAfterUpDnEdt->GetCaption(), "6 pt");
}

TEST_F(ParagraphDialog, LineSpacingKindsAndTheirEdit) {
  struct Case {
    int32_t spacing, multiple;
    int32_t item;
    const char* text;
  };
  const Case shown[] = {{240, 1, lsSingle, ""},   {360, 1, lsOneAndHalf, ""}, {480, 1, lsDouble, ""},
                        {300, 1, lsMultiple, "1.25"}, {280, 0, lsAtLeast, "14 pt"}, {-200, 0, lsExactly, "10 pt"}};
  for (const Case& c : shown) {
    auto* form = Open(Format({{paLineSpacing, c.spacing}, {paMultiple, c.multiple}}));
    EXPECT_EQ(form->LineSpacingCmbBx->GetItemIndex(), c.item) << c.spacing;
    EXPECT_EQ(form->LineSpacingValUpDnEdt->GetCaption(), c.text) << c.spacing;
  }
  auto* form = Open(Format({{paLineSpacing, 240}, {paMultiple, 1}}));
  form->LineSpacingCmbBx->SetItemIndex(lsExactly);
  form->LineSpacingCmbBxChange(form->LineSpacingCmbBx);
  EXPECT_EQ(form->LineSpacingValUpDnEdt->GetCaption(), "12 pt");
  form->LineSpacingValUpDnEdt->SetCaption("10");
  EXPECT_EQ(form->Values[paLineSpacing], -200);
  EXPECT_EQ(form->Values[paMultiple], 0);
  form->LineSpacingCmbBx->SetItemIndex(lsMultiple);
  form->LineSpacingCmbBxChange(form->LineSpacingCmbBx);
  EXPECT_EQ(form->LineSpacingValUpDnEdt->GetCaption(), "3");
  EXPECT_EQ(form->Values[paMultiple], 1);
}

// Line spacing "Exactly" typed key by key: the box keeps "2", then "24" (the refresh after
// each key leaves it alone), and takes its unit when the focus moves on.
TEST_F(ParagraphDialog, TheLineSpacingTypedKeyByKeyStaysAsTyped) {
  auto* form = Open(Format({}));
  form->Show();
  Drain();
  form->LineSpacingCmbBx->SetItemIndex(lsExactly);
  form->LineSpacingCmbBxChange(form->LineSpacingCmbBx);
  TUpDownEdit* box = form->LineSpacingValUpDnEdt;
  ASSERT_EQ(box->GetCaption(), "12 pt");
  box->SetFocus();
  box->SelectAll();
  for (const char* typed : {"2", "24"}) {
    win::InputText(std::u16string(1, static_cast<char16_t>(typed[std::char_traits<char>::length(typed) - 1])));
    Drain();
    EXPECT_EQ(box->GetCaption(), typed);
    EXPECT_EQ(box->GetSelStart(), static_cast<int32_t>(std::char_traits<char>::length(typed)));
  }
  EXPECT_EQ(form->Values[paLineSpacing], -480);
  EXPECT_EQ(form->Values[paMultiple], 0);
  form->SpaceBeforeUpDnEdt->SetFocus();
  Drain();
  EXPECT_EQ(box->GetCaption(), "24 pt");
  form->Hide();
}

TEST_F(ParagraphDialog, CopyEnablesPasteWhichKeepsStyleOutlineAndLists) {
  FormatBrush().ParFormatCopied = false;
  auto* source = Open(Format({{paAlignment, 2}, {paStyle, 3}, {paOutlineLevel, 1}, {paKeepNext, 1}}));
  EXPECT_FALSE(source->PasteBtn->Enabled());
  source->CopyBtnClick(source->CopyBtn);
  EXPECT_TRUE(FormatBrush().ParFormatCopied);
  EXPECT_TRUE(source->PasteBtn->Enabled());
  EXPECT_EQ(ParFormatClipboard().Format[paAlignment], 2);

  auto* target = Open(Format({{paStyle, 7}, {paOutlineLevel, 4}, {paList, 5}, {paListLevel, 2}, {paTableNesting, 1}}));
  target->PasteBtnClick(target->PasteBtn);
  EXPECT_EQ(target->Values[paAlignment], 2);
  EXPECT_EQ(target->Values[paKeepNext], 1);
  EXPECT_EQ(target->AlignCmbBx->GetItemIndex(), 2);
  for (auto [index, value] : {std::pair{paStyle, 7}, {paOutlineLevel, 4}, {paList, 5}, {paListLevel, 2}, {paTableNesting, 1}})
    EXPECT_EQ(target->Values[index], value) << index;
}

TEST_F(ParagraphDialog, UndefinedValuesWithOptionOne) {
  auto* form = Open(MixedParFormat(), kParDlgUndefined);
  EXPECT_TRUE(form->LIUpDnEdt->Empty());
  EXPECT_EQ(form->LineSpacingCmbBx->GetItemIndex(), -1);
  EXPECT_EQ(form->KeepWithNextChkBx->State(), cbGrayed);
  form->AlignCmbBx->SetItemIndex(1);
  form->ControlChange(form->AlignCmbBx);
  EXPECT_EQ(form->Values[paAlignment], 1);
  EXPECT_EQ(form->Values[paLeftIndent], kMixed);
  // The line-spacing list's undefined state takes the spacing with it.
  form->LineSpacingCmbBx->SetItemIndex(lsDouble);
  form->LineSpacingCmbBxChange(form->LineSpacingCmbBx);
  form->SetUndefValMenuItemClick(form->LineSpacingCmbBx);
  EXPECT_EQ(form->Values[paMultiple], kMixed);
  EXPECT_EQ(form->Values[paLineSpacing], kMixed);
  // Without option 1 an emptied edit leaves the value.
  auto* plain = Open(Format({{paRightIndent, 360}}));
  plain->RIUpDnEdt->SetCaption("");
  EXPECT_EQ(plain->Values[paRightIndent], 360);
}

TEST_F(ParagraphDialog, OutOfRangeStoredValuesShowAndTabsSetTheTable) {
  auto* form = Open(Format({{paLeftIndent, 40000}, {paTabs, -1}}));
  EXPECT_EQ(form->LIUpDnEdt->GetCaption(), "2000 pt");
  form->EditTabs = [](int32_t& table) {
    EXPECT_EQ(table, -1);
    table = 3;
    return true;
  };
  form->TabBtnClick(form->TabBtn);
  EXPECT_EQ(form->Values[paTabs], 3);
}

TEST_F(ParagraphDialog, GoldenParagraphDialog) {
  auto* form = Open(Format({{paLeftIndent, 1440}, {paFirstIndent, -720}, {paSpaceBefore, kParDlgAutoSpacing}}));
  form->Show();
  Drain();
  win::TWindowImage image;
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/paragraph");
}

}  // namespace
}  // namespace qv::test
