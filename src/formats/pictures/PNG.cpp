// The PNG file structure: the chunk-class table, reading and writing chunks, IHDR, PLTE and
// gAMA, and TPNGImage's load and save. The pixels are in PngPixels.cpp.
#include "formats/pictures/PNG.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "foundation/Components.h"
#include "foundation/ZStreams.h"
#include "formats/pictures/PictureFormats.h"
#include "formats/pictures/PngChunks.h"

namespace qv {

namespace {

constexpr uint8_t kPngSignature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
constexpr int64_t kMaxChunkLength = 0x7FFFFFFF;

// The bound is 5 because a four-letter literal carries a terminating null, which is left out of
// the type code. A literal of another length does not compile.
TChunkType MakeType(const char (&text)[5]) { return {text[0], text[1], text[2], text[3]}; }

void PutBig32(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

uint32_t GetBig32(const uint8_t* at) {
  return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// Appends count bytes to a chunk's data, growing its block geometrically (a file of many small
// IDAT chunks would otherwise copy its data once a chunk).
void AppendBytes(TMemoryStream& data, const uint8_t* bytes, int32_t count) {
  // The sum is made in 64 bits so that it cannot wrap before the limit is tested. Growth doubles
  // the capacity, or goes straight to the needed size when that is more: a full block of 1000
  // bytes that gets 10 more grows to 2000, one that gets 5000 more to 6000.
  const int64_t needed = int64_t{data.Size()} + count;
  if (needed > INT32_MAX) RaiseOutOfMemory();
  if (needed > data.Capacity())
    data.SetCapacity(static_cast<int32_t>(std::min<int64_t>(
        INT32_MAX, std::max<int64_t>(needed, int64_t{data.Capacity()} * 2))));
  // Writing happens at the current position, so the position must first go to the end, or earlier
  // image data would be overwritten.
  data.Seek(0, soFromEnd);
  data.WriteExact(bytes, count);
}

}  // namespace

void RaisePngError(int32_t code, const char* sentence) {
  throw EPictureAbort(code, std::string("PNG: ") + sentence);
}

// ---- The chunk-class table ----

void TChunkClasses::Add(const TChunkType& type, const TChunkClass& cls) {
  entries_.push_back({type, &cls});
}

int32_t TChunkClasses::IndexOfType(const TChunkType& type) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Type == type) return static_cast<int32_t>(i);
  return -1;
}

int32_t TChunkClasses::IndexOfClass(const TChunkClass& cls) const {
  for (size_t i = 0; i < entries_.size(); ++i)
    if (entries_[i].Class == &cls) return static_cast<int32_t>(i);
  return -1;
}

// A type missing here is skipped by ReadChunk, so a new chunk class takes effect on reading only
// once it is added to this list. IndexOfClass compares the addresses of class references, which
// works because ChunkClassOf() gives one object per class.
const TChunkClasses& ChunkClasses() {
  static const TChunkClasses table = [] {
    TChunkClasses t;
    t.Add(MakeType("IEND"), ChunkClassOf<TChunkIEND>());
    t.Add(MakeType("IHDR"), ChunkClassOf<TChunkIHDR>());
    t.Add(MakeType("gAMA"), ChunkClassOf<TChunkGAMA>());
    t.Add(MakeType("IDAT"), ChunkClassOf<TChunkIDAT>());
    t.Add(MakeType("PLTE"), ChunkClassOf<TChunkPLTE>());
    t.Add(MakeType("tRNS"), ChunkClassOf<TChunkTRNS>());
    return t;
  }();
  return table;
}

// ---- Chunks ----

TChunkIHDR& TChunk::HeaderChunk() const {
  // The cast is unchecked and holds only while chunk 0 is an IHDR chunk. LoadFromStream tests that
  // before any Decode runs, and TPNGImage::SaveToStream adds IHDR first.
  return static_cast<TChunkIHDR&>(owner_.At(0));
}

void TChunk::SaveToStream(TStream& stream) {
  uint8_t head[8];
  // The length counts the data alone, so an empty IEND chunk still takes 12 bytes: 4 of length, 4
  // of type and 4 of CRC.
  PutBig32(head, static_cast<uint32_t>(Data.Size()));
  std::memcpy(head + 4, Type.data(), 4);
  stream.WriteExact(head, 8);
  if (Data.Size() > 0) stream.WriteExact(Data.Memory(), Data.Size());
  // The CRC runs on from the type into the data, the first result being the start value of the
  // second call; the length field stays out of it.
  uint32_t crc = UpdateCrc32(0, Type.data(), 4);
  crc = UpdateCrc32(crc, Data.Memory(), static_cast<size_t>(Data.Size()));
  uint8_t tail[4];
  PutBig32(tail, crc);
  stream.WriteExact(tail, 4);
}

TChunkIHDR::TChunkIHDR(TChunkList& owner) : TChunk(owner) { Data.SetSize(13); }

uint32_t TChunkIHDR::Big32(int at) const {
  return Data.Size() >= at + 4 ? GetBig32(Data.Memory() + at) : 0;
}

void TChunkIHDR::SetFields(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType) {
  Data.SetSize(13);
  uint8_t* d = Data.Memory();
  std::memset(d, 0, 13);
  PutBig32(d, width);
  PutBig32(d + 4, height);
  d[8] = depth;
  d[9] = colorType;
}

// Must run before the other chunks are saved: PLTE takes its depth and IDAT its row layout from
// the fields set here, and the conversion to 24 bits has to be over before IDAT reads the scan
// lines as three bytes a pixel.
void TChunkIHDR::SaveToStream(TStream& stream) {
  TPNGImage& image = Owner().Image();
  uint8_t depth = 8;
  uint8_t colorType = 2;
  switch (image.PixelFormatValue()) {
    case pf1bit: depth = 1; colorType = 3; break;
    case pf4bit: depth = 4; colorType = 3; break;
    case pf8bit: depth = 8; colorType = 3; break;
    default: image.ApplyPixelFormat(pf24bit); break;
  }
  SetFields(static_cast<uint32_t>(image.WidthValue()), static_cast<uint32_t>(image.HeightValue()),
            depth, colorType);
  TChunk::SaveToStream(stream);
}

void TChunkPLTE::SaveToStream(TStream& stream) {
  TPNGImage& image = Owner().Image();
  const int depth = HeaderChunk().BitDepth();
  const int32_t most = 1 << depth;
  std::vector<gdi::RGBQUAD> colors = PaletteEntriesOf(image.Palette(), most);
  if (colors.empty()) {
    // A palette bitmap without a colour table draws its indexes as greys.
    colors.resize(static_cast<size_t>(most));
    for (int32_t i = 0; i < most; ++i) {
      // Spreads the indexes evenly from black to white: depth 4 has 16 entries, so i * 255 / 15
      // steps by 17, and depth 1 gives 0 and 255.
      const auto v = static_cast<uint8_t>(i * 255 / (most - 1));
      colors[static_cast<size_t>(i)] = {v, v, v, 0};
    }
  }
  Data.SetSize(static_cast<int32_t>(colors.size() * 3));
  uint8_t* d = Data.Memory();
  for (const gdi::RGBQUAD& c : colors) {
    *d++ = c.rgbRed;
    *d++ = c.rgbGreen;
    *d++ = c.rgbBlue;
  }
  TChunk::SaveToStream(stream);
}

std::vector<gdi::RGBQUAD> TChunkPLTE::MakePalette(int depth, const uint8_t* gamma,
                                                  const TChunk* transparency) const {
  if (Data.Size() % 3 != 0) RaisePngError(int32_t(TPngError::PaletteLength),
                                          "the palette length is no multiple of 3");
  const int32_t size = 1 << depth;
  // Entries beyond what the depth can index are dropped, and missing ones keep the black the
  // vector starts with: a PLTE of 5 colours at depth 4 leaves colours 5 to 15 black.
  const int32_t given = std::min(Data.Size() / 3, depth == 2 ? 4 : size);
  std::vector<gdi::RGBQUAD> colors(static_cast<size_t>(depth == 2 ? 16 : size));
  const uint8_t* d = Data.Memory();
  const int32_t alphas = transparency ? transparency->Data.Size() : 0;
  for (int32_t i = 0; i < given; ++i) {
    int r = gamma[d[3 * i]], g = gamma[d[3 * i + 1]], b = gamma[d[3 * i + 2]];
    // Entries past the end of tRNS are opaque. Blending follows the gamma mapping: a mapped red of
    // 200 with alpha 128 becomes (128 * 200 + 255 * 127) / 255 = 227.
    if (i < alphas) {
      const int a = transparency->Data.Memory()[i];
      r = (a * r + 255 * (255 - a)) / 255;
      g = (a * g + 255 * (255 - a)) / 255;
      b = (a * b + 255 * (255 - a)) / 255;
    }
    colors[static_cast<size_t>(i)] = {static_cast<uint8_t>(b), static_cast<uint8_t>(g),
                                      static_cast<uint8_t>(r), 0};
  }
  // 2-bit samples are stored as the 4-bit values 5v, which must show colour v.
  if (depth == 2)
    for (size_t i = 4; i < 16; ++i) colors[i] = colors[i % 4];
  return colors;
}

TChunkGAMA::TChunkGAMA(TChunkList& owner) : TChunk(owner) {
  Data.SetSize(4);
  PutBig32(Data.Memory(), 1);
}

void TChunkGAMA::Decode() {
  if (Data.Size() != 4) return;  // not a gamma value: ignored
  const uint32_t g = GetBig32(Data.Memory());
  if (g == 0) RaisePngError(int32_t(TPngError::ZeroGamma), "a gamma of 0");
  // The stored value is the gamma times 100000. A value of 45455 makes the exponent about 1 and
  // leaves samples nearly unchanged; 100000 gives 1 / 2.2, which lifts a sample of 128 to 186.
  const double exponent = 1.0 / (g * 0.00001 * 2.2);
  for (int i = 0; i < 256; ++i) {
    const double v = std::round(255.0 * std::pow(i / 255.0, exponent));
    table_[static_cast<size_t>(i)] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
  }
  // Set only here, so a chunk of the wrong length leaves it false and TChunkIDAT::Decode passes
  // that chunk over.
  hasTable_ = true;
}

// ---- The chunk list ----

TChunk& TChunkList::AddNew(const TChunkClass& cls) {
  std::unique_ptr<TChunk> chunk = cls.Create(*this);
  const int32_t index = ChunkClasses().IndexOfClass(cls);
  if (index >= 0) chunk->Type = ChunkClasses().TypeAt(index);
  chunks_.push_back(std::move(chunk));
  return *chunks_.back();
}

TChunk* TChunkList::FindChunk(const TChunkClass& cls) const {
  const int32_t index = IndexOfClass(cls);
  return index < 0 ? nullptr : chunks_[static_cast<size_t>(index)].get();
}

int32_t TChunkList::IndexOfClass(const TChunkClass& cls) const {
  // Searching from the back makes the last duplicate win: with two PLTE chunks the later one
  // supplies the palette. Testing i before the decrement lets the unsigned index stop after 0.
  for (size_t i = chunks_.size(); i-- > 0;)
    if (&chunks_[i]->ChunkClass() == &cls) return static_cast<int32_t>(i);
  return -1;
}

bool TChunkList::ReadChunk(TStream& stream, int64_t& remaining) {
  uint8_t head[8];
  if (remaining < 8 || stream.Read(head, 8) != 8)
    RaisePngError(int32_t(TPngError::ChunkHeader), "the data ends inside a chunk header");
  remaining -= 8;
  const uint32_t length = GetBig32(head);
  if (length > kMaxChunkLength)
    RaisePngError(int32_t(TPngError::ChunkLength), "a chunk length above 2^31 - 1");
  // The 4 is the CRC, and the sum is made in 64 bits. Once this has passed, the length is bounded
  // by the bytes really left, so a damaged length field cannot ask for a buffer larger than the
  // stream.
  if (int64_t{length} + 4 > remaining)
    RaisePngError(int32_t(TPngError::ChunkPastEnd), "a chunk runs past the end of the data");
  const TChunkType type{static_cast<char>(head[4]), static_cast<char>(head[5]),
                        static_cast<char>(head[6]), static_cast<char>(head[7])};
  const int32_t index = ChunkClasses().IndexOfType(type);
  remaining -= int64_t{length} + 4;
  if (index < 0) {  // unknown, critical or not: skipped with its CRC
    stream.Seek(static_cast<int32_t>(length + 4), soFromCurrent);
    return true;
  }
  const TChunkClass& cls = ChunkClasses().ClassAt(index);
  const bool isData = &cls == &ChunkClassOf<TChunkIDAT>();
  // Only IDAT is joined; a repeated chunk of another known type becomes its own list entry.
  // Joining also makes the picture decode once, at the place of the first IDAT.
  TChunk* joined = isData ? FindChunk(cls) : nullptr;
  if (joined) {  // all image data goes into the first IDAT chunk
    std::vector<uint8_t> bytes(length);
    if (length) stream.ReadExact(bytes.data(), static_cast<int32_t>(length));
    AppendBytes(joined->Data, bytes.data(), static_cast<int32_t>(length));
  } else {
    std::unique_ptr<TChunk> chunk = cls.Create(*this);
    chunk->Type = type;
    chunk->Data.SetSize(static_cast<int32_t>(length));
    if (length) stream.ReadExact(chunk->Data.Memory(), static_cast<int32_t>(length));
    chunks_.push_back(std::move(chunk));
  }
  stream.Seek(4, soFromCurrent);  // the CRC, not checked
  return &cls != &ChunkClassOf<TChunkIEND>();
}

// ---- TPNGImage ----

const TClassInfo& TPNGImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TPNGImage, TBitmap>("TPNGImage");
  return info;
}

