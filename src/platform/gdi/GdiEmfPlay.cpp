// The enhanced-metafile player: each record becomes the drawing-layer call it stands for, on the
// target context, under one transform that combines the record's own mapping (mapping mode,
// window and viewport, world transform), the placement of the frame into the target rectangle,
// and the target's mapping. Every field is checked against its record before use; what cannot be
// used is skipped.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Budget of one play: pixels painted, polygon edges times the rows they may cross, pen tips.
constexpr int64_t kMaxPlayWork = int64_t{1} << 31;  // a few seconds at worst
// Largest pen width and font height, in target pixels, a record may ask for.
constexpr double kMaxPenPixels = 64;
constexpr double kMaxFontPixels = 2048;
// Ceiling on the rectangle count ReadRegion accepts, on top of its check that the count fits the
// record's own bytes.
constexpr uint32_t kMaxRegionRects = 1u << 20;

// The metafile's own mapping is kept here and not on the target context. SAVEDC records push a
// copy, RESTOREDC records bring one back, and ApplyTransform folds it into the world transform.
// Both extents must stay nonzero, because PageTransform and Isotropize divide by the window's; the
// record handlers refuse zeros for that reason.
struct PageState {
  int MapMode = MM_TEXT;
  TPoint WindowOrg, ViewportOrg;
  TSize WindowExt{1, 1}, ViewportExt{1, 1};
  XFORM World;
};

// Plays one metafile once. Run calls Prepare, feeds the records to Play and ends with Finish. The
// context stays in MM_TEXT with zero origins throughout, so its world transform carries the
// complete mapping, and any change to page_ must be followed by ApplyTransform.
class Player {
 public:
  Player(HDC dc, const std::vector<uint8_t>& bytes, const TRect& rect)
      : dc_(dc), bytes_(bytes), rect_(rect) {}

  bool Run();

 private:
  // ---- set-up and transforms ----
  bool Prepare();
  void Finish();
  void ApplyTransform();
  XFORM PageTransform() const;
  double Scale() const;  // target pixels per logical unit (geometric mean of the axes)
  void Isotropize();

  // ---- records ----
  void Play(uint32_t type, const uint8_t* p, uint32_t size);
  void PlayPoly(uint32_t type, const uint8_t* p, uint32_t size);
  void PlayPolyPoly(uint32_t type, const uint8_t* p, uint32_t size);
  void PlayText(bool wide, const uint8_t* p, uint32_t size);
  void PlayBlit(bool stretch, const uint8_t* p, uint32_t size);
  void PlayMaskBlt(const uint8_t* p, uint32_t size);
  void PlayClipPath(uint32_t mode);
  void PlayStretchDib(const uint8_t* p, uint32_t size);
  void PlayDibToDevice(const uint8_t* p, uint32_t size);
  void PlayRegion(uint32_t type, const uint8_t* p, uint32_t size);
  void PlayClipRegion(const uint8_t* p, uint32_t size);
  void CreatePenRecord(uint32_t index, uint32_t style, int32_t width, COLORREF color);
  void CreateBrushFromDib(uint32_t index, const uint8_t* p, uint32_t size);
  void CreateFontRecord(const uint8_t* p, uint32_t size);
  void Select(uint32_t index);
  void Delete(uint32_t index);
  void Store(uint32_t index, HGDIOBJ object);
  bool ReadRegion(const uint8_t* data, uint32_t cb, std::vector<TRect>& rects) const;
  bool Spend(int64_t work);
  // Work of a shape: the target's rows, times the square of the selected pen's width (a wide pen
  // paints a tip of that many rows at every step).
  int64_t Rows() const;
  // Pixels of the target that a logical box covers (its corners through the current transform).
  int64_t Area(int64_t left, int64_t top, int64_t right, int64_t bottom) const;
  int64_t AreaOfPoints(const std::vector<TPoint>& pts) const;
  // A bitmap of the DIB; monoDevice: a 1-bit black and white one becomes a device monochrome
  // bitmap (whose bits take the target's text and background colours, as a brush pattern does).
  HBITMAP BitmapOf(const RecordDib& dib, bool monoDevice);

  HDC dc_;
  // Only a reference: the caller must keep the bytes alive until Run returns.
  const std::vector<uint8_t>& bytes_;
  TRect rect_;
  ENHMETAHEADER header_;
  // The level SaveDC returned in Prepare. Restoring to it also drops the saves that the metafile
  // made and left open.
  int saveLevel_ = 0;
  XFORM placement_;  // frame pixels to the target's logical units
  XFORM target_;     // the target's own mapping
  // Pixels per inch of the device the metafile was recorded on, used by the metric mapping modes.
  // 96 stays when the header's device sizes are not all positive.
  double refPpiX_ = 96, refPpiY_ = 96;
  PageState page_;
  // One entry for each SaveDC made by a record, so this stack and the context's saves above
  // saveLevel_ keep the same depth.
  std::vector<PageState> saved_;
  // Slots addressed by the object index in the records. Slot 0 stays empty, as Store refuses that
  // index.
  std::vector<HGDIOBJ> objects_;
  std::set<uint32_t> created_;  // handles to delete at the end
  // The clip the target had before the play. PlayClipRegion and PlayClipPath intersect their
  // results with it.
  std::vector<TRect> baseClip_;
  bool hasBaseClip_ = false;
  // Size of the bitmap selected in the target, at least 1 each way so that the work estimates do
  // not collapse to zero.
  int32_t targetRows_ = 1;
  int32_t targetCols_ = 1;
  int64_t work_ = 0;
  // Sum of the pixels of the DIBs met during the play, including those whose bitmaps are already
  // deleted. It limits the total and not the peak.
  int64_t bitmapPixels_ = 0;
  // Set once a budget is exceeded and not reset: Run ends before the next record, and Spend
  // answers false from then on.
  bool stopped_ = false;
};

// Works out the placement, notes the target's state, then saves the context and sets the starting
// defaults. Each failure returns before a save exists, so Run can leave without calling Finish.
bool Player::Prepare() {
  header_ = ReadEmfHeader(bytes_.data());
  const TSize dev = header_.szlDevice, mm = header_.szlMillimeters;
  const bool sane = dev.cx > 0 && dev.cy > 0 && mm.cx > 0 && mm.cy > 0;
  if (sane) {
    // Device pixels over device millimetres, times 25.4 millimetres to the inch: 1920 pixels
    // across 508 mm give 96 per inch.
    refPpiX_ = dev.cx * 25.4 / mm.cx;
    refPpiY_ = dev.cy * 25.4 / mm.cy;
  }
  // The frame in reference pixels; without a usable frame, the bounds.
  double fl = 0, ft = 0, fw = 0, fh = 0;
  const TRect& f = header_.rclFrame;
  if (sane && f.Right > f.Left && f.Bottom > f.Top) {
    fl = static_cast<double>(FramePixels(f.Left, dev.cx, mm.cx));
    ft = static_cast<double>(FramePixels(f.Top, dev.cy, mm.cy));
    // The width is taken in 64 bits, since the difference of two extreme 32-bit edges would
    // overflow.
    fw = static_cast<double>(FramePixels(int64_t{f.Right} - f.Left, dev.cx, mm.cx));
    fh = static_cast<double>(FramePixels(int64_t{f.Bottom} - f.Top, dev.cy, mm.cy));
  }
  // Also reached when the frame is so small that its converted width or height comes out as zero
  // pixels.
  if (fw <= 0 || fh <= 0) {
    const TRect& b = header_.rclBounds;
    fl = b.Left;
    ft = b.Top;
    // Bounds include their last pixel, hence the added 1: 0 to 99 is 100 wide. The leading factor
    // moves the sum into floating point before the subtraction.
    fw = double{1} * b.Right - b.Left + 1;
    fh = double{1} * b.Bottom - b.Top + 1;
  }
  // Bounds such as 0 to -1 give a width of 0. There is nothing to place then, and the divisions
  // below would fail.
  if (fw <= 0 || fh <= 0) return false;
  const double tw = double{1} * rect_.Right - rect_.Left + 1;
  const double th = double{1} * rect_.Bottom - rect_.Top + 1;
  // Example: a frame 100 pixels wide starting at 10, played into Left 0 and Right 199, has tw =
  // 200. The scale is 2 and the offset 0 - 10 * 2 = -20, so frame pixel 10 lands on 0.
  placement_.eM11 = static_cast<float>(tw / fw);
  placement_.eM22 = static_cast<float>(th / fh);
  placement_.eDx = static_cast<float>(rect_.Left - fl * tw / fw);
  placement_.eDy = static_cast<float>(rect_.Top - ft * th / fh);

  Dc* d = FindDc(dc_.Value);
  if (!d) return false;
  // Must be read before the defaults below are set, because they replace the mapping of the target
  // that this captures.
  target_ = StateTransform(d->State);
  hasBaseClip_ = d->State.HasClip;
  baseClip_ = d->State.Clip;
  if (const Bitmap* b = FindBitmap(d->State.Bitmap.Value)) {
    targetRows_ = std::max(1, b->Height);
    targetCols_ = std::max(1, b->Width);
  }
  // At least one slot, even when the header declares no handles.
  objects_.assign(std::max<size_t>(1, header_.nHandles), HGDIOBJ());

  saveLevel_ = SaveDC(dc_);
  if (!saveLevel_) return false;
  // The defaults a metafile starts from.
  SetGraphicsMode(dc_, GM_ADVANCED);
  // With MM_TEXT and both origins at zero the page mapping is the identity, so the world transform
  // set by ApplyTransform is not scaled or shifted a second time. World transforms in turn need
  // the advanced graphics mode chosen just before.
  SetMapMode(dc_, MM_TEXT);
  SetWindowOrgEx(dc_, 0, 0, nullptr);
  SetViewportOrgEx(dc_, 0, 0, nullptr);
  SelectObject(dc_, GetStockObject(BLACK_PEN));
  SelectObject(dc_, GetStockObject(WHITE_BRUSH));
  SelectObject(dc_, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc_, RGB(0, 0, 0));
  SetBkColor(dc_, RGB(255, 255, 255));
  SetBkMode(dc_, OPAQUE);
  SetROP2(dc_, R2_COPYPEN);
  SetPolyFillMode(dc_, ALTERNATE);
  SetStretchBltMode(dc_, BLACKONWHITE);
  SetTextAlign(dc_, 0);
  SetArcDirection(dc_, AD_COUNTERCLOCKWISE);
  MoveToEx(dc_, 0, 0, nullptr);
  // Comes after the mapping calls above, so that the first record already sees the frame placed in
  // the target rectangle.
  ApplyTransform();
  return true;
}

