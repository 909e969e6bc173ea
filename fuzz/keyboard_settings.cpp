// Reads arbitrary bytes as the keyboard layout list (the setting or the environment variable)
// and as a settings file holding the layout setting and the language history. Every entry
// parsed must be a well-formed name that formats and parses back to itself; the history
// holds at most eight distinct languages. No crash, no hang.
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "document/model/Languages.h"
#include "foundation/Settings.h"
#include "platform/keyboard/Keyboard.h"

namespace {

const std::string& IniPath() {
  static const std::string path = [] {
    char pattern[] = "/tmp/qv-fuzz-keyboard-XXXXXX";
    std::string d = mkdtemp(pattern) ? pattern : "/tmp";
    return d + "/keyboard.ini";
  }();
  return path;
}

void CheckLayouts(const std::string& text) {
  const std::vector<qv::TXkbLayoutName> layouts = qv::ParseLayoutList(text);
  if (layouts.size() > qv::kMaxLayoutEntries) __builtin_trap();
  for (const qv::TXkbLayoutName& name : layouts) {
    if (name.Layout.empty() || name.Layout.size() > qv::kMaxLayoutNameLength ||
        name.Variant.size() > qv::kMaxLayoutNameLength)
      __builtin_trap();
    const std::vector<qv::TXkbLayoutName> again = qv::ParseLayoutList(qv::FormatLayoutName(name));
    if (again.size() != 1 || !(again[0] == name)) __builtin_trap();
    (void)qv::LanguageOfXkbLayout(name);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  CheckLayouts(bytes);

  std::ofstream(IniPath(), std::ios::binary | std::ios::trunc) << bytes;
  qv::TIniFile store(IniPath(), qv::TIniFile::kRead);
  CheckLayouts(qv::ReadKeyboardLayoutSetting(store));
  static qv::TSettingsStorage none;
  static qv::TLangManager* langs = new qv::TLangManager(none);
  langs->LoadHistory(store);
  std::vector<int32_t> history = langs->History();
  if (history.size() > static_cast<size_t>(qv::TLangManager::kHistorySize)) __builtin_trap();
  std::sort(history.begin(), history.end());
  if (std::adjacent_find(history.begin(), history.end()) != history.end()) __builtin_trap();
  for (int32_t id : history) (void)langs->LanguageName(id);
  return 0;
}
