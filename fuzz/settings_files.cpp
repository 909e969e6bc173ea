// Reads arbitrary bytes as an ini file and as a registry root file: no crash, no hang.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Settings.h"
#include "platform/Registry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::string dir = [] {
    char pattern[] = "/tmp/qv-fuzz-settings-XXXXXX";
    std::string d = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("QV_REGISTRY_DIR", d.c_str(), 1);
    setenv("QV_HOME", d.c_str(), 1);  // folder macros never reach the real home
    return d;
  }();
  static const bool cleanup = [] {  // registered after dir is made, so it runs before dir goes
    return std::atexit([] {
      std::error_code ec;
      if (dir != "/tmp") std::filesystem::remove_all(dir, ec);
    }) == 0;
  }();
  (void)cleanup;
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(dir + "/fuzz.ini", std::ios::binary | std::ios::trunc) << bytes;
  std::ofstream(dir + "/user.reg", std::ios::binary | std::ios::trunc) << "QVREG1\n" << bytes;

  qv::TIniFile ini(dir + "/fuzz.ini", qv::TIniFile::kRead);
  ini.OpenSection("S");
  ini.ReadInteger("Count", 0, 30, 0);
  ini.ReadLongString("L", "");
  ini.ReadBinary("B");
  qv::TFileList list(1);
  list.Load(ini);

  qv::RegUnloadAll();
  qv::HKEY key;
  if (qv::RegOpenKey(qv::HKEY_CURRENT_USER, "K", &key) == qv::ERROR_SUCCESS) {
    std::string name, value;
    for (uint32_t i = 0; qv::RegEnumValue(key, i, &name) == qv::ERROR_SUCCESS; ++i)
      qv::RegQueryValue(key, name, nullptr, &value);
    qv::RegCloseKey(key);
  }
  return 0;
}
