// Reading TGA files into a 1-, 8- or 24-bit bitmap.
#include "formats/pictures/Targa.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/Components.h"
#include "foundation/Streams.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PictureFormats.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Turns the bytes of a TGA file into a GDI bitmap. The stream entry only gathers the remaining
// bytes; the byte entry does the work in the order header, colour map, pixels. All three come from
// one buffer, and the reader behind the map and pixels only moves forward, so each part has to be
// used up before the next can be read. The palette is kept in 6-bit units and multiplied by 4
// wherever its colours are written out. The picture is built in a separate bitmap, which is
// assigned to the image as the last step.
[[noreturn]] void FailTga(TTgaError code, const char* sentence) {
  throw EPictureAbort(static_cast<int32_t>(code), std::string("TGA: ") + sentence);
}

// Bounds-checked reading; past the end every byte reads as 0.
class TTgaBytes {
 public:
  // Keeps only the pointer, so the buffer must outlive the reader.
  TTgaBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  void Take(uint8_t* out, size_t count) {
    // Copies what is left and clears the rest, so out is written in full: with 2 bytes left, a
    // request for 5 gives those 2 and three zeros.
    const size_t n = at_ < size_ ? std::min(count, size_ - at_) : 0;
    if (n) std::memcpy(out, data_ + at_, n);
    if (n < count) std::memset(out + n, 0, count - n);
    at_ += n;
  }
  // Compares with the bytes left instead of adding first, so a huge count cannot wrap round; at_
  // stops at size_.
  void Skip(size_t count) { at_ = count > size_ - std::min(at_, size_) ? size_ : at_ + count; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// The palette in 6-bit units (0 to 63), as the file's colour map gives it.
struct TTgaPalette {
  // Red, green, blue. Entries that nothing sets stay black.
  uint8_t Rgb[256][3] = {};
};

}  // namespace

const TClassInfo& TTargaImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTargaImage, TBitmap>("TTargaImage");
  return info;
}

void TTargaImage::LoadFromStream(TStream& stream) {
  // A position past the end gives a negative count, which becomes an empty buffer and is then
  // refused as a header cut short.
  const int64_t left = int64_t{stream.TotalSize()} - stream.CurrentPosition();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  // Shrinks the buffer to the count that Read returns, so bytes never read are not decoded as
  // picture data.
  if (!bytes.empty())
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
  LoadFromBytes(bytes.data(), bytes.size());
}

