// The TIFF reader's row decoders: none, PackBits, LZW and the three CCITT codings.
#include "formats/pictures/TiffCodecs.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qv::tiff_codecs {

namespace {

// ---- uncompressed -------------------------------------------------------------------------

class TRawRowDecoder : public TRowDecoder {
 public:
  // Hands out the input itself, row by row. data is not copied, so it must outlive the decoder and
  // the rows taken from it.
  TRawRowDecoder(const uint8_t* data, size_t size, size_t rowBytes)
      : data_(data), size_(size), rowBytes_(rowBytes) {}
  TRowResult Next() override {
    // A row length of 0 would never move at_ forward, so it ends at once.
    if (at_ >= size_ || rowBytes_ == 0) return {};
    const size_t left = size_ - at_;
    if (left >= rowBytes_) {
      const uint8_t* row = data_ + at_;
      at_ += rowBytes_;
      // This row lies in the caller's const input, so the third member is null; rows built in a
      // decoder's own buffer are given there as well.
      return {TRowStatus::Row, row, nullptr};
    }
    // The last, short row: completed with zeros.
    partial_.assign(rowBytes_, 0);
    // With 10 bytes of data and rows of 4, the third row holds 2 bytes and 2 zeros.
    std::memcpy(partial_.data(), data_ + at_, left);
    at_ = size_;
    return {TRowStatus::Row, partial_.data(), partial_.data()};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t rowBytes_;
  size_t at_ = 0;
  std::vector<uint8_t> partial_;
};

// ---- PackBits -----------------------------------------------------------------------------

class TPackBitsRowDecoder : public TRowDecoder {
 public:
  // Each call to Next fills row_ afresh, so a row has to be used before the next call.
  TPackBitsRowDecoder(const uint8_t* data, size_t size, size_t rowBytes)
      : data_(data), size_(size), row_(rowBytes) {}
  TRowResult Next() override {
    if (at_ >= size_ || row_.empty()) return {};
    size_t filled = 0;
    while (filled < row_.size() && at_ < size_) {
      // Taken as signed, 0 to 127 announces n + 1 literal bytes and -1 to -127 repeats the next
      // byte 1 - n times: 0xFE is -2, three copies. -128 does nothing.
      const int n = static_cast<int8_t>(data_[at_++]);
      if (n >= 0) {
        const size_t count = static_cast<size_t>(n) + 1;
        const size_t available = std::min(count, size_ - at_);
        const size_t copied = std::min(available, row_.size() - filled);
        std::memcpy(row_.data() + filled, data_ + at_, copied);
        filled += copied;
        // Moves past the whole packet, even literals that did not fit, so the next row starts at a
        // packet header.
        at_ += available;
      } else if (n != -128) {
        // A repeat header as the last byte has no value to repeat.
        if (at_ >= size_) break;
        const uint8_t value = data_[at_++];
        const size_t copied = std::min(static_cast<size_t>(1 - n), row_.size() - filled);
        std::memset(row_.data() + filled, value, copied);
        filled += copied;
      }
    }
    // Clears what the data did not reach, since row_ may still hold the row before.
    std::memset(row_.data() + filled, 0, row_.size() - filled);
    return {TRowStatus::Row, row_.data(), row_.data()};
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  std::vector<uint8_t> row_;
};

// ---- LZW ----------------------------------------------------------------------------------

constexpr int kLzwClearCode = 256;
constexpr int kLzwEndCode = 257;
constexpr int kLzwFirstFree = 258;
constexpr int kLzwTableSize = 4096;
// No string of the table is longer than this (each entry adds one byte to an older one).
constexpr size_t kLzwLongestString = 4096;

class TLzwRowDecoder : public TRowDecoder {
 public:
  // The buffer has room for a row and one longest string, because Next calls Step only while less
  // than a row is there, and Step appends one string at most. Only the 256 single bytes are set up
  // here; Step writes each further entry before a code can refer to it.
  TLzwRowDecoder(const uint8_t* data, size_t size, size_t rowBytes)
      : data_(data), size_(size), rowBytes_(rowBytes), buffer_(rowBytes + kLzwLongestString) {
    for (int i = 0; i < 256; ++i) {
      prefix_[i] = 0;
      suffix_[i] = static_cast<uint8_t>(i);
      first_[i] = static_cast<uint8_t>(i);
      length_[i] = 1;
    }
  }

