/*
 * Loads, keeps, sizes, draws and saves a vector picture, and converts it to and from bitmaps. The
 * metafile, its sizes and its palette live in a reference-counted image that several pictures can
 * share, so code that changes a picture first gets a private image, from UniqueImage to edit the
 * current one or from NewImage to start afresh. Both load routes pick the EMF or WMF reader by
 * probing the stream, then build the palette and report the change; a reader that throws leaves a
 * new empty image behind. The reader that ran also sets the flag by which SaveToStream later picks
 * its format. The free functions at the end play a metafile into a 24-bit bitmap, or record a
 * bitmap into a temporary picture and detach the result.
 */
#include "foundation/Metafile.h"

#include <algorithm>
#include <climits>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/Components.h"
#include "foundation/Exceptions.h"
#include "foundation/GdiCache.h"
#include "foundation/JpegImage.h"
#include "foundation/Streams.h"
#include "foundation/WinHelpers.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

uint16_t Le16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each byte is widened to unsigned before its shift: a top byte of 0x80 or more shifted by 24 as a
// signed int would overflow. Assembling bytewise also makes the result independent of alignment
// and host byte order.
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

constexpr uint32_t kEmfSignature = 0x464D4520;  // " EMF"
// The probe is long enough to hold the header fields read here: the frame at 24, the signature at
// 40 and the total size at 48.
constexpr int32_t kEmfProbe = 100;

// The bytes the stream holds from its position on.
int32_t Remaining(TStream& stream) {
  // A position past the end counts as nothing left, so callers never compare against a negative
  // number.
  return std::max(stream.TotalSize() - stream.CurrentPosition(), 0);
}

// An extent of a frame rectangle, which must fit a signed 32-bit size.
int32_t Extent(int32_t low, int32_t high) {
  // The subtraction is done in 64 bits because corners from a file can be far apart: -2147483648
  // to 2147483647 gives 4294967295, which aborts instead of wrapping to -1.
  const int64_t e = int64_t{high} - low;
  if (e < INT32_MIN || e > INT32_MAX) AbortOperation();
  return static_cast<int32_t>(e);
}

gdi::ENHMETAHEADER HeaderOf(gdi::HENHMETAFILE metafile) {
  gdi::ENHMETAHEADER header;
  if (!metafile || gdi::GetEnhMetaFileHeader(metafile, sizeof header, &header) == 0)
    AbortOperation();
  return header;
}

}  // namespace

// One process-wide value that ReadWindowsMetafile consults: left set, it would also size later
// headerless metafiles that have nothing to do with the document.
TMetafileExtent& MetafileExpectedExtent() {
  static TMetafileExtent extent;
  return extent;
}

// Covers bytes 0 to 19, so the ten words must be final before it is called; the checksum itself
// sits at offset 20.
uint16_t PlaceableChecksum(const uint8_t* header) {
  uint16_t sum = 0;
  for (int i = 0; i < 10; ++i) sum ^= Le16(header + 2 * i);
  return sum;
}

// ---- TMetafileImage ----

TMetafileImage::~TMetafileImage() {
  if (Handle) gdi::DeleteEnhMetaFile(Handle);
  if (Palette) gdi::DeleteObject(Palette);
}

// ---- TMetafile ----

const TClassInfo& TMetafile::StaticClass() {
  static const TClassInfo info = ClassInfoOf<TMetafile, TGraphic>("TMetafile");
  return info;
}

TMetafile::TMetafile() {
  Transparent = true;
  NewImage();
}

TMetafile::~TMetafile() {
  TSharedImage::ReleaseReference(image_);
}

// The new image is allocated before the old one is released, so a failed allocation leaves the
// picture as it was. Other pictures sharing the old image keep it.
void TMetafile::NewImage() {
  auto* fresh = new TMetafileImage;
  fresh->Reference();
  TSharedImage::ReleaseReference(image_);
  image_ = fresh;
}

// Must run before any write to the image, and a reference or pointer to the image must be taken
// after it, since it may replace image_.
void TMetafile::UniqueImage() {
  if (!image_) {
    NewImage();
    return;
  }
  if (image_->RefCount < 2) return;
  auto* copy = new TMetafileImage;
  // The metafile is duplicated because each image deletes its own handle when destroyed. On
  // failure only the unreferenced copy is deleted, and the picture still shares the old image.
  if (image_->Handle) {
    copy->Handle = gdi::CopyEnhMetaFileA(image_->Handle, nullptr);
    if (!copy->Handle) {
      delete copy;
      AbortOperation();
    }
  }
  // The palette is left out for the same ownership reason; Palette() rebuilds it from the copied
  // metafile when asked.
  copy->Width = image_->Width;
  copy->Height = image_->Height;
  copy->Inch = image_->Inch;
  copy->PendingWidth = image_->PendingWidth;
  copy->PendingHeight = image_->PendingHeight;
  copy->Reference();
  TSharedImage::ReleaseReference(image_);
  image_ = copy;
}

