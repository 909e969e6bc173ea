#include "dialogs/PictureDialogs.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dialogs/DialogParts.h"
#include "dialogs/EditColPal.h"
#include "document/model/DocPictures.h"
#include "document/model/Document.h"
#include "foundation/ConstTables.h"
#include "foundation/FormatText.h"
#include "foundation/Graphic.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr int32_t kPictureHelpContext = 19000;
constexpr int32_t kMinScalePercent = 5, kMaxScalePercent = 1000;

TUpDownEdit* PictureEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t digits,
                         const std::string& tail, int32_t increment) {
  auto* edit = new TUpDownEdit(owner);
  edit->SetNrOfDigitsAfterSeparator(digits);
  edit->SetTailString(tail);
  edit->Increment = increment;
  edit->SetBounds(left, top, 80, 21);
  edit->SetParent(parent);
  edit->AttachUpDown();
  return edit;
}

// Shows the value (or nothing) without reporting a change.
void ShowPictureEditValue(TUpDownEdit* edit, int32_t value, bool empty) {
  if (empty) {
    edit->SetEmpty(true);
    return;
  }
  edit->CheckRange = false;
  edit->SetValue(value);
  edit->CheckRange = true;
  edit->SetEmpty(false);
  edit->UpdateText();
}

bool EditHoldsNumber(TUpDownEdit* edit) { return !edit->GetCaption().empty() && edit->IsValid(); }

int32_t ScaleFromTwips(int32_t twips, int32_t natural) {
  return natural > 0 ? static_cast<int32_t>(int64_t{twips} * 100000 / natural) : kMixedScale;
}

}  // namespace

// ---- Picture ----

std::string SpacedNumber(int64_t value) {
  std::string digits = std::to_string(value < 0 ? -value : value), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ' ';
    out += digits[i];
  }
  return value < 0 ? "-" + out : out;
}

TPictureInfo PictureInfoOf(TDocObject& object) {
  TPictureInfo info;
  TDocObjectImage& image = object.Image();
  info.Kind = image.Kind == ikPng ? 1 : image.Kind == ikJpeg ? 2 : 0;
  std::error_code error;
  if (!image.File.empty()) {
    const auto size = std::filesystem::file_size(image.File, error);
    if (!error) info.FileSize = static_cast<int64_t>(size);
  }
  if (info.Kind != 0) {
    const bool wasUnloaded = image.Unloaded;
    image.LoadOrUnload(false);
    if (image.Picture) {
      info.PixelWidth = image.Picture->WidthValue();
      info.PixelHeight = image.Picture->HeightValue();
    }
    if (wasUnloaded) image.LoadOrUnload(true);
  }
  return info;
}

