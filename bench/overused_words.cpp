// The frequency list of the overused-words analysis over a document of 100,000 words, with
// inflected forms grouped by a language data of 2,000 groups (goal: under 2 s), and without
// grouping.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/editing/DocPasses.h"
#include "foundation/Options.h"
#include "proofing/OverusedWords.h"
#include "support/LoremRuns.h"

namespace {

// Both benchmarks share one document, built on first use and kept until exit, and one set of
// inflection groups, installed once. Each then sets the program-wide options for its own case and
// times the frequency list alone, since document and groups are ready before the timed loop. The
// endings put on the document's words are the ones the groups list, so grouping has real forms to
// fold together.
constexpr int32_t kOwBenchWords = 100000;

std::unique_ptr<qv::TDoc>& OwBenchDoc() {
  static std::unique_ptr<qv::TDoc> doc = [] {
    auto d = std::make_unique<qv::TDoc>(true);
    qv::test::TDocBuilder b;
    bench::TLoremRandom r{17};
    static const char* const kEndings[] = {"", "s", "ed", "ing"};
    int32_t words = 0;
    while (words < kOwBenchWords) {
      std::string text;
      // The limit is tested between sentences, not inside one, so the last sentence may carry the
      // count somewhat past 100,000.
      for (int s = 0; s < 6 && words < kOwBenchWords; ++s) {
        const int32_t n = r.Between(6, 20);
        for (int32_t w = 0; w < n; ++w, ++words) text += std::string(w ? " " : "") + r.Word() + kEndings[r.Next() % 4];
        text += ". ";
      }
      // The same language number selects the data that OwBenchData refills; the two must stay
      // equal for the groups to apply to this text.
      b.Par().Set(qv::caLanguage, 1033).Text(text).End();
    }
    b.Build(*d);
    return d;
  }();
  return doc;
}

void OwBenchData() {
  static bool made = false;
  if (made) return;
  made = true;
  // The bench's groups in place of the built-in list.
  qv::TOverusedWords_LangData& data = qv::OverusedWordsData(1033);
  data.InflectedGroups.clear();
  for (const char* w : bench::kLoremWords)
    data.InflectedGroups.push_back({w, std::string(w) + "s", std::string(w) + "ed", std::string(w) + "ing"});
  // Adds pairs from form0/forms0 to form1999/forms1999, on top of the lorem groups.
  for (int i = 0; i < 2000; ++i)
    data.InflectedGroups.push_back({"form" + std::to_string(i), "forms" + std::to_string(i)});
  // Comes last, once the group list is complete.
  data.BuildLookups();
}

void OwBenchFrequencies(benchmark::State& state, bool group) {
  OwBenchData();
  qv::TDoc& doc = *OwBenchDoc();
  qv::TOverusedWordsOptions& o = qv::Options().OverusedWords;
  // Set on every run because the options outlive a benchmark and the two cases differ only here.
  o.GroupInflected = group;
  o.ReportPhrases = true;
  o.BringUnwantedToTop = true;
  size_t items = 0;
  for (auto _ : state) {
    qv::TFrequencyList list;
    // Dropped in each iteration so that none starts from the previous one's word table; this cost
    // is part of the measured time.
    qv::FreeWordTable(doc);
    qv::BuildFrequencyList(doc, list, false);
    items = list.Items.size();
  }
  state.counters["items"] = static_cast<double>(items);
}

void BM_FrequencyListGrouped(benchmark::State& state) { OwBenchFrequencies(state, true); }
void BM_FrequencyListUngrouped(benchmark::State& state) { OwBenchFrequencies(state, false); }

BENCHMARK(BM_FrequencyListGrouped)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FrequencyListUngrouped)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
