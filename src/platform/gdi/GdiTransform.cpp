// Mapping modes, window and viewport extents, the world transform, and text drawn under a
// mapping (the font and advances scaled to device units).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "platform/gdi/GdiInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Keeps the coordinate mapping of a drawing context and converts points through it in both
// directions. The setters find the context by its handle, check the request against the mapping or
// graphics mode and change the stored state; after a change of mapping mode or world transform,
// Refresh must bring the cached Mapped flag up to date. The conversions take their axis scales
// from PageScale and apply the world transform first, then window to viewport, then the context's
// origin. Text under a mapping is drawn by switching the context to plain device units for one
// call and putting the state back.
bool IsIdentity(const XFORM& x) {
  return x == XFORM();
}

// Logical units per inch of the fixed mapping modes (0: not a fixed mode).
int UnitsPerInch(int mode) {
  // An inch is 25.4 mm, so a mode that counts tenths of a millimetre has 254 units per inch. The
  // zero for other modes doubles as the test for a fixed mode in PageScale and SetMapMode.
  switch (mode) {
    case MM_LOMETRIC:
      return 254;
    case MM_HIMETRIC:
      return 2540;
    case MM_LOENGLISH:
      return 100;
    case MM_HIENGLISH:
      return 1000;
    case MM_TWIPS:
      return 1440;
    default:
      return 0;
  }
}

// Device units per page unit along x and y (signed).
void PageScale(const DcState& s, double& sx, double& sy) {
  if (s.MapMode == MM_TEXT) {
    sx = sy = 1;
  } else if (const int units = UnitsPerInch(s.MapMode)) {
    // Both axes take the horizontal resolution. At 96 pixels per inch a twip is 96 / 1440 pixels,
    // so 720 units become 48; y is negative because these modes count upwards.
    const double ppi = GetDeviceCaps(GetScreenDC(), LOGPIXELSX);
    sx = ppi / units;
    sy = -ppi / units;
  } else {
    // The window extents must not be zero here. SetExtent and ScaleExtent refuse zeros, and
    // Isotropize keeps at least 1.
    sx = static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx;
    sy = static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy;
  }
}

void Refresh(DcState& s) {
  // Mapped is a cached answer, so it must be recomputed after a change to MapMode or World.
  // Shifted origins alone do not set it.
  s.Mapped = s.MapMode != MM_TEXT || !IsIdentity(s.World);
}

// Isotropic mode: the viewport extent shrinks so that both axes scale alike.
void Isotropize(DcState& s) {
  if (s.MapMode != MM_ISOTROPIC) return;
  const double sx = std::fabs(static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx);
  const double sy = std::fabs(static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy);
  // The new extent keeps the sign of the old one, so a flipped axis stays flipped, and is at least
  // 1 so that later divisions hold.
  const auto fit = [](int32_t window, double scale, int32_t sign) {
    const double v = std::clamp(std::fabs(window * scale), 1.0, 1e9);
    return static_cast<int32_t>(std::lround(v)) * (sign < 0 ? -1 : 1);
  };
  // The axis with the larger scale gives way. A window of 100 x 100 with a viewport of 200 x 50
  // has scales 2 and 0.5, so the viewport width becomes 50.
  if (sx < sy)
    s.ViewportExt.cy = fit(s.WindowExt.cy, sx, s.ViewportExt.cy);
  else if (sy < sx)
    s.ViewportExt.cx = fit(s.WindowExt.cx, sy, s.ViewportExt.cx);
}

int32_t RoundCoord(double v) {
  if (!(v == v)) return 0;  // NaN
  // Clamped before rounding because llround has no defined result for values beyond 64 bits;
  // ClampCoord then narrows the integer.
  return ClampCoord(static_cast<int64_t>(std::llround(std::clamp(v, -4e9, 4e9))));
}

bool ValidTransform(const XFORM& x) {
  const float v[6] = {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy};
  for (float f : v)
    if (!std::isfinite(f) || std::fabs(f) > 1e9f) return false;
  // A determinant near zero means the transform flattens the plane and cannot be inverted, which
  // MapToLogical needs.
  const double det = static_cast<double>(x.eM11) * x.eM22 - static_cast<double>(x.eM12) * x.eM21;
  return std::fabs(det) > 1e-12;
}

