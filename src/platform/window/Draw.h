// Drawing helpers of the window system over the drawing layer and the fonts: formatted text
// (DrawText), three-dimensional edges (DrawEdge), the pictures of standard controls
// (DrawFrameControl) and the system icons (LoadIcon, DrawIcon), with the flag values and
// colours of the classic look. They draw with the system colours (gdi::GetSysColor), so a
// changed colour scheme shows at the next paint.
//
// DrawText lays text out in a rectangle with the font selected into the context, its text
// and background colours and its background mode:
// - Lines end at CR, LF or CR LF, unless DT_SINGLELINE (which shows them as characters).
// - DT_WORDBREAK breaks a line that does not fit at its last blank that does; a word wider
//   than the rectangle stays whole on a line of its own. The blanks at a break are dropped.
// - DT_EXPANDTABS: a tab moves to the next multiple of eight average character widths from
//   the rectangle's left edge; without it a tab is an ordinary character.
// - Prefixes: "&x" shows x underlined, "&&" shows one "&", a lone "&" at the end is dropped.
//   DT_NOPREFIX shows every "&"; DT_HIDEPREFIX drops them but underlines nothing.
// - Horizontal placement DT_LEFT, DT_CENTER or DT_RIGHT per line; DT_VCENTER centres a
//   DT_SINGLELINE line vertically (integer halves towards the top).
// - Output is clipped to the rectangle unless DT_NOCLIP. DT_CALCRECT draws nothing and sets
//   the rectangle's right and bottom to the laid-out extent (widest line, number of lines
//   times the line height); painting the same text with an opaque background covers exactly
//   that rectangle (left-aligned) and nothing else.
// The result is the height of the text (0 for an invalid context or rectangle).
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/Gdi.h"
#include "platform/window/Window.h"

