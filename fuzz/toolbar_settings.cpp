// Reads arbitrary bytes as a stored toolbar-settings record, for both toolbar styles, then
// uses what was read: the size queries over every toolbar, the combo widths, and a write and
// read back that must give the same record and write the same bytes again. No crash, no read past an item.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "shell/ToolbarSettings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  for (uint8_t style = 0; style < 2; ++style) {
    qv::TToolbarSettings record;
    record.Style = style;
    record.Reset();
    record.Decode(data, size);
    for (int32_t index = 0; index < qv::kToolbarCount; ++index) {
      for (int32_t id : record.CommandListOf(index)) (void)record.GetComboWidth(index, id);
      (void)record.IsHidden(index);
    }
    const std::vector<uint8_t> written = record.Encode();
    qv::TToolbarSettings back;
    back.Style = style;
    back.Reset();
    back.Decode(written.data(), written.size());
    // The hidden list comes back in index order; compare with the record sorted the same way.
    std::sort(record.HiddenToolbars.begin(), record.HiddenToolbars.end());
    if (record.Modified && !back.SameAs(record)) std::abort();
    // What was read back writes the same bytes again.
    if (back.Encode() != written) std::abort();
  }
  return 0;
}
