// Internals of the metafile code: record numbers, the byte readers and writers, and the store of
// closed metafiles (GdiMetafile.cpp, GdiEmfPlay.cpp, GdiWmf.cpp).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/GdiMetafile.h"

namespace qv::gdi::detail {

// Enhanced-metafile record types.
enum Emr : uint32_t {
  EMR_HEADER = 1,
  EMR_POLYBEZIER = 2,
  EMR_POLYGON = 3,
  EMR_POLYLINE = 4,
  EMR_POLYBEZIERTO = 5,
  EMR_POLYLINETO = 6,
  EMR_POLYPOLYLINE = 7,
  EMR_POLYPOLYGON = 8,
  EMR_SETWINDOWEXTEX = 9,
  EMR_SETWINDOWORGEX = 10,
  EMR_SETVIEWPORTEXTEX = 11,
  EMR_SETVIEWPORTORGEX = 12,
  EMR_SETBRUSHORGEX = 13,
  EMR_EOF = 14,
  EMR_SETPIXELV = 15,
  EMR_SETMAPMODE = 17,
  EMR_SETBKMODE = 18,
  EMR_SETPOLYFILLMODE = 19,
  EMR_SETROP2 = 20,
  EMR_SETSTRETCHBLTMODE = 21,
  EMR_SETTEXTALIGN = 22,
  EMR_SETTEXTCOLOR = 24,
  EMR_SETBKCOLOR = 25,
  EMR_OFFSETCLIPRGN = 26,
  EMR_MOVETOEX = 27,
  EMR_EXCLUDECLIPRECT = 29,
  EMR_INTERSECTCLIPRECT = 30,
  EMR_SCALEVIEWPORTEXTEX = 31,
  EMR_SCALEWINDOWEXTEX = 32,
  EMR_SAVEDC = 33,
  EMR_RESTOREDC = 34,
  EMR_SETWORLDTRANSFORM = 35,
  EMR_MODIFYWORLDTRANSFORM = 36,
  EMR_SELECTOBJECT = 37,
  EMR_CREATEPEN = 38,
  EMR_CREATEBRUSHINDIRECT = 39,
  EMR_DELETEOBJECT = 40,
  EMR_ELLIPSE = 42,
  EMR_RECTANGLE = 43,
  EMR_ROUNDRECT = 44,
  EMR_ARC = 45,
  EMR_CHORD = 46,
  EMR_PIE = 47,
  EMR_SELECTPALETTE = 48,
  EMR_CREATEPALETTE = 49,
  EMR_REALIZEPALETTE = 52,
  EMR_LINETO = 54,
  EMR_ARCTO = 55,
  EMR_SETARCDIRECTION = 57,
  EMR_BEGINPATH = 59,
  EMR_ENDPATH = 60,
  EMR_CLOSEFIGURE = 61,
  EMR_FILLPATH = 62,
  EMR_STROKEANDFILLPATH = 63,
  EMR_STROKEPATH = 64,
  EMR_SELECTCLIPPATH = 67,
  EMR_ABORTPATH = 68,
  EMR_GDICOMMENT = 70,
  EMR_FILLRGN = 71,
  EMR_FRAMERGN = 72,
  EMR_INVERTRGN = 73,
  EMR_EXTSELECTCLIPRGN = 75,
  EMR_BITBLT = 76,
  EMR_STRETCHBLT = 77,
  EMR_MASKBLT = 78,
  EMR_SETDIBITSTODEVICE = 80,
  EMR_STRETCHDIBITS = 81,
  EMR_EXTCREATEFONTINDIRECTW = 82,
  EMR_EXTTEXTOUTA = 83,
  EMR_EXTTEXTOUTW = 84,
  EMR_POLYBEZIER16 = 85,
  EMR_POLYGON16 = 86,
  EMR_POLYLINE16 = 87,
  EMR_POLYBEZIERTO16 = 88,
  EMR_POLYLINETO16 = 89,
  EMR_POLYPOLYLINE16 = 90,
  EMR_POLYPOLYGON16 = 91,
  EMR_CREATEMONOBRUSH = 93,
  EMR_CREATEDIBPATTERNBRUSHPT = 94,
  EMR_EXTCREATEPEN = 95,
  EMR_SETICMMODE = 98,
};

inline constexpr uint32_t kEmfSignature = 0x464D4520;
inline constexpr uint32_t kStockFlag = 0x80000000u;
inline constexpr uint32_t kHeaderMinSize = 88;

inline uint16_t Get16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
inline int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(Get32(p));
}
inline int16_t GetI16(const uint8_t* p) {
  return static_cast<int16_t>(Get16(p));
}
inline float GetF32(const uint8_t* p) {
  const uint32_t v = Get32(p);
  float f;
  std::memcpy(&f, &v, 4);
  return f;
}

// Appends little-endian fields.
class ByteWriter {
 public:
  std::vector<uint8_t> Bytes;
  void U8(uint8_t v) { Bytes.push_back(v); }
  // Little-endian values, each appended at once (one capacity check, not one a byte).
  void U16(uint16_t v) {
    const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
    Bytes.insert(Bytes.end(), b, b + 2);
  }
  void U32(uint32_t v) {
    const uint8_t b[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
    Bytes.insert(Bytes.end(), b, b + 4);
  }
  void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
  void F32(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    U32(v);
  }
  void Rect(const TRect& r) {
    I32(r.Left);
    I32(r.Top);
    I32(r.Right);
    I32(r.Bottom);
  }
  void Raw(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    Bytes.insert(Bytes.end(), p, p + n);
  }
  void Pad4() {
    while (Bytes.size() % 4) Bytes.push_back(0);
  }
  void Put32At(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) Bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }
};

// The header fields of enhanced-metafile bytes, checked: signature, header size, nBytes within
// the data, and every record's size within what remains. false with a reason otherwise.
bool CheckEmf(const uint8_t* data, size_t size, std::string* why);
ENHMETAHEADER ReadEmfHeader(const uint8_t* data);

// Closed metafiles: their bytes (shared by copies).
using EmfBytes = std::shared_ptr<const std::vector<uint8_t>>;
EmfBytes EmfOf(HENHMETAFILE metafile);
HENHMETAFILE AddEmf(EmfBytes bytes);

// A DIB of a record: header, colour table and bits, each checked against the record; false when
// absent, damaged or of a format the layer does not draw. Run-length DIBs come out decoded, as
// 8-bit DIBs of their colours (at most kMaxRlePixels pixels).
struct RecordDib {
  BITMAPINFO Info;
  size_t TableBytes = 0;  // colour table (or masks) after the 40-byte header
  const uint8_t* Bits = nullptr;
  size_t BitsSize = 0;
  std::shared_ptr<std::vector<uint8_t>> Decoded;  // holds Bits of a decoded run-length DIB
};
bool ReadRecordDib(const uint8_t* record, size_t recordSize, uint32_t offBmi, uint32_t cbBmi,
                   uint32_t offBits, uint32_t cbBits, uint32_t usage, RecordDib& out);

// A recording context; picture false: its picture is one pixel (for conversions, where nothing
// reads the pixels and drawing them would only cost time).
HDC CreateRecording(HDC reference, const TRect* frame, const char* description, bool picture);

// The reference device's pixels for a length in 0.01 mm (rounded).
int64_t FramePixels(int64_t hundredthsMm, int devicePixels, int deviceMm);

// Before a player deletes one of its objects: when it is selected in dc, the default object of
// its kind takes its place (a selected object cannot be freed).
void DeselectForDelete(HDC dc, HGDIOBJ object);

}  // namespace qv::gdi::detail
