// Find All over the long benchmark document (3,000 paragraphs of runs of words with bold and
// italic changes, a chapter heading every 100 paragraphs, as the layout benchmark builds it):
// a plain word, the same word as a whole word, a wildcard pattern and a pattern with a group
// reference, each from the start to the end of the document. The baseline is a plain
// std::u16string::find over the paragraphs' UTF-16 text in the same run. Reports characters
// per second and the matches found. Replace All replaces the plain word and is undone between
// rounds.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "document/editing/Search.h"
#include "support/LoremRuns.h"

namespace {

using namespace qv;
using namespace qv::test;

struct TFindDoc {
  std::unique_ptr<TDoc> Doc;
  int64_t Chars = 0;
};

TFindDoc& FindDocument() {
  static TFindDoc d = [] {
    TFindDoc d;
    d.Doc = std::make_unique<TDoc>(true);
    TDocBuilder b;
    bench::TLoremRandom r;
    for (int32_t i = 0; i < 3000; ++i) {
      if (i % 100 == 0) b.Par("Chapter " + std::to_string(i / 100 + 1) + " lorem");
      TParBuilder& p = b.Par();
      for (uint32_t runs = 7 + r.Next() % 14; runs > 0; --runs) {
        std::string words;
        for (uint32_t n = 1 + r.Next() % 12; n > 0; --n) {
          words += r.Word();
          words += ' ';
        }
        const int32_t attr = r.Next() % 5 == 0 ? caBold : r.Next() % 7 == 0 ? caItalic : -1;
        if (attr >= 0) p.Set(attr, 1);
        p.Text(words);
        if (attr >= 0) p.Set(attr, 0);
      }
      p.End();
    }
    b.Build(*d.Doc);
    for (int32_t i = 0; i < d.Doc->ParCount(); ++i) {
      d.Doc->Par(i)->BuildPlainText();
      d.Chars += d.Doc->ParLength(i);
    }
    return d;
  }();
  return d;
}

void FindAll(benchmark::State& state, const char16_t* pattern, uint8_t options) {
  TFindDoc& d = FindDocument();
  PatternState().Options = options;
  int32_t position = 1;
  if (!CompilePattern(FindRoot(), pattern, position, (options & foWildcards) != 0, false, false)) {
    state.SkipWithError("pattern refused");
    return;
  }
  TSearchOptions search;
  search.Options = options;
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    TDocPos at{};
    TFoundRange r;
    while (FindNext(*d.Doc, search, at, {}, r, 0, false)) {
      ++found;
      at = r.End;
    }
  }
  state.SetBytesProcessed(state.iterations() * d.Chars);
  state.counters["chars"] = static_cast<double>(d.Chars);
  state.counters["matches"] = static_cast<double>(found);
}

void BM_FindAllWord(benchmark::State& state) { FindAll(state, u"laboris", 0); }
BENCHMARK(BM_FindAllWord)->Unit(benchmark::kMillisecond);

void BM_FindAllWholeWord(benchmark::State& state) { FindAll(state, u"in", foWholeWords); }
BENCHMARK(BM_FindAllWholeWord)->Unit(benchmark::kMillisecond);

void BM_FindAllWildcards(benchmark::State& state) { FindAll(state, u"<[a-z]@tur>", foWildcards); }
BENCHMARK(BM_FindAllWildcards)->Unit(benchmark::kMillisecond);

void BM_FindAllGroupReference(benchmark::State& state) {
  FindAll(state, u"<(?)?\\1", foWildcards);
}
BENCHMARK(BM_FindAllGroupReference)->Unit(benchmark::kMillisecond);

void BM_FindAllWord_Baseline(benchmark::State& state) {
  TFindDoc& d = FindDocument();
  int64_t found = 0;
  for (auto _ : state) {
    found = 0;
    for (int32_t i = 0; i < d.Doc->ParCount(); ++i) {
      TPar& par = *d.Doc->Par(i);
      par.BuildPlainText();
      const std::u16string_view text(par.PlainChars(), static_cast<size_t>(par.Length()));
      for (size_t at = text.find(u"laboris"); at != text.npos; at = text.find(u"laboris", at + 7))
        ++found;
    }
  }
  state.SetBytesProcessed(state.iterations() * d.Chars);
  state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_FindAllWord_Baseline)->Unit(benchmark::kMillisecond);

// Replace All of the same word by a longer one, in one undo operation; the undo that puts the
// document back for the next round is not timed.
void BM_ReplaceAllWord(benchmark::State& state) {
  TFindDoc& d = FindDocument();
  PatternState().Options = 0;
  int32_t position = 1;
  CompilePattern(FindRoot(), u"laboris", position, false, false, false);
  position = 1;
  CompilePattern(ReplaceRoot(), u"workshops", position, false, true, false);
  TSearchOptions search;
  int64_t replaced = 0;
  for (auto _ : state) {
    replaced = ReplaceAll(*d.Doc, search, nullptr, {});
    state.PauseTiming();
    d.Doc->Undo(false);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * d.Chars);
  state.counters["replaced"] = static_cast<double>(replaced);
}
BENCHMARK(BM_ReplaceAllWord)->Unit(benchmark::kMillisecond);

}  // namespace
