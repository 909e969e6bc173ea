// Tab-stop tables and the process-wide tab manager.
//
// A paragraph format does not hold its tab stops but the index of an interned table (paragraph
// attribute 16, -1 for none): equal tables are stored once and formats compare by number. The
// manager also prepares, for one paragraph at a time, the working table the line filler
// measures against: the explicit stops followed by the document's default stops.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "document/model/Formats.h"

namespace qv {

class TPar;

enum TTabKind : int32_t {
  tkLeft = 0,
  tkCenter = 1,
  tkRight = 2,
  tkDecimal = 3,
  tkBar = 4,
};

inline constexpr int32_t kMaxTabStops = 50;     // stops of one table
inline constexpr int32_t kMinTabPosition = 15;  // a stop below this is stored here
inline constexpr int32_t kFarTabPosition = 0xFFFFFF;
inline constexpr int32_t kTabEdge = 31680;  // working stops end here minus the right indent
inline constexpr int32_t kDefaultTabInterval = 720;

// A packed stop: bits 0-23 position in twips from the paragraph's left edge, 24-27 kind,
// 28-31 leader (0 none, 1 dots, 2 hyphens, 3 underline). Positions are clamped to 0-0xFFFFFF,
// kind and leader to their four bits.
uint32_t PackTabStop(int32_t position, int32_t kind, int32_t leader);

struct TTabStop {
  int32_t Position;
  int32_t Kind;
  int32_t Leader;
};
TTabStop UnpackTabStop(uint32_t value);
inline int32_t TabStopPosition(uint32_t value) {
  return static_cast<int32_t>(value & 0xFFFFFF);
}
inline int32_t TabStopKind(uint32_t value) {
  return static_cast<int32_t>((value >> 24) & 0xF);
}

// A list of packed stops; its users keep it sorted by position (Sort after adding).
class TTabTable {
 public:
  int32_t Count() const { return static_cast<int32_t>(stops_.size()); }
  uint32_t operator[](int32_t index) const { return stops_[static_cast<size_t>(index)]; }
  const std::vector<uint32_t>& Stops() const { return stops_; }

  // Index of a stop at the position, searched from the end; -1 when there is none.
  int32_t IndexOfPosition(int32_t position) const;
  bool HasPosition(int32_t position) const { return IndexOfPosition(position) >= 0; }
  // Ignored when the table holds kMaxTabStops stops; a position below 15 becomes 15; appended
  // unless the same packed value is present (another kind or leader at one position is a
  // different stop).
  void Add(uint32_t stop);
  // Removes the stop IndexOfPosition finds.
  void Remove(int32_t position);
  void AssignFrom(const TTabTable& table) { stops_ = table.stops_; }
  void Clear() { stops_.clear(); }
  // By rising position; stops at one position keep their order.
  void Sort();
  // The first stop in table order, bar stops skipped, right of the position (or at it when
  // inclusive); PackTabStop(kFarTabPosition, 0, 0) when there is none.
  uint32_t NextStop(int32_t position, bool inclusive) const;

  friend bool operator==(const TTabTable& a, const TTabTable& b) { return a.stops_ == b.stops_; }

 private:
  friend class TTabManager;
  std::vector<uint32_t> stops_;
  bool unlimited_ = false;  // the working table while it is filled
};

class TTabManager {
 public:
  TTabManager() = default;
  TTabManager(const TTabManager&) = delete;
  TTabManager& operator=(const TTabManager&) = delete;

  // Index of an equal table in the pool (same stops in the same order), a copy appended when
  // there is none; -1 for a table without stops. Pool tables never change or go away, and
  // the pool never holds two equal tables. Found through a hash of the stops, so that
  // interning stays constant time however large the pool grows.
  int32_t Intern(const TTabTable& table);
  // The interned table of an index; nullptr for -1 and for any index not in the pool.
  const TTabTable* Table(int32_t index) const;
  int32_t PoolCount() const { return static_cast<int32_t>(pool_.size()); }

  // Fills the working table for a paragraph format (its tab table index and right indent) and
  // a default interval, and returns it. It is rebuilt only when the table index or the
  // interval differs from the last call (the right indent is not part of that key).
  const TTabTable& PrepareParagraphTabs(const TParFormat& format, int32_t defaultInterval);
  // The same for a paragraph with its document's default interval (720 without a document).
  const TTabTable& PrepareParagraphTabs(const TPar& par);
  const TTabTable& WorkingTable() const { return working_; }
  // Forgets the key of the working table, so that the next preparation rebuilds it.
  void ResetCache() {
    cachedTable_ = kMixed;
    cachedInterval_ = kMixed;
  }

 private:
  std::vector<std::unique_ptr<TTabTable>> pool_;
  std::unordered_multimap<uint64_t, int32_t> byHash_;  // hash of the stops -> pool index
  TTabTable working_;
  int32_t cachedTable_ = kMixed;
  int32_t cachedInterval_ = kMixed;
};

// The process-wide tab manager, made on first use; FreeTabManager frees it at shut-down.
TTabManager& TabManager();
void FreeTabManager();

}  // namespace qv
