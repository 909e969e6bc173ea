// Reading TIFF files into a 1-bit or 24-bit bitmap.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/Tiff.h"
#include "formats/pictures/TiffCodecs.h"
#include "foundation/Streams.h"

namespace qv {

namespace {

using tiff_codecs::TCodecSetup;
using tiff_codecs::TRowResult;
using tiff_codecs::TRowStatus;

// Throws and never returns, so code after a failed check can rely on the condition it tested. The
// numeric code travels in the exception beside the sentence.
[[noreturn]] void FailTiff(TTiffError code, const char* sentence) {
  throw EPictureAbort(static_cast<int32_t>(code), std::string("TIFF: ") + sentence);
}

// Directories followed before the chain is taken as ended.
constexpr size_t kTiffMaxDirectories = 4096;
// Limits both the picture's sides and a tile's sides, and the limit itself is allowed. With sides
// this small, pixel and bit positions fit easily into the 64-bit arithmetic used below.
constexpr int64_t kTiffMaxSide = 65536;

// One 12-byte directory entry. The last four bytes stay undecoded because their meaning depends on
// Type and Count: they hold either the values themselves or the file offset of the values.
struct TTiffDirEntry {
  uint16_t Tag = 0;
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint8_t Value[4] = {};  // as in the file
};

// Bytes taken by one value of a field type. The result 0 marks an unknown type, and
// TTiffTags::Find then treats the tag as missing, so no later code multiplies by or steps over a
// size of 0.
size_t TiffTypeSize(uint16_t type) {
  switch (type) {
    case 1: case 2: case 6: case 7: return 1;
    case 3: case 8: return 2;
    case 4: case 9: case 11: return 4;
    case 5: case 10: case 12: return 8;
    default: return 0;
  }
}

// The file's bytes and its byte order; every read is checked by the caller with Fits.
class TTiffFileBytes {
 public:
  // Keeps a bare pointer, so the caller's buffer must outlive this object and the views made from
  // it. BigEndian has to be set before the first U16 or U32 call.
  TTiffFileBytes(const uint8_t* data, size_t size) : Data(data), Size(size) {}
  // Compares count with what is left after `at` instead of adding the two, so a huge offset or
  // count cannot wrap around and pass. A count of 0 exactly at the end fits.
  bool Fits(uint64_t at, uint64_t count) const { return at <= Size && count <= Size - at; }
  uint32_t U16(const uint8_t* p) const {
    return BigEndian ? static_cast<uint32_t>(p[0] << 8 | p[1]) : static_cast<uint32_t>(p[1] << 8 | p[0]);
  }
  // Puts the two 16-bit halves together in the file's order. The bytes 00 00 01 02 give 258 in a
  // big-endian file; a little-endian file stores 258 as 02 01 00 00.
  uint32_t U32(const uint8_t* p) const {
    return BigEndian ? U16(p) << 16 | U16(p + 2) : U16(p + 2) << 16 | U16(p);
  }
  const uint8_t* Data;
  size_t Size;
  bool BigEndian = false;
};

// The values of one tag: a view of their bytes in the file (or in the entry).
class TTiffValues {
 public:
  TTiffValues() = default;
  // The pointer may lead into the file's bytes or into an entry held by TTiffTags, so a view must
  // not outlive either of them.
  TTiffValues(const TTiffFileBytes* file, const uint8_t* p, uint32_t count, uint16_t type)
      : file_(file), p_(p), count_(count), type_(type) {}
  bool Present() const { return p_ != nullptr; }
  uint32_t Count() const { return p_ ? count_ : 0; }
  uint16_t Type() const { return type_; }
  const uint8_t* Bytes() const { return p_; }

  // The index-th value of an integer type (a rational as numerator / denominator), or `absent`.
  uint32_t At(uint32_t index, uint32_t absent) const {
    // Covers a missing tag and an index past the end alike, which lets callers ask for optional
    // values without testing first.
    if (!p_ || index >= count_) return absent;
    const uint8_t* p = p_ + size_t{index} * TiffTypeSize(type_);
    // Signed types are read as unsigned bit patterns. Text and floating-point types have a size,
    // so their tags count as present, yet they give `absent` here.
    switch (type_) {
      case 1: case 6: case 7: return p[0];
      case 3: case 8: return file_->U16(p);
      case 4: case 9: return file_->U32(p);
      case 5: case 10: {
        // A zero denominator is taken as 1 to avoid dividing by zero. The division drops the
        // fraction, so 7/2 reads as 3.
        const uint32_t denominator = file_->U32(p + 4);
        return file_->U32(p) / (denominator == 0 ? 1 : denominator);
      }
      default: return absent;
    }
  }

