// Opening files with Windows access and share modes.
//
// Linux has no share modes, so they are kept as open-file-description locks (fcntl
// F_OFD_*) on four marker bytes far beyond any real file size. An open holds a shared lock
// on one marker for each access it has (read, write) and one for each access it denies
// others (deny read, deny write). Before it takes them it tests the opposite markers: its
// read against others' deny-read, its write against others' deny-write, its deny-read
// against others' read and its deny-write against others' write; a lock held there by
// another open (in this or any other process) makes the open fail with
// ERROR_SHARING_VIOLATION. The locks go away with the descriptor.
#pragma once

#include <cstdint>
#include <string>

namespace qv {

inline constexpr uint32_t GENERIC_READ = 0x80000000u;
inline constexpr uint32_t GENERIC_WRITE = 0x40000000u;

inline constexpr uint32_t FILE_SHARE_READ = 0x1;
inline constexpr uint32_t FILE_SHARE_WRITE = 0x2;

inline constexpr uint32_t CREATE_NEW = 1;
inline constexpr uint32_t CREATE_ALWAYS = 2;
inline constexpr uint32_t OPEN_EXISTING = 3;
inline constexpr uint32_t OPEN_ALWAYS = 4;

inline constexpr uint32_t ERROR_SUCCESS = 0;
inline constexpr uint32_t ERROR_FILE_NOT_FOUND = 2;
inline constexpr uint32_t ERROR_PATH_NOT_FOUND = 3;
inline constexpr uint32_t ERROR_ACCESS_DENIED = 5;
inline constexpr uint32_t ERROR_INVALID_PARAMETER = 87;
inline constexpr uint32_t ERROR_NO_MORE_FILES = 18;
inline constexpr uint32_t ERROR_SHARING_VIOLATION = 32;
inline constexpr uint32_t ERROR_FILE_EXISTS = 80;

// A file handle is a plain descriptor; -1 is the invalid handle.
using TFileHandle = int;
inline constexpr TFileHandle kInvalidFileHandle = -1;

// Opens or creates a file. access: GENERIC_READ and/or GENERIC_WRITE; share: the
// FILE_SHARE_* bits others keep; disposition: CREATE_NEW .. OPEN_ALWAYS. The descriptor is
// always opened for reading too when write access is asked (the share locks need it).
// Symbolic links are followed, as any file open does. Folders, named pipes and sockets are
// refused (ERROR_ACCESS_DENIED) without waiting for a pipe's other end. createMode: the
// permission bits a created file gets (less the umask). Returns kInvalidFileHandle on
// failure, with the reason in LastFileError().
TFileHandle CreateFileShared(const std::string& path, uint32_t access, uint32_t share,
                             uint32_t disposition, uint32_t createMode = 0666);
// Closes the handle and drops its share locks.
bool CloseFileShared(TFileHandle handle);

// The Windows error code of the last failure of this thread's file calls.
uint32_t LastFileError();
void SetLastFileError(uint32_t code);
// The Windows error code for an errno value.
uint32_t FileErrorFromErrno(int err);

// True when the file cannot be opened for reading and writing while letting others read:
// another open holds it in a way that excludes that, or it cannot be opened at all.
bool IsFileInUse(const std::string& path);

}  // namespace qv
