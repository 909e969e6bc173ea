/*
 * Holds the choices of a search or replacement, shows them in one floating window and decides how
 * much of a document a search covers. The model keeps options, page and format patterns; handlers
 * write to it, and ArrangeControls copies it back into the controls, with arranging_ keeping that
 * copying from being taken for user input. The scope kind and the selected-match mark are stored
 * in each document instead, so they differ from one document to the next. CreateFindReplaceForm
 * makes the window, closing hides it, and FreeFindReplaceForm destroys it.
 */
#include "dialogs/FindForm.h"

#include <algorithm>
#include <memory>

#include "dialogs/SmallDialogs.h"
#include "document/editing/DocPasses.h"
#include "document/layout/Caret.h"
#include "document/model/DocObject.h"
#include "document/model/FormatWords.h"
#include "document/model/Languages.h"
#include "document/structure/Selection.h"
#include "foundation/Canvas.h"
#include "foundation/GdiCache.h"
#include "foundation/Options.h"
#include "foundation/Startup.h"
#include "foundation/Resample.h"
#include "foundation/ICommandManager.h"
#include "foundation/CodePages.h"
#include "framework/CaptionFit.h"
#include "framework/ComboBoxes.h"
#include "framework/WorkArea.h"
#include "framework/DialogBuild.h"
#include "framework/Menus.h"
#include "framework/PageControls.h"
#include "framework/SimpleControls.h"
#include "framework/SpeedButtons.h"

namespace qv {

const char* const kFindNothingFound = "No (other) instance of the search item could be found.";
const char* const kFindSpecifyText = "Please specify text to find.";
const char* const kFindSpecifyTextOrFormat =
    "Please either specify text to find, or check \"Format\" below the \"Find\" box and specify a format "
    "pattern to search for.";
const char* const kFindSpecifyTextOrPattern =
    "Please either specify text to find, or use the buttons below the \"Find\" box to specify a format "
    "pattern to search for.";
const char* const kFindInvalid = "The \"Find what\" pattern is invalid.";
const char* const kReplaceInvalid = "The \"Replace with\" pattern is invalid.";
const char* const kReplaceNoteEnd =
    "This operation is not possible when the selection includes the last paragraph mark of a "
    "footnote/endnote.";
const char* const kReplaceStoryEnd = "Sorry but the selected paragraph end marks cannot be replaced.";
const char* const kReplaceAllDone = "Search complete. Replaced %d occurrence(s).";
const char* const kFindAllTooMany =
    "Quorvane found too many items. They cannot all be selected together.\rOnly the first %d items were "
    "actually selected.";
const char* const kFindAllDone = "Search complete. Quorvane found and selected %d occurrence(s).";
const char* const kFindTooComplex =
    "The search was stopped: the \"Find what\" pattern takes too many steps to match in this document.";
const char* const kSearchProgressText = "Searching... Press Esc to cancel.";

namespace {

// Paragraph values the paragraph pattern's hint and emptiness leave out: the style index,
// the tab table, the list, the list level and the table nesting.
constexpr std::array<int32_t, 5> kHiddenParValues = {14, 16, 17, 18, 19};

// Indexes listed here count neither for ParPatternEmpty nor in the hint text, so a pattern that
// sets nothing else is shown as having no paragraph format.
bool HiddenParValue(int32_t i) {
  return std::find(kHiddenParValues.begin(), kHiddenParValues.end(), i) != kHiddenParValues.end();
}

// Replaces the first "%s" only and never reads the value as a pattern, so a style name with a
// percent sign comes out unchanged.
std::string Substitute(const char* pattern, const std::string& value) {
  std::string s = pattern;
  if (const size_t at = s.find("%s"); at != std::string::npos) s.replace(at, 2, value);
  return s;
}

// Equal lengths are required in both modes. Without exact, two differing characters must match
// each other in both directions, which makes the result independent of the order of the arguments.
bool SameText(std::u16string_view a, std::u16string_view b, bool exact) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i] != b[i] && (exact || !MatchCharToToken(static_cast<uint16_t>(b[i]), a[i], false) ||
                         !MatchCharToToken(static_cast<uint16_t>(a[i]), b[i], false)))
      return false;
  return true;
}

// One row of the special-symbol menu: its code letter, caption and boxes (1 Find, 2 Replace).
struct TSymbolRow {
  const char* Code;
  const char* Caption;
  uint8_t Boxes;
};
// The order is the order of the menu. Boxes is a bit mask, so 3 puts a row in both menus, while
// "^&" with 2 appears for the Replace box alone.
constexpr TSymbolRow kSymbolRows[] = {
    {"^p", "&Paragraph End Mark", 3}, {"^l", "&Line Break", 3},      {"^n", "Col&umn Break", 3},
    {"^m", "P&age Break", 3},         {"^b", "Section &Break", 1},   {"^t", "&Tab", 3},
    {"^g", "Pi&cture", 1},            {"^f", "&Footnote Mark", 1},   {"^e", "Endnote Mar&k", 1},
    {"^w", "&White Space", 1},        {"^s", "Nonbreaking &Space", 3}, {"^~", "Nonbreaking &Hyphen", 3},
    {"^-", "Optio&nal Hyphen", 3},    {"^+", "Long &Dash", 3},       {"^=", "Sho&rt Dash", 3},
    {"^^", "L&id Symbol", 3},         {"^?", "An&y Character", 1},   {"^#", "Any Di&git", 1},
    {"^$", "Any L&etter", 1},         {"^U", "Any Uppercase Letter", 1}, {"^L", "Any Lowercase Letter", 1},
    {"^&", "Find What Text", 2},      {"^c", "Clipboard Contents", 2},
};

// The one window, or null. It is set by CreateFindReplaceForm and cleared by FreeFindReplaceForm
// or by the form's own destructor, whichever comes first.
TFindReplaceForm* gFindForm = nullptr;

}  // namespace

// ---- The model ----

TFindReplaceModel::TFindReplaceModel() {
  // An unset value is kMixed, not zero, so both patterns have to be cleared explicitly before
  // anything asks whether they are empty.
  ClearFindFormat(FindFormat);
  ClearFindFormat(ReplaceFormat);
}

