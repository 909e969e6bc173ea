// The pixels of a PNG file: validating the header, undoing and choosing row filters, Adam7,
// converting rows into the bitmap's scan lines and back.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "foundation/ZStreams.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/PngChunks.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

struct TAdam7Pass {
  // First column and row of a pass in each 8 x 8 block, and the distance to its next ones. In a
  // picture 10 wide the first pass takes columns 0 and 8.
  int32_t FirstX, FirstY, StepX, StepY;
};
constexpr TAdam7Pass kAdam7[7] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                  {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};

[[noreturn]] void Fail(TPngError code, const char* sentence) {
  RaisePngError(static_cast<int32_t>(code), sentence);
}

// The colour types and depths PNG allows.
void CheckHeader(const TChunkIHDR& h) {
  // Comes first because the accessors read missing bytes as 0, and a short header would otherwise
  // be refused under the wrong code.
  if (h.Data.Size() != 13) Fail(TPngError::HeaderLength, "IHDR is not 13 bytes long");
  const uint32_t w = h.Width(), ht = h.Height();
  if (w == 0 || ht == 0) Fail(TPngError::EmptySize, "a zero width or height");
  // The product needs 64 bits: 65536 x 65536 is 2^32, which wraps to 0 in 32.
  if (w > 65536 || ht > 65536 || uint64_t{w} * ht > static_cast<uint64_t>(MaxPicturePixels()))
    Fail(TPngError::TooLarge, "the picture has too many pixels");
  const int d = h.BitDepth();
  bool ok = false;
  switch (h.ColorType()) {
    case 0: ok = d == 1 || d == 2 || d == 4 || d == 8 || d == 16; break;
    case 3: ok = d == 1 || d == 2 || d == 4 || d == 8; break;
    case 2: case 4: case 6: ok = d == 8 || d == 16; break;
    default: Fail(TPngError::ColorType, "an unknown colour type");
  }
  if (!ok) Fail(TPngError::BitDepth, "a bit depth the colour type does not allow");
  if (h.InterlaceMethod() > 1) Fail(TPngError::Interlace, "an unknown interlace method");
}

int BitmapBits(int colorType, int depth) {
  if (colorType == 2 || colorType == 6) return 24;
  return depth == 1 ? 1 : depth <= 4 ? 4 : 8;
}

// Picks whichever of left (a), above (b) and upper left (c) is nearest to a + b - c. Ties go to a,
// then b, and reader and writer must agree on that. For 10, 20, 10 the estimate is 20, so b is
// returned. Int arithmetic keeps the estimate from wrapping.
uint8_t PaethPredictor(int a, int b, int c) {
  const int p = a + b - c;
  const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<uint8_t>(a);
  return static_cast<uint8_t>(pb <= pc ? b : c);
}

// Reads exactly count bytes unless the data ends (false) or is damaged (raises).
bool ReadRow(TZDecompressionStream& z, uint8_t* into, int64_t count) {
  int64_t got = 0;
  // One Read may give fewer bytes than asked, hence the loop. A row cut off partway also returns
  // false, and the caller drops it.
  while (got < count) {
    const int32_t n = z.Read(into + got, static_cast<int32_t>(count - got));
    if (n < 0) Fail(TPngError::ZlibData, "the image data is damaged");
    if (n == 0) return false;
    got += n;
  }
  return true;
}

// Converts a row of w pixels (filter byte removed) into w pixels of the bitmap's format.
class TRowConverter {
 public:
  TRowConverter(int colorType, int depth, const uint8_t* gamma)
      : colorType_(colorType), depth_(depth), gamma_(gamma) {}