TObjectFormatForm::TObjectFormatForm(TComponent* owner, const std::vector<TDocObjFormatParams>& params,
                                     const std::vector<TPictureInfo>& infos)
    : TStdDlgForm(owner) {
  SetCaption(params.size() > 1 ? FormatText("Pictures (%d)", {static_cast<int32_t>(params.size())}) : "Picture");
  SetHelpContext(kPictureHelpContext);
  SetClientSize(407, 306);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  const int unit = UserUnit();
  auto* size = PlaceControl<TGroupBox>(this, this, 8, 8, 192, 84, "Size");
  WidthEdt = PictureEdit(this, size, 90, 20, 2, UnitSuffix(unit), 10);
  PlaceLabel(this, size, 10, 23, "&Width:", WidthEdt);
  HeightEdt = PictureEdit(this, size, 90, 50, 2, UnitSuffix(unit), 10);
  PlaceLabel(this, size, 10, 53, "&Height:", HeightEdt);
  auto* scale = PlaceControl<TGroupBox>(this, this, 207, 8, 192, 84, "Scale");
  ZoomWidthEdt = PictureEdit(this, scale, 90, 20, 0, "%", 1);
  PlaceLabel(this, scale, 10, 23, "W&idth:", ZoomWidthEdt);
  ZoomHeightEdt = PictureEdit(this, scale, 90, 50, 0, "%", 1);
  PlaceLabel(this, scale, 10, 53, "H&eight:", ZoomHeightEdt);
  for (TUpDownEdit* e : {ZoomWidthEdt, ZoomHeightEdt}) {
    e->Min = kMinScalePercent;
    e->Max = kMaxScalePercent;
  }
  LockAspectChkBx = PlaceControl<TCheckBox>(this, this, 8, 100, 190, 17, "&Lock aspect ratio");
  FitPageChkBx = PlaceControl<TCheckBox>(this, this, 207, 100, 190, 17, "&Zoom to fit page");
  auto* info = PlaceControl<TGroupBox>(this, this, 8, 126, 391, 140, "Info");
  FormatLbl = PlaceLabel(this, info, 10, 22, "");
  FileSizeLbl = PlaceLabel(this, info, 10, 46, "");
  OrigSizeLbl = PlaceLabel(this, info, 10, 70, "");
  // 2. The first picture's values; differing ones are mixed.
  if (!params.empty()) {
    const TDocObjFormatParams& first = params.front();
    ScaleX = first.ScaleX * 1000;
    ScaleY = first.ScaleY * 1000;
    Fit = first.FitToPage;
    Lock = first.GetProperty(spidLockAspectRatio) != 0;
    NaturalWidth = first.Width;
    NaturalHeight = first.Height;
    for (const TDocObjFormatParams& p : params) {
      if (p.ScaleX != first.ScaleX) ScaleX = kMixedScale;
      if (p.ScaleY != first.ScaleY) ScaleY = kMixedScale;
      if (p.FitToPage != first.FitToPage) Fit = kMixedScale;
      if (p.Width != first.Width || p.Height != first.Height) SameSize = false;
    }
  }
  if (NaturalWidth <= 0 || NaturalHeight <= 0) SameSize = false;
  // 4. The absolute sizes range from 5 % to 1000 % of the natural size.
  WidthEdt->Min = TwipsToUnit100(NaturalWidth * kMinScalePercent / 100, unit);
  WidthEdt->Max = TwipsToUnit100(NaturalWidth * kMaxScalePercent / 100, unit);
  HeightEdt->Min = TwipsToUnit100(NaturalHeight * kMinScalePercent / 100, unit);
  HeightEdt->Max = TwipsToUnit100(NaturalHeight * kMaxScalePercent / 100, unit);
  // 5. The info: formats in the order JPEG, PNG, metafile; sizes with spaces.
  static constexpr const char* kKindNames[] = {"metafile", "PNG", "JPEG"};
  int32_t counts[3] = {};
  int64_t bytes = 0;
  bool samePixels = true;
  for (const TPictureInfo& i : infos) {
    ++counts[std::clamp(i.Kind, 0, 2)];
    bytes += i.FileSize;
    if (i.Kind == 0 || i.PixelWidth <= 0 || i.PixelWidth != infos.front().PixelWidth ||
        i.PixelHeight != infos.front().PixelHeight)
      samePixels = false;
  }
  const int kinds = (counts[0] > 0) + (counts[1] > 0) + (counts[2] > 0);
  if (kinds <= 1) {
    int32_t kind = 0;
    for (int32_t k = 0; k < 3; ++k)
      if (counts[k] > 0) kind = k;
    FormatLbl->SetCaption(FormatText("Graphic format: %s", {kKindNames[kind]}));
  } else {
    std::string list;
    for (int32_t k : {2, 1, 0})
      if (counts[k] > 0) list += (list.empty() ? "" : ", ") + FormatText("%s (%d)", {kKindNames[k], counts[k]});
    FormatLbl->SetCaption(FormatText("Graphic formats: %s", {list}));
  }
  FileSizeLbl->SetCaption(FormatText(infos.size() > 1 ? "Total graphic file size: %s bytes" : "Graphic file size: %s bytes",
                                     {SpacedNumber(bytes)}));
  OrigSizeLbl->SetVisible(samePixels && !infos.empty());
  if (samePixels && !infos.empty())
    OrigSizeLbl->SetCaption(FormatText("Original size in pixels: %s x %s", {SpacedNumber(infos.front().PixelWidth),
                                                                             SpacedNumber(infos.front().PixelHeight)}));
  Refresh();
  WidthEdt->OnValueChanged = [this](TControl* s) { WidthChange(s); };
  HeightEdt->OnValueChanged = [this](TControl* s) { HeightChange(s); };
  ZoomWidthEdt->OnValueChanged = [this](TControl* s) { ZoomWidthChange(s); };
  ZoomHeightEdt->OnValueChanged = [this](TControl* s) { ZoomHeightChange(s); };
  LockAspectChkBx->OnClick = [this](TControl* s) { LockClick(s); };
  FitPageChkBx->OnClick = [this](TControl* s) { FitClick(s); };
  SetActiveControl(SameSize ? static_cast<TWinControl*>(WidthEdt) : ZoomWidthEdt);
}

