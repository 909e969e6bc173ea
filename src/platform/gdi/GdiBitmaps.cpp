// Bitmaps: DIB sections and device-dependent bitmaps, pixel formats, row access and the calls
// that move pixels between caller memory and bitmaps.
#include <sys/mman.h>

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/gdi/GdiInternal.h"

// Keeps the pixel stores behind bitmap handles and moves pixels between them and caller memory.
// MakeBitmap checks size, depth and masks and allocates the store, and AddBitmap turns the result
// into a handle. Conversion works a row at a time: ReadRowBits unpacks one uint32_t per pixel,
// PixelFormat takes each value through 0xRRGGBB into the other format, and WriteRowBits packs it
// again. ReadDibView turns a caller's header into the DibView that CreateDIBSection, GetDIBits and
// SetDIBits work from. RLE data is first expanded to 8-bit rows and then follows the ordinary
// SetDIBits path.
static_assert(std::endian::native == std::endian::little, "pixel rows are little-endian");

namespace qv::gdi {
namespace detail {
namespace {

bool ValidBitCount(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A mask is usable when it is non-zero, contiguous and within the pixel.
bool ValidMask(uint32_t mask, int bits) {
  if (mask == 0) return false;
  // The width test comes first because shifting a 32-bit value by 32 is undefined.
  if (bits < 32 && (mask >> bits) != 0) return false;
  // With the lowest set bit moved to bit 0, a contiguous run has the form 2^k - 1 and shares no
  // bit with its successor. 0x03E0 becomes 0x1F, and 0x1F & 0x20 is 0; 0x0500 becomes 5, and 5 & 6
  // is 4, so it is refused. A full 32-bit mask wraps to 0 and passes.
  const uint32_t low = mask >> std::countr_zero(mask);
  return (low & (low + 1)) == 0;
}

// Rescales with rounding, so a field's maximum becomes exactly 255: 5-bit 16 gives (4080 + 15) /
// 31 = 132. Fields wider than 8 bits lose their low bits. The width must be at least 1, or max
// would be 0 and the division would fail; ValidMask ensures that by refusing empty masks.
uint32_t ChannelTo8(uint32_t v, int width) {
  if (width == 8) return v;
  if (width > 8) return v >> (width - 8);
  const uint32_t max = (1u << width) - 1;
  return (v * 255 + max / 2) / max;
}

// Inverse of ChannelTo8, also rounded: 132 at 5 bits gives (4092 + 127) / 255 = 16 again. Fields
// wider than 8 bits get zero low bits, so 255 at 10 bits becomes 1020, not 1023.
uint32_t ChannelFrom8(uint32_t c, int width) {
  if (width == 8) return c;
  if (width > 8) return c << (width - 8);
  const uint32_t max = (1u << width) - 1;
  return (c * max + 127) / 255;
}

RGBQUAD Quad(uint8_t r, uint8_t g, uint8_t b) {
  RGBQUAD q;
  q.rgbRed = r;
  q.rgbGreen = g;
  q.rgbBlue = b;
  return q;
}

}  // namespace

namespace {
// Stores from this size up are mapped pages of their own (zeroed by the kernel on first touch);
// smaller ones come from the heap, cleared.
constexpr size_t kMappedPixelBytes = size_t{256} << 10;
}  // namespace

// Releases the old buffer first, so a failure leaves the object empty rather than holding its
// former pixels. Size 0 succeeds with a null Data. Mapped must record which allocator was used,
// since Release picks munmap or free by it.
bool TPixelBytes::Allocate(size_t size) {
  Release();
  if (size == 0) return true;
  if (size >= kMappedPixelBytes) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return false;
    Data = static_cast<uint8_t*>(p);
    Mapped = true;
  } else {
    Data = static_cast<uint8_t*>(std::calloc(size, 1));
    if (!Data) return false;
    Mapped = false;
  }
  Size = size;
  return true;
}

// The source must be another object, because Allocate drops the current buffer before the copy. If
// allocation fails, this object ends up empty, which shows only in its size.
void TPixelBytes::CopyFrom(const TPixelBytes& other) {
  if (Allocate(other.Size) && Size) std::memcpy(Data, other.Data, Size);
}

// munmap needs the mapped length, so Size has to stay unchanged for as long as Data is held.
// Resetting the fields makes a second call do nothing.
void TPixelBytes::Release() {
  if (Data) {
    if (Mapped) munmap(Data, Size);
    else std::free(Data);
  }
  Data = nullptr;
  Size = 0;
  Mapped = false;
}

// Rounds a row up to whole 32-bit words: 3 pixels at 24 bits are 72 bits, (72 + 31) / 32 = 3
// words, 12 bytes. The product is taken in 64 bits, but the result is narrowed, so the width
// should already be bounded by kMaxSide.
int32_t DibStride(int32_t width, int bitCount) {
  return static_cast<int32_t>((static_cast<int64_t>(width) * bitCount + 31) / 32 * 4);
}

// Returns an empty table for depths above 8, which TableFor relies on to tell that a bitmap has no
// colours of its own.
std::vector<RGBQUAD> DefaultColorTable(int bitCount) {
  std::vector<RGBQUAD> table;
  if (bitCount == 1) {
    table = {Quad(0, 0, 0), Quad(255, 255, 255)};
  } else if (bitCount == 4) {
    static const uint8_t kVga[16][3] = {
        {0, 0, 0},     {128, 0, 0},     {0, 128, 0},     {128, 128, 0},  {0, 0, 128}, {128, 0, 128},
        {0, 128, 128}, {192, 192, 192}, {128, 128, 128}, {255, 0, 0},    {0, 255, 0}, {255, 255, 0},
        {0, 0, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255}};
    for (const auto& c : kVga) table.push_back(Quad(c[0], c[1], c[2]));
  } else if (bitCount == 8) {
    for (const PALETTEENTRY& e : HalftoneEntries())
      table.push_back(Quad(e.peRed, e.peGreen, e.peBlue));
  }
  return table;
}

// Returns null for a bad size, depth or mask and when the store can't be allocated. The pixels
// start as zero. Masks matter only at 16 and 32 bits; a null pointer there selects the standard
// layouts.
std::unique_ptr<Bitmap> MakeBitmap(int32_t width, int32_t height, int bitCount, bool topDown,
                                   bool isDib, const uint32_t* masks) {
  if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return nullptr;
  // Each side can be within its limit while the area is not, so the product is checked separately,
  // in 64 bits.
  if (static_cast<int64_t>(width) * height > kMaxPixels || !ValidBitCount(bitCount)) return nullptr;
  auto b = std::make_unique<Bitmap>();
  b->Width = width;
  b->Height = height;
  b->BitCount = static_cast<uint16_t>(bitCount);
  b->TopDown = topDown;
  b->IsDib = isDib;
  b->Stride = DibStride(width, bitCount);
  if (bitCount == 16 || bitCount == 32) {
    const uint32_t standard16[3] = {0x7C00, 0x03E0, 0x001F};
    const uint32_t standard32[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    const uint32_t* m = masks ? masks : bitCount == 16 ? standard16 : standard32;
    for (int i = 0; i < 3; ++i) {
      if (!ValidMask(m[i], bitCount)) return nullptr;
      b->Masks[i] = m[i];
    }
    // Only masks given by the caller set BI_BITFIELDS. CreateCompatibleBitmap and DescribeBitmap
    // later test this field to decide whether the masks must be passed on.
    if (masks) b->Compression = BI_BITFIELDS;
  }
  b->Colors = DefaultColorTable(bitCount);
  if (!b->Storage.Allocate(static_cast<size_t>(b->Stride) * height)) return nullptr;
  b->Header.biWidth = width;
  // The sign carries the row order in the header, while Height itself stays positive.
  b->Header.biHeight = topDown ? -height : height;
  b->Header.biBitCount = static_cast<uint16_t>(bitCount);
  b->Header.biCompression = b->Compression;
  b->Header.biSizeImage = static_cast<uint32_t>(b->Storage.size());
  return b;
}

// Passes a null bitmap through as an empty handle, so callers can hand over MakeBitmap's result
// untested. Ownership moves to the object table.
HBITMAP AddBitmap(std::unique_ptr<Bitmap> bitmap) {
  if (!bitmap) return HBITMAP();
  return HBITMAP(AddObject(std::move(bitmap)));
}

// ---- Pixel formats ----

PixelFormat::PixelFormat(const Bitmap& b)
    : PixelFormat(b.BitCount, b.Colors.data(), static_cast<uint32_t>(b.Colors.size()), b.Masks) {}

// Keeps a pointer to the colour table, not a copy: the table must outlive this object and must not
// be reallocated meanwhile. Masks must be contiguous, since shift and width are derived from them.
PixelFormat::PixelFormat(int bitCount, const RGBQUAD* colors, uint32_t colorCount,
                         const uint32_t* masks)
    : bits_(bitCount), valueMask_(bitCount >= 32 ? 0xFFFFFFFFu : (1u << bitCount) - 1) {
  if (bits_ <= 8) {
    colors_ = colors;
    colorCount_ = colorCount;
  } else if (bits_ == 16 || bits_ == 32) {
    for (int i = 0; i < 3; ++i) {
      mask_[i] = masks[i];
      // For mask 0x03E0 the shift is 5 and the width 5; counting bits gives the width only because
      // the mask has no gaps.
      shift_[i] = static_cast<uint8_t>(std::countr_zero(masks[i]));
      width_[i] = static_cast<uint8_t>(std::popcount(masks[i]));
    }
    // 33 is an internal marker for 32-bit pixels already laid out as 0xRRGGBB, letting ToRgb and
    // FromRgb skip the channel arithmetic.
    if (bits_ == 32 && mask_[0] == 0xFF0000 && mask_[1] == 0xFF00 && mask_[2] == 0xFF) bits_ = 33;
  }
}

uint32_t PixelFormat::ToRgb(uint32_t v) const {
  switch (bits_) {
    case 1:
    case 4:
    case 8: {
      // A table may be shorter than the depth allows; an index past its end reads as black instead
      // of reading beyond the array.
      if (v >= colorCount_) return 0;
      const RGBQUAD& q = colors_[v];
      return (static_cast<uint32_t>(q.rgbRed) << 16) | (static_cast<uint32_t>(q.rgbGreen) << 8) |
             q.rgbBlue;
    }
    case 24:
    case 33:
      return v & 0xFFFFFF;
    default:
      // Extracts each field and scales it to 8 bits: with 5-5-5 masks, 0x7C00 yields 31 for red,
      // then 255, so the result is 0xFF0000.
      return (ChannelTo8((v & mask_[0]) >> shift_[0], width_[0]) << 16) |
             (ChannelTo8((v & mask_[1]) >> shift_[1], width_[1]) << 8) |
             ChannelTo8((v & mask_[2]) >> shift_[2], width_[2]);
  }
}

// For indexed formats this searches for the nearest colour by squared RGB distance and remembers
// the last answer, as neighbouring pixels often repeat. That memo is written in a const method, so
// one PixelFormat must not be shared between threads without locking.
uint32_t PixelFormat::FromRgb(uint32_t rgb) const {
  rgb &= 0xFFFFFF;
  switch (bits_) {
    case 1:
    case 4:
    case 8: {
      if (rgb == lastRgb_) return lastIndex_;
      const int r = static_cast<int>(rgb >> 16), g = static_cast<int>((rgb >> 8) & 0xFF),
                b = static_cast<int>(rgb & 0xFF);
      // An empty table therefore maps each colour to index 0.
      uint32_t best = 0;
      int bestDistance = INT_MAX;
      for (uint32_t i = 0; i < colorCount_; ++i) {
        const int dr = colors_[i].rgbRed - r, dg = colors_[i].rgbGreen - g,
                  db = colors_[i].rgbBlue - b;
        const int distance = dr * dr + dg * dg + db * db;
        // The strict comparison gives ties to the lowest index. The largest distance, 3 * 255 *
        // 255 = 195075, fits easily in an int.
        if (distance < bestDistance) {
          bestDistance = distance;
          best = i;
          if (distance == 0) break;
        }
      }
      lastRgb_ = rgb;
      lastIndex_ = best;
      return best;
    }
    case 24:
    case 33:
      return rgb;
    default:
      // Bits outside the three masks come out as zero.
      return (ChannelFrom8(rgb >> 16, width_[0]) << shift_[0]) |
             (ChannelFrom8((rgb >> 8) & 0xFF, width_[1]) << shift_[1]) |
             (ChannelFrom8(rgb & 0xFF, width_[2]) << shift_[2]);
  }
}

// ---- Row access ----

void ReadRowBits(const uint8_t* row, int bitCount, int32_t x, int32_t n, uint32_t* out) {
  // Each output element is the pixel's native value: a colour index, or the packed colour bits. x
  // and n are not checked here, so the caller must keep the span inside the row.
  switch (bitCount) {
    case 32:
      // Copying bytes straight into uint32_t gives the right values only on a little-endian
      // machine, hence the assertion at the top.
      std::memcpy(out, row + static_cast<size_t>(x) * 4, static_cast<size_t>(n) * 4);
      break;
    case 24: {
      // Blue is stored first, so assembling the bytes from low to high gives 0xRRGGBB.
      const uint8_t* p = row + static_cast<size_t>(x) * 3;
      for (int32_t i = 0; i < n; ++i, p += 3)
        out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16);
      break;
    }
    case 16: {
      const uint8_t* p = row + static_cast<size_t>(x) * 2;
      for (int32_t i = 0; i < n; ++i, p += 2) out[i] = p[0] | (static_cast<uint32_t>(p[1]) << 8);
      break;
    }
    case 8:
      for (int32_t i = 0; i < n; ++i) out[i] = row[x + i];
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        // The even column sits in the high nibble: byte 0xA3 holds 0xA, then 3.
        out[i] = (row[c >> 1] >> ((c & 1) ? 0 : 4)) & 0xF;
      }
      break;
    case 1:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        // The leftmost pixel is the top bit: column 10 is bit 5 of byte 1.
        out[i] = (row[c >> 3] >> (7 - (c & 7))) & 1;
      }
      break;
  }
}

