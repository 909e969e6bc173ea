// Enhanced metafiles (EMF) and Windows metafiles (WMF): recording, playing and converting.
//
// An enhanced metafile is a sequence of little-endian records, each "type (u32), size (u32),
// fields", the size a multiple of 4 and at least 8, counting the whole record. The first record is
// the header (type 1: bounds in device pixels, frame in 0.01 mm, signature " EMF", total bytes,
// record count, object-table size, palette entries, reference device in pixels and millimetres),
// the last is EOF (type 14, with the palette entries of the picture). Drawing records refer to
// objects by their index in the object table (created by their own records; index 0x80000000 |
// n is stock object n).
//
// Recording: CreateEnhMetaFileA gives a recording context (a memory context over a white picture
// of the frame, so that drawing on it shows and its clip box is the frame); every drawing-layer
// call on it also appends its record. CloseEnhMetaFile ends it and returns the metafile.
//
// Reading outside bytes (SetEnhMetaFileBits, SetWinMetaFileBits): the header is checked against
// the bytes (signature, sizes, total size within the data, every record's size within the rest)
// before anything is kept; a failure gives 0. Playing checks each record's fields (counts,
// offsets, object indexes, bitmap headers) against its size before use and skips what it does not
// know or cannot use; a play stops after kMaxPlayRecords records, after kMaxPlayBitmapPixels
// pixels of decoded bitmaps, and after a work budget of polygon edges times rows, so a hostile
// file costs bounded time and memory. Run-length (RLE8, RLE4) bitmaps in records are decoded by
// the same decoder as CreateDIBitmap's, into at most kMaxRlePixels pixels each.
//
// Mask transfers (MASKBLT) and clip paths (SELECTCLIPPATH) are recorded and played; a mask
// transfer played at another scale is made at the target's resolution from scaled copies of its
// source and mask. Neither has a Windows-metafile form: GetWinMetaFileBits leaves them out, as it
// does paths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/GdiTypes.h"

namespace qv::gdi {

struct HENHMETAFILE {
  uint32_t Value = 0;
  constexpr HENHMETAFILE() = default;
  constexpr explicit HENHMETAFILE(uint32_t value) : Value(value) {}
  constexpr explicit operator bool() const { return Value != 0; }
  friend constexpr bool operator==(HENHMETAFILE, HENHMETAFILE) = default;
};

// The header record of an enhanced metafile, field by field.
struct ENHMETAHEADER {
  uint32_t iType = 1;
  uint32_t nSize = 108;
  TRect rclBounds;  // device pixels, inclusive
  TRect rclFrame;   // 0.01 mm, inclusive
  uint32_t dSignature = 0x464D4520;  // " EMF"
  uint32_t nVersion = 0x10000;
  uint32_t nBytes = 0;
  uint32_t nRecords = 0;
  uint16_t nHandles = 1;
  uint16_t sReserved = 0;
  uint32_t nDescription = 0;
  uint32_t offDescription = 0;
  uint32_t nPalEntries = 0;
  TSize szlDevice;       // the reference device in pixels
  TSize szlMillimeters;  // and in millimetres
  uint32_t cbPixelFormat = 0;
  uint32_t offPixelFormat = 0;
  uint32_t bOpenGL = 0;
  TSize szlMicrometers;
};

// Picture description of a Windows metafile (SetWinMetaFileBits).
struct METAFILEPICT {
  int32_t mm = 8;  // MM_ANISOTROPIC
  int32_t xExt = 0;  // 0.01 mm in MM_ANISOTROPIC / MM_ISOTROPIC; 0: the picture's own size
  int32_t yExt = 0;
};

inline constexpr uint32_t kMaxPlayRecords = 1u << 21;
inline constexpr int64_t kMaxPlayBitmapPixels = int64_t{1} << 28;
inline constexpr size_t kMaxMetafileBytes = size_t{1} << 30;

// reference 0: the screen. frame: 0.01 mm, nullptr or empty: the whole reference device.
// fileName is not used (metafiles are kept in memory); description is stored in the header.
// 0 when the picture would be too large.
HDC CreateEnhMetaFileA(HDC reference, const char* fileName, const TRect* frame,
                       const char* description);
// Ends the recording: the context is deleted and the metafile returned (0 for a context that
// is not recording).
HENHMETAFILE CloseEnhMetaFile(HDC dc);
bool DeleteEnhMetaFile(HENHMETAFILE metafile);
// The header record: with header = nullptr returns its size; copies min(size, header size).
uint32_t GetEnhMetaFileHeader(HENHMETAFILE metafile, uint32_t size, ENHMETAHEADER* header);
// The metafile's bytes: with bits = nullptr returns the size needed; 0 when size is too small.
uint32_t GetEnhMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* bits);
// A metafile from bytes, checked as above; 0 when they are not a sound enhanced metafile.
HENHMETAFILE SetEnhMetaFileBits(uint32_t size, const uint8_t* bits);
HENHMETAFILE CopyEnhMetaFileA(HENHMETAFILE metafile, const char* fileName);
// The palette stored in the EOF record: with entries = nullptr returns their number.
uint32_t GetEnhMetaFilePaletteEntries(HENHMETAFILE metafile, uint32_t count,
                                      PALETTEENTRY* entries);
// Plays the records into rect (logical, inclusive right and bottom, as the classic call): the
// frame maps onto the rectangle. The context's state is the same afterwards.
bool PlayEnhMetaFile(HDC dc, HENHMETAFILE metafile, const TRect* rect);

// Windows metafile (the bytes after any placeable header) to an enhanced metafile: the records
// are played onto a recording context. picture: the mapping and size (0.01 mm) to record under
// (nullptr: MM_ANISOTROPIC at the picture's own window extent as screen pixels). reference 0:
// the screen. 0 on damaged data.
HENHMETAFILE SetWinMetaFileBits(uint32_t size, const uint8_t* bits, HDC reference,
                                const METAFILEPICT* picture);
// An enhanced metafile as a Windows metafile: the matching records in MM_ANISOTROPIC, with the
// window in the reference device's pixels. With bits = nullptr returns the size needed.
uint32_t GetWinMetaFileBits(HENHMETAFILE metafile, uint32_t size, uint8_t* bits, int mapMode,
                            HDC reference);

}  // namespace qv::gdi
