/*
 * Edits one style in a modal dialog. The handlers write into the caller's TStyle copy, formats by
 * way of a local copy that is stored on OK, and most then call ShowStyle, which refreshes the
 * controls from the style. Combo box items carry style-list indexes as their objects, so sorting
 * by name doesn't matter to the handlers. ExecuteEditStyleDialog saves the document's list
 * definitions before the form is built and restores them unless the result is mrOk. The style copy
 * is not rolled back, so the caller must drop it on false.
 */
#include "dialogs/EditStyleForm.h"

#include <algorithm>
#include <cstdint>

#include "dialogs/FontDialog.h"
#include "dialogs/ParagraphDialog.h"
#include "dialogs/TabDialogs.h"
#include "document/content/ListOperations.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "document/model/TabManager.h"
#include "foundation/CompareText.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "framework/DialogBuild.h"

namespace qv {

namespace {

constexpr const char* kEsfBlankName = "Style name cannot be blank.";
constexpr const char* kEsfLongName = "Style name cannot be longer than %d characters.";
constexpr const char* kEsfDuplicate = "Style \"%s\" is already present in the style list being edited.";
constexpr const char* kEsfDerived =
    "Style \"%s\" is derived from style \"%s\" and cannot be specified as base style for style \"%s\".";
constexpr const char* kEsfKeyInList =
    "The \"%s\" hot key is already assigned to style \"%s\" in the style list being edited.";

// The index is stored plus one: "(None)", index -1, becomes a null pointer and index 0 becomes 1.
// EsfObjectIndex subtracts the one again, so a null object reads back as -1.
void* EsfIndexObject(int32_t index) { return reinterpret_cast<void*>(static_cast<intptr_t>(index) + 1); }
int32_t EsfObjectIndex(void* object) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(object) - 1); }

}  // namespace

// One shared instance, built at the first call. It is returned by reference, so an entry set by
// one caller is in force for all later ones.
TStyleDialogHooks& StyleDialogHooks() {
  static TStyleDialogHooks hooks;
  return hooks;
}

int32_t RunStyleDialog(TStdDlgForm& form) {
  const TStyleDialogHooks& hooks = StyleDialogHooks();
  return hooks.RunModal ? hooks.RunModal(form) : form.ShowModal();
}

std::string StyleShownName(const TStyle& style) { return style.DisplayName.empty() ? style.Name : style.DisplayName; }

// Counts the bytes that are not UTF-8 continuation bytes (10xxxxxx). "é" is C3 A9: C3 & C0 gives
// C0 and counts, A9 & C0 gives 80 and does not, so the length is 1. A letter followed by a
// separate combining mark counts as 2.
int32_t StyleNameLength(const std::string& name) {
  int32_t count = 0;
  for (unsigned char c : name)
    if ((c & 0xC0) != 0x80) ++count;
  return count;
}

std::vector<int32_t> StylesByName(const TStyleList& list, int32_t except) {
  std::vector<int32_t> order;
  for (int32_t i = 0; i < list.Count(); ++i)
    if (i != except) order.push_back(i);
  // The stable sort keeps styles whose names compare equal in list order, so the boxes don't
  // shuffle them between fills.
  std::stable_sort(order.begin(), order.end(), [&list](int32_t a, int32_t b) {
    return CompareStrLocaleNoCase(StyleShownName(list[a]), StyleShownName(list[b])) < 0;
  });
  return order;
}

// With "Style 1" and "Style 3" taken the result is "Style 2": gaps are filled first. The loop ends
// because a finite list can't take every number.
std::string NewStyleName(const TStyleList& list) {
  for (int32_t n = 1;; ++n) {
    const std::string name = "Style " + std::to_string(n);
    if (list.FindByName(name) < 0 && list.FindByAlias(name) < 0) return name;
  }
}

// ---- Saved list definitions ----

TSavedListDefinitions::TSavedListDefinitions(TDoc* doc) : doc_(doc) {
  // Without a document both vectors stay empty, and Restore and TakeChanges return at once.
  if (!doc_) return;
  for (int32_t i = 0; i < doc_->Lists.Count(); ++i) {
    TAutoList* list = doc_->Lists.GetAs<TAutoList>(i);
    // lists_ and copies_ run in step: copies_[i] holds the contents that lists_[i] had here. The
    // pointers in lists_ are not owned; the copies are.
    lists_.push_back(list);
    copies_.push_back(std::make_unique<TAutoList>());
    copies_.back()->Assign(*list);
  }
}

