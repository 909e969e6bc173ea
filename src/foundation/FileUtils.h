// File, folder and path helpers: the current-folder stack, folder trees, sizes, dates,
// display texts for sizes and paths, the recycle bin and version numbers.
//
// Failures are mostly silent: a missing file gives a neutral value, a failed deletion is
// ignored. Nothing here follows a symbolic link when it deletes, moves or walks a tree: a
// link is removed, moved or copied as the link itself.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/StringLists.h"
#include "platform/files/FileShare.h"

namespace qv {

// The current folder with a trailing separator; the start folder (FileNames.h StartFolder) when
// the current one was removed; empty when neither is known.
std::string CurrentFolder();
// Saves the current folder on a process-wide stack; Pop makes the last saved one current
// again (nothing when the stack is empty).
void PushCurrentFolder();
void PopCurrentFolder();
// True when the path names a folder (a link to one counts).
bool FolderExists(const std::string& folder);
// Creates the folder and every missing parent (mode 0777 less the umask).
void ForceFolders(const std::string& folder);
// True when the folder holds no entry, or cannot be read.
bool FolderIsEmpty(const std::string& folder);
// Appends the path's separator (PathSeparatorOf) to a non-empty path that lacks one.
void AddTrailingBackslash(std::string& path);
// Fills the list with the folder names of a relative folder path ending in a separator,
// first to last.
void PathPartsList(const std::string& relativeFolder, TStrings& list);

// Bytes per allocation unit of the file system that holds the folder; 4096 when unknown.
uint32_t ClusterSizeOf(const std::string& folder);
// Each file's size rounded up to whole clusters, summed over the folder and its subfolders.
int64_t FolderSizeOnDisk(const std::string& folder);
// Adds the full paths of the files matching pattern (see StartFileSearch) in the folder and
// its subfolders, a folder's subfolders before its own files. With addEmptyFolders, a subfolder
// in which nothing was found is added itself (with a trailing separator).
void FindFilesInto(const std::string& folder, const std::string& pattern, TStrings& list,
                   bool addEmptyFolders);
// Removes every direct subfolder that FolderIsEmpty reports empty.
void RemoveEmptySubfolders(const std::string& folder);
// Moves a file or folder to the user's trash ($XDG_DATA_HOME/Trash, freedesktop layout:
// files/ and info/*.trashinfo). False when it could not be moved (for example when the trash
// lies on another file system).
bool DeleteToRecycleBin(const std::string& path);
// Deletes the folder's files, then its subfolders the same way, then the folder. A link is
// removed itself, never followed (also when the folder itself is a link). Failures are
// ignored.
void DeleteFolderTree(const std::string& folder);
// Adds the full path of every entry below the folder, a folder before its contents.
void ListFolderTree(const std::string& folder, TStrings& list);
// Copies the contents of source into target (created when missing). Only what was in the
// source when the call began is copied, so a target inside the source is safe. An existing
// target file is replaced only with overwrite. With move, each source file goes once it was
// copied (or when it exists in the target and overwrite is off), and emptied folders go.
void CopyFolderTree(const std::string& source, const std::string& target, bool overwrite,
                    bool move);

// True when the strings are equal by the comparison locale, case ignored.
bool SameTextNoCase(const std::string& a, const std::string& b);
// True when both files can be read (others may not be writing them) and hold the same
// bytes.
bool SameFileContents(const std::string& a, const std::string& b);
std::string RemoveFileExt(const std::string& name);
// The canonical absolute form of a path (links resolved); the path unchanged when that fails.
std::string LongPathName(const std::string& path);
// The size in bytes; -1 when the file is missing, a folder, or 2 GB or larger.
int32_t FileSizeOf(const std::string& path);
// The size rounded up to whole clusters; 0 for a missing file.
int64_t FileSizeOnDisk(const std::string& path);
// "65 534 bytes", "64 KB", "1 MB", "16.00 MB" (space as thousands separator, the user's
// decimal separator).
std::string FileSizeText(int64_t size);
std::string FileSizeTextOf(const std::string& path);
std::string FolderSizeTextOf(const std::string& folder);
// Local date-time (days since 30 December 1899) of the file's creation (which 0; the last
// status change where the file system keeps no creation time) or last write (which 1), in
// steps of two seconds; now when the file does not exist.
double FileDateTime(const std::string& path, int which);
inline double FileCreationDateTime(const std::string& path) {
  return FileDateTime(path, 0);
}
inline double FileWriteDateTime(const std::string& path) {
  return FileDateTime(path, 1);
}
// Seconds since day 1 of year 1: days times 86400 plus whole seconds of the day.
int64_t DateTimeToSeconds(double dateTime);
// Creates (or empties) the file and writes the bytes as they are.
bool WriteTextFile(const std::string& path, const std::string& text);
// Reads the first maxBytes bytes (all of a shorter file) of a regular file, or of the file a
// link names. A named pipe, a device, a folder or a socket gives false without waiting for
// anything (opened non-blocking, checked by fstat, no controlling terminal taken), and so
// does a file that cannot be opened; bytes is then empty.
bool ReadRegularFile(const std::string& path, size_t maxBytes, std::string& bytes);
bool RewindFile(TFileHandle handle);
// A new random GUID as text without braces ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
std::string NewGuidText();
// "a.b.c.d" -> a*10000000 + b*100000 + c*1000 + d (later parts add with weight 1); a part
// that is not a decimal number counts 0.
int32_t VersionTextToNumber(const std::string& text);

// Pixel width of a text on the measuring canvas.
using TTextWidthFunc = std::function<int32_t(const std::string& text)>;
// The path (or only its file name when fullPaths is off and it names a file) shortened with
// "..." to fit width pixels: inner folders go first, then the middle of the last part.
std::string ShortDisplayPath(const std::string& path, const TTextWidthFunc& textWidth,
                             int32_t width, bool fullPaths);

}  // namespace qv
