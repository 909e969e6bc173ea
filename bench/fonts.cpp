// Text extents and advance look-ups over 100 pages of text (about 3,000 characters a page),
// with the hit rate of the per-font advance caches. The cold case rescans the fonts before
// each pass, so every advance is computed by FreeType once: the baseline of the warm cases.
#include "platform/fonts/Fonts.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using namespace qv::fonts;

// 100 pages of lines of about 75 characters: words of Latin letters with a few accented and
// Greek ones, as UTF-16 and as code page 1252 bytes.
struct TText {
  std::vector<std::u16string> Wide;
  std::vector<std::string> Ansi;
  size_t Chars = 0;
  TText() {
    const std::u16string letters =
        u"etaoinshrdlucmfwypvbgkjqxzETAOINSHRDLU\u00e9\u00e8\u00fc\u00df\u03b1\u03b2";
    uint32_t seed = 12345;
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int line = 0; line < 100 * 45; ++line) {
      std::u16string w;
      while (w.size() < 75) {
        const size_t len = 2 + next() % 8;
        for (size_t i = 0; i < len; ++i) w.push_back(letters[next() % letters.size()]);
        w.push_back(next() % 12 == 0 ? u',' : u' ');
      }
      std::string a;
      for (char16_t c : w) a.push_back(c < 0x100 ? static_cast<char>(c) : '?');
      Chars += w.size();
      Wide.push_back(std::move(w));
      Ansi.push_back(std::move(a));
    }
  }
};

const TText& Text() {
  static const TText text;
  return text;
}

std::shared_ptr<IFont> Font() {
  TFontDesc d;
  d.FaceName = "Times New Roman";
  d.Height = -16;
  return SystemFontSystem().CreateFont(d);
}

void Report(benchmark::State& state) {
  const TAdvanceCacheStats s = SystemFontSystem().CacheStats();
  const double total = static_cast<double>(s.Hits + s.Misses);
  state.counters["hit_rate"] = total > 0 ? static_cast<double>(s.Hits) / total : 0;
  state.counters["chars"] = benchmark::Counter(static_cast<double>(Text().Chars),
                                               benchmark::Counter::kIsIterationInvariantRate);
}

void BM_TextExtentWide(benchmark::State& state) {
  auto font = Font();
  SystemFontSystem().ResetCacheStats();
  for (auto _ : state) {
    int64_t width = 0;
    for (const auto& line : Text().Wide) width += font->TextExtent(line).cx;
    benchmark::DoNotOptimize(width);
  }
  Report(state);
}
BENCHMARK(BM_TextExtentWide)->Unit(benchmark::kMillisecond);

void BM_TextExtentAnsi(benchmark::State& state) {
  auto font = Font();
  SystemFontSystem().ResetCacheStats();
  for (auto _ : state) {
    int64_t width = 0;
    for (const auto& line : Text().Ansi) width += font->TextExtentAnsi(line).cx;
    benchmark::DoNotOptimize(width);
  }
  Report(state);
}
BENCHMARK(BM_TextExtentAnsi)->Unit(benchmark::kMillisecond);

void BM_CharAdvanceLookups(benchmark::State& state) {
  auto font = Font();
  SystemFontSystem().ResetCacheStats();
  for (auto _ : state) {
    int64_t width = 0;
    for (const auto& line : Text().Wide)
      for (char16_t c : line) width += font->CharAdvance(c);
    benchmark::DoNotOptimize(width);
  }
  Report(state);
}
BENCHMARK(BM_CharAdvanceLookups)->Unit(benchmark::kMillisecond);

// Baseline: a fresh font for every pass (rescan, open, size, every advance from FreeType).
void BM_ColdFontExtents(benchmark::State& state) {
  SystemFontSystem().ResetCacheStats();
  for (auto _ : state) {
    SystemFontSystem().Rescan();
    auto font = Font();
    int64_t width = 0;
    for (const auto& line : Text().Wide) width += font->TextExtent(line).cx;
    benchmark::DoNotOptimize(width);
  }
  Report(state);
}
BENCHMARK(BM_ColdFontExtents)->Unit(benchmark::kMillisecond);

}  // namespace
