// Fills, frames, pixels, lines and shapes.
#include <algorithm>
#include <functional>
#include <climits>
#include <cmath>
#include <map>
#include <utility>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

using Spans = std::vector<std::pair<int32_t, int32_t>>;  // [first, second) per row

// Rounds towards minus infinity, where C++ division rounds towards zero: -7 / 2 gives -3 with a
// remainder, so the result is -4. Span edges left of zero depend on this. The divisor must not be
// zero.
int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Rounds up by flooring the negated value: for 7 / 2, FloorDiv(-7, 2) is -4 and the result is 4.
int64_t CeilDiv(int64_t a, int64_t b) {
  return -FloorDiv(-a, b);
}

// The bounding box of the target's clip, or an empty rectangle.
TRect ClipBounds(const Target& t) {
  return BoundingBox(t.Clip);
}

TRect Normalized(int32_t l, int32_t t, int32_t r, int32_t b) {
  return TRect{std::min(l, r), std::min(t, b), std::max(l, r), std::max(t, b)};
}

// Rows of spans, merged per row, so that every pixel is painted once.
class SpanSet {
 public:
  // Dropping empty spans here means that a row in the map has at least one span, which Paint
  // relies on when it reads the front of the list.
  void Add(int32_t y, int32_t x0, int32_t x1) {
    if (x0 < x1) rows_[y].emplace_back(x0, x1);
  }
  // Sorts a row's spans and joins those that overlap or touch: [0, 4), [2, 6) and [8, 9) are
  // painted as [0, 6) and [8, 9). With an operation such as XOR a pixel painted twice would return
  // to its old value.
  void Paint(Target& t, const Pattern& pattern, uint8_t rop) {
    for (auto& [y, spans] : rows_) {
      std::sort(spans.begin(), spans.end());
      int32_t a = spans.front().first, e = spans.front().second;
      for (const auto& s : spans) {
        if (s.first <= e) {
          e = std::max(e, s.second);
        } else {
          PaintSpan(t, y, a, e, pattern, rop);
          a = s.first;
          e = s.second;
        }
      }
      // The loop paints a run when the next one starts, so the last run is still pending here.
      PaintSpan(t, y, a, e, pattern, rop);
    }
  }
  bool Empty() const { return rows_.empty(); }

 private:
  std::map<int32_t, Spans> rows_;
};

// The widest pen drawn, in pixels (a wider one draws at this width).
constexpr int kMaxPenWidth = 256;

// Dash patterns of the styled one-pixel pens: alternating on and off lengths.
const std::vector<int>& StyleOf(uint32_t style) {
  // The empty solid list gives PenPainter a period of 0, which Dot takes as no gaps.
  static const std::vector<int> kSolid, kDash{18, 6}, kDot{3, 3}, kDashDot{9, 6, 3, 6},
      kDashDotDot{9, 3, 3, 3, 3, 3};
  switch (style) {
    case PS_DASH:
      return kDash;
    case PS_DOT:
      return kDot;
    case PS_DASHDOT:
      return kDashDot;
    case PS_DASHDOTDOT:
      return kDashDotDot;
    default:
      return kSolid;
  }
}

// Draws lines with the context's pen and binary raster operation.
class PenPainter {
 public:
  // Reads the pen, colours and modes once, so a painter doesn't follow later changes to the
  // context. With a missing or null pen the other fields keep their defaults and Segment does
  // nothing.
  explicit PenPainter(Target& t) : t_(t) {
    const Dc& dc = *t.Context;
    const Pen* pen = FindPen(dc.State.Pen.Value);
    null_ = !pen || pen->Log.lopnStyle == PS_NULL;
    if (null_) return;
    // A pen width of 0 or less draws one pixel wide.
    width_ = std::clamp(pen->Log.lopnWidth.X, 1, kMaxPenWidth);
    // Pens wider than 1 follow the mapping: width 3 at scale 2.5 is 7.5 and rounds to 8. Pens of
    // width 1 or less stay at one pixel whatever the scale.
    if (dc.State.Mapped && pen->Log.lopnWidth.X > 1)
      width_ = static_cast<int>(std::clamp<double>(
          std::lround(pen->Log.lopnWidth.X * MapScaleX(dc.State)), 1, kMaxPenWidth));
    // Dashes apply to one-pixel lines; wider pens draw solid.
    dashes_ = width_ == 1 ? &StyleOf(pen->Log.lopnStyle) : &StyleOf(PS_SOLID);
    for (int d : *dashes_) period_ += d;
    // The round tip, one span per row, computed once: the offsets (ox, oy) in the pen's square
    // with (2ox - e)^2 + (2oy - e)^2 <= w^2.
    const int e = (width_ % 2 == 0) ? 1 : 0;
    const int64_t w2 = int64_t{width_} * width_;
    // For width 4, e is 1 and the rows run from -1 to 2. Row -1 has v = -3, so k is 2 (4 <= 16 -
    // 9) and the offsets are 0 to 1; row 0 has v = -1, k = 3 and offsets -1 to 2. The tip's rows
    // are thus 2, 4, 4 and 2 pixels wide.
    for (int oy = -(width_ - 1) / 2; oy <= width_ / 2; ++oy) {
      const int64_t v = 2 * oy - e;
      if (v * v > w2) continue;
      // The floating-point root is just a first guess; the two loops below make k the largest
      // integer whose square fits.
      int64_t k = static_cast<int64_t>(std::sqrt(static_cast<double>(w2 - v * v)));
      while (k * k > w2 - v * v) --k;
      while ((k + 1) * (k + 1) <= w2 - v * v) ++k;
      // Solves |2ox - e| <= k for whole ox, rounding inwards at both ends and staying within the
      // pen's square.
      const int first = static_cast<int>(std::max<int64_t>(-(width_ - 1) / 2, CeilDiv(e - k, 2)));
      const int lastX = static_cast<int>(std::min<int64_t>(width_ / 2, FloorDiv(e + k, 2)));
      if (first <= lastX) tip_.push_back({oy, first, lastX});
    }
    pen_ = MakeSolidPattern(t, ResolveColor(dc, pen->Log.lopnColor));
    gap_ = MakeSolidPattern(t, ResolveColor(dc, dc.State.BkColor));
    // Gaps of a dashed line are painted in the background colour in OPAQUE mode and left alone
    // otherwise.
    opaqueGaps_ = dc.State.BkMode == OPAQUE;
    rop_ = Rop2ToRop3(dc.State.Rop2);
  }
  bool Null() const { return null_; }
  int Width() const { return width_; }

