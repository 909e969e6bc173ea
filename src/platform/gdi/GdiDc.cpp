// Device contexts: creation, selection, saved states, attributes, coordinates and clipping.
#include <algorithm>

#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiWindow.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Process-wide figures used by DeviceBounds and GetDeviceCaps; the defaults hold until
// SetScreenMetrics replaces them. PixelsPerInch must stay above zero because GetDeviceCaps divides
// by it.
struct ScreenMetrics {
  int32_t Width = 1920;
  int32_t Height = 1080;
  int32_t PixelsPerInch = 96;
};

ScreenMetrics& Screen() {
  static ScreenMetrics metrics;
  return metrics;
}

// The stock objects must exist before this runs, which is why AddDc calls EnsureStockObjects
// first. No use counts are taken here; AddDc takes them once the context has a handle.
DcState InitialState(HBITMAP bitmap) {
  DcState s;
  s.Pen = HPEN(GetStockObject(BLACK_PEN));
  s.Brush = HBRUSH(GetStockObject(WHITE_BRUSH));
  s.Font = HFONT(GetStockObject(SYSTEM_FONT));
  s.Palette = HPALETTE(GetStockObject(DEFAULT_PALETTE));
  s.Bitmap = bitmap;
  return s;
}

// Registers a context and returns its handle, or a null handle if it can't be added. A bitmap that
// is neither stock nor shared is marked as selected into the new context, so CreateSurfaceDC,
// CreateWindowDC and SelectObject refuse it for another one.
HDC AddDc(DcKind type, HBITMAP bitmap, bool shared = false) {
  EnsureStockObjects();
  auto dc = std::make_unique<Dc>();
  dc->Type = type;
  dc->State = InitialState(bitmap);
  // Copied because the next line moves the context away. RetainState waits until the handle is
  // known, so a failed add leaves the counts as they were.
  const DcState state = dc->State;
  const uint32_t handle = AddObject(std::move(dc));
  if (!handle) return HDC();
  RetainState(state);
  if (Bitmap* b = FindBitmap(bitmap.Value); b && !b->Stock && !shared) b->SelectedInto = handle;
  return HDC(handle);
}

// The area a context can draw into, in device coordinates.
TRect DeviceBounds(const Dc& d) {
  if (d.Type == DcKind::Screen) return TRect{0, 0, Screen().Width, Screen().Height};
  const Bitmap* b = FindBitmap(d.State.Bitmap.Value);
  return b ? TRect{0, 0, b->Width, b->Height} : TRect{};
}

// Intersects up to three limits in surface coordinates: the surface itself, the selected clip
// region and the visible part of a window context. An empty list means that nothing can be drawn.
std::vector<TRect> EffectiveClip(const Dc& d) {
  const TRect bounds = DeviceBounds(d);
  std::vector<TRect> clip;
  if (!d.State.HasClip) {
    if (!IsEmpty(bounds)) clip.push_back(bounds);
  } else {
    clip = CombineRects(d.State.Clip, {bounds}, RGN_AND);
  }
  // HasVisible, not an empty Visible list, tells whether this limit applies: a window context with
  // no visible rectangles is wholly hidden.
  if (d.HasVisible) clip = CombineRects(clip, d.Visible, RGN_AND);
  return clip;
}

// Works on its own copy of the list, so the region passed in keeps its coordinates. The sums are
// made in 64 bits and then clamped, so a large offset can't wrap round.
std::vector<TRect> OffsetRects(std::vector<TRect> rects, int32_t dx, int32_t dy) {
  for (TRect& r : rects) {
    r = TRect{ClampCoord(int64_t{r.Left} + dx), ClampCoord(int64_t{r.Top} + dy),
              ClampCoord(int64_t{r.Right} + dx), ClampCoord(int64_t{r.Bottom} + dy)};
  }
  return rects;
}

// Moves one use count from the old object to the new one. Counting up first means that reselecting
// the same object doesn't let its count dip in between.
void Reselect(uint32_t oldHandle, uint32_t newHandle) {
  if (Object* o = FindObject(newHandle)) ++o->Uses;
  if (Object* o = FindObject(oldHandle)) --o->Uses;
}

}  // namespace

