// The main window's background pagination on a long document: the 2x benchmark document
// (../shared/tools/gen_rtf.py OUT.rtf 6000 60, about 1,000 Letter pages with the installed
// fonts), loaded through the RTF reader, then paginated the way timer 1 does it, one slice per
// tick (five pages a step, at most 50 ms, stopping at 1000 pages). Reported: the longest
// slice, the mean slice, the number of slices and the pages made. The goal is that no slice
// runs much past its 50 ms budget, whatever the page: a single step of five pages must stay
// short on the longest document.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/Pagination.h"
#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/fonts/Fonts.h"
#include "shell/MainForm.h"
#include "support/GeneratedDocument.h"

namespace {

using namespace qv;
using Clock = std::chrono::steady_clock;

void BM_BackgroundPaginationLongestTick(benchmark::State& state) {
  const std::string file = bench::GeneratedBenchDocument("ticks", 6000, 60);
  if (file.empty()) {
    state.SkipWithError("the document generator (python3 and gen_rtf.py) is missing");
    return;
  }
  fonts::InstallFontRenderer();
  fonts::IFontSystem* previousFonts = fonts::SetFontSystem(nullptr);
  TFontManager manager;
  SetFontManager(&manager);
  SetParLayout(&LineLayout());
  SetDocLayout(&DocumentLayout());
  std::string bytes;
  {
    std::ifstream in(file, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  double longest = 0, total = 0;
  int32_t slices = 0, pages = 0;
  bool cut = false;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = std::make_unique<TDoc>(false);
    bool loaded = false;
    {
      TSuppressMessageBoxes quiet;
      loaded = LoadRtfFromMemory(*doc, bytes);
    }
    if (!loaded) {
      state.SkipWithError("the generated document did not load");
      break;
    }
    doc->UpdateSectionPixelMetrics();
    doc->SetFlag(dfFieldIndexStale, true);
    doc->ScanFirstParagraph = kMixed;
    state.ResumeTiming();
    longest = total = 0;
    slices = 0;
    cut = false;
    pages = 0;
    while (!doc->Flag(dfPaginated) && !cut) {
      const int32_t before = LaidOutPages(*doc);
      const auto start = Clock::now();
      cut = BackgroundPaginationSlice(*doc, DocumentLayout());
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      longest = std::max(longest, ms);
      total += ms;
      ++slices;
      pages = LaidOutPages(*doc);
      if (pages <= before && !cut) break;  // a slice that made no page ends the run
    }
    state.PauseTiming();
    doc.reset();
    FreeBoxPools();
    state.ResumeTiming();
  }
  SetFontManager(nullptr);
  fonts::SetFontSystem(previousFonts);
  state.SetLabel("gen_rtf.py 6000 60, " + std::to_string(pages) + " pages" + (cut ? ", cut at 1000" : ""));
  state.counters["longest_tick_ms"] = longest;
  state.counters["mean_tick_ms"] = slices > 0 ? total / slices : 0;
  state.counters["ticks"] = slices;
  state.counters["pages"] = pages;
}
BENCHMARK(BM_BackgroundPaginationLongestTick)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
