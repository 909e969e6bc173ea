// The document map over 5,000 headings (levels 0 to 3, two body paragraphs after each):
// collecting the headings into a new list, and the refresh after one edit (a heading's level
// changes, so the list is collected again with its texts and the rows are rebuilt for the
// caret's heading). The goal for the refresh after one edit is under 50 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "panels/DocMap.h"

namespace {

std::string HeadingsRtf(int32_t headings) {
  std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\n";
  for (int32_t i = 0; i < headings; ++i) {
    s += "\\pard\\outlinelevel" + std::to_string(i % 4) + " Heading number " + std::to_string(i) + " of the map\\par\n";
    s += "\\pard Body text under the heading, long enough to be a real paragraph of a report.\\par\n";
    s += "\\pard A second body paragraph.\\par\n";
  }
  return s + "}";
}

qv::TDoc& HeadingsDoc() {
  static std::unique_ptr<qv::TDoc> doc = [] {
    qv::TSuppressMessageBoxes quiet;
    auto made = std::make_unique<qv::TDoc>(true);
    qv::LoadRtfFromMemory(*made, HeadingsRtf(5000));
    return made;
  }();
  return *doc;
}

void BM_CollectDocMapHeadings(benchmark::State& state) {
  qv::TDoc& doc = HeadingsDoc();
  int32_t items = 0;
  for (auto _ : state) {
    qv::TDocMapItems list;
    qv::CollectDocMapHeadings(doc, list);
    items = list.Count();
  }
  state.counters["headings"] = items;
}
BENCHMARK(BM_CollectDocMapHeadings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DocMapRefreshAfterOneEdit(benchmark::State& state) {
  qv::TDoc& doc = HeadingsDoc();
  qv::TDocMapItems list;
  qv::CollectDocMapHeadings(doc, list);
  qv::TDocMapRows rows;
  const int32_t edited = 3 * 2500;  // a heading in the middle
  int32_t shown = 0;
  for (auto _ : state) {
    qv::TPar* par = doc.Par(edited);
    par->Format[qv::paOutlineLevel] = par->Format[qv::paOutlineLevel] == 1 ? 2 : 1;
    doc.SetFlag(qv::dfMapStale, true);
    qv::CollectDocMapHeadings(doc, list);
    const int32_t current = qv::DocMapItemOfParagraph(list, edited, 8);
    qv::RebuildDocMapRows(list, current, 8, true, 40, rows);
    shown = static_cast<int32_t>(rows.Rows.size());
  }
  state.counters["rows"] = shown;
}
BENCHMARK(BM_DocMapRefreshAfterOneEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

// The refresh when nothing changed: the comparison alone.
void BM_DocMapRefreshUnchanged(benchmark::State& state) {
  qv::TDoc& doc = HeadingsDoc();
  qv::TDocMapItems list;
  qv::CollectDocMapHeadings(doc, list);
  for (auto _ : state) {
    doc.SetFlag(qv::dfMapStale, true);
    benchmark::DoNotOptimize(qv::CollectDocMapHeadings(doc, list));
  }
}
BENCHMARK(BM_DocMapRefreshUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