// Mirror of ReadRowBits. Values too wide for the depth are cut to their low bits, and at 1 and 4
// bits the neighbouring pixels in a shared byte are kept.
void WriteRowBits(uint8_t* row, int bitCount, int32_t x, int32_t n, const uint32_t* in) {
  switch (bitCount) {
    case 32:
      std::memcpy(row + static_cast<size_t>(x) * 4, in, static_cast<size_t>(n) * 4);
      break;
    case 24: {
      uint8_t* p = row + static_cast<size_t>(x) * 3;
      for (int32_t i = 0; i < n; ++i, p += 3) {
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
        p[2] = static_cast<uint8_t>(in[i] >> 16);
      }
      break;
    }
    case 16: {
      uint8_t* p = row + static_cast<size_t>(x) * 2;
      for (int32_t i = 0; i < n; ++i, p += 2) {
        p[0] = static_cast<uint8_t>(in[i]);
        p[1] = static_cast<uint8_t>(in[i] >> 8);
      }
      break;
    }
    case 8:
      for (int32_t i = 0; i < n; ++i) row[x + i] = static_cast<uint8_t>(in[i]);
      break;
    case 4:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        const int shift = (c & 1) ? 0 : 4;
        // Clears just this pixel's nibble before setting it: writing 5 to column 1 turns 0xA3 into
        // 0xA5.
        row[c >> 1] =
            static_cast<uint8_t>((row[c >> 1] & ~(0xF << shift)) | ((in[i] & 0xF) << shift));
      }
      break;
    case 1:
      for (int32_t i = 0; i < n; ++i) {
        const int32_t c = x + i;
        const int shift = 7 - (c & 7);
        row[c >> 3] = static_cast<uint8_t>((row[c >> 3] & ~(1 << shift)) | ((in[i] & 1) << shift));
      }
      break;
  }
}

