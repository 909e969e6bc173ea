/*
 * Checks the fragment, a list of document ranges that never drops below one range, through
 * normalizing, subtracting, and following edits of the text. Most tests are tables: Fill loads the
 * ranges as given, one operation runs, and Text renders the result for an exact comparison. Later
 * tests cover queries, editing by index, the pool that fragments are borrowed from and returned
 * to, and the checks that stop a build on bad indexes.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <sstream>
#include <string>

#include "document/model/Document.h"

namespace qv {
namespace {

// Paragraph and offset of the start, then of the end, in the order Text prints them.
TDocRange R(int32_t sp, int32_t so, int32_t ep, int32_t eo) {
  TDocRange r;
  MakeDocRange(sp, so, ep, eo, r);
  return r;
}

// The count is set first so that every slot exists before it is written. The ranges are neither
// sorted nor merged, which lets tables hold disordered input.
void Fill(TCompoundFragment& f, std::initializer_list<TDocRange> ranges) {
  f.SetCount(static_cast<int32_t>(ranges.size()));
  int32_t i = 0;
  for (const TDocRange& r : ranges) f.Range(i++) = r;
}

// Prints paragraphs and offsets only, so differences in other fields such as the cached page do
// not show.
std::string Text(const TCompoundFragment& f) {
  std::ostringstream s;
  for (int32_t i = 0; i < f.Count(); ++i) {
    const TDocRange& r = f.Range(i);
    s << (i ? " " : "") << "(" << r.Start.Par << "," << r.Start.Offset << ")..(" << r.End.Par << ","
      << r.End.Offset << ")";
  }
  return s.str();
}

TEST(Fragment, NewFragmentIsOneEmptyRange) {
  TCompoundFragment f;
  EXPECT_EQ(f.Count(), 1);
  // The base class counts bytes where the fragment counts ranges: one range takes 32 bytes.
  EXPECT_EQ(f.TMemory::Count(), 32);
  EXPECT_TRUE(f.IsCaretOnly());
  EXPECT_EQ(Text(f), "(0,0)..(0,0)");
  EXPECT_EQ(&f.Last(), &f.Range(0));
}

TEST(Fragment, IsCaretOnly) {
  TCompoundFragment f;
  f.SetSingle(0, 1, 0, 4);
  EXPECT_FALSE(f.IsCaretOnly());
  // Two empty ranges are not a caret; it takes exactly one.
  Fill(f, {R(0, 1, 0, 1), R(0, 3, 0, 3)});
  EXPECT_FALSE(f.IsCaretOnly());
  f.SetSingle(2, 3, 2, 3);
  EXPECT_TRUE(f.IsCaretOnly());
}

TEST(Fragment, Normalize) {
  struct Case {
    std::initializer_list<TDocRange> in;
    const char* want;
  };
  // Ranges are sorted, and those that overlap or touch are joined: 0 to 5 and 5 to 9 become 0 to
  // 9. Empty ranges vanish beside a real one, and if all are empty the first in document order
  // stays.
  const Case cases[] = {
      {{R(0, 5, 0, 9), R(0, 0, 0, 5), R(1, 0, 1, 0)}, "(0,0)..(0,9)"},
      {{R(0, 4, 0, 4), R(0, 2, 0, 2)}, "(0,2)..(0,2)"},  // two empty ranges keep one
      {{R(2, 0, 2, 3), R(0, 0, 1, 0), R(0, 2, 0, 7), R(1, 5, 1, 6)},
       "(0,0)..(1,0) (1,5)..(1,6) (2,0)..(2,3)"},
      {{R(0, 0, 0, 9), R(0, 3, 0, 4), R(0, 9, 0, 9)}, "(0,0)..(0,9)"},  // inside, touching
      {{R(0, 0, 0, 2), R(0, 3, 0, 5), R(0, 3, 0, 3)}, "(0,0)..(0,2) (0,3)..(0,5)"},
  };
  for (const Case& c : cases) {
    TCompoundFragment f;
    Fill(f, c.in);
    f.Normalize();
    EXPECT_EQ(Text(f), c.want);
  }
}

TEST(Fragment, Subtract) {
  struct Case {
    std::initializer_list<TDocRange> from, other;
    const char* want;
  };
  // In the fifth case one subtracted range spans both paragraphs: it cuts the first from offset 5
  // on and the second up to offset 4. A range covered completely disappears if others remain, but
  // the last one shrinks to an empty range at its end, since a fragment cannot have zero ranges.
  const Case cases[] = {
      {{R(0, 0, 0, 10)}, {R(0, 3, 0, 4)}, "(0,0)..(0,3) (0,4)..(0,10)"},
      {{R(0, 0, 0, 10)}, {R(0, 0, 0, 10)}, "(0,10)..(0,10)"},  // covered: left empty
      {{R(0, 0, 0, 10)}, {R(0, 0, 0, 4)}, "(0,4)..(0,10)"},
      {{R(0, 0, 0, 10)}, {R(0, 6, 1, 0)}, "(0,0)..(0,6)"},
      {{R(0, 0, 0, 10), R(1, 0, 1, 10)},
       {R(0, 2, 0, 3), R(0, 5, 1, 4), R(1, 6, 1, 7)},
       "(0,0)..(0,2) (0,3)..(0,5) (1,4)..(1,6) (1,7)..(1,10)"},
      {{R(0, 0, 0, 10), R(2, 0, 2, 1)}, {R(0, 0, 0, 10)}, "(2,0)..(2,1)"},
      {{R(0, 0, 0, 5)}, {R(0, 5, 0, 8)}, "(0,0)..(0,5)"},  // touching takes nothing
  };
  for (const Case& c : cases) {
    TCompoundFragment f;
    TCompoundFragment o;
    Fill(f, c.from);
    Fill(o, c.other);
    f.Subtract(o);
    EXPECT_EQ(Text(f), c.want);
  }
  TCompoundFragment self;
  Fill(self, {R(0, 1, 0, 2), R(0, 4, 0, 6)});
  // The argument is the object being changed, so its ranges must not be lost while they are still
  // being read.
  self.Subtract(self);
  EXPECT_EQ(self.Count(), 1);
  EXPECT_TRUE(self.IsCaretOnly());
}

TEST(Fragment, ShiftForInsertDelete) {
  struct Case {
    TDocRange range;
    int32_t oldLength, newLength;
    const char* want;
  };
  // Replacements at (2,4).
  const Case cases[] = {
      {R(2, 6, 2, 9), 3, 5, "(2,6)..(2,11)"},  // Start in the old span stays below 4 + 4
      {R(2, 0, 2, 4), 3, 5, "(2,0)..(2,4)"},   // ending at the position: unchanged
      {R(2, 5, 2, 6), 3, 0, "(2,4)..(2,4)"},   // deleted span: squeezed onto the position
      {R(2, 1, 2, 20), 3, 1, "(2,1)..(2,18)"},
      {R(1, 6, 3, 9), 3, 5, "(1,6)..(3,9)"},  // other paragraphs stay
      {R(2, 6, 2, 9), 3, 3, "(2,6)..(2,9)"},  // same length: nothing
  };
  const TDocPos at{2, 4};
  for (const Case& c : cases) {
    TCompoundFragment f;
    Fill(f, {c.range});
    f.ShiftForInsertDelete(at, c.oldLength, c.newLength);
    EXPECT_EQ(Text(f), c.want);
  }
}

TEST(Fragment, AdjustForReplace) {
  struct Case {
    TDocRange range, oldRange, newRange;
    const char* want;
  };
  // Unlike the plain shift, a start inside the replaced text goes to its front and an end goes
  // behind the new text. Positions after it keep their distance from its end, also across
  // paragraphs: (3,5) lies 3 behind (3,2), so it lands 3 behind (1,4) at (1,7), and paragraph 4
  // becomes 2.
  const Case cases[] = {
      // 3 positions at (2,4) replaced by 5.
      {R(2, 6, 2, 9), R(2, 4, 2, 7), R(2, 4, 2, 9), "(2,4)..(2,11)"},
      {R(2, 0, 2, 4), R(2, 4, 2, 7), R(2, 4, 2, 9), "(2,0)..(2,9)"},   // End grows over the text
      {R(2, 4, 2, 8), R(2, 4, 2, 7), R(2, 4, 2, 9), "(2,4)..(2,10)"},  // Start stays in front
      {R(5, 1, 6, 2), R(2, 4, 2, 7), R(2, 4, 2, 9), "(5,1)..(6,2)"},
      // Two paragraph ends removed: (1,3)..(3,2) becomes one new position at (1,3).
      {R(3, 5, 4, 1), R(1, 3, 3, 2), R(1, 3, 1, 4), "(1,7)..(2,1)"},
      {R(0, 0, 2, 0), R(1, 3, 3, 2), R(1, 3, 1, 4), "(0,0)..(1,4)"},
      // One position replaced by a paragraph break: (0,2)..(0,3) -> (0,2)..(1,0).
      {R(0, 5, 0, 7), R(0, 2, 0, 3), R(0, 2, 1, 0), "(1,2)..(1,4)"},
      {R(1, 0, 1, 1), R(0, 2, 0, 3), R(0, 2, 1, 0), "(2,0)..(2,1)"},
      {R(0, 2, 0, 2), R(0, 2, 0, 3), R(0, 2, 0, 2), "(0,2)..(0,2)"},  // caret at a deletion
  };
  for (const Case& c : cases) {
    TCompoundFragment f;
    Fill(f, {c.range});
    f.AdjustForReplace(c.oldRange, c.newRange);
    EXPECT_EQ(Text(f), c.want);
  }
  TCompoundFragment same;
  Fill(same, {R(0, 6, 0, 9)});
  // Equal old and new ranges change nothing; otherwise the start at 6 would have been pulled to 2.
  same.AdjustForReplace(R(0, 2, 0, 7), R(0, 2, 0, 7));
  EXPECT_EQ(Text(same), "(0,6)..(0,9)");
}

TEST(Fragment, QueriesAndEditing) {
  TCompoundFragment f;
  Fill(f, {R(0, 0, 0, 5), R(1, 0, 1, 9), R(3, 2, 4, 0)});
  TDocRange bounds;
  f.GetBounds(bounds);
  EXPECT_TRUE(DocRangesEqual(bounds, R(0, 0, 4, 0)));
  // The range must fit inside a single range of the fragment; one that reaches across a gap is not
  // contained.
  EXPECT_EQ(f.IndexOfContaining(R(1, 2, 1, 9)), 1);
  EXPECT_EQ(f.IndexOfContaining(R(0, 4, 1, 1)), -1);
  EXPECT_TRUE(DocPosInFragment(TDocPos{3, 9}, f));
  // A range's end is outside it for the plain test and inside for the inclusive one.
  EXPECT_FALSE(DocPosInFragment(TDocPos{1, 9}, f));
  EXPECT_TRUE(DocPosInFragmentInclusive(TDocPos{1, 9}, f));

  TCompoundFragment g;
  Fill(g, {R(0, 1, 0, 2), R(3, 5, 3, 6)});
  EXPECT_TRUE(f.ContainsAll(g));
  g.Insert(1, R(2, 0, 2, 1));
  EXPECT_FALSE(f.ContainsAll(g));
  EXPECT_EQ(Text(g), "(0,1)..(0,2) (2,0)..(2,1) (3,5)..(3,6)");
  g.Delete(1);
  // Insert puts the range at the given index without sorting, and an index equal to the count
  // appends.
  g.Insert(g.Count(), g.Range(0));  // a range of the fragment itself
  EXPECT_EQ(Text(g), "(0,1)..(0,2) (3,5)..(3,6) (0,1)..(0,2)");

  TCompoundFragment h;
  // Appending keeps the empty range a new fragment starts with, so it is deleted before the
  // comparison.
  h.AppendRanges(f);
  EXPECT_EQ(Text(h), "(0,0)..(0,0) " + Text(f));
  h.Delete(0);
  EXPECT_TRUE(h.Equals(f));
  h.Last().End.Page = 7;  // caches do not count
  EXPECT_TRUE(h.Equals(f));
  h.Range(0).End.Offset = 4;
  EXPECT_FALSE(h.Equals(f));

  f.ColumnBlock = 1;
  // Assign copies the column flag along with the ranges, while SetSingle below clears it.
  h.Assign(f);
  EXPECT_TRUE(h.Equals(f));
  EXPECT_EQ(h.ColumnBlock, 1);
  h.SetSingle(5, 1, 5, 2);
  EXPECT_EQ(h.ColumnBlock, 0);
  EXPECT_EQ(Text(h), "(5,1)..(5,2)");

  TMemory raw;  // not a whole range: the fragment stays one empty range
  // Four bytes cannot make up a 32-byte range.
  raw.AppendDWord(7);
  h.Assign(raw);
  EXPECT_TRUE(h.IsCaretOnly());
}

TEST(Fragment, PoolAndPostActions) {
  // A borrowed fragment has to be returned with PutFragment. The one returned last is handed out
  // first, and it arrives as a single empty range without the column flag.
  TCompoundFragment* f = GetFragment();
  f->SetSingle(1, 2, 3, 4);
  f->ColumnBlock = 1;
  const int32_t pooled = FragmentPoolCount();
  PutFragment(f);
  EXPECT_EQ(FragmentPoolCount(), pooled + 1);
  TCompoundFragment* again = GetFragment();
  EXPECT_EQ(again, f);
  EXPECT_TRUE(again->IsCaretOnly());
  EXPECT_EQ(again->ColumnBlock, 0);
  PutFragment(again);
  EXPECT_GE(FragmentPoolSlotCount(), 16384);

  const int32_t before = FragmentPoolCount();
  {
    // The object borrows its selection when built and returns it when destroyed, hence the inner
    // scope and the count after it.
    TPostActions post;
    EXPECT_EQ(FragmentPoolCount(), before - 1);  // the selection came from the pool
    EXPECT_EQ(post.FirstPage, kMixed);
    EXPECT_EQ(post.TargetX, kMixed);
    EXPECT_TRUE(post.Selection->IsCaretOnly());
    post.FirstPage = 3;
    post.RepaintRange = R(1, 1, 2, 2);
    post.Selection->SetSingle(1, 0, 1, 5);
    post.Caret = TDocPos{1, 5};
    post.TargetX = 100;
    post.TargetY = 200;
    // Reset covers the pages, the repaint range, the selection and TargetX; Caret and TargetY keep
    // their values.
    post.Reset();
    EXPECT_EQ(post.FirstPage, kMixed);
    EXPECT_TRUE(DocRangesEqual(post.RepaintRange, R(0, 0, 0, 0)));
    EXPECT_TRUE(post.Selection->IsCaretOnly());
    EXPECT_EQ(post.TargetX, kMixed);
    EXPECT_EQ(post.Caret.Offset, 5);  // kept
    EXPECT_EQ(post.TargetY, 200);
  }
  EXPECT_EQ(FragmentPoolCount(), before);
}

}  // namespace
}  // namespace qv

namespace qv {
namespace {

TEST(ModelChecks, BadIndexesStopCheckedBuilds) {
#if QV_MODEL_CHECKS_ON
  // This style runs each death statement in a freshly started process, so the failed calls leave
  // the objects here untouched.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  TCompoundFragment f;
  EXPECT_DEATH((void)f.Range(1), "model check failed");
  EXPECT_DEATH(f.Delete(0), "model check failed");  // the only range
  // Valid insert positions run from 0 to the count, which is 1 here.
  EXPECT_DEATH(f.Insert(3, TDocRange{}), "model check failed");
  TMemory m;
  EXPECT_DEATH(InsertTag(m, 9, caBold, 1), "model check failed");
#else
  GTEST_SKIP() << "the model's checks are off in this build";
#endif
}

}  // namespace
}  // namespace qv
