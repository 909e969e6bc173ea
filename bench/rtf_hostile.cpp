// Reading RTF documents made to be slow (the shapes of scripts/hostile-rtf, which writes them
// for the replays): old-style numbered paragraphs, long based-on chains, many notes in one
// paragraph, large font tables, many distinct tab tables and many table rows. Each is read
// from memory through the loader with the passes after reading, at a quarter of its size and
// at full size; the reader and the passes stay linear when us_per_item is about the same at
// both sizes (each case should take well under a second at full size). Also reported: the
// allocations and the peak resident memory (kilobytes) after the run.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "document/model/TabManager.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"
#include "support/CountingAlloc.h"
#include "support/Millis.h"

// A named namespace: in a unity build this file shares its batch with other benchmarks.
namespace rtf_hostile_bench {

const std::string kHead =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman Times New Roman;}{\\f1\\fnil\\fcharset2 Symbol;}}\n";

std::string Repeat(const std::string& item, int n) {
  std::string s;
  s.reserve(item.size() * static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) s += item;
  return s;
}

std::string N(int v) {
  return std::to_string(v);
}

std::string OldStyleBullets(int n) {
  return kHead + Repeat("\\pard\\fi-360\\li720{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}Item\\par\n", n) + "}";
}

std::string OldStyleBulletsDistinct(int n) {
  std::string s = kHead;
  for (int i = 0; i < n; ++i)
    s += "\\pard\\fi-360\\li" + N(720 + i) + "{\\*\\pn\\pnlvlblt\\pnf1{\\pntxtb\\'b7}}Item\\par\n";
  return s + "}";
}

std::string OldStyleNumbers(int n) {
  return kHead + Repeat("\\pard{\\*\\pn\\pnlvlbody\\pndec{\\pntxta .}}Item\\par\n", n) + "}";
}

std::string StyleChain(int n, bool cycle) {
  std::string s = kHead + "{\\stylesheet{\\s0 Normal;}\n";
  for (int i = 1; i <= n; ++i)
    s += "{\\s" + N(i) + "\\sbasedon" + N(cycle && i == 1 ? n : i - 1) + " S" + N(i) + ";}\n";
  return s + "}\\pard\\s" + N(n) + " Text\\par}";
}

std::string NotesAfterMarks(int n) {
  return kHead + "\\pard " + Repeat("x\\chftn{\\footnote\\chftn n}", n) + "\\par}";
}

std::string NotesBackToBack(int n) {
  return kHead + "\\pard x" + Repeat("{\\footnote n}", n) + "\\par}";
}

std::string FontTable(int n) {
  std::string s = "{\\rtf1\\ansi{\\fonttbl";
  for (int i = 0; i < n; ++i) s += "{\\f" + N(i) + "\\fnil Font " + N(i) + ";}";
  return s + "}\\pard\\f" + N(n - 1) + " Text\\par}";
}

std::string FontCharsets(int n) {
  std::string s = "{\\rtf1\\ansi{\\fonttbl";
  for (int i = 0; i < n; ++i) s += "{\\f" + N(i) + "\\fcharset" + N(i + 3) + " Arial;}";
  return s + "}\\pard Text\\par}";
}

std::string TabTables(int n) {
  std::string s = kHead;
  for (int i = 0; i < n; ++i) s += "\\pard\\tx" + N(15 + i) + "\\tqr\\tx" + N(100000 + i) + " x\\par\n";
  return s + "}";
}

std::string TableRows(int n) {
  return kHead + Repeat("\\trowd\\cellx999\\intbl a\\cell\\row\n", n) + "\\pard\\par}";
}

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A fresh font manager over the fake fonts and a fresh tab pool for every read, as the fuzz
// target has them, so that one run's registrations do not speed up or slow down the next.
void ReadHostile(benchmark::State& state, const std::function<std::string(int)>& make) {
  const int n = static_cast<int>(state.range(0));
  const std::string rtf = make(n);
  qv::TSuppressMessageBoxes quiet;
  qv::fonts::TFakeFontScope fakeFonts;
  constexpr uint8_t kOutline = qv::fonts::TMPF_VECTOR | qv::fonts::TMPF_TRUETYPE;
  fakeFonts.System().SetFamilies(
      {{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}, {"Symbol", 2, kOutline}});
  qv::IDocStyles* previousStyles = qv::SetDocStyles(&qv::StyleManagerDocStyles());
  qv::TFontManager* previousFonts = qv::FontManager();
  double ms = 0;
  bool read = false;
  int64_t allocations = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto fonts = std::make_unique<qv::TFontManager>();
    qv::SetFontManager(fonts.get());
    state.ResumeTiming();
    const auto start = std::chrono::steady_clock::now();
    bench::gAllocations = 0;
    bench::gCounting = true;
    {
      qv::TDoc doc(true);
      doc.SetFlag(qv::dfFinalParMark, true);
      read = qv::LoadRtfFromMemory(doc, rtf);
    }
    bench::gCounting = false;
    allocations = bench::gAllocations;
    ms = bench::Ms(std::chrono::steady_clock::now() - start);
    state.PauseTiming();
    qv::SetFontManager(previousFonts);
    fonts.reset();
    qv::FreeTabManager();
    state.ResumeTiming();
  }
  qv::SetDocStyles(previousStyles);
  state.counters["us_per_item"] = ms * 1000.0 / n;
  state.counters["allocs_per_item"] = static_cast<double>(allocations) / n;
  state.counters["input_kb"] = static_cast<double>(rtf.size() / 1024);
  state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
  state.SetLabel(read ? "read" : "refused");
}

#define QV_HOSTILE_CASE(NAME, MAKE, FULL)                                        \
  void BM_##NAME(benchmark::State& state) { ReadHostile(state, MAKE); }         \
  BENCHMARK(BM_##NAME)->Arg((FULL) / 4)->Arg(FULL)->Iterations(1)->Unit(benchmark::kMillisecond)

QV_HOSTILE_CASE(OldStyleBullets, OldStyleBullets, 50000);
QV_HOSTILE_CASE(OldStyleBulletsDistinct, OldStyleBulletsDistinct, 50000);
QV_HOSTILE_CASE(OldStyleNumbers, OldStyleNumbers, 50000);
QV_HOSTILE_CASE(StyleChain, [](int n) { return StyleChain(n, false); }, 100000);
QV_HOSTILE_CASE(StyleCycle, [](int n) { return StyleChain(n, true); }, 100000);
QV_HOSTILE_CASE(NotesAfterMarks, NotesAfterMarks, 100000);
QV_HOSTILE_CASE(NotesBackToBack, NotesBackToBack, 100000);
QV_HOSTILE_CASE(FontTable, FontTable, 100000);
QV_HOSTILE_CASE(FontCharsets, FontCharsets, 100000);
QV_HOSTILE_CASE(TabTables, TabTables, 50000);
// A quarter of the row limit (read), and twice it (refused when the limit is passed).
QV_HOSTILE_CASE(TableRows, TableRows, 100000);
#undef QV_HOSTILE_CASE

}  // namespace rtf_hostile_bench
