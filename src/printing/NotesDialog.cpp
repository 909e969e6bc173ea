/*
 * Runs the footnote and endnote dialog and the smaller dialog that converts one kind of note into
 * the other. The form edits its own copies of both settings records: each change of a control goes
 * through ControlChange into the record of the current kind, and FillControls then redraws the
 * controls from it. The Live flag keeps that redrawing from being taken for user input.
 * ShowFootnoteDialog copies the results back to the caller only on Insert or Apply, while a
 * conversion changes the document at once. The last scope and symbol, and the two hooks to other
 * dialogs, are shared by all openings.
 */
#include "printing/NotesDialog.h"

#include <algorithm>
#include <memory>

#include "document/content/Notes.h"
#include "document/editing/ActionEntry.h"
#include "document/model/FieldResults.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "framework/ComboBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/WideControls.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

// Replaced by the chosen scope at each accepted dialog outside section mode, and offered as the
// preference at the next opening.
int32_t gNotesLastScope = atPreferFirst;
// The symbol picked last; it seeds the next pick and supplies the character set of a symbol mark
// in ResultOptions.
TSymbolChoice gLastNoteSymbol{};
// While a hook is empty, the button that needs it does nothing.
TPickSymbolHook gPickSymbol;
TFontFormatDialogHook gFontFormatDialog;

constexpr const char* kNotesDialogFont = "MS Shell Dlg 2";
constexpr const char* kNumberSampleFont = "Arial";
constexpr int32_t kNumberFormats[] = {0, 1, 2, 3, 4, 9};
constexpr int32_t kMaxNoteStart = 16383;

// The value travels in the item's object slot, so the code reads choices by value and does not
// depend on their text or position.
void AddValued(TComboBox* list, const char* text, int32_t value) {
  list->Items()->AddObject(text, TList::FromInt(value));
}
// Gives -1 for an index outside the list, which includes a list with nothing chosen; callers take
// that as "no value".
int32_t ValueAt(TComboBox* list, int32_t index) {
  if (index < 0 || index >= list->Items()->GetCount()) return -1;
  return static_cast<int32_t>(TList::ToInt(list->Items()->GetObject(index)));
}
int32_t ChosenValue(TComboBox* list) { return ValueAt(list, list->GetItemIndex()); }
// Selects the first item holding the value. A value the list does not offer leaves index at -1 and
// so clears the selection.
void ShowValue(TComboBox* list, int32_t value) {
  int32_t index = -1;
  for (int32_t i = 0; i < list->Items()->GetCount() && index < 0; ++i)
    if (ValueAt(list, i) == value) index = i;
  list->SetItemIndex(index);
}

bool DocHasNotes(TDoc& doc, int32_t story) {
  // The field index is brought up to date before the notes are listed, since edits may have come
  // after its last update.
  UpdateFieldIndex(doc);
  std::vector<TField*> notes;
  ListNoteFields(doc, notes, story);
  return !notes.empty();
}

}  // namespace

// Hands back the hook that was installed before, so a caller can restore it.
TPickSymbolHook SetPickSymbolHook(TPickSymbolHook hook) {
  TPickSymbolHook previous = std::move(gPickSymbol);
  gPickSymbol = std::move(hook);
  return previous;
}
TFontFormatDialogHook SetFontFormatDialogHook(TFontFormatDialogHook hook) {
  TFontFormatDialogHook previous = std::move(gFontFormatDialog);
  gFontFormatDialog = std::move(hook);
  return previous;
}
int32_t NotesLastScope() { return gNotesLastScope; }
void SetNotesLastScope(int32_t scope) { gNotesLastScope = scope; }
const TSymbolChoice& LastNoteSymbol() { return gLastNoteSymbol; }
void ResetNotesDialogState() {
  gNotesLastScope = atPreferFirst;
  gLastNoteSymbol = {};
}

// ---- The note dialog ----

