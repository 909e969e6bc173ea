#include "platform/desktop/IconTheme.h"

#include <dirent.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>

namespace qv::desktop {

namespace {

std::string_view ThemeTrim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// A decimal number within 0..kMaxIconSize; -1 otherwise.
int32_t SizeValue(std::string_view s) {
  s = ThemeTrim(s);
  if (s.empty() || s.size() > 6) return -1;
  int32_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
  }
  return v <= kMaxIconSize ? v : -1;
}

std::vector<std::string_view> SplitCommas(std::string_view s, size_t limit) {
  std::vector<std::string_view> parts;
  while (parts.size() < limit) {
    const size_t comma = s.find(',');
    std::string_view part = ThemeTrim(s.substr(0, comma));
    if (!part.empty()) parts.push_back(part);
    if (comma == std::string_view::npos) break;
    s.remove_prefix(comma + 1);
  }
  return parts;
}

// A folder name that stays inside its theme: relative, no "." or ".." names, no control bytes.
bool SafeRelativePath(std::string_view path) {
  if (path.empty() || path.front() == '/' || path.size() > 512) return false;
  for (char c : path)
    if (static_cast<unsigned char>(c) < ' ') return false;
  size_t p = 0;
  while (p <= path.size()) {
    size_t q = path.find('/', p);
    if (q == std::string_view::npos) q = path.size();
    const std::string_view name = path.substr(p, q - p);
    if (name == "." || name == "..") return false;
    p = q + 1;
  }
  return true;
}

bool PlainName(std::string_view name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  for (char c : name)
    if (c == '/' || static_cast<unsigned char>(c) < ' ') return false;
  return true;
}

std::string ThemeEnv(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

// The file's first limit bytes; false when it cannot be opened or is larger.
bool ReadBounded(const std::string& path, size_t limit, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Read in pieces: a buffer of the limit's size would be cleared (and its pages touched)
  // for every file, however short.
  out.clear();
  char piece[16384];
  while (in) {
    in.read(piece, sizeof piece);
    const auto n = static_cast<size_t>(in.gcount());
    if (n == 0) break;
    if (out.size() + n > limit) return false;
    out.append(piece, n);
  }
  return true;
}

}  // namespace

bool ParseIconThemeIndex(std::string_view bytes, TIconThemeIndex& out) {
  out = TIconThemeIndex{};
  if (bytes.size() > kMaxIndexThemeBytes) bytes = bytes.substr(0, kMaxIndexThemeBytes);
  struct TGroup {
    int32_t Size = -1, MinSize = -1, MaxSize = -1, Threshold = 2;
    TIconFolderType Type = TIconFolderType::Threshold;
  };
  std::map<std::string, TGroup, std::less<>> groups;
  std::vector<std::string> directories;
  bool haveMain = false;
  std::string group;
  TGroup* current = nullptr;
  while (!bytes.empty()) {
    const size_t eol = bytes.find('\n');
    std::string_view line = ThemeTrim(bytes.substr(0, eol));
    bytes.remove_prefix(eol == std::string_view::npos ? bytes.size() : eol + 1);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      const size_t close = line.find(']');
      group = close == std::string_view::npos ? std::string() : std::string(line.substr(1, close - 1));
      current = nullptr;
      if (group == "Icon Theme") {
        haveMain = true;
      } else if (!group.empty() && groups.size() < kMaxThemeFolders) {
        current = &groups[group];
      }
      continue;
    }
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    const std::string_view key = ThemeTrim(line.substr(0, eq));
    const std::string_view value = ThemeTrim(line.substr(eq + 1));
    if (group == "Icon Theme") {
      if (key == "Name") out.Name = std::string(value.substr(0, 256));
      if (key == "Inherits") {
        out.Inherits.clear();
        for (std::string_view name : SplitCommas(value, kMaxInheritedThemes))
          if (PlainName(name)) out.Inherits.emplace_back(name);
      }
      if (key == "Directories" || key == "ScaledDirectories") {
        for (std::string_view name : SplitCommas(value, kMaxThemeFolders))
          if (directories.size() < kMaxThemeFolders && SafeRelativePath(name)) directories.emplace_back(name);
      }
    } else if (current) {
      if (key == "Size") current->Size = SizeValue(value);
      if (key == "MinSize") current->MinSize = SizeValue(value);
      if (key == "MaxSize") current->MaxSize = SizeValue(value);
      if (key == "Threshold") current->Threshold = std::max<int32_t>(0, SizeValue(value));
      if (key == "Type") {
        if (value == "Fixed") current->Type = TIconFolderType::Fixed;
        else if (value == "Scalable") current->Type = TIconFolderType::Scalable;
        else current->Type = TIconFolderType::Threshold;
      }
    }
  }
  if (!haveMain) return false;
  std::set<std::string> seen;
  for (const std::string& name : directories) {
    if (!seen.insert(name).second) continue;
    const auto it = groups.find(name);
    if (it == groups.end() || it->second.Size <= 0) continue;
    const TGroup& g = it->second;
    TIconFolder folder;
    folder.Name = name;
    folder.Size = g.Size;
    folder.MinSize = g.MinSize >= 0 ? g.MinSize : g.Size;
    folder.MaxSize = g.MaxSize >= 0 ? g.MaxSize : g.Size;
    folder.Threshold = g.Threshold;
    folder.Type = g.Type;
    out.Folders.push_back(std::move(folder));
  }
  return true;
}

