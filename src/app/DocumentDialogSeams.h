// The document dialogs in the program: the formats' dialogs (passwords, properties) below
// the dispatcher's, the view commands' zoom and window list above the main window's, and the
// hyperlink form's hooks into the main window and the dispatcher.
#pragma once

#include "dialogs/HyperlinkDialog.h"

namespace qv {

// Before the dispatcher is made (its dialogs pass on to these).
void InstallDocumentFormatDialogs();
// After the dispatcher is freed.
void UninstallDocumentFormatDialogs();
// With the dispatcher, above the main window's view services.
void InstallDocumentViewDialogs();
void UninstallDocumentViewDialogs();
class TDoc;
// Command 15500: the templates and open documents offered as sources.
void RunApplyTemplateDialog(TDoc& doc);
// Command 230: the web save dialog, "Save As Web Page" and the page.
void RunSaveAsWebPage(TDoc& doc);
// Command 233: the batch conversion on the main window.
void RunProgramBatchConversion();
// What the hyperlink form reaches in the program.
THyperlinkHooks ProgramHyperlinkHooks();

}  // namespace qv
