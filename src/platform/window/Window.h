// The window system (namespace qv::win): classes, windows, window procedures, the message
// queue and timers, with the roles, argument meanings and constant values of the classic
// window manager, written by us.
//
// Windows. A window handle is an opaque 32-bit value: a slot index in the low 16 bits and the
// slot's generation in the high 16, so a destroyed window's handle never names a later window.
// A stale or unknown handle makes every function answer 0 or false. A window destroyed inside
// one of its own messages loses its handle at once; its record is freed when the outermost
// call into it returns.
//
// Every window is ANSI or Unicode: its class was registered with the A or the W function, or
// its procedure was last set with the A or the W function. Text messages sent with the other
// kind are converted between the system code page (GetACP) and UTF-16; a character the code
// page cannot hold becomes "?".
//
// Window procedures. A WNDPROC is a comparable value: a plain function, or a function with an
// object it is bound to (so controls bind their windows without executable memory).
// GetWindowLongPtr(GWL_WNDPROC) gives a token standing for the value (WndProcFromLong turns it
// back); the same value always gives the same token.
//
// The queue. Each thread that creates windows has one queue. PostMessage is safe from any
// thread and wakes the loop; at most 10,000 messages wait in a queue (PostMessage fails
// beyond). Posted messages come first, then WM_QUIT, then WM_PAINT, then WM_TIMER, the last
// two made only when nothing else waits. Peek, Get and Wait also run the calls waiting in the
// threads' call queue (CurrentSyncQueue). Timer periods below 10 ms run at 10 ms; a late
// timer fires once and its next tick is a period after it fired.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/WinTypes.h"
#include "platform/keyboard/VirtualKeys.h"
#include "platform/window/WindowBackend.h"

namespace qv::win {

// ---- Handles and value types --------------------------------------------------------------

struct HWND {
  uint32_t Value = 0;
  constexpr HWND() = default;
  constexpr explicit HWND(uint32_t value) : Value(value) {}
  constexpr explicit operator bool() const { return Value != 0; }
  friend constexpr bool operator==(HWND, HWND) = default;
};

using ATOM = uint16_t;
using UINT = uint32_t;
using LONG_PTR = intptr_t;
using HCURSOR = uint32_t;
using HICON = uint32_t;
using HBRUSH = uint32_t;  // a gdi brush handle's value, or a system colour index + 1
using HINSTANCE = uintptr_t;
using HANDLE = uintptr_t;

using TWndProcFn = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);
using TBoundProcFn = LRESULT (*)(void* object, HWND, UINT, WPARAM, LPARAM);

struct WNDPROC {
  TWndProcFn Plain = nullptr;
  TBoundProcFn Bound = nullptr;
  void* Object = nullptr;
  constexpr WNDPROC() = default;
  constexpr WNDPROC(TWndProcFn fn) : Plain(fn) {}  // NOLINT: a plain procedure converts
  static constexpr WNDPROC Bind(TBoundProcFn fn, void* object) {
    WNDPROC p;
    p.Bound = fn;
    p.Object = object;
    return p;
  }
  constexpr explicit operator bool() const { return Plain || Bound; }
  friend constexpr bool operator==(const WNDPROC&, const WNDPROC&) = default;
};

using TIMERPROC = void (*)(HWND, UINT, uintptr_t idEvent, uint32_t time);

struct MSG {
  HWND hwnd;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  uint32_t time = 0;
  TPoint pt;
};

template <typename Char>
struct TWndClass {
  UINT style = 0;
  WNDPROC lpfnWndProc;
  int32_t cbClsExtra = 0;
  int32_t cbWndExtra = 0;
  HINSTANCE hInstance = 0;
  HICON hIcon = 0;
  HCURSOR hCursor = 0;
  HBRUSH hbrBackground = 0;
  const Char* lpszMenuName = nullptr;
  const Char* lpszClassName = nullptr;
};
using WNDCLASSA = TWndClass<char>;
using WNDCLASSW = TWndClass<char16_t>;

template <typename Char>
struct TCreateStruct {
  void* lpCreateParams = nullptr;
  HINSTANCE hInstance = 0;
  uintptr_t hMenu = 0;
  HWND hwndParent;
  int32_t cy = 0, cx = 0, y = 0, x = 0;
  int32_t style = 0;
  const Char* lpszName = nullptr;
  const Char* lpszClass = nullptr;
  uint32_t dwExStyle = 0;
};
using CREATESTRUCTA = TCreateStruct<char>;
using CREATESTRUCTW = TCreateStruct<char16_t>;

struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int32_t x = 0, y = 0, cx = 0, cy = 0;
  UINT flags = 0;
};

struct MINMAXINFO {
  TPoint ptReserved, ptMaxSize, ptMaxPosition, ptMinTrackSize, ptMaxTrackSize;
};

struct NCCALCSIZE_PARAMS {
  TRect rgrc[3];
  WINDOWPOS* lppos = nullptr;
};

// ---- Constants ----------------------------------------------------------------------------

