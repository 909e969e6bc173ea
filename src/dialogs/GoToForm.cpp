/*
 * Runs a modeless window that moves the document caret to the next, previous or numbered page,
 * section, paragraph, line, note or table, or to a named bookmark. The free functions list the
 * objects of a kind in document order and turn an index into a position; the form turns its edit
 * text into that index, moves the caret and recounts. Indexes are zero-based throughout, while the
 * number typed by the user starts at 1. Counting, stepping and jumping share the same list
 * builders, so an index from one means the same object in another. The Ready flag keeps control
 * handlers quiet while code changes the controls. One program-wide instance is made on first show
 * and kept until it is freed.
 */
#include "dialogs/GoToForm.h"

#include <algorithm>
#include <cstdint>
#include <memory>

#include "document/content/Bookmarks.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/Handles.h"
#include "document/structure/FieldIndex.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/ICommandManager.h"
#include "foundation/Options.h"
#include "foundation/TextUtils.h"
#include "framework/DialogBuild.h"
#include "generated/CommandIds.h"

namespace qv {

namespace {

// Indexed by the gk kind value, as are the labels below, so a new kind needs an entry in both at
// the same place.
const char* const kKindItems[8] = {"Page", "Section", "Paragraph", "Line", "Bookmark", "Footnote", "Endnote", "Table"};
const char* const kKindLabels[8] = {"&Enter page number:",     "&Enter section number:",  "&Enter paragraph number:",
                                    "&Enter line number:",     "&Choose bookmark:",       "&Enter footnote number:",
                                    "&Enter endnote number:",  "&Enter table number:"};
// Caret moves made by the window keep the view still until it scrolls on purpose.
constexpr int32_t kNoScrollFlag = 38;

// A strict order on paragraph, then offset: equal positions give false in both directions, which
// the sort of the note ranges needs. The other members of a position are ignored.
bool Before(const TDocPos& a, const TDocPos& b) { return a.Par < b.Par || (a.Par == b.Par && a.Offset < b.Offset); }

bool PageHasBodyLines(TDoc& doc, int32_t page) {
  TPage* p = PageAt(doc, page);
  return p && p->FirstLine(AreaBit(akBody)) != nullptr;
}

// Searches backwards for the last page whose first body line starts at or before the caret. Pages
// without body lines are passed over, and 0 is returned when no page qualifies.
int32_t CaretPageIndex(TDoc& doc) {
  for (int32_t i = LaidOutPages(doc) - 1; i >= 0; --i) {
    TPage* page = PageAt(doc, i);
    const TLine* line = page ? page->FirstLine(AreaBit(akBody)) : nullptr;
    if (line && line->Par && (line->Par->Index < doc.Caret.Par ||
                              (line->Par->Index == doc.Caret.Par && line->FirstPos <= doc.Caret.Offset)))
      return i;
  }
  return 0;
}

// The paragraphs with more than their mark, within the body text and the notes.
std::vector<int32_t> CountedParagraphs(TDoc& doc) {
  // Ascending paragraph numbers; the binary searches on this list depend on that order.
  std::vector<int32_t> pars;
  const TDocRange range = doc.GetBodyAndNotesRange();
  for (int32_t p = std::max(0, range.Start.Par); p <= range.End.Par && p < doc.ParCount(); ++p)
    if (doc.ParLength(p) > 1) pars.push_back(p);
  return pars;
}

// The body lines of every page in reading order.
std::vector<TLine*> BodyLines(TDoc& doc) {
  // A line's place in this list is its "Line" index, so counting and jumping must both build it
  // here.
  std::vector<TLine*> lines;
  for (int32_t i = 0; i < LaidOutPages(doc); ++i)
    if (TPage* page = PageAt(doc, i)) {
      std::vector<TLine*> own = page->CollectLines(AreaBit(akBody));
      lines.insert(lines.end(), own.begin(), own.end());
    }
  return lines;
}

// Gives the last line that starts at or before the caret, or -1 when the caret is before the first
// one. The early break relies on the lines being in document order.
int32_t CaretLineIndex(TDoc& doc, const std::vector<TLine*>& lines) {
  int32_t found = -1;
  for (size_t i = 0; i < lines.size(); ++i) {
    const TLine* line = lines[i];
    // A line without a paragraph cannot be compared, but it still takes up an index.
    if (!line->Par) continue;
    const TDocPos start{line->Par->Index, line->FirstPos, 0, 0};
    if (Before(doc.Caret, start)) break;
    found = static_cast<int32_t>(i);
  }
  return found;
}

// The first paragraph of each table, in document order.
std::vector<int32_t> TableStarts(TDoc& doc) {
  std::vector<int32_t> starts;
  const TDocRange range = doc.GetBodyAndNotesRange();
  for (int32_t p = std::max(0, range.Start.Par); p <= range.End.Par && p < doc.ParCount(); ++p) {
    if (!IsTableParagraph(doc, p)) continue;
    TDocRange table;
    GetTableRange(doc, p, table);
    starts.push_back(table.Start.Par);
    // Jumps to the table's last paragraph so that the loop goes on behind it and the table is
    // listed once. The maximum keeps p from moving backwards, which could make the loop run
    // forever.
    p = std::max(p, table.End.Par);
  }
  return starts;
}

// The note references of the kind in document order, with their ranges.
std::vector<TDocRange> NoteRanges(TDoc& doc, bool endnotes) {
  std::vector<TDocRange> ranges;
  // The loop below reads doc.Fields, so the index is brought up to date first.
  UpdateFieldIndex(doc);
  for (int32_t i = 0; i < doc.Fields.Count(); ++i) {
    auto* f = static_cast<TField*>(doc.Fields.Get(i));
    if (doc.DeletedFields.Contains(f) || f->EntryType != etNoteReference) continue;
    // The reference does not tell footnote from endnote; its text field does. A reference without
    // a text field is left out of both lists.
    TField* text = f->NoteTextField();
    if (!text || (text->IsEndnote != 0) != endnotes) continue;
    TDocRange r;
    GetFieldRange(doc, *f, r);
    ranges.push_back(r);
  }
  // Sorting by start makes the list index equal to the note's rank in the document, which the
  // caret search and the previous and next steps rely on.
  std::sort(ranges.begin(), ranges.end(), [](const TDocRange& a, const TDocRange& b) { return Before(a.Start, b.Start); });
  return ranges;
}

}  // namespace

// Looks at pages from first up to, but not including, count, and gives -1 when none has lines. A
// negative first starts at page 0. With lines on pages 0 and 3 only, first 1 and count 5 give 3.
int32_t FirstPageWithLines(int32_t first, int32_t count, const std::function<bool(int32_t)>& hasLines) {
  for (int32_t page = std::max(0, first); page < count; ++page)
    if (hasLines(page)) return page;
  return -1;
}

// Highest is the number of objects and Current the zero-based index of the one at the caret. Where
// no case sets Current, as for bookmarks or a caret before the first note or table, it keeps its
// initial value.
TGoToCount CountGoToObjects(TDoc& doc, uint8_t kind) {
  TGoToCount count;
  switch (kind) {
    case gkPage:
      // Pages must be laid out to the end before they are counted; otherwise the total would cover
      // only the part laid out so far.
      PaginateAll(doc);
      count.Highest = LaidOutPages(doc);
      count.Current = CaretPageIndex(doc);
      break;
    case gkSection: {
      count.Highest = doc.SectionCount();
      TSection* current = doc.SectionOfParagraph(doc.Caret.Par);
      for (int32_t i = 0; i < doc.SectionCount(); ++i)
        if (doc.SectionAt(i) == current) count.Current = i;
      break;
    }
    case gkParagraph: {
      const std::vector<int32_t> pars = CountedParagraphs(doc);
      count.Highest = static_cast<int32_t>(pars.size());
      // This is the number of counted paragraphs before the caret's. With {2, 5, 9}, a caret in 5
      // gives 1, and a caret in the empty paragraph 6 gives 2. Behind the last counted paragraph
      // Current equals Highest.
      count.Current = static_cast<int32_t>(std::lower_bound(pars.begin(), pars.end(), doc.Caret.Par) - pars.begin());
      break;
    }
    case gkLine: {
      PaginateAll(doc);
      const std::vector<TLine*> lines = BodyLines(doc);
      count.Highest = static_cast<int32_t>(lines.size());
      count.Current = CaretLineIndex(doc, lines);
      break;
    }
    case gkBookmark:
      UpdateFieldIndex(doc);
      count.Highest = doc.BookmarkNames.GetCount();
      break;
    case gkFootnote:
    case gkEndnote: {
      const std::vector<TDocRange> notes = NoteRanges(doc, kind == gkEndnote);
      count.Highest = static_cast<int32_t>(notes.size());
      // The notes are sorted, so the last match is the nearest reference at or before the caret.
      for (size_t i = 0; i < notes.size(); ++i)
        if (!Before(doc.Caret, notes[i].Start)) count.Current = static_cast<int32_t>(i);
      break;
    }
    case gkTable: {
      const std::vector<int32_t> tables = TableStarts(doc);
      count.Highest = static_cast<int32_t>(tables.size());
      for (size_t i = 0; i < tables.size(); ++i)
        if (tables[i] <= doc.Caret.Par) count.Current = static_cast<int32_t>(i);
      break;
    }
    default: break;
  }
  return count;
}

// Turns a zero-based index into a caret position. On false, pos is left as it was and the caller
// must not move. Bookmarks are refused here because they are reached by name.
bool GoToObjectPosition(TDoc& doc, uint8_t kind, int32_t index, TDocPos& pos) {
  if (index < 0) return false;
  switch (kind) {
    case gkPage: {
      PaginateAll(doc);
      // A page without body lines has no place for the caret, so the search slides forward to the
      // next page that has one.
      const int32_t page =
          FirstPageWithLines(index, LaidOutPages(doc), [&doc](int32_t p) { return PageHasBodyLines(doc, p); });
      if (page < 0) return false;
      const TLine* line = PageAt(doc, page)->FirstLine(AreaBit(akBody));
      if (!line->Par) return false;
      pos = TDocPos{line->Par->Index, line->FirstPos, 0, 0};
      return true;
    }
    case gkSection:
      if (index >= doc.SectionCount()) return false;
      pos = TDocPos{doc.SectionAt(index)->FirstPar, 0, 0, 0};
      return true;
    case gkParagraph: {
      const std::vector<int32_t> pars = CountedParagraphs(doc);
      if (pars.empty()) return false;
      // An index past the end stops at the last paragraph, whereas the other kinds refuse it.
      pos = TDocPos{pars[std::min<size_t>(static_cast<size_t>(index), pars.size() - 1)], 0, 0, 0};
      return true;
    }
    case gkLine: {
      PaginateAll(doc);
      const std::vector<TLine*> lines = BodyLines(doc);
      if (static_cast<size_t>(index) >= lines.size() || !lines[index]->Par) return false;
      pos = TDocPos{lines[index]->Par->Index, lines[index]->FirstPos, 0, 0};
      return true;
    }
    case gkFootnote:
    case gkEndnote: {
      const std::vector<TDocRange> notes = NoteRanges(doc, kind == gkEndnote);
      if (static_cast<size_t>(index) >= notes.size()) return false;
      pos = notes[index].Start;
      return true;
    }
    case gkTable: {
      const std::vector<int32_t> tables = TableStarts(doc);
      if (static_cast<size_t>(index) >= tables.size()) return false;
      pos = TDocPos{tables[index], 0, 0, 0};
      return true;
    }
    default: return false;
  }
}

bool GoToPreviousPosition(TDoc& doc, uint8_t kind, TDocPos& pos) {
  const TGoToCount count = CountGoToObjects(doc, kind);
  if (kind == gkPage) {
    // The step back skips pages without body lines itself, because GoToObjectPosition would slide
    // forward from such a page and could land on the current one again. From page index 3 with
    // page 2 empty, the target is 1.
    for (int32_t page = count.Current - 1; page >= 0; --page)
      if (PageHasBodyLines(doc, page)) return GoToObjectPosition(doc, kind, page, pos);
    return false;
  }
  if (kind == gkParagraph) {
    const std::vector<int32_t> pars = CountedParagraphs(doc);
    // The entry in front of the lower bound is the nearest counted paragraph before the caret's.
    // With {2, 5, 9}, a caret in 6 goes to 5 and a caret in 5 goes to 2.
    const auto before = std::lower_bound(pars.begin(), pars.end(), doc.Caret.Par);
    if (before == pars.begin()) return false;
    pos = TDocPos{*(before - 1), 0, 0, 0};
    return true;
  }
  return count.Current >= 1 && GoToObjectPosition(doc, kind, count.Current - 1, pos);
}

// Splits off one leading sign after trimming: " +3 " gives '+' and "3", "12" gives '\0' and "12",
// and a lone "-" gives '-' and an empty number.
void SplitGoToNumber(const std::string& text, char& sign, std::string& number) {
  std::string trimmed = text;
  TrimSpacesInPlace(trimmed);
  sign = '\0';
  if (!trimmed.empty() && (trimmed[0] == '+' || trimmed[0] == '-')) {
    sign = trimmed[0];
    trimmed.erase(0, 1);
  }
  number = trimmed;
}

// With current 4 and highest 12, an empty edit gives 5, "-10" stops at 0, "+10" stops at 11 and a
// plain "7" gives 6. The result may lie outside the list, for instance -1 for '+' when highest is
// 0; GoToObjectPosition then decides.
int32_t GoToTargetIndex(char sign, bool empty, int32_t n, int32_t current, int32_t highest) {
  if (empty) return current + 1;
  if (sign == '-') return std::max(0, current - n);
  if (sign == '+') return std::min(highest - 1, current + n);
  return n - 1;
}

// ---- TGoToForm ----

TGoToForm::TGoToForm(TComponent* owner, TGoToHooks hooks) : TFormEx(owner), Hooks(std::move(hooks)) {
  SetCaption("Go To");
  SetHelpContext(6100);
  SetBorderStyle(bsDialog);
  SetFormStyle(fsStayOnTop);
  SetClientSize(417, 102);
  GoToLstBx = PlaceControl<TListBox>(this, this, 8, 24, 120, 70);
  PlaceLabel(this, this, 8, 6, "G&o to:", GoToLstBx);
  NumLbl = PlaceControl<TLabel>(this, this, 140, 6, 190, 15, kKindLabels[0]);
  NumUpDnEdt = PlaceControl<TUpDownEdit>(this, this, 140, 24, 170, 21);
  NumUpDnEdt->SetNrOfDigitsAfterSeparator(0);
  NumUpDnEdt->Min = 1;
  NumUpDnEdt->Max = 1;
  NumUpDnEdt->Increment = 1;
  NumUpDnEdt->AttachUpDown();
  // An empty edit means "step to the next object" and also enables the Previous button.
  NumUpDnEdt->SetEmpty(true);
  NumLbl->SetFocusControl(NumUpDnEdt);
  // Lies over the number edit; Refresh shows one of the two, depending on the kind.
  NameCmbBx = PlaceControl<TComboBox>(this, this, 140, 24, 190, 21);
  NameCmbBx->SetStyle(csDropDownList);
  NameCmbBx->SetVisible(false);
  SortLbl = PlaceControl<TLabel>(this, this, 140, 54, 190, 15, "&Sort bookmarks by:");
  SortByNameRadBtn = PlaceControl<TRadioButton>(this, this, 140, 74, 80, 17, "Na&me");
  SortByLocatRadBtn = PlaceControl<TRadioButton>(this, this, 224, 74, 100, 17, "&Location");
  PrevBtn = PlaceControl<TButton>(this, this, 338, 8, 72, 23, "&Previous");
  GoToBtn = PlaceControl<TButton>(this, this, 338, 36, 72, 23, "&Next");
  CloseBtn = PlaceControl<TButton>(this, this, 338, 64, 72, 23, "Close");
  GoToBtn->SetDefault(true);
  CloseBtn->SetCancel(true);
  // Each row carries its kind as its object, because "Page" comes and goes and shifts the rows.
  // Without it, row 0 is "Section", which still carries 1.
  for (int32_t kind = 0; kind < 8; ++kind) GoToLstBx->Items()->AddObject(kKindItems[kind], TList::FromInt(kind));
  GoToLstBx->SetItemIndex(0);
  GoToLstBx->OnClick = [this](TControl*) {
    if (!Ready) return;
    // A number typed for one kind has no meaning for another, so it is dropped when the kind is
    // picked.
    NumUpDnEdt->SetEmpty(true);
    Refresh();
  };
  NumUpDnEdt->OnChange = [this](TControl*) {
    if (Ready) Refresh();
  };
  SortByNameRadBtn->OnClick = [this](TControl*) { SortClick(true); };
  SortByLocatRadBtn->OnClick = [this](TControl*) { SortClick(false); };
  PrevBtn->OnClick = [this](TControl*) { PrevBtnClick(); };
  GoToBtn->OnClick = [this](TControl*) { GoToBtnClick(); };
  CloseBtn->OnClick = [this](TControl*) { CloseBtnClick(); };
  // From here on the list, number and sort handlers take effect.
  Ready = true;
}

// Reads the kind from the row's object, not from the row number. No selected row counts as a page.
uint8_t TGoToForm::SelectedKind() const {
  const int32_t index = GoToLstBx->GetItemIndex();
  if (index < 0) return gkPage;
  return static_cast<uint8_t>(TList::ToInt(GoToLstBx->Items()->GetObject(index)));
}

// A kind that is not in the list selects the first row. The handlers are held off during both
// changes, so that a single Refresh follows.
void TGoToForm::SelectObjectKind(uint8_t kind) {
  const int32_t index = GoToLstBx->Items()->IndexOfObject(TList::FromInt(kind));
  Ready = false;
  GoToLstBx->SetItemIndex(index >= 0 ? index : 0);
  NumUpDnEdt->SetEmpty(true);
  Ready = true;
  Refresh();
}

// Recounts the objects and brings list, captions, visibility and button states in line with the
// document and the caret. It also runs on every change of the number edit, so it must not rewrite
// the typed text.
void TGoToForm::Refresh() {
  TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr;
  const bool wasReady = Ready;
  Ready = false;
  // Puts back the earlier value of Ready on leaving, also when a call below throws. Restoring it
  // instead of setting true lets a caller that had cleared it keep it cleared.
  struct TReadyBack {
    TGoToForm* Form;
    bool Value;
    ~TReadyBack() { Form->Ready = Value; }
  } back{this, wasReady};
  // "Page" only in the page layout view; the selected kind stays selected.
  const uint8_t kind = SelectedKind();
  TStrings& items = *GoToLstBx->Items();
  const bool hasPage = items.IndexOfObject(TList::FromInt(gkPage)) >= 0;
  const bool pageLayout = doc && doc->ViewMode == vmPrintLayout;
  if (hasPage && !pageLayout)
    items.Delete(items.IndexOfObject(TList::FromInt(gkPage)));
  else if (!hasPage && pageLayout)
    items.InsertObject(0, kKindItems[gkPage], TList::FromInt(gkPage));
  const int32_t kept = items.IndexOfObject(TList::FromInt(kind));
  GoToLstBx->SetItemIndex(kept >= 0 ? kept : 0);
  // Read again because the kind falls back to the first row when "Page" was selected and has just
  // been deleted.
  const uint8_t shown = SelectedKind();
  NumLbl->SetCaption(kKindLabels[shown]);
  Count = doc ? CountGoToObjects(*doc, shown) : TGoToCount{};
  // Stays at least 1 when there are no objects, so that the maximum does not drop below the
  // minimum of 1.
  NumUpDnEdt->Max = std::max(1, Count.Highest);
  const bool bookmarks = shown == gkBookmark;
  NumUpDnEdt->SetVisible(!bookmarks);
  NameCmbBx->SetVisible(bookmarks);
  SortLbl->SetVisible(bookmarks);
  SortByNameRadBtn->SetVisible(bookmarks);
  SortByLocatRadBtn->SetVisible(bookmarks);
  NumLbl->SetFocusControl(bookmarks ? static_cast<TWinControl*>(NameCmbBx) : NumUpDnEdt);
  if (bookmarks) {
    if (doc) {
      UpdateFieldIndex(*doc);
      const TStringList& names = Options().Internal.BkmkSort == 0 ? doc->SortedBookmarkNames : doc->BookmarkNames;
      TStrings& boxItems = *NameCmbBx->Items();
      // The box is refilled only when the names or their order differ, so an ordinary refresh
      // keeps the user's chosen bookmark. A refill selects the first name.
      bool same = boxItems.GetCount() == names.GetCount();
      for (int32_t i = 0; same && i < names.GetCount(); ++i) same = boxItems.Get(i) == names.Get(i);
      if (!same) {
        boxItems.Clear();
        for (int32_t i = 0; i < names.GetCount(); ++i) boxItems.Add(names.Get(i));
        NameCmbBx->SetItemIndex(boxItems.GetCount() > 0 ? 0 : -1);
      }
    }
    PrevBtn->SetEnabled(false);
    GoToBtn->SetCaption("&Go");
    GoToBtn->SetEnabled(NameCmbBx->Items()->GetCount() > 0);
  } else {
    char sign = '\0';
    std::string number;
    SplitGoToNumber(NumUpDnEdt->GetCaption(), sign, number);
    const bool empty = number.empty() && sign == '\0';
    PrevBtn->SetEnabled(empty && Count.Current >= 1);
    if (!empty) {
      // With no notes or tables, any number is pointless, so the button is disabled. The other
      // kinds keep "Go" enabled and leave the check to the click.
      const bool none = (shown == gkFootnote || shown == gkEndnote || shown == gkTable) && Count.Highest == 0;
      GoToBtn->SetCaption(none ? "&Next" : "&Go");
      GoToBtn->SetEnabled(!none);
    } else {
      GoToBtn->SetCaption("&Next");
      // There is a next object only below the last index: with 3 objects, Current 1 enables the
      // button and Current 2 disables it.
      GoToBtn->SetEnabled(Count.Current < Count.Highest - 1);
    }
  }
  // SortClick returns while Ready is false, so setting these buttons cannot write the option back.
  SortByNameRadBtn->SetChecked(Options().Internal.BkmkSort == 0);
  SortByLocatRadBtn->SetChecked(Options().Internal.BkmkSort != 0);
}

// The flag covers both the move and the collapse of the selection. It must be popped before
// ScrollToCaret, which does the one intended scroll, and the pop count must match the single push.
void TGoToForm::MoveCaret(TDoc& doc, const TDocPos& pos) {
  doc.PushFlagOn(kNoScrollFlag);
  MoveCaretTo(doc, pos.Par, pos.Offset, 4, -1);
  if (doc.HasSelection()) CollapseSelection(doc, 0);
  doc.PopFlags(1);
  ScrollToCaret(doc, 2);
  if (Hooks.DrawDocCaret) Hooks.DrawDocCaret();
}

void TGoToForm::FocusNumber() {
  TWinControl* target = SelectedKind() == gkBookmark ? static_cast<TWinControl*>(NameCmbBx) : NumUpDnEdt;
  // A target that cannot take the focus now is made the form's active control instead.
  if (target->CanFocus())
    target->SetFocus();
  else
    SetActiveControl(target);
}

void TGoToForm::GoToBtnClick() {
  TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr;
  if (!doc) return;
  const uint8_t kind = SelectedKind();
  if (kind == gkBookmark) {
    const int32_t index = NameCmbBx->GetItemIndex();
    if (index < 0) return;
    // GoToBookmark moves the caret itself, so this path bypasses MoveCaret and has to erase and
    // redraw the caret around the call.
    if (Hooks.EraseDocCaret) Hooks.EraseDocCaret();
    GoToBookmark(*doc, NameCmbBx->Items()->Get(index), true, nullptr);
    if (Hooks.DrawDocCaret) Hooks.DrawDocCaret();
    FocusNumber();
    return;
  }
  char sign = '\0';
  std::string number;
  SplitGoToNumber(NumUpDnEdt->GetCaption(), sign, number);
  const bool empty = number.empty() && sign == '\0';
  int32_t n = 0;
  if (!empty) {
    // The sign is taken away while the number is checked and put back afterwards.
    const bool wasReady = Ready;
    // Keeps the caption changes from running Refresh, which would set Max again and undo the
    // raised limit below.
    Ready = false;
    NumUpDnEdt->SetCaption(number);
    // A relative number may reach past either end (the target stops there).
    const int32_t max = NumUpDnEdt->Max;
    if (sign) NumUpDnEdt->Max = INT32_MAX;
    const bool valid = NumUpDnEdt->IsValid();
    if (valid) {
      NumUpDnEdt->ReadValue();
      n = NumUpDnEdt->Value();
    }
    NumUpDnEdt->Max = max;
    // The typed text is restored, sign included, before an invalid number is reported, so the user
    // sees the original entry.
    NumUpDnEdt->SetCaption(sign ? std::string(1, sign) + number : number);
    Ready = wasReady;
    if (!valid) {
      NumUpDnEdt->ReportInvalid();
      return;
    }
  }
  // Counted afresh instead of taken from the Count field, as the document or caret may have
  // changed since the last refresh.
  const TGoToCount count = CountGoToObjects(*doc, kind);
  const int32_t target = GoToTargetIndex(sign, empty, n, count.Current, count.Highest);
  TDocPos pos;
  if (GoToObjectPosition(*doc, kind, target, pos)) MoveCaret(*doc, pos);
  // The caret may now be on another object, so Current and the buttons are worked out again, even
  // when nothing moved.
  Refresh();
  FocusNumber();
}

void TGoToForm::PrevBtnClick() {
  TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr;
  if (!doc) return;
  TDocPos pos;
  if (GoToPreviousPosition(*doc, SelectedKind(), pos)) MoveCaret(*doc, pos);
  Refresh();
}

// The option is stored before the command and Refresh run, since Refresh picks the name list by
// it. The index is marked stale first, so that the UpdateFieldIndex call in Refresh sees the flag.
void TGoToForm::SortClick(bool byName) {
  if (!Ready) return;
  Options().Internal.BkmkSort = byName ? 0 : 1;
  if (TDoc* doc = Hooks.ActiveDoc ? Hooks.ActiveDoc() : nullptr) doc->SetFlag(dfFieldIndexStale, true);
  CommandManager().ExecuteCommand(byName ? cmd::SortBookmarksByName : cmd::SortBookmarksByLocation);
  Refresh();
}

// Only hides the window; the object stays in its slot and is shown again with its selected kind.
void TGoToForm::CloseBtnClick() {
  if (Hooks.EraseDocCaret) Hooks.EraseDocCaret();
  Hide();
}

// The document or caret may have changed while the window was inactive, so the counts are renewed
// first. The caret drawn here is erased again by Deactivate.
void TGoToForm::Activate() {
  TFormEx::Activate();
  Refresh();
  if (Hooks.DrawDocCaret) Hooks.DrawDocCaret();
}

void TGoToForm::Deactivate() {
  if (Hooks.EraseDocCaret) Hooks.EraseDocCaret();
  TFormEx::Deactivate();
}

// ---- The program's one window ----

namespace {
// The sole owner of the window, as the form is made with a null owner. It is empty before the
// first show and after FreeGoToForm.
std::unique_ptr<TGoToForm>& GoToSlot() {
  static std::unique_ptr<TGoToForm> form;
  return form;
}
}  // namespace

TGoToForm* GoToForm() { return GoToSlot().get(); }

// The hooks are stored only when the window is made; later calls use theirs just to find the
// document for the header and footer check. A kind of 0xFF keeps the selected kind.
TGoToForm* ShowGoToForm(const TGoToHooks& hooks, uint8_t kind) {
  TDoc* doc = hooks.ActiveDoc ? hooks.ActiveDoc() : nullptr;
  // Header and footer editing ends first.
  if (doc && doc->IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
  std::unique_ptr<TGoToForm>& slot = GoToSlot();
  const bool made = !slot;
  if (made) {
    slot = std::make_unique<TGoToForm>(nullptr, hooks);
    if (hooks.Place) hooks.Place(*slot);
  }
  TGoToForm& form = *slot;
  if (kind != 0xFF) form.SelectObjectKind(kind);
  form.Refresh();
  if (form.Visible())
    form.BringToFront();
  else
    form.Show();
  form.FocusNumber();
  form.SnapCursorToDefaultButton();
  return &form;
}

// A hidden window is skipped to save the recount, which may paginate the whole document;
// ShowGoToForm refreshes it before showing.
void RefreshGoToForm() {
  if (TGoToForm* form = GoToForm(); form && form->Visible()) form->Refresh();
}

void HideGoToForm() {
  if (TGoToForm* form = GoToForm(); form && form->Visible()) form->Hide();
}

// Pointers obtained from GoToForm or ShowGoToForm are invalid afterwards. A later ShowGoToForm
// makes a new window with the hooks it is given.
void FreeGoToForm() { GoToSlot().reset(); }

}  // namespace qv
