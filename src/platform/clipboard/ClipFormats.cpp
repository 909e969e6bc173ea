// The format registry, clipboard data, the drop data object and the readers of outside blocks.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/clipboard/SystemClipboard.h"
#include "platform/gdi/Gdi.h"

namespace qv::clip {

namespace {

// Gives clipboard and drag-and-drop code its format ids, its data holders and its conversions
// between raw blocks and drawing objects. Names become ids through one process-wide table, which
// each access reads or changes under its lock. TClipData carries bytes or a handle, and
// TMemoryDropData owns a list of them until it is destroyed. Blocks from outside are measured
// first: BitmapFromDib reads pixels only after CheckDib has filled a TDibLayout whose offsets lie
// inside the block. DibFromBitmap and MakeMetafilePict go the other way and build blocks in the
// layouts the readers accept.
struct TFormatRegistry {
  std::mutex Lock;
  std::vector<std::string> Names;  // index = id - kFirstRegisteredFormat
};

// The table is built on the first call, and the language makes that construction thread-safe, so
// registration also works while other static objects are being initialised.
TFormatRegistry& Registry() {
  static TFormatRegistry registry;
  return registry;
}

// Only ASCII letters are folded, independent of the locale; other bytes must match exactly, so
// accented letters in different case make different names.
bool SameNameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x = static_cast<unsigned char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<unsigned char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

// Bytes are assembled low byte first, so the result depends neither on the machine's byte order
// nor on the alignment of p. The caller must have checked that four bytes are there.
uint32_t ReadU32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t ReadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Always returns false, so a check can record its reason and leave in one statement; a caller that
// wants no text passes null.
bool Fail(std::string* reason, const char* text) {
  if (reason) *reason = text;
  return false;
}

}  // namespace

// The same name in any ASCII case gives the same id, and the first spelling is the one kept. Ids
// are positions in the table, so entries must never be removed or reordered. 0 means an empty name
// or a full id range.
uint32_t RegisterClipboardFormat(std::string_view name) {
  if (name.empty()) return 0;
  TFormatRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  for (size_t i = 0; i < r.Names.size(); ++i)
    if (SameNameNoCase(r.Names[i], name)) return kFirstRegisteredFormat + static_cast<uint32_t>(i);
  if (r.Names.size() > kLastRegisteredFormat - kFirstRegisteredFormat) return 0;
  r.Names.emplace_back(name);
  return kFirstRegisteredFormat + static_cast<uint32_t>(r.Names.size() - 1);
}

std::string ClipboardFormatName(uint32_t format) {
  TFormatRegistry& r = Registry();
  std::lock_guard<std::mutex> guard(r.Lock);
  // The lower bound is tested first because the unsigned subtraction would wrap for smaller ids.
  if (format < kFirstRegisteredFormat || format - kFirstRegisteredFormat >= r.Names.size())
    return std::string();
  // The name is copied while the lock is held; a reference could dangle once another registration
  // makes the vector grow.
  return r.Names[format - kFirstRegisteredFormat];
}

// ---- TClipData ----

TClipData TClipData::FromBytes(std::vector<uint8_t> bytes) {
  TClipData d;
  d.Kind = ckBytes;
  d.Bytes = std::move(bytes);
  return d;
}
TClipData TClipData::FromString(std::string_view bytes) {
  return FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
}
TClipData TClipData::FromBitmap(gdi::HBITMAP bitmap) {
  TClipData d;
  // A null handle yields ckNone, which GetData later reports as no data.
  d.Kind = bitmap ? ckBitmap : ckNone;
  d.Bitmap = bitmap;
  return d;
}
TClipData TClipData::FromMetafile(gdi::HENHMETAFILE metafile) {
  TClipData d;
  d.Kind = metafile ? ckMetafile : ckNone;
  d.Metafile = metafile;
  return d;
}
TClipData TClipData::FromPalette(gdi::HPALETTE palette) {
  TClipData d;
  d.Kind = palette ? ckPalette : ckNone;
  d.Palette = palette;
  return d;
}

// Releases the handles and resets the object, so a second call on it finds nothing to delete.
// Another copy holding the same handles must not be used or freed afterwards.
void TClipData::Free() {
  if (Bitmap) gdi::DeleteObject(Bitmap);
  if (Palette) gdi::DeleteObject(Palette);
  if (Metafile) gdi::DeleteEnhMetaFile(Metafile);
  *this = TClipData();
}

// ---- The in-memory drop ----

TMemoryDropData::~TMemoryDropData() {
  for (auto& item : items_) item.second.Free();
}

// Handles inside data pass to this object, whose destructor frees them. Equal formats are not
// merged; GetData finds the one added first.
void TMemoryDropData::Add(const TFormatEtc& format, TClipData data) {
  items_.emplace_back(format, std::move(data));
}

std::vector<TFormatEtc> TMemoryDropData::EnumFormats() {
  std::vector<TFormatEtc> out;
  for (const auto& item : items_) out.push_back(item.first);
  return out;
}

// The returned pointer refers into the list: it ends with this object, and a later Add may move
// the entries.
const TClipData* TMemoryDropData::GetData(const TFormatEtc& format) {
  for (const auto& item : items_) {
    const TFormatEtc& f = item.first;
    // Format and aspect must be equal, but one shared Tymed bit is enough, since the request may
    // offer several media.
    if (f.Format == format.Format && f.Aspect == format.Aspect && (f.Tymed & format.Tymed) != 0)
      return item.second.Kind == TClipData::ckNone ? nullptr : &item.second;
  }
  return nullptr;
}

// ---- DIB ----

bool CheckDib(const uint8_t* data, size_t size, TDibLayout& layout, std::string* reason) {
  layout = TDibLayout();
  if (data == nullptr || size < 12) return Fail(reason, "DIB shorter than its header");
  const uint32_t headerSize = ReadU32(data);
  layout.HeaderSize = headerSize;
  uint16_t planes = 0;
  uint32_t colorsUsed = 0;
  uint32_t sizeImage = 0;
  if (headerSize == 12) {
    layout.Width = ReadU16(data + 4);
    layout.Height = ReadU16(data + 6);
    planes = ReadU16(data + 8);
    layout.BitCount = ReadU16(data + 10);
    if (layout.BitCount != 1 && layout.BitCount != 4 && layout.BitCount != 8 &&
        layout.BitCount != 24)
      return Fail(reason, "unsupported bit count");
  } else if (headerSize >= 40) {
    // This test comes before the fields are read: with at least 40 bytes present, the reads up to
    // byte 35 stay inside the block.
    if (headerSize > size) return Fail(reason, "DIB header beyond the block");
    layout.Width = static_cast<int32_t>(ReadU32(data + 4));
    layout.Height = static_cast<int32_t>(ReadU32(data + 8));
    planes = ReadU16(data + 12);
    layout.BitCount = ReadU16(data + 14);
    layout.Compression = ReadU32(data + 16);
    sizeImage = ReadU32(data + 20);
    colorsUsed = ReadU32(data + 32);
    const uint16_t b = layout.BitCount;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32)
      return Fail(reason, "unsupported bit count");
    switch (layout.Compression) {
      case gdi::BI_RGB:
        break;
      case gdi::BI_BITFIELDS:
        if (b != 16 && b != 32) return Fail(reason, "bit fields need 16 or 32 bits");
        if (headerSize == 40) layout.MaskBytes = 12;
        // Three masks from byte 40 end at byte 52, so a header of 41 to 51 bytes cannot hold them.
        if (headerSize > 40 && headerSize < 52) return Fail(reason, "bit-field masks missing");
        break;
      case gdi::BI_RLE8:
        if (b != 8) return Fail(reason, "RLE8 needs 8 bits");
        break;
      case gdi::BI_RLE4:
        if (b != 4) return Fail(reason, "RLE4 needs 4 bits");
        break;
      default:
        return Fail(reason, "unsupported compression");
    }
  } else {
    return Fail(reason, "unknown DIB header size");
  }
  if (planes != 1) return Fail(reason, "planes other than 1");
  if (layout.Width <= 0 || layout.Height == 0 || layout.Height == INT32_MIN)
    return Fail(reason, "empty or impossible size");
  // The height is widened before it is negated; a negative height marks rows stored top-down, and
  // only its magnitude matters for the size.
  const int64_t rows = layout.Height < 0 ? -int64_t{layout.Height} : layout.Height;
  if (int64_t{layout.Width} * rows > kMaxDibPixels) return Fail(reason, "picture too large");

