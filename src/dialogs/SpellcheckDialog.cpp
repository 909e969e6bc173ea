#include "dialogs/SpellcheckDialog.h"

#include <algorithm>
#include <optional>

#include "dialogs/StrLstEdit.h"
#include "document/model/Languages.h"
#include "foundation/CodePages.h"
#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "framework/Forms.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"
#include "proofing/WordTest.h"

namespace qv {

namespace {

constexpr TColorRef kWindowTextColor = 0x80000008, kGrayTextColor = 0x80000011;

// Where the dialog stood when it last closed in this run.
std::optional<TPoint>& SpellcheckPlace() {
  static std::optional<TPoint> place;
  return place;
}

// A dictionary's file name without its extension.
std::string DictionaryName(const std::string& path) {
  const std::string name = ExtractFileNamePart(path);
  const std::string ext = ExtractFileExtPart(name);
  return name.substr(0, name.size() - ext.size());
}

}  // namespace

TSpellcheckForm::TSpellcheckForm(TComponent* owner, const std::string& word, const TStringList& suggestions,
                                 bool doubled, TSpellchecker& checker, uint32_t lcid, bool singleWord)
    : TFormEx(owner), checker_(checker), lcid_(lcid), codePage_(WordCodePage(lcid)), singleWord_(singleWord) {
  SetCaption(FormatText("Spellcheck - %s", {LangManager().LanguageName(static_cast<int32_t>(lcid))}));
  SetHelpContext(20000);
  SetBorderStyle(bsDialog);
  SetClientSize(364, 176);
  auto toUtf8 = [&](const std::string& ansi) { return WideToUtf8(AnsiToWideInCodePage(ansi, codePage_)); };
  auto arial = [&](TWinControl* control) {
    control->Font().ApplyFaceName("Arial");
    control->Font().ApplyPointSize(9);
  };

  MisspeltWordEdt = PlaceControl<TEdit>(this, this, 8, 20, 127, 21);
  MisspeltWordLbl = PlaceLabel(this, this, 8, 4, doubled ? "&Doubled words:" : "&Missing from the dictionary:",
                               MisspeltWordEdt);
  MisspeltWordEdt->SetReadOnly(true);
  MisspeltWordEdt->SetColor(clBtnFace);
  MisspeltWordEdt->SetMaxLength(kMaxSpellEditLength);
  arial(MisspeltWordEdt);
  RplcWithEdt = PlaceControl<TEdit>(this, this, 8, 60, 127, 21);
  PlaceLabel(this, this, 8, 44, "Suggested &replacement:", RplcWithEdt);
  RplcWithEdt->SetMaxLength(kMaxSpellEditLength);
  arial(RplcWithEdt);
  SuggestLstBx = PlaceControl<TListBox>(this, this, 8, 84, 127, 84);
  arial(SuggestLstBx);
  SetFontCharsetForLocale(SuggestLstBx->Font(), lcid);
  RplcWithEdt->LinkedListBox = SuggestLstBx;

  auto button = [&](int32_t left, int32_t top, int32_t width, const char* caption, int32_t tag) {
    auto* b = PlaceControl<TButton>(this, this, left, top, width, 23, caption);
    b->OnClick = [this, tag](TControl*) { ButtonClick(tag); };
    return b;
  };
  // The button column is as wide as its longest caption ("Add Sugg. Replacement to
  // Dictionary") in the dialog's font and starts after "Suggested replacement:"; the word
  // column takes the rest.
  ChangeBtn = button(147, 18, 104, "&Change", sbChange);
  ChangeBtn->SetDefault(true);
  ChangeAllBtn = button(256, 18, 104, "C&hange All", sbChangeAll);
  IgnoreBtn = button(147, 44, 104, "&Ignore", sbIgnore);
  IgnoreAllBtn = button(256, 44, 104, "Ignore A&ll", sbIgnoreAll);
  AddToLexBtn = button(147, 74, 213, "&Add Document Word to Dictionary", sbAddWord);
  AddReplacementToLexBtn = button(147, 100, 213, "Add Sugg. R&eplacement to Dictionary", sbAddReplacement);
  LexCmbBx = PlaceControl<TComboBox>(this, this, 147, 128, 131, 21);
  LexCmbBx->SetStyle(csDropDownList);
  EditLexBtn = button(284, 127, 76, "E&dit...", sbEditLexicon);
  CancelBtn = button(284, 150, 76, "Cancel", sbCancel);
  CancelBtn->SetCancel(true);

  // The word, the replacement and the suggestions.
  MisspeltWordEdt->SetCaption(toUtf8(word));
  const std::string replacement = suggestions.GetCount() > 0 ? suggestions.Strings(0) : std::string();
  RplcWithEdt->SetCaption(toUtf8(replacement));
  RplcWithEdt->SelectAll();
  hasSuggestions_ = suggestions.GetCount() > 0;
  if (hasSuggestions_) {
    for (int32_t i = 0; i < suggestions.GetCount(); ++i) SuggestLstBx->Items()->Add(toUtf8(suggestions.Strings(i)));
    SuggestLstBx->SetItemIndex(std::max(0, SuggestLstBx->Items()->IndexOf(toUtf8(replacement))));
    SuggestLstBx->Font().ApplyColor(kWindowTextColor);
  } else {
    SuggestLstBx->Items()->Add(kNoSuggestionsText);
    SuggestLstBx->SetEnabled(false);
    SuggestLstBx->Font().ApplyColor(kGrayTextColor);
  }
  SuggestLstBx->OnClick = [this](TControl* s) { SuggestLstBxClick(s); };
  SuggestLstBx->OnDblClick = [this](TControl*) {
    if (hasSuggestions_) ButtonClick(sbChange);
  };
  IgnoreBtn->SetEnabled(!singleWord);
  FillDictionaries();
  for (TEdit* edit : {MisspeltWordEdt, RplcWithEdt}) edit->OnChange = [this](TControl*) { UpdateSpellcheckHints(); };
  LexCmbBx->OnChange = [this](TControl*) { UpdateSpellcheckHints(); };
  UpdateSpellcheckHints();
  SetActiveControl(RplcWithEdt);
}

void TSpellcheckForm::FillDictionaries() {
  LexCmbBx->Items()->Clear();
  for (int32_t i = 0; i < checker_.EditableLexicons.GetCount(); ++i)
    LexCmbBx->Items()->Add(DictionaryName(checker_.EditableLexicons.Strings(i)));
  const int32_t count = LexCmbBx->Items()->GetCount();
  LexCmbBx->SetItemIndex(count > 0 ? std::clamp(checker_.LastUserDictionary, 0, count - 1) : -1);
  LexCmbBx->SetEnabled(count > 0);
  EditLexBtn->SetEnabled(count > 0);
}

std::string TSpellcheckForm::Replacement() const {
  return WideToAnsiInCodePage(Utf8ToWide(RplcWithEdt->GetCaption()), codePage_);
}

std::string TSpellcheckForm::Word() const {
  return WideToAnsiInCodePage(Utf8ToWide(MisspeltWordEdt->GetCaption()), codePage_);
}

void TSpellcheckForm::UpdateSpellcheckHints() {
  const std::string w = MisspeltWordEdt->GetCaption(), r = RplcWithEdt->GetCaption();
  ChangeBtn->SetHint(FormatText("Replace current document occurrence of \"%s\" with \"%s\"", {w, r}));
  ChangeAllBtn->SetHint(FormatText("Replace all document occurrences of \"%s\" with \"%s\"", {w, r}));
  IgnoreBtn->SetHint(FormatText("Ignore current document occurrence of \"%s\"", {w}));
  IgnoreAllBtn->SetHint(FormatText("Ignore all document occurrences of \"%s\"", {w}));
  if (LexCmbBx->GetItemIndex() < 0) {
    AddToLexBtn->SetHint("");
    AddReplacementToLexBtn->SetHint("");
    return;
  }
  AddToLexBtn->SetHint(FormatText("Add document word \"%s\" to current user dictionary", {w}));
  AddReplacementToLexBtn->SetHint(
      r.empty() ? std::string()
                : FormatText("Suggested replacement \"%s\"\ris added to the current user dictionary\rand substitutes "
                             "for the document word",
                             {r}));
}

bool TSpellcheckForm::RequireUserLexicon() {
  if (checker_.EditableLexicons.GetCount() > 0) return true;
  if (!qv::RequireUserLexicon(checker_, lcid_)) return false;
  checker_.LastUserDictionary = checker_.EditableLexicons.GetCount() - 1;
  FillDictionaries();
  UpdateSpellcheckHints();
  return true;
}

void TSpellcheckForm::SuggestLstBxClick(TControl*) {
  if (!hasSuggestions_) return;
  const int32_t index = SuggestLstBx->GetItemIndex();
  if (index >= 0) RplcWithEdt->SetCaption(SuggestLstBx->Items()->Get(index));
}

void TSpellcheckForm::Close(TSpellDialogAnswer::TKind kind, TModalResult result) {
  Answer.Kind = kind;
  SetModalResult(result);
}

void TSpellcheckForm::ButtonClick(int32_t tag) {
  switch (tag) {
    case sbChange:
      Answer.Text = Replacement();
      Close(TSpellDialogAnswer::Change, mrOk);
      return;
    case sbChangeAll:
      if (singleWord_) {
        if (ShowMessageBox(kWholeDocumentQuestion, mkConfirmation, kButtonsYesNo) != mrYes) return;
        if (SpellcheckManagerExists()) SpellcheckManager().Flags |= kSpellFlagWholeDocumentRun;
        Close(TSpellDialogAnswer::Cancel, mrCancel);
        return;
      }
      Answer.Text = Replacement();
      Close(TSpellDialogAnswer::ChangeAll, mrOk);
      return;
    case sbIgnore:
      Close(TSpellDialogAnswer::Ignore, mrOk);
      return;
    case sbIgnoreAll:
      Close(TSpellDialogAnswer::IgnoreAll, mrOk);
      return;
    case sbAddWord:
      if (!RequireUserLexicon()) return;
      Answer.Dictionary = std::max(0, ChosenDictionary());
      Close(TSpellDialogAnswer::Add, mrOk);
      return;
    case sbAddReplacement: {
      const std::string replacement = Replacement();
      if (replacement.empty()) {
        if (RplcWithEdt->CanFocus()) RplcWithEdt->SetFocus();
        ShowInformation(kSpecifyWordText);
        return;
      }
      if (!RequireUserLexicon()) return;
      if (checker_.AddWordToLexicon(replacement, std::max(0, ChosenDictionary()))) ButtonClick(sbChange);
      return;
    }
    case sbEditLexicon:
      if (ChosenDictionary() < 0) return;
      StringListInitialText() = MisspeltWordEdt->GetCaption();
      checker_.EditLexicon(ChosenDictionary());
      return;
    case sbCancel:
    default:
      Close(TSpellDialogAnswer::Cancel, mrCancel);
      return;
  }
}

TSpellDialogAnswer ShowSpellcheckDialog(const std::string& word, const TStringList& suggestions, bool doubled,
                                        TSpellchecker& checker, uint32_t lcid, bool singleWord) {
  TSpellcheckForm form(nullptr, word, suggestions, doubled, checker, lcid, singleWord);
  if (const auto& place = SpellcheckPlace()) {
    form.SetBounds(place->X, place->Y, form.Width(), form.Height());
  } else {
    PlaceFormAtBottom(&form, 1);
  }
  // Longer hint delays while the dialog is open: its hints are long.
  TApp* app = Application();
  const int32_t pause = app ? app->HintPause : 0, hide = app ? app->HintHidePause : 0;
  if (app) {
    app->HintPause = pause * 3;
    app->HintHidePause = hide * 4;
  }
  TModalResult result = mrCancel;
  try {
    result = form.ShowModal();
  } catch (...) {
    if (app) app->HintPause = pause, app->HintHidePause = hide;
    throw;
  }
  if (app) app->HintPause = pause, app->HintHidePause = hide;
  SpellcheckPlace() = TPoint{form.Left(), form.Top()};
  if (form.ChosenDictionary() >= 0) checker.LastUserDictionary = form.ChosenDictionary();
  if (result == mrCancel) return {};
  return form.Answer;
}

void ForgetSpellcheckDialogPlace() { SpellcheckPlace().reset(); }

// ---- Add Word To Dictionary ----

std::string CapitalizedForm(const std::string& word, uint32_t lcid) {
  TCompareLocaleScope locale(lcid);
  const uint32_t primary = lcid & 0x3FF;
  const bool apostrophe = primary == 0x09 || primary == 0x0C || primary == 0x10;
  std::string out = LowerCaseLocale(word);
  bool start = true;
  for (char& c : out) {
    if (start && IsCasedChar(c)) {
      c = UpperCharLocale(c);
      start = false;
    } else if (c == '-' || (apostrophe && c == '\'')) {
      start = true;
    }
  }
  return out;
}

TAdjustWordCaseFrm::TAdjustWordCaseFrm(TComponent* owner, const std::string& word, uint32_t lcid)
    : TStdDlgForm(owner) {
  SetCaption("Add Word To Dictionary");
  SetClientSize(557, 208);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  {
    TCompareLocaleScope locale(lcid);
    Lower = LowerCaseLocale(word);
    Upper = UpperCaseLocale(word);
  }
  Capitalized = CapitalizedForm(word, lcid);
  const uint32_t page = WordCodePage(lcid);
  auto toUtf8 = [&](const std::string& ansi) { return WideToUtf8(AnsiToWideInCodePage(ansi, page)); };
  auto* intro = new TLabel(this);
  intro->SetAutoSize(false);
  intro->SetBounds(8, 6, 541, 44);
  intro->SetParent(this);
  intro->SetCaption(
      "You are about to add a word containing capital letters to the current user dictionary. It is important to "
      "add this word with proper capitalization. Otherwise, Quorvane might not be able to detect wrongly "
      "capitalized forms of this word nor suggest proper replacements in the future. Please select one of the "
      "following options, then click OK:");
  auto radio = [&](int32_t top, const char* caption) {
    auto* b = PlaceControl<TRadioButton>(this, this, 8, top, 541, 17, caption);
    b->OnDblClick = [this](TControl* s) { RadBtnDblClick(s); };
    return b;
  };
  auto patterns = [&](int32_t top, const std::string& text) {
    auto* l = new TLabel(this);
    l->SetAutoSize(false);
    l->SetAlignment(taCenter);
    l->SetBounds(24, top, 525, 30);
    l->SetParent(this);
    l->Font().ApplyFaceName("Arial");
    l->Font().ApplyStyleBits(fsBold);
    SetFontCharsetForLocale(l->Font(), lcid);
    l->SetCaption(text);
    l->OnClick = [this](TControl* s) { LblClick(s); };
    l->OnDblClick = [this](TControl* s) { RadBtnDblClick(s); };
    return l;
  };
  const std::string l3 = toUtf8(Upper);
  const std::string l2 = toUtf8(Capitalized) + "\r" + l3;
  const std::string l1 = toUtf8(Lower) + "\r" + l2;
  RadBtn1 = radio(52, "This word can be written entirely in &lower case, and three capitalization patterns are "
                      "possible for this word:");
  L1 = patterns(70, l1);
  L1->SetBounds(24, 70, 525, 44);
  RadBtn2 = radio(116, "The &first letter of this word is always in upper case, and only two capitalization "
                       "patterns are possible for this word:");
  L2 = patterns(134, l2);
  RadBtn3 = radio(154, "This word is always written entirely in &upper case:");
  L3 = patterns(172, l3);
  L3->SetBounds(24, 172, 525, 16);
  // The texts one below the other, each as high as its lines in its font; the form grows to
  // hold them above its buttons.
  int32_t top = 6;
  for (const auto& [control, gap] : std::initializer_list<std::pair<TControl*, int32_t>>{
           {intro, 0}, {RadBtn1, 4}, {L1, 2}, {RadBtn2, 4}, {L2, 2}, {RadBtn3, 4}, {L3, 2}}) {
    top += gap;
    const int32_t height = std::max(control->Height(), CaptionNeedHeight(control, control->Width()));
    control->SetBounds(control->Left(), top, control->Width(), height);
    top += height;
  }
  FitCaptions(*this);
  bool allCaps = false;
  {
    TCompareLocaleScope locale(lcid);
    allCaps = IsAllUpperCase(word);
  }
  (allCaps ? RadBtn3 : RadBtn2)->SetChecked(true);
}

std::string TAdjustWordCaseFrm::ChosenForm() const {
  if (RadBtn1->Checked()) return Lower;
  if (RadBtn3->Checked()) return Upper;
  return Capitalized;
}

void TAdjustWordCaseFrm::LblClick(TControl* sender) {
  TRadioButton* button = sender == L1 ? RadBtn1 : sender == L2 ? RadBtn2 : RadBtn3;
  button->SetChecked(true);
  if (button->CanFocus()) button->SetFocus();
}

void TAdjustWordCaseFrm::RadBtnDblClick(TControl* sender) {
  if (sender == RadBtn1 || sender == L1 || sender == L2 || sender == L3) {
    if (sender != RadBtn1) LblClick(sender);
    SetModalResult(mrOk);
  }
}

bool ChooseWordCapitalization(std::string& word, uint32_t lcid) {
  {
    TCompareLocaleScope locale(lcid);
    if (word.size() <= 1 || IsAllLowerCase(word) || HasMixedCaseText(word)) return true;
  }
  TAdjustWordCaseFrm form(nullptr, word, lcid);
  if (form.ShowModal() != mrOk) return false;
  word = form.ChosenForm();
  return true;
}

}  // namespace qv