void ReadRow(const Bitmap& b, int32_t y, int32_t x, int32_t n, uint32_t* out) {
  ReadRowBits(b.Row(y), b.BitCount, x, n, out);
}

void WriteRow(Bitmap& b, int32_t y, int32_t x, int32_t n, const uint32_t* in) {
  WriteRowBits(b.Row(y), b.BitCount, x, n, in);
}

// The value must already be in the bitmap's own format, an index or packed bits, not an RGB
// colour. The coordinates are not checked.
void WritePixel(Bitmap& b, int32_t x, int32_t y, uint32_t native) {
  WriteRow(b, y, x, 1, &native);
}

uint32_t ReadPixel(const Bitmap& b, int32_t x, int32_t y) {
  uint32_t v = 0;
  ReadRow(b, y, x, 1, &v);
  return v;
}

}  // namespace detail

using namespace detail;

namespace {

// A bitmap described by caller memory (the DIB calls): its format and row addresses.
struct DibView {
  int32_t Width = 0;
  // Positive once ReadDibView has succeeded; the header's sign goes into TopDown.
  int32_t Height = 0;
  bool TopDown = false;
  int BitCount = 0;
  int32_t Stride = 0;
  uint32_t Masks[3] = {0, 0, 0};
  // Stays empty above 8 bits, and may hold fewer entries than the depth allows when the header
  // asks for fewer.
  std::vector<RGBQUAD> Colors;
};

// Checks an uncompressed DIB header (and the colour table it brings).
bool ReadDibView(const BITMAPINFO* info, DibView& view) {
  // A false return can leave the view partly filled, so callers must then discard it.
  if (!info) return false;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize < 40 || h.biPlanes != 1 || !ValidBitCount(h.biBitCount)) return false;
  // INT_MIN is refused because its negation below would overflow.
  if (h.biWidth < 1 || h.biWidth > kMaxSide || h.biHeight == 0 || h.biHeight == INT_MIN)
    return false;
  const int32_t height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  if (height > kMaxSide) return false;
  view.Width = h.biWidth;
  view.Height = height;
  view.TopDown = h.biHeight < 0;
  view.BitCount = h.biBitCount;
  view.Stride = DibStride(h.biWidth, h.biBitCount);
  if (h.biCompression == BI_BITFIELDS) {
    if (h.biBitCount != 16 && h.biBitCount != 32) return false;
    for (int i = 0; i < 3; ++i) {
      view.Masks[i] = DibMask(*info, i);
      if (!ValidMask(view.Masks[i], h.biBitCount)) return false;
    }
  } else if (h.biCompression == BI_RGB) {
    const uint32_t m16[3] = {0x7C00, 0x03E0, 0x001F}, m32[3] = {0xFF0000, 0xFF00, 0xFF};
    for (int i = 0; i < 3; ++i) view.Masks[i] = h.biBitCount == 16 ? m16[i] : m32[i];
  } else {
    return false;
  }
  if (h.biBitCount <= 8) {
    const uint32_t full = 1u << h.biBitCount;
    // Zero or an excessive count means a full table: at 8 bits, 20 copies 20 entries, while 0 or
    // 300 copies 256. The caller's memory must really hold that many.
    const uint32_t used = h.biClrUsed == 0 || h.biClrUsed > full ? full : h.biClrUsed;
    view.Colors.assign(info->bmiColors, info->bmiColors + used);
  }
  return true;
}

}  // namespace

