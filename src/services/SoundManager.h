// The sound manager: whether and what an event sounds like (the scheme's sample, a WAV file
// the user chose for the event, or for message boxes the system's beep) and the voices that
// play it. One instance, installed as the event-sound service at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/EventSounds.h"
#include "foundation/OptionsHolder.h"
#include "platform/sound/SoundOutput.h"
#include "services/SoundScheme.h"

namespace qv {

class TSoundManager final : public IEventSounds, public ISettingsWriter {
 public:
  struct THooks {
    // The system's beep for a message-box icon flag (when a message kind has no sample).
    std::function<void(uint32_t iconFlag)> MessageBeep;
    // The active document window's key repeat count (0 without one).
    std::function<int32_t()> KeyRepeatCount;
    // Milliseconds on a steady clock: times the single-voice play for the slow-player flag.
    std::function<int64_t()> ClockMs;
  };

  // Events that may still start while more than five voices sound.
  static constexpr int32_t kBusyVoiceLimit = 5;
  // WAV files larger than this are not played.
  static constexpr uintmax_t kMaxWaveFileBytes = 64u * 1024 * 1024;

  using TOutputOpener = std::function<std::unique_ptr<platform::sound::ISoundOutput>()>;

  // openOutput makes the sound output on the first sound (nullptr or an empty result: the
  // null output); settings: the store the sound settings are read from (nullptr: none are).
  TSoundManager(TOutputOpener openOutput, THooks hooks, TSettingsStorage* settings);
  ~TSoundManager() override;
  TSoundManager(const TSoundManager&) = delete;
  TSoundManager& operator=(const TSoundManager&) = delete;

  // ---- IEventSounds ----
  // AUTOSAVE always, and DELETE, COPY, PASTE and TYPE_BREAK on a key repeat of 2 or more,
  // become the repeating event first; then PlayEvent.
  void Play(int32_t event) override;
  bool HasSound(int32_t event) override;
  bool TypingSoundsOn() override;
  int32_t RepeatingSound() override { return repeating_; }
  void SetRepeatingSound(int32_t event) override { repeating_ = event; }
  // The slow-player flag; reading it clears it.
  bool LastPlayFailedAsync() override;
  bool DirectSoundAvailable() override { return voiceMode_; }
  void SuspendSounds() override { ++muted_; }
  void ResumeSounds() override {
    if (muted_ > 0) --muted_;
  }
  void DisableEvents(const std::vector<int32_t>& events) override;
  void DisableAllEvents() override;

  // ---- ISettingsWriter: the sound settings, written with the other settings at exit ----
  void Save(TSettingsStorage& store) override { settings_.Save(store); }

  // ---- The manager ----
  // Nothing while muted, for a disabled event or under the "ShutDown" switch; else the
  // override file, the scheme's sample, or the message beep for the four message kinds.
  void PlayEvent(int32_t event);
  // Starts the file's or the WAV image's sound for the event; true when it started (or when
  // the repeating event's voice still sounds).
  bool PlaySampleFile(const std::string& file, int32_t event);
  bool PlaySampleData(const std::vector<uint8_t>& wave, int32_t event);
  // Frees the scheme (stopping a single-voice sound) and loads the settings' scheme, asking
  // about an invalid file; the run goes on with an empty scheme then.
  void LoadScheme();
  void UnloadScheme();
  bool SchemeLoaded() const { return schemeLoaded_; }
  TSoundScheme& Scheme() { return *scheme_; }
  TSoundSettings& Settings() { return settings_; }
  // The next single-voice sound must not cut off the one still playing.
  void SetNoStopRequest(bool on) { noStop_ = on; }
  bool NoStopRequest() const { return noStop_; }
  int32_t MuteCount() const { return muted_; }
  // The voices not yet freed (some may have finished).
  size_t VoiceCount() const { return voices_.size(); }
  // The output, opened on first use.
  platform::sound::ISoundOutput& Output();

 private:
  bool PlaySamples(std::shared_ptr<const platform::sound::TSoundSamples> samples, bool known, int32_t event);
  bool PlaySingle(std::shared_ptr<const platform::sound::TSoundSamples> samples);
  void EnsureScheme();

  TOutputOpener openOutput_;
  std::unique_ptr<platform::sound::ISoundOutput> output_;
  THooks hooks_;
  TSoundSettings settings_;
  std::unique_ptr<TSoundScheme> scheme_;
  std::map<uint32_t, int32_t> voices_;  // voice id -> event, in start order by id
  uint32_t singleVoice_ = 0;
  int32_t muted_ = 0;
  int32_t repeating_ = 0;
  bool schemeLoaded_ = false;
  bool voiceMode_ = true;
  bool noStop_ = false;
  bool slowPlayer_ = false;
};

// The message-box icon flag of a message event (1000-1003), or 0.
uint32_t MessageEventIconFlag(int32_t event);

}  // namespace qv
