// Contexts of windows that share one surface: the window layer's part of the drawing layer.
#pragma once

#include <vector>

#include "platform/gdi/Gdi.h"

namespace qv::gdi {

// A context of one window drawing into a surface that several windows share (any number of
// these may be open on it; the surface must not be selected elsewhere). The window's device
// coordinates start at origin in the surface; its drawing stays inside visible (surface
// coordinates) beneath any clipping region selected into it. Deleted with DeleteDC.
HDC CreateWindowDC(HBITMAP surface, TPoint origin, const std::vector<TRect>& visible);
bool SetWindowDCVisible(HDC dc, const std::vector<TRect>& visible);  // a window context only

}  // namespace qv::gdi
