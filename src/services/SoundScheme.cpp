/*
 * Reads sound schemes out of a data-plugin container and keeps the user's sound choices in a
 * settings store. Opening a scheme only collects the samples and the event each one belongs to;
 * the compressed WAV bytes stay in the container until GetWave is first asked for them, and the
 * result is then kept in the sample. The samples refer back to the plugin object, so they are
 * dropped before another container is opened. The settings half loads and saves its lists under a
 * temporarily swapped key path, and its lookups work on those lists in memory.
 */
#include "services/SoundScheme.h"

#include <zlib.h>

#include <algorithm>

#include "foundation/Exceptions.h"
#include "foundation/Settings.h"
#include "foundation/Streams.h"
#include "services/EventSoundNames.h"

namespace qv {

// ---- TSoundScheme ----

TSoundScheme::~TSoundScheme() = default;

bool TSoundScheme::Open(const std::string& fileName) {
  // The old samples go first because their element lists were built over plugin_, which the next
  // step reopens.
  samples_.clear();
  fileName_ = ResolveDataPluginPath(fileName);
  valid_ = plugin_.Open(fileName_, kSoundSchemeMagic) && ReadSamples();
  return valid_;
}

bool TSoundScheme::OpenBytes(const uint8_t* data, size_t size) {
  samples_.clear();
  // Bytes have no file behind them, so the name of an earlier Open must not linger.
  fileName_.clear();
  valid_ = plugin_.OpenBytes(data, size, kSoundSchemeMagic) && ReadSamples();
  return valid_;
}

bool TSoundScheme::ReadSamples() {
  TDPElementList* top = plugin_.Elements();
  if (!top) return false;
  try {
    for (int32_t i = 0; i < top->Count(); ++i) {
      TDPElement& element = top->Item(i);
      if (element.Name != "SOUND") continue;
      auto sample = std::make_unique<TSample>();
      sample->Elements = std::make_unique<TDPElementList>(element.DataStart, element.DataEnd, &plugin_);
      sample->Wave = sample->Elements->FindElement("WAVE");
      const std::string name = sample->Elements->ReadString("EVENT", std::string());
      // A sample without "WAVE" gets -1 whatever its name says. Find refuses negative ids, so
      // GetWave can use Wave without testing it for null.
      sample->Event = sample->Wave ? FindEventId(name) : -1;
      samples_.push_back(std::move(sample));
    }
  } catch (const EAbort&) {
    // A list that breaks off halfway is dropped whole, so a failed open leaves no samples behind.
    samples_.clear();
    return false;
  }
  return true;
}

TSoundScheme::TSample* TSoundScheme::Find(int32_t event) {
  // -1 marks samples that cannot be played, and several can carry it, so a negative id must never
  // match.
  if (!valid_ || event < 0) return nullptr;
  // The last sample naming an event is the one that plays.
  for (auto it = samples_.rbegin(); it != samples_.rend(); ++it)
    if ((*it)->Event == event) return it->get();
  return nullptr;
}

bool TSoundScheme::HasSample(int32_t event) const {
  // Find changes nothing; it is non-const only because GetWave needs a sample it can fill.
  return const_cast<TSoundScheme*>(this)->Find(event) != nullptr;
}

std::vector<int32_t> TSoundScheme::SampleEvents() const {
  std::vector<int32_t> out;
  for (const auto& sample : samples_) out.push_back(sample->Event);
  return out;
}

const std::vector<uint8_t>* TSoundScheme::GetWave(int32_t event) {
  TSample* sample = Find(event);
  if (!sample) return nullptr;
  if (sample->Inflated) return &sample->Data;
  // Set before the work, so a failed read or damaged stream is not tried again: later calls return
  // the same empty or partial Data.
  sample->Inflated = true;
  // Read the compressed bytes, then inflate 16 KB at a time up to the limit; damage stops
  // the inflation and keeps what came before it.
  std::vector<uint8_t> packed(static_cast<size_t>(std::max(0, sample->Wave->DataSize())));
  try {
    if (!packed.empty() && sample->Wave->ReadData(packed.data()) != static_cast<int32_t>(packed.size()))
      return &sample->Data;
  } catch (const EAbort&) {
    return &sample->Data;
  }
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return &sample->Data;
  z.next_in = packed.data();
  z.avail_in = static_cast<uInt>(packed.size());
  uint8_t chunk[16384];
  for (;;) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    const int rc = inflate(&z, Z_NO_FLUSH);
    const size_t made = sizeof chunk - z.avail_out;
    // The room left under the limit. With 10000 bytes left and a full chunk of 16384, only 10000
    // are added and the loop ends.
    const size_t room = kMaxSchemeWaveBytes - sample->Data.size();
    sample->Data.insert(sample->Data.end(), chunk, chunk + std::min(made, room));
    // A normal end of stream is not Z_OK either, so it leaves here too, after its last bytes were
    // added above.
    if (rc != Z_OK || made > room || sample->Data.size() >= kMaxSchemeWaveBytes) break;
    if (made == 0 && z.avail_in == 0) break;
  }
  inflateEnd(&z);
  return &sample->Data;
}