// Undoes the play. The context is restored before the objects are deleted, because an object still
// selected, or held by a saved state, would refuse deletion.
void Player::Finish() {
  // The path is kept beside the context's State, so a path that the records opened or finished and
  // did not use is cleared here explicitly.
  if (Dc* d = FindDc(dc_.Value)) d->Path = PathData();
  RestoreDC(dc_, saveLevel_);
  for (uint32_t h : created_) DeleteObject(HGDIOBJ(h));
  created_.clear();
}

// Maps logical units to reference pixels as (logical - window origin) * scale + viewport origin.
// The metric modes have y pointing up, hence their negative sy.
XFORM Player::PageTransform() const {
  double sx = 1, sy = 1;
  const PageState& s = page_;
  switch (s.MapMode) {
    case MM_TEXT:
      break;
    case MM_LOMETRIC:
      // Units of 0.1 mm, 254 to the inch: at 96 pixels per inch, 254 units become 96 pixels.
      sx = refPpiX_ / 254;
      sy = -refPpiY_ / 254;
      break;
    case MM_HIMETRIC:
      sx = refPpiX_ / 2540;
      sy = -refPpiY_ / 2540;
      break;
    case MM_LOENGLISH:
      sx = refPpiX_ / 100;
      sy = -refPpiY_ / 100;
      break;
    case MM_HIENGLISH:
      sx = refPpiX_ / 1000;
      sy = -refPpiY_ / 1000;
      break;
    case MM_TWIPS:
      // 1440 units to the inch: at 96 pixels per inch, 15 units make one pixel.
      sx = refPpiX_ / 1440;
      sy = -refPpiY_ / 1440;
      break;
    default:
      // The isotropic and anisotropic modes. A window extent of 1000 on a viewport extent of 500
      // gives 0.5, and extents of opposite sign flip the axis.
      sx = static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx;
      sy = static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy;
      break;
  }
  XFORM x;
  x.eM11 = static_cast<float>(sx);
  x.eM22 = static_cast<float>(sy);
  // Example: window origin 100, scale 0.5 and viewport origin 20 give 20 - 50 = -30, so logical
  // 100 maps to 50 - 30 = 20, the viewport origin.
  x.eDx = static_cast<float>(s.ViewportOrg.X - s.WindowOrg.X * sx);
  x.eDy = static_cast<float>(s.ViewportOrg.Y - s.WindowOrg.Y * sy);
  return x;
}

// Rebuilds the context's world transform from its four parts. CombineTransform applies its second
// argument first, so a point goes through the metafile's world transform, its page mapping, the
// placement and last the target's own mapping. Changing this order would scale the offsets
// wrongly.
void Player::ApplyTransform() {
  const XFORM pageX = PageTransform();
  XFORM a, b, m;
  CombineTransform(&a, &page_.World, &pageX);
  CombineTransform(&b, &a, &placement_);
  CombineTransform(&m, &b, &target_);
  ModifyWorldTransform(dc_, &m, MWT_SET);  // a singular result is refused and the old one kept
}

// Square root of the absolute determinant, so rotation and mirroring do not matter: axes scaled by
// 2 and 8 give 4. Callers that divide by the result check it for zero first.
double Player::Scale() const {
  XFORM m;
  GetWorldTransform(dc_, &m);
  return std::sqrt(std::fabs(double{m.eM11} * m.eM22 - double{m.eM12} * m.eM21));
}

// Makes both axes of MM_ISOTROPIC equally large by shrinking the viewport extent of the axis with
// the larger scale. A window of 100 x 100 on a viewport of 200 x 400 has scales 2 and 4, so the
// viewport's cy becomes 100 * 2 = 200. In other modes it does nothing.
void Player::Isotropize() {
  PageState& s = page_;
  if (s.MapMode != MM_ISOTROPIC) return;
  const double sx = std::fabs(static_cast<double>(s.ViewportExt.cx) / s.WindowExt.cx);
  const double sy = std::fabs(static_cast<double>(s.ViewportExt.cy) / s.WindowExt.cy);
  // Computes the new extent and keeps the sign of the old one, so a flipped axis stays flipped.
  // The clamp keeps the extent from rounding to zero and keeps the result within 32 bits.
  auto fit = [](int32_t window, double scale, int32_t sign) {
    const double v = std::clamp(std::fabs(window * scale), 1.0, 1e9);
    return static_cast<int32_t>(std::lround(v)) * (sign < 0 ? -1 : 1);
  };
  if (sx < sy)
    s.ViewportExt.cy = fit(s.WindowExt.cy, sx, s.ViewportExt.cy);
  else if (sy < sx)
    s.ViewportExt.cx = fit(s.WindowExt.cx, sy, s.ViewportExt.cx);
}

int64_t Player::Rows() const {
  // The pen as the drawing layer will draw it now: its width through the current transform,
  // capped as the layer caps it.
  LOGPEN pen;
  const HGDIOBJ h = GetCurrentObject(dc_, OBJ_PEN);
  // Stays 1 for a null pen, or when the pen cannot be read as a LOGPEN, so that a shape without an
  // outline still costs the target's rows.
  double width = 1;
  if (h && GetObject(h, sizeof pen, &pen) == sizeof pen && pen.lopnStyle != PS_NULL)
    width = std::clamp(std::max(1, pen.lopnWidth.X) * std::max(Scale(), 1.0), 1.0, 256.0);
  // A pen 10 units wide at scale 2 is 20 pixels wide, and on a target of 1000 rows it costs 1000 *
  // 20 * 20 = 400000.
  return static_cast<int64_t>(targetRows_ * width * width);
}

// All four corners are transformed, because under rotation or shear the extremes may come from any
// of them. The result is the box around them cut to the target, so a rotated shape is counted
// larger than it is. Reversed edges are allowed.
int64_t Player::Area(int64_t left, int64_t top, int64_t right, int64_t bottom) const {
  XFORM m;
  GetWorldTransform(dc_, &m);
  double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
  for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{left, bottom},
                             std::pair{right, bottom}}) {
    const double dx = x * double{m.eM11} + y * double{m.eM21} + m.eDx;
    const double dy = x * double{m.eM12} + y * double{m.eM22} + m.eDy;
    x0 = std::min(x0, dx);
    x1 = std::max(x1, dx);
    y0 = std::min(y0, dy);
    y1 = std::max(y1, dy);
  }
  const double cols = targetCols_, rows = targetRows_;
  // Edges count as inclusive: 10 to 19 is 10 columns. A box wholly beyond the target gives a
  // negative difference, which the clamp turns into 0.
  const double w = std::clamp(std::min(x1, cols) - std::max(x0, 0.0) + 1, 0.0, cols);
  const double h = std::clamp(std::min(y1, rows) - std::max(y0, 0.0) + 1, 0.0, rows);
  return static_cast<int64_t>(w * h);
}

