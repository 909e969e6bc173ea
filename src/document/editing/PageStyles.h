// Page settings, paragraph steps and styles.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/Document.h"

namespace qv {

class TFormatStyleListInfo;

// request: a page setup in which kMixed marks an unchanged value; for the sections of the
// paragraph range.
void ChangePageSettings(TDoc& doc, const TPageSetup& request, int32_t firstPar, int32_t lastPar);
// kind 0 left indent, 1 hanging indent, 2/3 space before down/up, 4/5 space after down/up,
// 6/7 list level out/in; step in twips for kinds 0 and 1.
void StepParagraphFormat(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                         uint8_t kind, int32_t step);
void ApplyStyle(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range, int32_t style,
                bool withFormats, const TCharFormat* charOverride = nullptr,
                const TParFormat* parOverride = nullptr);
// Takes the info: given away to the step, or freed.
void ReplaceStyleList(TDoc& doc, const TCompoundFragment* fragment, const TDocRange* range,
                      TFormatStyleListInfo* info);
// style -1: the style of the caret's paragraph.
void UpdateStyleFromSelection(TDoc& doc, int32_t style);

// The ranges a worker works on: the given range, else a normalised copy of the fragment
// (the document's selection when none is given); no selection gives the empty range at the
// caret.
std::vector<TDocRange> WorkerRanges(TDoc& doc, const TCompoundFragment* fragment,
                                    const TDocRange* range);

// Installs the workers of the action kinds 0, 8, 9, 10, 11, 28, 43, 45 and 79, which read
// their arguments in the order of the kinds table. Kind 8 takes the fragment as the fragment
// itself or as a reference to a fragment pointer, and the range or nil; kind 10 takes the
// TFormatStyleListInfo given (made with new); kind 43 the paragraph as an int32_t, a TDocPos
// or the TSection whose break it is; kind 45 the target section, then the source section.
void RegisterPageWorkers();

}  // namespace qv