bool SetExtent(HDC dc, TSize DcState::*field, int32_t x, int32_t y, TSize* old) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  // The old extent is reported before the checks below, so the caller gets it even when nothing
  // changes.
  if (old) *old = d->State.*field;
  // Extents are adjustable only in the two scalable modes; elsewhere the call succeeds without
  // effect. Those two modes are already mapped, so no Refresh is needed after the change.
  if (d->State.MapMode != MM_ISOTROPIC && d->State.MapMode != MM_ANISOTROPIC) return true;
  if (x == 0 || y == 0) return false;
  d->State.*field = TSize{x, y};
  Isotropize(d->State);
  return true;
}

bool ScaleExtent(HDC dc, TSize DcState::*field, int32_t xn, int32_t xd, int32_t yn, int32_t yd,
                 TSize* old) {
  Dc* d = FindDc(dc.Value);
  if (!d || xd == 0 || yd == 0) return false;
  const TSize e = d->State.*field;
  if (old) *old = e;
  if (d->State.MapMode != MM_ISOTROPIC && d->State.MapMode != MM_ANISOTROPIC) return true;
  // Multiplying first in 64 bits keeps precision and cannot overflow. The division truncates: 3 *
  // 1 / 2 gives 1, while 1 * 1 / 2 gives 0 and is refused below.
  const int64_t x = int64_t{e.cx} * xn / xd, y = int64_t{e.cy} * yn / yd;
  if (x == 0 || y == 0 || std::llabs(x) > INT32_MAX || std::llabs(y) > INT32_MAX) return false;
  d->State.*field = TSize{static_cast<int32_t>(x), static_cast<int32_t>(y)};
  Isotropize(d->State);
  return true;
}

}  // namespace

namespace detail {

TPoint MapToDevice(const DcState& s, double x, double y) {
  const XFORM& w = s.World;
  // World transform first, page mapping second: the window origin is in page units and must be
  // subtracted before scaling, the viewport and context origins are in pixels and are added after
  // it.
  const double wx = x * w.eM11 + y * w.eM21 + w.eDx;
  const double wy = x * w.eM12 + y * w.eM22 + w.eDy;
  double sx, sy;
  PageScale(s, sx, sy);
  return TPoint{RoundCoord((wx - s.WindowOrg.X) * sx + s.ViewportOrg.X + s.DcOrg.X),
                RoundCoord((wy - s.WindowOrg.Y) * sy + s.ViewportOrg.Y + s.DcOrg.Y)};
}

XFORM StateTransform(const DcState& s) {
  double sx, sy;
  PageScale(s, sx, sy);
  XFORM page;
  page.eM11 = static_cast<float>(sx);
  page.eM22 = static_cast<float>(sy);
  // The same page mapping as in MapToDevice as a matrix, but without DcOrg, so the result is
  // relative to the context's own origin.
  page.eDx = static_cast<float>(s.ViewportOrg.X - s.WindowOrg.X * sx);
  page.eDy = static_cast<float>(s.ViewportOrg.Y - s.WindowOrg.Y * sy);
  XFORM out;
  CombineTransform(&out, &s.World, &page);
  return out;
}

TPoint MapToLogical(const DcState& s, int32_t x, int32_t y) {
  double sx, sy;
  PageScale(s, sx, sy);
  // Undoes MapToDevice from the outside in. Multiplying by a double moves the subtraction out of
  // 32-bit integers, where it could overflow.
  const double px = (x - double{1} * s.ViewportOrg.X - s.DcOrg.X) / sx + s.WindowOrg.X;
  const double py = (y - double{1} * s.ViewportOrg.Y - s.DcOrg.Y) / sy + s.WindowOrg.Y;
  const XFORM& w = s.World;
  const double det = double{w.eM11} * w.eM22 - double{w.eM12} * w.eM21;
  // Without an inverse for the world transform, the page coordinates are the answer.
  if (std::fabs(det) < 1e-12) return TPoint{RoundCoord(px), RoundCoord(py)};
  const double ux = px - w.eDx, uy = py - w.eDy;
  return TPoint{RoundCoord((ux * w.eM22 - uy * w.eM21) / det),
                RoundCoord((uy * w.eM11 - ux * w.eM12) / det)};
}

double MapScaleX(const DcState& s) {
  double sx, sy;
  PageScale(s, sx, sy);
  // The length of a transformed unit step along x, so a rotation does not change it. The sign is
  // lost here; MapFlipsX reports it.
  return std::fabs(sx) * std::hypot(s.World.eM11, s.World.eM12);
}

double MapScaleY(const DcState& s) {
  double sx, sy;
  PageScale(s, sx, sy);
  return std::fabs(sy) * std::hypot(s.World.eM21, s.World.eM22);
}

bool MapFlipsX(const DcState& s) {
  double sx, sy;
  PageScale(s, sx, sy);
  // Judged from the diagonal element alone, so it describes mirroring only for transforms without
  // rotation.
  return sx * s.World.eM11 < 0;
}

bool MapFlipsY(const DcState& s) {
  double sx, sy;
  PageScale(s, sx, sy);
  return sy * s.World.eM22 < 0;
}

bool MapRotates(const DcState& s) {
  // True for shears as well as rotations.
  return s.World.eM12 != 0 || s.World.eM21 != 0;
}

}  // namespace detail