  // The segment from a to b (device), b excluded for thin pens.
  void Segment(TPoint a, TPoint b) {
    if (null_) return;
    // Differences are taken in 64 bits, since two 32-bit coordinates can lie further apart than 32
    // bits hold.
    const int64_t dx = int64_t{b.X} - a.X, dy = int64_t{b.Y} - a.Y;
    // The line advances one pixel per step along its longer axis, so it has no holes; the other
    // coordinate is derived from the step number.
    const bool xMajor = std::llabs(dx) >= std::llabs(dy);
    const int64_t length = std::max(std::llabs(dx), std::llabs(dy));
    // A thin segment without length draws nothing, while a wide pen still leaves one round tip.
    if (length == 0 && width_ == 1) return;
    const TRect box = ClipBounds(t_);
    if (IsEmpty(box)) {
      // The dash position moves on even when nothing is visible, so that the pattern of later
      // segments doesn't depend on the clip.
      styleCount_ += length;
      return;
    }
    // Only the steps whose major coordinate can touch the clip box (widened by the pen).
    const int64_t major0 = xMajor ? a.X : a.Y;
    const int64_t step = (xMajor ? dx : dy) >= 0 ? 1 : -1;
    const int64_t lo = (xMajor ? box.Left : box.Top) - width_;
    const int64_t hi = (xMajor ? box.Right : box.Bottom) + width_;
    // Thin lines leave out the end point because the next segment starts there and would paint it
    // twice. Wide lines include it, as SpanSet merges the overlapping tips.
    const int64_t last = width_ == 1 ? length - 1 : length;
    int64_t i0 = 0, i1 = last;
    if (step > 0) {
      // Skips the steps before and after the visible part. For a one-pixel line going right from x
      // = -1000 with a clip box from 0 to 100, lo is -1 and the loop starts at step 999.
      i0 = std::max<int64_t>(0, lo - major0);
      i1 = std::min<int64_t>(last, hi - major0);
    } else {
      i0 = std::max<int64_t>(0, major0 - hi);
      i1 = std::min<int64_t>(last, major0 - lo);
    }
    const int64_t minorDelta = xMajor ? dy : dx;
    const int64_t minor0 = xMajor ? a.Y : a.X;
    for (int64_t i = i0; i <= i1; ++i) {
      const int64_t major = major0 + step * i;
      // The minor offset rounded to nearest, i * |minorDelta| / length. For dx = 4 and dy = 2,
      // steps 0 to 3 give 0, 1, 1 and 2. It comes from the step number and not from a running
      // error, so a clipped line hits the same pixels as a whole one.
      const int64_t off =
          length == 0 ? 0 : FloorDiv(2 * i * std::llabs(minorDelta) + length, 2 * length);
      const int64_t minor = minor0 + (minorDelta >= 0 ? off : -off);
      const int32_t x = static_cast<int32_t>(xMajor ? major : minor);
      const int32_t y = static_cast<int32_t>(xMajor ? minor : major);
      if (width_ == 1)
        Dot(x, y, styleCount_ + i);
      else
        Stamp(x, y);
    }
    // Carries the dash position over to the next segment, so a pattern continues round corners.
    styleCount_ += length;
  }

