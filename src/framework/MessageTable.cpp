// Message tables: one sorted array per class, searched by binary search, nearest class first.
#include <algorithm>
#include <stdexcept>

#include "framework/Controls.h"

namespace qv {

TMessageTable::TMessageTable(const TMessageTable* parent, std::span<const TMessageEntry> entries)
    : parent_(parent), entries_(entries.begin(), entries.end()) {
  std::stable_sort(entries_.begin(), entries_.end(),
                   [](const TMessageEntry& a, const TMessageEntry& b) { return a.Msg < b.Msg; });
  // A class names each message once: a second handler could never be reached.
  for (size_t i = 1; i < entries_.size(); ++i)
    if (entries_[i].Msg == entries_[i - 1].Msg)
      throw std::logic_error("a message handler is declared twice in one class");
}

TMessageHandler TMessageTable::Find(uint32_t msg) const {
  auto it = std::lower_bound(entries_.begin(), entries_.end(), msg,
                             [](const TMessageEntry& e, uint32_t m) { return e.Msg < m; });
  return it != entries_.end() && it->Msg == msg ? it->Handler : nullptr;
}

}  // namespace qv
