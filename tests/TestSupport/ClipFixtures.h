// Small clipboard blocks for tests: DIBs with chosen header fields, UTF-16 text blocks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::test {

inline void PutLe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// A DIB with an info header: width x height pixels of bitCount bits, colorsUsed table
// entries (0: the full table for 8 bits or less), pixel rows of pixel bytes (each row padded).
// extraBits adds (or, negative, removes) pixel bytes at the end.
inline std::vector<uint8_t> MakeDib(int32_t width, int32_t height, uint16_t bitCount,
                                    uint32_t colorsUsed = 0, uint8_t pixel = 0x40,
                                    int extraBits = 0) {
  std::vector<uint8_t> out;
  PutLe32(out, 40);
  PutLe32(out, static_cast<uint32_t>(width));
  PutLe32(out, static_cast<uint32_t>(height));
  PutLe32(out, 1u | uint32_t(bitCount) << 16);
  for (int i = 0; i < 4; ++i) PutLe32(out, 0);  // compression, size, resolution
  PutLe32(out, colorsUsed);
  PutLe32(out, 0);
  const uint32_t table = colorsUsed ? colorsUsed : (bitCount <= 8 ? 1u << bitCount : 0u);
  for (uint32_t i = 0; i < table && i < 256; ++i) PutLe32(out, i * 0x010101u);
  const size_t stride = ((size_t(width) * bitCount + 31) / 32) * 4;
  const size_t rows = size_t(height < 0 ? -height : height);
  long total = long(stride * rows) + extraBits;
  for (long i = 0; i < total; ++i) out.push_back(pixel);
  return out;
}

inline std::vector<uint8_t> Utf16Block(const std::u16string& text, bool terminator = true) {
  std::vector<uint8_t> out;
  for (char16_t c : text) {
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(static_cast<uint8_t>(c >> 8));
  }
  if (terminator) out.insert(out.end(), {0, 0});
  return out;
}

inline std::vector<uint8_t> Block(const std::string& text, bool terminator = true) {
  std::vector<uint8_t> out(text.begin(), text.end());
  if (terminator) out.push_back(0);
  return out;
}

}  // namespace qv::test
