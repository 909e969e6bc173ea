// The Numbering drop-down's items, drawn again at every opening: the "none" item and each of
// the gallery's simple numbered lists drawn by DrawListGalleryItem (the list preview on the
// page colour with its frames) into 90 x 120 cells of one bitmap, over the installed fonts.
// Reported: milliseconds per opening (the goal is under 50 ms).
#include <benchmark/benchmark.h>

#include <memory>

#include "foundation/Bitmap.h"
#include "foundation/Canvas.h"
#include "proofing/ListGallery.h"
#include "shell/ToolbarDrops.h"
#include "support/BenchFonts.h"

namespace {

using namespace qv;

struct TListGalleryBench {
  TListGalleryBench() : Fonts(bench::TBenchFontOptions{false, false, false, true}) {
    Doc = std::make_unique<TDoc>(true);
    Doc->InitNewDocument();
  }
  bench::TBenchFonts Fonts;
  std::unique_ptr<TDoc> Doc;
};

void BM_NumberingDropDownItems(benchmark::State& state) {
  static TListGalleryBench* world = new TListGalleryBench;  // lives as long as the program
  LoadListGallery(true);
  const std::vector<TAutoList*>& lists = ListGalleryState().Kinds[lkNumbered];
  const TSize size = ListGalleryItemSize(9321);
  TBitmap bitmap;
  bitmap.ApplySize(size.cx * static_cast<int32_t>(lists.size() + 1), size.cy);
  for (auto _ : state) {
    for (size_t i = 0; i <= lists.size(); ++i) {
      const int32_t left = size.cx * static_cast<int32_t>(i);
      DrawListGalleryItem(9321, i == 0 ? nullptr : lists[i - 1], *world->Doc, bitmap.Canvas(),
                          TRect{left, 0, left + size.cx, size.cy}, i == 1);
    }
  }
  state.counters["items"] = static_cast<double>(lists.size() + 1);
  if (lists.empty()) state.SkipWithError("the gallery holds no numbered list");
  FreeListGallery();
}
BENCHMARK(BM_NumberingDropDownItems)->Unit(benchmark::kMillisecond);

}  // namespace
