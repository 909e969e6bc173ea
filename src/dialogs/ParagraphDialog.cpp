/*
 * Edits one set of paragraph attributes in a modal dialog with two pages. Values is the state in
 * between: DlgFormManager calls one handler to read the controls into it and another to show it
 * again. The lists for first line and line spacing change several attributes at once, so their
 * handlers write Values directly and then refresh the controls. An attribute equal to U shows as
 * an empty edit, an unselected list or a grayed box. The caller's attributes are replaced only
 * when the dialog ends with OK, which first validates the edits.
 */
#include "dialogs/ParagraphDialog.h"

#include <algorithm>
#include <cstdlib>

#include "dialogs/DialogParts.h"
#include "docwindow/DocForm.h"
#include "document/editing/Formatting.h"
#include "document/structure/Selection.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/DefaultTemplate.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

int32_t ToUnit(int32_t twips) { return TwipsToUnit100(twips, UserUnit()); }
int32_t UnitToTwips(int32_t value) { return Unit100ToTwips(value, UserUnit()); }
// Hundredths of a point and twips.
int32_t ToPt100(int32_t twips) { return twips * 5; }
// Rounds to the nearest twip, one twip being five hundredths of a point. The half takes the sign
// of the value because integer division cuts toward zero: 1203 gives 1205 / 5 = 241 and -1203
// gives -241, where adding +2 would give -240.
int32_t HundredthsPtToTwips(int32_t value) {
  const int32_t half = value < 0 ? -2 : 2;
  return (value + half) / 5;
}

// The grayed state stands for U, and ShowCheck turns U back into gray, so an undefined attribute
// survives a round trip through its box.
int32_t CheckValue(TCheckBox* box) {
  switch (box->State()) {
    case cbChecked: return 1;
    case cbUnchecked: return 0;
    default: return U;
  }
}

void ShowCheck(TCheckBox* box, int32_t value) {
  box->SetState(value == 0 ? cbUnchecked : value == 1 ? cbChecked : cbGrayed);
}

void ShowSpacing(TValidationEdit* edit, int32_t twips) {
  if (twips == U) {
    edit->SetEmpty(true);
    return;
  }
  // The number goes in first and the caption after it, so that "Auto" is the text left showing.
  // The edit's OnTextToValue handler reads that word back as the same value.
  ShowEditValue(edit, ToPt100(twips));
  if (twips == kParDlgAutoSpacing) edit->SetCaption("Auto");
}

}  // namespace

