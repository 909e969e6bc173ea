// Pictures from the desktop's icon theme (the freedesktop icon theme layout): theme folders
// under $XDG_DATA_HOME/icons, each $XDG_DATA_DIRS/icons and /usr/share/pixmaps; a theme's
// index.theme lists its folders with their sizes and the themes it inherits, the chain ending
// in "hicolor". A name looked up at a size gives the PNG file that fits best; scalable (SVG)
// and XPM pictures are passed over, so a name that has only those is not found.
//
// The reader takes outside bytes: index.theme is read up to kMaxIndexThemeBytes, lists and
// names are bounded, a folder name that is absolute or climbs out of its theme ("..") is
// skipped, and a missing or damaged index leaves its theme out. Nothing found in a theme is
// ever run: these are only paths of pictures.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qv::desktop {

inline constexpr size_t kMaxIndexThemeBytes = 1 << 20;
inline constexpr size_t kMaxThemeFolders = 4096;
inline constexpr size_t kMaxInheritedThemes = 32;
inline constexpr size_t kMaxFolderEntries = 65536;
inline constexpr int32_t kMaxIconSize = 4096;

enum class TIconFolderType : uint8_t { Fixed, Scalable, Threshold };

struct TIconFolder {
  std::string Name;  // relative to the theme's folder
  int32_t Size = 0;
  int32_t MinSize = 0;
  int32_t MaxSize = 0;
  int32_t Threshold = 2;
  TIconFolderType Type = TIconFolderType::Threshold;
};

struct TIconThemeIndex {
  std::string Name;
  std::vector<std::string> Inherits;
  std::vector<TIconFolder> Folders;
};

// The flat entry over index.theme's bytes: false when there is no "[Icon Theme]" group.
// Folders without a usable Size are left out; Inherits names holding "/" too.
bool ParseIconThemeIndex(std::string_view bytes, TIconThemeIndex& out);

// Whether a folder serves the size exactly, and how far it is from it.
bool IconFolderMatchesSize(const TIconFolder& folder, int32_t size);
int32_t IconFolderSizeDistance(const TIconFolder& folder, int32_t size);

// A found picture: its file and the nominal size of the folder it lies in (0 for an
// unthemed picture); an empty path when nothing was found.
struct TIconFile {
  std::string Path;
  int32_t Size = 0;
  bool Found() const { return !Path.empty(); }
};

// The base folders of the default search: $XDG_DATA_HOME/icons (else ~/.local/share/icons),
// every $XDG_DATA_DIRS/icons (else /usr/local/share and /usr/share) and /usr/share/pixmaps.
std::vector<std::string> DefaultIconBaseFolders();

// The themes tried when neither the desktop nor a setting names one, in order.
const std::vector<std::string>& BuiltInIconThemes();

// The lookup over a set of base folders. Lookups are cached per name and size; folder
// listings are read once. Safe to use from one thread at a time (the cache is locked).
class TIconThemes {
 public:
  explicit TIconThemes(std::vector<std::string> baseFolders);

  // Whether a theme of that name has an index.theme in some base folder.
  bool HasTheme(const std::string& name);
  // The theme in use: the first of the candidates (empty ones skipped) that is installed,
  // else the first installed built-in theme, else "hicolor". Clears the cache.
  void ChooseTheme(const std::vector<std::string>& candidates);
  const std::string& Theme() const { return theme_; }

  // The best PNG of the name at the size: the theme, its inherited themes (each once), then
  // "hicolor", then a bare picture in a base folder. Names holding "/" are never found.
  TIconFile Lookup(const std::string& name, int32_t size);
  // The first of the names that is found.
  TIconFile LookupFirst(const std::vector<std::string>& names, int32_t size);

 private:
  const TIconThemeIndex* Index(const std::string& theme);
  bool FolderHas(const std::string& folder, const std::string& file);
  // The base folders that hold a folder of the theme (each base once).
  const std::vector<std::string>& ThemeRoots(const std::string& theme);
  bool LookupInTheme(const std::string& theme, const std::string& name, int32_t size,
                     std::set<std::string>& visited, int depth, TIconFile& out);
  bool LookupOne(const std::string& theme, const std::string& name, int32_t size, TIconFile& out);

  std::vector<std::string> bases_;
  std::string theme_ = "hicolor";
  std::map<std::string, std::unique_ptr<TIconThemeIndex>> indexes_;  // null: not installed
  std::unordered_map<std::string, std::unordered_set<std::string>> listings_;
  std::map<std::string, std::vector<std::string>> roots_;
  std::map<std::pair<std::string, int32_t>, TIconFile> cache_;
  std::mutex mutex_;
};

// The process-wide lookup, made on first use over DefaultIconBaseFolders with the theme of
// DesktopIconThemeName, then the setting, then the built-in list.
TIconThemes& IconThemes();
// Replaces the process-wide lookup (tests: a temporary theme tree); null goes back to the
// default made on next use.
void SetIconThemes(std::unique_ptr<TIconThemes> themes);
// Whether a lookup was installed or made (so that tests leave none behind).
bool IconThemesMade();

// Where the desktop's theme name comes from: the X11 backend installs its XSETTINGS reader
// ("Net/IconThemeName" of the running settings manager); empty without one.
void SetDesktopIconThemeSource(std::function<std::string()> source);
std::string DesktopIconThemeName();
// The user's own choice (a setting), tried after the desktop's.
void SetIconThemeSetting(const std::string& name);

// The flat entry over an XSETTINGS block (the _XSETTINGS_SETTINGS property): the string
// value of the named setting, or empty. Every length is checked against the block.
std::string XSettingsString(std::string_view bytes, std::string_view name);

}  // namespace qv::desktop
