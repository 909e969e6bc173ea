// Reads arbitrary bytes as an id-keyed text table: every listed text and a few look-ups stay
// inside the table's bytes.
#include <cstddef>
#include <cstdint>

#include "foundation/Resources.h"
#include "foundation/StringLists.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (size_t{1} << 24)) return 0;
  const qv::TResourceBytes table{data, static_cast<int32_t>(size)};
  qv::TStringList list;
  qv::IdStringTableToStrings(table, list);
  for (int32_t i = 0; i < list.GetCount(); ++i)
    if (qv::IdStringTableLookup(table, static_cast<int32_t>(reinterpret_cast<intptr_t>(list.GetObject(i)))).size() > 1023)
      __builtin_trap();
  for (int32_t id : {0, 200, -1, 2147483647}) qv::IdStringTableLookup(table, id);
  return 0;
}