TParFormatForm::TParFormatForm(TComponent* owner, const TParFormat& values, int32_t helpContext, int32_t options,
                               const TPageSetup& setup)
    : TStdDlgForm(owner), Values(values), Setup(setup), Options(options) {
  SetCaption("Paragraph Format");
  SetHelpContext(helpContext);
  SetClientSize(402, 310);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();

  PageControl = PlaceControl<TPageControl>(this, this, 8, 8, 386, 254);
  auto* indents = new TTabSheet(this);
  indents->SetCaption("  Indents && Intervals  ");
  indents->SetPageControl(PageControl);
  auto* breaks = new TTabSheet(this);
  breaks->SetCaption("  Line && Page Breaks  ");
  breaks->SetPageControl(PageControl);
  PageControl->SetActivePage(indents);

  // A negative text width would turn the indent limits around, so it counts as 0. Without a page
  // height the limit is 15840 twips, or 11 inches.
  const int32_t textWidth = std::max(0, Setup.TextWidth);
  const int32_t pageHeight = Setup.PageHeight > 0 ? Setup.PageHeight : 15840;

  AlignCmbBx = PlaceList(this, indents, 90, 10, 100, {"Left", "Centered", "Right", "Justified"});
  PlaceLabel(this, indents, 8, 13, "&Alignment:", AlignCmbBx);
  OutlineLvlCmbBx = PlaceList(this, indents, 276, 10, 90, {"Body text"});
  for (int32_t level = 1; level <= 9; ++level) OutlineLvlCmbBx->Items()->Add("Level " + std::to_string(level));
  OutlineLvlCmbBx->SetDropDownCount(10);
  PlaceLabel(this, indents, 196, 13, "&Outline level:", OutlineLvlCmbBx);

  LIUpDnEdt = PlaceLengthEdit(this, indents, 90, 50, 80);
  PlaceLabel(this, indents, 8, 53, "&Left:", LIUpDnEdt);
  RIUpDnEdt = PlaceLengthEdit(this, indents, 90, 78, 80);
  PlaceLabel(this, indents, 8, 81, "&Right:", RIUpDnEdt);
  for (TUpDownEdit* e : {LIUpDnEdt, RIUpDnEdt}) {
    // Indents may be negative and reach into the margin, by as much as the width of the text.
    e->Min = -ToUnit(textWidth);
    e->Max = ToUnit(textWidth);
  }
  FICmbBx = PlaceList(this, indents, 276, 50, 90, {"(none)", "Indent", "Outdent"});
  PlaceLabel(this, indents, 196, 53, "&First line:", FICmbBx);
  FIUpDnEdt = PlaceLengthEdit(this, indents, 276, 78, 76);
  // Only the upper limit is set here: the edit shows a plain amount, and the choice of Indent or
  // Outdent in FICmbBx gives it its sign.
  FIUpDnEdt->Max = ToUnit(textWidth);
  PlaceLabel(this, indents, 196, 81, "a&t:", FIUpDnEdt);

  // Builds the edits for the space before and after, which count hundredths of a point: a step of
  // 100 is one point. The lower limit is the negative marker for automatic spacing, so the marker
  // itself is within range.
  auto spacingEdit = [&](int32_t left, int32_t top) {
    TUpDownEdit* e = PlaceLengthEdit(this, indents, left, top, 80);
    e->SetTailString(" pt");
    e->Increment = 100;
    e->Min = ToPt100(kParDlgAutoSpacing);
    e->Max = ToPt100(pageHeight);
    // Takes "auto" in any mix of upper and lower case as the automatic marker and returns false
    // for other text.
    e->OnTextToValue = [](const std::string& text, int32_t& value) {
      std::string lower = text;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != "auto") return false;
      value = ToPt100(kParDlgAutoSpacing);
      return true;
    };
    return e;
  };
  SpaceBeforeUpDnEdt = spacingEdit(90, 122);
  PlaceLabel(this, indents, 8, 125, "&Before:", SpaceBeforeUpDnEdt);
  SpaceAfterUpDnEdt = spacingEdit(90, 150);
  PlaceLabel(this, indents, 8, 153, "Aft&er:", SpaceAfterUpDnEdt);
  LineSpacingCmbBx =
      PlaceList(this, indents, 276, 122, 90, {"Single", "1.5 lines", "Double", "At least", "Exactly", "Multiple"});
  PlaceLabel(this, indents, 196, 125, "Line &spacing:", LineSpacingCmbBx);
  LineSpacingValUpDnEdt = PlaceLengthEdit(this, indents, 276, 150, 76);
  ContextSpaceChkBx = PlaceControl<TCheckBox>(this, indents, 8, 190, 360, 17,
                                              "Don't add space between paragraphs of the same st&yle");
  KeepWithNextChkBx = PlaceControl<TCheckBox>(this, breaks, 8, 12, 300, 17, "Keep with &next paragraph");
  KeepIntactChkBx = PlaceControl<TCheckBox>(this, breaks, 8, 34, 300, 17, "Keep lines &together");
  PageBreakChkBx = PlaceControl<TCheckBox>(this, breaks, 8, 56, 300, 17, "Page &break before");
  WidowOrphanChkBx = PlaceControl<TCheckBox>(this, breaks, 8, 78, 300, 17, "&Widow/Orphan control");
  DontHyphChkBx = PlaceControl<TCheckBox>(this, breaks, 8, 100, 300, 17, "Do not &hyphenate");

  DefBtn = PlaceControl<TButton>(this, this, 8, 272, 70, 25, "&Default...");
  TabBtn = PlaceControl<TButton>(this, this, 82, 272, 56, 25, "Tabs...");
  CopyBtn = PlaceControl<TButton>(this, this, 142, 272, 46, 25, "Copy");
  PasteBtn = PlaceControl<TButton>(this, this, 192, 272, 46, 25, "Paste");
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  TabBtn->OnClick = [this](TControl* s) { TabBtnClick(s); };
  CopyBtn->OnClick = [this](TControl* s) { CopyBtnClick(s); };
  PasteBtn->OnClick = [this](TControl* s) { PasteBtnClick(s); };

  // Tags: the value each control edits.
  const std::pair<TControl*, int32_t> tags[] = {
      {AlignCmbBx, paAlignment},        {OutlineLvlCmbBx, paOutlineLevel},   {LIUpDnEdt, paLeftIndent},
      {RIUpDnEdt, paRightIndent},       {FICmbBx, paFirstIndent},            {FIUpDnEdt, paFirstIndent},
      {SpaceBeforeUpDnEdt, paSpaceBefore}, {SpaceAfterUpDnEdt, paSpaceAfter}, {LineSpacingCmbBx, paMultiple},
      {LineSpacingValUpDnEdt, paLineSpacing}, {ContextSpaceChkBx, paNoSpaceSameStyle},
      {KeepWithNextChkBx, paKeepNext},  {KeepIntactChkBx, paKeepTogether},   {PageBreakChkBx, paPageBreakBefore},
      {WidowOrphanChkBx, paWidowControl}, {DontHyphChkBx, paNoHyphenate}};
  const bool undefined = (Options & kParDlgUndefined) != 0;
  if (undefined)
    SetUndefValPopupMenu =
        UndefinedStateMenu(this, undefTarget_, [this](TControl* target) { SetUndefValMenuItemClick(target); });
  for (const auto& [control, tag] : tags) {
    // SetUndefValMenuItemClick uses the tag as an index into Values. The first-line list and its
    // edit share one attribute, while the line spacing list and its edit have one each.
    control->Tag = tag;
    if (undefined) control->SetPopupMenu(SetUndefValPopupMenu);
  }
  for (TCheckBox* c : {ContextSpaceChkBx, KeepWithNextChkBx, KeepIntactChkBx, PageBreakChkBx, WidowOrphanChkBx, DontHyphChkBx}) {
    c->SetAllowGrayed(undefined || CheckValue(c) == U);
    c->OnClick = [this](TControl* s) { ControlChange(s); };
  }
  for (TComboBox* b : {AlignCmbBx, OutlineLvlCmbBx}) b->OnChange = [this](TControl* s) { ControlChange(s); };
  FICmbBx->OnChange = [this](TControl* s) { FICmbBxChange(s); };
  LineSpacingCmbBx->OnChange = [this](TControl* s) { LineSpacingCmbBxChange(s); };
  // Gives the line spacing edit a valid set of limits before the values are loaded; loading then
  // picks the mode that fits them.
  SetLineSpacingMode(false);
  for (TUpDownEdit* e : {LIUpDnEdt, RIUpDnEdt, FIUpDnEdt, SpaceBeforeUpDnEdt, SpaceAfterUpDnEdt, LineSpacingValUpDnEdt}) {
    DlgFormManager.AddEdit(e);
    if (e == FIUpDnEdt)
      e->OnValueChanged = [this](TControl* s) {
        // FIChanged has to run first: it settles the list selection and both indents, and the read
        // that follows takes the sign of the first line from that list.
        FIChanged(s);
        ControlChange(s);
      };
    else
      e->OnValueChanged = [this](TControl* s) { ControlChange(s); };
  }
  DlgFormManager.OnSetDataToControls = [this] { DlgFormManagerSetDataToControls(); };
  DlgFormManager.OnGetDataFromControls = [this](TControl* s) { DlgFormManagerGetDataFromControls(s); };
  // Stored values outside the ranges still show.
  for (TValidationEdit* e : DlgFormManager.Edits()) e->CheckRange = false;
  // Loads Values into the controls; both manager callbacks have to be in place by now.
  DlgFormManager.SetDataToControls();
  for (TValidationEdit* e : DlgFormManager.Edits()) e->CheckRange = true;
  // Done again now that the values are loaded: a box that came up grayed keeps its third state,
  // while the others get it only with kParDlgUndefined.
  for (TCheckBox* c : {ContextSpaceChkBx, KeepWithNextChkBx, KeepIntactChkBx, PageBreakChkBx, WidowOrphanChkBx, DontHyphChkBx})
    c->SetAllowGrayed(undefined || c->State() == cbGrayed);
  SetActiveControl(AlignCmbBx);
}

