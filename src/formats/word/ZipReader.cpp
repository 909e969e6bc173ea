// The zip reader: listing an archive held in memory and extracting its entries.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>

#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/ZStreams.h"
#include "formats/word/Zip.h"

namespace qv {

namespace {

constexpr size_t kReadPiece = 1 << 20;
constexpr uint32_t kMaxCommentLength = 65535;

uint16_t Get16(const std::string& b, size_t at) {
  return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8);
}

uint32_t Get32(const std::string& b, size_t at) {
  return static_cast<uint32_t>(Get16(b, at)) | static_cast<uint32_t>(Get16(b, at + 2)) << 16;
}

// True when size bytes from at lie inside a block of n bytes (no overflow).
bool Fits(size_t n, uint64_t at, uint64_t size) {
  return at <= n && size <= n - at;
}

// The offset of the end record: scanning back from the end over at most 22 + 65,535 bytes,
// a record whose central directory begins with a central record (or that lists nothing)
// and whose comment reaches exactly to the end; failing that, the last such record with any
// comment length; n when there is none. A comment holding an end record of its own thus
// does not hide the real one.
size_t FindEndRecord(const std::string& b) {
  const size_t n = b.size();
  if (n < kZipEndRecordSize) return n;
  const size_t last = n - kZipEndRecordSize;
  const size_t first = last > kMaxCommentLength ? last - kMaxCommentLength : 0;
  size_t fallback = n;
  for (size_t at = last + 1; at-- > first;) {
    if (Get32(b, at) != kZipEndRecordSig) continue;
    const uint32_t central = Get32(b, at + 16);
    const bool pointsAtCentral = Get16(b, at + 10) == 0 ||
                                 (Fits(n, central, 4) && Get32(b, central) == kZipCentralRecordSig);
    if (!pointsAtCentral) continue;
    if (at + kZipEndRecordSize + Get16(b, at + 20) == n) return at;
    if (fallback == n) fallback = at;
  }
  return fallback;
}

// Names that could reach outside the folder they are extracted to.
bool IsUnsafeName(const std::string& name) {
  if (name.find('\0') != std::string::npos) return true;
  if (!name.empty() && name[0] == '/') return true;
  if (name.size() >= 2 && name[1] == ':' &&
      ((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z')))
    return true;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    if (end - start == 2 && name[start] == '.' && name[start + 1] == '.') return true;
    start = end + 1;
  }
  return false;
}

bool WriteAllTo(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, data, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Opens (creating or truncating) the file at the relative path below the folder, making
// missing folders on the way; no part of the relative path may be a symbolic link.
int OpenBelow(const std::string& folder, const std::string& relative) {
  int dir = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return -1;
  size_t start = 0;
  for (;;) {
    const size_t slash = relative.find('/', start);
    const std::string part =
        relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (slash == std::string::npos) {
      int fd = -1;
      if (!part.empty() && part != "." && part != "..")
        fd = ::openat(dir, part.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0666);
      ::close(dir);
      return fd;
    }
    start = slash + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      ::close(dir);
      return -1;
    }
    if (::mkdirat(dir, part.c_str(), 0777) != 0 && errno != EEXIST) {
      ::close(dir);
      return -1;
    }
    const int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (next < 0) return -1;
    dir = next;
  }
}

}  // namespace

uint32_t ZipCrc32(uint32_t crc, const void* data, size_t count) {
  return UpdateCrc32(crc, data, count);
}

const char* ZipErrorText(TZipError error) {
  switch (error) {
    case TZipError::None:
      return "No error.";
    case TZipError::NotListed:
      return "The archive lists no such entry.";
    case TZipError::ExtractLimit:
      return "The archive would give more data than is allowed to be extracted from it.";
    case TZipError::Damaged:
      return "The entry's data is damaged or does not match its recorded size.";
    case TZipError::OutOfMemory:
      return "There is not enough memory for the entry.";
    case TZipError::CannotCreate:
      return "The target file or its folder cannot be created.";
    case TZipError::WriteFailed:
      return "The target file cannot be written.";
  }
  return "Unknown error.";
}

TUnpackedZip::TUnpackedZip(TFileHandle file, const std::string& prefix) {
  std::string block;
  // A file's size known ahead is read into one block of that size (and a byte to see the end),
  // not into blocks doubled and copied piece by piece. The size is only a hint: a file that
  // grew or shrank meanwhile reads as it is.
  struct stat info {};
  const off_t at = ::lseek(file, 0, SEEK_CUR);
  if (::fstat(file, &info) == 0 && S_ISREG(info.st_mode) && at >= 0 && info.st_size > at &&
      static_cast<uint64_t>(info.st_size - at) <= kZipMaxArchiveSize) {
    try {
      block.reserve(static_cast<size_t>(info.st_size - at) + 1);
    } catch (const std::bad_alloc&) {
      return;
    }
  }
  for (;;) {
    const size_t had = block.size();
    if (had > kZipMaxArchiveSize) return;
    const size_t piece = block.capacity() > had ? std::min(kReadPiece, block.capacity() - had) : kReadPiece;
    try {
      block.resize(had + piece);
    } catch (const std::bad_alloc&) {
      return;
    }
    const ssize_t r = ::read(file, block.data() + had, piece);
    if (r < 0 && errno == EINTR) {
      block.resize(had);
      continue;
    }
    if (r < 0) return;
    block.resize(had + static_cast<size_t>(r));
    if (r == 0) break;
  }
  if (block.size() > kZipMaxArchiveSize) return;
  block_ = std::move(block);
  List(prefix);
}

TUnpackedZip TUnpackedZip::FromBytes(std::string archive, const std::string& prefix) {
  TUnpackedZip zip;
  if (archive.size() > kZipMaxArchiveSize) return zip;
  zip.block_ = std::move(archive);
  zip.List(prefix);
  return zip;
}

TUnpackedZip TUnpackedZip::FromFile(const std::string& fileName, const std::string& prefix) {
  const TFileHandle h = CreateFileShared(fileName, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  if (h == kInvalidFileHandle) return TUnpackedZip();
  TUnpackedZip zip(h, prefix);
  CloseFileShared(h);
  return zip;
}

void TUnpackedZip::List(const std::string& prefix) {
  entries_.clear();
  folder_ = ExtractFilePathPart(prefix);
  const std::string& b = block_;
  const size_t n = b.size();
  if (n < 4 || Get32(b, 0) != kZipLocalHeaderSig) return;
  const size_t end = FindEndRecord(b);
  if (end == n) return;
  const uint32_t count = Get16(b, end + 10);
  uint64_t at = Get32(b, end + 16);
  for (uint32_t i = 0; i < count; ++i) {
    if (!Fits(n, at, kZipCentralRecordSize) || Get32(b, at) != kZipCentralRecordSig) break;
    const uint16_t flags = Get16(b, at + 8);
    const uint16_t method = Get16(b, at + 10);
    const uint32_t packed = Get32(b, at + 20);
    const uint32_t size = Get32(b, at + 24);
    const uint64_t recordSize = uint64_t{kZipCentralRecordSize} + Get16(b, at + 28) +
                                Get16(b, at + 30) + Get16(b, at + 32);
    const uint32_t local = Get32(b, at + 42);
    if (!Fits(n, at, recordSize) || (flags & 1) != 0 || (method != 0 && method != 8)) break;
    if (!Fits(n, local, kZipLocalHeaderSize) || Get32(b, local) != kZipLocalHeaderSig) break;
    const uint32_t nameLength = Get16(b, local + 26);
    const uint64_t data = uint64_t{local} + kZipLocalHeaderSize + nameLength + Get16(b, local + 28);
    if (!Fits(n, local + kZipLocalHeaderSize, nameLength) || !Fits(n, data, packed)) break;
    at += recordSize;

    std::string name = b.substr(local + kZipLocalHeaderSize, nameLength);
    std::replace(name.begin(), name.end(), '\\', '/');
    if (name.empty() || name.back() == '/' || size == 0) continue;
    if (size > kZipMaxEntrySize || IsUnsafeName(name)) continue;
    TEntry entry;
    entry.Name = prefix + name;
    entry.Relative = entry.Name.substr(folder_.size());
    entry.File.Deflated = method == 8;
    entry.File.DataOffset = static_cast<uint32_t>(data);
    entry.File.CompressedSize = packed;
    entry.File.UncompressedSize = size;
    entries_.push_back(std::move(entry));
  }
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
}

int32_t TUnpackedZip::IndexOf(const std::string& name) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), name,
                                   [](const TEntry& e, const std::string& s) { return e.Name < s; });
  if (it == entries_.end() || it->Name != name) return -1;
  return static_cast<int32_t>(it - entries_.begin());
}

