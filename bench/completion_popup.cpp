// The word-completion pop-up after a typed character: the caret's font, measuring, filling,
// sizing and placing it for 100 candidates (ShowPowerTypeForm over the manager's list) in a
// one-page document shown in a headless window with the tests' fake font, then painting it.
// Reported: ms, the mean per showing, with the pop-up alternating between two lists so that
// every round refills it. Goal: under 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "dialogs/PowerType.h"
#include "docwindow/DocForm.h"
#include "platform/window/WindowSurfaces.h"
#include "proofing/SpellcheckManager.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;

struct TCompletionPopupBench {
  TCompletionPopupBench() : windows(bench::TBenchFontOptions{}) {
    doc = windows.ShownDocument(3, "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod ");
    bench::TBenchDocWindows::PlaceCaret(*doc, {1, 14, 0, 0});
    SetSpellcheckManager(std::make_unique<TSpellcheckManager>());
  }
  bench::TBenchDocWindows windows;
  std::unique_ptr<TDoc> doc;
};

// Never destroyed: see bench/docwindow_keys.cpp.
TCompletionPopupBench& CompletionPopupBench() {
  static TCompletionPopupBench* setup = new TCompletionPopupBench;
  return *setup;
}

void FillCompletionCandidates(int32_t round) {
  TStringList& list = SpellcheckManager().CompletionCandidates;
  list.Clear();
  for (int32_t i = 0; i < 100; ++i)
    list.Add("dolor" + std::string(static_cast<size_t>((i + round) % 13), 'e') + std::to_string(i));
}

void BM_CompletionPopupShow(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  TCompletionPopupBench& b = CompletionPopupBench();
  double seconds = 0;
  int64_t rounds = 0;
  for (auto _ : state) {
    FillCompletionCandidates(static_cast<int32_t>(rounds % 2));
    const auto start = Clock::now();
    ShowPowerTypeForm(*b.doc);
    if (TPowerTypeForm* form = PowerTypeForm()) win::UpdateWindow(form->Handle());
    seconds += std::chrono::duration<double>(Clock::now() - start).count();
    ++rounds;
  }
  state.counters["shown"] = PowerTypeFormShown() ? 1 : 0;
  state.counters["items"] = PowerTypeForm() ? PowerTypeForm()->LstBx->Items()->GetCount() : 0;
  state.counters["ms"] = rounds ? seconds * 1000 / static_cast<double>(rounds) : 0;
}
BENCHMARK(BM_CompletionPopupShow)->Unit(benchmark::kMillisecond);

}  // namespace
