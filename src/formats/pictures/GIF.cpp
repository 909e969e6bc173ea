// The GIF file structure: reading and writing files, frames, their bitmaps and copies.
#include "formats/pictures/GIF.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/Canvas.h"
#include "foundation/Components.h"
#include "foundation/Streams.h"
#include "formats/pictures/GifCodec.h"
#include "formats/pictures/PictureFormats.h"

namespace qv {

namespace {

// Does not return, so it can close a switch, as in ReadExtension, without a value being made up
// for the bad case.
[[noreturn]] void FailGif(TGifError code, const char* sentence) {
  throw EPictureAbort(static_cast<int32_t>(code), std::string("GIF: ") + sentence);
}

// Bounds-checked reading of the file's bytes; a fixed-size field that runs past the end fails.
class TGifBytes {
 public:
  // The bytes are not copied, so the caller's buffer must outlive the reader and the pointers that
  // Take gives out.
  TGifBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return at_ >= size_; }
  const uint8_t* Take(size_t count) {
    // Comparing with the bytes left, instead of adding count to at_, cannot overflow. It needs at_
    // to stay at or below size_, which anyone writing through Position() must respect.
    if (count > size_ - at_) FailGif(TGifError::Truncated, "the data ends inside a field");
    const uint8_t* p = data_ + at_;
    at_ += count;
    return p;
  }
  uint8_t Byte() { return *Take(1); }
  // The next byte, or fallback at the end of the data.
  uint8_t ByteOr(uint8_t fallback) { return AtEnd() ? fallback : data_[at_++]; }
  // Sub-blocks up to a zero length or the end; a block running past the end is dropped.
  std::vector<std::string> SubBlocks() {
    std::vector<std::string> blocks;
    while (!AtEnd()) {
      const size_t length = data_[at_++];
      if (length == 0) break;
      // With a length byte of 5 and 3 bytes left, the block is dropped and the reader jumps to the
      // end, so callers see AtEnd() instead of an error.
      if (length > size_ - at_) {
        at_ = size_;
        break;
      }
      blocks.emplace_back(reinterpret_cast<const char*>(data_ + at_), length);
      at_ += length;
    }
    return blocks;
  }
  // A writable reference: ReadData passes it to TGIFFrame::LoadFromBytes, so the frame's own
  // reader moves this one forward too.
  size_t& Position() { return at_; }
  const uint8_t* Data() const { return data_; }
  size_t Size() const { return size_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// bits must be 1 to 8, which gives 2 to 256 entries and fits Colors. Both callers get it from a
// 3-bit field plus one. Take fails before anything is copied, so a truncated table leaves the map
// as it was.
void ReadColorMap(TGifBytes& in, TGIFColorMap& map, int bits) {
  const int32_t count = 1 << bits;
  std::memcpy(map.Colors, in.Take(static_cast<size_t>(count) * 3), static_cast<size_t>(count) * 3);
  map.Count = count;
}

std::unique_ptr<TExtension> ReadExtension(TGifBytes& in) {
  auto ext = std::make_unique<TExtension>();
  size_t fixed = 0;
  // The label alone decides how many fixed bytes are taken; the block size byte is stored as the
  // first of them but not consulted. The 6 bytes of a graphic control are the size byte, four
  // bytes of fields and the zero terminator, which is why no sub-blocks are read for that kind.
  switch (in.Byte()) {
    case 0xF9: ext->Kind = TExtension::ekGraphicControl; fixed = 6; break;
    case 0x01: ext->Kind = TExtension::ekPlainText; fixed = 13; break;
    case 0xFF: ext->Kind = TExtension::ekApplication; fixed = 12; break;
    case 0xFE: ext->Kind = TExtension::ekComment; break;
    default: FailGif(TGifError::ExtensionLabel, "an unknown extension label");
  }
  const uint8_t* bytes = in.Take(fixed);
  ext->Fixed.assign(bytes, bytes + fixed);
  if (ext->Kind != TExtension::ekGraphicControl) ext->SubBlocks = in.SubBlocks();
  return ext;
}

// Values outside 16 bits are clamped, not wrapped: -5 is written as 0 and 70000 as 65535. The low
// byte goes first, so 300 becomes 2C 01.
void PutLittle16(std::vector<uint8_t>& out, int32_t value) {
  const auto v = static_cast<uint16_t>(std::clamp(value, 0, 65535));
  out.push_back(static_cast<uint8_t>(v));
  out.push_back(static_cast<uint8_t>(v >> 8));
}

// The smallest table exponent that holds count entries, from 1 to 8: 5 colours need 3 bits, and 0,
// 1 or 2 colours give 1.
int BitsForCount(int32_t count) {
  int bits = 1;
  while (bits < 8 && (1 << bits) < count) ++bits;
  return bits;
}

// The format only knows table sizes that are powers of two, so entries past Count are written as
// black. With 5 colours and 3 bits, the last three of the eight entries are padding.
void PutColorMap(std::vector<uint8_t>& out, const TGIFColorMap& map, int bits) {
  for (int32_t i = 0; i < (1 << bits); ++i)
    for (int c = 0; c < 3; ++c) out.push_back(i < map.Count ? map.Colors[i][c] : 0);
}

}  // namespace

// ---- TGIFFrame ----

TGIFFrame::TGIFFrame(TGIFImage* owner) : owner_(owner), item_(new TGIFItem) {
  // The frame counts as one holder of its item. EncodeImage relies on this count to tell whether
  // another frame shares the item.
  item_->Reference();
}

TGIFFrame::~TGIFFrame() { TSharedImage::ReleaseReference(item_); }

// Gives up this frame's share and starts with an empty item; other frames holding the old item
// keep it unchanged.
void TGIFFrame::ReleaseItem() {
  TSharedImage::ReleaseReference(item_);
  item_ = new TGIFItem;
  item_->Reference();
}

void TGIFFrame::Assign(TPersistent* source) {
  auto* graphic = dynamic_cast<TGraphic*>(source);
  if (!source || (graphic && graphic->IsEmpty())) {
    ReleaseItem();
    bitmap_.reset();
  } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
    // Going on with itself as the source would reset the bitmap before it could be copied.
    if (frame == this) return;
    // The new item is referenced before the old one is released, because both frames may already
    // hold the same item and its count must not reach zero in between.
    frame->item_->Reference();
    TSharedImage::ReleaseReference(item_);
    item_ = frame->item_;
    Left = frame->Left;
    Top = frame->Top;
    Interlaced = frame->Interlaced;
    // A frame from another image cannot count on this image's global table, so it must write its
    // own. The colours are at hand because the shared item carries a copy of the table it uses.
    LocalTable = frame->LocalTable || frame->owner_ != owner_;
    bitmap_.reset();
    if (frame->bitmap_) {
      bitmap_ = std::make_unique<TBitmap>();
      bitmap_->Assign(frame->bitmap_.get());
    }
  } else if (graphic) {
    // The fresh item has no LZW data, which is what makes EncodeFrames encode this frame at the
    // next save.
    ReleaseItem();
    bitmap_ = std::make_unique<TBitmap>();
    auto* bitmap = dynamic_cast<TBitmap*>(graphic);
    bitmap_->Assign(graphic);
    // Carries the source's monochrome flag over when the assignment has left it different.
    if (bitmap && bitmap->MonochromeValue() != bitmap_->MonochromeValue())
      bitmap_->ApplyMonochromeFlag(bitmap->MonochromeValue());
    // The size is set now, before any encoding, because UpdateScreenSize below measures items and
    // not bitmaps.
    item_->Width = bitmap_->WidthValue();
    item_->Height = bitmap_->HeightValue();
  } else {
    TPersistent::Assign(source);
  }
  if (owner_) owner_->UpdateScreenSize();
}

void TGIFFrame::AssignTo(TPersistent* dest) {
  if (auto* frame = dynamic_cast<TGIFFrame*>(dest)) {
    frame->Assign(this);
  } else if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
    graphic->Assign(&Bitmap());
  } else {
    TPersistent::AssignTo(dest);
  }
}