// Stores are only ever 1 or 32 bits deep. Without initial bits other depths are accepted and
// become 32; with bits they are refused, since the rows are copied unconverted. A zero side yields
// the stock bitmap.
HBITMAP CreateBitmap(int32_t width, int32_t height, uint32_t planes, uint32_t bitCount,
                     const void* bits) {
  if (width < 0 || height < 0) return HBITMAP();
  if (width == 0 || height == 0) return HBITMAP(GetStockObject(STOCK_BITMAP));
  const uint32_t depth = planes * bitCount;
  if (depth != 1 && bits && depth != 32) return HBITMAP();
  auto b = MakeBitmap(width, height, depth == 1 ? 1 : 32, true, false, nullptr);
  if (!b) return HBITMAP();
  if (bits) {
    // Source rows are padded to 16 bits but the store's rows to 32, so they are copied one by one.
    // Nine 1-bit pixels take 2 bytes in the source and 4 in the store.
    const int32_t srcStride = (width * static_cast<int32_t>(depth) + 15) / 16 * 2;
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    const size_t rowBytes = static_cast<size_t>((width * static_cast<int64_t>(depth) + 7) / 8);
    for (int32_t y = 0; y < height; ++y)
      std::memcpy(b->Row(y), src + static_cast<size_t>(y) * srcStride, rowBytes);
  }
  return AddBitmap(std::move(b));
}

