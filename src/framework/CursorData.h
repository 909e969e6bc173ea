// The program's cursors: their readable text (data/cursors/<name>.cursor) and the compact
// binary form the resource compiler makes of it, with the checked reader of that form.
//
// Text, one pixel a character, in the four cases of a two-mask cursor:
//
//   ; an arrow with a small text box      lines starting with ";" are comments (header only)
//   size 32 32                            width and height, 1 to kMaxCursorSize
//   hotspot 1 1                           x y, inside the picture
//   #...............................      then exactly `height` rows of `width` characters:
//   ##..............................        "." transparent, "#" black, "o" white,
//   ...                                     "~" the screen inverted
//
// Binary form (little-endian), exactly 12 + 2 x height x RowBytes bytes:
//   "QVCU"  width u16  height u16  hot x u16  hot y u16
//   the AND mask, then the XOR mask: height rows of RowBytes = (width + 31) / 32 x 4 bytes,
//   the leftmost pixel in the top bit of a row's first byte. AND 1 XOR 0 is transparent,
//   0 0 black, 0 1 white, 1 1 the inverted screen. Bits past the width are zero.
//
// The compiler and the reader depend on nothing else of the program (the resource compiler
// links this unit on its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

inline constexpr int32_t kMaxCursorSize = 256;
inline constexpr size_t kCursorHeaderSize = 12;

struct TCursorData {
  int32_t Width = 0;
  int32_t Height = 0;
  int32_t HotX = 0;
  int32_t HotY = 0;
  std::vector<uint8_t> AndMask;  // Height rows of RowBytes()
  std::vector<uint8_t> XorMask;
  int32_t RowBytes() const { return (Width + 31) / 32 * 4; }
};

// Compiles one cursor text to the binary form. False with "line N: what" in error when the
// text is malformed.
bool CompileCursorText(std::string_view text, std::vector<uint8_t>& out, std::string& error);

// Reads the binary form, every field checked against the bytes given. False with the reason
// in error (the image is left empty) for anything else.
bool ParseCursorData(const uint8_t* data, size_t size, TCursorData& image, std::string& error);

}  // namespace qv
