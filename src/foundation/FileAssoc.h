// File associations of the program's file types on the desktop, and the removal of the
// program. The program is made known to the desktop by a desktop entry
// ($XDG_DATA_HOME/applications/quorvane.desktop) and its icon in the "hicolor" theme
// ($XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/quorvane.png); an extension is associated by
// making that entry the default program of the extension's MIME types in
// $XDG_CONFIG_HOME/mimeapps.list, whose other lines stay as they were. The default a type had
// before is kept in the program's own settings and given back when the extension is
// unassociated, unless another program took the type since.
#pragma once

#include <cstdint>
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
  std::string DocumentsDataFolder;  // ends with "/"
  // The program's icon as PNG bytes at a size (16, 32, 48, 256); empty when it cannot be had.
  std::function<std::string(int32_t size)> IconPng;
};

// The desktop entry's id and the program's icon name.
inline constexpr const char* kDesktopEntryId = "quorvane.desktop";
inline constexpr const char* kProgramIconName = "quorvane";
// The sizes the program's icon is written at.
inline constexpr int32_t kProgramIconSizes[] = {16, 32, 48, 256};

// The MIME types an extension (with or without its ".") stands for: the program's own table
// for its document formats, else the desktop's MIME database; empty when none is known.
std::vector<std::string> ExtensionMimeTypes(const std::string& extension);
// The text of the program's desktop entry; empty when the program path cannot be written in
// an Exec line (a control character in it).
std::string DesktopEntryText(const std::string& programPath);
// Writes the desktop entry and the program's icons; false when the entry could not be
// written.
bool RegisterFileTypes(const TAssociationPaths& paths);
// Removes the desktop entry and the icons RegisterFileTypes wrote.
void UnregisterFileTypes();
// The longest extension taken, without its dot.
inline constexpr size_t kMaxExtensionLength = 64;
// An extension (with or without its leading ".") that is one name: 1 to kMaxExtensionLength
// bytes, none a blank, a control character, a dot, a separator ("/", "\\") or one of
// "\"*:<>?|%".
bool IsPlainExtension(const std::string& extension);
// Makes the program the default of the extension's MIME types (the extension lower-cased,
// "." added when missing), saving the default each type had before once; remember adds it to
// the "FileAssoc" list of the user's settings. An extension that is not plain
// (IsPlainExtension) or has no known MIME type is passed over. The desktop entry is written
// first when it is missing.
void AssociateFileExtension(const std::string& extension, bool remember,
                            const TAssociationPaths& paths);
// The "Associate" switch: the "_"-separated extensions of value (all five when empty).
void AssociateSwitchExtensions(const std::string& value, const TAssociationPaths& paths);
// Gives the extension's MIME types back the default they had, unless another program took
// them since, and takes the extension off the "FileAssoc" list.
void UnassociateExtension(const std::string& extension);
// Every extension of "FileAssoc", from the last to the first, then the non-document types.
void RemoveAllAssociations();
// The "FileAssoc" list: each extension followed by a space.
std::string AssociatedExtensionList();
// The program is the default of one of the extension's MIME types in mimeapps.list (what the
// File Associations dialog counts as associated).
bool ExtensionAssociatedWithProgram(const std::string& extension);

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

// Removes the files and folders of the install log, the program data, the associations, the
// desktop entry and icons, and the program's registry keys; true when it did. Listed files are deleted only when they are
// regular files inside the program folder or a shortcut folder, reached from that folder
// without a symbolic link (the folder itself may be reached through one: paths compare as
// real paths); listed folders only when inside the program folder and empty. Listed files
// that are still there afterwards are named in an error instead of the final information, and
// the result is then false. Nothing is run.
bool UninstallProgram(const TUninstallContext& context);

}  // namespace qv
