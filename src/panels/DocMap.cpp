/*
 * Shows a document's headings as a foldable, indented list and turns clicks, drags and commands on
 * it into caret moves, level changes and paragraph moves. A refresh collects the headings into a
 * list kept per document, Rebuild turns that list into shown rows, and Paint draws the rows. Three
 * numberings meet here and must not be mixed: paragraphs of the document, items of the list, and
 * rows on screen, where rows_ leads from row to item and ParIndex from item to paragraph. The edit
 * functions change the document alone; the list catches up at a later refresh that finds
 * dfMapStale set or the list empty.
 */
#include "panels/DocMap.h"

#include "panels/PanelLists.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_map>
#include <unordered_set>

#include "document/content/LockedRanges.h"
#include "document/editing/ActionEntry.h"
#include "document/editing/Clipboard.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Operations.h"
#include "document/editing/ParagraphMoveSteps.h"
#include "document/editing/TextInput.h"
#include "document/structure/Selection.h"
#include "document/layout/Caret.h"
#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Fragment.h"
#include "document/model/Par.h"
#include "document/model/Styles.h"
#include "foundation/Canvas.h"
#include "foundation/CodePages.h"
#include "foundation/FormatText.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/Options.h"
#include "framework/Forms.h"
#include "framework/ScrollBar95.h"
#include "generated/CommandIds.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"
#include "shell/CommandShell.h"
#include "platform/clipboard/SystemClipboard.h"
#include "panels/PanelColors.h"
#include "panels/PanelHints.h"

