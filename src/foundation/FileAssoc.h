// File associations of the program's file types in the registry, and the removal of the
// program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qv {

struct TFileTypeInfo {
  const char* Extension;
  const char* ProgId;
  const char* Description;
  int IconIndex;
};
// Rows 0 to 2 are the document types.
inline constexpr int kFileTypeCount = 5;
inline constexpr int kDocumentTypeCount = 3;
extern const TFileTypeInfo kFileTypes[kFileTypeCount];

// Where the associations point.
struct TAssociationPaths {
  std::string ProgramPath;          // the program file
  std::string DocumentsDataFolder;  // ends with "/"; its "Templates/Normal.rtf" is the new-file
                                    // template of ".rtf"
};

// The ProgID keys of the five types under the classes root.
void RegisterFileTypes(const TAssociationPaths& paths);
// The longest extension taken, without its dot.
inline constexpr size_t kMaxExtensionLength = 64;
// An extension (with or without its leading ".") that is one name: 1 to kMaxExtensionLength
// bytes, none a blank, a control character, a dot, a separator ("/", "\\") or one of
// "\"*:<>?|%".
bool IsPlainExtension(const std::string& extension);
// Points the extension (lower-cased, "." added when missing) at its type's ProgID, or at
// "Quorvane.Document" when it is not one of ours, saving the handler it had before once;
// remember adds it to the "FileAssoc" list of the user's settings. An extension that is not
// plain (IsPlainExtension) is passed over.
void AssociateFileExtension(const std::string& extension, bool remember,
                            const TAssociationPaths& paths);
// The "Associate" switch: the "_"-separated extensions of value (all five when empty).
void AssociateSwitchExtensions(const std::string& value, const TAssociationPaths& paths);
// Gives the extension back the handler it had, unless another program took it since, and
// takes it off the "FileAssoc" list.
void UnassociateExtension(const std::string& extension);
// Every extension of "FileAssoc", from the last to the first, then the non-document types.
void RemoveAllAssociations();
// The "FileAssoc" list: each extension followed by a space.
std::string AssociatedExtensionList();

// What removing the program needs from the rest of the program.
struct TUninstallContext {
  std::string ProgramPath;          // the program file
  std::string ProgramFolder;        // holds "Install.log"
  std::string ProgramDataFolder;    // shared program data, deleted with its contents
  std::string DocumentsDataFolder;  // left in place and named in the final message
  // Folders where installing a copy writes menu and desktop entries; listed files there may
  // be deleted too.
  std::vector<std::string> ShortcutFolders;
  std::function<bool()> OtherInstanceRunning;
  std::function<bool(const std::string&)> Confirm;  // a Yes/No question; true for Yes
  std::function<void(const std::string&)> Inform;
  std::function<void(const std::string&)> ShowError;
};

// Removes the files and folders of the install log, the program data, the associations and
// the program's registry keys; true when it did. Listed files are deleted only when they are
// regular files inside the program folder or a shortcut folder, reached from that folder
// without a symbolic link (the folder itself may be reached through one: paths compare as
// real paths); listed folders only when inside the program folder and empty. Listed files
// that are still there afterwards are named in an error instead of the final information, and
// the result is then false. Nothing is run.
bool UninstallProgram(const TUninstallContext& context);

}  // namespace qv