// Switches the value edit between points and multiples of a line, both in hundredths. In points
// the minimum of 5 is one twip; as a multiple the range 10 to 2000 means 0.1 to 20 lines in steps
// of half a line. pointsMode_ later tells the reading handler how to take the number, so the two
// must change together.
void TParFormatForm::SetLineSpacingMode(bool points) {
  pointsMode_ = points;
  TUpDownEdit* e = LineSpacingValUpDnEdt;
  e->SetTailString(points ? " pt" : "");
  e->Min = points ? 5 : 10;
  e->Max = points ? ToPt100(Setup.PageHeight > 0 ? Setup.PageHeight : 15840) : 2000;
  e->Increment = points ? 100 : 50;
}

// Values keeps the indent of the body lines, but the dialog shows where an outdented first line
// starts. Left 720 with first line -360 shows as 360. Without an outdent, or with either value
// undefined, the left indent is returned as it is.
int32_t TParFormatForm::ShownLeft() const {
  const int32_t left = Values[paLeftIndent], first = Values[paFirstIndent];
  if (left == U || first == U || first >= 0) return left;
  return left + first;
}

void TParFormatForm::ControlChange(TControl* sender) { DlgFormManager.ControlChanged(sender); }

// Reads the controls into Values. An empty control becomes U only with kParDlgUndefined; otherwise
// the attribute keeps what it had, so mixed values are not lost. The first line must be read
// before the left indent, which is computed from it.
void TParFormatForm::DlgFormManagerGetDataFromControls(TControl* sender) {
  DlgFormManager.ProtectInvalidEdits();
  const bool undefined = (Options & kParDlgUndefined) != 0;
  TParFormat& v = Values;
  auto readEdit = [&](TValidationEdit* edit, auto convert, int32_t& out) {
    if (DlgFormManager.CanGetEdit(edit))
      out = convert(edit->Value());
    else if (undefined && ShowsNothing(edit))
      out = U;
  };
  // 1. Alignment and outline level.
  int32_t index = AlignCmbBx->GetItemIndex();
  if (index >= 0) v[paAlignment] = index;
  else if (undefined) v[paAlignment] = U;
  if (!(Options & kParDlgFixedOutline)) {
    index = OutlineLvlCmbBx->GetItemIndex();
    // Body text is stored as 9 and the levels from 0, so "Level 3" at index 3 is stored as 2.
    if (index >= 0) v[paOutlineLevel] = index == 0 ? 9 : index - 1;
    else if (undefined) v[paOutlineLevel] = U;
  }
  // 2. First line.
  if (DlgFormManager.CanGetEdit(FIUpDnEdt)) {
    const int32_t amount = UnitToTwips(FIUpDnEdt->Value());
    v[paFirstIndent] = FICmbBx->GetItemIndex() == 2 ? -amount : amount;
  } else if (undefined && sender == FIUpDnEdt && ShowsNothing(FIUpDnEdt)) {
    // Only a change of this very edit may do this. The edit is also empty when the first line
    // indent is 0, and a change elsewhere must not turn that 0 into U.
    v[paFirstIndent] = U;
  }
  // 3. Left (shown where an outdented first line starts) and right.
  if (DlgFormManager.CanGetEdit(LIUpDnEdt)) {
    const int32_t amount = UnitToTwips(LIUpDnEdt->Value());
    // Reverses ShownLeft: a shown 360 with a first line of -360 is stored as 360 + 360 = 720.
    v[paLeftIndent] = v[paFirstIndent] == U || v[paFirstIndent] >= 0 ? amount : amount - v[paFirstIndent];
  } else if (undefined && ShowsNothing(LIUpDnEdt)) {
    v[paLeftIndent] = U;
  }
  readEdit(RIUpDnEdt, UnitToTwips, v[paRightIndent]);
  // 4. Before and after: a negative amount is automatic.
  auto spacing = [](int32_t value) {
    // Rounding comes before the test, so -2 hundredths ends as 0 twips and not as automatic
    // spacing.
    const int32_t twips = HundredthsPtToTwips(value);
    return twips > kParDlgAutoSpacing && twips < 0 ? kParDlgAutoSpacing : twips;
  };
  readEdit(SpaceBeforeUpDnEdt, spacing, v[paSpaceBefore]);
  readEdit(SpaceAfterUpDnEdt, spacing, v[paSpaceAfter]);
  // 5. Line spacing.
  if (DlgFormManager.CanGetEdit(LineSpacingValUpDnEdt)) {
    const int32_t value = LineSpacingValUpDnEdt->Value();
    if (pointsMode_) {
      v[paMultiple] = 0;
      // The sign tells the two kinds apart: 12 points is stored as 240 for "At least" and as -240
      // for the other choice, "Exactly".
      v[paLineSpacing] = LineSpacingCmbBx->GetItemIndex() == lsAtLeast ? HundredthsPtToTwips(value) : -HundredthsPtToTwips(value);
    } else {
      v[paMultiple] = 1;
      // A single line is 240, so a multiple of 1.5, held as 150, is stored as 360.
      v[paLineSpacing] = value * 240 / 100;
    }
  }
  // 6. Check boxes.
  const std::pair<TCheckBox*, int32_t> checks[] = {
      {ContextSpaceChkBx, paNoSpaceSameStyle}, {KeepWithNextChkBx, paKeepNext},   {KeepIntactChkBx, paKeepTogether},
      {PageBreakChkBx, paPageBreakBefore},     {WidowOrphanChkBx, paWidowControl}, {DontHyphChkBx, paNoHyphenate}};
  for (const auto& [box, value] : checks) v[value] = CheckValue(box);
}

