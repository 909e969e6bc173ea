// Writing compound files: version 3, streams at the root, laid out in one pass at Commit.
//
// Layout of a committed file: the header, then the FAT sectors, the DIFAT sectors (only
// past 109 FAT sectors), the directory, the mini FAT, the mini stream (every stream under
// 4096 bytes, each from a 64-byte boundary) and the larger streams, each chain running
// through consecutive sectors. The directory tree of the root's streams is a balanced
// binary search tree with every node black, which a red-black tree allows.
#include <algorithm>
#include <cstring>
#include <new>

#include "platform/storage/CompoundFile.h"

namespace qv {

namespace {

// Collects named streams in memory and turns them into one compound file that is handed to a
// caller's sink from front to back. CreateStream finds or adds a stream, and WriteAt, Write and
// SetSize change its bytes without any output. Commit measures the streams, fixes every sector
// number, builds the tables and the directory, and only then sends bytes through TCfbEmitter. The
// sink gets no offsets, so the order of output has to match the numbers worked out before it. The
// streams must keep their sizes while Commit runs, since it reads them again in each pass.
constexpr uint32_t kCfbWriteSectorSize = 512;
constexpr uint32_t kCfbWriteMiniSize = 64;
constexpr uint32_t kCfbWriteFatPerSector = kCfbWriteSectorSize / 4;
constexpr uint32_t kCfbWriteHeaderDifat = 109;
constexpr uint32_t kCfbWriteEntriesPerSector = kCfbWriteSectorSize / 128;
constexpr uint64_t kCfbWriteMaxStream = 0xFFFFFFFFu;  // the version 3 size field

// Shifts rather than copies, so the file is little-endian whatever the host's byte order.
void CfbPutWord(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void CfbPutDword(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Rounds up: 65 bytes in 64-byte units give (65 + 63) / 64 = 2, and zero gives zero.
uint64_t CfbCeilDiv(uint64_t a, uint64_t b) {
  return (a + b - 1) / b;
}

// putEntry copies a name without checking it, so the length limit here is what keeps the name and
// its terminator inside the 64 bytes before the entry's length field.
bool CfbNameAllowed(std::u16string_view name) {
  if (name.empty() || name.size() > kCfbMaxNameLength) return false;
  for (char16_t c : name)
    if (c == 0 || c == u'/' || c == u'\\' || c == u':' || c == u'!') return false;
  return true;
}

// Hands bytes to the sink in blocks; remembers the first refusal.
class TCfbEmitter {
 public:
  // Only a reference is kept, so the sink must outlive the emitter.
  explicit TCfbEmitter(const TByteSink& sink) : sink_(sink) {}
  void Put(const void* data, size_t n) {
    if (!ok_ || n == 0) return;
    // Buffered bytes go out before the new ones, which keeps the order when a large block bypasses
    // the buffer below.
    if (buffer_.size() + n > kBlock) Flush();
    // A block of 64 KiB or more goes straight to the sink, uncopied. The buffer is empty by now:
    // Flush ran if it held anything.
    if (n >= kBlock) {
      ok_ = sink_(static_cast<const uint8_t*>(data), n);
      return;
    }
    buffer_.append(static_cast<const char*>(data), n);
  }
  void Zeros(size_t n) {
    static const uint8_t zeros[kCfbWriteSectorSize] = {};
    while (n > 0) {
      const size_t step = std::min<size_t>(n, sizeof zeros);
      Put(zeros, step);
      n -= step;
    }
  }
  // Must be the last call, or the tail still in the buffer is not sent.
  bool Finish() {
    Flush();
    return ok_;
  }

 private:
  static constexpr size_t kBlock = 64 * 1024;
  void Flush() {
    if (ok_ && !buffer_.empty()) ok_ = sink_(reinterpret_cast<const uint8_t*>(buffer_.data()), buffer_.size());
    buffer_.clear();
  }
  const TByteSink& sink_;
  std::string buffer_;
  bool ok_ = true;
};

// Links count sectors from first in the table and ends the chain.
void CfbLinkRun(std::vector<uint32_t>& table, uint32_t first, uint32_t count) {
  // With first 5 and count 3, entries 5, 6 and 7 become 6, 7 and the end mark. A count of zero
  // writes nothing, so callers need not test for absent parts.
  for (uint32_t i = 0; i < count; ++i)
    table[first + i] = i + 1 < count ? first + i + 1 : kCfbEndOfChain;
}

}  // namespace

// ---- Streams ----

TStorageError TWritableStream::WriteAt(uint64_t offset, const void* data, size_t n) {
  // An empty write succeeds at any offset and does not extend the stream.
  if (n == 0) return TStorageError::None;
  // The second test subtracts because offset + n could wrap around; the first keeps that
  // subtraction from going below zero.
  if (offset > kCfbWriteMaxStream || n > kCfbWriteMaxStream - offset) return TStorageError::TooLarge;
  const size_t end = static_cast<size_t>(offset + n);
  try {
    if (end > bytes_.size()) {
      // Grows geometrically, so that a stream written front to back costs linear time.
      if (end > bytes_.capacity()) bytes_.reserve(std::max(end, bytes_.capacity() * 2));
      bytes_.resize(end);
    }
  } catch (const std::bad_alloc&) {
    return TStorageError::OutOfMemory;
  }
  // Copied only after the growth succeeded, so running out of memory leaves the old contents. The
  // source must not lie in this stream, whose bytes may just have moved.
  std::memcpy(bytes_.data() + offset, data, n);
  return TStorageError::None;
}

// Leaves position_ alone: after shrinking, the next Write still starts at the old position and
// lengthens the stream again.
TStorageError TWritableStream::SetSize(uint64_t size) {
  if (size > kCfbWriteMaxStream) return TStorageError::TooLarge;
  try {
    bytes_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    return TStorageError::OutOfMemory;
  }
  return TStorageError::None;
}

TStorageError TWritableStream::Write(const void* data, size_t n) {
  const TStorageError e = WriteAt(position_, data, n);
  // The position moves only on success, so a failed Write can be repeated at the same place.
  if (e == TStorageError::None) position_ += n;
  return e;
}

// ---- The file ----

TWritableStream* TCompoundWriter::CreateStream(std::u16string_view name) {
  if (!CfbNameAllowed(name)) return nullptr;
  // An existing stream comes back with its contents, not emptied. This also keeps names distinct
  // under CompareCompoundNames, the order the directory tree is sorted by.
  if (TWritableStream* existing = FindStream(name)) return existing;
  streams_.push_back(std::make_unique<TWritableStream>(std::u16string(name)));
  return streams_.back().get();
}

TWritableStream* TCompoundWriter::CreateStream(std::string_view asciiName) {
  std::u16string name;
  // The step through uint8_t stops sign extension: byte 0xE9 becomes 0x00E9, not 0xFFE9, where
  // char is signed.
  for (char c : asciiName) name.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
  return CreateStream(std::u16string_view(name));
}

TWritableStream* TCompoundWriter::FindStream(std::u16string_view name) {
  for (const auto& stream : streams_)
    if (CompareCompoundNames(stream->Name(), name) == 0) return stream.get();
  return nullptr;
}

bool TCompoundWriter::Commit(const TByteSink& sink) const {
  try {
    const uint32_t count = static_cast<uint32_t>(streams_.size());
    // Where each stream goes: the mini stream (mini sector index) or its own sectors.
    std::vector<uint32_t> start(count, kCfbEndOfChain);
    uint64_t miniSectors = 0;
    uint64_t bigSectors = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = streams_[i]->Size();
      // An empty stream takes no sector and keeps the end mark as its start.
      if (size == 0) continue;
      if (size < kCfbMiniStreamCutoff) {
        // Small streams are placed here by mini sector: one of 100 bytes at 0 takes two, so the
        // next starts at 2. Larger ones are only counted, as their first sector is not known yet.
        start[i] = static_cast<uint32_t>(miniSectors);
        miniSectors += CfbCeilDiv(size, kCfbWriteMiniSize);
      } else {
        bigSectors += CfbCeilDiv(size, kCfbWriteSectorSize);
      }
    }
    const uint64_t miniStreamBytes = miniSectors * kCfbWriteMiniSize;
    const uint64_t miniStreamSectors = CfbCeilDiv(miniStreamBytes, kCfbWriteSectorSize);
    const uint64_t miniFatSectors = CfbCeilDiv(miniSectors, kCfbWriteFatPerSector);
    // The extra entry is the root, so there is a directory sector even without streams; three
    // streams fill it and a fourth needs another.
    const uint64_t dirSectors = CfbCeilDiv(uint64_t{count} + 1, kCfbWriteEntriesPerSector);
    const uint64_t dataSectors = dirSectors + miniFatSectors + miniStreamSectors + bigSectors;
    // The FAT covers every sector, its own and the DIFAT's included.
    uint64_t fatSectors = 0;
    uint64_t difatSectors = 0;
    // The FAT's own sectors can call for more FAT, so this repeats until the counts hold. With 128
    // data sectors the first pass gives 1, the next sees 129 and gives 2, and 130 still gives 2. A
    // DIFAT sector lists 127 FAT sectors, its last slot being the link.
    for (;;) {
      const uint64_t needFat = CfbCeilDiv(dataSectors + fatSectors + difatSectors, kCfbWriteFatPerSector);
      const uint64_t needDifat =
          needFat > kCfbWriteHeaderDifat ? CfbCeilDiv(needFat - kCfbWriteHeaderDifat, kCfbWriteFatPerSector - 1) : 0;
      if (needFat == fatSectors && needDifat == difatSectors) break;
      fatSectors = needFat;
      difatSectors = needDifat;
    }
    const uint64_t total = fatSectors + difatSectors + dataSectors;
    // Sector numbers share the table with marks such as kCfbFatSector and must stay below them.
    // The check also comes before the totals are narrowed to 32 bits.
    if (total >= kCfbMaxRegularSector) return false;
    const uint32_t firstDifat = static_cast<uint32_t>(fatSectors);
    const uint32_t firstDir = firstDifat + static_cast<uint32_t>(difatSectors);
    const uint32_t firstMiniFat = firstDir + static_cast<uint32_t>(dirSectors);
    const uint32_t firstMiniStream = firstMiniFat + static_cast<uint32_t>(miniFatSectors);
    uint32_t next = firstMiniStream + static_cast<uint32_t>(miniStreamSectors);

    // Starts out all free, so slots past the last real sector stay marked free.
    std::vector<uint32_t> fat(static_cast<size_t>(fatSectors * kCfbWriteFatPerSector), kCfbFreeSector);
    for (uint32_t i = 0; i < fatSectors; ++i) fat[i] = kCfbFatSector;
    for (uint32_t i = 0; i < difatSectors; ++i) fat[firstDifat + i] = kCfbDifatSector;
    CfbLinkRun(fat, firstDir, static_cast<uint32_t>(dirSectors));
    CfbLinkRun(fat, firstMiniFat, static_cast<uint32_t>(miniFatSectors));
    CfbLinkRun(fat, firstMiniStream, static_cast<uint32_t>(miniStreamSectors));
    std::vector<uint32_t> miniFat(static_cast<size_t>(miniFatSectors * kCfbWriteFatPerSector), kCfbFreeSector);
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = streams_[i]->Size();
      if (size == 0) continue;
      if (size < kCfbMiniStreamCutoff) {
        CfbLinkRun(miniFat, start[i], static_cast<uint32_t>(CfbCeilDiv(size, kCfbWriteMiniSize)));
      } else {
        const uint32_t sectors = static_cast<uint32_t>(CfbCeilDiv(size, kCfbWriteSectorSize));
        // From here start holds a FAT sector number for a large stream, but still a mini sector
        // index for a small one.
        start[i] = next;
        CfbLinkRun(fat, next, sectors);
        next += sectors;
      }
    }

    // The directory: the root, then the streams in the order they were made; the tree is
    // built over the streams sorted by name.
    std::vector<uint32_t> order(count);
    for (uint32_t i = 0; i < count; ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return CompareCompoundNames(streams_[a]->Name(), streams_[b]->Name()) < 0;
    });
    // Indexed by stream, not by sorted position. TRange::Slot points into these vectors, so they
    // must not be resized while ranges are pending.
    std::vector<uint32_t> left(count, kCfbNoStream), right(count, kCfbNoStream);
    // The middle of each range is its subtree's root; entries are numbered from 1.
    struct TRange {
      uint32_t Begin, End;
      uint32_t* Slot;
    };
    uint32_t treeRoot = kCfbNoStream;
    std::vector<TRange> ranges;
    if (count > 0) ranges.push_back({0, count, &treeRoot});
    while (!ranges.empty()) {
      // Copied before the pop, because the pushes below reuse the storage.
      const TRange r = ranges.back();
      ranges.pop_back();
      // With five streams the root is sorted position 2; the halves [0,2) and [3,5) then give 1
      // and 4, with 0 and 3 as their left children.
      const uint32_t middle = r.Begin + (r.End - r.Begin) / 2;
      const uint32_t stream = order[middle];
      *r.Slot = stream + 1;
      if (middle > r.Begin) ranges.push_back({r.Begin, middle, &left[stream]});
      if (middle + 1 < r.End) ranges.push_back({middle + 1, r.End, &right[stream]});
    }
    std::vector<uint8_t> dir(static_cast<size_t>(dirSectors * kCfbWriteSectorSize));
    auto putEntry = [&](uint32_t index, std::u16string_view name, uint8_t type, uint32_t l, uint32_t r,
                        uint32_t child, uint32_t first, uint64_t size) {
      uint8_t* p = dir.data() + size_t{index} * 128;
      for (size_t c = 0; c < name.size(); ++c) CfbPutWord(p + 2 * c, name[c]);
      // The length is in bytes and counts the terminator, which is already there because dir
      // starts zeroed: "Root Entry" gives 22.
      CfbPutWord(p + 64, static_cast<uint16_t>(2 * (name.size() + 1)));
      p[66] = type;
      p[67] = 1;  // black
      CfbPutDword(p + 68, l);
      CfbPutDword(p + 72, r);
      CfbPutDword(p + 76, child);
      CfbPutDword(p + 116, first);
      CfbPutDword(p + 120, static_cast<uint32_t>(size));
    };
    // The root's start and size describe the mini stream, and its child link leads to the tree of
    // streams.
    putEntry(0, u"Root Entry", cetRoot, kCfbNoStream, kCfbNoStream, treeRoot,
             miniStreamSectors > 0 ? firstMiniStream : kCfbEndOfChain, miniStreamBytes);
    for (uint32_t i = 0; i < count; ++i)
      putEntry(i + 1, streams_[i]->Name(), cetStream, left[i], right[i], kCfbNoStream, start[i],
               streams_[i]->Size());
    // Unused entries need their links set, since a zero would point to entry 0, the root.
    for (uint64_t i = count + 1; i < dirSectors * kCfbWriteEntriesPerSector; ++i) {
      uint8_t* p = dir.data() + i * 128;
      CfbPutDword(p + 68, kCfbNoStream);
      CfbPutDword(p + 72, kCfbNoStream);
      CfbPutDword(p + 76, kCfbNoStream);
    }