namespace qv {

namespace {

// The map's font and its look.
using namespace panel_colors;
constexpr uint32_t kMapBlack = 0x000000;
// A document busy with a long operation is left alone.
constexpr int32_t kBusyDocFlag = dfNoPainting;
// The event sound of a copied selection.
constexpr int32_t kCopySound = 2320;

// The key is the document's address, so an entry has to be erased before another document can live
// at that address, or the new one would start with the old one's folds and selection. Adding
// entries does not move the lists, which lets TDocMap hold a plain pointer to one.
std::unordered_map<const TDoc*, std::unique_ptr<TDocMapItems>>& DocMapLists() {
  static std::unordered_map<const TDoc*, std::unique_ptr<TDocMapItems>> lists;
  return lists;
}

// Compares the raw codes and not the formatting. The sizes are compared first because std::equal
// reads as many codes from the paragraph as the item has.
bool SameCodes(const TDocMapItem& item, const TPar& par) {
  const int32_t n = par.Codes.Count();
  return static_cast<int32_t>(item.Codes.size()) == n &&
         std::equal(item.Codes.begin(), item.Codes.end(), reinterpret_cast<const char*>(par.Codes.Data()));
}

struct THeadingPar {
  int32_t Index;
  TPar* Par;
  uint8_t Level;
};

}  // namespace

// Makes an empty list at the first call for a document. The reference stays good until
// ForgetDocMapItems is called for the same document.
TDocMapItems& DocMapItemsOf(TDoc& doc) {
  std::unique_ptr<TDocMapItems>& slot = DocMapLists()[&doc];
  if (!slot) slot = std::make_unique<TDocMapItems>();
  return *slot;
}

// Frees the list together with its folds and selection. A TDocMap that still points at it must
// have ForgetItems called before it is used again.
void ForgetDocMapItems(TDoc& doc) { DocMapLists().erase(&doc); }

// Up to 127 units the text is kept as it is, outer spaces included. A longer one is cut to 128
// units and then stripped of spaces at both ends, so 128 leading spaces leave nothing and give the
// textless label.
std::u16string DocMapHeadingText(std::u16string text) {
  if (text.size() > 127) {
    text.resize(128);
    const size_t first = text.find_first_not_of(u' ');
    const size_t last = text.find_last_not_of(u' ');
    text = first == std::u16string::npos ? std::u16string() : text.substr(first, last - first + 1);
  }
  if (text.empty()) return kTextlessHeading;
  return text;
}

// Returns true when the list was replaced. In that case the old TDocMapItem objects are gone, so
// no reference to an item may be kept across the call; on false the items and their flags are
// untouched.
bool CollectDocMapHeadings(TDoc& doc, TDocMapItems& list) {
  doc.SetFlag(dfMapStale, false);
  std::vector<THeadingPar> headings;
  const int32_t last = std::min(doc.MainLastParagraph(), doc.ParCount() - 1);
  for (int32_t p = 0; p <= last; ++p) {
    TPar* par = doc.Par(p);
    // Levels 0 to 8 make a heading. Body text has level 9 and is passed over.
    const int32_t level = par->Format[paOutlineLevel];
    if (level >= 0 && level <= 8) headings.push_back({p, par, static_cast<uint8_t>(level)});
  }
  bool same = static_cast<int32_t>(headings.size()) == list.Count();
  // The index into list.Items is in range because the loop runs only when both counts are equal.
  for (size_t i = 0; same && i < headings.size(); ++i) {
    const TDocMapItem& item = *list.Items[i];
    same = item.ParIndex == headings[i].Index && item.Level == headings[i].Level && item.Par == headings[i].Par &&
           SameCodes(item, *headings[i].Par);
  }
  if (same) return false;
  // The flags go over to the items of the same paragraph with the same codes.
  std::unordered_map<const TPar*, const TDocMapItem*> old;
  // The map points into the items of the old list, so that list has to stay in place until the
  // flags are copied; it is replaced after the loop.
  for (const auto& item : list.Items) old.emplace(item->Par, item.get());
  std::vector<std::unique_ptr<TDocMapItem>> items;
  items.reserve(headings.size());
  for (const THeadingPar& h : headings) {
    auto item = std::make_unique<TDocMapItem>();
    item->ParIndex = h.Index;
    item->Par = h.Par;
    item->Level = h.Level;
    item->DragLevel = h.Level;
    item->Codes.assign(reinterpret_cast<const char*>(h.Par->Codes.Data()), static_cast<size_t>(h.Par->Codes.Count()));
    // The paragraph's last position is left out of the text: a length of 6 reads offsets 0 to 5. A
    // length of 1 or less has no text and gets the textless label.
    const int32_t length = doc.ParLength(h.Index);
    item->Text = DocMapHeadingText(
        length > 1 ? doc.RangeTextInParagraphW({TDocPos{h.Index, 0, 0, 0}, TDocPos{h.Index, length - 1, 0, 0}}, 0)
                   : std::u16string());
    // A heading that moved or changed level keeps its fold and selection, while one whose codes
    // were edited starts unfolded and unselected. Comparing the codes also keeps a different
    // paragraph at a reused address from taking over the flags.
    if (auto it = old.find(h.Par); it != old.end() && it->second->Codes == item->Codes) {
      item->Collapsed = it->second->Collapsed;
      item->Selected = it->second->Selected;
    }
    items.push_back(std::move(item));
  }
  list.Items = std::move(items);
  if (list.CurrentIndex >= list.Count()) list.CurrentIndex = -1;
  return true;
}

// Relies on items in ascending paragraph order. With headings at paragraph 3 (level 0), 7 (level
// 2) and 12 (level 1), paragraph 9 and a deepest level of 1 give item 0, because the nearer
// heading at 7 is too deep to show.
int32_t DocMapItemOfParagraph(const TDocMapItems& list, int32_t par, int32_t deepest) {
  if (list.Count() == 0) return -1;
  int32_t found = -1;
  for (int32_t i = 0; i < list.Count() && list[i].ParIndex <= par; ++i)
    if (list[i].Level <= deepest) found = i;
  if (found >= 0) return found;
  // The paragraph stands before every shown heading. The first item is taken if it is shown at
  // all, otherwise there is no current item.
  return list[0].Level > deepest ? -1 : 0;
}

// Works out the current item, the rows, the top row and the selection, in that order, since each
// step uses the one before. It touches no window, and it writes CurrentIndex, TopIndex and the
// Selected flags back to the list.
void RebuildDocMapRows(TDocMapItems& list, int32_t current, int32_t deepest, bool followCaret, int32_t visibleRows,
                       TDocMapRows& out) {
  const int32_t n = list.Count();
  int32_t c = current >= 0 && current < n ? current : -1;
  // The caret's heading shows through its outermost collapsed ancestor.
  if (c > 0 && list[c].Level > 0) {
    // Going back, an item with a smaller level than the last one found is the next ancestor, and
    // the last folded one met is the outermost. With levels 0, 1, 2, the first two folded and the
    // third current, outer becomes 1 and then 0, so item 0 stands for the caret.
    int32_t level = list[c].Level;
    int32_t outer = -1;
    for (int32_t i = c - 1; i >= 0 && level > 0; --i) {
      if (list[i].Level >= level) continue;
      level = list[i].Level;
      if (list[i].Collapsed) outer = i;
    }
    if (outer >= 0) c = outer;
  }
  list.CurrentIndex = c;
  out.Current = c;
  out.Rows.clear();
  // Items below the shown depth are skipped one at a time, the descendants of a folded item in one
  // go. Levels 0, 1, 2, 1, 0 with item 1 folded give the rows 0, 1, 3, 4.
  for (int32_t i = 0; i < n;) {
    if (list[i].Level > deepest) {
      ++i;
      continue;
    }
    out.Rows.push_back(i);
    const int32_t level = list[i].Level;
    ++i;
    if (list[i - 1].Collapsed)
      while (i < n && list[i].Level > level) ++i;
  }
  const int32_t rows = static_cast<int32_t>(out.Rows.size());
  const int32_t visible = std::max(1, visibleRows);
  // The old top is kept where possible and moved just far enough to show the current item. With
  // ten rows for items 0 to 9, four visible, top 0 and current item 6, the top stops at 3, where
  // the last visible row is 6.
  int32_t top = std::clamp(list.TopIndex, 0, std::max(0, rows - 1));
  if (c >= 0) {
    while (top > 0 && out.Rows[static_cast<size_t>(top)] > c) --top;
    while (top < rows - 1 && out.Rows[static_cast<size_t>(std::min(rows - 1, top + visible - 1))] < c) ++top;
  }
  list.TopIndex = top;
  // While following the caret, a single selected item is cleared, and Paint then lights the
  // current item instead. Outside that case an empty selection is filled with the current item. A
  // selection of two or more is left alone in both cases.
  int32_t selected = 0;
  for (const auto& item : list.Items) selected += item->Selected ? 1 : 0;
  if (selected == 1 && followCaret) {
    for (const auto& item : list.Items) item->Selected = 0;
  } else if (selected == 0 && c >= 0) {
    list[c].Selected = 1;
  }
}

// Takes the shown rows, so folded and too deep headings are left out. Each line is written with a
// break in front and one tab per level, and the final substr drops the first break.
std::u16string DocMapOutlineText(const TDocMapItems& list, const std::vector<int32_t>& rows) {
  if (rows.empty()) return kNoHeadingText;
  std::u16string text;
  for (int32_t row : rows) {
    const TDocMapItem& item = list[row];
    text += u"\r\n";
    text.append(item.Level, u'\t');
    text += item.Text;
  }
  return text.substr(2);
}

// A folded item stands for everything beneath it, an unfolded one for itself alone. With levels 0,
// 1, 1, item 0 folded and items 0 and 2 selected, the result is 0, 1, 2: the taken marks keep item
// 2 from being listed twice.
std::vector<int32_t> DocMapDraggedItems(const TDocMapItems& list) {
  std::vector<int32_t> dragged;
  std::vector<bool> taken(static_cast<size_t>(list.Count()), false);
  for (int32_t i = 0; i < list.Count(); ++i) {
    if (!list[i].Selected || taken[static_cast<size_t>(i)]) continue;
    taken[static_cast<size_t>(i)] = true;
    dragged.push_back(i);
    if (!list[i].Collapsed) continue;
    for (int32_t j = i + 1; j < list.Count() && list[j].Level > list[i].Level; ++j)
      if (!taken[static_cast<size_t>(j)]) {
        taken[static_cast<size_t>(j)] = true;
        dragged.push_back(j);
      }
  }
  std::sort(dragged.begin(), dragged.end());
  return dragged;
}

// All or nothing: a single item that would leave the range refuses the whole shift. Levels 0 and 2
// with delta -1 fail because of the first. An item hidden under a fold counts too, even when it
// lies below the shown depth.
bool DocMapCanShiftLevels(const TDocMapItems& list, int32_t delta, int32_t deepest) {
  const std::vector<int32_t> dragged = DocMapDraggedItems(list);
  if (dragged.empty()) return false;
  for (int32_t i : dragged) {
    const int32_t level = list[i].Level + delta;
    if (level < 0 || level > deepest) return false;
  }
  return true;
}

// A block is the heading with the paragraphs after it, up to the next one that ends a block or to
// lastPar inclusive. A heading at 4 with the next end at 7 gives start 4, count 3; one without
// body has count 1.
std::vector<TDocMapBlock> DocMapBlocks(const TDocMapItems& list, const std::vector<int32_t>& dragged, int32_t lastPar,
                                       const std::function<bool(int32_t par)>& isBlockEnd) {
  std::vector<TDocMapBlock> blocks;
  for (int32_t i : dragged) {
    const int32_t start = list[i].ParIndex;
    int32_t end = start + 1;
    while (end <= lastPar && !isBlockEnd(end)) ++end;
    blocks.push_back({start, end - start});
  }
  return blocks;
}

// The target is the paragraph to insert before, and each move is numbered as the document stands
// once the earlier moves are done, so the moves must run in the order returned. Blocks {2,2} and
// {8,1} dropped at 6 give {2,2,6}, after which the first block fills 4 and 5, and then {8,1,6},
// which lands right behind it.
std::vector<TDocMapMove> PlanDocMapMoves(std::vector<TDocMapBlock> blocks, int32_t target) {
  std::vector<TDocMapMove> moves;
  for (size_t k = 0; k < blocks.size(); ++k) {
    const TDocMapBlock b = blocks[k];
    if (b.Count <= 0) continue;
    // Dropped onto itself (or at its own place): it stays, and what follows goes after it.
    if (target >= b.Start && target <= b.Start + b.Count) {
      target = b.Start + b.Count;
      continue;
    }
    moves.push_back({b.Start, b.Count, target});
    for (size_t j = k + 1; j < blocks.size(); ++j) {
      // Renumbers the blocks still to come after this move. With {2,2} and {5,1} dropped at 9,
      // taking two paragraphs from before the second block turns its start from 5 into 3.
      int32_t& s = blocks[j].Start;
      if (target > b.Start && s > b.Start && s < target)
        s -= b.Count;
      else if (target < b.Start && s >= target && s < b.Start)
        s += b.Count;
    }
    // A block moved up pushes the target down by its own length, so the next block lands behind it
    // and not in front. A block moved down already ends right before the target, which stays as it
    // is.
    if (target < b.Start) target += b.Count;
  }
  return moves;
}

// Returns 2 for a move, 1 for a level change and 0 while undecided. The vertical distance wins: dx
// 12 with dy 6 is a move when there are two rows, but a level change when there is one, as nothing
// could be reordered.
int32_t DocMapDragKind(int32_t dx, int32_t dy, int32_t rows, int32_t deepest) {
  const int32_t ax = std::abs(dx), ay = std::abs(dy);
  if (ay >= 5 && rows >= 2) return 2;
  if ((ay < 5 || rows < 2) && ax > 4 && deepest > 0) return 1;
  return 0;
}

// Rounds the distance to the nearest whole indent, the same way on both sides because the sign is
// put back after the division. For an indent of 12, dx 5 gives 0, dx 6 gives 1 and dx -18 gives
// -2.
int32_t DocMapLevelDelta(int32_t dx) {
  const int32_t steps = (std::abs(dx) + kDocMapIndent / 2) / kDocMapIndent;
  return dx < 0 ? -steps : steps;
}

// ---- The map's edits ----

namespace {

// The length test comes first because an empty paragraph has no last code to read.
bool EndsWithSectionBreak(const TDoc& doc, int32_t par) {
  const int32_t length = doc.ParLength(par);
  return length > 0 && doc.Par(par)->Codes.Data()[length - 1] == pcSectionBreak;
}

}  // namespace

// Builds one range for each item DocMapDraggedItems returns, the heading alone or with its body.
// When there is none, the result is an empty range at the caret, so a caller that must not act on
// the caret has to check for dragged items beforehand.
void DocMapHeadingFragment(TDoc& doc, const TDocMapItems& list, bool withBody, int32_t deepest, TCompoundFragment& out) {
  const int32_t last = doc.MainLastParagraph();
  const auto ends = [&doc, deepest](int32_t par) {
    const TStyle* style = doc.Styles ? doc.Styles->Item(doc.Par(par)->Format[paStyle]) : nullptr;
    // A heading style's StyleId is one more than its level, hence the subtraction. Headings deeper
    // than the shown depth do not end a body and go along with the heading above them.
    return (style && style->IsHeading() && style->StyleId - 1 <= deepest) || doc.Par(par)->Format[paOutlineLevel] <= deepest;
  };
  bool first = true;
  for (int32_t i : DocMapDraggedItems(list)) {
    const int32_t par = list[i].ParIndex;
    int32_t end = par + 1;
    if (withBody)
      while (end <= last && !ends(end)) ++end;
    // To the start of the paragraph after, or the end of the main story's last.
    const TDocRange range = end <= last ? TDocRange{TDocPos{par, 0, 0, 0}, TDocPos{end, 0, 0, 0}}
                                        : TDocRange{TDocPos{par, 0, 0, 0}, TDocPos{last, doc.ParLength(last), 0, 0}};
    if (first)
      out.SetSingle(range.Start.Par, range.Start.Offset, range.End.Par, range.End.Offset);
    else
      out.Insert(out.Count(), range);
    first = false;
  }
  if (first) out.SetSingle(doc.Caret.Par, doc.Caret.Offset, doc.Caret.Par, doc.Caret.Offset);
  out.Normalize();
}

// Takes pairs of paragraph and level. Paragraphs outside the document or already at the level are
// skipped, and the caret is put back to where it stood before the changes.
bool ApplyDocMapLevels(TDoc& doc, const std::vector<std::pair<int32_t, int32_t>>& parLevels, uint8_t caption) {
  const TDocPos caret = doc.Caret;
  return RunPageOperation(doc, caption, [&] {
    for (const auto& [par, level] : parLevels)
      if (par >= 0 && par < doc.ParCount() && doc.Par(par)->Format[paOutlineLevel] != level)
        SetOutlineLevel(doc, par, par, level);
    doc.Caret = caret;
  });
}

bool MoveDocMapBlocks(TDoc& doc, const std::vector<TDocMapMove>& moves) {
  if (moves.empty()) return false;
  // A move down takes the block's own paragraphs away from before the target: {2,2,6} ends up at
  // 4. A move up lands on the target itself.
  return RunPageOperation(doc, 21, [&] {
    // Where the first moved block ends up, through the moves after it.
    int32_t first = moves[0].Target > moves[0].Start ? moves[0].Target - moves[0].Count : moves[0].Target;
    // Each later move may shift the first block. With {2,2,9} and then {3,1,9} it lands at 7, and
    // taking paragraph 3 away from before it leaves it at 6, where the caret goes at the end.
    for (size_t i = 0; i < moves.size(); ++i) {
      const TDocMapMove& m = moves[i];
      MoveParagraphsStep(doc, m.Start, m.Start + m.Count - 1, false, m.Target);
      if (i == 0) continue;
      if (m.Target > m.Start && first > m.Start && first < m.Target)
        first -= m.Count;
      else if (m.Target < m.Start && first >= m.Target && first < m.Start)
        first += m.Count;
    }
    // The main story never ends with a section break: a mark at the last paragraph's start
    // makes an empty paragraph, which the paragraph then moves above.
    const int32_t last = doc.MainLastParagraph();
    if (last >= 0 && EndsWithSectionBreak(doc, last)) {
      if (doc.HasSelection()) CollapseSelection(doc, 0);
      MoveCaretTo(doc, last, 0, 0, -1);
      InsertTypedText(doc, "\r\n", 0);
      // After the insertion the empty paragraph is number last and the one with the section break
      // last + 1. Moving the latter in front leaves the empty one at the end.
      MoveParagraphsStep(doc, last + 1, last + 1, false, last);
    }
    if (doc.HasSelection()) CollapseSelection(doc, 0);
    MoveCaretTo(doc, std::clamp(first, 0, doc.ParCount() - 1), 0, 0, -1);
  });
}

// ---- TDocMap ----

TDocMap::TDocMap(TComponent* owner) : TCustomControl(owner) {
  SetControlStyle(ControlStyle() | csOpaque | csDoubleClicks);
  Canvas().Font().ApplyFaceName("Arial");
  vbar_ = new TScrollBar95(this);
  vbar_->SetKind(sbVertical);
  vbar_->SetVisible(false);
  vbar_->SetParent(this);
  // The top row is limited so that the last page stays full: with 30 rows and a page of 10 it goes
  // no further than 20.
  vbar_->OnChange = [this](TControl*) {
    if (!items_) return;
    const int32_t visible = std::max(1, vbar_->PageSize());
    items_->TopIndex = std::clamp(vbar_->Position(), 0, std::max(0, static_cast<int32_t>(rows_.size()) - visible));
    Invalidate();
  };
  hbar_ = new TScrollBar95(this);
  hbar_->SetKind(sbHorizontal);
  hbar_->SetVisible(false);
  hbar_->SetParent(this);
  hbar_->OnChange = [this](TControl*) {
    if (!items_) return;
    items_->HScroll = std::max(0, hbar_->Position());
    Invalidate();
  };
}

// Needs rows_, rowHeight_ and contentWidth_ up to date, so Rebuild calls it after setting them.
// The vertical bar counts in rows, the horizontal one in pixels.
void TDocMap::LayoutScrollBars() {
  const int32_t width = GetClientWidth(), height = GetClientHeight();
  const int32_t barWidth = win::GetSystemMetrics(win::SM_CXVSCROLL), barHeight = win::GetSystemMetrics(win::SM_CYHSCROLL);
  const int32_t rows = static_cast<int32_t>(rows_.size());
  bool horizontal = width < contentWidth_;
  int32_t rowsHeight = height - 10 - (horizontal ? barHeight : 0);
  const bool vertical = rows * rowHeight_ > rowsHeight;
  // Each bar takes room from the other direction. A content 190 wide fits a width of 200, but not
  // the 183 left beside a vertical bar of 17, so the horizontal bar has to appear as well and the
  // rows lose its height.
  if (vertical && !horizontal && width - barWidth < contentWidth_) {
    horizontal = true;
    rowsHeight = height - 10 - barHeight;
  }
  const int32_t page = std::max(1, rowsHeight / std::max(1, rowHeight_));
  vbar_->SetVisible(vertical);
  if (vertical) {
    vbar_->SetBounds(width - 2 - barWidth, 2, barWidth, std::max(0, height - 4 - (horizontal ? barHeight : 0)));
    vbar_->SetPageSize(page);
    // A large step is nine tenths of a page, which keeps some rows in view: 18 of 20. A page of
    // one row would give 0, so the step is raised to 1.
    vbar_->SetLargeChange(static_cast<int16_t>(std::max(1, page * 9 / 10)));
    vbar_->SetParams(items_ ? items_->TopIndex : 0, 0, std::max(0, rows - 1));
  }
  hbar_->SetVisible(horizontal);
  if (horizontal) {
    const int32_t hpage = std::max(1, width - (vertical ? barWidth : 0));
    hbar_->SetBounds(2, height - 2 - barHeight, std::max(0, width - 4 - (vertical ? barWidth : 0)), barHeight);
    hbar_->SetPageSize(hpage);
    hbar_->SetSmallChange(kDocMapIndent);
    hbar_->SetLargeChange(static_cast<int16_t>(std::max(1, hpage * 9 / 10)));
    hbar_->SetParams(items_ ? std::min(items_->HScroll, contentWidth_) : 0, 0, contentWidth_);
  } else if (items_) {
    // With no bar to scroll back, a leftover offset would keep the text shifted out of view.
    items_->HScroll = 0;
  }
}

TDocMap::~TDocMap() {
  // The clipping holds for the whole system, so the pointer would stay locked in its band after
  // the control is gone.
  if (confined_) win::ClipCursor(nullptr);
  if (autoScrolling_ && HandleAllocated()) win::KillTimer(Handle(), kDocMapAutoScrollTimer);
}

int32_t TDocMap::RowsAreaHeight() {
  const int32_t bar = hbar_ && hbar_->Visible() ? win::GetSystemMetrics(win::SM_CYHSCROLL) : 0;
  return std::max(0, GetClientHeight() - 2 * kDocMapTopMargin - bar);
}

// Read from the options at each call, so a changed option takes effect at once in drags and
// commands, but in the rows only after a Rebuild.
int32_t TDocMap::DeepestLevel() const { return std::clamp<int32_t>(Options().View.DocMap_Lvls, 0, 8); }

void TDocMap::ApplyFont() {
  const int32_t index = std::clamp<int32_t>(Options().View.DocMap_FntSize, 0, 4);
  Canvas().Font().ApplyPointSize(kDocMapFontSizes[index]);
  // The minimum of 11 leaves room for the expand box, which is 9 pixels high.
  rowHeight_ = std::max(11, Canvas().LineHeight());
}

// Drawing, clicks, hovering and hints all take the text's left edge from here, so that what is hit
// is what is seen. Rebuild and ShowLevelHint repeat the formula and have to change along with it.
int32_t TDocMap::TextLeft(const TDocMapItem& item) const {
  return (item.Level + 1) * kDocMapIndent + kDocMapLeftMargin - 11 - (items_ ? items_->HScroll : 0);
}

// Lets go of the pointers without freeing anything; the list stays with its document, so folds and
// selection are there again when the map returns to it.
void TDocMap::ForgetItems() {
  items_ = nullptr;
  doc_ = nullptr;
  rows_.clear();
}

// Without a document the map shows its no-heading text. For a busy document it returns before
// touching anything, so the old rows stay until a later refresh.
void TDocMap::RefreshHeadingsPage(TDoc* doc) {
  if (!doc) {
    ForgetItems();
    Invalidate();
    return;
  }
  if (doc->Flag(kBusyDocFlag)) return;
  // Set just for the rebuilds of this refresh, so that a single selected heading gives way to the
  // caret's. Rebuilds caused by clicks or resizing run with it false and keep the selection.
  followCaret_ = true;
  TDocMapItems& list = DocMapItemsOf(*doc);
  // The collection runs only for a stale or empty list, and it may still find nothing new. Then
  // the rows are rebuilt only for another document or another current item.
  const bool changed = (doc->Flag(dfMapStale) || list.Count() == 0) && CollectDocMapHeadings(*doc, list);
  const int32_t item = DocMapItemOfParagraph(list, doc->Caret.Par, DeepestLevel());
  if (changed || items_ != &list || doc_ != doc) {
    doc_ = doc;
    items_ = &list;
    Rebuild(item);
  } else if (item != list.CurrentIndex) {
    Rebuild(item);
  }
  followCaret_ = false;
  if (rebuildPending_) Rebuild(list.CurrentIndex);
}

void TDocMap::SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) {
  // Compared before the base call, which changes Width and Height. A mere move of the control
  // needs no new rows.
  const bool resized = width != Width() || height != Height();
  TCustomControl::SetBounds(left, top, width, height);
  if (!resized || !items_) return;
  if (Visible() && CommandShell().ActiveDoc())
    Rebuild(items_->CurrentIndex);
  else
    rebuildPending_ = true;
}

