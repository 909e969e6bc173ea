/*
 * Implements a bitmap graphic on top of reference-counted image records, each holding a device
 * handle, a DIB handle, a palette, a mask and a description of the pixels. Assigning one bitmap to
 * another shares the record; code about to change pixels first gets a private one through
 * UniqueImage. Conversions of size, format or palette mostly build a new handle with
 * CopyBitmapHandle, and SetImageHandles then swaps in a fresh record. The canvas is tied in by two
 * callbacks: one unshares the image before drawing, the other marks the cached mask stale
 * afterwards. The canvas context has to be released before the bitmap under it is replaced or
 * deleted.
 */
#include "foundation/Bitmap.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "foundation/Canvas.h"
#include "foundation/Components.h"
#include "foundation/Exceptions.h"
#include "foundation/Resources.h"
#include "foundation/Streams.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

int64_t gMaxPicturePixels = int64_t{1} << 28;

bool HasDibHeader(const gdi::DIBSECTION& dib) {
  // 40 is the size of a plain BITMAPINFOHEADER. This code sets biSize to 0 to mark a
  // device-dependent bitmap.
  return dib.dsBmih.biSize >= 40;
}

}  // namespace

int64_t MaxPicturePixels() {
  return gMaxPicturePixels;
}

void SetMaxPicturePixels(int64_t pixels) {
  // Keeps the limit between 1 and 2^28 = 268435456 pixels: 0 or a negative number becomes 1.
  gMaxPicturePixels = std::clamp<int64_t>(pixels, 1, int64_t{1} << 28);
}

// ---- TSharedImage, TBitmapImage ----

void TSharedImage::ReleaseReference(TSharedImage* image) {
  if (!image) return;
  // The last reference frees the handles and then the record. The caller must not use its pointer
  // after giving up its reference.
  if (--image->RefCount <= 0) {
    image->FreeHandles();
    delete image;
  }
}

// Frees everything but DibHandle, which the destructor deletes. When both handles name the same
// bitmap it is left alone here, or it would be deleted twice.
void TBitmapImage::FreeHandles() {
  if (Handle && Handle != DibHandle) {
    FreeBitmapCanvasesOf(Handle);
    gdi::DeleteObject(Handle);
  }
  if (MaskHandle) {
    // GDI does not delete a bitmap that is still selected into a device context, so the canvases
    // using it are released first.
    FreeBitmapCanvasesOf(MaskHandle);
    gdi::DeleteObject(MaskHandle);
  }
  DeletePaletteHandle(Palette);
  // ReleaseReference calls this and the destructor calls it again; cleared handles leave the
  // second call nothing to delete.
  Handle = gdi::HBITMAP();
  MaskHandle = gdi::HBITMAP();
  Palette = gdi::HPALETTE();
}

TBitmapImage::~TBitmapImage() {
  FreeHandles();
  if (DibHandle) {
    FreeBitmapCanvasesOf(DibHandle);
    gdi::DeleteObject(DibHandle);
  }
}

// ---- TBitmap ----

const TClassInfo& TBitmap::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TBitmap, TGraphic>("TBitmap");
  return info;
}

TBitmap::TBitmap() {
  // There is always an image record, even for an empty bitmap, and the other methods use image_
  // without testing it.
  image_ = new TBitmapImage;
  image_->Reference();
}

TBitmap::~TBitmap() {
  // The canvas goes first because its context may still have the image's bitmap selected.
  canvas_.reset();
  TSharedImage::ReleaseReference(image_);
}

// Only the device context is given up. The canvas object and its callbacks stay for the next
// drawing.
void TBitmap::FreeCanvasContext() {
  if (canvas_) canvas_->FreeContext();
}

// Prefers Handle, falls back to the DIB and is null for an empty bitmap. It neither creates nor
// unshares anything.
gdi::HBITMAP TBitmap::SourceHandle() const {
  return image_->Handle ? image_->Handle : image_->DibHandle;
}

