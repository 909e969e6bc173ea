// Internals of the drawing layer shared by its source files: the object records, the handle
// table, pixel formats and row access, raster operations and the painting target.
//
// Pixel values: "native" is a pixel as stored in its bitmap (palette index, 16-bit word,
// 24-bit or 32-bit value); "rgb" is 0x00RRGGBB (the byte order of a 32-bit DIB pixel).
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

#include "platform/gdi/Gdi.h"

namespace qv::gdi::detail {

// The pixel bytes of a bitmap, zeroed when made. Large stores come straight from the kernel's
// zero pages, so a fresh surface costs neither a clearing pass nor resident memory until its
// rows are drawn (a window surface made only to measure text stays almost free).
class TPixelBytes {
 public:
  TPixelBytes() = default;
  // A copy holds the same bytes (empty if the memory cannot be had).
  TPixelBytes(const TPixelBytes& other) { CopyFrom(other); }
  TPixelBytes& operator=(const TPixelBytes& other) {
    if (this != &other) CopyFrom(other);
    return *this;
  }
  ~TPixelBytes() { Release(); }
  // False when the memory cannot be had; the store is then empty.
  bool Allocate(size_t size);
  uint8_t* data() { return Data; }
  const uint8_t* data() const { return Data; }
  size_t size() const { return Size; }

