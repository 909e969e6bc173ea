/*
 * Wraps the platform's registry calls around a root key and one current key, which the object
 * closes. Base turns a path into a starting key and the path below it for opening, testing and
 * deleting keys, while the value methods work straight on the current key, so OpenKey or
 * UseKeyHandle has to come before them. The path text is changed only by OpenKey and CloseKey;
 * UseKeyHandle leaves it alone, which lets DeleteKey borrow the current key and put it back.
 */
#include "foundation/Registry.h"

#include <vector>

namespace qv {

TRegistry::~TRegistry() {
  CloseKey();
}

HKEY TRegistry::Base(const std::string& path, std::string* rest) const {
  if (!path.empty() && path[0] == '\\') {
    *rest = path.substr(1);
    return root_;
  }
  *rest = path;
  return current_ != HKEY_NONE ? current_ : root_;
}

void TRegistry::ApplyRootKey(HKEY key) {
  if (key == root_) return;
  CloseKey();
  root_ = key;
}

bool TRegistry::OpenKey(const std::string& path) {
  std::string rest;
  HKEY base = Base(path, &rest);
  // Has to be worked out before current_ is replaced below. With "Software" current, "App" gives
  // the path "Software\App", whereas "\App" starts at the root and gives "App".
  bool relative = base == current_ && current_ != HKEY_NONE;
  HKEY key = HKEY_NONE;
  bool ok = RegCreateKey(base, rest, &key) == ERROR_SUCCESS;
  // The new key is open before the old one closes, so that changes are written in one go.
  HKEY old = current_;
  current_ = ok ? key : HKEY_NONE;
  if (old != HKEY_NONE) RegCloseKey(old);
  if (!ok) {
    currentPath_.clear();
    return false;
  }
  if (relative && !currentPath_.empty())
    currentPath_ += "\\" + rest;
  else
    currentPath_ = rest;
  return true;
}

HKEY TRegistry::OpenSubKey(const std::string& path) {
  std::string rest;
  HKEY base = Base(path, &rest);
  HKEY key = HKEY_NONE;
  if (RegOpenKey(base, rest, &key) != ERROR_SUCCESS) return HKEY_NONE;
  return key;
}

bool TRegistry::KeyExists(const std::string& path) {
  HKEY key = OpenSubKey(path);
  if (key == HKEY_NONE) return false;
  RegCloseKey(key);
  return true;
}

void TRegistry::CloseKey() {
  if (current_ != HKEY_NONE) RegCloseKey(current_);
  current_ = HKEY_NONE;
  currentPath_.clear();
}

bool TRegistry::DeleteKey(const std::string& path) {
  std::string rest;
  HKEY base = Base(path, &rest);
  HKEY key = HKEY_NONE;
  if (RegOpenKey(base, rest, &key) != ERROR_SUCCESS) return false;
  HKEY saved = current_;
  // The opened key stands in as the current key so that the recursive calls resolve plain subkey
  // names below it; without the swap they would look below the caller's key.
  UseKeyHandle(key);
  TRegKeyInfo info;
  if (GetKeyInfo(info)) {
    // The names first (one pass up the indexes), then from the last subkey down to the
    // first, each with its own subkeys first.
    std::vector<std::string> names;
    names.reserve(info.SubKeys);
    std::string name;
    // No subkey is deleted during this loop, because a deletion would shift the indexes that
    // RegEnumKey counts by.
    for (uint32_t i = 0; i < info.SubKeys && RegEnumKey(key, i, &name) == ERROR_SUCCESS; ++i)
      names.push_back(name);
    for (size_t i = names.size(); i-- > 0;) DeleteKey(names[i]);
  }
  UseKeyHandle(saved);
  RegCloseKey(key);
  return RegDeleteKey(base, rest) == ERROR_SUCCESS;
}

bool TRegistry::GetKeyInfo(TRegKeyInfo& info) {
  info = TRegKeyInfo();
  return RegQueryInfoKey(current_, &info) == ERROR_SUCCESS;
}

int64_t TRegistry::ValueSize(const std::string& name) {
  return RegValueSize(current_, name);
}

bool TRegistry::DeleteValue(const std::string& name) {
  return RegDeleteValue(current_, name) == ERROR_SUCCESS;
}

int32_t TRegistry::ReadInteger(const std::string& name) {
  std::string data;
  if (RegQueryValue(current_, name, nullptr, &data) != ERROR_SUCCESS) return 0;
  uint32_t v = 0;
  // Short data is extended with zeros: the bytes 01 02 give 0x0201 = 513. The cast to uint8_t
  // keeps a byte of 0x80 or more from spreading its sign over the higher bits.
  for (size_t i = 0; i < 4 && i < data.size(); ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(data[i])) << (8 * i);
  return static_cast<int32_t>(v);
}

std::string TRegistry::ReadString(const std::string& name) {
  std::string data;
  if (RegQueryValue(current_, name, nullptr, &data) != ERROR_SUCCESS) return std::string();
  return data.substr(0, data.find('\0'));
}

void TRegistry::WriteInteger(const std::string& name, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                      static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  RegSetValue(current_, name, REG_DWORD, bytes, 4);
}

void TRegistry::WriteString(const std::string& name, const std::string& value) {
  // The extra byte is the terminating zero of c_str(), which ReadString cuts off again.
  RegSetValue(current_, name, REG_SZ, value.c_str(), value.size() + 1);
}

}  // namespace qv
