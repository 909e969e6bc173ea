// The free routines of bitmaps and palettes: copying a bitmap into a new format, masks,
// palettes from colour tables, DIB headers and sizes, and the system palette.
#include <algorithm>
#include <cstring>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/Exceptions.h"
#include "platform/gdi/Gdi.h"

namespace qv {

namespace {

// Copies bitmaps into other pixel formats, builds masks from them, and moves colours between
// palettes, DIB colour tables and headers. Much of the work goes through a temporary memory DC: a
// bitmap is selected, read or drawn, then deselected before the DC is deleted. Callers who want
// raw DIB data ask GetDibSizes for the buffer sizes first, then pass buffers to GetDibBits; both
// rely on GetDibInfoHeader, so they agree when given the same colour count. The one piece of
// shared state is gSystemPalette, created on first use and protected from DeletePaletteHandle.
gdi::HPALETTE gSystemPalette;

// The colour table of a DIB section (its used entries); empty for other bitmaps.
std::vector<gdi::RGBQUAD> DibColorTable(gdi::HBITMAP dib) {
  std::vector<gdi::RGBQUAD> table(256);
  // GDI lets a bitmap be selected into one DC at a time, so this has to come before SelectObject.
  FreeBitmapCanvasesOf(dib);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, dib);
  // The colour table can only be read through a DC that holds the DIB section. A failed selection
  // gives a count of 0 and so an empty result.
  const uint32_t n = old ? gdi::GetDIBColorTable(dc, 0, 256, table.data()) : 0;
  if (old) gdi::SelectObject(dc, old);
  gdi::DeleteDC(dc);
  table.resize(n);
  return table;
}

// What GetDIBits reports as the colour table of a bitmap read at bits per pixel.
std::vector<gdi::RGBQUAD> ReportedColorTable(gdi::HBITMAP bitmap, int bits) {
  auto info = std::make_unique<gdi::BITMAPINFO>();
  info->bmiHeader.biBitCount = static_cast<uint16_t>(bits);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  // Without a pixel buffer GetDIBits fills in only the header and colours, so no scan lines are
  // requested.
  const bool ok = gdi::GetDIBits(dc, bitmap, 0, 0, nullptr, info.get(), gdi::DIB_RGB_COLORS) != 0;
  gdi::DeleteDC(dc);
  if (!ok) return {};
  return std::vector<gdi::RGBQUAD>(info->bmiColors, info->bmiColors + (1 << bits));
}

}  // namespace

// A result of 0 means that the depth has no colour table, as with 16, 24 and 32 bits.
int32_t BitsPerPixelToColors(int32_t bits) {
  switch (bits) {
    case 1:
      return 2;
    case 4:
      return 16;
    case 8:
      return 256;
    default:
      return 0;
  }
}

// Rounds a row up to a multiple of alignment, which is in bits, not bytes. Ten pixels at 24 bits
// are 240 bits; with alignment 32 they become 256 bits, so 32 bytes. The product is formed in 64
// bits so that wide rows don't overflow before the division.
int32_t BytesPerScanLine(int32_t pixels, int32_t bitsPerPixel, int32_t alignment) {
  const int64_t bits = int64_t{pixels} * bitsPerPixel;
  const int64_t aligned = (bits + alignment - 1) / alignment * alignment;
  return static_cast<int32_t>(aligned / 8);
}

bool IsMonochromeDib(const gdi::DIBSECTION& dib) {
  return dib.dsBm.bmPlanes == 1 && dib.dsBm.bmBitsPixel == 1;
}

// Fills in default channel masks only for a BI_BITFIELDS header whose first mask is still zero, so
// masks already set are kept. 16 bits get the 5-6-5 layout, 32 bits get 8-8-8; other depths are
// left alone.
void FixDibBitfields(gdi::BITMAPINFOHEADER& header, uint32_t* masks) {
  if (header.biCompression != gdi::BI_BITFIELDS || masks[0] != 0) return;
  if (header.biBitCount == 16) {
    masks[0] = 0xF800;
    masks[1] = 0x07E0;
    masks[2] = 0x001F;
  } else if (header.biBitCount == 32) {
    masks[0] = 0xFF0000;
    masks[1] = 0xFF00;
    masks[2] = 0xFF;
  }
}

