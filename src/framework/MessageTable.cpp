// Message tables: one sorted array per class, searched by binary search, nearest class first.
#include <algorithm>
#include <cstdlib>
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

int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t product = int64_t{a} * b;
  int64_t q = product / c;
  int64_t r = product % c;
  // Half away from zero: the remainder's double reaching the divisor rounds outward.
  if (2 * std::llabs(r) >= std::llabs(int64_t{c})) q += ((product < 0) != (c < 0)) ? -1 : 1;
  if (q > INT32_MAX || q < INT32_MIN) return -1;
  return static_cast<int32_t>(q);
}

}  // namespace qv
