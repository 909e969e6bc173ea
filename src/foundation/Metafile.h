// TMetafile: the vector picture. It holds an enhanced metafile (EMF) by handle in a
// reference-counted TMetafileImage that copies share until one side changes it; it also reads
// Windows metafiles (WMF), with or without the 22-byte placeable header, converting them to an
// enhanced metafile, and writes them back with that header. Recording into a metafile goes
// through TMetafileCanvas (Canvas.h), which asks the picture for its size through
// IMetafileSink.
//
// Sizes. The image keeps the picture's size in 0.01 mm, and for a picture read as WMF its
// units per inch ("inch"); without a handle a pixel size asked for is kept as pending. The size
// in pixels is: with an inch, the 0.01 mm size at the screen's pixels per inch; without a handle,
// the pending size; otherwise the 0.01 mm size at the metafile's reference device resolution.
//
// Enhanced metafile bytes: a header record (type 1, " EMF" at offset 40, the total size at 48,
// the frame in 0.01 mm at 24..39) and records up to the total size. The placeable header of a
// Windows metafile (little-endian): key 0x9AC6CDD7, handle (0), bounding box left, top, right,
// bottom (signed 16-bit), units per inch (16-bit), reserved (32-bit, 0), checksum (the XOR of the
// ten 16-bit words before it); the WMF records follow.
//
// Limits: every size is checked against the bytes the stream still holds before anything is
// allocated; metafile data is at most kMaxMetafileBytes; the records pass the drawing layer's
// checks (GdiMetafile.h). Unreadable data raises the silent abort (EAbort) and leaves the
// picture with a new empty image; conversion to a bitmap refuses sizes above MaxPicturePixels().
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Graphic.h"
#include "platform/gdi/GdiMetafile.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TBitmap;
class TJPEGImage;
class TStream;

inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr int32_t kPlaceableHeaderSize = 22;
inline constexpr int32_t kHundredthMmPerInch = 2540;
inline constexpr int32_t kEmuPerInch = 914400;

// The size a document reader expects of a Windows metafile without a placeable header, in EMU;
// 0 when not set. A reader sets it around its load and clears it afterwards.
struct TMetafileExtent {
  int32_t Width = 0;
  int32_t Height = 0;
};
TMetafileExtent& MetafileExpectedExtent();

// XOR of the first ten 16-bit words of a placeable header.
uint16_t PlaceableChecksum(const uint8_t* header);

class TMetafileImage : public TSharedImage {
 public:
  // Deletes the metafile and the palette.
  ~TMetafileImage() override;

  gdi::HENHMETAFILE Handle;  // 0 when none
  int32_t Width = 0;         // 0.01 mm
  int32_t Height = 0;
  gdi::HPALETTE Palette;     // of the metafile's palette entries, made on demand
  uint16_t Inch = 0;         // units per inch of a picture read as WMF; 0 for an enhanced one
  int32_t PendingWidth = 0;  // pixels asked for before there was a handle
  int32_t PendingHeight = 0;
};

class TMetafile : public TGraphic, public IMetafileSink {
  QV_GRAPHIC(TMetafile)
 public:
  // Enhanced, transparent, with an image without a handle.
  TMetafile();
  ~TMetafile() override;

  // From a TMetafile: shares its image and takes its Enhanced flag; nullptr: a new empty image.
  void Assign(TPersistent* source) override;
  // Plays the metafile into rect (right and bottom excluded), its palette selected as a
  // background palette.
  void Draw(TCanvas& canvas, const TRect& rect) override;
  // True only without an image.
  bool IsEmpty() const override;
  int32_t WidthValue() const override;
  int32_t HeightValue() const override;
  // A palette of the metafile's palette entries (at most 256); 0 without entries.
  gdi::HPALETTE Palette() override;
  // A signed 32-bit length L (counting itself), then L - 4 bytes of EMF or WMF; L <= 4: empty.
  void ReadStoredData(TStream& stream) override;
  // EMF when IsEnhancedStream, else a WMF of the rest of the stream.
  void LoadFromStream(TStream& stream) override;
  // The EMF bytes when Enhanced, else a placeable WMF; nothing without a metafile.
  void SaveToStream(TStream& stream) override;

  // IMetafileSink: sizes in 0.01 mm, and the adoption of a finished recording.
  int32_t MMWidth() override;
  int32_t MMHeight() override;
  // Adopts the handle (0: none); the silent abort, leaving the caller owner, when its header
  // cannot be read. The size becomes the header's frame.
  void AttachHandle(gdi::HENHMETAFILE metafile) override;

  void ApplyMMWidth(int32_t value);
  void ApplyMMHeight(int32_t value);
  // Pixel sizes: the inverse of WidthValue / HeightValue.
  void ApplySize(int32_t width, int32_t height);
  void ApplyWidth(int32_t width) { ApplySize(width, HeightValue()); }
  void ApplyHeight(int32_t height) { ApplySize(WidthValue(), height); }
  // The caller owns the handle; the picture keeps none.
  gdi::HENHMETAFILE DetachHandle();
  gdi::HENHMETAFILE HandleValue() const;
  uint16_t Inch() const;

  // More than 100 bytes remain and they begin with an EMF header; the position is unchanged.
  static bool IsEnhancedStream(TStream& stream);
  void ReadEnhanced(TStream& stream);
  // length: the bytes of the WMF, placeable header included when present.
  void ReadWindowsMetafile(TStream& stream, int32_t length);
  void WriteEnhanced(TStream& stream);
  void WriteWindowsMetafile(TStream& stream);
  // Flat entry for outside bytes: EMF or WMF (EAbort when unreadable).
  void LoadFromBytes(const uint8_t* data, size_t size);

  // Chooses the save format: EMF when true.
  bool Enhanced = true;
  const TMetafileImage* Image() const { return image_; }

 private:
  // A private image (a copy of a shared one: handle, sizes, inch; no palette).
  void UniqueImage();
  // A new empty image in place of the current one.
  void NewImage();

  TMetafileImage* image_ = nullptr;
};

// Plays the metafile into the bitmap: w x h pixels, or with w = 0 the frame at the reference
// device's resolution; white background; stored in the smallest palette format that holds its
// colours. EAbort for an unreadable metafile or a size above MaxPicturePixels().
void MetafileToBitmap(gdi::HENHMETAFILE metafile, TBitmap& bitmap, int32_t width, int32_t height);
// MetafileToBitmap into a new bitmap handle owned by the caller; 0 on any failure.
gdi::HBITMAP MetafileToBitmapHandle(gdi::HENHMETAFILE metafile, int32_t width, int32_t height);
void MetafileToJpeg(gdi::HENHMETAFILE metafile, TJPEGImage& jpeg, int32_t width, int32_t height);
// A new enhanced metafile (owned by the caller) drawing the bitmap at its pixel size, recorded
// against the screen; a transparent bitmap's transparent colour becomes white.
gdi::HENHMETAFILE BitmapToMetafile(TBitmap& bitmap);

}  // namespace qv
