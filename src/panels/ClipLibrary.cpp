#include "panels/ClipLibrary.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <unordered_map>

#include "foundation/CompareText.h"
#include "foundation/FileNames.h"
#include "foundation/FileUtils.h"
#include "foundation/Options.h"
#include "foundation/ProgramFolders.h"
#include "panels/ClipPreviewCache.h"
#include "shell/MainForm.h"

namespace qv {

namespace {

int64_t StampOf(const struct stat& st) {
  return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

// The sort key of a name: the locale's case-free key, with the name itself breaking ties so
// that the order is stable (names that differ only in case).
struct TKeyed {
  std::string Key;
  size_t Index;
};

// The locale's keys of names seen before: a rescan finds the same names again, and the key
// costs more than the look-up. Forgotten when the locale changes or the table grows large.
const std::string& SortKeyOf(const std::string& name) {
  static std::unordered_map<std::string, std::string> keys;
  static uint32_t locale = 0;
  if (locale != CompareLocale() || keys.size() > 200000) {
    keys.clear();
    locale = CompareLocale();
  }
  auto it = keys.find(name);
  if (it != keys.end()) return it->second;
  std::string key = LocaleNoCaseKey(name);
  if (key.empty()) key = LowerCaseBasic(name);
  return keys.emplace(name, std::move(key)).first->second;
}

template <typename Item, typename NameOf>
void SortByName(std::vector<Item>& items, NameOf nameOf) {
  if (items.size() < 2) return;
  std::vector<TKeyed> keys;
  keys.reserve(items.size());
  for (size_t i = 0; i < items.size(); ++i) keys.push_back({SortKeyOf(nameOf(items[i])), i});
  std::sort(keys.begin(), keys.end(), [&](const TKeyed& a, const TKeyed& b) {
    if (a.Key != b.Key) return a.Key < b.Key;
    return nameOf(items[a.Index]) < nameOf(items[b.Index]);
  });
  std::vector<Item> sorted;
  sorted.reserve(items.size());
  for (const TKeyed& k : keys) sorted.push_back(std::move(items[k.Index]));
  items = std::move(sorted);
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string NameWithoutExt(const std::string& name) {
  const size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

bool StartsWithNoCase(const std::string& s, const std::string& prefix) {
  if (prefix.empty()) return true;
  if (s.size() < prefix.size()) return false;
  return SameTextNoCase(s.substr(0, prefix.size()), prefix);
}

std::unique_ptr<TClipLibrary>& LibrarySlot() {
  static std::unique_ptr<TClipLibrary> library;
  return library;
}

IClipLibraryView*& ViewSlot() {
  static IClipLibraryView* view = nullptr;
  return view;
}

}  // namespace

int64_t ClipStampOf(const std::string& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return 0;
  return StampOf(st);
}

void TClipLibFolder::Scan(const std::string& path) {
  if (!Parent) {
    // A folder that cannot be made leaves an empty tree.
    ForceFolders(path);
    ::mkdir((path + "/Images").c_str(), 0777);
  }
  ScanAt(path, 0);
}

void TClipLibFolder::ScanAt(const std::string& path, int depth) {
  Path = WithoutTrailingSlash(path);
  Name = ExtractFileNamePart(Path);
  Path += '/';
  Folders.clear();
  Clips.clear();

  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (depth > 0 ? O_NOFOLLOW : 0));
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  std::vector<std::unique_ptr<TClipLibFolder>> folders;
  while (dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] == '.') continue;  // hidden, and "." and ".."
    // The entry's type from the listing where the file system gives it (no stat for a
    // folder); a file's last-write time needs one.
    bool isDir = entry->d_type == DT_DIR;
    int64_t stamp = 0;
    if (!isDir) {
      struct stat st{};
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISLNK(st.st_mode)) {
        // A link to a file is a clip; a link to a folder is never followed.
        if (::fstatat(fd, name, &st, 0) != 0 || S_ISDIR(st.st_mode)) continue;
      }
      isDir = S_ISDIR(st.st_mode);
      if (!isDir && !S_ISREG(st.st_mode)) continue;
      stamp = StampOf(st);
    }
    if (isDir) {
      if (depth + 1 > kMaxClipFolderDepth) continue;
      auto sub = std::make_unique<TClipLibFolder>(this);
      sub->ScanAt(Path + name, depth + 1);
      folders.push_back(std::move(sub));
    } else {
      Clips.push_back({name, stamp});
    }
  }
  ::closedir(dir);

  SortByName(folders, [](const std::unique_ptr<TClipLibFolder>& f) -> const std::string& { return f->Name; });
  if (!Parent) {
    // At the root "Images" and then "Symbols" follow all other folders.
    std::unique_ptr<TClipLibFolder> images, symbols;
    for (auto it = folders.begin(); it != folders.end();) {
      if (!images && SameTextNoCase((*it)->Name, "Images")) {
        images = std::move(*it);
        it = folders.erase(it);
      } else if (!symbols && SameTextNoCase((*it)->Name, "Symbols")) {
        symbols = std::move(*it);
        it = folders.erase(it);
      } else {
        ++it;
      }
    }
    if (images) folders.push_back(std::move(images));
    if (symbols) folders.push_back(std::move(symbols));
  }
  Folders = std::move(folders);
  SortByName(Clips, [](const TClipEntry& c) -> const std::string& { return c.Name; });
}

