// GIF's LZW decoder and encoder and the colour quantiser.
#include "formats/pictures/GifCodec.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "platform/gdi/Gdi.h"

namespace qv {

// Converts between GIF's LZW code stream and palette bitmap rows, reduces 24-bit pixels to an
// indexed bitmap, and makes the DIB sections that hold such pixels. Decoding pulls bytes out of
// the sub-blocks, joins them into codes of varying width, expands each code through tables that
// grow on the way, and pushes the pixels into a sink that handles row order and depth. Encoding
// finds known strings in a hash table and has to widen its codes at the same moment as the
// decoder. The quantiser counts colours, picks a palette, then maps the pixels with the masks it
// counted with.
std::unique_ptr<TBitmap> NewDibBitmap(int32_t width, int32_t height, int bits,
                                      const std::vector<gdi::RGBQUAD>& colors) {
  auto info = std::make_unique<gdi::BITMAPINFO>();
  info->bmiHeader.biWidth = width;
  // A positive height makes the DIB bottom-up, so rows have to be walked from ScanLine(0) with
  // RowStep(), not in memory order.
  info->bmiHeader.biHeight = height;
  info->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  const size_t count = std::min<size_t>(colors.size(), 256);
  info->bmiHeader.biClrUsed = static_cast<uint32_t>(count);
  std::copy(colors.begin(), colors.begin() + static_cast<std::ptrdiff_t>(count), info->bmiColors);
  void* pixels = nullptr;
  const gdi::HBITMAP handle =
      gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &pixels);
  if (!handle) return nullptr;
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->ApplyHandle(handle);
  return bitmap;
}

namespace {

// Codes are at most 12 bits wide, hence 2^12 table entries.
constexpr int kLzwMaxCode = 4096;
constexpr int kLzwMaxChain = 4097;

// The bytes of the data sub-blocks, one at a time; -1 after the terminator or the data held.
class TGifSubBlocks {
 public:
  TGifSubBlocks(const uint8_t* data, size_t size, size_t at) : data_(data), size_(size), at_(at) {}
  int Next() {
    // A length byte is read only when the block before it is used up. A length reaching past the
    // buffer is cut to what is left, and done_ makes the end permanent.
    while (left_ == 0) {
      if (done_ || at_ >= size_) {
        done_ = true;
        return -1;
      }
      const size_t length = data_[at_++];
      if (length == 0) {
        done_ = true;
        return -1;
      }
      left_ = std::min(length, size_ - at_);
    }
    --left_;
    return data_[at_++];
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_;
  size_t left_ = 0;
  bool done_ = false;
};

class TGifCodeReader {
 public:
  explicit TGifCodeReader(TGifSubBlocks& bytes) : bytes_(bytes) {}
  // The next code of the width, least significant bit first; -1 when the data runs out.
  int Read(int width) {
    // At most 11 bits are waiting when a byte is added for a 12-bit code, so 32 bits are enough.
    // Byte 0x4C read at width 3 gives 4, then 1, and leaves two bits for the next call.
    while (count_ < width) {
      const int b = bytes_.Next();
      if (b < 0) return -1;
      bits_ |= static_cast<uint32_t>(b) << count_;
      count_ += 8;
    }
    const int code = static_cast<int>(bits_ & ((1u << width) - 1));
    bits_ >>= width;
    count_ -= width;
    return code;
  }