  const uint32_t maxColors = layout.BitCount <= 8 ? (1u << layout.BitCount) : 256u;
  if (colorsUsed > maxColors) return Fail(reason, "colour table too large");
  // A zero count means the full table up to 8 bits, such as 256 entries for 8 bits, and no table
  // above that.
  layout.ColorCount = colorsUsed != 0 ? colorsUsed : (layout.BitCount <= 8 ? maxColors : 0);
  layout.ColorBytes = layout.ColorCount * (headerSize == 12 ? 3u : 4u);

  const uint64_t bitsOffset = uint64_t{headerSize} + layout.MaskBytes + layout.ColorBytes;
  if (bitsOffset > size) return Fail(reason, "colour table beyond the block");
  layout.BitsOffset = static_cast<size_t>(bitsOffset);
  uint64_t bitsSize;
  if (layout.Compression == gdi::BI_RLE8 || layout.Compression == gdi::BI_RLE4) {
    // Compressed rows have no computable length, so the header's own size is the only measure.
    if (sizeImage == 0) return Fail(reason, "RLE data without a size");
    bitsSize = sizeImage;
  } else {
    // Rows are padded to 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, 12
    // bytes. The 64-bit arithmetic keeps wide rows from overflowing.
    const uint64_t stride = ((uint64_t{static_cast<uint32_t>(layout.Width)} * layout.BitCount + 31) / 32) * 4;
    bitsSize = stride * static_cast<uint64_t>(rows);
  }
  // The subtraction cannot wrap, because the offset was already compared with size.
  if (bitsSize > size - layout.BitsOffset) return Fail(reason, "pixels beyond the block");
  layout.BitsSize = static_cast<size_t>(bitsSize);
  return true;
}

