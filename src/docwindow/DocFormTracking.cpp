// What the document window keeps going while a mouse button is held: extending the
// selection by characters, words or as a rectangular block, selecting sets of list
// paragraphs, hand panning, the auto-scroll timer, the drag status text and the inverted
// feedback of drops and resizes, the end of every mouse operation, and zooming at a point.
//
// Inverted feedback is always erased before the window scrolls or repaints and drawn again
// afterwards, so that every inversion is undone exactly once.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "docwindow/DocForm.h"
#include "docwindow/Ruler.h"
#include "document/layout/Boxes.h"
#include "document/layout/Caret.h"
#include "document/layout/LayoutScale.h"
#include "document/layout/Lines.h"
#include "document/layout/Pagination.h"
#include "document/model/Handles.h"
#include "document/model/Lists.h"
#include "document/structure/CharFormats.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"
#include "foundation/ICommandManager.h"
#include "foundation/EventSounds.h"
#include "foundation/FormatText.h"
#include "foundation/NumUtils.h"
#include "foundation/Options.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Draw.h"
#include "platform/window/Window.h"
#include "platform/window/WindowMetrics.h"
#include "platform/window/WindowSurfaces.h"

namespace qv {

namespace {

constexpr int32_t kCmdZoomWithParam = 206200;
constexpr int32_t kSoundDragStart = 10000;
constexpr int32_t kSoundPanCapture = 10040;
constexpr int32_t kSoundPanRelease = 10060;
constexpr int32_t kSoundZoomIn = 10120;
constexpr int32_t kSoundZoomOut = 10100;
constexpr int32_t kPanCursor = 18;
constexpr int32_t kPanOriginCursor = 39;
constexpr int32_t kPanOriginHalf = 15;
constexpr int32_t kPanOriginSide = 32;
// This is the width, in pixels, of the band inside the view's edges where a held pointer starts
// scrolling.
constexpr int32_t kAutoScrollMargin = 10;
constexpr uint32_t kSelectionDragDelay = 200;  // ms before a selection drag scrolls
// In a vertical ruler drag the timer scrolls just while the margin distance is at most this many
// pixels.
constexpr int32_t kRulerMarginNear = 20;
constexpr int32_t kDropCaretWidth = 2;
constexpr int32_t kNoPage = static_cast<int32_t>(0x80000000);

constexpr const char* kMoveStatus = "Move to where?   Hold the Ctrl key down to copy.";
constexpr const char* kCopyStatus = "Copy to where?";
constexpr const char* kInsertStatus = "Insert to where?";
constexpr const char* kPictureSizeStatus = "Picture size: %d%% on width, %d%% on height";

bool InTableCell(const TDoc& doc, int32_t par) { return doc.Par(par)->Format[paTableNesting] > 0; }

// The auto-scroll point is later packed into two 16-bit halves of a mouse message. Without the
// clamp a coordinate of 40000 would wrap round to -25536; with it the value stays at 32767.
int16_t ClampToShort(int32_t v) {
  return static_cast<int16_t>(std::clamp(v, int32_t{INT16_MIN}, int32_t{INT16_MAX}));
}

// The window rectangle of a caret standing at the position (empty when it is not laid out).
TRect CaretRectAt(TDocForm& form, TDoc& doc, TDocPos pos) {
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return {};
  // The position is a by-value copy, so locating it here leaves the caller's position untouched.
  LocatePosition(doc, pos, false);
  TLine* line = LineOfPosition(doc, pos);
  if (!line || !line->Box) return {};
  const TBox* box = line->Box;
  TPoint origin = BoxOrigin(box);
  origin.X += box->PixelMargins.Left;
  origin.Y += box->PixelMargins.Top + doc.TwipsToPixelsX(line->Top);
  // An offset beyond the line's last character is brought back to the line's end, so the rectangle
  // still stands on this line.
  const int32_t k = std::clamp(pos.Offset - line->FirstPos, 0, line->Count);
  origin.X += doc.ApplyZoomPercent(line->CharX(k));
  const TPoint p = form.DocToViewPoint(origin);
  // The height is at least one pixel, so a line that was found gives a rectangle that is not
  // empty. DrawDropCaret takes an empty one as a sign that the position is not laid out.
  return {p.X, p.Y, p.X + kDropCaretWidth, p.Y + std::max(1, line->PixelHeight())};
}

}  // namespace

bool TDocForm::RulerDragging() const {
  return HorizontalRulerDragged() || VerticalRulerDragged();
}

// A ruler's own drag, or one the host reports.
bool TDocForm::HorizontalRulerDragged() const {
  return (Ruler && Ruler->Dragging()) || DocFormHost().RulerDragged(false);
}

bool TDocForm::VerticalRulerDragged() const {
  return (VerRuler && VerRuler->Dragging()) || DocFormHost().RulerDragged(true);
}

int32_t TDocForm::VerticalRulerMarginDistance(bool atEnd) const {
  // The form's own ruler answers just while it is being dragged. Otherwise the question goes to
  // the host, where the first argument true means the vertical ruler.
  if (VerRuler && VerRuler->Dragging()) return VerRuler->MarginDistance(atEnd);
  return DocFormHost().RulerMarginDistance(true, atEnd);
}

// ---- Extending the selection ----

void TDocForm::ExtendSelectionTo(TDocPos pos, bool ctrl) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  // A pointer beyond the text can give an offset past the paragraph's end, so it is clamped to 0
  // .. ParLength before it is compared or selected.
  pos.Offset = std::clamp(pos.Offset, 0, doc.ParLength(pos.Par));
  // 1. Ctrl adds a range to what was selected before.
  if (ctrl && (!doc.SavedSelection() || doc.SavedSelection()->IsCaretOnly())) SaveSelectionForAdding(doc);
  const uint32_t flags = ctrl ? uint32_t{ssAdd} : 0u;
  // The anchor is copied because setting a selection may move it. It is written back afterwards,
  // so that the next mouse move extends from the place of the press again.
  const TDocPos anchor = doc.Anchor;
  // 2. By characters.
  if (!Options().Edit.SelWholeWords && !WordMode) {
    SetSelection(doc, anchor.Par, anchor.Offset, pos.Par, pos.Offset, flags);
    doc.Anchor = anchor;
    // When the drag has come back to the anchor nothing is selected, and the caret returns there.
    SetCaretTo(doc.HasSelection() ? pos : anchor);
    return;
  }
  // 3. By words.
  const bool forward = CompareDocPos(anchor, pos) <= 0;
  TDocPos start = forward ? anchor : pos;
  TDocPos end = forward ? pos : anchor;
  // A start standing at a paragraph's end moves to the next paragraph, so that widening does not
  // pull in the last word before it. In a paragraph of length 12 this concerns offsets 11 and 12.
  // Inside a table it is not done, as the step could leave the cell.
  if (start.Offset >= doc.ParLength(start.Par) - 1 && !InTableCell(doc, start.Par) && start.Par + 1 < doc.ParCount())
    start = {start.Par + 1, 0, 0, 0};
  // In the same way, an end at the very beginning of a paragraph steps back to the one before, so
  // the first word of a paragraph barely touched is not selected. This happens just while the end
  // still lies after the start.
  if (end.Offset == 0 && !InTableCell(doc, end.Par) && end.Par > 0 && CompareDocPos(start, end) < 0)
    end = {end.Par - 1, doc.ParLength(end.Par - 1) - 1, 0, 0};
  auto widen = [&](TDocPos& p, bool toStart, bool isAnchor) {
    // In word mode the anchor's end uses the word stored at the press, so it keeps that whole word
    // whichever way the drag goes.
    TDocRun word = isAnchor && WordMode ? WordAtPress : doc.WordAt(p);
    if (word.Length <= 0 || word.Pos.Par != p.Par) return;
    // The moving end stays at the character while it is inside the pressed word.
    if (!isAnchor && WordAtPress.Length > 0 && word.Pos.Par == WordAtPress.Pos.Par &&
        word.Pos.Offset == WordAtPress.Pos.Offset)
      return;
    // For a word at offset 10 with length 5, the starting end goes to 10 and the closing end to
    // 15.
    p.Offset = toStart ? word.Pos.Offset : word.Pos.Offset + word.Length;
  };
  // The last argument tells which end is the anchor's: the start in a forward drag, the end in a
  // backward one.
  widen(start, true, forward);
  widen(end, false, !forward);
  const TDocPos before = doc.Selection->Range(0).Start;
  // While the pointer moves inside one word the range stays the same, and skipping the update
  // avoids needless work. A selection of several ranges, or one being added with Ctrl, is set
  // again in each case.
  if (doc.Selection->Count() > 1 || ctrl || CompareDocPos(before, start) != 0 ||
      CompareDocPos(doc.Selection->Last().End, end) != 0) {
    SetSelection(doc, start.Par, start.Offset, end.Par, end.Offset, flags);
    SetCaretTo(forward ? end : start);
  }
  doc.Anchor = anchor;
}

