// Compound files: the container of Word binary documents, a small file system of named
// streams inside one file.
//
// Shape (every field little-endian). The file is a 512-byte header followed by sectors of
// 512 bytes (version 3) or 4096 bytes (version 4; the header then fills the whole first
// sector); sector n begins at (n + 1) * sector size. The file allocation table (FAT) links
// each sector to the next of its chain (ENDOFCHAIN ends one, FREESECT marks a free sector,
// FATSECT and DIFSECT mark the table's own sectors). The FAT's own sectors are listed by the
// DIFAT: 109 entries in the header, then a chain of DIFAT sectors whose last entry names the
// next. The directory is a chain of 128-byte entries: entry 0 is the root; each storage's
// children form a binary search tree (left, right siblings; child of the storage), ordered
// by name length first and then by the upper-cased UTF-16 units. Streams below 4096 bytes
// live in the mini stream (the root entry's chain), cut into 64-byte mini sectors linked by
// the mini FAT (a chain of its own).
//
// Reading never trusts the file. The header must have the signature, byte order 0xFFFE,
// version 3 with sector shift 9 or version 4 with shift 12, mini sector shift 6 and the
// cut-off 4096, and its sector counts must fit the file; every sector index is checked
// against the file's sector count; every chain (FAT, DIFAT, directory, mini FAT, streams) is
// walked with a visited bitmap, so a loop is corruption, never a hang; child and sibling
// indexes are checked and the directory walk visits each entry once; names are at most 31
// UTF-16 units; a stream whose size exceeds its chain is corrupt, and nothing is sized from
// a declared count before that count is checked against the file's size. Reads use pread on
// the caller's descriptor, so its file position never moves.
//
// Writing builds a version 3 file in memory: streams at the root, written anywhere and grown
// at will, serialised by Commit into a byte sink the caller gives. Commit never opens,
// truncates or renames a file itself; replacing a document's file is the writer entry's.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

namespace detail {
struct TCfbSource;
}

// Why an operation on a compound file failed.
enum class TStorageError : int32_t {
  None = 0,
  NotCompoundFile,  // no signature, or a header field outside the format
  Corrupt,          // a bad index, a loop, a chain shorter than its stream, a bad directory
  NotFound,         // no stream of that name
  ReadFailed,       // the file could not be read (or ended early)
  OutOfRange,       // a read past the end of a stream
  TooLarge,         // a stream would pass the largest size this writer makes
  OutOfMemory,      // no memory for a stream's bytes
  WriteFailed,      // the sink refused bytes
};
// One sentence for each error.
const char* StorageErrorText(TStorageError error);

inline constexpr uint32_t kCfbMaxRegularSector = 0xFFFFFFFAu;
inline constexpr uint32_t kCfbDifatSector = 0xFFFFFFFCu;
inline constexpr uint32_t kCfbFatSector = 0xFFFFFFFDu;
inline constexpr uint32_t kCfbEndOfChain = 0xFFFFFFFEu;
inline constexpr uint32_t kCfbFreeSector = 0xFFFFFFFFu;
inline constexpr uint32_t kCfbNoStream = 0xFFFFFFFFu;
inline constexpr uint32_t kCfbMiniStreamCutoff = 4096;
inline constexpr uint32_t kCfbMaxNameLength = 31;  // UTF-16 units, without the terminator

// Directory entry kinds.
enum TCfbEntryType : uint8_t {
  cetUnused = 0,
  cetStorage = 1,
  cetStream = 2,
  cetRoot = 5,
};

// One reachable directory entry.
struct TCompoundEntry {
  std::u16string Name;
  uint8_t Type = cetUnused;
  uint64_t Size = 0;  // streams only
  // The position in Entries() of the storage that holds it (-1 for the root), and its own
  // index in the file's directory.
  int32_t Parent = -1;
  int32_t Index = 0;
};

// Compares two names as the directory orders them: shorter first, then by the upper-cased
// UTF-16 units. Negative, zero or positive.
int CompareCompoundNames(std::u16string_view a, std::u16string_view b);

class TCompoundFile;

// A stream of an open compound file. It keeps its file alive.
class TCompoundStream {
 public:
  uint64_t Size() const { return size_; }
  // Reads n bytes at the offset; fewer bytes than asked (a read past the end) is an error.
  TStorageError Read(uint64_t offset, void* out, size_t n) const;
  // The whole stream.
  TStorageError ReadAll(std::string& out) const;

 private:
  friend class TCompoundFile;
  TCompoundStream() = default;
  std::shared_ptr<const TCompoundFile> file_;
  uint64_t size_ = 0;
  bool mini_ = false;
  // The stream's sectors (mini sectors for a mini stream), in order, as many as its size
  // needs.
  std::vector<uint32_t> sectors_;
};

// A compound file opened for reading over a descriptor or bytes held in memory.
class TCompoundFile : public std::enable_shared_from_this<TCompoundFile> {
 public:
  // Opens the file behind the descriptor (read with pread; the descriptor's position is left
  // as it was and the descriptor stays the caller's, who keeps it open while the compound
  // file or any of its streams lives).
  static std::shared_ptr<TCompoundFile> OpenDescriptor(int fd, TStorageError* error = nullptr);
  // Opens the bytes (held by the compound file).
  static std::shared_ptr<TCompoundFile> OpenBytes(std::string bytes, TStorageError* error = nullptr);

