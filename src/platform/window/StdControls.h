// The standard control classes "BUTTON", "STATIC" and "SCROLLBAR" and the visible message box.
//
// The three classes are the window system's own: registered (as Unicode classes, so a
// control's text is kept in UTF-16 whichever way it was set) whenever a backend is installed
// and on first need. Their procedures serve ANSI and Unicode windows alike, so a class that
// takes over one of them (GetClassInfo, then its own procedure calling this one) works either
// way. Each control keeps its font (WM_SETFONT with lParam non-zero repaints; WM_GETFONT; 0
// means DEFAULT_GUI_FONT) and repaints when its text, enabled state or keyboard cues change.
// Keyboard cues follow WM_QUERYUISTATE: the focus rectangle shows unless UISF_HIDEFOCUS, the
// accelerator underline unless UISF_HIDEACCEL. Colours are asked of the parent with
// WM_CTLCOLORBTN (push buttons) or WM_CTLCOLORSTATIC (check boxes, radio buttons, statics):
// wParam the device context with the button-text colour and the button face as background
// already set, lParam the control; the brush answered fills the background (0: the button
// face).
//
// BUTTON: the type in the low four bits of the style: BS_PUSHBUTTON, BS_DEFPUSHBUTTON (a black
// frame around the push button), BS_3STATE (a check box whose state cycles through nothing:
// BM_SETCHECK sets it, BST_INDETERMINATE drawn greyed) and BS_RADIOBUTTON (BM_SETCHECK sets 0 or
// 1); neither changes its own check on a click, which only notifies. BS_TOP puts a check box's
// box and text at the top instead of centred; BS_MULTILINE wraps the text at word breaks. A
// press of the left button captures the mouse and draws the button pushed while the pointer is
// on it; the release over it sends WM_COMMAND (BN_CLICKED, the control id in the low word, the
// code in the high word, lParam the control) to the parent. A double click on a radio button
// sends BN_DOUBLECLICKED; on any other type it is a second press. The space bar pushes the
// focused button and its release clicks it; losing the focus or the capture lets a pushed
// button go without a click. BM_SETSTYLE changes the type (lParam non-zero repaints).
// WM_GETDLGCODE answers DLGC_BUTTON with DLGC_DEFPUSHBUTTON, DLGC_UNDEFPUSHBUTTON or
// DLGC_RADIOBUTTON by type.
//
// STATIC: SS_LEFT, SS_CENTER or SS_RIGHT text, wrapped at word breaks, "&x" underlining x.
// Without SS_NOTIFY the control is transparent to the mouse (WM_NCHITTEST answers
// HTTRANSPARENT, so the window below gets the pointer); with it the control gets its own mouse
// messages. WM_GETDLGCODE answers DLGC_STATIC.
//
// SCROLLBAR: a bar filling the client area, horizontal, or vertical with SBS_VERT; its state
// is SB_CTL of the window's scroll calls (range 0..0 at creation). A press tracks the bar
// (TrackScrollBar, ScrollBar.h): WM_HSCROLL / WM_VSCROLL to the parent with lParam the
// control, the capture held until the release (the control then gets WM_CAPTURECHANGED). With
// WS_TABSTOP a press also takes the focus. Keys: Up and Left SB_LINEUP, Down and Right
// SB_LINEDOWN, Page Up SB_PAGEUP, Page Down SB_PAGEDOWN, Home SB_TOP, End SB_BOTTOM, each
// followed by SB_ENDSCROLL when the key is released. WM_GETDLGCODE answers DLGC_WANTARROWS.
//
// The visible message box (ShowMessageBoxWindow): a captioned pop-up window with the icon,
// the text (no prefixes, wrapped at 400 pixels) and the buttons of its MB_ type, centred on
// its owner (else the screen). While it is open every enabled top-level window of the thread
// is disabled, and enabled again before it closes. Enter chooses the focused button (at
// first the MB_DEFBUTTON one, drawn as default; Tab, Shift+Tab and the arrow keys move the
// focus and the default look between the buttons); Esc and the close command answer IDCANCEL
// when there is a Cancel button, IDOK for MB_OK, and do nothing otherwise. WM_QUIT ends it
// with DefaultMessageBoxAnswer (the quit message is posted again).
#pragma once

#include <cstdint>

#include "platform/window/Window.h"
#include "platform/window/WindowMessageBox.h"

namespace qv::win {

inline constexpr char kButtonClassName[] = "BUTTON";
inline constexpr char kStaticClassName[] = "STATIC";
inline constexpr char kScrollBarClassName[] = "SCROLLBAR";
inline constexpr char kMessageBoxClassName[] = "#32770";

// Button styles (the type in the low four bits).
inline constexpr uint32_t BS_PUSHBUTTON = 0x0, BS_DEFPUSHBUTTON = 0x1, BS_RADIOBUTTON = 0x4,
                          BS_3STATE = 0x5, BS_TYPEMASK = 0xF, BS_TOP = 0x400,
                          BS_MULTILINE = 0x2000;
// Button messages, check states and notifications.
inline constexpr UINT BM_GETCHECK = 0x00F0, BM_SETCHECK = 0x00F1, BM_SETSTYLE = 0x00F4;
inline constexpr WPARAM BST_UNCHECKED = 0, BST_CHECKED = 1, BST_INDETERMINATE = 2;
inline constexpr UINT BN_CLICKED = 0, BN_DOUBLECLICKED = 5;
// Static styles.
inline constexpr uint32_t SS_LEFT = 0x0, SS_CENTER = 0x1, SS_RIGHT = 0x2, SS_NOTIFY = 0x100;
// Scroll-bar control styles (SBS_VERT is ScrollBar.h's).
inline constexpr uint32_t SBS_HORZ = 0x0;

// The standard control classes (with LISTBOX and EDIT, ListBoxClass.h and EditClass.h);
// nothing when they are registered already.
void RegisterStandardControlClasses();

// Shows the box for real and gives the id of the button chosen (see above).
int ShowMessageBoxWindow(const TMessageBoxRequest& request);
// A message-box host showing every box with ShowMessageBoxWindow (beeps go to the backend).
IMessageBoxHost& WindowMessageBoxHost();

namespace detail {
// The standard classes are registered on first need, as if at start-up: true when the name is
// one of theirs and it is registered now.
bool RegisterStandardControlClassFor(std::u16string_view className);
}  // namespace detail

}  // namespace qv::win
