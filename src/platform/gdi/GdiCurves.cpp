// Poly-shapes, Bezier curves, arcs, chords, pies, round rectangles and paths. Curves are
// flattened into polylines (device points) and drawn with the polygon filler and the pen.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Caps on the points of one call (a larger call is refused) and on the segments of one curve.
constexpr uint64_t kMaxPoints = 1u << 22;
constexpr int kMaxCurveSteps = 512;

// With a mapping the fractional point goes through it as it is. Without one it is rounded to whole
// units first, and the clamp to 2e9 comes before llround, whose result is unspecified for values
// it cannot represent.
TPoint DeviceOf(const DcState& s, double x, double y) {
  if (s.Mapped) return MapToDevice(s, x, y);
  return ToDevice(s, ClampCoord(std::llround(std::clamp(x, -2e9, 2e9))),
                  ClampCoord(std::llround(std::clamp(y, -2e9, 2e9))));
}

std::vector<TPoint> ToDevicePoints(const DcState& s, const std::vector<DPoint>& pts) {
  std::vector<TPoint> out;
  out.reserve(pts.size());
  for (const DPoint& p : pts) out.push_back(DeviceOf(s, p.X, p.Y));
  return out;
}

// Points of a cubic curve from a to d (device), a excluded.
void FlattenBezier(TPoint a, TPoint b, TPoint c, TPoint d, std::vector<TPoint>& out) {
  // The endpoints come in by value because Bezier passes out.back() as a, and a push_back into the
  // same vector may move its storage.
  const auto dist = [](TPoint p, TPoint q) {
    return std::hypot(static_cast<double>(q.X) - p.X, static_cast<double>(q.Y) - p.Y);
  };
  const double len = dist(a, b) + dist(b, c) + dist(c, d);
  // One segment for every 4 units of the control polygon's length, which is never shorter than the
  // curve: 100 units give 25 segments, 10 units give 2, and a curve whose points all coincide
  // still gives 1.
  const int steps = static_cast<int>(std::clamp(len / 4, 1.0, double{kMaxCurveSteps}));
  // Starting at 1 leaves out a, so chained curves do not repeat their joints. At i == steps, t is
  // 1 and u is 0, which makes the last point exactly d.
  for (int i = 1; i <= steps; ++i) {
    const double t = static_cast<double>(i) / steps, u = 1 - t;
    const double x = u * u * u * a.X + 3 * u * u * t * b.X + 3 * u * t * t * c.X + t * t * t * d.X;
    const double y = u * u * u * a.Y + 3 * u * u * t * b.Y + 3 * u * t * t * c.Y + t * t * t * d.Y;
    out.push_back(TPoint{ClampCoord(std::llround(x)), ClampCoord(std::llround(y))});
  }
}

// Segments for a full ellipse of the given size, the mean of both sides kept within 16 to 720: a
// 100 by 60 box gives 80. The absolute values let a caller pass the negative extents of an
// inverted box.
int CurveSteps(double w, double h) {
  return static_cast<int>(std::clamp((std::fabs(w) + std::fabs(h)) / 2, 16.0, 720.0));
}

