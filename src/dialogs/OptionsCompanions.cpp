/*
 * Runs three options dialogs: which optional messages appear and how silenced ones are answered,
 * the list of font sizes, and the default document format with a template per format. Each form
 * edits its own copy of the data as the user acts, and the Execute functions write the copy back
 * only after OK. Messages are stored as one byte per message number, a silenced flag beside a
 * 7-bit answer. List rows carry their number or format code as a tag, which the handlers read
 * back. Choosing a template goes through hooks that have to be set beforehand; without them the
 * record keeps its templates.
 */
#include "dialogs/OptionsCompanions.h"

#include <algorithm>
#include <cmath>

#include "foundation/FileNames.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "foundation/ProgramFolders.h"
#include "foundation/FormatText.h"
#include "framework/CheckListBoxes.h"
#include "framework/ComboBoxes.h"
#include "framework/DialogBuild.h"
#include "framework/EditControls.h"
#include "framework/ListBoxes.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {
// A static inside the function is built on first use, so hooks can be set during start-up whatever
// the initialisation order of the source files.
TOptionsCompanionHooks& CompanionHookSlot() {
  static TOptionsCompanionHooks hooks;
  return hooks;
}

// List items store a plain number in their object pointer. Such a pointer must never be
// dereferenced, only turned back by CompanionTagValue.
void* CompanionTag(int32_t value) { return reinterpret_cast<void*>(static_cast<intptr_t>(value)); }
int32_t CompanionTagValue(void* tag) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(tag)); }
}  // namespace

// Replaces the whole set, so a hook left empty in the new one is gone even if it was set before.
void SetOptionsCompanionHooks(TOptionsCompanionHooks hooks) { CompanionHookSlot() = std::move(hooks); }
const TOptionsCompanionHooks& OptionsCompanionHooks() { return CompanionHookSlot(); }

// ---- Optional Messages ----

const std::array<const char*, 11> kAnswerButtonNames = {"Yes",   "No",     "OK",  "Cancel",    "Abort",      "Retry",
                                                        "Ignore", "All", "No to All", "Yes to All", "Help"};

