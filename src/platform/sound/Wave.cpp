/*
 * Finds the format and the sample bytes in a RIFF WAVE image and decides whether they can be
 * played. ParseWave records what it finds even when the format is unplayable; IsPlayablePcm judges
 * that result, and WaveDurationMs asks it first, which keeps its divisors nonzero.
 */
#include "platform/sound/Wave.h"

#include <cstring>

namespace qv::platform::sound {

namespace {

uint32_t ReadLe32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t ReadLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

TWaveImage ParseWave(const uint8_t* bytes, size_t size) {
  TWaveImage image;
  if (!bytes || size < 12 || std::memcmp(bytes, "RIFF", 4) != 0 || std::memcmp(bytes + 8, "WAVE", 4) != 0)
    return image;
  size_t at = 12;
  bool haveData = false;
  // The position never passes the size, so this unsigned subtraction cannot wrap.
  while (size - at >= 8) {
    const uint8_t* header = bytes + at;
    const uint32_t chunkSize = ReadLe32(header + 4);
    at += 8;
    const size_t left = size - at;
    if (std::memcmp(header, "fmt ", 4) == 0) {
      if (chunkSize > kMaxWaveFormatChunk || chunkSize > left) return TWaveImage{};
      image.FormatChunk.assign(bytes + at, bytes + at + chunkSize);
      // Cleared so that a second, shorter chunk does not keep fields from the first.
      image.Format = TWaveFormat{};
      const uint8_t* f = image.FormatChunk.data();
      if (chunkSize >= 2) image.Format.Tag = ReadLe16(f);
      if (chunkSize >= 4) image.Format.Channels = ReadLe16(f + 2);
      if (chunkSize >= 8) image.Format.SamplesPerSecond = ReadLe32(f + 4);
      if (chunkSize >= 12) image.Format.AverageBytesPerSecond = ReadLe32(f + 8);
      if (chunkSize >= 14) image.Format.BlockAlign = ReadLe16(f + 12);
      if (chunkSize >= 16) image.Format.BitsPerSample = ReadLe16(f + 14);
    } else if (std::memcmp(header, "data", 4) == 0) {
      image.DataOffset = at;
      // A negative size, or one past the bytes, is taken as the rest of the bytes.
      image.DataSize = (chunkSize & 0x80000000u) || chunkSize > left ? left : chunkSize;
      haveData = true;
    } else if (std::memcmp(header, "\0\0\0\0", 4) == 0) {
      break;  // a cleared header: the end of the walk
    }
    // A size of 5 skips 6 bytes, and so does a size of 6.
    const size_t skip = static_cast<size_t>(chunkSize) + (chunkSize & 1u);
    // Stopping when the chunk reaches or overshoots the end keeps the position inside the image.
    if (skip >= left) break;
    at += skip;
  }
  if (!haveData) image.DataSize = 0;
  return image;
}

bool IsPlayablePcm(const TWaveImage& image) {
  const TWaveFormat& f = image.Format;
  if (image.DataSize == 0 || f.Tag != 1) return false;
  if (f.Channels != 1 && f.Channels != 2) return false;
  if (f.BitsPerSample != 8 && f.BitsPerSample != 16) return false;
  if (f.SamplesPerSecond < 4000 || f.SamplesPerSecond > 192000) return false;
  // 16-bit stereo must have 4-byte blocks; the mixer reads at fixed offsets within a block and
  // relies on this.
  return f.BlockAlign == f.Channels * f.BitsPerSample / 8;
}

int64_t WaveDurationMs(const TWaveImage& image) {
  if (!IsPlayablePcm(image)) return 0;
  const int64_t frames = static_cast<int64_t>(image.DataSize / image.Format.BlockAlign);
  // Multiplied before dividing to keep the milliseconds: 11025 frames at 22050 a second give 500.
  return frames * 1000 / image.Format.SamplesPerSecond;
}

}  // namespace qv::platform::sound
