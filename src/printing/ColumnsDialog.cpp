/*
 * Lets the user edit the column layout of document sections and applies the result as one
 * formatting change. The form's constructor loads the caret page and the selection's section
 * format into Settings, a working copy in twips, and then wires the controls. Handlers write user
 * input into Settings and report to DlgFormManager, whose two callbacks move values between
 * Settings and the controls. The pattern lists and the preview are painted from Settings too, so
 * each change has to invalidate them. ShowColumnsDialog runs the form and touches the document's
 * format only after OK.
 */
#include "printing/ColumnsDialog.h"

#include <algorithm>
#include <memory>

#include "document/editing/SectionActions.h"
#include "document/layout/Columns.h"
#include "document/layout/PageMiniature.h"
#include "foundation/Canvas.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "foundation/Units.h"
#include "framework/ComboBoxes.h"
#include "framework/ListBoxes.h"
#include "framework/SimpleControls.h"
#include "framework/DialogBuild.h"
#include "printing/PageSettingsDialog.h"

namespace qv {

namespace {

// Shared by successive runs of the dialog. An accepted dialog or SetColumnsLastScope writes it, so
// Cancel leaves the remembered scope as it was.
int32_t gColumnsLastScope = atPreferFirst;

int ColumnsUnit() { return Options().General.Measurements; }
// Settings and the page setup stay in twips, while the width and spacing edits hold hundredths of
// the chosen measurement unit. Values going to an edit pass through here, and values coming back
// pass through ColumnsToTwips.
int32_t ColumnsToUnit(int32_t twips) { return TwipsToUnit100(twips, ColumnsUnit()); }
int32_t ColumnsToTwips(int32_t value) { return Unit100ToTwips(value, ColumnsUnit()); }

int32_t TextWidthOf(const TPageSetup& setup) {
  // Margins that together exceed the page give 0 rather than a negative width. A page of 12240
  // with margins of 1800 on both sides gives 8640.
  return std::max(0, setup.PageWidth - setup.MarginLeft - setup.MarginRight);
}

TCheckBoxState StateOf(int32_t value) {
  // kMixed has to be tested first: it is not zero, so the second test would show it as checked.
  return value == kMixed ? cbGrayed : value != 0 ? cbChecked : cbUnchecked;
}
int32_t ValueOf(TCheckBoxState state) { return state == cbChecked ? 1 : state == cbGrayed ? kMixed : 0; }

const char* const kPatternCaptions[kColumnPatternCount] = {"&One", "T&wo", "&Three", "&Left", "&Right"};

}  // namespace

std::array<TSectFormat, kColumnPatternCount> ColumnPatterns(int32_t textWidth) {
  std::array<TSectFormat, kColumnPatternCount> patterns{};
  // Left and Right are two-column patterns. They differ from Two in having individual widths,
  // which split() fills in below.
  const int32_t counts[kColumnPatternCount] = {1, 2, 3, 2, 2};
  for (int32_t i = 0; i < kColumnPatternCount; ++i) {
    TSectFormat& p = patterns[static_cast<size_t>(i)];
    p = TSectFormat{};
    p.BreakKind = 0;
    p.LineBetween = 0;
    p.ColumnCount = counts[i];
    p.EqualWidths = i < 3 ? 1 : 0;
    p.ColumnSpacing = 720;
  }
  // For a text width of 9360 the rest is 8640, so Left gets columns of 2880 and 5760 and Right
  // gets 5760 and 2880, both with 720 between them.
  const int32_t rest = textWidth - 720;
  auto split = [rest](TSectFormat& p, bool narrowFirst) {
    p.Columns[0].Width = narrowFirst ? rest / 3 : rest * 2 / 3;
    p.Columns[0].SpaceAfter = 720;
    p.Columns[1].Width = narrowFirst ? rest * 2 / 3 : rest / 3;
  };
  split(patterns[3], true);
  split(patterns[4], false);
  return patterns;
}

int32_t ColumnsLastScope() { return gColumnsLastScope; }
void SetColumnsLastScope(int32_t scope) { gColumnsLastScope = scope; }

// ---- Creation ----

TColumnEditForm::TColumnEditForm(TComponent* owner, TDoc& doc) : TFormEx(owner), Doc(doc) {
  SetCaption("Columns");
  SetHelpContext(kColumnsHelpContext);
  SetClientSize(452, 318);

  Doc.GetCaretPageSetup(CaretSetup);
  // TextWidth is set here from the page and margins because the patterns, the upper limit of the
  // edits and the computed columns all depend on it. It must come before ColumnPatterns.
  CaretSetup.TextWidth = TextWidthOf(CaretSetup);
  Patterns = ColumnPatterns(CaretSetup.TextWidth);

  auto* patterns = PlaceControl<TGroupBox>(this, this, 8, 4, 436, 96, "Patterns");
  for (int32_t i = 0; i < kColumnPatternCount; ++i) {
    const int32_t left = 12 + i * 84;
    auto* list = PlaceControl<TListBox>(this, patterns, left, 18, 58, 58);
    list->SetStyle(lbOwnerDrawFixed);
    list->SetItemHeight(58 - 4);
    list->Items()->Add("");
    // The index is captured by value because the handler runs long after the loop has ended. The
    // list holds a single empty item whose only purpose is to be drawn as the miniature.
    list->OnDrawItem = [this, i](TControl*, int32_t, const TRect& rect, TOwnerDrawState) {
      DrawPattern(i, PatternLists[static_cast<size_t>(i)]->Canvas(), rect);
    };
    list->OnClick = [this, i](TControl*) { PatternChosen(i); };
    // Moving the focus into a list chooses its pattern just as a click does, so tabbing through
    // the patterns replaces Settings on the way.
    list->OnEnter = [this, i](TControl*) { PatternChosen(i); };
    list->OnDblClick = [this](TControl* s) { OKBtnClick(s); };
    PatternLists[static_cast<size_t>(i)] = list;
    PlaceLabel(this, patterns, left, 78, kPatternCaptions[i], list);
  }

  ColCountUpDnEdt = PlaceControl<TUpDownEdit>(this, this, 140, 108, 60, 21);
  ColCountUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  ColCountUpDnEdt->Increment = 1;
  ColCountUpDnEdt->Min = 1;
  ColCountUpDnEdt->Max = kMaxColumns;
  ColCountUpDnEdt->AttachUpDown();
  PlaceLabel(this, this, 8, 111, "&Number of columns:", ColCountUpDnEdt);
  LineBetweenChkBx = PlaceControl<TCheckBox>(this, this, 232, 110, 120, 17, "Line &between");

  auto* rows = PlaceControl<TGroupBox>(this, this, 8, 136, 280, 140, "Width and spacing");
  ColNoLbl = PlaceLabel(this, rows, 10, 18, "Col #:");
  ColWidthLbl = PlaceLabel(this, rows, 60, 18, "W&idth:");
  ColSpacingLbl = PlaceLabel(this, rows, 160, 18, "&Spacing:");
  ScrlBar = PlaceControl<TScrollBar>(this, rows, 256, 34, 16, 84);
  ScrlBar->SetKind(sbVertical);
  for (int32_t r = 0; r < kColumnRows; ++r) {
    const int32_t top = 34 + r * 28;
    const auto k = static_cast<size_t>(r);
    ColBevels[k] = PlaceControl<TBevel>(this, rows, 8, top, 30, 22);
    ColLbls[k] = PlaceLabel(this, rows, 16, top + 4, std::to_string(r + 1) + ":");
    ColWidthEdits[k] = PlaceLengthEdit(this, rows, 56, top, 80);
    ColSpacingEdits[k] = PlaceLengthEdit(this, rows, 156, top, 80);
    for (TUpDownEdit* e : {ColWidthEdits[k], ColSpacingEdits[k]}) {
      e->Min = 0;
      // No single column or gap can be entered wider than the text area of the caret page. The
      // limit is converted because the edit counts in display units.
      e->Max = ColumnsToUnit(CaretSetup.TextWidth);
      e->Tag = r;
      DlgFormManager.AddEdit(e);
    }
    // The handlers get the row on screen, not the column. They add FirstShownColumn themselves,
    // since the same row serves different columns as the bar scrolls.
    ColWidthEdits[k]->OnValueChanged = [this, r](TControl*) { WidthEditChange(r); };
    ColSpacingEdits[k]->OnValueChanged = [this, r](TControl*) { SpacingEditChange(r); };
  }
  ColWidthLbl->SetFocusControl(ColWidthEdits[0]);
  ColSpacingLbl->SetFocusControl(ColSpacingEdits[0]);
  EqualWidthChkBx = PlaceControl<TCheckBox>(this, rows, 10, 118, 200, 17, "&Equal column width");

  PreviewGrpBx = PlaceControl<TGroupBox>(this, this, 300, 136, 144, 140, "Preview");
  PreviewImg = PlaceControl<TPaintBox>(this, PreviewGrpBx, 10, 18, 124, 114);
  PreviewImg->OnPaint = [this](TControl*) { PaintPreview(); };

  ApplyToCmbBx = PlaceControl<TComboBox>(this, this, 72, 288, 200, 21);
  ApplyToCmbBx->SetStyle(csDropDownList);
  PlaceLabel(this, this, 8, 291, "&Apply to:", ApplyToCmbBx);
  OKBtn = PlaceControl<TButton>(this, this, 290, 287, 74, 23, "OK");
  OKBtn->SetDefault(true);
  OKBtn->OnClick = [this](TControl* s) { OKBtnClick(s); };
  CancelBtn = PlaceControl<TButton>(this, this, 370, 287, 74, 23, "Cancel");
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

  // Settings has to be loaded before the lines below, which decide from it whether the check boxes
  // may turn grey.
  Doc.GetSelectionSectionFormat(Settings);
  DlgFormManager.AddEdit(ColCountUpDnEdt);
  ColCountUpDnEdt->OnValueChanged = [this](TControl* s) { ColCountUpDownEditValueChanged(s); };
  ScrlBar->SetParams(0, 0, 0);
  ScrlBar->OnChange = [this](TControl* s) { DlgFormManager.ControlChanged(s); };
  // Grey is offered only when the sections differ at the start. The user can then return to "leave
  // unchanged", but cannot reach that state when all sections agree.
  LineBetweenChkBx->SetAllowGrayed(Settings.LineBetween == kMixed);
  EqualWidthChkBx->SetAllowGrayed(Settings.EqualWidths == kMixed);
  LineBetweenChkBx->OnClick = [this](TControl* s) { DlgFormManager.ControlChanged(s); };
  EqualWidthChkBx->OnClick = [this](TControl* s) { EqualWidthChkBxClick(s); };

  if (CommandManager().HasFlag(kOneSectionFlag)) {
    ApplyToCmbBx->Items()->AddObject(ApplyToText(atThisSection), TList::FromInt(atThisSection));
    ApplyToCmbBx->SetItemIndex(0);
    ApplyToCmbBx->SetEnabled(false);
  } else {
    TStringList choices;
    const int32_t preferred = Doc.GetApplyToChoices(gColumnsLastScope, choices);
    ApplyToCmbBx->SetItems(&choices);
    int32_t index = -1;
    // The remembered scope is tried first and the document's proposal second; the index < 0 test
    // keeps the first hit. If neither is listed the first entry is taken, and an empty list gets
    // no selection.
    for (int32_t wanted : {gColumnsLastScope, preferred}) {
      for (int32_t i = 0; i < choices.GetCount() && index < 0; ++i)
        if (TList::ToInt(choices.GetObject(i)) == wanted) index = i;
    }
    ApplyToCmbBx->SetItemIndex(choices.GetCount() > 0 ? std::max(index, 0) : -1);
  }
  ApplyToCmbBx->OnChange = [this](TControl* s) { DlgFormManager.ControlChanged(s); };

  // The callbacks are attached before the first SetDataToControls, which is what fills the
  // controls from Settings.
  DlgFormManager.OnSetDataToControls = [this] { DlgFormManagerSetDataToControls(); };
  DlgFormManager.OnGetDataFromControls = [this](TControl*) { DlgFormManagerGetDataFromControls(); };
  DlgFormManager.SetDataToControls();
  SetActiveControl(ColCountUpDnEdt);
}

int32_t TColumnEditForm::ChosenScope() {
  const int32_t index = ApplyToCmbBx->GetItemIndex();
  // Falls back to the current section when no entry is selected, so both the preview and the final
  // result always get a usable scope.
  if (index < 0 || index >= ApplyToCmbBx->Items()->GetCount()) return atThisSection;
  return static_cast<int32_t>(TList::ToInt(ApplyToCmbBx->Items()->GetObject(index)));
}

// ---- Filling and reading ----

void TColumnEditForm::DlgFormManagerSetDataToControls() {
  // The highlight frame of a pattern depends on Settings, so all five lists are redrawn whenever
  // the data changes.
  for (TListBox* list : PatternLists) list->Invalidate();
  const int32_t count = Settings.ColumnCount;
  const bool mixed = count == kMixed;
  const bool equal = Settings.EqualWidths != 0;  // mixed counts as equal for what is shown
  if (DlgFormManager.CanSetEdit(ColCountUpDnEdt)) ShowEditValue(ColCountUpDnEdt, count);

  LineBetweenChkBx->SetState(StateOf(Settings.LineBetween));
  LineBetweenChkBx->SetVisible(count != 1);

  // Keeps the three rows filled when the count shrinks. With 5 columns the first shown index can
  // be at most 2; with 2 columns the inner minimum is -1 and the outer maximum brings it back to
  // 0.
  if (!mixed) FirstShownColumn = std::max(0, std::min(FirstShownColumn, count - kColumnRows));
  else FirstShownColumn = 0;

  ColNoLbl->SetVisible(!mixed);
  ColWidthLbl->SetVisible(!mixed);
  ColSpacingLbl->SetVisible(!mixed && count > 1);
  ScrlBar->SetVisible(!mixed && count > kColumnRows);
  if (!mixed) {
    // With equal or mixed widths the bar stays visible above three columns but is disabled,
    // because only the first row can be edited then.
    ScrlBar->SetEnabled(Settings.EqualWidths == 0);
    ScrlBar->SetParams(FirstShownColumn, 0, std::max(0, count - kColumnRows));
  }

  // A copy is adjusted for the calculation. Settings itself must keep kMixed, or the differing
  // sections would be made alike on OK.
  TSectFormat shown = Settings;
  if (shown.EqualWidths == kMixed) shown.EqualWidths = 1;
  for (int32_t r = 0; r < kColumnRows; ++r) {
    const auto row = static_cast<size_t>(r);
    const int32_t k = FirstShownColumn + r;
    const bool visible = !mixed && k < count;
    ColBevels[row]->SetVisible(visible);
    ColLbls[row]->SetVisible(visible);
    ColWidthEdits[row]->SetVisible(visible);
    // The last column has no neighbour to its right, so its spacing edit is hidden.
    ColSpacingEdits[row]->SetVisible(visible && k != count - 1);
    if (!visible) continue;
    ColLbls[row]->SetCaption(std::to_string(k + 1) + ":");
    // With equal widths the first row speaks for all columns and the others only display. A single
    // column fills the text width, so its width cannot be edited.
    const bool widthEnabled = count >= 2 && (k == 0 || !equal);
    const bool spacingEnabled = k == 0 || !equal;
    ColWidthEdits[row]->SetEnabled(widthEnabled);
    ColSpacingEdits[row]->SetEnabled(spacingEnabled);
    ColWidthEdits[row]->SetColor(widthEnabled ? clWindow : clBtnFace);
    ColSpacingEdits[row]->SetColor(spacingEnabled ? clWindow : clBtnFace);
    TColumnRecord column;
    ComputeSectionColumn(shown, CaretSetup, k, column);
    const int32_t width = count == 1 ? CaretSetup.TextWidth : column.Width;
    if (DlgFormManager.CanSetEdit(ColWidthEdits[row])) ShowEditValue(ColWidthEdits[row], ColumnsToUnit(width));
    if (DlgFormManager.CanSetEdit(ColSpacingEdits[row]))
      ShowEditValue(ColSpacingEdits[row], ColumnsToUnit(column.SpaceAfter));
  }

  EqualWidthChkBx->SetState(StateOf(Settings.EqualWidths));
  EqualWidthChkBx->SetVisible(count != 1);
  PreviewImg->Invalidate();
}

void TColumnEditForm::DlgFormManagerGetDataFromControls() {
  // Only the check boxes and the scroll position are read here. The count, widths and spacings
  // were already put into Settings by their own handlers.
  Settings.LineBetween = ValueOf(LineBetweenChkBx->State());
  Settings.EqualWidths = ValueOf(EqualWidthChkBx->State());
  FirstShownColumn = Settings.EqualWidths == 1 ? 0 : ScrlBar->Position();
}

// ---- Handlers ----

void TColumnEditForm::ResetToEqualGeometry(int32_t count) {
  // Fills the individual column records with the sizes equal columns would have, leaving the count
  // and EqualWidths of Settings alone. Switching to individual widths therefore starts from the
  // layout already on screen.
  TSectFormat equal = Settings;
  equal.ColumnCount = count;
  equal.EqualWidths = 1;
  // kMixed is a marker, not a length, so it must not enter the calculation; half an inch stands in
  // for it.
  if (equal.ColumnSpacing == kMixed) equal.ColumnSpacing = 720;
  for (int32_t i = 0; i < count && i < kMaxColumns; ++i) {
    TColumnRecord column;
    ComputeSectionColumn(equal, CaretSetup, i, column);
    Settings.Columns[static_cast<size_t>(i)].Width = column.Width;
    Settings.Columns[static_cast<size_t>(i)].SpaceAfter = column.SpaceAfter;
  }
}

void TColumnEditForm::ColCountUpDownEditValueChanged(TControl*) {
  // An empty box is how a mixed count appears, so it is not treated as an entry.
  if (!DlgFormManager.Active() || ColCountUpDnEdt->GetCaption().empty()) return;
  if (!ColCountUpDnEdt->IsValid()) {
    ColCountUpDnEdt->ReportInvalid();
    return;
  }
  const int32_t count = ColCountUpDnEdt->Value();
  // One column is handled as the pattern One, which also clears individual widths. PatternChosen
  // informs the manager itself, hence the return.
  if (count == 1) {
    PatternChosen(0);
    return;
  }
  const int32_t before = Settings.ColumnCount;
  // Added columns have no sizes of their own yet, so growing from 2 to 3 recalculates all three.
  // Going from 3 to 2 keeps the first two as the user set them.
  if (before == kMixed || count > before) {
    Settings.ColumnCount = count;
    ResetToEqualGeometry(count);
  } else {
    Settings.ColumnCount = count;
  }
  DlgFormManager.ControlChanged(ColCountUpDnEdt);
}

void TColumnEditForm::EqualWidthChkBxClick(TControl*) {
  if (!DlgFormManager.Active()) return;
  // The box already shows its new state here. Unchecking seeds the individual widths from the
  // equal ones; a mixed count offers no number of columns to calculate for.
  if (EqualWidthChkBx->State() == cbUnchecked && Settings.ColumnCount != kMixed)
    ResetToEqualGeometry(Settings.ColumnCount);
  DlgFormManager.ControlChanged(EqualWidthChkBx);
}

void TColumnEditForm::WidthEditChange(int32_t row) {
  TUpDownEdit* edit = ColWidthEdits[static_cast<size_t>(row)];
  const int32_t count = Settings.ColumnCount;
  if (!DlgFormManager.Active() || !edit->IsValid() || count == kMixed || count < 2) return;
  const int32_t width = ColumnsToTwips(edit->Value());
  if (Settings.EqualWidths != 0) {
    // In equal mode a new width is honoured by changing the spacing. With a text width of 9360,
    // three columns of 2640 leave 1440, which makes two gaps of 720. Columns that are too wide
    // give a spacing of 0. The count is at least 2 here, so the divisor is never 0.
    Settings.ColumnSpacing = std::max(0, CaretSetup.TextWidth - width * count) / (count - 1);
  } else {
    // With FirstShownColumn at 2, the second row edits column index 3.
    const int32_t k = FirstShownColumn + row;
    if (k < kMaxColumns) Settings.Columns[static_cast<size_t>(k)].Width = width;
  }
  DlgFormManager.ControlChanged(edit);
}

void TColumnEditForm::SpacingEditChange(int32_t row) {
  TUpDownEdit* edit = ColSpacingEdits[static_cast<size_t>(row)];
  if (!DlgFormManager.Active() || !edit->IsValid() || Settings.ColumnCount == kMixed) return;
  const int32_t spacing = ColumnsToTwips(edit->Value());
  // Mixed counts as equal here, matching what the rows display, so the value goes to the common
  // spacing instead of one column's record.
  if (Settings.EqualWidths != 0) {
    Settings.ColumnSpacing = spacing;
  } else {
    const int32_t k = FirstShownColumn + row;
    if (k < kMaxColumns) Settings.Columns[static_cast<size_t>(k)].SpaceAfter = spacing;
  }
  DlgFormManager.ControlChanged(edit);
}

void TColumnEditForm::PatternChosen(int32_t pattern) {
  if (pattern < 0 || pattern >= kColumnPatternCount) return;
  // Patterns carry LineBetween 0, so the user's choice, which may be kMixed, is saved across the
  // assignment.
  const int32_t lineBetween = Settings.LineBetween;
  Settings = Patterns[static_cast<size_t>(pattern)];
  Settings.LineBetween = lineBetween;
  FirstShownColumn = 0;
  // The whole of Settings was exchanged rather than the value of one control, so ReplaceData is
  // used instead of ControlChanged.
  DlgFormManager.ReplaceData();
}

void TColumnEditForm::OKBtnClick(TControl*) {
  // When validation fails no modal result is set, and the dialog stays open.
  if (DlgFormManager.ValidateAll()) SetModalResult(mrOk);
}

bool TColumnEditForm::PatternMatches(int32_t pattern) const {
  if (pattern < 0 || pattern >= kColumnPatternCount) return false;
  return ColumnSettingsEqual(Settings, Patterns[static_cast<size_t>(pattern)]);
}

// ---- Drawing ----

void TColumnEditForm::DrawPattern(int32_t pattern, TCanvas& canvas, const TRect& rect) {
  // The miniature uses a default page rather than the caret's, with the text area cut to three
  // quarters. A text width of 8640 becomes 6480, and each margin grows by 1080.
  TPageSetup page;
  InitPageSetup(page);
  const int32_t full = TextWidthOf(page);
  const int32_t reduced = full * 3 / 4;
  page.MarginLeft += (full - reduced) / 2;
  // The right margin takes what the halving left over, so an odd difference such as 2161 is shared
  // as 1080 and 1081 without losing a twip.
  page.MarginRight += full - reduced - (full - reduced) / 2;
  page.TextWidth = TextWidthOf(page);
  TSectFormat drawn = ColumnPatterns(page.TextWidth)[static_cast<size_t>(pattern)];
  // Widens the gap of Two and Three to 1080 in the drawing only. The stored pattern, which
  // PatternMatches compares, keeps 720.
  if (pattern == 1 || pattern == 2) drawn.ColumnSpacing += 360;
  canvas.Brush().ApplyColor(clWindow);
  canvas.FillRectangle(rect);
  const TRect target{rect.Left - 9, rect.Top - 9, rect.Right + 8, rect.Bottom + 8};
  PaintPageMiniature(canvas, target, page, &drawn, nullptr, 0, 0);
  if (PatternMatches(pattern)) {
    canvas.Brush().ApplyColor(0x00C00000);
    TRect frame{rect.Left + 1, rect.Top + 1, rect.Right - 1, rect.Bottom - 1};
    canvas.FrameRectangle(frame);
    // A second frame one pixel further in makes the highlight two pixels thick.
    frame = {frame.Left + 1, frame.Top + 1, frame.Right - 1, frame.Bottom - 1};
    canvas.FrameRectangle(frame);
  }
}

void TColumnEditForm::PaintPreview() {
  TCanvas& canvas = PreviewImg->Canvas();
  canvas.Brush().ApplyColor(clBtnFace);
  const TRect client = PreviewImg->GetClientRect();
  canvas.FillRectangle(client);
  const TRect target{client.Left - 3, client.Top - 7, client.Right + 3, client.Bottom + 3};
  // The pointer serves only as a flag: with a mixed count no format is passed, otherwise the
  // adjusted copy below is.
  const TSectFormat* columns = Settings.ColumnCount == kMixed ? nullptr : &Settings;
  TSectFormat shown = Settings;
  if (shown.EqualWidths == kMixed) shown.EqualWidths = 1;
  if (shown.LineBetween == kMixed) shown.LineBetween = 0;
  PaintPageMiniature(canvas, target, CaretSetup, columns ? &shown : nullptr, nullptr,
                     static_cast<uint8_t>(ChosenScope()), 0);
}

// ---- The run ----

bool ShowColumnsDialog(TDoc& doc) {
  // The form has no owner, so the unique_ptr destroys it. The results are copied out of it before
  // the document is changed.
  std::unique_ptr<TColumnEditForm> form(new TColumnEditForm(nullptr, doc));
  bool ok = false;
  TSectFormat settings;
  int32_t scope = atWholeDocument;
  TPageSetup caretSetup{};
  ok = form->ShowModal() == mrOk;
  if (ok) {
    settings = form->Settings;
    scope = form->ChosenScope();
    caretSetup = form->CaretSetup;
  }
  if (!ok) return false;
  doc.SetViewMode(0);
  gColumnsLastScope = scope;
  // The patterns set BreakKind to 0, so without this line choosing one would also change how the
  // sections begin.
  settings.BreakKind = kKeepSectionBreak;
  FitColumnWidths(settings, caretSetup);
  TSectionsRequest request;
  request.Selector = sfSectionFormat;
  request.Format = settings;
  FormatSections(doc, scope, nullptr, request);
  return true;
}

}  // namespace qv
