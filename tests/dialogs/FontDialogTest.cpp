// "Font Format": the couplings of the effects, the spacing kinds, undefined sizes, copy and
// paste and the language OK leaves undefined.
#include "dialogs/FontDialog.h"

#include <gtest/gtest.h>

#include "DialogsTestSupport.h"
#include "TestSupport/PaintImages.h"
#include "document/editing/Formatting.h"
#include "platform/window/WindowSurfaces.h"

namespace qv::test {
namespace {

// Drives the font format dialog's controls and checks how the character format behind them
// changes. The tests open a TFontFormatForm through the fixture on a format built from index and
// value pairs, act on its controls or handlers, then read form->Values, or call
// TakeFontFormatValues for the format OK hands back. Tests that need focus, a dropped palette or a
// window image call Show and then Drain first. The format brush is shared by all forms, so the
// fixture saves it before a test and restores it afterwards.
class FontDialog : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    brush_ = FormatBrush();
  }
  void TearDown() override {
    FormatBrush() = brush_;
    DialogFixture::TearDown();
  }
  // Starts from the default format, makes the font mixed and the colour automatic, then applies
  // the pairs in order. A pair can therefore replace either preset, and the later of two pairs for
  // the same index wins.
  TFontFormatForm* Open(std::initializer_list<std::pair<int32_t, int32_t>> set, int32_t options = 0) {
    TCharFormat f = DefaultCharFormat();
    f[caFont] = kMixed;  // no font manager in these tests
    f[caColor] = kAutoColor;
    for (const auto& [index, value] : set) f[static_cast<size_t>(index)] = value;
    return Keep(new TFontFormatForm(nullptr, f, 9000, options));
  }
  TFormatBrush brush_;
};

TEST_F(FontDialog, EffectsThatExcludeEachOther) {
  struct Case {
    const char* name;
    std::vector<std::pair<int32_t, int32_t>> start;
    // A pointer to member lets a row name its box before any form exists; the loop binds it to the
    // fresh form.
    TCheckBox* TFontFormatForm::*box;
    bool check;
    // Only the attributes listed here are compared, so a side effect on another attribute goes
    // unnoticed unless its pair is added.
    std::vector<std::pair<int32_t, int32_t>> expected;
  };
  const Case cases[] = {
      {"superscript over subscript", {{caScript, 2}}, &TFontFormatForm::SuperChkBx, true, {{caScript, 1}}},
      {"subscript off", {{caScript, 2}}, &TFontFormatForm::SubChkBx, false, {{caScript, 0}}},
      {"strikeout over double", {{caDoubleStrike, 1}}, &TFontFormatForm::StrikeChkBx, true,
       {{caStrike, 1}, {caDoubleStrike, 0}}},
      {"all caps over small caps", {{caSmallCaps, 1}}, &TFontFormatForm::AllCapsChkBx, true,
       {{caAllCaps, 1}, {caSmallCaps, 0}}},
      {"emboss whitens an automatic colour", {{caShadow, 1}}, &TFontFormatForm::EmbossChkBx, true,
       {{caEmboss, 1}, {caShadow, 0}, {caColor, 0xFFFFFF}}},
      {"emboss off brings automatic back", {{caEmboss, 1}, {caColor, 0xFFFFFF}}, &TFontFormatForm::EmbossChkBx, false,
       {{caEmboss, 0}, {caColor, kAutoColor}}},
      {"shadow on a white colour", {{caColor, 0xFFFFFF}, {caEngrave, 1}}, &TFontFormatForm::ShadowChkBx, true,
       {{caShadow, 1}, {caEngrave, 0}, {caColor, kAutoColor}}},
  };
  for (const Case& c : cases) {
    std::initializer_list<std::pair<int32_t, int32_t>> none{};
    auto* form = Open(none);
    // Open takes an initializer_list, which cannot be built from the row's vector at run time, so
    // the start values are written into the open form. ReplaceData must follow to bring the
    // controls in line with them before the box is changed.
    for (const auto& [index, value] : c.start) form->Values[static_cast<size_t>(index)] = value;
    form->DlgFormManager.ReplaceData();
    (form->*c.box)->SetChecked(c.check);
    for (const auto& [index, value] : c.expected) EXPECT_EQ(form->Values[static_cast<size_t>(index)], value) << c.name << " " << index;
  }
  // The boxes follow: superscript checked unchecks subscript.
  auto* form = Open({{caScript, 2}});
  form->SuperChkBx->SetChecked(true);
  EXPECT_FALSE(form->SubChkBx->Checked());
}

