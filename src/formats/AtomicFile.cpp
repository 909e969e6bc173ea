#include "formats/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include "foundation/FileNames.h"

namespace qv {

namespace {

std::atomic<uint32_t> tempCounter{0};

std::string TempNameFor(const std::string& target, uint32_t attempt) {
  const uint64_t stamp =
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
  const uint32_t mix = static_cast<uint32_t>(stamp ^ (stamp >> 32)) ^ (attempt * 0x9E3779B9u);
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".~qv%d-%u-%08x", static_cast<int>(::getpid()),
                tempCounter.fetch_add(1), mix);
  return ExtractFilePathPart(target) + "." + ExtractFileNamePart(target) + suffix;
}

}  // namespace

TAtomicFile::~TAtomicFile() {
  Abandon();
}

bool TAtomicFile::Create(const std::string& target) {
  Abandon();
  if (target.empty()) return false;
  for (uint32_t attempt = 0; attempt < 100; ++attempt) {
    std::string name = TempNameFor(target, attempt);
    const int fd =
        ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
      (void)::fchmod(fd, st.st_mode & 07777);
    fd_ = fd;
    target_ = target;
    tempName_ = std::move(name);
    return true;
  }
  return false;
}

bool TAtomicFile::Write(const void* data, size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::write(fd_, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

bool TAtomicFile::WriteAt(uint64_t offset, const void* data, size_t n) {
  if (fd_ < 0) return false;
  const char* p = static_cast<const char*>(data);
  while (n > 0) {
    const ssize_t w = ::pwrite(fd_, p, n, static_cast<off_t>(offset));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
    offset += static_cast<uint64_t>(w);
  }
  return true;
}

bool TAtomicFile::Commit() {
  if (fd_ < 0) return false;
  bool ok = ::fsync(fd_) == 0;
  ok = ::close(fd_) == 0 && ok;
  fd_ = -1;
  ok = ok && ::rename(tempName_.c_str(), target_.c_str()) == 0;
  if (!ok) ::unlink(tempName_.c_str());
  tempName_.clear();
  return ok;
}

void TAtomicFile::Abandon() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!tempName_.empty()) {
    ::unlink(tempName_.c_str());
    tempName_.clear();
  }
}

bool SaveBytesAtomically(const std::string& fileName, const void* data, size_t n) {
  TAtomicFile file;
  return file.Create(fileName) && file.Write(data, n) && file.Commit();
}

}  // namespace qv
