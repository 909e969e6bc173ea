/*
 * Keeps the tree of laid-out boxes below a page: GetBox takes boxes from pools, TryGrowBox makes
 * room for them up through their parents, the align functions stack them, and PutBox returns them.
 * Geometry is held twice: layout works on Rect and Margins in twips, and UpdatePixelRect derives
 * the pixel copies that BoxOffsetTo and HitTestBox read, so it has to run after layout and before
 * those two. A page can save its layout state, take on more lines and boxes, and go back. The
 * pools, the saved-state records and the table handle size are process-wide and have no lock.
 * Lines are only referenced: a box that goes away clears their Box pointer but does not delete
 * them.
 */
#include "document/layout/Boxes.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "document/model/DocServices.h"
#include "foundation/Lighten.h"

namespace qv {

namespace {

// One pool per kind: initial room 16384 boxes, 4096 cells, 32 tables and 512 pages; a full
// pool doubles its room.
constexpr int32_t kInitialPoolRoom[kBoxKindCount] = {16384, 4096, 32, 512};

// Idle boxes of one kind, last in, first out. PutBox has emptied them of lines and children before
// they get here, so GetBox need not do it.
struct TBoxPool {
  std::vector<TBox*> Boxes;
};
TBoxPool gPools[kBoxKindCount];

// Edge length of the select handle in pixels. SetTableHandleSize keeps it odd.
int32_t gTableHandleSize = 9;

void Push(TBoxPool& pool, uint8_t kind, TBox* box) {
  if (pool.Boxes.capacity() == 0) pool.Boxes.reserve(static_cast<size_t>(kInitialPoolRoom[kind]));
  if (pool.Boxes.size() == pool.Boxes.capacity()) pool.Boxes.reserve(pool.Boxes.capacity() * 2);
  pool.Boxes.push_back(box);
}

// Takes the lines out of the box (each line still pointing here forgets it) and empties the
// list.
void DetachLines(TBox& box) {
  // A line may have moved to another box in the meantime; clearing its Box without the comparison
  // would cut that newer link.
  for (int32_t i = 0; i < box.Lines.Count(); ++i)
    if (TLine* line = box.Line(i); line && line->Box == &box) line->Box = nullptr;
  box.Lines.Clear();
}

// Cuts the line list back to count lines.
void CutLines(TBox& box, int32_t count) {
  for (int32_t i = count; i < box.Lines.Count(); ++i)
    if (TLine* line = box.Line(i); line && line->Box == &box) line->Box = nullptr;
  // A count at or above the present one changes nothing: the list is only ever shortened here, so
  // lines taken out earlier do not come back.
  if (count < box.Lines.Count()) box.Lines.SetCount(count);
}

void Walk(TBox* box, std::vector<TBox*>& out) {
  out.push_back(box);
  for (int32_t i = 0; i < box->ChildCount(); ++i) Walk(box->Child(i), out);
}

// Boxes without an area kind pass any set, so that a walk can get through them to the areas below.
// An empty set therefore lets through nothing but such boxes.
bool Passes(const TBox& box, TAreaSet set) {
  return box.AreaKind == akNone || (set & AreaBit(box.AreaKind)) != 0;
}

// Appends the box's own lines before those of its children. A box whose area is not in the set
// cuts off its whole subtree, unlike FirstLine and LastLine, which still look into its children.
void Collect(const TBox& box, TAreaSet set, std::vector<TLine*>& out) {
  if (!Passes(box, set)) return;
  for (int32_t i = 0; i < box.Lines.Count(); ++i)
    if (TLine* line = box.Line(i)) out.push_back(line);
  for (int32_t i = 0; i < box.ChildCount(); ++i) Collect(*box.Child(i), set, out);
}

// Counts lines in tree order until it meets the line, and returns true to stop the whole
// recursion. Header and footer areas and all other areas are numbered apart: with 2 header lines
// before the body, the third body line gets 2, not 4.
bool CountBefore(const TBox& box, const TLine* line, bool headerFooter, int32_t& count) {
  if (box.AreaKind != akNone && (box.AreaKind == akHeaderFooter) != headerFooter) return false;
  for (int32_t i = 0; i < box.Lines.Count(); ++i) {
    const TLine* l = box.Line(i);
    if (l == line) return true;
    if (l) ++count;
  }
  for (int32_t i = 0; i < box.ChildCount(); ++i)
    if (CountBefore(*box.Child(i), line, headerFooter, count)) return true;
  return false;
}

// Without a document there is no resolution to convert with, and the value passes through
// unchanged.
int32_t ToPixelsX(const TDoc* doc, int32_t v) {
  return doc ? doc->TwipsToPixelsX(v) : v;
}
int32_t ToPixelsY(const TDoc* doc, int32_t v) {
  return doc ? doc->TwipsToPixelsY(v) : v;
}

// Gives a pooled box the geometry and flags of a fresh one. Kind, Parent, Document and Page are
// not touched; GetBox sets those that the kind needs.
void Reset(TBox& box) {
  box.Flags = 0;
  box.AreaKind = akNone;
  box.Rect = {};
  box.PixelRect = {};
  box.MaxHeight = kUnlimitedHeight;
  box.Margins = {};
  box.PixelMargins = {};
  box.ContentBottom = 0;
  box.ColumnIndex = -1;
  box.ExtraBottom = 0;
  box.UsedHeight = 0;
}

}  // namespace

// ---- TBox ----

TBox::TBox(TBox* parent) : Parent(parent) {
  if (parent) {
    Document = parent->Document;
    // A page's own Page is null, so a parent without one is taken to be the page itself. A box
    // hung below anything else that has no Page would get a wrong cast here.
    Page = parent->Page ? parent->Page : static_cast<TPage*>(parent);
  }
}

// Deletes the children outright, whereas ReleaseChildren hands them back to the pools. Lines are
// let go first, so that none keeps a pointer to the dead box.
TBox::~TBox() {
  DetachLines(*this);
  for (int32_t i = 0; i < ChildCount(); ++i) delete Child(i);
  Children.Clear();
}

// The list is cleared only after the loop. PutBox does not take a box out of its parent, so the
// pooled children must be dropped from the list here.
void TBox::ReleaseChildren() {
  for (int32_t i = 0; i < ChildCount(); ++i) PutBox(Child(i));
  Children.Clear();
}

// Null entries in the line list do not count as content, and a box with nothing but empty
// descendants is empty too.
bool TBox::IsEmpty() const {
  for (int32_t i = 0; i < Lines.Count(); ++i)
    if (Line(i)) return false;
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (!Child(i)->IsEmpty()) return false;
  return true;
}

// Tells whether nothing lies above this empty box in its column. A box outside any column counts
// as being at the top.
bool TBox::IsAtTop() const {
  if (!IsEmpty()) return false;
  const TBox* column = nullptr;
  for (const TBox* b = this; b; b = b->Parent)
    if (b->Is(bfColumn)) {
      column = b;
      break;
    }
  if (!column) return true;
  // A column of a later section area starts below the earlier section on the same page, so it is
  // not at the top even when it is empty itself.
  if (Page && column->Parent && column->Parent->Is(bfSectionArea)) {
    for (int32_t i = 0; i < Page->ChildCount() && Page->Child(i) != column->Parent; ++i)
      if (Page->Child(i)->Is(bfSectionArea)) return false;
  }
  for (const TBox* b = this; b != column && b->Parent; b = b->Parent) {
    const TBox* parent = b->Parent;
    // Cells are judged by position, not by index: the second cell of the first row is not child 0,
    // yet no sibling starts higher, so it passes. Other boxes are stacked and have to be the first
    // child.
    if (b->Kind == bkCell) {
      for (int32_t i = 0; i < parent->ChildCount(); ++i)
        if (parent->Child(i) != b && parent->Child(i)->Rect.Top < b->Rect.Top) return false;
    } else if (parent->Child(0) != b) {
      return false;
    }
  }
  return true;
}

// The box itself does not count as its own ancestor.
bool TBox::HasAncestor(const TBox* candidate) const {
  for (const TBox* b = Parent; b; b = b->Parent)
    if (b == candidate) return true;
  return false;
}

TBox* TBox::FindColumnBox() {
  for (TBox* b = this; b; b = b->Parent)
    if (b->Is(bfColumn)) return b;
  return nullptr;
}

// Outside a column the nearest area box stands in; tables and cells are passed over even when they
// carry the area flag.
TBox* TBox::FindColumnOrFlowBox() {
  if (TBox* column = FindColumnBox()) return column;
  for (TBox* b = this; b; b = b->Parent)
    if (b->Is(bfArea) && b->Kind != bkTable && b->Kind != bkCell) return b;
  return nullptr;
}

TCellBox* TBox::EnclosingCell() {
  for (TBox* b = this; b; b = b->Parent)
    if (b->Kind == bkCell) return static_cast<TCellBox*>(b);
  return nullptr;
}

TTableBox* TBox::EnclosingTable() {
  for (TBox* b = this; b; b = b->Parent)
    if (b->Kind == bkTable) return static_cast<TTableBox*>(b);
  return nullptr;
}

// Set 0 means no filter here. The set is tested only on the box that holds lines, and children are
// searched whatever the area of their parent.
TLine* TBox::FirstLine(TAreaSet set) const {
  if (Lines.Count() > 0 && (set == 0 || Passes(*this, set)))
    for (int32_t i = 0; i < Lines.Count(); ++i)
      if (TLine* line = Line(i)) return line;
  for (int32_t i = 0; i < ChildCount(); ++i)
    if (TLine* line = Child(i)->FirstLine(set)) return line;
  return nullptr;
}

TLine* TBox::LastLine(TAreaSet set) const {
  if (Lines.Count() > 0 && (set == 0 || Passes(*this, set)))
    for (int32_t i = Lines.Count() - 1; i >= 0; --i)
      if (TLine* line = Line(i)) return line;
  for (int32_t i = ChildCount() - 1; i >= 0; --i)
    if (TLine* line = Child(i)->LastLine(set)) return line;
  return nullptr;
}

std::vector<TLine*> TBox::CollectLines(TAreaSet set) const {
  std::vector<TLine*> out;
  Collect(*this, set, out);
  return out;
}

int32_t TBox::CountLines(TAreaSet set) const {
  return static_cast<int32_t>(CollectLines(set).size());
}

// Zero-based number of the line on its page, or below this box when it has no page. A null line or
// one in no box gives 0; a line that the walk does not find gives the count of all lines walked.
int32_t TBox::LineNumber(const TLine* line) const {
  if (!line || !line->Box) return 0;
  const bool headerFooter = line->Box->AreaKind == akHeaderFooter;
  int32_t count = 0;
  const TBox& root = Page ? *static_cast<const TBox*>(Page) : *this;
  CountBefore(root, line, headerFooter, count);
  return count;
}

// Only the end of the cell's range is tested: the cell counts as selected once the selection takes
// in that position.
bool TBox::CellFullySelected() {
  TCellBox* cell = EnclosingCell();
  if (!cell || !Document || !Document->HasSelection()) return false;
  return DocPosInFragmentInclusive(cell->CellRange.End, *Document->Selection);
}

// The automatic colour means no shading and is returned as it is, not lightened. The paragraph
// count is checked first, so that IsInInactivePart is not asked about a paragraph past the end of
// the document.
TColorRef TBox::CellShadingColor() {
  TCellBox* cell = EnclosingCell();
  if (!cell || cell->CellIndex < 0 || !cell->Cell) return kAutoColor;
  const auto color = static_cast<TColorRef>(cell->Cell->BackColor);
  if (color == static_cast<TColorRef>(kAutoColor)) return color;
  if (Document && Document->ParCount() > cell->CellRange.Start.Par &&
      Document->IsInInactivePart(cell->CellRange.Start.Par))
    return LightenColor(color);
  return color;
}

// Works from the top down: a child is cut to its parent's pixel size and table handles need the
// origin on the page, so the parents' pixel rectangles must be current. Starting at an inner box
// is right only if those above it are up to date.
void TBox::UpdatePixelRect() {
  const TDoc* doc = Document;
  // The page's stamp says its boxes hold the pixels of that key; pixels computed at another
  // (a printer's resolution while the page is printed) void it, so that the next arrangement
  // computes the page's boxes whole again.
  if (TPage* page = Kind == bkPage ? static_cast<TPage*>(this) : Page;
      page && page->PixelKey != 0 && (!doc || page->PixelKey != PagePixelKey(*doc)))
    page->PixelKey = 0;
  PixelRect = {ToPixelsX(doc, Rect.Left), ToPixelsY(doc, Rect.Top), ToPixelsX(doc, Rect.Right),
               ToPixelsY(doc, Rect.Bottom)};
  PixelMargins = {ToPixelsX(doc, Margins.Left), ToPixelsY(doc, Margins.Top),
                  ToPixelsX(doc, Margins.Right), ToPixelsY(doc, Margins.Bottom)};
  // Each edge is rounded separately, so a child could end a pixel past its parent. Only right and
  // bottom are cut; the left and top edges stay.
  if (Parent) {
    PixelRect.Right = std::min(PixelRect.Right, Parent->PixelRect.Width());
    PixelRect.Bottom = std::min(PixelRect.Bottom, Parent->PixelRect.Height());
  }
  if (Kind == bkTable) {
    auto* table = static_cast<TTableBox*>(this);
    const TRect& b = table->Bounds;
    table->PixelBounds = {ToPixelsX(doc, b.Left), ToPixelsY(doc, b.Top), ToPixelsX(doc, b.Right),
                          ToPixelsY(doc, b.Bottom)};
    const int32_t hs = gTableHandleSize;
    // The handles stay on the page: the table's origin on the page gives the room.
    const TPoint origin = Page && Page != this ? BoxOriginOnPage(this) : TPoint{0, 0};
    // The select handle may not rise above this line. Where the view is not print layout, or white
    // space is hidden, the limit is the lower edge of the page's top margin.
    int32_t pageTop = 0;
    if (Page && doc && (doc->ViewMode != vmPrintLayout || DocOptions().HideWhiteSpace()))
      pageTop = Page->PixelMargins.Top;
    // The handle sits outside the table's top-left corner and is pushed back onto the page. With
    // size 9, bounds at 0 and the table 3 pixels from the page edge, it would start at -6 on the
    // page; dx is 6 and it starts at 0.
    if (Is(bfTableStart)) {
      TRect r{table->PixelBounds.Left - hs, table->PixelBounds.Top - hs, table->PixelBounds.Left,
              table->PixelBounds.Top};
      const int32_t dx = std::max(0, -(origin.X + r.Left));
      const int32_t dy = std::max(0, pageTop - (origin.Y + r.Top));
      table->SelectHandle = {r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
    }
    // The resize handle is about half the size, 5 pixels for 9, and sits outside the bottom-right
    // corner. If it ends at 603 on a page 600 wide, dx is 3 and it moves left to end at 600.
    if (Is(bfTableEnd)) {
      const int32_t s = hs / 2 + 1;
      TRect r{table->PixelBounds.Right, table->PixelBounds.Bottom, table->PixelBounds.Right + s,
              table->PixelBounds.Bottom + s};
      if (Page && Page != this) {
        const int32_t dx = std::max(0, origin.X + r.Right - Page->PixelRect.Width());
        const int32_t dy = std::max(0, origin.Y + r.Bottom - Page->PixelRect.Height());
        r = {r.Left - dx, r.Top - dy, r.Right - dx, r.Bottom - dy};
      }
      table->ResizeHandle = r;
    }
  } else if (IsPlainCell()) {
    auto* cell = static_cast<TCellBox*>(this);
    if (cell->Cell)
      for (int32_t side = 0; side < 4; ++side) {
        TTableBorder& border = cell->Cell->Borders[static_cast<size_t>(side)];
        const int32_t w = (side == bsLeft || side == bsRight) ? ToPixelsX(doc, border.ResolvedWidth)
                                                              : ToPixelsY(doc, border.ResolvedWidth);
        // A border that has a width keeps at least one pixel, however small the zoom, and does not
        // vanish through rounding.
        border.PixelWidth = border.ResolvedWidth != 0 ? std::max(1, w) : 0;
      }
  }
  for (int32_t i = 0; i < ChildCount(); ++i) Child(i)->UpdatePixelRect();
}

// ---- TPage ----

TPage::TPage(TDoc* doc)
    : TBox(nullptr), PendingFootnotes(GetFragment()), PendingEndnotes(GetFragment()) {
  // The base constructor was given no parent, so Document has to be set here. The two pending
  // fragments come from a pool and stay with the page until it is destroyed.
  Document = doc;
  Kind = bkPage;
  PendingFootnotes->Reset();
  PendingEndnotes->Reset();
}

// Saved states go first, because each holds two pooled fragments that only DropLayoutState hands
// back.
TPage::~TPage() {
  while (!SavedStates.empty()) DropTopLayoutState();
  PutFragment(PendingFootnotes);
  PutFragment(PendingEndnotes);
}

namespace {

// Saved layout states are records from one process-wide pool: a dropped record keeps the
// room of its box list for the next push, so that pagination does not allocate per push.
// The pool is never destroyed (pages of static documents may drop states at exit).
std::vector<std::unique_ptr<TLayoutState>>& StatePool() {
  static auto* pool = new std::vector<std::unique_ptr<TLayoutState>>;
  return *pool;
}

// Records parents before children, with just the values that RestoreLayoutState resets: line
// count, bottom edge and used height. Other changes to a box are not undone.
void RecordBoxes(TBox* box, std::vector<TBoxState>& out) {
  out.push_back({box, box->Lines.Count(), box->Rect.Bottom, box->UsedHeight});
  for (int32_t i = 0; i < box->ChildCount(); ++i) RecordBoxes(box->Child(i), out);
}

bool Recorded(const std::vector<const TBox*>& known, const TBox* box) {
  return std::binary_search(known.begin(), known.end(), box);
}

// Releases every box of the subtree that the record does not know (known is sorted),
// removing it from its parent.
void ReleaseUnrecorded(TBox* box, const std::vector<const TBox*>& known) {
  // Going backwards keeps the indexes still to come valid after a Delete. An unknown child goes to
  // the pool with its whole subtree, so there is no descent into it.
  for (int32_t i = box->ChildCount() - 1; i >= 0; --i) {
    TBox* child = box->Child(i);
    if (!Recorded(known, child)) {
      box->Children.Delete(i);
      PutBox(child);
    } else {
      ReleaseUnrecorded(child, known);
    }
  }
}

}  // namespace

// The returned record stays on the page's stack until it is dropped. A reused record still has its
// old box list, which is why the list is cleared before recording.
TLayoutState* TPage::PushLayoutState() {
  std::vector<std::unique_ptr<TLayoutState>>& pool = StatePool();
  std::unique_ptr<TLayoutState> state;
  if (!pool.empty()) {
    state = std::move(pool.back());
    pool.pop_back();
    state->Boxes.clear();
  } else {
    state = std::make_unique<TLayoutState>();
  }
  RecordBoxes(this, state->Boxes);
  state->NextFootnote = NextFootnote;
  state->NextEndnote = NextEndnote;
  state->PendingFootnotes = GetFragment();
  state->PendingFootnotes->Assign(*PendingFootnotes);
  state->PendingEndnotes = GetFragment();
  state->PendingEndnotes->Assign(*PendingEndnotes);
  SavedStates.push_back(std::move(state));
  return SavedStates.back().get();
}

// Goes back to the newest saved state and leaves it on the stack, so it can be restored again and
// must be dropped separately. Between push and restore, recorded boxes must not be released: their
// pointers are written through here, and boxes or lines that were removed are not brought back.
void TPage::RestoreLayoutState() {
  if (SavedStates.empty()) return;
  TLayoutState& state = *SavedStates.back();
  NextFootnote = state.NextFootnote;
  NextEndnote = state.NextEndnote;
  PendingFootnotes->Assign(*state.PendingFootnotes);
  PendingEndnotes->Assign(*state.PendingEndnotes);
  static std::vector<const TBox*> known;
  known.clear();
  for (const TBoxState& s : state.Boxes) {
    known.push_back(s.Box);
    CutLines(*s.Box, s.LineCount);
    s.Box->Rect.Bottom = s.Bottom;
    s.Box->UsedHeight = s.UsedHeight;
  }
  // Recorded searches by bisection, so the pointers have to be sorted before the first lookup.
  std::sort(known.begin(), known.end());
  ReleaseUnrecorded(this, known);
  // The header or footer box may just have gone to the pool. Its address is only looked up, not
  // followed, and the page forgets it if it is not in the record.
  if (HeaderBox && !Recorded(known, HeaderBox)) HeaderBox = nullptr;
  if (FooterBox && !Recorded(known, FooterBox)) FooterBox = nullptr;
}

// The state need not be the newest one. After the call the record belongs to the pool and the next
// push, on any page, may reuse it, so the caller must not keep the pointer. A state not on this
// page's stack is ignored.
void TPage::DropLayoutState(TLayoutState* state) {
  for (auto it = SavedStates.rbegin(); it != SavedStates.rend(); ++it)
    if (it->get() == state) {
      PutFragment(state->PendingFootnotes);
      PutFragment(state->PendingEndnotes);
      state->PendingFootnotes = state->PendingEndnotes = nullptr;
      std::unique_ptr<TLayoutState> record = std::move(*it);
      // std::next(it).base() is the forward iterator to the same element as the reverse iterator
      // it. The record was moved out before, so erase removes an empty slot.
      SavedStates.erase(std::next(it).base());
      try {
        StatePool().push_back(std::move(record));
      } catch (...) {
        // No room to keep it (a page's destructor drops its states too): it is freed.
      }
      return;
    }
}

void TPage::DropTopLayoutState() {
  if (!SavedStates.empty()) DropLayoutState(SavedStates.back().get());
}

// Header and footer lines are left out of the search. Null when the page has no other line or that
// line has no paragraph.
TSection* TPage::FirstSection() const {
  const TLine* line = FirstLine(AreaBit(akBody) | AreaBit(akFootnotes) | AreaBit(akEndnotes));
  if (!line || !line->Par || !Document) return nullptr;
  return Document->SectionOfParagraph(line->Par->Index);
}

// Combines what the pixel rectangles depend on: both resolutions, the view mode and the handle
// size. The lowest bit is set so that the key is not 0, which marks a page without a stamp.
uint64_t PagePixelKey(const TDoc& doc) {
  uint64_t key = static_cast<uint32_t>(doc.ZoomedDpiX);
  key = key * 1000003u + static_cast<uint32_t>(doc.ZoomedDpiY);
  key = key * 1000003u + doc.ViewMode;
  key = key * 1000003u + static_cast<uint32_t>(gTableHandleSize);
  return key | 1;
}

// Empties only the box whose field is the one being edited; the other keeps its content. Clearing
// the stamp makes the page's pixels count as out of date.
void TPage::ClearHeaderFooterBox() {
  if (!Document || !Document->IsHeaderFooterEdited()) return;
  PixelKey = 0;
  TField* edited = HandleTo<TField>(Document->EditedHeaderFooter);
  if (edited && edited == HeaderField && HeaderBox) HeaderBox->ReleaseChildren();
  if (edited && edited == FooterField && FooterBox) FooterBox->ReleaseChildren();
}

// ---- Pools ----

TBox* GetBox(TBox* parent, uint8_t kind, TDoc* doc) {
  if (kind >= kBoxKindCount) return nullptr;
  TBoxPool& pool = gPools[kind];
  TBox* box = nullptr;
  if (!pool.Boxes.empty()) {
    box = pool.Boxes.back();
    pool.Boxes.pop_back();
    Reset(*box);
    if (kind == bkPage) {
      auto* page = static_cast<TPage*>(box);
      page->Document = doc ? doc : (parent ? parent->Document : nullptr);
      page->HeaderField = page->FooterField = nullptr;
      page->HeaderBox = page->FooterBox = nullptr;
      page->NextFootnote = page->NextEndnote = 1;
    } else {
      box->Parent = parent;
      box->Document = parent ? parent->Document : doc;
      box->Page = parent ? (parent->Page ? parent->Page : static_cast<TPage*>(parent)) : nullptr;
    }
  } else {
    switch (kind) {
      case bkCell: box = new TCellBox(parent); break;
      case bkTable: box = new TTableBox(parent); break;
      case bkPage: box = new TPage(doc ? doc : (parent ? parent->Document : nullptr)); break;
      default: box = new TBox(parent); break;
    }
    // The constructors take Document from the parent; without one it has to be set here. Pages got
    // theirs in the constructor.
    if (!parent && kind != bkPage) box->Document = doc;
  }
  box->Kind = kind;
  // Reset knows only the common fields, so those of tables and cells are cleared here, for pooled
  // and new boxes alike.
  if (kind == bkTable) {
    auto* table = static_cast<TTableBox*>(box);
    table->FirstPar = 0;
    table->Bounds = table->PixelBounds = table->SelectHandle = table->ResizeHandle = {};
    table->HeaderRows = table->HeaderHeight = table->LastHeaderPar = 0;
  } else if (kind == bkCell) {
    auto* cell = static_cast<TCellBox*>(box);
    cell->CellIndex = -1;
    cell->CellRange = {};
    cell->Cell = nullptr;
    cell->MergeEnd = 0;
    cell->Row = nullptr;
    cell->RowRange = {};
    cell->PartRow = -1;
  }
  return box;
}

TPage* GetPage(TDoc& doc) {
  return static_cast<TPage*>(GetBox(nullptr, bkPage, &doc));
}

// Takes the box with its whole subtree. The caller must first remove it from its parent's list and
// must not put it twice, or two later GetBox calls would return the same box. Kind selects the
// pool and must still be the one it was made with, since GetBox casts by it.
void PutBox(TBox* box) {
  if (!box) return;
  DetachLines(*box);
  box->ReleaseChildren();
  if (box->Kind == bkPage) {
    auto* page = static_cast<TPage*>(box);
    page->PixelKey = 0;
    while (!page->SavedStates.empty()) page->DropTopLayoutState();
    page->PendingFootnotes->Reset();
    page->PendingEndnotes->Reset();
  }
  Push(gPools[box->Kind], box->Kind, box);
}

int32_t BoxPoolCount(uint8_t kind) {
  return kind < kBoxKindCount ? static_cast<int32_t>(gPools[kind].Boxes.size()) : 0;
}

int32_t BoxPoolCapacity(uint8_t kind) {
  return kind < kBoxKindCount ? static_cast<int32_t>(gPools[kind].Boxes.capacity()) : 0;
}

// Frees idle boxes only; boxes still in a tree are not touched.
void FreeBoxPools() {
  for (TBoxPool& pool : gPools) {
    for (TBox* box : pool.Boxes) delete box;
    pool.Boxes.clear();
    pool.Boxes.shrink_to_fit();
  }
}

// ---- Tree helpers ----

TBox* GetAreaBox(TBox* box, uint8_t areaKind) {
  TBox* column = box ? box->FindColumnBox() : nullptr;
  if (!column) return nullptr;
  for (int32_t i = 0; i < column->ChildCount(); ++i)
    if (column->Child(i)->Is(bfArea) && column->Child(i)->AreaKind == areaKind)
      return column->Child(i);
  TBox* area = GetBox(column, bkBox);
  area->Flags = bfArea;
  area->AreaKind = areaKind;
  area->Rect = {0, 0, column->Width(), 0};
  area->Margins.Left = column->Margins.Left;
  area->Margins.Right = column->Margins.Right;
  column->AddChild(area);
  return area;
}

// Adds to what origin already holds, so the caller sets the start value. The ancestor's own offset
// is left out; with a null ancestor the sum runs to the root.
void BoxOffsetTo(const TBox* box, TPoint& origin, const TBox* ancestor) {
  for (const TBox* b = box; b && b != ancestor; b = b->Parent) {
    origin.X += b->PixelRect.Left;
    origin.Y += b->PixelRect.Top;
  }
}

TPoint BoxOrigin(const TBox* box) {
  TPoint p{0, 0};
  BoxOffsetTo(box, p, nullptr);
  return p;
}

TPoint BoxOriginOnPage(const TBox* box) {
  TPoint p{0, 0};
  BoxOffsetTo(box, p, box ? box->Page : nullptr);
  return p;
}

// ---- Growth ----

bool TryGrowBox(TBox* parent, TBox* box, int32_t extra, bool force, int32_t& granted) {
  granted = 0;
  if (!box) return false;
  // The document flag forces the growth, and through the recursion that of every parent asked.
  if (box->Document && box->Document->Flag(dfRowGrows)) force = true;
  // Computed in 64 bits, so that a large extra added to the height cannot overflow.
  const int64_t height = box->Height();
  if (height + extra <= box->MaxHeight) {
    granted = extra;
  } else if (!force) {
    return false;
  } else {
    // Forced growth stops at the limit: height 1000, limit 1200 and extra 300 grant 200. A box
    // already at its limit fails even with force.
    granted = static_cast<int32_t>(box->MaxHeight - height);
    if (granted <= 0) {
      granted = 0;
      return false;
    }
  }
  if (parent) {
    int64_t content;
    // How much of the parent is in use depends on how it places its children. A table's cells lie
    // side by side, so the box's bottom edge counts, plus half the bottom border; columns, areas
    // and the page stack theirs, so the heights are added up.
    if (parent->Kind == bkTable) {
      content = box->Rect.Bottom;
      if (box->IsPlainCell()) {
        const auto* cell = static_cast<const TCellBox*>(box);
        if (cell->Cell) content += cell->Cell->Borders[bsBottom].ResolvedWidth / 2;
      }
    } else if (parent->Is(bfColumn) || parent->Is(bfArea) || !parent->Parent) {
      content = 0;
      for (int32_t i = 0; i < parent->ChildCount(); ++i) content += parent->Child(i)->Height();
    } else {
      content = height;
    }
    // What the parent lacks: with 4900 of 5000 twips used, no margins and 300 granted, it must
    // grow by 200.
    int64_t need = granted + content -
                   (int64_t{parent->Height()} - parent->Margins.Top - parent->Margins.Bottom);
    // A positive row height is a minimum that the cell takes at its first growth. A negative one
    // is exact: at -400 the cell grows once to 400 and later asks for nothing, however far its
    // content grows.
    if (parent->IsPlainCell()) {
      const auto* cell = static_cast<const TCellBox*>(parent);
      const int32_t h = cell->Row ? cell->Row->Height : 0;
      if (h > 0 && parent->Height() == 0)
        need = std::max<int64_t>(need, h);
      else if (h < 0)
        need = parent->Height() == 0 ? -int64_t{h} : 0;
    }
    if (need > 0) {
      int32_t fromAbove = 0;
      // The parent is grown before the box is changed, so a refusal further up leaves this box as
      // it was. A box without a parent cannot be enlarged as a parent, which makes the page's
      // height the final limit.
      const bool ok = parent->Parent &&
                      TryGrowBox(parent->Parent, parent, static_cast<int32_t>(std::min<int64_t>(need, kUnlimitedHeight)),
                                 force, fromAbove);
      if (!ok) {
        if (!force) {
          granted = 0;
          return false;
        }
        fromAbove = 0;
      }
      // What the parent could not give is taken off; a box never shrinks here.
      granted = static_cast<int32_t>(std::max<int64_t>(0, granted - (need - fromAbove)));
    }
  }
  box->Rect.Bottom += granted;
  return force || granted == extra;
}

// ---- Alignment ----

namespace {
int32_t ChildrenHeight(const TBox& box) {
  int32_t h = 0;
  for (int32_t i = 0; i < box.ChildCount(); ++i) h += box.Child(i)->Height();
  return h;
}
// Moves the children into one gapless column from top on. Their heights stay, but any gaps between
// them are lost.
void StackFrom(TBox& box, int32_t top) {
  for (int32_t i = 0; i < box.ChildCount(); ++i) {
    TBox* child = box.Child(i);
    const int32_t h = child->Height();
    child->Rect.Top = top;
    child->Rect.Bottom = top + h;
    top += h;
  }
}
}  // namespace

void AlignChildrenTop(TBox* box) {
  StackFrom(*box, box->Margins.Top);
}

// Height 1000, margins of 50 and 300 of content leave room 900, so the stack starts at 50 + 300 =
// 350. Content taller than the room makes the difference negative and the stack starts above the
// top margin.
void AlignChildrenMiddle(TBox* box) {
  const int32_t room = box->Height() - box->Margins.Top - box->Margins.Bottom;
  StackFrom(*box, box->Margins.Top + (room - ChildrenHeight(*box)) / 2);
}

// With the same numbers the stack starts at 1000 - 50 - 300 = 650.
void AlignChildrenBottom(TBox* box) {
  StackFrom(*box, box->Height() - box->Margins.Bottom - ChildrenHeight(*box));
}

void AlignCellContent(TCellBox* box) {
  if (!box || box->ChildCount() == 0) return;
  // 1 is middle and 2 is bottom; any other value, and a box without a cell, aligns to the top.
  const uint8_t v = box->Cell ? box->Cell->VerticalAlignment : 0;
  if (v == 1)
    AlignChildrenMiddle(box);
  else if (v == 2)
    AlignChildrenBottom(box);
  else
    AlignChildrenTop(box);
}

void CellGridPoint(const TCellBox* box, int32_t& left, int32_t& right) {
  // A box with no valid cell in its row gets kNoCellBound for both edges, which callers must test
  // before they calculate with them.
  if (!box || box->CellIndex < 0 || !box->Row || box->CellIndex >= box->Row->CellCount) {
    left = right = kNoCellBound;
    return;
  }
  left = box->Row->CellLeft(box->CellIndex);
  right = box->Row->Cells[static_cast<size_t>(box->CellIndex)].RightEdge;
}

// ---- Hit test ----

namespace {
// The best candidate so far. The two start distances add up to 0x7FFFFFFE, which still fits
// int32_t. BestNearest is -1 while no ancestor below the page holds the point.
struct THit {
  TBox* Best = nullptr;
  int32_t BestDx = 0x3FFFFFFF;
  int32_t BestDy = 0x3FFFFFFF;
  int32_t BestNearest = -1;
};

// The range is half open: for size 100, 99 is inside, 100 is 1 outside and -1 is 1 outside.
int32_t Outside(int32_t v, int32_t size) {
  if (v < 0) return -v;
  if (v >= size) return v - size + 1;
  return 0;
}

// Depth of the nearest ancestor (below the page) whose scratch says it holds the point.
int32_t DepthOfNearestContaining(const TBox* box) {
  for (const TBox* b = box->Parent; b && b->Kind != bkPage; b = b->Parent)
    if (b->HitDx == 0 && b->HitDy == 0) return b->HitDepth;
  return -1;
}

// Visits parents before children and notes distance and depth in each box, which
// DepthOfNearestContaining then reads from the ancestors. The coordinates become relative to the
// box on the way down. Cells that continue a merge are skipped with everything in them.
void Visit(TBox* box, int32_t x, int32_t y, int32_t depth, const TAreaSet* set, bool anyBox,
           THit& hit) {
  if (box->Is(bfMergeContinuation)) return;
  if (set && box->AreaKind != akNone && (*set & AreaBit(box->AreaKind)) == 0) return;
  x -= box->PixelRect.Left;
  y -= box->PixelRect.Top;
  box->HitDx = Outside(x, box->PixelRect.Width());
  box->HitDy = Outside(y, box->PixelRect.Height());
  box->HitDepth = depth;
  if (box->Lines.Count() > 0 || anyBox) {
    const int32_t nearest = DepthOfNearestContaining(box);
    // A box that holds the point wins. Otherwise the deeper containing ancestor decides before the
    // distance does: a click in a cell's empty space goes to text of that cell, even if text
    // outside is nearer. At equal distance the later box wins.
    if ((box->HitDx == 0 && box->HitDy == 0) || !hit.Best || nearest > hit.BestNearest ||
        (nearest == hit.BestNearest && box->HitDx + box->HitDy <= hit.BestDx + hit.BestDy)) {
      hit.Best = box;
      hit.BestDx = box->HitDx;
      hit.BestDy = box->HitDy;
      hit.BestNearest = nearest;
    }
  }
  for (int32_t i = 0; i < box->ChildCount(); ++i)
    Visit(box->Child(i), x, y, depth + 1, set, anyBox, hit);
}
}  // namespace

// The point is in pixels relative to the page's corner. A point outside all boxes still finds the
// nearest candidate; nullptr means that no box qualified.
TBox* HitTestBox(TPage* page, int32_t x, int32_t y, const TAreaSet* set, bool anyBox) {
  if (!page) return nullptr;
  THit hit;
  for (int32_t i = 0; i < page->ChildCount(); ++i)
    Visit(page->Child(i), x, y, 1, set, anyBox, hit);
  return hit.Best;
}

int32_t TableHandleSize() {
  return gTableHandleSize;
}

void SetTableHandleSize(int32_t size) {
  // Sizes below 1 are raised to 1 and even ones go to the next odd number, 8 to 9. The size is
  // part of PagePixelKey, so a change also changes the key that pages are compared with.
  gTableHandleSize = std::max(1, size) | 1;
}

// ---- Dump ----

namespace {
const char* KindName(uint8_t kind) {
  switch (kind) {
    case bkCell: return "cell";
    case bkTable: return "table";
    case bkPage: return "page";
    default: return "box";
  }
}

// Writes one text line per box, then its lines, then its children two spaces further in. An
// unlimited height prints as max=-1, and null entries in the line list are shown as nil instead of
// being left out.
void DumpInto(const TBox& box, int32_t depth, std::string& out) {
  char buf[256];
  const std::string indent(static_cast<size_t>(depth * 2), ' ');
  std::snprintf(buf, sizeof buf, "%s%s flags=%04x area=%d rect=%d,%d,%d,%d margins=%d,%d,%d,%d used=%d max=%d",
                indent.c_str(), KindName(box.Kind), box.Flags, box.AreaKind, box.Rect.Left,
                box.Rect.Top, box.Rect.Right, box.Rect.Bottom, box.Margins.Left, box.Margins.Top,
                box.Margins.Right, box.Margins.Bottom, box.UsedHeight,
                box.MaxHeight == kUnlimitedHeight ? -1 : box.MaxHeight);
  out += buf;
  if (box.Kind == bkCell) {
    const auto& cell = static_cast<const TCellBox&>(box);
    std::snprintf(buf, sizeof buf, " cell=%d range=%d..%d merge=%d", cell.CellIndex,
                  cell.CellRange.Start.Par, cell.CellRange.End.Par, cell.MergeEnd);
    out += buf;
  } else if (box.Kind == bkTable) {
    const auto& table = static_cast<const TTableBox&>(box);
    std::snprintf(buf, sizeof buf, " first=%d header=%d/%d bounds=%d,%d,%d,%d", table.FirstPar,
                  table.HeaderRows, table.HeaderHeight, table.Bounds.Left, table.Bounds.Top,
                  table.Bounds.Right, table.Bounds.Bottom);
    out += buf;
  }
  out += '\n';
  for (int32_t i = 0; i < box.Lines.Count(); ++i) {
    const TLine* l = box.Line(i);
    if (!l) {
      out += indent + "  line nil\n";
      continue;
    }
    std::snprintf(buf, sizeof buf, "%s  line par=%d pos=%d count=%d top=%d height=%d ascent=%d descent=%d flags=%02x\n",
                  indent.c_str(), l->Par ? l->Par->Index : -1, l->FirstPos, l->Count, l->Top,
                  l->Height, l->Ascent, l->Descent, l->Flags);
    out += buf;
  }
  for (int32_t i = 0; i < box.ChildCount(); ++i) DumpInto(*box.Child(i), depth + 1, out);
}
}  // namespace

std::string DumpBoxTree(const TBox& box) {
  std::string out;
  DumpInto(box, 0, out);
  return out;
}

}  // namespace qv
