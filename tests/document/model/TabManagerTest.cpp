#include <gtest/gtest.h>

#include <vector>

#include "document/model/DocStandIns.h"
#include "document/model/TabManager.h"

namespace qv {
namespace {

TTabTable MakeTable(std::initializer_list<uint32_t> stops) {
  TTabTable table;
  for (uint32_t stop : stops) table.Add(stop);
  return table;
}

std::vector<int32_t> Positions(const TTabTable& table) {
  std::vector<int32_t> out;
  for (uint32_t stop : table.Stops()) out.push_back(TabStopPosition(stop));
  return out;
}

TParFormat Format(int32_t tabs, int32_t rightIndent = 0) {
  TParFormat format = DefaultParFormat();
  format[paTabs] = tabs;
  format[paRightIndent] = rightIndent;
  return format;
}

TEST(TabStop, PackAndUnpack) {
  const uint32_t stop = PackTabStop(1440, tkDecimal, 2);
  EXPECT_EQ(stop, 0x230005A0u);
  const TTabStop back = UnpackTabStop(stop);
  EXPECT_EQ(back.Position, 1440);
  EXPECT_EQ(back.Kind, tkDecimal);
  EXPECT_EQ(back.Leader, 2);
  // Out-of-range positions are clamped rather than spilling into the kind bits.
  EXPECT_EQ(TabStopPosition(PackTabStop(-5, tkLeft, 0)), 0);
  EXPECT_EQ(PackTabStop(0x7FFFFFFF, tkLeft, 0), 0x00FFFFFFu);
}

TEST(TabTable, AddLookUpRemove) {
  TTabTable table = MakeTable({PackTabStop(5, tkRight, 1), PackTabStop(720, tkLeft, 0),
                               PackTabStop(720, tkLeft, 0), PackTabStop(720, tkCenter, 0)});
  // A stop at 5 is stored at 15 with its kind and leader; the same value is kept once, but
  // another kind at one position is a stop of its own.
  ASSERT_EQ(table.Count(), 3);
  EXPECT_EQ(table[0], PackTabStop(15, tkRight, 1));
  EXPECT_EQ(table.IndexOfPosition(720), 2);  // searched from the end
  EXPECT_TRUE(table.HasPosition(15));
  EXPECT_FALSE(table.HasPosition(5));
  table.Remove(720);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table[1], PackTabStop(720, tkLeft, 0));
  table.Remove(999);  // no stop there: nothing happens
  EXPECT_EQ(table.Count(), 2);
}

TEST(TabTable, HoldsAtMostFiftyStops) {
  TTabTable table;
  for (int i = 1; i <= 60; ++i) table.Add(PackTabStop(i * 100, tkLeft, 0));
  EXPECT_EQ(table.Count(), kMaxTabStops);
  EXPECT_EQ(TabStopPosition(table[kMaxTabStops - 1]), 5000);
}

TEST(TabTable, SortKeepsTiesInOrderAndNextStopSkipsBars) {
  TTabTable table = MakeTable({PackTabStop(2000, tkLeft, 0), PackTabStop(500, tkBar, 0),
                               PackTabStop(1000, tkRight, 0), PackTabStop(1000, tkCenter, 0)});
  table.Sort();
  EXPECT_EQ(Positions(table), (std::vector<int32_t>{500, 1000, 1000, 2000}));
  EXPECT_EQ(TabStopKind(table[1]), tkRight);
  EXPECT_EQ(table.NextStop(0, false), PackTabStop(1000, tkRight, 0));  // the bar is skipped
  EXPECT_EQ(table.NextStop(1000, false), PackTabStop(2000, tkLeft, 0));
  EXPECT_EQ(table.NextStop(1000, true), PackTabStop(1000, tkRight, 0));
  EXPECT_EQ(table.NextStop(2000, false), PackTabStop(kFarTabPosition, tkLeft, 0));
  EXPECT_EQ(TTabTable().NextStop(0, true), 0x00FFFFFFu);
}

TEST(TabManager, EqualTablesInternOnce) {
  TTabManager manager;
  const TTabTable ab = MakeTable({PackTabStop(100, tkLeft, 0), PackTabStop(200, tkLeft, 0)});
  const TTabTable ba = MakeTable({PackTabStop(200, tkLeft, 0), PackTabStop(100, tkLeft, 0)});
  const TTabTable abRight = MakeTable({PackTabStop(100, tkLeft, 0), PackTabStop(200, tkRight, 0)});
  EXPECT_EQ(manager.Intern(TTabTable()), -1);
  EXPECT_EQ(manager.Intern(ab), 0);
  EXPECT_EQ(manager.Intern(ba), 1);
  EXPECT_EQ(manager.Intern(abRight), 2);
  EXPECT_EQ(manager.Intern(MakeTable({PackTabStop(100, tkLeft, 0), PackTabStop(200, tkLeft, 0)})),
            0);
  EXPECT_EQ(manager.PoolCount(), 3);
  // The pool holds copies: changing the original leaves the interned table alone.
  TTabTable changed = ab;
  changed.Add(PackTabStop(300, tkLeft, 0));
  EXPECT_EQ(manager.Table(0)->Count(), 2);
  EXPECT_EQ(manager.Table(-1), nullptr);
  EXPECT_EQ(manager.Table(3), nullptr);
}

TEST(TabManager, WorkingTable) {
  TTabManager manager;
  const int32_t only = manager.Intern(MakeTable({PackTabStop(1000, tkRight, 1)}));
  const int32_t bar = manager.Intern(MakeTable({PackTabStop(1000, tkBar, 0)}));
  const int32_t beyond =
      manager.Intern(MakeTable({PackTabStop(30000, tkLeft, 0), PackTabStop(31000, tkLeft, 0)}));

  std::vector<int32_t> defaults;
  for (int32_t p = 720; p <= kTabEdge; p += 720) defaults.push_back(p);

  // No stops: default left stops at 720, 1440, ... up to the edge.
  const TTabTable& none = manager.PrepareParagraphTabs(Format(-1), 720);
  EXPECT_EQ(Positions(none), defaults);
  EXPECT_EQ(none[0], PackTabStop(720, tkLeft, 0));
  // The working table is not bound by the 50-stop limit.
  EXPECT_EQ(manager.PrepareParagraphTabs(Format(-1), 360).Count(), 88);

  // Only a bar stop: the default stops only.
  EXPECT_EQ(Positions(manager.PrepareParagraphTabs(Format(bar), 720)), defaults);

  // Explicit stops come first; defaults continue after the last one.
  const TTabTable& explicitStops = manager.PrepareParagraphTabs(Format(only, 31680 - 3000), 720);
  EXPECT_EQ(Positions(explicitStops), (std::vector<int32_t>{1000, 1440, 2160, 2880}));
  EXPECT_EQ(explicitStops[0], PackTabStop(1000, tkRight, 1));

  // A stop reaching the limit ends the explicit stops; it still counts for the defaults.
  EXPECT_EQ(Positions(manager.PrepareParagraphTabs(Format(beyond, 31680 - 30500), 720)),
            (std::vector<int32_t>{30000}));
  // The first stop is always taken, and with nothing else one default stop follows it.
  EXPECT_EQ(Positions(manager.PrepareParagraphTabs(Format(beyond, 31680 - 100), 1000)),
            (std::vector<int32_t>{30000}));
  EXPECT_EQ(Positions(manager.PrepareParagraphTabs(Format(-1, 31680), 720)),
            (std::vector<int32_t>{720}));
}

TEST(TabManager, WorkingTableIsCachedByTableAndInterval) {
  TTabManager manager;
  const TTabTable& first = manager.PrepareParagraphTabs(Format(-1, 0), 720);
  const int32_t count = first.Count();
  // Same table and interval: kept, though the right indent differs.
  EXPECT_EQ(manager.PrepareParagraphTabs(Format(-1, 20000), 720).Count(), count);
  // Another interval rebuilds.
  EXPECT_EQ(manager.PrepareParagraphTabs(Format(-1, 20000), 1440).Count(), 8);
}

TEST(TabManager, HostileIntervalsAndIndentsStayBounded) {
  TTabManager manager;
  struct Case {
    int32_t interval;
    int32_t rightIndent;
  };
  const Case cases[] = {{0, 0},         {-720, 0},        {1, INT32_MIN + 1},
                        {INT32_MAX, 0}, {720, INT32_MAX}, {720, kMixed}};
  for (const Case& c : cases) {
    const TTabTable& table = manager.PrepareParagraphTabs(Format(-1, c.rightIndent), c.interval);
    EXPECT_LE(table.Count(), 2 * kTabEdge) << c.interval << " " << c.rightIndent;
    for (uint32_t stop : table.Stops()) EXPECT_LE(TabStopPosition(stop), kFarTabPosition);
  }
}

TEST(TabManager, ParagraphsUseTheirDocumentsInterval) {
  test::TStandIns standIns;
  TDoc doc(true);
  doc.DefaultTabWidth = 10000;
  TTabManager manager;
  EXPECT_EQ(Positions(manager.PrepareParagraphTabs(*doc.Par(0))),
            (std::vector<int32_t>{10000, 20000, 30000}));
  TPar loose;
  loose.Format = Format(-1);
  EXPECT_EQ(manager.PrepareParagraphTabs(loose).Count(), 44);  // 720 without a document
}

}  // namespace
}  // namespace qv
