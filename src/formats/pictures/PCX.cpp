// Reading PCX files into a 4-, 8- or 24-bit bitmap.
#include "formats/pictures/PCX.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "foundation/Components.h"
#include "foundation/Streams.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {

namespace {

// Reads a PCX file in one pass: the header is checked, a target depth and palette are chosen, and
// the run-length data is expanded row by row into a scan buffer holding every plane's line. Pixels
// are then put together from the planes and written to a temporary bitmap, which is assigned to
// the object at the end. The header checks come first because the buffer sizes and row indexes
// below rely on them.
[[noreturn]] void FailPcx(TPcxError code, const char* sentence) {
  throw EPictureAbort(static_cast<int32_t>(code), std::string("PCX: ") + sentence);
}

uint16_t PcxWord(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Expands the run-length data one scan line at a time; a run may continue into the next line.
// Once the data is used up every further byte is 0.
class TPcxRunReader {
 public:
  TPcxRunReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Exhausted() const { return at_ >= size_ && runLeft_ == 0; }
  void Fill(uint8_t* out, size_t count) {
    size_t done = 0;
    while (done < count) {
      if (runLeft_ > 0) {
        // A run longer than the space left is split: with bytes C5 07 and room for 3, three 7s go
        // out now and two at the next call.
        const size_t n = std::min<size_t>(runLeft_, count - done);
        std::memset(out + done, runByte_, n);
        runLeft_ -= n;
        done += n;
        continue;
      }
      if (at_ >= size_) {
        std::memset(out + done, 0, count - done);
        return;
      }
      const uint8_t b = data_[at_++];
      if (b < 192) {
        out[done++] = b;
      } else {
        // A count of 0 (byte 192) still consumes its value byte but writes nothing. A run whose
        // value byte is missing repeats 0.
        runLeft_ = b & 0x3F;
        runByte_ = at_ < size_ ? data_[at_++] : 0;
      }
    }
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t runLeft_ = 0;
  uint8_t runByte_ = 0;
};

}  // namespace

const TClassInfo& TPCXImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPCXImage, TBitmap>("TPCXImage");
  return info;
}

void TPCXImage::LoadFromStream(TStream& stream) {
  const int64_t left = int64_t{stream.TotalSize()} - stream.CurrentPosition();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  // With nothing left in the stream the size is 0, which LoadFromBytes refuses as Truncated.
  if (!bytes.empty())
    bytes.resize(static_cast<size_t>(stream.Read(bytes.data(), static_cast<int32_t>(bytes.size()))));
  LoadFromBytes(bytes.data(), bytes.size());
}

void TPCXImage::LoadFromBytes(const uint8_t* data, size_t size) {
  if (size < 128) FailPcx(TPcxError::Truncated, "the header is cut short");
  const uint8_t* h = data;
  const int version = h[1];
  const int planes = h[65];
  if (h[0] != 10 || (version != 0 && version != 2 && version != 5) ||
      (planes != 1 && planes != 3 && planes != 4))
    FailPcx(TPcxError::Header, "manufacturer, version or plane count refused");
  const int bits = h[3];
  const int32_t xmin = PcxWord(h + 4), ymin = PcxWord(h + 6);
  const int32_t xmax = PcxWord(h + 8), ymax = PcxWord(h + 10);
  if (xmax < xmin || ymax < ymin) FailPcx(TPcxError::Window, "the window is inverted");
  // The window bounds are inclusive: 0 to 639 is 640 pixels.
  const int32_t width = xmax - xmin + 1;
  const int32_t height = ymax - ymin + 1;
  // Each side can reach 65536, so the product needs 64 bits.
  if (int64_t{width} * height > MaxPicturePixels())
    FailPcx(TPcxError::TooLarge, "the picture has too many pixels");

  const int product = bits * planes;
  // One plane of 4 bits and four planes of 1 bit both give 4; three planes of 8 bits give 24.
  // Three planes of 1 bit also land on 24 and are refused next.
  const int target = product == 1 || product == 4 ? 4 : product == 8 ? 8 : 24;
  if (target == 24 && planes >= 3 && bits < 8)
    FailPcx(TPcxError::PlaneDepth, "colour planes narrower than 8 bits");
  // Depths other than 4 and 8 bits a plane are read as 1 bit a pixel (never more bits than
  // the line holds).
  const int planeBits = bits == 4 || bits == 8 ? bits : 1;
  const size_t lineBytes = PcxWord(h + 66);
  // Keeps planeValue inside its line for each x below width: 10 pixels of 1 bit need 2 bytes. The
  // larger of the two depths also covers a header depth of 0.
  if (lineBytes == 0 || int64_t(lineBytes) * 8 < int64_t{width} * std::max(bits, planeBits))
    FailPcx(TPcxError::LineLength, "the line length is too short for the row");

  std::vector<gdi::RGBQUAD> colors;
  if (target == 4) {
    for (int i = 0; i < 16; ++i)
      colors.push_back({h[16 + i * 3 + 2], h[16 + i * 3 + 1], h[16 + i * 3], 0});
  } else if (target == 8) {
    // Checked before the subtraction below, so the palette cannot overlap the header.
    if (size - 128 < 768) FailPcx(TPcxError::NoPalette, "the 256-colour palette is missing");
    const uint8_t* p = data + size - 768;
    for (int i = 0; i < 256; ++i) colors.push_back({p[i * 3 + 2], p[i * 3 + 1], p[i * 3], 0});
  }
  std::unique_ptr<TBitmap> bitmap = NewDibBitmap(width, height, target, colors);
  if (!bitmap) FailPcx(TPcxError::BitmapMemory, "the bitmap could not be made");

  TPcxRunReader runs(data + 128, size - 128);
  // One Fill covers all planes of a row, so a run may cross from one plane into the next. Padding
  // after the last pixel is expanded too, which keeps the following line aligned.
  std::vector<uint8_t> scan(lineBytes * static_cast<size_t>(planes));
  const auto planeValue = [&](int plane, int32_t x) -> unsigned {
    const uint8_t* line = scan.data() + lineBytes * static_cast<size_t>(plane);
    switch (planeBits) {
      case 8: return line[x];
      case 4: return (line[x / 2] >> (x % 2 ? 0 : 4)) & 15u;
      default: return (line[x / 8] >> (7 - x % 8)) & 1u;
    }
  };
  uint8_t* top = bitmap->ScanLine(0);
  const int64_t step = bitmap->RowStep();
  for (int32_t y = 0; y < height; ++y) {
    if (runs.Exhausted()) break;  // the rows left stay 0
    runs.Fill(scan.data(), scan.size());
    uint8_t* row = top + y * step;
    for (int32_t x = 0; x < width; ++x) {
      if (target == 24) {
        // Plane 0 goes to byte 2, red, since pixels are stored blue first; a fourth plane is
        // skipped.
        for (int c = 0; c < std::min(planes, 3); ++c)
          row[x * 3 + 2 - c] = static_cast<uint8_t>(planeValue(c, x));
        continue;
      }
      unsigned value = 0;
      // With four 1-bit planes holding 1, 0, 1, 0 at x, the value is 1 + 4 = 5.
      for (int j = 0; j < planes; ++j) value |= planeValue(j, x) << (j * planeBits);
      if (target == 8) {
        row[x] = static_cast<uint8_t>(value);
      } else {
        uint8_t& b = row[x / 2];
        // Even pixels take the high half of the byte, odd ones the low half, and the other half is
        // kept.
        b = static_cast<uint8_t>(x % 2 ? (b & 0xF0) | (value & 15) : (b & 0x0F) | (value & 15) << 4);
      }
    }
  }
  Assign(bitmap.get());
}

}  // namespace qv
