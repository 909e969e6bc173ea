// Compound files: random 512-byte reads over a 10 MB stream, as the Word reader's walks over
// its formatting pages read, in reads per second (goal: at least 200,000). The stream is read
// through a descriptor of a file on disk (the loader's path) and, as the baseline of the same
// run, from the same bytes held in memory. Besides: committing a file of that stream into
// memory.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/storage/CompoundFile.h"

namespace {

constexpr size_t kCfbBenchStream = 10u * 1024 * 1024;

const std::string& CfbBenchFileBytes() {
  static const std::string bytes = [] {
    std::string data(kCfbBenchStream, '\0');
    uint32_t x = 11;
    for (char& c : data) {
      x = x * 1103515245u + 12345u;
      c = static_cast<char>(x >> 16);
    }
    qv::TCompoundWriter writer;
    writer.CreateStream("WordDocument")->WriteAt(0, data.data(), data.size());
    writer.CreateStream("1Table")->WriteAt(0, data.data(), 3000);
    return writer.CommitToBytes();
  }();
  return bytes;
}

// The file on disk, written once and removed at exit.
struct TCfbBenchFile {
  TCfbBenchFile() {
    char pattern[] = "/tmp/qv-bench-cfb-XXXXXX";
    Fd = mkstemp(pattern);
    Path = pattern;
    const std::string& bytes = CfbBenchFileBytes();
    if (Fd < 0 || ::write(Fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) std::abort();
  }
  ~TCfbBenchFile() {
    ::close(Fd);
    std::remove(Path.c_str());
  }
  int Fd = -1;
  std::string Path;
};

void CfbRandomReads(benchmark::State& state, const qv::TCompoundFile& file) {
  auto stream = file.OpenStream("WordDocument");
  if (!stream) {
    state.SkipWithError("no stream");
    return;
  }
  const uint64_t pages = stream->Size() / 512;
  uint8_t page[512];
  uint32_t x = 5;
  for (auto _ : state) {
    x = x * 1103515245u + 12345u;
    // Whole pages, and every fourth read from an odd offset across two sectors.
    const uint64_t at = (x >> 8) % pages * 512 + ((x & 3) == 0 ? 301 : 0);
    const uint64_t offset = at + 512 <= stream->Size() ? at : at - 512;
    if (stream->Read(offset, page, sizeof page) != qv::TStorageError::None) {
      state.SkipWithError("read failed");
      break;
    }
    benchmark::DoNotOptimize(page);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_CompoundRandomReadsFromFile(benchmark::State& state) {
  static TCfbBenchFile onDisk;
  auto file = qv::TCompoundFile::OpenDescriptor(onDisk.Fd);
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  CfbRandomReads(state, *file);
}
BENCHMARK(BM_CompoundRandomReadsFromFile);

void BM_CompoundRandomReadsFromMemory(benchmark::State& state) {
  auto file = qv::TCompoundFile::OpenBytes(CfbBenchFileBytes());
  if (!file) {
    state.SkipWithError("open failed");
    return;
  }
  CfbRandomReads(state, *file);
}
BENCHMARK(BM_CompoundRandomReadsFromMemory);

void BM_CompoundCommit10MB(benchmark::State& state) {
  const std::string data(kCfbBenchStream, 'x');
  qv::TCompoundWriter writer;
  writer.CreateStream("WordDocument")->WriteAt(0, data.data(), data.size());
  writer.CreateStream("1Table")->WriteAt(0, data.data(), 70000);
  std::string out;
  for (auto _ : state) {
    out.clear();
    const bool ok = writer.Commit([&](const uint8_t* data, size_t n) {
      out.append(reinterpret_cast<const char*>(data), n);
      return true;
    });
    benchmark::DoNotOptimize(out.data());
    if (!ok) state.SkipWithError("commit failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kCfbBenchStream));
}
BENCHMARK(BM_CompoundCommit10MB)->Unit(benchmark::kMillisecond);

}  // namespace
