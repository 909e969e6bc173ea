// Reading compound files: the header, the FAT through the DIFAT, the directory tree, the
// mini stream and the streams themselves. Every index read from the file is checked before
// it is used; see CompoundFile.h for the limits.
#include <errno.h>
#include <sys/stat.h>
#include <unicode/uchar.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/storage/CompoundFile.h"

namespace qv {

namespace detail {

// Where a compound file's bytes come from.
struct TCfbSource {
  // Virtual because TCompoundFile owns its source through a pointer to this base.
  virtual ~TCfbSource() = default;
  // Reads exactly n bytes at the offset; false when that many could not be read.
  virtual bool ReadAt(uint64_t offset, void* out, size_t n) const = 0;
  // Set once when the source is made; the sector count and the zero-filled tail of the last sector
  // are worked out from it.
  uint64_t Size = 0;
};

}  // namespace detail

namespace {

constexpr uint8_t kCfbSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr uint32_t kCfbHeaderSize = 512;
constexpr uint32_t kCfbHeaderDifatCount = 109;
constexpr uint32_t kCfbDirEntrySize = 128;
constexpr uint32_t kCfbMiniShift = 6;
constexpr uint32_t kCfbMiniSectorSize = 1u << kCfbMiniShift;
// Passed to Chain as the number of links wanted, it means to follow the chain to its end marker
// instead of counting.
constexpr size_t kCfbWholeChain = SIZE_MAX;

uint16_t CfbReadWord(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}
uint32_t CfbReadDword(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// Maps one UTF-16 unit to exactly one unit, so upper-casing never changes a name's length, which
// the directory order compares first. A mapping that would leave the 16-bit range is dropped and
// the unit kept.
char16_t CfbUpper(char16_t c) {
  if (c < 0x80) return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c;
  if (c >= 0xD800 && c <= 0xDFFF) return c;  // surrogate halves compare as they are
  const UChar32 upper = u_toupper(static_cast<UChar32>(c));
  return upper <= 0xFFFF ? static_cast<char16_t>(upper) : c;
}

std::u16string CfbWidenAscii(std::string_view name) {
  std::u16string out;
  out.reserve(name.size());
  // Going through uint8_t stops a signed char from being sign-extended: byte 0xE9 becomes 0x00E9,
  // not 0xFFE9.
  for (char c : name) out.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return out;
}

struct TCfbBytesSource final : detail::TCfbSource {
  explicit TCfbBytesSource(std::string bytes) : Bytes(std::move(bytes)) { Size = Bytes.size(); }
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    // Written as a subtraction because offset + n could wrap; the first test keeps the subtraction
    // from wrapping in turn.
    if (offset > Bytes.size() || n > Bytes.size() - offset) return false;
    std::memcpy(out, Bytes.data() + offset, n);
    return true;
  }
  std::string Bytes;
};

// Borrows the descriptor: there is no destructor to close it, as it stays the caller's.
struct TCfbDescriptorSource final : detail::TCfbSource {
  bool ReadAt(uint64_t offset, void* out, size_t n) const override {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
      // pread may return fewer bytes than asked, so the loop goes on from where it stopped; a
      // signal before any byte arrived just repeats the call.
      const ssize_t got = ::pread(Fd, p, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;  // an error, or the file ended early
      p += got;
      offset += static_cast<uint64_t>(got);
      n -= static_cast<size_t>(got);
    }
    return true;
  }
  int Fd = -1;
};

}  // namespace

// One directory entry as stored; checked when the tree walk reaches it.
struct TCompoundFile::TDirEntry {
  std::u16string Name;
  // A bad name is only noted here and condemned when the walk reaches the entry, so leftovers in
  // unused entries do no harm.
  bool NameValid = false;
  uint8_t Type = cetUnused;
  uint32_t Left = kCfbNoStream;
  uint32_t Right = kCfbNoStream;
  uint32_t Child = kCfbNoStream;
  uint32_t Start = kCfbEndOfChain;
  uint64_t Size = 0;
};

const char* StorageErrorText(TStorageError error) {
  switch (error) {
    case TStorageError::None: return "No error.";
    case TStorageError::NotCompoundFile: return "The file is not a compound file.";
    case TStorageError::Corrupt: return "The compound file is damaged.";
    case TStorageError::NotFound: return "The compound file has no stream of that name.";
    case TStorageError::ReadFailed: return "The compound file could not be read.";
    case TStorageError::OutOfRange: return "The read goes past the end of the stream.";
    case TStorageError::TooLarge: return "The stream would grow past its largest size.";
    case TStorageError::OutOfMemory: return "There is no memory for the stream.";
    case TStorageError::WriteFailed: return "The compound file could not be written.";
  }
  // Reached only by a value outside the enumeration; the switch has no default, which lets
  // compilers warn when a new error lacks its sentence.
  return "Unknown error.";
}

// Length decides before any letter does, so "Z" sorts before "AA". Zero means equal apart from
// case, which is also how lookups match names.
int CompareCompoundNames(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (size_t i = 0; i < a.size(); ++i) {
    const char16_t ua = CfbUpper(a[i]);
    const char16_t ub = CfbUpper(b[i]);
    if (ua != ub) return ua < ub ? -1 : 1;
  }
  return 0;
}

// ---- Opening ----

TCompoundFile::TCompoundFile() = default;
// Defined here because destroying the source pointer and the directory vector needs the complete
// TCfbSource and TDirEntry, which the header only declares.
TCompoundFile::~TCompoundFile() = default;

std::shared_ptr<TCompoundFile> TCompoundFile::OpenDescriptor(int fd, TStorageError* error) {
  struct stat info {};
  // Only a regular file is accepted, since its reported size bounds every later read and pread
  // needs a file that can be read at an offset.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
    if (error) *error = TStorageError::ReadFailed;
    return nullptr;
  }
  auto source = std::make_unique<TCfbDescriptorSource>();
  source->Fd = fd;
  source->Size = static_cast<uint64_t>(info.st_size);
  return Open(std::move(source), error);
}

