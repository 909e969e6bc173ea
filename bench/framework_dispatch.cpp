// Messages per second through a control's window: SendMessageA to a windowed control's
// window, its method procedure, MainWndProc (exception frame, canvases released), WindowProc,
// WndProc and Dispatch to the class's handler; against SendMessageA to a plain window
// procedure, measured in the same run in alternating batches of 1,000 messages. Counters:
// control_per_s, bare_per_s and ratio (control / bare; goal: at least 0.5). Items are messages.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

#include "framework/Controls.h"
#include "platform/window/Window.h"

namespace {

namespace win = qv::win;

int64_t gDispatchBareCount = 0;

qv::LRESULT DispatchBareProc(win::HWND h, win::UINT msg, qv::WPARAM wp, qv::LPARAM lp) {
  if (msg == win::WM_USER) {
    ++gDispatchBareCount;
    return static_cast<qv::LRESULT>(wp);
  }
  return win::DefWindowProcA(h, msg, wp, lp);
}

// A control whose class handles WM_USER.
class TDispatchBenchControl : public qv::TWinControl {
  QV_MESSAGES(TDispatchBenchControl)

 public:
  explicit TDispatchBenchControl(qv::TComponent* owner) : qv::TWinControl(owner) {}
  int64_t Handled = 0;

 private:
  void WMUser(qv::TMessageRecord& message) {
    ++Handled;
    message.Result = static_cast<qv::LRESULT>(message.WParam);
  }
};

const qv::TMessageTable& TDispatchBenchControl::ClassMessages() {
  static const qv::TMessageEntry entries[] = {
      QV_MESSAGE(win::WM_USER, TDispatchBenchControl, WMUser),
  };
  static const qv::TMessageTable table = qv::MessageTableOf<qv::TWinControl>(entries);
  return table;
}

struct TDispatchBench {
  win::HWND Bare;
  win::HWND Host;
  TDispatchBenchControl* Control = nullptr;
};

TDispatchBench& DispatchBench() {
  static TDispatchBench bench = [] {
    TDispatchBench b;
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = DispatchBareProc;
    wc.lpszClassName = "BenchDispatchBare";
    win::RegisterClassA(wc);
    b.Bare = win::CreateWindowExA(0, "BenchDispatchBare", "", win::WS_POPUP, 0, 0, 10, 10,
                                  win::HWND(), 0, 0, nullptr);
    b.Host = win::CreateWindowExA(0, "BenchDispatchBare", "", win::WS_POPUP, 0, 0, 100, 100,
                                  win::HWND(), 0, 0, nullptr);
    b.Control = new TDispatchBenchControl(nullptr);  // lives as long as the program
    b.Control->SetBounds(0, 0, 50, 50);
    b.Control->SetParentWindow(b.Host);
    b.Control->HandleNeeded();
    return b;
  }();
  return bench;
}

void BM_ControlDispatchAgainstBare(benchmark::State& state) {
  TDispatchBench& b = DispatchBench();
  const win::HWND control = b.Control->Handle();
  constexpr int kBatch = 1000;
  using Clock = std::chrono::steady_clock;
  double controlSeconds = 0;
  double bareSeconds = 0;
  int64_t batches = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(win::SendMessageA(control, win::WM_USER, static_cast<qv::WPARAM>(i), 0));
    const auto t1 = Clock::now();
    for (int i = 0; i < kBatch; ++i)
      benchmark::DoNotOptimize(win::SendMessageA(b.Bare, win::WM_USER, static_cast<qv::WPARAM>(i), 0));
    const auto t2 = Clock::now();
    controlSeconds += std::chrono::duration<double>(t1 - t0).count();
    bareSeconds += std::chrono::duration<double>(t2 - t1).count();
    ++batches;
  }
  const double messages = static_cast<double>(batches) * kBatch;
  if (controlSeconds > 0 && bareSeconds > 0) {
    state.counters["control_per_s"] = messages / controlSeconds;
    state.counters["bare_per_s"] = messages / bareSeconds;
    state.counters["ratio"] = bareSeconds / controlSeconds;
  }
  state.SetItemsProcessed(state.iterations() * kBatch * 2);
}
BENCHMARK(BM_ControlDispatchAgainstBare);

}  // namespace
