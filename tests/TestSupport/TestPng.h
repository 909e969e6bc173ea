// A stand-in for the PNG picture class of the picture modules: it writes 8-bit RGB PNG files
// (one IDAT chunk, filter 0) and reads only that shape back, which is all the tests need.
// TTestPngRegistration registers it for "png" for its scope.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Components.h"
#include "foundation/Picture.h"
#include "foundation/Streams.h"

namespace qv::test {

// Holds a picture as a 24-bit bitmap and converts between it and PNG bytes. Loading walks the
// chunks, joins the IDAT data, inflates it and turns each RGB row into the bitmap's BGR order;
// Encode goes the opposite way, and both saving and Solid rely on it. A null bitmap_ means an
// empty picture, with zero size and nothing drawn. Input that doesn't fit the expected shape ends
// in EInvalidGraphic.
class TTestPng : public TGraphic {
  QV_GRAPHIC(TTestPng)
 public:
  void Assign(TPersistent* source) override {
    auto* bitmap = dynamic_cast<TBitmap*>(source);
    if (!bitmap) throw EInvalidGraphic("Only bitmaps");
    bitmap_ = std::make_unique<TBitmap>();
    bitmap_->Assign(bitmap);
    // Encode reads three bytes per pixel from each scan line, so the copy must be 24-bit whatever
    // format the source had.
    bitmap_->ApplyPixelFormat(pf24bit);
  }
  void AssignTo(TPersistent* dest) override {
    auto* bitmap = dynamic_cast<TBitmap*>(dest);
    if (!bitmap || !bitmap_) throw EInvalidGraphic("Only bitmaps");
    bitmap->Assign(bitmap_.get());
  }
  void Draw(TCanvas& canvas, const TRect& rect) override {
    if (bitmap_) canvas.StretchGraphic(rect, bitmap_.get());
  }
  bool IsEmpty() const override { return !bitmap_; }
  int32_t WidthValue() const override { return bitmap_ ? bitmap_->WidthValue() : 0; }
  int32_t HeightValue() const override { return bitmap_ ? bitmap_->HeightValue() : 0; }

  void LoadFromStream(TStream& stream) override {
    std::string bytes;
    char buffer[4096];
    for (int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) bytes.append(buffer, n);
    static const char kSig[] = "\x89PNG\r\n\x1a\n";
    if (bytes.size() < 8 || bytes.compare(0, 8, kSig, 8) != 0) throw EInvalidGraphic("Not a PNG");
    uint32_t width = 0;
    uint32_t height = 0;
    std::string idat;
    size_t at = 8;
    bool ended = false;
    // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The loop condition
    // also keeps the subtraction in the length check from wrapping below zero.
    while (at + 12 <= bytes.size()) {
      const uint32_t length = Big32(bytes, at);
      const std::string type = bytes.substr(at + 4, 4);
      if (length > bytes.size() - at - 12) throw EInvalidGraphic("Truncated PNG");
      const std::string data = bytes.substr(at + 8, length);
      if (type == "IHDR") {
        // The length is tested first so that data[8] (bit depth, 8) and data[9] (colour type, 2
        // for RGB) exist when they are read.
        if (length != 13 || data[8] != 8 || data[9] != 2) throw EInvalidGraphic("Unsupported");
        width = Big32(data, 0);
        height = Big32(data, 4);
      } else if (type == "IDAT") {
        // A PNG's IDAT chunks together form one zlib stream, so they are joined before inflating.
        idat += data;
      } else if (type == "IEND") {
        ended = true;
        break;
      }
      at += 12 + length;
    }
    // The upper limit bounds the buffer allocated next: at 4096 by 4096 it is 4096 * 12289 bytes,
    // about 50 MB.
    if (!ended || width == 0 || height == 0 || width > 4096 || height > 4096)
      throw EInvalidGraphic("Damaged PNG");
    // One filter byte precedes each row's pixels; a width of 2 gives 7 bytes.
    const size_t row = size_t{width} * 3 + 1;
    std::vector<uint8_t> raw(row * height);
    uLongf rawSize = raw.size();
    // rawSize goes in as the buffer's capacity and comes out as the bytes produced. Fewer than
    // expected means missing rows, so that is refused too.
    if (uncompress(raw.data(), &rawSize, reinterpret_cast<const Bytef*>(idat.data()), idat.size()) !=
            Z_OK ||
        rawSize != raw.size())
      throw EInvalidGraphic("Damaged PNG data");
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->ApplyPixelFormat(pf24bit);
    bitmap->ApplySize(static_cast<int32_t>(width), static_cast<int32_t>(height));
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* in = raw.data() + row * y;
      if (in[0] != 0) throw EInvalidGraphic("Unsupported filter");
      uint8_t* out = bitmap->ScanLine(static_cast<int32_t>(y));
      for (uint32_t x = 0; x < width; ++x) {
        // The 1 skips the filter byte; the first and third colour bytes change places, RGB to BGR.
        out[x * 3] = in[1 + x * 3 + 2];
        out[x * 3 + 1] = in[1 + x * 3 + 1];
        out[x * 3 + 2] = in[1 + x * 3];
      }
    }
    // Set only after every row has been decoded, so a load that throws leaves the earlier picture
    // in place.
    bitmap_ = std::move(bitmap);
  }

