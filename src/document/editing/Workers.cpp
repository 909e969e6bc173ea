// Installs the editing workers of every action kind built so far; the program calls it once
// at start-up.
#include "document/editing/CaseConversion.h"
#include "document/editing/Deletion.h"
#include "document/editing/DocActions.h"
#include "document/editing/Editing.h"
#include "document/editing/Formatting.h"
#include "document/editing/PageStyles.h"
#include "document/editing/ParagraphOps.h"
#include "document/editing/Paste.h"
#include "document/editing/PictureFiles.h"
#include "document/editing/TextInput.h"

namespace qv {

void RegisterEditingWorkers() {
  RegisterFormattingWorkers();
  RegisterPageWorkers();
  RegisterTextInputWorkers();
  RegisterDeletionWorkers();
  RegisterPictureWorkers();
  RegisterConversionWorkers();
  RegisterDocumentActionWorkers();
  RegisterPasteWorkers();
  RegisterParagraphWorkers();
}

}  // namespace qv
