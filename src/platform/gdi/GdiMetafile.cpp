// Recording contexts and the store of enhanced metafiles: records appended by the drawing-layer
// calls made on a recording context, the header and EOF written when it closes, and the bytes of
// a metafile in and out.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <new>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Largest recording picture side in pixels (a whole page at screen resolution stays far below).
constexpr int64_t kMaxRecordingSide = 16384;
// Largest source area copied into one blit record.
constexpr int64_t kMaxRecordedPixels = int64_t{1} << 26;
// Limit in characters for both description strings together, the zero between them included. It
// also ends the scan in CreateRecording when no double zero turns up.
constexpr size_t kMaxDescription = 1024;

// The state of one open recording, keyed by its context's handle value from CreateRecording until
// CloseEnhMetaFile or DiscardRecording. The header is kept apart from the records because its
// sizes and counts are known only at the close.
struct Recorder {
  // Stays selected into the context while recording. CloseEnhMetaFile deletes it; DiscardRecording
  // hands it to its caller instead.
  HBITMAP Picture;
  // The bitmap the new context held before Picture, selected again at the close so that Picture
  // can be deleted.
  HGDIOBJ OldBitmap;
  // Device, frame and bounds are set at creation; sizes, counts and the description offset are
  // filled in by CloseEnhMetaFile.
  ENHMETAHEADER Header;
  // Each byte of the caller's text widened to 16 bits, with the zeros that end the strings; empty
  // when none was given.
  std::u16string Description;
  ByteWriter Out;  // the records after the header
  // Records in Out. The header record is not counted here, so the close adds one for it.
  uint32_t Count = 0;
  // Holds objects with a creation record still in force, no stock objects. RecordDeleted removes
  // entries, so a handle value used again later is not taken for the old object.
  std::map<uint32_t, uint32_t> Objects;  // object handle -> table index
  // 1 for a slot in use, 0 for a free one. The vector never shrinks, so its size is the table size
  // the header must announce.
  std::vector<uint8_t> Slots{1};         // slot 0 is reserved (the metafile itself)
  // Written into the EOF record at the close.
  std::vector<PALETTEENTRY> Palette;     // of the last palette created
};

// A map keeps its elements in place, so a Recorder pointer stays valid while other recordings are
// added or erased.
std::map<uint32_t, Recorder>& Recorders() {
  static std::map<uint32_t, Recorder> recorders;
  return recorders;
}

// The null result is what makes the Record functions do nothing for an ordinary context.
Recorder* RecorderOf(uint32_t dc) {
  auto it = Recorders().find(dc);
  return it == Recorders().end() ? nullptr : &it->second;
}

// Finished metafiles by handle value. The bytes are shared and constant, so several handles and
// running readers may hold the same buffer.
std::map<uint32_t, EmfBytes>& Store() {
  static std::map<uint32_t, EmfBytes> store;
  return store;
}

// The next handle value to try; AddEmf steps over 0 and over values still in the store.
uint32_t& NextMetafile() {
  static uint32_t next = 1;
  return next;
}

// A record in the making: Begin writes type and a size placeholder, End fills the size.
size_t Begin(Recorder& r, uint32_t type) {
  // An offset is returned, not a pointer, because the buffer may move as the record grows.
  const size_t at = r.Out.Bytes.size();
  r.Out.U32(type);
  r.Out.U32(0);
  return at;
}

// Closes the record that Begin opened at this offset. Padding comes first so that the size
// includes it and is a multiple of four, as CheckEmf demands: 18 bytes written become a 20-byte
// record. No other record may be begun between the two calls, or its bytes would be counted in
// this one.
void End(Recorder& r, size_t at) {
  r.Out.Pad4();
  r.Out.Put32At(at + 4, static_cast<uint32_t>(r.Out.Bytes.size() - at));
  ++r.Count;
}

// Finds the stock number by comparing handle values one after the other; -1 when none matches.
int StockIndex(uint32_t handle) {
  for (int i = 0; i <= STOCK_BITMAP; ++i)
    if (GetStockObject(i).Value == handle) return i;
  return -1;
}

// Takes the lowest free slot, growing the table only when there is none: with 1, 2 and 3 in use,
// deleting the object in 2 gives 2 to the next one. Returns 0, which is never handed out, when the
// table is full.
uint32_t FreeSlot(Recorder& r) {
  for (size_t i = 1; i < r.Slots.size(); ++i)
    if (!r.Slots[i]) {
      r.Slots[i] = 1;
      return static_cast<uint32_t>(i);
    }
  // The header stores the table size in 16 bits, so the table stops at 65535 slots, slot 0
  // included.
  if (r.Slots.size() >= 0xFFFF) return 0;
  r.Slots.push_back(1);
  return static_cast<uint32_t>(r.Slots.size() - 1);
}

// Writes a DIB header and colour table (bitCount bits, top-down) followed by the bits.
void PutDib(ByteWriter& w, int32_t width, int32_t height, int bitCount,
            const std::vector<RGBQUAD>& colors, const std::vector<uint8_t>& bits) {
  // Writes exactly 40 bytes of header, 4 per colour and then the bits. Callers work out their
  // record offsets from these sizes before calling, so a change here must be made there too.
  w.U32(40);
  w.I32(width);
  // A negative height marks the rows as stored top to bottom.
  w.I32(-height);
  w.U16(1);
  w.U16(static_cast<uint16_t>(bitCount));
  w.U32(BI_RGB);
  w.U32(static_cast<uint32_t>(bits.size()));
  w.I32(0);
  w.I32(0);
  w.U32(static_cast<uint32_t>(colors.size()));
  w.U32(0);
  for (const RGBQUAD& q : colors) w.Raw(&q, 4);
  w.Raw(bits.data(), bits.size());
}

// Pixels of a rectangle of a bitmap as DIB rows (top-down; 1 bit for a monochrome bitmap, else
// 32 bits), zero outside the bitmap.
int PixelsOf(const Bitmap& b, int64_t left, int64_t top, int32_t width, int32_t height,
             std::vector<uint8_t>& bits) {
  // The bits of a monochrome bitmap that is not a DIB have no colours of their own, so they are
  // kept as bits and the caller supplies a table. A 1-bit DIB has a colour table and is turned
  // into 32-bit rgb like other formats.
  const bool mono = b.BitCount == 1 && !b.IsDib;
  const int bitCount = mono ? 1 : 32;
  const int32_t stride = DibStride(width, bitCount);
  bits.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), 0);
  const PixelFormat format(b);
  std::vector<uint32_t> row(static_cast<size_t>(width));
  for (int32_t y = 0; y < height; ++y) {
    const int64_t sy = top + y;
    // The row buffer is used again for each line, so it is cleared to keep pixels outside the
    // bitmap at zero.
    std::fill(row.begin(), row.end(), 0);
    if (sy >= 0 && sy < b.Height) {
      // The part of the row inside the bitmap. With left -2, width 5 and a bitmap 100 wide, x0 is
      // 0 and x1 is 3, and the three pixels land in row[2] to row[4]. The sums are done in 64 bits
      // so that a far-off origin cannot overflow.
      const int64_t x0 = std::max<int64_t>(left, 0), x1 = std::min<int64_t>(left + width, b.Width);
      if (x0 < x1) {
        std::vector<uint32_t> native(static_cast<size_t>(x1 - x0));
        ReadRow(b, static_cast<int32_t>(sy), static_cast<int32_t>(x0),
                static_cast<int32_t>(x1 - x0), native.data());
        for (int64_t x = x0; x < x1; ++x)
          row[static_cast<size_t>(x - left)] =
              mono ? native[static_cast<size_t>(x - x0)] & 1 : format.ToRgb(native[x - x0]);
      }
    }
    WriteRowBits(bits.data() + static_cast<size_t>(y) * stride, bitCount, 0, width, row.data());
  }
  // The depth tells the caller whether a two-colour table must go with the bits.
  return bitCount;
}