// Uses the bounding box of the points, also for open lines and curves. An empty list answers 0
// without handing the extreme start values to Area.
int64_t Player::AreaOfPoints(const std::vector<TPoint>& pts) const {
  int64_t l = INT64_MAX, t = INT64_MAX, r = INT64_MIN, b = INT64_MIN;
  for (const TPoint& p : pts) {
    l = std::min<int64_t>(l, p.X);
    t = std::min<int64_t>(t, p.Y);
    r = std::max<int64_t>(r, p.X);
    b = std::max<int64_t>(b, p.Y);
  }
  return pts.empty() ? 0 : Area(l, t, r, b);
}

// Charges the budget before the drawing is done; callers skip the drawing when it answers false.
// The charge is at least 1, so shapes that lie outside the target still use the budget up.
bool Player::Spend(int64_t work) {
  work_ += std::max<int64_t>(work, 1);
  if (work_ > kMaxPlayWork) stopped_ = true;
  return !stopped_;
}

// True means that the play was started and the context put back, not that all records were drawn:
// a malformed record or a spent budget ends the loop early, and what was painted stays.
bool Player::Run() {
  if (!Prepare()) return false;
  // The declared length may exceed the bytes held, so the smaller one bounds the walk.
  const size_t total = std::min<size_t>(header_.nBytes, bytes_.size());
  size_t at = header_.nSize;
  uint32_t count = 0;
  // Type and size take 8 bytes, which must be there before they are read. This also keeps total -
  // at below from wrapping.
  while (at + 8 <= total && !stopped_) {
    const uint8_t* p = bytes_.data() + at;
    const uint32_t type = Get32(p), size = Get32(p + 4);
    // A size below 8 could stop the walk from advancing. After any bad size the start of the next
    // record is unknown, so the play ends here instead of skipping one record.
    if (size < 8 || size % 4 || size > total - at) break;
    if (++count > kMaxPlayRecords) break;
    if (type == EMR_EOF) break;
    Play(type, p, size);
    at += size;
  }
  Finish();
  return true;
}

// Takes ownership of the new object. A failed creation arrives as an empty handle and leaves the
// slot as it was.
void Player::Store(uint32_t index, HGDIOBJ object) {
  if (!object) return;
  // Registered before the index is checked, so that an object with an unusable index is still
  // freed in Finish.
  created_.insert(object.Value);
  if (index == 0 || index >= objects_.size()) {
    // No slot for it: not usable, freed at the end.
    return;
  }
  // A record may reuse an occupied index; the earlier object is deleted first so that it is not
  // left without a slot.
  if (objects_[index]) Delete(index);
  objects_[index] = object;
}

// Empties the slot and takes the object out of the context before deleting it, since a selected
// object cannot be deleted. Empty or out-of-range indices are ignored.
void Player::Delete(uint32_t index) {
  if (index == 0 || index >= objects_.size() || !objects_[index]) return;
  const HGDIOBJ h = objects_[index];
  objects_[index] = HGDIOBJ();
  DeselectForDelete(dc_, h);
  // Kept by a saved state: freed at the end instead.
  if (DeleteObject(h)) created_.erase(h.Value);
}

// The flag bit tells a stock object number from a slot index. When the object is unknown the
// current selection stays.
void Player::Select(uint32_t index) {
  if (index & kStockFlag) {
    const uint32_t stock = index & ~kStockFlag;
    // The highest stock number accepted. It also keeps the cast to int in range, and the null
    // check below covers numbers that have no object.
    if (stock > DEFAULT_GUI_FONT) return;
    const HGDIOBJ h = GetStockObject(static_cast<int>(stock));
    if (!h) return;
    if (GetObjectType(h) == OBJ_PAL)
      SelectPalette(dc_, HPALETTE(h), false);
    else
      SelectObject(dc_, h);
    return;
  }
  if (index >= objects_.size() || !objects_[index]) return;
  const HGDIOBJ h = objects_[index];
  // Palettes need their own call, as SelectObject does not take them.
  if (GetObjectType(h) == OBJ_PAL) {
    SelectPalette(dc_, HPALETTE(h), false);
    return;
  }
  SelectObject(dc_, h);
}

// Serves both pen record types. Only the line style is kept: the mask drops the bits for end caps,
// joins and the geometric kind, and a style beyond PS_INSIDEFRAME becomes solid.
void Player::CreatePenRecord(uint32_t index, uint32_t style, int32_t width, COLORREF color) {
  style &= 0x0F;
  if (style > PS_INSIDEFRAME) style = PS_SOLID;
  const double scale = Scale();
  double w = std::fabs(double{1} * width);
  // The cap uses the transform in force at creation. Width 100 at scale 2 would paint 200 pixels,
  // so it becomes 64 / 2 = 32 units. Rows takes its own measure later, with the transform at
  // drawing time.
  if (scale > 0 && w * scale > kMaxPenPixels) w = kMaxPenPixels / scale;
  // The limit of 1e9 keeps the cast in range when the scale is zero or so small that the cap above
  // did not apply.
  Store(index, CreatePen(style, static_cast<int32_t>(std::min(w, 1e9)), color));
}

// The caller owns the returned bitmap and deletes it. An empty handle means that creation failed
// or that the pixel budget is spent, in which case stopped_ is set too.
HBITMAP Player::BitmapOf(const RecordDib& dib, bool monoDevice) {
  const BITMAPINFOHEADER& h = dib.Info.bmiHeader;
  const int64_t pixels = int64_t{h.biWidth} * std::llabs(int64_t{h.biHeight});
  // Charged before the bitmap is created, so a DIB over the budget is not allocated.
  bitmapPixels_ += pixels;
  if (bitmapPixels_ > kMaxPlayBitmapPixels) {
    stopped_ = true;
    return HBITMAP();
  }
  // Only the exact table of black for 0 and white for 1 qualifies. A 1-bit DIB with other colours
  // takes the path below and keeps them.
  const bool mono = monoDevice && h.biBitCount == 1 && dib.Info.bmiColors[0] == RGBQUAD{0, 0, 0, 0} &&
                    dib.Info.bmiColors[1] == RGBQUAD{255, 255, 255, 0};
  const int32_t rows = static_cast<int32_t>(std::llabs(int64_t{h.biHeight}));
  if (mono) {
    // A device monochrome bitmap: its 0 and 1 bits take the target's text and background colours.
    const size_t dibStride = static_cast<size_t>(DibStride(h.biWidth, 1));
    // Device bitmap rows are padded to 2 bytes and DIB rows to 4: a width of 10 gives 2 here
    // against 4 in the DIB. The copy takes the shorter length from each row.
    const size_t stride = static_cast<size_t>((h.biWidth + 15) / 16 * 2);
    std::vector<uint8_t> bits(stride * static_cast<size_t>(rows));
    for (int32_t y = 0; y < rows; ++y) {
      // A positive height means that the bottom row is stored first, so row 0 of 3 is read from
      // stored row 2. A negative height is already top-down.
      const int32_t from = h.biHeight < 0 ? y : rows - 1 - y;
      std::memcpy(bits.data() + stride * static_cast<size_t>(y),
                  dib.Bits + dibStride * static_cast<size_t>(from), stride);
    }
    return CreateBitmap(h.biWidth, rows, 1, 1, bits.data());
  }
  BITMAPINFO info = dib.Info;
  void* target = nullptr;
  const HBITMAP b = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &target);
  if (!b) return b;
  const Bitmap* made = FindBitmap(b.Value);
  // The smaller of the two sizes, so that neither the record's bits nor the new bitmap's storage
  // is overrun.
  std::memcpy(target, dib.Bits, std::min(made->Storage.size(), dib.BitsSize));
  return b;
}