  // Paints what wide segments collected.
  void Finish() {
    // Must follow the last segment: wide pens paint nothing until this runs, while thin ones paint
    // at once in Dot.
    if (!wide_.Empty()) wide_.Paint(t_, pen_, rop_);
    wide_ = SpanSet();
  }

 private:
  void Dot(int32_t x, int32_t y, int64_t index) {
    // The span ends at x + 1, which would overflow for the largest coordinate.
    if (y < INT32_MIN + 1 || x == INT32_MAX) return;
    bool on = true;
    if (period_ > 0) {
      // Entries with an even index are on, odd ones off. For the pattern 18, 6 and index 20, the
      // first entry leaves 2, which falls within the second, so the pixel is in a gap.
      int64_t pos = index % period_;
      for (size_t k = 0; k < dashes_->size(); ++k) {
        if (pos < (*dashes_)[k]) {
          on = (k % 2) == 0;
          break;
        }
        pos -= (*dashes_)[k];
      }
    }
    if (on)
      PaintSpan(t_, y, x, x + 1, pen_, rop_);
    else if (opaqueGaps_)
      PaintSpan(t_, y, x, x + 1, gap_, rop_);
  }

  // A round pen tip centred on (x, y).
  // Only what the clip box can show is collected.
  void Stamp(int32_t x, int32_t y) {
    // The clip box is looked up once for the painter, on the first stamp, since it is needed for
    // each step of a wide line.
    if (!haveBox_) {
      box_ = ClipBounds(t_);
      haveBox_ = true;
    }
    for (const Tip& r : tip_) {
      const int64_t row = int64_t{y} + r.Dy;
      if (row < box_.Top || row >= box_.Bottom) continue;
      // The tip's last offset is inclusive, the collected span's end is not, hence the + 1.
      const int64_t a = std::max<int64_t>(int64_t{x} + r.First, box_.Left);
      const int64_t b = std::min<int64_t>(int64_t{x} + r.Last + 1, box_.Right);
      if (a < b)
        wide_.Add(static_cast<int32_t>(row), static_cast<int32_t>(a), static_cast<int32_t>(b));
    }
  }
  TRect box_;
  bool haveBox_ = false;

  // One row of the round tip: its vertical offset and its first and last horizontal offsets, both
  // inclusive, relative to the pen position.
  struct Tip {
    int Dy, First, Last;
  };
  std::vector<Tip> tip_;

  // Held by reference, so the target must outlive the painter.
  Target& t_;
  bool null_ = true;
  int width_ = 1;
  const std::vector<int>* dashes_ = nullptr;
  int period_ = 0;
  // Steps travelled since the painter was made; it gives each thin pixel its place in the dash
  // pattern.
  int64_t styleCount_ = 0;
  Pattern pen_, gap_;
  bool opaqueGaps_ = false;
  uint8_t rop_ = 0xF0;
  SpanSet wide_;
};

// A closed outline through the points (device coordinates).
void Outline(Target& t, const std::vector<TPoint>& points) {
  PenPainter pen(t);
  if (pen.Null() || points.size() < 2) return;
  // The modulo joins the last point to the first. As a thin segment leaves out its end, a corner
  // is painted by the segment that starts there and not by both.
  for (size_t i = 0; i < points.size(); ++i)
    pen.Segment(points[i], points[(i + 1) % points.size()]);
  pen.Finish();
}

// Fills the polygon (device points) with the brush and the binary raster operation; pixels whose
// centres lie inside are filled.
void FillPolygon(Target& t, const std::vector<TPoint>& pts, int fillMode, const Pattern& brush,
                 uint8_t rop) {
  FillRings(t, {pts}, fillMode, brush, rop);
}

Pattern ContextBrush(const Target& t) {
  return MakeBrushPattern(t, FindBrush(t.Context->State.Brush.Value));
}

// The brush may be missing if the operation doesn't use a pattern. The rectangle is in logical
// coordinates and is mapped here.
bool FillWith(HDC dc, const TRect* rect, HBRUSH brushHandle, uint8_t rop) {
  Target t;
  const Brush* brush = FindBrush(brushHandle.Value);
  if (!rect || !PrepareTarget(dc.Value, t) || (!brush && RopUsesPattern(rop))) return false;
  PaintRect(t, ToDevice(t.Context->State, *rect), MakeBrushPattern(t, brush), rop);
  return true;
}

}  // namespace

