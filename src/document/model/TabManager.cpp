/*
 * Builds, deduplicates and searches lists of tab stops packed into 32-bit words. A caller fills a
 * table, sorts it and interns it; the preparation step resolves the resulting index from a
 * paragraph format and merges the explicit stops with evenly spaced default ones. The merged
 * result lives in one working table per manager, which the next rebuild overwrites. Searching
 * takes stops in table order, so it relies on the sort.
 */
#include "document/model/TabManager.h"

#include <algorithm>

#include "document/model/DocObject.h"
#include "document/model/Par.h"

namespace qv {

namespace {

// The working table never reaches beyond twice the widest page: a hostile right indent or
// interval cannot make it grow without bound.
constexpr int64_t kMaxWorkingLimit = 2 * int64_t{kTabEdge};

TTabManager* gTabManager = nullptr;

}  // namespace

uint32_t PackTabStop(int32_t position, int32_t kind, int32_t leader) {
  // Position 1440 (0x5A0) with kind 2 and leader 1 packs to 0x120005A0; a negative position
  // becomes 0.
  const uint32_t p = static_cast<uint32_t>(std::clamp(position, 0, kFarTabPosition));
  return p | (static_cast<uint32_t>(kind) & 0xF) << 24 |
         (static_cast<uint32_t>(leader) & 0xF) << 28;
}

TTabStop UnpackTabStop(uint32_t value) {
  return {TabStopPosition(value), TabStopKind(value), static_cast<int32_t>(value >> 28)};
}

// ---- TTabTable ---------------------------------------------------------------------------------

int32_t TTabTable::IndexOfPosition(int32_t position) const {
  for (int32_t i = Count() - 1; i >= 0; --i)
    if (TabStopPosition(stops_[static_cast<size_t>(i)]) == position) return i;
  return -1;
}

void TTabTable::Add(uint32_t stop) {
  if (!unlimited_ && Count() >= kMaxTabStops) return;
  if (TabStopPosition(stop) < kMinTabPosition)
    stop = (stop & 0xFF000000u) | static_cast<uint32_t>(kMinTabPosition);
  if (std::find(stops_.begin(), stops_.end(), stop) == stops_.end()) stops_.push_back(stop);
}

void TTabTable::Remove(int32_t position) {
  // Of several stops at one position, only the one added last goes; the others stay.
  const int32_t i = IndexOfPosition(position);
  if (i >= 0) stops_.erase(stops_.begin() + i);
}

void TTabTable::Sort() {
  std::stable_sort(stops_.begin(), stops_.end(),
                   [](uint32_t a, uint32_t b) { return TabStopPosition(a) < TabStopPosition(b); });
}

uint32_t TTabTable::NextStop(int32_t position, bool inclusive) const {
  for (uint32_t stop : stops_) {
    if (TabStopKind(stop) == tkBar) continue;
    const int32_t p = TabStopPosition(stop);
    if (p > position || (inclusive && p == position)) return stop;
  }
  return PackTabStop(kFarTabPosition, tkLeft, 0);
}

// ---- TTabManager -------------------------------------------------------------------------------

int32_t TTabManager::Intern(const TTabTable& table) {
  if (table.Count() == 0) return -1;
  uint64_t hash = 14695981039346656037ull;  // FNV-1a over the packed stops
  for (uint32_t stop : table.Stops()) hash = (hash ^ stop) * 1099511628211ull;
  const auto [first, last] = byHash_.equal_range(hash);
  // Different tables can share a hash, so the stops themselves decide before an index is reused.
  for (auto it = first; it != last; ++it)
    if (*pool_[static_cast<size_t>(it->second)] == table) return it->second;
  // Tables are held by pointer, so a pointer handed out by Table stays valid when the pool vector
  // reallocates.
  auto copy = std::make_unique<TTabTable>();
  copy->AssignFrom(table);
  pool_.push_back(std::move(copy));
  const auto index = static_cast<int32_t>(pool_.size()) - 1;
  byHash_.emplace(hash, index);
  return index;
}

const TTabTable* TTabManager::Table(int32_t index) const {
  if (index < 0 || index >= PoolCount()) return nullptr;
  return pool_[static_cast<size_t>(index)].get();
}

const TTabTable& TTabManager::PrepareParagraphTabs(const TParFormat& format,
                                                   int32_t defaultInterval) {
  const int32_t t = format[paTabs];
  if (t == cachedTable_ && defaultInterval == cachedInterval_) return working_;
  working_.Clear();
  cachedTable_ = t;
  // The key holds the interval as passed, before any substitution, so repeated calls with 0 still
  // hit the cache.
  cachedInterval_ = defaultInterval;
  // An interval below one twip (a damaged document) would never advance: take the standard.
  const int32_t d = defaultInterval >= 1 ? defaultInterval : kDefaultTabInterval;
  const int32_t rightIndent = format[paRightIndent] == kMixed ? 0 : format[paRightIndent];
  // The subtraction is done in 64 bits because a large negative indent would overflow 32. An
  // indent of 1440 gives a limit of 30240.
  const int32_t limit =
      static_cast<int32_t>(std::min(int64_t{kTabEdge} - rightIndent, kMaxWorkingLimit));

  // Lifts the kMaxTabStops cap in Add: an interval of 100 alone yields over 300 stops.
  working_.unlimited_ = true;
  int32_t highest = -1;  // stops above every earlier one cannot repeat one: no search needed
  auto append = [&](uint32_t stop) {
    // Compares the position as it will be stored. With an interval of 5, the stops at 5, 10 and 15
    // all become 15, and Add drops the repeats.
    const int32_t p = std::max(TabStopPosition(stop), kMinTabPosition);
    if (p > highest) {
      working_.stops_.push_back(p == TabStopPosition(stop) ? stop : (stop & 0xFF000000u) | p);
      highest = p;
    } else {
      working_.Add(stop);
    }
  };

  int64_t c = 0;
  if (const TTabTable* table = Table(t)) {
    for (uint32_t stop : table->Stops()) {
      if (TabStopKind(stop) == tkBar) continue;
      c = TabStopPosition(stop);
      if (c >= limit && working_.Count() > 0) break;
      append(stop);
    }
  }
  for (;;) {
    // The next multiple of the interval strictly right of c: after an explicit stop at 1000 with
    // interval 720, 720 * (1 + 1) = 1440, and from 1440 it gives 2160.
    const int64_t n = int64_t{d} * (c / d + 1);
    if (working_.Count() > 0 && n > limit) break;
    if (n > kFarTabPosition) break;  // cannot be packed (only with a hostile interval)
    append(PackTabStop(static_cast<int32_t>(n), tkLeft, 0));
    c = n;
  }
  working_.unlimited_ = false;
  return working_;
}

const TTabTable& TTabManager::PrepareParagraphTabs(const TPar& par) {
  return PrepareParagraphTabs(par.Format,
                              par.Document ? par.Document->DefaultTabWidth : kDefaultTabInterval);
}

TTabManager& TabManager() {
  if (!gTabManager) gTabManager = new TTabManager();
  return *gTabManager;
}

// The next TabManager call starts with an empty pool, so indices and table references obtained
// earlier must not be used after this.
void FreeTabManager() {
  delete gTabManager;
  gTabManager = nullptr;
}

}  // namespace qv