 private:
  const TTiffFileBytes* file_ = nullptr;
  const uint8_t* p_ = nullptr;
  uint32_t count_ = 0;
  uint16_t type_ = 0;
};

// The tags of the directory being read.
class TTiffTags {
 public:
  TTiffTags(const TTiffFileBytes& file, std::vector<TTiffDirEntry> entries)
      : file_(file), entries_(std::move(entries)) {}

  // The tag's values; none when the tag is missing, of a type without a size, or its values
  // do not fit inside the file.
  TTiffValues Find(uint16_t tag) const {
    // The first entry with the tag decides. If it is unusable, a later duplicate is not tried.
    for (const TTiffDirEntry& e : entries_) {
      if (e.Tag != tag) continue;
      const size_t size = TiffTypeSize(e.Type);
      if (size == 0 || e.Count == 0) return {};
      // Multiplied in 64 bits, since a 32-bit count times 8 could overflow and then pass the range
      // check.
      const uint64_t total = uint64_t{e.Count} * size;
      // Values of up to four bytes sit in the entry itself: two 16-bit numbers (4 bytes) are read
      // in place, while three (6 bytes) are looked up at the offset. The in-place view points into
      // entries_, which is why that vector must not change afterwards.
      if (total <= 4) return {&file_, e.Value, e.Count, e.Type};
      const uint32_t offset = file_.U32(e.Value);
      if (!file_.Fits(offset, total)) return {};
      return {&file_, file_.Data + offset, e.Count, e.Type};
    }
    return {};
  }

  bool Has(uint16_t tag) const { return Find(tag).Present(); }
  uint32_t First(uint16_t tag, uint32_t absent) const { return Find(tag).At(0, absent); }

  // The first `most` values of an array tag.
  std::vector<uint32_t> Array(uint16_t tag, uint64_t most) const {
    const TTiffValues values = Find(tag);
    // `most` keeps the result to the number of strips or tiles the picture needs, however many
    // values the tag claims. The result can also be shorter than `most`, so callers must check its
    // size before indexing.
    const uint32_t count = static_cast<uint32_t>(std::min<uint64_t>(values.Count(), most));
    std::vector<uint32_t> out(count);
    for (uint32_t i = 0; i < count; ++i) out[i] = values.At(i, 0);
    return out;
  }

  // Accepts one-byte types only and takes exactly Count bytes, so a terminating zero stored in the
  // file stays in the string.
  std::string Text(uint16_t tag) const {
    const TTiffValues values = Find(tag);
    if (!values.Present() || TiffTypeSize(values.Type()) != 1) return {};
    return std::string(reinterpret_cast<const char*>(values.Bytes()), values.Count());
  }

