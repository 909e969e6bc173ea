// The Reveal formatting page's whole-document report on the long benchmark document
// (../shared/tools/gen_rtf.py OUT.rtf 3000 30 through the RTF reader, paginated with the fake
// fonts: some 500 pages; without the generator a document of the same number of plain
// paragraphs is built): the collection of the runs of the whole document, the report's input by
// paragraph style and the report text, with only direct formatting and with all of it. Goal:
// under 100 ms.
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
#include "panels/RevealDirectReport.h"
#include "support/BenchFonts.h"
#include "support/GeneratedDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

std::unique_ptr<TDoc> RevealBenchDocument(bool& loaded) {
  auto doc = std::make_unique<TDoc>(false);
  const std::string file = bench::GeneratedBenchDocument("reveal-report", 3000, 30);
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  TSuppressMessageBoxes quiet;
  loaded = !bytes.empty() && LoadRtfFromMemory(*doc, bytes);
  if (loaded) {
    doc->UpdateSectionPixelMetrics();
    return doc;
  }
  doc = std::make_unique<TDoc>(true);
  TDocBuilder b;
  for (int32_t p = 0; p < 3000; ++p)
    b.Par("Paragraph " + std::to_string(p) + " of the long document, with a few words to fill a line or two.");
  b.Build(*doc);
  return doc;
}

void BM_WholeDocumentRevealReport(benchmark::State& state) {
  bench::TBenchFonts fonts;
  bool loaded = false;
  std::unique_ptr<TDoc> doc = RevealBenchDocument(loaded);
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

}  // namespace
