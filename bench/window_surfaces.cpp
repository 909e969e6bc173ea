// Painting and presenting a whole 1920 x 1080 top-level window with 200 child windows (a grid
// of 20 x 10, each erasing with its class brush and framing itself in WM_PAINT), through the
// queue as a program does: invalidate everything, then dispatch until nothing is left to
// paint, which ends with the present. Goal: under 16 ms (a frame at 60 Hz). Reported: ms per
// frame (the benchmark's time).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/gdi/Gdi.h"
#include "platform/window/WindowSurfaces.h"

namespace {

namespace win = qv::win;
namespace gdi = qv::gdi;

qv::LRESULT SurfaceBenchChildProc(win::HWND h, win::UINT msg, qv::WPARAM wp, qv::LPARAM lp) {
  if (msg == win::WM_PAINT) {
    win::PAINTSTRUCT ps;
    const win::HDC dc = win::BeginPaint(h, ps);
    qv::TRect r;
    win::GetClientRect(h, r);
    gdi::FrameRect(dc, &r, gdi::GetSysColorBrush(gdi::COLOR_WINDOWFRAME));
    win::EndPaint(h, ps);
    return 0;
  }
  return win::DefWindowProcA(h, msg, wp, lp);
}

win::HWND SurfaceBenchWindow() {
  static const win::HWND window = [] {
    win::InstallHeadlessBackend();
    win::WNDCLASSA top;
    top.lpfnWndProc = win::DefWindowProcA;
    top.hbrBackground = gdi::COLOR_APPWORKSPACE + 1;
    top.lpszClassName = "BenchSurfaceTop";
    win::RegisterClassA(top);
    win::WNDCLASSA child;
    child.lpfnWndProc = SurfaceBenchChildProc;
    child.hbrBackground = gdi::COLOR_WINDOW + 1;
    child.lpszClassName = "BenchSurfaceChild";
    win::RegisterClassA(child);
    const win::HWND w = win::CreateWindowExA(0, "BenchSurfaceTop", "", win::WS_POPUP | win::WS_VISIBLE | win::WS_CLIPCHILDREN,
                                             0, 0, 1920, 1080, win::HWND(), 0, 0, nullptr);
    for (int i = 0; i < 200; ++i) {
      const int32_t x = (i % 20) * 96, y = (i / 20) * 108;
      win::CreateWindowExA(0, "BenchSurfaceChild", "", win::WS_CHILD | win::WS_VISIBLE | win::WS_CLIPSIBLINGS,
                           x + 2, y + 2, 92, 104, w, static_cast<uintptr_t>(i + 1), 0, nullptr);
    }
    return w;
  }();
  return window;
}

void BM_PaintAndPresentWindowWith200Children(benchmark::State& state) {
  const win::HWND w = SurfaceBenchWindow();
  win::MSG m;
  for (auto _ : state) {
    win::RedrawWindow(w, nullptr, win::HRGN(), win::RDW_INVALIDATE | win::RDW_ERASE | win::RDW_ALLCHILDREN);
    while (win::PeekMessageA(m, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageA(m);
  }
  auto& presents = static_cast<win::THeadlessBackend&>(win::WindowBackend()).Presents;
  state.counters["presents"] = static_cast<double>(presents.size()) / static_cast<double>(state.iterations() + 1);
  presents.clear();
}
BENCHMARK(BM_PaintAndPresentWindowWith200Children)->Unit(benchmark::kMillisecond);

}  // namespace