// Index 0 is black and index 1 white; used for monochrome pattern brushes and for recorded masks.
std::vector<RGBQUAD> MonoTable() {
  return {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};
}

// Takes a slot and appends the record that creates the object in it. Returns 0 with nothing
// appended when the table is full or the kind has no creation record. Entering the handle in
// Objects is left to ObjectIndex.
uint32_t CreateRecord(Recorder& r, const Object& o) {
  const uint32_t index = FreeSlot(r);
  if (!index) return 0;
  switch (o.Kind) {
    case OBJ_PEN: {
      const LOGPEN& p = static_cast<const Pen&>(o).Log;
      const size_t at = Begin(r, EMR_CREATEPEN);
      r.Out.U32(index);
      r.Out.U32(p.lopnStyle);
      r.Out.I32(p.lopnWidth.X);
      // A LOGPEN width is a point of which only X counts, so Y is written as zero.
      r.Out.I32(0);
      r.Out.U32(p.lopnColor);
      End(r, at);
      break;
    }
    case OBJ_BRUSH: {
      const Brush& b = static_cast<const Brush&>(o);
      // Only a pattern brush that holds pixels gets a bitmap record; others go on to the plain
      // brush record below.
      if (b.Log.lbStyle == BS_PATTERN && b.PatternWidth > 0 && b.PatternHeight > 0) {
        const size_t at =
            Begin(r, b.PatternMono ? EMR_CREATEMONOBRUSH : EMR_CREATEDIBPATTERNBRUSHPT);
        const int bitCount = b.PatternMono ? 1 : 32;
        const std::vector<RGBQUAD> colors = b.PatternMono ? MonoTable() : std::vector<RGBQUAD>{};
        // Pattern holds one 32-bit value per pixel. The rows are packed here to 1 bit for a
        // monochrome pattern or kept at 32 bits for rgb values.
        std::vector<uint8_t> bits(
            static_cast<size_t>(DibStride(b.PatternWidth, bitCount)) * b.PatternHeight, 0);
        for (int32_t y = 0; y < b.PatternHeight; ++y)
          WriteRowBits(bits.data() + static_cast<size_t>(y) * DibStride(b.PatternWidth, bitCount),
                       bitCount, 0, b.PatternWidth,
                       b.Pattern.data() + static_cast<size_t>(y) * b.PatternWidth);
        // The fixed part is 32 bytes: type, size and the six values below. A monochrome pattern
        // has a 48-byte header and table, so its bits start at 80; a colour one has no table, so
        // they start at 72.
        const uint32_t cbBmi = 40 + static_cast<uint32_t>(colors.size()) * 4;
        r.Out.U32(index);
        r.Out.U32(DIB_RGB_COLORS);
        r.Out.U32(32);
        r.Out.U32(cbBmi);
        r.Out.U32(32 + cbBmi);
        r.Out.U32(static_cast<uint32_t>(bits.size()));
        PutDib(r.Out, b.PatternWidth, b.PatternHeight, bitCount, colors, bits);
        End(r, at);
        break;
      }
      const size_t at = Begin(r, EMR_CREATEBRUSHINDIRECT);
      r.Out.U32(index);
      // A pattern brush without pixels has no bitmap to record, so it is written as a solid brush.
      r.Out.U32(b.Log.lbStyle == BS_PATTERN ? BS_SOLID : b.Log.lbStyle);
      // A system-colour brush is recorded with the colour it has now; a later SetSysColors does
      // not reach into the record.
      r.Out.U32(b.SysColorIndex >= 0 ? GetSysColor(b.SysColorIndex) : b.Log.lbColor);
      r.Out.U32(static_cast<uint32_t>(b.Log.lbHatch));
      End(r, at);
      break;
    }
    case OBJ_FONT: {
      const LOGFONTA& f = static_cast<const Font&>(o).Log;
      const size_t at = Begin(r, EMR_EXTCREATEFONTINDIRECTW);
      r.Out.U32(index);
      r.Out.I32(f.lfHeight);
      r.Out.I32(f.lfWidth);
      r.Out.I32(f.lfEscapement);
      r.Out.I32(f.lfOrientation);
      r.Out.I32(f.lfWeight);
      // The eight single-byte fields, in LOGFONT order.
      for (uint8_t v : {f.lfItalic, f.lfUnderline, f.lfStrikeOut, f.lfCharSet, f.lfOutPrecision,
                        f.lfClipPrecision, f.lfQuality, f.lfPitchAndFamily})
        r.Out.U8(v);
      // The name takes a fixed 32 units of 16 bits. The last is forced to zero so that the name
      // ends, and the cast keeps bytes from 0x80 up from being sign-extended.
      for (int i = 0; i < 32; ++i) r.Out.U16(i < 31 ? static_cast<uint8_t>(f.lfFaceName[i]) : 0);
      End(r, at);
      break;
    }
    case OBJ_PAL: {
      const Palette& p = static_cast<const Palette&>(o);
      const size_t at = Begin(r, EMR_CREATEPALETTE);
      r.Out.U32(index);
      r.Out.U16(0x300);
      // At most 256 entries are recorded; the loop below and the copy kept for the EOF record use
      // the same limit.
      r.Out.U16(static_cast<uint16_t>(std::min<size_t>(p.Entries.size(), 256)));
      for (size_t i = 0; i < p.Entries.size() && i < 256; ++i) r.Out.Raw(&p.Entries[i], 4);
      End(r, at);
      // The latest palette replaces any earlier one, since the EOF record holds a single palette.
      r.Palette.assign(p.Entries.begin(),
                       p.Entries.begin() + std::min<size_t>(p.Entries.size(), 256));
      break;
    }
    default:
      // No record was written, so the slot taken above is given back.
      r.Slots[index] = 0;
      return 0;
  }
  return index;
}

// The table index of an object, its creation recorded the first time.
uint32_t ObjectIndex(Recorder& r, uint32_t handle) {
  // May append a creation record, so it must be called before the caller's own Begin. Returns 0
  // when the object cannot be named: a stale handle, the stock bitmap, a full table or a kind
  // without a record.
  const Object* o = FindObject(handle);
  if (!o) return 0;
  // Stock objects need no creation record and no slot; a flag bit together with the stock number
  // names them.
  if (o->Stock) {
    const int stock = StockIndex(handle);
    return stock < 0 || stock == STOCK_BITMAP ? 0 : kStockFlag | static_cast<uint32_t>(stock);
  }
  if (auto it = r.Objects.find(handle); it != r.Objects.end()) return it->second;
  const uint32_t index = CreateRecord(r, *o);
  // A failure is not remembered, so the next use tries again and may find a slot freed in the
  // meantime.
  if (index) r.Objects[handle] = index;
  return index;
}

// Writes a 32-byte header and 16 bytes per rectangle, so two rectangles take 64 bytes.
// RecordRegion announces the size by the same sum.
void PutRegionData(ByteWriter& w, const std::vector<TRect>& rects) {
  const TRect box = BoundingBox(rects);
  w.U32(32);
  w.U32(1);
  w.U32(static_cast<uint32_t>(rects.size()));
  w.U32(static_cast<uint32_t>(rects.size() * 16));
  w.Rect(box);
  for (const TRect& r : rects) w.Rect(r);
}

// Right and bottom are the largest coordinates themselves, not one past them: (3,9) and (5,2) give
// 3, 2, 5, 9. No points give a zero rectangle instead of the reversed start values.
TRect BoundsOf(const TPoint* points, uint32_t count) {
  TRect b{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
  for (uint32_t i = 0; i < count; ++i) {
    b.Left = std::min(b.Left, points[i].X);
    b.Top = std::min(b.Top, points[i].Y);
    b.Right = std::max(b.Right, points[i].X);
    b.Bottom = std::max(b.Bottom, points[i].Y);
  }
  return count ? b : TRect{};
}

// One point out of range is enough to put the whole record in the 32-bit form. An empty list fits.
bool Fits16(const TPoint* points, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i)
    if (points[i].X < INT16_MIN || points[i].X > INT16_MAX || points[i].Y < INT16_MIN ||
        points[i].Y > INT16_MAX)
      return false;
  return true;
}

