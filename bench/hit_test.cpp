// The document window's hit test over the visible pages of a 500-page document (built in
// memory, the tests' fake font, print layout at 100 % in a 1200 x 900 window on the headless
// window system, the view on the middle page): one hit test per point of a 24-pixel grid over
// the view, and the same points in the draft view. Reported: seconds per hit test (the
// goal is well under 1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "docwindow/DocForm.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "foundation/LocaleInfo.h"
#include "framework/Forms.h"
#include "platform/window/WindowBackend.h"
#include "support/BenchFonts.h"

namespace {

using namespace qv;
using namespace qv::test;

class THitBenchShell : public TFakeShell {
 public:
  IDocWindow* CreateWindow(TDoc& doc) override { return TDocForm::CreateFor(doc); }
};

// The headless window system, an application object, the form classes and the document.
class THitBenchWorld {
 public:
  THitBenchWorld() {
    win::InstallHeadlessBackend();
    DetectWindowsVersion();
    app_ = std::make_unique<TApp>();
    previousApp_ = SetApplication(app_.get());
    RegisterPersistentClasses(ControlClasses());
    RegisterPersistentClasses(DocWindowClasses());
    previousShell_ = SetDocShell(&shell_);
    doc_ = std::make_unique<TDoc>(false);
    doc_->SetFlag(dfFreeWindow, true);
    TDocBuilder b;
    const std::string text =
        "The quick brown fox jumps over the lazy dog while the hit test finds its place. ";
    for (int i = 0; i < 500 * 18; ++i) b.Par(text + text + text);
    b.Build(*doc_);
    Form().SetBounds(0, 0, 1200, 900);
    Form().Show();
    app_->ProcessMessages();
    PaginateAll(*doc_);
    ArrangePages(*doc_);
  }
  ~THitBenchWorld() {
    ReleasePages(*doc_);
    doc_.reset();
    SetDocShell(previousShell_);
    SetApplication(previousApp_);
    app_.reset();
    win::InstallHeadlessBackend();
  }
  TDocForm& Form() { return *dynamic_cast<TDocForm*>(doc_->Window); }
  TDoc& Doc() { return *doc_; }
  void ShowMiddlePage() {
    const int32_t middle = LaidOutPages(*doc_) / 2;
    if (TPage* page = PageAt(*doc_, middle)) doc_->ScrollTo({0, page->PixelRect.Top});
  }

 private:
  std::unique_ptr<TApp> app_;
  TApp* previousApp_ = nullptr;
  THitBenchShell shell_;
  IDocShell* previousShell_ = nullptr;
  std::unique_ptr<TDoc> doc_;
};

void RunHitTests(benchmark::State& state, uint8_t viewMode) {
  bench::TBenchFonts fonts;
  THitBenchWorld world;
  if (viewMode != vmPrintLayout) {
    world.Doc().SetViewMode(viewMode);
    PaginateAll(world.Doc());
    ArrangePages(world.Doc());
  }
  world.ShowMiddlePage();
  TDocForm& form = world.Form();
  const TRect view = form.ViewRect();
  std::vector<TPoint> points;
  for (int32_t y = view.Top; y < view.Bottom; y += 24)
    for (int32_t x = view.Left; x < view.Right; x += 24) points.push_back({x, y});
  THitTest hit;
  int64_t positions = 0;
  for (auto _ : state) {
    for (const TPoint& p : points) {
      form.HitTest(p.X, p.Y, hit);
      positions += hit.HasPosition() ? 1 : 0;
    }
  }
  benchmark::DoNotOptimize(positions);
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(points.size()));
  // Seconds per hit test (shown with its SI prefix: "u" microseconds).
  state.counters["s_per_hit"] = benchmark::Counter(
      static_cast<double>(state.iterations() * static_cast<int64_t>(points.size())),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["pages"] = LaidOutPages(world.Doc());
}

void BM_HitTestPrintLayout(benchmark::State& state) {
  RunHitTests(state, vmPrintLayout);
}
BENCHMARK(BM_HitTestPrintLayout)->Unit(benchmark::kMillisecond);

void BM_HitTestDraft(benchmark::State& state) {
  RunHitTests(state, vmDraft);
}
BENCHMARK(BM_HitTestDraft)->Unit(benchmark::kMillisecond);

}  // namespace