bool IconFolderMatchesSize(const TIconFolder& f, int32_t size) {
  switch (f.Type) {
    case TIconFolderType::Fixed: return f.Size == size;
    case TIconFolderType::Scalable: return f.MinSize <= size && size <= f.MaxSize;
    case TIconFolderType::Threshold: return f.Size - f.Threshold <= size && size <= f.Size + f.Threshold;
  }
  return false;
}

int32_t IconFolderSizeDistance(const TIconFolder& f, int32_t size) {
  int32_t low = f.Size, high = f.Size;
  if (f.Type == TIconFolderType::Scalable) low = f.MinSize, high = f.MaxSize;
  if (f.Type == TIconFolderType::Threshold) low = f.Size - f.Threshold, high = f.Size + f.Threshold;
  if (size < low) return low - size;
  if (size > high) return size - high;
  return 0;
}

std::vector<std::string> DefaultIconBaseFolders() {
  std::vector<std::string> bases;
  std::string dataHome = ThemeEnv("XDG_DATA_HOME");
  if (dataHome.empty() || dataHome.front() != '/') {
    const std::string home = ThemeEnv("HOME");
    dataHome = home.empty() ? std::string() : home + "/.local/share";
  }
  if (!dataHome.empty()) bases.push_back(dataHome + "/icons");
  std::string dirs = ThemeEnv("XDG_DATA_DIRS");
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  size_t p = 0;
  while (p <= dirs.size() && bases.size() < 64) {
    size_t q = dirs.find(':', p);
    if (q == std::string::npos) q = dirs.size();
    const std::string dir = dirs.substr(p, q - p);
    if (!dir.empty() && dir.front() == '/') bases.push_back(dir + "/icons");
    p = q + 1;
  }
  bases.push_back("/usr/share/pixmaps");
  return bases;
}

const std::vector<std::string>& BuiltInIconThemes() {
  static const std::vector<std::string> themes = {"Tango", "Adwaita", "gnome", "breeze", "oxygen"};
  return themes;
}

TIconThemes::TIconThemes(std::vector<std::string> baseFolders) : bases_(std::move(baseFolders)) {}

const TIconThemeIndex* TIconThemes::Index(const std::string& theme) {
  auto it = indexes_.find(theme);
  if (it != indexes_.end()) return it->second.get();
  std::unique_ptr<TIconThemeIndex> index;
  if (PlainName(theme)) {
    // The first base folder with a readable index names the theme's folders; every base
    // folder holding the theme's folder is searched.
    for (const std::string& base : bases_) {
      std::string bytes;
      if (!ReadBounded(base + "/" + theme + "/index.theme", kMaxIndexThemeBytes, bytes)) continue;
      auto parsed = std::make_unique<TIconThemeIndex>();
      if (!ParseIconThemeIndex(bytes, *parsed)) continue;
      index = std::move(parsed);
      break;
    }
  }
  const TIconThemeIndex* result = index.get();
  indexes_[theme] = std::move(index);
  return result;
}