// The small form drops the upper 16 bits, so it may be asked for only after Fits16 agreed.
// Negative values survive as two's complement: -1 is written as 0xFFFF.
void PutPoints(ByteWriter& w, const TPoint* points, uint32_t count, bool small) {
  for (uint32_t i = 0; i < count; ++i) {
    if (small) {
      w.U16(static_cast<uint16_t>(points[i].X));
      w.U16(static_cast<uint16_t>(points[i].Y));
    } else {
      w.I32(points[i].X);
      w.I32(points[i].Y);
    }
  }
}

}  // namespace

// ---- What the drawing-layer calls append ----

namespace detail {

// For records whose body is nothing but a row of 32-bit values, written in the order given.
void RecordValues(uint32_t dc, uint32_t type, std::initializer_list<int32_t> values) {
  Recorder* r = RecorderOf(dc);
  if (!r) return;
  const size_t at = Begin(*r, type);
  for (int32_t v : values) r->Out.I32(v);
  End(*r, at);
}

void RecordShape(uint32_t dc, uint32_t type, int32_t left, int32_t top, int32_t right,
                 int32_t bottom, std::initializer_list<int32_t> values) {
  Recorder* r = RecorderOf(dc);
  if (!r) return;
  const size_t at = Begin(*r, type);
  // The caller's right and bottom lie one past the shape, while the record's are inside it: left
  // 10 and right 4 become 4 and 9. The subtraction is done in 64 bits, so the smallest coordinate
  // cannot wrap, and the result is clamped.
  r->Out.I32(std::min(left, right));
  r->Out.I32(std::min(top, bottom));
  r->Out.I32(ClampCoord(int64_t{std::max(left, right)} - 1));
  r->Out.I32(ClampCoord(int64_t{std::max(top, bottom)} - 1));
  for (int32_t v : values) r->Out.I32(v);
  End(*r, at);
}

void RecordPoints(uint32_t dc, uint32_t type, const TPoint* points, uint32_t count) {
  Recorder* r = RecorderOf(dc);
  // A list of more than 2^24 points is dropped whole, before anything is appended.
  if (!r || !points || count > (1u << 24)) return;
  const bool small = Fits16(points, count);
  // Each 32-bit poly type from EMR_POLYBEZIER on lies the same distance from its 16-bit form, so
  // one difference serves them: polyline 4 becomes 87.
  const size_t at = Begin(*r, small ? type + (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type);
  r->Out.Rect(BoundsOf(points, count));
  r->Out.U32(count);
  PutPoints(r->Out, points, count, small);
  End(*r, at);
}

void RecordPolyPoints(uint32_t dc, uint32_t type, const TPoint* points, const uint32_t* counts,
                      uint32_t groups) {
  Recorder* r = RecorderOf(dc);
  if (!r || !points || !counts) return;
  // Summed in 64 bits so that large counts cannot wrap round and slip under the limit below.
  uint64_t total = 0;
  for (uint32_t i = 0; i < groups; ++i) total += counts[i];
  if (total > (1u << 24)) return;
  const uint32_t n = static_cast<uint32_t>(total);
  const bool small = Fits16(points, n);
  const size_t at = Begin(*r, small ? type + (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type);
  r->Out.Rect(BoundsOf(points, n));
  // The number of groups and the total come first, then the size of each group, then the points of
  // all groups in one run.
  r->Out.U32(groups);
  r->Out.U32(n);
  for (uint32_t i = 0; i < groups; ++i) r->Out.U32(counts[i]);
  PutPoints(r->Out, points, n, small);
  End(*r, at);
}

void RecordSelect(uint32_t dc, HGDIOBJ object) {
  Recorder* r = RecorderOf(dc);
  const Object* o = FindObject(object.Value);
  // Bitmaps and regions get no select record here; a clipping region is written by RecordRegion as
  // rectangles.
  if (!r || !o || o->Kind == OBJ_BITMAP || o->Kind == OBJ_REGION) return;
  // Looked up before Begin because the first use of an object appends its creation record, which
  // must stand in front of this one and not inside it.
  const uint32_t index = ObjectIndex(*r, object.Value);
  if (!index) return;
  const size_t at = Begin(*r, o->Kind == OBJ_PAL ? EMR_SELECTPALETTE : EMR_SELECTOBJECT);
  r->Out.U32(index);
  End(*r, at);
}

// An object may have been used by several open recordings, so each recorder is searched. Those
// that never recorded it are left unchanged.
void RecordDeleted(uint32_t object) {
  for (auto& [dc, r] : Recorders()) {
    auto it = r.Objects.find(object);
    if (it == r.Objects.end()) continue;
    const size_t at = Begin(r, EMR_DELETEOBJECT);
    r.Out.U32(it->second);
    End(r, at);
    // The slot is freed only after the delete record is written, so a later creation record may
    // use the number again. The map entry goes last because its index is read up to here.
    r.Slots[it->second] = 0;
    r.Objects.erase(it);
  }
}

HBITMAP DiscardRecording(uint32_t dc) {
  auto it = Recorders().find(dc);
  if (it == Recorders().end()) return HBITMAP();
  // Copied out first, since erasing the entry destroys the recorder.
  const HBITMAP picture = it->second.Picture;
  Recorders().erase(it);
  return picture;
}

std::vector<uint8_t> TakeRecords(uint32_t dc) {
  Recorder* r = RecorderOf(dc);
  if (!r) return {};
  std::vector<uint8_t> out;
  // The swap hands over the storage without copying and leaves Out empty. Objects and Slots are
  // not touched.
  out.swap(r->Out.Bytes);
  // The count must match the records still in Out, and there are none now.
  r->Count = 0;
  return out;
}

void ReturnRecordBuffer(uint32_t dc, std::vector<uint8_t>&& buffer) {
  Recorder* r = RecorderOf(dc);
  // A buffer no larger than the present one brings nothing, and swapping over existing records
  // would lose them.
  if (!r || !r->Out.Bytes.empty() || buffer.capacity() <= r->Out.Bytes.capacity()) return;
  // Clearing drops the bytes but keeps the capacity, which is the point of giving the buffer back.
  buffer.clear();
  r->Out.Bytes.swap(buffer);
}

void RecordTransform(uint32_t dc, uint32_t type, const XFORM& x, uint32_t mode) {
  Recorder* r = RecorderOf(dc);
  if (!r) return;
  const size_t at = Begin(*r, type);
  // Six floats in the order of the XFORM fields; only the modify record carries a mode after them.
  for (float f : {x.eM11, x.eM12, x.eM21, x.eM22, x.eDx, x.eDy}) r->Out.F32(f);
  if (type == EMR_MODIFYWORLDTRANSFORM) r->Out.U32(mode);
  End(*r, at);
}

// A negative mode means that no region is given: the data size is 0 and no rectangles follow. For
// a clip record that is written as a copy of nothing. Lists of more than 2^20 rectangles are
// dropped.
void RecordRegion(uint32_t dc, uint32_t type, const std::vector<TRect>& rects, HBRUSH brush,
                  int32_t mode) {
  Recorder* r = RecorderOf(dc);
  if (!r || rects.size() > (1u << 20)) return;
  uint32_t brushIndex = 0;
  if (type == EMR_FILLRGN || type == EMR_FRAMERGN) {
    // Resolved before Begin, as this may append the brush's creation record. Without a brush index
    // the whole call is left out.
    brushIndex = ObjectIndex(*r, brush.Value);
    if (!brushIndex) return;
  }
  const size_t at = Begin(*r, type);
  // Must equal what PutRegionData writes: three rectangles give 32 + 48 = 80 bytes.
  const uint32_t cb = mode < 0 ? 0 : static_cast<uint32_t>(32 + rects.size() * 16);
  // The clip record has no bounds and puts its size and mode first; the others begin with the
  // bounding box.
  if (type == EMR_EXTSELECTCLIPRGN) {
    r->Out.U32(cb);
    r->Out.U32(mode < 0 ? RGN_COPY : static_cast<uint32_t>(mode));
  } else {
    r->Out.Rect(BoundingBox(rects));
    r->Out.U32(cb);
    if (type != EMR_INVERTRGN) r->Out.U32(brushIndex);
    if (type == EMR_FRAMERGN) {
      r->Out.I32(1);
      r->Out.I32(1);
    }
  }
  if (cb) PutRegionData(r->Out, rects);
  End(*r, at);
}

void RecordText(uint32_t dc, int32_t x, int32_t y, uint32_t options, const TRect* rect,
                const char16_t* text, uint32_t count, const int32_t* dx) {
  Recorder* r = RecorderOf(dc);
  if (!r) return;
  const size_t at = Begin(*r, EMR_EXTTEXTOUTW);
  // The string follows the fixed fields: 8 bytes of type and size, 16 of bounds, 12 of mode and
  // scales and 40 for the text values.
  const uint32_t offString = 76;
  // Rounded up to four bytes so that the advances start aligned: three characters take 6 bytes,
  // stored as 8, and the advances then start at 84.
  const uint32_t stringBytes = (count * 2 + 3) & ~3u;
  // Right and bottom below left and top make an empty box; the extent of the text is not worked
  // out here.
  r->Out.Rect(TRect{0, 0, -1, -1});
  r->Out.U32(GM_COMPATIBLE);
  r->Out.F32(0);
  r->Out.F32(0);
  r->Out.I32(x);
  r->Out.I32(y);
  r->Out.U32(count);
  r->Out.U32(offString);
  r->Out.U32(options);
  r->Out.Rect(rect ? *rect : TRect{});
  r->Out.U32(dx ? offString + stringBytes : 0);  // 0: the font's own advances
  // The string (padded to four bytes) and the advances, little-endian, written in one go.
  std::vector<uint8_t>& bytes = r->Out.Bytes;
  const size_t from = bytes.size();
  const size_t textBytes = (size_t{count} * 2 + 3) & ~size_t{3};
  // Grown once to the final size. The new bytes are zero, so the padding after an odd number of
  // characters needs no write of its own.
  bytes.resize(from + textBytes + (dx ? size_t{count} * 4 : 0));
  // Taken after the resize, which may have moved the buffer.
  uint8_t* out = bytes.data() + from;
  for (size_t i = 0; i < count; ++i) {
    out[i * 2] = static_cast<uint8_t>(text[i]);
    out[i * 2 + 1] = static_cast<uint8_t>(text[i] >> 8);
  }
  if (dx) {
    // Steps over the padded string to the place that the offset field above announced.
    out += textBytes;
    for (size_t i = 0; i < count; ++i) {
      const uint32_t v = static_cast<uint32_t>(dx[i]);
      out[i * 4] = static_cast<uint8_t>(v);
      out[i * 4 + 1] = static_cast<uint8_t>(v >> 8);
      out[i * 4 + 2] = static_cast<uint8_t>(v >> 16);
      out[i * 4 + 3] = static_cast<uint8_t>(v >> 24);
    }
  }
  End(*r, at);
}

// The colour table of a recorded monochrome source: the target's text colour for 0 bits and its
// background colour for 1 bits.
static std::vector<RGBQUAD> MonochromeColors(uint32_t dc) {
  // Without a context the colours fall back to black for 0 bits and white for 1 bits.
  const Dc* d = FindDc(dc);
  const uint32_t fore = d ? ResolveColor(*d, d->State.TextColor) : 0;
  const uint32_t back = d ? ResolveColor(*d, d->State.BkColor) : 0xFFFFFF;
  // RGBQUAD starts with blue, which is the lowest byte of an rgb value.
  const auto quad = [](uint32_t rgb) {
    return RGBQUAD{static_cast<uint8_t>(rgb), static_cast<uint8_t>(rgb >> 8),
                   static_cast<uint8_t>(rgb >> 16), 0};
  };
  return {quad(fore), quad(back)};
}

void RecordBlit(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight, uint32_t rop) {
  Recorder* r = RecorderOf(dc);
  if (!r) return;
  // Bits 16 to 23 of the code hold the ternary operation, which alone decides whether a source is
  // needed.
  const bool usesSource = RopUsesSource(static_cast<uint8_t>(rop >> 16));
  // The source size matters only when a source is read; a pattern-only operation always becomes a
  // plain blit.
  const bool stretch = usesSource && (srcWidth != width || srcHeight != height);
  std::vector<uint8_t> bits;
  int bitCount = 0;
  int32_t dibW = 0, dibH = 0, xSrc = 0, ySrc = 0;
  COLORREF bk = 0;
  if (usesSource) {
    const Dc* s = FindDc(src.Value);
    const Bitmap* b = s ? FindBitmap(s->State.Bitmap.Value) : nullptr;
    if (!b) return;
    // The source position goes through the source context's own mapping, because its pixels are
    // copied now and that context is not recorded.
    const TPoint origin = ToDevice(s->State, srcX, srcY);
    // The source pixels the transfer reads: [start, start + extent), or for a negative extent
    // (start + extent, start].
    const int64_t sx0 = srcWidth >= 0 ? origin.X : int64_t{origin.X} + srcWidth + 1;
    const int64_t sy0 = srcHeight >= 0 ? origin.Y : int64_t{origin.Y} + srcHeight + 1;
    const int64_t w = std::llabs(srcWidth), h = std::llabs(srcHeight);
    // Empty and oversized transfers are dropped before any pixel memory is allocated.
    if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxRecordedPixels) return;
    dibW = static_cast<int32_t>(w);
    dibH = static_cast<int32_t>(h);
    bitCount = PixelsOf(*b, sx0, sy0, dibW, dibH, bits);
    // The position inside the copied block. A negative width is kept in the record, so the source
    // starts at the last column: with -4 it starts at 3 and runs back to 0.
    xSrc = srcWidth >= 0 ? 0 : dibW - 1;
    ySrc = srcHeight >= 0 ? 0 : dibH - 1;
    bk = s->State.BkColor;
  }
  // A monochrome source takes the target's text colour for 0 bits and its background for 1 bits:
  // the recorded table holds those colours.
  std::vector<RGBQUAD> colors;
  // The depth is 0 without a source and 32 for a colour one; neither takes a table.
  if (bitCount == 1) colors = MonochromeColors(dc);
  // Size of the fixed fields, which is where the bitmap header starts. The stretch form adds the
  // source width and height, 8 bytes more.
  const uint32_t headerSize = stretch ? 108 : 100;
  const uint32_t cbBmi = usesSource ? 40 + static_cast<uint32_t>(colors.size()) * 4 : 0;
  const size_t at = Begin(*r, stretch ? EMR_STRETCHBLT : EMR_BITBLT);
  r->Out.Rect(TRect{x, y, x + width - 1, y + height - 1});
  r->Out.I32(x);
  r->Out.I32(y);
  r->Out.I32(width);
  r->Out.I32(height);
  r->Out.U32(rop);
  r->Out.I32(xSrc);
  r->Out.I32(ySrc);
  // An identity source transform, since the source origin was already mapped above.
  for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) r->Out.F32(f);
  r->Out.U32(bk);
  r->Out.U32(DIB_RGB_COLORS);
  // Offsets and sizes are 0 when there is no source. For a plain blit of a monochrome source the
  // header is at 100 and, with its 48 bytes, the bits are at 148.
  r->Out.U32(usesSource ? headerSize : 0);
  r->Out.U32(cbBmi);
  r->Out.U32(usesSource ? headerSize + cbBmi : 0);
  r->Out.U32(static_cast<uint32_t>(bits.size()));
  if (stretch) {
    r->Out.I32(srcWidth);
    r->Out.I32(srcHeight);
  }
  if (usesSource) PutDib(r->Out, dibW, dibH, bitCount, colors, bits);
  End(*r, at);
}

void RecordMaskBlt(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height, HDC src,
                   int32_t srcX, int32_t srcY, HBITMAP mask, int32_t maskX, int32_t maskY,
                   uint32_t rop) {
  Recorder* r = RecorderOf(dc);
  const Bitmap* m = FindBitmap(mask.Value);
  // Only a one-bit mask can be recorded; with another depth nothing is appended.
  if (!r || !m || m->BitCount != 1) return;
  const int64_t w = std::llabs(int64_t{width}), h = std::llabs(int64_t{height});
  if (w == 0 || h == 0 || w > kMaxSide || h > kMaxSide || w * h > kMaxRecordedPixels) return;
  const int32_t dibW = static_cast<int32_t>(w), dibH = static_cast<int32_t>(h);
  // The code carries two ternary operations, foreground in bits 16 to 23 and background in bits 24
  // to 31. The source is needed if either of them reads it.
  const bool usesSource = RopUsesSource(static_cast<uint8_t>(rop >> 16)) ||
                          RopUsesSource(static_cast<uint8_t>(rop >> 24));
  std::vector<uint8_t> bits;
  int bitCount = 0;
  COLORREF bk = 0;
  std::vector<RGBQUAD> colors;
  if (usesSource) {
    const Dc* s = FindDc(src.Value);
    const Bitmap* b = s ? FindBitmap(s->State.Bitmap.Value) : nullptr;
    if (!b) return;
    const TPoint origin = ToDevice(s->State, srcX, srcY);
    bitCount = PixelsOf(*b, origin.X, origin.Y, dibW, dibH, bits);
    bk = s->State.BkColor;
    if (bitCount == 1) colors = MonochromeColors(dc);
  }
  // The mask's bits from its origin: 1 where the foreground operation applies.
  const int32_t maskStride = DibStride(dibW, 1);
  std::vector<uint8_t> maskBits(static_cast<size_t>(maskStride) * static_cast<size_t>(dibH), 0);
  std::vector<uint32_t> row(static_cast<size_t>(dibW));
  for (int32_t yy = 0; yy < dibH; ++yy) {
    const int64_t sy = int64_t{maskY} + yy;
    std::fill(row.begin(), row.end(), 0);
    if (sy >= 0 && sy < m->Height) {
      const int64_t x0 = std::max<int64_t>(maskX, 0),
                    x1 = std::min<int64_t>(int64_t{maskX} + dibW, m->Width);
      if (x0 < x1)
        ReadRow(*m, static_cast<int32_t>(sy), static_cast<int32_t>(x0),
                static_cast<int32_t>(x1 - x0), row.data() + (x0 - maskX));
    }
    // Any nonzero value counts as a set bit before the row is packed.
    for (uint32_t& v : row) v = v ? 1 : 0;
    WriteRowBits(maskBits.data() + static_cast<size_t>(yy) * maskStride, 1, 0, dibW, row.data());
  }
  // The 100 bytes of a plain blit record and 28 more for the mask's origin, usage, offsets and
  // sizes.
  constexpr uint32_t kFixed = 128;
  const uint32_t cbBmi = usesSource ? 40 + static_cast<uint32_t>(colors.size()) * 4 : 0;
  // The mask's bitmap comes after the source's. A 10 x 10 source at 32 bits has a 40-byte header
  // and 400 bytes of pixels, so the mask header is at 568 and its bits at 616.
  const uint32_t offMask = kFixed + cbBmi + static_cast<uint32_t>(bits.size());
  // The 40-byte header and the two colours of MonoTable.
  const uint32_t cbMaskBmi = 40 + 8;
  const size_t at = Begin(*r, EMR_MASKBLT);
  r->Out.Rect(TRect{x, y, x + width - 1, y + height - 1});
  for (int32_t v : {x, y, width, height}) r->Out.I32(v);
  r->Out.U32(rop);
  r->Out.I32(0);  // the recorded source starts at its origin
  r->Out.I32(0);
  for (float f : {1.f, 0.f, 0.f, 1.f, 0.f, 0.f}) r->Out.F32(f);
  r->Out.U32(bk);
  r->Out.U32(DIB_RGB_COLORS);
  r->Out.U32(usesSource ? kFixed : 0);
  r->Out.U32(cbBmi);
  r->Out.U32(usesSource ? kFixed + cbBmi : 0);
  r->Out.U32(static_cast<uint32_t>(bits.size()));
  r->Out.I32(0);  // the recorded mask starts at its origin
  r->Out.I32(0);
  r->Out.U32(DIB_RGB_COLORS);
  r->Out.U32(offMask);
  r->Out.U32(cbMaskBmi);
  r->Out.U32(offMask + cbMaskBmi);
  r->Out.U32(static_cast<uint32_t>(maskBits.size()));
  if (usesSource) PutDib(r->Out, dibW, dibH, bitCount, colors, bits);
  PutDib(r->Out, dibW, dibH, 1, MonoTable(), maskBits);
  End(*r, at);
}

bool DibSizes(const BITMAPINFO& info, uint32_t usage, size_t& headerBytes, size_t& bitsBytes,
              bool rle) {
  // Used both for callers' bitmaps on the way into a record and for bitmaps read from one. The two
  // sizes are meaningful only when it returns true.
  const BITMAPINFOHEADER& h = info.bmiHeader;
  const int bits = h.biBitCount;
  // Height may be negative for top-down rows, but not zero. It is widened before taking the
  // absolute value because the smallest 32-bit number has no positive counterpart.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > kMaxSide ||
      std::llabs(int64_t{h.biHeight}) > kMaxSide)
    return false;
  if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
    // Run-length data is stored bottom-up only, and decoded to a byte a pixel.
    if (!rle || bits != (h.biCompression == BI_RLE8 ? 8 : 4) || h.biHeight < 0 ||
        int64_t{h.biWidth} * h.biHeight > kMaxRlePixels)
      return false;
    // A colour count of 0 stands for the full table: 256 entries at 8 bits, 16 at 4 bits. A larger
    // count than that is refused.
    const size_t colors = h.biClrUsed ? h.biClrUsed : (size_t{1} << bits);
    if (colors > (size_t{1} << bits)) return false;
    headerBytes = 40 + colors * (usage == DIB_PAL_COLORS ? 2 : 4);
    bitsBytes = 0;
    return true;
  }
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  size_t colors = 0;
  if (bits <= 8) {
    colors = h.biClrUsed ? h.biClrUsed : (size_t{1} << bits);
    if (colors > (size_t{1} << bits)) return false;
  }
  // The table place holds three 4-byte channel masks here. Usage is switched so that they are
  // counted at 4 bytes each even when the caller named palette indexes, giving 52 bytes.
  if (h.biCompression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return false;
    colors = 3;
    usage = DIB_RGB_COLORS;
  } else if (h.biCompression != BI_RGB) {
    return false;
  }
  // Palette indexes take 2 bytes each and colours 4, so a full 4-bit colour table gives 40 + 64 =
  // 104 bytes.
  headerBytes = 40 + colors * (usage == DIB_PAL_COLORS ? 2 : 4);
  bitsBytes = static_cast<size_t>(DibStride(h.biWidth, bits)) *
              static_cast<size_t>(std::llabs(int64_t{h.biHeight}));
  return true;
}

