// The two-sided set-up wizard, the prompt between the passes and their pictures.
#include "printing/TwoSidedForms.h"

#include <algorithm>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "foundation/FormatText.h"
#include "foundation/GdiCache.h"
#include "foundation/Picture.h"
#include "foundation/MessageBoxes.h"
#include "foundation/UiHelpers.h"
#include "framework/CaptionFit.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

// The resource as a 24-bit bitmap; false (and the bitmap empty) when it is missing or
// unreadable.
bool LoadBitmap24(TBitmap& bitmap, const std::string& name) {
  try {
    bitmap.LoadFromResourceName(name);
  } catch (const Exception&) {
    // The size is reset so that a failed load cannot leave an earlier picture in the bitmap.
    bitmap.ApplySize(0, 0);
    return false;
  }
  // The overlay drawing counts three bytes per pixel, so each bitmap has to be brought to this
  // format before its scan lines are read.
  bitmap.ApplyPixelFormat(pf24bit);
  return bitmap.WidthValue() > 0 && bitmap.HeightValue() > 0;
}

// Draws the overlay at (x, y), leaving out the pixels of its bottom-right pixel's colour and
// those that fall outside the base.
void DrawOverlayOnto(TBitmap& base, TBitmap& overlay, int32_t x, int32_t y) {
  const int32_t w = overlay.WidthValue();
  const int32_t h = overlay.HeightValue();
  // The last pixel of the last row gives the transparent colour. This needs a 24-bit overlay of at
  // least one pixel, which LoadDuplexPicture ensures by skipping an overlay for which LoadBitmap24
  // returned false.
  const uint8_t* corner = overlay.ScanLine(h - 1) + 3 * (w - 1);
  const uint8_t key[3] = {corner[0], corner[1], corner[2]};
  for (int32_t row = 0; row < h; ++row) {
    const int32_t by = y + row;
    if (by < 0 || by >= base.HeightValue()) continue;
    const uint8_t* src = overlay.ScanLine(row);
    uint8_t* dst = base.ScanLine(by);
    for (int32_t col = 0; col < w; ++col) {
      const int32_t bx = x + col;
      if (bx < 0 || bx >= base.WidthValue()) continue;
      const uint8_t* p = src + 3 * col;
      // The match is exact in all three bytes; a pixel that differs by a single step is drawn.
      if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) continue;
      std::copy(p, p + 3, dst + 3 * bx);
    }
  }
}

// The bitmap resized for the dialog font (unchanged at the usual font).
void ScaleForDialogFont(TBitmap& bitmap) {
  const int32_t w = bitmap.WidthValue();
  const int32_t h = bitmap.HeightValue();
  const int32_t sw = ScaleForDpi(w);
  const int32_t sh = ScaleForDpi(h);
  // An empty bitmap is left alone, as is one whose size does not change, which spares it a
  // needless stretch.
  if (w == 0 || h == 0 || (sw == w && sh == h)) return;
  // The stretch needs a separate target, since the source is read while the target is drawn; the
  // result then replaces the original.
  TBitmap scaled;
  scaled.ApplyPixelFormat(pf24bit);
  scaled.ApplySize(sw, sh);
  scaled.Canvas().StretchGraphic(TRect{0, 0, sw, sh}, &bitmap);
  bitmap.Assign(&scaled);
}

void ShowPictureIn(TImage* image, TBitmap& bitmap) { image->Picture().Bitmap().Assign(&bitmap); }

// A label of fixed bounds whose text wraps.
TLabel* PlaceWrappedLabel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width,
                          int32_t height, const std::string& caption = {}) {
  auto* label = new TLabel(owner);
  // Automatic sizing is off before the bounds are set, so the label keeps the given width and
  // height whatever caption it gets later.
  label->SetAutoSize(false);
  label->SetBounds(left, top, width, height);
  if (!caption.empty()) label->SetCaption(caption);
  label->SetParent(parent);
  return label;
}