 private:
  void Release();
  void CopyFrom(const TPixelBytes& other);
  uint8_t* Data = nullptr;
  size_t Size = 0;
  bool Mapped = false;
};

// ---- Objects and the handle table ----

struct Object {
  explicit Object(uint32_t kind) : Kind(kind) {}
  virtual ~Object() = default;
  uint32_t Kind;
  bool Stock = false;
  int32_t Uses = 0;  // selections into contexts, current and saved; blocks DeleteObject
};

struct Bitmap : Object {
  Bitmap() : Object(OBJ_BITMAP) {}
  int32_t Width = 0;
  int32_t Height = 0;
  uint16_t BitCount = 32;
  bool TopDown = true;
  bool IsDib = false;
  int32_t Stride = 0;
  TPixelBytes Storage;
  std::vector<RGBQUAD> Colors;  // for 8 bits or fewer
  uint32_t Compression = BI_RGB;
  uint32_t Masks[3] = {0, 0, 0};  // 16 and 32 bits: red, green, blue
  BITMAPINFOHEADER Header;        // as given to CreateDIBSection (completed)
  uint32_t SelectedInto = 0;      // handle value of the context holding it, 0 none
  uint8_t* Row(int32_t y) {
    return Storage.data() + static_cast<size_t>(TopDown ? y : Height - 1 - y) * Stride;
  }
  const uint8_t* Row(int32_t y) const {
    return Storage.data() + static_cast<size_t>(TopDown ? y : Height - 1 - y) * Stride;
  }
};

struct Palette : Object {
  Palette() : Object(OBJ_PAL) {}
  std::vector<PALETTEENTRY> Entries;
};

struct Pen : Object {
  Pen() : Object(OBJ_PEN) {}
  LOGPEN Log;
};

struct Brush : Object {
  Brush() : Object(OBJ_BRUSH) {}
  LOGBRUSH Log;
  int SysColorIndex = -1;  // a system-colour brush follows SetSysColors
  // Pattern brushes: a copy of the bitmap; a monochrome one keeps 0/1 values that take the
  // context's text and background colours, a colour one keeps rgb values.
  int32_t PatternWidth = 0;
  int32_t PatternHeight = 0;
  bool PatternMono = false;
  std::vector<uint32_t> Pattern;
};

struct Font : Object {
  Font() : Object(OBJ_FONT) {}
  LOGFONTA Log;
};

struct Region : Object {
  Region() : Object(OBJ_REGION) {}
  std::vector<TRect> Rects;  // banded: sorted by top then left, disjoint, coalesced
};

struct DcState {
  HPEN Pen;
  HBRUSH Brush;
  HFONT Font;
  HBITMAP Bitmap;
  HPALETTE Palette;
  COLORREF TextColor = 0;
  COLORREF BkColor = 0x00FFFFFF;
  int BkMode = OPAQUE;
  int Rop2 = R2_COPYPEN;
  int StretchMode = BLACKONWHITE;
  int PolyFillMode = ALTERNATE;
  uint32_t TextAlign = 0;
  TPoint BrushOrg;
  TPoint WindowOrg;
  TPoint ViewportOrg;
  TPoint Position;
  bool HasClip = false;
  std::vector<TRect> Clip;  // device coordinates, banded
  int MapMode = MM_TEXT;
  int GraphicsMode = GM_COMPATIBLE;
  int ArcDirection = AD_COUNTERCLOCKWISE;
  TSize WindowExt{1, 1};
  TSize ViewportExt{1, 1};
  XFORM World;
  bool Mapped = false;  // more than the text mode's translation: points go through MapToDevice
  // A window context's origin within the surface it shares with other windows: added after the
  // whole mapping, so its device coordinates (clip regions, LPtoDP) stay relative to the window.
  TPoint DcOrg;
};

// A path under construction or ended: figures of device points.
struct PathData {
  bool Open = false;   // between BeginPath and EndPath
  bool Ready = false;  // ended, waiting for a fill, stroke or clip
  std::vector<std::vector<TPoint>> Figures;
  std::vector<uint8_t> Closed;  // per figure
};

// Printer: a printer context made by the print layer (platform/print): a recording context
// whose records the layer draws onto its pages; GetDeviceCaps asks the layer's hook.
enum class DcKind { Memory, Surface, Screen, Printer };

// The device capabilities of printer contexts, installed by the print layer.
using PrinterCapsFn = int (*)(uint32_t dc, int index);
PrinterCapsFn& PrinterCapsHook();

struct Dc : Object {
  Dc() : Object(OBJ_DC) {}
  DcKind Type = DcKind::Memory;
  DcState State;
  std::vector<DcState> Saved;
  PathData Path;
  bool Recording = false;  // a metafile recording context: calls append records
  // A window context: the area of the surface its window may draw into (surface coordinates),
  // beneath any clipping region the caller selects.
  bool HasVisible = false;
  std::vector<TRect> Visible;
};

// Adds an object; returns its handle value, 0 when the table is full.
uint32_t AddObject(std::unique_ptr<Object> object);
Object* FindObject(uint32_t handle);  // nullptr for a stale or invalid handle
bool RemoveObject(uint32_t handle);   // frees it
void EnsureStockObjects();

template <class T>
T* Find(uint32_t handle, uint32_t kind) {
  Object* o = FindObject(handle);
  return o && o->Kind == kind ? static_cast<T*>(o) : nullptr;
}
inline Bitmap* FindBitmap(uint32_t h) {
  return Find<Bitmap>(h, OBJ_BITMAP);
}
inline Pen* FindPen(uint32_t h) {
  return Find<Pen>(h, OBJ_PEN);
}
inline Brush* FindBrush(uint32_t h) {
  return Find<Brush>(h, OBJ_BRUSH);
}
inline Font* FindFont(uint32_t h) {
  return Find<Font>(h, OBJ_FONT);
}
inline Palette* FindPalette(uint32_t h) {
  return Find<Palette>(h, OBJ_PAL);
}
inline Region* FindRegion(uint32_t h) {
  return Find<Region>(h, OBJ_REGION);
}
inline Dc* FindDc(uint32_t h) {
  return Find<Dc>(h, OBJ_DC);
}

// Use counting of the objects a context state refers to.
void RetainState(const DcState& state);
void ReleaseState(const DcState& state);

// ---- Bitmaps ----

// Largest surface side and pixel count accepted for a bitmap.
inline constexpr int32_t kMaxSide = 1 << 16;
inline constexpr int64_t kMaxPixels = int64_t{1} << 28;

int32_t DibStride(int32_t width, int bitCount);
// Run-length data (8 or 4 bits) is decoded to one index byte per pixel: at most this many pixels.
inline constexpr int64_t kMaxRlePixels = int64_t{1} << 26;
// Decodes size bytes of run-length data into one index byte per pixel, bottom row first, rows
// stride bytes apart (out is stride * height bytes, zeroed by the caller); pixels outside
// width x height are dropped. false when a run claims bytes past the data.
bool DecodeRle(const uint8_t* data, size_t size, bool rle8, int32_t width, int32_t height,
               size_t stride, uint8_t* out);
// A new bitmap of the format; nullptr for an unsupported format or size (or out of memory).
std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, int bitCount, bool topDown,
                                   bool isDib, const uint32_t* masks);
HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap);
std::vector<RGBQUAD> DefaultColorTable(int bitCount);  // 1: black and white; 4: 16; 8: halftone
std::vector<PALETTEENTRY> HalftoneEntries();
std::vector<PALETTEENTRY> DefaultPaletteEntries();  // the 20 static colours

// Conversion between native values and rgb for one bitmap.
class PixelFormat {
 public:
  explicit PixelFormat(const Bitmap& bitmap);
  PixelFormat(int bitCount, const RGBQUAD* colors, uint32_t colorCount, const uint32_t* masks);
  int Bits() const { return bits_; }
  uint32_t ValueMask() const { return valueMask_; }
  uint32_t ToRgb(uint32_t native) const;
  uint32_t FromRgb(uint32_t rgb) const;
  // Values are 0xRRGGBB as they stand (24 bits, or 32 with the standard masks): between two
  // such formats a value converts by dropping its top byte.
  bool PlainRgb() const { return bits_ == 24 || bits_ == 33; }

 private:
  int bits_;
  uint32_t valueMask_;
  const RGBQUAD* colors_ = nullptr;
  uint32_t colorCount_ = 0;
  uint32_t mask_[3] = {0, 0, 0};
  uint8_t shift_[3] = {0, 0, 0};
  uint8_t width_[3] = {0, 0, 0};
  mutable uint32_t lastRgb_ = 0xFFFFFFFF;
  mutable uint32_t lastIndex_ = 0;
};

// n native values of a row of the depth from column x (all inside the row).
void ReadRowBits(const uint8_t* row, int bitCount, int32_t x, int32_t n, uint32_t* out);
void WriteRowBits(uint8_t* row, int bitCount, int32_t x, int32_t n, const uint32_t* in);
// n native values of row y from column x (all inside the bitmap).
void ReadRow(const Bitmap& bitmap, int32_t y, int32_t x, int32_t n, uint32_t* out);
void WriteRow(Bitmap& bitmap, int32_t y, int32_t x, int32_t n, const uint32_t* in);
void WritePixel(Bitmap& bitmap, int32_t x, int32_t y, uint32_t native);
uint32_t ReadPixel(const Bitmap& bitmap, int32_t x, int32_t y);

// ---- Colours ----