namespace detail {

// Reports the inside of closed rings row by row, top to bottom and left to right within a row,
// limited to the box. FillRings paints the spans, RingRects collects them; the latter depends on
// this order. Separate spans of a row may touch each other.
void RingSpans(const std::vector<std::vector<TPoint>>& rings, int fillMode, const TRect& box,
               const std::function<void(int32_t, int32_t, int32_t)>& span) {
  struct Edge {
    TPoint A, B;
    int64_t YMin, YMax;
  };
  std::vector<Edge> edges;
  for (const auto& ring : rings) {
    if (ring.size() < 2) continue;
    for (size_t i = 0; i < ring.size(); ++i) {
      const TPoint a = ring[i], b = ring[(i + 1) % ring.size()];
      // A horizontal edge can't cross the centre line of a row, and skipping it also avoids a zero
      // divisor below.
      if (a.Y == b.Y) continue;
      edges.push_back({a, b, std::min(a.Y, b.Y), std::max(a.Y, b.Y)});
    }
  }
  if (edges.empty()) return;
  // With edges ordered by their top, one advancing index is enough to find those that start at
  // each row.
  std::sort(edges.begin(), edges.end(),
            [](const Edge& l, const Edge& r) { return l.YMin < r.YMin; });
  int64_t top = INT64_MAX, bottom = INT64_MIN;
  for (const Edge& e : edges) {
    top = std::min(top, e.YMin);
    bottom = std::max(bottom, e.YMax);
  }
  // Rows outside the box are skipped. Edges that began above it are picked up on the first row,
  // and those already finished are erased again.
  top = std::max<int64_t>(top, box.Top);
  bottom = std::min<int64_t>(bottom, box.Bottom);
  struct Crossing {
    int64_t X;
    int Dir;
  };
  std::vector<Crossing> xs;
  std::vector<const Edge*> active;
  size_t next = 0;
  for (int64_t y = top; y < bottom; ++y) {
    // An edge crosses the centre line of row y when ymin <= y < ymax.
    while (next < edges.size() && edges[next].YMin <= y) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [y](const Edge* e) { return e->YMax <= y; }),
                 active.end());
    xs.clear();
    const int64_t yc2 = 2 * y + 1;  // doubled pixel centre
    for (const Edge* e : active) {
      const TPoint a = e->A, b = e->B;
      // x at the centre line: a.X + (yc - a.Y) * (b.X - a.X) / (b.Y - a.Y), as num / den.
      int64_t den = 2 * (int64_t{b.Y} - a.Y);
      int64_t num =
          2 * int64_t{a.X} * (int64_t{b.Y} - a.Y) + (yc2 - 2 * int64_t{a.Y}) * (int64_t{b.X} - a.X);
      if (den < 0) {
        den = -den;
        num = -num;
      }
      // First pixel whose centre is at or right of the crossing: ceil(x - 0.5).
      xs.push_back({CeilDiv(2 * num - den, 2 * den), b.Y > a.Y ? 1 : -1});
    }
    std::sort(xs.begin(), xs.end(), [](const Crossing& l, const Crossing& r) { return l.X < r.X; });
    int winding = 0;
    for (size_t k = 0; k + 1 < xs.size(); ++k) {
      // Two overlapping shapes drawn in the same direction give crossings +1, +1, -1, -1 and
      // running sums 1, 2, 1, so WINDING fills all three stretches. The alternate rule fills the
      // first and third and leaves the overlap empty.
      winding += xs[k].Dir;
      const bool inside = fillMode == WINDING ? winding != 0 : (k % 2) == 0;
      if (!inside) continue;
      // Clipped after the direction has been counted, so that crossings left of the box still
      // affect what lies inside it.
      const int64_t x0 = std::max<int64_t>(xs[k].X, box.Left);
      const int64_t x1 = std::min<int64_t>(xs[k + 1].X, box.Right);
      if (x0 < x1)
        span(static_cast<int32_t>(y), static_cast<int32_t>(x0), static_cast<int32_t>(x1));
    }
  }
}

void FillRings(Target& t, const std::vector<std::vector<TPoint>>& rings, int fillMode,
               const Pattern& brush, uint8_t rop) {
  if (brush.Null) return;
  RingSpans(rings, fillMode, ClipBounds(t), [&](int32_t y, int32_t x0, int32_t x1) {
    PaintSpan(t, y, x0, x1, brush, rop);
  });
}

std::vector<TRect> RingRects(const std::vector<std::vector<TPoint>>& rings, int fillMode,
                             const TRect& box) {
  // Rows with the same spans as the row above extend its rectangles.
  std::vector<TRect> rects;
  // row collects the spans of rowY; previous holds the row flushed before it, and previousStart is
  // the index of that row's first rectangle.
  std::vector<std::pair<int32_t, int32_t>> row, previous;
  int32_t rowY = INT32_MIN;
  size_t previousStart = 0;
  const auto flush = [&]() {
    if (rowY == INT32_MIN) return;
    // The bottom must also meet this row, otherwise equal rows with a gap between them would join.
    // For a shape covering x 0 to 10 in rows 0 to 4, the first row adds {0, 0, 10, 1} and the
    // other four stretch it to {0, 0, 10, 5}.
    if (!row.empty() && row == previous && !rects.empty() && rects.back().Bottom == rowY) {
      for (size_t i = previousStart; i < rects.size(); ++i) rects[i].Bottom = rowY + 1;
    } else {
      previousStart = rects.size();
      for (const auto& [x0, x1] : row) rects.push_back(TRect{x0, rowY, x1, rowY + 1});
    }
    previous = std::move(row);
    // A moved-from vector has no specified content, so it is cleared before the next row is
    // collected.
    row.clear();
  };
  RingSpans(rings, fillMode, box, [&](int32_t y, int32_t x0, int32_t x1) {
    if (y != rowY) {
      flush();
      rowY = y;
    }
    // Touching spans become one, so that the comparison with the row above doesn't depend on where
    // the crossings split the row.
    if (!row.empty() && row.back().second >= x0)
      row.back().second = std::max(row.back().second, x1);
    else
      row.emplace_back(x0, x1);
  });
  // The last row has no following row to trigger its flush.
  flush();
  return NormalizeRects(rects);
}


