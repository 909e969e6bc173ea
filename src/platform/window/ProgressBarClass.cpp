// The progress bar window class: range, position and the classic blocks.
#include "platform/window/ProgressBarClass.h"

#include <algorithm>

#include "platform/window/ControlStateSlot.h"
#include "platform/window/Draw.h"

namespace qv::win::detail {
namespace {

// Applies range and position messages to a small state and paints the bar from it.
// ProgressBarWindowProc goes through DispatchWithControlState, which brings in the state;
// ProgressBarMessage changes it and invalidates the window, and PaintProgressBar turns it into
// pixels later. Both setters clamp the position again, and the painting relies on that.
constexpr int32_t kProgressBlockGap = 2;

struct TProgressState {
  int32_t Min = 0;
  int32_t Max = 100;
  int32_t Pos = 0;
  int Depth = 0;
  bool Dead = false;
};

// With an inverted range the maximum wins: 30 in 50..10 is raised to 50, then lowered to 10.
int32_t ProgressKeepInRange(int64_t value, int32_t min, int32_t max) {
  if (value < min) value = min;
  if (value > max) value = max;
  return static_cast<int32_t>(value);
}

LRESULT ProgressOldRange(const TProgressState& s) {
  return static_cast<LRESULT>(static_cast<uint16_t>(s.Min) |
                              (static_cast<uint32_t>(static_cast<uint16_t>(s.Max)) << 16));
}

void PaintProgressBar(HWND wnd, const TProgressState& s, gdi::HDC dc) {
  TRect r;
  GetClientRect(wnd, r);
  gdi::FillRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_BTNFACE));
  DrawEdge(dc, &r, BDR_SUNKENOUTER, BF_RECT | BF_ADJUST);
  const TRect inside{r.Left + 1, r.Top + 1, r.Right - 1, r.Bottom - 1};
  const uint32_t style = static_cast<uint32_t>(GetWindowLongW(wnd, GWL_STYLE));
  const bool vertical = (style & PBS_VERTICAL) != 0;
  const int32_t length = vertical ? inside.Height() : inside.Width();
  const int32_t depth = vertical ? inside.Width() : inside.Height();
  const int64_t range = int64_t{s.Max} - s.Min;
  // An empty or inverted range stops here, before the division below.
  if (length <= 0 || depth <= 0 || range <= 0) return;
  // Multiplied in 64 bits, as a wide range times the length can pass 32. Position 50 of 0..100 on
  // 200 pixels fills 100.
  const auto filled = static_cast<int32_t>((int64_t{s.Pos} - s.Min) * length / range);
  const gdi::HBRUSH brush = gdi::GetSysColorBrush(gdi::COLOR_HIGHLIGHT);
  // One piece from `from` to `to` along the bar (from its start: the left or the bottom).
  auto piece = [&](int32_t from, int32_t to) {
    to = std::min(to, length);
    const TRect p = vertical ? TRect{inside.Left, inside.Bottom - to, inside.Right, inside.Bottom - from}
                             : TRect{inside.Left + from, inside.Top, inside.Left + to, inside.Bottom};
    gdi::FillRect(dc, &p, brush);
  };
  if (style & PBS_SMOOTH) {
    piece(0, filled);
    return;
  }
  // A depth of 12 gives blocks of 8 starting at 0, 10, 20. One pixel of depth would round to 0,
  // hence the minimum.
  const int32_t block = std::max(1, depth * 2 / 3);
  // A block that starts before the filled length is drawn whole, so 25 filled pixels show blocks
  // up to 28.
  for (int32_t at = 0; at < filled; at += block + kProgressBlockGap) piece(at, at + block);
}

LRESULT ProgressBarMessage(HWND wnd, TProgressState& s, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case PBM_SETRANGE:
    case PBM_SETRANGE32: {
      const LRESULT old = ProgressOldRange(s);
      if (msg == PBM_SETRANGE32) {
        s.Min = static_cast<int32_t>(wp);
        s.Max = static_cast<int32_t>(lp);
      } else {
        // Each word is sign-extended, so this form carries -32768..32767.
        s.Min = static_cast<int16_t>(lp & 0xFFFF);
        s.Max = static_cast<int16_t>((lp >> 16) & 0xFFFF);
      }
      s.Pos = ProgressKeepInRange(s.Pos, s.Min, s.Max);
      InvalidateRect(wnd, nullptr, false);
      return old;
    }
    case PBM_SETPOS: {
      const int32_t old = s.Pos;
      s.Pos = ProgressKeepInRange(static_cast<int32_t>(wp), s.Min, s.Max);
      // No erase is asked for, because the painting covers the whole client area itself.
      if (s.Pos != old) InvalidateRect(wnd, nullptr, false);
      return old;
    }
    case PBM_GETPOS: return s.Pos;
    default:
      return SelfPaintedControlMessage(wnd, msg, wp, lp, [&](gdi::HDC dc) { PaintProgressBar(wnd, s, dc); });
  }
}

}  // namespace

LRESULT ProgressBarWindowProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  return DispatchWithControlState<TProgressState>(wnd, msg, wp, lp, &ProgressBarMessage);
}

}  // namespace qv::win::detail
