/*
 * Builds and runs four small modal dialogs for a document: font scaling by percentage, a language
 * list, a style name box and the default language. Each form fills its controls in its
 * constructor, and a free function shows it and copies the answer out while the form still exists.
 * The two language dialogs share one way of filling their lists, in which each row carries its
 * language id as the item's object, so names are never parsed back. Refused input keeps the
 * scaling and style dialogs open, because the OK button is checked before the base class handles
 * it.
 */
#include "dialogs/SmallDialogs.h"

#include <algorithm>
#include <memory>

#include "dialogs/DialogParts.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocActions.h"
#include "document/model/Document.h"
#include "document/model/Languages.h"
#include "document/model/Styles.h"
#include "foundation/Canvas.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "foundation/FileUtils.h"
#include "framework/ComboBoxes.h"
#include "framework/DefaultTemplate.h"
#include "framework/CaptionFit.h"
#include "framework/DialogBuild.h"
#include "platform/locale/Locales.h"

namespace qv {

namespace {

using namespace dialog_parts;

constexpr uint32_t kSeparatorState = 0x1000;  // not an owner-draw bit: the dropped list only

// The history (most recent first), "<none>" when asked, then every language; the language
// given is added when missing. Returns the history's length.
int32_t FillLanguages(TStrings& items, bool none, int32_t language) {
  TLangManager& langs = LangManager();
  for (int32_t id : langs.History()) items.AddObject(langs.LanguageName(id), TList::FromInt(id));
  const int32_t history = items.GetCount();
  if (none) items.AddObject(langs.LanguageName(kNoneLanguageEntry), TList::FromInt(kNoneLanguageEntry));
  const TStringList& all = langs.Languages();
  for (int32_t i = 0; i < all.GetCount(); ++i) items.AddObject(all.Get(i), all.GetObject(i));
  // This check must come last: only after the history and the full list are in can it tell that
  // the language has no row yet.
  if (language != kNoLanguage && items.IndexOfObject(TList::FromInt(language)) < 0)
    items.AddObject(langs.LanguageName(language), TList::FromInt(language));
  return history;
}

// The document's default language through its undoable action.
void SetDocumentLanguage(TDoc& doc, int32_t language) {
  // The action receives the address of this parameter, which is valid only until the function
  // returns.
  doc.PerformAction(akChangeDefaultLanguage, TActionArgs().Add(&language));
}

// Reads the language id back from a row's object. An index of -1 (no selection) or one past the
// end gives kNoLanguage, so callers can pass GetItemIndex() unchecked.
int32_t IdAt(TStrings& items, int32_t index) {
  return index < 0 || index >= items.GetCount() ? kNoLanguage : static_cast<int32_t>(TList::ToInt(items.GetObject(index)));
}

}  // namespace

// ---- Proportional Font Scaling ----

TScaleFontForm::TScaleFontForm(TComponent* owner) : TStdDlgForm(owner) {
  SetCaption("Proportional Font Scaling");
  SetHelpContext(17000);
  SetClientSize(266, 73);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  PercentageUpDnEdt = new TUpDownEdit(this);
  PercentageUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  PercentageUpDnEdt->SetTailString("%");
  PercentageUpDnEdt->Min = 1;
  PercentageUpDnEdt->Max = 1000;
  PercentageUpDnEdt->Increment = 1;
  PercentageUpDnEdt->SetBounds(120, 10, 80, 21);
  PercentageUpDnEdt->SetParent(this);
  PercentageUpDnEdt->AttachUpDown();
  PlaceLabel(this, this, 12, 13, "&Scale by", PercentageUpDnEdt);
  // The limits match Min and Max above: a stored 0 or 5000 becomes 200, so the edit does not start
  // outside its own range.
  int32_t remembered = Options().Internal.LastFntScaleFactor;
  if (remembered < 1 || remembered > 1000) remembered = 200;  // a damaged setting
  PercentageUpDnEdt->SetValue(remembered);
  SetActiveControl(PercentageUpDnEdt);
}

bool TScaleFontForm::CanClose() {
  if (!PercentageUpDnEdt->IsValid()) {
    PercentageUpDnEdt->ReportInvalid();
    return false;
  }
  // Reached only with a valid number, so a refused entry leaves the remembered percentage as it
  // was.
  Options().Internal.LastFntScaleFactor = PercentageUpDnEdt->Value();
  return true;
}

// On a refused OK the modal result goes back to mrNone and the base handler is skipped, so the
// dialog stays up. Other buttons bypass the check, which lets Cancel work while the percentage is
// invalid.
void TScaleFontForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteScaleFontDialog(int32_t& percent) {
  TScaleFontForm form(nullptr);
  if (form.ShowModal() != mrOk) return false;
  const int32_t value = form.PercentageUpDnEdt->Value();
  // Scaling to 100 percent changes nothing, so it is answered like a cancel and the caller's
  // percent stays untouched. CanClose has remembered the 100 all the same.
  if (value == 100) return false;
  percent = value;
  return true;
}

// ---- Language chooser ----

TChooseLangForm::TChooseLangForm(TComponent* owner, int32_t language, int32_t flags) : TStdDlgForm(owner) {
  SetClientSize(320, 199);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  LangLstBx = PlaceControl<TListBox>(this, this, 8, 8, 304, 150);
  LangLstBx->SetStyle(lbOwnerDrawFixed);
  LangLstBx->SetItemHeight(18);
  LangLstBx->OnDrawItem = [this](TControl* s, int32_t i, const TRect& r, TOwnerDrawState st) { LangLstBxDrawItem(s, i, r, st); };
  // A double-click accepts without going through the OK button. The index test ignores one made
  // while no row is selected.
  LangLstBx->OnDblClick = [this](TControl*) {
    if (LangLstBx->GetItemIndex() >= 0) SetModalResult(mrOk);
  };
  // The rows must exist before the width is measured below, and HistoryCount before a row is
  // drawn.
  HistoryCount = FillLanguages(*LangLstBx->Items(), (flags & kChooseLangOfferNone) != 0, language);
  // The list as wide as its longest name drawn after a spellchecker's mark, with its scroll
  // bar; the dialog grows with it.
  int32_t widest = 0;
  for (int32_t i = 0; i < LangLstBx->Items()->GetCount(); ++i)
    widest = std::max<int32_t>(widest, CaptionTextSize(LangLstBx, LangLstBx->Items()->Get(i)).cx);
  constexpr int32_t kLangItemRoom = 3 + 16 + 3 + 3 + 17 + 4;  // mark, gaps, scroll bar, edges
  // The room adds up to 46 pixels, so a longest name of 300 makes the list 346 wide and the client
  // area 362, with 8 pixels on either side. Shorter lists keep the 304 set above.
  if (widest + kLangItemRoom > LangLstBx->Width()) {
    LangLstBx->SetBounds(8, 8, widest + kLangItemRoom, LangLstBx->Height());
    SetClientSize(LangLstBx->Width() + 16, GetClientHeight());
  }
  // A given language has a row by now, since FillLanguages adds a missing one; kNoLanguage opens
  // the list with nothing selected.
  LangLstBx->SetItemIndex(language == kNoLanguage ? -1 : LangLstBx->Items()->IndexOfObject(TList::FromInt(language)));
}

int32_t TChooseLangForm::SelectedLanguage() const { return IdAt(*LangLstBx->Items(), LangLstBx->GetItemIndex()); }

void TChooseLangForm::LangLstBxDrawItem(TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
  LangManager().DrawLanguageItem(IdAt(*LangLstBx->Items(), index), LangLstBx->Canvas(),
                                 HistoryCount > 0 && index == HistoryCount - 1, rect);
}

// The history is updated before the comparison, so confirming the current language still moves it
// to the front even when the answer is false. OK without a selected row skips the history but goes
// through the same comparison with kNoLanguage.
bool FinishChooseLanguage(TChooseLangForm& form, TModalResult result, int32_t& language, int32_t flags) {
  if (result != mrOk) return false;
  const int32_t chosen = form.SelectedLanguage();
  if (chosen != kNoLanguage) LangManager().AddToHistory(chosen);
  if (chosen == language && (flags & kChooseLangAlwaysAnswer) == 0) return false;
  language = chosen;
  return true;
}

bool ChooseLanguage(int32_t& language, int32_t flags, const std::string& caption, int32_t helpContext) {
  TChooseLangForm form(nullptr, language, flags);
  form.SetCaption(caption);
  form.SetHelpContext(helpContext);
  const TModalResult result = form.ShowModal();
  return FinishChooseLanguage(form, result, language, flags);
}

// ---- Style chooser ----

TStyleNameForm::TStyleNameForm(TComponent* owner, TDoc& doc, const std::string& name) : TStdDlgForm(owner), Doc(doc) {
  SetCaption("Style");
  SetClientSize(266, 309);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  Edt = PlaceControl<TEdit>(this, this, 8, 24, 250, 21);
  PlaceLabel(this, this, 8, 6, "&Style:", Edt);
  LstBx = PlaceControl<TListBox>(this, this, 8, 48, 250, 140);
  Edt->LinkedListBox = LstBx;
  DescMemo = PlaceControl<TMemo>(this, this, 8, 212, 250, 56);
  PlaceLabel(this, this, 8, 194, "&Description:", DescMemo);
  DescMemo->SetReadOnly(true);
  DescMemo->SetColor(clBtnFace);
  // The list holds a sorted copy of the names, so a row number is not an index into Doc.Styles. A
  // document without styles gives an empty list.
  TStringList names;
  if (Doc.Styles)
    for (int32_t i = 0; i < Doc.Styles->Count(); ++i) names.Add(Doc.Styles->Item(i)->Name);
  names.Sort();
  LstBx->SetItems(&names);
  Edt->SetCaption(name);
  // Called by hand because OnChange is connected only on the next line; this gives the first
  // selection and description.
  EdtChange(Edt);
  Edt->OnChange = [this](TControl* s) { EdtChange(s); };
  LstBx->OnClick = [this](TControl* s) { LstBxClick(s); };
  LstBx->OnDblClick = [this](TControl*) {
    if (CanClose()) SetModalResult(mrOk);
  };
  SetActiveControl(Edt);
}

// Selects the first name equal to the text, ignoring case, and shows its description. Typing
// "title" selects "Title", and the style is then looked up under the list's spelling. Text that
// matches nothing clears both the selection and the description.
void TStyleNameForm::EdtChange(TControl*) {
  const std::string text = Edt->GetCaption();
  int32_t found = -1;
  for (int32_t i = 0; i < LstBx->Items()->GetCount() && found < 0; ++i)
    if (SameTextNoCase(LstBx->Items()->Get(i), text)) found = i;
  LstBx->SetItemIndex(found);
  std::string description;
  if (found >= 0 && Doc.Styles) {
    const int32_t index = Doc.Styles->FindByName(LstBx->Items()->Get(found));
    if (index >= 0) description = Doc.Styles->Item(index)->Describe(true);
  }
  DescMemo->SetCaption(description);
}

// Only the name is copied here; showing the description is left to EdtChange.
void TStyleNameForm::LstBxClick(TControl*) {
  const int32_t index = LstBx->GetItemIndex();
  if (index >= 0) Edt->SetCaption(LstBx->Items()->Get(index));
}

// An empty box is accepted and hands the caller an empty name. Other text must equal a listed name
// apart from case, or the warning appears and the focus returns to the edit.
bool TStyleNameForm::CanClose() {
  const std::string text = Edt->GetCaption();
  if (text.empty()) return true;
  for (int32_t i = 0; i < LstBx->Items()->GetCount(); ++i)
    if (SameTextNoCase(LstBx->Items()->Get(i), text)) return true;
  ShowMessageBox(FormatText(kStyleNotPresent, {text}), mkWarning, kButtonsOK);
  Edt->SetFocus();
  return false;
}

void TStyleNameForm::DlgButtonClick(TControl* sender) {
  if (OkButton(sender) && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteStyleNameDialog(TDoc& doc, std::string& name) {
  TStyleNameForm form(nullptr, doc, name);
  if (form.ShowModal() != mrOk) return false;
  // The text comes back as typed, so its case may differ from the style's own name, and it may be
  // empty.
  name = form.Edt->GetCaption();
  return true;
}

// ---- Default Language ----

TDefLangForm::TDefLangForm(TComponent* owner, TDoc& doc) : TStdDlgForm(owner), Doc(doc) {
  SetCaption("Default Language");
  SetClientSize(292, 107);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  DefLangChkBx = PlaceControl<TCheckBox>(this, this, 8, 8, 276, 17, "Associate all new text with the following &language:");
  LangCmbBx = PlaceControl<TComboBox>(this, this, 8, 30, 276, 21);
  LangCmbBx->SetStyle(csOwnerDrawFixed);
  LangCmbBx->OnDrawItem = [this](TControl*, int32_t index, const TRect& rect, TOwnerDrawState) {
    // The closed box draws its chosen item through this same handler, so the separator is limited
    // to the dropped list.
    const bool dropped = LangCmbBx->GetDroppedDown();
    LangManager().DrawLanguageItem(IdAt(*LangCmbBx->Items(), index), LangCmbBx->Canvas(),
                                   dropped && HistoryCount > 0 && index == HistoryCount - 1, rect);
  };
  DefBtn = PlaceControl<TButton>(this, this, 8, 60, 80, 23, "&Default...");
  DefBtn->OnClick = [this](TControl* s) { DefBtnClick(s); };
  const int32_t current = Doc.DefaultLanguage;
  // Both 0 and kNoLanguage count as having no default language.
  const bool has = current != 0 && current != kNoLanguage;
  HistoryCount = FillLanguages(*LangCmbBx->Items(), true, has ? current : kNoLanguage);
  // The low 16 bits of a locale id are its language id: 0x00010407 gives 0x0407. Without a default
  // language the user's own is preselected in the disabled box, ready for when the check box is
  // ticked.
  const int32_t wanted = has ? current : static_cast<int32_t>(GetUserDefaultLCID() & 0xFFFF);
  LangCmbBx->SetItemIndex(LangCmbBx->Items()->IndexOfObject(TList::FromInt(wanted)));
  DefLangChkBx->SetChecked(has);
  LangCmbBx->SetEnabled(has);
  // Connected after the initial state is set, so the handler cannot run during the setup above.
  DefLangChkBx->OnClick = [this](TControl* s) { DefLangChkBxClick(s); };
  FitCaptions(*this, {.GrowForm = false});
}

int32_t TDefLangForm::ChosenLanguage() const {
  if (!DefLangChkBx->Checked()) return 0;
  const int32_t id = IdAt(*LangCmbBx->Items(), LangCmbBx->GetItemIndex());
  return id == kNoLanguage ? 0 : id;
}

void TDefLangForm::DefLangChkBxClick(TControl*) { LangCmbBx->SetEnabled(DefLangChkBx->Checked()); }

// Acts on the default template and leaves Doc alone, so it does not wait for OK and a later Cancel
// does not take it back. The language is captured by value as it stands at the click.
void TDefLangForm::DefBtnClick(TControl*) {
  const int32_t language = ChosenLanguage();
  ApplyToDefaultTemplate(kDefaultLanguageQuestion, [language](TDoc& templateDoc) { SetDocumentLanguage(templateDoc, language); });
}

// The action runs for 0 too, which is how unticking the box removes the document's default
// language. Only a real choice enters the history.
void TDefLangForm::Apply() {
  const int32_t language = ChosenLanguage();
  SetDocumentLanguage(Doc, language);
  if (language != 0) LangManager().AddToHistory(language);
}

bool ExecuteDefaultLanguageDialog(TDoc& doc) {
  TDefLangForm form(nullptr, doc);
  if (form.ShowModal() != mrOk) return false;
  form.Apply();
  return true;
}

}  // namespace qv
