// Filling lines over the text of the long benchmark document (3,000 paragraphs of runs of
// words with bold, italic, underline, font, size and superscript changes, list and justified
// paragraphs, as ../shared/tools/gen_rtf.py makes it), built in memory until the loader reads
// the file: every paragraph laid out for a Letter page's text width. Once with the fake font
// of the tests (fixed advances) and once with the installed Liberation Serif. Reports
// characters and lines per second and heap allocations per line.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/layout/Layout.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace {

bool gCounting = false;
int64_t gAllocations = 0;

void* Allocate(std::size_t n) {
  if (gCounting) ++gAllocations;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) {
  return Allocate(n);
}
void* operator new[](std::size_t n) {
  return Allocate(n);
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return Allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete[](void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  std::free(p);
}

namespace {

using namespace qv;
using namespace qv::test;

const char* const kWords[] = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua", "enim",
    "ad", "minim", "veniam", "quis", "nostrud", "exercitation", "ullamco", "laboris", "nisi",
    "aliquip", "ex", "ea", "commodo", "consequat", "duis", "aute", "irure", "in",
    "reprehenderit", "voluptate", "velit", "esse", "cillum", "fugiat", "nulla", "pariatur",
    "excepteur", "sint", "occaecat", "cupidatat", "non", "proident", "sunt", "culpa", "qui",
    "officia", "deserunt", "mollit", "anim", "id", "est", "laborum", "document", "paragraph",
    "section", "column", "footnote", "header", "footer", "style", "table"};

struct TRandom {
  uint32_t Seed = 12345;
  uint32_t Next() { return Seed = Seed * 1103515245u + 12345u, (Seed >> 16) & 0x7FFF; }
  double Real() { return Next() / 32768.0; }
  int32_t Between(int32_t a, int32_t b) { return a + static_cast<int32_t>(Next() % (b - a + 1)); }
};

// One run of 1 to 12 words with the generator's mix of formats, reset afterwards.
void AddRun(TParBuilder& p, TRandom& r, int32_t arial) {
  std::string words;
  for (int32_t n = r.Between(1, 12); n > 0; --n) {
    words += kWords[r.Next() % std::size(kWords)];
    words += ' ';
  }
  const double kind = r.Real();
  std::vector<int32_t> set;
  if (kind < .10) set.push_back(caBold);
  else if (kind < .18) set.push_back(caItalic);
  else if (kind < .22) set.push_back(caUnderline);
  else if (kind < .25) set = {caBold, caItalic};
  const bool font = r.Real() < .06;
  const bool size = r.Real() < .05;
  const bool super = r.Real() < .02;
  for (int32_t a : set) p.Set(a, 1);
  if (font) p.Set(caFont, arial);
  if (size) p.Set(caSize, 18 + 2 * static_cast<int32_t>(r.Next() % 3));
  if (super) p.Set(caScript, 1);
  p.Text(words);
  for (int32_t a : set) p.Set(a, 0);
  if (font) p.Set(caFont, DefaultCharFormat()[caFont]);
  if (size) p.Set(caSize, 24);
  if (super) p.Set(caScript, 0);
}

struct TBenchDoc {
  std::unique_ptr<TDoc> Doc;
  int64_t Chars = 0;
};

TBenchDoc MakeDocument(int32_t arial) {
  TBenchDoc d;
  d.Doc = std::make_unique<TDoc>(true);
  TDocBuilder b;
  TRandom r;
  for (int32_t i = 0; i < 3000; ++i) {
    if (i % 100 == 0) b.Par("Chapter " + std::to_string(i / 100 + 1) + " lorem").Set(caBold, 1);
    const double k = r.Real();
    TParBuilder& p = b.Par();
    if (k < .08) {
      p.Indents(720, -360).Text("\x95").Tab();
      for (int32_t n = r.Between(2, 5); n > 0; --n) AddRun(p, r, arial);
    } else if (k < .12) {
      p.Indents(720, 0).Align(3);
      p.Format[paRightIndent] = 720;
      for (int32_t n = r.Between(6, 14); n > 0; --n) AddRun(p, r, arial);
    } else {
      p.Indents(0, 360);
      for (int32_t n = r.Between(7, 20); n > 0; --n) AddRun(p, r, arial);
    }
    p.End();
  }
  b.Build(*d.Doc);
  for (int32_t i = 0; i < d.Doc->ParCount(); ++i) d.Doc->Par(i)->Normalize();
  for (int32_t i = 0; i < d.Doc->ParCount(); ++i) d.Chars += d.Doc->ParLength(i);
  return d;
}

void FillAll(benchmark::State& state, TBenchDoc& d) {
  TDoc& doc = *d.Doc;
  const int32_t width = TwipsToLayoutUnits(doc, 12240 - 2880);
  int64_t lines = 0;
  int64_t allocations = 0;
  int64_t passes = 0;
  for (auto _ : state) {
    gAllocations = 0;
    gCounting = true;
    int64_t n = 0;
    for (int32_t i = 0; i < doc.ParCount(); ++i) {
      TPar& par = *doc.Par(i);
      const int32_t right = std::max(0, par.Format[paRightIndent]);
      BuildLines(par, 0, width - TwipsToLayoutUnits(doc, right));
      n += par.LineCount();
    }
    gCounting = false;
    allocations += gAllocations;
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
    TBenchDoc d = MakeDocument(fonts.ArialIndex());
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
    TBenchDoc d = MakeDocument(fonts.ArialIndex());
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