 private:
  TGifSubBlocks& bytes_;
  uint32_t bits_ = 0;
  int count_ = 0;
};

// Writes pixels row by row in the target's row order.
class TGifPixelSink {
 public:
  // Keeps a reference, so the target must outlive the sink. Put does not test done_, so the caller
  // has to ask Done() before each pixel.
  explicit TGifPixelSink(const TLzwTarget& t) : t_(t) {
    done_ = t.Width <= 0 || t.Height <= 0;
    line_ = t.Top;
  }
  bool Done() const { return done_; }
  int64_t Written() const { return written_; }
  void Put(uint8_t v) {
    switch (t_.Bits) {
      case 1: {
        const int shift = 7 - x_ % 8;
        // Replaces just this pixel's bit and keeps its neighbours: pixel 10 is bit 5 of byte 1.
        line_[x_ / 8] = static_cast<uint8_t>((line_[x_ / 8] & ~(1 << shift)) | (v & 1) << shift);
        break;
      }
      case 4: {
        const int shift = x_ % 2 ? 0 : 4;
        line_[x_ / 2] = static_cast<uint8_t>((line_[x_ / 2] & ~(15 << shift)) | (v & 15) << shift);
        break;
      }
      default: line_[x_] = v; break;
    }
    ++written_;
    if (++x_ < t_.Width) return;
    x_ = 0;
    NextRow();
  }

 private:
  void NextRow() {
    static constexpr int kStart[4] = {0, 4, 2, 1};
    static constexpr int kStep[4] = {8, 8, 4, 2};
    if (!t_.Interlaced) {
      ++y_;
    } else {
      // A pass that runs off the bottom moves on to the next start row, skipping passes without a
      // row in a short picture. At height 5 the rows come as 0, 4, 2, 1, 3; then pass_ reaches 4
      // and the sink is done.
      y_ += kStep[pass_];
      while (y_ >= t_.Height && ++pass_ < 4) y_ = kStart[pass_];
    }
    if (y_ >= t_.Height || pass_ >= 4) {
      done_ = true;
      return;
    }
    line_ = t_.Top + y_ * t_.Step;
  }

  const TLzwTarget& t_;
  uint8_t* line_;
  int32_t x_ = 0;
  int32_t y_ = 0;
  int pass_ = 0;
  int64_t written_ = 0;
  bool done_;
};

}  // namespace

int64_t DecodeLzw(const uint8_t* data, size_t size, int bitsPerPixel, const TLzwTarget& target) {
  TGifPixelSink sink(target);
  if (size == 0 || sink.Done()) return 0;
  int minCodeSize = data[0];
  // Noted before the clamp, which keeps the shifts and table indexes in range. With the flag set,
  // decoding stops at the first code that is neither clear nor end, before a pixel is written.
  const bool badSize = minCodeSize < 2 || minCodeSize > 9;
  minCodeSize = std::clamp(minCodeSize, 2, 9);
  const int mask = (1 << std::clamp(bitsPerPixel, 1, 8)) - 1;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  std::array<uint16_t, kLzwMaxCode> prefix{};
  std::array<uint8_t, kLzwMaxCode> suffix{};
  std::array<uint8_t, kLzwMaxCode> first{};
  std::array<uint16_t, kLzwMaxCode> length{};
  // Entries below the clear code are single pixels, so no code reads an unset entry.
  for (int i = 0; i < clear; ++i) {
    suffix[i] = first[i] = static_cast<uint8_t>(i & mask);
    length[i] = 1;
  }
  TGifSubBlocks bytes(data, size, 1);
  TGifCodeReader codes(bytes);
  int codeSize = minCodeSize + 1;
  int next = clear + 2;
  int prev = -1;
  std::array<uint8_t, kLzwMaxChain + 1> string{};
  while (!sink.Done()) {
    const int code = codes.Read(codeSize);
    if (code < 0 || code == end) break;
    if (code == clear) {
      codeSize = minCodeSize + 1;
      next = clear + 2;
      prev = -1;
      continue;
    }
    if (badSize) break;
    if (prev < 0) {  // the first code after a clear: one pixel, the string the next entry extends
      const int pixel = code & mask;
      sink.Put(static_cast<uint8_t>(pixel));
      // prev must name a filled table entry. With clear = 4, code 6 and mask 3 give pixel 2, which
      // becomes prev; with mask 255 the pixel stays 6, so prev stays -1 and the next code counts
      // as the first again.
      prev = code < clear ? code : pixel < clear ? pixel : -1;
      continue;
    }
    if (code > next) break;  // bad data
    // A code equal to next names the entry about to be made: the previous string plus its own
    // first pixel. With minimum size 2, the codes 4, 1, 6, 5 mean clear, pixel 1, then entry 6 =
    // "1 1", then end: three pixels of 1.
    const uint8_t head = code == next ? first[prev] : first[code];
    // Once the table is full no entry is added, and codes go on being read at 12 bits until a
    // clear code. Before that, adding entry 7 at width 3 makes next 8, so the following code is
    // read with 4 bits.
    if (next < kLzwMaxCode) {
      prefix[next] = static_cast<uint16_t>(prev);
      suffix[next] = head;
      first[next] = first[prev];
      length[next] = static_cast<uint16_t>(length[prev] + 1);
      if (length[next] > kLzwMaxChain) break;
      ++next;
      if (next >= (1 << codeSize) && codeSize < 12) ++codeSize;
    }
    int n = length[code];
    if (n > kLzwMaxChain) break;
    // Prefixes lead from the last pixel back to the first, so the string is filled from its end.
    // The new entry is stored above, before this walk, because code may be that very entry.
    for (int c = code, i = n; i-- > 0; c = prefix[c]) string[i] = suffix[c];
    for (int i = 0; i < n && !sink.Done(); ++i) sink.Put(string[i]);
    prev = code;
  }
  return sink.Written();
}

namespace {

constexpr int kHashSlots = 17777;

class TGifCodeWriter {
 public:
  explicit TGifCodeWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Write(int code, int width) {
    // Fewer than 8 bits remain from the call before, so a 12-bit code still fits. The code must
    // not have bits above width, or they would spill into the next one.
    bits_ |= static_cast<uint32_t>(code) << count_;
    count_ += width;
    while (count_ >= 8) {
      Byte(static_cast<uint8_t>(bits_));
      bits_ >>= 8;
      count_ -= 8;
    }
  }
  void Finish() {
    // Pads the last partial byte with zero bits. It has to be the last call, as it also writes the
    // terminator.
    if (count_ > 0) Byte(static_cast<uint8_t>(bits_));
    bits_ = 0;
    count_ = 0;
    if (used_ > 0) {
      out_.push_back(static_cast<uint8_t>(used_));
      out_.insert(out_.end(), block_, block_ + used_);
    }
    out_.push_back(0);
  }