// One painter serves all lines, so dashes run on from one line to the next and overlapping wide
// lines are painted once. Lines beyond the end of closed count as open.
void StrokeLines(Target& t, const std::vector<std::vector<TPoint>>& lines,
                 const std::vector<uint8_t>& closed) {
  PenPainter pen(t);
  if (pen.Null()) return;
  for (size_t k = 0; k < lines.size(); ++k) {
    const auto& pts = lines[k];
    for (size_t i = 0; i + 1 < pts.size(); ++i) pen.Segment(pts[i], pts[i + 1]);
    if (k < closed.size() && closed[k] && pts.size() > 1) pen.Segment(pts.back(), pts.front());
  }
  pen.Finish();
}

Pattern ContextBrushOf(const Target& t) {
  return MakeBrushPattern(t, FindBrush(t.Context->State.Brush.Value));
}

}  // namespace detail

int FillRect(HDC dc, const TRect* rect, HBRUSH brush) {
  if (rect && IsRecording(dc.Value)) RecordRegion(dc.Value, 71, {*rect}, brush, 0);
  return FillWith(dc, rect, brush, 0xF0) ? 1 : 0;
}

// Draws a frame one pixel thick inside the rectangle. For {0, 0, 5, 4} that is rows 0 and 3 in
// full, then columns 0 and 4 in rows 1 and 2. An empty rectangle counts as success.
int FrameRect(HDC dc, const TRect* rect, HBRUSH brushHandle) {
  if (rect && IsRecording(dc.Value)) RecordRegion(dc.Value, 72, {*rect}, brushHandle, 0);
  Target t;
  const Brush* brush = FindBrush(brushHandle.Value);
  if (!rect || !brush || !PrepareTarget(dc.Value, t)) return 0;
  const TRect r = ToDevice(t.Context->State, *rect);
  if (IsEmpty(r)) return 1;
  const Pattern p = MakeBrushPattern(t, brush);
  // Each pixel once: top and bottom rows, then the sides between them.
  PaintRect(t, TRect{r.Left, r.Top, r.Right, r.Top + 1}, p, 0xF0);
  if (r.Bottom - 1 > r.Top) PaintRect(t, TRect{r.Left, r.Bottom - 1, r.Right, r.Bottom}, p, 0xF0);
  PaintRect(t, TRect{r.Left, r.Top + 1, r.Left + 1, r.Bottom - 1}, p, 0xF0);
  if (r.Right - 1 > r.Left)
    PaintRect(t, TRect{r.Right - 1, r.Top + 1, r.Right, r.Bottom - 1}, p, 0xF0);
  return 1;
}

// Code 0x55 inverts the destination and needs no brush, so a second call with the same rectangle
// and clip restores the pixels.
bool InvertRect(HDC dc, const TRect* rect) {
  if (rect && IsRecording(dc.Value)) RecordRegion(dc.Value, 73, {*rect}, HBRUSH(), 0);
  Target t;
  if (!rect || !PrepareTarget(dc.Value, t)) return false;
  PaintRect(t, ToDevice(t.Context->State, *rect), Pattern(), 0x55);
  return true;
}

bool DrawFocusRect(HDC dc, const TRect* rect) {
  Target t;
  if (!rect || !PrepareTarget(dc.Value, t)) return false;
  // Limits the rectangle to half the 32-bit range, so that the sums x + y and the steps by one
  // below can't overflow.
  const TRect r = Intersect(ToDevice(t.Context->State, *rect),
                            TRect{INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2});
  if (IsEmpty(r)) return true;
  const TRect box = ClipBounds(t);
  const Pattern none;
  // Every other pixel of the frame (checkerboard in device space) is inverted, each once.
  auto dots = [&](int32_t y, int32_t x0, int32_t x1) {
    // Cutting to the clip box first keeps the pixel loop short for rectangles much larger than the
    // surface.
    if (y < box.Top || y >= box.Bottom) return;
    x0 = std::max(x0, box.Left);
    x1 = std::min(x1, box.Right);
    for (int32_t x = x0; x < x1; ++x)
      if (((x + y) & 1) == 0) PaintSpan(t, y, x, x + 1, none, 0x55);
  };
  dots(r.Top, r.Left, r.Right);
  // A frame one row high has the same top and bottom row; inverting it twice would make it vanish.
  // The test on the columns below does the same for a width of one.
  if (r.Bottom - 1 > r.Top) dots(r.Bottom - 1, r.Left, r.Right);
  for (int32_t y = std::max(r.Top + 1, box.Top); y < std::min(r.Bottom - 1, box.Bottom); ++y) {
    dots(y, r.Left, r.Left + 1);
    if (r.Right - 1 > r.Left) dots(y, r.Right - 1, r.Right);
  }
  return true;
}

