// A file written beside its target under a temporary name and put in the target's place
// only once it is complete, so that a failed or interrupted save never damages the file it
// would replace.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

class TAtomicFile {
 public:
  TAtomicFile() = default;
  // An uncommitted file is abandoned.
  ~TAtomicFile();
  TAtomicFile(const TAtomicFile&) = delete;
  TAtomicFile& operator=(const TAtomicFile&) = delete;

  // Creates a new temporary file in the target's folder (never following a link), with the
  // target's permissions when it exists. False when it cannot be created; the target is not
  // touched.
  bool Create(const std::string& target);
  bool IsOpen() const { return fd_ >= 0; }
  int Handle() const { return fd_; }
  const std::string& TempName() const { return tempName_; }
  // Writes at the current end / at an offset. False on any failure.
  bool Write(const void* data, size_t n);
  bool WriteAt(uint64_t offset, const void* data, size_t n);
  // Flushes and closes the file and renames it over the target. False when any step failed;
  // the temporary file is then deleted and the target is as it was.
  bool Commit();
  // Closes and deletes the temporary file.
  void Abandon();

 private:
  std::string target_;
  std::string tempName_;
  int fd_ = -1;
};

// Writes the bytes to a new file that then replaces fileName. False on failure (fileName
// is then unchanged).
bool SaveBytesAtomically(const std::string& fileName, const void* data, size_t n);

}  // namespace qv