void TObjectFormatForm::Refresh() {
  updating_ = true;
  const int unit = UserUnit();
  const bool fitted = Fit != 0 && Fit != kMixedScale;
  ShowPictureEditValue(WidthEdt, TwipsToUnit100(static_cast<int32_t>(int64_t{NaturalWidth} * ScaleX / 100000), unit),
                ScaleX == kMixedScale || !SameSize);
  ShowPictureEditValue(HeightEdt, TwipsToUnit100(static_cast<int32_t>(int64_t{NaturalHeight} * ScaleY / 100000), unit),
                ScaleY == kMixedScale || !SameSize);
  WidthEdt->SetEnabled(SameSize && !fitted);
  HeightEdt->SetEnabled(SameSize && !fitted);
  ShowPictureEditValue(ZoomWidthEdt, ScaleX / 1000, ScaleX == kMixedScale);
  ShowPictureEditValue(ZoomHeightEdt, ScaleY / 1000, ScaleY == kMixedScale);
  ZoomWidthEdt->SetEnabled(!fitted);
  ZoomHeightEdt->SetEnabled(!fitted);
  LockAspectChkBx->SetEnabled(!fitted);
  LockAspectChkBx->SetChecked(Lock);
  FitPageChkBx->SetAllowGrayed(Fit == kMixedScale);
  FitPageChkBx->SetState(Fit == kMixedScale ? cbGrayed : Fit != 0 ? cbChecked : cbUnchecked);
  updating_ = false;
}

void TObjectFormatForm::WidthChange(TControl*) {
  if (updating_ || !EditHoldsNumber(WidthEdt)) return;
  ScaleX = ScaleFromTwips(Unit100ToTwips(WidthEdt->Value(), UserUnit()), NaturalWidth);
  if (Lock) ScaleY = ScaleX;
  Refresh();
}

void TObjectFormatForm::HeightChange(TControl*) {
  if (updating_ || !EditHoldsNumber(HeightEdt)) return;
  ScaleY = ScaleFromTwips(Unit100ToTwips(HeightEdt->Value(), UserUnit()), NaturalHeight);
  if (Lock) ScaleX = ScaleY;
  Refresh();
}

void TObjectFormatForm::ZoomWidthChange(TControl*) {
  if (updating_ || !EditHoldsNumber(ZoomWidthEdt)) return;
  ScaleX = ZoomWidthEdt->Value() * 1000;
  if (Lock) ScaleY = ScaleX;
  Refresh();
}

void TObjectFormatForm::ZoomHeightChange(TControl*) {
  if (updating_ || !EditHoldsNumber(ZoomHeightEdt)) return;
  ScaleY = ZoomHeightEdt->Value() * 1000;
  if (Lock) ScaleX = ScaleY;
  Refresh();
}

void TObjectFormatForm::LockClick(TControl*) {
  if (updating_) return;
  Lock = LockAspectChkBx->Checked();
}

void TObjectFormatForm::FitClick(TControl*) {
  if (updating_) return;
  const TCheckBoxState state = FitPageChkBx->State();
  Fit = state == cbGrayed ? kMixedScale : state == cbChecked ? 1 : 0;
  Refresh();
}

bool TObjectFormatForm::CanClose() {
  for (TUpDownEdit* e : {WidthEdt, HeightEdt, ZoomWidthEdt, ZoomHeightEdt})
    if (e->Enabled() && !e->GetCaption().empty() && !e->IsValid()) {
      e->ReportInvalid();
      return false;
    }
  return true;
}

void TObjectFormatForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

void TObjectFormatForm::Store(std::vector<TDocObjFormatParams>& params) const {
  for (TDocObjFormatParams& p : params) {
    if (ScaleX != kMixedScale) p.ScaleX = std::clamp(ScaleX / 1000, kMinScalePercent, kMaxScalePercent);
    if (ScaleY != kMixedScale) p.ScaleY = std::clamp(ScaleY / 1000, kMinScalePercent, kMaxScalePercent);
    p.SetProperty(spidLockAspectRatio, Lock ? 1 : 0);
    if (Fit != kMixedScale) p.FitToPage = static_cast<uint8_t>(Fit != 0);
  }
}