std::shared_ptr<TCompoundFile> TCompoundFile::OpenBytes(std::string bytes, TStorageError* error) {
  return Open(std::make_unique<TCfbBytesSource>(std::move(bytes)), error);
}

// Both ways of opening end here. The file is returned only when Load succeeds completely; a partly
// loaded one is dropped with its source. Running out of memory while loading becomes an error code
// instead of an exception.
std::shared_ptr<TCompoundFile> TCompoundFile::Open(std::unique_ptr<detail::TCfbSource> source,
                                                   TStorageError* error) {
  // The constructor is private, so make_shared cannot be used. The object must still belong to a
  // shared_ptr, because opening a stream calls shared_from_this.
  std::shared_ptr<TCompoundFile> file(new TCompoundFile());
  file->source_ = std::move(source);
  TStorageError result;
  try {
    result = file->Load();
  } catch (const std::bad_alloc&) {
    result = TStorageError::OutOfMemory;
  }
  if (error) *error = result;
  if (result != TStorageError::None) return nullptr;
  return file;
}

TStorageError TCompoundFile::ReadAt(uint64_t offset, void* out, size_t n) const {
  // Callers ask only for sectors below the sector count; the file's last sector may be cut
  // short, and its missing tail reads as zeros.
  const uint64_t size = source_->Size;
  // With 512-byte sectors and a file of 1300 bytes, sector 1 starts at 1024: 276 bytes are read
  // and the other 236 become zeros.
  const size_t present = offset >= size ? 0 : static_cast<size_t>(std::min<uint64_t>(n, size - offset));
  if (present > 0 && !source_->ReadAt(offset, out, present)) return TStorageError::ReadFailed;
  if (present < n) std::memset(static_cast<uint8_t*>(out) + present, 0, n - present);
  return TStorageError::None;
}

