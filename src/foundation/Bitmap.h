// TBitmap: the raster picture. Its pixels normally live in a DIB section (rows addressable by
// the program); a device-dependent handle is made only when asked for. The pixel data is a
// reference-counted TBitmapImage: copies share it until one side changes the pixels
// (UniqueImage runs before every change). The bitmap reads and writes the BMP format.
//
// BMP as read here: a 14-byte file header starting "BM" (the rest unused), then a DIB: a
// header of 12 bytes (core: 16-bit width, height, planes, bit count) or of 40 bytes or more
// (the info header; bytes past 40 are skipped, except that bytes 40-51 hold the colour masks
// of a bit-field DIB), three 32-bit colour masks after a 40-byte header of a bit-field DIB,
// the colour table (4 bytes an entry, 3 after a core header), and the pixels right behind it.
// Limits: the silent abort (EAbort) for a header size neither 12 nor at least 40, planes other
// than 1, more than 256 colour-table entries, a compression other than none, RLE8 with 8 bits,
// RLE4 with 4 bits or bit fields with 16 or 32 bits, a zero width or height, and pictures of
// more than MaxPicturePixels() pixels (2^28; every side at most 65536). Pixel data shorter
// than the picture leaves the rest zero; the bitmap keeps its previous image on any failure.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/Graphic.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TBitmapCanvas;
class TCanvas;
class TStream;

// Pixel formats (TBitmap::PixelFormatValue).
enum TPixelFormat : int32_t {
  pfDevice = 0,
  pf1bit = 1,
  pf4bit = 2,
  pf8bit = 3,
  pf15bit = 4,  // 16 bits, 5-5-5
  pf16bit = 5,  // 16 bits, 5-6-5 masks
  pf24bit = 6,
  pf32bit = 7,
};

// Colour values of TBitmap::TransparentColor.
inline constexpr TColorRef kTransparentAuto = 0x20000000;  // the bottom-left pixel's colour
inline constexpr TColorRef kColorNone = 0x1FFFFFFF;

// The most pixels a picture reader accepts (2^28 by default; fuzzing lowers it).
int64_t MaxPicturePixels();
void SetMaxPicturePixels(int64_t pixels);

// A resource that the program does not hold.
QV_EXCEPTION_CLASS(EResNotFound, Exception);

class TSharedImage {
 public:
  virtual ~TSharedImage() = default;
  int32_t RefCount = 0;
  virtual void FreeHandles() {}
  void Reference() { ++RefCount; }
  // Subtracts one; at 0 frees the handles and destroys the image. nullptr: nothing.
  static void ReleaseReference(TSharedImage* image);
};

class TBitmapImage : public TSharedImage {
 public:
  TBitmapImage() { Dib.dsBmih.biSize = 0; }  // no DIB header yet: device-dependent
  ~TBitmapImage() override;
  // Deletes the handle (unless it is the DIB), the mask and the palette.
  void FreeHandles() override;

  gdi::HBITMAP Handle;      // the DIB section itself or a device-dependent bitmap; 0 none
  gdi::HBITMAP MaskHandle;  // mask for the transparent colour, 0 until needed
  gdi::HPALETTE Palette;    // may be the system palette, which is never deleted
  gdi::HBITMAP DibHandle;   // 0 when the picture exists only as a device-dependent bitmap
  gdi::DIBSECTION Dib;      // the DIB's description (or the wished format of an empty image)
  bool Halftone = false;    // the palette is a halftone palette for a shallower display
};

class TBitmap : public TBitmapBase {
  QV_GRAPHIC(TBitmap)
 public:
  TBitmap();
  ~TBitmap() override;