TFootnoteFrm::TFootnoteFrm(TComponent* owner, TDoc* doc, const TNoteSettings& footnotes,
                           const TNoteSettings& endnotes, bool optionsMode, bool sectionMode,
                           const TNoteDialogOptions& options)
    : TFormEx(owner), Doc(doc), Foot(footnotes), End(endnotes), Options(options),
      OptionsMode(optionsMode), SectionMode(sectionMode) {
  SetCaption("Footnote & Endnote");
  SetHelpContext(kNotesHelpContext);
  // Anything other than 2 opens on footnotes, so Kind is 1 or 2 from the start.
  Kind = options.NoteKind == 2 ? 2 : 1;

  auto* location = PlaceControl<TGroupBox>(this, this, 8, 4, 340, 76, "Location");
  FootRadBtn = PlaceControl<TRadioButton>(this, location, 12, 20, 110, 17, "&Footnotes:");
  FootLocatCmbBx = PlaceControl<TComboBox>(this, location, 130, 18, 196, 21);
  EndRadBtn = PlaceControl<TRadioButton>(this, location, 12, 48, 110, 17, "&Endnotes:");
  EndLocatCmbBx = PlaceControl<TComboBox>(this, location, 130, 46, 196, 21);
  FootLocatCmbBx->SetStyle(csDropDownList);
  EndLocatCmbBx->SetStyle(csDropDownList);
  // The numbers are the Position values stored in the settings; footnotes use 1 and 2, endnotes 0
  // and 3, so neither list can show the other's places.
  AddValued(FootLocatCmbBx, "Bottom of page", 1);
  AddValued(FootLocatCmbBx, "Below text", 2);
  AddValued(EndLocatCmbBx, "End of section", 0);
  AddValued(EndLocatCmbBx, "End of document", 3);

  FormatGrpBx = PlaceControl<TGroupBox>(this, this, 8, 86, 340, 136, "Format");
  NumFmtCmbBx = PlaceControl<TComboBox>(this, FormatGrpBx, 110, 20, 216, 21);
  NumFmtCmbBx->SetStyle(csDropDownList);
  NumFmtLbl = PlaceLabel(this, FormatGrpBx, 12, 23, "Number for&mat:", NumFmtCmbBx);
  CustomMarkEdtW = PlaceControl<TEditW>(this, FormatGrpBx, 110, 48, 100, 21);
  CustomMarkLbl = PlaceLabel(this, FormatGrpBx, 12, 51, "&Custom mark:", CustomMarkEdtW);
  SymbBtn = PlaceControl<TButton>(this, FormatGrpBx, 226, 47, 100, 23, "&Symbol...");
  StartAtUpDnEdt = PlaceControl<TUpDownEdit>(this, FormatGrpBx, 110, 76, 84, 21);
  StartAtLbl = PlaceLabel(this, FormatGrpBx, 12, 79, "S&tart at:", StartAtUpDnEdt);
  FntBtn = PlaceControl<TButton>(this, FormatGrpBx, 226, 75, 100, 23, "F&ont...");
  NumberingCmbBx = PlaceControl<TComboBox>(this, FormatGrpBx, 110, 104, 216, 21);
  NumberingCmbBx->SetStyle(csDropDownList);
  NumberingLbl = PlaceLabel(this, FormatGrpBx, 12, 107, "&Numbering:", NumberingCmbBx);

  ApplyCmbBx = PlaceControl<TComboBox>(this, this, 130, 230, 218, 21);
  ApplyCmbBx->SetStyle(csDropDownList);
  ApplyLbl = PlaceLabel(this, this, 8, 233, "Appl&y changes to:", ApplyCmbBx);

  ConvertBtn = PlaceControl<TButton>(this, this, 8, 262, 80, 23, "Con&vert...");
  InsBtn = PlaceControl<TButton>(this, this, 114, 262, 74, 23, "&Insert");
  CancelBtn = PlaceControl<TButton>(this, this, 194, 262, 74, 23, "Cancel");
  ApplyBtn = PlaceControl<TButton>(this, this, 274, 262, 74, 23, "&Apply");
  InsBtn->SetDefault(true);
  CancelBtn->SetCancel(true);
  CancelBtn->SetModalResult(mrCancel);

  // The number formats, each written as its first seven numbers.
  for (int32_t code : kNumberFormats) {
    std::string sample;
    // A format with plain digits reads "1, 2, 3, 4, 5, 6, 7, ..." in the list.
    for (int32_t n = 1; n <= 7; ++n) sample += ListNumberToText(n, code) + ", ";
    sample += "...";
    AddValued(NumFmtCmbBx, sample.c_str(), code);
  }
  NumFmtCmbBx->Font().ApplyFaceName(kNumberSampleFont);
  StartAtUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  StartAtUpDnEdt->Increment = 1;
  StartAtUpDnEdt->Min = 1;
  StartAtUpDnEdt->Max = kMaxNoteStart;
  StartAtUpDnEdt->Font().ApplyFaceName(kNumberSampleFont);
  StartAtUpDnEdt->AttachUpDown();

  for (TButton* b : {SymbBtn, FntBtn, InsBtn, ApplyBtn, ConvertBtn})
    b->OnClick = [this](TControl* s) { BtnClick(s); };
  // A click switches the kind, and a double click goes to BtnClick, where it counts as Insert.
  for (TRadioButton* r : {FootRadBtn, EndRadBtn}) {
    r->OnClick = [this](TControl* s) { ControlChange(s); };
    r->OnDblClick = [this](TControl* s) { BtnClick(s); };
  }
  for (TComboBox* c : {FootLocatCmbBx, EndLocatCmbBx, NumFmtCmbBx, NumberingCmbBx})
    c->OnChange = [this](TControl* s) { ControlChange(s); };
  CustomMarkEdtW->OnChange = [this](TControl* s) { ControlChange(s); };
  StartAtUpDnEdt->OnValueChanged = [this](TControl* s) { ControlChange(s); };

  if (!Options.CustomMark.empty()) {
    CustomMarkEdtW->SetTextW(Options.CustomMark);
    if (!Options.MarkFontName.empty()) {
      // The font and the flag are set after the text, because ControlChange puts the dialog font
      // back and clears MarkIsSymbol whenever it handles a change of the mark.
      CustomMarkEdtW->Font().ApplyFaceName(Options.MarkFontName);
      MarkIsSymbol = true;
    }
  }

  // Section mode has no scope to choose and nothing to insert, so the list stays unfilled and the
  // Apply button acts as OK and default.
  if (SectionMode) {
    ApplyBtn->SetCaption("OK");
    ApplyBtn->SetDefault(true);
    InsBtn->SetDefault(false);
  } else if (Doc) {
    TStringList choices;
    int32_t preferred = Doc->GetApplyToChoices(gNotesLastScope, choices);
    auto offered = [&choices](int32_t scope) { return choices.IndexOfObject(TList::FromInt(scope)) >= 0; };
    // These two scopes are not used as the preselection: selected sections take their place when
    // the list offers them, otherwise the whole document.
    if (preferred == atThisPointForward || preferred == atSelectedText)
      preferred = offered(atSelectedSections) ? atSelectedSections : atWholeDocument;
    ApplyCmbBx->SetItems(&choices);
    const int32_t index = choices.IndexOfObject(TList::FromInt(preferred));
    // A preferred scope missing from the list gives index -1, which is raised to the first item;
    // an empty list keeps no selection.
    ApplyCmbBx->SetItemIndex(choices.GetCount() > 0 ? std::max(index, 0) : -1);
    // Notes can be inserted from the main text only. Settings can still be applied elsewhere, and
    // the disabled mark box makes ResultOptions pass the incoming mark through unchanged.
    if (SelectionStory(*Doc) != stMain) {
      CustomMarkLbl->SetEnabled(false);
      CustomMarkEdtW->SetEnabled(false);
      SymbBtn->SetEnabled(false);
      InsBtn->SetEnabled(false);
    }
    ConvertBtn->SetEnabled(DocHasNotes(*Doc, stFootnotes) || DocHasNotes(*Doc, stEndnotes));
  } else {
    ConvertBtn->SetEnabled(false);
  }
  if (OptionsMode || SectionMode) InsBtn->SetVisible(false);
  // Insert is hidden in this mode, so the default role moves to Apply and the Enter key still has
  // a visible button.
  if (OptionsMode && !SectionMode) {
    ApplyBtn->SetDefault(true);
    InsBtn->SetDefault(false);
  }
  // The rows are laid out before the controls are filled, because the start box's companion
  // buttons and the mode's visible rows are settled there.
  ArrangeRows();
  FillControls();
}

