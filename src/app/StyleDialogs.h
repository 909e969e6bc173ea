// The style dialogs in the program: their hot-key questions through the hot-key manager and
// "Import Styles" over the document dispatcher's templates and open documents; the Format
// Palette's part in writing the options.
#pragma once

namespace qv {

// After the dispatcher.
void InstallStyleDialogs();
// Before the dispatcher goes.
void UninstallStyleDialogs();

}  // namespace qv
