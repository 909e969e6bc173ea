#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "document/layout/BoxLayout.h"

namespace qv::test {
namespace {

// Lines of the fake font are 240 twips high; paragraphs of n lines are made with line breaks.
class BoxLayoutTest : public LayoutTest {
 protected:
  ~BoxLayoutTest() override {
    if (page_) PutBox(page_);
    FreeBoxPools();
  }
  TParBuilder& Lines(TDocBuilder& b, int32_t n) {
    TParBuilder& p = b.Par();
    for (int32_t i = 0; i < n; ++i) {
      if (i) p.LineBreak();
      p.Text("line" + std::to_string(i));
    }
    return p.End();
  }
  // A page with one column of the height, area kind body.
  TBox* Column(int32_t height) {
    page_ = GetPage(*doc_);
    page_->Rect = {0, 0, 12240, 15840};
    TBox* column = GetBox(page_, bkBox);
    column->Flags = bfColumn;
    column->AreaKind = akBody;
    column->Rect = {0, 0, 9000, height};
    column->MaxHeight = height;  // a column of fixed size
    page_->AddChild(column);
    return column;
  }
  TDocRange All() {
    TDocRange r;
    MakeDocRange(0, 0, doc_->ParCount() - 1, doc_->ParLength(doc_->ParCount() - 1), r);
    return r;
  }
  int32_t Placed(TBox* column) {
    return column->CountLines(AreaBit(akBody));
  }

  TPage* page_ = nullptr;
};

TEST_F(BoxLayoutTest, FillsUntilFullAndAdvancesRange) {
  TDocBuilder b;
  for (int i = 0; i < 6; ++i) Lines(b, 1);
  b.Build(*doc_);
  TBox* column = Column(1000);
  TDocRange range = All();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished);
  EXPECT_EQ(Placed(column), 4);
  EXPECT_EQ(range.Start.Par, 4);
  EXPECT_EQ(range.Start.Offset, 0);
  EXPECT_TRUE(IsPlaced(P(3)));
  EXPECT_FALSE(IsPlaced(P(4)));
  EXPECT_EQ(page_->SavedStateCount(), 0);  // every mark released
  // The rest into a fresh column.
  PutBox(page_);
  page_ = nullptr;
  TBox* next = Column(1000);
  EXPECT_EQ(LayoutRangeIntoBox(next, range), lrFinished);
  EXPECT_EQ(Placed(next), 2);
}

TEST_F(BoxLayoutTest, KeepWithNextMovesHeadingUnlessAtTop) {
  TDocBuilder b;
  for (int i = 0; i < 3; ++i) Lines(b, 1);
  Lines(b, 1).Para(paKeepNext, 1);
  Lines(b, 2);
  b.Build(*doc_);
  TBox* column = Column(960);  // four lines
  TDocRange range = All();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished);
  EXPECT_EQ(Placed(column), 3);
  EXPECT_EQ(range.Start.Par, 3);  // the heading moves with the next paragraph
  // At the top of a column the heading stays.
  PutBox(page_);
  page_ = nullptr;
  TBox* top = Column(240);
  EXPECT_EQ(LayoutRangeIntoBox(top, range), lrNotFinished);
  EXPECT_EQ(range.Start.Par, 4);
  EXPECT_EQ(page_->SavedStateCount(), 0);
}

TEST_F(BoxLayoutTest, WidowControlMovesSecondToLastLine) {
  TDocBuilder b;
  Lines(b, 1);
  Lines(b, 4).Para(paWidowControl, 1);
  b.Build(*doc_);
  TBox* column = Column(960);  // the first paragraph and three lines of the second
  TDocRange range = All();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished);
  EXPECT_EQ(Placed(column), 3);
  EXPECT_EQ(range.Start.Par, 1);
  EXPECT_EQ(range.Start.Offset, LineOf(P(1), 2)->FirstPos);
  EXPECT_EQ(page_->SavedStateCount(), 0);
}

TEST_F(BoxLayoutTest, KeepTogetherMovesWholeUnlessAtTop) {
  TDocBuilder b;
  Lines(b, 1);
  Lines(b, 4).Para(paKeepTogether, 1);
  b.Build(*doc_);
  TBox* column = Column(960);
  TDocRange range = All();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished);
  EXPECT_EQ(Placed(column), 1);
  EXPECT_EQ(range.Start.Par, 1);
  EXPECT_EQ(range.Start.Offset, 0);
  PutBox(page_);
  page_ = nullptr;
  TBox* top = Column(480);
  EXPECT_EQ(LayoutRangeIntoBox(top, range), lrNotFinished);
  EXPECT_EQ(Placed(top), 2);  // at the top it splits
}

TEST_F(BoxLayoutTest, TallLineIsForcedIntoEmptyBox) {
  TDocBuilder b;
  Lines(b, 1);
  Lines(b, 1);
  b.Build(*doc_);
  TBox* column = Column(100);
  TDocRange range = All();
  EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished);
  EXPECT_EQ(Placed(column), 1);  // forced in: layout advances
  EXPECT_EQ(range.Start.Par, 1);
  // While balancing nothing is forced.
  PutBox(page_);
  page_ = nullptr;
  TBox* balanced = Column(100);
  doc_->PushFlagOn(dfBalancingColumns);
  TDocRange again = All();
  EXPECT_EQ(LayoutRangeIntoBox(balanced, again), lrNothingPlaced);
  doc_->PopFlag();
}