 private:
  const TTiffFileBytes& file_;
  std::vector<TTiffDirEntry> entries_;
};

// How decoded rows become bitmap pixels.
enum class TTiffConversion {
  None,     // the rows are left as they are
  Rgb8,     // 3 or 4 samples of 8 bits
  Rgb16,    // 3 or 4 samples of 16 bits: their high bytes
  Rgb555,   // one 16-bit sample of 5-5-5 RGB
  Palette,  // one sample of up to 8 bits through the colour map
  Grey,     // one sample of 8 or 4 bits
  Bilevel,  // one bit, into the 1-bit bitmap
  Cmyk,
  Lab,
  Grey16,   // uncompressed 16-bit grey
};

// What the tags say about the picture, after the adjustments in LoadFromBytes. TTiffRowWriter
// keeps a reference to it, so it must be complete before a writer is made and must outlive that
// writer.
struct TTiffRead {
  uint32_t Width = 0, Height = 0;
  uint32_t Samples = 1, Bits = 1, Photometric = 2, Planar = 1, Compression = 1, Predictor = 1;
  bool LookAtMolli = false;
  bool BigEndian = false;
  bool Spread = false;  // samples of fewer than 8 bits are spread to a byte each
  TTiffConversion Conversion = TTiffConversion::None;
  std::vector<gdi::RGBQUAD> Map;  // the colour map (blue, green, red)
};

// Reads a packed sample, most significant bit first, by walking its bits. With 4-bit samples,
// index 3 starts at bit 12 and gives the low half of the second byte. Samples may cross byte
// boundaries, as 3-bit or 5-bit ones do.
uint32_t TiffSampleAt(const uint8_t* row, size_t index, uint32_t bits) {
  uint32_t v = 0;
  size_t bit = index * bits;
  for (uint32_t k = 0; k < bits; ++k, ++bit) v = v << 1 | ((row[bit / 8] >> (7 - bit % 8)) & 1u);
  return v;
}

// Clamps a linear channel and applies a square root as its gamma curve: 0.25 becomes 128. The
// factor 256 cannot reach 256 in the result because values of 1 and above have already returned.
uint8_t TiffLabChannel(double v) {
  if (v <= 0) return 0;
  if (v >= 1) return 255;
  return static_cast<uint8_t>(static_cast<int>(256 * std::sqrt(v)));
}

// Converts one L, a, b triple by way of x, y, z to the blue, green, red order of the bitmap. L is
// scaled from 0..255 to 0..100 first.
void TiffLabToBgr(uint8_t lByte, uint8_t aByte, uint8_t bByte, uint8_t* out) {
  // Maps a signed byte onto -100..100. The value -128 is counted as +128, so the inputs run from
  // -127 (giving -100) to 128 (giving 100), and a byte of 0 gives about -0.4.
  const auto signedScaled = [](uint8_t byte) {
    int v = static_cast<int8_t>(byte);
    if (v == -128) v = 128;
    return (v + 127) * 200.0 / 255.0 - 100.0;
  };
  const double l = lByte * 100.0 / 255.0;
  const double a = signedScaled(aByte);
  const double b = signedScaled(bByte);
  double x, y, z;
  // The cube law holds for lighter colours and a straight line for the darkest ones. The two meet
  // at this threshold, where both give y of about 0.00886, so no visible step appears between
  // them.
  if (l >= 7.9996) {
    const double fy = (l + 16) / 116;
    const double fx = fy + a / 500;
    const double fz = fy - b / 200;
    x = fx * fx * fx;
    y = fy * fy * fy;
    z = fz * fz * fz;
  } else {
    y = l / 903.3;
    x = y + a / 3893.5;
    z = y - b / 1557.4;
  }
  out[2] = TiffLabChannel(2.69 * x - 1.276 * y - 0.414 * z);
  out[1] = TiffLabChannel(-1.022 * x + 1.978 * y + 0.044 * z);
  out[0] = TiffLabChannel(0.061 * x - 0.224 * y + 1.163 * z);
}

// Copies `count` bits from the start of src to dst from bit dstBit on (most significant first).
void CopyTiffBits(uint8_t* dst, int64_t dstBit, const uint8_t* src, int64_t count, bool invert) {
  const uint8_t flip = invert ? 0xFF : 0;
  // When the target starts on a byte boundary, whole bytes are copied and only the tail needs
  // masking. This covers every strip row and the tiles whose column is a multiple of 8.
  if (dstBit % 8 == 0) {
    uint8_t* d = dst + dstBit / 8;
    const int64_t whole = count / 8;
    for (int64_t i = 0; i < whole; ++i) d[i] = src[i] ^ flip;
    const int rest = static_cast<int>(count % 8);
    if (rest) {
      // Selects the top `rest` bits: for 3, 0xFF00 >> 3 is 0x1FE0, whose low byte is 0xE0. The
      // other five bits of the destination byte keep their value.
      const uint8_t mask = static_cast<uint8_t>(0xFF00 >> rest);
      d[whole] = static_cast<uint8_t>((d[whole] & ~mask) | ((src[whole] ^ flip) & mask));
    }
    return;
  }
  // The target starts inside a byte, as with a second tile when tiles are 12 pixels wide. Bits are
  // set or cleared one at a time so that the neighbouring tile's pixels in the shared byte
  // survive.
  for (int64_t i = 0; i < count; ++i) {
    const int bit = ((src[i / 8] >> (7 - i % 8)) & 1) ^ (invert ? 1 : 0);
    const int64_t at = dstBit + i;
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (at % 8));
    dst[at / 8] = static_cast<uint8_t>(bit ? dst[at / 8] | mask : dst[at / 8] & ~mask);
  }
}

// Turns decoded rows into bitmap pixels: the steps after decompression, then the conversion.
class TTiffRowWriter {
 public:
  // `pixels` is the full width of a strip or tile, including tile columns that lie outside the
  // picture, because the predictor and the spreading work on whole rows. samplesPerRowPixel is 1
  // when each plane has its own rows.
  TTiffRowWriter(const TTiffRead& read, int32_t pixels, int32_t samplesPerRowPixel)
      : read_(read), pixels_(pixels), rowSamples_(samplesPerRowPixel) {
    if (read.Spread) spread_.resize(static_cast<size_t>(pixels) * static_cast<size_t>(rowSamples_));
  }

