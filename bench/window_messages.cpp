// Messages per second through the window system: SendMessage to a window procedure, and the
// posted path (PostMessage, PeekMessage, DispatchMessage), in batches of 1,000 posts so the
// queue stays short. Goal: a million each per second on one core. Items are messages.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/window/Window.h"

namespace {

namespace win = qv::win;

int64_t gCount = 0;

qv::LRESULT CountingProc(win::HWND h, win::UINT msg, qv::WPARAM wp, qv::LPARAM lp) {
  if (msg == win::WM_USER) {
    ++gCount;
    return static_cast<qv::LRESULT>(wp);
  }
  return win::DefWindowProcA(h, msg, wp, lp);
}

win::HWND BenchWindow() {
  static const win::HWND window = [] {
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = CountingProc;
    wc.lpszClassName = "BenchMessages";
    win::RegisterClassA(wc);
    return win::CreateWindowExA(0, "BenchMessages", "", win::WS_POPUP, 0, 0, 10, 10, win::HWND(), 0, 0, nullptr);
  }();
  return window;
}

void BM_SendMessage(benchmark::State& state) {
  const win::HWND w = BenchWindow();
  qv::WPARAM i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(win::SendMessageA(w, win::WM_USER, ++i, 0));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SendMessage);

void BM_PostPeekDispatch(benchmark::State& state) {
  const win::HWND w = BenchWindow();
  constexpr int kBatch = 1000;
  win::MSG m;
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) win::PostMessageA(w, win::WM_USER, static_cast<qv::WPARAM>(i), 0);
    while (win::PeekMessageA(m, win::HWND(), 0, 0, win::PM_REMOVE)) win::DispatchMessageA(m);
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_PostPeekDispatch);

}  // namespace
