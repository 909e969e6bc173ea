// The temporary files of safe replacements, and the removal of those a killed writer left.
//
// A file FOLDER/NAME is replaced by writing FOLDER/.NAME.~qv<pid>-<counter>-<8 hex digits>
// and renaming it over NAME (TAtomicFile): <pid> is the writing process, <counter> counts the
// process's replacements and the hex digits mix in the clock. A writer that is killed
// half-way leaves that file behind, as large as what it had written. Such a file is stale
// when it is a regular file owned by this user and its process id names no running process;
// a file of a running process (or of a process id that was reused) is left alone.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace qv {

// The temporary file's name (without folder) for replacing name; attempt varies the mix.
std::string ReplacementFileName(std::string_view name, uint32_t attempt);

// True when entry (a name without folder) has the shape above; replaced receives NAME and
// pid the writer's process id.
bool ParseReplacementFileName(std::string_view entry, std::string& replaced, int64_t& pid);

// Removes the folder's stale replacements of the files for which replaces(NAME) is true.
// Never follows a link (a link is no regular file and stays). Returns the number removed;
// a folder that cannot be read removes nothing.
int32_t RemoveStaleReplacements(const std::string& folder,
                                const std::function<bool(std::string_view)>& replaces);
// The same on a folder already open (a descriptor of a directory).
int32_t RemoveStaleReplacementsAt(int folderFd,
                                  const std::function<bool(std::string_view)>& replaces);

}  // namespace qv