// The result is a valid reference even when there is nothing to decode; it then names an empty
// bitmap. If decoding throws, that empty bitmap stays and the next call tries again. The reference
// lasts until the frame replaces its bitmap.
TBitmap& TGIFFrame::Bitmap() {
  if (!bitmap_ || bitmap_->IsEmpty()) {
    bitmap_ = std::make_unique<TBitmap>();
    if (!item_->ImageData.empty()) DecodeToBitmap();
  }
  return *bitmap_;
}

void TGIFFrame::DecodeToBitmap() {
  const TGIFItem& item = *item_;
  const int bpp = item.BitsPerPixel;
  if (bpp < 1 || bpp > 8) FailGif(TGifError::NoColorTable, "a frame without a colour table");
  if (item.Width <= 0 || item.Height <= 0) return;  // nothing to show
  // The product is taken in 64 bits, since two 16-bit sides can give 65535 * 65535, which is more
  // than an int32_t holds.
  if (int64_t{item.Width} * item.Height > MaxPicturePixels())
    FailGif(TGifError::TooLarge, "the frame has too many pixels");
  // Bitmaps come in 1, 4 or 8 bits, so a frame of 2 or 3 bits per pixel gets 4 and one of 5 to 7
  // gets 8.
  const int bits = bpp == 1 ? 1 : bpp <= 4 ? 4 : 8;
  // The table is filled with mid-grey first, so indexes beyond the frame's own colours still show
  // something defined. The colours below are swapped from the file's red, green, blue to the blue,
  // green, red order of RGBQUAD.
  std::vector<gdi::RGBQUAD> colors(static_cast<size_t>(1) << bits, gdi::RGBQUAD{128, 128, 128, 0});
  for (int32_t i = 0; i < std::min<int32_t>(item.ColorMap.Count, 1 << bits); ++i)
    colors[static_cast<size_t>(i)] = {item.ColorMap.Colors[i][2], item.ColorMap.Colors[i][1],
                                      item.ColorMap.Colors[i][0], 0};
  std::unique_ptr<TBitmap> bitmap = NewDibBitmap(item.Width, item.Height, bits, colors);
  if (!bitmap) FailGif(TGifError::BitmapMemory, "the bitmap could not be made");
  // The decoder writes straight into the new bitmap's rows. That bitmap becomes the frame's own
  // only after decoding returns, so an exception does not leave a half-filled one behind.
  TLzwTarget target;
  target.Top = bitmap->ScanLine(0);
  target.Step = bitmap->RowStep();
  target.Width = item.Width;
  target.Height = item.Height;
  target.Bits = bits;
  target.Interlaced = Interlaced;
  DecodeLzw(item.ImageData.data(), item.ImageData.size(), bpp, target);
  bitmap_ = std::move(bitmap);
}

