// WAV images built in tests: a RIFF header, a "fmt " chunk and a "data" chunk, with chunk sizes
// and extra chunks as a case needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

inline void PutWaveLe(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutWaveChunk(std::vector<uint8_t>& out, const char* id, const std::vector<uint8_t>& data,
                         uint32_t storedSize) {
  out.insert(out.end(), id, id + 4);
  PutWaveLe(out, storedSize, 4);
  out.insert(out.end(), data.begin(), data.end());
  if (data.size() & 1) out.push_back(0);
}

// A "fmt " chunk's 16 bytes for PCM.
inline std::vector<uint8_t> PcmFormatChunk(uint16_t channels, uint32_t rate, uint16_t bits) {
  std::vector<uint8_t> f;
  const uint16_t block = static_cast<uint16_t>(channels * bits / 8);
  PutWaveLe(f, 1, 2);
  PutWaveLe(f, channels, 2);
  PutWaveLe(f, rate, 4);
  PutWaveLe(f, rate * block, 4);
  PutWaveLe(f, block, 2);
  PutWaveLe(f, bits, 2);
  return f;
}

// A whole PCM image of the given samples.
inline std::vector<uint8_t> PcmWave(uint16_t channels, uint32_t rate, uint16_t bits,
                                    const std::vector<uint8_t>& samples) {
  std::vector<uint8_t> out{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
  PutWaveChunk(out, "fmt ", PcmFormatChunk(channels, rate, bits), 16);
  PutWaveChunk(out, "data", samples, static_cast<uint32_t>(samples.size()));
  const uint32_t riff = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riff >> (8 * i));
  return out;
}

}  // namespace qv::test
