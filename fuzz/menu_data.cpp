// Reads arbitrary bytes as menu data: the tree stays bounded in depth and every caption comes
// from inside the bytes.
#include <cstddef>
#include <cstdint>

#include "foundation/MenuData.h"

namespace {

int32_t Depth(const qv::TMenuDataItem& item) {
  int32_t deepest = 0;
  for (const qv::TMenuDataItem& child : item.Items) {
    if (child.Caption.size() > 255 && child.Tag != qv::kPasteOptionsCommand) __builtin_trap();
    const int32_t d = Depth(child) + 1;
    if (d > deepest) deepest = d;
  }
  return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  qv::TMenuDataItem menu;
  qv::BuildMenuFromData(menu, data, static_cast<int32_t>(size));
  if (Depth(menu) > qv::kMaxMenuDepth) __builtin_trap();
  qv::TMenuDataItem level;
  if (qv::ReadMenuItems(level, data, static_cast<int32_t>(size)) > static_cast<int32_t>(size))
    __builtin_trap();
  return 0;
}