  void Convert(const uint8_t* src, uint8_t* dst, int64_t w, int64_t rowBytes) const {
    switch (colorType_) {
      case 0:
      case 3:
        if (depth_ == 2) {
          for (int64_t x = 0; x < w; x += 2) {
            // Two samples go to one output byte, the left one in the high nibble. The source byte
            // 0x1B holds 0, 1, 2, 3 and becomes 0x05, 0xAF. With an odd width the last low nibble
            // is 0.
            const int hi = (src[x / 4] >> (6 - 2 * (x % 4))) & 3;
            const int lo = x + 1 < w ? (src[(x + 1) / 4] >> (6 - 2 * ((x + 1) % 4))) & 3 : 0;
            dst[x / 2] = static_cast<uint8_t>((5 * hi) << 4 | 5 * lo);
          }
        } else if (depth_ == 16) {
          for (int64_t x = 0; x < w; ++x) dst[x] = src[2 * x];
        } else {
          std::memcpy(dst, src, static_cast<size_t>(rowBytes));
        }
        break;
      case 4: {
        const int step = depth_ / 4;  // grey and alpha: 2 or 4 bytes
        for (int64_t x = 0; x < w; ++x) dst[x] = src[x * step];
        break;
      }
      case 2:
      case 6: {
        const int sample = depth_ / 8;
        const int pixel = sample * (colorType_ == 2 ? 3 : 4);
        for (int64_t x = 0; x < w; ++x) {
          const uint8_t* s = src + x * pixel;
          // Offsets in whole samples reach the first byte of each, which at 16 bits is the high
          // byte: an RGBA pixel then has red at 0, green at 2, blue at 4 and alpha at 6.
          int r = gamma_[s[0]], g = gamma_[s[sample]], b = gamma_[s[2 * sample]];
          if (colorType_ == 6) {
            const int a = s[3 * sample];
            r = (a * r + 255 * (255 - a)) / 255;
            g = (a * g + 255 * (255 - a)) / 255;
            b = (a * b + 255 * (255 - a)) / 255;
          }
          dst[3 * x] = static_cast<uint8_t>(b);
          dst[3 * x + 1] = static_cast<uint8_t>(g);
          dst[3 * x + 2] = static_cast<uint8_t>(r);
        }
        break;
      }
    }
  }

 private:
  int colorType_, depth_;
  const uint8_t* gamma_;
};

// Pixel k of a converted row (bitmap format of bits per pixel) to column x of a scan line.
void PlacePixel(const uint8_t* from, int64_t k, uint8_t* line, int64_t x, int bits) {
  switch (bits) {
    case 1: {
      const int v = (from[k / 8] >> (7 - k % 8)) & 1;
      const int shift = static_cast<int>(7 - x % 8);
      // Clears the one target bit and sets it anew, since other bits of the byte may hold pixels
      // of earlier passes. Column 10 is bit 5 of byte 1.
      line[x / 8] = static_cast<uint8_t>((line[x / 8] & ~(1 << shift)) | v << shift);
      break;
    }
    case 4: {
      const int v = (from[k / 2] >> (k % 2 ? 0 : 4)) & 15;
      const int shift = x % 2 ? 0 : 4;
      line[x / 2] = static_cast<uint8_t>((line[x / 2] & ~(15 << shift)) | v << shift);
      break;
    }
    case 8: line[x] = from[k]; break;
    default: std::memcpy(line + 3 * x, from + 3 * k, 3); break;
  }
}

}  // namespace

// Works from left to right in place: the left neighbour read for byte i must already be restored,
// and prior must be the restored row above, not its filtered bytes. Sums wrap modulo 256, so 200 +
// 100 gives 44.
bool UnfilterPngRow(uint8_t ft, uint8_t* row, const uint8_t* prior, size_t count, int bpp) {
  const size_t b = static_cast<size_t>(bpp);
  switch (ft) {
    case 0: break;
    case 1:
      for (size_t i = b; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + row[i - b]);
      break;
    case 2:
      for (size_t i = 0; i < count; ++i) row[i] = static_cast<uint8_t>(row[i] + prior[i]);
      break;
    case 3:
      for (size_t i = 0; i < count; ++i) {
        const int left = i >= b ? row[i - b] : 0;
        row[i] = static_cast<uint8_t>(row[i] + ((left + prior[i]) >> 1));
      }
      break;
    case 4:
      for (size_t i = 0; i < count; ++i) {
        const int left = i >= b ? row[i - b] : 0;
        const int upLeft = i >= b ? prior[i - b] : 0;
        row[i] = static_cast<uint8_t>(row[i] + PaethPredictor(left, prior[i], upLeft));
      }
      break;
    default: return false;
  }
  return true;
}

