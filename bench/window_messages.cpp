// Messages per second through the window system: SendMessage to a window procedure, and the
// posted path (PostMessage, PeekMessage, DispatchMessage), in batches of 1,000 posts so the
// queue stays short. Goal: a million each per second on one core. Items are messages.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/window/Window.h"

namespace {

using namespace qv::win;

int64_t gCount = 0;

qv::LRESULT CountingProc(HWND h, UINT msg, qv::WPARAM wp, qv::LPARAM lp) {
  if (msg == WM_USER) {
    ++gCount;
    return static_cast<qv::LRESULT>(wp);
  }
  return DefWindowProcA(h, msg, wp, lp);
}

HWND BenchWindow() {
  static const HWND window = [] {
    InstallHeadlessBackend();
    WNDCLASSA wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchMessages";
    RegisterClassA(wc);
    return CreateWindowExA(0, "BenchMessages", "", WS_POPUP, 0, 0, 10, 10, HWND(), 0, 0, nullptr);
  }();
  return window;
}

void BM_SendMessage(benchmark::State& state) {
  const HWND w = BenchWindow();
  qv::WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(w, WM_USER, ++i, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessage);

void BM_PostPeekDispatch(benchmark::State& state) {
  const HWND w = BenchWindow();
  constexpr int kBatch = 1000;
  MSG m;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) PostMessageA(w, WM_USER, static_cast<qv::WPARAM>(i), 0);
    while (PeekMessageA(m, HWND(), 0, 0, PM_REMOVE)) DispatchMessageA(m);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostPeekDispatch);

}  // namespace
