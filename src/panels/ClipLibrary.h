// The clip library: the in-memory image of the clip folder tree under the documents data
// folder, its rescans, the comparison of a fresh scan with the previous one, the look-up
// of a folder by path and the search for clips whose names begin with typed text.
//
// The folder tree on disk is the library; nothing else is stored. One process-wide image
// (ClipLibrary()) is read by the Clip Library page, the clip-name pop-up, the list gallery
// and the Insert Symbol window.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

class TTreeNode;

// A clip file directly in a folder: its name (with extension, no path) and its stamp, the
// last-write time in milliseconds since the epoch (the date is kept, so a file replaced by
// one written at the same time of another day is still seen as changed).
struct TClipEntry {
  std::string Name;
  int64_t Stamp = 0;
  friend bool operator==(const TClipEntry&, const TClipEntry&) = default;
};

// The last-write time of a file as a clip stamp (0 when it cannot be read).
int64_t ClipStampOf(const std::string& path);

// Folders deeper than this below the root are not read (a loop of bind mounts, a hostile
// tree); symbolic links to folders are never followed.
inline constexpr int kMaxClipFolderDepth = 24;

class TClipLibFolder {
 public:
  explicit TClipLibFolder(TClipLibFolder* parent = nullptr) : Parent(parent) {}
  TClipLibFolder(const TClipLibFolder&) = delete;
  TClipLibFolder& operator=(const TClipLibFolder&) = delete;

  // Fills the folder from disk (path without a trailing "/"). The root creates the folder
  // and its "Images" subfolder when they are missing. Entries whose names start with "."
  // are hidden and skipped.
  void Scan(const std::string& path);
  // The folder of this subtree whose Path equals the path without regard to case (this
  // folder first, then the subfolders from the last to the first, depth-first); nullptr.
  TClipLibFolder* FindByPath(const std::string& path);
  // The clip's full path.
  std::string ClipPath(size_t index) const { return Path + Clips[index].Name; }

  std::string Name;  // the last path component
  std::string Path;  // full path, ending in "/"
  TClipLibFolder* Parent = nullptr;
  std::vector<std::unique_ptr<TClipLibFolder>> Folders;
  std::vector<TClipEntry> Clips;  // sorted by name
  TTreeNode* TreeNode = nullptr;  // set by the Clip Library page, not owned

 private:
  void ScanAt(const std::string& path, int depth);
};

// The folder lies under the top-level folder of that name (itself when it is top-level),
// compared without regard to case. The root is none of them.
bool IsUnderTopClipFolder(const TClipLibFolder* folder, const std::string& name);
inline bool IsImagesClipFolder(const TClipLibFolder* folder) { return IsUnderTopClipFolder(folder, "Images"); }
inline bool IsSymbolsClipFolder(const TClipLibFolder* folder) { return IsUnderTopClipFolder(folder, "Symbols"); }
inline bool IsTablesClipFolder(const TClipLibFolder* folder) { return IsUnderTopClipFolder(folder, "Tables"); }

// 0 the trees are equal, 1 only clip lists differ, 2 the folder structure differs.
int CompareClipTrees(const TClipLibFolder& fresh, const TClipLibFolder& old);
// For trees of equal structure: each folder's clip list moves from the fresh tree into the
// old tree's matching folder (the fresh folder's list is left empty).
void MoveClipLists(TClipLibFolder& fresh, TClipLibFolder& old);

// One match of CollectMatchingClips: a full path (of a clip, or of a folder ending in "/")
// and the folder that holds it (the folder itself for a folder).
struct TClipMatch {
  std::string Path;
  TClipLibFolder* Folder = nullptr;
};
inline constexpr int kMatchAllClips = 1;
inline constexpr int kMatchFolders = 2;
inline constexpr int kMatchCurrentFolderClips = 3;
// Appends the matches of the text in the folder and all folders below it. Mode 1: clips of
// every folder whose names without extension begin with the text; mode 2: folders whose
// names begin with it; mode 3: clips of the folder whose Path equals currentFolder. Case is
// ignored; an empty text matches every clip.
void CollectMatchingClips(TClipLibFolder& folder, const std::string& text, int mode,
                          const std::string& currentFolder, std::vector<TClipMatch>& list);

class TClipLibrary {
 public:
  // folder: the library folder (empty: ClipLibraryFolderPath()).
  explicit TClipLibrary(std::string folder = std::string()) : folder_(std::move(folder)) {}
  // Rescans the library: 0 nothing changed (the old tree stays), 1 only clip lists changed
  // (moved into the old tree, whose folder objects stay valid), 2 a new tree. When the
  // result is not 0 the thumbnail cache drops its stale entries.
  int Refresh();
  const std::string& Folder() const;
  TClipLibFolder* Root() const { return root_.get(); }

 private:
  mutable std::string folder_;
  std::unique_ptr<TClipLibFolder> root_;
};

// The process-wide library, created on first use; its tree is empty until the first
// Refresh. FreeClipLibrary ends it (shut-down, tests).
TClipLibrary& ClipLibrary();
bool ClipLibraryExists();
void FreeClipLibrary();

// A window that wrote clips itself (the Insert Symbol window): the library is read again
// and the main window told to rebuild its view of it. Returns the "Symbols" folder of the
// fresh tree, or nullptr when there is none.
TClipLibFolder* ReloadClipLibrary();
// The top-level "Symbols" folder's path (ending in "/").
std::string SymbolsClipFolderPath();

// The main window's flags: rescan at the page's next refresh; rebuild its folder tree.
void MarkClipLibraryDirty(bool rebuild = false);

// What the Clip Library page contributes while it exists: the folder it shows (mode 3's
// current folder) and a clip whose preview must be drawn again. Installed by the page.
struct IClipLibraryView {
  virtual ~IClipLibraryView() = default;
  virtual std::string ShownFolder() const = 0;
  virtual void ClipChanged(const std::string& clipPath) = 0;
};
IClipLibraryView* ClipLibraryView();
IClipLibraryView* SetClipLibraryView(IClipLibraryView* view);
// Mode 3's current folder: the page's shown folder, else the folder of "RecentClip".
std::string CurrentClipFolder();
// The current clip ("RecentClip"): what insertion and the clip commands act on. The Control
// Board's command panels answer with it whether or not the page has been made (the clip-name
// pop-up inserts through it).
std::string SelectedClipFile();
// The full paths of the current folder's clips in the library's order (the library is read
// first when it has no tree yet).
std::vector<std::string> CurrentFolderClipPaths();

}  // namespace qv
