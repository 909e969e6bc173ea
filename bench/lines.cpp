// Filling lines over the text of the long benchmark document (3,000 paragraphs of runs of
// words with bold, italic, underline, font, size and superscript changes, list and justified
// paragraphs, as ../shared/tools/gen_rtf.py makes it), built in memory until the loader reads
// the file: every paragraph laid out for a Letter page's text width. Once with the fake font
// of the tests (fixed advances) and once with the installed Liberation Serif. Reports
// characters and lines per second and heap allocations per line.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/layout/Layout.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"
#include "support/CountingAlloc.h"
#include "support/LoremRuns.h"

namespace {

using namespace qv;
using namespace qv::test;

struct TLinesDoc {
  std::unique_ptr<TDoc> Doc;
  int64_t Chars = 0;
};

TLinesDoc MakeLinesDocument(int32_t arial) {
  TLinesDoc d;
  d.Doc = std::make_unique<TDoc>(true);
  TDocBuilder b;
  bench::TLoremRandom r;
  for (int32_t i = 0; i < 3000; ++i) {
    if (i % 100 == 0) b.Par("Chapter " + std::to_string(i / 100 + 1) + " lorem").Set(caBold, 1);
    const double k = r.Real();
    TParBuilder& p = b.Par();
    if (k < .08) {
      p.Indents(720, -360).Text("\x95").Tab();
      for (int32_t n = r.Between(2, 5); n > 0; --n) bench::AddLoremRun(p, r, arial);
    } else if (k < .12) {
      p.Indents(720, 0).Align(3);
      p.Format[paRightIndent] = 720;
      for (int32_t n = r.Between(6, 14); n > 0; --n) bench::AddLoremRun(p, r, arial);
    } else {
      p.Indents(0, 360);
      for (int32_t n = r.Between(7, 20); n > 0; --n) bench::AddLoremRun(p, r, arial);
    }
    p.End();
  }
  b.Build(*d.Doc);
  for (int32_t i = 0; i < d.Doc->ParCount(); ++i) d.Doc->Par(i)->Normalize();
  for (int32_t i = 0; i < d.Doc->ParCount(); ++i) d.Chars += d.Doc->ParLength(i);
  return d;
}

void FillAll(benchmark::State& state, TLinesDoc& d) {
  TDoc& doc = *d.Doc;
  const int32_t width = TwipsToLayoutUnits(doc, 12240 - 2880);
  int64_t lines = 0;
  int64_t allocations = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    bench::gAllocations = 0;
    bench::gCounting = true;
    int64_t n = 0;
    for (int32_t i = 0; i < doc.ParCount(); ++i) {
      TPar& par = *doc.Par(i);
      const int32_t right = std::max(0, par.Format[paRightIndent]);
      BuildLines(par, 0, width - TwipsToLayoutUnits(doc, right));
      n += par.LineCount();
    }
    bench::gCounting = false;
    allocations += bench::gAllocations;
    lines += n;
    ++passes;
  }
  state.counters["chars_per_s"] = benchmark::Counter(static_cast<double>(d.Chars * passes), benchmark::Counter::kIsRate);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsRate);
  state.counters["lines"] = static_cast<double>(lines / std::max<int64_t>(1, passes));
  state.counters["allocs_per_line"] = lines > 0 ? static_cast<double>(allocations) / lines : 0;
  for (int32_t i = 0; i < doc.ParCount(); ++i) ReleaseLines(*doc.Par(i));
}

// The tests' fake font: 8 pixels a character (64 layout units), blanks and punctuation half.
void BM_FillLinesFakeFont(benchmark::State& state) {
  fonts::InstallFontRenderer();
  fonts::TFakeFontScope fake;
  constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
  fake.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
  fonts::TFakeFontSpec shape;
  shape.Advance = 64;
  shape.Ascent = 96;
  shape.Descent = 32;
  for (char32_t c : {U' ', U'.', U',', U'i', U'l'}) shape.Advances[c] = 32;
  fake.System().DefaultSpec = shape;
  TFontManager fonts;
  TFontManager* previous = FontManager();
  SetFontManager(&fonts);
  IParLayout* layout = SetParLayout(&LineLayout());
  {
    TLinesDoc d = MakeLinesDocument(fonts.ArialIndex());
    FillAll(state, d);
  }
  SetParLayout(layout);
  SetFontManager(previous);
  KerningManager().Clear();
}
BENCHMARK(BM_FillLinesFakeFont)->Unit(benchmark::kMillisecond);

// The installed fonts: Times New Roman is Liberation Serif.
void BM_FillLinesLiberationSerif(benchmark::State& state) {
  fonts::InstallFontRenderer();
  TFontManager fonts;
  TFontManager* previous = FontManager();
  SetFontManager(&fonts);
  IParLayout* layout = SetParLayout(&LineLayout());
  {
    TLinesDoc d = MakeLinesDocument(fonts.ArialIndex());
    TCharFormat f = DefaultCharFormat();
    f[caSize] = TwipsToLayoutX(f[caSize], d.Doc.get());
    state.SetLabel(SelectFormatFont(*d.Doc, f, 0)->Font->FaceName());
    FillAll(state, d);
  }
  SetParLayout(layout);
  SetFontManager(previous);
  KerningManager().Clear();
}
BENCHMARK(BM_FillLinesLiberationSerif)->Unit(benchmark::kMillisecond);

}  // namespace
