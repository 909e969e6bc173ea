// Index generation (action 80) on a generated document of about 1,000 Letter pages: 14,000
// paragraphs of the lorem runs with the tests' fake font, an XE field in every second
// paragraph (7,000 entries: one of 71 words, a fifth of them with a subentry word, some bold
// or with a cross-reference), the index asked for at the end with letter headings. One run
// is the whole action: the entry locates every XE on its page (complete pagination), the
// worker builds and inserts the index, and the check after it paginates and locates again.
// Pagination from scratch of the same document (built again) is the baseline of the same run;
// reported: pages, entries, index paragraphs, the action's ms, the pagination ms and the
// ratio of the two.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/content/IndexGen.h"
#include "document/editing/ActionEntry.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/model/Styles.h"
#include "document/structure/FieldIndex.h"
#include "foundation/CodePages.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "support/BenchFonts.h"
#include "support/LoremRuns.h"
#include "support/Millis.h"

namespace {

using namespace qv;
using namespace qv::test;
using Clock = std::chrono::steady_clock;
using bench::Ms;

constexpr int32_t kParagraphs = 14000;

// The benchmarks' fonts and layouts with the style manager's document styles.
class TIndexBenchFonts : public bench::TBenchFonts {
 public:
  TIndexBenchFonts() { styles_ = SetDocStyles(&StyleManagerDocStyles()); }
  ~TIndexBenchFonts() { SetDocStyles(styles_); }

 private:
  IDocStyles* styles_ = nullptr;
};

std::unique_ptr<TDoc> MakeDocument(int32_t arial, int32_t& entries) {
  auto doc = std::make_unique<TDoc>(false);
  bench::TLoremRandom r;
  std::vector<TStreamBuilder> pars;
  entries = 0;
  for (int32_t i = 0; i < kParagraphs; ++i) {
    TStreamBuilder p;
    for (int32_t n = r.Between(4, 8); n > 0; --n) bench::AddLoremRun(p, r, arial);
    if (i % 2 == 0) {
      std::string text = r.Word();
      if (r.Real() < .2) text += std::string(":") + r.Word();
      std::string instruction = "XE \"" + text + "\"";
      const double k = r.Real();
      if (k < .05)
        instruction += " \\t \"See " + std::string(r.Word()) + "\"";
      else if (k < .15)
        instruction += " \\b";
      auto* f = new TField(etField, kFieldIndexEntry);
      f->Instruction = Utf8ToWide(instruction);
      doc->Fields.Add(f);
      p.FieldStart(*f).FieldEnd(*f);
      ++entries;
    }
    p.Mark();
    pars.push_back(p);
  }
  pars.push_back(TStreamBuilder().Mark());
  SetParagraphs(*doc, pars, {static_cast<int32_t>(pars.size()), 0, 0, 0});
  for (int32_t i = 0; i < doc->ParCount(); ++i) {
    TParFormat& f = doc->Par(i)->Format;
    f[paSpaceAfter] = 120;
    f[paWidowControl] = 1;
  }
  doc->UpdateSectionPixelMetrics();
  doc->SetFlag(dfFieldIndexStale, true);
  doc->ScanFirstParagraph = kMixed;
  MakeDocPos(doc->ParCount() - 1, 0, doc->Caret);
  return doc;
}

void BM_GenerateIndex(benchmark::State& state) {
  TIndexBenchFonts fonts;
  RegisterIndexWorkers();
  double actionMs = 0, paginateMs = 0, pages = 0, indexPars = 0;
  int32_t entries = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      std::unique_ptr<TDoc> baseline = MakeDocument(fonts.Arial(), entries);
      const auto p0 = Clock::now();
      PaginateAll(*baseline);
      paginateMs = Ms(Clock::now() - p0);
      pages = LaidOutPages(*baseline);
      ReleasePages(*baseline);
    }
    std::unique_ptr<TDoc> doc = MakeDocument(fonts.Arial(), entries);
    const int32_t before = doc->ParCount();
    const std::u16string instruction = u"INDEX \\h \"A\"";
    state.ResumeTiming();
    const auto t0 = Clock::now();
    doc->PerformAction(kGenerateIndexAction, TActionArgs(instruction));
    actionMs = Ms(Clock::now() - t0);
    state.PauseTiming();
    indexPars = doc->ParCount() - before;
    ReleasePages(*doc);
    doc.reset();
    state.ResumeTiming();
  }
  SetActionWorker(kGenerateIndexAction, TActionWorker());
  state.counters["pages"] = pages;
  state.counters["entries"] = entries;
  state.counters["index_pars"] = indexPars;
  state.counters["action_ms"] = actionMs;
  state.counters["paginate_ms"] = paginateMs;
  state.counters["action_per_paginate"] = paginateMs > 0 ? actionMs / paginateMs : 0;
}
BENCHMARK(BM_GenerateIndex)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
