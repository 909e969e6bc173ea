// The name checks, the menu and list item handlers and the Vezur Oded panel.
#include "shell/CommandCallbacks.h"

#include <algorithm>
#include <cctype>

#include "document/content/Bookmarks.h"
#include "document/editing/ActionEntry.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Languages.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Components.h"
#include "foundation/Constant.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/UiHelpers.h"
#include "document/model/DocServices.h"
#include "framework/DialogForms.h"
#include "framework/EditControls.h"
#include "framework/NumberEdits.h"
#include "framework/StandardControls.h"
#include "shell/CommandShell.h"
#include "shell/DocDispatcher.h"
#include "shell/EditFileCommands.h"

namespace qv {

namespace {

// This number goes to ShowOptionalMessage and the next one into an undo entry's CaptionIndex. They
// are equal but independent, so either can change without the other.
constexpr uint8_t kCbSpellAsYouTypeQuestion = 39;
constexpr uint8_t kCbLanguageCaption = 39;
constexpr int32_t kCbMaxClipName = 128;

// Quotation characters refused in bookmark names (system code page).
constexpr unsigned char kCbBookmarkQuotes[] = {34, 39, 96, 132, 145, 146, 147, 148, 171, 187};
// Characters refused in clip names: file-name delimiters and typographic quotes.
constexpr unsigned char kCbClipRefused[] = {34, 42, 47, 58, 60, 62, 63, 91, 92, 93, 123, 124, 125, 132, 147, 148, 171, 187};

ICallbackServices gCbDefaults;
// Null means that the defaults answer. The pointer is not owned, so services set here must outlive
// their use.
ICallbackServices* gCbServices = nullptr;

std::string CbLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

TDoc* CbActiveDoc() { return CommandShell().ActiveDoc(); }

int32_t CbTag(TComponent* item) { return item ? item->Tag : 0; }

}  // namespace

ICallbackServices& CallbackServices() { return gCbServices ? *gCbServices : gCbDefaults; }
// Returns the earlier services so that a caller can put them back; nullptr goes back to the
// defaults.
ICallbackServices* SetCallbackServices(ICallbackServices* services) {
  ICallbackServices* previous = gCbServices;
  gCbServices = services;
  return previous;
}

bool ICallbackServices::SpellcheckAsYouType() const { return (Options().Spellcheck.Flags2 & kSpellAsYouType) != 0; }

void ICallbackServices::EnableSpellcheckAsYouType() {
  Options().Spellcheck.Flags2 = static_cast<uint16_t>(Options().Spellcheck.Flags2 | kSpellAsYouType);
  if (TDocDispatcher* dispatcher = GetDocDispatcher()) dispatcher->ApplyViewSettings();
  CommandShell().InvalidateUI();
}

bool ValidateBookmarkName(std::string& name) {
  if (name.empty()) {
    ShowMessageBox("Please specify a name for the bookmark.", mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  // Asked with the name as typed, before its blanks are replaced.
  if (CallbackServices().IsReservedBookmarkName(name)) return false;
  // The caller's string changes here and stays changed even when a later check refuses the name:
  // "my mark" becomes "my_mark".
  for (char& c : name)
    if (c == ' ') c = '_';
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    const bool quote = std::find(std::begin(kCbBookmarkQuotes), std::end(kCbBookmarkQuotes), u) != std::end(kCbBookmarkQuotes);
    // The underscore passes even if the table lists it as a separator, since the step above puts
    // it there.
    if (c != '_' && (quote || CharClasses().WordSeparators[u] != 0)) {
      ShowMessageBox(FormatText("Sorry but bookmark names cannot contain the following character:\r\r%s",
                                {std::string(1, c)}),
                     mkInformation, MsgButtonBit(mbOK));
      return false;
    }
  }
  if (name[0] >= '0' && name[0] <= '9') {
    ShowMessageBox("Sorry but bookmark names must begin with a letter.", mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  if (TDoc* doc = CbActiveDoc(); doc && BookmarkExists(*doc, name, nullptr)) {
    // The jump to the bookmark that holds the name comes before the message, so the position can
    // change although the name is refused.
    GoToBookmark(*doc, name, true, nullptr);
    CommandShell().UpdateUI();
    ShowMessageBox(FormatText("Bookmark \"%s\" already exists. Please choose another name.", {name}), mkInformation,
                   MsgButtonBit(mbOK));
    return false;
  }
  return true;
}

bool ValidateClipName(const std::string& name) {
  if (name.empty()) {
    ShowMessageBox("Please specify a non-blank clip name.", mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  // The length is counted in bytes: 128 pass, 129 are refused.
  if (static_cast<int32_t>(name.size()) > kCbMaxClipName) {
    ShowMessageBox("The clip name is too long.", mkInformation, MsgButtonBit(mbOK));
    return false;
  }
  for (char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // A NUL would cut the file name short.
    if (u == 0 || std::find(std::begin(kCbClipRefused), std::end(kCbClipRefused), u) != std::end(kCbClipRefused)) {
      ShowMessageBox(FormatText("The clip name contains invalid character: \"%s\"", {std::string(1, c)}),
                     mkInformation, MsgButtonBit(mbOK));
      return false;
    }
  }
  const std::string clip = CallbackServices().SelectedClip();
  // The selected clip's extension is added before comparing: with "Sign.txt" selected, the name
  // "Note" is checked as "note.txt".
  const std::string wanted = CbLower(name + ExtractFileExtPart(clip));
  const std::string own = CbLower(ExtractFileNamePart(clip));
  for (const std::string& file : CallbackServices().CurrentFolderFiles()) {
    const std::string other = CbLower(ExtractFileNamePart(file));
    // The clip's own file is no clash, so changing "Sign" to "SIGN" passes.
    if (other == wanted && other != own) {
      ShowMessageBox(FormatText("A clip with same name (\"%s\") is already present in the current clip folder. "
                                "Please choose a different name.",
                                {name}),
                     mkInformation, MsgButtonBit(mbOK));
      return false;
    }
  }
  return true;
}

void AddWordToLexiconItem(TComponent* item) { CallbackServices().AddWordToLexicon(CbTag(item)); }
void EditLexiconItem(TComponent* item) { CallbackServices().EditLexicon(CbTag(item)); }
void ReplaceWithSuggestionItem(TComponent* item) {
  // Tags count down from -1: tag -1 gives suggestion 0 and tag -3 gives suggestion 2.
  if (TDoc* doc = CbActiveDoc()) ReplaceContextWordWithSuggestion(*doc, -CbTag(item) - 1);
}
void AutoCorrectWithSuggestionItem(TComponent* item) {
  if (TDoc* doc = CbActiveDoc()) AutoCorrectContextWordWithSuggestion(*doc, -CbTag(item) - 1);
}

void SetLanguageItem(TComponent* item) { ApplyLanguageToSelection(-CbTag(item)); }

void ApplyLanguageToSelection(int32_t language) {
  TDoc* doc = CbActiveDoc();
  if (!doc) return;
  // The format starts out mixed and the language alone gets a value, so the action carries no
  // other attribute.
  TCharFormat format = MixedCharFormat();
  format[caLanguage] = language;
  const uint8_t flags = 0;
  const uint32_t serial = doc->LastOperationSerial();
  doc->PerformAction(2, TActionArgs().AddNil().AddNil().Add(&format).Add(&flags));
  // A changed serial shows that the action recorded a new operation. Without this test, an action
  // that recorded nothing would put the language caption on an earlier undo entry.
  if (doc->LastOperationSerial() != serial && doc->UndoIndex >= 0 && doc->UndoIndex < doc->UndoHistory.Count())
    static_cast<TOperation*>(doc->UndoHistory.Get(doc->UndoIndex))->CaptionIndex = kCbLanguageCaption;
  LangManager().AddToHistory(language);
}

void GoToBookmarkItem(int32_t index) {
  TDoc* doc = CbActiveDoc();
  if (!doc || index < 0 || index >= doc->BookmarkNames.GetCount()) return;
  GoToBookmark(*doc, doc->BookmarkNames.Get(index), false, nullptr);
}

// Enabled is taken from the option and not from the state, so a changed box must be stored in
// Options first or the change is lost. Exclude is open only when the feature is on and words are
// collected.
void UpdatePowerTypePanel(TPowerTypePanelState& state) {
  const bool on = Options().Edit.PowerType;
  state.Enabled = on;
  state.CollectEnabled = on;
  state.LengthEnabled = on;
  state.ExcludeEnabled = on && state.Collect;
}

// Expects state.Enabled to hold the box's new value. An answer other than Yes clears it, and the
// option is written only after that, so a refusal stores false.
void PowerTypeEnableClick(TPowerTypePanelState& state) {
  if (state.Enabled && !CallbackServices().SpellcheckAsYouType()) {
    const int32_t answer = ShowOptionalMessage(
        "The Quorvane Vezur Oded feature needs Spellcheck-As-You-Type (Tools | Options > Spellcheck) to be "
        "active.\r\rDo you want to enable Spellcheck-As-You-Type?",
        mkConfirmation, kCbSpellAsYouTypeQuestion);
    if (answer == mrYes)
      CallbackServices().EnableSpellcheckAsYouType();
    else
      state.Enabled = false;
  }
  Options().Edit.PowerType = state.Enabled;
  UpdatePowerTypePanel(state);
}

void PowerTypeOptionClick(TPowerTypePanelState& state, bool& collectFlag) {
  collectFlag = state.Collect;
  Options().Edit.PowerType_DontCollectEncDoc = state.ExcludeProtected;
  UpdatePowerTypePanel(state);
}

// Refreshes the state first, so the boxes show what the options hold; a control that is null is
// skipped.
void TPowerTypePanel::Show() {
  UpdatePowerTypePanel(State);
  if (Enable) Enable->SetChecked(State.Enabled);
  if (Collect) {
    Collect->SetChecked(State.Collect);
    Collect->SetEnabled(State.CollectEnabled);
  }
  if (Exclude) {
    Exclude->SetChecked(State.ExcludeProtected);
    Exclude->SetEnabled(State.ExcludeEnabled);
  }
  if (Length) Length->SetEnabled(State.LengthEnabled);
}

// The panel holds plain pointers to controls created with the form as owner, and the handlers keep
// the addresses of the panel and of collectFlag. Both must stay alive as long as those controls
// can fire.
std::unique_ptr<TPowerTypePanel> BuildPowerTypePanel(TStdDlgForm& form, TEdit* textField, bool& collectFlag) {
  auto panel = std::make_unique<TPowerTypePanel>();
  TPowerTypePanel* p = panel.get();
  p->CollectFlag = &collectFlag;
  if (textField) textField->SetMaxLength(63);
  const int32_t margin = ScaleForDpi(8);
  const int32_t row = ScaleForDpi(22);
  const int32_t width = form.GetClientWidth() - 2 * margin;
  // The editor's own controls (all but the button row) move down below the enable box.
  const int32_t top = row + margin;
  // The bottom is measured after each move. At 100% scaling the shift is 22 + 8 = 30, so a control
  // at 8 with height 20 moves to 38 and gives 58.
  int32_t bottom = 0;
  for (int32_t i = 0; i < form.GetControlCount(); ++i) {
    TControl* c = form.GetControl(i);
    if (dynamic_cast<TDlgButton*>(c)) continue;
    c->SetTop(c->Top() + top);
    bottom = std::max(bottom, c->Top() + c->Height());
  }
  auto place = [&form](TControl* c, int32_t left, int32_t y, int32_t w, int32_t h) {
    c->SetParent(&form);
    c->SetBounds(left, y, w, h);
  };
  p->Enable = new TCheckBox(&form);
  p->Enable->SetCaption("E&nable Vezur Oded");
  p->Enable->Font().ApplyStyleBits(p->Enable->Font().StyleBits() | fsBold);
  place(p->Enable, margin, margin, width, row);
  p->Enable->SetTabOrder(0);
  // On a form with no other controls bottom is 0, and top keeps this row below the enable box.
  // With a bottom of 58, Collect lands at 66, Exclude at 88 and the length row at 114.
  int32_t y = std::max(bottom, top) + margin;
  p->Collect = new TCheckBox(&form);
  p->Collect->SetCaption("&Collect words for Vezur Oded");
  p->Collect->Font().ApplyStyleBits(p->Collect->Font().StyleBits() | fsBold);
  place(p->Collect, margin, y, width, row);
  y += row;
  p->Exclude = new TCheckBox(&form);
  p->Exclude->SetCaption("Exclude &password-protected documents");
  place(p->Exclude, margin + ScaleForDpi(20), y, width - ScaleForDpi(20), row);
  y += row + margin / 2;
  p->LengthLabel = new TLabel(&form);
  p->LengthLabel->SetCaption("Suggestions must be &longer\rthan the typed word by at least");
  place(p->LengthLabel, margin, y, ScaleForDpi(200), 2 * row - margin);
  p->Length = new TUpDownEdit(&form);
  p->Length->Min = 1;
  p->Length->Max = 20;
  p->Length->Increment = 1;
  p->Length->SetNrOfDigitsAfterSeparator(0);
  place(p->Length, margin + ScaleForDpi(204), y, ScaleForDpi(50), row);
  // The option is forced into range: 0 shows as 1 and 35 as 20. The handler is attached
  // afterwards, so this first value is not written back.
  p->Length->SetValue(std::clamp(Options().Edit.PowerType_SuggAddedLength, 1, 20));
  p->Length->OnValueChanged = [p](TControl*) {
    // An invalid entry leaves the last valid length in the option; CheckPowerTypePanel reports it
    // on OK.
    if (p->Length->IsValid()) Options().Edit.PowerType_SuggAddedLength = p->Length->Value();
  };
  p->Characters = new TLabel(&form);
  p->Characters->SetCaption("character(s)");
  place(p->Characters, margin + ScaleForDpi(258), y + 2, ScaleForDpi(70), row);
  y += 2 * row;
  // The new height must be set before the buttons are rebuilt, since their row is laid out against
  // it.
  form.SetClientHeight(y + form.DlgButtons()->ButtonHeight() + 2 * form.DlgButtons()->BottomMargin());
  form.DlgButtons()->RebuildButtons();

  p->State.Enabled = Options().Edit.PowerType;
  p->State.Collect = collectFlag;
  p->State.ExcludeProtected = Options().Edit.PowerType_DontCollectEncDoc;
  p->Enable->OnClick = [p](TControl*) {
    // Show sets this box from the state, so a click event raised by that finds both equal and ends
    // here instead of asking again.
    if (p->Enable->Checked() == p->State.Enabled) return;
    p->State.Enabled = p->Enable->Checked();
    PowerTypeEnableClick(p->State);
    p->Show();
  };
  // Both boxes share this handler, which copies the two into the state before storing them; Show
  // then disables Exclude if Collect was cleared.
  auto option = [p](TControl*) {
    p->State.Collect = p->Collect->Checked();
    p->State.ExcludeProtected = p->Exclude->Checked();
    PowerTypeOptionClick(p->State, *p->CollectFlag);
    p->Show();
  };
  p->Collect->OnClick = option;
  p->Exclude->OnClick = option;
  p->Show();
  return panel;
}

// Without a length edit there is nothing to refuse.
bool CheckPowerTypePanel(TPowerTypePanel& panel) {
  if (!panel.Length || panel.Length->IsValid()) return true;
  panel.Length->ReportInvalid();
  if (panel.Length->CanFocus()) panel.Length->SetFocus();
  return false;
}

}  // namespace qv