namespace detail {

// Gathers what a drawing call needs: context, bitmap, pixel format and clip. On false the target
// is left untouched. The clip is a snapshot, so build a new target after the context's clip,
// bitmap or visible area changes.
bool PrepareTarget(uint32_t dc, Target& target) {
  Dc* d = FindDc(dc);
  // A printer context keeps records for its pages and paints no pixels of its own.
  if (!d || d->Type == DcKind::Screen || d->Type == DcKind::Printer) return false;
  Bitmap* b = FindBitmap(d->State.Bitmap.Value);
  if (!b) return false;
  target.Context = d;
  target.Surface = b;
  target.Format = std::make_unique<PixelFormat>(*b);
  target.Clip = EffectiveClip(*d);
  return true;
}

}  // namespace detail

// A null handle is accepted, while one that doesn't resolve fails. Nothing is copied from the
// given context: the new one starts with the initial state and the stock bitmap.
HDC CreateCompatibleDC(HDC dc) {
  if (dc && !FindDc(dc.Value)) return HDC();
  // Needed although AddDc does the same, because the stock bitmap is looked up as an argument
  // before AddDc runs.
  EnsureStockObjects();
  return AddDc(DcKind::Memory, HBITMAP(GetStockObject(STOCK_BITMAP)));
}

HDC CreateSurfaceDC(HBITMAP surface) {
  Bitmap* b = FindBitmap(surface.Value);
  if (!b || b->Stock || b->SelectedInto) return HDC();
  return AddDc(DcKind::Surface, surface);
}

// Unlike CreateSurfaceDC, this doesn't claim the bitmap, so several window contexts can be made on
// one surface. The visible rectangles are in surface coordinates: EffectiveClip uses them without
// adding the origin.
HDC CreateWindowDC(HBITMAP surface, TPoint origin, const std::vector<TRect>& visible) {
  Bitmap* b = FindBitmap(surface.Value);
  if (!b || b->Stock || b->SelectedInto) return HDC();
  const HDC dc = AddDc(DcKind::Surface, surface, true);
  if (Dc* d = FindDc(dc.Value)) {
    // The origin is part of the state that SaveDC copies; the visible list belongs to the context
    // itself, so RestoreDC doesn't bring back an older one.
    d->State.DcOrg = origin;
    d->HasVisible = true;
    d->Visible = NormalizeRects(visible);
  }
  return dc;
}

bool SetWindowDCVisible(HDC dc, const std::vector<TRect>& visible) {
  Dc* d = FindDc(dc.Value);
  if (!d || !d->HasVisible) return false;
  d->Visible = NormalizeRects(visible);
  return true;
}

// One shared context, made on first use and again if its handle no longer resolves. DeleteDC
// refuses it.
HDC GetScreenDC() {
  static HDC screen;
  if (!FindDc(screen.Value)) screen = AddDc(DcKind::Screen, HBITMAP());
  return screen;
}

// Gives up what the context holds before removing it: a recording in progress, its claim on the
// bitmap, and the use counts of the current state and of each saved one, since SaveDC counted
// those separately.
bool DeleteDC(HDC dc) {
  Dc* d = FindDc(dc.Value);
  if (!d || d->Type == DcKind::Screen) return false;
  const HBITMAP picture = d->Recording ? DiscardRecording(dc.Value) : HBITMAP();
  if (Bitmap* b = FindBitmap(d->State.Bitmap.Value); b && b->SelectedInto == dc.Value)
    b->SelectedInto = 0;
  ReleaseState(d->State);
  for (const DcState& s : d->Saved) ReleaseState(s);
  const bool removed = RemoveObject(dc.Value);
  if (picture) DeleteObject(picture);
  return removed;
}

// Each figure is checked on its own: a value outside its range leaves the old one in place while
// the others still take effect.
void SetScreenMetrics(int32_t width, int32_t height, int32_t pixelsPerInch) {
  if (width > 0 && width <= kMaxSide) Screen().Width = width;
  if (height > 0 && height <= kMaxSide) Screen().Height = height;
  if (pixelsPerInch > 0 && pixelsPerInch <= 4800) Screen().PixelsPerInch = pixelsPerInch;
}

namespace detail {

PrinterCapsFn& PrinterCapsHook() {
  static PrinterCapsFn hook = nullptr;
  return hook;
}

}  // namespace detail

