// Writing and reading Word binary documents. Arg(0): a generated document of about 10 MB
// (paragraphs of words in runs of bold, italic and colour, a table of three cells every
// hundred paragraphs and 20 pictures of 64 KB) written to memory, and the file read back by
// our reader. Arg(1): the long benchmark document of the generator
// (../shared/tools/gen_rtf.py OUT.rtf 3000 30; QV_GEN_RTF names the script where the source
// tree's copy is not found) loaded through the RTF reader; skipped without the generator.
// Bytes per second count the document's text and picture bytes; the counters give the file's
// size and the process's peak resident size. Goal: each way under 2 s, peak RSS under 4 times
// the file's size.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"
#include "formats/rtf/RtfReader.h"
#include "formats/rtf/Writer.h"
#include "formats/word/WordReader.h"
#include "formats/word/WordWriter.h"
#include "foundation/MessageBoxes.h"
#include "support/GeneratedDocument.h"
#include "support/MixedWordDocument.h"

namespace {

using namespace qv;
using namespace qv::test;

using TWordBenchDocument = bench::TMixedBenchDocument;

// The generator's document through the RTF reader; no document when the generator is missing.
TWordBenchDocument LoadWordBenchGenerated() {
  TWordBenchDocument out;
  const std::string file = bench::GeneratedBenchDocument("word-doc", 3000, 30);
  if (file.empty()) return out;
  std::ifstream in(file, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::remove(file.c_str());
  auto doc = std::make_unique<TDoc>(true);
  TSuppressMessageBoxes quiet;
  if (!LoadRtfFromMemory(*doc, bytes)) return out;
  for (int32_t p = 0; p < doc->ParCount(); ++p) out.Bytes += doc->ParLength(p);
  out.Doc = std::move(doc);
  return out;
}

TWordBenchDocument& WordBenchDocument(int64_t which) {
  static TWordBenchDocument built = bench::MakeMixedBenchDocument();
  static TWordBenchDocument generated = LoadWordBenchGenerated();
  return which == 0 ? built : generated;
}

std::string WriteWordBenchFile(TDoc& doc) {
  TMemory target;
  TDocSavingOptions options;
  options.ToMemory = true;
  const int32_t last = doc.ParCount() - 1;
  MakeDocRange(0, 0, last, doc.ParLength(last), options.Range);
  options.Format = fcDoc;
  options.Target = &target;
  if (Write(doc, options) != 0) return std::string();
  return std::string(reinterpret_cast<const char*>(target.Data()), static_cast<size_t>(target.Count()));
}

double WordBenchPeakRssMb() {
  struct rusage usage {};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// The Word writer in its slot for the benchmark's duration.
class TWordBenchWriter {
 public:
  TWordBenchWriter() : previous_(SetDocWriter(fcDoc, &WriteWordDoc)) {}
  ~TWordBenchWriter() { SetDocWriter(fcDoc, previous_); }
  TWordBenchWriter(const TWordBenchWriter&) = delete;
  TWordBenchWriter& operator=(const TWordBenchWriter&) = delete;

 private:
  TDocWriter previous_;
};

void BM_WriteWordDoc(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TWordBenchWriter writer;
  TWordBenchDocument& document = WordBenchDocument(state.range(0));
  if (!document.Doc) {
    state.SkipWithError("the generator is missing");
    return;
  }
  const double before = WordBenchPeakRssMb();
  size_t fileSize = 0;
  for (auto _ : state) {
    const std::string file = WriteWordBenchFile(*document.Doc);
    if (file.empty()) state.SkipWithError("write failed");
    fileSize = file.size();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.Bytes);
  state.counters["document_mb"] = static_cast<double>(document.Bytes) / (1 << 20);
  state.counters["file_mb"] = static_cast<double>(fileSize) / (1 << 20);
  state.counters["peak_rss_mb"] = WordBenchPeakRssMb();
  // What the write added to the peak, over the document model built before it.
  state.counters["write_rss_mb"] = WordBenchPeakRssMb() - before;
}
BENCHMARK(BM_WriteWordDoc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReadWordDoc(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TWordBenchWriter writer;
  TWordBenchDocument& document = WordBenchDocument(state.range(0));
  if (!document.Doc) {
    state.SkipWithError("the generator is missing");
    return;
  }
  const std::string file = WriteWordBenchFile(*document.Doc);
  if (file.empty()) {
    state.SkipWithError("write failed");
    return;
  }
  const double before = WordBenchPeakRssMb();
  for (auto _ : state) {
    TDoc read(true);
    if (!LoadWordDocFromMemory(read, file)) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(read.ParCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * document.Bytes);
  state.counters["file_mb"] = static_cast<double>(file.size()) / (1 << 20);
  state.counters["peak_rss_mb"] = WordBenchPeakRssMb();
  state.counters["read_rss_mb"] = WordBenchPeakRssMb() - before;
}
BENCHMARK(BM_ReadWordDoc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
