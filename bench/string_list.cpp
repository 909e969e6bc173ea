// Sorted Add of 100,000 words into a string list: the locale comparison (case ignored,
// the default) against byte-value order as the baseline.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/StringLists.h"

namespace {

// Deterministic words of 3 to 10 letters, some capitalised.
const std::vector<std::string>& Words() {
  static const std::vector<std::string> words = [] {
    std::vector<std::string> out;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 100000; ++i) {
      std::string w(3 + next() % 8, 'a');
      for (char& c : w) c = static_cast<char>('a' + next() % 26);
      if (next() % 5 == 0) w[0] = static_cast<char>(w[0] - 32);
      out.push_back(std::move(w));
    }
    return out;
  }();
  return words;
}

void SortedAdd(benchmark::State& state, bool ordinal) {
  for (auto _ : state) {
    qv::TStringList list;
    list.OrdinalCompare = ordinal;
    list.SetSorted(true);
    for (const auto& w : Words()) list.Add(w);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(Words().size()));
}

void BM_SortedAddLocale(benchmark::State& state) {
  SortedAdd(state, false);
}
void BM_SortedAddOrdinal(benchmark::State& state) {
  SortedAdd(state, true);
}

BENCHMARK(BM_SortedAddLocale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SortedAddOrdinal)->Unit(benchmark::kMillisecond);

}  // namespace
