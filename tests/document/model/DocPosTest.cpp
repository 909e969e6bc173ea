/*
 * Pins down how document positions, made of a paragraph and an offset, are compared, tested
 * against a range, intersected and subtracted, and how byte runs are scanned for breaks. The
 * intersection and difference tests are tables: a row holds two input ranges and the expected
 * outcome, and a loop feeds it to the function. Rng builds the ranges and SameRange compares them,
 * printing both on a mismatch. Range equality ignores Page and Line, so these cached fields are
 * checked separately.
 */
#include <gtest/gtest.h>

#include "document/model/Document.h"

namespace qv {
namespace {

// The ends are not put in order, so a table row can hold a reversed range such as Rng(0, 5, 0, 2).
TDocRange Rng(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
  TDocRange r;
  MakeDocRange(sp, so, ep, eo, r);
  return r;
}

::testing::AssertionResult SameRange(const TDocRange& got, const TDocRange& want) {
  if (DocRangesEqual(got, want)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "(" << got.Start.Par << "," << got.Start.Offset << ")..(" << got.End.Par << ","
         << got.End.Offset << ") instead of (" << want.Start.Par << "," << want.Start.Offset
         << ")..(" << want.End.Par << "," << want.End.Offset << ")";
}

TEST(DocPos, PageAndLineNeverTakePartInComparisons) {
  TDocPos a{3, 5, 1, 2};
  TDocPos b{3, 5, 7, 9};
  EXPECT_EQ(CompareDocPos(a, b), 0);
  // The paragraph decides before the offset: (2, 9) comes before (3, 0) although 9 is larger than
  // 0.
  EXPECT_EQ(CompareDocPos(TDocPos{2, 9}, TDocPos{3, 0}), -1);
  EXPECT_EQ(CompareDocPos(TDocPos{3, 6}, TDocPos{3, 5}), 1);
  TDocRange r{a, b};
  EXPECT_TRUE(DocRangeIsEmpty(r));
  EXPECT_TRUE(DocRangesEqual(TDocRange{a, TDocPos{4, 0, 1, 1}}, TDocRange{b, TDocPos{4, 0}}));

  // MakeDocPos keeps the caches; a run becomes a range in its paragraph.
  MakeDocPos(8, 1, a);
  EXPECT_EQ(a.Page, 1);
  EXPECT_EQ(a.Line, 2);
  TDocRange fromRun;
  // A run of 3 from offset 4 ends at the exclusive offset 7, and the end takes over the start's
  // page.
  DocRangeFromRun(TDocRun{TDocPos{2, 4, 6, 1}, 3}, fromRun);
  EXPECT_TRUE(SameRange(fromRun, Rng(2, 4, 2, 7)));
  EXPECT_EQ(fromRun.End.Page, 6);
}

TEST(DocPos, RangeMembershipIsHalfOpenOrClosed) {
  const TDocRange r = Rng(1, 2, 3, 0);
  EXPECT_TRUE(DocPosInRange(TDocPos{1, 2}, r));
  // Paragraph 2 lies strictly between the ends, so its offset does not matter, not even 100.
  EXPECT_TRUE(DocPosInRange(TDocPos{2, 100}, r));
  EXPECT_FALSE(DocPosInRange(TDocPos{3, 0}, r));
  EXPECT_TRUE(DocPosInRangeInclusive(TDocPos{3, 0}, r));
  EXPECT_FALSE(DocPosInRangeInclusive(TDocPos{1, 1}, r));
}

TEST(DocPos, IntersectDocRanges) {
  struct Case {
    TDocRange a, b;
    bool result;
    TDocRange out;
  };
  // The result runs from the later Start to the earlier End, and it counts as true only if that
  // Start comes before that End. The disjoint row gives (1, 0) and (0, 3), which is reversed and
  // therefore false.
  const Case cases[] = {
      {Rng(0, 0, 0, 5), Rng(0, 5, 0, 9), false, Rng(0, 5, 0, 5)},  // touching: empty, out still set
      {Rng(0, 0, 0, 10), Rng(0, 3, 1, 2), true, Rng(0, 3, 0, 10)},
      {Rng(0, 2, 0, 4), Rng(0, 0, 2, 0), true, Rng(0, 2, 0, 4)},   // a inside b
      {Rng(0, 0, 0, 3), Rng(1, 0, 1, 3), false, Rng(1, 0, 0, 3)},  // disjoint: End before Start
      {Rng(0, 5, 0, 2), Rng(0, 0, 0, 9), false, Rng(0, 5, 0, 2)},  // reversed a counts as empty
  };
  for (const Case& c : cases) {
    TDocRange out;
    EXPECT_EQ(IntersectDocRanges(&out, c.a, c.b), c.result);
    EXPECT_TRUE(SameRange(out, c.out));
    EXPECT_EQ(IntersectDocRanges(nullptr, c.a, c.b), c.result);
  }
  // Ties take a's Start and b's End whole, with their caches.
  TDocRange a{TDocPos{0, 1, 11, 0}, TDocPos{0, 4, 12, 0}};
  TDocRange b{TDocPos{0, 1, 21, 0}, TDocPos{0, 4, 22, 0}};
  TDocRange out;
  EXPECT_TRUE(IntersectDocRanges(&out, a, b));
  EXPECT_EQ(out.Start.Page, 11);
  EXPECT_EQ(out.End.Page, 22);
}

TEST(DocPos, DocRangesXor) {
  struct Case {
    TDocRange a, b;
    int32_t result;
    TDocRange first, second;
  };
  const TDocRange none = Rng(-1, -1, -1, -1);
  // The number counts the pieces that lie in just one of the ranges. They come in document order,
  // whichever argument they belong to, and an empty range takes nothing away from the other.
  const Case cases[] = {
      {Rng(0, 0, 0, 10), Rng(0, 5, 0, 15), 2, Rng(0, 0, 0, 5), Rng(0, 10, 0, 15)},  // overlap
      {Rng(0, 0, 0, 10), Rng(0, 0, 0, 4), 1, Rng(0, 4, 0, 10), none},             // same starts
      {Rng(0, 0, 0, 4), Rng(0, 4, 0, 8), 2, Rng(0, 0, 0, 4), Rng(0, 4, 0, 8)},      // touching
      {Rng(0, 6, 0, 8), Rng(0, 0, 0, 2), 2, Rng(0, 0, 0, 2), Rng(0, 6, 0, 8)},      // disjoint
      {Rng(1, 0, 1, 9), Rng(1, 0, 1, 9), 0, none, none},                        // identical
      {Rng(0, 0, 0, 9), Rng(0, 3, 0, 9), 1, Rng(0, 0, 0, 3), none},               // same ends
      {Rng(0, 0, 2, 0), Rng(0, 3, 1, 0), 2, Rng(0, 0, 0, 3), Rng(1, 0, 2, 0)},      // b inside a
      {Rng(0, 3, 0, 3), Rng(0, 1, 0, 2), 1, Rng(0, 1, 0, 2), none},               // a empty
      {Rng(0, 1, 0, 2), Rng(0, 3, 0, 3), 1, Rng(0, 1, 0, 2), none},               // b empty
      {Rng(0, 3, 0, 3), Rng(4, 1, 4, 1), 0, none, none},                        // both empty
  };
  for (const Case& c : cases) {
    // Preset outputs let an unused piece compare equal to none.
    TDocRange first = none;
    TDocRange second = none;
    EXPECT_EQ(DocRangesXor(first, second, c.a, c.b), c.result);
    EXPECT_TRUE(SameRange(first, c.first));
    EXPECT_TRUE(SameRange(second, c.second));
  }
}

TEST(DocPos, RunBreakTests) {
  const uint8_t text[] = {'a', pcTab, pcNbSpace};
  const uint8_t line[] = {'a', pcLineBreak};
  const uint8_t section[] = {pcSectionBreak};
  EXPECT_FALSE(RunHasBreak(text, 3));
  EXPECT_TRUE(RunHasBreak(line, 2));
  // The length bounds the scan, so the break at index 1 is not seen.
  EXPECT_FALSE(RunHasBreak(line, 1));
  EXPECT_FALSE(RunHasPageColumnOrSectionBreak(line, 2));
  EXPECT_TRUE(RunHasPageColumnOrSectionBreak(section, 1));
  EXPECT_FALSE(RunHasBreak(section, 1));
}

}  // namespace
}  // namespace qv
