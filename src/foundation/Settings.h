// The settings stores: one interface, TSettingsStorage, over the registry (TRegistryEx) and
// an ini file (TIniFile); the base class itself stores nothing. Recent-file lists
// (TFileList) are kept in a store.
//
// Errors of the settings layer are silent: what cannot be read gives its default, what
// cannot be written is lost. Only TIniFile::Close reports a file that could not be written.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Registry.h"
#include "foundation/StringLists.h"

namespace qv {

// The base class: every read gives its default and every write is dropped.
class TSettingsStorage {
 public:
  virtual ~TSettingsStorage() = default;

  // Put in front of every section name ("\Software\Quorvane Word Processor\").
  const std::string& KeyPrefix() const { return keyPrefix_; }
  void SetKeyPrefix(const std::string& prefix) { keyPrefix_ = prefix; }

  virtual bool SectionExists(const std::string& name);
  // Makes prefix + name the section of the reads and writes that follow.
  virtual void OpenSection(const std::string& name);
  virtual bool ReadBool(const std::string& name, bool defaultValue);
  // An absent value gives defaultValue as it is; a present one is kept within
  // minimum..maximum (each store says when).
  virtual int32_t ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                              int32_t defaultValue);
  virtual std::string ReadString(const std::string& name, const std::string& defaultValue);
  virtual void WriteBool(const std::string& name, bool value);
  virtual void WriteInteger(const std::string& name, int32_t value);
  virtual void WriteString(const std::string& name, const std::string& value);

  // UTF-16 text kept as UTF-8.
  std::u16string ReadWideString(const std::string& name, const std::u16string& defaultValue);
  void WriteWideString(const std::string& name, const std::u16string& text);
  // Text of any length kept in a section of its own named like the value: chunks "0", "1",
  // ... of about 512 characters and "Count". Both leave that section current.
  std::string ReadLongString(const std::string& name, const std::string& defaultValue);
  void WriteLongString(const std::string& name, const std::string& text);
  // Bytes kept as a long string of lower-case hexadecimal pairs. Reading gives the bytes
  // that decode (none for an absent or empty value).
  std::vector<uint8_t> ReadBinary(const std::string& name);
  void WriteBinary(const std::string& name, const uint8_t* bytes, size_t count);

 private:
  std::string keyPrefix_;
};

// Values under HKEY_CURRENT_USER. A present integer is always kept within its range.
class TRegistryEx : public TSettingsStorage {
 public:
  TRegistryEx() = default;

  bool SectionExists(const std::string& name) override;
  void OpenSection(const std::string& name) override;
  bool ReadBool(const std::string& name, bool defaultValue) override;
  int32_t ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                      int32_t defaultValue) override;
  std::string ReadString(const std::string& name, const std::string& defaultValue) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  TRegistry& Registry() { return registry_; }

 private:
  TRegistry registry_;
};

// An ini file, read whole when made (mode 0) or collected and written when closed (mode 1).
// Section and value names compare without case in the user's locale.
//
// File form: section heads "[" + prefix + name + "]", lines name=value, CR LF between lines,
// an empty line before every head but the first, no line break after the last line. Reading
// splits at CR, LF or CR LF, passes over lines of two characters or fewer, merges repeated
// heads and splits each line at its first "=" without trimming. A CR, LF, zero byte or ESC
// (27) inside a written name or value is kept as ESC followed by "r", "n", "0" or ESC, and a
// name beginning with "[" as ESC "[" (it would read as a section head); reading turns these
// back. Loading reads the lines, then sorts the sections and each section's names once.
//
// Saving writes a temporary file beside the file and renames it over the file; the file keeps
// its permission bits, and a file name that is a symbolic link is written through to the
// link's target (the link stays).
class TIniFile : public TSettingsStorage {
 public:
  static constexpr uint8_t kRead = 0;
  static constexpr uint8_t kWrite = 1;

  // Mode 0 reads the file (a missing or unreadable file gives an empty store).
  TIniFile(const std::string& fileName, uint8_t mode);
  // In write mode writes the file unless Close did; a failure is then lost.
  ~TIniFile() override;

  // In write mode writes the file now: a temporary file beside it, flushed and renamed over
  // it. Raises EAbort when it cannot be written. Later writes are dropped.
  void Close();

  const std::string& FileName() const { return fileName_; }
  uint8_t Mode() const { return mode_; }

  bool SectionExists(const std::string& name) override;
  void OpenSection(const std::string& name) override;
  bool ReadBool(const std::string& name, bool defaultValue) override;
  // A parsed value equal to the default is returned as it is; others are kept in range.
  int32_t ReadInteger(const std::string& name, int32_t minimum, int32_t maximum,
                      int32_t defaultValue) override;
  std::string ReadString(const std::string& name, const std::string& defaultValue) override;
  void WriteBool(const std::string& name, bool value) override;
  void WriteInteger(const std::string& name, int32_t value) override;
  void WriteString(const std::string& name, const std::string& value) override;

  // The text the file receives (write mode).
  std::string OutputText() const;

 private:
  // One section read from the file.
  struct TIniFileGroup {
    TStringList Names;   // sorted; each name's object is the index of its value
    TStringList Values;  // in file order
  };

  void Load();
  // The group of a section (prefix included) read from the file; nullptr when missing.
  TIniFileGroup* FindGroup(const std::string& section) const;
  // The value of a name in the current group; nullptr when absent.
  const std::string* Find(const std::string& name) const;

  std::string fileName_;
  uint8_t mode_;
  bool closed_ = false;
  // Read mode: the section names, sorted, each carrying its group (owned by groups_).
  TStringList sections_;
  std::vector<std::unique_ptr<TIniFileGroup>> groups_;
  TIniFileGroup* current_ = nullptr;
  TStringList lines_;  // write mode: the output lines in order
};

// Services of the program folders that recent lists use. An empty member stands for the
// program's own function (ProgramFolders.h ExpandFolderMacros, ApplyFolderMacros and
// IsRemovableDrive); tests install stand-ins and restore the defaults with {}.
struct TFileListServices {
  std::function<std::string(const std::string&)> ExpandFolderMacros;  // when loading
  std::function<std::string(const std::string&)> ApplyFolderMacros;   // when saving
  std::function<bool(const std::string&)> IsOnRemovableDrive;
};
void SetFileListServices(TFileListServices services);

// A persisted list of recently used files (kind 0) or folders (kind 1), most recent first,
// at most 30 entries.
class TFileList {
 public:
  static constexpr int32_t kMaxEntries = 30;

  explicit TFileList(uint8_t kind) : kind_(kind) {}

  uint8_t Kind() const { return kind_; }
  const TStringList& Names() const { return names_; }
  TStringList& Names() { return names_; }
  // Kept for folder lists only; a locked list is not changed by AddRecent and Truncate.
  bool Locked() const { return locked_; }
  void SetLocked(bool locked) { locked_ = locked; }

  // From the current section of the store: "Count", then "A", "B", ...
  void Load(TSettingsStorage& store);
  // Into the current section of the store.
  void Save(TSettingsStorage& store) const;
  // Moves or puts name at the front; recentLength is the recent-list length (0 keeps the
  // list empty).
  void AddRecent(const std::string& name, int32_t recentLength);
  void Truncate(int32_t count);
  // Drops files that do not exist, or folders that do not exist and are not on a removable
  // drive.
  void RemoveMissing();

 private:
  uint8_t kind_;
  bool locked_ = false;
  TStringList names_;
};

}  // namespace qv
