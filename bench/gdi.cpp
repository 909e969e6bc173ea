// Fill and blit speed of the drawing layer on a 1920 x 1080 32-bit surface.
#include <benchmark/benchmark.h>

#include "platform/gdi/Gdi.h"

namespace {

using namespace qv::gdi;

struct TGdiSurface {
  HDC Dc;
  HBITMAP Bitmap;
  HGDIOBJ Old;
  explicit TGdiSurface(int32_t w = 1920, int32_t h = 1080) {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
    Dc = CreateCompatibleDC(HDC());
    Old = SelectObject(Dc, Bitmap);
  }
  ~TGdiSurface() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
};

constexpr int64_t kPixels = 1920 * 1080;

void BM_FillRectSolid(benchmark::State& state) {
  TGdiSurface s;
  const HBRUSH brush = CreateSolidBrush(RGB(10, 20, 30));
  const qv::TRect all{0, 0, 1920, 1080};
  for (auto _ : state) FillRect(s.Dc, &all, brush);
  DeleteObject(brush);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_FillRectSolid);

void BM_PatBltInvert(benchmark::State& state) {
  TGdiSurface s;
  for (auto _ : state) PatBlt(s.Dc, 0, 0, 1920, 1080, PATINVERT);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_PatBltInvert);

void BM_BitBltCopy(benchmark::State& state) {
  TGdiSurface a, b;
  for (auto _ : state) BitBlt(a.Dc, 0, 0, 1920, 1080, b.Dc, 0, 0, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BitBltCopy);

void BM_BitBltXor(benchmark::State& state) {
  TGdiSurface a, b;
  for (auto _ : state) BitBlt(a.Dc, 0, 0, 1920, 1080, b.Dc, 0, 0, SRCINVERT);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BitBltXor);

void BM_BitBltGenericRop(benchmark::State& state) {
  TGdiSurface a, b;
  for (auto _ : state) BitBlt(a.Dc, 0, 0, 1920, 1080, b.Dc, 0, 0, 0x00E20746 ^ 0x00010000);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_BitBltGenericRop);

void BM_StretchHalftoneHalf(benchmark::State& state) {
  TGdiSurface a(960, 540), b;
  SetStretchBltMode(a.Dc, HALFTONE);
  for (auto _ : state) StretchBlt(a.Dc, 0, 0, 960, 540, b.Dc, 0, 0, 1920, 1080, SRCCOPY);
  state.SetItemsProcessed(state.iterations() * kPixels);
}
BENCHMARK(BM_StretchHalftoneHalf);

}  // namespace