// Null empties the bitmap, another bitmap shares its image without copying pixels, and other
// sources go to the base class.
void TBitmap::Assign(TPersistent* source) {
  if (!source) {
    FreeCanvasContext();
    auto* fresh = new TBitmapImage;
    fresh->Reference();
    TSharedImage::ReleaseReference(image_);
    image_ = fresh;
    maskForImage_ = false;
    PaletteModified = false;
    Changed();
    return;
  }
  if (auto* other = dynamic_cast<TBitmap*>(source)) {
    if (other->image_ != image_) {
      FreeCanvasContext();
      // The new image is referenced before the old one is released, so the count of the image
      // being taken over cannot drop to zero in between.
      other->image_->Reference();
      TSharedImage::ReleaseReference(image_);
      image_ = other->image_;
    }
    transparentColor_ = other->transparentColor_;
    Transparent = other->Transparent;
    // A mask in the shared record may have been made for another transparent color, so this bitmap
    // does not accept it as its own.
    maskForImage_ = false;
    PaletteModified = bool(image_->Palette);
    Changed();
    return;
  }
  TBitmapBase::Assign(source);
}

void TBitmap::Changed() {
  maskValid_ = false;
  TGraphic::Changed();
}

bool TBitmap::IsEmpty() const {
  return !image_->Handle && !image_->DibHandle;
}

int32_t TBitmap::HeightValue() const {
  return std::abs(image_->Dib.dsBm.bmHeight);
}

int32_t TBitmap::WidthValue() const {
  return image_->Dib.dsBm.bmWidth;
}

// Unlike HandleValue this has no side effects: it is null while only a DIB exists.
gdi::HBITMAP TBitmap::CurrentHandle() const {
  return image_->Handle;
}

// Puts a new record in place of the current one and takes ownership of handle and palette. Neither
// may still belong to the old record, whose release would delete them.
void TBitmap::SetImageHandles(gdi::HBITMAP handle, gdi::HPALETTE palette,
                              const gdi::DIBSECTION& dib) {
  auto* image = new TBitmapImage;
  image->Handle = handle;
  image->Palette = palette;
  image->Dib = dib;
  // Non-null bmBits mark a DIB section, which then serves as both handles. A caller that wants a
  // device bitmap has to pass a record with bmBits null.
  if (handle && dib.dsBm.bmBits) image->DibHandle = handle;
  image->Reference();
  TSharedImage::ReleaseReference(image_);
  image_ = image;
  maskForImage_ = false;
}

// Copies the pixels in the form the record describes and makes the copy the current image. Other
// bitmaps sharing the old record keep it unchanged.
void TBitmap::NewImage(gdi::HBITMAP handle, gdi::HPALETTE palette, const gdi::DIBSECTION& dib) {
  FreeCanvasContext();
  gdi::DIBSECTION record = dib;
  // The system palette is passed on as it is; other palettes are copied so that the new record
  // owns its own.
  const gdi::HPALETTE newPalette =
      palette && palette == SystemPalette() ? palette : CopyPaletteHandle(palette);
  gdi::HBITMAP made;
  try {
    made = CopyBitmapHandle(handle, palette, newPalette, record, canvas_.get());
  } catch (...) {
    // The palette copy has no owner yet, so it is freed here. The old image is still in place when
    // the exception leaves.
    DeletePaletteHandle(newPalette);
    throw;
  }
  SetImageHandles(made, newPalette, record);
}

// Call this before changing pixels: afterwards no other bitmap refers to the record.
void TBitmap::UniqueImage() {
  if (image_->RefCount > 1) {
    NewImage(SourceHandle(), image_->Palette, image_->Dib);
  } else if (image_->Handle && image_->DibHandle && image_->Handle != image_->DibHandle) {
    // Drawing goes to the device-dependent handle and would leave the DIB stale.
    FreeBitmapCanvasesOf(image_->DibHandle);
    gdi::DeleteObject(image_->DibHandle);
    image_->DibHandle = gdi::HBITMAP();
    // The bits pointer belonged to the DIB just deleted; left in place, it would make the record
    // look like a DIB section.
    image_->Dib.dsBm.bmBits = nullptr;
  }
}

