// The Control Board's Sections page on the long benchmark document (../shared/tools/gen_rtf.py
// OUT.rtf 3000 30, loaded through the RTF reader and paginated with the fake fonts; without
// the generator a document of the same number of plain paragraphs is built): the
// work its refresh does at every interface refresh when nothing changed (the section index,
// the report's input from the sections and the laid-out pages, the report, and the comparison
// with the text the box shows), for the first and the last section. Goal: under 1 ms.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "panels/SectionReport.h"
#include "support/BenchFonts.h"
#include "support/LongBenchDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

void BM_SectionsRefreshUnchanged(benchmark::State& state) {
  bench::TBenchFonts fonts;
  bool loaded = false;
  std::unique_ptr<TDoc> doc = bench::LongBenchDocument("control-board", loaded);
  PaginateAll(*doc);
  doc->RebuildSectionIndex();
  const int32_t section = state.range(0) == 0 ? 0 : doc->SectionCount() - 1;
  const std::string shown = BuildSectionReport(SectionReportInputOf(*doc), section, 0xFF);
  bool same = true;
  for (auto _ : state) {
    doc->RebuildSectionIndex();
    const std::string report = BuildSectionReport(SectionReportInputOf(*doc), section, 0xFF);
    same = same && report == shown;
    benchmark::DoNotOptimize(same);
  }
  if (!same) state.SkipWithError("the report changed without a change");
  state.counters["pages"] = LaidOutPages(*doc);
  state.counters["sections"] = doc->SectionCount();
  state.SetLabel(loaded ? "gen_rtf.py 3000 30" : "built in place of gen_rtf.py 3000 30");
}
BENCHMARK(BM_SectionsRefreshUnchanged)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
