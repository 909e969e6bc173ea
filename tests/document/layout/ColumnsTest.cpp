#include <gtest/gtest.h>

#include "document/layout/Columns.h"

namespace qv {
namespace {

TPageSetup SetupWithTextWidth(int32_t textWidth) {
  TPageSetup s;
  InitPageSetup(s);
  s.PageWidth = s.MarginLeft + s.MarginRight + textWidth;
  return s;
}

TEST(ColumnsTest, EqualWidthColumns) {
  struct TCase {
    int32_t Count, Spacing, TextWidth, Index;
    TColumnRecord Expected;  // left, width, space after, left and right edge
  };
  const TCase cases[] = {
      {3, 720, 8640, 0, {0, 2400, 720, 0, 2760}},
      {3, 720, 8640, 1, {3120, 2400, 720, 2760, 5880}},
      {3, 720, 8640, 2, {6240, 2400, 720, 5880, 8640}},  // the last reaches the text's end
      {4, 720, 1000, 1, {308, 75, 233, 192, 499}},      // gaps capped at 7/10 of the width
      {2, 720, 100, 0, {0, 15, 70, 0, 50}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.Count << " columns, index " << c.Index);
    TSectFormat f;
    f.ColumnCount = c.Count;
    f.ColumnSpacing = c.Spacing;
    TColumnRecord r;
    ComputeSectionColumn(f, SetupWithTextWidth(c.TextWidth), c.Index, r);
    EXPECT_EQ(r, c.Expected);
  }
}

TEST(ColumnsTest, IndividualColumnsAndOutOfDomainSettings) {
  TSectFormat f;
  f.ColumnCount = 3;
  f.EqualWidths = 0;
  f.Columns[0] = {0, 2000, 500, 0, 0};
  f.Columns[1] = {0, 3000, 301, 0, 0};
  f.Columns[2] = {0, 2839, 999, 0, 0};
  const TPageSetup setup = SetupWithTextWidth(8640);
  TColumnRecord r;
  ComputeSectionColumn(f, setup, 0, r);
  EXPECT_EQ(r, (TColumnRecord{0, 2000, 500, 0, 2250}));
  ComputeSectionColumn(f, setup, 1, r);
  EXPECT_EQ(r, (TColumnRecord{2500, 3000, 301, 2250, 5650}));
  ComputeSectionColumn(f, setup, 2, r);
  EXPECT_EQ(r, (TColumnRecord{5801, 2839, 999, 5651, 8640}));  // no half space at the end
  // One column, or an index outside the settings: the whole text width.
  for (int32_t i : {-1, 3}) {
    ComputeSectionColumn(f, setup, i, r);
    EXPECT_EQ(r, (TColumnRecord{0, 8640, 0, 0, 8640}));
  }
  f.ColumnCount = 1;
  ComputeSectionColumn(f, setup, 0, r);
  EXPECT_EQ(r.Width, 8640);
}

TEST(ColumnsTest, FitColumnWidthsRescalesToTheTextWidth) {
  TSectFormat f;
  f.ColumnCount = 2;
  f.EqualWidths = 0;
  f.Columns[0] = {0, 3000, 720, 0, 0};
  f.Columns[1] = {0, 3000, 720, 0, 0};  // the last spacing does not count
  FitColumnWidths(f, SetupWithTextWidth(9360));
  EXPECT_EQ(f.Columns[0].Width, 4320);
  EXPECT_EQ(f.Columns[1].Width, 4320);
  // Already fitting, equal widths, one column or widths summing to 0: unchanged.
  FitColumnWidths(f, SetupWithTextWidth(9360));
  EXPECT_EQ(f.Columns[0].Width, 4320);
  TSectFormat untouched = f;
  untouched.EqualWidths = 1;
  FitColumnWidths(untouched, SetupWithTextWidth(5000));
  EXPECT_EQ(untouched.Columns[0].Width, 4320);
  untouched.EqualWidths = 0;
  untouched.ColumnCount = 1;
  FitColumnWidths(untouched, SetupWithTextWidth(5000));
  EXPECT_EQ(untouched.Columns[0].Width, 4320);
  TSectFormat zero;
  zero.ColumnCount = 2;
  zero.EqualWidths = 0;
  FitColumnWidths(zero, SetupWithTextWidth(5000));
  EXPECT_EQ(zero.Columns[0].Width, 0);
  // Rounded to the nearest: 1000 and 2000 into 3001 - 0.
  f.Columns[0] = {0, 1000, 0, 0, 0};
  f.Columns[1] = {0, 2000, 0, 0, 0};
  FitColumnWidths(f, SetupWithTextWidth(3001));
  EXPECT_EQ(f.Columns[0].Width, 1000);  // 1000.33
  EXPECT_EQ(f.Columns[1].Width, 2001);  // 2000.67
}

}  // namespace
}  // namespace qv