void TMetafile::Assign(TPersistent* source) {
  if (!source) {
    const gdi::HPALETTE before = image_ ? image_->Palette : gdi::HPALETTE();
    NewImage();
    Enhanced = true;
    PaletteModified = bool(before);
    Changed();
    return;
  }
  if (auto* other = dynamic_cast<TMetafile*>(source)) {
    const gdi::HPALETTE before = image_ ? image_->Palette : gdi::HPALETTE();
    if (other->image_ != image_) {
      // The new image is referenced before the old one is released, so it cannot lose its last
      // reference in between.
      if (other->image_) other->image_->Reference();
      TSharedImage::ReleaseReference(image_);
      image_ = other->image_;
    }
    Enhanced = other->Enhanced;
    const gdi::HPALETTE after = Palette();
    // Calling Palette() may create the palette inside the shared image, where the source picture
    // then finds it too.
    PaletteModified = after && after != before;
    Changed();
    return;
  }
  TGraphic::Assign(source);
}

void TMetafile::Draw(TCanvas& canvas, const TRect& rect) {
  if (!image_ || !image_->Handle) return;
  canvas.RequireState(csHandleValid);
  const gdi::HDC dc = canvas.HandleValue();
  const gdi::HPALETTE palette = Palette();
  gdi::HPALETTE oldPalette;
  if (palette) {
    oldPalette = gdi::SelectPalette(dc, palette, true);
    gdi::RealizePalette(dc);
  }
  // The play rectangle is inclusive.
  const TRect play{rect.Left, rect.Top, rect.Right - 1, rect.Bottom - 1};
  gdi::PlayEnhMetaFile(dc, image_->Handle, &play);
  // Puts the previous palette back, so that the device context does not hold on to one that the
  // image will delete.
  if (palette) gdi::SelectPalette(dc, oldPalette, true);
}

// A picture without a metafile is not empty by this test as long as it has an image, which the
// constructor and NewImage provide; HandleValue tells whether there is a metafile.
bool TMetafile::IsEmpty() const {
  return image_ == nullptr;
}

// The inch is tested first, so a WMF picture follows the screen even though it has a handle: 2540
// (one inch) at 96 pixels per inch gives 96.
int32_t TMetafile::WidthValue() const {
  if (!image_) return 0;
  if (image_->Inch) return MulDiv(image_->Width, ScreenPixelsPerInch(), kHundredthMmPerInch);
  if (!image_->Handle) return image_->PendingWidth;
  gdi::ENHMETAHEADER h;
  if (gdi::GetEnhMetaFileHeader(image_->Handle, sizeof h, &h) == 0) return 0;
  // The device's millimetres times 100 match the unit of Width: 25400 on a device of 1920 pixels
  // and 508 mm gives 25400 * 1920 / 50800 = 960 pixels.
  return MulDiv(image_->Width, h.szlDevice.cx, h.szlMillimeters.cx * 100);
}

int32_t TMetafile::HeightValue() const {
  if (!image_) return 0;
  if (image_->Inch) return MulDiv(image_->Height, ScreenPixelsPerInch(), kHundredthMmPerInch);
  if (!image_->Handle) return image_->PendingHeight;
  gdi::ENHMETAHEADER h;
  if (gdi::GetEnhMetaFileHeader(image_->Handle, sizeof h, &h) == 0) return 0;
  return MulDiv(image_->Height, h.szlDevice.cy, h.szlMillimeters.cy * 100);
}

int32_t TMetafile::MMWidth() {
  if (!image_) NewImage();
  return image_->Width;
}

int32_t TMetafile::MMHeight() {
  if (!image_) NewImage();
  return image_->Height;
}

void TMetafile::ApplyMMWidth(int32_t value) {
  if (!image_) NewImage();
  // Tested before UniqueImage, so that setting the present value neither copies a shared metafile
  // nor reports a change.
  if (image_->PendingWidth == 0 && image_->Width == value) return;
  UniqueImage();
  image_->PendingWidth = 0;
  if (image_->Width == value) return;
  image_->Width = value;
  Changed();
}