// The format follows what is selected in a memory DC: a DIB section passes on its depth, row
// order, masks and colours, and a 1-bit bitmap gives another 1-bit one. Otherwise the result is
// 32-bit and top-down.
HBITMAP CreateCompatibleBitmap(HDC dc, int32_t width, int32_t height) {
  Dc* d = FindDc(dc.Value);
  if (!d || width < 0 || height < 0) return HBITMAP();
  if (width == 0 || height == 0) return HBITMAP(GetStockObject(STOCK_BITMAP));
  const Bitmap* current = FindBitmap(d->State.Bitmap.Value);
  std::unique_ptr<Bitmap> b;
  if (d->Type == DcKind::Memory && current && current->IsDib) {
    b = MakeBitmap(width, height, current->BitCount, current->TopDown, true,
                   current->Compression == BI_BITFIELDS ? current->Masks : nullptr);
    if (b) {
      b->Colors = current->Colors;
      b->Header.biClrUsed = current->Header.biClrUsed;
    }
  } else if (d->Type == DcKind::Memory && current && current->BitCount == 1) {
    b = MakeBitmap(width, height, 1, true, false, nullptr);
  } else {
    b = MakeBitmap(width, height, 32, true, false, nullptr);
  }
  return AddBitmap(std::move(b));
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, uint32_t usage, void** bits, uintptr_t,
                         uint32_t) {
  // Cleared before any check, so a failed call leaves the caller with null rather than a stale
  // pointer.
  if (bits) *bits = nullptr;
  DibView view;
  if (usage != DIB_RGB_COLORS || !ReadDibView(info, view)) return HBITMAP();
  auto b = MakeBitmap(view.Width, view.Height, view.BitCount, view.TopDown, true,
                      info->bmiHeader.biCompression == BI_BITFIELDS ? view.Masks : nullptr);
  if (!b) return HBITMAP();
  if (view.BitCount <= 8) {
    b->Colors = view.Colors;
    // Zero is kept, as it stands for a full table; another count is replaced by the number of
    // entries actually taken.
    b->Header.biClrUsed =
        info->bmiHeader.biClrUsed == 0 ? 0 : static_cast<uint32_t>(view.Colors.size());
  }
  b->Header.biXPelsPerMeter = info->bmiHeader.biXPelsPerMeter;
  b->Header.biYPelsPerMeter = info->bmiHeader.biYPelsPerMeter;
  b->Header.biClrImportant = info->bmiHeader.biClrImportant;
  // Must be read before the move below empties b. The buffer belongs to the bitmap, so the caller
  // may write through the pointer but must not free it.
  if (bits) *bits = b->Storage.data();
  return AddBitmap(std::move(b));
}

namespace {

// Fills the header of info with the bitmap's own format.
void DescribeBitmap(const Bitmap& b, BITMAPINFO& info) {
  BITMAPINFOHEADER& h = info.bmiHeader;
  h = BITMAPINFOHEADER();
  h.biWidth = b.Width;
  // Only a top-down DIB section reports a negative height. Device-dependent bitmaps are described
  // as bottom-up although they are made top-down, and RowOfScan does the flipping when rows are
  // fetched.
  h.biHeight = b.IsDib && b.TopDown ? -b.Height : b.Height;
  h.biBitCount = b.BitCount;
  h.biCompression = b.Compression;
  h.biSizeImage = static_cast<uint32_t>(DibStride(b.Width, b.BitCount)) * b.Height;
  if (b.IsDib) h.biClrUsed = b.Header.biClrUsed;
  if (b.Compression == BI_BITFIELDS)
    for (int i = 0; i < 3; ++i) SetDibMask(info, i, b.Masks[i]);
}

// The colour table a GetDIBits request of bitCount receives for this bitmap.
std::vector<RGBQUAD> TableFor(const Bitmap& b, int bitCount) {
  if (b.BitCount == bitCount && !b.Colors.empty()) {
    std::vector<RGBQUAD> t = b.Colors;
    // A short table is padded to the full size, so the receiving bmiColors needs room for
    // 2^bitCount entries, such as 16 at 4 bits.
    t.resize(size_t{1} << bitCount);
    return t;
  }
  return DefaultColorTable(bitCount);
}

bool SameFormat(const Bitmap& b, const DibView& v) {
  if (b.BitCount != v.BitCount) return false;
  if (v.BitCount <= 8) {
    // Indexes can be copied unchanged only if they mean the same colours, so the view's table must
    // equal the start of the bitmap's. A bitmap with 256 entries matches a view holding its first
    // 20, but not the reverse.
    const size_t n = std::min(b.Colors.size(), v.Colors.size());
    return std::equal(b.Colors.begin(), b.Colors.begin() + static_cast<std::ptrdiff_t>(n),
                      v.Colors.begin()) &&
           b.Colors.size() >= v.Colors.size();
  }
  if (v.BitCount == 24) return true;
  return std::equal(b.Masks, b.Masks + 3, v.Masks);
}

// The bitmap row that DIB scan line k of a request (bottom-up or top-down) means.
int32_t RowOfScan(const Bitmap& b, const DibView& v, int32_t k) {
  // Bitmap rows count from the top: in a bitmap 100 rows high, bottom-up scan 0 is row 99.
  return v.TopDown ? k : b.Height - 1 - k;
}

}  // namespace