bool TDocForm::SameCellLevel(int32_t par) const {
  const TDoc& doc = *doc_;
  const int32_t anchor = BlockAnchor.Pos.Par;
  // Two paragraphs outside tables belong together. If one is in a table and the other is not they
  // do not, and two in tables must have the same cell, which is recognized by its first paragraph.
  // ExtendBlockSelection uses this to keep a block inside the cell where it began.
  if (par < 0 || par >= doc.ParCount() || anchor < 0 || anchor >= doc.ParCount()) return false;
  const bool a = InTableCell(doc, anchor);
  const bool b = InTableCell(doc, par);
  if (!a && !b) return true;
  if (a != b) return false;
  TDocRange ca;
  TDocRange cb;
  GetCellRange(doc, anchor, ca);
  GetCellRange(doc, par, cb);
  return ca.Start.Par == cb.Start.Par;
}

void TDocForm::ExtendBlockSelection(const TBlockEnd& end) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  if (end.Pos.Par < 0 || end.Pos.Par >= doc.ParCount() || BlockAnchor.Pos.Par < 0 ||
      BlockAnchor.Pos.Par >= doc.ParCount())
    return;
  // LineX is compared as well, because the pointer can move sideways, as beyond a line's end,
  // without changing the character position while the block still gets wider.
  if (end.Pos.Par == BlockEnd.Pos.Par && end.Pos.Offset == BlockEnd.Pos.Offset && end.LineX == BlockEnd.LineX) return;
  BlockEnd = end;
  const bool forward = CompareDocPos(BlockAnchor.Pos, end.Pos) <= 0;
  const TDocPos first = forward ? BlockAnchor.Pos : end.Pos;
  const TDocPos last = forward ? end.Pos : BlockAnchor.Pos;
  TLine* firstLine = LineOfPosition(doc, first);
  TLine* lastLine = LineOfPosition(doc, last);
  TPooledFragment block;
  block->SetCount(0);
  for (int32_t p = first.Par; p <= last.Par; ++p) {
    // Paragraphs of other cells between the two ends are passed over without ending the walk, so
    // the block may continue after them.
    if (!SameCellLevel(p)) continue;
    const TPar* par = doc.Par(p);
    for (int32_t i = 0; i < par->LineCount(); ++i) {
      TLine* line = static_cast<TLine*>(par->Lines->Get(i));
      if (!line) continue;
      // In the first and last paragraphs, lines above the block's top line and below its bottom
      // line are left out; paragraphs between them take part with all their lines.
      if (p == first.Par && firstLine && firstLine->Par == par && line->LineIndex < firstLine->LineIndex) continue;
      if (p == last.Par && lastLine && lastLine->Par == par && line->LineIndex > lastLine->LineIndex) continue;
      int32_t a = 0;
      int32_t b = 0;
      line->CharsBetweenX(a, b);
      if (b <= a) continue;
      block->SetCount(block->Count() + 1);
      // CharsBetweenX counts from the line's start, so FirstPos is added: a line starting at 40
      // with characters 3 to 8 inside the block gives the range 43 to 48.
      block->Last() = {{p, line->FirstPos + a, 0, 0}, {p, line->FirstPos + b, 0, 0}};
    }
  }
  if (block->Count() == 0) {
    // A block that covers no characters becomes an empty range at the moving end, so the selection
    // still has a position.
    block->SetSingle(end.Pos.Par, end.Pos.Offset, end.Pos.Par, end.Pos.Offset);
  }
  // Just two or more ranges make a column block; a single one is treated as an ordinary selection.
  block->ColumnBlock = block->Count() > 1 ? 1 : 0;
  doc.Selection->Assign(*block);
  doc.Selection->ColumnBlock = block->ColumnBlock;
  UpdateCurrentFormats(doc);
  DocFormHost().InvalidateUI();
  Repaint();
}

