// The document cipher: deriving a password key (2049 keyed hashes), and enciphering and
// deciphering 10 MB through the cascade as the writer and the loader do, in 64 KB blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "formats/rtf/Encrypt.h"

namespace {

constexpr size_t kTenMB = 10u * 1024 * 1024;
constexpr size_t kBlock = 65536;

void BM_DerivePasswordKey(benchmark::State& state) {
  const std::string password = "a password of ordinary length";
  uint8_t key[16];
  for (auto _ : state) {
    qv::EncryptionManager().DerivePasswordKey(
        {reinterpret_cast<const uint8_t*>(password.data()), password.size()}, key);
    benchmark::DoNotOptimize(key);
  }
}
BENCHMARK(BM_DerivePasswordKey)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> TenMB() {
  std::vector<uint8_t> data(kTenMB);
  uint32_t x = 7;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<uint8_t>(x >> 16);
  }
  return data;
}

void BM_Encipher10MB(benchmark::State& state) {
  std::vector<uint8_t> data = TenMB();
  const uint8_t key1[16] = {1, 2, 3}, key2[16] = {4, 5, 6};
  for (auto _ : state) {
    qv::TCascadeCipher cipher;
    cipher.SetKeys(key1, key2);
    for (size_t at = 0; at < data.size(); at += kBlock) cipher.Encrypt(data.data() + at, kBlock);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTenMB));
}
BENCHMARK(BM_Encipher10MB)->Unit(benchmark::kMillisecond);

void BM_Decipher10MB(benchmark::State& state) {
  std::vector<uint8_t> data = TenMB();
  const uint8_t key1[16] = {1, 2, 3}, key2[16] = {4, 5, 6};
  for (auto _ : state) {
    qv::TCascadeCipher cipher;
    cipher.SetKeys(key1, key2);
    for (size_t at = 0; at < data.size(); at += kBlock) cipher.Decrypt(data.data() + at, kBlock);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kTenMB));
}
BENCHMARK(BM_Decipher10MB)->Unit(benchmark::kMillisecond);

}  // namespace