// Stacks the visible rows and closes the gaps of the hidden ones. With the mark row, y runs 20,
// 48, 76, 104 and ends at 132, so the group is 136 high, the scope row stands at 86 + 136 + 8 =
// 230 and the buttons at 262. In options mode the mark row drops out, the group shrinks to 108 and
// the buttons move up to 234.
void TFootnoteFrm::ArrangeRows() {
  const bool markRow = !OptionsMode && !SectionMode;
  const bool applyRow = !SectionMode;
  for (TControl* c : std::initializer_list<TControl*>{CustomMarkLbl, CustomMarkEdtW, SymbBtn})
    c->SetVisible(markRow);
  int32_t y = 20;
  // Labels sit 3 pixels lower to line up with the text in the box, and a button, 2 pixels taller
  // than the box, starts 1 pixel higher to stay centred on it.
  auto row = [&y](TLabel* label, TControl* first, TControl* second) {
    label->SetTop(y + 3);
    first->SetTop(y);
    if (second) second->SetTop(y - 1);
    y += 28;
  };
  row(NumFmtLbl, NumFmtCmbBx, nullptr);
  if (markRow) row(CustomMarkLbl, CustomMarkEdtW, SymbBtn);
  row(StartAtLbl, StartAtUpDnEdt, FntBtn);
  // The arrows are a separate control, so they have to be moved along with their edit box.
  if (StartAtUpDnEdt->UpDown()) StartAtUpDnEdt->UpDown()->SetTop(StartAtUpDnEdt->Top());
  row(NumberingLbl, NumberingCmbBx, nullptr);
  FormatGrpBx->SetHeight(y + 4);
  int32_t bottom = FormatGrpBx->Top() + FormatGrpBx->Height() + 8;
  ApplyLbl->SetVisible(applyRow);
  ApplyCmbBx->SetVisible(applyRow);
  if (applyRow) {
    ApplyLbl->SetTop(bottom + 3);
    ApplyCmbBx->SetTop(bottom);
    bottom += 32;
  }
  for (TButton* b : {ConvertBtn, InsBtn, CancelBtn, ApplyBtn}) b->SetTop(bottom);
  if (SectionMode) {
    // OK and Cancel only: OK widened where Insert and Cancel stood, Cancel in Convert's
    // place at the right.
    ConvertBtn->SetVisible(false);
    ApplyBtn->SetBounds(154, bottom, 110, 23);
    CancelBtn->SetBounds(274, bottom, 74, 23);
  } else if (OptionsMode) {
    // Apply and Cancel exchange places and tab order.
    ApplyBtn->SetLeft(194);
    CancelBtn->SetLeft(274);
    ApplyBtn->SetTabOrder(CancelBtn->GetTabOrder());
  }
  SetClientSize(356, bottom + 23 + 8);
}