// Loads in order of dependence: the header gives the sector size and count, the FAT needs both,
// the directory is a chain in the FAT, and the tree walk needs the directory entries. The mini
// stream is left until a small stream is opened.
TStorageError TCompoundFile::Load() {
  const uint64_t size = source_->Size;
  if (size < kCfbHeaderSize) return TStorageError::NotCompoundFile;
  uint8_t h[kCfbHeaderSize];
  if (!source_->ReadAt(0, h, sizeof h)) return TStorageError::ReadFailed;
  if (std::memcmp(h, kCfbSignature, sizeof kCfbSignature) != 0) return TStorageError::NotCompoundFile;
  const uint16_t major = CfbReadWord(h + 26);
  const uint16_t shift = CfbReadWord(h + 30);
  // Version and sector shift are accepted only as a pair, so a version 3 header with shift 12 is
  // refused.
  if (CfbReadWord(h + 28) != 0xFFFE || !((major == 3 && shift == 9) || (major == 4 && shift == 12)) ||
      CfbReadWord(h + 32) != kCfbMiniShift || CfbReadDword(h + 56) != kCfbMiniStreamCutoff)
    return TStorageError::NotCompoundFile;
  version_ = major;
  sectorShift_ = shift;
  sectorSize_ = 1u << shift;
  if (size < sectorSize_) return TStorageError::NotCompoundFile;  // a version 4 header sector
  // Rounds up so that a last sector cut short still counts: 1300 bytes with 512-byte sectors give
  // (1300 - 512 + 511) >> 9 = 2. The size test above keeps the subtraction from wrapping.
  const uint64_t sectors = (size - sectorSize_ + sectorSize_ - 1) >> sectorShift_;
  // The cap keeps every valid index below the special markers, so a test against the sector count
  // also rejects the end-of-chain and free marks.
  sectorCount_ = static_cast<uint32_t>(std::min<uint64_t>(sectors, kCfbMaxRegularSector));
  const uint32_t dirCount = CfbReadDword(h + 40);
  const uint32_t fatCount = CfbReadDword(h + 44);
  miniFatStart_ = CfbReadDword(h + 60);
  miniFatCount_ = CfbReadDword(h + 64);
  const uint32_t difatCount = CfbReadDword(h + 72);
  // These counts later set the sizes of tables, so they are bounded here, before LoadFat reserves
  // memory from one of them.
  if (dirCount > sectorCount_ || fatCount > sectorCount_ || miniFatCount_ > sectorCount_ ||
      difatCount > sectorCount_)
    return TStorageError::NotCompoundFile;
  if (TStorageError e = LoadFat(h); e != TStorageError::None) return e;
  if (TStorageError e = LoadDirectory(CfbReadDword(h + 48)); e != TStorageError::None) return e;
  if (TStorageError e = WalkTree(); e != TStorageError::None) return e;
  // The root entry's size is the length of the mini stream; WalkTree has just proved that entry 0
  // exists and is the root.
  miniStreamSize_ = dir_[0].Size;
  return TStorageError::None;
}

// Gathers the FAT's own sector numbers first, from the header and then the DIFAT chain, and reads
// those sectors into one table afterwards. The count must already have been checked by Load.
TStorageError TCompoundFile::LoadFat(const uint8_t* header) {
  const uint32_t fatCount = CfbReadDword(header + 44);
  const uint32_t perSector = sectorSize_ / 4;
  std::vector<uint32_t> fatSectors;
  fatSectors.reserve(fatCount);
  for (uint32_t i = 0; i < std::min(fatCount, kCfbHeaderDifatCount); ++i) {
    const uint32_t sector = CfbReadDword(header + 76 + 4 * i);
    if (sector >= sectorCount_) return TStorageError::Corrupt;
    fatSectors.push_back(sector);
  }
  // In a version 3 file the 109 header entries cover 109 * 128 = 13952 sectors, a little under 7
  // MiB; larger files need the chain.
  if (fatCount > kCfbHeaderDifatCount) {
    // The rest of the list is in the DIFAT chain: each sector's last entry names the next.
    std::vector<bool> seen(sectorCount_);
    std::vector<uint8_t> buffer(sectorSize_);
    uint32_t sector = CfbReadDword(header + 68);
    while (fatSectors.size() < fatCount) {
      // The chain cannot go through Chain, as its links lie in the DIFAT sectors themselves and
      // not in the FAT, so it has its own loop check.
      if (sector >= sectorCount_ || seen[sector]) return TStorageError::Corrupt;
      seen[sector] = true;
      if (TStorageError e = ReadAt((uint64_t{sector} + 1) << sectorShift_, buffer.data(), sectorSize_);
          e != TStorageError::None)
        return e;
      // Stops one entry short because the last is the link: a 512-byte sector holds 127 FAT sector
      // numbers and the link at byte 508.
      for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i) {
        const uint32_t fatSector = CfbReadDword(buffer.data() + 4 * i);
        if (fatSector >= sectorCount_) return TStorageError::Corrupt;
        fatSectors.push_back(fatSector);
      }
      sector = CfbReadDword(buffer.data() + 4 * (perSector - 1));
    }
  }
  // fatCount is at most the sector count, so the table is no larger than the file.
  fat_.resize(size_t{fatCount} * perSector);
  std::vector<uint8_t> buffer(sectorSize_);
  for (size_t i = 0; i < fatSectors.size(); ++i) {
    if (TStorageError e = ReadAt((uint64_t{fatSectors[i]} + 1) << sectorShift_, buffer.data(), sectorSize_);
        e != TStorageError::None)
      return e;
    // Sectors are laid out in list order, so a sector number is directly its table index: with 128
    // entries per sector, sector 130 is slot 2 of the second FAT sector.
    for (uint32_t j = 0; j < perSector; ++j) fat_[i * perSector + j] = CfbReadDword(buffer.data() + 4 * j);
  }
  return TStorageError::None;
}