// Memory and surface contexts report the screen's figures, not those of their bitmap. A printer
// context does so too while no hook is installed.
int GetDeviceCaps(HDC dc, int index) {
  const Dc* context = FindDc(dc.Value);
  if (!context) return 0;
  if (context->Type == DcKind::Printer && PrinterCapsHook())
    return PrinterCapsHook()(dc.Value, index);
  const ScreenMetrics& s = Screen();
  switch (index) {
    case TECHNOLOGY:
      return DT_RASDISPLAY;
    case HORZSIZE:
      // Millimetres rounded to nearest, by adding half the divisor. For 1920 pixels at 96 per
      // inch: (487680 + 480) / 960 = 508.
      return static_cast<int>((int64_t{s.Width} * 254 + s.PixelsPerInch * 5) /
                              (s.PixelsPerInch * 10));
    case VERTSIZE:
      return static_cast<int>((int64_t{s.Height} * 254 + s.PixelsPerInch * 5) /
                              (s.PixelsPerInch * 10));
    case HORZRES:
      return s.Width;
    case VERTRES:
      return s.Height;
    case BITSPIXEL:
      return 32;
    case PLANES:
      return 1;
    case NUMCOLORS:
      return -1;
    case RASTERCAPS:
      return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB;
    case LOGPIXELSX:
    case LOGPIXELSY:
      return s.PixelsPerInch;
    case SIZEPALETTE:
    case NUMRESERVED:
      return 0;
    case COLORRES:
      return 24;
    default:
      return 0;
  }
}

// Returns the object selected before, so the caller can put it back, or a null handle if the
// selection is refused. The object's kind decides which field of the state changes; palettes are
// not accepted here.
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  if (IsRecording(dc.Value)) RecordSelect(dc.Value, object);
  Dc* d = FindDc(dc.Value);
  Object* o = FindObject(object.Value);
  if (!d || !o) return HGDIOBJ();
  DcState& s = d->State;
  HGDIOBJ old;
  switch (o->Kind) {
    case OBJ_PEN:
      old = s.Pen;
      s.Pen = HPEN(object);
      break;
    case OBJ_BRUSH:
      old = s.Brush;
      s.Brush = HBRUSH(object);
      break;
    case OBJ_FONT:
      old = s.Font;
      s.Font = HFONT(object);
      break;
    case OBJ_BITMAP: {
      Bitmap* b = static_cast<Bitmap*>(o);
      if (d->Type != DcKind::Memory || d->Recording) return HGDIOBJ();
      // A bitmap can be selected into one context at a time; selecting it again into this one is
      // allowed.
      if (!b->Stock && b->SelectedInto && b->SelectedInto != dc.Value) return HGDIOBJ();
      old = s.Bitmap;
      // The old claim is dropped before the new one is set, so reselecting the same bitmap leaves
      // it claimed.
      if (Bitmap* previous = FindBitmap(old.Value); previous && previous->SelectedInto == dc.Value)
        previous->SelectedInto = 0;
      if (!b->Stock) b->SelectedInto = dc.Value;
      s.Bitmap = HBITMAP(object);
      break;
    }
    case OBJ_REGION:
      // SelectClipRgn copies the rectangles, so no use count moves. The result is a region type
      // carried in a handle, not a previous object.
      return HGDIOBJ(static_cast<uint32_t>(SelectClipRgn(dc, HRGN(object))));
    default:
      return HGDIOBJ();
  }
  Reselect(old.Value, object.Value);
  return old;
}

HGDIOBJ GetCurrentObject(HDC dc, uint32_t type) {
  Dc* d = FindDc(dc.Value);
  if (!d) return HGDIOBJ();
  switch (type) {
    case OBJ_PEN:
      return d->State.Pen;
    case OBJ_BRUSH:
      return d->State.Brush;
    case OBJ_FONT:
      return d->State.Font;
    case OBJ_BITMAP:
      return d->State.Bitmap;
    case OBJ_PAL:
      return d->State.Palette;
    default:
      return HGDIOBJ();
  }
}

// The result is the new depth, which is also the level that takes RestoreDC back to this point.
// The saved copy holds use counts of its own, so its objects stay counted after others are
// selected. A path isn't part of the state.
int SaveDC(HDC dc) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 33, {});
  Dc* d = FindDc(dc.Value);
  if (!d) return 0;
  d->Saved.push_back(d->State);
  RetainState(d->State);
  return static_cast<int>(d->Saved.size());
}

