// The tab control window class ("SysTabControl32").
//
// A strip of tabs along the top of the window, each with a text and a pointer-sized item
// datum. Tabs are laid out from the left in the window's font, each its text's width plus
// 12 pixels (at least 42) and 18 pixels high (the font's height plus 5 when that is more).
// With TCS_MULTILINE, tabs that do not fit the width wrap into further rows, and the row of
// the selected tab is moved next to the display area; otherwise the tabs run off the right
// edge. The display area lies below the rows, framed by a raised edge; TCM_ADJUSTRECT turns a
// window rectangle into the display area (wParam 0) or back (wParam non-zero).
//
// A click on an unselected tab sends the parent WM_NOTIFY with TCN_SELCHANGING (a non-zero
// answer refuses the change) and, once the tab is selected, TCN_SELCHANGE. TCM_SETCURSEL from
// code sends nothing. TCS_HOTTRACK draws the tab under the pointer in the hot-light colour;
// TCS_FOCUSNEVER keeps the focus away from the control on a click. Every message with an
// index out of range fails (-1 or false) and changes nothing; a tab's text is kept whole.
// WM_PAINT with a device context in wParam paints into that context (no BeginPaint).
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kTabControlClassName[] = "SysTabControl32";

// Styles.
inline constexpr uint32_t TCS_HOTTRACK = 0x0040, TCS_BUTTONS = 0x0100, TCS_MULTILINE = 0x0200,
                          TCS_FOCUSNEVER = 0x8000;

// Messages.
inline constexpr UINT TCM_FIRST = 0x1300;
inline constexpr UINT TCM_GETITEMCOUNT = TCM_FIRST + 4, TCM_GETITEMA = TCM_FIRST + 5,
                      TCM_SETITEMA = TCM_FIRST + 6, TCM_INSERTITEMA = TCM_FIRST + 7,
                      TCM_DELETEITEM = TCM_FIRST + 8, TCM_DELETEALLITEMS = TCM_FIRST + 9,
                      TCM_GETITEMRECT = TCM_FIRST + 10, TCM_GETCURSEL = TCM_FIRST + 11,
                      TCM_SETCURSEL = TCM_FIRST + 12, TCM_HITTEST = TCM_FIRST + 13,
                      TCM_ADJUSTRECT = TCM_FIRST + 40, TCM_GETROWCOUNT = TCM_FIRST + 44,
                      TCM_GETITEMW = TCM_FIRST + 60, TCM_SETITEMW = TCM_FIRST + 61,
                      TCM_INSERTITEMW = TCM_FIRST + 62;

// Notification codes (NMHDR::code).
inline constexpr UINT TCN_SELCHANGE = static_cast<UINT>(-551),
                      TCN_SELCHANGING = static_cast<UINT>(-552);

// TCITEM masks.
inline constexpr UINT TCIF_TEXT = 0x0001, TCIF_IMAGE = 0x0002, TCIF_PARAM = 0x0008;

struct TCITEMA {
  UINT mask = 0;
  uint32_t dwState = 0;
  uint32_t dwStateMask = 0;
  char* pszText = nullptr;  // set: the text; get: a buffer of cchTextMax characters
  int32_t cchTextMax = 0;
  int32_t iImage = -1;
  LPARAM lParam = 0;
};

struct TCITEMW {
  UINT mask = 0;
  uint32_t dwState = 0;
  uint32_t dwStateMask = 0;
  char16_t* pszText = nullptr;
  int32_t cchTextMax = 0;
  int32_t iImage = -1;
  LPARAM lParam = 0;
};

// TCM_HITTEST's record: the client point in, the tab's index out (-1 for none).
struct TCHITTESTINFO {
  TPoint pt;
  UINT flags = 0;
};

}  // namespace qv::win
