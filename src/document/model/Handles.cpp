#include "document/model/Handles.h"

#include <vector>

#include "foundation/Exceptions.h"

namespace qv {

namespace {

constexpr uint32_t kSlotBits = 24;
constexpr uint32_t kSlotMask = (uint32_t{1} << kSlotBits) - 1;

struct TSlot {
  THandleObject* object = nullptr;
  uint8_t generation = 0;
  uint32_t nextFree = 0;  // next free slot when this one is free, 0 = end of the chain
};

struct THandleTable {
  std::vector<TSlot> slots = std::vector<TSlot>(1);  // slot 0 is never used: handle 0 = none
  // Free slots are reused oldest first, so that a slot's generation wraps as late as possible.
  uint32_t firstFree = 0;
  uint32_t lastFree = 0;
  int32_t live = 0;
};

THandleTable& HandleTable() {
  static auto* table = new THandleTable;  // process-wide, lives until the program ends
  return *table;
}

}  // namespace

THandleObject::THandleObject(THandleKind kind) : kind_(kind) {
  THandleTable& t = HandleTable();
  uint32_t slot = t.firstFree;
  if (slot != 0) {
    t.firstFree = t.slots[slot].nextFree;
    if (t.firstFree == 0) t.lastFree = 0;
  } else {
    if (t.slots.size() > kSlotMask) RaiseOutOfMemory();
    slot = static_cast<uint32_t>(t.slots.size());
    t.slots.emplace_back();
  }
  TSlot& s = t.slots[slot];
  s.object = this;
  s.nextFree = 0;
  handle_ = (uint32_t{s.generation} << kSlotBits) | slot;
  ++t.live;
}

THandleObject::~THandleObject() {
  THandleTable& t = HandleTable();
  const uint32_t slot = handle_ & kSlotMask;
  TSlot& s = t.slots[slot];
  s.object = nullptr;
  ++s.generation;
  s.nextFree = 0;
  if (t.lastFree != 0) {
    t.slots[t.lastFree].nextFree = slot;
  } else {
    t.firstFree = slot;
  }
  t.lastFree = slot;
  --t.live;
}

THandleObject* LookupHandle(uint32_t handle) {
  const THandleTable& t = HandleTable();
  const uint32_t slot = handle & kSlotMask;
  if (slot == 0 || slot >= t.slots.size()) return nullptr;
  const TSlot& s = t.slots[slot];
  if (!s.object || s.generation != (handle >> kSlotBits)) return nullptr;
  return s.object;
}

int32_t LiveHandleCount() {
  return HandleTable().live;
}

}  // namespace qv