void TParFormatForm::DlgFormManagerSetDataToControls() {
  const TParFormat& v = Values;
  // An undefined or out-of-range alignment leaves the list without a selection.
  AlignCmbBx->SetItemIndex(v[paAlignment] >= 0 && v[paAlignment] <= 3 ? v[paAlignment] : -1);
  OutlineLvlCmbBx->SetEnabled(!(Options & kParDlgFixedOutline));
  const int32_t level = v[paOutlineLevel];
  OutlineLvlCmbBx->SetItemIndex(level == 9 ? 0 : level >= 0 && level <= 8 ? level + 1 : -1);
  // Indents.
  if (DlgFormManager.CanSetEdit(LIUpDnEdt)) {
    const int32_t left = ShownLeft();
    // U is passed on unconverted, since a unit conversion would make an ordinary length of it.
    ShowEditValue(LIUpDnEdt, left == U ? U : ToUnit(left));
  }
  const int32_t first = v[paFirstIndent];
  // The sign of the first line indent picks the item, and the edit shows its absolute value. Zero
  // leaves the edit empty beside "(none)".
  FICmbBx->SetItemIndex(first == U ? -1 : first < 0 ? 2 : first > 0 ? 1 : 0);
  if (DlgFormManager.CanSetEdit(FIUpDnEdt)) {
    if (first == U || first == 0) FIUpDnEdt->SetEmpty(true);
    else ShowEditValue(FIUpDnEdt, ToUnit(std::abs(first)));
  }
  if (DlgFormManager.CanSetEdit(RIUpDnEdt))
    ShowEditValue(RIUpDnEdt, v[paRightIndent] == U ? U : ToUnit(v[paRightIndent]));
  // Spacing.
  if (DlgFormManager.CanSetEdit(SpaceBeforeUpDnEdt)) ShowSpacing(SpaceBeforeUpDnEdt, v[paSpaceBefore]);
  if (DlgFormManager.CanSetEdit(SpaceAfterUpDnEdt)) ShowSpacing(SpaceAfterUpDnEdt, v[paSpaceAfter]);
  // Line spacing.
  const int32_t line = v[paLineSpacing], multiple = v[paMultiple];
  const bool writable = DlgFormManager.CanSetEdit(LineSpacingValUpDnEdt);
  // Line spacing needs both attributes to be read, so one undefined half is enough to show the
  // pair as undefined.
  if (line == U || multiple == U) {
    LineSpacingCmbBx->SetItemIndex(-1);
    SetLineSpacingMode(false);
    if (writable) LineSpacingValUpDnEdt->SetEmpty(true);
  } else if (multiple == 1) {
    SetLineSpacingMode(false);
    int32_t item = lsMultiple;
    // "Multiple" stays selected once chosen, even when the value happens to be 240, 360 or 480.
    // Otherwise typing 1 into the edit would make the list jump to "Single", which leaves the edit
    // empty.
    if (LineSpacingCmbBx->GetItemIndex() != lsMultiple)
      item = line == 240 ? lsSingle : line == 360 ? lsOneAndHalf : line == 480 ? lsDouble : lsMultiple;
    LineSpacingCmbBx->SetItemIndex(item);
    if (writable) {
      if (item == lsMultiple) ShowEditValue(LineSpacingValUpDnEdt, line * 100 / 240);
      else LineSpacingValUpDnEdt->SetEmpty(true);
    }
  } else {
    SetLineSpacingMode(true);
    // Zero is grouped with the negative values and shows as "Exactly".
    LineSpacingCmbBx->SetItemIndex(line <= 0 ? lsExactly : lsAtLeast);
    if (writable) ShowEditValue(LineSpacingValUpDnEdt, ToPt100(std::abs(line)));
  }
  ShowCheck(ContextSpaceChkBx, v[paNoSpaceSameStyle]);
  ShowCheck(KeepWithNextChkBx, v[paKeepNext]);
  ShowCheck(KeepIntactChkBx, v[paKeepTogether]);
  ShowCheck(PageBreakChkBx, v[paPageBreakBefore]);
  ShowCheck(WidowOrphanChkBx, v[paWidowControl]);
  ShowCheck(DontHyphChkBx, v[paNoHyphenate]);
  PasteBtn->SetEnabled(FormatBrush().ParFormatCopied);
}

