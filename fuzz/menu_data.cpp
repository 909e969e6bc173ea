// Reads arbitrary bytes as menu data: the tree stays bounded in depth and size and every
// caption comes from inside the bytes. A second read takes the bytes in three parts: the
// menu resources "PASTEOPTIONS" and "CELLALIGN" and the menu, so that resources that name
// each other are tried too.
#include <cstddef>
#include <cstdint>

#include "foundation/MenuData.h"
#include "foundation/Resources.h"
#include "generated/CommandIds.h"

namespace {

int32_t MenuDepth(const qv::TMenuDataItem& item, int64_t& count) {
  int32_t deepest = 0;
  for (const qv::TMenuDataItem& child : item.Items) {
    ++count;
    if (child.Caption.size() > 255 && child.Tag != qv::cmd::PasteOptionsMenu) __builtin_trap();
    const int32_t d = MenuDepth(child, count) + 1;
    if (d > deepest) deepest = d;
  }
  return deepest;
}

void CheckMenu(const qv::TMenuDataItem& menu) {
  int64_t count = 0;
  if (MenuDepth(menu, count) > qv::kMaxMenuDepth || count > qv::kMaxMenuItems) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 20)) return 0;
  qv::TMenuDataItem menu;
  qv::BuildMenuFromData(menu, data, static_cast<int32_t>(size));
  CheckMenu(menu);
  qv::TMenuDataItem level;
  if (qv::ReadMenuItems(level, data, static_cast<int32_t>(size)) > static_cast<int32_t>(size))
    __builtin_trap();

  const size_t third = size / 3;
  if (third == 0) return 0;
  const qv::TResourceEntry entries[] = {
      {"_MENU", "PASTEOPTIONS", data, static_cast<uint32_t>(third)},
      {"_MENU", "CELLALIGN", data + third, static_cast<uint32_t>(third)}};
  const qv::TResourceTable table{entries, 2};
  const qv::TResourceTable* previous = qv::SetExtraResources(&table);
  qv::TMenuDataItem withResources;
  qv::BuildMenuFromData(withResources, data + 2 * third, static_cast<int32_t>(size - 2 * third));
  qv::SetExtraResources(previous);
  CheckMenu(withResources);
  return 0;
}