inline constexpr UINT WM_NULL = 0x0000, WM_CREATE = 0x0001, WM_DESTROY = 0x0002, WM_MOVE = 0x0003,
                      WM_SIZE = 0x0005, WM_ACTIVATE = 0x0006, WM_SETFOCUS = 0x0007,
                      WM_KILLFOCUS = 0x0008, WM_ENABLE = 0x000A, WM_SETTEXT = 0x000C,
                      WM_GETTEXT = 0x000D, WM_GETTEXTLENGTH = 0x000E, WM_PAINT = 0x000F,
                      WM_CLOSE = 0x0010, WM_QUIT = 0x0012, WM_ERASEBKGND = 0x0014,
                      WM_SHOWWINDOW = 0x0018, WM_ACTIVATEAPP = 0x001C, WM_CANCELMODE = 0x001F,
                      WM_SETCURSOR = 0x0020, WM_MOUSEACTIVATE = 0x0021,
                      WM_GETMINMAXINFO = 0x0024, WM_WINDOWPOSCHANGING = 0x0046,
                      WM_WINDOWPOSCHANGED = 0x0047, WM_CONTEXTMENU = 0x007B,
                      WM_STYLECHANGING = 0x007C, WM_STYLECHANGED = 0x007D, WM_HELP = 0x0053,
                      WM_NCCREATE = 0x0081, WM_NCDESTROY = 0x0082, WM_NCCALCSIZE = 0x0083,
                      WM_NCHITTEST = 0x0084, WM_NCPAINT = 0x0085, WM_NCACTIVATE = 0x0086,
                      WM_KEYFIRST = 0x0100,
                      WM_KEYDOWN = 0x0100, WM_KEYUP = 0x0101, WM_CHAR = 0x0102,
                      WM_DEADCHAR = 0x0103, WM_SYSKEYDOWN = 0x0104, WM_SYSKEYUP = 0x0105,
                      WM_SYSCHAR = 0x0106, WM_KEYLAST = 0x0109, WM_COMMAND = 0x0111,
                      WM_SYSCOMMAND = 0x0112, WM_TIMER = 0x0113, WM_MOUSEFIRST = 0x0200,
                      WM_MOUSEMOVE = 0x0200, WM_LBUTTONDOWN = 0x0201, WM_LBUTTONUP = 0x0202,
                      WM_LBUTTONDBLCLK = 0x0203, WM_RBUTTONDOWN = 0x0204, WM_RBUTTONUP = 0x0205,
                      WM_RBUTTONDBLCLK = 0x0206, WM_MBUTTONDOWN = 0x0207, WM_MBUTTONUP = 0x0208,
                      WM_MBUTTONDBLCLK = 0x0209, WM_MOUSEWHEEL = 0x020A, WM_MOUSELAST = 0x020A,
                      WM_PARENTNOTIFY = 0x0210, WM_CAPTURECHANGED = 0x0215, WM_HOTKEY = 0x0312,
                      WM_USER = 0x0400, WM_APP = 0x8000;
// Messages of owner-drawn and system controls, colours, fonts and palettes (their records
// belong to the control classes that send them).
inline constexpr UINT WM_SYSCOLORCHANGE = 0x0015, WM_ENDSESSION = 0x0016, WM_FONTCHANGE = 0x001D,
                      WM_ICONERASEBKGND = 0x0027, WM_DRAWITEM = 0x002B,
                      WM_MEASUREITEM = 0x002C, WM_DELETEITEM = 0x002D, WM_VKEYTOITEM = 0x002E,
                      WM_CHARTOITEM = 0x002F, WM_SETFONT = 0x0030, WM_GETFONT = 0x0031,
                      WM_COMPAREITEM = 0x0039, WM_NOTIFY = 0x004E, WM_CHANGEUISTATE = 0x0127,
                      WM_UPDATEUISTATE = 0x0128, WM_QUERYUISTATE = 0x0129,
                      WM_CTLCOLORMSGBOX = 0x0132, WM_CTLCOLOREDIT = 0x0133,
                      WM_CTLCOLORLISTBOX = 0x0134, WM_CTLCOLORBTN = 0x0135,
                      WM_CTLCOLORDLG = 0x0136, WM_CTLCOLORSCROLLBAR = 0x0137,
                      WM_CTLCOLORSTATIC = 0x0138, WM_QUERYNEWPALETTE = 0x030F,
                      WM_PALETTECHANGED = 0x0311, WM_THEMECHANGED = 0x031A;
// The clipboard and undo commands an edit window, or a window that acts like one, takes.
inline constexpr UINT WM_CUT = 0x0300, WM_COPY = 0x0301, WM_PASTE = 0x0302, WM_CLEAR = 0x0303,
                      WM_UNDO = 0x0304;
// Session end, dialog codes and child activation.
inline constexpr UINT WM_QUERYENDSESSION = 0x0011, WM_CHILDACTIVATE = 0x0022,
                      WM_GETDLGCODE = 0x0087;
