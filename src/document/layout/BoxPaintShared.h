// What the box painting files share. Internal to layout.
#pragma once

#include <cstdint>

#include "document/layout/Boxes.h"
#include "document/model/Document.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

// The intersection, or an empty rectangle at its corner.
TRect IntersectOrEmpty(const TRect& a, const TRect& b);
TColorRef PaletteColor(int element);
// On the device when printing (flag 3), else on the paint surface.
void FillBoxPixels(TDoc& doc, gdi::HDC dc, const TRect& rect, TColorRef color);
// A device fill with a palette entry's brush.
void FillWithPaletteBrush(gdi::HDC dc, const TRect& rect, int element);
// The page setup that governs the page; nullptr without sections.
const TPageSetup* PageSetupOfPage(TPage* page);

}  // namespace qv
