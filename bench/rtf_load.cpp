// Reading RTF from memory into the model: the benchmark documents (chapters, sections, lists,
// justified blocks, footnotes, tables of 12 rows and 5 cells, a header and a footer with a
// field, runs of mixed formatting), at 3,000 paragraphs with 30 tables and at four times
// that, and the small one with 20 pictures of 64 KB each. Reports bytes per second and the
// process's peak resident memory after the runs (kilobytes). QV_BENCH_RTF=<file> adds a run
// over a file of your own (for example one written by the project's generator).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "document/model/Document.h"
#include "document/model/FontManager.h"
#include "formats/rtf/RtfReader.h"
#include "foundation/MessageBoxes.h"
#include "platform/fonts/FakeFonts.h"

namespace {

class TRandom {
 public:
  uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state_ >> 33);
  }
  uint32_t Below(uint32_t n) { return Next() % n; }
  double Unit() { return Next() / 2147483648.0; }

 private:
  uint64_t state_ = 12345;
};

const char* const kWords[] = {
    "lorem", "ipsum", "dolor", "sit", "amet", "consectetur", "adipiscing", "elit", "sed", "do",
    "eiusmod", "tempor", "incididunt", "ut", "labore", "et", "dolore", "magna", "aliqua", "enim",
    "ad", "minim", "veniam", "quis", "nostrud", "document", "paragraph", "section", "column",
    "footnote", "header", "footer", "style", "table"};
constexpr uint32_t kWordCount = sizeof kWords / sizeof kWords[0];

std::string Words(TRandom& rng, uint32_t n) {
  std::string s;
  for (uint32_t i = 0; i < n; ++i) {
    if (i) s += ' ';
    s += kWords[rng.Below(kWordCount)];
  }
  return s;
}

std::string Runs(TRandom& rng, int n) {
  std::string s;
  for (int i = 0; i < n; ++i) {
    const std::string w = Words(rng, 1 + rng.Below(12));
    std::string f;
    const double r = rng.Unit();
    if (r < .10) f += "\\b";
    else if (r < .18) f += "\\i";
    else if (r < .22) f += "\\ul";
    else if (r < .25) f += "\\b\\i";
    if (rng.Unit() < .08) f += "\\cf" + std::to_string(1 + rng.Below(4));
    if (rng.Unit() < .06) f += "\\f1";
    if (rng.Unit() < .05) f += "\\fs" + std::to_string(18 + 2 * rng.Below(5));
    s += f.empty() ? w + " " : "{" + f + " " + w + " }";
  }
  return s;
}

std::string MakeRtfText(int paragraphs, int tables, int pictures) {
  TRandom rng;
  std::string s =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deflang1033"
      "{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss\\fcharset0 Arial;}}\n"
      "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green96\\blue0;\\red0\\green0\\blue192;}\n"
      "{\\stylesheet{\\s0\\sa120\\f0\\fs24 Normal;}{\\s1\\sb240\\sa120\\keepn\\b\\f1\\fs32 \\sbasedon0\\snext0 heading 1;}"
      "{\\s2\\sb180\\sa60\\keepn\\b\\i\\f1\\fs28 \\sbasedon0\\snext0 heading 2;}}\n"
      "{\\info{\\title Benchmark}{\\author bench}}\\paperw12240\\paperh15840\\widowctrl\\ftnbj\n"
      "\\sectd{\\header\\pard\\qr\\plain\\f0\\fs18 Benchmark document \\par}"
      "{\\footer\\pard\\qc\\plain\\f0\\fs18 Page {\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}\\par}\n";
  const int tableEvery = tables > 0 ? paragraphs / tables : paragraphs + 1;
  const int pictureEvery = pictures > 0 ? paragraphs / pictures : paragraphs + 1;
  int chapter = 0;
  for (int i = 0; i < paragraphs; ++i) {
    if (i % 100 == 0) {
      ++chapter;
      if (i) s += "\\pard\\plain\\page\\par\n";
      s += "\\pard\\plain\\s1\\sb240\\sa120\\keepn\\b\\f1\\fs32 Chapter " + std::to_string(chapter) + "\\par\n";
    } else if (i % 20 == 0) {
      s += "\\pard\\plain\\s2\\sb180\\sa60\\keepn\\b\\i\\f1\\fs28 Section " + std::to_string(i) + "\\par\n";
    }
    const double k = rng.Unit();
    if (k < .08) {
      s += "\\pard\\plain\\s0\\sa60\\fi-360\\li720\\f0\\fs24 {\\pntext\\f0 \\bullet\\tab}" +
           Runs(rng, 2 + static_cast<int>(rng.Below(4))) + "\\par\n";
    } else if (k < .12) {
      s += "\\pard\\plain\\s0\\qj\\li720\\ri720\\sa120\\f0\\fs24 " +
           Runs(rng, 6 + static_cast<int>(rng.Below(9))) + "\\par\n";
    } else {
      std::string note;
      if (rng.Unit() < .03)
        note = "{\\super\\chftn}{\\footnote\\pard\\plain\\fs20 {\\super\\chftn} " + Runs(rng, 2) + "}";
      s += "\\pard\\plain\\s0\\sa120\\fi360\\f0\\fs24 " + Runs(rng, 6 + static_cast<int>(rng.Below(11))) +
           note + Runs(rng, 1 + static_cast<int>(rng.Below(4))) + "\\par\n";
    }
    if (pictures > 0 && i % pictureEvery == pictureEvery / 2) {
      s += "{\\pict\\pngblip\\picwgoal1440\\pichgoal1440 ";
      for (int b = 0; b < 65536; ++b) {
        static const char hex[] = "0123456789abcdef";
        const uint32_t v = rng.Next() & 0xFF;
        s += hex[v >> 4];
        s += hex[v & 15];
        if (b % 64 == 63) s += '\n';
      }
      s += "}\\par\n";
    }
    if (tables > 0 && i % tableEvery == tableEvery / 2) {
      for (int r = 0; r < 12; ++r) {
        s += "\\trowd\\trgaph108\\trleft0";
        if (r == 0) s += "\\trhdr";
        for (int c = 0; c < 5; ++c)
          s += "\\clbrdrt\\brdrs\\brdrw10\\clbrdrl\\brdrs\\brdrw10\\clbrdrb\\brdrs\\brdrw10"
               "\\clbrdrr\\brdrs\\brdrw10\\cellx" + std::to_string(1872 * (c + 1));
        for (int c = 0; c < 5; ++c)
          s += "\\pard\\plain\\intbl\\f0\\fs20 " + (r == 0 ? "{\\b Col " + std::to_string(c) + "}"
                                                           : Words(rng, 1 + rng.Below(4))) + "\\cell";
        s += "\\row\n";
      }
      s += "\\pard\\plain\\par\n";
    }
  }
  return s + "}";
}

