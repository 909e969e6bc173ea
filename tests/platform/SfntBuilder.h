// Builds small TrueType fonts and collections for tests: a square glyph per mapped
// character, a format-4 cmap of the given segments under (3,1) or (3,0), name, head, OS/2,
// hhea, hmtx, maxp, post and optionally a kern table.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace qv::test {

struct TSfntTable {
  std::string Tag;
  std::vector<uint8_t> Data;
};

struct TCmapSegment {
  uint16_t Start;
  uint16_t End;
};

struct TKernEntry {
  uint16_t LeftGlyph;
  uint16_t RightGlyph;
  int16_t Value;
};

struct TTestFontSpec {
  std::string Family = "Qv Test";
  uint16_t MacStyle = 0;                                // bit 0 bold, bit 1 italic
  bool SymbolCmap = false;                              // (3,0) instead of (3,1)
  std::vector<TCmapSegment> Segments = {{0x20, 0x7E}};  // glyphs 1, 2, ... in order
  std::vector<TKernEntry> Kerning;
  bool MacFamilyName = false;  // also a (1,0) family name record
};

class TBytes {
 public:
  std::vector<uint8_t> Data;
  TBytes& U8(uint8_t v) {
    Data.push_back(v);
    return *this;
  }
  TBytes& U16(uint32_t v) { return U8(static_cast<uint8_t>(v >> 8)).U8(static_cast<uint8_t>(v)); }
  TBytes& U32(uint32_t v) { return U16(v >> 16).U16(v & 0xFFFF); }
  TBytes& Zeros(size_t n) {
    Data.insert(Data.end(), n, 0);
    return *this;
  }
  TBytes& Text(const std::string& s) {
    Data.insert(Data.end(), s.begin(), s.end());
    return *this;
  }
};

inline uint16_t GlyphCount(const TTestFontSpec& fontSpec) {
  uint32_t n = 1;
  for (const TCmapSegment& s : fontSpec.Segments) n += s.End - s.Start + 1u;
  return static_cast<uint16_t>(n);
}