// The arc of the box's ellipse from the ray through (xs, ys) to the ray through (xe, ye), in the
// context's arc direction (logical points, both ends included).
std::vector<DPoint> ArcPoints(const DcState& s, int32_t left, int32_t top, int32_t right,
                              int32_t bottom, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
  // The corners may come in any order. Taking minimum and maximum keeps both radii from being
  // negative, so a swapped box does not mirror the arc.
  const double l = std::min(left, right), r = std::max(left, right);
  const double t = std::min(top, bottom), b = std::max(top, bottom);
  const double cx = (l + r) / 2, cy = (t + b) / 2, rx = (r - l) / 2, ry = (b - t) / 2;
  // Angles measured counter-clockwise on screen (y grows downwards).
  const double a0 = std::atan2(cy - ys, xs - cx), a1 = std::atan2(cy - ye, xe - cx);
  // Both angles lie within half a turn of zero, so one added or subtracted turn is enough to give
  // the sweep the sign of its direction. Counter-clockwise from 90 to 0 degrees, -90 becomes 270.
  // Equal angles come out as a full turn and not as an empty arc, hence the comparisons that
  // include zero.
  double sweep = a1 - a0;
  const bool clockwise = s.ArcDirection == AD_CLOCKWISE;
  if (clockwise) {
    if (sweep >= 0) sweep -= 2 * std::numbers::pi;
  } else if (sweep <= 0) {
    sweep += 2 * std::numbers::pi;
  }
  // The arc gets its share of the full ellipse's segments: an 80 by 48 box has 64, so half a turn
  // gets 32. The minimum of 2 means that the result has at least three points, which lets ArcTo
  // read its last one unchecked.
  const int steps = std::max(2, static_cast<int>(CurveSteps(rx * 2, ry * 2) *
                                                 std::fabs(sweep) / (2 * std::numbers::pi)));
  std::vector<DPoint> pts;
  for (int i = 0; i <= steps; ++i) {
    const double a = a0 + sweep * i / steps;
    pts.push_back(DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return pts;
}

// Takes points already in device units. While a path is open they become a figure of it and
// nothing is drawn; otherwise the context's target is prepared and the line is stroked at once.
bool StrokeDevice(Dc& d, HDC dc, const std::vector<TPoint>& pts, bool closed) {
  if (d.Path.Open) {
    PathAddLine(d, pts, closed, false);
    return true;
  }
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  StrokeLines(t, {pts}, {static_cast<uint8_t>(closed)});
  return true;
}

// The 64-bit count lets callers pass a sum of many counts without truncation. Because zero is
// refused, callers may read points[0] and points[count - 1] afterwards.
bool ValidPoints(const TPoint* points, uint64_t count) {
  return points && count > 0 && count <= kMaxPoints;
}

}  // namespace

namespace detail {

// Corners in ring order, the first not repeated, as DrawLogicalShape closes the ring itself.
std::vector<DPoint> RectanglePoints(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  return {{double(left), double(top)},
          {double(right), double(top)},
          {double(right), double(bottom)},
          {double(left), double(bottom)}};
}

std::vector<DPoint> EllipsePoints(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  // Multiplying by a double first moves the sum out of 32-bit arithmetic, where two large
  // coordinates would overflow.
  const double cx = (double{1} * left + right) / 2, cy = (double{1} * top + bottom) / 2;
  const double rx = (double{1} * right - left) / 2, ry = (double{1} * bottom - top) / 2;
  const int steps = CurveSteps(rx * 2, ry * 2);
  std::vector<DPoint> pts;
  // The loop stops before a full turn, since that point would repeat the first one of the closed
  // ring.
  for (int i = 0; i < steps; ++i) {
    const double a = 2 * std::numbers::pi * i / steps;
    pts.push_back(DPoint{cx + rx * std::cos(a), cy - ry * std::sin(a)});
  }
  return pts;
}

// Shared end of the closed shapes: logical points become one device ring, which either joins the
// open path or is filled and stroked. It makes no record itself, so callers record the call
// beforehand.
bool DrawLogicalShape(HDC dc, const std::vector<DPoint>& points) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const std::vector<TPoint> pts = ToDevicePoints(d->State, points);
  if (d->Path.Open) {
    PathAddLine(*d, pts, true, false);
    return true;
  }
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  FillRings(t, {pts}, t.Context->State.PolyFillMode, ContextBrushOf(t),
            Rop2ToRop3(t.Context->State.Rop2));
  // Stroked after the fill, so that the outline is not painted over by the interior.
  StrokeLines(t, {pts}, {1});
  return true;
}

bool PathTakes(Dc& d) {
  return d.Path.Open;
}

// Figures and Closed run in parallel, one flag for each figure, so each change in the number of
// figures must be made to both. A figure of a single point stands for a move from which nothing
// has been drawn yet.
void PathMoveTo(Dc& d, TPoint device) {
  PathData& p = d.Path;
  if (!p.Figures.empty() && p.Figures.back().size() == 1)
    p.Figures.back()[0] = device;  // a move after a move replaces it
  else {
    p.Figures.push_back({device});
    p.Closed.push_back(0);
  }
}

// Either extends the last figure (fromCurrent, where closed is not looked at) or adds the points
// as a figure of their own. Empty input and additions over the cap are dropped without a report to
// the caller.
void PathAddLine(Dc& d, const std::vector<TPoint>& device, bool closed, bool fromCurrent) {
  PathData& p = d.Path;
  if (device.empty() || p.Figures.size() > kMaxPoints) return;
  if (fromCurrent) {
    if (p.Figures.empty() || p.Closed.back())
      PathMoveTo(d, ToDevice(d.State, d.State.Position.X, d.State.Position.Y));
    auto& f = p.Figures.back();
    if (f.size() + device.size() > kMaxPoints) return;
    f.insert(f.end(), device.begin(), device.end());
    return;
  }
  // An open figure of one point is a move that no line followed. The new figure has its own start,
  // so the leftover point is removed, together with its flag.
  if (!p.Figures.empty() && p.Figures.back().size() == 1 && !p.Closed.back()) {
    p.Figures.pop_back();
    p.Closed.pop_back();
  }
  p.Figures.push_back(device);
  p.Closed.push_back(closed ? 1 : 0);
}

}  // namespace detail