// Turns a message pattern into one line for the list: "Delete %s?\rAll %d files" becomes "Delete
// ###? All # files". A '%' at the end or before another character is copied as it is.
std::string OptionalMessageItemText(uint8_t number) {
  const std::string text = OptionalMessageText(number);
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += ' ';
    } else if (text[i] == '%' && i + 1 < text.size() && (text[i + 1] == 's' || text[i + 1] == 'd')) {
      out += text[i + 1] == 's' ? "###" : "#";
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A button's number is both its bit in the mask and its index in kAnswerButtonNames, whose eleven
// names set the limit of 10. Cancel is skipped, so it cannot become a silent answer: a mask of
// bits 0, 1 and mbCancel gives 0 and 1.
std::vector<uint8_t> OptionalMessageAnswerChoices(uint8_t number) {
  const uint16_t buttons = OptionalMessageButtons(number);
  std::vector<uint8_t> choices;
  for (uint8_t b = 0; b <= 10; ++b)
    if (b != mbCancel && (buttons & (1u << b))) choices.push_back(b);
  return choices;
}

// Keeps the stored answer if the message offers that button and otherwise takes the first one
// offered. A stored 0 for a message that offers only button 2 becomes 2 plus the flag. Without any
// choice the stored answer stays.
uint8_t SilencedAnswerByte(uint8_t number, uint8_t stored) {
  const std::vector<uint8_t> choices = OptionalMessageAnswerChoices(number);
  const uint8_t answer = stored & 0x7F;
  uint8_t value = stored & 0x7F;
  if (std::find(choices.begin(), choices.end(), answer) == choices.end() && !choices.empty()) value = choices.front();
  return static_cast<uint8_t>(value | kSilencedBit);
}

// Drops characters from the end until the rest and the dots fit together. At 10 units a character
// and a width of 80, "Overwrite" needs 90 and becomes "Overw...". If even the dots are too wide,
// they are returned alone.
std::string ShortenedItemText(const std::string& text, int32_t width,
                              const std::function<int32_t(const std::string&)>& measure, bool& shortened) {
  shortened = false;
  if (measure(text) <= width) return text;
  shortened = true;
  std::string cut = text;
  while (!cut.empty() && measure(cut + "...") > width) cut.pop_back();
  return cut + "...";
}

TOptionalMessagesForm::TOptionalMessagesForm(TComponent* owner, const std::vector<uint8_t>& answers)
    : TStdDlgForm(owner), answers_(answers) {
  // The answers are indexed by message number, so a shorter record is filled up with 0, which
  // means not silenced. A longer one keeps its extra entries.
  answers_.resize(std::max<size_t>(answers_.size(), kOptionalMessageCount), 0);
  SetCaption("Optional Messages");
  SetClientSize(460, 392);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  if (TApp* app = Application()) {
    // The longer pause gives time to read a full message text in a hint. It applies to the whole
    // application, so the old value is kept for the destructor to put back.
    savedHintPause_ = app->HintHidePause;
    app->HintHidePause = savedHintPause_ * 10;
  }
  auto* intro = new TLabel(this);
  intro->SetAutoSize(false);
  intro->SetCaption(
      "The following &messages are optional. Uncheck boxes for the options that you do not want to be asked "
      "about:");
  intro->SetBounds(8, 8, 444, 30);
  intro->SetParent(this);
  MsgLstBx = PlaceControl<TCheckListBox>(this, this, 8, 42, 444, 226);
  intro->SetFocusControl(MsgLstBx);
  AnswerLbl = new TLabel(this);
  AnswerLbl->SetAutoSize(false);
  AnswerLbl->SetCaption(
      "The highlighted message will not be shown. Quorvane will assume that your default answer is:");
  AnswerLbl->SetBounds(8, 276, 444, 30);
  AnswerLbl->SetParent(this);
  AnswerCmbBx = PlaceControl<TComboBox>(this, this, 8, 310, 160, 21);
  AnswerCmbBx->SetStyle(csDropDownList);

  // Each row's text fits the list less the item height, the scroll bar and a margin.
  const int32_t width =
      MsgLstBx->GetClientWidth() - MsgLstBx->GetItemHeight() - win::GetSystemMetrics(win::SM_CXVSCROLL) - 10;
  TCanvas& canvas = MsgLstBx->Canvas();
  auto measure = [&canvas](const std::string& text) { return canvas.MeasureTextWidth(text); };
  // Two numberings meet here: the row indexes kOptionalMessageOrder and shortened_, while the
  // message number indexes answers_. Convert with RowMessage before touching an answer.
  for (size_t row = 0; row < kOptionalMessageOrder.size(); ++row) {
    const uint8_t number = kOptionalMessageOrder[row];
    bool shortened = false;
    const std::string text = ShortenedItemText(OptionalMessageItemText(number), width, measure, shortened);
    shortened_[row] = shortened;
    MsgLstBx->Items()->AddObject(text, CompanionTag(number));
  }
  // The box has the opposite sense of the stored flag: checked means the message is still shown.
  for (size_t row = 0; row < kOptionalMessageOrder.size(); ++row)
    MsgLstBx->SetState(static_cast<int32_t>(row), (Answer(kOptionalMessageOrder[row]) & kSilencedBit) ? cbUnchecked
                                                                                                     : cbChecked);
  MsgLstBx->OnMouseMove = [this](TControl*, TShiftState, int32_t x, int32_t y) {
    const int32_t row = MsgLstBx->ItemAtPos(TPoint{x, y});
    const std::string hint = row >= 0 ? RowHint(row) : std::string();
    // Acting only when the text changes keeps the hint from being cancelled at each mouse move
    // within a row. A move to another shortened row ends the old hint.
    if (hint != MsgLstBx->Hint()) {
      MsgLstBx->SetHint(hint);
      if (TApp* app = Application()) app->CancelHint();
    }
  };
  MsgLstBx->OnClickCheck = [this](TControl*) { CheckChanged(MsgLstBx->GetItemIndex()); };
  MsgLstBx->OnClick = [this](TControl*) { ShowAnswer(); };
  AnswerCmbBx->OnChange = [this](TControl*) { AnswerChosen(); };
  MsgLstBx->SetItemIndex(0);
  // Called directly so that the answer controls match the first row before the user clicks
  // anything.
  ShowAnswer();
  SetActiveControl(MsgLstBx);
}

TOptionalMessagesForm::~TOptionalMessagesForm() {
  if (TApp* app = Application()) app->HintHidePause = savedHintPause_;
}

// Only rows whose text was cut get a hint. Their full text is built again from the message instead
// of being stored.
std::string TOptionalMessagesForm::RowHint(int32_t row) const {
  if (row < 0 || row >= static_cast<int32_t>(kOptionalMessageOrder.size()) || !RowShortened(row)) return {};
  return OptionalMessageItemText(RowMessage(row));
}

// Checking a box sets the whole byte to 0 and so forgets the chosen answer. Unchecking it again
// starts from the first button the message offers.
void TOptionalMessagesForm::CheckChanged(int32_t row) {
  if (row < 0 || row >= static_cast<int32_t>(kOptionalMessageOrder.size())) return;
  const uint8_t number = RowMessage(row);
  answers_[number] = MsgLstBx->Checked(row) ? 0 : SilencedAnswerByte(number, answers_[number]);
  ShowAnswer();
}

void TOptionalMessagesForm::AnswerChosen() {
  const int32_t row = MsgLstBx->GetItemIndex();
  const int32_t index = AnswerCmbBx->GetItemIndex();
  if (row < 0 || index < 0) return;
  const uint8_t answer = static_cast<uint8_t>(CompanionTagValue(AnswerCmbBx->Items()->GetObject(index)));
  // The flag is stored with the answer; the number alone would make the message appear again.
  answers_[RowMessage(row)] = static_cast<uint8_t>(answer | kSilencedBit);
}

void TOptionalMessagesForm::ShowAnswer() {
  const int32_t row = MsgLstBx->GetItemIndex();
  const bool silenced = row >= 0 && !MsgLstBx->Checked(row);
  AnswerLbl->SetVisible(silenced);
  AnswerCmbBx->SetVisible(silenced);
  if (!silenced) return;
  const uint8_t number = RowMessage(row);
  AnswerCmbBx->Items()->Clear();
  // Stays -1 when the stored answer is not among the choices. The box then shows no selection, and
  // the stored byte is left alone until the user picks one.
  int32_t selected = -1;
  for (uint8_t choice : OptionalMessageAnswerChoices(number)) {
    // Read before the item is added, the count is the index that this choice is about to get.
    if ((answers_[number] & 0x7F) == choice) selected = AnswerCmbBx->Items()->GetCount();
    AnswerCmbBx->Items()->AddObject(kAnswerButtonNames[choice], CompanionTag(choice));
  }
  AnswerCmbBx->SetItemIndex(selected);
}

bool ExecuteOptionalMessagesDialog(std::vector<uint8_t>& answers) {
  // The form is a local object, so its destructor runs on either way out and resets the
  // application's hint pause.
  TOptionalMessagesForm form(nullptr, answers);
  if (form.ShowModal() != mrOk) return false;
  answers = form.Answers();
  return true;
}

bool ExecuteOptionalMessagesDialog() { return ExecuteOptionalMessagesDialog(OptionsHolder().Data().OptionalMessages); }

// ---- Font Sizes ----

std::string TFontSizesModel::SizeText(int32_t halfPoints) {
  // Sizes are kept in half-points to avoid fractions: 21 gives "10" and ".5", and 20 gives "10".
  std::string text = std::to_string(halfPoints / 2);
  if (halfPoints % 2) text += ".5";
  return text;
}

// Takes a size in tenths of a point and rounds it to the nearest half-point, which is 5 tenths:
// 104 gives 20.8 and is stored as 21, 102 gives 20.4 and is stored as 20. Sizes must be in
// ascending order for the binary search, and inserting at the found place keeps it so. A size
// already present is selected, not added twice.
int32_t TFontSizesModel::AddTenths(int32_t tenths) {
  const int32_t halfPoints = static_cast<int32_t>(std::lround(tenths / 5.0));
  auto at = std::lower_bound(Sizes.begin(), Sizes.end(), halfPoints);
  // Inserting can move the vector's storage and makes the old iterator invalid, so the one that
  // insert returns is used for the index.
  if (at == Sizes.end() || *at != halfPoints) at = Sizes.insert(at, halfPoints);
  Selected = static_cast<int32_t>(at - Sizes.begin());
  return Selected;
}

// False means only that the last remaining size may not go. With several sizes and nothing
// selected it returns true and removes nothing, so the caller shows no message.
bool TFontSizesModel::RemoveSelected() {
  if (Sizes.size() <= 1) return false;
  if (Selected < 0 || Selected >= static_cast<int32_t>(Sizes.size())) return true;
  Sizes.erase(Sizes.begin() + Selected);
  // The next size takes over the row. After the last one goes, the new last is selected: with five
  // sizes and row 4 removed, row 3.
  Selected = std::min(Selected, static_cast<int32_t>(Sizes.size()) - 1);
  return true;
}

void TFontSizesModel::RestoreDefault() {
  Sizes = DefaultFontSizes();
  Selected = 0;
}

TFontSizesForm::TFontSizesForm(TComponent* owner, const std::vector<int32_t>& sizes)
    : TStdDlgForm(owner), Model(sizes) {
  SetCaption("Font Sizes");
  SetClientSize(260, 250);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  SizeEdt = PlaceControl<TUpDownEdit>(this, this, 8, 24, 110, 21);
  PlaceLabel(this, this, 8, 6, "&Size:", SizeEdt);
  // The edit counts in tenths of a point, as AddTenths expects. The limits 20 and 20000 are
  // therefore 2.0 and 2000.0 points, a step of 5 is half a point and the start value 100 is 10.0.
  SizeEdt->SetNrOfDigitsAfterSeparator(1);
  SizeEdt->Min = 20;
  SizeEdt->Max = 20000;
  SizeEdt->Increment = 5;
  SizeEdt->SetValue(100);
  SizeLstBx = PlaceControl<TListBox>(this, this, 8, 52, 110, 150);
  AddBtn = PlaceControl<TButton>(this, this, 130, 23, 120, 23, "&Add");
  RemoveBtn = PlaceControl<TButton>(this, this, 130, 52, 120, 23, "&Remove");
  DefaultBtn = PlaceControl<TButton>(this, this, 130, 81, 120, 23, "Restore &Default");
  AddBtn->OnClick = [this](TControl*) { AddBtnClick(); };
  RemoveBtn->OnClick = [this](TControl*) { RemoveBtnClick(); };
  DefaultBtn->OnClick = [this](TControl*) { DefaultBtnClick(); };
  SizeLstBx->OnClick = [this](TControl*) { Model.Selected = SizeLstBx->GetItemIndex(); };
  // Set before FillList, which passes this index on to the list box.
  Model.Selected = Model.Sizes.empty() ? -1 : 0;
  FillList();
  SetActiveControl(SizeEdt);
}

// Rebuilds the box from the model, so change the model first and then call this. It also decides
// anew whether restoring the defaults is available.
void TFontSizesForm::FillList() {
  SizeLstBx->Items()->Clear();
  for (int32_t size : Model.Sizes) SizeLstBx->Items()->Add(TFontSizesModel::SizeText(size));
  SizeLstBx->SetItemIndex(Model.Selected);
  DefaultBtn->SetEnabled(Model.RestoreEnabled());
}

void TFontSizesForm::AddBtnClick() {
  // An entry that is not valid is reported and goes no further, so neither the model nor the list
  // changes.
  if (!SizeEdt->IsValid()) {
    SizeEdt->ReportInvalid();
    return;
  }
  SizeEdt->ReadValue();
  Model.AddTenths(SizeEdt->Value());
  FillList();
}

void TFontSizesForm::RemoveBtnClick() {
  // Taken from the box once more, so that the removal applies to the row now highlighted.
  Model.Selected = SizeLstBx->GetItemIndex();
  if (!Model.RemoveSelected()) {
    ShowInformation(kFontSizesAtLeastOne);
    return;
  }
  FillList();
}

void TFontSizesForm::DefaultBtnClick() {
  Model.RestoreDefault();
  FillList();
}

bool ExecuteFontSizesDialog() {
  TFontSizesForm form(nullptr, OptionsHolder().Data().FontSizes);
  if (form.ShowModal() != mrOk) return false;
  OptionsHolder().Data().FontSizes = form.Model.Sizes;
  return true;
}

// ---- Document Formats & Templates ----

const std::array<const char*, 5> kSavableFormatNames = {"Rich Text Format", "MS Word DOC", "MS Word DOCX",
                                                        "Encrypted Document", "Plain Text"};

// Returns a reference into the record, so callers can assign through it as well as read. An
// unknown format gets a shared empty string that is cleared at each such call, so whatever is
// written there never reaches the record.
std::string& TemplateOfFormat(TDefDocTemplates& record, uint8_t format) {
  switch (format) {
    case dfRTF: return record.Template_RTF;
    case dfDOC: return record.Template_DOC;
    case dfDOCX: return record.Template_DOCX;
    case dfCOD: return record.Template_COD;
    case dfTXT: return record.Template_TXT;
    default: {
      static std::string none;
      none.clear();
      return none;
    }
  }
}

namespace {
// FormatSelected appends the file name directly, so a folder supplied by the hook must end with a
// separator, as the default one does.
std::string CompanionTemplatesFolder() {
  const TOptionsCompanionHooks& hooks = OptionsCompanionHooks();
  if (hooks.TemplatesFolder) return hooks.TemplatesFolder();
  return ProgramFolder(4) + "Templates/";
}
}  // namespace

TDocFormatsForm::TDocFormatsForm(TComponent* owner, const TDefDocTemplates& record)
    : TStdDlgForm(owner), Record(record) {
  SetCaption("Document Formats & Templates");
  SetHelpContext(kDocFormatsHelpContext);
  SetClientSize(400, 250);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  FmtLstBx = PlaceControl<TListBox>(this, this, 8, 24, 180, 100);
  PlaceLabel(this, this, 8, 6, "Document &formats:", FmtLstBx);
  TemplateEdt = PlaceControl<TEdit>(this, this, 200, 24, 192, 21);
  PlaceLabel(this, this, 200, 6, "&Template:", TemplateEdt);
  TemplateEdt->SetReadOnly(true);
  TemplateEdt->SetColor(clBtnFace);
  ChangeBtn = PlaceControl<TButton>(this, this, 200, 52, 130, 23, "&Change Template...");
  DefFmtCmbBx = PlaceControl<TComboBox>(this, this, 8, 152, 180, 21);
  PlaceLabel(this, this, 8, 134, "&Default format for new documents:", DefFmtCmbBx);
  DefFmtCmbBx->SetStyle(csDropDownList);
  // Names and codes are paired by index, so kSavableFormatNames must keep the order of
  // kSavableFormats.
  for (size_t i = 0; i < kSavableFormats.size(); ++i) {
    FmtLstBx->Items()->AddObject(kSavableFormatNames[i], CompanionTag(kSavableFormats[i]));
    DefFmtCmbBx->Items()->AddObject(kSavableFormatNames[i], CompanionTag(kSavableFormats[i]));
  }
  // The record holds a format code and not a row, so the row is looked up by its tag.
  DefFmtCmbBx->SetItemIndex(DefFmtCmbBx->Items()->IndexOfObject(CompanionTag(Record.DefDocFmt)));
  FmtLstBx->OnClick = [this](TControl*) { FormatSelected(); };
  ChangeBtn->OnClick = [this](TControl*) { ChangeTemplate(); };
  DefFmtCmbBx->OnChange = [this](TControl*) { DefaultChosen(); };
  FmtLstBx->SetItemIndex(0);
  // Filled in directly because FormatSelected would also check the file and could raise an error
  // box while the form is still being built.
  TemplateEdt->SetCaption(TemplateOfFormat(Record, SelectedFormat()));
  SetActiveControl(FmtLstBx);
}

// Without a selected row the first savable format is used, so callers always get a code they can
// look up.
uint8_t TDocFormatsForm::SelectedFormat() const {
  const int32_t index = FmtLstBx->GetItemIndex();
  return index < 0 ? kSavableFormats[0] : static_cast<uint8_t>(CompanionTagValue(FmtLstBx->Items()->GetObject(index)));
}

// A missing file is only reported: its name stays in the box and in the record. An empty name
// means no template and skips the check.
void TDocFormatsForm::FormatSelected() {
  const std::string name = TemplateOfFormat(Record, SelectedFormat());
  TemplateEdt->SetCaption(name);
  const std::string path = CompanionTemplatesFolder() + name;
  if (!name.empty() && !FileExistsPlain(path)) ShowError(FormatText("Cannot open file \"%s\".", {path}));
}

// The hook works on a local copy of the name, so a declined choice leaves the record as it was. An
// accepted one is stored first and then shown and checked by FormatSelected. ForgetTemplateChoice,
// if set, runs in both cases.
void TDocFormatsForm::ChangeTemplate() {
  const TOptionsCompanionHooks& hooks = OptionsCompanionHooks();
  std::string name = TemplateOfFormat(Record, SelectedFormat());
  if (hooks.ChooseTemplate && hooks.ChooseTemplate(name, "Choose Document Template")) {
    TemplateOfFormat(Record, SelectedFormat()) = name;
    FormatSelected();
  }
  if (hooks.ForgetTemplateChoice) hooks.ForgetTemplateChoice();
}

void TDocFormatsForm::DefaultChosen() {
  const int32_t index = DefFmtCmbBx->GetItemIndex();
  // Without a selection the earlier default format stays in the record.
  if (index >= 0) Record.DefDocFmt = static_cast<uint8_t>(CompanionTagValue(DefFmtCmbBx->Items()->GetObject(index)));
}

bool ExecuteDocFormatsDialog(TDefDocTemplates& record) {
  TDocFormatsForm form(nullptr, record);
  if (form.ShowModal() != mrOk) return false;
  record = form.Record;
  return true;
}

bool ExecuteDocumentFormatsDialog() { return ExecuteDocFormatsDialog(Options().General.DefDocTemplates); }

}  // namespace qv
