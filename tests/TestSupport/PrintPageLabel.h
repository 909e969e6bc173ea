// A page painter for print tests: each printed page shows "<word> n" (its one-based number)
// an inch from its top-left corner in a real face, so that text extraction reads it back.
#pragma once

#include <cstdio>
#include <string>

#include "document/layout/Boxes.h"
#include "platform/gdi/Gdi.h"
#include "printing/DocPrint.h"

namespace qv::test {

inline void DrawPageLabel(const char* word, TPage* page, gdi::HDC dc, int32_t x, int32_t y) {
  const TDoc& doc = *PrintRun().Doc;
  gdi::LOGFONTA lf{};
  lf.lfHeight = -doc.ZoomedDpiY / 5;
  lf.lfWeight = 400;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "DejaVu Sans");
  const gdi::HFONT font = gdi::CreateFontIndirectA(&lf);
  const gdi::HGDIOBJ old = gdi::SelectObject(dc, font);
  const std::string text = std::string(word) + " " + std::to_string(page->PageIndex + 1);
  const std::u16string wide(text.begin(), text.end());
  gdi::ExtTextOutW(dc, x + doc.ZoomedDpiX, y + doc.ZoomedDpiY, 0, nullptr, wide.data(),
                   static_cast<uint32_t>(wide.size()), nullptr);
  gdi::SelectObject(dc, old);
  gdi::DeleteObject(font);
}

}  // namespace qv::test
