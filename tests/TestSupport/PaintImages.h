// Golden images of painting tests: 8-bit RGB PNG files written and read here (filter 0 rows,
// zlib), compared pixel by pixel. A mismatch saves the actual image and a difference image
// (changed pixels red on a faded copy) beside the test's temporary files and names them;
// QV_UPDATE_GOLDENS=1 in the environment rewrites the goldens instead. Goldens are
// tests/fixtures/<relative>.png: the layout tests keep theirs under layout/, the platform and
// framework tests under golden/.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace qv::test {

// Turns painted pixels into RGB images, stores them as PNG files and compares them with stored
// goldens. A test makes a TRgbImage, usually from 32-bit pixels, and hands it to
// ExpectMatchesGolden, which either rewrites the golden through EncodePng or reads it through
// DecodePng and compares. The encoder and decoder share the byte-order helpers and the same narrow
// format: 8-bit RGB with filter 0 on each row. Rgb has to hold Width * Height * 3 bytes, since the
// pixel access and the encoder index it without checking.
struct TRgbImage {
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Rgb;  // rows top-down, 3 bytes a pixel
  uint32_t At(int32_t x, int32_t y) const {
    const size_t i = (static_cast<size_t>(y) * Width + x) * 3;
    // Red ends up in the lowest byte, the reverse of the pixels ImageFromPixels reads: bytes 1, 2,
    // 3 give 0x030201.
    return uint32_t{Rgb[i]} | uint32_t{Rgb[i + 1]} << 8 | uint32_t{Rgb[i + 2]} << 16;
  }
};

// The image of 32-bit pixels (0x00RRGGBB, rows top-down, stride pixels a row), as surfaces and
// DIB sections hold them.
inline TRgbImage ImageFromPixels(const uint32_t* bits, int32_t stride, int32_t width, int32_t height) {
  TRgbImage image{width, height, {}};
  image.Rgb.reserve(static_cast<size_t>(width) * height * 3);
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) {
      // The stride may exceed the width; the extra pixels of a row are skipped. 0x00112233 is
      // stored as 0x11, 0x22, 0x33, and the top byte is dropped.
      const uint32_t v = bits[static_cast<size_t>(y) * stride + x];
      image.Rgb.insert(image.Rgb.end(), {static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                                         static_cast<uint8_t>(v)});
    }
  return image;
}

namespace png {

inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  // PNG numbers have the high byte first: 258 is written as 0, 0, 1, 2.
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}
inline uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}
inline void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  // Marked after the length, because the checksum covers the type and the data but not the length
  // field.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(out.size() - start));
  Put32(out, static_cast<uint32_t>(crc));
}

}  // namespace png

inline std::vector<uint8_t> EncodePng(const TRgbImage& image) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  png::Put32(header, static_cast<uint32_t>(image.Width));
  png::Put32(header, static_cast<uint32_t>(image.Height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB, no interlace
  png::Chunk(out, "IHDR", header);
  std::vector<uint8_t> raw;
  const size_t row = static_cast<size_t>(image.Width) * 3;
  for (int32_t y = 0; y < image.Height; ++y) {
    // Each row starts with its filter type, so an image two pixels wide takes 7 bytes a row.
    raw.push_back(0);
    raw.insert(raw.end(), image.Rgb.begin() + static_cast<std::ptrdiff_t>(y * row),
               image.Rgb.begin() + static_cast<std::ptrdiff_t>((y + 1) * row));
  }
  // The bound is the largest size the packed data can reach, so compress2 has room enough. It then
  // sets size to the bytes really used, and the buffer is cut to that.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(size);
  compress2(packed.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9);
  packed.resize(size);
  png::Chunk(out, "IDAT", packed);
  png::Chunk(out, "IEND", {});
  return out;
}

// Reads what EncodePng writes (8-bit RGB, filter 0); false for anything else.
inline bool DecodePng(const std::vector<uint8_t>& bytes, TRgbImage& image) {
  // 8 bytes of signature and 25 of the header chunk (13 of data, 12 around them) are the least a
  // file with a size can have.
  if (bytes.size() < 8 + 25 || bytes[1] != 'P') return false;
  std::vector<uint8_t> packed;
  size_t at = 8;
  while (at + 12 <= bytes.size()) {
    const uint32_t length = png::Get32(&bytes[at]);
    // Written as a subtraction so that a huge length cannot overflow a sum; the loop condition
    // keeps the right side from going below zero.
    if (length > bytes.size() - at - 12) return false;
    const std::string type(bytes.begin() + static_cast<std::ptrdiff_t>(at + 4),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + 8));
    const uint8_t* data = &bytes[at + 8];
    if (type == "IHDR") {
      // The image is filled while reading goes on, so its contents mean nothing after a false
      // result.
      image.Width = static_cast<int32_t>(png::Get32(data));
      image.Height = static_cast<int32_t>(png::Get32(data + 4));
      // The limit of 8192 also bounds the buffer made below, to 8192 * 24577 bytes or about 201
      // MB.
      if (data[8] != 8 || data[9] != 2 || image.Width <= 0 || image.Height <= 0 || image.Width > 8192 ||
          image.Height > 8192)
        return false;
    } else if (type == "IDAT") {
      // PNG allows the packed stream to be split over several IDAT chunks, so they are joined
      // before unpacking.
      packed.insert(packed.end(), data, data + length);
    }
    at += 12 + length;
  }
  const size_t row = static_cast<size_t>(image.Width) * 3;
  std::vector<uint8_t> raw((row + 1) * image.Height);
  uLongf size = static_cast<uLongf>(raw.size());
  // The buffer is exactly as large as the header demands: a longer stream makes uncompress fail
  // and a shorter one fails the size test.
  if (uncompress(raw.data(), &size, packed.data(), static_cast<uLong>(packed.size())) != Z_OK ||
      size != raw.size())
    return false;
  image.Rgb.clear();
  for (int32_t y = 0; y < image.Height; ++y) {
    // Another filter type would mean the bytes are differences from their neighbours, not colours.
    if (raw[y * (row + 1)] != 0) return false;
    image.Rgb.insert(image.Rgb.end(), raw.begin() + static_cast<std::ptrdiff_t>(y * (row + 1) + 1),
                     raw.begin() + static_cast<std::ptrdiff_t>((y + 1) * (row + 1)));
  }
  return true;
}

