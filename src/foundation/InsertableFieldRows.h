// The rows of the insertable-field table as the field dialog reads them, with the name a row
// shows (its own, or the display name of its field type).
#pragma once

#include <cstdint>
#include <string>

namespace qv {

struct TInsertableFieldRow {
  int32_t FieldCode = 0;
  std::string Switch;
  int32_t ResultKind = 0;
  std::string Name;
  std::string Description;
};

int32_t InsertableFieldRowCount();
// The row (the first for an index outside the table).
TInsertableFieldRow InsertableFieldRow(int32_t row);

}  // namespace qv