void TDocForm::SelectParagraphSet(TDocPos pos, int32_t mode, int32_t par) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  if (pos.Par < 0 || pos.Par >= doc.ParCount()) return;
  TFlagScope flags(doc);
  flags.On(dfParagraphPicking);
  const bool active = doc.Flag(dfParagraphPick);
  std::vector<int32_t> set;
  // The list paragraphs already selected are the starting set for a toggle. Paragraphs without a
  // list are dropped from it, and the search keeps one covered by two ranges from entering twice.
  if (doc.HasSelection() && (par != kNoHitParagraph || active)) {
    const TCompoundFragment& sel = *doc.Selection;
    for (int32_t i = 0; i < sel.Count(); ++i)
      for (int32_t p = sel.Range(i).Start.Par; p <= sel.Range(i).End.Par && p < doc.ParCount(); ++p)
        if (doc.Par(p)->Format[paList] != 0 && std::find(set.begin(), set.end(), p) == set.end()) set.push_back(p);
  }
  SetCaretTo(pos);
  if (par != kNoHitParagraph) {
    // A given paragraph is toggled: with 2, 3 and 5 in the set, 3 leaves 2 and 5, while 4 gives 2,
    // 3, 4 and 5. An added paragraph goes to the end, so the set is sorted to put the ranges built
    // from it in document order.
    const auto it = std::find(set.begin(), set.end(), par);
    if (it != set.end())
      set.erase(it);
    else if (par >= 0 && par < doc.ParCount())
      set.push_back(par);
    std::sort(set.begin(), set.end());
  } else if (mode == 1) {
    if (active || set.empty()) set = {pos.Par};
  } else {
    set.clear();
    const TParFormat& clicked = doc.Par(pos.Par)->Format;
    // A simple list has one level: every paragraph of it belongs to the set.
    const TAutoList* list = clicked[paList] > 0 ? HandleTo<TAutoList>(static_cast<uint32_t>(clicked[paList])) : nullptr;
    // Mode 3 takes the list's paragraphs of all levels. Otherwise just those on the clicked
    // paragraph's level match, unless the list is a simple one.
    const bool wholeList = mode == 3 || (list && list->IsSimple());
    const TDocRange story = doc.GetCurrentStoryRange();
    for (int32_t p = story.Start.Par; p <= story.End.Par && p < doc.ParCount(); ++p) {
      const TParFormat& f = doc.Par(p)->Format;
      // A clicked paragraph without a list matches nothing, which leaves the set empty, so the
      // selection collapses below.
      if (clicked[paList] == 0 || f[paList] != clicked[paList]) continue;
      if (wholeList || doc.Par(p)->EffectiveListLevel == doc.Par(pos.Par)->EffectiveListLevel) set.push_back(p);
    }
  }
  // Toggling off the last paragraph also ends up here and turns the picking mode off.
  if (set.empty()) {
    CollapseSelection(doc, 0);
    doc.SetFlag(dfParagraphPick, false);
  } else {
    TPooledFragment ranges;
    ranges->SetCount(static_cast<int32_t>(set.size()));
    for (size_t i = 0; i < set.size(); ++i)
      ranges->Range(static_cast<int32_t>(i)) = {{set[i], 0, 0, 0}, {set[i], doc.ParLength(set[i]), 0, 0}};
    NormalizeSelectionFragment(doc, *ranges);
    doc.Selection->Assign(*ranges);
    doc.SetFlag(dfParagraphPick, true);
  }
  UpdateCurrentFormats(doc);
  DocFormHost().InvalidateUI();
  Repaint();
}

// ---- Hand panning ----

void TDocForm::BeginPan(int32_t x, int32_t y) {
  if (!IsReady()) return;
  SetState(dfsPanning, true);
  // PanTo computes the scroll position from these starting values and not from its last step, so
  // no error piles up and bringing the pointer back restores the old position.
  PanStartScroll = {doc_->ScrollX, doc_->ScrollY};
  PanStartPoint = {x, y};
  if (TApp* app = Application()) win::SetCursor(app->GetCursor(kPanCursor));
  if (HandleAllocated()) win::SetCapture(Handle());
  PlayEventSound(kSoundPanCapture);
}