bool TIconThemes::FolderHas(const std::string& folder, const std::string& file) {
  auto it = listings_.find(folder);
  if (it == listings_.end()) {
    std::unordered_set<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(dir)) {
        if (names.size() >= kMaxFolderEntries) break;
        const size_t length = std::strlen(entry->d_name);
        if (length > 4 && std::strcmp(entry->d_name + length - 4, ".png") == 0) names.insert(entry->d_name);
      }
      ::closedir(dir);
    }
    it = listings_.emplace(folder, std::move(names)).first;
  }
  return it->second.count(file) != 0;
}

const std::vector<std::string>& TIconThemes::ThemeRoots(const std::string& theme) {
  auto it = roots_.find(theme);
  if (it == roots_.end()) {
    std::vector<std::string> roots;
    for (const std::string& base : bases_) {
      const std::string root = base + "/" + theme;
      if (DIR* dir = ::opendir(root.c_str())) {
        ::closedir(dir);
        roots.push_back(root + "/");
      }
    }
    it = roots_.emplace(theme, std::move(roots)).first;
  }
  return it->second;
}

bool TIconThemes::HasTheme(const std::string& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Index(name) != nullptr;
}

void TIconThemes::ChooseTheme(const std::vector<std::string>& candidates) {
  std::lock_guard<std::mutex> lock(mutex_);
  cache_.clear();
  for (const std::string& name : candidates)
    if (!name.empty() && Index(name)) {
      theme_ = name;
      return;
    }
  for (const std::string& name : BuiltInIconThemes())
    if (Index(name)) {
      theme_ = name;
      return;
    }
  theme_ = "hicolor";
}

bool TIconThemes::LookupOne(const std::string& theme, const std::string& name, int32_t size, TIconFile& out) {
  const TIconThemeIndex* index = Index(theme);
  if (!index) return false;
  const std::string file = name + ".png";
  const std::vector<std::string> roots = ThemeRoots(theme);
  if (roots.empty()) return false;
  for (const TIconFolder& folder : index->Folders) {
    if (!IconFolderMatchesSize(folder, size)) continue;
    for (const std::string& root : roots) {
      const std::string dir = root + folder.Name;
      if (FolderHas(dir, file)) {
        out = {dir + "/" + file, folder.Size};
        return true;
      }
    }
  }
  int32_t best = std::numeric_limits<int32_t>::max();
  for (const TIconFolder& folder : index->Folders) {
    const int32_t distance = IconFolderSizeDistance(folder, size);
    if (distance >= best) continue;
    for (const std::string& root : roots) {
      const std::string dir = root + folder.Name;
      if (FolderHas(dir, file)) {
        out = {dir + "/" + file, folder.Size};
        best = distance;
        break;
      }
    }
  }
  return best != std::numeric_limits<int32_t>::max();
}

bool TIconThemes::LookupInTheme(const std::string& theme, const std::string& name, int32_t size,
                                std::set<std::string>& visited, int depth, TIconFile& out) {
  if (depth > static_cast<int>(kMaxInheritedThemes) || !visited.insert(theme).second) return false;
  if (LookupOne(theme, name, size, out)) return true;
  const TIconThemeIndex* index = Index(theme);
  if (!index) return false;
  const std::vector<std::string> parents = index->Inherits;  // Index may add entries
  for (const std::string& parent : parents)
    if (LookupInTheme(parent, name, size, visited, depth + 1, out)) return true;
  return false;
}

TIconFile TIconThemes::Lookup(const std::string& name, int32_t size) {
  if (!PlainName(name) || size <= 0 || size > kMaxIconSize) return {};
  std::lock_guard<std::mutex> lock(mutex_);
  const auto key = std::make_pair(name, size);
  if (auto it = cache_.find(key); it != cache_.end()) return it->second;
  TIconFile found;
  std::set<std::string> visited;
  if (!LookupInTheme(theme_, name, size, visited, 0, found) &&
      !LookupInTheme("hicolor", name, size, visited, 0, found)) {
    for (const std::string& base : bases_)
      if (FolderHas(base, name + ".png")) {
        found = {base + "/" + name + ".png", 0};
        break;
      }
  }
  cache_[key] = found;
  return found;
}