  // From a TBitmap: shares its image and takes its transparent colour; nullptr: empty.
  void Assign(TPersistent* source) override;
  void Changed() override;
  void Draw(TCanvas& canvas, const TRect& rect) override;
  bool IsEmpty() const override;
  int32_t HeightValue() const override;
  int32_t WidthValue() const override;
  gdi::HPALETTE Palette() override;
  // A signed 32-bit length, then a BMP stream of that many bytes.
  void ReadStoredData(TStream& stream) override;
  // Adopts the palette (0: drops it) and writes it into the DIB's colour table.
  void ApplyPalette(gdi::HPALETTE palette) override;
  // A BMP stream from the position to the end; BMP bytes without a length prefix.
  void LoadFromStream(TStream& stream) override;
  void SaveToStream(TStream& stream) override;

  gdi::HBITMAP HandleValue() override;
  gdi::HBITMAP MaskHandle() override;
  void ApplyHandleType(int type) override;
  gdi::HBITMAP CurrentHandle() const override;
  gdi::HBITMAP CanvasHandle() override;
  TColorRef TransparentColorValue() override;
  TCanvas& Canvas() override;

  int HandleTypeValue() const;
  TPixelFormat PixelFormatValue() const;
  void ApplyPixelFormat(TPixelFormat format);
  // A new size; the old picture stays at the top-left, the rest takes the canvas brush
  // (white without a canvas).
  void ApplySize(int32_t width, int32_t height);
  void ApplyWidth(int32_t width) { ApplySize(width, HeightValue()); }
  void ApplyHeight(int32_t height) { ApplySize(WidthValue(), height); }
  void ApplyMonochromeFlag(bool monochrome);
  bool MonochromeValue() const;
  TColorRef TransparentColor() const { return transparentColor_; }
  void ApplyTransparentColor(TColorRef color);
  // Turns the bitmap into its monochrome mask for the colour.
  void MakeMask(TColorRef color);
  // Adopts the handle; the old palette is kept.
  void ApplyHandle(gdi::HBITMAP handle);
  // Copies of both (the caller keeps its own).
  void ApplyHandles(gdi::HBITMAP handle, gdi::HPALETTE palette);
  // Frees the canvas context, the device-dependent handle, the mask and the palette; the DIB
  // stays.
  void Dormant();
  // The row's pixels in the DIB (made when needed); the image is made private first, so the
  // row may be written. Rows are bottom-up unless the DIB height is negative.
  uint8_t* ScanLine(int32_t row);
  // Row addresses 0 .. height - 1.
  std::vector<uint8_t*> CollectScanLines();
  // The distance in bytes from a row to the next one down (negative for bottom-up DIBs).
  int32_t RowStep();
  // The bitmap resource (type RT_BITMAP: a DIB without a file header) of that name.
  void LoadFromResourceName(std::string_view name);
  // BMP reading and writing (the header comment gives the format and its limits).
  void ReadBmpStream(TStream& stream, int32_t size);
  void ReadDib(TStream& stream, int32_t size);
  void WriteBmpStream(TStream& stream, bool lengthPrefix);
  // Flat entry for outside bytes: the BMP file in the buffer (EAbort when malformed).
  void LoadFromBytes(const uint8_t* data, size_t size);

  // Resampling (Resample.cpp): a caller-owned copy of the new size (sharing the image when
  // the size is unchanged), the two-pass filter into a 24-bit destination of its final size,
  // and the quick halftone stretch.
  std::unique_ptr<TBitmap> ResizedCopy(int32_t width, int32_t height, bool sharpen);
  void ResampleInto(TBitmap& dest, bool sharpen);
  void StretchInto(TBitmap& dest);

  bool IgnorePalette = false;
  const TBitmapImage& Image() const { return *image_; }

 protected:
  void HandleNeeded();
  void UniqueImage();
  void DibNeeded();
  void PaletteNeeded();
  void NewImage(gdi::HBITMAP handle, gdi::HPALETTE palette, const gdi::DIBSECTION& dib);
  void SetImageHandles(gdi::HBITMAP handle, gdi::HPALETTE palette, const gdi::DIBSECTION& dib);
  void FreeCanvasContext();
  // The handle to copy pixels from: the handle, else the DIB.
  gdi::HBITMAP SourceHandle() const;