// The notification format a window wants (wParam the window asked about, lParam NF_QUERY or
// NF_REQUERY): the default answers NFR_UNICODE for a Unicode window, NFR_ANSI otherwise.
inline constexpr UINT WM_NOTIFYFORMAT = 0x0055;
inline constexpr LPARAM NF_QUERY = 3, NF_REQUERY = 4;
inline constexpr LRESULT NFR_ANSI = 1, NFR_UNICODE = 2;
// Input-method messages: a composition changed; a composed character.
inline constexpr UINT WM_IME_COMPOSITION = 0x010F, WM_IME_CHAR = 0x0286;
// A window's big or small icon (the window system keeps none of its own: it draws the
// class's icon).
inline constexpr UINT WM_GETICON = 0x007F;
inline constexpr UINT WM_SETICON = 0x0080;
inline constexpr WPARAM ICON_SMALL = 0, ICON_BIG = 1;
// A class style: the window's client area starts on a byte boundary (no effect here).
inline constexpr UINT CS_BYTEALIGNWINDOW = 0x2000;
// Answers to WM_GETDLGCODE: the keys a control wants for itself.
inline constexpr LRESULT DLGC_WANTARROWS = 0x1, DLGC_WANTTAB = 0x2, DLGC_WANTALLKEYS = 0x4,
                         DLGC_WANTMESSAGE = 0x4, DLGC_HASSETSEL = 0x8,
                         DLGC_DEFPUSHBUTTON = 0x10, DLGC_UNDEFPUSHBUTTON = 0x20,
                         DLGC_RADIOBUTTON = 0x40, DLGC_WANTCHARS = 0x80, DLGC_STATIC = 0x100,
                         DLGC_BUTTON = 0x2000;
// WM_CHANGEUISTATE: the action in the low word, the cues in the high word.
inline constexpr UINT UIS_SET = 1, UIS_CLEAR = 2, UIS_INITIALIZE = 3;
inline constexpr UINT UISF_HIDEFOCUS = 0x1, UISF_HIDEACCEL = 0x2;
// The header every WM_NOTIFY record starts with.
struct NMHDR {
  HWND hwndFrom;
  uintptr_t idFrom = 0;
  UINT code = 0;
};

inline constexpr uint32_t WS_OVERLAPPED = 0x00000000, WS_POPUP = 0x80000000, WS_CHILD = 0x40000000,
                          WS_MINIMIZE = 0x20000000, WS_VISIBLE = 0x10000000,
                          WS_DISABLED = 0x08000000, WS_CLIPSIBLINGS = 0x04000000,
                          WS_CLIPCHILDREN = 0x02000000, WS_MAXIMIZE = 0x01000000,
                          WS_CAPTION = 0x00C00000, WS_BORDER = 0x00800000, WS_DLGFRAME = 0x00400000,
                          WS_VSCROLL = 0x00200000, WS_HSCROLL = 0x00100000, WS_SYSMENU = 0x00080000,
                          WS_THICKFRAME = 0x00040000, WS_GROUP = 0x00020000, WS_TABSTOP = 0x00010000,
                          WS_MINIMIZEBOX = 0x00020000, WS_MAXIMIZEBOX = 0x00010000,
                          WS_OVERLAPPEDWINDOW = 0x00CF0000;
inline constexpr uint32_t WS_EX_DLGMODALFRAME = 0x1, WS_EX_NOPARENTNOTIFY = 0x4, WS_EX_TOPMOST = 0x8,
                          WS_EX_TRANSPARENT = 0x20, WS_EX_TOOLWINDOW = 0x80,
                          WS_EX_WINDOWEDGE = 0x100, WS_EX_CLIENTEDGE = 0x200, WS_EX_APPWINDOW = 0x40000;

inline constexpr UINT CS_VREDRAW = 0x1, CS_HREDRAW = 0x2, CS_DBLCLKS = 0x8, CS_OWNDC = 0x20,
                      CS_SAVEBITS = 0x800, CS_GLOBALCLASS = 0x4000,
                      CS_DROPSHADOW = 0x20000;  // a shadow under a pop-up, where the backend draws one

inline constexpr int32_t CW_USEDEFAULT = static_cast<int32_t>(0x80000000);

inline constexpr UINT SWP_NOSIZE = 0x1, SWP_NOMOVE = 0x2, SWP_NOZORDER = 0x4, SWP_NOREDRAW = 0x8,
                      SWP_NOACTIVATE = 0x10, SWP_FRAMECHANGED = 0x20, SWP_SHOWWINDOW = 0x40,
                      SWP_HIDEWINDOW = 0x80, SWP_NOCOPYBITS = 0x100, SWP_NOOWNERZORDER = 0x200,
                      SWP_NOSENDCHANGING = 0x400;
inline const HWND HWND_TOP{0}, HWND_BOTTOM{1}, HWND_TOPMOST{0xFFFFFFFFu}, HWND_NOTOPMOST{0xFFFFFFFEu},
    HWND_MESSAGE{0xFFFFFFFDu};

inline constexpr int SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOWMINIMIZED = 2, SW_SHOWMAXIMIZED = 3,
                     SW_MAXIMIZE = 3, SW_SHOWNOACTIVATE = 4, SW_SHOW = 5, SW_MINIMIZE = 6,
                     SW_SHOWMINNOACTIVE = 7, SW_SHOWNA = 8, SW_RESTORE = 9;
