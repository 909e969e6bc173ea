/*
 * Runs a modal dialog over a private sorted copy of a string list and gives the result back to the
 * caller on OK. Items are kept as bytes in the language's code page; they become UTF-8 for the
 * controls and are converted back when the edit is read. Adding, deleting, clearing and loading
 * share one path: change Items, refill the list box, then ListClicked, which ends in Refresh,
 * where the buttons are enabled or disabled. Two flags keep the dialog's own changes from being
 * taken for typing. The last part forwards the proofing dialog interface to free functions.
 */
#include "dialogs/StrLstEdit.h"

#include <algorithm>
#include <fstream>
#include <memory>

#include "dialogs/DialogParts.h"
#include "dialogs/HyphenationDialogs.h"
#include "dialogs/KeyLayoutDialog.h"
#include "dialogs/SpellcheckDialog.h"
#include "foundation/CodePages.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/OptionsHolder.h"
#include "framework/ComboBoxes.h"
#include "framework/CommonDialogs.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

using dialog_parts::CancelButton;

// One number both selects the question's text and identifies the question to ShowOptionalMessage,
// so CanClose must use the same one in both calls.
constexpr uint8_t kPendingItemMessage = 42;

// A line of a list file that can be an item: bounded, without control characters.
bool PlainLine(const std::string& line) {
  // The length counts bytes, not characters: 1024 passes, 1025 is refused.
  if (line.size() > kMaxStringListLine) return false;
  // Without the cast, a platform with signed char would see bytes from 0x80 up as negative, hence
  // below 0x20, and lines with accented letters would be dropped.
  return std::none_of(line.begin(), line.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 && c != '\t'; });
}

}  // namespace

// The static is built on the first call and shared by all callers, which set the text by assigning
// through the reference.
std::string& StringListInitialText() {
  static std::string text;
  return text;
}

TStrLstEditForm::TStrLstEditForm(TComponent* owner, const TStringList& list, const std::string& caption,
                                 const std::string& label, uint32_t language, const TStringListEditOptions& options)
    : TStdDlgForm(owner), options_(options) {
  // Set before the first ToUtf8 call, which already happens below while the combo box is filled.
  codePage_ = LocaleAnsiCodePage(language);
  SetCaption(caption);
  SetHelpContext(options.HelpContext);
  SetClientSize(340, 274);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // The comparison rules must be in place before SetSorted orders the copy, so that sorting and
  // the later IndexOf lookups treat case and locale as the caller's list does.
  Items.CaseSensitive = list.CaseSensitive;
  Items.CompareLocale = list.CompareLocale;
  Items.Assign(list);
  Items.SetSorted(true);

  Lbl = PlaceLabel(this, this, 8, 8, label);
  if (Predefined()) {
    PredefCmbBx = PlaceControl<TComboBox>(this, this, 8, 24, 228, 21);
    PredefCmbBx->SetStyle(csDropDownList);
    PredefCmbBx->Font().ApplyFaceName("Arial");
    SetFontCharsetForLocale(PredefCmbBx->Font(), language);
    // Filled in the order of Predefined, because Refresh and AddBtnClick use the combo's index
    // directly as an index into Predefined.
    for (int32_t i = 0; i < options.Predefined->GetCount(); ++i) PredefCmbBx->Items()->Add(ToUtf8(options.Predefined->Strings(i)));
    PredefCmbBx->OnChange = [this](TControl* s) { ControlChange(s); };
    Lbl->SetFocusControl(PredefCmbBx);
  } else {
    StrEdt = PlaceControl<TEdit>(this, this, 8, 24, 228, 21);
    StrEdt->Font().ApplyFaceName("Arial");
    StrEdt->OnChange = [this](TControl* s) { ControlChange(s); };
    Lbl->SetFocusControl(StrEdt);
  }
  StrLstBx = PlaceControl<TListBox>(this, this, 8, 50, 228, 186);
  StrLstBx->Font().ApplyFaceName("Arial");
  SetFontCharsetForLocale(StrLstBx->Font(), language);
  StrLstBx->OnClick = [this](TControl* s) { StrLstBxClick(s); };
  if (StrEdt) StrEdt->LinkedListBox = StrLstBx;
  AddBtn = PlaceControl<TButton>(this, this, 248, 24, 84, 23, "&Add");
  AddBtn->OnClick = [this](TControl* s) { AddBtnClick(s); };
  DelBtn = PlaceControl<TButton>(this, this, 248, 52, 84, 23, "&Delete");
  DelBtn->OnClick = [this](TControl* s) { DelBtnClick(s); };
  DelAllBtn = PlaceControl<TButton>(this, this, 248, 80, 84, 23, "D&elete All");
  DelAllBtn->OnClick = [this](TControl* s) { DelAllBtnClick(s); };
  LoadBtn = PlaceControl<TButton>(this, this, 248, 150, 84, 23, "Load From File...");
  LoadBtn->OnClick = [this](TControl* s) { LoadBtnClick(s); };
  LoadBtn->SetVisible(options.LoadSave);
  SaveBtn = PlaceControl<TButton>(this, this, 248, 178, 84, 23, "Save To File...");
  SaveBtn->OnClick = [this](TControl* s) { SaveBtnClick(s); };
  SaveBtn->SetVisible(options.LoadSave);

  FillListBox(-1);
  Refresh();
  if (Items.GetCount() > 0) ListClicked();
  if (StrEdt) {
    // The flag silences ControlChange while the caption is set. The explicit Refresh afterwards
    // then runs once with type-ahead on, so the list moves to an item that begins with the initial
    // text.
    changing_ = true;
    StrEdt->SetCaption(StringListInitialText());
    changing_ = false;
    Refresh();
    SetActiveControl(StrEdt);
  } else {
    SetActiveControl(PredefCmbBx);
  }
  // Comes last so that the callback gets a finished form. In predefined mode the edit it receives
  // is null.
  if (options_.AfterCreate) options_.AfterCreate(*this, StrEdt);
}

