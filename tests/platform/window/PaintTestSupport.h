// Painting tests: classes with a background brush and a recording procedure, a message pump,
// and pixel look-ups in what a window shows.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/window/ScrollBar.h"
#include "platform/window/WindowSurfaces.h"
#include "platform/window/WindowTestSupport.h"

namespace qv::win::test {

// A shown pop-up: a top-level window without a frame.
inline constexpr uint32_t kShownPopup = WS_POPUP | WS_VISIBLE;
inline constexpr gdi::COLORREF kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
// A COLORREF as the surfaces hold it (0x00RRGGBB).
inline uint32_t Px(gdi::COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

class PaintTest : public WindowTest {
 protected:
  struct TCall {
    HWND Window;
    UINT Message;
  };

  void TearDown() override {
    WindowTest::TearDown();
    for (const auto& c : classes_) UnregisterClassA(c.c_str(), 0);
    for (auto b : brushes_) gdi::DeleteObject(b);
    current_ = nullptr;
  }

  // A class whose windows erase with a solid brush of the colour and record their painting
  // messages; OnPaint (when set) paints inside BeginPaint/EndPaint.
  void RegisterPainted(const std::string& name, gdi::COLORREF color, UINT style = 0) {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
    brushes_.push_back(brush);
    WNDCLASSA wc;
    wc.lpfnWndProc = &PaintTest::Proc;
    wc.style = style;
    wc.hbrBackground = brush.Value;
    wc.lpszClassName = name.c_str();
    ASSERT_NE(RegisterClassA(wc), 0);
    classes_.push_back(name);
    current_ = this;
  }

  // Dispatches everything waiting (timers only when due).
  void Pump() {
    MSG m;
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(m);
  }
  // The painting messages windows received since the last call.
  std::vector<TCall> TakeCalls() { return std::exchange(calls_, {}); }
  int CountOf(HWND wnd, UINT msg) const {
    int n = 0;
    for (const auto& c : calls_) n += c.Window == wnd && c.Message == msg;
    return n;
  }
  static uint32_t PixelAt(HWND wnd, int32_t x, int32_t y, bool client = true) {
    TWindowImage image;
    if (!CaptureWindow(wnd, client, image) || x < 0 || y < 0 || x >= image.Width || y >= image.Height) {
      return 0xFFFFFFFF;
    }
    return image.At(x, y);
  }
  static void Fill(HDC dc, const TRect& r, gdi::COLORREF color) {
    const gdi::HBRUSH brush = gdi::CreateSolidBrush(color);
    gdi::FillRect(dc, &r, brush);
    gdi::DeleteObject(brush);
  }

  // WM_HSCROLL / WM_VSCROLL received: wParam and the 32-bit track position then.
  struct TScroll {
    WPARAM Code;
    int32_t TrackPos;
  };
  std::vector<TScroll> Scrolls;

  std::function<void(HWND, HDC, const PAINTSTRUCT&)> OnPaint;
  LRESULT EraseAnswer = -1;  // -1: DefWindowProc

 private:
  static LRESULT Proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
    PaintTest* self = current_;
    if (self && (msg == WM_PAINT || msg == WM_ERASEBKGND || msg == WM_NCPAINT)) {
      self->calls_.push_back({wnd, msg});
    }
    if (self && (msg == WM_VSCROLL || msg == WM_HSCROLL)) {
      SCROLLINFO info;
      info.fMask = SIF_TRACKPOS;
      GetScrollInfo(wnd, msg == WM_VSCROLL ? SB_VERT : SB_HORZ, info);
      self->Scrolls.push_back({wp, info.nTrackPos});
      return 0;
    }
    if (self && msg == WM_PAINT && self->OnPaint) {
      PAINTSTRUCT ps;
      const HDC dc = BeginPaint(wnd, ps);
      self->OnPaint(wnd, dc, ps);
      EndPaint(wnd, ps);
      return 0;
    }
    if (self && msg == WM_ERASEBKGND && self->EraseAnswer >= 0) return self->EraseAnswer;
    return DefWindowProcA(wnd, msg, wp, lp);
  }

  static inline PaintTest* current_ = nullptr;
  std::vector<TCall> calls_;
  std::vector<std::string> classes_;
  std::vector<gdi::HBRUSH> brushes_;
};

}  // namespace qv::win::test
