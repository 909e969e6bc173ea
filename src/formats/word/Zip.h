// Zip archives: a writer that packs files (and whole folders) into an archive, and a reader
// that holds an archive in memory, lists its entries and extracts them.
//
// Shape of an archive (every field little-endian): for each entry a local header (30 bytes,
// the name, an extra field) followed by the entry's data, stored or raw-deflated; then the
// central directory, one record per entry (46 bytes, name, extra field, comment) pointing
// back at its local header; last the end record (22 bytes and a comment) with the entry
// count and the central directory's size and offset.
//
// The writer writes version 20 records without data descriptors, extra fields, comments or
// encryption: level-9 raw deflate (flags 0x0002) or stored (flags 0), the CRC-32 and sizes
// patched into the local header once the data is written, names in the OEM code page,
// external attributes 0x20 (0x21 for a source that is not writable). The archive is built in
// a temporary file beside its target and renamed over it only when everything succeeded, so
// an existing archive is never damaged by a failed one.
//
// The reader never trusts the archive. Limits, all checked before anything is read or
// allocated:
//  - the archive is at most kZipMaxArchiveSize bytes and begins with a local header;
//  - the end record is found by scanning back from the end over at most 22 + 65,535 bytes;
//  - every central record, local header, name and data range must lie inside the archive; a
//    record that does not, has a bad signature, is encrypted or uses a method other than
//    stored or deflated ends the listing (the entries listed so far stay);
//  - entries that are folders ("/" at the end), empty, larger than kZipMaxEntrySize, or
//    whose name is absolute, starts with a drive letter, holds a ".." part or a zero byte
//    are not listed; a "\" in a name is read as "/";
//  - one archive gives at most kZipMaxExtractedTotal bytes of extracted data in all;
//  - inflating never writes past the declared size; data that ends early, runs long or is
//    damaged fails that extraction;
//  - extraction to an entry's own name stays inside the folder of the name prefix and never
//    follows a symbolic link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/AtomicFile.h"
#include "platform/files/FileShare.h"

struct z_stream_s;  // zlib's inflate state

namespace qv {

inline constexpr uint32_t kZipLocalHeaderSig = 0x04034B50;
inline constexpr uint32_t kZipCentralRecordSig = 0x02014B50;
inline constexpr uint32_t kZipEndRecordSig = 0x06054B50;
inline constexpr uint32_t kZipLocalHeaderSize = 30;
inline constexpr uint32_t kZipCentralRecordSize = 46;
inline constexpr uint32_t kZipEndRecordSize = 22;

inline constexpr uint64_t kZipMaxArchiveSize = uint64_t{1} << 30;     // 1 GiB
inline constexpr uint32_t kZipMaxEntrySize = uint32_t{512} << 20;      // 512 MiB
inline constexpr uint64_t kZipMaxExtractedTotal = uint64_t{2} << 30;  // 2 GiB

// The CRC-32 of zip entries continued over the data (start with 0).
uint32_t ZipCrc32(uint32_t crc, const void* data, size_t count);

// Why an extraction failed.
enum class TZipError : int32_t {
  None = 0,
  NotListed,      // no entry of that name or index
  ExtractLimit,   // the archive's total of extracted bytes would pass its limit
  Damaged,        // the data is damaged, ends early or runs past its declared size
  OutOfMemory,    // no memory for the entry's bytes
  CannotCreate,   // the target file or one of its folders could not be made
  WriteFailed,    // the target file could not be written
};
// One sentence for each error.
const char* ZipErrorText(TZipError error);

// One listed entry.
struct TPackedFile {
  bool Deflated = false;      // method 8; else stored
  uint32_t DataOffset = 0;    // where the entry's data begins in the archive
  uint32_t CompressedSize = 0;
  uint32_t UncompressedSize = 0;
  bool Extracted = false;     // written to its own name already
};

// An archive held in memory with its listed entries, sorted by name (byte order). Names
// compare exactly.
class TZipEntryStream;

class TUnpackedZip {
 public:
  // An empty list.
  TUnpackedZip() = default;
  // Reads the open file from its current position to its end (in pieces of 1 MB) and lists
  // the entries, each name with the prefix put before it. A read failure or a file above
  // kZipMaxArchiveSize leaves the list empty. The handle stays open.
  TUnpackedZip(TFileHandle file, const std::string& prefix);
  // The flat entry: lists the archive held in the bytes.
  static TUnpackedZip FromBytes(std::string archive, const std::string& prefix = std::string());
  // Opens the file (for reading, others may not write it) and lists it; empty when it cannot
  // be read.
  static TUnpackedZip FromFile(const std::string& fileName,
                               const std::string& prefix = std::string());