// Writes a caller's DIB: its header as a 40-byte one (the image size set to the stored bits),
// its colour table and the stored bits.
static void PutCallerDib(ByteWriter& w, const BITMAPINFO& info, size_t headerBytes,
                         const void* bits, size_t bitsBytes) {
  // Expects the sizes that DibSizes accepted for this header, as it copies that many bytes from
  // the caller's memory.
  const BITMAPINFOHEADER& h = info.bmiHeader;
  w.U32(40);
  w.I32(h.biWidth);
  // The sign is kept, because the rows are copied in the caller's own order.
  w.I32(h.biHeight);
  w.U16(1);
  w.U16(h.biBitCount);
  w.U32(h.biCompression);
  w.U32(static_cast<uint32_t>(bitsBytes));
  w.I32(h.biXPelsPerMeter);
  w.I32(h.biYPelsPerMeter);
  w.U32(h.biClrUsed);
  w.U32(h.biClrImportant);
  // What follows the header: colours, palette indexes or channel masks.
  w.Raw(info.bmiColors, headerBytes - 40);
  w.Raw(bits, bitsBytes);
}

void RecordStretchDib(uint32_t dc, int32_t x, int32_t y, int32_t width, int32_t height,
                      int32_t srcX, int32_t srcY, int32_t srcWidth, int32_t srcHeight,
                      const void* bits, const BITMAPINFO* info, uint32_t usage, uint32_t rop) {
  Recorder* r = RecorderOf(dc);
  size_t headerBytes = 0, bitsBytes = 0;
  // DibSizes is asked without the run-length option, so a compressed bitmap is refused and no
  // record is appended.
  if (!r || !bits || !info || !DibSizes(*info, usage, headerBytes, bitsBytes)) return;
  const size_t at = Begin(*r, EMR_STRETCHDIBITS);
  r->Out.Rect(TRect{x, y, x + width - 1, y + height - 1});
  for (int32_t v : {x, y, srcX, srcY, srcWidth, srcHeight}) r->Out.I32(v);
  // The fixed part is 80 bytes, with the bitmap header directly after it and the bits after the
  // header and table.
  r->Out.U32(80);
  r->Out.U32(static_cast<uint32_t>(headerBytes));
  r->Out.U32(static_cast<uint32_t>(80 + headerBytes));
  r->Out.U32(static_cast<uint32_t>(bitsBytes));
  r->Out.U32(usage);
  r->Out.U32(rop);
  r->Out.I32(width);
  r->Out.I32(height);
  PutCallerDib(r->Out, *info, headerBytes, bits, bitsBytes);
  End(*r, at);
}

