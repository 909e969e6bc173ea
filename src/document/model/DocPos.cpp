/*
 * Tests positions against the ranges of a fragment, intersects two ranges, finds the parts covered
 * by just one of them and scans position codes for breaks. The functions keep no state, so they
 * can be called in any order. Ordering rests on CompareDocPos: paragraph and offset decide, while
 * Page and Line are merely copied along.
 */
#include "document/model/DocPos.h"

#include "document/model/Fragment.h"

namespace qv {

bool DocPosInFragment(const TDocPos& pos, const TCompoundFragment& fragment) {
  for (int32_t i = fragment.Count() - 1; i >= 0; --i)
    if (DocPosInRange(pos, fragment.Range(i))) return true;
  return false;
}

bool DocPosInFragmentInclusive(const TDocPos& pos, const TCompoundFragment& fragment) {
  for (int32_t i = fragment.Count() - 1; i >= 0; --i)
    if (DocPosInRangeInclusive(pos, fragment.Range(i))) return true;
  return false;
}

bool IntersectDocRanges(TDocRange* out, const TDocRange& a, const TDocRange& b) {
  const TDocPos& start = CompareDocPos(b.Start, a.Start) > 0 ? b.Start : a.Start;
  const TDocPos& end = CompareDocPos(a.End, b.End) < 0 ? a.End : b.End;
  // Ranges that only touch give false: [0,5) and [5,9) meet in the empty range from 5 to 5. For
  // ranges further apart out gets a Start behind its End, so test the result before using it.
  const bool result = CompareDocPos(start, end) < 0;
  if (out) {
    const TDocPos s = start;  // out may alias a or b
    const TDocPos e = end;
    out->Start = s;
    out->End = e;
  }
  return result;
}

namespace {

TDocRange Span(const TDocPos& start, const TDocPos& end) {
  return TDocRange{start, end};
}

}  // namespace

int32_t DocRangesXor(TDocRange& first, TDocRange& second, const TDocRange& a, const TDocRange& b) {
  const bool aEmpty = DocRangeIsEmpty(a);
  const bool bEmpty = DocRangeIsEmpty(b);
  if (aEmpty) {
    if (bEmpty) return 0;
    first = b;
    return 1;
  }
  if (bEmpty) {
    first = a;
    return 1;
  }
  // Copies: first and second may alias a or b.
  const TDocRange p = CompareDocPos(a.Start, b.Start) < 0 ? a : b;
  const TDocRange q = CompareDocPos(a.Start, b.Start) < 0 ? b : a;
  if (CompareDocPos(p.End, q.Start) < 0) {
    first = p;
    second = q;
    return 2;
  }
  const int32_t starts = CompareDocPos(p.Start, q.Start);
  const int32_t ends = CompareDocPos(p.End, q.End);
  if (starts == 0 && ends == 0) return 0;
  // p starts first here. [2,8) and [5,12) give [2,5) and [8,12); so do [2,12) and [5,8), as the
  // tail runs from the earlier End to the later.
  if (starts != 0) {
    first = Span(p.Start, q.Start);
    if (ends == 0) return 1;
    second = ends < 0 ? Span(p.End, q.End) : Span(q.End, p.End);
    return 2;
  }
  first = ends < 0 ? Span(p.End, q.End) : Span(q.End, p.End);
  return 1;
}

bool RunHasBreak(const uint8_t* codes, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] >= 6 && codes[i] <= 8) return true;
  return false;
}

bool RunHasPageColumnOrSectionBreak(const uint8_t* codes, int32_t count) {
  for (int32_t i = 0; i < count; ++i)
    if (codes[i] == 8 || codes[i] == 6 || codes[i] == 3) return true;
  return false;
}

}  // namespace qv
