/*
 * Turns a numeric event into an audible sound. A request goes from Play to PlayEvent, which
 * applies muting, disabled events and the shutdown switch, then picks the user's file, the
 * scheme's sample or a beep. Files and samples meet in PlaySamples, which lets voices overlap
 * until a start fails and from then on hands over to PlaySingle and its one tracked voice. The
 * scheme and the output are both opened on first need, so a plain play request may load a file or
 * show a question.
 */
#include "services/SoundManager.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/Constant.h"
#include "foundation/FileUtils.h"
#include "foundation/MessageBoxes.h"
#include "services/EventSoundNames.h"

namespace qv {

namespace {

// Message-box icon flags.
constexpr uint32_t kIconHand = 0x10;
constexpr uint32_t kIconQuestion = 0x20;
constexpr uint32_t kIconExclamation = 0x30;
constexpr uint32_t kIconAsterisk = 0x40;

// A single-voice play that takes longer than this marks the player as slow.
constexpr int64_t kSlowPlayMs = 99;

// Consulted once more than five voices are held: with five, any event may add a sixth; with six,
// only these may add a seventh.
bool MayStartWhileBusy(int32_t event) {
  return event == seAutosave || event == seMisspelledWord || event == sePowerType || event == seAutocorrect ||
         event == seTypeEndOfLineWarning;
}

int64_t SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

uint32_t MessageEventIconFlag(int32_t event) {
  switch (event) {
    case 1000: return kIconExclamation;
    case 1001: return kIconHand;
    case 1002: return kIconAsterisk;
    case 1003: return kIconQuestion;
    default: return 0;
  }
}

TSoundManager::TSoundManager(TOutputOpener openOutput, THooks hooks, TSettingsStorage* settings)
    : openOutput_(std::move(openOutput)), hooks_(std::move(hooks)), scheme_(std::make_unique<TSoundScheme>()) {
  // PlaySingle calls the clock unchecked, so it must be set here; the other two hooks may stay
  // empty and are tested before use.
  if (!hooks_.ClockMs) hooks_.ClockMs = SteadyMs;
  if (settings) settings_.Load(*settings);
}

TSoundManager::~TSoundManager() {
  // Testing output_ first keeps Output() from opening a device merely to silence it.
  if (output_) Output().StopAll();
  voices_.clear();
  scheme_.reset();
}

platform::sound::ISoundOutput& TSoundManager::Output() {
  if (!output_) {
    if (openOutput_) output_ = openOutput_();
    if (!output_) output_ = platform::sound::MakeNullOutput(hooks_.ClockMs);
  }
  return *output_;
}

void TSoundManager::Play(int32_t event) {
  if (event == seAutosave) repeating_ = event;
  if ((event == seDelete || event == seCopy || event == sePaste || event == seTypeBreak) && hooks_.KeyRepeatCount &&
      hooks_.KeyRepeatCount() >= 2)
    repeating_ = event;
  PlayEvent(event);
}

void TSoundManager::EnsureScheme() {
  if (!schemeLoaded_) LoadScheme();
}

bool TSoundManager::HasSound(int32_t event) {
  // Tested before EnsureScheme, so asking about a disabled event never loads the scheme.
  if (settings_.IsDisabled(event)) return false;
  EnsureScheme();
  return !settings_.GetOverrideFile(event).empty() || scheme_->HasSample(event);
}

bool TSoundManager::TypingSoundsOn() { return !settings_.IsDisabled(seTypeDefaultKey); }

bool TSoundManager::LastPlayFailedAsync() {
  const bool slow = slowPlayer_;
  slowPlayer_ = false;
  return slow;
}

void TSoundManager::DisableEvents(const std::vector<int32_t>& events) {
  for (int32_t event : events) settings_.SetDisabled(event, true);
}

void TSoundManager::DisableAllEvents() {
  settings_.DisabledEvents.clear();
  for (const auto& [id, name] : EventDisplayNames()) settings_.SetDisabled(id, true);
}

void TSoundManager::PlayEvent(int32_t event) {
  if (muted_ > 0 || settings_.IsDisabled(event) || SwitchPresent(swShutDown)) return;
  EnsureScheme();
  const std::string file = settings_.GetOverrideFile(event);
  if (!file.empty()) {
    // The result is ignored: an override file that cannot be played does not fall back to the
    // scheme's sample or the beep.
    PlaySampleFile(file, event);
    return;
  }
  if (const std::vector<uint8_t>* wave = scheme_->GetWave(event)) {
    PlaySampleData(*wave, event);
    return;
  }
  if (const uint32_t flag = MessageEventIconFlag(event); flag && hooks_.MessageBeep) hooks_.MessageBeep(flag);
}

bool TSoundManager::PlaySampleFile(const std::string& file, int32_t event) {
  // 1. A file that does not exist (or is not a plain file of sensible size).
  std::error_code error;
  const std::filesystem::path path(file);
  if (file.empty() || !std::filesystem::is_regular_file(path, error)) return false;
  const uintmax_t size = std::filesystem::file_size(path, error);
  std::vector<uint8_t> bytes;
  if (!error && size <= kMaxWaveFileBytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const bool known = !bytes.empty();
  return PlaySamples(platform::sound::MakeSoundSamples(std::move(bytes)), known, event);
}

bool TSoundManager::PlaySampleData(const std::vector<uint8_t>& wave, int32_t event) {
  return PlaySamples(platform::sound::MakeSoundSamples(wave), true, event);
}

bool TSoundManager::PlaySamples(std::shared_ptr<const platform::sound::TSoundSamples> samples, bool known,
                                int32_t event) {
  (void)known;
  if (voiceMode_) {
    // 2.2 The repeating event's voice still sounding starts nothing; finished voices go.
    for (auto it = voices_.rbegin(); it != voices_.rend();) {
      const bool playing = Output().Playing(it->first);
      // Returning here leaves older voices unvisited, so finished ones among them stay in the map
      // until a later pass.
      if (playing && repeating_ != 0 && it->second == repeating_) return true;
      if (!playing) {
        // A reverse iterator's base is one past its element, hence std::next to erase the right
        // one. With voices 3, 5 and 8 and 5 finished, erase returns 8, and the new reverse
        // iterator stands on 3.
        it = std::make_reverse_iterator(voices_.erase(std::next(it).base()));
        continue;
      }
      ++it;
    }
    // 2.3 With more than five voices only a few events may add another.
    if (voices_.size() > static_cast<size_t>(kBusyVoiceLimit) && !MayStartWhileBusy(event)) return false;
    // 2.4-2.5 The voice.
    if (samples) {
      const uint32_t voice = Output().Start(samples);
      if (voice != 0) {
        voices_[voice] = event;
        // The mark lasts for one successful start; a play refused for too many voices leaves it
        // set.
        repeating_ = 0;
        return true;
      }
    }
    // 2.6 Samples the voices cannot take: single-voice mode for the rest of the run.
    voiceMode_ = false;
    repeating_ = 0;
  }
  // The samples whose voice start just failed get a second try here, after the previous single
  // voice has been stopped.
  return PlaySingle(std::move(samples));
}

bool TSoundManager::PlaySingle(std::shared_ptr<const platform::sound::TSoundSamples> samples) {
  // 3.1 Unless asked not to, the sound still playing stops first.
  if (!noStop_) {
    if (singleVoice_) Output().Stop(singleVoice_);
    singleVoice_ = 0;
  }
  const int64_t start = hooks_.ClockMs();
  const uint32_t voice = samples ? Output().Start(samples) : 0;
  // A start taking 99 ms is not slow, one taking 100 ms is; the flag is set even when no voice
  // started.
  slowPlayer_ = hooks_.ClockMs() - start > kSlowPlayMs;
  if (voice == 0) return false;
  singleVoice_ = voice;
  // Cleared only on success, so a failed start keeps the request for the next sound.
  noStop_ = false;
  return true;
}

void TSoundManager::UnloadScheme() {
  if (singleVoice_) Output().Stop(singleVoice_);
  singleVoice_ = 0;
  // An empty scheme, not null, because Scheme() and HasSound dereference the pointer unchecked.
  scheme_ = std::make_unique<TSoundScheme>();
  schemeLoaded_ = false;
}

void TSoundManager::LoadScheme() {
  UnloadScheme();
  // While the question below is open, PlayEvent returns before EnsureScheme and so cannot begin a
  // second load.
  ++muted_;
  auto scheme = std::make_unique<TSoundScheme>();
  if (!settings_.SchemeFile.empty() && !scheme->Open(settings_.SchemeFile)) {
    std::string text =
        "File \"%s\" is corrupted, or is not a valid data plugin.\rDo you wish to retain this data plugin and "
        "make another attempt later?";
    text.replace(text.find("%s"), 2, settings_.SchemeFile);
    // Answering No forgets the path, which Save then writes out; otherwise it stays for a later
    // load.
    if (ShowMessageBox(text, mkWarning, kButtonsYesNo) == mrNo) settings_.SchemeFile.clear();
    scheme = std::make_unique<TSoundScheme>();
  }
  scheme_ = std::move(scheme);
  // ResumeSounds may have lowered the count meanwhile, and it must not go below zero.
  if (muted_ > 0) --muted_;
  // Set after a failed open too, so the next event does not repeat the question.
  schemeLoaded_ = true;
}

}  // namespace qv