void Player::CreateBrushFromDib(uint32_t index, const uint8_t* p, uint32_t size) {
  if (size < 32) return;
  RecordDib dib;
  // Any usage value other than DIB_PAL_COLORS is read as plain RGB colours.
  if (!ReadRecordDib(p, size, Get32(p + 16), Get32(p + 20), Get32(p + 24), Get32(p + 28),
                     Get32(p + 12) == DIB_PAL_COLORS ? DIB_PAL_COLORS : DIB_RGB_COLORS, dib))
    return;
  // Keeps brush patterns to 1024 pixels a side; a larger one leaves the slot as it was.
  if (dib.Info.bmiHeader.biWidth > 1024 || std::llabs(int64_t{dib.Info.bmiHeader.biHeight}) > 1024)
    return;
  const HBITMAP b = BitmapOf(dib, true);
  if (!b) return;
  // The brush does not need the bitmap after creation, so the bitmap is deleted at once whether or
  // not the brush was made.
  Store(index, CreatePatternBrush(b));
  DeleteObject(b);
}

// Builds an ANSI font from the wide LOGFONT in the record: the slot index at 8, the structure from
// 12 and its face name from 40. Only the first 104 bytes are needed, so longer variants of the
// record work too.
void Player::CreateFontRecord(const uint8_t* p, uint32_t size) {
  if (size < 104) return;
  LOGFONTA f;
  f.lfHeight = GetI32(p + 12);
  f.lfWidth = GetI32(p + 16);
  f.lfEscapement = GetI32(p + 20);
  f.lfOrientation = GetI32(p + 24);
  f.lfWeight = std::clamp(GetI32(p + 28), 0, 1000);
  f.lfItalic = p[32];
  f.lfUnderline = p[33];
  f.lfStrikeOut = p[34];
  f.lfCharSet = p[35];
  f.lfOutPrecision = p[36];
  f.lfClipPrecision = p[37];
  f.lfQuality = p[38];
  f.lfPitchAndFamily = p[39];
  // At most 31 characters are read, which leaves the last place of the 32 for the terminator.
  for (int i = 0; i < 31; ++i) {
    const uint16_t c = Get16(p + 40 + 2 * i);
    if (c == 0) break;
    // Characters beyond one byte cannot be held in the ANSI name and become question marks.
    f.lfFaceName[i] = static_cast<char>(c < 256 ? c : '?');
  }
  const double scale = Scale();
  // Limits the size in logical units while keeping its sign, because a negative height asks for
  // character height and not cell height. At scale 4 the limit is 2048 / 4 = 512, so -1000 becomes
  // -512.
  const auto cap = [scale](int32_t v) {
    const double limit = scale > 0 ? kMaxFontPixels / scale : kMaxFontPixels;
    return static_cast<int32_t>(std::clamp(double{1} * v, -limit, limit));
  };
  f.lfHeight = cap(f.lfHeight);
  f.lfWidth = cap(f.lfWidth);
  Store(Get32(p + 8), CreateFontIndirectA(&f));
}

// Reads region data: a header of at least 32 bytes with the count at 8, then 16 bytes for each
// rectangle. Empty rectangles are dropped, so true may come with an empty list. On false the
// caller's list is unchanged.
bool Player::ReadRegion(const uint8_t* data, uint32_t cb, std::vector<TRect>& rects) const {
  if (cb < 32) return false;
  const uint32_t headerSize = Get32(data), n = Get32(data + 8);
  // Dividing the space left avoids overflowing n * 16: 64 bytes with a 32-byte header allow 2
  // rectangles. The header size is compared with cb first, so the subtraction cannot wrap.
  if (headerSize < 32 || headerSize > cb || n > kMaxRegionRects || n > (cb - headerSize) / 16)
    return false;
  rects.clear();
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = data + headerSize + 16 * i;
    TRect t{GetI32(r), GetI32(r + 4), GetI32(r + 8), GetI32(r + 12)};
    if (!IsEmpty(t)) rects.push_back(t);
  }
  return true;
}

void Player::PlayRegion(uint32_t type, const uint8_t* p, uint32_t size) {
  // The data starts at 28 in the invert record. The fill record has a brush index before it, and
  // the frame record a brush index and two stroke sizes.
  const uint32_t dataAt = type == EMR_FILLRGN ? 32 : type == EMR_FRAMERGN ? 40 : 28;
  if (size < dataAt) return;
  const uint32_t cb = Get32(p + 24);
  if (cb > size - dataAt) return;
  std::vector<TRect> rects;
  if (!ReadRegion(p + dataAt, cb, rects)) return;
  // A flat charge for each rectangle, so that many tiny or off-target ones still count.
  int64_t area = static_cast<int64_t>(rects.size()) * 4;
  for (const TRect& r : rects) area += Area(r.Left, r.Top, r.Right, r.Bottom);
  if (!Spend(area)) return;
  HBRUSH brush;
  if (type != EMR_INVERTRGN) {
    const uint32_t index = Get32(p + 28);
    if (index & kStockFlag) {
      const uint32_t stock = index & ~kStockFlag;
      // The stock brushes have the lowest numbers, ending with NULL_BRUSH; anything above is a
      // pen, font or palette.
      if (stock > NULL_BRUSH) return;
      brush = HBRUSH(GetStockObject(static_cast<int>(stock)));
    } else if (index < objects_.size() && GetObjectType(objects_[index]) == OBJ_BRUSH) {
      brush = HBRUSH(objects_[index]);
    } else {
      return;
    }
  }
  if (type == EMR_FILLRGN) {
    const HRGN region = CreateRectRgn(0, 0, 0, 0);
    // The rectangles go straight into the region object, which is made empty first. They are
    // normalized because they come from the record in any order and may overlap.
    if (Region* r = FindRegion(region.Value)) r->Rects = NormalizeRects(rects);
    FillRgn(dc_, region, brush);
    DeleteObject(region);
    return;
  }
  for (const TRect& r : rects) {
    if (type == EMR_FRAMERGN)
      FrameRect(dc_, &r, brush);
    else
      InvertRect(dc_, &r);
  }
}

// Combines the clip with a region from the record. The rectangles are turned into target device
// pixels first, the unit the context's clip is kept in; the metafile's page and world mapping play
// no part.
void Player::PlayClipRegion(const uint8_t* p, uint32_t size) {
  if (size < 16) return;
  const uint32_t cb = Get32(p + 8), mode = Get32(p + 12);
  if (cb > size - 16 || mode < RGN_AND || mode > RGN_COPY) return;
  Dc* d = FindDc(dc_.Value);
  if (!d) return;
  std::vector<TRect> device;
  if (cb == 0) {
    // Without region data only RGN_COPY has a meaning: it removes the metafile's clip. The other
    // modes would have nothing to combine.
    if (mode != RGN_COPY) return;
  } else {
    std::vector<TRect> rects;
    if (!ReadRegion(p + 16, cb, rects)) return;
    if (!Spend(static_cast<int64_t>(rects.size()) * 4)) return;
    // Region rectangles are in the reference device's pixels: placed as the frame is.
    XFORM m;
    CombineTransform(&m, &placement_, &target_);
    for (const TRect& r : rects) {
      const double x0 = r.Left * double{m.eM11} + m.eDx, x1 = r.Right * double{m.eM11} + m.eDx;
      const double y0 = r.Top * double{m.eM22} + m.eDy, y1 = r.Bottom * double{m.eM22} + m.eDy;
      // Taking the minimum and maximum puts the edges in order again when the mapping mirrors an
      // axis. Clamping before rounding keeps the conversion to an integer in range.
      const TRect t{ClampCoord(std::llround(std::clamp(std::min(x0, x1), -2e9, 2e9))),
                    ClampCoord(std::llround(std::clamp(std::min(y0, y1), -2e9, 2e9))),
                    ClampCoord(std::llround(std::clamp(std::max(x0, x1), -2e9, 2e9))),
                    ClampCoord(std::llround(std::clamp(std::max(y0, y1), -2e9, 2e9)))};
      if (!IsEmpty(t)) device.push_back(t);
    }
    device = NormalizeRects(device);
  }
  std::vector<TRect> clip;
  if (cb == 0) {
    clip = baseClip_;
  } else if (mode == RGN_COPY) {
    // A plain copy would widen the clip beyond what the target allowed, so the target's own clip
    // is applied again.
    clip = hasBaseClip_ ? CombineRects(device, baseClip_, RGN_AND) : device;
  } else {
    std::vector<TRect> current = d->State.Clip;
    // Having no clip means that the whole bitmap is visible. That is spelled out as one rectangle,
    // since combining with an empty list would mean that nothing is visible.
    if (!d->State.HasClip) {
      const Bitmap* b = FindBitmap(d->State.Bitmap.Value);
      current = b ? std::vector<TRect>{TRect{0, 0, b->Width, b->Height}} : std::vector<TRect>{};
    }
    clip = CombineRects(current, device, static_cast<int>(mode));
    if (hasBaseClip_) clip = CombineRects(clip, baseClip_, RGN_AND);
  }
  // An empty handle removes clipping altogether. A region without rectangles is different: it
  // hides everything.
  if (cb == 0 && !hasBaseClip_) {
    SelectClipRgn(dc_, HRGN());
    return;
  }
  const HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (Region* r = FindRegion(region.Value)) r->Rects = clip;
  SelectClipRgn(dc_, region);
  // SelectClipRgn works on a copy, so the region can go at once.
  DeleteObject(region);
}

