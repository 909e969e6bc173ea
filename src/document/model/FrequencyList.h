// Counts how often equal fixed-size records occur and remembers the most frequent one; the
// document writers use it to find the most common character and paragraph formats. Records
// are found through a hash of their bytes, so that a use costs the same however many
// distinct records there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace qv {

class TFrequencyMemList {
 public:
  explicit TFrequencyMemList(int32_t recordSize);

  // Adds the weight to the record's count (a new record starts with the weight). A count
  // becomes the highest only when it is strictly greater; the first record always is.
  void Use(const void* record, int32_t weight);
  // The last stored record equal byte for byte, or -1.
  int32_t IndexOf(const void* record) const;

  int32_t RecordSize() const { return size_; }
  int32_t Count() const { return static_cast<int32_t>(counts_.size()); }
  const uint8_t* Record(int32_t index) const { return &data_[static_cast<size_t>(index) * size_]; }
  int32_t CountOf(int32_t index) const { return counts_[index]; }
  int32_t HighestCount() const { return highest_; }
  int32_t MostFrequent() const { return mostFrequent_; }  // -1 while empty

 private:
  int32_t size_;
  std::vector<uint8_t> data_;
  std::vector<int32_t> counts_;
  int32_t highest_ = 0;
  int32_t mostFrequent_ = -1;
  // Hash of a record's bytes -> the indexes of the records with that hash, in order.
  std::unordered_map<uint64_t, std::vector<int32_t>> index_;
};

}  // namespace qv