// Defined here because destroying the unique_ptr copies needs the full TAutoList type, which the
// header only forward-declares.
TSavedListDefinitions::~TSavedListDefinitions() = default;

void TSavedListDefinitions::Restore() {
  if (!doc_) return;
  // A definition that has left the document is skipped, since its pointer may no longer be valid.
  for (size_t i = 0; i < lists_.size(); ++i)
    if (doc_->Lists.Contains(lists_[i])) lists_[i]->Assign(*copies_[i]);
  // Goes from the end because Delete(i) moves the later entries down; counting upwards would skip
  // the one after each removal.
  for (int32_t i = doc_->Lists.Count() - 1; i >= 0; --i) {
    auto* list = doc_->Lists.GetAs<TAutoList>(i);
    if (std::find(lists_.begin(), lists_.end(), list) != lists_.end()) continue;
    doc_->Lists.Delete(i);
    delete list;
  }
}

void TSavedListDefinitions::TakeChanges(std::vector<uint32_t>& targets,
                                        std::vector<std::unique_ptr<TAutoList>>& replacements) {
  if (!doc_) return;
  // Each saved definition still in the document adds one handle and one replacement, at matching
  // positions. Contents are not compared, so untouched definitions are returned too, and
  // definitions added since are left alone.
  for (size_t i = 0; i < lists_.size(); ++i) {
    if (!doc_->Lists.Contains(lists_[i])) continue;
    // The present contents must be copied out before the next Assign overwrites them with the
    // saved ones.
    auto now = std::make_unique<TAutoList>();
    now->Assign(*lists_[i]);
    lists_[i]->Assign(*copies_[i]);
    targets.push_back(lists_[i]->Handle());
    replacements.push_back(std::move(now));
  }
}

// ---- The form ----

TEditStyleForm::TEditStyleForm(TComponent* owner, TStyle& style, int32_t flags, int32_t index)
    : TStdDlgForm(owner), Style(style), Index(index) {
  SetCaption((flags & kStyleEditNew) ? "New Style" : "Edit Style");
  SetHelpContext(13000);
  SetClientSize(324, 373);
  SetPosition(poScreenCenter);
  DlgButtons()->RebuildButtons();
  // Collected once: the edits go to the style copy, so the descendants recorded in the list stay
  // the same while the dialog is open.
  Derived = List().Descendants(index, true);
  StartHotKey = style.HotKey;

  StyleNameEdt = PlaceControl<TEdit>(this, this, 8, 24, 308, 21);
  PlaceLabel(this, this, 8, 8, "&Name:", StyleNameEdt);
  // A style with a StyleId of 0 or more keeps its name unless kStyleEditAnyName is given.
  StyleNameEdt->SetEnabled(Style.StyleId < 0 || (flags & kStyleEditAnyName) != 0);
  StyleNameEdt->OnChange = [this](TControl* s) { StyleNameEdtChange(s); };

  BasedOnCmbBx = PlaceControl<TComboBox>(this, this, 8, 70, 308, 21);
  BasedOnCmbBx->SetStyle(csDropDownList);
  PlaceLabel(this, this, 8, 54, "&Based on style:", BasedOnCmbBx);
  BasedOnCmbBx->Items()->AddObject("(None)", EsfIndexObject(-1));
  // The style itself is left out, as it can't be its own base. Its descendants are listed, and
  // BasedOnCmbBxChange refuses them.
  for (int32_t i : StylesByName(List(), index)) BasedOnCmbBx->Items()->AddObject(StyleShownName(List()[i]), EsfIndexObject(i));
  BasedOnCmbBx->SetEnabled(index != 0);
  BasedOnCmbBx->OnChange = [this](TControl* s) { BasedOnCmbBxChange(s); };

  NextStyleCmbBx = PlaceControl<TComboBox>(this, this, 8, 116, 308, 21);
  NextStyleCmbBx->SetStyle(csDropDownList);
  PlaceLabel(this, this, 8, 100, "Ne&xt paragraph style:", NextStyleCmbBx);
  FillNextStyles();
  NextStyleCmbBx->OnChange = [this](TControl* s) { NextStyleCmbBxChange(s); };

  HotKey = PlaceControl<THotKey>(this, this, 8, 162, 150, 21);
  HotKey->SupportsComplexHotKeys = false;
  PlaceLabel(this, this, 8, 146, "&Hot key:", HotKey);
  HotKey->OnExit = [this](TControl* s) { HotKeyExit(s); };

  auto* formatBox = PlaceControl<TGroupBox>(this, this, 8, 192, 308, 52, "Format");
  FntFmtBtn = PlaceControl<TButton>(this, formatBox, 8, 18, 66, 25, "&Font...");
  ParFmtBtn = PlaceControl<TButton>(this, formatBox, 78, 18, 84, 25, "&Paragraph...");
  TabsBtn = PlaceControl<TButton>(this, formatBox, 166, 18, 66, 25, "&Tabs...");
  ListBtn = PlaceControl<TButton>(this, formatBox, 236, 18, 64, 25, "&List...");
  FntFmtBtn->OnClick = [this](TControl* s) { FntFmtBtnClick(s); };
  ParFmtBtn->OnClick = [this](TControl* s) { ParFmtBtnClick(s); };
  TabsBtn->OnClick = [this](TControl* s) { TabsBtnClick(s); };
  ListBtn->OnClick = [this](TControl* s) { ListBtnClick(s); };

  auto* descBox = PlaceControl<TGroupBox>(this, this, 8, 252, 308, 80, "Description");
  DescStrLbl = PlaceControl<TLabel>(this, descBox, 8, 18, 292, 56);
  DescStrLbl->SetAutoSize(false);

  // Comes after all controls are built and the boxes filled, because ShowStyle touches each of
  // them and selects by item.
  ShowStyle();
  SetActiveControl(StyleNameEdt->Enabled() ? static_cast<TWinControl*>(StyleNameEdt) : BasedOnCmbBx);
}