// Handles both point sizes: the 16-bit record types are numbered from EMR_POLYBEZIER16 up, above
// their 32-bit counterparts. The points start at 28, after the bounds and the count.
void Player::PlayPoly(uint32_t type, const uint8_t* p, uint32_t size) {
  const bool small = type >= EMR_POLYBEZIER16;
  if (size < 28) return;
  const uint32_t count = Get32(p + 24);
  const uint32_t pointSize = small ? 4 : 8;
  if (count == 0 || count > (size - 28) / pointSize) return;
  // Charged for the edges before the points are allocated; the area they cover is charged once
  // they are known.
  if (!Spend(int64_t{count} * Rows())) return;
  std::vector<TPoint> pts(count);
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* q = p + 28 + i * pointSize;
    pts[i] = small ? TPoint{GetI16(q), GetI16(q + 2)} : TPoint{GetI32(q), GetI32(q + 4)};
  }
  if (!Spend(AreaOfPoints(pts))) return;
  // Both families list their types in the same order, so subtracting a fixed distance turns a
  // 16-bit type into its 32-bit twin and one switch serves both.
  switch (small ? type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type) {
    case EMR_POLYBEZIER:
      PolyBezier(dc_, pts.data(), count);
      break;
    case EMR_POLYGON:
      Polygon(dc_, pts.data(), static_cast<int>(count));
      break;
    case EMR_POLYLINE:
      Polyline(dc_, pts.data(), static_cast<int>(count));
      break;
    case EMR_POLYBEZIERTO:
      PolyBezierTo(dc_, pts.data(), count);
      break;
    case EMR_POLYLINETO:
      PolylineTo(dc_, pts.data(), count);
      break;
    default:
      break;
  }
}

void Player::PlayPolyPoly(uint32_t type, const uint8_t* p, uint32_t size) {
  const bool small = type == EMR_POLYPOLYLINE16 || type == EMR_POLYPOLYGON16;
  if (size < 32) return;
  const uint32_t groups = Get32(p + 24), total = Get32(p + 28);
  const uint32_t pointSize = small ? 4 : 8;
  // The group count is checked against the record before it is multiplied, so pointsAt cannot
  // overflow or pass the end of the record, and the subtraction below cannot wrap.
  if (groups == 0 || groups > (size - 32) / 4) return;
  // The points follow the table of counts: with 2 groups they start at 32 + 8 = 40.
  const uint32_t pointsAt = 32 + groups * 4;
  if (total == 0 || total > (size - pointsAt) / pointSize) return;
  std::vector<uint32_t> counts(groups);
  // Summed in 64 bits, so that huge counts cannot wrap round to a matching total. The equality
  // check then ensures that the groups use exactly the points read.
  uint64_t sum = 0;
  for (uint32_t i = 0; i < groups; ++i) {
    counts[i] = Get32(p + 32 + 4 * i);
    sum += counts[i];
  }
  if (sum != total || !Spend(int64_t{total} * Rows())) return;
  std::vector<TPoint> pts(total);
  for (uint32_t i = 0; i < total; ++i) {
    const uint8_t* q = p + pointsAt + i * pointSize;
    pts[i] = small ? TPoint{GetI16(q), GetI16(q + 2)} : TPoint{GetI32(q), GetI32(q + 4)};
  }
  if (!Spend(AreaOfPoints(pts))) return;
  if (type == EMR_POLYPOLYLINE || type == EMR_POLYPOLYLINE16) {
    PolyPolyline(dc_, pts.data(), counts.data(), groups);
  } else {
    std::vector<int32_t> signedCounts(counts.begin(), counts.end());
    for (uint32_t c : counts)
      if (c > INT32_MAX) return;
    PolyPolygon(dc_, pts.data(), signedCounts.data(), static_cast<int>(groups));
  }
}

// Text and advances are found through offsets from the start of the record, and each is checked
// against its size. A bad text offset drops the record.
void Player::PlayText(bool wide, const uint8_t* p, uint32_t size) {
  if (size < 76) return;
  const int32_t x = GetI32(p + 36), y = GetI32(p + 40);
  const uint32_t count = Get32(p + 44), offString = Get32(p + 48), options = Get32(p + 52);
  const TRect rect{GetI32(p + 56), GetI32(p + 60), GetI32(p + 64), GetI32(p + 68)};
  const uint32_t offDx = Get32(p + 72);
  const uint32_t charSize = wide ? 2 : 1;
  if (offString > size || count > (size - offString) / charSize) return;
  // ETO_PDY: pairs of x and y advances.
  const uint32_t perChar = (options & 0x2000) ? 2 : 1;
  std::vector<int32_t> dx;
  // When the advances are absent or do not fit, the text is still drawn, with the font's own
  // widths.
  if (offDx && offDx <= size && count <= (size - offDx) / (4 * perChar)) {
    dx.resize(count);
    // Of a pair only the x advance is used; the step is then 8 bytes instead of 4.
    for (uint32_t i = 0; i < count; ++i) dx[i] = GetI32(p + offDx + 4 * perChar * i);
  }
  // A flat 64 units a character; the size of the font does not enter.
  if (!Spend(int64_t{count} * 64)) return;
  const uint32_t drawOptions = options & (ETO_OPAQUE | ETO_CLIPPED);
  // Opaque and clipped both refer to the rectangle, so without a usable one the options are
  // dropped as well.
  const TRect* r = (drawOptions && !IsEmpty(rect)) ? &rect : nullptr;
  if (wide) {
    std::u16string text(count, u'\0');
    // Read unit by unit, because the text may start at an odd offset in the record.
    for (uint32_t i = 0; i < count; ++i) text[i] = Get16(p + offString + 2 * i);
    ExtTextOutW(dc_, x, y, r ? drawOptions : 0, r, text.data(), count, dx.empty() ? nullptr : dx.data());
  } else {
    const std::string text(reinterpret_cast<const char*>(p + offString), count);
    ExtTextOutA(dc_, x, y, r ? drawOptions : 0, r, text.data(), count, dx.empty() ? nullptr : dx.data());
  }
}

void Player::PlayBlit(bool stretch, const uint8_t* p, uint32_t size) {
  // The stretching record has two more fields at the end, the source extents at 100 and 104.
  if (size < (stretch ? 108u : 100u)) return;
  const int32_t x = GetI32(p + 24), y = GetI32(p + 28), cx = GetI32(p + 32), cy = GetI32(p + 36);
  const uint32_t rop = Get32(p + 40);
  const int32_t xSrc = GetI32(p + 44), ySrc = GetI32(p + 48);
  const COLORREF bk = Get32(p + 76);
  const uint32_t usage = Get32(p + 80), offBmi = Get32(p + 84), cbBmi = Get32(p + 88);
  const uint32_t offBits = Get32(p + 92), cbBits = Get32(p + 96);
  if (!Spend(64 + Area(x, y, int64_t{x} + cx, int64_t{y} + cy))) return;
  if (cbBmi == 0) {
    // The third byte of the raster operation is its truth table: PATCOPY, 0x00F00021, gives 0xF0,
    // which does not depend on a source. An operation that needs a source is skipped when the
    // record has none.
    if (!RopUsesSource(static_cast<uint8_t>(rop >> 16))) PatBlt(dc_, x, y, cx, cy, rop);
    return;
  }
  RecordDib dib;
  if (!ReadRecordDib(p, size, offBmi, cbBmi, offBits, cbBits, usage, dib)) return;
  const HBITMAP b = BitmapOf(dib, false);
  if (!b) return;
  const HDC src = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(src, b);
  // The recorded background colour belongs to the source and so goes on the source context,
  // leaving the target's own as it is.
  SetBkColor(src, bk);
  // A plain transfer has no source extents: source and target sizes are equal in logical units,
  // and the target's transform does any scaling.
  const int32_t cxSrc = stretch ? GetI32(p + 100) : cx;
  const int32_t cySrc = stretch ? GetI32(p + 104) : cy;
  StretchBlt(dc_, x, y, cx, cy, src, xSrc, ySrc, cxSrc, cySrc, rop);
  // The bitmap has to be out of the context before it can be deleted.
  SelectObject(src, old);
  DeleteDC(src);
  DeleteObject(b);
}

