// Hot paths of the byte buffer and the list pool, each beside a standard-library baseline
// measured in the same run.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/List.h"
#include "foundation/Memory.h"

namespace {

constexpr int32_t kBufferBytes = 1 << 20;
constexpr uint8_t kTag[8] = {0x1B, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x1C};

// Text streams grow one 8-byte tag at a time up to 1 MB.
void BM_MemoryAppendTags(benchmark::State& state) {
  for (auto _ : state) {
    qv::TMemory m;
    while (m.Count() < kBufferBytes) m.AppendBuffer(kTag, 8);
    benchmark::DoNotOptimize(m.Data());
  }
  state.SetBytesProcessed(state.iterations() * kBufferBytes);
}
BENCHMARK(BM_MemoryAppendTags);

void BM_VectorAppendTags_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> v;
    while (v.size() < static_cast<size_t>(kBufferBytes)) {
      const size_t old = v.size();
      v.resize(old + 8);
      std::memcpy(v.data() + old, kTag, 8);
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * kBufferBytes);
}
BENCHMARK(BM_VectorAppendTags_Baseline);

// The same with the whole megabyte reserved up front: no growth at all.
void BM_VectorAppendTagsReserved_Baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::vector<uint8_t> v;
    v.reserve(kBufferBytes);
    while (v.size() < static_cast<size_t>(kBufferBytes)) {
      const size_t old = v.size();
      v.resize(old + 8);
      std::memcpy(v.data() + old, kTag, 8);
    }
    benchmark::DoNotOptimize(v.data());
  }
  state.SetBytesProcessed(state.iterations() * kBufferBytes);
}
BENCHMARK(BM_VectorAppendTagsReserved_Baseline);

// A short-lived list: taken from the pool, a few items added, handed back. Eight items
// grow the capacity to 9, so that list gives its block back on release.
void BM_ListPoolChurn(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    qv::TList* list = qv::TList::Acquire();
    for (int i = 0; i < items; ++i) list->AddInt(i);
    benchmark::DoNotOptimize(list->Items());
    list->Release();
  }
}
BENCHMARK(BM_ListPoolChurn)->Arg(3)->Arg(5)->Arg(8);

void BM_VectorNewDelete_Baseline(benchmark::State& state) {
  const int items = static_cast<int>(state.range(0));
  for (auto _ : state) {
    auto* v = new std::vector<void*>;
    for (int i = 0; i < items; ++i) v->push_back(reinterpret_cast<void*>(static_cast<intptr_t>(i)));
    benchmark::DoNotOptimize(v->data());
    delete v;
  }
}
BENCHMARK(BM_VectorNewDelete_Baseline)->Arg(3)->Arg(5)->Arg(8);

}  // namespace