// The model's stand-ins a read needs: fonts and styles.
class TReadSetup {
 public:
  TReadSetup() {
    constexpr uint8_t kOutline = qv::fonts::TMPF_VECTOR | qv::fonts::TMPF_TRUETYPE;
    fonts_.System().SetFamilies({{"Times New Roman", 0, kOutline}, {"Arial", 0, kOutline}});
    manager_ = std::make_unique<qv::TFontManager>();
    previousFonts_ = qv::FontManager();
    qv::SetFontManager(manager_.get());
    previousStyles_ = qv::SetDocStyles(&qv::StyleManagerDocStyles());
  }
  ~TReadSetup() {
    qv::SetDocStyles(previousStyles_);
    qv::SetFontManager(previousFonts_);
  }

 private:
  qv::TSuppressMessageBoxes quiet_;
  qv::fonts::TFakeFontScope fonts_;
  std::unique_ptr<qv::TFontManager> manager_;
  qv::TFontManager* previousFonts_ = nullptr;
  qv::IDocStyles* previousStyles_ = nullptr;
};

long PeakResidentKb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

void ReadBytes(benchmark::State& state, const std::string& rtf) {
  TReadSetup setup;
  int32_t paragraphs = 0;
  for (auto _ : state) {
    qv::TDoc doc(true);
    doc.SetFlag(qv::dfFinalParMark, true);
    if (!qv::LoadRtfFromMemory(doc, rtf)) state.SkipWithError("read failed");
    paragraphs = doc.ParCount();
    benchmark::DoNotOptimize(paragraphs);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rtf.size()));
  state.counters["paragraphs"] = paragraphs;
  state.counters["input_kb"] = static_cast<double>(rtf.size() / 1024);
  state.counters["peak_rss_kb"] = static_cast<double>(PeakResidentKb());
}

void BM_ReadRtf(benchmark::State& state) {
  const std::string rtf = MakeRtfText(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                                       static_cast<int>(state.range(2)));
  ReadBytes(state, rtf);
}
BENCHMARK(BM_ReadRtf)->Args({3000, 30, 0})->Args({12000, 120, 0})->Args({3000, 30, 20})
    ->Unit(benchmark::kMillisecond);

void BM_ReadRtfFile(benchmark::State& state) {
  const char* path = std::getenv("QV_BENCH_RTF");
  if (!path) {
    state.SkipWithError("QV_BENCH_RTF not set");
    for (auto _ : state) {
    }
    return;
  }
  std::ifstream in(path, std::ios::binary);
  const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ReadBytes(state, rtf);
}
BENCHMARK(BM_ReadRtfFile)->Unit(benchmark::kMillisecond);

}  // namespace
