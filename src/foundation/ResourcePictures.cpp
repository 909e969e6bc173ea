/*
 * Loads PNG and JPEG resources into pictures and cuts small glyphs out of one shared strip kept in
 * a service slot. LoadSharedGlyphs fills the slot, GlyphFromStrip draws from it through CutGlyph,
 * and FreeSharedGlyphs empties it and deletes the strip. While the slot is empty, a glyph comes
 * out as plain background.
 */
#include "foundation/ResourcePictures.h"

#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "foundation/JpegImage.h"
#include "foundation/Picture.h"
#include "foundation/Resample.h"
#include "foundation/ServiceSlot.h"
#include "foundation/Streams.h"

namespace qv {

QV_SERVICE_SLOT(TBitmap*, SharedGlyphs)

void LoadPngResource(std::string_view name, TGraphic& picture) {
  TResourceStream stream(name, "PNG");
  picture.LoadFromStream(stream);
}

void LoadJpegResource(std::string_view name, TJPEGImage& picture) {
  TResourceStream stream(name, "JPEG");
  picture.LoadFromStream(stream);
}

bool LoadSharedGlyphs() {
  const TGraphicClass* png = FileFormats().FindByExtension("png");
  if (!png || SharedGlyphs()) return false;
  std::unique_ptr<TGraphic> graphic = png->Create();
  auto* strip = dynamic_cast<TBitmap*>(graphic.get());
  if (!strip) return false;
  try {
    LoadPngResource("SHAREDGLYPHS", *strip);
  } catch (const Exception&) {
    return false;  // an absent or unreadable strip leaves none
  }
  if (strip->IsEmpty()) return false;
  // The early returns after Create leave the graphic to the unique_ptr, which deletes it; only a
  // loaded strip is handed to the slot.
  graphic.release();
  SetSharedGlyphs(strip);
  return true;
}

void FreeSharedGlyphs() {
  delete SetSharedGlyphs(nullptr);
}

namespace {

void CutGlyph(TBitmap& target, int32_t x, int32_t width, TColorRef background) {
  target.ApplySize(width, 16);
  TCanvas& canvas = target.Canvas();
  canvas.Brush().ApplyColor(background);
  canvas.FillRectangle({0, 0, width, 16});
  if (TBitmap* strip = SharedGlyphs())
    canvas.CopyTransparent({0, 0, width, 16}, strip, {x, 0, x + width, 16},
                           kGlyphStripTransparent);
}

}  // namespace

void GlyphFromStrip(int32_t index, TBitmap& bitmap, TColorRef background) {
  bitmap.ApplyPixelFormat(pf24bit);
  const int32_t width = index < 25 ? 16 : 21;
  // 125 is 25 * (21 - 16), which joins the two cell widths without a gap: glyph 24 ends at 400 and
  // glyph 25 starts at 21 * 25 - 125 = 400.
  const int32_t x = index < 25 ? 16 * index : 21 * index - 125;
  if (ScaleByScreenDpi(96) == 96) {
    CutGlyph(bitmap, x, width, background);
    return;
  }
  TBitmap cell;
  cell.ApplyPixelFormat(pf24bit);
  CutGlyph(cell, x, width, background);
  bitmap.ApplySize(ScaleByScreenDpi(width), ScaleByScreenDpi(16));
  cell.ResampleInto(bitmap, true);
}

}  // namespace qv
