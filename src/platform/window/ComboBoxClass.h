// The COMBOBOX window class: a selection field (an EDIT child, or a field the combo box
// paints itself) with a list of items, open below it or always shown.
//
// Kinds (the low two bits of the style): CBS_SIMPLE, an edit with the list always shown below
// it as a child; CBS_DROPDOWN, an edit with a button that opens the list; CBS_DROPDOWNLIST, a
// field showing the selected item with the button. CBS_OWNERDRAWFIXED / CBS_OWNERDRAWVARIABLE
// make the items (and the field of a drop-down list) owner-drawn through the parent;
// CBS_HASSTRINGS keeps their texts; CBS_SORT sorts added items as LBS_SORT does; CBS_AUTOHSCROLL
// lets the edit scroll sideways.
//
// The edit child has the id 1001 and is the combo box's first child window, made in the combo
// box's own kind (ANSI or Unicode); the combo box itself sits in front of the edit's procedure
// (the arrows, F4, Enter and Esc while open, the focus) and a program may subclass the edit
// again. The list is a window of class "ComboLBox": for the drop-down kinds a pop-up owned by
// the combo box, shown only while the list is open; it holds the mouse capture while open (the
// combo box holds it during the press that opened it) and is never activated. Its items are
// kept in UTF-16 as a list box keeps them; CB_ messages with text take it in the kind they
// were sent in.
//
// Height. The window of a drop-down kind is always as high as its field (the font's cell
// height, or for an owner-drawn field the height the parent gives for item -1, plus 6, plus
// the frame); the height a program gives it beyond that is the height of its open list. The
// open list is at most that high and at most as high as all its items (at least one item),
// as wide as the combo box or CB_SETDROPPEDWIDTH, below the combo box (above it when the screen
// has no room below).
//
// Notifications (WM_COMMAND to the parent, the id in the low word): CBN_SELCHANGE when the
// user changed the selection; CBN_DBLCLK (CBS_SIMPLE); CBN_SETFOCUS and CBN_KILLFOCUS when the
// focus enters or leaves the combo box with its edit and list; CBN_EDITUPDATE then
// CBN_EDITCHANGE when the user changed the edit's text; CBN_DROPDOWN before the list opens;
// CBN_SELENDOK or CBN_SELENDCANCEL while the list still counts as open (CB_GETDROPPEDSTATE),
// then the list closes and CBN_CLOSEUP follows. The user's ways:
// - arrows (Up, Down, Page Up, Page Down, Home, End) in the open list: CBN_SELCHANGE while the
//   key is down, the edit shows the item;
// - Enter, F4 or Alt+Up/Down in the open list, or a click on an item: CBN_SELENDOK, CBN_CLOSEUP
//   (a click that changed the selection: CBN_SELCHANGE after them);
// - a click outside the list, Esc, losing the focus, CB_SHOWDROPDOWN(false): the selection
//   the list opened with is put back, CBN_SELENDCANCEL, CBN_CLOSEUP;
// - Up and Down (and in a drop-down list Left, Right, Page Up, Page Down, Home, End and typed
//   initials) on a closed list: CBN_SELENDOK then CBN_SELCHANGE;
// - F4 and Alt+Down (or Alt+Up) open the list; so does a press on the button, or anywhere on a
//   drop-down list's field. Typing in the edit selects the first item that begins with the
//   text while the list is open, and clears the selection while it is closed.
// Programmatic changes notify nothing but CB_SHOWDROPDOWN's drop-down and close-up.
//
// Owner drawing: WM_MEASUREITEM, WM_DRAWITEM, WM_DELETEITEM and WM_COMPAREITEM go to the
// parent with CtlType ODT_COMBOBOX, CtlID the combo box's id and hwndItem the combo box; the
// field of a drop-down list is drawn as the selected item with ODS_COMBOBOXEDIT. Colours:
// the edit's WM_CTLCOLOREDIT and the list's WM_CTLCOLORLISTBOX come to the combo box, which
// asks its parent with them; the field of a drop-down list asks with WM_CTLCOLOREDIT.
//
// Bad input: a message naming an item by an index out of range answers CB_ERR and changes
// nothing; the edit messages answer CB_ERR for a drop-down list.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kComboBoxClassName[] = "COMBOBOX";
// The open list of a combo box: a pop-up window of its own class.
inline constexpr char kComboListClassName[] = "ComboLBox";

// Styles.
inline constexpr uint32_t CBS_SIMPLE = 0x0001, CBS_DROPDOWN = 0x0002, CBS_DROPDOWNLIST = 0x0003,
                          CBS_OWNERDRAWFIXED = 0x0010, CBS_OWNERDRAWVARIABLE = 0x0020,
                          CBS_AUTOHSCROLL = 0x0040, CBS_SORT = 0x0100, CBS_HASSTRINGS = 0x0200,
                          CBS_NOINTEGRALHEIGHT = 0x0400;

// Messages.
inline constexpr UINT CB_GETEDITSEL = 0x0140, CB_LIMITTEXT = 0x0141, CB_SETEDITSEL = 0x0142,
                      CB_ADDSTRING = 0x0143, CB_DELETESTRING = 0x0144, CB_GETCOUNT = 0x0146,
                      CB_GETCURSEL = 0x0147, CB_GETLBTEXT = 0x0148, CB_GETLBTEXTLEN = 0x0149,
                      CB_INSERTSTRING = 0x014A, CB_RESETCONTENT = 0x014B, CB_SETCURSEL = 0x014E,
                      CB_SHOWDROPDOWN = 0x014F, CB_GETITEMDATA = 0x0150, CB_SETITEMDATA = 0x0151,
                      CB_GETDROPPEDCONTROLRECT = 0x0152, CB_SETITEMHEIGHT = 0x0153,
                      CB_GETITEMHEIGHT = 0x0154, CB_GETDROPPEDSTATE = 0x0157,
                      CB_GETTOPINDEX = 0x015B, CB_SETTOPINDEX = 0x015C,
                      CB_GETDROPPEDWIDTH = 0x015F, CB_SETDROPPEDWIDTH = 0x0160;
inline constexpr LRESULT CB_OKAY = 0, CB_ERR = -1;

// Notification codes (the high word of WM_COMMAND's wParam).
inline constexpr UINT CBN_SELCHANGE = 1, CBN_DBLCLK = 2, CBN_SETFOCUS = 3, CBN_KILLFOCUS = 4,
                      CBN_EDITCHANGE = 5, CBN_EDITUPDATE = 6, CBN_DROPDOWN = 7, CBN_CLOSEUP = 8,
                      CBN_SELENDOK = 9, CBN_SELENDCANCEL = 10;

// The ids of the edit child and of the list.
inline constexpr int kComboEditId = 1001, kComboListId = 1000;

}  // namespace qv::win
