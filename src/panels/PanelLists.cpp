#include "panels/PanelLists.h"

#include <algorithm>
#include <unordered_map>

#include "foundation/CompareText.h"
#include "foundation/CodePages.h"

namespace qv {

bool StartsWithNoCase(const std::u16string& text, const std::u16string& prefix) {
  if (prefix.size() > text.size()) return false;
  return CompareWidePCharLocaleCountNoCase(text.c_str(), prefix.c_str(), static_cast<int>(prefix.size())) == 0;
}

std::u16string TypeAheadPrefix(const std::u16string& prefix, char16_t c, int32_t count,
                               const std::function<bool(int32_t index, const std::u16string& prefix)>& startsWith,
                               int32_t& found) {
  const auto search = [&](const std::u16string& text) {
    for (int32_t i = 0; i < count; ++i)
      if (startsWith(i, text)) return i;
    return -1;
  };
  std::u16string typed = prefix + c;
  found = search(typed);
  if (found < 0) {
    typed = std::u16string(1, c);
    found = search(typed);
  }
  return typed;
}

int32_t HighlightAfterDeletion(const std::vector<bool>& selected, int32_t highlighted) {
  const int32_t count = static_cast<int32_t>(selected.size());
  for (int32_t i = std::max(highlighted + 1, 0); i < count; ++i)
    if (!selected[static_cast<size_t>(i)]) return i;
  for (int32_t i = std::min(highlighted, count) - 1; i >= 0; --i)
    if (!selected[static_cast<size_t>(i)]) return i;
  return -1;
}

namespace {
std::unordered_map<const TDoc*, TPagePlaces>& Places() {
  static std::unordered_map<const TDoc*, TPagePlaces> places;
  return places;
}
}  // namespace

TPagePlaces& PagePlacesOf(TDoc& doc) { return Places()[&doc]; }
void ForgetPagePlaces(TDoc& doc) { Places().erase(&doc); }

}  // namespace qv