namespace {

// Every value of an indexed format (8 bits or fewer) converted into the other format at once,
// so that the rows convert by table look-up; empty for a format with more values, or when the
// pixels to convert are fewer than the values.
std::vector<uint32_t> ConversionTable(const detail::PixelFormat& from, const detail::PixelFormat& to,
                                      int64_t pixels) {
  std::vector<uint32_t> table;
  // At 8 bits, a 10 by 20 request has 200 pixels, fewer than the 256 values, so converting each
  // pixel directly costs less.
  if (from.Bits() > 8 || pixels < (int64_t{1} << from.Bits())) return table;
  table.resize(size_t{1} << from.Bits());
  for (uint32_t v = 0; v < table.size(); ++v) table[v] = to.FromRgb(from.ToRgb(v));
  return table;
}

}  // namespace

// Has three modes. Null bits with a zero bit count only describe the bitmap and return 1; null
// bits with a depth fill in the header, colours and image size and return the height; otherwise
// scans are copied and their number returned.
int GetDIBits(HDC dc, HBITMAP bitmap, uint32_t start, uint32_t lines, void* bits, BITMAPINFO* info,
              uint32_t usage) {
  const Bitmap* b = FindBitmap(bitmap.Value);
  if (!FindDc(dc.Value) || !b || !info || usage != DIB_RGB_COLORS) return 0;
  if (!bits && info->bmiHeader.biBitCount == 0) {
    DescribeBitmap(*b, *info);
    return 1;
  }
  // Zero sides are replaced by the bitmap's own before ReadDibView, which would reject them.
  if (info->bmiHeader.biWidth == 0) info->bmiHeader.biWidth = b->Width;
  if (info->bmiHeader.biHeight == 0) info->bmiHeader.biHeight = b->Height;
  // The table goes into the caller's info before ReadDibView reads it back, so the view converts
  // to exactly the colours the caller receives. Clearing biClrUsed makes the whole table count.
  if (info->bmiHeader.biBitCount <= 8 && ValidBitCount(info->bmiHeader.biBitCount)) {
    const std::vector<RGBQUAD> table = TableFor(*b, info->bmiHeader.biBitCount);
    std::copy(table.begin(), table.end(), info->bmiColors);
    info->bmiHeader.biClrUsed = 0;
  }
  DibView view;
  if (!ReadDibView(info, view) || view.Width != b->Width) return 0;
  info->bmiHeader.biSizeImage = static_cast<uint32_t>(view.Stride) * view.Height;
  if (!bits) return b->Height;
  if (start >= static_cast<uint32_t>(b->Height)) return 0;
  // Clips the request to the bitmap: with height 100, start 90 and 50 lines, 10 scans are copied.
  const int32_t count =
      static_cast<int32_t>(std::min<uint64_t>(lines, static_cast<uint64_t>(b->Height) - start));
  uint8_t* out = static_cast<uint8_t*>(bits);
  const bool raw = SameFormat(*b, view);
  const PixelFormat from(*b);
  const PixelFormat to(view.BitCount, view.Colors.data(), static_cast<uint32_t>(view.Colors.size()),
                       view.Masks);
  const bool plainRgb = from.PlainRgb() && to.PlainRgb();
  const std::vector<uint32_t> table = ConversionTable(from, to, static_cast<int64_t>(b->Width) * count);
  std::vector<uint32_t> row(static_cast<size_t>(b->Width));
  const size_t rowBytes =
      static_cast<size_t>((static_cast<int64_t>(b->Width) * view.BitCount + 7) / 8);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t y = RowOfScan(*b, view, static_cast<int32_t>(start) + k);
    // Output begins with scan start, so the buffer needs count strides, not the whole image.
    uint8_t* dst = out + static_cast<size_t>(k) * view.Stride;
    // Clears the row padding, and also the spare bits of the last byte, which WriteRowBits would
    // otherwise preserve.
    std::memset(dst, 0, static_cast<size_t>(view.Stride));
    if (raw) {
      std::memcpy(dst, b->Row(y), rowBytes);
      continue;
    }
    ReadRow(*b, y, 0, b->Width, row.data());
    if (plainRgb)
      for (uint32_t& v : row) v &= 0xFFFFFF;
    else if (!table.empty())
      for (uint32_t& v : row) v = v < table.size() ? table[v] : to.FromRgb(0);
    else
      for (uint32_t& v : row) v = to.FromRgb(from.ToRgb(v));
    WriteRowBits(dst, view.BitCount, 0, b->Width, row.data());
  }
  return count;
}

