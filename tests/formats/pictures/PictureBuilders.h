// Small PNG and GIF files made by the tests: chunks with their CRCs, zlib image data of raw
// rows (with or without Adam7), GIF blocks and uncompressed-style LZW data (a clear code
// before every pixel keeps the code size at its start), and helpers to read pixels back.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Picture.h"
#include "foundation/ZStreams.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/PCD.h"
#include "formats/pictures/PCX.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/Targa.h"
#include "formats/pictures/Tiff.h"

namespace qv::test {

using TBytes = std::vector<uint8_t>;

inline void PngPut32(TBytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

inline TBytes PngChunk(const std::string& type, const TBytes& data, bool goodCrc = true) {
  TBytes out;
  PngPut32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  uint32_t crc = UpdateCrc32(0, type.data(), 4);
  crc = UpdateCrc32(crc, data.data(), data.size());
  PngPut32(out, goodCrc ? crc : ~crc);
  return out;
}

inline TBytes PngHeader(uint32_t w, uint32_t h, uint8_t depth, uint8_t colorType,
                        uint8_t interlace = 0) {
  TBytes d;
  PngPut32(d, w);
  PngPut32(d, h);
  d.insert(d.end(), {depth, colorType, 0, 0, interlace});
  return d;
}

inline TBytes Deflate(const TBytes& raw) {
  uLongf size = compressBound(raw.size());
  TBytes out(size);
  compress(out.data(), &size, raw.data(), raw.size());
  out.resize(size);
  return out;
}

// Bits per pixel of a colour type and depth.
inline int PngPixelBits(int colorType, int depth) {
  const int samples[7] = {1, 0, 3, 1, 2, 0, 4};
  return samples[colorType] * depth;
}

// Sample i of a row of samples packed at the depth (values below 2^depth; 16-bit big-endian).
inline void PackSample(TBytes& row, size_t i, int depth, uint32_t v) {
  if (depth >= 8) {
    const size_t bytes = static_cast<size_t>(depth / 8);
    for (size_t b = 0; b < bytes; ++b)
      row[i * bytes + b] = static_cast<uint8_t>(v >> (8 * (bytes - 1 - b)));
    return;
  }
  const size_t bit = i * static_cast<size_t>(depth);
  row[bit / 8] = static_cast<uint8_t>(row[bit / 8] | v << (8 - depth - bit % 8));
}

// The image data (filter 0) of a picture given as samples, row by row, samples per pixel as
// the colour type has them; interlaced: the seven Adam7 passes.
inline TBytes PngRows(const std::vector<std::vector<uint32_t>>& samples, int32_t width,
                      int colorType, int depth, bool interlaced) {
  const int per = PngPixelBits(colorType, depth) / depth;
  TBytes raw;
  auto emit = [&](int32_t y, int32_t x0, int32_t dx) {
    std::vector<uint32_t> pixels;
    for (int32_t x = x0; x < width; x += dx)
      for (int s = 0; s < per; ++s) pixels.push_back(samples[static_cast<size_t>(y)][static_cast<size_t>(x * per + s)]);
    if (pixels.empty()) return;
    TBytes row((pixels.size() * static_cast<size_t>(depth) + 7) / 8, 0);
    for (size_t i = 0; i < pixels.size(); ++i) PackSample(row, i, depth, pixels[i]);
    raw.push_back(0);
    raw.insert(raw.end(), row.begin(), row.end());
  };
  const auto height = static_cast<int32_t>(samples.size());
  if (!interlaced) {
    for (int32_t y = 0; y < height; ++y) emit(y, 0, 1);
  } else {
    const int passes[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                              {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
    for (const auto& p : passes)
      for (int32_t y = p[1]; y < height; y += p[3]) emit(y, p[0], p[2]);
  }
  return raw;
}

inline TBytes PngFile(const std::vector<TBytes>& chunks) {
  TBytes out = {137, 80, 78, 71, 13, 10, 26, 10};
  for (const TBytes& c : chunks) out.insert(out.end(), c.begin(), c.end());
  return out;
}

// A whole file: IHDR, the extra chunks, one IDAT of the samples, IEND.
inline TBytes SimplePng(const std::vector<std::vector<uint32_t>>& samples, int32_t width,
                        int colorType, int depth, const std::vector<TBytes>& extra = {},
                        bool interlaced = false) {
  std::vector<TBytes> chunks = {PngChunk("IHDR", PngHeader(static_cast<uint32_t>(width),
                                                           static_cast<uint32_t>(samples.size()),
                                                           static_cast<uint8_t>(depth),
                                                           static_cast<uint8_t>(colorType),
                                                           interlaced ? 1 : 0))};
  chunks.insert(chunks.end(), extra.begin(), extra.end());
  chunks.push_back(PngChunk("IDAT", Deflate(PngRows(samples, width, colorType, depth, interlaced))));
  chunks.push_back(PngChunk("IEND", {}));
  return PngFile(chunks);
}

// The chunks of a PNG file: type and data.
inline std::vector<std::pair<std::string, TBytes>> PngChunks(const TBytes& file) {
  std::vector<std::pair<std::string, TBytes>> chunks;
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t n = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 |
                       uint32_t{file[at + 2]} << 8 | file[at + 3];
    if (n > file.size() - at - 12) break;
    chunks.emplace_back(std::string(file.begin() + static_cast<long>(at) + 4, file.begin() + static_cast<long>(at) + 8),
                        TBytes(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + n)));
    at += 12 + n;
  }
  return chunks;
}

inline TBytes Inflate(const TBytes& data, size_t expected) {
  TBytes out(expected);
  uLongf size = expected;
  uncompress(out.data(), &size, data.data(), data.size());
  out.resize(size);
  return out;
}

// Every pixel's colour (red in the low byte), rows top-down.
inline std::vector<TColorRef> PixelsOf(TBitmap& b) {
  std::vector<TColorRef> out;
  for (int32_t y = 0; y < b.HeightValue(); ++y)
    for (int32_t x = 0; x < b.WidthValue(); ++x) out.push_back(b.Canvas().PixelAt(x, y) & 0xFFFFFF);
  return out;
}

// The palette index (or byte) of pixel x of row y of a 1-, 4- or 8-bit bitmap.
inline int IndexAt(TBitmap& b, int32_t x, int32_t y) {
  const uint8_t* line = b.ScanLine(y);
  switch (b.PixelFormatValue()) {
    case pf1bit: return (line[x / 8] >> (7 - x % 8)) & 1;
    case pf4bit: return (line[x / 2] >> (x % 2 ? 0 : 4)) & 15;
    default: return line[x];
  }
}

// ---- GIF ----

inline void GifPut16(TBytes& out, int v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// LZW data in which every pixel follows a clear code, so codes stay minCodeSize + 1 wide and
// no table entry is ever used: the simplest valid stream for a list of pixels.
inline TBytes GifLzwPlain(const std::vector<int>& pixels, int minCodeSize) {
  const int width = minCodeSize + 1;
  const int clear = 1 << minCodeSize;
  TBytes bytes;
  uint32_t acc = 0;
  int count = 0;
  auto put = [&](int code) {
    acc |= static_cast<uint32_t>(code) << count;
    count += width;
    while (count >= 8) {
      bytes.push_back(static_cast<uint8_t>(acc));
      acc >>= 8;
      count -= 8;
    }
  };
  for (int p : pixels) {
    put(clear);
    put(p);
  }
  put(clear + 1);
  if (count > 0) bytes.push_back(static_cast<uint8_t>(acc));
  TBytes out = {static_cast<uint8_t>(minCodeSize)};
  for (size_t at = 0; at < bytes.size(); at += 255) {
    const size_t n = std::min<size_t>(255, bytes.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + n));
  }
  out.push_back(0);
  return out;
}

// The header and logical screen with a global table of colors (none when empty; padded to a
// power of two).
inline TBytes GifHeader(int w, int h, const std::vector<uint32_t>& colors,
                        const char* signature = "GIF89a") {
  TBytes out(signature, signature + 6);
  GifPut16(out, w);
  GifPut16(out, h);
  int bits = 1;
  while ((1 << bits) < static_cast<int>(colors.size())) ++bits;
  out.push_back(colors.empty() ? 0 : static_cast<uint8_t>(0x80 | (bits - 1) << 4 | (bits - 1)));
  out.push_back(0);
  out.push_back(0);
  if (!colors.empty())
    for (int i = 0; i < (1 << bits); ++i) {
      const uint32_t c = i < static_cast<int>(colors.size()) ? colors[static_cast<size_t>(i)] : 0;
      out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
    }
  return out;
}

// A frame: descriptor (flags as given) and the LZW data.
inline TBytes GifFrame(int left, int top, int w, int h, uint8_t flags, const TBytes& lzw,
                       const std::vector<uint32_t>& localColors = {}) {
  TBytes out = {','};
  GifPut16(out, left);
  GifPut16(out, top);
  GifPut16(out, w);
  GifPut16(out, h);
  out.push_back(flags);
  for (uint32_t c : localColors)
    out.insert(out.end(), {static_cast<uint8_t>(c >> 16), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c)});
  out.insert(out.end(), lzw.begin(), lzw.end());
  return out;
}

inline TBytes GifGraphicControl(bool transparent, uint8_t index) {
  return {'!', 0xF9, 4, static_cast<uint8_t>(transparent ? 1 : 0), 0, 0, index, 0};
}

inline TBytes Join(std::initializer_list<TBytes> parts) {
  TBytes out;
  for (const TBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

}  // namespace qv::test

namespace qv::test {

// The real PNG and GIF classes registered for the scope; the registry's entries after the
// scope are those before it.
class TRealPictureClasses {
 public:
  TRealPictureClasses() : count_(FileFormats().Entries().size()) {
    FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    FileFormats().Register("gif", GraphicClassOf<TGIFImage>());
    FileFormats().Register("pcx", GraphicClassOf<TPCXImage>());
    FileFormats().Register("tga", GraphicClassOf<TTargaImage>());
    FileFormats().Register("pcd", GraphicClassOf<TPCDImage>());
    FileFormats().Register("tif", GraphicClassOf<TTiffImage>());
  }
  ~TRealPictureClasses() { FileFormats().Truncate(count_); }
  TRealPictureClasses(const TRealPictureClasses&) = delete;
  TRealPictureClasses& operator=(const TRealPictureClasses&) = delete;

 private:
  size_t count_;
};

}  // namespace qv::test