void TFindReplaceModel::SetOption(uint8_t bit, bool on) {
  Options = static_cast<uint8_t>(on ? Options | bit : Options & ~bit);
}

// Wildcards hide the whole-words choice without erasing it: the bit stays in Options, the box is
// shown unticked and disabled, and switching wildcards off brings the tick back.
bool TFindReplaceModel::WholeWordsShown() const {
  return (Options & foWholeWords) != 0 && (Options & foWildcards) == 0;
}

bool TFindReplaceModel::WholeWordsEnabled() const { return (Options & foWildcards) == 0; }

// Switching off also drops the pattern, so ticking the box again starts from an empty one.
void TFindReplaceModel::SetFormatOn(bool replace, bool on) {
  (replace ? ReplaceFormatOn : FindFormatOn) = on;
  if (!on) ClearFindFormat(replace ? ReplaceFormat : FindFormat);
}

// The small window has no Format boxes. Collapsing therefore switches both patterns off, or they
// would go on acting on searches without being seen.
void TFindReplaceModel::ToggleExpanded() {
  Expanded = Expanded ? 0 : 1;
  if (!Expanded) {
    SetFormatOn(false, false);
    SetFormatOn(true, false);
  }
}

// The replace text comes from the caller because the model does not hold it. An empty text alone
// is not enough: a replace pattern must be set as well.
bool TFindReplaceModel::FormatOnly(std::u16string_view replaceText) const {
  return replaceText.empty() && !IsFindFormatEmpty(ReplaceFormat);
}

// The language is skipped since it has its own button and hint; a pattern with only a language set
// still counts as having no font format.
bool TFindReplaceModel::FontPatternEmpty(const TFindFormat& format) {
  for (int32_t i = 0; i < kCharAttrCount; ++i)
    if (i != caLanguage && format.Char[static_cast<size_t>(i)] != kMixed) return false;
  return true;
}

bool TFindReplaceModel::ParPatternEmpty(const TFindFormat& format) {
  for (int32_t i = 0; i < kParAttrCount; ++i)
    if (!HiddenParValue(i) && format.Par[static_cast<size_t>(i)] != kMixed) return false;
  return true;
}

// Button numbers follow the order of the pattern bar: font, paragraph, style, language. Any other
// number gives an empty hint.
std::string TFindReplaceModel::PatternHint(int32_t button, bool replace) const {
  const TFindFormat& f = replace ? ReplaceFormat : FindFormat;
  TCharFormat unsetChar;
  unsetChar.fill(kMixed);
  TParFormat unsetPar;
  unsetPar.fill(kMixed);
  switch (button) {
    case 0: {
      if (FontPatternEmpty(f))
        return replace ? "No font format specified to format found text with"
                       : "No font format specified to search for";
      // Works on a copy with the language unset, so that the font hint does not name what the
      // language button already tells.
      TCharFormat c = f.Char;
      c[caLanguage] = kMixed;
      return Substitute(replace ? "Format found text with %s" : "Search for %s", DescribeFormat(c, unsetPar, ", ", 0));
    }
    case 1: {
      if (ParPatternEmpty(f))
        return replace ? "No paragraph format specified to format found text with"
                       : "No paragraph format specified to search for";
      TParFormat p = f.Par;
      // Unset in the copy for the same reason: DescribeFormat would otherwise word values that
      // ParPatternEmpty does not count.
      for (int32_t i : kHiddenParValues) p[static_cast<size_t>(i)] = kMixed;
      return Substitute(replace ? "Format found text with %s" : "Search for %s", DescribeFormat(unsetChar, p, ", ", 0));
    }
    case 2:
      if (f.StyleName.empty())
        return replace ? "No style specified to apply to found text" : "No style specified to search for";
      return Substitute(replace ? "Apply \"%s\" style to found text" : "Search for \"%s\" style", f.StyleName);
    case 3:
      if (f.Char[caLanguage] == kMixed)
        return replace ? "No language specified to mark found text with" : "No language specified to search for";
      return Substitute(replace ? "Mark found text with the \"%s\" language"
                                : "Search for text marked with the \"%s\" language",
                        LangManager().LanguageName(f.Char[caLanguage]));
    default:
      return {};
  }
}

// Kinds are 0 find next, 1 replace, 2 repeat the last command, 3 replace all. Until the matching
// Done flag is set, the answer is to show the window on the right page instead of searching.
// Repeat calls itself with the last command, and with none yet it behaves like find next.
TFindReplaceModel::TCommandAction TFindReplaceModel::CommandAction(int32_t kind) const {
  switch (kind) {
    case 0:
      return FindDone ? caFindNext : caShowFind;
    case 1:
      return ReplaceDone ? caReplace : caShowReplace;
    case 2:
      return CommandAction(LastCommand == lcNone ? 0 : LastCommand);
    case 3:
      return ReplaceDone ? caReplaceAll : caShowReplace;
    default:
      return caNothing;
  }
}

// The newest text stands first. Returns false when nothing changed: the text is empty or already
// on top. A match further down is moved up in its stored spelling, so without exact, adding "Word"
// to a list holding "word" brings "word" to the top.
bool AddToHistory(std::vector<std::u16string>& items, const std::u16string& text, bool exact, int32_t keep,
                  bool startingUp) {
  if (text.empty()) return false;
  const auto it = std::find_if(items.begin(), items.end(),
                               [&](const std::u16string& item) { return SameText(item, text, exact); });
  if (it == items.begin() && it != items.end()) return false;
  if (it != items.end()) {
    std::u16string item = std::move(*it);
    items.erase(it);
    items.insert(items.begin(), std::move(item));
    return true;
  }
  // Makes room before the insertion, so the list ends with at most keep entries: with keep 5 and
  // five items, one is dropped and the new one becomes the fifth. A keep of 0 is treated as 1, so
  // the new text itself always stays.
  if (!startingUp)
    while (!items.empty() && static_cast<int32_t>(items.size()) >= std::max(1, keep)) items.pop_back();
  items.insert(items.begin(), text);
  return true;
}

