// The Control Board's Styles page over a document of 500 styles (each based on one of the
// styles before it): the refresh that runs at every interface refresh when nothing changed
// (goal: under 1 ms), and the refill of the list and the based-on tree after a style changed
// (goal: under 20 ms). The page lives on the headless window backend.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "document/model/Document.h"
#include "document/model/Styles.h"
#include "panels/StylePanel.h"
#include "platform/window/Window.h"

namespace {

namespace win = qv::win;

constexpr int32_t kStylesPageBenchStyles = 500;

struct TStylesPageBench {
  std::unique_ptr<qv::TDoc> Doc;
  std::unique_ptr<qv::TStyleList> Styles;
  qv::TStylePanel* Page = nullptr;
};

TStylesPageBench& StylesPageBench() {
  static TStylesPageBench bench = [] {
    TStylesPageBench b;
    win::InstallHeadlessBackend();
    win::WNDCLASSA wc;
    wc.lpfnWndProc = &win::DefWindowProcA;
    wc.lpszClassName = "BenchStylesPageHost";
    win::RegisterClassA(wc);
    const win::HWND host = win::CreateWindowExA(0, "BenchStylesPageHost", "", win::WS_POPUP | win::WS_VISIBLE, 0,
                                                0, 300, 600, win::HWND(), 0, 0, nullptr);
    b.Doc = std::make_unique<qv::TDoc>(false);
    b.Styles = std::make_unique<qv::TStyleList>(b.Doc.get());
    b.Doc->Styles = b.Styles.get();
    uint32_t seed = 2024;
    for (int32_t i = 0; i < kStylesPageBenchStyles; ++i) {
      seed = seed * 1103515245u + 12345u;
      auto style = std::make_unique<qv::TStyle>(b.Styles.get());
      style->Name = style->DisplayName = i == 0 ? "Normal" : "Style " + std::to_string((seed >> 8) % 100000);
      style->BasedOn = i == 0 ? -1 : static_cast<int32_t>((seed >> 4) % static_cast<uint32_t>(i));
      style->CharDiff[qv::caSize] = 16 + i % 20;
      b.Styles->Add(std::move(style));
    }
    b.Doc->CurrentParFormat[qv::paStyle] = kStylesPageBenchStyles / 2;
    b.Page = new qv::TStylePanel(nullptr);  // lives as long as the program
    b.Page->SetBounds(0, 0, 240, 560);
    b.Page->SetParentWindow(host);
    b.Page->HandleNeeded();
    b.Page->RefreshStylesPage(b.Doc.get());
    return b;
  }();
  return bench;
}

void BM_StylesPageRefreshUnchanged(benchmark::State& state) {
  TStylesPageBench& b = StylesPageBench();
  const int32_t fills = b.Page->RefillCount;
  for (auto _ : state) b.Page->RefreshStylesPage(b.Doc.get());
  if (b.Page->RefillCount != fills) state.SkipWithError("the unchanged page was refilled");
}
BENCHMARK(BM_StylesPageRefreshUnchanged)->Unit(benchmark::kMicrosecond);

void BM_StylesPageRebuild(benchmark::State& state) {
  TStylesPageBench& b = StylesPageBench();
  qv::TStyle& changed = (*b.Styles)[kStylesPageBenchStyles - 1];
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    changed.DisplayName = flip ? "Changed" : "Changed again";
    b.Page->RefreshStylesPage(b.Doc.get());
  }
}
BENCHMARK(BM_StylesPageRebuild)->Unit(benchmark::kMillisecond);

}  // namespace