void FixDibBitfields(gdi::DIBSECTION& dib) {
  FixDibBitfields(dib.dsBmih, dib.dsBitfields);
}

// Works in place on 4-byte entries. RGBQUAD stores blue first and PALETTEENTRY red first, so bytes
// 0 and 2 trade places and green stays: 10 20 30 becomes 30 20 10. The fourth byte is cleared
// because it holds flags in a palette entry.
void RGBQuadsToPaletteEntries(void* entries, int32_t count) {
  auto* p = static_cast<uint8_t*>(entries);
  for (int32_t i = 0; i < count; ++i, p += 4) {
    std::swap(p[0], p[2]);
    p[3] = 0;
  }
}

std::vector<gdi::PALETTEENTRY> SystemPaletteEntries() {
  static const uint8_t rgb[16][3] = {
      {0, 0, 0},       {0x80, 0, 0},    {0, 0x80, 0},    {0x80, 0x80, 0},
      {0, 0, 0x80},    {0x80, 0, 0x80}, {0, 0x80, 0x80}, {0x80, 0x80, 0x80},
      {0xC0, 0xC0, 0xC0}, {0xFF, 0, 0}, {0, 0xFF, 0},    {0xFF, 0xFF, 0},
      {0, 0, 0xFF},    {0xFF, 0, 0xFF}, {0, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF}};
  // The screen is a true-colour device without a palette: the fixed colours hold.
  std::vector<gdi::PALETTEENTRY> entries(16);
  for (int i = 0; i < 16; ++i) entries[i] = {rgb[i][0], rgb[i][1], rgb[i][2], 0};
  return entries;
}

void InitSystemPalette() {
  // Makes repeated calls harmless. If creation failed, the handle is still null and the next call
  // tries again.
  if (gSystemPalette) return;
  auto log = std::make_unique<gdi::LOGPALETTE>();
  const std::vector<gdi::PALETTEENTRY> entries = SystemPaletteEntries();
  log->palNumEntries = static_cast<uint16_t>(entries.size());
  std::copy(entries.begin(), entries.end(), log->palPalEntry);
  gSystemPalette = gdi::CreatePalette(log.get());
}

gdi::HPALETTE SystemPalette() {
  InitSystemPalette();
  return gSystemPalette;
}

// SystemPalette hands the same handle to every caller, so a request to delete it is ignored, as is
// a null handle.
void DeletePaletteHandle(gdi::HPALETTE palette) {
  if (palette && palette != gSystemPalette) gdi::DeleteObject(palette);
}

// Returns a new handle that the caller owns, or null for a null or empty palette. A copy of the
// system palette is an ordinary palette, which DeletePaletteHandle does delete.
gdi::HPALETTE CopyPaletteHandle(gdi::HPALETTE palette) {
  if (!palette) return gdi::HPALETTE();
  uint16_t count = 0;
  // For a palette, GetObject yields just a 16-bit entry count, not the colours.
  if (!gdi::GetObject(palette, sizeof(count), &count) || count == 0) return gdi::HPALETTE();
  auto log = std::make_unique<gdi::LOGPALETTE>();
  log->palNumEntries = std::min<uint16_t>(count, 256);
  gdi::GetPaletteEntries(palette, 0, log->palNumEntries, log->palPalEntry);
  return gdi::CreatePalette(log.get());
}

std::vector<gdi::RGBQUAD> PaletteEntriesOf(gdi::HPALETTE palette, int32_t maxEntries) {
  std::vector<gdi::RGBQUAD> out;
  uint16_t count = 0;
  if (!palette || !gdi::GetObject(palette, sizeof(count), &count) || count == 0) return out;
  // A negative maxEntries is raised to 0 first; cast directly to unsigned it would become a huge
  // limit.
  const uint32_t n = std::min<uint32_t>(count, static_cast<uint32_t>(std::max(maxEntries, 0)));
  std::vector<gdi::PALETTEENTRY> entries(n);
  gdi::GetPaletteEntries(palette, 0, n, entries.data());
  for (const gdi::PALETTEENTRY& e : entries) out.push_back({e.peBlue, e.peGreen, e.peRed, 0});
  return out;
}

