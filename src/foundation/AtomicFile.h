// Safe replacement of a file: every write to a file goes through one of these.
//
// Begin creates a new temporary file beside the target (O_EXCL, in the target's folder,
// named as Replacements.h says) and opens it read-write, shared for reading, with the share
// locks of CreateFileShared, so that other openers of the program see it as a document file
// held open. Before any byte is in it the file has the target's permission bits, group and
// (where this process may set it) owner; for a new target it stays 0600 until Commit gives
// it the mode the umask gives new files. So a private document is never readable by others
// through its replacement, not even one that a crash left behind. Begin also removes the
// replacements of the same file that a killed writer left in the folder (stale: owned by
// this user, their process gone).
//
// The caller writes the complete new content into it (File(), Write, WriteAt). Commit
// flushes it to disk, gives it the target's owner and mode again (as they are then),
// renames it over the target and flushes the folder; only then is the old content gone.
// Abort (and the destructor of an uncommitted file) removes the temporary file and nothing
// else: the target is never truncated or deleted beforehand.
//
// A target that is a symbolic link is resolved first (through every link of a chain), so the
// link survives and the file it names is replaced. A target with several hard links is
// replaced under the one name: its other names keep the old content. A process that still
// holds the old file open keeps reading the old content (the rename swaps the name, not the
// bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/files/FileShare.h"

namespace qv {

class TAtomicFile {
 public:
  TAtomicFile() = default;
  // An uncommitted file is aborted.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Resolves the target and creates the temporary file. False when it cannot be created
  // (LastFileError tells why); the target is not touched.
  bool Begin(const std::string& target);
  bool IsOpen() const { return fd_ >= 0; }
  // The file to write: the temporary file's handle, until Commit or Abort.
  TFileHandle File() const { return fd_; }
  const std::string& TempName() const { return tempName_; }
  // The file that Commit replaces (the target with its links resolved).
  const std::string& Target() const { return target_; }
  // Bytes written so far through Write and WriteAt (the furthest end reached).
  uint64_t Size() const { return size_; }

  // Writes at the current end / at an offset. False on any failure.
  bool Write(const void* data, size_t n);
  bool WriteAt(uint64_t offset, const void* data, size_t n);

  // Flushes the file, gives it the target's owner, group and permission bits (a new target:
  // 0666 less the umask), renames it over the target and flushes the folder. With keep, the
  // handle stays open and is stored there (the caller closes it with CloseFileShared);
  // otherwise it is closed. False when a step before the rename failed: the temporary file
  // is then removed and the target is as it was.
  bool Commit(TFileHandle* keep = nullptr);
  // Closes and removes the temporary file; nothing when none is open.
  void Abort();

 private:
  bool WriteLimited(uint64_t offset, const void* data, size_t n, bool positioned);

  std::string target_;
  std::string tempName_;
  TFileHandle fd_ = kInvalidFileHandle;
  uint64_t size_ = 0;
  uint64_t position_ = 0;
};

// The file that replacing path replaces: path itself, or the end of its chain of symbolic
// links (a relative link read from the link's folder). False for a chain of more than 40
// links (a loop).
bool ResolveReplacementTarget(const std::string& path, std::string& target);

// Writes the bytes to a new file that then replaces fileName. False on failure (fileName
// is then unchanged).
bool SaveBytesAtomically(const std::string& fileName, const void* data, size_t n);

// A fault for tests: once this many bytes in total have been written to one replacement,
// further writes fail (the bytes up to the limit are written first, as a full disk would).
// -1 (the default) injects nothing. Returns the previous limit.
int64_t SetReplacementWriteLimit(int64_t bytes);

}  // namespace qv
