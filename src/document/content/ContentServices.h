// Lists, tables and fields as the editing layer's post-actions reach them (IEditContent).
// Start-up installs the one object with SetEditContent.
#pragma once

#include "document/editing/EditServices.h"
#include "document/editing/Paste.h"

namespace qv {

// The content layer's IEditContent: list renumbering and the transient table-edit state.
IEditContent& ContentServices();
// What the paste engine asks of the content layer: field updates, hyperlinks and deleting
// cells (start-up installs it with SetPasteServices).
IPasteServices& ContentPasteServices();

}  // namespace qv