  TRowResult Next() override {
    if (rowBytes_ == 0) return {};
    // Bytes of the last string that did not fit into the previous row.
    if (handedOut_) {
      std::memmove(buffer_.data(), buffer_.data() + rowBytes_, have_ - rowBytes_);
      have_ -= rowBytes_;
      handedOut_ = false;
    }
    while (have_ < rowBytes_ && !ended_) {
      // A row only partly decoded when the data fails is not handed out.
      if (!Step()) return {TRowStatus::Failed, nullptr, nullptr};
    }
    if (have_ == 0) return {};
    if (have_ < rowBytes_) {
      std::memset(buffer_.data() + have_, 0, rowBytes_ - have_);
      have_ = rowBytes_;
    }
    // The caller still reads this row in buffer_, so moving the rest to the front waits for the
    // next call: with rows of 4 and have_ at 6, 2 bytes move then.
    handedOut_ = true;
    return {TRowStatus::Row, buffer_.data(), buffer_.data()};
  }

  // Decodes everything (tests): appends to out.
  bool All(std::vector<uint8_t>& out) {
    // Empties the buffer after each code, so no row length is needed.
    while (!ended_) {
      if (!Step()) return false;
      out.insert(out.end(), buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(have_));
      have_ = 0;
    }
    return true;
  }

 private:
  // Reads one code and appends its string to the buffer; false when the data is invalid.
  bool Step() {
    // Bytes enter at the low end. Used bits drift out at the top of bits_, which does no harm, as
    // only the low bitCount_ bits count.
    while (bitCount_ < width_) {
      if (at_ >= size_) {
        ended_ = true;  // no end code: the data just stops
        return true;
      }
      bits_ = bits_ << 8 | data_[at_++];
      bitCount_ += 8;
    }
    bitCount_ -= width_;
    const int code = static_cast<int>((bits_ >> bitCount_) & ((1u << width_) - 1));
    if (code == kLzwEndCode) {
      ended_ = true;
      return true;
    }
    if (code == kLzwClearCode) {
      nextCode_ = kLzwFirstFree;
      width_ = 9;
      // The same state as at the start: the next code has no previous string and must be a plain
      // byte. Data without a leading clear code therefore decodes too.
      previous_ = -1;
      return true;
    }
    if (previous_ < 0) {
      if (code > 255) return false;
      buffer_[have_++] = static_cast<uint8_t>(code);
      previous_ = code;
      return true;
    }
    // A code may name an entry already made or the one about to be made, but nothing beyond.
    if (code > nextCode_) return false;
    // With all 4096 entries made there is no slot for another, so only a clear or end code is
    // accepted.
    if (nextCode_ >= kLzwTableSize) return false;
    // The new entry: the previous string and the first byte of this code's string (for the
    // next free code itself, that is the previous string's first byte).
    const int firstByte = code == nextCode_ ? first_[previous_] : first_[code];
    // The entry must be complete before Emit, which may need it at once: when 258 follows 65 and
    // is still free, it becomes 65 plus suffix 65, length 2.
    prefix_[nextCode_] = static_cast<uint16_t>(previous_);
    suffix_[nextCode_] = static_cast<uint8_t>(firstByte);
    first_[nextCode_] = first_[previous_];
    length_[nextCode_] = static_cast<uint16_t>(length_[previous_] + 1);
    ++nextCode_;
    Emit(code);
    // The width grows one code early: with nextCode_ at 511 the next code is read with 10 bits,
    // though 511 itself fits in 9. TTiffLzwEncoder widens at the same counts.
    if (nextCode_ >= 2047)
      width_ = 12;
    else if (nextCode_ >= 1023)
      width_ = 11;
    else if (nextCode_ >= 511)
      width_ = 10;
    previous_ = code;
    return true;
  }