bool PolyPolygon(HDC dc, const TPoint* points, const int32_t* counts, int polygons) {
  if (!points || !counts || polygons <= 0 || static_cast<uint64_t>(polygons) > kMaxPoints)
    return false;
  // Summed in 64 bits: at most 2^22 polygons of fewer than 2^31 points stay below 2^53, so the
  // total cannot wrap round and slip under the cap.
  uint64_t total = 0;
  for (int i = 0; i < polygons; ++i) {
    if (counts[i] < 0) return false;
    total += static_cast<uint64_t>(counts[i]);
  }
  if (!ValidPoints(points, total)) return false;
  // Recorded only after validation, when no count is negative and the conversion to unsigned keeps
  // the values. The record takes the logical points, before the context's mapping is applied.
  if (IsRecording(dc.Value)) {
    std::vector<uint32_t> c(counts, counts + polygons);
    RecordPolyPoints(dc.Value, 8, points, c.data(), static_cast<uint32_t>(polygons));
  }
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  std::vector<std::vector<TPoint>> rings;
  // One pointer runs on through all polygons: with counts 3 and 4, the first ring takes points 0
  // to 2 and the second points 3 to 6.
  const TPoint* p = points;
  for (int i = 0; i < polygons; ++i) {
    std::vector<TPoint> ring;
    for (int32_t k = 0; k < counts[i]; ++k, ++p) ring.push_back(ToDevice(d->State, p->X, p->Y));
    rings.push_back(std::move(ring));
  }
  if (d->Path.Open) {
    for (const auto& r : rings) PathAddLine(*d, r, true, false);
    return true;
  }
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  // All rings go into a single call, so that the polygon fill mode applies to them as one shape
  // and not to each ring alone.
  FillRings(t, rings, d->State.PolyFillMode, ContextBrushOf(t), Rop2ToRop3(d->State.Rop2));
  StrokeLines(t, rings, std::vector<uint8_t>(rings.size(), 1));
  return true;
}

bool PolyPolyline(HDC dc, const TPoint* points, const uint32_t* counts, uint32_t lines) {
  if (!points || !counts || lines == 0 || lines > kMaxPoints) return false;
  uint64_t total = 0;
  for (uint32_t i = 0; i < lines; ++i) total += counts[i];
  if (!ValidPoints(points, total)) return false;
  if (IsRecording(dc.Value)) RecordPolyPoints(dc.Value, 7, points, counts, lines);
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  std::vector<std::vector<TPoint>> polylines;
  const TPoint* p = points;
  for (uint32_t i = 0; i < lines; ++i) {
    std::vector<TPoint> line;
    for (uint32_t k = 0; k < counts[i]; ++k, ++p) line.push_back(ToDevice(d->State, p->X, p->Y));
    polylines.push_back(std::move(line));
  }
  // Each line becomes a separate open figure; lines with a count of zero are skipped by
  // PathAddLine.
  if (d->Path.Open) {
    for (const auto& l : polylines) PathAddLine(*d, l, false, false);
    return true;
  }
  Target t;
  if (!PrepareTarget(dc.Value, t)) return false;
  StrokeLines(t, polylines, {});
  return true;
}

