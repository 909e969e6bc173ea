#include "document/layout/BoxPaint.h"

namespace qv {

void PaintBox(TBox*, gdi::HDC, int32_t, int32_t, const TCompoundFragment*) {}

}  // namespace qv
