// Path parts, file search with exact extensions, relative paths.
//
// "/" is the separator. "\" is a separator too, but only in paths in the Windows form, which
// come from documents and settings written elsewhere: a path with a drive ("C:"), a path
// beginning with "\", and a path with a "\" that does not begin with "/". In an absolute Linux
// path "\" is an ordinary character of a name ("/home/u/report\2024.rtf" is the file
// "report\2024.rtf"). In Windows-form paths a leading drive ("C:") or UNC prefix
// ("\\server\share") is recognised as the drive part. ":" is a separator only as the colon
// of such a drive. Paths are 8-bit strings in the system code page: the trail byte of a
// double-byte character is never taken for a separator, dot or colon.
//
// Positions are 0-based; -1 means none.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// True when the path is in the Windows form (see above), where "\" separates and names
// compare without regard to case.
bool IsWindowsStylePath(const std::string& path);
// True for "/", and for "\" in a Windows-form path.
inline bool IsPathSeparator(char c, bool windowsForm) {
  return c == '/' || (windowsForm && c == '\\');
}
// IsPathSeparator for a character of path.
inline bool IsPathSeparatorIn(const std::string& path, char c) {
  return IsPathSeparator(c, IsWindowsStylePath(path));
}
// The separator a path uses: "\" for a path with a drive part or with backslashes and no
// slashes, else "/".
char PathSeparatorOf(const std::string& path);

// Pointer to the last character (its lead byte when it is double-byte); nullptr for "".
const char* LastCharPointer(const std::string& s);
// Index of the last character of s that is in delimiters and not a trail byte; -1 if none.
int LastDelimiterPos(const std::string& delimiters, const std::string& s);

// The path up to and including the last separator; empty when there is none.
std::string ExtractFilePathPart(const std::string& path);
// ExtractFilePathPart without its final separator, which stays after a drive colon,
// after another separator and when it is the root.
std::string ExtractFileFolder(const std::string& path);
// "C:" for a drive path; "\\server\share" for a UNC path (the whole path when it has no
// separator after the share name); else empty.
std::string ExtractDrivePart(const std::string& path);
std::string ExtractFileNamePart(const std::string& path);
// The extension with its dot, from the last "." with no separator after it; else empty.
std::string ExtractFileExtPart(const std::string& path);
// The path with its extension replaced by ext (appended when it has none; ext may be "").
std::string ReplaceFileExt(const std::string& path, const std::string& ext);
std::string ExtractFolderWithoutDrive(const std::string& path);
// The absolute form of a name (current folder applied, "." and ".." resolved without
// following links); empty when it is longer than kMaxPathLength. A path with a drive part
// is returned unchanged. When the current folder cannot be had (it was removed), a relative
// name is taken relative to the start folder; empty when that is unknown too.
inline constexpr size_t kMaxPathLength = 4095;
std::string FullPathOf(const std::string& name);
// The same relative to the absolute folder base (with or without its final separator); empty
// for a relative name when base is empty or relative.
std::string FullPathFrom(const std::string& base, const std::string& name);
// The folder the program was started in, without a final separator ("/" for the root); empty
// when the current folder could not be had at start. Recorded once, before main runs (and by
// RecordStartFolder when that comes first), so that names given relative to it (command-line
// documents, the hand-over to a running instance, links) still resolve after the current
// folder changed or went away.
const std::string& StartFolder();
void RecordStartFolder();
// The texts between separators, the first before the first separator and the last after
// the last one: size() - 1 is the number of separators (for a folder path ending in a
// separator, the number of folder names).
std::vector<std::string> SplitPathAtBackslashes(const std::string& path);
// The same for a part of a path whose form (windowsForm) the whole path decided.
std::vector<std::string> SplitPathParts(const std::string& path, bool windowsForm);
// The file path written relative to the folder of basePath (a base folder is given with
// its final separator); file unchanged when the drive parts differ.
std::string RelativePathOf(const std::string& basePath, const std::string& file);
// True when an entry exists at the path and is not a folder.
bool FileExistsPlain(const std::string& path);

// Attribute bits of found entries.
inline constexpr uint32_t faReadOnly = 0x01;
inline constexpr uint32_t faHidden = 0x02;  // names beginning with "."
inline constexpr uint32_t faSysFile = 0x04;
inline constexpr uint32_t faVolumeID = 0x08;
inline constexpr uint32_t faDirectory = 0x10;
inline constexpr uint32_t faArchive = 0x20;

struct TFileSearchState;

// One file search. The record owns its search handle: EndFileSearch (or the destructor)
// closes it.
struct TFileSearchRec {
  uint32_t Size = 0;  // low 32 bits of the file size
  uint32_t Attributes = 0;
  std::string Name;
  uint32_t ExcludeMask = 0;     // attribute bits that disqualify an entry
  std::string ExtensionFilter;  // upper case with the dot; empty for none
  TFileSearchState* FindHandle = nullptr;

  TFileSearchRec() = default;
  ~TFileSearchRec();
  TFileSearchRec(const TFileSearchRec&) = delete;
  TFileSearchRec& operator=(const TFileSearchRec&) = delete;
};

// pattern: folder and name pattern ("*" and "?"; "*" and "*.*" match every name). Names
// compare exactly, extensions without regard to case, and a pattern's extension matches
// only that extension ("*.rtf" finds "a.RTF" but not "a.rtfx"). allowed: the bits hidden,
// system, volume label and folder that may appear. Results: 0 with the entry in the
// record, else ERROR_PATH_NOT_FOUND or ERROR_NO_MORE_FILES. "." and ".." never appear.
int StartFileSearch(const std::string& pattern, uint32_t allowed, TFileSearchRec& rec);
int ContinueFileSearch(TFileSearchRec& rec);
void EndFileSearch(TFileSearchRec& rec);

}  // namespace qv
