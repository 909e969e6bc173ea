// Pictures from the program's resources: PNG and JPEG resources, and the small glyphs cut from
// the shared glyph strip (the PNG resource "SHAREDGLYPHS": cells 16 pixels high; glyph i at
// x = 16 i, 16 wide, below 25, at x = 21 i - 125, 21 wide, from 25 on; the colour 0x008080
// marks transparent pixels).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/WinTypes.h"

namespace qv {

class TBitmap;
class TGraphic;
class TJPEGImage;

inline constexpr TColorRef kGlyphStripTransparent = 0x008080;

// The picture reads itself from the resource of type "PNG" (an empty stream when absent).
void LoadPngResource(std::string_view name, TGraphic& picture);
// The picture reads itself from the resource of type "JPEG" (empty when absent).
void LoadJpegResource(std::string_view name, TJPEGImage& picture);

// The shared glyph strip: loaded once by the drawing resources' start-up through the class
// registered for "png" (LoadSharedGlyphs; without such a class there is no strip), or
// installed directly (tests). The previous one is returned; the caller owns both.
TBitmap* SharedGlyphs();
TBitmap* SetSharedGlyphs(TBitmap* strip);
// Loads "SHAREDGLYPHS" when a "png" class is registered; true when a strip was installed
// (the caller frees it with FreeSharedGlyphs). An absent or unreadable strip installs none.
bool LoadSharedGlyphs();
void FreeSharedGlyphs();

// Glyph i of the strip into bitmap (made 24-bit), its transparent pixels showing background;
// at another screen resolution than 96 pixels per inch resampled with sharpening to the
// scaled size.
void GlyphFromStrip(int32_t index, TBitmap& bitmap, TColorRef background);

}  // namespace qv
