// Font files for the PDF writer: table directories, the face description and the TrueType
// subset (see PdfFontFile.h for the shapes read and the limits).
#include "platform/print/PdfFontFile.h"

#include <algorithm>
#include <cstring>

namespace qv::print {

namespace {

// Bounds the table count read from a file, and so the size of the directory that FontDirectory
// reserves.
constexpr uint32_t kFontFileMaxTables = 256;
constexpr uint32_t kFontFileMaxFaces = 256;
// FontFollowGlyph recurses once per nesting level, so this caps the stack a hostile or damaged
// font can use. Depths 0 to 32 are accepted.
constexpr int kFontFileMaxDepth = 32;

// Font files store numbers big-endian, whatever the host. The caller must have checked that the
// bytes are there, as none of these readers knows where the data ends.
uint16_t FontU16(const uint8_t* p) {
  return static_cast<uint16_t>((p[0] << 8) | p[1]);
}
// Reinterprets the same 16 bits as two's complement, so 0xFFFE reads as -2.
int16_t FontI16(const uint8_t* p) {
  return static_cast<int16_t>(FontU16(p));
}
// Each byte is widened to uint32_t before shifting; as a plain int, a byte of 0x80 or more shifted
// by 24 would reach the sign bit.
uint32_t FontU32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Packs four characters in file order, so the result compares directly with FontU32 of a stored
// tag: "ttcf" gives 0x74746366. Shorter names need their trailing space, as in "CFF ".
uint32_t FontTag(const char* tag) {
  return (uint32_t{static_cast<uint8_t>(tag[0])} << 24) | (uint32_t{static_cast<uint8_t>(tag[1])} << 16) |
         (uint32_t{static_cast<uint8_t>(tag[2])} << 8) | static_cast<uint8_t>(tag[3]);
}

// One directory record without its stored checksum, which is neither kept nor verified. Offset
// counts from the start of the whole file, also for a face within a collection.
struct TFontTableEntry {
  uint32_t Tag = 0;
  uint32_t Offset = 0;
  uint32_t Length = 0;
};

// The table directory of one face, every table checked to lie inside the file.
bool FontDirectory(std::span<const uint8_t> file, uint32_t face, std::vector<TFontTableEntry>& tables,
                   std::string& error) {
  tables.clear();
  if (file.size() < 12) {
    error = "the font file is too short for a table directory";
    return false;
  }
  uint32_t at = 0;
  if (FontU32(file.data()) == FontTag("ttcf")) {
    const uint32_t count = FontU32(file.data() + 8);
    // The count is capped before the face index is used, so face * 4 below cannot overflow, and
    // the chosen offset is known to lie inside the file.
    if (count == 0 || count > kFontFileMaxFaces || face >= count ||
        12 + uint64_t{count} * 4 > file.size()) {
      error = "the font collection does not hold the face asked for";
      return false;
    }
    at = FontU32(file.data() + 12 + face * 4);
  } else if (face != 0) {
    error = "the font file holds one face only";
    return false;
  }
  // The first test keeps the subtraction in the second from wrapping. Passing both also guarantees
  // that size - at - 12 further down is not negative.
  if (at > file.size() || file.size() - at < 12) {
    error = "the face's table directory lies outside the font file";
    return false;
  }
  const uint32_t version = FontU32(file.data() + at);
  if (version != 0x00010000 && version != FontTag("true") && version != FontTag("OTTO")) {
    error = "the bytes are not a TrueType or OpenType font";
    return false;
  }
  const uint32_t n = FontU16(file.data() + at + 4);
  if (n == 0 || n > kFontFileMaxTables || uint64_t{n} * 16 > file.size() - at - 12) {
    error = "the font's table directory is truncated";
    return false;
  }
  tables.reserve(n);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t* r = file.data() + at + 12 + i * 16;
    TFontTableEntry e{FontU32(r), FontU32(r + 8), FontU32(r + 12)};
    // Comparing Length with the space left, rather than adding Offset and Length, avoids 32-bit
    // overflow: offset 0xFFFFFFF0 plus length 0x20 would wrap to 0x10 and seem to fit.
    if (e.Offset > file.size() || e.Length > file.size() - e.Offset) {
      error = "a font table lies outside the font file";
      return false;
    }
    tables.push_back(e);
  }
  return true;
}

// Returns a view into file, not a copy. With duplicate tags the first entry wins, and a missing
// table looks the same as one of length zero. The entries must come from FontDirectory for the
// same file, since their bounds are not checked again here.
std::span<const uint8_t> FontTableIn(std::span<const uint8_t> file,
                                     const std::vector<TFontTableEntry>& tables, const char* tag) {
  const uint32_t want = FontTag(tag);
  for (const TFontTableEntry& e : tables)
    if (e.Tag == want) return file.subspan(e.Offset, e.Length);
  return {};
}

// The PostScript name (name id 6) in printable ASCII without PDF delimiters.
std::string FontPostScriptName(std::span<const uint8_t> name) {
  if (name.size() < 6) return {};
  const uint32_t count = FontU16(name.data() + 2), strings = FontU16(name.data() + 4);
  std::string best;
  int bestRank = 0;
  // Stops at the last record that fits whole, so a count too large for the table shortens the
  // search instead of failing it.
  for (uint32_t i = 0; i < count && 6 + uint64_t{i + 1} * 12 <= name.size(); ++i) {
    const uint8_t* r = name.data() + 6 + i * 12;
    const uint16_t platform = FontU16(r), id = FontU16(r + 6), length = FontU16(r + 8),
                   offset = FontU16(r + 10);
    if (id != 6 || uint64_t{strings} + offset + length > name.size()) continue;
    // Windows names (platform 3) beat Macintosh ones (platform 1). Any other platform ranks 0 and
    // is dropped by the next test, as bestRank starts at 0; among equals the first usable name
    // stays.
    const int rank = platform == 3 ? 2 : platform == 1 ? 1 : 0;
    if (rank <= bestRank) continue;
    const uint8_t* s = name.data() + strings + offset;
    std::string text;
    // Platform 3 strings are read as 16-bit units, the rest as single bytes. The loop condition k
    // + step <= length ignores an odd trailing byte.
    const uint32_t step = platform == 3 ? 2 : 1;
    for (uint32_t k = 0; k + step <= length && text.size() < 63; k += step) {
      const uint32_t c = step == 2 ? FontU16(s + k) : s[k];
      if (c > 32 && c < 127 && !std::strchr("()<>[]{}/%#", static_cast<int>(c)))
        text += static_cast<char>(c);
    }
    // A name with no usable character leaves bestRank alone, so a lower-ranked record can still
    // supply the name.
    if (text.empty()) continue;
    best = text;
    bestRank = rank;
  }
  return best;
}

// Writes the low 16 bits of v and drops the rest, which is why FontPut32 shifts its upper half
// down first.
void FontPut16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}
void FontPut32(std::vector<uint8_t>& out, uint32_t v) {
  FontPut16(out, v >> 16);
  FontPut16(out, v & 0xFFFF);
}
// Overwrites four bytes already in the buffer, so at + 4 must not exceed its size.
void FontSet32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