  // The prefixes lead from the last byte to the first, so the string is written backwards from its
  // end, whose place follows from its length.
  void Emit(int code) {
    const size_t length = length_[code];
    uint8_t* p = buffer_.data() + have_ + length - 1;
    while (code > 255) {
      *p-- = suffix_[code];
      code = prefix_[code];
    }
    *p = static_cast<uint8_t>(code);
    have_ += length;
  }

  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  size_t rowBytes_;
  std::vector<uint8_t> buffer_;
  size_t have_ = 0;
  // True while the first rowBytes_ bytes of buffer_ are a row the caller holds.
  bool handedOut_ = false;
  bool ended_ = false;
  uint32_t bits_ = 0;
  int bitCount_ = 0;
  int width_ = 9;
  int nextCode_ = kLzwFirstFree;
  // The code read before this one; -1 at the start and after a clear code.
  int previous_ = -1;
  uint16_t prefix_[kLzwTableSize];
  uint8_t suffix_[kLzwTableSize];
  uint8_t first_[kLzwTableSize];
  uint16_t length_[kLzwTableSize];
};

// ---- CCITT --------------------------------------------------------------------------------

struct TFaxCode {
  // The code as text of '0' and '1', first bit first.
  const char* Bits;
  // Pixels in the run; with 64 or more, another code of the same colour follows.
  int16_t Run;
};

// Terminating codes (runs 0-63), then make-up codes (64-1728).
constexpr TFaxCode kFaxWhiteCodes[] = {
    {"00110101", 0},   {"000111", 1},     {"0111", 2},       {"1000", 3},       {"1011", 4},
    {"1100", 5},       {"1110", 6},       {"1111", 7},       {"10011", 8},      {"10100", 9},
    {"00111", 10},     {"01000", 11},     {"001000", 12},    {"000011", 13},    {"110100", 14},
    {"110101", 15},    {"101010", 16},    {"101011", 17},    {"0100111", 18},   {"0001100", 19},
    {"0001000", 20},   {"0010111", 21},   {"0000011", 22},   {"0000100", 23},   {"0101000", 24},
    {"0101011", 25},   {"0010011", 26},   {"0100100", 27},   {"0011000", 28},   {"00000010", 29},
    {"00000011", 30},  {"00011010", 31},  {"00011011", 32},  {"00010010", 33},  {"00010011", 34},
    {"00010100", 35},  {"00010101", 36},  {"00010110", 37},  {"00010111", 38},  {"00101000", 39},
    {"00101001", 40},  {"00101010", 41},  {"00101011", 42},  {"00101100", 43},  {"00101101", 44},
    {"00000100", 45},  {"00000101", 46},  {"00001010", 47},  {"00001011", 48},  {"01010010", 49},
    {"01010011", 50},  {"01010100", 51},  {"01010101", 52},  {"00100100", 53},  {"00100101", 54},
    {"01011000", 55},  {"01011001", 56},  {"01011010", 57},  {"01011011", 58},  {"01001010", 59},
    {"01001011", 60},  {"00110010", 61},  {"00110011", 62},  {"00110100", 63},  {"11011", 64},
    {"10010", 128},    {"010111", 192},   {"0110111", 256},  {"00110110", 320}, {"00110111", 384},
    {"01100100", 448}, {"01100101", 512}, {"01101000", 576}, {"01100111", 640}, {"011001100", 704},
    {"011001101", 768},  {"011010010", 832},  {"011010011", 896},  {"011010100", 960},
    {"011010101", 1024}, {"011010110", 1088}, {"011010111", 1152}, {"011011000", 1216},
    {"011011001", 1280}, {"011011010", 1344}, {"011011011", 1408}, {"010011000", 1472},
    {"010011001", 1536}, {"010011010", 1600}, {"011000", 1664},    {"010011011", 1728},
};

// The same bits mean different runs in the two colours: white reads 1100 as a run of 5, while
// black takes its first two bits as a run of 2. The colour must be known before a code is read.
constexpr TFaxCode kFaxBlackCodes[] = {
    {"0000110111", 0},    {"010", 1},           {"11", 2},            {"10", 3},
    {"011", 4},           {"0011", 5},          {"0010", 6},          {"00011", 7},
    {"000101", 8},        {"000100", 9},        {"0000100", 10},      {"0000101", 11},
    {"0000111", 12},      {"00000100", 13},     {"00000111", 14},     {"000011000", 15},
    {"0000010111", 16},   {"0000011000", 17},   {"0000001000", 18},   {"00001100111", 19},
    {"00001101000", 20},  {"00001101100", 21},  {"00000110111", 22},  {"00000101000", 23},
    {"00000010111", 24},  {"00000011000", 25},  {"000011001010", 26}, {"000011001011", 27},
    {"000011001100", 28}, {"000011001101", 29}, {"000001101000", 30}, {"000001101001", 31},
    {"000001101010", 32}, {"000001101011", 33}, {"000011010010", 34}, {"000011010011", 35},
    {"000011010100", 36}, {"000011010101", 37}, {"000011010110", 38}, {"000011010111", 39},
    {"000001101100", 40}, {"000001101101", 41}, {"000011011010", 42}, {"000011011011", 43},
    {"000001010100", 44}, {"000001010101", 45}, {"000001010110", 46}, {"000001010111", 47},
    {"000001100100", 48}, {"000001100101", 49}, {"000001010010", 50}, {"000001010011", 51},
    {"000000100100", 52}, {"000000110111", 53}, {"000000111000", 54}, {"000000100111", 55},
    {"000000101000", 56}, {"000001011000", 57}, {"000001011001", 58}, {"000000101011", 59},
    {"000000101100", 60}, {"000001011010", 61}, {"000001100110", 62}, {"000001100111", 63},
    {"0000001111", 64},    {"000011001000", 128},  {"000011001001", 192},  {"000001011011", 256},
    {"000000110011", 320}, {"000000110100", 384},  {"000000110101", 448},  {"0000001101100", 512},
    {"0000001101101", 576},  {"0000001001010", 640},  {"0000001001011", 704},
    {"0000001001100", 768},  {"0000001001101", 832},  {"0000001110010", 896},
    {"0000001110011", 960},  {"0000001110100", 1024}, {"0000001110101", 1088},
    {"0000001110110", 1152}, {"0000001110111", 1216}, {"0000001010010", 1280},
    {"0000001010011", 1344}, {"0000001010100", 1408}, {"0000001010101", 1472},
    {"0000001011010", 1536}, {"0000001011011", 1600}, {"0000001100100", 1664},
    {"0000001100101", 1728},
};

// Make-up codes shared by both colours (1792-2560).
constexpr TFaxCode kFaxExtendedCodes[] = {
    {"00000001000", 1792},  {"00000001100", 1856},  {"00000001101", 1920},
    {"000000010010", 1984}, {"000000010011", 2048}, {"000000010100", 2112},
    {"000000010101", 2176}, {"000000010110", 2240}, {"000000010111", 2304},
    {"000000011100", 2368}, {"000000011101", 2432}, {"000000011110", 2496},
    {"000000011111", 2560},
};

// The length of the longest code in the tables, so one lookup settles a code.
constexpr int kFaxPeekBits = 13;

struct TFaxEntry {
  uint8_t Length = 0;  // 0: no code starts with these bits
  int16_t Run = 0;
};

// Lookup by the next 13 bits, one table a colour (0 white, 1 black).
struct TFaxRunTables {
  std::array<std::array<TFaxEntry, 1 << kFaxPeekBits>, 2> Colour;
  TFaxRunTables() {
    // Enters the code at every index that begins with it, whatever bits follow. White 0111 (run 2)
    // has 4 bits, so its value 7 is shifted by 9 and fills indices 3584 to 4095.
    const auto add = [&](int colour, const TFaxCode& code) {
      const int length = static_cast<int>(std::strlen(code.Bits));
      int value = 0;
      for (int i = 0; i < length; ++i) value = value << 1 | (code.Bits[i] - '0');
      const int shift = kFaxPeekBits - length;
      for (int low = 0; low < 1 << shift; ++low)
        Colour[static_cast<size_t>(colour)][static_cast<size_t>(value << shift | low)] = {
            static_cast<uint8_t>(length), code.Run};
    };
    for (const TFaxCode& c : kFaxWhiteCodes) add(0, c);
    for (const TFaxCode& c : kFaxBlackCodes) add(1, c);
    for (const TFaxCode& c : kFaxExtendedCodes) {
      add(0, c);
      add(1, c);
    }
  }
};

// Built on the first call and shared by all decoders after that.
const TFaxRunTables& FaxRunTables() {
  static const TFaxRunTables tables;
  return tables;
}

// The strip's bits, most significant first (or least significant first for FillOrder 2);
// past the end every bit reads as 0.
class TFaxBits {
 public:
  TFaxBits(const uint8_t* data, size_t size, bool lsbFirst) : data_(data), size_(size), lsbFirst_(lsbFirst) {}
  // Looks without moving. Of the 40-bit window at least 33 bits remain after the skip inside the
  // first byte, more than the 13 that callers ask for at most. At position 10 the window starts at
  // byte 1 and 2 bits are skipped. count must stay below 32 for the mask.
  uint32_t Peek(int count) const {
    uint64_t window = 0;
    const size_t byte = position_ / 8;
    for (size_t i = 0; i < 5; ++i) window = window << 8 | ByteAt(byte + i);
    const int skip = static_cast<int>(position_ % 8);
    return static_cast<uint32_t>((window << skip) >> (40 - count)) & ((1u << count) - 1);
  }
  void Skip(int count) { position_ += static_cast<size_t>(count); }
  // True only once bits beyond the last one were used. A row ending exactly at the last bit is
  // still good, although AtEnd is true by then.
  bool Exhausted() const { return position_ > size_ * 8; }
  bool AtEnd() const { return position_ >= size_ * 8; }
  void AlignToByte() { position_ = (position_ + 7) / 8 * 8; }
  // Skips an end-of-line code (11 zeros and a one) with up to 32 fill zeros before it.
  bool SkipEndOfLine() {
    // Only looks until the code is complete. On false the position is unchanged, so the row can be
    // decoded from the same bit.
    size_t zeros = 0;
    while (zeros < 11 + 32 && position_ + zeros < size_ * 8 && Peek1(position_ + zeros) == 0) ++zeros;
    if (zeros < 11 || position_ + zeros >= size_ * 8 || Peek1(position_ + zeros) == 0) return false;
    position_ += zeros + 1;
    return true;
  }

