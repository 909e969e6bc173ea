// Lists, tables and fields as the editing layer's post-actions reach them (IEditContent).
// Start-up installs the one object with SetEditContent.
#pragma once

#include "document/editing/EditServices.h"

namespace qv {

// The content layer's IEditContent: list renumbering; the table edit state is cleared by
// the table selection commands when they come.
IEditContent& ContentServices();

}  // namespace qv