namespace {

// Positions j (from the fifth byte on) where bytes j - 4 .. j are all equal.
int64_t RunScore(const uint8_t* bytes, size_t count) {
  int64_t score = 0;
  size_t run = 1;
  for (size_t j = 1; j < count; ++j) {
    run = bytes[j] == bytes[j - 1] ? run + 1 : 1;
    if (run >= 5) ++score;
  }
  return score;
}

}  // namespace

// Tries each candidate on the whole row and keeps the one with the most long runs of equal bytes,
// which zlib packs well. With bpp 1 and a zero prior, the row 1, 2, ... 10 scores 0 raw and 6 as
// Sub, being then ten 1s; Paeth ties with 6, so Sub stays. Up (type 2) is not tried. The caller
// owns the scratch buffers, so rows of equal length reuse them.
uint8_t ChoosePngFilter(const uint8_t* raw, const uint8_t* prior, size_t count, int bpp,
                        uint8_t* out, std::vector<uint8_t> (&scratch)[3]) {
  const size_t b = static_cast<size_t>(bpp);
  for (auto& s : scratch) s.resize(count);
  uint8_t* sub = scratch[0].data();
  uint8_t* avg = scratch[1].data();
  uint8_t* paeth = scratch[2].data();
  for (size_t i = 0; i < count; ++i) {
    // Neighbours come from raw bytes, not from filtered ones, because the reader has restored them
    // by the time it undoes this byte.
    const int left = i >= b ? raw[i - b] : 0;
    const int upLeft = i >= b ? prior[i - b] : 0;
    sub[i] = static_cast<uint8_t>(raw[i] - left);
    avg[i] = static_cast<uint8_t>(raw[i] - ((left + prior[i]) >> 1));
    paeth[i] = static_cast<uint8_t>(raw[i] - PaethPredictor(left, prior[i], upLeft));
  }
  // The first of the highest scores wins; all scores 0 keep None.
  const uint8_t* candidates[4] = {raw, sub, avg, paeth};
  constexpr uint8_t kTypes[4] = {0, 1, 3, 4};
  int best = 0;
  int64_t bestScore = RunScore(raw, count);
  for (int c = 1; c < 4; ++c) {
    const int64_t score = RunScore(candidates[c], count);
    if (score > bestScore) {
      best = c;
      bestScore = score;
    }
  }
  std::memcpy(out, candidates[best], count);
  return kTypes[best];
}

int64_t TChunkIDAT::RowBytes(int64_t w) const {
  const TChunkIHDR& h = HeaderChunk();
  const int64_t depth = h.BitDepth();
  switch (h.ColorType()) {
    case 0: case 3: return (w * depth + 7) / 8;
    case 2: return w * 3 * depth / 8;
    case 4: return w * 2 * depth / 8;
    case 6: return w * 4 * depth / 8;
    default: Fail(TPngError::ColorType, "an unknown colour type");
  }
}

// Pixels smaller than a byte count as 1, so the filters then take the previous byte as left
// neighbour. 8-bit RGB gives 3, 16-bit RGBA 8.
int32_t TChunkIDAT::PixelBytes() const {
  const TChunkIHDR& h = HeaderChunk();
  switch (h.ColorType()) {
    case 0: return h.BitDepth() == 16 ? 2 : 1;  // a 16-bit grey sample is two bytes wide
    case 3: return 1;
    case 2: return h.BitDepth() * 3 / 8;
    case 4: return h.BitDepth() * 2 / 8;
    default: return h.BitDepth() * 4 / 8;
  }
}