void TBitmap::HandleNeeded() {
  UniqueImage();
}

gdi::HBITMAP TBitmap::CanvasHandle() {
  // A DIB doubles as the drawing handle, so drawing changes its pixels directly. Nothing is
  // unshared here; the canvas's OnChanging does that.
  if (!image_->Handle) image_->Handle = image_->DibHandle;
  return image_->Handle;
}

// The caller may draw through the result, so the image is made private first. The canvas lets go
// of it because GDI selects a bitmap into only one device context at a time.
gdi::HBITMAP TBitmap::HandleValue() {
  FreeCanvasContext();
  if (!image_->Handle) image_->Handle = image_->DibHandle;
  UniqueImage();
  if (!image_->Handle) image_->Handle = image_->DibHandle;
  return image_->Handle;
}

TCanvas& TBitmap::Canvas() {
  if (!canvas_) {
    canvas_ = std::make_unique<TBitmapCanvas>(this);
    // Runs before drawing and gives this bitmap its own image, so that drawing does not show up in
    // bitmaps sharing it.
    canvas_->OnChanging = [this](TCanvas&) { HandleNeeded(); };
    canvas_->OnChange = [this](TCanvas&) { Changed(); };
  }
  return *canvas_;
}

// Adds a DIB beside the device handle. Other bitmaps sharing the record see the same picture, so
// nothing is unshared.
void TBitmap::DibNeeded() {
  if (image_->DibHandle || !image_->Handle) return;
  PaletteNeeded();
  gdi::DIBSECTION record = image_->Dib;
  // A device bitmap has no header, so one is built from GetObject. Planes and bits per pixel
  // multiply: 4 planes of 1 bit give a 4-bit DIB.
  if (record.dsBmih.biSize == 0) {
    gdi::BITMAP bm;
    gdi::GetObject(image_->Handle, sizeof(bm), &bm);
    record.dsBmih = gdi::BITMAPINFOHEADER();
    record.dsBmih.biWidth = bm.bmWidth;
    record.dsBmih.biHeight = bm.bmHeight;
    record.dsBmih.biBitCount = static_cast<uint16_t>(bm.bmPlanes * bm.bmBitsPixel);
  }
  // The old byte count may belong to another format, so it is reset before the copy.
  record.dsBmih.biSizeImage = 0;
  record.dsBm.bmWidth = record.dsBmih.biWidth;
  record.dsBm.bmHeight = record.dsBmih.biHeight;
  const gdi::HBITMAP dib =
      CopyBitmapHandle(image_->Handle, image_->Palette, image_->Palette, record, nullptr);
  image_->DibHandle = dib;
  image_->Dib = record;
}

// Up to 8 bits the palette comes from the DIB's color table. Deeper images get a halftone palette
// only on a palette screen: a 24-bit image does on an 8-bit screen but not on a 32-bit one.
void TBitmap::PaletteNeeded() {
  if (IgnorePalette || image_->Palette || !image_->DibHandle) return;
  const int bits = image_->Dib.dsBmih.biBitCount;
  if (bits <= 8) {
    image_->Palette = PaletteFromDib(image_->DibHandle);
  } else {
    const int screenBits = gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::BITSPIXEL) *
                           gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::PLANES);
    if (screenBits < bits && screenBits <= 8) {
      image_->Halftone = true;
      image_->Palette = gdi::CreateHalftonePalette(gdi::GetScreenDC());
    }
  }
  // Remembers that there was no palette to find, so later calls return at once.
  if (!image_->Palette) IgnorePalette = true;
}

