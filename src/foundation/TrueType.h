// Reading fonts beneath the usual font calls: the characters a font maps (its "cmap"
// table), the Unicode block of a character, and the installed font files with their family
// names and styles (from the "name" and "head" tables). All font data is big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/StringLists.h"
#include "platform/fonts/Fonts.h"

namespace qv {

// Reads count bytes of the selected font's "cmap" table from offset; true when all were read.
using TFontTableReader = std::function<bool(uint32_t offset, void* buffer, uint32_t count)>;

// The cmap reader of a font.
bool ReadFontTable(fonts::IFont& font, uint32_t offset, void* buffer, uint32_t count);

// The characters the font maps, from its first (3,0) or (3,1) cmap subtable when that has
// format 4 (found = true); otherwise from the ranges 0-255 and FFFF. Segments below 32 and
// the FFFF segment are left out, and so are 0080-00A0 and 00AD. Each code is listed once, in
// the order of the first segment that holds it (a damaged table's overlapping segments give
// no repeats), so the list never passes 65,536 entries.
void FontCmapCharacters(const TFontTableReader& read, std::vector<uint32_t>& list, bool& found);
void FontCmapCharacters(fonts::IFont& font, std::vector<uint32_t>& list, bool& found);

struct TUnicodeBlock {
  uint32_t First;
  uint32_t Last;
  const char* Name;
};
inline constexpr int kUnicodeBlockCount = 120;
inline constexpr uint32_t kNoUnicodeBlock = 0x80000000u;
// The blocks, sorted by first code point, not overlapping.
const std::array<TUnicodeBlock, kUnicodeBlockCount>& UnicodeBlocks();
// Index of the block holding the code point; kNoUnicodeBlock when none does.
uint32_t UnicodeBlockIndex(uint32_t codePoint);
bool IsPrivateUseChar(uint32_t codePoint);

// The installed font files (those of the font system) with their families. files gets one
// entry per file and family with the style (bit 1 bold, bit 2 italic) as its object,
// families the family name with the index of that file entry as its object. Each family gets
// all four styles: a missing one points at a new file entry for the family's file of the
// lowest style. families ends sorted.
void ListInstalledFontFiles(TStringList& families, TStringList& files);

// Object values of the two lists.
inline void* IntObject(intptr_t v) {
  return reinterpret_cast<void*>(v);
}
inline intptr_t ObjectInt(void* p) {
  return reinterpret_cast<intptr_t>(p);
}

}  // namespace qv