void TDocForm::PanTo(int32_t x, int32_t y) {
  if (!IsReady() || !HasState(dfsPanning)) {
    // A move that arrives when no pan is going on lifts the cursor clip, so the pointer is not
    // left confined.
    win::ClipCursor(nullptr);
    return;
  }
  TDoc& doc = *doc_;
  // The pointer stays where the document can follow: scroll = start + start point - point
  // within 0 .. the largest scroll position.
  const TPoint most = doc.ClampScrollPosition({INT_MAX / 2, INT_MAX / 2});
  // With the press at 300, the scroll position at 200 and a largest scroll of 1000, the pointer
  // may range from -500, where the scroll is 1000, to 500, where it is 0.
  TPoint low{PanStartPoint.X + PanStartScroll.X - most.X, PanStartPoint.Y + PanStartScroll.Y - most.Y};
  TPoint high{PanStartPoint.X + PanStartScroll.X, PanStartPoint.Y + PanStartScroll.Y};
  // ClipCursor expects screen coordinates, hence the conversion.
  if (HandleAllocated()) {
    win::ClientToScreen(Handle(), low);
    win::ClientToScreen(Handle(), high);
  }
  const int32_t sw = win::GetSystemMetrics(win::SM_CXSCREEN);
  const int32_t sh = win::GetSystemMetrics(win::SM_CYSCREEN);
  // The right and bottom of a clip rectangle are exclusive, so 1 is added to let the pointer reach
  // the last useful pixel. The result is also cut to the screen.
  const TRect clip{std::max(0, low.X), std::max(0, low.Y), std::min(sw, high.X + 1), std::min(sh, high.Y + 1)};
  win::ClipCursor(&clip);
  const TPoint target{PanStartScroll.X + PanStartPoint.X - x, PanStartScroll.Y + PanStartPoint.Y - y};
  if (target.X != doc.ScrollX || target.Y != doc.ScrollY) {
    EndDragFeedback();
    doc.ScrollTo(target);
    StartTickTimer();
  }
}

// ---- Auto-scroll ----

int32_t TDocForm::AutoScrollStep(int32_t distance) {
  // round(d * 5 / 9), halves to even.
  const int64_t n = int64_t{distance} * 5;
  // Division in C++ cuts towards zero, so a negative remainder is turned positive and the quotient
  // lowered before rounding. A distance of 10 gives 50 / 9, quotient 5 and remainder 5, rounded up
  // to 6; a distance of 1 gives 1, so scrolling starts directly outside the edge.
  int64_t q = n / 9;
  int64_t r = n % 9;
  if (r < 0) {
    r += 9;
    --q;
  }
  if (2 * r > 9 || (2 * r == 9 && (q & 1) != 0)) ++q;
  return static_cast<int32_t>(q);
}

void TDocForm::CheckAutoScroll(int32_t x, int32_t y, bool ctrl) {
  if (!IsReady() || !HandleAllocated()) return;
  const bool running = HasState(dfsAutoScrollTimer);
  // The timer is stopped on entry and started again just if the pointer is still at an edge, so a
  // move back into the middle ends the scrolling.
  if (running) {
    win::KillTimer(Handle(), kAutoScrollTimer);
    SetState(dfsAutoScrollTimer, false);
  }
  bool start;
  if (HorizontalRulerDragged() && Ruler) {
    start = x < Ruler->Left() || x >= Ruler->Left() + Ruler->Width();
  } else if (VerticalRulerDragged() && VerRuler) {
    start = y < VerRuler->Top() || y >= VerRuler->Top() + VerRuler->Height();
  } else {
    // The view less a 10-pixel band counts as the middle. In a view from 0 to 800, x below 10 or
    // from 790 on starts the timer.
    start = x < view_.Left + kAutoScrollMargin || x >= view_.Right - kAutoScrollMargin ||
            y < view_.Top + kAutoScrollMargin || y >= view_.Bottom - kAutoScrollMargin;
  }
  if (!start) return;
  // One millisecond asks for the shortest interval; the system raises it to its own minimum.
  win::SetTimer(Handle(), kAutoScrollTimer, 1, nullptr);
  SetState(dfsAutoScrollTimer, true);
  AutoScrollPoint = {ClampToShort(x), ClampToShort(y)};
  // A drag that goes on at a new scroll position keeps its start time.
  if (!running) AutoScrollStart = win::GetTickCount();
  // The left button is recorded as held, because the tick later sends a mouse move with these keys
  // and the drag has to go on as if the user had moved.
  AutoScrollKeys = win::MK_LBUTTON | (ctrl ? win::MK_CONTROL : 0);
}

void TDocForm::WMTimer(TMessageRecord& message) {
  if (message.WParam != kAutoScrollTimer) {
    Inherited(ClassMessages(), message);
    return;
  }
  message.Result = 0;
  if (IsReady()) AutoScrollTick();
}

