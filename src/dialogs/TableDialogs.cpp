/*
 * Holds the table dialogs: inserting a table, converting text to a table and back, splitting,
 * inserting and deleting cells. For each there is an Execute function that builds a form, shows it
 * modally and writes the choices to its reference parameters on OK. Conversion from text reads the
 * selected paragraphs as raw codes, guesses a separator that occurs equally often in them, and
 * proposes a table size, which is worked out again whenever the separator or the column count
 * changes. A replaceable hook closes the default table's document before its file is deleted.
 */
#include "dialogs/TableDialogs.h"

#include <algorithm>
#include <filesystem>

#include "dialogs/DialogParts.h"
#include "document/model/Document.h"
#include "document/model/Par.h"
#include "document/structure/Tables.h"
#include "foundation/CodePages.h"
#include "foundation/MessageBoxes.h"
#include "foundation/OptionsHolder.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using namespace dialog_parts;

// One function-local static shared by setting and calling. It starts empty, and then closing does
// nothing.
std::function<void()>& CloseDefaultTableHookSlot() {
  static std::function<void()> hook;
  return hook;
}

bool TableSeparatorMatches(uint8_t code, int32_t separator) {
  if (code == separator) return true;
  // A hyphen stands for a family: en dash, em dash and non-breaking hyphen count as the same
  // separator. Other separators must match exactly.
  return separator == '-' && (code == pcEnDash || code == pcEmDash || code == pcNbHyphen);
}

// A whole-number edit from 1 with a step of 1.
TUpDownEdit* PlaceCountEdit(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t maximum) {
  auto* edit = new TUpDownEdit(owner);
  edit->SetNrOfDigitsAfterSeparator(0);
  edit->Min = 1;
  edit->Max = maximum;
  edit->Increment = 1;
  edit->SetBounds(left, top, 60, 21);
  edit->SetParent(parent);
  edit->AttachUpDown();
  return edit;
}

// The edit (and its up-down) reports an invalid number; true when it holds a valid one.
bool CountEditValid(TUpDownEdit* edit) {
  // Both CanClose methods join two of these calls with a short-circuit, so one invalid number is
  // reported at a time, columns first.
  if (edit->IsValid()) return true;
  edit->ReportInvalid();
  return false;
}

void FocusWhenShown(TWinControl* control) {
  if (control->CanFocus()) control->SetFocus();
}

TPanel* PlacePlainPanel(TComponent* owner, TWinControl* parent, int32_t left, int32_t top, int32_t width, int32_t height) {
  auto* panel = PlaceControl<TPanel>(owner, parent, left, top, width, height);
  panel->SetBevelOuter(bvNone);
  panel->SetBevelInner(bvNone);
  return panel;
}

bool DeleteDefaultTableFile() {
  // The document is closed first, since an open file may resist deletion.
  CloseDefaultTableDocument();
  std::error_code error;
  // With an error_code, remove does not throw on a file system error. A missing file sets no
  // error, so it counts as success.
  std::filesystem::remove(DefaultTablePath(), error);
  return !error;
}

}  // namespace

// Replaces the previous hook; an empty function switches the closing off.
void SetCloseDefaultTableHook(std::function<void()> hook) { CloseDefaultTableHookSlot() = std::move(hook); }

void CloseDefaultTableDocument() {
  // Calling an empty std::function throws, hence the test.
  if (CloseDefaultTableHookSlot()) CloseDefaultTableHookSlot()();
}

// ---- Text into a table ----

std::vector<std::string> SelectedParagraphCodes(const TDoc& doc) {
  // Gets one string of 8-bit codes for each selected paragraph. No selection, or one that does not
  // fit the document, gives an empty result, which the functions below accept.
  std::vector<std::string> pars;
  if (!doc.HasSelection() || doc.Selection->Count() < 1) return pars;
  const TDocPos s = doc.Selection->Range(0).Start;
  // Several ranges are taken as one stretch, from the start of the first to the end of the last.
  const TDocPos e = doc.Selection->Range(doc.Selection->Count() - 1).End;
  if (s.Par < 0 || e.Par >= doc.ParCount() || e.Par < s.Par) return pars;
  // A selection that ends at the very start of a later paragraph takes nothing from it: from
  // paragraph 3 to offset 0 of paragraph 6, the last one used is 5.
  const int32_t last = e.Offset == 0 && e.Par > s.Par ? e.Par - 1 : e.Par;
  for (int32_t p = s.Par; p <= last; ++p) {
    const TPar& par = *doc.Par(p);
    const int32_t textEnd = std::max(0, par.Length() - 1);  // before the mark
    const int32_t from = p == s.Par ? std::clamp(s.Offset, 0, textEnd) : 0;
    // The lower bound is from, so the slice cannot have a negative length; the bounds on both ends
    // also keep the paragraph mark out.
    const int32_t to = p == e.Par ? std::clamp(e.Offset, from, textEnd) : textEnd;
    const auto* codes = reinterpret_cast<const char*>(par.Codes.Data());
    // An empty paragraph still adds an empty string, because the number of strings decides the
    // number of rows.
    pars.emplace_back(codes + from, codes + to);
  }
  return pars;
}

