// Image lists: equally sized images with their masks, drawn by index.
//
// A list holds images of one size (cx x cy) in a device-compatible bitmap each, and, when it
// was made with ILC_MASK, a 1-bit mask per image: a 1 bit marks a transparent pixel, a 0 bit
// an opaque one. An image added without a mask is opaque everywhere. Images keep their indexes
// until one before them is removed; removing shifts the later ones down.
//
// Drawing (ImageList_DrawEx): ILD_MASK draws the mask itself (black opaque, white
// transparent). Otherwise the opaque pixels take the image; the transparent ones keep the
// target (ILD_TRANSPARENT, or a background of CLR_NONE) or take the background colour (an RGB
// colour, or CLR_DEFAULT meaning the list's own background, which is CLR_NONE until set).
// A list without masks draws its images opaque.
//
// Handles are never reused: a destroyed list's handle stays invalid. Every call with an
// invalid handle or an index out of range fails (-1, false or CLR_NONE) and changes nothing.
#pragma once

#include <cstdint>

#include "platform/gdi/GdiTypes.h"
#include "platform/theme/ThemeLibrary.h"
#include "platform/window/Window.h"

namespace qv::win {

using HIMAGELIST = theme::HIMAGELIST;

// Creation flags.
inline constexpr uint32_t ILC_MASK = 0x0001;
inline constexpr uint32_t ILC_COLOR = 0x0000;
inline constexpr uint32_t ILC_COLORDDB = 0x00FE;
inline constexpr uint32_t ILC_COLOR4 = 0x0004;
inline constexpr uint32_t ILC_COLOR8 = 0x0008;
inline constexpr uint32_t ILC_COLOR16 = 0x0010;
inline constexpr uint32_t ILC_COLOR24 = 0x0018;
inline constexpr uint32_t ILC_COLOR32 = 0x0020;

// Drawing styles.
inline constexpr uint32_t ILD_NORMAL = 0x0000;
inline constexpr uint32_t ILD_TRANSPARENT = 0x0001;
inline constexpr uint32_t ILD_MASK = 0x0010;

// Background colours.
inline constexpr gdi::COLORREF CLR_NONE = 0xFFFFFFFF;
inline constexpr gdi::COLORREF CLR_DEFAULT = 0xFF000000;

// A new empty list of cx x cy images (both above 0, else 0); initial and grow are the
// numbers of image places reserved at first and added whenever the list is full.
HIMAGELIST ImageList_Create(int32_t cx, int32_t cy, uint32_t flags, int32_t initial,
                            int32_t grow);
bool ImageList_Destroy(HIMAGELIST list);

// Appends width / cx images cut from the bitmap from left to right (one when the bitmap is
// narrower; what it does not cover stays black and opaque) with their masks cut likewise
// from mask (0: opaque). The index of the first new image, -1 on failure.
int32_t ImageList_Add(HIMAGELIST list, gdi::HBITMAP image, gdi::HBITMAP mask);
// As ImageList_Add, the mask made from the pixels of the colour (transparent there).
int32_t ImageList_AddMasked(HIMAGELIST list, gdi::HBITMAP image, gdi::COLORREF maskColor);
// The image at index takes the bitmap's top-left cx x cy and the mask's (0: opaque).
bool ImageList_Replace(HIMAGELIST list, int32_t index, gdi::HBITMAP image, gdi::HBITMAP mask);
// Removes the image at index; -1 removes all.
bool ImageList_Remove(HIMAGELIST list, int32_t index);
inline bool ImageList_RemoveAll(HIMAGELIST list) { return ImageList_Remove(list, -1); }
int32_t ImageList_GetImageCount(HIMAGELIST list);  // -1 for an invalid handle

// A new image size empties the list.
bool ImageList_SetIconSize(HIMAGELIST list, int32_t cx, int32_t cy);
bool ImageList_GetIconSize(HIMAGELIST list, int32_t* cx, int32_t* cy);

// The previous background colour.
gdi::COLORREF ImageList_SetBkColor(HIMAGELIST list, gdi::COLORREF color);
gdi::COLORREF ImageList_GetBkColor(HIMAGELIST list);

// Draws the image's top-left dx x dy (0: the whole width or height) at (x, y) of the context.
// foreground is accepted and unused.
bool ImageList_DrawEx(HIMAGELIST list, int32_t index, gdi::HDC dc, int32_t x, int32_t y,
                      int32_t dx, int32_t dy, gdi::COLORREF background,
                      gdi::COLORREF foreground, uint32_t style);
// ImageList_DrawEx with the list's background colour.
bool ImageList_Draw(HIMAGELIST list, int32_t index, gdi::HDC dc, int32_t x, int32_t y,
                    uint32_t style);

// Ours: the number of lists alive (tests check that none leak).
int32_t ImageListsAlive();

}  // namespace qv::win