// With nothing chosen, as in section mode where the list is never filled, the scope is the whole
// document.
int32_t TFootnoteFrm::ChosenScope() {
  const int32_t value = ChosenValue(ApplyCmbBx);
  return value < 0 ? atWholeDocument : value;
}

void TFootnoteFrm::FillControls() {
  // Setting the controls below can fire their change handlers. While Live is false ControlChange
  // returns at once, so half-filled controls are not written back into the records.
  Live = false;
  FootRadBtn->SetChecked(Kind == 1);
  EndRadBtn->SetChecked(Kind == 2);
  ShowValue(FootLocatCmbBx, Foot.Position);
  ShowValue(EndLocatCmbBx, End.Position);
  FootLocatCmbBx->SetEnabled(Kind == 1);
  EndLocatCmbBx->SetEnabled(Kind == 2);
  TNoteSettings& current = Current();
  ShowValue(NumFmtCmbBx, current.NumberFormat);

  // Formats 0 to 4 are shown as they are, and any other number is displayed as 9. The stored
  // NumberFormat is left alone.
  const int32_t display = current.NumberFormat >= 0 && current.NumberFormat <= 4 ? current.NumberFormat : 9;
  if (display != startDisplayFormat_) {
    // The text in the box was written in the old format, so it is emptied before the format
    // changes.
    StartAtUpDnEdt->SetEmpty(true);
    StartAtUpDnEdt->NumberFormat = display;
    startDisplayFormat_ = display;
  }
  // The box is rewritten only when it does not already show the stored number. When the user types
  // 12, ControlChange stores 12 and this refill leaves the text being typed alone.
  if (!(StartAtUpDnEdt->IsValid() && !StartAtUpDnEdt->GetCaption().empty() &&
        StartAtUpDnEdt->Value() == current.StartNumber)) {
    if (StartAtUpDnEdt->Empty()) StartAtUpDnEdt->SetEmpty(false);
    const bool check = StartAtUpDnEdt->CheckRange;
    // A stored number may lie outside the box's range, such as 0 below the minimum of 1. Checking
    // is off while it is put in, and the earlier setting is restored afterwards.
    StartAtUpDnEdt->CheckRange = false;
    StartAtUpDnEdt->SetValue(current.StartNumber);
    StartAtUpDnEdt->UpdateText();
    StartAtUpDnEdt->CheckRange = check;
  }

  // Rebuilt at each fill because restarting on each page is offered for footnotes only. An endnote
  // record that carries 2 therefore shows no selection.
  NumberingCmbBx->Items()->Clear();
  AddValued(NumberingCmbBx, "Continuous", 0);
  AddValued(NumberingCmbBx, "Restart each section", 1);
  if (Kind == 1) AddValued(NumberingCmbBx, "Restart each page", 2);
  ShowValue(NumberingCmbBx, current.Numbering);
  Live = true;
}

