// Sound schemes (".qvz" data-plugin files of named, compressed WAV samples) and the sound
// settings: the scheme file, the events switched off and the WAV files that override single
// events, kept under their own settings key path.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/DataPlugin.h"

namespace qv {

class TSettingsStorage;

// The most bytes one "WAVE" element may inflate to: more is cut off there.
inline constexpr size_t kMaxSchemeWaveBytes = 32u * 1024 * 1024;

class TSoundScheme {
 public:
  // An empty, valid scheme.
  TSoundScheme() = default;
  ~TSoundScheme();
  TSoundScheme(const TSoundScheme&) = delete;
  TSoundScheme& operator=(const TSoundScheme&) = delete;

  // Opens the file (its name resolved through ResolveDataPluginPath) and reads every "SOUND"
  // element; false, with the container's messages, when it cannot be opened or read. The
  // scheme is valid only after a successful open.
  bool Open(const std::string& fileName);
  // The flat entry: the same over bytes the caller keeps alive, without messages.
  bool OpenBytes(const uint8_t* data, size_t size);

  bool Valid() const { return valid_; }
  const std::string& FileName() const { return fileName_; }
  bool HasSample(int32_t event) const;
  // The event's WAV image, inflated on first use (at most kMaxSchemeWaveBytes; a damaged
  // stream keeps what inflated before the damage); nullptr when the scheme has none.
  const std::vector<uint8_t>* GetWave(int32_t event);
  // The samples' events in file order (-1 for a name not in the table or a missing "WAVE").
  std::vector<int32_t> SampleEvents() const;

 private:
  struct TSample {
    int32_t Event = -1;
    const TDPElement* Wave = nullptr;  // in the plugin's lists
    std::unique_ptr<TDPElementList> Elements;
    bool Inflated = false;
    std::vector<uint8_t> Data;
  };
  bool ReadSamples();
  TSample* Find(int32_t event);

  TDataPlugin plugin_;
  std::vector<std::unique_ptr<TSample>> samples_;
  std::string fileName_;
  bool valid_ = true;
};

class TSoundSettings {
 public:
  std::string SchemeFile;
  std::vector<int32_t> DisabledEvents;
  std::vector<std::pair<int32_t, std::string>> Overrides;  // event id, WAV file

  // The settings key path the sound settings live under instead of the program's own.
  static const char* const kKeyPath;

  // Reads and writes the three sections; both put the store's key path back afterwards.
  void Load(TSettingsStorage& store);
  void Save(TSettingsStorage& store) const;

  bool IsDisabled(int32_t event) const;
  void SetDisabled(int32_t event, bool disabled);
  // The override file of the event ("" when none): 12000..12450 use 12000's, 13100 13000's.
  std::string GetOverrideFile(int32_t event) const;
  // The override stored for exactly this id ("" when none).
  std::string ExactOverrideFile(int32_t event) const;
  // Replaces (or with "" removes) the override stored for exactly this id.
  void SetOverrideFile(int32_t event, const std::string& file);

  bool operator==(const TSoundSettings&) const = default;
};

}  // namespace qv