void TMetafile::ApplyMMHeight(int32_t value) {
  if (!image_) NewImage();
  if (image_->PendingHeight == 0 && image_->Height == value) return;
  UniqueImage();
  image_->PendingHeight = 0;
  if (image_->Height == value) return;
  image_->Height = value;
  Changed();
}

// Takes the same three cases in the same order as WidthValue and HeightValue; the two must stay in
// step for a size set here to read back. Both sides are set under one change report, and pictures
// that shared the image keep their old size.
void TMetafile::ApplySize(int32_t width, int32_t height) {
  UniqueImage();
  TMetafileImage& m = *image_;
  if (m.Inch) {
    m.Width = MulDiv(width, kHundredthMmPerInch, ScreenPixelsPerInch());
    m.Height = MulDiv(height, kHundredthMmPerInch, ScreenPixelsPerInch());
  } else if (m.Handle) {
    const gdi::ENHMETAHEADER h = HeaderOf(m.Handle);
    m.Width = MulDiv(width, h.szlMillimeters.cx * 100, h.szlDevice.cx);
    m.Height = MulDiv(height, h.szlMillimeters.cy * 100, h.szlDevice.cy);
  } else {
    m.PendingWidth = width;
    m.PendingHeight = height;
  }
  Changed();
}

gdi::HPALETTE TMetafile::Palette() {
  if (!image_ || !image_->Handle) return gdi::HPALETTE();
  // Made once per image and then reused; code that replaces the handle must drop this palette, as
  // AttachHandle does.
  if (image_->Palette) return image_->Palette;
  const uint32_t count =
      std::min<uint32_t>(gdi::GetEnhMetaFilePaletteEntries(image_->Handle, 0, nullptr), 256);
  if (count == 0) return gdi::HPALETTE();
  std::vector<gdi::PALETTEENTRY> entries(count);
  gdi::GetEnhMetaFilePaletteEntries(image_->Handle, count, entries.data());
  auto log = std::make_unique<gdi::LOGPALETTE>();
  log->palNumEntries = static_cast<uint16_t>(count);
  std::copy(entries.begin(), entries.end(), log->palPalEntry);
  image_->Palette = gdi::CreatePalette(log.get());
  return image_->Palette;
}

void TMetafile::AttachHandle(gdi::HENHMETAFILE metafile) {
  gdi::ENHMETAHEADER header;
  // The header is read before anything changes, so an abort here leaves the picture intact and the
  // handle with the caller.
  if (metafile) header = HeaderOf(metafile);
  UniqueImage();
  TMetafileImage& m = *image_;
  // Attaching the handle the image already holds must not delete it.
  if (m.Handle && m.Handle != metafile) gdi::DeleteEnhMetaFile(m.Handle);
  // The old palette came from the previous metafile's entries; clearing the field makes the
  // Palette() call below build a new one.
  if (m.Palette) gdi::DeleteObject(m.Palette);
  m.Palette = gdi::HPALETTE();
  m.Handle = metafile;
  m.PendingWidth = 0;
  m.PendingHeight = 0;
  if (metafile) {
    const TRect& f = header.rclFrame;
    // A frame too large for 32 bits is clamped here, whereas ReadEnhanced aborts on one.
    m.Width = static_cast<int32_t>(std::clamp<int64_t>(int64_t{f.Right} - f.Left, INT32_MIN, INT32_MAX));
    m.Height = static_cast<int32_t>(std::clamp<int64_t>(int64_t{f.Bottom} - f.Top, INT32_MIN, INT32_MAX));
  }
  PaletteModified = bool(Palette());
  Changed();
}

// UniqueImage comes first so that the caller never receives a handle another picture still uses: a
// shared metafile is copied and the copy handed out.
gdi::HENHMETAFILE TMetafile::DetachHandle() {
  UniqueImage();
  const gdi::HENHMETAFILE handle = image_->Handle;
  // Without this the image's destructor would delete the metafile the caller now owns.
  image_->Handle = gdi::HENHMETAFILE();
  return handle;
}

gdi::HENHMETAFILE TMetafile::HandleValue() const {
  return image_ ? image_->Handle : gdi::HENHMETAFILE();
}

uint16_t TMetafile::Inch() const {
  return image_ ? image_->Inch : 0;
}

