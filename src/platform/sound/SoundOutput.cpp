/*
 * Checks WAV bytes into shared samples, mixes voices into 16-bit stereo frames, and supplies the
 * silent output that takes over when no ALSA device opens. A voice's progress lives in its
 * TMixVoice, so successive mixing calls carry on from the stored position until the voice is
 * marked finished. The silent output mixes nothing: it keeps an end time for each voice and
 * compares it with its clock when a caller asks.
 */
#include "platform/sound/SoundOutput.h"

#include <algorithm>
#include <chrono>
#include <map>

namespace qv::platform::sound {

std::shared_ptr<const TSoundSamples> MakeSoundSamples(std::vector<uint8_t> bytes) {
  auto samples = std::make_shared<TSoundSamples>();
  // Parsing can come before the move because Wave holds offsets, not pointers, and these stay true
  // for the moved bytes.
  samples->Wave = ParseWave(bytes.data(), bytes.size());
  if (!IsPlayablePcm(samples->Wave)) return nullptr;
  samples->Bytes = std::move(bytes);
  return samples;
}

namespace {

// One source frame's left and right samples as signed 16-bit values.
inline void SourceFrame(const TMixVoice& v, size_t frame, int32_t& left, int32_t& right) {
  const size_t block = v.Format.BlockAlign;
  const uint8_t* p = v.Pcm + frame * block;
  if (v.Format.BitsPerSample == 8) {
    // Unsigned 8-bit samples have silence at 128, so 0 becomes -32768, 128 becomes 0 and 255
    // becomes 32512.
    left = (int32_t{p[0]} - 128) << 8;
    right = v.Format.Channels == 2 ? (int32_t{p[1]} - 128) << 8 : left;
  } else {
    left = static_cast<int16_t>(static_cast<uint16_t>(p[0] | p[1] << 8));
    right = v.Format.Channels == 2 ? static_cast<int16_t>(static_cast<uint16_t>(p[2] | p[3] << 8)) : left;
  }
}

}  // namespace

void MixVoices(TMixVoice* const* voices, size_t count, int16_t* out, size_t frames) {
  // Sums in 32 bits, clipped once at the end.
  int32_t sums[2 * 512];
  size_t done = 0;
  while (done < frames) {
    const size_t chunk = std::min<size_t>(frames - done, 512);
    std::fill(sums, sums + 2 * chunk, 0);
    for (size_t i = 0; i < count; ++i) {
      TMixVoice& v = *voices[i];
      if (v.Finished || !v.Pcm || v.Frames == 0 || v.Format.SamplesPerSecond == 0) {
        v.Finished = true;
        continue;
      }
      // Source frames to advance per output frame, in 32.32 fixed point: 22050 samples a second
      // give 2^31, half a frame, so a source frame spans two output frames.
      const uint64_t step = (uint64_t{v.Format.SamplesPerSecond} << 32) / kMixRate;
      for (size_t k = 0; k < chunk; ++k) {
        const size_t frame = static_cast<size_t>(v.Position >> 32);
        // Tested before the frame is read, so a voice whose last frame ends the buffer is marked
        // at the next call.
        if (frame >= v.Frames) {
          v.Finished = true;
          break;
        }
        int32_t l0, r0;
        SourceFrame(v, frame, l0, r0);
        int32_t l = l0, r = r0;
        const uint32_t fraction = static_cast<uint32_t>(v.Position) >> 16;  // 16 bits
        // The last frame has no successor to blend with and is held as it is.
        if (fraction != 0 && frame + 1 < v.Frames) {
          int32_t l1, r1;
          SourceFrame(v, frame + 1, l1, r1);
          // The difference and the fraction can each reach 65535, a product too large for 32 bits.
          l += static_cast<int32_t>((int64_t{l1 - l0} * fraction) >> 16);
          r += static_cast<int32_t>((int64_t{r1 - r0} * fraction) >> 16);
        }
        sums[2 * k] += l;
        sums[2 * k + 1] += r;
        v.Position += step;
      }
    }
    for (size_t k = 0; k < 2 * chunk; ++k)
      out[2 * done + k] = static_cast<int16_t>(std::clamp(sums[k], -32768, 32767));
    done += chunk;
  }
}

namespace {

class TNullOutput final : public ISoundOutput {
 public:
  explicit TNullOutput(std::function<int64_t()> clock) : clock_(std::move(clock)) {}
  uint32_t Start(std::shared_ptr<const TSoundSamples> samples) override {
    if (!samples || !IsPlayablePcm(samples->Wave)) return 0;
    const uint32_t id = next_++;
    // Zero reports a failed start, so the counter skips it on wrapping.
    if (next_ == 0) next_ = 1;
    ends_[id] = clock_() + WaveDurationMs(samples->Wave);
    return id;
  }
  bool Playing(uint32_t voice) override {
    const auto it = ends_.find(voice);
    if (it == ends_.end()) return false;
    if (clock_() < it->second) return true;
    ends_.erase(it);
    return false;
  }
  void Stop(uint32_t voice) override { ends_.erase(voice); }
  void StopAll() override { ends_.clear(); }
  size_t PlayingCount() override {
    const int64_t now = clock_();
    // Sweeps out expired voices, including those Playing was never asked about.
    for (auto it = ends_.begin(); it != ends_.end();) it = now < it->second ? std::next(it) : ends_.erase(it);
    return ends_.size();
  }
  bool Audible() const override { return false; }

 private:
  std::function<int64_t()> clock_;
  std::map<uint32_t, int64_t> ends_;
  uint32_t next_ = 1;
};

}  // namespace

std::unique_ptr<ISoundOutput> MakeNullOutput(std::function<int64_t()> clockMs) {
  return std::make_unique<TNullOutput>(std::move(clockMs));
}

std::unique_ptr<ISoundOutput> OpenSoundOutput() {
  if (std::unique_ptr<ISoundOutput> alsa = OpenAlsaOutput()) return alsa;
  return MakeNullOutput([] {
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now().time_since_epoch())
                                    .count());
  });
}

}  // namespace qv::platform::sound