void TDocForm::AutoScrollTick() {
  TDoc& doc = *doc_;
  TPoint pos{doc.ScrollX, doc.ScrollY};
  // The point moves outwards by the same step as the scroll position and is stored again, so
  // scrolling speeds up while the mouse rests. A point 5 pixels outside gives steps of 3, 4 and 7,
  // its distance growing to 8 and then 12, until a mouse message sets another point.
  TPoint point = AutoScrollPoint;
  TControl* target = this;
  if (HorizontalRulerDragged() && Ruler) {
    target = Ruler;
    const int32_t left = Ruler->Left();
    const int32_t right = Ruler->Left() + Ruler->Width();
    if (point.X < left) {
      const int32_t s = AutoScrollStep(left - point.X);
      pos.X -= s;
      point.X -= s;
    } else if (point.X >= right) {
      const int32_t s = AutoScrollStep(point.X - right);
      pos.X += s;
      point.X += s;
    }
  } else if (VerticalRulerDragged() && VerRuler) {
    target = VerRuler;
    const int32_t top = VerRuler->Top();
    const int32_t bottom = VerRuler->Top() + VerRuler->Height();
    // The vertical ruler scrolls just while the margin distance is small; once it exceeds the
    // limit the tick changes nothing on this axis.
    if (point.Y < top && VerticalRulerMarginDistance(false) <= kRulerMarginNear) {
      const int32_t s = AutoScrollStep(top - point.Y);
      pos.Y -= s;
      point.Y -= s;
    } else if (point.Y >= bottom && VerticalRulerMarginDistance(true) <= kRulerMarginNear) {
      const int32_t s = AutoScrollStep(point.Y - bottom);
      pos.Y += s;
      point.Y += s;
    }
  } else {
    // A selection drag must have stayed at the edge for the delay first, so brushing the border of
    // the view does not scroll.
    if (HasState(dfsMouseSelecting) && win::GetTickCount() - AutoScrollStart < kSelectionDragDelay) return;
    const TRect area{view_.Left + kAutoScrollMargin, view_.Top + kAutoScrollMargin,
                     view_.Right - kAutoScrollMargin, view_.Bottom - kAutoScrollMargin};
    if (point.X < area.Left) {
      const int32_t s = AutoScrollStep(area.Left - point.X);
      pos.X -= s;
      point.X -= s;
    } else if (point.X >= area.Right) {
      const int32_t s = AutoScrollStep(point.X - area.Right);
      pos.X += s;
      point.X += s;
    }
    // A column border (or a row border of kinds 4 and 5) being dragged moves sideways only.
    const bool sideways = HasState(dfsResizing) && TableResizeKind == 2 && TableResizeBorder != 7;
    if (!sideways) {
      if (point.Y < area.Top) {
        const int32_t s = AutoScrollStep(area.Top - point.Y);
        pos.Y -= s;
        point.Y -= s;
      } else if (point.Y >= area.Bottom) {
        const int32_t s = AutoScrollStep(point.Y - area.Bottom);
        pos.Y += s;
        point.Y += s;
      }
    }
  }
  // A table being resized stays in view: 20 pixels beside it, 50 above and below.
  if (HasState(dfsResizing) && TableResizeFrameShown && target == this) {
    const TPoint a = ViewToDocPoint({TableResizeFrame.Left, TableResizeFrame.Top});
    const TPoint b = ViewToDocPoint({TableResizeFrame.Right, TableResizeFrame.Bottom});
    const int32_t w = view_.Width();
    const int32_t h = view_.Height();
    // The two bounds change order when the frame is wider than the view, and std::clamp needs the
    // lower one first. With the frame from 100 to 500 in a view 800 wide, the position stays
    // within -280 .. 80; with its right side at 1500 the bounds come out as 720 and 80 and are
    // swapped.
    pos.X = std::clamp(pos.X, std::min(b.X + 20 - w, a.X - 20), std::max(b.X + 20 - w, a.X - 20));
    if (!(TableResizeKind == 2 && TableResizeBorder != 7))
      pos.Y = std::clamp(pos.Y, std::min(b.Y + 50 - h, a.Y - 50), std::max(b.Y + 50 - h, a.Y - 50));
  }
  AutoScrollPoint = {ClampToShort(point.X), ClampToShort(point.Y)};
  const TPoint clamped = doc.ClampScrollPosition(pos);
  // At the end of the document the position cannot change, so the feedback stays on the screen
  // untouched and does not flicker.
  if (clamped.X == doc.ScrollX && clamped.Y == doc.ScrollY) return;
  // Feedback off, scroll, feedback on again, and the drag goes on at the new position.
  const bool dropCaret = HasState(dfsDropCaretShown);
  // The flags are copied because EndDragFeedback clears them, and they tell afterwards what has to
  // be drawn again.
  const bool picture = PictureFrameShown;
  const bool table = TableResizeFrameShown;
  EndDragFeedback();
  doc.ScrollTo(clamped);
  // The member is read again because the document may be gone after the scroll; the local
  // reference must not be used then.
  if (!doc_) return;
  if (dropCaret && HasState(dfsSelectionDrag) && Options().Edit.DragDrop) DrawDropCaret();
  if (picture) TogglePictureFrame();
  if (table) ToggleResizeFrame();
  // A mouse move is made up for the control being dragged, so that the selection or the resize
  // follows the new scroll position although the mouse rests. The casts to 16 bits keep a negative
  // coordinate in its own half: -5 becomes 0xFFFB and does not spill into the other.
  target->Perform(win::WM_MOUSEMOVE, AutoScrollKeys,
                    static_cast<LPARAM>(static_cast<uint16_t>(AutoScrollPoint.X)) |
                        (static_cast<LPARAM>(static_cast<uint16_t>(AutoScrollPoint.Y)) << 16));
}

// ---- Drag feedback ----

void TDocForm::ShowDragStatus() {
  // The sound and the flag belong to the first call of a drag; the text is set on later calls too,
  // as Ctrl may change it. CancelMode clears the flag for the next drag.
  if (!DragAnnounced) {
    if (!DragFromOutside) PlayEventSound(kSoundDragStart);
    DragAnnounced = true;
  }
  const char* text;
  if (DragFromOutside)
    text = DragInserts ? kInsertStatus : kCopyStatus;
  else
    text = HasState(dfsCopyDrag) ? kCopyStatus : kMoveStatus;
  DocFormHost().SetStatusMessage(text);
}

