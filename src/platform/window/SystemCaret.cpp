// The caret of the thread: shape, position, the show count and blinking on the window clock.
#include <algorithm>
#include <vector>

#include "platform/window/SystemCaret.h"
#include "platform/window/PaintInternal.h"

namespace qv::win {
namespace detail {
namespace {

// The blink timer's id: a window timer with a procedure, so it never reaches the window.
constexpr uintptr_t kBlinkTimer = 0x43415245;  // "CARE"

struct TCaret {
  HWND Window;
  int32_t Width = 0;
  int32_t Height = 0;
  std::vector<uint8_t> Mask;  // width x height, 1 = inverted; empty: a solid caret
  TPoint Pos;
  int HideCount = 1;   // created hidden
  bool Drawn = false;  // the inversion is on the surface now
  int PaintHidden = 0; // hidden for painting or scrolling
};

thread_local TCaret caret;
UINT blinkTime = kDefaultCaretBlinkTime;

// Inverts the caret's pixels in its window's client area.
void Invert() {
  // The context covers the caret only, so that only its pixels reach the screen.
  const TRect box{caret.Pos.X, caret.Pos.Y, caret.Pos.X + caret.Width, caret.Pos.Y + caret.Height};
  const gdi::HRGN clip = gdi::CreateRectRgnIndirect(&box);
  const HDC dc = GetDCEx(caret.Window, clip, DCX_INTERSECTRGN);
  if (clip) gdi::DeleteObject(clip);
  if (!dc) return;
  if (caret.Mask.empty()) {
    const TRect r{caret.Pos.X, caret.Pos.Y, caret.Pos.X + caret.Width, caret.Pos.Y + caret.Height};
    gdi::InvertRect(dc, &r);
  } else {
    for (int32_t y = 0; y < caret.Height; ++y) {
      for (int32_t x = 0; x < caret.Width;) {
        if (!caret.Mask[static_cast<size_t>(y) * caret.Width + x]) {
          ++x;
          continue;
        }
        int32_t end = x;
        while (end < caret.Width && caret.Mask[static_cast<size_t>(y) * caret.Width + end]) ++end;
        const TRect r{caret.Pos.X + x, caret.Pos.Y + y, caret.Pos.X + end, caret.Pos.Y + y + 1};
        gdi::InvertRect(dc, &r);
        x = end;
      }
    }
  }
  ReleaseDC(caret.Window, dc);
  caret.Drawn = !caret.Drawn;
}

void Erase() {
  if (caret.Drawn) Invert();
}

bool Visible() { return caret.Window && caret.HideCount == 0 && caret.PaintHidden == 0; }

void Blink(HWND, UINT, uintptr_t, uint32_t) {
  if (!caret.Window) return;
  if (Visible()) {
    Invert();
  } else {
    Erase();
  }
}

void StartBlink() {
  if (caret.Window) SetTimer(caret.Window, kBlinkTimer, blinkTime, Blink);
}

// Drawn at once and the blinking restarted (after a move or a show).
void DrawFresh() {
  Erase();
  if (Visible()) {
    Invert();
    StartBlink();
  }
}

bool Covers(HWND painting) {
  return caret.Window && (painting == caret.Window || IsChild(painting, caret.Window));
}

}  // namespace

void CaretHideFor(HWND painting) {
  if (!Covers(painting)) return;
  Erase();
  ++caret.PaintHidden;
}

void CaretRestoreFor(HWND painting) {
  if (!Covers(painting) || caret.PaintHidden == 0) return;
  if (--caret.PaintHidden == 0 && Visible()) Invert();
}

void CaretWindowGone(HWND wnd) {
  if (caret.Window == wnd) caret = TCaret();
}

}  // namespace detail

using namespace detail;

bool CreateCaret(HWND wnd, gdi::HBITMAP bitmap, int32_t width, int32_t height) {
  if (!IsWindow(wnd)) return false;
  DestroyCaret();
  TCaret c;
  c.Window = wnd;
  if (bitmap) {
    gdi::BITMAP info{};
    if (!gdi::GetObject(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0 ||
        info.bmWidth > 4096 || info.bmHeight > 4096) {
      return false;
    }
    c.Width = info.bmWidth;
    c.Height = info.bmHeight;
    gdi::BITMAPINFO bi = TopDown32Info({c.Width, c.Height});
    std::vector<uint32_t> pixels(static_cast<size_t>(c.Width) * c.Height);
    if (!gdi::GetDIBits(gdi::GetScreenDC(), bitmap, 0, static_cast<uint32_t>(c.Height), pixels.data(),
                        &bi, gdi::DIB_RGB_COLORS)) {
      return false;
    }
    c.Mask.resize(pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) c.Mask[i] = (pixels[i] & 0xFFFFFF) != 0;
  } else {
    c.Width = width > 0 ? std::min(width, 4096) : 1;
    c.Height = height > 0 ? std::min(height, 4096) : 16;
  }
  caret = std::move(c);
  return true;
}

bool DestroyCaret() {
  if (!caret.Window) return false;
  Erase();
  KillTimer(caret.Window, kBlinkTimer);
  caret = TCaret();
  return true;
}

bool ShowCaret(HWND wnd) {
  if (!caret.Window || (wnd && wnd != caret.Window) || caret.HideCount == 0) return false;
  if (--caret.HideCount == 0) DrawFresh();
  return true;
}

bool HideCaret(HWND wnd) {
  if (!caret.Window || (wnd && wnd != caret.Window)) return false;
  if (caret.HideCount++ == 0) {
    Erase();
    KillTimer(caret.Window, kBlinkTimer);
  }
  return true;
}

bool SetCaretPos(int32_t x, int32_t y) {
  if (!caret.Window) return false;
  if (caret.Pos.X == x && caret.Pos.Y == y) return true;
  Erase();
  caret.Pos = {x, y};
  DrawFresh();
  return true;
}

bool GetCaretPos(TPoint& pt) {
  if (!caret.Window) return false;
  pt = caret.Pos;
  return true;
}

UINT GetCaretBlinkTime() { return blinkTime; }

bool SetCaretBlinkTime(UINT ms) {
  if (ms == 0) return false;
  blinkTime = ms;
  if (Visible()) StartBlink();
  return true;
}

}  // namespace qv::win
