// TGIFImage: a GIF picture, a list of frames each with its position, colour table and LZW
// data, of which only the current frame is ever drawn.
//
// A GIF file is "GIF" and a version, the logical screen descriptor (16-bit little-endian
// width and height, packed flags, background index, aspect ratio), an optional global colour
// table of 2^n entries (red, green, blue), then blocks: "!" extensions (a label and data
// sub-blocks, each a length byte and that many bytes, ended by a zero length), "," frames (a
// 9-byte image descriptor, an optional local table, the LZW minimum code size and the data
// sub-blocks) and ";" at the end.
//
// Reading keeps each frame's LZW data as the file holds it and decodes a frame into a 1-, 4-
// or 8-bit palette bitmap on first use (the first frame at once when the file is loaded).
// A transparent colour named by a frame's graphic control extension is shown as white; the
// extensions are kept with their frame. Writing always gives version "87a" and no extension
// blocks: a read frame writes its LZW data back unchanged, a frame made from a bitmap is
// encoded (true-colour bitmaps are first quantised to at most 256 colours).
//
// Limits, each a refusal (EPictureAbort, PictureFormats.h, with a TGifError code): a signature
// other than "GIF" in any case; an extension label other than 0xF9, 0x01, 0xFF, 0xFE; data
// ending inside a fixed-size field; when a frame is decoded, bits per pixel outside 1 to 8
// (no colour table) or more pixels than MaxPicturePixels(). A sub-block running past the end
// of the data is dropped. The decoder never reads past the sub-blocks held: a code above the
// next free code, a chain longer than 4097 entries or a minimum code size outside 2 to 9 ends
// decoding, and pixels not reached are index 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/Graphic.h"

namespace qv {

enum class TGifError : int32_t {
  Signature = 1,       // not "GIF"
  Truncated = 2,       // the data ends inside a fixed-size field
  ExtensionLabel = 3,  // an unknown extension label
  NoColorTable = 4,    // a frame with bits per pixel outside 1 to 8 is decoded
  TooLarge = 5,        // a frame of more than MaxPicturePixels() pixels
  NotTrueColor24 = 6,  // encoding a true-colour bitmap whose pixels are not 24 bits
  BitmapMemory = 7,    // the bitmap could not be made
};

// A colour table: entry count (0 = none) and room for 256 entries of red, green, blue.
struct TGIFColorMap {
  int32_t Count = 0;
  uint8_t Colors[256][3] = {};
};

class TGIFData : public TSharedImage {
 public:
  uint8_t BitsPerPixel = 0;  // of the global table
  TGIFColorMap ColorMap;     // the global table
};

class TGIFItem : public TSharedImage {
 public:
  // Empties the image data.
  void FreeHandles() override { ImageData.clear(); }

  // The LZW data as the file holds it: the minimum code size byte, the sub-blocks with their
  // length bytes, the zero-length terminator.
  std::vector<uint8_t> ImageData;
  int32_t Width = 0;
  int32_t Height = 0;
  uint8_t DescriptorFlags = 0;
  uint8_t BitsPerPixel = 0;  // of the frame's table; 0 unknown
  TGIFColorMap ColorMap;     // the local table, or a copy of the global one
};

// An extension block as read: kind, the fixed bytes (block size byte and fixed fields) and one
// string per data sub-block.
class TExtension {
 public:
  enum TKind : uint8_t { ekGraphicControl = 0, ekPlainText = 1, ekApplication = 2, ekComment = 3 };
  TKind Kind = ekComment;
  std::vector<uint8_t> Fixed;
  std::vector<std::string> SubBlocks;
};

class TGIFImage;

class TGIFFrame : public TPersistent {
 public:
  explicit TGIFFrame(TGIFImage* owner);
  ~TGIFFrame() override;

