// The document map's logic: collecting headings and carrying their flags, the item of the
// caret's paragraph, the rebuild's rows, current item, top and selection, the copied outline,
// level shifts and the planned block moves.
#include "panels/DocMap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/model/DocFlags.h"
#include "document/model/DocObject.h"
#include "document/model/DocStandIns.h"
#include "document/model/Document.h"
#include "document/model/Formats.h"
#include "document/model/Par.h"
#include "foundation/Options.h"

namespace qv {
namespace {

using test::SetParagraphs;
using test::TextPar;

class DocMapTest : public ::testing::Test {
 protected:
  // Paragraphs with their outline levels (9 body text).
  void Pars(const std::vector<std::pair<std::string, int32_t>>& pars) {
    std::vector<test::TStreamBuilder> builders;
    for (const auto& p : pars) builders.push_back(TextPar(p.first));
    SetParagraphs(doc_, builders, {static_cast<int32_t>(pars.size()), 0, 0, 0});
    for (size_t i = 0; i < pars.size(); ++i) doc_.Par(static_cast<int32_t>(i))->Format[paOutlineLevel] = pars[i].second;
    doc_.SetFlag(dfMapStale, true);
  }
  std::vector<std::u16string> Texts() const {
    std::vector<std::u16string> texts;
    for (const auto& item : list_.Items) texts.push_back(item->Text);
    return texts;
  }
  test::TStandIns standIns_;
  TDoc doc_{true};
  TDocMapItems list_;
};

TEST_F(DocMapTest, CollectingTakesHeadingsAndCarriesFlagsOfUnchangedParagraphs) {
  Pars({{"Intro", 0}, {"body", 9}, {"Part", 1}, {"", 1}, {"Close", 0}});
  EXPECT_TRUE(CollectDocMapHeadings(doc_, list_));
  EXPECT_FALSE(doc_.Flag(dfMapStale));
  EXPECT_EQ(Texts(), (std::vector<std::u16string>{u"Intro", u"Part", u"_textless heading_", u"Close"}));
  EXPECT_EQ(list_[1].ParIndex, 2);
  EXPECT_EQ(list_[1].Level, 1);
  EXPECT_FALSE(CollectDocMapHeadings(doc_, list_));  // nothing differs
  list_[0].Collapsed = 1;
  list_[3].Selected = 1;
  // Another heading's level changes: the list is new, the flags stay with their paragraphs.
  doc_.Par(2)->Format[paOutlineLevel] = 2;
  EXPECT_TRUE(CollectDocMapHeadings(doc_, list_));
  EXPECT_EQ(list_[1].Level, 2);
  EXPECT_EQ(list_[0].Collapsed, 1);
  EXPECT_EQ(list_[3].Selected, 1);
}

TEST_F(DocMapTest, LongHeadingsAreCutAndTrimmed) {
  EXPECT_EQ(DocMapHeadingText(u""), u"_textless heading_");
  EXPECT_EQ(DocMapHeadingText(u"  short  "), u"  short  ");
  const std::u16string long_ = u"   " + std::u16string(125, u'x') + u"   tail";
  const std::u16string cut = DocMapHeadingText(long_);
  EXPECT_EQ(cut, std::u16string(125, u'x'));
}

TEST_F(DocMapTest, TheItemOfAParagraphFollowsTheShownLevels) {
  Pars({{"body", 9}, {"A", 0}, {"a1", 1}, {"body", 9}, {"a2", 2}, {"B", 0}});
  CollectDocMapHeadings(doc_, list_);
  const struct {
    int32_t par, deepest, item;
  } cases[] = {{0, 8, 0}, {1, 8, 0}, {3, 8, 1}, {4, 8, 2}, {4, 1, 1}, {4, 0, 0}, {5, 0, 3}};
  for (const auto& c : cases) EXPECT_EQ(DocMapItemOfParagraph(list_, c.par, c.deepest), c.item) << c.par << "/" << c.deepest;
  Pars({{"deep", 3}, {"A", 0}});
  CollectDocMapHeadings(doc_, list_);
  EXPECT_EQ(DocMapItemOfParagraph(list_, 0, 2), -1);  // the first is deeper than shown
  TDocMapItems none;
  EXPECT_EQ(DocMapItemOfParagraph(none, 0, 8), -1);
}

TEST_F(DocMapTest, CollapsingTheCaretsParentMakesItCurrentAndHidesItsSubtree) {
  Pars({{"A", 0}, {"a1", 1}, {"a11", 2}, {"a2", 1}, {"B", 0}});
  CollectDocMapHeadings(doc_, list_);
  TDocMapRows rows;
  RebuildDocMapRows(list_, 2, 8, true, 10, rows);
  EXPECT_EQ(rows.Rows, (std::vector<int32_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(rows.Current, 2);
  EXPECT_EQ(list_[2].Selected, 1);  // none selected: the current one
  list_[0].Collapsed = 1;
  RebuildDocMapRows(list_, 2, 8, true, 10, rows);
  EXPECT_EQ(rows.Rows, (std::vector<int32_t>{0, 4}));
  EXPECT_EQ(rows.Current, 0);
  EXPECT_EQ(list_.CurrentIndex, 0);
  EXPECT_EQ(list_[2].Selected, 0);  // one selected and following the caret: dropped
  // Shown levels cut the rows; several selected items stay selected.
  list_[0].Collapsed = 0;
  list_[1].Selected = list_[3].Selected = 1;
  RebuildDocMapRows(list_, 4, 1, true, 10, rows);
  EXPECT_EQ(rows.Rows, (std::vector<int32_t>{0, 1, 3, 4}));
  EXPECT_EQ(list_[1].Selected + list_[3].Selected, 2);
}

TEST_F(DocMapTest, TheTopRowKeepsTheCurrentItemInView) {
  std::vector<std::pair<std::string, int32_t>> pars;
  for (int i = 0; i < 30; ++i) pars.push_back({"H" + std::to_string(i), 0});
  Pars(pars);
  CollectDocMapHeadings(doc_, list_);
  TDocMapRows rows;
  list_.TopIndex = 100;
  RebuildDocMapRows(list_, 25, 8, true, 10, rows);
  EXPECT_EQ(list_.TopIndex, 25);  // clamped, then up to the current item
  RebuildDocMapRows(list_, 3, 8, true, 10, rows);
  EXPECT_EQ(list_.TopIndex, 3);
  list_.TopIndex = 0;
  RebuildDocMapRows(list_, 17, 8, true, 10, rows);
  EXPECT_EQ(list_.TopIndex, 8);  // down until the current item is the last visible row
}

TEST_F(DocMapTest, TheOutlineIsCopiedWithTabsOrTheEmptyText) {
  Pars({{"body", 9}});
  CollectDocMapHeadings(doc_, list_);
  TDocMapRows rows;
  RebuildDocMapRows(list_, -1, 8, true, 10, rows);
  EXPECT_EQ(DocMapOutlineText(list_, rows.Rows), u"<No heading in document>");
  Pars({{"A", 0}, {"a1", 1}, {"a11", 2}});
  CollectDocMapHeadings(doc_, list_);
  RebuildDocMapRows(list_, 0, 8, true, 10, rows);
  EXPECT_EQ(DocMapOutlineText(list_, rows.Rows), u"A\r\n\ta1\r\n\t\ta11");
}

TEST_F(DocMapTest, LevelShiftsStayWithinZeroAndTheShownLevels) {
  Pars({{"A", 0}, {"a1", 1}, {"a11", 2}, {"B", 0}});
  CollectDocMapHeadings(doc_, list_);
  EXPECT_FALSE(DocMapCanShiftLevels(list_, 1, 8));  // nothing selected
  list_[1].Selected = 1;
  const struct {
    int32_t delta, deepest;
    bool can;
  } cases[] = {{1, 8, true}, {-1, 8, true}, {-2, 8, false}, {1, 1, false}, {1, 2, true}, {0, 0, false}};
  for (const auto& c : cases) EXPECT_EQ(DocMapCanShiftLevels(list_, c.delta, c.deepest), c.can) << c.delta << "/" << c.deepest;
  // A collapsed selected item takes its hidden subtree along.
  list_[1].Collapsed = 1;
  EXPECT_EQ(DocMapDraggedItems(list_), (std::vector<int32_t>{1, 2}));
  EXPECT_FALSE(DocMapCanShiftLevels(list_, 1, 2));
}

TEST_F(DocMapTest, DragsStartByDirectionAndNeverSidewaysWithOneShownLevel) {
  const struct {
    int32_t dx, dy, rows, deepest, kind;
  } cases[] = {
      {1, 1, 5, 8, 0},   {5, 2, 5, 8, 1},  {4, 0, 5, 8, 0},  {5, 2, 5, 0, 0},  // L = 0: no sideways drag
      {0, 5, 5, 8, 2},   {30, 6, 5, 8, 2}, {0, 9, 1, 8, 0},  {9, 9, 1, 8, 1},  // one row: no move
      {-6, -3, 5, 8, 1}, {2, -5, 5, 8, 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DocMapDragKind(c.dx, c.dy, c.rows, c.deepest), c.kind) << c.dx << "," << c.dy << " " << c.rows << " " << c.deepest;
  const int32_t deltas[][2] = {{0, 0}, {10, 0}, {11, 1}, {22, 1}, {32, 1}, {33, 2}, {-11, -1}, {-10, 0}, {-44, -2}};
  for (const auto& d : deltas) EXPECT_EQ(DocMapLevelDelta(d[0]), d[1]) << d[0];
}

TEST_F(DocMapTest, MovesSkipABlockHoldingTheTargetAndFollowEachOther) {
  // A block dropped onto itself, or at its own end, changes nothing.
  EXPECT_TRUE(PlanDocMapMoves({{2, 3}}, 3).empty());
  EXPECT_TRUE(PlanDocMapMoves({{2, 3}}, 2).empty());
  EXPECT_TRUE(PlanDocMapMoves({{2, 3}}, 5).empty());
  // Down and up.
  const auto down = PlanDocMapMoves({{2, 3}}, 9);
  ASSERT_EQ(down.size(), 1u);
  EXPECT_EQ(down[0].Start, 2);
  EXPECT_EQ(down[0].Target, 9);
  // Two blocks up to paragraph 0: the second follows the first.
  const auto up = PlanDocMapMoves({{4, 2}, {8, 1}}, 0);
  ASSERT_EQ(up.size(), 2u);
  EXPECT_EQ(up[1].Start, 8);
  EXPECT_EQ(up[1].Target, 2);
  // Two blocks down past both: the second block's start moved up by the first's count.
  const auto both = PlanDocMapMoves({{1, 2}, {5, 1}}, 9);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_EQ(both[1].Start, 3);
  EXPECT_EQ(both[1].Target, 9);
  // The block holding the target stays; the next goes after it.
  const auto held = PlanDocMapMoves({{2, 4}, {8, 1}}, 3);
  ASSERT_EQ(held.size(), 1u);
  EXPECT_EQ(held[0].Start, 8);
  EXPECT_EQ(held[0].Target, 6);
  // Blocks from the dragged items: each heading to the next block end.
  Pars({{"A", 0}, {"x", 9}, {"y", 9}, {"B", 0}, {"z", 9}});
  CollectDocMapHeadings(doc_, list_);
  const auto blocks = DocMapBlocks(list_, {0, 1}, 4, [this](int32_t par) { return doc_.Par(par)->Format[paOutlineLevel] != 9; });
  ASSERT_EQ(blocks.size(), 2u);
  EXPECT_EQ(blocks[0].Count, 3);
  EXPECT_EQ(blocks[1].Start, 3);
  EXPECT_EQ(blocks[1].Count, 2);
}

}  // namespace
}  // namespace qv
