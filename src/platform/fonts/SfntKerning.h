// Kerning pairs of the 256 codes of a font's code page, read from the font's "kern" table or
// from the pair adjustments of its "GPOS" table (the lookups of its "kern" feature). Every
// offset and count is checked against the table; damaged data gives fewer pairs, never a
// read outside the table.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fonts/Fonts.h"

namespace qv::fonts::detail {

// glyphs[c] is the glyph of code c (0: none); scale converts font units to pixels. The
// result is sorted by first, then second code.
std::vector<TKerningPair> KernTablePairs(const std::vector<uint8_t>& kern,
                                         const std::array<uint32_t, 256>& glyphs, double scale);
std::vector<TKerningPair> GposPairs(const std::vector<uint8_t>& gpos,
                                    const std::array<uint32_t, 256>& glyphs, double scale);

}  // namespace qv::fonts::detail
