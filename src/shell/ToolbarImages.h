// Toolbar images and button metrics.
//
// The resource TOOLBARIMAGES (type "PNG") is a strip 24 pixels high of 442 images 24 x 24,
// image i at x = 24 i, drawn on white; TOOLBARIMAGECOMMANDS holds one little-endian signed
// 32-bit entry per image, increasing: entry 0 is a placeholder never found, 1 to 393 command
// ids, then the separator and row break, the Control Board's page buttons, the scroll buttons,
// the split buttons' arrow and, as the last 33, the glyphs 1000000000 and up of the program's
// own controls. A few ids share another id's image (the alias table).
//
// SetToolbarImageSize picks the image size S (20, 24, 28 by button size), the button size B,
// the spacing M, the arrow width D and the arrow glyph width G, all scaled to the screen, and
// sizes the strip in use, whose images are made when first read: command images resampled to
// S x S, the glyphs only to the screen's resolution, every image at x = index x S. A command
// image named in the table TOOLBARICONS (type TOOLBARICONS: "ID<TAB>name name ..." lines)
// whose standard icon name the desktop's icon theme has is replaced by the theme's picture,
// looked up at the largest usual theme size that fits S (16 for small buttons, 24 for normal
// ones at 96 pixels per inch) and centred in its cell on white; the others keep the program's
// own art. The toolbar colours follow the active toolbar settings' background.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/ScreenScaled.h"
#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"

namespace qv {

class TBitmap;

inline constexpr int32_t kToolbarDropDownArrow = 151130;
inline constexpr int32_t kFirstControlGlyph = 1000000000;
inline constexpr int32_t kControlGlyphCount = 33;

struct TToolbarMetrics {
  int32_t ImageSize = 0;        // S
  int32_t ButtonSize = 0;       // B
  int32_t Spacing = 0;          // M
  int32_t ArrowWidth = 0;       // D
  int32_t ArrowGlyphWidth = 0;  // G
};
const TToolbarMetrics& ToolbarMetrics();

// The 28 split-button commands (a button with a separate drop-down part).
const std::vector<int32_t>& DropDownCommands();
bool IsDropDownCommand(int32_t id);
// The entries of TOOLBARIMAGECOMMANDS.
const std::vector<int32_t>& ToolbarImageCommands();

// The image index of the id (aliases replaced), -1 when it has none.
int32_t ToolbarImageIndex(int32_t id);
// The lines of a TOOLBARICONS text: (id, names) for each well-formed line (a positive id, a
// tab, one or more names without "/"); comments, blank and malformed lines are left out.
std::vector<std::pair<int32_t, std::vector<std::string>>> ParseToolbarIconNames(std::string_view text);
// The standard icon names of an image id (aliases replaced), empty when it has none.
std::vector<std::string> ToolbarIconNames(int32_t id);
// Rebuilds the metrics and the strip, then the colours.
void SetToolbarImageSize(bool compact, uint8_t buttonSize);
// Calls SetToolbarImageSize with the active toolbar settings' spacing and button size.
void SetToolbarImageSizeFromSettings();
// The strip in use (24-bit, S x 442 wide); empty before the first SetToolbarImageSize. Its
// images are made when first asked for (the resource decoded, resampled, the theme's picture
// looked up), so a reader asks for the columns it reads: ToolbarImagesAt makes the images of
// columns [left, left + width) ready, ToolbarImages every one.
TBitmap& ToolbarImages();
TBitmap& ToolbarImagesAt(int32_t left, int32_t width);
void PrepareToolbarColumns(int32_t left, int32_t width);
// Makes the bitmap 24-bit and S x S and copies the id's image into it (nothing copied when
// the id has no image).
void DrawToolbarImage(int32_t id, TBitmap& bitmap);

// Toolbar colours: the stored background's channels, its darkness k (0 white, 1 black) and
// the effective background (lightened toward white) with a solid brush of it.
struct TToolbarColors {
  uint8_t R = 255, G = 255, B = 255;
  float Darkness = 0.0f;
  TColorRef BackColor = 0xFFFFFF;
  gdi::HBRUSH BackBrush{};
};
const TToolbarColors& ToolbarColors();
// Recomputes the colours from the active settings' background; nothing without a manager.
void UpdateToolbarColors();
// The colours of a background colour (the computation UpdateToolbarColors stores).
TToolbarColors ToolbarColorsFor(TColorRef background);

// Pixel constants that follow the screen's resolution (foundation/ScreenScaled.h): the other
// units register theirs where they live; InitToolbarUnit scales them all once.
// The toolbar unit's own constants (widths of the toolbar tables, the combo boxes' list
// margin) are registered by this call, made once at start-up before any window exists.
void InitToolbarUnit();
void DoneToolbarUnit();
// The margin added to a toolbar combo box's dropped list (12 at 96 pixels per inch).
int32_t ToolbarComboListMargin();

}  // namespace qv
