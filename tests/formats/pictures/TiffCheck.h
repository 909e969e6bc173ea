// A small independent reader of the TIFF files the writer makes (little-endian, one strip,
// LZW with the early code-width change, predictor 2, 8-bit RGB), to check them in tests.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// One directory entry as stored. The value field is not followed, so when the values need more
// than four bytes, as three SHORTs do, Value holds their file offset.
struct TTiffCheckEntry {
  uint16_t Type = 0;
  uint32_t Count = 0;
  uint32_t Value = 0;  // a single SHORT is its first two bytes
};

// ReadTiffCheck fills this in file order and stops at the first failure, so fields read before
// that keep their values and Rgb is still empty when Error is set.
struct TTiffCheck {
  std::string Error;  // empty when the file was understood
  uint32_t DirectoryOffset = 0;
  // Starts at 1 because 0 marks the end of the chain; a test for 0 can't pass when the directory
  // was never read.
  uint32_t NextDirectory = 1;
  std::vector<uint16_t> TagOrder;
  std::map<uint16_t, TTiffCheckEntry> Tags;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgb;  // width x height x 3, top row first, differencing undone
};

// Goes from the last byte down, so the first byte ends up least significant: 2A 00 gives 42. The
// bytes read must lie inside f.
inline uint32_t TiffCheckGet(const std::string& f, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<uint8_t>(f[at + static_cast<size_t>(i)]);
  return v;
}

// TIFF LZW: codes MSB first, 9 bits growing to 12 one code early (at 511, 1023, 2047).
inline bool TiffCheckLzw(const std::string& data, std::vector<uint8_t>& out) {
  // Slots 256 and 257 hold empty strings, as those codes mean clear and end, so the first added
  // string lands at 258.
  std::vector<std::vector<uint8_t>> table;
  auto reset = [&] {
    table.assign(258, {});
    for (int i = 0; i < 256; ++i) table[static_cast<size_t>(i)] = {static_cast<uint8_t>(i)};
  };
  reset();
  size_t bit = 0;
  int width = 9;
  int previous = -1;
  for (;;) {
    if (bit + static_cast<size_t>(width) > data.size() * 8) return false;  // no end code
    int code = 0;
    for (int i = 0; i < width; ++i, ++bit)
      code = code << 1 | ((static_cast<uint8_t>(data[bit / 8]) >> (7 - bit % 8)) & 1);
    if (code == 257) return true;
    if (code == 256) {
      reset();
      width = 9;
      previous = -1;
      continue;
    }
    std::vector<uint8_t> string;
    if (code < static_cast<int>(table.size()) && (code < 256 || code > 257)) {
      string = table[static_cast<size_t>(code)];
    } else if (code == static_cast<int>(table.size()) && previous >= 0) {
      // The code names the entry this very step will add: after 'a', code 258 stands for "aa", the
      // previous string plus its own first byte.
      string = table[static_cast<size_t>(previous)];
      string.push_back(string[0]);
    } else {
      return false;
    }
    if (previous >= 0) {
      std::vector<uint8_t> added = table[static_cast<size_t>(previous)];
      added.push_back(string[0]);
      table.push_back(added);
    }
    if (table.size() > 4096) return false;
    out.insert(out.end(), string.begin(), string.end());
    previous = code;
    // With 511 entries, 511 + 1 reaches 512 and the next code is read with 10 bits. At 12 bits the
    // width stays.
    if (table.size() + 1 >= (size_t{1} << width) && width < 12) ++width;
  }
}

inline TTiffCheck ReadTiffCheck(const std::string& f) {
  TTiffCheck t;
  if (f.size() < 8 || f.compare(0, 2, "II") != 0 || TiffCheckGet(f, 2, 2) != 42) {
    t.Error = "header";
    return t;
  }
  t.DirectoryOffset = TiffCheckGet(f, 4, 4);
  if (t.DirectoryOffset + 2 > f.size()) {
    t.Error = "directory offset";
    return t;
  }
  const uint32_t count = TiffCheckGet(f, t.DirectoryOffset, 2);
  if (t.DirectoryOffset + 2 + count * 12 + 4 > f.size()) {
    t.Error = "directory size";
    return t;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const size_t at = t.DirectoryOffset + 2 + i * 12;
    const uint16_t tag = static_cast<uint16_t>(TiffCheckGet(f, at, 2));
    TTiffCheckEntry e;
    e.Type = static_cast<uint16_t>(TiffCheckGet(f, at + 2, 2));
    e.Count = TiffCheckGet(f, at + 4, 4);
    e.Value = e.Type == 3 && e.Count == 1 ? TiffCheckGet(f, at + 8, 2) : TiffCheckGet(f, at + 8, 4);
    t.TagOrder.push_back(tag);
    t.Tags[tag] = e;
  }
  t.NextDirectory = TiffCheckGet(f, t.DirectoryOffset + 2 + count * 12, 4);
  // Indexing the map gives a zero entry for a tag the file lacks, so a missing size reads as 0 and
  // Tags can hold tags that TagOrder doesn't.
  t.Width = static_cast<int32_t>(t.Tags[256].Value);
  t.Height = static_cast<int32_t>(t.Tags[257].Value);
  const uint32_t offset = t.Tags[273].Value;
  const uint32_t bytes = t.Tags[279].Value;
  // The sum is taken in 64 bits so that a large offset plus a large count can't wrap round and
  // pass.
  if (offset + uint64_t{bytes} > f.size()) {
    t.Error = "strip";
    return t;
  }
  std::vector<uint8_t> raw;
  if (!TiffCheckLzw(f.substr(offset, bytes), raw)) {
    t.Error = "lzw";
    return t;
  }
  const size_t row = static_cast<size_t>(t.Width) * 3;
  if (raw.size() != row * static_cast<size_t>(t.Height)) {
    t.Error = "pixel count " + std::to_string(raw.size());
    return t;
  }
  // Each sample adds the one three bytes back, already restored, so the order must be left to
  // right. The first pixel of a row is stored whole, and sums wrap modulo 256.
  for (size_t y = 0; y < static_cast<size_t>(t.Height); ++y)
    for (size_t i = 3; i < row; ++i) raw[y * row + i] = static_cast<uint8_t>(raw[y * row + i] + raw[y * row + i - 3]);
  t.Rgb = std::move(raw);
  return t;
}

}  // namespace qv::test
