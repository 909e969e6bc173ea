// The document window's context menus and scroll tip: the right press with its menu
// sections, the keyboard's context menu (a right press at the caret), the spelling pop-up
// built from the menu resources with suggestions, AutoCorrect choices, languages and editing
// commands, and the tip that names the page and headings while the scroll thumb is dragged.
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/editing/DocPasses.h"
#include "document/editing/EditServices.h"
#include "document/editing/HeaderFooter.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/Languages.h"
#include "document/model/Lists.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "formats/rtf/Encrypt.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "foundation/FormatText.h"
#include "foundation/LoadSaveOptions.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "framework/Menus.h"
#include "framework/ScrollBar95.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"

namespace qv {

namespace {

// Run from WMRButtonDown only: under tool 6 it is the whole answer to the press, under tool 1
// outside print preview it runs first and the menu still follows.
constexpr int32_t kMenuNormalModeCommand = 700;
// This number has two uses: it is the Tag of the placeholder in the menu resource that new items
// are inserted before, and the command that a click on such an item executes. The AutoCorrect and
// language slots work the same way.
constexpr int32_t kMenuSuggestionSlot = 812;
constexpr int32_t kMenuAddToDictionary = 816;
constexpr int32_t kMenuEditDictionary = 817;
constexpr int32_t kMenuAutoCorrectSlot = 818;
constexpr int32_t kMenuLanguageSlot = 820;
// Limits the entries taken from the history. The word's own language is added on top when the
// history did not supply it, so the menu can show seven.
constexpr int32_t kMenuMaxRecentLanguages = 6;
constexpr int32_t kMenuNoProofing = 1024;
constexpr uint16_t kMenuSpellMarks = 0x0180;  // spelling as one types, misspellings underlined
constexpr int32_t kTipHeadingLength = 100;
// Below any page index, so the first comparison with tipPage_ in a drag fails and the headings are
// gathered afresh.
constexpr int32_t kNoTipPage = static_cast<int32_t>(0x80000000);
constexpr const char* kTipPageText = "Page %d";

// Sections of the right-button menu, in the order they are shown.
constexpr const char* kMenuSectionOrder[] = {"CLIPBRD", "TXTFMT", "OBJ",  "HR",  "FIELD", "HLINK", "TOC",
                                             "FOOTNOTE", "ENDNOTE", "FOOTENDNOTE", "BLIST", "NLIST", "TABLE", "INDEX"};

// Both halves go through int16_t so that the sign survives: a low word of 0xFFF6 gives X = -10,
// not 65526. WMContextMenu packs its point to match.
TPoint MenuPointOf(LPARAM lParam) {
  return {static_cast<int16_t>(lParam & 0xFFFF), static_cast<int16_t>((lParam >> 16) & 0xFFFF)};
}

// The merged list of the collected sections: a separator between two sections, except
// before HLINK after FIELD and before TOC after FIELD or HLINK.
std::vector<std::string> MergeMenuSections(const std::vector<std::string>& collected) {
  // The order comes from kMenuSectionOrder, so callers may collect in any order, and a section
  // collected twice appears once. An empty entry stands for a separator: CLIPBRD, FIELD, HLINK,
  // TXTFMT becomes CLIPBRD, separator, TXTFMT, separator, FIELD, HLINK. A name absent from the
  // table is dropped.
  std::vector<std::string> out;
  bool field = false;
  bool hlink = false;
  for (const char* name : kMenuSectionOrder) {
    if (std::find(collected.begin(), collected.end(), name) == collected.end()) continue;
    const std::string n = name;
    const bool joined = (n == "HLINK" && field) || (n == "TOC" && (field || hlink));
    if (!out.empty() && !joined) out.emplace_back();
    out.push_back(n);
    field = field || n == "FIELD";
    hlink = hlink || n == "HLINK";
  }
  return out;
}

// Tells whether the paragraph belongs to a list, and through bullet whether its level is a bullet
// or a number. bullet is written only when the result is true, so callers must test the result
// first. An index out of range, a zero handle and kMixed all count as no list.
bool ParagraphInList(const TDoc& doc, int32_t par, bool& bullet) {
  if (par < 0 || par >= doc.ParCount()) return false;
  const int32_t handle = doc.Par(par)->Format[paList];
  if (handle == 0 || handle == kMixed) return false;
  const TAutoList* list = HandleTo<TAutoList>(static_cast<uint32_t>(handle));
  if (!list) return false;
  bullet = list->LevelIsBullet(list->UsedLevel(doc.Par(par)->Format[paListLevel]));
  return true;
}

// The field code whose fields the FIELD section is about: the innermost field at the
// position, else the first field the selection touches (neither counts when it is a code
// that has menus of its own or none: 8, 13, 57, 88).
int32_t MenuFieldCode(TDoc& doc, const TDocPos& pos) {
  TFieldCodeSet excluded;
  for (const int32_t code : {8, 13, 57, 88}) excluded.set(static_cast<size_t>(code));
  // The innermost field at the position wins over the selection. With neither a field here nor a
  // selection the result is kAnyField, which CollectSelectionFields then gets as its code.
  if (TField* f = FindInnermostField(doc, pos, nullptr, excluded, kAnyField, etField)) return f->FieldCode;
  if (!doc.HasSelection()) return kAnyField;
  const TCompoundFragment& sel = *doc.Selection;
  for (int32_t r = 0; r < sel.Count(); ++r) {
    TList fields;
    GetFieldsInRange(doc, sel.Range(r), fields);
    for (int32_t i = 0; i < fields.Count(); ++i) {
      const auto* f = static_cast<const TField*>(fields.Get(i));
      // The range check must stay ahead of test(): a field code outside the set's size is no valid
      // index into it.
      if (f && f->EntryType == etField && f->FieldCode >= 0 && f->FieldCode < static_cast<int32_t>(excluded.size()) &&
          !excluded.test(static_cast<size_t>(f->FieldCode)))
        return f->FieldCode;
    }
  }
  return kAnyField;
}

}  // namespace

// ---- The main window's menus (defaults of the host) ----

void IDocFormHost::ShowPopupSections(const std::vector<std::string>& sections, TPoint screen, const TRect* exclude) {
  // Turns section names into the list ShowMergedPopupMenu takes, where a null entry is a
  // separator. If a name has no menu, the separator just pushed for it is taken back: CLIPBRD,
  // separator, a section without a menu, separator, TABLE shows as CLIPBRD, separator, TABLE.
  std::vector<TPopupMenu*> menus;
  for (const std::string& name : sections) {
    if (name.empty()) {
      menus.push_back(nullptr);
      continue;
    }
    // A section without its menu leaves no stray separator behind.
    TPopupMenu* menu = ResourcePopupMenu(name);
    if (menu)
      menus.push_back(menu);
    else if (!menus.empty() && !menus.back())
      menus.pop_back();
  }
  win::TPMPARAMS params;
  // The parameters are handed on only when there is a rectangle to avoid; a plain mouse press
  // passes null and the menu simply opens at the point.
  if (exclude) params.rcExclude = *exclude;
  ShowMergedPopupMenu(screen.X, screen.Y, menus, 0, exclude ? &params : nullptr);
}

void IDocFormHost::LoadMenuResource(TMenuItem* into, const std::string& name) { LoadMenuItemsInto(into, name); }

// TPM_VERTICAL makes Windows favour the vertical placement when the menu would cover the excluded
// rectangle, so it moves above or below the word's line before it moves sideways.
void IDocFormHost::TrackSpellingMenu(TPopupMenu& menu, TPoint anchor, const TRect& exclude) {
  win::TPMPARAMS params;
  params.rcExclude = exclude;
  ShowMergedPopupMenu(anchor.X, anchor.Y, {&menu}, win::TPM_VERTICAL, &params);
}

// ---- Right press ----

void TDocForm::WMRButtonDown(TMessageRecord& message) {
  // The inherited handling runs first, and readiness is tested only after it. The tool cases that
  // follow return early, so the caret and the selection are touched only when a menu may really
  // come up.
  Inherited(ClassMessages(), message);
  if (!IsReady()) return;
  const TPoint p = MenuPointOf(message.LParam);
  EncryptionManager().AddEntropy(static_cast<uint8_t>(p.X + p.Y));
  IDocFormHost& host = DocFormHost();
  const int32_t tool = host.MouseTool();
  if (tool == 3) {
    ZoomAtPoint(p.X, p.Y, false, static_cast<uint32_t>(message.WParam & 0xFFFF));
    return;
  }
  if (tool == 6) {
    CommandManager().ExecuteCommand(kMenuNormalModeCommand);
    return;
  }
  // In print preview tool 1 pans with the right button. Elsewhere the same tool falls through to
  // the code below, which runs the normal mode command and goes on to the menu.
  if (tool == 1 && doc_->PrintPreview) {
    BeginPan(p.X, p.Y);
    return;
  }
  CancelMode();
  if (tool == 1) CommandManager().ExecuteCommand(kMenuNormalModeCommand);
  if (!MousePrologue(true)) return;
  TFlagScope flags(*doc_);
  flags.On(dfMovingCaret);
  RightPress(message, 0);
}

// Works by repetition: a step that changes the caret, the selection or the edited header runs the
// whole method again, so that the hit test and sections describe the new state. depth starts at 0
// and a repeat needs depth below 2, so there are at most three passes; the last one goes on with
// what it has.
void TDocForm::RightPress(TMessageRecord& message, int32_t depth) {
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  const TPoint p = MenuPointOf(message.LParam);
  THitTest hit;
  HitTest(p.X, p.Y, hit);
  // 1. Without a position only another header or footer of the page reacts: it becomes the
  // edited one and the press is handled there.
  if (!hit.HasPosition()) {
    if (doc.IsHeaderFooterEdited() && depth < 2)
      if (TField* area = HeaderFooterAt(hit)) {
        ActivateHeaderFooter(doc, area, hit.PageIndex);
        if (IsReady()) RightPress(message, depth + 1);
      }
    return;
  }
  // Callers return right after this, because the repeated pass has already shown the menu.
  // Readiness is tested again since the caret or selection has just been changed.
  auto again = [&] {
    if (depth < 2 && IsReady()) RightPress(message, depth + 1);
  };
  // Returns false when the caret already stands at the point with no selection. That is what ends
  // the repetition in the normal case: pass one moves the caret, pass two finds nothing to move
  // and builds the menu.
  auto moveCaret = [&]() -> bool {
    if (doc.Caret.Par == hit.Pos.Par && doc.Caret.Offset == hit.Pos.Offset && !doc.HasSelection()) return false;
    TDocPos pos = hit.Pos;
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, scCollapse);
    return true;
  };
  // 2. On a field the caret goes to the point first.
  TField* field = hit.HyperlinkField ? hit.HyperlinkField : hit.Field;
  // Symbol fields are left to the ordinary text and object cases. The depth test also lets the
  // last pass through, so a caret that did not land exactly on the hit position cannot block the
  // menu.
  if (field && !field->IsSymbolField() && depth < 2) {
    const bool elsewhere = doc.Caret.Par != hit.Pos.Par || doc.Caret.Offset != hit.Pos.Offset;
    if (doc.HasSelection() && !InSelection(doc, hit.Pos)) {
      moveCaret();
      again();
      return;
    }
    if (elsewhere) {
      // The caret goes to the point; a selection holding the point stays.
      TDocPos pos = hit.Pos;
      LocatePosition(doc, pos, false);
      SetCaretPosition(doc, pos, 0);
      again();
      return;
    }
  }
  // 3. The sections the selection's fields and notes call for.
  std::vector<std::string> sections{"CLIPBRD"};
  // Refills the document's Sel... lists for the fields and notes concerned, then adds a section
  // for each kind found. Footnotes and endnotes together give the one combined section instead of
  // two.
  auto collect = [&] {
    CollectSelectionFields(doc, MenuFieldCode(doc, hit.Pos));
    if (doc.SelCodeFields.Count() > 0) sections.push_back("FIELD");
    if (doc.SelHyperlinks.Count() > 0) sections.push_back("HLINK");
    if (doc.SelTOCFields.Count() > 0) sections.push_back("TOC");
    if (doc.SelIndexFields.Count() > 0) sections.push_back("INDEX");
    const bool foot = doc.SelFootnotes.Count() > 0;
    const bool end = doc.SelEndnotes.Count() > 0;
    if (foot && end)
      sections.push_back("FOOTENDNOTE");
    else if (end)
      sections.push_back("ENDNOTE");
    else if (foot)
      sections.push_back("FOOTNOTE");
  };
  collect();
  // Both tests are needed: the hit must lie inside a selection that exists, otherwise the press
  // counts as one outside and may change the selection.
  const bool inside = doc.HasSelection() && hit.InsideSelection;
  if (inside) {
    // 4. Inside the selection.
    if (hit.OnObject && hit.Object && IsObjectSelected(doc)) {
      sections.push_back(hit.Object->IsHorizontalRule() ? "HR" : "OBJ");
    } else if (CheckSpellingAtCaret()) {
      ContextPopup(p);
      return;
    } else {
      sections.push_back("TXTFMT");
    }
  } else if (hit.OnObject && hit.Object) {
    // 5. An object outside the selection becomes the selection.
    const TDocRange r{hit.Char, {hit.Char.Par, hit.Char.Offset + 1, 0, 0}};
    // Without this comparison an object that is already the selection would be selected again and
    // cost another pass.
    const bool already = SelectionIsOneRange(doc) && doc.Selection->Range(0).Start.Par == r.Start.Par &&
                         doc.Selection->Range(0).Start.Offset == r.Start.Offset &&
                         doc.Selection->Range(0).End.Offset == r.End.Offset;
    if (!already && depth < 2) {
      SetSelection(doc, r.Start.Par, r.Start.Offset, r.End.Par, r.End.Offset, 0);
      again();
      return;
    }
    sections.push_back(hit.Object->IsHorizontalRule() ? "HR" : "OBJ");
  } else {
    // 6. Text outside the selection: the caret goes there.
    if (moveCaret() && depth < 2) {
      again();
      return;
    }
    // Started over because the caret may have moved since the first collect, on the last pass. The
    // sections and the Sel... lists must describe the place where the caret is now.
    sections.assign(1, "CLIPBRD");
    collect();
    // While command 15650 has a nonzero state, the spelling menu is passed over with a selection
    // or at the end of the paragraph. With a paragraph length of 6, offsets from 5 on count as the
    // end.
    const bool skip = CommandManager().CommandState(15650) != 0 &&
                      (doc.HasSelection() || doc.Caret.Offset >= doc.ParLength(doc.Caret.Par) - 1);
    if (!skip && EditOptions().SpellAsYouType() && !doc.PrintPreview && SpellHooks()) {
      TSpellingContext word;
      // The word must be non-empty, lie in the caret's paragraph and touch the caret, both ends
      // included: for a word from 4 to 9 a caret at 9 still counts. The spelling pop-up then
      // replaces the merged menu.
      if (SpellHooks()->SpellingAtCaret(doc, word) && (word.Flagged || word.NoSpellchecker) &&
          word.Range.Start.Par == doc.Caret.Par && word.Range.End.Offset > word.Range.Start.Offset &&
          word.Range.Start.Offset <= doc.Caret.Offset && doc.Caret.Offset <= word.Range.End.Offset) {
        host.InvalidateUI();
        ContextPopup(p);
        return;
      }
    }
    sections.push_back("TXTFMT");
  }
  // 7. Lists and tables, then the merged menu.
  const int32_t firstPar = doc.HasSelection() ? doc.Selection->Range(0).Start.Par : doc.Caret.Par;
  bool bullet = false;
  if (ParagraphInList(doc, firstPar, bullet)) sections.push_back(bullet ? "BLIST" : "NLIST");
  if (SelectionWithinOneTable(doc)) sections.push_back("TABLE");
  if (!doc.HasSelection()) ShowCaret();
  host.InvalidateUI();
  TPoint screen = p;
  if (HandleAllocated()) win::ClientToScreen(Handle(), screen);
  PopupSections = MergeMenuSections(sections);
  // KeyMenuCaretRect is set only while WMContextMenu is sending its press; for a mouse press it is
  // null and the menu avoids nothing.
  host.ShowPopupSections(PopupSections, screen, KeyMenuCaretRect);
}