void TFootnoteFrm::ControlChange(TControl* sender) {
  if (!Live) return;
  TNoteSettings& current = Current();
  // The test for 0 or more keeps the -1 of an empty selection out of the record; the lists below
  // are guarded in the same way.
  if (sender == FootLocatCmbBx && ChosenValue(FootLocatCmbBx) >= 0) Foot.Position = ChosenValue(FootLocatCmbBx);
  if (sender == EndLocatCmbBx && ChosenValue(EndLocatCmbBx) >= 0) End.Position = ChosenValue(EndLocatCmbBx);
  if (sender == NumFmtCmbBx && ChosenValue(NumFmtCmbBx) >= 0) current.NumberFormat = ChosenValue(NumFmtCmbBx);
  if (sender == StartAtUpDnEdt) {
    // Unfinished or empty text keeps the last good number and skips the refill, so the user can go
    // on typing.
    if (!StartAtUpDnEdt->IsValid() || StartAtUpDnEdt->GetCaption().empty()) return;
    current.StartNumber = StartAtUpDnEdt->Value();
  }
  if (sender == NumberingCmbBx) {
    const int32_t numbering = ChosenValue(NumberingCmbBx);
    if (numbering >= 0 && (Kind == 1 || numbering != 2)) current.Numbering = static_cast<uint8_t>(numbering);
  }
  // The kind changes after the values are stored, and the fill at the end then shows the record of
  // the newly chosen kind.
  if (FootRadBtn->Checked()) Kind = 1;
  else if (EndRadBtn->Checked()) Kind = 2;
  if (sender == CustomMarkEdtW) {
    // A mark typed by hand is ordinary text, so the font of an earlier symbol no longer applies to
    // it.
    CustomMarkEdtW->Font().ApplyFaceName(kNotesDialogFont);
    MarkIsSymbol = false;
  }
  FillControls();
}