void TGIFFrame::LoadFromBytes(const uint8_t* data, size_t size, size_t& at, int32_t screenWidth,
                              int32_t screenHeight,
                              std::vector<std::unique_ptr<TExtension>>& pending) {
  TGifBytes in(data, size);
  // The caller has already consumed the ',' that introduces the frame, so at points to the first
  // byte of the descriptor.
  in.Position() = at;
  const uint8_t* d = in.Take(9);
  const int32_t left = d[0] | d[1] << 8;
  const int32_t top = d[2] | d[3] << 8;
  int32_t width = d[4] | d[5] << 8;
  int32_t height = d[6] | d[7] << 8;
  const uint8_t flags = d[8];
  TGIFItem& item = *item_;
  Interlaced = (flags & 0x40) != 0;
  // The low three bits hold the exponent less one: flags of 0x87 mean a local table of 8 bits, or
  // 256 entries.
  if (flags & 0x80) {
    ReadColorMap(in, item.ColorMap, (flags & 7) + 1);
    item.BitsPerPixel = static_cast<uint8_t>((flags & 7) + 1);
    LocalTable = true;
  } else {
    // BitsPerPixel is left alone here: it keeps the global table's value that ReadData set, or 0
    // when there is none, which decoding then refuses.
    item.ColorMap.Count = 0;
    LocalTable = false;
  }
  // The LZW data: code size byte, sub-blocks and terminator, as held; a sub-block running past
  // the end is dropped with its length byte, and a missing terminator is supplied so the data
  // writes back as a well-formed file.
  std::vector<uint8_t>& out = item.ImageData;
  out.clear();
  if (!in.AtEnd()) {
    out.push_back(in.Byte());
    bool terminated = false;
    while (!in.AtEnd()) {
      const size_t length = in.Byte();
      if (length == 0) {
        terminated = true;
        break;
      }
      if (length > size - in.Position()) {
        in.Position() = size;
        break;
      }
      out.push_back(static_cast<uint8_t>(length));
      const uint8_t* bytes = in.Take(length);
      out.insert(out.end(), bytes, bytes + length);
    }
    (void)terminated;
    out.push_back(0);
  }
  // A side of 0 stands for the full side of the logical screen.
  if (width == 0) width = screenWidth;
  if (height == 0) height = screenHeight;
  Left = left;
  Top = top;
  item.Width = width;
  item.Height = height;
  item.DescriptorFlags = flags;
  // The frame takes its own copy of the global table, so whitening the transparent colour below
  // changes neither the image's table nor the other frames.
  if (!LocalTable && owner_) item.ColorMap = owner_->Data().ColorMap;
  // Extensions describe the frame that follows them, so this frame takes them all and the next one
  // starts with an empty list.
  extensions_ = std::move(pending);
  pending.clear();
  // The first graphic control extension naming a transparent colour inside the table shows it
  // as white.
  for (const auto& ext : extensions_) {
    // Fixed[0] is the block size, bit 0 of Fixed[1] says whether a transparent colour is given,
    // and Fixed[4] is its index.
    if (ext->Kind != TExtension::ekGraphicControl || ext->Fixed.size() < 5) continue;
    if ((ext->Fixed[1] & 1) == 0) continue;
    if (ext->Fixed[4] < item.ColorMap.Count)
      std::memset(item.ColorMap.Colors[ext->Fixed[4]], 255, 3);
    break;
  }
  at = in.Position();
}

