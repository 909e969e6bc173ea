// The names of a folder's entries that do not begin with a dot, sorted; empty when the folder
// cannot be read.
#pragma once

#include <dirent.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qv::test {

inline std::vector<std::string> SortedFolderNames(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (const dirent* e = readdir(dir))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace qv::test
