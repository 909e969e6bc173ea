// Window painting over the long benchmark document (../shared/tools/gen_rtf.py OUT.rtf 3000
// 30, loaded through the RTF reader; without python3 or the generator the document builder
// makes paragraphs of the same length in memory, and the label says which), with the tests'
// fake font: a full paint of a 1920 x 1080 view at 100 % and at 200 % zoom (pages, selection
// tint, one blit to a headless window), and the repaint of a selection change (the lines near
// the change, copied rectangle by rectangle); and the full paint at 100 % with the installed
// fonts (Liberation faces for the document's Times New Roman and Arial). The view stands on
// the document's middle page. Reported: ms per paint.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Layout.h"
#include "document/layout/LinePaint.h"
#include "document/layout/PageArrange.h"
#include "document/layout/Pagination.h"
#include "document/layout/WindowPaint.h"
#include "document/structure/Selection.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ServiceBitmap.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "platform/gdi/Gdi.h"
#include "support/GeneratedDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

constexpr int32_t kViewWidth = 1920;
constexpr int32_t kViewHeight = 1080;

// A window whose client area is a 32-bit bitmap.
class TBenchWindow : public IDocWindow {
 public:
  TBenchWindow() {
    gdi::BITMAPINFO info{};
    info.bmiHeader.biWidth = kViewWidth;
    info.bmiHeader.biHeight = -kViewHeight;
    info.bmiHeader.biBitCount = 32;
    void* memory = nullptr;
    dc_ = gdi::CreateCompatibleDC(gdi::GetScreenDC());
    bitmap_ = gdi::CreateDIBSection(dc_, &info, gdi::DIB_RGB_COLORS, &memory);
    old_ = gdi::SelectObject(dc_, bitmap_);
  }
  ~TBenchWindow() override {
    gdi::SelectObject(dc_, old_);
    gdi::DeleteObject(bitmap_);
    gdi::DeleteDC(dc_);
  }
  TSize ClientSize() const override { return {kViewWidth, kViewHeight}; }
  void RemeasureClientArea() override {}
  int32_t DraftLeftAreaWidth() const override { return 0; }
  void AdaptToViewMode() override {}
  void ScrollBy(int32_t, int32_t) override {}
  void SyncScrollBars() override {}
  void UpdateRulers() override {}
  void Repaint() override {}
  void DocumentFreed(bool) override {}
  TRect ViewRect() const override { return {0, 0, kViewWidth, kViewHeight}; }
  gdi::HDC GetDC() override { return dc_; }
  void InvalidateRect(const TRect*) override {}

 private:
  gdi::HDC dc_;
  gdi::HBITMAP bitmap_;
  gdi::HGDIOBJ old_;
};

std::string GeneratedFile() { return bench::GeneratedBenchDocument("winpaint", 3000, 30); }

// Fonts, layout, surface, window and the document, made once for each kind of font.
struct TSetup {
  explicit TSetup(bool fakeFonts) {
    fonts::InstallFontRenderer();
    if (fakeFonts) {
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
    }
    fonts::SetFontSystem(fake.get());
    manager = std::make_unique<TFontManager>();
    surface.CreateSurface();
    Activate();
    doc = std::make_unique<TDoc>(false);
    const std::string file = GeneratedFile();
    if (!file.empty()) {
      std::ifstream in(file, std::ios::binary);
      const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      TSuppressMessageBoxes quiet;
      loaded = LoadRtfFromMemory(*doc, bytes);
    }
    if (!loaded) {
      doc = std::make_unique<TDoc>(false);
      TDocBuilder b;
      for (int32_t i = 0; i < 3000; ++i)
        b.Par("Lorem ipsum dolor sit amet, consectetur adipiscing elit, sed do eiusmod tempor "
              "incididunt ut labore et dolore magna aliqua. Ut enim ad minim veniam, quis nostrud " +
              std::to_string(i));
      b.Build(*doc);
    }
    doc->Window = &window;
    doc->UpdateSectionPixelMetrics();
    doc->SetFlag(dfFieldIndexStale, true);
    doc->ScanFirstParagraph = kMixed;
    PaginateAll(*doc);
    ArrangePages(*doc);
  }
  // Installs this set-up's fonts, font manager, layouts and surface.
  void Activate() {
    fonts::SetFontSystem(fake.get());
    SetFontManager(manager.get());
    SetParLayout(&LineLayout());
    SetDocLayout(&DocumentLayout());
    SetPaintSurface(&surface);
  }
  // The view on the middle page at the zoom.
  void Show(int32_t zoom) {
    Activate();
    doc->SetZoom(zoom);
    ArrangePages(*doc);
    TRect r;
    GetPageRect(*doc, LaidOutPages(*doc) / 2, r);
    doc->ScrollX = 0;
    doc->ScrollY = r.Top;
    Paint(*doc, gdi::HDC(), nullptr);
  }

  std::unique_ptr<fonts::TFakeFontSystem> fake;  // null: the installed fonts
  std::unique_ptr<TFontManager> manager;
  TServiceBitmap surface;
  TBenchWindow window;
  std::unique_ptr<TDoc> doc;
  bool loaded = false;
};

TSetup& Setup(bool fakeFonts = true) {
  if (fakeFonts) {
    static TSetup fake(true);
    return fake;
  }
  static TSetup installed(false);
  return installed;
}

void Label(benchmark::State& state, TSetup& s) {
  state.SetLabel(std::string(s.loaded ? "gen_rtf.py 3000 30, loaded" : "builder content in place of gen_rtf.py") +
                 ", " + std::to_string(LaidOutPages(*s.doc)) + " pages");
}

void BM_PaintView(benchmark::State& state) {
  TSetup& s = Setup();
  s.Show(static_cast<int32_t>(state.range(0)));
  for (auto _ : state) Paint(*s.doc, gdi::HDC(), nullptr);
  Label(state, s);
}
BENCHMARK(BM_PaintView)->ArgName("zoom")->Arg(100)->Arg(200)->Unit(benchmark::kMillisecond);

void BM_PaintViewInstalledFonts(benchmark::State& state) {
  TSetup& s = Setup(false);
  s.Show(100);
  for (auto _ : state) Paint(*s.doc, gdi::HDC(), nullptr);
  Label(state, s);
}
BENCHMARK(BM_PaintViewInstalledFonts)->Unit(benchmark::kMillisecond);

void BM_SelectionChangeRepaint(benchmark::State& state) {
  TSetup& s = Setup();
  s.Show(100);
  // Two words of a paragraph on the shown page, selected and unselected in turn.
  const int32_t page = LaidOutPages(*s.doc) / 2;
  const TLine* line = PageAt(*s.doc, page)->FirstLine(AreaBit(akBody));
  const int32_t par = line ? line->Par->Index : 0;
  TCompoundFragment change;
  change.SetSingle(par, 0, par, 12);
  bool on = false;
  for (auto _ : state) {
    on = !on;
    SetSelection(*s.doc, par, 0, par, on ? 12 : 0, ssNoOldRepaint);
    Paint(*s.doc, gdi::HDC(), &change);
  }
  Label(state, s);
}
BENCHMARK(BM_SelectionChangeRepaint)->Unit(benchmark::kMillisecond);

}  // namespace
