// System metrics, system parameters and the one monitor.
#include "platform/window/WindowMetrics.h"
#include "platform/window/MenuHandles.h"
#include "platform/window/NonClient.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/locale/CodePageConversion.h"
#include "platform/window/WindowInternal.h"

namespace qv::win {

namespace {

// The sizes the window system itself lays out with: the frame's (NonClient.h), so that the
// metrics agree with WM_NCCALCSIZE, WM_NCHITTEST and AdjustWindowRectEx.
constexpr int kCaption = kCaptionHeight, kSmallCaption = kSmallCaptionHeight, kFrame = kSizeFrame,
              kDialogFrame = kFixedFrame, kScrollBar = kScrollBarSize, kMenu = kMenuBarHeight;

// SPI_GETNONCLIENTMETRICS compares the caller's cbSize with these constants and then writes
// through the pointer as this struct. A field or padding change that moved the size away from 340
// or 500 bytes stops the build here.
static_assert(sizeof(NONCLIENTMETRICSA) == kNonClientMetricsSizeA);
static_assert(sizeof(NONCLIENTMETRICSW) == kNonClientMetricsSizeW);

// Shared by the whole process and atomic, so calls from several threads need no lock. gAnimation
// holds only 0 or 1, because the SET action reduces every other value to 1.
std::atomic<int32_t> gAnimation{1};
std::atomic<uint32_t> gForegroundLockTimeout{200000};

// One lead byte in the upper half is enough to call the ANSI code page double-byte: 932 answers
// true at 0x81, 1252 runs through to false. The counter is an int because a uint8_t could never
// pass 0xFF and end the loop.
bool DoubleByteCodePage() {
  const uint32_t acp = GetACP();
  for (int b = 0x80; b <= 0xFF; ++b) {
    if (IsDBCSLeadByteEx(acp, static_cast<uint8_t>(b))) return true;
  }
  return false;
}

// Works for both LOGFONTA and LOGFONTW: the face name is plain ASCII, so copying it element by
// element also widens it correctly to 16-bit characters.
template <typename LogFont>
void FillMetricsFont(LogFont& f, int32_t weight) {
  f = LogFont();
  // A negative height asks for the character height without internal leading: 9 * 96 / 72 = 12.
  f.lfHeight = -12;  // 9 points at 96 dpi
  f.lfWeight = weight;
  f.lfCharSet = 1;   // DEFAULT_CHARSET
  constexpr char kFace[] = "MS Shell Dlg 2";
  // std::end lies past the terminating zero, so 15 elements are copied and the name is closed.
  std::copy(std::begin(kFace), std::end(kFace), f.lfFaceName);
}

// Leaves cbSize as the caller set it. It has no way to fail and returns true so that
// ParametersCommon can pass the result straight on.
template <typename LogFont>
bool FillNonClientMetrics(TNonClientMetrics<LogFont>& m) {
  m.iBorderWidth = 1;
  m.iScrollWidth = kScrollBar;
  m.iScrollHeight = kScrollBar;
  m.iCaptionWidth = kCaption;
  m.iCaptionHeight = kCaption;
  m.iSmCaptionWidth = kSmallCaption;
  m.iSmCaptionHeight = kSmallCaption;
  m.iMenuWidth = kCaption;
  // SM_CYMENU answers kMenu itself, so this field is one pixel less than that metric.
  m.iMenuHeight = kMenu - 1;
  FillMetricsFont(m.lfCaptionFont, 700);
  FillMetricsFont(m.lfSmCaptionFont, 700);
  FillMetricsFont(m.lfMenuFont, 400);
  FillMetricsFont(m.lfStatusFont, 400);
  FillMetricsFont(m.lfMessageFont, 400);
  return true;
}

// Asks the backend at each call, so a changed screen size shows at once. The origin is (0, 0), and
// Right and Bottom lie just outside the screen.
TRect MetricsScreen() {
  const TSize s = WindowBackend().ScreenSize();
  return {0, 0, s.cx, s.cy};
}

// The caller's param must point to the type that belongs to the action, as void* hides any
// mismatch. The wide flag matters only for the non-client metrics, whose fonts differ in character
// size.
bool ParametersCommon(UINT action, UINT uiParam, void* param, bool wide) {
  switch (action) {
    case SPI_GETWHEELSCROLLLINES:
      if (!param) return false;
      *static_cast<UINT*>(param) = 3;
      return true;
    case SPI_GETSNAPTODEFBUTTON:
      if (!param) return false;
      *static_cast<int32_t*>(param) = 0;
      return true;
    case SPI_GETKEYBOARDCUES:
      if (!param) return false;
      *static_cast<int32_t*>(param) = KeyboardCuesShown() ? 1 : 0;
      return true;
    case SPI_SETKEYBOARDCUES:
      // The value travels in param itself.
      SetKeyboardCuesShown(param != nullptr);
      return true;
    case SPI_GETWORKAREA:
      if (!param) return false;
      *static_cast<TRect*>(param) = WindowBackend().WorkArea();
      return true;
    case SPI_GETNONCLIENTMETRICS: {
      if (!param) return false;
      // cbSize is the first member of both layouts, so it can be read before the layout is known.
      const UINT size = *static_cast<const UINT*>(param);
      const UINT want = wide ? kNonClientMetricsSizeW : kNonClientMetricsSizeA;
      // uiParam may repeat the size or be 0. A 500-byte record passed to the A call is refused
      // here, before anything is written.
      if (size != want || (uiParam != 0 && uiParam != want)) return false;
      if (wide) return FillNonClientMetrics(*static_cast<NONCLIENTMETRICSW*>(param));
      return FillNonClientMetrics(*static_cast<NONCLIENTMETRICSA*>(param));
    }
    case SPI_GETANIMATION:
    case SPI_SETANIMATION: {
      auto* info = static_cast<ANIMATIONINFO*>(param);
      if (!info || info->cbSize != sizeof(ANIMATIONINFO)) return false;
      if (action == SPI_GETANIMATION) {
        info->iMinAnimate = gAnimation.load();
      } else {
        // Any nonzero value counts as on: setting 5 makes a later SPI_GETANIMATION answer 1.
        gAnimation.store(info->iMinAnimate != 0 ? 1 : 0);
      }
      return true;
    }
    case SPI_GETFOREGROUNDLOCKTIMEOUT:
      if (!param) return false;
      *static_cast<uint32_t*>(param) = gForegroundLockTimeout.load();
      return true;
    case SPI_SETFOREGROUNDLOCKTIMEOUT:
      // The value is the pointer itself and is never dereferenced, so a null param sets the
      // time-out to 0.
      gForegroundLockTimeout.store(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(param)));
      return true;
    default: return false;
  }
}

// Right and bottom are exclusive: on a screen 1920 wide, X = 1919 is inside and 1920 is not.
bool MetricsOnScreen(TPoint pt) {
  const TRect s = MetricsScreen();
  return pt.X >= s.Left && pt.X < s.Right && pt.Y >= s.Top && pt.Y < s.Bottom;
}

// Must not be 0, which the MonitorFrom functions return for no monitor. MonitorInfoCommon accepts
// no other handle.
constexpr HMONITOR kPrimaryMonitor = 0x1001;

// The answer for a place off the screen. With one monitor the nearest and the primary are the
// same, so only MONITOR_DEFAULTTONULL gives 0.
HMONITOR MonitorByFlags(uint32_t flags) {
  return flags == MONITOR_DEFAULTTONULL ? 0 : kPrimaryMonitor;
}

// Char decides which extended size is accepted besides the plain one, so a char16_t record handed
// to GetMonitorInfoA matches neither and is refused untouched.
template <typename Char>
bool MonitorInfoCommon(HMONITOR monitor, MONITORINFO* info) {
  if (monitor != kPrimaryMonitor || !info) return false;
  const bool ex = info->cbSize == sizeof(TMonitorInfoEx<Char>);
  if (info->cbSize != sizeof(MONITORINFO) && !ex) return false;
  info->rcMonitor = MetricsScreen();
  info->rcWork = info->rcMonitor;
  info->dwFlags = MONITORINFOF_PRIMARY;
  if (ex) {
    constexpr char kDevice[] = "\\\\.\\DISPLAY1";
    // This downcast holds only because cbSize has already shown that the caller's record is the
    // extended one.
    auto* out = static_cast<TMonitorInfoEx<Char>*>(info);
    std::copy(std::begin(kDevice), std::end(kDevice), out->szDevice);
  }
  return true;
}

}  // namespace

