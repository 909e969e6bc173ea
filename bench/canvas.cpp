// Dotted lines and fills on the shared off-screen surface, and text runs through a canvas
// (the drawing layer's own fill and blit figures are in bench_gdi).
#include "foundation/Canvas.h"

#include <benchmark/benchmark.h>

#include "foundation/ServiceBitmap.h"
#include "platform/gdi/Gdi.h"

namespace {

using namespace qv;

// 10,000 dotted lines across a 1920 x 1080 surface, alternating kinds, half horizontal.
void BM_DottedLines10000(benchmark::State& state) {
  TServiceBitmap sb;
  sb.Width = 1920;
  sb.Height = 1080;
  sb.CreateSurface();
  for (auto _ : state) {
    for (int i = 0; i < 5000; ++i) {
      sb.DottedLineH(0, 1919, i % 1080, 0x00808080, i & 3);
      sb.DottedLineV(i % 1920, 0, 1079, 0x00808080, i & 3);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DottedLines10000)->Unit(benchmark::kMillisecond);

// The same 10,000 lines as pixel-by-pixel drawing-layer calls (the baseline the direct
// writes replace), horizontal only.
void BM_DottedLines10000ThroughPixels(benchmark::State& state) {
  TServiceBitmap sb;
  sb.Width = 1920;
  sb.Height = 1080;
  sb.CreateSurface();
  for (auto _ : state) {
    for (int i = 0; i < 10000; ++i)
      for (int32_t x = i & 1; x < 1920; x += 2)
        qv::gdi::SetPixelV(sb.Context, x, i % 1080, 0x00808080);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_DottedLines10000ThroughPixels)->Unit(benchmark::kMillisecond);

void BM_SurfaceFill(benchmark::State& state) {
  TServiceBitmap sb;
  sb.Width = 1920;
  sb.Height = 1080;
  sb.CreateSurface();
  const TRect all{0, 0, 1920, 1080};
  for (auto _ : state) {
    sb.FillRectColor(all, 0x00102030);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * 1920 * 1080);
}
BENCHMARK(BM_SurfaceFill);

// Canvas fills alternating two brush colours: cache look-ups and lazy reselection.
void BM_CanvasFillsWithColourChanges(benchmark::State& state) {
  TServiceBitmap sb;
  sb.Width = 64;
  sb.Height = 64;
  sb.CreateSurface();
  TCanvas canvas;
  canvas.AttachHandle(sb.Context);
  const TRect r{0, 0, 16, 16};
  int i = 0;
  for (auto _ : state) {
    canvas.Brush().ApplyColor((i++ & 1) ? 0x000000FF : 0x0000FF00);
    canvas.FillRectangle(r);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CanvasFillsWithColourChanges);

}  // namespace
