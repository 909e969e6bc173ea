// Multi-range selections (TCompoundFragment) and the post-actions of an edit.
#pragma once

#include <cstdint>

#include "document/model/DocPos.h"
#include "document/model/Formats.h"
#include "document/model/ModelAssert.h"
#include "foundation/Memory.h"

namespace qv {

// An ordered list of ranges packed in the buffer (Start then End, each Par, Offset, Page,
// Line as signed 32-bit values). Never empty: a new or reset fragment is the single empty
// range (0,0)..(0,0). Normal form: sorted by Start then End, no two ranges overlapping or
// touching, no empty range unless it is the only one.
class TCompoundFragment : public TMemory {
 public:
  static constexpr int32_t kRangeSize = static_cast<int32_t>(sizeof(TDocRange));

  TCompoundFragment();

  // Copies the ranges, and ColumnBlock when the other is a fragment too. Bytes that make no
  // whole range are dropped; no range at all gives the reset fragment.
  void Assign(const TMemory& other) override;

  uint8_t ColumnBlock = 0;  // 1 for a column (rectangular) block

  int32_t Count() const { return TMemory::Count() / kRangeSize; }
  // Resizes to n ranges (new ones undefined).
  void SetCount(int32_t n);
  TDocRange& Range(int32_t i) {
    QV_MODEL_ASSERT(i >= 0 && i < Count());
    return reinterpret_cast<TDocRange*>(Data())[i];
  }
  const TDocRange& Range(int32_t i) const {
    QV_MODEL_ASSERT(i >= 0 && i < Count());
    return reinterpret_cast<const TDocRange*>(Data())[i];
  }
  TDocRange& Last() { return Range(Count() - 1); }
  const TDocRange& Last() const { return Range(Count() - 1); }

  // Exactly one range and it is empty.
  bool IsCaretOnly() const { return Count() == 1 && DocRangeIsEmpty(Range(0)); }
  // One zero-filled range, ColumnBlock 0.
  void Reset();
  // One range with these values (Page and Line of the record keep theirs), ColumnBlock 0.
  void SetSingle(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset);
  // Start of the first range and End of the last.
  void GetBounds(TDocRange& out) const;
  // The last range that holds the whole range, or -1.
  int32_t IndexOfContaining(const TDocRange& range) const;
  // Every range of the other lies inside some range of this one.
  bool ContainsAll(const TCompoundFragment& other) const;
  // Same count and pairwise equal ranges (Par and Offset).
  bool Equals(const TCompoundFragment& other) const;
  // Appends the other's ranges as they are.
  void AppendRanges(const TCompoundFragment& other);
  // Inserts a copy of the range before range i (i = Count appends).
  void Insert(int32_t i, const TDocRange& range);
  // Removes range i (not the only one).
  void Delete(int32_t i);
  // Order by Start Par, Start Offset, End Par, End Offset: -1, 0 or 1.
  int32_t CompareRanges(int32_t i, int32_t j) const;
  void SwapRanges(int32_t i, int32_t j);

  // Sorts, merges overlapping and touching ranges, and drops empty ranges while more than
  // one is left.
  void Normalize();
  // Removes what the other fragment covers, then normalises.
  void Subtract(const TCompoundFragment& other);
  // Positions old .. old + oldLength - 1 of pos.Par were replaced by newLength positions.
  void ShiftForInsertDelete(const TDocPos& pos, int32_t oldLength, int32_t newLength);
  // The text of oldRange was removed and the text of newRange stands in its place.
  void AdjustForReplace(const TDocRange& oldRange, const TDocRange& newRange);

 private:
  using TMemory::Clear;  // a fragment is never empty
};

// Takes a fragment from the pool (reset to one empty range) or makes one.
TCompoundFragment* GetFragment();
// Returns the fragment to the pool (16,384 slots at first, doubling when full).
void PutFragment(TCompoundFragment* fragment);
// A fragment of the pool (a fresh one by default), returned when the holder goes.
class TPooledFragment {
 public:
  explicit TPooledFragment(TCompoundFragment* f = GetFragment()) : f_(f) {}
  ~TPooledFragment() { PutFragment(f_); }
  TPooledFragment(const TPooledFragment&) = delete;
  TPooledFragment& operator=(const TPooledFragment&) = delete;
  TCompoundFragment* get() const { return f_; }
  TCompoundFragment& operator*() const { return *f_; }
  TCompoundFragment* operator->() const { return f_; }

 private:
  TCompoundFragment* f_;
};
int32_t FragmentPoolCount();
int32_t FragmentPoolSlotCount();

// What has to happen on screen after an edit.
class TPostActions {
 public:
  TPostActions();
  ~TPostActions();
  TPostActions(const TPostActions&) = delete;
  TPostActions& operator=(const TPostActions&) = delete;

  // FirstPage none, RepaintRange none, Selection reset, TargetX none. Caret, TargetY,
  // TargetPar and TargetOffset keep their values.
  void Reset();

  int32_t FirstPage = kMixed;  // page to repaginate from; kMixed = nothing
  TDocRange RepaintRange{};    // (0,0)..(0,0) = none
  TDocPos Caret{};
  TCompoundFragment* Selection;  // from the fragment pool
  int32_t TargetX = kMixed;      // twips; kMixed = scroll to the caret
  int32_t TargetY = 0;
  int32_t TargetPar = 0;
  int32_t TargetOffset = 0;
};

}  // namespace qv
