// The document-I/O seam of the model (DocPictures.h) over the one loader and the one writer.
#pragma once

#include "document/editing/Paste.h"
#include "document/model/DocPictures.h"

namespace qv {

// The process-wide implementation that start-up installs with SetDocumentIO.
IDocumentIO& FormatsDocumentIO();
// The paste engine's loader (SetPasteLoader): bytes or a file through the one loader.
bool FormatsPasteLoader(TDoc& doc, const TPasteLoad& load, int32_t& parEnds);

}  // namespace qv