// Transfers a source through a 1-bit mask. The direct call is tried first; if it is refused, mask
// and source are scaled into temporary bitmaps and combined pixel for pixel. Mask and source are
// both read before any object is made, so a bad record leaves nothing to free.
void Player::PlayMaskBlt(const uint8_t* p, uint32_t size) {
  if (size < 128) return;
  const int32_t x = GetI32(p + 24), y = GetI32(p + 28), cx = GetI32(p + 32), cy = GetI32(p + 36);
  const uint32_t rop = Get32(p + 40);
  const int32_t xSrc = GetI32(p + 44), ySrc = GetI32(p + 48);
  const COLORREF bk = Get32(p + 76);
  const int32_t xMask = GetI32(p + 100), yMask = GetI32(p + 104);
  if (!Spend(64 + Area(x, y, int64_t{x} + cx, int64_t{y} + cy))) return;
  RecordDib maskDib;
  if (!ReadRecordDib(p, size, Get32(p + 112), Get32(p + 116), Get32(p + 120), Get32(p + 124),
                     Get32(p + 108), maskDib) ||
      maskDib.Info.bmiHeader.biBitCount != 1)
    return;
  RecordDib srcDib;
  const bool hasSource = Get32(p + 88) != 0;
  if (hasSource && !ReadRecordDib(p, size, Get32(p + 84), Get32(p + 88), Get32(p + 92),
                                  Get32(p + 96), Get32(p + 80), srcDib))
    return;
  // The mask becomes a device monochrome bitmap where its colours allow it, while the source keeps
  // its own colours.
  const HBITMAP mask = BitmapOf(maskDib, true);
  const HBITMAP source = hasSource ? BitmapOf(srcDib, false) : HBITMAP();
  if (!mask || (hasSource && !source)) {
    if (mask) DeleteObject(mask);
    if (source) DeleteObject(source);
    return;
  }
  const HDC src = CreateCompatibleDC(HDC());
  const HGDIOBJ old = source ? SelectObject(src, source) : HGDIOBJ();
  SetBkColor(src, bk);
  if (!MaskBlt(dc_, x, y, cx, cy, src, xSrc, ySrc, mask, xMask, yMask, rop)) {
    // The transfer is scaled on the target, which a mask cannot follow: source and mask are
    // scaled to the target's pixels first and transferred there without a transform.
    TPoint corners[2] = {{x, y}, {ClampCoord(int64_t{x} + cx), ClampCoord(int64_t{y} + cy)}};
    LPtoDP(dc_, corners, 2);
    const int64_t dw = std::llabs(int64_t{corners[1].X} - corners[0].X);
    const int64_t dh = std::llabs(int64_t{corners[1].Y} - corners[0].Y);
    const int32_t left = std::min(corners[0].X, corners[1].X);
    const int32_t top = std::min(corners[0].Y, corners[1].Y);
    // The corners come out reversed when the transform mirrors the axis and also when cx is
    // negative. Comparing the two cancels the second cause, so only a mirroring transform flips
    // the copy.
    const bool flipX = (corners[1].X < corners[0].X) != (cx < 0);
    const bool flipY = (corners[1].Y < corners[0].Y) != (cy < 0);
    const int32_t aw = static_cast<int32_t>(std::llabs(int64_t{cx}));
    const int32_t ah = static_cast<int32_t>(std::llabs(int64_t{cy}));
    // The limits are tested before the product is charged and before the temporary bitmaps are
    // made, so an enormous target box allocates nothing.
    if (dw > 0 && dh > 0 && dw <= kMaxSide && dh <= kMaxSide && dw * dh <= kMaxPlayBitmapPixels &&
        Spend(dw * dh)) {
      const int32_t w = static_cast<int32_t>(dw), h = static_cast<int32_t>(dh);
      const HBITMAP scaledMask = CreateBitmap(w, h, 1, 1, nullptr);
      const HDC maskDc = CreateCompatibleDC(HDC());
      const HDC maskSrc = CreateCompatibleDC(HDC());
      const HGDIOBJ oldScaled = SelectObject(maskDc, scaledMask);
      const HGDIOBJ oldMaskSrc = SelectObject(maskSrc, mask);
      // A flipped axis starts at the last pixel with a negative extent: with w = 10, source column
      // 0 goes to 9 and the rest run down to 0. The source below is scaled with the same arguments
      // so that it stays aligned with the mask.
      StretchBlt(maskDc, flipX ? w - 1 : 0, flipY ? h - 1 : 0, flipX ? -w : w, flipY ? -h : h,
                 maskSrc, xMask, yMask, aw, ah, SRCCOPY);
      SelectObject(maskSrc, oldMaskSrc);
      DeleteDC(maskSrc);
      SelectObject(maskDc, oldScaled);
      DeleteDC(maskDc);
      HBITMAP scaledSource;
      HDC scaledDc;
      HGDIOBJ oldSource;
      if (source) {
        scaledSource = CreateCompatibleBitmap(src, w, h);
        scaledDc = CreateCompatibleDC(HDC());
        oldSource = SelectObject(scaledDc, scaledSource);
        // Drops surplus rows and columns instead of merging them, so colours are not blended by
        // logical operations.
        SetStretchBltMode(scaledDc, COLORONCOLOR);
        StretchBlt(scaledDc, flipX ? w - 1 : 0, flipY ? h - 1 : 0, flipX ? -w : w,
                   flipY ? -h : h, src, xSrc, ySrc, aw, ah, SRCCOPY);
        SetBkColor(scaledDc, bk);
      }
      XFORM saved;
      GetWorldTransform(dc_, &saved);
      // left, top, w and h are already device pixels, so the transform is taken out for this one
      // call and put back right after it.
      ModifyWorldTransform(dc_, nullptr, MWT_IDENTITY);
      MaskBlt(dc_, left, top, w, h, scaledDc, 0, 0, scaledMask, 0, 0, rop);
      ModifyWorldTransform(dc_, &saved, MWT_SET);
      if (source) {
        SelectObject(scaledDc, oldSource);
        DeleteDC(scaledDc);
        DeleteObject(scaledSource);
      }
      DeleteObject(scaledMask);
    }
  }
  if (source) SelectObject(src, old);
  DeleteDC(src);
  if (source) DeleteObject(source);
  DeleteObject(mask);
}

// Makes the finished path part of the clip. Without a path closed by an end record there is
// nothing to select. The charge counts points times rows and leaves the pen out, since a path
// clips by its inside.
void Player::PlayClipPath(uint32_t mode) {
  if (mode < RGN_AND || mode > RGN_COPY) return;
  Dc* d = FindDc(dc_.Value);
  if (!d || !d->Path.Ready) return;
  int64_t points = 0;
  for (const auto& f : d->Path.Figures) points += static_cast<int64_t>(f.size());
  if (!Spend(points * targetRows_ + targetRows_)) return;
  if (!SelectClipPath(dc_, static_cast<int>(mode))) return;
  // The play never reaches outside the target's own clipping.
  if (hasBaseClip_ && (d = FindDc(dc_.Value)) != nullptr)
    d->State.Clip = CombineRects(d->State.Clip, baseClip_, RGN_AND);
}

void Player::PlayStretchDib(const uint8_t* p, uint32_t size) {
  if (size < 80) return;
  RecordDib dib;
  if (!ReadRecordDib(p, size, Get32(p + 48), Get32(p + 52), Get32(p + 56), Get32(p + 60),
                     Get32(p + 64), dib))
    return;
  const int64_t pixels =
      int64_t{dib.Info.bmiHeader.biWidth} * std::llabs(int64_t{dib.Info.bmiHeader.biHeight});
  // Counted here because this DIB is drawn straight from the record and does not pass through
  // BitmapOf.
  bitmapPixels_ += pixels;
  if (bitmapPixels_ > kMaxPlayBitmapPixels) {
    stopped_ = true;
    return;
  }
  // The far corner is added up in 64 bits, since position plus extent may not fit in 32.
  if (!Spend(Area(GetI32(p + 24), GetI32(p + 28), int64_t{GetI32(p + 24)} + GetI32(p + 72),
                   int64_t{GetI32(p + 28)} + GetI32(p + 76))))
    return;
  StretchDIBits(dc_, GetI32(p + 24), GetI32(p + 28), GetI32(p + 72), GetI32(p + 76),
                GetI32(p + 32), GetI32(p + 36), GetI32(p + 40), GetI32(p + 44), dib.Bits,
                &dib.Info, DIB_RGB_COLORS, Get32(p + 68));
}