gdi::HPALETTE TBitmap::Palette() {
  PaletteNeeded();
  return image_->Palette;
}

int TBitmap::HandleTypeValue() const {
  if (image_->Handle && image_->Handle != image_->DibHandle) return kBitmapHandleDevice;
  // An empty bitmap has no handle to judge by, so the header size recorded by an earlier request
  // decides.
  if (!image_->Handle && !image_->DibHandle)
    return HasDibHeader(image_->Dib) ? kBitmapHandleDib : kBitmapHandleDevice;
  return kBitmapHandleDib;
}

TPixelFormat TBitmap::PixelFormatValue() const {
  if (HandleTypeValue() == kBitmapHandleDevice) return pfDevice;
  const gdi::BITMAPINFOHEADER& h = image_->Dib.dsBmih;
  switch (h.biBitCount) {
    case 1:
      return pf1bit;
    case 4:
      return pf4bit;
    case 8:
      return pf8bit;
    case 16:
      // At 16 bits, BI_RGB means 5 bits for each color. Otherwise the green mask decides: 0x07E0
      // has 6 bits and stands for the 5-6-5 layout.
      if (h.biCompression == gdi::BI_RGB) return pf15bit;
      if (image_->Dib.dsBitfields[1] == 0x07E0) return pf16bit;
      return pf32bit;
    case 24:
      return pf24bit;
    default:
      return pf32bit;
  }
}

void TBitmap::ApplyPixelFormat(TPixelFormat format) {
  if (format == PixelFormatValue()) return;
  if (format == pfDevice) {
    ApplyHandleType(kBitmapHandleDevice);
    return;
  }
  // Indexed by the format. The two entries of 16 are the 15-bit and 16-bit formats, told apart by
  // compression and masks rather than by bit count.
  static const uint16_t kBits[8] = {0, 1, 4, 8, 16, 16, 24, 32};
  gdi::DIBSECTION record = image_->Dib;
  record.dsBmih = gdi::BITMAPINFOHEADER();
  record.dsBmih.biWidth = record.dsBm.bmWidth;
  // A positive height asks for rows stored from the bottom up, whatever the old image used.
  record.dsBmih.biHeight = std::abs(record.dsBm.bmHeight);
  record.dsBmih.biBitCount = kBits[format];
  record.dsBitfields[0] = record.dsBitfields[1] = record.dsBitfields[2] = 0;
  gdi::HPALETTE palette = image_->Palette;
  gdi::HPALETTE halftone;
  if (format == pf4bit) {
    palette = SystemPalette();
  } else if (format == pf8bit) {
    halftone = gdi::CreateHalftonePalette(gdi::GetScreenDC());
    palette = halftone;
  } else if (format == pf16bit) {
    // Without explicit masks 16-bit pixels would be read as 5-5-5; these select 5 red, 6 green and
    // 5 blue bits.
    record.dsBmih.biCompression = gdi::BI_BITFIELDS;
    record.dsBitfields[0] = 0xF800;
    record.dsBitfields[1] = 0x07E0;
    record.dsBitfields[2] = 0x001F;
  }
  if (format > pf8bit) palette = gdi::HPALETTE();
  if (IsEmpty()) {
    // An empty image only records the wish; a later size makes the pixels.
    image_->Dib = record;
    if (format <= pf8bit && palette) {
      DeletePaletteHandle(image_->Palette);
      image_->Palette = palette == SystemPalette() ? palette : CopyPaletteHandle(palette);
    }
  } else {
    try {
      NewImage(SourceHandle(), palette, record);
    } catch (...) {
      // NewImage works with a copy of the palette, so the halftone palette made here has to be
      // deleted on both the failing and the normal path.
      if (halftone) gdi::DeleteObject(halftone);
      throw;
    }
  }
  if (halftone) gdi::DeleteObject(halftone);
  PaletteModified = bool(image_->Palette);
  Changed();
}