bool TMetafile::IsEnhancedStream(TStream& stream) {
  const int32_t start = stream.CurrentPosition();
  if (Remaining(stream) <= kEmfProbe) return false;
  uint8_t probe[kEmfProbe];
  const int32_t got = stream.Read(probe, kEmfProbe);
  // Rewinds before the verdict, because the reader chosen next starts again from the header's
  // first byte.
  stream.MoveToPosition(start);
  return got == kEmfProbe && Le32(probe) == 1 && Le32(probe + 40) == kEmfSignature;
}

void TMetafile::ReadEnhanced(TStream& stream) {
  NewImage();
  uint8_t head[kEmfProbe];
  stream.ReadExact(head, kEmfProbe);
  const uint32_t total = Le32(head + 48);
  // The order of the tests matters: a total of 60 must fail the lower limit first, since 60 - 100
  // in unsigned arithmetic would wrap to a huge number. The last test subtracts the 100 bytes
  // already taken from the stream.
  if (Le32(head + 40) != kEmfSignature || total <= static_cast<uint32_t>(kEmfProbe) ||
      total > gdi::kMaxMetafileBytes ||
      total - kEmfProbe > static_cast<uint32_t>(Remaining(stream)))
    AbortOperation();
  std::vector<uint8_t> bytes(total);
  std::copy(head, head + kEmfProbe, bytes.begin());
  stream.ReadExact(bytes.data() + kEmfProbe, static_cast<int32_t>(total - kEmfProbe));
  const gdi::HENHMETAFILE handle = gdi::SetEnhMetaFileBits(total, bytes.data());
  if (!handle) AbortOperation();
  image_->Handle = handle;
  image_->Inch = 0;
  const uint8_t* frame = bytes.data() + 24;
  // The frame is left, top, right, bottom, four bytes each, so the width pairs offsets 0 and 8 and
  // the height 4 and 12.
  image_->Width = Extent(static_cast<int32_t>(Le32(frame)), static_cast<int32_t>(Le32(frame + 8)));
  image_->Height =
      Extent(static_cast<int32_t>(Le32(frame + 4)), static_cast<int32_t>(Le32(frame + 12)));
  Enhanced = true;
}

void TMetafile::ReadWindowsMetafile(TStream& stream, int32_t length) {
  NewImage();
  if (length <= 0 || length > Remaining(stream) ||
      static_cast<size_t>(length) > gdi::kMaxMetafileBytes)
    AbortOperation();
  bool placeable = false;
  uint8_t header[kPlaceableHeaderSize];
  if (length >= kPlaceableHeaderSize) {
    stream.ReadExact(header, kPlaceableHeaderSize);
    // The key alone decides. Without it the 22 bytes are already records, so the stream steps back
    // over them.
    placeable = Le32(header) == kPlaceableKey;
    if (placeable)
      length -= kPlaceableHeaderSize;
    else
      stream.Seek(-kPlaceableHeaderSize, soFromCurrent);
  }
  TMetafileImage& m = *image_;
  if (placeable) {
    const uint16_t units = Le16(header + 14);
    // Zero units are measured as 96, but Inch stays 0, so the pixel size then comes from the
    // reference device instead of the screen.
    const int32_t perInch = units ? units : 96;
    m.Inch = units;
    // Box corners are signed: left -100 and right 860 give 960 units, which at 96 per inch is
    // 25400, or 254 mm.
    const auto s16 = [&header](int at) { return static_cast<int16_t>(Le16(header + at)); };
    m.Width = MulDiv(int32_t{s16(10)} - s16(6), kHundredthMmPerInch, perInch);
    m.Height = MulDiv(int32_t{s16(12)} - s16(8), kHundredthMmPerInch, perInch);
  } else {
    m.Inch = 96;
    const TMetafileExtent expected = MetafileExpectedExtent();
    if (expected.Width > 0 && expected.Height > 0) {
      // The inner step turns EMU into 0.01 mm, the outer one scales by 100/96: 914400 EMU gives
      // 2540, then about 2646.
      m.Width = MulDiv(MulDiv(kHundredthMmPerInch, expected.Width, kEmuPerInch), 100, 96);
      m.Height = MulDiv(MulDiv(kHundredthMmPerInch, expected.Height, kEmuPerInch), 100, 96);
    } else {
      // With no size known the picture becomes a square of about 2646, which is 100 pixels at 96
      // per inch.
      m.Width = MulDiv(kHundredthMmPerInch, 100, 96);
      m.Height = m.Width;
    }
  }
  // Catches a stream that holds a placeable header and no records after it.
  if (length <= 0) AbortOperation();
  std::vector<uint8_t> records(static_cast<size_t>(length));
  stream.ReadExact(records.data(), length);
  gdi::METAFILEPICT picture;
  picture.mm = gdi::MM_ANISOTROPIC;
  // The records of an anisotropic metafile carry no physical size, so the conversion is told the
  // one worked out above, in 0.01 mm.
  picture.xExt = m.Width;
  picture.yExt = m.Height;
  const gdi::HENHMETAFILE handle = gdi::SetWinMetaFileBits(
      static_cast<uint32_t>(records.size()), records.data(), gdi::HDC(), &picture);
  if (!handle) AbortOperation();
  m.Handle = handle;
  Enhanced = false;
}