  ~TCompoundFile();
  TCompoundFile(const TCompoundFile&) = delete;
  TCompoundFile& operator=(const TCompoundFile&) = delete;

  int32_t Version() const { return version_; }  // 3 or 4
  // The stream of that name at the root; nullptr with the reason in error.
  std::shared_ptr<TCompoundStream> OpenStream(std::u16string_view name,
                                              TStorageError* error = nullptr) const;
  std::shared_ptr<TCompoundStream> OpenStream(std::string_view asciiName,
                                              TStorageError* error = nullptr) const;
  // The stream of the entry at that position of Entries() (NotFound for a storage).
  std::shared_ptr<TCompoundStream> OpenEntry(int32_t position, TStorageError* error = nullptr) const;
  // Every entry reachable from the root, the root first, each storage's children in name
  // order after it (depth first).
  const std::vector<TCompoundEntry>& Entries() const { return entries_; }

 private:
  struct TDirEntry;
  TCompoundFile();
  friend class TCompoundStream;

  static std::shared_ptr<TCompoundFile> Open(std::unique_ptr<detail::TCfbSource> source,
                                             TStorageError* error);
  TStorageError Load();
  TStorageError LoadFat(const uint8_t* header);
  TStorageError LoadDirectory(uint32_t firstSector);
  TStorageError WalkTree();
  TStorageError ReadAt(uint64_t offset, void* out, size_t n) const;
  // The chain from start in the table, at most `needed` links (all of it when needed is
  // SIZE_MAX); a loop, an index past the table or past limit is corruption.
  TStorageError Chain(const std::vector<uint32_t>& table, uint32_t start, uint32_t limit,
                      size_t needed, std::vector<uint32_t>& out) const;
  TStorageError MiniStreamSectors() const;
  TStorageError ReadMini(uint64_t offset, uint8_t* out, size_t n) const;
  uint32_t FindChild(uint32_t storage, std::u16string_view name) const;
  std::shared_ptr<TCompoundStream> OpenDirEntry(uint32_t index, TStorageError* error) const;

  std::unique_ptr<detail::TCfbSource> source_;
  int32_t version_ = 3;
  uint32_t sectorShift_ = 9;
  uint32_t sectorSize_ = 512;
  uint32_t sectorCount_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<TDirEntry> dir_;
  std::vector<TCompoundEntry> entries_;
  // The mini stream's regular sectors and the mini FAT, read on first use (a file whose
  // streams are all large never needs them). One thread at a time uses a compound file.
  mutable bool miniLoaded_ = false;
  mutable TStorageError miniError_ = TStorageError::None;
  mutable std::vector<uint32_t> miniStream_;
  mutable std::vector<uint32_t> miniFat_;
  uint64_t miniStreamSize_ = 0;
  uint32_t miniFatStart_ = kCfbEndOfChain;
  uint32_t miniFatCount_ = 0;
};

// A byte sink for Commit: takes n bytes and answers false when it could not.
using TByteSink = std::function<bool(const uint8_t* data, size_t n)>;

// A stream being written: bytes held in memory, written at any offset.
class TWritableStream {
 public:
  explicit TWritableStream(std::u16string name) : name_(std::move(name)) {}
  const std::u16string& Name() const { return name_; }
  uint64_t Size() const { return bytes_.size(); }
  const std::string& Bytes() const { return bytes_; }
  // Writes at the offset; a gap before it fills with zeros. TooLarge past the largest stream
  // size (4 GiB - 1, the version 3 limit), with nothing written.
  TStorageError WriteAt(uint64_t offset, const void* data, size_t n);
  // Cuts or grows (with zeros) the stream to the size.
  TStorageError SetSize(uint64_t size);
  // Writes at the position and moves it past the bytes.
  TStorageError Write(const void* data, size_t n);
  uint64_t Position() const { return position_; }
  void Seek(uint64_t position) { position_ = position; }

 private:
  std::u16string name_;
  std::string bytes_;
  uint64_t position_ = 0;
};

// A version 3 compound file being built: streams at the root.
class TCompoundWriter {
 public:
  // The stream of that name, made empty when it does not exist yet. nullptr for a name
  // that is empty, longer than 31 units or holds a "/", "\", ":" or "!" or a zero.
  TWritableStream* CreateStream(std::u16string_view name);
  TWritableStream* CreateStream(std::string_view asciiName);
  // The stream of that name (names compare as the directory orders them); nullptr when none.
  TWritableStream* FindStream(std::u16string_view name);
  size_t StreamCount() const { return streams_.size(); }
  // Serialises the whole file into the sink. False when the sink refused bytes or raised
  // (nothing is raised from here).
  bool Commit(const TByteSink& sink) const;
  // The whole file as bytes.
  std::string CommitToBytes() const;

 private:
  std::vector<std::unique_ptr<TWritableStream>> streams_;
};

// The flat entry: every entry of the bytes with the bytes of every stream.
struct TCompoundListing {
  TStorageError Error = TStorageError::None;  // the open's error
  struct TItem {
    std::u16string Path;  // names joined by "/" below the root
    uint8_t Type = cetUnused;
    std::string Bytes;  // streams: the contents
    TStorageError Error = TStorageError::None;  // streams: the read's error
  };
  std::vector<TItem> Items;
};
TCompoundListing ListCompoundFile(std::string bytes);

}  // namespace qv
