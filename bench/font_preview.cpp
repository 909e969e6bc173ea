// The Font Format dialog's preview, drawn again at every control change: RenderFontPreview of
// a 100-character selection of the active document (the installed fonts, Times New Roman
// 12 pt with bold and a single underline, the headless window system with real document
// windows). Reported: milliseconds per drawing (the goal is under 16 ms, one frame).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "dialogs/FontDialog.h"
#include "document/model/FontManager.h"
#include "document/structure/Selection.h"
#include "support/DocWindowBench.h"

namespace {

using namespace qv;

// The documents' windows as the bench's shell makes them, and the active document.
class TFontPreviewShell : public bench::TBenchDocWindowShell {
 public:
  TDoc* ActiveDocument() override { return Active; }
  TDoc* Active = nullptr;
};

struct TFontPreviewWorld {
  TFontPreviewWorld() : Windows(bench::TBenchFontOptions{false, false, false, true}) {
    SetDocShell(&Shell);
    const std::string text = "The quick brown fox jumps over the lazy dog; the preview shows the selection in its font. ";
    Active = Windows.ShownDocument(1, text);
    SetSelection(*Active, 0, 0, 0, 100, 0);
    Shell.Active = Active.get();
    TCharFormat format = DefaultCharFormat();
    format[caFont] = FontManager()->RegisterFont("Times New Roman", 0, false);
    format[caSize] = 24;
    format[caBold] = 1;
    format[caUnderline] = 1;
    format[caColor] = kAutoColor;
    Form = std::make_unique<TFontFormatForm>(nullptr, format, 0, 0);
  }
  bench::TBenchDocWindows Windows;
  TFontPreviewShell Shell;
  std::unique_ptr<TDoc> Active;
  std::unique_ptr<TFontFormatForm> Form;
};

void BM_RenderFontPreview(benchmark::State& state) {
  static TFontPreviewWorld* world = new TFontPreviewWorld;  // lives as long as the program
  TFontFormatForm& form = *world->Form;
  for (auto _ : state) form.RenderFontPreview();
  // The drawing must hold the text: pixels inside the frame other than the background.
  const TPreviewBitmap& b = form.PreviewBitmap;
  int64_t ink = 0;
  for (int32_t y = 1; y + 1 < b.Height(); ++y)
    for (int32_t x = 1; x + 1 < b.Width(); ++x)
      ink += b.Bits()[y * b.Width() + x] != b.Bits()[b.Width() + 1];
  state.counters["ink_pixels"] = static_cast<double>(ink);
  if (ink == 0) state.SkipWithError("the preview drew no text");
}
BENCHMARK(BM_RenderFontPreview)->Unit(benchmark::kMillisecond);

}  // namespace