TZipEntryStream::TZipEntryStream(TUnpackedZip& zip, int32_t index) : zip_(zip) {
  if (index < 0 || index >= zip.Count()) {
    error_ = TZipError::NotListed;
    return;
  }
  const TPackedFile& file = zip.entries_[static_cast<size_t>(index)].File;
  size_ = file.UncompressedSize;
  deflated_ = file.Deflated;
  if (zip.extracted_ > zip.limit_ || size_ > zip.limit_ - zip.extracted_) {
    error_ = TZipError::ExtractLimit;
    return;
  }
  data_ = zip.block_.data() + file.DataOffset;
  if (!deflated_) {
    if (file.CompressedSize != size_) error_ = TZipError::Damaged;
    return;
  }
  z_ = new (std::nothrow) z_stream{};
  if (z_ == nullptr || inflateInit2(z_, -MAX_WBITS) != Z_OK) {
    delete z_;
    z_ = nullptr;
    error_ = TZipError::OutOfMemory;
    return;
  }
  z_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data_));
  z_->avail_in = file.CompressedSize;
}

// What one inflate step gave: the bytes written, those that count toward the extract limit
// (all it gave, or up to the declared size when the data runs long), and how it ended.
struct TZipEntryStream::TStep {
  size_t Bytes = 0;
  size_t Counted = 0;
  TZipError Error = TZipError::None;
  bool End = false;
};

