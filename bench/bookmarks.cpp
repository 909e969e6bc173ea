// Loading a document whose bookmarks cross: every bookmark opens before the previous ones
// close, and they close in the order they opened (the first opened is the first closed), so
// the field index meets up to n open entries at once and closes each at the bottom of the
// stack. 25,000 and 100,000 bookmarks over one paragraph of words each; the 4x/1x ratio
// shows whether the load grows linearly. Both sizes are timed after a warm-up load, so that
// neither includes the heap's first growth (the process's first touch of its pages) and the
// other not: without it the 25,000 case runs several loads and the 100,000 case one.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "document/model/Document.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"

namespace {

// n bookmarks: the starts spread over the first half of the paragraphs, the ends in the
// same order over the second half.
std::string CrossingBookmarks(int32_t n) {
  std::string s = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n";
  const int32_t perPar = 50;
  for (int32_t i = 0; i < n; ++i) {
    if (i % perPar == 0) s += "\\pard ";
    s += "{\\*\\bkmkstart b" + std::to_string(i) + "}w" + std::to_string(i) + " ";
    if (i % perPar == perPar - 1) s += "\\par\n";
  }
  s += "\\par\n";
  for (int32_t i = 0; i < n; ++i) {
    if (i % perPar == 0) s += "\\pard ";
    s += "e" + std::to_string(i) + "{\\*\\bkmkend b" + std::to_string(i) + "} ";
    if (i % perPar == perPar - 1) s += "\\par\n";
  }
  return s + "\\par}";
}

void BM_LoadCrossingBookmarks(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::string rtf = CrossingBookmarks(n);
  qv::TSuppressMessageBoxes quiet;
  int32_t bookmarks = 0;
  for (auto _ : state) {
    qv::TDoc doc(true);
    if (!qv::LoadRtfFromMemory(doc, rtf)) state.SkipWithError("read failed");
    bookmarks = doc.BookmarkNames.GetCount();
  }
  state.counters["bookmarks"] = bookmarks;
}
BENCHMARK(BM_LoadCrossingBookmarks)
    ->Arg(25000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinWarmUpTime(1.0);

}  // namespace
