/*
 * Implements a growable array of pointer slots, which can also hold 32-bit integers, and a pool
 * that recycles released lists. Up to four slots live inside the object and larger arrays in a
 * malloc block; capacity_ alone tells which, so it and items_ have to change together. SetCount
 * and GrowCount decide when storage must change and SetCapacity does it. Index arguments are not
 * checked, and slots gained by growing are not cleared.
 */
#include "foundation/List.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "foundation/Exceptions.h"

namespace qv {

namespace {

constexpr int32_t kInlineSlots = 4;
constexpr int32_t kInitialPoolSlots = 32768;
// Lists with more slots than this give their storage back when released.
constexpr int32_t kPooledStorageLimit = 8;
constexpr int64_t kMaxCapacity = std::numeric_limits<int32_t>::max();

// The pool of released lists: a slot array used as a plain array, and the number of lists
// it holds. Made on first use and never freed.
struct TListPool {
  TList* slots;
  int32_t count;
};

// The array is made with plain new, as Acquire would call back into this function during its own
// initialization. Only slots below count are meaningful.
TListPool& ListPool() {
  static TListPool pool = [] {
    TListPool p{new TList, 0};
    p.slots->SetCount(kInitialPoolSlots);
    return p;
  }();
  return pool;
}

void MoveSlots(TList::TItem* to, const TList::TItem* from, int64_t n) {
  if (n > 0) std::memmove(to, from, static_cast<size_t>(n) * sizeof(TList::TItem));
}

}  // namespace

void SortWithCallbacks(void* container, int32_t first, int32_t last, TSortExchange exchange,
                       void* exchangeData, TSortCompare compare, void* compareData) {
  auto cmp = [&](int32_t i, int32_t j) { return compare(compareData, container, i, j); };
  auto xchg = [&](int32_t i, int32_t j) { exchange(exchangeData, i, j); };
  SortIndexRange(first, last, cmp, xchg);
}

TList::~TList() {
  if (capacity_ > kInlineSlots) std::free(items_);
}

TList* TList::Acquire() {
  TListPool& pool = ListPool();
  if (pool.count == 0) return new TList;
  TList* list = pool.slots->GetAs<TList>(--pool.count);
  list->count_ = 0;
  return list;
}

// The pool owns the list from here on. A block of 5 to 8 slots stays with it for reuse, and the
// old count stays until Acquire resets it.
void TList::Release() {
  if (capacity_ > kPooledStorageLimit) Clear();
  TListPool& pool = ListPool();
  if (pool.slots->Count() == pool.count) pool.slots->SetCount(std::max(pool.count * 2, 1));
  pool.slots->Put(pool.count++, this);
}

int32_t TList::PooledCount() {
  return ListPool().count;
}

int32_t TList::PoolSlotCount() {
  return ListPool().slots->Count();
}

void TList::SetCount(int32_t count) {
  if (count == count_) return;
  if (count < 0) RaiseOutOfMemory();
  // Growing past the capacity reallocates; shrinking does so only above 32 slots and when at least
  // a quarter falls free, so a capacity of 100 is kept down to 76 items and cut at 75.
  if (count != capacity_ &&
      (capacity_ < count || (capacity_ > 32 && count <= capacity_ - capacity_ / 4))) {
    SetCapacity(count);
  }
  count_ = count;
}

void TList::GrowCount(int32_t n) {
  int64_t count = int64_t{count_} + n;
  if (n < 0 || count > kMaxCapacity) RaiseOutOfMemory();
  if (count > capacity_) {
    SetCount(static_cast<int32_t>(count));
  } else {
    count_ = static_cast<int32_t>(count);
  }
}

void TList::SetCapacity(int32_t capacity) {
  const int32_t old = capacity_;
  if (capacity == old) return;
  if (capacity < 0) RaiseOutOfMemory();
  if (capacity <= kInlineSlots) {
    if (old > kInlineSlots) {
      MoveSlots(inline_, items_, capacity);
      std::free(items_);
    }
    items_ = inline_;
  } else if (old <= kInlineSlots) {
    auto* block = static_cast<TItem*>(std::malloc(static_cast<size_t>(capacity) * sizeof(TItem)));
    if (!block) RaiseOutOfMemory();
    MoveSlots(block, inline_, old);
    items_ = block;
  } else {
    int64_t grown = capacity;
    if (capacity > old) {
      // Growth leaves room to spare: appending one by one past the inline slots goes through
      // capacities 5, 9, 25, 41, 57, 73 and 91. The first block, made above, is exact.
      int32_t step = old < 8 ? 4 : old < 64 ? 16 : old / 4;
      grown = std::min(std::max<int64_t>(capacity, int64_t{old} + step), kMaxCapacity);
    }
    auto* block =
        static_cast<TItem*>(std::realloc(items_, static_cast<size_t>(grown) * sizeof(TItem)));
    if (!block) RaiseOutOfMemory();
    items_ = block;
    capacity = static_cast<int32_t>(grown);
  }
  capacity_ = capacity;
  count_ = std::min(count_, capacity_);
}

// index runs from 0 to the count, the latter appending. The slot addresses are formed after
// GrowCount, which may move the storage.
void TList::Insert(int32_t index, TItem item) {
  const int32_t old = count_;
  GrowCount(1);
  MoveSlots(items_ + index + 1, items_ + index, old - index);
  items_[index] = item;
}

void TList::Delete(int32_t index) {
  MoveSlots(items_ + index, items_ + index + 1, count_ - index - 1);
  SetCount(count_ - 1);
}

void TList::Remove(TItem item) {
  int32_t index = IndexOf(item);
  if (index >= 0) Delete(index);
}

// to is the place the item has afterwards: moving 0 to 2 in a, b, c, d gives b, c, a, d.
void TList::Move(int32_t from, int32_t to) {
  if (from == to) return;
  TItem item = items_[from];
  if (from < to) {
    MoveSlots(items_ + from, items_ + from + 1, to - from);
  } else {
    MoveSlots(items_ + to + 1, items_ + to, from - to);
  }
  items_[to] = item;
}

// Searches from the end, so among duplicates the last is found, and Remove takes out that one.
int32_t TList::IndexOf(TItem item) const {
  for (int32_t i = count_ - 1; i >= 0; --i) {
    if (items_[i] == item) return i;
  }
  return -1;
}

// Needs the values in ascending signed order, as SortByValue leaves them; among equal values any
// of them may be returned.
int32_t TList::FindValue(int32_t value) const {
  int32_t lo = 0;
  int32_t hi = count_ - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    int32_t v = ToValue(items_[mid]);
    if (v < value) {
      lo = mid + 1;
    } else if (v > value) {
      hi = mid - 1;
    } else {
      return mid;
    }
  }
  return -1;
}