void RecordDibToDevice(uint32_t dc, int32_t x, int32_t y, uint32_t width, uint32_t height,
                       int32_t srcX, int32_t srcY, uint32_t startScan, uint32_t lines,
                       const void* bits, const BITMAPINFO* info, uint32_t usage) {
  Recorder* r = RecorderOf(dc);
  size_t headerBytes = 0, bitsBytes = 0;
  if (!r || !bits || !info || !DibSizes(*info, usage, headerBytes, bitsBytes)) return;
  // Only the given scans are stored.
  const size_t stride =
      static_cast<size_t>(DibStride(info->bmiHeader.biWidth, info->bmiHeader.biBitCount));
  // The header may describe the whole image while the caller passes a band: 10 lines of a 100-row
  // bitmap store 10 strides. Reading the full size would run past the caller's data.
  bitsBytes = std::min(bitsBytes, stride * lines);
  const size_t at = Begin(*r, EMR_SETDIBITSTODEVICE);
  r->Out.Rect(
      TRect{x, y, x + static_cast<int32_t>(width) - 1, y + static_cast<int32_t>(height) - 1});
  for (int32_t v : {x, y, srcX, srcY, static_cast<int32_t>(width), static_cast<int32_t>(height)})
    r->Out.I32(v);
  // The fixed part of this record is 76 bytes; the bitmap follows it without a gap.
  r->Out.U32(76);
  r->Out.U32(static_cast<uint32_t>(headerBytes));
  r->Out.U32(static_cast<uint32_t>(76 + headerBytes));
  r->Out.U32(static_cast<uint32_t>(bitsBytes));
  r->Out.U32(usage);
  r->Out.U32(startScan);
  r->Out.U32(lines);
  PutCallerDib(r->Out, *info, headerBytes, bits, bitsBytes);
  End(*r, at);
}

