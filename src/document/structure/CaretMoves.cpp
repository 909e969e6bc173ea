/*
 * Clamps a requested caret position, steps it off cells that continue a vertically merged cell,
 * and then either extends the selection to it or collapses the selection there, telling the layout
 * last. The word moves take the document's own word starts and correct those that land in such a
 * cell, so their results can be handed on as positions. The document's caret, anchor and selection
 * are the shared state; the layout and shell are optional and skipped when absent.
 */
#include "document/structure/CaretMoves.h"

#include <algorithm>

#include "document/model/TextOptions.h"
#include "document/structure/Selection.h"
#include "document/structure/Tables.h"

namespace qv {

namespace {

// The first paragraph from par on, up to last, that does not continue a merged cell; -1 when
// there is none.
int32_t FirstNonContinuation(TDoc& doc, int32_t par, int32_t last) {
  for (; par <= last; ++par)
    if (!IsMergedContinuationCell(doc, par)) return par;
  return -1;
}

}  // namespace

void MoveCaret(TDoc& doc, TDocPos pos, int32_t mode, int32_t key) {
  TFlagScope flags(doc);
  flags.On(dfMovingCaret);
  const int32_t count = doc.ParCount();
  pos.Par = std::clamp(pos.Par, 0, count - 1);
  pos.Offset = std::clamp(pos.Offset, 0, std::max(doc.ParLength(pos.Par) - 1, 0));
  // Stops at the last paragraph even if that one continues a merged cell too, so the position
  // stays inside the document.
  while (pos.Par < count - 1 && IsMergedContinuationCell(doc, pos.Par))
    MakeDocPos(pos.Par + 1, 0, pos);
  if (TextOptions().DiscreteVerticalScroll() && key >= kKeyEnd && key <= kKeyDown)
    flags.On(dfKeyboardCaretMove);
  IDocLayout* layout = DocLayout();
  // Comes before pos is copied to target, so the caret receives the located position.
  if (layout) layout->LocatePosition(doc, pos);

  TDocPos target = pos;
  int32_t scroll = 0;
  if (mode == mcExtend) {
    const bool had = doc.HasSelection();
    if (!had) doc.Anchor = doc.Caret;
    doc.Anchor.Par = std::clamp(doc.Anchor.Par, 0, count - 1);
    doc.Anchor.Offset = std::clamp(doc.Anchor.Offset, 0, doc.ParLength(doc.Anchor.Par));
    // Only the selection's end is pulled back, not the caret. With the anchor in paragraph 2 and
    // pos at 5:0, the selection ends at the end of paragraph 4 while the caret goes to 5:0.
    TDocPos end = pos;
    if (pos.Offset == 0 && pos.Par > doc.Anchor.Par)
      MakeDocPos(pos.Par - 1, doc.ParLength(pos.Par - 1), end);
    SetSelection(doc, doc.Anchor.Par, doc.Anchor.Offset, end.Par, end.Offset, ssNoCommandRefresh);
    const bool has = doc.HasSelection();
    if (had && !has) {
      target = doc.Anchor;
      scroll = 0;
    } else {
      scroll = 1;
    }
    doc.Caret = target;
    if (layout) {
      layout->MoveCaretTo(doc, target);
      layout->ScrollToCaret(doc, scroll);
    }
    if (had != has)
      if (IDocShell* shell = DocShell()) shell->RefreshMainWindow();
    return;
  }
  scroll = mode == mcPlace ? 5 : 1;
  CollapseSelection(doc, 0);
  doc.Caret = target;
  if (layout) {
    layout->MoveCaretTo(doc, target);
    layout->ScrollToCaret(doc, scroll);
  }
}

TDocPos PrevWordStart(TDoc& doc, const TDocPos& pos) {
  const TDocPos result = doc.PrevWordStart(pos);
  if (result.Par >= pos.Par || !IsMergedContinuationCell(doc, result.Par)) return result;
  const int32_t first = doc.GetNavigableRange().Start.Par;
  // Walks back to the first cell that is no continuation, but not past the start of the navigable
  // range; if that start is a continuation itself, the caret stays.
  int32_t par = result.Par;
  while (par > first && IsMergedContinuationCell(doc, par)) --par;
  if (IsMergedContinuationCell(doc, par)) return pos;
  TDocPos moved;
  MakeDocPos(par, std::max(doc.ParLength(par) - 1, 0), moved);
  return moved;
}

TDocPos NextWordStart(TDoc& doc, const TDocPos& pos) {
  const TDocRange range = doc.GetNavigableRange();
  const int32_t last = std::min(range.End.Par, doc.ParCount() - 1);
  if (pos.Par < last && pos.Offset >= doc.ParLength(pos.Par) &&
      IsMergedContinuationCell(doc, pos.Par + 1)) {
    // Past the mark the scan goes on in the next paragraph: in the one after the merge.
    const int32_t next = FirstNonContinuation(doc, pos.Par + 1, last);
    // No paragraph is left to go to, so the caret stays where it is.
    if (next < 0) return pos;
    TDocPos from;
    MakeDocPos(next, 0, from);
    // Ends because next lies behind pos.Par, so each call starts in a later paragraph.
    return NextWordStart(doc, from);
  }
  const TDocPos result = doc.NextWordStart(pos);
  // Only a result at offset 0 of a later paragraph is corrected; one inside a paragraph is
  // returned as found.
  if (result.Par <= pos.Par || result.Offset != 0 || !IsMergedContinuationCell(doc, result.Par))
    return result;
  const int32_t next = FirstNonContinuation(doc, result.Par, last);
  if (next < 0) return pos;
  TDocPos moved;
  MakeDocPos(next, 0, moved);
  return moved;
}

}  // namespace qv
