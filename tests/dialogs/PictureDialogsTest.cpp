// The Picture dialog's scales (thousandths of a percent, the lock, mixed values, pictures of
// different sizes) and info texts, and the Horizontal Line dialog's width normalising, unit
// switch and default formatting.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DialogsTestSupport.h"
#include "dialogs/EditColPal.h"
#include "dialogs/PictureDialogs.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "platform/window/Window.h"

namespace qv::test {
namespace {

class PictureDialogs : public DialogFixture {
 protected:
  static TDocObjFormatParams Picture(int32_t width, int32_t height, int32_t scale = 100) {
    TDocObjFormatParams p;
    p.Width = width;
    p.Height = height;
    p.ScaleX = p.ScaleY = scale;
    return p;
  }
};

TEST_F(PictureDialogs, PicturesOfDifferentSizesAreScaledButNotSizedAndTheLockFollows) {
  std::vector<TDocObjFormatParams> params{Picture(1440, 720), Picture(2880, 1440, 80)};
  auto* form = Keep(new TObjectFormatForm(nullptr, params, {{1, 1000, 10, 5}, {2, 234567, 20, 5}}));
  EXPECT_EQ(form->GetCaption(), "Pictures (2)");
  EXPECT_EQ(form->WidthEdt->GetCaption(), "");
  EXPECT_FALSE(form->WidthEdt->Enabled());
  EXPECT_FALSE(form->HeightEdt->Enabled());
  EXPECT_EQ(form->ScaleX, kMixedScale);
  EXPECT_EQ(form->ZoomWidthEdt->GetCaption(), "");
  EXPECT_EQ(form->FormatLbl->GetCaption(), "Graphic formats: JPEG (1), PNG (1)");
  EXPECT_EQ(form->FileSizeLbl->GetCaption(), "Total graphic file size: 235 567 bytes");
  EXPECT_FALSE(form->OrigSizeLbl->Visible());  // two pixel sizes
  // With the lock a width of 50 % sets both scales.
  form->LockAspectChkBx->SetChecked(true);
  form->ZoomWidthEdt->SetCaption("50");
  EXPECT_EQ(form->ScaleX, 50000);
  EXPECT_EQ(form->ScaleY, 50000);
  EXPECT_EQ(form->ZoomHeightEdt->GetCaption(), "50%");
  form->Store(params);
  for (const TDocObjFormatParams& p : params) {
    EXPECT_EQ(p.ScaleX, 50);
    EXPECT_EQ(p.ScaleY, 50);
  }
}

// Typed key by key over the selected text, each box keeps the keys while the others follow:
// a scale of 50 % (not "5%" twice), a width of 1.5 inches.
TEST_F(PictureDialogs, TheBoxTypedInKeepsItsKeysWhileTheOthersFollow) {
  Options().General.Measurements = muInches;
  struct Case {
    const char* name;
    TUpDownEdit* TObjectFormatForm::*box;
    const char* keys;
    int32_t scale;  // thousandths of a percent, both ways with the lock
    const char* height;
  };
  const Case cases[] = {{"scale", &TObjectFormatForm::ZoomWidthEdt, "50", 50000, "50%"},
                        {"width", &TObjectFormatForm::WidthEdt, "1.5", 150000, "150%"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<TDocObjFormatParams> params{Picture(1440, 720)};
    params.front().SetProperty(spidLockAspectRatio, 1);
    auto* form = Keep(new TObjectFormatForm(nullptr, params, {{1, 100, 96, 48}}));
    form->Show();
    Drain();
    TUpDownEdit* box = form->*c.box;
    box->SetFocus();
    box->SelectAll();
    std::string typed;
    for (const char* k = c.keys; *k; ++k) {
      win::InputText(std::u16string(1, static_cast<char16_t>(*k)));
      Drain();
      typed += *k;
      EXPECT_EQ(box->GetCaption(), typed);
    }
    EXPECT_EQ(form->ScaleX, c.scale);
    EXPECT_EQ(form->ScaleY, c.scale);
    EXPECT_EQ(form->ZoomHeightEdt->GetCaption(), c.height);
    form->Store(params);
    EXPECT_EQ(params.front().ScaleX, c.scale / 1000);
    form->Hide();
  }
}

TEST_F(PictureDialogs, AnAbsoluteSizeSetsTheScaleAndFittingDisablesTheSizes) {
  Options().General.Measurements = muInches;
  std::vector<TDocObjFormatParams> params{Picture(1440, 2880)};
  auto* form = Keep(new TObjectFormatForm(nullptr, params, {{1, 1234567, 640, 480}}));
  EXPECT_EQ(form->GetCaption(), "Picture");
  EXPECT_EQ(form->FormatLbl->GetCaption(), "Graphic format: PNG");
  EXPECT_EQ(form->FileSizeLbl->GetCaption(), "Graphic file size: 1 234 567 bytes");
  EXPECT_EQ(form->OrigSizeLbl->GetCaption(), "Original size in pixels: 640 x 480");
  form->LockAspectChkBx->SetChecked(false);
  form->WidthEdt->SetCaption("2");  // inches
  EXPECT_EQ(form->ScaleX, 200000);
  EXPECT_EQ(form->ScaleY, 100000);
  form->FitPageChkBx->SetChecked(true);
  EXPECT_FALSE(form->WidthEdt->Enabled());
  EXPECT_FALSE(form->ZoomWidthEdt->Enabled());
  EXPECT_FALSE(form->LockAspectChkBx->Enabled());
  form->Store(params);
  EXPECT_EQ(params[0].ScaleX, 200);
  EXPECT_EQ(params[0].FitToPage, 1);
  EXPECT_EQ(params[0].GetProperty(spidLockAspectRatio), 0);
  EXPECT_EQ(SpacedNumber(999), "999");
  EXPECT_EQ(SpacedNumber(1000), "1 000");
}

TEST_F(PictureDialogs, LineWidthsNormaliseAndSwitchUnits) {
  Options().General.Measurements = muInches;
  struct Case {
    int32_t pct;        // 0x80000000: not stored
    int32_t width;      // dxWidthHR, 0x80000000 not stored
    int32_t wantPct;    // after opening
  };
  const int32_t none = kMixedScale;
  const Case cases[] = {
      {0, none, 1000}, {none, 4000, 0}, {500, none, 500}, {5, 40000, 1000}};
  for (const Case& c : cases) {
    TDocObjFormatParams params;
    if (c.pct != none) params.SetProperty(spidPercentHR, c.pct);
    if (c.width != none) params.SetProperty(spidWidthHR, c.width);
    auto* form = Keep(new THRForm(nullptr, params, 9000));
    EXPECT_EQ(params.GetProperty(spidPercentHR) == none ? 0 : params.GetProperty(spidPercentHR), c.wantPct) << c.pct;
    EXPECT_EQ(form->WCmbBx->GetItemIndex(), c.wantPct > 0 ? 0 : 1) << c.pct;
  }
  // A 50 % line on a 9000-twip text area switched to the unit is 4500 twips wide.
  TDocObjFormatParams params;
  params.SetProperty(spidPercentHR, 500);
  auto* form = Keep(new THRForm(nullptr, params, 9000));
  form->WCmbBx->SetItemIndex(1);
  form->WCmbBxChange(form->WCmbBx);
  EXPECT_EQ(params.GetProperty(spidWidthHR), 4500);
  EXPECT_EQ(params.GetProperty(spidPercentHR) == kMixedScale ? 0 : params.GetProperty(spidPercentHR), 0);
  EXPECT_EQ(form->WEdt->Value(), TwipsToUnit100(4500, muInches));
  // Back to percent: min(width, available) / available.
  form->WCmbBx->SetItemIndex(0);
  form->WCmbBxChange(form->WCmbBx);
  EXPECT_EQ(params.GetProperty(spidPercentHR), 500);
  // A height outside 2..31680 twips shows as 1.5 pt.
  TDocObjFormatParams thin;
  thin.SetProperty(spidHeightHR, 1);
  auto* thinForm = Keep(new THRForm(nullptr, thin, 9000));
  EXPECT_EQ(thinForm->HEdt->Value(), 150);
}

TEST_F(PictureDialogs, TheDefaultButtonStoresTheLinesShapeGroups) {
  TDocObjFormatParams params;
  params.SetProperty(spidPercentHR, 1000);
  auto* form = Keep(new THRForm(nullptr, params, 9000));
  form->RBtn->SetChecked(true);
  form->ColorBox->Pal().CurrentColor = 0x0000FF;
  form->ColorChange(form->ColorBox);
  boxes_.Answers = {mrNo};
  const std::string before = Options().Internal.HRProps;
  form->DefBtnClick(form->DefBtn);
  EXPECT_EQ(Options().Internal.HRProps, before);
  boxes_.Answers = {mrYes};
  form->DefBtnClick(form->DefBtn);
  EXPECT_EQ(boxes_.Texts.back(), kHRDefaultQuestion);
  EXPECT_EQ(Options().Internal.HRProps,
            "{\\sp{\\sn fillColor}{\\sv 255}}{\\sp{\\sn pctHR}{\\sv 1000}}{\\sp{\\sn alignHR}{\\sv 2}}");
  // Ticking "Don't display" sets the option and explains it.
  form->OmitBox->SetChecked(true);
  EXPECT_TRUE(Options().Internal.OmitHRDlg);
  EXPECT_EQ(boxes_.Texts.back(), kHROmitNote);
  form->OmitBox->SetChecked(false);
  EXPECT_FALSE(Options().Internal.OmitHRDlg);
}

}  // namespace
}  // namespace qv::test