// ---- Checking and storing bytes ----

int64_t FramePixels(int64_t hundredthsMm, int device, int deviceMm) {
  // Avoids a division by zero; CreateRecording refuses the resulting size of 0.
  if (deviceMm <= 0) return 0;
  // Frames and devices come from files: clamped so that the products stay far inside 64 bits.
  hundredthsMm = std::clamp<int64_t>(hundredthsMm, -(int64_t{1} << 33), int64_t{1} << 33);
  return (hundredthsMm * device + int64_t{deviceMm} * 50) / (int64_t{deviceMm} * 100);
}

// A selected object has a use count that blocks DeleteObject, so a stock object of the same kind
// takes its place first. Nothing happens when the object is not the current one.
void DeselectForDelete(HDC dc, HGDIOBJ object) {
  const uint32_t kind = GetObjectType(object);
  if (GetCurrentObject(dc, kind) != object) return;
  if (kind == OBJ_PEN) SelectObject(dc, GetStockObject(BLACK_PEN));
  if (kind == OBJ_BRUSH) SelectObject(dc, GetStockObject(WHITE_BRUSH));
  if (kind == OBJ_FONT) SelectObject(dc, GetStockObject(SYSTEM_FONT));
  if (kind == OBJ_PAL) SelectPalette(dc, HPALETTE(GetStockObject(DEFAULT_PALETTE)), false);
}

// Checks the header and the chain of record sizes, so that later code can walk the records without
// leaving the buffer. What the records contain is not checked. The reason goes to why, which may
// be null.
bool CheckEmf(const uint8_t* data, size_t size, std::string* why) {
  auto fail = [why](const char* reason) {
    if (why) *why = reason;
    return false;
  };
  if (!data || size < kHeaderMinSize) return fail("too short for a metafile header");
  if (size > kMaxMetafileBytes) return fail("larger than a metafile may be");
  if (Get32(data) != EMR_HEADER) return fail("the first record is not a header");
  const uint32_t headerSize = Get32(data + 4);
  if (headerSize < kHeaderMinSize || headerSize % 4 || headerSize > size)
    return fail("the header's size does not fit the data");
  if (Get32(data + 40) != kEmfSignature) return fail("no metafile signature");
  // The size in the header may be smaller than the buffer; bytes beyond it are ignored.
  const uint32_t total = Get32(data + 48);
  if (total < headerSize || total > size) return fail("the metafile's size does not fit the data");
  size_t at = headerSize;
  while (at < total) {
    // The difference cannot wrap, because each earlier record was checked to end at or before
    // total.
    if (total - at < 8) return fail("a record is cut off");
    const uint32_t recordSize = Get32(data + at + 4);
    // The minimum of 8 also guarantees that the walk moves forward; a size of 0 would loop for
    // ever.
    if (recordSize < 8 || recordSize % 4 || recordSize > total - at)
      return fail("a record's size does not fit the data");
    const uint32_t type = Get32(data + at);
    at += recordSize;
    // Anything after the EOF record is not looked at. Data whose records fill the size exactly
    // without an EOF record is accepted too.
    if (type == EMR_EOF) break;
  }
  return true;
}

// Reads field by field at fixed offsets. The caller must have made sure of at least kHeaderMinSize
// bytes and of a header size that fits the data.
ENHMETAHEADER ReadEmfHeader(const uint8_t* p) {
  ENHMETAHEADER h;
  auto rect = [p](size_t at) {
    return TRect{GetI32(p + at), GetI32(p + at + 4), GetI32(p + at + 8), GetI32(p + at + 12)};
  };
  h.iType = Get32(p);
  h.nSize = Get32(p + 4);
  h.rclBounds = rect(8);
  h.rclFrame = rect(24);
  h.dSignature = Get32(p + 40);
  h.nVersion = Get32(p + 44);
  h.nBytes = Get32(p + 48);
  h.nRecords = Get32(p + 52);
  h.nHandles = Get16(p + 56);
  h.sReserved = Get16(p + 58);
  h.nDescription = Get32(p + 60);
  h.offDescription = Get32(p + 64);
  h.nPalEntries = Get32(p + 68);
  h.szlDevice = TSize{GetI32(p + 72), GetI32(p + 76)};
  h.szlMillimeters = TSize{GetI32(p + 80), GetI32(p + 84)};
  // Shorter headers end before these fields, so they are read only when the header's own size
  // covers them.
  if (h.nSize >= 100) {
    h.cbPixelFormat = Get32(p + 88);
    h.offPixelFormat = Get32(p + 92);
    h.bOpenGL = Get32(p + 96);
  }
  if (h.nSize >= 108) h.szlMicrometers = TSize{GetI32(p + 100), GetI32(p + 104)};
  return h;
}

