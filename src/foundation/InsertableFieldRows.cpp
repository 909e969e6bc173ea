/*
 * Copies rows of the constant field table into strings the caller owns, so null text in the table
 * reaches the caller as empty text.
 */
#include "foundation/InsertableFieldRows.h"

#include "foundation/ResConst.h"

namespace qv {

int32_t InsertableFieldRowCount() { return kInsertableFieldCount; }

TInsertableFieldRow InsertableFieldRow(int32_t row) {
  const TInsertableFieldInfo& info = InsertableFields[static_cast<size_t>(row >= 0 && row < kInsertableFieldCount ? row : 0)];
  TInsertableFieldRow out;
  out.FieldCode = info.FieldCode;
  out.Switch = info.Switch ? info.Switch : "";
  out.ResultKind = info.ResultKind;
  // An empty name counts as missing, like null.
  out.Name = info.Name && *info.Name ? info.Name : FieldDisplayName(info.FieldCode);
  out.Description = info.Description ? info.Description : "";
  return out;
}

}  // namespace qv
