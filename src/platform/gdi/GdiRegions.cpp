// Rectangle-list regions: kept banded (rows of equal top and bottom, sorted left to right),
// disjoint and coalesced, so that equal areas have equal lists.
#include <algorithm>
#include <climits>
#include <utility>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {
namespace detail {
namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;

// The merged x spans of the rectangles that cover the band [y0, y1) (band edges include every
// top and bottom, so a rectangle covers a band wholly or not at all).
Spans SpansAt(const std::vector<TRect>& rects, int32_t y0, int32_t y1) {
  Spans spans;
  for (const TRect& r : rects)
    if (!IsEmpty(r) && r.Top <= y0 && r.Bottom >= y1) spans.emplace_back(r.Left, r.Right);
  // Merging compares each span only with the last merged one, which works only in order of left
  // edge.
  std::sort(spans.begin(), spans.end());
  Spans merged;
  for (const auto& s : spans) {
    // Using <= also joins spans that merely touch: [0, 5) and [5, 9) become [0, 9). Equal areas
    // would otherwise get different lists.
    if (!merged.empty() && s.first <= merged.back().second)
      merged.back().second = std::max(merged.back().second, s.second);
    else
      merged.push_back(s);
  }
  return merged;
}

// Decides membership in the result from membership in the two operands. Modes without a case of
// their own give the first operand, as a copy would.
bool Keep(bool inA, bool inB, int mode) {
  switch (mode) {
    case RGN_AND:
      return inA && inB;
    case RGN_OR:
      return inA || inB;
    case RGN_XOR:
      return inA != inB;
    case RGN_DIFF:
      return inA && !inB;
    default:
      return inA;
  }
}

// Both inputs must be sorted and disjoint, as SpansAt returns them. Every edge of either cuts the
// line, so each piece lies wholly inside or outside each input. With a = [0, 10), b = [4, 6) and
// RGN_DIFF the cuts are 0, 4, 6, 10; the middle piece is dropped, leaving [0, 4) and [6, 10).
Spans CombineSpans(const Spans& a, const Spans& b, int mode) {
  std::vector<int32_t> xs;
  for (const auto& s : a) xs.insert(xs.end(), {s.first, s.second});
  for (const auto& s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  Spans out;
  size_t ia = 0, ib = 0;
  for (size_t i = 0; i + 1 < xs.size(); ++i) {
    const int32_t x0 = xs[i], x1 = xs[i + 1];
    while (ia < a.size() && a[ia].second <= x0) ++ia;
    while (ib < b.size() && b[ib].second <= x0) ++ib;
    // The spans ending at or before x0 have been passed, so a start at or before x0 is enough to
    // show that the piece is covered.
    const bool inA = ia < a.size() && a[ia].first <= x0;
    const bool inB = ib < b.size() && b[ib].first <= x0;
    if (!Keep(inA, inB, mode)) continue;
    // Neighbouring pieces that are both kept are joined again, so cuts that do not bound the
    // result leave no trace.
    if (!out.empty() && out.back().second == x0)
      out.back().second = x1;
    else
      out.emplace_back(x0, x1);
  }
  return out;
}

}  // namespace

// Cuts the plane into bands at every top and bottom, combines the x spans in each band, and joins
// equal bands that touch. The inputs may overlap and be in any order, as SpansAt sorts and merges
// them. For RGN_OR, {0, 0, 10, 5} and {0, 5, 10, 9} give the single rectangle {0, 0, 10, 9}.
std::vector<TRect> CombineRects(const std::vector<TRect>& a, const std::vector<TRect>& b,
                                int mode) {
  std::vector<int32_t> ys;
  for (const auto* list : {&a, &b})
    for (const TRect& r : *list)
      if (!IsEmpty(r)) ys.insert(ys.end(), {r.Top, r.Bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  std::vector<TRect> out;
  Spans previous;
  size_t previousStart = 0;
  int32_t previousBottom = INT_MIN;
  for (size_t i = 0; i + 1 < ys.size(); ++i) {
    const int32_t y0 = ys[i], y1 = ys[i + 1];
    const Spans spans = CombineSpans(SpansAt(a, y0, y1), SpansAt(b, y0, y1), mode);
    if (spans.empty()) continue;
    // Equal spans alone are not enough: a skipped empty band leaves previousBottom above y0, and
    // joining across it would fill the gap.
    if (previousBottom == y0 && spans == previous) {
      // The rectangles from previousStart to the end are those of the last band, and all must grow
      // together to keep the band's bottoms equal.
      for (size_t k = previousStart; k < out.size(); ++k) out[k].Bottom = y1;
    } else {
      previousStart = out.size();
      for (const auto& s : spans) out.push_back(TRect{s.first, y0, s.second, y1});
      previous = spans;
    }
    previousBottom = y1;
  }
  return out;
}

std::vector<TRect> NormalizeRects(const std::vector<TRect>& rects) {
  return CombineRects(rects, {}, RGN_OR);
}

// Judges by the count alone, so the list must be normalised and free of empty rectangles.
int RegionType(const std::vector<TRect>& rects) {
  return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

TRect BoundingBox(const std::vector<TRect>& rects) {
  if (rects.empty()) return TRect{};
  TRect box = rects.front();
  for (const TRect& r : rects) {
    box.Left = std::min(box.Left, r.Left);
    box.Top = std::min(box.Top, r.Top);
    box.Right = std::max(box.Right, r.Right);
    box.Bottom = std::max(box.Bottom, r.Bottom);
  }
  return box;
}

}  // namespace detail

using namespace detail;

namespace {

// Accepts the corners in any order: (10, 0, 0, 5) gives {0, 0, 10, 5}. A rectangle without area
// gives an empty list, which keeps empty rectangles out of the regions.
std::vector<TRect> RectList(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  const TRect r{std::min(left, right), std::min(top, bottom), std::max(left, right),
                std::max(top, bottom)};
  if (IsEmpty(r)) return {};
  return {r};
}

}  // namespace

// A rectangle without area still yields a valid handle, to an empty region; callers can use it as
// the destination of CombineRgn.
HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto r = std::make_unique<Region>();
  r->Rects = RectList(left, top, right, bottom);
  return HRGN(AddObject(std::move(r)));
}

HRGN CreateRectRgnIndirect(const TRect* rect) {
  if (!rect) return HRGN();
  return CreateRectRgn(rect->Left, rect->Top, rect->Right, rect->Bottom);
}

bool SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  Region* r = FindRegion(region.Value);
  if (!r) return false;
  r->Rects = RectList(left, top, right, bottom);
  return true;
}

int CombineRgn(HRGN dest, HRGN a, HRGN b, int mode) {
  Region* d = FindRegion(dest.Value);
  const Region* ra = FindRegion(a.Value);
  // RGN_COPY ignores b, so an invalid b is no error in that mode.
  const Region* rb = mode == RGN_COPY ? ra : FindRegion(b.Value);
  if (!d || !ra || !rb || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // The result is built apart from the destination, because dest may be the same region as a or b.
  // On ERROR the destination is left as it was.
  std::vector<TRect> result =
      mode == RGN_COPY ? ra->Rects : CombineRects(ra->Rects, rb->Rects, mode);
  d->Rects = std::move(result);
  return RegionType(d->Rects);
}

int OffsetRgn(HRGN region, int32_t dx, int32_t dy) {
  Region* r = FindRegion(region.Value);
  if (!r) return ERROR;
  // Checking the bounding box in 64 bits covers every rectangle before the first one moves, so a
  // failing call changes nothing. With a right edge of 2147483647 and dx = 1 the result is ERROR.
  const TRect box = BoundingBox(r->Rects);
  auto fits = [](int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; };
  if (!r->Rects.empty() && (!fits(int64_t{box.Left} + dx) || !fits(int64_t{box.Right} + dx) ||
                            !fits(int64_t{box.Top} + dy) || !fits(int64_t{box.Bottom} + dy)))
    return ERROR;
  // Moving all rectangles by the same amount keeps their order and bands, so no normalising is
  // needed.
  for (TRect& t : r->Rects) {
    t.Left += dx;
    t.Right += dx;
    t.Top += dy;
    t.Bottom += dy;
  }
  return RegionType(r->Rects);
}

// An empty region is not an error: box receives a default rectangle and the result is NULLREGION.
// On ERROR box is not written.
int GetRgnBox(HRGN region, TRect* box) {
  const Region* r = FindRegion(region.Value);
  if (!r || !box) return ERROR;
  *box = BoundingBox(r->Rects);
  return RegionType(r->Rects);
}

// Right and bottom edges are outside: in a region from 0 to 10, x = 9 is inside and x = 10 is not.
bool PtInRegion(HRGN region, int32_t x, int32_t y) {
  const Region* r = FindRegion(region.Value);
  if (!r) return false;
  for (const TRect& t : r->Rects)
    if (x >= t.Left && x < t.Right && y >= t.Top && y < t.Bottom) return true;
  return false;
}

// True when some area is shared; full containment is not required, and touching edges do not
// count. The corners of rect may come in any order, and a rectangle without area is never inside.
bool RectInRegion(HRGN region, const TRect* rect) {
  const Region* r = FindRegion(region.Value);
  if (!r || !rect) return false;
  const TRect q = RectList(rect->Left, rect->Top, rect->Right, rect->Bottom).empty()
                      ? TRect{}
                      : RectList(rect->Left, rect->Top, rect->Right, rect->Bottom).front();
  if (IsEmpty(q)) return false;
  for (const TRect& t : r->Rects)
    if (!IsEmpty(Intersect(t, q))) return true;
  return false;
}

// Comparing the lists is enough only because every region is kept normalised, so code that stores
// rectangles in a region must keep that form. An invalid handle on either side gives false.
bool EqualRgn(HRGN a, HRGN b) {
  const Region* ra = FindRegion(a.Value);
  const Region* rb = FindRegion(b.Value);
  return ra && rb && ra->Rects == rb->Rects;
}

// Hands out a copy, so later changes to the region do not reach the caller's list. On ERROR rects
// keeps its old contents.
int GetRegionRects(HRGN region, std::vector<TRect>& rects) {
  const Region* r = FindRegion(region.Value);
  if (!r) return ERROR;
  rects = r->Rects;
  return RegionType(rects);
}

}  // namespace qv::gdi
