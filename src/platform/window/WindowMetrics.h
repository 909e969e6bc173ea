// System metrics, system parameters and the monitor of a 96-dpi screen of the backend's size,
// with the values of the classic window manager at that resolution.
#pragma once

#include <cstdint>

#include "platform/WinTypes.h"
#include "platform/gdi/GdiTypes.h"
#include "platform/window/Window.h"

namespace qv::win {

// The metrics of a 96-dpi screen of the backend's size; 0 for an unknown index.
inline constexpr int SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_CXVSCROLL = 2, SM_CYHSCROLL = 3,
                     SM_CYCAPTION = 4, SM_CXBORDER = 5, SM_CYBORDER = 6, SM_CXDLGFRAME = 7,
                     SM_CYDLGFRAME = 8, SM_CYVTHUMB = 9, SM_CXHTHUMB = 10, SM_CXICON = 11,
                     SM_CYICON = 12, SM_CXCURSOR = 13, SM_CYCURSOR = 14, SM_CYMENU = 15,
                     SM_CXFULLSCREEN = 16, SM_CYFULLSCREEN = 17, SM_MOUSEPRESENT = 19,
                     SM_CYVSCROLL = 20, SM_CXHSCROLL = 21, SM_SWAPBUTTON = 23, SM_CXMIN = 28,
                     SM_CYMIN = 29, SM_CXSIZE = 30, SM_CYSIZE = 31, SM_CXFRAME = 32,
                     SM_CYFRAME = 33, SM_CXMINTRACK = 34, SM_CYMINTRACK = 35,
                     SM_CXDOUBLECLK = 36, SM_CYDOUBLECLK = 37, SM_CXICONSPACING = 38,
                     SM_CYICONSPACING = 39, SM_MENUDROPALIGNMENT = 40, SM_DBCSENABLED = 42,
                     SM_CMOUSEBUTTONS = 43, SM_CXEDGE = 45, SM_CYEDGE = 46, SM_CXSMICON = 49,
                     SM_CYSMICON = 50, SM_CYSMCAPTION = 51, SM_CXSMSIZE = 52, SM_CYSMSIZE = 53,
                     SM_CXMENUSIZE = 54, SM_CYMENUSIZE = 55, SM_CXMINIMIZED = 57,
                     SM_CYMINIMIZED = 58, SM_CXMAXTRACK = 59, SM_CYMAXTRACK = 60,
                     SM_CXMAXIMIZED = 61, SM_CYMAXIMIZED = 62, SM_CXDRAG = 68, SM_CYDRAG = 69,
                     SM_CXMENUCHECK = 71, SM_CYMENUCHECK = 72, SM_MOUSEWHEELPRESENT = 75,
                     SM_XVIRTUALSCREEN = 76, SM_YVIRTUALSCREEN = 77, SM_CXVIRTUALSCREEN = 78,
                     SM_CYVIRTUALSCREEN = 79, SM_CMONITORS = 80, SM_SAMEDISPLAYFORMAT = 81,
                     SM_CXFOCUSBORDER = 83, SM_CYFOCUSBORDER = 84, SM_CXPADDEDBORDER = 92,
                     SM_REMOTESESSION = 0x1000;
int GetSystemMetrics(int index);
uint32_t GetDoubleClickTime();  // 500 ms

inline constexpr UINT SPI_GETNONCLIENTMETRICS = 0x29, SPI_GETWORKAREA = 0x30,
                      SPI_GETANIMATION = 0x48, SPI_SETANIMATION = 0x49,
                      SPI_GETSNAPTODEFBUTTON = 0x5F, SPI_GETWHEELSCROLLLINES = 0x68,
                      SPI_GETKEYBOARDCUES = 0x100A, SPI_SETKEYBOARDCUES = 0x100B,
                      SPI_GETFOREGROUNDLOCKTIMEOUT = 0x2000,
                      SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2001;
inline constexpr UINT SPIF_UPDATEINIFILE = 1, SPIF_SENDCHANGE = 2;

template <typename LogFont>
struct TNonClientMetrics {
  UINT cbSize = 0;
  int32_t iBorderWidth = 0, iScrollWidth = 0, iScrollHeight = 0, iCaptionWidth = 0,
          iCaptionHeight = 0;
  LogFont lfCaptionFont;
  int32_t iSmCaptionWidth = 0, iSmCaptionHeight = 0;
  LogFont lfSmCaptionFont;
  int32_t iMenuWidth = 0, iMenuHeight = 0;
  LogFont lfMenuFont, lfStatusFont, lfMessageFont;
};
using NONCLIENTMETRICSA = TNonClientMetrics<gdi::LOGFONTA>;
using NONCLIENTMETRICSW = TNonClientMetrics<gdi::LOGFONTW>;
// The record sizes SPI_GETNONCLIENTMETRICS takes in cbSize (the classic records, without the
// padded border width).
inline constexpr UINT kNonClientMetricsSizeA = 340, kNonClientMetricsSizeW = 500;

struct ANIMATIONINFO {
  UINT cbSize = sizeof(ANIMATIONINFO);
  int32_t iMinAnimate = 0;
};

// Reads (and, for the SET actions, changes) the system parameters above: wheel lines
// (UINT, 3), snap to the default button (int32_t, 0), the work area (TRect, the screen), the
// non-client metrics, the keyboard cues (int32_t; set passes 0 or not in param, Menus.h), the
// minimise/restore animation (ANIMATIONINFO; a setting only, nothing
// is animated; on at start) and the foreground lock time-out (uint32_t; set passes the value
// in param). False for an unknown action or a record of the wrong size.
bool SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT winIni);
bool SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT winIni);

// One monitor, whose work area is the screen.
using HMONITOR = uintptr_t;
inline constexpr uint32_t MONITOR_DEFAULTTONULL = 0, MONITOR_DEFAULTTOPRIMARY = 1,
                          MONITOR_DEFAULTTONEAREST = 2;
inline constexpr uint32_t MONITORINFOF_PRIMARY = 1;
struct MONITORINFO {
  uint32_t cbSize = sizeof(MONITORINFO);
  TRect rcMonitor;
  TRect rcWork;
  uint32_t dwFlags = 0;
};
template <typename Char>
struct TMonitorInfoEx : MONITORINFO {
  Char szDevice[32] = {};
};
using MONITORINFOEXA = TMonitorInfoEx<char>;
using MONITORINFOEXW = TMonitorInfoEx<char16_t>;
HMONITOR MonitorFromPoint(TPoint pt, uint32_t flags);
HMONITOR MonitorFromRect(const TRect& rect, uint32_t flags);
HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags);  // 0 for a stale handle
// info.cbSize tells MONITORINFO from MONITORINFOEX (the device name "\\.\DISPLAY1").
bool GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info);
bool GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info);

}  // namespace qv::win