bool PolylineTo(HDC dc, const TPoint* points, uint32_t count) {
  if (!ValidPoints(points, count)) return false;
  if (IsRecording(dc.Value)) RecordPoints(dc.Value, 6, points, count);
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  // The starting point must be taken before Position is overwritten below. Position is held in
  // logical units and converted at each use.
  std::vector<TPoint> pts{ToDevice(d->State, d->State.Position.X, d->State.Position.Y)};
  for (uint32_t i = 0; i < count; ++i) pts.push_back(ToDevice(d->State, points[i].X, points[i].Y));
  d->State.Position = points[count - 1];
  if (d->Path.Open) {
    PathAddLine(*d, std::vector<TPoint>(pts.begin() + 1, pts.end()), false, true);
    return true;
  }
  return StrokeDevice(*d, dc, pts, false);
}

namespace {

// Chains cubic curves, each starting where the last one ended. Without fromCurrent, points[0] is
// the start and n curves need 3n + 1 points; with it, the start is the current position and 3n
// points are enough. The callers check the count, and only the fromCurrent form moves the current
// position.
bool Bezier(HDC dc, const TPoint* points, uint32_t count, bool fromCurrent) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const DcState& s = d->State;
  std::vector<TPoint> dev;
  TPoint start;
  uint32_t i = 0;
  if (fromCurrent) {
    start = ToDevice(s, s.Position.X, s.Position.Y);
  } else {
    start = ToDevice(s, points[0].X, points[0].Y);
    i = 1;
  }
  std::vector<TPoint> out{start};
  for (; i + 3 <= count; i += 3) {
    FlattenBezier(out.back(), ToDevice(s, points[i].X, points[i].Y),
                  ToDevice(s, points[i + 1].X, points[i + 1].Y),
                  ToDevice(s, points[i + 2].X, points[i + 2].Y), out);
  }
  if (fromCurrent) d->State.Position = points[count - 1];
  if (d->Path.Open) {
    if (fromCurrent)
      PathAddLine(*d, std::vector<TPoint>(out.begin() + 1, out.end()), false, true);
    else
      PathAddLine(*d, out, false, false);
    return true;
  }
  return StrokeDevice(*d, dc, out, false);
}

}  // namespace

bool PolyBezier(HDC dc, const TPoint* points, uint32_t count) {
  // Accepts 1, 4, 7 and so on: a start and three points for each curve. A single point passes and
  // flattens to just that point.
  if (!ValidPoints(points, count) || count % 3 != 1) return false;
  if (IsRecording(dc.Value)) RecordPoints(dc.Value, 2, points, count);
  return Bezier(dc, points, count, false);
}

bool PolyBezierTo(HDC dc, const TPoint* points, uint32_t count) {
  if (!ValidPoints(points, count) || count % 3 != 0) return false;
  if (IsRecording(dc.Value)) RecordPoints(dc.Value, 5, points, count);
  return Bezier(dc, points, count, true);
}

bool RoundRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t width,
               int32_t height) {
  if (IsRecording(dc.Value)) RecordShape(dc.Value, 44, left, top, right, bottom, {width, height});
  const double l = std::min(left, right), r = std::max(left, right);
  const double t = std::min(top, bottom), b = std::max(top, bottom);
  // Width and height are those of the whole corner ellipse, so the radii are half of them, capped
  // at half the box to keep opposite corners from overlapping: a width of 300 on a box 100 wide
  // gives a radius of 50.
  const double rx = std::min(std::fabs(double{1} * width) / 2, (r - l) / 2);
  const double ry = std::min(std::fabs(double{1} * height) / 2, (b - t) / 2);
  if (rx <= 0 || ry <= 0) return Rectangle(dc, left, top, right, bottom);
  // Each corner takes a quarter of the ellipse's segments: 40 by 40 corners have 40 in all, so 10
  // each.
  const int steps = std::max(4, CurveSteps(rx * 2, ry * 2) / 4);
  std::vector<DPoint> pts;
  // The order top right, top left, bottom left, bottom right matches the quarter turns below.
  // Corner 0 runs from (r, t + ry) to (r - rx, t), and corner 1 begins at (l + rx, t); the
  // straight sides are simply the joins between one corner's last point and the next one's first.
  const DPoint centres[4] = {{r - rx, t + ry}, {l + rx, t + ry}, {l + rx, b - ry}, {r - rx, b - ry}};
  for (int q = 0; q < 4; ++q)
    for (int i = 0; i <= steps; ++i) {
      const double a = std::numbers::pi / 2 * (q + static_cast<double>(i) / steps);
      pts.push_back(DPoint{centres[q].X + rx * std::cos(a), centres[q].Y - ry * std::sin(a)});
    }
  const bool recording = IsRecording(dc.Value);
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  // The call has been recorded above, so recording is off while the shape is drawn and then
  // returns to its former state. An early return added in between would have to restore it too.
  d->Recording = false;
  const bool ok = DrawLogicalShape(dc, pts);
  d->Recording = recording;
  return ok;
}