int SetMapMode(HDC dc, int mode) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 17, {mode});
  Dc* d = FindDc(dc.Value);
  if (!d || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
  DcState& s = d->State;
  const int old = s.MapMode;
  s.MapMode = mode;
  if (const int units = UnitsPerInch(mode)) {
    const int ppi = GetDeviceCaps(GetScreenDC(), LOGPIXELSX);
    // The extents are stored to match the scale PageScale computes, so the getters report them and
    // a later switch to a scalable mode starts from them.
    s.WindowExt = TSize{units, units};
    s.ViewportExt = TSize{ppi, -ppi};
  } else if (mode == MM_TEXT) {
    s.WindowExt = s.ViewportExt = TSize{1, 1};
  } else if (old != MM_ISOTROPIC && old != MM_ANISOTROPIC && old != MM_TEXT) {
    // From a fixed mode the extents stay as that mode had them.
  }
  // Has an effect only when the new mode is isotropic: the extents carried over are then evened
  // out at once.
  Isotropize(s);
  Refresh(s);
  return old;
}

int GetMapMode(HDC dc) {
  const Dc* d = FindDc(dc.Value);
  return d ? d->State.MapMode : 0;
}

bool SetWindowExtEx(HDC dc, int32_t x, int32_t y, TSize* old) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 9, {x, y});
  return SetExtent(dc, &DcState::WindowExt, x, y, old);
}
bool GetWindowExtEx(HDC dc, TSize* extent) {
  const Dc* d = FindDc(dc.Value);
  if (!d || !extent) return false;
  *extent = d->State.WindowExt;
  return true;
}
bool SetViewportExtEx(HDC dc, int32_t x, int32_t y, TSize* old) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 11, {x, y});
  return SetExtent(dc, &DcState::ViewportExt, x, y, old);
}
bool GetViewportExtEx(HDC dc, TSize* extent) {
  const Dc* d = FindDc(dc.Value);
  if (!d || !extent) return false;
  *extent = d->State.ViewportExt;
  return true;
}
bool ScaleWindowExtEx(HDC dc, int32_t xn, int32_t xd, int32_t yn, int32_t yd, TSize* old) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 32, {xn, xd, yn, yd});
  return ScaleExtent(dc, &DcState::WindowExt, xn, xd, yn, yd, old);
}
bool ScaleViewportExtEx(HDC dc, int32_t xn, int32_t xd, int32_t yn, int32_t yd, TSize* old) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 31, {xn, xd, yn, yd});
  return ScaleExtent(dc, &DcState::ViewportExt, xn, xd, yn, yd, old);
}

bool OffsetWindowOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const TPoint o = d->State.WindowOrg;
  if (old) *old = o;
  // Passed on as an absolute origin, with the sum taken in 64 bits and clamped. The old origin has
  // been reported already, hence the null pointer.
  return SetWindowOrgEx(dc, ClampCoord(int64_t{o.X} + dx), ClampCoord(int64_t{o.Y} + dy), nullptr);
}

bool OffsetViewportOrgEx(HDC dc, int32_t dx, int32_t dy, TPoint* old) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const TPoint o = d->State.ViewportOrg;
  if (old) *old = o;
  return SetViewportOrgEx(dc, ClampCoord(int64_t{o.X} + dx), ClampCoord(int64_t{o.Y} + dy),
                          nullptr);
}

