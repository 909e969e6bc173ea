// Break positions of 100,000 words with the full English patterns of the installed pattern
// package (converted as the build's module converter does); the syllable splitter alone is
// the baseline. Goal: under 5 us a word.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "proofing/HyphBuild.h"
#include "proofing/HyphEngine.h"

namespace {

// Deterministic words of 2 to 5 syllables, 4 to 16 letters.
const std::vector<std::string>& HyphBenchWords() {
  static const std::vector<std::string> words = [] {
    static const char* const kSyllables[] = {"con", "ter", "al", "ing", "tion", "pre", "sub", "ment", "ly",
                                             "ex",  "per", "ous", "re",  "ver", "na",  "mi",  "tra", "ble"};
    std::vector<std::string> out;
    uint32_t seed = 4242;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    for (int i = 0; i < 100000; ++i) {
      std::string w;
      const uint32_t n = 2 + next() % 4;
      for (uint32_t s = 0; s < n; ++s) w += kSyllables[next() % (sizeof kSyllables / sizeof kSyllables[0])];
      out.push_back(w.substr(0, 16));
    }
    return out;
  }();
  return words;
}

// nullptr when the English pattern file is not installed.
const qv::TLangHyphData* HyphBenchEnglish() {
  static const qv::TLangHyphData* data = []() -> const qv::TLangHyphData* {
    std::ifstream in("/usr/share/hyphen/hyph_en_US.dic", std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream text;
    text << in.rdbuf();
    std::vector<std::string> patterns;
    std::string error;
    if (!qv::ReadHyphDicPatterns(text.str(), 1252, patterns, error)) return nullptr;
    auto* lang = new qv::TLangHyphData(9);
    lang->LoadBlock(qv::BuildHyphBlock(patterns, {}));
    return lang;
  }();
  return data;
}

void BM_HyphenateEnglish(benchmark::State& state) {
  const qv::TLangHyphData* en = HyphBenchEnglish();
  if (!en) {
    state.SkipWithError("hyph_en_US.dic is not installed");
    return;
  }
  std::vector<int32_t> positions;
  for (auto _ : state)
    for (const std::string& w : HyphBenchWords()) {
      en->Hyphenate(w, positions);
      benchmark::DoNotOptimize(positions.data());
    }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(HyphBenchWords().size()));
}

void BM_SplitSyllablesOnly(benchmark::State& state) {
  for (auto _ : state)
    for (const std::string& w : HyphBenchWords()) benchmark::DoNotOptimize(qv::SplitSyllables(w, 9));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(HyphBenchWords().size()));
}

BENCHMARK(BM_HyphenateEnglish)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SplitSyllablesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