// Inflates into at most max bytes at out, for an entry of the declared size of which produced
// bytes came before (moved on by the step). A step that only consumes input (block headers)
// goes on to the next; a failed step writes no bytes.
TZipEntryStream::TStep TZipEntryStream::InflateStep(::z_stream_s* z, char* out, size_t max, uint32_t size,
                                                    size_t& produced) {
  TStep step;
  // One byte of room past the declared size shows whether the data runs long.
  const size_t room = std::min(max, size - produced + 1);
  for (;;) {
    z->next_out = reinterpret_cast<Bytef*>(out);
    z->avail_out = static_cast<uInt>(room);
    const int rc = inflate(z, Z_NO_FLUSH);
    const size_t n = room - z->avail_out;
    if (produced + n > size) {
      step.Counted = size - produced;
      produced = size;
      step.Error = TZipError::Damaged;
      return step;
    }
    produced += n;
    step.Counted = step.Bytes = n;
    if (rc == Z_STREAM_END) {
      if (produced != size) step.Error = TZipError::Damaged;
      step.End = true;
    } else if (rc != Z_OK) {
      step.Error = TZipError::Damaged;  // bad data, or the input ended first
    }
    if (step.Error != TZipError::None) step.Bytes = 0;
    if (n > 0 || step.End || step.Error != TZipError::None) return step;
  }
}

// The inflating thread's side of a stream read ahead. The thread alone touches the inflate
// state; pieces pass to the reader in order through a ring of buffers made before the thread
// starts, so the thread allocates nothing (no heap of its own to set up and touch).
struct TZipEntryStream::TAhead {
  struct TPiece {
    std::unique_ptr<char[]> Data;
    TStep Step;  // what the piece holds
  };
  static constexpr size_t kPiece = size_t{128} << 10;
  // Filled pieces wait for the reader in all slots but the one it reads.
  static constexpr size_t kSlots = 6;
  static constexpr uint32_t kLeastSize = uint32_t{1} << 20;