// The index is the choice number used by Radios, Images, Labels, ChoiceClick and ChoiceValue.
// Moving a text here without changing those would attach it to the wrong setting.
const char* const kWizardChoiceTexts[8] = {
    "This is not a duplex printer, ie it cannot print on both sides of a paper sheet "
    "automatically.\rOr this is a duplex printer but you want to print in single-sided mode.",
    "This is a duplex printer, ie it has full support for automatic double-sided printing "
    "(please check in your printer's manual).",
    "This printer prints on the front side of sheets from the input tray",
    "This printer prints on the reverse side of sheets from the input tray",
    "This printer sends sheets to the output tray with the printed side facing UP",
    "This printer sends sheets to the output tray with the printed side facing DOWN",
    "Binding or stapling can be done either along the short or long edge of pages. With "
    "Quorvane, the choice of short or long-edge book binding is actually determined by the page "
    "orientation.",
    "You want to print tablets with the binding along the short edge of the pages. This option "
    "reverses the back side of the page so that the pages can be read calendar-style.",
};

// Labels show "\r" as a line break.
std::string LabelText(const char* text) {
  std::string s(text);
  std::replace(s.begin(), s.end(), '\r', '\n');
  return s;
}

}  // namespace

void LoadScaledBitmap(TBitmap& bitmap, const std::string& name) {
  if (LoadBitmap24(bitmap, name)) ScaleForDialogFont(bitmap);
}

void LoadDuplexPicture(TBitmap& bitmap, const std::vector<int32_t>& set) {
  const TDuplexPictureRecipe recipe = DuplexPictureRecipe(set);
  // Without the base there is nothing to draw on and the bitmap stays empty. A missing overlay
  // below is only skipped, and the rest of the picture is still built.
  if (!LoadBitmap24(bitmap, recipe.Base)) return;
  for (const TDuplexOverlay& o : recipe.Overlays) {
    TBitmap overlay;
    if (!LoadBitmap24(overlay, o.Name)) continue;
    // An overlay in the corner ends flush with the base: on a base 120 wide, an overlay 50 wide
    // starts at x = 70.
    const int32_t x = o.AtTopLeft ? 1 : bitmap.WidthValue() - overlay.WidthValue();
    const int32_t y = o.AtTopLeft ? 1 : bitmap.HeightValue() - overlay.HeightValue();
    DrawOverlayOnto(bitmap, overlay, x, y);
  }
  // Scaling comes last, once for the whole picture, so that the offsets and the transparent colour
  // above apply to the resources' own pixels.
  ScaleForDialogFont(bitmap);
}

// ---- The wizard ----

