#include "document/model/FrequencyList.h"

#include <cstring>

namespace qv {

TFrequencyMemList::TFrequencyMemList(int32_t recordSize) : size_(recordSize > 0 ? recordSize : 1) {}

namespace {

uint64_t HashRecordBytes(const void* record, int32_t size) {
  const auto* bytes = static_cast<const uint8_t*>(record);
  uint64_t h = 14695981039346656037ull;  // FNV-1a
  for (int32_t i = 0; i < size; ++i) {
    h ^= bytes[i];
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int32_t TFrequencyMemList::IndexOf(const void* record) const {
  const auto it = index_.find(HashRecordBytes(record, size_));
  if (it == index_.end()) return -1;
  for (auto i = it->second.rbegin(); i != it->second.rend(); ++i)
    if (std::memcmp(Record(*i), record, static_cast<size_t>(size_)) == 0) return *i;
  return -1;
}

void TFrequencyMemList::Use(const void* record, int32_t weight) {
  int32_t index = IndexOf(record);
  if (index < 0) {
    const uint8_t* bytes = static_cast<const uint8_t*>(record);
    data_.insert(data_.end(), bytes, bytes + size_);
    counts_.push_back(weight);
    index = Count() - 1;
    index_[HashRecordBytes(record, size_)].push_back(index);
  } else {
    counts_[index] += weight;
  }
  if (mostFrequent_ < 0 || counts_[index] > highest_) {
    highest_ = counts_[index];
    mostFrequent_ = index;
  }
}

}  // namespace qv
