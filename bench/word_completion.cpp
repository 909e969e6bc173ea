// Word completion: the latency of UpdateCompletions for one keystroke with 50,000 collected
// words and 50,000 collected phrases, over a document of 200 paragraphs around the caret
// (p50 and p99 counters, in milliseconds; goal: p99 under 20 ms).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "../tests/proofing/ProofingTestSupport.h"
#include "foundation/Options.h"
#include "foundation/Settings.h"
#include "proofing/Autocorrect.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/WordCompletion.h"
#include "support/LoremRuns.h"

namespace {

// Steps a linear congruential generator held in the caller's seed, with the product wrapping at 32
// bits. The low 8 bits are dropped because they repeat with short periods, so results stay below
// 2^24. Fixed starting seeds give the same words and carets on every run.
uint32_t WcBenchNext(uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// Draws a length of 3 to 11. The first letter comes only from the first 12 of kLetters, so words
// crowd under fewer prefixes.
std::string WcBenchWord(uint32_t& seed) {
  static const char kLetters[] = "etaoinshrdlucmfwypvbgkqjxz";
  const int length = 3 + static_cast<int>(WcBenchNext(seed) % 9);
  std::string w;
  for (int i = 0; i < length; ++i) w.push_back(kLetters[WcBenchNext(seed) % (i == 0 ? 12 : 26)]);
  return w;
}

// Checker is a plain pointer obtained from Manager; while it is null the benchmark skips itself.
struct TWcBench {
  std::string Folder;
  qv::TSettingsStorage Store;
  std::unique_ptr<qv::TSpellcheckManager> Manager;
  qv::TSpellchecker* Checker = nullptr;
  std::unique_ptr<qv::TDoc> Doc;
  std::vector<std::string> Words;
};

// Builds the fixture on the first call and returns the same one afterwards, so the set-up cost
// stays outside the timed loop.
TWcBench& WcBench() {
  static TWcBench b = [] {
    TWcBench s;
    char pattern[] = "/tmp/qv-bench-completion-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern) ? pattern : "/tmp") + "/";
    // Each temporary stream closes at the end of its statement, so both files are complete on disk
    // before LoadPackages runs.
    std::ofstream(s.Folder + "en.zlx", std::ios::binary) << qv::test::MakeZlx(std::string("the\x7f", 4), 1);
    std::ofstream(s.Folder + "en.qvk", std::ios::binary)
        << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n";
    qv::AutocorrectManager().ReadStore = [&s]() -> qv::TSettingsStorage& { return s.Store; };
    s.Manager = std::make_unique<qv::TSpellcheckManager>(s.Folder, std::string());
    s.Manager->LoadPackages();
    s.Checker = s.Manager->FindSpellchecker(1033, true);
    // The set drops repeated draws, so the loop ends with exactly 50,000 distinct words, in sorted
    // order.
    std::set<std::string> words;
    uint32_t seed = 11;
    while (words.size() < 50000) words.insert(WcBenchWord(seed));
    s.Words.assign(words.begin(), words.end());
    if (s.Checker) {
      // The object slot carries a small number from 1 to 20 cast to a pointer, not an address to
      // follow or free.
      for (const std::string& w : s.Words)
        s.Checker->CollectedWords.AddObject(w, reinterpret_cast<void*>(intptr_t{1 + WcBenchNext(seed) % 20}));
      for (int i = 0; i < 50000; ++i) {
        const std::string phrase = s.Words[WcBenchNext(seed) % s.Words.size()] + " " + s.Words[WcBenchNext(seed) % s.Words.size()];
        int32_t at = 0;
        // A pair drawn twice is added once, so the phrases can number slightly fewer than 50,000.
        if (!s.Checker->CollectedPhrases.Find(phrase, at))
          s.Checker->CollectedPhrases.AddObject(phrase, reinterpret_cast<void*>(intptr_t{1}));
      }
    }
    s.Doc = std::make_unique<qv::TDoc>(true);
    qv::test::TDocBuilder d;
    for (int p = 0; p < 200; ++p) {
      std::string text;
      for (int w = 0; w < 60; ++w) text += (w ? " " : "") + s.Words[WcBenchNext(seed) % s.Words.size()];
      d.Par().Set(qv::caLanguage, 1033).Text(text).End();
    }
    d.Build(*s.Doc);
    return s;
  }();
  return b;
}

void BM_UpdateCompletionsPerKeystroke(benchmark::State& state) {
  TWcBench& b = WcBench();
  if (!b.Checker) {
    state.SkipWithError("no spellchecker");
    return;
  }
  qv::Options().Edit.PowerType = true;
  qv::Options().Edit.PowerType_SuggAddedLength = 2;
  qv::TDoc& doc = *b.Doc;
  const int32_t par = doc.ParCount() / 2;
  std::vector<double> times;
  uint32_t seed = 3;
  int64_t offered = 0;
  for (auto _ : state) {
    // A caret after the first 3 to 5 letters of a word of the middle paragraph.
    const int32_t length = doc.ParLength(par);
    // The max keeps the modulus above zero. Stopping 12 short of the end leaves room for the
    // caret: an offset of at most length - 13, plus 5, is still inside the paragraph.
    int32_t offset = static_cast<int32_t>(WcBenchNext(seed) % static_cast<uint32_t>(std::max(length - 12, 1)));
    const uint8_t* codes = doc.Par(par)->Codes.Data();
    while (offset > 0 && codes[offset - 1] != ' ') --offset;
    doc.Caret = qv::DocPosAt(par, offset + 3 + static_cast<int32_t>(WcBenchNext(seed) % 3));
    // The clock brackets UpdateCompletions alone, so choosing the caret does not count towards the
    // percentiles.
    const auto start = std::chrono::steady_clock::now();
    qv::UpdateCompletions(*b.Manager, doc);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    offered += b.Manager->CompletionCandidates.GetCount();
  }
  std::sort(times.begin(), times.end());
  if (!times.empty()) {
    state.counters["p50_ms"] = times[times.size() / 2];
    // With 400 samples this reads index 396 of the sorted times, and p50 reads index 200.
    state.counters["p99_ms"] = times[std::min(times.size() - 1, times.size() * 99 / 100)];
  }
  // kAvgIterations divides the total, giving the mean number of candidates per keystroke.
  state.counters["candidates"] = benchmark::Counter(static_cast<double>(offered), benchmark::Counter::kAvgIterations);
}

BENCHMARK(BM_UpdateCompletionsPerKeystroke)->Unit(benchmark::kMillisecond)->Iterations(400);

}  // namespace