void TParFormatForm::LineSpacingCmbBxChange(TControl*) {
  if (!DlgFormManager.Active()) return;
  // One row per list item, in list order: the line spacing and the multiple flag. "At least" and
  // "Exactly" start at 12 points (240 and -240), and "Multiple" starts at 720, which is three
  // lines.
  static const int32_t kSpacing[6][2] = {{240, 1}, {360, 1}, {480, 1}, {240, 0}, {-240, 0}, {720, 1}};
  const int32_t item = LineSpacingCmbBx->GetItemIndex();
  if (item < 0 || item > 5) return;
  Values[paLineSpacing] = kSpacing[item][0];
  Values[paMultiple] = kSpacing[item][1];
  // The edit has to be released for updating so that the refresh can replace its old number with
  // the one for the new item.
  DlgFormManager.AllowUpdate(LineSpacingValUpDnEdt);
  DlgFormManager.SetDataToControls();
}

void TParFormatForm::FICmbBxChange(TControl*) {
  if (!DlgFormManager.Active() || fiChanging_) return;
  TParFormat& v = Values;
  // Takes the old outdent out of the left indent first, so the shown left edge stays put whichever
  // item was chosen. Left 720 with first line -360 becomes 360; "(none)" leaves it there, and
  // "Outdent" adds the amount again below.
  if (v[paLeftIndent] != U && v[paFirstIndent] != U && v[paFirstIndent] < 0) v[paLeftIndent] += v[paFirstIndent];
  const bool readable = DlgFormManager.CanGetEdit(FIUpDnEdt) && FIUpDnEdt->IsValid();
  // Without a readable amount the indent starts at 720 twips, half an inch.
  const int32_t amount = readable ? std::abs(UnitToTwips(FIUpDnEdt->Value())) : 720;
  switch (FICmbBx->GetItemIndex()) {
    case 0:
      v[paFirstIndent] = 0;
      break;
    case 1:
      v[paFirstIndent] = amount;
      break;
    case 2:
      v[paFirstIndent] = -amount;
      if (v[paLeftIndent] != U) v[paLeftIndent] -= v[paFirstIndent];
      break;
    default:
      break;
  }
  DlgFormManager.AllowUpdate(FIUpDnEdt);
  DlgFormManager.SetDataToControls();
}