// Follows links for both the FAT and the mini FAT. With a count it stops after that many links and
// does not look at what follows, so a chain longer than its stream is accepted. With
// kCfbWholeChain it must arrive at the end marker. For the table {1, 2, end} from 0, a count of 2
// gives {0, 1}, and the whole chain gives {0, 1, 2}.
TStorageError TCompoundFile::Chain(const std::vector<uint32_t>& table, uint32_t start,
                                   uint32_t limit, size_t needed, std::vector<uint32_t>& out) const {
  out.clear();
  // An empty request succeeds without looking at start, which need not be a valid index then.
  if (needed == 0) return TStorageError::None;
  // Lowered to the table's size so that the one range test in the loop also protects the table
  // lookup.
  limit = static_cast<uint32_t>(std::min<size_t>(limit, table.size()));
  if (needed != kCfbWholeChain) {
    if (needed > limit) return TStorageError::Corrupt;  // more links than distinct sectors
    out.reserve(needed);
  }
  std::vector<bool> seen(limit);
  uint32_t sector = start;
  while (needed == kCfbWholeChain || out.size() < needed) {
    if (sector == kCfbEndOfChain && needed == kCfbWholeChain) break;
    // When links are counted, an end marker met too early fails here as well, since it is above
    // any limit; that is how a chain shorter than its stream is found.
    if (sector >= limit || seen[sector]) return TStorageError::Corrupt;
    seen[sector] = true;
    out.push_back(sector);
    sector = table[sector];
  }
  return TStorageError::None;
}

// Reads the directory sectors in chain order into dir_, where an entry's position is the index
// that sibling and child links use. Unused and malformed entries are therefore kept in place;
// leaving one out would shift all those after it.
TStorageError TCompoundFile::LoadDirectory(uint32_t firstSector) {
  std::vector<uint32_t> chain;
  if (TStorageError e = Chain(fat_, firstSector, sectorCount_, kCfbWholeChain, chain);
      e != TStorageError::None)
    return e;
  // A start that is already the end marker gives an empty chain, and without a sector there is no
  // root entry.
  if (chain.empty()) return TStorageError::Corrupt;
  const uint32_t perSector = sectorSize_ / kCfbDirEntrySize;
  dir_.reserve(chain.size() * perSector);
  std::vector<uint8_t> buffer(sectorSize_);
  for (uint32_t sector : chain) {
    if (TStorageError e = ReadAt((uint64_t{sector} + 1) << sectorShift_, buffer.data(), sectorSize_);
        e != TStorageError::None)
      return e;
    for (uint32_t i = 0; i < perSector; ++i) {
      const uint8_t* p = buffer.data() + i * kCfbDirEntrySize;
      TDirEntry entry;
      entry.Type = p[66];
      const uint16_t nameBytes = CfbReadWord(p + 64);
      // The stored length is in bytes and counts the terminator: a 4-unit name is stored as 10,
      // and the largest allowed value is 64. The loop below leaves the terminator out.
      entry.NameValid = nameBytes >= 2 && nameBytes <= 2 * (kCfbMaxNameLength + 1) && nameBytes % 2 == 0;
      if (entry.NameValid)
        for (uint16_t c = 0; c + 1 < nameBytes / 2; ++c)
          entry.Name.push_back(static_cast<char16_t>(CfbReadWord(p + 2 * c)));
      // The links are copied unchecked; WalkTree tests each one before following it.
      entry.Left = CfbReadDword(p + 68);
      entry.Right = CfbReadDword(p + 72);
      entry.Child = CfbReadDword(p + 76);
      entry.Start = CfbReadDword(p + 116);
      entry.Size = CfbReadDword(p + 120);
      // Version 3 files keep only 32 bits of size; writers have left the high half undefined.
      if (version_ == 4) entry.Size |= uint64_t{CfbReadDword(p + 124)} << 32;
      dir_.push_back(std::move(entry));
    }
  }
  return TStorageError::None;
}