TTwoSidePrnOptFrm::TTwoSidePrnOptFrm(TComponent* owner, const std::string& printer) : TFormEx(owner) {
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetPosition(poScreenCenter);
  SetClientSize(361, 398);
  SetCaption(FormatText("Two-sided Printing Options for \"%s\"", {printer}));

  MainLbl = PlaceWrappedLabel(this, this, 8, 8, 345, 44);
  MainLbl->Font().ApplyStyleBits(fsBold);
  // The heading takes the lines its longest text needs in the bold font; the pages below
  // give up the height it gains.
  int32_t headingHeight = MainLbl->Height();
  // Measuring two pages is enough, because TwoSidedWizardHeading gives the same text for every
  // page except Duplex.
  for (TTwoSidedWizardPage page : {TTwoSidedWizardPage::Main, TTwoSidedWizardPage::Duplex})
    headingHeight = std::max<int32_t>(headingHeight, CaptionTextSize(MainLbl, TwoSidedWizardHeading(page), 345).cy);
  MainLbl->SetBounds(8, 8, 345, headingHeight);
  // The bottom of the pages stays at 356, above the buttons at 367. A heading 44 high puts the top
  // at 8 + 44 + 4 = 56 with 300 left for the pages; one 60 high gives 72 and 284.
  const int32_t pagesTop = std::max(56, 8 + headingHeight + 4);
  PageCtrl = PlaceControl<TPageControl>(this, this, 8, pagesTop, 345, 356 - pagesTop);
  // Its tabs are hidden: Tab goes from the buttons straight to the page's choice.
  PageCtrl->SetTabStop(false);
  // ShowPage uses the numeric value of TTwoSidedWizardPage as an index into Sheets, so the sheets
  // must be created in the order of that enumeration, with Finished left out.
  for (size_t i = 0; i < Sheets.size(); ++i) {
    auto* sheet = new TTabSheet(this);
    sheet->SetPageControl(PageCtrl);
    sheet->SetTabVisible(false);
    Sheets[i] = sheet;
  }
  for (int32_t c = 0; c < 8; ++c) {
    // The choices come in pairs, two to a sheet, the even one above the odd one. Choice 5, for
    // example, lands on sheet 2 at top 124.
    TTabSheet* sheet = Sheets[static_cast<size_t>(c < 2 ? 0 : c < 4 ? 1 : c < 6 ? 2 : 3)];
    const int32_t top = c % 2 == 0 ? 8 : 124;
    const auto k = static_cast<size_t>(c);
    Radios[k] = PlaceControl<TRadioButton>(this, sheet, 4, top + 32, 17, 17);
    Images[k] = PlaceControl<TImage>(this, sheet, 24, top, 120, 80);
    Labels[k] = PlaceWrappedLabel(this, sheet, 152, top, 180, 110, LabelText(kWizardChoiceTexts[c]));
    // The choice number is captured by value, so each handler keeps its own after the loop has
    // moved on.
    Radios[k]->OnClick = [this, c](TControl*) { ChoiceClick(c); };
    Images[k]->OnClick = [this, c](TControl*) { ChoiceClick(c); };
    Labels[k]->OnClick = [this, c](TControl*) { ChoiceClick(c); };
  }
  // The help text describes a test for the side of the sheet that is printed, so its button stands
  // on the sheet with choices 2 and 3.
  TipBtn = PlaceControl<TButton>(this, Sheets[1], 252, 238, 80, 23, "&Help...");
  TipBtn->OnClick = [this](TControl*) { TipBtnClick(); };
  BackBtn = PlaceControl<TButton>(this, this, 117, 367, 74, 23, "< &Back");
  BackBtn->OnClick = [this](TControl*) { BackBtnClick(); };
  NextBtn = PlaceControl<TButton>(this, this, 197, 367, 74, 23, "&Next >");
  NextBtn->SetDefault(true);
  NextBtn->OnClick = [this](TControl*) { NextBtnClick(); };
  CancelBtn = PlaceControl<TButton>(this, this, 279, 367, 74, 23, "Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

  // The binding pictures are single bitmaps without overlays and are loaded here. The other six
  // images stay without a picture until BuildPictures is called.
  TBitmap book, tablet;
  LoadScaledBitmap(book, "BINDING1");
  LoadScaledBitmap(tablet, "BINDING2");
  ShowPictureIn(Images[6], book);
  ShowPictureIn(Images[7], tablet);
  PageCtrl->SetActivePage(Sheets[0]);
}

void TTwoSidePrnOptFrm::BuildPictures() {
  // One set for each of the choices 0 to 5. Choice 1 gets {0, 1}, which is DPLXMAIN1 with two
  // overlays; choice 4 gets {5, 6}, which is built on DPLXMAIN2. Choices 0 and 2 share the same
  // picture.
  const std::vector<int32_t> sets[6] = {{0}, {0, 1}, {0}, {1}, {5, 6}, {6}};
  for (size_t i = 0; i < 6; ++i) {
    TBitmap picture;
    LoadDuplexPicture(picture, sets[i]);
    ShowPictureIn(Images[i], picture);
  }
}

bool TTwoSidePrnOptFrm::ChoiceValue(int32_t choice) const {
  // The two choices of a pair exclude each other, so exactly one of them is true as long as Duplex
  // and Binding hold 0 or 1.
  switch (choice) {
    case 0: return Settings.Duplex == 0;
    case 1: return Settings.Duplex == 1;
    case 2: return (Settings.Tray & 1) != 0;
    case 3: return (Settings.Tray & 1) == 0;
    case 4: return (Settings.Tray & 2) != 0;
    case 5: return (Settings.Tray & 2) == 0;
    case 6: return Settings.Binding == 0;
    default: return Settings.Binding == 1;
  }
}

void TTwoSidePrnOptFrm::ChoiceClick(int32_t choice) {
  // Setting a radio button from UpdatePage can raise its click event. The flag stops such an event
  // from changing the settings or starting another update.
  if (updating_) return;
  switch (choice) {
    case 0: Settings.Duplex = 0; break;
    case 1: Settings.Duplex = 1; break;
    case 2: Settings.Tray |= 1; break;
    // Only bit 0 is cleared, so the answer of the other tray page survives: Tray 3 becomes 2.
    case 3: Settings.Tray &= static_cast<uint8_t>(~1); break;
    case 4: Settings.Tray |= 2; break;
    case 5: Settings.Tray &= static_cast<uint8_t>(~2); break;
    case 6: Settings.Binding = 0; break;
    default: Settings.Binding = 1; break;
  }
  // A click on a picture or label does not move the radio buttons by itself; they follow the
  // changed settings through this call.
  UpdatePage();
}

void TTwoSidePrnOptFrm::UpdatePage() {
  updating_ = true;
  MainLbl->SetCaption(TwoSidedWizardHeading(page_));
  // All eight buttons are set, on hidden pages too, so a page never opens with an outdated choice.
  for (int32_t c = 0; c < 8; ++c) Radios[static_cast<size_t>(c)]->SetChecked(ChoiceValue(c));
  BackBtn->SetEnabled(page_ != TTwoSidedWizardPage::Main);
  // These are the two pages from which Next leads to another page. The test has to agree with
  // TwoSidedWizardNext, or the caption would promise the wrong step.
  const bool more = page_ == TTwoSidedWizardPage::Main || page_ == TTwoSidedWizardPage::NonDuplex1;
  NextBtn->SetCaption(more ? "&Next >" : "OK");
  updating_ = false;
}

void TTwoSidePrnOptFrm::ShowPage(TTwoSidedWizardPage page) {
  // Finished has no sheet: its value 4 would lie past the end of Sheets. It closes the dialog with
  // OK instead, and page_ keeps the last page shown.
  if (page == TTwoSidedWizardPage::Finished) {
    SetModalResult(mrOk);
    return;
  }
  page_ = page;
  PageCtrl->SetActivePage(Sheets[static_cast<size_t>(page)]);
  UpdatePage();
}

// The route is worked out from the settings at the moment of the click, so going back to the main
// page and changing the duplex answer switches the path. Answers given on the path left behind
// stay in Settings.
void TTwoSidePrnOptFrm::NextBtnClick() { ShowPage(TwoSidedWizardNext(page_, Settings)); }
void TTwoSidePrnOptFrm::BackBtnClick() { ShowPage(TwoSidedWizardBack(page_)); }
void TTwoSidePrnOptFrm::TipBtnClick() { ShowInformation(kTwoSidedTestTip); }

bool ShowTwoSidedPrintingOptions(TTwoSidedSettings& settings, const std::string& printer) {
  std::unique_ptr<TTwoSidePrnOptFrm> form(new TTwoSidePrnOptFrm(nullptr, printer));
  bool ok = false;
  // The settings must be in place before UpdatePage, which reads them to set the radio buttons.
  // The caller's settings change only after OK, so Cancel leaves them as they were.
  form->Settings = settings;
  form->BuildPictures();
  form->UpdatePage();
  ok = form->ShowModal() == mrOk;
  if (ok) settings = form->Settings;
  return ok;
}

// ---- The prompt ----

TTwoSidePrintFrm::TTwoSidePrintFrm(TComponent* owner, const std::string& printer) : TStdDlgForm(owner) {
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(372, 195);
  SetCaption(FormatText("Two-Sided Printing (%s)", {printer}));
  // The button row can be absent, so it is tested before use.
  if (TDlgButtons* row = DlgButtons()) {
    row->SetButtonIndexes("01");
    row->RebuildButtons();
  }
  PageCtrl = PlaceControl<TPageControl>(this, this, 8, 8, 356, 148);
  PageCtrl->SetTabStop(false);  // its tabs are hidden
  PageA = new TTabSheet(this);
  PageB = new TTabSheet(this);
  for (TTabSheet* page : {PageA, PageB}) {
    page->SetPageControl(PageCtrl);
    page->SetTabVisible(false);
  }
  Step1Img = PlaceControl<TImage>(this, PageA, 8, 8, 120, 80);
  // The pages show below the room of their hidden tabs: the texts and the tip button stay
  // inside them (Fill puts the button below its page's text).
  Step1Lbl = PlaceWrappedLabel(this, PageA, 140, 8, 204, 104);
  Step1Lbl->Font().ApplyStyleBits(fsBold);
  Step2Img = PlaceControl<TImage>(this, PageB, 8, 8, 120, 80);
  Step2Lbl = PlaceWrappedLabel(this, PageB, 140, 8, 204, 72);
  Step2Lbl->Font().ApplyStyleBits(fsBold);
  TipBtn = PlaceControl<TButton>(this, PageB, 140, 84, 110, 23, "Important &Tip...");
  TipBtn->OnClick = [this](TControl*) { TipBtnClick(); };
}

void TTwoSidePrintFrm::Fill(int32_t sheets, int32_t step, const TTwoSidedSettings& settings) {
  TBitmap first, second;
  LoadDuplexPicture(first, {4});
  // The picture follows the same tray bit as the words UP and DOWN in the text: bit 0 set draws
  // DPLX3 and DPLX5, bit 0 clear draws DPLX4 and DPLX5.
  LoadDuplexPicture(second, (settings.Tray & 1) != 0 ? std::vector<int32_t>{2, 4} : std::vector<int32_t>{3, 4});
  ShowPictureIn(Step1Img, first);
  ShowPictureIn(Step2Img, second);
  Step1Lbl->SetCaption(TwoSidedPromptFirstText(sheets));
  Step2Lbl->SetCaption(TwoSidedPromptSecondText(sheets, settings));
  // This has to follow SetCaption, as it measures the new text. The label can grow but not shrink,
  // so a second Fill with a shorter text keeps the larger height.
  const int32_t textHeight = std::max(Step2Lbl->Height(), CaptionNeedHeight(Step2Lbl, Step2Lbl->Width()));
  Step2Lbl->SetBounds(Step2Lbl->Left(), Step2Lbl->Top(), Step2Lbl->Width(), textHeight);
  // The button keeps a gap of 4 below the text. With the label at top 8 and 72 high it stays at
  // 84, where the constructor put it; a text 90 high moves it to 102.
  TipBtn->SetBounds(TipBtn->Left(), Step2Lbl->Top() + textHeight + 4, TipBtn->Width(), TipBtn->Height());
  // Any step other than 0 shows the second page.
  PageCtrl->SetActivePage(step == 0 ? PageA : PageB);
}

void TTwoSidePrintFrm::TipBtnClick() { ShowInformation(kTwoSidedPromptTip); }

bool ShowTwoSidedPrompt(const std::string& printer, int32_t sheets, int32_t step,
                        const TTwoSidedSettings& settings) {
  std::unique_ptr<TTwoSidePrintFrm> form(new TTwoSidePrintFrm(nullptr, printer));
  bool ok = false;
  form->Fill(sheets, step, settings);
  ok = form->ShowModal() == mrOk;
  return ok;
}

}  // namespace qv