  TUnpackedZip(TUnpackedZip&&) = default;
  TUnpackedZip& operator=(TUnpackedZip&&) = default;
  TUnpackedZip(const TUnpackedZip&) = delete;
  TUnpackedZip& operator=(const TUnpackedZip&) = delete;

  int32_t Count() const { return static_cast<int32_t>(entries_.size()); }
  // The entry's prefixed name.
  const std::string& Name(int32_t index) const { return entries_[index].Name; }
  const TPackedFile& File(int32_t index) const { return entries_[index].File; }
  // The index of the first entry with exactly that name; -1 when none.
  int32_t IndexOf(const std::string& name) const;

  // The flat entry: the bytes of the entry at the index (0 .. Count - 1).
  TZipError ExtractToMemory(int32_t index, std::string& out);
  // Writes the entry to the target file, or with an empty target to its own prefixed name
  // (then the entry is marked extracted, and extracting it so again does nothing and
  // succeeds). The target's folder is created.
  bool ExtractFile(const std::string& name, const std::string& target = std::string());
  // The same with the reason of a failure.
  TZipError ExtractFileWithError(const std::string& name, const std::string& target);

  // Bytes extracted so far, counted against the limit (kZipMaxExtractedTotal unless set
  // lower).
  uint64_t ExtractedTotal() const { return extracted_; }
  void SetExtractLimit(uint64_t limit) { limit_ = limit; }
  size_t ArchiveSize() const { return block_.size(); }

 private:
  friend class TZipEntryStream;
  struct TEntry {
    std::string Name;      // prefix + entry name
    std::string Relative;  // Name below the prefix's folder
    TPackedFile File;
  };
  void List(const std::string& prefix);

  std::string block_;
  std::string folder_;  // the prefix's folder: own-name extractions stay inside it
  std::vector<TEntry> entries_;
  uint64_t extracted_ = 0;
  uint64_t limit_ = kZipMaxExtractedTotal;
};

// An entry's bytes read piece by piece, with the checks of ExtractToMemory (which reads
// through one): the extraction limit when it opens, then every byte counted as it is read;
// the data never yields more than the declared size, and data that ends early, runs long or
// is damaged fails the entry. The archive must outlive the stream.
class TZipEntryStream {
 public:
  TZipEntryStream(TUnpackedZip& zip, int32_t index);
  ~TZipEntryStream();
  TZipEntryStream(const TZipEntryStream&) = delete;
  TZipEntryStream& operator=(const TZipEntryStream&) = delete;
  // Appends at most max bytes of the entry to out; 0 once the entry is complete or has failed
  // (then out is as it was before the call).
  size_t ReadInto(std::string& out, size_t max);
  // None while the entry reads well and once it is complete; else why it failed.
  TZipError Error() const { return error_; }
  // The entry's declared size (0 for an entry that is not listed).
  uint32_t Size() const { return size_; }
  // Inflates a large deflated entry on a thread of its own, a few pieces ahead of the reads,
  // which take the pieces in order and count every byte as before (a damaged piece fails the
  // read that reaches it). Call before the first read; nothing happens for a stored or small
  // entry, after a read, or when no thread can be started.
  void ReadAhead();