// Has to run after a change to folds, selection, shown depth, font size or control size. The font
// comes first because the row height decides how many rows fit, and the scroll bars last because
// they need the rows and the content width.
void TDocMap::Rebuild(int32_t current) {
  if (!items_) return;
  rebuildPending_ = false;
  ApplyFont();
  const int32_t rowsHeight = std::max(0, GetClientHeight() - 10);
  TDocMapRows result;
  RebuildDocMapRows(*items_, current, DeepestLevel(), followCaret_, std::max(1, rowsHeight / rowHeight_), result);
  rows_ = std::move(result.Rows);
  // Each row's text rectangle, unscrolled.
  contentWidth_ = 0;
  TCanvas& canvas = Canvas();
  for (size_t r = 0; r < rows_.size(); ++r) {
    TDocMapItem& item = (*items_)[rows_[r]];
    const int32_t width = canvas.MeasureWideTextWidth(item.Text);
    const int32_t left = (item.Level + 1) * kDocMapIndent + kDocMapLeftMargin - 11;
    const int32_t top = kDocMapTopMargin + static_cast<int32_t>(r) * rowHeight_;
    item.Bounds = {left, top, left + width + 4, top + rowHeight_};
    contentWidth_ = std::max(contentWidth_, width + (item.Level + 1) * kDocMapIndent - 11 + 4);
  }
  if (rows_.empty()) contentWidth_ = canvas.MeasureWideTextWidth(kNoHeadingText) + 4;
  // The left margin was left out of each row's width above and is added once here.
  contentWidth_ += kDocMapLeftMargin + 2;
  LayoutScrollBars();
  Invalidate();
}