bool RestoreDC(HDC dc, int level) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 34, {level});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const int size = static_cast<int>(d->Saved.size());
  // A positive level counts from the bottom, a negative one from the top. With three saved states,
  // -1 gives 3, -3 gives 1, and -4 gives 0 and is refused.
  const int n = level > 0 ? level : size + 1 + level;
  if (level == 0 || n < 1 || n > size) return false;
  DcState restored = d->Saved[static_cast<size_t>(n - 1)];
  // Releases just the levels above n. The counts held by level n itself pass to the restored
  // state.
  for (int i = n; i < size; ++i) ReleaseState(d->Saved[static_cast<size_t>(i)]);
  d->Saved.resize(static_cast<size_t>(n - 1));
  Bitmap* current = FindBitmap(d->State.Bitmap.Value);
  Bitmap* wanted = FindBitmap(restored.Bitmap.Value);
  if (wanted && !wanted->Stock && wanted->SelectedInto && wanted->SelectedInto != dc.Value) {
    // The saved bitmap went to another context meanwhile: keep the current one.
    Reselect(restored.Bitmap.Value, d->State.Bitmap.Value);
    // Reselect has added a count for the current bitmap, so one remains for the restored state
    // after ReleaseState below drops the old state's count.
    restored.Bitmap = d->State.Bitmap;
    wanted = current;
  }
  if (current && current->SelectedInto == dc.Value) current->SelectedInto = 0;
  if (wanted && !wanted->Stock) wanted->SelectedInto = dc.Value;
  ReleaseState(d->State);
  d->State = std::move(restored);
  return true;
}

// Makes a setter and a getter for an attribute that accepts any value of its type. The setter
// returns the previous value, and both return Invalid for a bad handle. Record is the number
// handed to RecordValues while the context is recording.
#define QV_DC_ATTRIBUTE(Type, Setter, Getter, Field, Invalid, Record)                   \
  Type Setter(HDC dc, Type value) {                                                   \
    if (IsRecording(dc.Value))                                                        \
      RecordValues(dc.Value, Record, {static_cast<int32_t>(value)});                  \
    Dc* d = FindDc(dc.Value);                                 \
    if (!d) return Invalid;                                   \
    const Type old = d->State.Field;                          \
    d->State.Field = value;                                   \
    return old;                                               \
  }                                                           \
  Type Getter(HDC dc) {                                       \
    Dc* d = FindDc(dc.Value);                                 \
    return d ? d->State.Field : Invalid;                      \
  }

QV_DC_ATTRIBUTE(COLORREF, SetTextColor, GetTextColor, TextColor, CLR_INVALID, 24)
QV_DC_ATTRIBUTE(COLORREF, SetBkColor, GetBkColor, BkColor, CLR_INVALID, 25)
QV_DC_ATTRIBUTE(uint32_t, SetTextAlign, GetTextAlign, TextAlign, 0xFFFFFFFF, 22)
#undef QV_DC_ATTRIBUTE

namespace {

// Setter of a mode with a valid range: 0 for a bad context or value.
int SetMode(HDC dc, int DcState::*field, int value, int low, int high, uint32_t record) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, record, {value});
  Dc* d = FindDc(dc.Value);
  // The callers' ranges start at 1, so a returned 0 can't be mistaken for a previous mode.
  if (!d || value < low || value > high) return 0;
  const int old = d->State.*field;
  d->State.*field = value;
  return old;
}

int GetMode(HDC dc, int DcState::*field) {
  Dc* d = FindDc(dc.Value);
  return d ? d->State.*field : 0;
}

// The old point is stored before the new one is written, and old may be null.
bool SetPoint(HDC dc, TPoint DcState::*field, int32_t x, int32_t y, TPoint* old,
              uint32_t record) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, record, {x, y});
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  if (old) *old = d->State.*field;
  d->State.*field = TPoint{x, y};
  return true;
}

bool GetPoint(HDC dc, TPoint DcState::*field, TPoint* out) {
  Dc* d = FindDc(dc.Value);
  if (!d || !out) return false;
  *out = d->State.*field;
  return true;
}

}  // namespace

int SetBkMode(HDC dc, int mode) {
  return SetMode(dc, &DcState::BkMode, mode, TRANSPARENT, OPAQUE, 18);
}
int GetBkMode(HDC dc) {
  return GetMode(dc, &DcState::BkMode);
}
int SetROP2(HDC dc, int rop2) {
  return SetMode(dc, &DcState::Rop2, rop2, R2_BLACK, R2_WHITE, 20);
}
int GetROP2(HDC dc) {
  return GetMode(dc, &DcState::Rop2);
}
int SetStretchBltMode(HDC dc, int mode) {
  return SetMode(dc, &DcState::StretchMode, mode, BLACKONWHITE, HALFTONE, 21);
}
int GetStretchBltMode(HDC dc) {
  return GetMode(dc, &DcState::StretchMode);
}
int SetPolyFillMode(HDC dc, int mode) {
  return SetMode(dc, &DcState::PolyFillMode, mode, ALTERNATE, WINDING, 19);
}
int GetPolyFillMode(HDC dc) {
  return GetMode(dc, &DcState::PolyFillMode);
}