int32_t CountTableSeparators(const std::string& codes, int32_t separator) {
  int32_t n = 0;
  for (char c : codes)
    if (TableSeparatorMatches(static_cast<uint8_t>(c), separator)) ++n;
  return n;
}

int32_t DetectTextTableSeparator(const std::vector<std::string>& pars) {
  if (pars.empty()) return kTableSepParagraphs;
  // The order sets the priority. For "a,b-c" and "d,e" the comma occurs once in each and is chosen
  // before the hyphen is looked at. For "a,b" and "c,d,e" the comma counts 1 and 2 differ, no
  // hyphen is found, and paragraph marks are used.
  for (int32_t candidate : {kTableSepTab, kTableSepComma, int32_t{'-'}}) {
    const int32_t first = CountTableSeparators(pars.front(), candidate);
    // A candidate absent from the first paragraph would otherwise match text that does not contain
    // it at all.
    if (first == 0) continue;
    const bool same = std::all_of(pars.begin(), pars.end(), [&](const std::string& par) {
      return CountTableSeparators(par, candidate) == first;
    });
    if (same) return candidate;
  }
  return kTableSepParagraphs;
}

void ProposeTextTableSize(const std::vector<std::string>& pars, int32_t separator, bool columnsTyped,
                          int32_t& columns, int32_t& rows) {
  // Without any text the proposal still has one row, the least that the edits accept.
  const int32_t count = std::max<int32_t>(1, static_cast<int32_t>(pars.size()));
  rows = count;
  if (columnsTyped) {
    // When typed, columns is an input as well: the user's number is kept, within the limit.
    columns = std::clamp(columns, 1, kMaxRowCells);
    // Each paragraph fills one cell here, so the row count is rounded up: 7 paragraphs in 3
    // columns give (7 + 3 - 1) / 3 = 3 rows.
    if (separator == kTableSepParagraphs) rows = (count + columns - 1) / columns;
    return;
  }
  if (separator == kTableSepParagraphs) {
    columns = 1;
    return;
  }
  // The value -1 means that no paragraph has been counted yet.
  int32_t fewest = -1;
  for (const std::string& par : pars) {
    const int32_t n = CountTableSeparators(par, separator);
    if (fewest < 0 || n < fewest) fewest = n;
  }
  // The paragraph with the fewest separators decides: counts of 3, 1 and 2 give 1 + 1 = 2 columns.
  // With no paragraphs, -1 is raised to 0 and the result is one column.
  columns = std::clamp(std::max(fewest, 0) + 1, 1, kMaxRowCells);
}

int32_t OtherSeparatorCode(const std::string& text, int32_t controlAs) {
  const std::u16string wide = Utf8ToWide(text);
  // Empty text gives the paragraph separator, so both forms that offer a free separator refuse an
  // empty box in CanClose before using it.
  if (wide.empty()) return kTableSepParagraphs;
  const int32_t code = wide.front();
  // A control character cannot serve as a typed separator; the caller says what replaces it.
  return code < 32 ? controlAs : code;
}

std::string SeparatorCodeText(int32_t code) {
  // Codes that cannot be shown as one printable UTF-16 unit fall back to the hyphen; 59, for
  // example, gives ";".
  if (code < 32 || code > 0xFFFF) return "-";
  return WideToUtf8(std::u16string(1, static_cast<char16_t>(code)));
}

// ---- Insert Table ----