void TDocMap::Paint() {
  TCanvas& canvas = Canvas();
  const TRect client{0, 0, GetClientWidth(), GetClientHeight()};
  const TColorRef background = Color();
  canvas.Brush().ApplyColor(background);
  canvas.FillRectangle(client);
  if (!items_ || rows_.empty()) {
    canvas.Font().ApplyColor(kGrayText);
    canvas.TextOutWide(kDocMapLeftMargin, kDocMapTopMargin, kNoHeadingText);
    return;
  }
  bool anySelected = false;
  for (const auto& item : items_->Items) anySelected |= item->Selected != 0;
  const int32_t deepest = DeepestLevel();
  for (int32_t r = items_->TopIndex; r < static_cast<int32_t>(rows_.size()); ++r) {
    const int32_t y = kDocMapTopMargin + (r - items_->TopIndex) * rowHeight_;
    if (y > client.Bottom) break;
    const int32_t index = rows_[static_cast<size_t>(r)];
    const TDocMapItem& item = (*items_)[index];
    // During a level drag the dragged items are drawn at their trial level, while Level itself
    // stays unchanged until the button goes up.
    const int32_t x = TextLeft(item) + (dragKind_ == 1 ? (item.DragLevel - item.Level) * kDocMapIndent : 0);
    // The expand box when the next item is deeper and shown.
    if (index + 1 < items_->Count() && (*items_)[index + 1].Level > item.Level && (*items_)[index + 1].Level <= deepest) {
      // The test looks at the next item of the list and not at the next row, so a folded heading
      // keeps its box. The horizontal stroke makes a minus, and the vertical one added for a
      // folded item turns it into a plus.
      const int32_t bx = x - 9 - 2, by = y + (rowHeight_ - 9) / 2;
      canvas.Brush().ApplyColor(kMapBlack);
      canvas.FrameRectangle({bx, by, bx + 9, by + 9});
      canvas.FillRectangle({bx + 2, by + 4, bx + 7, by + 5});
      if (item.Collapsed) canvas.FillRectangle({bx + 4, by + 2, bx + 5, by + 7});
    }
    // With nothing selected the current item is lit in place of a selection.
    const bool lit = item.Selected || (!anySelected && index == items_->CurrentIndex);
    const int32_t width = canvas.MeasureWideTextWidth(item.Text);
    const TRect text{x, y, x + width + 4, y + rowHeight_};
    canvas.Brush().ApplyColor(lit ? kHighlight : background);
    canvas.Font().ApplyColor(lit ? kHighlightText : kMapBlack);
    canvas.TextInRectWide(text, x + 2, y, item.Text);
    if (index == items_->CurrentIndex) canvas.DrawFocusFrame(text);
  }
  // The drop place of a move: a 2-pixel line at the top of its row.
  if (dragKind_ == 2 && dropRow_ >= 0) {
    // dropRow_ may equal the number of rows, which puts the line under the last one.
    const int32_t y = kDocMapTopMargin + (dropRow_ - items_->TopIndex) * rowHeight_;
    canvas.Brush().ApplyColor(kMapBlack);
    canvas.FillRectangle({kDocMapLeftMargin, y - 1, client.Right - 2, y + 1});
  }
}

