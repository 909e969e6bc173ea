// Loading a large generated ini file: 500,000 names in one section and 50,000 sections of
// one name each, names in random order. Reading the file's lines alone (the floor any
// loader pays) is the baseline; the load sorts the sections and names once on top of it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "foundation/Settings.h"
#include "foundation/StringLists.h"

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

}  // namespace
