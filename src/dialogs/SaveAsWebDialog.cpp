#include "dialogs/SaveAsWebDialog.h"

#include <algorithm>
#include <memory>

#include "dialogs/DialogParts.h"
#include "dialogs/EditColPal.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "foundation/Canvas.h"
#include "foundation/DrawHelpers.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/GdiCache.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Picture.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr int32_t kSaveAsWebHelpContext = 3100;
constexpr int32_t kWebPageTwips = 12240;  // the page width the tiles are scaled to
constexpr TColorRef kWebWindowTextColor = 0x80000008;

// The web options' colour as the palette shows it: "(None)" is the automatic entry.
uint32_t PaletteColorOf(int32_t background) {
  return background == kNoWebBackground ? 0xFF000000u : static_cast<uint32_t>(background);
}

}  // namespace

TSaveAsWebForm::TSaveAsWebForm(TComponent* owner, TDoc& doc, const std::string& fileName, TSaveAsWebHooks hooks)
    : TStdDlgForm(owner), Doc(doc), Hooks(std::move(hooks)) {
  SetCaption("Save As Web Page");
  SetHelpContext(kSaveAsWebHelpContext);
  SetClientSize(480, 330);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  if (TDlgButton* ok = DlgButtons()->Button(dbOK)) ok->SetCaption("Save");
  const TSaveAsWebOptions& web = Options().SaveAsWeb;
  FileNameEdt = PlaceControl<TEdit>(this, this, 90, 8, 350, 21);
  FileNameEdt->SetReadOnly(true);
  FileNameEdt->SetCaption(fileName);
  PlaceLabel(this, this, 8, 11, "&Filename:", FileNameEdt);
  FileBtn = PlaceControl<TButton>(this, this, 446, 7, 26, 23, "...");
  TitleEdt = PlaceControl<TEditW>(this, this, 90, 36, 382, 21);
  TitleEdt->SetTextW(doc.Properties.Title);
  PlaceLabel(this, this, 8, 39, "&Title:", TitleEdt);
  KeywordsEdt = PlaceControl<TEdit>(this, this, 90, 64, 382, 21);
  KeywordsEdt->SetCaption(web.KWrds);
  PlaceLabel(this, this, 8, 67, "&Keywords:", KeywordsEdt);
  AuthorEdt = PlaceControl<TEdit>(this, this, 90, 92, 382, 21);
  AuthorEdt->SetCaption(web.Author);
  PlaceLabel(this, this, 8, 95, "&Author:", AuthorEdt);
  SepFldrChkBx = PlaceControl<TCheckBox>(this, this, 8, 122, 300, 17, "Store pictures in a &separate folder");
  SepFldrChkBx->SetChecked(web.SepFldr);
  auto* background = PlaceControl<TGroupBox>(this, this, 8, 146, 290, 110, "Background");
  ColorBox = PlaceControl<TColorPalComboBox>(this, background, 80, 20, 120, 21);
  PlaceLabel(this, background, 10, 23, "&Color:", ColorBox);
  ColorBox->Pal().Specials[0] = TColorPalSpecial{0xFF000000u, static_cast<uint32_t>(ResolveSysColor(clWindow)), "(None)"};
  ColorBox->Pal().CurrentColor = PaletteColorOf(web.BkClr);
  PictureEdt = PlaceControl<TEdit>(this, background, 80, 48, 200, 21);
  PictureEdt->SetReadOnly(true);
  PlaceLabel(this, background, 10, 51, "&Picture:", PictureEdt);
  BrowseBtn = PlaceControl<TButton>(this, background, 80, 76, 96, 23, "&Browse...");
  ClearBtn = PlaceControl<TButton>(this, background, 184, 76, 96, 23, "Cl&ear");
  PlaceLabel(this, this, 306, 146, "Preview:");
  PreviewImg = PlaceControl<TPaintBox>(this, this, 306, 162, 166, 94);
  PreviewBtn = PlaceControl<TButton>(this, this, 8, 266, 160, 23, "Preview in Bro&wser...");
  Picture = web.BkImg;
  ShowPicture();
  FileBtn->OnClick = [this](TControl* s) { FileBtnClick(s); };
  SepFldrChkBx->OnClick = [this](TControl* s) { SepFldrClick(s); };
  ColorBox->OnChange = [this](TControl* s) { ColorChange(s); };
  BrowseBtn->OnClick = [this](TControl* s) { BrowseClick(s); };
  ClearBtn->OnClick = [this](TControl* s) { ClearClick(s); };
  PreviewBtn->OnClick = [this](TControl* s) { PreviewClick(s); };
  PreviewImg->OnPaint = [this](TControl* s) { PaintPreview(s); };
  SetActiveControl(TitleEdt);
}

