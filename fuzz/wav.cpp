// Reads arbitrary bytes as a WAV image and mixes what it holds for a few periods. No crash, no
// hang, no read outside the bytes; the samples' place always lies inside them.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/sound/SoundOutput.h"
#include "platform/sound/Wave.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace qv::platform::sound;
  const TWaveImage image = ParseWave(data, size);
  if (image.DataSize > 0 && (image.DataOffset > size || image.DataSize > size - image.DataOffset)) std::abort();
  if (image.FormatChunk.size() > kMaxWaveFormatChunk) std::abort();
  auto samples = MakeSoundSamples(std::vector<uint8_t>(data, data + size));
  if (!samples) return 0;
  TMixVoice voice;
  voice.Pcm = samples->Bytes.data() + samples->Wave.DataOffset;
  voice.Format = samples->Wave.Format;
  voice.Frames = samples->Wave.DataSize / samples->Wave.Format.BlockAlign;
  TMixVoice* voices[] = {&voice};
  int16_t out[2 * 441];
  for (int period = 0; period < 4 && !voice.Finished; ++period) MixVoices(voices, 1, out, 441);
  return 0;
}