// Works from the bitmap alone: it finds a pixel depth, builds a colour table just large enough,
// compresses the rows and then decides whether the table is global or local. A frame without a
// bitmap is left as it is.
void TGIFFrame::EncodeImage() {
  if (!bitmap_ || bitmap_->IsEmpty()) return;
  // A shared item may belong to a frame in another image, so the result goes into a fresh one.
  if (item_->RefCount > 1) ReleaseItem();
  TBitmap* source = bitmap_.get();
  std::unique_ptr<TBitmap> quantized;
  std::vector<gdi::RGBQUAD> colors;
  int bits = 8;
  switch (source->PixelFormatValue()) {
    case pf1bit: bits = 1; break;
    case pf4bit: bits = 4; break;
    case pf8bit: bits = 8; break;
    case pf24bit: {
      int32_t used = 0;
      // quantized owns the reduced bitmap, and source only points to it; both are needed until
      // EncodeLzw has read the rows.
      quantized = QuantizeColors(*source, used);
      if (!quantized) FailGif(TGifError::BitmapMemory, "the bitmap could not be made");
      source = quantized.get();
      break;
    }
    default: FailGif(TGifError::NotTrueColor24, "a true-colour bitmap that is not 24-bit");
  }
  colors = PaletteEntriesOf(source->Palette(), 1 << bits);
  if (colors.empty()) {  // no colour table: the indexes are greys
    for (int32_t i = 0; i < (1 << bits); ++i) {
      // Spreads the indexes evenly from black to white: at 4 bits index 1 becomes 17 and index 15
      // becomes 255.
      const auto v = static_cast<uint8_t>(i * 255 / ((1 << bits) - 1));
      colors.push_back({v, v, v, 0});
    }
  }
  const int32_t width = source->WidthValue();
  const int32_t height = source->HeightValue();
  uint8_t* top = source->ScanLine(0);
  const int64_t step = source->RowStep();
  // The table covers the highest index the pixels use.
  int highest = 0;
  // The scan stops after a row that reaches the highest index the depth allows, as later rows
  // cannot raise it.
  for (int32_t y = 0; y < height && highest < (1 << bits) - 1; ++y) {
    const uint8_t* line = top + y * step;
    for (int32_t x = 0; x < width; ++x) {
      // The leftmost pixel sits in the highest bits: bit 7 of the byte at 1 bit per pixel, the
      // upper half at 4 bits.
      const int v = bits == 1 ? (line[x / 8] >> (7 - x % 8)) & 1
                    : bits == 4 ? (line[x / 2] >> (x % 2 ? 0 : 4)) & 15
                                : line[x];
      highest = std::max(highest, v);
    }
  }
  // Rounds up to a power of two, at least 2: a highest index of 5 needs 6 entries and gets 8.
  int32_t tableSize = 2;
  while (tableSize < highest + 1) tableSize *= 2;
  TGIFItem& item = *item_;
  item.ColorMap = TGIFColorMap();
  item.ColorMap.Count = tableSize;
  for (int32_t i = 0; i < tableSize && i < static_cast<int32_t>(colors.size()); ++i) {
    item.ColorMap.Colors[i][0] = colors[static_cast<size_t>(i)].rgbRed;
    item.ColorMap.Colors[i][1] = colors[static_cast<size_t>(i)].rgbGreen;
    item.ColorMap.Colors[i][2] = colors[static_cast<size_t>(i)].rgbBlue;
  }
  item.ImageData = EncodeLzw(top, step, width, height, bits);
  item.BitsPerPixel = static_cast<uint8_t>(BitsForCount(tableSize));
  item.Width = width;
  item.Height = height;
  item.DescriptorFlags = 0;
  Interlaced = false;
  // The first frame encoded in an image without a global table gives it its own and uses it from
  // there. Later frames find a table present and keep theirs local.
  if (owner_ && owner_->Data().ColorMap.Count == 0) {
    owner_->Data().ColorMap = item.ColorMap;
    owner_->Data().BitsPerPixel = item.BitsPerPixel;
    LocalTable = false;
  } else {
    LocalTable = true;
  }
  if (owner_) {
    // This only widens the screen, while UpdateScreenSize can also shrink it. The sum is made in
    // 64 bits, and a frame at 10 that is 100 wide takes a screen of 50 to 110.
    owner_->ScreenWidth = static_cast<uint16_t>(
        std::clamp<int64_t>(std::max<int64_t>(owner_->ScreenWidth, int64_t{Left} + width), 0, 65535));
    owner_->ScreenHeight = static_cast<uint16_t>(
        std::clamp<int64_t>(std::max<int64_t>(owner_->ScreenHeight, int64_t{Top} + height), 0, 65535));
  }
}

