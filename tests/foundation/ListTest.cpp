#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Exceptions.h"
#include "foundation/List.h"

namespace qv {
namespace {

std::vector<intptr_t> Ints(const TList& list) {
  std::vector<intptr_t> out;
  for (int32_t i = 0; i < list.Count(); ++i) out.push_back(list.GetInt(i));
  return out;
}

void SetInts(TList& list, const std::vector<intptr_t>& values) {
  list.Clear();
  for (intptr_t v : values) list.AddInt(v);
}

bool StoredInline(const TList& list) {
  const auto* object = reinterpret_cast<const char*>(&list);
  const auto* items = reinterpret_cast<const char*>(list.Items());
  return items >= object && items < object + sizeof(TList);
}

TEST(List, AddRunsThroughTheGrowthSteps) {
  const int32_t expected[] = {1, 2, 3, 4, 5, 9, 25, 41, 57, 73, 91, 113};
  TList list;
  std::vector<int32_t> seen;
  for (int32_t i = 0; i < 113; ++i) {
    list.AddInt(i * 3);
    if (seen.empty() || seen.back() != list.Capacity()) seen.push_back(list.Capacity());
    ASSERT_EQ(StoredInline(list), list.Capacity() <= 4) << "count " << list.Count();
  }
  EXPECT_EQ(seen, std::vector<int32_t>(std::begin(expected), std::end(expected)));
  for (int32_t i = 0; i < 113; ++i) ASSERT_EQ(list.GetInt(i), i * 3);
}

TEST(List, SetCountShrinksOnlyAboveThirtyTwoWithAQuarterUnused) {
  struct Case {
    int32_t capacity;
    int32_t count;
    int32_t expected;
  };
  const Case cases[] = {{40, 30, 30}, {40, 31, 40}, {32, 0, 32}, {32, 1, 32},
                        {33, 25, 25}, {33, 26, 33}, {100, 0, 0}, {100, 200, 200}};
  for (const Case& c : cases) {
    TList list;
    list.SetCapacity(c.capacity);
    list.SetCount(c.capacity);
    list.SetCount(c.count);
    EXPECT_EQ(list.Capacity(), c.expected) << c.capacity << " -> " << c.count;
  }
}

TEST(List, ShrinkingIntoFourSlotsMovesTheItemsInline) {
  TList list;
  for (int i = 0; i < 41; ++i) list.AddInt(100 + i);
  ASSERT_FALSE(StoredInline(list));
  list.SetCount(3);
  EXPECT_EQ(list.Capacity(), 3);
  EXPECT_TRUE(StoredInline(list));
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{100, 101, 102}));

  TList small;
  for (int i = 0; i < 6; ++i) small.AddInt(i);
  small.SetCapacity(2);  // a capacity below Count cuts the count
  EXPECT_TRUE(StoredInline(small));
  EXPECT_EQ(Ints(small), (std::vector<intptr_t>{0, 1}));
  small.Clear();
  EXPECT_EQ(small.Capacity(), 0);
}

TEST(List, EditingOperationsKeepTheOrder) {
  TList list;
  SetInts(list, {10, 20, 30, 40});
  list.InsertInt(0, 5);
  list.InsertInt(5, 50);
  list.InsertInt(2, 15);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{5, 10, 15, 20, 30, 40, 50}));
  list.Delete(0);
  list.Delete(5);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{10, 15, 20, 30, 40}));
  list.Move(0, 3);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{15, 20, 30, 10, 40}));
  list.Move(4, 1);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{15, 40, 20, 30, 10}));
  list.Exchange(0, 4);
  EXPECT_EQ(list.First(), TList::FromInt(10));
  EXPECT_EQ(list.Last(), TList::FromInt(15));

  list.InsertGap(1, 3);
  for (int i = 0; i < 3; ++i) list.PutInt(1 + i, -1 - i);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{10, -1, -2, -3, 40, 20, 30, 15}));
  list.DeleteRange(0, 4);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{40, 20, 30, 15}));
  list.DeleteRange(1, 0);
  EXPECT_EQ(list.Count(), 4);

  SetInts(list, {0, 1, 0, 0, 2, 3, 0});
  list.Pack();
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{1, 2, 3}));
}

