// Hot paths of the tab and kerning managers: preparing the working tab table for a run of
// paragraphs that share one tab table (cached) beside rebuilding it for every paragraph, and
// kerning look-ups in a font with many pairs.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace {

using namespace qv;

TParFormat FormatWithTabs(TTabManager& manager) {
  TTabTable table;
  for (int32_t p = 500; p <= 10000; p += 500) table.Add(PackTabStop(p, tkLeft, 0));
  TParFormat format = DefaultParFormat();
  format[paTabs] = manager.Intern(table);
  format[paRightIndent] = 0;
  return format;
}

// Consecutive paragraphs with the same table and interval: the working table stays.
void BM_WorkingTabsCached(benchmark::State& state) {
  TTabManager manager;
  const TParFormat format = FormatWithTabs(manager);
  for (auto _ : state) benchmark::DoNotOptimize(&manager.PrepareParagraphTabs(format, 720));
}
BENCHMARK(BM_WorkingTabsCached);

// Baseline: the interval alternates, so every call rebuilds the table.
void BM_WorkingTabsRebuilt(benchmark::State& state) {
  TTabManager manager;
  const TParFormat format = FormatWithTabs(manager);
  int32_t interval = 720;
  for (auto _ : state) {
    interval = interval == 720 ? 721 : 720;
    benchmark::DoNotOptimize(&manager.PrepareParagraphTabs(format, interval));
  }
}
BENCHMARK(BM_WorkingTabsRebuilt);

// A font with a pair for every combination of 200 characters: 40,000 pairs.
void BM_KernAmount(benchmark::State& state) {
  std::vector<TKernPair> pairs;
  for (uint16_t a = 32; a < 232; ++a)
    for (uint16_t b = 32; b < 232; ++b) pairs.push_back({a, b, (a + b) % 7 - 3});
  const TKerningPairs set(DefaultCharFormat(), pairs);
  uint16_t first = 32;
  uint16_t second = 100;
  for (auto _ : state) {
    benchmark::DoNotOptimize(set.KernAmount(first, second));
    first = static_cast<uint16_t>(first == 231 ? 32 : first + 1);
    second = static_cast<uint16_t>(second == 231 ? 32 : second + 3 > 231 ? 32 : second + 3);
  }
}
BENCHMARK(BM_KernAmount);

}  // namespace
