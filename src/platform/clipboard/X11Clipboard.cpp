// The X11 selection backend (placeholder until written).
#include "platform/clipboard/Clipboard.h"

namespace qv::clip {

std::unique_ptr<IClipboard> MakeX11Clipboard(const char*) {
  return nullptr;
}

}  // namespace qv::clip
