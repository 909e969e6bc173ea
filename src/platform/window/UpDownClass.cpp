// The up-down control window class: range, position, the two buttons and their auto-repeat.
#include "platform/window/UpDownClass.h"

#include <algorithm>

#include "platform/window/ControlStateSlot.h"
#include "platform/window/Draw.h"
#include "platform/window/ScrollBar.h"

namespace qv::win::detail {
namespace {

// Turns mouse, timer and UDM_ messages into changes of one TUpDownState, which painting and hit
// testing share. UpDownMessage is the hub: a press takes the capture, starts the timer and makes
// the first step, ticks make the later ones, and UpDownEnd closes the press whether the button
// rises or the capture goes. The parent hears of steps and of the end of a press, but not of
// changes made through UDM_SETRANGE or UDM_SETPOS.
constexpr uintptr_t kUpDownRepeatTimer = 1;

enum class TUpDownPart : uint8_t { None, Up, Down };

struct TUpDownState {
  int16_t Upper = 100;
  int16_t Lower = 0;
  int16_t Pos = 0;
  TUpDownPart Pressed = TUpDownPart::None;  // the button held down, or None
  bool Over = false;                        // the pointer is on the pressed button
  int Depth = 0;
  bool Dead = false;
};

// Sorts the ends first because std::clamp needs low <= high and the range may run backwards. The
// 32-bit value lets a step from 32767 reach 32768 without wrapping before it is clamped.
int16_t UpDownKeepInRange(int32_t value, const TUpDownState& s) {
  const int32_t low = std::min<int32_t>(s.Lower, s.Upper), high = std::max<int32_t>(s.Lower, s.Upper);
  return static_cast<int16_t>(std::clamp(value, low, high));
}

TUpDownPart UpDownPartAt(HWND wnd, TPoint p) {
  TRect r;
  GetClientRect(wnd, r);
  if (p.X < r.Left || p.X >= r.Right || p.Y < r.Top || p.Y >= r.Bottom) return TUpDownPart::None;
  // With a height of 21, rows 0 to 9 are Up and 10 to 20 Down, the same split PaintUpDown draws.
  return p.Y < r.Height() / 2 ? TUpDownPart::Up : TUpDownPart::Down;
}

void UpDownNotify(HWND wnd, const TUpDownState& s, WPARAM code) {
  const HWND parent = GetAncestorParent(wnd);
  if (!parent) return;
  // The cast to uint16_t stops a negative position from spreading its sign: -2 goes out as 0xFFFE
  // in the high word.
  SendMessageW(parent, WM_VSCROLL, code | (static_cast<WPARAM>(static_cast<uint16_t>(s.Pos)) << 16),
               static_cast<LPARAM>(wnd.Value));
}

void UpDownStep(HWND wnd, TUpDownState& s) {
  // With Upper 0 and Lower 100, the upper button therefore counts down.
  const int16_t toward = s.Pressed == TUpDownPart::Up ? s.Upper : s.Lower;
  const int32_t step = toward > s.Pos ? 1 : toward < s.Pos ? -1 : 0;
  s.Pos = UpDownKeepInRange(s.Pos + step, s);
  UpDownNotify(wnd, s, SB_THUMBPOSITION);
}

void UpDownSetOver(HWND wnd, TUpDownState& s, bool over) {
  if (s.Over == over) return;
  s.Over = over;
  InvalidateRect(wnd, nullptr, false);
}

void UpDownEnd(HWND wnd, TUpDownState& s) {
  if (s.Pressed == TUpDownPart::None) return;
  // Cleared before the parent is told, so a nested or second call returns at the check above and
  // SB_ENDSCROLL goes out once per press.
  s.Pressed = TUpDownPart::None;
  s.Over = false;
  KillTimer(wnd, kUpDownRepeatTimer);
  InvalidateRect(wnd, nullptr, false);
  UpDownNotify(wnd, s, SB_ENDSCROLL);
}

void PaintUpDown(HWND wnd, const TUpDownState& s, gdi::HDC dc) {
  TRect r;
  GetClientRect(wnd, r);
  const int32_t middle = r.Top + r.Height() / 2;
  const UINT inactive = IsWindowEnabled(wnd) ? 0 : DFCS_INACTIVE;
  auto pushed = [&](TUpDownPart part) { return s.Pressed == part && s.Over ? DFCS_PUSHED : 0; };
  TRect up{r.Left, r.Top, r.Right, middle};
  TRect down{r.Left, middle, r.Right, r.Bottom};
  DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | inactive | pushed(TUpDownPart::Up));
  DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | inactive | pushed(TUpDownPart::Down));
}

LRESULT UpDownMessage(HWND wnd, TUpDownState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case UDM_SETRANGE:
      s.Upper = static_cast<int16_t>(lp & 0xFFFF);
      s.Lower = static_cast<int16_t>((lp >> 16) & 0xFFFF);
      s.Pos = UpDownKeepInRange(s.Pos, s);
      return 0;
    case UDM_GETRANGE:
      return static_cast<LRESULT>(static_cast<uint16_t>(s.Upper) |
                                  (static_cast<uint32_t>(static_cast<uint16_t>(s.Lower)) << 16));
    case UDM_SETPOS: {
      const int16_t old = s.Pos;
      s.Pos = UpDownKeepInRange(static_cast<int16_t>(lp & 0xFFFF), s);
      return old;
    }
    // Unsigned, so -1 reads as 65535, whereas UDM_SETPOS answers the old position with its sign.
    case UDM_GETPOS: return static_cast<uint16_t>(s.Pos);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      if (s.Pressed != TUpDownPart::None) return 0;
      const TUpDownPart part = UpDownPartAt(wnd, MousePointOf(lp));
      if (part == TUpDownPart::None) return 0;
      SetCapture(wnd);
      s.Pressed = part;
      s.Over = true;
      InvalidateRect(wnd, nullptr, false);
      // Started before the step, so that if the parent's handler ends the press, UpDownEnd finds
      // the timer to kill.
      SetTimer(wnd, kUpDownRepeatTimer, kScrollFirstDelay, nullptr);
      UpDownStep(wnd, s);
      return 0;
    }
    case WM_MOUSEMOVE:
      if (s.Pressed != TUpDownPart::None) UpDownSetOver(wnd, s, UpDownPartAt(wnd, MousePointOf(lp)) == s.Pressed);
      return 0;
    case WM_LBUTTONUP:
      if (GetCapture() == wnd) ReleaseCapture();  // WM_CAPTURECHANGED ends the press
      // Does nothing if ReleaseCapture has already ended the press; otherwise it ends one whose
      // capture was not held.
      UpDownEnd(wnd, s);
      return 0;
    case WM_CAPTURECHANGED: UpDownEnd(wnd, s); return 0;
    case WM_TIMER:
      if (wp != kUpDownRepeatTimer) return ControlDefProc(wnd, msg, wp, lp);
      if (s.Pressed == TUpDownPart::None) {
        KillTimer(wnd, kUpDownRepeatTimer);
        return 0;
      }
      // Setting the same id again replaces the first, different delay. It runs even with the
      // pointer off the button, so stepping resumes when the pointer returns.
      SetTimer(wnd, kUpDownRepeatTimer, kScrollRepeatDelay, nullptr);
      if (s.Over) UpDownStep(wnd, s);
      return 0;
    default:
      return SelfPaintedControlMessage(wnd, msg, wp, lp, [&](gdi::HDC dc) { PaintUpDown(wnd, s, dc); });
  }
}

}  // namespace

LRESULT UpDownWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<TUpDownState>(wnd, msg, wp, lp, &UpDownMessage);
}

}  // namespace qv::win::detail
