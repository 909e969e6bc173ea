// The progress bar window class "msctls_progress32".
//
// State: a range (0..100 at first) and a position kept inside it (raised to the minimum, then
// lowered to the maximum; a range change keeps it inside too). The look is the classic one: a
// thin sunken border around the button face, and the share of the inside that the position
// covers ((position - min) / (max - min) of it) filled with blocks of the highlight colour two
// thirds of the inside's height wide with 2-pixel gaps, from the left, or from the bottom with
// PBS_VERTICAL (blocks as tall as two thirds of the width); PBS_SMOOTH fills one bar instead.
// The last block is cut at the inside's edge.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kProgressBarClassName[] = "msctls_progress32";

inline constexpr uint32_t PBS_SMOOTH = 0x1, PBS_VERTICAL = 0x4;

// PBM_SETRANGE32: wParam the minimum, lParam the maximum (signed 32 bits); it and PBM_SETRANGE
// (lParam: the minimum in the low word, the maximum in the high word) answer the old range as
// the old minimum's low 16 bits and the old maximum's in the high word. PBM_SETPOS: wParam the
// position; answers the old one. PBM_GETPOS answers the position.
inline constexpr UINT PBM_SETRANGE = WM_USER + 1, PBM_SETPOS = WM_USER + 2,
                      PBM_SETRANGE32 = WM_USER + 6, PBM_GETPOS = WM_USER + 8;

}  // namespace qv::win
