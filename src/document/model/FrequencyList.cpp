#include "document/model/FrequencyList.h"

#include <cstring>

namespace qv {

TFrequencyMemList::TFrequencyMemList(int32_t recordSize) : size_(recordSize > 0 ? recordSize : 1) {}

int32_t TFrequencyMemList::IndexOf(const void* record) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (std::memcmp(Record(i), record, static_cast<size_t>(size_)) == 0) return i;
  return -1;
}

void TFrequencyMemList::Use(const void* record, int32_t weight) {
  int32_t index = IndexOf(record);
  if (index < 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    data_.insert(data_.end(), bytes, bytes + size_);
    counts_.push_back(weight);
    index = Count() - 1;
  } else {
    counts_[index] += weight;
  }
  if (mostFrequent_ < 0 || counts_[index] > highest_) {
    highest_ = counts_[index];
    mostFrequent_ = index;
  }
}

}  // namespace qv