 private:
  uint8_t ByteAt(size_t i) const {
    if (i >= size_) return 0;
    return lsbFirst_ ? FaxReversedBits()[data_[i]] : data_[i];
  }
  static const std::array<uint8_t, 256>& FaxReversedBits() {
    // Mirrors the bits of each byte: 0x0D (00001101) becomes 0xB0 (10110000).
    static const std::array<uint8_t, 256> table = [] {
      std::array<uint8_t, 256> t{};
      for (int b = 0; b < 256; ++b)
        for (int k = 0; k < 8; ++k) t[static_cast<size_t>(b)] = static_cast<uint8_t>(t[static_cast<size_t>(b)] | ((b >> k) & 1) << (7 - k));
      return t;
    }();
    return table;
  }
  uint32_t Peek1(size_t at) const { return (ByteAt(at / 8) >> (7 - at % 8)) & 1u; }

  const uint8_t* data_;
  size_t size_;
  bool lsbFirst_;
  size_t position_ = 0;
};

// Sets bits [from, to) of a row (most significant bit first).
void FaxSetBits(uint8_t* row, int32_t from, int32_t to) {
  // Single bits up to a byte boundary, then whole bytes, then single bits again: 5 to 20 sets bits
  // 5 to 7, byte 1 and bits 16 to 19. An empty range, as runs of length 0 give, sets nothing.
  while (from < to && from % 8 != 0) {
    row[from / 8] = static_cast<uint8_t>(row[from / 8] | 0x80 >> (from % 8));
    ++from;
  }
  if (to - from >= 8) {
    std::memset(row + from / 8, 0xFF, static_cast<size_t>((to - from) / 8));
    from += (to - from) / 8 * 8;
  }
  for (; from < to; ++from) row[from / 8] = static_cast<uint8_t>(row[from / 8] | 0x80 >> (from % 8));
}

// Decodes each row into a list of the positions where the colour changes, then paints the bits
// from that list. A row starts white, so entries with an even index turn to black and those with
// an odd index back to white. Runs of length 0 stay in the list as repeated positions, because
// dropping them would break this parity. A row that opens with 3 black pixels has 0 and 3 as its
// first changes.
class TFaxRowDecoder : public TRowDecoder {
 public:
  // setup.RowBytes must have room for setup.Pixels bits, since painting goes up to width_.
  TFaxRowDecoder(const TCodecSetup& setup, const uint8_t* data, size_t size)
      : bits_(data, size, setup.LsbFirst),
        compression_(setup.Compression),
        twoDimensional_((setup.T4Options & 1) != 0),
        width_(std::max<int32_t>(setup.Pixels, 0)),
        row_(setup.RowBytes) {}

