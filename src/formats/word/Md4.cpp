#include "formats/word/Md4.h"

#include <cstring>

namespace qv {
namespace {

uint32_t Md4Rotl(uint32_t v, int s) { return (v << s) | (v >> (32 - s)); }

// One 64-byte block into the state.
void Md4Block(uint32_t state[4], const uint8_t* block) {
  uint32_t x[16];
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t{block[4 * i]} | uint32_t{block[4 * i + 1]} << 8 | uint32_t{block[4 * i + 2]} << 16 |
           uint32_t{block[4 * i + 3]} << 24;
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  // Each round takes the words in its own order, four steps of four with its own shifts; the
  // state's words turn round one place a step.
  static constexpr int kOrder[3][16] = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
                                        {0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15},
                                        {0, 8, 4, 12, 2, 10, 6, 14, 1, 9, 5, 13, 3, 11, 7, 15}};
  static constexpr int kShift[3][4] = {{3, 7, 11, 19}, {3, 5, 9, 13}, {3, 9, 11, 15}};
  static constexpr uint32_t kAdd[3] = {0, 0x5A827999u, 0x6ED9EBA1u};
  for (int round = 0; round < 3; ++round)
    for (int step = 0; step < 16; ++step) {
      uint32_t f;
      if (round == 0)
        f = (b & c) | (~b & d);
      else if (round == 1)
        f = (b & c) | (b & d) | (c & d);
      else
        f = b ^ c ^ d;
      const uint32_t next = Md4Rotl(a + f + x[kOrder[round][step]] + kAdd[round], kShift[round][step % 4]);
      a = d;
      d = c;
      c = b;
      b = next;
    }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

TMd4Digest Md4Digest(const void* data, size_t length) {
  uint32_t state[4] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u};
  const auto* bytes = static_cast<const uint8_t*>(data);
  size_t at = 0;
  for (; length - at >= 64; at += 64) Md4Block(state, bytes + at);
  // The tail, a one bit, zeros to 56 bytes of a block and the length in bits.
  uint8_t tail[128] = {};
  const size_t rest = length - at;
  if (rest) std::memcpy(tail, bytes + at, rest);
  tail[rest] = 0x80;
  const size_t blocks = rest < 56 ? 1 : 2;
  const uint64_t bits = static_cast<uint64_t>(length) * 8;
  for (int i = 0; i < 8; ++i) tail[blocks * 64 - 8 + i] = static_cast<uint8_t>(bits >> (8 * i));
  for (size_t b = 0; b < blocks; ++b) Md4Block(state, tail + 64 * b);
  TMd4Digest out;
  for (int i = 0; i < 16; ++i) out[i] = static_cast<uint8_t>(state[i / 4] >> (8 * (i % 4)));
  return out;
}

}  // namespace qv
