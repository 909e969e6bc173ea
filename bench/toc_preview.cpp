// The Table Of Contents dialog's preview, made again at every control change: RenderTocPreview
// with a title, dotted right-aligned page numbers and three levels, into the dialog's bitmap
// (220 x 408). The generator loads the default template and the format source itself at each
// rendering, so the shell reads a template (a new document with the built-in styles) for every
// load. Reported: milliseconds per preview (the goal is under 50 ms) and the loads per preview.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

#include "dialogs/TocDialog.h"
#include "document/content/FieldUpdate.h"
#include "document/content/Toc.h"
#include "document/model/Styles.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;

// Every template load makes a fresh document with the built-in styles, as reading a template
// file would.
class TTocPreviewShell : public bench::TBenchDocWindowShell {
 public:
  TDoc* LoadTemplate(const std::string&) override {
    ++Loads;
    auto* doc = new TDoc(false);
    doc->InitNewDocument();
    return doc;
  }
  std::string TemplateNameForFormat(int32_t) override { return "Normal.rtf"; }
  int64_t Loads = 0;
};

struct TTocPreviewWorld {
  TTocPreviewWorld() : Windows(bench::TBenchFontOptions{false, false, false, true}) {
    SetDocShell(&Shell);
    SetDocStyles(&StyleManagerDocStyles());
    RegisterFieldWorkers();
    RegisterTocWorkers();
    Options.RightAlign = true;
    Options.TabLeader = 1;
    Options.ShowTitle = true;
    Options.Title = u"Contents";
    Options.Template = "Report.rtf";
    Bitmap.SetSize(220, 408);
  }
  bench::TBenchDocWindows Windows;
  TTocPreviewShell Shell;
  TGenerateTOC_Options Options;
  TPreviewBitmap Bitmap;
};

void BM_RenderTocPreview(benchmark::State& state) {
  static TTocPreviewWorld* world = new TTocPreviewWorld;  // lives as long as the program
  const int64_t loads = world->Shell.Loads;
  for (auto _ : state) RenderTocPreview(world->Options, nullptr, world->Bitmap);
  state.counters["template_loads"] =
      static_cast<double>(world->Shell.Loads - loads) / static_cast<double>(std::max<int64_t>(1, state.iterations()));
  // The preview must hold the table: pixels other than the background.
  const TPreviewBitmap& b = world->Bitmap;
  int64_t ink = 0;
  for (int32_t i = 0; i < b.Width() * b.Height(); ++i) ink += b.Bits()[i] != b.Bits()[0];
  state.counters["ink_pixels"] = static_cast<double>(ink);
  if (ink == 0) state.SkipWithError("the preview drew nothing");
}
BENCHMARK(BM_RenderTocPreview)->Unit(benchmark::kMillisecond);

}  // namespace
