// Font files read for the PDF writer: the faces of a file, what a PDF font description
// needs of a face, and a TrueType subset that keeps only the glyphs a job used.
//
// The bytes are a font file as the font system gives it (FontData of table 0): one sfnt face
// (TrueType outlines, 'glyf', or CFF outlines, 'CFF '), or a collection ('ttcf') whose face
// is picked by index. An sfnt face starts with a directory of tables (tag, checksum, offset,
// length: 16 bytes each, big-endian); the tables read here are head (units per em, bounding
// box, style, loca format), hhea (ascent, descent, the count of long metrics), maxp (the
// glyph count), hmtx (advances), loca and glyf (the outlines; a composite glyph names its
// component glyphs), OS/2 and post (weight, cap height, italic angle, fixed pitch) and name
// (the PostScript name).
//
// These are outside bytes: every offset, length and count is checked against the bytes that
// remain before it is used; a directory holds at most 256 tables, a collection 256 faces, a
// composite glyph nests at most 32 levels and may not refer to itself, directly or through
// others. A damaged file gives false and a sentence in error, never a crash or a read out of
// bounds.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qv::print {

// The faces of a font file: 1 for a single face, the count of a collection, 0 for bytes that
// are neither.
uint32_t FontFileFaceCount(std::span<const uint8_t> file);

// The bytes of one table of a face (tag as four characters, e.g. "name"); empty when the
// face has no such table or the file is damaged.
std::span<const uint8_t> FontFileTable(std::span<const uint8_t> file, uint32_t face, const char* tag);

// What a PDF font description takes from a face; lengths in font units.
struct TPdfFontInfo {
  uint16_t UnitsPerEm = 1000;
  int16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
  int16_t Ascent = 0;
  int16_t Descent = 0;
  int16_t CapHeight = 0;
  double ItalicAngle = 0;
  uint16_t Weight = 400;
  bool FixedPitch = false;
  bool Italic = false;
  bool Cff = false;                 // CFF outlines: embedded whole, not subset
  std::string PostScriptName;       // printable ASCII without PDF delimiters; may be empty
  uint32_t GlyphCount = 0;
  std::vector<uint16_t> Advances;   // by glyph id

  uint16_t AdvanceOf(uint32_t glyph) const { return glyph < Advances.size() ? Advances[glyph] : 0; }
};

bool ReadPdfFontInfo(std::span<const uint8_t> file, uint32_t face, TPdfFontInfo& info,
                     std::string& error);

// A TrueType font (one face) holding the glyphs listed, the components of the composite ones
// among them and glyph 0; every other glyph is left empty, so glyph ids stay as they were.
// Tables written: head (checksum adjustment and loca format set), hhea, maxp, hmtx, loca,
// glyf and, where the face has them, cvt, fpgm and prep. False (error says why) for a face
// without TrueType outlines, a glyph id beyond the face's count or a damaged table.
bool SubsetTrueTypeFont(std::span<const uint8_t> file, uint32_t face,
                        const std::vector<uint32_t>& glyphs, std::vector<uint8_t>& out,
                        std::string& error);

// One face of a file as a font file of its own (a collection's face with the tables it
// names; a single face is copied whole).
bool ExtractFontFace(std::span<const uint8_t> file, uint32_t face, std::vector<uint8_t>& out,
                     std::string& error);

}  // namespace qv::print
