// The registry: a file-backed tree of keys holding named values of three kinds (text,
// 32-bit integers, binary data), under three predefined roots.
//
// Storage. Each root is one text file in the registry folder: "user.reg" (current user),
// "machine.reg" (local machine) and "classes.reg" (classes root). The folder is
// $QV_REGISTRY_DIR when that variable is set (tests and private runs use it), else
// $XDG_CONFIG_HOME/quorvane, else $HOME/.config/quorvane; it is created with mode 0700 and
// the files with mode 0600.
//
// Names of keys and values keep the case they were created with and compare without regard
// to case (ASCII letters). A key path separates its names with backslashes; empty names in a
// path are passed over.
//
// Concurrency. A root is loaded on first use. Changes apply at once to the process's view
// and are kept in a journal; the journal is written out when the last open key of that root
// is closed, by RegFlushKey, by RegUnloadAll and at process exit. Writing takes an exclusive
// lock on "<file>.lock", reads the file again, replays the journal on what is there (so that
// two instances never lose each other's changes), writes a temporary file, flushes it to
// disk and renames it over the file. Opening a key re-reads the file when another process has
// replaced it since.
//
// Limits that agree: a root file is read up to kRegMaxFileSize bytes, and a change that would
// make the root's file longer than that is refused (ERROR_NOT_ENOUGH_QUOTA), so that what the
// writer produces the reader reads.
//
// Damaged files: inside a file whose first line is the header ("QVREG1", also with CR LF line
// ends), lines that cannot be understood are passed over and the rest is read. A root file
// that cannot be read at all (no header, too long, not a plain file, no access) is never
// replaced: it is kept aside under the name "<file>.unreadable-<n>" (the first free n), the
// root starts empty, and the user is told once per root through the registry notice (see
// SetRegistryNotice). When it cannot be kept aside, the root's changes are not written.
//
// Failures are returned as Win32 error codes; nothing raises.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "platform/files/FileShare.h"

namespace qv {

// An open key or one of the predefined roots.
enum class HKEY : uint32_t {};

inline constexpr HKEY HKEY_NONE = HKEY(0);
inline constexpr HKEY HKEY_CLASSES_ROOT = HKEY(0x80000000u);
inline constexpr HKEY HKEY_CURRENT_USER = HKEY(0x80000001u);
inline constexpr HKEY HKEY_LOCAL_MACHINE = HKEY(0x80000002u);

// Value kinds.
inline constexpr uint32_t REG_NONE = 0;
inline constexpr uint32_t REG_SZ = 1;
inline constexpr uint32_t REG_BINARY = 3;
inline constexpr uint32_t REG_DWORD = 4;

// Results: the Windows error codes of FileShare.h (ERROR_SUCCESS, ERROR_FILE_NOT_FOUND,
// ERROR_ACCESS_DENIED, ERROR_INVALID_PARAMETER) and these.
inline constexpr uint32_t ERROR_INVALID_HANDLE = 6;
inline constexpr uint32_t ERROR_NO_MORE_ITEMS = 259;
inline constexpr uint32_t ERROR_KEY_DELETED = 1018;
inline constexpr uint32_t ERROR_NOT_ENOUGH_QUOTA = 1816;

// Limits of names, path depth and value data.
inline constexpr size_t kRegMaxKeyNameLength = 255;
inline constexpr size_t kRegMaxValueNameLength = 16383;
inline constexpr size_t kRegMaxKeyDepth = 512;
inline constexpr size_t kRegMaxValueSize = 16 * 1024 * 1024;
inline constexpr size_t kRegMaxFileSize = 64 * 1024 * 1024;

// Opens the key subKey below parent, creating it and the keys on the way when missing.
int32_t RegCreateKey(HKEY parent, const std::string& subKey, HKEY* result);
// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
int32_t RegOpenKey(HKEY parent, const std::string& subKey, HKEY* result);
// Closes a key opened by RegCreateKey or RegOpenKey; closing a root does nothing.
int32_t RegCloseKey(HKEY key);
// Writes out the pending changes of the key's root now.
int32_t RegFlushKey(HKEY key);

// Deletes the key subKey below parent when it has no subkeys (ERROR_ACCESS_DENIED when it
// has some). An empty subKey is refused; a root cannot be deleted.
int32_t RegDeleteKey(HKEY parent, const std::string& subKey);
// Deletes the key subKey below parent with all its subkeys and values.
int32_t RegDeleteTree(HKEY parent, const std::string& subKey);

// Name of the subkey at index (in order of names without regard to case);
// ERROR_NO_MORE_ITEMS past the last. Walking the indexes up or down one at a time costs a
// constant time per step.
int32_t RegEnumKey(HKEY key, uint32_t index, std::string* name);
// Name of the value at index (in the same order); ERROR_NO_MORE_ITEMS past the last.
int32_t RegEnumValue(HKEY key, uint32_t index, std::string* name);

struct TRegKeyInfo {
  uint32_t SubKeys = 0;
  uint32_t MaxSubKeyLength = 0;
  uint32_t Values = 0;
  uint32_t MaxValueNameLength = 0;
  uint32_t MaxValueLength = 0;
};
int32_t RegQueryInfoKey(HKEY key, TRegKeyInfo* info);

// Kind and data of a value ("" names the key's default value). A string value's data holds
// its terminating zero.
int32_t RegQueryValue(HKEY key, const std::string& name, uint32_t* type, std::string* data);
int32_t RegSetValue(HKEY key, const std::string& name, uint32_t type, const void* data,
                    size_t size);
int32_t RegDeleteValue(HKEY key, const std::string& name);

// Size in bytes of a value's data, or -1 when the key or the value does not exist.
int64_t RegValueSize(HKEY key, const std::string& name);
// The string value name of the key at path below root, cut at its first zero byte; false
// (and an empty text) when the key or value is missing.
bool RegReadStringAt(HKEY root, const std::string& path, const std::string& name,
                     std::string* value);

// Writes all pending changes, closes every open key and forgets the loaded roots, so that the
// next use reads the files again (and the registry folder again from the environment).
void RegUnloadAll();
// The folder the root files are kept in now.
std::string RegStoreFolder();

// Receives the one-time notice about a root file that could not be read and was kept aside,
// called after the registry's lock is released. The default (also after SetRegistryNotice({}))
// writes the text to standard error; the foundation's start-up installs the central message
// routine (a warning) here.
void SetRegistryNotice(std::function<void(const std::string&)> notice);

}  // namespace qv