bool SetBrushOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  return SetPoint(dc, &DcState::BrushOrg, x, y, old, 13);
}
bool GetBrushOrgEx(HDC dc, TPoint* origin) {
  return GetPoint(dc, &DcState::BrushOrg, origin);
}
bool SetWindowOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  return SetPoint(dc, &DcState::WindowOrg, x, y, old, 10);
}
bool GetWindowOrgEx(HDC dc, TPoint* origin) {
  return GetPoint(dc, &DcState::WindowOrg, origin);
}
bool SetViewportOrgEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  return SetPoint(dc, &DcState::ViewportOrg, x, y, old, 12);
}
bool GetViewportOrgEx(HDC dc, TPoint* origin) {
  return GetPoint(dc, &DcState::ViewportOrg, origin);
}
bool MoveToEx(HDC dc, int32_t x, int32_t y, TPoint* old) {
  // Path points are kept in device coordinates, so a later change of mapping doesn't shift them,
  // while Position stays logical.
  if (Dc* d = FindDc(dc.Value); d && d->Path.Open) PathMoveTo(*d, ToDevice(d->State, x, y));
  return SetPoint(dc, &DcState::Position, x, y, old, 27);
}
bool GetCurrentPositionEx(HDC dc, TPoint* position) {
  return GetPoint(dc, &DcState::Position, position);
}

// ToDevice includes the context's origin on the surface, but the results are relative to the
// context, so that origin is taken off again. For a context at (100, 50) with no other offsets,
// (10, 10) becomes (110, 60) and then (10, 10).
bool LPtoDP(HDC dc, TPoint* points, int count) {
  Dc* d = FindDc(dc.Value);
  if (!d || (!points && count > 0) || count < 0) return false;
  const TPoint org = d->State.DcOrg;
  for (int i = 0; i < count; ++i) {
    points[i] = ToDevice(d->State, points[i].X, points[i].Y);
    points[i].X -= org.X;
    points[i].Y -= org.Y;
  }
  return true;
}

bool DPtoLP(HDC dc, TPoint* points, int count) {
  Dc* d = FindDc(dc.Value);
  if (!d || (!points && count > 0) || count < 0) return false;
  const DcState& s = d->State;
  if (s.Mapped) {
    for (int i = 0; i < count; ++i)
      points[i] = MapToLogical(s, points[i].X + s.DcOrg.X, points[i].Y + s.DcOrg.Y);
    return true;
  }
  // Without a mapping just the two origins matter: with window origin 5 and viewport origin 20,
  // device 30 becomes logical 15.
  for (int i = 0; i < count; ++i) {
    points[i].X += s.WindowOrg.X - s.ViewportOrg.X;
    points[i].Y += s.WindowOrg.Y - s.ViewportOrg.Y;
  }
  return true;
}

int SelectClipRgn(HDC dc, HRGN region) {
  if (IsRecording(dc.Value)) {
    const Region* r = FindRegion(region.Value);
    RecordRegion(dc.Value, 75, r ? r->Rects : std::vector<TRect>{}, HBRUSH(), region ? RGN_COPY : -1);
  }
  Dc* d = FindDc(dc.Value);
  if (!d) return ERROR;
  // A null handle removes the clip. An empty region is different: it sets a clip that hides
  // everything.
  if (!region) {
    d->State.HasClip = false;
    d->State.Clip.clear();
    return SIMPLEREGION;
  }
  const Region* r = FindRegion(region.Value);
  if (!r) return ERROR;
  d->State.HasClip = true;
  // Stored as a moved copy: the region is relative to the context's origin, the clip is kept in
  // surface coordinates. Later changes to the region don't reach the clip.
  d->State.Clip = OffsetRects(r->Rects, d->State.DcOrg.X, d->State.DcOrg.Y);
  return RegionType(d->State.Clip);
}

// Returns 1 with the clip copied into the given region, 0 if no clip is set, leaving the region as
// it was, and -1 for a bad handle. Surface bounds and window visibility are not included.
int GetClipRgn(HDC dc, HRGN region) {
  Dc* d = FindDc(dc.Value);
  Region* r = FindRegion(region.Value);
  if (!d || !r) return -1;
  if (!d->State.HasClip) return 0;
  r->Rects = OffsetRects(d->State.Clip, -d->State.DcOrg.X, -d->State.DcOrg.Y);
  return 1;
}

