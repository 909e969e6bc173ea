// List renumbering over 10,000 list paragraphs (the first pass builds every label, later
// passes find them unchanged), and screen widths for a page of lines at 100 % and 150 %
// (every line re-measured at the zoom). Fake font of the tests, built in memory.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "../tests/document/DocBuilder.h"
#include "document/content/ListNumbering.h"
#include "document/layout/Layout.h"
#include "platform/fonts/FakeFonts.h"
#include "platform/fonts/FontRenderer.h"

namespace {

using namespace qv;
using namespace qv::test;

// The fake font, a font manager and the line layout for one benchmark.
class TBenchFonts {
 public:
  // The previous manager and layout are kept before being replaced, so that the destructor can put
  // them back for the next benchmark.
  TBenchFonts() {
    fonts::InstallFontRenderer();
    constexpr uint8_t kOutline = fonts::TMPF_VECTOR | fonts::TMPF_TRUETYPE;
    fake_.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    fonts::TFakeFontSpec shape;
    shape.Advance = 60;
    shape.Ascent = 96;
    shape.Descent = 32;
    // Blanks and thin characters get 27 against 60 for the rest, so widths depend on the text and
    // not just on its length.
    for (char32_t c : {U' ', U'.', U',', U'i', U'l'}) shape.Advances[c] = 27;
    fake_.System().DefaultSpec = shape;
    previous_ = FontManager();
    SetFontManager(&fonts_);
    layout_ = SetParLayout(&LineLayout());
  }
  // Runs before the members are destroyed, so the global font manager pointer no longer refers to
  // fonts_ when that goes away.
  ~TBenchFonts() {
    SetParLayout(layout_);
    SetFontManager(previous_);
    KerningManager().Clear();
  }

 private:
  // Declared first, so the fake font system is in place before fonts_ is constructed and outlasts
  // it.
  fonts::TFakeFontScope fake_;
  TFontManager fonts_;
  TFontManager* previous_ = nullptr;
  IParLayout* layout_ = nullptr;
};

void BM_RenumberLists(benchmark::State& state) {
  // Declared before the document, so the document is destroyed while this font manager is still
  // installed.
  TBenchFonts fonts;
  TStandIns standIns;
  auto doc = std::make_unique<TDoc>(true);
  auto* list = new TAutoList;
  list->Simple = 0;
  // The explicit length is needed because the text starts with a zero character; without it the
  // string would end there and be empty.
  list->Levels[0].Text = std::u16string(u"\x00.", 2);
  list->Levels[1].Text = std::u16string(u"\x00.\x01.", 4);
  list->Levels[1].NumberFormat = 4;
  list->Levels[2].Text = std::u16string(u"(\x02)", 3);
  list->Levels[2].NumberFormat = 2;
  doc->Lists.Add(list);
  TDocBuilder b;
  uint32_t seed = 7;
  constexpr int32_t kCount = 10000;
  for (int32_t i = 0; i < kCount; ++i) b.Par(TDocBuilder::Words(seed, 60)).Indents(720, -360);
  b.Build(*doc);
  // Each ten paragraphs hold two at level 0, four at level 1 and four at level 2, so numbering
  // keeps going deeper and coming back.
  const int32_t levels[] = {0, 1, 1, 2, 2, 1, 0, 1, 2, 2};
  for (int32_t i = 0; i < kCount; ++i) {
    doc->Par(i)->Format[paList] = static_cast<int32_t>(list->Handle());
    doc->Par(i)->Format[paListLevel] = levels[i % 10];
  }
  const bool rebuild = state.range(0) != 0;
  // This untimed pass creates the labels. Argument 0 then measures passes that find them
  // unchanged, and argument 1 has label paragraphs to clear.
  RenumberLists(*doc);
  for (auto _ : state) {
    if (rebuild) {
      state.PauseTiming();
      // Emptying the label texts makes the next pass build them again; the clearing itself is kept
      // out of the time.
      for (int32_t i = 0; i < kCount; ++i) doc->Par(i)->LabelPar->Text.Clear();
      state.ResumeTiming();
    }
    RenumberLists(*doc);
  }
  // The count is for one pass; this counter kind multiplies it by the iterations before dividing
  // by the time.
  state.counters["pars_per_s"] = benchmark::Counter(static_cast<double>(kCount), benchmark::Counter::kIsIterationInvariantRate);
}
// 0: labels unchanged (the pass after an edit); 1: every label built and laid out again.
BENCHMARK(BM_RenumberLists)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_UpdateScreenWidths(benchmark::State& state) {
  TBenchFonts fonts;
  TStandIns standIns;
  auto doc = std::make_unique<TDoc>(true);
  TDocBuilder b;
  uint32_t seed = 11;
  // Paragraphs 0, 3, 6 and 9 get alignment 3, the other eight alignment 0.
  for (int32_t i = 0; i < 12; ++i) b.Par(TDocBuilder::Words(seed, 400)).Align(i % 3 == 0 ? 3 : 0);
  b.Build(*doc);
  // 9360 twips, or 6.5 inches: a Letter page less two margins of one inch.
  const int32_t width = TwipsToLayoutUnits(*doc, 12240 - 2880);
  int64_t lines = 0;
  for (int32_t i = 0; i < doc->ParCount(); ++i) {
    doc->Par(i)->Normalize();
    BuildLines(*doc->Par(i), 0, width);
    lines += doc->Par(i)->LineCount();
  }
  // Set after the lines are built, so line breaking is done once and the loop measures only the
  // widths at this zoom.
  doc->Zoom = doc->LayoutZoom = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    for (int32_t i = 0; i < doc->ParCount(); ++i) {
      TPar& par = *doc->Par(i);
      for (int32_t l = 0; l < par.LineCount(); ++l) {
        TLine& line = *LineOf(par, l);
        // Dropping the stored widths first makes the update measure again in every iteration.
        line.ForgetScreenWidths();
        line.UpdateScreenWidths();
        benchmark::DoNotOptimize(line.Extras().ScreenWidths[0]);
      }
    }
  }
  state.counters["lines"] = static_cast<double>(lines);
  state.counters["lines_per_s"] = benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  for (int32_t i = 0; i < doc->ParCount(); ++i) ReleaseLines(*doc->Par(i));
}
// A page of lines at 100 % and at 150 %.
BENCHMARK(BM_UpdateScreenWidths)->Arg(100)->Arg(150)->Unit(benchmark::kMicrosecond);

}  // namespace