// Turns the sibling trees into the flat entries_ list, a storage before its contents. It uses
// explicit stacks instead of recursion, so a very deep tree cannot exhaust the call stack. For a
// root holding storage A (with stream B) and stream C, the list is root, A, B, C with parents -1,
// 0, 1, 0.
TStorageError TCompoundFile::WalkTree() {
  if (dir_.empty() || dir_[0].Type != cetRoot) return TStorageError::Corrupt;
  std::vector<bool> seen(dir_.size());
  seen[0] = true;
  // The children of a storage in name order (an in-order walk of its tree). Every entry is
  // reached at most once in the whole directory, so the walk ends and a cycle is corruption.
  auto children = [&](uint32_t storage, std::vector<uint32_t>& out) {
    std::vector<uint32_t> stack;
    uint32_t node = dir_[storage].Child;
    while (node != kCfbNoStream || !stack.empty()) {
      // Goes down the left side first, keeping the nodes on the stack, because smaller names are
      // to the left and must come out earlier.
      while (node != kCfbNoStream) {
        // The range is tested before the bitmap and the directory are indexed with the value.
        if (node >= dir_.size() || seen[node]) return TStorageError::Corrupt;
        const TDirEntry& entry = dir_[node];
        if ((entry.Type != cetStorage && entry.Type != cetStream) || !entry.NameValid)
          return TStorageError::Corrupt;
        // Marked when pushed, not when popped, so a left link back to a node still on the stack is
        // caught.
        seen[node] = true;
        stack.push_back(node);
        node = entry.Left;
      }
      node = stack.back();
      stack.pop_back();
      out.push_back(node);
      node = dir_[node].Right;
    }
    return TStorageError::None;
  };
  entries_.push_back({dir_[0].Name, cetRoot, dir_[0].Size, -1, 0});
  // One frame for each storage being listed; Next remembers where to go on after a nested storage
  // is finished.
  struct TFrame {
    std::vector<uint32_t> Kids;
    size_t Next = 0;
    int32_t Position = 0;  // the storage's place in entries_
  };
  std::vector<TFrame> frames(1);
  if (TStorageError e = children(0, frames[0].Kids); e != TStorageError::None) return e;
  while (!frames.empty()) {
    TFrame& frame = frames.back();
    if (frame.Next == frame.Kids.size()) {
      frames.pop_back();
      continue;
    }
    const uint32_t index = frame.Kids[frame.Next++];
    // Copied out of the frame now, because pushing a nested frame further down may move the
    // vector's elements and leave the reference dangling.
    const int32_t parent = frame.Position;
    const TDirEntry& entry = dir_[index];
    const int32_t position = static_cast<int32_t>(entries_.size());
    entries_.push_back({entry.Name, entry.Type, entry.Type == cetStream ? entry.Size : 0, parent,
                        static_cast<int32_t>(index)});
    if (entry.Type == cetStorage) {
      TFrame next;
      next.Position = position;
      // The nested storage's children are listed before its frame is pushed; the loop then takes
      // up that frame first, which gives the depth-first order.
      if (TStorageError e = children(index, next.Kids); e != TStorageError::None) return e;
      frames.push_back(std::move(next));
    }
  }
  return TStorageError::None;
}