namespace {

int ClipWithRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom, int mode) {
  Dc* d = FindDc(dc.Value);
  if (!d) return ERROR;
  TRect r = ToDevice(d->State, TRect{left, top, right, bottom});
  if (r.Left > r.Right) std::swap(r.Left, r.Right);
  if (r.Top > r.Bottom) std::swap(r.Top, r.Bottom);
  // Without a clip the whole surface is the starting point, so excluding a rectangle has something
  // to cut from.
  std::vector<TRect> base = d->State.HasClip ? d->State.Clip : std::vector<TRect>{DeviceBounds(*d)};
  std::vector<TRect> rect;
  // An empty rectangle becomes an empty list: intersecting with it hides everything, excluding it
  // changes nothing.
  if (!IsEmpty(r)) rect.push_back(r);
  d->State.Clip = CombineRects(base, rect, mode);
  d->State.HasClip = true;
  return RegionType(d->State.Clip);
}

}  // namespace

int IntersectClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 30, {left, top, right, bottom});
  return ClipWithRect(dc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC dc, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 29, {left, top, right, bottom});
  return ClipWithRect(dc, left, top, right, bottom, RGN_DIFF);
}

int SelectClipPath(HDC dc, int mode) {
  if (IsRecording(dc.Value)) RecordValues(dc.Value, 67, {mode});  // EMR_SELECTCLIPPATH
  Dc* d = FindDc(dc.Value);
  if (!d || !d->Path.Ready || mode < RGN_AND || mode > RGN_COPY) return 0;
  // The path is used up here, so a second call fails until another one is ready. A bad mode is
  // refused earlier and leaves the path in place.
  const PathData path = std::move(d->Path);
  d->Path = PathData();
  // The path's inside as a region, within the surface (nothing outside it can be drawn).
  const std::vector<TRect> inside = RingRects(path.Figures, d->State.PolyFillMode, DeviceBounds(*d));
  if (mode == RGN_COPY) {
    d->State.Clip = inside;
  } else {
    const std::vector<TRect> base =
        d->State.HasClip ? d->State.Clip : std::vector<TRect>{DeviceBounds(*d)};
    d->State.Clip = CombineRects(base, inside, mode);
  }
  d->State.HasClip = true;
  return 1;
}

int GetClipBox(HDC dc, TRect* box) {
  Dc* d = FindDc(dc.Value);
  if (!d || !box) return ERROR;
  const std::vector<TRect> clip = EffectiveClip(*d);
  TRect r = BoundingBox(clip);
  if (!clip.empty() && d->State.Mapped) {
    // Two opposite corners are mapped and then put in order, since the mapping can flip an axis.
    const TPoint a = MapToLogical(d->State, r.Left, r.Top);
    const TPoint b = MapToLogical(d->State, r.Right, r.Bottom);
    r = TRect{std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X), std::max(a.Y, b.Y)};
  } else if (!clip.empty()) {
    const DcState& s = d->State;
    // Undoes the offsets that ToDevice adds. An empty clip skips this, so its box isn't shifted.
    const int32_t dx = s.WindowOrg.X - s.ViewportOrg.X - s.DcOrg.X,
                  dy = s.WindowOrg.Y - s.ViewportOrg.Y - s.DcOrg.Y;
    r = TRect{r.Left + dx, r.Top + dy, r.Right + dx, r.Bottom + dy};
  }
  *box = r;
  return RegionType(clip);
}

bool PtVisible(HDC dc, int32_t x, int32_t y) {
  Dc* d = FindDc(dc.Value);
  if (!d) return false;
  const TPoint p = ToDevice(d->State, x, y);
  for (const TRect& r : EffectiveClip(*d))
    if (p.X >= r.Left && p.X < r.Right && p.Y >= r.Top && p.Y < r.Bottom) return true;
  return false;
}

bool RectVisible(HDC dc, const TRect* rect) {
  Dc* d = FindDc(dc.Value);
  if (!d || !rect) return false;
  const TRect r = ToDevice(d->State, *rect);
  const int32_t left = std::min(r.Left, r.Right), right = std::max(r.Left, r.Right);
  const int32_t top = std::min(r.Top, r.Bottom), bottom = std::max(r.Top, r.Bottom);
  // Overlap on half-open edges: a rectangle from 10 to 20 merely touches a clip from 0 to 10 and
  // isn't visible.
  for (const TRect& c : EffectiveClip(*d))
    if (left < c.Right && c.Left < right && top < c.Bottom && c.Top < bottom) return true;
  return false;
}

}  // namespace qv::gdi