TPNGImage::TPNGImage() = default;
TPNGImage::~TPNGImage() = default;

void TPNGImage::LoadFromStream(TStream& stream) {
  uint8_t signature[8];
  if (stream.Read(signature, 8) != 8 || std::memcmp(signature, kPngSignature, 8) != 0)
    RaisePngError(int32_t(TPngError::Signature), "not the PNG signature");
  int64_t remaining = std::max<int64_t>(int64_t{stream.TotalSize()} - stream.CurrentPosition(), 0);
  TChunkList list(*this);
  // Ends after IEND, leaving later bytes unread, or when the bytes run out, so a file without IEND
  // is still accepted.
  while (remaining > 0 && list.ReadChunk(stream, remaining)) {
  }
  // Has to precede the Decode calls, because HeaderChunk() casts the first chunk to IHDR without a
  // test.
  if (list.Count() == 0 || &list.At(0).ChunkClass() != &ChunkClassOf<TChunkIHDR>())
    RaisePngError(int32_t(TPngError::NoHeader), "the file does not start with IHDR");
  if (!list.FindChunk(ChunkClassOf<TChunkIDAT>()))
    RaisePngError(int32_t(TPngError::NoImageData), "no image data");
  for (int32_t i = 0; i < list.Count(); ++i) list.At(i).Decode();
}