  TRowResult Next() override {
    if (dead_ || row_.empty()) return {};
    bool ok = false;
    if (compression_ == 4) {
      if (bits_.SkipEndOfLine())  // end of the facsimile block
        ok = false;
      else
        ok = Decode2D();
    } else if (compression_ == 3) {
      // The tag bit that picks the coding is read only behind an end-of-line code and with the
      // T4Options bit set; otherwise the row is one-dimensional.
      const bool endOfLine = bits_.SkipEndOfLine();
      bool oneDimensional = true;
      if (twoDimensional_ && endOfLine) {
        oneDimensional = bits_.Peek(1) == 1;
        bits_.Skip(1);
      }
      ok = oneDimensional ? Decode1D() : Decode2D();
    } else {
      ok = Decode1D();
      // Each row of this coding starts on a byte boundary.
      bits_.AlignToByte();
    }
    // One bad row ends the decoding for good, as dead_ makes later calls return at once. Exhausted
    // catches codes that were completed by the zeros past the end.
    if (!ok || bits_.Exhausted() || tooManyChanges_) {
      dead_ = true;
      return {};
    }
    std::fill(row_.begin(), row_.end(), 0);
    int colour = 0;
    int32_t at = 0;
    for (const int32_t change : current_) {
      // White is painted as 1, black stays 0. Width 16 with changes at 3 and 8 sets bits 0 to 2
      // and 8 to 15, the bytes 0xE0 and 0xFF.
      if (colour == 0) FaxSetBits(row_.data(), at, change);
      at = change;
      colour ^= 1;
    }
    if (colour == 0) FaxSetBits(row_.data(), at, width_);
    // This row is the reference for the next one. The old list comes back as current_, which both
    // decoding methods clear first.
    reference_.swap(current_);
    return {TRowStatus::Row, row_.data(), row_.data()};
  }