void TMetafile::LoadFromStream(TStream& stream) {
  try {
    if (IsEnhancedStream(stream))
      ReadEnhanced(stream);
    else
      ReadWindowsMetafile(stream, Remaining(stream));
  } catch (...) {
    // A reader may fail after it has set sizes or the inch; a fresh image discards such a
    // half-filled state.
    NewImage();
    throw;
  }
  PaletteModified = bool(Palette());
  Changed();
}

void TMetafile::ReadStoredData(TStream& stream) {
  int32_t length = 0;
  stream.ReadExact(&length, 4);
  try {
    if (length <= 4) {
      NewImage();
    } else if (IsEnhancedStream(stream)) {
      ReadEnhanced(stream);
    } else {
      // The stored length counts its own four bytes, which are already read. The EMF branch goes
      // by the total in its own header instead.
      ReadWindowsMetafile(stream, length - 4);
    }
  } catch (...) {
    NewImage();
    throw;
  }
  PaletteModified = bool(Palette());
  Changed();
}

void TMetafile::LoadFromBytes(const uint8_t* data, size_t size) {
  // The stream's size is a signed 32-bit number, so a larger block is refused before the cast
  // could cut it short.
  if (size > static_cast<size_t>(INT32_MAX)) AbortOperation();
  TResourceStream stream(data, static_cast<int32_t>(size));
  LoadFromStream(stream);
}

void TMetafile::SaveToStream(TStream& stream) {
  if (!image_) return;
  if (Enhanced)
    WriteEnhanced(stream);
  else
    WriteWindowsMetafile(stream);
}

void TMetafile::WriteEnhanced(TStream& stream) {
  if (!image_ || !image_->Handle) return;
  const uint32_t size = gdi::GetEnhMetaFileBits(image_->Handle, 0, nullptr);
  if (size == 0 || size > static_cast<uint32_t>(INT32_MAX)) return;
  std::vector<uint8_t> bytes(size);
  gdi::GetEnhMetaFileBits(image_->Handle, size, bytes.data());
  stream.WriteExact(bytes.data(), static_cast<int32_t>(size));
}

void TMetafile::WriteWindowsMetafile(TStream& stream) {
  if (!image_ || !image_->Handle) return;
  const gdi::HDC screen = ScreenContext();
  const uint32_t size =
      gdi::GetWinMetaFileBits(image_->Handle, 0, nullptr, gdi::MM_ANISOTROPIC, screen);
  // The limit leaves room for the 22 header bytes, so the sum still fits the signed length passed
  // to WriteExact.
  if (size == 0 || size > static_cast<uint32_t>(INT32_MAX) - kPlaceableHeaderSize) return;
  std::vector<uint8_t> bytes(kPlaceableHeaderSize + size_t{size});
  if (gdi::GetWinMetaFileBits(image_->Handle, size, bytes.data() + kPlaceableHeaderSize,
                              gdi::MM_ANISOTROPIC, screen) != size)
    return;
  // The box is in the header's own units, so that a picture read back keeps its size; at the
  // screen's 96 units per inch it is the pixel size.
  const int32_t units = image_->Inch ? image_->Inch : 96;
  // The box fields are signed 16-bit, hence the clamp: 25400 at 96 units gives 960, while 1000000
  // would give about 37795 and is stored as 32767.
  const auto box = [units](int32_t hundredthsMm) {
    return static_cast<uint16_t>(
        std::clamp(MulDiv(hundredthsMm, units, kHundredthMmPerInch), 0, int32_t{INT16_MAX}));
  };
  uint8_t* h = bytes.data();
  Put32(h, kPlaceableKey);
  Put16(h + 4, 0);
  // Left and top are zero, so right and bottom directly hold the width and height.
  Put16(h + 6, 0);
  Put16(h + 8, 0);
  Put16(h + 10, box(image_->Width));
  Put16(h + 12, box(image_->Height));
  Put16(h + 14, static_cast<uint16_t>(units));
  Put32(h + 16, 0);
  // Written last, because it sums up all the fields above.
  Put16(h + 20, PlaceableChecksum(h));
  stream.WriteExact(bytes.data(), static_cast<int32_t>(bytes.size()));
}