// Adds the data as big-endian 32-bit words, wrapping modulo 2^32. A short tail counts as if padded
// with zeros, matching the padding FontAssemble writes: bytes 00 00 00 01 02 give 1 + 0x02000000 =
// 0x02000001.
uint32_t FontChecksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  size_t i = 0;
  for (; i + 4 <= n; i += 4) sum += FontU32(p + i);
  if (i < n) {
    uint8_t last[4] = {0, 0, 0, 0};
    std::memcpy(last, p + i, n - i);
    sum += FontU32(last);
  }
  return sum;
}

// Writes an sfnt file of the tables (tag, bytes), sorted by tag; the head table's checksum
// adjustment is set over the whole file.
std::vector<uint8_t> FontAssemble(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> tables,
                                  uint32_t version) {
  std::sort(tables.begin(), tables.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  // head's checksum and the file's are taken with the adjustment zero.
  for (auto& [tag, data] : tables)
    if (tag == FontTag("head") && data.size() >= 12) FontSet32(data, 8, 0);
  const uint32_t n = static_cast<uint32_t>(tables.size());
  // Ends as the base-2 logarithm of n, rounded down. For 9 tables it is 3, so searchRange is 8 *
  // 16 = 128 and the last header field is 144 - 128 = 16. Those fields need n to be at least 1,
  // which both callers ensure.
  uint32_t entrySelector = 0;
  while ((2u << entrySelector) <= n) ++entrySelector;
  const uint32_t searchRange = (1u << entrySelector) * 16;
  std::vector<uint8_t> out;
  FontPut32(out, version);
  FontPut16(out, n);
  FontPut16(out, searchRange);
  FontPut16(out, entrySelector);
  FontPut16(out, n * 16 - searchRange);
  size_t offset = 12 + size_t{n} * 16;
  size_t headAt = SIZE_MAX;
  for (const auto& [tag, data] : tables) {
    FontPut32(out, tag);
    FontPut32(out, FontChecksum(data.data(), data.size()));
    FontPut32(out, static_cast<uint32_t>(offset));
    FontPut32(out, static_cast<uint32_t>(data.size()));
    if (tag == FontTag("head")) headAt = offset;
    // The directory records the true length, but the next table starts on a four-byte boundary: a
    // 54-byte table advances the offset by 56. The padding in the writing loop must round the same
    // way, or the recorded offsets would miss their tables.
    offset += (data.size() + 3) & ~size_t{3};
  }
  for (const auto& [tag, data] : tables) {
    out.insert(out.end(), data.begin(), data.end());
    out.resize((out.size() + 3) & ~size_t{3}, 0);
  }
  // Has to come last, because the sum covers the directory and all padding while the adjustment
  // field is still zero. Setting the field to the constant minus that sum makes the finished file
  // add up to 0xB1B0AFBA.
  if (headAt != SIZE_MAX && headAt + 12 <= out.size())
    FontSet32(out, headAt + 8, 0xB1B0AFBAu - FontChecksum(out.data(), out.size()));
  return out;
}

// The glyphs of a TrueType face: where each lies in glyf, and the components of composites.
struct TFontGlyphs {
  std::span<const uint8_t> Glyf;
  std::span<const uint8_t> Loca;
  bool LongLoca = false;
  uint32_t Count = 0;

  // A glyph ends where the next one starts, hence the read of entry glyph + 1. The short format
  // stores half the byte offset, so a stored 100 means byte 200. Equal start and end is a valid
  // glyph without an outline, such as a space.
  bool Range(uint32_t glyph, uint32_t& start, uint32_t& end) const {
    if (LongLoca) {
      start = FontU32(Loca.data() + glyph * 4);
      end = FontU32(Loca.data() + glyph * 4 + 4);
    } else {
      start = FontU16(Loca.data() + glyph * 2) * 2u;
      end = FontU16(Loca.data() + glyph * 2 + 2) * 2u;
    }
    return start <= end && end <= Glyf.size();
  }
};

// Adds glyph and (depth first) its components to used; state: 0 unseen, 1 being followed,
// 2 done.
bool FontFollowGlyph(const TFontGlyphs& g, uint32_t glyph, int depth, std::vector<uint8_t>& state,
                     std::string& error) {
  if (state[glyph] == 2) return true;
  if (state[glyph] == 1) {
    error = "composite glyph " + std::to_string(glyph) + " refers to itself";
    return false;
  }
  if (depth > kFontFileMaxDepth) {
    error = "composite glyphs nest too deeply";
    return false;
  }
  uint32_t start = 0, end = 0;
  if (!g.Range(glyph, start, end)) {
    error = "the location of glyph " + std::to_string(glyph) + " lies outside the glyph table";
    return false;
  }
  state[glyph] = 1;
  const uint8_t* p = g.Glyf.data() + start;
  const uint32_t n = end - start;
  // A negative contour count marks a composite. The first ten bytes are that count and the
  // bounding box, so component records begin at 10; simple and empty glyphs skip the loop.
  if (n >= 10 && FontI16(p) < 0) {
    uint32_t at = 10;
    for (;;) {
      if (n - at < 4) {
        error = "composite glyph " + std::to_string(glyph) + " is truncated";
        return false;
      }
      const uint16_t flags = FontU16(p + at), component = FontU16(p + at + 2);
      if (component >= g.Count) {
        error = "composite glyph " + std::to_string(glyph) + " names a glyph the font lacks";
        return false;
      }
      if (!FontFollowGlyph(g, component, depth + 1, state, error)) return false;
      // Steps over a record of varying length: flag 0x1 makes the two arguments words instead of
      // bytes, and at most one of the three scale forms follows. Flags 0x29 give 4 + 4 + 2 = 10
      // bytes, so a record at 10 is followed by one at 20.
      at += 4 + ((flags & 0x1) ? 4 : 2);
      if (flags & 0x8) at += 2;
      else if (flags & 0x40) at += 4;
      else if (flags & 0x80) at += 8;
      if (!(flags & 0x20)) break;
      // Keeps n - at at the top of the loop from wrapping to a huge unsigned value.
      if (at > n) {
        error = "composite glyph " + std::to_string(glyph) + " is truncated";
        return false;
      }
    }
  }
  state[glyph] = 2;
  return true;
}

}  // namespace