// Returns a shared hold on the bytes, so they outlive a DeleteEnhMetaFile during use; empty for an
// unknown handle.
EmfBytes EmfOf(HENHMETAFILE metafile) {
  auto it = Store().find(metafile.Value);
  return it == Store().end() ? EmfBytes() : it->second;
}

HENHMETAFILE AddEmf(EmfBytes bytes) {
  if (!bytes) return HENHMETAFILE();
  // The value 0 means no metafile, so it is skipped, as are values still in use once the counter
  // has wrapped.
  uint32_t& next = NextMetafile();
  while (next == 0 || Store().count(next)) ++next;
  const HENHMETAFILE handle(next++);
  Store()[handle.Value] = std::move(bytes);
  return handle;
}

bool ReadRecordDib(const uint8_t* record, size_t recordSize, uint32_t offBmi, uint32_t cbBmi,
                   uint32_t offBits, uint32_t cbBits, uint32_t usage, RecordDib& out) {
  // Offsets count from the start of the record. The sizes are compared with what remains after the
  // offset, as adding the two could wrap round in 32 bits and pass.
  if (cbBmi < 40 || offBmi > recordSize || cbBmi > recordSize - offBmi || offBits > recordSize ||
      cbBits > recordSize - offBits)
    return false;
  const uint8_t* p = record + offBmi;
  const uint32_t biSize = Get32(p);
  // The header may be longer than the 40 bytes read here; the colour table is then taken from
  // behind its full length.
  if (biSize < 40 || biSize > cbBmi) return false;
  BITMAPINFO info{};
  BITMAPINFOHEADER& h = info.bmiHeader;
  h.biWidth = GetI32(p + 4);
  h.biHeight = GetI32(p + 8);
  h.biPlanes = Get16(p + 12);
  h.biBitCount = Get16(p + 14);
  h.biCompression = Get32(p + 16);
  h.biSizeImage = Get32(p + 20);
  h.biXPelsPerMeter = GetI32(p + 24);
  h.biYPelsPerMeter = GetI32(p + 28);
  h.biClrUsed = Get32(p + 32);
  h.biClrImportant = Get32(p + 36);
  // Colours given as palette indexes are not accepted from a record.
  if (usage != DIB_RGB_COLORS) return false;
  size_t headerBytes = 0, bitsBytes = 0;
  // Run-length data is allowed here; its length cannot be known from the header, so it is left to
  // the decoder to stay within cbBits.
  if (!DibSizes(info, usage, headerBytes, bitsBytes, true)) return false;
  if (static_cast<int64_t>(h.biWidth) * std::llabs(int64_t{h.biHeight}) > kMaxPixels) return false;
  const size_t tableBytes = headerBytes - 40;
  // The table must lie inside the header part the record declares, or the copy below would read
  // other bytes.
  if (biSize + tableBytes > cbBmi) return false;
  std::memcpy(info.bmiColors, p + biSize, tableBytes);
  if (h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4) {
    // Decoded into an 8-bit DIB of the same colours (the size was capped by DibSizes).
    const size_t stride = static_cast<size_t>(DibStride(h.biWidth, 8));
    auto decoded = std::make_shared<std::vector<uint8_t>>();
    // The size comes from file data, so running out of memory is treated as an unreadable bitmap
    // and not as an error to pass on.
    try {
      decoded->assign(stride * static_cast<size_t>(h.biHeight), 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    if (!DecodeRle(record + offBits, cbBits, h.biCompression == BI_RLE8, h.biWidth, h.biHeight,
                   stride, decoded->data()))
      return false;
    // The entry count is written out because 0 would mean 256 colours at 8 bits, while a full
    // 4-bit table has only 16.
    h.biClrUsed = static_cast<uint32_t>(tableBytes / 4);
    h.biBitCount = 8;
    h.biCompression = BI_RGB;
    h.biSize = 40;
    h.biSizeImage = static_cast<uint32_t>(decoded->size());
    out.Info = info;
    out.TableBytes = tableBytes;
    out.Bits = decoded->data();
    out.BitsSize = decoded->size();
    // Bits points into this buffer, so the result holds it to keep it alive. Moving the shared
    // pointer leaves the bytes where they are.
    out.Decoded = std::move(decoded);
    return true;
  }
  // Uncompressed bits must be complete; a record with fewer bytes than the header calls for is
  // refused.
  if (bitsBytes > cbBits) return false;
  h.biSize = 40;
  h.biSizeImage = static_cast<uint32_t>(bitsBytes);
  out.Info = info;
  out.TableBytes = tableBytes;
  // Points into the caller's record without a copy, so it is valid only as long as that memory is.
  out.Bits = record + offBits;
  out.BitsSize = bitsBytes;
  return true;
}

}  // namespace detail

// ---- The public calls ----

HDC CreateEnhMetaFileA(HDC reference, const char*, const TRect* frame, const char* description) {
  // The second argument is ignored; the metafile is kept in memory and reached through the handle
  // from CloseEnhMetaFile.
  return CreateRecording(reference, frame, description, true);
}

namespace detail {

// Sets up the bitmap, the context and the recorder, and returns a null handle if a step fails.
// Without a picture a single pixel stands in, but frame and bounds are worked out the same way.
HDC CreateRecording(HDC reference, const TRect* frame, const char* description, bool withPicture) {
  const HDC ref = reference ? reference : GetScreenDC();
  const int horzRes = GetDeviceCaps(ref, HORZRES);
  const int vertRes = GetDeviceCaps(ref, VERTRES);
  const int horzMm = GetDeviceCaps(ref, HORZSIZE);
  const int vertMm = GetDeviceCaps(ref, VERTSIZE);
  // These values are divisors below, and a device without a size cannot define a frame.
  if (horzRes <= 0 || vertRes <= 0 || horzMm <= 0 || vertMm <= 0) return HDC();
  ENHMETAHEADER header;
  header.szlDevice = TSize{horzRes, vertRes};
  header.szlMillimeters = TSize{horzMm, vertMm};
  header.szlMicrometers = TSize{horzMm * 1000, vertMm * 1000};
  if (frame && frame->Right > frame->Left && frame->Bottom > frame->Top) {
    header.rclFrame = *frame;
  } else {
    // A missing or empty frame becomes the whole device, in hundredths of a millimetre.
    header.rclFrame = TRect{0, 0, horzMm * 100, vertMm * 100};
  }
  const int64_t w =
      FramePixels(int64_t{header.rclFrame.Right} - header.rclFrame.Left, horzRes, horzMm);
  const int64_t h =
      FramePixels(int64_t{header.rclFrame.Bottom} - header.rclFrame.Top, vertRes, vertMm);
  if (w < 1 || h < 1 || w > kMaxRecordingSide || h > kMaxRecordingSide) return HDC();
  // Inclusive bounds: a picture 840 pixels wide runs from 0 to 839.
  header.rclBounds = TRect{0, 0, static_cast<int32_t>(w) - 1, static_cast<int32_t>(h) - 1};

  BITMAPINFO info{};
  info.bmiHeader.biWidth = withPicture ? static_cast<int32_t>(w) : 1;
  info.bmiHeader.biHeight = withPicture ? -static_cast<int32_t>(h) : -1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP picture = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  if (!picture) return HDC();
  const HDC dc = CreateCompatibleDC(ref);
  if (!dc) {
    DeleteObject(picture);
    return HDC();
  }
  const HGDIOBJ old = SelectObject(dc, picture);
  // Done before the recorder is registered, so neither the white ground nor the bitmap selection
  // above appears in the metafile.
  PatBlt(dc, 0, 0, static_cast<int32_t>(w), static_cast<int32_t>(h), WHITENESS);
  Recorder r;
  r.Picture = picture;
  r.OldBitmap = old;
  r.Header = header;
  if (description) {
    // Two strings, each ending in a zero (application name, then picture name).
    size_t n = 0;
    // Stops at a zero that follows another zero or comes first. For "App", zero, "Pic", zero, zero
    // it stops at 8, so the first string's end and the second's are both copied.
    while (n < kMaxDescription && !(description[n] == 0 && (n == 0 || description[n - 1] == 0)))
      ++n;
    for (size_t i = 0; i < n; ++i)
      r.Description.push_back(static_cast<unsigned char>(description[i]));
    // Adds the second closing zero that the scan left out, making 9 units in the example above.
    if (!r.Description.empty()) r.Description.push_back(0);
  }
  // From here on, calls made on the context append records.
  Recorders()[dc.Value] = std::move(r);
  FindDc(dc.Value)->Recording = true;
  return dc;
}

}  // namespace detail

HENHMETAFILE CloseEnhMetaFile(HDC dc) {
  auto it = Recorders().find(dc.Value);
  if (it == Recorders().end()) return HENHMETAFILE();
  // The recorder leaves the table before the context is taken apart, so the calls below are not
  // recorded and cannot find it.
  Recorder r = std::move(it->second);
  Recorders().erase(it);
  if (Dc* d = FindDc(dc.Value)) d->Recording = false;
  // The order matters: the picture has to be out of the context before DeleteObject can free it.
  SelectObject(dc, r.OldBitmap);
  DeleteDC(dc);
  DeleteObject(r.Picture);

  // EOF: the palette of the picture.
  const size_t eof = Begin(r, EMR_EOF);
  r.Out.U32(static_cast<uint32_t>(r.Palette.size()));
  // The entries start 16 bytes into the record, after type, size, count and this offset; 0 when
  // there are none.
  r.Out.U32(r.Palette.empty() ? 0 : 16);
  for (const PALETTEENTRY& e : r.Palette) r.Out.Raw(&e, 4);
  // The record ends with its own size, which lets a reader find it from the end of the data. Three
  // entries give 20 + 12 = 32 bytes.
  r.Out.U32(static_cast<uint32_t>(20 + r.Palette.size() * 4));
  End(r, eof);

  ENHMETAHEADER& h = r.Header;
  const uint32_t descriptionBytes = static_cast<uint32_t>(r.Description.size() * 2);
  // The description belongs to the header record and is padded to four bytes: 9 units are 18
  // bytes, stored as 20, so the header is 128 bytes long.
  h.nSize = 108 + ((descriptionBytes + 3) & ~3u);
  h.nDescription = static_cast<uint32_t>(r.Description.size());
  h.offDescription = descriptionBytes ? 108 : 0;
  h.nBytes = h.nSize + static_cast<uint32_t>(r.Out.Bytes.size());
  // One more for the header itself, which was not made with Begin and End.
  h.nRecords = r.Count + 1;
  // Slot 0 is included, and freed slots still count, so each index used in the records is below
  // this number.
  h.nHandles = static_cast<uint16_t>(r.Slots.size());
  h.nPalEntries = static_cast<uint32_t>(r.Palette.size());
  ByteWriter w;
  w.U32(EMR_HEADER);
  w.U32(h.nSize);
  w.Rect(h.rclBounds);
  w.Rect(h.rclFrame);
  w.U32(kEmfSignature);
  w.U32(h.nVersion);
  w.U32(h.nBytes);
  w.U32(h.nRecords);
  w.U16(h.nHandles);
  w.U16(0);
  w.U32(h.nDescription);
  w.U32(h.offDescription);
  w.U32(h.nPalEntries);
  w.I32(h.szlDevice.cx);
  w.I32(h.szlDevice.cy);
  w.I32(h.szlMillimeters.cx);
  w.I32(h.szlMillimeters.cy);
  // Three zero fields for the pixel format's size and offset and the OpenGL flag; they must be
  // present to keep the micrometre size at offset 100.
  w.U32(0);
  w.U32(0);
  w.U32(0);
  w.I32(h.szlMicrometers.cx);
  w.I32(h.szlMicrometers.cy);
  for (char16_t c : r.Description) w.U16(c);
  w.Pad4();
  w.Raw(r.Out.Bytes.data(), r.Out.Bytes.size());
  return AddEmf(std::make_shared<const std::vector<uint8_t>>(std::move(w.Bytes)));
}

// Only the handle's hold on the bytes goes; a copy or a reader that shares them keeps them. False
// for an unknown handle.
bool DeleteEnhMetaFile(HENHMETAFILE metafile) {
  return Store().erase(metafile.Value) > 0;
}

uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header) {
  const EmfBytes bytes = EmfOf(metafile);
  if (!bytes) return 0;
  if (!header) return sizeof(ENHMETAHEADER);
  // The header is filled in whole or not at all. A null pointer, handled above, asks just for the
  // size needed.
  if (size < sizeof(ENHMETAHEADER)) return 0;
  *header = ReadEmfHeader(bytes->data());
  return sizeof(ENHMETAHEADER);
}

