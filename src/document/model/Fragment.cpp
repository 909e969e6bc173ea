#include "document/model/Fragment.h"

#include <cstring>

#include "document/model/Pool.h"
#include "foundation/List.h"

namespace qv {

namespace {

TObjectPool<TCompoundFragment>& FragmentPool() {
  static auto* pool = new TObjectPool<TCompoundFragment>(16384);  // lives until the end
  return *pool;
}

const TDocPos& Later(const TDocPos& a, const TDocPos& b) {
  return CompareDocPos(b, a) > 0 ? b : a;
}

}  // namespace

TCompoundFragment::TCompoundFragment() {
  Reset();
}

void TCompoundFragment::Assign(const TMemory& other) {
  if (&other == this) return;
  TMemory::Assign(other);
  if (const auto* fragment = dynamic_cast<const TCompoundFragment*>(&other))
    ColumnBlock = fragment->ColumnBlock;
  const int32_t whole = Count();
  if (whole == 0) {
    Reset();
  } else if (TMemory::Count() != whole * kRangeSize) {
    TMemory::SetCount(whole * kRangeSize);
  }
}

void TCompoundFragment::SetCount(int32_t n) {
  TMemory::SetCount(n * kRangeSize);
}

void TCompoundFragment::Reset() {
  TMemory::SetCount(kRangeSize);
  std::memset(Data(), 0, kRangeSize);
  ColumnBlock = 0;
}

void TCompoundFragment::SetSingle(int32_t startPar, int32_t startOffset, int32_t endPar,
                                  int32_t endOffset) {
  SetCount(1);
  MakeDocRange(startPar, startOffset, endPar, endOffset, Range(0));
  ColumnBlock = 0;
}

void TCompoundFragment::GetBounds(TDocRange& out) const {
  const TDocPos start = Range(0).Start;
  const TDocPos end = Last().End;
  out.Start = start;
  out.End = end;
}

int32_t TCompoundFragment::IndexOfContaining(const TDocRange& range) const {
  for (int32_t i = Count() - 1; i >= 0; --i) {
    const TDocRange& r = Range(i);
    if (CompareDocPos(r.Start, range.Start) <= 0 && CompareDocPos(r.End, range.End) >= 0) return i;
  }
  return -1;
}

bool TCompoundFragment::ContainsAll(const TCompoundFragment& other) const {
  for (int32_t i = 0; i < other.Count(); ++i)
    if (IndexOfContaining(other.Range(i)) < 0) return false;
  return true;
}

bool TCompoundFragment::Equals(const TCompoundFragment& other) const {
  if (Count() != other.Count()) return false;
  for (int32_t i = 0; i < Count(); ++i)
    if (!DocRangesEqual(Range(i), other.Range(i))) return false;
  return true;
}

void TCompoundFragment::AppendRanges(const TCompoundFragment& other) {
  if (&other == this) {
    const int32_t n = TMemory::Count();
    TMemory::SetCount(2 * n);
    std::memcpy(Data() + n, Data(), static_cast<size_t>(n));
  } else {
    AppendMemory(other);
  }
}

void TCompoundFragment::Insert(int32_t i, const TDocRange& range) {
  QV_MODEL_ASSERT(i >= 0 && i <= Count());
  const TDocRange copy = range;  // range may lie in this buffer
  InsertBytes(&copy, i * kRangeSize, kRangeSize);
}

void TCompoundFragment::Delete(int32_t i) {
  QV_MODEL_ASSERT(i >= 0 && i < Count() && Count() > 1);
  DeleteBytes(i * kRangeSize, kRangeSize);
}

int32_t TCompoundFragment::CompareRanges(int32_t i, int32_t j) const {
  const TDocRange& a = Range(i);
  const TDocRange& b = Range(j);
  const int32_t c = CompareDocPos(a.Start, b.Start);
  return c != 0 ? c : CompareDocPos(a.End, b.End);
}

void TCompoundFragment::SwapRanges(int32_t i, int32_t j) {
  const TDocRange t = Range(i);
  Range(i) = Range(j);
  Range(j) = t;
}

void TCompoundFragment::Normalize() {
  const int32_t n = Count();
  if (n > 1) {
    auto compare = [this](int32_t i, int32_t j) { return CompareRanges(i, j); };
    auto exchange = [this](int32_t i, int32_t j) { SwapRanges(i, j); };
    SortIndexRange(0, n - 1, compare, exchange);
  }
  // Merge every range that starts at or before the current End into it.
  TDocRange* r = reinterpret_cast<TDocRange*>(Data());
  int32_t kept = n > 0 ? 1 : 0;
  for (int32_t i = 1; i < n; ++i) {
    TDocRange& current = r[kept - 1];
    if (CompareDocPos(r[i].Start, current.End) <= 0) {
      current.End = Later(current.End, r[i].End);
    } else {
      r[kept++] = r[i];
    }
  }
  // Empty ranges go while more than one is left: the first one stays when all are empty.
  int32_t nonEmpty = 0;
  for (int32_t i = 0; i < kept; ++i)
    if (!DocRangeIsEmpty(r[i])) r[nonEmpty++] = r[i];
  SetCount(nonEmpty > 0 ? nonEmpty : (kept > 0 ? 1 : 0));
  if (Count() == 0) Reset();
}

void TCompoundFragment::Subtract(const TCompoundFragment& other) {
  for (int32_t oi = other.Count() - 1; oi >= 0; --oi) {
    const TDocRange o = other.Range(oi);  // other may be this fragment
    for (int32_t ri = Count() - 1; ri >= 0; --ri) {
      TDocRange x;
      if (!IntersectDocRanges(&x, Range(ri), o)) continue;
      TDocRange& r = Range(ri);
      if (SameDocPos(x.Start, r.Start)) {
        r.Start = x.End;
      } else if (SameDocPos(x.End, r.End)) {
        r.End = x.Start;
      } else {
        const TDocRange tail{x.End, r.End};
        r.End = x.Start;
        Insert(Count(), tail);
      }
    }
  }
  Normalize();
}

void TCompoundFragment::ShiftForInsertDelete(const TDocPos& pos, int32_t oldLength,
                                             int32_t newLength) {
  if (oldLength == newLength) return;
  const int32_t oldEnd = pos.Offset + oldLength;
  const int32_t lastNew = pos.Offset + (newLength > 1 ? newLength - 1 : 0);
  auto shift = [&](TDocPos& p) {
    if (p.Par != pos.Par || p.Offset <= pos.Offset) return;
    if (p.Offset < oldEnd) {
      if (p.Offset > lastNew) p.Offset = lastNew;
    } else {
      p.Offset += newLength - oldLength;
    }
  };
  for (int32_t i = 0; i < Count(); ++i) {
    shift(Range(i).Start);
    shift(Range(i).End);
  }
  Normalize();
}

void TCompoundFragment::AdjustForReplace(const TDocRange& oldRange, const TDocRange& newRange) {
  if (DocRangesEqual(oldRange, newRange)) return;
  const TDocRange a = oldRange;  // copies: the ranges may lie in this buffer
  const TDocRange b = newRange;
  auto adjust = [&](TDocPos& x, bool isEnd) {
    // Take the old text out.
    if (CompareDocPos(a.Start, x) <= 0 && CompareDocPos(x, a.End) < 0) {
      x.Par = a.Start.Par;
      x.Offset = a.Start.Offset;
    } else if (CompareDocPos(x, a.End) >= 0) {
      if (x.Par == a.End.Par) x.Offset += a.Start.Offset - a.End.Offset;
      x.Par -= a.End.Par - a.Start.Par;
    }
    // Put the new text in: an End at the insertion point grows over it, a Start stays in
    // front of it.
    const int32_t c = CompareDocPos(x, b.Start);
    if (c > 0 || (isEnd && c == 0)) {
      if (x.Par == b.Start.Par) {
        x.Par = b.End.Par;
        x.Offset += b.End.Offset - b.Start.Offset;
      } else {
        x.Par += b.End.Par - b.Start.Par;
      }
    }
  };
  for (int32_t i = 0; i < Count(); ++i) {
    adjust(Range(i).Start, false);
    adjust(Range(i).End, true);
  }
}

TCompoundFragment* GetFragment() {
  TCompoundFragment* fragment = FragmentPool().Take();
  if (fragment) {
    fragment->Reset();
  } else {
    fragment = new TCompoundFragment;
  }
  return fragment;
}

void PutFragment(TCompoundFragment* fragment) {
  if (fragment) FragmentPool().Put(fragment);
}

int32_t FragmentPoolCount() {
  return FragmentPool().Count();
}
int32_t FragmentPoolSlotCount() {
  return FragmentPool().SlotCount();
}

TPostActions::TPostActions() : Selection(GetFragment()) {
  Reset();
}

TPostActions::~TPostActions() {
  PutFragment(Selection);
}

void TPostActions::Reset() {
  FirstPage = kMixed;
  RepaintRange = TDocRange{};
  Selection->Reset();
  TargetX = kMixed;
}

}  // namespace qv
