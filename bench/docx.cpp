// Writing and reading DOCX: a generated document of about 10 MB (paragraphs of words in
// runs of bold, italic and colour, a table of three cells every hundred paragraphs and 20
// pictures of 64 KB) written to memory, and the package read back. Bytes per second count the
// document's text and picture bytes; the counters give the package size and the process's
// peak resident size. Goal: each way under 3 s, peak RSS under 4 times the document's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"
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

}  // namespace
