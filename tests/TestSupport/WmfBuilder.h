// Builds a Windows metafile of 16-bit words for tests: the 18-byte header, the records given,
// then the end record, with the file's size in words filled in.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace qv::test {

class TWmfBuilder {
 public:
  TWmfBuilder() {
    for (uint16_t v : {1, 9, 0x300, 0, 0, 4, 0, 0, 0}) W(v);
  }
  TWmfBuilder& Rec(uint16_t function, std::initializer_list<int16_t> params) {
    return Words(function, std::vector<int16_t>(params));
  }
  TWmfBuilder& Words(uint16_t function, const std::vector<int16_t>& params) {
    const uint32_t words = 3 + static_cast<uint32_t>(params.size());
    W(static_cast<uint16_t>(words));
    W(static_cast<uint16_t>(words >> 16));
    W(function);
    for (int16_t p : params) W(static_cast<uint16_t>(p));
    return *this;
  }
  // One raw word (a record's size or parameters written by hand).
  void W(uint16_t v) { b_.insert(b_.end(), {uint8_t(v), uint8_t(v >> 8)}); }
  std::vector<uint8_t> Bytes() {
    Rec(0, {});
    std::vector<uint8_t> b = b_;
    const uint32_t words = static_cast<uint32_t>(b.size() / 2);
    for (int i = 0; i < 4; ++i) b[6 + i] = static_cast<uint8_t>(words >> (8 * i));
    return b;
  }

 private:
  std::vector<uint8_t> b_;
};

}  // namespace qv::test