void TPNGImage::SaveToStream(TStream& stream) {
  if (IsEmpty() || WidthValue() <= 0 || HeightValue() <= 0)
    RaisePngError(int32_t(TPngError::NoPicture), "an empty picture");
  stream.WriteExact(kPngSignature, 8);
  // Read before the IHDR chunk may turn the image to 24 bits. That conversion touches only formats
  // without a palette chunk, so the choice made here still fits afterwards.
  const TPixelFormat format = PixelFormatValue();
  const bool palette = format == pf1bit || format == pf4bit || format == pf8bit;
  TChunkList list(*this);
  list.AddNew(ChunkClassOf<TChunkIHDR>());
  if (palette) list.AddNew(ChunkClassOf<TChunkPLTE>());
  list.AddNew(ChunkClassOf<TChunkIDAT>());
  list.AddNew(ChunkClassOf<TChunkIEND>());
  for (int32_t i = 0; i < list.Count(); ++i) list.At(i).SaveToStream(stream);
}

void TPNGImage::LoadFromBytes(const uint8_t* data, size_t size) {
  // The stream takes a signed 32-bit size, hence the refusal before the narrowing cast.
  if (size > INT32_MAX) RaisePngError(int32_t(TPngError::TooLarge), "more than 2 GiB of data");
  TResourceStream stream(data, static_cast<int32_t>(size));
  LoadFromStream(stream);
}

}  // namespace qv
