// The toolbar artwork: texts of one picture a line, rendered by the resource compiler into
// palette PNG strips, and the image-id table beside the toolbar strip.
//
//   ; comment
//   ID<TAB>SHAPE<TAB>LABEL<TAB>COLOUR
//
// SHAPE is one of the built-in outlines (page, folder, disk, printer, arrows, table, list,
// brush, glass, ...; "text" draws the label large instead) or pictograms of command families
// (columns, numbered, bulleted, hyphen, header, pagenumber, footnote, select, ...), and may
// add marks over the lower right corner ("clipboard+plus": plus, xmark, tick, dot, pen).
// LABEL is a few characters of the built-in pixel font (may be empty: "-"), COLOUR a name of
// the fixed palette. A command's picture (ids below 1000000000) may not be a plain "box" or
// "frame" with a caption: such a line fails, since the picture would show only the caption.
// - `.icons` (the toolbar strip): ids strictly increasing; each picture a 24 x 24 cell on
//   white, cell i at x = 24 i. Under type PNG it compiles to the strip; under type
//   TOOLBARIMAGECOMMANDS to the ids as little-endian 32-bit entries.
// - `.glyphs` (the shared glyph strip): ids 0, 1, 2 ... in order; cells 16 high, 16 wide below
//   25 and 21 wide from 25, on the transparent colour (red 128, green 128, blue 0).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::restool {

enum class TArtKind : uint8_t { ToolbarStrip, ToolbarIds, GlyphStrip };

// Compiles an artwork text; false with "line N: what" in error on a fault.
bool CompileToolbarArt(const std::string& text, TArtKind kind, std::vector<uint8_t>& out,
                       std::string& error);

// A PNG of 8-bit palette indexes (rows of width bytes), palette of RGB triples.
std::vector<uint8_t> WritePalettePng(int32_t width, int32_t height, const std::vector<uint8_t>& pixels,
                                     const std::vector<uint8_t>& paletteRgb);

}  // namespace qv::restool
