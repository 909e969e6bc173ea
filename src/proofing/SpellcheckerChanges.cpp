/*
 * Keeps one process-wide change set, through which the files of spellchecker packages are copied,
 * put back or deleted. Beginning a set first flushes the packages to disk, then opens the set and
 * copies the files they name; a later uninstall adds its files to the set before unlinking them.
 * Rolling back frees the packages, rewrites the files from the copies and lists the packages anew,
 * while ending only deletes the copies. Package files are copied, restored and deleted only after
 * the same test that their path lies inside the Spellcheck folder.
 */
#include "proofing/SpellcheckerChanges.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "foundation/AtomicFile.h"
#include "foundation/FileUtils.h"
#include "foundation/ProgramFolders.h"
#include "proofing/SpellcheckManager.h"
#include "proofing/Spellchecker.h"

namespace qv {

namespace {

TSpellcheckerChangeSet& ScChangeSet() {
  static TSpellcheckerChangeSet set;
  return set;
}

// Resolves links, so the path must exist; the empty string of a failure makes
// IsInsideSpellcheckFolder answer false.
std::string ScRealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (!::realpath(path.c_str(), buffer)) return std::string();
  return buffer;
}

std::string ScFolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// Replaces the extension of the last path component only: "/d/en.dic" with ".aff" gives
// "/d/en.aff", while in "/d.x/en" the dot belongs to the folder and the result is "/d.x/en.aff".
std::string ScWithExtension(const std::string& path, const std::string& ext) {
  const size_t slash = path.find_last_of('/');
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return path + ext;
  return path.substr(0, dot) + ext;
}

bool ScReadWhole(const std::string& path, std::string& bytes) {
  // A link as the last component fails to open, and the type is then checked on the open
  // descriptor, so the file tested is the file read.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return false;
  }
  bytes.clear();
  char chunk[65536];
  for (;;) {
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    // After a read error bytes may hold the first part of the file, so callers use it only when
    // the result is true.
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(chunk, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

// Written through a temporary file in the target's folder and renamed over it.
bool ScWriteReplacing(const std::string& path, const std::string& bytes) {
  TAtomicFile file;
  if (!file.Begin(path)) return false;
  if (!file.Write(bytes.data(), bytes.size())) {
    file.Abort();
    return false;
  }
  return file.Commit();
}

// Every file of a package that a change set copies, in the order of the backup, each with
// the listed path it belongs to (a hunspell dictionary's ".aff" belongs to the dictionary).
std::vector<std::pair<std::string, std::string>> ScPackageFiles(TSpellchecker& package) {
  // The second path of a pair is what UninstallSpellchecker looks up in the other packages' lists.
  // An ".aff" is never listed itself, so ("en.aff", "en.dic") lets it share the fate of its
  // dictionary.
  std::vector<std::pair<std::string, std::string>> files{{package.PackagePath(), package.PackagePath()}};
  for (int32_t i = package.FixedLexicons.GetCount() - 1; i >= 0; --i) {
    const std::string& lexicon = package.FixedLexicons.Strings(i);
    if (package.IsHunspell()) files.emplace_back(ScWithExtension(lexicon, ".aff"), lexicon);
    files.emplace_back(lexicon, lexicon);
  }
  for (int32_t i = package.EditableLexicons.GetCount() - 1; i >= 0; --i)
    files.emplace_back(package.EditableLexicons.Strings(i), package.EditableLexicons.Strings(i));
  if (!package.CacheFilePath().empty()) files.emplace_back(package.CacheFilePath(), package.CacheFilePath());
  return files;
}

void ScDropPackages(TSpellcheckManager& manager) {
  // The loader must have ended before its package is freed, since it fills that package's lists.
  // Discarding the changes keeps a freed package from writing over files that are about to be
  // restored.
  for (const auto& package : manager.Packages) {
    package->WaitForCacheLoad();
    package->Unload();
    package->DiscardChanges();
  }
  manager.ForcedChecker = nullptr;
  manager.CompletionChecker = nullptr;
  manager.CompletionCandidates.Clear();
  manager.Packages.clear();
}

void ScDeleteInside(const std::string& folder, const std::string& path) {
  if (IsInsideSpellcheckFolder(folder, path)) ::unlink(path.c_str());
}

}  // namespace

bool IsInsideSpellcheckFolder(const std::string& folder, const std::string& path) {
  if (folder.empty() || path.empty()) return false;
  struct stat st {};
  // A path that does not exist passes this test, so that a deleted file can be restored; a link,
  // folder or device is refused.
  if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return false;
  const std::string root = ScRealPath(folder);
  const std::string parent = ScRealPath(ScFolderOf(path));
  if (root.empty() || parent.empty()) return false;
  // The slash is part of the comparison, so with the root "/a/Spell" the parent "/a/Spell2" does
  // not count as inside, while "/a/Spell/en" does.
  return parent == root || parent.compare(0, root.size() + 1, root + "/") == 0;
}

bool SpellcheckerChangesOpen() { return ScChangeSet().Open; }

bool BackUpSpellcheckerFile(TSpellcheckManager& manager, const std::string& path) {
  TSpellcheckerChangeSet& set = ScChangeSet();
  if (!set.Open || set.Folder.empty()) return false;
  // The first copy stands. A second one would replace the state from before the changes with a
  // later one.
  for (const auto& pair : set.BackupPairs)
    if (pair.first == path) return false;
  if (!IsInsideSpellcheckFolder(manager.SpellcheckFolder(), path)) return false;
  std::string bytes;
  if (!ScReadWhole(path, bytes)) return false;
  // The number of pairs so far is the name of the copy, so the first is "0"; the pair is added
  // only once the copy is written, and a failed copy leaves its number free.
  const std::string copy = set.Folder + "/" + std::to_string(set.BackupPairs.size());
  if (!ScWriteReplacing(copy, bytes)) return false;
  set.BackupPairs.emplace_back(path, copy);
  return true;
}

void BeginSpellcheckerChanges(TSpellcheckManager& manager) {
  TSpellcheckerChangeSet& set = ScChangeSet();
  if (set.Open) return;
  set.Folder = NewTempSubfolder();
  set.BackupPairs.clear();
  // All packages are unloaded and saved before any file is copied, so the copies hold the changes
  // made up to now. A package that cannot be read is passed over here and in the copying loop.
  for (size_t i = manager.Packages.size(); i-- > 0;) {
    TSpellchecker& package = *manager.Packages[i];
    if (!package.IsRead() && !package.LoadPackage()) continue;
    package.Unload();
    if (package.IsChanged()) package.SavePackage();
  }
  // Must come before the copying loop, because BackUpSpellcheckerFile refuses while the set is
  // closed.
  set.Open = true;
  for (size_t i = manager.Packages.size(); i-- > 0;) {
    TSpellchecker& package = *manager.Packages[i];
    if (!package.IsRead()) continue;
    for (const auto& file : ScPackageFiles(package)) BackUpSpellcheckerFile(manager, file.first);
  }
}

void RollBackSpellcheckerChanges(TSpellcheckManager& manager) {
  TSpellcheckerChangeSet& set = ScChangeSet();
  if (!set.Open) return;
  // The packages go first: one still in memory could later write its own state over the restored
  // files.
  ScDropPackages(manager);
  for (const auto& [file, copy] : set.BackupPairs) {
    // Only over a regular file (or none) inside the folder: a link put there meanwhile is
    // left alone.
    if (!IsInsideSpellcheckFolder(manager.SpellcheckFolder(), file)) continue;
    std::string bytes;
    if (ScReadWhole(copy, bytes)) ScWriteReplacing(file, bytes);
  }
  // Reads the folder again, so it has to follow the restoring of the files.
  manager.LoadPackages();
  manager.InvalidateChecks();
  EndSpellcheckerChanges(manager);
}

void EndSpellcheckerChanges(TSpellcheckManager& manager) {
  TSpellcheckerChangeSet& set = ScChangeSet();
  if (!set.Open) return;
  if (!set.Folder.empty()) DeleteFolderTree(set.Folder);
  set = TSpellcheckerChangeSet();
  manager.InvalidateChecks();
}

TSpellcheckerChangeSet SetAsideSpellcheckerChanges() {
  TSpellcheckerChangeSet set = std::move(ScChangeSet());
  // Moving from the set leaves its Open flag as it was, so a fresh set is assigned to close it.
  ScChangeSet() = TSpellcheckerChangeSet();
  return set;
}

void RestoreSpellcheckerChanges(TSpellcheckerChangeSet set) { ScChangeSet() = std::move(set); }

bool UninstallSpellchecker(TSpellcheckManager& manager, int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(manager.Packages.size())) return false;
  TSpellchecker& package = *manager.Packages[static_cast<size_t>(index)];
  if (package.IsSystemPackage()) return false;
  if (!package.IsRead() && !package.LoadPackage()) return false;
  const std::string& folder = manager.SpellcheckFolder();
  // One fixed lexicon outside the folder refuses the whole uninstall, before anything has been
  // unloaded or deleted.
  for (int32_t i = 0; i < package.FixedLexicons.GetCount(); ++i)
    if (!IsInsideSpellcheckFolder(folder, package.FixedLexicons.Strings(i))) return false;
  package.Unload();
  // Files named by another package stay.
  auto sharedElsewhere = [&](const std::string& path) {
    // Unread packages are loaded first, since their lexicon lists are filled only by reading them.
    for (size_t k = 0; k < manager.Packages.size(); ++k) {
      if (static_cast<int32_t>(k) == index) continue;
      TSpellchecker& other = *manager.Packages[k];
      if (!other.IsRead() && !other.LoadPackage()) continue;
      for (const TStringList* list : {&other.FixedLexicons, &other.EditableLexicons})
        if (list->IndexOf(path) >= 0) return true;
    }
    return false;
  };
  for (const auto& [file, listed] : ScPackageFiles(package)) {
    // The copy has to be taken before the deletion below; it is made only while a set is open.
    BackUpSpellcheckerFile(manager, file);
    // The package file and the completion cache are deleted without asking the other packages; a
    // lexicon goes only when no other package lists it.
    const bool own = file == package.PackagePath() || file == package.CacheFilePath();
    if (own || !sharedElsewhere(listed)) ScDeleteInside(folder, file);
  }
  package.WaitForCacheLoad();
  package.DiscardChanges();
  // The manager's pointers to this package are cleared before the erase, which ends its place in
  // the list.
  if (manager.ForcedChecker == &package) manager.ForcedChecker = nullptr;
  if (manager.CompletionChecker == &package) {
    manager.CompletionChecker = nullptr;
    manager.CompletionCandidates.Clear();
  }
  manager.Packages.erase(manager.Packages.begin() + index);
  manager.InvalidateChecks();
  return true;
}

}  // namespace qv
