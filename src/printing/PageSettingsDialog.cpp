/*
 * Runs the modal page setup form with its margin, paper and layout tabs, and hands back the edited
 * record, the chosen scope and, where needed, a wider range. Working holds the settings in twips;
 * one form manager callback writes it to the controls in the user's unit and the other reads the
 * controls back. Handlers for paper, orientation and paste change Working directly and then refill
 * the controls. OK must pass CanClose, which validates the edits, reads them, and only then checks
 * margins and continuous sections. The last tab and the copied settings live in file-level
 * variables, so they outlast each form.
 */
#include "printing/PageSettingsDialog.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <memory>

#include "document/editing/SectionActions.h"
#include "document/layout/BoxPaint.h"
#include "document/layout/Boxes.h"
#include "document/layout/PageMiniature.h"
#include "document/layout/Pagination.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/DialogBuild.h"

namespace qv {

// The three answers described here are carried out by the switch in CheckPageMargins, so text and
// cases must change together.
const char* const kPrintableAreaQuestion =
    "One or more margins are set outside the printable area of the default printer.\r\r"
    "If you click \"Yes\", Quorvane will set minimal values for these margins, and return you "
    "to the \"Page Settings\" dialog.\r\r"
    "If you click \"No\", the current margin values will be kept, and the \"Page Settings\" "
    "dialog will be closed.\r\r"
    "If you click \"Cancel\", no change will be made to the current margin values and you will "
    "be returned to the \"Page Settings\" dialog.";

// CheckContinuousSectionRun uses this text as an snprintf format with one int argument. Keep
// exactly one %d, and write any literal percent sign as %%.
const char* const kContinuousRunQuestion =
    "You are about to apply new page settings to one or several sections ending with "
    "\"continuous\" section breaks. Such continuous sequences are always displayed using the "
    "same page settings. A change in the page settings of any such section will affect the "
    "whole sequence.\r\r"
    "Press \"Yes\" to apply the new page settings to the current continuous sequence of "
    "sections (%d sections will be affected).\r\r"
    "Press \"No\" to separate the selected section(s) with \"next page\" section breaks (other "
    "sections will not be affected by the new page settings).\r\r"
    "Press \"Cancel\" to return to the \"Page Settings\" dialog.";

namespace {

constexpr uint8_t kPrintableAreaMessage = 23;
constexpr uint8_t kContinuousRunMessage = 7;
// Predefined papers fill the rows below this index, so an appended "custom" entry lands exactly on
// it. Both the count tests and the selection in the fill depend on that.
constexpr int32_t kCustomItem = kCustomPageRow;  // the 36th entry of the paper list

int32_t gPageSettingsLastTab = 0;
// Paste and its button look at this flag, not at the record, because a cleared record cannot be
// told from copied settings by itself.
bool gPageSettingsClipboardFull = false;
TPageSettings gPageSettingsClipboard{};

int PageSettingsUnit() { return Options().General.Measurements; }

// The kMixed marker passes through unconverted, so a field that differs between sections is still
// recognisable after conversion. Real values become hundredths of the unit: with inches, 1440
// twips give 100.
int32_t ToUnit(int32_t twips) { return twips == kMixed ? kMixed : TwipsToUnit100(twips, PageSettingsUnit()); }
int32_t ToTwips(int32_t value) { return Unit100ToTwips(value, PageSettingsUnit()); }

// A plain page outline with a few text bars: portrait or landscape.
void PaintOrientationPicture(TCanvas& canvas, const TRect& rect, bool landscape) {
  canvas.Brush().ApplyColor(clBtnFace);
  canvas.FillRectangle(rect);
  // The page is centred in the rectangle. In a 40 by 40 box at the origin, portrait gives left 9
  // and top 5, and the bars start at y 10 and repeat every 3 pixels up to 28, which makes seven.
  const int32_t w = landscape ? 30 : 22, h = landscape ? 22 : 30;
  const int32_t left = rect.Left + (rect.Width() - w) / 2, top = rect.Top + (rect.Height() - h) / 2;
  const TRect page{left, top, left + w, top + h};
  canvas.Brush().ApplyColor(0x00FFFFFF);
  canvas.FillRectangle(page);
  canvas.Brush().ApplyColor(0x00000000);
  canvas.FrameRectangle(page);
  canvas.Brush().ApplyColor(0x00808080);
  for (int32_t y = top + 5; y + 1 < top + h - 4; y += 3)
    canvas.FillRectangle({left + 4, y, left + w - 4, y + 1});
}

}  // namespace

int32_t PageSettingsLastTab() { return gPageSettingsLastTab; }
void SetPageSettingsLastTab(int32_t index) { gPageSettingsLastTab = index; }
bool PageSettingsClipboardFull() { return gPageSettingsClipboardFull; }
void ClearPageSettingsClipboard() {
  gPageSettingsClipboardFull = false;
  gPageSettingsClipboard = {};
}

// ---- Creation ----

TPageFormatForm::TPageFormatForm(TComponent* owner, TDoc& doc, const TPageSettings& settings)
    : TStdDlgForm(owner), Doc(doc), Working(settings) {
  // Working is the form's own copy of the settings, so the caller's record stays as it was while
  // the user edits.
  SetCaption("Page Settings");
  SetHelpContext(kPageSettingsHelpContext);
  SetClientSize(468, 318);
  DlgButtons()->RebuildButtons();  // the row stands at the bottom of this size

  PageControl = PlaceControl<TPageControl>(this, this, 8, 8, 292, 232);
  MarginTabSheet = new TTabSheet(this);
  MarginTabSheet->SetCaption("Margins");
  MarginTabSheet->SetPageControl(PageControl);
  PageFormatTabSheet = new TTabSheet(this);
  PageFormatTabSheet->SetCaption("Page Format");
  PageFormatTabSheet->SetPageControl(PageControl);
  LayoutTabSheet = new TTabSheet(this);
  LayoutTabSheet->SetCaption("Layout");
  LayoutTabSheet->SetPageControl(PageControl);
  PageControl->OnChange = [this](TControl* s) { PageControlChange(s); };

  // Margins.
  TTabSheet* m = MarginTabSheet;
  // Each edit is created before its label because PlaceLabel takes the edit the label belongs to.
  TopMarginUpDnEdt = PlaceLengthEdit(this, m, 80, 12, 80);
  PlaceLabel(this, m, 12, 15, "&Top:", TopMarginUpDnEdt);
  BottomMarginUpDnEdt = PlaceLengthEdit(this, m, 80, 40, 80);
  PlaceLabel(this, m, 12, 43, "&Bottom:", BottomMarginUpDnEdt);
  LeftMarginUpDnEdt = PlaceLengthEdit(this, m, 80, 68, 80);
  // The Left and Inside labels share one position and one edit, as do Right and Outside below. The
  // fill shows one label of each pair, depending on mirror margins.
  LeftMarginLbl = PlaceLabel(this, m, 12, 71, "&Left:", LeftMarginUpDnEdt);
  InsideMarginLbl = PlaceLabel(this, m, 12, 71, "I&nside:", LeftMarginUpDnEdt);
  RightMarginUpDnEdt = PlaceLengthEdit(this, m, 80, 96, 80);
  RightMarginLbl = PlaceLabel(this, m, 12, 99, "&Right:", RightMarginUpDnEdt);
  OutsideMarginLbl = PlaceLabel(this, m, 12, 99, "&Outside:", RightMarginUpDnEdt);
  MirrorMarginChkBx = PlaceControl<TCheckBox>(this, m, 12, 126, 180, 17, "&Mirror margins");
  auto* edge = PlaceControl<TGroupBox>(this, m, 8, 148, 270, 52, "From edge");
  HeadMargUpDnEdt = PlaceLengthEdit(this, edge, 64, 20, 56);
  PlaceLabel(this, edge, 8, 23, "&Header:", HeadMargUpDnEdt);
  FootMargUpDnEdt = PlaceLengthEdit(this, edge, 188, 20, 56);
  PlaceLabel(this, edge, 140, 23, "&Footer:", FootMargUpDnEdt);

  // Page format.
  TTabSheet* f = PageFormatTabSheet;
  PredefPageInfoCmbBx = PlaceControl<TComboBox>(this, f, 12, 28, 264, 21);
  PredefPageInfoCmbBx->SetStyle(csDropDownList);
  PredefPageInfoCmbBx->SetDropDownCount(11);
  PlaceLabel(this, f, 12, 10, "Paper &format:", PredefPageInfoCmbBx);
  PageWidthUpDnEdt = PlaceLengthEdit(this, f, 80, 62, 80);
  PlaceLabel(this, f, 12, 65, "&Width:", PageWidthUpDnEdt);
  PageHeightUpDnEdt = PlaceLengthEdit(this, f, 80, 90, 80);
  PlaceLabel(this, f, 12, 93, "&Height:", PageHeightUpDnEdt);
  auto* orientation = PlaceControl<TGroupBox>(this, f, 8, 120, 270, 80, "Page orientation");
  // Both pictures occupy the same place, and the fill makes just the one for the current
  // orientation visible.
  PortraitImg = PlaceControl<TPaintBox>(this, orientation, 12, 20, 40, 40);
  LandscapeImg = PlaceControl<TPaintBox>(this, orientation, 12, 20, 40, 40);
  PortraitImg->OnPaint = [this](TControl*) { PaintOrientationPicture(PortraitImg->Canvas(), PortraitImg->GetClientRect(), false); };
  LandscapeImg->OnPaint = [this](TControl*) { PaintOrientationPicture(LandscapeImg->Canvas(), LandscapeImg->GetClientRect(), true); };
  PortraitRadBtn = PlaceControl<TRadioButton>(this, orientation, 70, 22, 120, 17, "&Portrait");
  LandscapeRadBtn = PlaceControl<TRadioButton>(this, orientation, 70, 46, 120, 17, "&Landscape");
  PortraitRadBtn->OnClick = [this](TControl* s) { OrientRadBtnsClick(s); };
  LandscapeRadBtn->OnClick = [this](TControl* s) { OrientRadBtnsClick(s); };

  // Layout.
  TTabSheet* l = LayoutTabSheet;
  auto* headers = PlaceControl<TGroupBox>(this, l, 8, 8, 270, 68, "Headers and footers");
  DifferHeadFootChkBx = PlaceControl<TCheckBox>(this, headers, 12, 20, 240, 17, "Different &odd and even");
  DifferFirstPageChkBx = PlaceControl<TCheckBox>(this, headers, 12, 42, 240, 17, "Different &first page");
  SuppressEndnotesChkBx = PlaceControl<TCheckBox>(this, l, 20, 88, 240, 17, "&Suppress endnotes");

  // Outside the tabs.
  PreviewGrpBx = PlaceControl<TGroupBox>(this, this, 310, 8, 150, 172, "Preview");
  PreviewImg = PlaceControl<TPaintBox>(this, PreviewGrpBx, 8, 18, 134, 146);
  PreviewImg->OnPaint = [this](TControl* s) { PaintPreview(s); };
  DefBtn = PlaceControl<TButton>(this, this, 310, 188, 150, 23, "&Default...");
  CopyBtn = PlaceControl<TButton>(this, this, 310, 216, 72, 23, "Copy");
  PasteBtn = PlaceControl<TButton>(this, this, 388, 216, 72, 23, "Paste");
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  CopyBtn->OnClick = [this](TControl* s) { CopyBtnClick(s); };
  PasteBtn->OnClick = [this](TControl* s) { PasteBtnClick(s); };
  ApplyToPanel = PlaceControl<TPanel>(this, this, 8, 248, 292, 28);
  ApplyToPanel->SetBevelOuter(bvNone);
  ApplyToCmbBx = PlaceControl<TComboBox>(this, ApplyToPanel, 80, 3, 200, 21);
  ApplyToCmbBx->SetStyle(csDropDownList);
  ApplyToLbl = PlaceLabel(this, ApplyToPanel, 4, 6, "&Apply to:", ApplyToCmbBx);

  // The paper list: the 35 predefined sizes in their portrait names.
  for (int row = 0; row < kCustomPageRow; ++row)
    PredefPageInfoCmbBx->Items()->Add(PredefinedPageSizeName(row, false));
  PredefPageInfoCmbBx->OnChange = [this](TControl* s) { PredefPageInfoCmbBxChange(s); };

  // The size edits are limited to 1 to 22 inches.
  for (TUpDownEdit* e : {PageWidthUpDnEdt, PageHeightUpDnEdt}) {
    e->Min = ToUnit(kPageSizeMin);
    e->Max = ToUnit(kPageSizeMax);
  }

  // Apply to.
  if (CommandManager().HasFlag(kOneSectionFlag)) {
    // The scope number travels as the item's object, so ChosenScope does not depend on the wording
    // or order of the entries.
    ApplyToCmbBx->Items()->AddObject(ApplyToText(atThisSection), TList::FromInt(atThisSection));
    ApplyToCmbBx->SetItemIndex(0);
    ApplyToCmbBx->SetEnabled(false);
  } else {
    TStringList choices;
    int32_t preferred = Doc.GetApplyToChoices(atPreferFirst, choices);
    // A preference for the selected text is turned into the whole document before the matching
    // entry is looked up.
    if (preferred == atSelectedText) preferred = atWholeDocument;
    ApplyToCmbBx->SetItems(&choices);
    // If the preferred scope is not among the choices, the first entry stays selected. An empty
    // list gets no selection, and ChosenScope then answers atThisSection.
    int32_t index = 0;
    for (int32_t i = 0; i < choices.GetCount(); ++i)
      if (TList::ToInt(choices.GetObject(i)) == preferred) index = i;
    ApplyToCmbBx->SetItemIndex(choices.GetCount() > 0 ? index : -1);
  }

  // kMixed in the start paragraph means that there is no widened range. Only a Yes in
  // CheckContinuousSectionRun replaces it with a real one.
  ResultRange.Start.Par = kMixed;
  for (TUpDownEdit* e : {PageWidthUpDnEdt, PageHeightUpDnEdt, TopMarginUpDnEdt, BottomMarginUpDnEdt,
                         LeftMarginUpDnEdt, RightMarginUpDnEdt, HeadMargUpDnEdt, FootMargUpDnEdt}) {
    DlgFormManager.AddEdit(e);
    e->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  }
  for (TCheckBox* c : {MirrorMarginChkBx, DifferHeadFootChkBx, DifferFirstPageChkBx, SuppressEndnotesChkBx})
    c->OnClick = [this](TControl* s) { ControlChange(s); };
  DlgFormManager.OnSetDataToControls = [this] { DlgFormManagerSetDataToControls(); };
  DlgFormManager.OnGetDataFromControls = [this](TControl*) { DlgFormManagerGetDataFromControls(); };
  // The first fill comes last because it relies on the paper list, the registered edits and the
  // callbacks set up above.
  DlgFormManager.SetDataToControls();
}

// Falls back to atThisSection when nothing valid is selected, so callers get a usable scope even
// from an empty list.
int32_t TPageFormatForm::ChosenScope() {
  const int32_t index = ApplyToCmbBx->GetItemIndex();
  if (index < 0 || index >= ApplyToCmbBx->Items()->GetCount()) return atThisSection;
  return static_cast<int32_t>(TList::ToInt(ApplyToCmbBx->Items()->GetObject(index)));
}

// ---- Filling and reading ----

void TPageFormatForm::DlgFormManagerSetDataToControls() {
  TPageSetup& s = Working.Setup;
  // Each margin may grow until only kMinTextExtent of the page is left, and never gets a negative
  // limit on a tiny page. With a mixed page size the largest allowed page serves as the limit. The
  // limit looks at one margin at a time, so two opposite margins can still be too large together;
  // CheckPageMargins tests their sum.
  const int32_t heightMax = s.PageHeight == kMixed ? ToUnit(kPageSizeMax) : ToUnit(std::max(0, s.PageHeight - kMinTextExtent));
  const int32_t widthMax = s.PageWidth == kMixed ? ToUnit(kPageSizeMax) : ToUnit(std::max(0, s.PageWidth - kMinTextExtent));
  TopMarginUpDnEdt->Max = BottomMarginUpDnEdt->Max = heightMax;
  LeftMarginUpDnEdt->Max = RightMarginUpDnEdt->Max = widthMax;
  HeadMargUpDnEdt->Max = FootMargUpDnEdt->Max = heightMax;

  const bool mirror = s.MirrorMargins == 1;
  MirrorMarginChkBx->SetState(s.MirrorMargins == 1 ? cbChecked : cbUnchecked);
  InsideMarginLbl->SetVisible(mirror);
  OutsideMarginLbl->SetVisible(mirror);
  LeftMarginLbl->SetVisible(!mirror);
  RightMarginLbl->SetVisible(!mirror);

  const std::pair<TUpDownEdit*, int32_t> fields[] = {
      {PageWidthUpDnEdt, s.PageWidth},      {PageHeightUpDnEdt, s.PageHeight},
      {TopMarginUpDnEdt, s.MarginTop},      {BottomMarginUpDnEdt, s.MarginBottom},
      {LeftMarginUpDnEdt, s.MarginLeft},    {RightMarginUpDnEdt, s.MarginRight},
      {HeadMargUpDnEdt, s.HeaderDistance},  {FootMargUpDnEdt, s.FooterDistance}};
  // An edit that the manager does not release keeps what it shows. Handlers that set a new page
  // size therefore call AllowUpdate for the two size edits before they ask for a fill.
  for (const auto& [edit, twips] : fields)
    if (DlgFormManager.CanSetEdit(edit)) ShowEditValue(edit, ToUnit(twips));

  const bool landscape = s.Landscape == 1;
  PortraitRadBtn->SetChecked(!landscape);
  LandscapeRadBtn->SetChecked(landscape);
  PortraitImg->SetVisible(!landscape);
  LandscapeImg->SetVisible(landscape);

  TStrings* papers = PredefPageInfoCmbBx->Items();
  // A mixed width or height gives row -1, which takes the else branch below: the custom entry is
  // removed and nothing is selected.
  const int row = (s.PageWidth == kMixed || s.PageHeight == kMixed) ? -1 : PageSizeIndex(s.PageWidth, s.PageHeight);
  if (row == kCustomPageRow) {
    // The custom entry exists only while the size matches no predefined paper. The count test
    // keeps repeated fills from adding it twice.
    if (papers->GetCount() <= kCustomItem) papers->Add("custom");
    PredefPageInfoCmbBx->SetItemIndex(kCustomItem);
  } else {
    // The entry is deleted before the selection is set, so the index chosen next refers to the
    // final list.
    if (papers->GetCount() > kCustomItem) papers->Delete(kCustomItem);
    PredefPageInfoCmbBx->SetItemIndex(row);
  }

  DifferHeadFootChkBx->SetChecked(s.OddEvenHeaders == 1);
  DifferFirstPageChkBx->SetChecked(s.TitlePage == 1);
  SuppressEndnotesChkBx->SetChecked(Working.SuppressEndnotes == 1);
  // The button state is renewed with every fill, which is why CopyBtnClick ends with one.
  PasteBtn->SetEnabled(gPageSettingsClipboardFull);
  PreviewImg->Invalidate();
}

void TPageFormatForm::DlgFormManagerGetDataFromControls() {
  DlgFormManager.ProtectInvalidEdits();
  TPageSetup& s = Working.Setup;
  // Pointers let the loop write straight into Working. The pairs must match those in
  // DlgFormManagerSetDataToControls, or a value would be shown from one field and stored in
  // another.
  const std::pair<TUpDownEdit*, int32_t*> fields[] = {
      {PageWidthUpDnEdt, &s.PageWidth},      {PageHeightUpDnEdt, &s.PageHeight},
      {TopMarginUpDnEdt, &s.MarginTop},      {BottomMarginUpDnEdt, &s.MarginBottom},
      {LeftMarginUpDnEdt, &s.MarginLeft},    {RightMarginUpDnEdt, &s.MarginRight},
      {HeadMargUpDnEdt, &s.HeaderDistance},  {FootMargUpDnEdt, &s.FooterDistance}};
  // An edit that still shows its field's value leaves the field alone: converting the
  // hundredths back would move an exact twips value (A4's 11905 twips reads 21.00 cm, which
  // is 11906 twips).
  for (const auto& [edit, field] : fields)
    if (DlgFormManager.CanGetEdit(edit) && edit->Value() != ToUnit(*field)) *field = ToTwips(edit->Value());
  // Orientation is not read back here, because OrientRadBtnsClick has already stored it in
  // Working.
  s.MirrorMargins = MirrorMarginChkBx->Checked() ? 1 : 0;
  s.OddEvenHeaders = DifferHeadFootChkBx->Checked() ? 1 : 0;
  s.TitlePage = DifferFirstPageChkBx->Checked() ? 1 : 0;
  Working.SuppressEndnotes = SuppressEndnotesChkBx->Checked() ? 1 : 0;
}

void TPageFormatForm::PaintPreview(TControl*) {
  TCanvas& canvas = PreviewImg->Canvas();
  canvas.Brush().ApplyColor(clBtnFace);
  // Painting works on a copy, so the substitutions below never reach the settings being edited.
  TPageSetup setup = Working.Setup;
  // Without a definite, positive page size there is nothing to scale, so only the background is
  // drawn.
  if (setup.PageWidth == kMixed || setup.PageHeight == kMixed || setup.PageWidth <= 0 || setup.PageHeight <= 0) {
    canvas.FillRectangle(PreviewImg->GetClientRect());
    return;
  }
  // Mixed margins count as zero, which keeps the marker value out of the subtraction below.
  for (int32_t* v : {&setup.MarginLeft, &setup.MarginRight, &setup.MarginTop, &setup.MarginBottom})
    if (*v == kMixed) *v = 0;
  // The text width is derived anew from the current fields. A page 12240 wide with margins of 1440
  // on both sides gives 9360; if the left margin is mixed, the result is 10800.
  setup.TextWidth = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  PaintPageMiniature(canvas, PreviewImg->GetClientRect(), setup, nullptr, nullptr, 0, 0);
}

// ---- Handlers ----

void TPageFormatForm::PageControlChange(TControl*) {}

void TPageFormatForm::ControlChange(TControl* sender) { DlgFormManager.ControlChanged(sender); }

void TPageFormatForm::PredefPageInfoCmbBxChange(TControl*) {
  if (!DlgFormManager.Active()) return;
  const int32_t row = PredefPageInfoCmbBx->GetItemIndex();
  // Choosing the custom entry, or having no selection, leaves the present size alone, since the
  // table has no dimensions for it.
  if (row < 0 || row >= kCustomPageRow) return;
  const TPredefinedPageInfo& info = PredefinedPages[static_cast<size_t>(row)];
  TPageSetup& s = Working.Setup;
  const bool landscape = s.Landscape == 1;
  // Table entries are taken as portrait and exchanged for landscape. An entry of 12240 by 15840 is
  // stored as width 15840 and height 12240 when the page lies on its side.
  s.PageWidth = landscape ? info.Height : info.Width;
  s.PageHeight = landscape ? info.Width : info.Height;
  DlgFormManager.AllowUpdate(PageWidthUpDnEdt);
  DlgFormManager.AllowUpdate(PageHeightUpDnEdt);
  DlgFormManager.SetDataToControls();
}

// Both radio buttons come here. A click that agrees with the stored orientation does nothing, so
// the sides are not swapped back by clicking the same button again.
void TPageFormatForm::OrientRadBtnsClick(TControl*) {
  TPageSetup& s = Working.Setup;
  if (!DlgFormManager.Active() || LandscapeRadBtn->Checked() == (s.Landscape == 1)) return;
  // The sides are swapped only if they fit the old orientation. Portrait 12240 by 15840 becomes
  // 15840 by 12240, but a page marked portrait that is already 15840 by 12240 keeps its size and
  // only changes the flag. Mixed sizes are not swapped either, and the margins stay with their
  // edges.
  const bool agrees = s.PageWidth != kMixed && s.PageHeight != kMixed &&
                      (s.Landscape == 1 ? s.PageHeight < s.PageWidth : s.PageWidth < s.PageHeight);
  if (agrees) std::swap(s.PageWidth, s.PageHeight);
  s.Landscape = s.Landscape == 1 ? 0 : 1;
  DlgFormManager.AllowUpdate(PageWidthUpDnEdt);
  DlgFormManager.AllowUpdate(PageHeightUpDnEdt);
  DlgFormManager.SetDataToControls();
}

void TPageFormatForm::CopyBtnClick(TControl*) {
  // An invalid edit stops the copy, so earlier clipboard contents survive.
  if (!DlgFormManager.ValidateAll()) return;
  // The controls are read first so that the copy includes the values now on the screen.
  DlgFormManagerGetDataFromControls();
  gPageSettingsClipboard = Working;
  gPageSettingsClipboardFull = true;
  DlgFormManager.SetDataToControls();
}

void TPageFormatForm::PasteBtnClick(TControl*) {
  if (!gPageSettingsClipboardFull) return;
  // The whole record is replaced, including paper size, orientation and endnote suppression, not
  // just the tab in view.
  Working = gPageSettingsClipboard;
  DlgFormManager.ReplaceData();
}

void TPageFormatForm::DefBtnClick(TControl*) {
  if (!DlgFormManager.ValidateAll()) return;
  DlgFormManagerGetDataFromControls();
  // The callback captures this copy by value and so does not depend on later changes to Working.
  // Only the page setup goes to the template; the endnote choice is not part of the request.
  const TPageSetup setup = Working.Setup;
  ApplyToDefaultTemplate(kDefaultPageSettingsQuestion, [setup](TDoc& templateDoc) {
    TSectionsRequest request;
    request.Selector = sfPageSetup;
    request.PageSetup = setup;
    FormatSections(templateDoc, atWholeDocument, nullptr, request);
  });
}

bool TPageFormatForm::CanClose() {
  // The order matters: edits are validated before they are read, and both checks below work on
  // Working, so it must be current by then. The margin check comes first because it may raise
  // values and keep the dialog open.
  if (!DlgFormManager.ValidateAll()) return false;
  DlgFormManagerGetDataFromControls();
  if (!CheckPageMargins()) return false;
  // With the skip flag set, the section question is not asked and ResultRange is left as it was.
  return CommandManager().HasFlag(kSkipContinuousCheckFlag) || CheckContinuousSectionRun();
}

void TPageFormatForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  // Only OK is held back. Clearing the modal result and skipping the inherited handler keeps the
  // dialog open; the other buttons go straight to the base class.
  if (button && button->Kind() == dbOK && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

// ---- Checks ----

bool TPageFormatForm::CheckPageMargins() {
  TPageSetup& s = Working.Setup;
  // Mixed margins count as zero in the sums, so a page is rejected only when the known margins
  // alone leave too little room.
  auto known = [](int32_t v) { return v == kMixed ? 0 : v; };
  // With a width of 12240 and margins of 6000 each, 240 twips remain for text, and the page is
  // refused if kMinTextExtent is larger than that.
  if (s.PageWidth != kMixed && s.PageWidth < known(s.MarginLeft) + known(s.MarginRight) + kMinTextExtent) {
    ShowMessageBox(kLeftRightTooLarge, mkInformation, kButtonsOK);
    return false;
  }
  if (s.PageHeight != kMixed && s.PageHeight < known(s.MarginTop) + known(s.MarginBottom) + kMinTextExtent) {
    ShowMessageBox(kTopBottomTooLarge, mkInformation, kButtonsOK);
    return false;
  }
  // Header and footer distances matter for the printable area only if some laid-out page has such
  // a box. The scan stops at the first one found.
  bool headersOrFooters = false;
  for (int32_t i = 0; i < Doc.Pages.Count() && !headersOrFooters; ++i) {
    const TPage* page = PageAt(Doc, i);
    headersOrFooters = page && (page->HeaderBox || page->FooterBox);
  }
  // The minimums stay zero when the page size is mixed, so no margin of zero or more then counts
  // as outside.
  TRect min{};
  if (s.PageWidth != kMixed && s.PageHeight != kMixed) GetPrinterMinMargins(Doc, s, min);
  // A mixed value is never reported as too small, as there is no single number to compare.
  auto below = [](int32_t value, int32_t minimum) { return value != kMixed && value < minimum; };
  const bool outside = below(s.MarginLeft, min.Left) || below(s.MarginTop, min.Top) ||
                       below(s.MarginRight, min.Right) || below(s.MarginBottom, min.Bottom) ||
                       (headersOrFooters && (below(s.HeaderDistance, min.Top) || below(s.FooterDistance, min.Bottom)));
  if (!outside) return true;
  // The margins tab is brought forward before the question, so the fields in doubt are in view
  // when the user answers.
  PageControl->SetActivePage(MarginTabSheet);
  switch (ShowOptionalMessage(kPrintableAreaQuestion, mkConfirmation, kPrintableAreaMessage)) {
    case mrYes: {
      // Values already large enough are kept, and so are mixed ones. With a minimum of 360, a
      // margin of 200 becomes 360 while 500 stays.
      auto raise = [](int32_t& value, int32_t minimum) {
        if (value != kMixed && value < minimum) value = minimum;
      };
      raise(s.MarginLeft, min.Left);
      raise(s.MarginTop, min.Top);
      raise(s.MarginRight, min.Right);
      raise(s.MarginBottom, min.Bottom);
      if (headersOrFooters) {
        raise(s.HeaderDistance, min.Top);
        raise(s.FooterDistance, min.Bottom);
      }
      DlgFormManager.ReplaceData();
      // Yes still refuses to close: the user sees the raised margins and must press OK again,
      // which repeats the checks.
      return false;
    }
    case mrNo:
      // No accepts the margins as they stand, and CanClose goes on to the section check.
      return true;
    default:
      return false;
  }
}

bool TPageFormatForm::CheckContinuousSectionRun() {
  // Each check starts without a range, so a range can only come from a Yes given in this call.
  ResultRange.Start.Par = kMixed;
  const int32_t scope = ChosenScope();
  // Other scopes do not name particular sections, so the run question does not arise for them.
  if ((scope != atThisSection && scope != atSelectedSections) || Doc.SectionCount() == 0) return true;
  TSection* first = nullptr;
  TSection* last = nullptr;
  // Without a selection the caret's section is used, even if the scope says selected sections.
  if (scope == atThisSection || Doc.Selection->Count() == 0) {
    first = last = Doc.SectionOfParagraph(Doc.Caret.Par);
  } else {
    // The span runs from the start of the first selected range to the end of the last, so sections
    // lying between separate ranges are included.
    first = Doc.SectionOfParagraph(Doc.Selection->Range(0).Start.Par);
    last = Doc.SectionOfParagraph(Doc.Selection->Last().End.Par);
  }
  if (!first || !last) return true;
  TDocRange range;
  // The range covers whole sections, from the start of the first paragraph to the end of the last.
  // That lets the comparison below show whether widening added anything; if both ends are
  // unchanged, no question is needed.
  MakeDocRange(first->FirstPar, 0, last->LastPar, Doc.Par(last->LastPar)->Length(), range);
  const TDocRange widened = Doc.ExpandToPageSetupRun(range);
  if (widened.Start.Par == range.Start.Par && widened.Start.Offset == range.Start.Offset &&
      widened.End.Par == range.End.Par && widened.End.Offset == range.End.Offset)
    return true;
  // The number shown counts every section in the widened range, the chosen ones included. One
  // chosen section in a run of three is announced as 3.
  const auto count = static_cast<int>(Doc.SectionsInParagraphRange(widened).size());
  char text[2048];
  std::snprintf(text, sizeof text, kContinuousRunQuestion, count);
  switch (ShowOptionalMessage(text, mkConfirmation, kContinuousRunMessage)) {
    case mrYes:
      // Yes passes the widened range to the caller. No also closes the dialog but leaves the
      // kMixed marker, so the caller has only the scope to go by.
      ResultRange = widened;
      return true;
    case mrNo:
      return true;
    default:
      return false;
  }
}

// ---- The run ----

bool ShowPageSettingsDialog(TDoc& doc, TPageSettings& settings, int32_t& scope, TDocRange& range, int32_t tab) {
  std::unique_ptr<TPageFormatForm> form(new TPageFormatForm(nullptr, doc, settings));
  bool ok = false;
  const int32_t pages = form->PageControl->PageCount();
  // A tab outside the valid range, such as -1, means the tab used last. That stored index can be
  // set from outside, so it is clamped as well: with three tabs, a stored 9 opens tab 2.
  if (tab < 0 || tab >= pages) tab = gPageSettingsLastTab;
  form->PageControl->SetActivePageIndex(std::clamp(tab, 0, pages - 1));
  ok = form->ShowModal() == mrOk;
  // The tab is remembered after Cancel too, unlike the results below.
  gPageSettingsLastTab = form->PageControl->ActivePageIndex();
  // The output arguments are written only on OK, so after Cancel the caller's settings, scope and
  // range are unchanged.
  if (ok) {
    settings = form->Working;
    scope = form->ChosenScope();
    range = form->ResultRange;
  }
  return ok;
}

}  // namespace qv
