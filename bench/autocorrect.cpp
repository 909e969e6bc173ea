// The look-up that AutoCorrect makes at every separator typed: the longest replace pair that
// ends the 64 characters before the caret, in a list of 3,000 pairs with 200 other
// exceptions. Each iteration looks up one of a set of typed texts (a hit, a miss, a pair
// found without the typed separator, a long word). Reported: us_per_key and p99_us (goal:
// p99 under 1,000, so that typing never waits).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "proofing/Autocorrect.h"
#include "proofing/AutocorrectEngine.h"

namespace {

std::string AutocorrectBenchWord(int32_t i) {
  std::string word;
  for (int32_t n = i + 1000; n > 0; n /= 26) word.push_back(static_cast<char>('a' + n % 26));
  return word;
}

void BM_AutocorrectLookupPerKey(benchmark::State& state) {
  qv::TAutocorrectLangOptions data(9);
  data.ReplacePairs.Clear();
  for (int32_t i = 0; i < 3000; ++i)
    data.ReplacePairs.Add(AutocorrectBenchWord(i) + "x\t" + AutocorrectBenchWord(i) + "y");
  data.ReplacePairs.Add("teh\tthe");
  data.BuildPairIndex();
  for (int32_t i = 0; i < 200; ++i) data.OtherExceptions.Add(AutocorrectBenchWord(i * 7) + "z");
  const std::vector<std::u16string> typed = {
      u"and then teh ", u"nothing to find here ", u"so (teh,", u"a rather longwordwithoutanypair ",
      u"the value 1/2 ", u"www.example.com/path. "};
  std::vector<double> times;
  size_t i = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const qv::TPairMatch match = qv::FindReplacePair(data, typed[i++ % typed.size()]);
    benchmark::DoNotOptimize(match.PairIndex);
    times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  double total = 0;
  for (double t : times) total += t;
  state.counters["us_per_key"] = times.empty() ? 0 : total / static_cast<double>(times.size());
  state.counters["p99_us"] = times.empty() ? 0 : times[times.size() * 99 / 100];
}
BENCHMARK(BM_AutocorrectLookupPerKey)->Unit(benchmark::kMicrosecond);

}  // namespace
