// Playing a 10,000-record enhanced metafile into a 1920 x 1080 32-bit bitmap, against the same
// drawing done directly (the ratio is the player's overhead: parsing, checks, object table and
// the transform of every point).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/gdi/Gdi.h"
#include "platform/gdi/GdiMetafile.h"

namespace {

using namespace qv::gdi;
using qv::TPoint;
using qv::TRect;

struct TMetaSurface {
  HDC Dc;
  HBITMAP Bitmap;
  HGDIOBJ Old;
  TMetaSurface() {
    BITMAPINFO info{};
    info.bmiHeader.biWidth = 1920;
    info.bmiHeader.biHeight = -1080;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    Bitmap = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
    Dc = CreateCompatibleDC(HDC());
    Old = SelectObject(Dc, Bitmap);
  }
  ~TMetaSurface() {
    SelectObject(Dc, Old);
    DeleteDC(Dc);
    DeleteObject(Bitmap);
  }
};

// About 10,000 records: every 25 shapes a new pen and brush (create, select, delete), then small
// rectangles, ellipses, polygons, lines and region fills spread over the page.
void Draw(HDC dc) {
  uint32_t seed = 12345;
  auto next = [&seed](uint32_t n) {
    seed = seed * 1103515245 + 12345;
    return static_cast<int32_t>((seed >> 8) % n);
  };
  HPEN pen = HPEN();
  HBRUSH brush = HBRUSH();
  for (int i = 0; i < 1600; ++i) {
    if (i % 25 == 0) {
      SelectObject(dc, GetStockObject(BLACK_PEN));
      SelectObject(dc, GetStockObject(WHITE_BRUSH));
      if (pen) DeleteObject(pen);
      if (brush) DeleteObject(brush);
      pen = CreatePen(PS_SOLID, 1 + next(3), RGB(next(256), next(256), next(256)));
      brush = CreateSolidBrush(RGB(next(256), next(256), next(256)));
      SelectObject(dc, pen);
      SelectObject(dc, brush);
    }
    const int32_t x = next(1880), y = next(1040);
    Rectangle(dc, x, y, x + 4 + next(40), y + 4 + next(30));
    Ellipse(dc, y, x / 2, y + 4 + next(30), x / 2 + 4 + next(30));
    const TPoint tri[] = {{x, y}, {x + 30, y + 5}, {x + 10, y + 35}};
    Polygon(dc, tri, 3);
    MoveToEx(dc, x, y, nullptr);
    LineTo(dc, next(1920), next(1080));
    const TRect r{x, 1079 - y, x + 20, 1079 - y + 8};
    FillRect(dc, &r, brush);
  }
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(pen);
  DeleteObject(brush);
}

void BM_PlayMetafile10kRecords(benchmark::State& state) {
  const HDC rec = CreateEnhMetaFileA(HDC(), nullptr, nullptr, nullptr);  // the whole screen
  Draw(rec);
  const HENHMETAFILE m = CloseEnhMetaFile(rec);
  ENHMETAHEADER h;
  GetEnhMetaFileHeader(m, sizeof h, &h);
  TMetaSurface s;
  const TRect all{0, 0, 1919, 1079};
  for (auto _ : state) PlayEnhMetaFile(s.Dc, m, &all);
  state.counters["records"] = h.nRecords;
  state.SetItemsProcessed(state.iterations() * h.nRecords);
  DeleteEnhMetaFile(m);
}
BENCHMARK(BM_PlayMetafile10kRecords)->Unit(benchmark::kMillisecond);

// The baseline: the same calls straight onto the bitmap.
void BM_DrawDirectly(benchmark::State& state) {
  TMetaSurface s;
  for (auto _ : state) Draw(s.Dc);
}
BENCHMARK(BM_DrawDirectly)->Unit(benchmark::kMillisecond);

// Playing scaled to half size (every point through the world transform).
void BM_PlayMetafileScaled(benchmark::State& state) {
  const HDC rec = CreateEnhMetaFileA(HDC(), nullptr, nullptr, nullptr);
  Draw(rec);
  const HENHMETAFILE m = CloseEnhMetaFile(rec);
  TMetaSurface s;
  const TRect half{0, 0, 959, 539};
  for (auto _ : state) PlayEnhMetaFile(s.Dc, m, &half);
  DeleteEnhMetaFile(m);
}
BENCHMARK(BM_PlayMetafileScaled)->Unit(benchmark::kMillisecond);

// The costliest input fuzzing found: 300,000 ellipse records, each far larger than the target
// (corners at +-2^17, the largest shape the drawing layer still fills: every one covers the
// whole target), played into a small bitmap as the fuzz targets do and into a full-HD one. The
// play's work budget (pixels painted) bounds the time whatever the file holds.
std::vector<uint8_t> HugeEllipses(uint32_t count) {
  std::vector<uint8_t> b;
  const auto put = [&b](uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  for (uint32_t v : {1u, 88u, 0u, 0u, 63u, 47u, 0u, 0u, 1693u, 1270u, 0x464D4520u, 0x10000u, 0u,
                     count + 2, 1u, 0u, 0u, 0u, 1920u, 1080u, 508u, 286u})
    put(v);
  const int32_t big = 1 << 17;
  for (uint32_t i = 0; i < count; ++i) {
    put(42);
    put(24);
    for (int32_t v : {-big, -big, big, big}) put(static_cast<uint32_t>(v));
  }
  for (uint32_t v : {14u, 20u, 0u, 16u, 20u}) put(v);
  const uint32_t total = static_cast<uint32_t>(b.size());
  for (int i = 0; i < 4; ++i) b[48 + i] = static_cast<uint8_t>(total >> (8 * i));
  return b;
}

void BM_PlayHugeEllipses(benchmark::State& state) {
  const std::vector<uint8_t> bytes = HugeEllipses(300000);
  const HENHMETAFILE m = SetEnhMetaFileBits(static_cast<uint32_t>(bytes.size()), bytes.data());
  const int32_t w = static_cast<int32_t>(state.range(0)), h = static_cast<int32_t>(state.range(1));
  BITMAPINFO info{};
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  const HBITMAP surface = CreateDIBSection(HDC(), &info, DIB_RGB_COLORS, &bits);
  const HDC dc = CreateCompatibleDC(HDC());
  const HGDIOBJ old = SelectObject(dc, surface);
  const TRect all{0, 0, w - 1, h - 1};
  for (auto _ : state) PlayEnhMetaFile(dc, m, &all);
  SelectObject(dc, old);
  DeleteDC(dc);
  DeleteObject(surface);
  DeleteEnhMetaFile(m);
}
BENCHMARK(BM_PlayHugeEllipses)->Args({64, 48})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