void TBitmap::ApplyHandleType(int type) {
  if (type == HandleTypeValue()) return;
  if (!image_->Handle && !image_->DibHandle) {
    // With no pixels to convert, only the header size is set, which HandleTypeValue reads back for
    // an empty bitmap.
    image_->Dib.dsBmih.biSize = type == kBitmapHandleDevice ? 0 : 40;
    return;
  }
  if (type == kBitmapHandleDevice) {
    FreeCanvasContext();
    PaletteNeeded();
    gdi::DIBSECTION record = image_->Dib;
    // A zero header size and null bits describe a device bitmap to the copy.
    record.dsBmih.biSize = 0;
    record.dsBm.bmBits = nullptr;
    const gdi::HBITMAP ddb = CopyBitmapHandle(image_->DibHandle, image_->Palette,
                                              image_->Palette, record, nullptr);
    if (image_->RefCount == 1) {
      // The sole owner keeps its DIB beside the new handle. As the two differ, HandleTypeValue now
      // reports a device bitmap.
      image_->Handle = ddb;
    } else {
      // Other bitmaps share the record, so the new handle and a palette copy go into a record of
      // this bitmap's own.
      SetImageHandles(ddb, CopyPaletteHandle(image_->Palette), record);
    }
  } else {
    DibNeeded();
    if (image_->RefCount == 1) {
      const gdi::HBITMAP dib = image_->DibHandle;
      const gdi::HPALETTE palette = image_->Palette;
      const gdi::DIBSECTION record = image_->Dib;
      image_->DibHandle = gdi::HBITMAP();  // the new image takes the DIB and the palette
      image_->Palette = gdi::HPALETTE();
      SetImageHandles(dib, palette, record);
    } else {
      NewImage(image_->DibHandle, image_->Palette, image_->Dib);
    }
  }
  Changed();
}

bool TBitmap::MonochromeValue() const {
  return IsMonochromeDib(image_->Dib);
}

void TBitmap::ApplyMonochromeFlag(bool monochrome) {
  if (monochrome == MonochromeValue() || IsEmpty()) return;
  gdi::DIBSECTION record = image_->Dib;
  record.dsBmih = gdi::BITMAPINFOHEADER();
  // The result is a device bitmap of 1 or 32 bits per pixel, even when the source was a DIB.
  record.dsBmih.biSize = 0;
  record.dsBm.bmBits = nullptr;
  record.dsBm.bmPlanes = 1;
  record.dsBm.bmBitsPixel = monochrome ? 1 : 32;
  NewImage(SourceHandle(), image_->Palette, record);
  Changed();
}

void TBitmap::ApplyPalette(gdi::HPALETTE palette) {
  if (palette == image_->Palette) return;
  // A new palette means the pixels are copied to match it, and a shared image must not lose its
  // palette for the others. Only a private image with no new palette can simply drop the old one.
  if (palette || image_->RefCount > 1) {
    FreeCanvasContext();
    gdi::DIBSECTION record = image_->Dib;
    const gdi::HBITMAP made =
        CopyBitmapHandle(SourceHandle(), image_->Palette, palette, record, canvas_.get());
    // The palette is stored without copying, so the image owns it from here on.
    SetImageHandles(made, palette, record);
  } else {
    DeletePaletteHandle(image_->Palette);
    image_->Palette = gdi::HPALETTE();
  }
  if (image_->DibHandle && palette) CopyPaletteToDib(image_->DibHandle, palette);
  PaletteModified = true;
  Changed();
}

void TBitmap::ApplyTransparentColor(TColorRef color) {
  if (color == transparentColor_) return;
  // The mask is kept in the image record, so a bitmap with a transparent color of its own needs
  // its own record.
  if (image_->RefCount > 1) UniqueImage();
  transparentColor_ = color;
  Changed();
}