bool Arc(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
         int32_t xe, int32_t ye) {
  if (IsRecording(dc.Value)) RecordShape(dc.Value, 45, left, top, right, bottom, {xs, ys, xe, ye});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const auto pts = ToDevicePoints(d->State, ArcPoints(d->State, left, top, right, bottom, xs, ys, xe, ye));
  return StrokeDevice(*d, dc, pts, false);
}

bool ArcTo(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs,
           int32_t ys, int32_t xe, int32_t ye) {
  if (IsRecording(dc.Value)) RecordShape(dc.Value, 55, left, top, right, bottom, {xs, ys, xe, ye});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const auto logical = ArcPoints(d->State, left, top, right, bottom, xs, ys, xe, ye);
  // The line begins at the current position, so a straight segment joins it to the start of the
  // arc.
  std::vector<TPoint> pts{ToDevice(d->State, d->State.Position.X, d->State.Position.Y)};
  for (const TPoint& p : ToDevicePoints(d->State, logical)) pts.push_back(p);
  // The position moves to the computed end of the arc, rounded to whole logical units, and not to
  // (xe, ye), which only gives a direction.
  d->State.Position = TPoint{ClampCoord(std::llround(logical.back().X)),
                             ClampCoord(std::llround(logical.back().Y))};
  if (d->Path.Open) {
    PathAddLine(*d, std::vector<TPoint>(pts.begin() + 1, pts.end()), false, true);
    return true;
  }
  return StrokeDevice(*d, dc, pts, false);
}

namespace {

bool ClosedArc(HDC dc, uint32_t record, bool pie, int32_t left, int32_t top, int32_t right,
               int32_t bottom, int32_t xs, int32_t ys, int32_t xe, int32_t ye) {
  if (IsRecording(dc.Value))
    RecordShape(dc.Value, record, left, top, right, bottom, {xs, ys, xe, ye});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  std::vector<DPoint> pts = ArcPoints(d->State, left, top, right, bottom, xs, ys, xe, ye);
  // DrawLogicalShape joins the last point to the first. Without the centre that edge is the chord;
  // with it, the ring closes along two radii.
  if (pie) pts.push_back(DPoint{(double{1} * left + right) / 2, (double{1} * top + bottom) / 2});
  const bool recording = d->Recording;
  d->Recording = false;
  const bool ok = DrawLogicalShape(dc, pts);
  d->Recording = recording;
  return ok;
}

}  // namespace

bool Chord(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs,
           int32_t ys, int32_t xe, int32_t ye) {
  return ClosedArc(dc, 46, false, left, top, right, bottom, xs, ys, xe, ye);
}

bool Pie(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t xs, int32_t ys,
         int32_t xe, int32_t ye) {
  return ClosedArc(dc, 47, true, left, top, right, bottom, xs, ys, xe, ye);
}

bool BeginPath(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 59, {});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  // Starting again discards whatever an earlier path had collected, finished or not.
  d->Path = PathData();
  d->Path.Open = true;
  return true;
}

bool EndPath(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 60, {});
  Dc* d = FindDc(dc.Value);
  if (!d || !d->Path.Open) return false;
  d->Path.Open = false;
  // Open makes drawing calls collect points, while Ready lets DrawPath use the result. A path is
  // drawn only after this step has changed one for the other.
  d->Path.Ready = true;
  return true;
}

bool AbortPath(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 68, {});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  d->Path = PathData();
  return true;
}

bool CloseFigure(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 61, {});
  Dc* d = FindDc(dc.Value);
  if (!d || !d->Path.Open || d->Path.Figures.empty()) return false;
  // Only the flag changes; no point is added. PathAddLine looks at it before it extends the
  // figure.
  d->Path.Closed.back() = 1;
  return true;
}