void TParFormatForm::FIChanged(TControl*) {
  if (!DlgFormManager.Active() || fiChanging_) return;
  fiChanging_ = true;  // the list selected here is not a change of the user's
  TParFormat& v = Values;
  if (FIUpDnEdt->IsValid() && !ShowsNothing(FIUpDnEdt)) {
    // The old outdent is removed before the new one is added, as in FICmbBxChange. Going from 360
    // to 500 with left at 720 gives 360 and then 860, so the shown left edge stays at 360.
    if (v[paLeftIndent] != U && v[paFirstIndent] != U && v[paFirstIndent] < 0) v[paLeftIndent] += v[paFirstIndent];
    const int32_t amount = std::abs(UnitToTwips(FIUpDnEdt->Value()));
    if (FICmbBx->GetItemIndex() == 2) {
      v[paFirstIndent] = -amount;
      if (v[paLeftIndent] != U) v[paLeftIndent] += amount;
    } else {
      v[paFirstIndent] = amount;
    }
    // Keeps the list in step with the amount: zero selects "(none)", and an amount typed while
    // nothing or "(none)" is selected counts as "Indent". A chosen "Outdent" stays.
    if (amount == 0) FICmbBx->SetItemIndex(0);
    else if (FICmbBx->GetItemIndex() <= 0) FICmbBx->SetItemIndex(1);
  } else if (FIUpDnEdt->GetCaption().empty() && !(Options & kParDlgUndefined)) {
    // Clearing the edit means no first line indent when undefined values are not offered; the left
    // indent gives up the outdent so that its shown position holds.
    if (v[paLeftIndent] != U && v[paFirstIndent] != U && v[paFirstIndent] < 0) v[paLeftIndent] += v[paFirstIndent];
    v[paFirstIndent] = 0;
    FICmbBx->SetItemIndex(0);
  }
  fiChanging_ = false;
}

