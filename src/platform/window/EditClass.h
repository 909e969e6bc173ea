// The EDIT window class: single- and multi-line UTF-16 text editing.
//
// The text is kept in UTF-16 whichever kind the window is; an ANSI window gets and sets it
// through the system code page (WM_SETTEXT, WM_GETTEXT, EM_REPLACESEL, WM_CHAR bytes, EM_GETLINE
// into a byte buffer). Positions (EM_GETSEL, EM_SETSEL, EM_LINEINDEX ...) count UTF-16 units in
// both kinds.
//
// Single-line (no ES_MULTILINE): one line, vertically centred in the client area. With
// ES_AUTOHSCROLL the view follows the caret sideways; without it the text may not grow wider
// than the box (the insertion is refused with EN_MAXTEXT). Pasted text stops at its first line
// break. ES_PASSWORD shows every character as the password character ('*' unless
// EM_SETPASSWORDCHAR says otherwise; 0 shows the text) and refuses copying and cutting.
//
// Multi-line (ES_MULTILINE): lines end in CR LF (a lone CR or LF entering the text becomes CR
// LF). Without ES_AUTOHSCROLL and WS_HSCROLL the lines wrap at word breaks at the width of the
// box; otherwise each line is as long as its text. ES_AUTOVSCROLL (or WS_VSCROLL) makes the view
// follow the caret up and down; window scroll bars (WS_VSCROLL / WS_HSCROLL) show the view's
// place and scroll it. A line's start is kept per line and moved on by the length of an edit,
// so an edit re-lays out only the paragraph it touched and repaints only the lines that changed.
//
// Editing. Keys: the arrows, Home and End (with Ctrl: word moves and the text's ends in a
// multi-line edit), Page Up and Page Down, Shift extends the selection; Backspace, Delete
// (Ctrl: a word), Enter and Tab in a multi-line edit; Ctrl+Z undo, Ctrl+X / Shift+Delete cut,
// Ctrl+C / Ctrl+Insert copy, Ctrl+V / Shift+Insert paste, Ctrl+A select all. ES_READONLY refuses
// every change the user makes (EM_REPLACESEL and WM_SETTEXT still work); ES_NUMBER refuses typed
// characters other than digits. One level of undo: the last change (typed characters in a row,
// or a run of Backspace or Delete, count as one); undoing an undo redoes it. The mouse places
// the caret, a drag selects (Shift extends), a double click selects a word. The text limit
// (EM_LIMITTEXT; 30,000 at first) applies to what the user types or pastes and to
// EM_REPLACESEL: what does not fit is dropped, with EN_MAXTEXT.
//
// Clipboard: cut and copy put the selection as CF_UNICODETEXT on clip::Clipboard(), opened with
// the window's handle as owner; paste reads CF_UNICODETEXT. When the clipboard is held open by
// another owner nothing happens (a cut leaves the text as it was).
//
// Notifications to the parent (WM_COMMAND, the id in the low word, the code in the high word,
// lParam the edit): EN_UPDATE then EN_CHANGE after a change the user made or EM_REPLACESEL, and
// after WM_SETTEXT in a single-line edit only (also for the initial text at creation);
// EN_SETFOCUS, EN_KILLFOCUS; EN_MAXTEXT when text was dropped for the limit or the width.
//
// Its context menu (WM_CONTEXTMENU, which the default handling makes of a right-button release
// and of Shift+F10): Undo, Cut, Copy, Paste, Delete and Select All, each enabled when it could
// act; the choice is sent to the edit as WM_UNDO, WM_CUT, WM_COPY, WM_PASTE, WM_CLEAR or EM_SETSEL
// (0, -1).
//
// WM_GETDLGCODE: DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS, a multi-line edit adds
// DLGC_WANTALLKEYS and DLGC_WANTTAB.
//
// Bad input: a line or character index out of range makes EM_LINEINDEX, EM_LINELENGTH,
// EM_GETLINE, EM_LINEFROMCHAR and EM_POSFROMCHAR answer -1 and change nothing; EM_SETSEL clamps
// its positions to the text; EM_GETLINE writes at most the number of units its buffer's first
// 16-bit word gives (nothing for a null buffer) and adds no terminator.
#pragma once

#include <cstdint>

#include "platform/window/Window.h"

namespace qv::win {

inline constexpr char kEditClassName[] = "EDIT";

// Styles.
inline constexpr uint32_t ES_LEFT = 0x0, ES_MULTILINE = 0x4, ES_PASSWORD = 0x20,
                          ES_AUTOVSCROLL = 0x40, ES_AUTOHSCROLL = 0x80, ES_NOHIDESEL = 0x100,
                          ES_READONLY = 0x800, ES_WANTRETURN = 0x1000, ES_NUMBER = 0x2000;

// Messages.
inline constexpr UINT EM_GETSEL = 0x00B0, EM_SETSEL = 0x00B1, EM_GETRECT = 0x00B2,
                      EM_SCROLL = 0x00B5, EM_LINESCROLL = 0x00B6, EM_SCROLLCARET = 0x00B7,
                      EM_GETMODIFY = 0x00B8, EM_SETMODIFY = 0x00B9, EM_GETLINECOUNT = 0x00BA,
                      EM_LINEINDEX = 0x00BB, EM_LINELENGTH = 0x00C1, EM_REPLACESEL = 0x00C2,
                      EM_GETLINE = 0x00C4, EM_LIMITTEXT = 0x00C5, EM_SETLIMITTEXT = 0x00C5,
                      EM_CANUNDO = 0x00C6, EM_UNDO = 0x00C7, EM_LINEFROMCHAR = 0x00C9,
                      EM_SETPASSWORDCHAR = 0x00CC, EM_EMPTYUNDOBUFFER = 0x00CD,
                      EM_GETFIRSTVISIBLELINE = 0x00CE, EM_SETREADONLY = 0x00CF,
                      EM_GETPASSWORDCHAR = 0x00D2, EM_SETMARGINS = 0x00D3,
                      EM_GETMARGINS = 0x00D4, EM_GETLIMITTEXT = 0x00D5,
                      EM_POSFROMCHAR = 0x00D6, EM_CHARFROMPOS = 0x00D7;
// EM_SETMARGINS: which margins (wParam); the left margin in the low word of lParam, the right
// one in the high word. EC_USEFONTINFO takes margins from the font.
inline constexpr WPARAM EC_LEFTMARGIN = 0x1, EC_RIGHTMARGIN = 0x2, EC_USEFONTINFO = 0xFFFF;

// Notifications (the high word of WM_COMMAND's wParam).
inline constexpr UINT EN_SETFOCUS = 0x0100, EN_KILLFOCUS = 0x0200, EN_CHANGE = 0x0300,
                      EN_UPDATE = 0x0400, EN_MAXTEXT = 0x0501;

// The clipboard and undo messages an edit answers, WM_CUT to WM_UNDO (Window.h), are also its
// context menu's command ids.

// The text limit before EM_LIMITTEXT, and the limit EM_LIMITTEXT 0 stands for.
inline constexpr int32_t kEditDefaultLimit = 30000;
inline constexpr int32_t kEditLargestLimit = 0x7FFFFFFE;

}  // namespace qv::win