TEST_F(FontDialog, SpacingKindsStartAtOnePoint) {
  auto* form = Open({{caSpacing, 0}});
  form->IntervalTypeCmbBx->SetItemIndex(1);
  // Setting the item index from code is followed by an explicit ControlChange, the handler that
  // carries the new choice into Values.
  form->ControlChange(form->IntervalTypeCmbBx);
  // Spacing is held in twentieths of a point: 1 pt is 20, and the opposite kind below starts at
  // -20.
  EXPECT_EQ(form->Values[caSpacing], 20);
  EXPECT_EQ(form->IntervalValUpDnEdt->GetCaption(), "1 pt");
  form->IntervalTypeCmbBx->SetItemIndex(2);
  form->ControlChange(form->IntervalTypeCmbBx);
  EXPECT_EQ(form->Values[caSpacing], -20);
  // A typed amount in hundredths of a point.
  form->IntervalValUpDnEdt->SetCaption("2.5");
  EXPECT_EQ(form->Values[caSpacing], 50);
  form->LocatTypeCmbBx->SetItemIndex(2);
  form->ControlChange(form->LocatTypeCmbBx);
  EXPECT_EQ(form->Values[caVertOffset], -3);
}

TEST_F(FontDialog, AnEmptiedSizeIsUndefinedOnlyWithOptionOne) {
  for (int32_t options : {0, kFontDlgUndefined}) {
    auto* form = Open({{caSize, 24}}, options);
    // Sizes are held in half points, so 24 shows as "12" and a typed "10.5" becomes 21.
    EXPECT_EQ(form->FontSizeEdt->GetCaption(), "12");
    form->FontSizeEdt->SetCaption("");
    // Without the option an empty box leaves the last valid size, 24, in place; with it the size
    // becomes mixed.
    EXPECT_EQ(form->Values[caSize], options ? kMixed : 24) << options;
    form->FontSizeEdt->SetCaption("10.5");
    EXPECT_EQ(form->Values[caSize], 21);
    form->FontSizeEdt->SetCaption("1001");  // out of range: refused on OK, the value kept
    EXPECT_EQ(form->Values[caSize], 21);
    EXPECT_FALSE(form->InputValid());
  }
}

// Text read with 0.5 pt kerning (below the box's 1 pt) passes OK untouched and keeps its
// value; kerning the user types out of range is refused by name, with its page in front and
// the box focused.
TEST_F(FontDialog, KerningFromADocumentPassesOkAndATypedOneIsNamed) {
  // Kerning is in half points too: the stored 1 is the "0.5" the box shows.
  auto* form = Open({{caSize, 24}, {caKerning, 1}});
  form->Show();
  Drain();
  EXPECT_EQ(form->KerningUpDnEdt->GetCaption(), "0.5");
  // Changes an unrelated attribute, so that OK has something to hand back while the kerning box
  // stays unedited.
  form->BoldChkBx->SetChecked(true);
  EXPECT_TRUE(form->InputValid());
  EXPECT_TRUE(boxes_.Texts.empty());
  TCharFormat out{};
  TakeFontFormatValues(*form, out);
  // The format starts zeroed, so a 1 here must have come from the form.
  EXPECT_EQ(out[caKerning], 1);
  EXPECT_EQ(out[caBold], 1);

  // Remembered before the refusal, because InputValid is expected to switch pages itself.
  TWinControl* fontPage = form->PageControl->ActivePage();
  form->KerningUpDnEdt->SetCaption("0.4");
  EXPECT_FALSE(form->InputValid());
  // Comparing the whole list also proves that exactly one message appeared, with the accepted
  // check above adding none.
  EXPECT_EQ(boxes_.Texts, std::vector<std::string>{"Kerning: The number must be between 1 and 1000."});
  EXPECT_NE(form->PageControl->ActivePage(), fontPage);
  EXPECT_EQ(form->PageControl->ActivePage(), form->KerningUpDnEdt->Parent());
  EXPECT_TRUE(form->KerningUpDnEdt->Focused());
  form->Hide();
}

TEST_F(FontDialog, OkLeavesTheLanguageUndefinedAndCarriesTheStyle) {
  auto* form = Open({{caLanguage, 1033}, {caCharStyle, 4}});
  form->BoldChkBx->SetChecked(true);
  TCharFormat out{};
  TakeFontFormatValues(*form, out);
  EXPECT_EQ(out[caLanguage], kMixed);
  EXPECT_EQ(out[caCharStyle], 4);
  EXPECT_EQ(out[caBold], 1);
}