// Does all header and palette checks, then replaces the image's bitmap, then fills it row by row.
// A refusal in the first part leaves the old picture in place; a failure while reading rows leaves
// the new bitmap with what was converted so far.
void TChunkIDAT::Decode() {
  const TChunkIHDR& h = HeaderChunk();
  CheckHeader(h);
  const int colorType = h.ColorType();
  const int depth = h.BitDepth();
  const int32_t width = static_cast<int32_t>(h.Width());
  const int32_t height = static_cast<int32_t>(h.Height());
  TChunkList& list = Owner();

  // The gamma of the last gAMA chunk ahead of the image data.
  uint8_t identity[256];
  std::iota(identity, identity + 256, 0);
  const uint8_t* gamma = identity;
  for (int32_t i = 0; i < list.Count(); ++i) {
    TChunk& c = list.At(i);
    if (&c == this) break;
    if (&c.ChunkClass() == &ChunkClassOf<TChunkGAMA>()) {
      const auto& g = static_cast<const TChunkGAMA&>(c);
      if (g.HasTable()) gamma = g.Table();
    }
  }

  // The colour table, all checks made before the bitmap changes.
  std::vector<gdi::RGBQUAD> colors;
  if (colorType == 3) {
    // Every chunk was read before decoding began, so a PLTE or tRNS behind the image data is found
    // too.
    const auto* plte = static_cast<const TChunkPLTE*>(list.FindChunk(ChunkClassOf<TChunkPLTE>()));
    if (!plte) Fail(TPngError::NoPalette, "colour type 3 without PLTE");
    colors = plte->MakePalette(depth, gamma, list.FindChunk(ChunkClassOf<TChunkTRNS>()));
  } else if (colorType == 0 || colorType == 4) {
    const int n = depth == 16 ? 256 : 1 << depth;
    colors.resize(static_cast<size_t>(depth == 2 ? 16 : n));
    for (int i = 0; i < n; ++i) {
      // Depth 2 gives greys 0, 85, 170 and 255 before gamma. A 16-bit picture gets 256 greys, as
      // only its high bytes are stored.
      const uint8_t v = gamma[i * 255 / (n - 1)];
      colors[static_cast<size_t>(i)] = {v, v, v, 0};
    }
    // The stored values 0, 5, 10, 15 leave 0, 1, 2, 3 modulo 4, so the repeats put colour v at
    // index 5v.
    if (depth == 2)
      for (size_t i = 4; i < 16; ++i) colors[i] = colors[i % 4];
  }

  const int bits = BitmapBits(colorType, depth);
  auto info = std::make_unique<gdi::BITMAPINFO>();
  info->bmiHeader.biWidth = width;
  // A positive height makes a bottom-up DIB, whose first row in memory is the lowest one. The rows
  // are therefore reached from ScanLine(0) by RowStep(), not from the start of the pixel block.
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  info->bmiHeader.biClrUsed = static_cast<uint32_t>(colors.size());
  std::copy(colors.begin(), colors.end(), info->bmiColors);
  void* pixels = nullptr;
  const gdi::HBITMAP handle = gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &pixels);
  if (!handle) Fail(TPngError::BitmapMemory, "the bitmap could not be made");
  TPNGImage& image = list.Image();
  image.Assign(nullptr);  // a fresh image: the old palette goes with the old picture
  image.ApplyHandle(handle);
  uint8_t* top = image.ScanLine(0);
  const int64_t step = image.RowStep();

  const int bpp = PixelBytes();
  const TRowConverter converter(colorType, depth, gamma);
  Data.MoveToPosition(0);
  TZDecompressionStream z(Data, Data.Size());
  const int64_t fullBytes = RowBytes(width);
  std::vector<uint8_t> row(static_cast<size_t>(fullBytes + 1));
  std::vector<uint8_t> prior(static_cast<size_t>(fullBytes + 1));

  if (h.InterlaceMethod() == 0) {
    for (int32_t y = 0; y < height; ++y) {
      if (!ReadRow(z, row.data(), fullBytes + 1)) return;  // data ended: the rest stays zero
      if (!UnfilterPngRow(row[0], row.data() + 1, prior.data() + 1, static_cast<size_t>(fullBytes), bpp))
        Fail(TPngError::FilterType, "an unknown row filter");
      converter.Convert(row.data() + 1, top + y * step, width, fullBytes);
      row.swap(prior);
    }
    return;
  }

  // Adam7: each pass's pixels converted into a scratch row, then placed in their columns.
  std::vector<uint8_t> converted(static_cast<size_t>(int64_t{width} * bits / 8 + 4));
  for (const TAdam7Pass& pass : kAdam7) {
    // Rounds up the count of columns in the pass. Width 10 gives (10 - 4 + 7) / 8 = 1 for the
    // second pass; width 3 gives 0, as its first column, 4, lies outside.
    const int64_t w = (int64_t{width} - pass.FirstX + pass.StepX - 1) / pass.StepX;
    if (w <= 0 || pass.FirstY >= height) continue;  // an empty pass: nothing is stored for it
    const int64_t bytes = RowBytes(w);
    // Each pass is filtered as a picture of its own, so its first row must not see the last row of
    // the pass before.
    std::fill(prior.begin(), prior.end(), 0);
    for (int32_t y = pass.FirstY; y < height; y += pass.StepY) {
      if (!ReadRow(z, row.data(), bytes + 1)) return;
      if (!UnfilterPngRow(row[0], row.data() + 1, prior.data() + 1, static_cast<size_t>(bytes), bpp))
        Fail(TPngError::FilterType, "an unknown row filter");
      converter.Convert(row.data() + 1, converted.data(), w, bytes);
      uint8_t* line = top + y * step;
      for (int64_t k = 0; k < w; ++k)
        PlacePixel(converted.data(), k, line, pass.FirstX + k * pass.StepX, bits);
      std::copy(row.begin(), row.begin() + bytes + 1, prior.begin());
    }
  }
}

