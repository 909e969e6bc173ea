// Replace All through the find-and-replace window's run (its checks, scope, run frame, the
// histories, the pass and its operation, the return to where searching began) against the
// search engine's Replace All alone, on the same document in the same run: 3,000 paragraphs
// of word runs with bold and italic changes (about 300 pages) holding 10,000 matches of the
// word replaced. Each round is undone untimed. Counters: window_ms and engine_ms (one Replace
// All each), ratio (window / engine; goal at most 1.5), replaced, and steps (the undo
// operation's steps after the window's run).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "dialogs/FindForm.h"
#include "document/editing/DocPasses.h"
#include "document/editing/Operations.h"
#include "document/editing/Search.h"
#include "document/model/DocObject.h"
#include "foundation/MessageBoxes.h"
#include "framework/Controls.h"
#include "framework/Forms.h"
#include "platform/window/Window.h"
#include "support/LoremRuns.h"

namespace {

using namespace qv;
using namespace qv::test;

constexpr int32_t kReplaceAllParagraphs = 3000;
constexpr int32_t kReplaceAllMatches = 10000;

struct TReplaceAllBench {
  std::unique_ptr<TDoc> Doc;
  TFindReplaceForm* Form = nullptr;
};

TReplaceAllBench& ReplaceAllBench() {
  static TReplaceAllBench bench = [] {
    TReplaceAllBench b;
    win::InstallHeadlessBackend();
    if (!Application()) SetApplication(new TApp);
    RegisterPersistentClasses(ControlClasses());
    b.Doc = std::make_unique<TDoc>(true);
    TDocBuilder builder;
    bench::TLoremRandom r;
    int32_t placed = 0;
    for (int32_t i = 0; i < kReplaceAllParagraphs; ++i) {
      TParBuilder& p = builder.Par();
      // Three matches in every paragraph and a fourth in every third one: 10,000 in all.
      const int32_t wanted = 3 + (i % 3 == 0 && placed + 4 <= kReplaceAllMatches ? 1 : 0);
      for (uint32_t runs = 7 + r.Next() % 14, run = 0; run < runs; ++run) {
        std::string words;
        for (uint32_t n = 1 + r.Next() % 12; n > 0; --n) {
          words += r.Word();
          words += ' ';
        }
        if (static_cast<int32_t>(run) < wanted && placed < kReplaceAllMatches) {
          words += "zebra ";
          ++placed;
        }
        const int32_t attr = r.Next() % 5 == 0 ? caBold : r.Next() % 7 == 0 ? caItalic : -1;
        if (attr >= 0) p.Set(attr, 1);
        p.Text(words);
        if (attr >= 0) p.Set(attr, 0);
      }
      p.End();
    }
    builder.Build(*b.Doc);
    TFindWindowHooks hooks;
    TDoc* doc = b.Doc.get();
    hooks.ActiveDocument = [doc] { return doc; };
    b.Form = new TFindReplaceForm(nullptr, hooks);  // lives as long as the program
    return b;
  }();
  return bench;
}

double MillisSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

void BM_ReplaceAllWindowRun(benchmark::State& state) {
  TReplaceAllBench& b = ReplaceAllBench();
  TDoc& doc = *b.Doc;
  TSuppressMessageBoxes quiet;  // the closing question answers No, the final message is dropped
  double windowMs = 0, engineMs = 0;
  int64_t replaced = 0, steps = 0;
  for (auto _ : state) {
    b.Form->SetFindText(u"zebra");
    b.Form->SetReplaceText(u"giraffe");
    const uint32_t before = doc.LastOperationSerial();
    auto start = std::chrono::steady_clock::now();
    b.Form->RunAllOccurrences(true);
    windowMs += MillisSince(start);
    state.PauseTiming();
    if (doc.LastOperationSerial() != before && doc.UndoIndex >= 0)
      steps = doc.UndoHistory.GetAs<TOperation>(doc.UndoIndex)->Count();
    doc.Undo(false);
    ResetFindOrigin(doc);
    state.ResumeTiming();

    PatternState().Options = 0;
    int32_t position = 1;
    CompilePattern(FindRoot(), u"zebra", position, false, false, false);
    position = 1;
    CompilePattern(ReplaceRoot(), u"giraffe", position, false, true, false);
    start = std::chrono::steady_clock::now();
    replaced = ReplaceAll(doc, TSearchOptions{}, nullptr, {});
    engineMs += MillisSince(start);
    state.PauseTiming();
    doc.Undo(false);
    state.ResumeTiming();
  }
  const double rounds = static_cast<double>(state.iterations());
  state.counters["window_ms"] = windowMs / rounds;
  state.counters["engine_ms"] = engineMs / rounds;
  state.counters["ratio"] = engineMs > 0 ? windowMs / engineMs : 0;
  state.counters["replaced"] = static_cast<double>(replaced);
  state.counters["steps"] = static_cast<double>(steps);
}
BENCHMARK(BM_ReplaceAllWindowRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