// ---- TGIFImage ----

const TClassInfo& TGIFImage::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TGIFImage, TGraphic>("TGIFImage");
  return info;
}

TGIFImage::TGIFImage() : data_(new TGIFData) { data_->Reference(); }

TGIFImage::~TGIFImage() {
  frames_.clear();
  TSharedImage::ReleaseReference(data_);
}

// The global data is replaced, not emptied, because another image may share it after Assign.
void TGIFImage::Clear() {
  frames_.clear();
  TSharedImage::ReleaseReference(data_);
  data_ = new TGIFData;
  data_->Reference();
  CurrentIndex = -1;
  ScreenWidth = ScreenHeight = 0;
}

// Returns nullptr for an index out of range, and the callers differ in what they make of it: Draw
// shows nothing, while AssignTo and IsEmpty fall back to the first frame.
TGIFFrame* TGIFImage::CurrentFrame() const {
  if (CurrentIndex < 0 || CurrentIndex >= FrameCount()) return nullptr;
  return frames_[static_cast<size_t>(CurrentIndex)].get();
}

void TGIFImage::Assign(TPersistent* source) {
  if (!source) {
    Clear();
  } else if (auto* gif = dynamic_cast<TGIFImage*>(source)) {
    if (gif == this) return;
    // The copies are gathered in a local list, so an exception while copying leaves this image's
    // own frames in place.
    std::vector<std::unique_ptr<TGIFFrame>> copies;
    for (const auto& frame : gif->frames_) {
      auto copy = std::make_unique<TGIFFrame>(this);
      copy->Assign(frame.get());
      copies.push_back(std::move(copy));
    }
    gif->data_->Reference();
    TSharedImage::ReleaseReference(data_);
    data_ = gif->data_;
    frames_ = std::move(copies);
    // Set after the copying, because each frame's Assign had the screen size recomputed from the
    // frames held before.
    ScreenWidth = gif->ScreenWidth;
    ScreenHeight = gif->ScreenHeight;
    CurrentIndex = gif->CurrentIndex;
  } else if (dynamic_cast<TBitmap*>(source)) {
    Clear();
    AddFrame(static_cast<TGraphic*>(source));
  } else if (auto* frame = dynamic_cast<TGIFFrame*>(source)) {
    // The copy is made before Clear, since the source may be one of this image's own frames, which
    // Clear destroys.
    auto copy = std::make_unique<TGIFFrame>(this);
    copy->Assign(frame);
    Clear();
    frames_.push_back(std::move(copy));
    CurrentIndex = 0;
    UpdateScreenSize();
  } else {
    TGraphic::Assign(source);
    // The inherited Assign has dealt with the source, so Changed() is not called here for it.
    return;
  }
  Changed();
}

