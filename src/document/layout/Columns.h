// Column geometry of a section: where each text column starts, how wide it is and the space
// after it, measured in twips from the left edge of the page's text area; and the rescaling
// of individual column widths after the text width changed.
#pragma once

#include <cstdint>

#include "document/model/Formats.h"
#include "document/model/Sections.h"

namespace qv {

class TDoc;

// The geometry of column i (0 .. count - 1) of the settings on the page setup's text width.
// Equal widths: the gaps take at most seven tenths of the text width. A single column or an
// index outside the settings gives the whole text width.
void ComputeSectionColumn(const TSectFormat& settings, const TPageSetup& setup, int32_t i,
                          TColumnRecord& out);

// Rescales individual widths so that widths and inner spacings add up to the text width
// again. Nothing with fewer than two columns, with equal widths, or when the widths sum to 0.
void FitColumnWidths(TSectFormat& settings, const TPageSetup& setup);

// FitColumnWidths for every section with its page-setup section's page setup.
void FitSectionColumns(TDoc& doc);

}  // namespace qv