void TTargaImage::LoadFromBytes(const uint8_t* data, size_t size) {
  // Must stay ahead of the header reads below, which go up to h[17] without a check of their own.
  if (size < 18) FailTga(TTgaError::Truncated, "the header is cut short");
  const uint8_t* h = data;
  const int mapType = h[1];
  const int type = h[2];
  const int mapFirst = h[3] | h[4] << 8;
  const int mapLength = h[5] | h[6] << 8;
  const int mapEntryBits = h[7];
  const int32_t width = h[12] | h[13] << 8;
  const int32_t height = h[14] | h[15] << 8;
  const int depth = h[16];
  const uint8_t descriptor = h[17];
  // Past this check the type only tells compressed from uncompressed; how pixels are read follows
  // from the depth and the colour map.
  if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11)
    FailTga(TTgaError::ImageType, "the image type is not read");
  if (depth != 1 && depth != 4 && depth != 8 && depth != 16 && depth != 24 && depth != 32)
    FailTga(TTgaError::PixelDepth, "the pixel depth is not read");
  // Multiplied in 64 bits: two sides of 65535 give 4294836225, more than an int32_t holds.
  if (int64_t{width} * height > MaxPicturePixels())
    FailTga(TTgaError::TooLarge, "the picture has too many pixels");

  TTgaBytes in(data, size);
  in.Skip(18 + size_t{h[0]});

  TTgaPalette palette;
  if (mapType != 0) {
    // Runs over the full map length, even past index 255, because the pixels start after the last
    // entry. With mapFirst 250 and mapLength 10, entries 250 to 255 are kept and 256 to 259 are
    // dropped.
    for (int i = 0; i < mapLength; ++i) {
      const int index = mapFirst + i;
      uint8_t rgb[3] = {};
      if (mapEntryBits == 16) {
        const int v = in.Byte() | in.Byte() << 8;
        // Five bits doubled reach 62, which comes out as 248 after the later multiplication by 4.
        rgb[0] = static_cast<uint8_t>((v >> 10 & 31) * 2);
        rgb[1] = static_cast<uint8_t>((v >> 5 & 31) * 2);
        rgb[2] = static_cast<uint8_t>((v & 31) * 2);
      } else if (mapEntryBits == 24) {
        rgb[2] = static_cast<uint8_t>(in.Byte() / 4);
        rgb[1] = static_cast<uint8_t>(in.Byte() / 4);
        rgb[0] = static_cast<uint8_t>(in.Byte() / 4);
      } else {
        // Other entry sizes are not used, but the pixels follow them.
        in.Skip(static_cast<size_t>((mapEntryBits + 7) / 8));
        continue;
      }
      if (index < 256) std::memcpy(palette.Rgb[index], rgb, 3);
    }
  }
  // Grey ramp: index 128 gives 128 * 63 / 255 = 31, shown as 124.
  if (depth == 8 && mapType == 0)
    for (int i = 0; i < 256; ++i)
      std::memset(palette.Rgb[i], i * 63 / 255, 3);
  // Comes after the map is read, so the map's own first two colours do not count here.
  if (depth == 1) {
    std::memset(palette.Rgb[0], 0, 3);
    std::memset(palette.Rgb[1], 63, 3);
  }

  const int bits = depth == 1 ? 1 : depth == 8 ? 8 : 24;
  std::vector<gdi::RGBQUAD> colors;
  if (bits != 24)
    for (int i = 0; i < (bits == 1 ? 2 : 256); ++i)
      colors.push_back({static_cast<uint8_t>(palette.Rgb[i][2] * 4),
                        static_cast<uint8_t>(palette.Rgb[i][1] * 4),
                        static_cast<uint8_t>(palette.Rgb[i][0] * 4), 0});
  std::unique_ptr<TBitmap> bitmap = NewDibBitmap(width, height, bits, colors);
  if (!bitmap) FailTga(TTgaError::BitmapMemory, "the bitmap could not be made");

  // One row's file pixels ("elements": bytes for depths 1, 4 and 8), then converted.
  const size_t elementBytes = depth <= 8 ? 1 : static_cast<size_t>(depth / 8);
  // Rounded up for a last byte that is only partly used: 11 pixels take 2 bytes at depth 1 and 6
  // at depth 4.
  const size_t rowElements = depth == 1   ? (static_cast<size_t>(width) + 7) / 8
                             : depth == 4 ? (static_cast<size_t>(width) + 1) / 2
                                          : static_cast<size_t>(width);
  std::vector<uint8_t> raw(rowElements * elementBytes);
  const bool compressed = type >= 9;
  const bool topDown = (descriptor & 0x20) != 0;
  // A 1-bit row is copied whole below, so mirroring cannot apply to it.
  const bool mirrored = (descriptor & 0x10) != 0 && bits != 1;
  uint8_t* top = bitmap->ScanLine(0);
  const int64_t step = bitmap->RowStep();
  // Rows not reached when the input runs out keep what NewDibBitmap put there.
  for (int32_t r = 0; r < height && !in.AtEnd(); ++r) {
    if (!compressed) {
      in.Take(raw.data(), raw.size());
    } else {
      size_t filled = 0;
      while (filled < rowElements && !in.AtEnd()) {
        const uint8_t packet = in.Byte();
        // The low seven bits hold the count less 1: 0x83 repeats the next pixel 4 times, 0x03 is
        // followed by 4 pixels.
        const size_t count = (packet & 0x7F) + 1u;
        // A packet does not carry over into the next row. With 10 elements a row and two packets
        // of 8, the second fills 2 and its other 6 are dropped.
        const size_t fits = std::min(count, rowElements - filled);
        uint8_t* at = raw.data() + filled * elementBytes;
        if (packet & 0x80) {
          uint8_t pixel[4];
          in.Take(pixel, elementBytes);
          for (size_t i = 0; i < fits; ++i) std::memcpy(at + i * elementBytes, pixel, elementBytes);
        } else {
          in.Take(at, fits * elementBytes);
          in.Skip((count - fits) * elementBytes);  // beyond the row: read, not kept
        }
        filled += fits;
      }
      // raw still holds the row before, so the part that the data did not reach must be cleared.
      if (filled < rowElements)
        std::memset(raw.data() + filled * elementBytes, 0, (rowElements - filled) * elementBytes);
    }
    const int32_t y = topDown ? r : height - 1 - r;
    uint8_t* row = top + y * step;
    if (bits == 1) {
      std::memcpy(row, raw.data(), rowElements);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      const int32_t to = mirrored ? width - 1 - x : x;
      if (bits == 8) {
        row[to] = raw[static_cast<size_t>(x)];
        continue;
      }
      uint8_t* px = row + to * 3;  // blue, green, red
      const uint8_t* p = raw.data() + static_cast<size_t>(x) * elementBytes;
      switch (depth) {
        case 4: {
          const int index = (raw[static_cast<size_t>(x) / 2] >> (x % 2 ? 0 : 4)) & 15;
          px[0] = static_cast<uint8_t>(palette.Rgb[index][2] * 4);
          px[1] = static_cast<uint8_t>(palette.Rgb[index][1] * 4);
          px[2] = static_cast<uint8_t>(palette.Rgb[index][0] * 4);
          break;
        }
        case 16: {
          const int v = p[0] | p[1] << 8;
          px[0] = static_cast<uint8_t>((v & 31) * 8);
          px[1] = static_cast<uint8_t>((v >> 5 & 31) * 8);
          px[2] = static_cast<uint8_t>((v >> 10 & 31) * 8);
          break;
        }
        default: std::memcpy(px, p, 3); break;  // 24 and 32 bits: blue, green, red (alpha)
      }
    }
  }

  if (bits == 24) {
    // A fixed display palette for screens of 256 colours.
    auto log = std::make_unique<gdi::LOGPALETTE>();
    log->palNumEntries = 256;
    int n = 0;
    // Red and green go from 28 to 252 in steps of 32, blue through 60, 124, 188 and 252, so n ends
    // at 256.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 4; ++k, ++n)
          log->palPalEntry[n] = {static_cast<uint8_t>((8 * i + 7) * 4),
                                 static_cast<uint8_t>((8 * j + 7) * 4),
                                 static_cast<uint8_t>((16 * k + 15) * 4), 0};
    bitmap->ApplyPalette(gdi::CreatePalette(log.get()));
  }
  // A refusal thrown earlier never gets here and leaves this image as it was.
  Assign(bitmap.get());
}

}  // namespace qv