void TSaveAsWebForm::ShowPicture() {
  PictureEdt->SetCaption(Picture.empty() ? "(None)" : Picture);
  ClearBtn->SetEnabled(!Picture.empty());
  PreviewImg->Invalidate();
}

bool TSaveAsWebForm::StoreControls() {
  TSaveAsWebOptions& web = Options().SaveAsWeb;
  web.KWrds = KeywordsEdt->GetCaption();
  web.Author = AuthorEdt->GetCaption();
  Doc.Properties.Title = TitleEdt->GetTextW();
  Doc.Properties.Keywords = SystemToWide(web.KWrds);
  Doc.Properties.Author = web.Author;
  if (!Picture.empty() && !FileExistsPlain(Picture)) {
    ShowWarning(FormatText("Cannot open file \"%s\".", {Picture}));
    if (PictureEdt->CanFocus()) PictureEdt->SetFocus();
    return false;
  }
  return true;
}

void TSaveAsWebForm::FileBtnClick(TControl*) {
  std::string file = FileNameEdt->GetCaption();
  if (Hooks.ChooseFile && Hooks.ChooseFile(file) && !file.empty()) FileNameEdt->SetCaption(file);
}

void TSaveAsWebForm::SepFldrClick(TControl*) { Options().SaveAsWeb.SepFldr = SepFldrChkBx->Checked(); }

void TSaveAsWebForm::ColorChange(TControl*) {
  const uint32_t color = ColorBox->Color();
  Options().SaveAsWeb.BkClr = color == 0xFF000000u ? kNoWebBackground : static_cast<int32_t>(color);
  PreviewImg->Invalidate();
}

void TSaveAsWebForm::BrowseClick(TControl*) {
  std::string file = Picture;
  if (!Hooks.ChoosePicture || !Hooks.ChoosePicture(file) || file.empty()) return;
  Picture = file;
  Options().SaveAsWeb.BkImg = Picture;
  ShowPicture();
}

void TSaveAsWebForm::ClearClick(TControl*) {
  Picture.clear();
  Options().SaveAsWeb.BkImg.clear();
  ShowPicture();
}

void TSaveAsWebForm::PreviewClick(TControl*) {
  if (!StoreControls() || !Hooks.Preview) return;
  Hooks.Preview(Doc, FileNameEdt->GetCaption());
}

void TSaveAsWebForm::PaintPreview(TControl*) {
  TCanvas& canvas = PreviewImg->Canvas();
  const TRect area = PreviewImg->GetClientRect();
  const int32_t background = Options().SaveAsWeb.BkClr;
  const TColorRef fill = background == kNoWebBackground ? ResolveSysColor(clWindow) : static_cast<TColorRef>(background);
  canvas.Brush().ApplyColor(fill);
  canvas.FillRectangle(area);
  // The picture tiled at the scale of the image to a page's width.
  bool pictureShown = false;
  if (!Picture.empty() && FileExistsPlain(Picture)) {
    TPicture picture;
    try {
      picture.LoadFromFile(Picture);
    } catch (const Exception&) {
      // An unreadable picture shows as none.
    }
    if (TGraphic* graphic = picture.Graphic(); graphic && picture.WidthValue() > 0 && picture.HeightValue() > 0) {
      // A picture's pixels at 96 per inch, as twips, scaled to the image.
      const int32_t width = std::max(2, picture.WidthValue() * 15 * area.Width() / kWebPageTwips);
      const int32_t height = std::max(2, picture.HeightValue() * 15 * area.Width() / kWebPageTwips);
      for (int32_t y = area.Top; y < area.Bottom; y += height)
        for (int32_t x = area.Left; x < area.Right; x += width) canvas.StretchGraphic({x, y, x + width, y + height}, graphic);
      pictureShown = true;
    }
  }
  // "Preview" six times, every second line further right.
  const TColorRef text =
      pictureShown ? ResolveSysColor(kWebWindowTextColor) : ContrastColor(ResolveSysColor(kWebWindowTextColor), fill);
  canvas.Font().ApplyFaceName("Arial");
  canvas.Font().ApplyPointSize(8);
  canvas.Font().ApplyColor(text);
  canvas.Brush().ApplyStyle(bsClear);
  const int32_t line = std::max(1, canvas.LineHeight());
  for (int32_t i = 0; i < 6; ++i) canvas.TextOutAnsi(area.Left + 5 + (i % 2) * 5, area.Top + 5 + i * line, "Preview");
  canvas.Brush().ApplyColor(text);
  canvas.FrameRectangle(area);
}

void TSaveAsWebForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !StoreControls()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteSaveAsWebDialog(TDoc& doc, std::string& fileName, const TSaveAsWebHooks& hooks) {
  TSaveAsWebForm form(nullptr, doc, fileName, hooks);
  if (form.ShowModal() != mrOk) return false;
  fileName = form.FileNameEdt->GetCaption();
  return true;
}

}  // namespace qv