int SetGraphicsMode(HDC dc, int mode) {
  Dc* d = FindDc(dc.Value);
  // The advanced mode is the gate for world transforms: SetWorldTransform and ModifyWorldTransform
  // fail without it.
  if (!d || (mode != GM_COMPATIBLE && mode != GM_ADVANCED)) return 0;
  // Back to the compatible mode only with an identity world transform, as the classic call.
  if (mode == GM_COMPATIBLE && !IsIdentity(d->State.World)) return 0;
  const int old = d->State.GraphicsMode;
  d->State.GraphicsMode = mode;
  return old;
}

int GetGraphicsMode(HDC dc) {
  const Dc* d = FindDc(dc.Value);
  return d ? d->State.GraphicsMode : 0;
}

bool CombineTransform(XFORM* out, const XFORM* a, const XFORM* b) {
  if (!out || !a || !b) return false;
  // Applies a first, then b. Scaling by 2 and then moving by 10 gives eDx 10; the other order
  // gives 20. Building the result in a local lets out be the same object as a or b.
  XFORM r;
  r.eM11 = a->eM11 * b->eM11 + a->eM12 * b->eM21;
  r.eM12 = a->eM11 * b->eM12 + a->eM12 * b->eM22;
  r.eM21 = a->eM21 * b->eM11 + a->eM22 * b->eM21;
  r.eM22 = a->eM21 * b->eM12 + a->eM22 * b->eM22;
  r.eDx = a->eDx * b->eM11 + a->eDy * b->eM21 + b->eDx;
  r.eDy = a->eDx * b->eM12 + a->eDy * b->eM22 + b->eDy;
  *out = r;
  return true;
}

bool SetWorldTransform(HDC dc, const XFORM* xform) {
  if (xform && IsRecording(dc.Value)) RecordTransform(dc.Value, 35, *xform, 0);
  Dc* d = FindDc(dc.Value);
  // On failure the world transform in force stays as it was.
  if (!d || !xform || d->State.GraphicsMode != GM_ADVANCED || !ValidTransform(*xform)) return false;
  d->State.World = *xform;
  Refresh(d->State);
  return true;
}

bool ModifyWorldTransform(HDC dc, const XFORM* xform, uint32_t mode) {
  if (IsRecording(dc.Value)) RecordTransform(dc.Value, 36, xform ? *xform : XFORM(), mode);
  Dc* d = FindDc(dc.Value);
  if (!d || d->State.GraphicsMode != GM_ADVANCED) return false;
  // Starts as the identity, so MWT_IDENTITY has nothing to compute and accepts a null transform.
  XFORM r;
  switch (mode) {
    case MWT_IDENTITY:
      break;
    case MWT_LEFTMULTIPLY:
      if (!xform) return false;
      // Left: the new transform acts before the current one. Right, below, is the reverse.
      CombineTransform(&r, xform, &d->State.World);
      break;
    case MWT_RIGHTMULTIPLY:
      if (!xform) return false;
      CombineTransform(&r, &d->State.World, xform);
      break;
    case MWT_SET:
      if (!xform) return false;
      r = *xform;
      break;
    default:
      return false;
  }
  // The product is checked too, since two valid transforms can multiply to one that is too large
  // or nearly singular.
  if (!ValidTransform(r)) return false;
  d->State.World = r;
  Refresh(d->State);
  return true;
}

bool GetWorldTransform(HDC dc, XFORM* xform) {
  const Dc* d = FindDc(dc.Value);
  if (!d || !xform) return false;
  *xform = d->State.World;
  return true;
}

int SetArcDirection(HDC dc, int direction) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 57, {direction});
  Dc* d = FindDc(dc.Value);
  if (!d || (direction != AD_COUNTERCLOCKWISE && direction != AD_CLOCKWISE)) return 0;
  const int old = d->State.ArcDirection;
  d->State.ArcDirection = direction;
  return old;
}

int GetArcDirection(HDC dc) {
  const Dc* d = FindDc(dc.Value);
  return d ? d->State.ArcDirection : 0;
}

int OffsetClipRgn(HDC dc, int32_t dx, int32_t dy) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 26, {dx, dy});
  Dc* d = FindDc(dc.Value);
  if (!d) return ERROR;
  if (!d->State.HasClip) return SIMPLEREGION;
  // The clip is held in device coordinates, so the logical offset is mapped as the difference of
  // two points, which cancels the origins. At a scale of 0.5 an offset of 10 moves the clip by 5.
  const TPoint a = ToDevice(d->State, 0, 0), b = ToDevice(d->State, dx, dy);
  const int64_t ox = int64_t{b.X} - a.X, oy = int64_t{b.Y} - a.Y;
  for (TRect& r : d->State.Clip)
    r = TRect{ClampCoord(r.Left + ox), ClampCoord(r.Top + oy), ClampCoord(r.Right + ox),
              ClampCoord(r.Bottom + oy)};
  return RegionType(d->State.Clip);
}

