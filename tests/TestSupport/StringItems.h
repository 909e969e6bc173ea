// The strings of a string list as a vector, for comparisons in tests.
#pragma once

#include <string>
#include <vector>

#include "foundation/StringLists.h"

namespace qv::test {

inline std::vector<std::string> Items(const TStrings& list) {
  std::vector<std::string> items;
  for (int32_t i = 0; i < list.GetCount(); ++i) items.push_back(list.Get(i));
  return items;
}

// Replaces the list's strings by the given ones.
inline void SetItems(TStrings& list, const std::vector<std::string>& items) {
  list.Clear();
  for (const std::string& s : items) list.Add(s);
}

}  // namespace qv::test
