// Sound output: PCM sounds played on several voices at once, each reporting when it has
// finished. The ALSA output mixes the active voices on one audio thread; the null output, used
// when no device opens and in tests, plays nothing and ends each voice after its duration on
// an injected clock. Every call comes from the user-interface thread; the audio thread reads
// only the samples a voice was started with.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sound/Wave.h"

namespace qv::platform::sound {

// The samples of one sound: a WAV image and where its playable PCM is. Shared, never changed
// once handed to an output.
struct TSoundSamples {
  std::vector<uint8_t> Bytes;  // the whole image
  TWaveImage Wave;             // its parsed header (the PCM at Wave.DataOffset)
};

// Makes the shared samples of a WAV image; nullptr when it holds no playable PCM.
std::shared_ptr<const TSoundSamples> MakeSoundSamples(std::vector<uint8_t> bytes);

class ISoundOutput {
 public:
  virtual ~ISoundOutput() = default;
  // Starts a voice; its id (never 0), or 0 when the output cannot play the samples.
  virtual uint32_t Start(std::shared_ptr<const TSoundSamples> samples) = 0;
  // True while the voice still sounds (false for an unknown or finished voice).
  virtual bool Playing(uint32_t voice) = 0;
  // Ends a voice at once, or every voice.
  virtual void Stop(uint32_t voice) = 0;
  virtual void StopAll() = 0;
  // The number of voices still sounding.
  virtual size_t PlayingCount() = 0;
  // False for the null output: nothing is heard.
  virtual bool Audible() const = 0;
};

// The ALSA output on the named PCM ("default", or "null" which plays into nothing): opened on
// first use of the library (loaded at run time); nullptr when the library or the PCM does not
// open.
std::unique_ptr<ISoundOutput> OpenAlsaOutput(const std::string& pcm = "default");

// The null output: each voice ends when its duration has passed on the clock (milliseconds).
std::unique_ptr<ISoundOutput> MakeNullOutput(std::function<int64_t()> clockMs);

// The output the program uses: ALSA's default PCM, else the null output on the steady clock.
std::unique_ptr<ISoundOutput> OpenSoundOutput();

// ---- Mixing (used by the ALSA output's audio thread; public for tests and benchmarks) ----

// The mixer's output: interleaved stereo signed 16-bit frames at this rate.
inline constexpr uint32_t kMixRate = 44100;

// One voice as the mixer sees it: its PCM and the position reached, in source frames with 32
// fractional bits.
struct TMixVoice {
  const uint8_t* Pcm = nullptr;
  size_t Frames = 0;
  TWaveFormat Format;
  uint64_t Position = 0;
  bool Finished = false;
};

// Mixes the voices into frames of stereo output (which is overwritten), each voice resampled
// linearly to kMixRate, 8-bit samples centred, mono put on both channels, the sum clipped. A
// voice whose samples run out is marked finished.
void MixVoices(TMixVoice* const* voices, size_t count, int16_t* out, size_t frames);

}  // namespace qv::platform::sound
