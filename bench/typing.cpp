// Typing into a long document: 10,000 characters, each one text-input action as the
// document window sends it, into the middle of a document of about 200 pages (2,000
// paragraphs of 400 characters), then undoing and redoing them all. The same typing into a
// one-paragraph document is the baseline measured in the same run. Reports the time and the
// heap allocations per keystroke.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "document/editing/Editing.h"
#include "document/editing/TextInput.h"
#include "support/CountingAlloc.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

constexpr int32_t kKeystrokes = 10000;
constexpr int32_t kParLength = 400;

// A main text of the given number of paragraphs of 400 characters each.
std::unique_ptr<TDoc> MakeTypingDocument(int32_t paragraphs) {
  auto doc = std::make_unique<TDoc>(false);
  for (int32_t i = 0; i < doc->ParCount(); ++i) PutPar(doc->Par(i));
  doc->Paragraphs.Clear();
  std::string text;
  for (int32_t i = 0; i < kParLength; ++i)
    text.push_back(i % 7 == 6 ? ' ' : static_cast<char>('a' + i % 26));
  for (int32_t p = 0; p < paragraphs; ++p) {
    TPar* par = GetPar(doc.get());
    par->Format = DefaultParFormat();
    par->Index = p;
    par->Text.AppendBuffer(text.data(), kParLength);
    par->Codes.AppendBuffer(text.data(), kParLength);
    AppendTag(par->Text, tcSpecial, pcParMark);
    par->Codes.AppendByte(pcParMark);
    doc->Paragraphs.Add(par);
  }
  doc->StoryCounts = {paragraphs, 0, 0, 0};
  doc->SetFlag(dfSectionIndexStale, true);
  MakeDocPos(paragraphs / 2, kParLength / 2, doc->Caret);
  return doc;
}

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

void BM_TypeUndoRedo(benchmark::State& state) {
  RegisterTextInputWorkers();
  const int32_t paragraphs = static_cast<int32_t>(state.range(0));
  double typing = 0, undo = 0, redo = 0;
  int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<TDoc> doc = MakeTypingDocument(paragraphs);
    std::string text(1, ' ');
    uint16_t flags = 0;
    TActionArgs args(text, flags);
    state.ResumeTiming();

    bench::gAllocations = 0;
    bench::gCounting = true;
    const auto t0 = Clock::now();
    for (int32_t k = 0; k < kKeystrokes; ++k) {
      text[0] = k % 6 == 5 ? ' ' : static_cast<char>('a' + k % 26);
      doc->PerformAction(13, args);
    }
    const auto t1 = Clock::now();
    bench::gCounting = false;
    allocations += bench::gAllocations;
    doc->UndoAll();
    const auto t2 = Clock::now();
    doc->RedoAll();
    const auto t3 = Clock::now();
    typing += Seconds(t1 - t0);
    undo += Seconds(t2 - t1);
    redo += Seconds(t3 - t2);
    benchmark::DoNotOptimize(doc->Par(paragraphs / 2)->Length());

    state.PauseTiming();
    doc.reset();
    state.ResumeTiming();
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["us_per_key"] = typing / n / kKeystrokes * 1e6;
  state.counters["allocs_per_key"] = static_cast<double>(allocations) / n / kKeystrokes;
  state.counters["undo_all_ms"] = undo / n * 1e3;
  state.counters["redo_all_ms"] = redo / n * 1e3;
}

// 1 paragraph: the baseline; 2,000 paragraphs: about 200 pages.
BENCHMARK(BM_TypeUndoRedo)->Arg(1)->Arg(2000)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
