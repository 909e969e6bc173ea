// Keystroke latency of the document window: a typed character from the reflected character
// message (CN_CHAR) until the window is painted, in the middle of a document of about 500
// pages laid out with the tests' fake font in a 1000 x 800 headless window, against the same
// typing into a one-page document in the same run (bench/typing.cpp measures the document
// action alone). Reported: the median and the 99th percentile in milliseconds over 400
// keystrokes a run; the goal is under 16 ms at the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;
using KeysClock = std::chrono::steady_clock;

constexpr int32_t kKeysPerRun = 400;
constexpr int32_t kKeysParagraphs = 19300;  // about 500 pages

// The window system, fonts, layout and one document with its window per size, the caret in
// the middle of each with the view on it.
struct TKeysBenchSetup {
  TKeysBenchSetup() : windows(bench::TBenchFontOptions{}), backend(windows.Backend) {
    longDoc = Make(kKeysParagraphs);
    shortDoc = Make(3);
  }
  std::unique_ptr<TDoc> Make(int32_t paragraphs) {
    auto doc = windows.ShownDocument(paragraphs,
                                     "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                     "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud ");
    MoveCaretToPosition(*doc, doc->ParCount() / 2);
    return doc;
  }
  static void MoveCaretToPosition(TDoc& doc, int32_t par) { bench::TBenchDocWindows::PlaceCaret(doc, {par, 10, 0, 0}); }

  bench::TBenchDocWindows windows;
  win::THeadlessBackend* backend = nullptr;
  std::unique_ptr<TDoc> longDoc;
  std::unique_ptr<TDoc> shortDoc;
};

// Kept for the whole run and never destroyed: at exit the window system's thread-local state
// (focus and activation) is gone before static objects are destroyed, and destroying the
// focused document window then walked freed maps.
TKeysBenchSetup& KeysSetup() {
  static TKeysBenchSetup* setup = new TKeysBenchSetup;
  return *setup;
}

double KeysPercentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void BM_KeystrokeToPaint(benchmark::State& state) {
  TKeysBenchSetup& s = KeysSetup();
  TDoc& doc = state.range(0) ? *s.longDoc : *s.shortDoc;
  TDocForm& form = *dynamic_cast<TDocForm*>(doc.Window);
  win::SetFocus(form.Handle());
  Application()->ProcessMessages();
  std::vector<double> ms;
  const size_t presents = s.backend->Presents.size();
  for (auto _ : state) {
    for (int32_t k = 0; k < kKeysPerRun; ++k) {
      const char c = k % 6 == 5 ? ' ' : static_cast<char>('a' + k % 26);
      const auto t0 = KeysClock::now();
      form.Perform(CN_CHAR, static_cast<uint8_t>(c), 1);
      Application()->ProcessMessages();
      form.UpdateWindow();
      ms.push_back(std::chrono::duration<double, std::milli>(KeysClock::now() - t0).count());
    }
    state.PauseTiming();
    doc.UndoAll();
    doc.DropUndoHistory();
    TKeysBenchSetup::MoveCaretToPosition(doc, doc.ParCount() / 2);
    Application()->ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = KeysPercentile(ms, 0.5);
  state.counters["p99_ms"] = KeysPercentile(ms, 0.99);
  state.counters["pages"] = LaidOutPages(doc);
  state.counters["typed"] = doc.TypedCharCount;
  // Copies of the window's surface to the screen per keystroke (at least one: painted).
  state.counters["presents_per_key"] =
      static_cast<double>(s.backend->Presents.size() - presents) / static_cast<double>(std::max<size_t>(1, ms.size()));
  state.SetLabel(state.range(0) ? "long document" : "one-page baseline");
}
BENCHMARK(BM_KeystrokeToPaint)->ArgName("long")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