void TGIFImage::AssignTo(TPersistent* dest) {
  if (auto* gif = dynamic_cast<TGIFImage*>(dest)) {
    gif->Assign(this);
  } else if (auto* graphic = dynamic_cast<TGraphic*>(dest)) {
    if (frames_.empty()) {
      graphic->Assign(nullptr);
    } else {
      TGIFFrame* frame = CurrentFrame();
      graphic->Assign(&(frame ? frame : frames_[0].get())->Bitmap());
    }
  } else {
    TGraphic::AssignTo(dest);
  }
}

int32_t TGIFImage::AddFrame(TGraphic* graphic) {
  // The frame joins the list before it is assigned, because Assign ends by recomputing the screen
  // size from that list.
  frames_.push_back(std::make_unique<TGIFFrame>(this));
  CurrentIndex = FrameCount() - 1;
  frames_.back()->Assign(graphic);
  return CurrentIndex;
}

TBitmap& TGIFImage::GetCurrentBitmap() {
  if (frames_.empty()) {
    TBitmap empty;
    AddFrame(&empty);
  }
  const int32_t index = CurrentIndex < 0 || CurrentIndex >= FrameCount() ? 0 : CurrentIndex;
  return frames_[static_cast<size_t>(index)]->Bitmap();
}

void TGIFImage::Draw(TCanvas& canvas, const TRect& rect) {
  if (TGIFFrame* frame = CurrentFrame()) canvas.StretchGraphic(rect, &frame->Bitmap());
}

// Answers without decoding: a frame counts as filled when it has either a bitmap or LZW data.
bool TGIFImage::IsEmpty() const {
  if (frames_.empty()) return true;
  const TGIFFrame* frame = CurrentFrame();
  if (!frame) frame = frames_[0].get();
  return !frame->HasBitmap() && frame->Item().ImageData.empty();
}

// The size comes from the bitmap and not from the item, so this const call may decode the frame on
// first use and can throw as Bitmap() does.
int32_t TGIFImage::WidthValue() const {
  TGIFFrame* frame = CurrentFrame();
  return frame ? frame->Bitmap().WidthValue() : 0;
}

int32_t TGIFImage::HeightValue() const {
  TGIFFrame* frame = CurrentFrame();
  return frame ? frame->Bitmap().HeightValue() : 0;
}

