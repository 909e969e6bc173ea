// The room at the caret as the real layout answers it: the width of the caret line's box.
#include <gtest/gtest.h>

#include "LayoutFixture.h"
#include "document/editing/PictureFiles.h"
#include "document/layout/Boxes.h"
#include "document/layout/DocLayout.h"
#include "document/layout/LayoutObjects.h"
#include "document/layout/PageArrange.h"

namespace qv::test {
namespace {

class CaretLineWidthTest : public LayoutTest {
 protected:
  // SetDocLayout returns the layout it replaces, kept here so that the destructor can put it back
  // for later tests.
  CaretLineWidthTest() { previousLayout_ = SetDocLayout(&DocumentLayout()); }
  ~CaretLineWidthTest() override {
    // Pages are released before the pools that their boxes come from are freed.
    ReleasePages(*doc_);
    SetDocLayout(previousLayout_);
    FreeBoxPools();
  }
  IDocLayout* previousLayout_ = nullptr;
};

TEST_F(CaretLineWidthTest, TheLaidOutLineGivesTheColumnsTextWidth) {
  TSection& section = *doc_->SectionAt(0);
  section.Format.ColumnCount = 2;
  section.Format.ColumnSpacing = 720;
  SetParagraphs(*doc_, {TextPar("one"), TextPar("two")}, {2, 0, 0, 0});
  const TPageSetup& setup = section.PageSetup;
  const int32_t textWidth = setup.PageWidth - setup.MarginLeft - setup.MarginRight;
  int32_t width = 0;
  int32_t height = 0;
  // Two columns are already set, yet without a laid-out line they do not narrow the answer.
  UsableWidthAtCaret(*doc_, width, height);  // nothing laid out yet: the page's text width
  EXPECT_EQ(width, textWidth);
  EXPECT_EQ(height, setup.PageHeight - setup.MarginTop - setup.MarginBottom);
  DocumentLayout().PaginateToEnd(*doc_);
  // Without a line the next call could only repeat the page-wide answer, so the test stops here.
  ASSERT_GT(doc_->Par(0)->LineCount(), 0);
  UsableWidthAtCaret(*doc_, width, height);
  // Two columns share what one gap leaves: a text width of 9000 would give (9000 - 720) / 2 =
  // 4140.
  EXPECT_EQ(width, (textWidth - 720) / 2);
}

TEST(PictureLayoutObjects, AnswersFromTheFormatParameters) {
  TDocObject rule;
  rule.Format.Width = 2000;
  rule.Format.Height = 300;
  rule.Format.ScaleX = 50;
  rule.Format.FitToPage = 1;
  rule.Format.SetProperty(spidPercentHR, 500);
  ILayoutObjects& objects = PictureLayoutObjects();
  const TObjectLayoutInfo info = objects.Info(rule);
  EXPECT_EQ(info.Width, 2000);
  EXPECT_EQ(info.Height, 300);
  EXPECT_EQ(info.ScaleX, 50);
  // ScaleY was not set above, so this is its default.
  EXPECT_EQ(info.ScaleY, 100);
  EXPECT_TRUE(info.FitToArea);
  EXPECT_EQ(objects.ShapeProperty(rule, "pctHR"), 500);
  // Neither this property nor the next was set, and their answers differ: kMixed for the width, 0
  // for the alignment.
  EXPECT_EQ(objects.ShapeProperty(rule, "dxWidthHR"), kMixed);
  EXPECT_EQ(objects.ShapeProperty(rule, "alignHR"), 0);
  // One factor goes to both axes, replacing the 50 set for X.
  objects.SetFitScale(rule, 42);
  int sx = 0;
  int sy = 0;
  rule.GetScale(sx, sy);
  EXPECT_EQ(sx, 42);
  EXPECT_EQ(sy, 42);
  // A horizontal line's laid-out size goes to the object at 100 %.
  objects.SetRuleSize(rule, 4500, 130);
  EXPECT_EQ(rule.Format.Width, 4500);
  EXPECT_EQ(rule.Format.Height, 130);
  // Both scales stood at 42 after SetFitScale, so 100 shows that SetRuleSize resets them.
  EXPECT_EQ(rule.Format.ScaleX, 100);
  EXPECT_EQ(rule.Format.ScaleY, 100);
}

}  // namespace
}  // namespace qv::test