// Takes client coordinates. A press on the expand box folds or unfolds, one on the text selects
// and moves the caret, and anything beside them does nothing.
void TDocMap::ClickAt(int32_t x, int32_t y, bool doubleClick, TShiftState shift) {
  if (!items_ || !doc_ || rowHeight_ <= 0 || y < kDocMapTopMargin) return;
  // The preview is settled before the caret moves, and the flag is cleared so that a later mouse
  // move or leave does not cancel it again.
  if (previewing_) {
    AcceptFragmentPreview(*doc_, false);
    previewing_ = false;
  }
  const int32_t row = (y - kDocMapTopMargin) / rowHeight_ + items_->TopIndex;
  if (row < 0 || row >= static_cast<int32_t>(rows_.size())) return;
  const int32_t index = rows_[static_cast<size_t>(row)];
  TDocMapItem& item = (*items_)[index];
  const int32_t left = TextLeft(item);
  const int32_t width = Canvas().MeasureWideTextWidth(item.Text) + 4;
  const bool hasChildren = index + 1 < items_->Count() && (*items_)[index + 1].Level > item.Level;
  // The same columns in which Paint draws the box, from 11 to 2 pixels left of the text.
  if (!doubleClick && hasChildren && x >= left - 11 && x <= left - 2) {
    item.Collapsed = !item.Collapsed;
    Rebuild(items_->CurrentIndex);
    int32_t selected = 0;
    bool selectedShown = false;
    for (int32_t i = 0; i < items_->Count(); ++i)
      if ((*items_)[i].Selected) {
        ++selected;
        selectedShown |= std::find(rows_.begin(), rows_.end(), i) != rows_.end();
      }
    // Folding has hidden the one selected item. With the selection cleared, the second Rebuild
    // finds none and selects the current item, which is a shown one. Several selected items stay
    // selected even when hidden.
    if (item.Collapsed && selected == 1 && !selectedShown) {
      for (auto& each : items_->Items) each->Selected = 0;
      Rebuild(items_->CurrentIndex);
    }
    return;
  }
  if (x < left || x >= left + width) return;
  if (doubleClick) {
    item.Collapsed = !item.Collapsed;
    Rebuild(index);
    return;
  }
  if (shift & ssCtrl) {
    // Taking away the last selected item this way does not last, as the Rebuild below finds
    // nothing selected and selects the pressed item again.
    item.Selected = !item.Selected;
  } else if ((shift & ssShift) && items_->CurrentIndex >= 0) {
    // The range is measured in rows, so headings hidden between the two ends are not selected. It
    // works in both directions, and what was selected before stays so.
    const auto from = std::find(rows_.begin(), rows_.end(), items_->CurrentIndex);
    const auto to = std::find(rows_.begin(), rows_.end(), index);
    if (from != rows_.end() && to != rows_.end())
      for (auto it = std::min(from, to); it <= std::max(from, to); ++it) (*items_)[*it].Selected = 1;
  } else {
    // Clearing everything is enough, because Rebuild(index) then selects the pressed item.
    for (auto& each : items_->Items) each->Selected = 0;
  }
  Rebuild(index);
  // The heading is in the main text, so header and footer editing is left before the caret goes
  // there.
  if (doc_->IsHeaderFooterEdited()) CommandManager().ExecuteCommand(cmd::HeaderAndFooter);
  // The flag is held during the caret move alone and popped right after it, so push and pop must
  // stay paired. The scrolling is left to ScrollToCaret.
  doc_->PushFlagOn(dfKeepView);
  MoveCaretTo(*doc_, item.ParIndex, 0, 0, -1);
  doc_->PopFlags(1);
  ScrollToCaret(*doc_, 2);
}