// SM_XVIRTUALSCREEN and SM_YVIRTUALSCREEN have no case of their own: the default 0 is also the
// screen's origin.
int GetSystemMetrics(int index) {
  const TSize screen = WindowBackend().ScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXFULLSCREEN:
    case SM_CXVIRTUALSCREEN: return screen.cx;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN: return screen.cy;
    case SM_CYFULLSCREEN: return screen.cy - kCaption;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
    case SM_CYVSCROLL:
    case SM_CXHSCROLL:
    case SM_CYVTHUMB:
    case SM_CXHTHUMB: return kScrollBar;
    case SM_CYCAPTION: return kCaption;
    case SM_CXBORDER:
    case SM_CYBORDER:
    case SM_CXFOCUSBORDER:
    case SM_CYFOCUSBORDER: return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME: return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME: return kFrame;
    case SM_CXEDGE:
    case SM_CYEDGE: return kEdge;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return kMenu;
    case SM_CXSIZE: return kCaptionButtonWidth;
    case SM_CYSIZE: return kCaptionButtonHeight;
    case SM_CXMENUSIZE:
    case SM_CYMENUSIZE: return kCaption;
    case SM_CYSMCAPTION: return kSmallCaption;
    case SM_CXSMSIZE:
    case SM_CYSMSIZE: return kSmallCaptionButton;
    case SM_CXMIN:
    case SM_CXMINTRACK: return kMinTrackWidth;
    case SM_CYMIN:
    case SM_CYMINTRACK: return kMinTrackHeight;
    // MaximizedRect offers the same screen size plus 12 as the largest tracking size, so the two
    // have to change together.
    case SM_CXMAXTRACK: return screen.cx + 12;
    case SM_CYMAXTRACK: return screen.cy + 12;
    // The frame hangs over on both sides, hence twice kFrame.
    case SM_CXMAXIMIZED: return screen.cx + 2 * kFrame;
    case SM_CYMAXIMIZED: return screen.cy + 2 * kFrame;
    case SM_CXMINIMIZED: return kMinimizedWidth;
    case SM_CYMINIMIZED: return kMinimizedHeight;
    case SM_CXDOUBLECLK:
    case SM_CYDOUBLECLK:
    case SM_CXDRAG:
    case SM_CYDRAG: return 4;
    case SM_CXICONSPACING:
    case SM_CYICONSPACING: return 75;
    case SM_CXMENUCHECK:
    case SM_CYMENUCHECK: return 13;
    case SM_MOUSEPRESENT:
    case SM_MOUSEWHEELPRESENT:
    case SM_CMONITORS:
    case SM_SAMEDISPLAYFORMAT: return 1;
    case SM_CMOUSEBUTTONS: return 3;
    case SM_DBCSENABLED: return DoubleByteCodePage() ? 1 : 0;
    default: return 0;  // SM_SWAPBUTTON, SM_MENUDROPALIGNMENT, SM_CXPADDEDBORDER, ...
  }
}

