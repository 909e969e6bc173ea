// The MIME type of a file name and the icon names of a type, from the desktop's shared MIME
// database: the globs2, icons and generic-icons files of $XDG_DATA_HOME/mime and each
// $XDG_DATA_DIRS/mime. A name takes the type of the matching glob of the highest weight;
// among equal weights a literal name wins over a pattern, then the longest pattern. Entries
// marked "cs" match only with their case, all others without regard to case.
//
// The files are outside bytes: each is read up to kMaxMimeFileBytes, lines and entries are
// bounded, and a damaged line is skipped.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::desktop {

inline constexpr size_t kMaxMimeFileBytes = 8 << 20;
inline constexpr size_t kMaxMimeGlobs = 100000;
inline constexpr size_t kMaxMimeLine = 1024;

struct TMimeGlob {
  int32_t Weight = 50;
  std::string Type;
  std::string Pattern;
  bool CaseSensitive = false;
};

// The flat entries over the files' bytes; damaged lines are left out.
std::vector<TMimeGlob> ParseMimeGlobs2(std::string_view bytes);
// "type:icon-name" lines (the icons and generic-icons files).
std::map<std::string, std::string> ParseMimeIconList(std::string_view bytes);

class TMimeDatabase {
 public:
  // The folders that hold the files, most important first (a type's entries in an earlier
  // folder hide those of later ones).
  explicit TMimeDatabase(const std::vector<std::string>& mimeFolders);
  // Over bytes already read (tests, fuzzing).
  TMimeDatabase(std::string_view globs2, std::string_view icons, std::string_view genericIcons);

  // The type of a file name (its last path element), empty when no glob matches.
  std::string TypeOfFileName(std::string_view path) const;
  // The icon names to try for a type: the icons file's, the type with "/" turned to "-",
  // the generic-icons file's, else the media's "-x-generic".
  std::vector<std::string> IconNames(const std::string& type) const;
  bool Empty() const { return globs_.empty(); }

 private:
  void Add(std::string_view globs2, std::string_view icons, std::string_view genericIcons);

  std::vector<TMimeGlob> globs_;
  std::map<std::string, std::string> icons_;
  std::map<std::string, std::string> genericIcons_;
};

// $XDG_DATA_HOME/mime, then each $XDG_DATA_DIRS/mime.
std::vector<std::string> DefaultMimeFolders();
// The process-wide database, read on first use from the default folders.
const TMimeDatabase& MimeDatabase();
// Replaces it (tests); null goes back to the default read on next use.
void SetMimeDatabase(std::unique_ptr<TMimeDatabase> database);

}  // namespace qv::desktop