// Both conversions go through UTF-16. A character that the code page lacks cannot come back
// unchanged, so an item may differ from what was typed.
std::string TStrLstEditForm::ToAnsi(const std::string& utf8) const { return WideToAnsiInCodePage(Utf8ToWide(utf8), codePage_); }
std::string TStrLstEditForm::ToUtf8(const std::string& ansi) const { return WideToUtf8(AnsiToWideInCodePage(ansi, codePage_)); }

// In predefined mode there is no edit and the result is empty.
std::string TStrLstEditForm::EditText() const { return StrEdt ? ToAnsi(StrEdt->GetCaption()) : std::string(); }

// Rows are added in the order of Items, so a list box index is also an index into Items; the
// click, delete and type-ahead code depends on that. Passing -1 leaves nothing selected.
void TStrLstEditForm::FillListBox(int32_t selected) {
  TStringList shown;
  for (int32_t i = 0; i < Items.GetCount(); ++i) shown.Add(ToUtf8(Items.Strings(i)));
  StrLstBx->SetItems(&shown);
  StrLstBx->SetItemIndex(selected);
}

// Brings the selection and the buttons in line with the current text or choice. It changes neither
// Items nor the edit, so it can be called after any change.
void TStrLstEditForm::Refresh() {
  if (StrEdt && !listClick_ && Items.GetCount() > 0) {
    const std::string text = EditText();
    if (!text.empty()) {
      // Type-ahead: with "apple" and "banana" listed, typing "b" selects "banana", while Add still
      // judges the text "b" itself. Without a hit the previous selection stays.
      const int32_t hit = FindStringsPrefix(Items, text, true);
      if (hit >= 0) StrLstBx->SetItemIndex(hit);
    }
  }
  if (Predefined()) {
    const int32_t chosen = PredefCmbBx->GetItemIndex();
    AddBtn->SetEnabled(chosen >= 0 && chosen < options_.Predefined->GetCount() &&
                       Items.IndexOf(options_.Predefined->Strings(chosen)) < 0);
    // Delete works on the selected row here, but on the edit's text in free-text mode, where a row
    // selected by type-ahead is not enough to enable it.
    DelBtn->SetEnabled(StrLstBx->GetItemIndex() >= 0);
  } else {
    const std::string text = EditText();
    const bool listed = !text.empty() && Items.IndexOf(text) >= 0;
    // CheckItem runs last, for text that is neither empty nor listed. It is called again on each
    // change of the edit, so it should be quick and free of side effects.
    AddBtn->SetEnabled(!text.empty() && !listed && (!options_.CheckItem || options_.CheckItem(text)));
    DelBtn->SetEnabled(listed);
  }
  DelAllBtn->SetEnabled(Items.GetCount() > 0);
}

void TStrLstEditForm::ControlChange(TControl*) {
  if (!changing_) Refresh();
}