TEST(List, IndexOfAndRemoveActOnTheLastOccurrence) {
  TList list;
  SetInts(list, {7, 8, 7, 9, 7, 8});
  EXPECT_EQ(list.IndexOfInt(7), 4);
  EXPECT_EQ(list.IndexOfInt(8), 5);
  EXPECT_EQ(list.IndexOfInt(6), -1);
  EXPECT_FALSE(list.ContainsInt(6));
  list.RemoveInt(7);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{7, 8, 7, 9, 8}));
  list.RemoveInt(6);
  EXPECT_EQ(list.Count(), 5);
  // Whole slots compare, not just their low 32 bits.
  if constexpr (sizeof(void*) > 4) {
    list.AddInt(static_cast<intptr_t>(int64_t{1} << 32 | 9));
    EXPECT_EQ(list.IndexOfInt(9), 3);
  }
}

TEST(List, SortByValueAndFindValueUseSignedLow32Bits) {
  std::vector<intptr_t> values = {5, -3, 0x7FFFFFFF, INT32_MIN, -1, 12, 0, -3};
  if constexpr (sizeof(void*) > 4) {
    values.push_back(static_cast<intptr_t>(int64_t{1} << 32) - 7);  // low 32 bits: -7
  }
  TList list;
  SetInts(list, values);
  list.SortByValue();
  std::vector<int32_t> sorted;
  for (int32_t i = 0; i < list.Count(); ++i) sorted.push_back(TList::ToValue(list.Get(i)));
  EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
  EXPECT_EQ(sorted.front(), INT32_MIN);
  EXPECT_EQ(sorted.back(), 0x7FFFFFFF);
  for (int32_t v : sorted) {
    int32_t at = list.FindValue(v);
    ASSERT_GE(at, 0) << v;
    EXPECT_EQ(TList::ToValue(list.Get(at)), v);
  }
  EXPECT_EQ(list.FindValue(-2), -1);
  EXPECT_EQ(list.FindValue(1000), -1);
  EXPECT_EQ(TList().FindValue(0), -1);
}

TEST(List, CopyingOperations) {
  TList a;
  SetInts(a, {1, 2, 3, 4, 5, 6});
  TList b;
  b.AddInt(9);
  b.Assign(a);
  EXPECT_EQ(Ints(b), Ints(a));
  b.AddList(a);
  EXPECT_EQ(Ints(b), (std::vector<intptr_t>{1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6}));
  b.AddList(TList());
  EXPECT_EQ(b.Count(), 12);

  // Little-endian signed 32-bit items; a trailing partial item is ignored.
  const uint8_t buffer[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x01, 0x00, 0x80, 0xAA};
  b.SetItems(buffer, sizeof buffer);
  EXPECT_EQ(Ints(b), (std::vector<intptr_t>{-1, static_cast<int32_t>(0x80000102u)}));
  b.SetItems(buffer, 3);
  EXPECT_EQ(b.Count(), 0);
}

TEST(List, NegativeCountsRaiseOutOfMemory) {
  TList list;
  list.AddInt(1);
  EXPECT_THROW(list.SetCount(-1), EOutOfMemory);
  EXPECT_THROW(list.SetCapacity(-1), EOutOfMemory);
  EXPECT_THROW(list.InsertGap(0, -2), EOutOfMemory);
  EXPECT_EQ(Ints(list), (std::vector<intptr_t>{1}));
}

struct Tracked {
  explicit Tracked(std::vector<int>* log, int id) : log(log), id(id) {}
  virtual ~Tracked() { log->push_back(id); }
  std::vector<int>* log;
  int id;
};

struct TrackedChild : Tracked {
  using Tracked::Tracked;
  ~TrackedChild() override { log->push_back(100 + id); }
};