void Player::PlayDibToDevice(const uint8_t* p, uint32_t size) {
  if (size < 76) return;
  const uint32_t startScan = Get32(p + 68), lines = Get32(p + 72);
  const uint32_t offBmi = Get32(p + 48), cbBmi = Get32(p + 52);
  // The header needs at least 40 bytes inside the record, because its height field at offset 8 is
  // read and rewritten below.
  if (cbBmi < 40 || offBmi > size || cbBmi > size - offBmi || lines == 0 || lines > (1u << 16))
    return;
  // The bits hold only the given scans: checked as a DIB of that many rows.
  std::vector<uint8_t> copy(p, p + size);
  const int32_t height = GetI32(p + offBmi + 8);
  // The sign is kept because it gives the row order: a height of -480 with 16 scans is checked as
  // -16.
  const int32_t partial = height < 0 ? -static_cast<int32_t>(lines) : static_cast<int32_t>(lines);
  for (int i = 0; i < 4; ++i) copy[offBmi + 8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(partial) >> (8 * i));
  RecordDib dib;
  if (!ReadRecordDib(copy.data(), size, offBmi, cbBmi, Get32(p + 56), Get32(p + 60), Get32(p + 64),
                     dib))
    return;
  bitmapPixels_ += int64_t{dib.Info.bmiHeader.biWidth} * lines;
  if (bitmapPixels_ > kMaxPlayBitmapPixels) {
    stopped_ = true;
    return;
  }
  // The image must have at least as many rows as the record supplies.
  if (height == 0 || std::llabs(int64_t{height}) > kMaxSide || std::llabs(int64_t{height}) < lines)
    return;
  // The full height goes back in for the call, as startScan counts within the complete image.
  dib.Info.bmiHeader.biHeight = height;
  SetDIBitsToDevice(dc_, GetI32(p + 24), GetI32(p + 28), Get32(p + 40), Get32(p + 44),
                    GetI32(p + 32), GetI32(p + 36), startScan, lines, dib.Bits, &dib.Info,
                    DIB_RGB_COLORS);
}