// The high byte 02 marks a palette-relative color. In automatic mode the bottom left pixel
// decides, so 0x00FF00FF there gives 0x02FF00FF; empty and monochrome bitmaps use white.
TColorRef TBitmap::TransparentColorValue() {
  if (transparentColor_ != kTransparentAuto) return ResolveSysColor(transparentColor_) | 0x02000000u;
  if (IsEmpty() || MonochromeValue()) return 0x02FFFFFF;
  return (Canvas().PixelAt(0, HeightValue() - 1) & 0x00FFFFFF) | 0x02000000u;
}

gdi::HBITMAP TBitmap::MaskHandle() {
  // A mask is reused only if it exists, nothing has changed since it was made and this bitmap made
  // it for its current image.
  if (!maskValid_ || !image_->MaskHandle || !maskForImage_) {
    // The color comes first because finding it may read a pixel through the canvas; the context
    // this opens is then released before the bitmap is used for the mask.
    const TColorRef color = TransparentColorValue() & 0x00FFFFFF;
    FreeCanvasContext();
    if (image_->MaskHandle) {
      gdi::DeleteObject(image_->MaskHandle);
      image_->MaskHandle = gdi::HBITMAP();
    }
    const gdi::HBITMAP source = SourceHandle();
    if (source) image_->MaskHandle = CreateMonoMask(source, image_->Palette, color);
    maskValid_ = true;
    maskForImage_ = true;
  }
  return image_->MaskHandle;
}

// Replaces the picture itself with its monochrome mask, unlike MaskHandle, which keeps one beside
// it. If no mask can be made the picture stays.
void TBitmap::MakeMask(TColorRef color) {
  const gdi::HBITMAP source = SourceHandle();
  if (!source) return;
  FreeCanvasContext();
  const gdi::HBITMAP mask = CreateMonoMask(source, image_->Palette, color);
  if (!mask) return;
  gdi::DIBSECTION record;
  gdi::GetObject(mask, sizeof(record), &record);
  SetImageHandles(mask, gdi::HPALETTE(), record);
  Changed();
}

// Takes ownership of the handle and keeps the current palette. A handle that GetObject does not
// recognise as a bitmap aborts before the image changes.
void TBitmap::ApplyHandle(gdi::HBITMAP handle) {
  if (handle && handle == image_->Handle) return;
  FreeCanvasContext();
  gdi::DIBSECTION record;
  if (handle) {
    const int size = gdi::GetObject(handle, sizeof(record), &record);
    if (size < static_cast<int>(sizeof(gdi::BITMAP))) AbortOperation();
  }
  gdi::HPALETTE palette;
  if (image_->RefCount == 1) {
    palette = image_->Palette;
    // The palette moves to the new record. Clearing it here keeps the release of the old record
    // from deleting it.
    image_->Palette = gdi::HPALETTE();
  } else {
    palette = image_->Palette == SystemPalette() ? image_->Palette
                                                 : CopyPaletteHandle(image_->Palette);
  }
  SetImageHandles(handle, palette, record);
  PaletteModified = bool(palette);
  Changed();
}

// Copies bitmap and palette, so the caller still owns what it passed, in contrast to ApplyHandle.
void TBitmap::ApplyHandles(gdi::HBITMAP handle, gdi::HPALETTE palette) {
  FreeCanvasContext();
  gdi::DIBSECTION record;
  if (handle) {
    const int size = gdi::GetObject(handle, sizeof(record), &record);
    if (size < static_cast<int>(sizeof(gdi::BITMAP))) AbortOperation();
  }
  const gdi::HPALETTE newPalette = CopyPaletteHandle(palette);
  const gdi::HBITMAP copy =
      handle ? CopyBitmapHandle(handle, palette, newPalette, record, nullptr) : gdi::HBITMAP();
  SetImageHandles(copy, newPalette, record);
  PaletteModified = bool(newPalette);
  Changed();
}

