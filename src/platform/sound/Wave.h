// RIFF WAVE images: the header walk that finds the format and the sample data, and whether the
// sound output can play the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::platform::sound {

// The leading fields of a "fmt " chunk (zero where the chunk is shorter).
struct TWaveFormat {
  uint16_t Tag = 0;  // 1: PCM
  uint16_t Channels = 0;
  uint32_t SamplesPerSecond = 0;
  uint32_t AverageBytesPerSecond = 0;
  uint16_t BlockAlign = 0;
  uint16_t BitsPerSample = 0;
};

// Where a WAV image's samples are: the "fmt " chunk as read and the "data" chunk's place. A
// DataSize of 0 means nothing to play (a short header, another file type, no "data" chunk).
struct TWaveImage {
  TWaveFormat Format;
  std::vector<uint8_t> FormatChunk;  // the whole "fmt " chunk, sized as stored (bounded)
  size_t DataOffset = 0;
  size_t DataSize = 0;
};

// The largest "fmt " chunk kept; a larger one makes the image empty.
inline constexpr uint32_t kMaxWaveFormatChunk = 1024;

// Walks the image: exactly 12 bytes "RIFF", a size (ignored), "WAVE"; then chunks of an 8-byte
// header (id, size), each followed by its data and, after an odd size, a pad byte. "fmt " is
// kept, "data" gives the samples' place and is skipped, other chunks are skipped; the walk ends
// at the end of the bytes or at a header that cannot be read whole. A data size that reads as
// negative, or one beyond the bytes present, takes the samples up to the end of the bytes.
TWaveImage ParseWave(const uint8_t* bytes, size_t size);

// PCM of 1 or 2 channels, 8 (unsigned) or 16 (signed little-endian) bits, 4,000 to 192,000
// samples a second, with a block alignment that fits: what the output mixes.
bool IsPlayablePcm(const TWaveImage& image);

// How long the samples last at their rate, in milliseconds (0 when not playable).
int64_t WaveDurationMs(const TWaveImage& image);

}  // namespace qv::platform::sound
