/*
 * Finds an outside thesaurus library, keeps its entry point and calls it for a word. One
 * process-wide state holds the library handle and the entry point; loading, replacing and freeing
 * go through the same close step, so at most one library is held at a time. Loading opens the
 * names in turn, asks which file the symbol came from and keeps the library only when that
 * location is acceptable. A call converts the word to 8-bit text and the chosen answer back to
 * UTF-8, and gives false while no entry point is set.
 */
#include "proofing/Thesaurus.h"

#include <dlfcn.h>

#include <array>
#include <mutex>

#include "foundation/CodePages.h"
#include "foundation/ProgramFolders.h"

namespace qv {
namespace {

constexpr uint32_t kThesaurusCodePage = 1252;

struct TThesaurusState {
  void* Library = nullptr;
  TThesaurusEntry Entry = nullptr;
};

TThesaurusState& ThesaurusState() {
  static TThesaurusState state;
  return state;
}

void CloseThesaurusLibrary(TThesaurusState& s) {
  // Cleared before dlclose, because the pointer leads into the library's code and is dead once
  // that is unmapped.
  s.Entry = nullptr;
  if (s.Library) dlclose(s.Library);
  s.Library = nullptr;
}

// The folder of a path with a trailing "/" ("/" for a file in the root).
std::string ThesaurusFolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string ThesaurusWithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

std::vector<std::string> DefaultThesaurusLibraryNames() { return {"libwweb32.so", "libwweb32new.so"}; }

bool IsRefusedThesaurusLocation(const std::string& libraryFile, const std::string& programFolder,
                                const std::string& programDrive) {
  const std::string folder = ThesaurusFolderOf(libraryFile);
  if (folder.empty()) return true;
  if (!programFolder.empty()) {
    // The program folder, anything below it, and the folder above it.
    const std::string program = ThesaurusWithSlash(programFolder);
    // The trailing slash keeps neighbours apart: "/opt/qv/" covers "/opt/qv/lib/" but not
    // "/opt/qv2/".
    if (folder.compare(0, program.size(), program) == 0) return true;
    // An exact match only: for the program folder "/opt/qv/" the folder "/opt/" is refused, while
    // "/opt/other/" passes this test.
    if (folder == ThesaurusFolderOf(program.substr(0, program.size() - 1))) return true;
  }
  // A portable copy's drive is a removable one: nothing on it is taken.
  if (!programDrive.empty() && programDrive != "/") {
    const std::string root = ThesaurusWithSlash(programDrive);
    if (folder.compare(0, root.size(), root) == 0) return true;
  }
  return false;
}

bool LoadThesaurusLibrary() { return LoadThesaurusLibrary(DefaultThesaurusLibraryNames()); }

bool LoadThesaurusLibrary(const std::vector<std::string>& names) {
  TThesaurusState& s = ThesaurusState();
  CloseThesaurusLibrary(s);
  for (const std::string& name : names) {
    // Only bare names: the system's search decides, never a folder the caller names.
    if (name.empty() || name.find('/') != std::string::npos) continue;
    void* library = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) continue;
    void* entry = dlsym(library, kThesaurusEntryName);
    Dl_info info{};
    // dladdr names the file that really holds the symbol, which can differ from the library just
    // opened. Without an absolute path there is no location to judge, so the name is passed over.
    const bool located = entry && dladdr(entry, &info) != 0 && info.dli_fname && info.dli_fname[0] == '/';
    if (!located ||
        IsRefusedThesaurusLocation(info.dli_fname, ProgramDirectory(), PortableMode() ? ProgramDrive() : "")) {
      dlclose(library);
      continue;
    }
    s.Library = library;
    s.Entry = reinterpret_cast<TThesaurusEntry>(entry);
    return true;
  }
  return false;
}

bool ThesaurusFound() { return ThesaurusState().Entry != nullptr; }

void SetThesaurusEntry(TThesaurusEntry entry) {
  TThesaurusState& s = ThesaurusState();
  CloseThesaurusLibrary(s);
  // Library stays null here, so a later close merely forgets this pointer.
  s.Entry = entry;
}

void FreeThesaurusLibrary() { CloseThesaurusLibrary(ThesaurusState()); }

bool CallThesaurus(const std::string& word, bool mayReplace, uint32_t owner, std::string& replacement) {
  replacement.clear();
  const TThesaurusEntry entry = ThesaurusState().Entry;
  if (!entry) return false;
  const std::string eightBit = WideToAnsiInCodePage(Utf8ToWide(word), kThesaurusCodePage);
  // 255 characters and the terminating zero, with one more zero that the library cannot
  // overwrite within its contract.
  std::array<char, 257> buffer{};
  const int32_t chosen = entry(eightBit.c_str(), buffer.data(), mayReplace ? -1 : 0, owner);
  // Ends the text after at most 255 characters even when the library wrote no zero.
  buffer[255] = 0;
  if (chosen == 0) return false;
  std::string text(buffer.data());
  const auto begin = text.find_first_not_of(' ');
  if (begin == std::string::npos) return false;
  text = text.substr(begin, text.find_last_not_of(' ') - begin + 1);
  replacement = WideToUtf8(AnsiToWideInCodePage(text, kThesaurusCodePage));
  return true;
}

}  // namespace qv
