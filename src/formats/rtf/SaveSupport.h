// What the save commands' files share: the save dialogs' remembered state, the password
// asked for an encrypted document, the recent list and the refresh of the interface.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/SecretBytes.h"

namespace qv {

class TDoc;
struct TDocRange;

namespace save {

// The save dialogs keep their filter and last name between uses.
struct TDialogState {
  int32_t DocumentFilter = -1;  // a format code; -1 not chosen yet
  std::string LastDocumentName;
  int32_t PictureFilter = 0;  // a picture type
  std::string LastPictureName;
};
TDialogState& DialogState();

// The document has a safe copy of its own (written here, or the one it was restored from).
bool HasSafeCopy(const TDoc& doc);
// Closes and deletes the document's safe copy and forgets it.
void DropSafeCopy(TDoc& doc);

// The warning about overwriting an open document.
void WarnOpenDocument(const std::string& name);
// The "Specify Password" dialog; false on Cancel. The password is returned scrambled.
bool AskSavingPassword(TSecretBytes& scrambled);
// Adds the name to the recent files and marks the list changed.
void AddRecentFile(const std::string& name);
void RefreshInterface();
// "DefDocFmt" as a format code that can be saved (0 otherwise).
int32_t DefaultSaveFormat();
// "SaveSelAs_DefDocFmt" as a format code.
int32_t SelectionSaveFormat();
void SetSelectionSaveFormat(int32_t format);
// The name with the extension of the format ("." + extension).
std::string WithFormatExtension(const std::string& name, int32_t format);
// The folder of a path with a trailing separator ("" when it has none).
std::string FolderOf(const std::string& path);
// The path lies in the folder or below it (whole components, compared exactly).
bool IsInsideFolder(const std::string& path, const std::string& folder);
// The main text of the document.
TDocRange MainTextRange(const TDoc& doc);

}  // namespace save
}  // namespace qv
