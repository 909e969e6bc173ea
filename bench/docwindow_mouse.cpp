// Mouse moves over the text of the document window: each move runs the hit test and picks
// the pointer shape (and the hovered-table record), as a pointer moving over a page does.
// The moves go over a grid of points across the text area of a 1000 x 800 headless window
// showing a document of about 40 pages laid out with the tests' fake font. Reported: moves
// per second; the goal is well over the 100 or so a second that a pointer delivers.
#include <benchmark/benchmark.h>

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

constexpr int32_t kMouseBenchParagraphs = 1500;  // about 40 pages
constexpr int32_t kMouseGridStep = 7;

class TMouseBenchShell : public IDocShell {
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

struct TMouseBenchSetup {
  TMouseBenchSetup() {
    win::InstallHeadlessBackend();
    DetectWindowsVersion();
    if (!Application()) SetApplication(new TApp);
    RegisterPersistentClasses(ControlClasses());
    RegisterPersistentClasses(DocWindowClasses());
    fonts::InstallFontRenderer();
    fake = std::make_unique<fonts::TFakeFontSystem>();
    constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake->SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    fonts::TFakeFontSpec shape;
    shape.Advance = 64;
    shape.Ascent = 96;
    shape.Descent = 32;
    shape.PatternedGlyphs = true;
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
    doc = std::make_unique<TDoc>(false);
    qv::test::TDocBuilder b;
    for (int32_t i = 0; i < kMouseBenchParagraphs; ++i)
      b.Par("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
            "incididunt ut labore et dolore magna aliqua " +
            std::to_string(i));
    b.Build(*doc);
    doc->SetFlag(dfFreeWindow, true);
    doc->UpdateSectionPixelMetrics();
    PaginateAll(*doc);
    ArrangePages(*doc);
    Application()->ProcessMessages();
    form = dynamic_cast<TDocForm*>(doc->Window);
    form->SetBounds(0, 0, 1000, 800);
    form->Show();
    Application()->ProcessMessages();
    win::SetFocus(form->Handle());
    form->SetCaretTo({kMouseBenchParagraphs / 2, 0, 0, 0});
    if (IDocLayout* layout = DocLayout()) layout->ScrollToCaret(*doc, 1);
    Application()->ProcessMessages();
  }

  std::unique_ptr<fonts::TFakeFontSystem> fake;
  std::unique_ptr<TFontManager> manager;
  TServiceBitmap surface;
  TMouseBenchShell shell;
  std::unique_ptr<TDoc> doc;
  TDocForm* form = nullptr;
};

TMouseBenchSetup& MouseBenchSetup() {
  static TMouseBenchSetup setup;
  return setup;
}

void BM_MouseMovesOverText(benchmark::State& state) {
  TMouseBenchSetup& s = MouseBenchSetup();
  TDocForm& form = *s.form;
  const TRect view = form.ViewRect();
  std::vector<LPARAM> points;
  for (int32_t y = view.Top; y < view.Bottom; y += kMouseGridStep)
    for (int32_t x = view.Left; x < view.Right; x += kMouseGridStep)
      points.push_back(static_cast<LPARAM>(static_cast<uint16_t>(x)) | (static_cast<LPARAM>(static_cast<uint16_t>(y)) << 16));
  int64_t moves = 0;
  for (auto _ : state) {
    for (const LPARAM p : points) form.Perform(win::WM_MOUSEMOVE, 0, p);
    moves += static_cast<int64_t>(points.size());
  }
  state.counters["moves_per_s"] = benchmark::Counter(static_cast<double>(moves), benchmark::Counter::kIsRate);
  state.counters["pages"] = LaidOutPages(*s.doc);
}
BENCHMARK(BM_MouseMovesOverText)->Unit(benchmark::kMillisecond);

}  // namespace