gdi::HBITMAP BitmapFromDib(const uint8_t* data, size_t size) {
  TDibLayout layout;
  if (!CheckDib(data, size, layout)) return gdi::HBITMAP();
  gdi::BITMAPINFO info;
  gdi::BITMAPINFOHEADER& h = info.bmiHeader;
  // Either kind of header is restated as a 40-byte one, so the drawing layer sees a single form.
  h.biSize = 40;
  h.biWidth = layout.Width;
  h.biHeight = layout.Height;
  h.biPlanes = 1;
  h.biBitCount = layout.BitCount;
  h.biCompression = layout.Compression;
  h.biSizeImage = static_cast<uint32_t>(layout.BitsSize);
  h.biClrUsed = layout.ColorCount;
  const uint8_t* p = data + layout.HeaderSize;
  if (layout.Compression == gdi::BI_BITFIELDS) {
    // Masks follow a 40-byte header, or sit at bytes 40-51 of a longer one.
    const uint8_t* masks = layout.MaskBytes ? p : data + 40;
    for (int i = 0; i < 3; ++i) {
      gdi::RGBQUAD& q = info.bmiColors[i];  // a mask's bytes in memory order
      q.rgbBlue = masks[4 * i];
      q.rgbGreen = masks[4 * i + 1];
      q.rgbRed = masks[4 * i + 2];
      q.rgbReserved = masks[4 * i + 3];
    }
    p += layout.MaskBytes;
  }
  const uint32_t entryBytes = layout.HeaderSize == 12 ? 3 : 4;
  // The masks occupy the first three entries, so colours start behind them; the loop's bound keeps
  // the writes within 256 entries.
  const uint32_t first = layout.Compression == gdi::BI_BITFIELDS ? 3 : 0;
  for (uint32_t i = 0; i < layout.ColorCount && first + i < 256; ++i) {
    gdi::RGBQUAD& q = info.bmiColors[first + i];
    q.rgbBlue = p[i * entryBytes];
    q.rgbGreen = p[i * entryBytes + 1];
    q.rgbRed = p[i * entryBytes + 2];
  }
  return gdi::CreateDIBitmap(gdi::GetScreenDC(), &h, gdi::CBM_INIT, data + layout.BitsOffset,
                             &info, gdi::DIB_RGB_COLORS);
}