  // Undoes the predictor on a decoder-owned row.
  void UndoPredictor(uint8_t* row) const {
    // Only LZW rows (compression 5) carry differences that are undone here. Writable is null for
    // rows handed out in place, which must not be changed since they are the caller's file bytes.
    if (read_.Predictor != 2 || read_.Compression != 5 || !row) return;
    const size_t n = static_cast<size_t>(pixels_);
    const size_t s = static_cast<size_t>(rowSamples_);
    if (read_.Bits == 8 && (s == 1 || s == 3 || s == 4)) {
      // Each sample is stored as its difference from the same sample of the pixel to the left,
      // modulo 256. Going left to right matters, because row[i - s] must already be restored: with
      // one sample, 10, 5, 250 becomes 10, 15, 9.
      for (size_t i = s; i < n * s; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - s]);
    } else if (read_.Bits == 16 && s == 3) {
      // Sixteen-bit differences are added as whole numbers in the file's byte order so that the
      // carry reaches the high byte. The sum is written back in the same order, as Convert expects
      // it.
      const int hi = read_.BigEndian ? 0 : 1;
      for (size_t i = 3; i < n * 3; ++i) {
        uint8_t* p = row + i * 2;
        const uint8_t* q = row + (i - 3) * 2;
        const unsigned v = static_cast<unsigned>(p[hi] << 8 | p[1 - hi]) + static_cast<unsigned>(q[hi] << 8 | q[1 - hi]);
        p[hi] = static_cast<uint8_t>(v >> 8);
        p[1 - hi] = static_cast<uint8_t>(v);
      }
    }
  }

  // The samples of a row after spreading (and the grey ×16).
  const uint8_t* Samples(const uint8_t* row) {
    if (!read_.Spread) return row;
    for (size_t i = 0; i < spread_.size(); ++i) spread_[i] = static_cast<uint8_t>(TiffSampleAt(row, i, read_.Bits));
    if (read_.Bits == 4 && (read_.Photometric == 0 || read_.Photometric == 1))
      for (uint8_t& v : spread_) v = static_cast<uint8_t>(v * 16);
    return spread_.data();
  }

  // Writes `count` pixels of the row's samples to the bitmap row from column x0 on.
  void Convert(const uint8_t* s, uint8_t* out, int32_t x0, int32_t count) const {
    const bool littleEndian = !read_.BigEndian;
    const size_t spp = static_cast<size_t>(rowSamples_);
    // The 1-bit bitmap cannot be addressed by whole pixels, so Bilevel keeps the row start and
    // passes x0 on as a bit position. The other conversions write three bytes a pixel.
    uint8_t* o = read_.Conversion == TTiffConversion::Bilevel ? out : out + static_cast<size_t>(x0) * 3;
    switch (read_.Conversion) {
      case TTiffConversion::Rgb8:
        // Swaps red, green, blue into the bitmap's blue, green, red. Stepping by spp passes over a
        // fourth sample, which is ignored.
        for (int32_t x = 0; x < count; ++x, o += 3, s += spp) {
          o[0] = s[2];
          o[1] = s[1];
          o[2] = s[0];
        }
        break;
      case TTiffConversion::Rgb16: {
        // Offset of the high byte within each 16-bit sample; the low byte is dropped.
        const int hi = littleEndian ? 1 : 0;
        for (int32_t x = 0; x < count; ++x, o += 3, s += spp * 2) {
          o[0] = s[4 + hi];
          o[1] = s[2 + hi];
          o[2] = s[hi];
        }
        break;
      }
      case TTiffConversion::Rgb555:
        for (int32_t x = 0; x < count; ++x, o += 3, s += 2) {
          // Red is in bits 10 to 14, green in 5 to 9, blue in 0 to 4, and the top bit is ignored.
          // Each is multiplied by 8, so 0x7C1F gives red 248, green 0, blue 248.
          const unsigned w = littleEndian ? (s[1] << 8 | s[0]) : (s[0] << 8 | s[1]);
          o[2] = static_cast<uint8_t>((w >> 10 & 31) * 8);
          o[1] = static_cast<uint8_t>((w >> 5 & 31) * 8);
          o[0] = static_cast<uint8_t>((w & 31) * 8);
        }
        break;
      case TTiffConversion::Palette:
        for (int32_t x = 0; x < count; ++x, o += 3) {
          // Spread and 8-bit samples have a byte each; the rest, such as 1-bit palette pictures,
          // are still packed and must be picked out of the row.
          const uint32_t index = read_.Spread || read_.Bits == 8 ? s[x] : TiffSampleAt(s, static_cast<size_t>(x), read_.Bits);
          const gdi::RGBQUAD& c = read_.Map[std::min<size_t>(index, read_.Map.size() - 1)];
          o[0] = c.rgbBlue;
          o[1] = c.rgbGreen;
          o[2] = c.rgbRed;
        }
        break;
      case TTiffConversion::Grey:
        for (int32_t x = 0; x < count; ++x, o += 3) {
          // Photometric 0 means that 0 is white, so the value is turned round. A 4-bit sample
          // arrives here already multiplied by 16.
          const uint8_t v = read_.Photometric == 0 ? static_cast<uint8_t>(255 - s[x]) : s[x];
          o[0] = o[1] = o[2] = v;
        }
        break;
      case TTiffConversion::Bilevel:
        // CCITT rows come from the decoder with 1 for white, which already matches the bitmap's
        // palette, so they are never inverted here.
        CopyTiffBits(out, x0, s, count,
                     read_.Photometric == 0 && !tiff_codecs::IsCcittCompression(read_.Compression));
        break;
      case TTiffConversion::Cmyk:
        for (int32_t x = 0; x < count; ++x, o += 3, s += 4) {
          // Black scales down what the other inks leave. With cyan 55 and black 155, red is 200 *
          // 100 / 255 = 78.
          const int k = 255 - s[3];
          o[2] = static_cast<uint8_t>((255 - s[0]) * k / 255);
          o[1] = static_cast<uint8_t>((255 - s[1]) * k / 255);
          o[0] = static_cast<uint8_t>((255 - s[2]) * k / 255);
        }
        break;
      case TTiffConversion::Lab:
        for (int32_t x = 0; x < count; ++x, o += 3, s += 3) TiffLabToBgr(s[0], s[1], s[2], o);
        break;
      case TTiffConversion::Grey16:
        for (int32_t x = 0; x < count; ++x, o += 3, s += 2) {
          uint32_t v = littleEndian ? (s[1] << 8 | s[0]) : (s[0] << 8 | s[1]);
          if (read_.Photometric == 0) v = 65535 - v;
          // A shift of 8 keeps the high byte of a full 16-bit value. The shift of 4 suits data
          // that uses only 12 bits, where 4095 becomes 255.
          o[0] = o[1] = o[2] = static_cast<uint8_t>(v >> (read_.LookAtMolli ? 4 : 8));
        }
        break;
      case TTiffConversion::None: break;
    }
  }