void TEditStyleForm::FillNextStyles() {
  TStrings& items = *NextStyleCmbBx->Items();
  items.Clear();
  // Here the edited style is listed too, since a style may be followed by itself. Its name comes
  // from the copy, as the list still holds the old one.
  for (int32_t i : StylesByName(List())) items.AddObject(StyleShownName(i == Index ? Style : List()[i]), EsfIndexObject(i));
}

// Finds the item by its stored index, not its text, so equal names can't be confused. An index
// that is not in the box clears the selection.
void TEditStyleForm::SelectItemOf(TComboBox* box, int32_t index) {
  TStrings& items = *box->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i)
    if (EsfObjectIndex(items.GetObject(i)) == index) {
      box->SetItemIndex(i);
      return;
    }
  box->SetItemIndex(-1);
}

void TEditStyleForm::ShowStyle() {
  // Setting the controls may fire their change handlers; the flag makes those return at once
  // instead of writing half-shown values back into the style.
  filling_ = true;
  const std::string name = StyleShownName(Style);
  // This runs at each keystroke by way of StyleNameEdtChange, and setting the same text again
  // could move the caret while the user types.
  if (StyleNameEdt->GetCaption() != name) StyleNameEdt->SetCaption(name);
  SelectItemOf(BasedOnCmbBx, Style.BasedOn);
  SelectItemOf(NextStyleCmbBx, Style.NextStyle);
  HotKey->SetHotKey(Style.HotKey);
  DescStrLbl->SetCaption(Style.Describe(true));
  filling_ = false;
}

void TEditStyleForm::StyleNameEdtChange(TControl*) {
  if (filling_) return;
  Style.Name = StyleNameEdt->GetCaption();
  Style.DisplayName = Style.Name;
  // The style's own entry among the next styles follows the typed name. It keeps its place rather
  // than being sorted again, and ShowStyle then reselects the items.
  TStrings& items = *NextStyleCmbBx->Items();
  for (int32_t i = 0; i < items.GetCount(); ++i)
    if (EsfObjectIndex(items.GetObject(i)) == Index) items.Put(i, Style.Name);
  ShowStyle();
}

void TEditStyleForm::BasedOnCmbBxChange(TControl*) {
  if (filling_) return;
  const int32_t item = BasedOnCmbBx->GetItemIndex();
  if (item < 0) return;
  const int32_t chosen = EsfObjectIndex(BasedOnCmbBx->Items()->GetObject(item));
  // A descendant as base would close a loop: if B is based on A, choosing B for A gives A, B, A
  // and so on. Style.BasedOn then stays as it was, and ShowStyle puts the box back to it.
  if (std::find(Derived.begin(), Derived.end(), chosen) != Derived.end()) {
    const std::string edited = StyleShownName(Style);
    ShowInformation(FormatText(kEsfDerived, {StyleShownName(List()[chosen]), edited, edited}));
  } else {
    Style.BasedOn = chosen;
  }
  ShowStyle();
}