bool FillRgn(HDC dc, HRGN region, HBRUSH brushHandle) {
  Target t;
  const Region* r = FindRegion(region.Value);
  if (r && IsRecording(dc.Value)) RecordRegion(dc.Value, 71, r->Rects, brushHandle, 0);
  const Brush* brush = FindBrush(brushHandle.Value);
  if (!r || !brush || !PrepareTarget(dc.Value, t)) return false;
  const Pattern p = MakeBrushPattern(t, brush);
  for (const TRect& rect : r->Rects) PaintRect(t, ToDevice(t.Context->State, rect), p, 0xF0);
  return true;
}

bool PatBlt(HDC dc, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t rop) {
  // The ternary operation sits in bits 16 to 23 of the code: PATCOPY, 0x00F00021, gives 0xF0.
  const uint8_t rop3 = static_cast<uint8_t>(rop >> 16);
  if (IsRecording(dc.Value) && !RopUsesSource(rop3))
    RecordBlit(dc.Value, x, y, width, height, HDC(), 0, 0, 0, 0, rop);
  Target t;
  // There is no source bitmap here, so operations that need one are refused.
  if (RopUsesSource(rop3) || !PrepareTarget(dc.Value, t)) return false;
  const TPoint p = ToDevice(t.Context->State, x, y);
  // A negative size extends to the left or upwards: x = 10 with width -4 covers 6 to 10.
  TRect r = Normalized(
      p.X, p.Y,
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.X} + width, INT32_MIN, INT32_MAX)),
      static_cast<int32_t>(std::clamp<int64_t>(int64_t{p.Y} + height, INT32_MIN, INT32_MAX)));
  // With a mapping the size scales too, so the far corner is mapped itself instead of adding the
  // size in pixels.
  if (t.Context->State.Mapped) {
    const TPoint q = ToDevice(t.Context->State, ClampCoord(int64_t{x} + width),
                              ClampCoord(int64_t{y} + height));
    r = Normalized(p.X, p.Y, q.X, q.Y);
  }
  PaintRect(t, r, ContextBrush(t), rop3);
  return true;
}

bool LineTo(HDC dc, int32_t x, int32_t y) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  if (d->Recording) RecordValues(dc.Value, 54, {x, y});
  // While a path takes the line nothing is painted, but the current position still moves.
  if (PathTakes(*d)) {
    PathAddLine(*d, {ToDevice(d->State, x, y)}, false, true);
    d->State.Position = TPoint{x, y};
    return true;
  }
  // The start must be read before Position is overwritten below.
  const TPoint from = ToDevice(d->State, d->State.Position.X, d->State.Position.Y);
  const TPoint to = ToDevice(d->State, x, y);
  d->State.Position = TPoint{x, y};
  Target t;
  // The line has moved the current position even if there is no surface to paint on, so this
  // counts as success.
  if (!PrepareTarget(dc.Value, t)) return true;
  // A new painter for each call means that the dash pattern starts again with each LineTo;
  // Polyline uses one painter for all its segments.
  PenPainter pen(t);
  pen.Segment(from, to);
  pen.Finish();
  return true;
}

bool Polyline(HDC dc, const TPoint* points, int count) {
  if (points && count > 0 && IsRecording(dc.Value))
    RecordPoints(dc.Value, 4, points, static_cast<uint32_t>(count));
  // A path takes the points in device coordinates and nothing is painted. Unlike LineTo, this
  // leaves the current position alone.
  if (Dc* d = FindDc(dc.Value); d && points && count >= 2 && PathTakes(*d)) {
    std::vector<TPoint> pts;
    for (int i = 0; i < count; ++i) pts.push_back(ToDevice(d->State, points[i].X, points[i].Y));
    PathAddLine(*d, pts, false, false);
    return true;
  }
  Target t;
  if (!points || count < 2 || !PrepareTarget(dc.Value, t)) return false;
  PenPainter pen(t);
  const DcState& s = t.Context->State;
  for (int i = 0; i + 1 < count; ++i)
    pen.Segment(ToDevice(s, points[i].X, points[i].Y),
                ToDevice(s, points[i + 1].X, points[i + 1].Y));
  pen.Finish();
  return true;
}

