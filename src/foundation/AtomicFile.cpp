#include "foundation/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

#include "foundation/FileNames.h"
#include "platform/files/Replacements.h"

namespace qv {

namespace {

std::atomic<int64_t> writeLimit{-1};

std::string ReplacementTempName(const std::string& target, uint32_t attempt) {
  return ExtractFilePathPart(target) + ReplacementFileName(ExtractFileNamePart(target), attempt);
}

// The umask, read without changing it where the system tells it (a umask call would change
// the mask for every thread for a moment).
mode_t CurrentUmask() {
  if (FILE* status = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, status))
      found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(status);
    if (found) return static_cast<mode_t>(mask & 0777);
  }
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  const mode_t mask = ::umask(077);
  ::umask(mask);
  return mask;
}

// Gives the open file the owner, group and permission bits of the file st describes: the
// group (and the owner) where this process may set them, then the bits, which a change of
// owner would have cleared of set-id bits.
bool TakeOwnershipAndMode(int fd, const struct stat& st) {
  if (::fchown(fd, st.st_uid, st.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), st.st_gid);
  return ::fchmod(fd, st.st_mode & 07777) == 0;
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
  for (int hops = 0; hops <= 40; ++hops) {
    struct stat st {};
    if (::lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
    if (n <= 0) return false;
    link.resize(static_cast<size_t>(n));
    if (link.front() != '/') link = ExtractFilePathPart(target) + link;
    target = std::move(link);
  }
  return false;
}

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
  // Replacements of this file that a killed save left behind go first.
  const std::string fileName = ExtractFileNamePart(resolved);
  RemoveStaleReplacements(ExtractFilePathPart(resolved),
                          [&](std::string_view replaced) { return replaced == fileName; });
  struct stat targetStat {};
  const bool exists = ::stat(resolved.c_str(), &targetStat) == 0 && S_ISREG(targetStat.st_mode);
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    std::string name = ReplacementTempName(resolved, attempt);
    // CREATE_NEW is O_CREAT | O_EXCL: it never follows a link planted under the name. The
    // file is private until it has the target's owner and mode, before any byte is in it.
    const TFileHandle fd =
        CreateFileShared(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, CREATE_NEW, 0600);
    if (fd == kInvalidFileHandle) {
      if (LastFileError() == ERROR_FILE_EXISTS) continue;
      return false;
    }
    if (exists) (void)TakeOwnershipAndMode(fd, targetStat);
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
  bool ok = ::fsync(fd_) == 0;
  struct stat st {};
  if (ok && ::stat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    ok = TakeOwnershipAndMode(fd_, st);  // as the target is now
  } else if (ok) {
    ok = ::fchmod(fd_, 0666 & ~CurrentUmask()) == 0;  // a new file: as any file made here
  }
  ok = ok && ::rename(tempName_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    SetLastFileError(FileErrorFromErrno(errno));
    Abort();
    return false;
  }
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
  return file.Begin(fileName) && file.Write(data, n) && file.Commit();
}

}  // namespace qv