// The data begins at scan start, not at scan 0. The result counts the rows actually written; scans
// that fall outside the bitmap are skipped and not counted.
int SetDIBits(HDC, HBITMAP bitmap, uint32_t start, uint32_t lines, const void* bits,
              const BITMAPINFO* info, uint32_t usage) {
  Bitmap* b = FindBitmap(bitmap.Value);
  DibView view;
  if (!b || !bits || usage != DIB_RGB_COLORS || !ReadDibView(info, view)) return 0;
  if (start >= static_cast<uint32_t>(view.Height)) return 0;
  const int32_t count =
      static_cast<int32_t>(std::min<uint64_t>(lines, static_cast<uint64_t>(view.Height) - start));
  // Surplus source columns are dropped, and bitmap columns beyond a narrower source keep their
  // pixels.
  const int32_t width = std::min(view.Width, b->Width);
  const bool raw = SameFormat(*b, view);
  const PixelFormat from(view.BitCount, view.Colors.data(),
                         static_cast<uint32_t>(view.Colors.size()), view.Masks);
  const PixelFormat to(*b);
  const bool plainRgb = from.PlainRgb() && to.PlainRgb();
  const uint8_t* in = static_cast<const uint8_t*>(bits);
  std::vector<uint32_t> row(static_cast<size_t>(view.Width));
  int32_t done = 0;
  for (int32_t k = 0; k < count; ++k) {
    // Scan line (start + k) of the source, counted as the source's rows are stored.
    const int32_t scan = static_cast<int32_t>(start) + k;
    // Bottom-up scans are anchored to the bitmap's bottom edge, not the source's height: 60 scans
    // into 100 rows fill rows 99 down to 40, and scan 119 gives y = -20 and is skipped.
    const int32_t y = view.TopDown ? scan : b->Height - 1 - scan;
    if (y < 0 || y >= b->Height) continue;
    ReadRowBits(in + static_cast<size_t>(k) * view.Stride, view.BitCount, 0, view.Width,
                row.data());
    // With matching formats the values pass unchanged, so the top byte of a 32-bit pixel survives;
    // conversion drops it.
    if (!raw && plainRgb)
      for (int32_t x = 0; x < width; ++x) row[x] &= 0xFFFFFF;
    else if (!raw)
      for (int32_t x = 0; x < width; ++x) row[x] = to.FromRgb(from.ToRgb(row[x]));
    WriteRow(*b, y, 0, width, row.data());
    ++done;
  }
  return done;
}