// ---- The keyboard's context menu ----

void TDocForm::WMContextMenu(TMessageRecord& message) {
  // A nonzero Result means the inherited handling has already dealt with the message, so no second
  // menu is opened.
  Inherited(ClassMessages(), message);
  if (message.Result != 0 || !IsReady() || ToolbarCustomizing()) return;
  TDoc& doc = *doc_;
  // 1. A caret outside the selection moves into its last range.
  if (doc.HasSelection() && !InSelection(doc, doc.Caret)) {
    TDocPos end = doc.Selection->Last().End;
    // The end of a range is exclusive, so the caret goes one position before it to be inside: an
    // end of 8 gives 7, and 0 stays 0. Flag 0 instead of scCollapse leaves the selection in place.
    end.Offset = std::max(0, end.Offset - 1);
    LocatePosition(doc, end, false);
    SetCaretPosition(doc, end, 0);
  }
  // 2. The caret's point.
  UpdateCaretShape(doc);
  // CaretPoint and CaretHeight are read just below, so both have to be brought up to date for the
  // caret's present position first.
  ComputeCaretPoint(doc);
  TPoint caret = DocToViewPoint(doc.CaretPoint);
  const int32_t height = std::max(1, doc.CaretHeight);
  // 3. The rectangle the menu avoids: the caret line from the text area's left edge to the
  // screen's right edge.
  TPoint topLeft{view_.Left, caret.Y};
  TPoint bottom{0, caret.Y + height};
  if (HandleAllocated()) {
    win::ClientToScreen(Handle(), topLeft);
    win::ClientToScreen(Handle(), bottom);
  }
  const TRect exclude{topLeft.X, topLeft.Y, win::GetSystemMetrics(win::SM_CXSCREEN), bottom.Y};
  // Points at a local variable and is therefore valid only during this call. Both the normal path
  // and the exception path reset it before the method is left, or a later mouse press would read a
  // dead rectangle.
  KeyMenuCaretRect = &exclude;
  SetState(dfsKeyboardContextMenu, true);
  // 4. A right press at the caret.
  const int32_t x = caret.X + 1;
  const int32_t y = caret.Y + std::max(1, height / 2);
  try {
    // The coordinates are cut to 16 bits each, X in the low word and Y in the high word, as a real
    // mouse message carries them. WMRButtonDown restores the sign, so a caret scrolled out above
    // the view keeps its negative Y.
    Perform(win::WM_RBUTTONDOWN, win::MK_RBUTTON,
            static_cast<LPARAM>(static_cast<uint16_t>(x)) | (static_cast<LPARAM>(static_cast<uint16_t>(y)) << 16));
  } catch (...) {
    SetState(dfsKeyboardContextMenu, false);
    KeyMenuCaretRect = nullptr;
    throw;
  }
  // 5.
  SetState(dfsKeyboardContextMenu, false);
  KeyMenuCaretRect = nullptr;
  // Marks the message as handled.
  message.Result = 1;
}

