// Editing operations: undoable operations and their steps, the undo history with the
// post-actions, the action entry and change notification. The operations themselves are
// members of TDoc (document/model/DocObject.h).
#pragma once

#include "document/editing/ActionEntry.h"
#include "document/editing/EditServices.h"
#include "document/editing/Operations.h"
#include "document/editing/SpellNotify.h"
#include "document/editing/TextSteps.h"

namespace qv {

// Installs the workers of the action kinds (formatting, page settings and styles, sections,
// text input and deletion) with the action entry.
void RegisterEditingWorkers();

}  // namespace qv