// Also called after the list box has been refilled by code, so that the edit and the buttons
// follow the new selection.
void TStrLstEditForm::ListClicked() {
  if (StrEdt) {
    const int32_t index = StrLstBx->GetItemIndex();
    changing_ = true;
    // With no row selected the index is -1 and the edit is emptied.
    StrEdt->SetCaption(index >= 0 && index < Items.GetCount() ? ToUtf8(Items.Strings(index)) : std::string());
    changing_ = false;
    if (StrEdt->CanFocus()) StrEdt->SetFocus();
    StrEdt->SelectAll();
  }
  // Keeps the selection on the chosen row; otherwise Refresh would search by prefix and pick a row
  // itself.
  listClick_ = true;
  Refresh();
  listClick_ = false;
}

void TStrLstEditForm::StrLstBxClick(TControl*) { ListClicked(); }

void TStrLstEditForm::AddBtnClick(TControl*) {
  if (!AddBtn->Enabled()) return;
  std::string item;
  if (Predefined()) {
    const int32_t chosen = PredefCmbBx->GetItemIndex();
    if (chosen < 0 || chosen >= options_.Predefined->GetCount()) return;
    item = options_.Predefined->Strings(chosen);
  } else {
    item = EditText();
  }
  // Repeats the tests behind the enabled state, so an empty or listed item is not added even if
  // the button state is stale.
  if (item.empty() || Items.IndexOf(item) >= 0) return;
  // Add returns the place the sorted list gave the item, which is also its row after the refill.
  const int32_t at = Items.Add(item);
  FillListBox(at);
  ListClicked();
}

void TStrLstEditForm::DelBtnClick(TControl*) {
  if (!DelBtn->Enabled()) return;
  // Must follow the same rule per mode as Refresh uses for enabling the button.
  const int32_t index = Predefined() ? StrLstBx->GetItemIndex() : Items.IndexOf(EditText());
  if (index < 0 || index >= Items.GetCount()) return;
  Items.Delete(index);
  // The index now belongs to the item after the deleted one. Deleting row 2 of three gives min(2,
  // 1) = 1, the new last row; deleting the sole item gives min(0, -1) = -1, no selection.
  FillListBox(std::min(index, Items.GetCount() - 1));
  ListClicked();
}