 private:
  // A run of the colour: make-up codes and a terminating code; false for an invalid code.
  bool ReadRun(int colour, int32_t& run) {
    run = 0;
    const auto& table = FaxRunTables().Colour[static_cast<size_t>(colour)];
    for (;;) {
      if (bits_.AtEnd()) return false;
      const TFaxEntry e = table[bits_.Peek(kFaxPeekBits)];
      if (e.Length == 0) return false;
      bits_.Skip(e.Length);
      // Capped so that a long series of make-up codes cannot overflow; the callers cut the run to
      // the row.
      run = std::min<int32_t>(run + e.Run, width_ + 2560);
      // 200 white pixels come as 192 (010111) and 8 (10011). A code below 64 ends the run, even
      // when it is 0.
      if (e.Run < 64) return true;
    }
  }

  // Appends a change of colour at the position, clamped to the row. Runs of length 0 could
  // add changes without end: a row with more changes than twice its pixels is invalid.
  void Change(int32_t at, int& colour) {
    if (current_.size() > static_cast<size_t>(width_) * 2 + 4) {
      // The flag stops the decoding loops, and Next then gives up the row.
      tooManyChanges_ = true;
      return;
    }
    current_.push_back(std::clamp<int32_t>(at, 0, width_));
    colour ^= 1;
  }