 private:
  const TTiffRead& read_;
  int32_t pixels_;
  int32_t rowSamples_;
  std::vector<uint8_t> spread_;
};

// Chooses the conversion from photometric, samples, bits and compression, in that order of
// parameters. Anything not listed gives None, for which LoadFromBytes decodes no rows. Code
// further on relies on these limits, for example on a palette having at most 8 bits.
TTiffConversion TiffConversionOf(uint32_t p, uint32_t s, uint32_t b, uint32_t compression) {
  using C = TTiffConversion;
  const bool grey = p == 0 || p == 1;
  if (p == 2 && (s == 3 || s == 4) && b == 8) return C::Rgb8;
  if (p == 2 && (s == 3 || s == 4) && b == 16) return C::Rgb16;
  if (p == 2 && s == 1 && b == 16) return C::Rgb555;
  if (p == 3 && s == 1 && b >= 1 && b <= 8) return C::Palette;
  if (grey && s == 1 && (b == 8 || b == 4)) return C::Grey;
  if (grey && s == 1 && b == 1) return C::Bilevel;
  if (p == 5 && s == 4 && b == 8) return C::Cmyk;
  if (p == 8 && s == 3 && b == 8) return C::Lab;
  if (grey && s == 1 && b == 16 && compression == 1) return C::Grey16;
  return C::None;
}

// The bytes of one strip or tile: from its offset, its byte count of them, or up to the end of
// the file when the count is missing or 0 (never past the end).
void TiffDataView(const TTiffFileBytes& file, const std::vector<uint32_t>& offsets,
                  const std::vector<uint32_t>& counts, size_t index, const uint8_t*& data, size_t& size) {
  const uint32_t offset = offsets[index];
  // An offset outside the file gives an empty view rather than an error, so one bad strip or tile
  // does not stop the others from being read.
  if (offset >= file.Size) {
    data = file.Data;
    size = 0;
    return;
  }
  data = file.Data + offset;
  size = file.Size - offset;
  if (index < counts.size() && counts[index] != 0) size = std::min<size_t>(size, counts[index]);
}

}  // namespace

// Reads from the stream's current position to its end, not from its start. The buffer is then cut
// to the count that Read returned, so that a short read leaves no made-up bytes behind.
void TTiffImage::LoadFromStream(TStream& stream) {
  const int64_t left = int64_t{stream.TotalSize()} - stream.CurrentPosition();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  if (!bytes.empty())
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
  LoadFromBytes(bytes.data(), bytes.size());
}

