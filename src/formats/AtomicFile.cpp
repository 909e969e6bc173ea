/*
 * Saves a file by writing a temporary neighbour and renaming it over the target. Begin resolves
 * symbolic links and opens the temporary file, Write and WriteAt fill it through WriteLimited, and
 * Commit flushes, renames and hands back or closes the handle. Abort closes and deletes whatever
 * is unfinished; Begin, a failed Commit and the destructor all rely on it. A non-empty tempName_
 * marks a file still to be deleted. The name counter and the write limit are shared by the whole
 * process.
 */
#include "formats/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "foundation/FileNames.h"

namespace qv {

namespace {

std::atomic<uint32_t> tempCounter{0};
std::atomic<int64_t> writeLimit{-1};

// The name stays in the target's own folder because rename works within one file system. For
// /a/x.gif in process 12 it starts /a/.x.gif.~qv12-0-, and the counter makes the next call differ.
std::string ReplacementTempName(const std::string& target, uint32_t attempt) {
  const uint64_t stamp =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint32_t mix = static_cast<uint32_t>(stamp ^ (stamp >> 32)) ^ (attempt * 0x9E3779B9u);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".~qv%d-%u-%08x", static_cast<int>(::getpid()),
                tempCounter.fetch_add(1), mix);
  return ExtractFilePathPart(target) + "." + ExtractFileNamePart(target) + suffix;
}

// Flushes the folder that holds the file, so that the rename itself is on disk.
void SyncFolderOf(const std::string& file) {
  std::string folder = ExtractFilePathPart(file);
  if (folder.empty()) folder = ".";
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return;
  (void)::fsync(dir);
  ::close(dir);
}

}  // namespace

bool ResolveReplacementTarget(const std::string& path, std::string& target) {
  target = path;
  // Following links by hand makes the rename replace the file linked to, not the link. A path that
  // does not exist ends the walk with success, as it names a file to be created.
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0) return false;
    link.resize(static_cast<size_t>(n));
    // A relative link counts from the folder that holds it: /a/b/l pointing to ../c becomes
    // /a/b/../c.
    if (link.front() != '/') link = ExtractFilePathPart(target) + link;
    target = std::move(link);
  }
  return false;
}

// Returns the previous limit so that a caller can restore it; a negative value means no limit.
int64_t SetReplacementWriteLimit(int64_t bytes) {
  return writeLimit.exchange(bytes);
}

TAtomicFile::~TAtomicFile() {
  Abort();
}

bool TAtomicFile::Begin(const std::string& target) {
  Abort();
  if (target.empty()) {
    SetLastFileError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  std::string resolved;
  if (!ResolveReplacementTarget(target, resolved)) {
    SetLastFileError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    std::string name = ReplacementTempName(resolved, attempt);
    // CREATE_NEW is O_CREAT | O_EXCL: it never follows a link planted under the name.
    const TFileHandle fd =
        CreateFileShared(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW);
    if (fd == kInvalidFileHandle) {
      // Only a name already taken is worth another attempt; other errors stay set for the caller.
      if (LastFileError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    fd_ = fd;
    target_ = std::move(resolved);
    tempName_ = std::move(name);
    size_ = 0;
    position_ = 0;
    return true;
  }
  SetLastFileError(ERROR_FILE_EXISTS);
  return false;
}

bool TAtomicFile::WriteLimited(uint64_t offset, const void* data, size_t n, bool positioned) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  size_t allowed = n;
  const int64_t limit = writeLimit.load();
  bool faulted = false;
  if (limit >= 0) {
    // With a limit of 100 and 90 bytes held, appending 20 writes 10 and then fails as if the disk
    // were full.
    const uint64_t end = std::max(size_, offset);
    const uint64_t room = static_cast<uint64_t>(limit) > end ? static_cast<uint64_t>(limit) - end : 0;
    if (room < n) {
      allowed = static_cast<size_t>(room);
      faulted = true;
    }
  }
  uint64_t at = offset;
  while (allowed > 0) {
    const ssize_t w = positioned ? ::pwrite(fd_, p, allowed, static_cast<off_t>(at))
                                 : ::write(fd_, p, allowed);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    allowed -= static_cast<size_t>(w);
    at += static_cast<uint64_t>(w);
  }
  size_ = std::max(size_, at);
  // pwrite leaves the descriptor's own offset alone, so position_ moves only with plain writes.
  if (!positioned) position_ = at;
  if (faulted) {
    errno = ENOSPC;
    SetLastFileError(FileErrorFromErrno(ENOSPC));
    return false;
  }
  return true;
}

bool TAtomicFile::Write(const void* data, size_t n) {
  return WriteLimited(position_, data, n, false);
}

bool TAtomicFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  return WriteLimited(offset, data, n, true);
}

bool TAtomicFile::Commit(TFileHandle* keep) {
  if (keep) *keep = kInvalidFileHandle;
  if (fd_ < 0) return false;
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  bool ok = ::fsync(fd_) == 0;
  struct stat st {};
  if (ok && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode))
    ok = ::fchmod(fd_, st.st_mode & 07777) == 0;
  ok = ok && ::rename(tempName_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    // The error is recorded before Abort, whose system calls may change errno.
    SetLastFileError(FileErrorFromErrno(errno));
    Abort();
    return false;
  }
  // The temporary name no longer exists, so Abort must not try to delete it.
  tempName_.clear();
  SyncFolderOf(target_);
  if (keep) {
    *keep = fd_;
  } else {
    CloseFileShared(fd_);
  }
  fd_ = kInvalidFileHandle;
  return true;
}

void TAtomicFile::Abort() {
  if (fd_ >= 0) {
    CloseFileShared(fd_);
    fd_ = kInvalidFileHandle;
  }
  if (!tempName_.empty()) {
    ::unlink(tempName_.c_str());
    tempName_.clear();
  }
}

bool SaveBytesAtomically(const std::string& fileName, const void* data, size_t n) {
  TAtomicFile file;
  // If a step fails, the later ones are skipped and the destructor removes the temporary file.
  return file.Begin(fileName) && file.Write(data, n) && file.Commit();
}

}  // namespace qv
