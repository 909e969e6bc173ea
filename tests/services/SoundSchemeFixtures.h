// Sound scheme files built in tests: data-plugin elements, "SOUND" elements with an event name
// and a zlib-packed WAV image.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../platform/sound/SoundTestSupport.h"

namespace qv::test {

inline void PutPluginElement(std::vector<uint8_t>& out, const std::string& name, const std::vector<uint8_t>& data) {
  PutWaveLe(out, static_cast<uint32_t>(2 + name.size() + data.size()), 4);
  out.push_back(0);  // kind
  out.push_back(static_cast<uint8_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  out.insert(out.end(), data.begin(), data.end());
}

inline std::vector<uint8_t> Deflated(const std::vector<uint8_t>& bytes) {
  uLongf size = compressBound(static_cast<uLong>(bytes.size()));
  std::vector<uint8_t> out(size);
  compress(out.data(), &size, bytes.data(), static_cast<uLong>(bytes.size()));
  out.resize(size);
  return out;
}

// A "SOUND" element for the event name with the WAV image packed.
inline std::vector<uint8_t> SchemeSound(const std::string& event, const std::vector<uint8_t>& wave) {
  std::vector<uint8_t> inner;
  PutPluginElement(inner, "EVENT", std::vector<uint8_t>(event.begin(), event.end()));
  PutPluginElement(inner, "WAVE", Deflated(wave));
  std::vector<uint8_t> element;
  PutPluginElement(element, "SOUND", inner);
  return element;
}

inline std::vector<uint8_t> SchemeFile(const std::vector<std::vector<uint8_t>>& sounds) {
  std::vector<uint8_t> out{0x04, 0x4C, 0xE5, 0xAF};
  for (const auto& sound : sounds) out.insert(out.end(), sound.begin(), sound.end());
  return out;
}

// A short WAV of 8-bit mono at 8,000 a second lasting ms milliseconds, its samples all value.
inline std::vector<uint8_t> ShortWave(int ms, uint8_t value = 128) {
  return PcmWave(1, 8000, 8, std::vector<uint8_t>(static_cast<size_t>(8 * ms), value));
}

}  // namespace qv::test
