// Writing and reading DOCX: a generated document of about 10 MB (paragraphs of words in
// runs of bold, italic and colour, a table of three cells every hundred paragraphs and 20
// pictures of 64 KB) written to memory, and the package read back. Bytes per second count the
// document's text and picture bytes; the counters give the package size and the process's
// peak resident size. Goal: each way under 3 s, peak RSS under 4 times the document's size.
// BM_ReadDocxStyleChain reads styles each based on the one before (us_per_style flat).
// BM_ReadDocxPeak reads the package, and a package of an empty document, each in a child
// process: read_above_empty_mb is what the read's peak resident size adds to the empty
// document's, and vs_unpacked that against the package's unpacked size (goal under 4).
// QV_DOCX_BODY_TREES=1 reads the body block by block as trees instead of step by step.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../tests/document/DocBuilder.h"
#include "document/model/DocPictures.h"
#include "document/model/Styles.h"
#include "formats/rtf/Writer.h"
#include "formats/word/DocxReader.h"
#include "formats/word/Zip.h"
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

// The peak resident MB of a new process of this program that reads the package (written to a
// file that BM_ReadDocxPeakChild reads); 0 when the read failed.
double DocxBenchChildReadPeakMb(const std::string& package) {
  const char* tmp = std::getenv("TMPDIR");
  const std::string base = std::string(tmp && *tmp ? tmp : "/tmp") + "/qv-docx-peak-" + std::to_string(getpid());
  const std::string input = base + ".docx";
  const std::string output = base + ".mb";
  {
    std::ofstream out(input, std::ios::binary | std::ios::trunc);
    out.write(package.data(), static_cast<std::streamsize>(package.size()));
  }
  std::remove(output.c_str());
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QV_DOCX_PEAK_INPUT", input.c_str(), 1);
    setenv("QV_DOCX_PEAK_OUTPUT", output.c_str(), 1);
    execl("/proc/self/exe", "bench_docx", "--benchmark_filter=BM_ReadDocxPeakChild", static_cast<char*>(nullptr));
    _exit(1);
  }
  if (pid > 0) waitpid(pid, nullptr, 0);
  double peak = 0;
  std::ifstream in(output);
  in >> peak;
  std::remove(input.c_str());
  std::remove(output.c_str());
  return peak;
}

// In the process DocxBenchChildReadPeakMb starts: reads the package and writes the peak.
void BM_ReadDocxPeakChild(benchmark::State& state) {
  const char* input = std::getenv("QV_DOCX_PEAK_INPUT");
  const char* output = std::getenv("QV_DOCX_PEAK_OUTPUT");
  for (auto _ : state) {
    if (!input || !output) continue;
    TSuppressMessageBoxes quiet;
    if (std::getenv("QV_DOCX_BODY_TREES")) SetDocxBodyWay(TDocxBodyWay::Trees);
    std::ifstream in(input, std::ios::binary);
    const std::string package((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TDoc read(true);
    if (!LoadDocxFromMemory(read, package)) continue;
    // The peak of this process image (getrusage's peak outlives exec, so it holds the parent's).
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
      if (line.rfind("VmHWM:", 0) == 0) std::ofstream(output) << std::atof(line.c_str() + 6) / 1024.0;
  }
}
BENCHMARK(BM_ReadDocxPeakChild)->Iterations(1);

void BM_ReadDocxPeak(benchmark::State& state) {
  TSuppressMessageBoxes quiet;
  TDocxBenchDocument& document = DocxBenchDocument();
  const std::string package = WriteDocxBenchPackage(*document.Doc);
  TDoc emptyDoc(true);
  TStreamBuilder only;
  only.Run("").Mark();
  SetParagraphs(emptyDoc, {only}, {1, 0, 0, 0});
  const std::string empty = WriteDocxBenchPackage(emptyDoc);
  if (package.empty() || empty.empty()) {
    state.SkipWithError("write failed");
    return;
  }
  double unpacked = 0;
  const TUnpackedZip zip = TUnpackedZip::FromBytes(package, "pkg/");
  for (int32_t i = 0; i < zip.Count(); ++i) unpacked += zip.File(i).UncompressedSize;
  unpacked /= 1 << 20;
  double emptyPeak = 0;
  double peak = 0;
  for (auto _ : state) {
    emptyPeak = DocxBenchChildReadPeakMb(empty);
    peak = DocxBenchChildReadPeakMb(package);
    if (emptyPeak <= 0 || peak <= 0) state.SkipWithError("read failed");
  }
  const double above = peak - emptyPeak;
  state.counters["empty_read_mb"] = emptyPeak;
  state.counters["read_mb"] = peak;
  state.counters["unpacked_mb"] = unpacked;
  state.counters["read_above_empty_mb"] = above;
  if (unpacked > 0) state.counters["vs_unpacked"] = above / unpacked;
}
BENCHMARK(BM_ReadDocxPeak)->Unit(benchmark::kMillisecond)->Iterations(1);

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
