// The Insert Symbol window's character grid on the installed face with the most characters
// (WenQuanYi Micro Hei, some 21,000 codes): RecreateFonts (both fonts, the characters from
// the face's cmap, the subsets, the selection) and the painting of the grid. Counters: codes
// (characters listed), first_ms (the first rebuild and painting in the process, with the face
// read and its glyphs rendered for the first time) and ms (each later one). Goal: both under
// 100.
#include <benchmark/benchmark.h>

#include <chrono>

#include "dialogs/CharMap.h"
#include "platform/window/Window.h"
#include "platform/window/WindowSurfaces.h"

namespace {

namespace win = qv::win;

qv::TCharMap& CharMapBenchGrid() {
  static qv::TCharMap* grid = [] {
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "BenchCharMapHost";
    win::RegisterClassA(wc);
    const win::HWND host = win::CreateWindowExA(0, "BenchCharMapHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0,
                                                600, 300, win::HWND(), 0, 0, nullptr);
    auto* map = new qv::TCharMap(nullptr);  // lives as long as the program
    map->SetParentWindow(host);
    map->SetGridBounds();
    map->HandleNeeded();
    map->FontName = "WenQuanYi Micro Hei";
    return map;
  }();
  return *grid;
}

void BM_CharMapRecreateAndPaint(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  qv::TCharMap& grid = CharMapBenchGrid();
  static double first = -1;
  double seconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    grid.RecreateFonts();
    win::UpdateWindow(grid.Handle());
    const double round = std::chrono::duration<double>(Clock::now() - start).count();
    if (first < 0) first = round;
    seconds += round;
    ++rounds;
  }
  state.counters["first_ms"] = first * 1000;
  state.counters["codes"] = static_cast<double>(grid.CodeCount());
  state.counters["ms"] = rounds ? seconds * 1000 / static_cast<double>(rounds) : 0;
}
BENCHMARK(BM_CharMapRecreateAndPaint)->Unit(benchmark::kMillisecond);

}  // namespace
