// The ALSA output: the library is loaded at run time (a program that never sounds never loads
// it); one audio thread mixes the active voices a 10 ms period at a time and sleeps while
// none is active.
#include <alsa/asoundlib.h>
#include <dlfcn.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "platform/sound/SoundOutput.h"

namespace qv::platform::sound {

namespace {

struct TAlsaLibrary {
  bool Loaded = false;
  decltype(&::snd_pcm_open) Open = nullptr;
  decltype(&::snd_pcm_set_params) SetParams = nullptr;
  decltype(&::snd_pcm_writei) WriteFrames = nullptr;
  decltype(&::snd_pcm_recover) Recover = nullptr;
  decltype(&::snd_pcm_drop) Drop = nullptr;
  decltype(&::snd_pcm_close) Close = nullptr;
};

template <typename F>
bool BindAlsa(void* handle, const char* name, F& function) {
  function = reinterpret_cast<F>(::dlsym(handle, name));
  return function != nullptr;
}

// nullptr when the library or one of its functions is missing (kept open to the end).
const TAlsaLibrary* Alsa() {
  static const TAlsaLibrary library = [] {
    TAlsaLibrary l;
    void* handle = ::dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!handle) return l;
    l.Loaded = BindAlsa(handle, "snd_pcm_open", l.Open) && BindAlsa(handle, "snd_pcm_set_params", l.SetParams) &&
               BindAlsa(handle, "snd_pcm_writei", l.WriteFrames) && BindAlsa(handle, "snd_pcm_recover", l.Recover) &&
               BindAlsa(handle, "snd_pcm_drop", l.Drop) &&
               BindAlsa(handle, "snd_pcm_close", l.Close);
    return l;
  }();
  return library.Loaded ? &library : nullptr;
}

constexpr size_t kPeriodFrames = kMixRate / 100;  // 10 ms
constexpr unsigned kLatencyUs = 60000;

class TAlsaOutput final : public ISoundOutput {
 public:
  TAlsaOutput(const TAlsaLibrary& alsa, snd_pcm_t* pcm) : alsa_(alsa), pcm_(pcm) {
    thread_ = std::thread([this] { Run(); });
  }
  ~TAlsaOutput() override {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      quit_ = true;
      voices_.clear();
    }
    wake_.notify_all();
    thread_.join();
    alsa_.Drop(pcm_);
    alsa_.Close(pcm_);
  }

  uint32_t Start(std::shared_ptr<const TSoundSamples> samples) override {
    if (!samples || !IsPlayablePcm(samples->Wave)) return 0;
    TVoice voice;
    voice.Samples = samples;
    voice.Mix.Pcm = samples->Bytes.data() + samples->Wave.DataOffset;
    voice.Mix.Format = samples->Wave.Format;
    voice.Mix.Frames = samples->Wave.DataSize / samples->Wave.Format.BlockAlign;
    uint32_t id;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      id = next_++;
      if (next_ == 0) next_ = 1;
      voices_[id] = std::move(voice);
    }
    wake_.notify_all();
    return id;
  }
  bool Playing(uint32_t voice) override {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = voices_.find(voice);
    return it != voices_.end() && !it->second.Mix.Finished;
  }
  void Stop(uint32_t voice) override {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.erase(voice);
  }
  void StopAll() override {
    std::lock_guard<std::mutex> lock(mutex_);
    voices_.clear();
  }
  size_t PlayingCount() override {
    std::lock_guard<std::mutex> lock(mutex_);
    size_t n = 0;
    for (const auto& [id, voice] : voices_) n += voice.Mix.Finished ? 0 : 1;
    return n;
  }
  bool Audible() const override { return true; }

 private:
  struct TVoice {
    std::shared_ptr<const TSoundSamples> Samples;  // keeps the PCM alive while it is mixed
    TMixVoice Mix;
  };

  bool AnyActive() const {
    for (const auto& [id, voice] : voices_)
      if (!voice.Mix.Finished) return true;
    return false;
  }

  // The audio thread: a period mixed under the lock (microseconds), written outside it. With
  // no voice left the thread sleeps and the device runs dry; the next write after that meets
  // the underrun, which the recovery clears.
  void Run() {
    int16_t period[2 * kPeriodFrames];
    for (;;) {
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return quit_ || AnyActive(); });
        if (quit_) return;
        std::vector<TMixVoice*> active;
        for (auto& [id, voice] : voices_)
          if (!voice.Mix.Finished) active.push_back(&voice.Mix);
        MixVoices(active.data(), active.size(), period, kPeriodFrames);
      }
      const snd_pcm_sframes_t written = alsa_.WriteFrames(pcm_, period, kPeriodFrames);
      if (written < 0 && alsa_.Recover(pcm_, static_cast<int>(written), 1) == 0)
        alsa_.WriteFrames(pcm_, period, kPeriodFrames);
    }
  }

  const TAlsaLibrary& alsa_;
  snd_pcm_t* pcm_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::map<uint32_t, TVoice> voices_;
  uint32_t next_ = 1;
  bool quit_ = false;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<ISoundOutput> OpenAlsaOutput(const std::string& name) {
  const TAlsaLibrary* alsa = Alsa();
  if (!alsa) return nullptr;
  snd_pcm_t* pcm = nullptr;
  if (alsa->Open(&pcm, name.c_str(), SND_PCM_STREAM_PLAYBACK, 0) < 0 || !pcm) return nullptr;
  if (alsa->SetParams(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, 2, kMixRate, 1, kLatencyUs) < 0) {
    alsa->Close(pcm);
    return nullptr;
  }
  return std::make_unique<TAlsaOutput>(*alsa, pcm);
}

}  // namespace qv::platform::sound
