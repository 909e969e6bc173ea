/*
 * Runs a modal dialog that gives a list level's picture bullet either a variable size or a fixed
 * one in points. The constructor turns the level's character size into a radio choice and a point
 * value, control events update those two, and ChosenSize converts them back to half-points. The
 * preview borrows the real list level while it draws, so the list changes for good only after OK.
 */
#include "dialogs/BulletPictureSize.h"

#include "dialogs/DialogParts.h"
#include "document/model/ColorManager.h"
#include "document/model/DocPictures.h"
#include "foundation/Canvas.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/gdi/Gdi.h"

namespace qv {

using namespace dialog_parts;

namespace {

constexpr int32_t kBpsMinPoints = 2;
constexpr int32_t kBpsMaxPoints = 2000;

}  // namespace

int32_t ProposeBulletPictureSize(TDoc& doc, const TDocObject& picture) {
  // One point is 20 twips, so 240 twips give 240 * 5 / 100 = 12 points. The 64-bit product keeps a
  // large height from overflowing.
  const int32_t twips = picture.Format.Height;
  // The height in points: twips as hundredths of a point, divided by 100.
  int32_t proposal = static_cast<int32_t>(int64_t{twips} * 5 / 100);
  const int32_t pixels = doc.TwipsToPixels(twips);
  for (int32_t s = kBpsMinPoints; s <= kBpsMaxPoints; ++s) {
    // FontHeight takes half-points and is negated here to compare as a positive pixel count. The
    // 85 percent is cut to whole half-points: s = 12 asks for 24 * 85 / 100 = 20. The first size
    // that is tall enough wins.
    if (-doc.FontHeight(2 * s * 85 / 100) >= pixels) {
      proposal = s;
      break;
    }
  }
  return proposal;
}

TBulPicSizeFrm::TBulPicSizeFrm(TComponent* owner, TAutoList& list, int32_t level, TDoc& doc,
                               const TGenerateListPreviewOptions* options, int32_t previewFlags)
    : TStdDlgForm(owner), List(list), Level(list.UsedLevel(level)), Doc(doc), Options(options),
      PreviewFlags(previewFlags) {
  SetCaption("Bullet Picture Size");
  SetClientSize(214, 279);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  VarSizeRadBtn = PlaceControl<TRadioButton>(this, this, 10, 8, 196, 34,
                                             "&Variable size (relative to font size of corresponding paragraph end mark)");
  FixedSizeRadBtn = PlaceControl<TRadioButton>(this, this, 10, 48, 90, 17, "&Fixed size:");
  SizeUpDnEdt = PlaceControl<TUpDownEdit>(this, this, 104, 46, 80, 21);
  SizeUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  SizeUpDnEdt->SetTailString(" pt");
  SizeUpDnEdt->Min = kBpsMinPoints;
  SizeUpDnEdt->Max = kBpsMaxPoints;
  SizeUpDnEdt->Increment = 1;
  SizeUpDnEdt->AttachUpDown();
  PlaceLabel(this, this, 10, 78, "Preview:");
  PreviewPntBx = PlaceControl<TPaintBox>(this, this, 10, 94, 195, 105);
  PreviewPntBx->OnPaint = [this](TControl* s) { PreviewPntBxPaint(s); };
  VarSizeRadBtn->OnClick = [this](TControl* s) { ControlChange(s); };
  FixedSizeRadBtn->OnClick = [this](TControl* s) { ControlChange(s); };
  SizeUpDnEdt->OnValueChanged = [this](TControl* s) { ControlChange(s); };

  // Level has already gone through UsedLevel, so it indexes the level that the preview and the OK
  // path also use.
  const TListLevel& lv = List.Levels[static_cast<size_t>(Level)];
  const int32_t size = lv.CharFormat[caSize];
  Variable = size == kMixed;
  if (Variable) {
    VarSizeRadBtn->SetChecked(true);
    const auto* picture = dynamic_cast<const TDocObject*>(LookupHandle(lv.PictureBullet));
    // A variable level has no size of its own, so the disabled edit is filled with a proposal, or
    // 12 points if the bullet's handle leads to no picture.
    RememberedSize = picture ? ProposeBulletPictureSize(Doc, *picture) : 12;
    SizeUpDnEdt->SetEnabled(false);
  } else {
    FixedSizeRadBtn->SetChecked(true);
    RememberedSize = size / 2;
  }
  SizeUpDnEdt->SetValue(RememberedSize);
  FitCaptions(*this, {.GrowForm = false});
  // The handlers are attached before the controls get their first values. Until this is set,
  // ControlChange ignores any events those assignments raise.
  Ready = true;
}

void TBulPicSizeFrm::ControlChange(TControl* sender) {
  if (!Ready) return;
  if (sender == VarSizeRadBtn) Variable = true;
  if (sender == FixedSizeRadBtn) Variable = false;
  SizeUpDnEdt->SetEnabled(sender != VarSizeRadBtn);
  // Invalid text leaves the last valid size in place, so the preview still has something to draw.
  if (sender == SizeUpDnEdt && SizeUpDnEdt->IsValid()) RememberedSize = SizeUpDnEdt->Value();
  PreviewPntBx->Invalidate();
}

int32_t TBulPicSizeFrm::ChosenSize() const { return Variable ? kMixed : 2 * RememberedSize; }

void TBulPicSizeFrm::DrawPreview(TCanvas& canvas, const TRect& rect) {
  TListLevel& lv = List.Levels[static_cast<size_t>(Level)];
  const int32_t kept = lv.CharFormat[caSize];
  // The preview reads its size from the level itself, so the choice is written there for one
  // drawing and the kept value must go back afterwards.
  lv.CharFormat[caSize] = ChosenSize();
  const TColorRef background = ColorManager().ActivePalette().Color(cePageBackground) & 0xFFFFFF;
  const TRect inner{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
  DrawListPreview(&List, Level, Doc, background, nullptr, Options, PreviewFlags, 1, inner, canvas);
  lv.CharFormat[caSize] = kept;
  canvas.Brush().ApplyColor(gdi::GetSysColor(gdi::COLOR_WINDOWTEXT) & 0xFFFFFF);
  canvas.FrameRectangle(rect);
}

void TBulPicSizeFrm::PreviewPntBxPaint(TControl*) {
  DrawPreview(PreviewPntBx->Canvas(), TRect{0, 0, PreviewPntBx->Width(), PreviewPntBx->Height()});
}

bool TBulPicSizeFrm::CanClose() {
  // The number matters only for a fixed size, so bad text in the edit does not block OK while the
  // variable size is chosen.
  if (!Variable && !SizeUpDnEdt->IsValid()) {
    SizeUpDnEdt->ReportInvalid();
    return false;
  }
  if (!Variable) RememberedSize = SizeUpDnEdt->Value();
  return true;
}

void TBulPicSizeFrm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    // Clearing the modal result and skipping the inherited handler keeps the dialog open after a
    // refused OK.
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteBulletPictureSizeDialog(TAutoList& list, int32_t level, TDoc& doc,
                                    const TGenerateListPreviewOptions* options, int32_t previewFlags) {
  TBulPicSizeFrm form(nullptr, list, level, doc, options, previewFlags);
  if (form.ShowModal() != mrOk) return false;
  list.Levels[static_cast<size_t>(list.UsedLevel(level))].CharFormat[caSize] = form.ChosenSize();
  return true;
}

}  // namespace qv