// Cuts from the end, which drops the oldest entries; a negative length empties the list.
void TruncateHistory(std::vector<std::u16string>& items, int32_t length) {
  if (static_cast<int32_t>(items.size()) > std::max(0, length)) items.resize(static_cast<size_t>(std::max(0, length)));
}

// ---- Scope rules ----

uint8_t SearchScopeKind(const TDoc& doc) {
  // Values other than the two named kinds, kMixed among them, read as the whole story.
  // SetSearchScopeKind relies on this when it stores kMixed for skStory.
  const int32_t kind = doc.FindProgressMark2;
  return kind == skSelection || kind == skRemainder ? static_cast<uint8_t>(kind) : static_cast<uint8_t>(skStory);
}

void SetSearchScopeKind(TDoc& doc, uint8_t kind) { doc.FindProgressMark2 = kind == skStory ? kMixed : kind; }

bool MatchSelected(const TDoc& doc) { return doc.FindProgressMark1 == 1; }

void SetMatchSelected(TDoc& doc, bool selected) { doc.FindProgressMark1 = selected ? 1 : kMixed; }

// While a header or footer is edited, the search stays inside it; otherwise body and notes
// together form the story.
TDocRange SearchStoryRange(const TDoc& doc) {
  return doc.EditedHeaderFooter ? GetHeaderFooterRange(doc) : doc.GetBodyAndNotesRange();
}

namespace {

// The range holds at most one character or lies inside one word without being all of it.
bool RangeIsPieceOfWord(TDoc& doc, const TDocRange& r) {
  // Only the start's paragraph is read, so the range must lie within one paragraph;
  // SelectionCanBeScope checks that before calling.
  const int32_t par = r.Start.Par;
  const int32_t length = r.End.Offset - r.Start.Offset;
  if (length <= 1) return true;
  for (int32_t o = r.Start.Offset; o < r.End.Offset; ++o)
    if (IsWordDelimiterAt(doc, par, o)) return false;
  // Widens both ends to the nearest delimiters. In "a word", the range 2 to 4 grows to 2 to 6 and
  // is therefore a piece, while 2 to 6 does not grow and counts as a complete word.
  int32_t wordStart = r.Start.Offset;
  while (wordStart > 0 && !IsWordDelimiterAt(doc, par, wordStart - 1)) --wordStart;
  int32_t wordEnd = r.End.Offset;
  while (wordEnd < doc.ParLength(par) && !IsWordDelimiterAt(doc, par, wordEnd)) ++wordEnd;
  return !(wordStart == r.Start.Offset && wordEnd == r.End.Offset);
}

// Counts the steps from delimiter to word character within the range, so a word cut off by either
// end still counts as one. The range must lie in one paragraph.
int32_t WordsInRange(TDoc& doc, const TDocRange& r) {
  int32_t words = 0;
  bool inWord = false;
  for (int32_t o = r.Start.Offset; o < r.End.Offset; ++o) {
    const bool delimiter = IsWordDelimiterAt(doc, r.Start.Par, o);
    if (!delimiter && !inWord) ++words;
    inWord = !delimiter;
  }
  return words;
}

std::u16string RangeText(const TDoc& doc, const TDocRange& r) {
  std::u16string text;
  for (int32_t o = r.Start.Offset; o < r.End.Offset; ++o) text += doc.CharAt(r.Start.Par, o);
  return text;
}

}  // namespace

// One range that is a mere piece of a word rules out the entire selection. Ranges across
// paragraphs or of 128 characters and more pass without being examined, which also bounds the
// scan.
bool SelectionCanBeScope(TDoc& doc) {
  const TCompoundFragment& sel = *doc.Selection;
  for (int32_t i = 0; i < sel.Count(); ++i) {
    const TDocRange& r = sel.Range(i);
    if (r.Start.Par == r.End.Par && r.End.Offset - r.Start.Offset < 128 && RangeIsPieceOfWord(doc, r)) return false;
  }
  return true;
}

// A nonzero kind stored in the document wins over the selection. Otherwise a selection that is
// only the last match, or that covers the full story, means the story.
uint8_t DetermineScopeKind(TDoc& doc, std::u16string_view findText) {
  if (const uint8_t kind = SearchScopeKind(doc)) return kind;
  if (!doc.HasSelection() || MatchSelected(doc)) return skStory;
  const TCompoundFragment& sel = *doc.Selection;
  const TDocRange story = SearchStoryRange(doc);
  if (sel.Count() == 1 && CompareDocPos(sel.Range(0).Start, story.Start) <= 0 &&
      CompareDocPos(sel.Range(0).End, story.End) >= 0)
    return skStory;
  // Several ranges, or one that crosses a paragraph end, are taken as a deliberate scope. This
  // return also guarantees the single paragraph that WordsInRange and RangeText need.
  if (sel.Count() > 1) return skSelection;
  const TDocRange& r = sel.Range(0);
  if (r.Start.Par != r.End.Par) return skSelection;
  // A short selection is more likely a text to look for than a place to look in: 30 characters
  // with four words search the story. A longer one does so only if it is exactly the find text.
  if (r.End.Offset - r.Start.Offset < 128 && WordsInRange(doc, r) <= 5) return skStory;
  return RangeText(doc, r) == findText ? skStory : skSelection;
}

// ---- The window ----