TNoteDialogOptions TFootnoteFrm::ResultOptions() {
  // Starts from the options held by the form, which include font changes made with the Font
  // button; the mark is replaced only when its row is in use.
  TNoteDialogOptions result = Options;
  result.NoteKind = Kind;
  if (!SectionMode && !OptionsMode && CustomMarkEdtW->Enabled()) {
    result.CustomMark = CustomMarkEdtW->GetTextW();
    // A mark keeps its font only when it came as a symbol. Typed or empty marks go back with no
    // font name and the default character set.
    if (MarkIsSymbol && !result.CustomMark.empty()) {
      result.MarkFontName = CustomMarkEdtW->Font().FaceName();
      result.MarkCharset = gLastNoteSymbol.Charset;
    } else {
      result.MarkFontName.clear();
      result.MarkCharset = kDefaultCharset;
    }
  }
  return result;
}

void TFootnoteFrm::BtnClick(TControl* sender) {
  if (sender == SymbBtn) {
    if (!gPickSymbol) return;
    TSymbolChoice choice = gLastNoteSymbol;
    // Cancelling, or a symbol with code 0, keeps both the present mark and the remembered symbol.
    if (!gPickSymbol(choice) || choice.Code == 0) return;
    gLastNoteSymbol = choice;
    // Setting the text would otherwise reach ControlChange, which treats it as typing and would
    // remove the symbol's font and flag.
    Live = false;
    CustomMarkEdtW->Font().ApplyFaceName(choice.FontName);
    CustomMarkEdtW->SetTextW(std::u16string(1, static_cast<char16_t>(choice.Code)));
    Live = true;
    MarkIsSymbol = true;
    return;
  }
  if (sender == FntBtn) {
    if (!gFontFormatDialog) return;
    // The hook works on the format inside the form's Options, so a change reaches the caller
    // through ResultOptions and is dropped if the dialog is cancelled.
    TCharFormat& format = Kind == 2 ? Options.EndnoteFormat : Options.FootnoteFormat;
    gFontFormatDialog(format, StartAtUpDnEdt->GetCaption(), kNoteFontHelpContext);
    return;
  }
  if (sender == ConvertBtn) {
    // A conversion is already carried out in the document and closing the form does not take it
    // back, so the button no longer says Cancel.
    if (Doc && ShowConvertNotesDialog(*Doc)) CancelBtn->SetCaption("Close");
    return;
  }
  const bool insert = sender == InsBtn || sender == FootRadBtn || sender == EndRadBtn;
  // A double click on a radio button arrives here even while Insert is hidden or disabled, and
  // must not insert then.
  if (insert && (!InsBtn->Visible() || !InsBtn->Enabled())) return;
  if (!insert && sender != ApplyBtn) return;
  // The dialog stays open on an invalid start number, since the record still holds the last valid
  // one and not what the box shows.
  if (!StartAtUpDnEdt->IsValid()) {
    StartAtUpDnEdt->ReportInvalid();
    return;
  }
  // Both buttons close with mrOk; Result is what tells the caller whether to insert a note or just
  // apply the settings.
  Result = insert ? ndInsert : ndApply;
  SetModalResult(mrOk);
}

