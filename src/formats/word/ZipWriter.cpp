// The zip writer: entries deflated or stored from files, and whole folders.
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "document/editing/EditServices.h"
#include "formats/word/Zip.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/FormatText.h"
#include "foundation/MessageBoxes.h"
#include "foundation/ProgramFolders.h"
#include "platform/locale/CodePageConversion.h"

namespace qv {

namespace {

// WriteEntry sizes both its read buffer and its deflate output buffer with this, so file data
// leaves in pieces of at most 16384 bytes.
constexpr size_t kPieceSize = 16384;
// The largest value a 32-bit size or offset field can hold. WriteEntry and Finish fail beyond it
// rather than write a truncated number.
constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr int32_t kMaxEntries = 65534;  // 65535 would mean a zip64 end record

// The string lives inside the function so that it is constructed on first use, even when that use
// comes from another static's initializer.
std::string& MimetypeText() {
  static std::string text;
  return text;
}
bool zipProgress = true;

// Appends the low 16 bits, low byte first whatever the host's byte order: 0x1234 becomes the bytes
// 34 12. Higher bits are dropped, so callers check the range beforehand.
void Put16(std::string& s, uint32_t v) {
  s += static_cast<char>(v & 0xFF);
  s += static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& s, uint32_t v) {
  Put16(s, v & 0xFFFF);
  Put16(s, v >> 16);
}

// The local time of the moment in DOS form, clamped to the years DOS dates can hold.
void DosDateTime(time_t moment, uint16_t& dosTime, uint16_t& dosDate) {
  struct tm t {};
  // tm_year counts from 1900, so 80 is 1980, the first year a DOS date can express. A time that
  // cannot be converted gets the same fallback.
  if (localtime_r(&moment, &t) == nullptr || t.tm_year < 80) {
    dosTime = 0;
    dosDate = (1 << 5) | 1;  // 1980-01-01
    return;
  }
  // The year field has 7 bits counted from 1980, so it ends at 1980 + 127 = 2107, which is tm_year
  // 207.
  if (t.tm_year > 207) {
    dosTime = (23 << 11) | (59 << 5) | 29;
    dosDate = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
    return;
  }
  // Seconds are kept in steps of two because only 5 bits are left for them: 13:45:30 gives 13<<11
  // | 45<<5 | 15 = 0x6DAF.
  dosTime = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
  // tm_mon starts at 0 and the DOS month at 1: 2024-03-05 gives 44<<9 | 3<<5 | 5 = 0x5865.
  dosDate = static_cast<uint16_t>((t.tm_year - 80) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
}

// Progress of one entry on the main window's status bar, scaled into 32 bits.
class TEntryProgress {
 public:
  TEntryProgress(const std::string& sourceName, uint64_t size) {
    // With progress switched off or no shell, shell_ stays null and Set and End do nothing.
    shell_ = ZipProgressOn() ? EditShell() : nullptr;
    if (shell_ == nullptr) return;
    while ((size >> shift_) > 0x7FFFFFFF) ++shift_;
    shell_->BeginProgress(
        FormatText("Zipping file \"%s\" ...", {shell_->FitPathToWidth(sourceName)}),
        static_cast<int32_t>(size >> shift_));
  }
  void Set(uint64_t position) {
    // The file may have grown since its size was taken, so the scaled position is clamped to stay
    // a positive 32-bit number.
    if (shell_) shell_->SetProgress(static_cast<int32_t>(std::min<uint64_t>(position >> shift_, 0x7FFFFFFF)));
  }
  // Clearing shell_ makes a second call do nothing. The destructor therefore reports an incomplete
  // entry only when WriteEntry left before its own End.
  void End(bool complete) {
    if (shell_) shell_->EndProgress(complete);
    shell_ = nullptr;
  }
  ~TEntryProgress() { End(false); }

 private:
  IEditShell* shell_ = nullptr;
  // The number of halvings that bring the size below 2^31: 3 GiB needs one and is shown as
  // 1610612736. Set must shift positions by the same amount.
  int shift_ = 0;
};

// Repeats a read that a signal interrupted. Returns 0 at the end of the file and a negative value
// on error, and may deliver fewer bytes than asked for.
ssize_t ReadSome(int fd, void* buffer, size_t n) {
  for (;;) {
    const ssize_t r = ::read(fd, buffer, n);
    if (r < 0 && errno == EINTR) continue;
    return r;
  }
}

}  // namespace

const std::string& ZipMimetype() {
  return MimetypeText();
}
void SetZipMimetype(const std::string& text) {
  MimetypeText() = text;
}
bool ZipProgressOn() {
  return zipProgress;
}
void SetZipProgressOn(bool on) {
  zipProgress = on;
}

TZipFile::TZipFile() = default;
TZipFile::~TZipFile() = default;

// Drops whatever an earlier archive left, so one object can write several in turn. With sink_
// cleared, WriteOut goes to the temporary file; an archive already under this name stays until
// Finish commits.
bool TZipFile::Open(const std::string& archiveName) {
  file_.Abort();
  sink_ = nullptr;
  names_.clear();
  central_.clear();
  entryCount_ = 0;
  position_ = 0;
  failed_ = false;
  store_ = false;
  archiveName_ = archiveName;
  return file_.Begin(archiveName);
}

void TZipFile::OpenSink(std::function<bool(const void*, size_t)> sink) {
  file_.Abort();
  names_.clear();
  central_.clear();
  held_.clear();
  holding_ = false;
  entryCount_ = 0;
  position_ = 0;
  failed_ = false;
  store_ = false;
  archiveName_.clear();
  sink_ = std::move(sink);
}

// Compares device and inode with the open temporary file, so a different spelling of the path or a
// link to it is recognised too. With a sink no file is open and the answer is false.
bool TZipFile::IsArchiveFile(const std::string& path) const {
  struct stat archive {};
  struct stat other {};
  return file_.IsOpen() && ::fstat(file_.File(), &archive) == 0 &&
         ::stat(path.c_str(), &other) == 0 && archive.st_dev == other.st_dev &&
         archive.st_ino == other.st_ino;
}

// Sends the bytes to one of three places: the held entry, the sink or the file.
bool TZipFile::WriteOut(const void* data, size_t n) {
  if (holding_) {
    held_.append(static_cast<const char*>(data), n);
  } else if (sink_) {
    if (n > 0 && !sink_(data, n)) return false;
  } else if (!file_.Write(data, n)) {
    return false;
  }
  // Held bytes count as well, so the header offsets in the central directory are right before the
  // sink has received the entry.
  position_ += n;
  return true;
}

bool TZipFile::AddFile(const std::string& source, const std::string& nameInArchive) {
  // The store request is taken and cleared before anything can fail, so it never carries over to a
  // later entry.
  const bool store = store_;
  store_ = false;
  if (!IsOpen()) {
    failed_ = true;
    return false;
  }
  const TFileHandle h =
      CreateFileShared(source, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  if (h == kInvalidFileHandle) {
    ShowError(FormatText("Cannot open file \"%s\".", {source}));
    failed_ = true;
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(h, &st) == 0;
  uint16_t dosTime = 0;
  uint16_t dosDate = 0;
  // If fstat failed, st is all zeros and the date falls back to 1980; ok is already false and
  // keeps the entry from being written.
  DosDateTime(st.st_mtime, dosTime, dosDate);
  const uint32_t attributes = faArchive | ((st.st_mode & S_IWUSR) == 0 ? faReadOnly : 0);

  std::string name = nameInArchive;
  // A name already used gets a number from 2 upwards before its extension, until one is free.
  for (int32_t n = 2; names_.count(name) != 0; ++n)
    name = FormatText("%s (%d)%s", {RemoveFileExt(nameInArchive), n,
                                    ExtractFileExtPart(nameInArchive)});
  const std::string oemName = WideToMultiByte(CP_OEMCP, MultiByteToWide(CP_ACP, name));

  // The header holds the name length in 16 bits. The tests come first, so an entry that breaks a
  // limit writes nothing.
  ok = ok && oemName.size() <= 0xFFFF && entryCount_ < kMaxEntries &&
       WriteEntry(h, source, oemName, store, static_cast<uint64_t>(st.st_size), dosTime, dosDate,
                  attributes);
  CloseFileShared(h);
  if (ok) {
    names_.insert(name);
  } else {
    // One failed entry spoils a file archive as a whole: Finish then aborts instead of committing.
    failed_ = true;
  }
  return ok;
}

// Writes a local header with empty CRC and sizes, streams the data behind it, then fills those
// fields in and appends the matching record to central_. The caller keeps ownership of the source
// handle.
bool TZipFile::WriteEntry(int source, const std::string& sourceName, const std::string& oemName,
                          bool store, uint64_t size, uint16_t dosTime, uint16_t dosDate,
                          uint32_t attributes) {
  const uint64_t header = position_;
  if (header > kMax32) return false;
  const uint16_t flags = store ? 0 : 0x0002;
  const uint16_t method = store ? 0 : 8;
  // A sink cannot be patched afterwards: the entry is held until its header is complete.
  held_.clear();
  holding_ = static_cast<bool>(sink_);
  // Ends the holding on every return path; otherwise what Finish writes would land in held_ and
  // never reach the sink.
  struct TEndHolding {
    bool& Flag;
    ~TEndHolding() { Flag = false; }
  } endHolding{holding_};
  std::string local;
  Put32(local, kZipLocalHeaderSig);
  Put16(local, 20);
  Put16(local, flags);
  Put16(local, method);
  Put16(local, dosTime);
  Put16(local, dosDate);
  // CRC, packed size and plain size are unknown until the data has been read. They start at offset
  // 14: a 4-byte signature plus five 16-bit fields.
  Put32(local, 0);
  Put32(local, 0);
  Put32(local, 0);
  Put16(local, static_cast<uint32_t>(oemName.size()));
  Put16(local, 0);
  local += oemName;
  if (!WriteOut(local.data(), local.size())) return false;

  z_stream z{};
  // The negative window size selects raw deflate data without zlib's header and checksum, which is
  // the form a zip entry holds.
  if (!store && deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    return false;
  TEntryProgress progress(sourceName, size);
  std::vector<unsigned char> piece(kPieceSize);
  std::vector<unsigned char> output(kPieceSize);
  uint32_t crc = 0;
  uint64_t plain = 0;
  uint64_t packed = 0;
  bool ok = true;

  // Deflates what z holds with the flush mode into the output buffer, writing it whenever
  // it is full and, at the finish, what remains.
  size_t waiting = 0;
  auto drain = [&](int flush) {
    for (;;) {
      // Output goes behind the bytes still waiting from earlier calls, so many small results are
      // gathered into one full write.
      z.next_out = output.data() + waiting;
      z.avail_out = static_cast<uInt>(output.size() - waiting);
      const int rc = deflate(&z, flush);
      if (rc == Z_STREAM_ERROR) return false;
      waiting = output.size() - z.avail_out;
      // Without a finish, consumed input is enough, as zlib may keep output back for later calls.
      // The finish has to go on until zlib reports the end of the stream.
      const bool done = flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_in == 0;
      if (waiting == output.size() || (done && flush == Z_FINISH)) {
        if (waiting > 0 && !WriteOut(output.data(), waiting)) return false;
        packed += waiting;
        waiting = 0;
      }
      if (done) return true;
    }
  };

  for (;;) {
    const ssize_t r = ReadSome(source, piece.data(), piece.size());
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    // The sizes in the records come from the bytes really read, not from the size parameter, since
    // the file can change meanwhile.
    plain += static_cast<uint64_t>(r);
    if (plain > kMax32) {  // no zip64 records: the size would not fit
      ok = false;
      break;
    }
    // The CRC covers the unpacked bytes, whether the entry is stored or deflated.
    crc = ZipCrc32(crc, piece.data(), static_cast<size_t>(r));
    if (store) {
      ok = WriteOut(piece.data(), static_cast<size_t>(r));
      packed += static_cast<uint64_t>(r);
    } else {
      z.next_in = piece.data();
      z.avail_in = static_cast<uInt>(r);
      ok = drain(Z_NO_FLUSH);
    }
    if (!ok) break;
    progress.Set(plain);
  }
  // The loop above leaves by break, not return, so that deflateEnd releases zlib's memory after a
  // failure as well.
  if (!store) {
    if (ok) ok = drain(Z_FINISH);
    deflateEnd(&z);
  }
  ok = ok && packed <= kMax32 && position_ <= kMax32;
  if (ok) {
    std::string record;
    Put32(record, kZipCentralRecordSig);
    Put16(record, 20);
    Put16(record, 20);
    Put16(record, flags);
    Put16(record, method);
    Put16(record, dosTime);
    Put16(record, dosDate);
    Put32(record, crc);
    Put32(record, static_cast<uint32_t>(packed));
    Put32(record, static_cast<uint32_t>(plain));
    Put16(record, static_cast<uint32_t>(oemName.size()));
    // Empty extra field and comment, disk number 0 and no internal attributes.
    Put16(record, 0);
    Put16(record, 0);
    Put16(record, 0);
    Put16(record, 0);
    Put32(record, attributes);
    Put32(record, static_cast<uint32_t>(header));
    record += oemName;
    central_ += record;
    std::string patch;
    Put32(patch, crc);
    Put32(patch, static_cast<uint32_t>(packed));
    Put32(patch, static_cast<uint32_t>(plain));
    if (holding_) {
      // held_ begins with this entry's local header, so offset 14 is counted from its start; the
      // 12 bytes replace the zeros in place.
      held_.replace(14, patch.size(), patch);
      holding_ = false;
      ok = sink_(held_.data(), held_.size());
      // Swapping with an empty string gives the memory back; clear could keep the capacity of a
      // large entry.
      std::string().swap(held_);
    } else {
      // WriteAt leaves the position for sequential writes alone, so the next entry still follows
      // this one's data.
      ok = file_.WriteAt(header + 14, patch.data(), patch.size());
    }
    if (ok) ++entryCount_;
  }
  progress.End(ok);
  return ok;
}

// Writes the central directory and the end record, then commits the file. With a sink there is
// nothing to commit.
bool TZipFile::Finish() {
  if (!IsOpen()) return false;
  // The end record needs the start of the central directory, so it is taken before WriteOut
  // advances position_.
  const uint64_t offset = position_;
  std::string end;
  Put32(end, kZipEndRecordSig);
  Put16(end, 0);
  Put16(end, 0);
  Put16(end, static_cast<uint32_t>(entryCount_));
  Put16(end, static_cast<uint32_t>(entryCount_));
  Put32(end, static_cast<uint32_t>(central_.size()));
  Put32(end, static_cast<uint32_t>(offset));
  Put16(end, 0);
  bool ok = offset + central_.size() <= kMax32 && WriteOut(central_.data(), central_.size()) &&
            WriteOut(end.data(), end.size());
  central_.clear();
  if (sink_) return ok;
  // Aborting removes only the temporary file; an older archive of that name stays as it was.
  if (!ok || failed_) {
    file_.Abort();
    return ok;
  }
  return file_.Commit();
}

namespace {

// Adds the optional mimetype entry, then the folder's files, and finishes the archive in either
// case.
bool PackFolderInto(TZipFile& zip, const std::string& folder) {
  bool ok = true;
  if (!ZipMimetype().empty()) {
    const std::string temp = CreateUniqueTempFile("");
    ok = !temp.empty() && WriteTextFile(temp, ZipMimetype());
    if (ok) {
      // Stored and added first, the text is readable without unpacking: it starts at byte 38,
      // after 30 header bytes and the 8 of the name.
      zip.SetStoreNext(true);
      ok = zip.AddFile(temp, "mimetype");
    }
    if (!temp.empty()) ::unlink(temp.c_str());
  }
  if (ok) {
    // Every entry that is no folder, names beginning with a dot included (a package's
    // "_rels/.rels"); subfolders reached through links are not entered.
    TStringList found;
    ListFolderTree(folder, found);
    std::vector<std::string> files;
    files.reserve(static_cast<size_t>(found.GetCount()));
    for (int32_t i = 0; i < found.GetCount(); ++i) {
      struct stat entry {};
      // An entry that has vanished since the listing fails lstat and is skipped.
      if (::lstat(found.Strings(i).c_str(), &entry) == 0 && !S_ISDIR(entry.st_mode)) files.push_back(found.Strings(i));
    }
    // Sorting makes the order of entries independent of the order in which the file system lists
    // them.
    std::sort(files.begin(), files.end());
    std::string base = folder;
    AddTrailingBackslash(base);
    for (const std::string& file : files) {
      if (zip.IsArchiveFile(file)) continue;  // an archive made inside the folder itself
      // With base "/a/b/", the file "/a/b/c/d.txt" is stored as "c/d.txt".
      std::string relative = file.compare(0, base.size(), base) == 0 ? file.substr(base.size())
                                                                     : ExtractFileNamePart(file);
      std::replace(relative.begin(), relative.end(), '\\', '/');
      if (!zip.AddFile(file, relative)) {
        ok = false;
        break;
      }
    }
  }
  // A failure with the temporary mimetype file has not passed through AddFile, so it is marked
  // here before Finish could commit.
  if (!ok) zip.MarkFailed();
  const bool finished = zip.Finish();
  return ok && finished;
}

}  // namespace

bool ZipFolder(const std::string& folder, const std::string& archiveName) {
  TZipFile zip;
  if (!zip.Open(archiveName)) return false;
  return PackFolderInto(zip, folder);
}

// The sink gets each finished entry in one call, then the central directory and the end record. At
// most one packed entry is held in memory, and a false from the sink makes the result false.
bool ZipFolderToSink(const std::string& folder,
                     std::function<bool(const void* data, size_t count)> sink) {
  TZipFile zip;
  zip.OpenSink(std::move(sink));
  return PackFolderInto(zip, folder);
}

}  // namespace qv