void TDocForm::DrawDropCaret() {
  if (!IsReady() || !HandleAllocated()) return;
  const TRect r = CaretRectAt(*this, *doc_, Mouse.DropPos);
  if (r.Right <= r.Left) return;
  // A second draw must land where the first one did.
  if (DropCaretDraws > 0 && !(r == dropCaretRect_)) return;
  // The rectangle is stored because erasing means inverting exactly the same pixels again.
  // DropCaretDraws counts the inversions that EndDragFeedback still has to undo.
  dropCaretRect_ = r;
  const gdi::HDC dc = GetDC();
  gdi::InvertRect(dc, &dropCaretRect_);
  ReleaseDC(dc);
  ++DropCaretDraws;
  SetState(dfsDropCaretShown, true);
}

void TDocForm::TogglePictureFrame() {
  if (!HandleAllocated()) return;
  const gdi::HDC dc = GetDC();
  // DrawFocusRect works by XOR, so a second call with the same rectangle removes the frame.
  // PictureFrame must therefore not change while the frame is shown, and ShowPictureResizeTip
  // erases it before storing a new one.
  gdi::DrawFocusRect(dc, &PictureFrame);
  ReleaseDC(dc);
  PictureFrameShown = !PictureFrameShown;
}

void TDocForm::ToggleResizeFrame() {
  if (!HandleAllocated()) return;
  const gdi::HDC dc = GetDC();
  if (TableResizeKind == 2) {
    // Three of every eight pixels of a line across the text area.
    const bool horizontal = TableResizeBorder == 7;
    const int32_t from = horizontal ? view_.Left : view_.Top;
    const int32_t to = horizontal ? view_.Right : view_.Bottom;
    // From 0 to 20 this draws the dashes 0 to 3, 8 to 11 and 16 to 19, and a dash is cut off at
    // the end of the view. Erasing repeats the same dashes, so view_ and the frame must be
    // unchanged between the two calls.
    for (int32_t i = from; i < to; i += 8) {
      const int32_t e = std::min(i + 3, to);
      const TRect dash = horizontal ? TRect{i, TableResizeFrame.Top, e, TableResizeFrame.Top + 1}
                                    : TRect{TableResizeFrame.Left, i, TableResizeFrame.Left + 1, e};
      gdi::InvertRect(dc, &dash);
    }
  } else {
    const TRect r{TableResizeFrame.Left - 2, TableResizeFrame.Top - 2, TableResizeFrame.Right + 2,
                  TableResizeFrame.Bottom + 2};
    gdi::DrawFocusRect(dc, &r);
  }
  ReleaseDC(dc);
  TableResizeFrameShown = !TableResizeFrameShown;
}

void TDocForm::DrawPanOrigin() {
  // The icon is painted and not inverted, so drawing it twice would not remove it. ErasePanOrigin
  // instead invalidates the area, and the document is painted over it.
  if (PanOriginShown || !HandleAllocated()) return;
  TApp* app = Application();
  if (!app) return;
  const gdi::HDC dc = GetDC();
  win::DrawIcon(dc, PanOrigin.X - kPanOriginHalf, PanOrigin.Y - kPanOriginHalf, app->GetCursor(kPanOriginCursor));
  ReleaseDC(dc);
  PanOriginShown = true;
}

void TDocForm::ErasePanOrigin() {
  if (!PanOriginShown) return;
  PanOriginShown = false;
  if (!HandleAllocated()) return;
  // The area matches where the icon was drawn: an origin at (100, 100) covers 85 to 117 on both
  // axes.
  const TRect r{PanOrigin.X - kPanOriginHalf, PanOrigin.Y - kPanOriginHalf,
                PanOrigin.X - kPanOriginHalf + kPanOriginSide, PanOrigin.Y - kPanOriginHalf + kPanOriginSide};
  win::InvalidateRect(Handle(), &r, false);
}

void TDocForm::EndDragFeedback() {
  // The drop caret: tested twice, so that a caret drawn twice is erased twice.
  for (int32_t i = 0; i < 2; ++i) {
    if (!HasState(dfsDropCaretShown) || DropCaretDraws <= 0) break;
    if (HandleAllocated()) {
      const gdi::HDC dc = GetDC();
      gdi::InvertRect(dc, &dropCaretRect_);
      ReleaseDC(dc);
    }
    // The count goes down even without a window handle, so the state cannot stay set after the
    // window is gone.
    if (--DropCaretDraws == 0) SetState(dfsDropCaretShown, false);
  }
  if (PictureFrameShown) TogglePictureFrame();
  if (TableResizeFrameShown) ToggleResizeFrame();
  // While the form is being destroyed, the host and the rulers are not called any more.
  if (!destroying_) {
    DocFormHost().EraseRulerGuides();
    if (Ruler) Ruler->EraseGuideLines();
    if (VerRuler) VerRuler->EraseGuideLines();
  }
  ErasePanOrigin();
}

// ---- Picture resizing ----

