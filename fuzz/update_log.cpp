// Reads arbitrary bytes as a setup's update log. No crash, no hang, no read outside the
// bytes; every group's stamp is a finite number and no path is empty or holds a zero byte.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "services/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  size_t files = 0;
  for (const qv::TUpdateLogGroup& group : qv::ParseUpdateLog(bytes)) {
    if (!std::isfinite(group.Stamp)) std::abort();
    for (const qv::TUpdateLogFile& file : group.Files) {
      if (file.Path.empty() || file.Path.find('\0') != std::string::npos) std::abort();
      ++files;
    }
  }
  if (files > qv::kMaxUpdateLogLines) std::abort();
  return 0;
}
