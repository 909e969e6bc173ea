// Reads arbitrary bytes as an ini file and as a registry root file (with the header, with
// the header and CR LF line ends, and without a header, which is kept aside), and writes them
// as an ini value and as a registry value, which must read back unchanged. No crash, no hang.
#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "foundation/Registry.h"
#include "foundation/Settings.h"
#include "platform/RegistryStore.h"

namespace {

const std::string& Folder() {
  static const std::string dir = [] {
    char pattern[] = "/tmp/qv-fuzz-settings-XXXXXX";
    std::string d = mkdtemp(pattern) ? pattern : "/tmp";
    setenv("QV_REGISTRY_DIR", d.c_str(), 1);
    setenv("QV_HOME", d.c_str(), 1);  // folder macros never reach the real home
    qv::SetRegistryNotice([](const std::string&) {});
    return d;
  }();
  return dir;
}

// Removes the root files an earlier input left kept aside.
void RemoveKeptAside(const std::string& dir) {
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d))
      if (std::strstr(e->d_name, ".unreadable-")) unlink((dir + "/" + e->d_name).c_str());
    closedir(d);
  }
}

void ReadRegistry(const std::string& dir, const std::string& text) {
  std::ofstream(dir + "/user.reg", std::ios::binary | std::ios::trunc) << text;
  qv::RegUnloadAll();
  qv::HKEY key;
  if (qv::RegOpenKey(qv::HKEY_CURRENT_USER, "K", &key) == qv::ERROR_SUCCESS) {
    std::string name, value;
    for (uint32_t i = 0; qv::RegEnumValue(key, i, &name) == qv::ERROR_SUCCESS; ++i)
      qv::RegQueryValue(key, name, nullptr, &value);
    for (uint32_t i = 0; qv::RegEnumKey(key, i, &name) == qv::ERROR_SUCCESS; ++i) {
    }
    qv::RegCloseKey(key);
  }
  qv::TRegistry reg;
  reg.DeleteKey("K");
  qv::RegUnloadAll();
  RemoveKeptAside(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& dir = Folder();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string ini = dir + "/fuzz.ini";
  std::ofstream(ini, std::ios::binary | std::ios::trunc) << bytes;
  {
    qv::TIniFile store(ini, qv::TIniFile::kRead);
    store.OpenSection("S");
    store.ReadInteger("Count", 0, 30, 0);
    store.ReadLongString("L", "");
    store.ReadBinary("B");
    qv::TFileList list(1);
    list.Load(store);
  }

  // Any bytes written as an ini value read back as they were.
  {
    qv::TIniFile out(ini, qv::TIniFile::kWrite);
    out.OpenSection("S");
    out.WriteString("Value", bytes);
    out.OpenSection("After");
    out.WriteString("k", "v");
  }
  {
    qv::TIniFile in(ini, qv::TIniFile::kRead);
    in.OpenSection("S");
    if (in.ReadString("Value", "<none>") != bytes) __builtin_trap();
    in.OpenSection("After");
    if (in.ReadString("k", "") != "v") __builtin_trap();
  }

  ReadRegistry(dir, "QVREG1\n" + bytes);
  ReadRegistry(dir, "QVREG1\r\n" + bytes);
  ReadRegistry(dir, bytes);

  // Any bytes written as a registry value read back as they were.
  qv::HKEY key;
  if (qv::RegCreateKey(qv::HKEY_CURRENT_USER, "W", &key) == qv::ERROR_SUCCESS) {
    qv::RegSetValue(key, "v", qv::REG_BINARY, bytes.data(), bytes.size());
    qv::RegCloseKey(key);
  }
  qv::RegUnloadAll();
  std::string back;
  if (qv::RegOpenKey(qv::HKEY_CURRENT_USER, "W", &key) != qv::ERROR_SUCCESS ||
      qv::RegQueryValue(key, "v", nullptr, &back) != qv::ERROR_SUCCESS || back != bytes)
    __builtin_trap();
  qv::RegCloseKey(key);
  qv::RegDeleteTree(qv::HKEY_CURRENT_USER, "W");
  qv::RegUnloadAll();
  unlink((dir + "/user.reg").c_str());
  return 0;
}
