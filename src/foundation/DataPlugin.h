// Data-plugin container files: named elements, each of which may hold a list of named
// elements of its own. The file is read in place: opening reads only the element headers and
// remembers where each element's data lies; data is read from the open file when asked for.
//
// Format (little-endian): a 32-bit magic (each kind of plugin has its own; sound schemes
// 0xAFE54C04), then the top-level element list up to the end of the file. An element list
// exactly fills a byte range; an element is
//   L    u32  the number of bytes that follow in this element
//   kind u8   kept with the element, not interpreted
//   n    u8   the length of the name
//   name n bytes (8-bit)
//   data L - 2 - n bytes, which may themselves form an element list
// and the next element starts 4 + L bytes after the start of this one.
//
// Limits: positions are computed in 64-bit arithmetic; an element whose header, name or
// length reaches past the end of its range ends the walk with the silent abort (EAbort).
// Files are at most 2^31 - 1 bytes (the streams' positions are signed 32-bit); each element
// takes at least 6 bytes, so a list never holds more than (range size) / 6 elements.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/Streams.h"

namespace qv {

inline constexpr uint32_t kSoundSchemeMagic = 0xAFE54C04;

class TDataPlugin;

class TDPElement {
 public:
  std::string Name;
  uint8_t Kind = 0;
  int32_t DataStart = 0;  // the data is [DataStart, DataEnd) of the plugin's file
  int32_t DataEnd = 0;
  TDataPlugin* Plugin = nullptr;  // not owned

  int32_t DataSize() const { return DataEnd - DataStart; }
  // Moves the plugin's stream to DataStart.
  void SeekData() const;
  // Seeks and reads DataSize bytes into buffer (which holds at least DataSize bytes).
  // Result: the bytes read.
  int32_t ReadData(void* buffer) const;
  // The data as 8-bit text of DataSize characters; the stream's silent abort when the file
  // ends early.
  std::string ReadDataString() const;
};

class TDPElementList {
 public:
  // Reads the element headers of [start, end) of the plugin's file (see the limits above).
  TDPElementList(int32_t start, int32_t end, TDataPlugin* plugin);
  TDPElementList(const TDPElementList&) = delete;
  TDPElementList& operator=(const TDPElementList&) = delete;

  int32_t Count() const { return int32_t(items_.size()); }
  TDPElement& Item(int32_t index) { return *items_[size_t(index)]; }
  // The first element whose name equals the text exactly (case counts); nullptr when none.
  TDPElement* FindElement(const std::string& name) const;
  // The data of the named element as text, or defaultValue when there is none.
  std::string ReadString(const std::string& name, const std::string& defaultValue) const;
  TDataPlugin* Plugin() const { return plugin_; }

 private:
  std::vector<std::unique_ptr<TDPElement>> items_;
  TDataPlugin* plugin_;
};

class TDataPlugin {
 public:
  TDataPlugin() = default;
  ~TDataPlugin();
  TDataPlugin(const TDataPlugin&) = delete;
  TDataPlugin& operator=(const TDataPlugin&) = delete;

  // Opens the file (others may read, not write) and reads its top-level list. A file that
  // cannot be opened asks "Cannot open file ..." with Retry and Cancel (Retry tries again);
  // a short file, a wrong magic or a damaged list reports "File ... is not a valid data
  // plugin". Every failure gives false; the object can then only be freed.
  bool Open(const std::string& fileName, uint32_t magic);
  // The flat entry: the same over bytes that the caller keeps alive, without messages.
  bool OpenBytes(const uint8_t* data, size_t size, uint32_t magic);

  const std::string& FileName() const { return fileName_; }
  TStream* Stream() const { return stream_.get(); }
  // The top-level list; nullptr until an open succeeded.
  TDPElementList* Elements() const { return elements_.get(); }

 private:
  bool ReadTopLevel(uint32_t magic);

  std::string fileName_;
  std::unique_ptr<TStream> stream_;
  std::unique_ptr<TDPElementList> elements_;
};

// The name itself when the file exists; else the file of the same name in the documents
// data folder when that exists; else the name itself.
std::string ResolveDataPluginPath(const std::string& fileName);

}  // namespace qv