TClipLibFolder* TClipLibFolder::FindByPath(const std::string& path) {
  if (SameTextNoCase(Path, path)) return this;
  for (size_t i = Folders.size(); i-- > 0;)
    if (TClipLibFolder* found = Folders[i]->FindByPath(path)) return found;
  return nullptr;
}

bool IsUnderTopClipFolder(const TClipLibFolder* folder, const std::string& name) {
  if (!folder || !folder->Parent) return false;
  while (folder->Parent->Parent) folder = folder->Parent;
  return SameTextNoCase(folder->Name, name);
}

int CompareClipTrees(const TClipLibFolder& fresh, const TClipLibFolder& old) {
  if (fresh.Folders.size() != old.Folders.size() || !SameTextNoCase(fresh.Name, old.Name)) return 2;
  bool clipsDiffer = false;
  for (size_t i = fresh.Folders.size(); i-- > 0;) {
    const int result = CompareClipTrees(*fresh.Folders[i], *old.Folders[i]);
    if (result == 2) return 2;
    if (result == 1) clipsDiffer = true;
  }
  if (clipsDiffer || fresh.Clips.size() != old.Clips.size()) return 1;
  for (size_t i = fresh.Clips.size(); i-- > 0;)
    if (!(fresh.Clips[i] == old.Clips[i])) return 1;
  return 0;
}

void MoveClipLists(TClipLibFolder& fresh, TClipLibFolder& old) {
  old.Clips = std::move(fresh.Clips);
  fresh.Clips.clear();
  const size_t n = std::min(fresh.Folders.size(), old.Folders.size());
  for (size_t i = 0; i < n; ++i) MoveClipLists(*fresh.Folders[i], *old.Folders[i]);
}

void CollectMatchingClips(TClipLibFolder& folder, const std::string& text, int mode,
                          const std::string& currentFolder, std::vector<TClipMatch>& list) {
  if (mode == kMatchFolders) {
    if (StartsWithNoCase(folder.Name, text)) list.push_back({folder.Path, &folder});
  } else if (mode == kMatchAllClips ||
             (mode == kMatchCurrentFolderClips && SameTextNoCase(folder.Path, currentFolder))) {
    for (size_t i = folder.Clips.size(); i-- > 0;)
      if (StartsWithNoCase(NameWithoutExt(folder.Clips[i].Name), text))
        list.push_back({folder.ClipPath(i), &folder});
  }
  for (auto& sub : folder.Folders) CollectMatchingClips(*sub, text, mode, currentFolder, list);
}

const std::string& TClipLibrary::Folder() const {
  if (folder_.empty()) folder_ = ClipLibraryFolderPath();
  return folder_;
}

int TClipLibrary::Refresh() {
  auto fresh = std::make_unique<TClipLibFolder>();
  fresh->Scan(Folder());
  int result = 2;
  if (!root_) {
    root_ = std::move(fresh);
  } else {
    result = CompareClipTrees(*fresh, *root_);
    if (result == 1) MoveClipLists(*fresh, *root_);
    if (result == 2) root_ = std::move(fresh);
  }
  if (result != 0)
    if (TInlinePreviewCache* cache = InlinePreviewCache()) cache->DropChanged(*root_);
  return result;
}

TClipLibrary& ClipLibrary() {
  if (!LibrarySlot()) LibrarySlot() = std::make_unique<TClipLibrary>();
  return *LibrarySlot();
}

bool ClipLibraryExists() { return LibrarySlot() != nullptr; }

void FreeClipLibrary() { LibrarySlot().reset(); }

void MarkClipLibraryDirty(bool rebuild) {
  if (TMainForm* form = GetMainForm()) {
    form->ClipLibraryDirty = true;
    if (rebuild) form->ClipLibraryRebuild = true;
  }
}

std::string SymbolsClipFolderPath() { return ClipLibrary().Folder() + "/Symbols/"; }

TClipLibFolder* ReloadClipLibrary() {
  ClipLibrary().Refresh();
  MarkClipLibraryDirty(true);
  TClipLibFolder* root = ClipLibrary().Root();
  return root ? root->FindByPath(SymbolsClipFolderPath()) : nullptr;
}

IClipLibraryView* ClipLibraryView() { return ViewSlot(); }

IClipLibraryView* SetClipLibraryView(IClipLibraryView* view) {
  IClipLibraryView* previous = ViewSlot();
  ViewSlot() = view;
  return previous;
}

std::string CurrentClipFolder() {
  if (IClipLibraryView* view = ClipLibraryView()) return view->ShownFolder();
  return ExtractFilePathPart(Options().ClipLib.RecentClip);
}

std::string SelectedClipFile() { return Options().ClipLib.RecentClip; }

std::vector<std::string> CurrentFolderClipPaths() {
  TClipLibrary& library = ClipLibrary();
  if (!library.Root()) library.Refresh();
  std::vector<std::string> paths;
  TClipLibFolder* folder = library.Root() ? library.Root()->FindByPath(CurrentClipFolder()) : nullptr;
  if (folder)
    for (size_t i = 0; i < folder->Clips.size(); ++i) paths.push_back(folder->ClipPath(i));
  return paths;
}

}  // namespace qv
