// Keystroke latency of the document window: a typed character from the reflected character
// message (CN_CHAR) until the window is painted, in the middle of a document of about 500
// pages laid out with the tests' fake font in a 1000 x 800 headless window, against the same
// typing into a one-page document in the same run (bench/typing.cpp measures the document
// action alone). Reported: the median and the 99th percentile in milliseconds over 400
// keystrokes a run; the goal is under 16 ms at the 99th percentile.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "docwindow/DocForm.h"
#include "document/editing/Editing.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/LinePaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "framework/Forms.h"
#include "foundation/LocaleInfo.h"
#include "foundation/ServiceBitmap.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/window/WindowBackend.h"

namespace {

using namespace qv;
using namespace qv::test;
using KeysClock = std::chrono::steady_clock;

constexpr int32_t kKeysPerRun = 400;
constexpr int32_t kKeysParagraphs = 19300;  // about 500 pages

// Documents made here get real document windows.
class TKeysBenchShell : public IDocShell {
 public:
  IDocWindow* CreateWindow(TDoc& doc) override { return TDocForm::CreateFor(doc, false); }
  bool HasDocumentNamed(const std::string&) const override { return false; }
  std::string TempDocumentsFolder() const override { return "/tmp"; }
  bool IsTerminating() const override { return false; }
  void SetBusy(bool) override {}
  void RefreshMainWindow() override {}
  TDoc* SideBySidePartner(TDoc&, int32_t&) override { return nullptr; }
  bool IsActiveDocument(const TDoc&) const override { return true; }
};

// The window system, fonts, layout and one document with its window per size.
struct TKeysBenchSetup {
  TKeysBenchSetup() {
    backend = &win::InstallHeadlessBackend();
    DetectWindowsVersion();
    SetApplication(new TApp);
    RegisterPersistentClasses(ControlClasses());
    RegisterPersistentClasses(DocWindowClasses());
    fonts::InstallFontRenderer();
    fake = std::make_unique<fonts::TFakeFontSystem>();
    constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake->SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
    fonts::TFakeFontSpec shape;
    shape.Advance = 64;
    shape.Ascent = 96;
    shape.Descent = 32;
    shape.PatternedGlyphs = true;
    for (char32_t c : {U' ', U'.', U',', U'i', U'l'}) shape.Advances[c] = 32;
    fake->DefaultSpec = shape;
    fonts::SetFontSystem(fake.get());
    manager = std::make_unique<TFontManager>();
    SetFontManager(manager.get());
    SetParLayout(&LineLayout());
    SetDocLayout(&DocumentLayout());
    surface.CreateSurface();
    SetPaintSurface(&surface);
    SetDocShell(&shell);
    RegisterEditingWorkers();
    longDoc = Make(kKeysParagraphs);
    shortDoc = Make(3);
  }

  std::unique_ptr<TDoc> Make(int32_t paragraphs) {
    auto doc = std::make_unique<TDoc>(false);
    TDocBuilder b;
    for (int32_t i = 0; i < paragraphs; ++i)
      b.Par("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
            "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud " +
            std::to_string(i));
    b.Build(*doc);
    doc->SetFlag(dfFreeWindow, true);
    doc->UpdateSectionPixelMetrics();
    PaginateAll(*doc);
    ArrangePages(*doc);
    Application()->ProcessMessages();
    TDocForm* form = dynamic_cast<TDocForm*>(doc->Window);
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    Application()->ProcessMessages();
    win::SetFocus(form->Handle());
    // The caret in the middle of the document, the view on it.
    const int32_t par = doc->ParCount() / 2;
    MoveCaretToPosition(*doc, par);
    Application()->ProcessMessages();
    return doc;
  }
  static void MoveCaretToPosition(TDoc& doc, int32_t par) {
    TDocPos pos{par, 10, 0, 0};
    dynamic_cast<TDocForm*>(doc.Window)->SetCaretTo(pos);
    if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(doc, 1);
  }

  win::THeadlessBackend* backend = nullptr;
  std::unique_ptr<fonts::TFakeFontSystem> fake;
  std::unique_ptr<TFontManager> manager;
  TServiceBitmap surface;
  TKeysBenchShell shell;
  std::unique_ptr<TDoc> longDoc;
  std::unique_ptr<TDoc> shortDoc;
};

TKeysBenchSetup& KeysSetup() {
  static TKeysBenchSetup setup;
  return setup;
}

double KeysPercentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
  return v[i];
}

void BM_KeystrokeToPaint(benchmark::State& state) {
  TKeysBenchSetup& s = KeysSetup();
  TDoc& doc = state.range(0) ? *s.longDoc : *s.shortDoc;
  TDocForm& form = *dynamic_cast<TDocForm*>(doc.Window);
  win::SetFocus(form.Handle());
  Application()->ProcessMessages();
  std::vector<double> ms;
  const size_t presents = s.backend->Presents.size();
  for (auto _ : state) {
    for (int32_t k = 0; k < kKeysPerRun; ++k) {
      const char c = k % 6 == 5 ? ' ' : static_cast<char>('a' + k % 26);
      const auto t0 = KeysClock::now();
      form.Perform(CN_CHAR, static_cast<uint8_t>(c), 1);
      Application()->ProcessMessages();
      form.UpdateWindow();
      ms.push_back(std::chrono::duration<double, std::milli>(KeysClock::now() - t0).count());
    }
    state.PauseTiming();
    doc.UndoAll();
    doc.DropUndoHistory();
    TKeysBenchSetup::MoveCaretToPosition(doc, doc.ParCount() / 2);
    Application()->ProcessMessages();
    state.ResumeTiming();
  }
  state.counters["median_ms"] = KeysPercentile(ms, 0.5);
  state.counters["p99_ms"] = KeysPercentile(ms, 0.99);
  state.counters["pages"] = LaidOutPages(doc);
  state.counters["typed"] = doc.TypedCharCount;
  // Copies of the window's surface to the screen per keystroke (at least one: painted).
  state.counters["presents_per_key"] =
      static_cast<double>(s.backend->Presents.size() - presents) / static_cast<double>(std::max<size_t>(1, ms.size()));
  state.SetLabel(state.range(0) ? "long document" : "one-page baseline");
}
BENCHMARK(BM_KeystrokeToPaint)->ArgName("long")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
