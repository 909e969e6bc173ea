// Loading a large generated ini file: 500,000 names in one section and 50,000 sections of
// one name each, names in random order. Reading the file's lines alone (the floor any
// loader pays) is the baseline; the load sorts the sections and names once on top of it.
// BM_MimeAppsRewriteEmptyLines rewrites a mimeapps.list of empty lines (linear: ns_per_line
// flat).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/Settings.h"
#include "foundation/StringLists.h"
#include "platform/desktop/MimeApps.h"

namespace {

const std::string& BigIniFile() {
  static const std::string path = [] {
    char pattern[] = "/tmp/qv-bench-ini-XXXXXX";
    const std::string dir = ::mkdtemp(pattern) ? pattern : "/tmp";
    const std::string file = dir + "/big.ini";
    uint32_t seed = 2024;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    std::ofstream out(file, std::ios::binary);
    out << "[Many]\r\n";
    for (int i = 0; i < 500000; ++i) out << "Name" << next() << "=" << i << "\r\n";
    for (int i = 0; i < 50000; ++i) out << "\r\n[Section" << next() << "]\r\nValue=" << i << "\r\n";
    return file;
  }();
  return path;
}

void BM_IniReadLinesOnly(benchmark::State& state) {
  for (auto _ : state) {
    qv::TStringList lines;
    lines.LoadFromFile(BigIniFile());
    benchmark::DoNotOptimize(lines.GetCount());
  }
}

void BM_IniLoadLargeFile(benchmark::State& state) {
  for (auto _ : state) {
    qv::TIniFile ini(BigIniFile(), qv::TIniFile::kRead);
    benchmark::DoNotOptimize(ini.SectionExists("Many"));
  }
}

BENCHMARK(BM_IniReadLinesOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IniLoadLargeFile)->Unit(benchmark::kMillisecond);

// Taking a MIME type's default in a mimeapps.list of empty lines under its group (a file at
// the reader's size limit holds a million): setting and removing the line rewrite the text
// once each, so the time per line (ns_per_line) stays flat from an eighth of the size to all.
void BM_MimeAppsRewriteEmptyLines(benchmark::State& state) {
  const auto lines = static_cast<size_t>(state.range(0));
  const std::string text = "[Default Applications]\n" + std::string(lines, '\n');
  for (auto _ : state) {
    const std::string set = qv::desktop::WithMimeAppsDefault(text, "application/rtf", "quorvane.desktop;");
    const std::string removed = qv::desktop::WithMimeAppsDefault(set, "application/rtf", "");
    benchmark::DoNotOptimize(removed.size());
  }
  state.counters["ns_per_line"] = benchmark::Counter(
      static_cast<double>(lines) * 1e-9, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MimeAppsRewriteEmptyLines)
    ->Arg(qv::desktop::kMaxMimeAppsBytes / 8 - 24)
    ->Arg(qv::desktop::kMaxMimeAppsBytes / 2 - 24)
    ->Arg(qv::desktop::kMaxMimeAppsBytes - 24)
    ->Unit(benchmark::kMillisecond);

}  // namespace
