// The chunks of a PNG file as TPNGImage reads and writes them (PNG.h gives the format).
//
// One class per chunk type the reader knows; a TChunkList holds the chunks of the file being
// read or written, and the process-wide ChunkClasses() table maps a type code to its class:
// "IEND", "IHDR", "gAMA", "IDAT", "PLTE", "tRNS", in that order. Reading copies the data of
// every known chunk (all IDAT data joined into the first IDAT chunk), then runs Decode on each
// chunk in file order: gAMA builds its table there and IDAT decodes the picture, so a gAMA
// chunk ahead of the image data takes effect and one behind it does not.
//
// Bitmaps the reader makes, by colour type and depth:
//   0, 3, 4 with depth 1 -> 1 bit; depth 2 or 4 -> 4 bits; depth 8 or 16 -> 8 bits;
//   2, 6 -> 24 bits (blue, green, red).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/Streams.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TChunk;
class TChunkList;
class TChunkIHDR;
class TPNGImage;

// A class reference of a chunk class: its name and its virtual constructor.
struct TChunkClass {
  const char* Name;
  std::unique_ptr<TChunk> (*Create)(TChunkList& owner);
};

template <class T>
const TChunkClass& ChunkClassOf() {
  static const TChunkClass cls{T::kClassName,
                               [](TChunkList& owner) -> std::unique_ptr<TChunk> {
                                 return std::make_unique<T>(owner);
                               }};
  return cls;
}

using TChunkType = std::array<char, 4>;

// The table from chunk type codes to chunk classes.
class TChunkClasses {
 public:
  void Add(const TChunkType& type, const TChunkClass& cls);
  // -1 when absent; the four bytes compare exactly.
  int32_t IndexOfType(const TChunkType& type) const;
  int32_t IndexOfClass(const TChunkClass& cls) const;
  const TChunkType& TypeAt(int32_t index) const { return entries_[static_cast<size_t>(index)].Type; }
  const TChunkClass& ClassAt(int32_t index) const {
    return *entries_[static_cast<size_t>(index)].Class;
  }
  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }

 private:
  struct TEntry {
    TChunkType Type;
    const TChunkClass* Class;
  };
  std::vector<TEntry> entries_;
};

// The six known chunk classes, built on first use.
const TChunkClasses& ChunkClasses();

class TChunk {
 public:
  // Takes its type code from the table by its own class (the list's AddNew and ReadChunk set
  // it; a class cannot look itself up while it is being constructed).
  explicit TChunk(TChunkList& owner) : owner_(owner) {}
  virtual ~TChunk() = default;
  TChunk(const TChunk&) = delete;
  TChunk& operator=(const TChunk&) = delete;

  virtual const TChunkClass& ChunkClass() const = 0;
  // Runs once for every chunk after the whole file has been read; the base does nothing.
  virtual void Decode() {}
  // The length, the type, the data and the CRC-32 of type and data.
  virtual void SaveToStream(TStream& stream);

  TChunkList& Owner() const { return owner_; }
  // The first chunk of the owning list, which is the IHDR chunk.
  TChunkIHDR& HeaderChunk() const;

  TMemoryStream Data;  // the data bytes only
  TChunkType Type{};

 private:
  TChunkList& owner_;
};

class TChunkIHDR : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkIHDR";
  explicit TChunkIHDR(TChunkList& owner);  // 13 zero bytes
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkIHDR>(); }
  // Fills the data from the image: its size, colour type 3 with its depth for 1-, 4- and 8-bit
  // bitmaps, else colour type 2 with depth 8 (the bitmap is made 24-bit first).
  void SaveToStream(TStream& stream) override;

  uint32_t Width() const { return Big32(0); }
  uint32_t Height() const { return Big32(4); }
  uint8_t BitDepth() const { return Byte(8); }
  uint8_t ColorType() const { return Byte(9); }
  uint8_t InterlaceMethod() const { return Byte(12); }
  void SetFields(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType);

 private:
  uint32_t Big32(int at) const;
  uint8_t Byte(int at) const { return Data.Size() > at ? Data.Memory()[at] : 0; }
};

