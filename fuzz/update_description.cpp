// Reads arbitrary bytes as the update description file. No crash, no hang, no read outside
// the bytes; what is kept is checked: a plain path for the setup, versions that are version
// texts, an http or https beta address, and the newest release above the program's own.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "foundation/FileUtils.h"
#include "services/UpdateCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const qv::TUpdateDescription d = qv::ReadUpdateDescription(
      bytes, "3.2.9.0", [](int y, int m, int day) { return std::to_string(y * 10000 + m * 100 + day); });
  if (size > qv::kMaxUpdateDescriptionBytes && d.Read) std::abort();
  if (!d.UpdateUrl.empty() && !qv::IsPlainUrlPath(d.UpdateUrl)) std::abort();
  if (!d.BetaVersion.empty() && !qv::IsVersionText(d.BetaVersion)) std::abort();
  if (!d.BetaUrl.empty() && d.BetaUrl.rfind("https://", 0) != 0 && d.BetaUrl.rfind("http://", 0) != 0) std::abort();
  if (!d.NewestVersion.empty() &&
      (!qv::IsVersionText(d.NewestVersion) || qv::VersionTextToNumber(d.NewestVersion) <= 30209000))
    std::abort();
  if (d.BadDate && (!d.NewestVersion.empty() || !d.Changes.empty())) std::abort();
  return 0;
}