// wParam of WM_SIZE.
inline constexpr WPARAM SIZE_RESTORED = 0, SIZE_MINIMIZED = 1, SIZE_MAXIMIZED = 2;
// lParam of WM_SHOWWINDOW.
inline constexpr LPARAM SW_PARENTCLOSING = 1, SW_PARENTOPENING = 3;

inline constexpr UINT GW_HWNDFIRST = 0, GW_HWNDLAST = 1, GW_HWNDNEXT = 2, GW_HWNDPREV = 3,
                      GW_OWNER = 4, GW_CHILD = 5, GW_ENABLEDPOPUP = 6;
inline constexpr int GWL_WNDPROC = -4, GWL_HINSTANCE = -6, GWL_HWNDPARENT = -8, GWL_ID = -12,
                     GWL_STYLE = -16, GWL_EXSTYLE = -20, GWL_USERDATA = -21;
inline constexpr int GCL_STYLE = -26, GCL_CBWNDEXTRA = -18, GCL_HCURSOR = -12,
                     GCL_HBRBACKGROUND = -10;

inline constexpr UINT PM_NOREMOVE = 0, PM_REMOVE = 1, PM_NOYIELD = 2;
// WM_SYSCOMMAND (the low four bits are the system's own).
inline constexpr WPARAM SC_SIZE = 0xF000, SC_MOVE = 0xF010, SC_MINIMIZE = 0xF020,
                        SC_MAXIMIZE = 0xF030, SC_CLOSE = 0xF060, SC_KEYMENU = 0xF100,
                        SC_RESTORE = 0xF120, SC_CONTEXTHELP = 0xF180;

// lParam of WM_HELP.
inline constexpr int32_t HELPINFO_WINDOW = 1, HELPINFO_MENUITEM = 2;
struct HELPINFO {
  UINT cbSize = sizeof(HELPINFO);
  int32_t iContextType = HELPINFO_WINDOW;
  int32_t iCtrlId = 0;
  HANDLE hItemHandle = 0;  // the window's handle value
  uintptr_t dwContextId = 0;
  TPoint MousePos;         // screen
};

// wParam of WM_ACTIVATE (low word; the high word is non-zero for a minimised window).
inline constexpr WPARAM WA_INACTIVE = 0, WA_ACTIVE = 1, WA_CLICKACTIVE = 2;
// Answers to WM_MOUSEACTIVATE.
inline constexpr LRESULT MA_ACTIVATE = 1, MA_ACTIVATEANDEAT = 2, MA_NOACTIVATE = 3,
                         MA_NOACTIVATEANDEAT = 4;
// Answers to WM_NCHITTEST.
inline constexpr LRESULT HTERROR = -2, HTTRANSPARENT = -1, HTNOWHERE = 0, HTCLIENT = 1,
                         HTCAPTION = 2, HTSYSMENU = 3, HTGROWBOX = 4, HTMENU = 5, HTHSCROLL = 6,
                         HTVSCROLL = 7, HTMINBUTTON = 8, HTMAXBUTTON = 9, HTLEFT = 10,
                         HTRIGHT = 11, HTTOP = 12, HTTOPLEFT = 13, HTTOPRIGHT = 14,
                         HTBOTTOM = 15, HTBOTTOMLEFT = 16, HTBOTTOMRIGHT = 17, HTBORDER = 18,
                         HTCLOSE = 20, HTHELP = 21;

// ---- Classes ------------------------------------------------------------------------------

// Class names compare without case. A second registration of a name fails (0).
ATOM RegisterClassA(const WNDCLASSA& wc);
ATOM RegisterClassW(const WNDCLASSW& wc);
bool GetClassInfoA(HINSTANCE, const char* name, WNDCLASSA& out);  // the names point into the class
bool GetClassInfoW(HINSTANCE, const char16_t* name, WNDCLASSW& out);
// Fails while windows of the class exist.
bool UnregisterClassA(const char* name, HINSTANCE);
bool UnregisterClassW(const char16_t* name, HINSTANCE);
int GetClassNameA(HWND wnd, char* buffer, int size);
int GetClassNameW(HWND wnd, char16_t* buffer, int size);
LONG_PTR GetClassLongPtr(HWND wnd, int index);

// ---- Windows ------------------------------------------------------------------------------

HWND CreateWindowExA(uint32_t exStyle, const char* className, const char* name, uint32_t style,
                     int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent, uintptr_t menuOrId,
                     HINSTANCE instance, void* param);
HWND CreateWindowExW(uint32_t exStyle, const char16_t* className, const char16_t* name,
                     uint32_t style, int32_t x, int32_t y, int32_t cx, int32_t cy, HWND parent,
                     uintptr_t menuOrId, HINSTANCE instance, void* param);