TEST(List, FreeingOperationsDestroyLastFirst) {
  std::vector<int> log;
  TList list;
  for (int i = 0; i < 5; ++i) list.Add(new Tracked(&log, i));
  list.FreeAndDelete<Tracked>(1);
  EXPECT_EQ(log, (std::vector<int>{1}));
  list.FreeRangeOfOneClass<Tracked>(1, 0);
  EXPECT_EQ(list.Count(), 4);
  list.FreeRangeOfOneClass<Tracked>(1, 2);  // items 2 and 3
  EXPECT_EQ(log, (std::vector<int>{1, 3, 2}));
  EXPECT_EQ(list.Count(), 2);
  list.Add(new TrackedChild(&log, 7));  // destroyed through the base class
  log.clear();
  list.FreeObjects<Tracked>();
  EXPECT_EQ(log, (std::vector<int>{107, 7, 4, 0}));
  EXPECT_EQ(list.Count(), 0);

  auto* owned = new TList;
  owned->Add(new Tracked(&log, 8));
  owned->Add(new Tracked(&log, 9));
  log.clear();
  TList::FreeWithObjectsOfOneClass<Tracked>(owned);
  EXPECT_EQ(log, (std::vector<int>{9, 8}));
  TList::FreeWithObjects<Tracked>(nullptr);
  TList::FreeWithMemItems(nullptr);

  // Memory-block items: the sanitizer build checks that each block is freed once.
  auto* blocks = new TList;
  for (int i = 0; i < 6; ++i) blocks->Add(std::malloc(10 + i));
  blocks->FreeMemAndDelete(2);
  EXPECT_EQ(blocks->Count(), 5);
  TList::FreeWithMemItems(blocks);
}

TEST(ListPool, SmallListsComeBackWithTheirStorage) {
  // Fresh lists: a pooled one keeps the capacity an earlier user gave it, and growing from
  // there rounds up past the capacity asked for.
  auto* small = new TList;
  small->SetCapacity(8);
  small->AddInt(1);
  small->AddInt(2);
  const void* storage = small->Items();
  auto* large = new TList;
  large->SetCapacity(9);
  large->AddInt(3);
  const int32_t pooled = TList::PooledCount();

  small->Release();
  large->Release();
  EXPECT_EQ(TList::PooledCount(), pooled + 2);
  // Last released, first reused.
  TList* first = TList::Acquire();
  TList* second = TList::Acquire();
  ASSERT_EQ(first, large);
  ASSERT_EQ(second, small);
  EXPECT_EQ(large->Count(), 0);
  EXPECT_EQ(large->Capacity(), 0);
  EXPECT_EQ(small->Count(), 0);
  EXPECT_EQ(small->Capacity(), 8);
  EXPECT_EQ(small->Items(), storage);
  small->Release();
  large->Release();
}

TEST(ListPool, SlotArrayDoublesWhenFull) {
  // No other test releases more lists than the fresh pool holds.
  ASSERT_EQ(TList::PoolSlotCount(), 32768);
  while (TList::PooledCount() < 32768) (new TList)->Release();
  EXPECT_EQ(TList::PoolSlotCount(), 32768);
  (new TList)->Release();
  EXPECT_EQ(TList::PooledCount(), 32769);
  EXPECT_EQ(TList::PoolSlotCount(), 65536);
}

// Records every callback of a sort over a vector of keys.
struct SortProbe {
  std::vector<int> keys;
  std::vector<std::pair<int32_t, int32_t>> compares;
  std::vector<std::pair<int32_t, int32_t>> exchanges;

  static int32_t Compare(void* data, void* container, int32_t i, int32_t j) {
    auto* self = static_cast<SortProbe*>(data);
    EXPECT_EQ(container, data);
    self->compares.emplace_back(i, j);
    int a = self->keys.at(i);
    int b = self->keys.at(j);
    return a < b ? -1 : a > b ? 1 : 0;
  }
  static void Exchange(void* data, int32_t i, int32_t j) {
    auto* self = static_cast<SortProbe*>(data);
    self->exchanges.emplace_back(i, j);
    std::swap(self->keys.at(i), self->keys.at(j));
  }
  void Sort(int32_t first, int32_t last) {
    SortWithCallbacks(this, first, last, Exchange, this, Compare, this);
  }
};