namespace detail {

// Text under a mapping: drawn in device units with the font scaled to the mapping, then the
// context's state put back.
bool MappedTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                   const char16_t* text, uint32_t count, const int32_t* dx) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const Font* font = FindFont(d->State.Font.Value);
  if (!font) return false;
  // The copy serves twice: the conversions below read it after the live state has changed, and the
  // state is restored from it.
  const DcState saved = d->State;
  const double scaleX = MapScaleX(saved), scaleY = MapScaleY(saved);
  LOGFONTA scaled = font->Log;
  scaled.lfHeight = static_cast<int32_t>(
      std::clamp(std::lround(font->Log.lfHeight * scaleY), -4096L, 4096L));
  // A height of 0 would ask for the default size, so a tiny font stays at one unit with its sign:
  // -12 at a scale of 0.04 rounds to 0 and becomes -1.
  if (scaled.lfHeight == 0 && font->Log.lfHeight != 0) scaled.lfHeight = font->Log.lfHeight > 0 ? 1 : -1;
  scaled.lfWidth = static_cast<int32_t>(
      std::clamp(std::lround(font->Log.lfWidth * scaleX), -4096L, 4096L));
  const HFONT temp = CreateFontIndirectA(&scaled);
  if (!temp) return false;
  // With TA_UPDATECP text starts at the current position and x and y are not used for it.
  const TPoint ref = (saved.TextAlign & TA_UPDATECP) ? ToDevice(saved, saved.Position.X,
                                                                 saved.Position.Y)
                                                     : ToDevice(saved, x, y);
  TRect deviceRect;
  if (rect) deviceRect = ToDevice(saved, *rect);
  std::vector<int32_t> advances;
  if (dx) {
    // Advances become device steps between the mapped pen positions.
    advances.resize(count);
    int64_t sum = 0;
    for (uint32_t i = 0; i < count; ++i) {
      // Differencing rounded positions keeps rounding errors from adding up. Three advances of 3
      // at a scale of 0.5 from 0 give positions 0, 2, 3, 5 and steps 2, 1, 2.
      const TPoint a = ToDevice(saved, ClampCoord(x + sum), y);
      sum += dx[i];
      const TPoint b = ToDevice(saved, ClampCoord(x + sum), y);
      advances[i] = b.X - a.X;
      if (MapFlipsX(saved)) advances[i] = -advances[i];
    }
  }
  DcState& s = d->State;
  s.MapMode = MM_TEXT;
  s.World = XFORM();
  // The converted coordinates already contain these origins, so leaving them in place would add
  // them twice.
  s.WindowOrg = s.ViewportOrg = s.DcOrg = TPoint();
  s.WindowExt = s.ViewportExt = TSize{1, 1};
  s.Mapped = false;
  s.Font = temp;
  s.Position = ref;
  const bool recording = d->Recording;
  // Recording is off for the inner call so that its device coordinates and temporary font do not
  // enter a recording.
  d->Recording = false;
  const bool ok = ExtTextOutW(dc, ref.X, ref.Y, options, rect ? &deviceRect : nullptr, text, count,
                              dx ? advances.data() : nullptr);
  d = FindDc(dc.Value);
  // Read before the position is restored: this is where the text left the pen, in device units.
  const TPoint moved = d->State.Position;
  d->Recording = recording;
  // Only what the call may change goes back; the rest was not touched.
  s.MapMode = saved.MapMode;
  s.World = saved.World;
  s.WindowOrg = saved.WindowOrg;
  s.ViewportOrg = saved.ViewportOrg;
  s.DcOrg = saved.DcOrg;
  s.WindowExt = saved.WindowExt;
  s.ViewportExt = saved.ViewportExt;
  s.Mapped = saved.Mapped;
  s.Font = saved.Font;
  // The end position goes back through the saved mapping, since the context keeps its position in
  // logical units.
  s.Position = (saved.TextAlign & TA_UPDATECP) ? MapToLogical(saved, moved.X, moved.Y)
                                               : saved.Position;
  // Deleted only after the context has its own font again.
  DeleteObject(temp);
  return ok;
}

}  // namespace detail

}  // namespace qv::gdi