TIconFile TIconThemes::LookupFirst(const std::vector<std::string>& names, int32_t size) {
  for (const std::string& name : names)
    if (TIconFile file = Lookup(name, size); file.Found()) return file;
  return {};
}

namespace {

struct TProcessThemes {
  std::mutex Mutex;
  std::unique_ptr<TIconThemes> Themes;
  std::function<std::string()> DesktopSource;
  std::string Setting;
};

TProcessThemes& Process() {
  static TProcessThemes state;
  return state;
}

}  // namespace

TIconThemes& IconThemes() {
  TProcessThemes& p = Process();
  std::lock_guard<std::mutex> lock(p.Mutex);
  if (!p.Themes) {
    p.Themes = std::make_unique<TIconThemes>(DefaultIconBaseFolders());
    const std::string desktop = p.DesktopSource ? p.DesktopSource() : std::string();
    p.Themes->ChooseTheme({desktop, p.Setting});
  }
  return *p.Themes;
}

void SetIconThemes(std::unique_ptr<TIconThemes> themes) {
  TProcessThemes& p = Process();
  std::lock_guard<std::mutex> lock(p.Mutex);
  p.Themes = std::move(themes);
}

bool IconThemesMade() {
  TProcessThemes& p = Process();
  std::lock_guard<std::mutex> lock(p.Mutex);
  return p.Themes != nullptr;
}

void SetDesktopIconThemeSource(std::function<std::string()> source) {
  TProcessThemes& p = Process();
  std::lock_guard<std::mutex> lock(p.Mutex);
  p.DesktopSource = std::move(source);
}

std::string DesktopIconThemeName() {
  std::function<std::string()> source;
  {
    TProcessThemes& p = Process();
    std::lock_guard<std::mutex> lock(p.Mutex);
    source = p.DesktopSource;
  }
  return source ? source() : std::string();
}

void SetIconThemeSetting(const std::string& name) {
  TProcessThemes& p = Process();
  std::lock_guard<std::mutex> lock(p.Mutex);
  p.Setting = name;
}

std::string XSettingsString(std::string_view bytes, std::string_view name) {
  if (bytes.size() < 12) return {};
  const bool big = bytes[0] != 0;
  const auto u8 = [&](size_t at) { return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])); };
  const auto card16 = [&](size_t at) { return big ? (u8(at) << 8 | u8(at + 1)) : (u8(at) | u8(at + 1) << 8); };
  const auto card32 = [&](size_t at) {
    return big ? (u8(at) << 24 | u8(at + 1) << 16 | u8(at + 2) << 8 | u8(at + 3))
               : (u8(at) | u8(at + 1) << 8 | u8(at + 2) << 16 | u8(at + 3) << 24);
  };
  const auto pad4 = [](size_t n) { return (n + 3) & ~size_t{3}; };
  const uint32_t count = card32(8);
  size_t at = 12;
  for (uint32_t i = 0; i < count && i < 65536; ++i) {
    if (bytes.size() - at < 4) return {};
    const uint32_t type = u8(at);
    const size_t nameLength = card16(at + 2);
    at += 4;
    if (bytes.size() - at < pad4(nameLength) + 4) return {};
    const std::string_view settingName = bytes.substr(at, nameLength);
    at += pad4(nameLength) + 4;  // the name, then the serial of its last change
    if (type == 0) {  // an integer
      if (bytes.size() - at < 4) return {};
      at += 4;
    } else if (type == 1) {  // a string
      if (bytes.size() - at < 4) return {};
      const size_t length = card32(at);
      at += 4;
      if (length > bytes.size() - at) return {};
      if (settingName == name) return std::string(bytes.substr(at, length));
      if (pad4(length) > bytes.size() - at) return {};
      at += pad4(length);
    } else if (type == 2) {  // a colour
      if (bytes.size() - at < 8) return {};
      at += 8;
    } else {
      return {};
    }
  }
  return {};
}

}  // namespace qv::desktop
