// Reads arbitrary bytes as a mimeapps.list and sets and removes one type's default. No crash,
// no hang, no read outside the bytes; the value set reads back, setting it again changes no
// byte, and removing it again leaves no default for the type.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/desktop/MimeApps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > qv::desktop::kMaxMimeAppsBytes) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)qv::desktop::MimeAppsDefault(bytes, "application/rtf");
  const std::string set = qv::desktop::WithMimeAppsDefault(bytes, "application/rtf", "quorvane.desktop;");
  if (qv::desktop::MimeAppsDefault(set, "application/rtf") != "quorvane.desktop") std::abort();
  // Setting the value read back again changes nothing.
  if (qv::desktop::WithMimeAppsDefault(set, "application/rtf", "quorvane.desktop;") != set) std::abort();
  const std::string removed = qv::desktop::WithMimeAppsDefault(set, "application/rtf", "");
  if (!qv::desktop::MimeAppsDefaultValue(removed, "application/rtf").empty()) std::abort();
  return 0;
}