namespace {

bool DrawPath(HDC dc, uint32_t record, bool fill, bool stroke) {
  if (IsRecording(dc.Value)) {
    // The bounds field is informational; the player does not use it.
    RecordValues(dc.Value, record, {0, 0, -1, -1});
  }
  Dc* d = FindDc(dc.Value);
  if (!d || !d->Path.Ready) return false;
  // The path is taken out and reset before drawing, so it can be used once only, even when no
  // target can be prepared.
  const PathData path = std::move(d->Path);
  d->Path = PathData();
  Target t;
  if (!PrepareTarget(dc.Value, t)) return true;
  // The fill receives the figures without their closed flags, while the stroke below needs the
  // flags to tell closed figures from open ones.
  if (fill)
    FillRings(t, path.Figures, d->State.PolyFillMode, ContextBrushOf(t),
              Rop2ToRop3(d->State.Rop2));
  if (stroke) StrokeLines(t, path.Figures, path.Closed);
  return true;
}

}  // namespace

bool FillPath(HDC dc) {
  return DrawPath(dc, 62, true, false);
}
bool StrokePath(HDC dc) {
  return DrawPath(dc, 64, false, true);
}
bool StrokeAndFillPath(HDC dc) {
  return DrawPath(dc, 63, true, true);
}

int SetDIBitsToDevice(HDC dc, int32_t x, int32_t y, uint32_t width, uint32_t height, int32_t srcX,
                      int32_t srcY, uint32_t startScan, uint32_t lines, const void* bits,
                      const BITMAPINFO* info, uint32_t usage) {
  if (IsRecording(dc.Value))
    RecordDibToDevice(dc.Value, x, y, width, height, srcX, srcY, startScan, lines, bits, info,
                      usage);
  Dc* d = FindDc(dc.Value);
  if (!d || !bits || !info || usage != DIB_RGB_COLORS || lines == 0 || width > INT32_MAX ||
      height > INT32_MAX || lines > INT32_MAX || startScan > INT32_MAX)
    return 0;
  const int32_t imageWidth = info->bmiHeader.biWidth;
  const bool topDown = info->bmiHeader.biHeight < 0;
  // The rows [r0, r1) of the source rectangle that the given scans hold.
  const int64_t r0 = std::max<int64_t>(srcY, startScan);
  // Example: srcY 10, height 20 and scans 0 to 15 give rows 10 to 15. The sums are made in 64 bits
  // because a 32-bit one could wrap.
  const int64_t r1 = std::min<int64_t>(int64_t{srcY} + height, int64_t{startScan} + lines);
  const int64_t c0 = std::max<int64_t>(srcX, 0);
  const int64_t c1 = std::min<int64_t>(int64_t{srcX} + width, imageWidth);
  if (r0 >= r1 || c0 >= c1) return static_cast<int>(lines);
  BITMAPINFO part = *info;
  // The header copy describes just the scans passed in, with the sign keeping the row order. The
  // cast cannot overflow, as lines was checked against INT32_MAX.
  part.bmiHeader.biHeight = topDown ? -static_cast<int32_t>(lines) : static_cast<int32_t>(lines);
  part.bmiHeader.biSizeImage = 0;
  // Bottom-up rows count from the lower edge, so the rows above r1 become a gap at the top: in the
  // example, 10 + 20 - 16 puts the six rows at y + 14 to y + 19. Top-down rows shift by the ones
  // skipped before r0.
  const int64_t destY = topDown ? y + (r0 - srcY) : y + (int64_t{srcY} + height - r1);
  const int64_t destX = x + (c0 - srcX);
  const bool recording = d->Recording;
  // StretchDIBits records calls as well, and this one already has its own record.
  d->Recording = false;
  // The source row is relative to the first scan supplied, since the copied header knows nothing
  // of startScan.
  const int rows = StretchDIBits(
      dc, ClampCoord(destX), ClampCoord(destY), static_cast<int32_t>(c1 - c0),
      static_cast<int32_t>(r1 - r0), static_cast<int32_t>(c0), static_cast<int32_t>(r0 - startScan),
      static_cast<int32_t>(c1 - c0), static_cast<int32_t>(r1 - r0), bits, &part, usage, SRCCOPY);
  // The context is looked up afresh by its handle, and the flag is restored only if it is still
  // found.
  if (Dc* again = FindDc(dc.Value)) again->Recording = recording;
  // The row count passed on is never zero on success, so zero means failure. The caller gets the
  // number of scans supplied, not the number of rows drawn.
  return rows ? static_cast<int>(lines) : 0;
}

}  // namespace qv::gdi