// ---- Spelling ----

bool TDocForm::CheckSpellingAtCaret() {
  if (!IsReady()) return false;
  TDoc& doc = *doc_;
  // Both bits of kMenuSpellMarks must be set, not just one of them; a plain nonzero test would
  // accept half the setting. A selection rules the check out as well.
  if (doc.HasSelection() || (Options().Spellcheck.Flags2 & kMenuSpellMarks) != kMenuSpellMarks) return false;
  ISpellHooks* spell = SpellHooks();
  if (!spell) return false;
  // The caret is placed for real before the spelling hook is asked about it. If the word qualifies
  // the caret stays there for the pop-up; if not, the saved position is put back.
  const TDocPos saved = doc.Caret;
  TDocPos pos = saved;
  LocatePosition(doc, pos, false);
  SetCaretPosition(doc, pos, 0);
  TSpellingContext word;
  const bool flagged = spell->SpellingAtCaret(doc, word) && (word.Flagged || word.NoSpellchecker) &&
                       word.Language != kMenuNoProofing && word.Range.End.Offset > word.Range.Start.Offset &&
                       word.Range.Start.Par == saved.Par && word.Range.Start.Offset <= saved.Offset &&
                       saved.Offset <= word.Range.End.Offset;
  if (!flagged) {
    TDocPos back = saved;
    LocatePosition(doc, back, false);
    SetCaretPosition(doc, back, 0);
  }
  return flagged;
}

