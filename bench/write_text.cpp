// Writing a 10 MB plain-text document through the writer entry and the output buffer: to a
// file (a safe replacement with its flushes to disk), to memory, and as UTF-16 to memory.
// The baseline is the same bytes handed to the replacement helper in one block, so the
// file figure's ratio to it is the writer's own cost. The memory target keeps its block
// between runs.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "document/model/Document.h"
#include "foundation/AtomicFile.h"
#include "formats/rtf/Loader.h"
#include "formats/rtf/Writer.h"
#include "foundation/MessageBoxes.h"

namespace {

constexpr size_t kTextSize = 10u << 20;

std::string MakeText() {
  std::string text;
  text.reserve(kTextSize);
  const char* words[] = {"lorem ", "ipsum ", "dolor ", "sit ", "amet, ", "consectetur ",
                         "adipiscing ", "elit. "};
  size_t i = 0;
  while (text.size() < kTextSize) {
    text += words[i % 8];
    if (++i % 12 == 0) text += "\r\n";
  }
  text.resize(kTextSize);
  return text;
}

// One document made from the text, shared by the runs.
qv::TDoc& TextDocument() {
  static qv::TDoc* doc = [] {
    static const std::string text = MakeText();
    auto* d = new qv::TDoc(true);
    d->SetFlag(qv::dfFinalParMark, true);
    qv::TDocOpeningOptions options;
    options.Source = qv::lsMemory;
    options.Format = qv::fcPlainText;
    options.Memory = reinterpret_cast<const uint8_t*>(text.data());
    options.Length = static_cast<int32_t>(text.size());
    qv::Load(*d, options);
    return d;
  }();
  return *doc;
}

qv::TDocRange WholeRange(const qv::TDoc& doc) {
  qv::TDocRange r;
  const int32_t last = doc.ParCount() - 1;
  qv::MakeDocRange(0, 0, last, doc.ParLength(last), r);
  return r;
}

std::string TempTarget() {
  char name[] = "/tmp/qv-bench-writeXXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

void BM_ReplaceFileBaseline(benchmark::State& state) {
  const std::string text = MakeText();
  const std::string path = TempTarget();
  for (auto _ : state)
    if (!qv::SaveBytesAtomically(path, text.data(), text.size())) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  unlink(path.c_str());
}
BENCHMARK(BM_ReplaceFileBaseline)->Unit(benchmark::kMillisecond);

void BM_WriteTextFile(benchmark::State& state) {
  qv::TSuppressMessageBoxes quiet;
  qv::TDoc& doc = TextDocument();
  doc.FileName = TempTarget();
  qv::TDocSavingOptions options;
  options.Range = WholeRange(doc);
  options.Format = qv::fcPlainText;
  options.Options = qv::soCopy;
  for (auto _ : state)
    if (qv::Write(doc, options) != 0) state.SkipWithError("write failed");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
  unlink(doc.FileName.c_str());
}
BENCHMARK(BM_WriteTextFile)->Unit(benchmark::kMillisecond);

void BM_WriteTextMemory(benchmark::State& state) {
  qv::TDoc& doc = TextDocument();
  qv::TMemory target;
  qv::TDocSavingOptions options;
  options.ToMemory = true;
  options.Range = WholeRange(doc);
  options.Format = qv::fcPlainText;
  options.Target = &target;
  options.Options = static_cast<uint8_t>(state.range(0));
  for (auto _ : state) {
    // Keeps the block between runs (a count of 0 would free it), so that the figure is the
    // writer's and not the fresh pages of a new 20 MB block.
    target.SetCount(1);
    if (qv::Write(doc, options) != 0) state.SkipWithError("write failed");
    benchmark::DoNotOptimize(target.Count());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTextSize));
}
BENCHMARK(BM_WriteTextMemory)->Arg(0)->Arg(qv::soUtf16)->Unit(benchmark::kMillisecond);

}  // namespace