uint32_t GetEnhMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* bits) {
  const EmfBytes bytes = EmfOf(metafile);
  if (!bytes) return 0;
  const uint32_t n = static_cast<uint32_t>(bytes->size());
  // Called first with null to learn the size, then with a buffer of at least that size; a smaller
  // one gets nothing.
  if (!bits) return n;
  if (size < n) return 0;
  std::memcpy(bits, bytes->data(), n);
  return n;
}

HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bits) {
  if (!CheckEmf(bits, size, nullptr)) return HENHMETAFILE();
  // Copies only as much as the header declares, so bytes after the metafile are left out.
  const uint32_t total = Get32(bits + 48);
  return AddEmf(std::make_shared<const std::vector<uint8_t>>(bits, bits + total));
}

HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE metafile, const char*) {
  const EmfBytes bytes = EmfOf(metafile);
  // The new handle shares the stored bytes, which never change, and deleting either handle leaves
  // the other usable.
  return bytes ? AddEmf(bytes) : HENHMETAFILE();
}

uint32_t GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, uint32_t count,
                                      PALETTEENTRY* entries) {
  const EmfBytes bytes = EmfOf(metafile);
  if (!bytes) return 0;
  const std::vector<uint8_t>& b = *bytes;
  // The EOF record: the last record of the metafile.
  size_t at = Get32(b.data() + 4);
  // The header occupies offset 0, so 0 can stand for not found.
  size_t eof = 0;
  while (at + 8 <= b.size()) {
    const uint32_t size = Get32(b.data() + at + 4);
    // A bad size ends the walk, as going on could loop or leave the buffer.
    if (size < 8 || size > b.size() - at) break;
    if (Get32(b.data() + at) == EMR_EOF) {
      eof = at;
      break;
    }
    at += size;
  }
  if (!eof) return 0;
  const uint32_t size = Get32(b.data() + eof + 4);
  // 20 bytes is an EOF record without palette entries.
  if (size < 20) return 0;
  const uint32_t n = Get32(b.data() + eof + 8), off = Get32(b.data() + eof + 12);
  // Entries may not overlap the four leading fields and must end within the record. Dividing the
  // space by 4 avoids the overflow that n * 4 could cause.
  if (n == 0 || off < 16 || off > size || n > (size - off) / 4) return 0;
  if (!entries) return n;
  // The caller's count limits the copy, and the number really copied is returned; with null
  // entries the full number was returned above.
  const uint32_t copied = std::min(n, count);
  std::memcpy(entries, b.data() + eof + off, size_t{copied} * 4);
  return copied;
}

}  // namespace qv::gdi
