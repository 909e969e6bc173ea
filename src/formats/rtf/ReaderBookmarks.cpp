#include "formats/rtf/ReaderBookmarks.h"

#include <functional>

#include "document/model/Handles.h"
#include "document/model/FieldInstructions.h"

namespace qv {

template <typename TSame>
TField* TReaderBookmarks::Probe(std::string_view name8, TSame same) const {
  if (slots_.empty()) return nullptr;
  const size_t hash = std::hash<std::string_view>()(name8);
  const size_t mask = slots_.size() - 1;
  for (size_t at = hash & mask;; at = (at + 1) & mask) {
    const TSlot& slot = slots_[at];
    if (!slot.Mark) return nullptr;
    if (slot.Hash == hash && same(*slot.Mark)) return slot.Mark;
  }
}

TField* TReaderBookmarks::Find(std::string_view name8) const {
  return Probe(name8, [name8](const TField& mark) { return WideToSystem(mark.Instruction) == name8; });
}

TField* TReaderBookmarks::FindExact(std::string_view name8, std::u16string_view name) const {
  return Probe(name8, [name](const TField& mark) { return mark.Instruction == name; });
}

void TReaderBookmarks::Add(TField* mark, std::string_view name8) {
  if (static_cast<size_t>(count_ + 1) * 2 > slots_.size()) Grow();
  const size_t hash = std::hash<std::string_view>()(name8);
  const size_t mask = slots_.size() - 1;
  size_t at = hash & mask;
  while (slots_[at].Mark) at = (at + 1) & mask;
  slots_[at] = {hash, mark};
  ++count_;
}

void TReaderBookmarks::Grow() {
  std::vector<TSlot> old = std::move(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, TSlot{});
  const size_t mask = slots_.size() - 1;
  for (const TSlot& slot : old) {
    if (!slot.Mark) continue;
    size_t at = slot.Hash & mask;
    while (slots_[at].Mark) at = (at + 1) & mask;
    slots_[at] = slot;
  }
}

}  // namespace qv