namespace qv::win {

// ---- DrawText ------------------------------------------------------------------------------

inline constexpr UINT DT_TOP = 0x0, DT_LEFT = 0x0, DT_CENTER = 0x1, DT_RIGHT = 0x2,
                      DT_VCENTER = 0x4, DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20,
                      DT_EXPANDTABS = 0x40, DT_NOCLIP = 0x100, DT_CALCRECT = 0x400,
                      DT_NOPREFIX = 0x800, DT_HIDEPREFIX = 0x100000;

// count -1: the text is zero-terminated. DrawTextA reads the system code page.
int DrawTextW(gdi::HDC dc, const char16_t* text, int count, TRect* rect, UINT format);
int DrawTextA(gdi::HDC dc, const char* text, int count, TRect* rect, UINT format);

// ---- DrawEdge ------------------------------------------------------------------------------
// An edge is up to two one-pixel rings: the outer (BDR_*OUTER) and inside it the inner
// (BDR_*INNER). Raised: light at the top and left, dark at the bottom and right; sunken the
// reverse. The bottom and right lines cover the corners they share with the top and left
// ones. BF_MIDDLE fills what lies inside with the button face; BF_ADJUST moves the
// rectangle's drawn sides inwards past the edge.

inline constexpr UINT BDR_RAISEDOUTER = 0x1, BDR_SUNKENOUTER = 0x2, BDR_RAISEDINNER = 0x4,
                      BDR_SUNKENINNER = 0x8, BDR_OUTER = 0x3, BDR_INNER = 0xC;
inline constexpr UINT EDGE_RAISED = BDR_RAISEDOUTER | BDR_RAISEDINNER,
                      EDGE_SUNKEN = BDR_SUNKENOUTER | BDR_SUNKENINNER,
                      EDGE_ETCHED = BDR_SUNKENOUTER | BDR_RAISEDINNER,
                      EDGE_BUMP = BDR_RAISEDOUTER | BDR_SUNKENINNER;
inline constexpr UINT BF_LEFT = 0x1, BF_TOP = 0x2, BF_RIGHT = 0x4, BF_BOTTOM = 0x8,
                      BF_TOPLEFT = BF_TOP | BF_LEFT, BF_BOTTOMRIGHT = BF_BOTTOM | BF_RIGHT,
                      BF_RECT = 0xF, BF_MIDDLE = 0x800, BF_ADJUST = 0x2000;

bool DrawEdge(gdi::HDC dc, TRect* rect, UINT edge, UINT flags);

// ---- DrawFrameControl ----------------------------------------------------------------------
// DFC_BUTTON: a push button (raised, sunken when pushed, its face checkered when checked), a
// check box or a radio button (a square, or circle, as large as the rectangle's shorter side,
// centred). DFC_SCROLL: a scroll-bar arrow button (flat and shifted by one pixel when pushed).
// DFC_CAPTION: a caption button (close, minimise, maximise, restore, help). DFC_MENU: the
// menu check mark, bullet or submenu arrow in black on white, ready to be used as a mask.
// A check box with DFCS_BUTTON3STATE and DFCS_CHECKED is the indeterminate one: its mark
// greyed on the button face. DFCS_INACTIVE draws the glyph greyed; DFCS_ADJUSTRECT (push
// buttons) leaves the rectangle inside the edge.

inline constexpr UINT DFC_CAPTION = 1, DFC_MENU = 2, DFC_SCROLL = 3, DFC_BUTTON = 4;
inline constexpr UINT DFCS_CAPTIONCLOSE = 0x0, DFCS_CAPTIONMIN = 0x1, DFCS_CAPTIONMAX = 0x2,
                      DFCS_CAPTIONRESTORE = 0x3, DFCS_CAPTIONHELP = 0x4;
inline constexpr UINT DFCS_MENUARROW = 0x0, DFCS_MENUCHECK = 0x1, DFCS_MENUBULLET = 0x2;
inline constexpr UINT DFCS_SCROLLUP = 0x0, DFCS_SCROLLDOWN = 0x1, DFCS_SCROLLLEFT = 0x2,
                      DFCS_SCROLLRIGHT = 0x3;
inline constexpr UINT DFCS_BUTTONCHECK = 0x0, DFCS_BUTTONRADIO = 0x4, DFCS_BUTTON3STATE = 0x8,
                      DFCS_BUTTONPUSH = 0x10;
inline constexpr UINT DFCS_INACTIVE = 0x100, DFCS_PUSHED = 0x200, DFCS_CHECKED = 0x400,
                      DFCS_ADJUSTRECT = 0x2000;

bool DrawFrameControl(gdi::HDC dc, TRect* rect, UINT type, UINT state);

// ---- Icons ---------------------------------------------------------------------------------
// The system icons are drawn by us, each at 32 x 32 and at 16 x 16. LoadIcon gives them for a
// null instance and their integer ids (MakeIntResource); anything else gives 0. DrawIcon
// draws the large picture with its top left at (x, y); DrawIconEx draws the small one when
// asked for 16 x 16 or less and the large one otherwise (0 sizes: the icon's own, 32 x 32).
// Pixels outside the picture's shape are left as they were.

inline constexpr uintptr_t IDI_APPLICATION = 32512, IDI_HAND = 32513, IDI_QUESTION = 32514,
                           IDI_EXCLAMATION = 32515, IDI_ASTERISK = 32516, IDI_ERROR = IDI_HAND,
                           IDI_WARNING = IDI_EXCLAMATION, IDI_INFORMATION = IDI_ASTERISK;
inline constexpr int32_t kIconSize = 32;       // SM_CXICON, SM_CYICON
inline constexpr int32_t kSmallIconSize = 16;  // SM_CXSMICON, SM_CYSMICON

inline const char* MakeIntResourceA(uintptr_t id) { return reinterpret_cast<const char*>(id); }
inline const char16_t* MakeIntResourceW(uintptr_t id) {
  return reinterpret_cast<const char16_t*>(id);
}
HICON LoadIconA(HINSTANCE instance, const char* name);
HICON LoadIconW(HINSTANCE instance, const char16_t* name);
bool DrawIcon(gdi::HDC dc, int32_t x, int32_t y, HICON icon);
bool DrawIconEx(gdi::HDC dc, int32_t x, int32_t y, HICON icon, int32_t cx, int32_t cy);

// Icons made by the program from pictures, kept for the process apart from the system icons'
// handles. CreateIconFromPixels copies width x height pixels 0xAARRGGBB (rows top-down, alpha
// straight). CreateIconIndirect takes a colour bitmap of any format (a 32-bit one whose alpha
// bytes are not all 0 keeps its alpha) and, where its alpha is all 0, a monochrome mask of
// the same size whose set bits are transparent (no mask: opaque); icons without a colour
// bitmap are refused. Sizes run from 1 to kMaxCreatedIconSize; anything else gives 0.
// DrawIconEx draws a made icon blended onto the context, scaled to cx x cy (0 sizes: its own).
// DestroyIcon frees a made icon (false for any other handle); a window that shows it keeps
// the picture the backend took.
inline constexpr int32_t kMaxCreatedIconSize = 256;
struct ICONINFO {
  bool fIcon = true;
  uint32_t xHotspot = 0;
  uint32_t yHotspot = 0;
  gdi::HBITMAP hbmMask;
  gdi::HBITMAP hbmColor;
};
HICON CreateIconFromPixels(int32_t width, int32_t height, const uint32_t* argb);
HICON CreateIconIndirect(const ICONINFO& info);
bool DestroyIcon(HICON icon);
// The picture of an icon: a made icon's own; a system icon's drawn at size (16 or less: the
// small picture, else the large one) with its shape opaque and the rest transparent. False,
// the image left empty, for any other handle.
bool GetIconImage(HICON icon, int32_t size, TIconImage& image);

// A window's icons are what WM_SETICON set (ICON_SMALL, ICON_BIG; it answers the icon it
// replaced): WM_GETICON gives them back (ICON_SMALL2: the small one, else the big one), and
// a top-level window's backend publishes their pictures. GetWindowIconImage: the picture of
// the window's small icon (big false, 16 x 16 for a system icon) or big one (32 x 32); false,
// the image left empty, when that icon is not set.
inline constexpr WPARAM ICON_SMALL2 = 2;
bool GetWindowIconImage(HWND wnd, bool big, TIconImage& image);

}  // namespace qv::win
