// Reading and writing the BMP format (Bitmap.h describes the format and its limits).
#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Exceptions.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Reads little-endian fields from a stream, never past the bytes the caller allowed.
class TDibCursor {
 public:
  TDibCursor(TStream& stream, int32_t size) : stream_(stream), left_(size) {}

  // Checks the byte budget before touching the stream, so a header or colour table that claims
  // more than the caller allowed ends in AbortOperation. The budget shrinks only after the read
  // succeeds.
  void Bytes(void* out, int32_t count) {
    if (count < 0 || count > left_) AbortOperation();
    stream_.ReadExact(out, count);
    left_ -= count;
  }
  uint32_t U32() {
    uint8_t b[4];
    Bytes(b, 4);
    // Each byte is widened to uint32_t before its shift; as a plain int, a top byte of 0x80 or
    // more shifted by 24 would run into the sign bit.
    return uint32_t{b[0]} | uint32_t{b[1]} << 8 | uint32_t{b[2]} << 16 | uint32_t{b[3]} << 24;
  }
  uint16_t U16() {
    uint8_t b[2];
    Bytes(b, 2);
    return static_cast<uint16_t>(b[0] | b[1] << 8);
  }
  void Skip(int32_t count) {
    if (count < 0 || count > left_) AbortOperation();
    stream_.Seek(count, soFromCurrent);
    left_ -= count;
  }
  // Reads at most count bytes; the number read.
  int32_t Some(void* out, int32_t count) {
    const int32_t n = std::min(count, left_);
    const int32_t got = n > 0 ? stream_.Read(out, n) : 0;
    left_ -= got;
    return got;
  }
  int32_t Left() const { return left_; }

 private:
  TStream& stream_;
  int32_t left_;
};

// Deletes a handle on the way out unless released.
struct TObjectGuard {
  gdi::HGDIOBJ Object;
  ~TObjectGuard() {
    if (Object) gdi::DeleteObject(Object);
  }
  void Release() { Object = gdi::HGDIOBJ(); }
};

// A core header has no compression field, so its bit count alone decides, and 16 and 32 bits are
// refused there.
bool ValidFormat(uint32_t compression, int bits, bool core) {
  if (core) return bits == 1 || bits == 4 || bits == 8 || bits == 24;
  switch (compression) {
    case gdi::BI_RGB:
      return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
    case gdi::BI_RLE8:
      return bits == 8;
    case gdi::BI_RLE4:
      return bits == 4;
    case gdi::BI_BITFIELDS:
      return bits == 16 || bits == 32;
    default:
      return false;
  }
}

// Put16 and Put32 store the low byte first and advance the caller's pointer, so successive calls
// lay out a header; Put32 of 78 stores 4E 00 00 00.
void Put16(uint8_t*& p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p += 2;
}

void Put32(uint8_t*& p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
  p += 4;
}

// The colour table is reachable only through a device context with the DIB selected. The old
// object goes back before the context is deleted; if selection fails the result is empty.
std::vector<gdi::RGBQUAD> ColorTableOf(gdi::HBITMAP dib) {
  std::vector<gdi::RGBQUAD> table(256);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, dib);
  const uint32_t n = old ? gdi::GetDIBColorTable(dc, 0, 256, table.data()) : 0;
  if (old) gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  table.resize(n);
  return table;
}

}  // namespace

// size counts the 14-byte file header too; zero or less empties the bitmap without reading.
void TBitmap::ReadBmpStream(TStream& stream, int32_t size) {
  FreeCanvasContext();
  if (size <= 0) {
    Assign(nullptr);
    return;
  }
  if (size < 14) AbortOperation();
  uint8_t fileHeader[14];
  stream.ReadExact(fileHeader, 14);
  if (fileHeader[0] != 'B' || fileHeader[1] != 'M') AbortOperation();
  ReadDib(stream, size - 14);
}

