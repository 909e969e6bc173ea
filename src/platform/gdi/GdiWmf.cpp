// Windows metafiles (WMF) to and from enhanced metafiles.
//
// A Windows metafile is an 18-byte header (type 1 or 2, header size 9 words, version, total size
// in 16-bit words, object count, largest record, 0) and then records "size in words (u32),
// function (u16), parameters (16-bit words, most in reverse order)", ending with function 0.
// Objects take the lowest free slot of the object table when created. Coordinates are 16-bit.
//
// To an enhanced metafile: the records are played onto a recording context in MM_ANISOTROPIC,
// the viewport the frame in the reference device's pixels and the window as the metafile sets
// it. From one: the records that have a Windows form are written in MM_ANISOTROPIC with the
// window in the reference device's pixels; the enhanced metafile's own mapping (mapping mode,
// window, viewport, and a world transform without rotation) is folded into the window; curves
// become polylines, the arc direction swaps the ends of arcs, clip regions become region
// objects, coordinates are clamped to 16 bits. Records without a Windows form (rotations, paths,
// the brush origin) are left out.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiInternal.h"
#include "platform/gdi/GdiMetafileInternal.h"

namespace qv::gdi {

using namespace detail;

namespace {

// Converts metafiles between the 16-bit Windows format and the enhanced format. For the way in,
// SetWinMetaFileBits checks the header, opens a recording context whose frame and mapping fit the
// picture, and lets WmfPlayer turn the records into drawing calls on it. For the way out,
// GetWinMetaFileBits lets WmfWriter walk the enhanced records and write a Windows counterpart for
// those that have one. Both directions depend on the same object numbering: a created object takes
// the lowest free slot, so a creation that is read or written without taking its slot would shift
// the numbers used by later records.
enum Wmf : uint16_t {
  META_EOF = 0x0000,
  META_REALIZEPALETTE = 0x0035,
  META_SAVEDC = 0x001E,
  META_SETBKMODE = 0x0102,
  META_SETMAPMODE = 0x0103,
  META_SETROP2 = 0x0104,
  META_SETPOLYFILLMODE = 0x0106,
  META_SETSTRETCHBLTMODE = 0x0107,
  META_RESTOREDC = 0x0127,
  META_INVERTREGION = 0x012A,
  META_PAINTREGION = 0x012B,
  META_SELECTCLIPREGION = 0x012C,
  META_SELECTOBJECT = 0x012D,
  META_SETTEXTALIGN = 0x012E,
  META_DIBCREATEPATTERNBRUSH = 0x0142,
  META_DELETEOBJECT = 0x01F0,
  META_SETBKCOLOR = 0x0201,
  META_SETTEXTCOLOR = 0x0209,
  META_SETWINDOWORG = 0x020B,
  META_SETWINDOWEXT = 0x020C,
  META_SETVIEWPORTORG = 0x020D,
  META_SETVIEWPORTEXT = 0x020E,
  META_OFFSETWINDOWORG = 0x020F,
  META_LINETO = 0x0213,
  META_MOVETO = 0x0214,
  META_OFFSETCLIPRGN = 0x0220,
  META_FILLREGION = 0x0228,
  META_SELECTPALETTE = 0x0234,
  META_CREATEPALETTE = 0x00F7,
  META_CREATEPENINDIRECT = 0x02FA,
  META_CREATEFONTINDIRECT = 0x02FB,
  META_CREATEBRUSHINDIRECT = 0x02FC,
  META_POLYGON = 0x0324,
  META_POLYLINE = 0x0325,
  META_SCALEWINDOWEXT = 0x0410,
  META_EXCLUDECLIPRECT = 0x0415,
  META_INTERSECTCLIPRECT = 0x0416,
  META_ELLIPSE = 0x0418,
  META_FRAMEREGION = 0x0429,
  META_RECTANGLE = 0x041B,
  META_SETPIXEL = 0x041F,
  META_TEXTOUT = 0x0521,
  META_POLYPOLYGON = 0x0538,
  META_ROUNDRECT = 0x061C,
  META_PATBLT = 0x061D,
  META_CREATEREGION = 0x06FF,
  META_ARC = 0x0817,
  META_PIE = 0x081A,
  META_CHORD = 0x0830,
  META_DIBBITBLT = 0x0940,
  META_EXTTEXTOUT = 0x0A32,
  META_DIBSTRETCHBLT = 0x0B41,
  META_SETDIBTODEV = 0x0D33,
  META_STRETCHDIB = 0x0F43,
};

// Equal to the 9 words that CheckWmf demands in the header-size field.
constexpr size_t kWmfHeaderSize = 18;
constexpr uint32_t kMaxWmfObjects = 65535;

// Checks the header and returns the bytes of the records (header included) the data holds.
bool CheckWmf(const uint8_t* data, size_t size, size_t& end) {
  // Sets end only when it returns true. The upper limit on size also bounds the work of the passes
  // over the records.
  if (!data || size < kWmfHeaderSize || size > kMaxMetafileBytes) return false;
  const uint16_t type = Get16(data), headerWords = Get16(data + 2);
  if ((type != 1 && type != 2) || headerWords != 9) return false;
  // The field counts 16-bit words; doubling it in 64 bits cannot overflow.
  const uint64_t declared = uint64_t{Get32(data + 6)} * 2;
  // A size field that claims less than the header is damaged; one that claims more than the data
  // is cut to the data.
  if (declared < kWmfHeaderSize) return false;
  end = static_cast<size_t>(std::min<uint64_t>(declared, size));
  return true;
}

// ---- Windows metafile to enhanced metafile ----

class WmfPlayer {
 public:
  // Takes the object count from the header as a hint for the table size, capped and with one slot
  // to spare. The data is not copied and must outlive the player.
  WmfPlayer(HDC dc, const uint8_t* data, size_t end, uint32_t objects)
      : dc_(dc), data_(data), end_(end), objects_(std::min(objects, kMaxWmfObjects) + 1) {}
  void Run();
  // Frees what the metafile left undeleted. It relies on Run having popped the saved states, which
  // could otherwise still hold some of these objects.
  ~WmfPlayer() {
    for (HGDIOBJ h : objects_)
      if (h) {
        // A palette is replaced by the default one before it is deleted, so the context does not
        // keep a deleted palette.
        if (GetObjectType(h) == OBJ_PAL)
          SelectPalette(dc_, HPALETTE(GetStockObject(DEFAULT_PALETTE)), false);
        DeleteObject(h);
      }
  }

 private:
  void Play(uint16_t function, const uint8_t* p, size_t words);
  void Store(HGDIOBJ object);
  // Parameter word i, signed, behind the six bytes of size and function. There is no bounds check,
  // so callers test the parameter count with need first.
  int16_t W(const uint8_t* p, size_t i) const { return GetI16(p + 6 + 2 * i); }
  bool PackedDib(const uint8_t* record, size_t recordSize, size_t at, uint32_t usage,
                 RecordDib& out) const;