TFindReplaceForm::TFindReplaceForm(TComponent* owner, TFindWindowHooks hooks)
    : TFloatingNonModalForm(owner), hooks_(std::move(hooks)) {
  SetCaption("Find / Replace");
  SetHelpContext(kFindFormHelpContext);
  SetBorderStyle(bsDialog);
  SetBorderIcons(biSystemMenu);
  SetFormStyle(fsStayOnTop);
  SetClientSize(493, 229);
  PageControl = PlaceControl<TTabControl>(this, this, 8, 8, 478, 212);
  PageControl->Tabs()->Add("Find");
  PageControl->Tabs()->Add("Replace");
  PageControl->OnChange = [this](TControl* s) { PageControlChange(s); };
  // Panel lies over the tab control as a child of the form and serves both tabs. Changing the tab
  // therefore swaps no page; ArrangeControls shows, hides and moves the controls.
  Panel = PlaceControl<TPanel>(this, this, 10, 34, 472, 178);
  Panel->SetBevelOuter(bvNone);

  FindCmbBx = PlaceControl<TComboBox>(this, Panel, 7, 19, 205, 21);
  FindLbl = PlaceLabel(this, Panel, 7, 2, "&Find what:", FindCmbBx);
  FindFmtChkBx = PlaceControl<TCheckBox>(this, Panel, 7, 46, 90, 17, "For&mat");
  ReplaceCmbBx = PlaceControl<TComboBox>(this, Panel, 7, 103, 205, 21);
  ReplaceLbl = PlaceLabel(this, Panel, 7, 86, "&Replace with:", ReplaceCmbBx);
  RplcFmtChkBx = PlaceControl<TCheckBox>(this, Panel, 7, 136, 90, 17, "Forma&t");
  for (TComboBox* box : {FindCmbBx, ReplaceCmbBx}) {
    box->SetDropDownCount(12);
    box->OnPaste = [this, box](TControl*) { ComboPaste(box); };
  }

  FindNextBtn = PlaceControl<TButton>(this, Panel, 254, 19, 104, 21, "Find &Next");
  FindNextBtn->SetDefault(true);
  FindNextBtn->OnClick = [this](TControl* s) { FindNextBtnClick(s); };
  FindAllBtn = PlaceControl<TButton>(this, Panel, 362, 19, 104, 21, "Find && &Select All");
  FindAllBtn->OnClick = [this](TControl* s) { FindAllBtnClick(s); };
  RplcBtn = PlaceControl<TButton>(this, Panel, 254, 44, 104, 21, "Re&place");
  RplcBtn->OnClick = [this](TControl* s) { RplcBtnClick(s); };
  RplcAllBtn = PlaceControl<TButton>(this, Panel, 362, 44, 104, 21, "Replace &All");
  RplcAllBtn->OnClick = [this](TControl* s) { RplcAllBtnClick(s); };
  MoreLessSpdBtn = PlaceControl<TSpeedButton>(this, Panel, 254, 69, 104, 21, "More");
  MoreLessSpdBtn->SetLayout(blGlyphRight);
  MoreLessSpdBtn->OnClick = [this](TControl* s) { MoreLessSpdBtnClick(s); };
  CloseBtn = PlaceControl<TButton>(this, Panel, 362, 69, 104, 21, "Close");
  CloseBtn->SetCancel(true);
  CloseBtn->OnClick = [this](TControl* s) { CloseBtnClick(s); };

  // Low enough for the direction list as high as the dialog font makes it.
  OptPanel = PlaceControl<TPanel>(this, Panel, 254, 95, 213, 80);
  OptPanel->SetBevelOuter(bvNone);
  TLabel* optionsLbl = PlaceLabel(this, OptPanel, 0, 0, "Options");
  // The rule starts after the caption as wide as the font draws it.
  const int32_t ruleLeft = optionsLbl->Left() + CaptionTextSize(optionsLbl, optionsLbl->GetCaption()).cx + 6;
  PlaceControl<TBevel>(this, OptPanel, ruleLeft, 7, 213 - ruleLeft, 2);
  WholeWordsChkBx = PlaceControl<TCheckBox>(this, OptPanel, 6, 17, 100, 17, "&Whole words");
  MatchChkBx = PlaceControl<TCheckBox>(this, OptPanel, 110, 17, 100, 17, "&Exact match");
  WildcardChkBx = PlaceControl<TCheckBox>(this, OptPanel, 6, 36, 110, 17, "&Use wildcards");
  DirectionCmbBx = PlaceControl<TComboBox>(this, OptPanel, 110, 55, 100, 21);
  PlaceLabel(this, OptPanel, 6, 58, "Search &direction:", DirectionCmbBx);
  DirectionCmbBx->SetStyle(csDropDownList);
  // The order matters: index 0 is read as backward in OptionControlChange and set from IsForward
  // in ArrangeControls.
  DirectionCmbBx->Items()->Add("Backward");
  DirectionCmbBx->Items()->Add("Forward");
  for (TCheckBox* box : {FindFmtChkBx, RplcFmtChkBx, WholeWordsChkBx, MatchChkBx, WildcardChkBx})
    box->OnClick = [this](TControl* s) { OptionControlChange(s); };
  DirectionCmbBx->OnChange = [this](TControl* s) { OptionControlChange(s); };

  // Over the tab row's free part, inside the tab control.
  auto* scopePanel = PlaceControl<TPanel>(this, this, 178, 8, 306, 18);
  scopePanel->SetBevelOuter(bvNone);
  // The label fills the panel whatever it says, under the scope choice: hiding the choice
  // uncovers the label's own face, and its text stays at the right edge.
  SearchScopeLbl = PlaceControl<TLabel>(this, scopePanel, 0, 0, 306, 18);
  SearchScopeLbl->SetAutoSize(false);
  SearchScopeLbl->SetAlignment(taRightJustify);
  SearchScopeLbl->Font().ApplyStyleBits(fsBold);
  SearchScopeLbl2 = PlaceControl<TLabel>(this, scopePanel, 0, 1, 52, 16, "Search:");
  SelRadBtn = PlaceControl<TRadioButton>(this, scopePanel, 56, 0, 100, 17, "se&lection");
  WholeDocRadBtn = PlaceControl<TRadioButton>(this, scopePanel, 160, 0, 140, 17, "w&hole document");
  for (TControl* c : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn}) {
    c->Font().ApplyStyleBits(fsBold);
    c->SetVisible(false);
  }
  designedHeight_ = Height();
}

TFindReplaceForm::~TFindReplaceForm() {
  // Covers a form deleted by other means than FreeFindReplaceForm, so that FindReplaceForm never
  // returns a dead window.
  if (gFindForm == this) gFindForm = nullptr;
}

// ---- Handlers ----