void TEditStyleForm::NextStyleCmbBxChange(TControl*) {
  if (filling_) return;
  const int32_t item = NextStyleCmbBx->GetItemIndex();
  if (item >= 0) Style.NextStyle = EsfObjectIndex(NextStyleCmbBx->Items()->GetObject(item));
}

void TEditStyleForm::HotKeyExit(TControl*) {
  if (filling_) return;
  Style.HotKey = HotKey->HotKeyCode();
  ShowStyle();
}

void TEditStyleForm::FntFmtBtnClick(TControl*) {
  const TStyleDialogHooks& hooks = StyleDialogHooks();
  TCharFormat format = Style.CharDiff;
  const bool ok = hooks.EditFont ? hooks.EditFont(format, kFontDlgUndefined, 14000)
                                 : ExecuteFontFormatDialog(format, kFontDlgUndefined, 14000);
  if (!ok) return;
  // Whatever language the dialog returns, the style leaves it undefined.
  format[caLanguage] = kMixed;
  Style.CharDiff = format;
  ShowStyle();
}

void TEditStyleForm::ParFmtBtnClick(TControl*) {
  TDoc* doc = List().Document;
  const TStyleDialogHooks& hooks = StyleDialogHooks();
  TParFormat format = Style.ParDiff;
  const int32_t options = Style.IsHeading() ? (kParDlgUndefined | kParDlgFixedOutline) : kParDlgUndefined;
  bool ok = false;
  if (hooks.EditParagraph && doc) {
    ok = hooks.EditParagraph(*doc, format, options, 15000);
  } else {
    TPageSetup setup;
    if (doc) doc->GetCaretPageSetup(setup);
    ok = ExecuteParagraphFormatDialog(format, setup, options, 15000);
  }
  if (!ok) return;
  // The style's own index, its list and its level are not the paragraph dialog's.
  format[paStyle] = Style.ParDiff[paStyle];
  format[paList] = Style.ParDiff[paList];
  format[paListLevel] = Style.ParDiff[paListLevel];
  Style.ParDiff = format;
  ShowStyle();
}

void TEditStyleForm::TabsBtnClick(TControl*) {
  TDoc* doc = List().Document;
  const TStyleDialogHooks& hooks = StyleDialogHooks();
  // "No table" is kMixed in the style but -1 for the dialog, so it is converted on the way in and
  // back on the way out; other values pass unchanged.
  int32_t table = Style.ParDiff[paTabs] == kMixed ? -1 : Style.ParDiff[paTabs];
  bool ok = false;
  if (hooks.EditTabs && doc) {
    ok = hooks.EditTabs(*doc, table);
  } else {
    TTabSettings settings{doc ? doc->DefaultTabWidth : kDefaultTabInterval, table, 0};
    ok = ExecuteTabsDialog(settings, TabManager(), kNoTabStop, true);
    table = settings.TabTable;
  }
  if (!ok) return;
  Style.ParDiff[paTabs] = table == -1 ? kMixed : table;
  ShowStyle();
}

void TEditStyleForm::ListBtnClick(TControl*) {
  TDoc* doc = List().Document;
  IListDialog* dialog = ListDialog();
  if (!doc || !dialog) return;
  // The starting level is the style's own list level, else a heading's StyleId less one (StyleId 3
  // gives level 2), else the outline level, else 0. The clamp below keeps it within the levels a
  // list has.
  int32_t level = 0;
  if (Style.ParDiff[paListLevel] != kMixed)
    level = Style.ParDiff[paListLevel];
  else if (Style.IsHeading())
    level = Style.StyleId - 1;
  else if (Style.ParDiff[paOutlineLevel] != kMixed)
    level = Style.ParDiff[paOutlineLevel];
  TListDialogRequest request;
  request.List = Style.HasList() ? HandleTo<TAutoList>(static_cast<uint32_t>(Style.ParDiff[paList])) : nullptr;
  request.Level = std::clamp(level, 0, kListLevelCount - 1);
  request.Caption = "List";
  request.PreviewStyle = Index;
  request.Flags = 3;
  if (!dialog->ExecuteListDialog(*doc, request)) {
    // After Cancel a chosen definition that never joined the document has no other owner here, so
    // it is freed; one in the document must stay.
    if (request.Chosen && !doc->Lists.Contains(request.Chosen)) delete request.Chosen;
    return;
  }
  if (request.Chosen) {
    // A new definition joins the document at once, before the style dialog's own OK. If that
    // dialog is cancelled, TSavedListDefinitions::Restore takes it out and frees it.
    if (!doc->Lists.Contains(request.Chosen)) doc->Lists.Add(request.Chosen);
    Style.ParDiff[paList] = static_cast<int32_t>(request.Chosen->Handle());
    Style.ParDiff[paListLevel] = std::clamp(request.ChosenLevel, 0, kListLevelCount - 1);
  } else {
    Style.ParDiff[paList] = 0;
    Style.ParDiff[paListLevel] = kMixed;
  }
  ShowStyle();
}

