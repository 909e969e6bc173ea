// Builders of small spellchecker files for the proofing tests.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>

namespace qv::test {

inline void PutLexiconU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A ".zlx" image of the body (its bytes as the format stores them), with the header's
// counts given (textSize 0: room for every byte of the body twice).
inline std::string MakeZlx(const std::string& body, uint32_t count, uint32_t textSize = 0,
                           uint32_t lcid = 1033, bool corrections = false) {
  uLongf size = compressBound(body.size());
  std::string packed(size, '\0');
  compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(body.data()),
           body.size());
  packed.resize(size);
  std::string out;
  PutLexiconU32(out, 0xBFE54C02);
  PutLexiconU32(out, count);
  PutLexiconU32(out, static_cast<uint32_t>(body.size()));
  PutLexiconU32(out, textSize ? textSize : static_cast<uint32_t>(body.size() * 2 + 2));
  PutLexiconU32(out, lcid);
  out.push_back(corrections ? 1 : 0);
  out.append(3, '\0');
  return out + packed;
}

}  // namespace qv::test
