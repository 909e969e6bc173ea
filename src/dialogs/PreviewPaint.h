// The previews of generated content (table of contents, index): the first page of a document
// made for the preview, at 100 %, copied into the dialog's bitmap with its top-left corner at a
// point; the rest of the bitmap keeps what it holds.
#pragma once

#include <algorithm>

#include "document/layout/DocPreviewer.h"
#include "document/model/DocServices.h"
#include "platform/gdi/Gdi.h"

namespace qv {

inline void PaintFirstPageInto(TDocPreviewer& previewer, TPreviewBitmap& target, int32_t x, int32_t y) {
  if (!previewer.Document || !target.Context()) return;
  TPreviewBitmap page;
  previewer.Loaded = true;
  previewer.Paint(page, false);
  if (!page.Context()) return;
  TPoint corner{0, 0};
  if (IDocLayout* layout = DocLayout()) corner = layout->PagePosition(*previewer.Document, 0);
  corner.X = std::clamp(corner.X, 0, page.Width());
  corner.Y = std::clamp(corner.Y, 0, page.Height());
  const int32_t width = std::min(target.Width() - x, page.Width() - corner.X);
  const int32_t height = std::min(target.Height() - y, page.Height() - corner.Y);
  if (width > 0 && height > 0)
    gdi::BitBlt(target.Context(), x, y, width, height, page.Context(), corner.X, corner.Y, gdi::SRCCOPY);
  gdi::GdiFlush();
}

}  // namespace qv