inline uint32_t ColorRefToRgb(COLORREF c) {
  return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF RgbToColorRef(uint32_t rgb) {
  return ((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16);
}
// A colour of a context to rgb: palette indexes through its palette, the flag byte dropped.
uint32_t ResolveColor(const Dc& dc, COLORREF color);

// ---- Raster operations ----

inline bool RopUsesSource(uint8_t rop) {
  return ((rop >> 2) ^ rop) & 0x33;
}
inline bool RopUsesPattern(uint8_t rop) {
  return ((rop >> 4) ^ rop) & 0x0F;
}
inline bool RopUsesDest(uint8_t rop) {
  return ((rop >> 1) ^ rop) & 0x55;
}
// The ternary operation that applies a binary one (R2_*) to the pattern and the destination.
uint8_t Rop2ToRop3(int rop2);
// d[i] = rop(p[i], s[i], d[i]) for n values; p or s may be nullptr when the operation does not
// use them. The result is not masked to the pixel width.
void ApplyRop(uint8_t rop, const uint32_t* p, const uint32_t* s, uint32_t* d, int32_t n);

// ---- Painting target ----

// A pattern realised for one target: a constant (solid brush or pen), or a tile of native values
// aligned to the brush origin; Keep marks pixels a transparent hatch leaves alone.
struct Pattern {
  bool Null = false;
  bool Solid = true;
  uint32_t Value = 0;
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t OrgX = 0;
  int32_t OrgY = 0;
  std::vector<uint32_t> Cells;
  std::vector<uint8_t> Keep;  // empty when no pixel is kept
  // n values of row y (device coordinates) from column x; keep may be nullptr.
  void Row(int32_t y, int32_t x, int32_t n, uint32_t* out, uint8_t* keep) const;
};

struct Target {
  Dc* Context = nullptr;
  Bitmap* Surface = nullptr;
  std::unique_ptr<PixelFormat> Format;
  std::vector<TRect> Clip;           // the effective clip: clip region and surface bounds
  std::vector<uint32_t> Pb, Sb, Db;  // row buffers: pattern, source, destination
  std::vector<uint8_t> Kb;           // row buffer: kept pixels
};

// Prepares the target of a context; false without a context or surface.
bool PrepareTarget(uint32_t dc, Target& target);
Pattern MakeBrushPattern(const Target& target, const Brush* brush);
Pattern MakeSolidPattern(const Target& target, uint32_t rgb);
// Paints the device rectangle (clipped) with the pattern and the operation (P and D only).
void PaintRect(Target& target, const TRect& rect, const Pattern& pattern, uint8_t rop);
// Paints [x0, x1) of device row y (clipped) with the pattern and the operation.
void PaintSpan(Target& target, int32_t y, int32_t x0, int32_t x1, const Pattern& pattern,
               uint8_t rop);

// Device coordinates are kept within +-2^30 so that later arithmetic cannot overflow.
inline int32_t ClampCoord(int64_t v) {
  constexpr int64_t kLimit = int64_t{1} << 30;
  return static_cast<int32_t>(v < -kLimit ? -kLimit : v > kLimit ? kLimit : v);
}
// The full mapping (world transform, then window to viewport), rounded (GdiTransform.cpp).
TPoint MapToDevice(const DcState& s, double x, double y);
// Device units per logical unit along x and y (absolute values), and whether either axis flips.
double MapScaleX(const DcState& s);
double MapScaleY(const DcState& s);
bool MapFlipsX(const DcState& s);
bool MapFlipsY(const DcState& s);
bool MapRotates(const DcState& s);  // shear or rotation in the world transform
// The whole mapping (world transform, then page) as one transform.
XFORM StateTransform(const DcState& s);
// The inverse mapping of a device point.
TPoint MapToLogical(const DcState& s, int32_t x, int32_t y);
inline TPoint ToDevice(const DcState& s, int32_t x, int32_t y) {
  if (s.Mapped) return MapToDevice(s, x, y);
  return TPoint{ClampCoord(int64_t{x} - s.WindowOrg.X + s.ViewportOrg.X + s.DcOrg.X),
                ClampCoord(int64_t{y} - s.WindowOrg.Y + s.ViewportOrg.Y + s.DcOrg.Y)};
}
inline TRect ToDevice(const DcState& s, const TRect& r) {
  const TPoint a = ToDevice(s, r.Left, r.Top), b = ToDevice(s, r.Right, r.Bottom);
  TRect d{a.X, a.Y, b.X, b.Y};
  if (s.Mapped) {
    // A flipping mapping keeps the rectangle's orientation (a well-ordered one stays so).
    if (MapFlipsX(s)) std::swap(d.Left, d.Right);
    if (MapFlipsY(s)) std::swap(d.Top, d.Bottom);
  }
  return d;
}

// ---- Paths and shapes as outlines (GdiCurves.cpp, GdiDraw.cpp) ----

// The pixel spans [x0, x1) of row y inside rings of device points (edges of all rings together,
// by the fill mode), rows top to bottom, spans left to right, within box.
void RingSpans(const std::vector<std::vector<TPoint>>& rings, int fillMode, const TRect& box,
               const std::function<void(int32_t, int32_t, int32_t)>& span);
// The same as a banded rectangle list.
std::vector<TRect> RingRects(const std::vector<std::vector<TPoint>>& rings, int fillMode,
                             const TRect& box);
// Fills rings of device points (edges of all rings together, by the fill mode).
void FillRings(Target& t, const std::vector<std::vector<TPoint>>& rings, int fillMode,
               const Pattern& brush, uint8_t rop);
// Strokes polylines of device points with the context's pen; closed ones return to the start.
void StrokeLines(Target& t, const std::vector<std::vector<TPoint>>& lines,
                 const std::vector<uint8_t>& closed);
Pattern ContextBrushOf(const Target& t);
// While a path is open, drawing calls add to it: true when the call was taken by the path.
bool PathTakes(Dc& d);
void PathMoveTo(Dc& d, TPoint device);
void PathAddLine(Dc& d, const std::vector<TPoint>& device, bool closed, bool fromCurrent);
// A closed shape of logical points (curves flattened): added to an open path, or filled with the
// brush and outlined with the pen through the mapping.
struct DPoint {
  double X = 0;
  double Y = 0;
};
bool DrawLogicalShape(HDC dc, const std::vector<DPoint>& points);
std::vector<DPoint> RectanglePoints(int32_t left, int32_t top, int32_t right, int32_t bottom);
std::vector<DPoint> EllipsePoints(int32_t left, int32_t top, int32_t right, int32_t bottom);
// Text drawn under a mapping (GdiTransform.cpp).
bool MappedTextOut(HDC dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                   const char16_t* text, uint32_t count, const int32_t* dx);

// ---- Recording contexts (GdiMetafile.cpp) ----
// Every call made on a recording context appends a record to its metafile. The Record functions
// do nothing for other contexts; they are called first thing by each drawing-layer call.
inline bool IsRecording(uint32_t dc) {
  const Dc* d = FindDc(dc);
  return d && d->Recording;
}
void RecordValues(uint32_t dc, uint32_t type, std::initializer_list<int32_t> values);
// Shape records: the box (made well-ordered and inclusive, as the records keep it), then values.
void RecordShape(uint32_t dc, uint32_t type, int32_t left, int32_t top, int32_t right,
                 int32_t bottom, std::initializer_list<int32_t> values);
// Poly records: bounds, count, points (32-bit forms).
void RecordPoints(uint32_t dc, uint32_t type, const TPoint* points, uint32_t count);
void RecordPolyPoints(uint32_t dc, uint32_t type, const TPoint* points, const uint32_t* counts,
                      uint32_t groups);
void RecordSelect(uint32_t dc, HGDIOBJ object);
void RecordDeleted(uint32_t object);  // an object deleted: recorders that used it forget it
// A recording context deleted without being closed: its recording is dropped; returns the
// picture bitmap, which the caller frees once the context is gone.
HBITMAP DiscardRecording(uint32_t dc);
// The records a recording context appended since the last call (without header or EOF), taken
// out of it; its object table stays, so later records may still name objects created before.
std::vector<uint8_t> TakeRecords(uint32_t dc);
// Hands a buffer that TakeRecords gave back to the context, emptied, so that the next records
// are written into its storage instead of a vector grown again from nothing (a printer
// context's pages); nothing when records were appended meanwhile.
void ReturnRecordBuffer(uint32_t dc, std::vector<uint8_t>&& buffer);
void RecordTransform(uint32_t dc, uint32_t type, const XFORM& xform, uint32_t mode);
// FILLRGN / FRAMERGN / INVERTRGN / EXTSELECTCLIPRGN with the rectangles.
void RecordRegion(uint32_t dc, uint32_t type, const std::vector<TRect>& rects, HBRUSH brush,
                  int32_t mode);
void RecordText(uint32_t dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                const char16_t* text, uint32_t count, const int32_t* dx);
// BITBLT / STRETCHBLT of the source context's pixels (src 0: a pattern-only operation).
void RecordBlit(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop);
// MASKBLT: the source context's pixels and the mask's, both width x height from their origins.
void RecordMaskBlt(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                   int32_t srcX, int32_t srcY, HBITMAP mask, int32_t maskX, int32_t maskY,
                   uint32_t rop);
void RecordStretchDib(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop);
void RecordDibToDevice(uint32_t dc, int32_t x, int32_t y, uint32_t width, uint32_t height,
                       int32_t srcX, int32_t srcY, uint32_t startScan, uint32_t lines,
                       const void* bits, const BITMAPINFO* info, uint32_t usage);
// Bytes of a DIB's header and colour table, and of its bits, checked against its fields; false
// for a format the layer does not draw. rle: run-length DIBs (8 bits RLE8, 4 bits RLE4, bottom-up)
// are accepted too, with bitsBytes 0 (their data is as long as its record says).
bool DibSizes(const BITMAPINFO& info, uint32_t usage, size_t& headerBytes, size_t& bitsBytes,
              bool rle = false);

// ---- Rectangle lists ----

std::vector<TRect> NormalizeRects(const std::vector<TRect>& rects);
std::vector<TRect> CombineRects(const std::vector<TRect>& a, const std::vector<TRect>& b, int mode);
int RegionType(const std::vector<TRect>& rects);
TRect BoundingBox(const std::vector<TRect>& rects);
inline TRect Intersect(const TRect& a, const TRect& b) {
  return TRect{a.Left > b.Left ? a.Left : b.Left, a.Top > b.Top ? a.Top : b.Top,
               a.Right < b.Right ? a.Right : b.Right, a.Bottom < b.Bottom ? a.Bottom : b.Bottom};
}
inline bool IsEmpty(const TRect& r) {
  return r.Left >= r.Right || r.Top >= r.Bottom;
}

}  // namespace qv::gdi::detail