gdi::HPALETTE TGIFImage::Palette() {
  // Checked first because GetCurrentBitmap would add a frame to an image that has none.
  if (frames_.empty()) return gdi::HPALETTE();
  return GetCurrentBitmap().Palette();
}

void TGIFImage::ReadStoredData(TStream& stream) {
  int32_t length = 0;
  stream.ReadExact(&length, 4);
  const int64_t left = int64_t{stream.TotalSize()} - stream.CurrentPosition();
  // The stored length is not taken at its word: a negative one counts as 0, and 1000 with 200
  // bytes left in the stream reads 200. Zero bytes give an empty image, not an error.
  std::vector<uint8_t> bytes(static_cast<size_t>(std::clamp<int64_t>(length, 0, std::max<int64_t>(left, 0))));
  if (!bytes.empty()) stream.ReadExact(bytes.data(), static_cast<int32_t>(bytes.size()));
  ReadData(bytes.data(), bytes.size(), true);
}

void TGIFImage::LoadFromStream(TStream& stream) {
  const int64_t left = int64_t{stream.TotalSize()} - stream.CurrentPosition();
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<int64_t>(left, 0)));
  if (!bytes.empty()) stream.ReadExact(bytes.data(), static_cast<int32_t>(bytes.size()));
  ReadData(bytes.data(), bytes.size(), true);
}

void TGIFImage::LoadFromBytes(const uint8_t* data, size_t size) { ReadData(data, size, true); }

// Walks the blocks with b holding the introducer of the next one. Extensions are collected until a
// ',' starts the frame that takes them over. Earlier contents are dropped first, so a file that is
// refused does not bring them back.
void TGIFImage::ReadData(const uint8_t* data, size_t size, bool decodeFirst) {
  Clear();
  if (size > 0) {
    TGifBytes in(data, size);
    const uint8_t* signature = in.Take(3);
    // Setting bit 0x20 turns an ASCII capital into its small letter, so any mix of case passes.
    if ((signature[0] | 0x20) != 'g' || (signature[1] | 0x20) != 'i' || (signature[2] | 0x20) != 'f')
      FailGif(TGifError::Signature, "not the GIF signature");
    in.Take(3);  // the version, whatever it says
    const uint8_t* screen = in.Take(7);
    ScreenWidth = static_cast<uint16_t>(screen[0] | screen[1] << 8);
    ScreenHeight = static_cast<uint16_t>(screen[2] | screen[3] << 8);
    data_->BitsPerPixel = static_cast<uint8_t>((screen[4] & 7) + 1);
    if (screen[4] & 0x80) ReadColorMap(in, data_->ColorMap, data_->BitsPerPixel);
    std::vector<std::unique_ptr<TExtension>> pending;
    // The end of the data reads as ';', so a file without its trailer ends normally.
    uint8_t b = in.ByteOr(';');
    while (b != 0 && b != ';') {
      while (b == '!') {
        pending.push_back(ReadExtension(in));
        b = in.ByteOr(';');
      }
      // Something other than a frame after the extensions ends the reading; the frames read so far
      // stay.
      if (b != ',') break;
      auto frame = std::make_unique<TGIFFrame>(this);
      // Set before the frame is read, so that a local table can still replace it.
      if (data_->ColorMap.Count > 0) frame->Item().BitsPerPixel = data_->BitsPerPixel;
      frame->LoadFromBytes(data, size, in.Position(), ScreenWidth, ScreenHeight, pending);
      frames_.push_back(std::move(frame));
      // Skips stray zero bytes between blocks. It cannot run on at the end of the data, where
      // ByteOr gives ';'.
      do b = in.ByteOr(';');
      while (b == 0);
      if (b != '!' && b != ',') break;
    }
  }
  if (!frames_.empty()) {
    CurrentIndex = 0;
    if (decodeFirst) {
      try {
        frames_[0]->Bitmap();
      } catch (...) {
        // A first frame that cannot be decoded is removed and the next one, if any, becomes
        // current, before the error goes on to the caller.
        frames_.erase(frames_.begin());
        CurrentIndex = frames_.empty() ? -1 : 0;
        throw;
      }
    }
  }
  PaletteModified = true;
  Changed();
}

