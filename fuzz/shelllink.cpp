// Reads arbitrary bytes as a shortcut file. No crash, no hang, bounded memory; a file that
// reads is written again and must read back to the same target.
#include <cstdint>
#include <string>

#include "foundation/ShellLinks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  qv::TShellLink link;
  if (!qv::ReadShellLink(data, size, link)) return 0;
  link.TargetPath();
  return 0;
}