bool DestroyWindow(HWND wnd);
bool IsWindow(HWND wnd);
bool IsWindowUnicode(HWND wnd);
bool IsWindowVisible(HWND wnd);  // it and every ancestor have WS_VISIBLE
bool IsWindowEnabled(HWND wnd);
bool IsChild(HWND parent, HWND wnd);
bool IsIconic(HWND wnd);
bool IsZoomed(HWND wnd);
HWND GetParent(HWND wnd);  // the parent of a child, the owner of a pop-up
HWND GetAncestorParent(HWND wnd);  // the parent only (0 for top-level windows)
HWND SetParent(HWND wnd, HWND parent);
HWND GetWindow(HWND wnd, UINT cmd);
HWND GetDesktopWindow();
HWND GetTopWindow(HWND parent);  // 0 = the top-level windows
bool BringWindowToTop(HWND wnd);
bool SetWindowPos(HWND wnd, HWND insertAfter, int32_t x, int32_t y, int32_t cx, int32_t cy,
                  UINT flags);
bool MoveWindow(HWND wnd, int32_t x, int32_t y, int32_t cx, int32_t cy, bool repaint);
bool ShowWindow(HWND wnd, int cmd);  // was it visible before
bool EnableWindow(HWND wnd, bool enable);  // was it disabled before

// The normal rectangle (parent client coordinates) is kept while a window is minimised or
// maximised. Minimising hides the visible windows it owns (WM_SHOWWINDOW with
// SW_PARENTCLOSING); restoring shows them again (SW_PARENTOPENING).
inline constexpr UINT WPF_SETMINPOSITION = 1, WPF_RESTORETOMAXIMIZED = 2;
struct WINDOWPLACEMENT {
  UINT length = sizeof(WINDOWPLACEMENT);
  UINT flags = 0;
  UINT showCmd = 0;
  TPoint ptMinPosition;
  TPoint ptMaxPosition;
  TRect rcNormalPosition;
};
bool GetWindowPlacement(HWND wnd, WINDOWPLACEMENT* placement);
bool SetWindowPlacement(HWND wnd, const WINDOWPLACEMENT* placement);
// The owned window that was active last (still owned by it), else the window itself.
HWND GetLastActivePopup(HWND owner);
// The visible, enabled window under a screen point: top-level windows in z-order, then their
// children; a window answering WM_NCHITTEST with HTTRANSPARENT lets the one below have the
// point; a disabled child leaves it to its parent.
HWND WindowFromPoint(TPoint screen);
// The child of parent (or parent itself) under a point of its client area; 0 outside it.
inline constexpr UINT CWP_ALL = 0, CWP_SKIPINVISIBLE = 1, CWP_SKIPDISABLED = 2,
                      CWP_SKIPTRANSPARENT = 4;
HWND ChildWindowFromPoint(HWND parent, TPoint client);
HWND ChildWindowFromPointEx(HWND parent, TPoint client, UINT flags);

LONG_PTR GetWindowLongPtrA(HWND wnd, int index);
LONG_PTR GetWindowLongPtrW(HWND wnd, int index);
LONG_PTR SetWindowLongPtrA(HWND wnd, int index, LONG_PTR value);
LONG_PTR SetWindowLongPtrW(HWND wnd, int index, LONG_PTR value);
int32_t GetWindowLongA(HWND wnd, int index);
int32_t GetWindowLongW(HWND wnd, int index);
int32_t SetWindowLongA(HWND wnd, int index, int32_t value);
int32_t SetWindowLongW(HWND wnd, int index, int32_t value);
WNDPROC WndProcFromLong(LONG_PTR token);
LONG_PTR WndProcToLong(const WNDPROC& proc);
// GetWindowLongPtr(GWL_WNDPROC) as the value itself.
WNDPROC GetWindowProc(HWND wnd);
int GetDlgCtrlID(HWND wnd);

bool GetWindowRect(HWND wnd, TRect& rect);  // screen coordinates
bool GetClientRect(HWND wnd, TRect& rect);  // origin 0, 0
bool ClientToScreen(HWND wnd, TPoint& pt);
bool ScreenToClient(HWND wnd, TPoint& pt);
// Points from one window's client coordinates to another's (0: the screen).
int MapWindowPoints(HWND from, HWND to, TPoint* points, UINT count);

bool SetWindowTextA(HWND wnd, const char* text);
bool SetWindowTextW(HWND wnd, const char16_t* text);
int GetWindowTextA(HWND wnd, char* buffer, int size);
int GetWindowTextW(HWND wnd, char16_t* buffer, int size);
int GetWindowTextLengthA(HWND wnd);
int GetWindowTextLengthW(HWND wnd);

// The thread's windows, top-level ones in z-order; false stops.
using TEnumWindowsProc = bool (*)(HWND, LPARAM);
bool EnumThreadWindows(TEnumWindowsProc proc, LPARAM param);
bool EnumChildWindows(HWND parent, TEnumWindowsProc proc, LPARAM param);

// ---- Messages ------------------------------------------------------------------------------