    // The header.
    uint8_t header[kCfbWriteSectorSize] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    CfbPutWord(header + 24, 0x003E);  // minor version
    CfbPutWord(header + 26, 3);
    CfbPutWord(header + 28, 0xFFFE);
    // Sector sizes are stored as powers of two, 9 for 512 and 6 for 64 on the next line, and must
    // change together with the constants.
    CfbPutWord(header + 30, 9);
    CfbPutWord(header + 32, 6);
    CfbPutDword(header + 44, static_cast<uint32_t>(fatSectors));
    CfbPutDword(header + 48, firstDir);
    CfbPutDword(header + 56, kCfbMiniStreamCutoff);
    CfbPutDword(header + 60, miniFatSectors > 0 ? firstMiniFat : kCfbEndOfChain);
    CfbPutDword(header + 64, static_cast<uint32_t>(miniFatSectors));
    CfbPutDword(header + 68, difatSectors > 0 ? firstDifat : kCfbEndOfChain);
    CfbPutDword(header + 72, static_cast<uint32_t>(difatSectors));
    // Sector 0 follows the header and the FAT comes first, so FAT sector i is simply sector i.
    for (uint32_t i = 0; i < kCfbWriteHeaderDifat; ++i)
      CfbPutDword(header + 76 + 4 * i, i < fatSectors ? i : kCfbFreeSector);