  HDC dc_;
  const uint8_t* data_;
  size_t end_;
  // The position is the object number that records use; an empty handle marks a free slot.
  std::vector<HGDIOBJ> objects_;
  // Levels pushed by this metafile and not yet popped; keeps restores from reaching states below
  // them.
  int saved_ = 0;
  // Pixels of the bitmaps in blit records played so far. Passing the limit sets stopped_, which
  // ends the loop in Run.
  int64_t bitmapPixels_ = 0;
  bool stopped_ = false;
};

void WmfPlayer::Store(HGDIOBJ object) {
  // The lowest free slot; without one the object is dropped (and slots stay in step).
  for (HGDIOBJ& slot : objects_)
    if (!slot) {
      // A failed creation still takes its slot (later indexes count on it): a null brush.
      slot = object ? object : GetStockObject(NULL_BRUSH);
      return;
    }
  // With the table full nobody would own the object, so it is deleted here.
  if (object) DeleteObject(object);
}

bool WmfPlayer::PackedDib(const uint8_t* record, size_t recordSize, size_t at, uint32_t usage,
                          RecordDib& out) const {
  // The fixed 40-byte header must lie inside the record before its fields are read.
  if (at + 40 > recordSize) return false;
  const uint8_t* h = record + at;
  const uint32_t biSize = Get32(h);
  if (biSize < 40 || biSize > recordSize - at) return false;
  // Holds just the header fields copied below, for DibSizes to work out the lengths of header with
  // colour table and of the pixels.
  BITMAPINFO probe{};
  probe.bmiHeader.biWidth = GetI32(h + 4);
  probe.bmiHeader.biHeight = GetI32(h + 8);
  probe.bmiHeader.biBitCount = Get16(h + 14);
  probe.bmiHeader.biCompression = Get32(h + 16);
  probe.bmiHeader.biClrUsed = Get32(h + 32);
  size_t headerBytes = 0, bitsBytes = 0;
  if (!DibSizes(probe, usage, headerBytes, bitsBytes, true)) return false;
  // headerBytes assumes a 40-byte header; a longer one is accepted by swapping in its real size.
  // With 256 colours of 4 bytes, a 40-byte header gives 1064 bytes and a 124-byte header gives
  // 1148.
  const size_t cbBmi = biSize + (headerBytes - 40);
  if (cbBmi > recordSize - at) return false;
  // A packed bitmap has its pixels straight after the colour table, so the rest of the record is
  // offered as pixel data.
  return ReadRecordDib(record, recordSize, static_cast<uint32_t>(at), static_cast<uint32_t>(cbBmi),
                       static_cast<uint32_t>(at + cbBmi),
                       static_cast<uint32_t>(recordSize - at - cbBmi), usage, out);
}

void WmfPlayer::Run() {
  // The header-size field counts words: 9 words put the first record at byte 18.
  size_t at = Get16(data_ + 2) * size_t{2};
  uint32_t count = 0;
  while (at + 6 <= end_ && !stopped_) {
    const uint8_t* p = data_ + at;
    const uint64_t words = Get32(p);
    const uint16_t function = Get16(p + 4);
    // Three words are the record's own head. A smaller size would keep the loop from advancing
    // properly, and a larger one than the data holds would read past it; what was played before
    // stays.
    if (words < 3 || words * 2 > end_ - at) break;
    if (function == META_EOF || ++count > kMaxPlayRecords) break;
    Play(function, p, static_cast<size_t>(words));
    at += static_cast<size_t>(words) * 2;
  }
  // Pops the states the metafile left saved, so the recording ends balanced and the objects held
  // by those states can be deleted.
  while (saved_ > 0) {
    RestoreDC(dc_, -1);
    --saved_;
  }
}

void WmfPlayer::Play(uint16_t function, const uint8_t* p, size_t words) {
  const size_t params = words - 3;
  const size_t size = words * 2;
  // Guards the calls of W below, as W itself does not check.
  auto need = [params](size_t n) { return params >= n; };
  // A colour spans two words, low word first. The mask keeps the 24 colour bits and the two flag
  // bits that PALETTEINDEX and PALETTERGB use.
  auto color = [p](size_t i) { return Get32(p + 6 + 2 * i) & 0x03FFFFFF; };
  auto object = [this, p](size_t i) -> HGDIOBJ {
    const uint16_t index = Get16(p + 6 + 2 * i);
    // A number outside the table yields an empty handle, the same as a free slot.
    return index < objects_.size() ? objects_[index] : HGDIOBJ();
  };
  switch (function) {
    case META_SAVEDC:
      // Counts only saves that succeeded, with a cap on nesting.
      if (saved_ < 1024 && SaveDC(dc_)) ++saved_;
      break;
    case META_RESTOREDC:
      // Only relative restores within the metafile's own levels are played. With three levels
      // open, -2 pops two and leaves saved_ at 1; a positive level is ignored.
      if (need(1) && W(p, 0) < 0 && -W(p, 0) <= saved_ && RestoreDC(dc_, W(p, 0))) saved_ += W(p, 0);
      break;
    case META_SETBKMODE:
      if (need(1)) SetBkMode(dc_, W(p, 0));
      break;
    case META_SETMAPMODE:
      // The recording keeps its anisotropic mapping; an isotropic picture stays isotropic.
      if (need(1) && W(p, 0) == MM_ISOTROPIC) SetMapMode(dc_, MM_ISOTROPIC);
      break;
    case META_SETROP2:
      if (need(1)) SetROP2(dc_, W(p, 0));
      break;
    case META_SETPOLYFILLMODE:
      if (need(1)) SetPolyFillMode(dc_, W(p, 0));
      break;
    case META_SETSTRETCHBLTMODE:
      if (need(1)) SetStretchBltMode(dc_, W(p, 0));
      break;
    case META_SETTEXTALIGN:
      // The mask covers the bits of the TA_ constants: 1, 6, 8 and 24 combine to 0x1F.
      if (need(1)) SetTextAlign(dc_, static_cast<uint16_t>(W(p, 0)) & 0x1F);
      break;
    case META_SETBKCOLOR:
      if (need(2)) SetBkColor(dc_, color(0));
      break;
    case META_SETTEXTCOLOR:
      if (need(2)) SetTextColor(dc_, color(0));
      break;
    case META_SETWINDOWORG:
      // Parameters are stored last argument first, so y is word 0 and x is word 1. The same
      // reversal explains the falling indexes in the cases below.
      if (need(2)) SetWindowOrgEx(dc_, W(p, 1), W(p, 0), nullptr);
      break;
    case META_SETWINDOWEXT:
      // Zero extents are filtered here because SetWindowExtEx records its values before SetExtent
      // tests them.
      if (need(2) && W(p, 0) != 0 && W(p, 1) != 0) SetWindowExtEx(dc_, W(p, 1), W(p, 0), nullptr);
      break;
    case META_OFFSETWINDOWORG:
      if (need(2)) OffsetWindowOrgEx(dc_, W(p, 1), W(p, 0), nullptr);
      break;
    case META_SCALEWINDOWEXT:
      // From word 3 down: x numerator, x denominator, y numerator, y denominator.
      if (need(4)) ScaleWindowExtEx(dc_, W(p, 3), W(p, 2), W(p, 1), W(p, 0), nullptr);
      break;
    case META_LINETO:
      if (need(2)) LineTo(dc_, W(p, 1), W(p, 0));
      break;
    case META_MOVETO:
      if (need(2)) MoveToEx(dc_, W(p, 1), W(p, 0), nullptr);
      break;
    case META_OFFSETCLIPRGN:
      if (need(2)) OffsetClipRgn(dc_, W(p, 1), W(p, 0));
      break;
    case META_EXCLUDECLIPRECT:
    case META_INTERSECTCLIPRECT:
      if (!need(4)) break;
      if (function == META_EXCLUDECLIPRECT)
        ExcludeClipRect(dc_, W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      else
        IntersectClipRect(dc_, W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      break;
    case META_RECTANGLE:
      if (need(4)) Rectangle(dc_, W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      break;
    case META_ELLIPSE:
      if (need(4)) Ellipse(dc_, W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      break;
    case META_ROUNDRECT:
      // Words 5 to 2 are the box; words 1 and 0 are the width and height of the corner ellipse.
      if (need(6)) RoundRect(dc_, W(p, 5), W(p, 4), W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      break;
    case META_ARC:
    case META_PIE:
    case META_CHORD:
      // Words 7 to 4 are the bounding box, 3 and 2 the start point, 1 and 0 the end point.
      if (!need(8)) break;
      if (function == META_ARC)
        Arc(dc_, W(p, 7), W(p, 6), W(p, 5), W(p, 4), W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      else if (function == META_PIE)
        Pie(dc_, W(p, 7), W(p, 6), W(p, 5), W(p, 4), W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      else
        Chord(dc_, W(p, 7), W(p, 6), W(p, 5), W(p, 4), W(p, 3), W(p, 2), W(p, 1), W(p, 0));
      break;
    case META_PATBLT:
      // The raster operation fills words 0 and 1; height, width, y and x follow.
      if (need(6)) PatBlt(dc_, W(p, 5), W(p, 4), W(p, 3), W(p, 2), Get32(p + 6));
      break;
    case META_SETPIXEL:
      if (need(4)) SetPixelV(dc_, W(p, 3), W(p, 2), color(0));
      break;
    case META_POLYGON:
    case META_POLYLINE: {
      if (!need(1)) break;
      const int n = W(p, 0);
      // A count of 3 needs six words after the count word. Testing this before the allocation
      // keeps a false count from reading past the record.
      if (n < 1 || static_cast<size_t>(n) * 2 > params - 1) break;
      std::vector<TPoint> pts(static_cast<size_t>(n));
      // Point lists are not reversed: x comes before y.
      for (int i = 0; i < n; ++i) pts[i] = TPoint{W(p, 1 + 2 * i), W(p, 2 + 2 * i)};
      if (function == META_POLYGON)
        Polygon(dc_, pts.data(), n);
      else
        Polyline(dc_, pts.data(), n);
      break;
    }
    case META_POLYPOLYGON: {
      if (!need(1)) break;
      const int polys = W(p, 0);
      // The list of counts must fit before it is read; the points themselves are checked once
      // their total is known.
      if (polys < 1 || static_cast<size_t>(polys) > params - 1) break;
      std::vector<int32_t> counts(static_cast<size_t>(polys));
      size_t total = 0;
      for (int i = 0; i < polys; ++i) {
        counts[i] = W(p, 1 + i);
        // A negative count would wrap in the unsigned total below, so the record is dropped.
        if (counts[i] < 0) return;
        total += static_cast<size_t>(counts[i]);
      }
      if (total * 2 > params - 1 - static_cast<size_t>(polys)) break;
      std::vector<TPoint> pts(total);
      // The points of the polygons lie in one run behind the count word and the list of counts.
      const size_t base = 1 + static_cast<size_t>(polys);
      for (size_t i = 0; i < total; ++i) pts[i] = TPoint{W(p, base + 2 * i), W(p, base + 2 * i + 1)};
      if (total) PolyPolygon(dc_, pts.data(), counts.data(), polys);
      break;
    }
    case META_TEXTOUT: {
      if (!need(1)) break;
      const int n = W(p, 0);
      // Text is padded to whole words: five characters take three. The y and x words follow the
      // text, so their place depends on this length.
      const size_t strWords = (static_cast<size_t>(std::max(n, 0)) + 1) / 2;
      if (n < 0 || params < 1 + strWords + 2) break;
      const char* s = reinterpret_cast<const char*>(p + 8);
      TextOutA(dc_, W(p, 2 + strWords), W(p, 1 + strWords), s, n);
      break;
    }
    case META_EXTTEXTOUT: {
      if (!need(4)) break;
      const int32_t y = W(p, 0), x = W(p, 1);
      const int n = W(p, 2);
      const uint16_t options = static_cast<uint16_t>(W(p, 3));
      size_t at = 4;
      TRect rect;
      // The four rectangle words are present only when one of these options is set, and they push
      // the text back from word 4 to word 8.
      const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      if (hasRect) {
        if (!need(8)) break;
        rect = TRect{W(p, 4), W(p, 5), W(p, 6), W(p, 7)};
        at = 8;
      }
      if (n < 0 || (static_cast<size_t>(n) + 1) / 2 > params - at) break;
      const char* s = reinterpret_cast<const char*>(p + 6 + 2 * at);
      const size_t dxAt = at + (static_cast<size_t>(n) + 1) / 2;
      std::vector<int32_t> dx;
      // Advances are optional and recognised by the record's length. Five characters without a
      // rectangle put the text in words 4 to 6 and the advances in 7 to 11, so 12 words are
      // needed; in a shorter record the font's own spacing applies.
      if (params >= dxAt + static_cast<size_t>(n) && n > 0) {
        dx.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) dx[static_cast<size_t>(i)] = W(p, dxAt + static_cast<size_t>(i));
      }
      ExtTextOutA(dc_, x, y, options & (ETO_OPAQUE | ETO_CLIPPED), hasRect ? &rect : nullptr, s,
                  static_cast<uint32_t>(n), dx.empty() ? nullptr : dx.data());
      break;
    }
    case META_SELECTOBJECT: {
      if (!need(1)) break;
      const HGDIOBJ h = object(0);
      if (!h) break;
      // Palettes have a selection call of their own, and regions are not selected here: they take
      // effect through the clip-region record.
      if (GetObjectType(h) == OBJ_PAL)
        SelectPalette(dc_, HPALETTE(h), false);
      else if (GetObjectType(h) != OBJ_REGION)
        SelectObject(dc_, h);
      break;
    }
    case META_SELECTPALETTE:
      if (need(1) && GetObjectType(object(0)) == OBJ_PAL)
        SelectPalette(dc_, HPALETTE(object(0)), false);
      break;
    case META_REALIZEPALETTE:
      RealizePalette(dc_);
      break;
    case META_SELECTCLIPREGION:
      if (need(1)) {
        const HGDIOBJ h = object(0);
        // An object that is not a region becomes an empty handle, which removes the clipping.
        SelectClipRgn(dc_, GetObjectType(h) == OBJ_REGION ? HRGN(h) : HRGN());
      }
      break;
    case META_DELETEOBJECT: {
      if (!need(1)) break;
      const uint16_t index = static_cast<uint16_t>(W(p, 0));
      if (index >= objects_.size() || !objects_[index]) break;
      const HGDIOBJ h = objects_[index];
      // The slot is emptied before the deletion, so the next creation gets this number whether or
      // not DeleteObject succeeds.
      objects_[index] = HGDIOBJ();
      DeselectForDelete(dc_, h);
      if (!DeleteObject(h)) objects_.push_back(h);  // still held by a saved state: freed at the end
      break;
    }
    case META_CREATEPENINDIRECT:
      if (need(5)) {
        // The low four bits hold the line style; a value beyond the known styles becomes a solid
        // line.
        uint32_t style = static_cast<uint16_t>(W(p, 0)) & 0x0F;
        if (style > PS_INSIDEFRAME) style = PS_SOLID;
        // Word 1 is the width. Word 2, the unused half of the width point, is skipped, and the
        // colour starts at word 3.
        Store(CreatePen(style, std::clamp<int32_t>(W(p, 1), 0, 4096), color(3)));
      } else {
        // A record too short to read still goes through Store so that it takes up its number. The
        // other creation records do the same.
        Store(HGDIOBJ());
      }
      break;
    case META_CREATEBRUSHINDIRECT:
      if (need(4)) {
        LOGBRUSH b;
        b.lbStyle = static_cast<uint16_t>(W(p, 0));
        b.lbColor = color(1);
        b.lbHatch = static_cast<uint16_t>(W(p, 3));
        if (b.lbStyle == BS_HATCHED && b.lbHatch > static_cast<uintptr_t>(HS_DIAGCROSS))
          b.lbStyle = BS_SOLID;
        // Other styles fall back to solid. For a pattern style lbHatch would be taken as the
        // handle value of a bitmap, which a number from a file must not be.
        if (b.lbStyle != BS_SOLID && b.lbStyle != BS_NULL && b.lbStyle != BS_HATCHED)
          b.lbStyle = BS_SOLID;
        Store(CreateBrushIndirect(&b));
      } else {
        Store(HGDIOBJ());
      }
      break;
    case META_CREATEFONTINDIRECT:
      // Five words of measurements and eight single bytes make nine words; the face name behind
      // them may be cut short.
      if (need(9)) {
        LOGFONTA f;
        f.lfHeight = std::clamp<int32_t>(W(p, 0), -4096, 4096);
        f.lfWidth = std::clamp<int32_t>(W(p, 1), -4096, 4096);
        f.lfEscapement = W(p, 2);
        f.lfOrientation = W(p, 3);
        f.lfWeight = std::clamp<int32_t>(W(p, 4), 0, 1000);
        // Byte 16 is the 6-byte record head plus five words.
        const uint8_t* b = p + 16;
        f.lfItalic = b[0];
        f.lfUnderline = b[1];
        f.lfStrikeOut = b[2];
        f.lfCharSet = b[3];
        f.lfOutPrecision = b[4];
        f.lfClipPrecision = b[5];
        f.lfQuality = b[6];
        f.lfPitchAndFamily = b[7];
        // At most 31 characters, so the zero-filled name keeps its terminator. The nine words
        // required above make size at least 24, so the subtraction cannot wrap.
        const size_t nameBytes = std::min<size_t>(31, size - 24);
        for (size_t i = 0; i < nameBytes && b[8 + i]; ++i) f.lfFaceName[i] = static_cast<char>(b[8 + i]);
        Store(CreateFontIndirectA(&f));
      } else {
        Store(HGDIOBJ());
      }
      break;
    case META_CREATEPALETTE:
      if (need(2)) {
        const size_t n = static_cast<uint16_t>(W(p, 1));
        // An entry takes four bytes, hence two words per colour behind the version and count
        // words.
        if (n == 0 || n > 256 || n * 2 > params - 2) {
          Store(HGDIOBJ());
          break;
        }
        LOGPALETTE lp;
        lp.palNumEntries = static_cast<uint16_t>(n);
        std::memcpy(lp.palPalEntry, p + 10, n * 4);
        Store(CreatePalette(&lp));
      } else {
        Store(HGDIOBJ());
      }
      break;
    case META_CREATEREGION: {
      // Header of 11 words (chain, type, count, size, scans, largest scan, bounds), then scans:
      // count of x coordinates, top, bottom, the left and right pairs, the count again.
      std::vector<TRect> rects;
      if (need(11)) {
        // The first scan starts behind the 11 header words. Only the scan count is used from the
        // header; the bounds are not needed.
        size_t i = 11;
        const size_t scans = static_cast<uint16_t>(W(p, 5));
        for (size_t k = 0; k < scans && i + 3 <= params; ++k) {
          const size_t n = static_cast<uint16_t>(W(p, i));
          // The coordinates come in left and right pairs, so their number must be even. The whole
          // scan, with its repeated count, must fit; otherwise reading stops and the rectangles
          // found so far are kept.
          if (n % 2 || i + 3 + n + 1 > params || rects.size() > (1u << 16)) break;
          const int16_t top = W(p, i + 1), bottom = W(p, i + 2);
          for (size_t j = 0; j + 1 < n; j += 2)
            rects.push_back(TRect{W(p, i + 3 + j), top, W(p, i + 4 + j), bottom});
          // Three leading words, n coordinates and the closing count: a scan with one rectangle
          // has n = 2 and takes 6 words.
          i += 4 + n;
        }
      }
      // Created empty and then given its rectangles directly, normalised as a list of this kind.
      const HRGN region = CreateRectRgn(0, 0, 0, 0);
      if (Region* r = FindRegion(region.Value)) r->Rects = NormalizeRects(rects);
      Store(region);
      break;
    }
    case META_DIBCREATEPATTERNBRUSH: {
      RecordDib dib;
      HGDIOBJ brush;
      // The bitmap starts at byte 10, after the head and two parameter words. Pattern bitmaps are
      // limited to 1024 pixels a side.
      if (need(2) && PackedDib(p, size, 10, DIB_RGB_COLORS, dib) &&
          dib.Info.bmiHeader.biWidth <= 1024 &&
          std::llabs(int64_t{dib.Info.bmiHeader.biHeight}) <= 1024) {
        BITMAPINFO info = dib.Info;
        void* bits = nullptr;
        const HBITMAP b = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
        if (b) {
          // Copies no more than either side holds, the record's pixels or the new bitmap's
          // storage.
          std::memcpy(bits, dib.Bits, std::min(dib.BitsSize, FindBitmap(b.Value)->Storage.size()));
          brush = CreatePatternBrush(b);
          DeleteObject(b);
        }
      }
      // Also reached with an empty brush when the bitmap was refused, so the slot is taken in that
      // case too.
      Store(brush);
      break;
    }
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETDIBTODEV: {
      // The high byte of the function code gives the parameter words of the form without a bitmap.
      // For META_DIBBITBLT it is 9, so a record of exactly 3 + 9 = 12 words carries no bitmap and
      // is played as a pattern fill.
      const size_t fixed = function >> 8;  // parameter words before the bitmap
      const bool hasBitmap = words != 3 + fixed;
      RecordDib dib;
      if (function == META_DIBBITBLT) {
        if (!hasBitmap) {
          if (need(9)) PatBlt(dc_, W(p, 8), W(p, 7), W(p, 6), W(p, 5), Get32(p + 6));
          break;
        }
        // With a bitmap there are eight parameter words, so the bitmap starts at byte 6 + 16 = 22.
        if (!need(8) || !PackedDib(p, size, 22, DIB_RGB_COLORS, dib)) break;
        const uint32_t rop = Get32(p + 6);
        bitmapPixels_ += int64_t{dib.Info.bmiHeader.biWidth} * std::llabs(int64_t{dib.Info.bmiHeader.biHeight});
        // Stops the whole playback and not just this record, which limits the total work of a file
        // with many large bitmaps.
        if (bitmapPixels_ > kMaxPlayBitmapPixels) {
          stopped_ = true;
          break;
        }
        // The source's rows count from the top here; a bottom-up DIB counts them from the bottom.
        const int32_t rows = static_cast<int32_t>(std::llabs(int64_t{dib.Info.bmiHeader.biHeight}));
        // For a bottom-up bitmap of 100 rows, a source 20 rows high that starts at row 10 from the
        // top begins at 100 - 10 - 20 = 70 from the bottom.
        const int32_t ySrc = dib.Info.bmiHeader.biHeight < 0 ? W(p, 2) : rows - W(p, 2) - W(p, 4);
        StretchDIBits(dc_, W(p, 7), W(p, 6), W(p, 5), W(p, 4), W(p, 3), ySrc, W(p, 5), W(p, 4),
                      dib.Bits, &dib.Info, DIB_RGB_COLORS, rop);
      } else if (function == META_DIBSTRETCHBLT) {
        if (!hasBitmap) {
          if (need(11)) PatBlt(dc_, W(p, 10), W(p, 9), W(p, 8), W(p, 7), Get32(p + 6));
          break;
        }
        // Ten parameter words put the bitmap at byte 26; source height and width now stand apart
        // from the destination size.
        if (!need(10) || !PackedDib(p, size, 26, DIB_RGB_COLORS, dib)) break;
        bitmapPixels_ += int64_t{dib.Info.bmiHeader.biWidth} * std::llabs(int64_t{dib.Info.bmiHeader.biHeight});
        if (bitmapPixels_ > kMaxPlayBitmapPixels) {
          stopped_ = true;
          break;
        }
        const int32_t srcH = W(p, 2), srcW = W(p, 3), xSrc = W(p, 5);
        const int32_t rows = static_cast<int32_t>(std::llabs(int64_t{dib.Info.bmiHeader.biHeight}));
        const int32_t ySrc = dib.Info.bmiHeader.biHeight < 0 ? W(p, 4) : rows - W(p, 4) - srcH;
        StretchDIBits(dc_, W(p, 9), W(p, 8), W(p, 7), W(p, 6), xSrc, ySrc, srcW, srcH, dib.Bits,
                      &dib.Info, DIB_RGB_COLORS, Get32(p + 6));
      } else if (function == META_STRETCHDIB) {
        // Here word 2 says how the colour table is to be read and goes to PackedDib. The bitmap
        // follows 11 words, at byte 28, and its source row is passed on as stored.
        if (!need(11) || !PackedDib(p, size, 28, static_cast<uint16_t>(W(p, 2)), dib)) break;
        bitmapPixels_ += int64_t{dib.Info.bmiHeader.biWidth} * std::llabs(int64_t{dib.Info.bmiHeader.biHeight});
        if (bitmapPixels_ > kMaxPlayBitmapPixels) {
          stopped_ = true;
          break;
        }
        StretchDIBits(dc_, W(p, 10), W(p, 9), W(p, 8), W(p, 7), W(p, 6), W(p, 5), W(p, 4),
                      W(p, 3), dib.Bits, &dib.Info, DIB_RGB_COLORS, Get32(p + 6));
      } else {
        // SETDIBTODEV: usage, scans, start scan, y, x of the DIB, height, width, y, x.
        if (!need(9)) break;
        const uint16_t lines = static_cast<uint16_t>(W(p, 1));
        if (lines == 0 || size < 24 + 40) break;
        // The header gives the height of the whole image while the record holds only some of its
        // scans. A copy with the height set to that number lets the size checks in PackedDib match
        // the data.
        std::vector<uint8_t> copy(p, p + size);
        const int32_t height = GetI32(p + 24 + 8);
        // Keeps the sign and with it the row order: height -100 with 10 scans becomes -10.
        const int32_t partial = height < 0 ? -static_cast<int32_t>(lines) : lines;
        for (int i = 0; i < 4; ++i)
          copy[24 + 8 + i] = static_cast<uint8_t>(static_cast<uint32_t>(partial) >> (8 * i));
        // The true height was hidden from PackedDib by the patch, so it is tested here: not zero,
        // within the size limit and no smaller than the scans supplied.
        if (!PackedDib(copy.data(), size, 24, static_cast<uint16_t>(W(p, 0)), dib) || height == 0 ||
            std::llabs(int64_t{height}) > kMaxSide || std::llabs(int64_t{height}) < lines)
          break;
        // The full height goes back in because the start scan counts within the whole image.
        dib.Info.bmiHeader.biHeight = height;
        SetDIBitsToDevice(dc_, W(p, 8), W(p, 7), static_cast<uint16_t>(W(p, 6)),
                          static_cast<uint16_t>(W(p, 5)), W(p, 4), W(p, 3),
                          static_cast<uint16_t>(W(p, 2)), lines, dib.Bits, &dib.Info,
                          DIB_RGB_COLORS);
      }
      break;
    }
    default:
      break;  // not drawn: skipped by its size
  }
}

// ---- Enhanced metafile to Windows metafile ----

class WmfWriter {
 public:
  // Keeps a reference to the enhanced metafile's bytes, so they must outlive the writer. The
  // reference size serves as the frame when the metafile's header has no usable one.
  WmfWriter(const std::vector<uint8_t>& emf, int32_t refWidth, int32_t refHeight)
      : emf_(emf), width_(refWidth), height_(refHeight) {}
  std::vector<uint8_t> Run();

 private:
  void Translate(uint32_t type, const uint8_t* p, uint32_t size);
  void Record(uint16_t function, std::initializer_list<int32_t> words);
  void Begin(uint16_t function);
  void End();
  // Writes one parameter word; values beyond 16 bits are pinned to the nearest end of the range
  // and do not wrap to the other side.
  void Word(int32_t v) { out_.U16(static_cast<uint16_t>(Clamp16(v))); }
  static int32_t Clamp16(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, -32768, 32767)); }
  uint16_t NewSlot(uint32_t emfIndex);
  int32_t WmfIndex(uint32_t emfIndex);
  void Points(uint16_t function, const std::vector<TPoint>& pts);
  void Dib(const RecordDib& dib);
  void Window();  // the window that folds the enhanced metafile's mapping in
  std::vector<TPoint> Flatten(const std::vector<TPoint>& pts) const;
  // The enhanced metafile's own mapping at this point of the translation. It is a value of its own
  // so that saved states can be pushed and popped whole.
  struct Mapping {
    int Mode = MM_TEXT;
    TPoint WindowOrg, ViewportOrg;
    TSize WindowExt{1, 1}, ViewportExt{1, 1};
    XFORM World;
  };

  const std::vector<uint8_t>& emf_;
  int32_t width_, height_;
  ByteWriter out_;
  // Start of the record being written. There is only one, so records cannot be nested.
  size_t recordAt_ = 0;
  uint32_t maxRecord_ = 0;
  std::vector<uint8_t> slots_;             // WMF slots in use
  std::map<uint32_t, uint16_t> indexes_;   // EMF object index -> WMF slot
  std::map<uint32_t, uint16_t> stock_;     // stock object -> WMF slot
  std::map<uint32_t, uint32_t> kinds_;     // EMF object index -> OBJ_* kind
  // The current position in logical units, needed because the line and curve records that continue
  // from it become polylines with an explicit first point.
  TPoint position_;
  Mapping map_;
  std::vector<Mapping> saved_;
  bool clockwise_ = false;
  // The frame in reference pixels, set by Run before the first use of Window; the sizes are at
  // least 1.
  double frameLeft_ = 0, frameTop_ = 0, frameWidth_ = 1, frameHeight_ = 1;
  double ppiX_ = 96, ppiY_ = 96;
};

void WmfWriter::Window() {
  // The enhanced mapping as x' = x * sx + tx (y likewise) in reference pixels; the Windows
  // metafile's viewport is the frame, so its window is the frame divided by that scale.
  double sx = 1, sy = 1;
  const Mapping& m = map_;
  const int units = m.Mode == MM_LOMETRIC ? 254 : m.Mode == MM_HIMETRIC ? 2540
                  : m.Mode == MM_LOENGLISH ? 100 : m.Mode == MM_HIENGLISH ? 1000
                  : m.Mode == MM_TWIPS ? 1440 : 0;
  if (units) {
    sx = ppiX_ / units;
    // These modes count y upwards, so the scale is negative and the window written below gets a
    // negative height.
    sy = -ppiY_ / units;
  } else if (m.Mode == MM_ISOTROPIC || m.Mode == MM_ANISOTROPIC) {
    sx = static_cast<double>(m.ViewportExt.cx) / m.WindowExt.cx;
    sy = static_cast<double>(m.ViewportExt.cy) / m.WindowExt.cy;
    if (m.Mode == MM_ISOTROPIC) {
      // The smaller scale is used for both axes with their signs kept, the rule Isotropize
      // follows, but the stored extents stay as the metafile gave them.
      const double s = std::min(std::fabs(sx), std::fabs(sy));
      sx = sx < 0 ? -s : s;
      sy = sy < 0 ? -s : s;
    }
  }
  XFORM page;
  page.eM11 = static_cast<float>(sx);
  page.eM22 = static_cast<float>(sy);
  page.eDx = static_cast<float>(m.ViewportOrg.X - m.WindowOrg.X * sx);
  page.eDy = static_cast<float>(m.ViewportOrg.Y - m.WindowOrg.Y * sy);
  XFORM all;
  // The world transform acts first, then the page mapping.
  CombineTransform(&all, &m.World, &page);
  // A quarter turn, for example, leaves zeros on the diagonal. No window can express that, so the
  // last one written stays in force.
  if (all.eM11 == 0 || all.eM22 == 0) return;
  // A frame 800 pixels wide at a scale of 0.5 needs a window 1600 units wide.
  const double extX = frameWidth_ / all.eM11, extY = frameHeight_ / all.eM22;
  // The origin is the logical point that lands on the frame's corner: with a shift of 100, a scale
  // of 2 and a frame starting at 0 it is -50.
  const double orgX = (frameLeft_ - all.eDx) / all.eM11, orgY = (frameTop_ - all.eDy) / all.eM22;
  const auto round = [](double v) {
    return static_cast<int32_t>(std::lround(std::clamp(v, -32768.0, 32767.0)));
  };
  const int32_t ex = round(extX), ey = round(extY);
  // A window without width or height cannot be mapped, so none is written.
  if (ex == 0 || ey == 0) return;
  Record(META_SETWINDOWORG, {round(orgY), round(orgX)});
  Record(META_SETWINDOWEXT, {ey, ex});
}

std::vector<TPoint> WmfWriter::Flatten(const std::vector<TPoint>& pts) const {
  // Steps of about four units along the control polygon, as the drawing layer takes them.
  std::vector<TPoint> flat{pts[0]};
  const auto dist = [](TPoint p, TPoint q) {
    return std::hypot(static_cast<double>(q.X) - p.X, static_cast<double>(q.Y) - p.Y);
  };
  // Expects a start point and then groups of three: two control points and an end. The limit is
  // tested between curves; at most 512 more points follow it, which stays under the 32767 that
  // Points accepts.
  for (size_t i = 1; i + 2 < pts.size() && flat.size() < 32000; i += 3) {
    const TPoint a = flat.back(), b = pts[i], c = pts[i + 1], d = pts[i + 2];
    // The control polygon is never shorter than the curve. A length of 100 gives 25 steps.
    const int steps =
        static_cast<int>(std::clamp((dist(a, b) + dist(b, c) + dist(c, d)) / 4, 1.0, 512.0));
    for (int k = 1; k <= steps; ++k) {
      // At the last step t is exactly 1, so the curve ends on its end point and the next one
      // starts there.
      const double t = static_cast<double>(k) / steps, u = 1 - t;
      flat.push_back(TPoint{static_cast<int32_t>(std::lround(u * u * u * a.X + 3 * u * u * t * b.X +
                                                             3 * u * t * t * c.X + t * t * t * d.X)),
                            static_cast<int32_t>(std::lround(u * u * u * a.Y + 3 * u * u * t * b.Y +
                                                             3 * u * t * t * c.Y + t * t * t * d.Y))});
    }
  }
  return flat;
}

void WmfWriter::Begin(uint16_t function) {
  recordAt_ = out_.Bytes.size();
  // A placeholder for the size, which End fills in once the length is known.
  out_.U32(0);
  out_.U16(function);
}

void WmfWriter::End() {
  // Counts from the size field itself: a window origin has 4 + 2 + 4 bytes, which is 5 words. The
  // contents must be an even number of bytes.
  const uint32_t words = static_cast<uint32_t>((out_.Bytes.size() - recordAt_) / 2);
  out_.Put32At(recordAt_, words);
  maxRecord_ = std::max(maxRecord_, words);
}

void WmfWriter::Record(uint16_t function, std::initializer_list<int32_t> words) {
  Begin(function);
  for (int32_t w : words) Word(w);
  End();
}

uint16_t WmfWriter::NewSlot(uint32_t emfIndex) {
  size_t i = 0;
  while (i < slots_.size() && slots_[i]) ++i;
  if (i == slots_.size()) slots_.push_back(0);
  slots_[i] = 1;
  // The value 0xFFFFFFFF marks an object without an index in the enhanced metafile, such as a
  // copied stock object or a clip region.
  if (emfIndex != 0xFFFFFFFF) indexes_[emfIndex] = static_cast<uint16_t>(i);
  return static_cast<uint16_t>(i);
}

int32_t WmfWriter::WmfIndex(uint32_t emfIndex) {
  // Returns -1 for an index that was never created or whose creation was left out; callers then
  // drop the record that uses it. For a stock object it may write a creation record, so it must
  // not be called between Begin and End.
  if (!(emfIndex & kStockFlag)) {
    auto it = indexes_.find(emfIndex);
    return it == indexes_.end() ? -1 : it->second;
  }
  // A stock object becomes an object of its own the first time it is selected.
  const uint32_t stock = emfIndex & ~kStockFlag;
  // Later uses share the first copy. Deletion records look only in indexes_, so this slot stays
  // taken to the end.
  if (auto it = stock_.find(stock); it != stock_.end()) return it->second;
  const HGDIOBJ h = GetStockObject(static_cast<int>(stock));
  switch (GetObjectType(h)) {
    case OBJ_PEN: {
      LOGPEN lp;
      GetObject(h, sizeof lp, &lp);
      Begin(META_CREATEPENINDIRECT);
      Word(static_cast<int32_t>(lp.lopnStyle));
      Word(lp.lopnWidth.X);
      Word(0);
      out_.U32(lp.lopnColor);
      End();
      break;
    }
    case OBJ_BRUSH: {
      LOGBRUSH lb;
      GetObject(h, sizeof lb, &lb);
      Begin(META_CREATEBRUSHINDIRECT);
      Word(static_cast<int32_t>(lb.lbStyle));
      out_.U32(lb.lbColor);
      Word(static_cast<int32_t>(lb.lbHatch));
      End();
      break;
    }
    case OBJ_FONT: {
      LOGFONTA lf;
      GetObject(h, sizeof lf, &lf);
      Begin(META_CREATEFONTINDIRECT);
      for (int32_t v : {lf.lfHeight, lf.lfWidth, lf.lfEscapement, lf.lfOrientation, lf.lfWeight})
        Word(v);
      for (uint8_t v : {lf.lfItalic, lf.lfUnderline, lf.lfStrikeOut, lf.lfCharSet,
                        lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality, lf.lfPitchAndFamily})
        out_.U8(v);
      out_.Raw(lf.lfFaceName, 32);
      End();
      break;
    }
    default:
      // Kinds without a creation record here, stock palettes among them, are reported as unknown
      // before a slot is taken.
      return -1;
  }
  const uint16_t slot = NewSlot(0xFFFFFFFF);
  stock_[stock] = slot;
  return slot;
}

void WmfWriter::Points(uint16_t function, const std::vector<TPoint>& pts) {
  // The count is a signed 16-bit word, so a longer list cannot be expressed and the shape is left
  // out.
  if (pts.empty() || pts.size() > 32767) return;
  Begin(function);
  Word(static_cast<int32_t>(pts.size()));
  for (const TPoint& q : pts) {
    Word(q.X);
    Word(q.Y);
  }
  End();
}

// Writes a packed bitmap, the form WmfPlayer::PackedDib reads: header, colour table and pixels
// without gaps. The caller opens and closes the record around it.
void WmfWriter::Dib(const RecordDib& dib) {
  const BITMAPINFOHEADER& h = dib.Info.bmiHeader;
  out_.U32(40);
  out_.I32(h.biWidth);
  out_.I32(h.biHeight);
  out_.U16(1);
  out_.U16(h.biBitCount);
  out_.U32(h.biCompression);
  out_.U32(static_cast<uint32_t>(dib.BitsSize));
  out_.I32(0);
  out_.I32(0);
  // Kept because a reader derives the length of the colour table, and so the start of the pixels,
  // from it.
  out_.U32(h.biClrUsed);
  out_.U32(0);
  out_.Raw(dib.Info.bmiColors, std::min(dib.TableBytes, sizeof dib.Info.bmiColors));
  out_.Raw(dib.Bits, dib.BitsSize);
  // Pixel data of odd length would break the count of whole words in End.
  out_.Pad4();
}

void WmfWriter::Translate(uint32_t type, const uint8_t* p, uint32_t size) {
  auto i32 = [p](uint32_t at) { return GetI32(p + at); };
  // An inclusive right or bottom edge made exclusive; the words written are clamped to 16 bits,
  // so saturating here loses nothing.
  auto edge = [p](uint32_t at) {
    return static_cast<int32_t>(std::min<int64_t>(int64_t{GetI32(p + at)} + 1, INT32_MAX));
  };
  // Sizes here are bytes of the whole enhanced record; its type and size take the first 8, so
  // parameters start at offset 8.
  auto need = [size](uint32_t n) { return size >= n; };
  switch (type) {
    case EMR_SETBKCOLOR:
    case EMR_SETTEXTCOLOR:
      if (need(12)) {
        Begin(type == EMR_SETBKCOLOR ? META_SETBKCOLOR : META_SETTEXTCOLOR);
        out_.U32(Get32(p + 8));
        End();
      }
      break;
    case EMR_SETBKMODE:
      if (need(12)) Record(META_SETBKMODE, {i32(8), 0});
      break;
    case EMR_SETROP2:
      if (need(12)) Record(META_SETROP2, {i32(8), 0});
      break;
    case EMR_SETPOLYFILLMODE:
      if (need(12)) Record(META_SETPOLYFILLMODE, {i32(8), 0});
      break;
    case EMR_SETSTRETCHBLTMODE:
      if (need(12)) Record(META_SETSTRETCHBLTMODE, {i32(8), 0});
      break;
    case EMR_SETTEXTALIGN:
      if (need(12)) Record(META_SETTEXTALIGN, {i32(8), 0});
      break;
    case EMR_SETMAPMODE:
      if (!need(12) || i32(8) < MM_TEXT || i32(8) > MM_ANISOTROPIC) break;
      // The mode is only remembered and not written: the output stays in MM_ANISOTROPIC, and
      // Window expresses the change as a new origin and extent.
      map_.Mode = i32(8);
      if (map_.Mode != MM_ISOTROPIC && map_.Mode != MM_ANISOTROPIC)
        map_.WindowExt = map_.ViewportExt = TSize{1, 1};
      Window();
      break;
    case EMR_SETWINDOWORGEX:
    case EMR_SETVIEWPORTORGEX:
      if (!need(16)) break;
      (type == EMR_SETWINDOWORGEX ? map_.WindowOrg : map_.ViewportOrg) = TPoint{i32(8), i32(12)};
      Window();
      break;
    case EMR_SETWINDOWEXTEX:
    case EMR_SETVIEWPORTEXTEX:
      // Zero extents are refused because Window divides by them.
      if (!need(16) || i32(8) == 0 || i32(12) == 0) break;
      // Extents count only in the two scalable modes, the same rule as in SetExtent.
      if (map_.Mode != MM_ISOTROPIC && map_.Mode != MM_ANISOTROPIC) break;
      (type == EMR_SETWINDOWEXTEX ? map_.WindowExt : map_.ViewportExt) = TSize{i32(8), i32(12)};
      Window();
      break;
    case EMR_SETWORLDTRANSFORM:
    case EMR_MODIFYWORLDTRANSFORM: {
      // Six floats after the 8-byte head make 32 bytes; the modifying form adds a mode of 4 bytes.
      if (!need(type == EMR_SETWORLDTRANSFORM ? 32 : 36)) break;
      const XFORM x{GetF32(p + 8), GetF32(p + 12), GetF32(p + 16), GetF32(p + 20), GetF32(p + 24),
                    GetF32(p + 28)};
      const uint32_t mode = type == EMR_SETWORLDTRANSFORM ? MWT_SET : Get32(p + 32);
      // Starts from the transform in force, so an unknown mode changes nothing.
      XFORM r = map_.World;
      if (mode == MWT_IDENTITY) r = XFORM();
      if (mode == MWT_SET) r = x;
      if (mode == MWT_LEFTMULTIPLY) CombineTransform(&r, &x, &map_.World);
      if (mode == MWT_RIGHTMULTIPLY) CombineTransform(&r, &map_.World, &x);
      // A product that overflowed to infinity or NaN would spoil later windows, so the old
      // transform is kept.
      bool finite = true;
      for (float f : {r.eM11, r.eM12, r.eM21, r.eM22, r.eDx, r.eDy}) finite = finite && std::isfinite(f);
      if (!finite) break;
      map_.World = r;
      Window();
      break;
    }
    case EMR_OFFSETCLIPRGN:
      if (need(16)) Record(META_OFFSETCLIPRGN, {i32(12), i32(8)});
      break;
    case EMR_SETARCDIRECTION:
      // Nothing is written for this; the direction takes effect when an arc is translated.
      if (need(12)) clockwise_ = i32(8) == AD_CLOCKWISE;
      break;
    case EMR_MOVETOEX:
      if (need(16)) {
        Record(META_MOVETO, {i32(12), i32(8)});
        position_ = TPoint{i32(8), i32(12)};
      }
      break;
    case EMR_LINETO:
      if (need(16)) {
        Record(META_LINETO, {i32(12), i32(8)});
        position_ = TPoint{i32(8), i32(12)};
      }
      break;
    case EMR_SETPIXELV:
      if (need(20)) {
        Begin(META_SETPIXEL);
        out_.U32(Get32(p + 16));
        Word(i32(12));
        Word(i32(8));
        End();
      }
      break;
    case EMR_SAVEDC:
      Record(META_SAVEDC, {});
      // Saved next to the written record so that map_ follows the state the reader will have.
      saved_.push_back(map_);
      break;
    case EMR_RESTOREDC:
      // Negated in 64 bits, since the lowest 32-bit value has no positive counterpart. Absolute
      // levels and levels never saved are dropped, which keeps the index below in range.
      if (!need(12) || i32(8) >= 0 || static_cast<uint64_t>(-int64_t{i32(8)}) > saved_.size()) break;
      Record(META_RESTOREDC, {i32(8)});
      // Adding the negative level as an unsigned number wraps to a subtraction: with three states,
      // -1 picks index 2 and then leaves two. No window is written because the reader's own
      // restore brings the old one back.
      map_ = saved_[saved_.size() + static_cast<size_t>(i32(8))];
      saved_.resize(saved_.size() + static_cast<size_t>(i32(8)));
      break;
    case EMR_INTERSECTCLIPRECT:
    case EMR_EXCLUDECLIPRECT:
      if (need(24))
        Record(type == EMR_INTERSECTCLIPRECT ? META_INTERSECTCLIPRECT : META_EXCLUDECLIPRECT,
               {i32(20), i32(16), i32(12), i32(8)});
      break;
    case EMR_RECTANGLE:
    case EMR_ELLIPSE:
      // These shapes store their last pixel, so a right edge of 99 is written as 100; the clip
      // rectangles above go out unchanged.
      if (need(24))
        Record(type == EMR_RECTANGLE ? META_RECTANGLE : META_ELLIPSE,
               {edge(20), edge(16), i32(12), i32(8)});
      break;
    case EMR_ROUNDRECT:
      // The corner height and width come first and are sizes, not edges, so they are not adjusted.
      if (need(32)) Record(META_ROUNDRECT, {i32(28), i32(24), edge(20), edge(16), i32(12), i32(8)});
      break;
    case EMR_ARC:
    case EMR_CHORD:
    case EMR_PIE:
      if (!need(40)) break;
      // Windows metafiles draw counter-clockwise only: a clockwise arc swaps its ends.
      if (clockwise_)
        Record(type == EMR_ARC ? META_ARC : type == EMR_CHORD ? META_CHORD : META_PIE,
               {i32(28), i32(24), i32(36), i32(32), edge(20), edge(16), i32(12), i32(8)});
      else
        Record(type == EMR_ARC ? META_ARC : type == EMR_CHORD ? META_CHORD : META_PIE,
               {i32(36), i32(32), i32(28), i32(24), edge(20), edge(16), i32(12), i32(8)});
      break;
    case EMR_POLYGON:
    case EMR_POLYLINE:
    case EMR_POLYGON16:
    case EMR_POLYLINE16:
    case EMR_POLYBEZIER:
    case EMR_POLYBEZIER16:
    case EMR_POLYLINETO:
    case EMR_POLYLINETO16:
    case EMR_POLYBEZIERTO:
    case EMR_POLYBEZIERTO16: {
      if (!need(28)) break;
      // Relies on the record numbers: in this group the 16-bit types are the ones from
      // EMR_POLYBEZIER16 upwards, with points of 4 bytes and not 8.
      const bool small = type >= EMR_POLYBEZIER16;
      const uint32_t n = Get32(p + 24), ps = small ? 4 : 8;
      // Dividing the space left avoids the overflow that multiplying a large count could cause.
      if (n == 0 || n > (size - 28) / ps) break;
      std::vector<TPoint> pts;
      // The 16-bit types follow in the same order as the 32-bit ones, so one fixed distance maps
      // each to its counterpart and the tests below need a single name.
      const uint32_t base = small ? type - (EMR_POLYBEZIER16 - EMR_POLYBEZIER) : type;
      // These two kinds continue from the current position, which becomes the first point of the
      // polyline.
      if (base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO) pts.push_back(position_);
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t* q = p + 28 + i * ps;
        pts.push_back(small ? TPoint{GetI16(q), GetI16(q + 2)} : TPoint{GetI32(q), GetI32(q + 4)});
      }
      // Curves need one start point plus three per segment: 7 points make two curves. Another
      // count is drawn as straight lines through the points.
      if ((base == EMR_POLYBEZIER || base == EMR_POLYBEZIERTO) && pts.size() % 3 == 1)
        pts = Flatten(pts);
      if (base == EMR_POLYLINETO || base == EMR_POLYBEZIERTO) position_ = pts.back();
      Points(base == EMR_POLYGON ? META_POLYGON : META_POLYLINE, pts);
      break;
    }
    case EMR_POLYPOLYLINE:
    case EMR_POLYPOLYLINE16: {
      if (!need(32)) break;
      const bool small = type == EMR_POLYPOLYLINE16;
      const uint32_t groups = Get32(p + 24), total = Get32(p + 28), ps = small ? 4 : 8;
      // Bounding the groups by the record's size also keeps groups * 4 from overflowing in the
      // next line.
      if (groups == 0 || groups > (size - 32) / 4) break;
      const uint32_t at = 32 + groups * 4;
      if (total == 0 || total > (size - at) / ps) break;
      uint32_t next = 0;
      for (uint32_t g = 0; g < groups; ++g) {
        const uint32_t n = Get32(p + 32 + 4 * g);
        // A group that claims more points than are left ends the record; the polylines before it
        // have already been written.
        if (n > total - next) break;
        std::vector<TPoint> pts;
        for (uint32_t i = next; i < next + n; ++i) {
          const uint8_t* q = p + at + i * ps;
          pts.push_back(small ? TPoint{GetI16(q), GetI16(q + 2)} : TPoint{GetI32(q), GetI32(q + 4)});
        }
        // The output has no record for several polylines, so each group gets one of its own.
        Points(META_POLYLINE, pts);
        next += n;
      }
      break;
    }
    case EMR_FRAMERGN:
    case EMR_INVERTRGN:
    case EMR_EXTSELECTCLIPRGN: {
      // Rectangles of the region as pattern fills (frames one pixel wide, inversions), or a
      // region object for the clip.
      const uint32_t dataAt = type == EMR_FRAMERGN ? 40 : type == EMR_INVERTRGN ? 28 : 16;
      if (!need(dataAt)) break;
      // The byte count of the region data stands at a different offset in the clip record.
      const uint32_t cb = Get32(p + (type == EMR_EXTSELECTCLIPRGN ? 8 : 24));
      std::vector<TRect> rects;
      if (cb > size - dataAt) break;
      if (cb) {
        const uint8_t* r = p + dataAt;
        if (cb < 32) break;
        const uint32_t headerSize = Get32(r), n = Get32(r + 8);
        // A region header is at least 32 bytes and a rectangle takes 16. The bound by division
        // keeps the loop below inside the data.
        if (headerSize < 32 || headerSize > cb || n > (cb - headerSize) / 16 || n > 4096) break;
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t* q = r + headerSize + 16 * i;
          rects.push_back(TRect{GetI32(q), GetI32(q + 4), GetI32(q + 8), GetI32(q + 12)});
        }
      }
      if (type == EMR_EXTSELECTCLIPRGN) {
        // Only a clip that replaces the old one can be expressed by selecting a region; the other
        // combine modes are left out.
        if (Get32(p + 12) != RGN_COPY) break;
        if (!cb) rects = {TRect{-32768, -32768, 32767, 32767}};  // no clipping
        rects = NormalizeRects(rects);
        // Scans: runs of rectangles with the same top and bottom.
        ByteWriter scans;
        uint16_t scanCount = 0, maxScan = 0;
        // Two rectangles side by side and one below them give two scans, the first with four
        // coordinates and the second with two.
        for (size_t i = 0; i < rects.size();) {
          size_t j = i;
          while (j < rects.size() && rects[j].Top == rects[i].Top && rects[j].Bottom == rects[i].Bottom) ++j;
          const uint16_t coords = static_cast<uint16_t>((j - i) * 2);
          scans.U16(coords);
          scans.U16(static_cast<uint16_t>(Clamp16(rects[i].Top)));
          scans.U16(static_cast<uint16_t>(Clamp16(rects[i].Bottom)));
          for (size_t k = i; k < j; ++k) {
            scans.U16(static_cast<uint16_t>(Clamp16(rects[k].Left)));
            scans.U16(static_cast<uint16_t>(Clamp16(rects[k].Right)));
          }
          scans.U16(coords);
          ++scanCount;
          maxScan = std::max(maxScan, coords);
          i = j;
        }
        const TRect box = BoundingBox(rects);
        // Takes its number as other objects do, because the reader will also put the region in its
        // lowest free slot.
        const uint16_t slot = NewSlot(0xFFFFFFFF);
        Begin(META_CREATEREGION);
        out_.U16(0);
        out_.U16(6);
        out_.U32(0);
        // The size field covers the 11 header words, 22 bytes, and the scans, capped at what 16
        // bits hold.
        out_.U16(static_cast<uint16_t>(std::min<size_t>(22 + scans.Bytes.size(), 0xFFFF)));
        out_.U16(scanCount);
        out_.U16(maxScan);
        for (int32_t v : {box.Left, box.Top, box.Right, box.Bottom}) Word(v);
        out_.Raw(scans.Bytes.data(), scans.Bytes.size());
        End();
        Record(META_SELECTCLIPREGION, {slot});
        // Selecting a clip region uses a copy of it, so the object can go at once. Its slot is
        // released on this side too, which keeps both numberings equal.
        Record(META_DELETEOBJECT, {slot});
        slots_[slot] = 0;
        break;
      }
      if (type == EMR_FRAMERGN) {
        // Looked up before any record is opened, as a stock brush may first need its creation
        // record.
        const int32_t brush = WmfIndex(Get32(p + 28));
        if (brush < 0) break;
        Record(META_SELECTOBJECT, {brush});
      }
      for (const TRect& r : rects) {
        const auto pat = [this, type](int32_t l, int32_t t, int32_t w, int32_t h) {
          // Lets the frame code below pass thin rectangles without special cases: at a height of 2
          // or less the sides have no rows left and are skipped.
          if (w <= 0 || h <= 0) return;
          Begin(META_PATBLT);
          out_.U32(type == EMR_INVERTRGN ? DSTINVERT : PATCOPY);
          Word(h);
          Word(w);
          Word(t);
          Word(l);
          End();
        };
        const int32_t w = r.Right - r.Left, h = r.Bottom - r.Top;
        if (type == EMR_INVERTRGN) {
          pat(r.Left, r.Top, w, h);
        } else {
          // Top and bottom edges run the full width and the sides leave out the corners, so no
          // pixel is filled twice. In a rectangle 5 rows high the sides cover the middle 3.
          pat(r.Left, r.Top, w, 1);
          if (h > 1) pat(r.Left, r.Bottom - 1, w, 1);
          pat(r.Left, r.Top + 1, 1, h - 2);
          if (w > 1) pat(r.Right - 1, r.Top + 1, 1, h - 2);
        }
      }
      break;
    }
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: {
      if (!need(32)) break;
      const bool small = type == EMR_POLYPOLYGON16;
      const uint32_t groups = Get32(p + 24), total = Get32(p + 28), ps = small ? 4 : 8;
      // The group and point counts must fit the signed 16-bit words of the output.
      if (groups == 0 || groups > 32767 || groups > (size - 32) / 4) break;
      const uint32_t at = 32 + groups * 4;
      if (total == 0 || total > 32767 || total > (size - at) / ps) break;
      uint64_t sum = 0;
      for (uint32_t i = 0; i < groups; ++i) sum += Get32(p + 32 + 4 * i);
      // The group sizes must account for exactly the points present, or a reader would split them
      // wrongly. The 64-bit sum cannot wrap into a false match.
      if (sum != total) break;
      Begin(META_POLYPOLYGON);
      Word(static_cast<int32_t>(groups));
      for (uint32_t i = 0; i < groups; ++i) Word(static_cast<int32_t>(Get32(p + 32 + 4 * i)));
      for (uint32_t i = 0; i < total; ++i) {
        const uint8_t* q = p + at + i * ps;
        Word(small ? GetI16(q) : GetI32(q));
        Word(small ? GetI16(q + 2) : GetI32(q + 4));
      }
      End();
      break;
    }
    case EMR_CREATEPEN:
      if (need(28)) {
        // The slot is taken together with the creation record written below; neither may happen
        // without the other.
        NewSlot(Get32(p + 8));
        kinds_[Get32(p + 8)] = OBJ_PEN;
        Begin(META_CREATEPENINDIRECT);
        Word(i32(12));
        Word(i32(16));
        Word(0);
        out_.U32(Get32(p + 24));
        End();
      }
      break;
    case EMR_EXTCREATEPEN:
      if (need(52)) {
        NewSlot(Get32(p + 8));
        kinds_[Get32(p + 8)] = OBJ_PEN;
        Begin(META_CREATEPENINDIRECT);
        // A null brush style means that the pen draws nothing, so it becomes a null pen. Otherwise
        // only the line style in the low four bits is kept.
        Word(Get32(p + 36) == BS_NULL ? static_cast<int32_t>(PS_NULL) : i32(28) & 0x0F);
        Word(i32(32));
        Word(0);
        out_.U32(Get32(p + 40));
        End();
      }
      break;
    case EMR_CREATEBRUSHINDIRECT:
      if (need(24)) {
        NewSlot(Get32(p + 8));
        kinds_[Get32(p + 8)] = OBJ_BRUSH;
        Begin(META_CREATEBRUSHINDIRECT);
        Word(i32(12));
        out_.U32(Get32(p + 16));
        Word(i32(20));
        End();
      }
      break;
    case EMR_CREATEMONOBRUSH:
    case EMR_CREATEDIBPATTERNBRUSHPT: {
      RecordDib dib;
      // The bitmap is read before a slot is taken. If it is refused, the index stays unknown and
      // records that select the brush are dropped.
      if (!need(32) || !ReadRecordDib(p, size, Get32(p + 16), Get32(p + 20), Get32(p + 24),
                                      Get32(p + 28), DIB_RGB_COLORS, dib))
        break;
      NewSlot(Get32(p + 8));
      kinds_[Get32(p + 8)] = OBJ_BRUSH;
      Begin(META_DIBCREATEPATTERNBRUSH);
      Word(5);  // BS_DIBPATTERN
      Word(DIB_RGB_COLORS);
      Dib(dib);
      End();
      break;
    }
    case EMR_EXTCREATEFONTINDIRECTW:
      if (need(104)) {
        NewSlot(Get32(p + 8));
        kinds_[Get32(p + 8)] = OBJ_FONT;
        Begin(META_CREATEFONTINDIRECT);
        // Height, width, escapement, orientation and weight shrink to words; the eight single-byte
        // fields behind them are copied as they stand.
        for (uint32_t at = 12; at < 32; at += 4) Word(i32(at));
        out_.Raw(p + 32, 8);
        for (int i = 0; i < 32; ++i) {
          const uint16_t c = Get16(p + 40 + 2 * i);
          // The face name becomes one byte per character, with a question mark for codes above
          // 255.
          out_.U8(static_cast<uint8_t>(c < 256 ? c : '?'));
        }
        End();
      }
      break;
    case EMR_CREATEPALETTE:
      if (need(16)) {
        const uint32_t n = Get16(p + 14);
        // Checked before NewSlot, so a refused palette does not use up a number.
        if (n == 0 || n > 256 || n > (size - 16) / 4) break;
        NewSlot(Get32(p + 8));
        kinds_[Get32(p + 8)] = OBJ_PAL;
        Begin(META_CREATEPALETTE);
        out_.U16(0x300);
        out_.U16(static_cast<uint16_t>(n));
        out_.Raw(p + 16, n * 4);
        End();
      }
      break;
    case EMR_SELECTOBJECT:
    case EMR_SELECTPALETTE:
      if (need(12)) {
        const int32_t slot = WmfIndex(Get32(p + 8));
        if (slot < 0) break;
        // A palette may arrive through the general selection record; the kind noted at its
        // creation sends it to the palette record.
        const bool palette = type == EMR_SELECTPALETTE || kinds_[Get32(p + 8)] == OBJ_PAL;
        Record(palette ? META_SELECTPALETTE : META_SELECTOBJECT, {slot});
      }
      break;
    case EMR_REALIZEPALETTE:
      Record(META_REALIZEPALETTE, {});
      break;
    case EMR_DELETEOBJECT:
      if (need(12)) {
        // Stock objects are not in this table, so a request to delete one writes nothing.
        auto it = indexes_.find(Get32(p + 8));
        if (it == indexes_.end()) break;
        Record(META_DELETEOBJECT, {it->second});
        // The slot becomes free on both sides, so the next creation reuses this number.
        slots_[it->second] = 0;
        indexes_.erase(it);
      }
      break;
    case EMR_FILLRGN:
      if (need(32)) {
        // Each rectangle as a pattern fill with the brush selected for it. The brush stays
        // selected: the enhanced form never relies on the brush in force across a region fill
        // (our recordings select their brush before each shape).
        const int32_t brush = WmfIndex(Get32(p + 28));
        const uint32_t cb = Get32(p + 24);
        if (brush < 0 || cb < 32 || cb > size - 32) break;
        const uint8_t* r = p + 32;
        const uint32_t headerSize = Get32(r), n = Get32(r + 8);
        if (headerSize < 32 || headerSize > cb || n > (cb - headerSize) / 16) break;
        Record(META_SELECTOBJECT, {brush});
        for (uint32_t i = 0; i < n; ++i) {
          const uint8_t* q = r + headerSize + 16 * i;
          const int32_t l = GetI32(q), t = GetI32(q + 4), rr = GetI32(q + 8), b = GetI32(q + 12);
          Begin(META_PATBLT);
          out_.U32(PATCOPY);
          Word(b - t);
          Word(rr - l);
          Word(t);
          Word(l);
          End();
        }
      }
      break;
    case EMR_EXTTEXTOUTW:
    case EMR_EXTTEXTOUTA: {
      if (!need(76)) break;
      const bool wide = type == EMR_EXTTEXTOUTW;
      const uint32_t n = Get32(p + 44), off = Get32(p + 48), options = Get32(p + 52);
      const uint32_t offDx = Get32(p + 72);
      // Counts characters, of two bytes in the wide form, and keeps them within both the record
      // and a signed 16-bit count.
      if (n > 32767 || off > size || n > (size - off) / (wide ? 2 : 1)) break;
      const bool hasRect = (options & (ETO_OPAQUE | ETO_CLIPPED)) != 0;
      Begin(META_EXTTEXTOUT);
      Word(i32(40));
      Word(i32(36));
      Word(static_cast<int32_t>(n));
      Word(static_cast<int32_t>(options & (ETO_OPAQUE | ETO_CLIPPED)));
      // Written exactly when one of the two option bits is set, since a reader uses the same bits
      // to find the start of the text.
      if (hasRect) {
        Word(i32(56));
        Word(i32(60));
        Word(i32(64));
        Word(i32(68));
      }
      for (uint32_t i = 0; i < n; ++i) {
        const uint16_t c = wide ? Get16(p + off + 2 * i) : p[off + i];
        out_.U8(static_cast<uint8_t>(c < 256 ? c : '?'));
      }
      // Five characters get one zero byte, so the advances behind them start on a word boundary.
      if (n % 2) out_.U8(0);
      // If the advances do not fit in the record they are left out, which a reader can tell from
      // the length.
      if (offDx && offDx <= size && n <= (size - offDx) / 4)
        for (uint32_t i = 0; i < n; ++i) Word(GetI32(p + offDx + 4 * i));
      End();
      break;
    }
    case EMR_BITBLT:
    case EMR_STRETCHBLT: {
      const bool stretch = type == EMR_STRETCHBLT;
      if (!need(stretch ? 108 : 100)) break;
      const uint32_t rop = Get32(p + 40);
      // Without source pixels the record is a plain pattern fill with the same raster operation.
      if (Get32(p + 88) == 0) {
        Begin(META_PATBLT);
        out_.U32(rop);
        Word(i32(36));
        Word(i32(32));
        Word(i32(28));
        Word(i32(24));
        End();
        break;
      }
      RecordDib dib;
      if (!ReadRecordDib(p, size, Get32(p + 84), Get32(p + 88), Get32(p + 92), Get32(p + 96),
                         Get32(p + 80), dib))
        break;
      const int32_t rows = static_cast<int32_t>(std::llabs(int64_t{dib.Info.bmiHeader.biHeight}));
      // The unstretched form has no source size of its own; it equals the destination size.
      const int32_t cxSrc = stretch ? i32(100) : i32(32), cySrc = stretch ? i32(104) : i32(36);
      // The source origin counted from the top; DIB blits count rows from the bottom.
      const int64_t ySrc = dib.Info.bmiHeader.biHeight < 0 ? int64_t{i32(48)}
                                                           : int64_t{rows} - i32(48) - cySrc;
      // Both kinds of blit are written as one record type, with the parameters in the order
      // WmfPlayer reads them for META_STRETCHDIB.
      Begin(META_STRETCHDIB);
      out_.U32(rop);
      Word(DIB_RGB_COLORS);
      Word(cySrc);
      Word(cxSrc);
      Word(Clamp16(ySrc));
      Word(i32(44));
      Word(i32(36));
      Word(i32(32));
      Word(i32(28));
      Word(i32(24));
      Dib(dib);
      End();
      break;
    }
    case EMR_SETDIBITSTODEVICE: {
      if (!need(76)) break;
      const uint32_t offBmi = Get32(p + 48), cbBmi = Get32(p + 52), lines = Get32(p + 72);
      // The header must lie inside the record before the height in the copy is overwritten.
      if (cbBmi < 40 || offBmi > size || cbBmi > size - offBmi || lines == 0 || lines > 32767) break;
      // The bits hold the given scans only: checked as a DIB of that many rows.
      std::vector<uint8_t> copy(p, p + size);
      const int32_t height = GetI32(p + offBmi + 8);
      const int32_t partial = height < 0 ? -static_cast<int32_t>(lines) : static_cast<int32_t>(lines);
      std::memcpy(copy.data() + offBmi + 8, &partial, 4);
      RecordDib dib;
      // Read from the patched copy, so the expected pixel size is that of the scans present, as in
      // the player.
      if (!ReadRecordDib(copy.data(), size, offBmi, cbBmi, Get32(p + 56), Get32(p + 60), Get32(p + 64), dib))
        break;
      if (height == 0 || std::llabs(int64_t{height}) > kMaxSide || std::llabs(int64_t{height}) < lines) break;
      // The output again carries the full height in its header and only the given scans as pixels.
      dib.Info.bmiHeader.biHeight = height;
      Begin(META_SETDIBTODEV);
      // Usage, scans, start scan, source y and x, height, width, destination y and x: the order in
      // which the player takes them apart.
      Word(DIB_RGB_COLORS);
      Word(static_cast<int32_t>(lines));
      Word(i32(68));
      Word(i32(36));
      Word(i32(32));
      Word(i32(44));
      Word(i32(40));
      Word(i32(28));
      Word(i32(24));
      Dib(dib);
      End();
      break;
    }
    case EMR_STRETCHDIBITS: {
      if (!need(80)) break;
      RecordDib dib;
      if (!ReadRecordDib(p, size, Get32(p + 48), Get32(p + 52), Get32(p + 56), Get32(p + 60),
                         Get32(p + 64), dib))
        break;
      // The source row needs no conversion here, since both formats hand it to the same kind of
      // call.
      Begin(META_STRETCHDIB);
      out_.U32(Get32(p + 68));
      Word(DIB_RGB_COLORS);
      Word(i32(44));
      Word(i32(40));
      Word(i32(36));
      Word(i32(32));
      Word(i32(76));
      Word(i32(72));
      Word(i32(28));
      Word(i32(24));
      Dib(dib);
      End();
      break;
    }
    default:
      break;
  }
}

std::vector<uint8_t> WmfWriter::Run() {
  const ENHMETAHEADER h = ReadEmfHeader(emf_.data());
  // Header, written at the end with the sizes.
  out_.Bytes.assign(kWmfHeaderSize, 0);
  const TSize dev = h.szlDevice, mm = h.szlMillimeters;
  const bool sane = dev.cx > 0 && dev.cy > 0 && mm.cx > 0 && mm.cy > 0;
  int64_t left = 0, top = 0, w = width_, hgt = height_;
  // The frame is in hundredths of a millimetre and is converted to pixels of the metafile's own
  // reference device. Without a usable frame or device size, the caller's reference size starting
  // at 0 stands in.
  if (sane && h.rclFrame.Right > h.rclFrame.Left && h.rclFrame.Bottom > h.rclFrame.Top) {
    left = FramePixels(h.rclFrame.Left, dev.cx, mm.cx);
    top = FramePixels(h.rclFrame.Top, dev.cy, mm.cy);
    w = FramePixels(int64_t{h.rclFrame.Right} - h.rclFrame.Left, dev.cx, mm.cx);
    hgt = FramePixels(int64_t{h.rclFrame.Bottom} - h.rclFrame.Top, dev.cy, mm.cy);
  }
  frameLeft_ = static_cast<double>(left);
  frameTop_ = static_cast<double>(top);
  // At least 1, so the window computed from the frame has a size.
  frameWidth_ = static_cast<double>(std::max<int64_t>(w, 1));
  frameHeight_ = static_cast<double>(std::max<int64_t>(hgt, 1));
  if (sane) {
    // A device of 1920 pixels across 508 mm has 1920 * 25.4 / 508 = 96 pixels per inch.
    ppiX_ = dev.cx * 25.4 / mm.cx;
    ppiY_ = dev.cy * 25.4 / mm.cy;
  }
  // The mode comes first because window extents have no effect outside the scalable modes. Window
  // then writes the starting mapping, before any drawing.
  Record(META_SETMAPMODE, {MM_ANISOTROPIC});
  Window();
  // Whichever is smaller, the size the header claims or the bytes at hand.
  const size_t total = std::min<size_t>(h.nBytes, emf_.size());
  size_t at = h.nSize;
  uint32_t count = 0;
  while (at + 8 <= total) {
    const uint8_t* p = emf_.data() + at;
    const uint32_t type = Get32(p), size = Get32(p + 4);
    // A record that is too short, not a multiple of four or longer than the rest ends the
    // translation; what was written so far still becomes a complete metafile.
    if (size < 8 || size % 4 || size > total - at || type == EMR_EOF) break;
    if (++count > kMaxPlayRecords || out_.Bytes.size() > kMaxMetafileBytes / 2) break;
    Translate(type, p, size);
    at += size;
  }
  Record(META_EOF, {});
  ByteWriter head;
  head.U16(1);
  head.U16(9);
  head.U16(0x300);
  // Taken after the end record was added, so the total covers the header and the whole record
  // list.
  head.U32(static_cast<uint32_t>(out_.Bytes.size() / 2));
  // slots_ never shrinks, so its size is the largest number of slots in use at one time, which is
  // what a reader must provide for.
  head.U16(static_cast<uint16_t>(std::min<size_t>(slots_.size(), 0xFFFF)));
  head.U32(maxRecord_);
  head.U16(0);
  // The fields above add up to the 18 bytes reserved at the start.
  std::copy(head.Bytes.begin(), head.Bytes.end(), out_.Bytes.begin());
  // Hands the buffer over, so a writer is good for one run.
  return std::move(out_.Bytes);
}

}  // namespace

HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bits, HDC reference,
                                const METAFILEPICT* picture) {
  size_t end = 0;
  if (!CheckWmf(bits, size, end)) return HENHMETAFILE();
  const HDC ref = reference ? reference : GetScreenDC();
  const int horzRes = GetDeviceCaps(ref, HORZRES), vertRes = GetDeviceCaps(ref, VERTRES);
  const int horzMm = GetDeviceCaps(ref, HORZSIZE), vertMm = GetDeviceCaps(ref, VERTSIZE);
  // These values are used as divisors below.
  if (horzRes <= 0 || vertRes <= 0 || horzMm <= 0 || vertMm <= 0) return HENHMETAFILE();
  // The picture's window as the metafile first sets it, for the default size.
  TSize window{0, 0};
  // A first pass that only looks for a window extent, with the same size checks as WmfPlayer::Run.
  // The first one found wins.
  for (size_t at = kWmfHeaderSize; at + 6 <= end;) {
    const uint64_t words = Get32(bits + at);
    if (words < 3 || words * 2 > end - at) break;
    const uint16_t function = Get16(bits + at + 4);
    if (function == META_SETWINDOWEXT && words >= 5) {
      // Stored as height and then width, and therefore read in reverse.
      window = TSize{GetI16(bits + at + 8), GetI16(bits + at + 6)};
      break;
    }
    if (function == META_EOF) break;
    at += static_cast<size_t>(words) * 2;
  }
  TRect frame;
  if (picture && picture->xExt > 0 && picture->yExt > 0) {
    frame = TRect{0, 0, picture->xExt, picture->yExt};
  } else {
    const int32_t w = window.cx ? std::abs(window.cx) : 1000, h = window.cy ? std::abs(window.cy) : 1000;
    // Treats one window unit as one reference pixel and converts to hundredths of a millimetre:
    // 1000 units on 1920 pixels across 508 mm give 26458.
    frame = TRect{0, 0, static_cast<int32_t>(int64_t{w} * horzMm * 100 / horzRes),
                  static_cast<int32_t>(int64_t{h} * vertMm * 100 / vertRes)};
  }
  const HDC dc = CreateRecording(ref, &frame, nullptr, false);
  if (!dc) return HENHMETAFILE();
  const int64_t pw = FramePixels(frame.Right, horzRes, horzMm);
  const int64_t ph = FramePixels(frame.Bottom, vertRes, vertMm);
  // Must come before the extents, which SetExtent ignores in the mode MM_TEXT.
  SetMapMode(dc, MM_ANISOTROPIC);
  // If the metafile sets no window, the window equals the viewport and one unit is one pixel.
  const TSize w0{window.cx ? window.cx : static_cast<int32_t>(pw),
                 window.cy ? window.cy : static_cast<int32_t>(ph)};
  SetWindowExtEx(dc, w0.cx, w0.cy, nullptr);
  SetViewportExtEx(dc, static_cast<int32_t>(pw), static_cast<int32_t>(ph), nullptr);
  {
    // The block ends the player's life before the recording is closed, so its destructor can still
    // deselect and delete the objects it made on this context.
    WmfPlayer player(dc, bits, end, Get16(bits + 10));
    player.Run();
  }
  return CloseEnhMetaFile(dc);
}

uint32_t GetWinMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* bits, int,
                            HDC reference) {
  // Holds the bytes for as long as the writer refers to them.
  const EmfBytes emf = EmfOf(metafile);
  if (!emf) return 0;
  const HDC ref = reference ? reference : GetScreenDC();
  WmfWriter writer(*emf, GetDeviceCaps(ref, HORZRES), GetDeviceCaps(ref, VERTRES));
  const std::vector<uint8_t> out = writer.Run();
  // A null buffer asks for the size, so a caller normally converts twice. A buffer that is too
  // small gets 0 and is left untouched.
  if (!bits) return static_cast<uint32_t>(out.size());
  if (size < out.size()) return 0;
  std::memcpy(bits, out.data(), out.size());
  return static_cast<uint32_t>(out.size());
}

}  // namespace qv::gdi