  // Uncompressed mode, entered at `at` with `colour`: pixels one by one until an exit code,
  // whose tag bit gives the colour that follows.
  bool Uncompressed(int32_t& at, int& colour) {
    // Records a change only where the colour differs from the current one, then moves at, but not
    // beyond the row.
    const auto pixels = [&](int pixelColour, int32_t count) {
      if (count <= 0) return;
      if (pixelColour != colour) Change(at, colour);
      at = std::min(at + count, width_);
    };
    for (;;) {
      if (bits_.AtEnd() || tooManyChanges_) return false;
      int zeros = 0;
      // A group is a number of zeros closed by a one, and that number decides what the group
      // means.
      while (zeros < 11 && bits_.Peek(1) == 0) {
        bits_.Skip(1);
        ++zeros;
        if (bits_.AtEnd()) return false;
      }
      if (zeros >= 11) return false;
      bits_.Skip(1);  // the one
      // Up to four zeros stand for themselves: 001 is two white pixels and a black one.
      if (zeros <= 4) {
        pixels(0, zeros);
        pixels(1, 1);
      } else if (zeros == 5) {
        // Five white pixels; the one behind them only closes the group and is no pixel.
        pixels(0, 5);
      } else {
        // Six or more zeros leave the mode, and those beyond six are white pixels: 00000001 gives
        // one.
        pixels(0, zeros - 6);
        const int next = static_cast<int>(bits_.Peek(1));
        bits_.Skip(1);
        // The next run is read in the tag bit's colour, so a difference has to be recorded as a
        // change here.
        if (next != colour) Change(at, colour);
        return true;
      }
    }
  }

  // Reads white and black runs in turn until width_ is reached. A row that starts black opens with
  // a white run of 0, and a run that overshoots is cut.
  bool Decode1D() {
    current_.clear();
    int32_t at = 0;
    int colour = 0;
    while (at < width_ && !tooManyChanges_) {
      if (bits_.Peek(12) == 0x00F) {  // the extension code into uncompressed mode
        bits_.Skip(12);
        if (!Uncompressed(at, colour)) return false;
        continue;
      }
      int32_t run = 0;
      if (!ReadRun(colour, run)) return false;
      at = std::min(at + run, width_);
      Change(at, colour);
    }
    return true;
  }

