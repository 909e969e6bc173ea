// The Insert Symbol window in the program: its services over the shell (documents,
// commands, hot keys), the main window's tick and font change, the document windows' double
// click on a symbol, the symbol picker of the notes dialog and the options' writer.
#pragma once

namespace qv {

// After the dispatcher (its document-window host goes above the dispatcher's).
void InstallSymbolWindow();
// Before the dispatcher goes.
void UninstallSymbolWindow();

}  // namespace qv