bool Polygon(HDC dc, const TPoint* points, int count) {
  if (points && count > 0 && IsRecording(dc.Value))
    RecordPoints(dc.Value, 3, points, static_cast<uint32_t>(count));
  if (Dc* d = FindDc(dc.Value); d && points && count >= 2 && PathTakes(*d)) {
    std::vector<TPoint> pts;
    for (int i = 0; i < count; ++i) pts.push_back(ToDevice(d->State, points[i].X, points[i].Y));
    PathAddLine(*d, pts, true, false);
    return true;
  }
  Target t;
  if (!points || count < 2 || !PrepareTarget(dc.Value, t)) return false;
  std::vector<TPoint> pts;
  for (int i = 0; i < count; ++i)
    pts.push_back(ToDevice(t.Context->State, points[i].X, points[i].Y));
  // Filled first, so the outline lies on top where the two overlap.
  FillPolygon(t, pts, t.Context->State.PolyFillMode, ContextBrush(t),
              Rop2ToRop3(t.Context->State.Rop2));
  Outline(t, pts);
  return true;
}

bool Rectangle(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsRecording(dc.Value)) RecordShape(dc.Value, 43, left, top, right, bottom, {});
  // An open path needs points, and a rotated rectangle can't be described by a TRect, so both
  // cases go through the point list.
  if (Dc* d = FindDc(dc.Value); d && (d->Path.Open || MapRotates(d->State)))
    return DrawLogicalShape(dc, RectanglePoints(left, top, right, bottom));
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  const TRect r = Normalized(left, top, right, bottom);
  const TRect d = ToDevice(t.Context->State, r);
  const uint8_t rop = Rop2ToRop3(t.Context->State.Rop2);
  // Made just to learn whether the context has a pen that draws; Outline makes its own painter.
  PenPainter probe(t);
  if (probe.Null()) {
    // Without a pen the filled area is one pixel smaller on the right and at the bottom.
    PaintRect(t, TRect{d.Left, d.Top, d.Right - 1, d.Bottom - 1}, ContextBrush(t), rop);
    return true;
  }
  // Leaves a border of one pixel for the outline. For {0, 0, 10, 6} the fill covers x 1 to 8 and y
  // 1 to 4, and the outline runs through 0 and 9 and through 0 and 5, so a one-pixel pen and the
  // fill share no pixel.
  PaintRect(t, TRect{d.Left + 1, d.Top + 1, d.Right - 1, d.Bottom - 1}, ContextBrush(t), rop);
  if (d.Right <= d.Left || d.Bottom <= d.Top) return true;
  Outline(t, {TPoint{d.Left, d.Top}, TPoint{d.Right - 1, d.Top}, TPoint{d.Right - 1, d.Bottom - 1},
              TPoint{d.Left, d.Bottom - 1}});
  return true;
}