// Everything is parsed and checked in locals, and the image is replaced only by SetImageHandles
// near the end, so an abort before that leaves the old picture in place.
void TBitmap::ReadDib(TStream& stream, int32_t size) {
  TDibCursor in(stream, size);
  auto info = std::make_unique<gdi::BITMAPINFO>();
  gdi::BITMAPINFOHEADER& h = info->bmiHeader;
  const uint32_t headerSize = in.U32();
  const bool core = headerSize == 12;
  uint32_t masks[3] = {0, 0, 0};
  bool masksRead = false;
  if (core) {
    h.biWidth = in.U16();
    h.biHeight = in.U16();
    h.biPlanes = in.U16();
    h.biBitCount = in.U16();
  } else if (headerSize >= 40 && headerSize <= static_cast<uint32_t>(size)) {
    h.biWidth = static_cast<int32_t>(in.U32());
    h.biHeight = static_cast<int32_t>(in.U32());
    h.biPlanes = in.U16();
    h.biBitCount = in.U16();
    h.biCompression = in.U32();
    h.biSizeImage = in.U32();
    h.biXPelsPerMeter = static_cast<int32_t>(in.U32());
    h.biYPelsPerMeter = static_cast<int32_t>(in.U32());
    h.biClrUsed = in.U32();
    h.biClrImportant = in.U32();
    // headerSize is at most size here, so the cast cannot overflow. A 108-byte header leaves 68
    // extra bytes: 12 are read as masks, 56 are skipped.
    int32_t extra = static_cast<int32_t>(headerSize - 40);
    if (extra >= 12) {
      for (uint32_t& m : masks) m = in.U32();
      masksRead = true;
      extra -= 12;
    }
    in.Skip(extra);
  } else {
    AbortOperation();
  }
  h.biSize = 40;
  if (h.biPlanes != 1) AbortOperation();
  if (!ValidFormat(h.biCompression, h.biBitCount, core)) AbortOperation();
  // Bounds the table allocated below and its copy into bmiColors.
  if (h.biClrUsed > 256) AbortOperation();
  if (h.biWidth < 1 || h.biWidth > 65536 || h.biHeight == 0 || h.biHeight < -65536 ||
      h.biHeight > 65536)
    AbortOperation();
  const int32_t height = std::abs(h.biHeight);
  // Multiplied in 64 bits, since two sides of 65536 give 2^32. std::abs is harmless because the
  // height range was checked first.
  if (int64_t{h.biWidth} * height > MaxPicturePixels()) AbortOperation();

  if (h.biCompression == gdi::BI_BITFIELDS) {
    if (headerSize == 40) {
      for (uint32_t& m : masks) m = in.U32();
    } else if (!masksRead) {
      AbortOperation();
    }
    for (int i = 0; i < 3; ++i) gdi::SetDibMask(*info, i, masks[i]);
  }
  // A zero biClrUsed means the full table of the depth: 256 entries for 8 bits, none for 24.
  const int32_t colors = h.biClrUsed ? static_cast<int32_t>(h.biClrUsed)
                                     : BitsPerPixelToColors(h.biBitCount);
  std::vector<gdi::RGBQUAD> table(static_cast<size_t>(colors));
  for (gdi::RGBQUAD& q : table) {
    uint8_t e[4] = {0, 0, 0, 0};
    in.Bytes(e, core ? 3 : 4);
    q = {e[0], e[1], e[2], 0};
  }
  // Deeper pictures keep their table out of info, because bit-field masks occupy the start of
  // bmiColors; their entries become a palette further down.
  if (h.biBitCount <= 8) {
    std::copy(table.begin(), table.end(), info->bmiColors);
    h.biClrUsed = static_cast<uint32_t>(colors);
  }

  // Rows are padded to 32 bits: 3 pixels of 24 bits take 12 bytes, not 9, so two rows make 24.
  const int64_t computed = int64_t{BytesPerScanLine(h.biWidth, h.biBitCount, 32)} * height;
  int64_t imageSize = h.biSizeImage ? int64_t{h.biSizeImage} : computed;
  // Capping at the remaining budget also keeps the later casts to int32_t in range, whatever
  // biSizeImage says.
  imageSize = std::min<int64_t>(imageSize, in.Left());

  gdi::HBITMAP handle;
  // A DIB section cannot hold run-length data, so GDI decodes it into a device-dependent bitmap
  // instead.
  if (h.biCompression == gdi::BI_RLE8 || h.biCompression == gdi::BI_RLE4) {
    std::vector<uint8_t> data(static_cast<size_t>(imageSize));
    in.Some(data.data(), static_cast<int32_t>(imageSize));
    h.biSizeImage = static_cast<uint32_t>(data.size());
    const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
    // A new memory context starts with a monochrome bitmap, and CreateDIBitmap would match that;
    // selecting a screen-compatible one gives a colour result.
    const gdi::HBITMAP one = gdi::CreateCompatibleBitmap(gdi::GetScreenDC(), 1, 1);
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, one);
    gdi::HPALETTE palette, oldPalette;
    if (!table.empty()) {
      palette = PaletteFromDib(gdi::HBITMAP(), table.data(), colors);
      oldPalette = gdi::SelectPalette(dc, palette, false);
      gdi::RealizePalette(dc);
    }
    handle = gdi::CreateDIBitmap(dc, &h, gdi::CBM_INIT, data.data(), info.get(),
                                 gdi::DIB_RGB_COLORS);
    if (palette) {
      // The palette has to leave the context before it can be deleted.
      gdi::SelectPalette(dc, oldPalette, true);
      gdi::DeleteObject(palette);
    }
    gdi::SelectObject(dc, old);
    gdi::DeleteObject(one);
    gdi::DeleteDC(dc);
    if (!handle) AbortOperation();
  } else {
    void* bits = nullptr;
    h.biSizeImage = 0;
    handle = gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &bits);
    if (!handle || !bits) AbortOperation();
    // Some may throw while reading; from the release on, the second guard below takes over the
    // handle.
    TObjectGuard guard{handle};
    // Never more than the section holds, whatever the header claims.
    in.Some(bits, static_cast<int32_t>(std::min(imageSize, computed)));
    guard.Release();
  }
  TObjectGuard guard{handle};
  gdi::HPALETTE palette;
  if (h.biBitCount > 8 && !table.empty())
    palette = PaletteFromDib(gdi::HBITMAP(), table.data(), colors);
  gdi::DIBSECTION record;
  // GetObject fills only the leading BITMAP part for a device-dependent bitmap, so this zero
  // survives and marks the RLE result as having no DIB.
  record.dsBmih.biSize = 0;
  gdi::GetObject(handle, sizeof(record), &record);
  guard.Release();
  SetImageHandles(handle, palette, record);
  PaletteModified = bool(palette);
  Changed();
}