 private:
  TBitmapImage* image_ = nullptr;
  std::unique_ptr<TBitmapCanvas> canvas_;
  bool maskValid_ = false;
  bool maskForImage_ = false;
  TColorRef transparentColor_ = kTransparentAuto;
};

// ---- Free routines of the bitmaps and palettes ----

// A new bitmap in the format of dib (its info header of 40 bytes or more: a DIB section;
// otherwise monochrome or screen-compatible), with source's picture copied to its top-left
// and the rest filled with the canvas brush (white without a canvas); dib receives the new
// bitmap's description. 0 for a zero size.
gdi::HBITMAP CopyBitmapHandle(gdi::HBITMAP source, gdi::HPALETTE sourcePalette,
                              gdi::HPALETTE newPalette, gdi::DIBSECTION& dib, TCanvas* canvas);
// A 1-bit bitmap of the same size: white where the pixel has the colour, black elsewhere
// (all black for kColorNone).
gdi::HBITMAP CreateMonoMask(gdi::HBITMAP bitmap, gdi::HPALETTE palette, TColorRef color);
gdi::HPALETTE CopyPaletteHandle(gdi::HPALETTE palette);  // 0 for 0 or an empty palette
// A palette of the DIB's colour table (or of colors when given), at most 256 entries; 0
// without entries.
gdi::HPALETTE PaletteFromDib(gdi::HBITMAP dib, const gdi::RGBQUAD* colors = nullptr,
                             int32_t count = 0);
// The palette's entries as colour-table entries, at most maxEntries.
std::vector<gdi::RGBQUAD> PaletteEntriesOf(gdi::HPALETTE palette, int32_t maxEntries = 256);
// Exchanges bytes 0 and 2 and clears byte 3 of each 32-bit entry, in place.
void RGBQuadsToPaletteEntries(void* entries, int32_t count);
// Writes the palette into the colour table of a DIB of 8 bits or fewer.
void CopyPaletteToDib(gdi::HBITMAP dib, gdi::HPALETTE palette);
// A 16-bit bit-field DIB with a zero red mask gets 5-6-5 masks, a 32-bit one 8-8-8.
void FixDibBitfields(gdi::DIBSECTION& dib);
void FixDibBitfields(gdi::BITMAPINFOHEADER& header, uint32_t* masks);
int32_t BitsPerPixelToColors(int32_t bits);  // 1, 4, 8 bits: 2, 16, 256; 0 otherwise
int32_t BytesPerScanLine(int32_t pixels, int32_t bitsPerPixel, int32_t alignment);
bool IsMonochromeDib(const gdi::DIBSECTION& dib);
// The handle's header; bit count by colours: 0 keeps it, 2 gives 1, 16 gives 4, 256 gives 8.
// EAbort when the handle is not a bitmap.
void GetDibInfoHeader(gdi::HBITMAP bitmap, gdi::BITMAPINFOHEADER& header, int32_t colors = 0);
// Header size (with colour table or masks) and image size.
void GetDibSizes(gdi::HBITMAP bitmap, int32_t& infoHeaderSize, uint32_t& imageSize,
                 int32_t colors = 0);
// The header and colour table into info, all rows into bits (image size bytes).
bool GetDibBits(gdi::HBITMAP bitmap, gdi::HPALETTE palette, gdi::BITMAPINFO& info, void* bits,
                int32_t colors = 0);
void SetHalftoneStretchMode(gdi::HDC dc);

// The process-wide system palette: 16 fixed colours, never deleted.
void InitSystemPalette();
gdi::HPALETTE SystemPalette();
// Deletes the palette unless it is the system palette or 0.
void DeletePaletteHandle(gdi::HPALETTE palette);
std::vector<gdi::PALETTEENTRY> SystemPaletteEntries();

}  // namespace qv