void TDocMap::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseDown(button, shift, x, y);
  if (button == mbRight) {
    // A right press cancels a drag; its button up is no click.
    CancelDragMode();
    return;
  }
  // Must run before dragKind_ is reset, since it restores the cursor only while a drag kind is
  // set.
  ReleaseDragExtras();
  lastPress_ = {x, y};
  dragKind_ = 0;
  levelDelta_ = 0;
  dropRow_ = -1;
  ignoreUp_ = false;
  if (button != mbLeft || !items_) return;
  pressed_ = true;
  // With the capture, moves and the release arrive even when the pointer leaves the map. The click
  // itself waits for the release, because the press may still become a drag.
  SetMouseCapture(true);
}

void TDocMap::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseMove(shift, x, y);
  if (!pressed_ && items_ && doc_) {
    // Hover: the heading paragraph under the pointer is previewed unless the caret is in it.
    int32_t index = -1;
    const int32_t row = rowHeight_ > 0 && y >= kDocMapTopMargin ? (y - kDocMapTopMargin) / rowHeight_ + items_->TopIndex : -1;
    if (row >= 0 && row < static_cast<int32_t>(rows_.size())) {
      const TDocMapItem& item = (*items_)[rows_[static_cast<size_t>(row)]];
      const int32_t left = TextLeft(item);
      if (x >= left && x < left + Canvas().MeasureWideTextWidth(item.Text) + 4) index = rows_[static_cast<size_t>(row)];
    }
    // The finger over a heading's text, the arrow elsewhere.
    SetCursor(index >= 0 ? kDocMapFingerCursor : 0);
    if (index >= 0 && PagePreviewAllowed(doc_, *this)) {
      const int32_t par = (*items_)[index].ParIndex;
      if (doc_->Caret.Par != par) {
        PreviewPageRange(*doc_, {TDocPos{par, 0, 0, 0}, TDocPos{par, std::max(0, doc_->ParLength(par) - 1), 0, 0}});
        previewing_ = true;
      }
    } else if (previewing_) {
      CancelFragmentPreview(*doc_);
      previewing_ = false;
    }
    return;
  }
  if (!pressed_ || !items_ || !doc_) return;
  const int32_t dx = x - lastPress_.X, dy = y - lastPress_.Y;
  const int32_t deepest = DeepestLevel();
  if (dragKind_ == 0) {
    // A shake of one pixel is still a click.
    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) return;
    // An unselected pressed item is clicked first.
    const int32_t row = rowHeight_ > 0 ? (lastPress_.Y - kDocMapTopMargin) / rowHeight_ + items_->TopIndex : -1;
    if (row >= 0 && row < static_cast<int32_t>(rows_.size()) && !(*items_)[rows_[static_cast<size_t>(row)]].Selected)
      ClickAt(lastPress_.X, lastPress_.Y, false, 0);
    // Once it is 1 or 2 the kind stays fixed until the release or a cancel, even if the pointer
    // changes direction.
    dragKind_ = DocMapDragKind(dx, dy, static_cast<int32_t>(rows_.size()), deepest);
    if (dragKind_ == 0) return;
    dragged_ = DocMapDraggedItems(*items_);
    if (dragged_.empty()) {
      dragKind_ = 0;
      return;
    }
    cursorBeforeDrag_ = Cursor();
    if (dragKind_ == 1) {
      StartLevelDrag();
    } else {
      SetCursor(kDocMapMoveCursor);
      // Windows sends no WM_SETCURSOR while the mouse is captured, so the new shape has to be set
      // directly to show at once.
      if (TApp* app = Application()) win::SetCursor(app->GetCursor(kDocMapMoveCursor));
    }
  }
  if (dragKind_ == 1) {
    int32_t low = 8, high = 0;
    for (int32_t i : dragged_) {
      low = std::min<int32_t>(low, (*items_)[i].Level);
      high = std::max<int32_t>(high, (*items_)[i].Level);
    }
    // The dragged items shift together, limited by the outermost and the deepest of them. Levels 1
    // and 3 with a shown depth of 4 allow -1 to 1. Hidden items below the shown depth make the
    // upper limit 0.
    const int32_t delta = std::clamp(DocMapLevelDelta(dx), -low, std::max(0, deepest - high));
    if (delta == levelDelta_) return;
    levelDelta_ = delta;
    for (auto& item : items_->Items) item->DragLevel = item->Level;
    for (int32_t i : dragged_) (*items_)[i].DragLevel = static_cast<uint8_t>((*items_)[i].Level + delta);
    if (sameLevel_) ShowLevelHint(low + delta);
    Invalidate();
    return;
  }
  const int32_t rows = static_cast<int32_t>(rows_.size());
  const int32_t area = RowsAreaHeight();
  const int32_t visible = std::max(1, area / std::max(1, rowHeight_));
  // Beyond the rows with some of them out of sight: the rows scroll toward the pointer.
  if (rows > visible && (y < kDocMapTopMargin || y >= kDocMapTopMargin + area)) {
    autoScrollStep_ = y < kDocMapTopMargin ? -1 : 1;
    // One timer serves the whole stay outside the rows; further moves change just the direction.
    // The drop row is then set by AutoScrollTick.
    if (!autoScrolling_ && HandleAllocated()) {
      win::SetTimer(Handle(), kDocMapAutoScrollTimer, kDocMapAutoScrollInterval, nullptr);
      autoScrolling_ = true;
    }
    return;
  }
  StopAutoScroll();
  // Half a row is added to reach the nearest gap between rows: with rows 16 high, 7 pixels into a
  // row drops before it and 8 pixels after it. The value rows means behind the last one.
  const int32_t drop = std::clamp((y - kDocMapTopMargin + rowHeight_ / 2) / std::max(1, rowHeight_) + items_->TopIndex, 0, rows);
  if (drop != dropRow_) {
    dropRow_ = drop;
    Invalidate();
  }
}