void TFindReplaceForm::OptionControlChange(TControl* sender) {
  // arranging_ is true while handlers may act and false while ArrangeControls runs. Without this
  // return, showing whole words as unticked under wildcards would come back as a click and erase
  // the stored choice.
  if (!arranging_) return;
  if (sender == FindFmtChkBx || sender == RplcFmtChkBx) {
    const bool replace = sender == RplcFmtChkBx;
    Model.SetFormatOn(replace, static_cast<TCheckBox*>(sender)->Checked());
    // Rearranging is needed here because the pattern bar appears or goes with the tick; the
    // wildcards branch needs it for the whole-words box. The other options change no other
    // control.
    ArrangeControls(false);
  } else if (sender == MatchChkBx) {
    Model.SetOption(foExactMatch, MatchChkBx->Checked());
  } else if (sender == WholeWordsChkBx) {
    Model.SetOption(foWholeWords, WholeWordsChkBx->Checked());
  } else if (sender == WildcardChkBx) {
    Model.SetOption(foWildcards, WildcardChkBx->Checked());
    ArrangeControls(false);
  } else if (sender == DirectionCmbBx) {
    Model.SetOption(foBackward, DirectionCmbBx->GetItemIndex() == 0);
  }
}

void TFindReplaceForm::PageControlChange(TControl*) {
  Model.Page = static_cast<uint8_t>(PageControl->TabIndex() == 1 ? 1 : 0);
  ArrangeControls(false);
}

// Passes true because the height changes with the expanded state; changing tabs or options keeps
// the window's size.
void TFindReplaceForm::MoreLessSpdBtnClick(TControl*) {
  Model.ToggleExpanded();
  ArrangeControls(true);
}

// Like the other three command buttons, does nothing while Model.Busy is set, so a click handled
// during a run cannot start a second one inside it.
void TFindReplaceForm::FindNextBtnClick(TControl*) {
  if (!Model.Busy) RunFindNext();
}
void TFindReplaceForm::FindAllBtnClick(TControl*) {
  if (!Model.Busy) RunAllOccurrences(false);
}
void TFindReplaceForm::RplcBtnClick(TControl*) {
  if (!Model.Busy) RunReplace();
}
void TFindReplaceForm::RplcAllBtnClick(TControl*) {
  if (!Model.Busy) RunAllOccurrences(true);
}
void TFindReplaceForm::CloseBtnClick(TControl*) { Close(); }

void TFindReplaceForm::Activate() {
  TFloatingNonModalForm::Activate();
  FormActivate();
}

void TFindReplaceForm::Deactivate() {
  TFloatingNonModalForm::Deactivate();
  FormDeactivate();
}

// The scope display is refreshed at each activation, since the document or its selection may have
// changed while another window was in front.
void TFindReplaceForm::FormActivate() {
  for (TControl* c : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
    c->SetEnabled(true);
  UpdateScopeDisplay();
}

void TFindReplaceForm::FormDeactivate() {
  for (TControl* c : std::initializer_list<TControl*>{SearchScopeLbl2, SelRadBtn, WholeDocRadBtn})
    c->SetEnabled(false);
}

// Runs when the window is closed, which only hides it, and resets the find origin in each open
// document, not just the active one.
void TFindReplaceForm::FormClose() {
  if (hooks_.OpenDocuments)
    for (TDoc* doc : hooks_.OpenDocuments()) ResetFindOrigin(*doc);
}

// Turns pasted tabs into the "^t" code, the same one the symbol menu inserts. A text without tabs
// is left alone, so its caption is not set again.
void TFindReplaceForm::ComboPaste(TComboBox* box) {
  std::u16string text = Utf8ToWide(box->GetCaption());
  if (text.find(u'\t') == std::u16string::npos) return;
  // Goes from the end because each replacement lengthens the text by one; the positions still to
  // be visited stay valid. "a", tab, "b" becomes "a^tb".
  for (size_t i = text.size(); i-- > 0;)
    if (text[i] == u'\t') text.replace(i, 1, u"^t");
  box->SetCaption(WideToUtf8(text));
}

// ---- Arranging ----

void TFindReplaceForm::ArrangeControls(bool resize) {
  // Mutes the handlers for the whole call, since setting ticks and indexes below may fire them.
  // The destructor of back lets them act again on every way out.
  arranging_ = false;
  struct TBack {
    bool& Flag;
    ~TBack() { Flag = true; }
  } back{arranging_};
  // Taken before any resizing; the test below needs it to see whether the window stood flush with
  // the bottom of the main window.
  const int32_t oldHeight = Height();
  const bool expanded = Model.Expanded != 0;
  const bool replacePage = Model.Page == 1;
  const int32_t extra = expanded ? 40 : 0;
  if (PageControl->TabIndex() != Model.Page) PageControl->SetTabIndex(Model.Page);

  FindFmtChkBx->SetVisible(expanded);
  FindFmtChkBx->SetChecked(Model.FindFormatOn);
  RplcFmtChkBx->SetChecked(Model.ReplaceFormatOn);
  ReplaceLbl->SetVisible(replacePage);
  ReplaceCmbBx->SetVisible(replacePage);
  ReplaceLbl->SetTop(52 + extra);
  ReplaceCmbBx->SetTop(69 + extra);
  RplcFmtChkBx->SetTop(136);

  for (int32_t box = 0; box < 2; ++box) {
    TComboBox* combo = box == 0 ? FindCmbBx : ReplaceCmbBx;
    // Buttons and bars are made on first need, and bars again after FreePatternBars has set them
    // to null.
    if (!SymbolBtns[static_cast<size_t>(box)]) MakeSymbolButton(box);
    TSpeedButton* button = SymbolBtns[static_cast<size_t>(box)];
    button->SetBounds(combo->Left() + combo->Width() + 3,
                      combo->Top() + (combo->Height() - button->Height()) / 2, button->Width(), button->Height());
    if (!PatternBars[static_cast<size_t>(box)]) MakePatternBar(box);
    TPanel* bar = PatternBars[static_cast<size_t>(box)];
    // The button is a child of Panel but the bar is a child of the form, so the corner is
    // converted by way of the screen. The bar ends at the button's right edge, two pixels below
    // it.
    const TPoint corner = Panel->ClientToScreen(TPoint{button->Left() + button->Width(), button->Top() + button->Height()});
    const TPoint inForm = ScreenToClient(corner);
    bar->SetBounds(inForm.X - bar->Width(), inForm.Y + 2, bar->Width(), bar->Height());
    const bool shown = box == 0 ? expanded && Model.FindFormatOn : replacePage && expanded && Model.ReplaceFormatOn;
    bar->SetVisible(shown);
    // The bar overlaps Panel, which is its sibling on the form, and would be covered by it if it
    // were not raised.
    if (shown) bar->BringToFront();
    RefreshPatternHints(box);
  }
  SymbolBtns[1]->SetVisible(replacePage);
  RplcFmtChkBx->SetVisible(replacePage && expanded);
  OptPanel->SetVisible(expanded);

  WholeWordsChkBx->SetChecked(Model.WholeWordsShown());
  WholeWordsChkBx->SetEnabled(Model.WholeWordsEnabled());
  MatchChkBx->SetChecked((Model.Options & foExactMatch) != 0);
  WildcardChkBx->SetChecked((Model.Options & foWildcards) != 0);
  DirectionCmbBx->SetItemIndex(Model.IsForward() ? 1 : 0);

  if (resize) {
    const int32_t grow = expanded ? 80 : 0;
    Panel->SetHeight(97 + grow);
    PageControl->SetHeight(130 + grow);
    // Once more when the window's frame became known after its size was set (the frame of
    // a window manager on X11): the client part is what counts.
    for (int32_t pass = 0; pass < 2 && GetClientHeight() != 145 + grow; ++pass) SetClientHeight(145 + grow);
    // Keeps the expanded window above the main window's bottom edge and undoes that on collapse.
    // With the bottom at 800, a window at top 600 that becomes 260 high moves to 540; collapsing
    // finds 800 - 260 = 540 and moves it to 620, where 180 high again ends at 800.
    if (TForm* main = Application() ? Application()->MainForm() : nullptr; main && main != this) {
      const TRect mainBounds = main->GetBoundsRect();
      if (expanded && Top() + Height() > mainBounds.Bottom)
        SetTop(std::max(0, mainBounds.Bottom - Height()));
      else if (!expanded && Top() == mainBounds.Bottom - oldHeight)
        SetTop(Top() + 80);
    }
    if (Visible()) KeepInsideWorkArea(*this);
  }
  DrawMoreLessGlyph();
  // The caption names what a click will do, not the present state.
  MoreLessSpdBtn->SetCaption(expanded ? "Less" : "More");
  RplcBtn->SetVisible(replacePage);
  RplcAllBtn->SetVisible(replacePage);
}

void TFindReplaceForm::DrawMoreLessGlyph() {
  // An even side gives the arrowheads a two-pixel tip in the exact middle.
  int32_t side = ScaleByScreenDpi(10);
  side += side & 1;
  TBitmap& glyph = MoreLessSpdBtn->GetGlyph();
  glyph.ApplySize(side, side);
  TCanvas& canvas = glyph.Canvas();
  canvas.Brush().ApplyColor(0xFFFFFF);
  canvas.FillRectangle(TRect{0, 0, side, side});
  const int32_t rows = (side - 2) / 2;
  const TColorRef text = ResolveSysColor(0x80000000 | gdi::COLOR_BTNTEXT);
  const bool up = Model.Expanded != 0;
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t top = 1 + t * rows;
    for (int32_t row = 0; row < rows; ++row) {
      const int32_t half = up ? row : rows - 1 - row;
      const int32_t y = top + row;
      for (int32_t x = side / 2 - 1 - half; x <= side / 2 + half - 1 + 1; ++x)
        if (x >= 0 && x < side) canvas.PutPixel(x, y, text);
    }
  }
  MoreLessSpdBtn->Invalidate();
}