void TBitmap::Dormant() {
  FreeCanvasContext();
  // The DIB has to exist before the device handle is deleted, as it then holds the only copy of
  // the pixels. Handle and palette are made again from it on demand.
  DibNeeded();
  if (image_->Handle && image_->Handle != image_->DibHandle) {
    FreeBitmapCanvasesOf(image_->Handle);
    gdi::DeleteObject(image_->Handle);
  }
  image_->Handle = gdi::HBITMAP();
  if (image_->MaskHandle) {
    gdi::DeleteObject(image_->MaskHandle);
    image_->MaskHandle = gdi::HBITMAP();
  }
  DeletePaletteHandle(image_->Palette);
  image_->Palette = gdi::HPALETTE();
  maskValid_ = false;
}

void TBitmap::ApplySize(int32_t width, int32_t height) {
  if (width == WidthValue() && height == HeightValue()) return;
  // The product is formed in 64 bits; in 32 bits 65536 x 65536 would wrap to 0 and pass. 16384 x
  // 16384 is exactly 2^28 and still allowed.
  if (width < 0 || height < 0 || int64_t{width} * height > (int64_t{1} << 28)) AbortOperation();
  gdi::DIBSECTION record = image_->Dib;
  record.dsBm.bmWidth = width;
  record.dsBm.bmHeight = height;
  if (HasDibHeader(record)) {
    record.dsBmih.biWidth = width;
    // Keeps the sign, and with it the row order: a negative height means rows stored from the top
    // down.
    record.dsBmih.biHeight = record.dsBmih.biHeight < 0 ? -height : height;
    record.dsBmih.biSizeImage = 0;
  }
  record.dsBm.bmBits = nullptr;
  if (HandleTypeValue() == kBitmapHandleDevice) {
    // A device bitmap can still carry a header from an earlier DIB; clearing its size keeps the
    // resized copy a device bitmap.
    record.dsBmih.biSize = 0;
  }
  NewImage(SourceHandle(), image_->Palette, record);
  if (!image_->Handle) {
    // A zero size: an empty image that keeps the format.
    image_->Dib = record;
  }
  Changed();
}

// Gives direct access to one row's pixels, or null for a row out of range. The image is unshared
// first because the caller may write, and the pointer is good only until the image is replaced.
uint8_t* TBitmap::ScanLine(int32_t row) {
  FreeCanvasContext();
  UniqueImage();
  DibNeeded();
  // GDI may hold back drawing calls; they have to reach the bitmap before its memory is accessed
  // directly.
  gdi::GdiFlush();
  const gdi::DIBSECTION& d = image_->Dib;
  if (!d.dsBm.bmBits || row < 0 || row >= HeightValue()) return nullptr;
  const int32_t stride = d.dsBm.bmWidthBytes;
  // Bottom-up images keep the top row last: with 10 rows, row 0 is at index 9.
  const int32_t index = d.dsBmih.biHeight > 0 ? HeightValue() - 1 - row : row;
  return static_cast<uint8_t*>(d.dsBm.bmBits) + static_cast<size_t>(index) * stride;
}

std::vector<uint8_t*> TBitmap::CollectScanLines() {
  std::vector<uint8_t*> rows(static_cast<size_t>(HeightValue()));
  if (rows.empty()) return rows;
  // Only the first row goes through ScanLine, which prepares the DIB, so RowStep has to be read
  // after it. Three bottom-up rows of 8 bytes get the offsets 16, 8 and 0.
  rows[0] = ScanLine(0);
  const int32_t step = RowStep();
  for (size_t i = 1; i < rows.size(); ++i) rows[i] = rows[i - 1] + step;
  return rows;
}

// The byte distance from a row to the one below it, negative for bottom-up images. It reads the
// record as it stands and creates no DIB.
int32_t TBitmap::RowStep() {
  const gdi::DIBSECTION& d = image_->Dib;
  return d.dsBmih.biHeight > 0 ? -d.dsBm.bmWidthBytes : d.dsBm.bmWidthBytes;
}