  // Codes the changes relative to the row above. a0 is the position reached: vertical modes put a
  // change within 3 pixels of b1, the horizontal mode reads two runs, and pass moves on in the
  // same colour. With changes at 3 and 8 above, V0 puts the first change at 3; the colour is then
  // black and b1 becomes 8.
  bool Decode2D() {
    current_.clear();
    std::vector<int32_t>& ref = reference_;
    const size_t used = ref.size();
    // End marks for the search below: it stops at index used at the latest, the parity step can
    // add one, and b2 lies one further, so three are needed.
    ref.insert(ref.end(), {width_, width_, width_});
    // Left of the first pixel, so that a change at 0 in the row above can still be b1.
    int32_t a0 = -1;
    int colour = 0;
    // Kept from mode to mode. It can also move back, because a VL mode may leave a0 before entries
    // already passed.
    size_t i = 0;
    bool ok = true;
    while (a0 < width_ && !tooManyChanges_) {
      // b1: the first change of the reference row right of a0 to the colour opposite a0's;
      // b2: the change after it.
      while (i > 0 && ref[i - 1] > a0) --i;
      while (ref[i] <= a0 && i < used) ++i;
      // An index of the wrong parity is a change to a0's own colour, so the one after it is taken.
      if ((i & 1) != static_cast<size_t>(colour)) ++i;
      const int32_t b1 = ref[i];
      const int32_t b2 = ref[i + 1];
      const int32_t start = std::max(a0, 0);
      const uint32_t mode = bits_.Peek(7);
      if (bits_.AtEnd()) {
        ok = false;
        break;
      }
      if (mode >> 6 == 1) {  // V0
        bits_.Skip(1);
        a0 = Vertical(b1, start, colour, ok);
      } else if (mode >> 4 == 0b011) {  // VR1
        bits_.Skip(3);
        a0 = Vertical(b1 + 1, start, colour, ok);
      } else if (mode >> 4 == 0b010) {  // VL1
        bits_.Skip(3);
        a0 = Vertical(b1 - 1, start, colour, ok);
      } else if (mode >> 4 == 0b001) {  // horizontal
        bits_.Skip(3);
        int32_t run1 = 0, run2 = 0;
        if (!ReadRun(colour, run1) || !ReadRun(colour ^ 1, run2)) {
          ok = false;
          break;
        }
        // Counted from start, because a0 may still be -1.
        const int32_t a1 = std::min(start + run1, width_);
        const int32_t a2 = std::min(a1 + run2, width_);
        Change(a1, colour);
        // After two changes the colour is the same as before the mode.
        Change(a2, colour);
        a0 = a2;
      } else if (mode >> 3 == 0b0001) {  // pass
        bits_.Skip(4);
        // No change is recorded, so the current run simply goes on; a b2 at width_ ends the row.
        a0 = b2;
      } else if (mode >> 1 == 0b000011) {  // VR2
        bits_.Skip(6);
        a0 = Vertical(b1 + 2, start, colour, ok);
      } else if (mode >> 1 == 0b000010) {  // VL2
        bits_.Skip(6);
        a0 = Vertical(b1 - 2, start, colour, ok);
      } else if (mode == 0b0000011) {  // VR3
        bits_.Skip(7);
        a0 = Vertical(b1 + 3, start, colour, ok);
      } else if (mode == 0b0000010) {  // VL3
        bits_.Skip(7);
        a0 = Vertical(b1 - 3, start, colour, ok);
      } else if (mode == 0b0000001 && bits_.Peek(10) == 0b0000001111) {
        bits_.Skip(10);
        int32_t at = start;
        ok = Uncompressed(at, colour);
        a0 = at;  // coding resumes with the run that starts here
      } else {
        ok = false;
      }
      if (!ok) break;
    }
    ref.resize(used);
    return ok;
  }

  // Puts a change at a1 and returns it as the new a0. A position left of start would run backwards
  // and makes the row invalid; start itself is allowed and gives a run of length 0.
  int32_t Vertical(int32_t a1, int32_t start, int& colour, bool& ok) {
    if (a1 < start) {
      ok = false;
      return start;
    }
    a1 = std::min(a1, width_);
    Change(a1, colour);
    return a1;
  }

  TFaxBits bits_;
  uint32_t compression_;
  bool twoDimensional_;
  int32_t width_;
  std::vector<uint8_t> row_;
  std::vector<int32_t> reference_;  // changes of the row above (none: all white)
  // Changes of the row being decoded, never descending and none above width_.
  std::vector<int32_t> current_;
  bool tooManyChanges_ = false;
  bool dead_ = false;
};

// Stands in for compressions without a decoder here: it gives an empty result on each call.
class TNoRowDecoder : public TRowDecoder {
 public:
  TRowResult Next() override { return {}; }
};

}  // namespace

// Does not return null. The decoders that read data keep the pointer, so the bytes must stay valid
// as long as they are used; setup is needed only during the call.
std::unique_ptr<TRowDecoder> MakeRowDecoder(const TCodecSetup& setup, const uint8_t* data, size_t size) {
  switch (setup.Compression) {
    case 1: return std::make_unique<TRawRowDecoder>(data, size, setup.RowBytes);
    case 2:
    case 3:
    case 4: return std::make_unique<TFaxRowDecoder>(setup, data, size);
    case 5: return std::make_unique<TLzwRowDecoder>(data, size, setup.RowBytes);
    case 32773: return std::make_unique<TPackBitsRowDecoder>(data, size, setup.RowBytes);
    default: return std::make_unique<TNoRowDecoder>();
  }
}

// A row length of 0 will do, because All does not cut rows. On false, out keeps what was decoded
// before the failing code.
bool DecodeTiffLzwAll(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
  auto decoder = std::make_unique<TLzwRowDecoder>(data, size, 0);
  return decoder->All(out);
}

}  // namespace qv::tiff_codecs