TEST(Sort, SmallRangesMakeTheFewestCalls) {
  struct Case {
    std::vector<int> keys;
    int32_t first;
    int32_t last;
    size_t compares;
    size_t exchanges;
  };
  const Case cases[] = {
      {{2, 1}, 0, 1, 1, 1}, {{1, 2}, 0, 1, 1, 0}, {{1, 1}, 0, 1, 1, 0},
      {{5}, 0, 0, 0, 0},    {{}, 0, -1, 0, 0},    {{3, 2, 1}, 1, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SortProbe probe{c.keys, {}, {}};
    probe.Sort(c.first, c.last);
    EXPECT_EQ(probe.compares.size(), c.compares) << c.keys.size() << " keys";
    EXPECT_EQ(probe.exchanges.size(), c.exchanges) << c.keys.size() << " keys";
    EXPECT_TRUE(std::is_sorted(probe.keys.begin() + c.first, probe.keys.begin() + (c.last + 1)));
  }
}

TEST(Sort, FollowsThePivotIndexThroughExchanges) {
  SortProbe probe{{3, 1, 2}, {}, {}};
  probe.Sort(0, 2);
  using P = std::pair<int32_t, int32_t>;
  EXPECT_EQ(probe.compares, (std::vector<P>{{0, 1}, {2, 1}, {1, 1}, {1, 2}}));
  EXPECT_EQ(probe.exchanges, (std::vector<P>{{0, 1}, {1, 2}}));
  EXPECT_EQ(probe.keys, (std::vector<int>{1, 2, 3}));
}

TEST(Sort, TiesEndInThePartitionOrder) {
  struct Item {
    int key;
    char tag;
  };
  Item items[] = {{2, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}};
  TList list;
  for (Item& item : items) list.Add(&item);
  list.Sort(
      [](void*, void* container, int32_t i, int32_t j) -> int32_t {
        auto* l = static_cast<TList*>(container);
        return l->GetAs<Item>(i)->key - l->GetAs<Item>(j)->key;
      },
      nullptr);
  std::string tags;
  for (int32_t i = 0; i < list.Count(); ++i) tags += list.GetAs<Item>(i)->tag;
  EXPECT_EQ(tags, "dbca");  // not the stable order "bdac"
}

TEST(Sort, SortsRandomRangesWithDuplicates) {
  std::mt19937 rng(12345);
  for (int n : {3, 4, 7, 16, 100, 1000, 5000}) {
    for (int range : {3, 1000000}) {
      TList list;
      std::vector<int32_t> expected;
      for (int i = 0; i < n; ++i) {
        int32_t v = static_cast<int32_t>(rng() % range) - range / 2;
        list.AddInt(v);
        expected.push_back(v);
      }
      std::sort(expected.begin(), expected.end());
      list.Sort(TList::CompareItemValues, &list);
      std::vector<int32_t> got;
      for (int32_t i = 0; i < n; ++i) got.push_back(static_cast<int32_t>(list.GetInt(i)));
      EXPECT_EQ(got, expected) << n << " items";
    }
  }
}

TEST(Sort, InconsistentCompareStaysInRangeAndEnds) {
  // SortProbe's at() turns any index outside the keys into a test failure.
  using Compare = int32_t (*)(void*, void*, int32_t, int32_t);
  static std::mt19937 rng(7);
  const Compare compares[] = {
      [](void*, void*, int32_t, int32_t) -> int32_t { return -1; },
      [](void*, void*, int32_t, int32_t) -> int32_t { return 1; },
      [](void*, void*, int32_t, int32_t) -> int32_t { return static_cast<int32_t>(rng() % 3) - 1; },
  };
  for (Compare compare : compares) {
    std::vector<int> keys(200);
    for (int i = 0; i < 200; ++i) keys[i] = i;
    SortProbe probe{keys, {}, {}};
    auto checked = [](void* data, void* container, int32_t i, int32_t j) -> int32_t {
      auto* self = static_cast<std::pair<SortProbe*, Compare>*>(data);
      (void)self->first->keys.at(i);
      (void)self->first->keys.at(j);
      return self->second(data, container, i, j);
    };
    std::pair<SortProbe*, Compare> data{&probe, compare};
    SortWithCallbacks(&probe, 0, 199, SortProbe::Exchange, &probe, checked, &data);
    std::vector<int> result = probe.keys;
    std::sort(result.begin(), result.end());
    EXPECT_EQ(result, keys);  // still a permutation
  }
}

}  // namespace
}  // namespace qv