// ---- TSoundSettings ----

const char* const TSoundSettings::kKeyPath = "\\Software\\Quorvane Word Processor\\Sounds\\";

namespace {

// Swaps the store's key path for the sound settings' one for a scope.
class TSoundKeyPath {
 public:
  explicit TSoundKeyPath(TSettingsStorage& store) : store_(store), saved_(store.KeyPrefix()) {
    store.SetKeyPrefix(TSoundSettings::kKeyPath);
  }
  // Runs on an exception as well, so the store never stays on the sound settings' path.
  ~TSoundKeyPath() { store_.SetKeyPrefix(saved_); }
  TSoundKeyPath(const TSoundKeyPath&) = delete;
  TSoundKeyPath& operator=(const TSoundKeyPath&) = delete;

 private:
  TSettingsStorage& store_;
  std::string saved_;
};

// Counts read from the store: no more entries than a settings section can sensibly hold.
constexpr int32_t kMaxSoundEntries = 100000;

}  // namespace

void TSoundSettings::Load(TSettingsStorage& store) {
  const TSoundKeyPath path(store);
  store.OpenSection("General Settings");
  SchemeFile = store.ReadString("SoundScheme", std::string());
  DisabledEvents.clear();
  store.OpenSection("Disabled Events");
  const int32_t disabled = store.ReadInteger("Count", 0, kMaxSoundEntries, 0);
  for (int32_t i = 0; i < disabled; ++i) {
    const int32_t event = store.ReadInteger(std::to_string(i), 0, INT32_MAX, -1);
    // SetDisabled skips ids already listed, so repeated entries in the store collapse into one.
    if (event >= 0) SetDisabled(event, true);
  }
  Overrides.clear();
  store.OpenSection("Overrides");
  const int32_t overrides = store.ReadInteger("Count", 0, kMaxSoundEntries, 0);
  for (int32_t i = 0; i < overrides; ++i) {
    const int32_t event = store.ReadInteger(std::to_string(i), INT32_MIN, INT32_MAX, -1);
    const std::string file = store.ReadString("Wav" + std::to_string(i), std::string());
    if (!file.empty()) Overrides.emplace_back(event, file);
  }
}

void TSoundSettings::Save(TSettingsStorage& store) const {
  const TSoundKeyPath path(store);
  store.OpenSection("General Settings");
  store.WriteString("SoundScheme", SchemeFile);
  store.OpenSection("Disabled Events");
  // Load reads only indexes below Count, so Count must match the entries written after it.
  store.WriteInteger("Count", static_cast<int32_t>(DisabledEvents.size()));
  for (size_t i = 0; i < DisabledEvents.size(); ++i) store.WriteInteger(std::to_string(i), DisabledEvents[i]);
  store.OpenSection("Overrides");
  store.WriteInteger("Count", static_cast<int32_t>(Overrides.size()));
  for (size_t i = 0; i < Overrides.size(); ++i) {
    store.WriteInteger(std::to_string(i), Overrides[i].first);
    store.WriteString("Wav" + std::to_string(i), Overrides[i].second);
  }
}

bool TSoundSettings::IsDisabled(int32_t event) const {
  return std::find(DisabledEvents.begin(), DisabledEvents.end(), event) != DisabledEvents.end();
}

void TSoundSettings::SetDisabled(int32_t event, bool disabled) {
  const auto it = std::find(DisabledEvents.begin(), DisabledEvents.end(), event);
  if (disabled && it == DisabledEvents.end()) DisabledEvents.push_back(event);
  if (!disabled && it != DisabledEvents.end()) DisabledEvents.erase(it);
}

std::string TSoundSettings::ExactOverrideFile(int32_t event) const {
  // The first entry wins if the store held the same id twice.
  for (const auto& [id, file] : Overrides)
    if (id == event) return file;
  return std::string();
}

std::string TSoundSettings::GetOverrideFile(int32_t event) const {
  // The whole range of typing keys shares one entry, so an override stored under another id of the
  // range is reached only through ExactOverrideFile.
  if (event >= seTypeDefaultKey && event <= seTypeKeysLast) event = seTypeDefaultKey;
  if (event == seMouseDoubleClick) event = seMouseClick;
  return ExactOverrideFile(event);
}

void TSoundSettings::SetOverrideFile(int32_t event, const std::string& file) {
  // Removes every entry of the id, including duplicates that came from the store, so at most one
  // is left. An empty file name therefore just deletes the override.
  Overrides.erase(std::remove_if(Overrides.begin(), Overrides.end(),
                                 [event](const auto& entry) { return entry.first == event; }),
                  Overrides.end());
  if (!file.empty()) Overrides.emplace_back(event, file);
}

}  // namespace qv