void TFindReplaceForm::MakeSymbolButton(int32_t box) {
  TComboBox* combo = box == 0 ? FindCmbBx : ReplaceCmbBx;
  const int32_t picture = ScaleByScreenDpi(16);
  int32_t width = std::max(combo->Height() + 2, ScaleByScreenDpi(20));
  // Button and picture get the same parity, so the picture can sit centred: a combo box 21 high
  // gives 23, which becomes 24 for a picture of 16.
  if ((width & 1) != (picture & 1)) ++width;
  auto* button = PlaceControl<TSpeedButton>(this, Panel, 0, 0, width, width);
  button->SetHint("Add special symbol");
  button->SetFlat(true);
  if (hooks_.DrawButtonImage)
    hooks_.DrawButtonImage(kSymbolButtonImage, picture, picture, button->GetGlyph());
  else
    button->SetCaption("^");
  button->OnClick = [this, box](TControl*) { ShowSymbolMenu(box); };
  SymbolBtns[static_cast<size_t>(box)] = button;
}

void TFindReplaceForm::MakePatternBar(int32_t box) {
  const int32_t side = ScaleByScreenDpi(22);
  auto* bar = PlaceControl<TPanel>(this, this, 0, 0, side * 4, side);
  bar->SetBevelOuter(bvNone);
  for (int32_t i = 0; i < 4; ++i) {
    // Adding box turns the Find command into the Replace one, the next number up. EditPattern
    // takes the two apart again by whether the number is odd or even.
    const int32_t command = kPatternCommands[static_cast<size_t>(i)] + box;
    // The bar owns its buttons, so deleting the bar in FreePatternBars deletes them as well.
    auto* button = PlaceControl<TSpeedButton>(bar, bar, i * side, 0, side, side);
    button->SetFlat(true);
    button->Tag = command;
    if (hooks_.DrawButtonImage)
      hooks_.DrawButtonImage(command, ScaleByScreenDpi(16), ScaleByScreenDpi(16), button->GetGlyph());
    else
      button->SetCaption(std::string(1, "FPSL"[i]));
    button->OnClick = [command](TControl*) { CommandManager().ExecuteCommand(command); };
  }
  PatternBars[static_cast<size_t>(box)] = bar;
}

// Skips bars that are not in use: both in the small window, and the Replace bar on the Find page.
// The child order equals the button numbers of PatternHint.
void TFindReplaceForm::RefreshPatternHints(int32_t box) {
  TPanel* bar = PatternBars[static_cast<size_t>(box)];
  if (!bar || !Model.Expanded || (box == 1 && Model.Page != 1)) return;
  for (int32_t i = 0; i < bar->GetControlCount() && i < 4; ++i) bar->GetControl(i)->SetHint(Model.PatternHint(i, box == 1));
}

