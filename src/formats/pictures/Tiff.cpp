// Writing TIFF files: one LZW-compressed strip of 24-bit RGB with horizontal differencing.
// Reading is in TiffReader.cpp.
#include "formats/pictures/Tiff.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "foundation/Components.h"
#include "foundation/GdiCache.h"
#include "foundation/Streams.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {

namespace {

// Compresses bytes with LZW and writes a bitmap as a single-strip TIFF file. The encoder keeps its
// string table and unfinished byte between calls, so rows can be fed one after another and closed
// once at the end. Saving puts the strip and the values too big for a directory entry straight
// into the stream while it collects the entries in memory. The directory follows the data, and
// only then is the header at the start filled in, so the stream has to allow moving back.
constexpr int kTiffLzwClear = 256;
constexpr int kTiffLzwEnd = 257;
constexpr int kTiffLzwFirst = 258;
// A prime above the 3836 strings (codes 258 to 4093) that the table can hold, so a search always
// meets an empty slot.
constexpr int kTiffHashSize = 5003;
// 255 << 4 is 4080, and combining that with a code below 4096 by XOR stays below 4096, inside the
// table.
constexpr int kTiffHashShift = 4;

// The LZW encoder's state; codes are packed most significant bit first into out.
class TTiffLzwEncoder {
 public:
  // out is held by reference and only appended to, so the caller may clear it between calls but
  // must keep it alive.
  explicit TTiffLzwEncoder(std::vector<uint8_t>& out) : out_(out) {
    std::fill(std::begin(keys_), std::end(keys_), -1);
    Put(kTiffLzwClear);
  }

  // prefix_ is the code of the string matched so far. A known longer string becomes the new
  // prefix; an unknown one sends the prefix out and gets the next free code. Of the bytes 65, 65,
  // 65 the second sends 65 and defines 258 as the pair, the third matches 258, and Finish sends
  // it.
  void Feed(const uint8_t* data, size_t size) {
    size_t i = 0;
    // Negative only until the very first byte; later calls go on with the string in hand.
    if (prefix_ < 0) {
      if (size == 0) return;
      prefix_ = data[i++];
    }
    for (; i < size; ++i) {
      const int c = data[i];
      // Codes stay below 4096, so byte and code do not overlap and the key is unique. It is never
      // negative, which leaves -1 free to mark an empty slot.
      const int32_t key = (c << 12) + prefix_;
      int slot = (c << kTiffHashShift) ^ prefix_;
      if (keys_[slot] == key) {
        prefix_ = codes_[slot];
        continue;
      }
      bool found = false;
      if (keys_[slot] >= 0) {
        // Probing moves on by the first slot's number, modulo the table size: from 3000 the step
        // is 2003 and the next slot 997. Slot 0 needs a step of its own, or it would come back to
        // itself.
        const int step = slot == 0 ? 1 : kTiffHashSize - slot;
        do {
          slot -= step;
          if (slot < 0) slot += kTiffHashSize;
          if (keys_[slot] == key) {
            found = true;
            break;
          }
        } while (keys_[slot] >= 0);
      }
      if (found) {
        prefix_ = codes_[slot];
        continue;
      }
      Put(prefix_);
      prefix_ = c;
      // With the table full the new string is not stored, and c alone starts the next match. The
      // clear code still goes out at the old width; Put falls back to 9 bits after it.
      if (nextCode_ > 4093) {
        Put(kTiffLzwClear);
        std::fill(std::begin(keys_), std::end(keys_), -1);
        nextCode_ = kTiffLzwFirst;
      } else {
        keys_[slot] = key;
        codes_[slot] = static_cast<int16_t>(nextCode_++);
      }
    }
  }

  // Call once, after the last Feed. Without any input the end code directly follows the clear
  // code.
  void Finish() {
    if (prefix_ >= 0) Put(prefix_);
    Put(kTiffLzwEnd);
    if (bitCount_ > 0) out_.push_back(static_cast<uint8_t>(bits_ << (8 - bitCount_)));
    bitCount_ = 0;
  }

 private:
  void Put(int code) {
    // At most 7 bits are left from the call before, so 19 bits are in use with a 12-bit code.
    bits_ = (bits_ << width_) | static_cast<uint32_t>(code);
    bitCount_ += width_;
    while (bitCount_ >= 8) {
      bitCount_ -= 8;
      out_.push_back(static_cast<uint8_t>(bits_ >> bitCount_));
    }
    bits_ &= (1u << bitCount_) - 1;
    if (code == kTiffLzwClear) {
      width_ = 9;
      largest_ = 511;
    } else if (nextCode_ >= largest_ && width_ < 12) {
      // Widens after the code is sent, before the caller counts the string it is about to add.
      // TLzwRowDecoder has the same count after reading the same code, so both change width
      // together; a change on one side alone would garble the data.
      ++width_;
      largest_ = (1 << width_) - 1;
    }
  }

  std::vector<uint8_t>& out_;
  int32_t keys_[kTiffHashSize];
  int16_t codes_[kTiffHashSize] = {};
  int prefix_ = -1;
  int nextCode_ = kTiffLzwFirst;
  int width_ = 9;
  int largest_ = 511;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
};

struct TTiffEntry {
  uint16_t Tag;
  uint16_t Type;  // 3 SHORT, 4 LONG, 5 RATIONAL
  uint32_t Count;
  uint32_t Value;
};

void TiffPut16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void TiffPut32(uint8_t* p, uint32_t v) {
  TiffPut16(p, v);
  TiffPut16(p + 2, v >> 16);
}

}  // namespace