 private:
  void Byte(uint8_t b) {
    block_[used_++] = b;
    // A full block goes out at once and used_ returns to 0, so Finish never writes an empty block,
    // which a reader would take for the terminator.
    if (used_ == 255) {
      out_.push_back(255);
      out_.insert(out_.end(), block_, block_ + 255);
      used_ = 0;
    }
  }
  std::vector<uint8_t>& out_;
  uint32_t bits_ = 0;
  int count_ = 0;
  uint8_t block_[255];
  int used_ = 0;
};

}  // namespace

std::vector<uint8_t> EncodeLzw(const uint8_t* top, int64_t step, int32_t width, int32_t height,
                               int bits) {
  const int minCodeSize = bits == 1 ? 2 : bits;
  const int clear = 1 << minCodeSize;
  const int end = clear + 1;
  std::vector<uint8_t> out;
  out.push_back(static_cast<uint8_t>(minCodeSize));
  TGifCodeWriter writer(out);
  // At most about 4,090 entries are stored between resets, so the linear probe always meets a free
  // slot.
  std::vector<int32_t> keys(kHashSlots, -1);  // prefix code * 256 + pixel
  std::vector<uint16_t> values(kHashSlots, 0);
  int codeSize = minCodeSize + 1;
  int next = clear + 2;       // the encoder's next free code
  int readerNext = next;      // the decoder's, one entry behind: it grows the code size
  bool firstAfterClear = true;
  auto emitData = [&](int code) {
    // The code goes out at the old width; growth applies to the one after it. The decoder adds no
    // entry for the first code after a clear, so readerNext stands still there, or the two widths
    // would part.
    writer.Write(code, codeSize);
    if (firstAfterClear) {
      firstAfterClear = false;
    } else if (readerNext < kLzwMaxCode) {
      ++readerNext;
    }
    if (readerNext >= (1 << codeSize) && codeSize < 12) ++codeSize;
  };
  auto reset = [&] {
    std::fill(keys.begin(), keys.end(), -1);
    codeSize = minCodeSize + 1;
    next = readerNext = clear + 2;
    firstAfterClear = true;
  };
  writer.Write(clear, codeSize);
  int current = -1;
  int64_t hash = 0;
  int32_t length = 0;
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* line = top + y * step;
    for (int32_t x = 0; x < width; ++x) {
      const int pixel = bits == 1   ? (line[x / 8] >> (7 - x % 8)) & 1
                        : bits == 4 ? (line[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                    : line[x];
      if (current < 0) {
        current = pixel;
        // The hash depends only on the pixels of the string and their order, so an equal string
        // starts probing at the same slot. This start value must match the one used after a miss.
        hash = int64_t{pixel + 3} * 301;
        length = 1;
        continue;
      }
      const int64_t h = ((pixel + length + 1 + 4) * hash) % kHashSlots;
      const int32_t key = current * 256 + pixel;
      auto slot = static_cast<size_t>(h);
      while (keys[slot] >= 0 && keys[slot] != key) slot = slot + 1 == kHashSlots ? 0 : slot + 1;
      if (keys[slot] == key) {
        current = values[slot];
        // Carries on from the home slot h, not from the slot the probe ended at, which depends on
        // what was stored earlier.
        hash = h;
        ++length;
        continue;
      }
      // The longest known string ends here: its code is written, string plus pixel becomes a new
      // entry, and the pixel starts the next string. Pixels 1, 1, 1 give codes 1 and 6, the stream
      // the decoder's example reads.
      emitData(current);
      keys[slot] = key;
      values[slot] = static_cast<uint16_t>(next++);
      current = pixel;
      hash = int64_t{pixel + 3} * 301;
      length = 1;
      if (next >= 4094) {  // the table is nearly full: start over after this pixel
        // The pixel is in no written code yet, so it goes out alone before the clear. The clear
        // code uses the width after that pixel, as the decoder will; only then may reset() restore
        // the short width.
        emitData(pixel);
        writer.Write(clear, codeSize);
        reset();
        current = -1;
      }
    }
  }
  // Strings run on across row ends, so one is usually still open here; an empty picture has none.
  if (current >= 0) emitData(current);
  writer.Write(end, codeSize);
  writer.Finish();
  return out;
}

// ---- The quantiser ----

namespace {

constexpr int kQuantSlots = 5191;
constexpr int kQuantColors = 2049;

struct TQuantEntry {
  uint8_t B, G, R;
  int32_t Count;
  int16_t Index;
};

class TColorCounter {
 public:
  TColorCounter() : slots_(kQuantSlots, 0xFFFF) { entries_.reserve(kQuantColors); }
  // The entry of the colour; -1 when it would be colour 2050.
  int Find(int r, int g, int b, bool add) {
    // The product stays below 2^31 (at most 510 cubed). Colours with swapped components share a
    // slot, so the full comparison below decides.
    auto slot = static_cast<size_t>(((r + g) * (g + b) * (b + r)) % kQuantSlots);
    while (slots_[slot] != 0xFFFF) {
      const TQuantEntry& e = entries_[slots_[slot]];
      if (e.R == r && e.G == g && e.B == b) return slots_[slot];
      slot = slot + 1 == kQuantSlots ? 0 : slot + 1;
    }
    // With add false, a colour that was not counted also gives -1. The limit keeps the table under
    // half full, so probing ends.
    if (!add || entries_.size() >= static_cast<size_t>(kQuantColors)) return -1;
    slots_[slot] = static_cast<uint16_t>(entries_.size());
    entries_.push_back({static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0, -1});
    return slots_[slot];
  }
  void Reset() {
    std::fill(slots_.begin(), slots_.end(), 0xFFFF);
    entries_.clear();
  }
  std::vector<TQuantEntry>& Entries() { return entries_; }

 private:
  std::vector<uint16_t> slots_;
  std::vector<TQuantEntry> entries_;
};

}  // namespace

std::unique_ptr<TBitmap> QuantizeColors(TBitmap& bitmap, int32_t& usedColors) {
  usedColors = 0;
  const int32_t width = bitmap.WidthValue();
  const int32_t height = bitmap.HeightValue();
  uint8_t* top = bitmap.ScanLine(0);
  const int64_t step = bitmap.RowStep();
  TColorCounter counter;
  int maskR = 255, maskG = 255, maskB = 255;
  for (bool counted = false; !counted;) {
    counter.Reset();
    counted = true;
    for (int32_t y = height; y-- > 0 && counted;) {  // memory order: the bottom row first
      const uint8_t* p = top + y * step;
      for (int32_t x = 0; x < width; ++x, p += 3) {
        const int e = counter.Find(p[2] & maskR, p[1] & maskG, p[0] & maskB, true);
        if (e < 0) {  // colour 2050: one bit fewer and count again
          // Bits are dropped in the order blue, red, green, and repeat. After at most 13 drops 11
          // bits are left, which allow 2048 colours, so the counting ends.
          if (maskR < maskG) maskG = (maskG << 1) & 255;
          else if (maskR > maskB) maskR = (maskR << 1) & 255;
          else maskB = (maskB << 1) & 255;
          counted = false;
          break;
        }
        ++counter.Entries()[static_cast<size_t>(e)].Count;
      }
    }
  }
  std::vector<TQuantEntry>& entries = counter.Entries();
  std::vector<gdi::RGBQUAD> palette(256, gdi::RGBQUAD{128, 128, 128, 0});
  int32_t chosen = 0;
  for (; chosen < 256; ++chosen) {
    // Picks the largest count not yet taken. On a tie the colour met first wins, so the scan order
    // above affects the palette.
    int best = -1;
    for (size_t i = 0; i < entries.size(); ++i)
      if (entries[i].Index < 0 && (best < 0 || entries[i].Count > entries[static_cast<size_t>(best)].Count))
        best = static_cast<int>(i);
    if (best < 0) break;
    TQuantEntry& e = entries[static_cast<size_t>(best)];
    e.Index = static_cast<int16_t>(chosen);
    palette[static_cast<size_t>(chosen)] = {e.B, e.G, e.R, 0};
  }
  usedColors = chosen;
  // Has work only when all 256 places are taken. Equal distances go to the lower index, the more
  // frequent colour.
  for (TQuantEntry& e : entries) {
    if (e.Index >= 0) continue;  // chosen
    int64_t bestDistance = -1;
    for (int32_t i = 0; i < chosen; ++i) {
      const gdi::RGBQUAD& c = palette[static_cast<size_t>(i)];
      const int64_t dr = c.rgbRed - e.R, dg = c.rgbGreen - e.G, db = c.rgbBlue - e.B;
      const int64_t d = dr * dr + dg * dg + db * db;
      if (bestDistance < 0 || d < bestDistance) {
        bestDistance = d;
        e.Index = static_cast<int16_t>(i);
      }
    }
  }
  std::unique_ptr<TBitmap> out = NewDibBitmap(width, height, 8, palette);
  if (!out) return nullptr;
  uint8_t* outTop = out->ScanLine(0);
  const int64_t outStep = out->RowStep();
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* p = top + y * step;
    uint8_t* q = outTop + y * outStep;
    for (int32_t x = 0; x < width; ++x, p += 3) {
      // The masks must be those of the final count; then each pixel's colour is found.
      const int e = counter.Find(p[2] & maskR, p[1] & maskG, p[0] & maskB, false);
      q[x] = e < 0 ? 0 : static_cast<uint8_t>(entries[static_cast<size_t>(e)].Index);
    }
  }
  return out;
}

}  // namespace qv