void TDocMap::MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControl::MouseUp(button, shift, x, y);
  if (button != mbLeft || !pressed_) return;
  pressed_ = false;
  ReleaseDragExtras();
  if (MouseCapture()) SetMouseCapture(false);
  // Kept aside because ReleaseDragExtras above still needs dragKind_, while the code below must
  // run with the drag over.
  const int32_t kind = dragKind_;
  dragKind_ = 0;
  if (ignoreUp_ || !items_ || !doc_) return;
  if (kind == 1) {
    std::vector<std::pair<int32_t, int32_t>> levels;
    // The trial levels are copied out before the next line sets them back to the real ones.
    for (int32_t i : dragged_) levels.push_back({(*items_)[i].ParIndex, (*items_)[i].DragLevel});
    for (auto& item : items_->Items) item->DragLevel = item->Level;
    if (levelDelta_ != 0) ApplyDocMapLevels(*doc_, levels, 21);
    Invalidate();
    return;
  }
  if (kind == 2 && dropRow_ >= 0) {
    const int32_t rows = static_cast<int32_t>(rows_.size());
    const int32_t last = doc_->MainLastParagraph();
    // The drop row becomes a paragraph number. Below the last row it is the one after the main
    // story's last paragraph, so the blocks go to its end.
    const int32_t target = dropRow_ < rows ? (*items_)[rows_[static_cast<size_t>(dropRow_)]].ParIndex : last + 1;
    const int32_t deepest = DeepestLevel();
    TDoc& doc = *doc_;
    // A paragraph in any heading style ends a block here, whatever its level; without such a style
    // an outline level within the shown depth does.
    const auto blockEnd = [&doc, deepest](int32_t par) {
      const TStyle* style = doc.Styles ? doc.Styles->Item(doc.Par(par)->Format[paStyle]) : nullptr;
      return (style && style->IsHeading()) || doc.Par(par)->Format[paOutlineLevel] <= deepest;
    };
    dropRow_ = -1;
    MoveDocMapBlocks(doc, PlanDocMapMoves(DocMapBlocks(*items_, dragged_, last, blockEnd), target));
    Invalidate();
    return;
  }
  ClickAt(x, y, false, shift);
}

void TDocMap::StartLevelDrag() {
  int32_t low = 8, high = 0;
  for (int32_t i : dragged_) {
    low = std::min<int32_t>(low, (*items_)[i].Level);
    high = std::max<int32_t>(high, (*items_)[i].Level);
  }
  sameLevel_ = low == high;
  const int32_t room = std::max(0, DeepestLevel() - high);
  // The pointer may go as far left as the outermost level and right as the room allows, on
  // the press's own line.
  const TPoint press = ClientToScreen(lastPress_);
  // A rectangle's right and bottom edges lie outside it, hence the + 1. With the press at 300, an
  // indent of 12, low 1 and room 2, the pointer can go from 288 to 324.
  const TRect band{press.X - low * kDocMapIndent, press.Y, press.X + room * kDocMapIndent + 1, press.Y + 1};
  confined_ = win::ClipCursor(&band);
  SetCursor(kDocMapLevelCursor);
  if (TApp* app = Application()) win::SetCursor(app->GetCursor(kDocMapLevelCursor));
  for (auto& item : items_->Items) item->DragLevel = item->Level;
  if (sameLevel_) ShowLevelHint(low);
}

// The window is made at the first use and then reused. The row is counted from the top of the view
// without TopIndex, as it serves to place the hint. Levels count from 0 inside and from 1 for the
// user, so 0 reads "Level 1".
void TDocMap::ShowLevelHint(int32_t level) {
  if (!items_ || rowHeight_ <= 0) return;
  if (!levelHint_) levelHint_ = new THintWindow(this);
  // Just below the pressed row, where a heading of that level starts its text.
  const int32_t row = (lastPress_.Y - kDocMapTopMargin) / rowHeight_;
  const int32_t x = (level + 1) * kDocMapIndent + kDocMapLeftMargin - 11 - items_->HScroll;
  const TPoint at = ClientToScreen({x, kDocMapTopMargin + (row + 1) * rowHeight_});
  const std::string label = FormatText("Level %d", {level + 1});
  std::u16string text(label.begin(), label.end());
  TRect r = levelHint_->CalcHintRect(GetClientWidth(), text);
  levelHint_->ActivateHint({at.X, at.Y, at.X + r.Width(), at.Y + r.Height()}, text);
}

void TDocMap::StopAutoScroll() {
  if (!autoScrolling_) return;
  autoScrolling_ = false;
  if (HandleAllocated()) win::KillTimer(Handle(), kDocMapAutoScrollTimer);
}

// Runs on the timer, so the rows go on scrolling while the pointer rests outside. It stops itself
// when the move drag is over.
void TDocMap::AutoScrollTick() {
  if (!autoScrolling_ || dragKind_ != 2 || !items_) return StopAutoScroll();
  const int32_t rows = static_cast<int32_t>(rows_.size());
  const int32_t visible = std::max(1, RowsAreaHeight() / std::max(1, rowHeight_));
  const int32_t top = std::clamp(items_->TopIndex + autoScrollStep_, 0, std::max(0, rows - visible));
  items_->TopIndex = top;
  if (vbar_->Visible()) vbar_->SetPosition(top);
  // The drop place follows the edge the rows scroll past.
  dropRow_ = autoScrollStep_ < 0 ? top : std::min(rows, top + visible);
  Invalidate();
}

// Undoes the outward signs of a drag: the clipped pointer, the timer, the hint and the cursor. The
// drag's own state is left to the callers, which reset dragKind_ after this call. Calling it
// without a drag does no harm.
void TDocMap::ReleaseDragExtras() {
  if (confined_) {
    win::ClipCursor(nullptr);
    confined_ = false;
  }
  StopAutoScroll();
  if (levelHint_ && levelHint_->HandleAllocated()) win::ShowWindow(levelHint_->Handle(), win::SW_HIDE);
  if (dragKind_ != 0 && Cursor() != cursorBeforeDrag_) SetCursor(cursorBeforeDrag_);
}

// Drops a drag without changing levels or moving paragraphs, since those edits are made on the
// release. Setting the trial levels back makes the next Paint show the real ones.
void TDocMap::CancelDragMode() {
  ReleaseDragExtras();
  const bool target = dragKind_ != 0;
  dragKind_ = 0;
  dropRow_ = -1;
  levelDelta_ = 0;
  if (items_)
    for (auto& item : items_->Items) item->DragLevel = item->Level;
  if (pressed_) ignoreUp_ = true;
  pressed_ = false;
  if (MouseCapture()) SetMouseCapture(false);
  if (target) Invalidate();
}

