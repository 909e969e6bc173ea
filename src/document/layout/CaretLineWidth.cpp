// The text width at the caret, as the picture insertion asks it.
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/Lines.h"

namespace qv {

bool TDocumentLayout::CaretLineTextWidth(TDoc& doc, int32_t& width) {
  const int32_t p = doc.Caret.Par;
  if (p < 0 || p >= doc.ParCount()) return false;
  const TPar& par = *doc.Par(p);
  if (!par.Lines || par.Lines->Count() == 0) return false;
  const auto* line = static_cast<const TLine*>(par.Lines->Get(0));
  if (!line || !line->Box) return false;
  const TBox& box = *line->Box;
  width = box.Width() - box.Margins.Left - box.Margins.Right;
  return true;
}

}  // namespace qv