// The previous menu is deleted here, not when it closes, so its items and their click handlers
// outlive the tracking call. A pointer to the menu or its items must not be kept beyond the next
// call.
TPopupMenu* TDocForm::BuildSpellingMenu(const std::string& name) {
  delete spellingMenu_;
  spellingMenu_ = new TPopupMenu(this);
  DocFormHost().LoadMenuResource(spellingMenu_->Items(), name);
  return spellingMenu_;
}

namespace {

// The index of the item with the command id among the menu's items (-1: none).
int32_t SpellingSlot(TMenuItem* items, int32_t command, TMenuItem** parent) {
  for (int32_t i = 0; i < items->GetCount(); ++i) {
    TMenuItem* item = items->GetItem(i);
    if (item->Tag == command) {
      *parent = items;
      return i;
    }
    if (item->GetCount() > 0) {
      const int32_t inner = SpellingSlot(item, command, parent);
      if (inner >= 0) return inner;
    }
  }
  return -1;
}

// A new item before the placeholder (at the end when the menu has none).
TMenuItem* InsertBeforeSlot(TPopupMenu& menu, int32_t command, const std::string& caption) {
  TMenuItem* parent = menu.Items();
  // The slot is looked up afresh for each new item because every insertion pushes it down by one.
  // That also keeps the order: inserting A and then B gives A, B, placeholder.
  int32_t index = SpellingSlot(menu.Items(), command, &parent);
  if (index < 0) index = parent->GetCount();
  auto* item = new TMenuItem(&menu);
  item->SetCaption(caption);
  parent->Insert(index, item);
  return item;
}

}  // namespace

