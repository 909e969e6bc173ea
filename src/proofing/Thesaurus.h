// The outside thesaurus library. The program carries no thesaurus of its own: at start-up
// it asks the system's library search for "libwweb32.so" (then "libwweb32new.so") and keeps
// the library's one entry point; the Thesaurus command is available only while it is known.
// A library is never taken from the program's own folder, its subfolders or its parent, nor
// from a portable copy's drive: a name with a folder is refused, and a library the search
// found there is closed again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// The entry point "ShowModalWordWeb": the word (zero-terminated 8-bit text), a buffer of 255
// characters for the chosen replacement, -1 when the caller may replace the word (0
// otherwise) and the owner window. Non-zero when a replacement was chosen.
using TThesaurusEntry = int32_t (*)(const char* word, char* result, int32_t mayReplace, uint32_t owner);

inline constexpr const char* kThesaurusEntryName = "ShowModalWordWeb";

// The library names tried in order by the system's library search.
std::vector<std::string> DefaultThesaurusLibraryNames();
// Loads the first of the names that the system's search finds and that exports the entry
// point; true when the entry point is known afterwards. A library loaded before is closed
// first. The second form takes the names (tests).
bool LoadThesaurusLibrary();
bool LoadThesaurusLibrary(const std::vector<std::string>& names);
// The library's file lies where the program never takes one from: the program folder and
// its subfolders, the folder above it, or anywhere on the program's drive when that is given
// (portable mode: a removable drive; "/" or empty gives none).
bool IsRefusedThesaurusLocation(const std::string& libraryFile, const std::string& programFolder,
                                const std::string& programDrive);
bool ThesaurusFound();
// Puts an entry point in place of the library's (tests; nullptr forgets it).
void SetThesaurusEntry(TThesaurusEntry entry);
// Forgets the entry point and closes the library (shut-down, tests).
void FreeThesaurusLibrary();

// Calls the entry point with the word (UTF-8, passed in the Western code page) for the
// owner window; true with the replacement (UTF-8, without surrounding spaces) when one was
// chosen. False without an entry point.
bool CallThesaurus(const std::string& word, bool mayReplace, uint32_t owner, std::string& replacement);

}  // namespace qv
