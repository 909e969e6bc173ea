/*
 * Builds the map from group text to entry index out of the entries with a positive count, then
 * answers lookups from it.
 */
#include "document/model/WordLists.h"

namespace qv {

void TWordTable::Reindex() {
  Groups.clear();
  for (size_t i = 0; i < Entries.size(); ++i)
    if (Entries[i].Count > 0) Groups.emplace(Entries[i].Text, static_cast<int32_t>(i));
}

int32_t TWordTable::FindGroup(const std::u16string& text) const {
  const auto it = Groups.find(text);
  return it == Groups.end() ? -1 : it->second;
}

}  // namespace qv