// Explicit colours win over the bitmap: when colors is given, dib is not consulted, even if count
// is 0. No colours from either source gives a null handle.
gdi::HPALETTE PaletteFromDib(gdi::HBITMAP dib, const gdi::RGBQUAD* colors, int32_t count) {
  std::vector<gdi::RGBQUAD> table;
  if (colors) {
    table.assign(colors, colors + std::clamp(count, 0, 256));
  } else if (dib) {
    table = DibColorTable(dib);
  }
  if (table.empty()) return gdi::HPALETTE();
  auto log = std::make_unique<gdi::LOGPALETTE>();
  log->palNumEntries = static_cast<uint16_t>(std::min<size_t>(table.size(), 256));
  for (uint16_t i = 0; i < log->palNumEntries; ++i)
    log->palPalEntry[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
  return gdi::CreatePalette(log.get());
}

// Changes only the colour table; the pixel indexes stay as they are, so the picture takes on the
// new colours. An empty palette leaves the DIB untouched.
void CopyPaletteToDib(gdi::HBITMAP dib, gdi::HPALETTE palette) {
  const std::vector<gdi::RGBQUAD> table = PaletteEntriesOf(palette, 256);
  if (!dib || table.empty()) return;
  FreeBitmapCanvasesOf(dib);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, dib);
  if (old) {
    gdi::SetDIBColorTable(dc, 0, static_cast<uint32_t>(table.size()), table.data());
    gdi::SelectObject(dc, old);
  }
  gdi::DeleteDC(dc);
}

void SetHalftoneStretchMode(gdi::HDC dc) {
  TPoint origin;
  gdi::GetBrushOrgEx(dc, &origin);
  gdi::SetStretchBltMode(dc, gdi::HALFTONE);
  // GDI expects the brush origin to be set again after HALFTONE mode is chosen, or brushes may be
  // misaligned; the origin read beforehand is put back.
  gdi::SetBrushOrgEx(dc, origin.X, origin.Y, nullptr);
}