// ---- Conversions ----

void MetafileToBitmap(gdi::HENHMETAFILE metafile, TBitmap& bitmap, int32_t width, int32_t height) {
  const gdi::ENHMETAHEADER header = HeaderOf(metafile);
  // A zero width takes both sides from the frame, whatever the height. Each is at least 1, so a
  // very thin picture still gives a bitmap.
  if (width == 0) {
    const TRect& f = header.rclFrame;
    const auto side = [](int32_t low, int32_t high, int32_t pixels, int32_t mm) {
      return std::max(MulDiv(Extent(low, high), pixels, mm * 100), 1);
    };
    width = side(f.Left, f.Right, header.szlDevice.cx, header.szlMillimeters.cx);
    height = side(f.Top, f.Bottom, header.szlDevice.cy, header.szlMillimeters.cy);
  }
  // Checked before the bitmap is sized, and in 64 bits: 65536 x 65536 would overflow a 32-bit
  // product.
  if (width <= 0 || height <= 0 || int64_t{width} * height > MaxPicturePixels()) AbortOperation();
  // Played in 24 bits so that drawing is not bound to a palette; the reduction at the end then
  // works from the colours actually used.
  bitmap.ApplyPixelFormat(pf24bit);
  bitmap.ApplySize(width, height);
  TCanvas& canvas = bitmap.Canvas();
  const gdi::HDC dc = canvas.ReadyHandle();
  TRect clip;
  gdi::GetClipBox(dc, &clip);
  // A metafile paints only its own shapes, so the background has to be laid down first.
  gdi::FillRect(dc, &clip, gdi::HBRUSH(gdi::GetStockObject(gdi::WHITE_BRUSH)));
  // Inclusive, as TMetafile::Draw plays.
  const TRect play{0, 0, width - 1, height - 1};
  gdi::PlayEnhMetaFile(dc, metafile, &play);
  // The drawing went straight to the device context, so the canvas has to be told that its content
  // changed.
  canvas.Changed();
  StoreAsPaletteBitmap(bitmap);
}

gdi::HBITMAP MetafileToBitmapHandle(gdi::HENHMETAFILE metafile, int32_t width, int32_t height) {
  try {
    TBitmap bitmap;
    MetafileToBitmap(metafile, bitmap, width, height);
    gdi::DIBSECTION dib = bitmap.Image().Dib;
    const gdi::HPALETTE palette = bitmap.Palette();
    // A copy is returned because the local bitmap takes its own handle with it when it goes out of
    // scope.
    return CopyBitmapHandle(bitmap.HandleValue(), palette, palette, dib, nullptr);
  } catch (...) {
    return gdi::HBITMAP();
  }
}

void MetafileToJpeg(gdi::HENHMETAFILE metafile, TJPEGImage& jpeg, int32_t width, int32_t height) {
  TBitmap bitmap;
  MetafileToBitmap(metafile, bitmap, width, height);
  jpeg.Assign(&bitmap);
}

gdi::HENHMETAFILE BitmapToMetafile(TBitmap& bitmap) {
  TMetafile metafile;
  const int32_t width = bitmap.WidthValue(), height = bitmap.HeightValue();
  // Without a handle this is stored as the pending pixel size, so it has to come before the
  // recording starts.
  metafile.ApplySize(width, height);
  {
    // The inner block ends the canvas before DetachHandle runs: the picture gets its metafile
    // through AttachHandle only once the recording is finished.
    TMetafileCanvas canvas(&metafile, gdi::HDC());
    if (bitmap.TransparentValue()) {
      canvas.Brush().ApplyColor(0x00FFFFFF);
      const TRect all{0, 0, width, height};
      canvas.CopyTransparent(all, &bitmap, all, bitmap.TransparentColorValue());
    } else {
      canvas.DrawGraphic(0, 0, &bitmap);
    }
  }
  return metafile.DetachHandle();
}

}  // namespace qv