void TDocForm::ShowPictureResizeTip(int32_t x, int32_t y) {
  if (!IsReady() || !ResizeObject || ResizeHandle < ohTopLeft || ResizeHandle > ohBottomRight) return;
  TDoc& doc = *doc_;
  const uint8_t h = ResizeHandle;
  const bool left = h == ohTopLeft || h == ohLeft || h == ohBottomLeft;
  const bool right = h == ohTopRight || h == ohRight || h == ohBottomRight;
  const bool top = h == ohTopLeft || h == ohTop || h == ohTopRight;
  const bool bottom = h == ohBottomLeft || h == ohBottom || h == ohBottomRight;
  // The frame is computed from the rectangle at the press and not from the last frame, so rounding
  // and clamping do not pile up during the drag.
  TRect r = ResizeStart;
  const TRect& lim = ResizeLimits;
  // Each moved side follows the pointer within its limits, the frame at least a pixel.
  if (left) r.Left = std::clamp(x, lim.Left, r.Right - 1);
  // The upper bound is raised to the lower one if needed, since std::clamp requires them in order.
  if (right) r.Right = std::clamp(x, r.Left + 1, std::max(r.Left + 1, lim.Right));
  if (top) r.Top = std::clamp(y, lim.Top, r.Bottom - 1);
  if (bottom) r.Bottom = std::clamp(y, r.Top + 1, std::max(r.Top + 1, lim.Bottom));
  const TDocObjFormatParams& f = ResizeObject->Format;
  const int32_t lock = f.GetProperty(spidLockAspectRatio);
  const bool corner = (left || right) && (top || bottom);
  // The ratio to keep is that of the picture as scaled now, not of its unscaled size. The products
  // are 64-bit so that a large size times its scale does not overflow.
  const int64_t ratioW = int64_t{f.Width} * f.ScaleX;
  const int64_t ratioH = int64_t{f.Height} * f.ScaleY;
  // The ratio is enforced at the corners alone; a side handle stretches the picture freely. A
  // mixed lock setting counts as unlocked.
  if (corner && lock != 0 && lock != kMixed && ratioW > 0 && ratioH > 0) {
    const int32_t w0 = ResizeStart.Width();
    const int32_t h0 = ResizeStart.Height();
    // Multiplying crosswise compares the relative changes without dividing. From 200 x 100 to 220
    // x 130 this gives 20 * 100 = 2000 for the width and 30 * 200 = 6000 for the height, so the
    // width follows the height and becomes 260.
    const int64_t dw = std::llabs(int64_t{r.Width()} - w0) * std::max(1, h0);
    const int64_t dh = std::llabs(int64_t{r.Height()} - h0) * std::max(1, w0);
    if (dw < dh) {
      // The width moved less: it follows the height.
      const int32_t w = static_cast<int32_t>(std::max<int64_t>(1, r.Height() * ratioW / ratioH));
      // The side that is adjusted is the one being dragged, and its limit wins over the ratio, so
      // at the largest size the proportions may not hold exactly.
      if (left)
        r.Left = std::max(lim.Left, r.Right - w);
      else
        r.Right = std::min(std::max(r.Left + 1, lim.Right), r.Left + w);
    } else {
      const int32_t hh = static_cast<int32_t>(std::max<int64_t>(1, r.Width() * ratioH / ratioW));
      if (top)
        r.Top = std::max(lim.Top, r.Bottom - hh);
      else
        r.Bottom = std::min(std::max(r.Top + 1, lim.Bottom), r.Top + hh);
    }
  }
  if (PictureFrameShown) TogglePictureFrame();
  PictureFrame = r;
  TogglePictureFrame();
  // This is the same conversion FinishResize uses, so apart from its clamping the status text
  // shows the scale the release will set. A picture without a size shows 0.
  const int32_t pw = f.Width > 0 ? MulDiv(doc.ZoomedPixelsToTwips(r.Width()), 100, f.Width) : 0;
  const int32_t ph = f.Height > 0 ? MulDiv(doc.ZoomedPixelsToTwips(r.Height()), 100, f.Height) : 0;
  DocFormHost().SetStatusMessage(FormatText(kPictureSizeStatus, {pw, ph}));
}

// ---- Table resizing ----

void TDocForm::TrackResize(int32_t x, int32_t y) {
  if (!IsReady() || !HasState(dfsResizing) || TableResize.Rows.empty()) return;
  TDoc& doc = *doc_;
  TTableResizeRecord& r = TableResize;
  const TPoint pointer = ViewToDocPoint({x, y});
  // The offset from the press is added before clamping, so the limits apply to the edge itself and
  // not to the pointer. Raising the upper bound to the lower one keeps std::clamp's bounds in
  // order.
  const int32_t px = std::clamp(pointer.X + r.Offset.X, r.MinX, std::max(r.MinX, r.MaxX));
  const int32_t py = std::clamp(pointer.Y + r.Offset.Y, r.MinY, std::max(r.MinY, r.MaxY));
  auto pixelsX = [&](int32_t twips) { return twips < 0 ? -doc.TwipsToPixelsX(-twips) : doc.TwipsToPixelsX(twips); };
  auto pixelsY = [&](int32_t twips) { return twips < 0 ? -doc.TwipsToPixelsY(-twips) : doc.TwipsToPixelsY(twips); };
  auto twips = [&](int32_t pixels) {
    return pixels < 0 ? -doc.ZoomedPixelsToTwips(-pixels) : doc.ZoomedPixelsToTwips(pixels);
  };
  // Starting from the press position leaves an axis that this kind of drag does not use exactly
  // where it was.
  TPoint feedback = r.Start;
  if (TableResizeKind == 0) {
    // The table's left edge in its flow box.
    r.NewX = SnapCoordinate(twips(r.Box.Left + (px - r.Start.X) - r.FlowLeft), r.OldValue, nullptr, true);
    // The feedback is computed back from the snapped twips, so the frame shows where the table
    // will land. With the flow at 100, the box at 160, the start at 150 and a NewX of 80 pixels,
    // it stands at 150 + (100 + 80 - 160) = 170.
    feedback.X = r.Start.X + (r.FlowLeft + pixelsX(r.NewX) - r.Box.Left);
  } else if (TableResizeKind == 1) {
    r.NewX = SnapCoordinate(twips(px - r.Box.Left), twips(r.Start.X - r.Box.Left), nullptr, true);
    r.NewY = SnapCoordinate(twips(py - r.Box.Top), twips(r.Start.Y - r.Box.Top), nullptr, true);
    feedback = {r.Box.Left + pixelsX(r.NewX), r.Box.Top + pixelsY(r.NewY)};
  } else if (TableResizeBorder == cbBottom) {
    r.NewY = SnapCoordinate(twips(py - r.RowTop), r.OldValue, nullptr, true);
    // An unchanged height returns the exact start and not a converted value that may be a pixel
    // off. FinishResize compares the feedback with the start and would otherwise make an action of
    // a mere click.
    feedback.Y = r.NewY == r.OldValue ? r.Start.Y : r.RowTop + pixelsY(r.NewY);
  } else {
    r.NewX = SnapCoordinate(r.BorderTwips + twips(px - r.Start.X), r.BorderTwips, &r.Grid, true);
    feedback.X = r.Start.X + pixelsX(r.NewX - r.BorderTwips);
  }
  if (feedback == r.Feedback && TableResizeFrameShown) return;
  // The old frame is erased while TableResizeFrame still holds its place; after the assignments
  // below it could not be found again.
  if (TableResizeFrameShown) ToggleResizeFrame();
  r.Feedback = feedback;
  // The record is in document pixels, so the frame is converted to window coordinates anew on each
  // update and fits the current scroll position.
  const TPoint f = DocToViewPoint(feedback);
  const TPoint s = DocToViewPoint(r.Start);
  const TPoint boxTopLeft = DocToViewPoint({r.Box.Left, r.Box.Top});
  if (TableResizeKind == 0)
    TableResizeFrame = {boxTopLeft.X + (f.X - s.X), boxTopLeft.Y, boxTopLeft.X + (f.X - s.X) + r.Box.Width(),
                        boxTopLeft.Y + r.Box.Height()};
  else if (TableResizeKind == 1)
    TableResizeFrame = {boxTopLeft.X, boxTopLeft.Y, f.X, f.Y};
  else
    TableResizeFrame = {f.X, f.Y, f.X + 1, f.Y + 1};
  ToggleResizeFrame();
}