// The pointers must become null, because ArrangeControls builds a bar only where it finds none. A
// hidden window gets its bars at its next arrangement.
void TFindReplaceForm::FreePatternBars() {
  for (TPanel*& bar : PatternBars) {
    delete bar;
    bar = nullptr;
  }
  // A shown window gets its bars again at once.
  if (Visible()) ArrangeControls(false);
}

// Even commands edit the Replace pattern and odd ones the Find pattern; kind is the odd number of
// the pair, so 12002 and 12001 both give 12001. Each dialog works on a copy, and the pattern
// changes only when it returns true.
void TFindReplaceForm::EditPattern(int32_t command) {
  const bool replace = (command & 1) == 0;
  TFindFormat& pattern = replace ? Model.ReplaceFormat : Model.FindFormat;
  const int32_t kind = command - (replace ? 1 : 0);
  if (kind == 12001) {
    TCharFormat format = pattern.Char;
    if (hooks_.EditCharFormat && hooks_.EditCharFormat(format, replace ? 1 : 9, 9000)) {
      // Font format and language share one array but have separate buttons, so the language set
      // before is kept whatever the font dialog returns.
      const int32_t language = pattern.Char[caLanguage];
      pattern.Char = format;
      pattern.Char[caLanguage] = language;
    }
  } else if (kind == 9001) {
    // The paragraph and style dialogs need a document; without an active one the command changes
    // nothing.
    TDoc* doc = ActiveDoc();
    TParFormat format = pattern.Par;
    if (doc && hooks_.EditParFormat && hooks_.EditParFormat(*doc, format, 10000)) pattern.Par = format;
  } else if (kind == 9301) {
    std::string name = pattern.StyleName;
    if (TDoc* doc = ActiveDoc(); doc && ExecuteStyleNameDialog(*doc, name)) pattern.StyleName = name;
  } else if (kind == 12441) {
    int32_t language = pattern.Char[caLanguage];
    if (ChooseLanguage(language, kChooseLangOfferNone, "Language", 16000)) pattern.Char[caLanguage] = language;
  } else {
    return;
  }
  ArrangeControls(false);
}

void TFindReplaceForm::FillSymbolMenu(int32_t box) {
  // One menu serves both boxes and is refilled at each opening, so its items always write to the
  // box whose button was pressed.
  if (!SymbolMenu) SymbolMenu = new TPopupMenu(this);
  SymbolMenu->Items()->Clear();
  TComboBox* combo = box == 0 ? FindCmbBx : ReplaceCmbBx;
  SymbolMenu->Tag = box;
  for (const TSymbolRow& row : kSymbolRows) {
    if (!(row.Boxes & (box == 0 ? 1 : 2))) continue;
    auto* item = new TMenuItem(SymbolMenu);
    item->SetCaption(row.Caption);
    const std::string code = row.Code;
    // The code goes in at the caret or over the selected text and leaves the rest of the box as it
    // is. Both captures are copies, as the items outlive this loop.
    item->OnClick = [combo, code](TComponent*) { combo->SetSelText(code); };
    SymbolMenu->Items()->Add(item);
  }
}

void TFindReplaceForm::ShowSymbolMenu(int32_t box) {
  FillSymbolMenu(box);
  TSpeedButton* button = SymbolBtns[static_cast<size_t>(box)];
  SymbolMenu->PopupComponent = button;
  const TPoint at = Panel->ClientToScreen(TPoint{button->Left() + button->Width(), button->Top()});
  SymbolMenu->Popup(at.X, at.Y);
}

// ---- Histories and settings ----

std::u16string TFindReplaceForm::FindText() const { return Utf8ToWide(FindCmbBx->GetCaption()); }
std::u16string TFindReplaceForm::ReplaceText() const { return Utf8ToWide(ReplaceCmbBx->GetCaption()); }
void TFindReplaceForm::SetFindText(const std::u16string& text) { FindCmbBx->SetCaption(WideToUtf8(text)); }
void TFindReplaceForm::SetReplaceText(const std::u16string& text) { ReplaceCmbBx->SetCaption(WideToUtf8(text)); }

std::vector<std::u16string> TFindReplaceForm::History(const TComboBox* box) const {
  std::vector<std::u16string> items;
  TStrings& strings = *box->Items();
  for (int32_t i = 0; i < strings.GetCount(); ++i) items.push_back(Utf8ToWide(strings.Get(i)));
  return items;
}

// The caption is saved and put back, because rebuilding the items must not lose what the user has
// typed.
void TFindReplaceForm::SetHistory(TComboBox* box, const std::vector<std::u16string>& items) {
  const std::string text = box->GetCaption();
  TStrings& strings = *box->Items();
  strings.BeginUpdate();
  strings.Clear();
  for (const std::u16string& item : items) strings.Add(WideToUtf8(item));
  strings.EndUpdate();
  box->SetCaption(text);
}

void TFindReplaceForm::AddToHistory(TComboBox* box, const std::u16string& text) {
  std::vector<std::u16string> items = History(box);
  // The history is as long as the recent-documents list; nothing is dropped while the
  // program is still starting up.
  const int32_t keep = std::clamp(Options().General.DocsToKeep, 0, 30);
  // The qv:: is needed, since the member of the same name hides the free function. A false result
  // means nothing changed, so the box is not rebuilt.
  if (!qv::AddToHistory(items, text, (Model.Options & foExactMatch) != 0, keep, StartupFlag())) return;
  SetHistory(box, items);
  box->SetItemIndex(0);
}

void TFindReplaceForm::TruncateHistories(int32_t length) {
  for (TComboBox* box : {FindCmbBx, ReplaceCmbBx}) {
    std::vector<std::u16string> items = History(box);
    TruncateHistory(items, length);
    SetHistory(box, items);
  }
}

