/*
 * Fills an owner-drawn list with a document's index entries, one or two lines to a row, and lets
 * the user go to, edit or delete them. Entries and Texts are parallel arrays rebuilt together, and
 * Refilling stays set while rows are replaced so that painting and navigation do not act on a
 * half-built list. The entry and top row to return to are kept with the document, not the panel.
 * Going, editing, deleting and painting the highlighted row record that place, and the refresh
 * reads it back, then stores the row and top it settled on.
 */
#include "panels/IndexPanel.h"

#include <algorithm>

#include "document/content/FieldUpdate.h"
#include "document/content/Hyperlinks.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/DocPasses.h"
#include "document/layout/Lines.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/FieldInstructions.h"
#include "document/model/Handles.h"
#include "document/structure/FieldIndex.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/ICommandManager.h"
#include "generated/CommandIds.h"
#include "panels/PanelLists.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/MenuHandles.h"
#include "shell/CommandShell.h"
#include "panels/PanelColors.h"
#include "panels/PanelHints.h"
#include "framework/Forms.h"

namespace qv {

namespace {
using namespace panel_colors;
}  // namespace

std::u16string IndexEntryShownText(const std::u16string& entryText) {
  std::u16string text = entryText;
  // A CR in the entry text would be taken for the break before the details, since measuring and
  // drawing split a row at its first CR.
  std::replace(text.begin(), text.end(), u'\r', u' ');
  return text;
}

// A cross-reference takes precedence, so a page range bookmark is shown only without one. Bookmark
// "Ch1" with a bold page number gives: page range - bookmark "Ch1", bold.
std::u16string IndexEntryDetails(const TXEOptions& options) {
  std::u16string details;
  if (!options.CrossReference.empty())
    details = u"cross-reference: \"" + options.CrossReference + u"\"";
  else if (!options.PageRangeBookmark.empty())
    details = u"page range - bookmark \"" + SystemToWide(options.PageRangeBookmark) + u"\"";
  if (options.BoldPageNumber || options.ItalicPageNumber) {
    if (!details.empty()) details += u", ";
    details += options.BoldPageNumber && options.ItalicPageNumber ? u"bold & italic"
               : options.BoldPageNumber                           ? u"bold"
                                                                  : u"italic";
  }
  return details;
}

std::u16string IndexEntryPageText(const TXEOptions& options) {
  const std::u16string details = IndexEntryDetails(options);
  // "Cats" with an italic page number becomes "Cats", a CR and "(italic)"; without details there
  // is no CR and the row stays one line high.
  const std::u16string text = IndexEntryShownText(options.Text);
  return details.empty() ? text : text + u"\r(" + details + u")";
}

namespace {
constexpr int32_t kIxLineHeight = 20;
constexpr int32_t kIxSecondLine = 16;  // what a second line adds to an item
}  // namespace

TIndexPanel::TIndexPanel(TComponent* owner) : TFieldListPage(owner) {
  // With the variable style the list asks MeasureItem for each row's height, which rows with
  // details need.
  SetStyle(lbOwnerDrawVariable);
  SetItemHeight(kIxLineHeight);
}

std::u16string TIndexPanel::RowText(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(Texts.size()) ? Texts[static_cast<size_t>(index)]
                                                                  : std::u16string(kNoIndexEntriesText);
}

TDocRange TIndexPanel::PreviewRange(TField& field) {
  TDocRange range;
  GetFieldRange(*Doc, field, range);
  TDoc& doc = *Doc;
  // An entry's range can be empty, and the callback tells the widening whether a position starts a
  // line; a position without a line counts as not starting one.
  return WidenEmptyRange(doc, range, [&doc](const TDocPos& pos) {
    const TLine* line = LineOfPosition(doc, pos);
    return line && line->FirstPos == pos.Offset;
  });
}

// Null covers both no highlight (index -1) and the placeholder row, which has no entry behind it,
// so callers must test the result.
TField* TIndexPanel::EntryAt(int32_t index) const {
  return index >= 0 && index < static_cast<int32_t>(Entries.size()) ? Entries[static_cast<size_t>(index)] : nullptr;
}

// The placeholder is a real list row that could count as selected, hence the test for no entries
// first.
int32_t TIndexPanel::SelectedIndexEntryCount() const { return Entries.empty() || !Enabled() ? 0 : SelCount(); }

void TIndexPanel::FillEntries(TDoc* doc) {
  Doc = doc;
  Refilling = true;
  Entries.clear();
  Texts.clear();
  if (doc) {
    UpdateFieldIndex(*doc);
    BuildIndexEntryList(*doc);
    for (int32_t i = 0; i < doc->IndexEntries.Count(); ++i) {
      auto* field = static_cast<TField*>(doc->IndexEntries.Get(i));
      TXEOptions options;
      ParseXEInstruction(field->Instruction, options);
      Entries.push_back(field);
      Texts.push_back(IndexEntryPageText(options));
    }
  }
  // Texts is complete before the first row is added, because the list may ask for a row's height
  // as it is added and MeasureItem looks that up in Texts.
  TStrings& items = *Items();
  items.BeginUpdate();
  items.Clear();
  for (const std::u16string& text : Texts) items.Add(WideToUtf8(text));
  if (Texts.empty()) items.Add(WideToUtf8(kNoIndexEntriesText));
  items.EndUpdate();
  SetEnabled(!Texts.empty());
  if (doc && !Texts.empty()) {
    // The remembered entry and top (a complemented top after an edit is put back as it was).
    TPagePlaces& places = PagePlacesOf(*doc);
    // A remembered entry that is no longer in the list, or none at all, falls back to row 0.
    const auto at = std::find(Entries.begin(), Entries.end(), places.IndexEntry);
    const int32_t index = at == Entries.end() ? 0 : static_cast<int32_t>(at - Entries.begin());
    SetSelected(index, true);
    SetItemIndex(index);
    SetTopIndex(std::clamp(places.IndexTop < 0 ? ~places.IndexTop : places.IndexTop, 0, static_cast<int32_t>(Texts.size()) - 1));
  }
  Refilling = false;
}

void TIndexPanel::MeasureItem(int32_t index, int32_t& height) {
  const bool twoLines = index >= 0 && index < static_cast<int32_t>(Texts.size()) &&
                        Texts[static_cast<size_t>(index)].find(u'\r') != std::u16string::npos;
  height = kIxLineHeight + (twoLines ? kIxSecondLine : 0);
}

// Walks upwards from the item, using up the client height. With 100 pixels and rows of 20, 36, 20
// and 36 ending at the item, the last three take 92, the 8 left cannot hold the first, and the
// third row from the end becomes the top. An item taller than the client area is its own top.
int32_t TIndexPanel::TopShowingLast(int32_t item) {
  int32_t room = GetClientHeight();
  int32_t top = item;
  for (int32_t i = item; i >= 0; --i) {
    int32_t height = kIxLineHeight;
    MeasureItem(i, height);
    if (height > room) break;
    room -= height;
    top = i;
  }
  return top;
}

void TIndexPanel::RefreshIndexPage(TDoc* doc) {
  if (doc && doc->Flag(dfNoPainting)) return;
  // A fill leaves at least the placeholder, so zero rows means the list has not been filled yet.
  bool stale = Doc != doc || Items()->GetCount() == 0;
  if (doc) {
    UpdateFieldIndex(*doc);
    BuildIndexEntryList(*doc);
    const int32_t count = doc->IndexEntries.Count();
    stale = stale || count != static_cast<int32_t>(Entries.size());
    for (int32_t i = 0; i < count && !stale; ++i) {
      auto* field = static_cast<TField*>(doc->IndexEntries.Get(i));
      TXEOptions options;
      ParseXEInstruction(field->Instruction, options);
      // The old Entries pointers are only compared, not followed, so one whose field has since
      // been deleted does no harm here.
      stale = field != Entries[static_cast<size_t>(i)] || IndexEntryPageText(options) != Texts[static_cast<size_t>(i)];
    }
  }
  if (!doc) {
    if (stale) FillEntries(nullptr);
    return;
  }
  TPagePlaces& places = PagePlacesOf(*doc);
  const auto current = std::find(Entries.begin(), Entries.end(), places.IndexEntry);
  const int32_t highlighted = GetItemIndex();
  const bool inView = highlighted >= TopIndex() && GetItemRect(highlighted).Bottom <= GetClientHeight();
  if (!stale && (Entries.empty() ||
                 (current != Entries.end() && highlighted == current - Entries.begin() && inView)))
    return;
  // Read before the refill, which disables an empty list; focus is handed on only when the list
  // has just lost its last entry.
  const bool wasEnabled = Enabled() && !Entries.empty();
  if (stale) FillEntries(doc);
  if (Entries.empty()) {
    if (wasEnabled) {
      if (DeletedByKey && FocusControlBoard)
        FocusControlBoard();
      else if (FocusDocument)
        FocusDocument(*doc);
    }
    DeletedByKey = false;
    return;
  }
  DeletedByKey = false;
  // The target: the current entry, else the last entry at or before the caret, else the first
  // after it; such a target is scrolled into view.
  int32_t target = -1;
  // A negative top marks an edit or deletion, after which rows may have changed height or number,
  // so the target's visibility is checked again.
  bool rescroll = places.IndexTop < 0;
  const auto at = std::find(Entries.begin(), Entries.end(), places.IndexEntry);
  if (at != Entries.end()) {
    target = static_cast<int32_t>(at - Entries.begin());
  } else {
    rescroll = true;
    for (int32_t i = 0; i < static_cast<int32_t>(Entries.size()); ++i) {
      TDocRange range;
      GetFieldRange(*doc, *Entries[static_cast<size_t>(i)], range);
      // Stopping at the first entry past the caret relies on the list being in text order. With
      // the caret between the second and third entries, target ends as 1; with it before them all,
      // the first entry is taken.
      if (CompareDocPos(range.Start, doc->Caret) <= 0)
        target = i;
      else if (target < 0) {
        target = i;
        break;
      } else {
        break;
      }
    }
    if (target < 0) target = 0;
  }
  Refilling = true;
  // A refill may have selected row 0 rather than the target, so every row is set; without a
  // refill, the user's other selected rows are left alone.
  if (stale)
    for (int32_t i = 0; i < static_cast<int32_t>(Entries.size()); ++i) SetSelected(i, i == target);
  else
    SetSelected(target, true);
  SetItemIndex(target);
  int32_t top = places.IndexTop < 0 ? ~places.IndexTop : places.IndexTop;
  top = std::clamp(top, 0, static_cast<int32_t>(Entries.size()) - 1);
  // A target above the top becomes the top. One below the view moves the top down just far enough:
  // top 2 with a TopShowingLast of 6 gives 6, while a top already past that stays.
  if (rescroll) {
    if (target < top)
      top = target;
    else if (GetItemRect(target).Bottom > GetClientHeight() || target < TopIndex())
      top = std::max(top, TopShowingLast(target));
  }
  SetTopIndex(top);
  SetEnabled(true);
  Refilling = false;
  places.IndexEntry = Entries[static_cast<size_t>(target)];
  // Storing the list's actual top also clears the complement mark, so the next refresh does not
  // treat the place as edited.
  places.IndexTop = TopIndex();
}

void TIndexPanel::RecordPlace(TField* entry, bool complemented) {
  if (!Doc) return;
  TPagePlaces& places = PagePlacesOf(*Doc);
  places.IndexEntry = entry;
  // The complement keeps the row while marking the place: 5 is stored as -6 and 0 as -1, so even
  // row 0 can be told apart.
  places.IndexTop = complemented ? ~TopIndex() : TopIndex();
}

void TIndexPanel::GoToSelectedEntry() {
  if (Refilling || !Doc) return;
  TField* entry = EntryAt(GetItemIndex());
  if (!entry) return;
  // An open preview is closed before the entry's range is read and the caret moved.
  if (previewing_) {
    AcceptFragmentPreview(*Doc, false);
    previewing_ = false;
  }
  if (Doc->IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
  TDocRange range;
  GetFieldRange(*Doc, *entry, range);
  // The flag covers the caret move alone and must be popped before ScrollToCaret, which does the
  // scrolling.
  Doc->PushFlagOn(dfKeepView);
  MoveCaretTo(*Doc, range.Start.Par, range.Start.Offset, 0, -1);
  Doc->PopFlags(1);
  ScrollToCaret(*Doc, 2);
  RecordPlace(entry, false);
  if (FocusDocument) FocusDocument(*Doc);
}

void TIndexPanel::EditSelectedEntry() {
  if (!Doc || !EditEntryDialog) return;
  TField* entry = EntryAt(GetItemIndex());
  if (!entry) return;
  // The dialog works on a copy, so any result but 1 leaves the field untouched.
  std::u16string instruction = entry->Instruction;
  if (EditEntryDialog(instruction) != 1) return;
  SetFieldInstruction(*Doc, entry, instruction);
  RecordPlace(entry, true);
  CommandShell().InvalidateUI();
}

void TIndexPanel::DeleteSelectedEntries() {
  if (!Doc || Entries.empty()) return;
  const int32_t count = static_cast<int32_t>(Entries.size());
  std::vector<bool> selected(static_cast<size_t>(count));
  std::vector<TField*> doomed;
  for (int32_t i = 0; i < count; ++i) {
    selected[static_cast<size_t>(i)] = Selected(i);
    if (Selected(i)) doomed.push_back(Entries[static_cast<size_t>(i)]);
  }
  if (doomed.empty()) return;
  // The row to highlight is turned into a field before the deletion, since row numbers shift
  // afterwards. If there is none, null is recorded and the refresh chooses by the caret.
  const int32_t keep = HighlightAfterDeletion(selected, GetItemIndex());
  TField* kept = EntryAt(keep);
  Doc->PerformAction(kRemoveFieldsAction, TActionArgs().Add(&doomed));
  RecordPlace(kept, true);
  CommandShell().InvalidateUI();
}

void TIndexPanel::DrawItem(int32_t index, const TRect& rect, TOwnerDrawState state) {
  TCanvas& canvas = Canvas();
  const bool lit = (state & win::ODS_SELECTED) != 0 && Enabled();
  const std::u16string text = RowText(index);
  // Without a CR, find returns npos and substr yields the whole text.
  const TColorRef ink = DrawRowLine(rect, state, text.substr(0, text.find(u'\r')));
  // The details on their own line, clipped (and filled) below the first: the text output
  // fills its rectangle, which must not wipe out the entry's text.
  if (const size_t cr = text.find(u'\r'); cr != std::u16string::npos) {
    canvas.Font().ApplyColor(ink);
    canvas.Brush().ApplyColor(lit ? kHighlight : Color());
    // In a row from 40 to 76 the details start at 57, leaving them 19 pixels.
    const int32_t top = rect.Top + 1 + kIxSecondLine;
    canvas.TextInRectWide({rect.Left, top, rect.Right, rect.Bottom}, rect.Left + 3, top, text.substr(cr + 1));
  }
  // Painting the highlighted row is how moves of the highlight and scrolling reach the document's
  // place; during a refill this would overwrite the place being restored.
  if (index == GetItemIndex() && !Refilling) RecordPlace(EntryAt(index), false);
}

void TIndexPanel::KeyDown(uint16_t& key, TShiftState shift) {
  switch (key) {
    case VK_DELETE:
      // Set before the command runs, so that a refresh that finds the list emptied gives the focus
      // to the board instead of the document.
      DeletedByKey = true;
      CommandManager().ExecuteCommand(cmd::DeleteIndexEntry);
      key = 0;
      return;
    default: break;
  }
  TFieldListPage::KeyDown(key, shift);
}

void TIndexPanel::DblClick() {
  TFieldListPage::DblClick();
  GoToSelectedEntry();
}

}  // namespace qv
