/*
 * Runs the modal page-number dialog and carries its three choices between the caller, the controls
 * and the program options. The controls themselves hold the state: a change only invalidates the
 * paint box, and painting reads the choices back through Settings(). ExecutePageNumbersDialog
 * hands them out on OK alone. Loading from and saving to the options are separate calls that the
 * dialog does not make itself.
 */
#include "dialogs/PageNumDialog.h"

#include "document/layout/PageMiniature.h"
#include "document/model/DocObject.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

constexpr int32_t kPageNumberingFormatCommand = 15700;

// A letter page with inch margins, for a preview without a document.
TPageSetup LetterPage() {
  // Measures are in twips, 1440 to the inch, so 12240 by 15840 is 8.5 by 11 inches. TextWidth is
  // not set here; PaintPreview works it out from the margins.
  TPageSetup setup{};
  setup.PageWidth = 12240;
  setup.PageHeight = 15840;
  setup.MarginLeft = setup.MarginRight = setup.MarginTop = setup.MarginBottom = 1440;
  setup.HeaderDistance = setup.FooterDistance = 720;
  return setup;
}

}  // namespace

TPageNumForm::TPageNumForm(TComponent* owner, TDoc* doc, const TPageNumberSettings& settings)
    : TStdDlgForm(owner), Doc(doc) {
  SetCaption("Insert Page Numbers");
  SetHelpContext(21000);
  SetClientSize(385, 158);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // Each control is placed before its label, because the label is handed the control's pointer.
  PosCmbBx = PlaceControl<TComboBox>(this, this, 8, 24, 200, 21);
  PlaceLabel(this, this, 8, 6, "&Position:", PosCmbBx);
  PosCmbBx->SetStyle(csDropDownList);
  for (const char* s : {"Top of page (Header)", "Bottom of page (Footer)"}) PosCmbBx->Items()->Add(s);
  FirstPageChkBx = PlaceControl<TCheckBox>(this, this, 8, 52, 200, 17, "&Show number on first page");
  AlignCmbBx = PlaceControl<TComboBox>(this, this, 8, 94, 200, 21);
  PlaceLabel(this, this, 8, 76, "&Alignment:", AlignCmbBx);
  AlignCmbBx->SetStyle(csDropDownList);
  for (const char* s : {"Left", "Center", "Right", "Inside", "Outside"}) AlignCmbBx->Items()->Add(s);
  FmtBtn = PlaceControl<TButton>(this, this, 8, 124, 90, 23, "&Format...");
  FmtBtn->OnClick = [this](TControl* s) { FmtBtnClick(s); };
  PreviewGrpBx = PlaceControl<TGroupBox>(this, this, 220, 4, 157, 112, "Preview");
  PreviewImg = PlaceControl<TPaintBox>(this, PreviewGrpBx, 6, 16, 145, 90);
  PreviewImg->OnPaint = [this](TControl* s) { PaintPreview(s); };
  // Out-of-range choices fall back to bottom and centre. The change handlers are attached only
  // after this, so loading does not call ControlChange.
  PosCmbBx->SetItemIndex(settings.Position <= 1 ? settings.Position : 1);
  AlignCmbBx->SetItemIndex(settings.Alignment <= 4 ? settings.Alignment : 1);
  FirstPageChkBx->SetChecked(settings.FirstPage != 0);
  PosCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  AlignCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
  FirstPageChkBx->OnClick = [this](TControl* s) { ControlChange(s); };
  SetActiveControl(PosCmbBx);
}

TPageNumberSettings TPageNumForm::Settings() const {
  TPageNumberSettings s;
  // With nothing selected the index is -1, which gives the bottom here and the centre below, so
  // callers get values in range.
  s.Position = static_cast<uint8_t>(PosCmbBx->GetItemIndex() == 0 ? 0 : 1);
  const int32_t align = AlignCmbBx->GetItemIndex();
  s.Alignment = static_cast<uint8_t>(align >= 0 && align <= 4 ? align : 1);
  s.FirstPage = FirstPageChkBx->Checked() ? 1 : 0;
  return s;
}

void TPageNumForm::ControlChange(TControl*) { PreviewImg->Invalidate(); }

void TPageNumForm::FmtBtnClick(TControl*) {
  // The command's effect is judged by comparing the document before and after. The modified flag
  // counts only when it goes from clear to set; in a document already modified, the undo index or
  // count has to show the change.
  const int32_t undoIndex = Doc ? Doc->UndoIndex : 0, undoCount = Doc ? Doc->UndoHistory.Count() : 0;
  const uint8_t modified = Doc ? Doc->Modified : 0;
  CommandManager().ExecuteCommand(kPageNumberingFormatCommand);
  if (Doc && (Doc->UndoIndex != undoIndex || Doc->UndoHistory.Count() != undoCount || (Doc->Modified && !modified)))
    if (TDlgButton* cancel = DlgButtons()->Button(dbCancel)) cancel->SetCaption("Close");
}

void TPageNumForm::PaintPreview(TControl*) {
  TCanvas& canvas = PreviewImg->Canvas();
  canvas.Brush().ApplyColor(clBtnFace);
  TRect area = PreviewImg->GetClientRect();
  canvas.FillRectangle(area);
  TPageSetup setup = LetterPage();
  if (Doc) Doc->GetCaretPageSetup(setup);
  // A page size that is not positive brings back the letter page. The text width is derived after
  // this choice; for the letter page it is 12240 - 2 * 1440 = 9360.
  if (setup.PageWidth <= 0 || setup.PageHeight <= 0) setup = LetterPage();
  setup.TextWidth = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  const TPageNumberSettings s = Settings();
  TPageNumberPlace place;
  place.Vertical = s.Position;
  place.Alignment = s.Alignment;
  // "Inside" and "Outside" only mean something on facing pages: show the pair.
  if (s.Alignment >= 3) setup.MirrorMargins = 1;
  area.Top += 10;
  // Nothing is drawn when the ten units kept clear at the top use up the whole height.
  if (area.Bottom <= area.Top) return;
  PaintPageMiniature(canvas, area, setup, nullptr, &place, 0, 0);
}

bool ExecutePageNumbersDialog(TDoc* doc, TPageNumberSettings& settings) {
  TPageNumForm form(nullptr, doc, settings);
  // Leaving by any result but mrOk keeps the caller's settings as they were.
  if (form.ShowModal() != mrOk) return false;
  settings = form.Settings();
  return true;
}

TPageNumberSettings StoredPageNumberSettings() {
  const TPageNumOptions& stored = Options().PageNum;
  TPageNumberSettings s;
  // Each field is checked by itself, so a stored position of 7 becomes 1 while a good alignment is
  // kept.
  s.Position = stored.PageNumPos <= 1 ? stored.PageNumPos : 1;
  s.Alignment = stored.PageNumAlign <= 4 ? stored.PageNumAlign : 1;
  s.FirstPage = stored.FirstPage ? 1 : 0;
  return s;
}

// Writes straight into the live options without a range check; StoredPageNumberSettings does the
// checking on the way back.
void StorePageNumberSettings(const TPageNumberSettings& settings) {
  TPageNumOptions& stored = Options().PageNum;
  stored.PageNumPos = settings.Position;
  stored.PageNumAlign = settings.Alignment;
  stored.FirstPage = settings.FirstPage != 0;
}

}  // namespace qv