// Loads the sector list of the mini stream and the mini FAT on first use. The outcome is
// remembered, so after a reported error later calls give the same answer without reading again.
TStorageError TCompoundFile::MiniStreamSectors() const {
  if (miniLoaded_) return miniError_;
  miniLoaded_ = true;
  miniError_ = [&] {
    // The size comes from the root entry, so it is held against the file's sectors before a sector
    // count is derived from it.
    if (miniStreamSize_ > uint64_t{sectorCount_} << sectorShift_) return TStorageError::Corrupt;
    const size_t needed = static_cast<size_t>((miniStreamSize_ + sectorSize_ - 1) >> sectorShift_);
    if (TStorageError e = Chain(fat_, dir_[0].Start, sectorCount_, needed, miniStream_);
        e != TStorageError::None)
      return e;
    std::vector<uint32_t> chain;
    // Here the header's count says how many links to follow; a chain that ends sooner is corrupt.
    if (TStorageError e = Chain(fat_, miniFatStart_, sectorCount_, miniFatCount_, chain);
        e != TStorageError::None)
      return e;
    const uint32_t perSector = sectorSize_ / 4;
    miniFat_.resize(chain.size() * perSector);
    std::vector<uint8_t> buffer(sectorSize_);
    for (size_t i = 0; i < chain.size(); ++i) {
      if (TStorageError e = ReadAt((uint64_t{chain[i]} + 1) << sectorShift_, buffer.data(), sectorSize_);
          e != TStorageError::None)
        return e;
      for (uint32_t j = 0; j < perSector; ++j)
        miniFat_[i * perSector + j] = CfbReadDword(buffer.data() + 4 * j);
    }
    return TStorageError::None;
  }();
  return miniError_;
}

// Takes an offset within the mini stream, not within the file, and maps it through the mini
// stream's regular sectors. MiniStreamSectors must have succeeded before, which OpenDirEntry sees
// to when it opens a small stream.
TStorageError TCompoundFile::ReadMini(uint64_t offset, uint8_t* out, size_t n) const {
  while (n > 0) {
    // With 512-byte sectors, offset 1088 falls in sector 2 of the chain, 64 bytes in.
    const uint64_t index = offset >> sectorShift_;
    const uint32_t within = static_cast<uint32_t>(offset & (sectorSize_ - 1));
    if (index >= miniStream_.size()) return TStorageError::Corrupt;
    size_t run = std::min<size_t>(sectorSize_ - within, n);
    // Neighbouring sectors of the mini stream's chain are read in one go.
    for (uint64_t k = index; run < n && k + 1 < miniStream_.size() && miniStream_[k + 1] == miniStream_[k] + 1; ++k)
      run += std::min<size_t>(sectorSize_, n - run);
    if (TStorageError e = ReadAt(((uint64_t{miniStream_[index]} + 1) << sectorShift_) + within, out, run);
        e != TStorageError::None)
      return e;
    out += run;
    offset += run;
    n -= run;
  }
  return TStorageError::None;
}

// ---- Streams ----

uint32_t TCompoundFile::FindChild(uint32_t storage, std::u16string_view name) const {
  // The tree search first; a tree that a careless writer left unsorted is searched through
  // the walked list.
  uint32_t node = dir_[storage].Child;
  // The no-sibling marker is above any directory index, so the first test also ends the search at
  // a missing branch.
  for (size_t steps = 0; node < dir_.size() && steps < dir_.size(); ++steps) {
    const int order = CompareCompoundNames(name, dir_[node].Name);
    if (order == 0) return node;
    node = order < 0 ? dir_[node].Left : dir_[node].Right;
  }
  int32_t storagePosition = -1;
  for (size_t i = 0; i < entries_.size(); ++i) {
    // A storage comes before its contents in entries_, so its position is known by the time its
    // children are met.
    if (entries_[i].Index == static_cast<int32_t>(storage)) storagePosition = static_cast<int32_t>(i);
    // The test for a position of 0 or more matters: the root's parent is -1, the same value
    // storagePosition has before the storage is found.
    if (entries_[i].Parent == storagePosition && storagePosition >= 0 &&
        CompareCompoundNames(name, entries_[i].Name) == 0)
      return static_cast<uint32_t>(entries_[i].Index);
  }
  return kCfbNoStream;
}