// Frames that already hold LZW data are passed over, so data read from a file is written back
// without being compressed again.
void TGIFImage::EncodeFrames() {
  for (const auto& frame : frames_)
    if (frame->Item().ImageData.empty()) frame->EncodeImage();
}

void TGIFImage::UpdateScreenSize() {
  int64_t width = 0, height = 0;
  // A frame's side of 0 is written as 0, which a reader takes as the screen's side: such a
  // side covers nothing and must not widen the screen, or the frame reads back at the width
  // (or height) of its own position instead of the one it had.
  for (const auto& frame : frames_) {
    const TGIFItem& item = frame->Item();
    if (item.Width > 0) width = std::max<int64_t>(width, int64_t{frame->Left} + item.Width);
    if (item.Height > 0) height = std::max<int64_t>(height, int64_t{frame->Top} + item.Height);
  }
  // The descriptor has 16 bits for each side, so larger extents are cut to 65535 and negative ones
  // raised to 0.
  ScreenWidth = static_cast<uint16_t>(std::clamp<int64_t>(width, 0, 65535));
  ScreenHeight = static_cast<uint16_t>(std::clamp<int64_t>(height, 0, 65535));
}

// Encoding comes first because it can set the global table, the local-table flags and the item
// sizes that everything below reads. The whole file is built in memory, so a frame that cannot be
// encoded fails before a byte reaches the stream.
void TGIFImage::SaveToStream(TStream& stream) {
  EncodeFrames();
  UpdateScreenSize();
  std::vector<uint8_t> out = {'G', 'I', 'F', '8', '7', 'a'};
  PutLittle16(out, ScreenWidth);
  PutLittle16(out, ScreenHeight);
  const TGIFColorMap& global = data_->ColorMap;
  const int globalBits = std::clamp<int>(data_->BitsPerPixel, 1, 8);
  if (global.Count == 0) {
    out.push_back(0);
  } else {
    // Bit 7 announces the global table, bits 4 to 6 hold the colour resolution less one and bits 0
    // to 2 the table exponent less one. For 256 colours this is 0x80 + 7 * 16 + 7 = 0xF7.
    // PutColorMap must be given the same globalBits, or readers would look for the first block in
    // the wrong place.
    out.push_back(static_cast<uint8_t>(0x80 + (BitsForCount(global.Count) - 1) * 16 + globalBits - 1));
  }
  out.push_back(0);  // background index
  out.push_back(0);  // aspect ratio
  if (global.Count > 0) PutColorMap(out, global, globalBits);
  for (const auto& frame : frames_) {
    const TGIFItem& item = frame->Item();
    if (item.ImageData.empty()) continue;  // neither pixels nor data: nothing to write
    out.push_back(',');
    PutLittle16(out, frame->Left);
    PutLittle16(out, frame->Top);
    PutLittle16(out, item.Width);
    PutLittle16(out, item.Height);
    const int bits = BitsForCount(item.ColorMap.Count);
    // A local table of 16 colours gives 0x83, or 0xC3 when interlaced. The interlace flag has to
    // be kept because the rows inside unchanged LZW data are still in interlaced order.
    uint8_t flags = frame->LocalTable ? static_cast<uint8_t>(0x80 + bits - 1) : 0;
    if (frame->Interlaced) flags |= 0x40;
    out.push_back(flags);
    if (frame->LocalTable) PutColorMap(out, item.ColorMap, bits);
    // The data already holds its code size byte and zero terminator, so nothing is added around
    // it.
    out.insert(out.end(), item.ImageData.begin(), item.ImageData.end());
  }
  out.push_back(';');
  // The stream takes a signed 32-bit count, so a larger file is refused before the cast.
  if (out.size() > INT32_MAX) RaiseOutOfMemory();
  stream.WriteExact(out.data(), static_cast<int32_t>(out.size()));
}

}  // namespace qv
