// Reads arbitrary bytes as the stored hot-key overrides ("HotKeyOverridesEx"), then looks keys
// up, lists a command's keys, removes and replaces records. No crash, no read past the block:
// a record whose key list does not fit ends the walk. The same bytes as the stored settings
// (the overrides and, as text, the complex-command and symbol lists) are read, written, read
// and written again: the second write must equal the first.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "foundation/Settings.h"
#include "shell/HotKeyManager.h"

namespace {

// Settings kept in memory, by section and name.
class THotKeyFuzzStore final : public qv::TSettingsStorage {
 public:
  bool SectionExists(const std::string& name) override {
    const std::string prefix = name + "\\";
    const auto it = values.lower_bound(prefix);
    return it != values.end() && it->first.compare(0, prefix.size(), prefix) == 0;
  }
  void OpenSection(const std::string& name) override { section_ = name; }
  bool ReadBool(const std::string& name, bool defaultValue) override {
    const auto it = values.find(Key(name));
    return it == values.end() ? defaultValue : it->second == "1";
  }
  int32_t ReadInteger(const std::string& name, int32_t minimum, int32_t maximum, int32_t defaultValue) override {
    const auto it = values.find(Key(name));
    if (it == values.end()) return defaultValue;
    const long long v = std::strtoll(it->second.c_str(), nullptr, 10);
    return static_cast<int32_t>(v < minimum ? minimum : v > maximum ? maximum : v);
  }
  std::string ReadString(const std::string& name, const std::string& defaultValue) override {
    const auto it = values.find(Key(name));
    return it == values.end() ? defaultValue : it->second;
  }
  void WriteBool(const std::string& name, bool value) override { values[Key(name)] = value ? "1" : "0"; }
  void WriteInteger(const std::string& name, int32_t value) override { values[Key(name)] = std::to_string(value); }
  void WriteString(const std::string& name, const std::string& value) override { values[Key(name)] = value; }

  std::map<std::string, std::string> values;

 private:
  std::string Key(const std::string& name) const { return section_ + "\\" + name; }
  std::string section_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static qv::THotKeyManager keys;
  if (size > (1u << 20)) return 0;
  keys.Overrides().SetContent(data, static_cast<int32_t>(size));
  const uint32_t probes[] = {0x005304, 0x007100, 0x004B04, 0, 0xFFFFFFFF};
  for (uint32_t code : probes) keys.FindCommand(code);
  const int32_t first = size >= 4 ? static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 |
                                                         static_cast<uint32_t>(data[3]) << 24)
                                  : 180;
  const std::vector<uint32_t> found = keys.GetCommandKeys(first);
  keys.RemoveOverride(first);
  keys.SetCommandKeys(180, found.size() > 8 ? std::vector<uint32_t>(found.begin(), found.begin() + 8) : found);
  keys.FindCommand(0x007100);

  // Write, read, write again.
  THotKeyFuzzStore stored;
  stored.OpenSection("General");
  stored.WriteBinary("HotKeyOverridesEx", data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  for (int32_t k = 0; k < qv::kComplexCommandKinds; ++k) {
    stored.OpenSection("General");
    stored.WriteString("ComplexCmdHotKeys" + std::to_string(k), text);
  }
  stored.OpenSection("General");
  stored.WriteString("SymbolHotKeys", text);
  keys.LoadSettings(stored);
  THotKeyFuzzStore writtenOnce;
  keys.Save(writtenOnce);
  keys.LoadSettings(writtenOnce);
  THotKeyFuzzStore writtenAgain;
  keys.Save(writtenAgain);
  if (writtenAgain.values != writtenOnce.values) std::abort();
  return 0;
}