void EncodeTiffLzw(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  auto encoder = std::make_unique<TTiffLzwEncoder>(out);
  encoder->Feed(data, size);
  encoder->Finish();
}

const TClassInfo& TTiffImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TTiffImage, TBitmap>("TTiffImage");
  return info;
}

void TTiffImage::SaveToStream(TStream& stream) {
  ApplyPixelFormat(pf24bit);
  const int32_t width = WidthValue();
  const int32_t height = HeightValue();
  const int32_t start = stream.CurrentPosition();
  const auto offset = [&] { return static_cast<uint32_t>(stream.CurrentPosition() - start); };
  const auto write = [&](const void* bytes, size_t count) {
    stream.WriteExact(bytes, static_cast<int32_t>(count));
  };
  // Holds the header's place until the directory's offset is known; one of the zeros also serves
  // as padding before the directory.
  const uint8_t placeholder[8] = {};
  write(placeholder, 8);

  std::vector<TTiffEntry> entries;
  const auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    entries.push_back({tag, type, count, value});
  };
  const auto rational = [&](uint16_t tag, uint32_t numerator, uint32_t denominator) {
    uint8_t bytes[8];
    TiffPut32(bytes, numerator);
    TiffPut32(bytes + 4, denominator);
    entry(tag, 5, 1, offset());
    write(bytes, 8);
  };
  entry(256, 4, 1, static_cast<uint32_t>(width));
  entry(257, 4, 1, static_cast<uint32_t>(height));
  {
    // Three SHORTs take 6 bytes, too many for the entry's 4, so they go into the file and the
    // entry holds their offset.
    uint8_t bits[6];
    for (int i = 0; i < 3; ++i) TiffPut16(bits + 2 * i, 8);
    entry(258, 3, 3, offset());
    write(bits, 6);
  }
  entry(259, 3, 1, 5);
  entry(262, 3, 1, 2);
  const uint32_t dataOffset = offset();
  entry(273, 4, 1, dataOffset);
  {
    // Rows of red, green, blue, each byte less the same channel of the pixel to its left.
    std::vector<uint8_t> packed;
    TTiffLzwEncoder encoder(packed);
    std::vector<uint8_t> row(static_cast<size_t>(width) * 3);
    for (int32_t y = 0; y < height; ++y) {
      const uint8_t* line = ScanLine(y);  // blue, green, red
      // Back to 0 for each row, so a row's first pixel is stored as it is.
      uint8_t left[3] = {0, 0, 0};
      for (int32_t x = 0; x < width; ++x) {
        for (int c = 0; c < 3; ++c) {
          const uint8_t v = line[x * 3 + 2 - c];
          // Wraps modulo 256: 10 after 250 is stored as 16, and 250 + 16 gives 10 again.
          row[static_cast<size_t>(x) * 3 + static_cast<size_t>(c)] = static_cast<uint8_t>(v - left[c]);
          left[c] = v;
        }
      }
      encoder.Feed(row.data(), row.size());
      if (packed.size() > 65536) {
        write(packed.data(), packed.size());
        packed.clear();
      }
    }
    encoder.Finish();
    write(packed.data(), packed.size());
  }
  // Taken before the resolutions are written, or their bytes would count as strip data.
  const uint32_t dataBytes = offset() - dataOffset;
  entry(277, 3, 1, 3);
  entry(278, 4, 1, static_cast<uint32_t>(height));
  entry(279, 4, 1, dataBytes);
  int32_t ppi = ScreenPixelsPerInch();
  if (ppi <= 0) ppi = 96;
  rational(282, static_cast<uint32_t>(ppi), 1);
  rational(283, static_cast<uint32_t>(ppi), 1);
  entry(296, 3, 1, 2);
  rational(286, 0, 10000);
  rational(287, 0, 10000);
  entry(317, 3, 1, 2);

  // 46 bytes besides the strip precede this point, so only an odd strip length needs the zero: 101
  // bytes give 147, padded to 148.
  if (offset() % 2 != 0) write(placeholder, 1);
  const uint32_t directory = offset();
  // The entries were added in the order of the code above, where 286 comes after 296.
  std::sort(entries.begin(), entries.end(),
            [](const TTiffEntry& a, const TTiffEntry& b) { return a.Tag < b.Tag; });
  // A count of 2 bytes, 12 bytes an entry, and 4 bytes left at zero as the offset of a next
  // directory.
  std::vector<uint8_t> ifd(2 + entries.size() * 12 + 4, 0);
  TiffPut16(ifd.data(), static_cast<uint32_t>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i) {
    uint8_t* p = ifd.data() + 2 + i * 12;
    TiffPut16(p, entries[i].Tag);
    TiffPut16(p + 2, entries[i].Type);
    TiffPut32(p + 4, entries[i].Count);
    if (entries[i].Type == 3 && entries[i].Count == 1)
      TiffPut16(p + 8, entries[i].Value);  // a single SHORT sits in the first two bytes
    else
      TiffPut32(p + 8, entries[i].Value);
  }
  write(ifd.data(), ifd.size());
  // Kept so that the stream is left behind the whole file, not behind the header.
  const int32_t end = stream.CurrentPosition();

  uint8_t header[8] = {'I', 'I', 42, 0};
  TiffPut32(header + 4, directory);
  stream.MoveToPosition(start);
  write(header, 8);
  stream.MoveToPosition(end);
}

}  // namespace qv
