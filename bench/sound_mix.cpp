// One 10 ms period of the sound output's mixer with eight voices (16-bit stereo at 22,050 a
// second, resampled to the output rate), the work the audio thread does per period. Goal: well
// under 1 ms, since a late period is heard as a click.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/sound/SoundOutput.h"

namespace {

void BM_MixEightVoices(benchmark::State& state) {
  using namespace qv::platform::sound;
  constexpr size_t kFrames = 22050 * 10;  // ten seconds of source
  std::vector<uint8_t> pcm(kFrames * 4);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<uint8_t>(i * 37);
  std::vector<TMixVoice> voices(8);
  std::vector<TMixVoice*> pointers;
  for (TMixVoice& v : voices) {
    v.Pcm = pcm.data();
    v.Frames = kFrames;
    v.Format.Tag = 1;
    v.Format.Channels = 2;
    v.Format.SamplesPerSecond = 22050;
    v.Format.BlockAlign = 4;
    v.Format.BitsPerSample = 16;
    pointers.push_back(&v);
  }
  int16_t out[2 * kMixRate / 100];
  for (auto _ : state) {
    for (TMixVoice& v : voices)
      if (v.Finished) {
        v.Finished = false;
        v.Position = 0;
      }
    MixVoices(pointers.data(), pointers.size(), out, kMixRate / 100);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_MixEightVoices)->Unit(benchmark::kMicrosecond);

}  // namespace
