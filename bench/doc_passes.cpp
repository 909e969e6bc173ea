// Document-wide passes over a long document of 100,000 words (sentences of 6 to 20 words
// from a vocabulary of 70, some repeated phrases, 6 sentences a paragraph): the word
// frequencies (paragraph word lists and the table; and the table alone with the lists
// cached) and the statistics of the whole text, which a stand-in layout puts on 200 pages
// (about 500 words a page, 12 words a line). The baseline counts the same words with a
// hash map over the paragraphs' UTF-16 text in the same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>

#include "../tests/document/DocBuilder.h"
#include "document/editing/DocPasses.h"
#include "document/editing/DocStatistics.h"
#include "support/LoremRuns.h"

namespace {

using namespace qv;
using namespace qv::test;

// The long document's vocabulary without its last word ("table").
constexpr size_t kVocabulary = std::size(bench::kLoremWords) - 1;

constexpr int32_t kTotalWords = 100000;
constexpr int32_t kWordsPerPage = 500;
constexpr int32_t kWordsPerLine = 12;

struct TBenchDoc {
  std::unique_ptr<TDoc> Doc;
  std::vector<int32_t> FirstWordOfPar;  // running word count at each paragraph's start
  int64_t Words = 0;
};

TBenchDoc& Document() {
  static TBenchDoc d = [] {
    TBenchDoc d;
    d.Doc = std::make_unique<TDoc>(true);
    TDocBuilder b;
    bench::TLoremRandom r{4711};
    auto next = [&] { return r.Next(); };
    int32_t words = 0;
    while (words < kTotalWords) {
      d.FirstWordOfPar.push_back(words);
      std::string text;
      for (int s = 0; s < 6 && words < kTotalWords; ++s) {
        const uint32_t n = 6 + next() % 15;
        for (uint32_t w = 0; w < n; ++w) {
          if (w == 0 && next() % 4 == 0) {
            text += "the quick brown fox";  // a repeated phrase
            words += 4;
            continue;
          }
          std::string word = bench::kLoremWords[next() % kVocabulary];
          if (w == 0) word[0] = static_cast<char>(word[0] - 'a' + 'A');
          text += (w ? " " : "") + word;
          ++words;
        }
        text += ". ";
      }
      b.Par(text);
    }
    b.Build(*d.Doc);
    d.Words = words;
    return d;
  }();
  return d;
}

// Pages and lines from the running word count: about 5 characters and a blank a word.
class TBenchLayout : public IDocLayout {
 public:
  void ResetLayout(TDoc&) override {}
  void MoveCaretTo(TDoc&, const TDocPos&) override {}
  void DropLinesAndPages(TDoc&) override {}
  void ArrangePages(TDoc&) override {}
  void PaginateToEnd(TDoc&) override {}
  void LocateCaret(TDoc&) override {}
  int32_t NearestPage(TDoc&) override { return 0; }
  int32_t FirstVisiblePage(TDoc&) override { return 0; }
  TPoint PagePosition(TDoc&, int32_t) override { return {}; }
  bool CaretPageLeft(TDoc&, int32_t&, int32_t&) override { return false; }
  void FitSectionColumns(TDoc&) override {}
  int32_t LaidOutPageCount(TDoc&) override { return 0; }
  int32_t SectionIndexOfPage(TDoc&, int32_t) override { return 0; }
  void WidenSectionPageRanges(TDoc&, TSection*) override {}
  void LocatePosition(TDoc&, TDocPos& pos) override {
    const TBenchDoc& d = Document();
    const int32_t par = std::min<int32_t>(pos.Par, static_cast<int32_t>(d.FirstWordOfPar.size()) - 1);
    const int32_t word = d.FirstWordOfPar[static_cast<size_t>(par)] + pos.Offset / 6;
    pos.Page = word / kWordsPerPage;
    pos.Line = pos.Offset / 6 / kWordsPerLine;
  }
};

void InvalidateWordLists(TDoc& doc) {
  for (int32_t i = 0; i < doc.ParCount(); ++i)
    doc.Par(i)->Flags &= static_cast<uint16_t>(~pfWordListValid);
}

void BM_WordFrequencies(benchmark::State& state) {
  TBenchDoc& d = Document();
  size_t groups = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FreeWordTable(*d.Doc);
    InvalidateWordLists(*d.Doc);
    state.ResumeTiming();
    ComputeWordFrequencies(*d.Doc);
    groups = d.Doc->WordTable->Entries.size();
  }
  state.counters["words"] = static_cast<double>(d.Words);
  state.counters["entries"] = static_cast<double>(groups);
  state.counters["words/s"] = benchmark::Counter(static_cast<double>(d.Words) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WordFrequencies)->Unit(benchmark::kMillisecond);

void BM_WordFrequencies_ListsCached(benchmark::State& state) {
  TBenchDoc& d = Document();
  ComputeWordFrequencies(*d.Doc);
  for (auto _ : state) {
    FreeWordTable(*d.Doc);
    ComputeWordFrequencies(*d.Doc);
  }
  state.counters["words"] = static_cast<double>(d.Words);
}
BENCHMARK(BM_WordFrequencies_ListsCached)->Unit(benchmark::kMillisecond);

void BM_WordFrequencies_Baseline(benchmark::State& state) {
  TBenchDoc& d = Document();
  size_t distinct = 0;
  for (auto _ : state) {
    std::unordered_map<std::u16string, int32_t> counts;
    for (int32_t i = 0; i < d.Doc->ParCount(); ++i) {
      TPar& par = *d.Doc->Par(i);
      par.BuildPlainText();
      const char16_t* s = par.PlainChars();
      std::u16string word;
      for (int32_t k = 0; k < par.Length(); ++k) {
        const char16_t c = s[k];
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
          word.push_back(c);
        } else if (!word.empty()) {
          ++counts[word];
          word.clear();
        }
      }
    }
    distinct = counts.size();
  }
  state.counters["distinct"] = static_cast<double>(distinct);
}
BENCHMARK(BM_WordFrequencies_Baseline)->Unit(benchmark::kMillisecond);

void BM_Statistics200Pages(benchmark::State& state) {
  TBenchDoc& d = Document();
  TBenchLayout layout;
  IDocLayout* previous = SetDocLayout(&layout);
  TDocStatistics s;
  for (auto _ : state) ComputeStatistics(*d.Doc, false, s);
  SetDocLayout(previous);
  state.counters["pages"] = s.Pages;
  state.counters["words"] = s.Words;
  state.counters["sentences"] = s.Sentences;
  state.counters["lines"] = s.Lines;
}
BENCHMARK(BM_Statistics200Pages)->Unit(benchmark::kMillisecond);

void BM_StatisticsWordsOnly(benchmark::State& state) {
  TBenchDoc& d = Document();
  TDocStatistics s;
  d.Doc->PushFlagOn(dfStatsNoCollect);
  for (auto _ : state) ComputeStatistics(*d.Doc, false, s);
  d.Doc->PopFlag();
  state.counters["words"] = s.Words;
}
BENCHMARK(BM_StatisticsWordsOnly)->Unit(benchmark::kMillisecond);

}  // namespace
