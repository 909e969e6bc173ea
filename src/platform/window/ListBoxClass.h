// The LISTBOX window class: a list of items, each a UTF-16 text (or, in an owner-drawn list
// without LBS_HASSTRINGS, only its data) with a pointer-sized data value.
//
// Items and text. The items are kept in UTF-16 whatever the window's kind; text parameters
// (LB_ADDSTRING, LB_INSERTSTRING, LB_GETTEXT) are in the kind they were sent in: 8-bit text
// in the system code page through SendMessageA, UTF-16 through SendMessageW. LB_GETTEXTLEN
// gives the length in that kind, so a caller reads an item of any length whole (length first,
// then a buffer one longer). An owner-drawn list without
// LBS_HASSTRINGS keeps no text: the lParam of LB_ADDSTRING and LB_INSERTSTRING is the item's
// data, and LB_GETTEXT copies the data value (LB_GETTEXTLEN: its size in bytes).
//
// Sorting. With LBS_SORT, LB_ADDSTRING puts the item after the last item that does not
// compare greater (a binary search): texts compare without case in the locale
// (SetListBoxTextCompare, by default string sort in the user's locale), data-only items by
// WM_COMPAREITEM to the parent (its answer -1, 0 or 1: item 1 against item 2).
// LB_INSERTSTRING never sorts.
//
// Selection. A single-select list has at most one selected item (LB_SETCURSEL, -1 none); a
// multi-select list (LBS_MULTIPLESEL: a click toggles an item; LBS_EXTENDEDSEL: a click selects
// one item, Shift a range from the anchor, Ctrl toggles) keeps a state per item and a caret
// item, 0 while the list has items. LB_GETCURSEL gives the selected item of a single-select
// list and the caret item of a multi-select one (-1 when the list is empty); LB_SETCURSEL
// fails on a multi-select list and LB_SETSEL, LB_GETSELCOUNT on a single-select one.
// LB_SETSEL with true also moves the caret and the anchor to the item; index -1 means every
// item. LB_SETCURSEL(-1) clears the selection and answers LB_ERR, as the system control does.
//
// Bad input. Every message naming an item by index answers LB_ERR and changes nothing when
// the index is out of range (LB_GETITEMRECT also serves index 0 of an empty list: the first
// slot). Item heights run from 1 to 255.
//
// Geometry. Fixed items are ItemHeight high (by default the font's cell height;
// LBS_OWNERDRAWFIXED asks the parent once at creation with WM_MEASUREITEM, itemID 0);
// LBS_OWNERDRAWVARIABLE asks for each item as it is added. Without LBS_NOINTEGRALHEIGHT the
// window keeps its client height a whole number of fixed items. LBS_MULTICOLUMN lays the items
// out top to bottom in columns of the column width (LB_SETCOLUMNWIDTH, default 64 pixels) as
// many rows high as the client area holds, scrolled by columns with the horizontal bar; other
// lists scroll by items with the vertical bar (a bar shows only when the window was created
// with its WS_HSCROLL / WS_VSCROLL and there is something to scroll). LB_SETTOPINDEX scrolls no further than the last
// full page. LB_ITEMFROMPOINT answers the nearest item in the low word and 1 in the high word
// when the point lies outside every item.
//
// Notifications (WM_COMMAND to the parent, only with LBS_NOTIFY): LBN_SELCHANGE when the user
// changed the selection (by keys at once, by the mouse when the button is released), LBN_DBLCLK
// on a double click, LBN_SETFOCUS and LBN_KILLFOCUS. Programmatic changes notify nothing.
// Owner drawing: WM_DRAWITEM to the parent for each visible item (ODA_DRAWENTIRE, itemState
// ODS_SELECTED, ODS_FOCUS on the caret item while the list has the focus, ODS_DISABLED; an
// empty list with the focus gets itemID -1 with ODS_FOCUS in its first slot); WM_DELETEITEM
// for each item removed (LB_DELETESTRING, LB_RESETCONTENT, the window's destruction) when the
// list is owner-drawn or the item's data is not 0. CtlID in the records is the window's id.
// Colours are asked of the parent with WM_CTLCOLORLISTBOX (the window colours preset).
//
// Input. A left press takes the focus and selects as the selection kind says, dragging the
// selection with the pointer until the release. Keys: Up, Down, Page Up, Page Down, Home,
// End (Left and Right move by columns in a multi-column list, else as Up and Down); Shift
// extends an extended selection from the anchor, Ctrl moves only the caret, the space bar
// toggles the caret item of a multi-select list (Ctrl+Space in an extended one). A typed
// character selects the next item after the caret whose text begins with it (without case),
// wrapping around. WM_GETDLGCODE answers DLGC_WANTARROWS | DLGC_WANTCHARS. WM_SETREDRAW false
// holds painting and scroll-bar updates until it is set true again.
#pragma once

#include <cstdint>

#include "platform/window/MenuHandles.h"
#include "platform/window/OwnerDraw.h"
#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kListBoxClassName[] = "LISTBOX";

// Messages.
inline constexpr UINT LB_ADDSTRING = 0x0180, LB_INSERTSTRING = 0x0181, LB_DELETESTRING = 0x0182,
                      LB_RESETCONTENT = 0x0184, LB_SETSEL = 0x0185, LB_SETCURSEL = 0x0186,
                      LB_GETSEL = 0x0187, LB_GETCURSEL = 0x0188, LB_GETTEXT = 0x0189,
                      LB_GETTEXTLEN = 0x018A, LB_GETCOUNT = 0x018B, LB_GETTOPINDEX = 0x018E,
                      LB_GETSELCOUNT = 0x0190, LB_SETCOLUMNWIDTH = 0x0195,
                      LB_SETTOPINDEX = 0x0197, LB_GETITEMRECT = 0x0198,
                      LB_GETITEMDATA = 0x0199, LB_SETITEMDATA = 0x019A,
                      LB_SETITEMHEIGHT = 0x01A0, LB_GETITEMHEIGHT = 0x01A1,
                      LB_ITEMFROMPOINT = 0x01A9;
inline constexpr LRESULT LB_OKAY = 0, LB_ERR = -1;

// Styles.
inline constexpr uint32_t LBS_NOTIFY = 0x0001, LBS_SORT = 0x0002, LBS_MULTIPLESEL = 0x0008,
                          LBS_OWNERDRAWFIXED = 0x0010, LBS_OWNERDRAWVARIABLE = 0x0020,
                          LBS_HASSTRINGS = 0x0040, LBS_NOINTEGRALHEIGHT = 0x0100,
                          LBS_MULTICOLUMN = 0x0200, LBS_EXTENDEDSEL = 0x0800;

// Notification codes (the high word of WM_COMMAND's wParam).
inline constexpr UINT LBN_SELCHANGE = 1, LBN_DBLCLK = 2, LBN_SETFOCUS = 4, LBN_KILLFOCUS = 5;

// The column width of a new multi-column list.
inline constexpr int32_t kListBoxDefaultColumnWidth = 64;

// The comparison of sorted items' texts: < 0, 0 or > 0 (-2, a failed comparison, counts as
// less). nullptr puts back the default, string sort without case in the user's locale.
using TListBoxTextCompare = int (*)(const char16_t* a, const char16_t* b);
void SetListBoxTextCompare(TListBoxTextCompare compare);

}  // namespace qv::win
