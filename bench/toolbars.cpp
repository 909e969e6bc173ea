// Toolbar images and command bars: SetToolbarImageSize at the small size (442 cells resampled
// from 24 to 20 pixels) against the normal size (the strip only loaded), and UpdateButtons over
// the 29 toolbars built from their default lists against the bare command queries of the same
// ids, in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "foundation/Graphic.h"
#include "foundation/Picture.h"
#include "formats/pictures/PNG.h"
#include "platform/window/Window.h"
#include "platform/window/WindowBackend.h"
#include "shell/CommandBar.h"
#include "shell/ToolbarImages.h"
#include "shell/ToolbarSettings.h"

namespace {

using namespace qv;

// Answers from the id alone, so a pass over the same buttons gets the same replies every time and
// the runs stay comparable.
class TBenchBarHost : public ICommandBarHost {
 public:
  // Every third id is disabled and the states cycle through 0, 1 and 2: id 9 is disabled with
  // state 0, 10 enabled with state 1, 11 enabled with state 2.
  bool IsCommandEnabled(int32_t id) override { return id % 3 != 0; }
  uint8_t GetCommandState(int32_t id) override { return static_cast<uint8_t>(id % 3); }
  std::string CommandName(int32_t, bool) override { return "Command"; }
  bool DockedAtSide() override { return false; }
};

// Host is declared before Bars, so at destruction the bars go first and the host they query
// outlives them.
struct TToolbarBench {
  TToolbarBench() {
    win::InstallHeadlessBackend();
    // Registers PNG only when no format has claimed the extension yet, which avoids a second
    // entry.
    if (!FileFormats().FindByExtension("png")) FileFormats().Register("png", GraphicClassOf<TPNGImage>());
    SetCommandBarHost(&Host);
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "QvToolbarBenchHost";
    win::RegisterClassA(wc);
    Window = win::CreateWindowExA(0, "QvToolbarBenchHost", "", win::WS_POPUP | win::WS_VISIBLE, 0, 0, 1600,
                                  900, win::HWND(), 0, 0, nullptr);
    SetToolbarImageSize(true, 1);
    const TToolbarTables& tables = ToolbarTables();
    for (int32_t index = 0; index < kToolbarCount; ++index) {
      auto bar = std::make_unique<TCommandBar>(nullptr);
      bar->Tag = index;
      bar->SetParentWindow(Window);
      bar->BuildFromCommands(tables.Toolbars[static_cast<size_t>(index)].Commands, 0, 0, index, 3, 200);
      // Ids repeated across toolbars are kept, so the baseline asks once for each listed entry.
      for (int32_t id : tables.Toolbars[static_cast<size_t>(index)].Commands) Ids.push_back(id);
      Bars.push_back(std::move(bar));
    }
  }
  TBenchBarHost Host;
  win::HWND Window;
  std::vector<std::unique_ptr<TCommandBar>> Bars;
  std::vector<int32_t> Ids;
};

// Built on the first call and shared by the benchmarks here, which call it before their timed
// loops so that the setup is not measured.
TToolbarBench& Bench() {
  static TToolbarBench bench;
  return bench;
}

void BM_SetToolbarImageSizeSmall(benchmark::State& state) {
  Bench();
  for (auto _ : state) SetToolbarImageSize(true, 0);
  // Puts back the size the constructor chose, outside the timing, for whichever benchmark runs
  // next.
  SetToolbarImageSize(true, 1);
}
BENCHMARK(BM_SetToolbarImageSizeSmall)->Unit(benchmark::kMillisecond);

void BM_SetToolbarImageSizeNormalBaseline(benchmark::State& state) {
  Bench();
  for (auto _ : state) SetToolbarImageSize(true, 1);
}
BENCHMARK(BM_SetToolbarImageSizeNormalBaseline)->Unit(benchmark::kMillisecond);

// One iteration is a pass over all the bars, to be read against one pass over Ids in the baseline.
void BM_UpdateButtonsDefaultToolbars(benchmark::State& state) {
  TToolbarBench& bench = Bench();
  for (auto _ : state)
    for (auto& bar : bench.Bars) bar->UpdateButtons();
}
BENCHMARK(BM_UpdateButtonsDefaultToolbars)->Unit(benchmark::kMicrosecond);

void BM_UpdateButtonsQueriesBaseline(benchmark::State& state) {
  TToolbarBench& bench = Bench();
  for (auto _ : state) {
    int32_t sum = 0;
    // Adding up the replies gives DoNotOptimize a value that depends on every query, so the
    // compiler cannot drop the loop.
    for (int32_t id : bench.Ids) sum += bench.Host.IsCommandEnabled(id) + bench.Host.GetCommandState(id);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_UpdateButtonsQueriesBaseline)->Unit(benchmark::kMicrosecond);

}  // namespace