  std::mutex Lock;
  std::condition_variable Changed;
  TPiece Ring[kSlots];
  uint64_t Filled = 0;  // pieces handed to the reader so far
  uint64_t Taken = 0;   // pieces the reader took (the one it reads included)
  bool Stop = false;
  size_t CurrentAt = 0;  // the reader's place in piece Taken - 1
  // The inflater's side: its state, the entry's declared size, the bytes inflated so far.
  ::z_stream_s* Z = nullptr;
  uint32_t Size = 0;
  size_t Produced = 0;
  // A bare thread: one made by the standard library frees its start record on the new
  // thread, and a thread's first free sets up a heap of its own (a huge page touched).
  // Without one (the first piece was the last, or no thread could start) the reader fills
  // each piece itself.
  pthread_t Worker{};
  bool Started = false;
  static void* RunThread(void* self) {
    static_cast<TAhead*>(self)->Run();
    return nullptr;
  }

  bool MakeBuffers() {
    for (TPiece& piece : Ring) {
      piece.Data.reset(new (std::nothrow) char[kPiece]);
      if (!piece.Data) return false;
    }
    return true;
  }

  // Inflates the next piece into its slot; true when it is the last (the end or a failure).
  bool FillPiece(TPiece& piece) {
    piece.Step = InflateStep(Z, piece.Data.get(), kPiece, Size, Produced);
    return piece.Step.End || piece.Step.Error != TZipError::None;
  }

  // The thread: piece after piece until the entry ends, fails or the stream is dropped.
  void Run() {
    for (;;) {
      uint64_t slot;
      {
        std::unique_lock<std::mutex> hold(Lock);
        Changed.wait(hold, [this] { return Stop || Filled - Taken < kSlots - 1; });
        if (Stop) return;
        slot = Filled % kSlots;
      }
      const bool last = FillPiece(Ring[slot]);
      {
        std::lock_guard<std::mutex> hold(Lock);
        ++Filled;
      }
      Changed.notify_all();
      if (last) return;
    }
  }
};

void TZipEntryStream::ReadAhead() {
  if (ahead_ || z_ == nullptr || produced_ != 0 || done_ || error_ != TZipError::None || size_ < TAhead::kLeastSize)
    return;
  std::unique_ptr<TAhead> ahead(new (std::nothrow) TAhead);
  if (!ahead || !ahead->MakeBuffers()) return;  // inflated in place, as without
  // The first piece here: the inflater makes its window on this thread, so the other one
  // never allocates.
  ahead->Z = z_;
  ahead->Size = size_;
  const bool last = ahead->FillPiece(ahead->Ring[0]);
  ahead->Filled = 1;
  if (!last) ahead->Started = pthread_create(&ahead->Worker, nullptr, &TAhead::RunThread, ahead.get()) == 0;
  ahead_ = std::move(ahead);
}

size_t TZipEntryStream::ReadAheadInto(std::string& out, size_t max) {
  TAhead& a = *ahead_;
  const TAhead::TPiece* piece = a.Taken > 0 ? &a.Ring[(a.Taken - 1) % TAhead::kSlots] : nullptr;
  if (piece == nullptr || a.CurrentAt == piece->Step.Bytes) {
    // (A piece read to its end was not the last: the read that finished the last one ended
    // the stream.)
    if (!a.Started) {
      if (a.Filled == a.Taken) {
        a.FillPiece(a.Ring[a.Filled % TAhead::kSlots]);
        ++a.Filled;
      }
      ++a.Taken;
    } else {
      {
        std::unique_lock<std::mutex> hold(a.Lock);
        a.Changed.wait(hold, [&a] { return a.Filled > a.Taken; });
        ++a.Taken;
      }
      a.Changed.notify_all();
    }
    piece = &a.Ring[(a.Taken - 1) % TAhead::kSlots];
    a.CurrentAt = 0;
    if (piece->Step.Error != TZipError::None) {
      zip_.extracted_ += piece->Step.Counted;
      produced_ += piece->Step.Counted;
      error_ = piece->Step.Error;
      return 0;
    }
    if (piece->Step.Bytes == 0 && piece->Step.End) {
      done_ = true;
      return 0;
    }
  }
  const size_t n = std::min(max, piece->Step.Bytes - a.CurrentAt);
  try {
    out.append(piece->Data.get() + a.CurrentAt, n);
  } catch (const std::bad_alloc&) {
    error_ = TZipError::OutOfMemory;
    return 0;
  }
  a.CurrentAt += n;
  produced_ += n;
  zip_.extracted_ += n;
  if (a.CurrentAt == piece->Step.Bytes && piece->Step.End) done_ = true;
  return n;
}

