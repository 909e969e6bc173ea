// Reads arbitrary bytes as a mount table and as a sysfs flag file. No crash, no hang, no read
// outside the bytes; every entry kept has an absolute mount point without a zero byte, within
// the reader's limits; the flag is 0, 1 or -1.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/ProgramFolders.h"
#include "services/InstallTo.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<qv::TMountEntry> entries = qv::ParseMountList(data, size);
  if (entries.size() > qv::kMaxMountEntries) std::abort();
  for (const qv::TMountEntry& entry : entries) {
    if (entry.MountPoint.empty() || entry.MountPoint[0] != '/') std::abort();
    if (entry.MountPoint.find('\0') != std::string::npos || entry.Device.find('\0') != std::string::npos) std::abort();
    if (entry.FsType.empty()) std::abort();
  }
  const int32_t flag = qv::ParseSysfsFlag(data, size);
  if (flag < -1 || flag > 1) std::abort();
  return 0;
}
