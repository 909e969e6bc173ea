// Whether the selection shows in the window, and scrolling it into view.
#include <algorithm>
#include <climits>
#include <vector>

#include "document/structure/Selection.h"

namespace qv {

namespace {

// The one-position range of the range's first character (empty at a paragraph's end).
TDocRange FirstCharacter(const TDoc& doc, const TDocRange& r) {
  TDocRange one{r.Start, r.Start};
  if (r.Start.Offset < doc.Par(r.Start.Par)->Length()) ++one.End.Offset;
  return one;
}

// The one-position range of the range's last character: the one before its end, or the
// previous paragraph's last one when the range ends at offset 0.
TDocRange LastCharacter(const TDoc& doc, const TDocRange& r) {
  TDocRange one{r.End, r.End};
  if (r.End.Offset > 0) {
    --one.Start.Offset;
  } else if (r.End.Par > r.Start.Par) {
    const int32_t prev = r.End.Par - 1;
    const int32_t length = doc.Par(prev)->Length();
    MakeDocRange(prev, std::max(length - 1, 0), prev, length, one);
  }
  return one;
}

// The selected ranges; the caret's empty range when nothing is selected.
std::vector<TDocRange> SelectedRanges(const TDoc& doc) {
  std::vector<TDocRange> ranges;
  if (!doc.HasSelection()) {
    ranges.push_back(TDocRange{doc.Caret, doc.Caret});
    return ranges;
  }
  for (int32_t i = 0; i < doc.Selection->Count(); ++i) ranges.push_back(doc.Selection->Range(i));
  return ranges;
}

// Puts the document's caret back when the scope ends.
class TCaretKeeper {
 public:
  explicit TCaretKeeper(TDoc& doc) : doc_(doc), caret_(doc.Caret) {}
  ~TCaretKeeper() { doc_.Caret = caret_; }
  TCaretKeeper(const TCaretKeeper&) = delete;
  TCaretKeeper& operator=(const TCaretKeeper&) = delete;

 private:
  TDoc& doc_;
  TDocPos caret_;
};

// The caret rectangle of the position: the caret is moved there and located.
TRect CaretRectAt(TDoc& doc, IDocLayout& layout, const TDocPos& pos) {
  doc.Caret = pos;
  layout.LocatePosition(doc, doc.Caret);
  return layout.CaretRect(doc);
}

}  // namespace

bool SelectionOffScreen(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  if (!layout) return false;
  layout->PaginateToEnd(doc);
  for (const TDocRange& r : SelectedRanges(doc))
    if (layout->RangeOnVisiblePage(doc, r)) return false;
  return true;
}

void MakeSelectionVisible(TDoc& doc) {
  IDocLayout* layout = DocLayout();
  if (!layout) return;
  const TCaretKeeper keeper(doc);
  const std::vector<TDocRange> ranges = SelectedRanges(doc);
  std::vector<bool> onVisible(ranges.size());
  bool allVisible = true;
  for (size_t i = 0; i < ranges.size(); ++i) {
    onVisible[i] = layout->RangeOnVisiblePage(doc, ranges[i]);
    allVisible = allVisible && onVisible[i];
  }
  const int32_t clientHeight = doc.Window ? doc.Window->ClientSize().cy : 0;

  // A visible range that runs on below the visible pages: page down.
  for (size_t i = ranges.size(); i-- > 0;) {
    if (!onVisible[i] || layout->RangeOnVisiblePage(doc, LastCharacter(doc, ranges[i]))) continue;
    const int32_t before = doc.ScrollY;
    doc.ScrollTo({doc.ScrollX, doc.ScrollY + static_cast<int32_t>(int64_t{clientHeight} * 9 / 10)});
    if (doc.ScrollY != before) return;
    break;
  }

  const int32_t viewTop = doc.ScrollY;
  const int32_t viewBottom = doc.ScrollY + clientHeight;
  int32_t chosen = -1;
  if (allVisible) {
    // A range cut by the view's top edge.
    int32_t best = INT_MAX;
    for (size_t i = 0; i < ranges.size(); ++i) {
      const TDocRange& r = ranges[i];
      if (layout->RangeOnVisiblePage(doc, FirstCharacter(doc, r)) &&
          layout->RangeOnVisiblePage(doc, LastCharacter(doc, r)))
        continue;
      const TRect rect = CaretRectAt(doc, *layout, r.Start);
      if (rect.Top < viewTop && rect.Top < best) {
        best = rect.Top;
        chosen = static_cast<int32_t>(i);
      }
    }
    if (chosen < 0) return;
  } else {
    // The nearest range below the window, else the first.
    int32_t best = INT_MAX;
    for (size_t i = 0; i < ranges.size(); ++i) {
      if (onVisible[i]) continue;
      const TRect rect = CaretRectAt(doc, *layout, ranges[i].Start);
      if (rect.Bottom > viewBottom && rect.Bottom < best) {
        best = rect.Bottom;
        chosen = static_cast<int32_t>(i);
      }
    }
    if (chosen < 0) chosen = 0;
  }
  doc.Caret = ranges[static_cast<size_t>(chosen)].Start;
  layout->LocatePosition(doc, doc.Caret);
  layout->ScrollToCaret(doc, 0);
  if (doc.Window) doc.Window->Repaint();
}

}  // namespace qv