std::shared_ptr<TCompoundStream> TCompoundFile::OpenStream(std::u16string_view name,
                                                           TStorageError* error) const {
  // Entry 0 is the root, so streams inside nested storages are not found by name; OpenEntry
  // reaches those.
  const uint32_t index = FindChild(0, name);
  if (index == kCfbNoStream) {
    if (error) *error = TStorageError::NotFound;
    return nullptr;
  }
  return OpenDirEntry(index, error);
}

std::shared_ptr<TCompoundStream> TCompoundFile::OpenStream(std::string_view asciiName,
                                                           TStorageError* error) const {
  // The widened name is a temporary, but it lives until the end of this full expression and so
  // outlasts the call that views it.
  return OpenStream(std::u16string_view(CfbWidenAscii(asciiName)), error);
}

std::shared_ptr<TCompoundStream> TCompoundFile::OpenEntry(int32_t position, TStorageError* error) const {
  if (position < 0 || static_cast<size_t>(position) >= entries_.size()) {
    if (error) *error = TStorageError::NotFound;
    return nullptr;
  }
  // Translates a position in the walked list into the directory index, which differs from it as
  // soon as the walk order departs from the stored order.
  return OpenDirEntry(static_cast<uint32_t>(entries_[static_cast<size_t>(position)].Index), error);
}

// Resolves the stream's whole chain at opening, so a broken chain is reported here and reads need
// only look up sectors. The index is not checked, so it must be one the tree walk has reached.
std::shared_ptr<TCompoundStream> TCompoundFile::OpenDirEntry(uint32_t index, TStorageError* error) const {
  auto fail = [&](TStorageError e) {
    if (error) *error = e;
    return nullptr;
  };
  const TDirEntry& entry = dir_[index];
  if (entry.Type != cetStream) return fail(TStorageError::NotFound);
  // No stream is larger than the file's sectors: checked before anything is sized from it.
  if (entry.Size > uint64_t{sectorCount_} << sectorShift_) return fail(TStorageError::Corrupt);
  std::shared_ptr<TCompoundStream> stream(new TCompoundStream());
  // The stream shares ownership of the file, so it can still be read after the caller lets the
  // file go.
  stream->file_ = shared_from_this();
  stream->size_ = entry.Size;
  try {
    // An empty stream keeps an empty sector list, and its start sector is ignored.
    if (entry.Size == 0) {
      // nothing to find
    } else if (entry.Size < kCfbMiniStreamCutoff) {
      // From here on the stream's sector numbers count 64-byte units of the mini stream; a size of
      // 4095 takes this path, 4096 the other.
      stream->mini_ = true;
      if (TStorageError e = MiniStreamSectors(); e != TStorageError::None) return fail(e);
      // A mini sector lies wholly inside the mini stream.
      const uint64_t miniSectors = miniStreamSize_ >> kCfbMiniShift;
      // Bounded by both the mini stream's length and the mini FAT's, so an accepted mini sector
      // has bytes behind it and an entry to follow.
      const uint32_t limit = static_cast<uint32_t>(std::min<uint64_t>(miniSectors, miniFat_.size()));
      // A 100-byte stream needs (100 + 63) >> 6 = 2 mini sectors.
      const size_t needed = static_cast<size_t>((entry.Size + kCfbMiniSectorSize - 1) >> kCfbMiniShift);
      if (TStorageError e = Chain(miniFat_, entry.Start, limit, needed, stream->sectors_);
          e != TStorageError::None)
        return fail(e);
    } else {
      // With 512-byte sectors, a 5000-byte stream needs (5000 + 511) >> 9 = 10 sectors.
      const size_t needed = static_cast<size_t>((entry.Size + sectorSize_ - 1) >> sectorShift_);
      if (TStorageError e = Chain(fat_, entry.Start, sectorCount_, needed, stream->sectors_);
          e != TStorageError::None)
        return fail(e);
    }
  } catch (const std::bad_alloc&) {
    return fail(TStorageError::OutOfMemory);
  }
  if (error) *error = TStorageError::None;
  return stream;
}

