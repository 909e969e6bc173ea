// Reading the base image of Photo CD image packs into a 24-bit bitmap.
#include "formats/pictures/PCD.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/Components.h"
#include "foundation/Streams.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {

namespace {

// Decodes one fixed-size image out of an image pack: the stream is read into a buffer, the buffer
// is checked, and groups of two luma rows with shared chroma are converted into a temporary 24-bit
// bitmap. That bitmap is assigned to the object last, so a refusal leaves the object as it was.
constexpr size_t kPcdBaseOffset = 196608;
constexpr size_t kPcdGroupBytes = 2 * 768 + 2 * 384;
constexpr size_t kPcdGroups = 256;

[[noreturn]] void FailPcd(TPcdError code, const char* sentence) {
  throw EPictureAbort(static_cast<int32_t>(code), std::string("Photo CD: ") + sentence);
}

uint8_t PcdChannel(double value) {
  // Clamped before the cast, which would wrap: luma 255 with neutral chroma gives 359, stored as
  // 255 instead of 103.
  return static_cast<uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

}  // namespace

const TClassInfo& TPCDImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPCDImage, TBitmap>("TPCDImage");
  return info;
}

void TPCDImage::LoadFromStream(TStream& stream) {
  // Only the header byte and the base image are needed: at most their bytes are read.
  const int64_t total = stream.TotalSize();
  const size_t wanted =
      static_cast<size_t>(std::clamp<int64_t>(total, 0, kPcdBaseOffset + kPcdGroups * kPcdGroupBytes));
  std::vector<uint8_t> bytes(wanted);
  stream.MoveToPosition(0);
  size_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until the end; got, not wanted, is
  // the size passed on.
  while (got < wanted) {
    const int32_t n = stream.Read(bytes.data() + got, static_cast<int32_t>(wanted - got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  LoadFromBytes(bytes.data(), got);
}

void TPCDImage::LoadFromBytes(const uint8_t* data, size_t size) {
  // Also guarantees that the orientation byte can be read.
  if (size < kPcdBaseOffset + kPcdGroupBytes)
    FailPcd(TPcdError::Truncated, "the base image is missing");
  const bool landscape = (data[72] & 0x3F) == 8;
  std::unique_ptr<TBitmap> bitmap =
      NewDibBitmap(landscape ? 768 : 512, landscape ? 512 : 768, 24, {});
  if (!bitmap) FailPcd(TPcdError::BitmapMemory, "the bitmap could not be made");
  uint8_t* top = bitmap->ScanLine(0);
  const int64_t step = bitmap->RowStep();
  // Division drops a partial group: 200000 bytes hold one whole group, so two luma rows are drawn.
  const size_t groups = std::min(kPcdGroups, (size - kPcdBaseOffset) / kPcdGroupBytes);
  for (size_t g = 0; g < groups; ++g) {
    const uint8_t* luma = data + kPcdBaseOffset + g * kPcdGroupBytes;
    const uint8_t* c1 = luma + 2 * 768;
    const uint8_t* c2 = c1 + 384;
    for (int32_t x = 0; x < 768; ++x) {
      const double cb = c1[x / 2] - 156.0;
      const double cr = c2[x / 2] - 137.0;
      for (int32_t half = 0; half < 2; ++half) {
        const double y = 1.407488 * luma[half * 768 + x];
        uint8_t* px;
        // In portrait a luma row becomes a column, with sample 0 in the bottom row 767.
        if (landscape)
          px = top + (2 * int64_t(g) + half) * step + x * 3;
        else
          px = top + (767 - x) * step + (2 * int64_t(g) + half) * 3;
        px[0] = PcdChannel(y + 2.0360448 * cb);
        px[1] = PcdChannel(y - 0.3954176 * cb - 0.67392 * cr);
        px[2] = PcdChannel(y + 1.3230336 * cr);
      }
    }
  }
  Assign(bitmap.get());
}

}  // namespace qv
