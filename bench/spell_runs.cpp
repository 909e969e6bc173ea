// Background spellchecking of a 300-page document (150,000 words, about 500 a page, one word
// in ten misspelt): the number of 10 ms timer ticks until the check has reached the end
// (goal: done within a minute of such ticks, that is at most 6,000), and the real time spent.
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "proofing/SpellRuns.h"
#include "proofing/SpellcheckManager.h"
#include "support/LoremRuns.h"

namespace {

constexpr int32_t kSrBenchWords = 150000;

struct TSrBench {
  std::string Folder;
  qv::TSettingsStorage Store;
  std::unique_ptr<qv::TSpellcheckManager> Manager;
};

TSrBench& SrBench() {
  static TSrBench b = [] {
    TSrBench s;
    char pattern[] = "/tmp/qv-bench-spellruns-XXXXXX";
    s.Folder = std::string(::mkdtemp(pattern) ? pattern : "/tmp") + "/";
    // The lorem words, sorted, as the fixed lexicon.
    std::set<std::string> sorted(std::begin(bench::kLoremWords), std::end(bench::kLoremWords));
    std::string body;
    for (const std::string& w : sorted) {
      if (!body.empty()) body.push_back('\0');
      body += w + "\x7f";
    }
    std::ofstream(s.Folder + "en.zlx", std::ios::binary)
        << qv::test::MakeZlx(body, static_cast<uint32_t>(sorted.size()));
    std::ofstream(s.Folder + "en.qvk", std::ios::binary)
        << "[General]\r\nLanguage=1033\r\n[Fixed Lexicons]\r\nCount=1\r\nLexicon1=en.zlx\r\n";
    qv::AutocorrectManager().ReadStore = [&s]() -> qv::TSettingsStorage& { return s.Store; };
    s.Manager = std::make_unique<qv::TSpellcheckManager>(s.Folder, std::string());
    s.Manager->LoadPackages();
    return s;
  }();
  return b;
}

std::unique_ptr<qv::TDoc> SrBenchDocument() {
  auto doc = std::make_unique<qv::TDoc>(true);
  qv::test::TDocBuilder d;
  bench::TLoremRandom r{99};
  int32_t words = 0;
  while (words < kSrBenchWords) {
    std::string text;
    for (int w = 0; w < 80 && words < kSrBenchWords; ++w, ++words) {
      std::string word = r.Word();
      if (r.Next() % 10 == 0) word += "q";  // misspelt
      text += (w ? " " : "") + word;
    }
    d.Par().Set(qv::caLanguage, 1033).Text(text + ".").End();
  }
  d.Build(*doc);
  return doc;
}

void BM_BackgroundCheckOf300Pages(benchmark::State& state) {
  TSrBench& b = SrBench();
  qv::Options().Spellcheck.Flags2 = qv::kSpellCaseRule;
  int64_t ticks = 0;
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::unique_ptr<qv::TDoc> doc = SrBenchDocument();
    ++b.Manager->ChangeCounter;
    doc->SpellCheckState = qv::kDocSpellRunning;
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    ticks = 0;
    while (!qv::BackgroundSpellcheckTick(*b.Manager, *doc) && ticks < 1000000) ++ticks;
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  state.counters["ticks"] = static_cast<double>(ticks + 1);
  state.counters["seconds_at_10ms"] = static_cast<double>(ticks + 1) * 0.010;
  state.counters["work_seconds"] = seconds;
}

BENCHMARK(BM_BackgroundCheckOf300Pages)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