void TFindReplaceForm::LoadSettings(const TFindReplaceOptions& options) {
  Model.Options = options.FindTextFlags;
  Model.Expanded = options.Size ? 1 : 0;
  // kIntMin stands for a position never stored. Other negative values are raised to 0, so a stored
  // -8 places the window at 0.
  RememberedLeft = options.Left == kIntMin ? kNoRememberedPosition : std::max(0, options.Left);
  RememberedTop = options.Top == kIntMin ? 0 : std::max(0, options.Top);
  // Stored most recent first: the history is built from the oldest, so the first ends on top.
  for (TComboBox* box : {FindCmbBx, ReplaceCmbBx}) {
    const auto& stored = box == FindCmbBx ? options.FindHistory : options.ReplaceHistory;
    std::vector<std::u16string> items;
    // With startingUp true nothing is dropped; empty entries are skipped and repeated ones merged.
    // Stored a, b, a is read from the end and gives a, b.
    for (auto it = stored.rbegin(); it != stored.rend(); ++it)
      qv::AddToHistory(items, *it, true, static_cast<int32_t>(stored.size()), true);
    SetHistory(box, items);
    // The boxes start empty: loading fills the drop-down lists but puts no old text up for
    // searching.
    box->SetCaption("");
  }
}

void TFindReplaceForm::SaveSettings(TFindReplaceOptions& options) const {
  options.FindTextFlags = Model.Options;
  options.Size = Model.Expanded;
  options.FindHistory = History(FindCmbBx);
  options.ReplaceHistory = History(ReplaceCmbBx);
  // A window that was not shown has no position worth keeping, so the values already in options
  // stay.
  if (ShowingCount > 0) {
    options.Left = const_cast<TFindReplaceForm*>(this)->Left();
    options.Top = const_cast<TFindReplaceForm*>(this)->Top();
  }
}

// ---- Showing and the commands ----

void TFindReplaceForm::ShowOnPage(int32_t page) {
  Model.Page = static_cast<uint8_t>(page == 1 ? 1 : 0);
  if (TDoc* doc = ActiveDoc(); doc && Options().Edit.FindWordAtCursor) {
    const TCompoundFragment& sel = *doc->Selection;
    std::u16string text;
    if (doc->HasSelection()) {
      const TDocRange& r = sel.Range(0);
      // Only one range within one paragraph and up to 64 characters is taken. Any other selection
      // leaves text empty, and the find box then keeps what it had.
      if (sel.Count() == 1 && r.Start.Par == r.End.Par && r.End.Offset - r.Start.Offset <= 64)
        text = RangeText(*doc, r);
    } else {
      const int32_t par = doc->Caret.Par;
      // Grows from the caret in both directions to the nearest delimiters: in "a word" a caret at
      // 4 gives 2 to 6, "word". Between two delimiters nothing is found and the box stays
      // unchanged.
      int32_t start = doc->Caret.Offset, end = doc->Caret.Offset;
      while (start > 0 && !IsWordDelimiterAt(*doc, par, start - 1)) --start;
      while (end < doc->ParLength(par) && !IsWordDelimiterAt(*doc, par, end)) ++end;
      text = RangeText(*doc, TDocRange{DocPosAt(par, start), DocPosAt(par, end)});
    }
    // Control characters, which stand for marks and breaks in the document's text, become spaces
    // in the single-line box.
    for (char16_t& c : text)
      if (c < 32) c = u' ';
    if (!text.empty()) SetFindText(text);
  }
  // The window exists before its first arrangement, so that its height holds the frame
  // when it is placed.
  HandleNeeded();
  // Sizes the window on its first showing only; later changes of height come from the More/Less
  // button.
  ArrangeControls(!shownOnce_);
  shownOnce_ = true;
  ShowFormFront();
  FocusBox(FindCmbBx);
}

void TFindReplaceForm::ShowFormFront() {
  ShowFloating();
  if (!Visible()) Show();
  BringToFront();
}

// The focus is set only where it can be taken; the active control is set in either case, so that a
// window activated later starts in this box.
void TFindReplaceForm::FocusBox(TComboBox* box) {
  if (Visible() && box->Visible() && box->CanFocus()) box->SetFocus();
  SetActiveControl(box);
}

void TFindReplaceForm::RunFindCommand(int32_t kind) {
  switch (Model.CommandAction(kind)) {
    case TFindReplaceModel::caFindNext:
      RunFindNext();
      break;
    case TFindReplaceModel::caReplace:
      RunReplace();
      break;
    case TFindReplaceModel::caReplaceAll:
      RunAllOccurrences(true);
      break;
    case TFindReplaceModel::caShowFind:
      ShowOnPage(0);
      break;
    case TFindReplaceModel::caShowReplace:
      ShowOnPage(1);
      break;
    case TFindReplaceModel::caNothing:
      break;
  }
}

// Searches once in the given direction, whatever the window's setting. False means there was
// nothing to search for, neither text nor an active format pattern; true means that a search ran,
// not that it found anything.
bool TFindReplaceForm::RunFindStep(bool backward) {
  if (FindText().empty() && !(Model.FindFormatOn && !IsFindFormatEmpty(Model.FindFormat))) return false;
  const uint8_t options = Model.Options;
  Model.SetOption(foBackward, backward);
  struct TBack {
    TFindReplaceModel& M;
    uint8_t Options;
    // Puts back the complete option byte even if the search throws, so the direction of this one
    // step does not stay behind as the user's choice.
    ~TBack() { M.Options = Options; }
  } back{Model, options};
  RunFindNext();
  return true;
}

TFindReplaceForm* FindReplaceForm() { return gFindForm; }

// A second call returns the existing window and ignores its hooks. Closing only hides the form,
// which keeps histories, patterns and texts for the next showing.
TFindReplaceForm* CreateFindReplaceForm(TFindWindowHooks hooks) {
  if (!gFindForm) {
    gFindForm = new TFindReplaceForm(nullptr, std::move(hooks));
    gFindForm->OnClose = [](TControl*, TCloseAction& action) {
      action = caHide;
      if (gFindForm) gFindForm->FormClose();
    };
  }
  return gFindForm;
}

void FreeFindReplaceForm() {
  TFindReplaceForm* form = gFindForm;
  // Cleared before the deletion, so that code running during the destruction gets null from
  // FindReplaceForm instead of a half-destroyed window. Calling this without a window does
  // nothing.
  gFindForm = nullptr;
  delete form;
}

}  // namespace qv
