// Measuring with the document's fonts, and the page measures that box layout, pagination and
// page arrangement share.
//
// Layout measures in one process-wide context, the shared surface's device context. A font
// for measuring is selected at eight times its pixel size (the format's size went through
// TwipsToLayoutX), so that the widths the font gives are layout units.
#pragma once

#include <cstdint>

#include "document/model/Document.h"
#include "document/model/FontManager.h"

namespace qv {

// Flags of SelectFormatFont.
enum TSelectFontFlag : uint32_t {
  sffZoomed = 1,        // the zoomed size (else the size at 100 %)
  sffKerning = 2,       // load the kerning pairs when the format asks for kerning
  sffScript = 4,        // a smaller second font for super- and subscript
  sffSmallCaps = 8,     // small capitals at 80 %
  sffIntoContext = 0x10,  // select the font into the measuring context
};

// The measuring context: the shared surface's device context (InitSharedResources makes it;
// before that layout makes its own on first use).
gdi::HDC MeasuringContext();
// The installed font manager; until start-up installs one, layout makes and installs one on
// first need.
TFontManager& MeasuringFontManager();

// Makes the font of the format current (flags above) and returns it. The full-size font's
// ascent and descent are kept as the measuring context's (also when a script font follows).
TSharedFont* SelectFormatFont(TDoc& doc, const TCharFormat& format, uint32_t flags);
int32_t MeasuringFullAscent();
int32_t MeasuringFullDescent();

// Margins of a page by its parity: twips and pixels at the zoom; mirrored margins exchange
// left and right on odd page indexes (even page numbers).
struct TPageMargins {
  int32_t LeftTwips = 0;
  int32_t RightTwips = 0;
  int32_t LeftPixels = 0;
  int32_t RightPixels = 0;
};
void PageMarginsForParity(const TDoc& doc, const TPageSetup& setup, int32_t pageIndex,
                          TPageMargins& out);

// The draft views' left margin and text width in twips, cached while flag 151 is set; a
// change sets flag 25.
void NormalViewTextMetrics(TDoc& doc, int32_t& left, int32_t& textWidth);

}  // namespace qv
