// Document positions and ranges: a paragraph index and an offset within that paragraph.
// Page and Line are layout caches that travel with a position but never take part in
// comparisons.
#pragma once

#include <cstdint>

namespace qv {

class TCompoundFragment;

struct TDocPos {
  int32_t Par = 0;
  int32_t Offset = 0;
  int32_t Page = 0;  // layout cache
  int32_t Line = 0;  // layout cache
};

// Half-open: Start included, End excluded.
struct TDocRange {
  TDocPos Start;
  TDocPos End;
};

// A position and a length in positions, always within one paragraph.
struct TDocRun {
  TDocPos Pos;
  int32_t Length = 0;
};

inline void MakeDocPos(int32_t par, int32_t offset, TDocPos& pos) {
  pos.Par = par;
  pos.Offset = offset;
}

inline TDocPos DocPosAt(int32_t par, int32_t offset) {
  TDocPos pos;
  MakeDocPos(par, offset, pos);
  return pos;
}

inline void MakeDocRange(int32_t startPar, int32_t startOffset, int32_t endPar, int32_t endOffset,
                         TDocRange& range) {
  MakeDocPos(startPar, startOffset, range.Start);
  MakeDocPos(endPar, endOffset, range.End);
}

inline void DocRangeFromRun(const TDocRun& run, TDocRange& range) {
  range.Start = run.Pos;
  range.End = run.Pos;
  range.End.Offset = run.Pos.Offset + run.Length;
}

// -1, 0 or 1 by Par, then Offset.
inline int32_t CompareDocPos(const TDocPos& a, const TDocPos& b) {
  if (a.Par != b.Par) return a.Par < b.Par ? -1 : 1;
  if (a.Offset != b.Offset) return a.Offset < b.Offset ? -1 : 1;
  return 0;
}

inline bool SameDocPos(const TDocPos& a, const TDocPos& b) {
  return a.Par == b.Par && a.Offset == b.Offset;
}

inline bool DocRangeIsEmpty(const TDocRange& r) {
  return SameDocPos(r.Start, r.End);
}

inline bool DocRangesEqual(const TDocRange& a, const TDocRange& b) {
  return SameDocPos(a.Start, b.Start) && SameDocPos(a.End, b.End);
}

// Start <= pos < End.
inline bool DocPosInRange(const TDocPos& pos, const TDocRange& r) {
  return CompareDocPos(r.Start, pos) <= 0 && CompareDocPos(pos, r.End) < 0;
}

// Start <= pos <= End.
inline bool DocPosInRangeInclusive(const TDocPos& pos, const TDocRange& r) {
  return CompareDocPos(r.Start, pos) <= 0 && CompareDocPos(pos, r.End) <= 0;
}

// Some range of the fragment holds the position; ranges are tried from the last to the
// first.
bool DocPosInFragment(const TDocPos& pos, const TCompoundFragment& fragment);
bool DocPosInFragmentInclusive(const TDocPos& pos, const TCompoundFragment& fragment);

// Start = the later Start (a's on a tie), End = the earlier End (b's on a tie); true when
// Start < End. out (when given) receives Start and End in any case.
bool IntersectDocRanges(TDocRange* out, const TDocRange& a, const TDocRange& b);

// The parts covered by exactly one of a and b: 0, 1 or 2 ranges in first and second.
// Touching ranges count as overlapping.
int32_t DocRangesXor(TDocRange& first, TDocRange& second, const TDocRange& a, const TDocRange& b);

// Some position code is a column, line or page break (6, 7, 8).
bool RunHasBreak(const uint8_t* codes, int32_t count);
// Some position code is a page, column or section break (8, 6, 3).
bool RunHasPageColumnOrSectionBreak(const uint8_t* codes, int32_t count);

}  // namespace qv