void TStrLstEditForm::DelAllBtnClick(TControl*) {
  if (ShowMessageBox(kDeleteAllItemsQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
  Items.Clear();
  FillListBox(-1);
  ListClicked();
}

bool TStrLstEditForm::LoadFromFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A size of -1 stands for a file that could not be opened. The size limit is tested before any
  // line is read, and Items is still untouched at this point.
  const int32_t size = in ? FileSizeOf(path) : -1;
  if (!in || size < 0 || size > kMaxStringListFileBytes) {
    ShowMessageBox(FormatText(kCannotReadListFile, {path}), mkError, MsgButtonBit(mbOK));
    return false;
  }
  TStringList lines;
  lines.CaseSensitive = Items.CaseSensitive;
  lines.CompareLocale = Items.CompareLocale;
  std::string line;
  while (std::getline(in, line)) {
    // The stream is binary and getline removes just the line feed, so "abc" with a Windows line
    // ending arrives with a trailing carriage return, which PlainLine would refuse.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (PlainLine(line)) lines.Add(line);
  }
  // The pass below compares neighbours, so it depends on this order.
  lines.Sort();
  // Runs backwards so that a deletion does not shift lines still to be visited. For a, b, b: index
  // 2 equals index 1 and goes, then index 1 differs from a and stays. The comparison is by exact
  // bytes, so "Word" and "word" both survive it.
  for (int32_t i = lines.GetCount() - 1; i >= 0; --i) {
    const std::string& s = lines.Strings(i);
    if (s.empty() || (options_.CheckItem && !options_.CheckItem(s)) || (i > 0 && lines.Strings(i - 1) == s))
      lines.Delete(i);
  }
  Items.Clear();
  for (int32_t i = 0; i < lines.GetCount(); ++i) Items.Add(lines.Strings(i));
  FillListBox(-1);
  ListClicked();
  return true;
}

bool TStrLstEditForm::SaveToFile(const std::string& path) {
  std::string text;
  // Each item, the last included, ends with a Windows line break. The bytes stay in the code page,
  // so loading them under another language can show different characters.
  for (int32_t i = 0; i < Items.GetCount(); ++i) text += Items.Strings(i) + "\r\n";
  if (WriteTextFile(path, text)) return true;
  ShowMessageBox(FormatText(kCannotWriteListFile, {path}), mkError, MsgButtonBit(mbOK));
  return false;
}

std::string ChooseListFileToLoad(TComponent* owner, bool allFiles) {
  TOpenDialog dialog(owner);
  dialog.SetTitle("Load From File");
  dialog.SetInitialDir(DefaultDocumentFolder(Options()));
  dialog.SetDefaultExt("txt");
  dialog.SetFilter(allFiles ? "Text files (*.txt)|*.txt|All files (*.*)|*.*" : "Text files (*.txt)|*.txt");
  dialog.SetOptions(dialog.Options() | ofFileMustExist | ofHideReadOnly);
  return dialog.Execute() ? dialog.GetFileName() : std::string();
}

std::string ChooseListFileToSave(TComponent* owner, const std::string& caption) {
  TSaveDialog dialog(owner);
  dialog.SetTitle("Save To File");
  dialog.SetInitialDir(DefaultDocumentFolder(Options()));
  dialog.SetDefaultExt("txt");
  dialog.SetFilter("Text files (*.txt)|*.txt");
  std::string name = caption;
  // A label-like caption such as "Words:" gives "Words.txt"; Windows file names cannot contain a
  // colon.
  name.erase(std::remove(name.begin(), name.end(), ':'), name.end());
  dialog.SetFileName(name + ".txt");
  dialog.SetOptions(dialog.Options() | ofOverwritePrompt | ofHideReadOnly);
  return dialog.Execute() ? dialog.GetFileName() : std::string();
}

void TStrLstEditForm::LoadBtnClick(TControl*) {
  const std::string file = ChooseListFileToLoad(this, true);
  if (!file.empty()) LoadFromFile(file);
}

void TStrLstEditForm::SaveBtnClick(TControl*) {
  const std::string file = ChooseListFileToSave(this, GetCaption());
  if (!file.empty()) SaveToFile(file);
}

// An enabled Add button is the sign of a pending item, because Refresh enables it just for a new,
// acceptable one.
bool TStrLstEditForm::CanClose() {
  if (AddBtn->Enabled()) {
    std::string pending;
    if (Predefined()) {
      const int32_t chosen = PredefCmbBx->GetItemIndex();
      // Taken from the combo box, where the text is already UTF-8, unlike the string in
      // Predefined.
      if (chosen >= 0) pending = PredefCmbBx->Items()->Get(chosen);
    } else {
      pending = StrEdt->GetCaption();
    }
    const std::string text = FormatText(OptionalMessageText(kPendingItemMessage), {pending});
    // Answers other than No continue, and the pending text is not added to Items on the way.
    if (ShowOptionalMessage(text, mkConfirmation, kPendingItemMessage) == mrNo) return false;
  }
  return !options_.CheckList || options_.CheckList();
}

// Any button that is not Cancel must pass CanClose. On refusal, mrNone keeps the dialog open and
// the base handler is not reached.
void TStrLstEditForm::DlgButtonClick(TControl* sender) {
  if (!CancelButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool EditStringList(TStringList& list, const std::string& caption, const std::string& label, uint32_t language,
                    const TStringListEditOptions& options) {
  TStrLstEditForm form(nullptr, list, caption, label, language, options);
  if (form.ShowModal() != mrOk) return false;
  // With sorting off, the items are appended in the form's order together with their objects. The
  // list's own setting is put back once it is full.
  const bool sorted = list.Sorted();
  list.SetSorted(false);
  list.Clear();
  for (int32_t i = 0; i < form.Items.GetCount(); ++i) list.AddObject(form.Items.Strings(i), form.Items.GetObject(i));
  list.SetSorted(sorted);
  return true;
}

// The qv:: prefix is needed in these forwarding methods: the plain name would find the member
// itself and call it without end.
bool TProgramProofingDialogs::ChooseWordCapitalization(std::string& word, uint32_t language) {
  return qv::ChooseWordCapitalization(word, language);
}

bool TProgramProofingDialogs::EditStringList(const std::string& caption, const std::string& label, TStringList& list,
                                             uint32_t language) {
  return qv::EditStringList(list, caption, label, language);
}

bool TProgramProofingDialogs::EditStringListWith(const std::string& caption, const std::string& label,
                                                 TStringList& list, uint32_t language,
                                                 const TStringListEditOptions& options) {
  return qv::EditStringList(list, caption, label, language, options);
}

bool TProgramProofingDialogs::AskManualHyphenation(const std::u16string& word, int32_t language,
                                                   const std::vector<int32_t>& suggested, int32_t& chosen,
                                                   int32_t trailingFixed, int32_t leadingFixed) {
  return qv::AskManualHyphenation(word, language, suggested, chosen, trailingFixed, leadingFixed);
}

bool TProgramProofingDialogs::ChooseKeyboardLayouts(int32_t& source, int32_t& target) {
  return qv::ChooseKeyboardLayouts(source, target);
}

}  // namespace qv