// Sends each record to its call. Fields start at offset 8, after type and size. A record too short
// for its fields, or with values out of range, is left out and the play goes on.
void Player::Play(uint32_t type, const uint8_t* p, uint32_t size) {
  auto i32 = [p](uint32_t at) { return GetI32(p + at); };
  // Asked before i32 is used, because i32 itself does not check the offset.
  auto need = [size](uint32_t n) { return size >= n; };
  switch (type) {
    case EMR_POLYBEZIER:
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYBEZIERTO:
    case EMR_POLYLINETO:
    case EMR_POLYBEZIER16:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIERTO16:
    case EMR_POLYLINETO16:
      PlayPoly(type, p, size);
      break;
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYLINE16:
    case EMR_POLYPOLYGON16:
      PlayPolyPoly(type, p, size);
      break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
      if (!need(16) || i32(8) == 0 || i32(12) == 0) break;
      // The other modes have fixed scales, so their extents may not be changed.
      if (page_.MapMode != MM_ISOTROPIC && page_.MapMode != MM_ANISOTROPIC) break;
      (type == EMR_SETWINDOWEXTEX ? page_.WindowExt : page_.ViewportExt) = TSize{i32(8), i32(12)};
      Isotropize();
      ApplyTransform();
      break;
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
      if (!need(16)) break;
      (type == EMR_SETWINDOWORGEX ? page_.WindowOrg : page_.ViewportOrg) =
          TPoint{ClampCoord(i32(8)), ClampCoord(i32(12))};
      ApplyTransform();
      break;
    case EMR_SCALEWINDOWEXTEX:
    case EMR_SCALEVIEWPORTEXTEX: {
      if (!need(24) || i32(12) == 0 || i32(20) == 0) break;
      if (page_.MapMode != MM_ISOTROPIC && page_.MapMode != MM_ANISOTROPIC) break;
      TSize& e = type == EMR_SCALEWINDOWEXTEX ? page_.WindowExt : page_.ViewportExt;
      // Multiplied in 64 bits before dividing, which keeps precision: 1000 * 3 / 2 gives 1500.
      const int64_t x = int64_t{e.cx} * i32(8) / i32(12), y = int64_t{e.cy} * i32(16) / i32(20);
      // A quotient of zero would later be a divisor, and one beyond 32 bits could not be stored;
      // either way the old extents stay.
      if (x == 0 || y == 0 || std::llabs(x) > INT32_MAX || std::llabs(y) > INT32_MAX) break;
      e = TSize{static_cast<int32_t>(x), static_cast<int32_t>(y)};
      Isotropize();
      ApplyTransform();
      break;
    }
    case EMR_SETMAPMODE:
      if (!need(12) || i32(8) < MM_TEXT || i32(8) > MM_ANISOTROPIC) break;
      page_.MapMode = i32(8);
      // Fixed modes put the extents back to 1 x 1, so a later switch to a scalable mode starts at
      // one pixel per unit.
      if (page_.MapMode != MM_ISOTROPIC && page_.MapMode != MM_ANISOTROPIC)
        page_.WindowExt = page_.ViewportExt = TSize{1, 1};
      Isotropize();
      ApplyTransform();
      break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      // The modify record carries its mode in four more bytes, at 32.
      if (!need(type == EMR_SETWORLDTRANSFORM ? 32 : 36)) break;
      XFORM x{GetF32(p + 8), GetF32(p + 12), GetF32(p + 16), GetF32(p + 20), GetF32(p + 24),
              GetF32(p + 28)};
      const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? MWT_SET : Get32(p + 32);
      for (float f : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy})
        if (!std::isfinite(f) || std::fabs(f) > 1e9f) return;
      XFORM r;
      // Left multiplication applies the new matrix before the present world transform, right
      // multiplication after it. The identity mode ignores the matrix, although its values have
      // been checked by then.
      if (mode == MWT_IDENTITY)
        r = XFORM();
      else if (mode == MWT_LEFTMULTIPLY)
        CombineTransform(&r, &x, &page_.World);
      else if (mode == MWT_RIGHTMULTIPLY)
        CombineTransform(&r, &page_.World, &x);
      else if (mode == MWT_SET)
        r = x;
      else
        break;
      // A matrix that flattens the plane is refused here too, so that page_.World does not drift
      // from what the context accepts.
      if (std::fabs(double{r.eM11} * r.eM22 - double{r.eM12} * r.eM21) < 1e-12) break;
      page_.World = r;
      ApplyTransform();
      break;
    }
    case EMR_SETBRUSHORGEX:
      // The brush origin is in device pixels, which the world transform does not move, so the
      // frame's placement is applied to it by hand.
      if (need(16))
        SetBrushOrgEx(dc_, ClampCoord(std::llround(i32(8) * double{placement_.eM11} + placement_.eDx)),
                      ClampCoord(std::llround(i32(12) * double{placement_.eM22} + placement_.eDy)),
                      nullptr);
      break;
    case EMR_SETPIXELV:
      if (need(20) && Spend(1)) SetPixelV(dc_, i32(8), i32(12), Get32(p + 16));
      break;
    case EMR_SETBKMODE:
      if (need(12)) SetBkMode(dc_, i32(8));
      break;
    case EMR_SETPOLYFILLMODE:
      if (need(12)) SetPolyFillMode(dc_, i32(8));
      break;
    case EMR_SETROP2:
      if (need(12)) SetROP2(dc_, i32(8));
      break;
    case EMR_SETSTRETCHBLTMODE:
      if (need(12)) SetStretchBltMode(dc_, i32(8));
      break;
    case EMR_SETTEXTALIGN:
      // The mask keeps the alignment bits and the one for updating the current position, and drops
      // the rest, such as the reading order.
      if (need(12)) SetTextAlign(dc_, Get32(p + 8) & 0x1F);
      break;
    case EMR_SETTEXTCOLOR:
      // Keeps the three colour bytes and the two low bits of the top byte, which mark palette
      // colours.
      if (need(12)) SetTextColor(dc_, Get32(p + 8) & 0x03FFFFFF);
      break;
    case EMR_SETBKCOLOR:
      if (need(12)) SetBkColor(dc_, Get32(p + 8) & 0x03FFFFFF);
      break;
    case EMR_SETARCDIRECTION:
      if (need(12)) SetArcDirection(dc_, i32(8));
      break;
    case EMR_OFFSETCLIPRGN:
      if (need(16)) OffsetClipRgn(dc_, i32(8), i32(12));
      break;
    case EMR_MOVETOEX:
      if (need(16)) MoveToEx(dc_, i32(8), i32(12), nullptr);
      break;
    case EMR_LINETO:
      if (need(16) && Spend(Rows())) LineTo(dc_, i32(8), i32(12));
      break;
    case EMR_EXCLUDECLIPRECT:
      if (need(24)) ExcludeClipRect(dc_, i32(8), i32(12), i32(16), i32(20));
      break;
    case EMR_INTERSECTCLIPRECT:
      if (need(24)) IntersectClipRect(dc_, i32(8), i32(12), i32(16), i32(20));
      break;
    case EMR_SAVEDC:
      // The page state is pushed only when the context was saved as well; otherwise later restores
      // would pair the wrong states.
      if (saved_.size() < 1024 && SaveDC(dc_)) saved_.push_back(page_);
      break;
    case EMR_RESTOREDC: {
      if (!need(12)) break;
      const int32_t n = i32(8);
      // Only the metafile's own saved states, counted back from the latest.
      if (n >= 0 || static_cast<uint64_t>(-int64_t{n}) > saved_.size()) break;
      if (!RestoreDC(dc_, n)) break;
      // With 3 saved states and n = -2, index 1 is brought back and the stack shrinks to 1, which
      // matches the context dropping its two latest saves.
      page_ = saved_[saved_.size() + static_cast<size_t>(n)];
      saved_.resize(saved_.size() + static_cast<size_t>(n));
      ApplyTransform();
      break;
    }
    case EMR_SELECTOBJECT:
      if (need(12)) Select(Get32(p + 8));
      break;
    case EMR_SELECTPALETTE:
      if (need(12)) Select(Get32(p + 8));
      break;
    case EMR_DELETEOBJECT:
      if (need(12)) Delete(Get32(p + 8));
      break;
    case EMR_CREATEPEN:
      // The width is a point in the record; its x at 16 is used, and the colour follows at 24.
      if (need(28)) CreatePenRecord(Get32(p + 8), Get32(p + 12), i32(16), Get32(p + 24));
      break;
    case EMR_EXTCREATEPEN:
      if (need(52)) {
        const uint32_t brushStyle = Get32(p + 36);
        // A pen whose brush is hollow draws nothing, which a null pen expresses.
        const uint32_t style = brushStyle == BS_NULL ? PS_NULL : Get32(p + 28);
        CreatePenRecord(Get32(p + 8), style, i32(32), Get32(p + 40));
      }
      break;
    case EMR_CREATEBRUSHINDIRECT:
      if (need(24)) {
        LOGBRUSH b;
        b.lbStyle = Get32(p + 12);
        b.lbColor = Get32(p + 16) & 0x03FFFFFF;
        b.lbHatch = Get32(p + 20);
        // Hatches outside the known range, and below brush styles other than solid, null and
        // hatched, fall back to a solid brush of the same colour.
        if (b.lbStyle == BS_HATCHED && b.lbHatch > static_cast<uintptr_t>(HS_DIAGCROSS))
          b.lbStyle = BS_SOLID;
        if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL && b.lbStyle != BS_HATCHED)
          b.lbStyle = BS_SOLID;
        Store(Get32(p + 8), CreateBrushIndirect(&b));
      }
      break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT:
      CreateBrushFromDib(Get32(p + 8), p, size);
      break;
    case EMR_EXTCREATEFONTINDIRECTW:
      CreateFontRecord(p, size);
      break;
    case EMR_CREATEPALETTE:
      if (need(16)) {
        const uint32_t n = Get16(p + 14);
        // The count must fit both the 256 entries copied into and the 4-byte entries the record
        // really holds.
        if (n == 0 || n > 256 || n > (size - 16) / 4) break;
        LOGPALETTE lp;
        lp.palNumEntries = static_cast<uint16_t>(n);
        std::memcpy(lp.palPalEntry, p + 16, size_t{n} * 4);
        Store(Get32(p + 8), CreatePalette(&lp));
      }
      break;
    case EMR_REALIZEPALETTE:
      RealizePalette(dc_);
      break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
      // The outline and the inside are charged together, before either is drawn.
      if (need(24) && Spend(Rows() + Area(i32(8), i32(12), i32(16), i32(20)))) {
        // The box is inclusive.
        const int32_t r = ClampCoord(int64_t{i32(16)} + 1), b = ClampCoord(int64_t{i32(20)} + 1);
        if (type == EMR_RECTANGLE)
          Rectangle(dc_, i32(8), i32(12), r, b);
        else
          Ellipse(dc_, i32(8), i32(12), r, b);
      }
      break;
    case EMR_ROUNDRECT:
      if (need(32) && Spend(Rows() + Area(i32(8), i32(12), i32(16), i32(20))))
        RoundRect(dc_, i32(8), i32(12), ClampCoord(int64_t{i32(16)} + 1),
                  ClampCoord(int64_t{i32(20)} + 1), i32(24), i32(28));
      break;
    case EMR_ARC:
    case EMR_ARCTO:
    case EMR_CHORD:
    case EMR_PIE:
      if (need(40) && Spend(Rows() + Area(i32(8), i32(12), i32(16), i32(20)))) {
        const int32_t l = i32(8), t = i32(12), r = ClampCoord(int64_t{i32(16)} + 1),
                      b = ClampCoord(int64_t{i32(20)} + 1);
        // Two points that give the directions in which the arc starts and ends.
        const int32_t xs = i32(24), ys = i32(28), xe = i32(32), ye = i32(36);
        if (type == EMR_ARC) Arc(dc_, l, t, r, b, xs, ys, xe, ye);
        if (type == EMR_ARCTO) ArcTo(dc_, l, t, r, b, xs, ys, xe, ye);
        if (type == EMR_CHORD) Chord(dc_, l, t, r, b, xs, ys, xe, ye);
        if (type == EMR_PIE) Pie(dc_, l, t, r, b, xs, ys, xe, ye);
      }
      break;
    case EMR_BEGINPATH:
      // Until the path is ended, the drawing calls of the following records add to it instead of
      // painting.
      BeginPath(dc_);
      break;
    case EMR_ENDPATH:
      EndPath(dc_);
      break;
    case EMR_CLOSEFIGURE:
      CloseFigure(dc_);
      break;
    case EMR_ABORTPATH:
      AbortPath(dc_);
      break;
    case EMR_FILLPATH:
    case EMR_STROKEPATH:
    case EMR_STROKEANDFILLPATH: {
      // The points are counted before the drawing call, because filling or stroking uses the path
      // up.
      const Dc* d = FindDc(dc_.Value);
      int64_t points = 0;
      if (d)
        for (const auto& f : d->Path.Figures) points += static_cast<int64_t>(f.size());
      // The whole target is charged for the inside, as the bounds of the path are not worked out.
      if (!Spend(points * Rows() + int64_t{targetRows_} * targetCols_)) break;
      if (type == EMR_FILLPATH) FillPath(dc_);
      if (type == EMR_STROKEPATH) StrokePath(dc_);
      if (type == EMR_STROKEANDFILLPATH) StrokeAndFillPath(dc_);
      break;
    }
    case EMR_FILLRGN:
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
      PlayRegion(type, p, size);
      break;
    case EMR_EXTSELECTCLIPRGN:
      PlayClipRegion(p, size);
      break;
    case EMR_BITBLT:
    case EMR_STRETCHBLT:
      PlayBlit(type == EMR_STRETCHBLT, p, size);
      break;
    case EMR_MASKBLT:
      PlayMaskBlt(p, size);
      break;
    case EMR_SELECTCLIPPATH:
      if (need(12)) PlayClipPath(Get32(p + 8));
      break;
    case EMR_STRETCHDIBITS:
      PlayStretchDib(p, size);
      break;
    case EMR_SETDIBITSTODEVICE:
      PlayDibToDevice(p, size);
      break;
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA:
      PlayText(type == EMR_EXTTEXTOUTW, p, size);
      break;
    default:
      break;  // not drawn: skipped by its size
  }
}

}  // namespace

// Fails on a metafile without bytes, a missing rectangle or an unknown context, before anything is
// changed. bytes stays in this scope during the play, because Player only refers to it.
bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect) {
  const EmfBytes bytes = EmfOf(metafile);
  if (!bytes || !rect || !FindDc(dc.Value)) return false;
  Player player(dc, *bytes, *rect);
  return player.Run();
}

}  // namespace qv::gdi