void TParFormatForm::SetUndefValMenuItemClick(TControl* target) {
  if (!target) return;
  const int32_t tag = target->Tag;
  // Once the first line is undefined, ShownLeft no longer adds it in. Folding the outdent into the
  // left indent beforehand keeps the shown number the same.
  if (tag == paFirstIndent && FICmbBx->GetItemIndex() == 2 && Values[paLeftIndent] != U &&
      Values[paFirstIndent] != U)
    Values[paLeftIndent] += Values[paFirstIndent];
  // The line spacing list carries the tag of the multiple flag, so the spacing is cleared here and
  // the flag itself by the next statement.
  if (tag == paMultiple) Values[paLineSpacing] = U;
  if (tag >= 0 && tag < kParAttrCount) Values[tag] = U;
  DlgFormManager.ReplaceData();
}

void TParFormatForm::DefBtnClick(TControl*) {
  if (!DlgFormManager.ValidateAll()) return;
  TParFormat format = Values;
  // Only the copy loses its style; Values keeps its own. The callback captures the copy by value
  // and applies it to the whole main text of the document it is given.
  format[paStyle] = U;
  ApplyToDefaultTemplate(kDefaultParagraphQuestion, [format](TDoc& doc) {
    const TDocRange range = GetMainTextRange(doc);
    FormatParagraphs(doc, nullptr, &range, format);
  });
}

void TParFormatForm::TabBtnClick(TControl*) {
  if (!EditTabs) return;
  // The tab editor is given -1 for an undefined table, and its result is stored only when it
  // returns true. Without a callback the button does nothing.
  int32_t table = Values[paTabs] == U ? -1 : Values[paTabs];
  if (EditTabs(table)) Values[paTabs] = table;
}

void TParFormatForm::CopyBtnClick(TControl*) {
  if (!DlgFormManager.ValidateAll()) return;
  FormatBrush().ParFormat = Values;
  FormatBrush().ParFormatCopied = true;
  StoreParFormatClipboard(Values, std::u16string());
  // Refreshes the controls because PasteBtn is enabled by ParFormatCopied, which was set just
  // above.
  DlgFormManager.SetDataToControls();
  DocFormHost().InvalidateUI();  // Paste paragraph format becomes available
}

void TParFormatForm::PasteBtnClick(TControl*) {
  TParFormat pasted = FormatBrush().ParFormat;
  // Style, outline level, list, list level and table nesting stay those of the edited paragraphs.
  // The rest is taken from the brush, tabs and undefined values included.
  for (int32_t kept : {paStyle, paOutlineLevel, paList, paListLevel, paTableNesting}) pasted[kept] = Values[kept];
  Values = pasted;
  DlgFormManager.ReplaceData();
}

void TParFormatForm::DlgButtonClick(TControl* sender) {
  // Only OK validates. An invalid edit resets the modal result so that the dialog stays open,
  // while the other buttons go straight to the base class.
  if (OkButton(sender) && !DlgFormManager.ValidateAll()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteParagraphFormatDialog(TParFormat& values, const TPageSetup& setup, int32_t options, int32_t helpContext,
                                  std::function<bool(int32_t& tabTable)> editTabs) {
  TParFormatForm form(nullptr, values, helpContext, options, setup);
  // The callback has to be set before the dialog is shown, since TabBtnClick looks for it when the
  // button is pressed.
  form.EditTabs = std::move(editTabs);
  if (form.ShowModal() != mrOk) return false;
  values = form.Values;
  return true;
}

}  // namespace qv