// One context shared by the whole program. ContextPopup clears and fills it, and the Add...
// methods read their words, languages and code page from it, so they must run after that and
// before the next pop-up.
TSpellingContext& CurrentSpelling() {
  static TSpellingContext context;
  return context;
}

void TDocForm::AddSpellingSuggestions(TPopupMenu& menu) {
  const TSpellingContext& word = CurrentSpelling();
  for (size_t i = 0; i < word.Suggestions.size(); ++i) {
    const std::u16string caption = AnsiToWideInCodePage(word.Suggestions[i], word.CodePage);
    TMenuItem* item = InsertBeforeSlot(menu, kMenuSuggestionSlot, WideToUtf8(caption));
    item->SetWideCaption(caption);
    // Negative and counted from 1: the first suggestion is -1, the second -2. The sign keeps these
    // tags apart from the positive command ids that SpellingSlot searches for, and the handler
    // passes the tag on as the command's parameter.
    item->Tag = -static_cast<int32_t>(i + 1);
    item->OnClick = [](TComponent* sender) {
      TCommandParam param;
      param.AppendInt32(static_cast<TMenuItem*>(sender)->Tag);
      CommandManager().ExecuteCommandWithParam(kMenuSuggestionSlot, param);
    };
  }
}

// In spite of the name this lists the same spelling suggestions again, this time at the
// AutoCorrect placeholder. The tags are numbered as in AddSpellingSuggestions, so -2 means the
// second suggestion for either command.
void TDocForm::AddGrammarSuggestions(TPopupMenu& menu) {
  const TSpellingContext& word = CurrentSpelling();
  for (size_t i = 0; i < word.Suggestions.size(); ++i) {
    TMenuItem* item = InsertBeforeSlot(menu, kMenuAutoCorrectSlot, word.Suggestions[i]);
    item->Tag = -static_cast<int32_t>(i + 1);
    item->OnClick = [](TComponent* sender) {
      TCommandParam param;
      param.AppendInt32(static_cast<TMenuItem*>(sender)->Tag);
      CommandManager().ExecuteCommandWithParam(kMenuAutoCorrectSlot, param);
    };
  }
}

void TDocForm::AddRecentLanguages(TPopupMenu& menu) {
  const TSpellingContext& word = CurrentSpelling();
  TLangManager& languages = LangManager();
  std::vector<int32_t> ids;
  for (int32_t id : languages.History()) {
    if (static_cast<int32_t>(ids.size()) >= kMenuMaxRecentLanguages) break;
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
  }
  // The word's language is added even when the history already supplied six, so that there is an
  // entry to carry the check mark.
  if (std::find(ids.begin(), ids.end(), word.Language) == ids.end()) ids.push_back(word.Language);
  for (int32_t id : ids) {
    TMenuItem* item = InsertBeforeSlot(menu, kMenuLanguageSlot, languages.LanguageName(id));
    item->SetChecked(id == word.Language);
    // The negated language id, so 1033 becomes -1033. Like the suggestion tags it goes to the
    // command as it stands, sign included.
    item->Tag = -id;
    item->OnClick = [](TComponent* sender) {
      TCommandParam param;
      param.AppendInt32(static_cast<TMenuItem*>(sender)->Tag);
      CommandManager().ExecuteCommandWithParam(kMenuLanguageSlot, param);
    };
  }
}

// Appends to the end of the menu's top level. Unlike the inserted suggestions, these items carry
// the command itself as their Tag and run it without a parameter.
void TDocForm::AddCommandItems(TPopupMenu& menu) {
  static constexpr int32_t kCommands[] = {3420, 3340, 3360, 3200};
  auto* separator = new TMenuItem(&menu);
  separator->SetCaption("-");
  menu.Items()->Add(separator);
  for (int32_t command : kCommands) {
    auto* item = new TMenuItem(&menu);
    item->SetCaption(CommandManager().CommandName(command));
    item->Tag = command;
    item->OnClick = [](TComponent* sender) { CommandManager().ExecuteCommand(static_cast<TMenuItem*>(sender)->Tag); };
    menu.Items()->Add(item);
  }
}

// Adds copies of a section's items, so the host's own menu keeps its items. Its OnPopup handler
// runs before copying because the copies should reflect whatever state that handler sets;
// afterwards it would be too late for them.
void TDocForm::FixMenuItems(TPopupMenu& menu, const std::string& name) {
  TPopupMenu* source = DocFormHost().ResourcePopupMenu(name);
  if (!source) {
    // Without the main window's menu the resource's items come straight in.
    DocFormHost().LoadMenuResource(menu.Items(), name);
    return;
  }
  if (source->OnPopup) source->OnPopup(source);
  for (int32_t i = 0; i < source->Items()->GetCount(); ++i) AppendMenuItemCopy(menu.Items(), source->Items()->GetItem(i));
}