class TChunkPLTE : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkPLTE";
  using TChunk::TChunk;
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkPLTE>(); }
  // Fills the data from the bitmap's palette (at most 2^depth entries; a bitmap without one
  // gets the grey ramp of its depth).
  void SaveToStream(TStream& stream) override;
  // The colour table the bitmap gets (2^depth entries, 16 for depth 2): the first 256 entries
  // of the data, gamma-mapped, blended over white with the tRNS alpha, missing ones black.
  std::vector<gdi::RGBQUAD> MakePalette(int depth, const uint8_t* gamma,
                                        const TChunk* transparency) const;
};

class TChunkGAMA : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkGAMA";
  explicit TChunkGAMA(TChunkList& owner);  // 4 bytes holding the value 1
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkGAMA>(); }
  // table[i] = round(255 (i / 255)^(1 / (g 0.00001 2.2))); a value of 0 refuses the file.
  void Decode() override;
  bool HasTable() const { return hasTable_; }
  const uint8_t* Table() const { return table_.data(); }

 private:
  std::array<uint8_t, 256> table_{};
  bool hasTable_ = false;
};

class TChunkIDAT : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkIDAT";
  using TChunk::TChunk;
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkIDAT>(); }
  // Decodes the picture into the image.
  void Decode() override;
  // Encodes the image's rows into one zlib stream, then writes the chunk.
  void SaveToStream(TStream& stream) override;

  // Bytes of a row of w pixels and bytes per pixel for the filters, for the header's colour
  // type and depth.
  int64_t RowBytes(int64_t w) const;
  int32_t PixelBytes() const;
};

class TChunkTRNS : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkTRNS";
  using TChunk::TChunk;
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkTRNS>(); }
};

class TChunkIEND : public TChunk {
 public:
  static constexpr const char* kClassName = "TChunkIEND";
  using TChunk::TChunk;
  const TChunkClass& ChunkClass() const override { return ChunkClassOf<TChunkIEND>(); }
};

class TChunkList {
 public:
  explicit TChunkList(TPNGImage& image) : image_(image) {}
  TChunkList(const TChunkList&) = delete;
  TChunkList& operator=(const TChunkList&) = delete;

  // Reads one chunk at the stream's position; false after an IEND chunk. remaining: the
  // bytes left in the stream, kept current.
  bool ReadChunk(TStream& stream, int64_t& remaining);
  // A new chunk of the class, appended.
  TChunk& AddNew(const TChunkClass& cls);
  // The last chunk of exactly that class, or nullptr; its index, or -1.
  TChunk* FindChunk(const TChunkClass& cls) const;
  int32_t IndexOfClass(const TChunkClass& cls) const;

  TPNGImage& Image() const { return image_; }
  int32_t Count() const { return static_cast<int32_t>(chunks_.size()); }
  TChunk& At(int32_t index) const { return *chunks_[static_cast<size_t>(index)]; }

 private:
  TPNGImage& image_;
  std::vector<std::unique_ptr<TChunk>> chunks_;
};

// Raises the reader's refusal with its code.
[[noreturn]] void RaisePngError(int32_t code, const char* sentence);

// The row filters, exposed for the tests: undoes filter type ft (0 to 4) in place on row
// against prior (both count bytes); bpp is the left-neighbour distance. False for ft above 4.
bool UnfilterPngRow(uint8_t ft, uint8_t* row, const uint8_t* prior, size_t count, int bpp);
// The filter the writer chooses for a raw row (0 None, 1 Sub, 3 Average, 4 Paeth) and the
// filtered bytes in out (count bytes).
uint8_t ChoosePngFilter(const uint8_t* raw, const uint8_t* prior, size_t count, int bpp,
                        uint8_t* out, std::vector<uint8_t> (&scratch)[3]);

}  // namespace qv