void TBitmap::WriteBmpStream(TStream& stream, bool lengthPrefix) {
  DibNeeded();
  // A copy: the fixes to masks and colour count below reach the stream but not the image.
  gdi::BITMAPINFOHEADER header = image_->Dib.dsBmih;
  uint32_t masks[3] = {image_->Dib.dsBitfields[0], image_->Dib.dsBitfields[1],
                       image_->Dib.dsBitfields[2]};
  const gdi::HBITMAP dib = image_->DibHandle;
  std::vector<gdi::RGBQUAD> table;
  if (dib) {
    // A bitmap can be selected into one device context at a time, and ColorTableOf needs to select
    // this one.
    FreeCanvasContext();
    if (header.biBitCount <= 8) table = ColorTableOf(dib);
    // Lets a deep picture carry its palette as a colour table, which ReadDib turns back into a
    // palette.
    if (table.empty() && image_->Palette && !image_->Halftone)
      table = PaletteEntriesOf(image_->Palette, 256);
    FixDibBitfields(header, masks);
    if (!table.empty() && header.biClrUsed != table.size())
      header.biClrUsed = static_cast<uint32_t>(table.size());
  }
  const bool withMasks = header.biBitCount > 8 && header.biCompression == gdi::BI_BITFIELDS;
  const uint32_t headerBlock =
      40 + (withMasks ? 12 : 0) + 4 * static_cast<uint32_t>(table.size());
  const int32_t height = std::abs(header.biHeight);
  const uint32_t imageSize =
      dib ? static_cast<uint32_t>(BytesPerScanLine(header.biWidth, header.biBitCount, 32)) *
                static_cast<uint32_t>(height)
          : 0;
  // Without a DIB the total is 0: a prefixed stream gets just a zero length, an unprefixed one
  // nothing. A 24-bit picture of 3 by 2 without a table gives 14 + 40 + 24 = 78.
  const uint64_t total64 = dib ? 14 + uint64_t{headerBlock} + imageSize : 0;
  if (total64 > INT32_MAX) AbortOperation();
  const uint32_t total = static_cast<uint32_t>(total64);
  if (lengthPrefix) {
    uint8_t prefix[4];
    uint8_t* p = prefix;
    Put32(p, total);
    stream.WriteExact(prefix, 4);
  }
  if (total == 0) return;
  std::vector<uint8_t> head(14 + headerBlock);
  uint8_t* p = head.data();
  *p++ = 'B';
  *p++ = 'M';
  Put32(p, total);
  Put16(p, 0);
  Put16(p, 0);
  // Offset of the pixels from the start of the file, 54 when there are neither masks nor table.
  Put32(p, 14 + headerBlock);
  Put32(p, 40);
  Put32(p, static_cast<uint32_t>(header.biWidth));
  // The sign is kept, so a top-down DIB is written as top-down and its rows need no reordering.
  Put32(p, static_cast<uint32_t>(header.biHeight));
  Put16(p, 1);
  Put16(p, header.biBitCount);
  Put32(p, header.biCompression);
  Put32(p, imageSize);
  Put32(p, static_cast<uint32_t>(header.biXPelsPerMeter));
  Put32(p, static_cast<uint32_t>(header.biYPelsPerMeter));
  Put32(p, header.biClrUsed);
  Put32(p, header.biClrImportant);
  if (withMasks)
    for (uint32_t m : masks) Put32(p, m);
  for (const gdi::RGBQUAD& q : table) {
    *p++ = q.rgbBlue;
    *p++ = q.rgbGreen;
    *p++ = q.rgbRed;
    *p++ = 0;
  }
  stream.WriteExact(head.data(), static_cast<int32_t>(head.size()));
  // GDI may still hold batched drawing; it must reach the DIB's memory before the pixels are read
  // directly.
  gdi::GdiFlush();
  stream.WriteExact(image_->Dib.dsBm.bmBits, static_cast<int32_t>(imageSize));
}

}  // namespace qv