// Returns 0 for data it does not recognise. For a collection only the list of face offsets is
// checked, so a counted face may still fail in FontDirectory; a single font counts only if its
// directory parses.
uint32_t FontFileFaceCount(std::span<const uint8_t> file) {
  if (file.size() < 12) return 0;
  if (FontU32(file.data()) == FontTag("ttcf")) {
    const uint32_t count = FontU32(file.data() + 8);
    return count <= kFontFileMaxFaces && 12 + uint64_t{count} * 4 <= file.size() ? count : 0;
  }
  std::vector<TFontTableEntry> tables;
  std::string error;
  return FontDirectory(file, 0, tables, error) ? 1 : 0;
}

// The result points into file and lives no longer than it. An unreadable font and an absent table
// both give an empty span, as the error text is dropped here.
std::span<const uint8_t> FontFileTable(std::span<const uint8_t> file, uint32_t face, const char* tag) {
  std::vector<TFontTableEntry> tables;
  std::string error;
  if (!FontDirectory(file, face, tables, error)) return {};
  return FontTableIn(file, tables, tag);
}

// Resets info first, but a later failure can leave it partly filled, so its contents count only
// when this returns true. OS/2, post and name are optional; without them the defaults or fallbacks
// stand.
bool ReadPdfFontInfo(std::span<const uint8_t> file, uint32_t face, TPdfFontInfo& info,
                     std::string& error) {
  info = TPdfFontInfo{};
  std::vector<TFontTableEntry> tables;
  if (!FontDirectory(file, face, tables, error)) return false;
  const auto head = FontTableIn(file, tables, "head"), hhea = FontTableIn(file, tables, "hhea"),
             maxp = FontTableIn(file, tables, "maxp"), hmtx = FontTableIn(file, tables, "hmtx");
  // These minimum sizes cover the fixed offsets read below from the three tables, so those reads
  // need no checks of their own.
  if (head.size() < 54 || hhea.size() < 36 || maxp.size() < 6) {
    error = "the font lacks its head, hhea or maxp table";
    return false;
  }
  info.UnitsPerEm = FontU16(head.data() + 18);
  if (info.UnitsPerEm < 16) {
    error = "the font's units per em are out of range";
    return false;
  }
  info.XMin = FontI16(head.data() + 36);
  info.YMin = FontI16(head.data() + 38);
  info.XMax = FontI16(head.data() + 40);
  info.YMax = FontI16(head.data() + 42);
  info.Italic = (FontU16(head.data() + 44) & 2) != 0;
  info.Ascent = FontI16(hhea.data() + 4);
  info.Descent = FontI16(hhea.data() + 6);
  info.GlyphCount = FontU16(maxp.data() + 4);
  const uint32_t longMetrics = FontU16(hhea.data() + 34);
  if (info.GlyphCount == 0 || longMetrics == 0 || uint64_t{longMetrics} * 4 > hmtx.size()) {
    error = "the font's horizontal metrics are damaged";
    return false;
  }
  info.Advances.resize(info.GlyphCount);
  // Only the first longMetrics glyphs have their own advance, and later ones repeat the last. With
  // longMetrics 3, glyph 10 reads entry 2, at byte 8.
  for (uint32_t g = 0; g < info.GlyphCount; ++g)
    info.Advances[g] = FontU16(hmtx.data() + std::min(g, longMetrics - 1) * 4);
  // Fallback that stays unless the OS/2 table is version 2 or later and gives a positive cap
  // height.
  info.CapHeight = info.Ascent;
  if (const auto os2 = FontTableIn(file, tables, "OS/2"); os2.size() >= 78) {
    info.Weight = FontU16(os2.data() + 4);
    if (FontU16(os2.data() + 62) & 1) info.Italic = true;
    if (os2.size() >= 90 && FontU16(os2.data()) >= 2 && FontI16(os2.data() + 88) > 0)
      info.CapHeight = FontI16(os2.data() + 88);
  }
  if (const auto post = FontTableIn(file, tables, "post"); post.size() >= 16) {
    // The angle is signed 16.16 fixed point: 0xFFF40000 is -786432, and divided by 65536 that is
    // -12 degrees. Without the signed cast, a right-leaning font would get a large positive angle.
    info.ItalicAngle = static_cast<int32_t>(FontU32(post.data() + 4)) / 65536.0;
    info.FixedPitch = FontU32(post.data() + 12) != 0;
  }
  info.PostScriptName = FontPostScriptName(FontTableIn(file, tables, "name"));
  // A face with a non-empty glyf table is not Cff even if it carries CFF data too. A face with
  // neither kind of outline also reports false.
  info.Cff = FontTableIn(file, tables, "glyf").empty() &&
             (!FontTableIn(file, tables, "CFF ").empty() || !FontTableIn(file, tables, "CFF2").empty());
  return true;
}

