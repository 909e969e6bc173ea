// What the file dialogs list: the entries of one folder, folders first, then the files that
// match a filter's patterns, each group in name order; names beginning with "." are hidden. A
// folder that cannot be read lists nothing. Names are the file system's bytes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qv::commdlg {

struct TFolderEntry {
  std::string Name;
  bool IsFolder = false;
};

// patterns: ";"-separated wildcards ("*" any run, "?" one character), matched without case
// (ASCII letters); "*.*" and "*" match every name. An empty list matches every name.
bool MatchesFilterPatterns(std::string_view name, std::string_view patterns);
// foldersOnly: no files at all.
std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view patterns, bool foldersOnly);

// One description and pattern pair of a filter multi-string.
struct TFilterPair {
  std::string Description;
  std::string Patterns;
};
// "desc NUL pattern NUL ... NUL": the pairs up to the first empty description (a description
// without its pattern is dropped).
std::vector<TFilterPair> SplitFilterMultiString(const char* filter);

// "/" joined unless the folder already ends in one.
std::string JoinPath(const std::string& folder, const std::string& name);
// The parent folder ("/" stays "/"); a path without "/" gives "".
std::string ParentFolder(const std::string& folder);
// Without "/" at the end, except the root.
std::string WithoutTrailingSlash(std::string path);
// "." and ".." steps and repeated "/" resolved in an absolute path.
std::string NormalizePath(const std::string& path);
bool FolderExists(const std::string& path);
bool FileExists(const std::string& path);

}  // namespace qv::commdlg