bool ExecutePictureFormatDialog(TDoc&, const std::vector<TDocObject*>& objects,
                                std::vector<TDocObjFormatParams>& params) {
  std::vector<TPictureInfo> infos;
  for (TDocObject* object : objects)
    if (object) infos.push_back(PictureInfoOf(*object));
  TObjectFormatForm form(nullptr, params, infos);
  if (form.ShowModal() != mrOk) return false;
  form.Store(params);
  return true;
}

// ---- Horizontal Line ----

std::string HorizontalLineDefaultText(const TDocObjFormatParams& params) {
  std::string text;
  for (int32_t id : {spidFillColor, spidPercentHR, spidAlignHR, spidHeightHR, spidWidthHR})
    for (const auto& [stored, value] : params.Shape)
      if (stored == id) text += FormatText("{\\sp{\\sn %s}{\\sv %d}}", {ShapePropertyName(id), value});
  return text;
}

THRForm::THRForm(TComponent* owner, TDocObjFormatParams& params, int32_t availableWidth)
    : TStdDlgForm(owner), Params(params), AvailableWidth(std::max(availableWidth, kMinAbsoluteLineWidth)) {
  SetCaption("Horizontal Line");
  SetClientSize(361, 262);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  const int unit = UserUnit();
  WEdt = PictureEdit(this, this, 90, 8, 2, "%", 100);
  PlaceLabel(this, this, 8, 11, "&Width:", WEdt);
  WCmbBx = PlaceList(this, this, 268, 8, 85, {"Percent", UnitNames[static_cast<size_t>(std::clamp(unit, 0, 4))]});
  PlaceLabel(this, this, 196, 11, "&Measure in:", WCmbBx);
  HEdt = PictureEdit(this, this, 90, 38, 2, " pt", 10);
  HEdt->Min = TwipsToPt100(2);
  HEdt->Max = TwipsToPt100(kMaxAbsoluteLineWidth);
  PlaceLabel(this, this, 8, 41, "&Height:", HEdt);
  ColorBox = PlaceControl<TColorPalComboBox>(this, this, 90, 68, 120, 21);
  PlaceLabel(this, this, 8, 71, "C&olor:", ColorBox);
  auto* align = PlaceControl<TGroupBox>(this, this, 8, 98, 345, 46, "Alignment:");
  LBtn = PlaceControl<TRadioButton>(this, align, 10, 20, 90, 17, "&left");
  CBtn = PlaceControl<TRadioButton>(this, align, 120, 20, 90, 17, "&center");
  RBtn = PlaceControl<TRadioButton>(this, align, 230, 20, 90, 17, "&right");
  LBtn->Tag = 0;
  CBtn->Tag = 1;
  RBtn->Tag = 2;
  OmitBox = PlaceControl<TCheckBox>(this, this, 8, 152, 345, 34,
                                    "Do&n't display this dialog to create horizontal lines.\rAutomatically use the "
                                    "default formatting.");
  DefBtn = PlaceControl<TButton>(this, this, 8, 231, 90, 23, "&Default...");
  OmitBox->SetChecked(Options().Internal.OmitHRDlg);
  Refresh();
  WEdt->OnValueChanged = [this](TControl* s) { WEdtChange(s); };
  WCmbBx->OnChange = [this](TControl* s) { WCmbBxChange(s); };
  HEdt->OnValueChanged = [this](TControl* s) { HEdtChange(s); };
  ColorBox->OnChange = [this](TControl* s) { ColorChange(s); };
  for (TRadioButton* b : {LBtn, CBtn, RBtn}) b->OnClick = [this](TControl* s) { AlignClick(s); };
  OmitBox->OnClick = [this](TControl* s) { OmitBoxClick(s); };
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  SetActiveControl(WEdt);
}

void THRForm::Normalize() {
  const int32_t pct = Params.GetProperty(spidPercentHR);
  if (pct >= 10 && pct <= 1000) return;
  const int32_t width = Params.GetProperty(spidWidthHR);
  if (width >= 1 && width <= kMaxAbsoluteLineWidth) {
    Params.SetProperty(spidPercentHR, 0);
  } else {
    Params.SetProperty(spidPercentHR, 1000);
  }
}