// Glyph numbers do not change: dropped glyphs become empty slots instead of being closed up, so
// hmtx and component references can be copied as they are. Fails as a whole if a requested glyph
// or a component is bad.
bool SubsetTrueTypeFont(std::span<const uint8_t> file, uint32_t face,
                        const std::vector<uint32_t>& glyphs, std::vector<uint8_t>& out,
                        std::string& error) {
  out.clear();
  std::vector<TFontTableEntry> tables;
  if (!FontDirectory(file, face, tables, error)) return false;
  const auto head = FontTableIn(file, tables, "head"), maxp = FontTableIn(file, tables, "maxp");
  TFontGlyphs g;
  g.Glyf = FontTableIn(file, tables, "glyf");
  g.Loca = FontTableIn(file, tables, "loca");
  if (head.size() < 54 || maxp.size() < 6) {
    error = "the font lacks its head or maxp table";
    return false;
  }
  if (g.Loca.empty()) {
    error = "the font has no TrueType outlines";
    return false;
  }
  g.LongLoca = FontI16(head.data() + 50) != 0;
  g.Count = FontU16(maxp.data() + 4);
  // One entry more than there are glyphs, because Range reads the entry after the glyph. This also
  // admits glyph 0, followed just below.
  if (g.Count == 0 || g.Loca.size() < (uint64_t{g.Count} + 1) * (g.LongLoca ? 4 : 2)) {
    error = "the font's glyph locations are truncated";
    return false;
  }
  std::vector<uint8_t> state(g.Count, 0);
  // Glyph 0, the one shown for missing characters, is kept even when the caller does not list it.
  if (!FontFollowGlyph(g, 0, 0, state, error)) return false;
  for (uint32_t glyph : glyphs) {
    if (glyph >= g.Count) {
      error = "glyph " + std::to_string(glyph) + " is beyond the font's " + std::to_string(g.Count);
      return false;
    }
    if (!FontFollowGlyph(g, glyph, 0, state, error)) return false;
  }
  // The kept glyphs, each padded to four bytes; the others empty.
  std::vector<uint8_t> glyf;
  std::vector<uint32_t> offsets(g.Count + 1, 0);
  // A dropped glyph adds no bytes, so its offset equals the next one. Keeping glyphs 0 (30 bytes)
  // and 2 (50 bytes) of four gives offsets 0, 32, 32, 84 and the end 84.
  for (uint32_t glyph = 0; glyph < g.Count; ++glyph) {
    offsets[glyph] = static_cast<uint32_t>(glyf.size());
    if (state[glyph] != 2) continue;
    uint32_t start = 0, end = 0;
    // The result can be ignored: state 2 means FontFollowGlyph already found this range valid.
    g.Range(glyph, start, end);
    glyf.insert(glyf.end(), g.Glyf.begin() + start, g.Glyf.begin() + end);
    glyf.resize((glyf.size() + 3) & ~size_t{3}, 0);
  }
  offsets[g.Count] = static_cast<uint32_t>(glyf.size());
  // The short format holds at most 65535 * 2 = 0x1FFFE. Padding can push a font that used short
  // offsets past that, so the format is chosen anew from the rebuilt size. Halving loses nothing,
  // as the offsets are multiples of four.
  const bool longLoca = g.LongLoca || glyf.size() > 0x1FFFE;
  std::vector<uint8_t> loca;
  loca.reserve(offsets.size() * (longLoca ? 4 : 2));
  for (uint32_t o : offsets) {
    if (longLoca) FontPut32(loca, o);
    else FontPut16(loca, o / 2);
  }
  std::vector<uint8_t> newHead(head.begin(), head.end());
  FontSet32(newHead, 8, 0);
  // The format field in head must agree with the loca just written, or readers would take its
  // entries at the wrong width.
  newHead[50] = 0;
  newHead[51] = longLoca ? 1 : 0;

  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
  kept.emplace_back(FontTag("head"), std::move(newHead));
  kept.emplace_back(FontTag("loca"), std::move(loca));
  kept.emplace_back(FontTag("glyf"), std::move(glyf));
  // Tables not named here or added above, such as name and post, are left out. Those starting with
  // h or m are required; the other three hold hinting data that a font may lack.
  for (const char* tag : {"hhea", "maxp", "hmtx", "cvt ", "fpgm", "prep"}) {
    const auto t = FontTableIn(file, tables, tag);
    if (!t.empty()) kept.emplace_back(FontTag(tag), std::vector<uint8_t>(t.begin(), t.end()));
    else if (tag[0] == 'h' || tag[0] == 'm') {
      error = std::string("the font lacks its ") + tag + " table";
      return false;
    }
  }
  out = FontAssemble(std::move(kept), 0x00010000);
  return true;
}

// Produces a standalone font from one face. A file that is not a collection is copied byte for
// byte, with its own directory and checksums.
bool ExtractFontFace(std::span<const uint8_t> file, uint32_t face, std::vector<uint8_t>& out,
                     std::string& error) {
  out.clear();
  std::vector<TFontTableEntry> tables;
  if (!FontDirectory(file, face, tables, error)) return false;
  if (FontU32(file.data()) != FontTag("ttcf")) {
    out.assign(file.begin(), file.end());
    return true;
  }
  // Table offsets in a collection count from the start of the whole file, so a face cannot simply
  // be cut out. Its tables are copied and FontAssemble builds a new directory around them.
  std::vector<std::pair<uint32_t, std::vector<uint8_t>>> kept;
  for (const TFontTableEntry& e : tables)
    kept.emplace_back(e.Tag, std::vector<uint8_t>(file.begin() + e.Offset,
                                                  file.begin() + e.Offset + e.Length));
  // FontDirectory already checked this offset for the same face. The version found there is
  // carried over, so a face marked "OTTO" keeps that mark.
  const uint32_t at = FontU32(file.data() + 12 + face * 4);
  out = FontAssemble(std::move(kept), FontU32(file.data() + at));
  return true;
}

}  // namespace qv::print
