// Character, paragraph and tab formatting of the selection or of given ranges. In every
// request kMixed (0x80000000) leaves the attribute unchanged. A given range wins over the
// fragment; with neither, the document's selection is used.
#pragma once

#include <cstdint>

#include "document/model/Document.h"

namespace qv {

void FormatParagraphs(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                      const TParFormat& format);
// flags bit 0: empty the selection afterwards.
void FormatFont(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                const TCharFormat& format, uint8_t flags = 0);
// font true: characters back to their paragraph style's format; false: paragraphs.
void RemoveDirectFormatting(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                            bool font);
void FormatTabs(TDoc& doc, int32_t defaultTabWidth, int32_t tabTable);
void ChangeCharAttributeStep(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                             int32_t attribute, int32_t step);
void ApplyFormatBrush(TDoc& doc);
bool ShrinkPageCount(TDoc& doc);

}  // namespace qv