void TDocForm::ContextPopup(TPoint client) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  ISpellHooks* spell = SpellHooks();
  TSpellingContext& word = CurrentSpelling();
  // Cleared first so that suggestions or dictionaries of an earlier word cannot show up. If the
  // hook finds no word or an empty range, the method ends without a menu.
  word = {};
  if (!spell || !spell->SpellingAtCaret(doc, word) || word.Range.End.Offset <= word.Range.Start.Offset) return;
  // Taken before any caret movement, as it decides whether the moves below keep the selection or
  // collapse it.
  const bool selection = doc.HasSelection();
  // 1. The rectangle of the word's line and the anchor below it.
  auto caretScreen = [&](const TDocPos& at) {
    // Measures by moving the real caret to the position and reading its point, so the caret is
    // displaced afterwards; the hit test further down puts it back at the click.
    TDocPos pos = at;
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, selection ? 0u : uint32_t{scCollapse});
    ComputeCaretPoint(doc);
    TPoint point = DocToViewPoint(doc.CaretPoint);
    if (HandleAllocated()) win::ClientToScreen(Handle(), point);
    return point;
  };
  const TPoint start = caretScreen(word.Range.Start);
  TPoint end = caretScreen(word.Range.End);
  // The height belongs to the word's end, the position measured last, so the order of the two
  // measurements matters.
  const int32_t height = std::max(1, doc.CaretHeight);
  // Covers the lines from the word's start to its end across the text area and on to the screen's
  // right edge. A word broken over two lines at Y 100 and 120 with height 18 gives 100 to 138, and
  // the anchor lies at 139.
  TRect exclude{start.X, start.Y, win::GetSystemMetrics(win::SM_CXSCREEN), end.Y + height};
  if (HandleAllocated()) {
    TPoint left{view_.Left, 0};
    win::ClientToScreen(Handle(), left);
    exclude.Left = left.X;
  }
  const TPoint anchor{end.X + 1, end.Y + height + 1};
  // 2. The menu and its variable items.
  std::string name;
  // The order is the priority: a doubled word gets its own menu even if suggestions exist, and a
  // missing spellchecker comes before the question whether there are any.
  if (word.Doubled)
    name = "DBLDWRD";
  else if (word.NoSpellchecker)
    name = "NOSPELLCHECKER";
  else
    name = word.Suggestions.empty() ? "MSPLTWRD_NOSUGG" : "MSPLTWRD";
  TPopupMenu& menu = *BuildSpellingMenu(name);
  // With several dictionaries both dictionary items get a submenu, and the entry's position,
  // counted from 0, becomes the command's parameter. With a single one there is nothing to choose,
  // so only the edit item's caption is extended.
  if (word.Dictionaries.size() > 1) {
    for (int32_t command : {kMenuAddToDictionary, kMenuEditDictionary}) {
      TMenuItem* parent = menu.Items();
      const int32_t index = SpellingSlot(menu.Items(), command, &parent);
      if (index < 0) continue;
      TMenuItem* item = parent->GetItem(index);
      for (size_t i = 0; i < word.Dictionaries.size(); ++i) {
        auto* sub = new TMenuItem(&menu);
        sub->SetCaption(word.Dictionaries[i]);
        sub->Tag = static_cast<int32_t>(i);
        sub->OnClick = [command](TComponent* sender) {
          TCommandParam param;
          param.AppendInt32(static_cast<TMenuItem*>(sender)->Tag);
          CommandManager().ExecuteCommandWithParam(command, param);
        };
        item->Add(sub);
      }
    }
  } else if (word.Dictionaries.size() == 1) {
    TMenuItem* parent = menu.Items();
    const int32_t index = SpellingSlot(menu.Items(), kMenuEditDictionary, &parent);
    if (index >= 0) parent->GetItem(index)->SetCaption(parent->GetItem(index)->Caption() + "...");
  }
  // The variable items go in before the sections below are appended, so the placeholder search
  // sees only the resource's items and this method's own insertions.
  if (name != "DBLDWRD") {
    AddSpellingSuggestions(menu);
    AddGrammarSuggestions(menu);
    AddRecentLanguages(menu);
  }
  // 3. The editing commands with a selection.
  if (selection) AddCommandItems(menu);
  // 4.-7. The fields, notes and list at the click position.
  THitTest hit;
  // Looks up the click again after the measurements and returns the caret to it. Without a
  // position there the caret stays at the word's end, and the fields and list are then taken from
  // that place.
  HitTest(client.X, client.Y, hit);
  if (hit.HasPosition()) {
    TDocPos pos = hit.Pos;
    LocatePosition(doc, pos, false);
    SetCaretPosition(doc, pos, selection ? 0u : uint32_t{scCollapse});
  }
  CollectSelectionFields(doc, MenuFieldCode(doc, doc.Caret));
  auto separator = [&] {
    auto* item = new TMenuItem(&menu);
    item->SetCaption("-");
    menu.Items()->Add(item);
  };
  const bool fields = doc.SelCodeFields.Count() > 0 || doc.SelHyperlinks.Count() > 0 ||
                      doc.SelTOCFields.Count() > 0 || doc.SelIndexFields.Count() > 0;
  if (fields) {
    // One separator for the whole group: the field, hyperlink, contents and index items follow
    // each other without lines between them.
    separator();
    if (doc.SelCodeFields.Count() > 0) FixMenuItems(menu, "FIELD");
    if (doc.SelHyperlinks.Count() > 0) FixMenuItems(menu, "HLINK");
    if (doc.SelTOCFields.Count() > 0) FixMenuItems(menu, "TOC");
    if (doc.SelIndexFields.Count() > 0) FixMenuItems(menu, "INDEX");
  }
  const bool foot = doc.SelFootnotes.Count() > 0;
  const bool end2 = doc.SelEndnotes.Count() > 0;
  if (foot || end2) {
    separator();
    FixMenuItems(menu, foot && end2 ? "FOOTENDNOTE" : (end2 ? "ENDNOTE" : "FOOTNOTE"));
  }
  bool bullet = false;
  if (ParagraphInList(doc, doc.Caret.Par, bullet)) {
    separator();
    FixMenuItems(menu, bullet ? "BLIST" : "NLIST");
  }
  // 8.
  if (!selection) ShowCaret();
  if (!word.Suggestions.empty()) DocFormHost().SetSuggestionFlag();
  StartTickTimer();
  // 9.
  DocFormHost().TrackSpellingMenu(menu, anchor, exclude);
}

