#include "foundation/FileNames.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "foundation/CompareText.h"
#include "foundation/SysLocale.h"
#include "platform/files/FileShare.h"

namespace qv {

namespace {

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char UpperAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

// Windows-style drive parts and folder names compare without case in the comparison
// locale.
bool SameDriveNoCase(const std::string& a, const std::string& b) {
  return CompareTextWordSort(a, b) == 0;
}
bool SameNameNoCase(const std::string& a, const std::string& b) {
  return ComparePCharLocaleNoCase(a.c_str(), b.c_str()) == 0;
}

bool HasDriveColon(const std::string& s) {
  return s.size() >= 2 && s[1] == ':' && IsAsciiLetter(s[0]);
}

// Calls f(index) for the first byte of every character of s, skipping trail bytes.
template <typename F>
void ForEachCharStart(const std::string& s, F f) {
  const TSysLocale& loc = SysLocale();
  for (size_t i = 0; i < s.size(); ++i) {
    f(i);
    if (loc.IsLeadByte(static_cast<uint8_t>(s[i])) && i + 1 < s.size()) ++i;
  }
}

// Index of the last separator (slash, backslash of a Windows-form path or drive colon); -1
// if none.
int LastSeparator(const std::string& s) {
  int last = -1;
  const bool drive = HasDriveColon(s);
  const bool windows = IsWindowsStylePath(s);
  ForEachCharStart(s, [&](size_t i) {
    if (IsPathSeparator(s[i], windows) || (drive && i == 1)) last = static_cast<int>(i);
  });
  return last;
}

// Index of the first separator at or after from (not a trail byte); -1 if none.
int NextSeparator(const std::string& s, size_t from) {
  int found = -1;
  const bool windows = IsWindowsStylePath(s);
  ForEachCharStart(s, [&](size_t i) {
    if (found < 0 && i >= from && IsPathSeparator(s[i], windows)) found = static_cast<int>(i);
  });
  return found;
}

// '*' any run, '?' any one byte; exact or without case (a-z only).
bool WildMatch(const char* p, const char* s, bool noCase) {
  const char* star = nullptr;
  const char* resume = nullptr;
  while (*s) {
    if (*p == '*') {
      star = ++p;
      resume = s;
    } else if (*p == '?' || (noCase ? UpperAscii(*p) == UpperAscii(*s) : *p == *s)) {
      if (*p == '\0') break;
      ++p;
      ++s;
    } else if (star) {
      p = star;
      s = ++resume;
    } else {
      return false;
    }
  }
  while (*p == '*') ++p;
  return *p == '\0';
}

void SplitAtLastDot(const std::string& name, std::string& stem, std::string& ext, bool& hasDot) {
  const size_t dot = name.rfind('.');
  hasDot = dot != std::string::npos;
  stem = hasDot ? name.substr(0, dot) : name;
  ext = hasDot ? name.substr(dot + 1) : std::string();
}

bool NameMatches(const std::string& pattern, const std::string& name) {
  if (pattern == "*" || pattern == "*.*") return true;
  std::string pStem, pExt, nStem, nExt;
  bool pDot, nDot;
  SplitAtLastDot(pattern, pStem, pExt, pDot);
  SplitAtLastDot(name, nStem, nExt, nDot);
  // The extension compares without case, the rest exactly.
  if (pDot && nDot && WildMatch(pStem.c_str(), nStem.c_str(), false) &&
      WildMatch(pExt.c_str(), nExt.c_str(), true))
    return true;
  return WildMatch(pattern.c_str(), name.c_str(), false);
}

}  // namespace

bool IsWindowsStylePath(const std::string& path) {
  if (HasDriveColon(path)) return true;
  if (path.empty() || path[0] == '/') return false;
  return path.find('\\') != std::string::npos;
}

char PathSeparatorOf(const std::string& path) {
  if (HasDriveColon(path) || path.rfind("\\\\", 0) == 0) return '\\';
  const bool back = path.find('\\') != std::string::npos;
  const bool slash = path.find('/') != std::string::npos;
  return back && !slash ? '\\' : '/';
}

const char* LastCharPointer(const std::string& s) {
  if (s.empty()) return nullptr;
  size_t last = 0;
  ForEachCharStart(s, [&](size_t i) { last = i; });
  return s.data() + last;
}

int LastDelimiterPos(const std::string& delimiters, const std::string& s) {
  int last = -1;
  ForEachCharStart(s, [&](size_t i) {
    if (delimiters.find(s[i]) != std::string::npos) last = static_cast<int>(i);
  });
  return last;
}

std::string ExtractFilePathPart(const std::string& path) {
  return path.substr(0, static_cast<size_t>(LastSeparator(path) + 1));
}

std::string ExtractFileFolder(const std::string& path) {
  std::string part = ExtractFilePathPart(path);
  if (part.empty() || !IsPathSeparatorIn(part, part.back())) return part;
  const size_t k = part.size() - 1;
  if (k == 0) return part;  // the root
  // Kept after a drive colon or another separator (never a trail byte).
  if (LastSeparator(part.substr(0, k)) == static_cast<int>(k) - 1) return part;
  part.pop_back();
  return part;
}

std::string ExtractDrivePart(const std::string& path) {
  if (HasDriveColon(path)) return path.substr(0, 2);
  if (path.rfind("\\\\", 0) == 0) {
    const int serverEnd = NextSeparator(path, 2);
    if (serverEnd < 0) return path;
    const int shareEnd = NextSeparator(path, static_cast<size_t>(serverEnd) + 1);
    if (shareEnd < 0) return path;
    return path.substr(0, static_cast<size_t>(shareEnd));
  }
  return std::string();
}

std::string ExtractFileNamePart(const std::string& path) {
  return path.substr(static_cast<size_t>(LastSeparator(path) + 1));
}

std::string ExtractFileExtPart(const std::string& path) {
  const int dot = LastDelimiterPos(".", path);
  if (dot < 0 || dot < LastSeparator(path)) return std::string();
  return path.substr(static_cast<size_t>(dot));
}

std::string ReplaceFileExt(const std::string& path, const std::string& ext) {
  const std::string old = ExtractFileExtPart(path);
  return path.substr(0, path.size() - old.size()) + ext;
}

std::string ExtractFolderWithoutDrive(const std::string& path) {
  return ExtractFilePathPart(path).substr(ExtractDrivePart(path).size());
}

namespace {

std::string CurrentFolderNow() {
  char cwd[kMaxPathLength + 1];
  return getcwd(cwd, sizeof cwd) != nullptr ? std::string(cwd) : std::string();
}

std::string& StartFolderSlot() {
  static std::string folder = CurrentFolderNow();
  return folder;
}

// Before main: the folder is known even to code that runs before start-up records it.
[[maybe_unused]] const bool kStartFolderRecorded = (RecordStartFolder(), true);

}  // namespace

const std::string& StartFolder() {
  return StartFolderSlot();
}

void RecordStartFolder() {
  StartFolderSlot();
}

std::string FullPathOf(const std::string& name) {
  if (!name.empty() && name[0] != '/' && ExtractDrivePart(name).empty()) {
    const std::string current = CurrentFolderNow();
    return FullPathFrom(current.empty() ? StartFolder() : current, name);
  }
  return FullPathFrom(std::string(), name);
}

std::string FullPathFrom(const std::string& base, const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return std::string();
  if (!ExtractDrivePart(name).empty()) return name.size() <= kMaxPathLength ? name : std::string();
  std::string full;
  if (name[0] == '/') {
    full = name;
  } else {
    if (base.empty() || base[0] != '/') return std::string();
    full = base + "/" + name;
  }
  std::vector<std::string> kept;
  size_t start = 1;
  while (start <= full.size()) {
    size_t end = full.find('/', start);
    if (end == std::string::npos) end = full.size();
    const std::string part = full.substr(start, end - start);
    if (part == "..") {
      if (!kept.empty()) kept.pop_back();
    } else if (!part.empty() && part != ".") {
      kept.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : kept) result += "/" + part;
  if (result.empty() || full.back() == '/' || full.ends_with("/.") || full.ends_with("/.."))
    result += "/";
  if (result.size() > kMaxPathLength) return std::string();
  return result;
}

std::vector<std::string> SplitPathAtBackslashes(const std::string& path) {
  return SplitPathParts(path, IsWindowsStylePath(path));
}

std::vector<std::string> SplitPathParts(const std::string& path, bool windowsForm) {
  std::vector<std::string> parts;
  size_t start = 0;
  ForEachCharStart(path, [&](size_t i) {
    if (IsPathSeparator(path[i], windowsForm)) {
      parts.push_back(path.substr(start, i - start));
      start = i + 1;
    }
  });
  parts.push_back(path.substr(start));
  return parts;
}

std::string RelativePathOf(const std::string& basePath, const std::string& file) {
  const bool windows = IsWindowsStylePath(basePath) || IsWindowsStylePath(file);
  const std::string baseDrive = ExtractDrivePart(basePath);
  const std::string fileDrive = ExtractDrivePart(file);
  if (windows ? !SameDriveNoCase(baseDrive, fileDrive) : baseDrive != fileDrive) return file;
  auto names = [](const std::string& path) {
    std::vector<std::string> result;
    const bool own = IsWindowsStylePath(path);
    for (std::string& part : SplitPathParts(ExtractFolderWithoutDrive(path), own))
      if (!part.empty()) result.push_back(std::move(part));
    return result;
  };
  const std::vector<std::string> b = names(basePath);
  const std::vector<std::string> f = names(file);
  size_t k = 0;
  while (k < b.size() && k < f.size() && (windows ? SameNameNoCase(b[k], f[k]) : b[k] == f[k])) ++k;
  const char sep = PathSeparatorOf(file);
  std::string result;
  for (size_t i = k; i < b.size(); ++i) result += std::string("..") + sep;
  for (size_t i = k; i < f.size(); ++i) result += f[i] + sep;
  return result + ExtractFileNamePart(file);
}

bool FileExistsPlain(const std::string& path) {
  struct stat st {};
  if (path.empty() || stat(path.c_str(), &st) != 0) return false;
  return !S_ISDIR(st.st_mode);
}

// ---- File search ----

struct TFileSearchState {
  DIR* dir = nullptr;
  std::string folder;  // with its final separator, or empty for the current folder
  std::string namePattern;
};

namespace {

int FindMatchingFile(TFileSearchRec& rec) {
  TFileSearchState& st = *rec.FindHandle;
  for (;;) {
    errno = 0;
    dirent* entry = readdir(st.dir);
    if (entry == nullptr) return static_cast<int>(ERROR_NO_MORE_FILES);
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!NameMatches(st.namePattern, name)) continue;
    const std::string full = (st.folder.empty() ? std::string("./") : st.folder) + name;
    struct stat sb {};
    if (stat(full.c_str(), &sb) != 0 && lstat(full.c_str(), &sb) != 0) continue;
    uint32_t attr = 0;
    if (S_ISDIR(sb.st_mode)) attr |= faDirectory;
    if (name[0] == '.') attr |= faHidden;
    if ((sb.st_mode & S_IWUSR) == 0) attr |= faReadOnly;
    if (attr & rec.ExcludeMask) continue;
    if (!(attr & faDirectory) && !rec.ExtensionFilter.empty() &&
        UpperCaseBasic(ExtractFileExtPart(name)) != rec.ExtensionFilter)
      continue;
    rec.Size = static_cast<uint32_t>(static_cast<uint64_t>(sb.st_size) & 0xFFFFFFFFu);
    rec.Attributes = attr;
    rec.Name = name;
    return 0;
  }
}

}  // namespace

TFileSearchRec::~TFileSearchRec() {
  EndFileSearch(*this);
}

int StartFileSearch(const std::string& pattern, uint32_t allowed, TFileSearchRec& rec) {
  EndFileSearch(rec);
  const std::string namePattern = ExtractFileNamePart(pattern);
  const std::string ext = ExtractFileExtPart(namePattern);
  rec.ExtensionFilter.clear();
  if (!pattern.empty() && pattern.back() != '*' && ext.find_first_of("*?") == std::string::npos)
    rec.ExtensionFilter = UpperCaseBasic(ext);
  rec.ExcludeMask = (faHidden | faSysFile | faVolumeID | faDirectory) & ~allowed;
  auto* st = new TFileSearchState;
  st->folder = ExtractFilePathPart(pattern);
  st->namePattern = namePattern;
  st->dir = opendir(st->folder.empty() ? "." : st->folder.c_str());
  if (st->dir == nullptr || namePattern.empty()) {
    if (st->dir) closedir(st->dir);
    delete st;
    return static_cast<int>(ERROR_PATH_NOT_FOUND);
  }
  rec.FindHandle = st;
  return FindMatchingFile(rec);
}

int ContinueFileSearch(TFileSearchRec& rec) {
  if (rec.FindHandle == nullptr) return static_cast<int>(ERROR_NO_MORE_FILES);
  return FindMatchingFile(rec);
}

void EndFileSearch(TFileSearchRec& rec) {
  if (rec.FindHandle == nullptr) return;
  closedir(rec.FindHandle->dir);
  delete rec.FindHandle;
  rec.FindHandle = nullptr;
}

}  // namespace qv