// ---- The end of mouse operations ----

void TDocForm::CancelMode() {
  if (!doc_) return;
  TDoc& doc = *doc_;
  IDocFormHost& host = DocFormHost();
  // The question is asked before the states are cleared, as the answer concerns the operation that
  // is about to end.
  const bool cancelable = InCancelableMouseMode(doc);
  // Feedback goes first, while the frames and flags still describe what is on the screen.
  EndDragFeedback();
  host.CancelRulerDrags();
  if (Ruler) Ruler->CancelDrag();
  if (VerRuler) VerRuler->CancelDrag();
  // The timer is stopped before its flag is cleared below, for without the flag a running timer
  // would no longer be recognized.
  if (HasState(dfsAutoScrollTimer) && HandleAllocated()) win::KillTimer(Handle(), kAutoScrollTimer);
  host.SetStatusMessage(std::string());
  if (HasState(dfsPanning)) PlayEventSound(kSoundPanRelease);
  SetState(dfsAutoScrollTimer | dfsMouseSelecting | dfsPanning | dfsSelectionDrag | dfsCopyDrag |
               dfsBlockSelection | dfsResizing | dfsKeyboardContextMenu | dfsCapsLockPressed | dfsNumLockPressed,
           false);
  // The selection kept when an adding gesture began belongs to that gesture.
  if (doc.SavedSelection()) doc.SavedSelection()->Reset();
  DragAnnounced = false;
  DragFromOutside = false;
  DragInserts = false;
  WordMode = false;
  // The states are already off here, so messages caused by giving up the capture find no operation
  // in progress.
  if (HandleAllocated() && win::GetCapture() == Handle()) win::ReleaseCapture();
  win::ClipCursor(nullptr);
  // The caret is hidden during mouse drags and has to be set up again, which is left out when no
  // such mode was ended.
  if (cancelable) UpdateCaret();
  CloseCompletionPopups();
}

void TDocForm::WMCancelMode(TMessageRecord& message) {
  CancelMode();
  Inherited(ClassMessages(), message);
}

// ---- Zooming at a point ----

void TDocForm::ZoomAtPoint(int32_t x, int32_t y, bool zoomIn, uint32_t keyState) {
  if (!IsReady()) return;
  TDoc& doc = *doc_;
  // This value of x means that the caller has no point, and the middle of the view is used
  // instead.
  if (x == kNoHitParagraph) {
    x = (view_.Left + view_.Right) / 2;
    y = (view_.Top + view_.Bottom) / 2;
  }
  THitTest hit;
  HitTest(x, y, hit);
  const TPoint docPoint = ViewToDocPoint({x, y});
  int32_t page = kNoPage;
  TPoint onPage{0, 0};
  // A point on a page is also recorded relative to that page's corner, so the same place can be
  // named by page as well as by document position. Beside the pages, kNoPage and (0, 0) are sent.
  if (hit.PageIndex >= 0) {
    page = hit.PageIndex;
    TRect r;
    GetPageRect(doc, page, r);
    onPage = {docPoint.X - r.Left, docPoint.Y - r.Top};
  }
  // Ctrl gives a fine step of 10, Shift a coarse one of 100, and no key 25; with both held Ctrl
  // wins.
  const int32_t step = (keyState & win::MK_CONTROL) ? 10 : (keyState & win::MK_SHIFT) ? 100 : 25;
  TCommandParam param;
  // The values carry no names, so their order is the contract with the command that reads them:
  // direction, point in the view, page, point on the page, point in the document, step. A change
  // here has to be matched there.
  param.AppendInt32(zoomIn ? 1 : 0);
  param.AppendInt32(x - view_.Left);
  param.AppendInt32(y - view_.Top);
  param.AppendInt32(page);
  param.AppendInt32(onPage.X);
  param.AppendInt32(onPage.Y);
  param.AppendInt32(docPoint.X);
  param.AppendInt32(docPoint.Y);
  param.AppendInt32(step);
  CommandManager().ExecuteCommandWithParam(kCmdZoomWithParam, param);
  PlayEventSound(zoomIn ? kSoundZoomIn : kSoundZoomOut);
}

}  // namespace qv
