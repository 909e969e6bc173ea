// Mouse moves over the text of the document window: each move runs the hit test and picks
// the pointer shape (and the hovered-table record), as a pointer moving over a page does.
// The moves go over a grid of points across the text area of a 1000 x 800 headless window
// showing a document of about 40 pages laid out with the tests' fake font. Reported: moves
// per second; the goal is well over the 100 or so a second that a pointer delivers.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "docwindow/DocForm.h"
#include "document/layout/Pagination.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;

constexpr int32_t kMouseBenchParagraphs = 1500;  // about 40 pages
constexpr int32_t kMouseGridStep = 7;

struct TMouseBenchSetup {
  TMouseBenchSetup() : windows(bench::TBenchFontOptions{true, false, false}) {
    doc = windows.ShownDocument(kMouseBenchParagraphs,
                                "Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
                                "incididunt ut labore et dolore magna aliqua ");
    form = dynamic_cast<TDocForm*>(doc->Window);
    bench::TBenchDocWindows::PlaceCaret(*doc, {kMouseBenchParagraphs / 2, 0, 0, 0});
  }

  bench::TBenchDocWindows windows;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
};

TMouseBenchSetup& MouseBenchSetup() {
  static TMouseBenchSetup setup;
  return setup;
}

void BM_MouseMovesOverText(benchmark::State& state) {
  TMouseBenchSetup& s = MouseBenchSetup();
  TDocForm& form = *s.form;
  const TRect view = form.ViewRect();
  std::vector<LPARAM> points;
  for (int32_t y = view.Top; y < view.Bottom; y += kMouseGridStep)
    for (int32_t x = view.Left; x < view.Right; x += kMouseGridStep)
      points.push_back(static_cast<LPARAM>(static_cast<uint16_t>(x)) | (static_cast<LPARAM>(static_cast<uint16_t>(y)) << 16));
  int64_t moves = 0;
  for (auto _ : state) {
    for (const LPARAM p : points) form.Perform(win::WM_MOUSEMOVE, 0, p);
    moves += static_cast<int64_t>(points.size());
  }
  state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  state.counters["pages"] = LaidOutPages(*s.doc);
}
BENCHMARK(BM_MouseMovesOverText)->Unit(benchmark::kMillisecond);

}  // namespace
