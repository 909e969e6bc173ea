// A lean registry class over the platform's keys: one root, one current key.
//
// Paths: a path beginning with a backslash is taken from the root key (the backslash is
// dropped); any other path is taken from the current key when there is one, else from the
// root. Failures are silent: reads of a missing value give 0, false or an empty text, and
// writes to a key that could not be opened are lost.
#pragma once

#include <cstdint>
#include <string>

#include "platform/RegistryStore.h"

namespace qv {

class TRegistry {
 public:
  TRegistry() = default;  // root HKEY_CURRENT_USER, no current key
  ~TRegistry();
  TRegistry(const TRegistry&) = delete;
  TRegistry& operator=(const TRegistry&) = delete;

  HKEY RootKey() const { return root_; }
  HKEY CurrentKey() const { return current_; }
  const std::string& CurrentPath() const { return currentPath_; }

  // Makes key the root (closing the current key) unless it is the root already.
  void ApplyRootKey(HKEY key);
  // Opens the key, creating it when missing, and makes it current; false when it cannot be
  // had (there is no current key then).
  bool OpenKey(const std::string& path);
  // Opens an existing key without making it current; HKEY_NONE when it does not exist. The
  // caller closes it with RegCloseKey.
  HKEY OpenSubKey(const std::string& path);
  bool KeyExists(const std::string& path);
  void CloseKey();
  // Makes handle current without closing the old current key.
  void UseKeyHandle(HKEY handle) { current_ = handle; }
  // Deletes the key with all its subkeys, depth first; the current key stays.
  bool DeleteKey(const std::string& path);
  bool GetKeyInfo(TRegKeyInfo& info);

  // Size of a value of the current key in bytes, -1 when it does not exist.
  int64_t ValueSize(const std::string& name);
  bool ValueExists(const std::string& name) { return ValueSize(name) != -1; }
  bool DeleteValue(const std::string& name);

  bool ReadBool(const std::string& name) { return ReadInteger(name) != 0; }
  // The first four bytes of the value, little-endian; 0 when absent.
  int32_t ReadInteger(const std::string& name);
  // The value's data cut at its first zero byte; empty when absent or empty.
  std::string ReadString(const std::string& name);
  void WriteBool(const std::string& name, bool value) { WriteInteger(name, value ? 1 : 0); }
  void WriteInteger(const std::string& name, int32_t value);
  void WriteString(const std::string& name, const std::string& value);

 private:
  // The key a path starts from and the path below it.
  HKEY Base(const std::string& path, std::string* rest) const;

  HKEY root_ = HKEY_CURRENT_USER;
  HKEY current_ = HKEY_NONE;
  std::string currentPath_;
};

}  // namespace qv
