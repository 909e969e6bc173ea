// What proofing serves to the layers below it: the seams that the document model, the
// editing layer and the foundation call (text options and abbreviations, AutoCorrect data
// for smart spacing, the French capitals setting, the installed spellcheckers, the spelling
// hooks, the message-box flag, reloading lexicons and the AutoCorrect settings writer).
#pragma once

namespace qv {

// Installs every seam; the program calls it once at start-up, after the options holder
// exists. Calling it again does nothing.
void InstallProofing();
// Puts every seam back to its default and unregisters the writer (tests, shut-down).
void UninstallProofing();
bool ProofingInstalled();

}  // namespace qv
