// The document-I/O seam of the model (DocPictures.h) over the one loader and the one writer.
#pragma once

#include "document/model/DocPictures.h"

namespace qv {

// The process-wide implementation that start-up installs with SetDocumentIO.
IDocumentIO& FormatsDocumentIO();

}  // namespace qv
