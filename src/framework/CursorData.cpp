// The cursor text compiler and the reader of the binary form (CursorData.h).
#include "framework/CursorData.h"

#include <cstring>

namespace qv {

namespace {

// Opens the binary form: CompileCursorText writes these four bytes first, and ParseCursorData
// refuses data that does not begin with them.
constexpr char kCursorMagic[4] = {'Q', 'V', 'C', 'U'};

// The next line of the text (without its line break, a "\r" before "\n" dropped).
bool NextCursorLine(std::string_view text, size_t& at, std::string_view& line) {
  // A text that ends in a line break yields no extra empty line: after "a\n" is read, at equals
  // the size and the next call returns false.
  if (at >= text.size()) return false;
  const size_t end = text.find('\n', at);
  const size_t stop = end == std::string_view::npos ? text.size() : end;
  line = text.substr(at, stop - at);
  // Drops one "\r" at most, also from a last line that has no line break after it.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  at = end == std::string_view::npos ? text.size() : end + 1;
  return true;
}

bool IsBlankCursorLine(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

// "keyword a b" with two decimal numbers of at most five digits each.
bool ReadCursorPair(std::string_view line, std::string_view keyword, int32_t& a, int32_t& b) {
  // Leading spaces and tabs are allowed. On failure a may already hold the first number, so
  // callers use the pair only when the result is true.
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string_view::npos || line.substr(i, keyword.size()) != keyword) return false;
  i += keyword.size();
  int32_t* targets[2] = {&a, &b};
  for (int32_t* target : targets) {
    const size_t start = line.find_first_not_of(" \t", i);
    // start == i means no space came before the number, so "size32 32" fails, and so does a longer
    // word such as "sizes".
    if (start == i || start == std::string_view::npos) return false;
    i = start;
    int32_t value = 0;
    while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
      // A sixth digit fails, leading zeros included, which keeps value at 99999 or below and far
      // from int32_t overflow.
      if (i - start >= 5) return false;
      value = value * 10 + (line[i] - '0');
      ++i;
    }
    // No digit was found where a number should begin. A minus sign ends up here too, so the
    // results are never negative.
    if (i == start) return false;
    *target = value;
  }
  return IsBlankCursorLine(line.substr(i));
}

std::string CursorLineError(int32_t line, const std::string& what) {
  return "line " + std::to_string(line) + ": " + what;
}

// Low byte first, so 256 is stored as 00 01. Only the low 16 bits of v are kept; the callers' size
// limit keeps the fields well within that.
void PutCursorU16(std::vector<uint8_t>& out, int32_t v) {
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

int32_t GetCursorU16(const uint8_t* p) {
  // The shift binds tighter than the "|". Both bytes widen to int first, so the result is 0 to
  // 65535 and needs no check for negative values.
  return p[0] | p[1] << 8;
}

}  // namespace

// Works in a single pass over the text, with at and lineNo moving together so that messages name
// the right line. out is filled only after the last check, so a failure leaves it empty.
bool CompileCursorText(std::string_view text, std::vector<uint8_t>& out, std::string& error) {
  out.clear();
  error.clear();
  size_t at = 0;
  int32_t lineNo = 0;
  std::string_view line;
  // The header: comments and blank lines, then "size", then "hotspot".
  auto nextHeaderLine = [&](std::string_view keyword) {
    while (NextCursorLine(text, at, line)) {
      ++lineNo;
      // The blank test must come first: on a blank line the search gives npos, which is no valid
      // index.
      if (IsBlankCursorLine(line) || line[line.find_first_not_of(" \t")] == ';') continue;
      return true;
    }
    // The text ran out, so the message names the line after the last one read. The keyword serves
    // only this message; ReadCursorPair checks it on the line itself.
    error = CursorLineError(lineNo + 1, "\"" + std::string(keyword) + "\" expected before the end");
    return false;
  };
  TCursorData c;
  if (!nextHeaderLine("size")) return false;
  if (!ReadCursorPair(line, "size", c.Width, c.Height)) {
    error = CursorLineError(lineNo, "\"size WIDTH HEIGHT\" expected");
    return false;
  }
  // ReadCursorPair lets 0 and 99999 through, so the range is checked here, before the masks are
  // allocated from these numbers.
  if (c.Width < 1 || c.Height < 1 || c.Width > kMaxCursorSize || c.Height > kMaxCursorSize) {
    error = CursorLineError(lineNo, "size " + std::to_string(c.Width) + " x " +
                                        std::to_string(c.Height) + " outside 1 to " +
                                        std::to_string(kMaxCursorSize));
    return false;
  }
  if (!nextHeaderLine("hotspot")) return false;
  if (!ReadCursorPair(line, "hotspot", c.HotX, c.HotY)) {
    error = CursorLineError(lineNo, "\"hotspot X Y\" expected");
    return false;
  }
  // Coordinates count from 0: with a width of 32 the last valid x is 31.
  if (c.HotX >= c.Width || c.HotY >= c.Height) {
    error = CursorLineError(lineNo, "hot spot (" + std::to_string(c.HotX) + ", " +
                                        std::to_string(c.HotY) + ") outside the picture");
    return false;
  }
  // Rows are padded to whole groups of four bytes: width 32 takes 4 bytes, width 33 takes 8.
  const size_t rowBytes = static_cast<size_t>(c.RowBytes());
  // Both masks start at zero and the loop only sets bits, so "#" needs no write and the padding
  // bits stay zero.
  c.AndMask.assign(rowBytes * c.Height, 0);
  c.XorMask.assign(rowBytes * c.Height, 0);
  for (int32_t y = 0; y < c.Height; ++y) {
    // Rows are read without the header's skipping, so a blank or comment line here counts as a row
    // and fails the checks below.
    if (!NextCursorLine(text, at, line)) {
      error = CursorLineError(
          lineNo + 1, std::to_string(c.Height) + " rows expected, " + std::to_string(y) + " given");
      return false;
    }
    ++lineNo;
    // The length must match exactly; a trailing space counts as a character.
    if (static_cast<int32_t>(line.size()) != c.Width) {
      error = CursorLineError(lineNo, "row " + std::to_string(y + 1) + " has " +
                                          std::to_string(line.size()) + " characters, " +
                                          std::to_string(c.Width) + " expected");
      return false;
    }
    for (int32_t x = 0; x < c.Width; ++x) {
      bool andBit = false;
      bool xorBit = false;
      switch (line[x]) {
        case '.':
          andBit = true;
          break;
        case '#':
          break;
        case 'o':
          xorBit = true;
          break;
        case '~':
          andBit = xorBit = true;
          break;
        default:
          error = CursorLineError(lineNo, "column " + std::to_string(x + 1) + ": '" +
                                              std::string(1, line[x]) +
                                              "' is not a pixel (one of . # o ~)");
          return false;
      }
      // With a width of 32, the pixel x 10, y 1 falls in byte 1 * 4 + 10 / 8 = 5, under bit 0x80
      // >> 2 = 0x20.
      const size_t byte = y * rowBytes + x / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      if (andBit) c.AndMask[byte] |= bit;
      if (xorBit) c.XorMask[byte] |= bit;
    }
  }
  // Blank lines may follow the picture, but a comment there is an error.
  while (NextCursorLine(text, at, line)) {
    ++lineNo;
    if (!IsBlankCursorLine(line)) {
      error = CursorLineError(lineNo, "text after the last row");
      return false;
    }
  }
  // The field order must match the offsets ParseCursorData reads: 4, 6, 8 and 10. A 32 x 32 cursor
  // comes to 12 + 2 * 128 = 268 bytes.
  out.assign(kCursorMagic, kCursorMagic + 4);
  PutCursorU16(out, c.Width);
  PutCursorU16(out, c.Height);
  PutCursorU16(out, c.HotX);
  PutCursorU16(out, c.HotY);
  out.insert(out.end(), c.AndMask.begin(), c.AndMask.end());
  out.insert(out.end(), c.XorMask.begin(), c.XorMask.end());
  return true;
}

// The fields stay in locals until every check has passed, so a failure leaves image in its reset
// state.
bool ParseCursorData(const uint8_t* data, size_t size, TCursorData& image, std::string& error) {
  image = TCursorData();
  error.clear();
  // Must precede all reads: it covers the header fields up to byte 11 and keeps the later size -
  // kCursorHeaderSize from wrapping below zero.
  if (!data || size < kCursorHeaderSize) {
    error = "shorter than the cursor header";
    return false;
  }
  if (std::memcmp(data, kCursorMagic, 4) != 0) {
    error = "not cursor data";
    return false;
  }
  const int32_t width = GetCursorU16(data + 4);
  const int32_t height = GetCursorU16(data + 6);
  const int32_t hotX = GetCursorU16(data + 8);
  const int32_t hotY = GetCursorU16(data + 10);
  if (width < 1 || height < 1 || width > kMaxCursorSize || height > kMaxCursorSize) {
    error = "size outside 1 to " + std::to_string(kMaxCursorSize);
    return false;
  }
  if (hotX >= width || hotY >= height) {
    error = "hot spot outside the picture";
    return false;
  }
  // The same row formula as RowBytes(), written out because image has no width yet; the two must
  // stay in step. 256 x 256 gives 8192 bytes a mask.
  const size_t maskSize = static_cast<size_t>((width + 31) / 32 * 4) * height;
  if (size - kCursorHeaderSize != 2 * maskSize) {
    error = size - kCursorHeaderSize < 2 * maskSize ? "masks cut short" : "bytes after the masks";
    return false;
  }
  image.Width = width;
  image.Height = height;
  image.HotX = hotX;
  image.HotY = hotY;
  const uint8_t* masks = data + kCursorHeaderSize;
  image.AndMask.assign(masks, masks + maskSize);
  image.XorMask.assign(masks + maskSize, masks + 2 * maskSize);
  // Bits past the width carry nothing: cleared, so the masks compare as pictures.
  const int32_t rowBytes = image.RowBytes();
  // For width 33 a row has 8 bytes, so x runs from 33 to 63; for a multiple of 32 the inner loop
  // does nothing.
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = width; x < rowBytes * 8; ++x) {
      const size_t byte = static_cast<size_t>(y) * rowBytes + x / 8;
      const uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
      image.AndMask[byte] &= static_cast<uint8_t>(~bit);
      image.XorMask[byte] &= static_cast<uint8_t>(~bit);
    }
  return true;
}

}  // namespace qv