void TBitmap::Draw(TCanvas& canvas, const TRect& rect) {
  if (IsEmpty()) return;
  canvas.RequireState(csAllValid);
  const gdi::HDC dc = canvas.HandleValue();
  const gdi::HPALETTE palette = Palette();
  gdi::HPALETTE oldPalette;
  if (palette) {
    oldPalette = gdi::SelectPalette(dc, palette, true);
    gdi::RealizePalette(dc);
  }
  const int screenBits = gdi::GetDeviceCaps(gdi::GetScreenDC(), gdi::BITSPIXEL);
  const int bits = image_->Dib.dsBm.bmBitsPixel * std::max<int>(image_->Dib.dsBm.bmPlanes, 1);
  // 0 means the stretch mode was not changed and needs no restoring.
  int oldMode = 0;
  if (screenBits <= 8 && screenBits < bits) {
    oldMode = gdi::GetStretchBltMode(dc);
    SetHalftoneStretchMode(dc);
  } else if (!MonochromeValue()) {
    // COLORONCOLOR drops surplus rows and columns when shrinking instead of combining their bits,
    // which would distort colors.
    oldMode = gdi::SetStretchBltMode(dc, gdi::COLORONCOLOR);
  }
  if (TransparentValue()) {
    // The mask is fetched before the own canvas is made ready, because MaskHandle releases that
    // canvas's context.
    const gdi::HBITMAP mask = MaskHandle();
    TCanvas& own = Canvas();
    own.RequireState(csHandleValid);
    const gdi::HDC maskDc = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ oldMask = gdi::SelectObject(maskDc, mask);
    TransparentStretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), own.HandleValue(),
                          0, 0, WidthValue(), HeightValue(), maskDc, 0, 0);
    // The old bitmap goes back first, so that the mask is no longer selected when the context is
    // deleted.
    gdi::SelectObject(maskDc, oldMask);
    gdi::DeleteDC(maskDc);
  } else {
    TCanvas& own = Canvas();
    own.RequireState(csHandleValid);
    gdi::StretchBlt(dc, rect.Left, rect.Top, rect.Width(), rect.Height(), own.HandleValue(), 0,
                    0, WidthValue(), HeightValue(), gdi::SRCCOPY);
  }
  if (oldMode) gdi::SetStretchBltMode(dc, oldMode);
  if (palette) gdi::SelectPalette(dc, oldPalette, true);
}

void TBitmap::LoadFromStream(TStream& stream) {
  // Everything from the current position to the end is taken as the bitmap; a position past the
  // end counts as size 0.
  const int32_t size = stream.TotalSize() - stream.CurrentPosition();
  ReadBmpStream(stream, std::max(size, 0));
}

void TBitmap::SaveToStream(TStream& stream) {
  WriteBmpStream(stream, false);
}

void TBitmap::ReadStoredData(TStream& stream) {
  int32_t size = 0;
  // Stored data starts with its length in 4 bytes, so reading can stop before whatever follows in
  // the stream.
  stream.ReadExact(&size, 4);
  if (size < 0) AbortOperation();
  ReadBmpStream(stream, size);
}

void TBitmap::LoadFromResourceName(std::string_view name) {
  TResourceStream stream(name, "BITMAP");
  if (stream.Size() == 0) throw EResNotFound("Resource " + std::string(name) + " not found");
  // Bitmap resources begin at the DIB header, without the file header of a .bmp file, hence
  // ReadDib here.
  ReadDib(stream, stream.Size());
}

void TBitmap::LoadFromBytes(const uint8_t* data, size_t size) {
  // Stream sizes are signed 32-bit numbers, so a larger block is refused before the casts.
  if (size > INT32_MAX) AbortOperation();
  TResourceStream stream(data, static_cast<int32_t>(size));
  ReadBmpStream(stream, static_cast<int32_t>(size));
}

}  // namespace qv
