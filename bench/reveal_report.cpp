// The Reveal formatting page's whole-document report on the long benchmark document
// (../shared/tools/gen_rtf.py OUT.rtf 3000 30 through the RTF reader, paginated with the fake
// fonts: some 500 pages; without the generator a document of the same number of plain
// paragraphs is built): the collection of the runs of the whole document, the report's input by
// paragraph style and the report text, with only direct formatting and with all of it. Goal:
// under 100 ms. And the page's refresh when nothing changed (it runs at every interface
// refresh): the scope, the cache key and the comparison with the shown text. Goal: under 1 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "document/editing/DocPasses.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "foundation/Options.h"
#include "panels/RevealDirectReport.h"
#include "panels/RevealPanel.h"
#include "platform/window/Window.h"
#include "support/BenchFonts.h"
#include "support/LongBenchDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

void BM_WholeDocumentRevealReport(benchmark::State& state) {
  bench::TBenchFonts fonts;
  bool loaded = false;
  std::unique_ptr<TDoc> doc = bench::LongBenchDocument("reveal-report", loaded);
  PaginateAll(*doc);
  const bool directOnly = state.range(0) != 0;
  TRevealFragments fragments;
  size_t length = 0;
  for (auto _ : state) {
    // A changed document: the collection runs again (it is kept while the scope is unchanged).
    doc->PreviewFragments[0]->Reset();
    const TDirectReportInput input = CollectDirectReport(*doc, rsDocument, directOnly, 0xFF, {}, 0xF0F0F0, fragments);
    const std::string report = BuildDirectFormattingReport(input);
    length = report.size();
    benchmark::DoNotOptimize(length);
  }
  state.counters["pages"] = LaidOutPages(*doc);
  state.counters["report bytes"] = static_cast<double>(length);
  state.counters["fragments"] = static_cast<double>(fragments.Items.size());
  state.SetLabel(loaded ? "gen_rtf.py 3000 30" : "built in place of gen_rtf.py 3000 30");
}
BENCHMARK(BM_WholeDocumentRevealReport)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_RevealRefreshUnchanged(benchmark::State& state) {
  win::InstallHeadlessBackend();
  bench::TBenchFonts fonts;
  bool loaded = false;
  std::unique_ptr<TDoc> doc = bench::LongBenchDocument("reveal-report", loaded);
  PaginateAll(*doc);
  Options().Internal.RevealForDoc = true;  // the whole document's report
  Options().Internal.RevealDirect = state.range(0) != 0;
  Options().Internal.RevealCategories = 255;
  auto panel = std::make_unique<TRevealPanel>(nullptr);
  const std::string first = panel->ReportFor(*doc);
  bool same = true;
  for (auto _ : state) {
    same = same && panel->ReportFor(*doc) == first;
    benchmark::DoNotOptimize(same);
  }
  if (!same) state.SkipWithError("the report changed without a change");
  state.counters["report bytes"] = static_cast<double>(first.size());
  state.SetLabel(loaded ? "gen_rtf.py 3000 30" : "built in place of gen_rtf.py 3000 30");
  panel.reset();
  doc.reset();
}
BENCHMARK(BM_RevealRefreshUnchanged)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
