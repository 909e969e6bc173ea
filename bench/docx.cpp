// Writing and reading DOCX: a generated document of about 10 MB (paragraphs of words in
// runs of bold, italic and colour, a table of three cells every hundred paragraphs and 20
// pictures of 64 KB) written to memory, and the package read back. Bytes per second count the
// document's text and picture bytes; the counters give the package size and the process's
// peak resident size. Goal: each way under 3 s, peak RSS under 4 times the document's size.
// BM_ReadDocxStyleChain reads styles each based on the one before (us_per_style flat).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxReader.h"
#include "foundation/MessageBoxes.h"
#include "support/MixedWordDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

using TDocxBenchDocument = bench::TMixedBenchDocument;

TDocxBenchDocument& DocxBenchDocument() {
  static TDocxBenchDocument document = bench::MakeMixedBenchDocument();
  return document;
}

std::string WriteDocxBenchPackage(TDoc& doc) {
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = fcDocx;
  options.Target = &target;
  if (Write(doc, options) != 0) return std::string();
  return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
}

double DocxBenchPeakRssMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void BM_WriteDocx(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TDocxBenchDocument& document = DocxBenchDocument();
  const double before = DocxBenchPeakRssMb();
  size_t packageSize = 0;
  for (auto _ : state) {
    const std::string package = WriteDocxBenchPackage(*document.Doc);
    if (package.empty()) state.SkipWithError("write failed");
    packageSize = package.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.Bytes);
  state.counters["document_mb"] = static_cast<double>(document.Bytes) / (1 << 20);
  state.counters["package_mb"] = static_cast<double>(packageSize) / (1 << 20);
  state.counters["peak_rss_mb"] = DocxBenchPeakRssMb();
  // What the write added to the peak, over the document model built before it.
  state.counters["write_rss_mb"] = DocxBenchPeakRssMb() - before;
}
BENCHMARK(BM_WriteDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadDocx(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TDocxBenchDocument& document = DocxBenchDocument();
  const std::string package = WriteDocxBenchPackage(*document.Doc);
  if (package.empty()) {
    state.SkipWithError("write failed");
    return;
  }
  for (auto _ : state) {
    TDoc read(true);
    if (!LoadDocxFromMemory(read, package)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.ParCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.Bytes);
  state.counters["peak_rss_mb"] = DocxBenchPeakRssMb();
}
BENCHMARK(BM_ReadDocx)->Unit(benchmark::kMillisecond)->Iterations(3);

// A package of n paragraph styles, each based on the one before, with one paragraph in each,
// read back: the body's style formats must cost time linear in n (us_per_style flat).
std::string DocxStyleChainPackage(int32_t n) {
  TDoc doc(true);
  TStyleList styles(&doc);
  std::vector<TStreamBuilder> pars(static_cast<size_t>(n));
  for (TStreamBuilder& par : pars) par.Run("text in a style").Mark();
  SetParagraphs(doc, pars, {n, 0, 0, 0});
  doc.Styles = &styles;
  for (int32_t i = 0; i <= n; ++i) {
    auto style = std::make_unique<TStyle>(&styles);
    style->Name = i == 0 ? std::string("Normal") : "Chained " + std::to_string(i);
    style->CharDiff = MixedCharFormat();
    style->ParDiff = MixedParFormat();
    style->CharDiff[caSize] = 16 + i % 8;
    style->ParDiff[paLeftIndent] = (i % 5) * 20;
    const int32_t index = styles.Add(std::move(style));
    styles[index].BasedOn = index - 1;
    styles[index].NextStyle = index;
    styles[index].ParDiff[paStyle] = index;
    if (index > 0) doc.Par(index - 1)->Format[paStyle] = index;
  }
  std::string package = WriteDocxBenchPackage(doc);
  doc.Styles = nullptr;
  return package;
}

void BM_ReadDocxStyleChain(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  const auto n = static_cast<int32_t>(state.range(0));
  const std::string package = DocxStyleChainPackage(n);
  if (package.empty()) {
    state.SkipWithError("write failed");
    return;
  }
  for (auto _ : state) {
    TDoc read(true);
    if (!LoadDocxFromMemory(read, package)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.ParCount());
  }
  state.counters["us_per_style"] = benchmark::Counter(
      static_cast<double>(n) * 1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ReadDocxStyleChain)->Arg(1500)->Arg(3000)->Arg(6000)->Unit(benchmark::kMillisecond);

}  // namespace