// dib is both request and result: its fields choose the format and size, and on success it is
// refilled from the new bitmap. A header of at least 40 bytes asks for a DIB section, one plane
// with one bit for a monochrome bitmap, and anything else for a screen-compatible one. Without a
// source the result is just the background fill. The caller owns the returned handle; a zero width
// or height gives null and leaves dib unchanged.
gdi::HBITMAP CopyBitmapHandle(gdi::HBITMAP source, gdi::HPALETTE sourcePalette,
                              gdi::HPALETTE newPalette, gdi::DIBSECTION& dib, TCanvas* canvas) {
  const int32_t width = dib.dsBm.bmWidth;
  const int32_t height = dib.dsBm.bmHeight;
  if (width == 0 || height == 0) return gdi::HBITMAP();

  gdi::DIBSECTION src;
  bool sourceIsDib = false;
  if (source) {
    FreeBitmapCanvasesOf(source);
    const int size = gdi::GetObject(source, sizeof(src), &src);
    if (size < static_cast<int>(sizeof(gdi::BITMAP))) AbortOperation();
    // GetObject fills a whole DIBSECTION only for DIB sections; a device-dependent bitmap returns
    // the smaller BITMAP part.
    sourceIsDib = size >= static_cast<int>(sizeof(gdi::DIBSECTION));
  }

  gdi::HBITMAP result;
  void* bits = nullptr;
  if (dib.dsBmih.biSize >= 40) {
    auto info = std::make_unique<gdi::BITMAPINFO>();
    info->bmiHeader = dib.dsBmih;
    info->bmiHeader.biSize = 40;
    const int bitCount = info->bmiHeader.biBitCount;
    if (bitCount <= 8) {
      std::vector<gdi::RGBQUAD> table;
      // This test precedes the palette choice, so a monochrome DIB not made from another DIB gets
      // black as index 0 and white as index 1, even when newPalette is given.
      if (bitCount == 1 && !sourceIsDib) {
        table = {{0, 0, 0, 0}, {0xFF, 0xFF, 0xFF, 0}};
      } else if (newPalette) {
        table = PaletteEntriesOf(newPalette, 1 << bitCount);
      } else if (source) {
        table = sourceIsDib ? DibColorTable(source) : ReportedColorTable(source, bitCount);
        // A 256-colour source going to 4 bits would bring more entries than the new depth can
        // index, so the table is cut to 16.
        if (table.size() > (size_t{1} << bitCount)) table.resize(size_t{1} << bitCount);
      }
      std::copy(table.begin(), table.end(), info->bmiColors);
      info->bmiHeader.biClrUsed = static_cast<uint32_t>(table.size());
    } else if ((bitCount == 16 || bitCount == 32) &&
               info->bmiHeader.biCompression == gdi::BI_BITFIELDS) {
      FixDibBitfields(info->bmiHeader, dib.dsBitfields);
      for (int i = 0; i < 3; ++i) gdi::SetDibMask(*info, i, dib.dsBitfields[i]);
    }
    // The size in the incoming header may belong to another format, so it is cleared and GDI works
    // it out.
    info->bmiHeader.biSizeImage = 0;
    result = gdi::CreateDIBSection(gdi::HDC(), info.get(), gdi::DIB_RGB_COLORS, &bits);
    if (!result) AbortOperation();
    // With equal dimensions and no colour table, GetDIBits converts the pixels straight into the
    // new section, and the palettes and canvas are not used. The height is compared as an absolute
    // value because a top-down DIB has a negative one.
    if (source && src.dsBm.bmWidth == info->bmiHeader.biWidth &&
        src.dsBm.bmHeight == std::abs(info->bmiHeader.biHeight) && bitCount > 8) {
      const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
      gdi::GetDIBits(dc, source, 0, static_cast<uint32_t>(src.dsBm.bmHeight), bits, info.get(),
                     gdi::DIB_RGB_COLORS);
      gdi::DeleteDC(dc);
      gdi::GetObject(result, sizeof(dib), &dib);
      return result;
    }
  } else if (dib.dsBm.bmPlanes == 1 && dib.dsBm.bmBitsPixel == 1) {
    result = gdi::CreateBitmap(width, std::abs(height), 1, 1, nullptr);
  } else {
    result = gdi::CreateCompatibleBitmap(gdi::GetScreenDC(), width, std::abs(height));
  }
  if (!result) AbortOperation();

  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ oldBitmap = gdi::SelectObject(dc, result);
  gdi::HPALETTE oldPalette;
  if (newPalette) {
    oldPalette = gdi::SelectPalette(dc, newPalette, false);
    gdi::RealizePalette(dc);
  }
  gdi::BITMAP made;
  gdi::GetObject(result, sizeof(made), &made);
  const TRect all{0, 0, made.bmWidth, made.bmHeight};
  if (canvas) {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(ResolveSysColor(canvas->Brush().ColorValue()));
    gdi::FillRect(dc, &all, brush);
    gdi::DeleteObject(brush);
    // When a monochrome source is blitted to a colour target, 0 bits take the target's text colour
    // and 1 bits its background colour.
    gdi::SetTextColor(dc, ResolveSysColor(canvas->Font().ColorValue()));
    gdi::SetBkColor(dc, ResolveSysColor(canvas->Brush().ColorValue()));
    // bits is set only for a DIB section, the one kind here with a colour table to change. Index 0
    // becomes the font colour and index 1 the brush colour.
    if (bits && made.bmBitsPixel == 1) {
      const TColorRef f = ResolveSysColor(canvas->Font().ColorValue());
      const TColorRef b = ResolveSysColor(canvas->Brush().ColorValue());
      // A colour value keeps red in its low byte while RGBQUAD starts with blue, so 0x00336699
      // becomes {0x33, 0x66, 0x99, 0}.
      const gdi::RGBQUAD two[2] = {
          {static_cast<uint8_t>(f >> 16), static_cast<uint8_t>(f >> 8), static_cast<uint8_t>(f), 0},
          {static_cast<uint8_t>(b >> 16), static_cast<uint8_t>(b >> 8), static_cast<uint8_t>(b), 0}};
      gdi::SetDIBColorTable(dc, 0, 2, two);
    }
  } else {
    gdi::PatBlt(dc, 0, 0, made.bmWidth, made.bmHeight, gdi::WHITENESS);
  }
  if (source) {
    const gdi::HDC sdc = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ oldSource = gdi::SelectObject(sdc, source);
    gdi::HPALETTE oldSourcePalette;
    if (sourcePalette) {
      oldSourcePalette = gdi::SelectPalette(sdc, sourcePalette, false);
      gdi::RealizePalette(sdc);
    }
    if (canvas) {
      gdi::SetTextColor(sdc, ResolveSysColor(canvas->Font().ColorValue()));
      // In the other direction, colour to monochrome, GDI looks at the source DC: pixels equal to
      // its background colour become 1, the rest 0.
      gdi::SetBkColor(sdc, ResolveSysColor(canvas->Brush().ColorValue()));
    }
    // Copies without scaling: a larger source is clipped, and a smaller one leaves the background
    // fill visible around it.
    gdi::BitBlt(dc, 0, 0, src.dsBm.bmWidth, src.dsBm.bmHeight, sdc, 0, 0, gdi::SRCCOPY);
    if (sourcePalette) gdi::SelectPalette(sdc, oldSourcePalette, true);
    gdi::SelectObject(sdc, oldSource);
    gdi::DeleteDC(sdc);
  }
  if (newPalette) gdi::SelectPalette(dc, oldPalette, true);
  // The result must be deselected before it is returned, or the caller could not select it into
  // another DC.
  gdi::SelectObject(dc, oldBitmap);
  gdi::DeleteDC(dc);
  gdi::GetObject(result, sizeof(dib), &dib);
  return result;
}