// Splits the request into runs of adjoining sectors and reads each with one call. An error
// part-way leaves the runs already read in the caller's buffer.
TStorageError TCompoundStream::Read(uint64_t offset, void* out, size_t n) const {
  if (n == 0) return TStorageError::None;
  // Past this test each index below is inside sectors_, which was filled with enough sectors for
  // the whole size.
  if (offset > size_ || n > size_ - offset) return TStorageError::OutOfRange;
  const TCompoundFile& file = *file_;
  const uint32_t shift = mini_ ? kCfbMiniShift : file.sectorShift_;
  const uint32_t unit = 1u << shift;
  auto* p = static_cast<uint8_t*>(out);
  while (n > 0) {
    const uint64_t index = offset >> shift;
    const uint32_t within = static_cast<uint32_t>(offset & (unit - 1));
    // With 512-byte sectors {7, 8, 20}, reading 1200 bytes at offset 100 starts with 412 from
    // sector 7, adds 512 from sector 8 and stops, as 20 does not follow 8. The next round reads
    // the last 276 from sector 20.
    size_t run = std::min<size_t>(unit - within, n);
    // Sectors that follow each other in the file are read in one go.
    for (uint64_t k = index; run < n && k + 1 < sectors_.size() && sectors_[k + 1] == sectors_[k] + 1; ++k)
      run += std::min<size_t>(unit, n - run);
    // A regular sector number gets 1 added to pass the header sector; the mini stream has no
    // header, so its numbers do not. Mini sectors that adjoin there may still be apart in the
    // file, and ReadMini splits the run again where they are.
    const TStorageError e =
        mini_ ? file.ReadMini((uint64_t{sectors_[index]} << kCfbMiniShift) + within, p, run)
              : file.ReadAt(((uint64_t{sectors_[index]} + 1) << shift) + within, p, run);
    if (e != TStorageError::None) return e;
    p += run;
    offset += run;
    n -= run;
  }
  return TStorageError::None;
}

TStorageError TCompoundStream::ReadAll(std::string& out) const {
  try {
    // The size was held against the file's sectors when the stream was opened, so a damaged entry
    // cannot ask for more memory than that. If the read then fails, out keeps its full length and
    // the returned error is what tells.
    out.resize(static_cast<size_t>(size_));
  } catch (const std::bad_alloc&) {
    out.clear();
    return TStorageError::OutOfMemory;
  }
  return Read(0, out.data(), out.size());
}

// ---- The flat entry ----

TCompoundListing ListCompoundFile(std::string bytes) {
  TCompoundListing listing;
  std::shared_ptr<TCompoundFile> file = TCompoundFile::OpenBytes(std::move(bytes), &listing.Error);
  if (!file) return listing;
  const std::vector<TCompoundEntry>& entries = file->Entries();
  std::vector<std::u16string> paths(entries.size());
  // Begins after the root, whose path stays empty, so item i - 1 of the listing belongs to entry
  // i.
  for (size_t i = 1; i < entries.size(); ++i) {
    const TCompoundEntry& entry = entries[i];
    // The parent's path is already filled in, because a storage comes before its contents in the
    // list.
    const std::u16string& parent = paths[static_cast<size_t>(entry.Parent)];
    // Children of the root get no leading slash: stream B in storage A becomes "A/B", and A itself
    // is just "A".
    paths[i] = parent.empty() ? entry.Name : parent + u"/" + entry.Name;
    TCompoundListing::TItem item;
    item.Path = paths[i];
    item.Type = entry.Type;
    if (entry.Type == cetStream) {
      // A stream that cannot be opened or read keeps its place in the listing with its own error,
      // and the remaining entries are still processed.
      if (auto stream = file->OpenEntry(static_cast<int32_t>(i), &item.Error))
        item.Error = stream->ReadAll(item.Bytes);
    }
    listing.Items.push_back(std::move(item));
  }
  return listing;
}

}  // namespace qv