void TChunkIDAT::SaveToStream(TStream& stream) {
  TPNGImage& image = Owner().Image();
  // Relies on the IHDR chunk having been saved already, which sets the colour type and depth read
  // here.
  const TChunkIHDR& h = HeaderChunk();
  const int32_t width = image.WidthValue();
  const int32_t height = image.HeightValue();
  const bool rgb = h.ColorType() == 2;
  const auto rowBytes = static_cast<size_t>(RowBytes(width));
  const int bpp = PixelBytes();
  std::vector<uint8_t> raw(rowBytes), prior(rowBytes, 0), out(rowBytes + 1);
  std::vector<uint8_t> scratch[3];
  Data.Clear();
  {
    TZCompressionStream z(Data, kPngCompressionLevel);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* line = image.ScanLine(y);
      if (rgb) {
        for (int32_t x = 0; x < width; ++x) {
          raw[3 * x] = line[3 * x + 2];
          raw[3 * x + 1] = line[3 * x + 1];
          raw[3 * x + 2] = line[3 * x];
        }
      } else {
        std::memcpy(raw.data(), line, rowBytes);
      }
      out[0] = ChoosePngFilter(raw.data(), prior.data(), rowBytes, bpp, out.data() + 1, scratch);
      z.WriteExact(out.data(), static_cast<int32_t>(rowBytes + 1));
      // The next row needs this one unfiltered in prior; the buffer that becomes raw is refilled
      // completely.
      raw.swap(prior);
    }
    // Flushes what the compressor still holds. Without it the length and CRC written below would
    // cover an incomplete stream.
    z.Finish();
  }
  TChunk::SaveToStream(stream);
}

}  // namespace qv