// Returns a one-bit mask, owned by the caller, with 1 where the bitmap has the given colour and 0
// elsewhere. It is null if the bitmap can't be queried or the mask can't be created.
gdi::HBITMAP CreateMonoMask(gdi::HBITMAP bitmap, gdi::HPALETTE palette, TColorRef color) {
  gdi::BITMAP info;
  if (!gdi::GetObject(bitmap, sizeof(info), &info)) return gdi::HBITMAP();
  const gdi::HBITMAP mask = gdi::CreateBitmap(info.bmWidth, info.bmHeight, 1, 1, nullptr);
  if (!mask) return mask;
  const gdi::HDC maskDc = gdi::CreateCompatibleDC(gdi::HDC());
  const gdi::HGDIOBJ oldMask = gdi::SelectObject(maskDc, mask);
  // No colour means that no pixel can match, so the mask is all 0 and the bitmap need not be
  // selected.
  if ((color & 0xFFFFFFFFu) == kColorNone) {
    gdi::PatBlt(maskDc, 0, 0, info.bmWidth, info.bmHeight, gdi::BLACKNESS);
  } else {
    FreeBitmapCanvasesOf(bitmap);
    const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
    const gdi::HGDIOBJ old = gdi::SelectObject(dc, bitmap);
    gdi::HPALETTE oldPalette;
    if (palette) {
      oldPalette = gdi::SelectPalette(dc, palette, false);
      gdi::RealizePalette(dc);
    }
    // This background colour is what the blit below compares against when it reduces colour to one
    // bit; the high byte is dropped to leave plain RGB.
    gdi::SetBkColor(dc, ResolveSysColor(color) & 0x00FFFFFF);
    gdi::BitBlt(maskDc, 0, 0, info.bmWidth, info.bmHeight, dc, 0, 0, gdi::SRCCOPY);
    if (palette) gdi::SelectPalette(dc, oldPalette, true);
    gdi::SelectObject(dc, old);
    gdi::DeleteDC(dc);
  }
  gdi::SelectObject(maskDc, oldMask);
  gdi::DeleteDC(maskDc);
  return mask;
}

