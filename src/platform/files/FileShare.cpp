#include "platform/files/FileShare.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qv {

namespace {

thread_local uint32_t t_lastError = 0;

// The marker bytes, far beyond any size a file can reach here.
constexpr off_t kMarkerBase = static_cast<off_t>(0x7FFFFFFF00000000LL);
enum Marker : int { kMarkRead = 0, kMarkWrite = 1, kMarkDenyRead = 2, kMarkDenyWrite = 3 };

// 1: another open holds a lock on the marker; 0: free; -1: locks are not available on this
// file system.
int MarkerTaken(int fd, Marker m) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return -1;
  return fl.l_type == F_UNLCK ? 0 : 1;
}

bool HoldMarker(int fd, Marker m) {
  struct flock fl {};
  fl.l_type = F_RDLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = kMarkerBase + m;
  fl.l_len = 1;
  return fcntl(fd, F_OFD_SETLK, &fl) == 0;
}

}  // namespace

uint32_t LastFileError() {
  return t_lastError;
}
void SetLastFileError(uint32_t code) {
  t_lastError = code;
}

uint32_t FileErrorFromErrno(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ENAMETOOLONG:
      return ERROR_PATH_NOT_FOUND;
    case EEXIST:
      return ERROR_FILE_EXISTS;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case EAGAIN:
      return ERROR_SHARING_VIOLATION;
    default:
      return ERROR_ACCESS_DENIED;
  }
}

TFileHandle CreateFileShared(const std::string& path, uint32_t access, uint32_t share,
                             uint32_t disposition, uint32_t createMode) {
  const bool read = (access & GENERIC_READ) != 0;
  const bool write = (access & GENERIC_WRITE) != 0;
  // A terminal opened here never becomes the process's controlling terminal.
  int flags = O_CLOEXEC | O_NOCTTY | (write ? O_RDWR : O_RDONLY);
  switch (disposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT;  // emptied once the share check passed
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    default:
      t_lastError = ERROR_INVALID_PARAMETER;
      return kInvalidFileHandle;
  }
  if (path.empty() || path.find('\0') != std::string::npos) {
    t_lastError = ERROR_PATH_NOT_FOUND;
    return kInvalidFileHandle;
  }
  // Non-blocking, so that opening a named pipe cannot wait for the other end; pipes and
  // sockets are refused below, and other files get blocking reads and writes back.
  flags |= O_NONBLOCK;
  const mode_t mode = static_cast<mode_t>(createMode & 07777);
  int fd = open(path.c_str(), flags, mode);
  if (fd < 0 && write && errno == EACCES && (flags & O_CREAT) == 0) {
    // A file we may write but not read: no share locks can be held on it.
    fd = open(path.c_str(), (flags & ~O_RDWR) | O_WRONLY, mode);
  }
  if (fd < 0) {
    t_lastError = errno == ENXIO ? ERROR_ACCESS_DENIED : FileErrorFromErrno(errno);
    return kInvalidFileHandle;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    close(fd);
    t_lastError = ERROR_ACCESS_DENIED;
    return kInvalidFileHandle;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);

  const bool denyRead = (share & FILE_SHARE_READ) == 0;
  const bool denyWrite = (share & FILE_SHARE_WRITE) == 0;
  const struct {
    bool wanted;
    Marker against;
  } checks[] = {{read, kMarkDenyRead},
                {write, kMarkDenyWrite},
                {denyRead, kMarkRead},
                {denyWrite, kMarkWrite}};
  bool locksWork = (fcntl(fd, F_GETFL) & O_ACCMODE) != O_WRONLY;
  for (const auto& c : checks) {
    if (!locksWork || !c.wanted) continue;
    int taken = MarkerTaken(fd, c.against);
    if (taken < 0) {
      locksWork = false;  // no locks on this file system: no sharing rules either
    } else if (taken > 0) {
      close(fd);
      t_lastError = ERROR_SHARING_VIOLATION;
      return kInvalidFileHandle;
    }
  }
  if (locksWork) {
    const struct {
      bool wanted;
      Marker marker;
    } holds[] = {{read, kMarkRead},
                 {write, kMarkWrite},
                 {denyRead, kMarkDenyRead},
                 {denyWrite, kMarkDenyWrite}};
    for (const auto& h : holds) {
      if (h.wanted && !HoldMarker(fd, h.marker) && errno != EINVAL && errno != ENOLCK) {
        close(fd);
        t_lastError = ERROR_SHARING_VIOLATION;
        return kInvalidFileHandle;
      }
    }
  }
  if (disposition == CREATE_ALWAYS && ftruncate(fd, 0) != 0) {
    t_lastError = FileErrorFromErrno(errno);
    close(fd);
    return kInvalidFileHandle;
  }
  t_lastError = ERROR_SUCCESS;
  return fd;
}

bool CloseFileShared(TFileHandle handle) {
  if (handle < 0) return false;
  return close(handle) == 0;
}

bool IsFileInUse(const std::string& path) {
  TFileHandle h =
      CreateFileShared(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  if (h == kInvalidFileHandle) return true;
  CloseFileShared(h);
  return false;
}

}  // namespace qv