// Gives a hint when the pointer is over a text that is cut off at the right, left or bottom edge,
// and returns false otherwise.
bool TDocMap::ClippedTextHint(TPoint point, TItemHint& out, int32_t& identity) {
  if (rowHeight_ <= 0) return false;
  ApplyFont();
  TCanvas& canvas = Canvas();
  const int32_t barWidth = vbar_->Visible() ? win::GetSystemMetrics(win::SM_CXVSCROLL) : 0;
  const int32_t barHeight = hbar_->Visible() ? win::GetSystemMetrics(win::SM_CYHSCROLL) : 0;
  const int32_t visibleRight = GetClientWidth() - 2 - barWidth, visibleBottom = GetClientHeight() - 2 - barHeight;
  // The text's rectangle (its text drawn 2 in) and its item.
  std::u16string text;
  TRect rect;
  int32_t index = -1;
  if (!items_ || rows_.empty()) {
    text = kNoHeadingText;
    // Paint writes this text at the margin itself, whereas the rectangle expects its text 2 pixels
    // in, so it starts 2 further left.
    const int32_t left = kDocMapLeftMargin - 2;
    rect = {left, kDocMapTopMargin, left + canvas.MeasureWideTextWidth(text) + 4, kDocMapTopMargin + rowHeight_};
  } else {
    if (point.Y < kDocMapTopMargin) return false;
    const int32_t row = (point.Y - kDocMapTopMargin) / rowHeight_ + items_->TopIndex;
    if (row < 0 || row >= static_cast<int32_t>(rows_.size())) return false;
    index = rows_[static_cast<size_t>(row)];
    const TDocMapItem& item = (*items_)[index];
    text = item.Text;
    const int32_t left = TextLeft(item);
    const int32_t top = kDocMapTopMargin + (row - items_->TopIndex) * rowHeight_;
    rect = {left, top, left + canvas.MeasureWideTextWidth(text) + 4, top + rowHeight_};
  }
  if (point.X < rect.Left || point.X >= rect.Right || point.Y < rect.Top || point.Y >= rect.Bottom) return false;
  if (rect.Right <= visibleRight && rect.Left >= 2 && rect.Bottom <= visibleBottom) return false;
  // Over the text, one pixel up and left for the hint's frame.
  const TPoint corner = ClientToScreen({rect.Left - 1, rect.Top - 1});
  out.Screen = {corner.X, corner.Y, corner.X + rect.Width() + 2, corner.Y + rowHeight_ + 2};
  out.TextAt = {2, 0};
  out.Text = text;
  out.FontName = "Arial";
  out.PointSize = kDocMapFontSizes[std::clamp<int32_t>(Options().View.DocMap_FntSize, 0, 4)];
  // Anything that scrolls the map (a press, the wheel, a key) ends a shown hint first.
  identity = index + 2;
  return true;
}

void TDocMap::WndProc(TMessageRecord& message) {
  switch (message.Msg) {
    case CM_HINTSHOW: {
      auto* info = reinterpret_cast<THintInfo*>(message.LParam);
      TItemHint hint;
      int32_t identity = 0;
      if (info && ClippedTextHint(info->CursorPos, hint, identity))
        AnswerItemHint(message, hint, identity);
      else
        message.Result = 1;
      return;
    }
    case win::WM_TIMER:
      if (message.WParam == kDocMapAutoScrollTimer) {
        AutoScrollTick();
        return;
      }
      break;
    case win::WM_CANCELMODE:
      CancelDragMode();
      break;
    case CM_MOUSELEAVE:
      // Leaving the map ends a running preview.
      if (previewing_ && doc_) CancelFragmentPreview(*doc_);
      previewing_ = false;
      break;
    default:
      break;
  }
  TCustomControl::WndProc(message);
}

void TDocMap::DblClick() {
  TCustomControl::DblClick();
  // A double click brings no position with it, so the last press recorded by MouseDown is used.
  ClickAt(lastPress_.X, lastPress_.Y, true, 0);
}

bool TDocMap::CanShiftLevels(int32_t delta) const {
  return items_ && DocMapCanShiftLevels(*items_, delta, DeepestLevel());
}

void TDocMap::CopyOutline() {
  const std::u16string text = items_ ? DocMapOutlineText(*items_, rows_) : std::u16string(kNoHeadingText);
  clip::IClipboard& board = clip::Clipboard();
  const clip::TClipOwner owner{};
  // When the clipboard cannot be opened its content stays as it was, and no sound is played.
  if (!board.Open(owner)) return;
  board.Empty();
  // The string serves as a byte buffer. The + 1 takes in the terminating zero that the Unicode
  // text format requires.
  std::string wide(reinterpret_cast<const char*>(text.c_str()), (text.size() + 1) * sizeof(char16_t));
  board.SetData(clip::CF_UNICODETEXT, clip::TClipData::FromString(wide));
  std::string narrow = WideToSystemText(text);
  narrow.push_back('\0');
  board.SetData(clip::CF_TEXT, clip::TClipData::FromString(narrow));
  board.Close();
  PlayEventSound(kCopySound);
}

// Copying works without a heading list and puts the no-heading text on the clipboard; the other
// commands need a list.
void TDocMap::DocMapCommand(int32_t id) {
  if (id == 6585) {
    CopyOutline();
    return;
  }
  if (!items_) return;
  if (id == 6550 || id == 6551) {
    for (auto& item : items_->Items) {
      item->Collapsed = id == 6551;
      // Folding everything clears the selection, so Rebuild then selects the current item's
      // outermost heading. Unfolding keeps the selection.
      if (id == 6551) item->Selected = 0;
    }
    Rebuild(items_->CurrentIndex);
    return;
  }
  if ((id == 6582 || id == 6583 || id == 6575) && doc_) {
    // Promote and demote within 0 .. the shown levels; body text for 6575.
    const int32_t delta = id == 6582 ? -1 : 1;
    if (id != 6575 && !CanShiftLevels(delta)) return;
    std::vector<std::pair<int32_t, int32_t>> levels;
    for (int32_t i : DocMapDraggedItems(*items_))
      levels.push_back({(*items_)[i].ParIndex, id == 6575 ? 9 : (*items_)[i].Level + delta});
    ApplyDocMapLevels(*doc_, levels, 5);
    return;
  }
  // The test for dragged items matters for 6570 and 6571: without it the fragment would fall back
  // to the caret's place.
  if ((id == 6570 || id == 6571 || id == 6580 || id == 6581) && doc_ && !DocMapDraggedItems(*items_).empty()) {
    const bool withBody = id == 6571 || id == 6581;
    TCompoundFragment fragment;
    DocMapHeadingFragment(*doc_, *items_, withBody, DeepestLevel(), fragment);
    TDocRange bounds;
    fragment.GetBounds(bounds);
    if (id == 6570 || id == 6571) {
      // Action 16 (delete text) on the fragment.
      const uint16_t flags = 0;
      // The arguments are passed by address, so the fragment, the bounds and the flags have to
      // outlive the call.
      doc_->PerformAction(16, TActionArgs().Add(&fragment).Add(&bounds.Start).Add(&bounds.End).Add(&flags));
    } else {
      doc_->Selection->Assign(fragment);
      doc_->Caret = bounds.Start;
      CommandShell().InvalidateUI();
      if (doc_->Window) doc_->Window->Repaint();
    }
    return;
  }
  if ((id >= 6520 && id <= 6528) || (id >= 6560 && id <= 6564)) {
    // Depth and font size are not set here, as Rebuild reads both from the options. For 6520 to
    // 6528 the selection is cleared first, so that no item hidden by the new depth stays selected.
    if (id <= 6528)
      for (auto& item : items_->Items) item->Selected = 0;
    Rebuild(items_->CurrentIndex);
  }
}

}  // namespace qv