 private:
  struct TStep;
  struct TAhead;
  static TStep InflateStep(::z_stream_s* z, char* out, size_t max, uint32_t size, size_t& produced);
  size_t ReadAheadInto(std::string& out, size_t max);

  TUnpackedZip& zip_;
  const char* data_ = nullptr;
  uint32_t size_ = 0;
  bool deflated_ = false;
  ::z_stream_s* z_ = nullptr;
  size_t produced_ = 0;
  bool done_ = false;
  TZipError error_ = TZipError::None;
  std::unique_ptr<TAhead> ahead_;
};

// A zip archive being written.
class TZipFile {
 public:
  TZipFile();
  // An archive that was not finished is abandoned: its temporary file is deleted.
  ~TZipFile();
  TZipFile(const TZipFile&) = delete;
  TZipFile& operator=(const TZipFile&) = delete;

  // Starts an archive that will become archiveName: creates its temporary file in the same
  // folder. False when that cannot be created (archiveName is not touched).
  bool Open(const std::string& archiveName);
  // Starts an archive whose bytes go to the sink in order, each entry whole once it is
  // complete (its local header already holding the CRC and sizes). A sink that returns false
  // fails the entry or the finish; what the sink raises passes through.
  void OpenSink(std::function<bool(const void* data, size_t count)> sink);
  // The next entry added is stored instead of deflated.
  void SetStoreNext(bool store) { store_ = store; }
  // Adds the source file's bytes under the name (a name already used gets " (2)", " (3)" ...
  // before its extension). A source that cannot be opened is reported ("Cannot open file
  // "%s"."). False, and the archive marked failed, when the entry could not be added.
  bool AddFile(const std::string& source, const std::string& nameInArchive);
  // Writes the central directory and the end record and puts the archive in place of
  // archiveName. False when that failed; then, and when an entry had failed (the result
  // then stays true), the temporary file is deleted and archiveName left as it was.
  bool Finish();

  bool Failed() const { return failed_; }
  // True when the path names the archive being written (its temporary file).
  bool IsArchiveFile(const std::string& path) const;
  // Marks the archive failed, so that Finish will not make it.
  void MarkFailed() { failed_ = true; }
  int32_t EntryCount() const { return entryCount_; }

 private:
  bool WriteOut(const void* data, size_t n);
  bool WriteEntry(int source, const std::string& sourceName, const std::string& oemName,
                  bool store, uint64_t size, uint16_t dosTime, uint16_t dosDate,
                  uint32_t attributes);

  bool IsOpen() const { return file_.IsOpen() || static_cast<bool>(sink_); }

  std::string archiveName_;
  TAtomicFile file_;
  std::function<bool(const void*, size_t)> sink_;
  std::string held_;  // sink: the entry being written
  bool holding_ = false;
  std::set<std::string> names_;
  bool store_ = false;
  bool failed_ = false;
  std::string central_;
  int32_t entryCount_ = 0;
  uint64_t position_ = 0;  // bytes written to the archive so far
};

// Packs every file of the folder and its subfolders, sorted by path, under its path relative
// to the folder ("/" between folders), deflated; with the mimetype text set, a stored
// "mimetype" entry holding it comes first. True only when every entry was added and the
// archive finished; otherwise the archive is not made (an older one stays as it was).
bool ZipFolder(const std::string& folder, const std::string& archiveName);
// The same archive written to a sink (TZipFile::OpenSink) instead of a file.
bool ZipFolderToSink(const std::string& folder,
                     std::function<bool(const void* data, size_t count)> sink);

// The process-wide mimetype text of ZipFolder (empty by default).
const std::string& ZipMimetype();
void SetZipMimetype(const std::string& text);
// The process-wide switch of the "Zipping file ..." progress (on by default).
bool ZipProgressOn();
void SetZipProgressOn(bool on);

}  // namespace qv
