// Pictures: octree reduction with dithering of a 4000 x 3000 photograph-like picture, reading
// and writing a 50 MB BMP file in memory (against copying its bytes), and thumbnail
// resampling (against the plain halftone stretch it replaces where quality matters); PNG and
// GIF decoding and encoding of 4000 x 3000 pictures, reported in MB of pixels a second, beside a
// plain zlib inflate of the PNG's own image data; TIFF writing and reading (LZW with the
// predictor) of the 4000 x 3000 picture in MB of pixels a second.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <memory>
#include <vector>

#include "foundation/Bitmap.h"
#include "foundation/ColorReduce.h"
#include "foundation/Streams.h"
#include "formats/pictures/GIF.h"
#include "formats/pictures/PNG.h"
#include "formats/pictures/Tiff.h"

namespace {

using namespace qv;

// Smooth gradients with some texture: many distinct colours, as in a photograph.
std::unique_ptr<TBitmap> Photo(int32_t width, int32_t height) {
  auto b = std::make_unique<TBitmap>();
  b->ApplyPixelFormat(pf24bit);
  b->ApplySize(width, height);
  uint32_t seed = 12345;
  for (int32_t y = 0; y < height; ++y) {
    uint8_t* row = b->ScanLine(y);
    for (int32_t x = 0; x < width; ++x) {
      seed = seed * 1664525u + 1013904223u;
      const int noise = static_cast<int>(seed >> 29);
      row[3 * x] = static_cast<uint8_t>((x * 255 / width + noise) & 255);
      row[3 * x + 1] = static_cast<uint8_t>((y * 255 / height + noise) & 255);
      row[3 * x + 2] = static_cast<uint8_t>(((x + y) * 127 / (width + height) + 64 + noise) & 255);
    }
  }
  return b;
}

void BM_OctreeDither4000x3000(benchmark::State& state) {
  auto photo = Photo(4000, 3000);
  for (auto _ : state) {
    auto reduced = ReduceBitmapColors(*photo, 7);
    benchmark::DoNotOptimize(reduced.get());
  }
  state.SetItemsProcessed(state.iterations() * 4000 * 3000);
}
BENCHMARK(BM_OctreeDither4000x3000)->Unit(benchmark::kMillisecond);

// 4096 x 4096 x 3 bytes: a 50 MB file.
std::vector<uint8_t> BigBmp() {
  static std::vector<uint8_t> bytes = [] {
    auto photo = Photo(4096, 4096);
    TMemoryStream s;
    photo->SaveToStream(s);
    return std::vector<uint8_t>(s.Memory(), s.Memory() + s.Size());
  }();
  return bytes;
}

void BM_BmpRead50MB(benchmark::State& state) {
  const std::vector<uint8_t> bytes = BigBmp();
  for (auto _ : state) {
    TBitmap b;
    b.LoadFromBytes(bytes.data(), bytes.size());
    benchmark::DoNotOptimize(b.WidthValue());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BmpRead50MB)->Unit(benchmark::kMillisecond);

void BM_BmpWrite50MB(benchmark::State& state) {
  const std::vector<uint8_t> bytes = BigBmp();
  TBitmap b;
  b.LoadFromBytes(bytes.data(), bytes.size());
  for (auto _ : state) {
    TMemoryStream s;
    s.SetCapacity(static_cast<int32_t>(bytes.size()));
    b.SaveToStream(s);
    benchmark::DoNotOptimize(s.Memory());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_BmpWrite50MB)->Unit(benchmark::kMillisecond);

// Baseline of both: copying the file's bytes into a fresh buffer.
void BM_Copy50MBBaseline(benchmark::State& state) {
  const std::vector<uint8_t> bytes = BigBmp();
  for (auto _ : state) {
    std::vector<uint8_t> copy(bytes.size());
    std::memcpy(copy.data(), bytes.data(), bytes.size());
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_Copy50MBBaseline)->Unit(benchmark::kMillisecond);

// A 1600 x 1200 picture to a 160 x 120 thumbnail, filtered and sharpened.
void BM_ThumbnailResample(benchmark::State& state) {
  auto photo = Photo(1600, 1200);
  for (auto _ : state) {
    auto thumb = photo->ResizedCopy(160, 120, true);
    benchmark::DoNotOptimize(thumb.get());
  }
}
BENCHMARK(BM_ThumbnailResample)->Unit(benchmark::kMillisecond);

// Baseline: the halftone stretch of the same picture to the same size.
void BM_ThumbnailStretchBaseline(benchmark::State& state) {
  auto photo = Photo(1600, 1200);
  TBitmap thumb;
  thumb.ApplyPixelFormat(pf24bit);
  thumb.ApplySize(160, 120);
  for (auto _ : state) {
    photo->StretchInto(thumb);
    benchmark::DoNotOptimize(thumb.WidthValue());
  }
}
BENCHMARK(BM_ThumbnailStretchBaseline)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

constexpr int64_t kPictureBench24Bytes = int64_t{4000} * 3000 * 3;
constexpr int64_t kPictureBench8Bytes = int64_t{4000} * 3000;

// The photograph-like picture as a PNG file, made once.
const std::vector<uint8_t>& BenchPngFile() {
  static const std::vector<uint8_t> file = [] {
    auto photo = Photo(4000, 3000);
    TPNGImage png;
    png.Assign(photo.get());
    TMemoryStream out;
    png.SaveToStream(out);
    return std::vector<uint8_t>(out.Memory(), out.Memory() + out.Size());
  }();
  return file;
}

// The IDAT data of a file written by TPNGImage (one IDAT chunk after IHDR and before IEND).
std::vector<uint8_t> BenchIdatOf(const std::vector<uint8_t>& file) {
  size_t at = 8;
  while (at + 12 <= file.size()) {
    const uint32_t n = uint32_t{file[at]} << 24 | uint32_t{file[at + 1]} << 16 | uint32_t{file[at + 2]} << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      return std::vector<uint8_t>(file.begin() + static_cast<long>(at) + 8, file.begin() + static_cast<long>(at + 8 + n));
    at += 12 + n;
  }
  return {};
}

void BM_PngDecode4000x3000(benchmark::State& state) {
  const std::vector<uint8_t>& file = BenchPngFile();
  for (auto _ : state) {
    TPNGImage png;
    png.LoadFromBytes(file.data(), file.size());
    benchmark::DoNotOptimize(png.ScanLine(0));
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
  state.counters["file_mb"] = static_cast<double>(file.size()) / 1e6;
}
BENCHMARK(BM_PngDecode4000x3000)->Unit(benchmark::kMillisecond);

// Baseline: zlib inflating the same image data into one buffer (no filters, no pixels).
void BM_PngInflateBaseline(benchmark::State& state) {
  const std::vector<uint8_t> idat = BenchIdatOf(BenchPngFile());
  std::vector<uint8_t> raw(static_cast<size_t>(kPictureBench24Bytes + 3000));
  for (auto _ : state) {
    uLongf size = raw.size();
    uncompress(raw.data(), &size, idat.data(), idat.size());
    benchmark::DoNotOptimize(raw.data());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
}
BENCHMARK(BM_PngInflateBaseline)->Unit(benchmark::kMillisecond);

void BM_PngEncode4000x3000(benchmark::State& state) {
  auto photo = Photo(4000, 3000);
  for (auto _ : state) {
    TPNGImage png;
    png.Assign(photo.get());
    TMemoryStream out;
    png.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
}
BENCHMARK(BM_PngEncode4000x3000)->Unit(benchmark::kMillisecond);

// An 8-bit picture of 256 colours in bands and gradients, as a GIF file.
std::unique_ptr<TBitmap> BenchPaletteBitmap() {
  auto photo = Photo(4000, 3000);
  return ReduceBitmapColors(*photo, 7);
}

void BM_GifEncode8Bit4000x3000(benchmark::State& state) {
  auto bitmap = BenchPaletteBitmap();
  for (auto _ : state) {
    TGIFImage gif;
    gif.Assign(bitmap.get());
    TMemoryStream out;
    gif.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench8Bytes);
}
BENCHMARK(BM_GifEncode8Bit4000x3000)->Unit(benchmark::kMillisecond);

void BM_GifDecode8Bit4000x3000(benchmark::State& state) {
  auto bitmap = BenchPaletteBitmap();
  TGIFImage source;
  source.Assign(bitmap.get());
  TMemoryStream file;
  source.SaveToStream(file);
  for (auto _ : state) {
    TGIFImage gif;
    gif.LoadFromBytes(file.Memory(), static_cast<size_t>(file.Size()));
    benchmark::DoNotOptimize(&gif.GetCurrentBitmap());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench8Bytes);
  state.counters["file_mb"] = static_cast<double>(file.Size()) / 1e6;
}
BENCHMARK(BM_GifDecode8Bit4000x3000)->Unit(benchmark::kMillisecond);

// A 24-bit picture quantised on the way: what Save Picture As GIF does with a photograph.
void BM_GifEncode24Bit4000x3000(benchmark::State& state) {
  auto photo = Photo(4000, 3000);
  for (auto _ : state) {
    TGIFImage gif;
    gif.Assign(photo.get());
    TMemoryStream out;
    gif.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
}
BENCHMARK(BM_GifEncode24Bit4000x3000)->Unit(benchmark::kMillisecond);

void BM_TiffLzwEncode4000x3000(benchmark::State& state) {
  auto photo = Photo(4000, 3000);
  for (auto _ : state) {
    TTiffImage tiff;
    tiff.Assign(photo.get());
    TMemoryStream out;
    tiff.SaveToStream(out);
    benchmark::DoNotOptimize(out.Memory());
    state.counters["file_mb"] = static_cast<double>(out.Size()) / 1e6;
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
}
BENCHMARK(BM_TiffLzwEncode4000x3000)->Unit(benchmark::kMillisecond);

// Reading that file back: LZW decoding, the predictor undone, RGB turned into the bitmap's BGR.
void BM_TiffLzwDecode4000x3000(benchmark::State& state) {
  auto photo = Photo(4000, 3000);
  TTiffImage tiff;
  tiff.Assign(photo.get());
  TMemoryStream file;
  tiff.SaveToStream(file);
  for (auto _ : state) {
    TTiffImage read;
    read.LoadFromBytes(static_cast<const uint8_t*>(file.Memory()), static_cast<size_t>(file.Size()));
    benchmark::DoNotOptimize(read.ScanLine(0));
  }
  state.SetBytesProcessed(state.iterations() * kPictureBench24Bytes);
}
BENCHMARK(BM_TiffLzwDecode4000x3000)->Unit(benchmark::kMillisecond);

}  // namespace