TInsTableForm::TInsTableForm(TComponent* owner, TDoc* doc, const TInsTableValues& values)
    : TStdDlgForm(owner), Values(values) {
  const bool convert = Values.ConvertMode;
  SetCaption(convert ? "Convert Text to Table" : "Insert Table");
  SetPosition(poScreenCenter);
  SetClientSize(300, convert ? 214 : 112);
  DlgButtons()->RebuildButtons();

  // Created in both modes and merely hidden when inserting, so the button pointers are valid in
  // either.
  SeparatePanel = PlacePlainPanel(this, this, 8, 8, 284, 112);
  PlaceLabel(this, SeparatePanel, 0, 0, "Separate text at:");
  ParRadBtn = PlaceControl<TRadioButton>(this, SeparatePanel, 8, 18, 200, 17, "&Paragraph end marks");
  TabRadBtn = PlaceControl<TRadioButton>(this, SeparatePanel, 8, 40, 200, 17, "&Tab characters");
  CommaRadBtn = PlaceControl<TRadioButton>(this, SeparatePanel, 8, 62, 200, 17, "Co&mmas");
  OtherRadBtn = PlaceControl<TRadioButton>(this, SeparatePanel, 8, 86, 70, 17, "&Other:");
  OtherEdt = PlaceControl<TEdit>(this, SeparatePanel, 82, 84, 30, 21);
  OtherEdt->SetMaxLength(1);
  OtherEdt->SetCaption("-");
  SeparatePanel->SetVisible(convert);

  SizePanel = PlacePlainPanel(this, this, 8, convert ? 124 : 8, 284, 54);
  ColEdt = PlaceCountEdit(this, SizePanel, 150, 2, kMaxRowCells);
  PlaceLabel(this, SizePanel, 0, 5, "Number of &columns:", ColEdt);
  // In convert mode the row count follows from the text and needs no limit of its own; when
  // inserting, the user types it and it is bounded.
  RowEdt = PlaceCountEdit(this, SizePanel, 150, 30, convert ? 0x7FFFFFFF : kMaxInsertRows);
  PlaceLabel(this, SizePanel, 0, 33, "Number of &rows:", RowEdt);
  // The panel is narrowed to 230 and moved to (300 - 230) / 2 = 35.
  if (!convert) SizePanel->SetBounds((GetClientWidth() - 230) / 2, 8, 230, 54);  // centred: labels and boxes

  DefBtn = PlaceControl<TSpeedButton>(this, this, 8, GetClientHeight() - 30, 118, 22, "Default Properties");
  DefBtn->SetEnabled(Values.DefaultPropertiesEnabled);
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  DefPopupMenu = new TPopupMenu(this);
  DefMenuItem1 = new TMenuItem(this);
  DefMenuItem1->SetCaption("Edit");
  DefMenuItem1->OnClick = [this](TComponent*) { DefMenuItem1Click(); };
  DefMenuItem2 = new TMenuItem(this);
  DefMenuItem2->SetCaption("Restore");
  DefMenuItem2->OnClick = [this](TComponent*) { DefMenuItem2Click(); };
  DefPopupMenu->Items()->Add(DefMenuItem1);
  DefPopupMenu->Items()->Add(DefMenuItem2);
  DefPopupMenu->OnPopup = [this](TPopupMenu*) { DefPopupMenuPopup(); };

  filling_ = true;
  ColEdt->SetValue(std::clamp(Values.Columns, 1, kMaxRowCells));
  RowEdt->SetValue(std::clamp(Values.Rows, 1, convert ? 0x7FFFFFFF : kMaxInsertRows));
  filling_ = false;

  // Attached after the initial values are set. In insert mode detected_ stays false, so
  // ControlChange returns at once and the two numbers remain independent.
  for (TRadioButton* button : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
    button->OnClick = [this](TControl* s) { ControlChange(s); };
  OtherEdt->OnChange = [this](TControl* s) { ControlChange(s); };
  ColEdt->OnValueChanged = [this](TControl* s) { ControlChange(s); };

  if (convert) {
    RowEdt->SetEnabled(false);
    RowEdt->SetColor(clBtnFace);
    // Without a document the text stays empty, which leads to paragraph marks and a proposal of
    // one column and one row.
    if (doc) pars_ = SelectedParagraphCodes(*doc);
    const int32_t separator = DetectTextTableSeparator(pars_);
    // Checking the button would otherwise run ControlChange before the detection is complete.
    filling_ = true;
    TRadioButton* button = separator == kTableSepTab     ? TabRadBtn
                           : separator == kTableSepComma ? CommaRadBtn
                           : separator == '-'            ? OtherRadBtn
                                                         : ParRadBtn;
    button->SetChecked(true);
    if (separator == '-') OtherEdt->SetCaption("-");
    filling_ = false;
    detected_ = true;
    // The null sender is neither the column edit nor the Other button, so both numbers are
    // proposed and the focus stays where it is. This replaces the column and row values passed in.
    ControlChange(nullptr);
  }
  SetActiveControl(ColEdt);
}

int32_t TInsTableForm::ChosenSeparator() const {
  if (TabRadBtn->Checked()) return kTableSepTab;
  if (CommaRadBtn->Checked()) return kTableSepComma;
  if (OtherRadBtn->Checked()) return OtherSeparatorCode(OtherEdt->GetCaption());
  return kTableSepParagraphs;
}

// Works out the proposed size again after a change of separator or column count.
void TInsTableForm::ControlChange(TControl* sender) {
  if (!detected_ || filling_) return;
  // An unfinished or invalid column number leaves the last proposal alone.
  if (sender == ColEdt && !ColEdt->IsValid()) return;
  const bool other = OtherRadBtn->Checked();
  OtherEdt->SetEnabled(other);
  OtherEdt->SetColor(other ? clWindow : clBtnFace);
  if (other && sender == OtherRadBtn) FocusWhenShown(OtherEdt);
  const int32_t separator = ChosenSeparator();
  // A typed column count is kept and just the rows follow. Choosing another separator afterwards
  // proposes a new column count.
  const bool typed = sender == ColEdt;
  int32_t columns = ColEdt->Value(), rows = RowEdt->Value();
  ProposeTextTableSize(pars_, separator, typed, columns, rows);
  // Setting the column value reports a change, which would lead back into this method; the flag
  // stops that.
  filling_ = true;
  if (!typed) ColEdt->SetValue(columns);
  RowEdt->SetValue(rows);
  filling_ = false;
}

void TInsTableForm::DefBtnClick(TControl*) {
  // Opens the menu at the button's lower left corner.
  const TPoint at = DefBtn->ClientToScreen(TPoint{0, DefBtn->Height()});
  DefPopupMenu->Popup(at.X, at.Y);
}

void TInsTableForm::DefPopupMenuPopup() {
  std::error_code error;
  // Looked up each time the menu opens, as the file may come or go while the dialog is up. The
  // error_code form gives false on failure instead of throwing.
  Values.RestoreEnabled = std::filesystem::exists(DefaultTablePath(), error);
  DefMenuItem2->SetEnabled(Values.RestoreEnabled);
}

void TInsTableForm::DefMenuItem1Click() {
  // Leaves the dialog as if cancelled, with the flag telling the two cases apart.
  Values.EditDefaultChosen = true;
  SetModalResult(mrCancel);
}

void TInsTableForm::DefMenuItem2Click() {
  if (!Values.RestoreEnabled) return;
  if (ShowMessageBox(kRestoreDefaultTableQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  DeleteDefaultTableFile();
  Values.RestoreEnabled = false;
  DefMenuItem2->SetEnabled(false);
}

bool TInsTableForm::CanClose() {
  if (!CountEditValid(ColEdt) || !CountEditValid(RowEdt)) return false;
  // An empty box would otherwise pass as the paragraph separator without the user having chosen
  // it.
  if (Values.ConvertMode && OtherRadBtn->Checked() && OtherEdt->GetCaption().empty()) {
    ShowMessageBox(kSpecifySeparatorText, mkInformation, kButtonsOK);
    FocusWhenShown(OtherEdt);
    return false;
  }
  // Values are stored after all checks have passed, so a refused OK leaves the earlier ones.
  Values.Columns = ColEdt->Value();
  Values.Rows = RowEdt->Value();
  if (Values.ConvertMode) Values.Separator = ChosenSeparator();
  return true;
}

void TInsTableForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteInsertTableDialog(TDoc* doc, TInsTableValues& values) {
  TInsTableForm form(nullptr, doc, values);
  const bool ok = form.ShowModal() == mrOk;
  // These two go back even on cancel: after a false result the caller must look at
  // EditDefaultChosen to learn that editing the default table was asked for.
  values.EditDefaultChosen = form.Values.EditDefaultChosen;
  values.RestoreEnabled = form.Values.RestoreEnabled;
  if (!ok) return false;
  values = form.Values;
  return true;
}

// ---- Split Cells ----

std::vector<TSplitRowCells> RowsWithSelectedCells(TDoc& doc) {
  std::vector<TSplitRowCells> result;
  // The start of the first selected range, or else the caret, decides which table is examined.
  // Outside a table the result is empty.
  const int32_t anchor = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  if (anchor < 0 || anchor >= doc.ParCount() || !IsTableParagraph(doc, anchor)) return result;
  // A caret becomes a range of zero length, so the loop below needs no separate case for it.
  std::vector<TDocRange> ranges;
  if (doc.HasSelection())
    for (int32_t r = 0; r < doc.Selection->Count(); ++r) ranges.push_back(doc.Selection->Range(r));
  else
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
  auto before = [](const TDocPos& x, const TDocPos& y) {
    return x.Par < y.Par || (x.Par == y.Par && x.Offset < y.Offset);
  };
  for (const TRowInfo& info : TableRowInfos(doc, anchor)) {
    TSplitRowCells row{info.CellCount(), 0};
    // A cell counts when it overlaps or just touches a range, so a caret at either edge of a cell
    // selects it.
    for (const TDocRange& cell : info.Cells)
      for (const TDocRange& range : ranges)
        if (!before(cell.End, range.Start) && !before(range.End, cell.Start)) {
          // Leaving the loop here counts a cell once even if several ranges reach it.
          ++row.Selected;
          break;
        }
    if (row.Selected > 0) result.push_back(row);
  }
  return result;
}

bool SplitKeepsRowLimit(const std::vector<TSplitRowCells>& rows, int32_t columns) {
  // One column per cell adds nothing to a row, so even a full row passes.
  if (columns < 2) return true;
  return std::all_of(rows.begin(), rows.end(), [columns](const TSplitRowCells& row) {
    // Each selected cell turns into the given number of cells: a row of 5 with 2 selected, split
    // into 3 columns, gets 5 + 2 * 2 = 9. A row may reach kMaxRowCells exactly. The 64-bit sum
    // cannot overflow with 32-bit inputs.
    return int64_t{row.Cells} + int64_t{columns - 1} * row.Selected < kMaxRowCells + 1;
  });
}

TSplitCellsForm::TSplitCellsForm(TComponent* owner, TDoc* doc, int32_t columns, int32_t rows, int32_t maximum)
    : TStdDlgForm(owner) {
  SetCaption("Split Cells");
  SetPosition(poScreenCenter);
  SetClientSize(230, 104);
  DlgButtons()->RebuildButtons();
  // A maximum below 1 is raised, because std::clamp needs an upper bound that is not below the
  // lower one.
  const int32_t top = std::max(1, maximum);
  ColEdt = PlaceCountEdit(this, this, 150, 10, top);
  PlaceLabel(this, this, 10, 13, "Number of &columns:", ColEdt);
  RowEdt = PlaceCountEdit(this, this, 150, 38, top);
  PlaceLabel(this, this, 10, 41, "Number of &rows:", RowEdt);
  ColEdt->SetValue(std::clamp(columns, 1, top));
  RowEdt->SetValue(std::clamp(rows, 1, top));
  // Without a document the list stays empty and the row limit check passes for any column count.
  if (doc) Rows = RowsWithSelectedCells(*doc);
  SetActiveControl(ColEdt);
}

bool TSplitCellsForm::CanClose() {
  if (!CountEditValid(ColEdt) || !CountEditValid(RowEdt)) return false;
  // Just the column count is tested, since splitting into rows does not make a row wider.
  if (!SplitKeepsRowLimit(Rows, ColEdt->Value())) {
    ShowMessageBox(kSplitTooManyColumnsText, mkWarning, kButtonsOK);
    FocusWhenShown(ColEdt);
    return false;
  }
  return true;
}

void TSplitCellsForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteSplitCellsDialog(TDoc* doc, int32_t& columns, int32_t& rows, int32_t maximum) {
  TSplitCellsForm form(nullptr, doc, columns, rows, maximum);
  // On cancel both numbers keep the values the caller passed in.
  if (form.ShowModal() != mrOk) return false;
  columns = form.ColEdt->Value();
  rows = form.RowEdt->Value();
  return true;
}

// ---- Insert Cells and Delete Cells ----

TInsCellsForm::TInsCellsForm(TComponent* owner, bool down) : TStdDlgForm(owner) {
  SetCaption("Insert Cells");
  SetPosition(poScreenCenter);
  SetClientSize(230, 96);
  DlgButtons()->RebuildButtons();
  RightRadBtn = PlaceControl<TRadioButton>(this, this, 16, 12, 200, 17, "Shift cells &right");
  DnRadBtn = PlaceControl<TRadioButton>(this, this, 16, 36, 200, 17, "Shift cells &down");
  (down ? DnRadBtn : RightRadBtn)->SetChecked(true);
}

bool ExecuteInsertCellsDialog(bool& down) {
  TInsCellsForm form(nullptr, down);
  if (form.ShowModal() != mrOk) return false;
  // The two buttons exclude each other and one is checked from the start, so false means shifting
  // right.
  down = form.DnRadBtn->Checked();
  return true;
}

TDelCellsForm::TDelCellsForm(TComponent* owner, bool left) : TStdDlgForm(owner) {
  SetCaption("Delete Cells");
  SetPosition(poScreenCenter);
  SetClientSize(230, 96);
  DlgButtons()->RebuildButtons();
  LeftRadBtn = PlaceControl<TRadioButton>(this, this, 16, 12, 200, 17, "Shift cells &left");
  UpRadBtn = PlaceControl<TRadioButton>(this, this, 16, 36, 200, 17, "Shift cells &up");
  (left ? LeftRadBtn : UpRadBtn)->SetChecked(true);
}

bool ExecuteDeleteCellsDialog(bool& left) {
  TDelCellsForm form(nullptr, left);
  if (form.ShowModal() != mrOk) return false;
  // False means shifting up; the answer is written on OK alone.
  left = form.LeftRadBtn->Checked();
  return true;
}

// ---- Convert Table to Text ----

TTableToTextForm::TTableToTextForm(TComponent* owner, int32_t separator) : TStdDlgForm(owner) {
  SetCaption("Convert Table to Text");
  SetPosition(poScreenCenter);
  SetClientSize(250, 150);
  DlgButtons()->RebuildButtons();
  PlaceLabel(this, this, 8, 8, "Separate cell text with:");
  ParRadBtn = PlaceControl<TRadioButton>(this, this, 16, 28, 200, 17, "&Paragraph end marks");
  TabRadBtn = PlaceControl<TRadioButton>(this, this, 16, 50, 200, 17, "&Tab characters");
  CommaRadBtn = PlaceControl<TRadioButton>(this, this, 16, 72, 200, 17, "&Commas");
  OtherRadBtn = PlaceControl<TRadioButton>(this, this, 16, 96, 70, 17, "&Other:");
  Edt = PlaceControl<TEdit>(this, this, 90, 94, 30, 21);
  Edt->SetMaxLength(1);
  Edt->SetCaption("-");
  // Paragraph marks and the comma are tested before the general rule, under which any remaining
  // code below 32 shows as tab. Other codes go into the free box: 59 selects Other with ";".
  TRadioButton* preset = separator == kTableSepParagraphs ? ParRadBtn
                         : separator == kTableSepComma    ? CommaRadBtn
                         : separator < 32                 ? TabRadBtn
                                                          : OtherRadBtn;
  if (preset == OtherRadBtn) Edt->SetCaption(SeparatorCodeText(separator));
  preset->SetChecked(true);
  for (TRadioButton* button : {ParRadBtn, TabRadBtn, CommaRadBtn, OtherRadBtn})
    button->OnClick = [this](TControl* s) { RadBtnClick(s); };
  // The handlers were attached after the preset was checked, so this call sets the state of the
  // box. With a null sender it does not move the focus.
  RadBtnClick(nullptr);
}

void TTableToTextForm::RadBtnClick(TControl* sender) {
  const bool other = OtherRadBtn->Checked();
  Edt->SetEnabled(other);
  Edt->SetColor(other ? clWindow : clBtnFace);
  // The focus moves to the box when the user picks Other, not when the form sets itself up.
  if (other && sender == OtherRadBtn) FocusWhenShown(Edt);
}

int32_t TTableToTextForm::ChosenSeparator() const {
  if (ParRadBtn->Checked()) return kTableSepParagraphs;
  if (CommaRadBtn->Checked()) return kTableSepComma;
  // A control character in the box is taken as a tab, in line with the preset rule in the
  // constructor.
  if (OtherRadBtn->Checked()) return OtherSeparatorCode(Edt->GetCaption(), kTableSepTab);
  return kTableSepTab;
}

bool TTableToTextForm::CanClose() {
  // Without this check an empty box would come out as paragraph marks.
  if (OtherRadBtn->Checked() && Edt->GetCaption().empty()) {
    ShowMessageBox(kSpecifySeparatorText, mkInformation, kButtonsOK);
    FocusWhenShown(Edt);
    return false;
  }
  return true;
}

void TTableToTextForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteTableToTextDialog(int32_t& separator) {
  TTableToTextForm form(nullptr, separator);
  if (form.ShowModal() != mrOk) return false;
  // Both the input and the result are separator codes of the same kind, so a caller can keep the
  // result as the next preset.
  separator = form.ChosenSeparator();
  return true;
}

}  // namespace qv
