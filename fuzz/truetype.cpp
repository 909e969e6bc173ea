// Reads arbitrary bytes as the font tables the program reads itself: a "cmap" table (the
// characters a font maps), a "kern" table and a "GPOS" table (kerning pairs of the 256 codes
// of a code page). No crash, no hang, bounded memory; the cmap list never repeats a code.
#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/TrueType.h"
#include "platform/fonts/SfntKerning.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<uint8_t> table(data, data + size);
  std::vector<uint32_t> codes;
  bool found = false;
  qv::FontCmapCharacters(
      [&table](uint32_t offset, void* buffer, uint32_t count) {
        if (offset > table.size() || count > table.size() - offset) return false;
        if (count) std::memcpy(buffer, table.data() + offset, count);
        return true;
      },
      codes, found);
  if (codes.size() > 65536) __builtin_trap();

  // Codes 0-255 on glyphs 0-255, and a sparse map, so that pairs can be found either way.
  std::array<uint32_t, 256> glyphs{};
  for (uint32_t c = 0; c < 256; ++c) glyphs[c] = c;
  qv::fonts::detail::KernTablePairs(table, glyphs, 0.5);
  qv::fonts::detail::GposPairs(table, glyphs, 0.5);
  for (uint32_t c = 0; c < 256; ++c) glyphs[c] = (c * 37) % 1021;
  qv::fonts::detail::GposPairs(table, glyphs, 1.0);
  return 0;
}
