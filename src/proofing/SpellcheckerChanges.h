// The change set of the spellchecker files: before the packages and their dictionaries are
// changed (uninstalled, dictionaries added, created, removed or edited), every file they name
// inside the Spellcheck folder is copied to a private temporary folder; rolling the set back
// copies them over the files again and lists the packages anew, ending it drops the copies.
// The options editor ends or rolls back the set the management dialog leaves open.
//
// Only files inside the Spellcheck folder are copied, restored or deleted (their real path,
// links not followed): the system's dictionaries are read only and never touched.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qv {

class TSpellcheckManager;

struct TSpellcheckerChangeSet {
  bool Open = false;
  std::string Folder;  // the copies, named 0, 1, 2 ... in the order taken
  std::vector<std::pair<std::string, std::string>> BackupPairs;  // (file, its copy)
};

// The set of the manager (SpellcheckManager() when none is given).
bool SpellcheckerChangesOpen();
// Nothing when a set is open: unloads every package (writing changed dictionaries and
// package files), then copies each listed package's files.
void BeginSpellcheckerChanges(TSpellcheckManager& manager);
// Puts every copied file back and lists the packages again; files made since stay. Nothing
// when no set is open.
void RollBackSpellcheckerChanges(TSpellcheckManager& manager);
// Drops the copies and invalidates every check. Nothing when no set is open.
void EndSpellcheckerChanges(TSpellcheckManager& manager);
// The open set taken away (a closed one left in its place), and put back.
TSpellcheckerChangeSet SetAsideSpellcheckerChanges();
void RestoreSpellcheckerChanges(TSpellcheckerChangeSet set);
// The path's copy in the open set: nothing when it is there already, the file does not exist,
// no set is open or the file lies outside the folder. True when copied.
bool BackUpSpellcheckerFile(TSpellcheckManager& manager, const std::string& path);

// The path names a regular file (or nothing) inside the folder, by its real path; a link is
// never inside.
bool IsInsideSpellcheckFolder(const std::string& folder, const std::string& path);
// Removes a package and the files only it names (inside the Spellcheck folder): its package
// file, fixed dictionaries (with a hunspell dictionary's ".aff"), user dictionaries that no
// other package lists, and its completion cache. The system's packages are never uninstalled:
// false for them and for a bad index.
bool UninstallSpellchecker(TSpellcheckManager& manager, int32_t index);

}  // namespace qv