// ---- The scroll tip ----

std::u16string TDocForm::ScrollTipTextAt(int32_t position) {
  if (!IsReady()) return {};
  TDoc& doc = *doc_;
  const int32_t pages = LaidOutPages(doc);
  if (pages <= 1) return {};
  // The page whose centre lies nearest the thumb's middle of the text area, moved back over
  // pages that start no new content.
  const int32_t target = position + view_.Height() / 2;
  int32_t page = 0;
  int64_t best = INT64_MAX;
  for (int32_t i = 0; i < pages; ++i) {
    TRect r;
    GetPageRect(doc, i, r);
    const int64_t d = std::abs(int64_t{(r.Top + r.Bottom) / 2} - target);
    // Stops at the first page that is no nearer, relying on the distances to shrink up to one page
    // and grow after it. Centres at 500, 1520 and 2540 with target 1600 give 1100, 80 and 940, so
    // page index 1 is kept and shown as Page 2.
    if (d >= best) break;
    best = d;
    page = i;
  }
  auto firstLine = [&](int32_t i) -> TLine* {
    TPage* pg = PageAt(doc, i);
    return pg ? pg->FirstLine(AreaBit(akBody)) : nullptr;
  };
  // A page without a body line of its own (notes continued, an empty page) stands for the
  // content before it.
  while (page > 0) {
    TLine* line = firstLine(page);
    if (line && line->Par) break;
    --page;
  }
  const bool print = doc.ViewMode == vmPrintLayout;
  std::u16string text;
  if (print) text = Utf8ToWide(FormatText(kTipPageText, {page + 1}));
  // In print layout the headings depend on the page alone and are kept until it changes. In the
  // other views they depend on the thumb's position within the page too, so they are gathered on
  // every call.
  if (!print || page != tipPage_) {
    for (auto& slot : tipHeadings_) slot.clear();
    // Levels count from 0 and serve as the index into tipHeadings_: the first heading style gives
    // 0. -1 means that the paragraph is no heading.
    auto headingLevel = [&](int32_t par) -> int32_t {
      if (!doc.Styles || par < 0 || par >= doc.ParCount()) return -1;
      const TStyle* style = doc.Styles->Item(doc.Par(par)->Format[paStyle]);
      return style && style->IsHeading() ? style->StyleId - 1 : -1;
    };
    auto headingText = [&](int32_t par) {
      std::u16string t = doc.ParagraphTextW(par);
      if (static_cast<int32_t>(t.size()) > kTipHeadingLength) t = t.substr(0, kTipHeadingLength) + u"\u2026";
      return t;
    };
    // The reference heading on the page, else the nearest one before it.
    TPage* pg = PageAt(doc, page);
    std::vector<TLine*> lines = pg ? pg->CollectLines(AreaBit(akBody)) : std::vector<TLine*>{};
    int32_t reference = -1;
    // Print layout takes the first heading on the page. The other views take the last one that
    // lies above the target, so the loop runs on there until a heading lies too low.
    for (TLine* line : lines) {
      if (!line->Par || headingLevel(line->Par->Index) < 0) continue;
      if (!print && line->Box) {
        // Draft views: only lines above the middle of the text area at the thumb.
        const int32_t top = BoxOrigin(line->Box).Y + line->Box->PixelMargins.Top + doc.TwipsToPixelsY(line->Top);
        if (top >= target) break;
      }
      reference = line->Par->Index;
      if (print) break;
    }
    const int32_t firstPar = !lines.empty() && lines.front()->Par ? lines.front()->Par->Index : 0;
    if (reference < 0)
      for (int32_t p = firstPar - 1; p >= 0 && reference < 0; --p)
        if (headingLevel(p) >= 0) reference = p;
    if (reference >= 0) {
      int32_t level = headingLevel(reference);
      tipHeadings_[level] = headingText(reference);
      int32_t lastFilled = level;
      // Walks back to collect the enclosing headings. level drops with each find, so only higher
      // ranks are taken: from level 2, earlier headings of levels 2, 1, 2, 0 fill slots 1 and 0.
      // The walk ends at level 0, and a rank that does not occur leaves its slot empty.
      for (int32_t p = reference - 1; p >= 0 && level > 0; --p) {
        const int32_t l = headingLevel(p);
        if (l >= 0 && l < level) {
          tipHeadings_[l] = headingText(p);
          level = l;
        }
      }
      // Adds deeper headings that follow on the page, with lastFilled only rising: after level 0,
      // the sequence 2, 1, 3 fills slots 2 and 3 and passes over 1. The bound keeps the index from
      // 0 to 8.
      for (TLine* line : lines) {
        if (!line->Par || line->Par->Index <= reference) continue;
        const int32_t l = headingLevel(line->Par->Index);
        if (l > lastFilled && l < 9) {
          tipHeadings_[l] = headingText(line->Par->Index);
          lastFilled = l;
        }
      }
    }
    tipPage_ = page;
  }
  // The headings, each on its own line indented by seven spaces per line above it, cut to
  // two fifths of the screen.
  const int32_t limit = win::GetSystemMetrics(win::SM_CXSCREEN) * 2 / 5;
  // Measured in the tip's own font when it is shown.
  const bool tipCanvas = tipWindow_ && tipWindow_->HandleAllocated();
  // The memory device context is created only when the tip has no window yet to measure with. In
  // the other case dc stays null, which is why the deletion at the end is conditional.
  const gdi::HDC dc = tipCanvas ? gdi::HDC() : gdi::CreateCompatibleDC(gdi::HDC());
  auto width = [&](const std::u16string& s) {
    if (tipCanvas) return tipWindow_->Canvas().MeasureWideTextWidth(s);
    TSize size{};
    gdi::GetTextExtentPoint32W(dc, s.data(), static_cast<int32_t>(s.size()), &size);
    return size.cx;
  };
  int32_t used = 0;
  for (const std::u16string& heading : tipHeadings_) {
    if (heading.empty()) continue;
    // The indent follows the number of lines already shown, not the heading's level: if only
    // levels 0 and 2 are filled, they get 0 and 7 spaces.
    std::u16string line = std::u16string(static_cast<size_t>(7 * used), u' ') + heading;
    // The indent counts towards the width, and 6 pixels are kept free. The last character gives
    // way to an ellipsis, and later rounds remove the old ellipsis first: "Budget" becomes
    // "Budge…", then "Budg…". Stopping at one character guarantees an end even if nothing fits.
    while (line.size() > 1 && width(line) + 6 > limit) {
      if (line.back() == u'\u2026') line.pop_back();
      line.back() = u'\u2026';
    }
    text += u"\r" + line;
    ++used;
  }
  if (dc) gdi::DeleteDC(dc);
  // Outside print layout there is no page line in front, so the separator of the first heading
  // would open the text with a blank line.
  if (!text.empty() && text.front() == u'\r') text.erase(0, 1);
  return text;
}