    TCfbEmitter out(sink);
    out.Put(header, sizeof header);
    uint8_t sector[kCfbWriteSectorSize];
    auto putTable = [&](const std::vector<uint32_t>& table) {
      // Both tables are sized in whole sectors, so at + j stays in range.
      for (size_t at = 0; at < table.size(); at += kCfbWriteFatPerSector) {
        for (uint32_t j = 0; j < kCfbWriteFatPerSector; ++j) CfbPutDword(sector + 4 * j, table[at + j]);
        out.Put(sector, sizeof sector);
      }
    };
    putTable(fat);
    // The DIFAT sectors list the FAT sectors past the header's 109; each ends with the next.
    uint32_t listed = kCfbWriteHeaderDifat;
    for (uint32_t d = 0; d < difatSectors; ++d) {
      // listed carries on across sectors. With 110 FAT sectors, the one DIFAT sector holds 109,
      // then 126 free slots and the end mark.
      for (uint32_t j = 0; j + 1 < kCfbWriteFatPerSector; ++j, ++listed)
        CfbPutDword(sector + 4 * j, listed < fatSectors ? listed : kCfbFreeSector);
      CfbPutDword(sector + 4 * (kCfbWriteFatPerSector - 1),
                  d + 1 < difatSectors ? firstDifat + d + 1 : kCfbEndOfChain);
      out.Put(sector, sizeof sector);
    }
    out.Put(dir.data(), dir.size());
    putTable(miniFat);
    // Same order as the measuring pass, or the starts would point at other streams' bytes. A
    // stream of 100 bytes gets 28 zeros to reach 128.
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = streams_[i]->Size();
      if (size == 0 || size >= kCfbMiniStreamCutoff) continue;
      out.Put(streams_[i]->Bytes().data(), size);
      out.Zeros(static_cast<size_t>(CfbCeilDiv(size, kCfbWriteMiniSize) * kCfbWriteMiniSize - size));
    }
    // Fills the mini stream's last sector: nine mini sectors are 576 bytes, so 448 zeros follow.
    out.Zeros(static_cast<size_t>(miniStreamSectors * kCfbWriteSectorSize - miniStreamBytes));
    for (uint32_t i = 0; i < count; ++i) {
      const uint64_t size = streams_[i]->Size();
      // Skips empty streams too. One of 5000 bytes takes ten sectors and gets 120 zeros.
      if (size < kCfbMiniStreamCutoff) continue;
      out.Put(streams_[i]->Bytes().data(), size);
      out.Zeros(static_cast<size_t>(CfbCeilDiv(size, kCfbWriteSectorSize) * kCfbWriteSectorSize - size));
    }
    return out.Finish();
  } catch (...) {
    // A sink that raised (or no memory for the tables): the write failed.
    return false;
  }
}

std::string TCompoundWriter::CommitToBytes() const {
  std::string bytes;
  const bool ok = Commit([&](const uint8_t* data, size_t n) {
    bytes.append(reinterpret_cast<const char*>(data), n);
    return true;
  });
  // A committed file has at least its header, so an empty result can only mean failure.
  return ok ? bytes : std::string();
}

}  // namespace qv