// Describes the bitmap as it would be stored with the given number of colours: 2, 16 or 256 select
// 1, 4 or 8 bits, and other values keep the bitmap's own depth. Aborts when the handle is not a
// usable bitmap.
void GetDibInfoHeader(gdi::HBITMAP bitmap, gdi::BITMAPINFOHEADER& header, int32_t colors) {
  gdi::DIBSECTION ds;
  const int size = gdi::GetObject(bitmap, sizeof(ds), &ds);
  if (size < static_cast<int>(sizeof(gdi::BITMAP))) AbortOperation();
  if (size >= static_cast<int>(sizeof(gdi::DIBSECTION))) {
    header = ds.dsBmih;
  } else {
    header = gdi::BITMAPINFOHEADER();
    header.biWidth = ds.dsBm.bmWidth;
    header.biHeight = ds.dsBm.bmHeight;
  }
  switch (colors) {
    case 2:
      header.biBitCount = 1;
      break;
    case 16:
      header.biBitCount = 4;
      break;
    case 256:
      header.biBitCount = 8;
      break;
    default:
      // Device bitmaps may spread a pixel over planes, so the depth is the product: 4 planes of 1
      // bit make 4.
      header.biBitCount = static_cast<uint16_t>(ds.dsBm.bmPlanes * ds.dsBm.bmBitsPixel);
  }
  header.biPlanes = 1;
  // DIB rows are padded to 32 bits. A bitmap 10 wide and 20 high at 24 bits needs 32 * 20 = 640
  // bytes.
  if (header.biSizeImage == 0)
    header.biSizeImage = static_cast<uint32_t>(BytesPerScanLine(header.biWidth, header.biBitCount, 32)) *
                         static_cast<uint32_t>(std::abs(header.biHeight));
}

void GetDibSizes(gdi::HBITMAP bitmap, int32_t& infoHeaderSize, uint32_t& imageSize,
                 int32_t colors) {
  gdi::BITMAPINFOHEADER header;
  GetDibInfoHeader(bitmap, header, colors);
  if (header.biBitCount <= 8) {
    // The header is followed by 4 bytes per colour: 48 bytes in all for 1 bit, 1064 for 8 bits.
    infoHeaderSize = 40 + 4 * (1 << header.biBitCount);
  } else {
    // Compression other than BI_RGB adds three 4-byte channel masks after the 40-byte header.
    infoHeaderSize = header.biCompression == gdi::BI_RGB ? 40 : 52;
  }
  imageSize = header.biSizeImage;
}

// info must have room for the colour table or masks as well as the header, and bits for the image;
// GetDibSizes gives both sizes when called with the same colors. Returns false if no rows were
// copied.
bool GetDibBits(gdi::HBITMAP bitmap, gdi::HPALETTE palette, gdi::BITMAPINFO& info, void* bits,
                int32_t colors) {
  GetDibInfoHeader(bitmap, info.bmiHeader, colors);
  // GetDIBits requires that the bitmap is not selected into a DC during the call.
  FreeBitmapCanvasesOf(bitmap);
  const gdi::HDC dc = gdi::CreateCompatibleDC(gdi::HDC());
  gdi::HPALETTE old;
  if (palette) {
    old = gdi::SelectPalette(dc, palette, false);
    gdi::RealizePalette(dc);
  }
  const int rows = gdi::GetDIBits(dc, bitmap, 0, static_cast<uint32_t>(std::abs(info.bmiHeader.biHeight)),
                                  bits, &info, gdi::DIB_RGB_COLORS);
  if (palette) gdi::SelectPalette(dc, old, true);
  gdi::DeleteDC(dc);
  return rows != 0;
}

}  // namespace qv