void TDocForm::ScrollTrackTip(TControl* sender, int32_t position) {
  (void)sender;
  if (!IsReady() || LaidOutPages(*doc_) <= 1) return;
  // 1. The first call of a drag sets the tip up.
  if (!HasState(dfsScrollTipShown)) {
    tipPage_ = kNoTipPage;
    tipText_.clear();
    delete tipWindow_;
    tipWindow_ = new THintWindow(this);
    tipWindow_->SetColor(clInfoBk);
    tipWindow_->Font().ApplyStyleBits(tipWindow_->Font().StyleBits() | fsBold);
    SetState(dfsScrollTipShown, true);
  }
  const std::u16string text = ScrollTipTextAt(position);
  // Thumb moves that leave the text unchanged stop here, without measuring or showing the window
  // again. An empty text on the first call stops here too, as tipText_ was just cleared.
  if (text == tipText_) return;
  tipText_ = text;
  if (text.empty()) {
    // Only hidden, not destroyed: the same drag may reach a position with text again. The handle
    // test avoids touching a window that has not been created yet.
    if (tipWindow_->HandleAllocated()) win::ShowWindow(tipWindow_->Handle(), win::SW_HIDE);
    return;
  }
  std::u16string shown = text;
  TRect r = tipWindow_->CalcHintRect(win::GetSystemMetrics(win::SM_CXSCREEN) / 2, shown);
  r = {r.Left - 2, r.Top - 2, r.Right + 2, r.Bottom + 2};
  // The width only grows during a drag, so the tip's left edge does not jump about as headings
  // change: after 180, a text needing 150 still gets 180.
  tipWidth_ = std::max(tipWidth_, r.Width());
  TPoint topRight{view_.Right, view_.Top};
  if (HandleAllocated()) win::ClientToScreen(Handle(), topRight);
  // The tip hangs from the view's top right corner and extends to the left. If that passes the
  // screen's left edge it is shifted, not narrowed: a width of 300 with the corner at 250 gives 0
  // to 300 instead of -50 to 250.
  TRect place{topRight.X - tipWidth_, topRight.Y, topRight.X, topRight.Y + r.Height()};
  if (place.Left < 0) place = {0, place.Top, tipWidth_, place.Bottom};
  tipWindow_->ActivateHint(place, shown);
}

void TDocForm::FreeTrackTip(TControl* sender) {
  (void)sender;
  // The pointer must be nulled along with the deletion, since ScrollTipTextAt tests it before
  // measuring and the next drag deletes it again. Resetting the width lets that drag start from
  // its own first text.
  delete tipWindow_;
  tipWindow_ = nullptr;
  SetState(dfsScrollTipShown, false);
  tipWidth_ = 0;
  tipText_.clear();
}

}  // namespace qv
