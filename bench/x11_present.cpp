// One full 1920 x 1080 frame of a top-level window through XPutImage to the X server, waited
// for with a round trip (XSync), as the X11 backend presents it. Goal: under 33 ms (a frame at
// 30 Hz; above it, shared-memory images are to be reconsidered). Skipped without a display or
// on a screen smaller than the frame (xvfb-run -s "-screen 0 1920x1080x24").
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/window/Window.h"
#include "platform/window/X11Backend.h"

namespace {

namespace win = qv::win;

void BM_X11PresentFullFrame(benchmark::State& state) {
  const char* display = std::getenv("DISPLAY");
  auto backend = display && *display ? win::MakeX11Backend(nullptr) : nullptr;
  if (!backend) {
    state.SkipWithError("no X display");
    return;
  }
  const qv::TSize screen = backend->ScreenSize();
  if (screen.cx < 1920 || screen.cy < 1080) {
    state.SkipWithError("the screen is smaller than 1920 x 1080");
    return;
  }
  win::TX11Backend& x = *backend;
  win::SetWindowBackend(std::move(backend));
  win::WNDCLASSA wc;
  wc.lpfnWndProc = win::DefWindowProcA;
  wc.lpszClassName = "BenchX11Present";
  win::RegisterClassA(wc);
  const win::HWND h = win::CreateWindowExA(0, "BenchX11Present", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 1920,
                                           1080, win::HWND(), 0, 0, nullptr);
  x.Sync();
  std::vector<uint32_t> pixels(size_t{1920} * 1080);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint32_t>(i * 2654435761u) & 0xFFFFFF;
  const win::TSurfaceView view{reinterpret_cast<const uint8_t*>(pixels.data()), 1920, 1080, 1920 * 4};
  const std::vector<qv::TRect> all = {{0, 0, 1920, 1080}};
  for (auto _ : state) {
    x.Present(h.Value, view, all);
    x.Sync();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 1920 * 1080 * 4);
  win::DestroyWindow(h);
  win::UnregisterClassA("BenchX11Present", 0);
  win::InstallHeadlessBackend();
}
BENCHMARK(BM_X11PresentFullFrame)->Unit(benchmark::kMillisecond);

}  // namespace