inline bool WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream f(path, std::ios::binary);
  f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(f);
}

// Compares the image with tests/fixtures/<relative>.png.
inline void ExpectMatchesGolden(const TRgbImage& actual, const std::string& relative) {
  const std::string path = std::string(QV_FIXTURES) + "/" + relative + ".png";
  const char* update = std::getenv("QV_UPDATE_GOLDENS");
  // Unset, empty or a value starting with 0 means compare.
  if (update && *update && *update != '0') {
    // A failed ASSERT_TRUE returns from this function only, so the calling test carries on.
    ASSERT_TRUE(WriteFileBytes(path, EncodePng(actual))) << path;
    return;
  }
  std::ifstream f(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  TRgbImage golden;
  // A missing golden arrives here as an empty byte list, which DecodePng refuses, so it gives the
  // same message as an unreadable one.
  ASSERT_TRUE(DecodePng(bytes, golden)) << "no readable golden " << path
                                        << " (QV_UPDATE_GOLDENS=1 writes it)";
  std::string name = relative;
  // "layout/table" becomes "layout_table", so the saved files need no subfolder in the temporary
  // folder.
  for (char& c : name)
    if (c == '/') c = '_';
  const std::string base = ::testing::TempDir() + name;
  // Sizes come first because the loop below reads both images with the actual image's coordinates.
  // No difference image is made in this case.
  if (golden.Width != actual.Width || golden.Height != actual.Height) {
    WriteFileBytes(base + ".actual.png", EncodePng(actual));
    ADD_FAILURE() << relative << ": size " << actual.Width << "x" << actual.Height << " against "
           << golden.Width << "x" << golden.Height << "; actual in " << base << ".actual.png";
    return;
  }
  TRgbImage diff = actual;
  int32_t changed = 0;
  int32_t firstX = -1;
  int32_t firstY = -1;
  for (int32_t y = 0; y < actual.Height; ++y)
    for (int32_t x = 0; x < actual.Width; ++x) {
      const size_t i = (static_cast<size_t>(y) * actual.Width + x) * 3;
      if (actual.At(x, y) != golden.At(x, y)) {
        // The old count is tested, so only the first difference sets the position, going row by
        // row from the top.
        if (!changed++) firstX = x, firstY = y;
        diff.Rgb[i] = 255, diff.Rgb[i + 1] = 0, diff.Rgb[i + 2] = 0;
      } else {
        // Fading maps 0 to 192 and 255 to 255, so the result fits a byte and the red pixels stand
        // out.
        for (int k = 0; k < 3; ++k) diff.Rgb[i + k] = static_cast<uint8_t>(192 + diff.Rgb[i + k] / 4);
      }
    }
  // Images are saved only on a mismatch; a matching test leaves no files behind.
  if (changed) {
    WriteFileBytes(base + ".actual.png", EncodePng(actual));
    WriteFileBytes(base + ".diff.png", EncodePng(diff));
    ADD_FAILURE() << relative << ": " << changed << " pixels differ, the first at (" << firstX << ","
                  << firstY << "); actual and difference in " << base << ".actual.png / .diff.png";
  }
}

}  // namespace qv::test
