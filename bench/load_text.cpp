// Loading a 10 MB plain-text file through the loader (detection, the shared input buffer,
// the plain-text reader, the end steps): bytes per second.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "document/model/Document.h"
#include "formats/rtf/Loader.h"
#include "foundation/MessageBoxes.h"

namespace {

// Writes exactly size bytes to a new temporary file and returns its path, which the caller must
// unlink. If no file can be created the result is an empty string; a short write ends the program.
std::string MakeTextFile(size_t size) {
  std::string text;
  text.reserve(size);
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ",
                         "adipiscing ", "elit. "};
  size_t i = 0;
  while (text.size() < size) {
    text += words[i % 8];
    // The count goes up before the test, so a break follows words 12, 24 and so on. As 12 is not a
    // multiple of 8, lines start in turn with "lorem " and "amet, ".
    if (++i % 12 == 0) text += "\r\n";
  }
  // The loop can overshoot by part of a word or break; cutting to size keeps the byte rate in
  // BM_LoadTextFile exact.
  text.resize(size);
  // mkstemp overwrites the six X characters in place, so this must be a writable array.
  char name[] = "/tmp/qv-bench-textXXXXXX";
  const int fd = mkstemp(name);
  if (fd < 0) return {};
  if (write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  close(fd);
  return name;
}

void BM_LoadTextFile(benchmark::State& state) {
  const size_t size = 10u << 20;
  const std::string path = MakeTextFile(size);
  qv::TSuppressMessageBoxes quiet;
  for (auto _ : state) {
    qv::TDoc doc(true);
    qv::TDocOpeningOptions options;
    options.FileName = path;
    options.Format = qv::kFormatDetect;
    if (!qv::Load(doc, options)) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(doc.ParCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
  unlink(path.c_str());
}
BENCHMARK(BM_LoadTextFile)->Unit(benchmark::kMillisecond);

// Gives the reader the format and a buffer, so neither file access nor detection is timed. Lines
// are 27 bytes, so the text ends 14 bytes past 10 MB and the rate uses its real size.
void BM_LoadTextMemory(benchmark::State& state) {
  std::string text;
  while (text.size() < (10u << 20)) text += "lorem ipsum dolor sit amet\n";
  qv::TSuppressMessageBoxes quiet;
  for (auto _ : state) {
    qv::TDoc doc(true);
    qv::TDocOpeningOptions options;
    options.Source = qv::lsMemory;
    options.Format = qv::fcPlainText;
    options.Memory = reinterpret_cast<const uint8_t*>(text.data());
    options.Length = static_cast<int32_t>(text.size());
    qv::Load(doc, options);
    benchmark::DoNotOptimize(doc.ParCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_LoadTextMemory)->Unit(benchmark::kMillisecond);

}  // namespace
