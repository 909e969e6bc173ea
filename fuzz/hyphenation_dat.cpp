// Reads arbitrary bytes as a hyphenation module (signature, directory, zlib language
// blocks) and, separately, as one inflated language block; hyphenates a few words with
// whatever was read. No crash, no hang, inflation capped by the reader.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "proofing/HyphEngine.h"

namespace {

uint32_t FuzzHyphU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

void FuzzHyphWords(const qv::TLangHyphData& data) {
  std::vector<int32_t> positions;
  for (const char* word : {"underline", "hyphenation", "abc", "", "a.b?c", "\xE9t\xE9\xE9t\xE9"})
    data.Hyphenate(word, positions);
  for (size_t i = 0; i < data.Words.size() && i < 8; ++i) data.Hyphenate(data.Words[i].Word, positions);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    qv::TLangHyphData block(9);
    if (block.LoadBlock(std::string_view(reinterpret_cast<const char*>(data), size))) FuzzHyphWords(block);
  }
  if (size < 8 || FuzzHyphU32(data) != qv::kHyphModuleSignature) return 0;
  const uint32_t dirSize = FuzzHyphU32(data + size - 4);
  if (!qv::HyphDirectorySizeValid(dirSize, size)) return 0;
  const std::vector<qv::THyphDirEntry> dir = qv::ParseHyphDirectory(data + size - 4 - dirSize, dirSize, size);
  for (size_t i = 0; i < dir.size() && i < 4; ++i) {
    if (!dir[i].InsideFile) continue;
    std::string inflated;
    if (!qv::InflateHyphBlock(data + dir[i].Offset, dir[i].Size, inflated)) continue;
    qv::TLangHyphData lang(dir[i].Language & 0x3FF);
    if (lang.LoadBlock(inflated)) FuzzHyphWords(lang);
  }
  return 0;
}