void TList::Clear() {
  count_ = 0;
  SetCapacity(0);
}

void TList::Assign(const TList& other) {
  if (&other == this) return;
  SetCount(other.count_);
  MoveSlots(items_, other.items_, count_);
}

void TList::AddList(const TList& other) {
  const int32_t n = other.count_;  // read before growing, in case other is this list
  if (n == 0) return;
  const int32_t old = count_;
  GrowCount(n);
  MoveSlots(items_ + old, other.items_, n);
}

// Reads little-endian 32-bit values byte by byte, so the buffer needs no alignment; 10 bytes give
// two items and the last 2 are ignored.
void TList::SetItems(const void* buffer, uint32_t size) {
  const int32_t n = static_cast<int32_t>(size / 4);
  SetCount(n);
  const auto* p = static_cast<const uint8_t*>(buffer);
  for (int32_t i = 0; i < n; ++i, p += 4) {
    uint32_t v = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
    items_[i] = FromInt(static_cast<int32_t>(v));
  }
}

// The n slots of the gap keep stale contents until the caller fills them.
void TList::InsertGap(int32_t index, int32_t n) {
  const int32_t old = count_;
  GrowCount(n);
  MoveSlots(items_ + index + n, items_ + index, old - index);
}

void TList::DeleteRange(int32_t index, int32_t n) {
  if (n <= 0) return;
  MoveSlots(items_ + index, items_ + index + n, count_ - index - n);
  SetCount(count_ - n);
}

// Drops null items and keeps the order of the rest; kept never passes i, so no unread slot is
// overwritten.
void TList::Pack() {
  int32_t kept = 0;
  for (int32_t i = 0; i < count_; ++i) {
    if (items_[i]) items_[kept++] = items_[i];
  }
  SetCount(kept);
}

void TList::Sort(TSortCompare compare, void* data) {
  auto cmp = [&](int32_t i, int32_t j) { return compare(data, this, i, j); };
  auto xchg = [&](int32_t i, int32_t j) { Exchange(i, j); };
  SortIndexRange(0, count_ - 1, cmp, xchg);
}

void TList::SortByValue() {
  auto cmp = [this](int32_t i, int32_t j) {
    int32_t a = ToValue(items_[i]);
    int32_t b = ToValue(items_[j]);
    return a < b ? -1 : a > b ? 1 : 0;
  };
  auto xchg = [this](int32_t i, int32_t j) { Exchange(i, j); };
  SortIndexRange(0, count_ - 1, cmp, xchg);
}

// Takes the list from data and ignores the container argument. Comparing instead of subtracting
// avoids overflow between values far apart.
int32_t TList::CompareItemValues(void* data, void*, int32_t i, int32_t j) {
  const TList* list = static_cast<const TList*>(data);
  int32_t a = ToValue(list->items_[i]);
  int32_t b = ToValue(list->items_[j]);
  return a < b ? -1 : a > b ? 1 : 0;
}

void TList::FreeMemAndDelete(int32_t index) {
  std::free(items_[index]);
  Delete(index);
}

// Items must come from malloc or be null.
void TList::FreeMemItems() {
  for (int32_t i = count_ - 1; i >= 0; --i) std::free(items_[i]);
  SetCount(0);
}

// Deletes the list instead of pooling it, so it must have been made with new.
void TList::FreeWithMemItems(TList* list) {
  if (!list) return;
  list->FreeMemItems();
  delete list;
}

}  // namespace qv