  void SaveToStream(TStream& stream) override {
    const std::string png = Encode();
    stream.WriteExact(png.data(), static_cast<int32_t>(png.size()));
  }

  std::string Encode() const {
    // An empty picture encodes to an empty string, and SaveToStream then writes zero bytes.
    if (!bitmap_) return {};
    const auto width = static_cast<uint32_t>(bitmap_->WidthValue());
    const auto height = static_cast<uint32_t>(bitmap_->HeightValue());
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; ++y) {
      raw.push_back(0);
      const uint8_t* in = bitmap_->ScanLine(static_cast<int32_t>(y));
      for (uint32_t x = 0; x < width; ++x) {
        raw.push_back(in[x * 3 + 2]);
        raw.push_back(in[x * 3 + 1]);
        raw.push_back(in[x * 3]);
      }
    }
    // compressBound gives the worst-case size; compress then lowers packedSize to the bytes used,
    // and only those go into the chunk.
    std::vector<uint8_t> packed(compressBound(raw.size()));
    uLongf packedSize = packed.size();
    compress(packed.data(), &packedSize, raw.data(), raw.size());
    std::string header;
    PutBig32(header, width);
    PutBig32(header, height);
    // Bit depth 8, colour type 2, then zeros for compression, filter and interlace. The explicit
    // length is needed because a plain literal would stop at the first zero byte.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string out("\x89PNG\r\n\x1a\n", 8);
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", std::string(reinterpret_cast<const char*>(packed.data()), packedSize));
    Chunk(out, "IEND", "");
    return out;
  }

  // A PNG of the size filled with the colour (0x00BBGGRR).
  static std::string Solid(int32_t width, int32_t height, uint32_t color) {
    TBitmap bitmap;
    bitmap.ApplyPixelFormat(pf24bit);
    bitmap.ApplySize(width, height);
    for (int32_t y = 0; y < height; ++y) {
      uint8_t* row = bitmap.ScanLine(y);
      for (int32_t x = 0; x < width; ++x) {
        // Blue is stored first. For 0x000000FF, pure red, the three bytes become 0, 0, 255.
        row[x * 3] = static_cast<uint8_t>(color >> 16);
        row[x * 3 + 1] = static_cast<uint8_t>(color >> 8);
        row[x * 3 + 2] = static_cast<uint8_t>(color);
      }
    }
    TTestPng png;
    png.Assign(&bitmap);
    return png.Encode();
  }

 private:
  static uint32_t Big32(const std::string& s, size_t at) {
    // The casts to uint8_t stop a signed char from being sign-extended. The bytes 00 00 01 02 give
    // 258.
    return uint32_t{static_cast<uint8_t>(s[at])} << 24 | uint32_t{static_cast<uint8_t>(s[at + 1])} << 16 |
           uint32_t{static_cast<uint8_t>(s[at + 2])} << 8 | static_cast<uint8_t>(s[at + 3]);
  }
  static void PutBig32(std::string& s, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xFF);
  }
  static void Chunk(std::string& out, const char* type, const std::string& data) {
    PutBig32(out, static_cast<uint32_t>(data.size()));
    // The CRC covers the type and the data, while the length written before them counts the data
    // alone.
    const std::string body = std::string(type, 4) + data;
    out += body;
    PutBig32(out, static_cast<uint32_t>(
                      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
  }

  std::unique_ptr<TBitmap> bitmap_;
};

inline const TClassInfo& TTestPng::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTestPng, TGraphic>("TTestPng");
  return info;
}

// Registers the stand-in for "png" while it lives.
class TTestPngRegistration {
 public:
  TTestPngRegistration() : count_(FileFormats().Entries().size()) {
    FileFormats().Register("png", GraphicClassOf<TTestPng>());
  }
  // Cuts the list back to its length at construction, which also drops formats registered later by
  // others; nested registrations must therefore end in reverse order.
  ~TTestPngRegistration() { FileFormats().Truncate(count_); }
  TTestPngRegistration(const TTestPngRegistration&) = delete;
  TTestPngRegistration& operator=(const TTestPngRegistration&) = delete;

 private:
  size_t count_;
};

}  // namespace qv::test