LRESULT SendMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(const WNDPROC& proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcW(const WNDPROC& proc, HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT DefWindowProcW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);

// How a message carries text, for conversion between ANSI and Unicode windows. The text
// messages of this file are known; control messages add theirs.
enum class TTextParam : uint8_t {
  None,
  InLParam,        // lParam points to a zero-terminated string
  OutLParam,       // lParam points to a buffer of wParam characters; result: characters copied
  LengthResult,    // the result is a length in characters
  CharInWParam,    // wParam is one character
};
void SetMessageTextParam(UINT msg, TTextParam kind);

bool PostMessageA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
bool PostMessageW(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostQuitMessage(int exitCode);
bool PeekMessageA(MSG& msg, HWND wnd, UINT first, UINT last, UINT remove);
bool PeekMessageW(MSG& msg, HWND wnd, UINT first, UINT last, UINT remove);
// 1 for a message, 0 for WM_QUIT, -1 for a bad window filter.
int GetMessageA(MSG& msg, HWND wnd, UINT first, UINT last);
int GetMessageW(MSG& msg, HWND wnd, UINT first, UINT last);
bool WaitMessage();
// A check the calling thread's loop makes while it idles (the clipboard's look for changes
// other programs made): when the queue is empty at most every intervalMs, and a wait lasts no
// longer than until the next one is due. One per process, run on the thread that set it; an
// empty check removes it.
void SetIdleCheck(std::function<void()> check, uint32_t intervalMs);
// A descriptor that the loop of the thread that set it watches while it waits (a listening
// socket): whenever it is readable, ready runs there between messages, also inside modal
// loops, and must take what made it readable. While ready runs, the descriptor is neither
// watched nor waited on, so ready may show windows without being entered again. One per
// process; fd -1 or an empty function removes it.
void SetWaitDescriptor(int fd, std::function<void()> ready);
bool TranslateMessage(const MSG& msg);
LRESULT DispatchMessageA(const MSG& msg);
LRESULT DispatchMessageW(const MSG& msg);
uint32_t GetMessageTime();
TPoint GetMessagePos();
// How many posted messages wait in the calling thread's queue.
size_t PostedMessageCount();
inline constexpr size_t kPostedMessageLimit = 10000;

// ---- Focus and capture --------------------------------------------------------------------

// The focus moves with WM_KILLFOCUS to the old window, then WM_SETFOCUS to the new one; a
// disabled window (or one below a disabled ancestor) cannot take it. Disabling or destroying
// the focus window (or an ancestor) leaves the thread without focus.
HWND GetFocus();
HWND SetFocus(HWND wnd);
// The old capture window receives WM_CAPTURECHANGED (lParam the new one).
HWND GetCapture();
HWND SetCapture(HWND wnd);
bool ReleaseCapture();

// ---- Activation ---------------------------------------------------------------------------

// One top-level window of the thread is active. Activation sends WM_NCACTIVATE and WM_ACTIVATE
// (WA_INACTIVE, lParam the new window) to the old window, WM_ACTIVATEAPP to every top-level
// window of the thread when the program becomes active or inactive, then WM_NCACTIVATE and
// WM_ACTIVATE (lParam the old window) to the new one, whose default handling gives the focus
// back to the window that last had it inside (else to the window itself). A child names its
// top-level window; a disabled window cannot be activated. Showing a top-level window activates
// it (unless SWP_NOACTIVATE / SW_SHOWNA ...); hiding, destroying, minimising or disabling the
// active window activates its owner or the next visible, enabled top-level window (none: the
// program becomes inactive). The foreground window is the program's active window.
HWND GetActiveWindow();
HWND SetActiveWindow(HWND wnd);  // the window active before; 0 when refused
HWND GetForegroundWindow();
bool SetForegroundWindow(HWND wnd);

// ---- The mouse pointer ----------------------------------------------------------------------

// System cursors: LoadCursor with no instance and an IDC_ value gives that cursor's handle, the
// same one every time (SystemCursorId gives the value back); 0 for anything else.
inline constexpr uintptr_t IDC_ARROW = 32512, IDC_IBEAM = 32513, IDC_WAIT = 32514,
                           IDC_CROSS = 32515, IDC_UPARROW = 32516, IDC_SIZE = 32640,
                           IDC_ICON = 32641, IDC_SIZENWSE = 32642, IDC_SIZENESW = 32643,
                           IDC_SIZEWE = 32644, IDC_SIZENS = 32645, IDC_SIZEALL = 32646,
                           IDC_NO = 32648, IDC_HAND = 32649, IDC_APPSTARTING = 32650,
                           IDC_HELP = 32651;
HCURSOR LoadCursor(HINSTANCE instance, uintptr_t id);
uintptr_t SystemCursorId(HCURSOR cursor);
// The shape shown (0: none); the previous one.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();
// The display count: the pointer shows while it is 0 or more. Gives the new count.
int ShowCursor(bool show);
// The pointer's screen position, kept by the window system (the backend is told of moves the
// program makes); always inside the clip rectangle.
bool GetCursorPos(TPoint& pt);
bool SetCursorPos(int32_t x, int32_t y);
// Confines the pointer to a screen rectangle (cut to the screen; nullptr frees it). An empty
// rectangle is refused.
bool ClipCursor(const TRect* rect);
bool GetClipCursor(TRect& rect);  // the screen when the pointer is free

// Cursors made by the program from two masks of width x height pixels, rows top-down of
// (width + 15) / 16 x 2 bytes, the leftmost pixel in a row's first byte's top bit: AND 1 XOR 0
// is transparent, 0 0 black, 0 1 white, 1 1 the screen inverted. Sizes run from 1 to
// kMaxCreatedCursorSize with the hot spot inside; anything else, or a missing mask, gives 0.
// The handles are apart from the system cursors' (SystemCursorId gives 0 for them), and a
// destroyed one is not given again before some four billion more cursors were made. The
// cursors belong to the process and stay across backends.
inline constexpr int32_t kMaxCreatedCursorSize = 256;
HCURSOR CreateCursor(HINSTANCE instance, int32_t hotX, int32_t hotY, int32_t width, int32_t height,
                     const void* andMask, const void* xorMask);
// Frees a cursor CreateCursor made (the backend is told to forget it); false for any other
// handle and for the cursor shown at the moment.
bool DestroyCursor(HCURSOR cursor);
// The picture of a cursor CreateCursor made, as backends show it (TCursorImage,
// WindowBackend.h); false, the image left empty, for any other handle.
bool GetCursorImage(HCURSOR cursor, TCursorImage& image);

// ---- Properties and atoms ------------------------------------------------------------------

// Property names compare without case; a window's properties go with it.
bool SetPropA(HWND wnd, const char* name, HANDLE data);
bool SetPropW(HWND wnd, const char16_t* name, HANDLE data);
HANDLE GetPropA(HWND wnd, const char* name);
HANDLE GetPropW(HWND wnd, const char16_t* name);
HANDLE RemovePropA(HWND wnd, const char* name);  // the data it held
HANDLE RemovePropW(HWND wnd, const char16_t* name);
// The process's atoms: names without case, counted; a name from 0xC000 up, "#n" the integer
// atom n (below 0xC000, never counted). Deleting gives 0, or the atom when it was not there.
ATOM GlobalAddAtomA(const char* name);
ATOM GlobalAddAtomW(const char16_t* name);
ATOM GlobalFindAtomA(const char* name);
ATOM GlobalFindAtomW(const char16_t* name);
ATOM GlobalDeleteAtom(ATOM atom);
uint32_t GlobalGetAtomNameW(ATOM atom, char16_t* buffer, int size);

// ---- Clock and timers ---------------------------------------------------------------------

uint32_t GetTickCount();
uintptr_t SetTimer(HWND wnd, uintptr_t id, UINT elapse, TIMERPROC proc);
bool KillTimer(HWND wnd, uintptr_t id);
inline constexpr UINT USER_TIMER_MINIMUM = 10;

// ---- Input ---------------------------------------------------------------------------------

// The backend delivers the keyboard and the mouse through the Input entries, on the thread
// that runs the message loop (the headless backend: a test, or a script step while the loop
// waits). Each event joins that thread's input queue, read after the posted messages; the
// window an event goes to is decided when the queue reads it, so a focus or capture change made
// while handling one event steers the next. At most 10,000 events wait; more are dropped.
//
// Keys: WM_KEYDOWN/WM_KEYUP to the focus window, WM_SYSKEYDOWN/WM_SYSKEYUP while Alt is held
// without Ctrl and for F10; with no focus window every key goes to the active window as a
// WM_SYSKEY message; with neither it goes nowhere. wParam is the virtual key (VK_SHIFT,
// VK_CONTROL, VK_MENU for either side), lParam the repeat count 1, the scan code (bits 16-23),
// the extended bit 24, Alt held (29), the key down before (30) and a release (31). A key down
// that a hot key names posts WM_HOTKEY (wParam the id, lParam the modifiers and the virtual key
// in the high word) instead.
void InputKey(uint32_t keyCode, bool down);  // an XKB key code
// A key whose characters the backend made itself (an input method): TranslateMessage posts
// these UTF-16 units as the key's WM_CHAR (WM_SYSCHAR) messages instead of asking the layout.
void InputKeyText(uint32_t keyCode, bool down, std::u16string_view text);
// Characters that come without a key of the table (an input method's commit, a key the table
// lacks): one WM_CHAR per UTF-16 unit, lParam 1, to the focus window (none: the active one).
void InputText(std::u16string_view text);
// The lock keys' toggled states as the display keeps them (the program gained the keyboard).
void InputLockState(bool capsLock, bool numLock, bool scrollLock);
// The display switched the keyboard to the installed layout at this index (the user pressed its
// layout switch). The event keeps its place among the keys: the layout becomes current
// (FollowSystemKeyboardLayout) when the event is taken from the queue, so keys before it are
// read in the old layout and keys after it in the new one. When the layout is another than the
// current one, the focus window (none: the active one) gets WM_INPUTLANGCHANGEREQUEST with
// wParam 0 and lParam the layout's handle; with no such window the layout still changes. The
// switch has already happened when the message arrives: refusing it changes nothing, and the
// default processing does nothing.
void InputKeyboardLayout(size_t index);
inline constexpr UINT WM_INPUTLANGCHANGEREQUEST = 0x0050;
// Switches Caps Lock on or off: the display's keyboard lock and the key tables that
// GetKeyState reads (its toggle bit).
void SetCapsLockState(bool on);

// The mouse. A move sets the pointer position (kept inside the clip rectangle); moves not yet
// read join into one. The window under the point is found by WM_NCHITTEST: top-level windows
// in z-order, then their children where the point lies in the client area, hidden windows and
// those answering HTTRANSPARENT passed over; a disabled child leaves the point to its parent,
// a disabled top-level window gets WM_SETCURSOR with HTERROR and the message goes nowhere. The
// window then gets WM_SETCURSOR (wParam the window, lParam the hit code and the message), and
// in its client area the client message (WM_MOUSEMOVE, WM_LBUTTONDOWN ...; wParam the MK_
// flags, X buttons' number in the high word; lParam the client point), elsewhere the WM_NC
// message (wParam the hit code, lParam the screen point). The capture window gets every mouse
// message as a client message, without WM_SETCURSOR. A press on a window whose top-level
// window is not active activates it first (WM_MOUSEACTIVATE decides; an eaten click goes no
// further). A press of the same button on the same window and part of it within
// GetDoubleClickTime and the SM_CXDOUBLECLK x SM_CYDOUBLECLK rectangle around the last press is
// a double click (WM_LBUTTONDBLCLK ...) for a class with CS_DBLCLKS and always in the frame.
// The wheel sends WM_MOUSEWHEEL (the delta in wParam's high word, the MK_ flags in its low
// word, lParam the screen point) to the focus window (none: the active window). MSG.time and
// MSG.pt (GetMessageTime, GetMessagePos) of input messages are those of the event.
void InputMouseMove(TPoint screen);
void InputMouseButton(uint8_t button, bool down);  // VK_LBUTTON ... VK_XBUTTON2
void InputMouseWheel(int32_t delta);

inline constexpr UINT WM_NCMOUSEMOVE = 0x00A0, WM_NCLBUTTONDOWN = 0x00A1, WM_NCLBUTTONUP = 0x00A2,
                      WM_NCLBUTTONDBLCLK = 0x00A3, WM_NCRBUTTONDOWN = 0x00A4,
                      WM_NCRBUTTONUP = 0x00A5, WM_NCRBUTTONDBLCLK = 0x00A6,
                      WM_NCMBUTTONDOWN = 0x00A7, WM_NCMBUTTONUP = 0x00A8,
                      WM_NCMBUTTONDBLCLK = 0x00A9, WM_NCXBUTTONDOWN = 0x00AB,
                      WM_NCXBUTTONUP = 0x00AC, WM_NCXBUTTONDBLCLK = 0x00AD;
inline constexpr WPARAM XBUTTON1 = 1, XBUTTON2 = 2;
inline constexpr int32_t WHEEL_DELTA = 120;

// wParam of mouse messages: the buttons and keys held.
inline constexpr WPARAM MK_LBUTTON = 0x1, MK_RBUTTON = 0x2, MK_SHIFT = 0x4, MK_CONTROL = 0x8,
                        MK_MBUTTON = 0x10, MK_XBUTTON1 = 0x20, MK_XBUTTON2 = 0x40;
inline constexpr UINT WM_SYSDEADCHAR = 0x0107, WM_XBUTTONDOWN = 0x020B, WM_XBUTTONUP = 0x020C,
                      WM_XBUTTONDBLCLK = 0x020D;

// The state of a key (or mouse button) as of the input message last taken from the queue:
// bit 15 (negative) down, bit 0 toggled on (Caps Lock, Num Lock, Scroll Lock).
int16_t GetKeyState(int vk);
// The state now, with the events still waiting: bit 15 down.
int16_t GetAsyncKeyState(int vk);

// TranslateMessage makes of WM_KEYDOWN and WM_SYSKEYDOWN the characters the current keyboard
// layout types (ToUnicode with the thread's key state): WM_CHAR / WM_SYSCHAR for each UTF-16
// unit, or WM_DEADCHAR / WM_SYSDEADCHAR for a dead key, posted with the key's lParam. It answers
// true for the four key messages, whether or not they typed anything.

// Hot keys of the process: the key with exactly these modifiers, pressed while the program
// runs, posts WM_HOTKEY to the window (0: to the registering thread) instead of the key
// message. MOD_NOREPEAT leaves out the repeats of a held key. A key and modifiers another hot
// key holds are refused (also to the same window and id); the same window and id with
// another key replace the earlier key. A hot key goes with its window.
inline constexpr UINT MOD_ALT = 0x1, MOD_CONTROL = 0x2, MOD_SHIFT = 0x4, MOD_WIN = 0x8,
                      MOD_NOREPEAT = 0x4000;
bool RegisterHotKey(HWND wnd, int id, UINT modifiers, UINT vk);
bool UnregisterHotKey(HWND wnd, int id);

}  // namespace qv::win