inline std::vector<TSfntTable> TestFontTables(const TTestFontSpec& fontSpec) {
  const uint16_t glyphs = GlyphCount(fontSpec);
  std::vector<TSfntTable> t;
  TBytes os2;
  os2.U16(1).U16(500).U16((fontSpec.MacStyle & 1) ? 700 : 400).U16(5).U16(0);
  for (int i = 0; i < 8; ++i) os2.U16(100);
  os2.U16(50).U16(300).U16(0).Zeros(10).Zeros(16).Text("QVTS");
  os2.U16((fontSpec.MacStyle & 1 ? 0x20 : 0) | (fontSpec.MacStyle & 2 ? 1 : 0) |
          (fontSpec.MacStyle ? 0 : 0x40));
  os2.U16(0x20).U16(0xFFFF).U16(800).U16(0x10000 - 200).U16(0).U16(800).U16(200).U32(1).U32(0);
  t.push_back({"OS/2", os2.Data});

  TBytes cmap;
  const uint16_t segCount = static_cast<uint16_t>(fontSpec.Segments.size() + 1);
  cmap.U16(0).U16(1).U16(3).U16(fontSpec.SymbolCmap ? 0 : 1).U32(12);
  cmap.U16(4).U16(16 + 8 * segCount).U16(0).U16(segCount * 2).U16(2).U16(0).U16(0);
  for (const TCmapSegment& s : fontSpec.Segments) cmap.U16(s.End);
  cmap.U16(0xFFFF).U16(0);
  for (const TCmapSegment& s : fontSpec.Segments) cmap.U16(s.Start);
  cmap.U16(0xFFFF);
  uint32_t first = 1;
  for (const TCmapSegment& s : fontSpec.Segments) {
    cmap.U16((first - s.Start) & 0xFFFF);
    first += s.End - s.Start + 1u;
  }
  cmap.U16(1);
  for (uint16_t i = 0; i < segCount; ++i) cmap.U16(0);
  t.push_back({"cmap", cmap.Data});

  TBytes square;  // one square, 100..500 x 0..700
  square.U16(1).U16(100).U16(0).U16(500).U16(700).U16(3).U16(0);
  square.U8(1).U8(1).U8(1).U8(1);
  square.U16(100).U16(400).U16(0).U16(0x10000 - 400);
  square.U16(0).U16(0).U16(700).U16(0);
  const uint32_t glyphSize = static_cast<uint32_t>(square.Data.size());
  TBytes glyf;  // glyph 0 empty, every other glyph the square
  for (uint16_t g = 1; g < glyphs; ++g)
    glyf.Data.insert(glyf.Data.end(), square.Data.begin(), square.Data.end());
  t.push_back({"glyf", glyf.Data});

  TBytes head;
  head.U32(0x00010000).U32(0x00010000).U32(0).U32(0x5F0F3CF5).U16(0x000B).U16(1000);
  head.Zeros(16).U16(0).U16(0).U16(600).U16(800).U16(fontSpec.MacStyle).U16(8).U16(2).U16(0).U16(0);
  t.push_back({"head", head.Data});

  TBytes hhea;
  hhea.U32(0x00010000).U16(800).U16(0x10000 - 200).U16(90).U16(600).U16(0).U16(0).U16(600);
  hhea.U16(1).U16(0).U16(0).Zeros(8).U16(0).U16(glyphs);
  t.push_back({"hhea", hhea.Data});

  TBytes hmtx;
  for (uint16_t g = 0; g < glyphs; ++g) hmtx.U16(600).U16(100);
  t.push_back({"hmtx", hmtx.Data});

  if (!fontSpec.Kerning.empty()) {
    TBytes kern;
    kern.U16(0).U16(1).U16(0).U16(14 + 6 * static_cast<uint32_t>(fontSpec.Kerning.size())).U16(1);
    kern.U16(static_cast<uint16_t>(fontSpec.Kerning.size())).U16(0).U16(0).U16(0);
    for (const TKernEntry& k : fontSpec.Kerning)
      kern.U16(k.LeftGlyph).U16(k.RightGlyph).U16(static_cast<uint16_t>(k.Value));
    t.push_back({"kern", kern.Data});
  }

  TBytes loca;  // short offsets
  loca.U16(0);
  for (uint32_t g = 0; g < glyphs; ++g) loca.U16(g * glyphSize / 2);
  t.push_back({"loca", loca.Data});

  TBytes maxp;
  maxp.U32(0x00010000).U16(glyphs).U16(4).U16(1).U16(0).U16(0).U16(2).Zeros(16);
  t.push_back({"maxp", maxp.Data});

  TBytes name;
  std::vector<uint8_t> family16;
  for (char c : fontSpec.Family) {
    family16.push_back(0);
    family16.push_back(static_cast<uint8_t>(c));
  }
  const uint16_t records = fontSpec.MacFamilyName ? 2 : 1;
  name.U16(0).U16(records).U16(6 + 12 * records);
  name.U16(3).U16(1).U16(0x409).U16(1).U16(static_cast<uint16_t>(family16.size())).U16(0);
  if (fontSpec.MacFamilyName)
    name.U16(1)
        .U16(0)
        .U16(0)
        .U16(1)
        .U16(static_cast<uint16_t>(fontSpec.Family.size()))
        .U16(static_cast<uint16_t>(family16.size()));
  name.Data.insert(name.Data.end(), family16.begin(), family16.end());
  if (fontSpec.MacFamilyName) name.Text(fontSpec.Family);
  t.push_back({"name", name.Data});

  TBytes post;
  post.U32(0x00030000).U32(0).U16(0x10000 - 100).U16(50).U32(0).Zeros(16);
  t.push_back({"post", post.Data});
  return t;
}

// One font (plain sfnt) or several (a "ttcf" collection); tables must be in tag order.
inline std::vector<uint8_t> BuildSfnt(const std::vector<std::vector<TSfntTable>>& fonts) {
  const bool collection = fonts.size() > 1;
  size_t offset = collection ? 12 + 4 * fonts.size() : 0;
  std::vector<size_t> dirOffsets;
  for (const auto& f : fonts) {
    dirOffsets.push_back(offset);
    offset += 12 + 16 * f.size();
  }
  std::vector<std::vector<size_t>> tableOffsets;
  for (const auto& f : fonts) {
    tableOffsets.emplace_back();
    for (const TSfntTable& t : f) {
      tableOffsets.back().push_back(offset);
      offset += (t.Data.size() + 3) & ~size_t{3};
    }
  }
  TBytes out;
  if (collection) {
    out.Text("ttcf").U32(0x00010000).U32(static_cast<uint32_t>(fonts.size()));
    for (size_t d : dirOffsets) out.U32(static_cast<uint32_t>(d));
  }
  for (size_t i = 0; i < fonts.size(); ++i) {
    const uint16_t n = static_cast<uint16_t>(fonts[i].size());
    out.U32(0x00010000).U16(n).U16(0).U16(0).U16(0);
    for (size_t k = 0; k < n; ++k) {
      out.Text(fonts[i][k].Tag).U32(0).U32(static_cast<uint32_t>(tableOffsets[i][k]));
      out.U32(static_cast<uint32_t>(fonts[i][k].Data.size()));
    }
  }
  for (const auto& f : fonts)
    for (const TSfntTable& t : f) {
      out.Data.insert(out.Data.end(), t.Data.begin(), t.Data.end());
      while (out.Data.size() % 4) out.U8(0);
    }
  return out.Data;
}

inline void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qv::test