// On Cancel the caller's settings, options and scope stay untouched. In section mode the scope is
// left alone even on OK, and so is the remembered one.
int32_t ShowFootnoteDialog(TDoc* doc, TNoteSettings& footnotes, TNoteSettings& endnotes, bool optionsMode,
                           bool sectionMode, TNoteDialogOptions& options, int32_t& scope) {
  std::unique_ptr<TFootnoteFrm> form(new TFootnoteFrm(nullptr, doc, footnotes, endnotes, optionsMode, sectionMode, options));
  int32_t result = ndCancel;
  if (form->ShowModal() == mrOk) result = form->Result;
  if (result == ndInsert || result == ndApply) {
    footnotes = form->Foot;
    endnotes = form->End;
    // The endnote record never carries "restart each page".
    if (endnotes.Numbering == 2) endnotes.Numbering = 0;
    options = form->ResultOptions();
    if (!sectionMode) {
      scope = form->ChosenScope();
      gNotesLastScope = scope;
    }
  }
  return result;
}

// ---- Convert Notes ----

TConvertNotesForm::TConvertNotesForm(TComponent* owner, TDoc& doc) : TStdDlgForm(owner), Doc(doc) {
  SetCaption("Convert Notes");
  SetClientSize(300, 120);
  F2ERadBtn = PlaceControl<TRadioButton>(this, this, 12, 12, 276, 17, "Convert all &footnotes to endnotes");
  E2FRadBtn = PlaceControl<TRadioButton>(this, this, 12, 36, 276, 17, "Convert all &endnotes to footnotes");
  SwapRadBtn = PlaceControl<TRadioButton>(this, this, 12, 60, 276, 17, "&Swap footnotes and endnotes");
  // A direction is available only if the document has notes of its source kind, and swapping needs
  // both. Footnotes to endnotes is preselected when there are footnotes, otherwise the opposite
  // direction.
  const bool footnotes = DocHasNotes(doc, stFootnotes);
  const bool endnotes = DocHasNotes(doc, stEndnotes);
  F2ERadBtn->SetEnabled(footnotes);
  E2FRadBtn->SetEnabled(endnotes);
  SwapRadBtn->SetEnabled(footnotes && endnotes);
  (footnotes ? F2ERadBtn : E2FRadBtn)->SetChecked(true);
  // A double click accepts the dialog with the option it chose.
  for (TRadioButton* r : {F2ERadBtn, E2FRadBtn, SwapRadBtn})
    r->OnDblClick = [this](TControl*) { SetModalResult(mrOk); };
  DlgButtons()->RebuildButtons();
}

// Footnotes come first, then endnotes. With 3 footnotes and 2 endnotes, converting footnotes
// returns 3 fields, converting endnotes 2, and swapping all 5.
std::vector<TField*> TConvertNotesForm::NotesToConvert() {
  UpdateFieldIndex(Doc);
  std::vector<TField*> notes;
  std::vector<TField*> more;
  if (F2ERadBtn->Checked() || SwapRadBtn->Checked()) ListNoteFields(Doc, notes, stFootnotes);
  if (E2FRadBtn->Checked() || SwapRadBtn->Checked()) ListNoteFields(Doc, more, stEndnotes);
  notes.insert(notes.end(), more.begin(), more.end());
  return notes;
}

// Returns true for OK even when there was nothing to convert. The fields go to one action
// together, so a swap is carried out as a single step rather than one kind after the other.
bool ShowConvertNotesDialog(TDoc& doc) {
  std::unique_ptr<TConvertNotesForm> form(new TConvertNotesForm(nullptr, doc));
  bool ok = false;
  ok = form->ShowModal() == mrOk;
  if (ok) {
    std::vector<TField*> notes = form->NotesToConvert();
    if (!notes.empty()) doc.PerformAction(kConvertNotesAction, TActionArgs(notes));
  }
  return ok;
}

}  // namespace qv
