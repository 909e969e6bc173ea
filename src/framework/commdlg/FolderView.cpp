// The folder listing of the file dialogs.
#include "framework/commdlg/FolderView.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>

namespace qv::commdlg {

namespace {

char FolderViewLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Wildcard match without case; iterative with one backtrack point, so no pattern can make it
// run longer than name length times pattern length.
bool FolderViewWildcard(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || FolderViewLower(pattern[p]) == FolderViewLower(name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::string_view FolderViewTrim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

bool FolderViewNameLess(const TFolderEntry& a, const TFolderEntry& b) {
  const size_t n = std::min(a.Name.size(), b.Name.size());
  for (size_t i = 0; i < n; ++i) {
    const char x = FolderViewLower(a.Name[i]), y = FolderViewLower(b.Name[i]);
    if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  }
  if (a.Name.size() != b.Name.size()) return a.Name.size() < b.Name.size();
  return a.Name < b.Name;
}

}  // namespace

bool MatchesFilterPatterns(std::string_view name, std::string_view patterns) {
  if (FolderViewTrim(patterns).empty()) return true;
  while (true) {
    const size_t semicolon = patterns.find(';');
    const std::string_view pattern = FolderViewTrim(patterns.substr(0, semicolon));
    if (pattern == "*.*" || pattern == "*") return true;
    if (!pattern.empty() && FolderViewWildcard(name, pattern)) return true;
    if (semicolon == std::string_view::npos) return false;
    patterns.remove_prefix(semicolon + 1);
  }
}

std::vector<TFolderEntry> ListFolder(const std::string& folder, std::string_view patterns, bool foldersOnly) {
  std::vector<TFolderEntry> folders, files;
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "/" : folder.c_str()), &closedir);
  if (!dir) return {};
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    struct stat st;
    const std::string path = JoinPath(folder, name);
    if (stat(path.c_str(), &st) != 0) continue;  // a dangling link
    if (S_ISDIR(st.st_mode))
      folders.push_back({name, true});
    else if (!foldersOnly && MatchesFilterPatterns(name, patterns))
      files.push_back({name, false});
  }
  std::sort(folders.begin(), folders.end(), FolderViewNameLess);
  std::sort(files.begin(), files.end(), FolderViewNameLess);
  folders.insert(folders.end(), files.begin(), files.end());
  return folders;
}

std::vector<TFilterPair> SplitFilterMultiString(const char* filter) {
  std::vector<TFilterPair> pairs;
  if (!filter) return pairs;
  const char* p = filter;
  while (*p) {
    TFilterPair pair;
    pair.Description = p;
    p += pair.Description.size() + 1;
    if (!*p) break;
    pair.Patterns = p;
    p += pair.Patterns.size() + 1;
    pairs.push_back(std::move(pair));
  }
  return pairs;
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

std::string ParentFolder(const std::string& folder) {
  const std::string f = WithoutTrailingSlash(folder);
  const size_t slash = f.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return f.substr(0, slash);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string NormalizePath(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    const size_t slash = path.find('/', i);
    const std::string part = path.substr(i, slash == std::string::npos ? std::string::npos : slash - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    if (slash == std::string::npos) break;
    i = slash + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

bool FolderExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

}  // namespace qv::commdlg