std::vector<uint8_t> DibFromBitmap(gdi::HBITMAP bitmap) {
  gdi::BITMAP bm;
  if (!bitmap || gdi::GetObject(bitmap, sizeof bm, &bm) == 0 || bm.bmWidth <= 0 || bm.bmHeight <= 0)
    return {};
  gdi::BITMAPINFO info;
  info.bmiHeader.biWidth = bm.bmWidth;
  info.bmiHeader.biHeight = bm.bmHeight;
  info.bmiHeader.biBitCount = 24;
  info.bmiHeader.biCompression = gdi::BI_RGB;
  const size_t stride = ((size_t(bm.bmWidth) * 24 + 31) / 32) * 4;
  const size_t bitsSize = stride * size_t(bm.bmHeight);
  std::vector<uint8_t> out;
  out.reserve(40 + bitsSize);
  const gdi::BITMAPINFOHEADER& h = info.bmiHeader;
  PutU32(out, 40);
  PutU32(out, static_cast<uint32_t>(h.biWidth));
  PutU32(out, static_cast<uint32_t>(h.biHeight));
  // Two 16-bit fields in one write: planes 1 in the low half, bit count 24 in the high half.
  PutU32(out, 1u | 24u << 16);
  PutU32(out, gdi::BI_RGB);
  PutU32(out, static_cast<uint32_t>(bitsSize));
  PutU32(out, 3780);  // 96 dpi
  PutU32(out, 3780);
  PutU32(out, 0);
  PutU32(out, 0);
  // The ten writes above make exactly the 40 header bytes; the pixel area must exist before
  // GetDIBits writes into it.
  out.resize(40 + bitsSize);
  gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const int rows = gdi::GetDIBits(dc, bitmap, 0, static_cast<uint32_t>(bm.bmHeight), out.data() + 40,
                                  &info, gdi::DIB_RGB_COLORS);
  // Released before the result is tested, so the failure path does not leak it.
  gdi::DeleteDC(dc);
  if (rows == 0) return {};
  return out;
}

// ---- Text and metafile pictures ----

std::string ClipText(const uint8_t* data, size_t size) {
  if (data == nullptr) return std::string();
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data, 0, size));
  // Without a zero byte the whole block is the text.
  return std::string(reinterpret_cast<const char*>(data), end ? size_t(end - data) : size);
}

std::u16string ClipUnicodeText(const uint8_t* data, size_t size) {
  std::u16string out;
  if (data == nullptr) return out;
  // An odd last byte is ignored: 5 bytes give at most two characters.
  for (size_t i = 0; i + 1 < size; i += 2) {
    const char16_t c = static_cast<char16_t>(data[i] | data[i + 1] << 8);
    if (c == 0) break;
    out.push_back(c);
  }
  return out;
}

gdi::HENHMETAFILE MetafileFromMetafilePict(const uint8_t* data, size_t size) {
  // Testing size <= 12 first keeps size - 12 from wrapping and requires at least one byte of
  // metafile after the three fields.
  if (data == nullptr || size <= 12 || size - 12 > gdi::kMaxMetafileBytes)
    return gdi::HENHMETAFILE();
  gdi::METAFILEPICT pict;
  pict.mm = static_cast<int32_t>(ReadU32(data));
  pict.xExt = static_cast<int32_t>(ReadU32(data + 4));
  pict.yExt = static_cast<int32_t>(ReadU32(data + 8));
  return gdi::SetWinMetaFileBits(static_cast<uint32_t>(size - 12), data + 12, gdi::HDC(), &pict);
}

// Writes the 12 bytes of fields that MetafileFromMetafilePict reads, followed by the metafile
// unchanged; with an empty wmf the block is one that function refuses.
std::vector<uint8_t> MakeMetafilePict(int32_t mapMode, int32_t xExt, int32_t yExt,
                                      const std::vector<uint8_t>& wmf) {
  std::vector<uint8_t> out;
  PutU32(out, static_cast<uint32_t>(mapMode));
  PutU32(out, static_cast<uint32_t>(xExt));
  PutU32(out, static_cast<uint32_t>(yExt));
  out.insert(out.end(), wmf.begin(), wmf.end());
  return out;
}

}  // namespace qv::clip