bool TEditStyleForm::CanClose() {
  const std::string name = StyleNameEdt->GetCaption();
  // 1-3. The name.
  if (name.empty()) {
    ShowInformation(kEsfBlankName);
    SetActiveControl(StyleNameEdt);
    return false;
  }
  if (StyleNameLength(name) > kMaxStyleNameLength) {
    ShowInformation(FormatText(kEsfLongName, {kMaxStyleNameLength}));
    SetActiveControl(StyleNameEdt);
    return false;
  }
  const TStyleList& list = List();
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (i == Index) continue;
    const TStyle& other = list[i];
    std::string shown;
    // A name is taken if it matches another style's shown name or its Name, ignoring case. Typing
    // "abc" against a style named "Abc" but shown as "Xyz" reports "abc(Xyz)", so the user can see
    // which style is meant.
    if (CompareStrLocaleNoCase(StyleShownName(other), name) == 0)
      shown = name;
    else if (!other.Name.empty() && CompareStrLocaleNoCase(other.Name, name) == 0)
      shown = name + "(" + StyleShownName(other) + ")";
    if (!shown.empty()) {
      ShowInformation(FormatText(kEsfDuplicate, {shown}));
      SetActiveControl(StyleNameEdt);
      return false;
    }
  }
  // 4-10. The hot key.
  const uint32_t key = HotKey->HotKeyCode();
  const TStyleDialogHooks& hooks = StyleDialogHooks();
  // Goes back to the key the dialog opened with, not to the last one tried, in both the control
  // and the style. It returns false so that a check can return its result directly.
  auto refuseKey = [this] {
    HotKey->SetHotKey(StartHotKey);
    Style.HotKey = StartHotKey;
    SetActiveControl(HotKey);
    return false;
  };
  if (key != 0) {
    // A reserved key: the hot-key manager's own check gives its message.
    if (hooks.IsReservedKey && hooks.IsReservedKey(key)) {
      // The answer is not used: a reserved key is refused whatever the hook returns.
      if (hooks.AcceptHotKey) hooks.AcceptHotKey(key, 0, name);
      return refuseKey();
    }
    for (int32_t i = 0; i < list.Count(); ++i) {
      if (i == Index || list[i].HotKey != key) continue;
      const std::string keyText = StyleServices().HotKeyText ? StyleServices().HotKeyText(key) : std::string();
      ShowInformation(FormatText(kEsfKeyInList, {keyText, StyleShownName(list[i])}));
      return refuseKey();
    }
    // Asked last because the hook may make another owner give up the key; a key refused by the
    // checks above must not cost anyone theirs.
    if (hooks.AcceptHotKey && !hooks.AcceptHotKey(key, StartHotKey, name)) return refuseKey();
  }
  // Stored again from the control, so the result doesn't depend on HotKeyExit having run. A key of
  // 0, no hot key, skips all the checks above.
  Style.HotKey = key;
  return true;
}

// A failed check on OK sets mrNone and skips the base handler, which keeps the dialog open. Other
// buttons go straight to the base, so Cancel is never held up by a bad name or key.
void TEditStyleForm::DlgButtonClick(TControl* sender) {
  auto* button = dynamic_cast<TDlgButton*>(sender);
  if (button && button->Kind() == dbOK && !CanClose()) {
    SetModalResult(mrNone);
    return;
  }
  TStdDlgForm::DlgButtonClick(sender);
}

bool ExecuteEditStyleDialog(TStyle& style, int32_t index, int32_t flags) {
  if (!style.Owner) return false;
  TSavedListDefinitions saved(style.Owner->Document);
  bool ok = false;
  {
    // The inner block destroys the form before Restore frees definitions added during the run.
    // After Cancel the style copy may still hold the handle of such a definition, one more reason
    // not to use it.
    TEditStyleForm form(nullptr, style, flags, index);
    ok = RunStyleDialog(form) == mrOk;
  }
  if (!ok) saved.Restore();
  return ok;
}

}  // namespace qv