bool Ellipse(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsRecording(dc.Value)) RecordShape(dc.Value, 42, left, top, right, bottom, {});
  if (Dc* d = FindDc(dc.Value); d && (d->Path.Open || MapRotates(d->State)))
    return DrawLogicalShape(dc, EllipsePoints(left, top, right, bottom));
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  const TRect d = ToDevice(t.Context->State, Normalized(left, top, right, bottom));
  const int64_t w = int64_t{d.Right} - d.Left, h = int64_t{d.Bottom} - d.Top;
  if (w > kMaxSide * 4 || h > kMaxSide * 4) return false;
  if (w < 1 || h < 1) return true;
  // Row y holds the pixels whose centres lie inside: |2x + 1 - (l + r)| <= k(y). Only the rows
  // the clip box can show are computed (and one beyond each end, which the outline looks at).
  const int64_t n = h;
  const TRect clipBox = ClipBounds(t);
  // With the top at 0, a height of 10 and a clip from 3 to 6, this gives rows 2 up to but not
  // including 7.
  const int64_t firstRow = std::clamp<int64_t>(int64_t{clipBox.Top} - d.Top - 1, 0, n);
  const int64_t lastRow = std::clamp<int64_t>(int64_t{clipBox.Bottom} - d.Top + 1, 0, n);
  std::vector<std::pair<int64_t, int64_t>> rows(static_cast<size_t>(lastRow - firstRow));
  for (int64_t i = firstRow; i < lastRow; ++i) {
    const int64_t v = 2 * i + 1 - h;  // doubled distance of the centre from the middle row
    // The square of the row's width in doubled units, w * w * (h * h - v * v) / (h * h). Long
    // double is used because the products can exceed 64 bits; the loops after the root correct its
    // rounding.
    const long double q =
        static_cast<long double>(w) * w * (h * h - v * v) / (static_cast<long double>(h) * h);
    int64_t k = static_cast<int64_t>(std::sqrt(q));
    while (k > 0 && static_cast<long double>(k) * k * h * h >
                        static_cast<long double>(w) * w * (h * h - v * v))
      --k;
    while (static_cast<long double>(k + 1) * (k + 1) * h * h <=
           static_cast<long double>(w) * w * (h * h - v * v))
      ++k;
    // Solves |2x - sum| <= k. For a 4 by 4 ellipse at 0, sum is 3; row 0 has k = 2 and covers 1 to
    // 2, row 1 has k = 3 and covers 0 to 3.
    const int64_t sum = int64_t{d.Left} + d.Right - 1;
    rows[static_cast<size_t>(i - firstRow)] = {CeilDiv(-k + sum, 2), FloorDiv(k + sum, 2) + 1};  // [a, b)
  }
  const uint8_t rop = Rop2ToRop3(t.Context->State.Rop2);
  const Pattern brush = ContextBrush(t);
  PenPainter probe(t);
  if (probe.Null()) {
    for (int64_t i = firstRow; i < lastRow; ++i)
      if (rows[i - firstRow].first < rows[i - firstRow].second)
        PaintSpan(t, static_cast<int32_t>(d.Top + i), static_cast<int32_t>(rows[i - firstRow].first),
                  static_cast<int32_t>(rows[i - firstRow].second), brush, rop);
    return true;
  }
  // Outline: the ends of each row and the pixels not covered by the neighbouring rows.
  const Dc& dcState = *t.Context;
  // Can be used without a check: the probe above would have been null if the pen were missing.
  const Pen* penObject = FindPen(dcState.State.Pen.Value);
  const Pattern pen = MakeSolidPattern(t, ResolveColor(dcState, penObject->Log.lopnColor));
  // A row outside the computed range counts as empty, so the top and bottom rows of the ellipse
  // are drawn wholly with the pen.
  auto row = [&](int64_t i) {
    return i < firstRow || i >= lastRow ? std::pair<int64_t, int64_t>{0, 0}
                                        : rows[static_cast<size_t>(i - firstRow)];
  };
  for (int64_t i = firstRow; i < lastRow; ++i) {
    const auto [a, b] = rows[static_cast<size_t>(i - firstRow)];
    if (a >= b) continue;
    const auto up = row(i - 1), down = row(i + 1);
    // The brush gets the pixels that aren't at an end of the row and are covered both above and
    // below. In the 4 by 4 example row 1 gives 1 and 3: the brush paints pixels 1 and 2, the pen 0
    // and 3. The three spans don't overlap, so each pixel is painted once.
    const int64_t innerA = std::max({a + 1, up.first, down.first});
    const int64_t innerB = std::min({b - 1, up.second, down.second});
    const int32_t y = static_cast<int32_t>(d.Top + i);
    if (innerA < innerB) {
      PaintSpan(t, y, static_cast<int32_t>(innerA), static_cast<int32_t>(innerB), brush, rop);
      PaintSpan(t, y, static_cast<int32_t>(a), static_cast<int32_t>(innerA), pen, rop);
      PaintSpan(t, y, static_cast<int32_t>(innerB), static_cast<int32_t>(b), pen, rop);
    } else {
      PaintSpan(t, y, static_cast<int32_t>(a), static_cast<int32_t>(b), pen, rop);
    }
  }
  return true;
}

namespace {

// The device pixel (x, y) when it is visible.
bool VisiblePixel(const Target& t, int32_t x, int32_t y) {
  // The clip was cut to the surface by EffectiveClip, so a pixel that passes also lies within the
  // bitmap that ReadPixel and WritePixel access.
  for (const TRect& r : t.Clip)
    if (x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom) return true;
  return false;
}

}  // namespace

// Returns the colour as the surface can store it, which may differ from the one asked for on
// formats with fewer bits. A clipped pixel is left alone and gives CLR_INVALID.
COLORREF SetPixel(HDC dc, int32_t x, int32_t y, COLORREF color) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 15, {x, y, static_cast<int32_t>(color)});
  Target t;
  if (!PrepareTarget(dc.Value, t)) return CLR_INVALID;
  const TPoint p = ToDevice(t.Context->State, x, y);
  if (!VisiblePixel(t, p.X, p.Y)) return CLR_INVALID;
  const uint32_t native = t.Format->FromRgb(ResolveColor(*t.Context, color));
  WritePixel(*t.Surface, p.X, p.Y, native);
  return RgbToColorRef(t.Format->ToRgb(native));
}

bool SetPixelV(HDC dc, int32_t x, int32_t y, COLORREF color) {
  return SetPixel(dc, x, y, color) != CLR_INVALID;
}

// Reading obeys the clip as well: a pixel that exists in the bitmap but is clipped gives
// CLR_INVALID.
COLORREF GetPixel(HDC dc, int32_t x, int32_t y) {
  Target t;
  if (!PrepareTarget(dc.Value, t)) return CLR_INVALID;
  const TPoint p = ToDevice(t.Context->State, x, y);
  if (!VisiblePixel(t, p.X, p.Y)) return CLR_INVALID;
  return RgbToColorRef(t.Format->ToRgb(ReadPixel(*t.Surface, p.X, p.Y)));
}

}  // namespace qv::gdi