uint32_t GetDoubleClickTime() { return 500; }

bool SystemParametersInfoA(UINT action, UINT uiParam, void* param, UINT) {
  return ParametersCommon(action, uiParam, param, false);
}
bool SystemParametersInfoW(UINT action, UINT uiParam, void* param, UINT) {
  return ParametersCommon(action, uiParam, param, true);
}

HMONITOR MonitorFromPoint(TPoint pt, uint32_t flags) {
  return MetricsOnScreen(pt) ? kPrimaryMonitor : MonitorByFlags(flags);
}

// The overlap must have an area. A rectangle starting at Left = 1920 on a screen 1920 wide only
// touches it, and 1920 < 1920 fails, so the flags decide.
HMONITOR MonitorFromRect(const TRect& r, uint32_t flags) {
  const TRect s = MetricsScreen();
  const bool meets = std::max(r.Left, s.Left) < std::min(r.Right, s.Right) &&
                     std::max(r.Top, s.Top) < std::min(r.Bottom, s.Bottom);
  return meets ? kPrimaryMonitor : MonitorByFlags(flags);
}

// A failed GetWindowRect returns 0 whatever the flags say. Empty rectangles are turned into a
// point first, since MonitorFromRect would never find them on the screen.
HMONITOR MonitorFromWindow(HWND wnd, uint32_t flags) {
  TRect r;
  if (!GetWindowRect(wnd, r)) return 0;
  // A window of no size counts by its origin.
  if (r.Right <= r.Left || r.Bottom <= r.Top) return MonitorFromPoint({r.Left, r.Top}, flags);
  return MonitorFromRect(r, flags);
}

bool GetMonitorInfoA(HMONITOR monitor, MONITORINFO* info) {
  return MonitorInfoCommon<char>(monitor, info);
}
bool GetMonitorInfoW(HMONITOR monitor, MONITORINFO* info) {
  return MonitorInfoCommon<char16_t>(monitor, info);
}

}  // namespace qv::win