namespace detail {

bool DecodeRle(const uint8_t* data, size_t size, bool rle8, int32_t width, int32_t height,
               size_t stride, uint8_t* out) {
  // Writes one index byte per pixel for both RLE kinds, with the first coded line at row 0.
  // Skipped pixels are not written, so the buffer must be cleared beforehand and hold stride *
  // height bytes. Only a truncated jump or literal run returns false; data that ends without an
  // end marker is accepted.
  int32_t x = 0, y = 0;
  size_t p = 0;
  // x stops at the row's end (pixels past it are dropped), so no run of hostile data can carry
  // it beyond int32.
  auto put = [&](uint32_t v) {
    if (x >= width) return;
    if (y < height) out[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>(v);
    ++x;
  };
  while (p + 1 < size && y < height) {
    const uint8_t count = data[p], value = data[p + 1];
    p += 2;
    if (count > 0) {
      // A 4-bit run alternates its two nibbles, high one first: count 5 with 0x12 gives 1, 2, 1,
      // 2, 1.
      for (int i = 0; i < count; ++i) put(rle8 ? value : (i & 1) ? (value & 0xF) : (value >> 4));
      continue;
    }
    // A zero count is an escape: 0 ends the line, 1 ends the bitmap, 2 jumps right and onward by
    // two bytes, and 3 or more is the length of a literal run.
    if (value == 0) {
      x = 0;
      ++y;
    } else if (value == 1) {
      return true;
    } else if (value == 2) {
      if (p + 1 >= size) return false;
      x = std::min(x + data[p], width);
      y += data[p + 1];
      p += 2;
    } else {
      const size_t bytes = rle8 ? value : (value + 1u) / 2;
      if (p + bytes > size) return false;
      for (int i = 0; i < value; ++i) {
        const uint8_t byte = data[p + (rle8 ? i : i / 2)];
        put(rle8 ? byte : (i & 1) ? (byte & 0xF) : (byte >> 4));
      }
      // Literal runs are padded to an even length: 5 pixels at 4 bits use 3 bytes, and p advances
      // by 4.
      p += (bytes + 1) & ~size_t{1};
    }
  }
  return true;
}

}  // namespace detail

// The header gives only the size; the depth comes from the DC through CreateCompatibleBitmap, and
// info describes the initial data. Without CBM_INIT or bits the bitmap stays zeroed.
HBITMAP CreateDIBitmap(HDC dc, const BITMAPINFOHEADER* header, uint32_t init, const void* bits,
                       const BITMAPINFO* info, uint32_t usage) {
  if (!header || header->biWidth < 1 || header->biHeight == 0 || header->biHeight == INT_MIN)
    return HBITMAP();
  const int32_t height = header->biHeight < 0 ? -header->biHeight : header->biHeight;
  const bool fill = (init & CBM_INIT) && bits;
  if (fill && (!info || usage != DIB_RGB_COLORS)) return HBITMAP();
  const uint32_t compression = fill ? info->bmiHeader.biCompression : BI_RGB;
  if (compression == BI_RLE8 || compression == BI_RLE4) {
    // The claim is checked against the cap and the data decoded before anything as large as
    // the bitmap is made.
    const bool rle8 = compression == BI_RLE8;
    const int32_t width = header->biWidth;
    // biSizeImage is the decoder's only bound on the input, so it must be present. The widths must
    // agree because the rows are decoded at the header's width.
    if (info->bmiHeader.biBitCount != (rle8 ? 8 : 4) || info->bmiHeader.biHeight < 0 ||
        info->bmiHeader.biWidth != width || info->bmiHeader.biSizeImage < 2 ||
        width > kMaxSide || height > kMaxSide || int64_t{width} * height > kMaxRlePixels)
      return HBITMAP();
    const int32_t stride = DibStride(width, 8);
    std::vector<uint8_t> padded;
    try {
      padded.assign(static_cast<size_t>(stride) * height, 0);
    } catch (const std::bad_alloc&) {
      return HBITMAP();
    }
    if (!DecodeRle(static_cast<const uint8_t*>(bits), info->bmiHeader.biSizeImage, rle8, width,
                   height, static_cast<size_t>(stride), padded.data()))
      return HBITMAP();
    auto unpacked = std::make_unique<BITMAPINFO>(*info);
    unpacked->bmiHeader.biCompression = BI_RGB;
    unpacked->bmiHeader.biBitCount = 8;
    unpacked->bmiHeader.biSizeImage = 0;
    // The data is now declared 8-bit, where zero would mean 256 colours, but an RLE4 source brings
    // only 16.
    if (unpacked->bmiHeader.biClrUsed == 0) unpacked->bmiHeader.biClrUsed = rle8 ? 256 : 16;
    const HBITMAP result = CreateCompatibleBitmap(dc, width, height);
    if (!result) return result;
    if (SetDIBits(dc, result, 0, static_cast<uint32_t>(height), padded.data(), unpacked.get(),
                  DIB_RGB_COLORS) == 0) {
      // The handle is already registered, so it must be deleted or the bitmap would leak.
      DeleteObject(result);
      return HBITMAP();
    }
    return result;
  }
  HBITMAP result = CreateCompatibleBitmap(dc, header->biWidth, height);
  if (!result || !fill) return result;
  if (SetDIBits(dc, result, 0, static_cast<uint32_t>(height), bits, info, usage) == 0) {
    DeleteObject(result);
    return HBITMAP();
  }
  return result;
}

uint32_t GetDIBColorTable(HDC dc, uint32_t start, uint32_t count, RGBQUAD* out) {
  Dc* d = FindDc(dc.Value);
  const Bitmap* b = d ? FindBitmap(d->State.Bitmap.Value) : nullptr;
  if (!b || !b->IsDib || b->BitCount > 8 || !out || start >= b->Colors.size()) return 0;
  // Clips to the entries present: a table of 20 read from 16 with count 10 returns 4.
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(b->Colors.size()) - start);
  std::copy_n(b->Colors.begin() + start, n, out);
  return n;
}

uint32_t SetDIBColorTable(HDC dc, uint32_t start, uint32_t count, const RGBQUAD* colors) {
  Dc* d = FindDc(dc.Value);
  Bitmap* b = d ? FindBitmap(d->State.Bitmap.Value) : nullptr;
  if (!b || !b->IsDib || b->BitCount > 8 || !colors) return 0;
  const uint32_t full = 1u << b->BitCount;
  if (start >= full) return 0;
  const uint32_t n = std::min(count, full - start);
  // A short table grows on demand, up to the depth's full size. Growth can move the array, so a
  // PixelFormat built on this bitmap earlier must not be used afterwards.
  if (b->Colors.size() < start + n) b->Colors.resize(start + n);
  std::copy_n(colors, n, b->Colors.begin() + start);
  return n;
}

bool GdiFlush() {
  return true;
}

}  // namespace qv::gdi