TEST_F(FontDialog, CopyEnablesPasteAndUndefinedStateClearsOneValue) {
  // Cleared before the form opens, since an earlier copy would leave the paste button enabled from
  // the start.
  FormatBrush().CharFormatCopied = false;
  auto* source = Open({{caItalic, 1}, {caUnderline, 9}}, kFontDlgUndefined);
  EXPECT_FALSE(source->PasteBtn->Enabled());
  // The list order differs from the stored codes: underline 9 sits at index 11.
  EXPECT_EQ(source->UStyleCmbBx->GetItemIndex(), 11);  // dot dash
  source->CopyFrmtBtnClick(source->CopyBtn);
  EXPECT_TRUE(FormatBrush().CharFormatCopied);
  EXPECT_TRUE(source->PasteBtn->Enabled());
  // A second form has no link to the first, so the italic it receives must travel through the
  // shared brush.
  auto* target = Open({});
  target->PasteFrmtBtnClick(target->PasteBtn);
  EXPECT_EQ(target->Values[caItalic], 1);
  EXPECT_TRUE(target->ItalicChkBx->Checked());
  // The control passed as sender selects which attribute is cleared; its list then shows no
  // selection, index -1.
  source->SetUndefValMenuItemClick(source->UStyleCmbBx);
  EXPECT_EQ(source->Values[caUnderline], kMixed);
  EXPECT_EQ(source->UStyleCmbBx->GetItemIndex(), -1);
}

// The font colour, highlight and underline colour boxes drop the program palette down under
// their own first bar; a colour chosen there is the dialog's value.
TEST_F(FontDialog, TheColourBoxesOfferThePalette) {
  // The automatic entry is not repeated among the plain colours: of these four entries, Colors()
  // returns the last three.
  OptionsHolder().Data().Palette = {kAutomaticColor, 0x0000FF, 0x00FF00, 0xFF0000};
  struct Case {
    const char* name;
    TColorPalComboBox* TFontFormatForm::*box;
    int32_t attribute;
    int32_t options;
    const char* firstBar;
    bool any;
  };
  const Case cases[] = {
      {"font colour", &TFontFormatForm::ColorCmbBx, caColor, 0, "Auto", false},
      {"highlight", &TFontFormatForm::HighlightCmbBx, caHighlight, 0, "(None)", false},
      {"highlight of a pattern", &TFontFormatForm::HighlightCmbBx, caHighlight, kFontDlgAnyHighlight, "(None)", true},
      {"underline colour", &TFontFormatForm::UColorCmbBx, caUnderlineColor, 0, "Auto", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* form = Open({{caUnderline, 1}}, c.options);
    form->Show();
    Drain();
    TColorPalComboBox* box = form->*c.box;
    box->DropDown();
    Drain();
    ASSERT_TRUE(box->PalForm->Visible());
    TColorPal& pal = box->Pal();
    EXPECT_EQ(pal.Colors(), (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0xFF0000}));
    EXPECT_EQ(pal.Specials[0].Caption, c.firstBar);
    // "Auto" and "(None)" are different captions for the same stored value, kAutoColor.
    EXPECT_EQ(pal.Specials[0].Value, static_cast<uint32_t>(kAutoColor));
    // Only the pattern option adds a second bar, whose value is kAnyHighlight.
    EXPECT_EQ(pal.BarCount(), c.any ? 2 : 1);
    if (c.any) {
      EXPECT_EQ(pal.Specials[1].Value, static_cast<uint32_t>(kAnyHighlight));
    }
    pal.Choose(0x00FF00);
    EXPECT_FALSE(box->PalForm->Visible());
    EXPECT_EQ(form->Values[static_cast<size_t>(c.attribute)], 0x00FF00);
    // The palette is already closed here; choosing through it directly still updates the form's
    // value.
    pal.Choose(static_cast<uint32_t>(kAutoColor));
    EXPECT_EQ(form->Values[static_cast<size_t>(c.attribute)], kAutoColor);
    form->Hide();
  }
  // The underline colour's automatic entry shows the font colour.
  auto* form = Open({{caUnderline, 1}, {caColor, 0x0000FF}});
  // Display is what the bar paints, separate from the Value it stores, so the entry can show
  // 0x0000FF and still mean automatic.
  EXPECT_EQ(form->UColorCmbBx->Pal().Specials[0].Display, 0x0000FFu);
}

TEST_F(FontDialog, GoldenFontDialog) {
  auto* form = Open({{caSize, 24}, {caBold, 1}, {caUnderline, 1}});
  form->Show();
  Drain();
  win::TWindowImage image;
  // An assertion rather than an expectation, because a failed capture leaves no image worth
  // comparing.
  ASSERT_TRUE(win::CaptureWindow(form->Handle(), true, image));
  ExpectMatchesGolden(ImageFromPixels(image.Pixels.data(), image.Width, image.Width, image.Height),
                      "golden/dialogs/font");
}

}  // namespace
}  // namespace qv::test