  // nullptr: a new empty item and no bitmap. A TGIFFrame: its item shared, its position,
  // interlace flag and local-table flag (forced on when it belongs to another image) and a
  // copy of its bitmap. An empty TGraphic acts as nullptr; another TGraphic gives a new item
  // and a bitmap assigned from it. The owner's screen size is recomputed.
  void Assign(TPersistent* source) override;
  // A TGIFFrame takes this frame; another TGraphic takes this frame's bitmap.
  void AssignTo(TPersistent* dest) override;

  // The frame's bitmap, decoded from the item's data when it is missing or empty.
  TBitmap& Bitmap();
  bool HasBitmap() const { return bitmap_ && !bitmap_->IsEmpty(); }
  TGIFItem& Item() const { return *item_; }
  TGIFImage* Owner() const { return owner_; }
  const std::vector<std::unique_ptr<TExtension>>& Extensions() const { return extensions_; }

  // Reads the image descriptor, local table and LZW data at data[at]; at moves past them.
  // The pending extensions become the frame's.
  void LoadFromBytes(const uint8_t* data, size_t size, size_t& at, int32_t screenWidth,
                     int32_t screenHeight, std::vector<std::unique_ptr<TExtension>>& pending);
  // Encodes the bitmap into the item's data (see EncodeImage in GifCodec.h).
  void EncodeImage();

  int32_t Left = 0;
  int32_t Top = 0;
  bool Interlaced = false;
  bool LocalTable = false;

 private:
  void DecodeToBitmap();
  void ReleaseItem();

  TGIFImage* owner_;
  std::unique_ptr<TBitmap> bitmap_;
  TGIFItem* item_ = nullptr;
  std::vector<std::unique_ptr<TExtension>> extensions_;
};

class TGIFImage : public TGraphic {
  QV_GRAPHIC(TGIFImage)
 public:
  TGIFImage();
  ~TGIFImage() override;

  // nullptr: empty. A TGIFImage: its global data shared, every frame copied, screen size and
  // current index taken over. A TBitmap: empty, then the bitmap as the one frame. A
  // TGIFFrame: empty, then a copy of the frame. Others: inherited.
  void Assign(TPersistent* source) override;
  // A TGIFImage takes this image; another TGraphic the current frame's bitmap (nullptr when
  // empty; the first frame when none is current).
  void AssignTo(TPersistent* dest) override;
  // Stretches the current frame's bitmap into the rectangle; its position is not used.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool IsEmpty() const override;
  // The current frame's bitmap size; 0 without a current frame.
  int32_t HeightValue() const override;
  int32_t WidthValue() const override;
  gdi::HPALETTE Palette() override;
  // A signed 32-bit length, then that many bytes of GIF data.
  void ReadStoredData(TStream& stream) override;
  // The GIF from the stream's position to its end; the first frame is decoded.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  // A new frame assigned from the graphic, appended and made current; its index.
  int32_t AddFrame(TGraphic* graphic);
  // The current frame's bitmap (an index out of range counts as 0); an image without frames
  // first gets one frame of an empty bitmap.
  TBitmap& GetCurrentBitmap();
  // Flat entry for outside bytes: the GIF file in the buffer; the first frame is decoded.
  void LoadFromBytes(const uint8_t* data, size_t size);
  // Reads a GIF from the bytes; decodeFirst decodes the first frame.
  void ReadData(const uint8_t* data, size_t size, bool decodeFirst);
  // Encodes every frame that holds no LZW data.
  void EncodeFrames();
  // The screen covers every frame (size plus position).
  void UpdateScreenSize();

  int32_t FrameCount() const { return static_cast<int32_t>(frames_.size()); }
  TGIFFrame& Frame(int32_t index) const { return *frames_[static_cast<size_t>(index)]; }
  int32_t CurrentIndex = -1;
  uint16_t ScreenWidth = 0;
  uint16_t ScreenHeight = 0;
  TGIFData& Data() const { return *data_; }

 private:
  friend class TGIFFrame;
  void Clear();
  TGIFFrame* CurrentFrame() const;

  TGIFData* data_ = nullptr;
  std::vector<std::unique_ptr<TGIFFrame>> frames_;
};

}  // namespace qv