void THRForm::Refresh() {
  Normalize();
  updating_ = true;
  const int unit = UserUnit();
  const int32_t pct = Params.GetProperty(spidPercentHR);
  if (pct > 0) {
    WCmbBx->SetItemIndex(0);
    WEdt->SetTailString("%");
    WEdt->Min = 100;
    WEdt->Max = 10000;
    WEdt->Increment = 100;
    ShowPictureEditValue(WEdt, pct * 10, false);
  } else {
    WCmbBx->SetItemIndex(1);
    WEdt->SetTailString(UnitSuffix(unit));
    WEdt->Min = TwipsToUnit100(kMinAbsoluteLineWidth, unit);
    WEdt->Max = TwipsToUnit100(AvailableWidth, unit);
    WEdt->Increment = 10;
    ShowPictureEditValue(WEdt, TwipsToUnit100(std::min(AvailableWidth, Params.GetProperty(spidWidthHR)), unit), false);
  }
  int32_t height = Params.GetProperty(spidHeightHR);
  if (height < 2 || height > kMaxAbsoluteLineWidth) height = kDefaultLineHeight;
  ShowPictureEditValue(HEdt, TwipsToPt100(height), false);
  const int32_t color = Params.GetProperty(spidFillColor);
  ColorBox->Pal().CurrentColor = static_cast<uint32_t>(color == kMixedScale ? 0xFFFFFF : color);
  ColorBox->Invalidate();
  const int32_t alignment = std::clamp(Params.GetProperty(spidAlignHR) == kMixedScale ? 0 : Params.GetProperty(spidAlignHR), 0, 2);
  for (TRadioButton* b : {LBtn, CBtn, RBtn}) b->SetChecked(b->Tag == alignment);
  updating_ = false;
}

void THRForm::WEdtChange(TControl*) {
  if (updating_ || !EditHoldsNumber(WEdt)) return;
  if (WCmbBx->GetItemIndex() == 0)
    Params.SetProperty(spidPercentHR, WEdt->Value() / 10);
  else
    Params.SetProperty(spidWidthHR, Unit100ToTwips(WEdt->Value(), UserUnit()));
}

void THRForm::WCmbBxChange(TControl*) {
  if (updating_) return;
  const int32_t pct = Params.GetProperty(spidPercentHR);
  if (WCmbBx->GetItemIndex() == 1 && pct > 0) {
    Params.SetProperty(spidWidthHR, static_cast<int32_t>(int64_t{AvailableWidth} * pct / 1000));
    Params.SetProperty(spidPercentHR, 0);
  } else if (WCmbBx->GetItemIndex() == 0 && pct <= 0) {
    const int32_t width = std::min(Params.GetProperty(spidWidthHR), AvailableWidth);
    Params.SetProperty(spidPercentHR, static_cast<int32_t>(int64_t{std::max(width, 0)} * 1000 / AvailableWidth));
  }
  Refresh();
}

void THRForm::HEdtChange(TControl*) {
  if (updating_ || !EditHoldsNumber(HEdt)) return;
  Params.SetProperty(spidHeightHR, Pt100ToTwips(HEdt->Value()));
}

void THRForm::ColorChange(TControl*) {
  if (updating_) return;
  Params.SetProperty(spidFillColor, static_cast<int32_t>(ColorBox->Color()));
}

void THRForm::AlignClick(TControl* sender) {
  auto* button = dynamic_cast<TRadioButton*>(sender);
  if (updating_ || !button || !button->Checked()) return;
  Params.SetProperty(spidAlignHR, button->Tag);
}

void THRForm::OmitBoxClick(TControl*) {
  Options().Internal.OmitHRDlg = OmitBox->Checked();
  if (OmitBox->Checked()) ShowInformation(kHROmitNote);
}

bool THRForm::ValidNumbers() {
  for (TUpDownEdit* e : {WEdt, HEdt})
    if (!e->IsValid()) {
      e->ReportInvalid();
      return false;
    }
  return true;
}

void THRForm::DefBtnClick(TControl*) {
  if (!ValidNumbers()) return;
  if (ShowMessageBox(kHRDefaultQuestion, mkConfirmation, MsgButtonBit(mbYes) | MsgButtonBit(mbNo)) != mrYes) return;
  Options().Internal.HRProps = HorizontalLineDefaultText(Params);
}

void THRForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !ValidNumbers()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteHorizontalLineDialog(TDocObjFormatParams& params, int32_t availableWidth) {
  THRForm form(nullptr, params, availableWidth);
  return form.ShowModal() == mrOk;
}

}  // namespace qv
