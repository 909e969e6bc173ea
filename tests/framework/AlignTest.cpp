#include <gtest/gtest.h>

#include "framework/Controls.h"
#include "framework/WinControlTestSupport.h"

namespace qv::test {
namespace {

using AlignTest = WinControlFixture;

TEST_F(AlignTest, PassesStackByEdgeAndLeaveControlsTheirExtentInNegativeRemainders) {
  struct TCase {
    const char* Name;
    int32_t ParentHeight;
    TRect Top20, Top30, Client, Left;
  } cases[] = {
      // The 30-high panel (Top 10) docks first; the left panel takes the remaining height;
      // the client panel the rest.
      {"room left", 100, {0, 30, 200, 50}, {0, 0, 200, 30}, {15, 50, 200, 100}, {0, 50, 15, 100}},
      // 50 pixels of top panels in a 40-high parent: the remainder is empty (and negative in
      // height): the left panel keeps its own height, the client panel its bounds.
      {"nothing left", 40, {0, 30, 200, 50}, {0, 0, 200, 30}, {100, 5, 130, 25}, {0, 50, 15, 75}},
  };
  for (const TCase& k : cases) {
    SCOPED_TRACE(k.Name);
    TProbeControl* root = Root({0, 0, 200, k.ParentHeight});
    TProbeControl* top20 = Child(root, {0, 50, 10, 20});
    TProbeControl* top30 = Child(root, {0, 10, 10, 30});
    TProbeControl* client = Child(root, {100, 5, 30, 20});
    TProbeControl* left = Child(root, {0, 0, 15, 25});
    root->DisableAlign();
    top20->SetAlign(alTop);
    top30->SetAlign(alTop);
    client->SetAlign(alClient);
    left->SetAlign(alLeft);
    root->EnableAlign();
    EXPECT_EQ(top20->GetBoundsRect(), k.Top20);
    EXPECT_EQ(top30->GetBoundsRect(), k.Top30);
    EXPECT_EQ(client->GetBoundsRect(), k.Client);
    EXPECT_EQ(left->GetBoundsRect(), k.Left);
    EXPECT_EQ(WindowBounds(top30->Handle()), k.Top30);
    root->SetVisible(false);
  }
}

TEST_F(AlignTest, BottomAndRightPassesDockFromTheFarEdge) {
  TProbeControl* root = Root({0, 0, 200, 100});
  TProbeControl* low = Child(root, {0, 90, 10, 10});
  TProbeControl* high = Child(root, {0, 50, 10, 20});
  TProbeControl* right = Child(root, {150, 0, 40, 10});
  TProbeControl* hidden = Child(root, {1, 2, 3, 4});
  hidden->SetVisible(false);
  root->DisableAlign();
  high->SetAlign(alBottom);
  low->SetAlign(alBottom);
  right->SetAlign(alRight);
  hidden->SetAlign(alClient);
  root->EnableAlign();
  // The larger bottom edge docks first.
  EXPECT_EQ(low->GetBoundsRect(), (TRect{0, 90, 200, 100}));
  EXPECT_EQ(high->GetBoundsRect(), (TRect{0, 70, 200, 90}));
  EXPECT_EQ(right->GetBoundsRect(), (TRect{160, 0, 200, 70}));
  EXPECT_EQ(hidden->GetBoundsRect(), (TRect{1, 2, 4, 6}));  // hidden children are left alone
  // Resizing the parent realigns.
  root->SetBounds(0, 0, 100, 60);
  EXPECT_EQ(low->GetBoundsRect(), (TRect{0, 50, 100, 60}));
  EXPECT_EQ(right->GetBoundsRect(), (TRect{60, 0, 100, 30}));
}

TEST_F(AlignTest, TheAskingControlDocksFirstUnlessAnotherPrecedesIt) {
  TProbeControl* root = Root({0, 0, 200, 100});
  TProbeControl* a = Child(root, {0, 0, 10, 20});
  a->SetAlign(alTop);  // at 0
  TProbeControl* b = Child(root, {0, 40, 10, 10});
  b->SetAlign(alTop);  // a (Top 0) precedes it
  EXPECT_EQ(a->GetBoundsRect(), (TRect{0, 0, 200, 20}));
  EXPECT_EQ(b->GetBoundsRect(), (TRect{0, 20, 200, 30}));
  // Moving b to the top: it asks, and a (Top 0) does not precede it (Top -5).
  b->SetTop(-5);
  EXPECT_EQ(b->GetBoundsRect(), (TRect{0, 0, 200, 10}));
  EXPECT_EQ(a->GetBoundsRect(), (TRect{0, 10, 200, 30}));
}

TEST_F(AlignTest, DisabledAlignmentRealignsOnceWhenFullyEnabled) {
  TProbeControl* root = Root({0, 0, 200, 100});
  TProbeControl* panel = Child(root, {0, 40, 10, 10});
  root->DisableAlign();
  root->DisableAlign();
  root->AlignPasses = 0;
  panel->SetAlign(alTop);
  panel->SetHeight(15);
  EXPECT_EQ(root->AlignLevel(), 2);
  root->EnableAlign();
  EXPECT_EQ(root->AlignPasses, 0);
  EXPECT_EQ(panel->Top(), 40);
  root->EnableAlign();
  EXPECT_EQ(root->AlignPasses, 1);
  EXPECT_EQ(panel->GetBoundsRect(), (TRect{0, 0, 200, 15}));
  EXPECT_FALSE(root->ControlState() & csAlignmentNeeded);
  // Nothing was requested meanwhile: enabling does not realign.
  root->DisableAlign();
  root->EnableAlign();
  EXPECT_EQ(root->AlignPasses, 1);
}

TEST_F(AlignTest, ScalingScalesTheChildrenAndRealignsOnce) {
  TProbeControl* root = Root({0, 0, 200, 100});
  auto* g = Child<TProbeGraphic>(root, {10, 10, 31, 31});
  TProbeControl* top = Child(root, {0, 0, 10, 10});
  top->SetAlign(alTop);
  root->AlignPasses = 0;
  root->ChangeScale(3, 2);
  EXPECT_EQ(g->GetBoundsRect(), (TRect{15, 15, 62, 62}));
  EXPECT_EQ(root->GetBoundsRect(), (TRect{0, 0, 300, 150}));
  EXPECT_EQ(top->GetBoundsRect(), (TRect{0, 0, 300, 15}));
  EXPECT_EQ(root->AlignPasses, 1);
  EXPECT_EQ(root->AlignLevel(), 0);
}

}  // namespace
}  // namespace qv::test