TEST_F(BoxLayoutTest, SpacingRules) {
  struct Case {
    const char* name;
    int32_t before, after;     // of both paragraphs
    bool sameStyleRule;
    bool shareList;
    int32_t wantBefore1;       // effective space before of the second
    int32_t wantAfter0;        // effective space after of the first
  } cases[] = {
      {"plain", 120, 60, false, false, 60, 60},            // shrinks by the space after above
      {"same style", 120, 60, true, false, 0, 0},
      {"auto", kAutoSpacing, 0, false, false, 280, 0},
      {"auto shared list", kAutoSpacing, 0, false, true, 0, 0},
      {"auto after", 0, kAutoSpacing, false, false, 0, 280},
      {"auto after shared list", 0, kAutoSpacing, false, true, 0, 0},
  };
  for (const Case& c : cases) {
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    for (int i = 0; i < 2; ++i) {
      TParBuilder& p = Lines(b, 1);
      p.Para(paSpaceBefore, c.before).Para(paSpaceAfter, c.after);
      if (c.sameStyleRule) p.Para(paNoSpaceSameStyle, 1);
      if (c.shareList) p.Para(paList, 7);
    }
    Lines(b, 1);
    b.Build(*doc_);
    TBox* column = Column(5000);
    TDocRange range = All();
    LayoutRangeIntoBox(column, range);
    EXPECT_EQ(P(1).LayoutValues[lvSpaceBefore], c.wantBefore1) << c.name;
    EXPECT_EQ(P(0).LayoutValues[lvSpaceAfter], c.wantAfter0) << c.name;
    // The story's first paragraph keeps its own space before at the top.
    EXPECT_EQ(P(0).LayoutValues[lvSpaceBefore], c.before > 0 ? c.before : 0) << c.name;
    PutBox(page_);
    page_ = nullptr;
  }
}

TEST_F(BoxLayoutTest, LastLineFitsWithoutItsSpaceAfter) {
  // The second paragraph's line is 240 twips and 120 of space after; 480 fit without it.
  for (const auto& [height, placed] : {std::pair{500, 2}, std::pair{470, 1}, std::pair{600, 2}}) {
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    Lines(b, 1);
    Lines(b, 1).Para(paSpaceAfter, 120);
    Lines(b, 1);
    b.Build(*doc_);
    TBox* column = Column(height);
    TDocRange range = All();
    EXPECT_EQ(LayoutRangeIntoBox(column, range), lrNotFinished) << height;
    EXPECT_EQ(Placed(column), placed) << height;
    EXPECT_EQ(range.Start.Par, placed) << height;
    PutBox(page_);
    page_ = nullptr;
  }
}

TEST_F(BoxLayoutTest, TopOfPageKeepsSpaceAfterPageBreak) {
  for (bool pageBreak : {false, true}) {
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    TParBuilder& first = b.Par().Text("a");
    if (pageBreak) first.PageBreak();
    first.End();
    Lines(b, 1).Para(paSpaceBefore, 240);
    b.Build(*doc_);
    BuildLines(P(0), 0, 100000);
    TBox* column = Column(5000);
    TDocRange range;
    MakeDocRange(1, 0, 1, P(1).Length(), range);
    LayoutRangeIntoBox(column, range);
    EXPECT_EQ(P(1).LayoutValues[lvSpaceBefore], pageBreak ? 240 : 0);
    PutBox(page_);
    page_ = nullptr;
  }
}

// A page break that ends its paragraph keeps the paragraph's mark on its own line: the next
// page starts with the next paragraph, not with an empty line. A break with text after it
// still carries that text over.
TEST_F(BoxLayoutTest, AParagraphEndingInAPageBreakKeepsItsMarkOnThePage) {
  struct TCase {
    const char* Before;
    const char* After;  // text after the break in the same paragraph
    int32_t NextPar, NextOffset;
  } const cases[] = {
      {"a", "", 1, 0},   // text, break, mark
      {"", "", 1, 0},    // break and mark alone
      {"a", "b", 0, 2},  // text after the break goes on the next page
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::string(c.Before) + "|" + c.After);
    doc_ = std::make_unique<TDoc>(true);
    TDocBuilder b;
    TParBuilder& first = b.Par();
    if (*c.Before) first.Text(c.Before);
    first.PageBreak();
    if (*c.After) first.Text(c.After);
    first.End();
    Lines(b, 1);
    b.Build(*doc_);
    TBox* column = Column(5000);
    TDocRange range = All();
    EXPECT_EQ(LayoutRangeIntoBox(column, range) & lrPageEnd, lrPageEnd);
    EXPECT_EQ(Placed(column), 1);
    EXPECT_EQ(range.Start.Par, c.NextPar);
    EXPECT_EQ(range.Start.Offset, c.NextOffset);
    EXPECT_EQ(P(0).LineCount(), *c.After ? 2 : 1);
    PutBox(page_);
    page_ = nullptr;
  }
}

}  // namespace
}  // namespace qv::test
