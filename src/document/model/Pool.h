// A process-wide pool of reusable objects: a slot array that starts at a given size and
// doubles when an object is returned to a full pool. Pooled objects are never freed.
#pragma once

#include <cstdint>
#include <vector>

#include "document/model/ModelAssert.h"

namespace qv {

template <class T>
class TObjectPool {
 public:
  explicit TObjectPool(int32_t initialSlots) : slots_(static_cast<size_t>(initialSlots)) {}

  // The object returned last, or nullptr when the pool is empty.
  T* Take() { return count_ > 0 ? slots_[static_cast<size_t>(--count_)] : nullptr; }
  void Put(T* object) {
    QV_MODEL_ASSERT(object != nullptr);
    if (static_cast<size_t>(count_) == slots_.size()) slots_.resize(slots_.size() * 2);
    slots_[static_cast<size_t>(count_++)] = object;
  }
  int32_t Count() const { return count_; }
  int32_t SlotCount() const { return static_cast<int32_t>(slots_.size()); }

 private:
  std::vector<T*> slots_;
  int32_t count_ = 0;
};

}  // namespace qv