TZipEntryStream::~TZipEntryStream() {
  if (ahead_) {
    {
      std::lock_guard<std::mutex> hold(ahead_->Lock);
      ahead_->Stop = true;
    }
    ahead_->Changed.notify_all();
    if (ahead_->Started) pthread_join(ahead_->Worker, nullptr);
  }
  if (z_ != nullptr) {
    inflateEnd(z_);
    delete z_;
  }
}

size_t TZipEntryStream::ReadInto(std::string& out, size_t max) {
  if (done_ || error_ != TZipError::None || max == 0) return 0;
  if (ahead_) return ReadAheadInto(out, max);
  const size_t had = out.size();
  if (!deflated_) {
    const size_t n = std::min(max, size_ - produced_);
    if (n == 0) {
      done_ = true;
      return 0;
    }
    try {
      out.append(data_ + produced_, n);
    } catch (const std::bad_alloc&) {
      error_ = TZipError::OutOfMemory;
      return 0;
    }
    produced_ += n;
    zip_.extracted_ += n;
    return n;
  }
  try {
    out.resize(had + std::min(max, size_ - produced_ + 1));
  } catch (const std::bad_alloc&) {
    error_ = TZipError::OutOfMemory;
    return 0;
  }
  const TStep step = InflateStep(z_, out.data() + had, max, size_, produced_);
  zip_.extracted_ += step.Counted;
  out.resize(had + step.Bytes);
  error_ = step.Error;
  done_ = step.End;
  return step.Bytes;
}

TZipError TUnpackedZip::ExtractToMemory(int32_t index, std::string& out) {
  out.clear();
  TZipEntryStream stream(*this, index);
  if (stream.Error() != TZipError::None) return stream.Error();
  TZipError result = TZipError::None;
  try {
    // The output grows as the data really inflates, so a size that the data does not back
    // costs no memory: it is reserved (not touched) only up to what the compressed bytes can
    // inflate to, and the data is inflated in pieces straight into it. It never holds more
    // than the declared size.
    const TPackedFile& file = entries_[static_cast<size_t>(index)].File;
    // Deflate inflates at most 1032 bytes from one.
    constexpr size_t kMaxDeflateRatio = 1032;
    out.reserve(file.Deflated ? std::min<size_t>(file.UncompressedSize, size_t{file.CompressedSize} * kMaxDeflateRatio + 1024)
                              : file.UncompressedSize);
    constexpr size_t kPiece = size_t{64} << 10;
    while (stream.ReadInto(out, kPiece) > 0) {
    }
    result = stream.Error();
  } catch (const std::bad_alloc&) {
    result = TZipError::OutOfMemory;
  }
  if (result != TZipError::None) {
    out.clear();
    out.shrink_to_fit();
  }
  return result;
}

TZipError TUnpackedZip::ExtractFileWithError(const std::string& name, const std::string& target) {
  const int32_t index = IndexOf(name);
  if (index < 0) return TZipError::NotListed;
  TEntry& entry = entries_[index];
  if (target.empty() && entry.File.Extracted) return TZipError::None;
  std::string bytes;
  const TZipError error = ExtractToMemory(index, bytes);
  if (error != TZipError::None) return error;

  int fd;
  if (target.empty()) {
    if (!folder_.empty()) ForceFolders(folder_);
    fd = OpenBelow(folder_, entry.Relative);
  } else {
    const std::string folder = ExtractFilePathPart(target);
    if (!folder.empty()) ForceFolders(folder);
    fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  }
  if (fd < 0) return TZipError::CannotCreate;
  const bool written = WriteAllTo(fd, bytes.data(), bytes.size());
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) return TZipError::WriteFailed;
  if (target.empty()) entry.File.Extracted = true;
  return TZipError::None;
}

bool TUnpackedZip::ExtractFile(const std::string& name, const std::string& target) {
  return ExtractFileWithError(name, target) == TZipError::None;
}

}  // namespace qv