// Works in a fixed order: byte order, directory, tags, checks of the size and layout, then the
// bitmap and its rows. A failure before the rows are decoded throws without touching the picture
// held so far.
void TTiffImage::LoadFromBytes(const uint8_t* data, size_t size) {
  TTiffFileBytes file(data, size);
  // The minimum of 8 bytes also covers the read of the first directory offset at bytes 4 to 7.
  if (size < 8 || !((data[0] == 'I' && data[1] == 'I') || (data[0] == 'M' && data[1] == 'M')))
    FailTiff(TTiffError::Header, "not a TIFF byte-order mark");
  file.BigEndian = data[0] == 'M';

  // The directory chain: the last directory that lies whole inside the file is read. A
  // directory seen before, or one past the cap, ends the chain.
  uint32_t last = 0, lastCount = 0;
  bool found = false;
  std::set<uint32_t> visited;
  uint32_t offset = file.U32(data + 4);
  // Inserting into `visited` is part of the condition: it fails on an offset met before, so a
  // chain A, B, A stops with B as the last directory.
  while (offset != 0 && visited.size() < kTiffMaxDirectories && visited.insert(offset).second) {
    if (!file.Fits(offset, 2)) break;
    const uint32_t count = file.U16(data + offset);
    // `last` is updated only after the entries are known to fit, so a cut-off directory leaves the
    // previous one selected.
    if (!file.Fits(uint64_t{offset} + 2, uint64_t{count} * 12)) break;
    last = offset;
    lastCount = count;
    found = true;
    const uint64_t next = uint64_t{offset} + 2 + uint64_t{count} * 12;
    // When the link to the next directory lies past the end of the file, 0 ends the chain but
    // keeps the current directory.
    offset = file.Fits(next, 4) ? file.U32(data + next) : 0;
  }
  if (!found) FailTiff(TTiffError::NoDirectory, "no image file directory inside the file");
  std::vector<TTiffDirEntry> entries(lastCount);
  for (uint32_t i = 0; i < lastCount; ++i) {
    const uint8_t* p = data + last + 2 + size_t{i} * 12;
    entries[i].Tag = static_cast<uint16_t>(file.U16(p));
    entries[i].Type = static_cast<uint16_t>(file.U16(p + 2));
    entries[i].Count = file.U32(p + 4);
    std::memcpy(entries[i].Value, p + 8, 4);
  }
  const TTiffTags tags(file, std::move(entries));

  TTiffRead read;
  read.BigEndian = file.BigEndian;
  read.Width = tags.First(256, 0);
  read.Height = tags.First(257, 0);
  read.Samples = tags.First(277, 1);
  read.Bits = tags.First(258, 1);
  const TTiffValues bits = tags.Find(258);
  // One bit depth is used for all samples, so the values must agree: 8, 8, 8 passes and 5, 6, 5
  // fails.
  for (uint32_t i = 1; i < bits.Count(); ++i)
    if (bits.At(i, 0) != read.Bits) FailTiff(TTiffError::BitsPerSample, "samples of different sizes");
  // The default means that all rows are in a single strip; it is cut down to the height before
  // use.
  uint32_t rowsPerStrip = tags.First(278, 0xFFFFFFFF);
  // -1 stands for a missing tag. One positive side is enough to make the picture tiled, and the
  // check further down then rejects the other side if it is missing or 0.
  const int64_t tileWidth = tags.Has(322) ? int64_t{tags.First(322, 0)} : -1;
  const int64_t tileLength = tags.Has(323) ? int64_t{tags.First(323, 0)} : -1;
  const bool tiled = tileWidth > 0 || tileLength > 0;
  read.Photometric = tags.First(262, 2);
  read.Planar = tags.First(284, 1);
  read.Compression = tags.First(259, 1);
  read.Predictor = tags.First(317, 1);
  const uint32_t t4Options = tags.First(292, 0);
  const uint32_t fillOrder = tags.First(266, 1);
  const std::string software = tags.Text(305);
  read.LookAtMolli = software.compare(0, 15, "Look@Molli v1.1") == 0;

  const bool ccitt = tiff_codecs::IsCcittCompression(read.Compression);
  // One-bit pictures whose photometric is 2, which is also the default for a missing tag, are
  // taken as 0, white is zero. This must come before the conversion is chosen, as no conversion
  // exists for 2 with one bit.
  if (read.Samples == 1 && read.Bits == 1 && read.Photometric == 2 && read.Compression >= 1 &&
      read.Compression <= 4)
    read.Photometric = 0;
  read.Conversion = TiffConversionOf(read.Photometric, read.Samples, read.Bits, read.Compression);
  // Grey conversion reads one byte per sample, so 4-bit rows are always spread. One-bit rows stay
  // packed for the bilevel copy.
  read.Spread = read.Bits == 4 || (!ccitt && read.Bits >= 2 && read.Bits <= 7);
  if (read.Conversion == TTiffConversion::Palette) {
    // Entries the ColorMap does not hold are black.
    const uint32_t n = 1u << read.Bits;
    read.Map.resize(n);
    // The map stores all reds, then all greens, then all blues, as 16-bit values whose high byte
    // is kept. With 4 bits, the green of entry 5 is value 16 + 5 = 21.
    const TTiffValues map = tags.Find(320);
    for (uint32_t i = 0; i < n; ++i) {
      read.Map[i].rgbRed = static_cast<uint8_t>((map.At(i, 0) & 0xFFFF) >> 8);
      read.Map[i].rgbGreen = static_cast<uint8_t>((map.At(n + i, 0) & 0xFFFF) >> 8);
      read.Map[i].rgbBlue = static_cast<uint8_t>((map.At(2 * n + i, 0) & 0xFFFF) >> 8);
    }
  }

  if (read.Width == 0 || read.Height == 0) FailTiff(TTiffError::EmptyImage, "the width or height is 0");
  if (read.Width > kTiffMaxSide || read.Height > kTiffMaxSide ||
      int64_t{read.Width} * read.Height > MaxPicturePixels())
    FailTiff(TTiffError::TooLarge, "the picture has too many pixels");
  const int32_t width = static_cast<int32_t>(read.Width);
  const int32_t height = static_cast<int32_t>(read.Height);
  if (tiled) {
    if (!tags.Has(324)) FailTiff(TTiffError::NoOffsets, "tiles without offsets");
    if (read.Planar == 2) FailTiff(TTiffError::PlanarTiles, "separate planes in tiles");
    if (tileWidth <= 0 || tileLength <= 0 || tileWidth > kTiffMaxSide || tileLength > kTiffMaxSide)
      FailTiff(TTiffError::TileSize, "a tile side is 0 or too large");
  } else if (!tags.Has(273)) {
    FailTiff(TTiffError::NoOffsets, "strips without offsets");
  }

  const bool oneBit = read.Conversion == TTiffConversion::Bilevel;
  std::vector<gdi::RGBQUAD> colors;
  // Index 0 is black and 1 is white, the meaning that the bilevel rows have after CopyTiffBits.
  if (oneBit) colors = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  std::unique_ptr<TBitmap> bitmap = NewDibBitmap(width, height, oneBit ? 1 : 24, colors);
  if (!bitmap) FailTiff(TTiffError::BitmapMemory, "the bitmap could not be made");
  uint8_t* top = bitmap->ScanLine(0);
  const int64_t step = bitmap->RowStep();
  const auto bitmapRow = [&](int64_t y) { return top + y * step; };

  // Assign has to run first, because FailTiff throws and nothing after it is reached.
  const auto failRow = [&] {
    Assign(bitmap.get());  // the rows decoded so far stay
    FailTiff(TTiffError::LzwData, "invalid LZW data");
  };

  const bool planes = !tiled && read.Planar == 2;
  // Combinations that are not converted leave the bitmap as it is: nothing is decoded.
  const bool decode = read.Conversion != TTiffConversion::None &&
                      (!planes || (read.Conversion == TTiffConversion::Rgb8 && read.Samples == 3));
  if (decode) {
    TCodecSetup setup;
    setup.Compression = read.Compression;
    setup.T4Options = t4Options;
    setup.LsbFirst = fillOrder == 2;
    const auto rowBytesOf = [&](int64_t pixels, int64_t samples) {
      // Rounds up to whole bytes, since each row starts on a byte: 10 one-bit pixels take (10 + 7)
      // / 8 = 2 bytes.
      return static_cast<size_t>((pixels * samples * read.Bits + 7) / 8);
    };
    if (tiled) {
      // Rounds up so that partly covered tiles count: a width of 100 with tiles of 64 needs 2
      // across.
      const int64_t across = (width + tileWidth - 1) / tileWidth;
      const int64_t down = (height + tileLength - 1) / tileLength;
      const std::vector<uint32_t> offsets = tags.Array(324, uint64_t(across * down));
      const std::vector<uint32_t> counts = tags.Array(325, uint64_t(across * down));
      setup.Pixels = static_cast<int32_t>(tileWidth);
      setup.RowBytes = rowBytesOf(tileWidth, read.Samples);
      TTiffRowWriter writer(read, setup.Pixels, static_cast<int32_t>(read.Samples));
      int64_t column = 0, row = 0;
      // Follows the offsets actually present. If there are fewer than the grid needs, the
      // remaining tiles are left undrawn; there are never more, so `row` stays inside the picture.
      for (size_t t = 0; t < offsets.size(); ++t) {
        const uint8_t* bytes = nullptr;
        size_t byteCount = 0;
        TiffDataView(file, offsets, counts, t, bytes, byteCount);
        auto decoder = tiff_codecs::MakeRowDecoder(setup, bytes, byteCount);
        // Tiles at the right and bottom edges stick out of the picture, so their extra pixels are
        // decoded but not written. For a width of 100 and tiles of 64, the second tile shows 36
        // columns.
        const int32_t visible = static_cast<int32_t>(std::min<int64_t>(tileWidth, width - column));
        const int64_t rows = std::min<int64_t>(tileLength, height - row);
        for (int64_t r = 0; r < rows; ++r) {
          const TRowResult result = decoder->Next();
          if (result.Status == TRowStatus::Failed) failRow();
          // Data that ends early only cuts this tile short; the next tile starts with its own
          // decoder.
          if (result.Status == TRowStatus::NoMore) break;
          writer.UndoPredictor(result.Writable);
          writer.Convert(writer.Samples(result.Bytes), bitmapRow(row + r), static_cast<int32_t>(column), visible);
        }
        column += tileWidth;
        if (column >= width) {
          column = 0;
          row += tileLength;
        }
      }
    } else {
      // Must precede the division below, where 0 rows per strip would divide by zero.
      if (rowsPerStrip == 0 || rowsPerStrip > read.Height) rowsPerStrip = read.Height;
      // Rounds up, and the last strip may be shorter: 100 rows in strips of 30 make 4 strips, the
      // last with 10 rows.
      const int64_t strips = (int64_t{height} + rowsPerStrip - 1) / rowsPerStrip;
      const int64_t planeCount = planes ? 3 : 1;
      const std::vector<uint32_t> offsets = tags.Array(273, uint64_t(strips * planeCount));
      const std::vector<uint32_t> counts = tags.Array(279, uint64_t(strips * planeCount));
      setup.Pixels = width;
      setup.RowBytes = rowBytesOf(width, planes ? 1 : read.Samples);
      TTiffRowWriter writer(read, width, planes ? 1 : static_cast<int32_t>(read.Samples));
      for (int64_t s = 0; s < strips; ++s) {
        const int64_t first = s * rowsPerStrip;
        const int64_t rows = std::min<int64_t>(rowsPerStrip, height - first);
        if (!planes) {
          // Offsets are in strip order, so once one is missing all later ones are too.
          if (size_t(s) >= offsets.size()) break;
          const uint8_t* bytes = nullptr;
          size_t byteCount = 0;
          TiffDataView(file, offsets, counts, size_t(s), bytes, byteCount);
          auto decoder = tiff_codecs::MakeRowDecoder(setup, bytes, byteCount);
          for (int64_t r = 0; r < rows; ++r) {
            const TRowResult result = decoder->Next();
            if (result.Status == TRowStatus::Failed) failRow();
            if (result.Status == TRowStatus::NoMore) break;
            writer.UndoPredictor(result.Writable);
            writer.Convert(writer.Samples(result.Bytes), bitmapRow(first + r), 0, width);
          }
          continue;
        }
        // Separate planes: the strip of each plane, rows interleaved into blue, green, red.
        std::unique_ptr<tiff_codecs::TRowDecoder> decoders[3];
        for (int64_t p = 0; p < 3; ++p) {
          // Offsets list all strips of the first plane, then those of the second and third. With 4
          // strips, strip 1 of plane 2 is at 2 * 4 + 1 = 9.
          const size_t index = size_t(p * strips + s);
          const uint8_t* bytes = nullptr;
          size_t byteCount = 0;
          if (index < offsets.size()) TiffDataView(file, offsets, counts, index, bytes, byteCount);
          decoders[p] = tiff_codecs::MakeRowDecoder(setup, bytes, byteCount);
        }
        for (int64_t r = 0; r < rows; ++r) {
          uint8_t* out = bitmapRow(first + r);
          for (int p = 0; p < 3; ++p) {
            const TRowResult result = decoders[p]->Next();
            if (result.Status == TRowStatus::Failed) failRow();
            // Goes on with the other planes instead of leaving the loop, so a plane that ends
            // early does not hold back the rest.
            if (result.Status == TRowStatus::NoMore) continue;
            writer.UndoPredictor(result.Writable);
            // Planes come as red, green, blue; 2 - p puts plane 0 into byte 2 of the pixel, which
            // is red in the bitmap.
            for (int32_t x = 0; x < width; ++x) out[x * 3 + 2 - p] = result.Bytes[x];
          }
        }
      }
    }
  }
  // Reached also when nothing was decoded or some data ended early, so such files give a bitmap of
  // the right size without an exception.
  Assign(bitmap.get());
}

}  // namespace qv
