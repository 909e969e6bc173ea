// TList: the general-purpose growable array of untyped pointer-sized slots (object
// pointers, malloc blocks or integers), with up to four items kept inside the object and a
// process-wide pool of released lists. Also the generic index-range quick sort.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace qv {

// compare(data, container, i, j): negative when item i sorts before item j, 0 when equal,
// positive otherwise. exchange(data, i, j) swaps items i and j of the container.
using TSortCompare = int32_t (*)(void* data, void* container, int32_t i, int32_t j);
using TSortExchange = void (*)(void* data, int32_t i, int32_t j);

// The quick sort behind SortWithCallbacks, over callables compare(i, j) and exchange(i, j).
// Not stable: ties end in the order this partition scheme leaves them, which callers see.
// The pivot is an index that follows its item through exchanges. Recursion goes into the
// smaller part, so the depth stays logarithmic; an inconsistent compare can neither take an
// index out of lo .. hi nor loop forever.
template <class Compare, class Exchange>
void SortIndexRange(int32_t lo, int32_t hi, Compare& compare, Exchange& exchange) {
  for (;;) {
    if (hi == lo + 1) {
      if (compare(lo, hi) >= 1) exchange(lo, hi);
      return;
    }
    if (lo >= hi) return;
    int32_t i = lo;
    int32_t j = hi;
    int32_t p = lo + (hi - lo) / 2;
    do {
      while (i <= hi && compare(i, p) < 0) ++i;
      while (j >= lo && compare(j, p) > 0) --j;
      if (i <= j) {
        if (i != j) {
          if (p == i) {
            p = j;
          } else if (p == j) {
            p = i;
          }
          exchange(i, j);
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (j >= hi || i <= lo) return;  // only an inconsistent compare leaves a part unshrunk
    if (j - lo >= hi - i) {
      SortIndexRange(i, hi, compare, exchange);
      hi = j;
    } else {
      SortIndexRange(lo, j, compare, exchange);
      lo = i;
    }
  }
}

// Sorts the index range first .. last of any container; nothing when last <= first.
void SortWithCallbacks(void* container, int32_t first, int32_t last, TSortExchange exchange,
                       void* exchangeData, TSortCompare compare, void* compareData);

class TList {
 public:
  using TItem = void*;

  TList() = default;
  virtual ~TList();
  TList(const TList&) = delete;
  TList& operator=(const TList&) = delete;

  // The pool of released lists (user-interface thread only). Acquire takes the list
  // released last, with Count 0, or makes a new one; Release hands a list made with new
  // back (a list with more than 8 slots is cleared first). Pooled lists are never freed.
  static TList* Acquire();
  void Release();
  static int32_t PooledCount();
  // Size of the pool's slot array: 32768 at first, doubling when full.
  static int32_t PoolSlotCount();

  int32_t Count() const { return count_; }
  int32_t Capacity() const { return capacity_; }
  TItem* Items() { return items_; }
  const TItem* Items() const { return items_; }

  // Grows when full; shrinks to exactly the new count only when the capacity is above 32
  // and a quarter or more would be unused. New slots are not cleared. A negative count or
  // a failed allocation raises EOutOfMemory.
  void SetCount(int32_t count);
  // Capacities 1 to 4 live inside the object; a growing heap block steps by 4, 16 or a
  // quarter. A capacity below Count cuts Count to it.
  void SetCapacity(int32_t capacity);

  // No operation checks its indexes: callers keep them within 0 .. Count - 1 (Count for an
  // insertion point).
  TItem Get(int32_t index) const { return items_[index]; }
  void Put(int32_t index, TItem item) { items_[index] = item; }
  template <class T>
  T* GetAs(int32_t index) const {
    return static_cast<T*>(items_[index]);
  }
  void Add(TItem item) {
    if (count_ < capacity_) {
      items_[count_++] = item;
    } else {
      SetCount(count_ + 1);
      items_[count_ - 1] = item;
    }
  }
  void Insert(int32_t index, TItem item);
  void Delete(int32_t index);
  // Deletes the last occurrence of the item, if any.
  void Remove(TItem item);
  void Exchange(int32_t i, int32_t j) {
    TItem t = items_[i];
    items_[i] = items_[j];
    items_[j] = t;
  }
  void Move(int32_t from, int32_t to);
  TItem First() const { return items_[0]; }
  TItem Last() const { return items_[count_ - 1]; }
  // Index of the last occurrence, -1 if absent. Slots compare by their whole value.
  int32_t IndexOf(TItem item) const;
  bool Contains(TItem item) const { return IndexOf(item) >= 0; }

  // Integer items.
  static TItem FromInt(intptr_t value) { return reinterpret_cast<TItem>(value); }
  static intptr_t ToInt(TItem item) { return reinterpret_cast<intptr_t>(item); }
  // The low 32 bits of a slot as a signed value: what FindValue and SortByValue compare.
  static int32_t ToValue(TItem item) {
    return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)));
  }
  intptr_t GetInt(int32_t index) const { return ToInt(items_[index]); }
  void PutInt(int32_t index, intptr_t value) { items_[index] = FromInt(value); }
  void AddInt(intptr_t value) { Add(FromInt(value)); }
  void InsertInt(int32_t index, intptr_t value) { Insert(index, FromInt(value)); }
  int32_t IndexOfInt(intptr_t value) const { return IndexOf(FromInt(value)); }
  bool ContainsInt(intptr_t value) const { return Contains(FromInt(value)); }
  void RemoveInt(intptr_t value) { Remove(FromInt(value)); }

  // Binary search in a list sorted by signed 32-bit value, smallest first: the index of an
  // equal item, -1 if none.
  int32_t FindValue(int32_t value) const;

  // Count 0 and the heap block freed.
  void Clear();
  void Assign(const TList& other);
  void AddList(const TList& other);
  // Count becomes size / 4; each little-endian signed 32-bit item of the buffer is widened
  // into a slot.
  void SetItems(const void* buffer, uint32_t size);
  // Count + n; the n opened slots at the index are left for the caller to fill.
  void InsertGap(int32_t index, int32_t n);
  void DeleteRange(int32_t index, int32_t n);
  // Removes every null item.
  void Pack();

  // Sorts all items; compare sees this list as its container.
  void Sort(TSortCompare compare, void* data);
  void SortByValue();
  // data is the list: items i and j as signed 32-bit values, giving -1, 0 or 1.
  static int32_t CompareItemValues(void* data, void* container, int32_t i, int32_t j);

  // Object items: every item must be a live T (or a class derived from T with a virtual
  // destructor); no null items.
  template <class T>
  void FreeAndDelete(int32_t index) {
    delete static_cast<T*>(items_[index]);
    Delete(index);
  }
  // Destroys the items from the last to the first, then Count 0.
  template <class T>
  void FreeObjects() {
    for (int32_t i = count_ - 1; i >= 0; --i) delete static_cast<T*>(items_[i]);
    SetCount(0);
  }
  // All items are of the one class T.
  template <class T>
  void FreeObjectsOfOneClass() {
    FreeObjects<T>();
  }
  // Destroys items index + n - 1 down to index, then deletes them from the list.
  template <class T>
  void FreeRangeOfOneClass(int32_t index, int32_t n) {
    if (n <= 0) return;
    for (int32_t i = index + n - 1; i >= index; --i) delete static_cast<T*>(items_[i]);
    DeleteRange(index, n);
  }
  // Memory-block items, allocated with malloc.
  void FreeMemAndDelete(int32_t index);
  void FreeMemItems();

  // Nothing for null; else the matching freeing operation, then the list is deleted.
  template <class T>
  static void FreeWithObjects(TList* list) {
    if (!list) return;
    list->FreeObjects<T>();
    delete list;
  }
  template <class T>
  static void FreeWithObjectsOfOneClass(TList* list) {
    if (!list) return;
    list->FreeObjectsOfOneClass<T>();
    delete list;
  }
  static void FreeWithMemItems(TList* list);

 private:
  // Count + n for the growing operations: only grows, never shrinks.
  void GrowCount(int32_t n);

  int32_t count_ = 0;       // 0 <= count_ <= capacity_
  int32_t capacity_ = 0;    // slots 1 to 4 inline, above 4 a heap block
  TItem inline_[4] = {};    // storage while capacity_ <= 4
  TItem* items_ = inline_;  // inline_ exactly when capacity_ <= 4
};

}  // namespace qv
