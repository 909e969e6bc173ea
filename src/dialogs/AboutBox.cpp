/*
 * Builds a fixed-size dialog from top to bottom and runs it modally. The constructor loads the
 * picture resource, keeps a resized copy in picture_, then places the text lines and the OK button
 * below it and sizes the client area to fit. Painting goes through the OnPaint handler, which
 * draws that stored copy and its frame.
 */
#include "dialogs/AboutBox.h"

#include "foundation/Bitmap.h"
#include "foundation/DrawHelpers.h"
#include "foundation/JpegImage.h"
#include "foundation/ResourcePictures.h"
#include "foundation/UiHelpers.h"
#include "foundation/Version.h"
#include "framework/DialogBuild.h"
#include "framework/StandardControls.h"

namespace qv {

namespace {
constexpr TColorRef kAboutFrameLight = 0xC0C0C0;  // silver
constexpr TColorRef kAboutFrameDark = 0x404040;
}  // namespace

TAboutForm::TAboutForm(TComponent* owner) : TFormEx(owner) {
  SetCaption("About Quorvane Word Processor");
  SetBorderStyle(bsDialog);
  SetColor(clWindow);
  SetPosition(poScreenCenter);
  TJPEGImage jpeg;
  LoadJpegResource("ABOUT", jpeg);
  int32_t pictureWidth = 0, pictureHeight = 0;
  // When the resource yields no bitmap, both sizes stay 0 and picture_ stays null, so the text
  // moves up and PaintPicture draws nothing.
  if (!jpeg.IsEmpty() && jpeg.Bitmap()) {
    pictureWidth = ScaleForDpi(jpeg.WidthValue());
    pictureHeight = ScaleForDpi(jpeg.HeightValue());
    picture_ = jpeg.Bitmap()->ResizedCopy(pictureWidth, pictureHeight, true);
  }
  const int32_t margin = ScaleForDpi(10);
  // The text column is at least 320 units wide. Without a picture and with no scaling that gives
  // 320 + 2 * 10 = 340.
  const int32_t width = std::max(pictureWidth, ScaleForDpi(320)) + 2 * margin;
  int32_t top = margin + pictureHeight + ScaleForDpi(12);
  // The null entry marks the place of the version line, which the loop builds at run time.
  const char* lines[] = {kProgramName, nullptr, "Written and maintained by the Quorvane developers."};
  for (const char* line : lines) {
    const std::string text = line ? std::string(line) : std::string("Version ") + kProgramVersion;
    auto* label = PlaceLabel(this, this, margin, top, text);
    label->SetColor(clWindow);
    top += ScaleForDpi(18);
  }
  OkBtn = PlaceControl<TButton>(this, this, width - margin - ScaleForDpi(74), top + ScaleForDpi(6), ScaleForDpi(74),
                                ScaleForDpi(23), "OK");
  OkBtn->SetDefault(true);
  OkBtn->SetCancel(true);
  OkBtn->SetModalResult(mrOk);
  SetClientSize(width, top + ScaleForDpi(6) + ScaleForDpi(23) + margin);
  OnPaint = [this](TControl*) { PaintPicture(); };
  SetActiveControl(OkBtn);
}

// Defined here rather than in the header, where TBitmap is only declared and unique_ptr could not
// delete it.
TAboutForm::~TAboutForm() = default;

void TAboutForm::PaintPicture() {
  if (!picture_) return;
  const int32_t at = ScaleForDpi(10);
  TCanvas& canvas = Canvas();
  canvas.DrawGraphic(at, at, picture_.get());
  // The frame starts just outside the picture: unscaled, a 100 pixel wide picture spans 10 to 110
  // and its frame 9 to 111.
  const int32_t frame = ScaleForDpi(9);
  DrawFrame3D(canvas,
              TRect{frame, frame, frame + picture_->WidthValue() + 2, frame + picture_->HeightValue() + 2},
              kAboutFrameLight, kAboutFrameDark);
}

void ExecuteAboutBox() {
  TAboutForm form(nullptr);
  form.ShowModal();
}

}  // namespace qv
